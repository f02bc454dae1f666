/* Sprite: one texture, or one rectangle of it (an explicit region or a cell
 * of an hframes x vframes sheet), drawn in the node's own space, centred or
 * not, offset, mirrored and tinted. ViewportSprite: the render-target texture
 * of a viewport named by a path, drawn whole and redrawn whenever the
 * viewport says its texture changed. Both draw in floating point and report
 * whole-pixel item rectangles (SpritePixels, shared with AnimatedSprite);
 * hframes and vframes never drop below 1. */
#ifndef SPRITE_H
#define SPRITE_H

#include "scene/2d/node_2d.h"
#include "scene/resources/texture.h"

/* The whole-pixel rules of the sprite nodes: sizes truncated toward zero
 * (saturating, so a stored size of any magnitude is defined), centring by
 * integer halves, a (0, 0) item size shown as (1, 1), and the position floor
 * of the project's 2D pixel snap. */
namespace SpritePixels {
Size2i whole(const Size2 &p_size);
/* p_offset less the integer halves of p_size when centred. */
Point2 origin(const Size2i &p_size, const Point2 &p_offset, bool p_centered);
Rect2 item_rect(const Size2i &p_size, const Point2 &p_offset, bool p_centered);
/* Floored when "display/use_2d_pixel_snap" was on at start-up. */
Point2 snap(const Point2 &p_pos);
/* A destination with its width and height negated for the flips. */
Rect2 flipped(Rect2 p_rect, bool p_flip_h, bool p_flip_v);
} // namespace SpritePixels

class Sprite : public Node2D {
	OBJ_TYPE(Sprite, Node2D);

	Ref<Texture> texture;
	bool centered = true;
	Point2 offset;
	bool hflip = false;
	bool vflip = false;
	bool region = false;
	Rect2 region_rect;
	int frame = 0;
	int vframes = 1;
	int hframes = 1;
	Color modulate = Color(1, 1, 1, 1);

	/* The cells of the sheet, in 64 bits: two stored counts of 10^5 fit. */
	int64_t _frame_count() const { return int64_t(vframes) * hframes; }

protected:
	void _notification(int p_what);
	static void _bind_methods();
	void _validate_property(PropertyInfo &p_property) const override;

public:
	void edit_set_pivot(const Point2 &p_pivot) override { set_offset(p_pivot); }
	Point2 edit_get_pivot() const override { return offset; }
	bool edit_has_pivot() const override { return true; }

	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_centered(bool p_center);
	bool is_centered() const { return centered; }
	void set_offset(const Point2 &p_offset);
	Point2 get_offset() const { return offset; }
	void set_flip_h(bool p_flip);
	bool is_flipped_h() const { return hflip; }
	void set_flip_v(bool p_flip);
	bool is_flipped_v() const { return vflip; }
	void set_region(bool p_region);
	bool is_region() const { return region; }
	void set_region_rect(const Rect2 &p_region_rect);
	Rect2 get_region_rect() const { return region_rect; }
	void set_frame(int p_frame);
	int get_frame() const { return frame; }
	void set_vframes(int p_amount);
	int get_vframes() const { return vframes; }
	void set_hframes(int p_amount);
	int get_hframes() const { return hframes; }
	void set_modulate(const Color &p_color);
	Color get_modulate() const { return modulate; }

	Rect2 get_item_rect() const override;

	Sprite() {}
};

class ViewportSprite : public Node2D {
	OBJ_TYPE(ViewportSprite, Node2D);

	Ref<Texture> texture; // the viewport's render-target texture while resolved
	uint32_t viewport_id = 0; // that viewport, looked up at each use
	NodePath viewport_path;
	bool centered = true;
	Point2 offset;
	Color modulate = Color(1, 1, 1, 1);

	void _resolve();
	void _unresolve();
	/* The held texture while its viewport lives; null otherwise. */
	const Texture *_live_texture() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void edit_set_pivot(const Point2 &p_pivot) override { set_offset(p_pivot); }
	Point2 edit_get_pivot() const override { return offset; }
	bool edit_has_pivot() const override { return true; }

	void set_viewport_path(const NodePath &p_viewport);
	NodePath get_viewport_path() const { return viewport_path; }
	void set_centered(bool p_center);
	bool is_centered() const { return centered; }
	void set_offset(const Point2 &p_offset);
	Point2 get_offset() const { return offset; }
	void set_modulate(const Color &p_color);
	Color get_modulate() const { return modulate; }

	Rect2 get_item_rect() const override;
	String get_configuration_warning() const override { return String(); }

	ViewportSprite() {}
};

#endif // SPRITE_H
