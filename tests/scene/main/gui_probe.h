/* What the viewport input tests drive and watch: an Input whose mouse the
 * test places and whose warps it records, recording controls, collision
 * objects, input nodes and a camera (subclasses of the scene stand-ins),
 * the event builders, and a fixture with a running tree and the default
 * input map. Everything the fixture changes it restores. */
#ifndef GUI_PROBE_H
#define GUI_PROBE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/os/input.h"
#include "core/os/keyboard.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/3d/camera.h"
#include "scene/3d/collision_object.h"
#include "scene/gui/control.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/test_os.h"

/* The mouse is where the test says; warps are recorded. */
class ProbeInput : public Input {
	OBJ_TYPE(ProbeInput, Input);

public:
	// A warp does not move this: warp_mouse_pos appends to warps and leaves mouse_pos alone. A
	// test that wants the mouse to follow a warp sets it itself.
	Point2 mouse_pos;
	int held_buttons = 0; // bit n - 1 for button n
	std::vector<Vector2> warps;

	bool is_key_pressed(int) const override { return false; }
	// With held_buttons at 5 (binary 101) buttons 1 and 3 are held and button 2 is not. The range
	// is checked before the shift, since a shift by a negative count or by the full width of an
	// int is undefined; buttons 0 and 32 answer false.
	bool is_mouse_button_pressed(int p_button) const override { return p_button > 0 && p_button <= 31 && (held_buttons >> (p_button - 1)) & 1; }
	bool is_joy_button_pressed(int, int) const override { return false; }
	bool is_action_pressed(const StringName &) const override { return false; }
	bool is_action_just_pressed(const StringName &) const override { return false; }
	bool is_action_just_released(const StringName &) const override { return false; }
	float get_joy_axis(int, int) const override { return 0; }
	String get_joy_name(int) override { return String(); }
	Array get_connected_joysticks() override { return Array(); }
	void joy_connection_changed(int, bool, String, String) override {}
	void add_joy_mapping(String, bool) override {}
	void remove_joy_mapping(String) override {}
	bool is_joy_known(int) override { return false; }
	String get_joy_guid(int) const override { return String(); }
	Vector2 get_joy_vibration_strength(int) override { return Vector2(); }
	float get_joy_vibration_duration(int) override { return 0; }
	uint64_t get_joy_vibration_timestamp(int) override { return 0; }
	void start_joy_vibration(int, float, float, float) override {}
	void stop_joy_vibration(int) override {}
	Point2 get_mouse_pos() const override { return mouse_pos; }
	Point2 get_mouse_speed() const override { return Point2(); }
	// Stays 0 whatever held_buttons says. A test that needs a mask in an event passes it to the
	// event builder.
	int get_mouse_button_mask() const override { return 0; }
	void warp_mouse_pos(const Vector2 &p_to) override { warps.push_back(p_to); }
	Vector3 get_accelerometer() override { return Vector3(); }
	Vector3 get_magnetometer() override { return Vector3(); }
	Vector3 get_gyroscope() override { return Vector3(); }
	void action_press(const StringName &) override {}
	void action_release(const StringName &) override {}
	bool is_emulating_touchscreen() const override { return false; }
	void set_custom_mouse_cursor(const RES &, const Vector2 &) override {}
	void set_mouse_in_window(bool) override {}
	String get_joy_button_string(int) override { return String(); }
	String get_joy_axis_string(int) override { return String(); }
	int get_joy_button_index_from_string(String) override { return 0; }
	int get_joy_axis_index_from_string(String) override { return 0; }
};

/* One shared log of who got what, in order. */
typedef std::vector<std::string> ProbeLog;

// A mouse button gives two names, by its pressed flag. A key or a touch has one name for down and
// up, so a test that must tell those apart looks at the recorded event, not at the log.
static inline std::string probe_event_name(const InputEvent &p_ev) {
	switch (p_ev.type) {
		case InputEvent::KEY: return "key";
		case InputEvent::MOUSE_MOTION: return "motion";
		case InputEvent::MOUSE_BUTTON: return p_ev.mouse_button.pressed ? "press" : "release";
		case InputEvent::SCREEN_TOUCH: return "touch";
		case InputEvent::SCREEN_DRAG: return "drag";
		case InputEvent::ACTION: return "action";
		default: return "other";
	}
}

