// Shapes taken off a body, written once for 2D and 3D: a box resting on the
// last shape of a floor steps on bit for bit as if the floor had kept the
// shapes it does not touch, and its contacts name the shape it rests on at
// the index that shape moved to.
#include <gtest/gtest.h>

#include <vector>

#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/servers/physics_common/server_both_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// The 2D and 3D structs offer the same member names, so the typed test below is written once
// against them. A member changed here needs the same change in the other.
struct RemovalDim2 {
	typedef Physics2DServerSW Server;
	typedef Physics2DServer PS;
	typedef Matrix32 Transform;
	static constexpr const char *name = "Physics2D";
	static Transform at(real_t p_x, real_t p_y) { return Matrix32(0, Vector2(p_x, p_y)); }
	// The half extent serves both axes, so 10 gives a square from -10 to 10. The caller has to
	// free the returned RID.
	static RID box(Server *p_server, real_t p_half_extent) {
		RID shape = p_server->shape_create(PS::SHAPE_RECTANGLE);
		p_server->shape_set_data(shape, Vector2(p_half_extent, p_half_extent));
		return shape;
	}
};

struct RemovalDim3 {
	typedef PhysicsServerSW Server;
	typedef PhysicsServer PS;
	// The leading :: reaches the global type, since inside this struct the bare name is the
	// typedef being declared.
	typedef ::Transform Transform;
	static constexpr const char *name = "Physics3D";
	// Depth stays 0 with no rotation, so the 3D scene has the same x-y layout as the 2D one.
	static Transform at(real_t p_x, real_t p_y) { return Transform(Matrix3(), Vector3(p_x, p_y, 0)); }
	static RID box(Server *p_server, real_t p_half_extent) {
		RID shape = p_server->shape_create(PS::SHAPE_BOX);
		p_server->shape_set_data(shape, Vector3(p_half_extent, p_half_extent, p_half_extent));
		return shape;
	}
};

/* A force-integration receiver: keeps the collider shape of the first
 * contact of each call. */
class ContactLog : public Object {
public:
	std::vector<int> collider_shapes;

	Variant call(const StringName &, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		// Set before the early return below, so a call without a state still reports success.
		r_error.error = Variant::CallError::CALL_OK;
		Object *state = p_argcount ? static_cast<Object *>(*p_args[0]) : nullptr;
		if (!state)
			return Variant();
		// One receiver serves both servers: the cast that fits tells the dimension. A call without
		// contacts adds nothing, so the list can be shorter than the number of steps.
		if (Physics2DDirectBodyState *s2 = state->cast_to<Physics2DDirectBodyState>()) {
			if (s2->get_contact_count())
				collider_shapes.push_back(s2->get_contact_collider_shape(0));
		} else if (PhysicsDirectBodyState *s3 = state->cast_to<PhysicsDirectBodyState>()) {
			if (s3->get_contact_count())
				collider_shapes.push_back(s3->get_contact_collider_shape(0));
		}
		return Variant();
	}
};

template <typename D>
struct ShapeRemovalBoth : ServerBoth<D> {};

typedef testing::Types<RemovalDim2, RemovalDim3> RemovalDims;
TYPED_TEST_SUITE(ShapeRemovalBoth, RemovalDims, DimNames);

TYPED_TEST(ShapeRemovalBoth, ARestingBoxStepsOnAsIfTheShapesItDoesNotTouchWereKept) {
	typedef typename TypeParam::PS PS;
	typedef typename TypeParam::Transform Transform;
	auto *server = this->server;
	ReportCapture reports;
	// The -1 row must stay first: its run fills ends[0] and speeds[0], the baseline for the other
	// rows.
	const int removed_rows[] = { -1, 0, 1 }; // none, the front, the middle
	std::vector<Transform> ends;
	std::vector<Variant> speeds;
	for (int removed : removed_rows) {
		SCOPED_TRACE(removed);
		RID space = server->space_create();
		server->space_set_active(space, true);
		RID slab = TypeParam::box(server, 10);
		RID cube = TypeParam::box(server, 1);
		RID floor = server->body_create(PS::BODY_MODE_STATIC);
		// The shapes are centred at x = -100, -50 and 0 and reach 10 to each side, so the box at x
		// = 1 can meet only shape 2.
		for (int i = 0; i < 3; i++)
			server->body_add_shape(floor, slab, TypeParam::at(-100 + 50 * i, 0));
		server->body_set_space(floor, space);
		RID box = server->body_create(PS::BODY_MODE_RIGID);
		server->body_add_shape(box, cube);
		// With half extent 1 the box's lower face starts at 11, one unit above the slab's face at
		// 10.
		server->body_set_state(box, PS::BODY_STATE_TRANSFORM, TypeParam::at(1, 12));
		server->body_set_max_contacts_reported(box, 4);
		server->body_set_state(box, PS::BODY_STATE_CAN_SLEEP, false); // it reports each step
		ContactLog log;
		server->body_set_force_integration_callback(box, &log, "on_call");
		server->body_set_space(box, space);
		for (int i = 0; i < 90; i++) {
			server->step(1.0f / 60);
			server->flush_queries();
		}
		ASSERT_FALSE(log.collider_shapes.empty());
		EXPECT_EQ(log.collider_shapes.back(), 2);

		if (removed >= 0)
			server->body_remove_shape(floor, removed);
		// Old entries go, so front() below is the first contact reported after the removal: the
		// index must be right from then on, not just at the end.
		log.collider_shapes.clear();
		for (int i = 0; i < 60; i++) {
			server->step(1.0f / 60);
			server->flush_queries();
		}
		ASSERT_FALSE(log.collider_shapes.empty());
		EXPECT_EQ(log.collider_shapes.front(), removed >= 0 ? 1 : 2);
		EXPECT_EQ(log.collider_shapes.back(), removed >= 0 ? 1 : 2);
		ends.push_back(server->body_get_state(box, PS::BODY_STATE_TRANSFORM));
		speeds.push_back(server->body_get_state(box, PS::BODY_STATE_LINEAR_VELOCITY));

		// The bodies go before the shapes they use and the space goes last, all while log, the
		// callback's receiver, is still alive.
		for (RID rid : { box, floor, slab, cube, space })
			server->free(rid);
	}
	for (size_t i = 1; i < ends.size(); i++) {
		EXPECT_EQ(ends[i], ends[0]) << removed_rows[i];
		EXPECT_EQ(speeds[i], speeds[0]) << removed_rows[i];
	}
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}

} // namespace
