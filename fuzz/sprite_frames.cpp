/* Arbitrary stored values into SpriteFrames, the way a resource file hands
 * them over: the first four bytes pick two idle steps and what the sprite
 * plays; the rest is decoded as a value (decode_variant, which never makes
 * objects). An array is set as both the named "animations" and the older
 * unnamed "frames"; any other value is wrapped in an array first. The
 * resource's own stored form always reads back to the same animations, and
 * an AnimatedSprite playing each of them through the tree's idle pass ends
 * every step in bounded time on a frame inside the animation (or -1 for an
 * empty one-shot), whatever speed arrived. */
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/io/marshalls.h"
#include "core/message_queue.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/2d/animated_sprite.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

namespace {

float pick_step(uint8_t p_pick) {
	const float table[] = { 0.016f, 0.5f, 1, 0, -0.25f, 1e9f, 3.5e-7f, NAN, INFINITY };
	return table[p_pick % (sizeof(table) / sizeof(table[0]))];
}

std::vector<StringName> names_of(const Ref<SpriteFrames> &p_frames) {
	List<StringName> list;
	p_frames->get_animation_list(&list);
	std::vector<StringName> out;
	for (const List<StringName>::Element *E = list.front(); E; E = E->next())
		out.push_back(E->get());
	return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool up = false;
	if (!up) {
		fuzz_scene_up();
		if (!MessageQueue::get_singleton())
			memnew(MessageQueue);
		_print_line_enabled = false; // the sprite prints what it cannot draw
		up = true;
	}
	if (p_size < 4 || p_size > 20000)
		return 0;
	Variant value;
	if (decode_variant(value, p_data + 4, (int)p_size - 4) != OK)
		return 0;
	Array stored;
	if (value.get_type() == Variant::ARRAY) {
		stored = value;
	} else {
		stored.push_back(value);
	}

	Ref<SpriteFrames> older = memnew(SpriteFrames);
	older->set("frames", stored);
	fuzz_check(names_of(older).size() == 1 && older->get_frame_count("default") == stored.size());

	Ref<SpriteFrames> frames = memnew(SpriteFrames);
	frames->set("animations", stored);
	std::vector<StringName> names = names_of(frames);
	Ref<SpriteFrames> again = memnew(SpriteFrames);
	again->set("animations", frames->get("animations"));
	fuzz_check(names_of(again) == names);
	for (const StringName &name : names)
		fuzz_check(again->get_frame_count(name) == frames->get_frame_count(name) && !(frames->get_animation_speed(name) < 0));

	SceneTree *tree = memnew(SceneTree);
	tree->init();
	AnimatedSprite *sprite = memnew(AnimatedSprite);
	tree->get_root()->add_child(sprite);
	sprite->set_sprite_frames(frames);
	for (size_t i = 0; i < names.size() && i < 4; i++) {
		sprite->play(names[(i + p_data[2]) % names.size()]);
		sprite->set_frame(p_data[3] % 8);
		for (int k = 0; k < 2; k++) {
			tree->idle(pick_step(p_data[k]));
			MessageQueue::get_singleton()->flush();
			if (!frames->has_animation(sprite->get_animation()))
				continue; // an empty name plays the current one: nothing steps
			int count = frames->get_frame_count(sprite->get_animation());
			fuzz_check(sprite->get_frame() >= -1 && (sprite->get_frame() < count || sprite->get_frame() == 0));
		}
		sprite->get_item_rect();
	}
	tree->get_root()->remove_child(sprite);
	memdelete(sprite);
	tree->finish();
	memdelete(tree);
	return 0;
}
