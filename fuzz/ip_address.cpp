/* Outside text read as an IP address. Nothing may crash or read out of
 * bounds; an address that parses prints a form that parses back to the same
 * bytes and family (IPv6: eight groups, seven colons, no group over four
 * digits), and one that does not parse is the empty address. Every text the
 * literal test accepts parses. */
#include <cstdint>
#include <cstdlib>

#include "core/io/ip_address.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	_print_line_enabled = false;
	if (p_size > 256)
		return 0;

	String s;
	if (s.parse_utf8(reinterpret_cast<const char *>(p_data), (int)p_size)) {
		for (size_t i = 0; i < p_size && p_data[i]; i++)
			s += (CharType)(signed char)p_data[i];
	}

	IP_Address ip(s);
	String printed = ip;
	if (s.is_valid_ip_address() && ip.type == IP_Address::TYPE_NONE)
		abort(); // a literal the callers would pass on unresolved
	if (ip.type == IP_Address::TYPE_NONE) {
		if (ip != IP_Address() || printed != "0.0.0.0")
			abort();
		return 0;
	}
	bool colon = s.find(":") >= 0;
	if (ip.type != (colon ? IP_Address::TYPE_IPV6 : IP_Address::TYPE_IPV4))
		abort();
	if (ip.type == IP_Address::TYPE_IPV4) {
		for (int i = 4; i < 16; i++) {
			if (ip.field8[i])
				abort();
		}
	} else {
		int colons = 0;
		int run = 0;
		for (int i = 0; i < printed.length(); i++) {
			if (printed[i] == ':') {
				colons++;
				run = 0;
			} else if (++run > 4) {
				abort();
			}
		}
		if (colons != 7)
			abort();
	}
	IP_Address again(printed);
	if (again != ip || again.type != ip.type)
		abort();
	if (ip.unmapped().mapped() != (ip.type == IP_Address::TYPE_IPV4 ? ip.mapped() : ip))
		abort();
	return 0;
}
