// VisualInstance and GeometryInstance over the recording visual server: the
// calls of construction and destruction, of entering and leaving the world
// (and a world swap), the transform sent at the flush, each setter's calls
// inside the world and outside the tree, the flag and margin checks, the
// visibility the server sees under a hidden parent, and the transformed box.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/material.h"
#include "scene/resources/world.h"
#include "tests/scene/3d/test_geometry.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/report_capture.h"

namespace {

// Drives a TestGeometry node through its life and compares what reaches the recording server with
// literal lists of calls. The fixture builds a fresh tree and World for each test; a test clears
// the recording, acts, then reads back the instance calls in order. Transforms show up only after
// a tree iteration, while the other setters are compared right after the call. Clearing at the
// right moment matters, because a comparison covers everything recorded since the last clear.
typedef std::vector<std::pair<std::string, std::vector<Variant>>> Calls;

// Owns the tree, and owns the message queue only when it had to create one. A null own_queue means
// a queue already existed, and teardown must then leave it in place.
class VisualInstanceTest : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;
	SceneServers *s = nullptr;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<TestGeometry>();
		s = scene_servers();
		tree = memnew(SceneTree);
		tree->init();
		// Only the root keeps a reference to this World, so replacing it later destroys it and its
		// scenario. The swap test relies on that when it expects a free call.
		root()->set_world(Ref<World>(memnew(World)));
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		// Runs after the tree is gone but before the queue may be deleted, so messages still
		// pending do not carry over into the next test.
		MessageQueue::get_singleton()->flush();
		if (own_queue)
			memdelete(own_queue);
	}
	Viewport *root() { return tree->get_root(); }
	RID scenario() { return root()->find_world()->get_scenario(); }

	/* The recorded instance_* calls (and free), in order. */
	Calls instance_calls() const {
		Calls out;
		for (const RecordedCall &c : s->visual.rec.calls) {
			// The prefix has nine characters, so compare looks at exactly "instance_". Frees are
			// kept for every RID, not just instances, which is how a mesh or a scenario can appear
			// in the expected lists.
			if (c.name.compare(0, 9, "instance_") == 0 || c.name == "free")
				out.push_back({ c.name, c.args });
		}
		return out;
	}
};

// Gives the braced list a concrete type, which EXPECT_EQ could not deduce by itself. The call's
// parentheses also keep the commas inside the braces from splitting the macro's arguments.
Calls calls(std::initializer_list<std::pair<std::string, std::vector<Variant>>> p_calls) {
	return Calls(p_calls);
}

} // namespace

TEST_F(VisualInstanceTest, ConstructionEnteringLeavingAndFreeing) {
	s->clear_calls();
	TestGeometry *g = memnew(TestGeometry);
	RID i = g->get_instance();
	EXPECT_TRUE(i.is_valid());
	// The order is part of the check: the instance has to be created before its RID can be passed
	// to the calls that follow.
	EXPECT_EQ(instance_calls(), calls({ { "instance_create", {} }, { "instance_attach_object_instance_ID", { i, g->get_instance_ID() } }, { "instance_geometry_set_baked_light_texture_index", { i, 0 } }, { "instance_set_base", { i, g->get_mesh() } } }));
	EXPECT_EQ(g->call("_get_visual_instance_rid"), Variant(i));

	// Entering: the scenario, then the visibility; the transform at the flush.
	Transform at;
	at.origin = Vector3(1, 2, 3);
	g->set_transform(at);
	s->clear_calls();
	root()->add_child(g);
	EXPECT_EQ(instance_calls(), calls({ { "instance_set_scenario", { i, scenario() } }, { "instance_geometry_set_flag", { i, VisualServer::INSTANCE_FLAG_VISIBLE, true } } }));
	s->clear_calls();
	// A zero step is enough to flush the pending transform without advancing time.
	tree->iteration(0);
	EXPECT_EQ(instance_calls(), calls({ { "instance_set_transform", { i, at } } }));

	// A world swap leaves and enters again.
	s->clear_calls();
	// Must be read before the swap, since scenario() looks up the root's current World and would
	// return the new one afterwards.
	RID old_scenario = scenario();
	Ref<World> other = memnew(World);
	root()->set_world(other); // the old world goes in between
	// Leaving resets four links to the null RID. The same list serves the swap and the plain
	// removal below, so a change to what leaving sends alters both expectations.
	const Calls leave = calls({ { "instance_set_scenario", { i, RID() } }, { "instance_set_room", { i, RID() } }, { "instance_attach_skeleton", { i, RID() } }, { "instance_geometry_set_baked_light_sampler", { i, RID() } } });
	Calls swap = leave;
	swap.push_back({ "free", { old_scenario } });
	swap.push_back({ "instance_set_scenario", { i, other->get_scenario() } });
	swap.push_back({ "instance_geometry_set_flag", { i, VisualServer::INSTANCE_FLAG_VISIBLE, true } });
	EXPECT_EQ(instance_calls(), swap);

	s->clear_calls();
	root()->remove_child(g);
	EXPECT_EQ(instance_calls(), leave);
	s->clear_calls();
	// Both RIDs are copied out while the node lives, because the expected list below is built
	// after its deletion.
	RID mesh = g->get_mesh();
	memdelete(g);
	// The mesh goes first, then the instance. No leave calls appear, as the node was already out
	// of the tree.
	EXPECT_EQ(instance_calls(), calls({ { "free", { mesh } }, { "free", { i } } }));
}

