// The shape interface and the simple shapes: data forms and bounds of each
// kind, support points and features, projections, segment hits and inertia
// from tables, the capsule's refused data, and the defaults of the ray and of
// the concave shapes' face.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/dictionary.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/servers/physics/shape_helpers.h"
#include "tests/support/report_capture.h"

namespace {

// An argument left as a nil Variant leaves its key out, so the refusal rows can build data with
// just one of the two keys. Other values are stored with the type they came in.
Dictionary capsule_data(const Variant &p_radius, const Variant &p_height) {
	Dictionary d;
	if (p_radius.get_type() != Variant::NIL)
		d["radius"] = p_radius;
	if (p_height.get_type() != Variant::NIL)
		d["height"] = p_height;
	return d;
}

::testing::AssertionResult near_aabb(const AABB &p_a, const AABB &p_b) {
	if (near_v3(p_a.pos, p_b.pos) && near_v3(p_a.size, p_b.size))
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << fmt_vec(p_a.pos) << fmt_vec(p_a.size) << " is not "
	                                     << fmt_vec(p_b.pos) << fmt_vec(p_b.size);
}

::testing::AssertionResult same_points(const std::vector<Vector3> &p_got, const std::vector<Vector3> &p_want) {
	// Order counts: the same points listed in another order do not match. The sizes are compared
	// first, and the loop runs only while same holds, so p_want is not read past its end when the
	// counts differ.
	bool same = p_got.size() == p_want.size();
	for (size_t i = 0; same && i < p_got.size(); i++)
		same = near_v3(p_got[i], p_want[i]);
	if (same)
		return ::testing::AssertionSuccess();
	::testing::AssertionResult failure = ::testing::AssertionFailure();
	// Both lists go into the message in full, since one wrong point says little about which
	// feature the shape picked.
	failure << "got";
	for (const Vector3 &p : p_got)
		failure << " " << fmt_vec(p);
	failure << ", want";
	for (const Vector3 &p : p_want)
		failure << " " << fmt_vec(p);
	return failure;
}

/* One of each simple kind, with the data the tables below assume. */
struct SimpleShapes {
	PlaneShapeSW plane;
	RayShapeSW ray;
	SphereShapeSW sphere;
	BoxShapeSW box;
	CapsuleShapeSW capsule;
	FaceShapeSW face; // the triangle (0,0,0), (1,0,0), (0,0,1), facing +Y
	FaceShapeSW point_face; // three equal corners and no normal

