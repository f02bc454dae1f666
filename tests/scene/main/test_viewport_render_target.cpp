// The viewport's notification pass over the recording servers (exact call
// sequences on entering and leaving for the root, a nested viewport, one
// filling a control, one under a control without a canvas item and a render
// target), the collision-debug objects and contact drawing, the render-target
// mode with its texture, and the script interface against the class database.
#include <gtest/gtest.h>

#include <algorithm>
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
	static void _bind_methods() { ObjectTypeDB::bind_method("_hit", &ChangeCounter::_hit); }
};

/* Each test makes its own tree, so the root's own entering and leaving are
 * recorded too. */
class ViewportPassTest : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;
	SceneServers *s = nullptr;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<ChangeCounter>();
		s = scene_servers();
		tree = memnew(SceneTree);
	}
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
	void start() {
		tree->init();
		root()->set_world(Ref<World>(memnew(World)));
	}
	Viewport *root() { return tree->get_root(); }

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
	RID vp = root()->get_viewport();
	// The root's own calls from its creation to its readiness.
	Names entered = visual_calls_on(vp);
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
