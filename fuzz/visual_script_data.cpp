/* Arbitrary stored "data" values into a visual script, the way a resource
 * file hands them over: the bytes are decoded as a value (decode_variant,
 * which never makes objects); a Dictionary is set as it is, any other value
 * as each of the four tables. The script then writes its stored form, which
 * always loads back into a fresh script to the same tables. */
#include <cstdint>

#include "core/io/marshalls.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script.h"

namespace {

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (fuzz_core_up(), _print_line_enabled = false, register_visual_script_types(), true);
	(void)ready;
	if (p_size > 20000)
		return 0;
	Variant value;
	if (decode_variant(value, p_data, (int)p_size) != OK)
		return 0;
	Dictionary data;
	if (value.get_type() == Variant::DICTIONARY) {
		data = value;
	} else {
		data["base_type"] = value;
		data["variables"] = value;
		data["signals"] = value;
		data["functions"] = value;
	}

	Ref<VisualScript> vs = memnew(VisualScript);
	vs->call("_set_data", data);
	Dictionary stored = vs->call("_get_data");
	int available = vs->get_available_id();
	fuzz_check(available >= -1);

	Ref<VisualScript> again = memnew(VisualScript);
	again->call("_set_data", stored);
	fuzz_check(again->get_available_id() == available);
	Dictionary restored = again->call("_get_data");
	fuzz_check(Array(restored["functions"]).size() == Array(stored["functions"]).size());
	fuzz_check(Array(restored["variables"]).size() == Array(stored["variables"]).size());
	fuzz_check(Array(restored["signals"]).size() == Array(stored["signals"]).size());
	return 0;
}
