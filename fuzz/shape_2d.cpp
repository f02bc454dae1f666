// Polygon data for the 2D shapes as a project file may carry it: the bytes are
// read as floats (NaN, infinities and huge values included) and handed to the
// convex and concave polygons as a point array and as a float array, then
// every query runs on what was stored. A crash or sanitizer report is a
// finding; the concave cull must also report each segment at most once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/support/fuzz_core.h"
#include "servers/physics_2d/shape_2d_sw.h"

namespace {

#define CHECK(m_cond)         \
	do {                      \
		if (!(m_cond))        \
			__builtin_trap(); \
	} while (0)

struct CullCount {
	int count = 0;
	static void add(void *p_userdata, Shape2DSW *p_segment) {
		CHECK(p_segment->get_type() == Physics2DServer::SHAPE_SEGMENT);
		static_cast<CullCount *>(p_userdata)->count++;
	}
};

void query(Shape2DSW &p_shape, const std::vector<float> &p_values) {
	Vector2 dir(1, 0), from(-1, -1), to(1, 1);
	if (p_values.size() >= 6) {
		dir = Vector2(p_values[0], p_values[1]).normalized();
		from = Vector2(p_values[2], p_values[3]);
		to = Vector2(p_values[4], p_values[5]);
	}
	Vector2 supports[2];
	int amount = 0;
	p_shape.get_supports(dir, supports, amount);
	CHECK(amount >= 0 && amount <= 2);
	p_shape.get_support(dir);
	real_t mn = 0, mx = 0;
	p_shape.project_rangev(dir, Matrix32(0.3, from), mn, mx);
	p_shape.project_range_castv(to, dir, Matrix32(), mn, mx);
	Vector2 point, normal;
	p_shape.intersect_segment(from, to, point, normal);
	p_shape.contains_point(from);
	p_shape.get_moment_of_inertia(1, Vector2(1, 1));
	p_shape.get_data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();

	std::vector<float> values(p_size / sizeof(float));
	if (!values.empty())
		memcpy(values.data(), p_data, values.size() * sizeof(float));

	DVector<Vector2> points;
	DVector<real_t> reals;
	for (size_t i = 0; i + 1 < values.size(); i += 2)
		points.push_back(Vector2(values[i], values[i + 1]));
	for (float v : values)
		reals.push_back(v);

	ConvexPolygonShape2DSW convex;
	for (const Variant &data : { Variant(points), Variant(reals) }) {
		convex.set_data(data);
		query(convex, values);
	}

	ConcavePolygonShape2DSW concave;
	concave.set_data(points);
	CHECK(concave.get_bvh_depth() <= ConcavePolygonShape2DSW::MAX_BVH_DEPTH);
	query(concave, values);
	CullCount all;
	concave.cull(Rect2(-1e30, -1e30, 2e30, 2e30), CullCount::add, &all);
	CHECK(all.count <= concave.get_segment_count());
	if (values.size() >= 4) {
		CullCount some;
		concave.cull(Rect2(values[0], values[1], values[2], values[3]), CullCount::add, &some);
		CHECK(some.count <= concave.get_segment_count());
	}
	concave.set_data(reals); // refused: no segment layout
	return 0;
}
