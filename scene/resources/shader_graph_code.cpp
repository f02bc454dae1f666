/* Shader graph node code: the lines each node type appends to its graph's
 * text, one function per type in a table indexed by type, and the two baked
 * lookup textures (colour ramps and curve maps) with the curve plotter.
 * Every text is built from the declared outputs, the input expressions the
 * driver hands in and the node's parameters; nothing here reports except an
 * out-of-range function index. */
#include "scene/resources/shader_graph.h"

#include <cmath>

#include "core/image.h"
#include "core/math/math_funcs.h"
#include "scene/resources/texture.h"

namespace {

// Turns one graph node into shader text. _add_node_code() looks the node's type up in
// node_code_funcs, runs add_default_declarations(), then calls the chosen function with a NodeText
// that refers to the caller's string, so all text is appended in place. The ramp and curve
// functions also store a baked default texture in the graph, under the name they then declare as a
// uniform. The baking half works on plain data: the fill functions write bytes into a buffer from
// their caller, and the bake functions supply that buffer and wrap it as a texture one row high.
typedef ShaderGraph SG;
typedef SG::Node Node;

/* What every template reads: the declared outputs, the output variables and
 * the input expressions of one node. */
struct NodeText {
	SG *graph;
	SG::ShaderType type;
	Node *node;
	// This and the code member are references into the caller's data, so a NodeText must not
	// outlive the _add_node_code() call that made it.
	const Vector<String> &in;
	String &code;

