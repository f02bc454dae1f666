/* SpriteFrames' table, its stored forms (the named "animations" and the
 * older unnamed "frames", read into "default") and AnimatedSprite's playback,
 * drawing and item rectangle. Stored data reaches the table only through
 * checks: an element missing a key is skipped with a report, and so is one
 * with a negative speed, which set_animation_speed refuses too. */
#include "scene/2d/animated_sprite.h"

#include <cmath>

#include "core/core_string_names.h"
#include "core/object_type_db.h"
#include "core/print_string.h"
#include "scene/2d/sprite.h"
#include "scene/scene_string_names.h"

/* SpriteFrames */

SpriteFrames::SpriteFrames() {
	// A new resource thus starts with an empty "default" animation, ready to take frames.
	clear_all();
}

void SpriteFrames::add_animation(const StringName &p_anim) {
	// A name already in the table is refused, so adding can't wipe the frames of an existing
	// animation.
	ERR_FAIL_COND(animations.has(p_anim));
	animations[p_anim] = Anim();
}

void SpriteFrames::rename_animation(const StringName &p_prev, const StringName &p_next) {
	ERR_FAIL_COND(!animations.has(p_prev));
	// This also refuses renaming an animation to its own name, so the erase below never meets its
	// own target.
	ERR_FAIL_COND(animations.has(p_next));
	// The copy must come before the erase, which destroys the stored entry.
	Anim anim = animations[p_prev];
	animations.erase(p_prev);
	animations[p_next] = anim;
}

void SpriteFrames::get_animation_list(List<StringName> *r_animations) const {
	// Names are appended in the map's order and r_animations is not cleared first.
	// get_animation_hint doesn't rely on that order and sorts the names itself.
	for (const Map<StringName, Anim>::Element *E = animations.front(); E; E = E->next())
		r_animations->push_back(E->key());
}

// Builds the comma-separated choices for the editor. With "run" and "idle" in the table, a current
// "run" gives "idle,run", while a current "jump", which is not there, is put in front:
// "jump,idle,run". The editor can then still show the value the sprite holds.
String SpriteFrames::get_animation_hint(const StringName &p_current) const {
	List<StringName> names;
	get_animation_list(&names);
	names.sort_custom<StringName::AlphCompare>();
	String hint;
	bool current_found = false;
	for (const List<StringName>::Element *E = names.front(); E; E = E->next()) {
		if (E != names.front())
			hint += ",";
		hint += E->get();
		current_found = current_found || E->get() == p_current;
	}
	if (!current_found)
		hint = names.empty() ? String(p_current) : String(p_current) + "," + hint;
	return hint;
}

String SpriteFrames::get_frame_range_hint(const StringName &p_anim) const {
	// The parts are the lowest index, the highest index and the step: four frames give "0,3,1".
	// The has_animation check comes first because get_frame_count reports an error for an unknown
	// name.
	return has_animation(p_anim) ? "0," + itos(get_frame_count(p_anim) - 1) + ",1" : "0,0,0";
}

void SpriteFrames::set_animation_speed(const StringName &p_anim, float p_fps) {
	// Zero is accepted: it pauses the animation, as advance does nothing at that speed.
	ERR_FAIL_COND_SQUEEZED(p_fps < 0);
	Map<StringName, Anim>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND(!E);
	E->get().speed = p_fps;
}

float SpriteFrames::get_animation_speed(const StringName &p_anim) const {
	const Map<StringName, Anim>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND_V(!E, 0);
	return E->get().speed;
}

void SpriteFrames::set_animation_loop(const StringName &p_anim, bool p_loop) {
	Map<StringName, Anim>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND(!E);
	E->get().loop = p_loop;
}

bool SpriteFrames::get_animation_loop(const StringName &p_anim) const {
	const Map<StringName, Anim>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND_V(!E, false);
	return E->get().loop;
}

void SpriteFrames::add_frame(const StringName &p_anim, const Ref<Texture> &p_frame, int p_at_pos) {
	Map<StringName, Anim>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND(!E);
	Vector<Ref<Texture>> &list = E->get().frames;
	// Only a position of an existing frame inserts before it; anything else appends. With three
	// frames, 1 inserts before the second, while 3, 10 and the bound default of -1 all append.
	if (p_at_pos >= 0 && p_at_pos < list.size())
		list.insert(p_at_pos, p_frame);
	else
		list.push_back(p_frame);
	// The signal reaches each sprite that shows this resource through _res_changed, which checks
	// its frame index again and redraws.
	emit_changed();
}

