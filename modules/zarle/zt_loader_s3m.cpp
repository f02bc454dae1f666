/* S3M files: the header with its order list and parapointers, then each
 * sample header and its data, then the packed 64-row patterns. */
#include "modules/zarle/zt_loader_s3m.h"

#include <cstring>

#include "core/error_macros.h"
#include "core/io/record_reader.h"
#include "modules/zarle/zt_pattern.h"

ZTLoader::Error ZTLoader_S3M::load_song(const char *p_file, ZTSong *p_song, bool p_samples_only) {
	(void)p_samples_only;
	song = p_song;
	if (file->open(p_file, ZTFileAccessWrapper::READ) != ZTFileAccessWrapper::ERROR_NONE)
		return FILE_OPEN_FAILED;
	file_length = zt_file_length(file);
	sample_count = 0;
	pattern_count = 0;

	Error err = load_header();
	if (err) {
		file->close();
		ERR_FAIL_COND_SQUEEZED_V(err, err);
	}
	song->reset();
	set_header();
	err = load_samples();
	if (err) {
		file->close();
		ERR_FAIL_COND_SQUEEZED_V(err, err);
	}
	err = load_patterns();
	file->close();
	return err;
}

ZTLoader::Error ZTLoader_S3M::load_header() {
	header = Header();
	// The fixed part of the header is one 96-byte record, read whole; a
	// short file leaves its tail zero, as reading past the end does.
	uint8_t head[96] = {};
	file->get_byte_array(head, sizeof(head));
	ByteRecordReader r(head, sizeof(head));
	const uint8_t *field;
	r.take(28, field);
	memcpy(header.songname, field, 28);
	header.songname[28] = 0;
	r.skip(4); // marker, file type, reserved
	header.ordnum = r.le16();
	header.insnum = r.le16();
	header.patnum = r.le16();
	header.flags = r.le16();
	r.skip(4); // tracker version; sample format: data is always taken as unsigned
	r.take(4, field);
	if (memcmp(field, "SCRM", 4) != 0)
		return FILE_WRONG_FORMAT;

	header.global_volume = r.u8();
	header.speed = r.u8();
	header.tempo = r.u8();
	header.master_volume = r.u8();
	r.skip(1); // ultra-click removal
	header.default_pan_flag = r.u8();
	// The rest: reserved, special, channel settings.

	// Every count is read through in full so that what follows is found;
	// only the entries the song can hold are kept.
	orders.clear();
	for (int i = 0; i < header.ordnum; i++) {
		const uint8_t order = file->get_byte();
		if (i < ZTSong::MAX_ORDERS)
			orders.push_back(order);
	}
	for (int i = 0; i < header.insnum; i++) {
		const uint32_t pos = uint32_t(file->get_word()) * 16;
		if (i < ZTSong::MAX_SAMPLES)
			sample_pos[i] = pos;
	}
	for (int i = 0; i < header.patnum; i++) {
		const uint32_t pos = uint32_t(file->get_word()) * 16;
		if (i < ZTSong::MAX_PATTERNS)
			pattern_pos[i] = pos;
	}
	if (header.default_pan_flag == 252) {
		uint8_t pans[32];
		file->get_byte_array(pans, 32); // read, not used
	}
	return FILE_OK;
}

void ZTLoader_S3M::set_header() {
	song->set_name(header.songname);
	song->set_row_highlight_minor(4);
	song->set_row_highlight_major(16);
	song->set_mixing_volume(header.global_volume);
	song->set_linear_slides(false);
	song->set_old_effects(!(header.flags & 64));
	song->set_compatible_gxx(true);
	song->set_global_volume(header.master_volume);
	song->set_speed(header.speed);
	song->set_tempo(header.tempo);
	for (size_t i = 0; i < orders.size(); i++)
		song->set_order((int)i, orders[i]);
}

ZTLoader::Error ZTLoader_S3M::load_samples() {
	const int count = header.insnum < ZTSong::MAX_SAMPLES ? header.insnum : ZTSong::MAX_SAMPLES;
	for (int i = 0; i < count; i++) {
		file->seek(sample_pos[i]);
		load_sample(song->get_sample(i)); // a bad sample affects only itself
		sample_count++;
	}
	return FILE_OK;
}

