/* Shader graphs: the slot tables, the graph model, the node parameters, the
 * code generator's driver, the stored form, duplication and the bindings.
 * Node code lives in shader_graph_code.cpp; the driver orders each graph,
 * declares what the input node offers, assigns what the output node takes
 * and hands the three texts to the shader only when every graph could be
 * ordered. */
#include "scene/resources/shader_graph.h"

#include <charconv>

#include "core/math/real_to_int.h"
#include "core/message_queue.h"

/* ---------------------------------------------------------------- the slot tables */

namespace {

typedef ShaderGraph SG;

// The slot types of one node type. Used entries stand at the front and SLOT_MAX fills the rest,
// because count_slots stops at the first SLOT_MAX. Three entries a side are the limit, so a node
// type with four slots has to be answered in the queries themselves.
struct NodeSlotRow {
	SG::NodeType type;
	SG::SlotType ins[3];
	SG::SlotType outs[3];
};

// Expands to three values, so one word between braces fills a whole side of a row. The one-letter
// names below stand for a single entry each and are undefined again after the tables.
#define NONE SG::SLOT_MAX, SG::SLOT_MAX, SG::SLOT_MAX
#define S SG::SLOT_TYPE_SCALAR
#define V SG::SLOT_TYPE_VEC
#define X SG::SLOT_TYPE_XFORM
#define M SG::SLOT_MAX

// Types without a row have no slots, except the input and output nodes (the
// second table) and the two transform splitters (fixed answers in the queries).
const NodeSlotRow node_slot_info[] = {
	{ SG::NODE_SCALAR_CONST, { NONE }, { S, M, M } },
	{ SG::NODE_VEC_CONST, { NONE }, { V, M, M } },
	{ SG::NODE_RGB_CONST, { NONE }, { V, S, M } },
	{ SG::NODE_XFORM_CONST, { NONE }, { X, M, M } },
	{ SG::NODE_TIME, { NONE }, { S, M, M } },
	{ SG::NODE_SCREEN_TEX, { V, M, M }, { V, M, M } },
	{ SG::NODE_SCALAR_OP, { S, S, M }, { S, M, M } },
	{ SG::NODE_VEC_OP, { V, V, M }, { V, M, M } },
	{ SG::NODE_VEC_SCALAR_OP, { V, S, M }, { V, M, M } },
	{ SG::NODE_RGB_OP, { V, V, M }, { V, M, M } },
	{ SG::NODE_XFORM_MULT, { X, X, M }, { X, M, M } },
	{ SG::NODE_XFORM_VEC_MULT, { X, V, M }, { V, M, M } },
	{ SG::NODE_XFORM_VEC_INV_MULT, { V, X, M }, { V, M, M } },
	{ SG::NODE_SCALAR_FUNC, { S, M, M }, { S, M, M } },
	{ SG::NODE_VEC_FUNC, { V, M, M }, { V, M, M } },
	{ SG::NODE_VEC_LEN, { V, M, M }, { S, M, M } },
	{ SG::NODE_DOT_PROD, { V, V, M }, { S, M, M } },
	{ SG::NODE_VEC_TO_SCALAR, { V, M, M }, { S, S, S } },
	{ SG::NODE_SCALAR_TO_VEC, { S, S, S }, { V, M, M } },
	{ SG::NODE_SCALAR_INTERP, { S, S, S }, { S, M, M } },
	{ SG::NODE_VEC_INTERP, { V, V, S }, { V, M, M } },
	{ SG::NODE_COLOR_RAMP, { S, M, M }, { V, S, M } },
	{ SG::NODE_CURVE_MAP, { S, M, M }, { S, M, M } },
	{ SG::NODE_SCALAR_INPUT, { NONE }, { S, M, M } },
	{ SG::NODE_VEC_INPUT, { NONE }, { V, M, M } },
	{ SG::NODE_RGB_INPUT, { NONE }, { V, S, M } },
	{ SG::NODE_XFORM_INPUT, { NONE }, { X, M, M } },
	{ SG::NODE_TEXTURE_INPUT, { V, M, M }, { V, S, M } },
	{ SG::NODE_CUBEMAP_INPUT, { V, M, M }, { V, S, M } },
	{ SG::NODE_DEFAULT_TEXTURE, { V, M, M }, { V, S, M } },
	{ SG::NODE_COMMENT, { NONE }, { NONE } },
	{ SG::NODE_TYPE_MAX, { NONE }, { NONE } },
};

// One built-in value that a graph can read or write. The position of a row among those with the
// same mode, graph and direction is its slot number, and connections store slot numbers, so
// inserting or moving a row shifts what existing graphs are wired to.
struct InOutParamRow {
	Shader::Mode mode;
	SG::ShaderType shader_type;
	const char *name;
	// Spliced into the generated text as it stands. For a SLOT_IN row it is the right side of a
	// declaration and may be an expression such as "vec3(UV,0)"; for a SLOT_OUT row it is the left
	// side of an assignment.
	const char *variable;
	// Appended to the source variable when an output is assigned. With ".xy" a vec3 is cut down to
	// fit UV, as in "UV=nd4sl0.xy;", and ">0.5" turns a number into a condition for DISCARD.
	const char *postfix;
	SG::SlotType slot_type;
	SG::SlotDirection dir;
};

#define MAT Shader::MODE_MATERIAL
#define CAN Shader::MODE_CANVAS_ITEM
#define VTX SG::SHADER_TYPE_VERTEX
#define FRG SG::SHADER_TYPE_FRAGMENT
#define LGT SG::SHADER_TYPE_LIGHT
#define IN SG::SLOT_IN
#define OUT SG::SLOT_OUT

// For one mode and graph, the SLOT_IN rows are the input node's outputs and
// the SLOT_OUT rows the output node's inputs, each in table order.
const InOutParamRow inout_param_info[] = {
	{ MAT, VTX, "Vertex", "SRC_VERTEX", "", V, IN },
	{ MAT, VTX, "Normal", "SRC_NORMAL", "", V, IN },
	{ MAT, VTX, "Tangent", "SRC_TANGENT", "", V, IN },
	{ MAT, VTX, "BinormalF", "SRC_BINORMALF", "", S, IN },
	{ MAT, VTX, "Color", "SRC_COLOR", "", V, IN },
	{ MAT, VTX, "Alpha", "SRC_ALPHA", "", S, IN },
	{ MAT, VTX, "UV", "SRC_UV", "", V, IN },
	{ MAT, VTX, "UV2", "SRC_UV2", "", V, IN },
	{ MAT, VTX, "WorldMatrix", "WORLD_MATRIX", "", X, IN },
	{ MAT, VTX, "InvCameraMatrix", "INV_CAMERA_MATRIX", "", X, IN },
	{ MAT, VTX, "ProjectionMatrix", "PROJECTION_MATRIX", "", X, IN },
	{ MAT, VTX, "ModelviewMatrix", "MODELVIEW_MATRIX", "", X, IN },
	{ MAT, VTX, "InstanceID", "INSTANCE_ID", "", S, IN },
	{ MAT, VTX, "Vertex", "VERTEX", "", V, OUT },
	{ MAT, VTX, "Normal", "NORMAL", "", V, OUT },
	{ MAT, VTX, "Tangent", "TANGENT", "", V, OUT },
	{ MAT, VTX, "Binormal", "BINORMAL", "", V, OUT },
	{ MAT, VTX, "UV", "UV", ".xy", V, OUT },
	{ MAT, VTX, "UV2", "UV2", ".xy", V, OUT },
	{ MAT, VTX, "Color", "COLOR.rgb", "", V, OUT },
	{ MAT, VTX, "Alpha", "COLOR.a", "", S, OUT },
	{ MAT, VTX, "Var1", "VAR1.rgb", "", V, OUT },
	{ MAT, VTX, "Var2", "VAR2.rgb", "", V, OUT },
	{ MAT, VTX, "SpecExp", "SPEC_EXP", "", S, OUT },
	{ MAT, VTX, "PointSize", "POINT_SIZE", "", S, OUT },

	{ MAT, FRG, "Vertex", "VERTEX", "", V, IN },
	{ MAT, FRG, "Position", "POSITION.xyz", "", V, IN },
	{ MAT, FRG, "Normal", "IN_NORMAL", "", V, IN },
	{ MAT, FRG, "Tangent", "TANGENT", "", V, IN },
	{ MAT, FRG, "Binormal", "BINORMAL", "", V, IN },
	{ MAT, FRG, "UV", "vec3(UV,0)", "", V, IN },
	{ MAT, FRG, "UV2", "vec3(UV2,0)", "", V, IN },
	{ MAT, FRG, "UVScreen", "vec3(SCREEN_UV,0)", "", V, IN },
	{ MAT, FRG, "PointCoord", "POINT_COORD", "", V, IN },
	{ MAT, FRG, "Color", "COLOR.rgb", "", V, IN },
	{ MAT, FRG, "Alpha", "COLOR.a", "", S, IN },
	{ MAT, FRG, "InvCameraMatrix", "INV_CAMERA_MATRIX", "", X, IN },
	{ MAT, FRG, "Var1", "VAR1.rgb", "", V, IN },
	{ MAT, FRG, "Var2", "VAR2.rgb", "", V, IN },
	{ MAT, FRG, "Diffuse", "DIFFUSE_OUT", "", V, OUT },
	{ MAT, FRG, "DiffuseAlpha", "ALPHA_OUT", "", S, OUT },
	{ MAT, FRG, "Specular", "SPECULAR", "", V, OUT },
	{ MAT, FRG, "SpecularExp", "SPEC_EXP", "", S, OUT },
	{ MAT, FRG, "Emission", "EMISSION", "", V, OUT },
	{ MAT, FRG, "Glow", "GLOW", "", S, OUT },
	{ MAT, FRG, "ShadeParam", "SHADE_PARAM", "", S, OUT },
	{ MAT, FRG, "Normal", "NORMAL", "", V, OUT },
	{ MAT, FRG, "NormalMap", "NORMALMAP", "", V, OUT },
	{ MAT, FRG, "NormalMapDepth", "NORMALMAP_DEPTH", "", S, OUT },
	{ MAT, FRG, "Discard", "DISCARD", ">0.5", S, OUT },

	{ MAT, LGT, "Normal", "NORMAL", "", V, IN },
	{ MAT, LGT, "LightDir", "LIGHT_DIR", "", V, IN },
	{ MAT, LGT, "LightDiffuse", "LIGHT_DIFFUSE", "", V, IN },
	{ MAT, LGT, "LightSpecular", "LIGHT_SPECULAR", "", V, IN },
	{ MAT, LGT, "EyeVec", "EYE_VEC", "", V, IN },
	{ MAT, LGT, "Diffuse", "DIFFUSE", "", V, IN },
	{ MAT, LGT, "Specular", "SPECULAR", "", V, IN },
	{ MAT, LGT, "SpecExp", "SPECULAR_EXP", "", S, IN },
	{ MAT, LGT, "ShadeParam", "SHADE_PARAM", "", S, IN },
	{ MAT, LGT, "Light", "LIGHT", "", V, OUT },
	{ MAT, LGT, "Shadow", "SHADOW", "", V, OUT },

	{ CAN, VTX, "Vertex", "vec3(SRC_VERTEX,0)", "", V, IN },
	{ CAN, VTX, "UV", "SRC_UV", "", V, IN },
	{ CAN, VTX, "Color", "SRC_COLOR.rgb", "", V, IN },
	{ CAN, VTX, "Alpha", "SRC_COLOR.a", "", S, IN },
	{ CAN, VTX, "WorldMatrix", "WORLD_MATRIX", "", X, IN },
	{ CAN, VTX, "ExtraMatrix", "EXTRA_MATRIX", "", X, IN },
	{ CAN, VTX, "ProjectionMatrix", "PROJECTION_MATRIX", "", X, IN },
	{ CAN, VTX, "Vertex", "VERTEX", ".xy", V, OUT },
	{ CAN, VTX, "UV", "UV", ".xy", V, OUT },
	{ CAN, VTX, "Color", "COLOR.rgb", "", V, OUT },
	{ CAN, VTX, "Alpha", "COLOR.a", "", S, OUT },
	{ CAN, VTX, "Var1", "VAR1.rgb", "", V, OUT },
	{ CAN, VTX, "Var2", "VAR2.rgb", "", V, OUT },
	{ CAN, VTX, "PointSize", "POINT_SIZE", "", S, OUT },

	{ CAN, FRG, "Color", "SRC_COLOR.rgb", "", V, IN },
	{ CAN, FRG, "Alpha", "SRC_COLOR.a", "", S, IN },
	{ CAN, FRG, "UV", "vec3(UV,0)", "", V, IN },
	{ CAN, FRG, "UVScreen", "vec3(SCREEN_UV,0)", "", V, IN },
	{ CAN, FRG, "TexPixelSize", "vec3(TEXTURE_PIXEL_SIZE,0)", "", V, IN },
	{ CAN, FRG, "Var1", "VAR1.rgb", "", V, IN },
	{ CAN, FRG, "Var2", "VAR2.rgb", "", V, IN },
	{ CAN, FRG, "PointCoord", "POINT_COORD", "", V, IN },
	{ CAN, FRG, "Color", "COLOR.rgb", "", V, OUT },
	{ CAN, FRG, "Alpha", "COLOR.a", "", S, OUT },
	{ CAN, FRG, "Normal", "NORMAL", "", V, OUT },
	{ CAN, FRG, "NormalMap", "NORMALMAP", "", V, OUT },
	{ CAN, FRG, "NormalMapDepth", "NORMALMAP_DEPTH", "", S, OUT },

	{ CAN, LGT, "Color", "COLOR.rgb", "", V, IN },
	{ CAN, LGT, "Alpha", "COLOR.a", "", S, IN },
	{ CAN, LGT, "Normal", "NORMAL", "", V, IN },
	{ CAN, LGT, "UV", "vec3(UV,0)", "", V, IN },
	{ CAN, LGT, "LightColor", "LIGHT_COLOR.rgb", "", V, IN },
	{ CAN, LGT, "LightAlpha", "LIGHT_COLOR.a", "", S, IN },
	{ CAN, LGT, "LightHeight", "LIGHT_HEIGHT", "", S, IN },
	{ CAN, LGT, "ShadowColor", "LIGHT_SHADOW.rgb", "", V, IN },
	{ CAN, LGT, "ShadowAlpha", "LIGHT_SHADOW.a", "", S, IN },
	{ CAN, LGT, "TexPixelSize", "vec3(TEXTURE_PIXEL_SIZE,0)", "", V, IN },
	{ CAN, LGT, "Var1", "VAR1.rgb", "", V, IN },
	{ CAN, LGT, "Var2", "VAR2.rgb", "", V, IN },
	{ CAN, LGT, "PointCoord", "POINT_COORD", "", V, IN },
	{ CAN, LGT, "LightColor", "LIGHT.rgb", "", V, OUT },
	{ CAN, LGT, "LightAlpha", "LIGHT.a", "", S, OUT },
	{ CAN, LGT, "ShadowColor", "SHADOW.rgb", "", V, OUT },
	{ CAN, LGT, "ShadowAlpha", "SHADOW.a", "", S, OUT },

	{ MAT, VTX, nullptr, nullptr, nullptr, M, IN },
};

#undef NONE
#undef S
#undef V
#undef X
#undef M
#undef MAT
#undef CAN
#undef VTX
#undef FRG
#undef LGT
#undef IN
#undef OUT

// A linear scan up to the NODE_TYPE_MAX row. Null means that the type has no row, which the slot
// queries read as no slots after they have dealt with the special types.
const NodeSlotRow *find_slot_row(SG::NodeType p_type) {
	for (const NodeSlotRow *row = node_slot_info; row->type != SG::NODE_TYPE_MAX; row++) {
		if (row->type == p_type)
			return row;
	}
	return nullptr;
}

// Gives 2 for { S, S, M }. The bound of 3 is needed for full rows such as { S, S, S }, which have
// no SLOT_MAX to stop at.
int count_slots(const SG::SlotType *p_slots) {
	int count = 0;
	while (count < 3 && p_slots[count] != SG::SLOT_MAX)
		count++;
	return count;
}

/* The k-th row (from 0) of one mode, graph and direction; null past the last. */
const InOutParamRow *find_inout_row(Shader::Mode p_mode, SG::ShaderType p_type, SG::SlotDirection p_dir, int p_index) {
	// The closing row has a null name, and that ends the walk. The same test is used by the other
	// loops over this table.
	for (const InOutParamRow *row = inout_param_info; row->name; row++) {
		if (row->mode != p_mode || row->shader_type != p_type || row->dir != p_dir)
			continue;
		// The index counts down on matching rows alone. For the material light graph, SLOT_OUT and
		// index 1, "Light" takes it from 1 to 0 and "Shadow" is returned.
		if (p_index-- == 0)
			return row;
	}
	return nullptr;
}

// Adds up the comparisons as 0 or 1. The material light graph has 2 SLOT_OUT rows and 9 SLOT_IN
// rows.
int count_inout_rows(Shader::Mode p_mode, SG::ShaderType p_type, SG::SlotDirection p_dir) {
	int count = 0;
	for (const InOutParamRow *row = inout_param_info; row->name; row++)
		count += row->mode == p_mode && row->shader_type == p_type && row->dir == p_dir;
	return count;
}

// These two types have slots that depend on the shader mode and on the graph, so the queries send
// them to the built-in table instead of the per-type one.
bool is_inout_node(SG::NodeType p_type) {
	return p_type == SG::NODE_INPUT || p_type == SG::NODE_OUTPUT;
}

} // namespace

