// Shader graph node code: the golden text of every node type, operator and
// function value, in both modes and all three graphs; the colour ramp and
// curve map lookup textures, byte for byte, against a direct cubic
// evaluation written here.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/scene/resources/shader_graph_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Declarations the generator writes for unconnected scalar inputs 0, 1 and 2 of node 2. The names
// follow one scheme: nd, the node id, sl, the slot, with def added for an input's default. Thus
// nd2sl1def is input 1 of node 2, while nd2sl1 is its output 1. Each row below starts with one
// such line per input, in slot order.
const std::string S0 = "float nd2sl0def=0;\n";
const std::string S1 = "float nd2sl1def=0;\n";
const std::string S2 = "float nd2sl2def=0;\n";
// Default line of a vector input. The spaces after the commas matter, because texts are compared
// exactly: defaults come out as vec3(0, 0, 0), while vector parameters are written without spaces,
// as in vec3(1,0.5,-2).
std::string vdef(int p_slot) {
	return "vec3 nd2sl" + std::to_string(p_slot) + "def=vec3(0, 0, 0);\n";
}
// Default line of a transform input: the same matrix text as IDENTITY below, with the name in
// front and a semicolon and newline behind.
std::string xdef(int p_slot) {
	return "mat4 nd2sl" + std::to_string(p_slot) + "def=mat4(\n\tvec4(vec3(1,0,0),0),\n\tvec4(vec3(0,1,0),0),\n\tvec4(vec3(0,0,1),0),\n\tvec4(vec3(0,0,0),1)\n);\n";
}
const std::string IDENTITY = "mat4(\n\tvec4(vec3(1,0,0),0),\n\tvec4(vec3(0,1,0),0),\n\tvec4(vec3(0,0,1),0),\n\tvec4(vec3(0,0,0),1)\n)";

/* The per-component blend of node 2 over its two default inputs. */
std::string blend(const std::string &p_low, const std::string &p_high) {
	// The output is declared once, then each component is computed in its own braces, so the
	// locals base and blend can be declared three times. Input 0 supplies base, which picks the
	// branch, and input 1 supplies blend. Both arguments start with " = " and end with a newline.
	// With the first formula pair below, base 0.25 and blend 0.5 give 2*0.25*0.5 = 0.25; at base
	// 0.5 both branches give blend itself, so the two halves meet.
	std::string text = "vec3 nd2sl0;\n";
	for (const char *c : { "x", "y", "z" }) {
		text += std::string("{\n\tfloat base=nd2sl0def.") + c + ";\n\tfloat blend=nd2sl1def." + c + ";\n\tif (base < 0.5) {\n";
		text += std::string("\t\tnd2sl0.") + c + p_low + "\t} else {\n\t\tnd2sl0." + c + p_high + "\t}\n}\n";
	}
	return text;
}

// One expected result. The rows are brace-initialised by position, so the field order is part of
// the tables below. An empty report means that generating the code must report nothing.
struct CodeRow {
	SG::NodeType type;
	Variant param1; // nil: as node_add left it
	Variant param2;
	std::string text; // the node's lines in any mode and graph
	std::string report = "";
};

// Nine different basis values make a swap of rows and columns visible. The matrix is given row by
// row but written column by column, so the first vec4 holds 1, 4, 7; the origin becomes the last
// column, with 1 as its fourth component.
Transform sample_xform() {
	Transform xform;
	xform.basis = Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9);
	xform.origin = Vector3(-1, 0.5, 10);
	return xform;
}