/* A control answering what the test sets and recording what reaches it. */
class ProbeControl : public Control {
	OBJ_TYPE(ProbeControl, Control);

public:
	// Not owned. While it is null the control still fills events and writes no log line.
	ProbeLog *log = nullptr;
	std::vector<InputEvent> events; // through "_input_event"
	// Holds just the kinds listed in _notification; others are dropped there.
	std::vector<int> notes; // GUI notifications, in order
	bool accept = false; // accept_event in "_input_event"
	bool free_self = false; // deletes itself in "_input_event"
	bool zero_scale = false;
	Variant drag_data;
	bool can_drop = false;
	std::vector<Point2> drops;
	// Filled even when drag_data is nil, so a test can tell a control that was never asked from
	// one that had nothing to give.
	std::vector<Point2> drag_asked; // points get_drag_data was asked for
	String tooltip;
	int cursor = OS::CURSOR_ARROW;

	// Records first, then accepts, then frees, so the log line is there whatever the control does
	// next. A control named "A" that gets a button press logs "A:press". The log belongs to the
	// test, so that line outlives a control that frees itself, while events belongs to the
	// control.
	void _input_event(const InputEvent &p_ev) {
		events.push_back(p_ev);
		if (log)
			log->push_back(std::string(String(get_name()).utf8().get_data()) + ":" + probe_event_name(p_ev));
		if (accept)
			accept_event();
		// Stays the last step: no member may be touched after it.
		if (free_self)
			memdelete(this);
	}

	// With zero_scale both axes become zero vectors, so the matrix has determinant 0 and no
	// inverse: no point of the parent can be mapped back into the control.
	Matrix32 get_transform() const override {
		Matrix32 m = Control::get_transform();
		if (zero_scale)
			m.scale_basis(Size2(0, 0));
		return m;
	}
	Variant get_drag_data(const Point2 &p_point) override {
		drag_asked.push_back(p_point);
		return drag_data;
	}
	// Being asked leaves no record; drops grows when the data is really dropped.
	bool can_drop_data(const Point2 &, const Variant &) const override { return can_drop; }
	void drop_data(const Point2 &p_point, const Variant &) override { drops.push_back(p_point); }
	String get_tooltip(const Point2 &) const override { return tooltip; }
	CursorShape get_cursor_shape(const Point2 &) const override { return CursorShape(cursor); }

	// Adds each comparison as 0 or 1: after enter, exit, enter, the count for
	// NOTIFICATION_MOUSE_ENTER is 2. A kind that _notification does not keep counts 0 even if the
	// control received it.
	int count(int p_note) const {
		int n = 0;
		for (int v : notes)
			n += v == p_note;
		return n;
	}

protected:
	// A filter: other notifications fall through the switch unrecorded, so that tests can compare
	// notes as a whole without naming unrelated ones.
	void _notification(int p_what) {
		switch (p_what) {
			case NOTIFICATION_DRAG_BEGIN:
			case NOTIFICATION_DRAG_END:
			case NOTIFICATION_MOUSE_ENTER:
			case NOTIFICATION_MOUSE_EXIT:
			case NOTIFICATION_FOCUS_ENTER:
			case NOTIFICATION_FOCUS_EXIT:
			case NOTIFICATION_MODAL_CLOSE:
				notes.push_back(p_what);
				break;
		}
	}
	// _input_event is not an override here, so this binding is what lets it be called by name.
	static void _bind_methods() { ObjectTypeDB::bind_method("_input_event", &ProbeControl::_input_event); }
};

/* A node in the raw, unhandled and unhandled-key input groups. */
class ProbeInputNode : public Node {
	OBJ_TYPE(ProbeInputNode, Node);

public:
	ProbeLog *log = nullptr;
	// Marks the event as handled from within _input, after this node has recorded it, so its own
	// entry is in the log either way.
	bool handle_input = false;
	std::vector<InputEvent> events; // through "_input"
	std::vector<InputEvent> unhandled;

	// Writes three parts, such as "N:input:press", where a ProbeControl writes two, such as
	// "N:press". In the shared log the two kinds of receiver can therefore be told apart.
	void _log(const char *p_what, const InputEvent &p_ev) {
		if (log)
			log->push_back(std::string(String(get_name()).utf8().get_data()) + ":" + p_what + ":" + probe_event_name(p_ev));
	}
	void _input(const InputEvent &p_ev) {
		events.push_back(p_ev);
		_log("input", p_ev);
		if (handle_input)
			get_tree()->set_input_as_handled();
	}
	void _unhandled_input(const InputEvent &p_ev) {
		unhandled.push_back(p_ev);
		_log("unhandled", p_ev);
	}
	// Keeps no copy of the event: the log line is the one trace, and there is none when log is
	// null.
	void _unhandled_key_input(const InputEvent &p_ev) { _log("unhandled_key", p_ev); }

protected:
	// Input is asked for at ready, so a node that has not yet entered a running tree receives
	// nothing.
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_READY) {
			set_process_input(true);
			set_process_unhandled_input(true);
			set_process_unhandled_key_input(true);
		}
	}
	static void _bind_methods() {
		ObjectTypeDB::bind_method("_input", &ProbeInputNode::_input);
		ObjectTypeDB::bind_method("_unhandled_input", &ProbeInputNode::_unhandled_input);
		ObjectTypeDB::bind_method("_unhandled_key_input", &ProbeInputNode::_unhandled_key_input);
	}
};

