/* The pattern's sorted event list: binary search per cell, insertion and
 * deletion by moving the tail, growth in steps of 16 events. Every failure
 * leaves the list, its count and the length as they were. */
#include "modules/zarle/zt_pattern.h"

#include <cstring>

#include "core/error_macros.h"
#include "core/os/memory.h"

// Stores a pattern's cells as one sorted array and builds script clones on top of it. Reads,
// writes and length changes turn row and column into a position, ask get_event_pos for its index
// and go through resize_event_list_to when the count changes. The script methods work only through
// get_note and set_note, so clones are ordinary stored events that carry the cloned flag. Writers
// move events without a lock; only the read hint is atomic.
static const uint32_t EVENT_STEP = 16;
static const uint32_t MAX_EVENTS = (uint32_t)ZTPattern::MAX_LENGTH * ZTPattern::WIDTH;

// Returns the index of the event at the position, or else the index where it would be inserted.
// That can equal event_count, so callers test the bound before they read the event. -1 means an
// empty list.
int32_t ZTPattern::get_event_pos(uint16_t p_target_pos) const {
	if (event_count == 0)
		return -1;

	int low = 0;
	int high = (int)event_count - 1;
	int middle = high / 2;
	while (low <= high) {
		middle = (low + high) / 2;
		const uint16_t pos = events[middle].pos;
		if (pos == p_target_pos)
			return middle;
		if (p_target_pos < pos)
			high = middle - 1;
		else
			low = middle + 1;
	}
	// The last probe lies next to the gap, so one comparison settles the side. With events at 0,
	// 64 and 130, a search for 70 probes 64, then 130, and returns 2.
	return events[middle].pos < p_target_pos ? middle + 1 : middle;
}

// Returns true on failure. Slots gained by growing hold no valid event until the caller fills
// them. Capacity is 16 for 1 or 16 events and 32 for 17; 0 frees the block, which is what
// ZTPattern::is_empty() tests.
bool ZTPattern::resize_event_list_to(uint32_t p_events) {
	ERR_FAIL_COND_SQUEEZED_V(p_events > MAX_EVENTS, true);
	// In 64 bits so that no count can wrap the capacity to a small block.
	const uint64_t capacity = p_events == 0 ? 0 : (((uint64_t)p_events - 1) / EVENT_STEP) * EVENT_STEP + EVENT_STEP;

	if (events == nullptr && p_events == 0)
		return false;

	if (events == nullptr) {
		Event *fresh = (Event *)Memory::alloc_static(capacity * sizeof(Event), "ZTPattern events");
		if (fresh == nullptr)
			return true; // the caller reports, once
		events = fresh;
	} else if (capacity == 0) {
		Memory::free_static(events);
		events = nullptr;
	} else {
		Event *grown = (Event *)Memory::realloc_static(events, capacity * sizeof(Event));
		// A failed reallocation keeps the old block, so the list stays whole;
		// the caller reports, once.
		if (grown == nullptr)
			return true;
		events = grown;
	}
	event_count = p_events;
	return false;
}

bool ZTPattern::erase_event_at_pos(uint16_t p_pos) {
	if (event_count == 0)
		return false;
	const int32_t pos_idx = get_event_pos(p_pos);
	ERR_FAIL_COND_SQUEEZED_V(pos_idx == -1, true);
	if ((uint32_t)pos_idx == event_count || events[pos_idx].pos != p_pos)
		return false;

	memmove(&events[pos_idx], &events[pos_idx + 1], (event_count - pos_idx - 1) * sizeof(Event));
	if (event_count == 1) {
		resize_event_list_to(0);
	} else if (resize_event_list_to(event_count - 1)) {
		// Shrinking in place cannot lose data; only the count follows.
		event_count--;
	}
	return false;
}

