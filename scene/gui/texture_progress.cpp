/* TextureProgress fills. The radial fill is a fan from the centre through
 * the border points of the sweep's two ends and every corner strictly inside
 * it, in ascending perimeter order; a sweep of exactly 1 draws the whole
 * texture, one of 0 nothing. The geometry is rebuilt on every draw. */
#include "scene/gui/texture_progress.h"

#include <algorithm>
#include <cmath>

#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"
#include "scene/resources/texture.h"

// Reveals part of a texture in proportion to the range's unit value, between an under and an over
// layer. _notification cuts a rectangle for the four linear modes and hands the two circular ones
// to _draw_radial. That one turns the value into an interval on a border parameter running from 0
// to 1 per turn, and _border_uv maps parameters to points in texture fractions. The angle and
// degree setters keep their values in range, and the radial code relies on this: the interval
// never leaves -1 to 2.
bool TextureProgress::_has_progress() const {
	return progress.is_valid() && progress->get_width() > 0 && progress->get_height() > 0;
}

void TextureProgress::set_under_texture(const Ref<Texture> &p_texture) {
	under = p_texture;
	update();
	minimum_size_changed();
}

void TextureProgress::set_progress_texture(const Ref<Texture> &p_texture) {
	progress = p_texture;
	update();
	minimum_size_changed();
}

void TextureProgress::set_over_texture(const Ref<Texture> &p_texture) {
	over = p_texture;
	update();
	minimum_size_changed();
}

void TextureProgress::set_fill_mode(int p_fill) {
	// A mode outside 0 to 5 is refused and the old one kept, so _notification can count on a known
	// mode.
	ERR_FAIL_INDEX(p_fill, 6);
	fill_mode = p_fill;
	update();
}

void TextureProgress::set_radial_initial_angle(float p_angle) {
	// Finite angles only: an infinite one would never wrap.
	if (!std::isfinite(p_angle))
		p_angle = 0;
	// Beyond this a float step of 360 may no longer change the value.
	if (std::fabs(p_angle) > 3600)
		p_angle = std::fmod(p_angle, 360.0f);
	// Leaves an angle from 0 to 360, both ends included: 360 itself is not folded to 0. For
	// example -90 becomes 270 and 400 becomes 40.
	while (p_angle > 360)
		p_angle -= 360;
	while (p_angle < 0)
		p_angle += 360;
	radial_initial_angle = p_angle;
	update();
}

void TextureProgress::set_fill_degrees(float p_degrees) {
	// The clamp keeps the sweep in _draw_radial at one turn or less.
	fill_degrees = MAX(MIN(p_degrees, 360.0f), 0.0f);
	update();
}

void TextureProgress::set_radial_center_offset(const Vector2 &p_offset) {
	radial_center_offset = p_offset;
	update();
}

Size2 TextureProgress::get_minimum_size() const {
	// The first layer set decides alone, in the order under, over, progress; with none set a 1x1
	// size is returned.
	if (under.is_valid())
		return under->get_size();
	if (over.is_valid())
		return over->get_size();
	if (progress.is_valid())
		return progress->get_size();
	return Size2(1, 1);
}

Point2 TextureProgress::get_relative_center() const {
	if (!_has_progress())
		return Point2();
	// The offset is in texture pixels from the middle: a 100x50 texture with offset (25, 0) gives
	// (75, 25), or (0.75, 0.5) as fractions. Clamping holds a far offset on the border.
	Point2 p = progress->get_size() / 2 + radial_center_offset;
	p.x /= float(progress->get_width());
	p.y /= float(progress->get_height());
	p.x = CLAMP(p.x, 0.0f, 1.0f);
	p.y = CLAMP(p.y, 0.0f, 1.0f);
	return p;
}

Point2 TextureProgress::unit_val_to_uv(float p_t) const {
	if (!_has_progress())
		return Point2();
	// Adds the current centre to the static mapping, after the size check that
	// get_relative_center's division needs.
	return _border_uv(p_t, get_relative_center());
}

