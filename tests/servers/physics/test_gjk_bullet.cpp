// GJK and EPA beside Bullet's and libccd's: random separated pairs of boxes,
// spheres and hulls with a fixed seed, where the distances agree, and the
// closest points of two polytopes; random overlapping pairs of boxes, spheres,
// capsules and hulls, where the overlap answers, the depths and the normals
// agree; and box-box contacts beside Bullet's box-box detector.
#include <gtest/gtest.h>

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <btBulletCollisionCommon.h>
#include <ccd/ccd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/dictionary.h"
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

/* What libccd needs of a shape: its support in world space, in double
 * precision and written here from the shape's own definition. */
struct CcdShape {
	enum Kind {
		BOX,
		SPHERE,
		HULL,
		CAPSULE,
	} kind = BOX;
	Vector3 half; // box
	double radius = 0; // sphere, capsule
	double height = 0; // capsule, between the centres of its ends, along z
	std::vector<Vector3> points; // hull
	Transform transform;
};

void ccd_support(const void *p_obj, const ccd_vec3_t *p_dir, ccd_vec3_t *r_point) {
	const CcdShape &shape = *static_cast<const CcdShape *>(p_obj);
	const Matrix3 &b = shape.transform.basis;
	// The direction in the shape's frame: the transposed basis applied to it.
	double d[3];
	for (int i = 0; i < 3; i++)
		d[i] = b[0][i] * p_dir->v[0] + b[1][i] * p_dir->v[1] + b[2][i] * p_dir->v[2];
	double p[3] = { 0, 0, 0 };
	switch (shape.kind) {
		case CcdShape::BOX:
			for (int i = 0; i < 3; i++)
				p[i] = d[i] < 0 ? -shape.half[i] : shape.half[i];
			break;
		case CcdShape::SPHERE:
		case CcdShape::CAPSULE: {
			const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
			for (int i = 0; i < 3 && l > 0; i++)
				p[i] = d[i] / l * shape.radius;
			if (shape.kind == CcdShape::CAPSULE)
				p[2] += d[2] > 0 ? shape.height / 2 : -shape.height / 2;
		} break;
		case CcdShape::HULL: {
			double best = -INFINITY;
			for (const Vector3 &v : shape.points) {
				const double dot = v.x * d[0] + v.y * d[1] + v.z * d[2];
				if (dot > best) {
					best = dot;
					p[0] = v.x;
					p[1] = v.y;
					p[2] = v.z;
				}
			}
		} break;
	}
	for (int i = 0; i < 3; i++)
		r_point->v[i] = b[i][0] * p[0] + b[i][1] * p[1] + b[i][2] * p[2] + shape.transform.origin[i];
}

void ccd_center(const void *p_obj, ccd_vec3_t *r_center) {
	const Vector3 &o = static_cast<const CcdShape *>(p_obj)->transform.origin;
	ccdVec3Set(r_center, o.x, o.y, o.z);
}

ccd_t ccd_solver() {
	ccd_t ccd;
	CCD_INIT(&ccd);
	ccd.support1 = ccd_support;
	ccd.support2 = ccd_support;
	ccd.center1 = ccd_center;
	ccd.center2 = ccd_center;
	ccd.max_iterations = 500;
	ccd.epa_tolerance = 1e-6;
	ccd.mpr_tolerance = 1e-6;
	return ccd;
}

