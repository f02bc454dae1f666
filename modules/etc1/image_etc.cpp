/* The ETC1 hooks. Levels are max(w / 4, 1) x max(h / 4, 1) blocks of 8 bytes,
 * rows of blocks top first; a level under 4 pixels a side fills the top-left
 * of its one block. Both hooks work through one 64-byte block on the stack
 * and append each level to a single output buffer. */
#include "modules/etc1/image_etc.h"

#include <cstring>

#include "core/error_macros.h"
#include "core/image.h"
#include "modules/etc1/etc1_codec.h"

namespace {

int level_blocks(int p_side) {
	return MAX(p_side / 4, 1);
}

} // namespace

void _compress_etc(Image *p_img) {
	Image img = *p_img;
	int imgw = img.get_width(), imgh = img.get_height();
	ERR_FAIL_COND(img.empty());
	ERR_FAIL_COND_TEXT(next_power_of_2(imgw) != (unsigned int)imgw || next_power_of_2(imgh) != (unsigned int)imgh,
	        "nearest_power_of_2(imgw)!=imgw || nearest_power_of_2(imgh)!=imgh");

	if (img.get_format() != Image::FORMAT_RGB)
		img.convert(Image::FORMAT_RGB);
	// A compressed or custom source has no RGB pixels to take blocks from.
	ERR_FAIL_COND(img.get_format() != Image::FORMAT_RGB);
	if (img.get_mipmaps() == 0)
		img.generate_mipmaps();
	// Every RGB level is encoded, those under 4 pixels a side in one block.
	const int mipmaps = img.get_mipmaps();

	int total = 0;
	for (int n = 0; n <= mipmaps; n++)
		total += level_blocks(MAX(imgw >> n, 1)) * level_blocks(MAX(imgh >> n, 1)) * 8;
	DVector<uint8_t> dst_data;
	dst_data.resize(total);

	DVector<uint8_t> src_data = img.get_data();
	{
		DVector<uint8_t>::Read r = src_data.read();
		DVector<uint8_t>::Write w = dst_data.write();
		uint8_t *out = w.ptr();
		for (int n = 0; n <= mipmaps; n++) {
			int lw = MAX(imgw >> n, 1), lh = MAX(imgh >> n, 1);
			const uint8_t *src = r.ptr() + img.get_mipmap_offset(n);
			int bw = MIN(lw, 4), bh = MIN(lh, 4);
			for (int by = 0; by < level_blocks(lh); by++) {
				for (int bx = 0; bx < level_blocks(lw); bx++) {
					uint8_t block[64] = {};
					for (int yy = 0; yy < bh; yy++) {
						const uint8_t *row = src + ((size_t)(by * 4 + yy) * lw + bx * 4) * 3;
						for (int xx = 0; xx < bw; xx++) {
							uint8_t *p = block + (yy * 4 + xx) * 4;
							p[0] = row[xx * 3];
							p[1] = row[xx * 3 + 1];
							p[2] = row[xx * 3 + 2];
							p[3] = 255;
						}
					}
					etc1::pack_block(out, block);
					out += 8;
				}
			}
		}
	}

	*p_img = Image(imgw, imgh, mipmaps, Image::FORMAT_ETC, dst_data);
}

void _decompress_etc(Image *p_img) {
	ERR_FAIL_COND_SQUEEZED(p_img->get_format() != Image::FORMAT_ETC);
	int imgw = p_img->get_width(), imgh = p_img->get_height();
	int mipmaps = p_img->get_mipmaps();

	// A side that is not a multiple of 4 gives Image's layout a level size
	// that is not whole blocks: every level's blocks must be in the data
	// before any is read.
	int64_t needed = 0;
	int total = 0;
	for (int n = 0; n <= mipmaps; n++) {
		int lw = MAX(imgw >> n, 1), lh = MAX(imgh >> n, 1);
		needed = MAX(needed, (int64_t)p_img->get_mipmap_offset(n) + (int64_t)level_blocks(lw) * level_blocks(lh) * 8);
		total += lw * lh * 3;
	}
	DVector<uint8_t> src_data = p_img->get_data();
	ERR_FAIL_COND(needed > src_data.size());

	DVector<uint8_t> dst_data;
	dst_data.resize(total);
	{
		DVector<uint8_t>::Read r = src_data.read();
		DVector<uint8_t>::Write w = dst_data.write();
		uint8_t *out = w.ptr();
		memset(out, 0, total); // pixels of sides not a multiple of 4 have no block
		for (int n = 0; n <= mipmaps; n++) {
			int lw = MAX(imgw >> n, 1), lh = MAX(imgh >> n, 1);
			const uint8_t *src = r.ptr() + p_img->get_mipmap_offset(n);
			int bw = MIN(lw, 4), bh = MIN(lh, 4);
			for (int by = 0; by < level_blocks(lh); by++) {
				for (int bx = 0; bx < level_blocks(lw); bx++) {
					uint8_t block[64];
					etc1::unpack_block(src, block);
					src += 8;
					for (int yy = 0; yy < bh; yy++) {
						uint8_t *row = out + ((size_t)(by * 4 + yy) * lw + bx * 4) * 3;
						for (int xx = 0; xx < bw; xx++) {
							const uint8_t *p = block + (yy * 4 + xx) * 4;
							row[xx * 3] = p[0];
							row[xx * 3 + 1] = p[1];
							row[xx * 3 + 2] = p[2];
						}
					}
				}
			}
			out += lw * lh * 3;
		}
	}

	Image result(imgw, imgh, mipmaps, Image::FORMAT_RGB, dst_data);
	if (result.get_mipmaps() > 0)
		result.generate_mipmaps(-1, true);
	*p_img = result;
}

void _register_etc1_compress_func() {
	etc1::pack_block_init();
	Image::_image_compress_etc_func = _compress_etc;
	Image::_image_decompress_etc = _decompress_etc;
}