int SpriteFrames::get_frame_count(const StringName &p_anim) const {
	const Map<StringName, Anim>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND_V(!E, 0);
	return E->get().frames.size();
}

Ref<Texture> SpriteFrames::get_frame(const StringName &p_anim, int p_idx) const {
	const Map<StringName, Anim>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND_V(!E, Ref<Texture>());
	ERR_FAIL_COND_SQUEEZED_V(p_idx < 0, Ref<Texture>());
	const Vector<Ref<Texture>> &list = E->get().frames;
	// An index past the end gives a null texture without a report, unlike a negative one. _draw
	// leans on this, as it doesn't compare its frame with the count.
	if (p_idx >= list.size())
		return Ref<Texture>();
	return list[p_idx];
}

void SpriteFrames::set_frame(const StringName &p_anim, int p_idx, const Ref<Texture> &p_frame) {
	Map<StringName, Anim>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND(!E);
	ERR_FAIL_COND_SQUEEZED(p_idx < 0);
	Vector<Ref<Texture>> &list = E->get().frames;
	// This only replaces a frame and never grows the list; an index past the end is ignored in
	// silence.
	if (p_idx >= list.size())
		return;
	list[p_idx] = p_frame;
}

void SpriteFrames::remove_frame(const StringName &p_anim, int p_idx) {
	Map<StringName, Anim>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND(!E);
	E->get().frames.remove(p_idx); // reports a bad index itself
	// A sprite that stood on the last frame may now point past the end; the signal makes it pull
	// its index back.
	emit_changed();
}

void SpriteFrames::clear(const StringName &p_anim) {
	Map<StringName, Anim>::Element *E = animations.find(p_anim);
	ERR_FAIL_COND(!E);
	// Only the frames go; the animation keeps its name, speed and loop flag.
	E->get().frames.clear();
	emit_changed();
}

void SpriteFrames::clear_all() {
	animations.clear();
	// Putting "default" back keeps the table from being empty, which _set_frames needs when it
	// takes the first entry.
	animations[StringName("default")] = Anim();
}

// Moves a caller's playback state on by p_delta seconds: r_frame is the current index and
// r_timeout the time it still has to show. The result is true when a frame began, even if its
// index is the same as before. At speed 4 a frame lasts 0.25 s; from frame 0 of 4 with 0.25 s
// left, a step of 0.625 s uses up frame 0 and frame 1 and ends in frame 2 with 0.125 s to go.
bool SpriteFrames::advance(const StringName &p_anim, float p_delta, int &r_frame, float &r_timeout) const {
	const Map<StringName, Anim>::Element *E = animations.find(p_anim);
	// A negative index is what this function leaves behind for a non-looping animation without
	// frames (count - 1 is -1), so such an animation stops here on later calls.
	if (!E || r_frame < 0)
		return false;
	const Anim &anim = E->get();
	const float speed = anim.speed;
	// Zero pauses; a negative, NaN or infinite speed would never use the
	// step up (a negative timeout grows what is left, 1/inf is a zero step).
	if (!(speed > 0) || !std::isfinite(speed))
		return false;
	float remaining = p_delta;
	if (remaining == 0 || !std::isfinite(remaining))
		return false;
	const int count = anim.frames.size();
	const bool loop = anim.loop;
	const float period = 1 / speed;
	if (!(period > 0))
		return false; // the loop below needs a step that uses time up
	bool began = false;

	// The current frame's time first; what is left is also kept exactly, as
	// a step can be far longer than a frame.
	double left = remaining;
	if (r_timeout > 0) {
		float step = MIN(r_timeout, remaining);
		r_timeout -= step;
		remaining -= step;
		left -= step;
	}
	// Whole cycles of frames leave a looping animation where it is and a
	// non-looping one on its last frame: they are skipped in one go, so the
	// loop below runs for less than a cycle, however fast the animation.
	const double cycle = double(MAX(count, 1)) * period;
	// Being here means the current frame's time is used up, as something is left after it. With 4
	// frames at speed 4 a cycle is 1 s: 2.375 s left becomes 0.375 s, and the loop below plays
	// only that. The remainder is taken from the double, since rounding to float over many cycles
	// would shift the frame on which playback lands.
	if (left > cycle) {
		double rest = std::fmod(left, cycle);
		if (!loop)
			r_frame = count - 1;
		else if (count == 0)
			r_frame = 0;
		else if (r_frame > count - 1)
			r_frame = count - 1;
		// The remainder can be exactly 0. The loop is then skipped, r_timeout stays at 0 and the
		// next call begins the following frame.
		remaining = float(rest);
		began = true;
	}
	while (remaining != 0) {
		// A timeout of 0 also comes from _reset_timeout at speed 0, so once the speed is raised
		// the next step moves straight on to a new frame.
		if (r_timeout <= 0) {
			r_timeout = period;
			// The >= also catches an index past the end, after frames were removed: it goes to 0
			// when looping, else to the last frame. A non-looping animation stays on that frame
			// but still starts a new period each time, so advance keeps answering true.
			if (r_frame >= count - 1)
				r_frame = loop ? 0 : count - 1;
			else
				r_frame++;
			began = true;
		}
		float step = MIN(r_timeout, remaining);
		r_timeout -= step;
		float left = remaining - step;
		// A step below the precision of what is left would never use it up.
		remaining = left == remaining ? 0 : left;
	}
	return began;
}

