/* Outside stored shader graphs through ShaderGraph::_set_data, then code
 * generation. The input is a value in the binary encoding (a dictionary goes
 * in as it is, any other value as the whole "shaders" entry), or when it does
 * not decode, a stored graph of every node type whose values the bytes
 * overwrite: each pair of bytes picks a place in the flat arrays and a
 * replacement (ids, types and slots around the tables' ends, names, nested
 * arrays). Nothing may crash or read outside the slot tables; a load that
 * went through leaves no update pending, and its stored form loads again to
 * the same text. */
#include <cstdint>
#include <cstdlib>

#include "core/io/marshalls.h"
#include "core/message_queue.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/resources/shader_graph.h"

namespace {

typedef ShaderGraph SG;

/* A graph with one node of every type in the fragment graph, a few
 * connections and defaults, in its stored form. */
Dictionary base_data() {
	Ref<SG> g = memnew(MaterialShaderGraph);
	for (int t = SG::NODE_SCALAR_CONST; t < SG::NODE_TYPE_MAX; t++) {
		if (t != SG::NODE_OUTPUT)
			g->node_add(SG::SHADER_TYPE_FRAGMENT, SG::NodeType(t), 2 + t);
	}
	g->connect_node(SG::SHADER_TYPE_FRAGMENT, 1, 0, 2 + SG::NODE_VEC_FUNC, 0);
	g->connect_node(SG::SHADER_TYPE_FRAGMENT, 2 + SG::NODE_VEC_FUNC, 0, 0, 0);
	g->connect_node(SG::SHADER_TYPE_FRAGMENT, 2 + SG::NODE_SCALAR_CONST, 0, 2 + SG::NODE_CURVE_MAP, 0);
	g->default_set_value(SG::SHADER_TYPE_FRAGMENT, 2 + SG::NODE_SCALAR_OP, 1, 2.5);
	g->node_add(SG::SHADER_TYPE_VERTEX, SG::NODE_XFORM_CONST, 5);
	g->connect_node(SG::SHADER_TYPE_VERTEX, 5, 0, 0, 8);
	return g->_get_data();
}

Variant replacement(uint8_t p_pick) {
	switch (p_pick % 12) {
		case 0: return Variant();
		case 1: return int(p_pick) - 128;
		case 2: return SG::NODE_TYPE_MAX + p_pick % 3 - 1;
		case 3: return 0x7FFFFFFF;
		case 4: return String("a\nb");
		case 5: return String("name");
		case 6: return Array();
		case 7: return 1e30;
		case 8: {
			Array triple;
			triple.push_back(int(p_pick % 4));
			triple.push_back(int(p_pick % 7) - 1);
			triple.push_back(int(p_pick % 5));
			return triple;
		}
		case 9: return Vector2(p_pick, -1);
		case 10: return int(p_pick % 40);
		default: return -0.5;
	}
}

Dictionary mutated(const uint8_t *p_data, size_t p_size) {
	Dictionary d = base_data();
	Array shaders = d["shaders"];
	// Arrays are copy-on-write: every change is written back.
	for (size_t i = 0; i + 2 < p_size; i += 3) {
		const int which = p_data[i] % 3;
		Array graph = shaders[which];
		if (graph.empty())
			continue;
		int place = (p_data[i] / 3 * 256 + p_data[i + 1]) % graph.size();
		if (place % 6 == 5 && p_data[i + 2] & 1) {
			// Inside a slot list: replace one of its values.
			Array conns = graph[place];
			if (!conns.empty())
				conns[(p_data[i + 2] >> 1) % conns.size()] = replacement(p_data[i + 2] >> 3);
			graph[place] = conns;
		} else {
			graph[place] = replacement(p_data[i + 2]);
		}
		shaders[which] = graph;
	}
	d["shaders"] = shaders;
	return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool up = [] {
		fuzz_scene_up();
		if (!MessageQueue::get_singleton())
			memnew(MessageQueue);
		_print_line_enabled = false;
		_print_error_enabled = false;
		return true;
	}();
	(void)up;
	if (p_size > 4096)
		return 0;

	Dictionary data;
	Variant decoded;
	if (decode_variant(decoded, p_data, int(p_size)) == OK) {
		if (decoded.get_type() == Variant::DICTIONARY) {
			data = decoded;
		} else {
			data["shaders"] = decoded;
		}
	} else {
		data = mutated(p_data, p_size);
	}

	Ref<SG> graph = memnew(MaterialShaderGraph);
	graph->_set_data(data);
	MessageQueue::get_singleton()->flush();
	fuzz_check(!graph->is_update_pending());

	// What was kept (a cut load keeps part) stores and loads again to the same texts.
	graph->_update_shader();
	Ref<SG> again = memnew(MaterialShaderGraph);
	again->_set_data(graph->_get_data());
	fuzz_check(again->get_vertex_code() == graph->get_vertex_code());
	fuzz_check(again->get_fragment_code() == graph->get_fragment_code());
	fuzz_check(again->get_light_code() == graph->get_light_code());
	MessageQueue::get_singleton()->flush();
	return 0;
}
