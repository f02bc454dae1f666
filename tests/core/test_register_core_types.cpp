// The core's registration as start-up leaves it (the test entry brings the
// core up through it): the classes that exist so far, in their order, the
// resource extension, the script singletons, and the teardown with its leak
// report, run in a child process because it takes the core down for good.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/bind/core_bind.h"
#include "core/core_string_names.h"
#include "core/globals.h"
#include "core/input_map.h"
#include "core/io/ip.h"
#include "core/method_bind.h"
#include "core/os/mutex.h"
#include "core/path_remap.h"
#include "core/register_core_types.h"
#include "core/resource.h"
#include "core/translation.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"

namespace {

/* The core classes registered so far, in registration order (a class's
 * parent enters first: PacketPeerUDP brings PacketPeer in). */
const char *const registered[] = { "Object", "Reference", "WeakRef", "ResourceImportMetadata", "Resource", "FuncRef", "StreamPeer", "StreamPeerBuffer", "StreamPeerTCP", "TCP_Server", "PacketPeer", "PacketPeerUDP", "StreamPeerSSL", "IP", "PacketPeerStream", "HTTPClient", "MainLoop", "Translation", "PHashTranslation", "TriangleMesh", "PCKPacker", "AStar", "_File", "_Directory" };

/* Known to scripts, never made by name. */
bool is_abstract(const std::string &p_type) {
	return p_type == "StreamPeer" || p_type == "PacketPeer" || p_type == "IP";
}

/* The number of the class's first own binding: bindings are numbered in the
 * order classes bind them, that is in registration order. -1 without any. */
int first_binding(const char *p_type) {
	List<MethodInfo> methods;
	ObjectTypeDB::get_method_list(p_type, &methods, true);
	int first = -1;
	for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
		int id = ObjectTypeDB::get_method(p_type, E->get().name)->get_method_id();
		if (first == -1 || id < first)
			first = id;
	}
	return first;
}

} // namespace

TEST(RegisterCoreTypes, CoreClassesExistAtStartUpInTheirOrder) {
	std::vector<std::string> by_binding;
	std::vector<std::pair<int, std::string>> numbered;
	for (const char *type : registered) {
		SCOPED_TRACE(type);
		EXPECT_TRUE(ObjectTypeDB::type_exists(type));
		EXPECT_EQ(ObjectTypeDB::can_instance(type), !is_abstract(type));
		EXPECT_EQ(ObjectTypeDB::get_api_type(type), ObjectTypeDB::API_CORE);
		int first = first_binding(type);
		if (first >= 0) {
			numbered.push_back({ first, type });
			by_binding.push_back(type);
		}
	}
	std::sort(numbered.begin(), numbered.end());
	std::vector<std::string> sorted;
	for (const auto &n : numbered)
		sorted.push_back(n.second);
	EXPECT_EQ(sorted, by_binding);
	EXPECT_EQ(by_binding, std::vector<std::string>({ "Object", "WeakRef", "ResourceImportMetadata", "Resource", "FuncRef", "StreamPeer", "StreamPeerBuffer", "StreamPeerTCP", "TCP_Server", "PacketPeer", "PacketPeerUDP", "StreamPeerSSL", "IP", "PacketPeerStream", "HTTPClient", "MainLoop", "Translation", "PHashTranslation", "PCKPacker", "AStar", "_File", "_Directory" }));

	const struct {
		const char *type;
		const char *parent;
	} parents[] = { { "Reference", "Object" }, { "WeakRef", "Reference" }, { "ResourceImportMetadata", "Reference" }, { "Resource", "Reference" }, { "FuncRef", "Reference" }, { "StreamPeer", "Reference" }, { "StreamPeerBuffer", "StreamPeer" }, { "StreamPeerTCP", "StreamPeer" }, { "TCP_Server", "Reference" }, { "PacketPeerUDP", "PacketPeer" }, { "StreamPeerSSL", "StreamPeer" }, { "IP", "Object" }, { "PacketPeer", "Reference" }, { "PacketPeerStream", "PacketPeer" }, { "HTTPClient", "Reference" }, { "MainLoop", "Object" }, { "Translation", "Resource" }, { "PHashTranslation", "Translation" }, { "TriangleMesh", "Reference" }, { "PCKPacker", "Reference" }, { "AStar", "Reference" }, { "_File", "Reference" }, { "_Directory", "Reference" } };
	for (const auto &row : parents)
		EXPECT_EQ(ObjectTypeDB::type_inherits_from(row.type), StringName(row.parent)) << row.type;

	// The script-facing OS: one object made by the registration, none by name.
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("_OS"), StringName("Object"));
	EXPECT_FALSE(ObjectTypeDB::can_instance("_OS"));
	ASSERT_NE(_OS::get_singleton(), nullptr);
	EXPECT_EQ(_OS::get_singleton()->get_type(), "_OS");

	Object *made = ObjectTypeDB::instance("FuncRef");
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(made->get_type(), "FuncRef");
	memdelete(made);
}