	// The tables' expected values are worked out from these numbers, so a change here means
	// recomputing them. vertex[0] of face and the normal of point_face are not assigned: they keep
	// their default zero.
	SimpleShapes() {
		// Normal +Y at distance 2 from the origin, so this is the plane y = 2, not one through the
		// origin.
		plane.set_data(Plane(0, 1, 0, 2));
		ray.set_data(2.0);
		sphere.set_data(2.0);
		// These are half extents: the box measures 2 x 4 x 6 and its corners lie at (±1, ±2, ±3).
		box.set_data(Vector3(1, 2, 3));
		// The height is the distance between the centres of the two caps, along z. With radius 1
		// the centres are at z = ±2 and the tips at z = ±3.
		capsule.set_data(capsule_data(1.0, 4.0));
		face.vertex[1] = Vector3(1, 0, 0);
		face.vertex[2] = Vector3(0, 0, 1);
		face.normal = Vector3(0, 1, 0);
		for (int i = 0; i < 3; i++)
			point_face.vertex[i] = Vector3(1, 1, 1);
	}
};

// One over the square root of 2: a direction such as (S, S, 0) has unit length and lies halfway
// between two axes.
const float S = 0.70710678f;

// The defaults of each kind and the owner bookkeeping are tested for both
// dimensions in tests/servers/physics_common; these are 3D's own.
TEST(ShapeSW, RayAndFaceDefaults) {
	EXPECT_EQ(RayShapeSW().get_length(), 1);

	// The triangle of concave shapes: the concave kind's code, yet convex,
	// configured from the start with bounds that stay zero.
	FaceShapeSW face;
	EXPECT_EQ(face.get_type(), PhysicsServer::SHAPE_CONCAVE_POLYGON);
	EXPECT_FALSE(face.is_concave());
	EXPECT_TRUE(face.is_configured());
	face.vertex[1] = Vector3(5, 5, 5);
	// The face drops what it is given: get_data below still answers nil, and moving a vertex does
	// not change the bounds either.
	face.set_data(Vector3(1, 1, 1));
	EXPECT_TRUE(near_aabb(face.get_aabb(), AABB()));
	EXPECT_EQ(face.get_data().get_type(), Variant::NIL);
}

// Each row gives a new shape its data as a Variant, then compares the bounds and what get_data
// hands back. Data of another type is converted rather than refused: the text "3" makes a ray of
// length 3, true a sphere of radius 1, and a plane given to a box leaves it with zero extents.
TEST(ShapeSW, DataFormsAndBounds) {
	struct Row {
		const char *name;
		// Makes a new shape on the heap for the row, so no state carries over from the row before.
		// The caller owns it, and the loop hands it to a unique_ptr.
		std::function<ShapeSW *()> make;
		Variant data;
		Variant expected; // what get_data gives back
		// Position and size, not two corners: a sphere of radius 2 has position -2 and size 4 on
		// each axis.
		AABB aabb;
	};
	// A plane has no end, so its bounds are a fixed large box from -10000 to 10000 on each axis,
	// the same for both plane rows.
	const AABB plane_box(Vector3(-10000, -10000, -10000), Vector3(20000, 20000, 20000));
	// The ray's box starts at the origin, is as long as the ray in z and has a thickness of 0.1 in
	// x and y. The capsule of radius 1 and height 4 reaches 4 / 2 + 1 = 3 each way, hence z from
	// -3 with size 6.
	const Row rows[] = {
		{ "plane", [] { return new PlaneShapeSW; }, Plane(0, 1, 0, 2), Plane(0, 1, 0, 2), plane_box },
		{ "plane from text", [] { return new PlaneShapeSW; }, "x", Plane(), plane_box },
		{ "ray", [] { return new RayShapeSW; }, 2.5, 2.5, AABB(Vector3(), Vector3(0.1, 0.1, 2.5)) },
		{ "ray from numeric text", [] { return new RayShapeSW; }, "3", 3.0, AABB(Vector3(), Vector3(0.1, 0.1, 3)) },
		{ "sphere", [] { return new SphereShapeSW; }, 2.0, 2.0, AABB(Vector3(-2, -2, -2), Vector3(4, 4, 4)) },
		{ "sphere from bool", [] { return new SphereShapeSW; }, true, 1.0, AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)) },
		{ "sphere from int", [] { return new SphereShapeSW; }, 3, 3.0, AABB(Vector3(-3, -3, -3), Vector3(6, 6, 6)) },
		{ "box keeps absolute values", [] { return new BoxShapeSW; }, Vector3(-1, 2, -3), Vector3(1, 2, 3), AABB(Vector3(-1, -2, -3), Vector3(2, 4, 6)) },
		{ "box from a plane", [] { return new BoxShapeSW; }, Plane(1, 2, 3, 4), Vector3(), AABB() },
		{ "capsule", [] { return new CapsuleShapeSW; }, capsule_data(1.0, 4.0), capsule_data(1.0, 4.0), AABB(Vector3(-1, -1, -3), Vector3(2, 2, 6)) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		std::unique_ptr<ShapeSW> shape(row.make());
		// Must exist before set_data to catch what that call reports. Even the rows with data of
		// another type have to convert silently.
		ReportCapture reports;
		shape->set_data(row.data);
		EXPECT_TRUE(reports.empty());
		EXPECT_TRUE(shape->is_configured());
		EXPECT_TRUE(near_aabb(shape->get_aabb(), row.aabb));
		Variant got = shape->get_data();
		// The type is checked by itself because it can change on the way: the sphere given the
		// integer 3 must hand back a real number. It is an ASSERT since the code below chooses its
		// comparison by this type.
		ASSERT_EQ(got.get_type(), row.expected.get_type());
		if (got.get_type() == Variant::DICTIONARY) {
			// The entries are compared one by one as floats, and the size check catches an extra
			// key.
			Dictionary g = got, e = row.expected;
			EXPECT_EQ(g.size(), 2);
			EXPECT_EQ(float(g["radius"]), float(e["radius"]));
			EXPECT_EQ(float(g["height"]), float(e["height"]));
		} else {
			EXPECT_TRUE(got == row.expected) << String(got).utf8().get_data();
		}
	}