/* ---------------------------------------------------------------- the graph model */

ShaderGraph::ShaderGraph(Mode p_mode)
    : Shader(p_mode) {
	// Here shader is this class's array of graphs, not the private server handle of the same name
	// in Shader. Each graph starts with its output node under id 0 and an input node under id 1.
	// No update is requested, so no text is generated until the first change or load.
	for (int i = 0; i < SHADER_TYPE_MAX; i++) {
		Node output;
		output.pos = Vector2(350, 40);
		output.type = NODE_OUTPUT;
		output.id = 0;
		shader[i].node_map[0] = output;

		Node input;
		input.pos = Vector2(50, 40);
		input.type = NODE_INPUT;
		input.id = 1;
		shader[i].node_map[1] = input;
	}
}

ShaderGraph::~ShaderGraph() {
	for (int i = 0; i < SHADER_TYPE_MAX; i++)
		shader[i].node_map.clear();
}

// Adds a node with starting parameters that suit its type. Id 0 belongs to the output node, which
// exists from the start, so neither that id nor that type can be added. An id already in use is
// refused rather than replaced, since replacing it would silently rewire the nodes that read from
// it.
void ShaderGraph::node_add(ShaderType p_type, NodeType p_node_type, int p_id) {
	ERR_FAIL_INDEX(p_type, 3);
	ERR_FAIL_COND_SQUEEZED(p_id == 0);
	ERR_FAIL_COND_SQUEEZED(p_node_type == NODE_OUTPUT);
	ERR_FAIL_COND_TEXT(shader[p_type].node_map.has(p_id), "shader[p_type].node_map.has(p_id )");
	ERR_FAIL_INDEX(p_node_type, NODE_TYPE_MAX);

	// One input node per graph is the rule, and clear leaves none, so after clear it can be added
	// again with this method.
	if (p_node_type == NODE_INPUT) {
		for (Map<int, Node>::Element *E = shader[p_type].node_map.front(); E; E = E->next())
			ERR_FAIL_COND_SQUEEZED(E->get().type == NODE_INPUT);
	}

	Node node;
	node.type = p_node_type;
	node.id = p_id;

	// The parameters get a value of the right Variant type at once, so that the getters and the
	// generator can convert them before any setter has run. Types that fall to the default keep
	// nil parameters.
	switch (p_node_type) {
		case NODE_SCALAR_CONST: node.param1 = 0; break;
		case NODE_VEC_CONST: node.param1 = Vector3(); break;
		case NODE_RGB_CONST: node.param1 = Color(); break;
		case NODE_XFORM_CONST: node.param1 = Transform(); break;
		// Starts as a pair because the filter accessors require an array of at least two entries
		// in param2.
		case NODE_SCREEN_TEX: {
			Array filter;
			filter.push_back(0);
			filter.push_back(0);
			node.param2 = filter;
		} break;
		case NODE_SCALAR_OP:
		case NODE_VEC_OP:
		case NODE_VEC_SCALAR_OP:
		case NODE_RGB_OP:
		case NODE_SCALAR_FUNC:
		case NODE_VEC_FUNC: node.param1 = 0; break;
		case NODE_COLOR_RAMP:
			node.param1 = DVector<Color>();
			node.param2 = DVector<real_t>();
			break;
		case NODE_CURVE_MAP: node.param1 = DVector<Vector2>(); break;
		case NODE_SCALAR_INPUT:
			// Named before the node enters the map, so the search meets the other nodes only. With
			// "Scalar" already taken this node becomes "Scalar_2".
			node.param1 = _find_unique_name("Scalar");
			node.param2 = 0;
			break;
		case NODE_VEC_INPUT:
			node.param1 = _find_unique_name("Vec3");
			node.param2 = Vector3();
			break;
		case NODE_RGB_INPUT:
			node.param1 = _find_unique_name("Color");
			node.param2 = Color();
			break;
		case NODE_XFORM_INPUT:
			node.param1 = _find_unique_name("XForm");
			node.param2 = Transform();
			break;
		// param2 stays nil here, which stands for no texture until texture_input_node_set_value
		// puts one in.
		case NODE_TEXTURE_INPUT: node.param1 = _find_unique_name("Tex"); break;
		case NODE_CUBEMAP_INPUT: node.param1 = _find_unique_name("Cube"); break;
		default: break;
	}

	shader[p_type].node_map[p_id] = node;
	_request_update();
}

// Removes the node together with the connections that read from it. One left behind would name a
// source that does not exist, and _order_nodes stops the whole run on that.
void ShaderGraph::node_remove(ShaderType p_type, int p_id) {
	ERR_FAIL_COND_SQUEEZED(p_id == 0);
	ERR_FAIL_INDEX(p_type, 3);
	ERR_FAIL_COND(!shader[p_type].node_map.has(p_id));

	for (Map<int, Node>::Element *E = shader[p_type].node_map.front(); E; E = E->next()) {
		Map<int, SourceSlot> &connections = E->get().connections;
		for (Map<int, SourceSlot>::Element *C = connections.front(); C;) {
			// The successor is fetched before the erase, because the erased element can no longer
			// be asked for it.
			Map<int, SourceSlot>::Element *next = C->next();
			if (C->get().id == p_id)
				connections.erase(C);
			C = next;
		}
	}
	shader[p_type].node_map.erase(p_id);
	_request_update();
}

// Leaves the graph with a fresh output node alone. The input node goes too, and with it the
// constants, names and connections of this graph; the two other graphs are untouched.
void ShaderGraph::clear(ShaderType p_type) {
	ERR_FAIL_INDEX(p_type, 3);
	shader[p_type].node_map.clear();
	Node output;
	output.pos = Vector2(300, 300);
	output.type = NODE_OUTPUT;
	output.id = 0;
	shader[p_type].node_map[0] = output;
	_request_update();
}

// A move goes through the same request as an edit, so it too leads to a generator run and the
// "updated" signal.
void ShaderGraph::node_set_pos(ShaderType p_type, int p_id, const Vector2 &p_pos) {
	ERR_FAIL_INDEX(p_type, 3);
	ERR_FAIL_COND(!shader[p_type].node_map.has(p_id));
	shader[p_type].node_map[p_id].pos = p_pos;
	_request_update();
}

// A bad graph or id gives Vector2(), which is also a valid position, so the result alone does not
// tell failure from a node at the origin.
Vector2 ShaderGraph::node_get_pos(ShaderType p_type, int p_id) const {
	ERR_FAIL_INDEX_V(p_type, 3, Vector2());
	ERR_FAIL_COND_V(!shader[p_type].node_map.has(p_id), Vector2());
	return shader[p_type].node_map[p_id].pos;
}

// NODE_TYPE_MAX is the failure value; no node can carry it, as node_add and _set_data both refuse
// it.
ShaderGraph::NodeType ShaderGraph::node_get_type(ShaderType p_type, int p_id) const {
	ERR_FAIL_INDEX_V(p_type, 3, NODE_TYPE_MAX);
	ERR_FAIL_COND_V(!shader[p_type].node_map.has(p_id), NODE_TYPE_MAX);
	return shader[p_type].node_map[p_id].type;
}

// Takes the type as a plain int and compares it as it is: a number that is no node type simply
// counts 0.
int ShaderGraph::node_count(ShaderType p_type, int p_node_type) const {
	ERR_FAIL_INDEX_V(p_type, 3, 0);
	int count = 0;
	for (const Map<int, Node>::Element *E = shader[p_type].node_map.front(); E; E = E->next())
		count += E->get().type == p_node_type;
	return count;
}

// Appends to the list without clearing it. The map is sorted by key, so ids come out in ascending
// order and the output node's 0 is first.
void ShaderGraph::get_node_list(ShaderType p_type, List<int> *p_node_list) const {
	ERR_FAIL_INDEX(p_type, 3);
	for (const Map<int, Node>::Element *E = shader[p_type].node_map.front(); E; E = E->next())
		p_node_list->push_back(E->key());
}

// Finds the lowest free ids from 1 up. With nodes 0, 1 and 3, a count of 2 gives 2 and 4. Nothing
// is reserved: a second call before the nodes are added returns the same ids.
Vector<int> ShaderGraph::generate_ids(ShaderType p_type, int p_count) const {
	Vector<int> ids;
	ERR_FAIL_INDEX_V(p_type, 3, ids);
	int candidate = 1;
	for (int i = 0; i < p_count; i++) {
		while (shader[p_type].node_map.has(candidate))
			candidate++;
		ids.push_back(candidate);
		// Moves past the id just handed out; the map does not hold it yet, so without this step it
		// would be given again.
		candidate++;
	}
	return ids;
}

