/* Envelope node editing and lookup, and the instrument's range-checked fields:
 * a failed check reports and keeps the old value (setters) or gives 0. */
#include "modules/zarle/zt_instrument.h"

#include <cstring>

#include "core/error_macros.h"
#include "modules/zarle/zt_song.h"

// Turns a short list of nodes into a height for any tick in its span, and keeps the list in order
// while nodes are added, moved or removed. New nodes pass through set_position, which clamps tick
// and value, so an envelope's value range has to be set before its nodes go in. Envelope edits
// with a bad index are dropped without a report, unlike the instrument's checked setters.
// ZTInstrument::reset ties both halves together by rebuilding all three envelopes. Resetting an
// envelope zeroes the count but leaves old node data and the value range in place.
void ZTEnvelope::reset() {
	node_count = 0;
	enabled = false;
	carry = false;
	loop_enabled = false;
	loop_begin = 0;
	loop_end = 0;
	sustain_loop_enabled = false;
	sustain_loop_begin = 0;
	sustain_loop_end = 0;
}

// Past the last node the height holds at that node's value. Otherwise the scan finds the first
// node at or after p_pos and interpolates from the one before it; an empty envelope gives
// NO_POINT. The enabled and loop flags are not consulted, so callers have to apply them.
int ZTEnvelope::get_height_at_pos(int p_pos) const {
	if (node_count == 0)
		return NO_POINT;
	if (p_pos > nodes[node_count - 1].tick_offset)
		return nodes[node_count - 1].value;
	if (node_count < 2)
		return NO_POINT;
	int i = 0;
	while (i < node_count && nodes[i].tick_offset < p_pos)
		i++;
	// At tick 0 the scan stops on node 0, which has no predecessor, so this must return before
	// nodes[i - 1] is read.
	if (p_pos == 0)
		return nodes[0].value;
	if (i == node_count)
		return NO_POINT;
	const Node &prev = nodes[i - 1];
	const Node &node = nodes[i];
	int span = node.tick_offset - prev.tick_offset;
	if (span == 0)
		span = 1;
	// Multiplying before dividing keeps precision in integer arithmetic. From 64 at tick 0 to 0 at
	// tick 30, tick 10 gives 64 + (-640 / 30) = 64 - 21 = 43; dividing first would give 44.
	return prev.value + (node.value - prev.value) * (p_pos - prev.tick_offset) / span;
}

// Same search as get_height_at_pos, but the fraction survives: the 64 to 0 slope over 30 ticks
// gives about 42.67 at tick 10 instead of 43.
float ZTEnvelope::get_interp_height_at_pos(float p_pos) const {
	if (node_count == 0)
		return (float)NO_POINT;
	if (p_pos > nodes[node_count - 1].tick_offset)
		return nodes[node_count - 1].value;
	if (node_count < 2)
		return (float)NO_POINT;
	int i = 0;
	while (i < node_count && nodes[i].tick_offset < p_pos)
		i++;
	if (p_pos == 0)
		return nodes[0].value;
	if (i == node_count)
		return (float)NO_POINT;
	const Node &prev = nodes[i - 1];
	const Node &node = nodes[i];
	float span = (float)(node.tick_offset - prev.tick_offset);
	if (span == 0)
		span = 1;
	return prev.value + (node.value - prev.value) * (p_pos - prev.tick_offset) / span;
}

// A node can't be moved past its neighbours. With nodes at 0, 10 and 20, moving node 1 to tick 25
// puts it at 19, and moving it to 0 puts it at 1. Node 0 stays at tick 0 whatever is asked; only
// its value changes.
void ZTEnvelope::set_position(int p_node, int p_tick, int p_value) {
	if (p_node < 0 || p_node >= node_count)
		return;
	int tick = p_tick;
	if (p_node == 0) {
		tick = 0;
	} else if (tick <= nodes[p_node - 1].tick_offset) {
		tick = nodes[p_node - 1].tick_offset + 1;
	} else if (p_node + 1 < node_count && tick >= nodes[p_node + 1].tick_offset) {
		tick = nodes[p_node + 1].tick_offset - 1;
	}
	if (tick > MAX_TICK)
		tick = MAX_TICK;
	int value = p_value;
	if (value > max_value)
		value = max_value;
	if (value < min_value)
		value = min_value;
	nodes[p_node].tick_offset = (uint16_t)tick;
	nodes[p_node].value = (int16_t)value;
}

