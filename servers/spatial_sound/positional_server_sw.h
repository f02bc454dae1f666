/* PositionalServerSW: the record operations the 3D and 2D positional sound
 * servers share. Interface is the server interface implemented, Xform its
 * transform type, Records holds the Space, Room, Source and Listener types
 * (a Source is a PositionalSource). Each server keeps what its geometry
 * decides: rooms joining and leaving spaces, room bounds and transforms, the
 * transform getters (their reports spell the type) and the per-frame update.
 * Records refer to each other by RID. */
#ifndef POSITIONAL_SERVER_SW_H
#define POSITIONAL_SERVER_SW_H

#include "core/rid.h"
#include "core/set.h"
#include "servers/spatial_sound/positional_sound_sw.h"

// Turns RIDs into records through four owner tables, checks them, then edits the record or hands
// it to positional, which does the voice and stream work. Membership is stored on both sides: a
// source, listener or room names its space, and the space keeps a set of their RIDs; default_room
// and default_of pair up in the same way. A change to one side must therefore change the other, or
// a later free() looks for a record that is gone. room_set_space comes from the derived server,
// and both space_create() and free() depend on it. init() precedes use, and finish() empties the
// tables in an order that keeps these links resolvable.
template <class Interface, class Xform, class Records>
class PositionalServerSW : public Interface {
public:
	using Space = typename Records::Space;
	using Room = typename Records::Room;
	using Source = typename Records::Source;
	using Listener = typename Records::Listener;

	using Interface::LISTENER_PARAM_MAX;
	using Interface::ROOM_PARAM_MAX;
	using Interface::ROOM_REVERB_SMALL;
	using Interface::SOURCE_INVALID_VOICE;
	using Interface::SOURCE_PARAM_MAX;
	using typename Interface::ListenerParam;
	using typename Interface::RoomParam;
	using typename Interface::RoomReverb;
	using typename Interface::SourceParam;

protected:
	/* The voices being steered, the streaming sources and the internal
	 * stream. */
	PositionalSoundSW positional;

	// Each table maps handles to records allocated here with memnew. Dropping a handle and
	// deleting its record are two separate steps, so every freeing path does both. Being mutable,
	// the tables can be searched from the const getters.
	mutable RID_Owner<Space> space_owner;
	mutable RID_Owner<Room> room_owner;
	mutable RID_Owner<Source> source_owner;
	mutable RID_Owner<Listener> listener_owner;

	/* A space RID stands for its default room. */
	Room *_get_room(RID p_room) const {
		// The swap lets room parameters, reverb and the forcing flag be set through a space's RID.
		// A RID that is no space goes on unchanged, and callers check the result for null.
		if (space_owner.owns(p_room))
			p_room = space_owner.get(p_room)->default_room;
		return room_owner.get(p_room);
	}
	/* Takes a room being freed out of what its space keeps besides the set
	 * of rooms. */
	virtual void _unlist_room(Space *, Room *) {}
	// Unlinks the room from its current space and deletes it, without looking at default_of.
	// Callers settle that first: free() refuses a default room, while finish() clears the space's
	// reference to it.
	void _free_room(RID p_room);

public:
	/* Mixes every streaming source into p_buffer; false when there is none. */
	bool internal_buffer_mix(int32_t *p_buffer, int p_frames) { return positional.internal_buffer_mix(p_buffer, p_frames); }

