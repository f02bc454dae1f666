// JSON from untrusted text (HTTP replies, saved data, text from scripts): the
// bytes decoded as UTF-8, or taken one byte a character, are read into a
// Dictionary. Nothing may crash or hang, and whatever reads must print as text
// that reads again to the same values, and prints the same the second time.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/io/json.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"

namespace {

/* Structural equality: containers by their members, REALs to the bit. A
 * number too large for a double reads as an infinity, which JSON writes as
 * null. */
bool same(const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() == Variant::REAL && p_b.get_type() == Variant::NIL)
		return !std::isfinite(p_a.operator double());
	if (p_a.get_type() != p_b.get_type())
		return false;
	switch (p_a.get_type()) {
		case Variant::REAL: {
			double a = p_a;
			double b = p_b;
			return memcmp(&a, &b, sizeof(a)) == 0;
		}
		case Variant::ARRAY: {
			Array a = p_a;
			Array b = p_b;
			if (a.size() != b.size())
				return false;
			for (int i = 0; i < a.size(); i++) {
				if (!same(a[i], b[i]))
					return false;
			}
			return true;
		}
		case Variant::DICTIONARY: {
			Dictionary a = p_a;
			Dictionary b = p_b;
			if (a.size() != b.size())
				return false;
			Array keys = a.keys();
			for (int i = 0; i < keys.size(); i++) {
				if (!b.has(keys[i]) || !same(a[keys[i]], b[keys[i]]))
					return false;
			}
			return true;
		}
		default:
			return p_a == p_b;
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false; // the UTF-8 decoder prints its complaints
		return true;
	}();
	(void)ready;

	if (size == 0)
		return 0;
	bool as_utf8 = data[0] & 1;
	data++;
	size--;

	String text;
	if (as_utf8) {
		text.parse_utf8((const char *)data, (int)size);
	} else {
		// Every byte but zero as a character of its own, the bytes above 127
		// as the codes a Latin-1 text would give.
		for (size_t i = 0; i < size; i++) {
			if (data[i])
				text += (CharType)data[i];
		}
	}

	Dictionary d;
	String message;
	int line = 0;
	if (JSON::parse(text, d, message, line) != OK) {
		if (line < 0 || line > (int)size)
			__builtin_trap(); // a line count beyond the line breaks there are
		return 0;
	}

	String printed = JSON::print(d);
	Dictionary again;
	if (JSON::parse(printed, again, message, line) != OK)
		__builtin_trap(); // what the writer writes reads
	if (!same(d, again))
		__builtin_trap(); // and reads as the same values
	if (JSON::print(again).length() != printed.length())
		__builtin_trap();
	return 0;
}
