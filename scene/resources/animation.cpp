/* Animation: track and key editing, sampling (nearest, linear, cubic; with
 * or without loop), the keys crossed by a step, the stored form of dynamic
 * properties and the reduction of transform keys. Keys stay sorted by time
 * through every insert; a stored form keeps the order it was given. */
#include "scene/resources/animation.h"

#include <cmath>

#include "core/math/math_funcs.h"
#include "core/object_type_db.h"

namespace {

// Indexed by TrackType in _get, and turned back into a TrackType by position in _set, so the order
// must match the enum. The words are written into saved animations; changing one would make
// existing files unreadable.
const char *const TRACK_TYPE_NAMES[] = { "value", "transform", "method" };

} // namespace

/* ------------------------------------------------------------ key search */

template <class K>
int Animation::_find(const Vector<K> &p_keys, float p_time) {
	// Binary search for the last key at or before p_time. It returns -2 when there are no keys and
	// -1 when p_time lies before the first one, so callers test for a negative result. With keys
	// at 0, 1 and 2, the time 1.5 probes 1, then 2, and ends at index 1.
	int len = p_keys.size();
	if (len == 0)
		return -2;

	const K *keys = p_keys.ptr();
	int low = 0;
	int high = len - 1;
	int middle = 0;
	while (low <= high) {
		middle = (low + high) / 2;
		if (p_time == keys[middle].time)
			return middle;
		if (p_time < keys[middle].time)
			high = middle - 1;
		else
			low = middle + 1;
	}
	// The loop ends on the last key probed, which may lie just after p_time. Stepping back once
	// gives the key before it, or -1 if that was the first key.
	if (keys[middle].time > p_time)
		middle--;
	return middle;
}

/* Scans from the end, so keys appended in time order cost one compare; a key
 * at the time of an existing one replaces it whole. */
template <class K>
int Animation::_insert(float p_time, Vector<K> &p_keys, const K &p_value) {
	int idx = p_keys.size();
	// With keys at 0, 1 and 2, a key at 1.5 passes the 2, stops at the 1 and is inserted at index
	// 2. The returned index is the key's final place, which transform inserts rely on to set the
	// transition afterwards.
	while (idx > 0) {
		float t = p_keys[idx - 1].time;
		if (p_time > t)
			break;
		if (p_time == t) {
			p_keys[idx - 1] = p_value;
			return idx - 1;
		}
		idx--;
	}
	p_keys.insert(idx, p_value);
	return idx;
}

/* ------------------------------------------------------------ tracks */

/* The index of first tracks. */

void Animation::_drop_track_index() {
	// The index stores track positions, so it has to go whenever tracks shift or swap. find_track
	// builds it again when next needed.
	track_index.clear();
	track_index_built = false;
}

/* Track p_track, whose path was p_old, has its path now. */
void Animation::_track_path_changed(int p_track, const NodePath &p_old) {
	// Without an index there is nothing to keep up to date; find_track will read the current paths
	// when it builds one.
	if (!track_index_built)
		return;
	const NodePath &path = tracks[p_track]->path;
	if (path == p_old)
		return;
	// The entry for the old path needs care only if it pointed at this track. If an earlier track
	// holds the same path, that one stays first.
	const int *old_first = track_index.getptr(p_old);
	if (old_first && *old_first == p_track) {
		// The next with the old path, after this one, takes its place.
		int next = -1;
		for (int i = p_track + 1; i < tracks.size() && next < 0; i++) {
			if (tracks[i]->path == p_old)
				next = i;
		}
		if (next >= 0)
			track_index.set(p_old, next);
		else
			track_index.erase(p_old);
	}
	// The new path's entry must name the lowest track that has it. Take paths A, B, A and give
	// track 0 the path B: A's entry moves from 0 to 2, and B's entry drops from 1 to 0.
	const int *first = track_index.getptr(path);
	if (!first || *first > p_track)
		track_index.set(path, p_track);
}

// Returns the position of the new track. The default of -1, like a position past the end, appends.
// Appending leaves the existing positions alone and so lets the path index survive.
int Animation::add_track(TrackType p_type, int p_at_pos) {
	if (p_at_pos < 0 || p_at_pos >= tracks.size())
		p_at_pos = tracks.size();
	if (p_at_pos < tracks.size())
		_drop_track_index(); // the tracks after it move

	// The vector owns the tracks through raw pointers: each is allocated here and deleted by
	// remove_track, clear or the destructor.
	switch (p_type) {
		case TYPE_TRANSFORM:
			tracks.insert(p_at_pos, memnew(TransformTrack));
			break;
		case TYPE_VALUE:
			tracks.insert(p_at_pos, memnew(ValueTrack));
			break;
		case TYPE_METHOD:
			tracks.insert(p_at_pos, memnew(MethodTrack));
			break;
		default:
			ERR_PRINT("Unknown track type");
	}
	// A new track has an empty path, so the index needs an entry for it unless an earlier track
	// already has an empty path. The size test fails when an unknown type was appended, since
	// nothing was inserted then.
	if (track_index_built && p_at_pos < tracks.size() && !track_index.has(NodePath()))
		track_index.set(NodePath(), p_at_pos);
	emit_changed();
	return p_at_pos;
}

void Animation::remove_track(int p_track) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	if (p_track < tracks.size() - 1) {
		_drop_track_index(); // the tracks after it move
	} else if (track_index_built) {
		// Removing the last track moves no other, so the index can be kept. Its entry is erased
		// only if it named this track; no later track exists that could take over the path.
		const int *first = track_index.getptr(tracks[p_track]->path);
		if (first && *first == p_track)
			track_index.erase(tracks[p_track]->path);
	}
	// The object is deleted while its pointer is still in the vector, because remove drops only
	// the pointer.
	memdelete(tracks[p_track]);
	tracks.remove(p_track);
	emit_changed();
}

Animation::TrackType Animation::track_get_type(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), TYPE_TRANSFORM);
	return tracks[p_track]->type;
}

void Animation::track_set_path(int p_track, const NodePath &p_path) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	// A real copy is needed here: the next line overwrites the track's path, and the index update
	// must know both the old and the new one.
	const NodePath old = tracks[p_track]->path;
	tracks[p_track]->path = p_path;
	_track_path_changed(p_track, old);
	emit_changed();
}

NodePath Animation::track_get_path(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), NodePath());
	return tracks[p_track]->path;
}

// Returns the lowest track with the path, or -1. Short animations are scanned directly; from
// TRACK_INDEX_FROM tracks upward a map from path to first track is built on demand. Both ways must
// give the same answer when several tracks share a path.
int Animation::find_track(const NodePath &p_path) const {
	if (tracks.size() < TRACK_INDEX_FROM) {
		for (int i = 0; i < tracks.size(); i++) {
			if (tracks[i]->path == p_path)
				return i;
		}
		return -1;
	}
	if (!track_index_built) {
		// Going from the last track to the first lets a lower position overwrite a higher one, so
		// each path ends up with its first track.
		for (int i = tracks.size() - 1; i >= 0; i--)
			track_index.set(tracks[i]->path, i);
		track_index_built = true;
	}
	const int *first = track_index.getptr(p_path);
	return first ? *first : -1;
}

// Up means toward a higher index: the track changes places with the next one. The last track and
// an invalid index are left as they are without an error, though the changed signal is still
// emitted.
void Animation::track_move_up(int p_track) {
	if (p_track >= 0 && p_track < tracks.size() - 1) {
		_drop_track_index();
		Track *t = tracks[p_track];
		tracks[p_track] = tracks[p_track + 1];
		tracks[p_track + 1] = t;
	}
	emit_changed();
}

