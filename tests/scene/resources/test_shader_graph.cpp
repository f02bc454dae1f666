// Shader graphs over the recording visual server: the model (nodes, ids,
// connections and their type checks, the slot tables), the node parameters
// with their refusals, and the generator's driver: update coalescing, an
// update the queue refused asked for again, cycles,
// stopped runs, the input and output translation of both modes and golden
// texts of small graphs.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/scene/resources/shader_graph_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/update_refusal.h"

/* ---------------------------------------------------------------- the model */

TEST_F(ShaderGraphTest, NewGraphAndClassDatabase) {
	Ref<SG> g = memnew(MaterialShaderGraph);
	EXPECT_EQ(g->get_mode(), Shader::MODE_MATERIAL);
	EXPECT_EQ(str(g->get_base_extension()), "sgp");
	for (SG::ShaderType t : { VTX, FRG, LGT }) {
		EXPECT_EQ(ids(g, t), (std::vector<int>{ 0, 1 }));
		EXPECT_EQ(g->node_get_type(t, 0), SG::NODE_OUTPUT);
		EXPECT_EQ(g->node_get_type(t, 1), SG::NODE_INPUT);
		EXPECT_EQ(g->node_get_pos(t, 0), Vector2(350, 40));
		EXPECT_EQ(g->node_get_pos(t, 1), Vector2(50, 40));
		EXPECT_EQ(g->get_graph_error(t), SG::GRAPH_OK);
	}
	EXPECT_FALSE(g->is_update_pending()); // construction asks for nothing

	EXPECT_FALSE(ObjectTypeDB::can_instance("ShaderGraph"));
	EXPECT_EQ(str(ObjectTypeDB::type_inherits_from("ShaderGraph")), "Shader");
	const char *kinds[] = { "MaterialShaderGraph", "CanvasItemShaderGraph" };
	for (int i = 0; i < 2; i++) {
		Object *made = ObjectTypeDB::instance(kinds[i]);
		ASSERT_NE(made, nullptr);
		ASSERT_TRUE(made->cast_to<SG>());
		EXPECT_EQ(made->cast_to<SG>()->get_mode(), Shader::Mode(i));
		memdelete(made);
	}
	MessageQueue::get_singleton()->flush();
}

TEST_F(ShaderGraphTest, AddRemoveAndClearRefusals) {
	Ref<SG> g = memnew(MaterialShaderGraph);
	struct Row {
		std::function<void()> op;
		std::vector<std::string> texts;
	};
	const Row rows[] = {
		{ [&] { g->node_add(SG::ShaderType(3), SG::NODE_TIME, 5); }, { "Index p_type out of size (3)." } },
		{ [&] { g->node_add(VTX, SG::NODE_TIME, 0); }, { "Condition ' p_id==0 ' is true." } },
		{ [&] { g->node_add(VTX, SG::NODE_OUTPUT, 5); }, { "Condition ' p_node_type==NODE_OUTPUT ' is true." } },
		{ [&] { g->node_add(VTX, SG::NODE_TIME, 1); }, { "Condition ' shader[p_type].node_map.has(p_id ) ' is true." } },
		{ [&] { g->node_add(VTX, SG::NodeType(35), 5); }, { "Index p_node_type out of size (NODE_TYPE_MAX)." } },
		{ [&] { g->node_add(VTX, SG::NodeType(-1), 5); }, { "Index p_node_type out of size (NODE_TYPE_MAX)." } },
		{ [&] { g->node_add(VTX, SG::NODE_INPUT, 5); }, { "Condition ' E->get().type==NODE_INPUT ' is true." } },
		{ [&] { g->node_remove(SG::ShaderType(3), 0); }, { "Condition ' p_id==0 ' is true." } },
		{ [&] { g->node_remove(SG::ShaderType(3), 1); }, { "Index p_type out of size (3)." } },
		{ [&] { g->node_remove(VTX, 9); }, { "Condition ' !shader[p_type].node_map.has(p_id) ' is true." } },
		{ [&] { g->clear(SG::ShaderType(-1)); }, { "Index p_type out of size (3)." } },
		{ [&] { g->node_set_pos(VTX, 9, Vector2()); }, { "Condition ' !shader[p_type].node_map.has(p_id) ' is true." } },
		{ [&] { EXPECT_EQ(g->node_get_pos(VTX, 9), Vector2()); }, { "Condition ' !shader[p_type].node_map.has(p_id) ' is true. returned: Vector2()" } },
		{ [&] { EXPECT_EQ(g->node_get_type(SG::ShaderType(3), 0), SG::NODE_TYPE_MAX); }, { "Index p_type out of size (3)." } },
		{ [&] { EXPECT_EQ(g->node_get_type(VTX, 9), SG::NODE_TYPE_MAX); }, { "Condition ' !shader[p_type].node_map.has(p_id) ' is true. returned: NODE_TYPE_MAX" } },
		{ [&] { EXPECT_EQ(g->get_graph_error(SG::ShaderType(3)), SG::GRAPH_OK); }, { "Index p_type out of size (3)." } },
		{ [&] {
		     List<int> list;
		     g->get_node_list(SG::ShaderType(3), &list);
		     EXPECT_EQ(list.size(), 0);
		 },
		        { "Index p_type out of size (3)." } },
		{ [&] {
		     List<SG::Connection> list;
		     g->get_node_connections(SG::ShaderType(-1), &list);
		     EXPECT_EQ(list.size(), 0);
		 },
		        { "Index p_type out of size (3)." } },
		// The queries that once read past the three graphs check them too.
		{ [&] { EXPECT_EQ(g->node_count(SG::ShaderType(3), SG::NODE_INPUT), 0); }, { "Index p_type out of size (3)." } },
		{ [&] { EXPECT_FALSE(g->is_slot_connected(SG::ShaderType(-1), 0, 0)); }, { "Index p_type out of size (3)." } },
		{ [&] { EXPECT_EQ(g->generate_ids(SG::ShaderType(3), 2).size(), 0); }, { "Index p_type out of size (3)." } },
	};
	for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
		SCOPED_TRACE(i);
		ReportCapture cap;
		rows[i].op();
		EXPECT_EQ(cap.texts(), rows[i].texts);
	}
	EXPECT_EQ(ids(g, VTX), (std::vector<int>{ 0, 1 }));
	EXPECT_FALSE(g->is_update_pending()); // nothing refused asked for an update

	// Any type in any graph, negative ids too; the input node comes back under a new id.
	g->node_add(LGT, SG::NODE_TIME, -4);
	g->node_remove(FRG, 1);
	g->node_add(FRG, SG::NODE_INPUT, 7);
	EXPECT_EQ(ids(g, LGT), (std::vector<int>{ -4, 0, 1 }));
	EXPECT_EQ(ids(g, FRG), (std::vector<int>{ 0, 7 }));
	EXPECT_EQ(g->node_count(FRG, SG::NODE_INPUT), 1);

	g->clear(VTX);
	EXPECT_EQ(ids(g, VTX), (std::vector<int>{ 0 }));
	EXPECT_EQ(g->node_get_pos(VTX, 0), Vector2(300, 300));
	g->node_add(VTX, SG::NODE_INPUT, 3);
	EXPECT_EQ(g->node_get_type(VTX, 3), SG::NODE_INPUT);
}

