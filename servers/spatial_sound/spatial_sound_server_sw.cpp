/* The 3D positional sound server: records and their operations, the
 * per-frame update that steers audio-server voices, and the mix of the
 * streaming sources. Records refer to each other by RID; only active_voices,
 * streaming_sources and the room octrees hold pointers, to records that stay
 * alive while listed. */
#include "servers/spatial_sound/spatial_sound_server_sw.h"

#include "core/os/os.h"
#include "core/print_string.h"

static const float room_param_defaults[SpatialSoundServer::ROOM_PARAM_MAX] = {
	1.0f, // speed of sound
	1.0f, // doppler factor
	1.0f, // pitch scale
	0.0f, // volume scale dB
	0.0f, // reverb send
	0.0f, // chorus send
	1.0f, // attenuation scale
	5000.0f, // attenuation HF cutoff
	-24.0f, // attenuation HF floor dB
	1.0f, // attenuation HF ratio exp
	0.0f, // attenuation reverb scale
};

static const float source_param_defaults[SpatialSoundServer::SOURCE_PARAM_MAX] = {
	0.0f, // volume dB
	1.0f, // pitch scale
	1.0f, // attenuation min distance
	100.0f, // attenuation max distance
	1.0f, // attenuation distance exp
	180.0f, // emission cone degrees
	-6.0f, // emission cone attenuation dB
};

static const float listener_param_defaults[SpatialSoundServer::LISTENER_PARAM_MAX] = {
	0.0f, // volume scale dB
	1.0f, // pitch scale
	1.0f, // attenuation scale
	60.0f, // reception cone degrees
	-6.0f, // reception cone attenuation dB
};

SpatialSoundServerSW::Room::Room() {
	for (int i = 0; i < ROOM_PARAM_MAX; i++)
		params[i] = room_param_defaults[i];
}

SpatialSoundServerSW::Source::Source() {
	for (int i = 0; i < SOURCE_PARAM_MAX; i++)
		params[i] = source_param_defaults[i];
}

SpatialSoundServerSW::Listener::Listener() {
	for (int i = 0; i < LISTENER_PARAM_MAX; i++)
		params[i] = listener_param_defaults[i];
}

// Spaces and rooms.

RID SpatialSoundServerSW::space_create() {
	Space *space = memnew(Space);
	RID space_rid = space_owner.make_rid(space);
	space->default_room = room_create();
	room_owner.get(space->default_room)->default_of = space_rid;
	room_set_space(space->default_room, space_rid);
	return space_rid;
}

RID SpatialSoundServerSW::room_create() {
	return room_owner.make_rid(memnew(Room));
}

SpatialSoundServerSW::Room *SpatialSoundServerSW::_get_room(RID p_room) const {
	if (space_owner.owns(p_room))
		p_room = space_owner.get(p_room)->default_room;
	return room_owner.get(p_room);
}

/* The octree keeps a box of no size out of its tree, so a room without
 * bounds (a default room) is never found by position. */
void SpatialSoundServerSW::_update_room_box(Space *p_space, Room *p_room) {
	AABB box = p_room->has_bounds ? p_room->bounds.get_aabb() : AABB();
	p_space->octree.move(p_room->octree_id, p_room->transform.xform(box));
}

void SpatialSoundServerSW::room_set_space(RID p_room, RID p_space) {
	Room *room = room_owner.get(p_room);
	ERR_FAIL_COND(!room);
	if (room->space.is_valid()) {
		Space *old_space = space_owner.get(room->space);
		if (old_space) {
			old_space->rooms.erase(p_room);
			old_space->octree.erase(room->octree_id);
		}
		room->octree_id = 0;
		room->space = RID();
	}
	if (!p_space.is_valid())
		return;
	Space *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	space->rooms.insert(p_room);
	room->octree_id = space->octree.create(room, AABB(), 0, false, 0, 1);
	_update_room_box(space, room);
	room->space = p_space;
}

RID SpatialSoundServerSW::room_get_space(RID p_room) const {
	Room *room = room_owner.get(p_room);
	ERR_FAIL_COND_V(!room, RID());
	return room->space;
}

