/* Outside text read as addresses and colours: IP_Address from text (four
 * numbers, IPv6 forms) and back to text, and Color::html with its checks.
 * Nothing may crash, and what an address prints reads back as the same one. */
#include <cstdint>
#include <cstdlib>

#include "core/color.h"
#include "core/io/ip_address.h"
#include "core/print_string.h"
#include "core/ustring.h"
#include "fuzz/support/fuzz_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	_print_line_enabled = false;
	if (p_size > 1024)
		return 0;

	String text;
	text.parse_utf8(reinterpret_cast<const char *>(p_data), (int)p_size);

	IP_Address address(text);
	String printed = address;
	IP_Address again(printed);
	if (String(again) != printed)
		abort();

	text.is_valid_ip_address();
	text.is_valid_html_color();
	Color::html_is_valid(text);
	Color c = Color::html(text);
	c.to_html(true);
	c.to_html(false);
	return 0;
}
