// Tween stepping beside a plain loop doing the same work: 10,000 records of
// mixed types (a third Transform, a third Vector3, a third real) stepped for
// 1,000 frames, against a loop over plain structs that evaluates the same
// easing functions per scalar component and writes the same values with
// Object::set. The tween's own costs on top are the instance-id lookup of
// each record's object per step, the Variant arithmetic and the "tween_step"
// emission. Then the easing dispatcher alone beside calls of the same
// functions through a pointer fetched once. Last, what a Tween keeps of
// 100,000 interpolations whose nodes go before they end.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <random>
#include <vector>

#include "bench/support/scene_setup.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/2d/node_2d.h"
#include "scene/animation/tween.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

namespace {

const int RECORDS = 10000;
const int FRAMES = 1000;
const float FRAME = 1.0f / 60;
const float DURATION = FRAMES * FRAME * 2; // none finishes within the run

/* One property of each type, served by bound setters as a node's would be. */
class BenchTweenTarget : public Object {
	OBJ_TYPE(BenchTweenTarget, Object);

public:
	Transform xform;
	Vector3 vec;
	real_t value = 0;

	void set_xform(const Transform &p_xform) { xform = p_xform; }
	Transform get_xform() const { return xform; }
	void set_vec(const Vector3 &p_vec) { vec = p_vec; }
	Vector3 get_vec() const { return vec; }
	void set_value(real_t p_value) { value = p_value; }
	real_t get_value() const { return value; }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("set_xform", &BenchTweenTarget::set_xform);
		ObjectTypeDB::bind_method("get_xform", &BenchTweenTarget::get_xform);
		ObjectTypeDB::bind_method("set_vec", &BenchTweenTarget::set_vec);
		ObjectTypeDB::bind_method("get_vec", &BenchTweenTarget::get_vec);
		ObjectTypeDB::bind_method("set_value", &BenchTweenTarget::set_value);
		ObjectTypeDB::bind_method("get_value", &BenchTweenTarget::get_value);
		ObjectTypeDB::add_property("BenchTweenTarget", PropertyInfo(Variant::TRANSFORM, "xform"), "set_xform", "get_xform");
		ObjectTypeDB::add_property("BenchTweenTarget", PropertyInfo(Variant::VECTOR3, "vec"), "set_vec", "get_vec");
		ObjectTypeDB::add_property("BenchTweenTarget", PropertyInfo(Variant::REAL, "value"), "set_value", "get_value");
	}
};

void setup() {
	static bool done = false;
	if (done)
		return;
	bench_scene_setup();
	ObjectTypeDB::register_type<BenchTweenTarget>();
	done = true;
}

struct Start {
	Variant from, to;
	const char *key;
	Tween::TransitionType trans;
	Tween::EaseType ease;
};

/* The records' start and end values, the same for both sides. */
std::vector<Start> make_starts() {
	std::mt19937 rng(123);
	std::uniform_real_distribution<float> u(-10, 10);
	auto v3 = [&] { return Vector3(u(rng), u(rng), u(rng)); };
	auto m3 = [&] { return Matrix3(u(rng), u(rng), u(rng), u(rng), u(rng), u(rng), u(rng), u(rng), u(rng)); };
	std::vector<Start> starts;
	for (int i = 0; i < RECORDS; i++) {
		Start s;
		s.trans = Tween::TransitionType(i % Tween::TRANS_COUNT);
		s.ease = Tween::EaseType((i / Tween::TRANS_COUNT) % Tween::EASE_COUNT);
		switch (i % 3) {
			case 0:
				s.from = Transform(m3(), v3());
				s.to = Transform(m3(), v3());
				s.key = "xform";
				break;
			case 1:
				s.from = v3();
				s.to = v3();
				s.key = "vec";
				break;
			default:
				s.from = u(rng);
				s.to = u(rng);
				s.key = "value";
				break;
		}
		starts.push_back(s);
	}
	return starts;
}

struct Targets {
	std::vector<BenchTweenTarget *> objects;
	Targets() {
		for (int i = 0; i < RECORDS; i++)
			objects.push_back(memnew(BenchTweenTarget));
	}
	~Targets() {
		for (BenchTweenTarget *o : objects)
			memdelete(o);
	}
};

