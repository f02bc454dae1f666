// The area core as both servers run it, written once for 2D and 3D: the
// parameters with their defaults and conversions; an area
// that leaves its space while it overlaps bodies and areas (moved to another
// space, taken out, or its space freed) leaves nothing queued behind, the
// space goes without a report, and the receivers hear of the new space's
// overlaps and of none of the old one's ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/servers/physics_common/server_both_fixture.h"
#include "tests/support/report_capture.h"

namespace {

struct AreaDim2 {
	typedef Physics2DServerSW Server;
	typedef Physics2DServer PS;
	typedef Matrix32 Transform;
	static constexpr const char *name = "Physics2D";
	static Variant down() { return Vector2(0, -1); }
	static Variant right() { return Vector2(1, 0); }
	static Transform at(real_t p_x) { return Matrix32(0, Vector2(p_x, 0)); }
	static RID box(Server *p_server, real_t p_half_extent) {
		RID shape = p_server->shape_create(PS::SHAPE_RECTANGLE);
		p_server->shape_set_data(shape, Vector2(p_half_extent, p_half_extent));
		return shape;
	}
};

struct AreaDim3 {
	typedef PhysicsServerSW Server;
	typedef PhysicsServer PS;
	typedef ::Transform Transform;
	static constexpr const char *name = "Physics3D";
	static Variant down() { return Vector3(0, -1, 0); }
	static Variant right() { return Vector3(1, 0, 0); }
	static Transform at(real_t p_x) { return Transform(Matrix3(), Vector3(p_x, 0, 0)); }
	static RID box(Server *p_server, real_t p_half_extent) {
		RID shape = p_server->shape_create(PS::SHAPE_BOX);
		p_server->shape_set_data(shape, Vector3(p_half_extent, p_half_extent, p_half_extent));
		return shape;
	}
};

/* Logs each monitor call as "added|removed other-instance other-shape own-shape". */
class AreaCoreMonitorLog : public Object {
	OBJ_TYPE(AreaCoreMonitorLog, Object);

	Variant _on_monitor(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		if (p_argcount != 5) {
			log.push_back("wrong argument count");
			return Variant();
		}
		// Both servers number the statuses alike: added 0, removed 1.
		std::string status = int(*p_args[0]) == 0 ? "added " : "removed ";
		log.push_back(status + std::to_string(uint32_t(*p_args[2])) + " " + std::to_string(int(*p_args[3])) + " " + std::to_string(int(*p_args[4])));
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
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "on_monitor", &AreaCoreMonitorLog::_on_monitor, mi);
	}

public:
	std::vector<std::string> log;
	/* Run once, after the next call is logged. */
	std::function<void()> action;

	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(log);
		return out;
	}
};

template <typename D>
struct AreaCoreBoth : ServerBoth<D> {
	using ServerBoth<D>::server;
	/* Places the area in the space and marks it moved, so that the next
	 * step sets up its pairs with areas as well as those with bodies. */
	void place(RID p_area, RID p_space) {
		server->area_set_space(p_area, p_space);
		server->area_set_transform(p_area, typename D::Transform());
	}
	/* Steps and flushes often enough for new pairs to be set up and reported. */
	void run() {
		for (int frame = 0; frame < 3; frame++) {
			server->step(1.0f / 60);
			server->flush_queries();
		}
	}
};

typedef testing::Types<AreaDim2, AreaDim3> AreaDims;
TYPED_TEST_SUITE(AreaCoreBoth, AreaDims, DimNames);

/* A monitoring area overlaps a body and a monitorable area in space A, and
 * leaves A by the row's way for space B, where it overlaps another body. The
 * ends of A's overlaps that leaving causes are dropped with the rest of what
 * was pending there, so they cannot keep the area queued in A: A flushes
 * nothing for it, goes without the report of a queue left non-empty, and
 * B's overlap is reported at B's own flush. */