bool ZTPattern::set_note(uint8_t p_column, uint16_t p_row, const ZTNote &p_note) {
	ERR_FAIL_COND_SQUEEZED_V(p_column >= WIDTH, true);
	ERR_FAIL_COND_SQUEEZED_V(p_row >= length, true);

	const uint16_t pos = (uint16_t)(p_row * WIDTH + p_column);
	if (p_note.is_empty())
		return erase_event_at_pos(pos);

	if (event_count == 0) {
		if (resize_event_list_to(1)) {
			ERR_PRINT("Can't resize event list to 1");
			return true;
		}
		events[0].pos = pos;
		events[0].note = p_note;
		return false;
	}

	const int32_t pos_idx = get_event_pos(pos);
	if (pos_idx == -1) {
		ERR_PRINT("Can't find add position");
		return true;
	}
	if ((uint32_t)pos_idx < event_count && events[pos_idx].pos == pos) {
		events[pos_idx].note = p_note;
		return false;
	}
	if (resize_event_list_to(event_count + 1)) {
		ERR_PRINT("Can't resize event list");
		return true;
	}
	// event_count already includes the new slot, hence the minus 1: inserting at index 1 into 3
	// events makes the count 4 and moves 2.
	memmove(&events[pos_idx + 1], &events[pos_idx], (event_count - 1 - pos_idx) * sizeof(Event));
	events[pos_idx].pos = pos;
	events[pos_idx].note = p_note;
	return false;
}

ZTNote ZTPattern::get_note_searched(uint8_t p_column, uint16_t p_row) const {
	// Column 255 is what get_scripted_note_target_channel returns for no source, so it reads as a
	// blank cell without an error.
	if (p_column == ZTNote::EMPTY)
		return ZTNote();
	ERR_FAIL_COND_TEXT_RETURNED_V(p_column >= WIDTH, "p_column>=WIDTH", "ZTNote()", ZTNote());
	ERR_FAIL_COND_TEXT_RETURNED_V(p_row >= length, "p_row>=length", "ZTNote()", ZTNote());
	if (event_count == 0)
		return ZTNote();

	const uint16_t pos = (uint16_t)(p_row * WIDTH + p_column);
	const int32_t pos_idx = get_event_pos(pos);
	if (pos_idx == -1) {
		ERR_PRINT("Can't find event pos");
		return ZTNote();
	}
	if ((uint32_t)pos_idx < event_count && events[pos_idx].pos == pos) {
		read_hint.store((uint32_t)pos_idx, std::memory_order_relaxed);
		return events[pos_idx].note;
	}
	// Not stored: the event before the place, so the walk goes on from there.
	read_hint.store(pos_idx > 0 ? (uint32_t)pos_idx - 1 : 0, std::memory_order_relaxed);
	return ZTNote();
}

void ZTPattern::set_length(uint16_t p_length) {
	if (p_length == 0)
		return;
	// Positions are 16 bits: past 1024 rows one row's cells would alias another's.
	ERR_FAIL_INDEX_TEXT(p_length, MAX_LENGTH + 1, "p_length", "1025");

	if (event_count == 0 || p_length >= length) {
		length = p_length;
		return;
	}
	// The index of the first cell to be cut off is also the number of events to keep. For 32 rows
	// that cell is position 2048.
	const int32_t pos_idx = get_event_pos((uint16_t)(p_length * WIDTH));
	ERR_FAIL_COND_SQUEEZED(pos_idx == -1);
	if (resize_event_list_to((uint32_t)pos_idx)) {
		ERR_PRINT("resize_event_list_to(pos_idx) Failed");
		return;
	}
	length = p_length;
}

void ZTPattern::clear() {
	if (events != nullptr)
		Memory::free_static(events);
	events = nullptr;
	event_count = 0;
	length = DEFAULT_LENGTH;
}

uint8_t ZTPattern::get_scripted_note_target_channel(uint8_t p_column, uint16_t p_row) const {
	const ZTNote cell = get_note(p_column, p_row);
	if (cell.note != ZTNote::SCRIPT)
		return ZTNote::EMPTY;
	if (cell.script_source_sign == 0)
		return cell.instrument < WIDTH ? cell.instrument : (uint8_t)ZTNote::EMPTY;
	// A relative source lies one column further than the stored number: instrument 0 in column 5
	// reads column 6 with '+' and column 4 with '-'.
	const int offset = (int)cell.instrument + 1;
	const int source = cell.script_source_sign == '+' ? p_column + offset : p_column - offset;
	return (source < 0 || source >= WIDTH) ? (uint8_t)ZTNote::EMPTY : (uint8_t)source;
}

