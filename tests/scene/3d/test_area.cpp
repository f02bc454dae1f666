// The 3D area over the recording physics server: what construction and each
// setter send, the mask bits, and the monitor driven by hand with the reports
// a server's flush delivers (pairs of one body, repeats, unknown removals,
// objects that are no nodes, bodies leaving and re-entering the tree,
// monitoring turned off), the locked guard, the list/server shape numbering,
// and handlers that free the body or the area while a report is emitted.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scene/3d/area.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/sphere_shape.h"
#include "tests/scene/3d/scene_3d_fixture.h"
#include "tests/servers/binding_check.h"
#include "tests/support/report_capture.h"

namespace {

/* Logs every area signal as "name" or "name other_shape,self_shape", with
 * " null" when no object came along, and runs a hook after each. */
class Area3DListener : public Object {
	OBJ_TYPE(Area3DListener, Object);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("_object", &Area3DListener::_object);
		ObjectTypeDB::bind_method("_shape", &Area3DListener::_shape);
	}

public:
	std::vector<std::string> log;
	std::function<void(const std::string &)> on_signal;

	void note(const std::string &p_entry, const String &p_signal) {
		log.push_back(p_entry);
		if (on_signal)
			on_signal(p_signal.utf8().get_data());
	}
	void _object(Object *p_obj, const String &p_signal) { note(std::string(p_signal.utf8().get_data()) + (p_obj ? "" : " null"), p_signal); }
	void _shape(int p_id, Object *p_obj, int p_other, int p_self, const String &p_signal) {
		(void)p_id;
		note(std::string(p_signal.utf8().get_data()) + " " + std::to_string(p_other) + "," + std::to_string(p_self) + (p_obj ? "" : " null"), p_signal);
	}
	void listen(Object *p_area) {
		for (const char *name : { "body_enter", "body_exit", "area_enter", "area_exit" })
			p_area->connect(name, this, "_object", varray(name));
		for (const char *name : { "body_enter_shape", "body_exit_shape", "area_enter_shape", "area_exit_shape" })
			p_area->connect(name, this, "_shape", varray(name));
	}
};

using Log = std::vector<std::string>;

class Area3DTest : public Scene3DTest {
protected:
	Area *area = nullptr;
	StaticBody *body = nullptr;
	Area3DListener *listener = nullptr;

	void SetUp() override {
		Scene3DTest::SetUp();
		ObjectTypeDB::register_type<Area3DListener>();
		area = memnew(Area);
		body = memnew(StaticBody);
		listener = memnew(Area3DListener);
		root()->add_child(area);
		root()->add_child(body);
		listener->listen(area);
	}
	void TearDown() override {
		if (area)
			memdelete(area);
		if (body)
			memdelete(body);
		memdelete(listener);
		Scene3DTest::TearDown();
	}
	void added(Object *p_obj, int p_body_shape, int p_area_shape) { area->_body_inout(PhysicsServer::AREA_BODY_ADDED, RID(), p_obj->get_instance_ID(), p_body_shape, p_area_shape); }
	void removed(Object *p_obj, int p_body_shape, int p_area_shape) { area->_body_inout(PhysicsServer::AREA_BODY_REMOVED, RID(), p_obj->get_instance_ID(), p_body_shape, p_area_shape); }
	Log take() {
		Log out = listener->log;
		listener->log.clear();
		return out;
	}
	bool watched(Object *p_node) const { return p_node->is_connected("exit_tree", area, "_body_exit_tree") && p_node->is_connected("enter_tree", area, "_body_enter_tree"); }
};

} // namespace

