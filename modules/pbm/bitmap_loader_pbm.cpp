/* The PBM reader: a tokenizer over the open file (one pushed-back byte shared
 * by its calls), the header of magic, width and height, then the pixels as
 * one token. The size the header claims is checked against Image's limits
 * and against the bytes the file still holds before a map is sized. */
#include "modules/pbm/bitmap_loader_pbm.h"

#include <climits>

#include "core/error_macros.h"
#include "core/image.h"
#include "core/os/file_access.h"
#include "scene/resources/bit_mask.h"

/* One token into r_token:
 * in text mode a run of bytes above 32, a '#' where a token would start
 * opening a comment to the end of its line; with p_single_chunk, every
 * byte above 32 up to the end of the file; in binary mode, separators are
 * skipped only until the first line feed or data byte, and everything after
 * is data. False when no byte was collected. */
static bool _get_token(FileAccessRef &f, uint8_t &saved, DVector<uint8_t> &r_token, bool p_binary = false, bool p_single_chunk = false) {
	int token_max = r_token.size();
	DVector<uint8_t>::Write w;
	if (token_max)
		w = r_token.write();
	int ofs = 0;
	bool lf = false;

	while (true) {
		uint8_t b;
		if (saved) {
			b = saved;
			saved = 0;
		} else {
			b = f->get_8();
		}
		if (f->eof_reached()) {
			if (!ofs)
				return false;
			w = DVector<uint8_t>::Write();
			r_token.resize(ofs);
			return true;
		}

		if (!p_binary && ofs == 0 && b == '#') {
			do {
				b = f->get_8();
				if (f->eof_reached())
					return false;
			} while (b != '\n');
			lf = true;
			continue;
		}

		if (b <= 32 && !(p_binary && (ofs || lf))) {
			if (b == '\n')
				lf = true;
			if (ofs && !p_single_chunk) {
				saved = b;
				w = DVector<uint8_t>::Write();
				r_token.resize(ofs);
				return true;
			}
			continue;
		}

		if (ofs == token_max) {
			if (token_max == INT_MAX)
				return false;
			token_max = token_max ? (token_max > INT_MAX / 2 ? INT_MAX : token_max * 2) : 1;
			w = DVector<uint8_t>::Write();
			if (r_token.resize_for_overwrite(token_max) != OK)
				return false;
			w = r_token.write();
		}
		w[ofs++] = b;
	}
}

/* Decimal digits accumulate, a '-' while the value is still 0 flips the
 * sign, spaces are skipped and any other byte ends the number; a run of
 * digits too long for an int stays at the largest one. */
static int _get_number_from_token(DVector<uint8_t> &r_token) {
	DVector<uint8_t>::Read r = r_token.read();
	int64_t value = 0;
	bool negative = false;
	for (int i = 0; i < r_token.size(); i++) {
		uint8_t c = r[i];
		if (c >= '0' && c <= '9')
			value = MIN(value * 10 + (c - '0'), (int64_t)INT_MAX);
		else if (c == '-' && value == 0)
			negative = !negative;
		else if (c != ' ')
			break;
	}
	return (int)(negative ? -value : value);
}

#define PBM_FAIL(m_error)       \
	{                           \
		if (r_error)            \
			*r_error = m_error; \
		ERR_FAIL_V(RES());      \
	}

RES ResourceFormatPBM::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	FileAccessRef f(FileAccess::open(p_path, FileAccess::READ));
	if (!f)
		PBM_FAIL(ERR_CANT_OPEN);

	uint8_t saved = 0;
	DVector<uint8_t> token;
	if (!_get_token(f, saved, token))
		PBM_FAIL(ERR_PARSE_ERROR);
	bool plain;
	{
		DVector<uint8_t>::Read r = token.read();
		if (token.size() != 2 || r[0] != 'P' || (r[1] != '1' && r[1] != '4'))
			PBM_FAIL(ERR_FILE_CORRUPT);
		plain = r[1] == '1';
	}

	if (!_get_token(f, saved, token))
		PBM_FAIL(ERR_PARSE_ERROR);
	int width = _get_number_from_token(token);
	if (width <= 0)
		PBM_FAIL(ERR_FILE_CORRUPT);
	if (!_get_token(f, saved, token))
		PBM_FAIL(ERR_PARSE_ERROR);
	int height = _get_number_from_token(token);
	if (height <= 0)
		PBM_FAIL(ERR_FILE_CORRUPT);

	// Nothing is sized for a picture larger than an image may be, and the
	// map only once the file has shown the bytes it needs; the pixel token
	// itself grows only with the bytes actually read.
	if (width > Image::MAX_WIDTH || height > Image::MAX_HEIGHT)
		PBM_FAIL(ERR_FILE_CORRUPT);
	int64_t row_bytes = ((int64_t)width + 7) / 8;
	int64_t needed = plain ? (int64_t)width * height : row_bytes * height;
	if (!_get_token(f, saved, token, !plain, plain))
		PBM_FAIL(ERR_PARSE_ERROR);
	if (token.size() < needed)
		PBM_FAIL(ERR_FILE_CORRUPT);

	Ref<BitMap> bm;
	bm.instance();
	bm->create(Vector2(width, height));
	DVector<uint8_t>::Read r = token.read();
	if (plain) {
		for (int y = 0; y < height; y++) {
			for (int x = 0; x < width; x++)
				bm->set_bit(Vector2(x, y), r[y * width + x] == '0');
		}
	} else {
		int64_t bits_per_row = row_bytes * 8;
		for (int y = 0; y < height; y++) {
			for (int x = 0; x < width; x++) {
				int64_t i = y * bits_per_row + x;
				bool black = (r[(int)(i / 8)] >> (7 - i % 8)) & 1;
				bm->set_bit(Vector2(x, y), !black);
			}
		}
	}

	if (r_error)
		*r_error = OK;
	return bm;
}

void ResourceFormatPBM::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("pbm");
}

bool ResourceFormatPBM::handles_type(const String &p_type) const {
	return p_type == "BitMap";
}

String ResourceFormatPBM::get_resource_type(const String &p_path) const {
	if (p_path.extension().to_lower() == "pbm")
		return "BitMap";
	return "";
}