void SpatialSoundServerSW::room_set_bounds(RID p_room, const BSP_Tree &p_bounds) {
	Room *room = room_owner.get(p_room);
	ERR_FAIL_COND(!room);
	room->bounds = p_bounds;
	room->has_bounds = p_bounds.get_nodes().size() > 0;
	if (!room->space.is_valid())
		return;
	Space *space = space_owner.get(room->space);
	ERR_FAIL_COND(!space);
	_update_room_box(space, room);
}

BSP_Tree SpatialSoundServerSW::room_get_bounds(RID p_room) const {
	Room *room = room_owner.get(p_room);
	ERR_FAIL_COND_V(!room, BSP_Tree());
	return room->bounds;
}

void SpatialSoundServerSW::room_set_transform(RID p_room, const Transform &p_transform) {
	Room *room = _get_room(p_room);
	ERR_FAIL_COND(!room);
	room->transform = p_transform;
	room->inverse_transform = p_transform.affine_inverse();
	if (!room->space.is_valid() || !room->has_bounds)
		return;
	Space *space = space_owner.get(room->space);
	ERR_FAIL_COND(!space);
	_update_room_box(space, room);
}

Transform SpatialSoundServerSW::room_get_transform(RID p_room) const {
	Room *room = _get_room(p_room);
	ERR_FAIL_COND_V(!room, Transform());
	return room->transform;
}

void SpatialSoundServerSW::room_set_param(RID p_room, RoomParam p_param, float p_value) {
	ERR_FAIL_INDEX(p_param, ROOM_PARAM_MAX);
	Room *room = _get_room(p_room);
	ERR_FAIL_COND(!room);
	room->params[p_param] = p_value;
}

float SpatialSoundServerSW::room_get_param(RID p_room, RoomParam p_param) const {
	ERR_FAIL_INDEX_V(p_param, ROOM_PARAM_MAX, 0);
	Room *room = _get_room(p_room);
	ERR_FAIL_COND_V(!room, 0);
	return room->params[p_param];
}

void SpatialSoundServerSW::room_set_reverb(RID p_room, RoomReverb p_reverb) {
	Room *room = _get_room(p_room);
	ERR_FAIL_COND(!room);
	room->reverb = p_reverb;
}

SpatialSoundServer::RoomReverb SpatialSoundServerSW::room_get_reverb(RID p_room) const {
	Room *room = _get_room(p_room);
	ERR_FAIL_COND_V(!room, ROOM_REVERB_SMALL);
	return room->reverb;
}

void SpatialSoundServerSW::room_set_level(RID p_room, int p_level) {
	Room *room = room_owner.get(p_room);
	ERR_FAIL_COND(!room);
	room->level = p_level;
}

int SpatialSoundServerSW::room_get_level(RID p_room) const {
	Room *room = room_owner.get(p_room);
	ERR_FAIL_COND_V(!room, 0);
	return room->level;
}

void SpatialSoundServerSW::room_set_force_params_to_all_sources(RID p_room, bool p_force) {
	Room *room = _get_room(p_room);
	ERR_FAIL_COND(!room);
	room->force_params_to_all_sources = p_force;
}

bool SpatialSoundServerSW::room_is_forcing_params_to_all_sources(RID p_room) const {
	Room *room = _get_room(p_room);
	ERR_FAIL_COND_V(!room, false);
	return room->force_params_to_all_sources;
}

// Sources.

RID SpatialSoundServerSW::source_create(RID p_space) {
	Space *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, RID());
	Source *source = memnew(Source);
	source->space = p_space;
	RID source_rid = source_owner.make_rid(source);
	space->sources.insert(source_rid);
	return source_rid;
}

void SpatialSoundServerSW::source_set_transform(RID p_source, const Transform &p_transform) {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	source->transform = p_transform;
	source->transform.orthonormalize();
}

Transform SpatialSoundServerSW::source_get_transform(RID p_source) const {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND_V(!source, Transform());
	return source->transform;
}

void SpatialSoundServerSW::source_set_polyphony(RID p_source, int p_voice_count) {
	ERR_FAIL_COND_TEXT(p_voice_count <= 0, "p_voice_count<=0");
	p_voice_count = PositionalSoundSW::clip_polyphony(p_voice_count);
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	positional.set_polyphony(source, p_voice_count);
}

