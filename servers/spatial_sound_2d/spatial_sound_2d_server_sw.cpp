/* The 2D positional sound server: records and their operations, and the
 * geometry of the per-frame update; voice steering, stream mixing and the
 * leak report are PositionalSoundSW's. Records refer to each other by RID;
 * only the kernel's lists hold pointers, to sources that stay alive while
 * listed. */
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"

static const float room_param_defaults[SpatialSound2DServer::ROOM_PARAM_MAX] = {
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

static const float source_param_defaults[SpatialSound2DServer::SOURCE_PARAM_MAX] = {
	0.0f, // volume dB
	1.0f, // pitch scale
	1.0f, // attenuation min distance
	100.0f, // attenuation max distance
	1.0f, // attenuation distance exp
};

static const float listener_param_defaults[SpatialSound2DServer::LISTENER_PARAM_MAX] = {
	0.0f, // volume scale dB
	1.0f, // pitch scale
	1.0f, // attenuation scale
	128.0f, // pan range
};

SpatialSound2DServerSW::Room::Room() {
	for (int i = 0; i < ROOM_PARAM_MAX; i++)
		params[i] = room_param_defaults[i];
}

SpatialSound2DServerSW::Source::Source() {
	for (int i = 0; i < SOURCE_PARAM_MAX; i++)
		params[i] = source_param_defaults[i];
}

SpatialSound2DServerSW::Listener::Listener() {
	for (int i = 0; i < LISTENER_PARAM_MAX; i++)
		params[i] = listener_param_defaults[i];
}

// Spaces and rooms.

RID SpatialSound2DServerSW::space_create() {
	Space *space = memnew(Space);
	RID space_rid = space_owner.make_rid(space);
	space->default_room = room_create();
	room_owner.get(space->default_room)->default_of = space_rid;
	room_set_space(space->default_room, space_rid);
	return space_rid;
}

RID SpatialSound2DServerSW::room_create() {
	return room_owner.make_rid(memnew(Room));
}

SpatialSound2DServerSW::Room *SpatialSound2DServerSW::_get_room(RID p_room) const {
	if (space_owner.owns(p_room))
		p_room = space_owner.get(p_room)->default_room;
	return room_owner.get(p_room);
}

void SpatialSound2DServerSW::room_set_space(RID p_room, RID p_space) {
	Room *room = room_owner.get(p_room);
	ERR_FAIL_COND(!room);
	if (room->space.is_valid()) {
		Space *old_space = space_owner.get(room->space);
		if (old_space)
			old_space->rooms.erase(p_room);
	}
	room->space = RID();
	if (!p_space.is_valid())
		return;
	Space *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	space->rooms.insert(p_room);
	room->space = p_space;
}

RID SpatialSound2DServerSW::room_get_space(RID p_room) const {
	Room *room = room_owner.get(p_room);
	ERR_FAIL_COND_V(!room, RID());
	return room->space;
}

void SpatialSound2DServerSW::room_set_bounds(RID p_room, const DVector<Vector2> &p_bounds) {
	Room *room = room_owner.get(p_room);
	ERR_FAIL_COND(!room);
	room->bounds = p_bounds;
}

DVector<Vector2> SpatialSound2DServerSW::room_get_bounds(RID p_room) const {
	Room *room = room_owner.get(p_room);
	ERR_FAIL_COND_V(!room, DVector<Point2>());
	return room->bounds;
}

void SpatialSound2DServerSW::room_set_transform(RID p_room, const Matrix32 &p_transform) {
	Room *room = _get_room(p_room);
	ERR_FAIL_COND(!room);
	room->transform = p_transform;
}

Matrix32 SpatialSound2DServerSW::room_get_transform(RID p_room) const {
	Room *room = _get_room(p_room);
	ERR_FAIL_COND_V(!room, Matrix32());
	return room->transform;
}

void SpatialSound2DServerSW::room_set_param(RID p_room, RoomParam p_param, float p_value) {
	ERR_FAIL_INDEX(p_param, ROOM_PARAM_MAX);
	Room *room = _get_room(p_room);
	ERR_FAIL_COND(!room);
	room->params[p_param] = p_value;
}

float SpatialSound2DServerSW::room_get_param(RID p_room, RoomParam p_param) const {
	ERR_FAIL_INDEX_V(p_param, ROOM_PARAM_MAX, 0);
	Room *room = _get_room(p_room);
	ERR_FAIL_COND_V(!room, 0);
	return room->params[p_param];
}

void SpatialSound2DServerSW::room_set_reverb(RID p_room, RoomReverb p_reverb) {
	Room *room = _get_room(p_room);
	ERR_FAIL_COND(!room);
	room->reverb = p_reverb;
}

SpatialSound2DServer::RoomReverb SpatialSound2DServerSW::room_get_reverb(RID p_room) const {
	Room *room = _get_room(p_room);
	ERR_FAIL_COND_V(!room, ROOM_REVERB_SMALL);
	return room->reverb;
}

void SpatialSound2DServerSW::room_set_level(RID p_room, int p_level) {
	Room *room = room_owner.get(p_room);
	ERR_FAIL_COND(!room);
	room->level = p_level;
}

int SpatialSound2DServerSW::room_get_level(RID p_room) const {
	Room *room = room_owner.get(p_room);
	ERR_FAIL_COND_V(!room, 0);
	return room->level;
}

void SpatialSound2DServerSW::room_set_force_params_to_all_sources(RID p_room, bool p_force) {
	Room *room = _get_room(p_room);
	ERR_FAIL_COND(!room);
	room->force_params_to_all_sources = p_force;
}

bool SpatialSound2DServerSW::room_is_forcing_params_to_all_sources(RID p_room) const {
	Room *room = _get_room(p_room);
	ERR_FAIL_COND_V(!room, false);
	return room->force_params_to_all_sources;
}

// Sources.

RID SpatialSound2DServerSW::source_create(RID p_space) {
	Space *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, RID());
	Source *source = memnew(Source);
	source->space = p_space;
	RID source_rid = source_owner.make_rid(source);
	space->sources.insert(source_rid);
	return source_rid;
}

