// Physics picking over scripted fake space results: 2D mouse-over by fixed
// step, the 3D capture from a left press to its release, the last ray reused
// at the same position, a freed captured object, the still pointer's
// mouse-over ray, captured mouse mode holding events, the queue bound, and
// switching picking off.
#include "scene/resources/sphere_shape.h"
#include "tests/scene/main/gui_probe.h"

namespace {

// Puts two fake space states behind the recorded servers' answers, so a pick hits whatever the
// test has listed in their entries. A test sends events, calls step() to have the viewport work
// through its queue, and then compares the calls the probe bodies noted. The entries stay until a
// test clears them, so one listed hit answers each query of a step.
class ViewportPickingTest : public GuiTest {
protected:
	FakeSpaceState2D *space_2d = nullptr;
	FakeSpaceState3D *space_3d = nullptr;

	void SetUp() override {
		GuiTest::SetUp();
		space_2d = memnew(FakeSpaceState2D);
		space_3d = memnew(FakeSpaceState3D);
		s->physics_2d.rec.answers["space_get_direct_state"] = Variant((Object *)space_2d);
		s->physics.rec.answers["space_get_direct_state"] = Variant((Object *)space_3d);
		ASSERT_TRUE(root()->get_physics_object_picking()) << "the root picks by default";
	}
	void TearDown() override {
		// The answers hold raw pointers to the fakes, so they are taken out before the fakes are
		// deleted.
		s->physics_2d.rec.answers.erase("space_get_direct_state");
		s->physics.rec.answers.erase("space_get_direct_state");
		GuiTest::TearDown();
		memdelete(space_2d);
		memdelete(space_3d);
		// The captured mode test switches this on and leaves it on; resetting it here also covers
		// a test that stops early at an ASSERT.
		test_os()->keep_mouse_mode(false);
	}

	ProbeBody2D *body_2d() {
		ProbeBody2D *b = memnew(ProbeBody2D);
		root()->add_child(b);
		b->listen();
		return b;
	}
	void hit_2d(Object *p_body, int p_shape = 0) {
		FakeSpaceState2D::Entry e;
		e.collider_id = p_body->get_instance_ID();
		e.collider = p_body;
		e.shape = p_shape;
		space_2d->entries.push_back(e);
	}
	ProbeBody *body_3d(bool p_capture = false) {
		ProbeBody *b = memnew(ProbeBody);
		b->set_capture_input_on_drag(p_capture);
		root()->add_child(b);
		return b;
	}
	// The defaults are all non-zero, so that the zero position, normal and shape of a captured
	// event can be told from a ray's result.
	void hit_3d(Object *p_body, const Vector3 &p_point = Vector3(1, 2, 3), const Vector3 &p_normal = Vector3(0, 1, 0), int p_shape = 2) {
		FakeSpaceState3D::Entry e;
		e.collider_id = p_body->get_instance_ID();
		e.collider = p_body;
		e.shape = p_shape;
		e.point = p_point;
		e.normal = p_normal;
		space_3d->entries.push_back(e);
	}
	ProbeCamera *camera() {
		ProbeCamera *c = memnew(ProbeCamera);
		root()->add_child(c);
		EXPECT_EQ(root()->get_camera(), c);
		return c;
	}
};

} // namespace

TEST_F(ViewportPickingTest, TwoMotionsOverA2DObjectGiveOneEnterAndItExitsOnALaterMiss) {
	ProbeBody2D *b = body_2d();
	hit_2d(b, 3);
	// By the second motion the body is already under the mouse, so both give an input but only the
	// first gives an enter.
	send(probe_motion(10, 10, 1, 0));
	send(probe_motion(11, 10, 1, 0));
	EXPECT_TRUE(b->calls.empty()) << "queued until the fixed step";
	step();
	EXPECT_EQ(b->calls, (std::vector<std::string>{ "enter", "input:motion", "input:motion" }));
	EXPECT_EQ(b->shapes, (std::vector<int>{ 3, 3 }));
	EXPECT_EQ(space_2d->asked.capacity, 64);
	EXPECT_TRUE(space_2d->asked.pick);
	EXPECT_EQ(space_2d->asked.layer_mask, 0xFFFFFFFFu);
	EXPECT_EQ(space_2d->asked.type_mask, 0xFFFFFFFFu);

	space_2d->entries.clear();
	step();
	EXPECT_EQ(b->calls.size(), 3u) << "without an event nothing exits";
	// The press misses, so it brings the exit that the empty step did not, and no input.
	send(probe_button(10, 10, BUTTON_LEFT, true));
	step();
	EXPECT_EQ(b->calls.back(), "exit");
	EXPECT_EQ(b->calls.size(), 4u);
}