TEST_F(ShaderGraphTest, GenerateIdsAfterRemovals) {
	Ref<SG> g = memnew(MaterialShaderGraph);
	EXPECT_EQ(list(g->generate_ids(VTX, 3)), (std::vector<int>{ 2, 3, 4 }));
	g->node_add(VTX, SG::NODE_TIME, 2);
	g->node_add(VTX, SG::NODE_TIME, 4);
	EXPECT_EQ(list(g->generate_ids(VTX, 3)), (std::vector<int>{ 3, 5, 6 }));
	EXPECT_EQ(list(g->generate_ids(VTX, 3)), (std::vector<int>{ 3, 5, 6 })); // nothing reserved
	g->node_remove(VTX, 1);
	g->node_remove(VTX, 2);
	EXPECT_EQ(list(g->generate_ids(VTX, 2)), (std::vector<int>{ 1, 2 }));
	EXPECT_EQ(list(g->generate_ids(FRG, 1)), (std::vector<int>{ 2 })); // separate id spaces
}

TEST_F(ShaderGraphTest, ConnectTypePairsAndRefusals) {
	// One source and one reader per slot type: every pair connects only when equal.
	const SG::NodeType sources[] = { SG::NODE_SCALAR_CONST, SG::NODE_VEC_CONST, SG::NODE_XFORM_CONST };
	const SG::NodeType readers[] = { SG::NODE_SCALAR_FUNC, SG::NODE_VEC_FUNC, SG::NODE_XFORM_MULT };
	const char *mismatch = "Condition ' get_node_output_slot_type(get_mode(),p_type,type_src,p_src_slot) != get_node_input_slot_type(get_mode(),p_type,type_dst,p_dst_slot) ' is true. returned: ERR_INVALID_PARAMETER";
	for (int s = 0; s < 3; s++) {
		for (int r = 0; r < 3; r++) {
			SCOPED_TRACE(s * 3 + r);
			Ref<SG> g = memnew(MaterialShaderGraph);
			g->node_add(FRG, sources[s], 2);
			g->node_add(FRG, readers[r], 3);
			ReportCapture cap;
			Error err = g->connect_node(FRG, 2, 0, 3, 0);
			EXPECT_EQ(err, s == r ? OK : ERR_INVALID_PARAMETER);
			EXPECT_EQ(g->is_node_connected(FRG, 2, 0, 3, 0), s == r);
			EXPECT_EQ(cap.texts(), s == r ? std::vector<std::string>{} : std::vector<std::string>{ mismatch });
		}
	}

	Ref<SG> g = memnew(MaterialShaderGraph);
	g->node_add(FRG, SG::NODE_SCALAR_OP, 2);
	g->node_add(FRG, SG::NODE_SCALAR_OP, 3);
	g->node_add(FRG, SG::NODE_VEC_TO_XFORM, 4);
	MessageQueue::get_singleton()->flush();
	struct Row {
		SG::ShaderType type;
		int src, src_slot, dst, dst_slot;
		std::string text;
	};
	const Row rows[] = {
		{ SG::ShaderType(3), 2, 0, 3, 0, "Index p_type out of size (3)." },
		{ FRG, 2, 0, 2, 1, "Condition ' p_src_id==p_dst_id ' is true. returned: ERR_INVALID_PARAMETER" },
		{ FRG, 9, 0, 3, 0, "Condition ' !shader[p_type].node_map.has(p_src_id) ' is true. returned: ERR_INVALID_PARAMETER" },
		{ FRG, 2, 0, 9, 0, "Condition ' !shader[p_type].node_map.has(p_dst_id) ' is true. returned: ERR_INVALID_PARAMETER" },
		{ FRG, 2, 1, 3, 0, "Index p_src_slot out of size (get_node_output_slot_count(get_mode(),p_type,type_src))." },
		{ FRG, 2, -1, 3, 0, "Index p_src_slot out of size (get_node_output_slot_count(get_mode(),p_type,type_src))." },
		{ FRG, 2, 0, 3, 2, "Index p_dst_slot out of size (get_node_input_slot_count(get_mode(),p_type,type_dst))." },
		{ FRG, 2, 0, 4, 0, mismatch }, // a scalar into the vector inputs of the splitter
		{ FRG, 2, 0, 4, 4, "Index p_dst_slot out of size (get_node_input_slot_count(get_mode(),p_type,type_dst))." },
	};
	for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
		SCOPED_TRACE(i);
		ReportCapture cap;
		EXPECT_EQ(g->connect_node(rows[i].type, rows[i].src, rows[i].src_slot, rows[i].dst, rows[i].dst_slot), ERR_INVALID_PARAMETER);
		EXPECT_EQ(cap.texts(), (std::vector<std::string>{ rows[i].text }));
	}
	EXPECT_FALSE(g->is_update_pending());
	List<SG::Connection> none;
	g->get_node_connections(FRG, &none);
	EXPECT_EQ(none.size(), 0);

	// A second source replaces the first; one output feeds many inputs.
	EXPECT_EQ(g->connect_node(FRG, 2, 0, 3, 1), OK);
	EXPECT_EQ(g->connect_node(FRG, 1, 10, 3, 1), OK); // the input node's "Alpha"
	EXPECT_FALSE(g->is_node_connected(FRG, 2, 0, 3, 1));
	EXPECT_TRUE(g->is_node_connected(FRG, 1, 10, 3, 1));
	EXPECT_EQ(g->connect_node(FRG, 1, 10, 3, 0), OK);
	EXPECT_EQ(g->connect_node(FRG, 1, 10, 2, 0), OK);
	EXPECT_EQ(g->connect_node(FRG, 1, 0, 4, 3), OK); // any slot of the splitter takes a vector
	// The input node's input slots are the output rows.
	EXPECT_EQ(g->connect_node(FRG, 3, 0, 1, 1), OK);

	List<SG::Connection> list;
	g->get_node_connections(FRG, &list);
	std::vector<std::vector<int>> seen;
	for (List<SG::Connection>::Element *E = list.front(); E; E = E->next())
		seen.push_back({ E->get().src_id, E->get().src_slot, E->get().dst_id, E->get().dst_slot });
	EXPECT_EQ(seen, (std::vector<std::vector<int>>{ { 3, 0, 1, 1 }, { 1, 10, 2, 0 }, { 1, 10, 3, 0 }, { 1, 10, 3, 1 }, { 1, 0, 4, 3 } }));
	EXPECT_TRUE(g->is_slot_connected(FRG, 3, 1));
	EXPECT_FALSE(g->is_slot_connected(FRG, 9, 0));

	// Disconnecting a source that does not feed the slot removes nothing, yet asks for an update.
	MessageQueue::get_singleton()->flush();
	g->disconnect_node(FRG, 2, 0, 3, 1);
	EXPECT_TRUE(g->is_node_connected(FRG, 1, 10, 3, 1));
	EXPECT_TRUE(g->is_update_pending());
	MessageQueue::get_singleton()->flush();
	{
		ReportCapture cap;
		g->disconnect_node(SG::ShaderType(5), 1, 10, 3, 1);
		EXPECT_FALSE(g->is_node_connected(SG::ShaderType(5), 1, 10, 3, 1));
		EXPECT_EQ(cap.texts(), (std::vector<std::string>{ "Index p_type out of size (3).", "Index p_type out of size (3)." }));
		EXPECT_FALSE(g->is_update_pending());
	}
	g->disconnect_node(FRG, 1, 10, 3, 1);
	EXPECT_FALSE(g->is_slot_connected(FRG, 3, 1));

	// Removing a node drops the connections that read from it.
	g->node_remove(FRG, 1);
	list.clear();
	g->get_node_connections(FRG, &list);
	ASSERT_EQ(list.size(), 0);
	EXPECT_FALSE(g->is_slot_connected(FRG, 3, 0));
	EXPECT_FALSE(g->is_slot_connected(FRG, 2, 0));
}

