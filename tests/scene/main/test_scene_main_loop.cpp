// The scene tree as the main loop, driven by hand: the steps of the fixed and
// idle passes in order, frame counts and deltas, input numbering and offering,
// the MainLoop notifications and quit, pause, the transform flush, the delete
// queue and the one-shot timers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/keyboard.h"
#include "core/script_debugger.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "tests/core/script_stubs.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

namespace {

std::vector<std::string> *pass_log = nullptr;
int live_pass_nodes = 0;

void log_event(const std::string &p_entry) {
	if (pass_log)
		pass_log->push_back(p_entry);
}

/* Logs "name:event" for the pass notifications, the group calls and the
 * signals it is connected to (as "name:signal"), and runs the hook stored
 * under an event, if any, right after logging it. It can enter the tree's
 * transform list through its own link. */
class PassNode : public Node {
	OBJ_TYPE(PassNode, Node);

public:
	SelfList<Node> xform_link;
	std::map<std::string, std::function<void(PassNode *)>> on;
	bool handle_input = false; // marks the input handled in "_vp_input"
	std::vector<uint32_t> input_ids;

	std::string tag() const { return std::string(String(get_name()).utf8().get_data()); }

	void event(const std::string &p_what) {
		log_event(tag() + ":" + p_what);
		auto it = on.find(p_what);
		if (it != on.end()) {
			std::function<void(PassNode *)> hook = it->second; // the hook may replace itself
			hook(this);
		}
	}

	void enter_xform_list() {
		if (!xform_link.in_list())
			get_tree()->xform_change_list.add(&xform_link);
	}

	void _notification(int p_what) {
		switch (p_what) {
			case NOTIFICATION_FIXED_PROCESS:
				event("fixed");
				break;
			case NOTIFICATION_PROCESS:
				event("idle");
				break;
			case NOTIFICATION_PAUSED:
				event("paused");
				break;
			case NOTIFICATION_UNPAUSED:
				event("unpaused");
				break;
			case SceneTree::NOTIFICATION_TRANSFORM_CHANGED:
				event("xform");
				break;
			case MainLoop::NOTIFICATION_WM_FOCUS_IN:
			case MainLoop::NOTIFICATION_WM_FOCUS_OUT:
			case MainLoop::NOTIFICATION_WM_QUIT_REQUEST:
			case MainLoop::NOTIFICATION_WM_UNFOCUS_REQUEST:
			case MainLoop::NOTIFICATION_OS_MEMORY_WARNING:
				event("wm" + std::to_string(p_what));
				break;
			case NOTIFICATION_EXIT_TREE:
				if (xform_link.in_list())
					get_tree()->xform_change_list.remove(&xform_link);
				break;
		}
	}

	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		std::string m = String(p_method).utf8().get_data();
		if (m == "_vp_input" || m == "_vp_unhandled_input") {
			const InputEvent ev = *p_args[0];
			input_ids.push_back(ev.ID);
			event(m + "#" + std::to_string(ev.ID));
			if (m == "_vp_input" && handle_input)
				get_tree()->set_input_as_handled();
			r_error.error = Variant::CallError::CALL_OK;
			return Variant();
		}
		if (m == "update_worlds" || m == "_vp_input_text" || m.rfind("on_", 0) == 0 || m.rfind("ugc", 0) == 0) {
			for (int i = 0; i < p_argcount; i++)
				m += "," + std::string(String(*p_args[i]).utf8().get_data());
			event(m);
			r_error.error = Variant::CallError::CALL_OK;
			return Variant();
		}
		return Node::call(p_method, p_args, p_argcount, r_error);
	}

	PassNode()
	    : xform_link(this) { live_pass_nodes++; }
	~PassNode() {
		log_event(tag() + ":deleted");
		live_pass_nodes--;
	}
};

PassNode *pass_node(const char *p_name) {
	PassNode *n = memnew(PassNode);
	n->set_name(p_name);
	return n;
}

/* A running tree on the test OS's 800x600 mode, the log attached; its main
 * loop script is a stub that logs what the tree forwards to it. */
class SceneMainLoopTest : public testing::Test {
protected:
	std::vector<std::string> events;
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;
	StubInstance *script = nullptr;
	OS::VideoMode saved_mode;

	void SetUp() override {
		saved_mode = test_os()->get_video_mode(0);
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		test_os()->set_current_video_mode(OS::VideoMode(800, 600, false));
		live_pass_nodes = 0;
		pass_log = &events;
		tree = memnew(SceneTree);
	}
	void TearDown() override {
		MessageQueue::get_singleton()->flush();
		tree->finish();
		memdelete(tree);
		pass_log = nullptr;
		EXPECT_EQ(live_pass_nodes, 0);
		if (own_queue)
			memdelete(own_queue);
		test_os()->set_current_video_mode(saved_mode);
	}
	void start(bool p_with_script = true) {
		if (p_with_script) {
			script = memnew(StubInstance);
			script->log = &events;
			tree->set_script_instance(script);
		}
		tree->init();
	}
	Node *root() { return tree->get_root(); }
	void connect(const char *p_signal, PassNode *p_to) { tree->connect(p_signal, p_to, String("on_") + p_signal); }
};

} // namespace