TEST(RegisterCoreTypes, ResourceClaimsItsExtension) {
	List<String> extensions;
	ObjectTypeDB::get_extensions_for_type("Resource", &extensions);
	std::vector<std::string> found;
	for (const List<String>::Element *E = extensions.front(); E; E = E->next())
		found.push_back(E->get().utf8().get_data());
	std::sort(found.begin(), found.end());
	// Resource's own, and Translation's, a kind of Resource.
	EXPECT_EQ(found, std::vector<std::string>({ "res", "xl" }));
}

TEST(RegisterCoreTypes, ServicesAreUpBeforeAnyTest) {
	EXPECT_NE(_global_mutex, nullptr);
	ASSERT_NE(CoreStringNames::get_singleton(), nullptr);
	EXPECT_EQ(CoreStringNames::get_singleton()->script_changed, StringName("script_changed"));
	EXPECT_TRUE(Variant("text").has_method("length"));
}

TEST(RegisterCoreTypes, SingletonsArePublishedInTheirOrder) {
	{
		ReportCapture capture;
		register_core_singletons(); // no settings object yet
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Parameter ' globals ' is null." }));
	}
	Globals globals;
	TranslationServer *ts = memnew(TranslationServer);
	PathRemap *remaps = memnew(PathRemap);
	InputMap *input_map = memnew(InputMap);
	register_core_singletons();

	// No input singleton exists in the core alone: "Input" names nothing.
	const std::map<std::string, Object *> objects = { { "Globals", &globals }, { "IP", IP::get_singleton() }, { "Geometry", _Geometry::get_singleton() }, { "ResourceLoader", _ResourceLoader::get_singleton() }, { "ResourceSaver", _ResourceSaver::get_singleton() }, { "PathRemap", remaps }, { "OS", _OS::get_singleton() }, { "Marshalls", _Marshalls::get_singleton() }, { "TranslationServer", ts }, { "TS", ts }, { "Input", nullptr }, { "InputMap", input_map } };
	List<Globals::Singleton> list;
	globals.get_singletons(&list);
	std::vector<std::string> names;
	for (const List<Globals::Singleton>::Element *E = list.front(); E; E = E->next()) {
		names.push_back(String(E->get().name).utf8().get_data());
		EXPECT_EQ(E->get().ptr, objects.at(names.back())) << names.back();
	}
	EXPECT_EQ(names, std::vector<std::string>({ "Globals", "IP", "Geometry", "ResourceLoader", "ResourceSaver", "PathRemap", "OS", "Marshalls", "TranslationServer", "TS", "Input", "InputMap" }));
	ASSERT_NE(IP::get_singleton(), nullptr);
	EXPECT_EQ(IP::get_singleton()->get_type(), "IP_Unix");
	EXPECT_EQ(globals.get_singleton_object("TS"), globals.get_singleton_object("TranslationServer"));
	EXPECT_EQ(globals.get_singleton_object("Nothing"), nullptr);
	memdelete(input_map);
	memdelete(remaps);
	memdelete(ts);
}

namespace {

// Runs in a child process: the teardown cannot be undone.
int teardown_fails() {
	Object *leaked = memnew(Object);
	(void)leaked;
	ReportCapture capture;
	unregister_core_types();
	if (capture.texts() != std::vector<std::string>({ "ObjectDB Instances still exist!" }))
		return 1;
	if (capture.last().type != ERR_HANDLER_WARNING)
		return 2;
	if (_global_mutex || CoreStringNames::get_singleton() || IP::get_singleton())
		return 3;
	if (ObjectTypeDB::type_exists("Object") || ObjectDB::get_object_count())
		return 4;
	_global_lock(); // does nothing from here on
	_global_unlock();
	return 0;
}

// Runs in a child process: a resource still cached at exit is reported after
// the object and class databases are gone, and the cache is left empty.
int teardown_with_cached_resource_fails() {
	Resource *leaked = memnew(Resource);
	leaked->set_path("res://leaked.tres");
	ReportCapture capture;
	unregister_core_types();
	if (capture.texts() != std::vector<std::string>({ "ObjectDB Instances still exist!", "Resources Still in use at Exit!" }))
		return 1;
	if (ResourceCache::get_cached_resource_count() != 0)
		return 2;
	return 0;
}

} // namespace

TEST(RegisterCoreTypesDeathTest, TeardownReportsLeaksAndTakesEverythingDown) {
	FreshProcessStyle fresh_process_style; // a new run, not a copy of this one
	EXPECT_EXIT(_exit(teardown_fails()), testing::ExitedWithCode(0), "");
	EXPECT_EXIT(_exit(teardown_with_cached_resource_fails()), testing::ExitedWithCode(0), "");
}