TYPED_TEST(AreaCoreBoth, LeavingASpaceLeavesNothingQueuedThere) {
	typedef typename TypeParam::PS PS;
	enum Way {
		MOVED, // set into B straight from A, A stepped on
		MOVED_THEN_A_FREED,
		TAKEN_OUT_THEN_A_FREED, // out of any space, A freed, then into B
		A_FREED, // A freed with the area in it, then the area into B
	};
	const struct {
		const char *name;
		Way way;
	} rows[] = {
		{ "moved to another space", MOVED },
		{ "moved to another space, the old one freed", MOVED_THEN_A_FREED },
		{ "taken out of its space, that space freed", TAKEN_OUT_THEN_A_FREED },
		{ "its space freed under it", A_FREED },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		auto *server = this->server;
		ReportCapture reports;
		AreaCoreMonitorLog *bodies_log = memnew(AreaCoreMonitorLog);
		AreaCoreMonitorLog *areas_log = memnew(AreaCoreMonitorLog);
		RID space_a = server->space_create();
		RID space_b = server->space_create();
		server->space_set_active(space_a, true);
		server->space_set_active(space_b, true);
		RID big = TypeParam::box(server, 10);
		RID small = TypeParam::box(server, 1);

		RID area = server->area_create();
		server->area_add_shape(area, big);
		server->area_set_monitor_callback(area, bodies_log, "on_monitor");
		server->area_set_area_monitor_callback(area, areas_log, "on_monitor");
		this->place(area, space_a);
		RID seen = server->area_create();
		server->area_attach_object_instance_ID(seen, 12);
		server->area_add_shape(seen, small);
		server->area_set_monitorable(seen, true);
		this->place(seen, space_a);
		RID body_a = server->body_create(PS::BODY_MODE_RIGID);
		server->body_attach_object_instance_ID(body_a, 11);
		server->body_add_shape(body_a, small);
		server->body_set_space(body_a, space_a);
		RID body_b = server->body_create(PS::BODY_MODE_RIGID);
		server->body_attach_object_instance_ID(body_b, 13);
		server->body_add_shape(body_b, small);
		server->body_set_space(body_b, space_b);

		this->run();
		EXPECT_EQ(bodies_log->take(), std::vector<std::string>{ "added 11 0 0" });
		EXPECT_EQ(areas_log->take(), std::vector<std::string>{ "added 12 0 0" });

		bool a_freed = row.way != MOVED;
		switch (row.way) {
			case MOVED:
				this->place(area, space_b);
				break;
			case MOVED_THEN_A_FREED:
				this->place(area, space_b);
				server->free(space_a);
				break;
			case TAKEN_OUT_THEN_A_FREED:
				server->area_set_space(area, RID());
				server->free(space_a);
				this->place(area, space_b);
				break;
			case A_FREED:
				server->free(space_a);
				this->place(area, space_b);
				break;
		}
		EXPECT_TRUE(reports.empty()) << reports.last().error;

		this->run();
		EXPECT_EQ(bodies_log->take(), std::vector<std::string>{ "added 13 0 0" });
		EXPECT_TRUE(areas_log->take().empty());
		EXPECT_EQ(server->area_get_space(area), space_b);

		// Back in A (when it is still there): A's overlaps are reported anew,
		// B's end is not.
		if (!a_freed) {
			this->place(area, space_a);
			this->run();
			EXPECT_EQ(bodies_log->take(), std::vector<std::string>{ "added 11 0 0" });
			EXPECT_EQ(areas_log->take(), std::vector<std::string>{ "added 12 0 0" });
		}

		for (RID rid : { area, seen, body_a, body_b, big, small, space_b })
			server->free(rid);
		if (!a_freed)
			server->free(space_a);
		EXPECT_TRUE(reports.empty()) << reports.last().error;
		memdelete(bodies_log);
		memdelete(areas_log);
	}
}

/* An area with two bodies and a monitorable area to report: the first body
 * call frees the area, moves it to another space or gives it another body
 * receiver. The pass ends there, the area's other kind unreported: nothing is
 * touched after the free, and the moved or changed area's pending changes are
 * dropped. The new receiver hears of every overlap once the pairs are made
 * again. */