std::vector<CodeRow> code_rows() {
	// Number parameters are written in their shortest form: 1.0 becomes 1, and negative zero keeps
	// its sign as -0. In the two transform-by-vector types a true parameter changes the fourth
	// component from 1 to 0, which drops the translation. Input nodes take their uniform's name as
	// the first parameter and, where they have one, its default as the second. Some lines lack a
	// closing newline, as after the transform constant, and the golden text must keep that.
	std::vector<CodeRow> rows = {
		{ SG::NODE_SCALAR_CONST, 0.1, Variant(), "float nd2sl0=0.1;\n" },
		{ SG::NODE_SCALAR_CONST, 1.0, Variant(), "float nd2sl0=1;\n" },
		{ SG::NODE_SCALAR_CONST, -0.0, Variant(), "float nd2sl0=-0;\n" },
		{ SG::NODE_VEC_CONST, Vector3(1, 0.5, -2), Variant(), "vec3 nd2sl0=vec3(1,0.5,-2);\n" },
		{ SG::NODE_RGB_CONST, Color(1, 0.5, 0.25, 1), Variant(), "vec3 nd2sl0=vec3(1,0.5,0.25);\nfloat nd2sl1=1;\n" },
		{ SG::NODE_XFORM_CONST, sample_xform(), Variant(),
		        "mat4 nd2sl0=mat4(\n\tvec4(vec3(1,4,7),0),\n\tvec4(vec3(2,5,8),0),\n\tvec4(vec3(3,6,9),0),\n\tvec4(vec3(-1,0.5,10),1)\n);" },
		{ SG::NODE_TIME, Variant(), Variant(), "float nd2sl0=TIME;\n" },
		{ SG::NODE_SCREEN_TEX, Variant(), Variant(), vdef(0) + "vec3 nd2sl0=texscreen(nd2sl0def.xy);\n" },
		{ SG::NODE_XFORM_MULT, Variant(), Variant(), xdef(0) + xdef(1) + "mat4 nd2sl0=nd2sl0def*nd2sl1def;\n" },
		{ SG::NODE_XFORM_VEC_MULT, false, Variant(), xdef(0) + vdef(1) + "vec3 nd2sl0=(nd2sl0def*vec4(nd2sl1def,1)).xyz;\n" },
		{ SG::NODE_XFORM_VEC_MULT, true, Variant(), xdef(0) + vdef(1) + "vec3 nd2sl0=(nd2sl0def*vec4(nd2sl1def,0)).xyz;\n" },
		{ SG::NODE_XFORM_VEC_INV_MULT, false, Variant(), vdef(0) + xdef(1) + "vec3 nd2sl0=(nd2sl1def*vec4(nd2sl0def,1)).xyz;\n" },
		{ SG::NODE_XFORM_VEC_INV_MULT, true, Variant(), vdef(0) + xdef(1) + "vec3 nd2sl0=(nd2sl1def*vec4(nd2sl0def,0)).xyz;\n" },
		{ SG::NODE_VEC_LEN, Variant(), Variant(), vdef(0) + "float nd2sl0=length(nd2sl0def);\n" },
		{ SG::NODE_DOT_PROD, Variant(), Variant(), vdef(0) + vdef(1) + "float nd2sl0=dot(nd2sl1def,nd2sl0def);\n" },
		{ SG::NODE_VEC_TO_SCALAR, Variant(), Variant(), vdef(0) + "float nd2sl0=nd2sl0def.x;\nfloat nd2sl1=nd2sl0def.y;\nfloat nd2sl2=nd2sl0def.z;\n" },
		{ SG::NODE_SCALAR_TO_VEC, Variant(), Variant(), S0 + S1 + S2 + "vec3 nd2sl0=vec3(nd2sl0def,nd2sl1def,nd2sl2def);\n" },
		{ SG::NODE_XFORM_TO_VEC, Variant(), Variant(),
		        xdef(0) + "vec3 nd2sl0;\nvec3 nd2sl1;\nvec3 nd2sl2;\nvec3 nd2sl3;\n{\n"
		                  "\tvec4 xform_row_01=nd2sl0def.x;\n\tvec4 xform_row_02=nd2sl0def.y;\n\tvec4 xform_row_03=nd2sl0def.z;\n\tvec4 xform_row_04=nd2sl0def.w;\n"
		                  "\tnd2sl0=vec3(xform_row_01.x, xform_row_01.y, xform_row_01.z);\n\tnd2sl1=vec3(xform_row_02.x, xform_row_02.y, xform_row_02.z);\n"
		                  "\tnd2sl2=vec3(xform_row_03.x, xform_row_03.y, xform_row_03.z);\n\tnd2sl3=vec3(xform_row_04.x, xform_row_04.y, xform_row_04.z);\n}\n" },
		{ SG::NODE_VEC_TO_XFORM, Variant(), Variant(),
		        vdef(0) + vdef(1) + vdef(2) + vdef(3) + "mat4 nd2sl0=mat4(vec4(nd2sl0def.x,nd2sl0def.y,nd2sl0def.z, 0.0),vec4(nd2sl1def.x,nd2sl1def.y,nd2sl1def.z, 0.0),"
		                                                "vec4(nd2sl2def.x,nd2sl2def.y,nd2sl2def.z, 0.0),vec4(nd2sl3def.x,nd2sl3def.y,nd2sl3def.z, 1.0));\n" },
		{ SG::NODE_SCALAR_INTERP, Variant(), Variant(), S0 + S1 + S2 + "float nd2sl0=mix(nd2sl0def,nd2sl1def,nd2sl2def);\n" },
		{ SG::NODE_VEC_INTERP, Variant(), Variant(), vdef(0) + vdef(1) + S2 + "vec3 nd2sl0=mix(nd2sl0def,nd2sl1def,nd2sl2def);\n" },
		{ SG::NODE_COLOR_RAMP, Variant(), Variant(),
		        S0 + "uniform texture cramp_2;\nvec4 cramp_2_r=tex(cramp_2,vec2(nd2sl0def,0));\nvec3 nd2sl0=cramp_2_r.rgb;\nfloat nd2sl1=cramp_2_r.a;\n" },
		{ SG::NODE_CURVE_MAP, Variant(), Variant(), S0 + "uniform texture cmap_2;\nfloat nd2sl0=tex(cmap_2,vec2(nd2sl0def,0)).r;\n" },
		{ SG::NODE_SCALAR_INPUT, "gain", 0.5, "uniform float gain=0.5;\nfloat nd2sl0=gain;\n" },
		{ SG::NODE_VEC_INPUT, "dir", Vector3(1, 2, -3), "uniform vec3 dir=vec3(1,2,-3);\nvec3 nd2sl0=dir;\n" },
		{ SG::NODE_RGB_INPUT, "tint", Color(1, 0.5, 0, 0.25), "uniform color tint=vec4(1,0.5,0,0.25);\nvec3 nd2sl0=tint.rgb;\nfloat nd2sl1=tint.a;\n" },
		{ SG::NODE_XFORM_INPUT, "xf", Transform(), "uniform mat4 xf=" + IDENTITY + ";mat4 nd2sl0=xf;\n" },
		{ SG::NODE_TEXTURE_INPUT, "albedo", Variant(),
		        vdef(0) + "uniform texture albedo;vec4 rt_read_tex2=tex(albedo,nd2sl0def.xy);\nvec3 nd2sl0=rt_read_tex2.rgb;\nfloat nd2sl1=rt_read_tex2.a;\n" },
		{ SG::NODE_CUBEMAP_INPUT, "sky", Variant(),
		        vdef(0) + "uniform cubemap sky;vec4 rt_read_tex2=texcube(sky,nd2sl0def.xy);\nvec3 nd2sl0=rt_read_tex2.rgb;\nfloat nd2sl1=rt_read_tex2.a;\n" },
		{ SG::NODE_COMMENT, "a note", Variant(), "" },
	};

	// Strings in the order of the operator values, indexed directly by the loop. The loop includes
	// SCALAR_MAX_OP itself, so the array needs one entry more than there are operators; the last,
	// empty one is what that out-of-range value yields.
	const char *scalar_ops[] = { "nd2sl0def+nd2sl1def;", "nd2sl0def-nd2sl1def;", "nd2sl0def*nd2sl1def;", "nd2sl0def/nd2sl1def;",
		"mod(nd2sl0def,nd2sl1def);", "pow(nd2sl0def,nd2sl1def);", "max(nd2sl0def,nd2sl1def);", "min(nd2sl0def,nd2sl1def);",
		"atan2(nd2sl0def,nd2sl1def);", "" };
	for (int op = 0; op <= SG::SCALAR_MAX_OP; op++)
		rows.push_back({ SG::NODE_SCALAR_OP, op, Variant(), S0 + S1 + "float nd2sl0=" + scalar_ops[op] + "\n" });
	// A negative operator is treated like one past the end: the assignment is left without a
	// right-hand side, and nothing is reported.
	rows.push_back({ SG::NODE_SCALAR_OP, -1, Variant(), S0 + S1 + "float nd2sl0=\n" });

	// Matches the scalar table except for the ninth operator, which is cross instead of atan2. The
	// array again carries an extra empty entry for VEC_MAX_OP.
	const char *vec_ops[] = { "nd2sl0def+nd2sl1def;", "nd2sl0def-nd2sl1def;", "nd2sl0def*nd2sl1def;", "nd2sl0def/nd2sl1def;",
		"mod(nd2sl0def,nd2sl1def);", "pow(nd2sl0def,nd2sl1def);", "max(nd2sl0def,nd2sl1def);", "min(nd2sl0def,nd2sl1def);",
		"cross(nd2sl0def,nd2sl1def);", "" };
	for (int op = 0; op <= SG::VEC_MAX_OP; op++)
		rows.push_back({ SG::NODE_VEC_OP, op, Variant(), vdef(0) + vdef(1) + "vec3 nd2sl0=" + vec_ops[op] + "\n" });

	// Input 1 is a scalar here, hence S1 rather than a vector default in the expected lines.
	const char *vec_scalar_ops[] = { "nd2sl0def*nd2sl1def;", "nd2sl0def/nd2sl1def;", "pow(nd2sl0def,nd2sl1def);", "" };
	for (int op = 0; op <= SG::VEC_SCALAR_MAX_OP; op++)
		rows.push_back({ SG::NODE_VEC_SCALAR_OP, op, Variant(), vdef(0) + S1 + "vec3 nd2sl0=" + vec_scalar_ops[op] + "\n" });

	// Full statements rather than right-hand sides, because three of the operators need a block
	// per component. An out-of-range operator therefore leaves only the two default lines, without
	// the "vec3 nd2sl0=" that the other operator nodes still write.
	const std::string rgb_ops[] = {
		"vec3 nd2sl0=vec3(1.0)-(vec3(1.0)-nd2sl0def)*(vec3(1.0)-nd2sl1def);\n",
		"vec3 nd2sl0=abs(nd2sl0def-nd2sl1def);\n",
		"vec3 nd2sl0=min(nd2sl0def,nd2sl1def);\n",
		"vec3 nd2sl0=max(nd2sl0def,nd2sl1def);\n",
		blend(" = 2.0 * base * blend;\n", " = 1.0 - 2.0 * (1.0 - blend) * (1.0 - base);\n"),
		"vec3 nd2sl0=(nd2sl0def)/(vec3(1.0)-nd2sl1def);\n",
		"vec3 nd2sl0=vec3(1.0)-(vec3(1.0)-nd2sl0def)/(nd2sl1def);\n",
		blend(" = (base * (blend+0.5));\n", " = (1 - (1-base) * (1-(blend-0.5)));\n"),
		blend(" = (base * (2*blend));\n", " = (1 - (1-base) * (1-2*(blend-0.5)));\n"),
		"",
	};
	for (int op = 0; op <= SG::RGB_MAX_OP; op++)
		rows.push_back({ SG::NODE_RGB_OP, op, Variant(), vdef(0) + vdef(1) + rgb_ops[op] });

	// Functions, unlike operators, report an index out of range. The loop therefore stops before
	// SCALAR_MAX_FUNC, and the two bad indices get rows of their own.
	const char *scalar_funcs[] = { "sin(nd2sl0def)", "cos(nd2sl0def)", "tan(nd2sl0def)", "asin(nd2sl0def)", "acos(nd2sl0def)", "atan(nd2sl0def)", "sinh(nd2sl0def)", "cosh(nd2sl0def)", "tanh(nd2sl0def)", "log(nd2sl0def)", "exp(nd2sl0def)", "sqrt(nd2sl0def)", "abs(nd2sl0def)", "sign(nd2sl0def)", "floor(nd2sl0def)", "round(nd2sl0def)", "ceil(nd2sl0def)", "fract(nd2sl0def)", "min(max(nd2sl0def,0),1)", "-(nd2sl0def)" };
	for (int f = 0; f < SG::SCALAR_MAX_FUNC; f++)
		rows.push_back({ SG::NODE_SCALAR_FUNC, f, Variant(), S0 + "float nd2sl0=" + scalar_funcs[f] + ";\n" });
	// Both SCALAR_MAX_FUNC and -1 leave just the default line, with no declaration of the output,
	// and give one report.
	rows.push_back({ SG::NODE_SCALAR_FUNC, SG::SCALAR_MAX_FUNC, Variant(), S0, "Index func out of size (SCALAR_MAX_FUNC)." });
	rows.push_back({ SG::NODE_SCALAR_FUNC, -1, Variant(), S0, "Index func out of size (SCALAR_MAX_FUNC)." });

	// The last two entries convert RGB to HSV and back. Pure red (1,0,0) gives q = (1,0,0,0) and d
	// = 1, so hue 0, saturation 1, value 1; the second block turns (0,1,1) into (1,0,0) again. The
	// small e keeps the divisions defined for greys, where d is 0, and for black, where q.x is 0
	// too.
	const std::string vec_funcs[] = {
		"vec3 nd2sl0=normalize(nd2sl0def);\n",
		"vec3 nd2sl0=max(min(nd2sl0def,vec3(1,1,1)),vec3(0,0,0));\n",
		"vec3 nd2sl0=-(nd2sl0def);\n",
		"vec3 nd2sl0=1.0/(nd2sl0def);\n",
		"vec3 nd2sl0;\n{\n\tvec3 c = nd2sl0def;\n\tvec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);\n"
		"\tvec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));\n"
		"\tvec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));\n"
		"\tfloat d = q.x - min(q.w, q.y);\n\tfloat e = 1.0e-10;\n"
		"\tnd2sl0=vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);\n}\n",
		"vec3 nd2sl0;\n{\n\tvec3 c = nd2sl0def;\n\tvec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);\n"
		"\tvec3 p = abs(fract(c.xxx + K.xyz) * 6.0 - K.www);\n"
		"\tnd2sl0=c.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), c.y);\n}\n",
	};
	for (int f = 0; f < SG::VEC_MAX_FUNC; f++)
		rows.push_back({ SG::NODE_VEC_FUNC, f, Variant(), vdef(0) + vec_funcs[f] });
	rows.push_back({ SG::NODE_VEC_FUNC, SG::VEC_MAX_FUNC, Variant(), vdef(0), "Index func out of size (VEC_MAX_FUNC)." });
	return rows;
}

