/* The JPEG decoder behind ImageLoaderJPG: a small layer over libjpeg-turbo
 * reading baseline and progressive JPEG from memory. Its failures come back
 * as codes, never as an exit or a jump the caller sees; a grey file decodes
 * as one byte per pixel, a colour one (YCbCr or RGB) as RGBA with alpha 255,
 * and every other kind (CMYK, YCCK) is refused as unsupported. */
#ifndef JPEG_DECODER_H
#define JPEG_DECODER_H

#include <cstdint>

class JpegDecoder {
public:
	enum Status {
		STATUS_OK,
		STATUS_NOT_JPEG, // no image, a bad marker, headers cut short
		STATUS_UNSUPPORTED_KIND, // components other than grey or three-channel colour
		STATUS_DECODE_FAILED,
		STATUS_TRUNCATED, // the data ended before the last row
	};

	struct State; // libjpeg's objects, kept out of this header

private:
	State *state = nullptr;
	const uint8_t *data = nullptr;
	int size = 0;
	Status status = STATUS_OK;
	int width = 0;
	int height = 0;
	int components = 0;
	bool started = false;

public:
	/* Reads the markers up to the frame header; the bytes stay the caller's
	 * and must outlive the decoder. */
	JpegDecoder(const uint8_t *p_data, int p_size);
	~JpegDecoder();

	Status get_status() const { return status; }
	int get_width() const { return width; }
	int get_height() const { return height; }
	/* 1 (grey) or 3 (colour) once the headers are accepted. */
	int get_num_components() const { return components; }
	/* Bytes per output pixel: 1 for grey, 4 for colour. */
	int get_pixel_size() const { return components == 3 ? 4 : components; }
	/* True when the entropy data is arithmetic-coded rather than Huffman-coded. */
	bool is_arithmetic_coded() const;

	/* Sets up the output; sizes the decoder's own buffers (a progressive
	 * file's coefficients among them). Data that end before the end-of-image
	 * marker, inside or before a scan, are refused as truncated first. */
	Status begin_decoding();
	/* Decodes every row, top to bottom, straight into p_pixels: height rows of
	 * width * get_pixel_size() bytes without padding. */
	Status decode(uint8_t *p_pixels);
};

#endif // JPEG_DECODER_H
