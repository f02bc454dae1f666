/* libjpeg-turbo behind JpegDecoder. libjpeg reports a fatal error by calling
 * error_exit, which here jumps back to the recovery point that the step in
 * progress set; no step keeps an object with a destructor across that jump.
 * Warnings are dropped, except the one for data that ends early, which marks
 * the decode as truncated instead of letting libjpeg pad the picture grey. */
#include "modules/jpg/jpeg_decoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "core/os/memory.h"

struct JpegDecoder::State {
	jpeg_decompress_struct info;
	jpeg_error_mgr errors;
	jmp_buf recovery;
	bool truncated = false;
	std::vector<JSAMPROW> rows;
};

static void _jpeg_error_exit(j_common_ptr p_info) {
	JpegDecoder::State *state = (JpegDecoder::State *)p_info->client_data;
	longjmp(state->recovery, 1);
}

static void _jpeg_emit_message(j_common_ptr p_info, int p_level) {
	JpegDecoder::State *state = (JpegDecoder::State *)p_info->client_data;
	if (p_level < 0 && p_info->err->msg_code == JWRN_JPEG_EOF)
		state->truncated = true;
}

static void _jpeg_output_message(j_common_ptr) {
}

/* Whether the marker segments and the scans' entropy-coded data from just
 * after the start-of-image marker run on to an end-of-image marker within
 * the p_size bytes. libjpeg meets the end of such data only once it has
 * sized the whole picture and decoded every row before it; this walk finds
 * it first, and never reads past the data. */
static bool _reaches_end_marker(const uint8_t *p_data, int p_size) {
	const uint8_t MARKER = 0xFF, EOI = 0xD9, SOS = 0xDA, RST0 = 0xD0, RST7 = 0xD7, TEM = 0x01, STUFFED = 0x00;
	int at = 2;
	bool in_scan = false;
	while (at < p_size) {
		if (in_scan) {
			// Entropy-coded data: a 0xFF is stuffed (0xFF 0x00), a restart,
			// a fill byte, or the marker that ends the scan.
			const uint8_t *next = (const uint8_t *)memchr(p_data + at, MARKER, size_t(p_size - at));
			if (!next || next + 1 >= p_data + p_size)
				return false;
			at = int(next - p_data);
			const uint8_t code = p_data[at + 1];
			if (code == STUFFED || (code >= RST0 && code <= RST7)) {
				at += 2;
				continue;
			}
			if (code == MARKER) {
				at++;
				continue;
			}
			in_scan = false;
		}
		if (p_data[at] != MARKER) {
			at++; // bytes between segments, which libjpeg skips too
			continue;
		}
		if (at + 1 >= p_size)
			return false;
		const uint8_t code = p_data[at + 1];
		if (code == MARKER) {
			at++; // a fill byte before a marker
			continue;
		}
		if (code == EOI)
			return true;
		if (code == TEM || (code >= RST0 && code <= RST7)) {
			at += 2;
			continue;
		}
		if (at + 4 > p_size)
			return false;
		const int length = (p_data[at + 2] << 8) | p_data[at + 3];
		if (length < 2 || at + 2 + length > p_size)
			return false;
		at += 2 + length;
		in_scan = code == SOS;
	}
	return false;
}

/* Each step below holds one libjpeg call under its own recovery point. */

static bool _create(JpegDecoder::State *p_state) {
	if (setjmp(p_state->recovery))
		return false;
	jpeg_create_decompress(&p_state->info);
	return true;
}

static bool _read_header(JpegDecoder::State *p_state) {
	if (setjmp(p_state->recovery))
		return false;
	return jpeg_read_header(&p_state->info, TRUE) == JPEG_HEADER_OK && !p_state->truncated;
}

static bool _start(JpegDecoder::State *p_state) {
	if (setjmp(p_state->recovery))
		return false;
	return jpeg_start_decompress(&p_state->info) == TRUE;
}

static bool _read_rows(JpegDecoder::State *p_state) {
	if (setjmp(p_state->recovery))
		return false;
	jpeg_decompress_struct &info = p_state->info;
	while (info.output_scanline < info.output_height) {
		JDIMENSION done = info.output_scanline;
		if (jpeg_read_scanlines(&info, p_state->rows.data() + done, info.output_height - done) == 0)
			return false;
	}
	return true;
}

JpegDecoder::JpegDecoder(const uint8_t *p_data, int p_size) {
	state = memnew(State);
	jpeg_decompress_struct &info = state->info;
	info.err = jpeg_std_error(&state->errors);
	state->errors.error_exit = _jpeg_error_exit;
	state->errors.emit_message = _jpeg_emit_message;
	state->errors.output_message = _jpeg_output_message;
	info.client_data = state; // kept by jpeg_create_decompress

	if (!_create(state) || p_size <= 0 || !p_data) {
		status = STATUS_NOT_JPEG;
		return;
	}
	data = p_data;
	size = p_size;
	jpeg_mem_src(&info, p_data, (unsigned long)p_size);
	if (!_read_header(state)) {
		status = STATUS_NOT_JPEG;
		return;
	}

	bool grey = info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE;
	bool colour = info.num_components == 3 && (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB);
	if (!grey && !colour) {
		status = STATUS_UNSUPPORTED_KIND;
		return;
	}
	info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_RGBA;
	width = (int)info.image_width;
	height = (int)info.image_height;
	components = info.num_components;
}

JpegDecoder::~JpegDecoder() {
	jpeg_destroy_decompress(&state->info);
	memdelete(state);
}

bool JpegDecoder::is_arithmetic_coded() const {
	return state->info.arith_code == TRUE;
}

JpegDecoder::Status JpegDecoder::begin_decoding() {
	if (status != STATUS_OK)
		return status;
	if (!started && !_reaches_end_marker(data, size)) {
		status = STATUS_TRUNCATED;
		return status;
	}
	if (started || !_start(state))
		status = STATUS_DECODE_FAILED;
	else
		started = true;
	return status;
}

JpegDecoder::Status JpegDecoder::decode(uint8_t *p_pixels) {
	if (status != STATUS_OK)
		return status;
	if (!started || state->info.output_scanline != 0) {
		status = STATUS_DECODE_FAILED;
		return status;
	}
	size_t row_size = (size_t)width * get_pixel_size();
	state->rows.resize(height);
	for (int i = 0; i < height; i++)
		state->rows[i] = p_pixels + i * row_size;
	if (!_read_rows(state))
		status = STATUS_DECODE_FAILED;
	else if (state->truncated)
		status = STATUS_TRUNCATED;
	state->rows.clear();
	return status;
}
