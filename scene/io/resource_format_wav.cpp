/* The WAV reader. The chunk walk takes each header at exactly its start plus
 * eight plus its size (no pad byte after an odd size), computed in 64 bits so
 * that it only moves forward and ends at the file's end. A "data" chunk is
 * sized against the bytes the file still holds before anything is made for
 * it: a chunk cut short fails as a corrupt file without allocating. */
#include "scene/io/resource_format_wav.h"

#include <cstring>

#include "core/os/file_access.h"
#include "scene/resources/sample.h"

namespace {

/* What "fmt " says of the values of "data". */
struct WaveFormat {
	int channels = 0;
	int bits = 0;
	int rate = 0;
};

/* The first loop of the last "smpl" chunk; none without one. */
struct WaveLoop {
	Sample::LoopFormat format = Sample::LOOP_NONE;
	int begin = 0;
	int end = 0;
};

/* Values are converted a block at a time: a multiple of every value size. */
const int CONVERT_BLOCK_BYTES = 3 * 4 * 2048;

bool read_tag(FileAccess *p_file, char r_tag[4]) {
	return p_file->get_buffer((uint8_t *)r_tag, 4) == 4;
}

bool is_tag(const char p_tag[4], const char *p_name) {
	return memcmp(p_tag, p_name, 4) == 0;
}

/* Null when the format is one the Sample can hold, else the report. */
const char *read_format(FileAccess *p_file, WaveFormat &r_format) {
	if (p_file->get_16() != 1)
		return "Format not supported for WAVE file (not PCM). Save WAVE files as uncompressed PCM instead.";
	int channels = p_file->get_16();
	if (channels != 1 && channels != 2)
		return "Format not supported for WAVE file (not stereo or mono)";
	int rate = (int)p_file->get_32();
	p_file->get_32(); // byte rate
	p_file->get_16(); // block alignment
	int bits = p_file->get_16();
	if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
		return "Strange number of bits in sample (not 8,16,24,32)";
	r_format.channels = channels;
	r_format.bits = bits;
	r_format.rate = rate;
	return nullptr;
}

/* The top two bytes of each of p_count values of p_value_bytes bytes (3 or
 * 4), in order: on a little-endian host four values at a time, assembled in
 * one 64-bit word. */
void keep_top_16(const uint8_t *p_src, int p_value_bytes, int p_count, uint8_t *p_dst) {
	int i = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
	for (; i + 4 <= p_count; i += 4, p_src += 4 * p_value_bytes, p_dst += 8) {
		uint64_t lo, out;
		memcpy(&lo, p_src, 8);
		if (p_value_bytes == 3) {
			uint32_t hi;
			memcpy(&hi, p_src + 8, 4);
			out = ((lo >> 8) & 0xFFFF) | (((lo >> 32) & 0xFFFF) << 16) | ((lo >> 56) << 32) | (uint64_t(hi & 0xFF) << 40) | (uint64_t(hi >> 16) << 48);
		} else {
			uint64_t hi;
			memcpy(&hi, p_src + 8, 8);
			out = ((lo >> 16) & 0xFFFF) | ((lo >> 32) & 0xFFFF0000) | (((hi >> 16) & 0xFFFF) << 32) | ((hi >> 48) << 48);
		}
		memcpy(p_dst, &out, 8);
	}
#endif
	for (; i < p_count; i++, p_src += p_value_bytes, p_dst += 2) {
		p_dst[0] = p_src[p_value_bytes - 2];
		p_dst[1] = p_src[p_value_bytes - 1];
	}
}

/* Reads p_values values of p_value_bytes bytes each into p_dst as the Sample
 * holds them: 8-bit ones as signed bytes, wider ones as their top 16 bits,
 * which are their last two bytes in file order. */
bool read_values(FileAccess *p_file, int p_value_bytes, int64_t p_values, uint8_t *p_dst) {
	if (p_value_bytes <= 2) {
		int64_t bytes = p_values * p_value_bytes;
		if (p_file->get_buffer(p_dst, (int)bytes) != bytes)
			return false;
		if (p_value_bytes == 1) {
			for (int64_t i = 0; i < bytes; i++)
				p_dst[i] ^= 0x80; // unsigned to signed: minus 128
		}
		return true;
	}
	uint8_t block[CONVERT_BLOCK_BYTES];
	const int block_values = CONVERT_BLOCK_BYTES / p_value_bytes;
	for (int64_t done = 0; done < p_values;) {
		int count = (int)MIN((int64_t)block_values, p_values - done);
		if (p_file->get_buffer(block, count * p_value_bytes) != count * p_value_bytes)
			return false;
		keep_top_16(block, p_value_bytes, count, p_dst);
		p_dst += 2 * count;
		done += count;
	}
	return true;
}

/* Makes the Sample's audio from a "data" chunk of p_size bytes whose values
 * start at the file's position; false when the file is cut short or the
 * chunk holds more frames than a Sample can. */
bool read_data(FileAccess *p_file, uint32_t p_size, const WaveFormat &p_format, Sample *p_sample) {
	const int value_bytes = p_format.bits / 8;
	const int64_t frame_bytes = (int64_t)p_format.channels * value_bytes;
	const int64_t frames = p_size / frame_bytes;
	const uint64_t position = p_file->get_pos();
	const uint64_t length = p_file->get_len();
	const int64_t left = position < length ? (int64_t)(length - position) : 0;
	// The size the file declares is trusted only as far as the file goes.
	if (p_size >= (1u << 31) || frames * frame_bytes > left)
		return false;

	p_sample->create(p_format.bits == 8 ? Sample::FORMAT_PCM8 : Sample::FORMAT_PCM16, p_format.channels == 2, (int)frames);
	p_sample->set_mix_rate(p_format.rate);
	if (frames > 0) {
		const int64_t values = frames * p_format.channels;
		DVector<uint8_t> data;
		if (data.resize_for_overwrite((int)(values * (value_bytes == 1 ? 1 : 2))) != OK)
			return false;
		DVector<uint8_t>::Write w = data.write();
		bool complete = read_values(p_file, value_bytes, values, w.ptr());
		w = DVector<uint8_t>::Write();
		if (!complete)
			return false;
		p_sample->set_data(data);
	}
	return !p_file->eof_reached();
}

} // namespace

