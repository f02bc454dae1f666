// The walk that projects a large convex polygon: which polygons go round
// once, and that the walk gives the very least and greatest projection a
// look at every point gives, axis after axis, for round and long polygons,
// straight runs of points, repeated points and points far from the origin,
// under turned, scaled and mirrored transforms, with the axes turning round
// as the narrow phase asks for them and in no order at all.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "servers/physics_2d/polygon_walk_2d.h"

namespace {

std::unique_ptr<ConvexPolygonShape2DSW> polygon(const std::vector<Vector2> &p_points) {
	DVector<Vector2> points;
	for (const Vector2 &p : p_points)
		points.push_back(p);
	auto shape = std::make_unique<ConvexPolygonShape2DSW>();
	shape->set_data(points);
	return shape;
}

std::vector<Vector2> ellipse(int p_count, real_t p_a, real_t p_b, const Vector2 &p_centre = Vector2()) {
	std::vector<Vector2> out;
	for (int i = 0; i < p_count; i++) {
		double t = 2 * Math_PI * i / p_count;
		out.push_back(p_centre + Vector2(std::cos(t) * p_a, std::sin(t) * p_b));
	}
	return out;
}

/* A square whose sides hold p_per_side points each, in a straight run. */
std::vector<Vector2> square_of_runs(int p_per_side) {
	std::vector<Vector2> out;
	const Vector2 corners[] = { Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1) };
	for (int side = 0; side < 4; side++)
		for (int i = 0; i < p_per_side; i++)
			out.push_back(corners[side].linear_interpolate(corners[(side + 1) % 4], real_t(i) / p_per_side) * 50);
	return out;
}

} // namespace

TEST(PolygonWalk2D, WhichPolygonsGoRoundOnce) {
	const struct {
		const char *what;
		std::vector<Vector2> points;
		bool round_once;
	} rows[] = {
		{ "a triangle", { Vector2(0, 0), Vector2(1, 0), Vector2(0, 1) }, true },
		{ "the other way round", { Vector2(0, 0), Vector2(0, 1), Vector2(1, 0) }, true },
		{ "100,000 points on a circle", ellipse(100000, 100, 100), true },
		{ "straight runs", square_of_runs(500), true },
		{ "two points", { Vector2(0, 0), Vector2(1, 0) }, false },
		{ "a dent", { Vector2(0, 0), Vector2(2, 0), Vector2(1, 0.5f), Vector2(2, 2), Vector2(0, 2) }, false },
		{ "a star going round twice", { Vector2(0, 10), Vector2(5.9f, -8.1f), Vector2(-9.5f, 3.1f), Vector2(9.5f, 3.1f), Vector2(-5.9f, -8.1f) }, false },
	};
	for (const auto &row : rows)
		EXPECT_EQ(polygon(row.points)->does_go_round_once(), row.round_once) << row.what;
}

TEST(PolygonWalk2D, FindsWhatEveryPointGives) {
	std::vector<Vector2> doubled = ellipse(300, 20, 20);
	for (int i = 0; i < 300; i += 3)
		doubled.insert(doubled.begin() + i, doubled[i]);
	const struct {
		const char *what;
		std::vector<Vector2> points;
	} shapes[] = {
		{ "a circle of 5,000", ellipse(5000, 100, 100) },
		{ "a long ellipse", ellipse(2000, 1000, 3) },
		{ "far from the origin", ellipse(1000, 10, 10, Vector2(1e5f, -3e4f)) },
		{ "straight runs", square_of_runs(200) },
		{ "repeated points", doubled },
	};
	const Matrix32 transforms[] = { Matrix32(), Matrix32(0.7f, Vector2(5, -3)), Matrix32(2.1f, Vector2(-400, 90)).scaled(Vector2(3, 0.5f)), Matrix32(1, 0, 0, -1, 7, 7) };
	std::mt19937 rng(11);
	std::uniform_real_distribution<float> angle(0, 2 * Math_PI);
	for (const auto &shape_row : shapes) {
		auto shape = polygon(shape_row.points);
		ASSERT_TRUE(shape->does_go_round_once()) << shape_row.what;
		for (const Matrix32 &xform : transforms) {
			std::vector<Vector2> buffer;
			PolygonWalk2D walk;
			ASSERT_TRUE(walk.build(shape.get(), xform, buffer));
			std::vector<Vector2> axes;
			// The polygon's own edges in order, then axes in no order.
			for (int i = 0; i < shape->get_point_count(); i++)
				axes.push_back(shape->get_xformed_segment_normal(xform, i));
			for (int i = 0; i < 500; i++) {
				float t = angle(rng);
				axes.push_back(Vector2(std::cos(t), std::sin(t)) * (i % 7 == 0 ? 3.0f : 1.0f));
			}
			int wrong = 0;
			for (const Vector2 &axis : axes) {
				real_t min_w, max_w, min_s, max_s;
				walk.project(axis, min_w, max_w);
				shape->project_range(axis, xform, min_s, max_s);
				if ((min_w != min_s || max_w != max_s) && wrong++ < 3)
					ADD_FAILURE() << shape_row.what << ": axis (" << axis.x << ", " << axis.y << ") walked " << min_w << " " << max_w << ", every point " << min_s << " " << max_s;
			}
			EXPECT_EQ(wrong, 0) << shape_row.what;
		}
	}
}

/* A polygon that does not go round once is not walked: its points may come
 * in any order, and only a look at every point finds its extremes. */
TEST(PolygonWalk2D, OtherPolygonsAreNotWalked) {
	auto shape = polygon({ Vector2(0, 0), Vector2(2, 0), Vector2(1, 0.5f), Vector2(2, 2), Vector2(0, 2) });
	std::vector<Vector2> buffer;
	PolygonWalk2D walk;
	EXPECT_FALSE(walk.build(shape.get(), Matrix32(), buffer));
}
