// Base64 text a script decodes is outside input: arbitrary bytes, taken as
// one character each and also as UTF-8, through base64_to_variant,
// base64_to_raw and base64_to_utf8. Each must end, never crash or read or
// write outside its buffers, and decode what it encodes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/bind/core_bind.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		return true;
	}();
	(void)ready;
	_Marshalls *m = _Marshalls::get_singleton();

	String latin;
	latin.resize((int)size + 1);
	for (size_t i = 0; i < size; i++)
		latin[(int)i] = data[i];
	latin[(int)size] = 0;
	String wide;
	wide.parse_utf8((const char *)data, (int)size);

	for (const String *text : { &latin, &wide }) {
		m->base64_to_variant(*text);
		ByteArray raw = m->base64_to_raw(*text);
		m->base64_to_utf8(*text);
		// Whatever decoded comes back unchanged through a second round.
		ByteArray again = m->base64_to_raw(m->raw_to_base64(raw));
		if (again.size() != raw.size())
			abort();
		ByteArray::Read a = again.read(), b = raw.read();
		for (int i = 0; i < raw.size(); i++)
			if (a[i] != b[i])
				abort();
	}
	return 0;
}