int SpatialSoundServerSW::source_get_polyphony(RID p_source) const {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND_V(!source, -1);
	return source->voices.size();
}

void SpatialSoundServerSW::source_set_param(RID p_source, SourceParam p_param, float p_value) {
	ERR_FAIL_INDEX(p_param, SOURCE_PARAM_MAX);
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	source->params[p_param] = p_value;
}

float SpatialSoundServerSW::source_get_param(RID p_source, SourceParam p_param) const {
	ERR_FAIL_INDEX_V(p_param, SOURCE_PARAM_MAX, 0);
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND_V(!source, 0);
	return source->params[p_param];
}

void SpatialSoundServerSW::source_set_audio_stream(RID p_source, AudioServer::AudioStream *p_stream) {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	positional.set_audio_stream(source, p_stream);
}

int SpatialSoundServerSW::source_play_sample(RID p_source, RID p_sample, int p_mix_rate, int p_voice) {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND_V(!source, SOURCE_INVALID_VOICE);
	return positional.play_sample(source, p_sample, p_mix_rate, p_voice);
}

void SpatialSoundServerSW::source_voice_set_pitch_scale(RID p_source, int p_voice, float p_pitch_scale) {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	positional.set_voice_pitch_scale(source, p_voice, p_pitch_scale);
}

void SpatialSoundServerSW::source_voice_set_volume_scale_db(RID p_source, int p_voice, float p_volume) {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	positional.set_voice_volume_scale_db(source, p_voice, p_volume);
}

bool SpatialSoundServerSW::source_is_voice_active(RID p_source, int p_voice) const {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND_V(!source, false);
	return positional.is_voice_active(source, p_voice);
}

void SpatialSoundServerSW::source_stop_voice(RID p_source, int p_voice) {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	positional.stop_voice(source, p_voice);
}

// Listeners.

RID SpatialSoundServerSW::listener_create() {
	return listener_owner.make_rid(memnew(Listener));
}

void SpatialSoundServerSW::listener_set_space(RID p_listener, RID p_space) {
	Listener *listener = listener_owner.get(p_listener);
	ERR_FAIL_COND(!listener);
	if (listener->space.is_valid()) {
		Space *lspace = space_owner.get(listener->space);
		ERR_FAIL_COND(!lspace);
		lspace->listeners.erase(p_listener);
	}
	listener->space = RID();
	if (!p_space.is_valid())
		return;
	Space *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	listener->space = p_space;
	space->listeners.insert(p_listener);
}

void SpatialSoundServerSW::listener_set_transform(RID p_listener, const Transform &p_transform) {
	Listener *listener = listener_owner.get(p_listener);
	ERR_FAIL_COND(!listener);
	listener->transform = p_transform;
	listener->transform.orthonormalize();
}

Transform SpatialSoundServerSW::listener_get_transform(RID p_listener) const {
	Listener *listener = listener_owner.get(p_listener);
	ERR_FAIL_COND_V(!listener, Transform());
	return listener->transform;
}

void SpatialSoundServerSW::listener_set_param(RID p_listener, ListenerParam p_param, float p_value) {
	ERR_FAIL_INDEX(p_param, LISTENER_PARAM_MAX);
	Listener *listener = listener_owner.get(p_listener);
	ERR_FAIL_COND(!listener);
	listener->params[p_param] = p_value;
}

float SpatialSoundServerSW::listener_get_param(RID p_listener, ListenerParam p_param) const {
	ERR_FAIL_INDEX_V(p_param, LISTENER_PARAM_MAX, 0);
	Listener *listener = listener_owner.get(p_listener);
	ERR_FAIL_COND_V(!listener, 0);
	return listener->params[p_param];
}

// Freeing.

void SpatialSoundServerSW::_free_room(RID p_room) {
	Room *room = room_owner.get(p_room);
	if (room->space.is_valid()) {
		Space *space = space_owner.get(room->space);
		ERR_FAIL_COND(!space);
		space->octree.erase(room->octree_id);
		space->rooms.erase(p_room);
	}
	room_owner.free(p_room);
	memdelete(room);
}

