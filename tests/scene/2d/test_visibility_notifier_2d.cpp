// VisibilityNotifier2D and VisibilityEnabler2D driven through the scene
// tree's world updates: the signal and hook order per viewport and for the
// screen with two viewports, re-parenting, a viewport freed while it sees the
// notifier, the repeat and unknown reports; the enabler switching the nodes
// it collects, its parent's processing, the switches, and a collected node
// freed from an "exit_screen" handler.
#include <gtest/gtest.h>

#include "scene/2d/animated_sprite.h"
#include "scene/2d/particles_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/2d/visibility_notifier_2d.h"
#include "scene/animation/animation_player.h"
#include "tests/scene/2d/sprite_probe.h"
#include "tests/support/report_capture.h"

namespace {

/* Logs the notifier's signals with the viewport's name, and its hooks. */
class VisLog : public Object {
	OBJ_TYPE(VisLog, Object);

public:
	std::vector<std::string> heard;
	// The signal's own argument comes first and the bound name after it, so one method can serve
	// both viewport signals. A null or non-Node sender is logged as "null" instead of being
	// dereferenced.
	void _viewport(Object *p_viewport, const String &p_name) {
		Node *n = p_viewport ? p_viewport->cast_to<Node>() : nullptr;
		heard.push_back(std::string(p_name.utf8().get_data()) + ":" + (n ? String(n->get_name()).utf8().get_data() : "null"));
	}
	void _screen(const String &p_name) { heard.push_back(p_name.utf8().get_data()); }
	static void _bind_methods() {
		ObjectTypeDB::bind_method("_viewport", &VisLog::_viewport);
		ObjectTypeDB::bind_method("_screen", &VisLog::_screen);
	}
	// Each signal's name is bound as an extra argument, which is how the two shared handlers know
	// what they were called for. The loops keep one handler signature for each pair of signals.
	void watch(Object *p_notifier) {
		for (const char *s : { "enter_viewport", "exit_viewport" }) {
			Vector<Variant> binds;
			binds.push_back(String(s));
			p_notifier->connect(s, this, "_viewport", binds);
		}
		for (const char *s : { "enter_screen", "exit_screen" }) {
			Vector<Variant> binds;
			binds.push_back(String(s));
			p_notifier->connect(s, this, "_screen", binds);
		}
	}
	// Swapping empties the list, so every expectation sees just what came since the last take. The
	// vector object itself stays in place, so a HookedNotifier's pointer to it remains valid.
	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(heard);
		return out;
	}
};

/* A notifier whose screen hooks log into the same list. */
class HookedNotifier : public VisibilityNotifier2D {
	OBJ_TYPE(HookedNotifier, VisibilityNotifier2D);

public:
	// Not owned, and set before the notifier can come on screen, because the hooks use it
	// unchecked. Pointing it at VisLog::heard puts hooks and signals in one list, so a single
	// comparison checks their relative order.
	std::vector<std::string> *log = nullptr;

protected:
	void _screen_enter() override { log->push_back("hook_enter"); }
	void _screen_exit() override { log->push_back("hook_exit"); }
};

/* Frees a node when the signal it is connected to comes. */
class Freer : public Object {
	OBJ_TYPE(Freer, Object);

public:
	// Goes back to null once freed: a repeated signal then does nothing, and a test can tell that
	// the handler ran.
	Node *victim = nullptr;
	void _free() {
		if (victim) {
			// The node must have a parent here; it leaves the tree before its memory goes.
			victim->get_parent()->remove_child(victim);
			memdelete(victim);
			victim = nullptr;
		}
	}
	static void _bind_methods() { ObjectTypeDB::bind_method("_free", &Freer::_free); }
};