TEST_F(VisualInstanceTest, EachSetterForwardsInsideTheWorldAndOutsideTheTree) {
	Ref<FixedMaterial> material = memnew(FixedMaterial);
	typedef GeometryInstance G;
	const RID m = material->get_rid();
	// Each row runs on the node left by the rows above it.
	const struct Row {
		const char *what;
		// Actions depend on row order: "billboard again" expects no call because the row before it
		// already set the flag, and "range end" expects 2 and 5 because the begin of 2 was left by
		// "range begin". Moving a row can change the expectations of later ones.
		std::function<void(TestGeometry *)> act;
		// An empty outside list means "same as inside", so it cannot express a row that sends
		// something inside and nothing outside. "hidden" needs its own list: two flag calls
		// inside, one outside.
		std::vector<std::pair<std::string, std::vector<Variant>>> inside, outside; // arguments after the instance
	} rows[] = {
		{ "layers", [](TestGeometry *g) { g->set_layer_mask(5); }, { { "instance_set_layer_mask", { 5 } } }, {} },
		{ "billboard", [](TestGeometry *g) { g->set_flag(G::FLAG_BILLBOARD, true); }, { { "instance_geometry_set_flag", { 1, true } } }, {} },
		{ "billboard again", [](TestGeometry *g) { g->set_flag(G::FLAG_BILLBOARD, true); }, {}, {} },
		{ "cast shadow unchanged", [](TestGeometry *g) { g->set_flag(G::FLAG_CAST_SHADOW, true); }, { { "instance_geometry_set_cast_shadows_setting", { 1 } } }, {} },
		{ "double sided", [](TestGeometry *g) { g->set_cast_shadows_setting(G::SHADOW_CASTING_SETTING_DOUBLE_SIDED); }, { { "instance_geometry_set_cast_shadows_setting", { 2 } } }, {} },
		{ "cast shadow resets it", [](TestGeometry *g) { g->set_flag(G::FLAG_CAST_SHADOW, true); }, { { "instance_geometry_set_cast_shadows_setting", { 1 } } }, {} },
		{ "cast shadow off", [](TestGeometry *g) { g->set_flag(G::FLAG_CAST_SHADOW, false); }, { { "instance_geometry_set_cast_shadows_setting", { 0 } }, { "instance_geometry_set_flag", { 3, false } } }, {} },
		{ "depth scale", [](TestGeometry *g) { g->set_flag(G::FLAG_DEPH_SCALE, true); }, { { "instance_geometry_set_flag", { 5, true } } }, {} },
		{ "hidden", [](TestGeometry *g) { g->set_flag(G::FLAG_VISIBLE, false); }, { { "instance_geometry_set_flag", { 0, false } }, { "instance_geometry_set_flag", { 0, false } } }, { { "instance_geometry_set_flag", { 0, false } } } },
		{ "baked light on", [](TestGeometry *g) { g->set_flag(G::FLAG_USE_BAKED_LIGHT, true); }, { { "instance_geometry_set_flag", { 7, true } }, { "instance_geometry_set_baked_light", { RID() } } }, { { "instance_geometry_set_flag", { 7, true } } } },
		{ "baked light off", [](TestGeometry *g) { g->set_flag(G::FLAG_USE_BAKED_LIGHT, false); }, { { "instance_geometry_set_flag", { 7, false } }, { "instance_geometry_set_baked_light", { RID() } } }, { { "instance_geometry_set_flag", { 7, false } } } },
		{ "range begin", [](TestGeometry *g) { g->set_draw_range_begin(2); }, { { "instance_geometry_set_draw_range", { 2.0f, 0.0f } } }, {} },
		{ "range end", [](TestGeometry *g) { g->set_draw_range_end(5); }, { { "instance_geometry_set_draw_range", { 2.0f, 5.0f } } }, {} },
		{ "negative margin", [](TestGeometry *g) { g->set_extra_cull_margin(-1); }, {}, {} },
		{ "zero margin", [](TestGeometry *g) { g->set_extra_cull_margin(0); }, { { "instance_set_extra_visibility_margin", { 0.0f } } }, {} },
		{ "material", [&](TestGeometry *g) { g->set_material_override(material); }, { { "instance_geometry_set_material_override", { m } } }, {} },
		{ "same material", [&](TestGeometry *g) { g->set_material_override(material); }, { { "instance_geometry_set_material_override", { m } } }, {} },
		{ "no material", [](TestGeometry *g) { g->set_material_override(Ref<Material>()); }, { { "instance_geometry_set_material_override", { RID() } } }, {} },
		{ "texture id", [](TestGeometry *g) { g->set_baked_light_texture_id(3); }, { { "instance_geometry_set_baked_light_texture_index", { 3 } } }, {} },
		{ "flag out of range", [](TestGeometry *g) { g->set_flag(G::FLAG_MAX, true); }, {}, {} },
	};
	// Its contents are not compared here; the next test checks the exact texts.
	ReportCapture reports; // the refused rows
	for (bool in_world : { true, false }) {
		// A new node for each pass, so the second pass starts from the defaults rather than from
		// the state the first one left.
		TestGeometry *g = memnew(TestGeometry);
		if (in_world) {
			root()->add_child(g);
			tree->iteration(0);
		}
		RID i = g->get_instance();
		for (const Row &row : rows) {
			SCOPED_TRACE(std::string(row.what) + (in_world ? " in the world" : " outside the tree"));
			s->clear_calls();
			row.act(g);
			Calls want;
			// Outside the tree a row sends what it sends inside, unless it lists otherwise.
			const auto &expected = (in_world || !row.outside.size()) ? row.inside : row.outside;
			for (const auto &c : expected) {
				// Puts the instance RID in front: the "layers" row's { 5 } becomes { i, 5 }.
				std::vector<Variant> args = { i };
				args.insert(args.end(), c.second.begin(), c.second.end());
				want.push_back({ c.first, args });
			}
			EXPECT_EQ(instance_calls(), want);
		}
		// The getters must agree with the last accepted row for each value, so refused rows leave
		// no trace.
		EXPECT_EQ(g->get_layer_mask(), 5u);
		EXPECT_TRUE(g->get_flag(G::FLAG_BILLBOARD));
		EXPECT_FALSE(g->get_flag(G::FLAG_CAST_SHADOW));
		EXPECT_EQ(g->get_cast_shadows_setting(), G::SHADOW_CASTING_SETTING_OFF);
		EXPECT_FALSE(g->get_flag(G::FLAG_VISIBLE));
		EXPECT_EQ(g->get_draw_range_begin(), 2.0f);
		EXPECT_EQ(g->get_draw_range_end(), 5.0f);
		EXPECT_EQ(g->get_extra_cull_margin(), 0.0f);
		EXPECT_EQ(g->get_baked_light_texture_id(), 3);
		memdelete(g);
	}
}

