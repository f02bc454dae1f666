// The viewport's notification pass over the recording servers (exact call
// sequences on entering and leaving for the root, a nested viewport, one
// filling a control, one under a control without a canvas item and a render
// target), the collision-debug objects and contact drawing, the render-target
// mode with its texture, and the script interface against the class database.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/os/os.h"
#include "scene/gui/control.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "tests/scene/scene_servers.h"
#include "tests/servers/binding_check.h"
#include "tests/support/report_capture.h"

namespace {

using Calls = std::vector<std::vector<Variant>>;

/* Counts the "changed" signals of the texture it listens to. */
class ChangeCounter : public Object {
	OBJ_TYPE(ChangeCounter, Object);

public:
	int hits = 0;
	void _hit() { hits++; }
	// Bound by name, because the test connects the signal with the string "_hit"; SetUp()
	// registers the class for it.
	static void _bind_methods() { ObjectTypeDB::bind_method("_hit", &ChangeCounter::_hit); }
};

/* Each test makes its own tree, so the root's own entering and leaving are
 * recorded too. */
class ViewportPassTest : public testing::Test {
protected:
	// A test that destroys the tree itself sets this to null, and TearDown() then leaves it alone.
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;
	SceneServers *s = nullptr;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<ChangeCounter>();
		s = scene_servers();
		// The tree is only constructed here. Entering waits for init(), so that a test can clear
		// the recorded calls in between.
		tree = memnew(SceneTree);
	}
	// The tree goes first, since deferred calls left by it are then flushed while the queue still
	// exists. The servers are shared between tests, so canned answers would otherwise carry over
	// into the next one.
	void TearDown() override {
		if (tree) {
			tree->finish();
			memdelete(tree);
		}
		MessageQueue::get_singleton()->flush();
		s->visual.rec.answers.clear();
		s->physics.rec.answers.clear();
		s->physics_2d.rec.answers.clear();
		if (own_queue)
			memdelete(own_queue);
	}
	// Gives the root a 3D world after it has entered, which the tests comparing scenarios need;
	// without one find_world() has no scenario to offer.
	void start() {
		tree->init();
		root()->set_world(Ref<World>(memnew(World)));
	}
	Viewport *root() { return tree->get_root(); }