	String decl(int p_slot) const { return graph->get_output_declaration(type, node, p_slot); }
	String out(int p_slot) const { return SG::get_output_variable(node->id, p_slot); }
	String id() const { return itos(node->id); }
};

String N(double p_value) {
	return SG::get_number_text(p_value);
}

/* ---------------------------------------------------------------- constants, time, screen */

void code_scalar_const(const NodeText &t) {
	t.code += t.decl(0) + "=" + N(real_t(t.node->param1)) + ";\n";
}

void code_vec_const(const NodeText &t) {
	Vector3 v = t.node->param1;
	t.code += t.decl(0) + "=vec3(" + N(v.x) + "," + N(v.y) + "," + N(v.z) + ");\n";
}

void code_rgb_const(const NodeText &t) {
	Color c = t.node->param1;
	t.code += t.decl(0) + "=vec3(" + N(c.r) + "," + N(c.g) + "," + N(c.b) + ");\n";
	t.code += t.decl(1) + "=" + N(c.a) + ";\n";
}

void code_xform_const(const NodeText &t) {
	// No line break follows the semicolon, so the next appended text continues on the same line.
	t.code += t.decl(0) + "=" + SG::get_matrix_text(t.node->param1) + ";";
}

void code_time(const NodeText &t) {
	t.code += t.decl(0) + "=TIME;\n";
}

void code_screen_tex(const NodeText &t) {
	t.code += t.decl(0) + "=texscreen(" + t.in[0] + ".xy);\n";
}

/* ---------------------------------------------------------------- operators */

/* An operator's expression: open + in0 + mid + in1 + close. */
struct OpForm {
	// The closing part brings the semicolon, because code_op() adds only the line break. Inputs a
	// and b with the row "mod(" "," ");" give mod(a,b);. Operands are pasted without parentheses,
	// so an input expression has to hold together by itself.
	const char *open;
	const char *mid;
	const char *close;
};

// Rows are found by the operator number in param1, so their order has to follow the enum; a moved
// row would silently swap operators.
const OpForm scalar_op_forms[SG::SCALAR_MAX_OP] = {
	{ "", "+", ";" },
	{ "", "-", ";" },
	{ "", "*", ";" },
	{ "", "/", ";" },
	{ "mod(", ",", ");" },
	{ "pow(", ",", ");" },
	{ "max(", ",", ");" },
	{ "min(", ",", ");" },
	{ "atan2(", ",", ");" },
};

const OpForm vec_op_forms[SG::VEC_MAX_OP] = {
	{ "", "+", ";" },
	{ "", "-", ";" },
	{ "", "*", ";" },
	{ "", "/", ";" },
	{ "mod(", ",", ");" },
	{ "pow(", ",", ");" },
	{ "max(", ",", ");" },
	{ "min(", ",", ");" },
	{ "cross(", ",", ");" },
};

const OpForm vec_scalar_op_forms[SG::VEC_SCALAR_MAX_OP] = {
	{ "", "*", ";" },
	{ "", "/", ";" },
	{ "pow(", ",", ");" },
};

/* An operator outside its table leaves the expression empty. */
void code_op(const NodeText &t, const OpForm *p_forms, int p_count) {
	int op = t.node->param1;
	String expression;
	if (op >= 0 && op < p_count)
		expression = String(p_forms[op].open) + t.in[0] + p_forms[op].mid + t.in[1] + p_forms[op].close;
	t.code += t.decl(0) + "=" + expression + "\n";
}

void code_scalar_op(const NodeText &t) {
	code_op(t, scalar_op_forms, SG::SCALAR_MAX_OP);
}

void code_vec_op(const NodeText &t) {
	code_op(t, vec_op_forms, SG::VEC_MAX_OP);
}

void code_vec_scalar_op(const NodeText &t) {
	code_op(t, vec_scalar_op_forms, SG::VEC_SCALAR_MAX_OP);
}

/* A blend mode is one line (open + in0 + mid + in1 + close) or, where low is
 * set, a block per component choosing low or high by the base value. */
struct BlendForm {
	// Unlike OpForm, the opening part contains the "=", since it directly follows the declaration.
	// The low and high parts follow a component name and carry their own "=" and line end.
	const char *open;
	const char *mid;
	const char *close;
	const char *low;
	const char *high;
};

// In each of the three per-component rows low and high agree at base 0.5, so the result does not
// jump at the switch. In the first of them low gives 2*0.5*blend = blend, and high gives
// 1-2*(1-blend)*0.5 = blend.
const BlendForm rgb_op_forms[SG::RGB_MAX_OP] = {
	{ "=vec3(1.0)-(vec3(1.0)-", ")*(vec3(1.0)-", ");\n", nullptr, nullptr },
	{ "=abs(", "-", ");\n", nullptr, nullptr },
	{ "=min(", ",", ");\n", nullptr, nullptr },
	{ "=max(", ",", ");\n", nullptr, nullptr },
	{ nullptr, nullptr, nullptr, " = 2.0 * base * blend;\n", " = 1.0 - 2.0 * (1.0 - blend) * (1.0 - base);\n" },
	{ "=(", ")/(vec3(1.0)-", ");\n", nullptr, nullptr },
	{ "=vec3(1.0)-(vec3(1.0)-", ")/(", ");\n", nullptr, nullptr },
	{ nullptr, nullptr, nullptr, " = (base * (blend+0.5));\n", " = (1 - (1-base) * (1-(blend-0.5)));\n" },
	{ nullptr, nullptr, nullptr, " = (base * (2*blend));\n", " = (1 - (1-base) * (1-2*(blend-0.5)));\n" },
};

const char *axisn[3] = { "x", "y", "z" };

void code_rgb_op(const NodeText &t) {
	int op = t.node->param1;
	if (op < 0 || op >= SG::RGB_MAX_OP)
		return;
	const BlendForm &form = rgb_op_forms[op];
	if (!form.low) {
		t.code += t.decl(0) + form.open + t.in[0] + form.mid + t.in[1] + form.close;
		return;
	}
	// The output is declared before the blocks open; declared inside one, it would be out of scope
	// for the next component and for later nodes.
	t.code += t.decl(0) + ";\n";
	const String out = t.out(0);
	for (const char *c : axisn) {
		// The braces give each component its own base and blend, so the same two names can be
		// declared three times.
		t.code += "{\n";
		t.code += "\tfloat base=" + t.in[0] + "." + c + ";\n";
		t.code += "\tfloat blend=" + t.in[1] + "." + c + ";\n";
		t.code += "\tif (base < 0.5) {\n";
		t.code += "\t\t" + out + "." + c + form.low;
		t.code += "\t} else {\n";
		t.code += "\t\t" + out + "." + c + form.high;
		t.code += "\t}\n";
		t.code += "}\n";
	}
}

/* ---------------------------------------------------------------- transform products */

void code_xform_mult(const NodeText &t) {
	t.code += t.decl(0) + "=" + t.in[0] + "*" + t.in[1] + ";\n";
}

/* The transform on the left, the vector extended by 0 (no translation) or 1. */
void add_xform_vec_product(const NodeText &t, const String &p_xform, const String &p_vec) {
	// Both endings close the vec4 and the outer bracket opened in the next statement, so the two
	// lines must change together. Inputs m and v with param1 false give =(m*vec4(v,1)).xyz;.
	const char *w = bool(t.node->param1) ? ",0)).xyz;\n" : ",1)).xyz;\n";
	t.code += t.decl(0) + "=(" + p_xform + "*vec4(" + p_vec + w;
}

void code_xform_vec_mult(const NodeText &t) {
	add_xform_vec_product(t, t.in[0], t.in[1]);
}

// Only the input order differs from code_xform_vec_mult(): slot 0 is the vector and slot 1 the
// transform. No inverse is computed here.
void code_xform_vec_inv_mult(const NodeText &t) {
	add_xform_vec_product(t, t.in[1], t.in[0]);
}

/* ---------------------------------------------------------------- functions */

// "$" stands for the argument.
const char *scalar_func_id[SG::SCALAR_MAX_FUNC] = {
	"sin($)", "cos($)", "tan($)", "asin($)", "acos($)", "atan($)", "sinh($)",
	"cosh($)", "tanh($)", "log($)", "exp($)", "sqrt($)", "abs($)", "sign($)",
	"floor($)", "round($)", "ceil($)", "fract($)", "min(max($,0),1)", "-($)"
};

const char *vec_func_id[SG::VEC_MAX_FUNC] = {
	"normalize($)", "max(min($,vec3(1,1,1)),vec3(0,0,0))", "-($)", "1.0/($)", "", ""
};

void code_scalar_func(const NodeText &t) {
	int func = t.node->param1;
	if (func < 0 || func >= SG::SCALAR_MAX_FUNC) {
		// The report carries the name _add_node_code, not this function's, so look for that name
		// when tracing the message.
		_err_print_error("_add_node_code", __FILE__, __LINE__, _ERR_INDEX_TEXT("func", "SCALAR_MAX_FUNC"));
		return;
	}
	// A plain text substitution: index 18 with argument a becomes min(max(a,0),1). The negation
	// template brackets its argument, so a+b becomes -(a+b) and not -a+b.
	t.code += t.decl(0) + "=" + String(scalar_func_id[func]).replace("$", t.in[0]) + ";\n";
}

void code_vec_func(const NodeText &t) {
	int func = t.node->param1;
	if (func < 0 || func >= SG::VEC_MAX_FUNC) {
		_err_print_error("_add_node_code", __FILE__, __LINE__, _ERR_INDEX_TEXT("func", "VEC_MAX_FUNC"));
		return;
	}
	const String out = t.out(0);
	if (func == SG::VEC_FUNC_RGB2HSV) {
		t.code += t.decl(0) + ";\n";
		t.code += "{\n";
		// The input expression is copied once into c, as the lines below read it many times. The
		// surrounding braces keep c, K and the other helpers local, so several such nodes can
		// stand in one shader.
		t.code += "\tvec3 c = " + t.in[0] + ";\n";
		t.code += "\tvec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);\n";
		// The two mix/step lines sort without branching: p.x is the larger of green and blue, then
		// q.x is the largest of all three, while q.z carries the hue offset that belongs to that
		// channel.
		t.code += "\tvec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));\n";
		t.code += "\tvec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));\n";
		t.code += "\tfloat d = q.x - min(q.w, q.y);\n";
		// Keeps both divisions defined: d is 0 for any grey and q.x is 0 for black.
		t.code += "\tfloat e = 1.0e-10;\n";
		// Green (0,1,0) gives p=(1,0,0,-1/3), q=(1,0,-1/3,0) and d=1, hence hue 1/3, saturation 1
		// and value 1, up to the tiny e. Hue is a fraction of a full turn, not degrees.
		t.code += "\t" + out + "=vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);\n";
		t.code += "}\n";
	} else if (func == SG::VEC_FUNC_HSV2RGB) {
		t.code += t.decl(0) + ";\n";
		t.code += "{\n";
		t.code += "\tvec3 c = " + t.in[0] + ";\n";
		t.code += "\tvec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);\n";
		// Hue 1/3 gives p=(1,3,1); less 1 and clamped, that is (0,1,0), pure green. Saturation
		// then mixes from white towards this colour and value scales the result.
		t.code += "\tvec3 p = abs(fract(c.xxx + K.xyz) * 6.0 - K.www);\n";
		t.code += "\t" + out + "=c.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), c.y);\n";
		t.code += "}\n";
	} else {
		t.code += t.decl(0) + "=" + String(vec_func_id[func]).replace("$", t.in[0]) + ";\n";
	}
}

void code_vec_len(const NodeText &t) {
	t.code += t.decl(0) + "=length(" + t.in[0] + ");\n";
}

/* ---------------------------------------------------------------- conversions, interpolation */

void code_dot_prod(const NodeText &t) {
	// The inputs appear in reverse order, which leaves a dot product unchanged.
	t.code += t.decl(0) + "=dot(" + t.in[1] + "," + t.in[0] + ");\n";
}

void code_vec_to_scalar(const NodeText &t) {
	for (int k = 0; k < 3; k++)
		t.code += t.decl(k) + "=" + t.in[0] + "." + axisn[k] + ";\n";
}

void code_scalar_to_vec(const NodeText &t) {
	t.code += t.decl(0) + "=vec3(" + t.in[0] + "," + t.in[1] + "," + t.in[2] + ");\n";
}

void code_xform_to_vec(const NodeText &t) {
	// All four outputs are declared ahead of the block, so they stay visible after it closes while
	// the row helpers do not.
	for (int k = 0; k < 4; k++)
		t.code += t.decl(k) + ";\n";
	t.code += "{\n";
	// The four parts are read in the order in which code_vec_to_xform() writes them, so output 3
	// is the translation. The fourth component of each is dropped.
	t.code += "\tvec4 xform_row_01=" + t.in[0] + ".x;\n";
	t.code += "\tvec4 xform_row_02=" + t.in[0] + ".y;\n";
	t.code += "\tvec4 xform_row_03=" + t.in[0] + ".z;\n";
	t.code += "\tvec4 xform_row_04=" + t.in[0] + ".w;\n";
	for (int k = 0; k < 4; k++) {
		String row = "xform_row_0" + itos(k + 1);
		t.code += "\t" + t.out(k) + "=vec3(" + row + ".x, " + row + ".y, " + row + ".z);\n";
	}
	t.code += "}\n";
}

void code_vec_to_xform(const NodeText &t) {
	t.code += t.decl(0) + "=mat4(";
	for (int k = 0; k < 4; k++) {
		const String &in = t.in[k];
		// The first three vectors get w = 0 and the last w = 1, which makes the last one the
		// translation. The final pass also closes the mat4 and ends the statement.
		t.code += "vec4(" + in + ".x," + in + ".y," + in + ".z, " + (k < 3 ? "0.0)," : "1.0));\n");
	}
}

void code_interp(const NodeText &t) {
	t.code += t.decl(0) + "=mix(" + t.in[0] + "," + t.in[1] + "," + t.in[2] + ");\n";
}

/* ---------------------------------------------------------------- ramps and curves */

void code_color_ramp(const NodeText &t) {
	// The node id keeps the uniform and its sample variable distinct when a graph holds several
	// ramps.
	String name = "cramp_" + t.id();
	t.graph->set_default_texture_param(name, SG::bake_color_ramp(t.node->param1, t.node->param2));
	t.code += "uniform texture " + name + ";\n";
	// The texture is one texel high, so only x matters and y stays 0. The sample is kept in a
	// variable because both outputs read it.
	t.code += "vec4 " + name + "_r=tex(" + name + ",vec2(" + t.in[0] + ",0));\n";
	t.code += t.decl(0) + "=" + name + "_r.rgb;\n";
	t.code += t.decl(1) + "=" + name + "_r.a;\n";
}

void code_curve_map(const NodeText &t) {
	String name = "cmap_" + t.id();
	t.graph->set_default_texture_param(name, SG::bake_curve_map(t.node->param1));
	t.code += "uniform texture " + name + ";\n";
	// The baked curve is a grayscale image, so one channel holds the whole value.
	t.code += t.decl(0) + "=tex(" + name + ",vec2(" + t.in[0] + ",0)).r;\n";
}

/* ---------------------------------------------------------------- uniforms and textures */

void code_scalar_input(const NodeText &t) {
	String u = t.node->param1;
	t.code += "uniform float " + u + "=" + N(float(t.node->param2)) + ";\n";
	t.code += t.decl(0) + "=" + u + ";\n";
}

void code_vec_input(const NodeText &t) {
	String u = t.node->param1;
	Vector3 v = t.node->param2;
	t.code += "uniform vec3 " + u + "=vec3(" + N(v.x) + "," + N(v.y) + "," + N(v.z) + ");\n";
	t.code += t.decl(0) + "=" + u + ";\n";
}

void code_rgb_input(const NodeText &t) {
	String u = t.node->param1;
	Color c = t.node->param2;
	t.code += "uniform color " + u + "=vec4(" + N(c.r) + "," + N(c.g) + "," + N(c.b) + "," + N(c.a) + ");\n";
	t.code += t.decl(0) + "=" + u + ".rgb;\n";
	t.code += t.decl(1) + "=" + u + ".a;\n";
}

void code_xform_input(const NodeText &t) {
	String u = t.node->param1;
	// get_matrix_text() returns a bare expression, so the semicolon is added here.
	t.code += "uniform mat4 " + u + "=" + SG::get_matrix_text(t.node->param2) + ";";
	t.code += t.decl(0) + "=" + u + ";\n";
}

/* The read of one texel into p_sample, then its colour and alpha as the two outputs. */
void add_texture_read(const NodeText &t, const String &p_sample, const String &p_read) {
	t.code += "vec4 " + p_sample + "=" + p_read + ";\n";
	t.code += t.decl(0) + "=" + p_sample + ".rgb;\n";
	t.code += t.decl(1) + "=" + p_sample + ".a;\n";
}

void code_texture_input(const NodeText &t) {
	String u = t.node->param1;
	t.code += "uniform texture " + u + ";";
	add_texture_read(t, "rt_read_tex" + t.id(), "tex(" + u + "," + t.in[0] + ".xy)");
}

void code_cubemap_input(const NodeText &t) {
	String u = t.node->param1;
	t.code += "uniform cubemap " + u + ";";
	add_texture_read(t, "rt_read_tex" + t.id(), "texcube(" + u + "," + t.in[0] + ".xy)");
}

void code_default_texture(const NodeText &t) {
	// The built-in TEXTURE is read only for canvas item fragment code. Elsewhere the node yields
	// opaque black, so both outputs are still declared for the nodes that use them.
	if (t.graph->get_mode() == Shader::MODE_CANVAS_ITEM && t.type == SG::SHADER_TYPE_FRAGMENT) {
		add_texture_read(t, "rt_default_tex" + t.id(), "tex(TEXTURE," + t.in[0] + ".xy)");
		return;
	}
	t.code += t.decl(0) + "=vec3(0,0,0);\n";
	t.code += t.decl(1) + "=1.0;\n";
}

// Functions are matched to node types by position alone, so a new type needs its entry at the same
// place as in the enum. A missing entry at the end would be null, and that node would silently add
// nothing.
typedef void (*NodeCodeFunc)(const NodeText &t);

// The input, output and comment nodes add no lines of their own.
const NodeCodeFunc node_code_funcs[SG::NODE_TYPE_MAX] = {
	nullptr, // NODE_INPUT
	code_scalar_const,
	code_vec_const,
	code_rgb_const,
	code_xform_const,
	code_time,
	code_screen_tex,
	code_scalar_op,
	code_vec_op,
	code_vec_scalar_op,
	code_rgb_op,
	code_xform_mult,
	code_xform_vec_mult,
	code_xform_vec_inv_mult,
	code_scalar_func,
	code_vec_func,
	code_vec_len,
	code_dot_prod,
	code_vec_to_scalar,
	code_scalar_to_vec,
	code_xform_to_vec,
	code_vec_to_xform,
	code_interp, // NODE_SCALAR_INTERP
	code_interp, // NODE_VEC_INTERP
	code_color_ramp,
	code_curve_map,
	code_scalar_input,
	code_vec_input,
	code_rgb_input,
	code_xform_input,
	code_texture_input,
	code_cubemap_input,
	code_default_texture,
	nullptr, // NODE_OUTPUT
	nullptr, // NODE_COMMENT
};

} // namespace