	SimpleShapes shapes;
	EXPECT_EQ(shapes.plane.get_plane(), Plane(0, 1, 0, 2));
	EXPECT_EQ(shapes.ray.get_length(), 2);
	EXPECT_EQ(shapes.sphere.get_radius(), 2);
	EXPECT_EQ(shapes.box.get_half_extents(), Vector3(1, 2, 3));
	EXPECT_EQ(shapes.capsule.get_height(), 4);
	EXPECT_EQ(shapes.capsule.get_radius(), 1);
}

TEST(ShapeSW, CapsuleRefusesDataWithoutBothKeys) {
	struct Row {
		Variant data;
		const char *report;
	};
	// The radius is looked up first, so the empty array, which has neither key, gives the report
	// about the radius and no second one about the height.
	const Row rows[] = {
		{ capsule_data(Variant(), 9.0), "Condition ' !d.has(\"radius\") ' is true." },
		{ capsule_data(9.0, Variant()), "Condition ' !d.has(\"height\") ' is true." },
		{ Array(), "Condition ' !d.has(\"radius\") ' is true." },
	};
	for (const Row &row : rows) {
		CapsuleShapeSW capsule;
		// Valid data goes in first, with values unlike the refused 9.0, so the checks below can
		// tell that the old state was kept.
		capsule.set_data(capsule_data(1.0, 4.0));
		std::vector<int> log;
		RecordingOwner owner;
		owner.log = &log;
		// The owner is added after the accepted set_data, so that call cannot leave an entry in
		// the log.
		capsule.add_owner(&owner);
		{
			ReportCapture reports;
			capsule.set_data(row.data);
			// An ASSERT, because last() below needs a report to read.
			ASSERT_EQ(reports.count(), 1u);
			EXPECT_EQ(reports.last().error, row.report);
		}
		// Neither value may change, even when the data holds one good key: a refused call must not
		// apply half of it.
		EXPECT_EQ(capsule.get_radius(), 1);
		EXPECT_EQ(capsule.get_height(), 4);
		EXPECT_TRUE(log.empty()) << "a refused set_data told the owner";
		// The owner is declared after the capsule and so is destroyed first. Without this line the
		// capsule would still have it registered at that point.
		capsule.remove_owner(&owner);
	}
}

