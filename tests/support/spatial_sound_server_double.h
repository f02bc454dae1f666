/* Test doubles of the 3D and 2D positional sound interfaces: each records
 * every operation (CallRecord) and answers from the stored answers; the
 * creating operations without a stored answer hand out fresh valid RIDs. */
#ifndef SPATIAL_SOUND_SERVER_DOUBLE_H
#define SPATIAL_SOUND_SERVER_DOUBLE_H

#include <functional>

#include "servers/spatial_sound_2d_server.h"
#include "servers/spatial_sound_server.h"
#include "tests/support/call_record.h"

class SpatialSoundServerDouble : public SpatialSoundServer {
public:
	// Public because a test works on it directly. Apart from the hook it is the only state the
	// double declares.
	CallRecord rec;
	/* Where source_set_audio_stream also goes when set: a test's own
	 * streaming back end (the real positional mix, say). */
	std::function<void(RID, AudioServer::AudioStream *)> audio_stream_hook;

	// The RID stands for no object in this class; it is a handle to match against later calls. The
	// one from room_create, for example, turns up as the first argument of room_set_space.
	RID space_create() override { return rec.create("space_create"); }
	RID room_create() override { return rec.create("room_create"); }
	void room_set_space(RID p_room, RID p_space) override { rec.record("room_set_space", { p_room, p_space }); }
	// Reads are recorded just as writes are, so a test that counts calls or checks their order has
	// to expect the getters too.
	RID room_get_space(RID p_room) const override { return mut().record("room_get_space", { p_room }); }
	void room_set_bounds(RID p_room, const BSP_Tree &p_bounds) override { rec.record("room_set_bounds", { p_room, p_bounds }); }
	BSP_Tree room_get_bounds(RID p_room) const override { return mut().record("room_get_bounds", { p_room }); }
	void room_set_transform(RID p_room, const Transform &p_transform) override { rec.record("room_set_transform", { p_room, p_transform }); }
	Transform room_get_transform(RID p_room) const override { return mut().record("room_get_transform", { p_room }); }
	void room_set_param(RID p_room, RoomParam p_param, float p_value) override { rec.record("room_set_param", { p_room, p_param, p_value }); }
	// Nothing here carries a set value over to the getter. After room_set_param(room, param, 0.5f)
	// this call asks the record under another name, "room_get_param", with { room, param }, and
	// the 0.5 is not among what it passes.
	float room_get_param(RID p_room, RoomParam p_param) const override { return mut().record("room_get_param", { p_room, p_param }); }
	void room_set_reverb(RID p_room, RoomReverb p_reverb) override { rec.record("room_set_reverb", { p_room, p_reverb }); }
	RoomReverb room_get_reverb(RID p_room) const override { return mut().record("room_get_reverb", { p_room }); }
	void room_set_level(RID p_room, int p_level) override { rec.record("room_set_level", { p_room, p_level }); }
	int room_get_level(RID p_room) const override { return mut().record("room_get_level", { p_room }); }
	void room_set_force_params_to_all_sources(RID p_room, bool p_force) override { rec.record("room_set_force_params_to_all_sources", { p_room, p_force }); }
	// The name given to the record is the method's own, which breaks the set/get pattern of its
	// neighbours. An answer meant for this call belongs under this exact string.
	bool room_is_forcing_params_to_all_sources(RID p_room) const override { return mut().record("room_is_forcing_params_to_all_sources", { p_room }); }
	// Unlike the other creating calls, this one has an argument to record: the space the source is
	// made in.
	RID source_create(RID p_space) override { return rec.create("source_create", { p_space }); }
	void source_set_transform(RID p_source, const Transform &p_transform) override { rec.record("source_set_transform", { p_source, p_transform }); }
	Transform source_get_transform(RID p_source) const override { return mut().record("source_get_transform", { p_source }); }
	void source_set_polyphony(RID p_source, int p_voice_count) override { rec.record("source_set_polyphony", { p_source, p_voice_count }); }
	int source_get_polyphony(RID p_source) const override { return mut().record("source_get_polyphony", { p_source }); }
	void source_set_param(RID p_source, SourceParam p_param, float p_value) override { rec.record("source_set_param", { p_source, p_param, p_value }); }
	float source_get_param(RID p_source, SourceParam p_param) const override { return mut().record("source_get_param", { p_source, p_param }); }
	// The record gets whether there is a stream, not which one: a stream gives { p_source, true }
	// and a null gives { p_source, false }. The hook receives the pointer itself, null included,
	// so it must cope with a stream being taken away. Recording comes first, so the entry precedes
	// any calls the hook makes on this double.
	void source_set_audio_stream(RID p_source, AudioServer::AudioStream *p_stream) override {
		rec.record("source_set_audio_stream", { p_source, p_stream != nullptr });
		// Calling an empty std::function throws std::bad_function_call, so a test that sets no
		// hook depends on this check.
		if (audio_stream_hook)
			audio_stream_hook(p_source, p_stream);
	}
	// The voice returned is the record's answer. It is not worked out from p_voice, nor checked
	// against an earlier source_set_polyphony.
	int source_play_sample(RID p_source, RID p_sample, int p_mix_rate, int p_voice) override { return rec.record("source_play_sample", { p_source, p_sample, p_mix_rate, p_voice }); }
	void source_voice_set_pitch_scale(RID p_source, int p_voice, float p_pitch_scale) override { rec.record("source_voice_set_pitch_scale", { p_source, p_voice, p_pitch_scale }); }
	void source_voice_set_volume_scale_db(RID p_source, int p_voice, float p_volume) override { rec.record("source_voice_set_volume_scale_db", { p_source, p_voice, p_volume }); }
	// Playing or stopping a voice does not change this answer here; a test that needs a voice to
	// end has to change the answer itself.
	bool source_is_voice_active(RID p_source, int p_voice) const override { return mut().record("source_is_voice_active", { p_source, p_voice }); }
	void source_stop_voice(RID p_source, int p_voice) override { rec.record("source_stop_voice", { p_source, p_voice }); }
	RID listener_create() override { return rec.create("listener_create"); }
	void listener_set_space(RID p_listener, RID p_space) override { rec.record("listener_set_space", { p_listener, p_space }); }
	void listener_set_transform(RID p_listener, const Transform &p_transform) override { rec.record("listener_set_transform", { p_listener, p_transform }); }
	Transform listener_get_transform(RID p_listener) const override { return mut().record("listener_get_transform", { p_listener }); }
	void listener_set_param(RID p_listener, ListenerParam p_param, float p_value) override { rec.record("listener_set_param", { p_listener, p_param, p_value }); }
	float listener_get_param(RID p_listener, ListenerParam p_param) const override { return mut().record("listener_get_param", { p_listener, p_param }); }
	// Only notes the call. The RID is not marked as gone, so later calls that use it are recorded
	// as before.
	void free(RID p_id) override { rec.record("free", { p_id }); }
	void init() override { rec.record("init"); }
	// No time passes in the double: update(0.5f) records 0.5 and moves no voice on. Nor is any
	// order enforced among init, update and finish.
	void update(float p_delta) override { rec.record("update", { p_delta }); }
	void finish() override { rec.record("finish"); }