TEST_F(ShaderGraphTest, SlotTables) {
	struct CountRow {
		Shader::Mode mode;
		SG::ShaderType type;
		int output_inputs, input_outputs;
	};
	const CountRow counts[] = {
		{ Shader::MODE_MATERIAL, VTX, 12, 13 },
		{ Shader::MODE_MATERIAL, FRG, 11, 14 },
		{ Shader::MODE_MATERIAL, LGT, 2, 9 },
		{ Shader::MODE_CANVAS_ITEM, VTX, 7, 7 },
		{ Shader::MODE_CANVAS_ITEM, FRG, 5, 8 },
		{ Shader::MODE_CANVAS_ITEM, LGT, 4, 13 },
		{ Shader::MODE_POST_PROCESS, FRG, 0, 0 },
	};
	for (const CountRow &row : counts) {
		for (SG::NodeType node : { SG::NODE_INPUT, SG::NODE_OUTPUT }) {
			EXPECT_EQ(SG::get_node_input_slot_count(row.mode, row.type, node), row.output_inputs);
			EXPECT_EQ(SG::get_node_output_slot_count(row.mode, row.type, node), row.input_outputs);
		}
		List<SG::SlotInfo> info;
		SG::get_input_output_node_slot_info(row.mode, row.type, &info);
		EXPECT_EQ(info.size(), row.output_inputs + row.input_outputs);
	}
	List<SG::SlotInfo> info;
	SG::get_input_output_node_slot_info(Shader::MODE_MATERIAL, FRG, &info);
	EXPECT_EQ(str(info.front()->get().name), "Vertex");
	EXPECT_EQ(info.front()->get().dir, SG::SLOT_IN);
	EXPECT_EQ(str(info.back()->get().name), "Discard");
	EXPECT_EQ(info.back()->get().type, SG::SLOT_TYPE_SCALAR);
	EXPECT_EQ(info.back()->get().dir, SG::SLOT_OUT);

	const Shader::Mode M = Shader::MODE_MATERIAL;
	struct TypeRow {
		SG::NodeType node;
		int ins, outs;
		std::vector<SG::SlotType> in_types, out_types;
	};
	const SG::SlotType S = SG::SLOT_TYPE_SCALAR, V = SG::SLOT_TYPE_VEC, X = SG::SLOT_TYPE_XFORM;
	const TypeRow types[] = {
		{ SG::NODE_SCALAR_CONST, 0, 1, {}, { S } },
		{ SG::NODE_RGB_CONST, 0, 2, {}, { V, S } },
		{ SG::NODE_SCALAR_OP, 2, 1, { S, S }, { S } },
		{ SG::NODE_XFORM_VEC_INV_MULT, 2, 1, { V, X }, { V } },
		{ SG::NODE_VEC_TO_SCALAR, 1, 3, { V }, { S, S, S } },
		{ SG::NODE_VEC_INTERP, 3, 1, { V, V, S }, { V } },
		{ SG::NODE_TEXTURE_INPUT, 1, 2, { V }, { V, S } },
		{ SG::NODE_XFORM_TO_VEC, 1, 4, { X }, { V, V, V, V } },
		{ SG::NODE_VEC_TO_XFORM, 4, 1, { V, V, V, V }, { X } },
		{ SG::NODE_COMMENT, 0, 0, {}, {} },
		{ SG::NODE_TYPE_MAX, 0, 0, {}, {} },
	};
	for (const TypeRow &row : types) {
		SCOPED_TRACE(row.node);
		EXPECT_EQ(SG::get_node_input_slot_count(M, FRG, row.node), row.ins);
		EXPECT_EQ(SG::get_node_output_slot_count(M, FRG, row.node), row.outs);
		for (int k = 0; k < row.ins; k++)
			EXPECT_EQ(SG::get_node_input_slot_type(M, FRG, row.node, k), row.in_types[k]);
		for (int k = 0; k < row.outs; k++)
			EXPECT_EQ(SG::get_node_output_slot_type(M, FRG, row.node, k), row.out_types[k]);
	}

	ReportCapture cap;
	EXPECT_EQ(SG::get_node_input_slot_type(M, FRG, SG::NODE_SCALAR_OP, 2), SG::SLOT_MAX);
	EXPECT_EQ(SG::get_node_output_slot_type(M, FRG, SG::NODE_OUTPUT, 14), SG::SLOT_MAX);
	EXPECT_EQ(SG::get_node_input_slot_type(M, FRG, SG::NODE_OUTPUT, -1), SG::SLOT_MAX);
	EXPECT_EQ(SG::get_node_input_slot_type(M, FRG, SG::NODE_VEC_TO_XFORM, 7), SG::SLOT_TYPE_VEC);
	EXPECT_EQ(SG::get_node_input_slot_type(M, FRG, SG::NODE_OUTPUT, 10), SG::SLOT_TYPE_SCALAR);
	EXPECT_EQ(cap.texts(), (std::vector<std::string>(3, "Method/Function Failed, returning: SLOT_MAX")));
}

TEST_F(ShaderGraphTest, UniqueUniformNames) {
	Ref<SG> g = memnew(MaterialShaderGraph);
	for (int id = 2; id <= 4; id++)
		g->node_add(VTX, SG::NODE_TEXTURE_INPUT, id);
	g->node_add(FRG, SG::NODE_TEXTURE_INPUT, 2);
	EXPECT_EQ(str(g->input_node_get_name(VTX, 2)), "Tex");
	EXPECT_EQ(str(g->input_node_get_name(VTX, 3)), "Tex_2");
	EXPECT_EQ(str(g->input_node_get_name(VTX, 4)), "Tex_3");
	EXPECT_EQ(str(g->input_node_get_name(FRG, 2)), "Tex_4");
	g->node_remove(VTX, 3);
	g->node_add(LGT, SG::NODE_TEXTURE_INPUT, 9);
	EXPECT_EQ(str(g->input_node_get_name(LGT, 9)), "Tex_2");

	const std::pair<SG::NodeType, const char *> bases[] = {
		{ SG::NODE_SCALAR_INPUT, "Scalar" }, { SG::NODE_VEC_INPUT, "Vec3" }, { SG::NODE_RGB_INPUT, "Color" },
		{ SG::NODE_XFORM_INPUT, "XForm" }, { SG::NODE_CUBEMAP_INPUT, "Cube" }
	};
	int id = 20;
	for (const auto &base : bases) {
		g->node_add(LGT, base.first, id);
		EXPECT_EQ(str(g->input_node_get_name(LGT, id)), base.second);
		id++;
	}
}

/* ---------------------------------------------------------------- node parameters */