// Wires an output slot to an input slot of the same type. The link is stored with the reader,
// under its input slot. Longer cycles are not looked for here: _order_nodes finds them in the next
// run and get_graph_error then reports them. A node reading from itself is refused at once.
Error ShaderGraph::connect_node(ShaderType p_type, int p_src_id, int p_src_slot, int p_dst_id, int p_dst_slot) {
	ERR_FAIL_INDEX_V(p_type, 3, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_SQUEEZED_V(p_src_id == p_dst_id, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!shader[p_type].node_map.has(p_src_id), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!shader[p_type].node_map.has(p_dst_id), ERR_INVALID_PARAMETER);

	NodeType type_src = shader[p_type].node_map[p_src_id].type;
	NodeType type_dst = shader[p_type].node_map[p_dst_id].type;
	// Both slot numbers are checked against the counts before the types are compared, since the
	// type queries report an error of their own for a slot that a row does not have.
	ERR_FAIL_INDEX_SQUEEZED_V(p_src_slot, get_node_output_slot_count(get_mode(), p_type, type_src), ERR_INVALID_PARAMETER);
	ERR_FAIL_INDEX_SQUEEZED_V(p_dst_slot, get_node_input_slot_count(get_mode(), p_type, type_dst), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_TEXT_V(get_node_output_slot_type(get_mode(), p_type, type_src, p_src_slot) != get_node_input_slot_type(get_mode(), p_type, type_dst, p_dst_slot),
	        "get_node_output_slot_type(get_mode(),p_type,type_src,p_src_slot) != get_node_input_slot_type(get_mode(),p_type,type_dst,p_dst_slot)",
	        ERR_INVALID_PARAMETER);

	SourceSlot source;
	source.id = p_src_id;
	source.slot = p_src_slot;
	// An input slot has a single source, so connecting to an occupied slot replaces the earlier
	// link. An output slot may feed many readers.
	shader[p_type].node_map[p_dst_id].connections[p_dst_slot] = source;
	_request_update();
	return OK;
}

// True when the input slot is fed by exactly this source node and slot. An unknown reader or an
// empty slot gives false without an error message.
bool ShaderGraph::is_node_connected(ShaderType p_type, int p_src_id, int p_src_slot, int p_dst_id, int p_dst_slot) const {
	ERR_FAIL_INDEX_V(p_type, 3, false);
	const Map<int, Node>::Element *dst = shader[p_type].node_map.find(p_dst_id);
	if (!dst)
		return false;
	const Map<int, SourceSlot>::Element *C = dst->get().connections.find(p_dst_slot);
	return C && C->get().id == p_src_id && C->get().slot == p_src_slot;
}

void ShaderGraph::disconnect_node(ShaderType p_type, int p_src_id, int p_src_slot, int p_dst_id, int p_dst_slot) {
	ERR_FAIL_INDEX(p_type, 3);
	// The slot is erased only if it still holds the named source, so a late call cannot cut a link
	// that has since replaced the one it means.
	if (is_node_connected(p_type, p_src_id, p_src_slot, p_dst_id, p_dst_slot))
		shader[p_type].node_map[p_dst_id].connections.erase(p_dst_slot);
	_request_update();
}

// Asks whether anything feeds the slot, whichever source it is; is_node_connected asks about one
// particular link.
bool ShaderGraph::is_slot_connected(ShaderType p_type, int p_dst_id, int p_dst_slot) const {
	ERR_FAIL_INDEX_V(p_type, 3, false);
	const Map<int, Node>::Element *dst = shader[p_type].node_map.find(p_dst_id);
	return dst && dst->get().connections.has(p_dst_slot);
}

// Turns the links stored with the readers into a flat list, appended in ascending order of reader
// and then of input slot.
void ShaderGraph::get_node_connections(ShaderType p_type, List<Connection> *p_connections) const {
	ERR_FAIL_INDEX(p_type, 3);
	for (const Map<int, Node>::Element *E = shader[p_type].node_map.front(); E; E = E->next()) {
		for (const Map<int, SourceSlot>::Element *C = E->get().connections.front(); C; C = C->next()) {
			Connection connection;
			connection.src_id = C->get().id;
			connection.src_slot = C->get().slot;
			connection.dst_id = E->key();
			connection.dst_slot = C->key();
			p_connections->push_back(connection);
		}
	}
}

// The answer belongs to the last generator run that got as far as this graph. As edits are queued,
// it can still describe the state before the latest change; waiting for "updated" avoids that.
ShaderGraph::GraphError ShaderGraph::get_graph_error(ShaderType p_type) const {
	ERR_FAIL_INDEX_V(p_type, 3, GRAPH_OK);
	return shader[p_type].error;
}

// The direction turns round here: what the output node takes in is what the shader stage puts out,
// so its inputs are counted from the SLOT_OUT rows. In the material light graph that gives 2.
int ShaderGraph::get_node_input_slot_count(Mode p_mode, ShaderType p_shader_type, NodeType p_type) {
	if (is_inout_node(p_type))
		return count_inout_rows(p_mode, p_shader_type, SLOT_OUT);
	// Answered by hand because four slots do not fit the three entries of a table row. The output
	// query does the same for the opposite node.
	if (p_type == NODE_VEC_TO_XFORM)
		return 4;
	if (p_type == NODE_XFORM_TO_VEC)
		return 1;
	const NodeSlotRow *row = find_slot_row(p_type);
	return row ? count_slots(row->ins) : 0;
}

// Mirrors the input query: the input node offers what the stage supplies, which are the SLOT_IN
// rows. A type without a row has 0 outputs.
int ShaderGraph::get_node_output_slot_count(Mode p_mode, ShaderType p_shader_type, NodeType p_type) {
	if (is_inout_node(p_type))
		return count_inout_rows(p_mode, p_shader_type, SLOT_IN);
	if (p_type == NODE_VEC_TO_XFORM)
		return 1;
	if (p_type == NODE_XFORM_TO_VEC)
		return 4;
	const NodeSlotRow *row = find_slot_row(p_type);
	return row ? count_slots(row->outs) : 0;
}

// The types follow the same split as the counts, so a slot number below the count gets a real
// type. For the two transform nodes the answer is the same whatever the index, and it is not
// checked there; callers compare it with the count first.
ShaderGraph::SlotType ShaderGraph::get_node_input_slot_type(Mode p_mode, ShaderType p_shader_type, NodeType p_type, int p_idx) {
	if (is_inout_node(p_type)) {
		const InOutParamRow *row = p_idx >= 0 ? find_inout_row(p_mode, p_shader_type, SLOT_OUT, p_idx) : nullptr;
		if (row)
			return row->slot_type;
	} else if (p_type == NODE_VEC_TO_XFORM) {
		return SLOT_TYPE_VEC;
	} else if (p_type == NODE_XFORM_TO_VEC) {
		return SLOT_TYPE_XFORM;
	} else {
		const NodeSlotRow *row = find_slot_row(p_type);
		if (row && p_idx >= 0 && p_idx < count_slots(row->ins))
			return row->ins[p_idx];
	}
	// Reached when the built-in table or the type's row holds no such slot. The error is printed
	// and SLOT_MAX returned, the value the tables use for no slot.
	ERR_FAIL_V(SLOT_MAX);
}

// Output side of the same query. For a node made by node_add as NODE_RGB_CONST, slot 0 is a
// vector, slot 1 a scalar and slot 2 fails.
ShaderGraph::SlotType ShaderGraph::get_node_output_slot_type(Mode p_mode, ShaderType p_shader_type, NodeType p_type, int p_idx) {
	if (is_inout_node(p_type)) {
		const InOutParamRow *row = p_idx >= 0 ? find_inout_row(p_mode, p_shader_type, SLOT_IN, p_idx) : nullptr;
		if (row)
			return row->slot_type;
	} else if (p_type == NODE_VEC_TO_XFORM) {
		return SLOT_TYPE_XFORM;
	} else if (p_type == NODE_XFORM_TO_VEC) {
		return SLOT_TYPE_VEC;
	} else {
		const NodeSlotRow *row = find_slot_row(p_type);
		if (row && p_idx >= 0 && p_idx < count_slots(row->outs))
			return row->outs[p_idx];
	}
	ERR_FAIL_V(SLOT_MAX);
}

// Lists both directions in table order. A slot number is the position among the entries with the
// same dir, not the position in the whole list, so a caller has to count the two directions apart.
void ShaderGraph::get_input_output_node_slot_info(Mode p_mode, ShaderType p_type, List<SlotInfo> *r_slots) {
	for (const InOutParamRow *row = inout_param_info; row->name; row++) {
		if (row->mode != p_mode || row->shader_type != p_type)
			continue;
		SlotInfo info;
		info.name = row->name;
		info.type = row->slot_type;
		info.dir = row->dir;
		r_slots->push_back(info);
	}
}

// Finds a name that no node of the three graphs uses, since the three texts belong to one shader.
// With "Tex" and "Tex_2" taken, the base "Tex" gives "Tex_3". The base itself is returned when it
// is free.
String ShaderGraph::_find_unique_name(const String &p_base) {
	String name = p_base;
	int n = 2;
	// Any node's first parameter counts, so a rename restarts the whole scan.
	for (bool clash = true; clash;) {
		clash = false;
		for (int i = 0; i < SHADER_TYPE_MAX && !clash; i++) {
			for (const Map<int, Node>::Element *E = shader[i].node_map.front(); E; E = E->next()) {
				// The parameter is compared as text whatever the node's type, so the text of a
				// comment node also makes a name count as taken. That costs at most a higher
				// number.
				if (String(E->get().param1) == name) {
					name = p_base + "_" + itos(n++);
					clash = true;
					break;
				}
			}
		}
	}
	return name;
}

// Queues the generator instead of running it, so the server's texts and get_graph_error lag behind
// an edit until the queue calls _update_shader. That method clears pending_update when it ends.
// With no message queue the edit is stored and no run is asked for.
void ShaderGraph::_request_update() {
	if (MessageQueue::get_singleton())
		MessageQueue::get_singleton()->push_update_call_once(this, "_update_shader", pending_update);
}

/* ---------------------------------------------------------------- node parameters */

// The checks every parameter accessor starts with: the graph, then the node.
#define NODE_OR_FAIL()         \
	ERR_FAIL_INDEX(p_type, 3); \
	ERR_FAIL_COND(!shader[p_type].node_map.has(p_id))
// Like the macro above, this one finds p_type and p_id by name. An accessor that gets its id as a
// float must therefore declare an int p_id before using it.
#define NODE_OR_FAIL_V(m_retval)           \
	ERR_FAIL_INDEX_V(p_type, 3, m_retval); \
	ERR_FAIL_COND_V(!shader[p_type].node_map.has(p_id), m_retval)

// The pattern of the setters that follow: find the graph and node, refuse another node type, store
// the value, ask for an update. The type check matters because param1 means something different
// for each type, and a number written into an input node would wipe out its name.
void ShaderGraph::scalar_const_node_set_value(ShaderType p_type, int p_id, float p_value) {
	NODE_OR_FAIL();
	Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED(n.type != NODE_SCALAR_CONST);
	n.param1 = p_value;
	_request_update();
}

// Getters make the same checks and return a neutral value on failure, here 0, which a node may
// also hold legitimately.
float ShaderGraph::scalar_const_node_get_value(ShaderType p_type, int p_id) const {
	NODE_OR_FAIL_V(0);
	const Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED_V(n.type != NODE_SCALAR_CONST, 0);
	return n.param1;
}

// Constants live in param1. In the input nodes further down param1 is the uniform's name and the
// value moves to param2.
void ShaderGraph::vec_const_node_set_value(ShaderType p_type, int p_id, const Vector3 &p_value) {
	NODE_OR_FAIL();
	Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED(n.type != NODE_VEC_CONST);
	n.param1 = p_value;
	_request_update();
}

Vector3 ShaderGraph::vec_const_node_get_value(ShaderType p_type, int p_id) const {
	NODE_OR_FAIL_V(Vector3());
	const Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED_V(n.type != NODE_VEC_CONST, Vector3());
	// The Variant converts to the return type by itself.
	return n.param1;
}

// The whole colour is stored, alpha included: the node's two outputs are a vector and a scalar.
void ShaderGraph::rgb_const_node_set_value(ShaderType p_type, int p_id, const Color &p_value) {
	NODE_OR_FAIL();
	Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED(n.type != NODE_RGB_CONST);
	n.param1 = p_value;
	_request_update();
}

Color ShaderGraph::rgb_const_node_get_value(ShaderType p_type, int p_id) const {
	NODE_OR_FAIL_V(Color());
	const Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED_V(n.type != NODE_RGB_CONST, Color());
	return n.param1;
}

// Stored as a Transform; it becomes text when code is generated.
void ShaderGraph::xform_const_node_set_value(ShaderType p_type, int p_id, const Transform &p_value) {
	NODE_OR_FAIL();
	Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED(n.type != NODE_XFORM_CONST);
	n.param1 = p_value;
	_request_update();
}

Transform ShaderGraph::xform_const_node_get_value(ShaderType p_type, int p_id) const {
	NODE_OR_FAIL_V(Transform());
	const Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED_V(n.type != NODE_XFORM_CONST, Transform());
	return n.param1;
}

/* The filter of a screen texture node is [size, strength] in param2. A texture
 * input node keeps its texture there instead, so the filter accessors refuse
 * it rather than index an array it does not have. */
void ShaderGraph::texture_node_set_filter_size(ShaderType p_type, int p_id, int p_size) {
	NODE_OR_FAIL();
	Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_TEXT(n.type != NODE_TEXTURE_INPUT && n.type != NODE_SCREEN_TEX, "n.type!=NODE_TEXTURE_INPUT && n.type!=NODE_SCREEN_TEX");
	ERR_FAIL_COND_SQUEEZED(n.type != NODE_SCREEN_TEX);
	Array filter = n.param2;
	// param2 can come from _set_data or node_set_state, which do not look at its shape, so the
	// length is tested before the array is indexed.
	ERR_FAIL_COND(filter.size() < 2);
	filter[0] = p_size;
	// The array is changed in a local and stored back, so the result does not depend on whether
	// the Variant handed out a copy.
	n.param2 = filter;
	_request_update();
}

int ShaderGraph::texture_node_get_filter_size(ShaderType p_type, int p_id) const {
	NODE_OR_FAIL_V(0);
	const Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_TEXT_V(n.type != NODE_TEXTURE_INPUT && n.type != NODE_SCREEN_TEX, "n.type!=NODE_TEXTURE_INPUT && n.type!=NODE_SCREEN_TEX", 0);
	// A texture input node passes the first test and is turned away by this one, with 0 as the
	// answer.
	ERR_FAIL_COND_SQUEEZED_V(n.type != NODE_SCREEN_TEX, 0);
	Array filter = n.param2;
	ERR_FAIL_COND_V(filter.size() < 2, 0);
	return filter[0];
}

void ShaderGraph::texture_node_set_filter_strength(ShaderType p_type, float p_real_id, float p_strength) {
	// The id arrives as a float and has to become an int named p_id before the checks, which use
	// that name. The operator accessors below do the same.
	int p_id = real_to_int32_saturate(p_real_id);
	NODE_OR_FAIL();
	Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_TEXT(n.type != NODE_TEXTURE_INPUT && n.type != NODE_SCREEN_TEX, "n.type!=NODE_TEXTURE_INPUT && n.type!=NODE_SCREEN_TEX");
	ERR_FAIL_COND_SQUEEZED(n.type != NODE_SCREEN_TEX);
	Array filter = n.param2;
	ERR_FAIL_COND(filter.size() < 2);
	// The second entry of the pair; the size in the first is left as it was.
	filter[1] = p_strength;
	n.param2 = filter;
	_request_update();
}

float ShaderGraph::texture_node_get_filter_strength(ShaderType p_type, float p_real_id) const {
	int p_id = real_to_int32_saturate(p_real_id);
	NODE_OR_FAIL_V(0);
	const Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_TEXT_V(n.type != NODE_TEXTURE_INPUT && n.type != NODE_SCREEN_TEX, "n.type!=NODE_TEXTURE_INPUT && n.type!=NODE_SCREEN_TEX", 0);
	ERR_FAIL_COND_SQUEEZED_V(n.type != NODE_SCREEN_TEX, 0);
	Array filter = n.param2;
	ERR_FAIL_COND_V(filter.size() < 2, 0);
	return filter[1];
}

// The operator is kept in param1 as its number, and that number is what the stored form holds.
void ShaderGraph::scalar_op_node_set_op(ShaderType p_type, float p_real_id, ScalarOp p_op) {
	int p_id = real_to_int32_saturate(p_real_id);
	NODE_OR_FAIL();
	Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED(n.type != NODE_SCALAR_OP);
	n.param1 = p_op;
	_request_update();
}

// SCALAR_MAX_OP means failure: a bad graph, an unknown id or a node of another type. The getters
// for the other operator nodes return their own MAX value in the same way.
ShaderGraph::ScalarOp ShaderGraph::scalar_op_node_get_op(ShaderType p_type, float p_real_id) const {
	int p_id = real_to_int32_saturate(p_real_id);
	NODE_OR_FAIL_V(SCALAR_MAX_OP);
	const Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED_V(n.type != NODE_SCALAR_OP, SCALAR_MAX_OP);
	// The Variant is read as an int first, since it holds a number and has no conversion to the
	// enum itself.
	return ScalarOp(int(n.param1));
}

void ShaderGraph::vec_op_node_set_op(ShaderType p_type, float p_real_id, VecOp p_op) {
	int p_id = real_to_int32_saturate(p_real_id);
	NODE_OR_FAIL();
	Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED(n.type != NODE_VEC_OP);
	n.param1 = p_op;
	_request_update();
}

ShaderGraph::VecOp ShaderGraph::vec_op_node_get_op(ShaderType p_type, float p_real_id) const {
	int p_id = real_to_int32_saturate(p_real_id);
	NODE_OR_FAIL_V(VEC_MAX_OP);
	const Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED_V(n.type != NODE_VEC_OP, VEC_MAX_OP);
	return VecOp(int(n.param1));
}

// Apart from the vector operator because this node's second input is a scalar, and so its
// operators form an enum of their own.
void ShaderGraph::vec_scalar_op_node_set_op(ShaderType p_type, float p_real_id, VecScalarOp p_op) {
	int p_id = real_to_int32_saturate(p_real_id);
	NODE_OR_FAIL();
	Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED(n.type != NODE_VEC_SCALAR_OP);
	n.param1 = p_op;
	_request_update();
}

ShaderGraph::VecScalarOp ShaderGraph::vec_scalar_op_node_get_op(ShaderType p_type, float p_real_id) const {
	int p_id = real_to_int32_saturate(p_real_id);
	NODE_OR_FAIL_V(VEC_SCALAR_MAX_OP);
	const Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED_V(n.type != NODE_VEC_SCALAR_OP, VEC_SCALAR_MAX_OP);
	return VecScalarOp(int(n.param1));
}

void ShaderGraph::rgb_op_node_set_op(ShaderType p_type, float p_real_id, RGBOp p_op) {
	int p_id = real_to_int32_saturate(p_real_id);
	NODE_OR_FAIL();
	Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED(n.type != NODE_RGB_OP);
	n.param1 = p_op;
	_request_update();
}

ShaderGraph::RGBOp ShaderGraph::rgb_op_node_get_op(ShaderType p_type, float p_real_id) const {
	int p_id = real_to_int32_saturate(p_real_id);
	NODE_OR_FAIL_V(RGB_MAX_OP);
	const Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED_V(n.type != NODE_RGB_OP, RGB_MAX_OP);
	return RGBOp(int(n.param1));
}

// One flag serves both multiplication nodes, the plain and the inverse one. node_add gives these
// types no param1, so until the first call here the getter converts a nil Variant.
void ShaderGraph::xform_vec_mult_node_set_no_translation(ShaderType p_type, int p_id, bool p_no_translation) {
	NODE_OR_FAIL();
	Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_TEXT(n.type != NODE_XFORM_VEC_MULT && n.type != NODE_XFORM_VEC_INV_MULT, "n.type!=NODE_XFORM_VEC_MULT && n.type!=NODE_XFORM_VEC_INV_MULT");
	n.param1 = p_no_translation;
	_request_update();
}

bool ShaderGraph::xform_vec_mult_node_get_no_translation(ShaderType p_type, int p_id) const {
	NODE_OR_FAIL_V(false);
	const Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_TEXT_V(n.type != NODE_XFORM_VEC_MULT && n.type != NODE_XFORM_VEC_INV_MULT, "n.type!=NODE_XFORM_VEC_MULT && n.type!=NODE_XFORM_VEC_INV_MULT", false);
	return n.param1;
}

void ShaderGraph::scalar_func_node_set_function(ShaderType p_type, int p_id, ScalarFunc p_func) {
	NODE_OR_FAIL();
	Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED(n.type != NODE_SCALAR_FUNC);
	// Held in an int so that the range check sees the bare number; a script can pass a value
	// outside the enum. A refused value leaves the node with its earlier function.
	int func = p_func;
	ERR_FAIL_INDEX(func, SCALAR_MAX_FUNC);
	n.param1 = func;
	_request_update();
}

ShaderGraph::ScalarFunc ShaderGraph::scalar_func_node_get_function(ShaderType p_type, int p_id) const {
	NODE_OR_FAIL_V(SCALAR_MAX_FUNC);
	const Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED_V(n.type != NODE_SCALAR_FUNC, SCALAR_MAX_FUNC);
	return ScalarFunc(int(n.param1));
}

// Same steps as for the scalar function, with the vector enum as the range: VEC_MAX_FUNC itself is
// refused, since it only marks the end.
void ShaderGraph::vec_func_node_set_function(ShaderType p_type, int p_id, VecFunc p_func) {
	NODE_OR_FAIL();
	Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED(n.type != NODE_VEC_FUNC);
	int func = p_func;
	ERR_FAIL_INDEX(func, VEC_MAX_FUNC);
	n.param1 = func;
	_request_update();
}

ShaderGraph::VecFunc ShaderGraph::vec_func_node_get_function(ShaderType p_type, int p_id) const {
	NODE_OR_FAIL_V(VEC_MAX_FUNC);
	const Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED_V(n.type != NODE_VEC_FUNC, VEC_MAX_FUNC);
	return VecFunc(int(n.param1));
}

void ShaderGraph::input_node_set_name(ShaderType p_type, int p_id, const String &p_name) {
	NODE_OR_FAIL();
	// The name is spliced into shader text as a uniform, so "my tint" with a space is refused here
	// instead of failing later in the compiler.
	ERR_FAIL_COND(!p_name.is_valid_identifier());
	Node &n = shader[p_type].node_map[p_id];
	// The node's own old name must not count as taken.
	n.param1 = "";
	// The stored name can differ from the one asked for: "Tint" becomes "Tint_2" when another node
	// has it. Callers should read it back with input_node_get_name.
	n.param1 = _find_unique_name(p_name);
	_request_update();
}

String ShaderGraph::input_node_get_name(ShaderType p_type, int p_id) const {
	NODE_OR_FAIL_V(String());
	return shader[p_type].node_map[p_id].param1;
}

// Sets the uniform's default value in param2. The name in param1 is left alone;
// input_node_set_name handles that.
void ShaderGraph::scalar_input_node_set_value(ShaderType p_type, int p_id, float p_value) {
	NODE_OR_FAIL();
	Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED(n.type != NODE_SCALAR_INPUT);
	n.param2 = p_value;
	_request_update();
}

float ShaderGraph::scalar_input_node_get_value(ShaderType p_type, int p_id) const {
	NODE_OR_FAIL_V(0);
	const Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED_V(n.type != NODE_SCALAR_INPUT, 0);
	return n.param2;
}

void ShaderGraph::vec_input_node_set_value(ShaderType p_type, int p_id, const Vector3 &p_value) {
	NODE_OR_FAIL();
	Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED(n.type != NODE_VEC_INPUT);
	n.param2 = p_value;
	_request_update();
}

Vector3 ShaderGraph::vec_input_node_get_value(ShaderType p_type, int p_id) const {
	NODE_OR_FAIL_V(Vector3());
	const Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED_V(n.type != NODE_VEC_INPUT, Vector3());
	return n.param2;
}

// Works like the RGB constant except that the colour goes to param2, because param1 is taken by
// the name.
void ShaderGraph::rgb_input_node_set_value(ShaderType p_type, int p_id, const Color &p_value) {
	NODE_OR_FAIL();
	Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED(n.type != NODE_RGB_INPUT);
	n.param2 = p_value;
	_request_update();
}

Color ShaderGraph::rgb_input_node_get_value(ShaderType p_type, int p_id) const {
	NODE_OR_FAIL_V(Color());
	const Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED_V(n.type != NODE_RGB_INPUT, Color());
	return n.param2;
}

void ShaderGraph::xform_input_node_set_value(ShaderType p_type, int p_id, const Transform &p_value) {
	NODE_OR_FAIL();
	Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED(n.type != NODE_XFORM_INPUT);
	n.param2 = p_value;
	_request_update();
}

Transform ShaderGraph::xform_input_node_get_value(ShaderType p_type, int p_id) const {
	NODE_OR_FAIL_V(Transform());
	const Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED_V(n.type != NODE_XFORM_INPUT, Transform());
	return n.param2;
}

// The generator later registers this texture with the shader as the default for the uniform named
// in param1. An empty Ref is accepted and means that there is no default.
void ShaderGraph::texture_input_node_set_value(ShaderType p_type, int p_id, const Ref<Texture> &p_texture) {
	NODE_OR_FAIL();
	Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED(n.type != NODE_TEXTURE_INPUT);
	n.param2 = p_texture;
	_request_update();
}

Ref<Texture> ShaderGraph::texture_input_node_get_value(ShaderType p_type, int p_id) const {
	NODE_OR_FAIL_V(Ref<Texture>());
	const Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED_V(n.type != NODE_TEXTURE_INPUT, Ref<Texture>());
	// Rebuilds a typed Ref from the Variant.
	return Ref<Texture>(n.param2);
}

// The cube map is kept in param2 like a texture, but goes through its own pair of accessors, as it
// is not a Texture.
void ShaderGraph::cubemap_input_node_set_value(ShaderType p_type, int p_id, const Ref<CubeMap> &p_cubemap) {
	NODE_OR_FAIL();
	Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED(n.type != NODE_CUBEMAP_INPUT);
	n.param2 = p_cubemap;
	_request_update();
}

Ref<CubeMap> ShaderGraph::cubemap_input_node_get_value(ShaderType p_type, int p_id) const {
	NODE_OR_FAIL_V(Ref<CubeMap>());
	const Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED_V(n.type != NODE_CUBEMAP_INPUT, Ref<CubeMap>());
	return Ref<CubeMap>(n.param2);
}

void ShaderGraph::comment_node_set_text(ShaderType p_type, int p_id, const String &p_comment) {
	NODE_OR_FAIL();
	Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED(n.type != NODE_COMMENT);
	// A comment changes no code, so no update is asked for.
	n.param1 = p_comment;
}

String ShaderGraph::comment_node_get_text(ShaderType p_type, int p_id) const {
	NODE_OR_FAIL_V(String());
	const Node &n = shader[p_type].node_map[p_id];
	ERR_FAIL_COND_SQUEEZED_V(n.type != NODE_COMMENT, String());
	return n.param1;
}

// Colour i belongs to offset i, so lists of different length are refused before the node is
// touched. Two empty lists are valid and are what node_add starts with.
void ShaderGraph::color_ramp_node_set_ramp(ShaderType p_type, int p_id, const DVector<Color> &p_colors, const DVector<real_t> &p_offsets) {
	NODE_OR_FAIL();
	ERR_FAIL_COND_SQUEEZED(p_colors.size() != p_offsets.size());
	Node &n = shader[p_type].node_map[p_id];
	n.param1 = p_colors;
	n.param2 = p_offsets;
	_request_update();
}

DVector<Color> ShaderGraph::color_ramp_node_get_colors(ShaderType p_type, int p_id) const {
	NODE_OR_FAIL_V(DVector<Color>());
	return shader[p_type].node_map[p_id].param1;
}

// Returned in the order they were set, so index i matches index i of color_ramp_node_get_colors.
DVector<real_t> ShaderGraph::color_ramp_node_get_offsets(ShaderType p_type, int p_id) const {
	NODE_OR_FAIL_V(DVector<real_t>());
	return shader[p_type].node_map[p_id].param2;
}

// The list replaces the old one as a whole; there is no call to change a single point.
void ShaderGraph::curve_map_node_set_points(ShaderType p_type, int p_id, const DVector<Vector2> &p_points) {
	NODE_OR_FAIL();
	shader[p_type].node_map[p_id].param1 = p_points;
	_request_update();
}

DVector<Vector2> ShaderGraph::curve_map_node_get_points(ShaderType p_type, int p_id) const {
	NODE_OR_FAIL_V(DVector<Vector2>());
	return shader[p_type].node_map[p_id].param1;
}

#undef NODE_OR_FAIL
#undef NODE_OR_FAIL_V

// Sets the value an input slot takes while nothing is connected to it, with p_param as the slot
// number. Passing nil removes the default. A connection does not erase it, so the value is in
// force again after a disconnect.
void ShaderGraph::default_set_value(ShaderType p_which, int p_id, int p_param, const Variant &p_value) {
	ERR_FAIL_INDEX(p_which, 3);
	ERR_FAIL_COND(!shader[p_which].node_map.has(p_id));
	Node &n = shader[p_which].node_map[p_id];
	if (p_value.get_type() == Variant::NIL)
		n.defaults.erase(p_param);
	else
		n.defaults[p_param] = p_value;
	_request_update();
}

Variant ShaderGraph::default_get_value(ShaderType p_which, int p_id, int p_param) {
	ERR_FAIL_INDEX_V(p_which, 3, Variant());
	ERR_FAIL_COND_V(!shader[p_which].node_map.has(p_id), Variant());
	// Looked up with find, because indexing the map would insert a nil default for a slot that has
	// none, and that entry would then be saved.
	const Map<int, Variant>::Element *E = shader[p_which].node_map[p_id].defaults.find(p_param);
	return E ? E->get() : Variant();
}

// Packs position, parameters and input defaults into one dictionary that node_set_state takes
// back. Connections, id and type are not part of it, so the node it is restored to must already
// exist and be of a fitting type.
Variant ShaderGraph::node_get_state(ShaderType p_type, int p_id) const {
	ERR_FAIL_INDEX_V(p_type, 3, Variant());
	ERR_FAIL_COND_V(!shader[p_type].node_map.has(p_id), Variant());
	const Node &n = shader[p_type].node_map[p_id];
	Dictionary state;
	state["pos"] = n.pos;
	state["param1"] = n.param1;
	state["param2"] = n.param2;
	Array keys;
	for (const Map<int, Variant>::Element *E = n.defaults.front(); E; E = E->next()) {
		keys.push_back(E->key());
		// Defaults sit beside the named entries under their integer slot number. Integers cannot
		// clash with the string keys, and "default_keys" tells the reader which of them to look
		// for.
		state[E->key()] = E->get();
	}
	state["default_keys"] = keys;
	return state;
}

void ShaderGraph::node_set_state(ShaderType p_type, int p_id, const Variant &p_state) {
	ERR_FAIL_INDEX(p_type, 3);
	ERR_FAIL_COND(!shader[p_type].node_map.has(p_id));
	// Anything that is not a dictionary becomes an empty one, so it fails at the first key test.
	// The four tests stand before the first assignment, which keeps the node whole when the state
	// is incomplete.
	Dictionary d = p_state.get_type() == Variant::DICTIONARY ? Dictionary(p_state) : Dictionary();
	ERR_FAIL_COND(!d.has("pos"));
	ERR_FAIL_COND(!d.has("param1"));
	ERR_FAIL_COND(!d.has("param2"));
	ERR_FAIL_COND(!d.has("default_keys"));

	Node &n = shader[p_type].node_map[p_id];
	n.pos = d["pos"];
	n.param1 = d["param1"];
	n.param2 = d["param2"];
	Array keys = d["default_keys"];
	for (int i = 0; i < keys.size(); i++) {
		// A slot that is listed but has no entry yields a null pointer and is stored as a nil
		// default. Defaults the node already has for slots not listed stay as they are.
		const Variant *value = d.getptr(keys[i]);
		n.defaults[keys[i]] = value ? *value : Variant();
	}
}

/* ---------------------------------------------------------------- lists for scripts */

Array ShaderGraph::_get_node_list(ShaderType p_type) const {
	// Wraps get_node_list for scripts, which receive an Array, since the List it fills is a C++
	// out parameter.
	List<int> nodes;
	get_node_list(p_type, &nodes);
	Array list(true);
	for (List<int>::Element *E = nodes.front(); E; E = E->next())
		list.push_back(E->get());
	return list;
}

Array ShaderGraph::_get_node_connections(ShaderType p_type) const {
	List<Connection> connections;
	get_node_connections(p_type, &connections);
	Array list(true);
	for (List<Connection>::Element *E = connections.front(); E; E = E->next()) {
		// Scripts get a dictionary per link with the four Connection fields under their own names.
		Dictionary d(true);
		d["src_id"] = E->get().src_id;
		d["src_slot"] = E->get().src_slot;
		d["dst_id"] = E->get().dst_id;
		d["dst_slot"] = E->get().dst_slot;
		list.push_back(d);
	}
	return list;
}

/* ---------------------------------------------------------------- duplication */

void ShaderGraph::duplicate_nodes(ShaderType p_which, const List<int> &p_nodes) {
	// Copies a set of nodes with the links among them. The ids are verified in a pass of their
	// own, so an unknown one ends the call before anything is added.
	ERR_FAIL_INDEX(p_which, 3);
	Map<int, Node> &nodes = shader[p_which].node_map;
	for (const List<int>::Element *E = p_nodes.front(); E; E = E->next())
		ERR_FAIL_COND(!nodes.has(E->get()));

	// New ids are fixed for the whole set before any copy is made, because a node may read from
	// one that comes later in the list.
	Map<int, int> new_ids;
	int candidate = 1;
	for (const List<int>::Element *E = p_nodes.front(); E; E = E->next()) {
		while (nodes.has(candidate))
			candidate++;
		// With nodes 0 to 3 in the graph, duplicating 2 and 3 maps 2 to 4 and 3 to 5. The
		// increment keeps the ids apart, as the map does not hold the copies yet.
		new_ids[E->get()] = candidate++;
	}

	for (const List<int>::Element *E = p_nodes.front(); E; E = E->next()) {
		// A copy by value, so changes to its links leave the original alone.
		Node copy = nodes[E->get()];
		copy.id = new_ids[copy.id];
		// Shifted so that the copy does not lie exactly on top of its original.
		copy.pos += Vector2(0, 100);
		for (Map<int, SourceSlot>::Element *C = copy.connections.front(); C; C = C->next()) {
			// If 3 reads from 2 and both are duplicated, 5 reads from 4. A source outside the set
			// has no new id, so the copy goes on reading from the same node as its original.
			const Map<int, int>::Element *M = new_ids.find(C->get().id);
			if (M)
				C->get().id = M->get();
		}
		nodes[copy.id] = copy;
	}
	_request_update();
}

/* ---------------------------------------------------------------- the stored form */

namespace {

// The first value of a slot-list triple that holds an input default.
const int DEFAULT_MARKER = 0x7FFFFFFF;
// Values per node in the stored array: id, type, position, first parameter, second parameter and
// the slot list. _get_data and _set_data index by these places, so the two must change together.
const int NODE_RECORD = 6;

} // namespace

// Writes "shaders" as three flat arrays, one per graph in ShaderType order, with six values for
// each node. Connections and input defaults share one slot list of triples, told apart by the
// marker.
Dictionary ShaderGraph::_get_data() const {
	Array shaders;
	for (int i = 0; i < SHADER_TYPE_MAX; i++) {
		const Map<int, Node> &nodes = shader[i].node_map;
		Array data;
		data.resize(nodes.size() * NODE_RECORD);
		int idx = 0;
		for (const Map<int, Node>::Element *E = nodes.front(); E; E = E->next()) {
			const Node &n = E->get();
			data[idx + 0] = E->key();
			data[idx + 1] = n.type;
			data[idx + 2] = n.pos;
			data[idx + 3] = n.param1;
			data[idx + 4] = n.param2;
			Array conns;
			// Sized up front for three values per entry. A node with a link into slot 0 from node
			// 1, slot 2, and a default of 0.5 on slot 1 gives 0, 1, 2, 2147483647, 1, 0.5.
			conns.resize((n.connections.size() + n.defaults.size()) * 3);
			int c = 0;
			for (const Map<int, SourceSlot>::Element *C = n.connections.front(); C; C = C->next()) {
				conns[c++] = C->key();
				conns[c++] = C->get().id;
				conns[c++] = C->get().slot;
			}
			for (const Map<int, Variant>::Element *D = n.defaults.front(); D; D = D->next()) {
				// The marker stands where a connection has its input slot, so the slot of a
				// default moves to the second place and its value to the third.
				conns[c++] = DEFAULT_MARKER;
				conns[c++] = D->key();
				conns[c++] = D->get();
			}
			data[idx + 5] = conns;
			idx += NODE_RECORD;
		}
		shaders.push_back(data);
	}
	Dictionary d;
	d["shaders"] = shaders;
	return d;
}

/* Connections are checked once the whole graph is read, since a source may
 * come after the node it feeds; what the slot tables do not hold is dropped. */
void ShaderGraph::_drop_bad_connections(ShaderType p_type, Map<int, Node> &p_nodes) const {
	for (Map<int, Node>::Element *E = p_nodes.front(); E; E = E->next()) {
		Node &dst = E->get();
		// Depends on the reader's type alone, so it is worked out once for the links of the node.
		const int dst_slots = get_node_input_slot_count(get_mode(), p_type, dst.type);
		for (Map<int, SourceSlot>::Element *C = dst.connections.front(); C;) {
			Map<int, SourceSlot>::Element *next = C->next();
			const Map<int, Node>::Element *src = p_nodes.find(C->get().id);
			const int dst_slot = C->key();
			const int src_slot = C->get().slot;
			// Holds the text of the first test that fails. The source must be looked at first,
			// because the last test reads its type through the pointer.
			const char *fault = nullptr;
			if (!src)
				fault = _ERR_COND_TEXT("!src") ERR_TAIL_CONTINUING;
			else if (dst_slot < 0 || dst_slot >= dst_slots)
				fault = _ERR_COND_TEXT("dst_slot<0 || dst_slot>=dst_slots") ERR_TAIL_CONTINUING;
			else if (src_slot < 0 || src_slot >= get_node_output_slot_count(get_mode(), p_type, src->get().type))
				fault = _ERR_COND_TEXT("src_slot<0 || src_slot>=get_node_output_slot_count(get_mode(),p_type,src->get().type)") ERR_TAIL_CONTINUING;
			if (fault) {
				// Reported under the name of _set_data, since this pass is a part of loading.
				_err_print_error("_set_data", __FILE__, __LINE__, fault);
				dst.connections.erase(C);
			}
			C = next;
		}
	}
}

/* Every record is checked before it is kept, so neither the slot tables nor
 * the generator meet a type outside the table, a second output node, a
 * repeated id or a uniform name that is no identifier (names are spliced
 * into the generated text). */
void ShaderGraph::_set_data(const Dictionary &p_data) {
	// Rebuilds the graphs from the stored form, reading each into a local map that takes the old
	// one's place after its links are checked. The node types, names and links found here are what
	// the generator works from.
	const Dictionary &d = p_data;
	ERR_FAIL_COND(!d.has("shaders"));
	Array sh = d["shaders"];
	ERR_FAIL_COND_SQUEEZED(sh.size() != 3);

	for (int i = 0; i < SHADER_TYPE_MAX; i++) {
		Array data = sh[i];
		ERR_FAIL_COND_TEXT((data.size() % NODE_RECORD) != 0, "(data.size()%6)!=0");
		Map<int, Node> loaded;
		bool complete = true;
		for (int r = 0; r < data.size(); r += NODE_RECORD) {
			Array conns = data[r + 5];
			// A slot list that does not divide into triples ends the reading of this graph. The
			// nodes read before it are still installed, but the method then returns without
			// starting the generator.
			if ((conns.size() % 3) != 0) {
				ERR_PRINT_COND_TEXT("(conns.size()%3)!=0", "");
				complete = false;
				break;
			}
			const int id = data[r + 0];
			const int type = data[r + 1];
			// Tested as a plain int before the cast to NodeType. Like the tests below, a failure
			// skips this one record and the reading goes on with the next.
			ERR_CONTINUE(type < 0 || type >= NODE_TYPE_MAX);
			ERR_CONTINUE(id == 0 && type != NODE_OUTPUT);
			// Of two records with the same id the first is kept.
			ERR_CONTINUE(loaded.has(id));
			const Variant &name = data[r + 3];
			// The range test relies on the uniform-bearing types being numbered in one run from
			// NODE_SCALAR_INPUT to NODE_CUBEMAP_INPUT. A new type placed inside that run has its
			// name checked too; one placed outside does not.
			ERR_CONTINUE(type >= NODE_SCALAR_INPUT && type <= NODE_CUBEMAP_INPUT && !String(name).is_valid_identifier());

			// Indexing creates the record, so nothing may be rejected after this point without
			// leaving a half-filled node behind.
			Node &n = loaded[id];
			n.id = id;
			n.type = NodeType(type);
			n.pos = data[r + 2];
			n.param1 = data[r + 3];
			n.param2 = data[r + 4];
			for (int j = 0; j < conns.size(); j += 3) {
				const int first = conns[j];
				// The marker decides how the other two values are read: slot and value for a
				// default, source id and source slot for a link.
				if (first == DEFAULT_MARKER) {
					n.defaults[conns[j + 1]] = conns[j + 2];
				} else {
					SourceSlot source;
					source.id = conns[j + 1];
					source.slot = conns[j + 2];
					n.connections[first] = source;
				}
			}
		}
		// Run on the local map before it is installed, so the graph in use does not hold a link
		// that fails these checks.
		_drop_bad_connections(ShaderType(i), loaded);
		shader[i].node_map = loaded;
		if (!complete)
			return;
	}
	// Loading runs the generator at once instead of through the queue, so the code matches the
	// data when the method returns. The flag is raised for the run as a queued request would have
	// it, and the run lowers it.
	pending_update = true;
	_update_shader();
}

/* ---------------------------------------------------------------- registration */

// Binary stored graphs carry the graph's base extension, which the loaders must know.
void MaterialShaderGraph::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("sgp", "ShaderGraph");
}

void CanvasItemShaderGraph::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("sgp", "ShaderGraph");
}