	// Lets const getters add to rec. The cast is well defined as long as the double itself was not
	// declared const; reaching it through a const pointer or reference is fine.
	CallRecord &mut() const { return const_cast<CallRecord &>(rec); }
};

// Uses the same operation names as the 3D double, so an entry does not tell which of the two was
// called. A test that runs both must look at the rec of the right object.
class SpatialSound2DServerDouble : public SpatialSound2DServer {
public:
	CallRecord rec;

	RID space_create() override { return rec.create("space_create"); }
	RID room_create() override { return rec.create("room_create"); }
	void room_set_space(RID p_room, RID p_space) override { rec.record("room_set_space", { p_room, p_space }); }
	RID room_get_space(RID p_room) const override { return mut().record("room_get_space", { p_room }); }
	void room_set_bounds(RID p_room, const DVector<Vector2> &p_bounds) override { rec.record("room_set_bounds", { p_room, p_bounds }); }
	// The answer has to convert to a list of points here, where the 3D double's must convert to a
	// BSP_Tree under the same name.
	DVector<Vector2> room_get_bounds(RID p_room) const override { return mut().record("room_get_bounds", { p_room }); }
	void room_set_transform(RID p_room, const Matrix32 &p_transform) override { rec.record("room_set_transform", { p_room, p_transform }); }
	// Transforms are Matrix32 throughout this class, so an answer stored for this name must
	// convert to that type.
	Matrix32 room_get_transform(RID p_room) const override { return mut().record("room_get_transform", { p_room }); }
	void room_set_param(RID p_room, RoomParam p_param, float p_value) override { rec.record("room_set_param", { p_room, p_param, p_value }); }
	float room_get_param(RID p_room, RoomParam p_param) const override { return mut().record("room_get_param", { p_room, p_param }); }
	void room_set_reverb(RID p_room, RoomReverb p_reverb) override { rec.record("room_set_reverb", { p_room, p_reverb }); }
	RoomReverb room_get_reverb(RID p_room) const override { return mut().record("room_get_reverb", { p_room }); }
	void room_set_level(RID p_room, int p_level) override { rec.record("room_set_level", { p_room, p_level }); }
	int room_get_level(RID p_room) const override { return mut().record("room_get_level", { p_room }); }
	void room_set_force_params_to_all_sources(RID p_room, bool p_force) override { rec.record("room_set_force_params_to_all_sources", { p_room, p_force }); }
	bool room_is_forcing_params_to_all_sources(RID p_room) const override { return mut().record("room_is_forcing_params_to_all_sources", { p_room }); }
	RID source_create(RID p_space) override { return rec.create("source_create", { p_space }); }
	void source_set_transform(RID p_source, const Matrix32 &p_transform) override { rec.record("source_set_transform", { p_source, p_transform }); }
	Matrix32 source_get_transform(RID p_source) const override { return mut().record("source_get_transform", { p_source }); }
	void source_set_polyphony(RID p_source, int p_voice_count) override { rec.record("source_set_polyphony", { p_source, p_voice_count }); }
	int source_get_polyphony(RID p_source) const override { return mut().record("source_get_polyphony", { p_source }); }
	void source_set_param(RID p_source, SourceParam p_param, float p_value) override { rec.record("source_set_param", { p_source, p_param, p_value }); }
	float source_get_param(RID p_source, SourceParam p_param) const override { return mut().record("source_get_param", { p_source, p_param }); }
	// The stream goes no further than this: there is no hook, and the record holds only true for a
	// stream or false for null.
	void source_set_audio_stream(RID p_source, AudioServer::AudioStream *p_stream) override { rec.record("source_set_audio_stream", { p_source, p_stream != nullptr }); }
	int source_play_sample(RID p_source, RID p_sample, int p_mix_rate, int p_voice) override { return rec.record("source_play_sample", { p_source, p_sample, p_mix_rate, p_voice }); }
	void source_voice_set_pitch_scale(RID p_source, int p_voice, float p_pitch_scale) override { rec.record("source_voice_set_pitch_scale", { p_source, p_voice, p_pitch_scale }); }
	void source_voice_set_volume_scale_db(RID p_source, int p_voice, float p_volume) override { rec.record("source_voice_set_volume_scale_db", { p_source, p_voice, p_volume }); }
	bool source_is_voice_active(RID p_source, int p_voice) const override { return mut().record("source_is_voice_active", { p_source, p_voice }); }
	void source_stop_voice(RID p_source, int p_voice) override { rec.record("source_stop_voice", { p_source, p_voice }); }
	RID listener_create() override { return rec.create("listener_create"); }
	void listener_set_space(RID p_listener, RID p_space) override { rec.record("listener_set_space", { p_listener, p_space }); }
	void listener_set_transform(RID p_listener, const Matrix32 &p_transform) override { rec.record("listener_set_transform", { p_listener, p_transform }); }
	Matrix32 listener_get_transform(RID p_listener) const override { return mut().record("listener_get_transform", { p_listener }); }
	void listener_set_param(RID p_listener, ListenerParam p_param, float p_value) override { rec.record("listener_set_param", { p_listener, p_param, p_value }); }
	float listener_get_param(RID p_listener, ListenerParam p_param) const override { return mut().record("listener_get_param", { p_listener, p_param }); }
	// As in 3D, freeing changes nothing but the record, so a test for leaks has to compare the
	// RIDs created with those freed.
	void free(RID p_id) override { rec.record("free", { p_id }); }
	void init() override { rec.record("init"); }
	void update(float p_delta) override { rec.record("update", { p_delta }); }
	void finish() override { rec.record("finish"); }

	// The same const_cast as in the 3D double, under the same condition: the object must not
	// itself be const.
	CallRecord &mut() const { return const_cast<CallRecord &>(rec); }
};

#endif // SPATIAL_SOUND_SERVER_DOUBLE_H