// The mirror of track_move_up: swaps with the previous track and ignores track 0 and invalid
// positions.
void Animation::track_move_down(int p_track) {
	if (p_track > 0 && p_track < tracks.size()) {
		_drop_track_index();
		Track *t = tracks[p_track];
		tracks[p_track] = tracks[p_track - 1];
		tracks[p_track - 1] = t;
	}
	emit_changed();
}

void Animation::track_set_imported(int p_track, bool p_imported) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	tracks[p_track]->imported = p_imported;
}

bool Animation::track_is_imported(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), false);
	return tracks[p_track]->imported;
}

void Animation::track_set_interpolation_type(int p_track, InterpolationType p_interp) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	// The value may come as a bare integer from a script or a file, so it is checked against the
	// three kinds before it is stored.
	ERR_FAIL_INDEX_TEXT((int)p_interp, 3, "p_interp", "3");
	tracks[p_track]->interpolation = p_interp;
	emit_changed();
}

Animation::InterpolationType Animation::track_get_interpolation_type(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), INTERPOLATION_NEAREST);
	return tracks[p_track]->interpolation;
}

void Animation::value_track_set_update_mode(int p_track, UpdateMode p_mode) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	// The type has to be checked before the static_cast, because only a ValueTrack has an update
	// mode and the cast itself checks nothing.
	ERR_FAIL_COND(t->type != TYPE_VALUE);
	ERR_FAIL_INDEX_TEXT((int)p_mode, 3, "p_mode", "3");
	static_cast<ValueTrack *>(t)->update_mode = p_mode;
}

Animation::UpdateMode Animation::value_track_get_update_mode(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), UPDATE_CONTINUOUS);
	Track *t = tracks[p_track];
	ERR_FAIL_COND_V(t->type != TYPE_VALUE, UPDATE_CONTINUOUS);
	return static_cast<ValueTrack *>(t)->update_mode;
}

/* ------------------------------------------------------------ keys */

int Animation::transform_track_insert_key(int p_track, float p_time, const Vector3 &p_loc, const Quat &p_rot, const Vector3 &p_scale) {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
	Track *t = tracks[p_track];
	ERR_FAIL_COND_SQUEEZED_V(t->type != TYPE_TRANSFORM, -1);

	TransformTrack *tt = static_cast<TransformTrack *>(t);
	TKey<TransformKey> key;
	// The key is built whole and then passed to _insert, which keeps the order by time. A key
	// already at exactly this time is replaced, and the index returned is then that of the old
	// key.
	key.time = p_time;
	key.value.loc = p_loc;
	key.value.rot = p_rot;
	key.value.scale = p_scale;
	int ret = _insert(p_time, tt->transforms, key);
	emit_changed();
	return ret;
}

void Animation::track_insert_key(int p_track, float p_time, const Variant &p_value, float p_transition) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];

	switch (t->type) {
		case TYPE_TRANSFORM: {
			// A transform value is a dictionary, and a missing part takes its type's default. For
			// scale that is Vector3(), which is zero and not one, so a caller that wants normal
			// size has to say so.
			Dictionary d = p_value;
			Vector3 loc = d.has("loc") ? Vector3(d["loc"]) : Vector3();
			Quat rot = d.has("rot") ? Quat(d["rot"]) : Quat();
			Vector3 scale = d.has("scale") ? Vector3(d["scale"]) : Vector3();
			int idx = transform_track_insert_key(p_track, p_time, loc, rot, scale);
			// The typed insert takes no transition, so it is set in a second step with the index
			// just returned. Looking the key up by position only works because nothing else
			// changes the track in between.
			track_set_key_transition(p_track, idx, p_transition);
		} break;
		case TYPE_VALUE: {
			ValueTrack *vt = static_cast<ValueTrack *>(t);
			TKey<Variant> k;
			k.time = p_time;
			k.transition = p_transition;
			k.value = p_value;
			_insert(p_time, vt->values, k);
			emit_changed();
		} break;
		case TYPE_METHOD: {
			MethodTrack *mt = static_cast<MethodTrack *>(t);
			// The dictionary is checked completely before a key is made, so a value with a missing
			// or wrongly typed part leaves the track as it was.
			ERR_FAIL_COND(p_value.get_type() != Variant::DICTIONARY);
			Dictionary d = p_value;
			ERR_FAIL_COND_TEXT(!d.has("method") || d["method"].get_type() != Variant::STRING, "!d.has(\"method\") || d[\"method\"].get_type()!=Variant::STRING");
			ERR_FAIL_COND(!d.has("args") || !d["args"].is_array());
			MethodKey k;
			k.time = p_time;
			k.transition = p_transition;
			k.method = d["method"];
			k.params = d["args"];
			_insert(p_time, mt->methods, k);
			emit_changed();
		} break;
	}
}

int Animation::track_get_key_count(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
	Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM:
			return static_cast<TransformTrack *>(t)->transforms.size();
		case TYPE_VALUE:
			return static_cast<ValueTrack *>(t)->values.size();
		case TYPE_METHOD:
			return static_cast<MethodTrack *>(t)->methods.size();
	}
	return -1;
}

// Removing a key cannot disturb the order by time, so no sorting is needed. The indices of later
// keys drop by one, and a caller deleting several should work from the end.
void Animation::track_remove_key(int p_track, int p_idx) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			TransformTrack *tt = static_cast<TransformTrack *>(t);
			ERR_FAIL_INDEX(p_idx, tt->transforms.size());
			tt->transforms.remove(p_idx);
		} break;
		case TYPE_VALUE: {
			ValueTrack *vt = static_cast<ValueTrack *>(t);
			ERR_FAIL_INDEX(p_idx, vt->values.size());
			vt->values.remove(p_idx);
		} break;
		case TYPE_METHOD: {
			MethodTrack *mt = static_cast<MethodTrack *>(t);
			ERR_FAIL_INDEX(p_idx, mt->methods.size());
			mt->methods.remove(p_idx);
		} break;
	}
	emit_changed();
}

// Finds the last key at or before p_time, or with p_exact only a key at that very time. With keys
// at 0 and 1, the time 0.5 gives index 0 normally and -1 when exact.
int Animation::track_find_key(int p_track, float p_time, bool p_exact) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
	Track *t = tracks[p_track];
	int k = -1;
	float found = 0;
	switch (t->type) {
		case TYPE_TRANSFORM: {
			const Vector<TKey<TransformKey>> &keys = static_cast<TransformTrack *>(t)->transforms;
			k = _find(keys, p_time);
			if (k >= 0)
				found = keys[k].time;
		} break;
		case TYPE_VALUE: {
			const Vector<TKey<Variant>> &keys = static_cast<ValueTrack *>(t)->values;
			k = _find(keys, p_time);
			if (k >= 0)
				found = keys[k].time;
		} break;
		case TYPE_METHOD: {
			const Vector<MethodKey> &keys = static_cast<MethodTrack *>(t)->methods;
			k = _find(keys, p_time);
			if (k >= 0)
				found = keys[k].time;
		} break;
	}
	// Folds both negative results of _find, no keys and before the first key, into the single -1
	// that callers see.
	if (k < 0)
		return -1;
	// The times are compared as floats without tolerance, so the caller must pass a time as
	// stored, for instance one read with track_get_key_time.
	if (p_exact && found != p_time)
		return -1;
	return k;
}

void Animation::track_remove_key_at_pos(int p_track, float p_pos) {
	// The exact search keeps a time between two keys from deleting the earlier one; it is reported
	// as an error instead.
	int idx = track_find_key(p_track, p_pos, true);
	ERR_FAIL_COND(idx < 0);
	track_remove_key(p_track, idx);
}

