/* The Impulse Tracker loader: songs ("IMPM"), instrument files ("IMPI") and
 * sample files ("IMPS") into the song model, through the loaders' file
 * reader, with the 2.14/2.15 compressed-sample packing. Every count and
 * length read from the file is bounded by what the song holds and by the
 * bytes the file still has before it sizes anything. */
#ifndef ZT_LOADER_IT_H
#define ZT_LOADER_IT_H

#include <cstdint>
#include <vector>

#include "modules/zarle/zt_loader.h"

class ZTEnvelope;
class ZTInstrument;

class ZTLoader_IT : public ZTLoader {
public:
	static constexpr int MESSAGE_BUFFER_SIZE = 8008;
	static constexpr int INSTRUMENT_FILE_HEADER_SIZE = 554;
	static constexpr int SAMPLE_HEADER_SIZE = 80;

	struct AuxSampleData {
		uint32_t fileofs = 0;
		uint32_t c5spd = 0;
		uint32_t length = 0;
		uint32_t loop_begin = 0;
		uint32_t loop_end = 0;
		bool loop = false;
		bool ping_pong = false;
		bool is16 = false;
		bool stereo = false;
		bool exists = false;
		bool compressed = false;
	};

private:
	struct Header {
		uint16_t ordnum = 0;
		uint16_t insnum = 0;
		uint16_t smpnum = 0;
		uint16_t patnum = 0;
		uint16_t cwt = 0;
		uint16_t cmwt = 0;
		uint16_t flags = 0;
		uint16_t special = 0;
		uint16_t msglength = 0;
		uint32_t msgoffset = 0;
		bool is_zrle = false;
	};

	ZTFileAccessWrapper *file = nullptr;
	ZTSong *song = nullptr;
	Header header;
	uint32_t file_length = 0;

	/* The compressed block being decoded: its bytes and the next bit. */
	std::vector<uint8_t> block;
	uint32_t block_bits = 0;
	uint32_t block_bit_pos = 0;
	bool block_overrun = false;

	/* How many of the file's offset entries address things the song has. */
	int sample_count() const;
	int instrument_count() const;
	uint32_t bytes_left_after(uint32_t p_offset) const;
	void measure_file();

	Error load_header(bool p_samples_only);
	Error load_orders();
	Error load_patterns();
	Error load_samples();
	Error load_sample(ZTSample *p_sample);
	Error load_effects();
	Error load_instruments();
	Error load_instrument(ZTInstrument *p_instrument, int *r_sample_count);
	Error load_message();
	void load_envelope(ZTEnvelope *p_envelope, bool *r_filter_flag);
	ZTSample_ID load_sample_data(AuxSampleData &p_aux);
	template <typename T, int BLOCK_FRAMES, int MAX_WIDTH, int WIDTH_BITS>
	bool decompress_IT_samples(ZTSample_ID p_dest, int p_frames);

public:
	/* The decompressor, public for its fuzz target and tests: reads the
	 * blocks from the current file position into the sample's store. */
	bool read_IT_compressed_block(bool p_16bit);
	void free_IT_compressed_block();
	uint32_t read_n_bits_from_IT_compressed_block(uint8_t p_n);
	bool load_sample_8bits_IT_compressed(ZTSample_ID p_dest, int p_frames);
	bool load_sample_16bits_IT_compressed(ZTSample_ID p_dest, int p_frames);
	/* Which integration the decompressor uses: 0x215 sums twice. */
	void set_compression_version(uint16_t p_cmwt) { header.cmwt = p_cmwt; }
	void set_file(ZTFileAccessWrapper *p_file) {
		file = p_file;
		measure_file();
	}

	bool can_load_song() override { return true; }
	bool can_load_sample() override { return true; }
	bool can_load_instrument() override { return true; }
	Error load_song(const char *p_file, ZTSong *p_song, bool p_samples_only) override;
	Error load_sample(const char *p_file, ZTSample *p_sample) override;
	Error load_instrument(const char *p_file, ZTSong *p_song, int p_instrument_index) override;

	explicit ZTLoader_IT(ZTFileAccessWrapper *p_file)
	    : file(p_file) {}
	ZTLoader_IT(const ZTLoader_IT &) = delete;
	ZTLoader_IT &operator=(const ZTLoader_IT &) = delete;
};

#endif // ZT_LOADER_IT_H