TEST_F(ShaderGraphTest, ParameterFamilies) {
	struct Row {
		SG::NodeType type;
		const char *check;
		const char *failure;
		Variant value;
		Variant initial;
		std::function<void(SG *, int, const Variant &)> set;
		std::function<Variant(SG *, int)> get;
	};
	Transform moved;
	moved.origin = Vector3(1, 2, 3);
	Ref<CubeMap> cube = memnew(CubeMap);
	Ref<ImageTexture> tex = memnew(ImageTexture);
	const Row rows[] = {
		{ SG::NODE_SCALAR_CONST, "n.type!=NODE_SCALAR_CONST", "0", 2.5, 0.0,
		        [](SG *g, int id, const Variant &v) { g->scalar_const_node_set_value(FRG, id, v); },
		        [](SG *g, int id) { return Variant(g->scalar_const_node_get_value(FRG, id)); } },
		{ SG::NODE_VEC_CONST, "n.type!=NODE_VEC_CONST", "Vector3()", Vector3(1, 2, 3), Vector3(),
		        [](SG *g, int id, const Variant &v) { g->vec_const_node_set_value(FRG, id, v); },
		        [](SG *g, int id) { return Variant(g->vec_const_node_get_value(FRG, id)); } },
		{ SG::NODE_RGB_CONST, "n.type!=NODE_RGB_CONST", "Color()", Color(1, 0.5, 0, 0.25), Color(),
		        [](SG *g, int id, const Variant &v) { g->rgb_const_node_set_value(FRG, id, v); },
		        [](SG *g, int id) { return Variant(g->rgb_const_node_get_value(FRG, id)); } },
		{ SG::NODE_XFORM_CONST, "n.type!=NODE_XFORM_CONST", "Transform()", moved, Transform(),
		        [](SG *g, int id, const Variant &v) { g->xform_const_node_set_value(FRG, id, v); },
		        [](SG *g, int id) { return Variant(g->xform_const_node_get_value(FRG, id)); } },
		{ SG::NODE_SCALAR_OP, "n.type!=NODE_SCALAR_OP", "SCALAR_MAX_OP", 42, 0, // operators are not range-checked
		        [](SG *g, int id, const Variant &v) { g->scalar_op_node_set_op(FRG, id, SG::ScalarOp(int(v))); },
		        [](SG *g, int id) { return Variant(g->scalar_op_node_get_op(FRG, id)); } },
		{ SG::NODE_VEC_OP, "n.type!=NODE_VEC_OP", "VEC_MAX_OP", SG::VEC_OP_CROSS, 0,
		        [](SG *g, int id, const Variant &v) { g->vec_op_node_set_op(FRG, id, SG::VecOp(int(v))); },
		        [](SG *g, int id) { return Variant(g->vec_op_node_get_op(FRG, id)); } },
		{ SG::NODE_VEC_SCALAR_OP, "n.type!=NODE_VEC_SCALAR_OP", "VEC_SCALAR_MAX_OP", SG::VEC_SCALAR_OP_POW, 0,
		        [](SG *g, int id, const Variant &v) { g->vec_scalar_op_node_set_op(FRG, id, SG::VecScalarOp(int(v))); },
		        [](SG *g, int id) { return Variant(g->vec_scalar_op_node_get_op(FRG, id)); } },
		{ SG::NODE_RGB_OP, "n.type!=NODE_RGB_OP", "RGB_MAX_OP", SG::RGB_OP_BURN, 0,
		        [](SG *g, int id, const Variant &v) { g->rgb_op_node_set_op(FRG, id, SG::RGBOp(int(v))); },
		        [](SG *g, int id) { return Variant(g->rgb_op_node_get_op(FRG, id)); } },
		{ SG::NODE_XFORM_VEC_MULT, "n.type!=NODE_XFORM_VEC_MULT && n.type!=NODE_XFORM_VEC_INV_MULT", "false", true, false,
		        [](SG *g, int id, const Variant &v) { g->xform_vec_mult_node_set_no_translation(FRG, id, v); },
		        [](SG *g, int id) { return Variant(g->xform_vec_mult_node_get_no_translation(FRG, id)); } },
		{ SG::NODE_XFORM_VEC_INV_MULT, "n.type!=NODE_XFORM_VEC_MULT && n.type!=NODE_XFORM_VEC_INV_MULT", "false", true, false,
		        [](SG *g, int id, const Variant &v) { g->xform_vec_mult_node_set_no_translation(FRG, id, v); },
		        [](SG *g, int id) { return Variant(g->xform_vec_mult_node_get_no_translation(FRG, id)); } },
		{ SG::NODE_SCALAR_FUNC, "n.type!=NODE_SCALAR_FUNC", "SCALAR_MAX_FUNC", SG::SCALAR_FUNC_NEGATE, 0,
		        [](SG *g, int id, const Variant &v) { g->scalar_func_node_set_function(FRG, id, SG::ScalarFunc(int(v))); },
		        [](SG *g, int id) { return Variant(g->scalar_func_node_get_function(FRG, id)); } },
		{ SG::NODE_VEC_FUNC, "n.type!=NODE_VEC_FUNC", "VEC_MAX_FUNC", SG::VEC_FUNC_HSV2RGB, 0,
		        [](SG *g, int id, const Variant &v) { g->vec_func_node_set_function(FRG, id, SG::VecFunc(int(v))); },
		        [](SG *g, int id) { return Variant(g->vec_func_node_get_function(FRG, id)); } },
		{ SG::NODE_SCALAR_INPUT, "n.type!=NODE_SCALAR_INPUT", "0", -1.5, 0.0,
		        [](SG *g, int id, const Variant &v) { g->scalar_input_node_set_value(FRG, id, v); },
		        [](SG *g, int id) { return Variant(g->scalar_input_node_get_value(FRG, id)); } },
		{ SG::NODE_VEC_INPUT, "n.type!=NODE_VEC_INPUT", "Vector3()", Vector3(0, 0, 7), Vector3(),
		        [](SG *g, int id, const Variant &v) { g->vec_input_node_set_value(FRG, id, v); },
		        [](SG *g, int id) { return Variant(g->vec_input_node_get_value(FRG, id)); } },
		{ SG::NODE_RGB_INPUT, "n.type!=NODE_RGB_INPUT", "Color()", Color(0, 1, 0), Color(),
		        [](SG *g, int id, const Variant &v) { g->rgb_input_node_set_value(FRG, id, v); },
		        [](SG *g, int id) { return Variant(g->rgb_input_node_get_value(FRG, id)); } },
		{ SG::NODE_XFORM_INPUT, "n.type!=NODE_XFORM_INPUT", "Transform()", moved, Transform(),
		        [](SG *g, int id, const Variant &v) { g->xform_input_node_set_value(FRG, id, v); },
		        [](SG *g, int id) { return Variant(g->xform_input_node_get_value(FRG, id)); } },
		{ SG::NODE_TEXTURE_INPUT, "n.type!=NODE_TEXTURE_INPUT", "Ref<Texture>()", tex, Variant(Ref<Texture>()),
		        [](SG *g, int id, const Variant &v) { g->texture_input_node_set_value(FRG, id, Ref<Texture>(v)); },
		        [](SG *g, int id) { return Variant(g->texture_input_node_get_value(FRG, id)); } },
		{ SG::NODE_CUBEMAP_INPUT, "n.type!=NODE_CUBEMAP_INPUT", "Ref<CubeMap>()", cube, Variant(Ref<CubeMap>()),
		        [](SG *g, int id, const Variant &v) { g->cubemap_input_node_set_value(FRG, id, Ref<CubeMap>(v)); },
		        [](SG *g, int id) { return Variant(g->cubemap_input_node_get_value(FRG, id)); } },
		{ SG::NODE_COMMENT, "n.type!=NODE_COMMENT", "String()", "note", "",
		        [](SG *g, int id, const Variant &v) { g->comment_node_set_text(FRG, id, v); },
		        [](SG *g, int id) { return Variant(g->comment_node_get_text(FRG, id)); } },
		{ SG::NODE_SCREEN_TEX, "n.type!=NODE_TEXTURE_INPUT && n.type!=NODE_SCREEN_TEX", "0", 3, 0,
		        [](SG *g, int id, const Variant &v) { g->texture_node_set_filter_size(FRG, id, v); },
		        [](SG *g, int id) { return Variant(g->texture_node_get_filter_size(FRG, id)); } },
		{ SG::NODE_SCREEN_TEX, "n.type!=NODE_TEXTURE_INPUT && n.type!=NODE_SCREEN_TEX", "0", 0.5, 0.0,
		        [](SG *g, int id, const Variant &v) { g->texture_node_set_filter_strength(FRG, id, v); },
		        [](SG *g, int id) { return Variant(g->texture_node_get_filter_strength(FRG, id)); } },
	};
	for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
		const Row &row = rows[i];
		SCOPED_TRACE(row.check);
		Ref<SG> g = memnew(MaterialShaderGraph);
		g->node_add(FRG, row.type, 2);
		// A node of another type: the output node fits no family.
		MessageQueue::get_singleton()->flush();
		{
			ReportCapture cap;
			EXPECT_EQ(row.get(g.ptr(), 2), row.initial);
			row.set(g.ptr(), 2, row.value);
			EXPECT_EQ(row.get(g.ptr(), 2), row.value);
			EXPECT_TRUE(cap.empty());
		}
		EXPECT_EQ(g->is_update_pending(), row.type != SG::NODE_COMMENT);
		MessageQueue::get_singleton()->flush();

		ReportCapture cap;
		row.set(g.ptr(), 0, row.value);
		Variant failed = row.get(g.ptr(), 0);
		row.set(g.ptr(), 9, row.value);
		row.get(g.ptr(), 9);
		std::string cond = std::string("Condition ' ") + row.check + " ' is true.";
		std::string missing = "Condition ' !shader[p_type].node_map.has(p_id) ' is true.";
		EXPECT_EQ(cap.texts(), (std::vector<std::string>{ cond, cond + " returned: " + row.failure, missing, missing + " returned: " + row.failure }));
		EXPECT_FALSE(g->is_update_pending());
		if (row.initial.get_type() != Variant::NIL) {
			EXPECT_EQ(failed.get_type(), row.initial.get_type());
		}
	}
}