/* Records the picking calls through the hooks' signals (2D). */
class ProbeBody2D : public CollisionObject2D {
	OBJ_TYPE(ProbeBody2D, CollisionObject2D);

public:
	// Grows on enter, exit and input, while shapes and events grow on input alone. After enter,
	// motion, exit there are three calls but one shape, so shapes[0] belongs to calls[1].
	std::vector<std::string> calls;
	std::vector<int> shapes;
	std::vector<InputEvent> events;

	// Takes its body from the server singleton, so the physics server must exist before a probe is
	// made.
	ProbeBody2D()
	    : CollisionObject2D(Physics2DServer::get_singleton()->body_create(), false) {}

	void _on_input(Node *, const InputEvent &p_ev, int p_shape) {
		calls.push_back("input:" + probe_event_name(p_ev));
		shapes.push_back(p_shape);
		events.push_back(p_ev);
	}
	void _on_enter() { calls.push_back("enter"); }
	void _on_exit() { calls.push_back("exit"); }
	// Nothing is recorded before this is called. The method names are looked up as strings and
	// must match those in _bind_methods.
	void listen() {
		connect("input_event", this, "_on_input");
		connect("mouse_enter", this, "_on_enter");
		connect("mouse_exit", this, "_on_exit");
	}

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("_on_input", &ProbeBody2D::_on_input);
		ObjectTypeDB::bind_method("_on_enter", &ProbeBody2D::_on_enter);
		ObjectTypeDB::bind_method("_on_exit", &ProbeBody2D::_on_exit);
	}
};

/* Records the picking calls through the virtual hooks (3D). */
class ProbeBody : public CollisionObject {
	OBJ_TYPE(ProbeBody, CollisionObject);

public:
	// Enter and exit carry no hit, so their entries have zero vectors, shape -1 and a null camera.
	struct Call {
		std::string what;
		Vector3 pos, normal;
		int shape = -1;
		Node *camera = nullptr;
	};
	std::vector<Call> calls;
	bool free_on_input = false;

	ProbeBody()
	    : CollisionObject(PhysicsServer::get_singleton()->body_create(), false) {}

	// The call is recorded before the body may free itself, and calls goes with the body. A test
	// that sets free_on_input therefore can't read the record back from a body that is gone.
	void _input_event(Node *p_camera, const InputEvent &p_ev, const Vector3 &p_pos, const Vector3 &p_normal, int p_shape) override {
		calls.push_back({ "input:" + probe_event_name(p_ev), p_pos, p_normal, p_shape, p_camera });
		if (free_on_input)
			memdelete(this);
	}
	void _mouse_enter() override { calls.push_back({ "enter", Vector3(), Vector3(), -1, nullptr }); }
	void _mouse_exit() override { calls.push_back({ "exit", Vector3(), Vector3(), -1, nullptr }); }
	// Drops the positions, shapes and cameras, for tests that compare the order of calls alone.
	std::vector<std::string> names() const {
		std::vector<std::string> out;
		for (const Call &c : calls)
			out.push_back(c.what);
		return out;
	}
};

/* A camera whose rays start at (x, y, 0) for the point (x, y) and run down -Z. */
class ProbeCamera : public Camera {
	OBJ_TYPE(ProbeCamera, Camera);

public:
	// Mutable because the projection that fills it is const.
	mutable std::vector<Point2> asked;
	// The point is taken over unscaled and y is not flipped: (120, 80) starts a ray at (120, 80,
	// 0). Only this half of the projection records the point, so asking for the normal as well
	// does not add a second entry.
	Vector3 project_ray_origin(const Point2 &p_pos) const override {
		asked.push_back(p_pos);
		return Vector3(p_pos.x, p_pos.y, 0);
	}
	Vector3 project_ray_normal(const Point2 &) const override { return Vector3(0, 0, -1); }
};

// Local and global positions start out equal. The mask is not worked out from the button or from
// p_pressed: a press of button 1 has mask 0 unless the caller passes one.
static inline InputEvent probe_button(int p_x, int p_y, int p_index, bool p_pressed, int p_mask = 0) {
	InputEvent ev;
	ev.type = InputEvent::MOUSE_BUTTON;
	ev.mouse_button.x = ev.mouse_button.global_x = p_x;
	ev.mouse_button.y = ev.mouse_button.global_y = p_y;
	ev.mouse_button.button_index = p_index;
	ev.mouse_button.pressed = p_pressed;
	ev.mouse_button.button_mask = p_mask;
	return ev;
}

