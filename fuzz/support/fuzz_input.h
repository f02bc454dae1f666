// The input of a fuzz target read front to back as the values it asks for.
#pragma once

#include <cstddef>
#include <cstdint>

/* Past the input's end every read gives zero, so that any input, even an
 * empty one, reads as a whole run. */
struct FuzzInput {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;

	bool more() const { return pos < size; }
	uint8_t byte() { return pos < size ? data[pos++] : 0; }
	/* Four bytes, the lowest first. */
	uint32_t u32() {
		uint32_t v = 0;
		for (int i = 0; i < 4; i++)
			v |= (uint32_t)byte() << (8 * i);
		return v;
	}
};
