#include "fuzz/support/fuzz_scene.h"

#include <cstdlib>

#include "fuzz/support/fuzz_core.h"
#include "scene/register_scene_types.h"
#include "tests/support/software_servers.h"

namespace {
SoftwareServers *servers = nullptr;

// Registered after the core's own exit handler, so it runs first.
void fuzz_scene_down() {
	unregister_scene_types();
	delete servers;
	servers = nullptr;
}
} // namespace

void fuzz_scene_up() {
	if (servers)
		return;
	fuzz_core_up();
	servers = new SoftwareServers;
	register_scene_types();
	atexit(fuzz_scene_down);
}
