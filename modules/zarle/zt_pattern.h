/* A tracker pattern: up to 1024 rows of 64 cells, of which only the non-empty
 * ones are stored, as events sorted by position (row * 64 + column) with at
 * most one event per position, in an array from the static pool whose
 * capacity is a multiple of 16 events. A pattern without an array is empty. */
#ifndef ZT_PATTERN_H
#define ZT_PATTERN_H

#include <atomic>
#include <cstdint>

struct ZTNote {
	enum {
		NOTES = 120,
		SCRIPT = 252,
		CUT = 253,
		OFF = 254,
		EMPTY = 255,
	};

	uint8_t note = EMPTY;
	uint8_t instrument = EMPTY;
	uint8_t volume = EMPTY;
	uint8_t command = EMPTY;
	uint8_t parameter = 0;
	int32_t script_source_sign = 0; // 0, '+' or '-'
	bool cloned = false;

	bool is_empty() const { return note == EMPTY && instrument == EMPTY && volume == EMPTY && command == EMPTY && parameter == 0 && !cloned; }
	bool operator==(const ZTNote &p_other) const {
		return note == p_other.note && instrument == p_other.instrument && volume == p_other.volume && command == p_other.command && parameter == p_other.parameter && script_source_sign == p_other.script_source_sign && cloned == p_other.cloned;
	}
	bool operator!=(const ZTNote &p_other) const { return !(*this == p_other); }
};

class ZTPattern {
public:
	static constexpr int WIDTH = 64;
	static constexpr int MAX_LENGTH = 1024;
	static constexpr int DEFAULT_LENGTH = 64;

private:
	struct Event {
		uint16_t pos;
		ZTNote note;
	};

	uint16_t length;
	uint32_t event_count;
	Event *events;
	// Where the last read found its place: readers walk rows in order, so
	// the next cell is almost always here or one event on. Only a hint (any
	// value is safe), kept atomic so that readers on two threads do not race.
	mutable std::atomic<uint32_t> read_hint;

	int32_t get_event_pos(uint16_t p_target_pos) const;
	bool erase_event_at_pos(uint16_t p_pos);
	bool resize_event_list_to(uint32_t p_events);
	ZTNote get_note_searched(uint8_t p_column, uint16_t p_row) const;

public:
	bool set_note(uint8_t p_column, uint16_t p_row, const ZTNote &p_note); // true on failure
	/* Sequential reads (row by row, as the player and the loaders read)
	 * are answered from the hint without a search. */
	ZTNote get_note(uint8_t p_column, uint16_t p_row) const {
		if (p_column < WIDTH && p_row < length && event_count != 0) {
			const uint16_t pos = (uint16_t)(p_row * WIDTH + p_column);
			const uint32_t hint = read_hint.load(std::memory_order_relaxed);
			if (hint < event_count && events[hint].pos <= pos) {
				if (events[hint].pos == pos)
					return events[hint].note;
				if (hint + 1 == event_count || events[hint + 1].pos > pos)
					return ZTNote(); // between two events
				if (events[hint + 1].pos == pos) {
					read_hint.store(hint + 1, std::memory_order_relaxed);
					return events[hint + 1].note;
				}
			}
		}
		return get_note_searched(p_column, p_row);
	}

	uint8_t get_scripted_note_target_channel(uint8_t p_column, uint16_t p_row) const;
	static void script_transform_note(ZTNote &r_note, const ZTNote &p_script);
	ZTNote get_transformed_script_note(uint8_t p_column, uint16_t p_row) const;
	void scripted_clone(uint8_t p_column, uint16_t p_row);
	void scripted_clone_remove(uint8_t p_column, uint16_t p_row);
	bool update_scripted_clones_sourcing_channel(int p_channel);

	void set_length(uint16_t p_length);
	uint16_t get_length() const { return length; }
	uint32_t get_event_count() const { return event_count; }
	bool is_empty() const { return events == nullptr; }
	void clear();

	ZTPattern();
	~ZTPattern();
	ZTPattern(const ZTPattern &) = delete;
	ZTPattern &operator=(const ZTPattern &) = delete;
};

#endif // ZT_PATTERN_H