TEST_F(Area3DTest, ConstructionAndSettingsSendTheirServerCalls) {
	s->clear_calls();
	Area *fresh = memnew(Area);
	const RID rid = fresh->get_rid();
	// Picking off is only stored: the server hears of it when the area enters the tree.
	ASSERT_EQ(s->physics.rec.names(), (std::vector<std::string>{ "area_create", "area_attach_object_instance_ID", "area_set_param", "area_set_param", "area_set_monitor_callback", "area_set_area_monitor_callback", "area_set_monitorable" }));
	const auto &calls = s->physics.rec.calls;
	EXPECT_TRUE(same_values(calls[2].args, { rid, PhysicsServer::AREA_PARAM_GRAVITY, 9.8f }));
	EXPECT_TRUE(same_values(calls[3].args, { rid, PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, Vector3(0, -1, 0) }));
	EXPECT_TRUE(same_values(calls[4].args, { rid, fresh, "_body_inout" }));
	EXPECT_TRUE(same_values(calls[5].args, { rid, fresh, "_area_inout" }));
	EXPECT_TRUE(same_values(calls[6].args, { rid, true }));
	EXPECT_FLOAT_EQ(fresh->get_linear_damp(), 0.1f);
	EXPECT_EQ(fresh->get_angular_damp(), 1);
	EXPECT_EQ(fresh->get_space_override_mode(), Area::SPACE_OVERRIDE_DISABLED);
	EXPECT_FALSE(fresh->is_ray_pickable());
	EXPECT_TRUE(fresh->is_monitoring_enabled());
	EXPECT_TRUE(fresh->is_monitorable());

	// Each setter sends on every call, changed or not; mask bits go through the mask setters.
	struct Row {
		std::function<void()> set;
		const char *call;
		std::vector<Variant> args;
	};
	const Row rows[] = {
		{ [&] { fresh->set_space_override_mode(Area::SPACE_OVERRIDE_REPLACE_COMBINE); }, "area_set_space_override_mode", { rid, 4 } },
		{ [&] { fresh->set_gravity(9.8); }, "area_set_param", { rid, PhysicsServer::AREA_PARAM_GRAVITY, 9.8f } },
		{ [&] { fresh->set_gravity_vector(Vector3(1, 2, 3)); }, "area_set_param", { rid, PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, Vector3(1, 2, 3) } },
		{ [&] { fresh->set_gravity_is_point(true); }, "area_set_param", { rid, PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT, true } },
		{ [&] { fresh->set_gravity_distance_scale(0.5); }, "area_set_param", { rid, PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE, 0.5f } },
		{ [&] { fresh->set_linear_damp(0.25); }, "area_set_param", { rid, PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.25f } },
		{ [&] { fresh->set_angular_damp(3); }, "area_set_param", { rid, PhysicsServer::AREA_PARAM_ANGULAR_DAMP, 3.0f } },
		{ [&] { fresh->set_priority(2.7); }, "area_set_param", { rid, PhysicsServer::AREA_PARAM_PRIORITY, 2.7f } },
		{ [&] { fresh->set_collision_mask(6); }, "area_set_collision_mask", { rid, 6u } },
		{ [&] { fresh->set_layer_mask(5); }, "area_set_layer_mask", { rid, 5u } },
		{ [&] { fresh->set_collision_mask_bit(3, true); }, "area_set_collision_mask", { rid, 14u } },
		{ [&] { fresh->set_collision_mask_bit(1, false); }, "area_set_collision_mask", { rid, 12u } },
		{ [&] { fresh->set_layer_mask_bit(35, true); }, "area_set_layer_mask", { rid, 13u } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.call);
		s->clear_calls();
		row.set();
		ASSERT_EQ(calls.size(), 1u);
		EXPECT_EQ(calls[0].name, row.call);
		EXPECT_TRUE(same_values(calls[0].args, row.args));
	}
	EXPECT_EQ(fresh->get_priority(), 2);
	EXPECT_TRUE(fresh->get_collision_mask_bit(3));
	EXPECT_FALSE(fresh->get_collision_mask_bit(1));
	EXPECT_TRUE(fresh->get_layer_mask_bit(3));
	EXPECT_EQ(fresh->get_gravity_vector(), Vector3(1, 2, 3));
	EXPECT_TRUE(fresh->is_gravity_a_point());

	// Unchanged flags send nothing; turning monitoring off unregisters both callbacks.
	s->clear_calls();
	fresh->set_monitorable(true);
	fresh->set_enable_monitoring(true);
	EXPECT_TRUE(calls.empty());
	fresh->set_enable_monitoring(false);
	ASSERT_EQ(s->physics.rec.names(), (std::vector<std::string>{ "area_set_monitor_callback", "area_set_area_monitor_callback" }));
	EXPECT_EQ(calls[0].args[1].operator Object *(), nullptr);
	EXPECT_EQ(String(calls[0].args[2]), "");
	memdelete(fresh);
}

/* One scripted run of the body monitor: each row acts, then the signals it
 * caused and the reports it made are compared. */
