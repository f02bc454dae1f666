/* Property names and values from the input set on an AnimationPlayer the way
 * a scene file sets them (Object::set), then every library animation played,
 * queued and stepped by the deltas the input's last bytes give, and the
 * property list read back. The input is a run of records (a name length byte,
 * the name, a two-byte value length, the value in the binary encoding, which
 * never makes objects); a value that does not decode stands for a prepared
 * animation with transform, value, bone and method tracks, so that "anims/"
 * keys reach real animations. The player must list one "anims/" entry per
 * library entry, and "playback/play" must read as text. */
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/message_queue.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "fuzz/support/property_records.h"
#include "scene/3d/skeleton.h"
#include "scene/animation/animation_player.h"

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
	int t = a->add_track(Animation::TYPE_TRANSFORM);
	a->track_set_path(t, NodePath("Target"));
	a->transform_track_insert_key(t, 0, Vector3(), Quat(), Vector3(1, 1, 1));
	a->transform_track_insert_key(t, 1, Vector3(1, 2, 3), Quat(), Vector3(1, 1, 1));
	t = a->add_track(Animation::TYPE_TRANSFORM);
	a->track_set_path(t, NodePath("Skel:hip"));
	a->transform_track_insert_key(t, 0.5, Vector3(0, 1, 0), Quat(), Vector3(1, 1, 1));
	t = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(t, NodePath("Target:transform/scale"));
	a->value_track_set_update_mode(t, Animation::UPDATE_DISCRETE);
	a->track_insert_key(t, 0.25, Vector3(2, 2, 2));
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

	Node *scene = memnew(Node);
	Spatial *target = memnew(Spatial);
	target->set_name("Target");
	scene->add_child(target);
	Skeleton *skel = memnew(Skeleton);
	skel->set_name("Skel");
	skel->add_bone("hip");
	scene->add_child(skel);
	AnimationPlayer *player = memnew(AnimationPlayer);
	scene->add_child(player);

	for_each_property_record(p_data, p_size, *prepared, [&](const String &p_name, const Variant &p_value) {
		player->set(p_name, p_value);
	});

	List<StringName> names;
	player->get_animation_list(&names);
	const uint8_t *tail = p_data + (p_size > 8 ? p_size - 8 : 0);
	const size_t tail_size = p_size > 8 ? 8 : p_size;
	for (List<StringName>::Element *E = names.front(); E; E = E->next()) {
		player->play(E->get());
		player->queue(names.front()->get());
		for (size_t i = 0; i < tail_size; i++) {
			// Deltas from -1.6 to 1.6 s, 0 included.
			player->advance((int(tail[i]) - 128) / 80.0f);
		}
		player->seek(0.3f, true);
		player->seek_delta(0.6f, 0.3f);
	}

	List<PropertyInfo> list;
	player->get_property_list(&list);
	int anims = 0;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		const String name = E->get().name;
		if (name.begins_with("anims/"))
			anims++;
		bool valid = false;
		player->get(name, &valid);
	}
	fuzz_check(anims == names.size());
	fuzz_check(player->get("playback/play").get_type() == Variant::STRING);

	memdelete(scene);
	MessageQueue::get_singleton()->flush();
	return 0;
}
