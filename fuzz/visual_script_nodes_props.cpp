/* The flow-control, type-cast, input-filter and expression nodes of visual
 * scripts with fuzzed properties: the first byte picks the node kind, then
 * each record is a name (a length byte and its bytes) and an encoded value,
 * set on the node in order. The node is then instanced and stepped once with
 * NIL inputs (and an input event on the filter). */
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/support/visual_script_node_fuzz.h"
#include "modules/visual_script/visual_script_expression.h"
#include "modules/visual_script/visual_script_flow_control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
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
	Ref<VisualScriptNode> node = fuzz_visual_script_node(kinds, p_data, p_size);
	if (node.is_null())
		return 0;

	fuzz_set_inline_records(node, p_data, p_size, 1);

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