void SpatialSound2DServerSW::source_set_transform(RID p_source, const Matrix32 &p_transform) {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	source->transform = p_transform;
	source->transform.orthonormalize();
}

Matrix32 SpatialSound2DServerSW::source_get_transform(RID p_source) const {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND_V(!source, Matrix32());
	return source->transform;
}

void SpatialSound2DServerSW::source_set_polyphony(RID p_source, int p_voice_count) {
	ERR_FAIL_COND_TEXT(p_voice_count <= 0, "p_voice_count<=0");
	p_voice_count = PositionalSoundSW::clip_polyphony(p_voice_count);
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	positional.set_polyphony(source, p_voice_count);
}

int SpatialSound2DServerSW::source_get_polyphony(RID p_source) const {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND_V(!source, -1);
	return source->voices.size();
}

void SpatialSound2DServerSW::source_set_param(RID p_source, SourceParam p_param, float p_value) {
	ERR_FAIL_INDEX(p_param, SOURCE_PARAM_MAX);
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	source->params[p_param] = p_value;
}

float SpatialSound2DServerSW::source_get_param(RID p_source, SourceParam p_param) const {
	ERR_FAIL_INDEX_V(p_param, SOURCE_PARAM_MAX, 0);
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND_V(!source, 0);
	return source->params[p_param];
}

void SpatialSound2DServerSW::source_set_audio_stream(RID p_source, AudioServer::AudioStream *p_stream) {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	positional.set_audio_stream(source, p_stream);
}

int SpatialSound2DServerSW::source_play_sample(RID p_source, RID p_sample, int p_mix_rate, int p_voice) {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND_V(!source, SOURCE_INVALID_VOICE);
	return positional.play_sample(source, p_sample, p_mix_rate, p_voice);
}

void SpatialSound2DServerSW::source_voice_set_pitch_scale(RID p_source, int p_voice, float p_pitch_scale) {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	positional.set_voice_pitch_scale(source, p_voice, p_pitch_scale);
}