	RID space_create() override;
	RID room_create() override { return room_owner.make_rid(memnew(Room)); }
	RID room_get_space(RID p_room) const override;
	void room_set_param(RID p_room, RoomParam p_param, float p_value) override;
	float room_get_param(RID p_room, RoomParam p_param) const override;
	void room_set_reverb(RID p_room, RoomReverb p_reverb) override;
	RoomReverb room_get_reverb(RID p_room) const override;
	void room_set_level(RID p_room, int p_level) override;
	int room_get_level(RID p_room) const override;
	void room_set_force_params_to_all_sources(RID p_room, bool p_force) override;
	bool room_is_forcing_params_to_all_sources(RID p_room) const override;
	RID source_create(RID p_space) override;
	void source_set_transform(RID p_source, const Xform &p_transform) override;
	void source_set_polyphony(RID p_source, int p_voice_count) override;
	int source_get_polyphony(RID p_source) const override;
	void source_set_param(RID p_source, SourceParam p_param, float p_value) override;
	float source_get_param(RID p_source, SourceParam p_param) const override;
	void source_set_audio_stream(RID p_source, AudioServer::AudioStream *p_stream) override;
	int source_play_sample(RID p_source, RID p_sample, int p_mix_rate, int p_voice) override;
	void source_voice_set_pitch_scale(RID p_source, int p_voice, float p_pitch_scale) override;
	void source_voice_set_volume_scale_db(RID p_source, int p_voice, float p_volume) override;
	bool source_is_voice_active(RID p_source, int p_voice) const override;
	void source_stop_voice(RID p_source, int p_voice) override;
	RID listener_create() override { return listener_owner.make_rid(memnew(Listener)); }
	void listener_set_space(RID p_listener, RID p_space) override;
	void listener_set_transform(RID p_listener, const Xform &p_transform) override;
	void listener_set_param(RID p_listener, ListenerParam p_param, float p_value) override;
	float listener_get_param(RID p_listener, ListenerParam p_param) const override;
	void free(RID p_id) override;
	void init() override { positional.init(); }
	void finish() override;
};

// Spaces and rooms.

template <class Interface, class Xform, class Records>
RID PositionalServerSW<Interface, Xform, Records>::space_create() {
	Space *space = memnew(Space);
	// The handle has to exist before the default room is set up, because both default_of and
	// room_set_space() take the space by RID.
	RID space_rid = space_owner.make_rid(space);
	space->default_room = room_create();
	// Marks the room as belonging to this space's lifetime. The mark is separate from room->space,
	// which may change later while default_of stays.
	room_owner.get(space->default_room)->default_of = space_rid;
	// The call is virtual and reaches the derived server. The this-> is required: the name lives
	// in a base that depends on a template parameter, where plain lookup does not search.
	this->room_set_space(space->default_room, space_rid);
	return space_rid;
}

template <class Interface, class Xform, class Records>
RID PositionalServerSW<Interface, Xform, Records>::room_get_space(RID p_room) const {
	Room *room = room_owner.get(p_room);
	ERR_FAIL_COND_V(!room, RID());
	return room->space;
}

template <class Interface, class Xform, class Records>
void PositionalServerSW<Interface, Xform, Records>::room_set_param(RID p_room, RoomParam p_param, float p_value) {
	// The parameter is used directly as an array index, so it is checked before anything else: 0
	// to ROOM_PARAM_MAX - 1 pass, ROOM_PARAM_MAX itself is refused and nothing is written. The
	// value is stored as given.
	ERR_FAIL_INDEX(p_param, ROOM_PARAM_MAX);
	Room *room = _get_room(p_room);
	ERR_FAIL_COND(!room);
	room->params[p_param] = p_value;
}

template <class Interface, class Xform, class Records>
float PositionalServerSW<Interface, Xform, Records>::room_get_param(RID p_room, RoomParam p_param) const {
	ERR_FAIL_INDEX_V(p_param, ROOM_PARAM_MAX, 0);
	Room *room = _get_room(p_room);
	// The 0 returned on failure can also be a stored value, so only the printed error tells the
	// two apart.
	ERR_FAIL_COND_V(!room, 0);
	return room->params[p_param];
}

template <class Interface, class Xform, class Records>
void PositionalServerSW<Interface, Xform, Records>::room_set_reverb(RID p_room, RoomReverb p_reverb) {
	Room *room = _get_room(p_room);
	ERR_FAIL_COND(!room);
	room->reverb = p_reverb;
}

template <class Interface, class Xform, class Records>
auto PositionalServerSW<Interface, Xform, Records>::room_get_reverb(RID p_room) const -> RoomReverb {
	Room *room = _get_room(p_room);
	// The fallback is an ordinary reverb value; a caller cannot tell from it that the room was
	// unknown.
	ERR_FAIL_COND_V(!room, ROOM_REVERB_SMALL);
	return room->reverb;
}