/* The stored forms. */

void SpriteFrames::_set_frames(const Array &p_frames) {
	clear_all();
	// After clear_all the only entry is "default", so the first one is it. Its speed and loop flag
	// stay at Anim's defaults, because the older form holds only textures.
	Anim &anim = animations.front()->get();
	anim.frames.resize(p_frames.size());
	for (int i = 0; i < p_frames.size(); i++)
		anim.frames[i] = p_frames[i];
}

void SpriteFrames::_set_animations(const Array &p_animations) {
	// Unlike clear_all, this doesn't put "default" back: the table holds just what the array gives
	// and may end up empty.
	animations.clear();
	for (int i = 0; i < p_animations.size(); i++) {
		Dictionary d = p_animations[i];
		ERR_CONTINUE(!d.has("name"));
		ERR_CONTINUE(!d.has("speed"));
		ERR_CONTINUE(!d.has("loop"));
		ERR_CONTINUE(!d.has("frames"));
		// The entry is filled apart from the table and stored as the last step, so a skipped
		// element leaves nothing half-read behind.
		Anim anim;
		anim.speed = d["speed"];
		// A negative speed could never use up a time step; the setter refuses it too.
		ERR_CONTINUE_TEXT(anim.speed < 0, "speed<0");
		anim.loop = d["loop"];
		Array list = d["frames"];
		anim.frames.resize(list.size());
		for (int j = 0; j < list.size(); j++)
			anim.frames[j] = list[j]; // null unless it is a texture
		StringName name = d["name"];
		// When a name occurs twice, the later element replaces the earlier one.
		animations[name] = anim;
	}
}

// Writes the four keys that _set_animations insists on. A key added or renamed on one side must
// change on the other too, or stored animations are skipped on loading.
Array SpriteFrames::_get_animations() const {
	Array out;
	for (const Map<StringName, Anim>::Element *E = animations.front(); E; E = E->next()) {
		Dictionary d;
		d["name"] = E->key();
		d["speed"] = E->get().speed;
		d["loop"] = E->get().loop;
		Array list;
		for (int i = 0; i < E->get().frames.size(); i++)
			list.push_back(E->get().frames[i]);
		d["frames"] = list;
		out.push_back(d);
	}
	return out;
}