void ShaderGraph::_add_node_code(ShaderType p_type, Node *p_node, const Vector<String> &p_inputs, String &p_code) {
	NodeType type = p_node->type;
	// The range tests come first so that the table is never read out of bounds. Types without a
	// function leave here, before any default declarations are added.
	if (type < 0 || type >= NODE_TYPE_MAX || !node_code_funcs[type])
		return;
	add_default_declarations(p_type, p_node, p_inputs, p_code);
	// The braces fill NodeText in member order, so its first five members and this list must stay
	// in step.
	node_code_funcs[type](NodeText{ this, p_type, p_node, p_inputs, p_code });
}

String ShaderGraph::get_matrix_text(const Transform &p_xform) {
	String text = "mat4(\n";
	for (int c = 0; c < 3; c++) {
		// The basis is indexed [row][column], so fixing c and walking the rows writes one column
		// per vec4. The origin follows as the fourth column with w = 1.
		text += "\tvec4(vec3(" + N(p_xform.basis.elements[0][c]) + "," + N(p_xform.basis.elements[1][c]) + "," + N(p_xform.basis.elements[2][c]) + "),0),\n";
	}
	text += "\tvec4(vec3(" + N(p_xform.origin.x) + "," + N(p_xform.origin.y) + "," + N(p_xform.origin.z) + "),1)\n";
	text += ")";
	return text;
}