void SpatialSound2DServerSW::source_voice_set_volume_scale_db(RID p_source, int p_voice, float p_volume) {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	positional.set_voice_volume_scale_db(source, p_voice, p_volume);
}

bool SpatialSound2DServerSW::source_is_voice_active(RID p_source, int p_voice) const {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND_V(!source, false);
	return positional.is_voice_active(source, p_voice);
}

void SpatialSound2DServerSW::source_stop_voice(RID p_source, int p_voice) {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND(!source);
	positional.stop_voice(source, p_voice);
}

// Listeners.

RID SpatialSound2DServerSW::listener_create() {
	return listener_owner.make_rid(memnew(Listener));
}

void SpatialSound2DServerSW::listener_set_space(RID p_listener, RID p_space) {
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

void SpatialSound2DServerSW::listener_set_transform(RID p_listener, const Matrix32 &p_transform) {
	Listener *listener = listener_owner.get(p_listener);
	ERR_FAIL_COND(!listener);
	listener->transform = p_transform;
	listener->transform.orthonormalize();
}

Matrix32 SpatialSound2DServerSW::listener_get_transform(RID p_listener) const {
	Listener *listener = listener_owner.get(p_listener);
	ERR_FAIL_COND_V(!listener, Matrix32());
	return listener->transform;
}

void SpatialSound2DServerSW::listener_set_param(RID p_listener, ListenerParam p_param, float p_value) {
	ERR_FAIL_INDEX(p_param, LISTENER_PARAM_MAX);
	Listener *listener = listener_owner.get(p_listener);
	ERR_FAIL_COND(!listener);
	listener->params[p_param] = p_value;
}

float SpatialSound2DServerSW::listener_get_param(RID p_listener, ListenerParam p_param) const {
	ERR_FAIL_INDEX_V(p_param, LISTENER_PARAM_MAX, 0);
	Listener *listener = listener_owner.get(p_listener);
	ERR_FAIL_COND_V(!listener, 0);
	return listener->params[p_param];
}

// Freeing.

void SpatialSound2DServerSW::_free_room(RID p_room) {
	Room *room = room_owner.get(p_room);
	if (room->space.is_valid()) {
		Space *space = space_owner.get(room->space);
		ERR_FAIL_COND(!space);
		space->rooms.erase(p_room);
	}
	room_owner.free(p_room);
	memdelete(room);
}

void SpatialSound2DServerSW::free(RID p_id) {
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
		/* update hears every source of a space through its default room,
		 * even after the room was moved to another space or none. */
		const Room *room = room_owner.get(p_id);
		ERR_FAIL_COND(room->default_of.is_valid());
		_free_room(p_id);
	} else {
		ERR_PRINT("Attempt to free invalid ID");
	}
}

// Life cycle.

void SpatialSound2DServerSW::init() {
	positional.init();
}

