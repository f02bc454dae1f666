// 2D collision objects and bodies: shape entries and their broad-phase
// elements and boxes, the body's modes, parameters and states, its mass
// properties, force and velocity integration with areas, sleeping, contact
// reporting, and the force-integration callback with the direct body state.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "tests/support/report_capture.h"

namespace {

typedef Physics2DServer PS;

// The caller owns the shape, and a body is handed only the raw pointer from get(). So the tests
// declare shapes before the body and its guard, and the shapes are destroyed after both.
std::unique_ptr<RectangleShape2DSW> rect(const Vector2 &p_half) {
	auto s = std::make_unique<RectangleShape2DSW>();
	s->set_data(p_half);
	return s;
}

/* A space with its default area, as the server makes one. */
struct World {
	Space2DSW space;
	Area2DSW default_area;
	// Gravity and both dampings are zeroed so that a body in this world is changed only by what a
	// test sets itself. A test that needs one of them sets it again on default_area.
	World() {
		space.set_default_area(&default_area);
		default_area.set_space(&space);
		default_area.set_param(PS::AREA_PARAM_GRAVITY, 0.0);
		default_area.set_param(PS::AREA_PARAM_LINEAR_DAMP, 0.0);
		default_area.set_param(PS::AREA_PARAM_ANGULAR_DAMP, 0.0);
	}
	// The links are undone while both members are still alive. After this body runs, default_area
	// is destroyed before space, because it is declared later.
	~World() {
		default_area.set_space(nullptr);
		space.set_default_area(nullptr);
	}
};

/* Takes a body out of its space and drops its shapes before it goes. */
struct BodyGuard {
	// Held by reference, so the guard must be declared after the body. Locals are destroyed in
	// reverse order, so the guard runs while the body, its shapes and the world still exist, also
	// when an ASSERT returns early.
	Body2DSW &body;
	~BodyGuard() {
		body.set_space(nullptr);
		// Entry 0 is removed each time because the later entries move down by one; the loop ends
		// when none is left.
		while (body.get_shape_count())
			body.remove_shape(0);
	}
};

// Counts the broad-phase elements touching the box, which means shape entries and not bodies: a
// body with two entries in the box counts as 2. The hits go into the space's own query buffers, at
// most SPACE_QUERY_MAX of them.
int cull_count(Space2DSW &p_space, const Rect2 &p_box) {
	return p_space.get_broadphase()->cull_aabb(p_box, p_space.get_query_results(), Space2DSW::SPACE_QUERY_MAX, p_space.get_query_subindices());
}

// Compares field by field with gtest's float tolerance, since boxes with a margin are rarely exact
// in float. EXPECT rather than ASSERT lets one run show every field that is off.
void expect_rect(const Rect2 &p_got, const Rect2 &p_want) {
	EXPECT_FLOAT_EQ(p_got.pos.x, p_want.pos.x);
	EXPECT_FLOAT_EQ(p_got.pos.y, p_want.pos.y);
	EXPECT_FLOAT_EQ(p_got.size.x, p_want.size.x);
	EXPECT_FLOAT_EQ(p_got.size.y, p_want.size.y);
}

} // namespace

TEST(CollisionObject2DSW, EntriesRegisterWhenTheObjectEntersASpace) {
	World w;
	auto shape = rect(Vector2(50, 25));
	Body2DSW body;
	BodyGuard guard{ body };
	body.add_shape(shape.get(), Matrix32(0, Vector2(50, 25))); // local box (0, 0) 100 x 50
	// Outside a space an entry has no broad-phase element, which reads as id 0, and its box is
	// still the empty default. The shape already knows its owner, though.
	EXPECT_EQ(body.get_shape_broadphase_id(0), 0u);
	expect_rect(body.get_shape_aabb(0), Rect2());
	EXPECT_TRUE(shape->is_owner(&body));

	body.set_space(&w.space);
	EXPECT_NE(body.get_shape_broadphase_id(0), 0u);
	// 2.5 % of the sides' sum on every side: g = 150 x 0.025.
	expect_rect(body.get_shape_aabb(0), Rect2(-3.75, -3.75, 107.5, 57.5));
	EXPECT_FALSE(w.space.get_broadphase()->is_static(body.get_shape_broadphase_id(0)));
	// The probe spans x 103 to 103.5: past the shape's own edge at 100, but short of the grown
	// box's edge at -3.75 + 107.5 = 103.75.
	EXPECT_EQ(cull_count(w.space, Rect2(103, 50, 0.5, 0.5)), 1); // inside the margin

	body.set_space(nullptr);
	EXPECT_EQ(body.get_shape_broadphase_id(0), 0u);
	EXPECT_EQ(cull_count(w.space, Rect2(0, 0, 10, 10)), 0);
}

