/* AnimationPlayer: the library, playback and blending, the target caches and
 * their once-per-step write-back, and the stored form. A processing step
 * raises accum_pass; the first touch of a target in a pass stores its value,
 * later touches move it toward theirs by their weight, and the write-back
 * sets each touched target once. */
#include "scene/animation/animation_player.h"

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/spatial.h"
#include "scene/animation/animation_target.h"
#include "scene/main/scene_main_loop.h"
#include "scene/scene_string_names.h"

/* "playback/play" is shown to the editor as a trigger (flag 32768) and never
 * stored: what is playing is not part of a saved scene. */
static const uint32_t PLAY_TRIGGER_USAGE = PROPERTY_USAGE_EDITOR | 32768;

/* Library */

/* An animation's use count is the number of its entries' names. */
void AnimationPlayer::_ref_anim(const Ref<Animation> &p_anim, const StringName &p_name) {
	// One animation may be filed under several names. For "walk" and then "run" the first call
	// connects "changed" and the second just adds its name, so an edit clears the caches once and
	// not once per name.
	Map<Ref<Animation>, EntryNames>::Element *E = used_anims.find(p_anim);
	if (E) {
		E->get().insert(p_name);
		return;
	}
	used_anims[p_anim].insert(p_name);
	Ref<Animation>(p_anim)->connect(SceneStringNames::get_singleton()->changed, this, "_animation_changed");
}

void AnimationPlayer::_unref_anim(const Ref<Animation> &p_anim, const StringName &p_name) {
	Map<Ref<Animation>, EntryNames>::Element *E = used_anims.find(p_anim);
	ERR_FAIL_COND(!E);
	E->get().erase(p_name);
	// When the last name goes, the connection goes with it, and so does the map's key, which is
	// itself a reference to the animation. Callers run this before they overwrite or erase their
	// entry, so the entry still holds the animation p_anim refers to.
	if (E->get().empty()) {
		Ref<Animation>(p_anim)->disconnect(SceneStringNames::get_singleton()->changed, this, "_animation_changed");
		used_anims.erase(E);
	}
}

Error AnimationPlayer::add_animation(const StringName &p_name, const Ref<Animation> &p_animation) {
	ERR_FAIL_COND_V(p_animation.is_null(), ERR_INVALID_PARAMETER);
	// A step walks the entry's animation; replacing it then would free it under the step.
	ERR_FAIL_COND_V(step_depth > 0, ERR_BUSY);

	Map<StringName, AnimationData>::Element *E = animation_set.find(p_name);
	if (E) {
		// Replacing touches the animation alone. The entry stays where it is with its next link,
		// so a playback pointing at it remains valid; its track caches fit the old animation and
		// are dropped.
		_unref_anim(E->get().animation, p_name);
		E->get().animation = p_animation;
		clear_caches();
	} else {
		AnimationData ad;
		ad.animation = p_animation;
		ad.name = p_name;
		animation_set[p_name] = ad;
	}
	_ref_anim(p_animation, p_name);
	return OK;
}

void AnimationPlayer::remove_animation(const StringName &p_name) {
	ERR_FAIL_COND(!animation_set.has(p_name));
	// A running step holds a pointer to the entry it walks, so the entry must not go away under
	// it.
	ERR_FAIL_COND(step_depth > 0);

	// Playback and the blends point into animation_set, so they are stopped before the entry is
	// erased.
	stop_all();
	_unref_anim(animation_set[p_name].animation, p_name);
	animation_set.erase(p_name);
	clear_caches();
}

void AnimationPlayer::rename_animation(const StringName &p_name, const StringName &p_new_name) {
	ERR_FAIL_COND(!animation_set.has(p_name));
	// The stored form names an entry "anims/" plus its name and cuts it at the slashes on loading:
	// "a/b" would come back as "a".
	ERR_FAIL_COND_TEXT(String(p_new_name).find("/") != -1 || String(p_new_name).find(":") != -1, "String(p_new_name).find(\"/\")!=-1 || String(p_new_name).find(\":\")!=-1");
	ERR_FAIL_COND(animation_set.has(p_new_name));
	ERR_FAIL_COND(step_depth > 0);

	stop_all();
	// A map key cannot be changed in place, so the entry is copied under the new name and the old
	// one erased. Its address changes with that, which is why playback was stopped first.
	AnimationData ad = animation_set[p_name];
	ad.name = p_new_name;
	animation_set.erase(p_name);
	animation_set[p_new_name] = ad;
	EntryNames &names = used_anims[ad.animation];
	// The names are swapped directly instead of through _unref_anim, which could drop the last
	// name and with it the connection to "changed".
	names.erase(p_name);
	names.insert(p_new_name);

	// The changed pairs are collected first and exchanged after the walk, so the map is not
	// altered while it is being iterated.
	List<BlendKey> to_erase;
	Map<BlendKey, float> to_insert;
	for (Map<BlendKey, float>::Element *E = blend_times.front(); E; E = E->next()) {
		BlendKey bk = E->key();
		if (bk.from_name != p_name && bk.to_name != p_name)
			continue;
		to_erase.push_back(bk);
		// Both sides are tested, since a pair can name the animation twice: renaming "walk" to
		// "run" turns walk-walk into run-run.
		if (bk.from_name == p_name)
			bk.from_name = p_new_name;
		if (bk.to_name == p_name)
			bk.to_name = p_new_name;
		to_insert[bk] = E->get();
	}
	for (List<BlendKey>::Element *E = to_erase.front(); E; E = E->next())
		blend_times.erase(E->get());
	for (Map<BlendKey, float>::Element *E = to_insert.front(); E; E = E->next())
		blend_times[E->key()] = E->get();

	// Links of other entries follow the rename, so a chain survives it.
	for (Map<StringName, AnimationData>::Element *E = animation_set.front(); E; E = E->next()) {
		if (E->get().next == p_name)
			E->get().next = p_new_name;
	}

	if (autoplay == String(p_name))
		autoplay = p_new_name;

	clear_caches();
}

