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

SpatialSoundRecordsSW::Room::Room() {
	for (int i = 0; i < SpatialSoundServer::ROOM_PARAM_MAX; i++)
		params[i] = room_param_defaults[i];
}

SpatialSoundRecordsSW::Source::Source() {
	for (int i = 0; i < SpatialSoundServer::SOURCE_PARAM_MAX; i++)
		params[i] = source_param_defaults[i];
}

SpatialSoundRecordsSW::Listener::Listener() {
	for (int i = 0; i < SpatialSoundServer::LISTENER_PARAM_MAX; i++)
		params[i] = listener_param_defaults[i];
}

// Rooms, sources and listeners: what the geometry decides.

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

Transform SpatialSoundServerSW::source_get_transform(RID p_source) const {
	Source *source = source_owner.get(p_source);
	ERR_FAIL_COND_V(!source, Transform());
	return source->transform;
}

Transform SpatialSoundServerSW::listener_get_transform(RID p_listener) const {
	Listener *listener = listener_owner.get(p_listener);
	ERR_FAIL_COND_V(!listener, Transform());
	return listener->transform;
}

/* The octree holds a room of its space by pointer. */
void SpatialSoundServerSW::_unlist_room(Space *p_space, Room *p_room) {
	p_space->octree.erase(p_room->octree_id);
}

// Life cycle.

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
