// Signals with many connections: one emission that resumes N functions
// waiting on it (a KX yield, a visual script's yield-on-signal node) or that
// calls and drops N one-shot connections, N from 1,000 to 100,000; and one
// target disconnected and connected again among N connections of a signal,
// N from 1 to 100,000, the targets made first (the lowest ids, which sort
// first); and one emission to N connections, as they are and after one of
// the first targets was connected again. The per_item counter is the time
// per waiter, per one-shot call, per disconnect and connect or per
// connection an emission calls: flat down each column is a cost that grows
// with the work alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "modules/kxscript/kx_function.h"
#include "modules/kxscript/kx_script.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script_yield_nodes.h"
#include "scene/main/node.h"
#include "tests/modules/kxscript/kx_compile_helpers.h"
#include "tests/support/visual_script_test_nodes.h"

namespace {

typedef std::chrono::steady_clock Clock;

double seconds_since(Clock::time_point p_start) {
	return std::chrono::duration<double>(Clock::now() - p_start).count();
}

void per_item(benchmark::State &state, int64_t p_items) {
	state.counters["per_item"] = benchmark::Counter(double(state.iterations() * p_items), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

class Listener : public Object {
	OBJ_TYPE(Listener, Object);

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("on_go", &Listener::on_go); }

public:
	static inline int64_t calls = 0;
	void on_go() { calls++; }
};

/* An object with the user signal "go" and N listeners made after it. */
struct Listeners {
	Object *emitter;
	std::vector<Listener *> targets;
	const StringName go = "go";
	const StringName on_go = "on_go";

	explicit Listeners(int p_count) {
		emitter = memnew(Object);
		emitter->add_user_signal(MethodInfo("go"));
		for (int i = 0; i < p_count; i++)
			targets.push_back(memnew(Listener));
	}
	~Listeners() {
		memdelete(emitter);
		for (Listener *t : targets)
			memdelete(t);
	}
	int connection_count() const {
		List<Object::Connection> list;
		emitter->get_signal_connection_list(go, &list);
		return list.size();
	}
};

void OneShots_Emit(benchmark::State &state) {
	const int n = int(state.range(0));
	Listeners side(n);
	for (auto _ : state) {
		for (Listener *t : side.targets)
			side.emitter->connect(side.go, t, side.on_go, Vector<Variant>(), Object::CONNECT_ONESHOT);
		Listener::calls = 0;
		const Clock::time_point start = Clock::now();
		side.emitter->emit_signal(side.go);
		state.SetIterationTime(seconds_since(start));
		if (Listener::calls != n || side.connection_count() != 0)
			state.SkipWithError("a one-shot connection was not called once and dropped");
	}
	per_item(state, n);
}

/* Disconnects and connects again, in turn, each of the first 100 targets
 * among N connections of one signal. */
void Connections_DisconnectConnect(benchmark::State &state) {
	const int n = int(state.range(0));
	const int cycled = n < 100 ? n : 100;
	Listeners side(n);
	for (Listener *t : side.targets)
		side.emitter->connect(side.go, t, side.on_go);
	int i = 0;
	for (auto _ : state) {
		Listener *t = side.targets[i];
		side.emitter->disconnect(side.go, t, side.on_go);
		side.emitter->connect(side.go, t, side.on_go);
		if (++i == cycled)
			i = 0;
	}
	if (side.connection_count() != n)
		state.SkipWithError("connections were lost");
	Listener::calls = 0;
	side.emitter->emit_signal(side.go);
	if (Listener::calls != n)
		state.SkipWithError("a connection was not called once");
	per_item(state, 1);
}

/* One emission to N plain connections, per connection; with `reconnect`,
 * one of the first targets is disconnected and connected again before
 * each emission, which then sorts it in. */
void emit_among(benchmark::State &state, bool p_reconnect) {
	const int n = int(state.range(0));
	Listeners side(n);
	for (Listener *t : side.targets)
		side.emitter->connect(side.go, t, side.on_go);
	Listener::calls = 0;
	int i = 0;
	for (auto _ : state) {
		if (p_reconnect) {
			Listener *t = side.targets[i];
			side.emitter->disconnect(side.go, t, side.on_go);
			side.emitter->connect(side.go, t, side.on_go);
			if (++i == (n < 100 ? n : 100))
				i = 0;
		}
		side.emitter->emit_signal(side.go);
	}
	if (Listener::calls != int64_t(state.iterations()) * n)
		state.SkipWithError("a connection was not called once an emission");
	per_item(state, n);
}

void Connections_Emit(benchmark::State &state) {
	emit_among(state, false);
}
void Connections_EmitAfterReconnect(benchmark::State &state) {
	emit_among(state, true);
}

const char *const KX_WAITER = "extends Reference\n"
                              "var resumed = 0\n"
                              "func wait():\n\tyield(self, \"go\")\n\tresumed += 1\n";

void Yields_KX(benchmark::State &state) {
	const int n = int(state.range(0));
	Globals globals;
	static bool registered = false;
	if (!registered) {
		ObjectTypeDB::register_type<KXScript>();
		ObjectTypeDB::register_type<KXFunctionState>();
		registered = true;
	}
	KXScriptLanguage *language = new KXScriptLanguage;
	language->init();
	{
		KXCompileResult c = kx_compile(KX_WAITER);
		Ref<Reference> owner = Ref<Reference>(memnew(Reference));
		owner->add_user_signal(MethodInfo("go"));
		ScriptInstance *instance = kx_attach(owner.ptr(), c.script);
		const StringName wait = "wait", go = "go", resumed = "resumed";
		for (auto _ : state) {
			owner->set(resumed, 0);
			for (int i = 0; i < n; i++) {
				Variant::CallError ce;
				instance->call(wait, nullptr, 0, ce);
			}
			const Clock::time_point start = Clock::now();
			owner->emit_signal(go);
			state.SetIterationTime(seconds_since(start));
			if (int(owner->get(resumed)) != n)
				state.SkipWithError("a waiter was not resumed once");
		}
		owner->set_script_instance(nullptr);
	}
	KXFunctionState::release_pool();
	delete language;
	per_item(state, n);
}

/* The states are held here until the emission's time is taken, so their
 * frees are not timed (the KX rows time them). */
void Yields_VisualScript(benchmark::State &state) {
	const int n = int(state.range(0));
	static bool registered = false;
	if (!registered) {
		register_test_visual_script_nodes();
		registered = true;
	}
	register_visual_script_types();
	{
		Ref<VisualScript> vs = Ref<VisualScript>(memnew(VisualScript));
		vs->set_instance_base_type("Node");
		struct Graph : TestVSGraph<Graph> {
			using TestVSGraph::TestVSGraph;
		} g(vs, "wait");
		Ref<VisualScriptYieldSignal> y = Ref<VisualScriptYieldSignal>(memnew(VisualScriptYieldSignal));
		y->set_call_mode(VisualScriptYieldSignal::CALL_MODE_SELF);
		y->set_signal("go");
		const int yid = g.add(y);
		const int ret = g.add(Ref<VisualScriptNode>(memnew(TestVSReturn)), { 1 });
		g.seq(g.entry, 0, yid).seq(yid, 0, ret);
		Node *owner = memnew(Node);
		owner->add_user_signal(MethodInfo("go"));
		owner->set_script(vs.get_ref_ptr());
		const StringName wait = "wait", go = "go";
		std::vector<Ref<VisualScriptFunctionState>> states(n);
		for (auto _ : state) {
			for (int i = 0; i < n; i++) {
				Variant::CallError ce;
				states[i] = owner->call(wait, nullptr, 0, ce);
			}
			const Clock::time_point start = Clock::now();
			owner->emit_signal(go);
			state.SetIterationTime(seconds_since(start));
			for (int i = 0; i < n; i++) {
				if (states[i].is_null() || states[i]->is_valid())
					state.SkipWithError("a waiter was not resumed");
				states[i] = Ref<VisualScriptFunctionState>();
			}
		}
		owner->set_script(RefPtr());
		memdelete(owner);
	}
	unregister_visual_script_types();
	per_item(state, n);
}

void waiter_counts(benchmark::internal::Benchmark *b) {
	for (int n : { 1000, 10000, 20000, 100000 })
		b->Arg(n);
	b->UseManualTime()->Unit(benchmark::kMillisecond);
}

void connection_counts(benchmark::internal::Benchmark *b) {
	for (int n : { 1, 10, 100, 1000, 10000, 100000 })
		b->Arg(n);
}

} // namespace

BENCHMARK(Yields_KX)->Apply(waiter_counts);
BENCHMARK(Yields_VisualScript)->Apply(waiter_counts);
BENCHMARK(OneShots_Emit)->Apply(waiter_counts);
BENCHMARK(Connections_DisconnectConnect)->Apply(connection_counts);
BENCHMARK(Connections_Emit)->Apply(connection_counts);
BENCHMARK(Connections_EmitAfterReconnect)->Apply(connection_counts);
