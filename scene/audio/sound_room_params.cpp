/* SoundRoomParams: choosing the room on entering the tree, pushing every
 * setting to it, and forwarding single changes while it is bound. */
#include "scene/audio/sound_room_params.h"

#include "core/object_type_db.h"
#include "scene/3d/room.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "servers/spatial_sound_server.h"

/* Past the nearest SoundRoomParams above, in the tree before this one, the
 * walk would end as its own did. */
RID SoundRoomParams::_find_room() {
	// Every walk starts from nothing, so a node moved elsewhere in the tree can't keep the Room of
	// its former place.
	room_above = nullptr;
	for (const Node *n = get_parent(); n; n = n->get_parent()) {
		// A Room ends the walk with the room it answers, even an empty one:
		// the world's space is then not tried.
		if (const Room *r = n->cast_to<Room>()) {
			// Kept as a pointer as well as used below, so that a SoundRoomParams further down can
			// take over this result instead of walking up again.
			room_above = r;
			break;
		}
		// A viewport is a border: a Room beyond it is not looked for, and room_above stays null so
		// that the world of this viewport decides.
		if (n->cast_to<Viewport>())
			break;
		if (const SoundRoomParams *above = n->cast_to<SoundRoomParams>()) {
			// A null here is an answer too: the walk above met no Room, so this node goes on to
			// its viewport's world.
			room_above = above->room_above;
			break;
		}
	}
	if (room_above)
		return room_above->get_sound_room();
	Viewport *viewport = get_viewport();
	if (!viewport)
		return RID();
	Ref<World> world = viewport->find_world();
	return world.is_valid() ? world->get_sound_space() : RID();
}

void SoundRoomParams::_update_sound_room() {
	SpatialSoundServer *server = SpatialSoundServer::get_singleton();
	// Without a room or a server nothing is sent and nothing is lost: the values stay in the
	// fields, and the next entry into the tree sends them all.
	if (!room.is_valid() || !server)
		return;
	// The index is cast straight to the server's enum, so Params and RoomParam must number their
	// entries alike. An entry inserted in one of them alone would send values to the wrong
	// parameter.
	for (int i = 0; i < PARAM_MAX; i++)
		server->room_set_param(room, SpatialSoundServer::RoomParam(i), params[i]);
	server->room_set_reverb(room, SpatialSoundServer::RoomReverb(reverb));
	server->room_set_force_params_to_all_sources(room, force_params_to_all_sources);
}

void SoundRoomParams::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// The room has to be stored first, because _update_sound_room sends to the member and
			// returns at once while it is empty.
			room = _find_room();
			_update_sound_room();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Unbinding sends nothing, so this code leaves the server's room with the values it
			// last received. From here on the setters only store.
			room = RID();
			room_above = nullptr;
		} break;
	}
}

void SoundRoomParams::set_param(Params p_param, float p_value) {
	// The index goes unscaled into params, so a value below 0 or from PARAM_MAX (11) up is refused
	// before the write. The value itself is not clamped to the editor range.
	ERR_FAIL_INDEX(p_param, PARAM_MAX);
	params[p_param] = p_value;
	if (room.is_valid() && SpatialSoundServer::get_singleton())
		SpatialSoundServer::get_singleton()->room_set_param(room, SpatialSoundServer::RoomParam(p_param), p_value);
}

float SoundRoomParams::get_param(Params p_param) const {
	ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
	return params[p_param];
}

void SoundRoomParams::set_reverb_mode(Reverb p_mode) {
	// The 4 is the number of Reverb values, which has no closing count entry. A new mode needs
	// this limit raised and a name added to the property's enum list.
	ERR_FAIL_INDEX(p_mode, 4);
	reverb = p_mode;
	if (room.is_valid() && SpatialSoundServer::get_singleton())
		SpatialSoundServer::get_singleton()->room_set_reverb(room, SpatialSoundServer::RoomReverb(p_mode));
}

void SoundRoomParams::set_force_params_to_all_sources(bool p_force) {
	force_params_to_all_sources = p_force;
	if (room.is_valid() && SpatialSoundServer::get_singleton())
		SpatialSoundServer::get_singleton()->room_set_force_params_to_all_sources(room, p_force);
}

/* The parameter properties by index, with their editor ranges and defaults;
 * the last default lies below its range, which guides editors only. */
static const struct {
	// The rows must follow the order of Params, since the constructor and _bind_methods use a
	// row's position as the parameter's index. The row with cutoff 5000, for example, is at
	// position 7, which is PARAM_ATTENUATION_HF_CUTOFF.
	const char *name;
	const char *range;
	float value;
} PARAMS[SoundRoomParams::PARAM_MAX] = {
	{ "params/speed_of_scale", "0.01,16,0.01", 1.0 },
	{ "params/doppler_factor", "0.01,16,0.01", 1.0 },
	{ "params/pitch_scale", "0.01,32,0.01", 1.0 },
	{ "params/volume_scale_db", "-80,24,0.01", 0.0 },
	{ "params/reverb_send", "0,1,0.01", 0.0 },
	{ "params/chorus_send", "0,1,0.01", 0.0 },
	{ "params/attenuation_scale", "0.01,32,0.01", 1.0 },
	{ "params/attenuation_hf_cutoff", "30,16384,1", 5000.0 },
	{ "params/attenuation_hf_floor_db", "-80,24,0.01", -24.0 },
	{ "params/attenuation_hf_ratio_exp", "0.01,32,0.01", 1.0 },
	{ "params/attenuation_reverb_scale", "0.01,32,0.01", 0.0 },
};

void SoundRoomParams::_bind_methods() {
	// The properties below refer to these methods by the same strings, so a renamed method has to
	// be changed in both places.
	ObjectTypeDB::bind_method("set_param", &SoundRoomParams::set_param);
	ObjectTypeDB::bind_method("get_param", &SoundRoomParams::get_param);
	ObjectTypeDB::bind_method("set_reverb_mode", &SoundRoomParams::set_reverb_mode);
	ObjectTypeDB::bind_method("get_reverb_mode", &SoundRoomParams::get_reverb_mode);
	ObjectTypeDB::bind_method("set_force_params_to_all_sources", &SoundRoomParams::set_force_params_to_all_sources);
	ObjectTypeDB::bind_method("is_forcing_params_to_all_sources", &SoundRoomParams::is_forcing_params_to_all_sources);

	const char *type = "SoundRoomParams";
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "reverb/mode", PROPERTY_HINT_ENUM, "Small,Medium,Large,Hall"), "set_reverb_mode", "get_reverb_mode");
	// The trailing i is handed to set_param and get_param as their first argument, which lets a
	// single pair of methods serve eleven properties.
	for (int i = 0; i < PARAM_MAX; i++)
		ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, PARAMS[i].name, PROPERTY_HINT_RANGE, PARAMS[i].range), "set_param", "get_param", i);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "force_to_all_sources"), "set_force_params_to_all_sources", "is_forcing_params_to_all_sources");
}

SoundRoomParams::SoundRoomParams() {
	// params has no initializer in the class, unlike the reverb mode and the force flag, so this
	// loop is what keeps get_param from reading indeterminate values. No room is bound yet, so
	// nothing is sent.
	for (int i = 0; i < PARAM_MAX; i++)
		params[i] = PARAMS[i].value;
}