TEST(CollisionObject2DSW, RemovingAnEntryKeepsTheLaterOnesElementsUnderTheirNewIndices) {
	World w;
	auto a = rect(Vector2(1, 1)), b = rect(Vector2(2, 2));
	Body2DSW body;
	BodyGuard guard{ body };
	body.set_space(&w.space);
	body.add_shape(a.get());
	body.add_shape(b.get(), Matrix32(0, Vector2(10, 0)));
	body.add_shape(a.get(), Matrix32(0, Vector2(20, 0)));
	EXPECT_EQ(a->get_owners().find(&body)->get(), 2); // placed twice, owned twice
	// Taken before the removal, so that the checks below can tell kept elements from newly made
	// ones.
	const BroadPhase2DSW::ID later[2] = { body.get_shape_broadphase_id(1), body.get_shape_broadphase_id(2) };

	// The later entries stay in the broad phase with the elements they had
	// (a static body or an area has no later box update to rejoin at),
	// and their elements name them at their new indices.
	body.remove_shape(0);
	ASSERT_EQ(body.get_shape_count(), 2);
	EXPECT_EQ(body.get_shape(0), b.get());
	EXPECT_EQ(cull_count(w.space, Rect2(-100, -100, 200, 200)), 2);
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(body.get_shape_broadphase_id(i), later[i]) << i;
		// An element's subindex is a key, not the entry's index. It has to go through
		// get_shape_index_of_key, which gives the place the entry has now.
		EXPECT_EQ(body.get_shape_index_of_key(w.space.get_broadphase()->get_subindex(later[i])), i) << i;
	}
	// The removed entry's box reached 1.1 from the origin (half size 1 plus 4 x 0.025). The
	// nearest one left starts at 10 - 2 - 0.2 = 7.8, so a hit here could only be a leftover
	// element.
	EXPECT_EQ(cull_count(w.space, Rect2(-1.5, -1.5, 3, 3)), 0); // the removed entry's place
	EXPECT_EQ(cull_count(w.space, Rect2(19.5, -0.5, 1, 1)), 1);
	// A query names the shape by its new index.
	Physics2DDirectSpaceState::ShapeResult result;
	// At most one result is asked for, with nothing excluded and all mask bits set. The shape hit
	// at (20, 0) was entry 2 before the removal and must be reported as entry 1.
	ASSERT_EQ(w.space.get_direct_state()->intersect_point(Vector2(20, 0), &result, 1, Set<RID>(), 0xFFFFFFFF, 0xFFFFFFFF, false), 1);
	EXPECT_EQ(result.shape, 1);

	// Moving the body updates all its boxes. The count must stay 2, so the update has to reuse the
	// elements and not add new ones beside them.
	body.set_state(PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(1, 0)));
	EXPECT_EQ(cull_count(w.space, Rect2(-100, -100, 200, 200)), 2);
	EXPECT_EQ(body.get_shape_index_of_key(w.space.get_broadphase()->get_subindex(body.get_shape_broadphase_id(1))), 1);

	// A shape placed twice leaves with both its entries.
	body.add_shape(a.get());
	// This overload takes the shape and not an index. The entries are now b, a, a, so it removes
	// indices 1 and 2 in one call and ends the shape's ownership altogether.
	body.remove_shape(a.get());
	ASSERT_EQ(body.get_shape_count(), 1);
	EXPECT_EQ(body.get_shape(0), b.get());
	EXPECT_FALSE(a->is_owner(&body));
}

TEST(CollisionObject2DSW, SetShapeKeepsTheElementAndMetadataTouchesNothing) {
	World w;
	auto a = rect(Vector2(1, 1)), b = rect(Vector2(3, 3));
	Body2DSW body;
	BodyGuard guard{ body };
	body.set_space(&w.space);
	body.add_shape(a.get());
	uint32_t id = body.get_shape_broadphase_id(0);
	// The entry is changed in place: the element stays, ownership passes from a to b, and the box
	// is computed again at once. For b that is a side of 6 plus a margin of 12 x 0.025 = 0.3 at
	// both ends, 6.6 in all.
	body.set_shape(0, b.get());
	EXPECT_EQ(body.get_shape_broadphase_id(0), id);
	EXPECT_FALSE(a->is_owner(&body));
	EXPECT_TRUE(b->is_owner(&body));
	EXPECT_FLOAT_EQ(body.get_shape_aabb(0).size.x, 6 + 2 * 0.3f);

	body.set_shape_metadata(0, "tag");
	EXPECT_EQ(String(body.get_shape_metadata(0)), "tag");
	EXPECT_EQ(body.get_shape_broadphase_id(0), id);
}

