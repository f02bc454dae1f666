// The concave polygon of both dimensions (segments in 2D, triangles in 3D)
// against a brute-force scan of random soups, written once and run for both:
// a cull hands out every face whose bounds overlap the box, each once, and a
// segment hits the nearest face ahead of its start, with that face's normal
// turned against the segment.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/math/face3.h"
#include "core/math/geometry.h"
#include "servers/physics/shape_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "tests/servers/physics_common/server_both_fixture.h"

namespace {

/* A face as its corners' coordinates, so that faces compare and sort. */
typedef std::vector<real_t> Face;

/* What the two dimensions' soups share: boxes made, flattened and bounding
 * a face the same way. */
template <class V, class B, int N>
struct DimCommon {
	typedef V Vec;
	typedef B Box;
	static constexpr int CORNERS = N;

	static Box box_at(const Vec &p_pos, const Vec &p_size) { return Box(p_pos, p_size); }
	static Box flattened(Box p_box) {
		p_box.size.y = 0;
		return p_box;
	}
	static Box bounds(const Vec *p_corners) {
		Box box(p_corners[0], Vec());
		for (int i = 1; i < CORNERS; i++)
			box.expand_to(p_corners[i]);
		return box;
	}
};

struct Dim2 : DimCommon<Vector2, Rect2, 2> {
	typedef ConcavePolygonShape2DSW Shape;
	typedef Shape2DSW ShapeBase;
	static constexpr const char *name = "Segments2D";
	// The soups and queries, in pixels.
	static constexpr real_t EXTENT = 100;
	static constexpr real_t FACE_SIZE = 6;
	static constexpr real_t BOX_SIZE = 30;

	static Vec corner(std::mt19937 &p_rng, real_t p_from, real_t p_to) {
		std::uniform_real_distribution<real_t> d(p_from, p_to);
		real_t x = d(p_rng);
		return Vec(x, d(p_rng));
	}
	static Vec offset(std::mt19937 &p_rng, int p_face, real_t p_size) {
		std::uniform_real_distribution<real_t> d(-p_size, p_size);
		// Every eighth face is axis-aligned, for flat leaf boxes.
		if (p_face % 8 == 0)
			return Vec(d(p_rng), 0);
		if (p_face % 8 == 1)
			return Vec(0, d(p_rng));
		real_t x = d(p_rng);
		return Vec(x, d(p_rng));
	}
	// A box touching the face's bounds only at an edge does not reach it.
	static bool overlaps(const Box &p_a, const Box &p_b) {
		return p_a.pos.x < p_b.pos.x + p_b.size.x && p_b.pos.x < p_a.pos.x + p_a.size.x &&
		        p_a.pos.y < p_b.pos.y + p_b.size.y && p_b.pos.y < p_a.pos.y + p_a.size.y;
	}
	static void add(void *p_faces, Shape2DSW *p_shape) {
		const SegmentShape2DSW *s = static_cast<const SegmentShape2DSW *>(p_shape);
		static_cast<std::vector<Face> *>(p_faces)->push_back({ s->get_a().x, s->get_a().y, s->get_b().x, s->get_b().y });
	}
	static Face face_of(const Vec *p_corners) { return { p_corners[0].x, p_corners[0].y, p_corners[1].x, p_corners[1].y }; }
	/* The first of the nearest crossings along the segment, start included. */
	static bool nearest_hit(const std::vector<Vec> &p_points, const Vec &p_from, const Vec &p_to, Vec &r_point, Vec &r_normal) {
		Vec dir = (p_to - p_from).normalized();
		real_t best = 1e10;
		bool hit = false;
		for (size_t i = 0; i < p_points.size(); i += CORNERS) {
			Vec c;
			if (Geometry::segment_intersects_segment_2d(p_from, p_to, p_points[i], p_points[i + 1], &c) && dir.dot(c) < best) {
				best = dir.dot(c);
				hit = true;
				r_point = c;
				r_normal = (p_points[i + 1] - p_points[i]).tangent().normalized();
			}
		}
		if (hit && dir.dot(r_normal) > 0)
			r_normal = -r_normal;
		return hit;
	}
};

struct Dim3 : DimCommon<Vector3, AABB, 3> {
	typedef ConcavePolygonShapeSW Shape;
	typedef ShapeSW ShapeBase;
	static constexpr const char *name = "Triangles3D";
	static constexpr real_t EXTENT = 20;
	static constexpr real_t FACE_SIZE = 1.5;
	static constexpr real_t BOX_SIZE = 6;