/* The text of graph p_type whose node 2 (of p_row's type) is the only
 * addition, around the lines every run of that mode and graph writes. */
template <class G>
void check_row(const CodeRow &p_row, SG::ShaderType p_type) {
	Ref<G> g = memnew(G);
	g->node_add(p_type, p_row.type, 2);
	// Both parameters are set together, so a row that gives only one passes nil for the other.
	// Rows with neither skip the call and test the values node_add chose.
	if (p_row.param1.get_type() != Variant::NIL || p_row.param2.get_type() != Variant::NIL)
		g->raw_params(p_type, 2, p_row.param1, p_row.param2);
	// Capturing starts after the setup, so the reports compared below are those of the generation.
	ReportCapture cap;
	std::string text = ShaderGraphTest::generated(g, p_type);
	// With nothing connected to it, the output node writes text only in a material's fragment
	// graph; in the other graphs and in canvas mode the expected text is the row's alone.
	const bool material_fragment = g->get_mode() == Shader::MODE_MATERIAL && p_type == SG::SHADER_TYPE_FRAGMENT;
	std::string expected = p_row.text;
	if (material_fragment)
		expected = "vec3 DIFFUSE_OUT=vec3(0,0,0);\nfloat ALPHA_OUT=0;\nDIFFUSE=DIFFUSE_OUT;\n" + expected; // node 0 comes first
	EXPECT_EQ(text, expected);
	std::vector<std::string> reports;
	// Comparing whole lists catches a missing report, an unexpected one and a repeated one alike.
	if (!p_row.report.empty())
		reports.push_back(p_row.report);
	EXPECT_EQ(cap.texts(), reports);
	if (!p_row.report.empty()) {
		EXPECT_EQ(cap.last().function, "_add_node_code");
	}
	// A bad function index is reported but is not a graph error, so the state stays GRAPH_OK for
	// every row.
	EXPECT_EQ(g->get_graph_error(p_type), SG::GRAPH_OK);
}

} // namespace

