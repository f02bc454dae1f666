/* The input decoded as one value (the binary encoding, which never makes
 * objects) and set as the "data" of a fresh AnimationTreePlayer, the way a
 * scene sets it; every animation node then gets a prepared animation with
 * transform, bone, value and method tracks, the player is activated and
 * stepped a few frames, and "data" is read back and loaded into a second
 * player, which must list the same nodes. */
#include <cstdint>
#include <cstdlib>

#include "core/io/marshalls.h"
#include "core/message_queue.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/3d/skeleton.h"
#include "scene/animation/animation_tree_player.h"

namespace {

Ref<Animation> *prepared = nullptr;
MessageQueue *queue = nullptr;

// Registered after the scene level's own exit handler, so it runs first.
void tear_down() {
	delete prepared;
	if (queue)
		memdelete(queue);
}

void set_up() {
	fuzz_scene_up();
	if (!MessageQueue::get_singleton())
		queue = memnew(MessageQueue);
	Ref<Animation> a = memnew(Animation);
	a->set_length(1);
	a->set_loop(true);
	int t = a->add_track(Animation::TYPE_TRANSFORM);
	a->track_set_path(t, NodePath("Target"));
	a->transform_track_insert_key(t, 0, Vector3(), Quat(), Vector3(1, 1, 1));
	a->transform_track_insert_key(t, 1, Vector3(1, 2, 3), Quat(), Vector3(1, 1, 1));
	t = a->add_track(Animation::TYPE_TRANSFORM);
	a->track_set_path(t, NodePath("Skel:hip"));
	a->transform_track_insert_key(t, 0.5, Vector3(0, 1, 0), Quat(), Vector3(1, 1, 1));
	t = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(t, NodePath("Target:transform/scale"));
	a->track_insert_key(t, 0.25, Vector3(2, 2, 2));
	t = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(t, NodePath("Skel:visible"));
	a->value_track_set_update_mode(t, Animation::UPDATE_DISCRETE);
	a->track_insert_key(t, 0.5, true);
	t = a->add_track(Animation::TYPE_METHOD);
	a->track_set_path(t, NodePath("Target"));
	Dictionary key;
	key["method"] = "set_name";
	Array args;
	args.push_back("Target");
	key["args"] = args;
	a->track_insert_key(t, 0.5, key);
	prepared = new Ref<Animation>(a);
	atexit(tear_down);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (set_up(), _print_line_enabled = false, true);
	(void)ready;
	if (p_size > 20000)
		return 0;

	Variant data;
	if (decode_variant(data, p_data, (int)p_size) != OK)
		data = Variant();

	Node *scene = memnew(Node);
	Spatial *target = memnew(Spatial);
	target->set_name("Target");
	scene->add_child(target);
	Skeleton *skel = memnew(Skeleton);
	skel->set_name("Skel");
	skel->add_bone("hip");
	scene->add_child(skel);
	AnimationTreePlayer *player = memnew(AnimationTreePlayer);
	scene->add_child(player);

	player->set("data", data);
	List<StringName> names;
	player->get_node_list(&names);
	for (List<StringName>::Element *E = names.front(); E; E = E->next()) {
		if (player->node_get_type(E->get()) == AnimationTreePlayer::NODE_ANIMATION)
			player->animation_node_set_animation(E->get(), *prepared);
	}
	player->set_active(true);
	for (float delta : { 0.25f, 0.5f, -0.125f, 0.0f, 2.0f })
		player->advance(delta);

	const Variant saved = player->get("data");
	fuzz_check(saved.get_type() == Variant::DICTIONARY);
	AnimationTreePlayer *copy = memnew(AnimationTreePlayer);
	copy->set("data", saved);
	List<StringName> copied;
	copy->get_node_list(&copied);
	fuzz_check(copied.size() == names.size());
	memdelete(copy);

	memdelete(scene);
	MessageQueue::get_singleton()->flush();
	return 0;
}
