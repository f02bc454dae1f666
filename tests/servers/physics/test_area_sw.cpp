// 3D areas: defaults and parameters, override modes and monitorable, and
// the reports at the query flush: exact arguments in key order, only the
// changes since the last flush, receivers changed or freed, and receivers
// that free or move areas while the flush runs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/rid.h"
#include "servers/physics/area_sw.h"
#include "tests/servers/physics/space_helpers.h"
#include "tests/support/report_capture.h"

namespace {

/* One report as the receiver saw it. */
typedef std::tuple<std::string, int, uint32_t, uint32_t, int, int> Call;

/* A receiver that records every call and may act after each. */
class Receiver : public Object {
public:
	std::vector<Call> *log = nullptr;
	std::function<void()> after_call;

	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		if (p_argcount == 5 && log) {
			RID rid = *p_args[1];
			log->push_back(Call(String(p_method).utf8().get_data(), int(*p_args[0]), rid.get_id(), uint32_t(int64_t(*p_args[2])), int(*p_args[3]), int(*p_args[4])));
		}
		if (after_call)
			after_call();
		return Variant();
	}
};

class AreaSWTest : public ::testing::Test {
protected:
	RID_Owner<CollisionObjectSW> owner;
	std::vector<RID> rids;
	BoxShapeSW unit;
	std::unique_ptr<SpaceSW> space;
	std::vector<Call> log;

	void SetUp() override {
		unit.set_data(Vector3(0.5, 0.5, 0.5));
		space.reset(new SpaceSW);
	}
	void TearDown() override {
		space.reset();
		for (RID rid : rids)
			owner.free(rid);
	}
	void name(CollisionObjectSW *p_object, uint32_t p_instance_id = 0) {
		RID rid = owner.make_rid(p_object);
		rids.push_back(rid);
		p_object->set_self(rid);
		p_object->set_instance_id(p_instance_id);
	}
	Receiver *receiver() {
		Receiver *r = memnew(Receiver);
		r->log = &log;
		return r;
	}
	Call added(const char *p_method, const CollisionObjectSW &p_other, int p_other_shape, int p_area_shape) const {
		return Call(p_method, PhysicsServer::AREA_BODY_ADDED, p_other.get_self().get_id(), p_other.get_instance_id(), p_other_shape, p_area_shape);
	}
	Call removed(const char *p_method, const CollisionObjectSW &p_other, int p_other_shape, int p_area_shape) const {
		return Call(p_method, PhysicsServer::AREA_BODY_REMOVED, p_other.get_self().get_id(), p_other.get_instance_id(), p_other_shape, p_area_shape);
	}
};

TEST_F(AreaSWTest, DefaultsAndParameters) {
	AreaSW area;
	EXPECT_EQ(area.get_type(), CollisionObjectSW::TYPE_AREA);
	EXPECT_TRUE(area.is_static());
	EXPECT_FALSE(area.is_ray_pickable());
	EXPECT_FALSE(area.is_monitorable());
	EXPECT_FALSE(area.has_monitor_callback());
	EXPECT_FALSE(area.has_area_monitor_callback());
	EXPECT_EQ(area.get_space_override_mode(), PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED);

	const Variant defaults[] = { 9.80665f, Vector3(0, -1, 0), false, 0.0f, 1.0f, 0.1f, 1.0f, 0 };
	for (int i = 0; i < 8; i++) {
		Variant v = area.get_param(PhysicsServer::AreaParameter(i));
		EXPECT_EQ(v.get_type(), defaults[i].get_type()) << i;
		EXPECT_TRUE(v == defaults[i]) << i;
	}
	EXPECT_EQ(area.get_param(PhysicsServer::AreaParameter(8)).get_type(), Variant::NIL);

	area.set_param(PhysicsServer::AREA_PARAM_GRAVITY, 3);
	area.set_param(PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, Vector3(1, 0, 0));
	area.set_param(PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT, true);
	area.set_param(PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE, 0.5);
	area.set_param(PhysicsServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION, 2);
	area.set_param(PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.25);
	area.set_param(PhysicsServer::AREA_PARAM_ANGULAR_DAMP, 4);
	area.set_param(PhysicsServer::AREA_PARAM_PRIORITY, 7.9); // converted as an integer
	area.set_param(PhysicsServer::AreaParameter(8), 1);
	EXPECT_FLOAT_EQ(area.get_gravity(), 3);
	EXPECT_EQ(area.get_gravity_vector(), Vector3(1, 0, 0));
	EXPECT_TRUE(area.is_gravity_point());
	EXPECT_FLOAT_EQ(area.get_gravity_distance_scale(), 0.5f);
	EXPECT_FLOAT_EQ(area.get_point_attenuation(), 2);
	EXPECT_FLOAT_EQ(area.get_linear_damp(), 0.25f);
	EXPECT_FLOAT_EQ(area.get_angular_damp(), 4);
	EXPECT_EQ(area.get_priority(), 7);
}

