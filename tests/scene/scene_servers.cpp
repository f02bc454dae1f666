/* Installs the scene tests' server doubles for the whole run. */
#include "tests/scene/scene_servers.h"

#include <gtest/gtest.h>

#include "scene/register_scene_types.h"

static SceneServers *servers = nullptr;

SceneServers *scene_servers() {
	return servers;
}

namespace {

class SceneServersEnvironment : public testing::Environment {
public:
	void SetUp() override { servers = new SceneServers; }
	/* The suites register the scene types as they need them; they go before
	 * the servers their resources were made on, and before the core's
	 * shutdown looks for instances left. */
	void TearDown() override {
		unregister_scene_types();
		delete servers;
		servers = nullptr;
	}
};

const testing::Environment *const environment = testing::AddGlobalTestEnvironment(new SceneServersEnvironment);

} // namespace