TEST_F(ShaderGraphTest, ParameterEdges) {
	Ref<SG> g = memnew(MaterialShaderGraph);
	g->node_add(FRG, SG::NODE_SCALAR_OP, 2);
	g->node_add(FRG, SG::NODE_SCALAR_FUNC, 3);
	g->node_add(FRG, SG::NODE_VEC_FUNC, 4);
	g->node_add(FRG, SG::NODE_SCREEN_TEX, 5);
	g->node_add(FRG, SG::NODE_TEXTURE_INPUT, 6);
	g->node_add(FRG, SG::NODE_SCALAR_INPUT, 7);
	MessageQueue::get_singleton()->flush();

	// Ids taken as reals truncate toward zero.
	g->scalar_op_node_set_op(FRG, 2.7, SG::SCALAR_OP_POW);
	EXPECT_EQ(g->scalar_op_node_get_op(FRG, 2.2), SG::SCALAR_OP_POW);
	{
		ReportCapture cap;
		g->scalar_op_node_set_op(FRG, -0.5, SG::SCALAR_OP_POW);
		EXPECT_EQ(cap.texts(), (std::vector<std::string>{ "Condition ' n.type!=NODE_SCALAR_OP ' is true." }));
		g->scalar_op_node_set_op(FRG, NAN, SG::SCALAR_OP_POW);
		g->scalar_op_node_set_op(FRG, 1e30, SG::SCALAR_OP_POW);
		EXPECT_EQ(cap.count(), 3u);
	}

	struct FuncRow {
		int node, value;
		bool stored;
	};
	const FuncRow funcs[] = { { 3, 20, false }, { 3, -1, false }, { 3, 19, true }, { 4, 6, false }, { 4, 5, true } };
	for (const FuncRow &row : funcs) {
		ReportCapture cap;
		if (row.node == 3) {
			g->scalar_func_node_set_function(FRG, 3, SG::ScalarFunc(row.value));
			EXPECT_EQ(g->scalar_func_node_get_function(FRG, 3) == row.value, row.stored);
		} else {
			g->vec_func_node_set_function(FRG, 4, SG::VecFunc(row.value));
			EXPECT_EQ(g->vec_func_node_get_function(FRG, 4) == row.value, row.stored);
		}
		std::string text = row.node == 3 ? "Index func out of size (SCALAR_MAX_FUNC)." : "Index func out of size (VEC_MAX_FUNC).";
		EXPECT_EQ(cap.texts(), row.stored ? std::vector<std::string>{} : std::vector<std::string>{ text });
	}

	// The filter: strength leaves the size; a texture input node has no filter to index.
	g->texture_node_set_filter_size(FRG, 5, 4);
	g->texture_node_set_filter_strength(FRG, 5, 0.5);
	EXPECT_EQ(g->texture_node_get_filter_size(FRG, 5), 4);
	EXPECT_FLOAT_EQ(g->texture_node_get_filter_strength(FRG, 5), 0.5);
	MessageQueue::get_singleton()->flush();
	{
		ReportCapture cap;
		g->texture_node_set_filter_size(FRG, 6, 4);
		EXPECT_EQ(g->texture_node_get_filter_size(FRG, 6), 0);
		g->texture_node_set_filter_strength(FRG, 6, 1);
		EXPECT_EQ(g->texture_node_get_filter_strength(FRG, 6), 0);
		const std::string c = "Condition ' n.type!=NODE_SCREEN_TEX ' is true.";
		EXPECT_EQ(cap.texts(), (std::vector<std::string>{ c, c + " returned: 0", c, c + " returned: 0" }));
		EXPECT_FALSE(g->is_update_pending());
	}

	// Ramps and curves on any node; sizes must agree.
	DVector<Color> colors;
	colors.push_back(Color(1, 0, 0));
	colors.push_back(Color(0, 1, 0));
	DVector<real_t> offsets;
	offsets.push_back(0.9);
	offsets.push_back(0.1); // kept unsorted
	{
		ReportCapture cap;
		DVector<real_t> one;
		one.push_back(0);
		g->color_ramp_node_set_ramp(FRG, 2, colors, one);
		EXPECT_EQ(cap.texts(), (std::vector<std::string>{ "Condition ' p_colors.size()!=p_offsets.size() ' is true." }));
		EXPECT_EQ(g->color_ramp_node_get_colors(FRG, 9).size(), 0);
		EXPECT_EQ(cap.last().error, "Condition ' !shader[p_type].node_map.has(p_id) ' is true. returned: DVector<Color>()");
		EXPECT_EQ(g->curve_map_node_get_points(FRG, 9).size(), 0);
		EXPECT_EQ(cap.last().error, "Condition ' !shader[p_type].node_map.has(p_id) ' is true. returned: DVector<Vector2>()");
	}
	g->color_ramp_node_set_ramp(FRG, 2, colors, offsets);
	EXPECT_EQ(g->color_ramp_node_get_colors(FRG, 2)[1], Color(0, 1, 0));
	EXPECT_FLOAT_EQ(g->color_ramp_node_get_offsets(FRG, 2)[0], 0.9);
	DVector<Vector2> points;
	points.push_back(Vector2(0.5, 0.25));
	g->curve_map_node_set_points(FRG, 3, points);
	EXPECT_EQ(g->curve_map_node_get_points(FRG, 3)[0], Vector2(0.5, 0.25));

	// Uniform names: identifiers only, unique across the graphs.
	{
		ReportCapture cap;
		g->input_node_set_name(FRG, 7, "2d");
		g->input_node_set_name(FRG, 7, "");
		EXPECT_EQ(cap.texts(), (std::vector<std::string>(2, "Condition ' !p_name.is_valid_identifier() ' is true.")));
	}
	g->input_node_set_name(FRG, 7, "Scalar");
	EXPECT_EQ(str(g->input_node_get_name(FRG, 7)), "Scalar"); // its own name is no clash
	g->input_node_set_name(FRG, 7, "Tex");
	EXPECT_EQ(str(g->input_node_get_name(FRG, 7)), "Tex_2");
	g->node_add(VTX, SG::NODE_SCALAR_INPUT, 3);
	g->input_node_set_name(VTX, 3, "Tex");
	EXPECT_EQ(str(g->input_node_get_name(VTX, 3)), "Tex_3");
	EXPECT_EQ(str(g->input_node_get_name(FRG, 5)), ""); // any type reads
}

