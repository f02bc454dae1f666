// The area node over the recording 2D physics server: the settings it sends,
// and its monitor driven by hand with the reports a server's flush delivers
// (enter, second shape, exit, re-enter, unknown removals, objects that are no
// nodes or are gone), the tree callbacks, the locked guard, and handlers that
// free the body or the area itself while the report is being emitted.
#include <gtest/gtest.h>

#include <functional>

#include "scene/2d/area_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/servers/binding_check.h"
#include "tests/support/report_capture.h"

namespace {

/* Logs every area signal as "name" or "name id,other_shape,self_shape". */
class AreaListener : public Object {
	OBJ_TYPE(AreaListener, Object);

protected:
	// The signals are connected to these handlers by name, so each handler must be bound here
	// under the same string that listen() passes to connect.
	static void _bind_methods() {
		ObjectTypeDB::bind_method("_object", &AreaListener::_object);
		ObjectTypeDB::bind_method("_shape", &AreaListener::_shape);
	}

public:
	std::vector<std::string> log;
	// Runs after the entry is logged, so a handler that frees nodes or causes nested signals
	// leaves the log in order of emission: a signal raised inside it is logged after the one being
	// handled.
	std::function<void(const std::string &)> on_signal;

	// One handler serves four signals: the signal's own object comes first, and the name bound in
	// listen() arrives after it as p_signal. An object that reaches the handler as null adds "
	// null" to the entry.
	void _object(Object *p_obj, const String &p_signal) {
		log.push_back(std::string(p_signal.utf8().get_data()) + (p_obj ? "" : " null"));
		if (on_signal)
			on_signal(p_signal.utf8().get_data());
	}
	// The instance ID is left out of the entry because it differs from run to run; the two shape
	// indices are enough to tell the pairs apart. Pair (1,0) of an entering body reads
	// "body_enter_shape 1,0": the body's shape first, then the area's.
	void _shape(int p_id, Object *p_obj, int p_other, int p_self, const String &p_signal) {
		(void)p_id;
		log.push_back(std::string(p_signal.utf8().get_data()) + " " + std::to_string(p_other) + "," + std::to_string(p_self) + (p_obj ? "" : " null"));
		if (on_signal)
			on_signal(p_signal.utf8().get_data());
	}
	// The name is passed twice, as the signal to connect to and as a bound argument, because the
	// shared handlers could not otherwise tell which signal called them.
	void listen(Object *p_area) {
		for (const char *name : { "body_enter", "body_exit", "area_enter", "area_exit" })
			p_area->connect(name, this, "_object", varray(name));
		for (const char *name : { "body_enter_shape", "body_exit_shape", "area_enter_shape", "area_exit_shape" })
			p_area->connect(name, this, "_shape", varray(name));
	}
};

using Log = std::vector<std::string>;

class Area2DTest : public CanvasFixture {
protected:
	// A handler that frees the area or the body during a test must set its pointer here to null,
	// since TearDown deletes whatever is not null.
	Area2D *area = nullptr;
	StaticBody2D *body = nullptr;
	AreaListener *listener = nullptr;

	void SetUp() override {
		CanvasFixture::SetUp();
		// The type is registered before the listener connects, so that its bound methods can be
		// found by name.
		ObjectTypeDB::register_type<AreaListener>();
		area = memnew(Area2D);
		body = memnew(StaticBody2D);
		listener = memnew(AreaListener);
		root()->add_child(area);
		root()->add_child(body);
		listener->listen(area);
	}
	void TearDown() override {
		if (area)
			memdelete(area);
		if (body)
			memdelete(body);
		// The listener goes after both nodes, because the nodes' own removal can still emit
		// signals to it.
		memdelete(listener);
		CanvasFixture::TearDown();
	}
	// Calls the monitor callback directly, in place of a server flush. The tests identify the
	// object by its instance ID and leave the RID empty. The body's shape comes before the area's,
	// the same order as in the log entries.
	void added(Object *p_obj, int p_body_shape, int p_area_shape) { area->_body_inout(Physics2DServer::AREA_BODY_ADDED, RID(), p_obj->get_instance_ID(), p_body_shape, p_area_shape); }
	void removed(Object *p_obj, int p_body_shape, int p_area_shape) { area->_body_inout(Physics2DServer::AREA_BODY_REMOVED, RID(), p_obj->get_instance_ID(), p_body_shape, p_area_shape); }
	// Hands over the log and empties it, so each expectation covers just the signals since the
	// previous take().
	Log take() {
		Log out = listener->log;
		listener->log.clear();
		return out;
	}
	// True when both tree callbacks are connected. The area holds these connections while it has a
	// record of the node, and drops them with the record.
	bool watched(Object *p_node) const { return p_node->is_connected("exit_tree", area, "_body_exit_tree") && p_node->is_connected("enter_tree", area, "_body_enter_tree"); }
};

} // namespace