TYPED_TEST(AreaCoreBoth, AReceiverThatFreesOrChangesItsAreaEndsThePass) {
	typedef typename TypeParam::PS PS;
	enum Act {
		FREE_AREA,
		MOVE_AREA,
		REPLACE_RECEIVER,
	};
	const struct {
		const char *name;
		Act act;
		std::vector<std::string> later_bodies; // at the flushes after
		std::vector<std::string> later_areas;
	} rows[] = {
		{ "frees the area", FREE_AREA, {}, {} },
		{ "moves the area to another space", MOVE_AREA, {}, {} },
		{ "replaces the body receiver", REPLACE_RECEIVER, { "added 11 0 0", "added 12 0 0" }, { "added 21 0 0" } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		auto *server = this->server;
		ReportCapture reports;
		AreaCoreMonitorLog *bodies_log = memnew(AreaCoreMonitorLog);
		AreaCoreMonitorLog *areas_log = memnew(AreaCoreMonitorLog);
		AreaCoreMonitorLog *other_log = memnew(AreaCoreMonitorLog);
		RID space = server->space_create();
		RID other_space = server->space_create();
		server->space_set_active(space, true);
		RID big = TypeParam::box(server, 10);
		RID small = TypeParam::box(server, 1);
		RID area = server->area_create();
		server->area_add_shape(area, big);
		server->area_set_monitor_callback(area, bodies_log, "on_monitor");
		server->area_set_area_monitor_callback(area, areas_log, "on_monitor");
		this->place(area, space);
		RID seen = server->area_create();
		server->area_attach_object_instance_ID(seen, 21);
		server->area_add_shape(seen, small);
		server->area_set_monitorable(seen, true);
		this->place(seen, space);
		RID bodies[2];
		for (int i = 0; i < 2; i++) {
			bodies[i] = server->body_create(PS::BODY_MODE_RIGID);
			server->body_attach_object_instance_ID(bodies[i], 11 + i);
			server->body_add_shape(bodies[i], small);
			server->body_set_space(bodies[i], space);
		}
		bool area_freed = false;
		bodies_log->action = [&]() {
			switch (row.act) {
				case FREE_AREA:
					server->free(area);
					area_freed = true;
					break;
				case MOVE_AREA:
					server->area_set_space(area, other_space);
					break;
				case REPLACE_RECEIVER:
					server->area_set_monitor_callback(area, other_log, "on_monitor");
					break;
			}
		};
		// Up to the flush that reports the overlaps.
		for (int frame = 0; frame < 3 && bodies_log->log.empty(); frame++) {
			server->step(1.0f / 60);
			server->flush_queries();
		}
		EXPECT_EQ(bodies_log->take(), std::vector<std::string>{ "added 11 0 0" });
		EXPECT_EQ(areas_log->take(), std::vector<std::string>{});
		this->run();
		EXPECT_TRUE(bodies_log->take().empty());
		EXPECT_EQ(other_log->take(), row.later_bodies);
		EXPECT_EQ(areas_log->take(), row.later_areas);
		EXPECT_TRUE(reports.empty()) << reports.last().error;

		if (!area_freed)
			server->free(area);
		for (RID rid : { seen, bodies[0], bodies[1], big, small, space, other_space })
			server->free(rid);
		EXPECT_TRUE(reports.empty()) << reports.last().error;
		memdelete(bodies_log);
		memdelete(areas_log);
		memdelete(other_log);
	}
}

/* A new area's parameters, and each one set and read back with the value
 * conversion of its field's type (the priority is an integer); an unknown
 * parameter changes nothing and reads as nil. */
TYPED_TEST(AreaCoreBoth, ParametersStartAtTheirDefaultsAndTakeTheirFieldTypes) {
	typedef typename TypeParam::PS PS;
	const struct {
		typename PS::AreaParameter param;
		Variant initial, set, read;
	} rows[] = {
		{ PS::AREA_PARAM_GRAVITY, real_t(9.80665), 3, real_t(3) },
		{ PS::AREA_PARAM_GRAVITY_VECTOR, TypeParam::down(), TypeParam::right(), TypeParam::right() },
		{ PS::AREA_PARAM_GRAVITY_IS_POINT, false, 1, true },
		{ PS::AREA_PARAM_GRAVITY_DISTANCE_SCALE, real_t(0), 0.5, real_t(0.5) },
		{ PS::AREA_PARAM_GRAVITY_POINT_ATTENUATION, real_t(1), 2, real_t(2) },
		{ PS::AREA_PARAM_LINEAR_DAMP, real_t(0.1), 0.25, real_t(0.25) },
		{ PS::AREA_PARAM_ANGULAR_DAMP, real_t(1), 4, real_t(4) },
		{ PS::AREA_PARAM_PRIORITY, 0, 7.9, 7 },
	};
	auto *server = this->server;
	RID area = server->area_create();
	for (const auto &row : rows) {
		SCOPED_TRACE(int(row.param));
		Variant initial = server->area_get_param(area, row.param);
		EXPECT_EQ(initial.get_type(), row.initial.get_type());
		EXPECT_TRUE(initial == row.initial) << String(initial).utf8().get_data();
		server->area_set_param(area, row.param, row.set);
	}
	typename PS::AreaParameter unknown = typename PS::AreaParameter(PS::AREA_PARAM_PRIORITY + 1);
	server->area_set_param(area, unknown, 1);
	EXPECT_EQ(server->area_get_param(area, unknown).get_type(), Variant::NIL);
	for (const auto &row : rows) {
		SCOPED_TRACE(int(row.param));
		Variant read = server->area_get_param(area, row.param);
		EXPECT_EQ(read.get_type(), row.read.get_type());
		EXPECT_TRUE(read == row.read) << String(read).utf8().get_data();
	}
	server->free(area);
}

/* A removal moves the later shapes of the body or area down an index, and
 * the monitor reports the overlaps by the indices they stand at: what the
 * flush after shows is the set of overlapping index pairs before the
 * removal against the set after, once, and later flushes show nothing
 * more. The removed shape's own overlap ends; the body's overlaps end under
 * their new indices when it leaves. */
TYPED_TEST(AreaCoreBoth, ARemovalReportsTheOverlapsAtTheIndicesTheyMovedTo) {
	typedef typename TypeParam::PS PS;
	const real_t OUT = 50; // a place outside the area
	const struct {
		const char *name;
		std::vector<real_t> body_shapes; // places of the body's small boxes
		int area_shapes; // big boxes of the area, all over the body
		bool from_the_area; // the removal is of an area shape
		int removed;
		std::vector<std::string> removal; // the flush after the removal
		std::vector<std::string> leaving; // the flush after the body goes
	} rows[] = {
		{ "the body's first of three", { -4, 0, 4 }, 1, false, 0, { "removed 11 2 0" }, { "removed 11 0 0", "removed 11 1 0" } },
		{ "the body's last", { -4, 0, 4 }, 1, false, 2, { "removed 11 2 0" }, { "removed 11 0 0", "removed 11 1 0" } },
		{ "the body's first, one outside behind it", { -4, OUT, 4 }, 1, false, 0, { "removed 11 0 0", "added 11 1 0", "removed 11 2 0" }, { "removed 11 1 0" } },
		{ "the body's first, outside itself", { OUT, 0, 4 }, 1, false, 0, { "added 11 0 0", "removed 11 2 0" }, { "removed 11 0 0", "removed 11 1 0" } },
		{ "the area's first of three", { 0 }, 3, true, 0, { "removed 11 0 2" }, { "removed 11 0 0", "removed 11 0 1" } },
		{ "the area's middle", { 0 }, 3, true, 1, { "removed 11 0 2" }, { "removed 11 0 0", "removed 11 0 1" } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		auto *server = this->server;
		ReportCapture reports;
		AreaCoreMonitorLog *log = memnew(AreaCoreMonitorLog);
		RID space = server->space_create();
		server->space_set_active(space, true);
		RID big = TypeParam::box(server, 10);
		RID small = TypeParam::box(server, 1);
		RID area = server->area_create();
		for (int i = 0; i < row.area_shapes; i++)
			server->area_add_shape(area, big);
		server->area_set_monitor_callback(area, log, "on_monitor");
		this->place(area, space);
		// Kinematic: it stays where it is placed, and an area pairs with it
		// (and wakes it) as it joins, which listed it twice among the
		// active bodies, with a report.
		RID body = server->body_create(PS::BODY_MODE_KINEMATIC);
		server->body_attach_object_instance_ID(body, 11);
		for (real_t x : row.body_shapes)
			server->body_add_shape(body, small, TypeParam::at(x));
		server->body_set_space(body, space);
		this->run();
		EXPECT_EQ(int(log->take().size()), int(row.body_shapes.size() - std::count(row.body_shapes.begin(), row.body_shapes.end(), OUT)) * row.area_shapes);

		if (row.from_the_area)
			server->area_remove_shape(area, row.removed);
		else
			server->body_remove_shape(body, row.removed);
		this->run();
		EXPECT_EQ(log->take(), row.removal);
		this->run();
		EXPECT_TRUE(log->take().empty());

		server->free(body);
		this->run();
		EXPECT_EQ(log->take(), row.leaving);

		for (RID rid : { area, big, small, space })
			server->free(rid);
		EXPECT_TRUE(reports.empty()) << reports.last().error;
		memdelete(log);
	}
}

} // namespace
