// 2D areas and their overlap pairs in stepped scenes: gravity and damping
// overrides reaching the bodies inside by mode and priority, point gravity,
// the monitor reports with their exact arguments at the flush after the
// step that saw the change, what never gets reported, area against area
// monitoring, receivers replaced, and receivers that free the area or a
// body while the report pass runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "servers/physics_2d/area_pair_2d_sw.h"
#include "tests/servers/physics_2d/scene_2d_test_helpers.h"
#include "tests/support/report_capture.h"

namespace {

typedef Physics2DServer PS;

/* Logs every monitor call as "status other-instance other-shape own-shape",
 * checking that the RID argument names the object of that instance id. */
class MonitorLog : public Object {
	OBJ_TYPE(MonitorLog, Object);

	Variant _on_monitor(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		if (p_argcount != 5) {
			log.push_back("wrong argument count");
			return Variant();
		}
		RID rid = *p_args[1];
		uint32_t id = *p_args[2];
		std::string entry = std::string(int(*p_args[0]) == PS::AREA_BODY_ADDED ? "added " : "removed ") + std::to_string(id) + " " + std::to_string(int(*p_args[3])) + " " + std::to_string(int(*p_args[4]));
		if (scene && scene->by_rid(rid) && scene->by_rid(rid)->get_instance_id() != id)
			entry += " (RID of another object)";
		log.push_back(entry);
		if (action) {
			std::function<void()> run = action;
			action = nullptr;
			run();
		}
		return Variant();
	}

protected:
	static void _bind_methods() {
		MethodInfo mi;
		mi.name = "on_monitor";
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "on_monitor", &MonitorLog::_on_monitor, mi);
		mi.name = "on_other";
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "on_other", &MonitorLog::_on_monitor, mi);
	}

public:
	struct Lookup {
		std::vector<CollisionObject2DSW *> *objects;
		CollisionObject2DSW *by_rid(const RID &p_rid) const {
			for (CollisionObject2DSW *o : *objects)
				if (o->get_self() == p_rid)
					return o;
			return nullptr;
		}
	};
	const Lookup *scene = nullptr;
	std::vector<std::string> log;
	std::function<void()> action;

	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(log);
		return out;
	}
};

/* A scene with a monitor object; the flush is the space's query flush. */
struct AreaScene : Scene2D {
	MonitorLog *monitor = memnew(MonitorLog);
	MonitorLog::Lookup lookup{ &objects };

	AreaScene()
	    : Scene2D(0) { monitor->scene = &lookup; }
	~AreaScene() {
		if (monitor)
			memdelete(monitor);
	}
	std::vector<std::string> flush() {
		space.call_queries();
		return monitor ? monitor->take() : std::vector<std::string>();
	}
	std::string id(const CollisionObject2DSW *p_object) const { return std::to_string(p_object->get_instance_id()); }
};

typedef std::vector<std::string> Log;

} // namespace

/* A body inside two overlapping areas takes their gravity and damping by
 * priority and mode, as the pairs add the areas to it. */
