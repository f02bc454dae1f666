// Calls by name beside their peers: Object::call of a bound method with no
// arguments and with (int, const String&), at class depth 1 and 6, with and
// without a script instance that does not have the method, against a C++
// virtual call, std::function and a Lua 5.4 C function called through
// lua_call with the same arguments; property writes and reads through the
// class database against the direct setter and getter. Every benchmark also
// runs on two threads at once, each calling its own object.
#include <benchmark/benchmark.h>

#include <functional>

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include "core/method_bind.h"
#include "core/object.h"
#include "core/script_language.h"

namespace {

class CallBase : public Object {
	OBJ_TYPE(CallBase, Object);

public:
	int value = 0;

	void tick() { value++; }
	int add(int p_a, const String &p_b) {
		value += p_a + p_b.length();
		return value;
	}
	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("tick", &CallBase::tick);
		ObjectTypeDB::bind_method("add", &CallBase::add);
		ObjectTypeDB::bind_method("set_value", &CallBase::set_value);
		ObjectTypeDB::bind_method("get_value", &CallBase::get_value);
		ObjectTypeDB::add_property("CallBase", PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
	}
};

// Five more levels: a call by name looks the method up from the leaf.
class CallLevel2 : public CallBase {
	OBJ_TYPE(CallLevel2, CallBase);
};
class CallLevel3 : public CallLevel2 {
	OBJ_TYPE(CallLevel3, CallLevel2);
};
class CallLevel4 : public CallLevel3 {
	OBJ_TYPE(CallLevel4, CallLevel3);
};
class CallLevel5 : public CallLevel4 {
	OBJ_TYPE(CallLevel5, CallLevel4);
};
class CallLevel6 : public CallLevel5 {
	OBJ_TYPE(CallLevel6, CallLevel5);
};

/* A script that does not have the method: every call falls through to the class. */
class EmptyInstance : public ScriptInstance {
public:
	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &, Variant &) const override { return false; }
	void get_property_list(List<PropertyInfo> *) const override {}
	Variant::Type get_property_type(const StringName &, bool *r_is_valid) const override {
		if (r_is_valid)
			*r_is_valid = false;
		return Variant::NIL;
	}
	void get_method_list(List<MethodInfo> *) const override {}
	bool has_method(const StringName &) const override { return false; }
	using ScriptInstance::call;
	Variant call(const StringName &, const Variant **, int, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		return Variant();
	}
	void notification(int) override {}
	Ref<Script> get_script() const override { return Ref<Script>(); }
	RPCMode get_rpc_mode(const StringName &) const override { return RPC_MODE_DISABLED; }
	RPCMode get_rset_mode(const StringName &) const override { return RPC_MODE_DISABLED; }
	ScriptLanguage *get_language() override { return nullptr; }
};

Object *make_object(int p_depth, bool p_scripted) {
	Object *obj = p_depth == 1 ? memnew(CallBase) : static_cast<Object *>(memnew(CallLevel6));
	if (p_scripted)
		obj->set_script_instance(memnew(EmptyInstance));
	return obj;
}

/* Engine: calls by name. Arguments are built once, as a caller holding its values has them. */
void Call0_Engine(benchmark::State &state) {
	Object *obj = make_object(state.range(0), state.range(1));
	StringName tick = "tick";
	Variant::CallError err;
	for (auto _ : state) {
		Variant r = obj->call(tick, nullptr, 0, err);
		benchmark::DoNotOptimize(r);
	}
	memdelete(obj);
}

void Call2_Engine(benchmark::State &state) {
	Object *obj = make_object(state.range(0), state.range(1));
	StringName add = "add";
	const Variant a = 3, b = "text";
	const Variant *args[2] = { &a, &b };
	Variant::CallError err;
	for (auto _ : state) {
		Variant r = obj->call(add, args, 2, err);
		benchmark::DoNotOptimize(r);
	}
	memdelete(obj);
}

/* Peer: a virtual call through a base pointer. */
struct VirtualBase {
	int value = 0;
	virtual void tick() = 0;
	virtual int add(int p_a, const String &p_b) = 0;
	virtual ~VirtualBase() {}
};
struct VirtualImpl : public VirtualBase {
	void tick() override { value++; }
	int add(int p_a, const String &p_b) override {
		value += p_a + p_b.length();
		return value;
	}
};

void Call0_Virtual(benchmark::State &state) {
	VirtualBase *obj = new VirtualImpl;
	benchmark::DoNotOptimize(obj);
	for (auto _ : state) {
		obj->tick();
		benchmark::ClobberMemory();
	}
	delete obj;
}

void Call2_Virtual(benchmark::State &state) {
	VirtualBase *obj = new VirtualImpl;
	benchmark::DoNotOptimize(obj);
	String b = "text";
	for (auto _ : state)
		benchmark::DoNotOptimize(obj->add(3, b));
	delete obj;
}

/* Peer: std::function holding the member call. */
void Call0_StdFunction(benchmark::State &state) {
	VirtualImpl obj;
	std::function<void()> f = [&obj] { obj.tick(); };
	benchmark::DoNotOptimize(f);
	for (auto _ : state) {
		f();
		benchmark::ClobberMemory();
	}
}

