/* Shader graph regeneration: a whole run of the generator over acyclic
 * fragment graphs (chains in id order, chains against id order, wide fans)
 * beside the same text emitted by plain std::string appends in a
 * precomputed topological order; and a cyclic 3,000-node graph, which the
 * generator must answer at once. The peer's text is checked equal to the
 * engine's once before timing. */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/scene_setup.h"
#include "scene/resources/shader_graph.h"

namespace {

typedef ShaderGraph SG;
const SG::ShaderType FRG = SG::SHADER_TYPE_FRAGMENT;

enum Shape {
	CHAIN, // node k reads node k-1
	REVERSED_CHAIN, // node k reads node k+1: the exchange ordering's long case
	FAN, // every node reads one source, its second input unconnected
};

/* One node as the peer emits it, in visit order; id 0 is the output node. */
struct PeerNode {
	int id;
	int source; // the node read from (1: the input node's "Vertex")
	bool sum;
};

struct Case {
	Ref<SG> graph;
	std::vector<PeerNode> order; // topological, as the generator visits
	int last = 0; // the node the output reads
};

Case build(Shape p_shape, int p_nodes) {
	Case c;
	c.graph = Ref<SG>(memnew(MaterialShaderGraph));
	SG *g = c.graph.ptr();
	const int first = 2, end = 2 + p_nodes;
	for (int id = first; id < end; id++)
		g->node_add(FRG, p_shape == FAN ? SG::NODE_VEC_OP : SG::NODE_VEC_FUNC, id);
	switch (p_shape) {
		case CHAIN:
			for (int id = first; id < end; id++) {
				g->connect_node(FRG, id == first ? 1 : id - 1, 0, id, 0);
				c.order.push_back({ id, id == first ? 1 : id - 1, false });
			}
			c.last = end - 1;
			c.order.push_back({ 0, c.last, false });
			break;
		case REVERSED_CHAIN:
			for (int id = end - 1; id >= first; id--) {
				g->connect_node(FRG, id == end - 1 ? 1 : id + 1, 0, id, 0);
				c.order.push_back({ id, id == end - 1 ? 1 : id + 1, false });
			}
			c.last = first;
			c.order.push_back({ 0, c.last, false });
			break;
		case FAN:
			// The output reads the first of the fan, so it is visited right after it.
			for (int id = first; id < end; id++) {
				g->connect_node(FRG, 1, 0, id, 0);
				c.order.push_back({ id, 1, true });
				if (id == first)
					c.order.push_back({ 0, first, false });
			}
			c.last = first;
			break;
	}
	g->connect_node(FRG, c.last, 0, 0, 0);
	g->_update_shader(); // the first run stores the nil defaults of the fan
	return c;
}

std::string peer_emit(const Case &p_case) {
	std::string text = "vec3 nd1sl0=VERTEX;\nvec3 DIFFUSE_OUT=vec3(0,0,0);\nfloat ALPHA_OUT=0;\n";
	for (const PeerNode &n : p_case.order) {
		std::string id = std::to_string(n.id);
		std::string source = "nd" + std::to_string(n.source) + "sl0";
		if (n.id == 0) {
			text += "DIFFUSE_OUT=" + source + ";\nDIFFUSE=DIFFUSE_OUT;\n";
		} else if (n.sum) {
			text += "vec3 nd" + id + "sl1def=vec3(0, 0, 0);\n";
			text += "vec3 nd" + id + "sl0=" + source + "+nd" + id + "sl1def;\n";
		} else {
			text += "vec3 nd" + id + "sl0=normalize(" + source + ");\n";
		}
	}
	return text;
}

void BM_ShaderGraph_Regenerate(benchmark::State &state) {
	bench_scene_setup();
	Case c = build(Shape(state.range(0)), int(state.range(1)));
	if (std::string(c.graph->get_fragment_code().utf8().get_data()) != peer_emit(c)) {
		state.SkipWithError("the peer's text differs from the generator's");
		return;
	}
	for (auto _ : state)
		c.graph->_update_shader();
	state.SetItemsProcessed(state.iterations() * state.range(1));
}

void BM_ShaderGraph_PeerStdString(benchmark::State &state) {
	bench_scene_setup();
	Case c = build(Shape(state.range(0)), int(state.range(1)));
	for (auto _ : state) {
		std::string text = peer_emit(c);
		benchmark::DoNotOptimize(text.data());
	}
	state.SetItemsProcessed(state.iterations() * state.range(1));
}

void shapes(benchmark::internal::Benchmark *b) {
	for (int shape : { CHAIN, REVERSED_CHAIN, FAN })
		for (int nodes : { 200, 500, 2000 })
			b->Args({ shape, nodes });
	b->ArgNames({ "shape", "nodes" });
	b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_ShaderGraph_Regenerate)->Apply(shapes);
BENCHMARK(BM_ShaderGraph_PeerStdString)->Apply(shapes);

void BM_ShaderGraph_Cyclic3000(benchmark::State &state) {
	bench_scene_setup();
	Ref<SG> g = memnew(MaterialShaderGraph);
	const int n = 3000;
	for (int i = 0; i < n; i++)
		g->node_add(FRG, SG::NODE_VEC_FUNC, 10 + i);
	for (int i = 0; i < n; i++)
		g->connect_node(FRG, 10 + i, 0, 10 + (i + 1) % n, 0);
	g->connect_node(FRG, 10, 0, 0, 0);
	for (auto _ : state)
		g->_update_shader();
	if (g->get_graph_error(FRG) != SG::GRAPH_ERROR_CYCLIC)
		state.SkipWithError("the ring was not found cyclic");
}
BENCHMARK(BM_ShaderGraph_Cyclic3000)->Unit(benchmark::kMillisecond);

} // namespace