TEST_F(SceneMainLoopTest, ConstructionGivesTheRootItsWorldListenersRectAndPicking) {
	Viewport *vp = tree->get_root();
	EXPECT_TRUE(vp->get_world().is_valid());
	EXPECT_TRUE(vp->is_audio_listener());
	EXPECT_TRUE(vp->is_audio_listener_2d());
	EXPECT_EQ(vp->get_rect(), Rect2(0, 0, 800, 600));
	EXPECT_TRUE(vp->get_physics_object_picking());
	EXPECT_TRUE(vp->is_fixed_processing()); // picking runs in the fixed steps
	EXPECT_EQ(tree->get_fixed_process_time(), 1.0f);
	EXPECT_EQ(tree->get_idle_process_time(), 1.0f);
	EXPECT_EQ(tree->get_frame(), 0);
	EXPECT_EQ(tree->get_last_event_id(), 1u);
	EXPECT_TRUE(tree->is_auto_accept_quit());
	start();
	EXPECT_EQ(events, std::vector<std::string>({ "call _initialize" }));
}

// Every step of both passes, seen by one node that is in both processing
// groups and in "_viewports", connected to the frame signals, and that feeds
// each later step from an earlier one: a transform entry, a unique group
// call, a queued deletion, a window resize, a timer.
TEST_F(SceneMainLoopTest, PassStepsRunInOrder) {
	PassNode *n = pass_node("N");
	PassNode *victim = pass_node("V");
	n->set_fixed_process(true);
	n->set_process(true);
	n->add_to_group("_viewports");
	n->add_to_group("g");
	root()->add_child(n);
	root()->add_child(victim);
	start();
	connect("fixed_frame", n);
	connect("idle_frame", n);
	connect("screen_resized", n);
	n->enter_xform_list();

	auto feed = [&](PassNode *p_n) {
		p_n->get_tree()->call_group(SceneTree::GROUP_CALL_UNIQUE, "g", "ugc");
		p_n->enter_xform_list();
	};
	n->on["fixed"] = feed;
	n->on["idle"] = [&](PassNode *p_n) {
		feed(p_n);
		test_os()->set_current_video_mode(OS::VideoMode(640, 480, false));
	};
	n->on["update_worlds"] = [&](PassNode *p_n) {
		if (victim) {
			p_n->get_tree()->queue_delete(victim);
			victim = nullptr;
		}
	};
	n->on["on_idle_frame"] = [&](PassNode *p_n) {
		p_n->enter_xform_list();
		tree->create_timer(0)->connect("timeout", p_n, "on_timeout");
	};

	events.clear();
	EXPECT_FALSE(tree->iteration(0.25f));
	const std::vector<std::string> fixed = { "N:xform", "call _iteration", "N:on_fixed_frame", "N:fixed", "N:ugc", "N:xform", "N:update_worlds", "V:deleted" };
	EXPECT_EQ(events, fixed);

	events.clear();
	EXPECT_FALSE(tree->idle(0.5f));
	const std::vector<std::string> idle = { "call _idle", "N:on_idle_frame", "N:xform", "N:idle", "N:on_screen_resized", "N:ugc", "N:xform", "N:update_worlds", "N:on_timeout" };
	EXPECT_EQ(events, idle);
	EXPECT_EQ(root()->cast_to<Viewport>()->get_rect(), Rect2(0, 0, 640, 480));

	// The same size again resizes nothing.
	n->on.clear();
	events.clear();
	tree->idle(0.5f);
	EXPECT_EQ(events, std::vector<std::string>({ "call _idle", "N:on_idle_frame", "N:idle", "N:update_worlds" }));
}

