// What the 2D and the 3D narrow phase do alike, written once and run for both:
// the separating-axis test refuses the kinds it has no pair function for with
// one report each, and a convex polygon without points touches nothing, in
// the separating-axis test and through the dispatcher, keeping a cached axis
// (2D fills an empty one, 3D leaves it empty); and warm queries allocate
// nothing.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "core/dictionary.h"
#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/gjk_epa.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "tests/servers/physics_2d/shape_2d_test_helpers.h"
#include "tests/support/pool_probe.h"
#include "tests/support/report_capture.h"

namespace {

template <typename Vec>
struct Contacts {
	std::vector<std::pair<Vec, Vec>> pairs;
	static void add(const Vec &p_a, const Vec &p_b, void *p_self) { static_cast<Contacts *>(p_self)->pairs.emplace_back(p_a, p_b); }
};

/* Where the warm queries write their answers, made before they run. */
template <typename Vec>
struct Scratch {
	Contacts<Vec> contacts;
	Vec axis, point_A, point_B;
	Scratch() { contacts.pairs.reserve(64); }
};

/* A query run on warm shapes, with its answer. */
struct WarmQuery {
	std::function<bool()> run;
	bool answer;
};

template <typename Shape>
struct RefusedRow {
	const Shape *a, *b;
	const char *report;
};

/* Each dimension's narrow phase and shapes, under the names the tests use. */
struct Dim2 {
	typedef Vector2 Vec;
	typedef Matrix32 Xform;
	typedef Shape2DSW Shape;
	static constexpr const char *sat_name = "sat_2d_calculate_penetration";
	static constexpr real_t margin = 0.5;
	static Vec some_axis() { return Vec(1, 0); }
	// An empty polygon projects to a range the other shape's first axis
	// separates, and that axis is written back as any separating axis is.
	static constexpr bool empty_polygon_fills_axis = true;

	static bool sat(const Shape *p_a, const Shape *p_b, Contacts<Vec> *r_contacts, Vec *r_axis, real_t p_margin = 0) {
		return sat_2d_calculate_penetration(p_a, Xform(), Vec(), p_b, Xform(), Vec(), r_contacts ? Contacts<Vec>::add : nullptr, r_contacts, false, r_axis, p_margin, 0);
	}
	// The first shape swept by (1, 1), both grown by the margin.
	static bool solve(const Shape *p_a, const Shape *p_b, Contacts<Vec> *r_contacts, Vec *r_axis, real_t p_margin) {
		return CollisionSolver2DSW::solve(p_a, Xform(), Vec(1, 1), p_b, Xform(), Vec(), r_contacts ? Contacts<Vec>::add : nullptr, r_contacts, r_axis, p_margin, p_margin);
	}

	struct Kit {
		LineShape2DSW line;
		RayShape2DSW ray;
		ConcavePolygonShape2DSW concave;
		SegmentShape2DSW segment;
		CircleShape2DSW circle;
		RectangleShape2DSW rectangle;
		CapsuleShape2DSW capsule;
		ConvexPolygonShape2DSW octagon;
		ConvexPolygonShape2DSW empty;
		ConvexPolygonShape2DSW never_set;
		ConvexPolygonShape2DSW square;
		ConcavePolygonShape2DSW cross;