TEST(CollisionObject2DSW, IndexReports) {
	auto a = rect(Vector2(1, 1));
	Body2DSW body;
	BodyGuard guard{ body };
	body.add_shape(a.get());
	ReportCapture capture;
	// The body has one entry, so 0 is the only valid index. The four calls try one past the end,
	// below zero and far beyond; each must report once and leave the body as it was.
	body.set_shape(1, a.get());
	body.set_shape_transform(-1, Matrix32());
	body.set_shape_metadata(3, 1);
	body.remove_shape(1);
	// ASSERT, because the checks below index into the reports, which stand in the order of the
	// calls.
	ASSERT_EQ(capture.count(), 4u);
	for (const Report &r : capture.reports)
		EXPECT_EQ(r.error, "Index p_index out of size (shapes.size()).");
	EXPECT_EQ(capture.reports[0].function, "set_shape");
	EXPECT_EQ(capture.reports[3].function, "remove_shape");
	EXPECT_EQ(body.get_shape_count(), 1);
}

TEST(CollisionObject2DSW, StaticFlagAndLayers) {
	World w;
	auto a = rect(Vector2(1, 1));
	Body2DSW body;
	BodyGuard guard{ body };
	body.add_shape(a.get());
	body.set_space(&w.space);
	// The mode changes while the body is already in the space, so the flag has to be passed on to
	// the existing element, in both directions.
	body.set_mode(PS::BODY_MODE_STATIC);
	EXPECT_TRUE(w.space.get_broadphase()->is_static(body.get_shape_broadphase_id(0)));
	body.set_mode(PS::BODY_MODE_RIGID);
	EXPECT_FALSE(w.space.get_broadphase()->is_static(body.get_shape_broadphase_id(0)));

	Body2DSW other;
	body.set_layer_mask(2);
	body.set_collision_mask(0);
	other.set_layer_mask(0);
	other.set_collision_mask(2);
	// One direction is enough for a match: body's layer 2 meets other's mask 2, although body's
	// mask and other's layer are both 0. The answer is the same from either side. With mask 4
	// neither direction matches, as 2 & 4 is 0.
	EXPECT_TRUE(body.test_collision_mask(&other));
	EXPECT_TRUE(other.test_collision_mask(&body));
	other.set_collision_mask(4);
	EXPECT_FALSE(body.test_collision_mask(&other));
}

TEST(CollisionObject2DSW, SweptBoxHasNoMargin) {
	World w;
	auto a = rect(Vector2(2, 2));
	Body2DSW body;
	BodyGuard guard{ body };
	body.add_shape(a.get(), Matrix32(0, Vector2(2, 2))); // local box (0, 0) 4 x 4
	body.set_space(&w.space);
	body.set_mode(PS::BODY_MODE_KINEMATIC);
	body.set_state(PS::BODY_STATE_TRANSFORM, Matrix32()); // first transform: applied at once
	body.set_state(PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(10, -5)));
	body.integrate_forces(1);
	// The box is the union of the start, (0, 0) to (4, 4), and the target, (10, -5) to (14, -1): x
	// from 0 to 14, y from -5 to 4. A margin would have added 0.2 on each side.
	expect_rect(body.get_shape_aabb(0), Rect2(0, -5, 14, 9));
	// The velocity is the way to the target divided by the step, here 1 second.
	EXPECT_FLOAT_EQ(body.get_linear_velocity().x, 10);
	EXPECT_FLOAT_EQ(body.get_linear_velocity().y, -5);
}

namespace {

/* Counts the boxes the spaces made while it lives hand their broad phases. */
struct CountingHashGrid : public BroadPhase2DHashGrid {
	// Shared by every instance and not reset between tests, so callers compare it with a value
	// read beforehand.
	static int moves;
	// Counts the call and then passes it on, so the grid behaves as it otherwise would.
	void move(ID p_id, const Rect2 &p_aabb) override {
		moves++;
		BroadPhase2DHashGrid::move(p_id, p_aabb);
	}
	static BroadPhase2DSW *make() { return memnew(CountingHashGrid); }
};
int CountingHashGrid::moves = 0;

struct CountedBroadPhase {
	// The member initializer reads the current factory before the constructor body replaces it.
	// The destructor puts it back, so later tests build their usual broad phase.
	BroadPhase2DSW::CreateFunction saved = BroadPhase2DSW::create_func;
	CountedBroadPhase() { BroadPhase2DSW::create_func = CountingHashGrid::make; }
	~CountedBroadPhase() { BroadPhase2DSW::create_func = saved; }
};

} // namespace

/* An added entry is boxed alone while the others stand where the object
 * does: adding n shapes hands the broad phase n boxes, not n (n + 1) / 2,
 * and every box is the one a full update gives. An object whose boxes are
 * swept, or whose later entries left the broad phase, boxes them all. */