// Checks which feature a shape offers in a direction: one point for a vertex or a round surface,
// two for an edge, more for a side. The order of the points is part of what is expected.
TEST(ShapeSW, SupportFeatures) {
	SimpleShapes s;
	struct Row {
		const char *name;
		const ShapeSW *shape;
		Vector3 dir;
		std::vector<Vector3> expected;
	};
	// The slanted capsule row adds the radius times the direction to the lower cap's centre: (0,
	// 0, -2) + (0, -0.6, -0.8) = (0, -0.6, -2.8). The face edge row uses a direction at right
	// angles to the edge from (1, 0, 0) to (0, 0, 1), so both ends lie equally far along it.
	const Row rows[] = {
		{ "plane has none", &s.plane, Vector3(0, -1, 0), {} },
		{ "ray across", &s.ray, Vector3(1, 0, 0), { Vector3(0, 0, 0), Vector3(0, 0, 2) } },
		{ "ray backwards", &s.ray, Vector3(0, 0, -1), { Vector3(0, 0, 0) } },
		{ "ray forwards", &s.ray, Vector3(0, 0, 1), { Vector3(0, 0, 2) } },
		{ "sphere", &s.sphere, Vector3(0, 1, 0), { Vector3(0, 2, 0) } },
		{ "box -z side, mirrored and reversed", &s.box, Vector3(0, 0, -1),
		        { Vector3(1, 2, -3), Vector3(-1, 2, -3), Vector3(-1, -2, -3), Vector3(1, -2, -3) } },
		{ "box +x side", &s.box, Vector3(1, 0, 0),
		        { Vector3(1, -2, 3), Vector3(1, 2, 3), Vector3(1, 2, -3), Vector3(1, -2, -3) } },
		{ "box -x side", &s.box, Vector3(-1, 0, 0),
		        { Vector3(-1, 2, 3), Vector3(-1, -2, 3), Vector3(-1, -2, -3), Vector3(-1, 2, -3) } },
		{ "box 1 degree off +y is still the side", &s.box, Vector3(0, 0.99984770f, 0.01745241f),
		        { Vector3(1, 2, -3), Vector3(1, 2, 3), Vector3(-1, 2, 3), Vector3(-1, 2, -3) } },
		{ "box between x and y: the z edge", &s.box, Vector3(S, S, 0), { Vector3(1, 2, 3), Vector3(1, 2, -3) } },
		{ "box between -x and z: the y edge", &s.box, Vector3(-S, 0, S), { Vector3(-1, 2, 3), Vector3(-1, -2, 3) } },
		{ "box corner", &s.box, Vector3(-0.57735f, -0.57735f, 0.57735f), { Vector3(-1, -2, 3) } },
		{ "capsule across, z just off", &s.capsule, Vector3(1, 0, 0.0001f), { Vector3(1, 0, 2), Vector3(1, 0, -2) } },
		{ "capsule zero direction", &s.capsule, Vector3(), { Vector3(0, 0, 2), Vector3(0, 0, -2) } },
		{ "capsule along its axis", &s.capsule, Vector3(0, 0, 1), { Vector3(0, 0, 3) } },
		{ "capsule slanted", &s.capsule, Vector3(0, -0.6f, -0.8f), { Vector3(0, -0.6f, -2.8f) } },
		{ "face front", &s.face, Vector3(0, 1, 0), { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1) } },
		{ "face back: an edge, never the face", &s.face, Vector3(0, -1, 0), { Vector3(0, 0, 0), Vector3(1, 0, 0) } },
		{ "face vertex", &s.face, Vector3(1, 0, 0), { Vector3(1, 0, 0) } },
		{ "face edge (1, 2) facing out", &s.face, Vector3(S, 0, S), { Vector3(1, 0, 0), Vector3(0, 0, 1) } },
		{ "face of one point: its zero-length first edge", &s.point_face, Vector3(0, 1, 0), { Vector3(1, 1, 1), Vector3(1, 1, 1) } },
	};
	for (const Row &row : rows) {
		EXPECT_TRUE(same_points(supports_of(*row.shape, row.dir), row.expected)) << row.name;
	}
}

TEST(ShapeSW, SupportPoints) {
	SimpleShapes s;
	struct Row {
		const char *name;
		const ShapeSW *shape;
		Vector3 dir;
		Vector3 expected;
	};
	// get_support gives one point, so ties need a fixed answer. For (-S, 0, S) the box takes y =
	// +2, and for a zero direction the capsule takes its lower cap's centre, where the feature
	// table above gets both centres. The plane answers with a point 1e15 away.
	const Row rows[] = {
		{ "plane", &s.plane, Vector3(0, 1, 0), Vector3(0, 1e15, 0) },
		{ "ray forwards", &s.ray, Vector3(0, 0, 1), Vector3(0, 0, 2) },
		{ "ray across", &s.ray, Vector3(0, 1, 0), Vector3(0, 0, 0) },
		{ "sphere", &s.sphere, Vector3(-1, 0, 0), Vector3(-2, 0, 0) },
		{ "box, a zero component takes +h", &s.box, Vector3(-S, 0, S), Vector3(-1, 2, 3) },
		{ "capsule zero direction", &s.capsule, Vector3(), Vector3(0, 0, -2) },
		{ "capsule down", &s.capsule, Vector3(0, 0, -1), Vector3(0, 0, -3) },
		{ "face", &s.face, Vector3(1, 0, 0), Vector3(1, 0, 0) },
		{ "face tie keeps vertex 0", &s.face, Vector3(0, 1, 0), Vector3(0, 0, 0) },
	};
	for (const Row &row : rows) {
		EXPECT_TRUE(near_v3(row.shape->get_support(row.dir), row.expected)) << row.name;
	}
}