TEST_F(Area3DTest, BodyReportsBecomeSignalsInTheStatedOrder) {
	Object *plain = memnew(Object);
	struct Row {
		const char *what;
		std::function<void()> act;
		Log signals;
		std::vector<std::string> errors;
	};
	const Row rows[] = {
		{ "first pair", [&] { added(body, 1, 0); }, { "body_enter", "body_enter_shape 1,0" }, {} },
		{ "second pair", [&] { added(body, 0, 0); }, { "body_enter_shape 0,0" }, {} },
		{ "repeated add", [&] { added(body, 0, 0); }, { "body_enter_shape 0,0" }, {} },
		// The count still holds the pair's second add, but the set holds a pair once.
		{ "repeat removed", [&] { removed(body, 0, 0); }, { "body_exit_shape 0,0" }, {} },
		{ "unknown id removed", [&] { removed(listener, 0, 0); }, {}, { "Condition ' !body_in && !E ' is true." } },
		{ "not a node", [&] { added(plain, 0, 0); }, {}, {} },
		{ "not a node again", [&] { added(plain, 1, 0); }, {}, {} },
		{ "body leaves the tree", [&] { root()->remove_child(body); }, { "body_exit", "body_exit_shape 1,0" }, {} },
		{ "exit while out of the tree", [&] { area->_body_exit_tree(body->get_instance_ID()); }, {}, { "Condition ' !E->get().in_tree ' is true." } },
		{ "reports outside the tree", [&] { added(body, 2, 0); }, {}, {} },
		{ "body re-enters", [&] { root()->add_child(body); }, { "body_enter", "body_enter_shape 1,0", "body_enter_shape 2,0" }, {} },
		{ "pair ends", [&] { removed(body, 2, 0); }, { "body_exit_shape 2,0" }, {} },
		{ "not a node removed", [&] { removed(plain, 0, 0); }, {}, {} },
		{ "last pair of the other", [&] { removed(plain, 1, 0); }, {}, {} },
		{ "tree signal for no record", [&] { area->_body_enter_tree(listener->get_instance_ID()); }, {}, { "Condition ' !node ' is true." } },
		{ "tree signal for a node without record", [&] { area->_body_exit_tree(root()->get_instance_ID()); }, {}, { "Condition ' !E ' is true." } },
		{ "enter while in the tree", [&] { area->_body_enter_tree(body->get_instance_ID()); }, {}, { "Condition ' E->get().in_tree ' is true." } },
		{ "monitoring off", [&] { area->set_enable_monitoring(false); }, { "body_exit_shape 1,0", "body_exit" }, {} },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		ReportCapture reports;
		row.act();
		EXPECT_EQ(take(), row.signals);
		EXPECT_EQ(reports.texts(), row.errors);
		for (const Report &r : reports.reports)
			// The area's own checks, or the monitor's it shares with Area2D.
			EXPECT_TRUE(r.file.find("scene/3d/area.cpp") != std::string::npos || r.file.find("scene/main/area_monitor.h") != std::string::npos) << r.file;
		if (std::string(row.what) == "second pair") {
			EXPECT_TRUE(area->overlaps_body(body));
			EXPECT_TRUE(watched(body));
		}
		if (std::string(row.what) == "not a node again") {
			ASSERT_EQ(area->get_overlapping_bodies().size(), 2);
		}
		if (std::string(row.what) == "reports outside the tree") {
			EXPECT_FALSE(area->overlaps_body(body));
			EXPECT_EQ(area->get_overlapping_bodies().size(), 2);
		}
		if (std::string(row.what) == "last pair of the other") {
			EXPECT_EQ(area->get_overlapping_bodies().size(), 1);
		}
	}
	EXPECT_FALSE(watched(body));
	{
		ReportCapture reports;
		EXPECT_EQ(area->get_overlapping_bodies().size(), 0);
		EXPECT_FALSE(area->overlaps_body(nullptr));
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !monitoring ' is true. returned: Array()", "Parameter ' p_body ' is null." }));
	}
	// Turned on again: empty, and the next report starts afresh.
	area->set_enable_monitoring(true);
	added(body, 0, 0);
	EXPECT_EQ(take(), (Log{ "body_enter", "body_enter_shape 0,0" }));
	memdelete(plain);
}

TEST_F(Area3DTest, AreaReportsAndTheTreeExitOfTheMonitor) {
	Area *other = memnew(Area);
	root()->add_child(other);
	const uint32_t id = other->get_instance_ID();
	area->_area_inout(PhysicsServer::AREA_BODY_ADDED, RID(), id, 0, 1);
	area->_area_inout(PhysicsServer::AREA_BODY_ADDED, RID(), id, 1, 1);
	EXPECT_EQ(take(), (Log{ "area_enter", "area_enter_shape 0,1", "area_enter_shape 1,1" }));
	EXPECT_TRUE(area->overlaps_area(other));
	{
		ReportCapture reports;
		area->_area_inout(PhysicsServer::AREA_BODY_REMOVED, RID(), body->get_instance_ID(), 0, 0);
		EXPECT_FALSE(area->overlaps_area(nullptr));
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !area_in && !E ' is true.", "Parameter ' p_area ' is null." }));
	}
	area->_area_inout(PhysicsServer::AREA_BODY_REMOVED, RID(), id, 0, 1);
	EXPECT_EQ(take(), (Log{ "area_exit_shape 0,1" }));
	ASSERT_EQ(area->get_overlapping_areas().size(), 1);

	// Leaving the tree clears, shapes first, before the collision object leaves its space.
	added(body, 0, 0);
	take();
	root()->remove_child(area);
	EXPECT_EQ(take(), (Log{ "body_exit_shape 0,0", "body_exit", "area_exit_shape 1,1", "area_exit" }));
	EXPECT_FALSE(other->is_connected("exit_tree", area, "_area_exit_tree"));
	EXPECT_EQ(area->get_overlapping_areas().size(), 0);
	root()->add_child(area);
	memdelete(other);
}