/* ---------------------------------------------------------------- lookup textures */

namespace {

/* A channel in 0..1 as a byte: times 255 in double precision, clamped, a half rounding up. */
uint8_t channel_byte(float p_value) {
	double v = double(p_value) * 255.0;
	// Written as a negated test so that a value that is not a number also ends up as 0.
	if (!(v > 0))
		return 0;
	if (v >= 255)
		return 255;
	// Both ends are already handled, so the cast stays within a byte: 0.5 gives 127.5 and becomes
	// 128.
	return uint8_t(std::floor(v + 0.5));
}

/* A stop's texel: offset times 512, truncated; 512 or more, and not a number,
 * give 512. Below 0 it starts at texel 0, so the run stays inside the texture. */
int ramp_position(real_t p_offset) {
	float p = float(p_offset) * 512.0f;
	// Not-a-number needs its own test, as it fails every comparison and would otherwise reach the
	// cast to int. An ordinary offset of 0.25 gives texel 128.
	if (std::isnan(p) || p >= 512.0f)
		return ShaderGraph::RAMP_TEXELS;
	if (p < 0)
		return 0;
	return int(p);
}

Ref<ImageTexture> texture_of(int p_width, Image::Format p_format, const DVector<uint8_t> &p_bytes) {
	Image image(p_width, 1, 0, p_format, p_bytes);
	Ref<ImageTexture> texture = memnew(ImageTexture);
	texture->create_from_image(image, Texture::FLAG_MIPMAPS | Texture::FLAG_FILTER);
	return texture;
}

} // namespace

