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

SpatialSound2DRecordsSW::Room::Room() {
	for (int i = 0; i < SpatialSound2DServer::ROOM_PARAM_MAX; i++)
		params[i] = room_param_defaults[i];
}

SpatialSound2DRecordsSW::Source::Source() {
	for (int i = 0; i < SpatialSound2DServer::SOURCE_PARAM_MAX; i++)
		params[i] = source_param_defaults[i];
}

SpatialSound2DRecordsSW::Listener::Listener() {
	for (int i = 0; i < SpatialSound2DServer::LISTENER_PARAM_MAX; i++)
		params[i] = listener_param_defaults[i];
}

// Rooms, sources and listeners: what the geometry decides.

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

Matrix32 SpatialSound2DServerSW::source_get_transform(RID p_source) const {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND_V(!source, Matrix32());
	return source->transform;
}

Matrix32 SpatialSound2DServerSW::listener_get_transform(RID p_listener) const {
	Listener *listener = listener_owner.get(p_listener);
	ERR_FAIL_COND_V(!listener, Matrix32());
	return listener->transform;
}

// Life cycle.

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
