/* The servers' registration: each server under its long and its short name,
 * whatever its singleton is at that moment, then the query and state classes
 * in their registration order, each after its parent, then the hook that
 * lists the visual server's textures in the debugger's video memory report. */
#include "servers/register_server_types.h"

#include "core/globals.h"
#include "core/math/real_to_int.h"
#include "core/script_debugger_remote.h"
#include "servers/audio_server.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/spatial_sound_server.h"
#include "servers/visual_server.h"

void _debugger_get_resource_usage(List<ScriptDebuggerRemote::ResourceUsage> *r_usage) {
	VisualServer *vs = VisualServer::get_singleton();
	ERR_FAIL_NULL(vs);
	List<VisualServer::TextureInfo> tinfo;
	vs->texture_debug_usage(&tinfo);

	for (const List<VisualServer::TextureInfo>::Element *E = tinfo.front(); E; E = E->next()) {
		const VisualServer::TextureInfo &info = E->get();
		ScriptDebuggerRemote::ResourceUsage usage;
		usage.path = info.path;
		usage.vram = info.bytes;
		usage.id = info.texture;
		usage.type = "Texture";
		// The size is in whole pixels: its components are cut, not rounded.
		usage.format = itos(real_to_int32_wrap(info.size.width)) + "x" + itos(real_to_int32_wrap(info.size.height)) + " " + Image::get_format_name(info.format);
		r_usage->push_back(usage);
	}
}

void register_server_types() {
	Globals *globals = Globals::get_singleton();
	if (globals) {
		globals->add_singleton(Globals::Singleton("VisualServer", VisualServer::get_singleton()));
		globals->add_singleton(Globals::Singleton("VS", VisualServer::get_singleton()));
		globals->add_singleton(Globals::Singleton("AudioServer", AudioServer::get_singleton()));
		globals->add_singleton(Globals::Singleton("AS", AudioServer::get_singleton()));
		globals->add_singleton(Globals::Singleton("PhysicsServer", PhysicsServer::get_singleton()));
		globals->add_singleton(Globals::Singleton("PS", PhysicsServer::get_singleton()));
		globals->add_singleton(Globals::Singleton("Physics2DServer", Physics2DServer::get_singleton()));
		globals->add_singleton(Globals::Singleton("PS2D", Physics2DServer::get_singleton()));
		globals->add_singleton(Globals::Singleton("SpatialSoundServer", SpatialSoundServer::get_singleton()));
		globals->add_singleton(Globals::Singleton("SS", SpatialSoundServer::get_singleton()));
		globals->add_singleton(Globals::Singleton("SpatialSound2DServer", SpatialSound2DServer::get_singleton()));
		globals->add_singleton(Globals::Singleton("SS2D", SpatialSound2DServer::get_singleton()));
	}

	ObjectTypeDB::register_abstract_type<Physics2DDirectBodyState>();
	ObjectTypeDB::register_abstract_type<Physics2DDirectSpaceState>();
	ObjectTypeDB::register_abstract_type<Physics2DShapeQueryResult>();
	ObjectTypeDB::register_type<Physics2DTestMotionResult>();
	ObjectTypeDB::register_type<Physics2DShapeQueryParameters>();

	ObjectTypeDB::register_type<PhysicsShapeQueryParameters>();
	ObjectTypeDB::register_abstract_type<PhysicsDirectBodyState>();
	ObjectTypeDB::register_abstract_type<PhysicsDirectSpaceState>();
	ObjectTypeDB::register_abstract_type<PhysicsShapeQueryResult>();

	ScriptDebuggerRemote::resource_usage_func = _debugger_get_resource_usage;
}

void unregister_server_types() {
}
