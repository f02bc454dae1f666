/* Small helpers for the image tests: literal images from byte lists, their
 * bytes back, and reference sizes written from the layout rules by hand. */
#ifndef TESTS_IMAGE_HELPERS_H
#define TESTS_IMAGE_HELPERS_H

#include <cstdint>
#include <vector>

#include "core/image.h"

using Bytes = std::vector<uint8_t>;

inline DVector<uint8_t> to_dvector(const Bytes &p_bytes) {
	DVector<uint8_t> d;
	d.resize((int)p_bytes.size());
	DVector<uint8_t>::Write w = d.write();
	for (size_t i = 0; i < p_bytes.size(); i++)
		w[(int)i] = p_bytes[i];
	return d;
}

inline Bytes bytes_of(const DVector<uint8_t> &p_data) {
	Bytes out(p_data.size());
	DVector<uint8_t>::Read r = p_data.read();
	for (int i = 0; i < p_data.size(); i++)
		out[i] = r[i];
	return out;
}

inline Bytes bytes_of(const Image &p_image) {
	return bytes_of(p_image.get_data());
}

/* An image of level 0 only (plus nothing else) from its literal bytes. */
inline Image make_image(int p_w, int p_h, Image::Format p_format, const Bytes &p_bytes, int p_mipmaps = 0) {
	return Image(p_w, p_h, p_mipmaps, p_format, to_dvector(p_bytes));
}

/* A pixel as its four bytes, read back through get_pixel. */
inline Bytes pixel_bytes(const Color &p_c) {
	return { (uint8_t)(p_c.r * 255.0f), (uint8_t)(p_c.g * 255.0f), (uint8_t)(p_c.b * 255.0f), (uint8_t)(p_c.a * 255.0f) };
}

#endif // TESTS_IMAGE_HELPERS_H
