/* The tracker pattern store under a sequence of operations decoded from the
 * input (6 bytes each: kind, row high and low, column, note, instrument):
 * writes, erases, length changes and clears, checked after every step
 * against a plain shadow array of every cell. */
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "modules/zarle/zt_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	_print_line_enabled = false;
	if (p_size > 6 * 2000)
		return 0;

	ZTPattern pattern;
	std::vector<ZTNote> shadow((size_t)ZTPattern::MAX_LENGTH * ZTPattern::WIDTH);
	int length = ZTPattern::DEFAULT_LENGTH;
	for (size_t at = 0; at + 6 <= p_size; at += 6) {
		const uint8_t *op = p_data + at;
		const int row = (op[1] << 8 | op[2]) & 0x7ff; // reaches past the 1024-row limit
		const uint8_t column = op[3];
		ZTNote note;
		note.note = op[4];
		note.instrument = op[5];
		switch (op[0] & 3) {
			case 0:
			case 1: {
				if (op[0] & 4)
					note = ZTNote(); // an erase
				const bool fits = column < ZTPattern::WIDTH && row < length;
				if (pattern.set_note(column, (uint16_t)row, note) == fits)
					__builtin_trap();
				if (fits)
					shadow[(size_t)row * ZTPattern::WIDTH + column] = note.is_empty() ? ZTNote() : note;
			} break;
			case 2: {
				const int new_length = row + (op[0] >> 2);
				pattern.set_length((uint16_t)new_length);
				if (new_length >= 1 && new_length <= ZTPattern::MAX_LENGTH) {
					for (int r = new_length; r < length; r++) {
						for (int c = 0; c < ZTPattern::WIDTH; c++)
							shadow[(size_t)r * ZTPattern::WIDTH + c] = ZTNote();
					}
					length = new_length;
				}
			} break;
			case 3:
				if (op[0] & 0x80) {
					pattern.clear();
					for (ZTNote &n : shadow)
						n = ZTNote();
					length = ZTPattern::DEFAULT_LENGTH;
				}
				break;
		}
		if (pattern.get_length() != length)
			__builtin_trap();
		// The cell just touched and its row's neighbours, against the shadow.
		const int check_row = row < length ? row : length - 1;
		uint32_t count = 0;
		for (int c = 0; c < ZTPattern::WIDTH; c++) {
			const ZTNote got = pattern.get_note((uint8_t)c, (uint16_t)check_row);
			if (got != shadow[(size_t)check_row * ZTPattern::WIDTH + c])
				__builtin_trap();
		}
		for (int r = 0; r < length; r++) {
			for (int c = 0; c < ZTPattern::WIDTH; c++)
				count += !shadow[(size_t)r * ZTPattern::WIDTH + c].is_empty();
		}
		if (pattern.get_event_count() != count || pattern.is_empty() != (count == 0))
			__builtin_trap();
	}
	return 0;
}