TEST_F(VisualInstanceTest, ReportsAndWhatTheServerSeesUnderAHiddenParent) {
	TestGeometry *g = memnew(TestGeometry);
	ReportCapture reports;
	g->set_extra_cull_margin(2);
	g->set_extra_cull_margin(-1);
	EXPECT_EQ(g->get_extra_cull_margin(), 2.0f);
	g->set_flag(GeometryInstance::FLAG_MAX, true);
	// Covers the lower bound; FLAG_MAX above covers the upper one. Both give the same report text,
	// hence the repeated entry below.
	EXPECT_FALSE(g->get_flag((GeometryInstance::Flags)-1));
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' p_margin<0 ' is true.", "Index p_flag out of size (FLAG_MAX).", "Index p_flag out of size (FLAG_MAX)." }));

	// Off as a setting, the cast-shadow flag reads off whatever is stored.
	g->set_cast_shadows_setting(GeometryInstance::SHADOW_CASTING_SETTING_OFF);
	EXPECT_FALSE(g->get_flag(GeometryInstance::FLAG_CAST_SHADOW));

	Spatial *parent = memnew(Spatial);
	parent->add_child(g);
	root()->add_child(parent);
	RID i = g->get_instance();
	s->clear_calls();
	parent->hide();
	EXPECT_EQ(instance_calls(), calls({ { "instance_geometry_set_flag", { i, VisualServer::INSTANCE_FLAG_VISIBLE, false } } }));
	// Hiding the parent changes what the server is told, not the node's own flag, so showing the
	// parent can send true again.
	EXPECT_TRUE(g->get_flag(GeometryInstance::FLAG_VISIBLE));
	s->clear_calls();
	parent->show();
	EXPECT_EQ(instance_calls(), calls({ { "instance_geometry_set_flag", { i, VisualServer::INSTANCE_FLAG_VISIBLE, true } } }));

	// The box through the global transform; an empty box sits at the origin.
	parent->set_transform(Transform(Matrix3().scaled(Vector3(2, 2, 2)), Vector3(10, 0, 0)));
	// With scale 2 and an offset of 10 in x, a local box from -1 to 1 on each axis starts at -1 *
	// 2 + 10 = 8 in x and at -2 in y and z, with size 2 * 2 = 4.
	EXPECT_EQ(g->get_transformed_aabb(), AABB(Vector3(8, -2, -2), Vector3(4, 4, 4)));
	g->set_box(AABB());
	g->set_translation(Vector3(0, 1, 0));
	// The child's offset of 1 in y is doubled by the parent's scale, giving (10, 2, 0) with no
	// size.
	EXPECT_EQ(AABB(g->call("get_transformed_aabb")), AABB(Vector3(10, 2, 0), Vector3()));
	EXPECT_EQ(AABB(g->call("get_aabb")), AABB());

	// Properties reach the indexed flags.
	s->clear_calls();
	g->set("geometry/billboard_y", true);
	g->set("layers", 3);
	EXPECT_TRUE(g->get_flag(GeometryInstance::FLAG_BILLBOARD_FIX_Y));
	EXPECT_EQ(instance_calls(), calls({ { "instance_geometry_set_flag", { i, VisualServer::INSTANCE_FLAG_BILLBOARD_FIX_Y, true } }, { "instance_set_layer_mask", { i, 3 } } }));
	// Still 0 from the OFF setting made earlier in this test.
	EXPECT_EQ(int(g->get("geometry/cast_shadow")), 0);
	EXPECT_FALSE(ObjectTypeDB::can_instance("VisualInstance"));
	EXPECT_FALSE(ObjectTypeDB::can_instance("GeometryInstance"));
	// The same 5 that the "depth scale" row expects as the flag sent to the server.
	EXPECT_EQ(int(ObjectTypeDB::get_integer_constant("GeometryInstance", "FLAG_DEPH_SCALE")), 5);
	// Deletes the child g along with its parent, so g needs no delete of its own.
	memdelete(parent);
}
