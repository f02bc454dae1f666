#include "bench/support/scene_setup.h"

#include "core/message_queue.h"
#include "scene/register_scene_types.h"
#include "tests/support/software_servers.h"

namespace {
SoftwareServers *servers = nullptr;
} // namespace

void bench_scene_setup() {
	if (servers)
		return;
	servers = new SoftwareServers;
	register_scene_types();
	if (!MessageQueue::get_singleton())
		memnew(MessageQueue);
}

void bench_scene_teardown() {
	if (!servers)
		return;
	// The default theme and the other scene singletons go while the
	// servers and the core they reach are still up.
	unregister_scene_types();
	delete servers;
	servers = nullptr;
}
