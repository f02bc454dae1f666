/* SoundPlayer2D's source: created on entering the tree with every stored
 * parameter and the global transform, moved on each transform change, freed
 * on leaving. */
#include "scene/2d/sound_player_2d.h"

#include "core/object_type_db.h"
#include "scene/resources/world_2d.h"
#include "servers/spatial_sound_2d_server.h"

// Ties the source's life to the node's stay in the tree. The server pointer is tested before use,
// so without a sound server the node runs on and its parameters are just stored.
void SoundPlayer2D::_notification(int p_what) {
	SpatialSound2DServer *server = SpatialSound2DServer::get_singleton();
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Ref<World2D> world = get_world_2d();
			if (server && world.is_valid())
				source = server->source_create(world->get_sound_space());
			// The source has to exist by now, because set_param forwards a value only while source
			// is valid. Passing each stored value back through it leaves params as they are and
			// fills the new source.
			for (int i = 0; i < PARAM_MAX; i++)
				set_param(Param(i), params[i]);
			if (server)
				server->source_set_transform(source, get_global_transform());
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (server)
				server->source_set_transform(source, get_global_transform());
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (source.is_valid() && server)
				server->free(source);
			// With the RID cleared, set_param goes back to storing only and cannot address the
			// freed source.
			source = RID();
		} break;
	}
}

void SoundPlayer2D::set_param(Param p_param, float p_value) {
	ERR_FAIL_INDEX(p_param, PARAM_MAX);
	params[p_param] = p_value;
	// The cast carries the bare number across: PARAM_PITCH_SCALE, 1, reaches the server as its
	// source parameter 1. The two enums must therefore keep the same order.
	if (source.is_valid() && SpatialSound2DServer::get_singleton())
		SpatialSound2DServer::get_singleton()->source_set_param(source, SpatialSound2DServer::SourceParam(p_param), p_value);
}

// Answers from the stored array, not from the server, so it works outside the tree too; an index
// out of range gives 0.
float SoundPlayer2D::get_param(Param p_param) const {
	ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
	return params[p_param];
}

void SoundPlayer2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_param", &SoundPlayer2D::set_param);
	ObjectTypeDB::bind_method("get_param", &SoundPlayer2D::get_param);

	BIND_CONSTANT(PARAM_VOLUME_DB);
	BIND_CONSTANT(PARAM_PITCH_SCALE);
	BIND_CONSTANT(PARAM_ATTENUATION_MIN_DISTANCE);
	BIND_CONSTANT(PARAM_ATTENUATION_MAX_DISTANCE);
	BIND_CONSTANT(PARAM_ATTENUATION_DISTANCE_EXP);
	BIND_CONSTANT(PARAM_MAX);

	const char *type = "SoundPlayer2D";
	// One setter and getter pair serves the five properties; the constant at the end tells it
	// which parameter is meant.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/volume_db", PROPERTY_HINT_RANGE, "-80,24,0.01"), "set_param", "get_param", PARAM_VOLUME_DB);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/pitch_scale", PROPERTY_HINT_RANGE, "0.001,32,0.001"), "set_param", "get_param", PARAM_PITCH_SCALE);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/attenuation/min_distance", PROPERTY_HINT_EXP_RANGE, "16,16384,1"), "set_param", "get_param", PARAM_ATTENUATION_MIN_DISTANCE);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/attenuation/max_distance", PROPERTY_HINT_EXP_RANGE, "16,16384,1"), "set_param", "get_param", PARAM_ATTENUATION_MAX_DISTANCE);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/attenuation/distance_exp", PROPERTY_HINT_EXP_EASING, "attenuation"), "set_param", "get_param", PARAM_ATTENUATION_DISTANCE_EXP);
}

// Gives each parameter a value before the first entry into the tree, where the whole array is read
// and sent.
SoundPlayer2D::SoundPlayer2D() {
	params[PARAM_VOLUME_DB] = 0.0;
	params[PARAM_PITCH_SCALE] = 1.0;
	params[PARAM_ATTENUATION_MIN_DISTANCE] = 1.0;
	params[PARAM_ATTENUATION_MAX_DISTANCE] = 2048.0;
	params[PARAM_ATTENUATION_DISTANCE_EXP] = 1.0;
}