void SpatialSoundServerSW::free(RID p_id) {
	if (space_owner.owns(p_id)) {
		Space *space = space_owner.get(p_id);
		/* Cleared first: the default room may go only with its space. */
		RID default_room = space->default_room;
		space->default_room = RID();
		if (default_room.is_valid()) {
			if (room_owner.owns(default_room))
				room_owner.get(default_room)->default_of = RID();
			free(default_room);
		}
		while (space->listeners.size())
			listener_set_space(space->listeners.front()->get(), RID());
		while (space->sources.size())
			free(space->sources.front()->get());
		while (space->rooms.size())
			room_set_space(space->rooms.front()->get(), RID());
		space_owner.free(p_id);
		memdelete(space);
	} else if (source_owner.owns(p_id)) {
		Source *source = source_owner.get(p_id);
		if (source->stream)
			source_set_audio_stream(p_id, nullptr);
		Space *space = space_owner.get(source->space);
		ERR_FAIL_COND(!space);
		space->sources.erase(p_id);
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
		/* update starts every source's search from its space's default room,
		 * even after the room was moved to another space or none. */
		const Room *room = room_owner.get(p_id);
		ERR_FAIL_COND(room->default_of.is_valid());
		_free_room(p_id);
	} else {
		ERR_PRINT("Attempt to free invalid ID");
	}
}

// Life cycle.

void SpatialSoundServerSW::init() {
	positional.init();
}

void SpatialSoundServerSW::finish() {
	positional.finish_stream();
	auto free_rid = [this](RID p_rid) { free(p_rid); };
	positional_clean_up_owner(source_owner, "Source", free_rid);
	positional_clean_up_owner(listener_owner, "Listener", free_rid);
	/* A space left alive gives up its default room here and frees only the
	 * rest in the space pass. */
	positional_clean_up_owner(room_owner, "Room", [this](RID p_rid) {
		Room *room = room_owner.get(p_rid);
		if (room->default_of.is_valid())
			space_owner.get(room->default_of)->default_room = RID();
		_free_room(p_rid);
	});
	positional_clean_up_owner(space_owner, "Space", free_rid);
	positional.release_buffer();
}

SpatialSoundServerSW::SpatialSoundServerSW() {
	for (int i = 0; i < MAX_CULL_ROOMS; i++)
		cull_rooms[i] = nullptr;
}

SpatialSoundServerSW::~SpatialSoundServerSW() {
}

// The per-frame update.

float SpatialSoundServerSW::_get_attenuation(float p_cosine, float p_cone_degrees, float p_cone_attenuation_db) {
	const float a = (float)(Math::rad2deg(Math::acos(p_cosine)) - p_cone_degrees);
	if (a > 0 && p_cone_degrees < 180) {
		const float ratio = a / (180 - p_cone_degrees);
		return (float)positional_db2linear(Math::sin(ratio * 1.5707963267948966) * p_cone_attenuation_db);
	}
	return 1.0f;
}

void SpatialSoundServerSW::_set_frame_space(RID p_space) {
	FrameSpace &fs = frame_space;
	fs.rid = p_space;
	fs.space = space_owner.get(p_space);
	fs.default_room = room_owner.get(fs.space->default_room);
	fs.listeners.resize(fs.space->listeners.size());
	int i = 0;
	for (const Set<RID>::Element *E = fs.space->listeners.front(); E; E = E->next())
		fs.listeners.set(i++, listener_owner.get(E->get()));
}

/* The room of greatest level whose bounds hold the point, else the space's
 * default room; among equal levels the first the octree gives. */
SpatialSoundServerSW::Room *SpatialSoundServerSW::_find_room(const Vector3 &p_point) {
	Room *room = frame_space.default_room;
	Space *space = frame_space.space;
	if (!space->octree.get_octant_count())
		return room;
	const int count = space->octree.cull_point(p_point, cull_rooms, MAX_CULL_ROOMS);
	int best = INT32_MIN;
	for (int i = 0; i < count; i++) {
		Room *r = cull_rooms[i];
		ERR_CONTINUE_TEXT(!r->has_bounds, "r->bounds.is_empty()");
		if (r->level <= best)
			continue;
		if (r->bounds.point_is_inside(r->inverse_transform.xform(p_point))) {
			room = r;
			best = r->level;
		}
	}
	return room;
}