Point2 TextureProgress::_border_uv(float p_t, const Point2 &p_center) {
	// One step of wrapping in each direction, enough for -1 to 2: -0.125 becomes 0.875, the top
	// left corner.
	if (p_t < 0)
		p_t += 1;
	if (p_t > 1)
		p_t -= 1;
	const float cfx = p_center.x;
	// Top edge, right of the centre: with the centre at x = 0.75, parameter 0.0625 gives 0.75 + 8
	// * 0.25 * 0.0625 = 0.875.
	if (p_t < 0.125f)
		return Point2(cfx + 8 * (1 - cfx) * p_t, 0);
	const double t = p_t, cx = p_center.x, cy = p_center.y;
	if (t < 0.25)
		return Point2(1, float(8 * cy * (t - 0.125)));
	if (t < 0.375)
		return Point2(1, float(cy + 8 * (1 - cy) * (t - 0.25)));
	if (t < 0.5)
		return Point2(float(1 + 8 * (1 - cx) * (0.375 - t)), 1);
	if (t < 0.625)
		return Point2(float(cx * (1 + 8 * (0.5 - t))), 1);
	if (t < 0.75)
		return Point2(0, float(1 + 8 * (1 - cy) * (0.625 - t)));
	if (t < 0.875)
		return Point2(0, float(cy + 8 * cy * (0.75 - t)));
	// The last eighth runs along the top from the left corner back to the point above the centre,
	// meeting the first piece at 1.
	return Point2(float(8 * cx * (t - 0.875)), 0);
}

void TextureProgress::_draw_radial(float p_unit, const Size2 &p_size) {
	// The sweep as a fraction of a turn: a unit value of 0.5 with 180 fill degrees gives 0.25.
	const float v = float(p_unit * (fill_degrees * 0.002777777777777778));
	// A full turn needs its own path: both ends map to the same border point, the duplicate would
	// be dropped below, and the fan would lack its closing triangle.
	if (v == 1) {
		draw_texture_rect_region(progress, Rect2(Point2(), p_size), Rect2(Point2(), p_size));
	} else if (v != 0) {
		const float start = radial_initial_angle * 0.0027777778f;
		// Clockwise adds and counter-clockwise subtracts, so the end may pass 1 or fall below 0.
		// It is left unwrapped here to keep the interval in one piece.
		const float end = fill_mode == FILL_CLOCKWISE ? start + v : start - v;
		// The four corners repeated for the turn before and the turn after, so that any interval
		// between -1 and 2 finds the corners it crosses.
		static const float corners[] = { -0.125f, -0.375f, -0.625f, -0.875f, 0.125f, 0.375f, 0.625f, 0.875f, 1.125f, 1.375f, 1.625f, 1.875f };
		const float lo = MIN(start, end), hi = MAX(start, end);
		// The two ends and the corners inside (twelve at most), sorted in
		// place as the reals they are.
		float params[14];
		int count = 0;
		params[count++] = start;
		params[count++] = end;
		for (float c : corners)
			if (c > lo && c < hi)
				params[count++] = c;
		// The ends were stored first and the table is not ascending, so the values must be sorted;
		// otherwise the polygon's outline would cross itself. With start 0 and end 0.25 the order
		// becomes 0, 0.125, 0.25.
		for (int i = 1; i < count; i++)
			for (int k = i; k > 0 && params[k] < params[k - 1]; k--)
				std::swap(params[k], params[k - 1]);
		const Point2 center = get_relative_center();
		Vector<Point2> uvs;
		Vector<Point2> points;
		uvs.resize(count + 1);
		points.resize(count + 1);
		uvs[0] = center;
		points[0] = Point2(center.x * p_size.x, center.y * p_size.y);
		int used = 1;
		for (int i = 0; i < count; i++) {
			const Point2 uv = _border_uv(params[i], center);
			// Different parameters can give the same point: with the centre on the right edge,
			// everything from 0 to 0.125 is the top right corner. Repeats, including of the centre
			// itself, are left out of the polygon.
			bool seen = false;
			for (int k = 0; k < used && !seen; k++)
				seen = uvs[k] == uv;
			if (seen)
				continue;
			uvs[used] = uv;
			points[used] = Point2(uv.x * p_size.x, uv.y * p_size.y);
			used++;
		}
		// The arrays were sized for the worst case; cut off the slots that skipped repeats left
		// unused.
		uvs.resize(used);
		points.resize(used);
		draw_polygon(points, Vector<Color>(), uvs, progress);
	}
	// In the editor a cross marks the centre. It stands outside the branches above, so it appears
	// for an empty or a full sweep as well.
	if (is_inside_tree() && get_tree()->is_editor_hint()) {
		const Point2 c = get_relative_center();
		const Point2 m = Point2(p_size.x * c.x, p_size.y * c.y).floor();
		const Color color(0.9f, 0.5f, 0.5f, 1);
		draw_line(m - Point2(8, 0), m + Point2(8, 0), color, 2);
		draw_line(m - Point2(0, 8), m + Point2(0, 8), color, 2);
	}
}

