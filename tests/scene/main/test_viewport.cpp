// The viewport: its visible rect, size override and stretch numbers, the
// canvas transforms with the 2D sound listener, "size_changed", a viewport
// filling a Control, the camera and listener choice against address and
// tree order over the recording sound server, the sound-space rules, world
// propagation counts, the 2D world warnings, a tree without a 3D world, and
// the world each viewport finds through random changes of worlds and places.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "scene/2d/visibility_notifier_2d.h"
#include "scene/3d/camera.h"
#include "scene/3d/listener.h"
#include "scene/gui/control.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "tests/scene/resources/visibility_log.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

namespace {

/* Counts the signals connected to it. */
class SignalCounter : public Object {
	OBJ_TYPE(SignalCounter, Object);

public:
	int hits = 0;
	void _hit() { hits++; }
	// The binding lets connect() reach _hit by its name; the "size_changed" test counts its
	// signals this way.
	static void _bind_methods() { ObjectTypeDB::bind_method("_hit", &SignalCounter::_hit); }
};

/* Counts the world notifications it receives. */
class WorldCounter : public Spatial {
	OBJ_TYPE(WorldCounter, Spatial);

public:
	int entered = 0;
	int exited = 0;

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_ENTER_WORLD)
			entered++;
		if (p_what == NOTIFICATION_EXIT_WORLD)
			exited++;
	}
};

// Each test gets a fresh SceneTree whose root has a 3D world, while the recording servers in s are
// fetched from a helper. A test therefore calls s->clear_calls() right before the action it
// examines, so that set-up traffic does not count.
class ViewportTest : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;
	SceneServers *s = nullptr;

	void SetUp() override {
		// A queue is made just when none exists yet, and own_queue then doubles as the mark that
		// this fixture must delete it.
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<SignalCounter>();
		ObjectTypeDB::register_type<WorldCounter>();
		ObjectTypeDB::register_type<VisibilityLog>();
		s = scene_servers();
		tree = memnew(SceneTree);
		tree->init();
		// The root gets a 3D world of its own here, so cameras, listeners and nested viewports
		// have one to find. The test without a 3D world takes it away again.
		root()->set_world(Ref<World>(memnew(World)));
	}
	void TearDown() override {
		// The order matters: the tree is finished and deleted first, then the messages still
		// waiting are flushed, and the queue itself goes last because the flush needs it.
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		if (own_queue)
			memdelete(own_queue);
	}
	Viewport *root() { return tree->get_root(); }

	/* The argument lists of the calls of that name, in order. */
	static std::vector<std::vector<Variant>> calls_of(const CallRecord &p_rec, const std::string &p_name) {
		std::vector<std::vector<Variant>> out;
		for (const RecordedCall &c : p_rec.calls) {
			if (c.name == p_name)
				out.push_back(c.args);
		}
		return out;
	}
};

// Compares each component within 1e-4, since the stretch factors, such as 800 / 420, are not exact
// in floating point.
void expect_near(const Vector2 &p_got, const Vector2 &p_want, const char *p_what) {
	EXPECT_NEAR(p_got.x, p_want.x, 1e-4) << p_what;
	EXPECT_NEAR(p_got.y, p_want.y, 1e-4) << p_what;
}

} // namespace