template <class Interface, class Xform, class Records>
void PositionalServerSW<Interface, Xform, Records>::room_set_level(RID p_room, int p_level) {
	// Levels are looked up among the rooms directly, not through _get_room(), so a space's RID
	// does not stand for its default room here.
	Room *room = room_owner.get(p_room);
	ERR_FAIL_COND(!room);
	room->level = p_level;
}

template <class Interface, class Xform, class Records>
int PositionalServerSW<Interface, Xform, Records>::room_get_level(RID p_room) const {
	Room *room = room_owner.get(p_room);
	ERR_FAIL_COND_V(!room, 0);
	return room->level;
}

template <class Interface, class Xform, class Records>
void PositionalServerSW<Interface, Xform, Records>::room_set_force_params_to_all_sources(RID p_room, bool p_force) {
	Room *room = _get_room(p_room);
	ERR_FAIL_COND(!room);
	room->force_params_to_all_sources = p_force;
}

template <class Interface, class Xform, class Records>
bool PositionalServerSW<Interface, Xform, Records>::room_is_forcing_params_to_all_sources(RID p_room) const {
	Room *room = _get_room(p_room);
	ERR_FAIL_COND_V(!room, false);
	return room->force_params_to_all_sources;
}

// Sources.

template <class Interface, class Xform, class Records>
RID PositionalServerSW<Interface, Xform, Records>::source_create(RID p_space) {
	Space *space = space_owner.get(p_space);
	// Checked before the allocation, so a failed call leaves no record behind. A source needs a
	// space from the start, and no method here moves it to another one.
	ERR_FAIL_COND_V(!space, RID());
	Source *source = memnew(Source);
	source->space = p_space;
	RID source_rid = source_owner.make_rid(source);
	// The space's set is what lets free() find and delete the sources that live in it.
	space->sources.insert(source_rid);
	return source_rid;
}

template <class Interface, class Xform, class Records>
void PositionalServerSW<Interface, Xform, Records>::source_set_transform(RID p_source, const Xform &p_transform) {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	source->transform = p_transform;
	// Scale and skew are removed from the axes and the position is kept: an axis given as (2, 0,
	// 0) is stored as (1, 0, 0). The stored transform can thus differ from the one passed in.
	source->transform.orthonormalize();
}

template <class Interface, class Xform, class Records>
void PositionalServerSW<Interface, Xform, Records>::source_set_polyphony(RID p_source, int p_voice_count) {
	ERR_FAIL_COND_SQUEEZED(p_voice_count <= 0);
	// The clipped count is what gets applied, so source_get_polyphony(), which reads the size of
	// the voice array, may answer with another number than the one asked for.
	p_voice_count = PositionalSoundSW::clip_polyphony(p_voice_count);
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	positional.set_polyphony(source, p_voice_count);
}

template <class Interface, class Xform, class Records>
int PositionalServerSW<Interface, Xform, Records>::source_get_polyphony(RID p_source) const {
	Source *source = source_owner.get(p_source);
	// -1 cannot be mistaken for a real answer, since an array size is never negative.
	ERR_FAIL_COND_V(!source, -1);
	return source->voices.size();
}

template <class Interface, class Xform, class Records>
void PositionalServerSW<Interface, Xform, Records>::source_set_param(RID p_source, SourceParam p_param, float p_value) {
	ERR_FAIL_INDEX(p_param, SOURCE_PARAM_MAX);
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	source->params[p_param] = p_value;
}

template <class Interface, class Xform, class Records>
float PositionalServerSW<Interface, Xform, Records>::source_get_param(RID p_source, SourceParam p_param) const {
	ERR_FAIL_INDEX_V(p_param, SOURCE_PARAM_MAX, 0);
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND_V(!source, 0);
	return source->params[p_param];
}

template <class Interface, class Xform, class Records>
void PositionalServerSW<Interface, Xform, Records>::source_set_audio_stream(RID p_source, AudioServer::AudioStream *p_stream) {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	// A null stream detaches the current one; free() relies on this before it deletes a source.
	positional.set_audio_stream(source, p_stream);
}