bool AnimationPlayer::has_animation(const StringName &p_name) const {
	return animation_set.has(p_name);
}

Ref<Animation> AnimationPlayer::get_animation(const StringName &p_name) const {
	ERR_FAIL_COND_V(!animation_set.has(p_name), Ref<Animation>());
	return animation_set[p_name].animation;
}

void AnimationPlayer::get_animation_list(List<StringName> *p_animations) const {
	// Sorted as Strings, because StringNames do not compare by their text. The property list and
	// the editor's hints take their order from here. The names are appended; what p_animations
	// already holds stays.
	List<String> anims;
	for (const Map<StringName, AnimationData>::Element *E = animation_set.front(); E; E = E->next())
		anims.push_back(E->key());
	anims.sort();
	for (List<String>::Element *E = anims.front(); E; E = E->next())
		p_animations->push_back(E->get());
}

DVector<String> AnimationPlayer::_get_animation_list() const {
	List<StringName> animations;
	get_animation_list(&animations);
	// The same list in a form that a script can receive; this is the version bound as
	// "get_animation_list".
	DVector<String> ret;
	for (List<StringName>::Element *E = animations.front(); E; E = E->next())
		ret.push_back(E->get());
	return ret;
}

StringName AnimationPlayer::find_animation(const Ref<Animation> &p_animation) const {
	const Map<Ref<Animation>, EntryNames>::Element *E = used_anims.find(p_animation);
	// An animation with several names gives the first in the set's order; one not in the library
	// gives an empty name.
	return E && !E->get().empty() ? E->get().front()->get() : StringName();
}

void AnimationPlayer::animation_set_next(const StringName &p_animation, const StringName &p_next) {
	ERR_FAIL_COND(!animation_set.has(p_animation));
	// p_next is not checked, because while a scene loads the link may name an entry that is set
	// later. play tests that it exists before queueing it.
	animation_set[p_animation].next = p_next;
}

StringName AnimationPlayer::animation_get_next(const StringName &p_animation) const {
	if (!animation_set.has(p_animation))
		return StringName();
	return animation_set[p_animation].next;
}

/* Blend times */

void AnimationPlayer::set_blend_time(const StringName &p_animation1, const StringName &p_animation2, float p_time) {
	ERR_FAIL_COND_SQUEEZED(p_time < 0);

	BlendKey bk;
	bk.from_name = p_animation1;
	bk.to_name = p_animation2;
	// A zero is not kept, so the map holds positive times alone. For play such a pair counts as
	// unset, and the wildcard pairs and the default time apply to it.
	if (p_time == 0)
		blend_times.erase(bk);
	else
		blend_times[bk] = p_time;
}

float AnimationPlayer::get_blend_time(const StringName &p_animation1, const StringName &p_animation2) const {
	BlendKey bk;
	bk.from_name = p_animation1;
	bk.to_name = p_animation2;
	// Looks for the exact pair and nothing else; the wildcards and the default that play falls
	// back on are not consulted.
	const Map<BlendKey, float>::Element *E = blend_times.find(bk);
	return E ? E->get() : 0.0f;
}

void AnimationPlayer::set_default_blend_time(float p_default) {
	default_blend_time = p_default;
}

float AnimationPlayer::get_default_blend_time() const {
	return default_blend_time;
}

/* Playback */

void AnimationPlayer::play(const StringName &p_name, float p_custom_blend, float p_custom_scale, bool p_from_end) {
	// An empty name replays the assigned one, under that name throughout.
	StringName name = p_name;
	if (String(name) == "")
		name = playback.assigned;

	// Also the way out for an empty name when nothing was assigned before, or when the assigned
	// entry has since been removed.
	if (!animation_set.has(name))
		ERR_FAIL();

	Playback &c = playback;
	if (c.current.from) {
		float blend_time = 0;
		// A custom blend of 0 is a hard cut. A negative one, such as the bound default -1, asks
		// for the lookup below.
		if (p_custom_blend >= 0) {
			blend_time = p_custom_blend;
		} else {
			// From "idle" to "run" the pairs tried are idle-run, then *-run, then idle-*, and last
			// the default blend time. The first one found wins.
			const StringName wildcard = "*";
			BlendKey bk;
			bk.from_name = c.current.from->name;
			bk.to_name = name;
			const Map<BlendKey, float>::Element *E = blend_times.find(bk);
			if (!E) {
				bk.from_name = wildcard;
				E = blend_times.find(bk);
			}
			if (!E) {
				bk.from_name = c.current.from->name;
				bk.to_name = wildcard;
				E = blend_times.find(bk);
			}
			if (E)
				blend_time = E->get();
			else if (default_blend_time != 0)
				blend_time = default_blend_time;
		}
		// The outgoing animation keeps its own position and speed scale in the blend and goes on
		// running while it fades. The time stored is above 0, which the division in
		// _animation_process2 relies on.
		if (blend_time > 0) {
			Blend b;
			b.data = c.current;
			b.blend_time = blend_time;
			b.remaining = blend_time;
			c.blends.push_back(b);
		}
	}

	// A pointer into the map, not a copy: removing or renaming an entry therefore has to stop
	// playback first.
	AnimationData *data = &animation_set[name];
	c.current.from = data;
	c.current.pos = p_from_end ? data->animation->get_length() : 0;
	c.current.speed_scale = p_custom_scale;
	c.assigned = name;

	// end_reached is set while a finishing step plays the front of the queue, and the rest of the
	// queue must survive that. Any other call to play discards what was queued.
	if (!end_reached)
		queued.clear();

	// Processing and playing are set before the signal, so a handler that calls stop has the last
	// word.
	_set_process(true);
	playing = true;

	// A handler may free the player: busy, it stays whole until the call
	// that asked for the play returns.
	ObjectBusy busy(this);
	emit_signal(SceneStringNames::get_singleton()->animation_started, c.assigned);

	// In the editor the chain of next links is not followed: just the one animation plays.
	if (is_inside_tree() && get_tree()->is_editor_hint())
		return;

	// A handler of "animation_started" may have changed the library.
	if (!animation_set.has(name))
		return;
	// The link is read afresh after the handlers ran. Since the player is normally playing by now,
	// queue appends it and it starts when this animation ends.
	StringName next = animation_get_next(name);
	if (next != StringName() && animation_set.has(next))
		queue(next);
}