TEST_F(ViewportTest, VisibleRectFallsBackToTheVideoModeAndTakesTheOverrideSize) {
	// The video mode belongs to the OS singleton, which outlives this test, so it is put back at
	// the end.
	OS::VideoMode saved = OS::get_singleton()->get_video_mode(0);
	test_os()->initialize(OS::VideoMode(1024, 768, false), 0, 0);
	// An override replaces the size and keeps the position: (10, 20, 800, 600) with 400x300 shows
	// (10, 20, 400, 300). The server gets the viewport's own rect in whole numbers, override or
	// not. In the last row 0.9 becomes 0, -1.9 becomes -1 and 799.99 becomes 799, all cut towards
	// zero, and 1e30 is held at the largest 32-bit int.
	struct Row {
		Rect2 rect;
		bool override_on;
		Rect2 visible;
		Rect2 sent; // to the visual server by _update_rect
	} rows[] = {
		{ Rect2(), false, Rect2(0, 0, 1024, 768), Rect2() },
		{ Rect2(), true, Rect2(0, 0, 400, 300), Rect2() },
		{ Rect2(10, 20, 800, 600), false, Rect2(10, 20, 800, 600), Rect2(10, 20, 800, 600) },
		{ Rect2(10, 20, 800, 600), true, Rect2(10, 20, 400, 300), Rect2(10, 20, 800, 600) },
		{ Rect2(0.9, -1.9, 799.99, 1e30), false, Rect2(0.9, -1.9, 799.99, 1e30), Rect2(0, -1, 799, 2147483647) },
	};
	for (const Row &row : rows) {
		Viewport *v = memnew(Viewport);
		root()->add_child(v);
		v->set_rect(row.rect);
		// The size is passed even in the rows with the override off, which shows that a stored
		// size alone does not alter the visible rect.
		v->set_size_override(row.override_on, Size2(400, 300));
		EXPECT_EQ(v->get_visible_rect(), row.visible) << row.rect.size.x;
		s->clear_calls();
		v->set_size_override_stretch(true); // runs _update_rect when the override is on
		v->set_size_override_stretch(false);
		s->clear_calls();
		// Flipping the override is a real change in every row, so it forces exactly one rect to
		// the server. The expected rect is the same either way, because the override is never part
		// of it.
		v->set_size_override(!row.override_on, Size2(400, 300));
		std::vector<std::vector<Variant>> sent = calls_of(s->visual.rec, "viewport_set_rect");
		ASSERT_EQ(sent.size(), 1u);
		EXPECT_EQ(Rect2(sent[0][1]), row.sent);
		// The camera's rect size ignores both fallbacks: in the first row the override has just
		// been switched on and the result is still (0, 0), not 400x300 or 1024x768.
		EXPECT_EQ(v->get_camera_rect_size(), row.rect.size);
		root()->remove_child(v);
		memdelete(v);
	}
	test_os()->initialize(saved, 0, 0);
}

