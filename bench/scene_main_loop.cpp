// The scene tree's frame passes beside plain loops doing the same work: an
// idle frame with 10^4 counting nodes in "idle_process" (all processing, and
// with the tree paused and half of them stopped) beside a loop over a
// std::vector<Node *> sending the same notification to the same nodes (with
// the same can_process test for the paused case); a fixed step the same way;
// the heap allocations of a warm frame, counted through the engine's
// allocator; queue_delete and the flush of 10^4 nodes beside memdelete of them
// in a loop; 10^3 running Timers beside a plain countdown loop over the same
// wait times.
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "bench/support/scene_setup.h"
#include "core/object_type_db.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "tests/support/pool_probe.h"

namespace {

const int NODES = 10000;
const int TIMERS = 1000;
const float FRAME = 1.0f / 60;

int64_t counted = 0;

/* Counts its process notifications and nothing else. */
class BenchCountNode : public Node {
	OBJ_TYPE(BenchCountNode, Node);

public:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PROCESS || p_what == NOTIFICATION_FIXED_PROCESS)
			counted++;
	}
};

void setup() {
	static bool done = false;
	if (done)
		return;
	bench_scene_setup(); // the servers a tree's viewport and world reach
	ObjectTypeDB::register_type<BenchCountNode>();
	done = true;
}

/* A running tree with NODES counting nodes under the root; with p_paused the
 * tree is paused and every other node sits under a parent that processes
 * anyway, the rest under one that stops. */
struct CountingTree {
	SceneTree *tree = nullptr;
	std::vector<Node *> nodes;

	CountingTree(bool p_fixed, bool p_paused) {
		setup();
		tree = memnew(SceneTree);
		tree->get_root()->set_physics_object_picking(false); // only the counting nodes process
		Node *go = memnew(Node);
		Node *stop = memnew(Node);
		go->set_pause_mode(Node::PAUSE_MODE_PROCESS);
		stop->set_pause_mode(Node::PAUSE_MODE_STOP);
		tree->get_root()->add_child(go);
		tree->get_root()->add_child(stop);
		for (int i = 0; i < NODES; i++) {
			Node *n = memnew(BenchCountNode);
			if (p_fixed)
				n->set_fixed_process(true);
			else
				n->set_process(true);
			(i % 2 ? stop : go)->add_child(n);
			nodes.push_back(n);
		}
		tree->init();
		tree->set_pause(p_paused);
		// Warm: the groups are sorted once and the names interned.
		tree->iteration(FRAME);
		tree->idle(FRAME);
	}
	~CountingTree() {
		tree->finish();
		memdelete(tree);
	}
};

size_t allocations_of(const std::function<void()> &p_work) {
	PoolProbe::Session probe;
	p_work();
	return probe->alloc_sizes.size() + probe->realloc_sizes.size();
}

void run_pass_engine(benchmark::State &state, bool p_fixed, bool p_paused) {
	CountingTree t(p_fixed, p_paused);
	const auto frame = [&]() {
		if (p_fixed)
			t.tree->iteration(FRAME);
		else
			t.tree->idle(FRAME);
	};
	const size_t allocs = allocations_of(frame);
	counted = 0;
	for (auto _ : state)
		frame();
	benchmark::DoNotOptimize(counted);
	state.SetItemsProcessed(state.iterations() * NODES);
	state.counters["allocs_per_frame"] = (double)allocs;
}

void run_pass_peer(benchmark::State &state, bool p_fixed, bool p_paused) {
	CountingTree t(p_fixed, p_paused);
	const int what = p_fixed ? Node::NOTIFICATION_FIXED_PROCESS : Node::NOTIFICATION_PROCESS;
	counted = 0;
	for (auto _ : state) {
		for (Node *n : t.nodes) {
			if (!p_paused || n->can_process())
				n->notification(what);
		}
	}
	benchmark::DoNotOptimize(counted);
	state.SetItemsProcessed(state.iterations() * NODES);
}

