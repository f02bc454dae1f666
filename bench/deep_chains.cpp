// Chains of nodes, each the only child of the one before, 1,000, 10,000 and
// 100,000 deep, through the walks a script starts on a whole chain: a chain of
// VBoxContainers entering the running tree and laid out (the minimum sizes
// and sorts of its first flush), a Control chain hidden and shown in the tree,
// a layout cascade from a minimum size changed at the bottom, set_owner on
// each node, remove_and_skip and replace_by of the middle node of an owned
// chain, packing it, the GUI's search for the control under the mouse,
// freeing a chain of controls in the tree, and a chain of viewports entering
// and leaving the tree (each finds its world through the ones above). Items are nodes: the time per node
// stays flat where the walk is linear in the depth. Each row also gives the
// bytes a node of its chain holds (bytes_per_node). DEEP_CHAINS_ITERATIONS=N
// runs every row N times exactly, so that under callgrind two counts'
// difference is the instructions of the walks alone.
#include <benchmark/benchmark.h>

#include "bench/support/memory_footprint.h"
#include "bench/support/scene_setup.h"

#include <cstdlib>
#include <vector>

#include "core/message_queue.h"
#include "scene/gui/box_container.h"
#include "scene/gui/control.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"

namespace {

SceneTree *tree() {
	return bench_running_tree(Rect2(0, 0, 1000, 1000));
}

void flush() {
	MessageQueue::get_singleton()->flush();
}

/* The chain's nodes, top first. With a state, the bytes each holds. */
template <class T>
std::vector<Node *> chain(int p_depth, benchmark::State *p_state = nullptr) {
	const MemoryFootprint before = p_state ? memory_footprint() : MemoryFootprint();
	std::vector<Node *> nodes;
	nodes.reserve(p_depth);
	for (int i = 0; i < p_depth; i++) {
		T *n = memnew(T);
		if (i)
			nodes.back()->add_child(n);
		nodes.push_back(n);
	}
	if (p_state)
		p_state->counters["bytes_per_node"] = (memory_footprint().in_use_kib - before.in_use_kib) * 1024.0 / p_depth;
	return nodes;
}

void owned_by_top(const std::vector<Node *> &p_nodes) {
	for (size_t i = 1; i < p_nodes.size(); i++)
		p_nodes[i]->set_owner(p_nodes[0]);
}

const int DEPTHS[] = { 1000, 10000, 100000 };

void depths(benchmark::internal::Benchmark *p_bench) {
	for (int depth : DEPTHS)
		p_bench->Arg(depth);
	p_bench->Unit(benchmark::kMillisecond);
	if (const char *iterations = getenv("DEEP_CHAINS_ITERATIONS"))
		p_bench->Iterations(atoi(iterations));
}

/* The chain enters the running tree, the queue runs, it leaves and the queue
 * runs again, at each iteration; then it is freed. */
void enter_and_leave(benchmark::State &state, const std::vector<Node *> &p_nodes) {
	Viewport *root = tree()->get_root();
	for (auto _ : state) {
		root->add_child(p_nodes[0]);
		flush();
		root->remove_child(p_nodes[0]);
		flush();
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
	memdelete(p_nodes[0]);
}

void BM_ContainerChainEnterAndLayout(benchmark::State &state) {
	tree();
	const std::vector<Node *> nodes = chain<VBoxContainer>(state.range(0), &state);
	nodes.back()->cast_to<Control>()->set_custom_minimum_size(Size2(5, 7));
	enter_and_leave(state, nodes);
}
BENCHMARK(BM_ContainerChainEnterAndLayout)->Apply(depths);

void BM_ControlChainHideAndShow(benchmark::State &state) {
	Viewport *root = tree()->get_root();
	const std::vector<Node *> nodes = chain<Control>(state.range(0), &state);
	root->add_child(nodes[0]);
	flush();
	Control *top = nodes[0]->cast_to<Control>();
	for (auto _ : state) {
		top->hide();
		top->show();
		flush();
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
	memdelete(nodes[0]);
	flush();
}
BENCHMARK(BM_ControlChainHideAndShow)->Apply(depths);

void BM_ContainerChainMinimumSizeCascade(benchmark::State &state) {
	Viewport *root = tree()->get_root();
	const std::vector<Node *> nodes = chain<VBoxContainer>(state.range(0), &state);
	root->add_child(nodes[0]);
	flush();
	Control *bottom = nodes.back()->cast_to<Control>();
	int step = 0;
	for (auto _ : state) {
		bottom->set_custom_minimum_size(Size2(5 + (step & 1), 7));
		step++;
		flush();
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
	memdelete(nodes[0]);
	flush();
}
BENCHMARK(BM_ContainerChainMinimumSizeCascade)->Apply(depths);

void BM_NodeChainSetOwner(benchmark::State &state) {
	Viewport *root = tree()->get_root();
	const std::vector<Node *> nodes = chain<Node>(state.range(0), &state);
	root->add_child(nodes[0]);
	for (auto _ : state) {
		owned_by_top(nodes);
		state.PauseTiming();
		for (size_t i = 1; i < nodes.size(); i++)
			nodes[i]->set_owner(nullptr);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
	memdelete(nodes[0]);
}
BENCHMARK(BM_NodeChainSetOwner)->Apply(depths);

/* The middle node of an owned chain in the tree taken out by p_take_out
 * (skipped, or replaced by a new node, which it answers), then put back by
 * p_put_back outside the timing. */
template <class TakeOut, class PutBack>
void middle_taken_out(benchmark::State &state, TakeOut p_take_out, PutBack p_put_back) {
	Viewport *root = tree()->get_root();
	const std::vector<Node *> nodes = chain<Node>(state.range(0), &state);
	root->add_child(nodes[0]);
	owned_by_top(nodes);
	const size_t mid = nodes.size() / 2;
	for (auto _ : state) {
		Node *by = p_take_out(nodes[mid]);
		state.PauseTiming();
		p_put_back(nodes, mid, by);
		owned_by_top(nodes);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
	memdelete(nodes[0]);
}

void BM_NodeChainRemoveAndSkip(benchmark::State &state) {
	auto skip = [](Node *p_mid) -> Node * {
		p_mid->remove_and_skip();
		return nullptr;
	};
	auto put_back = [](const std::vector<Node *> &p_nodes, size_t p_mid, Node *) {
		p_nodes[p_mid + 1]->get_parent()->remove_child(p_nodes[p_mid + 1]);
		p_nodes[p_mid]->add_child(p_nodes[p_mid + 1]);
		p_nodes[p_mid - 1]->add_child(p_nodes[p_mid]);
	};
	middle_taken_out(state, skip, put_back);
}
BENCHMARK(BM_NodeChainRemoveAndSkip)->Apply(depths);

void BM_NodeChainReplaceBy(benchmark::State &state) {
	auto replace = [](Node *p_mid) -> Node * {
		Node *by = memnew(Node);
		p_mid->replace_by(by);
		return by;
	};
	auto put_back = [](const std::vector<Node *> &p_nodes, size_t p_mid, Node *p_by) {
		p_by->remove_child(p_nodes[p_mid + 1]);
		p_nodes[p_mid]->add_child(p_nodes[p_mid + 1]);
		p_nodes[p_mid - 1]->remove_child(p_by);
		memdelete(p_by);
		p_nodes[p_mid - 1]->add_child(p_nodes[p_mid]);
	};
	middle_taken_out(state, replace, put_back);
}
BENCHMARK(BM_NodeChainReplaceBy)->Apply(depths);

void BM_NodeChainPack(benchmark::State &state) {
	const std::vector<Node *> nodes = chain<Node>(state.range(0), &state);
	owned_by_top(nodes);
	for (auto _ : state) {
		Ref<PackedScene> packed = memnew(PackedScene);
		benchmark::DoNotOptimize(packed->pack(nodes[0]));
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
	memdelete(nodes[0]);
}
BENCHMARK(BM_NodeChainPack)->Apply(depths);

/* The point is over the bottom control alone: each control of the chain is
 * entered before the bottom one is found. */
void BM_ControlChainHitTest(benchmark::State &state) {
	Viewport *root = tree()->get_root();
	const std::vector<Node *> nodes = chain<Control>(state.range(0), &state);
	nodes.back()->cast_to<Control>()->set_custom_minimum_size(Size2(5, 7));
	root->add_child(nodes[0]);
	flush();
	const Point2 p(2, 3);
	for (auto _ : state)
		benchmark::DoNotOptimize(root->_gui_find_control(p));
	state.SetItemsProcessed(state.iterations() * state.range(0));
	memdelete(nodes[0]);
	flush();
}
BENCHMARK(BM_ControlChainHitTest)->Apply(depths);

void BM_ControlChainFreeInTree(benchmark::State &state) {
	Viewport *root = tree()->get_root();
	for (auto _ : state) {
		state.PauseTiming();
		const std::vector<Node *> nodes = chain<Control>(state.range(0));
		root->add_child(nodes[0]);
		flush();
		state.ResumeTiming();
		memdelete(nodes[0]);
		flush();
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ControlChainFreeInTree)->Apply(depths);

void BM_ViewportChainEnterAndExit(benchmark::State &state) {
	tree();
	enter_and_leave(state, chain<Viewport>(state.range(0), &state));
}
BENCHMARK(BM_ViewportChainEnterAndExit)->Apply(depths);

} // namespace