void SpriteFrames::_bind_methods() {
	ObjectTypeDB::bind_method("add_animation", &SpriteFrames::add_animation);
	ObjectTypeDB::bind_method("has_animation", &SpriteFrames::has_animation);
	ObjectTypeDB::bind_method("remove_animation", &SpriteFrames::remove_animation);
	ObjectTypeDB::bind_method("rename_animation", &SpriteFrames::rename_animation);
	ObjectTypeDB::bind_method("set_animation_speed", &SpriteFrames::set_animation_speed);
	ObjectTypeDB::bind_method("get_animation_speed", &SpriteFrames::get_animation_speed);
	ObjectTypeDB::bind_method("set_animation_loop", &SpriteFrames::set_animation_loop);
	ObjectTypeDB::bind_method("get_animation_loop", &SpriteFrames::get_animation_loop);
	// The bound -1 lets a script leave out the position and append.
	ObjectTypeDB::bind_method("add_frame", &SpriteFrames::add_frame, -1);
	ObjectTypeDB::bind_method("get_frame_count", &SpriteFrames::get_frame_count);
	ObjectTypeDB::bind_method("get_frame", &SpriteFrames::get_frame);
	ObjectTypeDB::bind_method("set_frame", &SpriteFrames::set_frame);
	ObjectTypeDB::bind_method("remove_frame", &SpriteFrames::remove_frame);
	ObjectTypeDB::bind_method("clear", &SpriteFrames::clear);
	ObjectTypeDB::bind_method("clear_all", &SpriteFrames::clear_all);
	ObjectTypeDB::bind_method("_set_frames", &SpriteFrames::_set_frames);
	ObjectTypeDB::bind_method("_get_frames", &SpriteFrames::_get_frames);
	ObjectTypeDB::bind_method("_set_animations", &SpriteFrames::_set_animations);
	ObjectTypeDB::bind_method("_get_animations", &SpriteFrames::_get_animations);

	// The older form is read, never written.
	ObjectTypeDB::add_property("SpriteFrames", PropertyInfo(Variant::ARRAY, "frames", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORE_IF_NONZERO), "_set_frames", "_get_frames");
	ObjectTypeDB::add_property("SpriteFrames", PropertyInfo(Variant::ARRAY, "animations", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_STORE_IF_NONZERO), "_set_animations", "_get_animations");
}

/* AnimatedSprite */

void AnimatedSprite::_reset_timeout() {
	if (frames.is_valid() && frames->has_animation(animation)) {
		float speed = frames->get_animation_speed(animation);
		// The full time of one frame, 0.2 s at speed 5. Speed 0 would divide by zero and gives 0
		// instead.
		timeout = speed > 0 ? 1 / speed : 0;
		return;
	}
	timeout = 0;
}

void AnimatedSprite::set_frame(int p_frame) {
	// Without frames the request is dropped and the old index stays, as there is no count to check
	// it against.
	if (frames.is_null())
		return;
	if (frames->has_animation(animation)) {
		int count = frames->get_frame_count(animation);
		// An animation without frames turns any index from 0 up into -1, which the next check
		// raises to 0. For an unknown animation only that lower bound applies.
		if (p_frame >= count)
			p_frame = count - 1;
	}
	if (p_frame < 0)
		p_frame = 0;
	// Setting the same frame again gives no signal and no fresh timeout, so callers that need a
	// redraw or a reset do it themselves.
	if (frame == p_frame)
		return;
	frame = p_frame;
	if (playing)
		_reset_timeout();
	update();
	// Sent last, when the index and the timeout already agree. Playback writes the index through
	// advance and doesn't pass here.
	emit_signal(SceneStringNames::get_singleton()->frame_changed);
}

void AnimatedSprite::set_animation(const StringName &p_animation) {
	if (animation == p_animation)
		return;
	// Stored before the calls below, which look up the speed and the frame count by this name.
	animation = p_animation;
	if (playing)
		_reset_timeout();
	// When the sprite is already on frame 0 this returns early, which is why the timeout and the
	// redraw are handled here as well.
	set_frame(0);
	update();
}

void AnimatedSprite::_set_playing(bool p_playing) {
	// Playing a sprite that already plays keeps its timeout, so repeated calls can't hold it on
	// one frame.
	if (playing == p_playing)
		return;
	playing = p_playing;
	if (playing)
		_reset_timeout();
	// Playback runs on NOTIFICATION_PROCESS, so processing is on only while playing. Stopping
	// leaves the frame as it is.
	set_process(playing);
}

void AnimatedSprite::play(const StringName &p_animation) {
	// Without a name, play goes on with the current animation from its current frame; a different
	// name starts at frame 0 through set_animation.
	if (p_animation != StringName())
		set_animation(p_animation);
	_set_playing(true);
}

void AnimatedSprite::set_sprite_frames(const Ref<SpriteFrames> &p_frames) {
	const StringName &changed = CoreStringNames::get_singleton()->changed;
	// The old resource is disconnected before the reference is replaced; otherwise its later
	// changes would still call this sprite. Setting the same resource again also works, as it is
	// disconnected and then connected anew.
	if (frames.is_valid())
		frames->disconnect(changed, this, "_res_changed");
	frames = p_frames;
	if (frames.is_valid()) {
		frames->connect(changed, this, "_res_changed");
		// Assigning the index to itself fits it to the new frame count. With no frames set_frame
		// would do nothing, hence the direct 0 in the other branch.
		set_frame(frame);
	} else {
		frame = 0;
	}
	if (playing)
		_reset_timeout();
	update();
	update_configuration_warning();
}

