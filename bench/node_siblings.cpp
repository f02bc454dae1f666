// One parent with many children in the running tree: the cost of one change
// or look-up among 100, 1,000, 10,000 and 100,000 siblings named C0, C1, ...
// (per operation: flat when it does not depend on the count), beside a plain
// parent holding a std::vector of children and a std::unordered_map of their
// names. Adding and freeing a new child (named, unnamed, with a sibling's name
// in the fast and in the human-readable form), taking a child out and putting
// it back (last, first and middle), renaming, get_node and has_node by name,
// move_child and raise; and freeing a node of 50,000, 200,000 and 400,000
// children, outside the tree and as the tree finishes.
#include <benchmark/benchmark.h>

#include "bench/support/scene_setup.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "core/path_db.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

namespace {

/* p_count children named C0, C1, ... under a new parent, made without the
 * sibling check (the names are unique as made), so that the setup of the
 * large cases does not measure what the benchmarks do. */
Node *make_parent(int p_count, std::vector<Node *> *r_children = nullptr) {
	Node *parent = memnew(Node);
	parent->set_name("P");
	for (int i = 0; i < p_count; i++) {
		Node *child = memnew(Node);
		parent->_add_child_nocheck(child, StringName("C" + itos(i)));
		if (r_children)
			r_children->push_back(child);
	}
	return parent;
}

/* A running tree with one parent of state.range(0) children under its root. */
struct Siblings {
	SceneTree *tree = nullptr;
	Node *parent = nullptr;
	std::vector<Node *> children;

