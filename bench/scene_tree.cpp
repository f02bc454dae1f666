// Nodes and the tree's groups beside a plain tree of the same shape (each node
// a std::vector of child pointers, a virtual call per node, children by
// index): building a tree of fan-out 10 and taking it apart (10^3, 10^4 and
// 10^5 nodes: the cost per node stays flat), joining and leaving one group
// with 10^3 to 10^5 members beside a vector with a hash index,
// entering and leaving a running tree (the peer makes the same three walks:
// enter, ready, exit), a notification walk over it, 10,000
// children under one parent with the fast unique names; a chain of nodes
// built, entering and leaving the tree and freed at two depths. Group work over
// 10,000 members: a realtime call by name, a notification, a deferred call
// and a deferred notification with their flush, beside a loop over a std::vector<Node *> making the same
// Object::call or notification; the first sort of a changed group beside
// std::sort with the same comparator.
#include <benchmark/benchmark.h>

#include "bench/support/scene_setup.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

namespace {

const int TREE_NODES = 100000;
const int FAN_OUT = 10;
const int MEMBERS = 10000;

int ticks = 0;

class BenchTickNode : public Node {
	OBJ_TYPE(BenchTickNode, Node);

public:
	void tick() { ticks++; }

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("tick", &BenchTickNode::tick); }
};

struct PlainNode {
	std::vector<PlainNode *> children;
	int hits = 0;
	virtual void visit(int p_what) { hits += p_what; }
	virtual ~PlainNode() {}
};

void setup() {
	static bool done = false;
	if (done)
		return;
	bench_scene_setup();
	ObjectTypeDB::register_type<BenchTickNode>();
	done = true;
}

/* Breadth-first, so that every node but the leaves has FAN_OUT children. */
Node *build_nodes(std::vector<Node *> *r_all, int p_count = TREE_NODES) {
	std::vector<Node *> all;
	all.reserve(p_count);
	Node *top = memnew(Node);
	all.push_back(top);
	for (int i = 1; i < p_count; i++) {
		Node *n = memnew(Node);
		all[(i - 1) / FAN_OUT]->add_child(n);
		all.push_back(n);
	}
	if (r_all)
		*r_all = all;
	return top;
}

PlainNode *build_plain(std::vector<PlainNode *> *r_all, int p_count = TREE_NODES) {
	std::vector<PlainNode *> all;
	all.reserve(p_count);
	all.push_back(new PlainNode);
	for (int i = 1; i < p_count; i++) {
		PlainNode *n = new PlainNode;
		all[(i - 1) / FAN_OUT]->children.push_back(n);
		all.push_back(n);
	}
	PlainNode *top = all[0];
	if (r_all)
		*r_all = all;
	return top;
}

void plain_walk(PlainNode *p_node, int p_what) {
	p_node->visit(p_what);
	for (size_t i = 0; i < p_node->children.size(); i++)
		plain_walk(p_node->children[i], p_what);
}

/* Children after the node, as the ready walk goes. */
void plain_walk_post(PlainNode *p_node, int p_what) {
	for (size_t i = 0; i < p_node->children.size(); i++)
		plain_walk_post(p_node->children[i], p_what);
	p_node->visit(p_what);
}

/* Last child first, then the node, as the exit walk goes. */
void plain_walk_reverse_post(PlainNode *p_node, int p_what) {
	for (size_t i = p_node->children.size(); i > 0; i--)
		plain_walk_reverse_post(p_node->children[i - 1], p_what);
	p_node->visit(p_what);
}