void Call2_StdFunction(benchmark::State &state) {
	VirtualImpl obj;
	std::function<int(int, const String &)> f = [&obj](int p_a, const String &p_b) { return obj.add(p_a, p_b); };
	benchmark::DoNotOptimize(f);
	String b = "text";
	for (auto _ : state)
		benchmark::DoNotOptimize(f(3, b));
}

/* Peer: a Lua C function called through lua_call, unprotected as the
 * engine's call is; the function and the string argument are already on the
 * stack, as the engine's are prebuilt. */
int lua_tick(lua_State *L) {
	int *value = (int *)lua_touserdata(L, lua_upvalueindex(1));
	(*value)++;
	return 0;
}

int lua_add(lua_State *L) {
	int *value = (int *)lua_touserdata(L, lua_upvalueindex(1));
	lua_Integer a = lua_tointeger(L, 1);
	size_t len = 0;
	lua_tolstring(L, 2, &len);
	*value += (int)(a + (lua_Integer)len);
	lua_pushinteger(L, *value);
	return 1;
}

struct LuaPeer {
	lua_State *L;
	int value = 0;

	LuaPeer() {
		L = luaL_newstate();
		lua_pushlightuserdata(L, &value);
		lua_pushcclosure(L, lua_tick, 1); // stack 1
		lua_pushlightuserdata(L, &value);
		lua_pushcclosure(L, lua_add, 1); // stack 2
		lua_pushstring(L, "text"); // stack 3
	}
	~LuaPeer() { lua_close(L); }
};

void Call0_Lua(benchmark::State &state) {
	LuaPeer lua;
	for (auto _ : state) {
		lua_pushvalue(lua.L, 1);
		lua_call(lua.L, 0, 0);
	}
	benchmark::DoNotOptimize(lua.value);
}

void Call2_Lua(benchmark::State &state) {
	LuaPeer lua;
	for (auto _ : state) {
		lua_pushvalue(lua.L, 2);
		lua_pushinteger(lua.L, 3);
		lua_pushvalue(lua.L, 3);
		lua_call(lua.L, 2, 1);
		benchmark::DoNotOptimize(lua_tointeger(lua.L, -1));
		lua_pop(lua.L, 1);
	}
}

/* Properties: through the class database's binding, against the member functions. */
void PropertySet_Engine(benchmark::State &state) {
	Object *obj = make_object(state.range(0), false);
	StringName value = "value";
	Variant v = 5;
	for (auto _ : state)
		obj->set(value, v);
	memdelete(obj);
}

void PropertyGet_Engine(benchmark::State &state) {
	Object *obj = make_object(state.range(0), false);
	StringName value = "value";
	for (auto _ : state) {
		Variant r = obj->get(value);
		benchmark::DoNotOptimize(r);
	}
	memdelete(obj);
}

void PropertySet_Direct(benchmark::State &state) {
	CallBase *obj = memnew(CallBase);
	benchmark::DoNotOptimize(obj);
	int v = 5;
	for (auto _ : state) {
		benchmark::DoNotOptimize(v);
		obj->set_value(v);
		benchmark::ClobberMemory();
	}
	memdelete(obj);
}

void PropertyGet_Direct(benchmark::State &state) {
	CallBase *obj = memnew(CallBase);
	benchmark::DoNotOptimize(obj);
	for (auto _ : state) {
		benchmark::DoNotOptimize(obj->get_value());
		benchmark::ClobberMemory();
	}
	memdelete(obj);
}

// Depth and script instance for the calls; depth alone for properties.
void call_args(benchmark::internal::Benchmark *b) {
	b->ArgNames({ "depth", "script" });
	for (int depth : { 1, 6 })
		for (int script : { 0, 1 })
			b->Args({ depth, script });
	b->Threads(1)->Threads(2);
}

void depth_args(benchmark::internal::Benchmark *b) {
	b->ArgNames({ "depth" })->Arg(1)->Arg(6)->Threads(1)->Threads(2);
}

} // namespace

BENCHMARK(Call0_Engine)->Apply(call_args);
BENCHMARK(Call0_Virtual)->Threads(1)->Threads(2);
BENCHMARK(Call0_StdFunction)->Threads(1)->Threads(2);
BENCHMARK(Call0_Lua)->Threads(1)->Threads(2);
BENCHMARK(Call2_Engine)->Apply(call_args);
BENCHMARK(Call2_Virtual)->Threads(1)->Threads(2);
BENCHMARK(Call2_StdFunction)->Threads(1)->Threads(2);
BENCHMARK(Call2_Lua)->Threads(1)->Threads(2);
BENCHMARK(PropertySet_Engine)->Apply(depth_args);
BENCHMARK(PropertySet_Direct)->Threads(1)->Threads(2);
BENCHMARK(PropertyGet_Engine)->Apply(depth_args);
BENCHMARK(PropertyGet_Direct)->Threads(1)->Threads(2);