TEST_F(ViewportTest, SizeOverrideKeepsTheOldSizeAndIgnoresAMarginOnlyChange) {
	Viewport *v = memnew(Viewport);
	root()->add_child(v);
	v->set_rect(Rect2(0, 0, 800, 600));
	// No size is passed, so the stored one stays at its initial (1, 1).
	v->set_size_override(true);
	EXPECT_EQ(v->get_size_override(), Size2(1, 1));
	v->set_size_override(true, Size2(400, 300));
	v->set_size_override(true, Size2(400, 300), Vector2(10, 10)); // margin only: ignored
	v->set_size_override_stretch(true);
	// 800 / 400 is 2. Had the margin of 10 been taken, the scale would be 800 / 420, about 1.905.
	expect_near(v->get_final_transform().elements[0], Vector2(2, 0), "scale without margin");

	// A size of (-1, -1) means "keep the stored size", so 400x300 survives switching the override
	// off. The stretch flag is still on, yet the final transform is the identity without an
	// override.
	v->set_size_override(false, Size2(-1, -1));
	EXPECT_EQ(v->get_size_override(), Size2(400, 300));
	EXPECT_EQ(v->get_final_transform(), Matrix32());
	// Here the override goes from off to on, so the call is a real change and the margin is taken
	// with it. The margin counts on both sides: 400 + 2 * 10 = 420 and 300 + 2 * 10 = 320.
	v->set_size_override(true, Size2(400, 300), Vector2(10, 10));
	Matrix32 f = v->get_final_transform();
	expect_near(f.elements[0], Vector2(800.0 / 420, 0), "x axis");
	expect_near(f.elements[1], Vector2(0, 600.0 / 320), "y axis");
	expect_near(f.elements[2], Vector2(10 * 800.0 / 420, 10 * 600.0 / 320), "origin");
	// The middle of the override area lands in the middle of the viewport: 200 * 800 / 420 + 19.05
	// = 400 and 150 * 600 / 320 + 18.75 = 300.
	expect_near(v->get_camera_coords(Vector2(200, 150)), Vector2(400, 300), "camera coords");

	// The 2D listener sits at the centre of the visible area in canvas
	// coordinates, with the larger scaled side as its pan range.
	s->clear_calls();
	v->set_global_canvas_transform(Matrix32());
	std::vector<std::vector<Variant>> placed = calls_of(s->sound_2d.rec, "listener_set_transform");
	std::vector<std::vector<Variant>> ranged = calls_of(s->sound_2d.rec, "listener_set_param");
	ASSERT_EQ(placed.size(), 1u);
	ASSERT_EQ(ranged.size(), 1u);
	// Half the override size, (200, 150), taken back through the stretch: 200 * 420 / 800 - 10 =
	// 95 and 150 * 320 / 600 - 10 = 70.
	expect_near(Matrix32(placed[0][1]).get_origin(), Vector2(95, 70), "listener centre");
	EXPECT_EQ(int(ranged[0][1]), 3);
	// The width scales back to 400 * 420 / 800 = 210 and the height to 300 * 320 / 600 = 160, so
	// the width is the larger side.
	EXPECT_NEAR(float(ranged[0][2]), 400 * 420.0 / 800, 1e-3);
	std::vector<std::vector<Variant>> global = calls_of(s->visual.rec, "viewport_set_global_canvas_transform");
	ASSERT_EQ(global.size(), 1u);
	// The global canvas transform reaches the server combined with the stretch; as it is the
	// identity here, what arrives is the stretch alone.
	EXPECT_EQ(Matrix32(global[0][1]), f);

	// The canvas transform's listener leaves the stretch out.
	s->clear_calls();
	Matrix32 scroll;
	scroll.elements[2] = Vector2(-100, -50);
	v->set_canvas_transform(scroll);
	placed = calls_of(s->sound_2d.rec, "listener_set_transform");
	ASSERT_EQ(placed.size(), 1u);
	// The centre (200, 150) of the 400x300 area, taken back through a scroll of (-100, -50), is
	// (300, 200). With the stretch included it would differ.
	expect_near(Matrix32(placed[0][1]).get_origin(), Vector2(300, 200), "scrolled centre");
	ASSERT_EQ(calls_of(s->visual.rec, "viewport_set_canvas_transform").size(), 1u);
	EXPECT_EQ(v->get_configuration_warning(), String());
	root()->remove_child(v);
	memdelete(v);
}

