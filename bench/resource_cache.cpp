// ResourceCache::get beside std::unordered_map<std::string, std::shared_ptr>
// under a std::shared_mutex: 10 000 cached resources under 40-character
// paths, looked up on 1, 4 and 8 threads. Both hand out a counted handle
// taken while the table is held; each item is one lookup.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/resource.h"

namespace {

const int RESOURCES = 10000;

struct PlainResource {
	std::string path;
};

std::vector<Ref<Resource>> held;
std::vector<String> paths;

std::unordered_map<std::string, std::shared_ptr<PlainResource>> peer;
std::shared_mutex peer_lock;
std::vector<std::string> peer_paths;

void make_cache(const benchmark::State &) {
	for (int i = 0; i < RESOURCES; i++) {
		char path[64];
		snprintf(path, sizeof(path), "res://game/assets/lvl_%02d/item_%05d.tres", i % 100, i);
		Ref<Resource> r;
		r.instance();
		r->set_path(path);
		held.push_back(r);
		paths.push_back(path);
		peer_paths.push_back(path);
		peer[path] = std::make_shared<PlainResource>(PlainResource{ path });
	}
}

void release_cache(const benchmark::State &) {
	held.clear();
	paths.clear();
	peer.clear();
	peer_paths.clear();
}

template <class F>
void walk(benchmark::State &state, F p_get) {
	// A stride through the table so that consecutive lookups touch unrelated entries.
	int at = state.thread_index() * 2503 % RESOURCES;
	for (auto _ : state) {
		for (int n = 0; n < 1000; n++) {
			p_get(at);
			at += 7919;
			if (at >= RESOURCES)
				at -= RESOURCES;
		}
	}
	state.SetItemsProcessed(state.iterations() * 1000);
}

void Get_Engine(benchmark::State &state) {
	walk(state, [](int i) {
		Ref<Resource> r = ResourceCache::get(paths[i]);
		benchmark::DoNotOptimize(r.ptr());
	});
}

void Get_UnorderedMapSharedMutex(benchmark::State &state) {
	walk(state, [](int i) {
		std::shared_ptr<PlainResource> r;
		{
			std::shared_lock<std::shared_mutex> lock(peer_lock);
			auto it = peer.find(peer_paths[i]);
			if (it != peer.end())
				r = it->second;
		}
		benchmark::DoNotOptimize(r.get());
	});
}

} // namespace

BENCHMARK(Get_Engine)->Setup(make_cache)->Teardown(release_cache)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(Get_UnorderedMapSharedMutex)->Setup(make_cache)->Teardown(release_cache)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
