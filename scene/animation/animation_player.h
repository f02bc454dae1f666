/* AnimationPlayer: a node that keeps a library of named animations and plays
 * one at a time on the nodes below its root, fading out the ones before it.
 * Each track resolves once to a target cache (node, bone or property) kept in
 * node_cache_map; the library entries and the two write-back arrays hold plain
 * pointers into that map, valid until the next clear. A clear asked for while
 * a processing step runs waits for the end of the step, so nothing a step
 * holds is freed under it. */
#ifndef ANIMATION_PLAYER_H
#define ANIMATION_PLAYER_H

#include "core/list.h"
#include "core/map.h"
#include "core/set.h"
#include "scene/main/node.h"
#include "scene/resources/animation.h"

class Spatial;
class Skeleton;

class AnimationPlayer : public Node {
	OBJ_TYPE(AnimationPlayer, Node);

public:
	enum AnimationProcessMode : int {
		ANIMATION_PROCESS_FIXED = 0,
		ANIMATION_PROCESS_IDLE = 1,
	};

	enum {
		NODE_CACHE_UPDATE_MAX = 1024,
	};

	struct TrackNodeCache {
		struct PropertyAnim {
			StringName property;
			Object *object = nullptr;
			Variant accum_value;
			uint64_t accum_pass = 0;
		};

		Ref<Resource> resource;
		Node *node = nullptr;
		Spatial *spatial = nullptr;
		Skeleton *skeleton = nullptr;
		int bone_idx = -1;
		Vector3 accum_loc;
		Quat accum_rot;
		Vector3 accum_scale;
		uint64_t accum_pass = 0;
		Map<StringName, PropertyAnim> properties;
	};

	struct TrackNodeCacheKey {
		uint32_t id = 0;
		int bone_idx = -1;

		bool operator<(const TrackNodeCacheKey &p_right) const {
			if (id != p_right.id)
				return id < p_right.id;
			return bone_idx < p_right.bone_idx;
		}
	};

private:
	struct AnimationData {
		String name;
		StringName next;
		Vector<TrackNodeCache *> node_cache;
		uint64_t cache_generation = 0; // the clears node_cache was built after
		Ref<Animation> animation;
	};

	struct PlaybackData {
		AnimationData *from = nullptr;
		float pos = 0;
		float speed_scale = 1.0;
	};

	struct Blend {
		PlaybackData data;
		float blend_time = 0;
		float remaining = 0;
	};

	struct Playback {
		List<Blend> blends;
		PlaybackData current;
		StringName assigned;
	};

	struct BlendKey {
		StringName from_name;
		StringName to_name;

		bool operator<(const BlendKey &p_right) const {
			if (from_name == p_right.from_name)
				return to_name < p_right.to_name;
			return from_name < p_right.from_name;
		}
	};

	Map<TrackNodeCacheKey, TrackNodeCache> node_cache_map;
	TrackNodeCache *cache_update[NODE_CACHE_UPDATE_MAX];
	int cache_update_size = 0;
	TrackNodeCache::PropertyAnim *cache_update_prop[NODE_CACHE_UPDATE_MAX];
	int cache_update_prop_size = 0;
	/* Touches of this step refused for want of room in either array: the
	 * write-back reports them once, counted. */
	int cache_update_left_out = 0;
	int cache_update_prop_left_out = 0;
	uint64_t accum_pass = 1;

	/* Depth of the processing steps running (a signal handler may step the
	 * player again); while above 0 a clear of the caches is only marked. */
	int step_depth = 0;
	bool clear_pending = false;

	Map<StringName, AnimationData> animation_set;
	/* Each animation the library holds, with the names of its entries in the
	 * order of their texts, as get_animation_list gives them: find_animation
	 * takes the first, whichever build runs. */
	typedef Set<StringName, StringName::AlphCompare> EntryNames;
	Map<Ref<Animation>, EntryNames> used_anims;
	/* Raised by each clear of the caches: an entry's node_cache built before
	 * it is dropped at the entry's next use, so a clear costs the same among
	 * many entries as among few. */
	uint64_t cache_generation = 1;
	Map<BlendKey, float> blend_times;
	float default_blend_time = 0;
	float speed = 1.0;
	Playback playback;
	List<StringName> queued;
	bool end_reached = false;
	String autoplay;
	AnimationProcessMode animation_process_mode = ANIMATION_PROCESS_IDLE;
	bool processing = false;
	bool active = true;
	NodePath root = NodePath("..");
	bool playing = false;

	void _ref_anim(const Ref<Animation> &p_anim, const StringName &p_name);
	void _unref_anim(const Ref<Animation> &p_anim, const StringName &p_name);
	void _clear_caches_now();
	/* Forgets every cache that points at p_node, so the rest of a running
	 * step passes it by. */
	void _detach_node(Node *p_node);

	void _generate_node_caches(AnimationData *p_anim);
	void _animation_process_animation(AnimationData *p_anim, float p_time, float p_delta, float p_interp, bool p_allow_discrete = true);
	void _animation_process_data(PlaybackData &cd, float p_delta, float p_blend);
	void _animation_process2(float p_delta);
	void _animation_update_transforms();
	void _animation_process(float p_delta);

	void _node_removed(Node *p_node);
	void _animation_changed();
	void _set_process(bool p_process, bool p_force = false);

	DVector<String> _get_animation_list() const;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	StringName find_animation(const Ref<Animation> &p_animation) const;

	Error add_animation(const StringName &p_name, const Ref<Animation> &p_animation);
	void remove_animation(const StringName &p_name);
	void rename_animation(const StringName &p_name, const StringName &p_new_name);
	bool has_animation(const StringName &p_name) const;
	Ref<Animation> get_animation(const StringName &p_name) const;
	void get_animation_list(List<StringName> *p_animations) const;

	void set_blend_time(const StringName &p_animation1, const StringName &p_animation2, float p_time);
	float get_blend_time(const StringName &p_animation1, const StringName &p_animation2) const;

	void animation_set_next(const StringName &p_animation, const StringName &p_next);
	StringName animation_get_next(const StringName &p_animation) const;

	void set_default_blend_time(float p_default);
	float get_default_blend_time() const;

	void play(const StringName &p_name = StringName(), float p_custom_blend = -1, float p_custom_scale = 1.0, bool p_from_end = false);
	void play_backwards(const StringName &p_name = StringName(), float p_custom_blend = -1);
	void queue(const StringName &p_name);
	void clear_queue();
	void stop(bool p_reset = true);
	bool is_playing() const;
	String get_current_animation() const;
	void set_current_animation(const String &p_anim);
	void stop_all();
	void set_active(bool p_active);
	bool is_active() const;
	bool is_valid() const;

	void set_speed(float p_speed);
	float get_speed() const;

	void set_autoplay(const String &p_name);
	String get_autoplay() const;

	void set_animation_process_mode(AnimationProcessMode p_mode);
	AnimationProcessMode get_animation_process_mode() const;

	void seek(float p_time, bool p_update = false);
	void seek_delta(float p_time, float p_delta);
	float get_current_animation_pos() const;
	float get_current_animation_length() const;

	void advance(float p_time);

	void set_root(const NodePath &p_root);
	NodePath get_root() const;

	void clear_caches();

	virtual void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;

	AnimationPlayer() {}
};

#endif // ANIMATION_PLAYER_H