void SpatialSound2DServerSW::finish() {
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

SpatialSound2DServerSW::SpatialSound2DServerSW() {
	/* A voice refused for its mix rate has already been started or was
	 * playing: it is stopped as it is retired, not left playing unowned. */
	positional.stop_refused_voices = true;
}

SpatialSound2DServerSW::~SpatialSound2DServerSW() {
}

// The per-frame update.

void SpatialSound2DServerSW::_set_frame_space(RID p_space) {
	FrameSpace &fs = frame_space;
	const Space *space = space_owner.get(p_space);
	fs.rid = p_space;
	fs.default_room = room_owner.get(space->default_room);
	fs.listeners.resize(space->listeners.size());
	int i = 0;
	for (const Set<RID>::Element *E = space->listeners.front(); E; E = E->next())
		fs.listeners.set(i++, listener_owner.get(E->get()));
}

/* Every listener of the space weighs by its share of the total distance;
 * the space's default room scales the result. */
PositionalHearing SpatialSound2DServerSW::_hear(const Source *p_source) {
	const Source *s = p_source;
	if (s->space != frame_space.rid)
		_set_frame_space(s->space);
	const Room *room = frame_space.default_room;
	const float *rp = room->params;
	const float *sp = s->params;
	const int listener_count = frame_space.listeners.size();
	const Listener *const *listeners = frame_space.listeners.ptr();
	const Vector2 o = s->transform.get_origin();

	float total = 0;
	for (int i = 0; i < listener_count; i++) {
		const float d = o.distance_to(listeners[i]->transform.get_origin());
		total += d == 0 ? 0.1f : d;
	}

	float volume_sum = 0, gain_sum = 0, cutoff_sum = 0, pitch_sum = 0;
	Vector2 pan;
	if (listener_count) {
		const float inv_total = 1.0f / total;
		for (int i = 0; i < listener_count; i++) {
			const Listener *l = listeners[i];
			const float *lp = l->params;
			const Vector2 rel = -l->transform.basis_xform_inv(o - l->transform.get_origin());
			const float d = rel.length();
			const float w = inv_total * d;

			const float scale = lp[LISTENER_PARAM_ATTENUATION_SCALE] * rp[ROOM_PARAM_ATTENUATION_SCALE];
			const float dmin = sp[SOURCE_PARAM_ATTENUATION_MIN_DISTANCE] * scale;
			const float dmax = scale * sp[SOURCE_PARAM_ATTENUATION_MAX_DISTANCE];
			const float att = positional_distance_attenuation(d, dmin, dmax, sp[SOURCE_PARAM_ATTENUATION_DISTANCE_EXP]);
			/* The pan shrinks inside its range by the distance held within
			 * the attenuation's limits. */
			const float held = dmax > 0 ? (d < dmin ? dmin : MIN(d, dmax)) : d;

			const float floor_db = rp[ROOM_PARAM_ATTENUATION_HF_FLOOR_DB];
			const float hf = (float)positional_db2linear(floor_db - (float)positional_pow(att, rp[ROOM_PARAM_ATTENUATION_HF_RATIO_EXP]) * floor_db);
			Vector2 dir = d == 0 ? Vector2() : rel / d;
			const float pan_range = lp[LISTENER_PARAM_PAN_RANGE];
			if (pan_range > held)
				dir *= held / pan_range;
			const float vol = (float)(positional_db2linear(lp[LISTENER_PARAM_VOLUME_SCALE_DB]) * att);

			volume_sum += vol * w;
			gain_sum += hf * w;
			cutoff_sum += w * rp[ROOM_PARAM_ATTENUATION_HF_CUTOFF];
			pan += dir * w;
			/* A plain factor, as the room's and the source's pitch scales
			 * are: the default 1 leaves the pitch as it is. */
			pitch_sum += lp[LISTENER_PARAM_PITCH_SCALE] * w;
		}
	}

	PositionalHearing h;
	h.volume = (float)(positional_db2linear(rp[ROOM_PARAM_VOLUME_SCALE_DB]) * volume_sum);
	h.filter_gain = gain_sum;
	h.filter_cutoff = cutoff_sum;
	h.pan[0] = -pan.x;
	h.pan[1] = pan.y;
	h.pan[2] = 0.0f;
	h.room_pitch = rp[ROOM_PARAM_PITCH_SCALE];
	h.listener_pitch = pitch_sum;
	h.reverb_room = (AudioServer::ReverbRoomType)room->reverb;
	h.reverb_send = (1 + rp[ROOM_PARAM_ATTENUATION_REVERB_SCALE] * (h.volume - 1)) * rp[ROOM_PARAM_REVERB_SEND];
	h.source_volume_db = sp[SOURCE_PARAM_VOLUME_DB];
	h.source_pitch_scale = sp[SOURCE_PARAM_PITCH_SCALE];
	return h;
}

void SpatialSound2DServerSW::update(float) {
	/* Records may have changed since the last frame. */
	frame_space.rid = RID();
	positional.update([this](const PositionalSource *p_source) { return _hear(static_cast<const Source *>(p_source)); });
}
