/* The DDS reader: the classic 128-byte header, the pixel layout recognised by
 * the first matching rule of one table, every stored level read with one call
 * and rewritten in place into the Image format's byte order. Sizes, the level
 * count and the summed level sizes (64-bit) are checked against Image's limits
 * and the bytes left in the file before the buffer is sized. */
#include "modules/dds/texture_loader_dds.h"

#include <cstdio>

#include "core/error_macros.h"
#include "core/image.h"
#include "core/io/record_reader.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "scene/resources/texture.h"

namespace {

enum {
	DDS_MAGIC = 0x20534444,
	DDSD_CAPS = 0x1,
	DDSD_PITCH = 0x8,
	DDSD_PIXELFORMAT = 0x1000,
	DDSD_MIPMAPCOUNT = 0x20000,
	DDSD_LINEARSIZE = 0x80000,
	DDPF_ALPHAPIXELS = 0x1,
	DDPF_FOURCC = 0x4,
	DDPF_PALETTEINDEXED8 = 0x20,
	DDPF_RGB = 0x40,
};

enum DDSFormat {
	DDS_DXT1,
	DDS_DXT3,
	DDS_DXT5,
	DDS_ATI1,
	DDS_ATI2,
	DDS_BGRA8,
	DDS_BGR8,
	DDS_RGBA8,
	DDS_RGB8,
	DDS_BGR5A1,
	DDS_BGR565,
	DDS_BGR10A2,
	DDS_INDEXED,
	DDS_LUMINANCE,
	DDS_LUMINANCE_ALPHA,
	DDS_MAX
};

struct DDSFormatInfo {
	const char *name;
	bool compressed;
	bool palette;
	uint32_t divisor;
	uint32_t block_size;
	Image::Format format;
};

const DDSFormatInfo dds_format_info[DDS_MAX] = {
	{ "DXT1", true, false, 4, 8, Image::FORMAT_BC1 },
	{ "DXT3", true, false, 4, 16, Image::FORMAT_BC2 },
	{ "DXT5", true, false, 4, 16, Image::FORMAT_BC3 },
	{ "ATI1", true, false, 4, 8, Image::FORMAT_BC4 },
	{ "ATI2", true, false, 4, 16, Image::FORMAT_BC5 },
	{ "BGRA8", false, false, 1, 4, Image::FORMAT_RGBA },
	{ "BGR8", false, false, 1, 3, Image::FORMAT_RGB },
	{ "RGBA8", false, false, 1, 4, Image::FORMAT_RGBA },
	{ "RGB8", false, false, 1, 3, Image::FORMAT_RGB },
	{ "BGR5A1", false, false, 1, 2, Image::FORMAT_RGBA },
	{ "BGR565", false, false, 1, 2, Image::FORMAT_RGB },
	{ "BGR10A2", false, false, 1, 4, Image::FORMAT_RGBA },
	{ "INDEXED", false, true, 1, 1, Image::FORMAT_INDEXED },
	{ "GRAYSCALE", false, false, 1, 1, Image::FORMAT_GRAYSCALE },
	{ "GRAYSCALE_ALPHA", false, false, 1, 2, Image::FORMAT_GRAYSCALE_ALPHA },
};

struct DDSPixelFormat {
	uint32_t flags, fourcc, rgb_bits, red_mask, green_mask, blue_mask, alpha_mask;
};

/* The recognition rules, tried in order: the flags that must be set and
 * clear, then the four-character code, or the bit count and masks (alpha
 * only where check_alpha says; the palette rule looks at no mask). */
struct DDSRule {
	uint32_t flags_set, flags_clear, fourcc, rgb_bits, red, green, blue, alpha;
	bool check_alpha;
	DDSFormat format;
};

const DDSRule dds_rules[] = {
	{ DDPF_FOURCC, 0, 0x31545844, 0, 0, 0, 0, 0, false, DDS_DXT1 },
	{ DDPF_FOURCC, 0, 0x33545844, 0, 0, 0, 0, 0, false, DDS_DXT3 },
	{ DDPF_FOURCC, 0, 0x35545844, 0, 0, 0, 0, 0, false, DDS_DXT5 },
	{ DDPF_FOURCC, 0, 0x31495441, 0, 0, 0, 0, 0, false, DDS_ATI1 },
	{ DDPF_FOURCC, 0, 0x32495441, 0, 0, 0, 0, 0, false, DDS_ATI2 },
	{ DDPF_RGB | DDPF_ALPHAPIXELS, 0, 0, 32, 0xff0000, 0xff00, 0xff, 0xff000000, true, DDS_BGRA8 },
	{ DDPF_RGB | DDPF_ALPHAPIXELS, 0, 0, 32, 0xff, 0xff00, 0xff0000, 0xff000000, true, DDS_RGBA8 },
	{ DDPF_RGB | DDPF_ALPHAPIXELS, 0, 0, 16, 0x7c00, 0x3e0, 0x1f, 0x8000, true, DDS_BGR5A1 },
	{ DDPF_RGB | DDPF_ALPHAPIXELS, 0, 0, 32, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000, true, DDS_BGR10A2 },
	{ DDPF_RGB, DDPF_ALPHAPIXELS, 0, 24, 0xff0000, 0xff00, 0xff, 0, false, DDS_BGR8 },
	{ DDPF_RGB, DDPF_ALPHAPIXELS, 0, 24, 0xff, 0xff00, 0xff0000, 0, false, DDS_RGB8 },
	{ DDPF_RGB, DDPF_ALPHAPIXELS, 0, 16, 0xf800, 0x7e0, 0x1f, 0, false, DDS_BGR565 },
	{ 0, DDPF_ALPHAPIXELS, 0, 8, 0xff, 0xff, 0xff, 0, false, DDS_LUMINANCE },
	{ DDPF_ALPHAPIXELS, 0, 0, 16, 0xff, 0xff, 0xff, 0xff00, true, DDS_LUMINANCE_ALPHA },
	{ DDPF_PALETTEINDEXED8, 0, 0, 8, 0, 0, 0, 0, false, DDS_INDEXED },
};

bool rule_matches(const DDSRule &p_rule, const DDSPixelFormat &p_pf) {
	if ((p_pf.flags & p_rule.flags_set) != p_rule.flags_set || (p_pf.flags & p_rule.flags_clear))
		return false;
	if (p_rule.fourcc)
		return p_pf.fourcc == p_rule.fourcc;
	if (p_pf.rgb_bits != p_rule.rgb_bits)
		return false;
	if (p_rule.format == DDS_INDEXED)
		return true;
	if (p_pf.red_mask != p_rule.red || p_pf.green_mask != p_rule.green || p_pf.blue_mask != p_rule.blue)
		return false;
	return !p_rule.check_alpha || p_pf.alpha_mask == p_rule.alpha;
}

/* The stored bytes of level 0 and of all levels; compressed levels take
 * whole blocks, rounding partial ones up. */
void level_sizes(const DDSFormatInfo &p_info, uint32_t p_width, uint32_t p_height, uint32_t p_levels, uint64_t &r_first, uint64_t &r_total) {
	uint64_t w = p_width, h = p_height;
	r_total = 0;
	for (uint32_t i = 0; i < p_levels; i++) {
		uint64_t size;
		if (p_info.compressed)
			size = ((w + p_info.divisor - 1) / p_info.divisor) * ((h + p_info.divisor - 1) / p_info.divisor) * p_info.block_size;
		else
			size = w * h * p_info.block_size;
		if (i == 0)
			r_first = size;
		r_total += size;
		w = MAX(w >> 1, (uint64_t)1);
		h = MAX(h >> 1, (uint64_t)1);
	}
}

/* The uncompressed layouts' rewrites into the Image format's order, over
 * p_pixels stored pixels at the front of p_data. The expanding ones run
 * from the last pixel back, so no pixel is overwritten before it is read. */
void rewrite_pixels(DDSFormat p_format, uint8_t *p_data, uint64_t p_pixels) {
	switch (p_format) {
		case DDS_BGRA8: {
			for (uint64_t i = 0; i < p_pixels; i++)
				SWAP(p_data[i * 4], p_data[i * 4 + 2]);
		} break;
		case DDS_BGR8: {
			for (uint64_t i = 0; i < p_pixels; i++)
				SWAP(p_data[i * 3], p_data[i * 3 + 2]);
		} break;
		case DDS_BGR5A1: {
			for (uint64_t i = p_pixels; i-- > 0;) {
				uint16_t v = p_data[i * 2] | (p_data[i * 2 + 1] << 8);
				uint8_t *dst = p_data + i * 4;
				dst[0] = ((v >> 10) & 0x1F) << 3;
				dst[1] = ((v >> 5) & 0x1F) << 3;
				dst[2] = (v & 0x1F) << 3;
				dst[3] = (v & 0x8000) ? 255 : 0;
			}
		} break;
		case DDS_BGR565: {
			for (uint64_t i = p_pixels; i-- > 0;) {
				uint16_t v = p_data[i * 2] | (p_data[i * 2 + 1] << 8);
				uint8_t *dst = p_data + i * 3;
				dst[0] = (v >> 11) << 3;
				dst[1] = ((v >> 5) & 0x3F) << 2;
				dst[2] = (v & 0x1F) << 3;
			}
		} break;
		case DDS_BGR10A2: {
			for (uint64_t i = 0; i < p_pixels; i++) {
				uint8_t *p = p_data + i * 4;
				uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
				uint32_t a = v >> 30;
				p[0] = (v >> 22) & 0xFF;
				p[1] = (v >> 12) & 0xFF;
				p[2] = (v >> 2) & 0xFF;
				p[3] = a == 3 ? 255 : a << 6;
			}
		} break;
		default: {
		}
	}
}

} // namespace