template <class Interface, class Xform, class Records>
int PositionalServerSW<Interface, Xform, Records>::source_play_sample(RID p_source, RID p_sample, int p_mix_rate, int p_voice) {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND_V(!source, SOURCE_INVALID_VOICE);
	// Only the source is checked in the voice calls; p_voice goes on to positional as it was
	// given.
	return positional.play_sample(source, p_sample, p_mix_rate, p_voice);
}

template <class Interface, class Xform, class Records>
void PositionalServerSW<Interface, Xform, Records>::source_voice_set_pitch_scale(RID p_source, int p_voice, float p_pitch_scale) {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	positional.set_voice_pitch_scale(source, p_voice, p_pitch_scale);
}

template <class Interface, class Xform, class Records>
void PositionalServerSW<Interface, Xform, Records>::source_voice_set_volume_scale_db(RID p_source, int p_voice, float p_volume) {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	positional.set_voice_volume_scale_db(source, p_voice, p_volume);
}

template <class Interface, class Xform, class Records>
bool PositionalServerSW<Interface, Xform, Records>::source_is_voice_active(RID p_source, int p_voice) const {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND_V(!source, false);
	return positional.is_voice_active(source, p_voice);
}

template <class Interface, class Xform, class Records>
void PositionalServerSW<Interface, Xform, Records>::source_stop_voice(RID p_source, int p_voice) {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	positional.stop_voice(source, p_voice);
}

// Listeners.

template <class Interface, class Xform, class Records>
void PositionalServerSW<Interface, Xform, Records>::listener_set_space(RID p_listener, RID p_space) {
	Listener *listener = listener_owner.get(p_listener);
	ERR_FAIL_COND(!listener);
	// The old space is left before the new one is looked at. Moving from A to B erases the
	// listener from A's set, clears its space, then enters it in B's set; passing an invalid RID
	// stops after the clearing, which is how free() detaches listeners.
	if (listener->space.is_valid()) {
		Space *lspace = space_owner.get(listener->space);
		ERR_FAIL_COND(!lspace);
		lspace->listeners.erase(p_listener);
	}
	listener->space = RID();
	if (!p_space.is_valid())
		return;
	Space *space = space_owner.get(p_space);
	// The old membership is already gone at this point, so an unknown space leaves the listener in
	// no space rather than in its former one.
	ERR_FAIL_COND(!space);
	listener->space = p_space;
	space->listeners.insert(p_listener);
}

template <class Interface, class Xform, class Records>
void PositionalServerSW<Interface, Xform, Records>::listener_set_transform(RID p_listener, const Xform &p_transform) {
	Listener *listener = listener_owner.get(p_listener);
	ERR_FAIL_COND(!listener);
	listener->transform = p_transform;
	listener->transform.orthonormalize();
}

template <class Interface, class Xform, class Records>
void PositionalServerSW<Interface, Xform, Records>::listener_set_param(RID p_listener, ListenerParam p_param, float p_value) {
	ERR_FAIL_INDEX(p_param, LISTENER_PARAM_MAX);
	Listener *listener = listener_owner.get(p_listener);
	ERR_FAIL_COND(!listener);
	listener->params[p_param] = p_value;
}

template <class Interface, class Xform, class Records>
float PositionalServerSW<Interface, Xform, Records>::listener_get_param(RID p_listener, ListenerParam p_param) const {
	ERR_FAIL_INDEX_V(p_param, LISTENER_PARAM_MAX, 0);
	Listener *listener = listener_owner.get(p_listener);
	ERR_FAIL_COND_V(!listener, 0);
	return listener->params[p_param];
}

// Freeing.

template <class Interface, class Xform, class Records>
void PositionalServerSW<Interface, Xform, Records>::_free_room(RID p_room) {
	// Used without a null check: callers must pass a RID that room_owner holds.
	Room *room = room_owner.get(p_room);
	if (room->space.is_valid()) {
		Space *space = space_owner.get(room->space);
		ERR_FAIL_COND(!space);
		// Runs while the room is still intact and still in the space's set, so an override can
		// read its fields to find what to remove.
		_unlist_room(space, room);
		space->rooms.erase(p_room);
	}
	// The handle goes before the memory, so that no RID leads to a deleted record.
	room_owner.free(p_room);
	memdelete(room);
}