/* ---------------------------------------------------------------- code generation */

namespace {

/* The declaration a used input gets in front of its own, where the stage
 * does not offer the built-in under the name the input rows read. */
struct InputPrologueRow {
	ShaderGraph::ShaderType shader_type;
	Shader::Mode mode;
	// Compared for equality with the variable text of a built-in row, so it must match that text
	// in full.
	const char *builtin;
	const char *line;
};

// For a material's vertex graph that uses the "UV" input of node 1, the text opens with "vec3
// SRC_UV=vec3(UV,0);" followed by "vec3 nd1sl6=SRC_UV;". The line must come first, as the second
// one reads the name it declares.
const InputPrologueRow input_prologue[] = {
	{ ShaderGraph::SHADER_TYPE_VERTEX, Shader::MODE_MATERIAL, "SRC_COLOR", "vec3 SRC_COLOR=COLOR.rgb;\n" },
	{ ShaderGraph::SHADER_TYPE_VERTEX, Shader::MODE_MATERIAL, "SRC_ALPHA", "float SRC_ALPHA=COLOR.a;\n" },
	{ ShaderGraph::SHADER_TYPE_VERTEX, Shader::MODE_MATERIAL, "SRC_UV", "vec3 SRC_UV=vec3(UV,0);\n" },
	{ ShaderGraph::SHADER_TYPE_VERTEX, Shader::MODE_MATERIAL, "SRC_UV2", "vec3 SRC_UV2=vec3(UV2,0);\n" },
	{ ShaderGraph::SHADER_TYPE_VERTEX, Shader::MODE_CANVAS_ITEM, "SRC_COLOR", "vec3 SRC_COLOR=COLOR.rgb;\n" },
	{ ShaderGraph::SHADER_TYPE_VERTEX, Shader::MODE_CANVAS_ITEM, "SRC_UV", "vec3 SRC_UV=vec3(UV,0);\n" },
	{ ShaderGraph::SHADER_TYPE_FRAGMENT, Shader::MODE_MATERIAL, "IN_NORMAL", "vec3 IN_NORMAL=NORMAL;\n" },
};

// Indexed by SlotType, so the order has to follow the enum.
const char *slot_type_names[ShaderGraph::SLOT_MAX] = { "float", "vec3", "mat4", "texture" };

} // namespace