TEST_F(AreaSWTest, OverrideModesRebuildPairsOnlyWhenOverridingStartsOrStops) {
	AreaSW area;
	area.add_shape(&unit);
	area.set_space(space.get());
	BroadPhaseSW::ID first = area.get_shape_broadphase_id(0);
	area.set_space_override_mode(PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE);
	BroadPhaseSW::ID second = area.get_shape_broadphase_id(0);
	EXPECT_NE(first, second); // made afresh
	area.set_space_override_mode(PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE);
	EXPECT_EQ(area.get_shape_broadphase_id(0), second);
	EXPECT_EQ(area.get_space_override_mode(), PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE);
	area.set_space_override_mode(PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED);
	EXPECT_NE(area.get_shape_broadphase_id(0), second);
	EXPECT_EQ(space->get_moved_area_list().first(), nullptr); // not a move
	area.set_space(nullptr);
	area.remove_shape(0);
}

TEST_F(AreaSWTest, MonitorableAndTransform) {
	AreaSW area;
	area.add_shape(&unit);
	area.set_space(space.get());
	area.set_monitorable(true);
	EXPECT_FALSE(area.is_static());
	EXPECT_FALSE(space->get_broadphase()->is_static(area.get_shape_broadphase_id(0)));
	area.set_monitorable(false);
	EXPECT_TRUE(space->get_broadphase()->is_static(area.get_shape_broadphase_id(0)));

	Transform t(Matrix3(), Vector3(1, 2, 3));
	area.set_transform(t);
	area.set_transform(t);
	EXPECT_EQ(area.get_inv_transform().origin, Vector3(-1, -2, -3));
	ASSERT_NE(space->get_moved_area_list().first(), nullptr);
	EXPECT_EQ(space->get_moved_area_list().first()->owner(), &area);
	EXPECT_EQ(space->get_moved_area_list().first()->next(), nullptr);
	EXPECT_FLOAT_EQ(area.get_shape_aabb(0).pos.x, 0.45f);
	area.set_space(nullptr);
	EXPECT_EQ(space->get_moved_area_list().first(), nullptr);
	area.remove_shape(0); // the server's part before an area goes
}

// Only changes since the last flush are reported, once per key, in key
// order, with the five arguments.
TEST_F(AreaSWTest, ReportsAtTheFlush) {
	AreaSW area, other_area;
	TestObject a, b;
	name(&area);
	name(&a, 1001);
	name(&b, 1002);
	name(&other_area, 1003);
	area.set_space(space.get());
	Receiver *bodies = receiver(), *areas = receiver();
	area.set_monitor_callback(bodies->get_instance_ID(), "body_changed");
	area.set_area_monitor_callback(areas->get_instance_ID(), "area_changed");

	area.record_body_enter(&b, 1, 0);
	area.record_body_enter(&a, 1, 0);
	area.record_body_enter(&a, 0, 2);
	area.record_body_enter(&a, 0, 1);
	area.record_body_enter(&a, 0, 1); // counted twice: one call
	area.record_body_enter(&b, 0, 0);
	area.record_body_exit(&b, 0, 0); // began and ended: no call
	area.record_area_exit(&other_area, 3, 0);
	space->call_queries();
	EXPECT_EQ(log, (std::vector<Call>{
	                       added("body_changed", a, 0, 1),
	                       added("body_changed", a, 0, 2),
	                       added("body_changed", a, 1, 0),
	                       added("body_changed", b, 1, 0),
	                       removed("area_changed", other_area, 3, 0),
	               }));
	log.clear();
	space->call_queries();
	EXPECT_TRUE(log.empty());

	// Leaving and entering again between flushes reports nothing.
	area.record_body_exit(&a, 0, 1);
	area.record_body_enter(&a, 0, 1);
	space->call_queries();
	EXPECT_TRUE(log.empty());

	area.set_space(nullptr);
	memdelete(bodies);
	memdelete(areas);
}

