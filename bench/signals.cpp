// Signal emission beside a plain C++ signal: emit_signal to 0, 1 and 10
// targets, with and without binds, against a std::vector of std::function
// called in order. Both sides deliver one int (the engine as a Variant) to a
// member that adds it up; with binds a second int rides along.
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "core/object.h"

namespace {

class SignalTarget : public Object {
	OBJ_TYPE(SignalTarget, Object);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("on_fired", &SignalTarget::on_fired);
		ObjectTypeDB::bind_method("on_fired_bound", &SignalTarget::on_fired_bound);
	}

public:
	int64_t sum = 0;
	void on_fired(int p_value) { sum += p_value; }
	void on_fired_bound(int p_value, int p_bound) { sum += p_value + p_bound; }
};

struct PlainTarget {
	int64_t sum = 0;
	void on_fired(int p_value) { sum += p_value; }
	void on_fired_bound(int p_value, int p_bound) { sum += p_value + p_bound; }
};

/* An emitter with a user signal connected to its targets by method name. */
class EngineSignal {
	Object *emitter;
	std::vector<SignalTarget *> targets;
	StringName fired = "fired";
	Variant value = 1;
	const Variant *args[1] = { &value };

public:
	EngineSignal(int p_targets, bool p_binds) {
		emitter = memnew(Object);
		emitter->add_user_signal(MethodInfo("fired"));
		for (int i = 0; i < p_targets; i++) {
			targets.push_back(memnew(SignalTarget));
			if (p_binds)
				emitter->connect("fired", targets.back(), "on_fired_bound", varray(7));
			else
				emitter->connect("fired", targets.back(), "on_fired");
		}
	}
	void emit() { emitter->emit_signal(fired, args, 1); }
	~EngineSignal() {
		for (SignalTarget *t : targets) {
			benchmark::DoNotOptimize(t->sum);
			memdelete(t);
		}
		memdelete(emitter);
	}
};

/* The closures a C++ signal class would hold, called in connection order. */
class PlainSignal {
	std::vector<PlainTarget> targets;
	std::vector<std::function<void(int)>> slots;
	int value = 1;

public:
	PlainSignal(int p_targets, bool p_binds)
	    : targets(p_targets) {
		for (PlainTarget &target : targets) {
			PlainTarget *t = &target;
			if (p_binds)
				slots.push_back([t, bound = 7](int p_value) { t->on_fired_bound(p_value, bound); });
			else
				slots.push_back([t](int p_value) { t->on_fired(p_value); });
		}
	}
	void emit() {
		benchmark::DoNotOptimize(value);
		for (const std::function<void(int)> &slot : slots)
			slot(value);
	}
	~PlainSignal() {
		for (PlainTarget &t : targets)
			benchmark::DoNotOptimize(t.sum);
	}
};

template <class SIGNAL>
void emit(benchmark::State &state) {
	SIGNAL signal(int(state.range(0)), state.range(1) != 0);
	for (auto _ : state)
		signal.emit();
}

void Emit_Engine(benchmark::State &state) {
	emit<EngineSignal>(state);
}
void Emit_StdFunction(benchmark::State &state) {
	emit<PlainSignal>(state);
}

void emit_args(benchmark::internal::Benchmark *b) {
	for (int binds : { 0, 1 })
		for (int targets : { 0, 1, 10 })
			b->Args({ targets, binds });
}

} // namespace

BENCHMARK(Emit_Engine)->Apply(emit_args);
BENCHMARK(Emit_StdFunction)->Apply(emit_args);