void AnimationPlayer::play_backwards(const StringName &p_name, float p_custom_blend) {
	// A 2 second animation starts at position 2 with scale -1 and runs down to 0, where the step
	// marks its end.
	play(p_name, p_custom_blend, -1, true);
}

void AnimationPlayer::queue(const StringName &p_name) {
	if (!is_playing())
		play(p_name);
	else
		queued.push_back(p_name);
}

void AnimationPlayer::clear_queue() {
	queued.clear();
}

void AnimationPlayer::stop(bool p_reset) {
	// The assigned name survives in either case, so play with an empty name can start it again.
	// Without p_reset the current entry and its position stay as well, and the position can still
	// be read.
	playback.blends.clear();
	if (p_reset)
		playback.current.from = nullptr;
	_set_process(false);
	queued.clear();
	playing = false;
}

void AnimationPlayer::stop_all() {
	stop();
	_set_process(false);
}

bool AnimationPlayer::is_playing() const {
	return playing;
}

void AnimationPlayer::set_current_animation(const String &p_anim) {
	// While playing this is a full play, with blending and signals. Otherwise the entry is just
	// put at position 0 without starting it.
	if (is_playing()) {
		play(p_anim);
		return;
	}
	ERR_FAIL_COND(!animation_set.has(p_anim));
	playback.current.pos = 0;
	playback.current.from = &animation_set[p_anim];
	playback.assigned = p_anim;
}

String AnimationPlayer::get_current_animation() const {
	return playback.assigned;
}

bool AnimationPlayer::is_valid() const {
	return playback.current.from != nullptr;
}

void AnimationPlayer::seek(float p_time, bool p_update) {
	// After a resetting stop there is no current entry, but the assigned name remains and brings
	// it back.
	if (!playback.current.from && playback.assigned != StringName())
		set_current_animation(playback.assigned);
	ERR_FAIL_COND(!playback.current.from);

	// The position is taken as given; it is clamped or wrapped by the next step. With p_update
	// that step runs at once with a delta of 0: it writes the values at p_time, while method keys
	// are not called.
	playback.current.pos = p_time;
	if (p_update)
		_animation_process(0);
}

void AnimationPlayer::seek_delta(float p_time, float p_delta) {
	if (!playback.current.from && playback.assigned != StringName())
		set_current_animation(playback.assigned);
	ERR_FAIL_COND(!playback.current.from);

	// Starts p_delta before the target and lets a step cover the gap. With p_time 2, p_delta 0.5
	// and speed 2 the position becomes 1.5 and p_delta 0.25; the step multiplies by the speed
	// again and, at a speed scale of 1, lands on 2.
	playback.current.pos = p_time - p_delta;
	if (speed != 0)
		p_delta /= speed;
	_animation_process(p_delta);
}

float AnimationPlayer::get_current_animation_pos() const {
	ERR_FAIL_COND_V(!playback.current.from, 0);
	return playback.current.pos;
}

float AnimationPlayer::get_current_animation_length() const {
	ERR_FAIL_COND_V(!playback.current.from, 0);
	return playback.current.from->animation->get_length();
}

void AnimationPlayer::advance(float p_time) {
	// Runs a step directly, so it also works while the player is inactive or its processing is
	// off.
	_animation_process(p_time);
}

/* Settings and processing control */

void AnimationPlayer::set_speed(float p_speed) {
	speed = p_speed;
}

float AnimationPlayer::get_speed() const {
	return speed;
}

void AnimationPlayer::set_autoplay(const String &p_name) {
	autoplay = p_name;
}

String AnimationPlayer::get_autoplay() const {
	return autoplay;
}

void AnimationPlayer::set_root(const NodePath &p_root) {
	root = p_root;
	clear_caches();
}

NodePath AnimationPlayer::get_root() const {
	return root;
}

void AnimationPlayer::set_active(bool p_active) {
	if (active == p_active)
		return;
	active = p_active;
	// Forced, because processing itself has not changed, just the active flag it is combined with.
	_set_process(processing, true);
}

bool AnimationPlayer::is_active() const {
	return active;
}

void AnimationPlayer::_set_process(bool p_process, bool p_force) {
	if (processing == p_process && !p_force)
		return;
	// processing records what was asked for, while the node's real processing also needs active.
	// An inactive player thus remembers that it should run and resumes when activated.
	switch (animation_process_mode) {
		case ANIMATION_PROCESS_FIXED:
			set_fixed_process(p_process && active);
			break;
		case ANIMATION_PROCESS_IDLE:
			set_process(p_process && active);
			break;
	}
	processing = p_process;
}

void AnimationPlayer::set_animation_process_mode(AnimationProcessMode p_mode) {
	// Any other value would withdraw both kinds of processing for good.
	ERR_FAIL_COND(p_mode != ANIMATION_PROCESS_FIXED && p_mode != ANIMATION_PROCESS_IDLE);
	if (animation_process_mode == p_mode)
		return;
	if (processing) {
		// Processing must be switched off under the old mode and on under the new one; otherwise
		// the old kind would stay on beside the new.
		_set_process(false);
		animation_process_mode = p_mode;
		_set_process(true);
	} else {
		animation_process_mode = p_mode;
	}
}

AnimationPlayer::AnimationProcessMode AnimationPlayer::get_animation_process_mode() const {
	return animation_process_mode;
}

void AnimationPlayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			if (!processing) {
				set_fixed_process(false);
				set_process(false);
			}
			// The same paths may lead to other nodes at the new place in the tree.
			clear_caches();
		} break;
		case NOTIFICATION_READY: {
			// Autoplay is left alone in the editor. Once used it is emptied, so get_autoplay
			// returns nothing afterwards.
			if (!get_tree()->is_editor_hint() && animation_set.has(autoplay)) {
				play(autoplay);
				autoplay = "";
			}
		} break;
		case NOTIFICATION_PROCESS: {
			if (animation_process_mode != ANIMATION_PROCESS_FIXED && processing)
				_animation_process(get_process_delta_time());
		} break;
		case NOTIFICATION_FIXED_PROCESS: {
			if (animation_process_mode != ANIMATION_PROCESS_IDLE && processing)
				_animation_process(get_fixed_process_delta_time());
		} break;
		case NOTIFICATION_EXIT_TREE: {
			clear_caches();
		} break;
	}
}

/* Target caches */

void AnimationPlayer::clear_caches() {
	// A step keeps pointers into node_cache_map, both in the entries' track lists and in the
	// write-back arrays. A clear asked for by a setter is therefore noted and made when the
	// outermost step is done.
	if (step_depth > 0) {
		clear_pending = true;
		return;
	}
	_clear_caches_now();
}

void AnimationPlayer::_clear_caches_now() {
	node_cache_map.clear();
	// Entries are not visited here. Each one compares its own generation with this number at its
	// next step and throws its stale pointers away then.
	cache_generation++;
	cache_update_size = 0;
	cache_update_prop_size = 0;
	cache_update_left_out = 0;
	cache_update_prop_left_out = 0;
	clear_pending = false;
}

void AnimationPlayer::_detach_node(Node *p_node) {
	for (Map<TrackNodeCacheKey, TrackNodeCache>::Element *E = node_cache_map.front(); E; E = E->next()) {
		TrackNodeCache &nc = E->get();
		// The caches themselves must stay during a step, so just the pointers to the node are
		// nulled; the track walk and the write-back test them before use. A property whose object
		// is a resource is kept, as the cache holds a reference to that resource.
		if (nc.node != p_node)
			continue;
		nc.node = nullptr;
		nc.spatial = nullptr;
		nc.skeleton = nullptr;
		for (Map<StringName, TrackNodeCache::PropertyAnim>::Element *P = nc.properties.front(); P; P = P->next()) {
			if (P->get().object == p_node)
				P->get().object = nullptr;
		}
	}
}

void AnimationPlayer::_node_removed(Node *p_node) {
	// The node may be on its way to being freed: a running step must not reach it.
	if (step_depth > 0)
		_detach_node(p_node);
	clear_caches();
}

void AnimationPlayer::_animation_changed() {
	clear_caches();
}

void AnimationPlayer::_generate_node_caches(AnimationData *p_anim) {
	Node *parent = get_node(root);
	// The list keeps its old size in this case, and the size check in the caller then gives up on
	// the animation.
	ERR_FAIL_COND(!parent);

	Animation *a = p_anim->animation.operator->();
	p_anim->node_cache.resize(a->get_track_count());

	for (int i = 0; i < a->get_track_count(); i++) {
		// One slot per track; a slot left null marks a track to skip. As the list has its full
		// size all the same, a path that fails is reported once and not retried until the caches
		// are cleared.
		p_anim->node_cache.set(i, nullptr);
		const NodePath path = a->track_get_path(i);
		const Animation::TrackType type = a->track_get_type(i);
		Ref<Resource> resource;
		Node *child = parent->get_node_and_resource(path, resource);
		ERR_CONTINUE(!child);

		TrackNodeCacheKey key;
		// Tracks of different animations that reach the same node, resource or bone get the same
		// key and so share one cache. Blending depends on this: the accumulated values of a pass
		// meet there.
		key.id = resource.is_valid() ? resource->get_instance_ID() : child->get_instance_ID();

		// Only transform tracks address bones; value and method tracks on a
		// Skeleton reach the node's own properties and methods.
		Skeleton *skeleton = type == Animation::TYPE_TRANSFORM ? child->cast_to<Skeleton>() : nullptr;
		const String property = path.get_property();
		if (skeleton && property != "") {
			key.bone_idx = skeleton->find_bone(property);
			// A bone the skeleton does not have leaves the slot null without an error.
			if (key.bone_idx == -1)
				continue;
		}

		// Several tracks may target one node, so the connection is tested first. It is one-shot
		// and passes the node along, which tells _node_removed whom to detach.
		if (!child->is_connected(SceneStringNames::get_singleton()->exit_tree, this, "_node_removed"))
			child->connect(SceneStringNames::get_singleton()->exit_tree, this, "_node_removed", varray(child), CONNECT_ONESHOT);

		Map<TrackNodeCacheKey, TrackNodeCache>::Element *E = node_cache_map.find(key);
		if (!E) {
			E = node_cache_map.insert(key, TrackNodeCache());
			E->get().node = child;
			E->get().resource = resource;
		}
		TrackNodeCache *nc = &E->get();
		// Map elements keep their address while others are inserted, so this pointer holds until
		// the next clear.
		p_anim->node_cache.set(i, nc);

		// A cache made first by a value or method track gets its transform
		// target when a transform track meets it.
		if (type == Animation::TYPE_TRANSFORM && !nc->spatial) {
			nc->spatial = child->cast_to<Spatial>();
			nc->skeleton = property != "" ? skeleton : nullptr;
			nc->bone_idx = nc->skeleton ? key.bone_idx : -1;
		}

		// Keyed by property, so a second animation on the same property finds the same accumulator
		// and blends into it.
		if (type == Animation::TYPE_VALUE && !nc->properties.has(property)) {
			TrackNodeCache::PropertyAnim pa;
			pa.property = property;
			pa.object = resource.is_valid() ? (Object *)resource.operator->() : (Object *)child;
			nc->properties[property] = pa;
		}
	}
}

