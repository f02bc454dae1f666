/* SpatialPlayer's source: created on entering a world with every stored
 * parameter, moved at each transform flush, freed on leaving the world. */
#include "scene/3d/spatial_player.h"

#include "core/object_type_db.h"
#include "scene/resources/world.h"
#include "servers/spatial_sound_server.h"

// Mirrors a node's sound parameters and position onto a server-side source. The params array is
// the lasting record: set_param writes there first and forwards only while the source RID is
// valid, so values set outside a world are kept until entry replays them. That RID is the state
// shared with derived players, which read it through get_source_rid and can use it only between
// world entry and world exit.
void SpatialPlayer::_notification(int p_what) {
	SpatialSoundServer *server = SpatialSoundServer::get_singleton();
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			Ref<World> world = get_world();
			if (server && world.is_valid())
				source = server->source_create(world->get_sound_space());
			// Runs after the source is created, because set_param forwards only to a valid source.
			// If none was created, each value is just stored over itself.
			for (int i = 0; i < PARAM_MAX; i++)
				set_param(Param(i), params[i]);
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			if (source.is_valid() && server)
				server->free(source);
			// Cleared even when there is no server, so the is_valid checks here and in derived
			// players fail until the next world entry.
			source = RID();
		} break;
		// Several moves between two flushes cost one server call, since the node is queued once;
		// get_global_transform rebuilds a stale cache here.
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (server)
				server->source_set_transform(source, get_global_transform());
		} break;
	}
}

void SpatialPlayer::set_param(Param p_param, float p_value) {
	ERR_FAIL_INDEX(p_param, PARAM_MAX);
	params[p_param] = p_value;
	if (p_param == PARAM_EMISSION_CONE_DEGREES)
		update_gizmo();
	// The cast goes by number, so Param and the server's SourceParam must keep the same order:
	// PARAM_EMISSION_CONE_DEGREES is 5 and is sent as 5.
	if (source.is_valid() && SpatialSoundServer::get_singleton())
		SpatialSoundServer::get_singleton()->source_set_param(source, SpatialSoundServer::SourceParam(p_param), p_value);
}

float SpatialPlayer::get_param(Param p_param) const {
	ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
	return params[p_param];
}

void SpatialPlayer::_bind_methods() {
	ObjectTypeDB::bind_method("set_param", &SpatialPlayer::set_param);
	ObjectTypeDB::bind_method("get_param", &SpatialPlayer::get_param);

	BIND_CONSTANT(PARAM_VOLUME_DB);
	BIND_CONSTANT(PARAM_PITCH_SCALE);
	BIND_CONSTANT(PARAM_ATTENUATION_MIN_DISTANCE);
	BIND_CONSTANT(PARAM_ATTENUATION_MAX_DISTANCE);
	BIND_CONSTANT(PARAM_ATTENUATION_DISTANCE_EXP);
	BIND_CONSTANT(PARAM_EMISSION_CONE_DEGREES);
	BIND_CONSTANT(PARAM_EMISSION_CONE_ATTENUATION_DB);
	BIND_CONSTANT(PARAM_MAX);

	const char *type = "SpatialPlayer";
	// The last argument is the index handed to the shared accessor pair, so one setter and getter
	// serve all these properties. The ranges are hints: set_param itself does not clamp.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/volume_db", PROPERTY_HINT_RANGE, "-80,24,0.01"), "set_param", "get_param", PARAM_VOLUME_DB);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/pitch_scale", PROPERTY_HINT_RANGE, "0.001,32,0.001"), "set_param", "get_param", PARAM_PITCH_SCALE);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/attenuation/min_distance", PROPERTY_HINT_RANGE, "0.01,4096,0.01"), "set_param", "get_param", PARAM_ATTENUATION_MIN_DISTANCE);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/attenuation/max_distance", PROPERTY_HINT_RANGE, "0.01,4096,0.01"), "set_param", "get_param", PARAM_ATTENUATION_MAX_DISTANCE);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/attenuation/distance_exp", PROPERTY_HINT_EXP_EASING, "attenuation"), "set_param", "get_param", PARAM_ATTENUATION_DISTANCE_EXP);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/emission_cone/degrees", PROPERTY_HINT_RANGE, "0,180,0.01"), "set_param", "get_param", PARAM_EMISSION_CONE_DEGREES);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/emission_cone/attenuation_db", PROPERTY_HINT_RANGE, "-80,24,0.01"), "set_param", "get_param", PARAM_EMISSION_CONE_ATTENUATION_DB);
}

// The array has no initialiser, so a new Param needs a default here; otherwise world entry would
// send an indeterminate value.
SpatialPlayer::SpatialPlayer() {
	params[PARAM_VOLUME_DB] = 0.0;
	params[PARAM_PITCH_SCALE] = 1.0;
	params[PARAM_ATTENUATION_MIN_DISTANCE] = 1;
	params[PARAM_ATTENUATION_MAX_DISTANCE] = 100;
	params[PARAM_ATTENUATION_DISTANCE_EXP] = 1.0;
	params[PARAM_EMISSION_CONE_DEGREES] = 180.0;
	params[PARAM_EMISSION_CONE_ATTENUATION_DB] = -6.0;
}