// Blends between neighbouring stops, starting from opaque black at texel 0 and ending at opaque
// white. A single red stop at 0.5 fades black to red over texels 0 to 255 and red to white over
// 256 to 511; with no stops the whole row runs black to white. The caller's buffer must hold 4 *
// RAMP_TEXELS bytes.
void ShaderGraph::fill_color_ramp(const DVector<Color> &p_colors, const DVector<real_t> &p_offsets, uint8_t *r_texels) {
	// A stored ramp may hold fewer offsets than colours: the colours without one are left out.
	const int n = MIN(p_colors.size(), p_offsets.size());
	DVector<Color>::Read colors = p_colors.read();
	DVector<real_t>::Read offsets = p_offsets.read();
	Color prev(0, 0, 0, 1);
	int prev_pos = 0;
	for (int i = 0; i <= n; i++) {
		Color stop;
		int pos;
		if (i == n) {
			// A last stop that already sits at the end leaves no room for the closing white.
			if (prev_pos == RAMP_TEXELS)
				break;
			stop = Color(1, 1, 1, 1);
			pos = RAMP_TEXELS;
		} else {
			stop = colors[i];
			pos = ramp_position(offsets[i]);
		}
		// Two stops at the same position write nothing between them but still replace prev, which
		// gives a hard edge. A stop that lies before its predecessor also writes nothing, and the
		// next run then starts from it and overwrites earlier texels.
		if (pos > prev_pos) {
			const int m = pos - prev_pos;
			const float step = 1.0f / float(m);
			for (int j = 0; j < m; j++) {
				// t runs from 0 to just below 1, so a stop's exact colour lands on the first texel
				// of the run after it.
				const float t = step * float(j);
				uint8_t *texel = r_texels + 4 * (prev_pos + j);
				texel[0] = channel_byte(prev.r + (stop.r - prev.r) * t);
				texel[1] = channel_byte(prev.g + (stop.g - prev.g) * t);
				texel[2] = channel_byte(prev.b + (stop.b - prev.b) * t);
				texel[3] = channel_byte(prev.a + (stop.a - prev.a) * t);
			}
		}
		prev = stop;
		prev_pos = pos;
	}
}