Variant Animation::track_get_key_value(int p_track, int p_key_idx) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), Variant());
	Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			TransformTrack *tt = static_cast<TransformTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, tt->transforms.size(), Variant());
			const TransformKey &k = tt->transforms[p_key_idx].value;
			// The dictionary has the same entries that track_insert_key reads, so a key can be
			// copied by passing this value back in. Time and transition are not part of it.
			Dictionary d;
			d["loc"] = k.loc;
			d["rot"] = k.rot;
			d["scale"] = k.scale;
			return d;
		}
		case TYPE_VALUE: {
			ValueTrack *vt = static_cast<ValueTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, vt->values.size(), Variant());
			return vt->values[p_key_idx].value;
		}
		case TYPE_METHOD: {
			MethodTrack *mt = static_cast<MethodTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, mt->methods.size(), Variant());
			const MethodKey &k = mt->methods[p_key_idx];
			Dictionary d;
			d["method"] = String(k.method);
			// The parameters are stored as a Vector of Variants and are copied into an Array, the
			// form that the insert and set methods expect under "args".
			Array args;
			for (int i = 0; i < k.params.size(); i++)
				args.push_back(k.params[i]);
			d["args"] = args;
			return d;
		}
	}
	return Variant();
}

// Changes what a key holds but not when it happens; moving a key in time means removing and
// inserting it, so that the order stays right.
void Animation::track_set_key_value(int p_track, int p_key_idx, const Variant &p_value) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			TransformTrack *tt = static_cast<TransformTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, tt->transforms.size());
			Dictionary d = p_value;
			TransformKey &k = tt->transforms[p_key_idx].value;
			// Entries absent from the dictionary keep their present value, unlike in
			// track_insert_key, where they take a default. One can thus change the location alone.
			if (d.has("loc"))
				k.loc = d["loc"];
			if (d.has("rot"))
				k.rot = d["rot"];
			if (d.has("scale"))
				k.scale = d["scale"];
		} break;
		case TYPE_VALUE: {
			ValueTrack *vt = static_cast<ValueTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, vt->values.size());
			vt->values[p_key_idx].value = p_value;
		} break;
		case TYPE_METHOD: {
			MethodTrack *mt = static_cast<MethodTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, mt->methods.size());
			Dictionary d = p_value;
			MethodKey &k = mt->methods[p_key_idx];
			// As with transforms, the method name and the arguments can be changed separately.
			if (d.has("method"))
				k.method = d["method"];
			if (d.has("args"))
				k.params = d["args"];
		} break;
	}
}

/* The time (p_transition false) or transition of a key, with the per-kind
 * index report; -1 on a bad index. */
#define KEY_FIELD_GETTER(m_field)                                   \
	ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);                   \
	Track *t = tracks[p_track];                                     \
	switch (t->type) {                                              \
		case TYPE_TRANSFORM: {                                      \
			TransformTrack *tt = static_cast<TransformTrack *>(t);  \
			ERR_FAIL_INDEX_V(p_key_idx, tt->transforms.size(), -1); \
			return tt->transforms[p_key_idx].m_field;               \
		}                                                           \
		case TYPE_VALUE: {                                          \
			ValueTrack *vt = static_cast<ValueTrack *>(t);          \
			ERR_FAIL_INDEX_V(p_key_idx, vt->values.size(), -1);     \
			return vt->values[p_key_idx].m_field;                   \
		}                                                           \
		case TYPE_METHOD: {                                         \
			MethodTrack *mt = static_cast<MethodTrack *>(t);        \
			ERR_FAIL_INDEX_V(p_key_idx, mt->methods.size(), -1);    \
			return mt->methods[p_key_idx].m_field;                  \
		}                                                           \
	}                                                               \
	return -1;

// The macro supplies the entire body, including the final return, so nothing may follow it here.
float Animation::track_get_key_time(int p_track, int p_key_idx) const {
	KEY_FIELD_GETTER(time)
}

float Animation::track_get_key_transition(int p_track, int p_key_idx) const {
	KEY_FIELD_GETTER(transition)
}

#undef KEY_FIELD_GETTER

// Only the transition is writable by index. There is no such setter for the time, since a changed
// time could put the key out of order.
void Animation::track_set_key_transition(int p_track, int p_key_idx, float p_transition) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			TransformTrack *tt = static_cast<TransformTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, tt->transforms.size());
			tt->transforms[p_key_idx].transition = p_transition;
		} break;
		case TYPE_VALUE: {
			ValueTrack *vt = static_cast<ValueTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, vt->values.size());
			vt->values[p_key_idx].transition = p_transition;
		} break;
		case TYPE_METHOD: {
			MethodTrack *mt = static_cast<MethodTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, mt->methods.size());
			mt->methods[p_key_idx].transition = p_transition;
		} break;
	}
}

Error Animation::transform_track_get_key(int p_track, int p_key, Vector3 *r_loc, Quat *r_rot, Vector3 *r_scale) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), ERR_INVALID_PARAMETER);
	Track *t = tracks[p_track];
	ERR_FAIL_COND_SQUEEZED_V(t->type != TYPE_TRANSFORM, ERR_INVALID_PARAMETER);
	TransformTrack *tt = static_cast<TransformTrack *>(t);
	ERR_FAIL_INDEX_V(p_key, tt->transforms.size(), ERR_INVALID_PARAMETER);
	const TransformKey &k = tt->transforms[p_key].value;
	// Each output pointer may be null, so a caller can ask for just the parts it needs.
	if (r_loc)
		*r_loc = k.loc;
	if (r_rot)
		*r_rot = k.rot;
	if (r_scale)
		*r_scale = k.scale;
	return OK;
}

StringName Animation::method_track_get_name(int p_track, int p_key_idx) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), StringName());
	Track *t = tracks[p_track];
	ERR_FAIL_COND_V(t->type != TYPE_METHOD, StringName());
	// The cast relies on the type check just before it; the name and the parameters exist only in
	// method keys.
	MethodTrack *pm = static_cast<MethodTrack *>(t);
	ERR_FAIL_INDEX_V(p_key_idx, pm->methods.size(), StringName());
	return pm->methods[p_key_idx].method;
}

Vector<Variant> Animation::method_track_get_params(int p_track, int p_key_idx) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), Vector<Variant>());
	Track *t = tracks[p_track];
	ERR_FAIL_COND_V(t->type != TYPE_METHOD, Vector<Variant>());
	MethodTrack *pm = static_cast<MethodTrack *>(t);
	ERR_FAIL_INDEX_V(p_key_idx, pm->methods.size(), Vector<Variant>());
	return pm->methods[p_key_idx].params;
}

/* ------------------------------------------------------------ whole animation */

void Animation::set_length(float p_length) {
	// A length of zero is accepted. The code that collects keys over a span has to allow for it,
	// because a loop of zero length cannot be wrapped.
	ERR_FAIL_COND_TEXT(p_length < 0, "length<0");
	length = p_length;
	emit_changed();
}

void Animation::set_loop(bool p_enabled) {
	loop = p_enabled;
	emit_changed();
}

void Animation::set_step(float p_step) {
	step = p_step;
	emit_changed();
}

// Returns to an empty animation of length 1 without loop. The step keeps its value.
void Animation::clear() {
	for (int i = 0; i < tracks.size(); i++)
		memdelete(tracks[i]);
	tracks.clear();
	// The index would otherwise still list paths of tracks that no longer exist.
	_drop_track_index();
	loop = false;
	length = 1;
}

Animation::~Animation() {
	// The vector holds plain pointers and would not free the tracks by itself.
	for (int i = 0; i < tracks.size(); i++)
		memdelete(tracks[i]);
}

/* ------------------------------------------------------------ sampling */

