/* ColorRamp: a colour gradient, a list of (offset, colour) points and a
 * lookup that interpolates linearly between the two points around an
 * offset. The list is sorted only by the lookup, and only when an operation
 * that may have broken the order cleared is_sorted. A NaN offset is refused:
 * every stored offset compares, so the sort sees a strict weak order. */
#ifndef COLOR_RAMP_H
#define COLOR_RAMP_H

#include "core/color.h"
#include "core/dvector.h"
#include "core/resource.h"
#include "core/vector.h"

class ColorRamp : public Resource {
	OBJ_TYPE(ColorRamp, Resource);

public:
	struct Point {
		float offset = 0;
		Color color = Color(0, 0, 0, 1);
		bool operator<(const Point &p_point) const { return offset < p_point.offset; }
	};

private:
	Vector<Point> points;
	bool is_sorted = true;

protected:
	static void _bind_methods();

public:
	void add_point(float p_offset, const Color &p_color);
	void remove_point(int p_index);

	/* The list itself, for direct editing; is_sorted is left as it is. */
	Vector<Point> &get_points() { return points; }
	void set_points(const Vector<Point> &p_points);

	void set_offset(int p_index, float p_offset);
	float get_offset(int p_index) const;
	void set_color(int p_index, const Color &p_color);
	Color get_color(int p_index) const;

	void set_offsets(const DVector<float> &p_offsets);
	DVector<float> get_offsets() const;
	void set_colors(const DVector<Color> &p_colors);
	DVector<Color> get_colors() const;

	/* Sorts the list first when its order may have changed. */
	Color get_color_at_offset(float p_offset);
	int get_points_count() const { return points.size(); }

	ColorRamp();
	~ColorRamp();
};

#endif // COLOR_RAMP_H