Ref<ImageTexture> ShaderGraph::bake_color_ramp(const DVector<Color> &p_colors, const DVector<real_t> &p_offsets) {
	DVector<uint8_t> bytes;
	bytes.resize(RAMP_TEXELS * 4);
	{
		// The inner block ends the write access before the bytes are passed on to the image.
		DVector<uint8_t>::Write w = bytes.write();
		fill_color_ramp(p_colors, p_offsets, w.ptr());
	}
	return texture_of(RAMP_TEXELS, Image::FORMAT_RGBA, bytes);
}

void ShaderGraph::fill_curve_map(const DVector<Vector2> &p_points, uint8_t *r_table) {
	// Records which columns the curve touched, since a table value of 0 may be a real result.
	bool marks[CURVE_TEXELS] = {};
	for (int x = 0; x < CURVE_TEXELS; x++)
		r_table[x] = 0;
	const int n = p_points.size();
	DVector<Vector2>::Read points = p_points.read();
	// (0, 0) and (1, 1) stand doubled at the ends, so the curve starts and ends there.
	Vector2 a, b;
	// Slides a window of four points along the list, one curve piece per pass from b to c, so n
	// points give n + 1 pieces. With no points the one piece runs from (0,0) to (1,1) with x equal
	// to y, a straight diagonal.
	for (int k = 0; k <= n; k++) {
		Vector2 c = k < n ? points[k] : Vector2(1, 1);
		Vector2 d = k + 1 < n ? points[k + 1] : Vector2(1, 1);
		_plot_curve(a, b, c, d, r_table, marks);
		a = b;
		b = c;
	}
	// Columns the samples skipped take the value of the nearest marked column to their left. If 10
	// holds 40 and 13 is the next one marked, 11 and 12 become 40.
	uint8_t carried = 0;
	for (int x = 0; x < CURVE_TEXELS; x++) {
		if (marks[x])
			carried = r_table[x];
		else
			r_table[x] = carried;
	}
}