TEST_F(Area2DTest, ConstructionAndSettingsEachSendOneServerCall) {
	// SetUp has already built an area and a body, whose calls would otherwise come before the ones
	// counted here.
	s->clear_calls();
	Area2D *fresh = memnew(Area2D);
	RID rid = fresh->get_rid();
	EXPECT_EQ(s->physics_2d.rec.names(), (std::vector<std::string>{ "area_create", "area_attach_object_instance_ID", "area_set_param", "area_set_param", "area_set_monitor_callback", "area_set_area_monitor_callback", "area_set_monitorable" }));
	// A reference to the live call list, not a copy: after the later clear_calls() the same name
	// indexes the calls of the setters.
	const auto &calls = s->physics_2d.rec.calls;
	EXPECT_TRUE(same_values(calls[2].args, { rid, Physics2DServer::AREA_PARAM_GRAVITY, 98.0f }));
	EXPECT_TRUE(same_values(calls[3].args, { rid, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1) }));
	EXPECT_TRUE(same_values(calls[4].args, { rid, fresh, "_body_inout" }));
	EXPECT_TRUE(same_values(calls[5].args, { rid, fresh, "_area_inout" }));
	EXPECT_FLOAT_EQ(fresh->get_linear_damp(), 0.1f);
	EXPECT_EQ(fresh->get_angular_damp(), 1);
	EXPECT_TRUE(fresh->is_monitoring_enabled());
	EXPECT_TRUE(fresh->is_monitorable());

	s->clear_calls();
	// The getter gives 2, yet the server is sent the full 2.7, as the first recorded call shows
	// further down.
	fresh->set_priority(2.7);
	EXPECT_EQ(fresh->get_priority(), 2);
	// The mask starts at 1, so adding bit 3 gives 1 + 8 = 9, and the server receives the whole
	// mask rather than the single bit.
	fresh->set_collision_mask_bit(3, true);
	EXPECT_EQ(fresh->get_collision_mask(), 9u);
	fresh->set_layer_mask_bit(35, true); // modulo 32: bit 3
	EXPECT_EQ(fresh->get_layer_mask(), 9u);
	fresh->set_space_override_mode(Area2D::SPACE_OVERRIDE_REPLACE);
	fresh->set_monitorable(true); // unchanged: nothing sent
	EXPECT_EQ(s->physics_2d.rec.names(), (std::vector<std::string>{ "area_set_param", "area_set_collision_mask", "area_set_layer_mask", "area_set_space_override_mode" }));
	EXPECT_TRUE(same_values(calls[0].args, { rid, Physics2DServer::AREA_PARAM_PRIORITY, 2.7f }));
	EXPECT_TRUE(same_values(calls[1].args, { rid, 9u }));
	memdelete(fresh);
}