Animation::TransformKey Animation::_interpolate(const TransformKey &p_a, const TransformKey &p_b, float p_c) {
	// Location and scale move in a straight line, while the rotation uses slerp, which turns
	// evenly and keeps the quaternion valid.
	TransformKey ret;
	ret.loc = p_a.loc + (p_b.loc - p_a.loc) * p_c;
	ret.rot = p_a.rot.slerp(p_b.rot, p_c);
	ret.scale = p_a.scale + (p_b.scale - p_a.scale) * p_c;
	return ret;
}

// Has the same name and shape as the transform version, so the sampling template can call either
// one, depending on the type of the key.
Variant Animation::_interpolate(const Variant &p_a, const Variant &p_b, float p_c) {
	Variant dst;
	Variant::interpolate(p_a, p_b, p_c, dst);
	return dst;
}

Animation::TransformKey Animation::_cubic_interpolate(const TransformKey &p_pre, const TransformKey &p_a, const TransformKey &p_b, const TransformKey &p_post, float p_c) {
	TransformKey ret;
	// The curve runs from a to b; the keys before and after only shape its ends. The maths
	// functions take b first, then the two outer values, which differs from this method's own
	// order.
	ret.loc = p_a.loc.cubic_interpolate(p_b.loc, p_pre.loc, p_post.loc, p_c);
	ret.rot = p_a.rot.cubic_slerp(p_b.rot, p_pre.rot, p_post.rot, p_c);
	ret.scale = p_a.scale.cubic_interpolate(p_b.scale, p_pre.scale, p_post.scale, p_c);
	return ret;
}

Variant Animation::_cubic_interpolate(const Variant &p_pre, const Variant &p_a, const Variant &p_b, const Variant &p_post, float p_c) {
	// The set of the four types decides: {REAL} or {INT, REAL} blends as
	// numbers, any other mix keeps a, one type goes by that type.
	bool has_int = false;
	bool has_real = false;
	bool has_other = false;
	// Examples: four INT values reach the linear blend at the end, INT mixed with REAL uses the
	// curve formula, and a REAL beside a VECTOR2 returns a unchanged.
	const Variant *four[] = { &p_pre, &p_a, &p_b, &p_post };
	for (const Variant *v : four) {
		Variant::Type type = v->get_type();
		if (type == Variant::INT)
			has_int = true;
		else if (type == Variant::REAL)
			has_real = true;
		else if (type != p_a.get_type())
			return p_a;
		else
			has_other = true;
	}
	// The loop returns early when a non-number differs from a's type. What remains for this test
	// is the opposite case, where a is not a number but one of the others is.
	if (has_other && (has_int || has_real))
		return p_a;

	if (has_real) {
		float p0 = p_pre;
		float p1 = p_a;
		float p2 = p_b;
		float p3 = p_post;
		float t = p_c;
		float t2 = t * t;
		float t3 = t2 * t;
		// A Catmull-Rom curve through the two middle values: at t = 0 it gives p1 and at t = 1 it
		// gives p2. With values 0, 0, 1, 1 and t = 0.5 the sum in brackets is 0.5 + 0.75 - 0.25 =
		// 1, so the result is 0.5.
		return 0.5f * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 + (3 * p1 - p0 - 3 * p2 + p3) * t3);
	}

	switch (p_a.get_type()) {
		case Variant::VECTOR2: {
			Vector2 a = p_a;
			return a.cubic_interpolate(p_b, p_pre, p_post, p_c);
		}
		case Variant::RECT2: {
			// Position and size are curved separately, each as a vector of its own. The AABB case
			// below does the same in three dimensions.
			Rect2 a = p_a;
			Rect2 b = p_b;
			Rect2 pa = p_pre;
			Rect2 pb = p_post;
			return Rect2(a.pos.cubic_interpolate(b.pos, pa.pos, pb.pos, p_c), a.size.cubic_interpolate(b.size, pa.size, pb.size, p_c));
		}
		case Variant::VECTOR3: {
			Vector3 a = p_a;
			return a.cubic_interpolate(p_b, p_pre, p_post, p_c);
		}
		case Variant::QUAT: {
			Quat a = p_a;
			return a.cubic_slerp(p_b, p_pre, p_post, p_c);
		}
		case Variant::_AABB: {
			AABB a = p_a;
			AABB b = p_b;
			AABB pa = p_pre;
			AABB pb = p_post;
			return AABB(a.pos.cubic_interpolate(b.pos, pa.pos, pb.pos, p_c), a.size.cubic_interpolate(b.size, pa.size, pb.size, p_c));
		}
		default:
			// A type without a cubic form here falls back to the linear blend between a and b, and
			// the outer two values are not used.
			return _interpolate(p_a, p_b, p_c);
	}
}

template <class T>
T Animation::_interpolate(const Vector<TKey<T>> &p_keys, float p_time, InterpolationType p_interp, bool *p_ok) const {
	// Keys after the length are not counted.
	int len = _find(p_keys, length) + 1;
	// The count is -1 for a track without keys and 0 when the first key already lies past the
	// length. In both cases there is nothing to sample, and p_ok tells the caller to ignore the
	// returned default.
	if (len <= 0) {
		*p_ok = false;
		return T();
	}
	*p_ok = true;
	const TKey<T> *keys = p_keys.ptr();
	// A single key holds for the whole animation, whether it loops or not.
	if (len == 1)
		return keys[0].value;

	int idx = _find(p_keys, p_time);
	int next = 0;
	float c = 0;

	// In a loop the stretch after the last key runs on into the first one. Take length 4 with keys
	// at 1 and 3: time 3.5 has span 4 + 1 - 3 = 2 and offset 0.5, so c is 0.25. Time 0.5 lies
	// before the first key and gets span 1 + 1 and offset 1 + 0.5, so c is 0.75 on the same
	// stretch.
	if (loop) {
		float span;
		float offset;
		if (idx >= 0) {
			if (idx + 1 < len) {
				next = idx + 1;
				span = keys[next].time - keys[idx].time;
			} else {
				next = 0;
				span = (length + keys[0].time) - keys[idx].time;
			}
			offset = p_time - keys[idx].time;
		} else {
			idx = len - 1;
			next = 0;
			// The part of the stretch that lies before the loop point; the time since the loop
			// start is added to it to get the offset.
			float tail = length - keys[idx].time;
			if (tail < 0)
				tail = 0;
			span = tail + keys[0].time;
			offset = tail + p_time;
		}
		// Keys at 0 and at the length meet at the loop point and leave a span of zero there. The
		// test avoids that division and stays on the earlier key.
		c = Math::abs(span) > 0.00001f ? offset / span : 0;
	} else {
		// Without a loop, the first key holds before its time and the last one holds after it.
		if (idx < 0)
			return keys[0].value;
		if (idx + 1 >= len)
			return keys[idx].value;
		next = idx + 1;
		float span = keys[next].time - keys[idx].time;
		float offset = p_time - keys[idx].time;
		c = Math::abs(span) > 0.00001f ? offset / span : 0;
	}

	// The transition of the earlier key shapes the way to the next. Zero means no blend, so the
	// value holds until the next key; one leaves c as it is; other values bend c through
	// Math::ease.
	float tr = keys[idx].transition;
	if (tr == 0 || next == idx)
		return keys[idx].value;
	if (tr != 1.0f)
		c = (float)Math::ease(c, tr);

	switch (p_interp) {
		case INTERPOLATION_NEAREST:
			return keys[idx].value;
		case INTERPOLATION_LINEAR:
			return _interpolate(keys[idx].value, keys[next].value, c);
		case INTERPOLATION_CUBIC: {
			// Where there is no key before the first or after the last, that key is used twice. At
			// the loop point next is 0, so with four keys the curve uses 2, 3, 0 and 1.
			int pre = idx > 0 ? idx - 1 : 0;
			int post = next + 1 < len ? next + 1 : next;
			return _cubic_interpolate(keys[pre].value, keys[idx].value, keys[next].value, keys[post].value, c);
		}
	}
	return keys[idx].value;
}

