/* TextureProgress: a Range shown with textures: `under`, the part of
 * `progress` its unit value reveals (linearly from an edge, or radially as a
 * sector around a centre point), then `over`. A progress texture of zero
 * width or height counts as none: only `under` and `over` are drawn and the
 * radial helpers answer (0, 0), so nothing divides by its size. */
#ifndef TEXTURE_PROGRESS_H
#define TEXTURE_PROGRESS_H

#include "scene/gui/range.h"

class TextureProgress : public Range {
	OBJ_TYPE(TextureProgress, Range);

public:
	enum FillMode : int {
		FILL_LEFT_TO_RIGHT,
		FILL_RIGHT_TO_LEFT,
		FILL_TOP_TO_BOTTOM,
		FILL_BOTTOM_TO_TOP,
		FILL_CLOCKWISE,
		FILL_COUNTER_CLOCKWISE
	};

private:
	Ref<Texture> under;
	Ref<Texture> progress;
	Ref<Texture> over;
	int fill_mode = FILL_LEFT_TO_RIGHT;
	float radial_initial_angle = 0;
	float fill_degrees = 360;
	Vector2 radial_center_offset;

	/* A progress texture with an area to reveal. */
	bool _has_progress() const;
	void _draw_radial(float p_unit, const Size2 &p_size);
	static Point2 _border_uv(float p_t, const Point2 &p_center);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_under_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_under_texture() const { return under; }
	void set_progress_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_progress_texture() const { return progress; }
	void set_over_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_over_texture() const { return over; }
	void set_fill_mode(int p_fill);
	int get_fill_mode() const { return fill_mode; }
	void set_radial_initial_angle(float p_angle);
	float get_radial_initial_angle() const { return radial_initial_angle; }
	void set_fill_degrees(float p_degrees);
	float get_fill_degrees() const { return fill_degrees; }
	void set_radial_center_offset(const Vector2 &p_offset);
	Vector2 get_radial_center_offset() const { return radial_center_offset; }

	/* The radial fill's centre in texture fractions, clamped into it. */
	Point2 get_relative_center() const;
	/* The border point of perimeter parameter p_t, clockwise from the top
	 * point above the centre, in texture fractions. */
	Point2 unit_val_to_uv(float p_t) const;

	Size2 get_minimum_size() const override;

	TextureProgress() {}
};

#endif // TEXTURE_PROGRESS_H
