/* Shader graphs: a Shader whose vertex, fragment and light texts are generated
 * from three node graphs. Connections are kept at their destination only; id 0
 * of every graph is its output node, and a graph has at most one input node.
 * Every edit asks for one deferred regeneration; a burst of edits before the
 * next message-queue flush costs one run of the generator. */
#ifndef SHADER_GRAPH_H
#define SHADER_GRAPH_H

#include "core/map.h"
#include "core/math/vector3.h"
#include "core/set.h"
#include "scene/resources/shader.h"

class ShaderGraph : public Shader {
	OBJ_TYPE(ShaderGraph, Shader);

public:
	enum NodeType : int {
		NODE_INPUT = 0,
		NODE_SCALAR_CONST = 1,
		NODE_VEC_CONST = 2,
		NODE_RGB_CONST = 3,
		NODE_XFORM_CONST = 4,
		NODE_TIME = 5,
		NODE_SCREEN_TEX = 6,
		NODE_SCALAR_OP = 7,
		NODE_VEC_OP = 8,
		NODE_VEC_SCALAR_OP = 9,
		NODE_RGB_OP = 10,
		NODE_XFORM_MULT = 11,
		NODE_XFORM_VEC_MULT = 12,
		NODE_XFORM_VEC_INV_MULT = 13,
		NODE_SCALAR_FUNC = 14,
		NODE_VEC_FUNC = 15,
		NODE_VEC_LEN = 16,
		NODE_DOT_PROD = 17,
		NODE_VEC_TO_SCALAR = 18,
		NODE_SCALAR_TO_VEC = 19,
		NODE_XFORM_TO_VEC = 20,
		NODE_VEC_TO_XFORM = 21,
		NODE_SCALAR_INTERP = 22,
		NODE_VEC_INTERP = 23,
		NODE_COLOR_RAMP = 24,
		NODE_CURVE_MAP = 25,
		NODE_SCALAR_INPUT = 26,
		NODE_VEC_INPUT = 27,
		NODE_RGB_INPUT = 28,
		NODE_XFORM_INPUT = 29,
		NODE_TEXTURE_INPUT = 30,
		NODE_CUBEMAP_INPUT = 31,
		NODE_DEFAULT_TEXTURE = 32,
		NODE_OUTPUT = 33,
		NODE_COMMENT = 34,
		NODE_TYPE_MAX = 35,
	};

	enum ShaderType : int {
		SHADER_TYPE_VERTEX = 0,
		SHADER_TYPE_FRAGMENT = 1,
		SHADER_TYPE_LIGHT = 2,
		SHADER_TYPE_MAX = 3,
	};

	enum SlotType : int {
		SLOT_TYPE_SCALAR = 0,
		SLOT_TYPE_VEC = 1,
		SLOT_TYPE_XFORM = 2,
		SLOT_TYPE_TEXTURE = 3,
		SLOT_MAX = 4,
	};

	enum SlotDirection : int {
		SLOT_IN = 0,
		SLOT_OUT = 1,
	};

	enum GraphError : int {
		GRAPH_OK = 0,
		GRAPH_ERROR_CYCLIC = 1,
		GRAPH_ERROR_MISSING_CONNECTIONS = 2,
	};

	enum ScalarOp : int {
		SCALAR_OP_ADD = 0,
		SCALAR_OP_SUB = 1,
		SCALAR_OP_MUL = 2,
		SCALAR_OP_DIV = 3,
		SCALAR_OP_MOD = 4,
		SCALAR_OP_POW = 5,
		SCALAR_OP_MAX = 6,
		SCALAR_OP_MIN = 7,
		SCALAR_OP_ATAN2 = 8,
		SCALAR_MAX_OP = 9,
	};

	enum VecOp : int {
		VEC_OP_ADD = 0,
		VEC_OP_SUB = 1,
		VEC_OP_MUL = 2,
		VEC_OP_DIV = 3,
		VEC_OP_MOD = 4,
		VEC_OP_POW = 5,
		VEC_OP_MAX = 6,
		VEC_OP_MIN = 7,
		VEC_OP_CROSS = 8,
		VEC_MAX_OP = 9,
	};

	enum VecScalarOp : int {
		VEC_SCALAR_OP_MUL = 0,
		VEC_SCALAR_OP_DIV = 1,
		VEC_SCALAR_OP_POW = 2,
		VEC_SCALAR_MAX_OP = 3,
	};

	enum RGBOp : int {
		RGB_OP_SCREEN = 0,
		RGB_OP_DIFFERENCE = 1,
		RGB_OP_DARKEN = 2,
		RGB_OP_LIGHTEN = 3,
		RGB_OP_OVERLAY = 4,
		RGB_OP_DODGE = 5,
		RGB_OP_BURN = 6,
		RGB_OP_SOFT_LIGHT = 7,
		RGB_OP_HARD_LIGHT = 8,
		RGB_MAX_OP = 9,
	};