void AnimatedSprite::_res_changed() {
	// Not a no-op: after frames were removed this pulls the index into range. If the index still
	// fits, set_frame returns early, so the redraw is asked for separately.
	set_frame(frame);
	update();
}

Ref<Texture> AnimatedSprite::_current_texture() const {
	// has_animation must be tested before get_frame_count, which reports an error for an unknown
	// name. Any state without a picture gives a null reference in silence, which suits
	// get_item_rect.
	if (frames.is_null() || !frames->has_animation(animation) || frame < 0 || frame >= frames->get_frame_count(animation))
		return Ref<Texture>();
	return frames->get_frame(animation, frame);
}

void AnimatedSprite::_draw() {
	if (frames.is_null()) {
		print_line("no draw no faemos");
		return;
	}
	if (frame < 0) {
		print_line("no draw frame <0");
		return;
	}
	if (!frames->has_animation(animation)) {
		print_line("no draw no anim: " + String(animation));
		return;
	}
	// An index past the end ends in the null branch below, as get_frame answers it with a null
	// texture.
	Ref<Texture> texture = frames->get_frame(animation, frame);
	if (texture.is_null()) {
		print_line("no draw texture is null");
		return;
	}
	Size2i size = SpritePixels::whole(texture->get_size());
	Point2 pos = SpritePixels::snap(SpritePixels::origin(size, offset, centered));
	// Flipping acts on the destination alone; the source region is the whole texture either way.
	Rect2 dest = SpritePixels::flipped(Rect2(pos, Size2(size.x, size.y)), hflip, vflip);
	texture->draw_rect_region(get_canvas_item(), dest, Rect2(Point2(), texture->get_size()), modulate, false);
}

void AnimatedSprite::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_PROCESS: {
			// frame and timeout are passed by reference and changed in place, and a redraw is
			// asked for only when a frame began.
			if (frames.is_valid() && frames->advance(animation, get_process_delta_time(), frame, timeout))
				update();
		} break;
		case NOTIFICATION_DRAW: {
			_draw();
		} break;
	}
}

void AnimatedSprite::set_centered(bool p_center) {
	centered = p_center;
	update();
	// centered and offset take part in get_item_rect, so these two setters announce a new
	// rectangle. The flips and the colour don't enter it and only redraw.
	item_rect_changed(true);
}

void AnimatedSprite::set_offset(const Point2 &p_offset) {
	offset = p_offset;
	update();
	item_rect_changed(true);
}

void AnimatedSprite::set_flip_h(bool p_flip) {
	hflip = p_flip;
	update();
}

void AnimatedSprite::set_flip_v(bool p_flip) {
	vflip = p_flip;
	update();
}

void AnimatedSprite::set_modulate(const Color &p_color) {
	modulate = p_color;
	update();
}

Rect2 AnimatedSprite::get_item_rect() const {
	Ref<Texture> texture = animation == StringName() ? Ref<Texture>() : _current_texture();
	// With no texture to measure, the base class gives the rectangle.
	if (texture.is_null())
		return Node2D::get_item_rect();
	return SpritePixels::item_rect(SpritePixels::whole(texture->get_size()), offset, centered);
}

void AnimatedSprite::_validate_property(PropertyInfo &p_property) const {
	if (frames.is_null())
		return;
	// The editor's choices depend on the resource, so they are filled in here at run time: a list
	// of names for "animation" and an index range for "frame". Without frames the hints given in
	// _bind_methods stay.
	if (p_property.name == "animation") {
		p_property.hint = PROPERTY_HINT_ENUM;
		p_property.hint_string = frames->get_animation_hint(animation);
	} else if (p_property.name == "frame") {
		p_property.hint = PROPERTY_HINT_FRAME_INDEX;
		p_property.hint_string = frames->get_frame_range_hint(animation);
	}
}