TEST_F(ShaderGraphTest, DefaultsAndState) {
	Ref<SG> g = memnew(MaterialShaderGraph);
	g->node_add(FRG, SG::NODE_RGB_OP, 2);
	g->connect_node(FRG, 1, 0, 2, 1); // so the runs add no nil default for slot 1
	g->node_add(LGT, SG::NODE_TIME, 3);
	g->node_set_pos(FRG, 2, Vector2(5, 6));
	g->rgb_op_node_set_op(FRG, 2, SG::RGB_OP_BURN);
	g->default_set_value(FRG, 2, 2, Vector3(1, 1, 1));
	g->default_set_value(FRG, 2, 0, 0.5);
	MessageQueue::get_singleton()->flush();

	g->default_set_value(FRG, 2, 7, Variant()); // no default there: nothing, yet an update
	EXPECT_TRUE(g->is_update_pending());
	EXPECT_EQ(g->default_get_value(FRG, 2, 7), Variant());
	EXPECT_EQ(g->default_get_value(FRG, 2, 0), Variant(0.5));

	Dictionary state = g->node_get_state(FRG, 2);
	EXPECT_EQ(state["pos"], Variant(Vector2(5, 6)));
	EXPECT_EQ(int(state["param1"]), SG::RGB_OP_BURN);
	EXPECT_EQ(state["param2"], Variant());
	Array keys = state["default_keys"];
	ASSERT_EQ(keys.size(), 2);
	EXPECT_EQ(int(keys[0]), 0);
	EXPECT_EQ(int(keys[1]), 2);
	EXPECT_EQ(state[2], Variant(Vector3(1, 1, 1)));

	// Onto a node of another type and graph: position, parameters and listed defaults; others stay.
	g->default_set_value(LGT, 3, 5, 9);
	MessageQueue::get_singleton()->flush();
	g->node_set_state(LGT, 3, state);
	EXPECT_FALSE(g->is_update_pending());
	EXPECT_EQ(g->node_get_pos(LGT, 3), Vector2(5, 6));
	EXPECT_EQ(g->default_get_value(LGT, 3, 0), Variant(0.5));
	EXPECT_EQ(g->default_get_value(LGT, 3, 2), Variant(Vector3(1, 1, 1)));
	EXPECT_EQ(g->default_get_value(LGT, 3, 5), Variant(9));
	EXPECT_EQ(Dictionary(g->node_get_state(LGT, 3))["param1"], state["param1"]);

	// A missing key refuses the whole state, in key order; a non-dictionary counts as empty.
	const char *required[] = { "pos", "param1", "param2", "default_keys" };
	for (int missing = 0; missing < 4; missing++) {
		Dictionary partial = state.copy();
		partial["pos"] = Vector2(-1, -1);
		partial.erase(required[missing]);
		ReportCapture cap;
		g->node_set_state(LGT, 3, partial);
		EXPECT_EQ(cap.texts(), (std::vector<std::string>{ std::string("Condition ' !d.has(\"") + required[missing] + "\") ' is true." }));
		EXPECT_EQ(g->node_get_pos(LGT, 3), Vector2(5, 6));
	}
	{
		ReportCapture cap;
		g->node_set_state(LGT, 3, 12);
		EXPECT_EQ(cap.texts(), (std::vector<std::string>{ "Condition ' !d.has(\"pos\") ' is true." }));
	}

	ReportCapture cap;
	g->default_set_value(SG::ShaderType(3), 2, 0, 1);
	g->default_set_value(FRG, 9, 0, 1);
	EXPECT_EQ(g->default_get_value(SG::ShaderType(3), 2, 0), Variant());
	EXPECT_EQ(g->default_get_value(FRG, 9, 0), Variant());
	EXPECT_EQ(g->node_get_state(FRG, 9), Variant());
	g->node_set_state(SG::ShaderType(-1), 2, state);
	EXPECT_EQ(cap.texts(), (std::vector<std::string>{
	                               "Index p_which out of size (3).",
	                               "Condition ' !shader[p_which].node_map.has(p_id) ' is true.",
	                               "Index p_which out of size (3).",
	                               "Condition ' !shader[p_which].node_map.has(p_id) ' is true. returned: Variant()",
	                               "Condition ' !shader[p_type].node_map.has(p_id) ' is true. returned: Variant()",
	                               "Index p_type out of size (3).",
	                       }));
}

/* ---------------------------------------------------------------- code generation */

/* An update the queue refused (at the end of a runaway flush) is asked for
 * again by the next change. */
TEST_F(ShaderGraphTest, AnUpdateTheQueueRefusedIsAskedForAgain) {
	Ref<SG> g = memnew(MaterialShaderGraph);
	ASSERT_EQ(ask_for_an_update_the_queue_refuses([&g]() { g->node_add(FRG, SG::NODE_TIME, 10); }), 1);
	EXPECT_EQ(take_codes(g).size(), 0u);
	g->node_add(FRG, SG::NODE_TIME, 11);
	EXPECT_TRUE(g->is_update_pending());
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(take_codes(g).size(), 1u);
	EXPECT_FALSE(g->is_update_pending());
}

TEST_F(ShaderGraphTest, UpdatesCoalesceIntoOneRun) {
	Ref<SG> g = memnew(MaterialShaderGraph);
	UpdateCounter *counter = memnew(UpdateCounter);
	g->connect("updated", counter, "_updated");
	for (int i = 0; i < 10; i++)
		g->node_add(FRG, SG::NODE_TIME, 10 + i);
	EXPECT_TRUE(g->is_update_pending());
	EXPECT_EQ(take_codes(g).size(), 0u);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(take_codes(g).size(), 1u);
	EXPECT_EQ(counter->updates, 1);
	EXPECT_FALSE(g->is_update_pending());
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(counter->updates, 1);

	g->node_set_pos(FRG, 10, Vector2(1, 1)); // the next edit queues a new run
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(counter->updates, 2);
	memdelete(counter);

	// A graph freed before the flush: the queued call is dropped.
	{
		Ref<SG> gone = memnew(CanvasItemShaderGraph);
		gone->node_add(VTX, SG::NODE_TIME, 2);
	}
	scene_servers()->visual.rec.calls.clear();
	MessageQueue::get_singleton()->flush();
	for (const RecordedCall &c : scene_servers()->visual.rec.calls)
		EXPECT_NE(c.name, "shader_set_code");
}

TEST_F(ShaderGraphTest, CyclicGraphs) {
	for (int n : { 2, 3, 3000 }) {
		SCOPED_TRACE(n);
		Ref<SG> g = memnew(MaterialShaderGraph);
		UpdateCounter *counter = memnew(UpdateCounter);
		g->connect("updated", counter, "_updated");
		g->node_add(VTX, SG::NODE_VEC_CONST, 99999); // an acyclic vertex graph still gets generated
		for (int i = 0; i < n; i++)
			g->node_add(FRG, SG::NODE_VEC_FUNC, 10 + i);
		for (int i = 0; i < n; i++)
			ASSERT_EQ(g->connect_node(FRG, 10 + i, 0, 10 + (i + 1) % n, 0), OK);
		g->connect_node(FRG, 10, 0, 0, 0);
		MessageQueue::get_singleton()->flush();
		EXPECT_EQ(g->get_graph_error(FRG), SG::GRAPH_ERROR_CYCLIC);
		EXPECT_EQ(g->get_graph_error(VTX), SG::GRAPH_OK);
		EXPECT_EQ(g->get_graph_error(LGT), SG::GRAPH_OK);
		EXPECT_EQ(take_codes(g).size(), 0u); // nothing handed over
		EXPECT_EQ(counter->updates, 1);

		// Broken, the cycle clears at the next run.
		g->disconnect_node(FRG, 10 + n - 1, 0, 10, 0);
		MessageQueue::get_singleton()->flush();
		EXPECT_EQ(g->get_graph_error(FRG), SG::GRAPH_OK);
		EXPECT_EQ(take_codes(g).size(), 1u);
		memdelete(counter);
	}
}