	static Vec corner(std::mt19937 &p_rng, real_t p_from, real_t p_to) {
		std::uniform_real_distribution<real_t> d(p_from, p_to);
		real_t x = d(p_rng);
		real_t y = d(p_rng);
		return Vec(x, y, d(p_rng));
	}
	static Vec offset(std::mt19937 &p_rng, int, real_t p_size) { return corner(p_rng, -p_size, p_size); }
	static bool overlaps(const Box &p_a, const Box &p_b) { return p_a.intersects(p_b); }
	static void add(void *p_faces, ShapeSW *p_shape) {
		const FaceShapeSW *f = static_cast<const FaceShapeSW *>(p_shape);
		static_cast<std::vector<Face> *>(p_faces)->push_back(face_of(f->vertex));
	}
	static Face face_of(const Vec *p_corners) {
		Face out;
		for (int i = 0; i < CORNERS; i++)
			out.insert(out.end(), { p_corners[i].x, p_corners[i].y, p_corners[i].z });
		return out;
	}
	/* The nearest hit strictly ahead of the start. */
	static bool nearest_hit(const std::vector<Vec> &p_points, const Vec &p_from, const Vec &p_to, Vec &r_point, Vec &r_normal) {
		Vec dir = (p_to - p_from).normalized();
		real_t best = 1e20;
		bool hit = false;
		for (size_t i = 0; i < p_points.size(); i += CORNERS) {
			Vec p;
			if (!Geometry::segment_intersects_triangle(p_from, p_to, p_points[i], p_points[i + 1], p_points[i + 2], &p))
				continue;
			real_t d = dir.dot(p) - dir.dot(p_from);
			if (d > 0 && d < best) {
				best = d;
				hit = true;
				r_point = p;
				r_normal = Face3(p_points[i], p_points[i + 1], p_points[i + 2]).get_plane().normal;
				if (r_normal.dot(dir) > 0)
					r_normal = -r_normal;
			}
		}
		return hit;
	}
};

template <typename D>
struct ConcaveShapes : testing::Test {
	typedef typename D::Vec Vec;

	/* p_count faces of corners near a random base in the soup's extent. */
	static std::vector<Vec> soup(std::mt19937 &p_rng, int p_count) {
		std::vector<Vec> points;
		for (int i = 0; i < p_count; i++) {
			Vec base = D::corner(p_rng, 0, D::EXTENT);
			for (int j = 0; j < D::CORNERS; j++)
				points.push_back(j == 0 && D::CORNERS == 2 ? base : base + D::offset(p_rng, i, D::FACE_SIZE));
		}
		return points;
	}
	static DVector<Vec> data_of(const std::vector<Vec> &p_points) {
		DVector<Vec> out;
		for (const Vec &p : p_points)
			out.push_back(p);
		return out;
	}
};

typedef testing::Types<Dim2, Dim3> Dims;
TYPED_TEST_SUITE(ConcaveShapes, Dims, DimNames);

} // namespace

/* Soups from one face to a thousand, each culled by random boxes (every tenth
 * one flat): the faces handed out are those whose bounds the box overlaps,
 * each once. */
TYPED_TEST(ConcaveShapes, CullFindsWhatABruteForceBoxTestFinds) {
	typedef typename TypeParam::Vec Vec;
	typedef typename TypeParam::Box Box;
	std::mt19937 rng(83);
	const real_t margin = TypeParam::EXTENT / 10;
	size_t found = 0;
	for (int round = 0; round < 5; round++) {
		int count = 1 + round * round * 60;
		std::vector<Vec> points = this->soup(rng, count);
		typename TypeParam::Shape shape;
		shape.set_data(this->data_of(points));
		for (int q = 0; q < 60; q++) {
			Box box = TypeParam::box_at(TypeParam::corner(rng, -margin, TypeParam::EXTENT + margin), TypeParam::corner(rng, 0, TypeParam::BOX_SIZE));
			if (q % 10 == 0)
				box = TypeParam::flattened(box);
			std::vector<Face> expected;
			for (int i = 0; i < count; i++) {
				if (TypeParam::overlaps(TypeParam::bounds(&points[i * TypeParam::CORNERS]), box))
					expected.push_back(TypeParam::face_of(&points[i * TypeParam::CORNERS]));
			}
			std::vector<Face> got;
			shape.cull(box, TypeParam::add, &got);
			std::sort(expected.begin(), expected.end());
			std::sort(got.begin(), got.end());
			EXPECT_EQ(got, expected) << "round " << round << " box " << q;
			found += expected.size();
		}
	}
	EXPECT_GT(found, 500u); // the boxes reach into the soups
}

/* Random segments through a soup of 500 faces: whether one hits, where and
 * with which normal, against a scan of every face. */
TYPED_TEST(ConcaveShapes, SegmentHitIsTheNearestOfABruteForceScan) {
	typedef typename TypeParam::Vec Vec;
	std::mt19937 rng(2064);
	std::vector<Vec> points = this->soup(rng, 500);
	typename TypeParam::Shape shape;
	shape.set_data(this->data_of(points));
	const real_t margin = TypeParam::EXTENT / 5;
	int hits = 0;
	for (int q = 0; q < 300; q++) {
		Vec from = TypeParam::corner(rng, -margin, TypeParam::EXTENT + margin);
		Vec to = TypeParam::corner(rng, -margin, TypeParam::EXTENT + margin);
		Vec want_point, want_normal;
		bool want = TypeParam::nearest_hit(points, from, to, want_point, want_normal);
		Vec point, normal;
		ASSERT_EQ(shape.intersect_segment(from, to, point, normal), want) << "segment " << q;
		if (want) {
			hits++;
			EXPECT_TRUE(point == want_point) << "segment " << q;
			EXPECT_TRUE(normal == want_normal) << "segment " << q;
		}
	}
	EXPECT_GT(hits, 50);
}
