/* Property names and values from the input set on the 3D sprites and the
 * quad the way a scene file sets them (Object::set), then a frame of the
 * tree: the idle pass steps the animated sprite and the flush draws every
 * sprite. The input is a run of property records (a name length byte, the
 * name, a two-byte value length and the value in the binary encoding, which
 * never makes objects); a value that does not decode stands for a 64x32
 * texture, so that "texture" reaches a real picture. Each record is set on a
 * Sprite3D, an AnimatedSprite3D with two animations and a Quad, all in the
 * tree. Whatever arrives, the axis stays 0, 1 or 2, the frame grid at least
 * 1x1, the alpha-cut mode one of its three, and the animated frame inside
 * its animation (or -1 for an empty one-shot). */
#include <cstdint>
#include <cstdlib>

#include "core/message_queue.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "fuzz/support/property_records.h"
#include "scene/3d/quad.h"
#include "scene/3d/sprite_3d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"

namespace {

Ref<ImageTexture> *texture = nullptr;
Ref<SpriteFrames> *frames = nullptr;

// Registered after the scene level's own exit handler, so it runs first.
void tear_down() {
	delete frames;
	delete texture;
}

void set_up() {
	fuzz_scene_up();
	if (!MessageQueue::get_singleton())
		memnew(MessageQueue);
	texture = new Ref<ImageTexture>(memnew(ImageTexture));
	(*texture)->create(64, 32, Image::FORMAT_RGBA);
	frames = new Ref<SpriteFrames>(memnew(SpriteFrames));
	(*frames)->add_frame("default", *texture);
	(*frames)->add_frame("default", *texture);
	(*frames)->add_animation("empty");
	(*frames)->set_animation_loop("empty", false);
	atexit(tear_down);
}

void check_sprite(const SpriteBase3D *p_sprite) {
	fuzz_check(p_sprite->get_axis() >= 0 && p_sprite->get_axis() <= 2);
	fuzz_check(p_sprite->get_alpha_cut_mode() >= SpriteBase3D::ALPHA_CUT_DISABLED && p_sprite->get_alpha_cut_mode() <= SpriteBase3D::ALPHA_CUT_OPAQUE_PREPASS);
	p_sprite->get_item_rect();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (set_up(), _print_line_enabled = false, true);
	(void)ready;
	if (p_size > 20000)
		return 0;

	SceneTree *tree = memnew(SceneTree);
	tree->init();
	tree->get_root()->set_world(Ref<World>(memnew(World)));
	Sprite3D *sprite = memnew(Sprite3D);
	sprite->set_texture(*texture);
	AnimatedSprite3D *animated = memnew(AnimatedSprite3D);
	animated->set_sprite_frames(*frames);
	animated->play();
	Quad *quad = memnew(Quad);
	tree->get_root()->add_child(sprite);
	sprite->add_child(animated);
	tree->get_root()->add_child(quad);

	for_each_property_record(p_data, p_size, *texture, [&](const String &p_name, const Variant &p_value) {
		sprite->set(p_name, p_value);
		animated->set(p_name, p_value);
		quad->set(p_name, p_value);
	});
	tree->idle(0.25f);
	MessageQueue::get_singleton()->flush();

	check_sprite(sprite);
	check_sprite(animated);
	fuzz_check(sprite->get_hframes() >= 1 && sprite->get_vframes() >= 1);
	fuzz_check(quad->get_axis() >= 0 && quad->get_axis() <= 2);
	if (animated->get_sprite_frames().is_valid() && animated->get_sprite_frames()->has_animation(animated->get_animation())) {
		int count = animated->get_sprite_frames()->get_frame_count(animated->get_animation());
		fuzz_check(animated->get_frame() >= -1 && (animated->get_frame() < count || animated->get_frame() == 0));
	}
	sprite->get_aabb();
	quad->get_aabb();

	tree->finish(); // frees the nodes in it
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	return 0;
}