Error Animation::transform_track_interpolate(int p_track, float p_time, Vector3 *r_loc, Quat *r_rot, Vector3 *r_scale) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), ERR_INVALID_PARAMETER);
	Track *t = tracks[p_track];
	ERR_FAIL_COND_SQUEEZED_V(t->type != TYPE_TRANSFORM, ERR_INVALID_PARAMETER);
	const TransformTrack *tt = static_cast<const TransformTrack *>(t);

	bool ok = false;
	TransformKey tk = _interpolate(tt->transforms, p_time, tt->interpolation, &ok);
	// No usable key is an ordinary case for an empty track, so it is returned as a code, and the
	// outputs are left untouched.
	if (!ok)
		return ERR_UNAVAILABLE;
	if (r_loc)
		*r_loc = tk.loc;
	if (r_rot)
		*r_rot = tk.rot;
	if (r_scale)
		*r_scale = tk.scale;
	return OK;
}

Variant Animation::value_track_interpolate(int p_track, float p_time) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), 0);
	Track *t = tracks[p_track];
	ERR_FAIL_COND_SQUEEZED_V(t->type != TYPE_VALUE, Variant());
	const ValueTrack *vt = static_cast<const ValueTrack *>(t);

	// Blending makes sense only for a continuously updated track. In the other two modes the value
	// changes at the keys, whatever interpolation the track has stored.
	InterpolationType interp = vt->update_mode == UPDATE_CONTINUOUS ? vt->interpolation : INTERPOLATION_NEAREST;
	bool ok = false;
	Variant res = _interpolate(vt->values, p_time, interp, &ok);
	if (!ok)
		return Variant();
	return res;
}

Array Animation::_transform_track_interpolate(int p_track, float p_time) const {
	Vector3 loc;
	Quat rot;
	Vector3 scale;
	// The result code is dropped: when there is nothing to sample, the three values keep their
	// defaults, and the caller still gets an array of three entries.
	transform_track_interpolate(p_track, p_time, &loc, &rot, &scale);
	Array ret;
	ret.push_back(loc);
	ret.push_back(rot);
	ret.push_back(scale);
	return ret;
}

/* ------------------------------------------------------------ keys of a span */

template <class K>
void Animation::_track_get_key_indices_in_range(const Vector<K> &p_keys, float p_from, float p_to, List<int> *p_indices) const {
	// A key exactly at the end belongs to the span that reaches the end.
	if (p_from != length && p_to == length)
		p_to = (float)(length * 1.01);

	// The span includes its start and excludes its end, so spans that follow one another report a
	// key once. With keys at 0, 0.5 and 1 and length 1, the span 0 to 0.5 gives the first key. The
	// span 0.5 to 1 has its end moved to 1.01 and gives the other two.
	int to = _find(p_keys, p_to);
	if (to < 0)
		return;
	// A key exactly at the end is left for the next span. If it is the first key, nothing lies
	// before it and the span is empty.
	if (p_keys[to].time >= p_to) {
		if (to == 0)
			return;
		to--;
	}

	// _find gives the last key at or before the start. If that key is earlier than the start, or
	// there is none, the next one is the first inside the span.
	int from = _find(p_keys, p_from);
	if (from < 0 || p_keys[from].time < p_from)
		from++;

	for (int i = from; i <= to; i++)
		p_indices->push_back(i);
}

/* p_wrap_inside: value tracks wrap both ends; method tracks only an end
 * outside 0..length, so an end at the length stays there. A loop of length 0
 * has no span to wrap into and is collected as a non-looping one. */
template <class K>
void Animation::_track_get_key_indices(const Vector<K> &p_keys, float p_time, float p_delta, bool p_wrap_inside, List<int> *p_indices) const {
	float from = p_time - p_delta;
	float to = p_time;
	// A negative delta means playing backwards, which puts the start after the end. The two are
	// swapped, so the indices still come out in rising order of time.
	if (from > to) {
		float swap = from;
		from = to;
		to = swap;
	}

	bool looping = loop && length > 0;
	// With length 1, time 0.2 and delta 0.5, the span starts at -0.3 and wraps to 0.7. It is then
	// collected in two parts, 0.7 to the end and 0 to 0.2, so the indices follow the order of play
	// across the loop point.
	if (looping) {
		if (p_wrap_inside || from < 0 || from > length)
			from = (float)Math::fposmod(from, length);
		// For a value track an end at exactly the length wraps to 0, which makes the first of the
		// two parts reach the length and pick up a key there. For a method track the end stays,
		// and the single range does the same.
		if (p_wrap_inside || to < 0 || to > length)
			to = (float)Math::fposmod(to, length);
		if (from > to) {
			_track_get_key_indices_in_range(p_keys, from, length, p_indices);
			_track_get_key_indices_in_range(p_keys, 0, to, p_indices);
			return;
		}
	} else {
		// Outside a loop there are no keys to play beyond the ends, so the span is cut to the
		// animation.
		from = CLAMP(from, 0.0f, length);
		to = CLAMP(to, 0.0f, length);
	}
	_track_get_key_indices_in_range(p_keys, from, to, p_indices);
}

void Animation::value_track_get_key_indices(int p_track, float p_time, float p_delta, List<int> *p_indices) const {
	ERR_FAIL_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	ERR_FAIL_COND(t->type != TYPE_VALUE);
	// The argument true selects the wrapping of both ends, which method tracks below do not use.
	_track_get_key_indices(static_cast<const ValueTrack *>(t)->values, p_time, p_delta, true, p_indices);
}

void Animation::method_track_get_key_indices(int p_track, float p_time, float p_delta, List<int> *p_indices) const {
	ERR_FAIL_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	ERR_FAIL_COND(t->type != TYPE_METHOD);
	_track_get_key_indices(static_cast<const MethodTrack *>(t)->methods, p_time, p_delta, false, p_indices);
}

// Scripts cannot receive a List through a pointer, so the bound versions of the two key queries
// copy it into an integer array.
static DVector<int> _list_to_array(const List<int> &p_list) {
	DVector<int> ret;
	for (const List<int>::Element *E = p_list.front(); E; E = E->next())
		ret.push_back(E->get());
	return ret;
}

DVector<int> Animation::_value_track_get_key_indices(int p_track, float p_time, float p_delta) const {
	List<int> idxs;
	value_track_get_key_indices(p_track, p_time, p_delta, &idxs);
	return _list_to_array(idxs);
}

DVector<int> Animation::_method_track_get_key_indices(int p_track, float p_time, float p_delta) const {
	List<int> idxs;
	method_track_get_key_indices(p_track, p_time, p_delta, &idxs);
	return _list_to_array(idxs);
}

/* ------------------------------------------------------------ stored form */