class Visibility2DTest : public SpriteFixture {
protected:
	Viewport *first = nullptr;
	Viewport *second = nullptr;
	void SetUp() override {
		SpriteFixture::SetUp();
		ObjectTypeDB::register_type<VisLog>();
		ObjectTypeDB::register_type<HookedNotifier>();
		ObjectTypeDB::register_type<Freer>();
		// Two viewports of one world: "first" sees (0, 0)-(200, 200), "second"
		// (150, 0)-(350, 200), cells 0-2 and 1-3 of the indexer's 100-unit grid.
		Ref<World2D> world = memnew(World2D);
		first = memnew(Viewport);
		first->set_name("first");
		first->set_rect(Rect2(0, 0, 200, 200));
		// Both viewports share this world, so a notifier added under one can be seen by the other.
		first->set_world_2d(world);
		root()->add_child(first);
		second = memnew(Viewport);
		second->set_name("second");
		second->set_rect(Rect2(0, 0, 200, 200));
		second->set_world_2d(world);
		root()->add_child(second);
		// Shifting the canvas by -150 puts world x 150 at the left edge and 350 at the right, so
		// the two views overlap from x 150 to 200.
		second->set_canvas_transform(Matrix32(0, Vector2(-150, 0)));
		frame();
	}
	/* One fixed step and idle frame, each ending in the world updates. */
	void step() {
		tree->iteration(0.01f);
		tree->idle(0.01f);
		// Runs what both passes deferred, so a test can check the result as soon as step()
		// returns.
		MessageQueue::get_singleton()->flush();
	}
};

} // namespace

TEST_F(Visibility2DTest, NotifierSignalsPerViewportAndForTheScreen) {
	VisLog log;
	HookedNotifier *n = memnew(HookedNotifier);
	n->set_name("n");
	n->log = &log.heard;
	log.watch(n);
	EXPECT_EQ(n->get_rect(), Rect2(-10, -10, 20, 20));
	n->set_pos(Point2(50, 50));
	first->add_child(n);
	EXPECT_TRUE(log.take().empty()) << "nothing comes before the world update";
	EXPECT_FALSE(n->is_on_screen());

	struct Move {
		Point2 to;
		std::vector<std::string> want;
		bool on_screen;
	};
	// Each row starts from the state the row before it left, so their order matters. At x 160 the
	// rect spans 150 to 170, in cell 1, which both views touch: second is added and no screen
	// signal comes. At x 320 it spans 310 to 330, in cell 3, which only second touches. The last
	// row has y 205 to 225, in row 2, and x 20 to 40, in column 0, so first alone reports it.
	const Move moves[] = {
		{ Point2(50, 50), { "enter_screen", "hook_enter", "enter_viewport:first" }, true },
		{ Point2(160, 50), { "enter_viewport:second" }, true },
		{ Point2(320, 50), { "exit_viewport:first" }, true },
		{ Point2(320, 60), {}, true },
		{ Point2(2000, 50), { "exit_viewport:second", "exit_screen", "hook_exit" }, false },
		// Just outside the first viewport's rectangle, in a cell it touches.
		{ Point2(30, 215), { "enter_screen", "hook_enter", "enter_viewport:first" }, true },
	};
	for (const Move &m : moves) {
		n->set_pos(m.to);
		EXPECT_TRUE(log.heard.empty()) << "no signal from the move itself";
		step();
		EXPECT_EQ(log.take(), m.want) << m.to.x << "," << m.to.y;
		EXPECT_EQ(n->is_on_screen(), m.on_screen);
	}

	// Re-parenting: the exits come at once, the entry at the next update.
	Node2D *other = memnew(Node2D);
	// The new parent sits at the origin, so n keeps its place at (30, 215) and first should find
	// it again.
	first->add_child(other);
	first->remove_child(n);
	EXPECT_EQ(log.take(), (std::vector<std::string>{ "exit_viewport:first", "exit_screen", "hook_exit" }));
	EXPECT_FALSE(n->is_on_screen());
	other->add_child(n);
	EXPECT_TRUE(log.take().empty());
	step();
	EXPECT_EQ(log.take(), (std::vector<std::string>{ "enter_screen", "hook_enter", "enter_viewport:first" }));

	// set_rect outside the tree only stores; inside, the next update follows it.
	n->set_rect(Rect2(1000, 0, 0, 0));
	EXPECT_EQ(n->get_rect(), Rect2(1000, 0, 0, 0));
	// With n at (30, 215) the rect now begins at x 1030, in cell 10, while the views touch cells 0
	// to 3. The rect decides, not the node's position.
	step();
	EXPECT_EQ(log.take(), (std::vector<std::string>{ "exit_viewport:first", "exit_screen", "hook_exit" }));
	// Takes n with it as its child, while the log that n is connected to still exists.
	memdelete(other);
}