TEST_F(Area2DTest, ShapePairsMakeOneRecordPerObjectUntilTheLastPairEnds) {
	// Shape 1 is reported before shape 0 so that order of arrival and sorted order differ:
	// entering signals follow arrival, while the tree callbacks walk the stored pairs from 0,0 to
	// 1,0.
	added(body, 1, 0);
	added(body, 0, 0);
	EXPECT_EQ(take(), (Log{ "body_enter", "body_enter_shape 1,0", "body_enter_shape 0,0" }));
	EXPECT_TRUE(area->overlaps_body(body));
	EXPECT_TRUE(watched(body));
	ASSERT_EQ(area->get_overlapping_bodies().size(), 1);

	// Leaving the tree reports the pairs in set order; the server's later removals say nothing.
	root()->remove_child(body);
	EXPECT_EQ(take(), (Log{ "body_exit", "body_exit_shape 0,0", "body_exit_shape 1,0" }));
	EXPECT_FALSE(area->overlaps_body(body));
	// The pairs outlived the body's absence from the tree, so its return announces them again
	// without a new report from the server.
	root()->add_child(body);
	EXPECT_EQ(take(), (Log{ "body_enter", "body_enter_shape 0,0", "body_enter_shape 1,0" }));

	removed(body, 1, 0);
	EXPECT_EQ(take(), (Log{ "body_exit_shape 1,0" }));
	// This ends the last pair, so the body's own exit is sent too, ahead of the shape's.
	removed(body, 0, 0);
	EXPECT_EQ(take(), (Log{ "body_exit", "body_exit_shape 0,0" }));
	EXPECT_FALSE(watched(body));
	EXPECT_EQ(area->get_overlapping_bodies().size(), 0);

	// Re-entering starts a fresh record; a pair added twice needs two removals.
	added(body, 0, 0);
	added(body, 0, 0);
	removed(body, 0, 0);
	// Two adds less one removal leave one pair, so the record stays; equal pairs are counted, not
	// merged.
	EXPECT_TRUE(area->overlaps_body(body));
	removed(body, 0, 0);
	EXPECT_FALSE(area->overlaps_body(body));
	EXPECT_EQ(take(), (Log{ "body_enter", "body_enter_shape 0,0", "body_enter_shape 0,0", "body_exit_shape 0,0", "body_exit", "body_exit_shape 0,0" }));
}

TEST_F(Area2DTest, ReportsAboutStrangersAndTheDeadAreRefusedOrPassedOnBare) {
	ReportCapture reports;
	removed(body, 0, 0);
	area->_area_inout(Physics2DServer::AREA_BODY_REMOVED, RID(), body->get_instance_ID(), 0, 0);
	// The ID belongs to a live node, so the lookup succeeds and the missing record is what gets
	// reported. The next call passes ID 0, which finds no node, and stops at that earlier check.
	area->_body_enter_tree(body->get_instance_ID());
	area->_body_exit_tree(0);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !body_in && !E ' is true.", "Condition ' !area_in && !E ' is true.", "Condition ' !E ' is true.", "Condition ' !node ' is true." }));
	EXPECT_TRUE(take().empty());

	// An object that is no node: shape signals only, with a null object, still listed.
	AreaListener *plain = memnew(AreaListener);
	added(plain, 2, 1);
	EXPECT_EQ(take(), (Log{ "body_enter_shape 2,1 null" }));
	EXPECT_EQ(area->get_overlapping_bodies().size(), 1);
	removed(plain, 2, 1);
	EXPECT_EQ(take(), (Log{ "body_exit_shape 2,1" })); // the exit carries the object itself
	memdelete(plain);
}

TEST_F(Area2DTest, ANodeOutsideTheTreeIsRecordedSilentlyAndAnnouncedOnEntering) {
	root()->remove_child(body);
	added(body, 1, 0);
	added(body, 0, 1);
	EXPECT_TRUE(take().empty());
	// The pairs are recorded, but a body outside the tree does not count as overlapping.
	EXPECT_FALSE(area->overlaps_body(body));
	root()->add_child(body);
	// The pairs were added as 1,0 and then 0,1; the set sorts by the other object's shape first,
	// so 0,1 is announced first.
	EXPECT_EQ(take(), (Log{ "body_enter", "body_enter_shape 0,1", "body_enter_shape 1,0" }));
	EXPECT_TRUE(area->overlaps_body(body));
}

