/* PowerVR texture files in the legacy 52-byte-header layout ("pvr") as
 * textures, and the PVRTC hooks of Image: the decoder of 2 and 4 bpp data
 * and the 4 bpp compressor, installed by the loader's constructor. */
#ifndef TEXTURE_LOADER_PVR_H
#define TEXTURE_LOADER_PVR_H

#include <cstdint>

#include "core/image.h"
#include "core/io/resource_loader.h"

class ResourceFormatPVR : public ResourceFormatLoader {
public:
	virtual RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;

	ResourceFormatPVR();
	virtual ~ResourceFormatPVR() {}
};

/* The index of block (p_x, p_y) in a twiddled grid of p_width x p_height
 * blocks (both powers of two). */
unsigned int twiddle_uv(unsigned int p_height, unsigned int p_width, unsigned int p_y, unsigned int p_x);

/* Decodes the largest level, p_width x p_height pixels, into p_dst (4 bytes
 * per pixel, red, green, blue, alpha). The caller has checked that the block
 * grid is a power of two on both sides and that p_blocks holds all of it. */
void decompress_pvrtc(const uint8_t *p_blocks, bool p_two_bit, int p_width, int p_height, bool p_tiled, uint8_t *p_dst);

void _pvrtc_decompress(Image *p_img);
void _compress_pvrtc4(Image *p_img);

#endif // TEXTURE_LOADER_PVR_H