TEST_F(Visibility2DTest, ViewportFreedWhileItSeesTheNotifier) {
	VisLog log;
	HookedNotifier *n = memnew(HookedNotifier);
	n->log = &log.heard;
	log.watch(n);
	// The node hangs under first, but its rect from x 310 to 330 is in second's view alone.
	n->set_pos(Point2(320, 50));
	first->add_child(n);
	step();
	EXPECT_EQ(log.take(), (std::vector<std::string>{ "enter_screen", "hook_enter", "enter_viewport:second" }));

	root()->remove_child(second);
	memdelete(second);
	second = nullptr;
	// The exits come without a step, so the notifier does not wait for an update to drop a
	// viewport that is going away.
	EXPECT_EQ(log.take(), (std::vector<std::string>{ "exit_viewport:second", "exit_screen", "hook_exit" }));
	EXPECT_FALSE(n->is_on_screen());
	// Nothing is taken after this step, so a stray signal about the freed viewport would show up
	// in the comparison below.
	step();
	n->set_pos(Point2(50, 50));
	step();
	EXPECT_EQ(log.take(), (std::vector<std::string>{ "enter_screen", "hook_enter", "enter_viewport:first" }));
	memdelete(n);
}

TEST_F(Visibility2DTest, RepeatEntryAndUnknownExitReport) {
	VisibilityNotifier2D *n = memnew(VisibilityNotifier2D);
	// The default rect around the origin reaches cell 0, which first touches and second, starting
	// at cell 1, does not. That makes the entry below a repeat and the exit an unknown one.
	first->add_child(n);
	step();
	ASSERT_TRUE(n->is_on_screen());
	ReportCapture reports;
	n->_enter_viewport(first);
	n->_exit_viewport(second);
	// The texts contain the checked conditions as written in the notifier, so rewording those
	// conditions changes what is expected here.
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' viewports.has(p_viewport->get_instance_ID()) ' is true.", "Condition ' !viewports.has(p_viewport->get_instance_ID()) ' is true." }));
	// Both calls were refused without touching the set: first is still in it.
	EXPECT_TRUE(n->is_on_screen());
	memdelete(n);
}

TEST_F(Visibility2DTest, EditorHintTracksButStaysSilentAndDraws) {
	tree->set_editor_hint(true);
	VisLog log;
	HookedNotifier *n = memnew(HookedNotifier);
	n->log = &log.heard;
	log.watch(n);
	n->set_pos(Point2(160, 50));
	first->add_child(n);
	step();
	EXPECT_TRUE(n->is_on_screen());
	s->clear_calls();
	n->set_rect(Rect2(-5, -5, 10, 10));
	// The redraw is deferred to the message queue, so a flush is enough and no frame is run.
	MessageQueue::get_singleton()->flush();
	std::vector<std::vector<Variant>> rects = calls_of("canvas_item_add_rect");
	// Stops the test here if the count is wrong, since the next lines index the first call.
	ASSERT_EQ(rects.size(), 1u);
	EXPECT_EQ(Rect2(rects[0][1]), Rect2(-5, -5, 10, 10));
	EXPECT_EQ(Color(rects[0][2]), Color(1, 0.5, 1, 0.2));
	n->set_pos(Point2(2000, 50));
	step();
	EXPECT_FALSE(n->is_on_screen());
	EXPECT_TRUE(log.take().empty()) << "no signal and no hook under the editor hint";
	memdelete(n);
	tree->set_editor_hint(false);
}

namespace {

class EnablerTest : public Visibility2DTest {
protected:
	Node2D *parent = nullptr;
	AnimatedSprite *sprite = nullptr;
	RigidBody2D *body = nullptr;
	RigidBody2D *restful = nullptr;
	Particles2D *particles = nullptr;
	AnimationPlayer *player = nullptr;
	Node *plain = nullptr;
	VisibilityEnabler2D *enabler = nullptr;

