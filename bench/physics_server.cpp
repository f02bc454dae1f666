// The physics interface's script-facing costs beside their direct peers:
// Physics2DDirectSpaceState.intersect_ray on the test double's fake space,
// called by name through the bindings, against the same query's C++ wrapper
// and the native query it wraps; and a server callback dispatched through
// the receiver's instance id (PhysicsCallback) against the same call made
// through a raw pointer.
#include <benchmark/benchmark.h>

#include "servers/physics_common.h"
#include "servers/register_server_types.h"
#include "tests/support/physics_2d_server_double.h"

namespace {

class BenchReceiver : public Object {
	OBJ_TYPE(BenchReceiver, Object);

	Variant _on_call(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		(void)p_args;
		r_error.error = Variant::CallError::CALL_OK;
		calls += p_argcount;
		return Variant();
	}

protected:
	static void _bind_methods() {
		MethodInfo mi;
		mi.name = "on_call";
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "on_call", &BenchReceiver::_on_call, mi);
	}

public:
	int calls = 0;
};

/* A fake space with one rigid body on the ray. */
struct RaySpace {
	FakeSpaceState2D *space = nullptr;
	RID_Owner<int> owner;
	int dummy = 0;
	RID body;

	RaySpace() {
		register_server_types();
		space = memnew(FakeSpaceState2D);
		body = owner.make_rid(&dummy);
		FakeSpaceState2D::Entry e;
		e.rid = body;
		e.point = Vector2(5, 0);
		e.normal = Vector2(-1, 0);
		space->entries.push_back(e);
	}
	~RaySpace() {
		owner.free(body);
		memdelete(space);
	}
};

void BM_IntersectRay_Script(benchmark::State &state) {
	RaySpace s;
	StringName method = "intersect_ray";
	Variant from = Vector2(0, 0), to = Vector2(10, 0);
	const Variant *args[2] = { &from, &to };
	for (auto _ : state) {
		Variant::CallError ce;
		Variant hit = s.space->call(method, args, 2, ce);
		benchmark::DoNotOptimize(hit);
	}
}

void BM_IntersectRay_Wrapper(benchmark::State &state) {
	RaySpace s;
	Vector<RID> exclude;
	for (auto _ : state) {
		Dictionary hit = s.space->_intersect_ray(Vector2(0, 0), Vector2(10, 0), exclude, 0x7FFFFFFF, 15);
		benchmark::DoNotOptimize(hit);
	}
}

void BM_IntersectRay_Native(benchmark::State &state) {
	RaySpace s;
	Set<RID> exclude;
	for (auto _ : state) {
		Physics2DDirectSpaceState::RayResult hit;
		bool found = s.space->intersect_ray(Vector2(0, 0), Vector2(10, 0), hit, exclude, 0x7FFFFFFF, 15);
		benchmark::DoNotOptimize(found);
		benchmark::DoNotOptimize(hit);
	}
}

void BM_Callback_ById(benchmark::State &state) {
	BenchReceiver *receiver = memnew(BenchReceiver);
	Object *body_state = memnew(Object);
	PhysicsCallback callback;
	callback.set(receiver, "on_call");
	Variant user_data;
	for (auto _ : state)
		benchmark::DoNotOptimize(callback.call_force_integration(body_state, user_data));
	memdelete(body_state);
	memdelete(receiver);
}

void BM_Callback_RawPointer(benchmark::State &state) {
	BenchReceiver *receiver = memnew(BenchReceiver);
	Object *body_state = memnew(Object);
	Object *target = receiver;
	StringName method = "on_call";
	for (auto _ : state) {
		Variant arg = body_state;
		const Variant *args[1] = { &arg };
		Variant::CallError ce;
		target->call(method, args, 1, ce);
		benchmark::DoNotOptimize(ce);
	}
	memdelete(body_state);
	memdelete(receiver);
}

} // namespace

BENCHMARK(BM_IntersectRay_Script);
BENCHMARK(BM_IntersectRay_Wrapper);
BENCHMARK(BM_IntersectRay_Native);
BENCHMARK(BM_Callback_ById);
BENCHMARK(BM_Callback_RawPointer);
