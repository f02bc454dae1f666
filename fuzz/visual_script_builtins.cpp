/* The built-in functions of visual scripts on values from arbitrary bytes:
 * the first byte picks the function (the number past the table included),
 * the rest is one text that "str2var" parses, one byte array that
 * "bytes2var" decodes, and the encoded values the other functions take as
 * their inputs. Every function runs on them, and its result goes back
 * through the text and byte forms. */
#include <cstdint>
#include <cstdlib>

#include "core/io/marshalls.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_scene.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script_builtin_funcs.h"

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

	typedef VisualScriptBuiltinFunc VSB;
	const VSB::BuiltinFunc func = VSB::BuiltinFunc(p_data[0] % (VSB::FUNC_MAX + 1));
	const uint8_t *rest = p_data + 1;
	const int rest_size = int(p_size - 1);

	Variant inputs[3];
	if (func == VSB::FUNC_STR2VAR) {
		String text;
		text.parse_utf8((const char *)rest, rest_size);
		inputs[0] = text;
	} else if (func == VSB::FUNC_BYTES2VAR) {
		ByteArray bytes;
		bytes.resize(rest_size);
		for (int i = 0; i < rest_size; i++)
			bytes.set(i, rest[i]);
		inputs[0] = bytes;
	} else {
		int at = 0;
		for (int i = 0; i < 3 && at < rest_size; i++) {
			int used = 0;
			if (decode_variant(inputs[i], rest + at, rest_size - at, &used) != OK || used <= 0)
				break;
			at += used;
		}
	}

	const Variant *pointers[3] = { &inputs[0], &inputs[1], &inputs[2] };
	Variant result;
	Variant::CallError error;
	error.error = Variant::CallError::CALL_OK;
	String error_text;
	VSB::exec_func(func, pointers, &result, error, error_text);

	// Whatever came out goes through both stored forms.
	const Variant *result_pointer[1] = { &result };
	Variant text;
	VSB::exec_func(VSB::FUNC_VAR2STR, result_pointer, &text, error, error_text);
	Variant bytes;
	VSB::exec_func(VSB::FUNC_VAR2BYTES, result_pointer, &bytes, error, error_text);
	return 0;
}
