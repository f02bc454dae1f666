// 3D collision objects: defaults, shape uses and their broad-phase elements
// as the object joins, moves and leaves a space, the grown and swept boxes,
// shape ownership, and the static flag.
#include <gtest/gtest.h>

#include <vector>

#include "servers/physics/broad_phase_octree.h"
#include "tests/servers/physics/space_helpers.h"
#include "tests/support/report_capture.h"

namespace {

/* Counts the calls a space's broad phase receives. */
struct CountingBroadPhase : public BroadPhaseOctree {
	// The counters are static and nothing sets them back to zero between tests, so a test must
	// take a reading first and compare the difference. last_move holds only the latest box handed
	// over.
	static int set_static_calls;
	static int move_calls;
	static AABB last_move;

	void set_static(ID p_id, bool p_static) override {
		// Counted before forwarding, so a call that leaves the flag as it was counts too.
		set_static_calls++;
		BroadPhaseOctree::set_static(p_id, p_static);
	}
	void move(ID p_id, const AABB &p_aabb) override {
		move_calls++;
		last_move = p_aabb;
		BroadPhaseOctree::move(p_id, p_aabb);
	}
	static BroadPhaseSW *make() { return memnew(CountingBroadPhase); }
};
int CountingBroadPhase::set_static_calls = 0;
int CountingBroadPhase::move_calls = 0;
AABB CountingBroadPhase::last_move;

class CollisionObjectSWTest : public ::testing::Test {
	// Read when the fixture is constructed, before SetUp replaces the hook, so TearDown can put it
	// back for whatever test runs next.
	BroadPhaseSW::CreateFunction saved = BroadPhaseSW::create_func;

protected:
	std::unique_ptr<SpaceSW> space;
	// Objects under test are locals of the test bodies and go before these shapes do, so a shape
	// outlives the objects that registered as its owners.
	BoxShapeSW unit; // half extents 0.5
	BoxShapeSW slab; // 10 x 4 x 100