// get_frame counts fixed passes only; each pass publishes its delta, 1.0
// before the first.
TEST_F(SceneMainLoopTest, FrameCountsAndDeltas) {
	struct Frame {
		int fixed_steps;
		float step;
		float frame_time;
	};
	const Frame frames[] = { { 3, 0.02f, 0.06f }, { 0, 0.02f, 0.01f }, { 1, 0.05f, 0.25f }, { 8, 1.0f / 60, 0.5f } };
	PassNode *n = pass_node("N");
	n->set_fixed_process(true);
	n->set_process(true);
	root()->add_child(n);
	std::vector<float> fixed_deltas, idle_deltas;
	n->on["fixed"] = [&](PassNode *p_n) { fixed_deltas.push_back(p_n->get_fixed_process_delta_time()); };
	n->on["idle"] = [&](PassNode *p_n) { idle_deltas.push_back(p_n->get_process_delta_time()); };
	start(false);
	EXPECT_EQ(n->get_fixed_process_delta_time(), 1.0f);
	EXPECT_EQ(n->get_process_delta_time(), 1.0f);

	int64_t frame = 0;
	for (const Frame &f : frames) {
		fixed_deltas.clear();
		idle_deltas.clear();
		for (int i = 0; i < f.fixed_steps; i++)
			EXPECT_FALSE(tree->iteration(f.step));
		EXPECT_FALSE(tree->idle(f.frame_time));
		frame += f.fixed_steps;
		EXPECT_EQ(tree->get_frame(), frame);
		EXPECT_EQ(fixed_deltas, std::vector<float>(f.fixed_steps, f.step));
		EXPECT_EQ(idle_deltas, std::vector<float>({ f.frame_time }));
	}
}

namespace {

/* A remote debugger that only records its quit requests. */
class QuitRecordingDebugger : public ScriptDebugger {
public:
	bool remote = true;
	int quit_requests = 0;
	void debug(ScriptLanguage *, bool) override {}
	void send_message(const String &, const Array &) override {}
	bool is_remote() const override { return remote; }
	void request_quit() override { quit_requests++; }
	bool is_profiling() const override { return false; }
	void add_profiling_frame_data(const StringName &, const Array &) override {}
	void profiling_start() override {}
	void profiling_end() override {}
	void profiling_set_frame_times(float, float, float, float) override {}
};

InputEvent key_event(uint32_t p_scancode, bool p_pressed = true, bool p_echo = false) {
	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.key.scancode = p_scancode;
	ev.key.pressed = p_pressed;
	ev.key.echo = p_echo;
	return ev;
}

} // namespace

// Events are numbered from 2; the script hears each before the viewports; an
// event handled during "_vp_input" is not offered as unhandled; the tree
// counts every event as handled once it is done with it.
TEST_F(SceneMainLoopTest, InputIsNumberedAndOfferedUntilHandled) {
	PassNode *n = pass_node("N");
	n->add_to_group("_viewports");
	root()->add_child(n);
	start();

	events.clear();
	tree->input_event(key_event(KEY_A));
	EXPECT_EQ(events, std::vector<std::string>({ "call _input_event", "N:_vp_input#2", "N:_vp_unhandled_input#2" }));
	EXPECT_TRUE(tree->is_input_handled());

	n->handle_input = true;
	events.clear();
	tree->input_event(key_event(KEY_B));
	EXPECT_EQ(events, std::vector<std::string>({ "call _input_event", "N:_vp_input#3" }));
	EXPECT_TRUE(tree->is_input_handled());
	EXPECT_EQ(tree->get_last_event_id(), 3u);

	// Under the editor hint, joystick events get no number and reach nothing.
	tree->set_editor_hint(true);
	events.clear();
	InputEvent joy;
	joy.type = InputEvent::JOYSTICK_MOTION;
	tree->input_event(joy);
	joy.type = InputEvent::JOYSTICK_BUTTON;
	tree->input_event(joy);
	EXPECT_TRUE(events.empty());
	EXPECT_EQ(tree->get_last_event_id(), 3u);
	tree->input_event(key_event(KEY_C));
	EXPECT_EQ(tree->get_last_event_id(), 4u);
	tree->set_editor_hint(false);
	tree->input_event(joy);
	EXPECT_EQ(tree->get_last_event_id(), 5u);

	// Text goes to the viewports in one group call and nowhere else.
	events.clear();
	tree->input_text("hi");
	EXPECT_EQ(events, std::vector<std::string>({ "N:_vp_input_text,hi" }));

	// Dropped files: the signal first, then the script.
	connect("files_dropped", n);
	events.clear();
	Vector<String> files;
	files.push_back("a.png");
	tree->drop_files(files, 1);
	EXPECT_EQ(events, std::vector<std::string>({ "N:on_files_dropped,[a.png],1", "call _drop_files" }));
}