TEST(ShapeSW, Projections) {
	SimpleShapes s;
	Transform scaled(Matrix3(2, 0, 0, 0, 2, 0, 0, 0, 2), Vector3(1, 0, 0));
	Transform turned(Matrix3(0, -1, 0, 1, 0, 0, 0, 0, 1), Vector3(0, 0, 5)); // x onto y, moved up z
	Transform lifted(Matrix3(), Vector3(0, 1, 0));
	struct Row {
		const char *name;
		const ShapeSW *shape;
		Vector3 normal;
		Transform transform;
		real_t min, max;
	};
	// Sphere: radius 2 scaled by 2 is 4, around x = 1, giving -3 to 5. Box along z: half extent 3
	// around z = 5, giving 2 to 8. Face: the lifted corners (0, 1, 0), (1, 1, 0) and (0, 1, 1)
	// project to 0.8, 1.4 and 0.8.
	const Row rows[] = {
		{ "plane, whatever the transform", &s.plane, Vector3(0, 1, 0), scaled, -1e7, 1e7 },
		{ "ray, whatever the transform", &s.ray, Vector3(1, 0, 0), turned, 0, 1 },
		{ "sphere scaled by 2 spans 4 radii", &s.sphere, Vector3(1, 0, 0), scaled, -3, 5 },
		{ "box turned: local x along world y", &s.box, Vector3(0, 1, 0), turned, -1, 1 },
		{ "box turned, along z", &s.box, Vector3(0, 0, 1), turned, 2, 8 },
		{ "capsule along its axis", &s.capsule, Vector3(0, 0, 1), Transform(), -3, 3 },
		{ "capsule across", &s.capsule, Vector3(1, 0, 0), Transform(), -1, 1 },
		{ "capsule turned", &s.capsule, Vector3(0, 1, 0), turned, -1, 1 },
		{ "face", &s.face, Vector3(0.6f, 0.8f, 0), lifted, 0.8f, 1.4f },
	};
	for (const Row &row : rows) {
		// Start values that no row expects, so a project_range that leaves an output unset fails.
		real_t min = 123, max = 456;
		row.shape->project_range(row.normal, row.transform, min, max);
		EXPECT_NEAR(min, row.min, 1e-5) << row.name;
		EXPECT_NEAR(max, row.max, 1e-5) << row.name;
	}
}