// SLOT_MAX and numbers outside the enum give an empty string, not a read past the table.
const char *ShaderGraph::get_slot_type_name(SlotType p_type) {
	return p_type >= 0 && p_type < SLOT_MAX ? slot_type_names[p_type] : "";
}

/* A prefix, "nd" id "sl" slot and a suffix, written in one go: every node
 * names its inputs and outputs this way, so the generator spends much of a
 * run here. The prefix is a slot type name and a space, or nothing. */
static String slot_variable(const char *p_prefix, int p_id, int p_slot, const char *p_suffix) {
	// Large enough for the longest case: "texture " is 8 characters, "nd" and "sl" 4, two ints at
	// most 11 each, "def" 3 and the closing zero 1, 38 in all. A longer prefix or suffix has to be
	// counted against the 64.
	char buf[64];
	char *end = buf;
	while (*p_prefix)
		*end++ = *p_prefix++;
	*end++ = 'n';
	*end++ = 'd';
	// std::to_chars writes no closing zero and returns the position after the last digit. Twelve
	// characters hold any int, sign included.
	end = std::to_chars(end, end + 12, p_id).ptr;
	*end++ = 's';
	*end++ = 'l';
	end = std::to_chars(end, end + 12, p_slot).ptr;
	while (*p_suffix)
		*end++ = *p_suffix++;
	*end = 0;
	return String(buf);
}

