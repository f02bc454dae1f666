/* The data nodes of visual scripts with fuzzed stored properties: the first
 * byte picks the node kind, then property records (fuzz/support/
 * property_records.h) set the node's properties in order; a record named
 * "@in" instead appends a step input. Every port description is asked, also
 * one past each end, and the node is instanced and stepped once. */
#include <cstdint>
#include <vector>

#include "fuzz/support/property_records.h"
#include "fuzz/support/visual_script_node_fuzz.h"
#include "modules/visual_script/visual_script_nodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static const char *const kinds[] = {
		"VisualScriptOperator",
		"VisualScriptConstant",
		"VisualScriptBasicTypeConstant",
		"VisualScriptMathConstant",
		"VisualScriptGlobalConstant",
		"VisualScriptClassConstant",
		"VisualScriptEngineSingleton",
		"VisualScriptLocalVar",
		"VisualScriptLocalVarSet",
		"VisualScriptIndexGet",
		"VisualScriptIndexSet",
		"VisualScriptConstructor",
		"VisualScriptDeconstruct",
		"VisualScriptComment",
	};
	Ref<VisualScriptNode> node = fuzz_visual_script_node(kinds, p_data, p_size);
	if (node.is_null())
		return 0;

	std::vector<Variant> in;
	for_each_property_record(p_data + 1, p_size - 1, Variant(), [&](const String &p_name, const Variant &p_value) {
		if (p_name == "@in")
			in.push_back(p_value);
		else
			node->set(p_name, p_value);
	});

	List<PropertyInfo> props;
	node->get_property_list(&props);
	node->get_caption();
	node->get_text();
	const int input_count = node->get_input_value_port_count();
	const int output_count = node->get_output_value_port_count();
	for (int i = -1; i <= input_count; i++)
		node->get_input_value_port_info(i);
	for (int i = -1; i <= output_count; i++)
		node->get_output_value_port_info(i);
	for (int i = 0; i < node->get_output_sequence_port_count(); i++)
		node->get_output_sequence_port_text(i);

	in.resize(size_t(input_count) + 1);
	std::vector<const Variant *> inputs;
	for (Variant &v : in)
		inputs.push_back(&v);
	std::vector<Variant> out(size_t(output_count) + 1);
	std::vector<Variant *> outputs;
	for (Variant &v : out)
		outputs.push_back(&v);
	VisualScriptNodeInstance *instance = node->instance(nullptr);
	std::vector<Variant> memory(size_t(instance->get_working_memory_size()) + 1);
	Variant::CallError error;
	String error_text;
	instance->step(inputs.data(), outputs.data(), VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE, memory.data(), error, error_text);
	memdelete(instance);
	return 0;
}