TEST_F(ViewportTest, SizeChangedOncePerRectUpdateAndAViewportFillsItsControl) {
	SignalCounter *counter = memnew(SignalCounter);
	Viewport *v = memnew(Viewport);
	v->connect("size_changed", counter, "_hit");
	v->set_rect(Rect2(0, 0, 10, 10)); // outside the tree: stored, nothing sent
	EXPECT_EQ(counter->hits, 0);
	root()->add_child(v);
	// The steps build on each other, so their order matters. The first repeats the rect stored
	// outside the tree and the last changes only the margin; neither is a change, so neither emits
	// the signal.
	struct Step {
		std::function<void()> act;
		int hits;
	} steps[] = {
		{ [&] { v->set_rect(Rect2(0, 0, 10, 10)); }, 0 },
		{ [&] { v->set_rect(Rect2(0, 0, 20, 10)); }, 1 },
		{ [&] { v->set_size_override(true, Size2(5, 5)); }, 1 },
		{ [&] { v->set_size_override_stretch(true); }, 1 },
		{ [&] { v->set_size_override(true, Size2(5, 5), Vector2(3, 3)); }, 0 },
	};
	for (const Step &step : steps) {
		counter->hits = 0;
		step.act();
		EXPECT_EQ(counter->hits, step.hits);
	}
	root()->remove_child(v);

	Control *c = memnew(Control);
	c->set_pos(Vector2(30, 40));
	c->set_size(Size2(320, 240));
	root()->add_child(c);
	s->clear_calls();
	c->add_child(v); // entering attaches it to the control
	std::vector<std::vector<Variant>> created = calls_of(s->visual.rec, "canvas_item_create");
	ASSERT_EQ(created.size(), 1u);
	// Leaving and entering again by direct calls, with the record cleared between, isolates the
	// calls of entering from those of add_child.
	v->_vp_exit_tree();
	s->clear_calls();
	v->_vp_enter_tree();
	std::vector<std::string> names = s->visual.rec.names();
	ASSERT_EQ(names, std::vector<std::string>({ "canvas_item_create", "canvas_item_set_parent", "canvas_item_set_visible", "canvas_item_attach_viewport" }));
	// The new item's RID is read from the first argument of the set_parent call, and the later
	// checks compare against it.
	RID item = s->visual.rec.calls[0].name == "canvas_item_create" ? RID(s->visual.rec.calls[1].args[0]) : RID();
	EXPECT_EQ(s->visual.rec.calls[1].args[1], Variant(c->get_canvas_item()));
	// The item is first sent as not visible, although the control has not been hidden.
	EXPECT_EQ(s->visual.rec.calls[2].args[1], Variant(false));
	EXPECT_EQ(s->visual.rec.calls[3].args[1], Variant(v->get_viewport()));
	expect_near(v->_get_window_offset(), Vector2(30, 40), "window offset");

	s->clear_calls();
	v->set_rect(Rect2(5, 5, 10, 10)); // the control's size wins
	EXPECT_EQ(v->get_rect(), Rect2(0, 0, 320, 240));
	c->set_size(Size2(640, 480));
	std::vector<std::vector<Variant>> sent = calls_of(s->visual.rec, "viewport_set_rect");
	// One rect comes from set_rect, which sends the control's 320x240 in place of the 10x10 asked
	// for, and one from the control's own resize. Each also updates the item's custom rect.
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_EQ(Rect2(sent[0][1]), Rect2(0, 0, 320, 240));
	EXPECT_EQ(Rect2(sent[1][1]), Rect2(0, 0, 640, 480));
	std::vector<std::vector<Variant>> custom = calls_of(s->visual.rec, "canvas_item_set_custom_rect");
	ASSERT_EQ(custom.size(), 2u);
	EXPECT_EQ(custom[1], std::vector<Variant>({ item, true, Rect2(0, 0, 640, 480) }));

	s->clear_calls();
	c->hide();
	std::vector<std::vector<Variant>> shown = calls_of(s->visual.rec, "canvas_item_set_visible");
	ASSERT_EQ(shown.size(), 2u); // the control's own item, then the viewport's
	EXPECT_EQ(shown[1], std::vector<Variant>({ item, false }));

	s->clear_calls();
	c->remove_child(v); // leaving detaches it
	EXPECT_EQ(calls_of(s->visual.rec, "free"), std::vector<std::vector<Variant>>({ { item } }));
	EXPECT_TRUE(calls_of(s->visual.rec, "viewport_detach").empty()); // it has a parent viewport
	// The control stays in the tree and is resized once more to show that a viewport that has left
	// no longer follows it.
	c->set_size(Size2(1, 1));
	EXPECT_TRUE(calls_of(s->visual.rec, "viewport_set_rect").empty());
	memdelete(v);
	memdelete(counter);
}

TEST_F(ViewportTest, TheRootAttachesToTheScreen) {
	// The root entered when the fixture initialised the tree, so it leaves first and the attach
	// call is recorded afresh.
	root()->_vp_exit_tree();
	s->clear_calls();
	root()->_vp_enter_tree();
	EXPECT_EQ(calls_of(s->visual.rec, "viewport_attach_to_screen"), std::vector<std::vector<Variant>>({ { root()->get_viewport(), 0 } }));
	root()->_vp_exit_tree();
	EXPECT_EQ(calls_of(s->visual.rec, "viewport_detach"), std::vector<std::vector<Variant>>({ { root()->get_viewport() } }));
}