TEST(ShapeSW, SegmentHits) {
	SimpleShapes s;
	struct Row {
		const char *name;
		const ShapeSW *shape;
		Vector3 begin, end;
		bool hit;
		// Read for hits alone; the rows that miss leave them empty.
		Vector3 point, normal;
	};
	// A segment lying in the plane y = 2 counts as a miss, and so does one that starts inside the
	// sphere. Off the axis at x = 0.6 the capsule's cap is met at z = 2 + sqrt(1 - 0.36) = 2.8.
	// The face turns its normal towards the segment's start, while the plane keeps its own.
	const Row rows[] = {
		{ "plane", &s.plane, Vector3(0, 5, 0), Vector3(0, -5, 0), true, Vector3(0, 2, 0), Vector3(0, 1, 0) },
		{ "plane from below keeps its normal", &s.plane, Vector3(3, -5, 0), Vector3(3, 5, 0), true, Vector3(3, 2, 0), Vector3(0, 1, 0) },
		{ "plane, parallel", &s.plane, Vector3(0, 2, 0), Vector3(5, 2, 0), false, {}, {} },
		{ "plane, short of it", &s.plane, Vector3(0, 5, 0), Vector3(0, 3, 0), false, {}, {} },
		{ "ray never", &s.ray, Vector3(-1, 0, 1), Vector3(1, 0, 1), false, {}, {} },
		{ "sphere", &s.sphere, Vector3(-5, 0, 0), Vector3(5, 0, 0), true, Vector3(-2, 0, 0), Vector3(-1, 0, 0) },
		{ "sphere from inside", &s.sphere, Vector3(0, 0, 0), Vector3(5, 0, 0), false, {}, {} },
		{ "box", &s.box, Vector3(5, 0, 0), Vector3(-5, 0, 0), true, Vector3(1, 0, 0), Vector3(1, 0, 0) },
		{ "box from below", &s.box, Vector3(0.5f, -9, 1), Vector3(0.5f, 9, 1), true, Vector3(0.5f, -2, 1), Vector3(0, -1, 0) },
		{ "box, passing by", &s.box, Vector3(5, 3, 0), Vector3(-5, 3, 0), false, {}, {} },
		{ "capsule side", &s.capsule, Vector3(5, 0, 0), Vector3(-5, 0, 0), true, Vector3(1, 0, 0), Vector3(1, 0, 0) },
		{ "capsule top cap", &s.capsule, Vector3(0, 0, 10), Vector3(0, 0, -10), true, Vector3(0, 0, 3), Vector3(0, 0, 1) },
		{ "capsule bottom cap", &s.capsule, Vector3(0, 0, -10), Vector3(0, 0, 10), true, Vector3(0, 0, -3), Vector3(0, 0, -1) },
		{ "capsule cap off the axis", &s.capsule, Vector3(0.6f, 0, 10), Vector3(0.6f, 0, 0), true, Vector3(0.6f, 0, 2.8f), Vector3(0.6f, 0, 0.8f) },
		{ "capsule, passing by", &s.capsule, Vector3(5, 1.5f, 0), Vector3(-5, 1.5f, 0), false, {}, {} },
		{ "face from above", &s.face, Vector3(0.2f, 1, 0.2f), Vector3(0.2f, -1, 0.2f), true, Vector3(0.2f, 0, 0.2f), Vector3(0, 1, 0) },
		{ "face from below faces the segment", &s.face, Vector3(0.2f, -1, 0.2f), Vector3(0.2f, 1, 0.2f), true, Vector3(0.2f, 0, 0.2f), Vector3(0, -1, 0) },
		{ "face, outside the triangle", &s.face, Vector3(0.8f, 1, 0.8f), Vector3(0.8f, -1, 0.8f), false, {}, {} },
	};
	// A miss must leave both outputs as they were. No row expects (7, 7, 7), so a write on a miss
	// shows up.
	const Vector3 untouched(7, 7, 7);
	for (const Row &row : rows) {
		Vector3 point = untouched, normal = untouched;
		EXPECT_EQ(row.shape->intersect_segment(row.begin, row.end, point, normal), row.hit) << row.name;
		EXPECT_TRUE(near_v3(point, row.hit ? row.point : untouched)) << row.name;
		EXPECT_TRUE(near_v3(normal, row.hit ? row.normal : untouched)) << row.name;
	}
}

TEST(ShapeSW, MomentsOfInertia) {
	SimpleShapes s;
	struct Row {
		const char *name;
		const ShapeSW *shape;
		float mass;
		Vector3 expected;
	};
	// Sphere: 0.4 * 5 * 2² = 8. Box: mass / 3 is 1, times the sums of the squares of the other two
	// half extents: 4 + 9, 1 + 9 and 1 + 4. The capsule is treated as a box with half extents (1,
	// 1, 3), giving 10, 10 and 2.
	const Row rows[] = {
		{ "plane", &s.plane, 5, Vector3() },
		{ "ray", &s.ray, 5, Vector3() },
		{ "face", &s.face, 5, Vector3() },
		{ "sphere", &s.sphere, 5, Vector3(8, 8, 8) },
		{ "box", &s.box, 3, Vector3(13, 10, 5) },
		{ "capsule: its bounding box", &s.capsule, 3, Vector3(10, 10, 2) },
	};
	for (const Row &row : rows) {
		EXPECT_TRUE(near_v3(row.shape->get_moment_of_inertia(row.mass), row.expected)) << row.name;
	}
	// 0.4 * mass and mass / 3 are formed in double precision.
	SphereShapeSW unit;
	unit.set_data(1.0);
	// Compared exactly, not within a tolerance, because the point is the rounding: the result must
	// be the double 0.4 rounded once to float.
	EXPECT_EQ(unit.get_moment_of_inertia(1).x, float(0.4));
	BoxShapeSW cube;
	cube.set_data(Vector3(1, 1, 1));
	// Half extents of 1 give 1 / 3 * (1 + 1) = 2 / 3, again rounded to float once at the end.
	EXPECT_EQ(cube.get_moment_of_inertia(1).x, float(2.0 / 3.0));
}

} // namespace
