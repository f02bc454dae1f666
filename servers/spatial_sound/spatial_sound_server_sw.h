/* SpatialSoundServerSW: the 3D positional sound server. Spaces hold rooms
 * (kept in an octree by their world boxes), sources and listeners; each
 * frame update turns the geometry of every listed voice into audio-server
 * voice settings, and the streaming sources are mixed into one internal
 * stream of the audio server. A space always owns its default room; the
 * server's mutex guards streaming_sources against the stream thread, and the
 * driver lock guards it against the mixing thread. */
#ifndef SPATIAL_SOUND_SERVER_SW_H
#define SPATIAL_SOUND_SERVER_SW_H

#include "core/math/octree.h"
#include "core/os/thread_safe.h"
#include "core/rid.h"
#include "core/set.h"
#include "core/vector.h"
#include "servers/spatial_sound/positional_sound_sw.h"
#include "servers/spatial_sound_server.h"

class SpatialSoundServerSW : public SpatialSoundServer {
	OBJ_TYPE(SpatialSoundServerSW, SpatialSoundServer);

public:
	enum {
		INTERNAL_BUFFER_SIZE = POSITIONAL_MIX_CHUNK_FRAMES,
		INTERNAL_BUFFER_MAX_CHANNELS = POSITIONAL_MIX_MAX_CHANNELS,
		VOICE_IS_STREAM = -1,
		MAX_CULL_ROOMS = 128,
		MAX_POLYPHONY = 32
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

	struct Source {
		struct Voice {
			RID voice_rid;
			RID sample_rid;
			bool active = false;
			bool restart = false;
			float pitch_scale = 1.0f;
			float volume_scale = 0.0f;
			int sample_mix_rate = 0;
			PositionalVoiceCache last;
			Voice();
			Voice(const Voice &) = delete;
			Voice &operator=(const Voice &) = delete;
			~Voice();
		};

		PositionalStreamData stream_data;
		RID space;
		Transform transform;
		float params[SOURCE_PARAM_MAX];
		AudioServer::AudioStream *stream = nullptr;
		/* Voices own audio-server voices, so they are held by pointer. */
		Vector<Voice *> voices;
		int last_voice = 0;
		Source();
		~Source();
	};

	struct Listener {
		RID space;
		Transform transform;
		float params[LISTENER_PARAM_MAX];
		Listener();
	};

	struct ActiveVoice {
		Source *source;
		int voice;
		bool operator<(const ActiveVoice &p_other) const {
			return voice == p_other.voice ? source < p_other.source : voice < p_other.voice;
		}
		ActiveVoice(Source *p_source = nullptr, int p_voice = 0)
		    : source(p_source), voice(p_voice) {}
	};

	/* The stream the audio server pulls: the sum of every streaming source. */
	class InternalAudioStream : public AudioServer::AudioStream {
	public:
		SpatialSoundServerSW *owner = nullptr;
		int get_channel_count() const override;
		void set_mix_rate(int p_rate) override;
		bool mix(int32_t *p_buffer, int p_frames) override;
		void update() override;
	};

private:
	ThreadSafe mutex;
	InternalAudioStream *internal_audio_stream = nullptr;
	RID internal_audio_stream_rid;
	int32_t *internal_buffer = nullptr;
	int internal_buffer_channels = 0;

	mutable RID_Owner<Space> space_owner;
	mutable RID_Owner<Room> room_owner;
	mutable RID_Owner<Source> source_owner;
	mutable RID_Owner<Listener> listener_owner;

	Room *cull_rooms[MAX_CULL_ROOMS];
	Set<Source *> streaming_sources;
	Set<ActiveVoice> active_voices;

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
	void _update_active(const ActiveVoice &p_entry, List<ActiveVoice> *r_drop);
	void _free_room(RID p_room);
	void _clean_up_owner(RID_OwnerBase *p_owner, const char *p_type);
	void _update_sources();

public:
	/* The cone gain for a direction at p_cosine to the cone's axis: 1 inside
	 * the cone, falling along a quarter sine to the full attenuation behind. */
	static float _get_attenuation(float p_cosine, float p_cone_degrees, float p_cone_attenuation_db);

	/* Mixes every streaming source into p_buffer; false when there is none. */
	bool internal_buffer_mix(int32_t *p_buffer, int p_frames);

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