TEST_F(ShaderGraphTest, StoppedRuns) {
	struct Row {
		int src, src_slot, dst, dst_slot;
		std::string text;
	};
	const Row rows[] = {
		{ 77, 0, 2, 0, "Condition ' !G ' is true." },
		{ 3, 1, 2, 0, "Index src_slot out of size (get_node_output_slot_count(get_mode(),p_type,G->get().type))." },
		{ 3, -1, 2, 0, "Index src_slot out of size (get_node_output_slot_count(get_mode(),p_type,G->get().type))." },
		{ 3, 0, 2, 1, "Index dst_slot out of size (get_node_input_slot_count(get_mode(),p_type,dst.type))." },
		{ 3, 0, 0, 11, "Index dst_slot out of size (get_node_input_slot_count(get_mode(),p_type,dst.type))." },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.text);
		Ref<RawGraph> g = memnew(RawGraph);
		UpdateCounter *counter = memnew(UpdateCounter);
		g->connect("updated", counter, "_updated");
		g->node_add(FRG, SG::NODE_VEC_FUNC, 2);
		g->node_add(FRG, SG::NODE_VEC_CONST, 3);
		g->connect_node(LGT, 1, 0, 0, 0);
		MessageQueue::get_singleton()->flush();
		take_codes(g);
		counter->updates = 0;
		g->raw_connect(FRG, row.src, row.src_slot, row.dst, row.dst_slot);
		g->raw_connect(LGT, 1, 0, 0, 0); // the light graph would be cyclic, were it reached
		g->raw_connect(LGT, 0, 0, 1, 0);
		g->node_set_pos(VTX, 0, Vector2());
		ReportCapture cap;
		MessageQueue::get_singleton()->flush();
		ASSERT_EQ(cap.count(), 1u);
		EXPECT_EQ(cap.last().error, row.text);
		EXPECT_EQ(cap.last().function, "_update_shader");
		EXPECT_EQ(take_codes(g).size(), 0u);
		EXPECT_EQ(counter->updates, 0);
		EXPECT_EQ(g->get_graph_error(LGT), SG::GRAPH_OK); // not reached
		EXPECT_FALSE(g->is_update_pending());
		memdelete(counter);
	}
}

TEST_F(ShaderGraphTest, EveryInputAndOutputRow) {
	const Shader::Mode modes[] = { Shader::MODE_MATERIAL, Shader::MODE_CANVAS_ITEM };
	const SG::NodeType readers[] = { SG::NODE_SCALAR_FUNC, SG::NODE_VEC_FUNC, SG::NODE_XFORM_MULT };
	const SG::NodeType writers[] = { SG::NODE_SCALAR_CONST, SG::NODE_VEC_CONST, SG::NODE_XFORM_CONST };
	int rows_seen = 0;
	for (Shader::Mode mode : modes) {
		for (SG::ShaderType type : { VTX, FRG, LGT }) {
			List<SG::SlotInfo> info;
			SG::get_input_output_node_slot_info(mode, type, &info);
			int in_k = 0, out_k = 0;
			for (List<SG::SlotInfo>::Element *E = info.front(); E; E = E->next()) {
				const SG::SlotInfo &slot = E->get();
				SCOPED_TRACE(str(slot.name));
				Ref<SG> g = mode == Shader::MODE_MATERIAL ? Ref<SG>(memnew(MaterialShaderGraph)) : Ref<SG>(memnew(CanvasItemShaderGraph));
				std::string text;
				std::string expected;
				const char *type_name = SG::get_slot_type_name(slot.type);
				if (slot.dir == SG::SLOT_IN) {
					g->node_add(type, readers[slot.type], 5);
					ASSERT_EQ(g->connect_node(type, 1, in_k, 5, 0), OK);
					text = generated(g, type);
					std::string var = "nd1sl" + std::to_string(in_k);
					expected = std::string(type_name) + " " + var + "=";
					EXPECT_NE(text.find(expected), std::string::npos) << text;
					bool read = text.find("(" + var + ")") != std::string::npos || text.find("=" + var + "*") != std::string::npos;
					EXPECT_TRUE(read) << text;
					in_k++;
				} else {
					g->node_add(type, writers[slot.type], 5);
					ASSERT_EQ(g->connect_node(type, 5, 0, 0, out_k), OK);
					text = generated(g, type);
					EXPECT_NE(text.find("=nd5sl0"), std::string::npos) << text;
					out_k++;
				}
				rows_seen++;
			}
		}
	}
	EXPECT_EQ(rows_seen, 105);

	// The whole lines, in a sample of rows with postfixes and prologue lines.
	struct Row {
		Shader::Mode mode;
		SG::ShaderType type;
		bool input;
		int slot;
		std::string line;
	};
	const Row lines[] = {
		{ Shader::MODE_MATERIAL, VTX, true, 4, "vec3 SRC_COLOR=COLOR.rgb;\nvec3 nd1sl4=SRC_COLOR;\n" },
		{ Shader::MODE_MATERIAL, VTX, true, 5, "float SRC_ALPHA=COLOR.a;\nfloat nd1sl5=SRC_ALPHA;\n" },
		{ Shader::MODE_MATERIAL, VTX, true, 6, "vec3 SRC_UV=vec3(UV,0);\nvec3 nd1sl6=SRC_UV;\n" },
		{ Shader::MODE_MATERIAL, VTX, true, 7, "vec3 SRC_UV2=vec3(UV2,0);\nvec3 nd1sl7=SRC_UV2;\n" },
		{ Shader::MODE_MATERIAL, VTX, true, 8, "mat4 nd1sl8=WORLD_MATRIX;\n" },
		{ Shader::MODE_MATERIAL, FRG, true, 2, "vec3 IN_NORMAL=NORMAL;\nvec3 nd1sl2=IN_NORMAL;\n" },
		{ Shader::MODE_MATERIAL, FRG, true, 5, "vec3 nd1sl5=vec3(UV,0);\n" },
		{ Shader::MODE_CANVAS_ITEM, VTX, true, 1, "vec3 SRC_UV=vec3(UV,0);\nvec3 nd1sl1=SRC_UV;\n" },
		{ Shader::MODE_CANVAS_ITEM, VTX, true, 2, "vec3 nd1sl2=SRC_COLOR.rgb;\n" },
		{ Shader::MODE_CANVAS_ITEM, LGT, true, 6, "float nd1sl6=LIGHT_HEIGHT;\n" },
		{ Shader::MODE_MATERIAL, VTX, false, 4, "UV=nd5sl0.xy;\n" },
		{ Shader::MODE_MATERIAL, FRG, false, 10, "DISCARD=nd5sl0>0.5;\nDIFFUSE=DIFFUSE_OUT;\n" },
		{ Shader::MODE_MATERIAL, FRG, false, 1, "ALPHA_OUT=nd5sl0;\nDIFFUSE_ALPHA=vec4(DIFFUSE_OUT,ALPHA_OUT);\n" },
		{ Shader::MODE_MATERIAL, LGT, false, 1, "SHADOW=nd5sl0;\n" },
		{ Shader::MODE_CANVAS_ITEM, VTX, false, 0, "VERTEX=nd5sl0.xy;\n" },
		{ Shader::MODE_CANVAS_ITEM, FRG, false, 1, "COLOR.a=nd5sl0;\n" },
		{ Shader::MODE_CANVAS_ITEM, LGT, false, 2, "SHADOW.rgb=nd5sl0;\n" },
	};
	for (const Row &row : lines) {
		SCOPED_TRACE(row.line);
		Ref<SG> g = row.mode == Shader::MODE_MATERIAL ? Ref<SG>(memnew(MaterialShaderGraph)) : Ref<SG>(memnew(CanvasItemShaderGraph));
		SG::SlotType slot_type;
		std::string text;
		if (row.input) {
			slot_type = SG::get_node_output_slot_type(row.mode, row.type, SG::NODE_INPUT, row.slot);
			g->node_add(row.type, readers[slot_type], 5);
			ASSERT_EQ(g->connect_node(row.type, 1, row.slot, 5, 0), OK);
			text = generated(g, row.type);
			EXPECT_EQ(text.rfind(row.line, 0), 0u) << text; // the declarations open the text
		} else {
			slot_type = SG::get_node_input_slot_type(row.mode, row.type, SG::NODE_OUTPUT, row.slot);
			g->node_add(row.type, writers[slot_type], 5);
			ASSERT_EQ(g->connect_node(row.type, 5, 0, 0, row.slot), OK);
			text = generated(g, row.type);
			ASSERT_GE(text.size(), row.line.size());
			EXPECT_EQ(text.substr(text.size() - row.line.size()), row.line) << text;
		}
	}
}