	enum ScalarFunc : int {
		SCALAR_FUNC_SIN = 0,
		SCALAR_FUNC_COS = 1,
		SCALAR_FUNC_TAN = 2,
		SCALAR_FUNC_ASIN = 3,
		SCALAR_FUNC_ACOS = 4,
		SCALAR_FUNC_ATAN = 5,
		SCALAR_FUNC_SINH = 6,
		SCALAR_FUNC_COSH = 7,
		SCALAR_FUNC_TANH = 8,
		SCALAR_FUNC_LOG = 9,
		SCALAR_FUNC_EXP = 10,
		SCALAR_FUNC_SQRT = 11,
		SCALAR_FUNC_ABS = 12,
		SCALAR_FUNC_SIGN = 13,
		SCALAR_FUNC_FLOOR = 14,
		SCALAR_FUNC_ROUND = 15,
		SCALAR_FUNC_CEIL = 16,
		SCALAR_FUNC_FRAC = 17,
		SCALAR_FUNC_SATURATE = 18,
		SCALAR_FUNC_NEGATE = 19,
		SCALAR_MAX_FUNC = 20,
	};

	enum VecFunc : int {
		VEC_FUNC_NORMALIZE = 0,
		VEC_FUNC_SATURATE = 1,
		VEC_FUNC_NEGATE = 2,
		VEC_FUNC_RECIPROCAL = 3,
		VEC_FUNC_RGB2HSV = 4,
		VEC_FUNC_HSV2RGB = 5,
		VEC_MAX_FUNC = 6,
	};

	struct SourceSlot {
		int id = 0;
		int slot = 0;
		bool operator==(const SourceSlot &p_other) const { return id == p_other.id && slot == p_other.slot; }
	};

	struct Node {
		Vector2 pos;
		NodeType type = NODE_TYPE_MAX;
		Variant param1;
		Variant param2;
		Map<int, Variant> defaults;
		int id = 0;
		int sort_rank = 0; // the generator's working order; meaningless outside a run
		Map<int, SourceSlot> connections; // own input slot -> the output feeding it
	};

	struct Connection {
		int src_id = 0;
		int src_slot = 0;
		int dst_id = 0;
		int dst_slot = 0;
	};

	struct SlotInfo {
		String name;
		SlotType type = SLOT_MAX;
		SlotDirection dir = SLOT_IN;
	};

	// The sizes of the baked lookup textures and the steps of a plotted segment.
	enum {
		RAMP_TEXELS = 512,
		CURVE_TEXELS = 256,
		CURVE_STEPS = 1020,
	};

protected:
	struct ShaderTypeGraph {
		Map<int, Node> node_map;
		GraphError error = GRAPH_OK;
	};

	// The stored form writes the graphs whole, unchecked connections included.
	ShaderTypeGraph shader[SHADER_TYPE_MAX];
	bool pending_update = false;

private:
	/* Why a graph cannot be ordered: a source missing or a slot outside the
	 * tables (the run stops), or a cycle (the graph gets no text). */
	enum OrderResult {
		ORDER_OK,
		ORDER_STOP,
		ORDER_CYCLIC,
	};
	struct OrderLinkData {
		int dst; // the reading node, by its place in ascending id order
		int src; // the node it reads from
	};
	OrderResult _order_nodes(ShaderType p_type, Vector<Node *> &r_visit);
	static bool _graph_has_cycle(int p_nodes, const Vector<OrderLinkData> &p_links);
	void _add_input_node_code(ShaderType p_type, const Node *p_node, Map<String, String> &r_xlate, Map<String, String> &r_builtin);
	void _add_output_node_code(ShaderType p_type, const Node *p_node, Set<String> &r_used, String &r_code);
	void _add_ordinary_node_code(ShaderType p_type, Node *p_node, Vector<String> &r_inputs, Set<String> &r_used, String &r_code);
	void _add_default_declaration(SlotType p_slot_type, const String &p_variable, const Variant &p_value, String &r_code);
	void _add_used_inputs(ShaderType p_type, const Set<String> &p_used, const Map<String, String> &p_xlate, const Map<String, String> &p_builtin, String &r_code);

	void _drop_bad_connections(ShaderType p_type, Map<int, Node> &p_nodes) const;

protected:
	static void _bind_methods();

public:
	virtual String get_base_extension() const override { return "sgp"; }

