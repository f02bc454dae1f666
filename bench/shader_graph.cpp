/* Shader graph regeneration: a whole run of the generator over acyclic
 * fragment graphs (chains in id order, chains against id order, wide fans)
 * beside the same text emitted by plain std::string appends in a
 * precomputed topological order; and a cyclic 3,000-node graph, which the
 * generator must answer at once. The peer's text is checked equal to the
 * engine's once before timing. Then loading a stored 1,000-node graph
 * through _set_data beside decoding the same value and regenerating the
 * graph built directly, and the curve map's forward-differenced plot beside
 * the same cubic evaluated at every sample. */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bench/support/scene_setup.h"
#include "core/io/marshalls.h"
#include "core/math/math_funcs.h"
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

/* ---- loading a stored graph */

/* A chain of 1,000 nodes of five kinds in id order, each with a default. */
Ref<SG> stored_chain() {
	Ref<SG> g = memnew(MaterialShaderGraph);
	const int n = 1000;
	const SG::NodeType kinds[] = { SG::NODE_VEC_FUNC, SG::NODE_VEC_OP, SG::NODE_VEC_SCALAR_OP, SG::NODE_RGB_OP, SG::NODE_XFORM_VEC_MULT };
	for (int i = 0; i < n; i++) {
		const int id = 2 + i;
		const SG::NodeType kind = kinds[i % 5];
		g->node_add(FRG, kind, id);
		const int slot = kind == SG::NODE_XFORM_VEC_MULT ? 1 : 0;
		g->connect_node(FRG, i == 0 ? 1 : id - 1, 0, id, slot);
		if (kind == SG::NODE_VEC_SCALAR_OP)
			g->default_set_value(FRG, id, 1, 2.0);
		else if (kind != SG::NODE_VEC_FUNC)
			g->default_set_value(FRG, id, 1 - slot, Vector3(0.5, 0.25, 1));
	}
	g->connect_node(FRG, 2 + n - 1, 0, 0, 0);
	g->_update_shader();
	return g;
}

std::vector<uint8_t> encoded(const Variant &p_value) {
	int len = 0;
	encode_variant(p_value, nullptr, len);
	std::vector<uint8_t> bytes(len);
	encode_variant(p_value, bytes.data(), len);
	return bytes;
}

void BM_ShaderGraph_Load1000(benchmark::State &state) {
	bench_scene_setup();
	Ref<SG> built = stored_chain();
	const std::vector<uint8_t> bytes = encoded(built->_get_data());
	Ref<SG> g = memnew(MaterialShaderGraph);
	for (auto _ : state) {
		Variant data;
		decode_variant(data, bytes.data(), int(bytes.size()));
		g->_set_data(data);
	}
	if (g->get_fragment_code() != built->get_fragment_code())
		state.SkipWithError("the loaded graph generates another text");
}
BENCHMARK(BM_ShaderGraph_Load1000)->Unit(benchmark::kMillisecond);

void BM_ShaderGraph_Load1000Peer(benchmark::State &state) {
	bench_scene_setup();
	Ref<SG> built = stored_chain();
	const std::vector<uint8_t> bytes = encoded(built->_get_data());
	for (auto _ : state) {
		Variant data;
		decode_variant(data, bytes.data(), int(bytes.size()));
		benchmark::DoNotOptimize(data);
		built->_update_shader();
	}
}
BENCHMARK(BM_ShaderGraph_Load1000Peer)->Unit(benchmark::kMillisecond);

/* ---- baking a curve map */

DVector<Vector2> s_curve() {
	DVector<Vector2> points;
	for (const Vector2 &p : { Vector2(0.2, 0.05), Vector2(0.4, 0.3), Vector2(0.6, 0.7), Vector2(0.8, 0.95) })
		points.push_back(p);
	return points;
}

void BM_ShaderGraph_CurveBake(benchmark::State &state) {
	const DVector<Vector2> points = s_curve();
	uint8_t table[SG::CURVE_TEXELS];
	for (auto _ : state) {
		SG::fill_curve_map(points, table);
		benchmark::DoNotOptimize(table);
	}
}
BENCHMARK(BM_ShaderGraph_CurveBake)->Unit(benchmark::kMicrosecond);

/* The peer: the same segments, each cubic evaluated by Horner's rule at every
 * one of its 1,021 samples, quantised and written as the plot does. */
void peer_curve(const DVector<Vector2> &p_points, uint8_t *r_table) {
	bool marks[SG::CURVE_TEXELS] = {};
	std::fill(r_table, r_table + SG::CURVE_TEXELS, 0);
	const int n = p_points.size();
	std::vector<Vector2> p = { Vector2(), Vector2() };
	for (int i = 0; i < n; i++)
		p.push_back(p_points[i]);
	p.push_back(Vector2(1, 1));
	p.push_back(Vector2(1, 1));
	for (size_t s = 0; s + 3 < p.size(); s++) {
		double cx[4], cy[4];
		const Vector2 &p0 = p[s], &p1 = p[s + 1], &p2 = p[s + 2], &p3 = p[s + 3];
		cx[0] = 255 * (-0.5 * p0.x + 1.5 * p1.x - 1.5 * p2.x + 0.5 * p3.x);
		cx[1] = 255 * (p0.x - 2.5 * p1.x + 2 * p2.x - 0.5 * p3.x);
		cx[2] = 255 * (-0.5 * p0.x + 0.5 * p2.x);
		cx[3] = 255 * p1.x;
		cy[0] = 255 * (-0.5 * p0.y + 1.5 * p1.y - 1.5 * p2.y + 0.5 * p3.y);
		cy[1] = 255 * (p0.y - 2.5 * p1.y + 2 * p2.y - 0.5 * p3.y);
		cy[2] = 255 * (-0.5 * p0.y + 0.5 * p2.y);
		cy[3] = 255 * p1.y;
		int last_x = -1, last_y = -1;
		for (int i = 0; i <= SG::CURVE_STEPS; i++) {
			const double t = double(i) / SG::CURVE_STEPS;
			const double x = ((cx[0] * t + cx[1]) * t + cx[2]) * t + cx[3];
			const double y = ((cy[0] * t + cy[1]) * t + cy[2]) * t + cy[3];
			const int qx = int(std::min(255.0, std::max(0.0, Math::round(x))));
			const int qy = int(std::min(255.0, std::max(0.0, Math::round(y))));
			if (qx != last_x || qy != last_y) {
				marks[qx] = true;
				r_table[qx] = uint8_t(qy);
			}
			last_x = qx;
			last_y = qy;
		}
	}
	uint8_t carried = 0;
	for (int x = 0; x < SG::CURVE_TEXELS; x++) {
		if (marks[x])
			carried = r_table[x];
		else
			r_table[x] = carried;
	}
}

void BM_ShaderGraph_CurveBakePeer(benchmark::State &state) {
	const DVector<Vector2> points = s_curve();
	uint8_t table[SG::CURVE_TEXELS];
	uint8_t engine[SG::CURVE_TEXELS];
	SG::fill_curve_map(points, engine);
	peer_curve(points, table);
	for (int k = 0; k < SG::CURVE_TEXELS; k++) {
		if (std::abs(int(table[k]) - int(engine[k])) > 1) {
			state.SkipWithError("the peer's table differs from the plot by more than one step");
			return;
		}
	}
	for (auto _ : state) {
		peer_curve(points, table);
		benchmark::DoNotOptimize(table);
	}
}
BENCHMARK(BM_ShaderGraph_CurveBakePeer)->Unit(benchmark::kMicrosecond);

} // namespace
