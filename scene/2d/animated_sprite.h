/* SpriteFrames: named frame animations (textures, a speed in frames per
 * second, a loop flag) with the playback step, shared by the 2D and 3D
 * animated sprites and kept free of anything 2D: as many frames as each time
 * step covers, the rest carried in a timeout; a speed that could not use a
 * step up (zero, negative, NaN, infinite) pauses, and a step of more than a
 * whole cycle of frames skips whole cycles arithmetically. AnimatedSprite:
 * plays one animation of a SpriteFrames in the idle pass. */
#ifndef ANIMATED_SPRITE_H
#define ANIMATED_SPRITE_H

#include "core/map.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/texture.h"

class SpriteFrames : public Resource {
	OBJ_TYPE(SpriteFrames, Resource);

	struct Anim {
		float speed = 5.0;
		bool loop = true;
		Vector<Ref<Texture>> frames;
	};

	Map<StringName, Anim> animations; // in StringName identity order

protected:
	static void _bind_methods();

	void _set_frames(const Array &p_frames);
	Array _get_frames() const { return Array(); }
	void _set_animations(const Array &p_animations);
	Array _get_animations() const;

public:
	void add_animation(const StringName &p_anim);
	bool has_animation(const StringName &p_anim) const { return animations.has(p_anim); }
	void remove_animation(const StringName &p_anim) { animations.erase(p_anim); }
	void rename_animation(const StringName &p_prev, const StringName &p_next);
	void get_animation_list(List<StringName> *r_animations) const;
	/* The animated sprites' property hints: the animation names in
	 * alphabetical order with p_current first when it is none of them, and
	 * the frame range of p_anim ("0,0,0" for an unknown animation). */
	String get_animation_hint(const StringName &p_current) const;
	String get_frame_range_hint(const StringName &p_anim) const;

	void set_animation_speed(const StringName &p_anim, float p_fps);
	float get_animation_speed(const StringName &p_anim) const;
	void set_animation_loop(const StringName &p_anim, bool p_loop);
	bool get_animation_loop(const StringName &p_anim) const;

	void add_frame(const StringName &p_anim, const Ref<Texture> &p_frame, int p_at_pos = -1);
	int get_frame_count(const StringName &p_anim) const;
	Ref<Texture> get_frame(const StringName &p_anim, int p_idx) const;
	void set_frame(const StringName &p_anim, int p_idx, const Ref<Texture> &p_frame);
	void remove_frame(const StringName &p_anim, int p_idx);
	void clear(const StringName &p_anim);
	void clear_all();

	/* One idle step of p_delta seconds of the animation p_anim from r_frame:
	 * as many frames as the step covers, the rest of the current frame's
	 * time carried in r_timeout. A speed that could not use the step up
	 * (zero, negative, NaN, infinite), an unknown animation or a negative
	 * frame leave both as they are. True when a frame began, so the picture
	 * is to be drawn again. */
	bool advance(const StringName &p_anim, float p_delta, int &r_frame, float &r_timeout) const;

	SpriteFrames();
};

class AnimatedSprite : public Node2D {
	OBJ_TYPE(AnimatedSprite, Node2D);

	Ref<SpriteFrames> frames;
	bool playing = false;
	StringName animation = "default";
	int frame = 0;
	bool centered = true;
	Point2 offset;
	float timeout = 0;
	bool hflip = false;
	bool vflip = false;
	Color modulate = Color(1, 1, 1, 1);

	void _res_changed();
	void _reset_timeout();
	void _set_playing(bool p_playing);
	bool _is_playing() const { return playing; }
	void _draw();
	/* The current frame's texture; null when there is none to show. */
	Ref<Texture> _current_texture() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();
	void _validate_property(PropertyInfo &p_property) const override;

public:
	void edit_set_pivot(const Point2 &p_pivot) override { set_offset(p_pivot); }
	Point2 edit_get_pivot() const override { return offset; }
	bool edit_has_pivot() const override { return true; }

	void set_sprite_frames(const Ref<SpriteFrames> &p_frames);
	Ref<SpriteFrames> get_sprite_frames() const { return frames; }
	void set_animation(const StringName &p_animation);
	StringName get_animation() const { return animation; }
	void play(const StringName &p_animation = StringName());
	void stop() { _set_playing(false); }
	/* Whether idle processing is on, which is what advances the frames. */
	bool is_playing() const { return is_processing(); }
	float get_timeout() const { return timeout; }

	void set_centered(bool p_center);
	bool is_centered() const { return centered; }
	void set_offset(const Point2 &p_offset);
	Point2 get_offset() const { return offset; }
	void set_flip_h(bool p_flip);
	bool is_flipped_h() const { return hflip; }
	void set_flip_v(bool p_flip);
	bool is_flipped_v() const { return vflip; }
	void set_frame(int p_frame);
	int get_frame() const { return frame; }
	void set_modulate(const Color &p_color);
	Color get_modulate() const { return modulate; }

	Rect2 get_item_rect() const override;
	String get_configuration_warning() const override { return String(); }

	AnimatedSprite() {}
};

#endif // ANIMATED_SPRITE_H
