/* MOD files: header and 31 sample headers, the order table, the patterns of
 * 64 rows and the signed 8-bit sample data, in that order in the file. */
#include "modules/zarle/zt_loader_mod.h"

#include <cstring>
#include <vector>

#include "modules/zarle/zt_pattern.h"
#include "modules/zarle/zt_song.h"

namespace {

// Turns a tracker module into a song in one forward pass, after an early look at the tag, which
// gives the channel count and with it the size of a pattern. The sample headers come first and
// create the sample data to be filled, the order table then tells how many patterns follow, and
// the sample bytes start behind the last pattern. A wrong size anywhere shifts all that is read
// after it. Pattern cells go through convert_cell, which takes its pitch from period_to_note.
const int fine_to_freq[16] = { 8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757, 7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280 };

// Six octaves of twelve periods, falling as the pitch rises; period_to_note relies on that order.
// Index 24, period 428, is note 36 + 24 = 60.
const int period_table[72] = {
	1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907,
	856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
	428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
	214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
	107, 101, 95, 90, 85, 80, 75, 71, 67, 63, 60, 56,
	53, 50, 47, 45, 42, 40, 37, 35, 33, 31, 30, 28
};

constexpr int FIRST_NOTE = 36;
constexpr int ROWS = 64;
constexpr int SAMPLES = 31;
// The name, 31 headers of 30 bytes, two single bytes and 128 orders come before the tag: 20 + 930
// + 2 + 128 = 1080.
constexpr uint32_t TAG_OFFSET = 1080;

enum Letter {
	CMD_A = 0,
	CMD_B = 1,
	CMD_C = 2,
	CMD_D = 3,
	CMD_E = 4,
	CMD_F = 5,
	CMD_G = 6,
	CMD_H = 7,
	CMD_J = 9,
	CMD_K = 10,
	CMD_L = 11,
	CMD_O = 14,
	CMD_Q = 16,
	CMD_R = 17,
	CMD_S = 18,
	CMD_T = 19,
	CMD_X = 23,
};

// Effects 0..11 that map straight onto one letter (none: handled apart).
const uint8_t plain_effect[12] = { CMD_J, CMD_F, CMD_E, CMD_G, CMD_H, CMD_L, CMD_K, CMD_R, CMD_X, CMD_O, CMD_D, CMD_B };

} // namespace

// The tag has no terminator, so it is compared as four raw bytes. The loop spells the tags for
// each n: 6 gives TDZ6, 6CHN and 06CH, while 12 gives 12CH alone. A result of 0 makes load_song
// refuse the file.
int ZTLoader_MOD::channels_for_tag(const char p_tag[4]) {
	for (int n = 1; n <= 32; n++) {
		const char digit = char('0' + n % 10), tens = char('0' + n / 10);
		if (n <= 9) {
			const char tdz[4] = { 'T', 'D', 'Z', digit };
			const char chn[4] = { digit, 'C', 'H', 'N' };
			if (memcmp(tdz, p_tag, 4) == 0 || memcmp(chn, p_tag, 4) == 0)
				return n;
		}
		const char ch[4] = { tens, digit, 'C', 'H' };
		if (memcmp(ch, p_tag, 4) == 0)
			return n;
	}
	if (memcmp(p_tag, "M.K.", 4) == 0 || memcmp(p_tag, "M!K!", 4) == 0 || memcmp(p_tag, "FLT4", 4) == 0)
		return 4;
	if (memcmp(p_tag, "FLT8", 4) == 0 || memcmp(p_tag, "CD81", 4) == 0)
		return 2; // read as two channels, as the format's first loaders did
	return 0;
}

// The first entry not above the period is compared with the one before it and the nearer wins, a
// tie going to the higher note. 430 is 2 from 428 and 23 from 453, so it gives 60; 445 is 17 from
// 428 and 8 from 453, so it gives 59. Periods from 1713 to 4094 end on note 36, those below 28 on
// note 107.
uint8_t ZTLoader_MOD::period_to_note(int p_period) {
	if (p_period <= 0 || p_period >= 4095)
		return ZTNote::EMPTY;
	for (int i = 0; i < 72; i++) {
		if (period_table[i] > p_period)
			continue;
		if (i == 0 || p_period == period_table[i] || p_period - period_table[i] <= period_table[i - 1] - p_period)
			return uint8_t(FIRST_NOTE + i);
		return uint8_t(FIRST_NOTE + i - 1);
	}
	return FIRST_NOTE + 71;
}