struct Pair {
	std::unique_ptr<ShapeSW> ours;
	std::unique_ptr<btConvexShape> theirs;
	CcdShape ccd;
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
		pair.ccd.kind = CcdShape::BOX;
		pair.ccd.half = half;
	} else if (p_kind == 1) {
		float radius = size(p_rng);
		auto sphere = new SphereShapeSW;
		sphere->set_data(radius);
		pair.ours.reset(sphere);
		// A Bullet sphere is all margin: its support includes the radius.
		pair.theirs.reset(new btSphereShape(radius));
		pair.ccd.kind = CcdShape::SPHERE;
		pair.ccd.radius = radius;
	} else if (p_kind == 3) {
		float radius = size(p_rng) * 0.6f, height = size(p_rng) * 1.5f;
		auto capsule = new CapsuleShapeSW;
		Dictionary data;
		data["radius"] = radius;
		data["height"] = height;
		capsule->set_data(data);
		pair.ours.reset(capsule);
		// Bullet's capsule is all margin too: a segment grown by its radius.
		pair.theirs.reset(new btCapsuleShapeZ(radius, height));
		pair.ccd.kind = CcdShape::CAPSULE;
		pair.ccd.radius = radius;
		pair.ccd.height = height;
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
		pair.ccd.kind = CcdShape::HULL;
		for (int i = 0; i < points.size(); i++)
			pair.ccd.points.push_back(points[i]);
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

namespace {

struct PlacedPair {
	Pair a, b;
	Transform ta, tb;
};

/* Random pairs of every kind (box, sphere, hull, capsule) turned at random,
 * B placed near A so that most of them overlap. */
std::vector<PlacedPair> random_close_pairs(unsigned p_seed, int p_count) {
	std::mt19937 rng(p_seed);
	std::uniform_real_distribution<float> place(-1.5f, 1.5f);
	std::uniform_real_distribution<float> turn(-3, 3);
	std::vector<PlacedPair> pairs;
	for (int i = 0; i < p_count; i++) {
		PlacedPair pair;
		pair.a = make_shape(rng, i % 4);
		pair.b = make_shape(rng, (i / 4) % 4);
		pair.ta = Transform(Matrix3(Vector3(turn(rng), turn(rng), turn(rng)).normalized(), turn(rng)), Vector3(place(rng), place(rng), place(rng)));
		pair.tb = Transform(Matrix3(Vector3(turn(rng), turn(rng), turn(rng)).normalized(), turn(rng)), pair.ta.origin + Vector3(place(rng), place(rng), place(rng)));
		pair.a.ccd.transform = pair.ta;
		pair.b.ccd.transform = pair.tb;
		pairs.push_back(std::move(pair));
	}
	return pairs;
}

Vector3 from_ccd(const ccd_vec3_t &p_v) {
	return Vector3(p_v.v[0], p_v.v[1], p_v.v[2]);
}

Vector3 from_bt(const btVector3 &p_v) {
	return Vector3(p_v.x(), p_v.y(), p_v.z());
}

/* Our penetration answer: the move of B that separates the pair, B's witness
 * to A's (zero when apart). */
struct Penetration {
	bool overlap = false;
	Vector3 move;
	Vector3 on_a;
};

Penetration our_penetration(const PlacedPair &p_pair) {
	Penetration result;
	std::vector<std::pair<Vector3, Vector3>> got;
	auto collect = [](const Vector3 &p_a, const Vector3 &p_b, void *p_got) {
		static_cast<std::vector<std::pair<Vector3, Vector3>> *>(p_got)->push_back({ p_a, p_b });
	};
	result.overlap = gjk_epa_calculate_penetration(p_pair.a.ours.get(), p_pair.ta, p_pair.b.ours.get(), p_pair.tb, collect, &got);
	if (result.overlap && got.size() == 1) {
		result.move = got[0].first - got[0].second;
		result.on_a = got[0].first;
	}
	return result;
}

/* Whether B moved by p_move (and a hair further) is apart from A. */
bool separates(const PlacedPair &p_pair, const Vector3 &p_move) {
	Transform moved = p_pair.tb;
	moved.origin += p_move * 1.001f + p_move.normalized() * 1e-4f;
	Vector3 pa, pb;
	return gjk_epa_calculate_distance(p_pair.a.ours.get(), p_pair.ta, p_pair.b.ours.get(), moved, pa, pb);
}

bool is_polytope(const Pair &p_pair) {
	return p_pair.ccd.kind == CcdShape::BOX || p_pair.ccd.kind == CcdShape::HULL;
}

} // namespace

// Yes or no beside libccd's GJK on the whole table: the answers agree except
// within 1e-4 of touching.
TEST(GjkIntersectCcd, AgreesOnRandomPairs) {
	const ccd_t ccd = ccd_solver();
	const std::vector<PlacedPair> pairs = random_close_pairs(8622, 800);
	int apart_count = 0, overlap_count = 0;
	for (size_t i = 0; i < pairs.size(); i++) {
		const PlacedPair &p = pairs[i];
		SCOPED_TRACE(i);
		Vector3 pa, pb;
		const bool apart = gjk_epa_calculate_distance(p.a.ours.get(), p.ta, p.b.ours.get(), p.tb, pa, pb);
		const bool theirs = ccdGJKIntersect(&p.a.ccd, &p.b.ccd, &ccd);
		(apart ? apart_count : overlap_count)++;
		if (apart == !theirs)
			continue;
		if (apart) {
			EXPECT_LT((pa - pb).length(), 1e-4) << "libccd finds an overlap";
		} else {
			EXPECT_LT(our_penetration(p).move.length(), 1e-4) << "libccd finds the pair apart";
		}
	}
	EXPECT_GT(apart_count, 100);
	EXPECT_GT(overlap_count, 300);
}

// Depth and direction of every overlap beside Bullet's EPA and libccd's
// GJK-EPA and MPR. Between polytopes the answer is exact: depths within 1e-3
// relative and directions within 1e-2 rad of both EPAs. A curved surface is
// only approached: an EPA face is a lower bound of the depth and MPR's move
// (which separates, but is the least move only for two spheres) an upper
// one. So there our depth lies between Bullet's (less 2e-3 relative and
// 2e-4) and MPR's, and the directions agree within 0.1 rad: each EPA stops
// 1e-4 from the surface, which pins the depth, not the normal, and Bullet
// and libccd differ from each other by as much. A deep overlap of curved
// shapes (nearly concentric spheres) can use up the polytope's 64 vertices
// and 128 faces: the expansion then stops early on a face inside, whose move
// does not separate the pair; a few pairs in the table, counted, and still
// bounded by MPR's depth. libccd's EPA starts from a touching
// simplex and stops short on curved shapes, so it is compared on polytopes
// only, and there not where its own move leaves the pair overlapping (a few
// deep pairs). Every move of ours is checked to separate the pair too.
TEST(EpaPenetrationPeers, AgreesOnRandomOverlappingPairs) {
	const ccd_t ccd = ccd_solver();
	const std::vector<PlacedPair> pairs = random_close_pairs(8622, 800);
	int polytopes = 0, curved = 0, spheres = 0, ours_short = 0, bullet_short = 0, ccd_short = 0;
	for (size_t i = 0; i < pairs.size(); i++) {
		const PlacedPair &p = pairs[i];
		const Penetration ours = our_penetration(p);
		if (!ours.overlap)
			continue;
		SCOPED_TRACE(i);
		const real_t depth = ours.move.length();
		if (depth < 1e-3)
			continue;
		const Vector3 dir = ours.move / depth;

		btGjkEpaSolver2::sResults bullet;
		ASSERT_TRUE(btGjkEpaSolver2::Penetration(p.a.theirs.get(), bt(p.ta), p.b.theirs.get(), bt(p.tb), bt(p.tb.origin - p.ta.origin), bullet));
		const Vector3 bullet_move = from_bt(bullet.witnesses[0] - bullet.witnesses[1]);
		ccd_real_t mpr_depth = 0;
		ccd_vec3_t mpr_dir, mpr_pos;
		ASSERT_EQ(ccdMPRPenetration(&p.a.ccd, &p.b.ccd, &ccd, &mpr_depth, &mpr_dir, &mpr_pos), 0);

		if (is_polytope(p.a) && is_polytope(p.b)) {
			EXPECT_TRUE(separates(p, ours.move * 1.001f)) << "our move";
			EXPECT_NEAR(depth, bullet_move.length(), 1e-3 * bullet_move.length()) << "Bullet";
			EXPECT_LT(dir.angle_to(bullet_move), 1e-2) << "Bullet";
			ccd_real_t ccd_depth = 0;
			ccd_vec3_t ccd_dir, ccd_pos;
			ASSERT_EQ(ccdGJKPenetration(&p.a.ccd, &p.b.ccd, &ccd, &ccd_depth, &ccd_dir, &ccd_pos), 0);
			if (separates(p, from_ccd(ccd_dir) * ccd_depth)) {
				EXPECT_NEAR(depth, ccd_depth, 1e-3 * ccd_depth) << "libccd EPA";
				EXPECT_LT(dir.angle_to(from_ccd(ccd_dir)), 1e-2) << "libccd EPA";
			} else {
				ccd_short++; // its move leaves the pair overlapping
			}
			EXPECT_LE(depth, mpr_depth * (1 + 1e-4)) << "libccd MPR";
			polytopes++;
			continue;
		}
		EXPECT_LE(depth, mpr_depth * (1 + 1e-4) + 1e-5) << "libccd MPR";
		const bool spheres_pair = p.a.ccd.kind == CcdShape::SPHERE && p.b.ccd.kind == CcdShape::SPHERE;
		if (!separates(p, ours.move * 1.01f + dir * 1e-3f)) {
			ours_short++; // out of face or vertex records: stopped on a face inside
			continue;
		}
		EXPECT_GE(depth, bullet_move.length() * (1 - 2e-3) - 2e-4) << "Bullet";
		if (depth > bullet_move.length() * (1 + 1e-2) + 1e-4) {
			bullet_short++; // Bullet stopped on a face well inside: no direction to compare
		} else {
			EXPECT_LT(dir.angle_to(bullet_move), 0.1) << "Bullet";
		}
		if (spheres_pair) {
			EXPECT_NEAR(depth, mpr_depth, 2e-3 * mpr_depth + 2e-4) << "libccd MPR";
			EXPECT_LT(dir.angle_to(from_ccd(mpr_dir)), 0.1) << "libccd MPR";
			spheres++;
		}
		curved++;
	}
	EXPECT_GT(polytopes, 150);
	EXPECT_GT(curved, 350);
	EXPECT_GT(spheres, 30);
	EXPECT_LT(ours_short, 10);
	EXPECT_LT(bullet_short, 5);
	EXPECT_LT(ccd_short, 12);
}
