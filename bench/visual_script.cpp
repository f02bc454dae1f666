/* Visual script editing and loading: a 1,000-node function with 2,000
 * connections built through the editing operations, and the same script
 * rebuilt from its stored dictionary with fresh nodes, beside the floor of the
 * work: the same count of inserts into a std::set<uint64_t> of connection keys
 * and a std::map<int, ...> of node records (made on the heap when loading). */
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <set>

#include "core/object_type_db.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script.h"

namespace {

const int NODES = 1000;

/* A node with one sequence input and output and two typed value ports each
 * way: enough for a chain of sequence and data links. */
class BenchChainNode : public VisualScriptNode {
	OBJ_TYPE(BenchChainNode, VisualScriptNode);

public:
	int get_output_sequence_port_count() const override { return 1; }
	bool has_input_sequence_port() const override { return true; }
	String get_output_sequence_port_text(int) const override { return String(); }
	int get_input_value_port_count() const override { return 2; }
	int get_output_value_port_count() const override { return 2; }
	PropertyInfo get_input_value_port_info(int) const override { return PropertyInfo(Variant::INT, "in"); }
	PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(Variant::INT, "out"); }
	String get_caption() const override { return "Chain"; }
	String get_text() const override { return String(); }
	String get_category() const override { return "bench"; }
	VisualScriptNodeInstance *instance(VisualScriptInstance *) override { return nullptr; }
};

void setup_types() {
	static bool done = false;
	if (done)
		return;
	register_visual_script_types();
	ObjectTypeDB::register_type<BenchChainNode>();
	done = true;
}

/* The links of the chain: 999 sequence links i -> i + 1, 999 data links from
 * port 0 of i to port 0 of i + 1, and two from port 1 of 0 and 1 to port 1 of
 * 2 and 3: 2,000 in all. */
template <class Sequence, class Data>
void chain_links(Sequence p_sequence, Data p_data) {
	for (int i = 0; i + 1 < NODES; i++) {
		p_sequence(i, 0, i + 1);
		p_data(i, 0, i + 1, 0);
	}
	p_data(0, 1, 2, 1);
	p_data(1, 1, 3, 1);
}

Vector<Ref<VisualScriptNode>> fresh_nodes() {
	Vector<Ref<VisualScriptNode>> nodes;
	nodes.resize(NODES);
	for (int i = 0; i < NODES; i++)
		nodes[i] = Ref<BenchChainNode>(memnew(BenchChainNode));
	return nodes;
}

Ref<VisualScript> build_script(const Vector<Ref<VisualScriptNode>> &p_nodes) {
	Ref<VisualScript> vs = memnew(VisualScript);
	const StringName f = "chain";
	vs->add_function(f);
	for (int i = 0; i < NODES; i++)
		vs->add_node(f, i, p_nodes[i], Point2(i * 10, 0));
	chain_links([&](int a, int b, int c) { vs->sequence_connect(f, a, b, c); },
	        [&](int a, int b, int c, int d) { vs->data_connect(f, a, b, c, d); });
	return vs;
}

struct FloorNode {
	Point2 position;
	int kind = 0;
};

/* The floor: one heap node record per id in a map, one key per link in a set. */
struct FloorGraph {
	std::map<int, std::unique_ptr<FloorNode>> nodes;
	std::set<uint64_t> links;
};

void build_floor(FloorGraph &r_graph, bool p_allocate_nodes) {
	for (int i = 0; i < NODES; i++) {
		std::unique_ptr<FloorNode> n(p_allocate_nodes ? new FloorNode : nullptr);
		if (n)
			n->position = Point2(i * 10, 0);
		r_graph.nodes.emplace(i, std::move(n));
	}
	chain_links([&](int a, int b, int c) { r_graph.links.insert(VisualScript::SequenceConnection(a, b, c).id); },
	        [&](int a, int b, int c, int d) { r_graph.links.insert(VisualScript::DataConnection(a, b, c, d).id); });
}

void check_built(benchmark::State &state, const Ref<VisualScript> &p_vs) {
	List<VisualScript::SequenceConnection> sequence;
	List<VisualScript::DataConnection> data;
	p_vs->get_sequence_connection_list("chain", &sequence);
	p_vs->get_data_connection_list("chain", &data);
	if (sequence.size() + data.size() != 2000)
		state.SkipWithError("the chain lost links");
}

/* Building times the editing operations alone: the nodes are made, and the
 * last round's script let go, with the clock stopped. */
void BM_VisualScriptBuild_Engine(benchmark::State &state) {
	setup_types();
	check_built(state, build_script(fresh_nodes()));
	Ref<VisualScript> vs;
	for (auto _ : state) {
		state.PauseTiming();
		vs = Ref<VisualScript>();
		const Vector<Ref<VisualScriptNode>> nodes = fresh_nodes();
		state.ResumeTiming();
		vs = build_script(nodes);
		benchmark::DoNotOptimize(vs.ptr());
	}
}

void BM_VisualScriptBuild_Floor(benchmark::State &state) {
	std::unique_ptr<FloorGraph> graph;
	for (auto _ : state) {
		state.PauseTiming();
		graph.reset(new FloorGraph);
		state.ResumeTiming();
		build_floor(*graph, false);
		benchmark::DoNotOptimize(graph->links.size());
	}
}

Dictionary copy_of(const Dictionary &p_dict) {
	Dictionary copy;
	const Array keys = p_dict.keys();
	for (int i = 0; i < keys.size(); i++)
		copy[keys[i]] = p_dict[keys[i]];
	return copy;
}

/* Each load hands `_set_data` a copy of the stored dictionary whose node
 * entries are fresh nodes, as a loader that has just created them would. */
void BM_VisualScriptLoad_Engine(benchmark::State &state) {
	setup_types();
	const Dictionary stored = build_script(fresh_nodes())->call("_get_data");
	const Array functions = stored["functions"];
	const Dictionary function = functions[0];
	const Array nodes = function["nodes"];
	{
		Ref<VisualScript> vs = memnew(VisualScript);
		vs->call("_set_data", stored);
		check_built(state, vs);
	}
	for (auto _ : state) {
		Array fresh;
		fresh.resize(nodes.size());
		for (int i = 0; i + 2 < nodes.size(); i += 3) {
			fresh[i] = nodes[i];
			fresh[i + 1] = nodes[i + 1];
			fresh[i + 2] = Ref<BenchChainNode>(memnew(BenchChainNode));
		}
		Dictionary f = copy_of(function);
		f["nodes"] = fresh;
		Array fs;
		fs.push_back(f);
		Dictionary data = copy_of(stored);
		data["functions"] = fs;
		Ref<VisualScript> vs = memnew(VisualScript);
		vs->call("_set_data", data);
		benchmark::DoNotOptimize(vs.ptr());
	}
}

/* Loading makes its nodes and lets the whole graph go each round. */
void BM_VisualScriptLoad_Floor(benchmark::State &state) {
	for (auto _ : state) {
		FloorGraph graph;
		build_floor(graph, true);
		benchmark::DoNotOptimize(graph.links.size());
	}
}

} // namespace

BENCHMARK(BM_VisualScriptBuild_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VisualScriptBuild_Floor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VisualScriptLoad_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VisualScriptLoad_Floor)->Unit(benchmark::kMicrosecond);