// Two rules choose a camera: when the current one steps down the lowest address wins, and at READY
// the first in tree order does. Sorting the cameras by address and adding them as high, low, mid
// makes the two rules give different answers.
TEST_F(ViewportTest, NextCameraByAddressFirstAtReadyByTreeOrderAndTheSoundListenerFollows) {
	std::vector<Camera *> by_address = { memnew(Camera), memnew(Camera), memnew(Camera) };
	std::sort(by_address.begin(), by_address.end());
	Camera *low = by_address[0], *mid = by_address[1], *high = by_address[2];
	Node *scene = memnew(Node);
	for (Camera *c : { high, low, mid }) // tree order differs from address order
		scene->add_child(c);
	Transform moved;
	moved.origin = Vector3(1, 2, 3);
	high->set_transform(moved);
	// Set before the cameras enter, so that choosing one also places the sound listener.
	root()->set_as_audio_listener(true);
	s->clear_calls();
	root()->add_child(scene);
	EXPECT_EQ(root()->get_camera(), high); // the first to enter

	std::vector<std::vector<Variant>> spaces = calls_of(s->sound.rec, "listener_set_space");
	// Entering may send more than one call, so just the last, the state the server is left in, is
	// compared.
	ASSERT_FALSE(spaces.empty());
	EXPECT_EQ(spaces.back()[1], Variant(root()->find_world()->get_sound_space()));
	std::vector<std::vector<Variant>> placed = calls_of(s->sound.rec, "listener_set_transform");
	ASSERT_FALSE(placed.empty());
	EXPECT_EQ(Transform(placed.back()[1]), moved);

	high->clear_current();
	EXPECT_EQ(root()->get_camera(), low); // lowest address, not next in tree order

	// With no camera chosen, READY has to pick again. It gives high, where the address rule would
	// have given low.
	root()->_camera_set(nullptr);
	root()->notification(Node::NOTIFICATION_READY);
	EXPECT_EQ(root()->get_camera(), high); // first in tree order

	// A listener node takes the sound listener over; when the only one leaves
	// it keeps its place until the camera moves.
	Listener *l = memnew(Listener);
	Transform heard;
	heard.origin = Vector3(7, 0, 0);
	l->set_transform(heard);
	s->clear_calls();
	scene->add_child(l);
	EXPECT_EQ(root()->get_listener(), l);
	placed = calls_of(s->sound.rec, "listener_set_transform");
	ASSERT_EQ(placed.size(), 1u);
	EXPECT_EQ(Transform(placed[0][1]), heard);
	tree->iteration(0); // nodes hear of their moves (and of entering) at the tree's flushes
	s->clear_calls();
	// The camera really moves here, to the identity, but a listener node holds the sound listener,
	// so nothing may be sent.
	high->set_transform(Transform());
	tree->iteration(0);
	EXPECT_TRUE(calls_of(s->sound.rec, "listener_set_transform").empty());
	scene->remove_child(l);
	EXPECT_EQ(root()->get_listener(), nullptr);
	EXPECT_TRUE(calls_of(s->sound.rec, "listener_set_transform").empty());
	// The move is not sent until the next iteration, hence one check before it that finds nothing
	// and one after it that finds a single call.
	high->set_transform(moved);
	EXPECT_TRUE(calls_of(s->sound.rec, "listener_set_transform").empty());
	tree->iteration(0);
	placed = calls_of(s->sound.rec, "listener_set_transform");
	ASSERT_EQ(placed.size(), 1u);
	EXPECT_EQ(Transform(placed[0][1]), moved);
	memdelete(l);

	// Giving up the listener role is sent to the server as an empty space.
	root()->set_as_audio_listener(false);
	EXPECT_EQ(calls_of(s->sound.rec, "listener_set_space").back()[1], Variant(RID()));
}