TEST(CollisionObject2DSW, AddingAnEntryBoxesItAlone) {
	// Must come before the World, whose space takes its broad phase from the factory set here.
	CountedBroadPhase counted;
	World w;
	auto a = rect(Vector2(1, 2));
	Body2DSW body;
	BodyGuard guard{ body };
	body.set_mode(PS::BODY_MODE_KINEMATIC);
	body.set_space(&w.space);
	body.set_state(PS::BODY_STATE_TRANSFORM, Matrix32(0.5f, Vector2(3, 4)));
	const int n = 40;
	// Read after the body has been placed, so that only the moves caused by adding are counted.
	// For 40 shapes that is 40; boxing every entry at each add would give 40 x 41 / 2 = 820.
	int before = CountingHashGrid::moves;
	for (int i = 0; i < n; i++)
		body.add_shape(a.get(), Matrix32(0, Vector2(i * 3, 0)));
	EXPECT_EQ(CountingHashGrid::moves - before, n);
	std::vector<Rect2> added;
	for (int i = 0; i < n; i++)
		added.push_back(body.get_shape_aabb(i));
	body.set_state(PS::BODY_STATE_TRANSFORM, Matrix32(0.5f, Vector2(3, 4))); // a kinematic body's target
	body.integrate_forces(1);
	body.integrate_velocities(1);
	body.set_mode(PS::BODY_MODE_STATIC);
	// The boxes are compared exactly, not within a tolerance: one made alone at the add and one
	// made by the full update must come out equal to the last bit.
	body.set_state(PS::BODY_STATE_TRANSFORM, Matrix32(0.5f, Vector2(3, 4))); // placed: every box again
	for (int i = 0; i < n; i++) {
		EXPECT_EQ(body.get_shape_aabb(i), added[i]) << i;
		EXPECT_NE(body.get_shape_broadphase_id(i), 0u) << i;
	}

	// Swept boxes are boxed again at the next add, the new entry with them.
	body.set_mode(PS::BODY_MODE_KINEMATIC);
	body.set_state(PS::BODY_STATE_TRANSFORM, Matrix32(0.5f, Vector2(3, 4))); // at once
	body.set_state(PS::BODY_STATE_TRANSFORM, Matrix32(0.5f, Vector2(13, 4))); // at the next step
	body.integrate_forces(1);
	// The body is now heading 10 units to the right, so its boxes cover the whole path and no
	// longer match where it stands.
	EXPECT_NE(body.get_shape_aabb(0), added[0]);
	before = CountingHashGrid::moves;
	body.add_shape(a.get());
	// 41 boxes: the 40 swept ones and the new one. integrate_velocities has not run, so the body
	// still stands at (3, 4), and entry 0 gets its earlier box back.
	EXPECT_EQ(CountingHashGrid::moves - before, n + 1);
	EXPECT_EQ(body.get_shape_aabb(0), added[0]);

	// A removal moves no other entry's box, from the front or the last,
	// and leaves the boxes current: the next add boxes its own.
	before = CountingHashGrid::moves;
	// There are 41 entries here. Taking out index 1 leaves 40, the last of them at n - 1; removing
	// that leaves 39, and the next add brings the count back to n.
	body.remove_shape(1);
	EXPECT_EQ(CountingHashGrid::moves - before, 0);
	body.remove_shape(n - 1);
	EXPECT_EQ(CountingHashGrid::moves - before, 0);
	before = CountingHashGrid::moves;
	body.add_shape(a.get());
	EXPECT_EQ(CountingHashGrid::moves - before, 1);
	ASSERT_EQ(body.get_shape_count(), n);
	// After removals in the middle and at the end and an add, each element's key must still lead
	// to the entry that holds it.
	for (int i = 0; i < n; i++)
		EXPECT_EQ(body.get_shape_index_of_key(w.space.get_broadphase()->get_subindex(body.get_shape_broadphase_id(i))), i) << i;
}