void ZTPattern::script_transform_note(ZTNote &r_note, const ZTNote &p_script) {
	if (r_note.note >= ZTNote::NOTES)
		return;
	if (p_script.volume != ZTNote::EMPTY)
		r_note.instrument = p_script.volume;
	if (p_script.command == ZTNote::EMPTY)
		return;
	// The high four bits count octaves and the low four semitones: 0x12 is 12 + 2 = 14 steps.
	// Clamping to 0 and 119 keeps the result from turning into a special note value.
	const int steps = (p_script.parameter & 15) + (p_script.parameter >> 4) * 12;
	if (p_script.command == '^')
		r_note.note = r_note.note + steps >= ZTNote::NOTES ? ZTNote::NOTES - 1 : r_note.note + steps;
	else if (p_script.command == 'v')
		r_note.note = steps >= r_note.note ? 0 : r_note.note - steps;
}

// The script cell itself stands for row 0 of its source column, transformed. A source that is a
// script too gives a blank, so scripts do not chain.
ZTNote ZTPattern::get_transformed_script_note(uint8_t p_column, uint16_t p_row) const {
	const ZTNote script = get_note(p_column, p_row);
	ZTNote source = get_note(get_scripted_note_target_channel(p_column, p_row), 0);
	if (source.note == ZTNote::SCRIPT)
		return ZTNote();
	script_transform_note(source, script);
	return source;
}

void ZTPattern::scripted_clone(uint8_t p_column, uint16_t p_row) {
	const ZTNote script = get_note(p_column, p_row);
	const uint8_t source_channel = get_scripted_note_target_channel(p_column, p_row);
	bool source_ended = false;
	// Starts at source row 1 because the script's own row already stands for source row 0.
	for (int target = p_row + 1, source_row = 1; target < length; target++, source_row++) {
		if (get_note(p_column, (uint16_t)target).note == ZTNote::SCRIPT)
			break;
		ZTNote cell;
		if (!source_ended && source_row < length) {
			cell = get_note(source_channel, (uint16_t)source_row);
			if (cell.note == ZTNote::SCRIPT) {
				source_ended = true;
				cell = ZTNote();
			}
		}
		script_transform_note(cell, script);
		// The flag keeps a blank clone from counting as empty, so set_note stores it instead of
		// deleting the position.
		cell.cloned = true;
		set_note(p_column, (uint16_t)target, cell);
	}
}

// The given row is cleared only if it is a clone; the rows below are blanked up to the next
// script, whatever their flag.
void ZTPattern::scripted_clone_remove(uint8_t p_column, uint16_t p_row) {
	if (get_note(p_column, p_row).cloned)
		set_note(p_column, p_row, ZTNote());
	for (int row = p_row + 1; row < length; row++) {
		if (get_note(p_column, (uint16_t)row).note == ZTNote::SCRIPT)
			break;
		set_note(p_column, (uint16_t)row, ZTNote());
	}
}

// Redoes direct readers of p_channel only; columns that read a rewritten column are not followed.
bool ZTPattern::update_scripted_clones_sourcing_channel(int p_channel) {
	bool found = false;
	for (int column = 0; column < WIDTH; column++) {
		for (int row = 0; row < length; row++) {
			if (get_scripted_note_target_channel((uint8_t)column, (uint16_t)row) == p_channel) {
				scripted_clone((uint8_t)column, (uint16_t)row);
				found = true;
			}
		}
	}
	return found;
}

ZTPattern::ZTPattern()
    : length(DEFAULT_LENGTH), event_count(0), events(nullptr) {
}

ZTPattern::~ZTPattern() {
	if (events != nullptr)
		Memory::free_static(events);
}