	void SetUp() override {
		// The hook has to be in place before the space is built, or the space would get a broad
		// phase that counts nothing.
		BroadPhaseSW::create_func = CountingBroadPhase::make;
		space.reset(new SpaceSW);
		unit.set_data(Vector3(0.5, 0.5, 0.5));
		slab.set_data(Vector3(5, 2, 50));
	}
	void TearDown() override {
		space.reset();
		BroadPhaseSW::create_func = saved;
	}
};

TEST_F(CollisionObjectSWTest, NewObject) {
	for (CollisionObjectSW::Type type : { CollisionObjectSW::TYPE_AREA, CollisionObjectSW::TYPE_BODY }) {
		TestObject o(type);
		EXPECT_EQ(o.get_type(), type);
		EXPECT_EQ(o.get_layer_mask(), 1u);
		EXPECT_EQ(o.get_collision_mask(), 1u);
		EXPECT_TRUE(o.is_static());
		EXPECT_TRUE(o.is_ray_pickable());
		EXPECT_EQ(o.get_transform(), Transform());
		EXPECT_EQ(o.get_inv_transform(), Transform());
		EXPECT_EQ(o.get_space(), nullptr);
		EXPECT_EQ(o.get_shape_count(), 0);
		EXPECT_EQ(o.get_instance_id(), 0u);
		EXPECT_FALSE(o.get_self().is_valid());
	}
}

TEST_F(CollisionObjectSWTest, LayersCollideEitherWay) {
	TestObject a, b;
	a.set_layer_mask(1);
	a.set_collision_mask(0);
	b.set_layer_mask(2);
	b.set_collision_mask(1);
	// One direction is enough: a's mask is 0, but a's layer 1 is in b's mask 1. With b's mask at
	// 4, neither 1 & 4 nor 2 & 0 leaves a bit.
	EXPECT_TRUE(a.layers_collide(&b));
	EXPECT_TRUE(b.layers_collide(&a));
	b.set_collision_mask(4);
	EXPECT_FALSE(a.layers_collide(&b));
}

TEST_F(CollisionObjectSWTest, UsesRegisterInOrderWhenTheObjectJoins) {
	TestObject o;
	for (int i = 0; i < 3; i++)
		o.add_shape(&unit, Transform(Matrix3(), Vector3(i * 3, 0, 0)));
	EXPECT_EQ(o.shapes_changed, 3);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(o.get_shape_broadphase_id(i), 0u);

	o.set_space(space.get());
	EXPECT_EQ(space->get_objects().size(), 1);
	BroadPhaseSW *bp = space->get_broadphase();
	for (int i = 0; i < 3; i++) {
		BroadPhaseSW::ID id = o.get_shape_broadphase_id(i);
		// Zero stands for no element. The octree's ids start at 1, so any non-zero id here means
		// the use is registered.
		ASSERT_NE(id, 0u);
		EXPECT_EQ(bp->get_object(id), &o);
		EXPECT_EQ(bp->get_subindex(id), i);
		EXPECT_TRUE(bp->is_static(id));
	}
	// Leaving takes every element out.
	o.set_space(nullptr);
	EXPECT_TRUE(space->get_objects().empty());
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(o.get_shape_broadphase_id(i), 0u);
	CollisionObjectSW *results[4];
	// The box spans -50 to 50 on each axis and would take in all three shapes at x = 0, 3 and 6,
	// so an element left behind would show up.
	EXPECT_EQ(bp->cull_aabb(AABB(Vector3(-50, -50, -50), Vector3(100, 100, 100)), results, 4), 0);
}

TEST_F(CollisionObjectSWTest, BoxesGrowByWidthPlusHeight) {
	TestObject o;
	o.set_space(space.get());
	o.add_shape(&slab);
	// 0.025 x (10 + 4), whatever the depth.
	const AABB &grown = o.get_shape_aabb(0);
	// The margin is 0.35 on each side: the low x face goes from -5 to -5.35, and the width from 10
	// to 10.7.
	EXPECT_FLOAT_EQ(grown.pos.x, -5.35f);
	EXPECT_FLOAT_EQ(grown.pos.y, -2.35f);
	EXPECT_FLOAT_EQ(grown.pos.z, -50.35f);
	EXPECT_FLOAT_EQ(grown.size.x, 10.7f);
	EXPECT_FLOAT_EQ(grown.size.z, 100.7f);
	EXPECT_EQ(CountingBroadPhase::last_move, grown);

	o.set_transform(Transform(Matrix3(), Vector3(100, 0, 0)));
	EXPECT_FLOAT_EQ(o.get_shape_aabb(0).pos.x, 94.65f);
	EXPECT_EQ(CountingBroadPhase::last_move, o.get_shape_aabb(0));
}

TEST_F(CollisionObjectSWTest, MotionSweepsWithoutGrowth) {
	TestObject o;
	o.add_shape(&unit);
	o.set_space(space.get());
	o.move_with_motion(Vector3(1, 0, 0));
	// The unit box runs from -0.5 to 0.5 and its sweep by 1 ends at 1.5, hence size 2 along x.
	// With the margin of set_transform's boxes, each side would lie 0.05 further out.
	EXPECT_EQ(o.get_shape_aabb(0), AABB(Vector3(-0.5, -0.5, -0.5), Vector3(2, 1, 1)));
	EXPECT_EQ(CountingBroadPhase::last_move, o.get_shape_aabb(0));
}

TEST_F(CollisionObjectSWTest, RemovingAUseRenumbersTheOnesBehind) {
	TestObject o;
	o.set_space(space.get());
	BoxShapeSW other;
	other.set_data(Vector3(1, 1, 1));
	o.add_shape(&unit);
	o.add_shape(&other);
	o.add_shape(&slab);
	// Ids of the first and last use, taken before the removal shifts the last one from index 2 to
	// 1.
	const BroadPhaseSW::ID kept[2] = { o.get_shape_broadphase_id(0), o.get_shape_broadphase_id(2) };
	o.remove_shape(1);
	ASSERT_EQ(o.get_shape_count(), 2);
	EXPECT_EQ(o.get_shape(1), &slab);
	// The others keep their elements, which name them at their new indices.
	BroadPhaseSW *bp = space->get_broadphase();
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(o.get_shape_broadphase_id(i), kept[i]);
		// The subindex is treated as a key, not an index: the object translates it to the shape's
		// present position, so slab's key must now give 1.
		EXPECT_EQ(o.get_shape_index_of_key(bp->get_subindex(o.get_shape_broadphase_id(i))), i);
	}
	EXPECT_FALSE(other.is_owner(&o));
	// The elements of the old subindices are gone: a cull sees two.
	CollisionObjectSW *results[8];
	EXPECT_EQ(bp->cull_aabb(AABB(Vector3(-60, -60, -60), Vector3(120, 120, 120)), results, 8), 2);
}

TEST_F(CollisionObjectSWTest, AShapeUsedTwiceIsOwnedTwiceAndFreedWhole) {
	TestObject o;
	o.set_space(space.get());
	o.add_shape(&unit);
	o.add_shape(&slab);
	o.add_shape(&unit);
	ASSERT_EQ(unit.get_owners().size(), 1);
	// Ownership is one entry per object with a count of its uses, so two uses of unit give a
	// single entry holding 2.
	EXPECT_EQ(unit.get_owners().front()->get(), 2);
	// Removal by shape drops the uses at 0 and 2 in one call, which leaves slab, formerly at 1, at
	// index 0.
	o.remove_shape(&unit);
	ASSERT_EQ(o.get_shape_count(), 1);
	EXPECT_EQ(o.get_shape(0), &slab);
	EXPECT_TRUE(unit.get_owners().empty());
	EXPECT_EQ(o.get_shape_index_of_key(space->get_broadphase()->get_subindex(o.get_shape_broadphase_id(0))), 0);
}

