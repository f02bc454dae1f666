// The KX language object beside Lua 5.4 and the standard library:
// - a global read by index: the cached pointer with its bounds check, beside
//   lua_rawgeti on a table of the same number of values;
// - an integer constant through an engine-class handle (a class-database
//   lookup by name along the parents), beside lua_getfield on a table of
//   constants;
// - filling the global names (KXScriptLanguage::init over the registered
//   classes, constants and singletons), beside filling a
//   std::map<std::string, int> with the same names.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include "core/global_constants.h"
#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "modules/kxscript/kx_script.h"

namespace {

/* A settings object with the core's singletons published, as start-up has
 * it when the languages fill their names; the benchmark entry makes none. */
struct StartupSettings {
	Globals globals;
	StartupSettings() { register_core_singletons(); }
};

// Indices visited in a fixed scattered order, the same on both sides.
const int READS = 4096;

std::vector<int> read_order(int p_size) {
	std::vector<int> order(READS);
	uint32_t x = 12345;
	for (int i = 0; i < READS; i++) {
		x = x * 1664525u + 1013904223u;
		order[i] = int(x % uint32_t(p_size));
	}
	return order;
}

void BM_GlobalRead_KX(benchmark::State &state) {
	StartupSettings settings;
	KXScriptLanguage filled;
	filled.init();
	const KXScriptLanguage *language = &filled;
	const std::vector<int> order = read_order(language->get_global_array_size());
	int64_t types = 0;
	for (auto _ : state) {
		const Variant *globals = language->get_global_array_ptr();
		const int size = language->get_global_array_size();
		for (int idx : order) {
			if (likely(idx < size))
				types += globals[idx].get_type();
		}
	}
	benchmark::DoNotOptimize(types);
	state.SetItemsProcessed(state.iterations() * READS);
}

void BM_GlobalRead_Lua(benchmark::State &state) {
	StartupSettings settings;
	int size = 0;
	{
		KXScriptLanguage filled;
		filled.init();
		size = filled.get_global_array_size();
	}
	const std::vector<int> order = read_order(size);
	lua_State *L = luaL_newstate();
	lua_createtable(L, size, 0);
	for (int i = 0; i < size; i++) {
		lua_pushinteger(L, i);
		lua_rawseti(L, -2, i + 1);
	}
	int64_t types = 0;
	for (auto _ : state) {
		for (int idx : order) {
			types += lua_rawgeti(L, 1, idx + 1);
			lua_pop(L, 1);
		}
	}
	benchmark::DoNotOptimize(types);
	lua_close(L);
	state.SetItemsProcessed(state.iterations() * READS);
}

// Constants of Object read through a class below it, and one of the class's
// own.
const char *const CONSTANT_NAMES[] = { "NOTIFICATION_PREDELETE", "CONNECT_DEFERRED", "CONNECT_ONESHOT", "CONNECT_PERSIST" };
const char *const CONSTANT_CLASS = "_File";

void BM_ClassConstant_KX(benchmark::State &state) {
	Ref<KXNativeClass> handle = memnew(KXNativeClass(CONSTANT_CLASS));
	std::vector<StringName> names;
	for (const char *n : CONSTANT_NAMES)
		names.push_back(n);
	names.push_back("READ");
	int64_t sum = 0;
	for (auto _ : state) {
		for (const StringName &n : names) {
			Variant v;
			if (handle->_get(n, v))
				sum += int(v);
		}
	}
	benchmark::DoNotOptimize(sum);
	state.SetItemsProcessed(state.iterations() * names.size());
}

void BM_ClassConstant_Lua(benchmark::State &state) {
	lua_State *L = luaL_newstate();
	lua_newtable(L);
	std::vector<std::string> names;
	for (const char *n : CONSTANT_NAMES)
		names.push_back(n);
	names.push_back("READ");
	for (const std::string &n : names) {
		lua_pushinteger(L, ObjectTypeDB::get_integer_constant(CONSTANT_CLASS, n.c_str()));
		lua_setfield(L, 1, n.c_str());
	}
	int64_t sum = 0;
	for (auto _ : state) {
		for (const std::string &n : names) {
			lua_getfield(L, 1, n.c_str());
			sum += lua_tointeger(L, -1);
			lua_pop(L, 1);
		}
	}
	benchmark::DoNotOptimize(sum);
	lua_close(L);
	state.SetItemsProcessed(state.iterations() * names.size());
}

void BM_Init_KX(benchmark::State &state) {
	StartupSettings settings;
	int count = 0;
	for (auto _ : state) {
		KXScriptLanguage language;
		language.init();
		benchmark::DoNotOptimize(language.get_global_array_ptr());
		count = language.get_global_array_size();
	}
	state.SetItemsProcessed(state.iterations() * count);
}

void BM_Init_StdMap(benchmark::State &state) {
	StartupSettings settings;
	// The same names in the same order, as the language takes them.
	std::vector<std::string> names;
	for (int i = 0; i < GlobalConstants::get_global_constant_count(); i++)
		names.push_back(GlobalConstants::get_global_constant_name(i));
	names.push_back("PI");
	List<StringName> types;
	ObjectTypeDB::get_type_list(&types);
	for (const List<StringName>::Element *E = types.front(); E; E = E->next()) {
		std::string n = String(E->get()).utf8().get_data();
		names.push_back(n[0] == '_' ? n.substr(1) : n);
	}
	List<Globals::Singleton> singletons;
	Globals::get_singleton()->get_singletons(&singletons);
	for (const List<Globals::Singleton>::Element *E = singletons.front(); E; E = E->next())
		names.push_back(String(E->get().name).utf8().get_data());
	for (auto _ : state) {
		std::map<std::string, int> globals;
		for (const std::string &n : names)
			globals.emplace(n, int(globals.size()));
		benchmark::DoNotOptimize(globals.size());
	}
	state.SetItemsProcessed(state.iterations() * names.size());
}

} // namespace

BENCHMARK(BM_GlobalRead_KX);
BENCHMARK(BM_GlobalRead_Lua);
BENCHMARK(BM_ClassConstant_KX);
BENCHMARK(BM_ClassConstant_Lua);
BENCHMARK(BM_Init_KX);
BENCHMARK(BM_Init_StdMap);
