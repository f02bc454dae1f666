/* IT samples: the 80-byte header, plain data (channels one after the other
 * in the file, interleaved in the store) and the 2.14/2.15 compressed
 * packing, decoded one block at a time straight into the store. */
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/error_macros.h"
#include "modules/zarle/zt_loader_it.h"
#include "modules/zarle/zt_song.h"

ZTLoader::Error ZTLoader_IT::load_samples() {
	const uint32_t table = 0xC0 + header.ordnum + 4 * header.insnum;
	for (int i = 0; i < sample_count(); i++) {
		file->seek(table + 4 * i);
		uint32_t offset = file->get_dword();
		file->seek(offset);
		Error err = load_sample(song->get_sample(i));
		ERR_FAIL_COND_V(err, err);
	}
	ERR_FAIL_COND_SQUEEZED_V(file->eof_reached(), FILE_CORRUPTED);
	ERR_FAIL_COND_TEXT_V(file->get_error() != 0, "file->get_error()", FILE_CORRUPTED);
	return FILE_OK;
}

ZTLoader::Error ZTLoader_IT::load_sample(ZTSample *p_sample) {
	char identifier[4];
	file->get_byte_array((uint8_t *)identifier, 4);
	if (memcmp(identifier, "IMPS", 4) != 0)
		return FILE_WRONG_FORMAT;
	uint8_t skipped[13];
	file->get_byte_array(skipped, 13); // DOS file name and a reserved byte

	AuxSampleData aux;
	p_sample->set_global_volume(file->get_byte());
	uint8_t flags = file->get_byte();
	aux.exists = flags & 1;
	aux.is16 = flags & 2;
	aux.stereo = flags & 4;
	aux.compressed = flags & 8;
	aux.loop = flags & 16;
	aux.ping_pong = flags & 64;
	p_sample->set_default_volume(file->get_byte());
	char name[ZTSample::NAME_SIZE + 1];
	file->get_byte_array((uint8_t *)name, ZTSample::NAME_SIZE);
	name[ZTSample::NAME_SIZE] = 0;
	p_sample->set_name(name);
	file->get_byte(); // convert flags: data is always signed
	uint8_t pan = file->get_byte();
	p_sample->set_pan(pan & 0x7F);
	p_sample->set_pan_enabled(pan >= 128);
	aux.length = file->get_dword();
	aux.loop_begin = file->get_dword();
	aux.loop_end = file->get_dword();
	aux.c5spd = file->get_dword();
	file->get_dword(); // sustain loop begin and end
	file->get_dword();
	aux.fileofs = file->get_dword();
	p_sample->set_vibrato_speed(file->get_byte());
	p_sample->set_vibrato_depth(file->get_byte());
	p_sample->set_vibrato_rate(file->get_byte());
	uint8_t waveform = file->get_byte();
	p_sample->set_vibrato_type(waveform >= 1 && waveform <= 3 ? ZTSample::VibratoType(waveform) : ZTSample::VIBRATO_SINE);

	if (aux.exists) {
		ZTSample_ID data = load_sample_data(aux);
		ZTSampleManager *store = ZTSampleManager::get_singleton();
		if (data != nullptr) {
			store->set_c5_freq(data, (int)aux.c5spd);
			store->set_loop_begin(data, (int)aux.loop_begin);
			store->set_loop_end(data, (int)aux.loop_end);
			store->set_loop_type(data, aux.loop ? (aux.ping_pong ? LOOP_PING_PONG : LOOP_FORWARD) : LOOP_NONE);
		}
		p_sample->set_sample_data(data);
	}

	ERR_FAIL_COND_SQUEEZED_V(file->eof_reached(), FILE_CORRUPTED);
	ERR_FAIL_COND_TEXT_V(file->get_error() != 0, "file->get_error()", FILE_CORRUPTED);
	return FILE_OK;
}