// Returns the new node's index, or -1 when the envelope is full or a node already sits on p_tick.
// The first node of an empty envelope lands on tick 0 even if p_tick is later.
int ZTEnvelope::add_position(int p_tick, int p_value, bool p_move_loops) {
	if (node_count == MAX_NODES)
		return -1;
	for (int i = 0; i < node_count; i++) {
		if (nodes[i].tick_offset == p_tick)
			return -1;
	}
	int index;
	if (node_count == 0 || p_tick < nodes[0].tick_offset) {
		index = 0;
	} else {
		index = node_count;
		for (int i = 1; i < node_count; i++) {
			if (nodes[i].tick_offset > p_tick) {
				index = i;
				break;
			}
		}
	}
	// The count grows before set_position runs, because that method ignores an index at or beyond
	// node_count.
	node_count++;
	if (p_move_loops) {
		uint8_t *loops[4] = { &loop_begin, &loop_end, &sustain_loop_begin, &sustain_loop_end };
		for (uint8_t *loop : loops) {
			// Loop points are node indices, so those at or after the insertion shift to stay on
			// the same node. With nodes at 0, 10 and 20, adding tick 15 takes index 2, and a loop
			// point on 2 becomes 3.
			if (*loop >= index)
				(*loop)++;
		}
	}
	// node_count already includes the new node, hence the extra -1; appending at the end moves
	// nothing. The ranges overlap, which memmove allows and memcpy does not.
	memmove(&nodes[index + 1], &nodes[index], (node_count - 1 - index) * sizeof(Node));
	nodes[index].tick_offset = 0;
	nodes[index].value = 0;
	set_position(index, p_tick, p_value);
	return index;
}

// Node 0 can't be deleted, and two nodes must remain, the fewest that lookup can interpolate
// between. A loop point on the deleted node falls back to the one before it; since p_node is at
// least 1, the decrement can't wrap below 0.
void ZTEnvelope::del_position(int p_node) {
	if (p_node <= 0 || node_count <= 2 || p_node >= node_count)
		return;
	uint8_t *loops[4] = { &loop_begin, &loop_end, &sustain_loop_begin, &sustain_loop_end };
	for (uint8_t *loop : loops) {
		if (*loop >= p_node)
			(*loop)--;
	}
	memmove(&nodes[p_node], &nodes[p_node + 1], (node_count - p_node - 1) * sizeof(Node));
	node_count--;
}

// Moving one end of a loop past the other drags the other along: with a loop of 1 to 2, setting
// the begin to 4 gives 4 to 4. The three setters below follow the same rule.
void ZTEnvelope::set_loop_begin(int p_node) {
	if (p_node < 0 || p_node >= node_count)
		return;
	loop_begin = (uint8_t)p_node;
	if (loop_end < loop_begin)
		loop_end = loop_begin;
}

void ZTEnvelope::set_loop_end(int p_node) {
	if (p_node < 0 || p_node >= node_count)
		return;
	loop_end = (uint8_t)p_node;
	if (loop_begin > loop_end)
		loop_begin = loop_end;
}

void ZTEnvelope::set_sustain_loop_begin(int p_node) {
	if (p_node < 0 || p_node >= node_count)
		return;
	sustain_loop_begin = (uint8_t)p_node;
	if (sustain_loop_end < sustain_loop_begin)
		sustain_loop_end = sustain_loop_begin;
}

void ZTEnvelope::set_sustain_loop_end(int p_node) {
	if (p_node < 0 || p_node >= node_count)
		return;
	sustain_loop_end = (uint8_t)p_node;
	if (sustain_loop_begin > sustain_loop_end)
		sustain_loop_begin = sustain_loop_end;
}

// Never returns null: a bad index gives the last node, or slot 0 when the envelope is empty, so
// callers that need to detect the end must compare with get_node_count.
const ZTEnvelope::Node *ZTEnvelope::get_node(int p_node) const {
	if (p_node < 0 || p_node >= node_count)
		return &nodes[node_count > 0 ? node_count - 1 : 0];
	return &nodes[p_node];
}

ZTEnvelope::ZTEnvelope()
    : max_value(64), min_value(0) {
	memset(nodes, 0, sizeof(nodes));
	reset();
}

void ZTInstrument::set_sample_number(uint8_t p_note, uint8_t p_sample_id) {
	ERR_FAIL_COND_SQUEEZED(p_note >= ZTNote::NOTES);
	// EMPTY is let through besides the numeric range, because it marks a note with no sample.
	ERR_FAIL_COND_TEXT(p_sample_id > ZTSong::MAX_SAMPLES && p_sample_id != ZTNote::EMPTY, "p_sample_id>ZTSong::MAX_SAMPLES && p_sample_id!=ZTNote::EMPTY");
	sample_number[p_note] = p_sample_id;
}

uint8_t ZTInstrument::get_sample_number(uint8_t p_note) const {
	ERR_FAIL_COND_SQUEEZED_V(p_note >= ZTNote::NOTES, 0);
	return sample_number[p_note];
}

void ZTInstrument::set_note_number(uint8_t p_note, uint8_t p_note_id) {
	ERR_FAIL_COND_SQUEEZED(p_note >= ZTNote::NOTES);
	ERR_FAIL_COND_TEXT(p_note_id >= ZTNote::NOTES && p_note_id != ZTNote::EMPTY, "p_note_id>=ZTNote::NOTES && p_note_id!=ZTNote::EMPTY");
	note_number[p_note] = p_note_id;
}

