// The settings store beside std::unordered_map<std::string, Variant> under a
// std::shared_mutex: reading 2 000 settings by _GLOBAL_DEF and by Object::get,
// with a String key and with a prepared StringName, on 1 and 8 threads. Every
// thread walks all keys from its own starting point; each item is one read
// that copies the value out.
#include <benchmark/benchmark.h>

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/globals.h"

namespace {

const int SETTINGS = 2000;

Globals *store = nullptr;
std::vector<String> keys;
std::vector<StringName> names;

std::unordered_map<std::string, Variant> peer;
std::shared_mutex peer_lock;
std::vector<std::string> peer_keys;

void make_settings(const benchmark::State &) {
	store = memnew(Globals);
	for (int i = 0; i < SETTINGS; i++) {
		std::string key = "section_" + std::to_string(i % 20) + "/setting_" + std::to_string(i);
		keys.push_back(String(key.c_str()));
		names.push_back(StringName(keys.back()));
		peer_keys.push_back(key);
		store->set(names.back(), i);
		peer[key] = i;
	}
}

void release_settings(const benchmark::State &) {
	keys.clear();
	names.clear();
	peer_keys.clear();
	peer.clear();
	memdelete(store);
	store = nullptr;
}

template <class F>
void walk(benchmark::State &state, F p_read) {
	int at = state.thread_index() * 997 % SETTINGS;
	for (auto _ : state) {
		for (int n = 0; n < SETTINGS; n++) {
			Variant v = p_read(at);
			benchmark::DoNotOptimize(v);
			if (++at == SETTINGS)
				at = 0;
		}
	}
	state.SetItemsProcessed(state.iterations() * SETTINGS);
}

void GlobalDef_String_Engine(benchmark::State &state) {
	walk(state, [](int i) { return _GLOBAL_DEF(keys[i], 0); });
}
void GlobalDef_StringName_Engine(benchmark::State &state) {
	walk(state, [](int i) { return _GLOBAL_DEF(names[i], 0); });
}
void ObjectGet_String_Engine(benchmark::State &state) {
	walk(state, [](int i) { return store->get(keys[i]); });
}
void ObjectGet_StringName_Engine(benchmark::State &state) {
	walk(state, [](int i) { return store->get(names[i]); });
}
/* The peer's get-or-insert: a shared lock for the lookup, an exclusive one
 * only to insert. */
void GlobalDef_UnorderedMapSharedMutex(benchmark::State &state) {
	walk(state, [](int i) {
		{
			std::shared_lock<std::shared_mutex> lock(peer_lock);
			auto it = peer.find(peer_keys[i]);
			if (it != peer.end())
				return it->second;
		}
		std::unique_lock<std::shared_mutex> lock(peer_lock);
		return peer.emplace(peer_keys[i], Variant(0)).first->second;
	});
}
void Get_UnorderedMapSharedMutex(benchmark::State &state) {
	walk(state, [](int i) {
		std::shared_lock<std::shared_mutex> lock(peer_lock);
		auto it = peer.find(peer_keys[i]);
		return it != peer.end() ? it->second : Variant();
	});
}

} // namespace

#define SETTINGS_BENCH(m_name) BENCHMARK(m_name)->Setup(make_settings)->Teardown(release_settings)->Threads(1)->Threads(8)->UseRealTime()
SETTINGS_BENCH(GlobalDef_String_Engine);
SETTINGS_BENCH(GlobalDef_StringName_Engine);
SETTINGS_BENCH(GlobalDef_UnorderedMapSharedMutex);
SETTINGS_BENCH(ObjectGet_String_Engine);
SETTINGS_BENCH(ObjectGet_StringName_Engine);
SETTINGS_BENCH(Get_UnorderedMapSharedMutex);
