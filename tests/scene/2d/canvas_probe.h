/* The canvas tests' fixture: a scene tree over the recording servers, a
 * recording canvas item (CanvasProbe) and a recording Node2D (Node2DProbe)
 * that log "name:event" for the canvas notifications and signals into one
 * shared log, and a frame() that runs the tree's fixed step (transform pass,
 * group calls) and then flushes the message queue (redraws, child sorts). */
#ifndef CANVAS_PROBE_H
#define CANVAS_PROBE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/2d/node_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "tests/scene/scene_servers.h"

// A static inside an inline function is one object for the whole program, so every source file
// that includes this header writes to the same log.
inline std::vector<std::string> &canvas_log() {
	static std::vector<std::string> log;
	return log;
}

// The swap leaves the shared log empty, so the next call returns only what was logged since this
// one.
inline std::vector<std::string> take_canvas_log() {
	std::vector<std::string> out;
	out.swap(canvas_log());
	return out;
}

/* The notifications and signals both probes log. */
template <class T>
struct CanvasLogging {
	static void log(T *p_self, const std::string &p_what) {
		canvas_log().push_back(std::string(String(p_self->get_name()).utf8().get_data()) + ":" + p_what);
	}
	// T has to provide xforms, log_xform, on_visibility and on_draw. Notifications not listed are
	// ignored.
	static void notified(T *p_self, int p_what) {
		switch (p_what) {
			case CanvasItem::NOTIFICATION_ENTER_CANVAS:
				log(p_self, "enter");
				break;
			case CanvasItem::NOTIFICATION_EXIT_CANVAS:
				log(p_self, "exit");
				break;
			case CanvasItem::NOTIFICATION_TRANSFORM_CHANGED:
				// Counted even when log_xform is off, so a test can check the number of changes
				// without filling the log.
				p_self->xforms++;
				if (p_self->log_xform)
					log(p_self, "xform");
				break;
			case CanvasItem::NOTIFICATION_VISIBILITY_CHANGED:
				log(p_self, "vis");
				// Logged before the callback runs, so anything the callback causes appears after
				// this entry. The callback is tested first because calling an empty std::function
				// throws.
				if (p_self->on_visibility)
					p_self->on_visibility(p_self);
				break;
			case CanvasItem::NOTIFICATION_DRAW:
				log(p_self, "draw");
				if (p_self->on_draw)
					p_self->on_draw(p_self);
				break;
			case CanvasItem::NOTIFICATION_LOCAL_TRANSFORM_CHANGED:
				log(p_self, "local");
				break;
		}
	}
	// Each signal carries its own name as a bound argument, so the single _signal method can tell
	// them apart.
	static void watch(T *p_self) {
		static const char *signals[] = { "draw", "visibility_changed", "hide", "item_rect_changed" };
		for (const char *s : signals) {
			Vector<Variant> binds;
			binds.push_back(String(s));
			p_self->connect(s, p_self, "_signal", binds);
		}
	}
};

class CanvasProbe : public CanvasItem {
	OBJ_TYPE(CanvasProbe, CanvasItem);

	Matrix32 xform;

protected:
	void _notification(int p_what) { CanvasLogging<CanvasProbe>::notified(this, p_what); }
	// connect() looks up "_signal" by name, so it has to be bound here.
	static void _bind_methods() { ObjectTypeDB::bind_method("_signal", &CanvasProbe::_signal); }

public:
	int xforms = 0;
	bool log_xform = true;
	std::function<void(CanvasProbe *)> on_draw;
	std::function<void(CanvasProbe *)> on_visibility;

	// The "!" separates signals from notifications: the draw notification logs "probe:draw", the
	// draw signal "probe:draw!".
	void _signal(const String &p_name) { CanvasLogging<CanvasProbe>::log(this, std::string(p_name.utf8().get_data()) + "!"); }
	Rect2 get_item_rect() const override { return Rect2(0, 0, 10, 10); }
	Matrix32 get_transform() const override { return xform; }
	// Storing the matrix alone would go unnoticed; _notify_transform is what tells the canvas item
	// that it changed.
	void set_xform(const Matrix32 &p_xform) {
		xform = p_xform;
		_notify_transform();
	}
	void rect_changed(bool p_size) { item_rect_changed(p_size); }

	explicit CanvasProbe(const char *p_name = "probe") {
		set_name(p_name);
		CanvasLogging<CanvasProbe>::watch(this);
	}
};

class Node2DProbe : public Node2D {
	OBJ_TYPE(Node2DProbe, Node2D);

protected:
	void _notification(int p_what) { CanvasLogging<Node2DProbe>::notified(this, p_what); }
	static void _bind_methods() { ObjectTypeDB::bind_method("_signal", &Node2DProbe::_signal); }

public:
	int xforms = 0;
	bool log_xform = false;
	std::function<void(Node2DProbe *)> on_draw;
	std::function<void(Node2DProbe *)> on_visibility;

	void _signal(const String &) {}

	// Connects no signals, unlike CanvasProbe, so only notifications of this probe reach the log.
	explicit Node2DProbe(const char *p_name = "n") { set_name(p_name); }
};

class CanvasFixture : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;
	SceneServers *s = nullptr;

	void SetUp() override {
		// An existing queue is reused. own_queue stays null then, which tells TearDown not to
		// delete it.
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<CanvasProbe>();
		ObjectTypeDB::register_type<Node2DProbe>();
		s = scene_servers();
		tree = memnew(SceneTree);
		tree->init();
		// Runs what building the tree has queued, and only then is the log cleared, so a test
		// starts with nothing pending and nothing logged.
		MessageQueue::get_singleton()->flush();
		canvas_log().clear();
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		// Calls queued while the tree was closing are run while the queue still exists; the log is
		// cleared last because closing may add entries.
		MessageQueue::get_singleton()->flush();
		if (own_queue)
			memdelete(own_queue);
		canvas_log().clear();
	}
	Viewport *root() { return tree->get_root(); }
	void frame() {
		tree->iteration(0);
		MessageQueue::get_singleton()->flush();
	}
	/* The arguments of each recorded call of that name, in order. */
	std::vector<std::vector<Variant>> calls_of(const char *p_name) const {
		std::vector<std::vector<Variant>> out;
		for (const RecordedCall &c : s->visual.rec.calls) {
			if (c.name == p_name)
				out.push_back(c.args);
		}
		return out;
	}
};

#endif // CANVAS_PROBE_H