TEST(Area2DSW, OverridesReachTheBodiesInside) {
	const struct {
		const char *name;
		PS::AreaSpaceOverrideMode high, low;
		Vector2 gravity;
		real_t linear_damp;
	} rows[] = {
		{ "both combine with the space", PS::AREA_SPACE_OVERRIDE_COMBINE, PS::AREA_SPACE_OVERRIDE_COMBINE, Vector2(10, 101), 0.7f },
		{ "the higher replaces all", PS::AREA_SPACE_OVERRIDE_REPLACE, PS::AREA_SPACE_OVERRIDE_COMBINE, Vector2(10, 0), 0.5f },
		{ "the higher combines, the lower replaces it", PS::AREA_SPACE_OVERRIDE_COMBINE, PS::AREA_SPACE_OVERRIDE_REPLACE, Vector2(0, 1), 0.2f },
		{ "the higher combines and stops", PS::AREA_SPACE_OVERRIDE_COMBINE_REPLACE, PS::AREA_SPACE_OVERRIDE_COMBINE, Vector2(10, 0), 0.5f },
		{ "the higher replaces, the lower and the space combine", PS::AREA_SPACE_OVERRIDE_REPLACE_COMBINE, PS::AREA_SPACE_OVERRIDE_COMBINE, Vector2(10, 101), 0.7f },
		{ "neither overrides", PS::AREA_SPACE_OVERRIDE_DISABLED, PS::AREA_SPACE_OVERRIDE_DISABLED, Vector2(0, 100), 0 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		Scene2D scene(100);
		Area2DSW *high = scene.area(scene.box(Vector2(50, 50)), Matrix32());
		high->set_space_override_mode(row.high);
		high->set_param(PS::AREA_PARAM_PRIORITY, 2);
		high->set_param(PS::AREA_PARAM_GRAVITY, 10);
		high->set_param(PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(1, 0));
		high->set_param(PS::AREA_PARAM_LINEAR_DAMP, 0.5);
		Area2DSW *low = scene.area(scene.box(Vector2(50, 50)), Matrix32());
		low->set_space_override_mode(row.low);
		low->set_param(PS::AREA_PARAM_PRIORITY, 1);
		low->set_param(PS::AREA_PARAM_GRAVITY, 1);
		low->set_param(PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		low->set_param(PS::AREA_PARAM_LINEAR_DAMP, 0.2);
		Body2DSW *body = scene.body(PS::BODY_MODE_RIGID, scene.circle(1), Vector2(0, 0));
		scene.run(2); // the first step's pairs see the overlap, the second's forces use it
		EXPECT_NEAR(body->get_gravity().x, row.gravity.x, 1e-4);
		EXPECT_NEAR(body->get_gravity().y, row.gravity.y, 1e-4);
		EXPECT_NEAR(body->get_area_linear_damp(), row.linear_damp, 1e-6);

		// Out of both: the space's gravity alone.
		body->set_state(PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(500, 0)));
		scene.run(2);
		EXPECT_NEAR(body->get_gravity().x, 0, 1e-4);
		EXPECT_NEAR(body->get_gravity().y, 100, 1e-4);
	}
}

/* A change between two enabled modes is stored and acts at once (the body
 * stays in the area); disabling stops it. */
TEST(Area2DSW, OverrideModeChanges) {
	Scene2D scene(100);
	Area2DSW *area = scene.area(scene.box(Vector2(50, 50)), Matrix32());
	area->set_param(PS::AREA_PARAM_GRAVITY, 10);
	area->set_param(PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(1, 0));
	Body2DSW *body = scene.body(PS::BODY_MODE_RIGID, scene.circle(1), Vector2(0, 0));
	area->set_space_override_mode(PS::AREA_SPACE_OVERRIDE_COMBINE);
	scene.run(2);
	EXPECT_EQ(body->get_area_count(), 1);
	EXPECT_NEAR(body->get_gravity().x, 10, 1e-4);
	EXPECT_NEAR(body->get_gravity().y, 100, 1e-4);
	area->set_space_override_mode(PS::AREA_SPACE_OVERRIDE_REPLACE);
	EXPECT_EQ(area->get_space_override_mode(), PS::AREA_SPACE_OVERRIDE_REPLACE);
	scene.run(1);
	EXPECT_EQ(body->get_area_count(), 1);
	EXPECT_NEAR(body->get_gravity().x, 10, 1e-4);
	EXPECT_NEAR(body->get_gravity().y, 0, 1e-4);
	area->set_space_override_mode(PS::AREA_SPACE_OVERRIDE_DISABLED);
	scene.run(2);
	EXPECT_EQ(body->get_area_count(), 0);
	EXPECT_NEAR(body->get_gravity().x, 0, 1e-4);
}

/* Point gravity pulls towards the area's point; a body let go inside
 * falls to it and swings through. */
TEST(Area2DSW, PointGravity) {
	Scene2D scene(0);
	Area2DSW *area = scene.area(scene.circle(200), Matrix32(0, Vector2(100, 100)));
	area->set_space_override_mode(PS::AREA_SPACE_OVERRIDE_REPLACE);
	area->set_param(PS::AREA_PARAM_GRAVITY_IS_POINT, true);
	area->set_param(PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 0));
	area->set_param(PS::AREA_PARAM_GRAVITY, 50);
	area->set_param(PS::AREA_PARAM_LINEAR_DAMP, 0);
	Body2DSW *body = scene.body(PS::BODY_MODE_RIGID, scene.circle(1), Vector2(160, 20));
	scene.run(2);
	Vector2 towards = (Vector2(100, 100) - Scene2D::position(body)).normalized() * 50;
	EXPECT_NEAR(body->get_gravity().x, towards.x, 0.5f);
	EXPECT_NEAR(body->get_gravity().y, towards.y, 0.5f);
	real_t closest = 1e10;
	for (int i = 0; i < 300; i++) {
		scene.run(1);
		closest = MIN(closest, (Scene2D::position(body) - Vector2(100, 100)).length());
	}
	EXPECT_LT(closest, 5);
}

