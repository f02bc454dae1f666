/* The expression node of visual scripts on arbitrary text: the first byte
 * picks how many of the four inputs (a, b, c, d) the node declares, the rest
 * is the expression. It is compiled and, when it compiles, evaluated over
 * fixed input values. */
#include <cstdint>
#include <cstdlib>

#include "core/print_string.h"
#include "fuzz/support/fuzz_scene.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script_expression.h"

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

	const int input_count = p_data[0] % 5;
	String text;
	text.parse_utf8((const char *)p_data + 1, int(p_size - 1));

	Ref<VisualScriptExpression> node = memnew(VisualScriptExpression);
	node->set("input_count", input_count);
	node->set("expression", text);
	if (node->_compile_expression())
		return 0;

	Array list;
	list.push_back(1);
	list.push_back("two");
	const Variant values[4] = { Variant(2), Variant(3.5), Variant("text"), Variant(list) };
	const Variant *inputs[4] = { &values[0], &values[1], &values[2], &values[3] };
	Variant result;
	Variant *outputs[1] = { &result };
	Variant::CallError error;
	String error_text;
	VisualScriptNodeInstance *instance = node->instance(nullptr);
	instance->step(inputs, outputs, VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE, nullptr, error, error_text);
	memdelete(instance);
	return 0;
}
