// What the 2D and 3D physics servers do when memory runs out as bodies meet:
// bodies made at one point pair with each other until no room is left, the
// pairs that find none are skipped with one report, and the world steps on
// with the pairs it has. And the contact-report limit of a body, which sizes
// what the body keeps from step to step, is bounded.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/os/memory.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/servers/physics_common/server_both_fixture.h"
#include "tests/support/fresh_process.h"
#include "tests/support/pool_probe.h"
#include "tests/support/report_capture.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ROOM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ROOM_SANITIZED 1
#endif
#endif

namespace {

struct Dim2 {
	typedef Physics2DServerSW Server;
	typedef Physics2DServer PS;
	static constexpr const char *server_name = "Physics2DServer";
	static RID ball(Server *p_server) {
		RID shape = p_server->shape_create(PS::SHAPE_CIRCLE);
		p_server->shape_set_data(shape, 4.0);
		return shape;
	}
	static RID floor(Server *p_server) {
		RID shape = p_server->shape_create(PS::SHAPE_RECTANGLE);
		p_server->shape_set_data(shape, Vector2(100, 4));
		return shape;
	}
	static Variant at(real_t p_y) { return Matrix32(0, Vector2(0, p_y)); }
	// Gravity pulls towards +y.
	static constexpr real_t above = -1;
	static int contact_count() { return Physics2DDirectBodyStateSW::singleton->get_contact_count(); }
};

struct Dim3 {
	typedef PhysicsServerSW Server;
	typedef PhysicsServer PS;
	static constexpr const char *server_name = "PhysicsServer";
	static RID ball(Server *p_server) {
		RID shape = p_server->shape_create(PS::SHAPE_SPHERE);
		p_server->shape_set_data(shape, 4.0);
		return shape;
	}
	static RID floor(Server *p_server) {
		RID shape = p_server->shape_create(PS::SHAPE_BOX);
		p_server->shape_set_data(shape, Vector3(100, 4, 100));
		return shape;
	}
	static Variant at(real_t p_y) { return Transform(Matrix3(), Vector3(0, p_y, 0)); }
	static constexpr real_t above = 1;
	static int contact_count() { return PhysicsDirectBodyStateSW::singleton->get_contact_count(); }
};

template <typename D>
struct Room : ServerBoth<D> {
	using ServerBoth<D>::server;