// Node 5, slot 0 gives "nd5sl0". The id and slot make the name unique within a graph, and reader
// and source arrive at the same text without sharing any state.
String ShaderGraph::get_output_variable(int p_id, int p_slot) {
	return slot_variable("", p_id, p_slot, "");
}

// The same name with "def" on the end, as in "nd5sl0def". add_default_declarations recognises
// unconnected inputs by that ending, so the suffix must stay the same in both places.
String ShaderGraph::get_default_variable(int p_id, int p_slot) {
	return slot_variable("", p_id, p_slot, "def");
}

String ShaderGraph::get_number_text(double p_value) {
	return rtos(p_value);
}

// Gives the three components with commas and no constructor round them; the caller adds "vec3("
// and ")".
String ShaderGraph::get_vector_text(const Vector3 &p_value) {
	return rtos(p_value.x) + ", " + rtos(p_value.y) + ", " + rtos(p_value.z);
}

// Gives the left side of a node's result, for example "vec3 nd5sl0", to which the caller adds the
// "=" and the expression.
String ShaderGraph::get_output_declaration(ShaderType p_type, const Node *p_node, int p_slot) const {
	static const char *declared[SLOT_MAX + 1] = { "float ", "vec3 ", "mat4 ", "texture ", " " };
	SlotType type = get_node_output_slot_type(get_mode(), p_type, p_node->type, p_slot);
	// A type outside the enum is sent to the extra last entry, a single space, so the table is not
	// read out of range and the name comes out without a type.
	return slot_variable(declared[type >= 0 && type < SLOT_MAX ? type : SLOT_MAX], p_node->id, p_slot, "");
}

// Writes one statement such as "float nd5sl1def=0.5;". The slot's type decides how the value is
// converted, not the type the value was stored with. A texture slot falls to the default case and
// gets no declaration.
void ShaderGraph::_add_default_declaration(SlotType p_slot_type, const String &p_variable, const Variant &p_value, String &r_code) {
	switch (p_slot_type) {
		case SLOT_TYPE_SCALAR: r_code += "float " + p_variable + "=" + get_number_text(real_t(p_value)) + ";\n"; break;
		case SLOT_TYPE_VEC: r_code += "vec3 " + p_variable + "=vec3(" + get_vector_text(p_value) + ");\n"; break;
		case SLOT_TYPE_XFORM: r_code += "mat4 " + p_variable + "=" + get_matrix_text(p_value) + ";\n"; break;
		default: break;
	}
}

void ShaderGraph::add_default_declarations(ShaderType p_type, Node *p_node, const Vector<String> &p_inputs, String &p_code) {
	// The index in the input list is the slot number, as _add_ordinary_node_code filled it. A
	// connected input carries an output variable, which ends in a digit, so the test for "def"
	// cannot mistake it for a default.
	for (int k = 0; k < p_inputs.size(); k++) {
		if (!p_inputs[k].ends_with("def"))
			continue;
		// Reading a missing default stores a nil one, which the stored form keeps.
		Variant &value = p_node->defaults[k];
		SlotType type = get_node_input_slot_type(get_mode(), p_type, p_node->type, k);
		_add_default_declaration(type, get_default_variable(p_node->id, k), value, p_code);
	}
}

bool ShaderGraph::_graph_has_cycle(int p_nodes, const Vector<OrderLinkData> &p_links) {
	// Depth-first over the "reads from" edges with an explicit stack: a stored
	// graph may be as deep as it is long. The links come grouped by reader in
	// ascending order, so each reader's edges are one run of them.
	const OrderLinkData *links = p_links.ptr();
	const int link_count = p_links.size();
	Vector<int> edge_start;
	// One entry more than there are nodes, so the last reader's run has an end as well.
	edge_start.resize(p_nodes + 1);
	int *starts = edge_start.ptr();
	// Node v owns the links from starts[v] up to but not including starts[v + 1]. With 3 nodes and
	// links read by 1, 1 and 2 the array becomes 0, 0, 2, 3: node 0 has none, node 1 has two and
	// node 2 has one.
	for (int v = 0, l = 0; v <= p_nodes; v++) {
		while (l < link_count && links[l].dst < v)
			l++;
		starts[v] = l;
	}

	// A node on the current path differs from one that is finished: meeting the first closes a
	// cycle, meeting the second is just two readers sharing a source.
	enum : uint8_t {
		UNSEEN,
		ON_PATH,
		DONE,
	};
	Vector<uint8_t> state;
	state.resize(p_nodes);
	uint8_t *states = state.ptr();
	for (int i = 0; i < p_nodes; i++)
		states[i] = UNSEEN;
	// A path holds each node once, so the stack never outgrows the node count.
	Vector<int> stack_data;
	// One allocation split in halves: the nodes of the path, and for each the next link to follow.
	stack_data.resize(2 * p_nodes);
	int *stack_node = stack_data.ptr();
	int *stack_edge = stack_node + p_nodes;

	// Tries every node as a start, because a graph may fall into parts that are not connected.
	for (int root = 0; root < p_nodes; root++) {
		if (states[root] != UNSEEN)
			continue;
		int depth = 1;
		stack_node[0] = root;
		stack_edge[0] = starts[root];
		states[root] = ON_PATH;
		while (depth) {
			int v = stack_node[depth - 1];
			int e = stack_edge[depth - 1];
			// The links of this node are used up without a cycle being found, so it is finished
			// and the search goes back to its reader.
			if (e == starts[v + 1]) {
				states[v] = DONE;
				depth--;
				continue;
			}
			// Moved on before going deeper, so the search continues with the next link when it
			// comes back here.
			stack_edge[depth - 1] = e + 1;
			int w = links[e].src;
			// The source is already on the path that led here, so it reads, through the nodes in
			// between, from itself.
			if (states[w] == ON_PATH)
				return true;
			// Finished nodes are not entered again; this is what keeps the search linear when many
			// readers share a source.
			if (states[w] == UNSEEN) {
				states[w] = ON_PATH;
				stack_node[depth] = w;
				stack_edge[depth] = starts[w];
				depth++;
			}
		}
	}
	return false;
}