void AnimationPlayer::_animation_process_animation(AnimationData *p_anim, float p_time, float p_delta, float p_interp, bool p_allow_discrete) {
	if (p_anim->cache_generation != cache_generation) {
		p_anim->node_cache.clear(); // it points into the caches of before the last clear
		p_anim->cache_generation = cache_generation;
	}
	// True on first use, after a clear and when the number of tracks has changed.
	if (p_anim->node_cache.size() != p_anim->animation->get_track_count())
		_generate_node_caches(p_anim);
	ERR_FAIL_COND(p_anim->node_cache.size() != p_anim->animation->get_track_count());

	const bool can_call = is_inside_tree() && !get_tree()->is_editor_hint();
	// Held: a setter run below may replace the entry's animation resource.
	const Ref<Animation> anim_ref = p_anim->animation;
	const Animation *a = anim_ref.operator->();
	List<int> indices;

	for (int i = 0; i < p_anim->node_cache.size(); i++) {
		// A setter may have edited the animation; its caches go at the step's end.
		if (i >= a->get_track_count())
			break;
		TrackNodeCache *nc = p_anim->node_cache[i];
		if (!nc)
			continue;
		const Animation::TrackType type = a->track_get_type(i);
		// A transform track without keys fails its sampling below, so only the
		// other kinds ask for the count.
		if (type != Animation::TYPE_TRANSFORM && a->track_get_key_count(i) == 0)
			continue;

		switch (type) {
			case Animation::TYPE_TRANSFORM: {
				if (!nc->spatial)
					continue;
				Vector3 loc;
				Quat rot;
				Vector3 scale;
				if (a->transform_track_interpolate(i, p_time, &loc, &rot, &scale) != OK)
					continue;
				// The first touch stores the value whatever p_interp is; later ones move it. With
				// x at 0 from the first animation, a second giving 10 at weight 0.25 leaves 2.5.
				if (nc->accum_pass != accum_pass) {
					if (unlikely(cache_update_size >= NODE_CACHE_UPDATE_MAX)) {
						cache_update_left_out++;
						continue;
					}
					cache_update[cache_update_size++] = nc;
					nc->accum_pass = accum_pass;
					nc->accum_loc = loc;
					nc->accum_rot = rot;
					nc->accum_scale = scale;
				} else {
					nc->accum_loc = nc->accum_loc + (loc - nc->accum_loc) * p_interp;
					// Slerp turns along the shortest arc and keeps the rotation a unit quaternion,
					// which mixing the components separately would not.
					nc->accum_rot = nc->accum_rot.slerp(rot, p_interp);
					nc->accum_scale = nc->accum_scale + (scale - nc->accum_scale) * p_interp;
				}
			} break;
			case Animation::TYPE_VALUE: {
				if (!nc->node)
					continue;
				Map<StringName, TrackNodeCache::PropertyAnim>::Element *E = nc->properties.find(a->track_get_path(i).get_property());
				ERR_CONTINUE(!E);
				TrackNodeCache::PropertyAnim *pa = &E->get();
				if (!pa->object)
					continue;

				const Animation::UpdateMode update_mode = a->value_track_get_update_mode(i);
				// A discrete track joins in at a delta of 0, as in a seek: no time has passed in
				// which a key could be crossed, so the value at the position is written instead.
				if (update_mode == Animation::UPDATE_CONTINUOUS || (p_delta == 0 && update_mode == Animation::UPDATE_DISCRETE)) {
					const Variant value = a->value_track_interpolate(i, p_time);
					if (pa->accum_pass == accum_pass) {
						Variant::interpolate(pa->accum_value, value, p_interp, pa->accum_value);
					} else {
						if (unlikely(cache_update_prop_size >= NODE_CACHE_UPDATE_MAX)) {
							cache_update_prop_left_out++;
							continue;
						}
						cache_update_prop[cache_update_prop_size++] = pa;
						pa->accum_value = value;
						pa->accum_pass = accum_pass;
					}
				} else if (p_allow_discrete && p_delta != 0) {
					// Each key crossed in the passed time is set at once and in order, past the
					// accumulator and without blending. Animations that are fading out do not get
					// here, as p_allow_discrete is false for them.
					indices.clear();
					a->value_track_get_key_indices(i, p_time, p_delta, &indices);
					for (List<int>::Element *F = indices.front(); F; F = F->next()) {
						// A setter may free the object; the detach clears pa->object.
						if (!pa->object)
							break;
						pa->object->set(pa->property, a->track_get_key_value(i, F->get()));
					}
				}
			} break;
			case Animation::TYPE_METHOD: {
				// Methods are called for the current animation alone and just when time passes, so
				// neither a seek nor a fading animation triggers them.
				if (!nc->node || p_delta == 0 || !p_allow_discrete)
					continue;
				indices.clear();
				a->method_track_get_key_indices(i, p_time, p_delta, &indices);
				for (List<int>::Element *F = indices.front(); F; F = F->next()) {
					const StringName method = a->method_track_get_name(i, F->get());
					const Vector<Variant> params = a->method_track_get_params(i, F->get());
					const int s = params.size();
					// push_call is given five arguments at most; a key with more is reported and
					// its call dropped.
					ERR_CONTINUE(s > 5);
					if (can_call) {
						// The call is queued, not made, so the method runs outside this step and
						// cannot disturb the walk over the tracks.
						MessageQueue::get_singleton()->push_call(nc->node, method,
						        s >= 1 ? params[0] : Variant(),
						        s >= 2 ? params[1] : Variant(),
						        s >= 3 ? params[2] : Variant(),
						        s >= 4 ? params[3] : Variant(),
						        s >= 5 ? params[4] : Variant());
					}
				}
			} break;
			default: {
			}
		}
	}
}