PositionalHearing SpatialSoundServerSW::_hear(const Source *p_source) {
	const Source *s = p_source;
	if (s->space != frame_space.rid)
		_set_frame_space(s->space);
	const Vector3 o = s->transform.origin;
	Room *room = _find_room(o);
	const float *rp = room->params;
	const float *sp = s->params;
	const int listener_count = frame_space.listeners.size();
	const Listener *const *listeners = frame_space.listeners.ptr();

	float total = 0;
	for (int i = 0; i < listener_count; i++) {
		const float d = (float)Math::sqrt(o.distance_squared_to(listeners[i]->transform.origin));
		total += d == 0 ? 0.1f : d;
	}

	/* Each listener weighs by its share of the distance total. */
	float volume_sum = 0, gain_sum = 0, cutoff_sum = 0;
	Vector3 pan;
	if (listener_count) {
		const float inv_total = 1.0f / total;
		for (int i = 0; i < listener_count; i++) {
			const Listener *l = listeners[i];
			const float *lp = l->params;
			const Vector3 rel = l->transform.basis.xform_inv(o - l->transform.origin);
			const float d = rel.length();
			const float w = inv_total * d;

			const Vector3 srel = s->transform.basis.xform_inv(l->transform.origin - o);
			const float srel_len = srel.length();
			const float cos_e = srel_len == 0 ? -0.0f : -(srel.z / srel_len);

			const float scale = lp[LISTENER_PARAM_ATTENUATION_SCALE] * rp[ROOM_PARAM_ATTENUATION_SCALE];
			const float att = positional_distance_attenuation(d, sp[SOURCE_PARAM_ATTENUATION_MIN_DISTANCE] * scale, scale * sp[SOURCE_PARAM_ATTENUATION_MAX_DISTANCE], sp[SOURCE_PARAM_ATTENUATION_DISTANCE_EXP]);

			const float floor_db = rp[ROOM_PARAM_ATTENUATION_HF_FLOOR_DB];
			const float hf = (float)positional_db2linear(floor_db - (float)positional_pow(att, rp[ROOM_PARAM_ATTENUATION_HF_RATIO_EXP]) * floor_db);
			const float cone_e = _get_attenuation(cos_e, sp[SOURCE_PARAM_EMISSION_CONE_DEGREES], sp[SOURCE_PARAM_EMISSION_CONE_ATTENUATION_DB]);
			const Vector3 dir = d == 0 ? Vector3() : rel / d;
			const float cone_l = _get_attenuation(-dir.z, lp[LISTENER_PARAM_RECEPTION_CONE_DEGREES], lp[LISTENER_PARAM_RECEPTION_CONE_ATTENUATION_DB]);
			const float vol = (float)(positional_db2linear(lp[LISTENER_PARAM_VOLUME_SCALE_DB]) * att);

			gain_sum += cone_l * cone_e * (hf * w);
			volume_sum += vol * w;
			cutoff_sum += rp[ROOM_PARAM_ATTENUATION_HF_CUTOFF] * w;
			pan += dir * w;
		}
	}

	PositionalHearing h;
	h.volume = (float)(positional_db2linear(rp[ROOM_PARAM_VOLUME_SCALE_DB]) * volume_sum);
	h.filter_gain = gain_sum;
	h.filter_cutoff = cutoff_sum;
	h.pan[0] = pan.x;
	h.pan[1] = pan.y;
	h.pan[2] = pan.z;
	h.room_pitch = rp[ROOM_PARAM_PITCH_SCALE];
	h.reverb_room = (AudioServer::ReverbRoomType)room->reverb;
	h.reverb_send = (1 + rp[ROOM_PARAM_ATTENUATION_REVERB_SCALE] * (h.volume - 1)) * rp[ROOM_PARAM_REVERB_SEND];
	h.source_volume_db = sp[SOURCE_PARAM_VOLUME_DB];
	h.source_pitch_scale = sp[SOURCE_PARAM_PITCH_SCALE];
	return h;
}

void SpatialSoundServerSW::update(float) {
	/* Records may have changed since the last frame. */
	frame_space.rid = RID();
	positional.update([this](const PositionalSource *p_source) { return _hear(static_cast<const Source *>(p_source)); });
}