TEST_F(AreaSWTest, ReceiverChanges) {
	AreaSW area, other_area;
	TestObject a;
	name(&area);
	name(&a, 7);
	name(&other_area, 8);
	area.set_space(space.get());
	Receiver *first = receiver(), *second = receiver();

	// The same receiver with a new method keeps what is waiting.
	area.set_monitor_callback(first->get_instance_ID(), "old");
	area.record_body_enter(&a, 0, 0);
	area.set_monitor_callback(first->get_instance_ID(), "new");
	space->call_queries();
	EXPECT_EQ(log, (std::vector<Call>{ added("new", a, 0, 0) }));
	log.clear();

	// Another receiver drops what waits, of both kinds.
	area.set_area_monitor_callback(first->get_instance_ID(), "areas");
	area.record_body_exit(&a, 0, 0);
	area.record_area_enter(&other_area, 0, 0);
	area.set_monitor_callback(second->get_instance_ID(), "second");
	space->call_queries();
	EXPECT_TRUE(log.empty());
	EXPECT_NE(space->get_moved_area_list().first(), nullptr); // its pairs set up again

	// A freed body receiver switches body monitoring off; area changes wait
	// for the next change that queues the area.
	area.record_body_enter(&a, 0, 0);
	area.record_area_enter(&other_area, 0, 0);
	memdelete(second);
	space->call_queries();
	EXPECT_TRUE(log.empty());
	EXPECT_FALSE(area.has_monitor_callback());
	space->call_queries();
	EXPECT_TRUE(log.empty());
	area.record_area_enter(&other_area, 1, 0);
	space->call_queries();
	EXPECT_EQ(log, (std::vector<Call>{ added("areas", other_area, 0, 0), added("areas", other_area, 1, 0) }));

	area.set_space(nullptr);
	memdelete(first);
}

TEST_F(AreaSWTest, LeavingTheSpaceDropsWaitingChangesAndQueueingNeedsASpace) {
	AreaSW area;
	TestObject a;
	name(&area);
	name(&a);
	area.set_space(space.get());
	Receiver *r = receiver();
	area.set_monitor_callback(r->get_instance_ID(), "changed");
	area.record_body_enter(&a, 0, 0);
	area.set_space(nullptr);
	space->call_queries();
	EXPECT_TRUE(log.empty());
	ReportCapture capture;
	area.record_body_enter(&a, 0, 0);
	EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Condition ' !get_space() ' is true." });
	memdelete(r);
}

// A receiver that frees the next queued area, one that frees its own area,
// and one that gives its area other receivers: the flush serves every area
// still queued once, and stops touching an area that went or changed.
TEST_F(AreaSWTest, ReceiversThatFreeOrChangeAreasDuringTheFlush) {
	TestObject a;
	name(&a, 5);
	AreaSW *first = memnew(AreaSW), *second = memnew(AreaSW), *third = memnew(AreaSW);
	for (AreaSW *area : { first, second, third }) {
		name(area);
		area->set_space(space.get());
	}
	Receiver *r = receiver();
	for (AreaSW *area : { first, second, third })
		area->set_monitor_callback(r->get_instance_ID(), "changed");
	// Queued in the order third, second, first (each joins at the front).
	first->record_body_enter(&a, 0, 0);
	second->record_body_enter(&a, 0, 0);
	third->record_body_enter(&a, 0, 0);
	third->record_body_enter(&a, 1, 0);

	// third's first call frees second (waiting) and then third itself.
	int calls = 0;
	r->after_call = [&]() {
		if (++calls == 1) {
			second->set_space(nullptr);
			memdelete(second);
			second = nullptr;
			third->set_space(nullptr);
			memdelete(third);
			third = nullptr;
		}
	};
	ReportCapture capture;
	space->call_queries();
	EXPECT_TRUE(capture.empty());
	// third's second change is not reported once it went; first is served.
	EXPECT_EQ(log, (std::vector<Call>{ added("changed", a, 0, 0), added("changed", a, 0, 0) }));
	EXPECT_EQ(calls, 2);

	// A change recorded during a call waits for the next flush.
	log.clear();
	calls = 0;
	first->record_body_enter(&a, 1, 0);
	r->after_call = [&]() {
		if (++calls == 1)
			first->record_body_enter(&a, 2, 0);
	};
	space->call_queries();
	EXPECT_EQ(log, (std::vector<Call>{ added("changed", a, 1, 0) }));
	space->call_queries();
	EXPECT_EQ(log, (std::vector<Call>{ added("changed", a, 1, 0), added("changed", a, 2, 0) }));

	// A receiver change during a call ends the pass for that area.
	log.clear();
	calls = 0;
	Receiver *other = receiver();
	first->record_body_enter(&a, 3, 0);
	first->record_body_enter(&a, 4, 0);
	r->after_call = [&]() {
		if (++calls == 1)
			first->set_monitor_callback(other->get_instance_ID(), "other");
	};
	space->call_queries();
	EXPECT_EQ(log, (std::vector<Call>{ added("changed", a, 3, 0) }));
	space->call_queries();
	EXPECT_EQ(log.size(), 1u);
	EXPECT_TRUE(capture.empty());

	first->set_space(nullptr);
	memdelete(first);
	memdelete(r);
	memdelete(other);
}

} // namespace