Ref<ImageTexture> ShaderGraph::bake_curve_map(const DVector<Vector2> &p_points) {
	DVector<uint8_t> bytes;
	bytes.resize(CURVE_TEXELS);
	{
		DVector<uint8_t>::Write w = bytes.write();
		fill_curve_map(p_points, w.ptr());
	}
	return texture_of(CURVE_TEXELS, Image::FORMAT_GRAYSCALE, bytes);
}

/* ---------------------------------------------------------------- curve plotting */

namespace {

// Rows give the coefficients of t cubed, t squared, t and 1; column j weighs control point j.
const float CR_basis[4][4] = {
	{ -0.5f, 1.5f, -1.5f, 0.5f },
	{ 1.0f, -2.5f, 2.0f, -0.5f },
	{ -0.5f, 0.0f, 0.5f, 0.0f },
	{ 0.0f, 1.0f, 0.0f, 0.0f },
};

// The start value and its three forward differences for the step 1/1020.
const float d1 = 0.000980392215f;
// For a*t^3 + b*t^2 + c*t + d and step h, the first differences at t = 0 are a*h^3 + b*h^2 + c*h,
// then 6*a*h^3 + 2*b*h^2, then 6*a*h^3. The constants are h, its square and cube, and the
// multiples 2 and 6. Reaching t = 1 takes 1020 steps, so CURVE_STEPS and these values belong
// together.
const float d2 = 9.6116878e-07f;
const float d3 = 9.42322331e-10f;
const float d2x2 = 1.92233756e-06f;
const float d3x6 = 5.65393421e-09f;
const float forward_diff[4][4] = {
	{ 0, 0, 0, 1 },
	{ d3, d2, d1, 0 },
	{ d3x6, d2x2, 0, 0 },
	{ d3x6, 0, 0, 0 },
};

// The result is written while both inputs are still being read, so r_out must not be one of them.
void mat4_mult(const float p_a[4][4], const float p_b[4][4], float r_out[4][4]) {
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			float sum = 0;
			for (int k = 0; k < 4; k++)
				sum += p_a[i][k] * p_b[k][j];
			r_out[i][j] = sum;
		}
	}
}