ZTLoader::Error ZTLoader_S3M::load_sample(ZTSample *p_sample) {
	const uint8_t type = file->get_byte();
	uint8_t skipped[12];
	file->get_byte_array(skipped, 12); // DOS file name
	const uint32_t high = file->get_byte();
	const uint32_t low = file->get_word();
	const uint32_t data_pos = ((high << 16) + low) * 16;
	const uint32_t length = file->get_dword();
	const uint32_t loop_begin = file->get_dword();
	const uint32_t loop_end = file->get_dword();
	p_sample->set_default_volume(file->get_byte());
	file->get_byte(); // reserved
	file->get_byte(); // packing
	const uint8_t flags = file->get_byte();
	const uint32_t c2speed = file->get_dword();
	file->get_byte_array(skipped, 12); // internal
	char name[29];
	file->get_byte_array((uint8_t *)name, 28);
	name[28] = 0;
	p_sample->set_name(name);
	char identifier[4] = { 0, 0, 0, 0 };
	file->get_byte_array((uint8_t *)identifier, 4);

	if (type == 0)
		return FILE_OK;
	if (type != 1 || memcmp(identifier, "SCRS", 4) != 0) {
		ERR_PRINT("Not an S3M ZTSample!");
		return FILE_CORRUPTED;
	}
	ZTSampleManager *store = ZTSampleManager::get_singleton();
	if (store == nullptr || length == 0)
		return FILE_NO_MEMORY;

	const bool sixteen = flags & 4, stereo = flags & 2;
	const int channels = stereo ? 2 : 1;
	// The data must be in the file before the store is sized for it.
	const uint64_t left = data_pos < file_length ? file_length - data_pos : 0;
	const uint64_t there = left / ((sixteen ? 2 : 1) * channels);
	uint32_t frames = length;
	if (frames > there) {
		ERR_PRINT("S3M sample data runs past the end of the file; loading the frames that are there.");
		frames = (uint32_t)there;
	}
	if (frames == 0 || frames > 0x7FFFFFFF)
		return FILE_CORRUPTED;

	file->seek(data_pos);
	ZTSample_ID data = store->create(sixteen, stereo, (int)frames);
	if (data == nullptr)
		return FILE_NO_MEMORY;
	std::vector<uint8_t> bytes(size_t(frames) * (sixteen ? 2 : 1));
	// The file holds the channels one after the other; the store's copy
	// interleaves them, as signed values.
	store->lock_data(data);
	void *dest = store->get_data(data);
	for (int c = 0; c < channels && dest != nullptr; c++) {
		file->get_byte_array(bytes.data(), (int)bytes.size());
		if (sixteen) {
			int16_t *out = (int16_t *)dest + c;
			for (uint32_t i = 0; i < frames; i++)
				out[i * channels] = (int16_t)((bytes[i * 2] | (bytes[i * 2 + 1] << 8)) - 0x8000);
		} else {
			int8_t *out = (int8_t *)dest + c;
			for (uint32_t i = 0; i < frames; i++)
				out[i * channels] = (int8_t)((int)bytes[i] - 128);
		}
		if (frames < length) {
			// The other channel's data, if any, starts where this one's would end.
			const uint64_t next = uint64_t(file->get_pos()) + uint64_t(length - frames) * (sixteen ? 2 : 1);
			file->seek(next < file_length ? (uint32_t)next : file_length);
		}
	}
	store->unlock_data(data);
	store->set_loop_begin(data, (int)loop_begin);
	store->set_loop_end(data, (int)loop_end);
	store->set_loop_type(data, (flags & 1) ? LOOP_FORWARD : LOOP_NONE);
	store->set_c5_freq(data, (int)(c2speed * 2));
	p_sample->set_sample_data(data);

	// The frame at the loop's start is repeated at its end so that
	// interpolation across the seam reads the right value.
	if ((flags & 1) && loop_begin < frames && loop_end < frames) {
		for (int c = 0; c < channels; c++)
			store->set_data(data, (int)loop_end, store->get_data(data, (int)loop_begin, c), c);
	}
	return FILE_OK;
}

ZTLoader::Error ZTLoader_S3M::load_patterns() {
	const int count = header.patnum < ZTSong::MAX_PATTERNS ? header.patnum : ZTSong::MAX_PATTERNS;
	for (int i = 0; i < count; i++) {
		file->seek(pattern_pos[i]);
		Error err = load_pattern(song->get_pattern(i));
		ERR_FAIL_COND_SQUEEZED_V(err, err);
		pattern_count++;
	}
	return FILE_OK;
}

ZTLoader::Error ZTLoader_S3M::load_pattern(ZTPattern *p_pattern) {
	const uint32_t packed = file->get_word();
	p_pattern->set_length(64);
	int row = 0;
	uint32_t count = 0;
	while (row <= 63 && count <= packed && !file->eof_reached()) {
		const uint8_t b = file->get_byte();
		count++;
		if (b == 0) {
			row++;
			continue;
		}
		ZTNote n;
		const uint8_t channel = b & 31;
		if (b & 0x20) {
			const uint8_t note = file->get_byte();
			const uint8_t instrument = file->get_byte();
			count += 2;
			if (note == 254)
				n.note = ZTNote::CUT;
			else if (note != 255)
				n.note = uint8_t((note >> 4) * 12 + (note & 15));
			n.instrument = uint8_t(instrument - 1);
		}
		if (b & 0x40) {
			const uint8_t volume = file->get_byte();
			count++;
			n.volume = volume < 64 ? volume : 64;
		}
		if (b & 0x80) {
			n.command = uint8_t(file->get_byte() - 1);
			n.parameter = file->get_byte();
			count += 2;
		}
		p_pattern->set_note(channel, (uint16_t)row, n);
	}
	return FILE_OK;
}
