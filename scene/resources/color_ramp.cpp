/* The colour ramp's point edits, stored arrays and lookup. Points that growing
 * the list creates have offset 0 and colour (0, 0, 0, 1). */
#include "scene/resources/color_ramp.h"

#include "core/math/math_funcs.h"
#include "core/object_type_db.h"

ColorRamp::ColorRamp() {
	points.resize(2);
	points[0].color = Color(0, 0, 0, 1);
	points[0].offset = 0;
	points[1].color = Color(1, 1, 1, 1);
	points[1].offset = 1;
}

ColorRamp::~ColorRamp() {
}

void ColorRamp::add_point(float p_offset, const Color &p_color) {
	ERR_FAIL_COND(Math::is_nan(p_offset));
	Point p;
	p.offset = p_offset;
	p.color = p_color;
	points.push_back(p);
	is_sorted = false;
}

void ColorRamp::remove_point(int p_index) {
	ERR_FAIL_INDEX(p_index, points.size());
	ERR_FAIL_COND_SQUEEZED(points.size() <= 2);
	points.remove(p_index);
}

void ColorRamp::set_points(const Vector<Point> &p_points) {
	points = p_points;
	is_sorted = false;
}

void ColorRamp::set_offset(int p_index, float p_offset) {
	ERR_FAIL_COND(p_index < 0);
	ERR_FAIL_COND(Math::is_nan(p_offset));
	if (points.size() <= p_index)
		ERR_FAIL_COND(points.resize(p_index + 1) != OK);
	points[p_index].offset = p_offset;
	is_sorted = false;
}

float ColorRamp::get_offset(int p_index) const {
	ERR_FAIL_COND_V(p_index < 0, 0);
	if (p_index >= points.size())
		return 0;
	return points[p_index].offset;
}

void ColorRamp::set_color(int p_index, const Color &p_color) {
	ERR_FAIL_COND(p_index < 0);
	if (points.size() <= p_index) {
		ERR_FAIL_COND(points.resize(p_index + 1) != OK);
		is_sorted = false;
	}
	points[p_index].color = p_color;
}

Color ColorRamp::get_color(int p_index) const {
	ERR_FAIL_COND_V(p_index < 0, Color(0, 0, 0, 1));
	if (p_index >= points.size())
		return Color(0, 0, 0, 1);
	return points[p_index].color;
}

void ColorRamp::set_offsets(const DVector<float> &p_offsets) {
	ERR_FAIL_COND(points.resize(p_offsets.size()) != OK);
	DVector<float>::Read r = p_offsets.read();
	for (int i = 0; i < points.size(); i++) {
		// A NaN would leave the list without an order; the point keeps its offset.
		ERR_CONTINUE(Math::is_nan(r[i]));
		points[i].offset = r[i];
	}
	is_sorted = false;
}

DVector<float> ColorRamp::get_offsets() const {
	DVector<float> offsets;
	offsets.resize_for_overwrite(points.size());
	if (points.size()) {
		DVector<float>::Write w = offsets.write();
		for (int i = 0; i < points.size(); i++)
			w[i] = points[i].offset;
	}
	return offsets;
}

void ColorRamp::set_colors(const DVector<Color> &p_colors) {
	if (points.size() < p_colors.size())
		is_sorted = false;
	ERR_FAIL_COND(points.resize(p_colors.size()) != OK);
	DVector<Color>::Read r = p_colors.read();
	for (int i = 0; i < points.size(); i++)
		points[i].color = r[i];
}

DVector<Color> ColorRamp::get_colors() const {
	DVector<Color> colors;
	colors.resize_for_overwrite(points.size());
	if (points.size()) {
		DVector<Color>::Write w = colors.write();
		for (int i = 0; i < points.size(); i++)
			w[i] = points[i].color;
	}
	return colors;
}

/* The search finds the last point at or below the offset without branching
 * on the comparisons, which random offsets would mispredict. It answers what
 * a three-way binary search answers: an offset equal to a point's gives that
 * colour unchanged (one of them when several are equal); one strictly between
 * two neighbours interpolates them; one outside the range gives the end
 * colour; a NaN, which compares with nothing, the colour of the middle point,
 * where such a search would stop at once. */
Color ColorRamp::get_color_at_offset(float p_offset) {
	int count = points.size();
	if (count == 0)
		return Color(0, 0, 0, 1);
	if (!is_sorted) {
		points.sort();
		is_sorted = true;
	}
	const Point *p = static_cast<const Vector<Point> &>(points).ptr();
	if (Math::is_nan(p_offset))
		return p[(count - 1) / 2].color;

	int base = 0;
	for (int n = count; n > 1;) {
		int half = n / 2;
		base = p[base + half].offset <= p_offset ? base + half : base;
		n -= half;
	}
	const Point &a = p[base];
	if (a.offset >= p_offset) // at a point, or before the first
		return a.color;
	if (base == count - 1)
		return a.color;

	const Point &b = p[base + 1];
	float t = (p_offset - a.offset) / (b.offset - a.offset);
	return Color(a.color.r + (b.color.r - a.color.r) * t,
	        a.color.g + (b.color.g - a.color.g) * t,
	        a.color.b + (b.color.b - a.color.b) * t,
	        a.color.a + (b.color.a - a.color.a) * t);
}

void ColorRamp::_bind_methods() {
	ObjectTypeDB::bind_method("add_point", &ColorRamp::add_point);
	ObjectTypeDB::bind_method("remove_point", &ColorRamp::remove_point);
	ObjectTypeDB::bind_method("set_offset", &ColorRamp::set_offset);
	ObjectTypeDB::bind_method("get_offset", &ColorRamp::get_offset);
	ObjectTypeDB::bind_method("set_color", &ColorRamp::set_color);
	ObjectTypeDB::bind_method("get_color", &ColorRamp::get_color);
	ObjectTypeDB::bind_method("interpolate", &ColorRamp::get_color_at_offset);
	ObjectTypeDB::bind_method("get_point_count", &ColorRamp::get_points_count);
	ObjectTypeDB::bind_method("set_offsets", &ColorRamp::set_offsets);
	ObjectTypeDB::bind_method("get_offsets", &ColorRamp::get_offsets);
	ObjectTypeDB::bind_method("set_colors", &ColorRamp::set_colors);
	ObjectTypeDB::bind_method("get_colors", &ColorRamp::get_colors);

	ObjectTypeDB::add_property("ColorRamp", PropertyInfo(Variant::REAL, "offsets"), "set_offsets", "get_offsets");
	ObjectTypeDB::add_property("ColorRamp", PropertyInfo(Variant::REAL, "colors"), "set_colors", "get_colors");
}
