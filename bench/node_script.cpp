// Node copies, calls by name and scene changes beside the direct C++ work:
// duplicate of a 1000-node subtree with five stored properties a node beside
// building the same tree with memnew, add_child and set; a script-style
// Object::call("get_node", path) beside the direct get_node; change_scene_to
// of a 1000-node packed scene through the message-queue flush beside
// PackedScene::instance and add_child done directly.
#include <benchmark/benchmark.h>

#include "bench/support/scene_setup.h"

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"

namespace {

const int NODES = 1000;

/* A node with five stored integer properties. */
class BenchPropNode : public Node {
	OBJ_TYPE(BenchPropNode, Node);

	int values[5] = {};

protected:
	bool _set(const StringName &p_name, const Variant &p_value) {
		String n = p_name;
		if (n.length() == 2 && n[0] == 'p' && n[1] >= '0' && n[1] <= '4') {
			values[n[1] - '0'] = p_value;
			return true;
		}
		return false;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		String n = p_name;
		if (n.length() == 2 && n[0] == 'p' && n[1] >= '0' && n[1] <= '4') {
			r_ret = values[n[1] - '0'];
			return true;
		}
		return false;
	}
	void _get_property_list(List<PropertyInfo> *p_list) const {
		static const char *names[5] = { "p0", "p1", "p2", "p3", "p4" };
		for (int i = 0; i < 5; i++)
			p_list->push_back(PropertyInfo(Variant::INT, names[i]));
	}
};

void setup() {
	static bool done = false;
	if (done)
		return;
	bench_scene_setup();
	ObjectTypeDB::register_type<BenchPropNode>();
	done = true;
}

const StringName &prop(int i) {
	static const StringName names[5] = { "p0", "p1", "p2", "p3", "p4" };
	return names[i];
}

/* A root with NODES - 1 children in ten chains, each node owned by the root. */
Node *build_tree() {
	Node *root = memnew(BenchPropNode);
	root->set_name("Root");
	Node *parent = root;
	for (int i = 1; i < NODES; i++) {
		Node *n = memnew(BenchPropNode);
		n->set_name("N" + itos(i));
		for (int p = 0; p < 5; p++)
			n->set(prop(p), i + p);
		if (i % 100 == 1)
			parent = root;
		parent->add_child(n);
		n->set_owner(root);
		parent = n;
	}
	return root;
}

void BM_DuplicateSubtree(benchmark::State &state) {
	setup();
	Node *source = build_tree();
	for (auto _ : state) {
		Node *copy = source->duplicate();
		benchmark::DoNotOptimize(copy);
		state.PauseTiming();
		memdelete(copy);
		state.ResumeTiming();
	}
	memdelete(source);
}
BENCHMARK(BM_DuplicateSubtree)->Unit(benchmark::kMicrosecond);

void BM_BuildSubtreeDirect(benchmark::State &state) {
	setup();
	for (auto _ : state) {
		Node *tree = build_tree();
		benchmark::DoNotOptimize(tree);
		state.PauseTiming();
		memdelete(tree);
		state.ResumeTiming();
	}
}
BENCHMARK(BM_BuildSubtreeDirect)->Unit(benchmark::kMicrosecond);

void BM_GetNodeByCall(benchmark::State &state) {
	setup();
	Node *root = build_tree();
	Variant path = NodePath("N1/N2/N3");
	for (auto _ : state)
		benchmark::DoNotOptimize(root->call("get_node", path));
	memdelete(root);
}
BENCHMARK(BM_GetNodeByCall);

void BM_GetNodeDirect(benchmark::State &state) {
	setup();
	Node *root = build_tree();
	NodePath path("N1/N2/N3");
	for (auto _ : state)
		benchmark::DoNotOptimize(root->get_node(path));
	memdelete(root);
}
BENCHMARK(BM_GetNodeDirect);

Ref<PackedScene> packed_tree() {
	Node *root = build_tree();
	Ref<PackedScene> packed = memnew(PackedScene);
	packed->pack(root);
	memdelete(root);
	return packed;
}

void BM_ChangeSceneTo(benchmark::State &state) {
	setup();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Ref<PackedScene> packed = packed_tree();
	for (auto _ : state) {
		tree->change_scene_to(packed);
		MessageQueue::get_singleton()->flush();
		state.PauseTiming();
		tree->_change_scene(nullptr); // the old scene goes outside the timing
		state.ResumeTiming();
	}
	tree->finish();
	memdelete(tree);
}
BENCHMARK(BM_ChangeSceneTo)->Unit(benchmark::kMicrosecond);

void BM_InstanceAndAddDirect(benchmark::State &state) {
	setup();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Ref<PackedScene> packed = packed_tree();
	for (auto _ : state) {
		Node *scene = packed->instance();
		tree->get_root()->add_child(scene);
		state.PauseTiming();
		memdelete(scene);
		state.ResumeTiming();
	}
	tree->finish();
	memdelete(tree);
}
BENCHMARK(BM_InstanceAndAddDirect)->Unit(benchmark::kMicrosecond);

} // namespace