void TweenStep_Engine(benchmark::State &state) {
	setup();
	const std::vector<Start> starts = make_starts();
	Targets targets;
	SceneTree *tree = memnew(SceneTree);
	tree->get_root()->set_physics_object_picking(false);
	tree->init();
	Tween *tween = memnew(Tween);
	tree->get_root()->add_child(tween);
	for (auto _ : state) {
		state.PauseTiming();
		tween->remove_all();
		for (int i = 0; i < RECORDS; i++)
			tween->interpolate_property(targets.objects[i], starts[i].key, starts[i].from, starts[i].to, DURATION, starts[i].trans, starts[i].ease);
		tween->start();
		state.ResumeTiming();
		for (int f = 0; f < FRAMES; f++)
			tree->idle(FRAME);
	}
	benchmark::DoNotOptimize(targets.objects[0]->xform);
	tree->finish();
	memdelete(tree);
}

/* The same work without a Tween: each record is a struct with its object,
 * key, easing function (fetched once), start, change and time. */
void TweenStep_Plain(benchmark::State &state) {
	setup();
	const std::vector<Start> starts = make_starts();
	Targets targets;
	struct Record {
		Object *object;
		StringName key;
		Tween::interpolater fn;
		Variant::Type type;
		float b[12] = {}, c[12] = {};
		float elapsed;
	};
	auto flatten = [](const Variant &p_v, float *r_out) {
		switch (p_v.get_type()) {
			case Variant::TRANSFORM: {
				Transform t = p_v;
				for (int i = 0; i < 3; i++)
					for (int j = 0; j < 3; j++)
						r_out[i * 3 + j] = t.basis.elements[i][j];
				for (int j = 0; j < 3; j++)
					r_out[9 + j] = t.origin[j];
			} break;
			case Variant::VECTOR3: {
				Vector3 v = p_v;
				for (int j = 0; j < 3; j++)
					r_out[j] = v[j];
			} break;
			default:
				r_out[0] = p_v;
				break;
		}
	};
	std::vector<Record> records(RECORDS);
	for (auto _ : state) {
		state.PauseTiming();
		for (int i = 0; i < RECORDS; i++) {
			Record &r = records[i];
			r.object = targets.objects[i];
			r.key = starts[i].key;
			r.fn = Tween::interpolaters[starts[i].trans][starts[i].ease];
			r.type = starts[i].from.get_type();
			float to[12] = {};
			flatten(starts[i].from, r.b);
			flatten(starts[i].to, to);
			for (int j = 0; j < 12; j++)
				r.c[j] = to[j] - r.b[j];
			r.elapsed = 0;
		}
		state.ResumeTiming();
		for (int f = 0; f < FRAMES; f++) {
			for (Record &r : records) {
				r.elapsed += FRAME;
				const float t = r.elapsed;
				switch (r.type) {
					case Variant::TRANSFORM: {
						Transform x;
						for (int i = 0; i < 3; i++)
							for (int j = 0; j < 3; j++)
								x.basis.elements[i][j] = r.fn(t, r.b[i * 3 + j], r.c[i * 3 + j], DURATION);
						for (int j = 0; j < 3; j++)
							x.origin[j] = r.fn(t, r.b[9 + j], r.c[9 + j], DURATION);
						r.object->set(r.key, x);
					} break;
					case Variant::VECTOR3:
						r.object->set(r.key, Vector3(r.fn(t, r.b[0], r.c[0], DURATION), r.fn(t, r.b[1], r.c[1], DURATION), r.fn(t, r.b[2], r.c[2], DURATION)));
						break;
					default:
						r.object->set(r.key, r.fn(t, r.b[0], r.c[0], DURATION));
						break;
				}
			}
		}
	}
	benchmark::DoNotOptimize(targets.objects[0]->xform);
}

const int EASE_CALLS = 100000;

std::vector<float> ease_times() {
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> u(0, 2);
	std::vector<float> times(EASE_CALLS);
	for (float &t : times)
		t = u(rng);
	return times;
}