		Kit() {
			line.set_data(variant_array({ Vector2(0, 1), 0.0 }));
			ray.set_data(5.0);
			concave.set_data(v2_array({ Vector2(-1, 0), Vector2(1, 0) }));
			segment.set_data(Rect2(-1, 0, 1, 0));
			circle.set_data(1.0);
			rectangle.set_data(Vector2(1, 1));
			capsule.set_data(Vector2(1, 2));
			octagon.set_data(v2_array({ Vector2(1, -0.4f), Vector2(1, 0.4f), Vector2(0.4f, 1), Vector2(-0.4f, 1), Vector2(-1, 0.4f), Vector2(-1, -0.4f), Vector2(-0.4f, -1), Vector2(0.4f, -1) }));
			square.set_data(v2_array({ Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1) }));
			cross.set_data(v2_array({ Vector2(-3, 0), Vector2(3, 0), Vector2(0, -3), Vector2(0, 3) }));
			ReportCapture capture;
			empty.set_data(v2_array({}));
		}
		std::vector<RefusedRow<Shape>> refused() const {
			return {
				{ &line, &circle, "Condition ' type_A==Physics2DServer::SHAPE_LINE ' is true. returned: false" },
				{ &concave, &circle, "Condition ' p_shape_A->is_concave() ' is true. returned: false" },
				{ &circle, &line, "Condition ' type_B==Physics2DServer::SHAPE_LINE ' is true. returned: false" },
				{ &circle, &concave, "Condition ' p_shape_B->is_concave() ' is true. returned: false" },
				{ &ray, &circle, "Condition ' type_A < Physics2DServer::SHAPE_SEGMENT || type_A > Physics2DServer::SHAPE_CONVEX_POLYGON ' is true. returned: false" },
				{ &circle, &ray, "Condition ' type_B < Physics2DServer::SHAPE_SEGMENT || type_B > Physics2DServer::SHAPE_CONVEX_POLYGON ' is true. returned: false" },
			};
		}
		// Every convex kind, the empty polygon and one never given points too.
		std::vector<const Shape *> convex() const { return { &segment, &circle, &rectangle, &capsule, &octagon, &empty, &never_set }; }
		// A swept pair with a margin, a concave pair and a pair apart.
		std::vector<WarmQuery> warm_queries(Scratch<Vec> &r) const {
			return {
				{ [&] { return CollisionSolver2DSW::solve(&square, Matrix32(), Vector2(1, 0), &rectangle, Matrix32(1, 0, 0, 1, 1.5f, 0.5f), Vector2(), Contacts<Vec>::add, &r.contacts, &r.axis, 0.1f, 0); }, true },
				{ [&] { return CollisionSolver2DSW::solve(&rectangle, Matrix32(1, 0, 0, 1, 0.5f, 0.5f), Vector2(), &cross, Matrix32(), Vector2(), Contacts<Vec>::add, &r.contacts, &r.axis); }, true },
				{ [&] { return CollisionSolver2DSW::solve(&rectangle, Matrix32(1, 0, 0, 1, 9, 9), Vector2(), &square, Matrix32(), Vector2(), Contacts<Vec>::add, &r.contacts, &r.axis); }, false },
			};
		}
	};
};

struct Dim3 {
	typedef Vector3 Vec;
	typedef Transform Xform;
	typedef ShapeSW Shape;
	static constexpr const char *sat_name = "sat_calculate_penetration";
	static constexpr real_t margin = 0.1;
	static Vec some_axis() { return Vec(0, 1, 0); }
	static constexpr bool empty_polygon_fills_axis = false;

	static bool sat(const Shape *p_a, const Shape *p_b, Contacts<Vec> *r_contacts, Vec *r_axis, real_t p_margin = 0) {
		return sat_calculate_penetration(p_a, Xform(), p_b, Xform(), r_contacts ? Contacts<Vec>::add : nullptr, r_contacts, false, r_axis, p_margin, 0);
	}
	static bool solve(const Shape *p_a, const Shape *p_b, Contacts<Vec> *r_contacts, Vec *r_axis, real_t p_margin) {
		return CollisionSolverSW::solve_static(p_a, Xform(), p_b, Xform(), r_contacts ? Contacts<Vec>::add : nullptr, r_contacts, r_axis, p_margin, p_margin);
	}

	struct Kit {
		PlaneShapeSW plane;
		RayShapeSW ray;
		ConcavePolygonShapeSW concave;
		SphereShapeSW sphere;
		BoxShapeSW box;
		CapsuleShapeSW capsule;
		ConvexPolygonShapeSW cube;
		FaceShapeSW face;
		ConvexPolygonShapeSW empty;
		ConcavePolygonShapeSW floor;