// F8 pressed (not an echo, not a release) asks a remote debugger to quit;
// another key, or a debugger that is not remote, asks nothing.
TEST_F(SceneMainLoopTest, F8AsksARemoteDebuggerToQuit) {
	start(false);
	QuitRecordingDebugger *debugger = new QuitRecordingDebugger;
	struct Row {
		InputEvent ev;
		bool remote;
		int requests;
	};
	const Row rows[] = {
		{ key_event(KEY_F8), true, 1 },
		{ key_event(KEY_F8, false), true, 0 },
		{ key_event(KEY_F8, true, true), true, 0 },
		{ key_event(KEY_F7), true, 0 },
		{ key_event(KEY_F8), false, 0 },
	};
	for (const Row &r : rows) {
		debugger->remote = r.remote;
		debugger->quit_requests = 0;
		tree->input_event(r.ev);
		EXPECT_EQ(debugger->quit_requests, r.requests) << r.ev.key.scancode << " " << r.ev.key.pressed << r.ev.key.echo << r.remote;
	}
	delete debugger;
	EXPECT_EQ(ScriptDebugger::get_singleton(), nullptr);
}

// The MainLoop notifications: focus and memory warnings reach every node,
// a quit request ends the loop only while quits are accepted, an unfocus
// request reaches the group "input" alone; quit() always ends the loop.
TEST_F(SceneMainLoopTest, MainLoopNotificationsAndQuit) {
	PassNode *a = pass_node("A");
	PassNode *b = pass_node("B");
	b->add_to_group("input");
	root()->add_child(a);
	a->add_child(b);
	start(false);
	struct Row {
		int what;
		bool accept_quit;
		std::vector<std::string> reached;
		bool quits;
	};
	const Row rows[] = {
		{ MainLoop::NOTIFICATION_WM_MOUSE_ENTER, true, {}, false },
		{ MainLoop::NOTIFICATION_WM_MOUSE_EXIT, true, {}, false },
		{ MainLoop::NOTIFICATION_WM_FOCUS_IN, true, { "A:wm5", "B:wm5" }, false },
		{ MainLoop::NOTIFICATION_WM_FOCUS_OUT, true, { "A:wm6", "B:wm6" }, false },
		{ MainLoop::NOTIFICATION_OS_MEMORY_WARNING, true, { "A:wm9", "B:wm9" }, false },
		{ MainLoop::NOTIFICATION_WM_UNFOCUS_REQUEST, true, { "B:wm8" }, false },
		{ MainLoop::NOTIFICATION_WM_QUIT_REQUEST, false, { "A:wm7", "B:wm7" }, false },
		{ MainLoop::NOTIFICATION_WM_QUIT_REQUEST, true, { "A:wm7", "B:wm7" }, true },
	};
	for (const Row &r : rows) {
		events.clear();
		tree->set_auto_accept_quit(r.accept_quit);
		tree->notification(r.what);
		EXPECT_EQ(events, r.reached) << r.what;
		EXPECT_EQ(tree->is_quit_requested(), r.quits) << r.what;
	}
	// Once asked, the loop ends after every later pass.
	EXPECT_TRUE(tree->iteration(0.1f));
	EXPECT_TRUE(tree->idle(0.1f));

	SceneTree *other = memnew(SceneTree);
	other->init();
	EXPECT_FALSE(other->idle(0.1f));
	other->quit();
	EXPECT_TRUE(other->iteration(0.1f));
	EXPECT_TRUE(other->idle(0.1f));
	other->finish();
	memdelete(other);
}

// Pause stops no pass: each node's mode (inherited from the nearest owner
// that is not inherit) decides; the physics servers are switched; a change is
// told once to every node.
TEST_F(SceneMainLoopTest, PauseModesAndPhysicsSwitching) {
	// The scene tests' own doubles: a second pair would take over the
	// singletons and leave none behind when freed.
	PhysicsServerDouble *ps = &scene_servers()->physics;
	Physics2DServerDouble *ps2d = &scene_servers()->physics_2d;
	// inherit under the root (stopped by a pause: no owner processes it),
	// stop, inherit under stop, process, inherit under process
	PassNode *inherit = pass_node("I");
	PassNode *stop = pass_node("S");
	PassNode *under_stop = pass_node("SI");
	PassNode *process = pass_node("P");
	PassNode *under_process = pass_node("PI");
	stop->set_pause_mode(Node::PAUSE_MODE_STOP);
	process->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	root()->add_child(inherit);
	root()->add_child(stop);
	stop->add_child(under_stop);
	stop->add_child(process);
	process->add_child(under_process);
	for (PassNode *n : { inherit, stop, under_stop, process, under_process }) {
		n->set_fixed_process(true);
		n->set_process(true);
	}
	start(false);

	struct Row {
		bool pause;
		std::vector<std::string> told;
		std::vector<std::string> processed;
	};
	const std::vector<std::string> all = { "I", "S", "SI", "P", "PI" };
	const Row rows[] = {
		{ false, {}, all },
		{ true, { "paused" }, { "P", "PI" } },
		{ true, {}, { "P", "PI" } }, // twice: told once
		{ false, { "unpaused" }, all },
	};
	for (const Row &r : rows) {
		ps->rec.calls.clear();
		ps2d->rec.calls.clear();
		events.clear();
		tree->set_pause(r.pause);
		std::vector<std::string> expected_told;
		for (const std::string &t : r.told)
			for (const std::string &n : all)
				expected_told.push_back(n + ":" + t);
		EXPECT_EQ(events, expected_told);
		const size_t switches = r.told.empty() ? 0 : 1;
		ASSERT_EQ(ps->rec.calls.size(), switches);
		ASSERT_EQ(ps2d->rec.calls.size(), switches);
		if (switches) {
			EXPECT_EQ(ps->rec.calls[0].name, "set_active");
			EXPECT_EQ(bool(ps->rec.calls[0].args[0]), !r.pause);
			EXPECT_EQ(ps2d->rec.calls[0].name, "set_active");
			EXPECT_EQ(bool(ps2d->rec.calls[0].args[0]), !r.pause);
		}

		events.clear();
		tree->iteration(0.1f);
		tree->idle(0.1f);
		std::vector<std::string> expected;
		for (const char *pass : { "fixed", "idle" })
			for (const std::string &n : r.processed)
				expected.push_back(n + ":" + pass);
		EXPECT_EQ(events, expected) << r.pause;
	}
}