TEST_F(Area3DTest, ShapeIndicesArriveAsListIndicesOfBothObjects) {
	// Entries without a shape are not on the server: server index 0 is list index 1.
	Ref<SphereShape> sphere = memnew(SphereShape);
	body->add_shape(Ref<Shape>());
	body->add_shape(sphere);
	area->add_shape(Ref<Shape>());
	area->add_shape(Ref<Shape>());
	area->add_shape(sphere);
	added(body, 0, 0);
	EXPECT_EQ(take(), (Log{ "body_enter", "body_enter_shape 1,2" }));
	removed(body, 0, 0);
	EXPECT_EQ(take(), (Log{ "body_exit", "body_exit_shape 1,2" }));
}

TEST_F(Area3DTest, HandlersCannotChangeTheBookkeepingWhileAReportEmits) {
	ReportCapture reports;
	listener->on_signal = [&](const std::string &p_signal) {
		if (p_signal == "body_enter") {
			area->set_enable_monitoring(false);
			area->set_monitorable(false);
			root()->remove_child(area);
		}
	};
	added(body, 0, 0);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' locked ' is true.", "Condition ' locked ' is true.", "Condition ' locked ' is true." }));
	EXPECT_TRUE(area->is_monitoring_enabled());
	EXPECT_TRUE(area->is_monitorable());
	EXPECT_FALSE(area->is_inside_tree());
	EXPECT_EQ(area->get_overlapping_bodies().size(), 1);
	root()->add_child(area);
	take();

	// From a tree signal the same call goes through.
	reports.clear();
	listener->on_signal = nullptr;
	root()->remove_child(body);
	listener->on_signal = [&](const std::string &p_signal) {
		if (p_signal == "body_enter")
			area->set_enable_monitoring(false);
	};
	take();
	root()->add_child(body);
	EXPECT_TRUE(reports.texts().empty());
	EXPECT_FALSE(area->is_monitoring_enabled());
	EXPECT_EQ(take(), (Log{ "body_enter", "body_exit_shape 0,0", "body_exit" }));
}

TEST_F(Area3DTest, HandlersMayFreeTheBodyOrTheAreaMidReport) {
	// The body freed by the enter handler leaves the tree on its way out (its
	// exit is told), gets no shape signal, and its removal report later ends
	// the record quietly.
	listener->on_signal = [&](const std::string &p_signal) {
		if (p_signal == "body_enter") {
			memdelete(body);
			body = nullptr;
		}
	};
	StaticBody *victim = body;
	const uint32_t id = victim->get_instance_ID();
	added(victim, 0, 0);
	EXPECT_EQ(take(), (Log{ "body_enter", "body_exit" }));
	area->_body_inout(PhysicsServer::AREA_BODY_REMOVED, RID(), id, 0, 0);
	EXPECT_TRUE(take().empty());
	EXPECT_EQ(area->get_overlapping_bodies().size(), 0);

	// The area freed by its own shape handler: nothing of it is touched after.
	StaticBody *second = memnew(StaticBody);
	root()->add_child(second);
	listener->on_signal = [&](const std::string &p_signal) {
		if (p_signal == "body_enter_shape") {
			memdelete(area);
			area = nullptr;
		}
	};
	ReportCapture reports;
	area->_body_inout(PhysicsServer::AREA_BODY_ADDED, RID(), second->get_instance_ID(), 0, 0);
	EXPECT_EQ(area, nullptr);
	EXPECT_EQ(take(), (Log{ "body_enter", "body_enter_shape 0,0" }));
	// Its own tree exit came while it was reporting: the records went with it.
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' locked ' is true." }));
	// The freed area's connections went with it: the body's exit calls nothing.
	root()->remove_child(second);
	memdelete(second);
}
