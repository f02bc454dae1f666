/* The steps of the core's registration and teardown. The class list keeps the
 * core classes' registration order; a class enters the database under its
 * parent, which its type initialisation registers first when needed. */
#include "core/register_core_types.h"

#include "core/core_string_names.h"
#include "core/func_ref.h"
#include "core/globals.h"
#include "core/input_map.h"
#include "core/io/packet_peer.h"
#include "core/io/stream_peer.h"
#include "core/math/a_star.h"
#include "core/math/triangle_mesh.h"
#include "core/os/input.h"
#include "core/os/main_loop.h"
#include "core/os/mutex.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/translation.h"

void register_core_types() {
	_global_mutex = Mutex::create(true);
	StringName::setup();
	register_variant_methods();
	CoreStringNames::singleton = memnew(CoreStringNames);

	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<WeakRef>();
	ObjectTypeDB::register_type<ResourceImportMetadata>();
	ObjectTypeDB::register_type<Resource>();
	ObjectTypeDB::register_type<FuncRef>();
	ObjectTypeDB::register_abstract_type<StreamPeer>();
	ObjectTypeDB::register_type<StreamPeerBuffer>();
	ObjectTypeDB::register_abstract_type<PacketPeer>();
	ObjectTypeDB::register_type<PacketPeerStream>();
	ObjectTypeDB::register_type<MainLoop>();
	ObjectTypeDB::register_type<TriangleMesh>();
	ObjectTypeDB::register_type<AStar>();
}

void register_core_singletons() {
	Globals *globals = Globals::get_singleton();
	ERR_FAIL_NULL(globals);

	globals->add_singleton(Globals::Singleton("Globals", globals));
	globals->add_singleton(Globals::Singleton("TranslationServer", TranslationServer::get_singleton()));
	globals->add_singleton(Globals::Singleton("TS", TranslationServer::get_singleton()));
	globals->add_singleton(Globals::Singleton("Input", Input::get_singleton()));
	globals->add_singleton(Globals::Singleton("InputMap", InputMap::get_singleton()));
}

void unregister_core_types() {
	ObjectDB::cleanup();
	unregister_variant_methods();
	ObjectTypeDB::cleanup();
	ResourceCache::clear();

	memdelete(CoreStringNames::singleton);
	CoreStringNames::singleton = nullptr;
	StringName::cleanup();

	if (_global_mutex) {
		memdelete(_global_mutex);
		_global_mutex = nullptr;
	}
}
