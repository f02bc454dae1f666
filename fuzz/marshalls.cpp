// The binary value encoding from untrusted bytes (packets, RPC arguments,
// settings and saved values): decode_variant must refuse or read, never
// crash, read past its input or size anything by an unchecked count; what it
// reads must encode (measuring and writing agreeing) and decode again to the
// same value.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/io/marshalls.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "tests/core/io/value_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false; // the UTF-8 decoder prints its complaints
		return true;
	}();
	(void)ready;
	if (size > (1 << 20))
		return 0;

	// A copy of exactly the input, so that any read past it is seen.
	std::vector<uint8_t> input(data, data + size);
	Variant value;
	int used = -1;
	if (decode_variant(value, input.data(), (int)input.size(), &used) != OK)
		return 0;
	if (used < 4 || used > (int)size)
		__builtin_trap();

	int measured = -1;
	if (encode_variant(value, nullptr, measured) != OK || measured % 4)
		__builtin_trap();
	std::vector<uint8_t> encoded(measured);
	int written = -1;
	if (encode_variant(value, encoded.data(), written) != OK || written != measured)
		__builtin_trap();

	Variant again;
	int used_again = -1;
	if (decode_variant(again, encoded.data(), measured, &used_again) != OK || used_again != measured)
		__builtin_trap();
	if (value_description::describe(value, true) != value_description::describe(again, true))
		__builtin_trap();
	return 0;
}