bool Animation::_set(const StringName &p_name, const Variant &p_value) {
	// Handles the names that _get_property_list gives out. A track property has three parts, as in
	// "tracks/3/path": the prefix, the track number and the field. Returning false tells the
	// caller that the name was not taken.
	String name = p_name;
	if (name == "length")
		set_length(p_value);
	else if (name == "loop")
		set_loop(p_value);
	else if (name == "step")
		set_step(p_value);
	else if (name.begins_with("tracks/")) {
		int track = name.get_slicec('/', 1).to_int();
		String what = name.get_slicec('/', 2);

		// A track is created only by its "type" and only at the number that comes next. A file
		// must therefore list tracks in rising order with the type ahead of the other fields, as
		// the property list does.
		if (tracks.size() == track && what == "type") {
			String type = p_value;
			for (int i = 0; i < 3; i++) {
				if (type == TRACK_TYPE_NAMES[i]) {
					add_track(TrackType(i));
					return true;
				}
			}
			return false;
		}

		// This check also covers _set_track_keys, which uses the number without testing it again.
		ERR_FAIL_INDEX_V(track, tracks.size(), false);
		// The key data is accepted under two names, although _get and the property list use only
		// "keys".
		if (what == "path")
			track_set_path(track, p_value);
		else if (what == "interp")
			track_set_interpolation_type(track, InterpolationType(p_value.operator int()));
		else if (what == "imported")
			track_set_imported(track, p_value);
		else if (what == "keys" || what == "key_values")
			return _set_track_keys(track, p_value);
		else
			return false;
	} else
		return false;
	return true;
}

/* Every count and time is checked before a key vector is sized or written,
 * so a hostile file cannot leave NaN times for the key search to meet. */
bool Animation::_set_track_keys(int p_track, const Variant &p_value) {
	Track *t = tracks[p_track];
	if (t->type == TYPE_TRANSFORM) {
		TransformTrack *tt = static_cast<TransformTrack *>(t);
		DVector<float> values = p_value;
		int vcount = values.size();
		// One transform key is twelve floats: time, transition, three for location, four for
		// rotation and three for scale. Thirty-six floats are three keys, and a count that does
		// not divide evenly is refused.
		ERR_FAIL_COND_SQUEEZED_V(vcount % 12, false);
		DVector<float>::Read r = values.read();
		for (int i = 0; i < vcount; i += 12)
			ERR_FAIL_COND_TEXT_V(!std::isfinite(r[i]), "!std::isfinite(time)", false);

		int count = vcount / 12;
		// The old keys are replaced only after the checks above have passed, so bad data leaves
		// the track as it was.
		tt->transforms.resize(count);
		TKey<TransformKey> *w = tt->transforms.ptr();
		for (int i = 0; i < count; i++) {
			// The order of the twelve floats must match the one written by _get_track_keys; a
			// change in one place needs the same change in the other.
			const float *ofs = &r[i * 12];
			TKey<TransformKey> &tk = w[i];
			tk.time = ofs[0];
			tk.transition = ofs[1];
			tk.value.loc = Vector3(ofs[2], ofs[3], ofs[4]);
			tk.value.rot = Quat(ofs[5], ofs[6], ofs[7], ofs[8]);
			tk.value.scale = Vector3(ofs[9], ofs[10], ofs[11]);
		}
		return true;
	}

	Dictionary d = p_value;
	if (t->type == TYPE_METHOD) {
		// Method keys are inserted one by one further down, where they would mix with the existing
		// ones, so the track is emptied first. Value keys are written over in place and do not
		// need this.
		while (track_get_key_count(p_track))
			track_remove_key(p_track, 0);
	}
	ERR_FAIL_COND_V(!d.has("times"), false);
	ERR_FAIL_COND_V(!d.has("values"), false);
	if (t->type == TYPE_VALUE) {
		ValueTrack *vt = static_cast<ValueTrack *>(t);
		// Two forms of the update mode are understood: a yes or no under "cont" and the full mode
		// under "update". The second is read later and wins if both are present.
		if (d.has("cont"))
			vt->update_mode = bool(d["cont"]) ? UPDATE_CONTINUOUS : UPDATE_DISCRETE;
		if (d.has("update"))
			vt->update_mode = UpdateMode(CLAMP(int(d["update"]), 0, 2));
	}

	DVector<float> times = d["times"];
	Array values = d["values"];
	// Times, values and transitions are parallel lists, matched by position, so their sizes must
	// agree before one count can be used for them. Transitions may be left out altogether.
	ERR_FAIL_COND_SQUEEZED_V(times.size() != values.size(), false);
	int valcount = times.size();
	DVector<float> transitions;
	bool has_transitions = d.has("transitions");
	if (has_transitions) {
		transitions = d["transitions"];
		ERR_FAIL_COND_SQUEEZED_V(transitions.size() != valcount, false);
	}
	DVector<float>::Read rt = times.read();
	for (int i = 0; i < valcount; i++)
		ERR_FAIL_COND_TEXT_V(!std::isfinite(rt[i]), "!std::isfinite(time)", false);
	if (valcount == 0)
		return true;

	if (t->type == TYPE_VALUE) {
		ValueTrack *vt = static_cast<ValueTrack *>(t);
		// Sized once and filled by position, which avoids a search per key and keeps the given
		// order.
		vt->values.resize(valcount);
		TKey<Variant> *w = vt->values.ptr();
		for (int i = 0; i < valcount; i++) {
			w[i].time = rt[i];
			w[i].value = values[i];
		}
		if (has_transitions) {
			DVector<float>::Read rtr = transitions.read();
			for (int i = 0; i < valcount; i++)
				w[i].transition = rtr[i];
		}
		return true;
	}

	// Inserting through the public method checks each dictionary for its method name and
	// arguments, which the value branch has no need of.
	for (int i = 0; i < valcount; i++)
		track_insert_key(p_track, rt[i], values[i]);
	if (has_transitions) {
		DVector<float>::Read rtr = transitions.read();
		for (int i = 0; i < valcount; i++)
			track_set_key_transition(p_track, i, rtr[i]);
	}
	return true;
}

bool Animation::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "length")
		r_ret = length;
	else if (name == "loop")
		r_ret = loop;
	else if (name == "step")
		r_ret = step;
	else if (name.begins_with("tracks/")) {
		// Takes the name apart in the same way as _set, so each field that is given out can be
		// read back in.
		int track = name.get_slicec('/', 1).to_int();
		String what = name.get_slicec('/', 2);
		ERR_FAIL_INDEX_V(track, tracks.size(), false);
		if (what == "type")
			r_ret = TRACK_TYPE_NAMES[tracks[track]->type];
		else if (what == "path")
			r_ret = track_get_path(track);
		else if (what == "interp")
			r_ret = (int)track_get_interpolation_type(track);
		else if (what == "imported")
			r_ret = track_is_imported(track);
		else if (what == "keys")
			r_ret = _get_track_keys(track);
		else
			return false;
	} else
		return false;
	return true;
}

Variant Animation::_get_track_keys(int p_track) const {
	const Track *t = tracks[p_track];
	if (t->type == TYPE_TRANSFORM) {
		const Vector<TKey<TransformKey>> &keys = static_cast<const TransformTrack *>(t)->transforms;
		DVector<float> arr;
		arr.resize(keys.size() * 12);
		DVector<float>::Write w = arr.write();
		for (int i = 0; i < keys.size(); i++) {
			const TKey<TransformKey> &k = keys[i];
			float *ofs = &w[i * 12];
			// Spelled out field by field instead of copying the structure, so the stored form does
			// not depend on how the key is laid out in memory.
			const float fields[12] = { k.time, k.transition, k.value.loc.x, k.value.loc.y, k.value.loc.z,
				k.value.rot.x, k.value.rot.y, k.value.rot.z, k.value.rot.w, k.value.scale.x, k.value.scale.y, k.value.scale.z };
			for (int j = 0; j < 12; j++)
				ofs[j] = fields[j];
		}
		// Assigning an empty accessor ends the write access to the array before it is returned.
		w = DVector<float>::Write();
		return arr;
	}

	int count = track_get_key_count(p_track);
	DVector<float> times;
	DVector<float> transitions;
	Array values;
	times.resize(count);
	transitions.resize(count);
	values.resize(count);
	{
		// The inner block ends the write access to both arrays before they are put into the
		// dictionary. The values go through track_get_key_value, so a method key is stored as the
		// same dictionary that track_insert_key takes.
		DVector<float>::Write wt = times.write();
		DVector<float>::Write wtr = transitions.write();
		for (int i = 0; i < count; i++) {
			wt[i] = track_get_key_time(p_track, i);
			wtr[i] = track_get_key_transition(p_track, i);
			values[i] = track_get_key_value(p_track, i);
		}
	}
	Dictionary d;
	d["times"] = times;
	d["transitions"] = transitions;
	d["values"] = values;
	// Only value tracks have an update mode. It is written as the number of the mode, which
	// _set_track_keys limits to 0 through 2 on reading.
	if (t->type == TYPE_VALUE)
		d["update"] = (int)static_cast<const ValueTrack *>(t)->update_mode;
	return d;
}