	// The argument lists of the calls with this name, in the order recorded. Comparing the whole
	// result checks the number of calls as well as their arguments, and an empty list says the
	// call was not made.
	static Calls calls_of(const CallRecord &p_rec, const std::string &p_name) {
		Calls out;
		for (const RecordedCall &c : p_rec.calls) {
			if (c.name == p_name)
				out.push_back(c.args);
		}
		return out;
	}
	/* The visual calls whose first argument is the RID given. */
	std::vector<std::string> visual_calls_on(const RID &p_rid) const {
		std::vector<std::string> out;
		for (const RecordedCall &c : s->visual.rec.calls) {
			if (!c.args.empty() && c.args[0] == Variant(p_rid))
				out.push_back(c.name);
		}
		return out;
	}
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(ViewportPassTest, TheRootAttachesToTheScreenOnEnteringAndDetachesOnLeaving) {
	s->clear_calls();
	tree->init();
	// Kept as a copy of the RID, because finish() destroys the root and the last comparison still
	// needs it.
	RID vp = root()->get_viewport();
	// The root's own calls from its creation to its readiness.
	Names entered = visual_calls_on(vp);
	// Calls made on the root before the attaching do not matter; from there on the next four have
	// to come in this order, the screen first and the rect last.
	auto attach = std::find(entered.begin(), entered.end(), "viewport_attach_to_screen");
	ASSERT_NE(attach, entered.end());
	EXPECT_EQ(Names(attach, attach + 4), Names({ "viewport_attach_to_screen", "viewport_set_scenario", "viewport_attach_canvas", "viewport_set_rect" }));
	EXPECT_EQ(calls_of(s->visual.rec, "viewport_attach_to_screen"), Calls({ { vp, 0 } }));
	EXPECT_TRUE(root()->is_in_group("_viewports"));

	s->clear_calls();
	tree->finish();
	// Leaving, then the destruction's free.
	EXPECT_EQ(visual_calls_on(vp), Names({ "viewport_detach", "viewport_set_scenario", "viewport_remove_canvas", "free" }));
	memdelete(tree);
	tree = nullptr;
}

TEST_F(ViewportPassTest, EnterAndExitSequencesOfNestedViewports) {
	start();
	// Enter and exit are the complete lists of visual calls for one add_child() and one
	// remove_child(), so an extra call or a changed order fails the row. A viewport in a control
	// makes a canvas item of its own on entering and frees it on leaving; a render target is not
	// shown through the control and makes none. Errors are the reports expected while entering;
	// leaving has to be silent.
	struct Row {
		const char *what;
		int parent; // 0 plain node, 1 control, 2 control without a canvas item
		bool render_target;
		Names enter;
		Names exit;
		std::vector<std::string> errors;
	} rows[] = {
		{ "under a plain node", 0, false,
		        { "viewport_set_scenario", "viewport_attach_canvas", "viewport_set_rect" },
		        { "viewport_set_scenario", "viewport_remove_canvas" }, {} },
		{ "filling a control", 1, false,
		        { "canvas_item_create", "canvas_item_set_parent", "canvas_item_set_visible", "canvas_item_attach_viewport", "viewport_set_scenario", "viewport_attach_canvas", "viewport_set_rect", "canvas_item_set_custom_rect" },
		        { "free", "viewport_set_scenario", "viewport_remove_canvas" }, {} },
		{ "a control without canvas item", 2, false,
		        { "viewport_set_scenario", "viewport_attach_canvas", "viewport_set_rect" },
		        { "viewport_set_scenario", "viewport_remove_canvas" },
		        { "Condition ' !parent_ci.is_valid() ' is true." } },
		{ "a render target in a control", 1, true,
		        { "viewport_set_scenario", "viewport_attach_canvas", "viewport_set_rect" },
		        { "viewport_set_scenario", "viewport_remove_canvas" }, {} },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// The control asks for its canvas item on construction, so this answer hands it an invalid
		// RID. It is erased right after, so that no later creation gets the invalid RID.
		if (row.parent == 2)
			s->visual.rec.answers["canvas_item_create"] = RID();
		Node *parent = row.parent == 0 ? memnew(Node) : memnew(Control);
		s->visual.rec.answers.erase("canvas_item_create");
		root()->add_child(parent);
		Viewport *v = memnew(Viewport);
		v->set_rect(Rect2(0, 0, 64, 32));
		v->set_as_render_target(row.render_target);
		s->clear_calls();
		ReportCapture capture;
		parent->add_child(v);
		EXPECT_EQ(s->visual.rec.names(), row.enter);
		EXPECT_EQ(calls_of(s->visual.rec, "viewport_set_scenario"), Calls({ { v->get_viewport(), root()->find_world()->get_scenario() } }));
		EXPECT_EQ(calls_of(s->visual.rec, "viewport_attach_canvas"), Calls({ { v->get_viewport(), v->get_world_2d()->get_canvas() } }));
		EXPECT_EQ(s->sound.rec.names(), Names({ "listener_set_space" }));
		EXPECT_EQ(s->sound_2d.rec.names(), Names({ "listener_set_space" }));
		EXPECT_TRUE(v->is_in_group("_viewports"));
		EXPECT_EQ(capture.texts(), row.errors);

		s->clear_calls();
		capture.clear();
		parent->remove_child(v);
		EXPECT_EQ(s->visual.rec.names(), row.exit);
		EXPECT_EQ(calls_of(s->visual.rec, "viewport_set_scenario"), Calls({ { v->get_viewport(), RID() } }));
		EXPECT_EQ(calls_of(s->visual.rec, "viewport_remove_canvas"), Calls({ { v->get_viewport(), v->get_world_2d()->get_canvas() } }));
		// The 3D sound listener loses its space; the 2D one keeps it.
		EXPECT_EQ(calls_of(s->sound.rec, "listener_set_space"), Calls({ { s->sound.rec.calls.empty() ? Variant() : s->sound.rec.calls[0].args[0], RID() } }));
		EXPECT_TRUE(s->sound_2d.rec.names().empty());
		EXPECT_FALSE(v->is_in_group("_viewports"));
		EXPECT_EQ(capture.texts(), std::vector<std::string>());
		memdelete(v);
		root()->remove_child(parent);
		memdelete(parent);
	}
}

TEST_F(ViewportPassTest, CollisionDebugObjectsAreMadeOnEnteringAndFreedOnLeaving) {
	start();
	tree->set_debug_collisions_hint(true);
	struct Row {
		const char *what;
		bool world_3d;
		Names made;
	} rows[] = {
		{ "with a 3D world", true, { "canvas_item_create", "multimesh_create", "instance_create" } },
		{ "without a 3D world", false, { "canvas_item_create" } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// Taken from the root, where the viewport's search for a world ends, so the viewport
		// enters without any 3D world.
		if (!row.world_3d)
			root()->set_world(Ref<World>());
		Viewport *v = memnew(Viewport);
		s->clear_calls();
		// Counted before the entry, so that made holds just the RIDs created by it, in order: the
		// canvas item, the multimesh, the instance.
		size_t before = s->visual.rec.created().size();
		root()->add_child(v);
		std::vector<RID> made(s->visual.rec.created().begin() + before, s->visual.rec.created().end());
		Names creating;
		for (const RecordedCall &c : s->visual.rec.calls) {
			// Compares the last seven characters: "canvas_item_create" has 18, so the comparison
			// starts at 11. The size test keeps the subtraction from wrapping round for a short
			// name.
			if (c.name.size() > 7 && c.name.compare(c.name.size() - 7, 7, "_create") == 0)
				creating.push_back(c.name);
		}
		EXPECT_EQ(creating, row.made);
		EXPECT_EQ(calls_of(s->physics_2d.rec, "space_set_debug_contacts"), Calls({ { v->get_world_2d()->get_space(), 10000 } }));
		EXPECT_EQ(calls_of(s->physics.rec, "space_set_debug_contacts").size(), row.world_3d ? 1u : 0u);
		if (row.world_3d) {
			// The multimesh gets one instance for each contact the space was asked to keep, so
			// both numbers have to stay equal.
			EXPECT_EQ(calls_of(s->visual.rec, "multimesh_set_instance_count"), Calls({ { made[1], 10000 } }));
			EXPECT_EQ(calls_of(s->visual.rec, "instance_set_base"), Calls({ { made[2], made[1] } }));
			EXPECT_EQ(calls_of(s->visual.rec, "instance_set_scenario"), Calls({ { made[2], v->find_world()->get_scenario() } }));
			EXPECT_EQ(calls_of(s->visual.rec, "instance_geometry_set_flag"), Calls({ { made[2], 6, true } }));
		}
		EXPECT_EQ(calls_of(s->visual.rec, "canvas_item_set_parent"), Calls({ { made[0], v->get_world_2d()->get_canvas() } }));

		s->clear_calls();
		root()->remove_child(v);
		// Collected in a set because the order does not matter and other objects may be freed too;
		// each RID made on entering just has to be among them.
		std::set<RID> freed;
		for (const std::vector<Variant> &args : calls_of(s->visual.rec, "free"))
			freed.insert(args[0]);
		for (const RID &rid : made)
			EXPECT_TRUE(freed.count(rid)) << "an object made on entering outlives the viewport's stay";
		memdelete(v);
	}
	root()->set_world(Ref<World>(memnew(World)));
}

TEST_F(ViewportPassTest, ContactMarkersOnlyForThePointsThatExist) {
	start();
	tree->set_debug_collisions_hint(true);
	Viewport *v = memnew(Viewport);
	root()->add_child(v);
	// The server answers the points and their count separately, and the two may disagree. The
	// number drawn is the smaller of the count and the array's size, and never below 0: a count of
	// 1000 with one point draws one marker, a count of -3 draws none although a point is there.
	struct Row {
		std::vector<Vector2> points_2d;
		int count_2d;
		int rects;
		std::vector<Vector3> points_3d;
		int count_3d;
		int visible;
		AABB aabb; // sent when visible is above 0
	} rows[] = {
		{ { Vector2(10, 20), Vector2(30, 40) }, 2, 2, { Vector3(0, 0, 0), Vector3(100, 10, -50) }, 2, 2, AABB(Vector3(-1, -1, -51), Vector3(102, 12, 52)) },
		{ { Vector2(10, 20) }, 1000, 1, { Vector3(1, 2, 3) }, 1000, 1, AABB(Vector3(1, 2, 3), Vector3()) },
		{ {}, 5, 0, {}, 7, 0, AABB() },
		{ { Vector2(1, 1) }, -3, 0, { Vector3(1, 1, 1) }, -3, 0, AABB() },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.count_2d);
		Vector<Vector2> p2;
		for (const Vector2 &p : row.points_2d)
			p2.push_back(p);
		Vector<Vector3> p3;
		for (const Vector3 &p : row.points_3d)
			p3.push_back(p);
		s->physics_2d.rec.answers["space_get_contacts"] = p2;
		s->physics_2d.rec.answers["space_get_contact_count"] = row.count_2d;
		s->physics.rec.answers["space_get_contacts"] = p3;
		s->physics.rec.answers["space_get_contact_count"] = row.count_3d;
		s->clear_calls();
		v->notification(Node::NOTIFICATION_FIXED_PROCESS);

		Calls rects = calls_of(s->visual.rec, "canvas_item_add_rect");
		ASSERT_EQ((int)rects.size(), row.rects);
		if (row.rects) {
			// A marker is five units wide and starts two before the point: (10, 20) gives a rect
			// from (8, 18).
			EXPECT_EQ(rects[0][1], Variant(Rect2(row.points_2d[0] - Vector2(2, 2), Size2(5, 5))));
		}
		// The visible count is sent even when it is 0, which hides the markers of the pass before;
		// the last call is the one that holds.
		EXPECT_EQ(calls_of(s->visual.rec, "multimesh_set_visible_instances").back()[1], Variant(row.visible));
		Calls xforms = calls_of(s->visual.rec, "multimesh_instance_set_transform");
		ASSERT_EQ((int)xforms.size(), row.visible);
		for (int i = 0; i < row.visible; i++)
			EXPECT_EQ(xforms[i][2], Variant(Transform(Matrix3(), row.points_3d[i])));
		Calls boxes = calls_of(s->visual.rec, "multimesh_set_aabb");
		// No box is sent without a point. In the first row the points span (0, 0, -50) to (100,
		// 10, 0), and the box is that span grown by 1 on each side: position (-1, -1, -51), size
		// (102, 12, 52). A single point gives a box of zero size at the point.
		ASSERT_EQ(boxes.size(), row.visible ? 1u : 0u);
		if (row.visible) {
			EXPECT_EQ(AABB(boxes[0][1]), row.aabb);
		}
	}
	root()->remove_child(v);
	memdelete(v);
}

TEST_F(ViewportPassTest, FixedStepsOnlyWhilePicking) {
	start();
	Viewport *v = memnew(Viewport);
	root()->add_child(v);
	struct Row {
		bool picking;
		float timer_after;
	} rows[] = {
		{ false, 0.5f },
		{ true, 0.25f },
	};
	for (const Row &row : rows) {
		v->set_physics_object_picking(row.picking);
		v->_gui_set_tooltip_timer(0.5f);
		tree->iteration(0.25f);
		EXPECT_FLOAT_EQ(v->_gui_get_tooltip_timer(), row.timer_after) << row.picking;
	}
	tree->iteration(0.5f);
	EXPECT_LT(v->_gui_get_tooltip_timer(), 0); // it ran out and the tooltip was shown
	v->set_physics_object_picking(false);
	root()->remove_child(v);
	memdelete(v);
}

TEST_F(ViewportPassTest, RenderTargetTogglingInAndOutOfTheTree) {
	start();
	Control *c = memnew(Control);
	c->set_size(Size2(64, 32)); // the viewport fills it
	root()->add_child(c);
	Viewport *v = memnew(Viewport);
	// The texture is taken before the viewport is a render target. The same object stays through
	// each switch; its RID is valid just while the viewport is a target.
	Ref<RenderTargetTexture> texture = v->get_render_target_texture();
	ChangeCounter *counter = memnew(ChangeCounter);
	texture->connect("changed", counter, "_hit");
	RID server_texture = s->visual.texture_create();
	s->visual.rec.answers["viewport_get_render_target_texture"] = server_texture;

	struct Row {
		const char *what;
		bool in_tree;
		bool enable;
		Names calls;
		bool rid_valid;
	} rows[] = {
		{ "enable outside", false, true, { "viewport_set_as_render_target", "viewport_get_render_target_texture", "texture_set_flags" }, true },
		{ "enable again", false, true, {}, true },
		{ "disable outside", false, false, { "viewport_set_as_render_target" }, false },
		{ "enable inside: leaves the control", true, true, { "viewport_set_as_render_target", "free", "viewport_get_render_target_texture", "texture_set_flags" }, true },
		{ "disable inside: back in the control", true, false, { "viewport_set_as_render_target", "canvas_item_create", "canvas_item_set_parent", "canvas_item_set_visible", "canvas_item_attach_viewport" }, false },
	};
	// The running number of "changed" signals expected: one for each real switch and one for
	// entering the tree. After the five rows it stands at 1, 1, 2, 4 and 5.
	int changes = 0;
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// Nothing takes the viewport out again, so the rows inside the tree have to follow those
		// outside.
		if (row.in_tree && !v->is_inside_tree()) {
			c->add_child(v);
			changes++; // entering sets the rect, and the texture's size follows it
		}
		s->clear_calls();
		// Read before the switch, to tell a real change from enabling twice, which sends neither a
		// server call nor a signal.
		bool was = v->is_set_as_render_target();
		v->set_as_render_target(row.enable);
		EXPECT_EQ(s->visual.rec.names(), row.calls);
		EXPECT_EQ(v->is_set_as_render_target(), row.enable);
		EXPECT_EQ(texture->get_rid().is_valid(), row.rid_valid);
		EXPECT_EQ(v->get_render_target_texture(), texture);
		if (was != row.enable)
			changes++;
		EXPECT_EQ(counter->hits, changes);
	}
	// The enabled root leaves the screen and comes back.
	s->clear_calls();
	root()->set_as_render_target(true);
	root()->set_as_render_target(false);
	EXPECT_EQ(calls_of(s->visual.rec, "viewport_detach"), Calls({ { root()->get_viewport() } }));
	EXPECT_EQ(calls_of(s->visual.rec, "viewport_attach_to_screen"), Calls({ { root()->get_viewport(), 0 } }));