TEST_F(ViewportPickingTest, ALeftPressCapturesUntilItsRelease) {
	ProbeCamera *cam = camera();
	ProbeBody *b = body_3d(true);
	hit_3d(b);
	send(probe_motion(5, 5, 1, 0));
	send(probe_button(5, 5, BUTTON_LEFT, true));
	step();
	space_3d->entries.clear(); // the pointer leaves it
	// The motion and the release reach the body although the space is now empty. The release ends
	// the capture, so the motion to (60, 50) casts a ray again, misses, and gives the exit.
	send(probe_motion(50, 50, 45, 45, BUTTON_MASK_LEFT));
	send(probe_button(50, 50, BUTTON_LEFT, false));
	send(probe_motion(60, 50, 10, 0));
	step();
	EXPECT_EQ(b->names(), (std::vector<std::string>{ "input:motion", "enter", "input:press", "input:motion", "input:release", "exit" }));
	ASSERT_EQ(b->calls.size(), 6u);
	EXPECT_EQ(b->calls[2].pos, Vector3(1, 2, 3)) << "the press: the ray's result (reused at the same place)";
	EXPECT_EQ(b->calls[2].shape, 2);
	EXPECT_EQ(b->calls[3].pos, Vector3()) << "captured: zero position, normal and shape";
	EXPECT_EQ(b->calls[3].normal, Vector3());
	EXPECT_EQ(b->calls[3].shape, 0);
	EXPECT_EQ(b->calls[3].camera, cam);
	EXPECT_EQ(space_3d->asked.type_mask, 0xFFFFFFFFu);
	EXPECT_TRUE(space_3d->asked.pick);
}

TEST_F(ViewportPickingTest, TheSamePositionReusesTheLastRay) {
	ProbeCamera *cam = camera();
	ProbeBody *b = body_3d();
	hit_3d(b, Vector3(7, 8, 9));
	send(probe_motion(5, 5, 1, 0));
	send(probe_button(5, 5, BUTTON_RIGHT, true));
	step();
	EXPECT_EQ(cam->asked, (std::vector<Point2>{ Point2(5, 5) })) << "one ray for both events";
	EXPECT_EQ(b->names(), (std::vector<std::string>{ "input:motion", "enter", "input:press" }));
	EXPECT_EQ(b->calls[2].pos, Vector3(7, 8, 9));

	// After a ray that hit nothing, the same place goes nowhere.
	space_3d->entries.clear();
	b->calls.clear();
	// The release casts a ray at (20, 20) that misses; the press at the same place reuses that
	// miss, so neither gives an input.
	send(probe_button(20, 20, BUTTON_RIGHT, false));
	send(probe_button(20, 20, BUTTON_RIGHT, true));
	step();
	EXPECT_EQ(b->names(), (std::vector<std::string>{ "exit" })) << "no input; the step without motion rays the last motion's place";
}

TEST_F(ViewportPickingTest, AFreedCapturedObjectEndsTheCaptureSilently) {
	camera();
	ProbeBody *b = body_3d(true);
	hit_3d(b);
	// No motion has been sent yet, so there is no mouse-over ray and the press is the only call,
	// without an enter.
	send(probe_button(5, 5, BUTTON_LEFT, true));
	step();
	ASSERT_EQ(b->names(), (std::vector<std::string>{ "input:press" }));
	// The entry points at the body, so it goes before the body is deleted.
	space_3d->entries.clear();
	memdelete(b);
	ProbeBody *other = body_3d();
	hit_3d(other);
	send(probe_motion(30, 30, 25, 25, BUTTON_MASK_LEFT));
	step();
	EXPECT_EQ(other->names(), (std::vector<std::string>{ "input:motion", "enter" })) << "the event goes on to the ray";
}

