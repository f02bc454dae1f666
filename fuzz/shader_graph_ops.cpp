/* A byte stream as a sequence of shader graph operations with arbitrary
 * arguments (graph indexes, node types, ids and slots out of range among
 * them), then a message-queue flush that runs the generator, once over the
 * checked model and once more after a few unchecked connections, as stored
 * data may hold them; every node type's own code runs. Nothing may
 * crash, read out of bounds or take unbounded time; a generated run always
 * leaves no update pending. */
#include <cmath>
#include <cstdint>

#include "core/message_queue.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/resources/shader_graph.h"

namespace {

typedef ShaderGraph SG;

/* Reads the operation stream; past its end every read is 0. */
class Reader {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;

public:
	Reader(const uint8_t *p_data, size_t p_size)
	    : data(p_data), size(p_size) {}
	bool done() const { return pos >= size; }
	uint8_t byte() { return pos < size ? data[pos++] : 0; }
	int small() { return int(int8_t(byte())) / 8; } // ids and slots around zero
	SG::ShaderType graph() { return SG::ShaderType(int(byte() % 5) - 1); }
	float real() {
		const float table[] = { 0, 0.5f, -1, 2.7f, -0.5f, 1e30f, NAN, INFINITY, 3, 7.9f };
		return table[byte() % (sizeof(table) / sizeof(table[0]))];
	}
	Variant value() {
		switch (byte() % 8) {
			case 0: return Variant();
			case 1: return real();
			case 2: return Vector3(real(), real(), real());
			case 3: return Color(real(), real(), real());
			case 4: {
				Transform t;
				t.origin = Vector3(real(), 1, real());
				return t;
			}
			case 5: return String("x");
			case 6: {
				Array a;
				a.push_back(small());
				return a;
			}
			default: return small();
		}
	}
};

void apply(SG *p_graph, Reader &r) {
	switch (r.byte() % 18) {
		case 0: p_graph->node_add(r.graph(), SG::NodeType(int(r.byte() % 40) - 2), r.small()); break;
		case 1: p_graph->node_remove(r.graph(), r.small()); break;
		case 2: p_graph->connect_node(r.graph(), r.small(), r.small(), r.small(), r.small()); break;
		case 3: p_graph->disconnect_node(r.graph(), r.small(), r.small(), r.small(), r.small()); break;
		case 4: p_graph->default_set_value(r.graph(), r.small(), r.small(), r.value()); break;
		case 5: p_graph->default_get_value(r.graph(), r.small(), r.small()); break;
		case 6: p_graph->clear(r.graph()); break;
		case 7: p_graph->scalar_op_node_set_op(r.graph(), r.real(), SG::ScalarOp(r.small())); break;
		case 8: p_graph->scalar_func_node_set_function(r.graph(), r.small(), SG::ScalarFunc(r.small())); break;
		case 9: p_graph->texture_node_set_filter_strength(r.graph(), r.real(), r.real()); break;
		case 10: p_graph->texture_node_get_filter_size(r.graph(), r.small()); break;
		case 11: p_graph->input_node_set_name(r.graph(), r.small(), r.byte() % 2 ? "Tex" : "9x"); break;
		case 12: {
			Dictionary state;
			state["pos"] = r.value();
			state["param1"] = r.value();
			state["param2"] = r.value();
			Array keys;
			keys.push_back(r.small());
			state["default_keys"] = keys;
			p_graph->node_set_state(r.graph(), r.small(), r.byte() % 4 ? Variant(state) : r.value());
		} break;
		case 13: p_graph->node_get_state(r.graph(), r.small()); break;
		case 14: {
			DVector<Color> colors;
			DVector<real_t> offsets;
			int count = r.byte() % 3;
			for (int i = 0; i < count; i++) {
				colors.push_back(Color(r.real(), 0, 0));
				offsets.push_back(r.real());
			}
			if (r.byte() % 2)
				offsets.push_back(0);
			p_graph->color_ramp_node_set_ramp(r.graph(), r.small(), colors, offsets);
		} break;
		case 15: p_graph->vec_const_node_set_value(r.graph(), r.small(), Vector3(r.real(), r.real(), r.real())); break;
		case 16: p_graph->node_set_pos(r.graph(), r.small(), Vector2(r.real(), r.real())); break;
		default: p_graph->generate_ids(r.graph(), r.byte() % 8); break;
	}
}

/* Unchecked connections, as a stored graph may hold them. */
class RawGraph : public MaterialShaderGraph {
public:
	void raw_connect(Reader &r) {
		SG::ShaderType type = SG::ShaderType(r.byte() % 3);
		int dst = r.small();
		if (!shader[type].node_map.has(dst))
			return;
		SourceSlot source;
		source.id = r.small();
		source.slot = r.small();
		shader[type].node_map[dst].connections[r.small()] = source;
	}
};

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

	Reader r(p_data, p_size);
	Ref<RawGraph> graph = memnew(RawGraph);
	int ops = 0;
	while (!r.done() && ops++ < 512) {
		if (r.byte() == 0xff)
			break;
		apply(graph.ptr(), r);
	}
	MessageQueue::get_singleton()->flush();
	fuzz_check(!graph->is_update_pending());

	for (int i = 0; i < 4 && !r.done(); i++)
		graph->raw_connect(r);
	graph->node_set_pos(SG::SHADER_TYPE_VERTEX, 0, Vector2());
	MessageQueue::get_singleton()->flush();
	fuzz_check(!graph->is_update_pending());
	return 0;
}