/* A later sample's table coordinate: rounded, then held to 0..255 (a value
 * that is not a number reads as 0). */
int quantise(double p_value) {
	// The range is checked before the cast, because converting a double that does not fit an int
	// is undefined.
	double r = Math::round(p_value);
	if (!(r >= 0))
		return 0;
	return r > 255 ? 255 : int(r);
}

} // namespace

// Draws the piece from p_b to p_c; p_a and p_d only shape the slopes at its ends. Table and marks
// need 256 entries, as a column can be as high as 255.
void ShaderGraph::_plot_curve(const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_c, const Vector2 &p_d, uint8_t *r_table, bool *r_marks) {
	const Vector2 *points[4] = { &p_a, &p_b, &p_c, &p_d };
	float geometry[4][4];
	for (int i = 0; i < 4; i++) {
		// Scales the unit square to table units: x becomes a column and y a byte value. The two
		// unused columns are zeroed so that the general 4x4 product can be used.
		geometry[i][0] = points[i]->x * 255.0f;
		geometry[i][1] = points[i]->y * 255.0f;
		geometry[i][2] = 0;
		geometry[i][3] = 0;
	}
	float coefficients[4][4];
	mat4_mult(CR_basis, geometry, coefficients);
	float diffs[4][4];
	mat4_mult(forward_diff, coefficients, diffs);

	// The running values are doubles so that rounding errors stay small over the many additions
	// below.
	double x = diffs[0][0], dx = diffs[1][0], d2x = diffs[2][0], d3x = diffs[3][0];
	double y = diffs[0][1], dy = diffs[1][1], d2y = diffs[2][1], d3y = diffs[3][1];

	// The first sample is truncated, every later one rounded.
	int last_x = !(x >= 0) ? 0 : int(MIN(x, 255.0));
	int last_y = !(y >= 0) ? 0 : int(MIN(y, 255.0));
	// Written ahead of the loop, which skips samples that stay in the cell it last saw.
	r_table[last_x] = uint8_t(last_y);
	r_marks[last_x] = true;

	for (int i = 0; i < CURVE_STEPS; i++) {
		// Each value takes its difference before that difference is advanced, so the order
		// matters: value 0 with differences 1, 2, 0 yields 1, 4, 9.
		x += dx;
		dx += d2x;
		d2x += d3x;
		y += dy;
		dy += d2y;
		d2y += d3y;
		const int qx = quantise(x);
		const int qy = quantise(y);
		// Several samples may share a column, and the latest wins: 90 followed by 91 in column 40
		// leaves 91.
		if (qx != last_x || qy != last_y) {
			r_marks[qx] = true;
			r_table[qx] = uint8_t(qy);
		}
		last_x = qx;
		last_y = qy;
	}
}
