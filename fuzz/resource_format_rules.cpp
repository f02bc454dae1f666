// The rules the savers and readers share, on outside data: a stored text's
// bytes read whole, and the keys of a dictionary decoded from the input
// checked for those a form would give back as one.
#include <cstddef>
#include <cstdint>

#include "core/io/marshalls.h"
#include "core/io/resource_format_rules.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"

namespace {

using namespace resource_format;

/* The bytes read whole: a text without zeros or a leading mark reads as the
 * plain decoder reads it, and so do bytes of which any run between zeros is
 * not UTF-8; otherwise each zero byte is a character 0, and a leading mark a
 * character of the text. */
void check_text(const uint8_t *p_data, size_t p_size) {
	const char *bytes = reinterpret_cast<const char *>(p_data);
	const int len = (int)p_size;
	String whole;
	const bool failed = parse_utf8_whole(whole, bytes, len);
	String plain;
	const bool plain_failed = plain.parse_utf8(bytes, len);
	const bool marked = p_size >= 3 && p_data[0] == 0xEF && p_data[1] == 0xBB && p_data[2] == 0xBF;
	int zero_bytes = 0;
	for (size_t i = 0; i < p_size; i++)
		zero_bytes += p_data[i] == 0;
	if ((!zero_bytes && !marked) || whole == plain) {
		fuzz_check(failed == plain_failed && whole == plain);
		return;
	}
	fuzz_check(!failed);
	int zero_chars = 0;
	for (int i = 0; i < whole.length(); i++)
		zero_chars += whole[i] == 0;
	fuzz_check(zero_chars == zero_bytes);
	fuzz_check(!marked || whole[0] == 0xFEFF);
}

/* For every form: the two keys found come back as one and are two keys of
 * the dictionary; with none found, every key comes back as one of its own. */
void check_keys(const Dictionary &p_dict) {
	for (KeyForm form : { FORM_TEXT, FORM_TEXT_VALUE, FORM_BINARY, FORM_XML, FORM_VALUES }) {
		Variant first, second;
		if (find_keys_stored_alike(p_dict, form, first, second)) {
			fuzz_check(kept_value(first, form) == kept_value(second, form));
			fuzz_check(has_keys_stored_alike(p_dict, form));
			continue;
		}
		Dictionary kept;
		p_dict.for_each([&](const Variant &p_key, const Variant &) {
			kept[kept_value(p_key, form)] = true;
			return true;
		});
		fuzz_check(kept.size() == p_dict.size());
		fuzz_check(!has_keys_stored_alike(p_dict, form));
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false; // the decoder prints its complaints
		return true;
	}();
	(void)ready;

	check_text(data, size);

	// The keys: a decoded Dictionary's own, or an Array's elements.
	Variant decoded;
	if (decode_variant(decoded, data, (int)size) != OK)
		return 0;
	Dictionary keys;
	if (decoded.get_type() == Variant::DICTIONARY) {
		keys = decoded;
	} else if (decoded.get_type() == Variant::ARRAY) {
		const Array a = decoded;
		for (int i = 0; i < a.size(); i++)
			keys[a[i]] = i;
	} else {
		return 0;
	}
	check_keys(keys);
	return 0;
}