TEST_F(ShaderGraphTest, NodeCodeGoldenTexts) {
	for (const CodeRow &row : code_rows()) {
		for (SG::ShaderType type : { VTX, FRG, LGT }) {
			// Rows have no names, so a failure is identified by node type, first parameter and
			// graph.
			SCOPED_TRACE(testing::Message() << "type " << row.type << " param " << str(String(row.param1)) << " graph " << type);
			check_row<RawGraph>(row, type);
			check_row<RawCanvasGraph>(row, type);
		}
	}

	// The default texture reads the canvas item's own texture in its fragment graph only.
	const std::string constant = vdef(0) + "vec3 nd2sl0=vec3(0,0,0);\nfloat nd2sl1=1.0;\n";
	// The 2 in rt_default_tex2 is the node id, which keeps the temporaries of several such nodes
	// apart. The constant version above needs no temporary and gives black with alpha 1.0.
	const std::string read = vdef(0) + "vec4 rt_default_tex2=tex(TEXTURE,nd2sl0def.xy);\nvec3 nd2sl0=rt_default_tex2.rgb;\nfloat nd2sl1=rt_default_tex2.a;\n";
	const CodeRow constant_row = { SG::NODE_DEFAULT_TEXTURE, Variant(), Variant(), constant };
	const CodeRow read_row = { SG::NODE_DEFAULT_TEXTURE, Variant(), Variant(), read };
	for (SG::ShaderType type : { VTX, FRG, LGT }) {
		SCOPED_TRACE(type);
		check_row<RawGraph>(constant_row, type);
		// Of the six combinations of mode and graph, this is where the one that reads TEXTURE is
		// chosen.
		check_row<RawCanvasGraph>(type == FRG ? read_row : constant_row, type);
	}
}

