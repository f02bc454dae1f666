/* Outside geometry given to the 3D collision shapes: the first byte picks the
 * kind (hull points, a triangle soup, a height map), the rest are its floats
 * (NaN and infinities included). Nothing may crash or read out of bounds; a
 * support feature stays within the larger of max and the fixed counts, a cull
 * reports no more triangles than the soup holds, and an accepted height map
 * holds exactly width x depth heights. */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/dictionary.h"
#include "fuzz/support/fuzz_core.h"
#include "servers/physics/shape_sw.h"

namespace {

struct Floats {
	const uint8_t *data;
	size_t size;
	size_t at = 0;

	bool more() const { return at + 4 <= size; }
	float next() {
		if (!more())
			return 0;
		float f;
		memcpy(&f, data + at, 4);
		at += 4;
		return f;
	}
	int32_t next_int() {
		if (!more())
			return 0;
		int32_t i;
		memcpy(&i, data + at, 4);
		at += 4;
		return i;
	}
	Vector3 next_vector() {
		float x = next(), y = next();
		return Vector3(x, y, next());
	}
};

void count_face(void *p_count, ShapeSW *) {
	(*static_cast<int *>(p_count))++;
}

/* Queries every shape answers, with directions and a segment from the input. */
void query(const ShapeSW &p_shape, Floats &r_in) {
	Vector3 supports[16];
	for (int i = 0; i < 4; i++) {
		Vector3 dir = r_in.next_vector().normalized();
		int max = 1 + i * 5;
		int amount = -1;
		p_shape.get_supports(dir, max, supports, amount);
		// Faces are cut to max; edges and vertices come whole.
		if (amount < 0 || amount > MAX(max, int(ShapeSW::MAX_FIXED_SUPPORTS)))
			abort();
		p_shape.get_support(dir);
		real_t min, max_range;
		p_shape.project_range(dir, Transform(), min, max_range);
	}
	Vector3 begin = r_in.next_vector(), end = r_in.next_vector(), point, normal;
	p_shape.intersect_segment(begin, end, point, normal);
	p_shape.get_moment_of_inertia(1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	if (p_size < 1 || p_size > 4096)
		return 0;
	Floats in{ p_data + 1, p_size - 1 };

	switch (p_data[0] % 3) {
		case 0: {
			Vector<Vector3> points;
			int count = p_data[0] / 3;
			for (int i = 0; i < count && in.more(); i++)
				points.push_back(in.next_vector());
			ConvexPolygonShapeSW hull;
			hull.set_data(points);
			query(hull, in);
		} break;
		case 1: {
			DVector<Vector3> points;
			int count = (p_data[0] / 3) * 3;
			for (int i = 0; i < count && in.more(); i++)
				points.push_back(in.next_vector());
			ConcavePolygonShapeSW soup;
			soup.set_data(points);
			int faces = DVector<Vector3>(soup.get_data()).size() / 3;
			int culled = 0;
			soup.cull(AABB(in.next_vector(), in.next_vector()), count_face, &culled);
			if (culled > faces)
				abort();
			query(soup, in);
		} break;
		case 2: {
			Dictionary d;
			d["width"] = in.next_int();
			d["depth"] = in.next_int();
			d["cell_size"] = in.next();
			DVector<real_t> heights;
			while (in.more() && heights.size() < 512)
				heights.push_back(in.next());
			d["heights"] = heights;
			HeightMapShapeSW map;
			map.set_data(d);
			if (map.is_configured() && int64_t(map.get_width()) * map.get_depth() != map.get_heights().size())
				abort();
			query(map, in);
		} break;
	}
	return 0;
}
