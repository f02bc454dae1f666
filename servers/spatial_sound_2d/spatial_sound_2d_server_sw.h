/* SpatialSound2DServerSW: the 2D positional sound server of this build.
 * For now it places nothing: every create call answers a fresh RID that free
 * releases, every other operation does nothing or answers a default. */
#ifndef SPATIAL_SOUND_2D_SERVER_SW_H
#define SPATIAL_SOUND_2D_SERVER_SW_H

#include "core/rid.h"
#include "servers/spatial_sound_2d_server.h"

class SpatialSound2DServerSW : public SpatialSound2DServer {
	OBJ_TYPE(SpatialSound2DServerSW, SpatialSound2DServer);

	/* Every object this server hands out is a bare handle: create gives a
	 * fresh one, free takes it back. */
	RID_Owner<char> rids;
	static char rid_tag;

	RID _make_rid() { return rids.make_rid(&rid_tag); }
	void _free_rid(RID p_rid) { rids.free(p_rid); }

public:
	RID space_create() override;
	RID room_create() override;
	void room_set_space(RID p_room, RID p_space) override;
	RID room_get_space(RID p_room) const override;
	void room_set_bounds(RID p_room, const DVector<Vector2> &p_bounds) override;
	DVector<Vector2> room_get_bounds(RID p_room) const override;
	void room_set_transform(RID p_room, const Matrix32 &p_transform) override;
	Matrix32 room_get_transform(RID p_room) const override;
	void room_set_param(RID p_room, RoomParam p_param, float p_value) override;
	float room_get_param(RID p_room, RoomParam p_param) const override;
	void room_set_reverb(RID p_room, RoomReverb p_reverb) override;
	RoomReverb room_get_reverb(RID p_room) const override;
	void room_set_level(RID p_room, int p_level) override;
	int room_get_level(RID p_room) const override;
	void room_set_force_params_to_all_sources(RID p_room, bool p_force) override;
	bool room_is_forcing_params_to_all_sources(RID p_room) const override;
	RID source_create(RID p_space) override;
	void source_set_transform(RID p_source, const Matrix32 &p_transform) override;
	Matrix32 source_get_transform(RID p_source) const override;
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
	RID listener_create() override;
	void listener_set_space(RID p_listener, RID p_space) override;
	void listener_set_transform(RID p_listener, const Matrix32 &p_transform) override;
	Matrix32 listener_get_transform(RID p_listener) const override;
	void listener_set_param(RID p_listener, ListenerParam p_param, float p_value) override;
	float listener_get_param(RID p_listener, ListenerParam p_param) const override;
	void free(RID p_id) override;
	void init() override;
	void update(float p_delta) override;
	void finish() override;

	SpatialSound2DServerSW();
	~SpatialSound2DServerSW();
};

#endif // SPATIAL_SOUND_2D_SERVER_SW_H