ZTSample_ID ZTLoader_IT::load_sample_data(AuxSampleData &p_aux) {
	ZTSampleManager *store = ZTSampleManager::get_singleton();
	if (store == nullptr || p_aux.length == 0)
		return nullptr;
	if (p_aux.compressed && p_aux.stereo)
		return nullptr; // no decoder for packed stereo; the sample stays empty

	// The length sizes the store: it must fit in what the file still holds.
	// Plain data takes its full size; packed data at least one bit a frame.
	const uint64_t left = bytes_left_after(p_aux.fileofs);
	const uint64_t frame_bytes = (p_aux.is16 ? 2 : 1) * (p_aux.stereo ? 2 : 1);
	const uint64_t most = p_aux.compressed ? left * 8 : left / frame_bytes;
	ERR_FAIL_COND_TEXT_V(p_aux.length > most, "sample length>bytes left in file", nullptr);
	const int length = (int)p_aux.length;

	file->seek(p_aux.fileofs);
	ZTSample_ID id = store->create(p_aux.is16, p_aux.stereo, length);
	if (id == nullptr)
		return nullptr;
	store->lock_data(id);
	if (p_aux.compressed) {
		bool ok = p_aux.is16 ? load_sample_16bits_IT_compressed(id, length) : load_sample_8bits_IT_compressed(id, length);
		store->unlock_data(id);
		if (!ok) {
			store->destroy(id);
			return nullptr;
		}
		return id;
	}
	// The file holds the channels one after the other, little-endian signed;
	// the store's copy interleaves them. Each channel is read in one block.
	const int channels = p_aux.stereo ? 2 : 1;
	void *dest = store->get_data(id);
	std::vector<uint8_t> bytes(size_t(length) * (p_aux.is16 ? 2 : 1));
	for (int c = 0; c < channels && dest != nullptr; c++) {
		file->get_byte_array(bytes.data(), (int)bytes.size());
		if (p_aux.is16) {
			int16_t *out = (int16_t *)dest + c;
			for (int i = 0; i < length; i++)
				out[size_t(i) * channels] = (int16_t)(bytes[size_t(i) * 2] | (bytes[size_t(i) * 2 + 1] << 8));
		} else {
			int8_t *out = (int8_t *)dest + c;
			for (int i = 0; i < length; i++)
				out[size_t(i) * channels] = (int8_t)bytes[i];
		}
	}
	store->unlock_data(id);
	return id;
}

bool ZTLoader_IT::read_IT_compressed_block(bool p_16bit) {
	(void)p_16bit;
	uint16_t size = file->get_word();
	if (file->eof_reached() || file->get_error() != 0)
		return false;
	if (size > bytes_left_after(file->get_pos()))
		return false;
	block.assign((size & ~3u) + 8, 0);
	file->get_byte_array(block.data(), size);
	if (file->eof_reached() || file->get_error() != 0) {
		free_IT_compressed_block();
		return false;
	}
	block_bits = uint32_t(size) * 8;
	block_bit_pos = 0;
	block_overrun = false;
	return true;
}

void ZTLoader_IT::free_IT_compressed_block() {
	block.clear();
	block_bits = 0;
	block_bit_pos = 0;
}

uint32_t ZTLoader_IT::read_n_bits_from_IT_compressed_block(uint8_t p_n) {
	// Bits come least significant first; a stream asking past the block's
	// own bytes is damaged and never reads the padding.
	if (p_n > block_bits - block_bit_pos) {
		block_overrun = true;
		return 0;
	}
	uint32_t value = 0;
	int got = 0;
	while (got < p_n) {
		const uint32_t byte = block[block_bit_pos >> 3];
		const int offset = block_bit_pos & 7;
		const int take = (8 - offset) < (p_n - got) ? (8 - offset) : (p_n - got);
		value |= ((byte >> offset) & ((1u << take) - 1)) << got;
		got += take;
		block_bit_pos += take;
	}
	return value;
}