RES ResourceFormatLoaderWAV::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	if (r_error)
		*r_error = ERR_FILE_CANT_OPEN;
	Error err;
	FileAccessRef file(FileAccess::open(p_path, FileAccess::READ, &err));
	ERR_FAIL_COND_SQUEEZED_V(err != OK, RES());
	if (r_error)
		*r_error = ERR_FILE_CORRUPT;

	char tag[4];
	if (!read_tag(file.get(), tag) || !is_tag(tag, "RIFF"))
		ERR_FAIL_V(RES());
	file->get_32(); // the file size, not trusted
	if (!read_tag(file.get(), tag) || !is_tag(tag, "WAVE"))
		ERR_FAIL_V(RES());

	Ref<Sample> sample = memnew(Sample);
	WaveFormat format;
	WaveLoop loop;
	bool format_found = false;
	bool data_found = false;
	const uint64_t file_length = file->get_len();

	while (!file->eof_reached()) {
		const uint64_t header_start = file->get_pos();
		bool have_tag = read_tag(file.get(), tag);
		const uint32_t size = file->get_32();
		const uint64_t chunk_start = file->get_pos();
		if (!have_tag || file->eof_reached())
			break;

		if (is_tag(tag, "fmt ") && !format_found) {
			const char *problem = read_format(file.get(), format);
			if (problem) {
				ERR_PRINT(problem);
				break;
			}
			format_found = true;
		} else if (is_tag(tag, "data") && !data_found) {
			if (!format_found) {
				ERR_PRINT("'data' chunk before 'format' chunk found.");
				break;
			}
			if (!read_data(file.get(), size, format, sample.ptr()))
				ERR_FAIL_V(RES());
			data_found = true;
		} else if (is_tag(tag, "smpl")) {
			for (int i = 0; i < 10; i++)
				file->get_32(); // up to the first loop's type
			loop.format = file->get_32() == 0 ? Sample::LOOP_FORWARD : Sample::LOOP_PING_PONG;
			loop.begin = (int)file->get_32();
			loop.end = (int)file->get_32();
		}

		const uint64_t next = chunk_start + size;
		if (next <= header_start || next > file_length)
			break;
		file->seek(next);
	}

	// After the walk, so that "smpl" before "data" survives the create.
	sample->set_loop_format(loop.format);
	sample->set_loop_begin(loop.begin);
	sample->set_loop_end(loop.end);
	if (r_error)
		*r_error = OK;
	return sample;
}

void ResourceFormatLoaderWAV::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("wav");
}

bool ResourceFormatLoaderWAV::handles_type(const String &p_type) const {
	return p_type == "Sample";
}

String ResourceFormatLoaderWAV::get_resource_type(const String &p_path) const {
	return p_path.extension().to_lower() == "wav" ? "Sample" : "";
}