TEST_F(ViewportPickingTest, AStillPointerStillSeesObjectsMoveUnderIt) {
	camera();
	ProbeBody *a = body_3d();
	ProbeBody *b = body_3d();
	hit_3d(a);
	send(probe_motion(5, 5, 1, 0));
	step();
	EXPECT_EQ(a->names(), (std::vector<std::string>{ "input:motion", "enter" }));
	// The pointer rests at (5, 5) while the hit changes from one body to the other: a gets its
	// exit and b its enter, but no input, as there is no event to pass on.
	space_3d->entries.clear();
	hit_3d(b);
	step(); // no event: the ray through the last mouse position
	EXPECT_EQ(a->names(), (std::vector<std::string>{ "input:motion", "enter", "exit" }));
	EXPECT_EQ(b->names(), (std::vector<std::string>{ "enter" }));
}

TEST_F(ViewportPickingTest, CapturedMouseModeKeepsTheEventsQueuedAndTheQueueIsBounded) {
	ProbeBody2D *b = body_2d();
	hit_2d(b);
	test_os()->keep_mouse_mode(true);
	input->set_mouse_mode(Input::MOUSE_MODE_CAPTURED);
	// The queue holds 256 events, so of x = 0 to 299 the first 300 - 256 = 44 are dropped and x =
	// 44 is the oldest left.
	for (int i = 0; i < 300; i++)
		send(probe_motion(i, 0, 1, 0));
	step();
	EXPECT_TRUE(b->calls.empty());
	input->set_mouse_mode(Input::MOUSE_MODE_VISIBLE);
	step();
	ASSERT_EQ(b->events.size(), 256u) << "the oldest gave way";
	EXPECT_EQ(b->events.front().mouse_motion.x, 44);
	EXPECT_EQ(b->events.back().mouse_motion.x, 299);

	// A render target picks even while the mouse is captured.
	Viewport *v = memnew(Viewport);
	v->set_as_render_target(true);
	v->set_rect(Rect2(0, 0, 100, 100));
	v->set_render_target_to_screen_rect(Rect2(0, 0, 100, 100));
	v->set_physics_object_picking(true);
	root()->add_child(v);
	input->set_mouse_mode(Input::MOUSE_MODE_CAPTURED);
	// The root already has the body under the mouse, so a second enter can only come from the new
	// viewport.
	b->calls.clear();
	send(probe_motion(1, 1, 1, 0));
	step();
	EXPECT_EQ(b->calls, (std::vector<std::string>{ "enter", "input:motion" })) << "through the render target's own queue and mouse-over";
}

TEST_F(ViewportPickingTest, SwitchingPickingOffEmptiesTheQueueAndStopsFixedProcessing) {
	ProbeBody2D *b = body_2d();
	hit_2d(b);
	send(probe_motion(1, 1, 1, 0));
	root()->set_physics_object_picking(false);
	EXPECT_FALSE(root()->is_fixed_processing());
	// Picking is on again before the step, so the silence shows that the queue was emptied and not
	// just held back.
	root()->set_physics_object_picking(true);
	step();
	EXPECT_TRUE(b->calls.empty());
}

TEST_F(ViewportPickingTest, HandledEventsAreNotPicked) {
	ProbeBody2D *b = body_2d();
	hit_2d(b);
	control(root(), "C", Rect2(0, 0, 50, 50));
	send(probe_motion(10, 10, 1, 0)); // the control handles it
	send(probe_key(KEY_A)); // no picking for keys
	step();
	EXPECT_TRUE(b->calls.empty());
}

TEST_F(ViewportPickingTest, TheHitShapeIsReportedAsItsListIndex) {
	camera();
	ProbeBody *b = body_3d();
	// Entries 0 and 2 hold no shape: server shape 1 is list entry 3.
	Ref<SphereShape> sphere = memnew(SphereShape);
	b->add_shape(Ref<Shape>());
	b->add_shape(sphere);
	b->add_shape(Ref<Shape>());
	b->add_shape(sphere);
	hit_3d(b, Vector3(1, 2, 3), Vector3(0, 1, 0), 1);
	send(probe_motion(5, 5, 1, 0));
	step();
	ASSERT_FALSE(b->calls.empty());
	// The server counts just the entries that hold a shape: entry 1 is its shape 0 and entry 3 its
	// shape 1.
	EXPECT_EQ(b->calls[0].shape, 3);
}