// Puts the nodes in an order in which a source comes before its readers, so that a generated line
// uses only variables already written. ORDER_STOP means a link that cannot be followed and
// ORDER_CYCLIC a graph with no such order; r_visit is in generation order only with ORDER_OK.
ShaderGraph::OrderResult ShaderGraph::_order_nodes(ShaderType p_type, Vector<Node *> &r_visit) {
	Map<int, Node> &nodes = shader[p_type].node_map;
	const int n = nodes.size();
	r_visit.resize(n);
	// These are pointers into the map's own nodes, so no node may be added or removed until the
	// run is over.
	Node **by_place = r_visit.ptr();
	int place = 0;
	for (Map<int, Node>::Element *E = nodes.front(); E; E = E->next()) {
		// For now the rank is just the node's place in id order, which lets the links below be
		// written as small indices instead of ids.
		E->get().sort_rank = place;
		by_place[place++] = &E->get();
	}

	// Every pass reads the same connections in the same order, so each is
	// looked up once; a missing source or a slot outside the tables stops the
	// run before any text depends on it.
	Vector<OrderLinkData> link_data;
	for (Map<int, Node>::Element *E = nodes.front(); E; E = E->next()) {
		Node &dst = E->get();
		int dst_slots = get_node_input_slot_count(get_mode(), p_type, dst.type);
		for (Map<int, SourceSlot>::Element *C = dst.connections.front(); C; C = C->next()) {
			Map<int, Node>::Element *G = nodes.find(C->get().id);
			if (!G) {
				ERR_PRINT_COND_TEXT_IN("_update_shader", "!G", "");
				return ORDER_STOP;
			}
			int dst_slot = C->key();
			if (dst_slot < 0 || dst_slot >= dst_slots) {
				_err_print_error("_update_shader", __FILE__, __LINE__, _ERR_INDEX_TEXT("dst_slot", "get_node_input_slot_count(get_mode(),p_type,dst.type)"));
				return ORDER_STOP;
			}
			// A slot of the input node past its rows is left to the used-input
			// declarations, which report it and go on.
			int src_slot = C->get().slot;
			if (G->get().type != NODE_INPUT && (src_slot < 0 || src_slot >= get_node_output_slot_count(get_mode(), p_type, G->get().type))) {
				_err_print_error("_update_shader", __FILE__, __LINE__, _ERR_INDEX_TEXT("src_slot", "get_node_output_slot_count(get_mode(),p_type,G->get().type)"));
				return ORDER_STOP;
			}
			OrderLinkData link;
			// The outer loop goes through the readers by ascending place, so the links come out
			// grouped by reader in the order _graph_has_cycle depends on.
			link.dst = dst.sort_rank;
			link.src = G->get().sort_rank;
			link_data.push_back(link);
		}
	}

	// A cycle would keep the passes below swapping until their bound of n*n+1
	// passes; found in linear time, it gives the same answer at once.
	if (_graph_has_cycle(n, link_data))
		return ORDER_CYCLIC;

	// The exchange passes decide the order of the generated lines, so they run
	// as they are, over a flat array of ranks indexed by place.
	Vector<int> rank_data;
	rank_data.resize(n);
	int *rank = rank_data.ptr();
	for (int i = 0; i < n; i++)
		rank[i] = i;
	const OrderLinkData *links = link_data.ptr();
	const int link_count = link_data.size();
	// Worked out in 64 bits, as n*n no longer fits an int past 46340 nodes.
	const int64_t max_passes = int64_t(n) * int64_t(n);
	// Take an output at place 0, an input at 1 and an operator at 2, where 0 reads 2 and 2 reads
	// 1. The first pass swaps the ranks 0, 1, 2 to 2, 1, 0 and then to 2, 0, 1. The second finds
	// nothing to swap, which gives input, operator, output.
	for (int64_t passes = 1;; passes++) {
		int swaps = 0;
		for (int i = 0; i < link_count; i++) {
			int &dst = rank[links[i].dst];
			int &src = rank[links[i].src];
			if (src > dst) {
				// Exchanging two entries keeps the ranks a permutation of 0 to n-1, so each place
				// in the final order is filled once.
				SWAP(src, dst);
				swaps++;
			}
		}
		if (!swaps)
			break;
		if (passes > max_passes)
			return ORDER_CYCLIC;
	}

	// The order is built in a second vector because by_place points into r_visit; sorting in place
	// would overwrite pointers still to be read.
	Vector<Node *> visit;
	visit.resize(n);
	Node **ordered = visit.ptr();
	for (int i = 0; i < n; i++) {
		by_place[i]->sort_rank = rank[i];
		ordered[rank[i]] = by_place[i];
	}
	r_visit = visit;
	return ORDER_OK;
}

// Prepares a declaration for every value the input node offers but writes none of them. The other
// nodes record which ones they use, and _add_used_inputs writes those alone.
void ShaderGraph::_add_input_node_code(ShaderType p_type, const Node *p_node, Map<String, String> &r_xlate, Map<String, String> &r_builtin) {
	int k = 0;
	for (const InOutParamRow *row = inout_param_info; row->name; row++) {
		if (row->mode != get_mode() || row->shader_type != p_type || row->dir != SLOT_IN)
			continue;
		// k moves on for each matching row, so it equals the slot number that connections refer
		// to. Slot 1 of node 1 in a material light graph becomes "vec3 nd1sl1=LIGHT_DIR;".
		String variable = get_output_variable(p_node->id, k++);
		r_xlate[variable] = String(get_slot_type_name(row->slot_type)) + " " + variable + "=" + row->variable + ";\n";
		// The bare built-in text is kept beside the declaration so that it can be looked up in the
		// prologue table later.
		r_builtin[variable] = row->variable;
	}
}

// Assigns the connected outputs in table order. An unconnected row writes nothing, which leaves
// the built-in as the stage provides it.
void ShaderGraph::_add_output_node_code(ShaderType p_type, const Node *p_node, Set<String> &r_used, String &r_code) {
	const Map<int, Node> &nodes = shader[p_type].node_map;
	const bool material_fragment = p_type == SHADER_TYPE_FRAGMENT && get_mode() == MODE_MATERIAL;
	bool use_alpha = false;
	int k = 0;
	for (const InOutParamRow *row = inout_param_info; row->name; row++) {
		if (row->mode != get_mode() || row->shader_type != p_type || row->dir != SLOT_OUT)
			continue;
		// The counter moves on for unconnected rows too; otherwise the slots after a gap would be
		// matched with the wrong rows.
		const Map<int, SourceSlot>::Element *C = p_node->connections.find(k++);
		if (!C)
			continue;
		String source = get_output_variable(C->get().id, C->get().slot);
		// Indexing the const map relies on the source being there, which _order_nodes has verified
		// for this run.
		if (nodes[C->get().id].type == NODE_INPUT)
			r_used.insert(source);
		r_code += String(row->variable) + "=" + source + row->postfix + ";\n";
		if (material_fragment && String(row->name) == "DiffuseAlpha")
			use_alpha = true;
	}
	// In this graph colour and alpha go through the locals DIFFUSE_OUT and ALPHA_OUT, which
	// _update_shader declares up front. Which built-in receives them depends on whether
	// "DiffuseAlpha" is connected, so it is settled after the last row.
	if (material_fragment)
		r_code += use_alpha ? "DIFFUSE_ALPHA=vec4(DIFFUSE_OUT,ALPHA_OUT);\n" : "DIFFUSE=DIFFUSE_OUT;\n";
}

void ShaderGraph::_add_ordinary_node_code(ShaderType p_type, Node *p_node, Vector<String> &inputs, Set<String> &r_used, String &r_code) {
	const Map<int, Node> &nodes = shader[p_type].node_map;
	int count = get_node_input_slot_count(get_mode(), p_type, p_node->type);
	// The vector is shared between nodes, so it is cut or grown to this node's slot count and the
	// loop overwrites each entry; nothing of the previous node is left.
	inputs.resize(count);
	for (int k = 0; k < count; k++) {
		const Map<int, SourceSlot>::Element *C = p_node->connections.find(k);
		if (!C) {
			// An unconnected slot still gets a name, the one its default value is declared under.
			inputs.set(k, get_default_variable(p_node->id, k));
			continue;
		}
		String source = get_output_variable(C->get().id, C->get().slot);
		if (nodes[C->get().id].type == NODE_INPUT)
			r_used.insert(source);
		// The source has already been visited, so its variable stands earlier in the text.
		// Variables of the input node are the exception: they are noted in r_used and declared in
		// front at the end.
		inputs.set(k, source);
	}
	// _update_shader emptied the shader's default textures at its start, so the ones still in use
	// are put back here under the uniform names of this run.
	if (p_node->type == NODE_TEXTURE_INPUT || p_node->type == NODE_CUBEMAP_INPUT) {
		// A cube map is no Texture: its uniform registers no default texture.
		set_default_texture_param(StringName(String(p_node->param1)), Ref<Texture>(p_node->param2));
	}
	_add_node_code(p_type, p_node, inputs, r_code);
}

void ShaderGraph::_add_used_inputs(ShaderType p_type, const Set<String> &p_used, const Map<String, String> &inputs_xlate, const Map<String, String> &p_builtin, String &r_code) {
	// Each declaration goes in front, so the text opens with the last name first.
	for (const Set<String>::Element *E = p_used.front(); E; E = E->next()) {
		// This is where a link to a slot past the input node's rows shows up: no declaration was
		// prepared for it, so it is reported and passed over.
		ERR_CONTINUE(!inputs_xlate.has(E->get()));
		r_code = inputs_xlate[E->get()] + r_code;
		const String &builtin = p_builtin[E->get()];
		for (const InputPrologueRow &row : input_prologue) {
			if (row.shader_type == p_type && row.mode == get_mode() && builtin == row.builtin) {
				// Goes in front of the declaration added just above, because that one reads the
				// name declared here.
				r_code = row.line + r_code;
				break;
			}
		}
	}
}

// Regenerates the three texts from the graphs. Each graph is ordered and then walked once, sources
// first, and the input declarations are put in front at the end. Texts reach the shader together
// or not at all.
void ShaderGraph::_update_shader() {
	// The names are gathered in a list of their own because clearing a default texture erases it
	// from the map that is being listed. Starting empty also means that renamed or removed texture
	// nodes leave nothing behind.
	List<StringName> textures;
	get_default_texture_param_list(&textures);
	for (List<StringName>::Element *E = textures.front(); E; E = E->next())
		set_default_texture_param(E->get(), Ref<Texture>());

	String code[SHADER_TYPE_MAX];
	for (int i = 0; i < SHADER_TYPE_MAX; i++) {
		ShaderType type = ShaderType(i);
		Vector<Node *> visit;
		OrderResult order = _order_nodes(type, visit);
		// A broken link ends the whole run: the shader keeps its previous code, the error states
		// not yet reached stay as they were, and "updated" is not emitted. The flag is still
		// cleared, so that the next edit can ask for a new run.
		if (order == ORDER_STOP) {
			pending_update = false;
			return;
		}
		// A cycle marks this graph and goes on with the next, so the error states of the others
		// are brought up to date in the same run.
		if (order == ORDER_CYCLIC) {
			shader[i].error = GRAPH_ERROR_CYCLIC;
			continue;
		}

		// _add_output_node_code assigns to these two names and reads them in its closing
		// statement, so they need a declaration and a value even when neither output is connected.
		if (type == SHADER_TYPE_FRAGMENT && get_mode() == MODE_MATERIAL)
			code[i] += "vec3 DIFFUSE_OUT=vec3(0,0,0);\nfloat ALPHA_OUT=0;\n";

		Map<String, String> inputs_xlate;
		Map<String, String> inputs_builtin;
		Set<String> used_inputs;
		Vector<String> inputs; // one node's input expressions, reused node after node
		for (int j = 0; j < visit.size(); j++) {
			Node *node = visit[j];
			if (node->type == NODE_INPUT)
				_add_input_node_code(type, node, inputs_xlate, inputs_builtin);
			else if (node->type == NODE_OUTPUT)
				_add_output_node_code(type, node, used_inputs, code[i]);
			else
				_add_ordinary_node_code(type, node, inputs, used_inputs, code[i]);
		}
		// Done after the walk, because the set of used inputs is not complete before the last node
		// has been seen.
		_add_used_inputs(type, used_inputs, inputs_xlate, inputs_builtin, code[i]);
		shader[i].error = GRAPH_OK;
	}

	// One cyclic graph is enough to hold back all three texts, so the server keeps a matching set
	// from the last good run.
	if (shader[0].error == GRAPH_OK && shader[1].error == GRAPH_OK && shader[2].error == GRAPH_OK)
		set_code(code[0], code[1], code[2], 0, 0);
	pending_update = false;
	// Emitted after a cyclic result too, so a listener can call get_graph_error and show the
	// failure.
	emit_signal("updated");
}

