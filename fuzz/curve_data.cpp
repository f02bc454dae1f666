/* Arbitrary stored "_data" values into both curves, the way a resource file
 * hands them over: the first eight bytes pick the bake interval, the lookup
 * offsets, the tesselation's stages and tolerance; the rest is decoded as a
 * value (decode_variant, which never makes objects). A Dictionary is set as
 * it is; any other value is set as both "points" and "tilts". Whatever
 * arrives, the curve then bakes, looks up and tesselates inside its arrays,
 * with one baked tilt per baked point. */
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/io/marshalls.h"
#include "core/object_type_db.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "scene/resources/curve.h"

namespace {

// Bakes cost up to tens of thousands of points a segment at the finest
// interval; a few segments reach every path.
const int MAX_FUZZ_POINTS = 16;

float pick_interval(uint8_t p_pick) {
	const float table[] = { 5, 0.2f, 0.01f, 0, -1, NAN, INFINITY, -INFINITY, 1e-9f, 512, 1e30f };
	return table[p_pick % (sizeof(table) / sizeof(table[0]))];
}

float pick_offset(uint8_t p_pick, float p_length) {
	const float table[] = { -1, 0, 0.5f, 0.999f, 1, 2, NAN, INFINITY, 1e-7f };
	float f = table[p_pick % (sizeof(table) / sizeof(table[0]))];
	return std::isfinite(f) && f > 0 && f < 3 ? f * p_length : f;
}

template <class C>
void drive(Ref<C> p_curve, const uint8_t *p_pick) {
	if (p_curve->get_point_count() > MAX_FUZZ_POINTS)
		return;
	p_curve->set_bake_interval(pick_interval(p_pick[0]));
	float length = p_curve->get_baked_length();
	int baked = p_curve->get_baked_points().size();
	fuzz_check(baked == 0 ? p_curve->get_point_count() == 0 : baked >= 1);
	for (int i = 1; i < 4; i++) {
		p_curve->interpolate_baked(pick_offset(p_pick[i], length), false);
		p_curve->interpolate_baked(pick_offset(p_pick[i], length), true);
	}
	p_curve->interpolatef(pick_offset(p_pick[4], float(p_curve->get_point_count())));
	int stages = int(p_pick[5] % 22) - 3; // the clamp at 16 is reached too
	float tolerance = float(p_pick[6]) - 10;
	int n = p_curve->tesselate(stages, tolerance).size();
	fuzz_check(n == 0 ? p_curve->get_point_count() == 0 : n >= p_curve->get_point_count());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (fuzz_core_up(), _print_line_enabled = false, ObjectTypeDB::register_type<Curve2D>(), ObjectTypeDB::register_type<Curve3D>(), true);
	(void)ready;
	if (p_size < 8 || p_size > 20000)
		return 0;
	Variant value;
	if (decode_variant(value, p_data + 8, (int)p_size - 8) != OK)
		return 0;
	Dictionary data;
	if (value.get_type() == Variant::DICTIONARY) {
		data = value;
	} else {
		data["points"] = value;
		data["tilts"] = value;
	}

	Ref<Curve2D> c2 = memnew(Curve2D);
	c2->_set_data(data);
	drive(c2, p_data);
	c2->_set_data(c2->_get_data()); // its own stored form always loads

	Ref<Curve3D> c3 = memnew(Curve3D);
	c3->_set_data(data);
	drive(c3, p_data);
	if (c3->get_point_count() <= MAX_FUZZ_POINTS) {
		fuzz_check(c3->get_baked_tilts().size() == c3->get_baked_points().size());
		c3->interpolate_baked_tilt(pick_offset(p_data[7], c3->get_baked_length()));
	}
	int count = c3->get_point_count();
	c3->_set_data(c3->_get_data());
	fuzz_check(c3->get_point_count() == count);
	return 0;
}