void TextureProgress::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW)
		return;
	// The order of the three steps is the stacking order: under, progress, over.
	if (under.is_valid())
		draw_texture(under, Point2());
	if (_has_progress()) {
		const Size2 s = progress->get_size();
		const double u = get_unit_value();
		Rect2 region;
		// Source and destination share one region, so the texture is uncovered in place, not
		// stretched. At u = 0.25 a 200 wide texture shows x 0 to 50 from the left, or 150 to 200
		// from the right.
		switch (fill_mode) {
			case FILL_LEFT_TO_RIGHT: region = Rect2(0, 0, float(u * s.x), s.y); break;
			case FILL_RIGHT_TO_LEFT: region = Rect2(float((1 - u) * s.x), 0, float(u * s.x), s.y); break;
			case FILL_TOP_TO_BOTTOM: region = Rect2(0, 0, s.x, float(u * s.y)); break;
			case FILL_BOTTOM_TO_TOP: region = Rect2(0, float((1 - u) * s.y), s.x, float(u * s.y)); break;
			// The radial modes leave the region empty; the test below sends them to _draw_radial.
			default: break;
		}
		if (fill_mode == FILL_CLOCKWISE || fill_mode == FILL_COUNTER_CLOCKWISE)
			_draw_radial(float(u), s);
		else
			draw_texture_rect_region(progress, region, region);
	}
	if (over.is_valid())
		draw_texture(over, Point2());
}

void TextureProgress::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("set_under_texture", &TextureProgress::set_under_texture);
	DB::bind_method("get_under_texture", &TextureProgress::get_under_texture);
	DB::bind_method("set_progress_texture", &TextureProgress::set_progress_texture);
	DB::bind_method("get_progress_texture", &TextureProgress::get_progress_texture);
	DB::bind_method("set_over_texture", &TextureProgress::set_over_texture);
	DB::bind_method("get_over_texture", &TextureProgress::get_over_texture);
	DB::bind_method("set_fill_mode", &TextureProgress::set_fill_mode);
	DB::bind_method("get_fill_mode", &TextureProgress::get_fill_mode);
	DB::bind_method("set_radial_initial_angle", &TextureProgress::set_radial_initial_angle);
	DB::bind_method("get_radial_initial_angle", &TextureProgress::get_radial_initial_angle);
	DB::bind_method("set_radial_center_offset", &TextureProgress::set_radial_center_offset);
	DB::bind_method("get_radial_center_offset", &TextureProgress::get_radial_center_offset);
	DB::bind_method("set_fill_degrees", &TextureProgress::set_fill_degrees);
	DB::bind_method("get_fill_degrees", &TextureProgress::get_fill_degrees);

	const char *type = "TextureProgress";
	DB::add_property(type, PropertyInfo(Variant::OBJECT, "texture/under", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_under_texture", "get_under_texture");
	DB::add_property(type, PropertyInfo(Variant::OBJECT, "texture/over", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_over_texture", "get_over_texture");
	DB::add_property(type, PropertyInfo(Variant::OBJECT, "texture/progress", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_progress_texture", "get_progress_texture");
	// The names follow FillMode's order, as the position is the value passed to set_fill_mode.
	DB::add_property(type, PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Left to Right,Right to Left,Top to Bottom,Bottom to Top,Clockwise,Counter Clockwise"), "set_fill_mode", "get_fill_mode");
	DB::add_property(type, PropertyInfo(Variant::REAL, "radial_fill/initial_angle", PROPERTY_HINT_RANGE, "0.0,360.0,0.1,slider"), "set_radial_initial_angle", "get_radial_initial_angle");
	DB::add_property(type, PropertyInfo(Variant::REAL, "radial_fill/fill_degrees", PROPERTY_HINT_RANGE, "0.0,360.0,0.1,slider"), "set_fill_degrees", "get_fill_degrees");
	DB::add_property(type, PropertyInfo(Variant::VECTOR2, "radial_fill/center_offset"), "set_radial_center_offset", "get_radial_center_offset");

	BIND_CONSTANT(FILL_LEFT_TO_RIGHT);
	BIND_CONSTANT(FILL_RIGHT_TO_LEFT);
	BIND_CONSTANT(FILL_TOP_TO_BOTTOM);
	BIND_CONSTANT(FILL_BOTTOM_TO_TOP);
	BIND_CONSTANT(FILL_CLOCKWISE);
	BIND_CONSTANT(FILL_COUNTER_CLOCKWISE);
}