TEST_F(ShaderGraphTest, NodeCodeInAConnectedGraph) {
	// The worked example of a ramp beside a texture read, and a transform
	// constant whose text the next node's line continues.
	Ref<RawGraph> g = memnew(RawGraph);
	g->node_add(VTX, SG::NODE_COLOR_RAMP, 5);
	// An unconnected input takes its stored default, so this value appears as "float
	// nd5sl0def=0.25;" in the text.
	g->default_set_value(VTX, 5, 0, 0.25);
	// Node 7 is never connected, yet its lines are still expected: generation covers all nodes,
	// not just those that lead to the output.
	g->node_add(VTX, SG::NODE_TEXTURE_INPUT, 7);
	g->input_node_set_name(VTX, 7, "albedo");
	g->node_add(VTX, SG::NODE_XFORM_CONST, 8);
	g->node_add(VTX, SG::NODE_XFORM_VEC_MULT, 9);
	// Arguments are source node and slot, then target node and slot. Once both its inputs are
	// connected, node 9 has no def lines and uses nd8sl0 and nd5sl0 directly.
	g->connect_node(VTX, 8, 0, 9, 0);
	g->connect_node(VTX, 5, 0, 9, 1);
	// Slot 0 of node 0 is the vertex output, which adds the closing "VERTEX=nd9sl0;".
	g->connect_node(VTX, 9, 0, 0, 0);
	// The exchange passes visit the transform constant first.
	EXPECT_EQ(ShaderGraphTest::generated(g, VTX),
	        "mat4 nd8sl0=" + IDENTITY +
	                ";float nd5sl0def=0.25;\nuniform texture cramp_5;\nvec4 cramp_5_r=tex(cramp_5,vec2(nd5sl0def,0));\nvec3 nd5sl0=cramp_5_r.rgb;\nfloat nd5sl1=cramp_5_r.a;\n"
	                "vec3 nd7sl0def=vec3(0, 0, 0);\nuniform texture albedo;vec4 rt_read_tex7=tex(albedo,nd7sl0def.xy);\nvec3 nd7sl0=rt_read_tex7.rgb;\nfloat nd7sl1=rt_read_tex7.a;\n"
	                "vec3 nd9sl0=(nd8sl0*vec4(nd5sl0,1)).xyz;\nVERTEX=nd9sl0;\n");

	// Both lookup textures stored under their node's name, 512 RGBA and 256 grey texels, flags 5
	// (their bytes are the fill functions', tested below).
	g->node_add(FRG, SG::NODE_CURVE_MAP, 3);
	// Deferred calls wait in the message queue until it is flushed, so the flush has to come
	// before the textures are looked up.
	MessageQueue::get_singleton()->flush();
	// The ramp belongs to the vertex graph and the curve to the fragment graph, yet both are found
	// by node id alone; the names carry no graph type.
	Ref<ImageTexture> ramp = g->get_default_texture_param("cramp_5");
	Ref<ImageTexture> curve = g->get_default_texture_param("cmap_3");
	// ASSERT ends the test here if a texture is absent, before the references are used below.
	ASSERT_TRUE(ramp.is_valid());
	ASSERT_TRUE(curve.is_valid());
	EXPECT_EQ(ramp->get_width(), 512);
	EXPECT_EQ(ramp->get_height(), 1);
	EXPECT_EQ(ramp->get_format(), Image::FORMAT_RGBA);
	EXPECT_EQ(ramp->get_flags(), 5u);
	EXPECT_EQ(curve->get_width(), 256);
	EXPECT_EQ(curve->get_height(), 1);
	EXPECT_EQ(curve->get_format(), Image::FORMAT_GRAYSCALE);
	EXPECT_EQ(curve->get_flags(), 5u);
}

