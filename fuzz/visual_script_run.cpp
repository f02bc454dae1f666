/* Visual scripts from arbitrary bytes, run: the bytes are a text resource
 * read as the project file res://fuzz.vs (the trusted case) with the test
 * node kinds registered; a script that loads is instanced on a plain Object
 * and every function is called with the right number of arguments and with
 * one too many, under a step budget the harness sets for each call (a
 * function whose flow leads back into an entry node, which spends none, is
 * left uncalled). Once dropped, nothing the input made is left. */
#include <cstdint>
#include <cstdlib>

#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "fuzz/support/memory_file.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "scene/resources/scene_format_text.h"
#include "tests/support/visual_script_test_nodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = [] {
		fuzz_scene_up();
		register_visual_script_types();
		register_test_visual_script_nodes();
		_print_line_enabled = false;
		return true;
	}();
	(void)ready;
	if (p_size > (1 << 16))
		return 0;
	FuzzAllReleased released;

	Ref<ResourceInteractiveLoaderText> ril = memnew(ResourceInteractiveLoaderText);
	ril->set_restricted(false);
	ril->set_source_path("res://fuzz.vs");
	ril->open(memnew(MemoryFile(p_data, p_size)));
	Error err = OK;
	for (int i = 0; i < 1000000 && err == OK; i++)
		err = ril->poll();
	if (err == OK)
		abort(); // more steps than any file of this size holds
	Ref<VisualScript> vs = ril->get_resource();
	if (vs.is_null())
		return 0;

	Object *owner = memnew(Object);
	owner->set_script(vs.get_ref_ptr());
	List<StringName> functions;
	vs->get_function_list(&functions);
	const Variant argument = int64_t(p_size % 7);
	const Variant *args[VisualScriptFunction::MAX_ARGUMENTS + 1];
	for (int i = 0; i <= VisualScriptFunction::MAX_ARGUMENTS; i++)
		args[i] = &argument;
	for (const List<StringName>::Element *E = functions.front(); E; E = E->next()) {
		// Entry nodes spend no budget: a flow back into one could spin forever unseen.
		List<VisualScript::SequenceConnection> links;
		vs->get_sequence_connection_list(E->get(), &links);
		bool into_entry = false;
		for (const List<VisualScript::SequenceConnection>::Element *L = links.front(); L; L = L->next()) {
			Ref<VisualScriptNode> to = vs->get_node(E->get(), L->get().to_node());
			into_entry = into_entry || (to.is_valid() && to->cast_to<VisualScriptFunction>());
		}
		if (into_entry)
			continue;
		MethodInfo mi = vs->get_method_info(E->get());
		int count = mi.arguments.size();
		if (count > VisualScriptFunction::MAX_ARGUMENTS)
			count = VisualScriptFunction::MAX_ARGUMENTS;
		for (int extra = 0; extra < 2; extra++) {
			test_vs_step_budget() = 20000;
			Variant::CallError ce;
			Variant ret = owner->call(E->get(), args, count + extra, ce);
			if (extra && ce.error == Variant::CallError::CALL_OK && count < VisualScriptFunction::MAX_ARGUMENTS)
				abort(); // one argument too many must be refused
			// A state that comes back is resumed once, or released unresumed.
			Ref<VisualScriptFunctionState> state = ret;
			if (state.is_valid() && (p_size & 1))
				state->resume(Array());
		}
	}
	test_vs_step_budget() = -1;
	owner->set_script(RefPtr());
	memdelete(owner);
	return 0;
}