/* The one report of a step whose tracks touched more targets (or properties)
 * than the write-back holds. */
static String _left_out_text(const char *p_condition, int p_tracks, const char *p_kind, const char *p_targets) {
	return "Condition ' " + String(p_condition) + " ' is true: " + itos(p_tracks) + " " + p_kind + (p_tracks == 1 ? " track was" : " tracks were") + " left out of this step (at most " + itos(AnimationPlayer::NODE_CACHE_UPDATE_MAX) + " " + p_targets + " are applied in one).";
}

void AnimationPlayer::_animation_update_transforms() {
	// A step past the limit reports it once, with what it left out.
	if (unlikely(cache_update_left_out)) {
		ERR_PRINT(_left_out_text("cache_update_size >= NODE_CACHE_UPDATE_MAX", cache_update_left_out, "transform", "targets"));
		cache_update_left_out = 0;
	}
	if (unlikely(cache_update_prop_left_out)) {
		ERR_PRINT(_left_out_text("cache_update_prop_size >= NODE_CACHE_UPDATE_MAX", cache_update_prop_left_out, "value", "properties"));
		cache_update_prop_left_out = 0;
	}
	// By now all animations of the step have contributed, so each target gets one final value
	// instead of one write per animation.
	for (int i = 0; i < cache_update_size; i++) {
		TrackNodeCache *nc = cache_update[i];
		ERR_CONTINUE_SQUEEZED(nc->accum_pass != accum_pass);
		// Null when the node left the tree during this step, perhaps through the setter of an
		// earlier track.
		if (!nc->spatial)
			continue;
		// A cache with a bone index always has its skeleton (see the cache build).
		animation_write_transform(nc->spatial, nc->skeleton, nc->skeleton ? nc->bone_idx : -1,
		        animation_make_transform(nc->accum_loc, nc->accum_rot, nc->accum_scale));
	}
	cache_update_size = 0;

	for (int i = 0; i < cache_update_prop_size; i++) {
		TrackNodeCache::PropertyAnim *pa = cache_update_prop[i];
		ERR_CONTINUE_SQUEEZED(pa->accum_pass != accum_pass);
		if (pa->object)
			pa->object->set(pa->property, pa->accum_value);
	}
	cache_update_prop_size = 0;
}

/* The processing step */

void AnimationPlayer::_animation_process_data(PlaybackData &cd, float p_delta, float p_blend) {
	// Both factors may be negative: a step of 0.1 at speed 2 and scale -1 moves by -0.2.
	const float delta = p_delta * speed * cd.speed_scale;
	float next_pos = cd.pos + delta;

	const float len = cd.from->animation->get_length();
	const bool loop = cd.from->animation->has_loop();

	// With a length of 2, going from 1.9 by 0.3 wraps to 0.2, and from 0.1 by -0.3 to 1.8. A
	// looping animation does not set end_reached, so it never gives way to the queue.
	if (loop) {
		// A loop of no length has only the position 0 (and no end).
		next_pos = len > 0 ? (float)Math::fposmod(next_pos, len) : 0.0f;
	} else {
		if (next_pos < 0)
			next_pos = 0;
		else if (next_pos > len)
			next_pos = len;

		// A fading animation that runs out must not end the playback. The position has to arrive
		// at the limit in this very step: one already resting there does not report its end again.
		if (&cd == &playback.current) {
			if ((len > cd.pos && delta >= 0 && next_pos == len) || (cd.pos > 0 && delta < 0 && next_pos == 0))
				end_reached = true;
		}
	}
	// This is the time in which keys count as crossed. Without a loop it is what was left after
	// clamping: at 1.9 of 2 with a delta of 0.3 it is 0.1, while a loop passes the full 0.3.
	const float passed = loop ? (len > 0 ? delta : 0.0f) : next_pos - cd.pos;

	cd.pos = next_pos;
	AnimationData *ad = cd.from;
	_animation_process_animation(ad, cd.pos, passed, p_blend, &cd == &playback.current);
}

void AnimationPlayer::_animation_process2(float p_delta) {
	Playback &c = playback;
	// The new number makes all accumulators count as untouched, so none has to be reset.
	accum_pass++;

	float prev_blend = 1.0;
	int pop_count = 1;
	int pop = 0;
	for (List<Blend>::Element *E = c.blends.back(); E; E = E->prev()) {
		Blend &b = E->get();
		_animation_process_data(b.data, p_delta, prev_blend);
		// The weight for what is processed next. A fade of 0.4 with 0.1 remaining gives 0.75. It
		// is taken before remaining shrinks, so on the first step it is 0 and the picture starts
		// from the outgoing animation without a jump.
		prev_blend = 1.0 - b.remaining / b.blend_time;
		// The absolute value lets a fade run out at a negative speed too. The animation's own
		// speed scale plays no part in it.
		b.remaining -= Math::abs(p_delta * speed);
		if (b.remaining < 0)
			pop = pop_count;
		pop_count++;
	}
	// Erased after the loop, which still needs its elements to step back through the list.
	while (pop-- > 0)
		c.blends.erase(c.blends.back());

	// Comes last, so it is mixed over the fading ones; with no blends its weight is 1.
	_animation_process_data(c.current, p_delta, prev_blend);
}