// The relative motion is not worked out from an earlier event: going from (10, 10) to (30, 10)
// reports 0 unless the caller passes 20 for p_rx.
static inline InputEvent probe_motion(int p_x, int p_y, int p_rx = 0, int p_ry = 0, int p_mask = 0) {
	InputEvent ev;
	ev.type = InputEvent::MOUSE_MOTION;
	ev.mouse_motion.x = ev.mouse_motion.global_x = p_x;
	ev.mouse_motion.y = ev.mouse_motion.global_y = p_y;
	ev.mouse_motion.relative_x = p_rx;
	ev.mouse_motion.relative_y = p_ry;
	ev.mouse_motion.button_mask = p_mask;
	return ev;
}

static inline InputEvent probe_key(uint32_t p_scancode, bool p_pressed = true) {
	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.key.scancode = p_scancode;
	ev.key.pressed = p_pressed;
	return ev;
}

/* A running tree over the scene servers, the default input map, the probe
 * input, a root of 400 x 300 and frames drawn at 100. */
class GuiTest : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	// Stays null when a queue already existed, as own_map does for the input map. TearDown deletes
	// just what SetUp made.
	MessageQueue *own_queue = nullptr;
	InputMap *own_map = nullptr;
	ProbeInput *input = nullptr;
	SceneServers *s = nullptr;
	ProbeLog log;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		// The defaults are loaded into a map made here; a map that already exists is used as it
		// is.
		if (!InputMap::get_singleton()) {
			own_map = memnew(InputMap);
			own_map->load_default();
		}
		// The scene tests run without a platform input: this one is the only one.
		ASSERT_EQ(Input::get_singleton(), nullptr);
		input = memnew(ProbeInput);
		register_scene_types();
		// Registering binds the probes' methods, which has to happen before a signal or a call
		// looks them up by name.
		ObjectTypeDB::register_type<ProbeControl>();
		ObjectTypeDB::register_type<ProbeInputNode>();
		ObjectTypeDB::register_type<ProbeBody2D>();
		ObjectTypeDB::register_type<ProbeBody>();
		ObjectTypeDB::register_type<ProbeCamera>();
		// Comes before the tree and before any probe body, whose constructor asks a physics server
		// singleton for its body.
		s = scene_servers();
		test_os()->set_frames_drawn(100);
		tree = memnew(SceneTree);
		tree->init();
		// The world is held by reference, so nothing deletes it by hand.
		root()->set_world(Ref<World>(memnew(World)));
		root()->set_rect(Rect2(0, 0, 400, 300));
	}
	void TearDown() override {
		// The tree goes first, while the input, the map and the queue its nodes may use still
		// exist. The flush then empties the queue of calls left over from the tree, before the
		// queue itself may be deleted.
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		memdelete(input); // clears the singleton
		if (own_map)
			memdelete(own_map);
		if (own_queue)
			memdelete(own_queue);
		// The test OS object outlives the fixture, so what a test changed on it is put back for
		// the next one.
		test_os()->set_frames_drawn(0);
		test_os()->cursor_shape = OS::CURSOR_ARROW;
	}
	Viewport *root() { return tree->get_root(); }

	/* A probe control of that name and rect under p_parent. */
	ProbeControl *control(Node *p_parent, const char *p_name, const Rect2 &p_rect) {
		// The name, the log and the rect are set before add_child, so whatever the control records
		// on entering the tree already carries its name and reaches the log. The parent owns the
		// control from then on; the returned pointer is for watching it.
		ProbeControl *c = memnew(ProbeControl);
		c->set_name(p_name);
		c->log = &log;
		c->set_pos(p_rect.pos);
		c->set_size(p_rect.size);
		p_parent->add_child(c);
		return c;
	}
	// The node starts receiving input once it is ready, which add_child brings about when p_parent
	// is in the running tree.
	ProbeInputNode *input_node(Node *p_parent, const char *p_name) {
		ProbeInputNode *n = memnew(ProbeInputNode);
		n->set_name(p_name);
		n->log = &log;
		p_parent->add_child(n);
		return n;
	}
	void send(const InputEvent &p_ev) { tree->input_event(p_ev); }
	/* One fixed pass of the tree. */
	void step(float p_time = 1.0f / 60) { tree->iteration(p_time); }
};

#endif // GUI_PROBE_H