namespace {

inline int32_t sign_extend(uint32_t p_value, int p_width) {
	const uint32_t sign = 1u << (p_width - 1);
	return int32_t(p_value ^ sign) - int32_t(sign);
}

} // namespace

/* Both packings share one loop: T is the accumulator (wrapping at 8 or 16
 * bits), a block holds at most BLOCK_FRAMES frames, widths start at
 * MAX_WIDTH and a width change in the lowest widths reads WIDTH_BITS bits. */
template <typename T, int BLOCK_FRAMES, int MAX_WIDTH, int WIDTH_BITS>
bool ZTLoader_IT::decompress_IT_samples(ZTSample_ID p_dest, int p_frames) {
	typedef typename std::make_signed<T>::type Signed;
	constexpr uint32_t FULL = (1u << (MAX_WIDTH - 1)) - 1; // 0xFF or 0xFFFF
	constexpr uint32_t SPAN = MAX_WIDTH == 9 ? 8 : 16;

	if (p_dest == nullptr)
		return false;
	if (p_frames <= 0)
		return true;
	// Packed samples are mono: one value a frame, written through the
	// locked pointer the caller holds.
	ZTSampleManager *store = ZTSampleManager::get_singleton();
	T *out = (T *)store->get_data(p_dest);
	if (out == nullptr)
		return false;
	memset(out, 0, size_t(p_frames) * sizeof(T));

	int done = 0;
	while (done < p_frames) {
		if (!read_IT_compressed_block(MAX_WIDTH == 17)) {
			ERR_PRINT("Out of memory decompressing IT ZTSample");
			return false;
		}
		const int block_frames = (p_frames - done) < BLOCK_FRAMES ? (p_frames - done) : BLOCK_FRAMES;
		int width = MAX_WIDTH;
		T d1 = 0;
		T d2 = 0;
		int i = 0;
		while (i < block_frames) {
			// Width 0 comes from a change code of 0xFF and would read nothing
			// for ever; it is as illegal as a width past the start.
			if (width < 1 || width > MAX_WIDTH) {
				ERR_PRINT("ZTSample has illegal BitWidth ");
				free_IT_compressed_block();
				return false;
			}
			const uint32_t v = read_n_bits_from_IT_compressed_block(width);
			int new_width = 0;
			int32_t delta = 0;
			if (width < 7) {
				if (v == 1u << (width - 1))
					new_width = int(read_n_bits_from_IT_compressed_block(WIDTH_BITS)) + 1;
				else
					delta = sign_extend(v, width);
			} else if (width < MAX_WIDTH) {
				const uint32_t border = (FULL >> (MAX_WIDTH - width)) - SPAN / 2;
				if (v > border && v <= border + SPAN)
					new_width = int(v - border);
				else
					delta = width == MAX_WIDTH - 1 ? int32_t(v) : sign_extend(v, width);
			} else if (v & (1u << (MAX_WIDTH - 1))) {
				width = int((v + 1) & 0xFF);
				continue;
			} else {
				delta = int32_t(v & FULL);
			}
			if (block_overrun) {
				ERR_PRINT("IT ZTSample compressed block ended early");
				free_IT_compressed_block();
				return false;
			}
			if (new_width != 0) {
				width = new_width < width ? new_width : new_width + 1;
				continue;
			}
			d1 = T(d1 + T(delta));
			d2 = T(d2 + d1);
			out[done + i] = T(Signed(header.cmwt == 0x215 ? d2 : d1));
			i++;
		}
		free_IT_compressed_block();
		done += block_frames;
	}
	return true;
}

bool ZTLoader_IT::load_sample_8bits_IT_compressed(ZTSample_ID p_dest, int p_frames) {
	return decompress_IT_samples<uint8_t, 0x8000, 9, 3>(p_dest, p_frames);
}

bool ZTLoader_IT::load_sample_16bits_IT_compressed(ZTSample_ID p_dest, int p_frames) {
	return decompress_IT_samples<uint16_t, 0x4000, 17, 4>(p_dest, p_frames);
}
