/* The flow-control, type-cast, input-filter and expression nodes of visual
 * scripts with fuzzed properties: the first byte picks the node kind, then
 * each record is a name (a length byte and its bytes) and an encoded value,
 * set on the node in order. The node is then instanced and stepped once with
 * NIL inputs (and an input event on the filter). */
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/io/marshalls.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_scene.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script_expression.h"
#include "modules/visual_script/visual_script_flow_control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = [] {
		fuzz_scene_up();
		register_visual_script_types();
		_print_line_enabled = false;
		return true;
	}();
	(void)ready;
	if (p_size < 1 || p_size > (1 << 16))
		return 0;

	static const char *const kinds[] = {
		"VisualScriptReturn",
		"VisualScriptCondition",
		"VisualScriptWhile",
		"VisualScriptIterator",
		"VisualScriptSequence",
		"VisualScriptSwitch",
		"VisualScriptInputFilter",
		"VisualScriptTypeCast",
		"VisualScriptExpression",
	};
	const int kind_count = int(sizeof(kinds) / sizeof(kinds[0]));
	Object *created = ObjectTypeDB::instance(kinds[p_data[0] % kind_count]);
	if (!created)
		return 0;
	Ref<VisualScriptNode> node = created->cast_to<VisualScriptNode>();
	if (node.is_null())
		return 0;

	size_t at = 1;
	while (at < p_size) {
		size_t name_size = p_data[at++];
		if (name_size > p_size - at)
			break;
		String name;
		name.parse_utf8((const char *)p_data + at, int(name_size));
		at += name_size;
		Variant value;
		int used = 0;
		if (decode_variant(value, p_data + at, int(p_size - at), &used) != OK || used <= 0)
			break;
		at += size_t(used);
		node->set(name, value);
	}

	InputEvent event;
	event.type = InputEvent::KEY;
	event.key.pressed = true;
	std::vector<Variant> in(size_t(node->get_input_value_port_count()) + 1);
	in[0] = event;
	std::vector<const Variant *> inputs;
	for (Variant &v : in)
		inputs.push_back(&v);
	std::vector<Variant> out(size_t(node->get_output_value_port_count()) + 1);
	std::vector<Variant *> outputs;
	for (Variant &v : out)
		outputs.push_back(&v);
	VisualScriptNodeInstance *instance = node->instance(nullptr);
	std::vector<Variant> memory(size_t(instance->get_working_memory_size()) + 1);
	Variant::CallError error;
	String error_text;
	instance->step(inputs.data(), outputs.data(), VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE, memory.data(), error, error_text);
	instance->step(inputs.data(), outputs.data(), VisualScriptNodeInstance::START_MODE_CONTINUE_SEQUENCE, memory.data(), error, error_text);
	for (int i = 0; i < node->get_output_sequence_port_count() && i < 64; i++)
		node->get_output_sequence_port_text(i);
	List<PropertyInfo> props;
	node->get_property_list(&props);
	memdelete(instance);
	return 0;
}