RES ResourceFormatDDS::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	if (r_error)
		*r_error = ERR_CANT_OPEN;
	Error err;
	FileAccessRef f(FileAccess::open(p_path, FileAccess::READ, &err));
	if (!f)
		return RES();
	if (r_error)
		*r_error = ERR_FILE_CORRUPT;
	ERR_FAIL_COND_SQUEEZED_V(err != OK, RES());

	// The header is one 128-byte record, read whole; a short file leaves its
	// tail zero and is refused below, after the magic.
	uint8_t head[128] = {};
	f->get_buffer(head, sizeof(head));
	ByteRecordReader r(head, sizeof(head));
	uint32_t magic = r.le32();
	uint32_t hsize = r.le32();
	uint32_t flags = r.le32();
	uint32_t height = r.le32();
	uint32_t width = r.le32();
	uint32_t pitch = r.le32();
	r.skip(4); // depth
	uint32_t mipmaps = r.le32();
	r.skip(11 * 4);
	if (magic != DDS_MAGIC || hsize != 124 || !(flags & DDSD_CAPS) || !(flags & DDSD_PIXELFORMAT))
		ERR_FAIL_V(RES());

	r.skip(4); // pixel-format size
	DDSPixelFormat pf;
	pf.flags = r.le32();
	pf.fourcc = r.le32();
	pf.rgb_bits = r.le32();
	pf.red_mask = r.le32();
	pf.green_mask = r.le32();
	pf.blue_mask = r.le32();
	pf.alpha_mask = r.le32();
	// The caps words and the reserved word close the record.
	ERR_FAIL_COND_V(f->eof_reached(), RES());

	const DDSRule *rule = nullptr;
	for (const DDSRule &candidate : dds_rules) {
		if (rule_matches(candidate, pf)) {
			rule = &candidate;
			break;
		}
	}
	if (!rule) {
		printf("unrecognized fourcc %x format_flags: %x - rgbbits %i - red_mask %x green mask %x blue mask %x alpha mask %x\n",
		        pf.fourcc, pf.flags, pf.rgb_bits, pf.red_mask, pf.green_mask, pf.blue_mask, pf.alpha_mask);
		ERR_FAIL_V(RES());
	}
	const DDSFormatInfo &info = dds_format_info[rule->format];

	ERR_FAIL_COND_V(width < 1 || width > Image::MAX_WIDTH || height < 1 || height > Image::MAX_HEIGHT, RES());
	uint32_t levels = 1;
	if (flags & DDSD_MIPMAPCOUNT) {
		// Every stored level is kept, those below one block as one block.
		uint32_t max_levels = (uint32_t)Image::get_image_max_mipmaps(width, height) + 1;
		ERR_FAIL_COND_V(mipmaps < 1 || mipmaps > max_levels, RES());
		levels = mipmaps;
	}

	uint64_t first_size = 0, total_size = 0;
	level_sizes(info, width, height, levels, first_size, total_size);
	uint64_t left = f->get_len() - f->get_pos();
	DVector<uint8_t> data;
	if (info.compressed) {
		ERR_FAIL_COND_TEXT_V(first_size != pitch, "size!=pitch", RES());
		ERR_FAIL_COND_SQUEEZED_V(!(flags & DDSD_LINEARSIZE), RES());
		ERR_FAIL_COND_V(total_size > left, RES());
		data.resize(total_size);
		DVector<uint8_t>::Write w = data.write();
		ERR_FAIL_COND_V((uint64_t)f->get_buffer(w.ptr(), total_size) != total_size, RES());
	} else if (info.palette) {
		ERR_FAIL_COND_SQUEEZED_V(!(flags & DDSD_PITCH), RES());
		ERR_FAIL_COND_TEXT_V(pf.rgb_bits != 8, "format_rgb_bits!=8", RES());
		ERR_FAIL_COND_TEXT_V((uint64_t)pitch * height != (uint64_t)width * height * info.block_size, "size != width*height * info.block_size", RES());
		ERR_FAIL_COND_V(1024 + total_size > left, RES());
		uint8_t palette[1024];
		ERR_FAIL_COND_V(f->get_buffer(palette, 1024) != 1024, RES());
		// The indexed format's palette holds 256 opaque RGB entries.
		for (int i = 0; i < 256; i++)
			ERR_FAIL_COND_V(palette[i * 4 + 3] != 255, RES());
		data.resize(total_size + 768);
		DVector<uint8_t>::Write w = data.write();
		ERR_FAIL_COND_V((uint64_t)f->get_buffer(w.ptr(), total_size) != total_size, RES());
		uint8_t *dst = w.ptr() + total_size;
		for (int i = 0; i < 256; i++) {
			dst[i * 3] = palette[i * 4 + 2];
			dst[i * 3 + 1] = palette[i * 4 + 1];
			dst[i * 3 + 2] = palette[i * 4];
		}
	} else {
		ERR_FAIL_COND_V(total_size > left, RES());
		uint64_t pixels = total_size / info.block_size;
		uint64_t size = total_size;
		if (rule->format == DDS_BGR5A1)
			size = pixels * 4;
		else if (rule->format == DDS_BGR565)
			size = pixels * 3;
		data.resize(size);
		DVector<uint8_t>::Write w = data.write();
		ERR_FAIL_COND_V((uint64_t)f->get_buffer(w.ptr(), total_size) != total_size, RES());
		rewrite_pixels(rule->format, w.ptr(), pixels);
	}

	Image image(width, height, levels - 1, info.format, data);
	ERR_FAIL_COND_V(image.empty(), RES());
	Ref<ImageTexture> texture = memnew(ImageTexture);
	texture->create_from_image(image, Texture::FLAGS_DEFAULT);
	if (r_error)
		*r_error = OK;
	return texture;
}

void ResourceFormatDDS::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("dds");
}

bool ResourceFormatDDS::handles_type(const String &p_type) const {
	return ObjectTypeDB::is_type(p_type, "Texture");
}

String ResourceFormatDDS::get_resource_type(const String &p_path) const {
	if (p_path.extension().to_lower() == "dds")
		return "ImageTexture";
	return "";
}