	/* ---- the graph model */
	void node_add(ShaderType p_type, NodeType p_node_type, int p_id);
	void node_remove(ShaderType p_type, int p_id);
	void clear(ShaderType p_type);
	void node_set_pos(ShaderType p_type, int p_id, const Vector2 &p_pos);
	Vector2 node_get_pos(ShaderType p_type, int p_id) const;
	NodeType node_get_type(ShaderType p_type, int p_id) const;
	int node_count(ShaderType p_type, int p_node_type) const;
	void get_node_list(ShaderType p_type, List<int> *p_node_list) const;
	Vector<int> generate_ids(ShaderType p_type, int p_count) const;

	Error connect_node(ShaderType p_type, int p_src_id, int p_src_slot, int p_dst_id, int p_dst_slot);
	bool is_node_connected(ShaderType p_type, int p_src_id, int p_src_slot, int p_dst_id, int p_dst_slot) const;
	void disconnect_node(ShaderType p_type, int p_src_id, int p_src_slot, int p_dst_id, int p_dst_slot);
	bool is_slot_connected(ShaderType p_type, int p_dst_id, int p_dst_slot) const;
	void get_node_connections(ShaderType p_type, List<Connection> *p_connections) const;
	GraphError get_graph_error(ShaderType p_type) const;

	static int get_node_input_slot_count(Mode p_mode, ShaderType p_shader_type, NodeType p_type);
	static int get_node_output_slot_count(Mode p_mode, ShaderType p_shader_type, NodeType p_type);
	static SlotType get_node_input_slot_type(Mode p_mode, ShaderType p_shader_type, NodeType p_type, int p_idx);
	static SlotType get_node_output_slot_type(Mode p_mode, ShaderType p_shader_type, NodeType p_type, int p_idx);
	static void get_input_output_node_slot_info(Mode p_mode, ShaderType p_type, List<SlotInfo> *r_slots);

	String _find_unique_name(const String &p_base);
	void _request_update();
	bool is_update_pending() const { return pending_update; }

	/* ---- node parameters */
	void scalar_const_node_set_value(ShaderType p_type, int p_id, float p_value);
	float scalar_const_node_get_value(ShaderType p_type, int p_id) const;
	void vec_const_node_set_value(ShaderType p_type, int p_id, const Vector3 &p_value);
	Vector3 vec_const_node_get_value(ShaderType p_type, int p_id) const;
	void rgb_const_node_set_value(ShaderType p_type, int p_id, const Color &p_value);
	Color rgb_const_node_get_value(ShaderType p_type, int p_id) const;
	void xform_const_node_set_value(ShaderType p_type, int p_id, const Transform &p_value);
	Transform xform_const_node_get_value(ShaderType p_type, int p_id) const;

	void texture_node_set_filter_size(ShaderType p_type, int p_id, int p_size);
	int texture_node_get_filter_size(ShaderType p_type, int p_id) const;
	void texture_node_set_filter_strength(ShaderType p_type, float p_id, float p_strength);
	float texture_node_get_filter_strength(ShaderType p_type, float p_id) const;

	void scalar_op_node_set_op(ShaderType p_type, float p_id, ScalarOp p_op);
	ScalarOp scalar_op_node_get_op(ShaderType p_type, float p_id) const;
	void vec_op_node_set_op(ShaderType p_type, float p_id, VecOp p_op);
	VecOp vec_op_node_get_op(ShaderType p_type, float p_id) const;
	void vec_scalar_op_node_set_op(ShaderType p_type, float p_id, VecScalarOp p_op);
	VecScalarOp vec_scalar_op_node_get_op(ShaderType p_type, float p_id) const;
	void rgb_op_node_set_op(ShaderType p_type, float p_id, RGBOp p_op);
	RGBOp rgb_op_node_get_op(ShaderType p_type, float p_id) const;

	void xform_vec_mult_node_set_no_translation(ShaderType p_type, int p_id, bool p_no_translation);
	bool xform_vec_mult_node_get_no_translation(ShaderType p_type, int p_id) const;

	void scalar_func_node_set_function(ShaderType p_type, int p_id, ScalarFunc p_func);
	ScalarFunc scalar_func_node_get_function(ShaderType p_type, int p_id) const;
	void vec_func_node_set_function(ShaderType p_type, int p_id, VecFunc p_func);
	VecFunc vec_func_node_get_function(ShaderType p_type, int p_id) const;

	void input_node_set_name(ShaderType p_type, int p_id, const String &p_name);
	String input_node_get_name(ShaderType p_type, int p_id) const;

