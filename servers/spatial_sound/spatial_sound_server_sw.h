/* SpatialSoundServerSW: the 3D positional sound server. Spaces hold rooms
 * (kept in an octree by their world boxes), sources and listeners; each
 * frame update turns the geometry of every listed voice into audio-server
 * voice settings, and the streaming sources are mixed into one internal
 * stream of the audio server (both through PositionalSoundSW, shared with
 * the 2D server). A space always owns its default room. */
#ifndef SPATIAL_SOUND_SERVER_SW_H
#define SPATIAL_SOUND_SERVER_SW_H

#include "core/math/octree.h"
#include "core/rid.h"
#include "core/set.h"
#include "core/vector.h"
#include "servers/spatial_sound/positional_sound_sw.h"
#include "servers/spatial_sound_server.h"

class SpatialSoundServerSW : public SpatialSoundServer {
	OBJ_TYPE(SpatialSoundServerSW, SpatialSoundServer);

public:
	enum {
		MAX_CULL_ROOMS = 128
	};

	struct Room;

	struct Space {
		RID default_room;
		Set<RID> rooms;
		Set<RID> sources;
		Set<RID> listeners;
		Octree<Room> octree;
	};

	struct Room {
		RID space;
		/* The space whose default room this is, wherever the room was moved. */
		RID default_of;
		Transform transform;
		Transform inverse_transform;
		BSP_Tree bounds;
		bool has_bounds = false; // bounds with at least one node
		RoomReverb reverb = ROOM_REVERB_HALL;
		float params[ROOM_PARAM_MAX];
		bool force_params_to_all_sources = false;
		OctreeElementID octree_id = 0;
		int level = -1;
		Room();
	};

	struct Source : PositionalSource {
		RID space;
		Transform transform;
		float params[SOURCE_PARAM_MAX];
		Source();
	};

	struct Listener {
		RID space;
		Transform transform;
		float params[LISTENER_PARAM_MAX];
		Listener();
	};

private:
	/* The voices being steered, the streaming sources and the internal
	 * stream. */
	PositionalSoundSW positional;

	mutable RID_Owner<Space> space_owner;
	mutable RID_Owner<Room> room_owner;
	mutable RID_Owner<Source> source_owner;
	mutable RID_Owner<Listener> listener_owner;

	Room *cull_rooms[MAX_CULL_ROOMS];

	/* The space the update last looked at, with its default room and
	 * listeners, so consecutive voices of one space look them up once. */
	struct FrameSpace {
		RID rid;
		Space *space = nullptr;
		Room *default_room = nullptr;
		Vector<const Listener *> listeners;
	} frame_space;
	void _set_frame_space(RID p_space);

	/* A space RID stands for its default room. */
	Room *_get_room(RID p_room) const;
	void _update_room_box(Space *p_space, Room *p_room);
	Room *_find_room(const Vector3 &p_point);
	PositionalHearing _hear(const Source *p_source);
	void _free_room(RID p_room);

public:
	/* The cone gain for a direction at p_cosine to the cone's axis: 1 inside
	 * the cone, falling along a quarter sine to the full attenuation behind. */
	static float _get_attenuation(float p_cosine, float p_cone_degrees, float p_cone_attenuation_db);

	/* Mixes every streaming source into p_buffer; false when there is none. */
	bool internal_buffer_mix(int32_t *p_buffer, int p_frames) { return positional.internal_buffer_mix(p_buffer, p_frames); }

	RID space_create() override;
	RID room_create() override;
	void room_set_space(RID p_room, RID p_space) override;
	RID room_get_space(RID p_room) const override;
	void room_set_bounds(RID p_room, const BSP_Tree &p_bounds) override;
	BSP_Tree room_get_bounds(RID p_room) const override;
	void room_set_transform(RID p_room, const Transform &p_transform) override;
	Transform room_get_transform(RID p_room) const override;
	void room_set_param(RID p_room, RoomParam p_param, float p_value) override;
	float room_get_param(RID p_room, RoomParam p_param) const override;
	void room_set_reverb(RID p_room, RoomReverb p_reverb) override;
	RoomReverb room_get_reverb(RID p_room) const override;
	void room_set_level(RID p_room, int p_level) override;
	int room_get_level(RID p_room) const override;
	void room_set_force_params_to_all_sources(RID p_room, bool p_force) override;
	bool room_is_forcing_params_to_all_sources(RID p_room) const override;
	RID source_create(RID p_space) override;
	void source_set_transform(RID p_source, const Transform &p_transform) override;
	Transform source_get_transform(RID p_source) const override;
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
	void listener_set_transform(RID p_listener, const Transform &p_transform) override;
	Transform listener_get_transform(RID p_listener) const override;
	void listener_set_param(RID p_listener, ListenerParam p_param, float p_value) override;
	float listener_get_param(RID p_listener, ListenerParam p_param) const override;
	void free(RID p_id) override;
	void init() override;
	void update(float p_delta) override;
	void finish() override;

	SpatialSoundServerSW();
	~SpatialSoundServerSW();
};

#endif // SPATIAL_SOUND_SERVER_SW_H