void ShaderGraph::_bind_methods() {
	// The message queue calls the generator by this name, so the string here and the one in
	// _request_update must stay alike.
	ObjectTypeDB::bind_method("_update_shader", &ShaderGraph::_update_shader);
	ObjectTypeDB::bind_method("node_add", &ShaderGraph::node_add);
	ObjectTypeDB::bind_method("node_remove", &ShaderGraph::node_remove);
	ObjectTypeDB::bind_method("node_set_pos", &ShaderGraph::node_set_pos);
	ObjectTypeDB::bind_method("node_get_pos", &ShaderGraph::node_get_pos);
	ObjectTypeDB::bind_method("node_get_type", &ShaderGraph::node_get_type);
	// Scripts get the wrapper that returns an Array under the plain name, and get_node_connections
	// is bound the same way.
	ObjectTypeDB::bind_method("get_node_list", &ShaderGraph::_get_node_list);
	ObjectTypeDB::bind_method("default_set_value", &ShaderGraph::default_set_value);
	ObjectTypeDB::bind_method("default_get_value", &ShaderGraph::default_get_value);
	ObjectTypeDB::bind_method("scalar_const_node_set_value", &ShaderGraph::scalar_const_node_set_value);
	ObjectTypeDB::bind_method("scalar_const_node_get_value", &ShaderGraph::scalar_const_node_get_value);
	ObjectTypeDB::bind_method("vec_const_node_set_value", &ShaderGraph::vec_const_node_set_value);
	ObjectTypeDB::bind_method("vec_const_node_get_value", &ShaderGraph::vec_const_node_get_value);
	ObjectTypeDB::bind_method("rgb_const_node_set_value", &ShaderGraph::rgb_const_node_set_value);
	ObjectTypeDB::bind_method("rgb_const_node_get_value", &ShaderGraph::rgb_const_node_get_value);
	ObjectTypeDB::bind_method("xform_const_node_set_value", &ShaderGraph::xform_const_node_set_value);
	ObjectTypeDB::bind_method("xform_const_node_get_value", &ShaderGraph::xform_const_node_get_value);
	ObjectTypeDB::bind_method("texture_node_set_filter_size", &ShaderGraph::texture_node_set_filter_size);
	ObjectTypeDB::bind_method("texture_node_get_filter_size", &ShaderGraph::texture_node_get_filter_size);
	ObjectTypeDB::bind_method("texture_node_set_filter_strength", &ShaderGraph::texture_node_set_filter_strength);
	ObjectTypeDB::bind_method("texture_node_get_filter_strength", &ShaderGraph::texture_node_get_filter_strength);
	ObjectTypeDB::bind_method("scalar_op_node_set_op", &ShaderGraph::scalar_op_node_set_op);
	ObjectTypeDB::bind_method("scalar_op_node_get_op", &ShaderGraph::scalar_op_node_get_op);
	ObjectTypeDB::bind_method("vec_op_node_set_op", &ShaderGraph::vec_op_node_set_op);
	ObjectTypeDB::bind_method("vec_op_node_get_op", &ShaderGraph::vec_op_node_get_op);
	ObjectTypeDB::bind_method("vec_scalar_op_node_set_op", &ShaderGraph::vec_scalar_op_node_set_op);
	ObjectTypeDB::bind_method("vec_scalar_op_node_get_op", &ShaderGraph::vec_scalar_op_node_get_op);
	ObjectTypeDB::bind_method("rgb_op_node_set_op", &ShaderGraph::rgb_op_node_set_op);
	ObjectTypeDB::bind_method("rgb_op_node_get_op", &ShaderGraph::rgb_op_node_get_op);
	ObjectTypeDB::bind_method("xform_vec_mult_node_set_no_translation", &ShaderGraph::xform_vec_mult_node_set_no_translation);
	ObjectTypeDB::bind_method("xform_vec_mult_node_get_no_translation", &ShaderGraph::xform_vec_mult_node_get_no_translation);
	ObjectTypeDB::bind_method("scalar_func_node_set_function", &ShaderGraph::scalar_func_node_set_function);
	ObjectTypeDB::bind_method("scalar_func_node_get_function", &ShaderGraph::scalar_func_node_get_function);
	ObjectTypeDB::bind_method("vec_func_node_set_function", &ShaderGraph::vec_func_node_set_function);
	ObjectTypeDB::bind_method("vec_func_node_get_function", &ShaderGraph::vec_func_node_get_function);
	ObjectTypeDB::bind_method("input_node_set_name", &ShaderGraph::input_node_set_name);
	ObjectTypeDB::bind_method("input_node_get_name", &ShaderGraph::input_node_get_name);
	ObjectTypeDB::bind_method("scalar_input_node_set_value", &ShaderGraph::scalar_input_node_set_value);
	ObjectTypeDB::bind_method("scalar_input_node_get_value", &ShaderGraph::scalar_input_node_get_value);
	ObjectTypeDB::bind_method("vec_input_node_set_value", &ShaderGraph::vec_input_node_set_value);
	ObjectTypeDB::bind_method("vec_input_node_get_value", &ShaderGraph::vec_input_node_get_value);
	ObjectTypeDB::bind_method("rgb_input_node_set_value", &ShaderGraph::rgb_input_node_set_value);
	ObjectTypeDB::bind_method("rgb_input_node_get_value", &ShaderGraph::rgb_input_node_get_value);
	ObjectTypeDB::bind_method("xform_input_node_set_value", &ShaderGraph::xform_input_node_set_value);
	ObjectTypeDB::bind_method("xform_input_node_get_value", &ShaderGraph::xform_input_node_get_value);
	ObjectTypeDB::bind_method("texture_input_node_set_value", &ShaderGraph::texture_input_node_set_value);
	// The part after the colon names the type of the returned object for scripts; it is not part
	// of the method's name.
	ObjectTypeDB::bind_method("texture_input_node_get_value:Texture", &ShaderGraph::texture_input_node_get_value);
	ObjectTypeDB::bind_method("cubemap_input_node_set_value", &ShaderGraph::cubemap_input_node_set_value);
	ObjectTypeDB::bind_method("cubemap_input_node_get_value:CubeMap", &ShaderGraph::cubemap_input_node_get_value);
	ObjectTypeDB::bind_method("comment_node_set_text", &ShaderGraph::comment_node_set_text);
	ObjectTypeDB::bind_method("comment_node_get_text", &ShaderGraph::comment_node_get_text);
	ObjectTypeDB::bind_method("color_ramp_node_set_ramp", &ShaderGraph::color_ramp_node_set_ramp);
	ObjectTypeDB::bind_method("color_ramp_node_get_colors", &ShaderGraph::color_ramp_node_get_colors);
	ObjectTypeDB::bind_method("color_ramp_node_get_offsets", &ShaderGraph::color_ramp_node_get_offsets);
	ObjectTypeDB::bind_method("curve_map_node_set_points", &ShaderGraph::curve_map_node_set_points);
	ObjectTypeDB::bind_method("curve_map_node_get_points", &ShaderGraph::curve_map_node_get_points);
	ObjectTypeDB::bind_method("connect_node:Error", &ShaderGraph::connect_node);
	ObjectTypeDB::bind_method("is_node_connected", &ShaderGraph::is_node_connected);
	ObjectTypeDB::bind_method("disconnect_node", &ShaderGraph::disconnect_node);
	ObjectTypeDB::bind_method("get_node_connections", &ShaderGraph::_get_node_connections);
	ObjectTypeDB::bind_method("clear", &ShaderGraph::clear);
	ObjectTypeDB::bind_method("node_set_state", &ShaderGraph::node_set_state);
	ObjectTypeDB::bind_method("node_get_state:Variant", &ShaderGraph::node_get_state);
	ObjectTypeDB::bind_method("_set_data", &ShaderGraph::_set_data);
	ObjectTypeDB::bind_method("_get_data", &ShaderGraph::_get_data);

	// Saves and loads the graph through _get_data and _set_data without showing it in the editor.
	// Setting it runs the generator, so a loaded graph has its code at once.
	ObjectTypeDB::add_property("ShaderGraph", PropertyInfo(Variant::DICTIONARY, "_data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_data", "_get_data");

	// NODE_VEC_TO_XFORM (21) is registered before NODE_XFORM_TO_VEC (20).
	BIND_CONSTANT(NODE_INPUT);
	// Node types are saved by number, so renumbering the enum would turn the nodes of stored
	// graphs into other types. New types can only be added where the existing numbers stay put.
	BIND_CONSTANT(NODE_SCALAR_CONST);
	BIND_CONSTANT(NODE_VEC_CONST);
	BIND_CONSTANT(NODE_RGB_CONST);
	BIND_CONSTANT(NODE_XFORM_CONST);
	BIND_CONSTANT(NODE_TIME);
	BIND_CONSTANT(NODE_SCREEN_TEX);
	BIND_CONSTANT(NODE_SCALAR_OP);
	BIND_CONSTANT(NODE_VEC_OP);
	BIND_CONSTANT(NODE_VEC_SCALAR_OP);
	BIND_CONSTANT(NODE_RGB_OP);
	BIND_CONSTANT(NODE_XFORM_MULT);
	BIND_CONSTANT(NODE_XFORM_VEC_MULT);
	BIND_CONSTANT(NODE_XFORM_VEC_INV_MULT);
	BIND_CONSTANT(NODE_SCALAR_FUNC);
	BIND_CONSTANT(NODE_VEC_FUNC);
	BIND_CONSTANT(NODE_VEC_LEN);
	BIND_CONSTANT(NODE_DOT_PROD);
	BIND_CONSTANT(NODE_VEC_TO_SCALAR);
	BIND_CONSTANT(NODE_SCALAR_TO_VEC);
	BIND_CONSTANT(NODE_VEC_TO_XFORM);
	BIND_CONSTANT(NODE_XFORM_TO_VEC);
	BIND_CONSTANT(NODE_SCALAR_INTERP);
	BIND_CONSTANT(NODE_VEC_INTERP);
	BIND_CONSTANT(NODE_COLOR_RAMP);
	BIND_CONSTANT(NODE_CURVE_MAP);
	BIND_CONSTANT(NODE_SCALAR_INPUT);
	BIND_CONSTANT(NODE_VEC_INPUT);
	BIND_CONSTANT(NODE_RGB_INPUT);
	BIND_CONSTANT(NODE_XFORM_INPUT);
	BIND_CONSTANT(NODE_TEXTURE_INPUT);
	BIND_CONSTANT(NODE_CUBEMAP_INPUT);
	BIND_CONSTANT(NODE_DEFAULT_TEXTURE);
	BIND_CONSTANT(NODE_OUTPUT);
	BIND_CONSTANT(NODE_COMMENT);
	BIND_CONSTANT(NODE_TYPE_MAX);
	BIND_CONSTANT(SLOT_TYPE_SCALAR);
	BIND_CONSTANT(SLOT_TYPE_VEC);
	BIND_CONSTANT(SLOT_TYPE_XFORM);
	BIND_CONSTANT(SLOT_TYPE_TEXTURE);
	// Stands for no slot in the tables and is what the slot type queries return on failure.
	BIND_CONSTANT(SLOT_MAX);
	BIND_CONSTANT(SHADER_TYPE_VERTEX);
	BIND_CONSTANT(SHADER_TYPE_FRAGMENT);
	BIND_CONSTANT(SHADER_TYPE_LIGHT);
	BIND_CONSTANT(SHADER_TYPE_MAX);
	BIND_CONSTANT(SLOT_IN);
	BIND_CONSTANT(SLOT_OUT);
	BIND_CONSTANT(GRAPH_OK);
	BIND_CONSTANT(GRAPH_ERROR_CYCLIC);
	BIND_CONSTANT(GRAPH_ERROR_MISSING_CONNECTIONS);
	// Operators and functions are kept in param1 as these numbers and saved that way, so their
	// values are as fixed as the node types.
	BIND_CONSTANT(SCALAR_OP_ADD);
	BIND_CONSTANT(SCALAR_OP_SUB);
	BIND_CONSTANT(SCALAR_OP_MUL);
	BIND_CONSTANT(SCALAR_OP_DIV);
	BIND_CONSTANT(SCALAR_OP_MOD);
	BIND_CONSTANT(SCALAR_OP_POW);
	BIND_CONSTANT(SCALAR_OP_MAX);
	BIND_CONSTANT(SCALAR_OP_MIN);
	BIND_CONSTANT(SCALAR_OP_ATAN2);
	// Marks the end of the scalar operators and doubles as the failure value of
	// scalar_op_node_get_op.
	BIND_CONSTANT(SCALAR_MAX_OP);
	BIND_CONSTANT(VEC_OP_ADD);
	BIND_CONSTANT(VEC_OP_SUB);
	BIND_CONSTANT(VEC_OP_MUL);
	BIND_CONSTANT(VEC_OP_DIV);
	BIND_CONSTANT(VEC_OP_MOD);
	BIND_CONSTANT(VEC_OP_POW);
	BIND_CONSTANT(VEC_OP_MAX);
	BIND_CONSTANT(VEC_OP_MIN);
	BIND_CONSTANT(VEC_OP_CROSS);
	BIND_CONSTANT(VEC_MAX_OP);
	BIND_CONSTANT(VEC_SCALAR_OP_MUL);
	BIND_CONSTANT(VEC_SCALAR_OP_DIV);
	BIND_CONSTANT(VEC_SCALAR_OP_POW);
	BIND_CONSTANT(VEC_SCALAR_MAX_OP);
	BIND_CONSTANT(RGB_OP_SCREEN);
	BIND_CONSTANT(RGB_OP_DIFFERENCE);
	BIND_CONSTANT(RGB_OP_DARKEN);
	BIND_CONSTANT(RGB_OP_LIGHTEN);
	BIND_CONSTANT(RGB_OP_OVERLAY);
	BIND_CONSTANT(RGB_OP_DODGE);
	BIND_CONSTANT(RGB_OP_BURN);
	BIND_CONSTANT(RGB_OP_SOFT_LIGHT);
	BIND_CONSTANT(RGB_OP_HARD_LIGHT);
	BIND_CONSTANT(RGB_MAX_OP);
	BIND_CONSTANT(SCALAR_FUNC_SIN);
	BIND_CONSTANT(SCALAR_FUNC_COS);
	BIND_CONSTANT(SCALAR_FUNC_TAN);
	BIND_CONSTANT(SCALAR_FUNC_ASIN);
	BIND_CONSTANT(SCALAR_FUNC_ACOS);
	BIND_CONSTANT(SCALAR_FUNC_ATAN);
	BIND_CONSTANT(SCALAR_FUNC_SINH);
	BIND_CONSTANT(SCALAR_FUNC_COSH);
	BIND_CONSTANT(SCALAR_FUNC_TANH);
	BIND_CONSTANT(SCALAR_FUNC_LOG);
	BIND_CONSTANT(SCALAR_FUNC_EXP);
	BIND_CONSTANT(SCALAR_FUNC_SQRT);
	BIND_CONSTANT(SCALAR_FUNC_ABS);
	BIND_CONSTANT(SCALAR_FUNC_SIGN);
	BIND_CONSTANT(SCALAR_FUNC_FLOOR);
	BIND_CONSTANT(SCALAR_FUNC_ROUND);
	BIND_CONSTANT(SCALAR_FUNC_CEIL);
	BIND_CONSTANT(SCALAR_FUNC_FRAC);
	BIND_CONSTANT(SCALAR_FUNC_SATURATE);
	BIND_CONSTANT(SCALAR_FUNC_NEGATE);
	// The upper bound for scalar_func_node_set_function, which accepts numbers below it; the
	// getter returns it on failure.
	BIND_CONSTANT(SCALAR_MAX_FUNC);
	BIND_CONSTANT(VEC_FUNC_NORMALIZE);
	BIND_CONSTANT(VEC_FUNC_SATURATE);
	BIND_CONSTANT(VEC_FUNC_NEGATE);
	BIND_CONSTANT(VEC_FUNC_RECIPROCAL);
	BIND_CONSTANT(VEC_FUNC_RGB2HSV);
	BIND_CONSTANT(VEC_FUNC_HSV2RGB);
	BIND_CONSTANT(VEC_MAX_FUNC);

	// Declared without arguments: a listener learns that a run has ended and has to ask the graph
	// for the result.
	ObjectTypeDB::add_signal("ShaderGraph", MethodInfo("updated"));
}