void AnimatedSprite::_bind_methods() {
	ObjectTypeDB::bind_method("set_sprite_frames", &AnimatedSprite::set_sprite_frames);
	ObjectTypeDB::bind_method("get_sprite_frames:SpriteFrames", &AnimatedSprite::get_sprite_frames);
	ObjectTypeDB::bind_method("set_animation", &AnimatedSprite::set_animation);
	ObjectTypeDB::bind_method("get_animation", &AnimatedSprite::get_animation);
	ObjectTypeDB::bind_method("_set_playing", &AnimatedSprite::_set_playing);
	ObjectTypeDB::bind_method("_is_playing", &AnimatedSprite::_is_playing);
	ObjectTypeDB::bind_method("play", &AnimatedSprite::play, StringName());
	ObjectTypeDB::bind_method("stop", &AnimatedSprite::stop);
	ObjectTypeDB::bind_method("is_playing", &AnimatedSprite::is_playing);
	ObjectTypeDB::bind_method("set_centered", &AnimatedSprite::set_centered);
	ObjectTypeDB::bind_method("is_centered", &AnimatedSprite::is_centered);
	ObjectTypeDB::bind_method("set_offset", &AnimatedSprite::set_offset);
	ObjectTypeDB::bind_method("get_offset", &AnimatedSprite::get_offset);
	ObjectTypeDB::bind_method("set_flip_h", &AnimatedSprite::set_flip_h);
	ObjectTypeDB::bind_method("is_flipped_h", &AnimatedSprite::is_flipped_h);
	ObjectTypeDB::bind_method("set_flip_v", &AnimatedSprite::set_flip_v);
	ObjectTypeDB::bind_method("is_flipped_v", &AnimatedSprite::is_flipped_v);
	ObjectTypeDB::bind_method("set_frame", &AnimatedSprite::set_frame);
	ObjectTypeDB::bind_method("get_frame", &AnimatedSprite::get_frame);
	ObjectTypeDB::bind_method("set_modulate", &AnimatedSprite::set_modulate);
	ObjectTypeDB::bind_method("get_modulate", &AnimatedSprite::get_modulate);
	ObjectTypeDB::bind_method("_res_changed", &AnimatedSprite::_res_changed);

	ObjectTypeDB::add_signal("AnimatedSprite", MethodInfo("frame_changed"));

	// The order is the stored form's: the frames before the animation and
	// the frame, "playing" after them.
	const int nz = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO;
	const int no = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONONE;
	// set_frame drops its value while there are no frames, and set_animation goes back to frame 0
	// on a new name, so a "frame" loaded before either would be lost. "playing" follows so that
	// its first timeout uses the loaded animation's speed.
	ObjectTypeDB::add_property("AnimatedSprite", PropertyInfo(Variant::OBJECT, "frames", PROPERTY_HINT_RESOURCE_TYPE, "SpriteFrames", nz), "set_sprite_frames", "get_sprite_frames");
	ObjectTypeDB::add_property("AnimatedSprite", PropertyInfo(Variant::STRING, "animation", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT), "set_animation", "get_animation");
	ObjectTypeDB::add_property("AnimatedSprite", PropertyInfo(Variant::INT, "frame", PROPERTY_HINT_FRAME_INDEX, "", nz), "set_frame", "get_frame");
	ObjectTypeDB::add_property("AnimatedSprite", PropertyInfo(Variant::BOOL, "playing", PROPERTY_HINT_NONE, "", nz), "_set_playing", "_is_playing");
	ObjectTypeDB::add_property("AnimatedSprite", PropertyInfo(Variant::BOOL, "centered", PROPERTY_HINT_NONE, "", no), "set_centered", "is_centered");
	ObjectTypeDB::add_property("AnimatedSprite", PropertyInfo(Variant::VECTOR2, "offset", PROPERTY_HINT_NONE, "", nz), "set_offset", "get_offset");
	ObjectTypeDB::add_property("AnimatedSprite", PropertyInfo(Variant::BOOL, "flip_h", PROPERTY_HINT_NONE, "", nz), "set_flip_h", "is_flipped_h");
	ObjectTypeDB::add_property("AnimatedSprite", PropertyInfo(Variant::BOOL, "flip_v", PROPERTY_HINT_NONE, "", nz), "set_flip_v", "is_flipped_v");
	ObjectTypeDB::add_property("AnimatedSprite", PropertyInfo(Variant::COLOR, "modulate", PROPERTY_HINT_NONE, "", no), "set_modulate", "get_modulate");
}
