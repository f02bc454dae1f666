/* Animation: a length, a loop flag, a step and an ordered list of tracks
 * (transform, value and method), each naming a target by path and holding
 * keys kept in ascending time by every insert. Sampling finds keys by binary
 * search; keys after the length are not counted. The whole content is stored
 * through the dynamic properties "length", "loop", "step" and "tracks/N/...". */
#ifndef ANIMATION_H
#define ANIMATION_H

#include "core/hash_map.h"
#include "core/list.h"
#include "core/math/quat.h"
#include "core/math/vector3.h"
#include "core/path_db.h"
#include "core/resource.h"
#include "core/vector.h"

// Keeps its tracks as pointers to one base struct, while the keys sit in three derived structs;
// the type handed down by each derived constructor tells which struct a pointer leads to. Callers
// name a track by its place in the list and a key by its place in the track, so an insert or
// removal before it shifts the numbers they hold. Search and insertion are templates over the key
// type, which lets the three kinds of key list share them. The path index is a second view of the
// track list: code that changes the list or a path has to update or drop it too.
class Animation : public Resource {
	OBJ_TYPE(Animation, Resource);

public:
	// With int as the fixed underlying type, any int converted to this enum keeps its value, so a
	// number outside the list can still be compared and refused. The two enums below are declared
	// the same way.
	enum TrackType : int {
		TYPE_VALUE,
		TYPE_TRANSFORM,
		TYPE_METHOD
	};

	enum InterpolationType : int {
		INTERPOLATION_NEAREST,
		INTERPOLATION_LINEAR,
		INTERPOLATION_CUBIC
	};

	enum UpdateMode : int {
		UPDATE_CONTINUOUS,
		UPDATE_DISCRETE,
		UPDATE_TRIGGER
	};

private:
	struct Track {
		TrackType type;
		InterpolationType interpolation = INTERPOLATION_LINEAR;
		NodePath path;
		bool imported = false;

		// There is no default type: each derived struct passes its own, which keeps the tag and
		// the real struct in agreement for code that casts a Track pointer down.
		explicit Track(TrackType p_type)
		    : type(p_type) {}
		// Tracks are held as Track pointers; only a virtual destructor makes a delete through one
		// also release the derived struct's keys.
		virtual ~Track() {}
	};

	// The part common to all keys. Because time sits here, the templated search and insertion can
	// work on a transform, value or method key alike.
	struct Key {
		float transition = 1.0;
		float time = 0;
	};

	template <class T>
	struct TKey : public Key {
		T value;
	};

	// One key carries all three parts, so a transform track cannot key the location alone.
	struct TransformKey {
		Vector3 loc;
		Quat rot;
		Vector3 scale;
	};

	struct TransformTrack : public Track {
		Vector<TKey<TransformKey>> transforms;
		TransformTrack()
		    : Track(TYPE_TRANSFORM) {}
	};

	struct ValueTrack : public Track {
		UpdateMode update_mode = UPDATE_CONTINUOUS;
		Vector<TKey<Variant>> values;
		ValueTrack()
		    : Track(TYPE_VALUE) {}
	};

	// A call has a name and arguments instead of one value, so this derives from Key directly and
	// does not fit the sampling template, which takes TKey lists.
	struct MethodKey : public Key {
		StringName method;
		Vector<Variant> params;
	};

	struct MethodTrack : public Track {
		Vector<MethodKey> methods;
		MethodTrack()
		    : Track(TYPE_METHOD) {}
	};

	// The vector holds bare pointers and does not delete what they lead to; copying it would copy
	// the pointers, not the tracks.
	Vector<Track *> tracks;
	/* The first track of each path, from TRACK_INDEX_FROM tracks on, so that
	 * find_track costs the same among many tracks as among few: built at a
	 * look-up, it follows appended and removed last tracks and new paths; a
	 * change it cannot follow at little cost drops it. */
	enum {
		// An animation of 15 tracks is searched without the index, one of 16 with it.
		TRACK_INDEX_FROM = 16,
	};
	// Mutable because find_track is const yet builds the map. A look-up may therefore write here,
	// and two threads must not search the same animation at once without a lock.
	mutable HashMap<NodePath, int, NodePathHasher> track_index;
	mutable bool track_index_built = false;
	void _drop_track_index();
	// Takes the earlier path as well, since the map may hold an entry under it that now belongs to
	// a later track or to none.
	void _track_path_changed(int p_track, const NodePath &p_old);
	float length = 1.0;
	float step = 0.1;
	bool loop = false;

	template <class K>
	static int _find(const Vector<K> &p_keys, float p_time);
	template <class K>
	static int _insert(float p_time, Vector<K> &p_keys, const K &p_value);

