/* Tracker instruments and their envelopes. An envelope keeps node 0 at tick 0,
 * strictly increasing ticks of at most 9999, values within its owner's range,
 * and each loop's begin at or before its end. An instrument maps each of the
 * 120 notes to a sample and the note to play it at. */
#ifndef ZT_INSTRUMENT_H
#define ZT_INSTRUMENT_H

#include <cstdint>

#include "modules/zarle/zt_pattern.h"

// Holds the per-instrument settings of a song: which sample and pitch each note uses, and how
// volume, panning and pitch or filter change over time. ZTInstrument owns three ZTEnvelope objects
// by value and hands out pointers to them, so envelope edits bypass the instrument. Both classes
// store fixed-size arrays and no heap data, so copying an instrument copies its envelopes too.
// Nothing here advances time: an envelope only answers for the position it is given, and a caller
// has to apply the loop and enable flags.
class ZTEnvelope {
public:
	static constexpr int MAX_NODES = 25;
	static constexpr int MAX_TICK = 9999;
	// Lies far outside the int8_t range that limits node values, so it can't be mistaken for a
	// real height. Callers should test for it before using a result.
	static constexpr int NO_POINT = -5000;

	struct Node {
		uint16_t tick_offset;
		int16_t value;
	};

private:
	// Only the first node_count entries are meaningful; later ones may hold leftovers from deleted
	// nodes or from before a reset.
	Node nodes[MAX_NODES];
	int8_t node_count;
	bool enabled;
	bool carry;
	bool loop_enabled;
	// Loop points are indices into nodes, not ticks, so inserting or deleting a node has to adjust
	// them.
	uint8_t loop_begin;
	uint8_t loop_end;
	bool sustain_loop_enabled;
	uint8_t sustain_loop_begin;
	uint8_t sustain_loop_end;
	int8_t max_value;
	int8_t min_value;

public:
	void reset();
	int get_height_at_pos(int p_pos) const;
	float get_interp_height_at_pos(float p_pos) const;
	void set_position(int p_node, int p_tick, int p_value);
	// With p_move_loops false the loop indices keep their numbers, so an insertion before them
	// leaves them on a different node. That suits a caller that sets loop points by final node
	// number itself.
	int add_position(int p_tick, int p_value, bool p_move_loops = true);
	void del_position(int p_node);

	void set_loop_begin(int p_node);
	void set_loop_end(int p_node);
	void set_sustain_loop_begin(int p_node);
	void set_sustain_loop_end(int p_node);
	uint8_t get_loop_begin() const { return loop_begin; }
	uint8_t get_loop_end() const { return loop_end; }
	uint8_t get_sustain_loop_begin() const { return sustain_loop_begin; }
	uint8_t get_sustain_loop_end() const { return sustain_loop_end; }

	// Turning an envelope or loop on or off only stores the flag; nodes and loop points are kept,
	// so it can be switched back without loss.
	void set_enabled(bool p_enabled) { enabled = p_enabled; }
	void set_carry_enabled(bool p_enabled) { carry = p_enabled; }
	void set_loop_enabled(bool p_enabled) { loop_enabled = p_enabled; }
	void set_sustain_loop_enabled(bool p_enabled) { sustain_loop_enabled = p_enabled; }
	bool is_enabled() const { return enabled; }
	bool is_carry_enabled() const { return carry; }
	bool is_loop_enabled() const { return loop_enabled; }
	bool is_sustain_loop_enabled() const { return sustain_loop_enabled; }

	// Changing the range does not touch existing nodes. A node outside the new limits keeps its
	// value until set_position is next called on it.
	void set_max(int8_t p_max) { max_value = p_max; }
	void set_min(int8_t p_min) { min_value = p_min; }
	int8_t get_max() const { return max_value; }
	int8_t get_min() const { return min_value; }

	int get_node_count() const { return node_count; }
	const Node *get_node(int p_node) const;

	ZTEnvelope();
};

// Settings fall into a per-note map, note-handling choices, and volume, pan and pitch groups, each
// with its own envelope. Numeric setters with a limit check it, while the enum and bool setters
// store what they get.
class ZTInstrument {
public:
	enum NNA_Type {
		NNA_CUT = 0,
		NNA_CONTINUE = 1,
		NNA_OFF = 2,
		NNA_FADE = 3,
	};
	enum DC_Type {
		DCT_DISABLED = 0,
		DCT_NOTE = 1,
		DCT_SAMPLE = 2,
		DCT_INSTRUMENT = 3,
	};
	enum DC_Action {
		DCA_CUT = 0,
		DCA_OFF = 1,
		DCA_FADE = 2,
	};
	enum EnvelopeType {
		VOLUME_ENVELOPE = 0,
		PAN_ENVELOPE = 1,
		PITCH_ENVELOPE = 2,
	};

