/* The visual script node registry with fuzzed paths: the first byte is the
 * length of a path, then the path in UTF-8 (a registered one, or a mutation
 * of one that reaches the path-reading factories), then records of a name
 * and an encoded value set on the node's properties. The node is described,
 * placed in a script run by a plain node, and its instance stepped once from
 * the start and once continuing, with NIL inputs. */
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/input_map.h"
#include "fuzz/support/visual_script_node_fuzz.h"
#include "main/input_default.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "scene/main/node.h"

namespace {

/* Kinds whose step calls any method or sets any property of the owner by
 * name: a stored graph may free its owner that way, which is the caller's
 * business, not the registry's. They are described, not stepped. */
bool steps_owner_methods(const Ref<VisualScriptNode> &p_node) {
	static const char *const kinds[] = { "VisualScriptFunctionCall", "VisualScriptPropertySet", "VisualScriptEmitSignal" };
	for (const char *kind : kinds) {
		if (p_node->get_type() == kind)
			return true;
	}
	return false;
}

void describe(const Ref<VisualScriptNode> &p_node) {
	p_node->get_caption();
	p_node->get_text();
	p_node->get_category();
	p_node->has_input_sequence_port();
	for (int i = 0; i < p_node->get_output_sequence_port_count() && i < 64; i++)
		p_node->get_output_sequence_port_text(i);
	for (int i = 0; i < p_node->get_input_value_port_count() && i < 64; i++)
		p_node->get_input_value_port_info(i);
	for (int i = 0; i < p_node->get_output_value_port_count() && i < 64; i++)
		p_node->get_output_value_port_info(i);
	List<PropertyInfo> props;
	p_node->get_property_list(&props);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static const char *const kinds[] = { "VisualScriptComment" };
	// Brings the types up and refuses empty or oversized inputs.
	if (fuzz_visual_script_node(kinds, p_data, p_size).is_null())
		return 0;
	static bool input_ready = [] {
		// The input singleton and its map, as the engine's start-up makes them.
		if (!InputMap::get_singleton())
			memnew(InputMap)->load_default();
		if (!Input::get_singleton())
			memnew(InputDefault);
		return true;
	}();
	(void)input_ready;
	size_t path_size = p_data[0];
	if (path_size > p_size - 1)
		return 0;
	String path;
	path.parse_utf8((const char *)p_data + 1, int(path_size));
	Ref<VisualScriptNode> node = VisualScriptLanguage::singleton->create_node_from_name(path);
	if (node.is_null())
		return 0;
	fuzz_set_inline_records(node, p_data, p_size, 1 + path_size);
	describe(node);

	Ref<VisualScript> vs = Ref<VisualScript>(memnew(VisualScript));
	vs->set_instance_base_type("Node");
	vs->add_function("f");
	vs->add_node("f", 0, Ref<VisualScriptNode>(memnew(VisualScriptFunction)));
	vs->add_node("f", 1, node);
	Node *owner = memnew(Node);
	owner->set_script(vs.get_ref_ptr());
	VisualScriptInstance *instance = static_cast<VisualScriptInstance *>(owner->get_script_instance());
	VisualScriptNodeInstance *stepped = instance ? instance->get_node_instance(1) : nullptr;
	if (stepped && !steps_owner_methods(node)) {
		std::vector<Variant> in(size_t(stepped->input_port_count) + 1);
		std::vector<const Variant *> inputs;
		for (Variant &v : in)
			inputs.push_back(&v);
		std::vector<Variant> out(size_t(stepped->output_port_count) + 1);
		std::vector<Variant *> outputs;
		for (Variant &v : out)
			outputs.push_back(&v);
		std::vector<Variant> memory(size_t(stepped->get_working_memory_size()) + 1);
		Variant::CallError error;
		String error_text;
		stepped->step(inputs.data(), outputs.data(), VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE, memory.data(), error, error_text);
		stepped->step(inputs.data(), outputs.data(), VisualScriptNodeInstance::START_MODE_CONTINUE_SEQUENCE, memory.data(), error, error_text);
	}
	memdelete(owner);
	return 0;
}