	// The overloads for transforms and variants let one sampling template blend either kind; a new
	// value type would need both a linear and a cubic overload.
	static TransformKey _interpolate(const TransformKey &p_a, const TransformKey &p_b, float p_c);
	static Variant _interpolate(const Variant &p_a, const Variant &p_b, float p_c);
	static TransformKey _cubic_interpolate(const TransformKey &p_pre, const TransformKey &p_a, const TransformKey &p_b, const TransformKey &p_post, float p_c);
	static Variant _cubic_interpolate(const Variant &p_pre, const Variant &p_a, const Variant &p_b, const Variant &p_post, float p_c);
	template <class T>
	T _interpolate(const Vector<TKey<T>> &p_keys, float p_time, InterpolationType p_interp, bool *p_ok) const;

	template <class K>
	void _track_get_key_indices_in_range(const Vector<K> &p_keys, float p_from, float p_to, List<int> *p_indices) const;
	template <class K>
	void _track_get_key_indices(const Vector<K> &p_keys, float p_time, float p_delta, bool p_wrap_inside, List<int> *p_indices) const;

	// This pair has to agree on one layout: what the getter builds for saving is what the setter
	// must take apart on loading.
	bool _set_track_keys(int p_track, const Variant &p_value);
	Variant _get_track_keys(int p_track) const;

	// These three return by value what the public forms write through pointers or a list, in types
	// that a Variant can hold.
	Array _transform_track_interpolate(int p_track, float p_time) const;
	DVector<int> _value_track_get_key_indices(int p_track, float p_time, float p_delta) const;
	DVector<int> _method_track_get_key_indices(int p_track, float p_time, float p_delta) const;

	bool _transform_track_optimize_key(const TKey<TransformKey> &t0, const TKey<TransformKey> &t1, const TKey<TransformKey> &t2, float p_alowed_linear_err, float p_alowed_angular_err, float p_max_optimizable_angle, const Vector3 &p_norm);
	void _transform_track_optimize(int p_idx, float p_allowed_err, float p_alowed_angular_err, float p_max_optimizable_angle);

protected:
	// These three must know the same property names: a name that is listed but not readable or not
	// settable would not survive saving and loading.
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	static void register_custom_data_to_otdb();
	virtual String get_base_extension() const override { return "anm"; }

	int add_track(TrackType p_type, int p_at_pos = -1);
	void remove_track(int p_track);
	int get_track_count() const { return tracks.size(); }
	TrackType track_get_type(int p_track) const;

	void track_set_path(int p_track, const NodePath &p_path);
	NodePath track_get_path(int p_track) const;
	int find_track(const NodePath &p_path) const;

	void track_move_up(int p_track);
	void track_move_down(int p_track);

	void track_set_imported(int p_track, bool p_imported);
	bool track_is_imported(int p_track) const;

	int transform_track_insert_key(int p_track, float p_time, const Vector3 &p_loc, const Quat &p_rot = Quat(), const Vector3 &p_scale = Vector3());
	void track_insert_key(int p_track, float p_time, const Variant &p_value, float p_transition = 1);
	void track_set_key_transition(int p_track, int p_key_idx, float p_transition);
	void track_set_key_value(int p_track, int p_key_idx, const Variant &p_value);
	int track_find_key(int p_track, float p_time, bool p_exact = false) const;
	void track_remove_key(int p_track, int p_idx);
	void track_remove_key_at_pos(int p_track, float p_pos);
	int track_get_key_count(int p_track) const;
	Variant track_get_key_value(int p_track, int p_key_idx) const;
	float track_get_key_time(int p_track, int p_key_idx) const;
	float track_get_key_transition(int p_track, int p_key_idx) const;

	Error transform_track_get_key(int p_track, int p_key, Vector3 *r_loc, Quat *r_rot, Vector3 *r_scale) const;
	void track_set_interpolation_type(int p_track, InterpolationType p_interp);
	InterpolationType track_get_interpolation_type(int p_track) const;

	Error transform_track_interpolate(int p_track, float p_time, Vector3 *r_loc, Quat *r_rot, Vector3 *r_scale) const;
	Variant value_track_interpolate(int p_track, float p_time) const;
	void value_track_get_key_indices(int p_track, float p_time, float p_delta, List<int> *p_indices) const;
	void value_track_set_update_mode(int p_track, UpdateMode p_mode);
	UpdateMode value_track_get_update_mode(int p_track) const;

	void method_track_get_key_indices(int p_track, float p_time, float p_delta, List<int> *p_indices) const;
	Vector<Variant> method_track_get_params(int p_track, int p_key_idx) const;
	StringName method_track_get_name(int p_track, int p_key_idx) const;

	void set_length(float p_length);
	float get_length() const { return length; }
	void set_loop(bool p_enabled);
	bool has_loop() const { return loop; }
	void set_step(float p_step);
	float get_step() const { return step; }

	void clear();

	/* Drops transform keys that linear sampling between their neighbours
	 * reproduces within the tolerances; there are no defaults. */
	void optimize(float p_allowed_linear_err, float p_allowed_angular_err, float p_max_optimizable_angle);

	// The start values come from the member initializers: length 1, step 0.1, no loop and no
	// tracks.
	Animation() {}
	~Animation();
};

#endif // ANIMATION_H