	// The MAX_ limits are inclusive: the setters reject only values above them, so a global volume
	// of 128 is valid and 129 is refused.
	static constexpr int MAX_VOLUME = 128;
	static constexpr int MAX_FADEOUT = 256;
	static constexpr int MAX_VOLUME_RANDOM = 100;
	static constexpr int MAX_PAN = 128;
	static constexpr int MAX_PAN_RANDOM = 64;
	static constexpr int MAX_FILTER_CUTOFF = 127;
	static constexpr int MAX_FILTER_RESONANCE = 127;
	// Counts the terminating zero, leaving 25 characters for the name itself.
	static constexpr int NAME_SIZE = 26;

private:
	char name[NAME_SIZE];
	// Both maps are indexed by the incoming note: one gives the sample, the other the note at
	// which to play it. Either entry may be ZTNote::EMPTY, so check for that before using it as an
	// index.
	uint8_t sample_number[ZTNote::NOTES];
	uint8_t note_number[ZTNote::NOTES];
	NNA_Type nna_type;
	DC_Type dc_type;
	DC_Action dc_action;

	ZTEnvelope volume_envelope;
	uint8_t volume_global_amount;
	// Needs 16 bits because MAX_FADEOUT is 256, one more than a uint8_t can hold.
	uint16_t volume_fadeout;
	uint8_t volume_random_variation;

	ZTEnvelope pan_envelope;
	bool pan_default_enabled;
	uint8_t pan_default_amount;
	int8_t pan_pitch_separation;
	uint8_t pan_pitch_center;
	uint8_t pan_random_variation;

	// One envelope serves both pitch and filter, with pitch_use_as_filter telling which is meant.
	// Its range is -32 to 32 in either case, and changing the flag does not alter the nodes.
	ZTEnvelope pitch_envelope;
	bool pitch_use_as_filter;
	bool filter_use_default_cutoff;
	uint8_t filter_default_cutoff;
	bool filter_use_default_resonance;
	uint8_t filter_default_resonance;

public:
	void set_sample_number(uint8_t p_note, uint8_t p_sample_id);
	uint8_t get_sample_number(uint8_t p_note) const;
	void set_note_number(uint8_t p_note, uint8_t p_note_id);
	uint8_t get_note_number(uint8_t p_note) const;

	void set_NNA_type(NNA_Type p_type) { nna_type = p_type; }
	NNA_Type get_NNA_type() const { return nna_type; }
	void set_DC_type(DC_Type p_type) { dc_type = p_type; }
	DC_Type get_DC_type() const { return dc_type; }
	void set_DC_action(DC_Action p_action) { dc_action = p_action; }
	DC_Action get_DC_action() const { return dc_action; }

	void set_volume_global_amount(uint8_t p_amount);
	uint8_t get_volume_global_amount() const { return volume_global_amount; }
	void set_volume_fadeout(uint16_t p_amount);
	uint16_t get_volume_fadeout() const { return volume_fadeout; }
	void set_volume_random_variation(uint8_t p_amount);
	uint8_t get_volume_random_variation() const { return volume_random_variation; }

	void set_pan_default_enabled(bool p_enabled) { pan_default_enabled = p_enabled; }
	bool is_pan_default_enabled() const { return pan_default_enabled; }
	void set_pan_default_amount(uint8_t p_amount);
	uint8_t get_pan_default_amount() const { return pan_default_amount; }
	void set_pan_pitch_separation(int8_t p_amount);
	int8_t get_pan_pitch_separation() const { return pan_pitch_separation; }
	void set_pan_pitch_center(uint8_t p_amount);
	uint8_t get_pan_pitch_center() const { return pan_pitch_center; }
	void set_pan_random_variation(uint8_t p_amount);
	uint8_t get_pan_random_variation() const { return pan_random_variation; }

	void set_pitch_use_as_filter(bool p_enabled) { pitch_use_as_filter = p_enabled; }
	bool is_pitch_use_as_filter() const { return pitch_use_as_filter; }
	// The flag and the amount are independent: setting a cutoff does not enable it, and disabling
	// it keeps the amount. Resonance and default pan work the same way.
	void set_filter_use_default_cutoff(bool p_enabled) { filter_use_default_cutoff = p_enabled; }
	bool filter_use_default_cutoff_enabled() const { return filter_use_default_cutoff; }
	void set_filter_default_cutoff(uint8_t p_amount);
	uint8_t get_filter_default_cutoff() const { return filter_default_cutoff; }
	void set_filter_use_default_resonance(bool p_enabled) { filter_use_default_resonance = p_enabled; }
	bool filter_use_default_resonance_enabled() const { return filter_use_default_resonance; }
	void set_filter_default_resonance(uint8_t p_amount);
	uint8_t get_filter_default_resonance() const { return filter_default_resonance; }

	// The pointers refer to members, so they are valid only as long as the instrument lives and
	// must not be freed. After the instrument's reset they still point at the same envelopes, now
	// with default contents.
	ZTEnvelope *get_volume_envelope() { return &volume_envelope; }
	ZTEnvelope *get_pan_envelope() { return &pan_envelope; }
	ZTEnvelope *get_pitch_filter_envelope() { return &pitch_envelope; }
	const ZTEnvelope *get_volume_envelope() const { return &volume_envelope; }
	const ZTEnvelope *get_pan_envelope() const { return &pan_envelope; }
	const ZTEnvelope *get_pitch_filter_envelope() const { return &pitch_envelope; }

	const char *get_name() const { return name; }
	// The text is copied, so the caller may release p_name afterwards; null clears the name.
	void set_name(const char *p_name);

	void reset();
	bool is_empty() const;

	ZTInstrument();
};

#endif // ZT_INSTRUMENT_H
