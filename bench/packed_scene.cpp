// Packed scenes and packed data beside doing the same work by hand. A
// generated 10,000-node SceneState (a root, 1,111 branches of 8 leaves, five
// stored properties a node) is instanced against building the same tree with
// memnew, _add_child_nocheck, _set_owner_nocheck and set; the tree is freed
// outside the timed part on both sides. pack stores Node's own pause mode
// and folding of every node too, so a second by-hand peer sets all seven.
// PackedDataContainer::getvar over 100,000 text keys runs against Dictionary
// lookup of the same keys. pack of a nested value of about 1 MB (an array of
// dictionaries holding texts, reals, a Vector3 and a small array) runs against
// encode_variant of the same value, measured and written into a fresh buffer
// as pack does.
#include <benchmark/benchmark.h>

#include "bench/support/scene_setup.h"

#include "core/io/marshalls.h"
#include "core/object_type_db.h"
#include "core/packed_data_container.h"
#include "scene/main/node.h"
#include "scene/resources/packed_scene.h"

namespace {

/* A node with five stored properties, none of them left out. */
class BenchNode : public Node {
	OBJ_TYPE(BenchNode, Node);

	int a = 0;
	int b = 0;
	real_t c = 0;
	real_t d = 0;
	String e;

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("set_a", &BenchNode::set_a);
		ObjectTypeDB::bind_method("get_a", &BenchNode::get_a);
		ObjectTypeDB::bind_method("set_b", &BenchNode::set_b);
		ObjectTypeDB::bind_method("get_b", &BenchNode::get_b);
		ObjectTypeDB::bind_method("set_c", &BenchNode::set_c);
		ObjectTypeDB::bind_method("get_c", &BenchNode::get_c);
		ObjectTypeDB::bind_method("set_d", &BenchNode::set_d);
		ObjectTypeDB::bind_method("get_d", &BenchNode::get_d);
		ObjectTypeDB::bind_method("set_e", &BenchNode::set_e);
		ObjectTypeDB::bind_method("get_e", &BenchNode::get_e);
		ObjectTypeDB::add_property("BenchNode", PropertyInfo(Variant::INT, "a"), "set_a", "get_a");
		ObjectTypeDB::add_property("BenchNode", PropertyInfo(Variant::INT, "b"), "set_b", "get_b");
		ObjectTypeDB::add_property("BenchNode", PropertyInfo(Variant::REAL, "c"), "set_c", "get_c");
		ObjectTypeDB::add_property("BenchNode", PropertyInfo(Variant::REAL, "d"), "set_d", "get_d");
		ObjectTypeDB::add_property("BenchNode", PropertyInfo(Variant::STRING, "e"), "set_e", "get_e");
	}

public:
	void set_a(int p_v) { a = p_v; }
	int get_a() const { return a; }
	void set_b(int p_v) { b = p_v; }
	int get_b() const { return b; }
	void set_c(real_t p_v) { c = p_v; }
	real_t get_c() const { return c; }
	void set_d(real_t p_v) { d = p_v; }
	real_t get_d() const { return d; }
	void set_e(const String &p_v) { e = p_v; }
	String get_e() const { return e; }
};

constexpr int BRANCHES = 1111;
constexpr int LEAVES = 8; // 1 + 1111 * (1 + 8) = 10,000 nodes

/* Names and values of the tree, made once for both sides. */
struct Tree {
	Vector<StringName> names; // [0] root, then branch, its leaves, next branch...
	StringName props[5];
	Variant values[5];
	// What pack stores of every node besides the five: Node's own pause
	// mode and folding, at their defaults.
	StringName node_props[2];
	Variant node_values[2];
	Ref<PackedScene> scene;

	void set_props(Node *p_node, bool p_all_stored) const {
		if (p_all_stored) {
			for (int i = 0; i < 2; i++)
				p_node->set(node_props[i], node_values[i]);
		}
		for (int i = 0; i < 5; i++)
			p_node->set(props[i], values[i]);
	}

	/* The hand-built tree: what instance has to make. With p_all_stored,
	 * every property pack stored is set, as instance has to. */
	Node *build(bool p_all_stored = false) const {
		Node *root = memnew(BenchNode);
		root->_set_name_nocheck(names[0]);
		set_props(root, p_all_stored);
		int n = 1;
		for (int b = 0; b < BRANCHES; b++) {
			Node *branch = memnew(BenchNode);
			root->_add_child_nocheck(branch, names[n++]);
			branch->_set_owner_nocheck(root);
			set_props(branch, p_all_stored);
			for (int l = 0; l < LEAVES; l++) {
				Node *leaf = memnew(BenchNode);
				branch->_add_child_nocheck(leaf, names[n++]);
				leaf->_set_owner_nocheck(root);
				set_props(leaf, p_all_stored);
			}
		}
		return root;
	}