TEST_F(ViewportTest, AViewportUnderAPlainNodeNeverGetsASoundSpace) {
	Node *holder = memnew(Node);
	Viewport *v = memnew(Viewport);
	holder->add_child(v);
	root()->add_child(holder);
	// With a current camera present, the empty 3D space below cannot be put down to a missing
	// camera.
	v->add_child(memnew(Camera));
	ASSERT_NE(v->get_camera(), nullptr);
	s->clear_calls();
	v->set_as_audio_listener(true);
	v->set_as_audio_listener_2d(true);
	// The listener's RID is taken from the first recorded call, so this checks that exactly one
	// call was made and that its space is empty.
	EXPECT_EQ(calls_of(s->sound.rec, "listener_set_space"), std::vector<std::vector<Variant>>({ { s->sound.rec.calls[0].args[0], RID() } }));
	EXPECT_EQ(calls_of(s->sound_2d.rec, "listener_set_space"), std::vector<std::vector<Variant>>({ { s->sound_2d.rec.calls[0].args[0], RID() } }));

	Control *c = memnew(Control);
	Viewport *w = memnew(Viewport);
	c->add_child(w);
	root()->add_child(c);
	s->clear_calls();
	w->set_as_audio_listener_2d(true); // a visible control lets it hear
	EXPECT_EQ(calls_of(s->sound_2d.rec, "listener_set_space").back()[1], Variant(w->find_world_2d()->get_sound_space()));
}

TEST_F(ViewportTest, WorldPropagationStopsOnlyAtANestedViewportWithItsOwnGivenWorld) {
	WorldCounter *direct = memnew(WorldCounter);
	root()->add_child(direct);
	Viewport *given = memnew(Viewport);
	root()->add_child(given);
	given->set_world(Ref<World>(memnew(World)));
	WorldCounter *under_given = memnew(WorldCounter);
	given->add_child(under_given);
	Viewport *owning = memnew(Viewport);
	root()->add_child(owning);
	// get_world() tells only of a world that was given, so it stays null for a viewport using its
	// own. That is why propagation passes through this one and stops at the one with a given
	// world.
	owning->set_use_own_world(true);
	EXPECT_TRUE(owning->is_using_own_world());
	EXPECT_EQ(owning->get_world(), Ref<World>());
	WorldCounter *under_own = memnew(WorldCounter);
	owning->add_child(under_own);

	// Entering the tree has already counted for these nodes, so the counters start again from zero
	// before the change.
	for (WorldCounter *w : { direct, under_given, under_own })
		w->entered = w->exited = 0;
	root()->set_world(Ref<World>(memnew(World)));
	struct Row {
		WorldCounter *node;
		int exited, entered;
	} rows[] = { { direct, 1, 1 }, { under_given, 0, 0 }, { under_own, 1, 1 } };
	for (const Row &row : rows) {
		EXPECT_EQ(row.node->exited, row.exited);
		EXPECT_EQ(row.node->entered, row.entered);
	}
	root()->set_world(root()->get_world()); // unchanged: nothing
	EXPECT_EQ(direct->entered, 1);
}

TEST_F(ViewportTest, World2DWarningsAndAFreshWorldForNull) {
	Viewport *v = memnew(Viewport);
	root()->add_child(v);
	// This reference keeps the replaced world alive, so its canvas can still be compared with the
	// one removed below.
	Ref<World2D> before = v->get_world_2d();
	{
		ReportCapture capture;
		v->set_world_2d(root()->find_world_2d());
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, "Unable to use parent world as world_2d");
		EXPECT_EQ(capture.last().type, ERR_HANDLER_WARNING);
		EXPECT_EQ(v->get_world_2d(), before);
	}
	{
		ReportCapture capture;
		s->clear_calls();
		// A null world is reported but does not leave the viewport without one: a new world is
		// made, the old canvas is removed and the new one attached.
		v->set_world_2d(Ref<World2D>());
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, "Invalid world");
		ASSERT_TRUE(v->get_world_2d().is_valid());
		EXPECT_NE(v->get_world_2d(), before);
		EXPECT_EQ(calls_of(s->visual.rec, "viewport_remove_canvas"), std::vector<std::vector<Variant>>({ { v->get_viewport(), before->get_canvas() } }));
		EXPECT_EQ(calls_of(s->visual.rec, "viewport_attach_canvas"), std::vector<std::vector<Variant>>({ { v->get_viewport(), v->get_world_2d()->get_canvas() } }));
	}
}