	// Sizes from the rect, not from the override.
	v->set_size_override(true, Size2(8, 8));
	EXPECT_EQ(texture->get_width(), 64);
	EXPECT_EQ(texture->get_height(), 32);
	EXPECT_EQ(texture->get_size(), Size2(64, 32));
	EXPECT_FALSE(texture->has_alpha());

	c->remove_child(v);
	memdelete(v);
	memdelete(counter);
	root()->remove_child(c);
	memdelete(c);
}

TEST_F(ViewportPassTest, TheFilterFlagActsOnlyOnARenderTargetAndIsKeptAcrossSwitches) {
	start();
	Viewport *v = memnew(Viewport);
	Ref<RenderTargetTexture> texture = v->get_render_target_texture();
	RID first = s->visual.texture_create();
	s->visual.rec.answers["viewport_get_render_target_texture"] = first;
	// The rows form one history and cannot be reordered: each starts from the mode and flag the
	// one before left. The filter set in the third row outlasts the disabling and the ignored
	// change in the sixth, so the seventh sends 4 again.
	struct Row {
		const char *what;
		std::function<void()> act;
		bool filter;
		Calls flags_sent;
	} rows[] = {
		{ "filter on, not a target: nothing", [&] { v->set_render_target_filter(true); }, false, {} },
		{ "enable: the kept flags", [&] { v->set_as_render_target(true); }, false, { { first, 0 } } },
		{ "filter on", [&] { v->set_render_target_filter(true); }, true, { { first, 4 } } },
		{ "texture flags masked", [&] { texture->set_flags(0xFF); }, true, { { first, 4 } } },
		{ "disable: the flag stays", [&] { v->set_as_render_target(false); }, true, {} },
		{ "filter off, not a target: nothing", [&] { v->set_render_target_filter(false); }, true, {} },
		{ "re-enable: the flag goes to the new texture", [&] { v->set_as_render_target(true); }, true, { { first, 4 } } },
		{ "filter off", [&] { v->set_render_target_filter(false); }, false, { { first, 0 } } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		s->clear_calls();
		row.act();
		EXPECT_EQ(v->get_render_target_filter(), row.filter);
		// Of the 0xFF given to the texture just the filter's 4 reaches the server; the rows that
		// end outside render-target mode send no flags.
		EXPECT_EQ(calls_of(s->visual.rec, "texture_set_flags"), row.flags_sent);
	}
	memdelete(v);
}

TEST_F(ViewportPassTest, TheForwardedSettingsCallTheServerEveryTime) {
	start();
	Viewport *v = memnew(Viewport);
	struct Row {
		const char *call;
		std::function<void()> act;
		std::function<bool()> stored;
	} rows[] = {
		{ "viewport_set_render_target_update_mode", [&] { v->set_render_target_update_mode(Viewport::RENDER_TARGET_UPDATE_ALWAYS); }, [&] { return v->get_render_target_update_mode() == Viewport::RENDER_TARGET_UPDATE_ALWAYS; } },
		{ "viewport_set_render_target_vflip", [&] { v->set_render_target_vflip(true); }, [&] { return v->get_render_target_vflip(); } },
		{ "viewport_set_render_target_clear_on_new_frame", [&] { v->set_render_target_clear_on_new_frame(false); }, [&] { return !v->get_render_target_clear_on_new_frame(); } },
		{ "viewport_render_target_clear", [&] { v->render_target_clear(); }, [&] { return true; } },
		{ "viewport_set_render_target_to_screen_rect", [&] { v->set_render_target_to_screen_rect(Rect2(1, 2, 3, 4)); }, [&] { return v->get_render_target_to_screen_rect() == Rect2(1, 2, 3, 4); } },
		{ "viewport_set_transparent_background", [&] { v->set_transparent_background(true); }, [&] { return v->has_transparent_background(); } },
	};
	EXPECT_EQ(v->get_render_target_update_mode(), Viewport::RENDER_TARGET_UPDATE_WHEN_VISIBLE);
	EXPECT_TRUE(v->get_render_target_clear_on_new_frame());
	for (const Row &row : rows) {
		SCOPED_TRACE(row.call);
		s->clear_calls();
		// Done twice with the same value, to show that no call is skipped because the value is
		// already stored.
		row.act();
		row.act();
		EXPECT_EQ(s->visual.rec.names(), Names({ row.call, row.call }));
		EXPECT_EQ(s->visual.rec.calls[0].args[0], Variant(v->get_viewport()));
		EXPECT_TRUE(row.stored());
	}
	s->clear_calls();
	v->set_render_target_gen_mipmaps(true);
	EXPECT_TRUE(v->get_render_target_gen_mipmaps());
	EXPECT_TRUE(s->visual.rec.calls.empty());
	memdelete(v);
}

TEST_F(ViewportPassTest, ATextureKeptAfterItsViewportAnswersEmpty) {
	start();
	Viewport *v = memnew(Viewport);
	// The fraction is cut, not rounded: 64.9 gives a width of 64.
	v->set_rect(Rect2(0, 0, 64.9, 32));
	Ref<RenderTargetTexture> texture = v->get_render_target_texture();
	EXPECT_EQ(texture->get_width(), 64);
	EXPECT_EQ(texture->get_height(), 32);
	// The reference keeps the texture alive, but not the viewport it asks for its answers. From
	// here on it has to notice that the viewport is gone.
	memdelete(v);

	ReportCapture capture;
	s->clear_calls();
	EXPECT_EQ(texture->get_width(), 0);
	EXPECT_EQ(texture->get_height(), 0);
	EXPECT_EQ(texture->get_size(), Size2());
	EXPECT_EQ(texture->get_rid(), RID());
	texture->set_flags(4);
	// Reading the flags and the alpha needs no viewport, so these two add no report and the list
	// below has five texts for seven calls.
	EXPECT_EQ(texture->get_flags(), 0u);
	EXPECT_FALSE(texture->has_alpha());
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !vp ' is true. returned: 0", "Condition ' !vp ' is true. returned: 0", "Condition ' !vp ' is true. returned: Size2()", "Condition ' !vp ' is true. returned: RID()", "Condition ' !vp ' is true." }));
	EXPECT_TRUE(s->visual.rec.calls.empty());
}
