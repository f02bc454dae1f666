// GJK distance beside Bullet's: random separated pairs of boxes, spheres and
// hulls with a fixed seed; the distances agree, and the closest points of two
// polytopes.
#include <gtest/gtest.h>

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/gjk_epa.h"
#include "tests/core/math/math_test_utils.h"

namespace {

btVector3 bt(const Vector3 &p_v) {
	return btVector3(p_v.x, p_v.y, p_v.z);
}

btTransform bt(const Transform &p_t) {
	const Matrix3 &b = p_t.basis;
	btMatrix3x3 basis(b[0][0], b[0][1], b[0][2], b[1][0], b[1][1], b[1][2], b[2][0], b[2][1], b[2][2]);
	return btTransform(basis, bt(p_t.origin));
}

struct Pair {
	std::unique_ptr<ShapeSW> ours;
	std::unique_ptr<btConvexShape> theirs;
};

Pair make_shape(std::mt19937 &p_rng, int p_kind) {
	std::uniform_real_distribution<float> size(0.3f, 1.5f);
	Pair pair;
	if (p_kind == 0) {
		Vector3 half(size(p_rng), size(p_rng), size(p_rng));
		auto box = new BoxShapeSW;
		box->set_data(half);
		pair.ours.reset(box);
		auto bt_box = new btBoxShape(bt(half));
		bt_box->setMargin(0);
		pair.theirs.reset(bt_box);
	} else if (p_kind == 1) {
		float radius = size(p_rng);
		auto sphere = new SphereShapeSW;
		sphere->set_data(radius);
		pair.ours.reset(sphere);
		// A Bullet sphere is all margin: its support includes the radius.
		pair.theirs.reset(new btSphereShape(radius));
	} else {
		std::uniform_real_distribution<float> coord(-1, 1);
		Vector<Vector3> points;
		auto bt_hull = new btConvexHullShape();
		for (int i = 0; i < 32; i++) {
			Vector3 p(coord(p_rng), coord(p_rng), coord(p_rng));
			points.push_back(p);
			bt_hull->addPoint(bt(p), false);
		}
		bt_hull->setMargin(0);
		bt_hull->recalcLocalAabb();
		auto hull = new ConvexPolygonShapeSW;
		hull->set_data(points);
		pair.ours.reset(hull);
		pair.theirs.reset(bt_hull);
	}
	return pair;
}

} // namespace

TEST(GjkDistanceBullet, AgreesOnRandomSeparatedPairs) {
	std::mt19937 rng(8620);
	std::uniform_real_distribution<float> place(-4, 4);
	std::uniform_real_distribution<float> turn(-3, 3);
	int compared = 0;
	for (int i = 0; i < 300; i++) {
		Pair a = make_shape(rng, i % 3);
		Pair b = make_shape(rng, (i / 3) % 3);
		Transform ta(Matrix3(Vector3(turn(rng), turn(rng), turn(rng)).normalized(), turn(rng)), Vector3(place(rng), place(rng), place(rng)));
		Transform tb(Matrix3(Vector3(turn(rng), turn(rng), turn(rng)).normalized(), turn(rng)), Vector3(place(rng), place(rng), place(rng)));

		btGjkEpaSolver2::sResults theirs;
		bool bt_apart = btGjkEpaSolver2::Distance(a.theirs.get(), bt(ta), b.theirs.get(), bt(tb), bt(tb.origin - ta.origin), theirs);
		Vector3 pa, pb;
		bool apart = gjk_epa_calculate_distance(a.ours.get(), ta, b.ours.get(), tb, pa, pb);
		// Bullet's distance query leaves margins out, and a Bullet sphere is all
		// margin (a point at its centre there): take the radii off its answer.
		float bt_distance = theirs.distance;
		if (i % 3 == 1)
			bt_distance -= a.theirs->getMargin();
		if ((i / 3) % 3 == 1)
			bt_distance -= b.theirs->getMargin();
		if (!bt_apart || bt_distance < 0.05f) {
			// Overlapping or nearly touching: only the yes/no must agree when
			// Bullet is clear about it.
			if (!bt_apart) {
				EXPECT_FALSE(apart && (pa - pb).length() > 1e-3) << i;
			}
			continue;
		}
		ASSERT_TRUE(apart) << i;
		real_t distance = (pa - pb).length();
		SCOPED_TRACE(i);
		EXPECT_NEAR(distance, bt_distance, 1e-4 * bt_distance + 1e-5);
		// Between two polytopes the closest points are unique unless edges or
		// faces are parallel, which random placements do not give: compare them.
		if (i % 3 != 1 && (i / 3) % 3 != 1) {
			EXPECT_TRUE(near_v3(pa, Vector3(theirs.witnesses[0].x(), theirs.witnesses[0].y(), theirs.witnesses[0].z()), 1e-3));
			EXPECT_TRUE(near_v3(pb, Vector3(theirs.witnesses[1].x(), theirs.witnesses[1].y(), theirs.witnesses[1].z()), 1e-3));
		}
		compared++;
	}
	EXPECT_GT(compared, 150);
}