void BM_IdleFrame_Engine(benchmark::State &state) {
	run_pass_engine(state, false, false);
}
void BM_IdleFrame_VectorLoop(benchmark::State &state) {
	run_pass_peer(state, false, false);
}
void BM_IdleFrameHalfPaused_Engine(benchmark::State &state) {
	run_pass_engine(state, false, true);
}
void BM_IdleFrameHalfPaused_VectorLoop(benchmark::State &state) {
	run_pass_peer(state, false, true);
}
void BM_FixedStep_Engine(benchmark::State &state) {
	run_pass_engine(state, true, false);
}
void BM_FixedStep_VectorLoop(benchmark::State &state) {
	run_pass_peer(state, true, false);
}
void BM_FixedStepHalfPaused_Engine(benchmark::State &state) {
	run_pass_engine(state, true, true);
}
void BM_FixedStepHalfPaused_VectorLoop(benchmark::State &state) {
	run_pass_peer(state, true, true);
}

std::vector<Node *> loose_nodes() {
	std::vector<Node *> nodes;
	nodes.reserve(NODES);
	for (int i = 0; i < NODES; i++)
		nodes.push_back(memnew(Node));
	return nodes;
}

void BM_QueueDeleteAndFlush_Engine(benchmark::State &state) {
	setup();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	for (auto _ : state) {
		state.PauseTiming();
		std::vector<Node *> nodes = loose_nodes();
		state.ResumeTiming();
		for (Node *n : nodes)
			tree->queue_delete(n);
		tree->iteration(FRAME); // the fixed pass ends with the flush
	}
	state.SetItemsProcessed(state.iterations() * NODES);
	tree->finish();
	memdelete(tree);
}

void BM_QueueDeleteAndFlush_MemdeleteLoop(benchmark::State &state) {
	setup();
	for (auto _ : state) {
		state.PauseTiming();
		std::vector<Node *> nodes = loose_nodes();
		state.ResumeTiming();
		for (Node *n : nodes)
			memdelete(n);
	}
	state.SetItemsProcessed(state.iterations() * NODES);
}

/* Wait times from 0.05 s to about 2 s, so that some timers fire every frame
 * and most count on. */
float wait_of(int p_index) {
	return 0.05f + (p_index % 97) * 0.02f;
}

void BM_RunningTimers_Engine(benchmark::State &state) {
	setup();
	SceneTree *tree = memnew(SceneTree);
	tree->get_root()->set_physics_object_picking(false);
	for (int i = 0; i < TIMERS; i++) {
		Timer *t = memnew(Timer);
		t->set_wait_time(wait_of(i));
		tree->get_root()->add_child(t);
		t->start();
	}
	tree->init();
	tree->idle(FRAME);
	const size_t allocs = allocations_of([&]() { tree->idle(FRAME); });
	for (auto _ : state)
		tree->idle(FRAME);
	state.SetItemsProcessed(state.iterations() * TIMERS);
	state.counters["allocs_per_frame"] = (double)allocs;
	tree->finish();
	memdelete(tree);
}

/* The same countdown over plain arrays: subtract, and on crossing below zero
 * re-arm and count the timeout. */
void BM_RunningTimers_CountdownLoop(benchmark::State &state) {
	std::vector<double> time_left(TIMERS);
	std::vector<float> wait(TIMERS);
	for (int i = 0; i < TIMERS; i++) {
		wait[i] = wait_of(i);
		time_left[i] = wait[i];
	}
	int64_t timeouts = 0;
	for (auto _ : state) {
		for (int i = 0; i < TIMERS; i++) {
			time_left[i] -= FRAME;
			if (time_left[i] < 0) {
				time_left[i] = wait[i];
				timeouts++;
			}
		}
		benchmark::ClobberMemory();
	}
	benchmark::DoNotOptimize(timeouts);
	state.SetItemsProcessed(state.iterations() * TIMERS);
}

} // namespace

BENCHMARK(BM_IdleFrame_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrame_VectorLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrameHalfPaused_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrameHalfPaused_VectorLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FixedStep_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FixedStep_VectorLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FixedStepHalfPaused_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FixedStepHalfPaused_VectorLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueueDeleteAndFlush_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueueDeleteAndFlush_MemdeleteLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunningTimers_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunningTimers_CountdownLoop)->Unit(benchmark::kMicrosecond);