namespace {

/* A counted object, to be refused by the delete queue. */
class CountedThing : public Reference {
	OBJ_TYPE(CountedThing, Reference);
};

} // namespace

// The delete queue: in queue order, once for an object queued twice, nothing
// for one freed meanwhile, ids queued during the flush in the same flush,
// counted objects and null refused.
TEST_F(SceneMainLoopTest, DeleteQueue) {
	PassNode *a = pass_node("A");
	PassNode *b = pass_node("B");
	PassNode *c = pass_node("C");
	PassNode *d = pass_node("D");
	PassNode *e = pass_node("E");
	for (PassNode *n : { a, b, c, d, e })
		root()->add_child(n);
	start(false);

	tree->queue_delete(b);
	tree->queue_delete(a);
	tree->queue_delete(b); // twice
	tree->queue_delete(c);
	EXPECT_TRUE(c->is_queued_for_deletion());
	memdelete(c); // freed before the flush
	// A's exit (on its deletion) queues E: handled in the same flush.
	a->connect("exit_tree", e, "on_exit");
	e->on["on_exit"] = [&](PassNode *p_e) { p_e->get_tree()->queue_delete(p_e); };
	events.clear();
	tree->iteration(0.1f);
	const std::vector<std::string> expected = { "B:deleted", "E:on_exit", "A:deleted", "E:deleted" };
	EXPECT_EQ(events, expected);

	ReportCapture reports;
	Ref<CountedThing> thing = memnew(CountedThing);
	tree->queue_delete(thing.ptr());
	tree->queue_delete(nullptr);
	tree->idle(0.1f);
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Can't 'free' a reference (class 'CountedThing'): it is deleted when its last handle goes.", "Parameter ' p_object ' is null." }));
	EXPECT_FALSE(thing->is_queued_for_deletion());
	EXPECT_EQ(thing->reference_get_count(), 1);
	EXPECT_EQ(root()->get_child_count(), 1); // D
}

// finish deletes what the exit walk queued; a tree that never ran, or never
// finished, deletes its root and what hangs under it when it goes.
TEST_F(SceneMainLoopTest, FinishAndDestructionLeaveNothingQueuedOrUnfreed) {
	PassNode *a = pass_node("A");
	PassNode *loose = pass_node("L"); // outside the tree, queued on exit
	root()->add_child(a);
	start(false);
	a->connect("exit_tree", a, "on_exit");
	a->on["on_exit"] = [&](PassNode *p_a) { p_a->get_tree()->queue_delete(loose); };
	events.clear();
	tree->finish();
	EXPECT_EQ(events, std::vector<std::string>({ "A:on_exit", "A:deleted", "L:deleted" }));
	EXPECT_EQ(tree->get_root(), nullptr);
	EXPECT_EQ(live_pass_nodes, 0);

	for (bool run : { false, true }) {
		SceneTree *other = memnew(SceneTree);
		other->get_root()->add_child(pass_node("U"));
		if (run)
			other->init();
		memdelete(other);
		EXPECT_EQ(live_pass_nodes, 0) << run;
	}
	memdelete(tree);
	tree = memnew(SceneTree); // for TearDown
	tree->init();
}

