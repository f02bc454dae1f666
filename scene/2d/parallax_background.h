/* ParallaxBackground: a canvas layer that follows the cameras of its
 * viewport instead of being moved by them. It is a member of the viewport's
 * camera group, takes a scroll offset and a zoom scale from each canvas
 * transform a current Camera2D announces, applies its base offset, base
 * scale and limits, and passes the resulting offset and scale to each of its
 * ParallaxLayer children. */
#ifndef PARALLAX_BACKGROUND_H
#define PARALLAX_BACKGROUND_H

#include "scene/main/canvas_layer.h"

class ParallaxBackground : public CanvasLayer {
	OBJ_TYPE(ParallaxBackground, CanvasLayer);

	Point2 scroll_ofs;
	float scroll_scale = 1.0;
	Point2 scroll_base_ofs;
	Point2 scroll_base_scale = Point2(1, 1);
	StringName group_name;
	Point2 limit_begin;
	Point2 limit_end;
	Point2 final_offset;
	bool ignore_camera_zoom = false;

	void _update_scroll();

protected:
	void _camera_moved(const Matrix32 &p_transform);
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_scroll_offset(const Point2 &p_ofs);
	Point2 get_scroll_offset() const { return scroll_ofs; }
	void set_scroll_scale(float p_scale) { scroll_scale = p_scale; }
	float get_scroll_scale() const { return scroll_scale; }
	void set_scroll_base_offset(const Point2 &p_ofs);
	Point2 get_scroll_base_offset() const { return scroll_base_ofs; }
	void set_scroll_base_scale(const Point2 &p_ofs);
	Point2 get_scroll_base_scale() const { return scroll_base_scale; }
	void set_limit_begin(const Point2 &p_ofs);
	Point2 get_limit_begin() const { return limit_begin; }
	void set_limit_end(const Point2 &p_ofs);
	Point2 get_limit_end() const { return limit_end; }
	void set_ignore_camera_zoom(bool p_ignore) { ignore_camera_zoom = p_ignore; }
	bool is_ignore_camera_zoom() const { return ignore_camera_zoom; }

	/* What the layers get: the last offset passed and the scale to use. */
	Point2 get_final_offset() const { return final_offset; }
	float get_layer_scale() const { return ignore_camera_zoom ? 1.0f : scroll_scale; }

	ParallaxBackground();
};

#endif // PARALLAX_BACKGROUND_H
