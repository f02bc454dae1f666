/* Sprites in 3D: flat textured rectangles drawn as one four-corner triangle
 * fan into an immediate-geometry object the sprite owns (the base of its
 * visual instance). SpriteBase3D keeps what every sprite shares and
 * coalesces redraws: any number of changes before the message queue flushes
 * draw once. Its modulate colour is multiplied down chains of nested sprites
 * and cached until a modulate above changes. Sprite3D draws a texture, a
 * region of it or one cell of its frame grid (hframes and vframes never
 * below 1); AnimatedSprite3D draws the current frame of a SpriteFrames
 * animation. The axis is always 0, 1 or 2, so drawing never leaves its
 * tables. */
#ifndef SPRITE_3D_H
#define SPRITE_3D_H

#include "core/list.h"
#include "scene/2d/animated_sprite.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/texture.h"

class SpriteBase3D : public GeometryInstance {
	OBJ_TYPE(SpriteBase3D, GeometryInstance);

public:
	enum DrawFlags : int {
		FLAG_TRANSPARENT,
		FLAG_SHADED,
		FLAG_MAX
	};

	enum AlphaCutMode : int {
		ALPHA_CUT_DISABLED,
		ALPHA_CUT_DISCARD,
		ALPHA_CUT_OPAQUE_PREPASS
	};

private:
	bool color_dirty = true;
	Color color_accum = Color(0, 0, 0, 1);

	// Linked only while both are in the tree; the entry lets a sprite leave
	// its parent's list without a search.
	SpriteBase3D *parent_sprite = nullptr;
	List<SpriteBase3D *> children;
	List<SpriteBase3D *>::Element *parent_entry = nullptr;

	bool centered = true;
	Point2 offset;
	bool hflip = false;
	bool vflip = false;
	Color modulate = Color(1, 1, 1, 1);
	float opacity = 1.0;
	Vector3::Axis axis = Vector3::AXIS_Z;
	float pixel_size = 0.01;
	AABB aabb;

	RID immediate;

	bool flags[FLAG_MAX] = { true, false };
	AlphaCutMode alpha_cut = ALPHA_CUT_DISABLED;
	bool pending_update = false;

	void _propagate_color_changed();

protected:
	void _notification(int p_what);
	static void _bind_methods();

	/* Rebuilds the immediate geometry and the bounds. */
	virtual void _draw() = 0;
	/* The product of the modulate colours of this sprite and the sprites
	 * above it. */
	Color _get_color_accum();
	/* The quad of p_texture's p_src drawn on p_dest (both in texels, before
	 * the texture maps them), p_texture_size its non-zero size. Nothing is
	 * drawn when the texture refuses the region or the destination has no
	 * area. */
	void _draw_texture_rect(const Ref<Texture> &p_texture, const Size2 &p_texture_size, const Rect2 &p_dest, const Rect2 &p_src);
	RID _get_immediate() const { return immediate; }

public:
	void set_centered(bool p_center);
	bool is_centered() const { return centered; }
	void set_offset(const Point2 &p_offset);
	Point2 get_offset() const { return offset; }
	void set_flip_h(bool p_flip);
	bool is_flipped_h() const { return hflip; }
	void set_flip_v(bool p_flip);
	bool is_flipped_v() const { return vflip; }
	void set_modulate(const Color &p_color);
	Color get_modulate() const { return modulate; }
	void set_opacity(float p_amount);
	float get_opacity() const { return opacity; }
	void set_pixel_size(float p_amount);
	float get_pixel_size() const { return pixel_size; }
	void set_axis(Vector3::Axis p_axis);
	Vector3::Axis get_axis() const { return axis; }
	void set_draw_flag(DrawFlags p_flag, bool p_enable);
	bool get_draw_flag(DrawFlags p_flag) const;
	void set_alpha_cut_mode(AlphaCutMode p_mode);
	AlphaCutMode get_alpha_cut_mode() const { return alpha_cut; }

	/* The rectangle, in texels, that the sprite covers. */
	virtual Rect2 get_item_rect() const = 0;

	/* Queues one deferred redraw; more calls before it runs add nothing. */
	void _queue_update();
	/* The deferred redraw. */
	void _im_update();

	AABB get_aabb() const override { return aabb; }
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override;

	SpriteBase3D();
	~SpriteBase3D();
};

class Sprite3D : public SpriteBase3D {
	OBJ_TYPE(Sprite3D, SpriteBase3D);

	Ref<Texture> texture;
	bool region = false;
	Rect2 region_rect;
	int frame = 0;
	int vframes = 1;
	int hframes = 1;

	/* The cells of the grid, in 64 bits: two large stored counts fit. */
	int64_t _frame_count() const { return int64_t(vframes) * hframes; }
	/* The source cell in whole texels: its size and its position. */
	void _cell(Size2i &r_size, Point2 &r_pos) const;

protected:
	void _draw() override;
	static void _bind_methods();
	void _validate_property(PropertyInfo &p_property) const override;

public:
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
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

	Rect2 get_item_rect() const override;

	Sprite3D() {}
};

class AnimatedSprite3D : public SpriteBase3D {
	OBJ_TYPE(AnimatedSprite3D, SpriteBase3D);

	Ref<SpriteFrames> frames;
	bool playing = false;
	StringName animation = "default";
	int frame = 0;
	float timeout = 0;

	void _reset_timeout();
	void _set_playing(bool p_playing);
	bool _is_playing() const { return playing; }
	/* The current frame's texture; null when there is none to show. */
	Ref<Texture> _current_texture() const;

protected:
	void _notification(int p_what);
	void _draw() override;
	static void _bind_methods();
	void _validate_property(PropertyInfo &p_property) const override;

public:
	void set_sprite_frames(const Ref<SpriteFrames> &p_frames);
	Ref<SpriteFrames> get_sprite_frames() const { return frames; }
	void set_animation(const StringName &p_animation);
	StringName get_animation() const { return animation; }
	void play(const StringName &p_animation = StringName());
	void stop();
	/* Whether idle processing is on, which is what advances the frames. */
	bool is_playing() const { return is_processing(); }
	void set_frame(int p_frame);
	int get_frame() const { return frame; }
	float get_timeout() const { return timeout; }

	void _res_changed();

	Rect2 get_item_rect() const override;
	String get_configuration_warning() const override { return String(); }

	AnimatedSprite3D() {}
};

#endif // SPRITE_3D_H