template <class Interface, class Xform, class Records>
void PositionalServerSW<Interface, Xform, Records>::free(RID p_id) {
	if (space_owner.owns(p_id)) {
		Space *space = space_owner.get(p_id);
		/* Cleared first: the default room may go only with its space. */
		RID default_room = space->default_room;
		space->default_room = RID();
		if (default_room.is_valid()) {
			// With default_of cleared, the nested free() below gets past the check that otherwise
			// refuses default rooms. That call also unlinks the room from whichever space it is in
			// by now, which need not be this one.
			if (room_owner.owns(default_room))
				room_owner.get(default_room)->default_of = RID();
			free(default_room);
		}
		// Listeners outlive the space and end up detached. Each pass erases the front entry from
		// the set, so the loop takes the front anew instead of keeping an iterator.
		while (space->listeners.size())
			listener_set_space(space->listeners.front()->get(), RID());
		// Sources cannot exist without a space and are deleted. Their branch of free() looks this
		// space up by RID and erases itself from the set, so the loop must run before the handle
		// is dropped.
		while (space->sources.size())
			free(space->sources.front()->get());
		// The remaining rooms survive without a space. The loop ends only because room_set_space()
		// takes the room out of this set; an override that failed to do so would spin here
		// forever.
		while (space->rooms.size())
			this->room_set_space(space->rooms.front()->get(), RID());
		space_owner.free(p_id);
		memdelete(space);
	} else if (source_owner.owns(p_id)) {
		Source *source = source_owner.get(p_id);
		// Done while the RID is still registered, because source_set_audio_stream() finds the
		// source through it.
		if (source->stream)
			source_set_audio_stream(p_id, nullptr);
		Space *space = space_owner.get(source->space);
		ERR_FAIL_COND(!space);
		space->sources.erase(p_id);
		// positional has been given raw pointers to this record, so it must drop them before the
		// memdelete below.
		positional.forget_source(source);
		source_owner.free(p_id);
		memdelete(source);
	} else if (listener_owner.owns(p_id)) {
		Listener *listener = listener_owner.get(p_id);
		if (listener->space.is_valid()) {
			Space *space = space_owner.get(listener->space);
			ERR_FAIL_COND(!space);
			space->listeners.erase(p_id);
		}
		listener_owner.free(p_id);
		memdelete(listener);
	} else if (room_owner.owns(p_id)) {
		/* The update hears every source of a space from its default room,
		 * even after the room was moved to another space or none. */
		const Room *room = room_owner.get(p_id);
		// A default room goes only along with its space: free(room) on one prints an error and
		// changes nothing, while free(space) clears the mark and then deletes the room.
		ERR_FAIL_COND(room->default_of.is_valid());
		_free_room(p_id);
	} else {
		// A RID found in none of the four tables ends here, for example one that was already
		// freed.
		ERR_PRINT("Attempt to free invalid ID");
	}
}

// Life cycle.

template <class Interface, class Xform, class Records>
void PositionalServerSW<Interface, Xform, Records>::finish() {
	positional.finish_stream();
	auto free_rid = [this](RID p_rid) { free(p_rid); };
	// Sources and listeners go before the spaces, since freeing either looks up its space to leave
	// that space's set.
	positional_clean_up_owner(source_owner, "Source", free_rid);
	positional_clean_up_owner(listener_owner, "Listener", free_rid);
	/* A space left alive gives up its default room here and frees only the
	 * rest in the space pass. */
	positional_clean_up_owner(room_owner, "Room", [this](RID p_rid) {
		Room *room = room_owner.get(p_rid);
		// free() would refuse a default room, so this pass unties it by hand and calls
		// _free_room(). The space can be used unchecked: default_of is cleared when its space is
		// freed, so a valid one names a living space.
		if (room->default_of.is_valid())
			space_owner.get(room->default_of)->default_room = RID();
		_free_room(p_rid);
	});
	// The earlier passes have emptied the members out of the spaces, and the cleared default_room
	// makes free() skip its default room step.
	positional_clean_up_owner(space_owner, "Space", free_rid);
	// Comes last, after every source that could stream has been freed.
	positional.release_buffer();
}

#endif // POSITIONAL_SERVER_SW_H
