/* Installs the scene tests' server doubles for the whole run. */
#include "tests/scene/scene_servers.h"

#include <gtest/gtest.h>

static SceneServers *servers = nullptr;

SceneServers *scene_servers() {
	return servers;
}

namespace {

class SceneServersEnvironment : public testing::Environment {
public:
	void SetUp() override { servers = new SceneServers; }
	void TearDown() override {
		delete servers;
		servers = nullptr;
	}
};

const testing::Environment *const environment = testing::AddGlobalTestEnvironment(new SceneServersEnvironment);

} // namespace