TEST_F(ViewportTest, UpdateWorldsHandsTheVisibleRectInCanvasCoordinates) {
	VisibilityLog *log = memnew(VisibilityLog);
	root()->set_rect(Rect2(0, 0, 800, 600));
	Matrix32 scroll;
	scroll.elements[2] = Vector2(-1000, 0); // shows canvas x 1000 to 1800
	root()->set_canvas_transform(scroll);
	VisibilityNotifier2D *shown = memnew(VisibilityNotifier2D);
	shown->set_pos(Vector2(1500, 300));
	// At x 300 it would be visible in the unscrolled rect, 0 to 800, so its absence from the log
	// proves that the scroll is taken into account.
	VisibilityNotifier2D *hidden = memnew(VisibilityNotifier2D);
	hidden->set_pos(Vector2(300, 300));
	log->watch(shown, "shown", "enter_viewport", "exit_viewport");
	log->watch(hidden, "hidden", "enter_viewport", "exit_viewport");
	log->names[root()] = "root";
	root()->add_child(shown);
	root()->add_child(hidden);
	root()->update_worlds();
	EXPECT_EQ(log->take(), std::vector<std::string>({ "shown+root" }));
	// x 100 lies left of the shown range, 1000 to 1800, so the notifier must report leaving.
	shown->set_pos(Vector2(100, 300));
	tree->iteration(0); // the transform pass tells the notifier, then the worlds update
	EXPECT_EQ(log->take(), std::vector<std::string>({ "shown-root" }));
	root()->remove_child(shown);
	root()->remove_child(hidden);
	memdelete(shown);
	memdelete(hidden);
	memdelete(log);
}

TEST_F(ViewportTest, WithoutA3DWorldTheWorldStepsAreSkipped) {
	Camera *cam = memnew(Camera);
	root()->add_child(cam);
	root()->set_as_audio_listener(true);
	s->clear_calls();
	root()->set_world(Ref<World>());
	EXPECT_EQ(root()->find_world(), Ref<World>());
	EXPECT_EQ(calls_of(s->visual.rec, "viewport_set_scenario"), std::vector<std::vector<Variant>>({ { root()->get_viewport(), RID() } }));
	EXPECT_EQ(calls_of(s->sound.rec, "listener_set_space").back()[1], Variant(RID()));
	// Nothing is checked after this call; it has to get through without a world to update.
	root()->update_worlds();

	Viewport *nested = memnew(Viewport);
	root()->add_child(nested);
	Camera *inner = memnew(Camera);
	nested->add_child(inner);
	// The nested viewport finds no 3D world above it either, and still takes its camera as
	// current.
	EXPECT_EQ(nested->get_camera(), inner);
	nested->set_as_audio_listener(true);
	nested->update_worlds();
	inner->clear_current();
	cam->clear_current();
	EXPECT_EQ(root()->get_camera(), nullptr);
	root()->set_world(Ref<World>(memnew(World)));
	EXPECT_EQ(root()->get_camera(), cam); // re-entering the world made it current again
}

/* The world each viewport finds, against a climb of the tree done here: in
 * the tree the nearest viewport at or above it with a world of either kind
 * (its own world first), out of it its own worlds only. Worlds given and
 * taken, own worlds switched, viewports moved in and out of the tree. */