TEST_F(Area2DTest, TurningMonitoringOffEndsEveryRecordShapesFirst) {
	added(body, 0, 0);
	added(body, 1, 0);
	StaticBody2D *outside = memnew(StaticBody2D);
	// This body never enters the tree, so its record ends without signals, but its two connections
	// must still be removed.
	added(outside, 0, 0);
	take();
	area->set_enable_monitoring(false);
	// Here the shapes end before the body, the reverse of what a removal report or leaving the
	// tree gives.
	EXPECT_EQ(take(), (Log{ "body_exit_shape 0,0", "body_exit_shape 1,0", "body_exit" }));
	EXPECT_FALSE(watched(body));
	EXPECT_FALSE(watched(outside));
	ReportCapture reports;
	EXPECT_EQ(area->get_overlapping_bodies().size(), 0);
	EXPECT_EQ(area->get_overlapping_areas().size(), 0);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !monitoring ' is true. returned: Array()", "Condition ' !monitoring ' is true. returned: Array()" }));
	memdelete(outside);
}

TEST_F(Area2DTest, HandlersCannotChangeTheBookkeepingWhileItEmits) {
	ReportCapture reports;
	listener->on_signal = [this](const std::string &p_signal) {
		if (p_signal == "body_enter") {
			area->set_enable_monitoring(false);
			area->set_monitorable(false);
		}
	};
	added(body, 0, 0);
	root()->remove_child(body);
	root()->add_child(body); // "body_enter" from the tree callback
	// Two refused setters in each of two "body_enter" emissions, one from the server report and
	// one from the tree callback, make four errors.
	EXPECT_EQ(reports.texts(), (std::vector<std::string>(4, "Condition ' locked ' is true.")));
	EXPECT_TRUE(area->is_monitoring_enabled());
	EXPECT_TRUE(area->is_monitorable());
	EXPECT_TRUE(area->overlaps_body(body));
}

TEST_F(Area2DTest, AHandlerMayFreeTheBodyAndThenTheAreaItself) {
	listener->on_signal = [this](const std::string &p_signal) {
		if (p_signal == "body_enter") {
			// Freeing the body takes it out of the tree, which emits "body_exit" from inside the
			// running "body_enter".
			memdelete(body);
			body = nullptr;
			memdelete(area);
			area = nullptr;
		}
	};
	// The handler sets the member to null while the call is still running, so the call is made
	// through a local pointer.
	Area2D *a = area;
	ReportCapture reports;
	a->_body_inout(Physics2DServer::AREA_BODY_ADDED, RID(), body->get_instance_ID(), 0, 0);
	// The body's leaving is told at once; the area, freed while locked, keeps its records to the end.
	EXPECT_EQ(listener->log, (Log{ "body_enter", "body_exit" }));
	// The single error comes from the area's destruction, when it tries to end its records under
	// the lock that the running report still holds.
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' locked ' is true." }));
	EXPECT_EQ(area, nullptr);
}

TEST_F(Area2DTest, ABodyFreedByAHandlerIsSkippedAndItsRecordEndsBare) {
	listener->on_signal = [this](const std::string &p_signal) {
		if (p_signal == "body_enter") {
			memdelete(body);
			body = nullptr;
		}
	};
	// The ID is kept because the body is gone by the time the later removals have to name it.
	uint32_t id = body->get_instance_ID();
	area->_body_inout(Physics2DServer::AREA_BODY_ADDED, RID(), id, 0, 0);
	listener->on_signal = nullptr;
	// The exit the body's leaving caused came while locked; the shape signal carries no object.
	EXPECT_EQ(take(), (Log{ "body_enter", "body_exit", "body_enter_shape 0,0 null" }));
	// The record still exists, but its ID no longer leads to an object, so nothing is listed.
	EXPECT_EQ(area->get_overlapping_bodies().size(), 0);
	// The server's removal closes the record by ID alone; no second "body_exit" follows, since
	// there is no node left to announce.
	area->_body_inout(Physics2DServer::AREA_BODY_REMOVED, RID(), id, 0, 0);
	EXPECT_EQ(take(), (Log{ "body_exit_shape 0,0 null" }));
	ReportCapture reports;
	area->_body_inout(Physics2DServer::AREA_BODY_REMOVED, RID(), id, 0, 0);
	EXPECT_EQ(reports.count(), 1u); // the record is gone
}