	explicit Siblings(int p_count) {
		bench_scene_setup();
		tree = memnew(SceneTree);
		tree->init();
		parent = make_parent(p_count, &children);
		tree->get_root()->add_child(parent);
	}
	~Siblings() {
		memdelete(parent);
		tree->finish();
		memdelete(tree);
	}
};

#define SIBLING_COUNTS Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)

/* add_child of a new node named p_name (unnamed when empty) and memdelete
 * of it; p_legible asks for the human-readable form of a clashing name. */
void siblings_add_free(benchmark::State &state, Siblings &s, const StringName &p_name, bool p_legible = false) {
	for (auto _ : state) {
		Node *n = memnew(Node);
		if (p_name != StringName())
			n->_set_name_nocheck(p_name);
		s.parent->add_child(n, p_legible);
		memdelete(n);
	}
	state.SetItemsProcessed(state.iterations());
}

void BM_SiblingsAddFreeNamed(benchmark::State &state) {
	Siblings s(state.range(0));
	siblings_add_free(state, s, "New");
}
BENCHMARK(BM_SiblingsAddFreeNamed)->SIBLING_COUNTS;

void BM_SiblingsAddFreeUnnamed(benchmark::State &state) {
	Siblings s(state.range(0));
	siblings_add_free(state, s, StringName());
}
BENCHMARK(BM_SiblingsAddFreeUnnamed)->SIBLING_COUNTS;

/* The name of the middle sibling: the fast form makes it "@C...@N". */
void BM_SiblingsAddFreeClash(benchmark::State &state) {
	Siblings s(state.range(0));
	siblings_add_free(state, s, "C" + itos(state.range(0) / 2));
}
BENCHMARK(BM_SiblingsAddFreeClash)->SIBLING_COUNTS;

/* The human-readable form where one sibling is Enemy: the new child becomes
 * Enemy2, the second name tried. */
void BM_SiblingsAddFreeClashLegible(benchmark::State &state) {
	Siblings s(state.range(0));
	Node *enemy = memnew(Node);
	enemy->set_name("Enemy");
	s.parent->add_child(enemy);
	siblings_add_free(state, s, "Enemy", true);
}
BENCHMARK(BM_SiblingsAddFreeClashLegible)->SIBLING_COUNTS;

/* The human-readable form where the siblings are Enemy, Enemy2, ...
 * EnemyN, as children asking for Enemy are named: the new child takes the
 * next number. */
void BM_SiblingsAddFreeAlikeLegible(benchmark::State &state) {
	Siblings s(0);
	for (int i = 0; i < state.range(0); i++)
		s.parent->_add_child_nocheck(memnew(Node), StringName(i ? "Enemy" + itos(i + 1) : String("Enemy")));
	siblings_add_free(state, s, "Enemy", true);
}
BENCHMARK(BM_SiblingsAddFreeAlikeLegible)->SIBLING_COUNTS;

/* remove_child of the child at p_at and add_child of it again (it comes back
 * last, under its own name). */
void siblings_remove_add(benchmark::State &state, int p_at) {
	Siblings s(state.range(0));
	for (auto _ : state) {
		Node *child = s.parent->get_child(p_at < 0 ? s.parent->get_child_count() - 1 : p_at);
		s.parent->remove_child(child);
		s.parent->add_child(child);
	}
	state.SetItemsProcessed(state.iterations());
}

void BM_SiblingsRemoveAddLast(benchmark::State &state) {
	siblings_remove_add(state, -1);
}
BENCHMARK(BM_SiblingsRemoveAddLast)->SIBLING_COUNTS;

void BM_SiblingsRemoveAddFirst(benchmark::State &state) {
	siblings_remove_add(state, 0);
}
BENCHMARK(BM_SiblingsRemoveAddFirst)->SIBLING_COUNTS;

void BM_SiblingsRemoveAddMiddle(benchmark::State &state) {
	siblings_remove_add(state, state.range(0) / 2);
}
BENCHMARK(BM_SiblingsRemoveAddMiddle)->SIBLING_COUNTS;

/* memdelete of the child in the middle, and a new child added last in its
 * place. */
void BM_SiblingsFreeMiddle(benchmark::State &state) {
	Siblings s(state.range(0));
	const int at = state.range(0) / 2;
	for (auto _ : state) {
		memdelete(s.parent->get_child(at));
		s.parent->add_child(memnew(Node));
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SiblingsFreeMiddle)->SIBLING_COUNTS;

/* A child in the middle renamed to a new name and back. */
void BM_SiblingsSetName(benchmark::State &state) {
	Siblings s(state.range(0));
	Node *child = s.children[state.range(0) / 2];
	const String own = child->get_name();
	for (auto _ : state) {
		child->set_name("Renamed");
		child->set_name(own);
	}
	state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SiblingsSetName)->SIBLING_COUNTS;

void BM_SiblingsGetNodeHit(benchmark::State &state) {
	Siblings s(state.range(0));
	const NodePath path = NodePath(String("C") + itos(state.range(0) / 2));
	for (auto _ : state)
		benchmark::DoNotOptimize(s.parent->get_node(path));
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SiblingsGetNodeHit)->SIBLING_COUNTS;

void BM_SiblingsHasNodeMiss(benchmark::State &state) {
	Siblings s(state.range(0));
	const NodePath path = NodePath("Missing");
	for (auto _ : state)
		benchmark::DoNotOptimize(s.parent->has_node(path));
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SiblingsHasNodeMiss)->SIBLING_COUNTS;

/* The last two children swap places, by move_child and by raise. */
void BM_SiblingsMoveLastTwo(benchmark::State &state) {
	Siblings s(state.range(0));
	for (auto _ : state) {
		const int last = s.parent->get_child_count() - 1;
		s.parent->move_child(s.parent->get_child(last), last - 1);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SiblingsMoveLastTwo)->SIBLING_COUNTS;

void BM_SiblingsRaiseBeforeLast(benchmark::State &state) {
	Siblings s(state.range(0));
	for (auto _ : state)
		s.parent->get_child(s.parent->get_child_count() - 2)->raise();
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SiblingsRaiseBeforeLast)->SIBLING_COUNTS;

/* The first child raised: every place changes. */
void BM_SiblingsRaiseFirst(benchmark::State &state) {
	Siblings s(state.range(0));
	for (auto _ : state)
		s.parent->get_child(0)->raise();
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SiblingsRaiseFirst)->SIBLING_COUNTS;

/* The peer: a parent's children in a vector and their names in a hash map,
 * adding and dropping a named child, and a look-up that misses. */
struct PlainChild {
	std::string name;
	int index = -1;
};

struct PlainParent {
	std::vector<PlainChild *> children;
	std::unordered_map<std::string, PlainChild *> names;

	void add(PlainChild *p_child) {
		if (names.count(p_child->name))
			p_child->name = "@" + p_child->name + "@" + std::to_string(children.size());
		p_child->index = int(children.size());
		children.push_back(p_child);
		names.emplace(p_child->name, p_child);
	}
	void remove_last() {
		names.erase(children.back()->name);
		children.pop_back();
	}
};

void BM_PlainSiblingsAddFreeNamed(benchmark::State &state) {
	PlainParent parent;
	for (int i = 0; i < state.range(0); i++) {
		PlainChild *c = new PlainChild;
		c->name = "C" + std::to_string(i);
		parent.add(c);
	}
	for (auto _ : state) {
		PlainChild *c = new PlainChild;
		c->name = "New";
		parent.add(c);
		parent.remove_last();
		delete c;
	}
	for (PlainChild *c : parent.children)
		delete c;
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainSiblingsAddFreeNamed)->SIBLING_COUNTS;

void BM_PlainSiblingsHasNodeMiss(benchmark::State &state) {
	PlainParent parent;
	for (int i = 0; i < state.range(0); i++) {
		PlainChild *c = new PlainChild;
		c->name = "C" + std::to_string(i);
		parent.add(c);
	}
	const std::string missing = "Missing";
	for (auto _ : state)
		benchmark::DoNotOptimize(parent.names.count(missing));
	for (PlainChild *c : parent.children)
		delete c;
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainSiblingsHasNodeMiss)->SIBLING_COUNTS;

#define FREE_COUNTS Arg(50000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond)->Iterations(2)

/* memdelete of a parent outside the tree: its children are freed first to
 * last. */
void BM_SiblingsFreeParent(benchmark::State &state) {
	bench_scene_setup();
	for (auto _ : state) {
		state.PauseTiming();
		Node *parent = make_parent(state.range(0));
		state.ResumeTiming();
		memdelete(parent);
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SiblingsFreeParent)->FREE_COUNTS;

/* The same parent under the root of a running tree that finishes, as at
 * exit: the parent leaves the tree with its children, then is freed. */
void BM_SiblingsFreeParentAtFinish(benchmark::State &state) {
	bench_scene_setup();
	for (auto _ : state) {
		state.PauseTiming();
		SceneTree *tree = memnew(SceneTree);
		tree->init();
		tree->get_root()->add_child(make_parent(state.range(0)));
		state.ResumeTiming();
		tree->finish();
		state.PauseTiming();
		memdelete(tree);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SiblingsFreeParentAtFinish)->FREE_COUNTS;

/* 300 parents of 1,000 children each, freed one after another. */
void BM_SiblingsFreeManyParents(benchmark::State &state) {
	bench_scene_setup();
	for (auto _ : state) {
		state.PauseTiming();
		std::vector<Node *> parents;
		for (int i = 0; i < 300; i++)
			parents.push_back(make_parent(1000));
		state.ResumeTiming();
		for (Node *p : parents)
			memdelete(p);
	}
	state.SetItemsProcessed(state.iterations() * 300 * 1000);
}
BENCHMARK(BM_SiblingsFreeManyParents)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
