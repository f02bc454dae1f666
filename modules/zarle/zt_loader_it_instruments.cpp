/* IT instruments: the header (IT 2.0 layout for every file) and the three
 * envelopes. */
#include <cstring>

#include "core/error_macros.h"
#include "modules/zarle/zt_loader_it.h"
#include "modules/zarle/zt_song.h"

// Follows the instrument offset table and reads each instrument from its offset into the song. The
// same reader serves instrument files, where the caller also asks for the sample count so it can
// load the samples that follow. Fields are read strictly in file order, so even unused ones must
// be consumed to keep later fields aligned. Three envelopes of equal size close the instrument,
// and the last one also carries the flag that makes it a filter envelope.
ZTLoader::Error ZTLoader_IT::load_instruments() {
	for (int i = 0; i < instrument_count(); i++) {
		// This table comes straight after the orders: with 10 orders, the entry for i = 2 is at
		// 192 + 10 + 8 = 210. The seek is repeated because reading an instrument moves the
		// position.
		file->seek(0xC0 + header.ordnum + 4 * i);
		uint32_t offset = file->get_dword();
		file->seek(offset);
		Error err = load_instrument(song->get_instrument(i), nullptr);
		if (err != FILE_OK)
			return err;
	}
	return FILE_OK;
}

ZTLoader::Error ZTLoader_IT::load_instrument(ZTInstrument *p_instrument, int *r_sample_count) {
	char identifier[4];
	file->get_byte_array((uint8_t *)identifier, 4);
	if (memcmp(identifier, "IMPI", 4) != 0) {
		ERR_PRINT("IT ZTLoader ZTInstrument: Failed Identifier");
		return FILE_WRONG_FORMAT;
	}
	uint8_t skipped[13];
	file->get_byte_array(skipped, 13); // DOS file name and a reserved byte

	uint8_t nna = file->get_byte();
	// This and the next two settings are range-checked before the cast to an enumeration; an
	// unknown value leaves the instrument's present setting.
	if (nna <= ZTInstrument::NNA_FADE)
		p_instrument->set_NNA_type(ZTInstrument::NNA_Type(nna));
	uint8_t dct = file->get_byte();
	if (dct <= ZTInstrument::DCT_INSTRUMENT)
		p_instrument->set_DC_type(ZTInstrument::DC_Type(dct));
	uint8_t dca = file->get_byte();
	if (dca <= ZTInstrument::DCA_FADE)
		p_instrument->set_DC_action(ZTInstrument::DC_Action(dca));
	uint16_t fadeout = file->get_word();
	p_instrument->set_volume_fadeout(fadeout < ZTInstrument::MAX_FADEOUT ? fadeout : ZTInstrument::MAX_FADEOUT);
	p_instrument->set_pan_pitch_separation((int8_t)file->get_byte());
	p_instrument->set_pan_pitch_center(file->get_byte());
	p_instrument->set_volume_global_amount(file->get_byte());
	uint8_t pan = file->get_byte();
	p_instrument->set_pan_default_amount(pan & 0x7F);
	// Here a set top bit turns the default pan off: 160 gives amount 32, disabled. Cutoff and
	// resonance below work the other way, so 192 gives cutoff 64, enabled.
	p_instrument->set_pan_default_enabled(pan < 128);
	p_instrument->set_volume_random_variation(file->get_byte());
	p_instrument->set_pan_random_variation(file->get_byte());
	file->get_word(); // tracker version
	uint8_t samples = file->get_byte();
	if (r_sample_count != nullptr)
		*r_sample_count = samples;
	file->get_byte();

	char name[ZTInstrument::NAME_SIZE + 1];
	file->get_byte_array((uint8_t *)name, ZTInstrument::NAME_SIZE);
	name[ZTInstrument::NAME_SIZE] = 0;
	p_instrument->set_name(name);

	uint8_t cutoff = file->get_byte();
	p_instrument->set_filter_default_cutoff(cutoff & 0x7F);
	p_instrument->set_filter_use_default_cutoff(cutoff >= 128);
	uint8_t resonance = file->get_byte();
	p_instrument->set_filter_default_resonance(resonance & 0x7F);
	p_instrument->set_filter_use_default_resonance(resonance >= 128);
	file->get_dword(); // MIDI channel, program and bank

	for (int n = 0; n < ZTNote::NOTES; n++) {
		uint8_t note = file->get_byte();
		uint8_t sample = file->get_byte();
		p_instrument->set_note_number(n, note < ZTNote::NOTES ? note : 0);
		// File sample numbers count from 1, so 1 becomes 0 and 99 becomes 98; 0 and anything above
		// 99 mean no sample.
		p_instrument->set_sample_number(n, sample >= 1 && sample <= 99 ? sample - 1 : ZTNote::EMPTY);
	}

	load_envelope(p_instrument->get_volume_envelope(), nullptr);
	load_envelope(p_instrument->get_pan_envelope(), nullptr);
	bool filter = false;
	load_envelope(p_instrument->get_pitch_filter_envelope(), &filter);
	p_instrument->set_pitch_use_as_filter(filter);
	return FILE_OK;
}

void ZTLoader_IT::load_envelope(ZTEnvelope *p_envelope, bool *r_filter_flag) {
	uint8_t flags = file->get_byte();
	uint8_t node_count = file->get_byte();
	uint8_t loop_begin = file->get_byte();
	uint8_t loop_end = file->get_byte();
	uint8_t sustain_begin = file->get_byte();
	uint8_t sustain_end = file->get_byte();

	p_envelope->reset();
	// All MAX_NODES slots are in the file whatever the node count says. Reading the unused ones
	// too leaves the position at the start of the next envelope.
	for (int i = 0; i < ZTEnvelope::MAX_NODES; i++) {
		int8_t value = (int8_t)file->get_byte();
		uint16_t tick = file->get_word();
		if (i < node_count)
			p_envelope->add_position(tick, value, true);
	}
	p_envelope->set_enabled(flags & 1);
	p_envelope->set_carry_enabled(flags & 8);
	p_envelope->set_loop_enabled(flags & 2);
	p_envelope->set_loop_begin(loop_begin);
	p_envelope->set_loop_end(loop_end);
	p_envelope->set_sustain_loop_enabled(flags & 4);
	p_envelope->set_sustain_loop_begin(sustain_begin);
	p_envelope->set_sustain_loop_end(sustain_end);
	if (r_filter_flag != nullptr)
		*r_filter_flag = flags & 128;
	file->get_byte(); // reserved

	// The player needs two nodes; a short envelope is padded flat.
	while (p_envelope->get_node_count() < 2) {
		int count = p_envelope->get_node_count();
		// An envelope whose minimum is 0 is padded with 64, the others with 0. An empty one gets
		// nodes at ticks 0 and 30; one with a single node at tick 30 gets its second at 31.
		int value = p_envelope->get_min() == 0 ? 64 : 0;
		if (p_envelope->add_position(count * 30, value, false) >= 0)
			continue;
		// A file node already sits there: pad one tick past the last node.
		if (p_envelope->add_position(p_envelope->get_node(count - 1)->tick_offset + 1, value, false) < 0)
			break;
	}
}