TEST_F(CollisionObjectSWTest, ShapeChangesMoveTheBoxes) {
	TestObject o;
	o.set_space(space.get());
	o.add_shape(&unit);
	int changes = o.shapes_changed;
	unit.set_data(Vector3(2, 2, 2));
	// Changing the shape's data reaches the object through the shape's owners, with one
	// notification for its single use.
	EXPECT_EQ(o.shapes_changed, changes + 1);
	EXPECT_FLOAT_EQ(o.get_shape_aabb(0).size.x, 4.4f); // 4, and 0.025 x 8 on each side
	o.set_shape(0, &slab);
	EXPECT_FLOAT_EQ(o.get_shape_aabb(0).size.x, 10.7f);
	// Replacing a shape must release the old one's ownership as well as register the new one.
	EXPECT_TRUE(unit.get_owners().empty());
	EXPECT_TRUE(slab.is_owner(&o));
	o.set_shape_transform(0, Transform(Matrix3(), Vector3(0, 10, 0)));
	EXPECT_FLOAT_EQ(o.get_shape_aabb(0).pos.y, 7.65f);
	EXPECT_EQ(o.get_shape_inv_transform(0).origin, Vector3(0, -10, 0));
}

TEST_F(CollisionObjectSWTest, StaticFlagReachesTheElementsOnlyWhenItChanges) {
	TestObject o;
	o.add_shape(&unit);
	o.add_shape(&unit);
	o.set_space(space.get());
	// Read after the join, so any calls made while the elements are created stay out of the count.
	int calls = CountingBroadPhase::set_static_calls;
	o.make_static(true); // unchanged
	EXPECT_EQ(CountingBroadPhase::set_static_calls, calls);
	o.make_static(false);
	// One call for each of the two elements.
	EXPECT_EQ(CountingBroadPhase::set_static_calls, calls + 2);
	EXPECT_FALSE(space->get_broadphase()->is_static(o.get_shape_broadphase_id(1)));
	// A new element takes the current flag.
	o.add_shape(&slab);
	EXPECT_FALSE(space->get_broadphase()->is_static(o.get_shape_broadphase_id(2)));
}

/* An added use is boxed alone while the others stand where the object does:
 * adding n shapes hands the broad phase n boxes, not n (n + 1) / 2, and
 * every box is the one a full update gives. An object whose boxes are
 * swept boxes them all again. */
TEST_F(CollisionObjectSWTest, AddingAUseBoxesItAlone) {
	TestObject o;
	o.set_space(space.get());
	// A turned and shifted object makes each box depend on the whole transform, so a use boxed
	// with the wrong one would differ from the full update.
	o.set_transform(Transform(Matrix3(Vector3(0, 1, 0), 0.5f), Vector3(3, 4, 5)));
	const int n = 40;
	int before = CountingBroadPhase::move_calls;
	for (int i = 0; i < n; i++)
		o.add_shape(&unit, Transform(Matrix3(), Vector3(i * 3, 0, 0)));
	// With n = 40 that is 40 moves, where boxing every use on each add would take 820.
	EXPECT_EQ(CountingBroadPhase::move_calls - before, n);
	std::vector<AABB> added;
	for (int i = 0; i < n; i++)
		added.push_back(o.get_shape_aabb(i));
	// Recomputes every box; added holds copies, so the comparison is with the values from before.
	o._update_shapes();
	for (int i = 0; i < n; i++)
		EXPECT_EQ(o.get_shape_aabb(i), added[i]) << i;

	o.move_with_motion(Vector3(10, 0, 0));
	EXPECT_NE(o.get_shape_aabb(0), added[0]);
	before = CountingBroadPhase::move_calls;
	o.add_shape(&unit);
	// The 40 swept uses and the new one make 41 moves, and the first box returns to its unswept
	// value.
	EXPECT_EQ(CountingBroadPhase::move_calls - before, n + 1);
	EXPECT_EQ(o.get_shape_aabb(0), added[0]);
}

TEST_F(CollisionObjectSWTest, BadIndicesReportAndChangeNothing) {
	TestObject o;
	o.set_space(space.get());
	o.add_shape(&unit);
	o.add_shape(&unit);
	int moves = CountingBroadPhase::move_calls;
	ReportCapture capture;
	// Three kinds of bad index: far past the end, exactly the count (2), and negative. Each must
	// be refused before ownership or boxes are touched, so slab gains no owner and unit keeps its
	// count of 2.
	o.set_shape(5, &slab);
	o.set_shape_transform(2, Transform());
	o.remove_shape(-1);
	EXPECT_EQ(capture.texts(), std::vector<std::string>(3, "Index p_index out of size (shapes.size())."));
	EXPECT_EQ(o.get_shape_count(), 2);
	EXPECT_EQ(unit.get_owners().front()->get(), 2);
	EXPECT_TRUE(slab.get_owners().empty());
	EXPECT_EQ(CountingBroadPhase::move_calls, moves);
}

TEST_F(CollisionObjectSWTest, UnregisteringDropsEveryElement) {
	TestObject o;
	o.set_space(space.get());
	o.add_shape(&unit);
	o.unregister();
	EXPECT_EQ(o.get_shape_broadphase_id(0), 0u);
	// The object keeps its shape and its space after unregistering, so the next update finds a use
	// with id 0 and creates a fresh element for it.
	o._update_shapes();
	EXPECT_NE(o.get_shape_broadphase_id(0), 0u);
}

} // namespace
