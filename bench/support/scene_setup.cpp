#include "bench/support/scene_setup.h"

#include "core/message_queue.h"
#include "scene/register_scene_types.h"
#include "tests/support/software_servers.h"

void bench_scene_setup() {
	static bool done = false;
	if (done)
		return;
	static SoftwareServers *servers = new SoftwareServers;
	(void)servers;
	register_scene_types();
	if (!MessageQueue::get_singleton())
		memnew(MessageQueue);
	done = true;
}
