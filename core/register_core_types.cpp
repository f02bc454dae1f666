/* The steps of the core's registration and teardown. The class list keeps the
 * core classes' registration order; a class enters the database under its
 * parent, which its type initialisation registers first when needed. */
#include "core/register_core_types.h"

#include "core/bind/core_bind.h"
#include "core/compressed_translation.h"
#include "core/core_string_names.h"
#include "core/func_ref.h"
#include "core/globals.h"
#include "core/input_map.h"
#include "core/io/config_file.h"
#include "core/io/http_client.h"
#include "core/io/ip.h"
#include "core/io/packet_peer.h"
#include "core/io/packet_peer_udp.h"
#include "core/io/pck_packer.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_format_xml.h"
#include "core/io/resource_loader.h"
#include "core/io/stream_peer.h"
#include "core/io/stream_peer_ssl.h"
#include "core/io/stream_peer_tcp.h"
#include "core/io/tcp_server.h"
#include "core/io/translation_loader_po.h"
#include "core/io/xml_parser.h"
#include "core/math/a_star.h"
#include "core/math/triangle_mesh.h"
#include "core/os/input.h"
#include "core/os/main_loop.h"
#include "core/os/mutex.h"
#include "core/packed_data_container.h"
#include "core/path_remap.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/translation.h"
#include "core/undo_redo.h"

// These objects belong to this file: register_core_types creates them and unregister_core_types
// deletes them. The loader and saver lists receive plain pointers to some of them, so nothing else
// may delete them. Each pointer goes back to null after its deletion.
static IP *ip = nullptr;
static TranslationLoaderPO *resource_format_po = nullptr;
static _ResourceLoader *_resource_loader = nullptr;
static _ResourceSaver *_resource_saver = nullptr;
static ResourceFormatLoaderBinary *resource_loader_binary = nullptr;
static ResourceFormatSaverBinary *resource_saver_binary = nullptr;
static ResourceFormatLoaderXML *resource_loader_xml = nullptr;
static ResourceFormatSaverXML *resource_saver_xml = nullptr;
static _OS *_os = nullptr;
static _Geometry *_geometry = nullptr;
/* Held by a handle, as a counted object is: a script's handle to the
 * singleton (weakref(Marshalls).get_ref()) is then never its last. */
static Ref<_Marshalls> _marshalls;

// Builds from the ground up: the mutex, the string names, the Variant methods, then the classes,
// then the objects made from them. unregister_core_types takes the same layers down roughly in
// reverse, so a step added here needs its counterpart at the matching place there.
void register_core_types() {
	_global_mutex = Mutex::create(true);
	StringName::setup();
	register_variant_methods();
	// Made after StringName::setup and deleted before StringName::cleanup, so the names it holds
	// exist only while the name table does. Resource::emit_changed reads its signal name from
	// here.
	CoreStringNames::singleton = memnew(CoreStringNames);

	// Registration is what lets ObjectTypeDB make an object from a class name.
	// Resource::_duplicate depends on that: a resource class that cannot be instanced by name
	// cannot be duplicated.
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<WeakRef>();
	ObjectTypeDB::register_type<ResourceImportMetadata>();
	ObjectTypeDB::register_type<Resource>();
	ObjectTypeDB::register_type<FuncRef>();
	ObjectTypeDB::register_abstract_type<StreamPeer>();
	ObjectTypeDB::register_type<StreamPeerBuffer>();
	ObjectTypeDB::register_create_type<StreamPeerTCP>();
	ObjectTypeDB::register_create_type<TCP_Server>();
	ObjectTypeDB::register_create_type<PacketPeerUDP>();
	ObjectTypeDB::register_create_type<StreamPeerSSL>();
	ObjectTypeDB::register_abstract_type<IP>();
	ObjectTypeDB::register_abstract_type<PacketPeer>();
	ObjectTypeDB::register_type<PacketPeerStream>();
	ObjectTypeDB::register_type<HTTPClient>();
	ObjectTypeDB::register_type<MainLoop>();
	ObjectTypeDB::register_type<Translation>();
	ObjectTypeDB::register_type<PHashTranslation>();
	ObjectTypeDB::register_type<TriangleMesh>();
	ObjectTypeDB::register_type<PCKPacker>();
	ObjectTypeDB::register_type<PackedDataContainer>();
	ObjectTypeDB::register_abstract_type<PackedDataContainerRef>();
	ObjectTypeDB::register_type<AStar>();
	ObjectTypeDB::register_type<_File>();
	ObjectTypeDB::register_type<_Directory>();
	ObjectTypeDB::register_type<_Thread>();
	ObjectTypeDB::register_type<_Mutex>();
	ObjectTypeDB::register_type<_Semaphore>();
	ObjectTypeDB::register_type<UndoRedo>();

	// The pointer is kept beside the registration because the list is given only the object's
	// address; the teardown deletes it through this variable.
	resource_format_po = memnew(TranslationLoaderPO);
	ResourceLoader::add_resource_format_loader(resource_format_po);
	resource_saver_binary = memnew(ResourceFormatSaverBinary);
	ResourceSaver::add_resource_format_saver(resource_saver_binary);
	resource_loader_binary = memnew(ResourceFormatLoaderBinary);
	ResourceLoader::add_resource_format_loader(resource_loader_binary);
	resource_saver_xml = memnew(ResourceFormatSaverXML);
	ResourceSaver::add_resource_format_saver(resource_saver_xml);
	resource_loader_xml = memnew(ResourceFormatLoaderXML);
	ResourceLoader::add_resource_format_loader(resource_loader_xml);
	ObjectTypeDB::register_abstract_type<ResourceInteractiveLoader>();
	ObjectTypeDB::register_type<ResourceInteractiveLoaderDefault>();
	ObjectTypeDB::register_type<ConfigFile>();
	ObjectTypeDB::register_type<XMLParser>();

	// The script-facing singletons, last, once every class they use is known.
	ip = IP::create();
	_geometry = memnew(_Geometry);
	_resource_loader = memnew(_ResourceLoader);
	_resource_saver = memnew(_ResourceSaver);
	_os = memnew(_OS);
	// The temporary handle adopts the construction count, so the object's count is 1; the
	// assignment raises it to 2, and the end of the temporary brings it back to 1, held by
	// _marshalls alone.
	_marshalls = Ref<_Marshalls>(memnew(_Marshalls));
}

