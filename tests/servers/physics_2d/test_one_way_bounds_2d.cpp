// The two one-way filters of the 2D queries side by side at their bounds: the
// contact collector (shape_collide, collide_shape, cast_motion and the motion
// test's sweep) keeps a pair whose separation lies within 45 degrees of the
// valid direction (a dot of at least 0.7071), the rest record (rest_info and
// the motion test's rest pass) only one with a dot of at least pi/4, about 38
// degrees. Both compare the same dot product; the bounds differ on purpose.
#include <gtest/gtest.h>

#include <cmath>

#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

namespace {

// Point A of a pair p_distance apart whose separation (point A less point B,
// B at the origin) has this dot product with the valid direction (0, 1).
Vector2 point_at_dot(double p_dot, double p_distance) {
	return Vector2(real_t(std::sqrt(1 - p_dot * p_dot) * p_distance), real_t(p_dot * p_distance));
}

bool collector_keeps(const Vector2 &p_a) {
	Vector2 results[2];
	Physics2DServerSW::ContactCollector cc;
	cc.valid_dir = Vector2(0, 1);
	cc.valid_depth = 0.1;
	cc.max_pairs = 1;
	cc.results = results;
	Physics2DServerSW::_shape_col_cbk(p_a, Vector2(), &cc);
	return cc.pair_count == 1;
}

bool rest_keeps(const Vector2 &p_a) {
	Physics2DDirectSpaceStateSW::RestCallbackData rd;
	rd.valid_dir = Vector2(0, 1);
	rd.valid_depth = 0.1;
	Physics2DDirectSpaceStateSW::_rest_cbk_result(p_a, Vector2(), &rd);
	return rd.best_len > 0;
}

TEST(OneWayBounds2D, CollectorAndRestRecordAtTheirBounds) {
	const double quarter_pi = std::atan(1.0);
	const struct {
		const char *name;
		double dot, distance;
		bool collector, rest;
	} rows[] = {
		{ "along the direction", 1.0, 0.05, true, true },
		{ "just inside pi/4", quarter_pi + 1e-4, 0.05, true, true },
		{ "just outside pi/4", quarter_pi - 1e-4, 0.05, true, false },
		{ "between the bounds", 0.75, 0.05, true, false },
		{ "just inside 0.7071", 0.7071 + 1e-4, 0.05, true, false },
		{ "just outside 0.7071", 0.7071 - 1e-4, 0.05, false, false },
		{ "square to the direction", 0.0, 0.05, false, false },
		{ "against the direction", -1.0, 0.05, false, false },
		// The depth bound (0.1) holds for both, whatever the direction.
		{ "along, within the depth", 1.0, 0.09, true, true },
		{ "along, deeper than the depth", 1.0, 0.11, false, false },
		{ "inside pi/4, deeper than the depth", quarter_pi + 1e-2, 0.11, false, false },
	};
	for (const auto &row : rows) {
		const Vector2 a = point_at_dot(row.dot, row.distance);
		EXPECT_EQ(collector_keeps(a), row.collector) << row.name;
		EXPECT_EQ(rest_keeps(a), row.rest) << row.name;
	}
}

} // namespace