	/* p_count balls at one point of a new active space, stepped once. */
	void crowd(int p_count) {
		typedef typename D::PS PS;
		RID space = server->space_create();
		server->space_set_active(space, true);
		RID ball = D::ball(server);
		for (int i = 0; i < p_count; i++) {
			RID body = server->body_create(PS::BODY_MODE_RIGID);
			server->body_add_shape(body, ball);
			server->body_set_space(body, space);
			server->body_set_state(body, PS::BODY_STATE_TRANSFORM, D::at(0));
		}
		server->step(1.0 / 60);
	}
};

typedef testing::Types<Dim2, Dim3> Dims;
TYPED_TEST_SUITE(Room, Dims, ServerNames);

/* 10,000 bodies at one point would pair 5 * 10^7 times, some tens of GB:
 * under a limit on the address space (1 GB, so that the step after it is
 * short; 4 GB runs the same way) the pairs fill it, the rest are skipped
 * with one report of the room running out, and the step runs. The
 * sanitizers' own memory takes no such limit: there a smaller crowd pairs in
 * full. */
TYPED_TEST(Room, ACrowdAtOnePointPairsUntilNoRoomIsLeftAndSteps) {
#ifdef ROOM_SANITIZED
	ReportCapture capture;
	this->crowd(600);
	EXPECT_TRUE(capture.empty());
	EXPECT_GT(this->server->get_process_info(TypeParam::PS::INFO_COLLISION_PAIRS), 0);
#else
	EXPECT_IN_FRESH_PROCESS({
		const rlimit limit = { rlim_t(1) << 30, rlim_t(1) << 30 };
		ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
		// Counted without allocating: there is no room to keep reports in.
		static int room_reports = 0;
		ErrorHandlerList counter;
		counter.errfunc = [](void *, const char *, const char *, int, const char *p_error, const char *, ErrorHandlerType) {
			room_reports += strstr(p_error, "No room") != nullptr;
		};
		add_error_handler(&counter);
		this->crowd(10000);
		remove_error_handler(&counter);
		EXPECT_GE(room_reports, 1);
		EXPECT_LE(room_reports, 2); // the pairing before the step, and the step
		EXPECT_GT(this->server->get_process_info(TypeParam::PS::INFO_COLLISION_PAIRS), 0);
	});
#endif
}

/* Once a failure has let the reserve go, with its report, each later step
 * tries to take the reserve back: while the allocator still finds no room
 * for it (and reports so) the step prints nothing, and once it does, new
 * pairs are tried again. */
TYPED_TEST(Room, AStepThatFindsNoRoomForTheReserveSaysNothing) {
	auto *server = this->server;
	server->step(1.0 / 60); // the reserve is held
	ASSERT_FALSE(PhysicsRoom::is_out());
	PoolProbe::Session probe;
	probe->refuse_from_bytes = PhysicsRoom::RESERVE_BYTES;
	probe->report_refusals = true;
	{
		ReportCapture capture;
		PHYSICS_RAN_OUT("!pair");
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_TRUE(PhysicsRoom::is_out());
	}
	ReportCapture capture;
	for (int i = 0; i < 3; i++)
		server->step(1.0 / 60);
	EXPECT_TRUE(capture.empty()) << capture.last().error;
	EXPECT_TRUE(PhysicsRoom::is_out());
	EXPECT_EQ(std::count(probe->alloc_sizes.begin(), probe->alloc_sizes.end(), PhysicsRoom::RESERVE_BYTES), 3);

	probe->refuse_from_bytes = SIZE_MAX;
	server->step(1.0 / 60);
	EXPECT_FALSE(PhysicsRoom::is_out());
	EXPECT_TRUE(capture.empty()) << capture.last().error;
}

/* The report limit sizes a ring the body keeps: past its bound it is
 * refused, and the body keeps the ring it had and reports into it as it
 * touches the floor. */
TYPED_TEST(Room, TheContactReportLimitIsBounded) {
	typedef typename TypeParam::PS PS;
	struct Case {
		int limit;
		bool taken;
	};
	const Case cases[] = {
		{ 1000000, false },
		{ 100000000, false },
		{ 2000000000, false },
		{ -1, false },
		{ PHYSICS_MAX_CONTACTS_REPORTED, true },
		{ 2, true },
	};
	auto *server = this->server;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.limit);
		RID space = server->space_create();
		server->space_set_active(space, true);
		RID floor = server->body_create(PS::BODY_MODE_STATIC);
		RID floor_shape = TypeParam::floor(server);
		server->body_add_shape(floor, floor_shape);
		server->body_set_space(floor, space);
		RID ball_shape = TypeParam::ball(server);
		RID body = server->body_create(PS::BODY_MODE_RIGID);
		server->body_add_shape(body, ball_shape);
		server->body_set_space(body, space);
		server->body_set_state(body, PS::BODY_STATE_TRANSFORM, TypeParam::at(TypeParam::above * 7.5));
		server->body_set_max_contacts_reported(body, 4);

		ReportCapture capture;
		server->body_set_max_contacts_reported(body, c.limit);
		EXPECT_EQ(capture.empty(), c.taken);
		EXPECT_EQ(server->body_get_max_contacts_reported(body), c.taken ? c.limit : 4);

		int contacts = 0;
		CallReceiver *receiver = memnew(CallReceiver);
		receiver->action = [&]() { contacts = TypeParam::contact_count(); };
		server->body_set_force_integration_callback(body, receiver, "on_call");
		for (int i = 0; i < 3; i++) {
			server->step(1.0 / 60);
			server->flush_queries();
		}
		EXPECT_GT(contacts, 0);
		EXPECT_LE(contacts, c.taken ? c.limit : 4);
		memdelete(receiver);
		server->free(body);
		server->free(floor);
		server->free(ball_shape);
		server->free(floor_shape);
		server->free(space);
	}
}

} // namespace