/* ---------------------------------------------------------------- lookup textures */

namespace {

// Channels are held as int so that a failed comparison prints numbers, not characters.
struct Texel {
	int r, g, b, a;
	bool operator==(const Texel &p_other) const { return r == p_other.r && g == p_other.g && b == p_other.b && a == p_other.a; }
};
std::ostream &operator<<(std::ostream &p_out, const Texel &p_texel) {
	return p_out << "(" << p_texel.r << ", " << p_texel.g << ", " << p_texel.b << ", " << p_texel.a << ")";
}

std::vector<uint8_t> ramp(const std::vector<Color> &p_colors, const std::vector<real_t> &p_offsets) {
	DVector<Color> colors;
	DVector<real_t> offsets;
	for (const Color &c : p_colors)
		colors.push_back(c);
	// Colours and offsets are copied separately, so a row may pass lists of different lengths.
	for (real_t o : p_offsets)
		offsets.push_back(o);
	std::vector<uint8_t> texels(SG::RAMP_TEXELS * 4); // exactly sized: a write past it is caught
	SG::fill_color_ramp(colors, offsets, texels.data());
	return texels;
}

// Four bytes per texel in the order red, green, blue, alpha: texel 256 starts at byte 1024. The
// index must stay below RAMP_TEXELS.
Texel texel(const std::vector<uint8_t> &p_texels, int p_index) {
	const uint8_t *t = &p_texels[4 * p_index];
	return { t[0], t[1], t[2], t[3] };
}

} // namespace

