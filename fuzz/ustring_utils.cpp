/* Outside text through the String utilities: splitting, trimming, replacing and
 * validation, the unescapes and decoders, paths, formatting with the text as
 * the format, and the text helpers. Nothing may crash, read out of bounds or
 * hit undefined behaviour; XML and percent escapes must round-trip. */
#include <cstdint>
#include <cstdlib>

#include "core/array.h"
#include "core/print_string.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "fuzz/support/fuzz_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	_print_line_enabled = false;
	if (p_size > 4096)
		return 0;

	// Decoded text when the bytes are UTF-8, else the bytes widened with their sign.
	const char *bytes = reinterpret_cast<const char *>(p_data);
	String s;
	if (s.parse_utf8(bytes, (int)p_size)) {
		for (size_t i = 0; i < p_size && p_data[i]; i++)
			s += (CharType)(signed char)p_data[i];
	}
	int half = s.length() / 2;
	String a = s.left(half);
	String b = s.substr(half, s.length());

	s.get_slice_count(a);
	s.get_slice(b, 2);
	s.get_slicec(',', 1);
	s.split(a);
	s.split(",", false);
	s.split_spaces();
	s.split_floats(",");
	s.split_ints(" ", false);
	Vector<String> keys;
	keys.push_back(a);
	keys.push_back(",");
	s.split_floats_mk(keys);
	s.split_ints_mk(keys, false);
	s.strip_edges();
	s.strip_escapes();
	s.replace(a, b);
	s.replacen(a, b);
	s.replace_first(b, a);
	s.is_valid_identifier();
	s.is_valid_html_color();
	s.is_valid_ip_address();

	s.c_escape().c_unescape();
	s.c_unescape();
	s.json_escape();
	s.xml_unescape();
	s.http_unescape();
	s.percent_decode();
	if (!(s.xml_escape(true).xml_unescape() == s))
		abort();
	bool plain = true; // percent escapes carry UTF-8, which byte-made text is not
	for (int i = 0; i < s.length(); i++)
		plain &= s[i] >= 0 && s[i] <= 0x10FFFF;
	if (plain && !(s.percent_encode().percent_decode() == s))
		abort();
	s.md5_text();

	s.is_abs_path();
	s.is_resource_file();
	s.get_file();
	s.get_base_dir();
	s.extension();
	s.basename();
	s.plus_file(b);
	s.simplify_path();
	a.path_to(b);
	a.path_to_file(b);

	Array values;
	values.push_back(42);
	values.push_back(-2.5);
	values.push_back("x");
	values.push_back(65);
	// Widths come from the text: runs of more than four digits would ask for
	// more text than is worth writing.
	int run = 0;
	int longest = 0;
	for (int i = 0; i < s.length(); i++) {
		run = s[i] >= '0' && s[i] <= '9' ? run + 1 : 0;
		longest = run > longest ? run : longest;
	}
	if (longest <= 4) {
		bool error = false;
		s.sprintf(values, &error);
	}

	s.word_wrap(p_size ? p_data[0] % 16 : 4);
	s.capitalize();
	s.camelcase_to_underscore();
	s.lpad(8, a);
	a.similarity(b);
	a.left(64).bigrams();
	return 0;
}