// The transform flush: each entry is taken off before its node hears of it;
// an entry that leaves meanwhile is never reached, also the one that was next
// (freed or leaving the tree); an entry that enters during the flush waits
// for the next flush.
TEST_F(SceneMainLoopTest, TransformFlushSurvivesEntriesLeavingOrFreedMeanwhile) {
	PassNode *a = pass_node("A");
	PassNode *b = pass_node("B");
	PassNode *c = pass_node("C");
	PassNode *d = pass_node("D");
	PassNode *e = pass_node("E");
	for (PassNode *n : { a, b, c, d, e })
		root()->add_child(n);
	start(false);
	ReportCapture reports;
	// The list is walked from its first link; add puts a link first, so the
	// walk order is the reverse of entering: A, B, C, D, E.
	for (PassNode *n : { e, d, c, b, a })
		n->enter_xform_list();
	a->on["xform"] = [&](PassNode *) { memdelete(b); }; // frees the next entry
	c->on["xform"] = [&](PassNode *p_c) {
		root()->remove_child(d); // the next entry leaves the tree
		p_c->enter_xform_list(); // enters again: waits for the next flush
		p_c->on.erase("xform");
	};
	events.clear();
	tree->iteration(0.1f);
	EXPECT_EQ(events, std::vector<std::string>({ "A:xform", "B:deleted", "C:xform", "E:xform", "C:xform" }));
	EXPECT_EQ(tree->xform_change_list.first(), nullptr);
	EXPECT_TRUE(reports.empty());
	memdelete(d);
}

// The process walk over a group of processing nodes, some freed by an
// earlier node's handler: the next one, one within the few the walk asks
// for ahead, ones beyond them, the last one, and one already passed. Each
// freed node is passed over; every other node hears the pass once, in order.
TEST_F(SceneMainLoopTest, ProcessWalkPassesOverNodesFreedMeanwhile) {
	std::vector<PassNode *> nodes;
	for (const char *name : { "A", "B", "C", "D", "E", "F", "G", "H", "I", "J" }) {
		PassNode *n = pass_node(name);
		n->set_process(true);
		root()->add_child(n);
		nodes.push_back(n);
	}
	start(false);
	nodes[0]->on["idle"] = [&](PassNode *p_a) {
		p_a->on.erase("idle"); // once
		memdelete(nodes[1]); // the next one
		memdelete(nodes[3]); // within the walk's look-ahead
		memdelete(nodes[8]); // beyond it
	};
	nodes[4]->on["idle"] = [&](PassNode *p_e) {
		p_e->on.erase("idle");
		memdelete(nodes[2]); // one already passed
		memdelete(nodes[9]); // the last one
	};
	events.clear();
	tree->idle(0.1f);
	EXPECT_EQ(events, std::vector<std::string>({ "A:idle", "B:deleted", "D:deleted", "I:deleted", "C:idle", "E:idle", "C:deleted", "J:deleted", "F:idle", "G:idle", "H:idle" }));
	events.clear();
	tree->idle(0.1f);
	EXPECT_EQ(events, std::vector<std::string>({ "A:idle", "E:idle", "F:idle", "G:idle", "H:idle" }));
}

// One-shot timers count down in each idle pass, paused or not, and fire in
// the first pass that takes them strictly below 0.
TEST_F(SceneMainLoopTest, SceneTreeTimersFireStrictlyBelowZero) {
	struct Row {
		float seconds;
		std::vector<float> frames;
		int fires_in; // pass number from 1; 0: not within the frames
	};
	const Row rows[] = {
		{ 0.5f, { 0.25f, 0.25f, 0.25f, 0.25f }, 3 },
		{ 0.5f, { 0.2f, 0.4f, 0.1f }, 2 },
		{ 0.0f, { 0.0f, 0.0f, 0.1f }, 3 },
		{ 1.0f, { 0.5f, 0.5f }, 0 },
	};
	start(false);
	tree->set_pause(true); // no effect on timers
	PassNode *n = pass_node("N");
	root()->add_child(n);
	for (const Row &r : rows) {
		int pass = 0, fired_in = 0;
		Ref<SceneTreeTimer> t = tree->create_timer(r.seconds);
		t->connect("timeout", n, "on_timeout");
		n->on["on_timeout"] = [&](PassNode *) { fired_in = pass; };
		for (float f : r.frames) {
			pass++;
			tree->idle(f);
		}
		EXPECT_EQ(fired_in, r.fires_in) << r.seconds;
		// The tree holds a running timer alone; one that fired it let go.
		EXPECT_EQ(t->reference_get_count(), r.fires_in ? 1 : 2);
		t->set_time_left(-1); // the next pass ends it
		t->disconnect("timeout", n, "on_timeout");
		tree->idle(0.1f);
	}
	tree->set_pause(false);
}

