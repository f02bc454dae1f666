// Member reads and loops over values beside plain C++: get_named of a VECTOR3
// member against a switch on the name over a struct and a lookup in a
// std::unordered_map<std::string, float>; get with a STRING key and with an
// index; and a loop over a 10^6-element Array through iter_init / iter_next /
// iter_get against a loop over a std::vector<Variant>. Every timed loop
// starts with a memory clobber, so nothing it reads can be hoisted out.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/array.h"
#include "core/string_db.h"
#include "core/variant.h"

namespace {

const int READS = 1024; // member reads per timed round

/* The member names a round reads, "x" only or x, y, z in turn. */
std::vector<const char *> names_for(int p_spread) {
	static const char *const xyz[3] = { "x", "y", "z" };
	std::vector<const char *> names(READS);
	for (int i = 0; i < READS; i++)
		names[i] = xyz[p_spread ? i % 3 : 0];
	return names;
}

struct PlainVector3 {
	float x, y, z;
};

/* The plain peer: a struct member chosen by a switch on the name. */
_FORCE_INLINE_ float member_of(const PlainVector3 &p_v, const char *p_name, bool &r_valid) {
	r_valid = p_name[0] != 0 && p_name[1] == 0;
	if (r_valid) {
		switch (p_name[0]) {
			case 'x':
				return p_v.x;
			case 'y':
				return p_v.y;
			case 'z':
				return p_v.z;
		}
	}
	r_valid = false;
	return 0;
}

void BM_GetNamed_Variant(benchmark::State &state) {
	const Variant v = Vector3(1, 2, 3);
	std::vector<StringName> names;
	for (const char *n : names_for(state.range(0)))
		names.push_back(StringName(n));
	for (auto _ : state) {
		benchmark::ClobberMemory();
		double sum = 0;
		for (const StringName &name : names) {
			bool valid;
			sum += (double)v.get_named(name, &valid);
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * READS);
}

void BM_GetNamed_Switch(benchmark::State &state) {
	PlainVector3 v = { 1, 2, 3 };
	std::vector<const char *> names = names_for(state.range(0));
	for (auto _ : state) {
		benchmark::ClobberMemory();
		double sum = 0;
		for (const char *name : names) {
			bool valid;
			sum += member_of(v, name, valid);
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * READS);
}

void BM_GetNamed_UnorderedMap(benchmark::State &state) {
	const std::unordered_map<std::string, float> v = { { "x", 1 }, { "y", 2 }, { "z", 3 } };
	std::vector<std::string> names;
	for (const char *n : names_for(state.range(0)))
		names.push_back(n);
	for (auto _ : state) {
		benchmark::ClobberMemory();
		double sum = 0;
		for (const std::string &name : names) {
			auto it = v.find(name);
			if (it != v.end())
				sum += it->second;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * READS);
}

/* The same reads with the key as a value: a STRING, then an INT index. */
void BM_GetKey_Variant(benchmark::State &state) {
	const Variant v = Vector3(1, 2, 3);
	std::vector<Variant> keys;
	const std::vector<const char *> names = names_for(1);
	for (int i = 0; i < READS; i++) {
		if (state.range(0))
			keys.push_back(i % 3);
		else
			keys.push_back(names[i]);
	}
	for (auto _ : state) {
		benchmark::ClobberMemory();
		double sum = 0;
		for (const Variant &key : keys) {
			bool valid;
			sum += (double)v.get(key, &valid);
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * READS);
}

BENCHMARK(BM_GetNamed_Variant)->Arg(0)->Arg(1)->ArgName("xyz");
BENCHMARK(BM_GetNamed_Switch)->Arg(0)->Arg(1)->ArgName("xyz");
BENCHMARK(BM_GetNamed_UnorderedMap)->Arg(0)->Arg(1)->ArgName("xyz");
BENCHMARK(BM_GetKey_Variant)->Arg(0)->Arg(1)->ArgName("index");

/* Loops over 10^6 integers. */

const int ELEMENTS = 1000000;

void BM_Iterate_Array(benchmark::State &state) {
	Array a;
	a.resize(ELEMENTS);
	for (int i = 0; i < ELEMENTS; i++)
		a[i] = i & 1023;
	const Variant container = a;
	for (auto _ : state) {
		benchmark::ClobberMemory();
		int64_t sum = 0;
		Variant iter;
		bool valid;
		bool more = container.iter_init(iter, valid);
		while (more) {
			Variant element = container.iter_get(iter, valid);
			sum += (int)element;
			more = container.iter_next(iter, valid);
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * ELEMENTS);
}

void BM_Iterate_StdVector(benchmark::State &state) {
	std::vector<Variant> v(ELEMENTS);
	for (int i = 0; i < ELEMENTS; i++)
		v[i] = i & 1023;
	for (auto _ : state) {
		benchmark::ClobberMemory();
		int64_t sum = 0;
		for (size_t i = 0; i < v.size(); i++) {
			Variant element = v[i];
			sum += (int)element;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * ELEMENTS);
}

BENCHMARK(BM_Iterate_Array)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iterate_StdVector)->Unit(benchmark::kMillisecond);

} // namespace