	template <class T>
	T *child(const char *p_name) {
		T *n = memnew(T);
		n->set_name(p_name);
		parent->add_child(n);
		return n;
	}
	/* The scene: a parent holding one node of each switched class, a plain
	 * node and a rigid body that may sleep, with the enabler added last. */
	void build(bool p_process_parent) {
		parent = memnew(Node2D);
		parent->set_name("parent");
		first->add_child(parent);
		// Both kinds of processing start on, so that switching them off, or leaving them alone,
		// can be told apart.
		parent->set_process(true);
		parent->set_fixed_process(true);
		sprite = child<AnimatedSprite>("sprite");
		Ref<SpriteFrames> frames = memnew(SpriteFrames);
		frames->add_frame("default", SizedTexture::make(4, 4));
		sprite->set_sprite_frames(frames);
		sprite->play();
		body = child<RigidBody2D>("body");
		// The mode is the one setting that differs from "restful", and it is what makes the
		// enabler take this body.
		body->set_mode(RigidBody2D::MODE_CHARACTER);
		restful = child<RigidBody2D>("restful");
		particles = child<Particles2D>("particles");
		particles->set_emitting(true);
		player = child<AnimationPlayer>("player");
		plain = child<Node>("plain");
		enabler = memnew(VisibilityEnabler2D);
		enabler->set_name("enabler");
		// Far outside both views, and set before entering the tree, so the enabler starts off
		// screen.
		enabler->set_pos(Point2(2000, 2000));
		enabler->set_enabler(VisibilityEnabler2D::ENABLER_PARENT_PROCESS, p_process_parent);
		enabler->set_enabler(VisibilityEnabler2D::ENABLER_PARENT_FIXED_PROCESS, p_process_parent);
		// Collecting and the first switching off happen inside this call, with no step. Siblings
		// and switches therefore have to be ready before it.
		parent->add_child(enabler);
	}
	// p_on covers the collected nodes and p_parent_on the parent's two kinds of processing. The
	// body reads the other way round, as on means not sleeping. All pointers must be live, so this
	// cannot be used after one of the nodes is freed.
	void expect_switched(bool p_on, bool p_parent_on, const char *p_when) {
		SCOPED_TRACE(p_when);
		EXPECT_EQ(sprite->is_playing(), p_on);
		EXPECT_EQ(body->is_sleeping(), !p_on);
		EXPECT_EQ(particles->is_emitting(), p_on);
		EXPECT_EQ(player->is_active(), p_on);
		EXPECT_FALSE(restful->is_sleeping()) << "a body that may sleep is never taken";
		EXPECT_EQ(parent->is_processing(), p_parent_on);
		EXPECT_EQ(parent->is_fixed_processing(), p_parent_on);
	}
	/* The sleeping state last handed to the physics server for the body. */
	Variant server_sleeping(RigidBody2D *p_body) {
		// Stays a null Variant if no matching call was recorded, which differs from both true and
		// false.
		Variant last;
		for (const RecordedCall &c : s->physics_2d.rec.calls) {
			// The size is tested before the arguments are read. Later matches overwrite earlier
			// ones, leaving the latest state.
			if (c.name == "body_set_state" && c.args.size() == 3 && RID(c.args[0]) == p_body->get_rid() && int(c.args[1]) == Physics2DServer::BODY_STATE_SLEEPING)
				last = c.args[2];
		}
		return last;
	}
};

} // namespace

TEST_F(EnablerTest, DefaultsAndConstants) {
	VisibilityEnabler2D *e = memnew(VisibilityEnabler2D);
	const bool defaults[] = { true, true, true, false, false, true };
	// The table needs one entry for each switch below ENABLER_MAX; a new switch without one would
	// make this loop read past its end.
	for (int i = 0; i < VisibilityEnabler2D::ENABLER_MAX; i++)
		EXPECT_EQ(e->is_enabler_enabled(VisibilityEnabler2D::Enabler(i)), defaults[i]) << i;
	EXPECT_EQ(e->get("enabler/pause_animated_sprites"), Variant(true));
	EXPECT_EQ(e->get("enabler/process_parent"), Variant(false));
	ReportCapture reports;
	// 6 is the first value past the last switch, 5, and -1 lies below the range. The setter and
	// the getter each give one report, and the getter answers false.
	e->set_enabler(VisibilityEnabler2D::Enabler(6), true);
	EXPECT_FALSE(e->is_enabler_enabled(VisibilityEnabler2D::Enabler(-1)));
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Index p_enabler out of size (ENABLER_MAX).", "Index p_enabler out of size (ENABLER_MAX)." }));
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("VisibilityEnabler2D", "ENABLER_PAUSE_ANIMATED_SPRITES"), 5);
	memdelete(e);
}