void AnimationPlayer::_animation_process(float p_delta) {
	// The tracks' setters and the handlers may free the player: its
	// deletion waits for the step, which goes on with it whole.
	ObjectBusy busy(this);
	if (!playback.current.from) {
		_set_process(false);
		return;
	}

	end_reached = false;
	// A count rather than a flag, because a setter may seek with an update and so start a step
	// inside this one.
	step_depth++;
	_animation_process2(p_delta);
	// Still inside the counted part: the setters it runs may ask for a cache clear, and the arrays
	// it walks point into those caches.
	_animation_update_transforms();
	step_depth--;
	if (step_depth == 0 && clear_pending)
		_clear_caches_now();

	if (!end_reached)
		return;
	if (queued.size()) {
		// Read before play, which overwrites the assigned name.
		const StringName old = playback.assigned;
		const StringName front = queued.front()->get();
		// end_reached is still true here, which keeps play from emptying the queue; the started
		// entry is taken off below.
		play(front);
		const StringName new_name = playback.assigned;
		// A handler of "animation_started" may have emptied the queue.
		if (queued.size())
			queued.erase(queued.front());
		// Lowered before the signal, so that a handler calling play gets the usual behaviour, with
		// the queue cleared.
		end_reached = false;
		emit_signal(SceneStringNames::get_singleton()->animation_changed, old, new_name);
	} else {
		// All state is settled before "finished" goes out, so a handler can start the next
		// animation and it stays started. The current entry is kept, and with it the final
		// position.
		playing = false;
		_set_process(false);
		end_reached = false;
		emit_signal(SceneStringNames::get_singleton()->finished);
	}
}

/* Stored form and script interface */

bool AnimationPlayer::_set(const StringName &p_name, const Variant &p_value) {
	const SceneStringNames *names = SceneStringNames::get_singleton();
	if (p_name == names->playback_speed || p_name == names->speed) {
		set_speed(p_value);
		return true;
	}
	if (p_name == names->playback_active) {
		set_active(p_value);
		return true;
	}
	if (p_name == names->blend_times) {
		Array array = p_value;
		const int len = array.size();
		// A flat list of from, to and time: two pairs make six elements. Any other length is
		// refused before a single time is set.
		ERR_FAIL_COND_SQUEEZED_V(len % 3, false);
		for (int i = 0; i < len / 3; i++) {
			StringName from = array[i * 3 + 0];
			StringName to = array[i * 3 + 1];
			float time = array[i * 3 + 2];
			set_blend_time(from, to, time);
		}
		return true;
	}
	if (p_name == names->autoplay) {
		autoplay = p_value;
		return true;
	}

	const String name = p_name;
	if (name.begins_with("playback/play")) {
		// Takes the words offered by the hint in _get_property_list, where "[stop]" stands beside
		// the animation names.
		const String which = p_value;
		if (which == "[stop]")
			stop();
		else
			play(which);
	} else if (name.begins_with("anims/")) {
		// Slice 1 is what follows the first slash: "anims/walk" adds the entry "walk".
		add_animation(name.get_slicec('/', 1), p_value);
	} else if (name.begins_with("next/")) {
		animation_set_next(name.get_slicec('/', 1), p_value);
	} else {
		// False tells the caller that the property is not one of these.
		return false;
	}
	return true;
}

bool AnimationPlayer::_get(const StringName &p_name, Variant &r_ret) const {
	const SceneStringNames *names = SceneStringNames::get_singleton();
	if (p_name == names->playback_speed) {
		r_ret = speed;
		return true;
	}
	if (p_name == names->playback_active) {
		r_ret = is_active();
		return true;
	}
	if (p_name == names->blend_times) {
		Array array;
		// Writes the triples that _set reads back. Zero times do not occur, as set_blend_time
		// erases them.
		for (const Map<BlendKey, float>::Element *E = blend_times.front(); E; E = E->next()) {
			array.push_back(String(E->key().from_name));
			array.push_back(String(E->key().to_name));
			array.push_back(E->get());
		}
		r_ret = array;
		return true;
	}
	if (p_name == names->autoplay) {
		r_ret = autoplay;
		return true;
	}

	const String name = p_name;
	if (name == "playback/play") {
		// An inactive player reports "[stop]" even while playing is true.
		if (is_active() && is_playing())
			r_ret = String(playback.assigned);
		else
			r_ret = "[stop]";
	} else if (name.begins_with("anims/")) {
		r_ret = get_animation(name.get_slicec('/', 1));
	} else if (name.begins_with("next/")) {
		r_ret = String(animation_get_next(name.get_slicec('/', 1)));
	} else {
		return false;
	}
	return true;
}

