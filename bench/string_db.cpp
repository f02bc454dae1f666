// StringName beside an interning std::unordered_set<std::string>: names from
// text (present and absent), copies, comparison and hashing. Every timed loop
// starts with a memory clobber, so that work on data the loop never changes
// cannot be hoisted out of it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/string_db.h"

namespace {

// Typical engine names: methods, properties, signals, node names.
const char *const name_texts[] = {
	"_notification",
	"get_position",
	"set_position",
	"visibility_changed",
	"_input_event",
	"Sprite",
	"CollisionShape2D",
	"transform/pos",
	"script/script",
	"get_rid",
	"queue_free",
	"animation_finished",
	"_fixed_process",
	"body_enter",
	"set_process",
	"Player",
};
const int name_count = sizeof(name_texts) / sizeof(name_texts[0]);

/* Names from the texts; whether they exist already is up to the caller. */
void names_from_bytes(benchmark::State &state) {
	for (auto _ : state) {
		benchmark::ClobberMemory();
		for (const char *t : name_texts) {
			StringName n(t);
			benchmark::DoNotOptimize(n);
		}
	}
	state.SetItemsProcessed(state.iterations() * name_count);
}

void BM_StringName_FromBytes_Hit(benchmark::State &state) {
	std::vector<StringName> held;
	for (const char *t : name_texts)
		held.push_back(StringName(t));
	names_from_bytes(state);
}

void BM_StdSet_FromBytes_Hit(benchmark::State &state) {
	std::unordered_set<std::string> set;
	for (const char *t : name_texts)
		set.insert(t);
	for (auto _ : state) {
		benchmark::ClobberMemory();
		for (const char *t : name_texts) {
			const std::string *n = &*set.insert(t).first;
			benchmark::DoNotOptimize(n);
		}
	}
	state.SetItemsProcessed(state.iterations() * name_count);
}

void BM_StringName_FromString_Hit(benchmark::State &state) {
	std::vector<StringName> held;
	std::vector<String> texts;
	for (const char *t : name_texts) {
		held.push_back(StringName(t));
		texts.push_back(String(t));
	}
	for (auto _ : state) {
		benchmark::ClobberMemory();
		for (const String &t : texts) {
			StringName n(t);
			benchmark::DoNotOptimize(n);
		}
	}
	state.SetItemsProcessed(state.iterations() * name_count);
}

void BM_StdSet_FromString_Hit(benchmark::State &state) {
	std::unordered_set<std::u32string> set;
	std::vector<std::u32string> texts;
	for (const char *t : name_texts) {
		std::string s(t);
		texts.push_back(std::u32string(s.begin(), s.end()));
		set.insert(texts.back());
	}
	for (auto _ : state) {
		benchmark::ClobberMemory();
		for (const std::u32string &t : texts) {
			const std::u32string *n = &*set.insert(t).first;
			benchmark::DoNotOptimize(n);
		}
	}
	state.SetItemsProcessed(state.iterations() * name_count);
}

// Absent text: the entry is made, then goes with its only holder.
void BM_StringName_FromBytes_Miss(benchmark::State &state) {
	names_from_bytes(state);
}

void BM_StdSet_FromBytes_Miss(benchmark::State &state) {
	std::unordered_set<std::string> set;
	for (auto _ : state) {
		benchmark::ClobberMemory();
		for (const char *t : name_texts) {
			auto it = set.insert(t).first;
			benchmark::DoNotOptimize(&*it);
			set.erase(it);
		}
	}
	state.SetItemsProcessed(state.iterations() * name_count);
}

// The engine always runs threads; a process that never started one lets the
// standard library skip its atomic counts, so one is started and joined first.
void leave_single_threaded() {
	std::thread([] {}).join();
}

template <class T>
void copies(benchmark::State &state, const T &p_value) {
	for (auto _ : state) {
		benchmark::ClobberMemory();
		T copy(p_value);
		benchmark::DoNotOptimize(copy);
	}
}

void BM_StringName_Copy(benchmark::State &state) {
	leave_single_threaded();
	copies(state, StringName("get_position"));
}

void BM_SharedPtr_Copy(benchmark::State &state) {
	leave_single_threaded();
	copies(state, std::make_shared<std::string>("get_position"));
}

/* Each name against another, by whatever equality the element type has. */
template <class T>
void equal_pairs(benchmark::State &state, const std::vector<T> &p_names) {
	for (auto _ : state) {
		benchmark::ClobberMemory();
		int equal = 0;
		for (int i = 0; i < name_count; i++)
			equal += p_names[i] == p_names[(i * 7) % name_count];
		benchmark::DoNotOptimize(equal);
	}
	state.SetItemsProcessed(state.iterations() * name_count);
}

void BM_StringName_Compare(benchmark::State &state) {
	std::vector<StringName> names;
	for (const char *t : name_texts)
		names.push_back(StringName(t));
	equal_pairs(state, names);
}

void BM_StdSet_ComparePointers(benchmark::State &state) {
	std::unordered_set<std::string> set;
	std::vector<const std::string *> names;
	for (const char *t : name_texts)
		names.push_back(&*set.insert(t).first);
	equal_pairs(state, names);
}

void BM_StdString_CompareText(benchmark::State &state) {
	std::vector<std::string> names(name_texts, name_texts + name_count);
	equal_pairs(state, names);
}

void BM_StringName_Hash(benchmark::State &state) {
	std::vector<StringName> names;
	for (const char *t : name_texts)
		names.push_back(StringName(t));
	for (auto _ : state) {
		benchmark::ClobberMemory();
		uint32_t h = 0;
		for (const StringName &n : names)
			h += n.hash();
		benchmark::DoNotOptimize(h);
	}
	state.SetItemsProcessed(state.iterations() * name_count);
}

/* The peer that does the same work: names interned with their hash stored
 * once (a pointer into the interning set), whose hash() reads it. */
struct StoredHashName {
	const std::pair<const std::string, size_t> *entry;
	size_t hash() const { return entry->second; }
};

void BM_StdStoredHash_Hash(benchmark::State &state) {
	std::unordered_map<std::string, size_t> table;
	std::hash<std::string> hasher;
	std::vector<StoredHashName> names;
	for (const char *t : name_texts) {
		auto it = table.emplace(t, hasher(t)).first;
		names.push_back({ &*it });
	}
	for (auto _ : state) {
		benchmark::ClobberMemory();
		size_t h = 0;
		for (const StoredHashName &n : names)
			h += n.hash();
		benchmark::DoNotOptimize(h);
	}
	state.SetItemsProcessed(state.iterations() * name_count);
}

/* Hashing the text itself, which a StringName never does again. */
void BM_StdString_Hash(benchmark::State &state) {
	std::vector<std::string> names(name_texts, name_texts + name_count);
	std::hash<std::string> hasher;
	for (auto _ : state) {
		benchmark::ClobberMemory();
		size_t h = 0;
		for (const std::string &n : names)
			h += hasher(n);
		benchmark::DoNotOptimize(h);
	}
	state.SetItemsProcessed(state.iterations() * name_count);
}

} // namespace

BENCHMARK(BM_StringName_FromBytes_Hit);
BENCHMARK(BM_StdSet_FromBytes_Hit);
BENCHMARK(BM_StringName_FromString_Hit);
BENCHMARK(BM_StdSet_FromString_Hit);
BENCHMARK(BM_StringName_FromBytes_Miss);
BENCHMARK(BM_StdSet_FromBytes_Miss);
BENCHMARK(BM_StringName_Copy);
BENCHMARK(BM_SharedPtr_Copy);
BENCHMARK(BM_StringName_Compare);
BENCHMARK(BM_StdSet_ComparePointers);
BENCHMARK(BM_StdString_CompareText);
BENCHMARK(BM_StringName_Hash);
BENCHMARK(BM_StdStoredHash_Hash);
BENCHMARK(BM_StdString_Hash);
