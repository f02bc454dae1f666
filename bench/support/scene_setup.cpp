#include "bench/support/scene_setup.h"

#include "core/message_queue.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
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

SceneTree *bench_running_tree(const Rect2 &p_root_rect) {
	static SceneTree *tree = nullptr;
	if (tree)
		return tree;
	bench_scene_setup();
	tree = memnew(SceneTree);
	tree->init();
	if (!p_root_rect.has_no_area())
		tree->get_root()->set_rect(p_root_rect);
	return tree;
}
