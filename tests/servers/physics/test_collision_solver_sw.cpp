// The solver's dispatch: planes, rays and concave shapes face by face (with
// the caller's first shape always first in each contact), the kinds that
// never touch, the concave shape whose basis has a zero column, and the
// distance queries, with GJK's closest points against closed forms. That the
// queries allocate nothing is tested for both dimensions in
// tests/servers/physics_common.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/dictionary.h"
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/gjk_epa.h"
#include "tests/core/math/math_test_utils.h"

namespace {

struct Contact {
	Vector3 a, b;
};

void collect(const Vector3 &p_a, const Vector3 &p_b, void *p_userdata) {
	static_cast<std::vector<Contact> *>(p_userdata)->push_back({ p_a, p_b });
}

Transform at(const Vector3 &p_origin) {
	return Transform(Matrix3(), p_origin);
}

Vector<Vector3> cube_points(real_t p_half) {
	Vector<Vector3> points;
	for (int i = 0; i < 8; i++)
		points.push_back(Vector3((i & 4) ? p_half : -p_half, (i & 2) ? p_half : -p_half, (i & 1) ? p_half : -p_half));
	return points;
}

struct Shapes {
	PlaneShapeSW plane;
	RayShapeSW ray;
	SphereShapeSW sphere;
	SphereShapeSW point;
	BoxShapeSW box;
	ConvexPolygonShapeSW cube;
	ConvexPolygonShapeSW empty;
	ConcavePolygonShapeSW floor;
	ConcavePolygonShapeSW floor_2;

	Shapes() {
		plane.set_data(Plane(0, 1, 0, 0));
		ray.set_data(2.0);
		sphere.set_data(1.0);
		point.set_data(0.0);
		box.set_data(Vector3(1, 1, 1));
		cube.set_data(cube_points(1));
		// A square floor at height 0 of two triangles, wound to face up.
		DVector<Vector3> faces;
		const Vector3 a(-2, 0, -2), b(2, 0, -2), c(2, 0, 2), d(-2, 0, 2);
		for (const Vector3 &p : { a, b, c, a, c, d })
			faces.push_back(p);
		floor.set_data(faces);
		floor_2.set_data(faces);
	}
};

} // namespace