void AnimationPlayer::_get_property_list(List<PropertyInfo> *p_list) const {
	// In text order of the property names: every "anims/" before any "next/",
	// so a scene loads each animation before a link or blend time names it.
	List<StringName> names;
	get_animation_list(&names);
	for (List<StringName>::Element *E = names.front(); E; E = E->next())
		p_list->push_back(PropertyInfo(Variant::OBJECT, "anims/" + String(E->get()), PROPERTY_HINT_RESOURCE_TYPE, "Animation", PROPERTY_USAGE_NOEDITOR));
	for (List<StringName>::Element *E = names.front(); E; E = E->next()) {
		// Just the links that exist are listed, so an empty one is not stored.
		if (animation_set[E->get()].next != StringName())
			p_list->push_back(PropertyInfo(Variant::STRING, "next/" + String(E->get()), PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
	}

	String hint = "[stop]";
	for (List<StringName>::Element *E = names.front(); E; E = E->next())
		hint += "," + String(E->get());

	p_list->push_back(PropertyInfo(Variant::STRING, "playback/play", PROPERTY_HINT_ENUM, hint, PLAY_TRIGGER_USAGE));
	p_list->push_back(PropertyInfo(Variant::BOOL, "playback/active", PROPERTY_HINT_NONE, ""));
	p_list->push_back(PropertyInfo(Variant::REAL, "playback/speed", PROPERTY_HINT_RANGE, "-64,64,0.01"));
	p_list->push_back(PropertyInfo(Variant::ARRAY, "blend_times", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
	p_list->push_back(PropertyInfo(Variant::STRING, "autoplay", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
}

void AnimationPlayer::get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	const String pf = p_function;
	// For these functions the library's names are offered in quotes, ready to be completed as
	// string arguments. The base class then adds its own.
	if (pf == "play" || pf == "remove_animation" || pf == "has_animation" || pf == "queue") {
		List<StringName> names;
		get_animation_list(&names);
		for (List<StringName>::Element *E = names.front(); E; E = E->next())
			r_options->push_back("\"" + String(E->get()) + "\"");
	}
	Node::get_argument_options(p_function, p_idx, r_options);
}

void AnimationPlayer::_bind_methods() {
	// These two are reached by name through signal connections, so they must be bound although
	// they are internal.
	ObjectTypeDB::bind_method("_node_removed", &AnimationPlayer::_node_removed);
	ObjectTypeDB::bind_method("_animation_changed", &AnimationPlayer::_animation_changed);

	ObjectTypeDB::bind_method("add_animation", &AnimationPlayer::add_animation);
	ObjectTypeDB::bind_method("remove_animation", &AnimationPlayer::remove_animation);
	ObjectTypeDB::bind_method("rename_animation", &AnimationPlayer::rename_animation);
	ObjectTypeDB::bind_method("has_animation", &AnimationPlayer::has_animation);
	ObjectTypeDB::bind_method("get_animation:Animation", &AnimationPlayer::get_animation);
	ObjectTypeDB::bind_method("get_animation_list", &AnimationPlayer::_get_animation_list);

	ObjectTypeDB::bind_method("animation_set_next", &AnimationPlayer::animation_set_next);
	ObjectTypeDB::bind_method("animation_get_next", &AnimationPlayer::animation_get_next);

	ObjectTypeDB::bind_method("set_blend_time", &AnimationPlayer::set_blend_time);
	ObjectTypeDB::bind_method("get_blend_time", &AnimationPlayer::get_blend_time);

	ObjectTypeDB::bind_method("set_default_blend_time", &AnimationPlayer::set_default_blend_time);
	ObjectTypeDB::bind_method("get_default_blend_time", &AnimationPlayer::get_default_blend_time);

	// The defaults for scripts: a blend of -1 means the stored blend times decide.
	ObjectTypeDB::bind_method("play", &AnimationPlayer::play, "", -1, 1.0, false);
	ObjectTypeDB::bind_method("play_backwards", &AnimationPlayer::play_backwards, "", -1);
	ObjectTypeDB::bind_method("stop", &AnimationPlayer::stop, true);
	ObjectTypeDB::bind_method("stop_all", &AnimationPlayer::stop_all);
	ObjectTypeDB::bind_method("is_playing", &AnimationPlayer::is_playing);
	ObjectTypeDB::bind_method("set_current_animation", &AnimationPlayer::set_current_animation);
	ObjectTypeDB::bind_method("get_current_animation", &AnimationPlayer::get_current_animation);
	ObjectTypeDB::bind_method("queue", &AnimationPlayer::queue);
	ObjectTypeDB::bind_method("clear_queue", &AnimationPlayer::clear_queue);

	ObjectTypeDB::bind_method("set_active", &AnimationPlayer::set_active);
	ObjectTypeDB::bind_method("is_active", &AnimationPlayer::is_active);

	ObjectTypeDB::bind_method("set_speed", &AnimationPlayer::set_speed);
	ObjectTypeDB::bind_method("get_speed", &AnimationPlayer::get_speed);

	ObjectTypeDB::bind_method("set_autoplay", &AnimationPlayer::set_autoplay);
	ObjectTypeDB::bind_method("get_autoplay", &AnimationPlayer::get_autoplay);

	ObjectTypeDB::bind_method("set_root", &AnimationPlayer::set_root);
	ObjectTypeDB::bind_method("get_root", &AnimationPlayer::get_root);

	ObjectTypeDB::bind_method("seek", &AnimationPlayer::seek, false);
	ObjectTypeDB::bind_method("get_pos", &AnimationPlayer::get_current_animation_pos);

	ObjectTypeDB::bind_method("find_animation", &AnimationPlayer::find_animation);

	ObjectTypeDB::bind_method("clear_caches", &AnimationPlayer::clear_caches);

	ObjectTypeDB::bind_method("set_animation_process_mode", &AnimationPlayer::set_animation_process_mode);
	ObjectTypeDB::bind_method("get_animation_process_mode", &AnimationPlayer::get_animation_process_mode);

	ObjectTypeDB::bind_method("get_current_animation_pos", &AnimationPlayer::get_current_animation_pos);
	ObjectTypeDB::bind_method("get_current_animation_length", &AnimationPlayer::get_current_animation_length);

	ObjectTypeDB::bind_method("advance", &AnimationPlayer::advance);

	// The words count from 0, so their order must match the values of the mode constants.
	ObjectTypeDB::add_property("AnimationPlayer", PropertyInfo(Variant::INT, "playback/process_mode", PROPERTY_HINT_ENUM, "Fixed,Idle"), "set_animation_process_mode", "get_animation_process_mode");
	ObjectTypeDB::add_property("AnimationPlayer", PropertyInfo(Variant::REAL, "playback/default_blend_time", PROPERTY_HINT_RANGE, "0,4096,0.01"), "set_default_blend_time", "get_default_blend_time");
	ObjectTypeDB::add_property("AnimationPlayer", PropertyInfo(Variant::NODE_PATH, "root/root"), "set_root", "get_root");

	ObjectTypeDB::add_signal("AnimationPlayer", MethodInfo("finished"));
	ObjectTypeDB::add_signal("AnimationPlayer", MethodInfo("animation_changed", PropertyInfo(Variant::STRING, "old_name"), PropertyInfo(Variant::STRING, "new_name")));
	ObjectTypeDB::add_signal("AnimationPlayer", MethodInfo("animation_started", PropertyInfo(Variant::STRING, "name")));

	ObjectTypeDB::bind_integer_constant("AnimationPlayer", "ANIMATION_PROCESS_FIXED", ANIMATION_PROCESS_FIXED);
	ObjectTypeDB::bind_integer_constant("AnimationPlayer", "ANIMATION_PROCESS_IDLE", ANIMATION_PROCESS_IDLE);
}