/* Every transition and ease over the same times, through the dispatcher. */
void Easing_Dispatcher(benchmark::State &state) {
	const std::vector<float> times = ease_times();
	for (auto _ : state) {
		float sum = 0;
		for (int p = 0; p < Tween::TRANS_COUNT * Tween::EASE_COUNT; p++) {
			const Tween::TransitionType trans = Tween::TransitionType(p / Tween::EASE_COUNT);
			const Tween::EaseType ease = Tween::EaseType(p % Tween::EASE_COUNT);
			for (float t : times)
				sum += Tween::_run_equation(trans, ease, t, 1, 3, 2);
		}
		benchmark::DoNotOptimize(sum);
	}
}

/* The same calls of the same functions, each fetched once. */
void Easing_Direct(benchmark::State &state) {
	const std::vector<float> times = ease_times();
	for (auto _ : state) {
		float sum = 0;
		for (int p = 0; p < Tween::TRANS_COUNT * Tween::EASE_COUNT; p++) {
			const Tween::interpolater fn = Tween::interpolaters[p / Tween::EASE_COUNT][p % Tween::EASE_COUNT];
			for (float t : times)
				sum += fn(t, 1, 3, 2);
		}
		benchmark::DoNotOptimize(sum);
	}
}

/* The heap in use, as the C library counts it (mapped blocks included): a
 * freed block counts at once, whether or not the process gives it back. */
size_t heap_in_use() {
	const struct mallinfo2 m = mallinfo2();
	return m.uordblks + m.hblkhd;
}

const int LEAVERS = 100000;

/* 100,000 interpolations of 0.05 s on nodes freed at once (players who leave
 * mid-tween; argument 1: freed after the interpolations have ended), then
 * ten frames of 1/60 s with their deferred calls: the heap in use beside the
 * figure before the nodes were made, per interpolation, then after
 * remove_all. The time is that of the whole round. */
void TweenFreedTargets_Memory(benchmark::State &state) {
	setup();
	const bool freed_after_end = state.range(0) != 0;
	SceneTree *tree = memnew(SceneTree);
	tree->get_root()->set_physics_object_picking(false);
	tree->init();
	Tween *tween = memnew(Tween);
	tree->get_root()->add_child(tween);
	std::vector<Node2D *> nodes;
	nodes.reserve(LEAVERS);
	// The object registry grows its table once for this many objects: made
	// here, so that the figures are the Tween's alone.
	for (int i = 0; i < LEAVERS; i++)
		nodes.push_back(memnew(Node2D));
	for (Node2D *n : nodes)
		memdelete(n);
	nodes.clear();
	double kept = 0, kept_after_remove_all = 0;
	for (auto _ : state) {
		MessageQueue::get_singleton()->flush();
		const size_t before = heap_in_use();
		for (int i = 0; i < LEAVERS; i++) {
			nodes.push_back(memnew(Node2D));
			tween->interpolate_property(nodes.back(), "transform/pos", Vector2(0, 0), Vector2(100, 0), 0.05, Tween::TRANS_LINEAR, Tween::EASE_IN);
		}
		tween->start();
		auto free_nodes = [&] {
			for (Node2D *n : nodes)
				memdelete(n);
			nodes.clear();
		};
		if (!freed_after_end)
			free_nodes();
		for (int f = 0; f < 10; f++) {
			tree->idle(FRAME);
			MessageQueue::get_singleton()->flush();
		}
		if (freed_after_end)
			free_nodes();
		kept = double(int64_t(heap_in_use() - before)) / LEAVERS;
		tween->remove_all();
		MessageQueue::get_singleton()->flush();
		kept_after_remove_all = double(int64_t(heap_in_use() - before)) / LEAVERS;
	}
	state.counters["kept_bytes_each"] = kept;
	state.counters["after_remove_all"] = kept_after_remove_all;
	tree->finish();
	memdelete(tree);
}

} // namespace

BENCHMARK(TweenStep_Engine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(TweenStep_Plain)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Easing_Dispatcher)->Unit(benchmark::kMillisecond);
BENCHMARK(Easing_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(TweenFreedTargets_Memory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