TEST_F(ViewportTest, EveryViewportFindsTheWorldOfTheNearestViewportAboveWithOne) {
	// The fixed seed makes each run take the same steps, so a step number in a failure message can
	// be reproduced.
	std::mt19937 rng(211);
	auto pick = [&rng](size_t p_n) { return size_t(rng() % p_n); };
	// The null entry lets the random set_world also take a given world away.
	std::vector<Ref<World>> worlds = { Ref<World>(memnew(World)), Ref<World>(memnew(World)), Ref<World>() };
	std::vector<Viewport *> views;
	std::vector<Ref<World>> made; // each viewport's own world while it has one
	// places holds what a viewport may be put under, the root included; nodes holds just what this
	// test made and must free.
	std::vector<Node *> places = { root() }, nodes;
	for (int i = 0; i < 24; i++) {
		Viewport *v = memnew(Viewport);
		views.push_back(v);
		made.emplace_back();
		places.push_back(v);
		nodes.push_back(v);
		// Every third viewport carries a plain node, so that some climbs have to pass through
		// parents that are not viewports.
		if (i % 3 == 0) {
			Node *plain = memnew(Node);
			v->add_child(plain);
			places.push_back(plain);
			nodes.push_back(plain);
		}
	}
	// A viewport's own world comes before a given one. It has to come from made, because
	// get_world() does not return it.
	auto own_worlds = [&](size_t p_i) { return views[p_i]->is_using_own_world() ? made[p_i] : views[p_i]->get_world(); };
	auto expected = [&](size_t p_i) {
		if (!views[p_i]->is_inside_tree())
			return own_worlds(p_i);
		for (Node *n = views[p_i]; n; n = n->get_parent()) {
			// For a plain node or the root the search ends at views.size(), and the climb goes on.
			// The root's world is the answer once no parent is left.
			size_t at = std::find(views.begin(), views.end(), n) - views.begin();
			if (at < views.size() && own_worlds(at).is_valid())
				return own_worlds(at);
		}
		return root()->get_world();
	};
	auto place_under = [&](Viewport *p_v) {
		Node *to = places[pick(places.size())];
		// A viewport cannot go under itself or one of its descendants, as that would close a loop.
		// In that case it is left without a parent.
		if (to != p_v && !p_v->is_a_parent_of(to))
			to->add_child(p_v);
	};
	for (Viewport *v : views)
		place_under(v);
	for (int step = 0; step < 1500; step++) {
		size_t i = pick(views.size());
		Viewport *v = views[i];
		switch (pick(3)) {
			case 0:
				v->set_world(worlds[pick(worlds.size())]);
				break;
			case 1:
				v->set_use_own_world(!v->is_using_own_world());
				// Straight after the switch, find_world() answers with the viewport's own world,
				// which is recorded for later steps; switching off clears the record.
				made[i] = v->is_using_own_world() ? v->find_world() : Ref<World>();
				ASSERT_EQ(made[i].is_valid(), v->is_using_own_world());
				break;
			case 2:
				if (v->get_parent())
					v->get_parent()->remove_child(v);
				// Two times in three it gets a new place, if the one drawn is allowed. Otherwise
				// it stays out of the tree with everything below it, which exercises the other
				// half of the rule.
				if (pick(3))
					place_under(v);
				break;
		}
		// All viewports are checked after each step, since one change can alter the answer for the
		// whole branch below.
		for (size_t j = 0; j < views.size(); j++)
			ASSERT_EQ(views[j]->find_world(), expected(j)) << "step " << step << ", viewport " << j;
	}
	// Everything is taken apart before anything is deleted, because deleting a node deletes its
	// children too and they would then be freed twice.
	for (Node *n : nodes)
		if (n->get_parent())
			n->get_parent()->remove_child(n);
	for (Node *n : nodes)
		memdelete(n);
}

/* A viewport taken out of the tree answers with its own worlds, so the one
 * it was under may be freed first. */
TEST_F(ViewportTest, AViewportOutOfTheTreeOutlivesTheOneItWasUnder) {
	Viewport *outer = memnew(Viewport);
	outer->set_world(Ref<World>(memnew(World)));
	Viewport *inner = memnew(Viewport);
	outer->add_child(inner);
	root()->add_child(outer);
	EXPECT_EQ(inner->find_world(), outer->get_world());
	// inner leaves while outer is still in the tree, so it has to drop the world it found through
	// outer at this point.
	outer->remove_child(inner);
	root()->remove_child(outer);
	memdelete(outer);
	// The result is null because inner was never given a world, and outer no longer exists to be
	// asked.
	EXPECT_EQ(inner->find_world(), Ref<World>());
	// Out of the tree the root is not above this viewport, so its 2D world is accepted, unlike in
	// the test of the 2D world warnings.
	inner->set_world_2d(root()->find_world_2d());
	EXPECT_EQ(inner->get_world_2d(), root()->find_world_2d());
	memdelete(inner);
}