void BM_NodeBuildAndRemove(benchmark::State &state) {
	setup();
	const int count = state.range(0);
	for (auto _ : state) {
		std::vector<Node *> all;
		build_nodes(&all, count);
		for (int i = count - 1; i > 0; i--)
			all[(i - 1) / FAN_OUT]->remove_child(all[i]);
		state.PauseTiming();
		for (Node *n : all)
			memdelete(n);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_NodeBuildAndRemove)->Arg(1000)->Arg(10000)->Arg(TREE_NODES)->Unit(benchmark::kMillisecond);

void BM_PlainBuildAndRemove(benchmark::State &state) {
	const int count = state.range(0);
	for (auto _ : state) {
		std::vector<PlainNode *> all;
		build_plain(&all, count);
		for (int i = count - 1; i > 0; i--)
			all[(i - 1) / FAN_OUT]->children.pop_back();
		state.PauseTiming();
		for (PlainNode *n : all)
			delete n;
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PlainBuildAndRemove)->Arg(1000)->Arg(10000)->Arg(TREE_NODES)->Unit(benchmark::kMillisecond);

/* One parent of p_count plain children under the root of a running tree. */
struct RunningSiblings {
	SceneTree *tree;
	Node *top;
	std::vector<Node *> children;

	explicit RunningSiblings(int p_count) {
		setup();
		tree = memnew(SceneTree);
		tree->init();
		top = memnew(Node);
		for (int i = 0; i < p_count; i++) {
			children.push_back(memnew(Node));
			top->add_child(children.back());
		}
		tree->get_root()->add_child(top);
	}
	~RunningSiblings() {
		tree->get_root()->remove_child(top);
		memdelete(top);
		tree->finish();
		memdelete(tree);
	}
};

/* Every child of one parent in the running tree joins a group, then they
 * leave in the order they joined. */
void BM_GroupJoinAndLeave(benchmark::State &state) {
	const int count = state.range(0);
	RunningSiblings s(count);
	StringName group("joined");
	for (auto _ : state) {
		for (Node *n : s.children)
			n->add_to_group(group);
		for (Node *n : s.children)
			n->remove_from_group(group);
	}
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_GroupJoinAndLeave)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

/* N children of one parent in the running tree, all in a group, read with
 * get_nodes_in_group; with the second argument 1, the middle member leaves
 * and joins again before each read (as a timer stopped and started, or a
 * node whose processing is switched off and on, does), which puts it out of
 * tree order until the read settles the group. */
void BM_GroupRejoinAndRead(benchmark::State &state) {
	RunningSiblings s(state.range(0));
	const bool rejoin = state.range(1) != 0;
	StringName group("joined");
	for (Node *n : s.children)
		n->add_to_group(group);
	Node *middle = s.children[s.children.size() / 2];
	for (auto _ : state) {
		if (rejoin) {
			middle->remove_from_group(group);
			middle->add_to_group(group);
		}
		List<Node *> read;
		s.tree->get_nodes_in_group(group, &read);
		benchmark::DoNotOptimize(read.size());
	}
}
BENCHMARK(BM_GroupRejoinAndRead)->ArgsProduct({ { 1000, 10000, 100000 }, { 0, 1 } })->Unit(benchmark::kMicrosecond);

/* The same membership as a vector with a hash index of places, each leave
 * leaving a hole. */
void BM_PlainGroupJoinAndLeave(benchmark::State &state) {
	const int count = state.range(0);
	std::vector<PlainNode *> nodes;
	for (int i = 0; i < count; i++)
		nodes.push_back(new PlainNode);
	for (auto _ : state) {
		std::vector<PlainNode *> members;
		std::unordered_map<PlainNode *, size_t> places;
		for (PlainNode *n : nodes) {
			if (places.emplace(n, members.size()).second)
				members.push_back(n);
		}
		for (PlainNode *n : nodes) {
			auto it = places.find(n);
			members[it->second] = nullptr;
			places.erase(it);
		}
		benchmark::DoNotOptimize(members.data());
	}
	state.SetItemsProcessed(state.iterations() * count);
	for (PlainNode *n : nodes)
		delete n;
}
BENCHMARK(BM_PlainGroupJoinAndLeave)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_NodeEnterAndExit(benchmark::State &state) {
	setup();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *top = build_nodes(nullptr);
	for (auto _ : state) {
		tree->get_root()->add_child(top);
		tree->get_root()->remove_child(top);
	}
	memdelete(top);
	tree->finish();
	memdelete(tree);
}
BENCHMARK(BM_NodeEnterAndExit)->Unit(benchmark::kMillisecond);

void BM_PlainEnterAndExit(benchmark::State &state) {
	std::vector<PlainNode *> all;
	PlainNode *top = build_plain(&all);
	// The three walks the tree makes: enter, ready, exit.
	for (auto _ : state) {
		plain_walk(top, 1);
		plain_walk_post(top, 2);
		plain_walk_reverse_post(top, -3);
	}
	for (PlainNode *n : all)
		delete n;
}
BENCHMARK(BM_PlainEnterAndExit)->Unit(benchmark::kMillisecond);

/* A chain of nodes, each the only child of the one before, built top down:
 * building it, entering and leaving the running tree with it, and freeing
 * it, at two depths ten times apart. The time per node stays flat when each
 * step is linear in the depth. */
Node *build_chain(int p_count) {
	Node *top = memnew(Node);
	Node *at = top;
	for (int i = 1; i < p_count; i++) {
		Node *n = memnew(Node);
		at->add_child(n);
		at = n;
	}
	return top;
}

void BM_NodeChainBuild(benchmark::State &state) {
	setup();
	const int count = state.range(0);
	for (auto _ : state) {
		Node *top = build_chain(count);
		state.PauseTiming();
		memdelete(top);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_NodeChainBuild)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_NodeChainEnterAndExit(benchmark::State &state) {
	setup();
	const int count = state.range(0);
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *top = build_chain(count);
	for (auto _ : state) {
		tree->get_root()->add_child(top);
		tree->get_root()->remove_child(top);
	}
	state.SetItemsProcessed(state.iterations() * count);
	memdelete(top);
	tree->finish();
	memdelete(tree);
}
BENCHMARK(BM_NodeChainEnterAndExit)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_NodeChainFree(benchmark::State &state) {
	setup();
	const int count = state.range(0);
	for (auto _ : state) {
		state.PauseTiming();
		Node *top = build_chain(count);
		state.ResumeTiming();
		memdelete(top);
	}
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_NodeChainFree)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_NodePropagateNotification(benchmark::State &state) {
	setup();
	std::vector<Node *> all;
	Node *top = build_nodes(&all);
	for (auto _ : state)
		top->propagate_notification(1000);
	memdelete(top);
}
BENCHMARK(BM_NodePropagateNotification)->Unit(benchmark::kMillisecond);

void BM_PlainPropagateNotification(benchmark::State &state) {
	std::vector<PlainNode *> all;
	PlainNode *top = build_plain(&all);
	for (auto _ : state)
		plain_walk(top, 1000);
	for (PlainNode *n : all)
		delete n;
}
BENCHMARK(BM_PlainPropagateNotification)->Unit(benchmark::kMillisecond);

void BM_NodeFastNames(benchmark::State &state) {
	setup();
	StringName name = "Enemy";
	for (auto _ : state) {
		Node *parent = memnew(Node);
		for (int i = 0; i < MEMBERS; i++) {
			Node *n = memnew(Node);
			n->_set_name_nocheck(name);
			parent->add_child(n);
		}
		state.PauseTiming();
		memdelete(parent);
		state.ResumeTiming();
	}
}
BENCHMARK(BM_NodeFastNames)->Unit(benchmark::kMillisecond);

void BM_PlainFastNames(benchmark::State &state) {
	for (auto _ : state) {
		PlainNode *parent = new PlainNode;
		for (int i = 0; i < MEMBERS; i++)
			parent->children.push_back(new PlainNode);
		state.PauseTiming();
		for (PlainNode *c : parent->children)
			delete c;
		delete parent;
		state.ResumeTiming();
	}
}
BENCHMARK(BM_PlainFastNames)->Unit(benchmark::kMillisecond);

/* A running tree with MEMBERS nodes in the group "g", under 100 parents. */
struct GroupScene {
	SceneTree *tree = nullptr;
	std::vector<Node *> members;

	GroupScene() {
		setup();
		tree = memnew(SceneTree);
		tree->init();
		std::vector<Node *> parents;
		for (int p = 0; p < 100; p++) {
			Node *parent = memnew(Node);
			tree->get_root()->add_child(parent);
			parents.push_back(parent);
		}
		for (int i = 0; i < MEMBERS; i++) {
			Node *n = memnew(BenchTickNode);
			parents[i % 100]->add_child(n);
			n->add_to_group("g");
			members.push_back(n);
		}
		List<Node *> sorted;
		tree->get_nodes_in_group("g", &sorted);
	}
	~GroupScene() {
		tree->finish();
		memdelete(tree);
	}
};

void BM_GroupCallRealtime(benchmark::State &state) {
	GroupScene s;
	StringName tick = "tick";
	for (auto _ : state)
		s.tree->call_group(SceneTree::GROUP_CALL_REALTIME, "g", tick);
}
BENCHMARK(BM_GroupCallRealtime)->Unit(benchmark::kMicrosecond);

void BM_VectorCall(benchmark::State &state) {
	GroupScene s;
	StringName tick = "tick";
	for (auto _ : state) {
		for (Node *n : s.members) {
			Variant::CallError ce;
			n->call(tick, nullptr, 0, ce);
		}
	}
}
BENCHMARK(BM_VectorCall)->Unit(benchmark::kMicrosecond);

void BM_GroupNotify(benchmark::State &state) {
	GroupScene s;
	for (auto _ : state)
		s.tree->notify_group(SceneTree::GROUP_CALL_REALTIME, "g", 1000);
}
BENCHMARK(BM_GroupNotify)->Unit(benchmark::kMicrosecond);

void BM_VectorNotify(benchmark::State &state) {
	GroupScene s;
	for (auto _ : state) {
		for (Node *n : s.members)
			n->notification(1000);
	}
}
BENCHMARK(BM_VectorNotify)->Unit(benchmark::kMicrosecond);

void BM_GroupCallDeferred(benchmark::State &state) {
	GroupScene s;
	StringName tick = "tick";
	for (auto _ : state) {
		s.tree->call_group(SceneTree::GROUP_CALL_DEFAULT, "g", tick);
		MessageQueue::get_singleton()->flush();
	}
}
BENCHMARK(BM_GroupCallDeferred)->Unit(benchmark::kMicrosecond);

/* The members are asked again as the queue delivers the notification. */
void BM_GroupNotifyDeferred(benchmark::State &state) {
	GroupScene s;
	for (auto _ : state) {
		s.tree->notify_group(SceneTree::GROUP_CALL_DEFAULT, "g", 1000);
		MessageQueue::get_singleton()->flush();
	}
}
BENCHMARK(BM_GroupNotifyDeferred)->Unit(benchmark::kMicrosecond);

struct TreeOrder {
	bool operator()(const Node *p_a, const Node *p_b) const { return p_b->is_greater_than(p_a); }
};

void BM_GroupFirstSort(benchmark::State &state) {
	GroupScene s;
	Node *extra = memnew(Node);
	s.tree->get_root()->add_child(extra);
	for (auto _ : state) {
		extra->add_to_group("g"); // marks the group changed
		List<Node *> out;
		s.tree->get_nodes_in_group("g", &out);
		state.PauseTiming();
		extra->remove_from_group("g");
		state.ResumeTiming();
	}
}
BENCHMARK(BM_GroupFirstSort)->Unit(benchmark::kMicrosecond);

void BM_StdSortTreeOrder(benchmark::State &state) {
	GroupScene s;
	List<Node *> sorted;
	s.tree->get_nodes_in_group("g", &sorted);
	std::vector<Node *> order;
	for (List<Node *>::Element *E = sorted.front(); E; E = E->next())
		order.push_back(E->get());
	for (auto _ : state) {
		std::vector<Node *> copy = order;
		std::sort(copy.begin(), copy.end(), TreeOrder());
		benchmark::DoNotOptimize(copy.data());
	}
}
BENCHMARK(BM_StdSortTreeOrder)->Unit(benchmark::kMicrosecond);

} // namespace