/* Each mode change: inverse mass, static flag, activity, velocities. */
TEST(Body2DSW, ModeChanges) {
	// The contacts column matters for the kinematic rows: such a body is active right after the
	// mode change only if it reports contacts.
	const struct {
		PS::BodyMode mode;
		bool contacts;
		float inv_mass;
		bool is_static;
		bool active;
	} rows[] = {
		{ PS::BODY_MODE_STATIC, false, 0, true, false },
		{ PS::BODY_MODE_KINEMATIC, false, 0, false, false },
		{ PS::BODY_MODE_KINEMATIC, true, 0, false, true },
		{ PS::BODY_MODE_RIGID, false, 0.5f, false, true },
		{ PS::BODY_MODE_CHARACTER, false, 0.5f, false, true },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(int(row.mode));
		World w;
		Body2DSW body;
		BodyGuard guard{ body };
		body.set_param(PS::BODY_PARAM_MASS, 2);
		body.set_space(&w.space);
		if (row.contacts)
			body.set_max_contacts_reported(2);
		// Set before the mode change, so that the loss of velocity in the static and kinematic
		// modes can be seen.
		body.set_state(PS::BODY_STATE_LINEAR_VELOCITY, Vector2(3, 4));
		body.set_mode(row.mode);
		EXPECT_EQ(body.get_mode(), row.mode);
		EXPECT_FLOAT_EQ(body.get_inverse_mass(), row.inv_mass);
		EXPECT_EQ(body.is_static(), row.is_static);
		EXPECT_EQ(body.is_active(), row.active);
		// The flag and the membership in the space's active list are kept separately and have to
		// agree.
		EXPECT_EQ(body.get_active_list_entry().in_list(), row.active);
		// Relies on the enum order, with static and kinematic before rigid and character.
		if (row.mode <= PS::BODY_MODE_KINEMATIC)
			EXPECT_EQ(body.get_linear_velocity(), Vector2());
		else
			EXPECT_EQ(body.get_linear_velocity(), Vector2(3, 4));
		// setup() has not been called here, so the update of the mass properties must still be
		// waiting in its list.
		EXPECT_TRUE(body.get_inertia_update_entry().in_list());
	}
}

TEST(Body2DSW, Parameters) {
	Body2DSW body;
	const struct {
		PS::BodyParameter param;
		float value;
	} rows[] = {
		{ PS::BODY_PARAM_BOUNCE, 0.5f },
		{ PS::BODY_PARAM_FRICTION, 0.25f },
		{ PS::BODY_PARAM_MASS, 3 },
		{ PS::BODY_PARAM_INERTIA, 4 },
		{ PS::BODY_PARAM_GRAVITY_SCALE, -2 },
		{ PS::BODY_PARAM_LINEAR_DAMP, 0 },
		{ PS::BODY_PARAM_ANGULAR_DAMP, 7 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(int(row.param));
		body.set_param(row.param, row.value);
		EXPECT_FLOAT_EQ(body.get_param(row.param), row.value);
	}
	// An inertia set by hand takes effect at once, without a space or a setup(): 1 / 4.
	EXPECT_FLOAT_EQ(body.get_inverse_inertia(), 0.25f);
	EXPECT_EQ(body.get_param(PS::BODY_PARAM_MAX), 0);

	ReportCapture capture;
	// A mass must be above 0, as its inverse is used. Both calls are refused with a report, and
	// the 3 from the table stays.
	body.set_param(PS::BODY_PARAM_MASS, 0);
	body.set_param(PS::BODY_PARAM_MASS, -1);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().error, "Condition ' p_value<=0 ' is true.");
	EXPECT_FLOAT_EQ(body.get_param(PS::BODY_PARAM_MASS), 3);
}

TEST(Body2DSW, MassAndInertiaFromShapes) {
	World w;
	auto big = rect(Vector2(2, 1)), small = rect(Vector2(1, 1));
	Body2DSW body;
	BodyGuard guard{ body };
	body.set_param(PS::BODY_PARAM_MASS, 6);
	body.add_shape(big.get());
	body.set_space(&w.space);
	// Mass properties are worked out here and not when a shape is added, so each change to the
	// shapes below is followed by another setup().
	w.space.setup();
	// One shape at the origin: the shape's own moment of the whole mass.
	float one = big->get_moment_of_inertia(6, Vector2(1, 1));
	EXPECT_FLOAT_EQ(body.get_inverse_inertia(), 1 / one);
	EXPECT_FLOAT_EQ(body.get_inverse_mass(), 1.0f / 6);

	// Two shapes: mass shared by box area, plus each offset's parallel axis.
	body.add_shape(small.get(), Matrix32(0, Vector2(0, 10)));
	w.space.setup();
	// These are the broad-phase boxes, margin included, so the shares are not those of the bare
	// shapes. They are 4.3 x 2.3 = 9.89 and 2.2 x 2.2 = 4.84, which splits the mass of 6 into
	// about 4.03 and 1.97 rather than 4 and 2.
	float area0 = body.get_shape_aabb(0).get_area(), area1 = body.get_shape_aabb(1).get_area();
	float m0 = area0 * ((1 / (area0 + area1)) * 6), m1 = area1 * ((1 / (area0 + area1)) * 6);
	// The moment is taken about the body's origin, not the centre of mass. The big shape sits
	// there and adds no offset term; the small one, 10 away, adds its mass times 10 squared.
	float inertia = big->get_moment_of_inertia(m0, Vector2(1, 1)) + small->get_moment_of_inertia(m1, Vector2(1, 1)) + m1 * 100;
	EXPECT_FLOAT_EQ(body.get_inverse_inertia(), 1 / inertia);

	// An inertia given by hand stays until it is set to 0 again.
	body.set_param(PS::BODY_PARAM_INERTIA, 4);
	w.space.setup();
	EXPECT_FLOAT_EQ(body.get_inverse_inertia(), 0.25f);
	body.set_param(PS::BODY_PARAM_INERTIA, 0);
	w.space.setup();
	EXPECT_FLOAT_EQ(body.get_inverse_inertia(), 1 / inertia);
}