// Has to run after register_core_types, which creates the IP, Geometry, ResourceLoader,
// ResourceSaver, OS and Marshalls objects. The other singletons are not created here and must
// exist by then too, because each pointer is read once, at this call.
void register_core_singletons() {
	Globals *globals = Globals::get_singleton();
	// Without a Globals object this reports an error and publishes nothing at all.
	ERR_FAIL_NULL(globals);

	globals->add_singleton(Globals::Singleton("Globals", globals));
	globals->add_singleton(Globals::Singleton("IP", IP::get_singleton()));
	globals->add_singleton(Globals::Singleton("Geometry", _Geometry::get_singleton()));
	globals->add_singleton(Globals::Singleton("ResourceLoader", _ResourceLoader::get_singleton()));
	globals->add_singleton(Globals::Singleton("ResourceSaver", _ResourceSaver::get_singleton()));
	globals->add_singleton(Globals::Singleton("PathRemap", PathRemap::get_singleton()));
	globals->add_singleton(Globals::Singleton("OS", _OS::get_singleton()));
	globals->add_singleton(Globals::Singleton("Marshalls", _Marshalls::get_singleton()));
	globals->add_singleton(Globals::Singleton("TranslationServer", TranslationServer::get_singleton()));
	// A second, shorter name for the same TranslationServer object.
	globals->add_singleton(Globals::Singleton("TS", TranslationServer::get_singleton()));
	globals->add_singleton(Globals::Singleton("Input", Input::get_singleton()));
	globals->add_singleton(Globals::Singleton("InputMap", InputMap::get_singleton()));
}

void unregister_core_types() {
	// Only ip is tested, because it comes from a create function whose result may be null; the
	// objects below come straight from memnew.
	if (ip) {
		memdelete(ip);
		ip = nullptr;
	}

	// Given up here and not left to the static handle's own destructor, which would run at process
	// exit, after the class database and the string names are gone. If a script still holds a
	// handle, the object outlives this line until that handle drops.
	_marshalls.unref();
	memdelete(_os);
	_os = nullptr;
	memdelete(_resource_saver);
	_resource_saver = nullptr;
	memdelete(_resource_loader);
	_resource_loader = nullptr;
	memdelete(_geometry);
	_geometry = nullptr;
	memdelete(resource_format_po);
	resource_format_po = nullptr;
	memdelete(resource_loader_binary);
	resource_loader_binary = nullptr;
	memdelete(resource_saver_binary);
	resource_saver_binary = nullptr;
	memdelete(resource_loader_xml);
	resource_loader_xml = nullptr;
	memdelete(resource_saver_xml);
	resource_saver_xml = nullptr;

	// Runs once the objects above are deleted, so they have already left the object database.
	ObjectDB::cleanup();
	unregister_variant_methods();
	ObjectTypeDB::cleanup();
	// The cache holds plain pointers, so this frees no resource; an entry found now means that a
	// resource is still alive somewhere.
	ResourceCache::clear();

	memdelete(CoreStringNames::singleton);
	CoreStringNames::singleton = nullptr;
	StringName::cleanup();

	// Created first, deleted last. The test covers a Mutex::create that gave null.
	if (_global_mutex) {
		memdelete(_global_mutex);
		_global_mutex = nullptr;
	}
}
