/* The input of the fuzz targets that set properties the way a scene file
 * does: a run of records, each a name length byte, the name (UTF-8), a
 * little-endian two-byte value length and the value in the binary encoding
 * (decode_variant, which never makes objects). A value that does not decode
 * stands for p_fallback; a record cut short by the end of the input ends the
 * run (a value length past the end takes what is left). */
#ifndef FUZZ_PROPERTY_RECORDS_H
#define FUZZ_PROPERTY_RECORDS_H

#include <cstddef>
#include <cstdint>

#include "core/io/marshalls.h"
#include "core/ustring.h"
#include "core/variant.h"

template <class F>
void for_each_property_record(const uint8_t *p_data, size_t p_size, const Variant &p_fallback, F p_each) {
	size_t at = 0;
	while (at < p_size) {
		size_t name_len = p_data[at++];
		if (name_len > p_size - at)
			break;
		String name;
		name.parse_utf8((const char *)p_data + at, (int)name_len);
		at += name_len;
		if (p_size - at < 2)
			break;
		size_t value_len = p_data[at] | (size_t(p_data[at + 1]) << 8);
		at += 2;
		if (value_len > p_size - at)
			value_len = p_size - at;
		Variant value;
		if (decode_variant(value, p_data + at, (int)value_len) != OK)
			value = p_fallback;
		at += value_len;
		p_each(name, value);
	}
}

#endif // FUZZ_PROPERTY_RECORDS_H