/* A body moving through an area: added at the flush after the step whose
 * pair saw the shapes meet, removed after the step that moved it out of the
 * area's box (the pair goes then, recording the end), with the body's RID,
 * instance id and shape and the area's shape. */
TEST(Area2DSW, EnterAndLeaveReports) {
	AreaScene scene;
	Area2DSW *area = scene.area(nullptr, Matrix32());
	area->add_shape(scene.box(Vector2(10, 10)), Matrix32(0, Vector2(-1000, 0)));
	area->add_shape(scene.box(Vector2(10, 10)));
	area->set_monitor_callback(scene.monitor->get_instance_ID(), "on_monitor");
	Body2DSW *body = scene.body(PS::BODY_MODE_RIGID, nullptr, Vector2(-30, 0));
	body->add_shape(scene.circle(100), Matrix32(0, Vector2(0, 5000)));
	body->add_shape(scene.circle(2));
	body->set_linear_velocity(Vector2(600, 0)); // 10 a step
	std::vector<Log> flushes;
	for (int i = 0; i < 6; i++) {
		scene.run(1);
		flushes.push_back(scene.flush());
	}
	// x after each step: -20, -10, 0, 10, 20, 30; the area spans -10..10
	// and the circle reaches 2 either side: the third step's set-up sees it
	// touch, the fifth step moves it clear.
	const std::string added = "added " + scene.id(body) + " 1 1";
	const std::string removed = "removed " + scene.id(body) + " 1 1";
	EXPECT_EQ(flushes, (std::vector<Log>{ {}, {}, { added }, {}, { removed }, {} }));
}

/* Between two flushes: a pass in and out cancels out, and the changes of
 * several bodies come in key order (RID, then shapes), interleaving exits
 * and entries. */
TEST(Area2DSW, WhatOneFlushReports) {
	AreaScene scene;
	Area2DSW *area = scene.area(scene.box(Vector2(10, 10)), Matrix32());
	area->set_monitor_callback(scene.monitor->get_instance_ID(), "on_monitor");
	Body2DSW *first = scene.body(PS::BODY_MODE_RIGID, scene.circle(2), Vector2(0, 0)); // smaller RID
	Body2DSW *second = scene.body(PS::BODY_MODE_RIGID, scene.circle(2), Vector2(100, 0));
	Body2DSW *passing = scene.body(PS::BODY_MODE_RIGID, scene.circle(2), Vector2(-20, 50));
	scene.run(1);
	EXPECT_EQ(scene.flush(), Log{ "added " + scene.id(first) + " 0 0" });

	first->set_state(PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(100, 0)));
	second->set_state(PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(0, 0)));
	passing->set_state(PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(0, 0)));
	scene.run(1);
	passing->set_state(PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(20, 50)));
	scene.run(1);
	EXPECT_EQ(scene.flush(), (Log{ "removed " + scene.id(first) + " 0 0", "added " + scene.id(second) + " 0 0" }));
	EXPECT_EQ(scene.flush(), Log{});
}