uint8_t ZTInstrument::get_note_number(uint8_t p_note) const {
	ERR_FAIL_COND_SQUEEZED_V(p_note >= ZTNote::NOTES, 0);
	return note_number[p_note];
}

void ZTInstrument::set_volume_global_amount(uint8_t p_amount) {
	ERR_FAIL_COND_SQUEEZED(p_amount > MAX_VOLUME);
	volume_global_amount = p_amount;
}

void ZTInstrument::set_volume_fadeout(uint16_t p_amount) {
	ERR_FAIL_COND_SQUEEZED(p_amount > MAX_FADEOUT);
	volume_fadeout = p_amount;
}

void ZTInstrument::set_volume_random_variation(uint8_t p_amount) {
	ERR_FAIL_COND_SQUEEZED(p_amount > MAX_VOLUME_RANDOM);
	volume_random_variation = p_amount;
}

void ZTInstrument::set_pan_default_amount(uint8_t p_amount) {
	ERR_FAIL_COND_SQUEEZED(p_amount > MAX_PAN);
	pan_default_amount = p_amount;
}

// The amount is signed, so both ends are checked; -32 and 32 themselves are accepted.
void ZTInstrument::set_pan_pitch_separation(int8_t p_amount) {
	ERR_FAIL_COND_SQUEEZED(p_amount < -32);
	ERR_FAIL_COND_SQUEEZED(p_amount > 32);
	pan_pitch_separation = p_amount;
}

void ZTInstrument::set_pan_pitch_center(uint8_t p_amount) {
	ERR_FAIL_COND_SQUEEZED(p_amount >= ZTNote::NOTES);
	pan_pitch_center = p_amount;
}

void ZTInstrument::set_pan_random_variation(uint8_t p_amount) {
	ERR_FAIL_COND_SQUEEZED(p_amount > MAX_PAN_RANDOM);
	pan_random_variation = p_amount;
}

void ZTInstrument::set_filter_default_cutoff(uint8_t p_amount) {
	ERR_FAIL_COND_SQUEEZED(p_amount > MAX_FILTER_CUTOFF);
	filter_default_cutoff = p_amount;
}

void ZTInstrument::set_filter_default_resonance(uint8_t p_amount) {
	ERR_FAIL_COND_SQUEEZED(p_amount > MAX_FILTER_RESONANCE);
	filter_default_resonance = p_amount;
}

void ZTInstrument::set_name(const char *p_name) {
	if (p_name == nullptr) {
		name[0] = 0;
		return;
	}
	strncpy(name, p_name, NAME_SIZE - 1);
	// strncpy adds no terminator when the source fills the space, so a 30-character name is cut to
	// 25 and ended here.
	name[NAME_SIZE - 1] = 0;
}

void ZTInstrument::reset() {
	name[0] = 0;
	for (int i = 0; i < ZTNote::NOTES; i++) {
		sample_number[i] = ZTNote::EMPTY;
		// Each note starts out mapped to itself, so it plays untransposed until set_note_number
		// changes it.
		note_number[i] = (uint8_t)i;
	}
	nna_type = NNA_CUT;
	dc_type = DCT_DISABLED;
	dc_action = DCA_CUT;

	struct EnvelopeDefault {
		ZTEnvelope *envelope;
		int8_t min, max, value;
	};
	const EnvelopeDefault defaults[3] = {
		{ &volume_envelope, 0, 64, 64 },
		{ &pan_envelope, -32, 32, 0 },
		{ &pitch_envelope, -32, 32, 0 },
	};
	for (const EnvelopeDefault &d : defaults) {
		d.envelope->reset();
		// The range goes in before the nodes because add_position clamps to whatever range is
		// current, and the envelope's own reset does not restore it.
		d.envelope->set_min(d.min);
		d.envelope->set_max(d.max);
		d.envelope->add_position(0, d.value);
		// A second node with the same value makes a flat line that can be interpolated, from tick
		// 0 to 30.
		d.envelope->add_position(30, d.value);
	}

	volume_global_amount = MAX_VOLUME;
	volume_fadeout = 0;
	volume_random_variation = 0;
	pan_default_enabled = false;
	pan_default_amount = 32;
	pan_pitch_separation = 0;
	pan_pitch_center = 48;
	pan_random_variation = 0;
	pitch_use_as_filter = false;
	filter_use_default_cutoff = false;
	filter_default_cutoff = 0;
	filter_use_default_resonance = false;
	filter_default_resonance = 0;
}

// Only the sample map counts: an instrument with a name or edited envelopes but no sample on any
// note is still empty.
bool ZTInstrument::is_empty() const {
	for (int i = 0; i < ZTNote::NOTES; i++) {
		if (sample_number[i] != ZTNote::EMPTY)
			return false;
	}
	return true;
}

// The fields have no initialisers in the class, so reset has to assign every one that a getter may
// read.
ZTInstrument::ZTInstrument() {
	reset();
}