TEST(Body2DSW, ZeroAreaBoxesShareTheMassEqually) {
	World w;
	auto seg = std::make_unique<SegmentShape2DSW>();
	seg->set_data(Rect2(0, 0, 10, 0)); // from (0, 0) to (10, 0): a flat box
	Body2DSW body;
	BodyGuard guard{ body };
	body.add_shape(seg.get());
	body.add_shape(seg.get(), Matrix32(0, Vector2(0, 3)));
	body.set_space(&w.space);
	w.space.setup();
	// Both entries have boxes of the same size, so each gets half of the default mass of 1. The
	// second lies 3 away from the origin and adds 0.5 x 9 = 4.5.
	float share = 0.5f;
	float inertia = 2 * seg->get_moment_of_inertia(share, Vector2(1, 1)) + share * 9;
	EXPECT_FALSE(std::isnan(body.get_inverse_inertia()));
	EXPECT_FLOAT_EQ(body.get_inverse_inertia(), 1 / inertia);
}

TEST(Body2DSW, StatesAndWakeUp) {
	World w;
	Body2DSW body;
	BodyGuard guard{ body };
	body.set_space(&w.space);
	// Putting the body to sleep by hand works even though it has not yet been allowed to sleep;
	// that state is set further down.
	body.set_state(PS::BODY_STATE_SLEEPING, true);
	EXPECT_FALSE(body.is_active());
	EXPECT_TRUE(bool(body.get_state(PS::BODY_STATE_SLEEPING)));

	// The same transform again is no change and wakes nothing.
	body.set_state(PS::BODY_STATE_TRANSFORM, body.get_transform());
	EXPECT_FALSE(body.is_active());
	// A scaled transform is orthonormalized.
	body.set_state(PS::BODY_STATE_TRANSFORM, Matrix32(2, 0, 0, 3, 5, 6));
	EXPECT_TRUE(body.is_active());
	EXPECT_EQ(body.get_transform(), Matrix32(1, 0, 0, 1, 5, 6));

	body.set_state(PS::BODY_STATE_CAN_SLEEP, true);
	body.set_state(PS::BODY_STATE_SLEEPING, true);
	body.set_state(PS::BODY_STATE_CAN_SLEEP, false); // may no longer sleep: woken
	EXPECT_TRUE(body.is_active());
	body.set_state(PS::BODY_STATE_ANGULAR_VELOCITY, 2.5);
	EXPECT_FLOAT_EQ(float(body.get_state(PS::BODY_STATE_ANGULAR_VELOCITY)), 2.5f);
	// A state that does not exist gives a nil Variant.
	EXPECT_EQ(body.get_state(PS::BodyState(99)).get_type(), Variant::NIL);
}

TEST(Body2DSW, KinematicVelocityFromTarget) {
	World w;
	Body2DSW body;
	BodyGuard guard{ body };
	body.set_space(&w.space);
	body.set_mode(PS::BODY_MODE_KINEMATIC);
	body.set_state(PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(1, 1)));
	EXPECT_EQ(body.get_transform().get_origin(), Vector2(1, 1)); // first: at once
	body.set_state(PS::BODY_STATE_TRANSFORM, Matrix32(0.5f, Vector2(4, 1)));
	EXPECT_EQ(body.get_transform().get_origin(), Vector2(1, 1)); // then: next step
	// From x 1 to 4 in half a second is 3 / 0.5 = 6, and a turn of 0.5 radians in that time is 1
	// radian a second. The position does not change yet: integrate_velocities moves the body onto
	// the target.
	body.integrate_forces(0.5f);
	EXPECT_FLOAT_EQ(body.get_linear_velocity().x, 6);
	EXPECT_FLOAT_EQ(body.get_linear_velocity().y, 0);
	EXPECT_NEAR(std::fabs(body.get_angular_velocity()), 1.0f, 1e-5);
	body.integrate_velocities(0.5f);
	EXPECT_EQ(body.get_transform().get_origin(), Vector2(4, 1));
	// Still active after arriving, because the next step has to bring the velocities back to zero.
	EXPECT_TRUE(body.is_active());
	// The target stops changing: rest, then sleep.
	body.integrate_forces(0.5f);
	EXPECT_EQ(body.get_linear_velocity(), Vector2());
	EXPECT_EQ(body.get_angular_velocity(), 0);
	body.integrate_velocities(0.5f);
	EXPECT_FALSE(body.is_active());
}

