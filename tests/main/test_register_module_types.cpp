// Start-up's module call list: after register_module_types every module's
// classes are in the class database and its library is up (an ENet host can
// be made, a TLS stream instanced by name); unregister_module_types takes the
// libraries down again and leaves no module's language, loader or saver in
// the registries, while the classes stay in the class database until the
// core goes down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/io/stream_peer_ssl.h"
#include "core/script_language.h"
#include "main/register_module_types.h"
#include "modules/enet/networked_multiplayer_enet.h"
#include "modules/kxscript/kx_script.h"

namespace {

/* What the registries hold that a module may add: the script languages by
 * name, the extensions loaders take for scripts and savers take for a KX
 * script. */
struct Registries {
	std::vector<std::string> languages, loaded, saved;
};

Registries registries() {
	Registries r;
	for (int i = 0; i < ScriptServer::get_language_count(); i++)
		r.languages.push_back(ScriptServer::get_language(i)->get_name().utf8().get_data());
	List<String> extensions;
	ResourceLoader::get_recognized_extensions_for_type("Script", &extensions);
	for (const List<String>::Element *E = extensions.front(); E; E = E->next())
		r.loaded.push_back(E->get().utf8().get_data());
	extensions.clear();
	Ref<KXScript> script = memnew(KXScript);
	ResourceSaver::get_recognized_extensions(script, &extensions);
	for (const List<String>::Element *E = extensions.front(); E; E = E->next())
		r.saved.push_back(E->get().utf8().get_data());
	return r;
}

bool holds(const std::vector<std::string> &p_list, const char *p_item) {
	for (const std::string &s : p_list)
		if (s == p_item)
			return true;
	return false;
}

} // namespace

TEST(RegisterModuleTypes, TheModulesComeUpAndGoDown) {
	const Registries before = registries();
	register_module_types();
	EXPECT_TRUE(ObjectTypeDB::can_instance("NetworkedMultiplayerENet"));
	Ref<NetworkedMultiplayerENet> peer = Ref<NetworkedMultiplayerENet>(ObjectTypeDB::instance("NetworkedMultiplayerENet")->cast_to<NetworkedMultiplayerENet>());
	ASSERT_TRUE(peer.is_valid());
	peer->set_bind_ip(IP_Address(127, 0, 0, 1));
	EXPECT_EQ(peer->create_server(0), OK);
	peer->close_connection();
	peer.unref();
	// The TLS stream's implementation is installed as its factory.
	EXPECT_TRUE(StreamPeerSSL::is_available());
	Object *tls = ObjectTypeDB::instance("StreamPeerSSL");
	ASSERT_NE(tls, nullptr);
	EXPECT_EQ(tls->get_type(), "StreamPeerSSL");
	memdelete(tls);
	const Registries up = registries();
	EXPECT_EQ(up.languages.size(), before.languages.size() + 2);
	EXPECT_TRUE(holds(up.languages, "KXScript"));
	EXPECT_TRUE(holds(up.languages, "VisualScript"));
	EXPECT_TRUE(holds(up.loaded, "kx"));
	EXPECT_TRUE(holds(up.saved, "kx"));

	unregister_module_types();
	const Registries down = registries();
	EXPECT_EQ(down.languages, before.languages);
	EXPECT_EQ(down.loaded, before.loaded);
	EXPECT_EQ(down.saved, before.saved);
	EXPECT_FALSE(holds(down.loaded, "kx"));
	// The classes stay known: the class database is the core's, emptied
	// only when the core goes down.
	EXPECT_TRUE(ObjectTypeDB::type_exists("KXScript"));
	EXPECT_TRUE(ObjectTypeDB::type_exists("RegEx"));
	EXPECT_TRUE(ObjectTypeDB::can_instance("NetworkedMultiplayerENet"));
}
