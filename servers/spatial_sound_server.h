/* SpatialSoundServer: the abstract 3D positional sound server. Spaces group
 * rooms (volumes bounded by BSP trees, with sound parameters and a level),
 * sources (emitters with voices 0 to polyphony - 1) and listeners that hear
 * each other; the implementation turns sources into voices and streams of
 * the audio server. Every operation is pure; scripts reach none of them. The
 * virtual slots keep their order and the enumeration values are part of the
 * contract with the nodes that set parameters by index. */
#ifndef SPATIAL_SOUND_SERVER_H
#define SPATIAL_SOUND_SERVER_H

#include "core/math/bsp_tree.h"
#include "core/math/transform.h"
#include "core/object.h"
#include "core/rid.h"
#include "servers/audio_server.h"

class SpatialSoundServer : public Object {
	OBJ_TYPE(SpatialSoundServer, Object);

	static SpatialSoundServer *singleton;

public:
	static SpatialSoundServer *get_singleton() { return singleton; }

	enum {
		SOURCE_INVALID_VOICE = -1, // no voice could be started
		SOURCE_NEXT_VOICE = -2 // asks source_play_sample to choose the voice
	};

	enum RoomParam : int {
		ROOM_PARAM_SPEED_OF_SOUND,
		ROOM_PARAM_DOPPLER_FACTOR,
		ROOM_PARAM_PITCH_SCALE,
		ROOM_PARAM_VOLUME_SCALE_DB,
		ROOM_PARAM_REVERB_SEND,
		ROOM_PARAM_CHORUS_SEND,
		ROOM_PARAM_ATTENUATION_SCALE,
		ROOM_PARAM_ATTENUATION_HF_CUTOFF,
		ROOM_PARAM_ATTENUATION_HF_FLOOR_DB,
		ROOM_PARAM_ATTENUATION_HF_RATIO_EXP,
		ROOM_PARAM_ATTENUATION_REVERB_SCALE,
		ROOM_PARAM_MAX
	};

	enum RoomReverb : int {
		ROOM_REVERB_SMALL,
		ROOM_REVERB_MEDIUM,
		ROOM_REVERB_LARGE,
		ROOM_REVERB_HALL
	};

	enum SourceParam : int {
		SOURCE_PARAM_VOLUME_DB,
		SOURCE_PARAM_PITCH_SCALE,
		SOURCE_PARAM_ATTENUATION_MIN_DISTANCE,
		SOURCE_PARAM_ATTENUATION_MAX_DISTANCE,
		SOURCE_PARAM_ATTENUATION_DISTANCE_EXP,
		SOURCE_PARAM_EMISSION_CONE_DEGREES,
		SOURCE_PARAM_EMISSION_CONE_ATTENUATION_DB,
		SOURCE_PARAM_MAX
	};

	enum ListenerParam : int {
		LISTENER_PARAM_VOLUME_SCALE_DB,
		LISTENER_PARAM_PITCH_SCALE,
		LISTENER_PARAM_ATTENUATION_SCALE,
		LISTENER_PARAM_RECEPTION_CONE_DEGREES,
		LISTENER_PARAM_RECEPTION_CONE_ATTENUATION_DB,
		LISTENER_PARAM_MAX
	};

	/* Spaces. */
	virtual RID space_create() = 0;

	/* Rooms. */
	virtual RID room_create() = 0;
	virtual void room_set_space(RID p_room, RID p_space) = 0;
	virtual RID room_get_space(RID p_room) const = 0;

	virtual void room_set_bounds(RID p_room, const BSP_Tree &p_bounds) = 0;
	virtual BSP_Tree room_get_bounds(RID p_room) const = 0;
	virtual void room_set_transform(RID p_room, const Transform &p_transform) = 0;
	virtual Transform room_get_transform(RID p_room) const = 0;

	virtual void room_set_param(RID p_room, RoomParam p_param, float p_value) = 0;
	virtual float room_get_param(RID p_room, RoomParam p_param) const = 0;

	virtual void room_set_reverb(RID p_room, RoomReverb p_reverb) = 0;
	virtual RoomReverb room_get_reverb(RID p_room) const = 0;

	virtual void room_set_level(RID p_room, int p_level) = 0;
	virtual int room_get_level(RID p_room) const = 0;

	/* The room's parameters override those of every source in it. */
	virtual void room_set_force_params_to_all_sources(RID p_room, bool p_force) = 0;
	virtual bool room_is_forcing_params_to_all_sources(RID p_room) const = 0;

	/* Sources. */
	virtual RID source_create(RID p_space) = 0;

	virtual void source_set_transform(RID p_source, const Transform &p_transform) = 0;
	virtual Transform source_get_transform(RID p_source) const = 0;

	virtual void source_set_polyphony(RID p_source, int p_voice_count) = 0;
	virtual int source_get_polyphony(RID p_source) const = 0;

	virtual void source_set_param(RID p_source, SourceParam p_param, float p_value) = 0;
	virtual float source_get_param(RID p_source, SourceParam p_param) const = 0;

	/* The caller owns the stream and keeps it alive while it is attached; a
	 * null stream detaches it. */
	virtual void source_set_audio_stream(RID p_source, AudioServer::AudioStream *p_stream) = 0;
	/* The voice used, or SOURCE_INVALID_VOICE; SOURCE_NEXT_VOICE lets the
	 * server choose. */
	virtual int source_play_sample(RID p_source, RID p_sample, int p_mix_rate, int p_voice) = 0;
	virtual void source_voice_set_pitch_scale(RID p_source, int p_voice, float p_pitch_scale) = 0;
	virtual void source_voice_set_volume_scale_db(RID p_source, int p_voice, float p_volume) = 0;

	virtual bool source_is_voice_active(RID p_source, int p_voice) const = 0;
	virtual void source_stop_voice(RID p_source, int p_voice) = 0;

	/* Listeners. */
	virtual RID listener_create() = 0;
	virtual void listener_set_space(RID p_listener, RID p_space) = 0;

	virtual void listener_set_transform(RID p_listener, const Transform &p_transform) = 0;
	virtual Transform listener_get_transform(RID p_listener) const = 0;

	virtual void listener_set_param(RID p_listener, ListenerParam p_param, float p_value) = 0;
	virtual float listener_get_param(RID p_listener, ListenerParam p_param) const = 0;

	/* Frees a space, a room, a source or a listener. */
	virtual void free(RID p_id) = 0;

	/* Life cycle: init once, update once per idle frame with the scaled
	 * frame time, finish once before deletion. */
	virtual void init() = 0;
	virtual void update(float p_delta) = 0;
	virtual void finish() = 0;

	SpatialSoundServer();
	virtual ~SpatialSoundServer();
};

#endif // SPATIAL_SOUND_SERVER_H