/* Areas see areas only through an area monitor, and only monitorable ones. */
TEST(Area2DSW, AreaMonitors) {
	const struct {
		const char *name;
		bool a_monitors, a_monitorable, b_monitors, b_monitorable;
		int a_reports, b_reports;
	} rows[] = {
		{ "both ways", true, true, true, true, 1, 1 },
		{ "b monitors a that is not monitorable", false, false, true, true, 0, 0 },
		{ "b monitors a monitorable a", false, true, true, false, 0, 1 },
		{ "a body monitor sees no areas", false, true, false, true, 0, 0 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		AreaScene scene;
		MonitorLog *other = memnew(MonitorLog);
		Area2DSW *a = scene.area(scene.box(Vector2(10, 10)), Matrix32());
		Area2DSW *b = scene.area(scene.box(Vector2(10, 10)), Matrix32(0, Vector2(200, 0)));
		a->set_monitorable(row.a_monitorable);
		b->set_monitorable(row.b_monitorable);
		if (row.a_monitors)
			a->set_area_monitor_callback(scene.monitor->get_instance_ID(), "on_monitor");
		if (row.b_monitors)
			b->set_area_monitor_callback(other->get_instance_ID(), "on_monitor");
		// A body monitor alone reports no areas.
		a->set_monitor_callback(row.a_monitors ? 0 : scene.monitor->get_instance_ID(), "on_monitor");
		scene.run(1);
		b->set_transform(Matrix32(0, Vector2(5, 0)));
		scene.run(1);
		Log seen_by_a = scene.flush(), seen_by_b = other->take();
		EXPECT_EQ(int(seen_by_a.size()), row.a_reports);
		EXPECT_EQ(int(seen_by_b.size()), row.b_reports);
		if (row.a_reports) {
			EXPECT_EQ(seen_by_a[0], "added " + scene.id(b) + " 0 0");
		}
		if (row.b_reports) {
			EXPECT_EQ(seen_by_b[0], "added " + scene.id(a) + " 0 0");
		}
		memdelete(other);
	}
}

/* A new receiver drops what is pending and is told every current overlap
 * after the next step; the same receiver with another method only renames. */
TEST(Area2DSW, ReceiverChanges) {
	AreaScene scene;
	MonitorLog *other = memnew(MonitorLog);
	Area2DSW *area = scene.area(scene.box(Vector2(10, 10)), Matrix32());
	area->set_monitor_callback(scene.monitor->get_instance_ID(), "on_monitor");
	Body2DSW *body = scene.body(PS::BODY_MODE_RIGID, scene.circle(2), Vector2(0, 0));
	scene.run(1);
	area->set_monitor_callback(scene.monitor->get_instance_ID(), "on_other");
	EXPECT_EQ(scene.flush(), Log{ "added " + scene.id(body) + " 0 0" });

	area->set_monitor_callback(other->get_instance_ID(), "on_monitor");
	EXPECT_EQ(scene.flush(), Log{});
	body->set_state(PS::BODY_STATE_SLEEPING, true); // the area's move list reaches it
	scene.run(1);
	EXPECT_EQ(scene.flush(), Log{});
	EXPECT_EQ(other->take(), Log{ "added " + scene.id(body) + " 0 0" });

	// A freed receiver is forgotten at the flush that has news for it.
	memdelete(other);
	scene.free_object(body);
	EXPECT_TRUE(area->has_monitor_callback());
	scene.flush();
	EXPECT_FALSE(area->has_monitor_callback());
}

/* A body taken out of the space inside an overriding, monitoring area
 * leaves both at once: the area's list of the body and a removal report. */
TEST(Area2DSW, BodyLeavingTheSpace) {
	AreaScene scene;
	Area2DSW *area = scene.area(scene.box(Vector2(10, 10)), Matrix32());
	area->set_space_override_mode(PS::AREA_SPACE_OVERRIDE_COMBINE);
	area->set_monitor_callback(scene.monitor->get_instance_ID(), "on_monitor");
	Body2DSW *body = scene.body(PS::BODY_MODE_RIGID, scene.circle(2), Vector2(0, 0));
	scene.run(1);
	EXPECT_EQ(body->get_area_count(), 1);
	scene.flush();
	body->set_space(nullptr);
	EXPECT_EQ(body->get_area_count(), 0);
	EXPECT_EQ(scene.flush(), Log{ "removed " + scene.id(body) + " 0 0" });
	body->set_space(&scene.space);
}

/* Receivers that free things while the pass runs: freeing the area ends
 * the pass; freeing a body that is still to be reported reports it anyway
 * (its key was taken out before the first call), and the removal its pair
 * records waits for the next flush. ASan keeps both honest. */
TEST(Area2DSW, ReceiverFreesDuringTheReport) {
	for (bool free_area : { true, false }) {
		SCOPED_TRACE(free_area ? "frees the area" : "frees a body");
		ReportCapture reports;
		AreaScene scene;
		Area2DSW *area = scene.area(scene.box(Vector2(10, 10)), Matrix32());
		area->set_monitor_callback(scene.monitor->get_instance_ID(), "on_monitor");
		area->set_area_monitor_callback(scene.monitor->get_instance_ID(), "on_monitor");
		Body2DSW *first = scene.body(PS::BODY_MODE_RIGID, scene.circle(2), Vector2(0, 0));
		Body2DSW *second = scene.body(PS::BODY_MODE_RIGID, scene.circle(2), Vector2(1, 0));
		Area2DSW *seen = scene.area(scene.box(Vector2(2, 2)), Matrix32());
		seen->set_monitorable(true);
		scene.run(1);
		std::string second_id = scene.id(second);
		if (free_area)
			scene.monitor->action = [&]() { scene.free_object(area); };
		else
			scene.monitor->action = [&]() { scene.free_object(second); };
		Log log = scene.flush();
		if (free_area) {
			EXPECT_EQ(log, Log{ "added " + scene.id(first) + " 0 0" });
		} else {
			EXPECT_EQ(log, (Log{ "added " + scene.id(first) + " 0 0", "added " + second_id + " 0 0", "added " + scene.id(seen) + " 0 0" }));
			EXPECT_EQ(scene.flush(), Log{ "removed " + second_id + " 0 0" });
		}
		EXPECT_TRUE(reports.empty()) << reports.last().error;
	}
}

/* The parameters as stored, with the defaults of a new area. */
TEST(Area2DSW, Parameters) {
	Area2DSW area;
	EXPECT_EQ(float(area.get_param(PS::AREA_PARAM_GRAVITY)), 9.80665f);
	EXPECT_EQ(Vector2(area.get_param(PS::AREA_PARAM_GRAVITY_VECTOR)), Vector2(0, -1));
	EXPECT_EQ(float(area.get_param(PS::AREA_PARAM_LINEAR_DAMP)), 0.1f);
	EXPECT_EQ(float(area.get_param(PS::AREA_PARAM_ANGULAR_DAMP)), 1.0f);
	EXPECT_EQ(int(area.get_param(PS::AREA_PARAM_PRIORITY)), 0);
	area.set_param(PS::AREA_PARAM_PRIORITY, 2.75);
	EXPECT_EQ(int(area.get_param(PS::AREA_PARAM_PRIORITY)), 2);
	area.set_param(PS::AreaParameter(8), 1);
	EXPECT_EQ(area.get_param(PS::AreaParameter(8)).get_type(), Variant::NIL);
	EXPECT_TRUE(area.is_static());
	area.set_monitorable(true);
	EXPECT_FALSE(area.is_static());
}