// The instrument number is split between the top nibbles of the first and third bytes. 0x11AC2C20
// holds instrument 0x12, stored from zero as 17, period 0x1AC = 428, which is note 60, and effect
// 12 with 0x20, which sets volume 32.
ZTNote ZTLoader_MOD::convert_cell(uint32_t p_value) {
	ZTNote n;
	const uint8_t instrument = uint8_t(((p_value >> 24) & 0xF0) | ((p_value >> 12) & 0x0F));
	n.instrument = instrument == 0 ? uint8_t(ZTNote::EMPTY) : uint8_t(instrument - 1);
	n.note = period_to_note(int((p_value >> 16) & 0xFFF));
	const int e = (p_value >> 8) & 0xF;
	const uint8_t p = p_value & 0xFF;
	const uint8_t x = p >> 4, y = p & 15;
	n.parameter = p;
	if (e == 0) {
		n.command = p != 0 ? uint8_t(CMD_J) : uint8_t(ZTNote::EMPTY);
	} else if (e < 12) {
		n.command = plain_effect[e];
	} else if (e == 12) {
		n.volume = p < 64 ? p : 64;
		n.parameter = 0;
	} else if (e == 13) {
		n.command = CMD_C;
		// The target row is written as two decimal digits: 0x32 means row 32, not 50.
		n.parameter = uint8_t(x * 10 + y);
	} else if (e == 15) {
		// One effect number carries both settings: values below 32 are a speed, the others a
		// tempo.
		n.command = p < 32 ? CMD_A : CMD_T;
	} else {
		switch (x) {
			case 1: n.command = CMD_F, n.parameter = 0xF0 + y; break;
			case 2: n.command = CMD_E, n.parameter = 0xF0 + y; break;
			case 4: n.command = CMD_S, n.parameter = 0x30 + (y & 3); break;
			case 6: n.command = CMD_S, n.parameter = 0xB0 + y; break;
			case 7: n.command = CMD_S, n.parameter = 0x40 + (y & 3); break;
			case 8:
			case 12:
			case 13: n.command = CMD_S; break;
			case 9: n.command = CMD_Q, n.parameter = y; break;
			// The fine slide up keeps its amount in the high nibble: y = 3 gives 0x3F, while the
			// slide down in the next case gives 0xF3.
			case 10: n.command = CMD_D, n.parameter = uint8_t(y * 16 + 15); break;
			case 11: n.command = CMD_D, n.parameter = 0xF0 + y; break;
			case 14: n.command = CMD_S, n.parameter = 0x60 + y; break;
			default: n.command = ZTNote::EMPTY, n.parameter = 0; break;
		}
	}
	return n;
}

