/* Outside pictures: Image from raw bytes with a header of size, format and
 * level count, from XPM text, and through block decoding, then the operations
 * a texture import runs on them. After every operation the image must keep
 * its size rule; nothing may crash or read out of bounds. */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"

namespace {

void check(const Image &p_image) {
	if (!p_image.follows_size_rule())
		abort();
}

float unit(uint8_t p_byte) {
	return (p_byte - 64) / 16.0f; // -4 .. 12: off the image on both sides
}

/* The operations, chosen by the bytes after the picture. */
void operate(Image &r_image, const uint8_t *p_ops, size_t p_count) {
	check(r_image);
	for (size_t i = 0; i + 2 < p_count; i += 3) {
		uint8_t a = p_ops[i + 1];
		uint8_t b = p_ops[i + 2];
		switch (p_ops[i] % 16) {
			case 0: r_image.resize(1 + a % 40, 1 + b % 40, (Image::Interpolation)(a % 3)); break;
			case 1: r_image.shrink_x2(); break;
			case 2: r_image.generate_mipmaps(b % 2 ? -1 : a % 16, b & 2); break;
			case 3: r_image.clear_mipmaps(); break;
			case 4: r_image.crop(1 + a % 40, 1 + b % 40); break;
			case 5: r_image.flip_x(); break;
			case 6: r_image.flip_y(); break;
			case 7: r_image.convert((Image::Format)(a % Image::FORMAT_MAX)); break;
			case 8: r_image.decompress(); break;
			case 9: {
				Image other = r_image;
				r_image.blit_rect(other, Rect2(unit(a), unit(b), unit(b), unit(a)), Point2(unit(b), unit(a)));
			} break;
			case 10: {
				Image brush(1 + a % 4, 1 + b % 4, false, Image::FORMAT_GRAYSCALE);
				r_image.brush_transfer(r_image, brush, Point2(unit(a), unit(b)));
				check(brush);
			} break;
			case 11: r_image.resize_to_po2(a & 1); break;
			case 12:
				if (r_image.get_width() <= 32 && r_image.get_height() <= 32)
					r_image.expand_x2_hq2x();
				break;
			case 13:
				r_image.premultiply_alpha();
				r_image.fix_alpha_edges();
				break;
			case 14:
				r_image.srgb_to_linear();
				r_image.normalmap_to_xy();
				break;
			default: {
				Image part = r_image.get_rect(Rect2(unit(a), unit(b), a % 20, b % 20));
				check(part);
				r_image.get_used_rect();
				r_image.detect_alpha();
				r_image.get_pixel(a % 8, b % 8);
				r_image.put_pixel(a % 8, b % 8, Color(unit(a), unit(b), 1, 0.5f));
			} break;
		}
		check(r_image);
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	_print_line_enabled = false;
	if (p_size < 6 || p_size > 16384)
		return 0;

	// Byte 0: the source (raw bytes or XPM text); then, for raw bytes, width,
	// height, format and level count, the byte count of the pixels, the pixels
	// and the operations.
	uint8_t source = p_data[0];
	Image image;
	const uint8_t *ops;
	size_t op_count;
	if (source & 1) {
		// XPM: lines split at '\n' up to a 0 byte; the operations follow it.
		const uint8_t *end = (const uint8_t *)memchr(p_data + 1, 0, p_size - 1);
		size_t text_len = end ? (size_t)(end - (p_data + 1)) : p_size - 1;
		std::string text((const char *)p_data + 1, text_len);
		std::vector<std::string> lines;
		size_t from = 0;
		while (from <= text.size() && lines.size() < 400) {
			size_t nl = text.find('\n', from);
			if (nl == std::string::npos)
				nl = text.size();
			lines.push_back(text.substr(from, nl - from));
			from = nl + 1;
		}
		std::vector<const char *> ptrs;
		for (const std::string &l : lines)
			ptrs.push_back(l.c_str());
		ptrs.push_back(nullptr);
		image.create(ptrs.data());
		ops = end ? end + 1 : p_data + p_size;
		op_count = (size_t)(p_data + p_size - ops);
	} else {
		int width = 1 + p_data[1] % 64;
		int height = 1 + p_data[2] % 64;
		Image::Format format = (Image::Format)(p_data[3] % Image::FORMAT_MAX);
		int mipmaps = p_data[4] % 8;
		size_t pixels = p_data[5] * 16 + (source >> 1) % 16;
		size_t avail = p_size - 6;
		if (pixels > avail)
			pixels = avail;
		DVector<uint8_t> bytes;
		bytes.resize((int)pixels);
		if (pixels) {
			DVector<uint8_t>::Write w = bytes.write();
			memcpy(w.ptr(), p_data + 6, pixels);
		}
		// Most inputs get the size they need, so the operations see pictures.
		if (source & 2) {
			int need = Image::get_image_data_size(width, height, format, mipmaps);
			if (need > 0 && (size_t)need <= avail) {
				bytes.resize(need);
				DVector<uint8_t>::Write w = bytes.write();
				memcpy(w.ptr(), p_data + 6, need);
				pixels = need;
			}
		}
		image.create(width, height, mipmaps, format, bytes);
		ops = p_data + 6 + pixels;
		op_count = p_size - 6 - pixels;
	}
	operate(image, ops, op_count);
	return 0;
}