TEST(ShaderGraphLookup, ColorRamps) {
	const Color red(1, 0, 0, 1), blue(0, 0, 1, 1);
	struct Row {
		const char *name;
		std::vector<Color> colors;
		std::vector<real_t> offsets;
		std::vector<std::pair<int, Texel>> texels;
	};
	// Black opens the ramp and white closes it, with distances measured over 512 texels and
	// results rounded. Red at 0.5 sits at texel 256, so texel 511 is 255/256 of the way to white
	// and its green is 254. Stops are taken in the order given, not sorted: with red at 1 and blue
	// at 0.5, black climbs to red first, reaching 127 at texel 255, and the run from blue to white
	// then overwrites everything from texel 256 on.
	const Row rows[] = {
		{ "no colours", {}, {}, { { 0, { 0, 0, 0, 255 } }, { 256, { 128, 128, 128, 255 } }, { 511, { 255, 255, 255, 255 } } } },
		{ "red at the middle", { red }, { 0.5 }, { { 0, { 0, 0, 0, 255 } }, { 256, { 255, 0, 0, 255 } }, { 511, { 255, 254, 254, 255 } } } },
		{ "a last offset of 1 leaves no white tail", { red, blue }, { 0, 1 }, { { 0, { 255, 0, 0, 255 } }, { 511, { 0, 0, 255, 255 } } } },
		{ "out of order", { red, blue }, { 1, 0.5 }, { { 255, { 127, 0, 0, 255 } }, { 256, { 0, 0, 255, 255 } }, { 511, { 254, 254, 255, 255 } } } },
		{ "two stops at one offset jump", { red, blue }, { 0.5, 0.5 }, { { 255, { 254, 0, 0, 255 } }, { 256, { 0, 0, 255, 255 } } } },
		{ "an offset past 1 caps at the end", { red }, { 7 }, { { 0, { 0, 0, 0, 255 } }, { 256, { 128, 0, 0, 255 } }, { 511, { 255, 0, 0, 255 } } } },
		// Offsets below 0 start at texel 0; colours without an offset are left out.
		{ "negative offsets", { red, blue }, { -3, -0.5 }, { { 0, { 0, 0, 255, 255 } }, { 511, { 255, 255, 255, 255 } } } },
		{ "fewer offsets than colours", { red, blue }, { 0 }, { { 0, { 255, 0, 0, 255 } }, { 256, { 255, 128, 128, 255 } } } },
		{ "a NaN offset is the end", { red }, { real_t(NAN) }, { { 256, { 128, 0, 0, 255 } }, { 511, { 255, 0, 0, 255 } } } },
		{ "minus infinity is the start", { red }, { -real_t(INFINITY) }, { { 0, { 255, 0, 0, 255 } } } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		std::vector<uint8_t> texels = ramp(row.colors, row.offsets);
		for (const auto &t : row.texels)
			EXPECT_EQ(texel(texels, t.first), t.second) << "texel " << t.first;
	}
}

namespace {

// Wraps fill_curve_map as ramp wraps the colour fill; the table has exactly CURVE_TEXELS bytes, so
// its bounds are tested too.
std::vector<uint8_t> curve(const std::vector<Vector2> &p_points) {
	DVector<Vector2> points;
	for (const Vector2 &p : p_points)
		points.push_back(p);
	std::vector<uint8_t> table(SG::CURVE_TEXELS);
	SG::fill_curve_map(points, table.data());
	return table;
}

/* The heights a Catmull-Rom segment reaches near each table entry, from the
 * cubic itself, sampled densely and clamped to the table. */
void reach(const Vector2 &p0, const Vector2 &p1, const Vector2 &p2, const Vector2 &p3, std::vector<int> &r_low, std::vector<int> &r_high) {
	const int samples = 20000;
	for (int i = 0; i <= samples; i++) {
		double t = double(i) / samples;
		double t2 = t * t, t3 = t2 * t;
		// Catmull-Rom weights, which add up to 1. At t = 0 only w1 is left and at t = 1 only w2,
		// so the segment runs from p1 to p2 while p0 and p3 just shape its ends. At t = 0.5 the
		// weights are -0.0625, 0.5625, 0.5625, -0.0625.
		double w0 = -0.5 * t3 + t2 - 0.5 * t;
		double w1 = 1.5 * t3 - 2.5 * t2 + 1;
		double w2 = -1.5 * t3 + 2 * t2 + 0.5 * t;
		double w3 = 0.5 * t3 - 0.5 * t2;
		double x = 255 * (w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x);
		double y = 255 * (w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y);
		int height = int(std::lround(std::min(255.0, std::max(0.0, y))));
		for (int k = 0; k < 256; k++) {
			// A position outside the table counts for its edge entry. The 0.6 is slightly more
			// than half a step, so a sample at 100.5 counts for both 100 and 101, whichever way
			// the fill rounds, while one at 100.2 counts for 100 only.
			if (std::fabs(std::min(255.0, std::max(0.0, x)) - k) <= 0.6) {
				r_low[k] = std::min(r_low[k], height);
				r_high[k] = std::max(r_high[k], height);
			}
		}
	}
}

} // namespace

TEST(ShaderGraphLookup, CurveMapsAgainstTheCubic) {
	struct Row {
		const char *name;
		std::vector<Vector2> points;
	};
	// The first three rows must remain the straight lines, since the exact check further down
	// picks them by index.
	const Row rows[] = {
		{ "no points", {} },
		{ "a straight line through the middle", { Vector2(0.5, 0.5) } },
		{ "a straight line of three points", { Vector2(0.25, 0.25), Vector2(0.5, 0.5), Vector2(0.75, 0.75) } },
		{ "an S-curve", { Vector2(0.25, 0.1), Vector2(0.75, 0.9) } },
		{ "points outside the unit square", { Vector2(-0.2, 0.5), Vector2(0.5, 1.6), Vector2(0.8, -0.4) } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		std::vector<uint8_t> table = curve(row.points);
		// Starting values outside 0 to 255, so the first sample near an entry replaces both; a
		// high still at -1 marks an entry that was not reached.
		std::vector<int> low(256, 1000), high(256, -1);
		// Both end points are doubled, because a segment needs a neighbour on each side. With no
		// points this leaves four entries and thus one segment from (0,0) to (1,1); each point
		// adds one more.
		std::vector<Vector2> p = { Vector2(0, 0), Vector2(0, 0) };
		p.insert(p.end(), row.points.begin(), row.points.end());
		p.push_back(Vector2(1, 1));
		p.push_back(Vector2(1, 1));
		// Written as s + 3 rather than size() - 3, so the unsigned arithmetic cannot wrap.
		for (size_t s = 0; s + 3 < p.size(); s++)
			reach(p[s], p[s + 1], p[s + 2], p[s + 3], low, high);
		for (int k = 0; k < 256; k++) {
			if (high[k] < 0)
				continue; // no segment comes near: the fill copies a neighbour
			// One step of tolerance on either side of the reachable heights. The sum is an int, so
			// an entry of 255 gives 256 and does not wrap to 0.
			EXPECT_GE(table[k] + 1, low[k]) << "entry " << k;
			EXPECT_LE(table[k], high[k] + 1) << "entry " << k;
		}
	}

	// The straight lines are the identity, exactly.
	for (const Row &row : { rows[0], rows[1], rows[2] }) {
		// Every control point here has x equal to y, and the same weights apply to both, so the
		// cubic stays on the diagonal and entry k must hold k.
		std::vector<uint8_t> table = curve(row.points);
		for (int k = 0; k < 256; k++)
			EXPECT_EQ(table[k], k) << row.name << " entry " << k;
	}

	// (0, 1) and (1, 0): both ends climb the table's edges to 255, the middle falls.
	std::vector<uint8_t> falling = curve({ Vector2(0, 1), Vector2(1, 0) });
	// The first segment rises from (0,0) to (0,1) and the last from (1,0) to (1,1). Both overshoot
	// the square sideways a little and are held at entries 0 and 255, where the later height
	// replaces the earlier, so each ends at 255.
	EXPECT_EQ(falling[0], 255);
	EXPECT_EQ(falling[255], 255);
	EXPECT_GT(falling[64], falling[192]);
}

TEST(ShaderGraphLookup, PlotOneSegment) {
	// The first sample is truncated, every later one rounded.
	uint8_t table[256] = {};
	bool marks[256] = {};
	// The segment starts at 0.5*255 = 127.5. Truncation puts that first sample in entry 127 with
	// height 127, where rounding would leave 127 unmarked; the next samples round to 128.
	SG::_plot_curve(Vector2(0, 0), Vector2(0.5, 0.5), Vector2(1, 1), Vector2(1, 1), table, marks);
	EXPECT_TRUE(marks[127]);
	EXPECT_EQ(table[127], 127);
	EXPECT_EQ(table[128], 128);
	// The marks record which entries were written. The first point only shapes the curve, so
	// nothing before the segment's start may be marked.
	for (int k = 0; k < 127; k++)
		EXPECT_FALSE(marks[k]) << k;
	for (int k = 127; k < 256; k++)
		EXPECT_TRUE(marks[k]) << k;

	// A segment running backwards writes descending entries; one outside the
	// square keeps to entry 0 and the heights 0 and 255.
	uint8_t back[256] = {};
	bool back_marks[256] = {};
	// From (1,1) down to (0,0) every entry is still written, and the result equals that of the
	// forward diagonal.
	SG::_plot_curve(Vector2(1, 1), Vector2(1, 1), Vector2(0, 0), Vector2(0, 0), back, back_marks);
	for (int k = 0; k < 256; k++)
		EXPECT_EQ(back[k], k) << k;
	uint8_t out[256] = {};
	bool out_marks[256] = {};
	// The segment runs from x = -1 to x = -0.5, so every sample is held at entry 0. Its heights
	// fall from 2 to -3, clamped to 255 and then 0, and the last one stays.
	SG::_plot_curve(Vector2(-2, 3), Vector2(-1, 2), Vector2(-0.5, -3), Vector2(-0.2, -4), out, out_marks);
	EXPECT_TRUE(out_marks[0]);
	EXPECT_EQ(out[0], 0); // the last height reached there
	// Clamping must not spill over: no entry but the first may be marked.
	for (int k = 1; k < 256; k++)
		EXPECT_FALSE(out_marks[k]) << k;
}