	Tree() {
		static bool registered = false;
		if (!registered) {
			bench_scene_setup();
			ObjectTypeDB::register_type<BenchNode>();
			registered = true;
		}
		names.push_back(StringName("Root"));
		for (int b = 0; b < BRANCHES; b++) {
			names.push_back(StringName(String("B") + itos(b)));
			for (int l = 0; l < LEAVES; l++)
				names.push_back(StringName(String("L") + itos(l)));
		}
		const char *pn[5] = { "a", "b", "c", "d", "e" };
		for (int i = 0; i < 5; i++)
			props[i] = StringName(pn[i]);
		values[0] = 7;
		values[1] = -3;
		values[2] = 1.5;
		values[3] = 2.25;
		values[4] = "tag";
		node_props[0] = StringName("process/pause_mode");
		node_props[1] = StringName("editor/display_folded");
		node_values[0] = int(Node::PAUSE_MODE_INHERIT);
		node_values[1] = false;
		Node *root = build();
		scene.instance();
		Error err = scene->pack(root);
		memdelete(root);
		if (err != OK || scene->get_state()->get_node_count() != 1 + BRANCHES * (1 + LEAVES))
			abort();
		// The all-stored peer sets exactly what each node stores.
		Ref<SceneState> st = scene->get_state();
		for (int n = 0; n < st->get_node_count(); n++) {
			if (st->get_node_property_count(n) != 7 || st->get_node_property_name(n, 0) != node_props[0] || st->get_node_property_name(n, 1) != node_props[1])
				abort();
		}
	}
};

void BM_SceneInstance(benchmark::State &state) {
	const Tree t; // made per run so that nothing outlives the core
	for (auto _ : state) {
		Node *root = t.scene->instance();
		benchmark::DoNotOptimize(root);
		state.PauseTiming();
		memdelete(root);
		state.ResumeTiming();
	}
}
BENCHMARK(BM_SceneInstance)->Unit(benchmark::kMillisecond);

void BM_SceneByHand(benchmark::State &state) {
	const Tree t; // made per run so that nothing outlives the core
	for (auto _ : state) {
		Node *root = t.build();
		benchmark::DoNotOptimize(root);
		state.PauseTiming();
		memdelete(root);
		state.ResumeTiming();
	}
}
BENCHMARK(BM_SceneByHand)->Unit(benchmark::kMillisecond);

void BM_SceneByHandAllStored(benchmark::State &state) {
	const Tree t;
	for (auto _ : state) {
		Node *root = t.build(true);
		benchmark::DoNotOptimize(root);
		state.PauseTiming();
		memdelete(root);
		state.ResumeTiming();
	}
}
BENCHMARK(BM_SceneByHandAllStored)->Unit(benchmark::kMillisecond);

constexpr int KEYS = 100000;

struct Lookup {
	Vector<Variant> keys;
	Dictionary dict;
	Ref<PackedDataContainer> packed;

	Lookup() {
		for (int i = 0; i < KEYS; i++) {
			Variant k = String("key_") + itos(i);
			keys.push_back(k);
			dict[k] = i;
		}
		packed.instance();
		if (packed->pack(dict) != OK)
			abort();
	}
};

void BM_PackedGetvar(benchmark::State &state) {
	const Lookup l;
	for (auto _ : state) {
		int64_t sum = 0;
		for (int i = 0; i < KEYS; i++) {
			bool valid = false;
			sum += int64_t(l.packed->getvar(l.keys[i], &valid));
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * KEYS);
}
BENCHMARK(BM_PackedGetvar)->Unit(benchmark::kMillisecond);

void BM_DictionaryLookup(benchmark::State &state) {
	const Lookup l;
	for (auto _ : state) {
		int64_t sum = 0;
		for (int i = 0; i < KEYS; i++)
			sum += int64_t(l.dict[l.keys[i]]);
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * KEYS);
}
BENCHMARK(BM_DictionaryLookup)->Unit(benchmark::kMillisecond);

/* About 1 MB once encoded: 6,000 dictionaries of five entries each. */
Variant nested() {
	return [] {
		Array items;
		for (int i = 0; i < 6000; i++) {
			Dictionary d;
			d["name"] = String("item_") + itos(i);
			d["weight"] = 0.5 * i;
			d["position"] = Vector3(i, -i, 0.25f * i);
			Array tags;
			tags.push_back(i);
			tags.push_back(i + 1);
			tags.push_back(String("t") + itos(i % 97));
			d["tags"] = tags;
			d["count"] = i * 3;
			items.push_back(d);
		}
		return Variant(items);
	}();
}

void BM_Pack(benchmark::State &state) {
	const Variant v = nested();
	for (auto _ : state) {
		Ref<PackedDataContainer> pdc = memnew(PackedDataContainer);
		Error err = pdc->pack(v);
		benchmark::DoNotOptimize(err);
	}
}
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond);

void BM_EncodeVariant(benchmark::State &state) {
	const Variant v = nested();
	int len = 0;
	encode_variant(v, nullptr, len);
	state.counters["bytes"] = len;
	for (auto _ : state) {
		int need = 0;
		encode_variant(v, nullptr, need);
		Vector<uint8_t> buf;
		buf.resize(need);
		Error err = encode_variant(v, buf.ptr(), need);
		benchmark::DoNotOptimize(err);
	}
}
BENCHMARK(BM_EncodeVariant)->Unit(benchmark::kMillisecond);

} // namespace