TEST(CollisionSolverSW, SolveStaticDispatch) {
	Shapes s;
	struct Row {
		const char *name;
		const ShapeSW *a;
		Transform ta;
		const ShapeSW *b;
		Transform tb;
		real_t margin_a, margin_b;
		bool touching;
		std::vector<Contact> contacts;
	};
	Transform ray_down(Matrix3(), Vector3(0, 1.5, 0));
	ray_down.basis.set_axis(1, Vector3(0, 0, 1));
	ray_down.basis.set_axis(2, Vector3(0, -1, 0));
	const Row rows[] = {
		{ "a sphere resting exactly on a plane has no contact", &s.sphere, at(Vector3(0, 1, 0)), &s.plane, Transform(), 0, 0, false, {} },
		{ "a sphere in a plane passed second: its point first", &s.sphere, at(Vector3(0, 0.9, 0)), &s.plane, Transform(), 0, 0, true, { { Vector3(0, -0.1, 0), Vector3(0, 0, 0) } } },
		{ "the plane passed first: its point first", &s.plane, Transform(), &s.sphere, at(Vector3(0, 0.9, 0)), 0, 0, true, { { Vector3(0, 0, 0), Vector3(0, -0.1, 0) } } },
		{ "a box in a raised plane: four corners", &s.box, at(Vector3(0, 1.5, 0)), &s.plane, at(Vector3(0, 1, 0)), 0, 0, true, { { Vector3(1, 0.5, 1), Vector3(1, 1, 1) }, { Vector3(1, 0.5, -1), Vector3(1, 1, -1) }, { Vector3(-1, 0.5, -1), Vector3(-1, 1, -1) }, { Vector3(-1, 0.5, 1), Vector3(-1, 1, 1) } } },
		{ "plane with plane", &s.plane, Transform(), &s.plane, Transform(), 0, 0, false, {} },
		{ "plane with ray", &s.ray, at(Vector3(0, -1, 0)), &s.plane, Transform(), 0, 0, false, {} },
		{ "ray with ray", &s.ray, Transform(), &s.ray, Transform(), 0, 0, false, {} },
		{ "concave with concave", &s.floor, Transform(), &s.floor_2, Transform(), 0, 0, false, {} },
		{ "a plane never touches a concave shape", &s.plane, Transform(), &s.floor, Transform(), 0, 0, false, {} },
		{ "a ray reports its tip, then the hit", &s.ray, ray_down, &s.sphere, Transform(), 0, 0, true, { { Vector3(0, -0.5, 0), Vector3(0, 1, 0) } } },
		{ "the ray passed second: the hit first", &s.sphere, Transform(), &s.ray, ray_down, 0, 0, true, { { Vector3(0, 1, 0), Vector3(0, -0.5, 0) } } },
		{ "a ray that stops short", &s.ray, at(Vector3(0, 0, -3.5)), &s.sphere, Transform(), 0, 0, false, {} },
		{ "a sphere on the edge two faces share: a contact from each", &s.sphere, at(Vector3(0.5, 0.9, 0.5)), &s.floor, Transform(), 0, 0, true, { { Vector3(0.5, -0.1, 0.5), Vector3(0.5, 0, 0.5) }, { Vector3(0.5, -0.1, 0.5), Vector3(0.5, 0, 0.5) } } },
		{ "a sphere inside one face only", &s.sphere, at(Vector3(1.5, 0.9, -0.5)), &s.floor, Transform(), 0, 0, true, { { Vector3(1.5, -0.1, -0.5), Vector3(1.5, 0, -0.5) } } },
		{ "a sphere above the floor", &s.sphere, at(Vector3(0.5, 1.1, 0.2)), &s.floor, Transform(), 0, 0, false, {} },
		{ "the floor first, its margin on the sphere", &s.floor, Transform(), &s.sphere, at(Vector3(1.5, 1.05, -0.5)), 0.1, 0, true, { { Vector3(1.5, 0, -0.5), Vector3(1.5, -0.05, -0.5) } } },
		{ "a floor whose basis has a zero column is skipped", &s.sphere, at(Vector3(1.5, 0.9, -0.5)), &s.floor, Transform(Matrix3().scaled(Vector3(1, 0, 1))), 0, 0, false, {} },
		{ "a box and a hull go to the separating-axis test", &s.box, at(Vector3(0, 1.9, 0)), &s.cube, Transform(), 0, 0, true, { { Vector3(1, 0.9, 1), Vector3(1, 1, 1) }, { Vector3(1, 0.9, -1), Vector3(1, 1, -1) }, { Vector3(-1, 0.9, -1), Vector3(-1, 1, -1) }, { Vector3(-1, 0.9, 1), Vector3(-1, 1, 1) } } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		std::vector<Contact> got;
		EXPECT_EQ(CollisionSolverSW::solve_static(row.a, row.ta, row.b, row.tb, collect, &got, nullptr, row.margin_a, row.margin_b), row.touching);
		ASSERT_EQ(got.size(), row.contacts.size());
		for (size_t i = 0; i < got.size(); i++) {
			EXPECT_TRUE(near_v3(got[i].a, row.contacts[i].a)) << i;
			EXPECT_TRUE(near_v3(got[i].b, row.contacts[i].b)) << i;
		}
		// Without a callback only the answer comes back.
		EXPECT_EQ(CollisionSolverSW::solve_static(row.a, row.ta, row.b, row.tb, nullptr, nullptr, nullptr, row.margin_a, row.margin_b), row.touching);
	}
}

TEST(CollisionSolverSW, SolveDistance) {
	Shapes s;
	const Vector3 untouched(7, 7, 7);
	struct Row {
		const char *name;
		const ShapeSW *a;
		Transform ta;
		const ShapeSW *b;
		Transform tb;
		AABB hint;
		bool apart;
		Vector3 point_a, point_b; // untouched: left as they were
	};
	const Row rows[] = {
		{ "spheres 3 apart", &s.sphere, Transform(), &s.sphere, at(Vector3(3, 0, 0)), AABB(), true, Vector3(1, 0, 0), Vector3(2, 0, 0) },
		{ "a point and a sphere", &s.point, Transform(), &s.sphere, at(Vector3(0, 0, -3)), AABB(), true, Vector3(), Vector3(0, 0, -2) },
		{ "overlapping spheres leave the points", &s.sphere, Transform(), &s.sphere, at(Vector3(1.5, 0, 0)), AABB(), false, untouched, untouched },
		{ "two points at one place", &s.point, Transform(), &s.point, Transform(), AABB(), false, untouched, untouched },
		{ "a sphere above a plane", &s.sphere, at(Vector3(0, 3, 0)), &s.plane, Transform(), AABB(), true, Vector3(0, 2, 0), Vector3(0, 0, 0) },
		{ "a sphere resting on a plane is not apart", &s.sphere, at(Vector3(0, 1, 0)), &s.plane, Transform(), AABB(), false, Vector3(0, 0, 0), Vector3(0, 0, 0) },
		{ "plane against plane: apart, both points zero", &s.plane, Transform(), &s.plane, Transform(), AABB(), true, Vector3(), Vector3() },
		{ "a concave first shape gives no answer", &s.floor, Transform(), &s.sphere, at(Vector3(0, 3, 0)), AABB(), false, untouched, untouched },
		{ "a sphere above a floor, culled by the hint box", &s.sphere, at(Vector3(1.5, 1.5, -0.5)), &s.floor, Transform(), AABB(Vector3(0, -1, -2), Vector3(2, 4, 2)), true, Vector3(1.5, 0.5, -0.5), Vector3(1.5, 0, -0.5) },
		{ "a box that catches no face: apart at zero", &s.sphere, at(Vector3(0, 5, 0)), &s.floor, Transform(), AABB(), true, Vector3(), Vector3() },
		{ "a sphere in the floor", &s.sphere, at(Vector3(1.5, 0.5, -0.5)), &s.floor, Transform(), AABB(), false, untouched, untouched },
		{ "a floor whose basis has a zero column", &s.sphere, at(Vector3(1.5, 1.5, -0.5)), &s.floor, Transform(Matrix3().scaled(Vector3(0, 1, 1))), AABB(), false, untouched, untouched },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Vector3 a = untouched, b = untouched;
		EXPECT_EQ(CollisionSolverSW::solve_distance(row.a, row.ta, row.b, row.tb, a, b, row.hint), row.apart);
		// GJK stops within 1e-4 relative of the distance; on a curved shape
		// the closest points may move along the surface by more.
		EXPECT_TRUE(near_v3(a, row.point_a, 1e-3));
		EXPECT_TRUE(near_v3(b, row.point_b, 1e-3));
	}
}

TEST(GjkDistance, ClosedForms) {
	Shapes s;
	Transform turned(Matrix3(Vector3(0, 0, 1), Math_PI / 4), Vector3(4, 0, 0));
	struct Row {
		const char *name;
		const ShapeSW *a;
		Transform ta;
		const ShapeSW *b;
		Transform tb;
		real_t distance;
		Vector3 point_a, point_b; // compared when the witnesses are unique
		bool unique;
	};
	const Row rows[] = {
		{ "spheres on a diagonal", &s.sphere, at(Vector3(1, 1, 1)), &s.sphere, at(Vector3(4, 5, 1)), 3, Vector3(1.6, 1.8, 1), Vector3(3.4, 4.2, 1), true },
		{ "boxes face to face", &s.box, Transform(), &s.box, at(Vector3(4, 0.5, 0.25)), 2, Vector3(), Vector3(), false },
		{ "a box and a box turned on its edge", &s.box, Transform(), &s.box, turned, real_t(3 - std::sqrt(2.0)), Vector3(1, 0, 0), Vector3(4 - std::sqrt(2.0), 0, 0), false },
		{ "hull corners across a diagonal", &s.cube, Transform(), &s.cube, at(Vector3(3, 3, 3)), real_t(Math::sqrt(3.0)), Vector3(1, 1, 1), Vector3(2, 2, 2), true },
		{ "hull edges across a diagonal", &s.cube, Transform(), &s.cube, at(Vector3(3, 3, 0.5)), real_t(std::sqrt(2.0)), Vector3(), Vector3(), false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Vector3 a, b;
		ASSERT_TRUE(gjk_epa_calculate_distance(row.a, row.ta, row.b, row.tb, a, b));
		EXPECT_NEAR((a - b).length(), row.distance, 1e-4);
		if (row.unique) {
			EXPECT_TRUE(near_v3(a, row.point_a, 1e-4));
			EXPECT_TRUE(near_v3(b, row.point_b, 1e-4));
		}
		// The witnesses lie on the shapes' surfaces: each within its own shape's
		// range along the line between them.
		Vector3 dir = (a - b).normalized();
		real_t min_a, max_a, min_b, max_b;
		row.a->project_range(dir, row.ta, min_a, max_a);
		row.b->project_range(dir, row.tb, min_b, max_b);
		EXPECT_NEAR(dir.dot(a), min_a, 1e-4);
		EXPECT_NEAR(dir.dot(b), max_b, 1e-4);
	}
}

TEST(GjkDistance, DegenerateInputGivesNoAnswer) {
	Shapes s;
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct Row {
		const char *name;
		const ShapeSW *a;
		Transform ta;
		const ShapeSW *b;
		Transform tb;
	};
	const Row rows[] = {
		{ "coincident spheres", &s.sphere, Transform(), &s.sphere, Transform() },
		{ "coincident points", &s.point, at(Vector3(2, 2, 2)), &s.point, at(Vector3(2, 2, 2)) },
		{ "a NaN placement", &s.sphere, at(Vector3(nan, 0, 0)), &s.box, at(Vector3(5, 0, 0)) },
		{ "an infinite placement", &s.cube, at(Vector3(inf, 0, 0)), &s.box, at(Vector3(5, 0, 0)) },
		{ "a NaN basis", &s.box, Transform(Matrix3().scaled(Vector3(nan, 1, 1))), &s.box, at(Vector3(5, 0, 0)) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Vector3 a(7, 7, 7), b(7, 7, 7);
		EXPECT_FALSE(gjk_epa_calculate_distance(row.a, row.ta, row.b, row.tb, a, b));
		EXPECT_EQ(a, Vector3(7, 7, 7));
		EXPECT_EQ(b, Vector3(7, 7, 7));
	}
	// An empty hull offers only the zero support: it stands as a point at its
	// origin, and never yields a non-finite point.
	Vector3 a, b;
	ASSERT_TRUE(gjk_epa_calculate_distance(&s.empty, at(Vector3(0, 4, 0)), &s.sphere, Transform(), a, b));
	EXPECT_TRUE(near_v3(a, Vector3(0, 4, 0), 1e-4));
	EXPECT_TRUE(near_v3(b, Vector3(0, 1, 0), 1e-4));
}

TEST(EpaPenetration, ClosedForms) {
	Shapes s;
	BoxShapeSW half_cube;
	half_cube.set_data(Vector3(0.5, 0.5, 0.5));
	CapsuleShapeSW capsule; // along z: centres at z = -1 and 1, radius 0.5
	Dictionary capsule_data;
	capsule_data["radius"] = 0.5;
	capsule_data["height"] = 2.0;
	capsule.set_data(capsule_data);
	const Transform lying(Matrix3(Vector3(0, 1, 0), Math_PI / 2), Vector3(0, 0.8, 0));
	const Transform turned(Matrix3(Vector3(0, 0, 1), Math_PI / 4), Vector3(0.1, real_t(0.9 + std::sqrt(2.0)), 0));
	struct Row {
		const char *name;
		const ShapeSW *a;
		Transform ta;
		const ShapeSW *b;
		Transform tb;
		real_t depth;
		Vector3 normal; // the way A moves to come free (from B towards A)
		real_t a_on_axis; // where the point on A lies along the normal's axis
		real_t angle; // EPA stops within 1e-4 of a curved surface, whose facets lean
	};
	const Row rows[] = {
		// A box corner (the zero-component support) starts in the middle of a
		// face of the difference; every face round it is seen at once later.
		{ "unit cubes overlapping by 0.1", &half_cube, Transform(), &half_cube, at(Vector3(0.9, 0, 0)), 0.1, Vector3(-1, 0, 0), 0.5, 1e-3 },
		{ "boxes overlapping by 0.25 in y", &s.box, at(Vector3(0.2, 1.75, 0.1)), &s.box, Transform(), 0.25, Vector3(0, 1, 0), 0.75, 1e-3 },
		{ "spheres overlapping by 0.5", &s.sphere, Transform(), &s.sphere, at(Vector3(1.5, 0, 0)), 0.5, Vector3(-1, 0, 0), 1, 2e-2 },
		{ "a point inside a sphere", &s.point, at(Vector3(0.3, 0, 0)), &s.sphere, Transform(), 0.7, Vector3(1, 0, 0), 0.3, 2e-2 },
		{ "a capsule's side in a sphere", &capsule, Transform(), &s.sphere, at(Vector3(1.2, 0, 0.3)), 0.3, Vector3(-1, 0, 0), 0.5, 2e-2 },
		{ "a capsule's end in a box", &capsule, at(Vector3(0.3, -0.2, 2.3)), &s.box, Transform(), 0.2, Vector3(0, 0, 1), 0.8, 2e-2 },
		{ "crossed capsules", &capsule, Transform(), &capsule, lying, 0.2, Vector3(0, -1, 0), 0.5, 2e-2 },
		{ "a hull cube in a box", &s.cube, at(Vector3(0, 0, -1.7)), &s.box, Transform(), 0.3, Vector3(0, 0, -1), -0.7, 1e-3 },
		{ "a turned hull cube's edge in a box", &s.cube, turned, &s.box, Transform(), 0.1, Vector3(0, 1, 0), 0.9, 1e-3 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		std::vector<Contact> got;
		ASSERT_TRUE(gjk_epa_calculate_penetration(row.a, row.ta, row.b, row.tb, collect, &got));
		ASSERT_EQ(got.size(), 1u);
		const Vector3 move = got[0].b - got[0].a;
		EXPECT_NEAR(move.length(), row.depth, 1e-3);
		EXPECT_LT(move.normalized().angle_to(row.normal), row.angle);
		const int axis = row.normal.abs().max_axis();
		EXPECT_NEAR(got[0].a[axis], row.a_on_axis, 1e-3);

		// Swapped: the point on B comes first.
		std::vector<Contact> swapped;
		ASSERT_TRUE(gjk_epa_calculate_penetration(row.a, row.ta, row.b, row.tb, collect, &swapped, true));
		ASSERT_EQ(swapped.size(), 1u);
		EXPECT_EQ(swapped[0].a, got[0].b);
		EXPECT_EQ(swapped[0].b, got[0].a);
		// Without a callback only the answer comes back.
		EXPECT_TRUE(gjk_epa_calculate_penetration(row.a, row.ta, row.b, row.tb, nullptr, nullptr));
	}
}

TEST(EpaPenetration, SeparatedTouchingAndDegenerate) {
	Shapes s;
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	std::vector<Contact> got;
	EXPECT_FALSE(gjk_epa_calculate_penetration(&s.sphere, Transform(), &s.sphere, at(Vector3(2.5, 0, 0)), collect, &got));
	EXPECT_TRUE(got.empty()) << "separated shapes call nobody";
	EXPECT_FALSE(gjk_epa_calculate_penetration(&s.sphere, Transform(), &s.sphere, at(Vector3(2.5, 0, 0)), nullptr, nullptr));

	// Two points at one place: no tetrahedron, depth 0 at the point.
	ASSERT_TRUE(gjk_epa_calculate_penetration(&s.point, at(Vector3(2, 2, 2)), &s.point, at(Vector3(2, 2, 2)), collect, &got));
	ASSERT_EQ(got.size(), 1u);
	EXPECT_TRUE(near_v3(got[0].a, Vector3(2, 2, 2)));
	EXPECT_TRUE(near_v3(got[0].b, Vector3(2, 2, 2)));

	// Boxes that only touch: a depth near 0.
	got.clear();
	ASSERT_TRUE(gjk_epa_calculate_penetration(&s.box, Transform(), &s.box, at(Vector3(2, 0.3, 0)), collect, &got));
	ASSERT_EQ(got.size(), 1u);
	EXPECT_LT((got[0].a - got[0].b).length(), 1e-3);

	// Nearly concentric spheres: every direction is almost as deep, the
	// polytope uses up its face records, and the answer is the face reached by
	// then, inside the depth 1.97 by less than a tenth.
	got.clear();
	ASSERT_TRUE(gjk_epa_calculate_penetration(&s.sphere, Transform(), &s.sphere, at(Vector3(0.03, 0, 0)), collect, &got));
	ASSERT_EQ(got.size(), 1u);
	EXPECT_LE((got[0].a - got[0].b).length(), 1.97 + 1e-4);
	EXPECT_GT((got[0].a - got[0].b).length(), 1.8);

	// Non-finite placements give no answer and no NaN point.
	got.clear();
	EXPECT_FALSE(gjk_epa_calculate_penetration(&s.box, at(Vector3(nan, 0, 0)), &s.box, Transform(), collect, &got));
	EXPECT_FALSE(gjk_epa_calculate_penetration(&s.cube, at(Vector3(inf, 0, 0)), &s.box, Transform(), collect, &got));
	EXPECT_FALSE(gjk_epa_calculate_penetration(&s.box, Transform(Matrix3().scaled(Vector3(nan, 1, 1))), &s.box, Transform(), collect, &got));
	EXPECT_TRUE(got.empty());
}