TEST_F(EnablerTest, SwitchesItsNodesAndParentWithTheScreen) {
	build(true);
	expect_switched(false, false, "entered off screen");
	EXPECT_EQ(server_sleeping(body), Variant(true));

	enabler->set_pos(Point2(50, 50));
	step();
	expect_switched(true, true, "on screen");
	EXPECT_EQ(server_sleeping(body), Variant(false));

	enabler->set_pos(Point2(2000, 50));
	step();
	expect_switched(false, false, "off screen again");

	// A switch changed while off screen counts for the parent from the next change.
	enabler->set_enabler(VisibilityEnabler2D::ENABLER_PARENT_PROCESS, false);
	enabler->set_pos(Point2(50, 50));
	step();
	// Going off screen had turned this off, and with its switch now false the return does not turn
	// it on again. Fixed processing, whose switch is still true, does come back.
	EXPECT_FALSE(parent->is_processing());
	EXPECT_TRUE(parent->is_fixed_processing());
	EXPECT_TRUE(sprite->is_playing());

	// Leaving while on screen leaves the nodes on and the parent's fixed processing off.
	parent->remove_child(enabler);
	EXPECT_TRUE(sprite->is_playing());
	EXPECT_FALSE(parent->is_fixed_processing());
	memdelete(enabler);
}

TEST_F(EnablerTest, LeavingOffScreenSwitchesNodesBackOn) {
	build(false);
	expect_switched(false, true, "entered off screen, parent left alone");

	// A collected node leaving while off screen is switched on and forgotten.
	parent->remove_child(particles);
	EXPECT_TRUE(particles->is_emitting());
	// Turned off by hand so that the next entry on screen is a real check: an enabler still
	// holding the node would turn it on.
	particles->set_emitting(false);
	parent->add_child(particles);
	enabler->set_pos(Point2(50, 50));
	step();
	EXPECT_FALSE(particles->is_emitting()) << "a forgotten node is not switched";
	// On again for expect_switched below, which reads the particles too. The enabler no longer
	// switches them, so they stay on while it goes off screen.
	particles->set_emitting(true);

	enabler->set_pos(Point2(2000, 50));
	step();
	parent->remove_child(enabler);
	expect_switched(true, true, "the enabler left off screen");
	memdelete(enabler);
}

TEST_F(EnablerTest, CollectedNodeFreedFromExitScreenHandler) {
	build(false);
	enabler->set_pos(Point2(50, 50));
	step();
	ASSERT_TRUE(sprite->is_playing());

	Freer freer;
	freer.victim = sprite;
	// The signal comes before the exit hook, in the order the first test checks, so the sprite is
	// already gone when the hook runs.
	enabler->connect("exit_screen", &freer, "_free");
	enabler->set_pos(Point2(2000, 50));
	step();
	EXPECT_EQ(freer.victim, nullptr);
	// The node is freed, so the fixture's pointer is dropped and the others are checked one by
	// one.
	sprite = nullptr;
	EXPECT_TRUE(body->is_sleeping());
	EXPECT_FALSE(particles->is_emitting());
	EXPECT_FALSE(player->is_active());
	enabler->set_pos(Point2(50, 50));
	// Coming back shows that the remaining nodes are still held and switched after one was lost.
	step();
	EXPECT_FALSE(body->is_sleeping());
}

TEST_F(EnablerTest, InstancedChildIsSkipped) {
	parent = memnew(Node2D);
	root()->add_child(parent);
	Node *instanced = memnew(Node);
	// The filename marks this node as the root of another scene, and the enabler does not look for
	// nodes beneath it.
	instanced->set_filename("res://other.tscn");
	AnimationPlayer *inner = memnew(AnimationPlayer);
	instanced->add_child(inner);
	parent->add_child(instanced);
	AnimationPlayer *outer = memnew(AnimationPlayer);
	parent->add_child(outer);
	VisibilityEnabler2D *e = memnew(VisibilityEnabler2D);
	e->set_pos(Point2(2000, 2000));
	parent->add_child(e);
	// Both players are active by default and the enabler enters off screen, so only the one it
	// collected is switched off.
	EXPECT_TRUE(inner->is_active());
	EXPECT_FALSE(outer->is_active());
}