// A timer made in a "timeout" handler is counted in the same pass only when
// the one that fired was not the last in the list; nothing stops a timer but
// its time, and the tree keeps it alive without the caller's handle.
TEST_F(SceneMainLoopTest, TimerMadeInATimeoutHandler) {
	start(false);
	PassNode *n = pass_node("N");
	root()->add_child(n);
	for (bool firing_is_last : { true, false }) {
		Ref<SceneTreeTimer> made;
		tree->create_timer(0.05f)->connect("timeout", n, "on_timeout"); // no handle kept
		Ref<SceneTreeTimer> after;
		if (!firing_is_last)
			after = tree->create_timer(10);
		n->on["on_timeout"] = [&](PassNode *) { made = tree->create_timer(1.0f); };
		tree->idle(0.1f);
		ASSERT_TRUE(made.is_valid());
		EXPECT_FLOAT_EQ(made->get_time_left(), firing_is_last ? 1.0f : 0.9f) << firing_is_last;
		n->on.clear();
		made->set_time_left(-1);
		if (after.is_valid())
			after->set_time_left(-1);
		tree->idle(0.1f);
	}
}

// A "timeout" handler that runs an idle pass of its own (as a script may
// call idle) while the outer pass holds its place: each timer fires once,
// in list order, whichever pass reaches it, and each leaves the list.
TEST_F(SceneMainLoopTest, TimeoutHandlerRunningAPassOfItsOwn) {
	start(false);
	PassNode *n = pass_node("N");
	root()->add_child(n);
	std::vector<int> fired;
	std::vector<Ref<SceneTreeTimer>> timers;
	for (int i = 0; i < 5; i++) {
		timers.push_back(tree->create_timer(i == 3 ? 0.15f : 0.05f));
		timers.back()->connect("timeout", n, "on_timeout" + itos(i));
		n->on["on_timeout" + std::to_string(i)] = [&, i](PassNode *) {
			fired.push_back(i);
			if (i == 1) // the next two come due in the nested pass, the fourth not yet
				tree->idle(0.1f);
		};
	}
	tree->idle(0.1f);
	EXPECT_EQ(fired, std::vector<int>({ 0, 1, 2, 4, 3 }));
	for (const Ref<SceneTreeTimer> &t : timers)
		EXPECT_EQ(t->reference_get_count(), 1); // the list let go of each
	tree->idle(0.1f);
	EXPECT_EQ(fired.size(), 5u);
}

// A NaN never counts down below 0: refused, the timer keeps its time.
TEST_F(SceneMainLoopTest, SceneTreeTimerRefusesANaN) {
	start(false);
	ReportCapture reports;
	Ref<SceneTreeTimer> t = tree->create_timer(NAN);
	EXPECT_EQ(t->get_time_left(), 0.0f);
	t->set_time_left(2);
	t->set_time_left(NAN);
	EXPECT_EQ(t->get_time_left(), 2.0f);
	EXPECT_EQ(reports.texts(), std::vector<std::string>(2, "Condition ' Math::is_nan(p_time) ' is true."));
	t->set_time_left(-1);
	tree->idle(0.1f);
	EXPECT_EQ(t->reference_get_count(), 1);
}

// A timer of infinite time never fires: the tree keeps it while something
// holds it or waits on its "timeout", and lets it go in the first pass after
// neither is true; given a time it can reach, it fires as any timer does.
TEST_F(SceneMainLoopTest, TimersOfInfiniteTimeStayOnlyWhileHeldOrWaitedOn) {
	start(false);
	PassNode *n = pass_node("N");
	root()->add_child(n);
	int fired = 0;
	n->on["on_timeout"] = [&](PassNode *) { fired++; };
	enum Keeper {
		NOTHING,
		HANDLE,
		WAITER,
	};
	for (bool made_infinite : { true, false }) {
		for (Keeper keeper : { NOTHING, HANDLE, WAITER }) {
			SCOPED_TRACE(std::to_string(made_infinite) + " " + std::to_string(keeper));
			fired = 0;
			Ref<SceneTreeTimer> t = tree->create_timer(made_infinite ? INFINITY : 1.0f);
			if (!made_infinite)
				t->set_time_left(INFINITY);
			const uint32_t id = t->get_instance_ID();
			if (keeper == WAITER)
				t->connect("timeout", n, "on_timeout");
			if (keeper != HANDLE)
				t = Ref<SceneTreeTimer>();
			tree->idle(1e30f);
			tree->idle(0.1f);
			Object *found = ObjectDB::get_instance(id);
			SceneTreeTimer *kept = found ? found->cast_to<SceneTreeTimer>() : nullptr;
			EXPECT_EQ(kept != nullptr, keeper != NOTHING);
			EXPECT_EQ(fired, 0);
			if (!kept)
				continue;
			EXPECT_EQ(kept->get_time_left(), INFINITY);
			EXPECT_EQ(kept->reference_get_count(), keeper == HANDLE ? 2 : 1);
			kept->set_time_left(0.05f);
			tree->idle(0.1f);
			EXPECT_EQ(fired, keeper == WAITER ? 1 : 0);
			EXPECT_EQ(ObjectDB::get_instance(id) != nullptr, keeper == HANDLE); // the tree let go once it fired
		}
	}

	// The handle let go, or the waiter gone: the next pass lets the timer go.
	Ref<SceneTreeTimer> held = tree->create_timer(INFINITY);
	const uint32_t held_id = held->get_instance_ID();
	Ref<SceneTreeTimer> waited = tree->create_timer(INFINITY);
	const uint32_t waited_id = waited->get_instance_ID();
	waited->connect("timeout", n, "on_timeout");
	waited = Ref<SceneTreeTimer>();
	tree->idle(0.1f);
	held = Ref<SceneTreeTimer>();
	ASSERT_NE(ObjectDB::get_instance(held_id), nullptr);
	ObjectDB::get_instance(waited_id)->disconnect("timeout", n, "on_timeout");
	tree->idle(0.1f);
	EXPECT_EQ(ObjectDB::get_instance(held_id), nullptr);
	EXPECT_EQ(ObjectDB::get_instance(waited_id), nullptr);
}

