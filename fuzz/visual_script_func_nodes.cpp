/* The call, property, signal and member-variable nodes of visual scripts
 * with fuzzed stored properties: the first byte picks the node kind, then
 * each record is a property name (a length byte and its bytes) and an
 * encoded value, set on the node in order (the argument and type caches
 * included). Every description is then asked for, and the node runs once in
 * a script on a test owner with a child and a member variable. Method and
 * property names are kept to a harmless few, so a fuzzed graph never frees
 * its owner or writes files through a singleton. */
#include <cstdint>
#include <cstdlib>

#include "fuzz/support/visual_script_node_fuzz.h"
#include "modules/visual_script/visual_script_func_nodes.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "scene/main/node.h"

namespace {

const char *const safe_methods[] = { "get_name", "get_child_count", "set_name", "has", "length", "rotated", "get_node", "emit_signal", "mystery" };
const char *const safe_properties[] = { "name", "x", "y", "scancode", "count", "ghost" };

template <int N>
bool listed(const char *const (&p_list)[N], const StringName &p_name) {
	for (const char *name : p_list) {
		if (p_name == StringName(name))
			return true;
	}
	return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static const char *const kinds[] = {
		"VisualScriptFunctionCall",
		"VisualScriptPropertySet",
		"VisualScriptPropertyGet",
		"VisualScriptEmitSignal",
		"VisualScriptVariableGet",
		"VisualScriptVariableSet",
	};
	Ref<VisualScriptNode> node = fuzz_visual_script_node(kinds, p_data, p_size);
	if (node.is_null())
		return 0;

	Ref<VisualScript> script = memnew(VisualScript);
	script->set_instance_base_type("Node");
	script->add_variable("count", 0);
	script->add_custom_signal("hit");
	script->custom_signal_add_argument("hit", Variant::INT, "amount");
	script->add_function("f");
	Ref<VisualScriptFunction> entry = memnew(VisualScriptFunction);
	script->add_node("f", 0, entry);
	script->add_node("f", 1, node);

	fuzz_set_inline_records(node, p_data, p_size, 1);

	for (int i = 0; i < node->get_input_value_port_count() && i < 64; i++)
		node->get_input_value_port_info(i);
	for (int i = 0; i < node->get_output_value_port_count() && i < 64; i++)
		node->get_output_value_port_info(i);
	for (int i = 0; i < node->get_output_sequence_port_count() && i < 64; i++)
		node->get_output_sequence_port_text(i);
	node->get_caption();
	node->get_text();
	List<PropertyInfo> props;
	node->get_property_list(&props);

	VisualScriptFunctionCall *call = node->cast_to<VisualScriptFunctionCall>();
	if (call && (!listed(safe_methods, call->get_function()) || call->get_rpc_call_mode() != VisualScriptFunctionCall::RPC_CALL_MODE_DISABLED))
		return 0;
	VisualScriptPropertySet *set = node->cast_to<VisualScriptPropertySet>();
	if (set && !listed(safe_properties, set->get_property()))
		return 0;
	if (node->has_input_sequence_port())
		script->sequence_connect("f", 0, 0, 1);

	Node *owner = memnew(Node);
	Node *child = memnew(Node);
	child->set_name("Child");
	owner->add_child(child);
	owner->set_script(script.get_ref_ptr());
	Variant::CallError error;
	owner->call("f", nullptr, 0, error);
	memdelete(owner);
	return 0;
}