namespace {

struct DeepestResult : public btDiscreteCollisionDetectorInterface::Result {
	int count = 0;
	float deepest = 0;

	void setShapeIdentifiersA(int, int) override {}
	void setShapeIdentifiersB(int, int) override {}
	void addContactPoint(const btVector3 &, const btVector3 &, btScalar p_depth) override {
		count++;
		deepest = std::max(deepest, -p_depth);
	}
};

void deepest_contact(const Vector3 &p_a, const Vector3 &p_b, void *p_userdata) {
	float &deepest = *static_cast<float *>(p_userdata);
	deepest = std::max(deepest, (p_a - p_b).length());
}

} // namespace

// The separating-axis test against Bullet's box-box detector on random
// overlapping pairs: both find a contact, and the deepest points agree.
TEST(CollisionSolverSATBullet, BoxBoxDeepestContact) {
	std::mt19937 rng(8621);
	std::uniform_real_distribution<float> size(0.3f, 1.5f);
	std::uniform_real_distribution<float> place(-1.2f, 1.2f);
	std::uniform_real_distribution<float> turn(-3, 3);
	int compared = 0;
	for (int i = 0; i < 3000; i++) {
		Vector3 half_a(size(rng), size(rng), size(rng)), half_b(size(rng), size(rng), size(rng));
		BoxShapeSW box_a, box_b;
		box_a.set_data(half_a);
		box_b.set_data(half_b);
		btBoxShape bt_a(bt(half_a)), bt_b(bt(half_b));
		bt_a.setMargin(0);
		bt_b.setMargin(0);
		Transform ta(Matrix3(Vector3(turn(rng), turn(rng), turn(rng)).normalized(), turn(rng)), Vector3(place(rng), place(rng), place(rng)));
		Transform tb(Matrix3(Vector3(turn(rng), turn(rng), turn(rng)).normalized(), turn(rng)), Vector3(place(rng), place(rng), place(rng)) * 2);

		btBoxBoxDetector detector(&bt_a, &bt_b);
		btDiscreteCollisionDetectorInterface::ClosestPointInput input;
		input.m_transformA = bt(ta);
		input.m_transformB = bt(tb);
		DeepestResult theirs;
		detector.getClosestPoints(input, theirs, nullptr);

		float deepest = 0;
		bool touching = sat_calculate_penetration(&box_a, ta, &box_b, tb, deepest_contact, &deepest);
		// Near touching the two sides' tolerances differ, and in deep overlaps
		// the two measure depth from different reference faces (ours: each
		// point's distance to the other face's plane): compare resting depths.
		if (theirs.count == 0 || theirs.deepest < 0.01f || theirs.deepest > 0.1f) {
			if (theirs.count == 0) {
				EXPECT_FALSE(touching && deepest > 0.01f) << i;
			}
			continue;
		}
		SCOPED_TRACE(i);
		ASSERT_TRUE(touching);
		EXPECT_NEAR(deepest, theirs.deepest, 1e-3);
		compared++;
	}
	EXPECT_GT(compared, 50);
}