void Animation::_get_property_list(List<PropertyInfo> *p_list) const {
	// The ranges guide the editor's input fields and are not enforced here; set_length itself also
	// accepts 0.
	p_list->push_back(PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_RANGE, "0.001,99999,0.001"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "loop"));
	p_list->push_back(PropertyInfo(Variant::REAL, "step", PROPERTY_HINT_RANGE, "0,4096,0.001"));
	for (int i = 0; i < tracks.size(); i++) {
		String base = "tracks/" + itos(i);
		// The type has to stay first in each group, because on loading it creates the track that
		// the following properties fill. NOEDITOR keeps these entries in the saved file but out of
		// the inspector.
		p_list->push_back(PropertyInfo(Variant::STRING, base + "/type", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
		p_list->push_back(PropertyInfo(Variant::NODE_PATH, base + "/path", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
		p_list->push_back(PropertyInfo(Variant::INT, base + "/interp", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
		p_list->push_back(PropertyInfo(Variant::BOOL, base + "/imported", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
		p_list->push_back(PropertyInfo(Variant::ARRAY, base + "/keys", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
	}
}

/* ------------------------------------------------------------ key reduction */

namespace {

/* Where b sits along the straight blend from a to c, as a ratio; -1 when a and
 * c coincide (no constraint); false when b lies off the blend. */
bool _blend_ratio(const Vector3 &a, const Vector3 &b, const Vector3 &c, float p_lin, float *r_ratio) {
	if ((c - a).length() < 0.00001f) {
		if ((b - a).length() > 0.00001f)
			return false;
		*r_ratio = -1;
		return true;
	}
	Vector3 d = c - a;
	// The three points are compared along the direction from a to c. With a at 0, b at 4 and c at
	// 10 on one axis, the values are 0, 40 and 100, so the ratio is 0.4. A b that falls before a
	// or beyond c is refused.
	float pa = a.dot(d);
	float pb = b.dot(d);
	float pc = c.dot(d);
	if (pb < pa || pb > pc)
		return false;

	float l = d.length();
	Vector3 nearest = a;
	if (l >= 1e-10f) {
		Vector3 u = d / l;
		float s = (b - a).dot(u);
		if (s >= l)
			nearest = c;
		else if (s > 0)
			nearest = a + u * s;
	}
	// The tolerance is a share of the distance from a to c: with a length of 10 and p_lin of 0.05,
	// b may lie up to 0.5 away from the line.
	if ((b - nearest).length() > l * p_lin)
		return false;
	*r_ratio = (pb - pa) / (pc - pa);
	return true;
}

} // namespace

// Decides whether t1 can go because blending from t0 to t2 gives nearly the same transform at its
// time. Location, rotation and scale must each lie on their blend, at about the same ratio, and
// that ratio must agree with the time. A ratio of -1 marks a part that does not change and so sets
// no condition.
bool Animation::_transform_track_optimize_key(const TKey<TransformKey> &t0, const TKey<TransformKey> &t1, const TKey<TransformKey> &t2, float p_alowed_linear_err, float p_alowed_angular_err, float p_max_optimizable_angle, const Vector3 &p_norm) {
	float lt = -1;
	float rt = -1;
	float st = -1;

	if (!_blend_ratio(t0.value.loc, t1.value.loc, t2.value.loc, p_alowed_linear_err, &lt))
		return false;
	// While a run of keys is being removed, p_norm holds the direction in which the run began.
	// Comparing against it stops a gentle curve from being flattened through many small steps that
	// would each pass alone.
	if (lt != -1 && p_norm != Vector3()) {
		Vector3 dn = (t2.value.loc - t0.value.loc).normalized();
		if (Math::acos(dn.dot(p_norm)) > p_alowed_angular_err)
			return false;
	}

	{
		const Quat &q0 = t0.value.rot;
		const Quat &q1 = t1.value.rot;
		const Quat &q2 = t2.value.rot;
		// When both outer rotations are equal, the middle one must be equal too; otherwise a turn
		// away and back would be lost.
		if ((q0 - q2).length() < 0.00001f) {
			if ((q0 - q1).length() > 0.00001f)
				return false;
		} else {
			// Both rotations are taken relative to the first key, so they can be compared as an
			// angle about an axis: the half angle comes from w and the axis from x, y and z.
			Quat r02 = (q0.inverse() * q2).normalized();
			Quat r01 = (q0.inverse() * q1).normalized();

			float a02 = Math::acos(r02.w) * 2;
			float a01 = Math::acos(r01.w) * 2;
			Vector3 v02 = Vector3(-r02.x, -r02.y, -r02.z) / Math::sqrt(1 - r02.w * r02.w);
			Vector3 v01 = Vector3(-r01.x, -r01.y, -r01.z) / Math::sqrt(1 - r01.w * r01.w);

			if (Math::abs(a02) > p_max_optimizable_angle)
				return false;
			// An axis and its opposite with a negated angle describe the same rotation. Flipping
			// one of them here brings both axes to the same side, so that the angles can be
			// compared.
			if (v01.dot(v02) < 0) {
				v02 = -v02;
				a02 = -a02;
			}
			v02 = v02.normalized();
			float m_len = v01.length();
			float cosine = m_len != 0 ? v02.dot(v01) / m_len : 0;
			// An undefined axis gives NaN here and the comparison below must
			// fail the test, so it is written as "not within".
			float err01 = (float)(Math::acos(cosine) * 0.3183098861837907);
			// The error is the angle between the two axes as a share of a half turn, so a limit of
			// 0.05 allows 9 degrees.
			if (!(err01 <= p_alowed_angular_err))
				return false;
			if (a02 * a01 < 0)
				return false;
			// The share of the full turn that is done at the middle key; outside 0 to 1 the middle
			// key turns further than the end or the other way.
			rt = a01 / a02;
			if (rt < 0 || rt > 1)
				return false;
		}
	}

	if (!_blend_ratio(t0.value.scale, t1.value.scale, t2.value.scale, p_alowed_linear_err, &st))
		return false;

	// Nothing changes between the three keys, so the middle one adds nothing, whatever its time.
	if (lt == -1 && rt == -1 && st == -1)
		return true;

	// The first part that moves, in the order location, rotation, scale, supplies the reference
	// ratio, and the other moving parts are compared with it.
	float ref = lt != -1 ? lt : (rt != -1 ? rt : st);
	if (rt != -1 && lt != -1 && Math::abs(rt - ref) > p_alowed_linear_err)
		return false;
	if (st != -1 && (lt != -1 || rt != -1) && Math::abs(st - ref) > p_alowed_linear_err)
		return false;

	// Being on the path is not enough; the key must also be there at the right moment. With times
	// 0, 1 and 4 the time ratio is 0.25, so a key halfway along the path at time 1 is kept under a
	// limit of 0.05.
	float tr = (t1.time - t0.time) / (t2.time - t0.time);
	return Math::abs(tr - ref) <= p_alowed_linear_err;
}

void Animation::_transform_track_optimize(int p_idx, float p_allowed_err, float p_alowed_angular_err, float p_max_optimizable_angle) {
	ERR_FAIL_INDEX(p_idx, tracks.size());
	ERR_FAIL_COND_SQUEEZED(tracks[p_idx]->type != TYPE_TRANSFORM);
	TransformTrack *tt = static_cast<TransformTrack *>(tracks[p_idx]);

	bool prev_erased = false;
	TKey<TransformKey> first_erased;
	Vector3 norm;

	// The first and last keys are not candidates, so the track keeps its start and end, and one
	// with fewer than three keys is left alone.
	for (int i = 1; i < tt->transforms.size() - 1; i++) {
		TKey<TransformKey> &t0 = tt->transforms[i - 1];
		TKey<TransformKey> &t1 = tt->transforms[i];
		TKey<TransformKey> &t2 = tt->transforms[i + 1];

		bool erase = _transform_track_optimize_key(t0, t1, t2, p_allowed_err, p_alowed_angular_err, p_max_optimizable_angle, norm);
		// The first key removed in a run fixes the direction that later removals in the same run
		// are measured against.
		if (erase && !prev_erased)
			norm = (t2.value.loc - t1.value.loc).normalized();
		// With each removal the gap between t0 and t2 grows. The first key removed is tested again
		// in the wider gap, and if it no longer fits, the present key is kept and the run ends.
		if (prev_erased && !_transform_track_optimize_key(t0, first_erased, t2, p_allowed_err, p_alowed_angular_err, p_max_optimizable_angle, norm))
			erase = false;

		if (erase) {
			if (!prev_erased) {
				// A copy is taken because t1 refers into the vector, and the removal below shifts
				// what lies at that place.
				first_erased = t1;
				prev_erased = true;
			}
			tt->transforms.remove(i);
			// Undoes the loop's step, so that t0 stays the same and the key that moved into this
			// place is tested next. Four evenly spaced keys on a line lose the second and then the
			// third.
			i--;
		} else {
			// A kept key becomes the t0 of the next test, so the direction and the first removed
			// key of the old run no longer apply.
			prev_erased = false;
			norm = Vector3();
		}
	}
}

void Animation::optimize(float p_allowed_linear_err, float p_allowed_angular_err, float p_max_optimizable_angle) {
	for (int i = 0; i < tracks.size(); i++) {
		// Value and method tracks are passed over, since the test compares transforms and dropping
		// a method key would drop a call.
		if (tracks[i]->type == TYPE_TRANSFORM)
			_transform_track_optimize(i, p_allowed_linear_err, p_allowed_angular_err, p_max_optimizable_angle);
	}
}

/* ------------------------------------------------------------ script interface */

void Animation::register_custom_data_to_otdb() {
	// Ties the file extension to the class, so an animation can be saved and found as a resource
	// of its own.
	ObjectTypeDB::add_resource_base_extension("anm", "Animation");
}

// Makes the methods callable from scripts. The extra arguments are default values for the last
// parameters: -1 appends a track, 1 is the plain transition, and false allows an inexact key
// search.
void Animation::_bind_methods() {
	ObjectTypeDB::bind_method("add_track", &Animation::add_track, -1);
	ObjectTypeDB::bind_method("remove_track", &Animation::remove_track);
	ObjectTypeDB::bind_method("get_track_count", &Animation::get_track_count);
	ObjectTypeDB::bind_method("track_get_type", &Animation::track_get_type);
	ObjectTypeDB::bind_method("track_get_path", &Animation::track_get_path);
	ObjectTypeDB::bind_method("track_set_path", &Animation::track_set_path);
	ObjectTypeDB::bind_method("find_track", &Animation::find_track);
	ObjectTypeDB::bind_method("track_move_up", &Animation::track_move_up);
	ObjectTypeDB::bind_method("track_move_down", &Animation::track_move_down);
	ObjectTypeDB::bind_method("track_set_imported", &Animation::track_set_imported);
	ObjectTypeDB::bind_method("track_is_imported", &Animation::track_is_imported);
	ObjectTypeDB::bind_method("transform_track_insert_key", &Animation::transform_track_insert_key);
	ObjectTypeDB::bind_method("track_insert_key", &Animation::track_insert_key, 1);
	ObjectTypeDB::bind_method("track_remove_key", &Animation::track_remove_key);
	ObjectTypeDB::bind_method("track_remove_key_at_pos", &Animation::track_remove_key_at_pos);
	ObjectTypeDB::bind_method("track_set_key_value", &Animation::track_set_key_value);
	ObjectTypeDB::bind_method("track_set_key_transition", &Animation::track_set_key_transition);
	ObjectTypeDB::bind_method("track_get_key_transition", &Animation::track_get_key_transition);
	ObjectTypeDB::bind_method("track_get_key_count", &Animation::track_get_key_count);
	ObjectTypeDB::bind_method("track_get_key_value", &Animation::track_get_key_value);
	ObjectTypeDB::bind_method("track_get_key_time", &Animation::track_get_key_time);
	ObjectTypeDB::bind_method("track_find_key", &Animation::track_find_key, false);
	ObjectTypeDB::bind_method("track_set_interpolation_type", &Animation::track_set_interpolation_type);
	ObjectTypeDB::bind_method("track_get_interpolation_type", &Animation::track_get_interpolation_type);
	// Scripts cannot pass the output pointers of the C++ method, so this name is bound to the
	// wrapper that returns an array. The two key index queries below are bound to wrappers for the
	// same reason.
	ObjectTypeDB::bind_method("transform_track_interpolate", &Animation::_transform_track_interpolate);
	ObjectTypeDB::bind_method("value_track_set_update_mode", &Animation::value_track_set_update_mode);
	ObjectTypeDB::bind_method("value_track_get_update_mode", &Animation::value_track_get_update_mode);
	ObjectTypeDB::bind_method("value_track_get_key_indices", &Animation::_value_track_get_key_indices);
	ObjectTypeDB::bind_method("method_track_get_key_indices", &Animation::_method_track_get_key_indices);
	ObjectTypeDB::bind_method("method_track_get_name", &Animation::method_track_get_name);
	ObjectTypeDB::bind_method("method_track_get_params", &Animation::method_track_get_params);
	ObjectTypeDB::bind_method("set_length", &Animation::set_length);
	ObjectTypeDB::bind_method("get_length", &Animation::get_length);
	ObjectTypeDB::bind_method("set_loop", &Animation::set_loop);
	ObjectTypeDB::bind_method("has_loop", &Animation::has_loop);
	ObjectTypeDB::bind_method("set_step", &Animation::set_step);
	ObjectTypeDB::bind_method("get_step", &Animation::get_step);
	ObjectTypeDB::bind_method("clear", &Animation::clear);

	// Scripts pass and receive these enums as plain integers; the constants give them names to use
	// instead.
	BIND_CONSTANT(TYPE_VALUE);
	BIND_CONSTANT(TYPE_TRANSFORM);
	BIND_CONSTANT(TYPE_METHOD);
	BIND_CONSTANT(INTERPOLATION_NEAREST);
	BIND_CONSTANT(INTERPOLATION_LINEAR);
	BIND_CONSTANT(INTERPOLATION_CUBIC);
	BIND_CONSTANT(UPDATE_CONTINUOUS);
	BIND_CONSTANT(UPDATE_DISCRETE);
	BIND_CONSTANT(UPDATE_TRIGGER);
}