ZTLoader::Error ZTLoader_MOD::load_song(const char *p_file, ZTSong *p_song, bool p_samples_only) {
	(void)p_samples_only;
	if (file->open(p_file, ZTFileAccessWrapper::READ) != ZTFileAccessWrapper::ERROR_NONE)
		return FILE_OPEN_FAILED;
	const uint32_t file_length = zt_file_length(file);
	char tag[4] = { 0, 0, 0, 0 };
	file->seek(TAG_OFFSET);
	file->get_byte_array((uint8_t *)tag, 4);
	const int channels = file_length >= TAG_OFFSET + 4 ? channels_for_tag(tag) : 0;
	if (channels == 0) {
		file->close();
		return FILE_WRONG_FORMAT;
	}
	file->seek(0);
	file->set_endian_conversion(true);

	// The song is cleared only once the tag is accepted, so a refused file leaves it as it was.
	p_song->reset();
	p_song->set_instruments(false);
	char name[21];
	file->get_byte_array((uint8_t *)name, 20);
	name[20] = 0;
	p_song->set_name(name);
	p_song->set_old_effects(true);
	p_song->set_linear_slides(false);
	p_song->set_compatible_gxx(true);

	// Sample lengths are only known against the data's place, after the
	// patterns; the headers are kept until then.
	uint32_t lengths[SAMPLES];
	ZTSampleManager *store = ZTSampleManager::get_singleton();
	for (int i = 0; i < SAMPLES; i++) {
		ZTSample *sample = p_song->get_sample(i);
		char sample_name[23];
		file->get_byte_array((uint8_t *)sample_name, 22);
		sample_name[22] = 0;
		// Lengths and loop points are counted in 16-bit words, hence the doubling to bytes.
		lengths[i] = uint32_t(file->get_word()) * 2;
		const uint8_t finetune = file->get_byte();
		const uint8_t volume = file->get_byte();
		const uint32_t loop_start = uint32_t(file->get_word()) * 2;
		const uint32_t loop_length = uint32_t(file->get_word()) * 2;
		sample->set_name(sample_name);
		sample->set_default_volume(volume);
		// The whole header has been read by now, so skipping here keeps the next one in step.
		if (lengths[i] == 0 || store == nullptr)
			continue;
		ZTSample_ID data = store->create(false, false, (int)lengths[i]);
		if (data == nullptr) {
			file->close();
			return FILE_NO_MEMORY;
		}
		// A loop length of one word, 2 bytes, is how the format marks a sample without a loop.
		if (loop_length > 2) {
			store->set_loop_begin(data, (int)loop_start);
			store->set_loop_end(data, (int)(loop_start + loop_length));
			store->set_loop_type(data, LOOP_FORWARD);
		}
		store->set_c5_freq(data, fine_to_freq[finetune & 15]);
		sample->set_sample_data(data);
	}

	for (int c = 0; c < channels; c++)
		p_song->set_channel_pan(c, (c % 4 == 0 || c % 4 == 3) ? 64 : 0);

	const int song_length = file->get_byte();
	file->get_byte(); // restart position
	uint8_t orders[128];
	file->get_byte_array(orders, 128);
	int pattern_count = 0;
	for (int i = 0; i < 128; i++) {
		if (i < song_length) {
			p_song->set_order(i, orders[i]);
			if (orders[i] + 1 > pattern_count)
				pattern_count = orders[i] + 1;
		} else {
			p_song->set_order(i, ZTNote::EMPTY);
		}
	}
	file->get_dword(); // the tag

	// Patterns the song cannot hold are read past so the samples are found.
	const uint32_t pattern_bytes = uint32_t(ROWS) * channels * 4;
	std::vector<uint8_t> block; // one pattern's cells
	for (int p = 0; p < pattern_count; p++) {
		if (p >= ZTSong::MAX_PATTERNS || file->get_pos() + pattern_bytes > file_length) {
			file->seek(file->get_pos() + pattern_bytes);
			continue;
		}
		ZTPattern *pattern = p_song->get_pattern(p);
		block.resize(pattern_bytes);
		file->get_byte_array(block.data(), (int)pattern_bytes);
		const uint8_t *cell = block.data();
		for (int row = 0; row < ROWS; row++) {
			for (int c = 0; c < channels; c++, cell += 4) {
				const ZTNote n = convert_cell(uint32_t(cell[0]) << 24 | uint32_t(cell[1]) << 16 | uint32_t(cell[2]) << 8 | cell[3]);
				// The cell pointer moves on for empty cells too, so leaving them out does not
				// shift the rest.
				if (!n.is_empty())
					pattern->set_note((uint8_t)c, (uint16_t)row, n);
			}
		}
	}

	for (int i = 0; i < SAMPLES; i++) {
		ZTSample_ID data = p_song->get_sample(i)->get_sample_data();
		if (data == nullptr)
			continue;
		const uint32_t pos = file->get_pos();
		// Patterns read past may have moved the position beyond the end, where the unsigned
		// subtraction would wrap.
		const uint32_t left = pos < file_length ? file_length - pos : 0;
		const int there = (int)(lengths[i] < left ? lengths[i] : left);
		// Signed 8-bit mono: the store's own layout, read straight into it.
		store->lock_data(data);
		void *dest = store->get_data(data);
		if (dest != nullptr)
			file->get_byte_array((uint8_t *)dest, there);
		store->unlock_data(data);
		if (there < (int)lengths[i])
			file->seek(file_length); // the rest stays silent
	}
	file->close();
	return FILE_OK;
}