TEST(Body2DSW, AreaOverrides) {
	// Areas are walked from the highest priority down, with the default area (gravity 1, damping
	// 0.5) last if nothing stops the walk. Areas a and b keep their own default damping of 0.1. In
	// the second row 9.8 + 9.8 + 1 = 20.6 and 0.1 + 0.1 + 0.5 = 0.7. In the third, b comes first,
	// adds 5 and ends the walk before a. In the fourth, b is disabled and skipped, a sets 2 and
	// the default adds 1, giving 3 and a damping of 0.6.
	const struct {
		const char *name;
		PS::AreaSpaceOverrideMode mode_a;
		int priority_a;
		float gravity_a;
		PS::AreaSpaceOverrideMode mode_b;
		int priority_b;
		float gravity_b;
		Vector2 gravity;
		float linear_damp;
	} rows[] = {
		{ "replace stops the walk", PS::AREA_SPACE_OVERRIDE_REPLACE, 1, 0, PS::AREA_SPACE_OVERRIDE_COMBINE, 0, 10, Vector2(0, 0), 0.1f },
		{ "two combines add to the default", PS::AREA_SPACE_OVERRIDE_COMBINE, 0, 9.8f, PS::AREA_SPACE_OVERRIDE_COMBINE, 0, 9.8f, Vector2(0, 19.6f + 1), 0.2f + 0.5f },
		{ "combine-replace stops after adding", PS::AREA_SPACE_OVERRIDE_COMBINE, 0, 3, PS::AREA_SPACE_OVERRIDE_COMBINE_REPLACE, 2, 5, Vector2(0, 5), 0.1f },
		{ "replace-combine resets and goes on", PS::AREA_SPACE_OVERRIDE_REPLACE_COMBINE, 5, 2, PS::AREA_SPACE_OVERRIDE_DISABLED, 9, 100, Vector2(0, 3), 0.6f },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		World w;
		w.default_area.set_param(PS::AREA_PARAM_GRAVITY, 1.0);
		w.default_area.set_param(PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		w.default_area.set_param(PS::AREA_PARAM_LINEAR_DAMP, 0.5);
		Area2DSW a, b;
		RID_Owner<Area2DSW> owner;
		a.set_self(owner.make_rid(&a));
		b.set_self(owner.make_rid(&b));
		a.set_space_override_mode(row.mode_a);
		a.set_param(PS::AREA_PARAM_PRIORITY, row.priority_a);
		a.set_param(PS::AREA_PARAM_GRAVITY, row.gravity_a);
		a.set_param(PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		b.set_space_override_mode(row.mode_b);
		b.set_param(PS::AREA_PARAM_PRIORITY, row.priority_b);
		b.set_param(PS::AREA_PARAM_GRAVITY, row.gravity_b);
		b.set_param(PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		Body2DSW body;
		BodyGuard guard{ body };
		body.set_space(&w.space);
		// The areas are attached by hand, so no overlap in the broad phase is needed for them to
		// act.
		body.add_area(&a);
		body.add_area(&b);
		body.integrate_forces(1.0f / 60);
		EXPECT_NEAR(body.get_gravity().x, row.gravity.x, 1e-5);
		EXPECT_NEAR(body.get_gravity().y, row.gravity.y, 1e-5);
		EXPECT_NEAR(body.get_area_linear_damp(), row.linear_damp, 1e-6);
		owner.free(a.get_self());
		owner.free(b.get_self());
	}
}

TEST(Body2DSW, PointGravityAndOwnDamping) {
	World w;
	Area2DSW area;
	area.set_space_override_mode(PS::AREA_SPACE_OVERRIDE_REPLACE);
	area.set_param(PS::AREA_PARAM_GRAVITY_IS_POINT, true);
	area.set_param(PS::AREA_PARAM_GRAVITY, 9.8);
	area.set_param(PS::AREA_PARAM_GRAVITY_DISTANCE_SCALE, 0.1);
	// With point gravity the vector is the attracting point, not a direction. The body is 10 away
	// from it, so the strength is 9.8 / (10 x 0.1 + 1)² = 9.8 / 4 = 2.45, towards positive x.
	area.set_param(PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(10, 0));
	area.set_param(PS::AREA_PARAM_LINEAR_DAMP, 0.3);
	Body2DSW body;
	BodyGuard guard{ body };
	body.set_space(&w.space);
	body.add_area(&area);
	body.add_area(&area); // counted, not listed twice
	EXPECT_EQ(body.get_area_count(), 1);
	body.integrate_forces(1.0f / 60);
	EXPECT_FLOAT_EQ(body.get_gravity().x, 2.45f);
	EXPECT_FLOAT_EQ(body.get_gravity().y, 0);
	EXPECT_FLOAT_EQ(body.get_area_linear_damp(), 0.3f);

	// The body's own damping takes the place of the area's 0.3 instead of being added to it.
	body.set_param(PS::BODY_PARAM_LINEAR_DAMP, 0); // own 0: no damping at all
	body.integrate_forces(1.0f / 60);
	EXPECT_EQ(body.get_area_linear_damp(), 0);

	// The area was added twice, so the first removal only lowers its count and the second takes it
	// off the list.
	body.remove_area(&area);
	EXPECT_EQ(body.get_area_count(), 1);
	body.remove_area(&area);
	EXPECT_EQ(body.get_area_count(), 0);
	body.remove_area(&area); // not there: nothing
}

TEST(Body2DSW, DampingStopsWithoutReversing) {
	World w;
	w.default_area.set_param(PS::AREA_PARAM_LINEAR_DAMP, 2.0);
	w.default_area.set_param(PS::AREA_PARAM_ANGULAR_DAMP, 3.0);
	Body2DSW body;
	BodyGuard guard{ body };
	body.set_space(&w.space);
	body.set_linear_velocity(Vector2(5, -5));
	body.set_angular_velocity(4);
	// Over a step of 1 second the factors 1 - 2 and 1 - 3 would be negative and turn the motion
	// round, so they are held at 0 and the body stops.
	body.integrate_forces(1);
	EXPECT_EQ(body.get_linear_velocity(), Vector2());
	EXPECT_EQ(body.get_angular_velocity(), 0);
}

TEST(Body2DSW, SleepTest) {
	World w;
	Body2DSW body;
	BodyGuard guard{ body };
	body.set_space(&w.space);
	// May not sleep: false, still time kept.
	EXPECT_FALSE(body.sleep_test(0.3f));
	EXPECT_EQ(body.get_still_time(), 0);
	body.set_state(PS::BODY_STATE_CAN_SLEEP, true);
	EXPECT_FALSE(body.sleep_test(0.3f));
	// In float, 0.3 + 0.2 rounds to exactly 0.5, so this call meets the limit without passing it.
	EXPECT_FALSE(body.sleep_test(0.2f)); // 0.5 is not above 0.5
	EXPECT_TRUE(body.sleep_test(0.01f));
	body.set_linear_velocity(Vector2(2, 0)); // not below the threshold
	// One call at this speed throws away the still time gathered so far, so the half second has to
	// start again.
	EXPECT_FALSE(body.sleep_test(0.3f));
	EXPECT_EQ(body.get_still_time(), 0);

	body.set_mode(PS::BODY_MODE_CHARACTER);
	EXPECT_FALSE(body.sleep_test(1));
	body.set_mode(PS::BODY_MODE_STATIC);
	EXPECT_TRUE(body.sleep_test(1));
}

TEST(Body2DSW, ContactsKeepTheDeepest) {
	World w;
	Body2DSW body;
	BodyGuard guard{ body };
	body.set_space(&w.space);
	body.report_contact(Vector2(), Vector2(), 1, 0, Vector2(), 0, 0, RID(), Vector2()); // no room: dropped
	EXPECT_EQ(body.get_contact_count(), 0);
	body.set_max_contacts_reported(2);
	// With room for two, 0.1 and 0.3 fill the slots, 0.2 takes the place of the shallower 0.1, and
	// 0.05 is dropped. The replacement happens in the same slot, hence the order 0.2, 0.3 below.
	const float depths[] = { 0.1f, 0.3f, 0.2f, 0.05f };
	for (float d : depths)
		body.report_contact(Vector2(d, 0), Vector2(), d, 0, Vector2(), 0, 0, RID(), Vector2());
	ASSERT_EQ(body.get_contact_count(), 2);
	std::vector<float> kept = { body.get_contact(0).depth, body.get_contact(1).depth };
	EXPECT_EQ(kept, (std::vector<float>{ 0.2f, 0.3f }));
	// Each force integration starts with an empty contact list, so contacts have to be read before
	// the next one.
	body.integrate_forces(1.0f / 60);
	EXPECT_EQ(body.get_contact_count(), 0);

	ReportCapture capture;
	// A negative size is refused with a report and the room for two stays.
	body.set_max_contacts_reported(-1);
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(body.get_max_contacts_reported(), 2);
}

TEST(Body2DSW, NoDefaultAreaReports) {
	// A bare space and not a World, since that would give it a default area.
	Space2DSW space;
	Body2DSW body;
	BodyGuard guard{ body };
	body.set_space(&space);
	body.set_linear_velocity(Vector2(1, 0));
	ReportCapture capture;
	// Without a default area there is nothing to take gravity and damping from, so the integration
	// reports once and returns, leaving the velocity as it was.
	body.integrate_forces(1);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Condition ' !def_area ' is true.");
	EXPECT_EQ(body.get_linear_velocity(), Vector2(1, 0));
}