TEST_F(ShaderGraphTest, GoldenTexts) {
	struct Row {
		const char *name;
		SG::ShaderType type;
		std::function<void(RawGraph *)> build;
		std::string text;
		std::vector<std::string> reports = {};
	};
	const Row rows[] = {
		{ "output node alone", FRG, [](RawGraph *) {},
		        "vec3 DIFFUSE_OUT=vec3(0,0,0);\nfloat ALPHA_OUT=0;\nDIFFUSE=DIFFUSE_OUT;\n" },
		{ "output node alone, vertex", VTX, [](RawGraph *) {}, "" },
		{ "the worked example", FRG,
		        [](RawGraph *g) {
		            g->node_add(FRG, SG::NODE_VEC_OP, 3);
		            g->connect_node(FRG, 1, 2, 3, 0);
		            g->default_set_value(FRG, 3, 1, Vector3(0.5, 0.5, 0.5));
		            g->connect_node(FRG, 3, 0, 0, 0);
		        },
		        "vec3 IN_NORMAL=NORMAL;\nvec3 nd1sl2=IN_NORMAL;\nvec3 DIFFUSE_OUT=vec3(0,0,0);\nfloat ALPHA_OUT=0;\n"
		        "vec3 nd3sl1def=vec3(0.5, 0.5, 0.5);\nvec3 nd3sl0=nd1sl2+nd3sl1def;\nDIFFUSE_OUT=nd3sl0;\nDIFFUSE=DIFFUSE_OUT;\n" },
		{ "used inputs in descending order, each declared once", VTX,
		        [](RawGraph *g) {
		            g->node_add(VTX, SG::NODE_VEC_OP, 2);
		            g->connect_node(VTX, 1, 0, 2, 0);
		            g->connect_node(VTX, 1, 4, 2, 1);
		            g->connect_node(VTX, 1, 4, 0, 6);
		            g->connect_node(VTX, 2, 0, 0, 0);
		        },
		        "vec3 SRC_COLOR=COLOR.rgb;\nvec3 nd1sl4=SRC_COLOR;\nvec3 nd1sl0=SRC_VERTEX;\nvec3 nd2sl0=nd1sl0+nd1sl4;\nVERTEX=nd2sl0;\nCOLOR.rgb=nd1sl4;\n" },
		{ "nodes visited after what they read, whatever their ids", LGT,
		        [](RawGraph *g) {
		            g->node_add(LGT, SG::NODE_VEC_FUNC, 2);
		            g->node_add(LGT, SG::NODE_VEC_FUNC, 3);
		            g->node_add(LGT, SG::NODE_VEC_CONST, 4);
		            g->vec_const_node_set_value(LGT, 4, Vector3(1, -0.25, 1.0 / 3));
		            g->connect_node(LGT, 4, 0, 3, 0);
		            g->connect_node(LGT, 3, 0, 2, 0);
		            g->connect_node(LGT, 2, 0, 0, 1);
		        },
		        "vec3 nd4sl0=vec3(1,-0.25,0.333333);\nvec3 nd3sl0=normalize(nd4sl0);\nvec3 nd2sl0=normalize(nd3sl0);\nSHADOW=nd2sl0;\n" },
		{ "defaults of every form, nil ones read as zero and identity", LGT,
		        [](RawGraph *g) {
		            g->node_add(LGT, SG::NODE_SCALAR_FUNC, 2);
		            g->node_add(LGT, SG::NODE_XFORM_MULT, 3);
		            g->node_add(LGT, SG::NODE_VEC_FUNC, 4);
		            Transform xform;
		            xform.basis = Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9);
		            xform.origin = Vector3(-1, 0.5, 10);
		            g->default_set_value(LGT, 3, 1, xform);
		            g->default_set_value(LGT, 2, 0, 2.5);
		        },
		        "float nd2sl0def=2.5;\nfloat nd2sl0=sin(nd2sl0def);\n"
		        "mat4 nd3sl0def=mat4(\n\tvec4(vec3(1,0,0),0),\n\tvec4(vec3(0,1,0),0),\n\tvec4(vec3(0,0,1),0),\n\tvec4(vec3(0,0,0),1)\n);\n"
		        "mat4 nd3sl1def=mat4(\n\tvec4(vec3(1,4,7),0),\n\tvec4(vec3(2,5,8),0),\n\tvec4(vec3(3,6,9),0),\n\tvec4(vec3(-1,0.5,10),1)\n);\n"
		        "mat4 nd3sl0=nd3sl0def*nd3sl1def;\n"
		        "vec3 nd4sl0def=vec3(0, 0, 0);\nvec3 nd4sl0=normalize(nd4sl0def);\n" },
		{ "an input slot past the rows is reported and left undeclared", LGT,
		        [](RawGraph *g) {
		            g->node_add(LGT, SG::NODE_VEC_FUNC, 2);
		            g->raw_connect(LGT, 1, 40, 2, 0);
		            g->connect_node(LGT, 1, 0, 0, 0);
		        },
		        "vec3 nd1sl0=NORMAL;\nLIGHT=nd1sl0;\nvec3 nd2sl0=normalize(nd1sl40);\n",
		        { "Condition ' !inputs_xlate.has(E->get()) ' is true. Continuing..:" } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Ref<RawGraph> g = memnew(RawGraph);
		row.build(g.ptr());
		g->node_set_pos(row.type, 0, Vector2(1, 1)); // an edit, for the graphs built of none
		ReportCapture cap;
		EXPECT_EQ(generated(g, row.type), row.text);
		EXPECT_EQ(cap.texts(), row.reports);
	}

	// Unconnected inputs without a stored default gain a nil one.
	Ref<RawGraph> g = memnew(RawGraph);
	g->node_add(FRG, SG::NODE_VEC_OP, 2);
	g->connect_node(FRG, 1, 0, 2, 1);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(g->default_count(FRG, 2), 1);
	Dictionary state = g->node_get_state(FRG, 2);
	EXPECT_EQ(Array(state["default_keys"]).size(), 1);
	EXPECT_EQ(state[0], Variant());
}

TEST_F(ShaderGraphTest, DefaultTexturesOfARun) {
	Ref<SG> g = memnew(MaterialShaderGraph);
	Ref<ImageTexture> tex = memnew(ImageTexture);
	Ref<CubeMap> cube = memnew(CubeMap);
	g->set_default_texture_param("stale", tex);
	g->node_add(FRG, SG::NODE_TEXTURE_INPUT, 2);
	g->node_add(FRG, SG::NODE_CUBEMAP_INPUT, 3);
	g->texture_input_node_set_value(FRG, 2, tex);
	g->cubemap_input_node_set_value(FRG, 3, cube);
	MessageQueue::get_singleton()->flush();
	List<StringName> names;
	g->get_default_texture_param_list(&names);
	ASSERT_EQ(names.size(), 1);
	EXPECT_EQ(str(names.front()->get()), "Tex");
	EXPECT_EQ(g->get_default_texture_param("Tex"), tex);
	EXPECT_TRUE(g->get_default_texture_param("Cube").is_null());
}