		Kit() {
			plane.set_data(Plane(0, 1, 0, 0));
			ray.set_data(1.0);
			sphere.set_data(1.0);
			box.set_data(Vector3(1, 1, 1));
			Dictionary d;
			d["radius"] = 0.5;
			d["height"] = 2;
			capsule.set_data(d);
			Vector<Vector3> points;
			for (int i = 0; i < 8; i++)
				points.push_back(Vector3((i & 4) ? 1 : -1, (i & 2) ? 1 : -1, (i & 1) ? 1 : -1));
			cube.set_data(points);
			face.vertex[0] = Vector3(-2, 0, -2);
			face.vertex[1] = Vector3(0, 0, 2);
			face.vertex[2] = Vector3(2, 0, -2);
			face.normal = Vector3(0, 1, 0);
			// A square floor at height 0 of two triangles, wound to face up.
			DVector<Vector3> faces;
			const Vector3 a(-2, 0, -2), b(2, 0, -2), c(2, 0, 2), e(-2, 0, 2);
			for (const Vector3 &p : { a, b, c, a, c, e })
				faces.push_back(p);
			floor.set_data(faces);
		}
		std::vector<RefusedRow<Shape>> refused() const {
			return {
				{ &plane, &sphere, "Condition ' type_A==PhysicsServer::SHAPE_PLANE ' is true. returned: false" },
				{ &ray, &sphere, "Condition ' type_A==PhysicsServer::SHAPE_RAY ' is true. returned: false" },
				{ &concave, &sphere, "Condition ' p_shape_A->is_concave() ' is true. returned: false" },
				{ &sphere, &plane, "Condition ' type_B==PhysicsServer::SHAPE_PLANE ' is true. returned: false" },
				{ &sphere, &ray, "Condition ' type_B==PhysicsServer::SHAPE_RAY ' is true. returned: false" },
				{ &sphere, &concave, "Condition ' p_shape_B->is_concave() ' is true. returned: false" },
				// Two faces: the one pair of convex kinds without a function.
				{ &face, &face, "Condition ' !collision_func ' is true. returned: false" },
			};
		}
		// Every convex kind, the concave shapes' face and the empty hull too.
		std::vector<const Shape *> convex() const { return { &sphere, &box, &capsule, &cube, &face, &empty }; }
		// Contacts with a margin and against a concave shape, a distance and
		// two penetrations.
		std::vector<WarmQuery> warm_queries(Scratch<Vec> &r) const {
			const Transform turned(Matrix3(Vector3(1, 1, 0).normalized(), 0.4), Vector3(0.5, 1.6, 0.2));
			return {
				{ [&, turned] { return CollisionSolverSW::solve_static(&box, Transform(), &cube, turned, Contacts<Vec>::add, &r.contacts, &r.axis, 0.01, 0); }, true },
				{ [&] { return CollisionSolverSW::solve_static(&sphere, Transform(Matrix3(), Vector3(0.5, 0.8, 0)), &floor, Transform(), Contacts<Vec>::add, &r.contacts, &r.axis); }, true },
				{ [&] { return CollisionSolverSW::solve_distance(&cube, Transform(), &sphere, Transform(Matrix3(), Vector3(4, 1, 0)), r.point_A, r.point_B); }, true },
				{ [&, turned] { return gjk_epa_calculate_penetration(&box, Transform(), &cube, turned, Contacts<Vec>::add, &r.contacts); }, true },
				{ [&] { return gjk_epa_calculate_penetration(&sphere, Transform(), &sphere, Transform(Matrix3(), Vector3(0.2, 0.1, 0)), Contacts<Vec>::add, &r.contacts); }, true },
			};
		}
	};
};

template <typename D>
struct NarrowPhase : testing::Test {};

typedef testing::Types<Dim2, Dim3> Dims;
TYPED_TEST_SUITE(NarrowPhase, Dims, );

TYPED_TEST(NarrowPhase, RefusedKindsReportOnceAndTouchNothing) {
	typedef typename TypeParam::Vec Vec;
	const typename TypeParam::Kit kit;
	for (const auto &row : kit.refused()) {
		SCOPED_TRACE(row.report);
		ReportCapture capture;
		Contacts<Vec> contacts;
		Vec axis = TypeParam::some_axis();
		EXPECT_FALSE(TypeParam::sat(row.a, row.b, &contacts, &axis));
		EXPECT_TRUE(contacts.pairs.empty());
		EXPECT_EQ(axis, TypeParam::some_axis());
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, row.report);
		EXPECT_EQ(capture.last().function, TypeParam::sat_name);
	}
}

TYPED_TEST(NarrowPhase, AnEmptyPolygonTouchesNothing) {
	typedef typename TypeParam::Vec Vec;
	const typename TypeParam::Kit kit;
	for (const auto *other : kit.convex()) {
		SCOPED_TRACE(other->get_type());
		ReportCapture capture;
		for (bool with_callback : { true, false }) {
			for (real_t margin : { real_t(0), TypeParam::margin }) {
				for (const Vec &start : { Vec(), TypeParam::some_axis() }) {
					Contacts<Vec> contacts;
					Vec axis = start;
					EXPECT_FALSE(TypeParam::sat(&kit.empty, other, with_callback ? &contacts : nullptr, &axis, margin));
					if (start != Vec() || !TypeParam::empty_polygon_fills_axis) {
						EXPECT_EQ(axis, start);
					}
					EXPECT_FALSE(TypeParam::solve(other, &kit.empty, with_callback ? &contacts : nullptr, &axis, margin));
					EXPECT_TRUE(contacts.pairs.empty());
				}
			}
		}
	}
}

// Contacts, distances and penetrations of placed shapes take nothing from the
// engine's memory: every record lives on the stack.
TYPED_TEST(NarrowPhase, WarmQueriesAllocateNothing) {
	typedef typename TypeParam::Vec Vec;
	const typename TypeParam::Kit kit;
	Scratch<Vec> scratch;
	const std::vector<WarmQuery> queries = kit.warm_queries(scratch);
	PoolProbe::Session probe;
	for (size_t i = 0; i < queries.size(); i++)
		EXPECT_EQ(queries[i].run(), queries[i].answer) << "query " << i;
	EXPECT_TRUE(probe->alloc_sizes.empty());
	EXPECT_TRUE(probe->realloc_sizes.empty());
	EXPECT_EQ(probe->frees, 0);
}

} // namespace