	void scalar_input_node_set_value(ShaderType p_type, int p_id, float p_value);
	float scalar_input_node_get_value(ShaderType p_type, int p_id) const;
	void vec_input_node_set_value(ShaderType p_type, int p_id, const Vector3 &p_value);
	Vector3 vec_input_node_get_value(ShaderType p_type, int p_id) const;
	void rgb_input_node_set_value(ShaderType p_type, int p_id, const Color &p_value);
	Color rgb_input_node_get_value(ShaderType p_type, int p_id) const;
	void xform_input_node_set_value(ShaderType p_type, int p_id, const Transform &p_value);
	Transform xform_input_node_get_value(ShaderType p_type, int p_id) const;
	void texture_input_node_set_value(ShaderType p_type, int p_id, const Ref<Texture> &p_texture);
	Ref<Texture> texture_input_node_get_value(ShaderType p_type, int p_id) const;
	void cubemap_input_node_set_value(ShaderType p_type, int p_id, const Ref<CubeMap> &p_cubemap);
	Ref<CubeMap> cubemap_input_node_get_value(ShaderType p_type, int p_id) const;

	void comment_node_set_text(ShaderType p_type, int p_id, const String &p_comment);
	String comment_node_get_text(ShaderType p_type, int p_id) const;

	void color_ramp_node_set_ramp(ShaderType p_type, int p_id, const DVector<Color> &p_colors, const DVector<real_t> &p_offsets);
	DVector<Color> color_ramp_node_get_colors(ShaderType p_type, int p_id) const;
	DVector<real_t> color_ramp_node_get_offsets(ShaderType p_type, int p_id) const;

	void curve_map_node_set_points(ShaderType p_type, int p_id, const DVector<Vector2> &p_points);
	DVector<Vector2> curve_map_node_get_points(ShaderType p_type, int p_id) const;

	void default_set_value(ShaderType p_which, int p_id, int p_param, const Variant &p_value);
	Variant default_get_value(ShaderType p_which, int p_id, int p_param);

	Variant node_get_state(ShaderType p_type, int p_id) const;
	void node_set_state(ShaderType p_type, int p_id, const Variant &p_state);

	/* ---- code generation */
	void _update_shader();
	void _add_node_code(ShaderType p_type, Node *p_node, const Vector<String> &p_inputs, String &p_code);

	/* Texts that all node code shares. */
	static const char *get_slot_type_name(SlotType p_type);
	static String get_output_variable(int p_id, int p_slot);
	static String get_default_variable(int p_id, int p_slot);
	static String get_number_text(double p_value);
	static String get_vector_text(const Vector3 &p_value);
	/* "mat4(", a line per basis column and one for the origin, and ")". */
	static String get_matrix_text(const Transform &p_xform);
	/* The declared output p_slot of p_node: its slot type name, a space and its variable. */
	String get_output_declaration(ShaderType p_type, const Node *p_node, int p_slot) const;
	/* Declares the default variable of every input of p_node whose expression
	 * ends with "def", in slot order, in the form of the input's slot type; a
	 * missing default reads as nil and is inserted as one. */
	void add_default_declarations(ShaderType p_type, Node *p_node, const Vector<String> &p_inputs, String &p_code);

	/* ---- lookup textures: a ramp of RAMP_TEXELS RGBA texels, a curve table of
	 * CURVE_TEXELS heights; the fill functions write the bytes the bakes use. */
	static void fill_color_ramp(const DVector<Color> &p_colors, const DVector<real_t> &p_offsets, uint8_t *r_texels);
	static Ref<ImageTexture> bake_color_ramp(const DVector<Color> &p_colors, const DVector<real_t> &p_offsets);
	static void fill_curve_map(const DVector<Vector2> &p_points, uint8_t *r_table);
	static Ref<ImageTexture> bake_curve_map(const DVector<Vector2> &p_points);
	/* One Catmull-Rom segment from p_b to p_c into a table of CURVE_TEXELS
	 * entries, marking each entry it writes. */
	static void _plot_curve(const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_c, const Vector2 &p_d, uint8_t *r_table, bool *r_marks);

	/* ---- the stored form and editing */
	Dictionary _get_data() const;
	void _set_data(const Dictionary &p_data);
	Array _get_node_list(ShaderType p_type) const;
	Array _get_node_connections(ShaderType p_type) const;
	/* Copies the listed nodes under fresh ids, 100 units lower, with the
	 * connections among them redirected to the copies. */
	void duplicate_nodes(ShaderType p_which, const List<int> &p_nodes);

	ShaderGraph(Mode p_mode);
	~ShaderGraph();
};

class MaterialShaderGraph : public ShaderGraph {
	OBJ_TYPE(MaterialShaderGraph, ShaderGraph);

public:
	static void register_custom_data_to_otdb();
	MaterialShaderGraph()
	    : ShaderGraph(MODE_MATERIAL) {}
};

class CanvasItemShaderGraph : public ShaderGraph {
	OBJ_TYPE(CanvasItemShaderGraph, ShaderGraph);

public:
	static void register_custom_data_to_otdb();
	CanvasItemShaderGraph()
	    : ShaderGraph(MODE_CANVAS_ITEM) {}
};

#endif // SHADER_GRAPH_H