// Many timers of infinite time: those nobody holds go in one pass, those
// held stay, and go once let go.
TEST_F(SceneMainLoopTest, ManyTimersOfInfiniteTime) {
	start(false);
	const int count = 200000;
	const int objects_before = ObjectDB::get_object_count();
	for (int i = 0; i < count; i++)
		tree->create_timer(INFINITY);
	EXPECT_EQ(ObjectDB::get_object_count(), objects_before + count);
	tree->idle(0.1f);
	EXPECT_EQ(ObjectDB::get_object_count(), objects_before);

	std::vector<Ref<SceneTreeTimer>> held;
	for (int i = 0; i < count; i++)
		held.push_back(tree->create_timer(INFINITY));
	tree->idle(0.1f);
	EXPECT_EQ(ObjectDB::get_object_count(), objects_before + count);
	held.clear();
	tree->idle(0.1f);
	EXPECT_EQ(ObjectDB::get_object_count(), objects_before);
}

TEST_F(SceneMainLoopTest, ScriptInterface) {
	for (const char *m : { "get_root", "quit", "set_auto_accept_quit", "set_pause", "is_paused", "set_input_as_handled", "queue_delete", "create_timer", "get_frame", "get_node_count" })
		EXPECT_TRUE(ObjectTypeDB::has_method("SceneTree", m)) << m;
	for (const char *s : { "tree_changed", "node_removed", "screen_resized", "node_configuration_warning_changed", "idle_frame", "fixed_frame", "files_dropped", "network_peer_connected", "network_peer_disconnected", "connected_to_server", "connection_failed", "server_disconnected" })
		EXPECT_TRUE(ObjectTypeDB::has_signal("SceneTree", s)) << s;
	EXPECT_TRUE(ObjectTypeDB::has_method("SceneTreeTimer", "set_time_left"));
	EXPECT_TRUE(ObjectTypeDB::has_method("SceneTreeTimer", "get_time_left"));
	EXPECT_TRUE(ObjectTypeDB::has_signal("SceneTreeTimer", "timeout"));
	EXPECT_FALSE(ObjectTypeDB::can_instance("SceneTreeTimer"));
	EXPECT_EQ(String(ObjectTypeDB::type_inherits_from("SceneTreeTimer")), "Reference");
	EXPECT_FALSE(tree->is_node_being_edited(root()));

	start(false);
	Variant::CallError ce;
	Variant frame = tree->call("get_frame", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(int64_t(frame), 0);
	tree->call("quit", nullptr, 0, ce);
	EXPECT_TRUE(tree->is_quit_requested());
}

// A flush started from inside a notification of another (a pass run from a
// handler) passes the outer walk's place by: each entry is reached once and
// nothing is reported.
TEST_F(SceneMainLoopTest, NestedTransformFlushLeavesTheOuterPlaceAlone) {
	PassNode *a = pass_node("A");
	PassNode *b = pass_node("B");
	PassNode *c = pass_node("C");
	for (PassNode *n : { a, b, c })
		root()->add_child(n);
	start(false);
	for (PassNode *n : { c, b, a })
		n->enter_xform_list();
	a->on["xform"] = [&](PassNode *p_a) {
		p_a->on.erase("xform");
		tree->iteration(0.1f);
	};
	ReportCapture reports;
	events.clear();
	tree->iteration(0.1f);
	EXPECT_EQ(events, std::vector<std::string>({ "A:xform", "B:xform", "C:xform" }));
	EXPECT_TRUE(reports.empty());
	EXPECT_EQ(tree->xform_change_list.first(), nullptr);
}
