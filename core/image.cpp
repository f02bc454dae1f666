/* Image storage: formats, the layout of the level chain in one buffer, the
 * checks that keep every built image within the limits, and the pixel rules
 * every whole-image operation shares (four bytes per pixel read, _put_pixelw to
 * write). Sizes are computed in 64 bits and checked before anything is
 * allocated, so no buffer size wraps. Newly grown buffer bytes are zero. */
#include "core/image.h"

#include <cstdlib>
#include <cstring>

#include "core/error_macros.h"
#include "core/hash_map.h"
#include "core/hq2x.h"
#include "core/io/image_loader.h"
#include "core/math/math_funcs.h"
#include "core/math/real_to_int.h"
#include "core/print_string.h"
#include "core/ustring.h"
#include "core/vector.h"

const char *Image::format_names[Image::FORMAT_MAX] = {
	"Grayscale",
	"Intensity",
	"GrayscaleAlpha",
	"RGB",
	"RGBA",
	"Indexed",
	"IndexedAlpha",
	"YUV422",
	"YUV444",
	"BC1",
	"BC2",
	"BC3",
	"BC4",
	"BC5",
	"PVRTC2",
	"PVRTC2Alpha",
	"PVRTC4",
	"PVRTC4Alpha",
	"ETC",
	"ATC",
	"ATCAlphaExp",
	"ATCAlphaInterp",
	nullptr, // FORMAT_CUSTOM
};

Image (*Image::_png_mem_loader_func)(const uint8_t *, int) = nullptr;
Image (*Image::_jpg_mem_loader_func)(const uint8_t *, int) = nullptr;
Error (*Image::save_png_func)(const String &, Image &) = nullptr;
DVector<uint8_t> (*Image::lossless_packer)(const Image &) = nullptr;
Image (*Image::lossless_unpacker)(const DVector<uint8_t> &) = nullptr;
DVector<uint8_t> (*Image::lossy_packer)(const Image &, float) = nullptr;
Image (*Image::lossy_unpacker)(const DVector<uint8_t> &) = nullptr;
void (*Image::_image_compress_bc_func)(Image *) = nullptr;
void (*Image::_image_compress_pvrtc2_func)(Image *) = nullptr;
void (*Image::_image_compress_pvrtc4_func)(Image *) = nullptr;
void (*Image::_image_compress_etc_func)(Image *) = nullptr;
void (*Image::_image_decompress_pvrtc)(Image *) = nullptr;
void (*Image::_image_decompress_bc)(Image *) = nullptr;
void (*Image::_image_decompress_etc)(Image *) = nullptr;

/* The size rule every operation leaves an image in (stated at the top of
 * core/image.h). Debug builds check it as each changing operation returns. */
bool Image::follows_size_rule() const {
	if (width == 0 && height == 0)
		return data.size() == 0 && mipmaps == 0; // the empty image
	if (width < 1 || width > MAX_WIDTH || height < 1 || height > MAX_HEIGHT)
		return false;
	if (format < FORMAT_GRAYSCALE || format >= FORMAT_MAX)
		return false;
	if (mipmaps < 0 || mipmaps > get_image_max_mipmaps(width, height))
		return false;
	if (format == FORMAT_CUSTOM)
		return true; // opaque bytes: their size is not checked
	return data.size() == get_image_data_size(width, height, format, mipmaps);
}

#ifndef NDEBUG
/* Checks the rule when the operation that made it returns, by any path. */
struct _SizeRuleCheck {
	const Image *image;
	explicit _SizeRuleCheck(const Image *p_image)
	    : image(p_image) {}
	~_SizeRuleCheck() {
		if (unlikely(!image->follows_size_rule())) {
			ERR_PRINT("An operation left the image outside its size rule.");
			abort();
		}
	}
};
#define CHECK_SIZE_RULE() _SizeRuleCheck size_rule_check(this)
#else
#define CHECK_SIZE_RULE() \
	do {                  \
	} while (0)
#endif

/* Pixel rules shared by the whole file. */

/* Resizes a byte buffer, zero-filling what it gains. A new buffer counts as
 * all gained. */
static Error _resize_zeroed(DVector<uint8_t> &r_data, int p_size) {
	int old_size = r_data.size();
	Error err = r_data.resize(p_size);
	if (err != OK)
		return err;
	if (p_size > old_size) {
		DVector<uint8_t>::Write w = r_data.write();
		if (!w.ptr())
			return ERR_OUT_OF_MEMORY;
		memset(w.ptr() + old_size, 0, p_size - old_size);
	}
	return OK;
}

/* A destination coordinate: any point off every image draws nothing, so the
 * value is kept to a range where adding a side to it cannot overflow (NaN
 * lands off the image too). */
static _FORCE_INLINE_ int _point_coord(real_t p_value) {
	return real_to_int32_clamp(p_value, -(1 << 20), 1 << 20);
}

static _FORCE_INLINE_ uint8_t _clamp_byte(int p_value) {
	return (uint8_t)CLAMP(p_value, 0, 255);
}

static _FORCE_INLINE_ void _yuv_to_rgb(int p_y, int p_u, int p_v, uint8_t *r_rgba) {
	double y = 1.164 * (p_y - 16);
	double u = p_u - 128;
	double v = p_v - 128;
	// The products stay far inside int's range, so the casts truncate.
	r_rgba[0] = _clamp_byte((int)(y + 1.596 * v));
	r_rgba[1] = _clamp_byte((int)(y - 0.813 * v - 0.391 * u));
	r_rgba[2] = _clamp_byte((int)(y + 2.018 * u));
	r_rgba[3] = 255;
}

/* One level as the pixel reader sees it. p_size bounds the level's bytes so
 * that no read leaves it; the palette is that of the whole buffer. */
struct _Level {
	const uint8_t *ptr;
	int width;
	int size;
	const uint8_t *palette;
};

/* Pixel (x, y) of a level as four bytes (r, g, b, a). */
static _FORCE_INLINE_ void _get_pixelb(Image::Format p_format, const _Level &p_level, int p_x, int p_y, uint8_t *r_rgba) {
	int index = p_y * p_level.width + p_x;
	const uint8_t *src = p_level.ptr;
	switch (p_format) {
		case Image::FORMAT_GRAYSCALE: {
			uint8_t l = src[index];
			r_rgba[0] = r_rgba[1] = r_rgba[2] = l;
			r_rgba[3] = 255;
		} break;
		case Image::FORMAT_INTENSITY: {
			r_rgba[0] = r_rgba[1] = r_rgba[2] = 255;
			r_rgba[3] = src[index];
		} break;
		case Image::FORMAT_GRAYSCALE_ALPHA: {
			uint8_t l = src[index * 2];
			r_rgba[0] = r_rgba[1] = r_rgba[2] = l;
			r_rgba[3] = src[index * 2 + 1];
		} break;
		case Image::FORMAT_RGB: {
			const uint8_t *p = &src[index * 3];
			r_rgba[0] = p[0];
			r_rgba[1] = p[1];
			r_rgba[2] = p[2];
			r_rgba[3] = 255;
		} break;
		case Image::FORMAT_RGBA: {
			const uint8_t *p = &src[index * 4];
			r_rgba[0] = p[0];
			r_rgba[1] = p[1];
			r_rgba[2] = p[2];
			r_rgba[3] = p[3];
		} break;
		case Image::FORMAT_INDEXED: {
			const uint8_t *p = &p_level.palette[src[index] * 3];
			r_rgba[0] = p[0];
			r_rgba[1] = p[1];
			r_rgba[2] = p[2];
			r_rgba[3] = 255;
		} break;
		case Image::FORMAT_INDEXED_ALPHA: {
			const uint8_t *p = &p_level.palette[src[index] * 4];
			r_rgba[0] = p[0];
			r_rgba[1] = p[1];
			r_rgba[2] = p[2];
			r_rgba[3] = p[3];
		} break;
		case Image::FORMAT_YUV_422: {
			int ofs = index * 2;
			int u, v;
			if ((p_x & 1) == 0) {
				u = src[ofs + 1];
				// The last pixel of an odd-width level has no partner to hold its
				// V: neutral chroma instead of a byte past the level.
				v = ofs + 3 < p_level.size ? src[ofs + 3] : 128;
			} else {
				u = src[ofs - 1];
				v = src[ofs + 1];
			}
			_yuv_to_rgb(src[ofs], u, v, r_rgba);
		} break;
		case Image::FORMAT_YUV_444: {
			const uint8_t *p = &src[index * 3];
			_yuv_to_rgb(p[0], p[1], p[2], r_rgba);
		} break;
		default: {
			r_rgba[0] = r_rgba[1] = r_rgba[2] = r_rgba[3] = 0;
		} break;
	}
}

/* The integer pixel write: stores four bytes by the level's format. Grey keeps
 * the integer mean of r, g and b; the indexed formats refuse; YUV, compressed
 * and custom levels are left as they are. */
static _FORCE_INLINE_ void _put_pixelw(Image::Format p_format, uint8_t *p_level, int p_index, const uint8_t *p_rgba) {
	switch (p_format) {
		case Image::FORMAT_GRAYSCALE: {
			p_level[p_index] = (uint8_t)(((int)p_rgba[0] + p_rgba[1] + p_rgba[2]) / 3);
		} break;
		case Image::FORMAT_INTENSITY: {
			p_level[p_index] = p_rgba[3];
		} break;
		case Image::FORMAT_GRAYSCALE_ALPHA: {
			p_level[p_index * 2] = (uint8_t)(((int)p_rgba[0] + p_rgba[1] + p_rgba[2]) / 3);
			p_level[p_index * 2 + 1] = p_rgba[3];
		} break;
		case Image::FORMAT_RGB: {
			uint8_t *p = &p_level[p_index * 3];
			p[0] = p_rgba[0];
			p[1] = p_rgba[1];
			p[2] = p_rgba[2];
		} break;
		case Image::FORMAT_RGBA: {
			uint8_t *p = &p_level[p_index * 4];
			p[0] = p_rgba[0];
			p[1] = p_rgba[1];
			p[2] = p_rgba[2];
			p[3] = p_rgba[3];
		} break;
		case Image::FORMAT_INDEXED:
		case Image::FORMAT_INDEXED_ALPHA: {
			ERR_FAIL();
		} break;
		default: {
		}
	}
}

/* A channel's byte: channel * 255 in single precision, truncated, low 8 bits
 * kept, so out-of-range channels wrap (NaN and infinities give 0). */
static _FORCE_INLINE_ uint8_t _channel_byte(float p_channel) {
	return (uint8_t)(real_to_int32_wrap(p_channel * 255.0f) & 0xff);
}

static _FORCE_INLINE_ float _byte_channel(uint8_t p_byte) {
	return (float)(p_byte * (1.0 / 255.0));
}

/* Formats and sizes. */

/* Bytes per pixel without a report: the layout of a custom image's levels is
 * walked as one byte per pixel. */
static _FORCE_INLINE_ int _pixel_size(Image::Format p_format) {
	switch (p_format) {
		case Image::FORMAT_GRAYSCALE_ALPHA:
		case Image::FORMAT_YUV_422:
			return 2;
		case Image::FORMAT_RGB:
		case Image::FORMAT_YUV_444:
			return 3;
		case Image::FORMAT_RGBA:
			return 4;
		default:
			return 1;
	}
}

int Image::get_format_pixel_size(Format p_format) {
	if (p_format < FORMAT_GRAYSCALE || p_format >= FORMAT_CUSTOM)
		ERR_FAIL_V(1);
	return _pixel_size(p_format);
}

int Image::get_format_pixel_rshift(Format p_format) {
	switch (p_format) {
		case FORMAT_BC1:
		case FORMAT_BC4:
		case FORMAT_PVRTC4:
		case FORMAT_PVRTC4_ALPHA:
		case FORMAT_ETC:
		case FORMAT_ATC:
			return 1;
		case FORMAT_PVRTC2:
		case FORMAT_PVRTC2_ALPHA:
			return 2;
		default:
			return 0;
	}
}

int Image::get_format_pallete_size(Format p_format) {
	switch (p_format) {
		case FORMAT_INDEXED:
			return 256 * 3;
		case FORMAT_INDEXED_ALPHA:
			return 256 * 4;
		default:
			return 0;
	}
}

void Image::_get_format_min_data_size(Format p_format, int &r_w, int &r_h) {
	switch (p_format) {
		case FORMAT_BC1:
		case FORMAT_BC2:
		case FORMAT_BC3:
		case FORMAT_BC4:
		case FORMAT_BC5:
		case FORMAT_ETC:
			r_w = 4;
			r_h = 4;
			break;
		case FORMAT_PVRTC2:
		case FORMAT_PVRTC2_ALPHA:
			r_w = 16;
			r_h = 8;
			break;
		case FORMAT_PVRTC4:
		case FORMAT_PVRTC4_ALPHA:
		case FORMAT_ATC:
		case FORMAT_ATC_ALPHA_EXPLICIT:
		case FORMAT_ATC_ALPHA_INTERPOLATED:
			r_w = 8;
			r_h = 8;
			break;
		default:
			r_w = 1;
			r_h = 1;
	}
}

String Image::get_format_name(Format p_format) {
	ERR_FAIL_INDEX_V(p_format, FORMAT_MAX, String());
	return format_names[p_format];
}

/* Levels after level 0 until one is at the format's minimum both ways. */
int Image::_get_required_mipmaps(int p_width, int p_height, Format p_format) {
	int minw, minh;
	_get_format_min_data_size(p_format, minw, minh);
	int w = p_width;
	int h = p_height;
	int levels = 0;
	while (w > minw || h > minh) {
		w = MAX(w >> 1, minw);
		h = MAX(h >> 1, minh);
		levels++;
	}
	return levels;
}

int64_t Image::_get_dst_image_size(int p_width, int p_height, Format p_format, int &r_mipmaps, int p_mipmaps) {
	int pixsize = get_format_pixel_size(p_format);
	int pixshift = get_format_pixel_rshift(p_format);
	int minw, minh;
	_get_format_min_data_size(p_format, minw, minh);

	int64_t size = get_format_pallete_size(p_format) + (((int64_t)p_width * p_height * pixsize) >> pixshift);
	if (p_mipmaps == 0) {
		r_mipmaps = 0;
		return size;
	}

	int levels = p_mipmaps < 0 ? _get_required_mipmaps(p_width, p_height, p_format) : p_mipmaps;
	int w = p_width;
	int h = p_height;
	int i = 0;
	for (; i < levels && (w > minw || h > minh); i++) {
		w = MAX(w >> 1, minw);
		h = MAX(h >> 1, minh);
		size += ((int64_t)w * h * pixsize) >> pixshift;
	}
	// Levels asked for past the minimum all have the minimum's size.
	size += (int64_t)(levels - i) * ((((int64_t)minw * minh * pixsize) >> pixshift));
	r_mipmaps = levels;
	return size;
}

int Image::get_image_data_size(int p_width, int p_height, Format p_format, int p_mipmaps) {
	int mm;
	int64_t size = _get_dst_image_size(p_width, p_height, p_format, mm, p_mipmaps);
	// Only sizes outside the image limits can pass int's range.
	return (int)MIN(size, (int64_t)INT32_MAX);
}

int Image::get_image_required_mipmaps(int p_width, int p_height, Format p_format) {
	int mm;
	_get_dst_image_size(p_width, p_height, p_format, mm, -1);
	return mm;
}

int Image::get_image_max_mipmaps(int p_width, int p_height) {
	int levels = 0;
	for (int side = MAX(p_width, p_height); side > 1; side >>= 1)
		levels++;
	return levels;
}

void Image::_get_mipmap_offset_and_size(int p_mipmap, int &r_offset, int &r_width, int &r_height) const {
	int w = width;
	int h = height;
	int ofs = 0;
	int pixsize = _pixel_size(format);
	int pixshift = get_format_pixel_rshift(format);
	int minw, minh;
	_get_format_min_data_size(format, minw, minh);

	for (int i = 0; i < p_mipmap; i++) {
		ofs += (w * h * pixsize) >> pixshift;
		w = MAX(w >> 1, minw);
		h = MAX(h >> 1, minh);
	}
	r_offset = ofs;
	r_width = w;
	r_height = h;
}

int Image::get_mipmap_offset(int p_mipmap) const {
	ERR_FAIL_INDEX_V(p_mipmap,(mipmaps+1),-1);
	int ofs, w, h;
	_get_mipmap_offset_and_size(p_mipmap, ofs, w, h);
	return ofs;
}

void Image::get_mipmap_offset_and_size(int p_mipmap, int &r_ofs, int &r_size) const {
	r_ofs = -1;
	r_size = 0;
	ERR_FAIL_INDEX(p_mipmap,(mipmaps+1));
	int w, h;
	get_mipmap_offset_size_and_dimensions(p_mipmap, r_ofs, r_size, w, h);
}

void Image::get_mipmap_offset_size_and_dimensions(int p_mipmap, int &r_ofs, int &r_size, int &w, int &h) const {
	r_ofs = -1;
	r_size = 0;
	w = 0;
	h = 0;
	ERR_FAIL_INDEX(p_mipmap,(mipmaps+1));
	int ofs;
	_get_mipmap_offset_and_size(p_mipmap, ofs, w, h);
	int ofs2;
	if (p_mipmap < mipmaps) {
		int w2, h2;
		_get_mipmap_offset_and_size(p_mipmap + 1, ofs2, w2, h2);
	} else {
		// The last level ends where the palette (or the buffer) begins.
		ofs2 = ofs + ((w * h * _pixel_size(format)) >> get_format_pixel_rshift(format));
	}
	r_ofs = ofs;
	r_size = ofs2 - ofs;
}

/* Construction. */

void Image::create(int p_width, int p_height, bool p_use_mipmaps, Format p_format) {
	CHECK_SIZE_RULE();
	ERR_FAIL_INDEX(p_width-1,MAX_WIDTH);
	ERR_FAIL_INDEX(p_height-1,MAX_HEIGHT);
	ERR_FAIL_INDEX(p_format,FORMAT_MAX);

	int mm = 0;
	int64_t size = _get_dst_image_size(p_width, p_height, p_format, mm, p_use_mipmaps ? -1 : 0);
	DVector<uint8_t> buffer;
	if (_resize_zeroed(buffer, (int)size) != OK)
		return; // reported by the pool: the image stays as it was

	data = buffer;
	width = p_width;
	height = p_height;
	mipmaps = mm;
	format = p_format;
}

void Image::create(int p_width, int p_height, int p_mipmaps, Format p_format, const DVector<uint8_t> &p_data) {
	CHECK_SIZE_RULE();
	ERR_FAIL_INDEX(p_width-1,MAX_WIDTH);
	ERR_FAIL_INDEX(p_height-1,MAX_HEIGHT);
	ERR_FAIL_INDEX(p_format,FORMAT_MAX);
	// Block formats hold levels past their minimum too: a file's chain down
	// to one pixel keeps every level, each of them one block.
	int max_mipmaps = get_image_max_mipmaps(p_width, p_height);
	ERR_FAIL_COND(p_mipmaps<0 || p_mipmaps>max_mipmaps);

	if (p_format != FORMAT_CUSTOM) {
		int mm;
		int64_t size = _get_dst_image_size(p_width, p_height, p_format, mm, p_mipmaps);
		ERR_FAIL_COND(p_data.size()!=size);
	}

	height = p_height;
	width = p_width;
	format = p_format;
	data = p_data;
	mipmaps = p_mipmaps;
}

Image::Image(int p_width, int p_height, bool p_use_mipmaps, Format p_format) {
	create(p_width, p_height, p_use_mipmaps, p_format);
}

Image::Image(int p_width, int p_height, int p_mipmaps, Format p_format, const DVector<uint8_t> &p_data) {
	create(p_width, p_height, p_mipmaps, p_format, p_data);
}

void Image::_take(const Image &p_image) {
	format = p_image.format;
	width = p_image.width;
	height = p_image.height;
	mipmaps = p_image.mipmaps;
	data = p_image.data;
}

/* Pixels. */

Color Image::get_pixel(int p_x, int p_y, int p_mipmap) const {
	ERR_FAIL_INDEX_V(p_mipmap, mipmaps+1, Color());
	int ofs, size, w, h;
	get_mipmap_offset_size_and_dimensions(p_mipmap, ofs, size, w, h);
	ERR_FAIL_INDEX_V(p_x, w, Color());
	ERR_FAIL_INDEX_V(p_y, h, Color());

	if (format > FORMAT_YUV_444)
		return Color(0, 0, 0, 0); // nothing to decode: no read at all

	DVector<uint8_t>::Read r = data.read();
	const uint8_t *ptr = r.ptr();
	int pal = get_format_pallete_size(format);
	_Level level = { ptr + ofs, w, size, ptr + data.size() - pal };
	uint8_t rgba[4];
	_get_pixelb(format, level, p_x, p_y, rgba);
	return Color(_byte_channel(rgba[0]), _byte_channel(rgba[1]), _byte_channel(rgba[2]), _byte_channel(rgba[3]));
}

void Image::put_pixel(int p_x, int p_y, const Color &p_color, int p_mipmap) {
	ERR_FAIL_INDEX(p_mipmap, mipmaps+1);
	int ofs, size, w, h;
	get_mipmap_offset_size_and_dimensions(p_mipmap, ofs, size, w, h);
	ERR_FAIL_INDEX(p_x, w);
	ERR_FAIL_INDEX(p_y, h);

	if (format > FORMAT_YUV_444)
		return; // written silently as nothing, without detaching the buffer
	uint8_t rgba[4] = { _channel_byte(p_color.r), _channel_byte(p_color.g), _channel_byte(p_color.b), _channel_byte(p_color.a) };
	if (format == FORMAT_INDEXED || format == FORMAT_INDEXED_ALPHA || format == FORMAT_YUV_422 || format == FORMAT_YUV_444) {
		_put_pixelw(format, nullptr, 0, rgba); // reports for indexed, nothing for YUV
		return;
	}
	DVector<uint8_t>::Write wr = data.write();
	if (!wr.ptr())
		return;
	_put_pixelw(format, wr.ptr() + ofs, p_y * w + p_x, rgba);
}

int Image::get_indexed_pixel(int p_x, int p_y, int p_mipmap) const {
	ERR_FAIL_COND_V(format != FORMAT_INDEXED && format != FORMAT_INDEXED_ALPHA, 0);
	ERR_FAIL_INDEX_V(p_mipmap, mipmaps+1, 0);
	int ofs, size, w, h;
	get_mipmap_offset_size_and_dimensions(p_mipmap, ofs, size, w, h);
	ERR_FAIL_INDEX_V(p_x, w, 0);
	ERR_FAIL_INDEX_V(p_y, h, 0);

	DVector<uint8_t>::Read r = data.read();
	return r[ofs + p_y * w + p_x];
}

void Image::put_indexed_pixel(int p_x, int p_y, uint8_t p_idx, int p_mipmap) {
	ERR_FAIL_COND(format != FORMAT_INDEXED && format != FORMAT_INDEXED_ALPHA);
	ERR_FAIL_INDEX(p_mipmap, mipmaps+1);
	int ofs, size, w, h;
	get_mipmap_offset_size_and_dimensions(p_mipmap, ofs, size, w, h);
	ERR_FAIL_INDEX(p_x, w);
	ERR_FAIL_INDEX(p_y, h);

	DVector<uint8_t>::Write wr = data.write();
	if (wr.ptr())
		wr[ofs + p_y * w + p_x] = p_idx;
}

void Image::set_pallete(const DVector<uint8_t> &p_data) {
	CHECK_SIZE_RULE();
	int len = p_data.size();
	ERR_FAIL_COND(format != FORMAT_INDEXED && format != FORMAT_INDEXED_ALPHA);
	ERR_FAIL_COND(format == FORMAT_INDEXED && len!=(256*3));
	ERR_FAIL_COND(format == FORMAT_INDEXED_ALPHA && len!=(256*4));

	int ofs, size;
	get_mipmap_offset_and_size(mipmaps, ofs, size);
	int pal_ofs = ofs + size;
	if (_resize_zeroed(data, pal_ofs + len) != OK)
		return;

	DVector<uint8_t>::Write wp = data.write();
	DVector<uint8_t>::Read r = p_data.read();
	if (!wp.ptr() || !r.ptr())
		return;
	memcpy(wp.ptr() + pal_ofs, r.ptr(), len);
}

/* Queries. */

bool Image::operator==(const Image &p_image) const {
	if (data.size() == 0 && p_image.data.size() == 0)
		return true;
	DVector<uint8_t>::Read r = data.read();
	DVector<uint8_t>::Read pr = p_image.data.read();
	return r.ptr() == pr.ptr();
}

/* Where a format keeps a byte of alpha per pixel: false for the formats whose
 * alpha, if any, is not one plain byte of each pixel. */
static bool _alpha_byte(Image::Format p_format, int &r_stride, int &r_alpha_at) {
	switch (p_format) {
		case Image::FORMAT_INTENSITY:
			r_stride = 1;
			r_alpha_at = 0;
			return true;
		case Image::FORMAT_GRAYSCALE_ALPHA:
			r_stride = 2;
			r_alpha_at = 1;
			return true;
		case Image::FORMAT_RGBA:
			r_stride = 4;
			r_alpha_at = 3;
			return true;
		default:
			return false;
	}
}

/* The formats with alpha that is not one plain byte a pixel: a palette's or a
 * block compression's. */
static bool _has_encoded_alpha(Image::Format p_format) {
	switch (p_format) {
		case Image::FORMAT_INDEXED_ALPHA:
		case Image::FORMAT_BC2:
		case Image::FORMAT_BC3:
		case Image::FORMAT_PVRTC2_ALPHA:
		case Image::FORMAT_PVRTC4_ALPHA:
			return true;
		default:
			return false;
	}
}

Image::AlphaMode Image::detect_alpha() const {
	int len = data.size();
	if (len == 0)
		return ALPHA_NONE;

	int stride, alpha_at;
	if (!_alpha_byte(format, stride, alpha_at))
		return _has_encoded_alpha(format) ? ALPHA_BLEND : ALPHA_NONE;

	DVector<uint8_t>::Read r = data.read();
	const uint8_t *ptr = r.ptr() + alpha_at;
	int count = width * height;
	bool bit = false;
	for (int i = 0; i < count; i++) {
		uint8_t a = ptr[i * stride];
		if (a > 1 && a < 254)
			return ALPHA_BLEND;
		if (a <= 1)
			bit = true;
	}
	return bit ? ALPHA_BIT : ALPHA_NONE;
}

bool Image::is_invisible() const {
	if (format == FORMAT_GRAYSCALE || format == FORMAT_RGB || format == FORMAT_INDEXED)
		return false;
	int len = data.size();
	if (len == 0)
		return true;

	int stride, alpha_at;
	if (!_alpha_byte(format, stride, alpha_at))
		return !(format == FORMAT_YUV_422 || format == FORMAT_YUV_444 || _has_encoded_alpha(format));

	DVector<uint8_t>::Read r = data.read();
	const uint8_t *ptr = r.ptr() + alpha_at;
	int count = width * height;
	for (int i = 0; i < count; i++) {
		if (ptr[i * stride] != 0)
			return false;
	}
	return true;
}

Rect2 Image::get_used_rect() const {
	if (format == FORMAT_GRAYSCALE || format == FORMAT_RGB || format == FORMAT_INDEXED || format >= FORMAT_YUV_422)
		return Rect2(0, 0, width, height);

	int len = data.size();
	if (len == 0)
		return Rect2();

	DVector<uint8_t>::Read r = data.read();
	const uint8_t *ptr = r.ptr();
	const uint8_t *palette = ptr + len - get_format_pallete_size(format);

	int minx = 0xFFFFFF, miny = 0xFFFFFF;
	int maxx = -1, maxy = -1;
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			int i = y * width + x;
			uint8_t a;
			switch (format) {
				case FORMAT_INTENSITY: a = ptr[i]; break;
				case FORMAT_GRAYSCALE_ALPHA: a = ptr[i * 2 + 1]; break;
				case FORMAT_RGBA: a = ptr[i * 4 + 3]; break;
				default: a = palette[ptr[i] * 4 + 3]; break; // FORMAT_INDEXED_ALPHA
			}
			if (a > 2) {
				minx = MIN(minx, x);
				miny = MIN(miny, y);
				maxx = MAX(maxx, x);
				maxy = MAX(maxy, y);
			}
		}
	}

	if (maxx == -1)
		return Rect2();
	return Rect2(minx, miny, maxx - minx + 1, maxy - miny + 1);
}

/* Resampling. Every scaler is one instance per pixel size CC, so its inner
 * loop has no per-format branch. */

template <int CC>
static void _scale_nearest(const uint8_t *p_src, uint8_t *p_dst, uint32_t p_src_width, uint32_t p_src_height, uint32_t p_dst_width, uint32_t p_dst_height) {
	for (uint32_t y = 0; y < p_dst_height; y++) {
		uint32_t src_y = (uint32_t)((uint64_t)y * p_src_height / p_dst_height);
		const uint8_t *src_row = p_src + (size_t)src_y * p_src_width * CC;
		uint8_t *dst = p_dst + (size_t)y * p_dst_width * CC;
		for (uint32_t x = 0; x < p_dst_width; x++) {
			const uint8_t *src = src_row + (size_t)((uint64_t)x * p_src_width / p_dst_width) * CC;
			for (int l = 0; l < CC; l++)
				dst[l] = src[l];
			dst += CC;
		}
	}
}

/* Where one destination column or row samples the source: lower and upper
 * source index and the 8-bit fraction between them. The upper index is that of
 * the next destination step, not lower + 1. The products need 64 bits: a side
 * of 16384 times 16384 times 256 passes 32. */
struct _BilinearTap {
	uint32_t i0, i1;
	int32_t frac;
};

static _FORCE_INLINE_ _BilinearTap _bilinear_tap(uint32_t p_i, uint32_t p_src_size, uint32_t p_dst_size) {
	uint64_t f = (uint64_t)p_i * p_src_size * 256 / p_dst_size;
	_BilinearTap tap;
	tap.i0 = (uint32_t)(f >> 8);
	tap.frac = (int32_t)(f & 255);
	tap.i1 = (uint32_t)MIN((uint64_t)(p_i + 1) * p_src_size / p_dst_size, (uint64_t)p_src_size - 1);
	return tap;
}

/* The taps of every destination column, worked out once for all rows; false
 * when there is no memory for them. */
template <class TAP>
static bool _column_taps(Vector<TAP> &r_taps, uint32_t p_src_width, uint32_t p_dst_width, TAP (*p_tap)(uint32_t, uint32_t, uint32_t)) {
	if (r_taps.resize(p_dst_width) != OK)
		return false;
	TAP *taps = r_taps.ptr();
	for (uint32_t x = 0; x < p_dst_width; x++)
		taps[x] = p_tap(x, p_src_width, p_dst_width);
	return true;
}

template <int CC>
static void _scale_bilinear(const uint8_t *p_src, uint8_t *p_dst, uint32_t p_src_width, uint32_t p_src_height, uint32_t p_dst_width, uint32_t p_dst_height) {
	Vector<_BilinearTap> columns;
	if (!_column_taps(columns, p_src_width, p_dst_width, _bilinear_tap))
		return;
	const _BilinearTap *cols = columns.ptr();

	const size_t src_pitch = (size_t)p_src_width * CC;
	for (uint32_t y = 0; y < p_dst_height; y++) {
		_BilinearTap row = _bilinear_tap(y, p_src_height, p_dst_height);
		const uint8_t *row0 = p_src + row.i0 * src_pitch;
		const uint8_t *row1 = p_src + row.i1 * src_pitch;
		const int32_t yf = row.frac;
		uint8_t *dst = p_dst + (size_t)y * p_dst_width * CC;
		for (uint32_t x = 0; x < p_dst_width; x++) {
			const _BilinearTap &col = cols[x];
			const uint8_t *p0 = row0 + col.i0 * CC;
			const uint8_t *p1 = row0 + col.i1 * CC;
			const uint8_t *p2 = row1 + col.i0 * CC;
			const uint8_t *p3 = row1 + col.i1 * CC;
			const int32_t xf = col.frac;
			for (int l = 0; l < CC; l++) {
				// Bytes times 256; every floor is an arithmetic shift.
				int32_t p00 = p0[l] << 8;
				int32_t p10 = p1[l] << 8;
				int32_t p01 = p2[l] << 8;
				int32_t p11 = p3[l] << 8;
				int32_t top = p00 + (((p10 - p00) * xf) >> 8);
				int32_t bottom = p01 + (((p11 - p01) * xf) >> 8);
				int32_t v = top + (((bottom - top) * yf) >> 8);
				dst[l] = (uint8_t)(v >> 8);
			}
			dst += CC;
		}
	}
}

/* The cubic convolution kernel with a = -0.5, of a distance's magnitude. */
static _FORCE_INLINE_ double _cubic_kernel(double p_t) {
	if (p_t <= 1.0)
		return (1.5 * p_t - 2.5) * (p_t * p_t) + 1.0;
	if (p_t < 2.0)
		return ((-0.5 * p_t + 2.5) * p_t - 4.0) * p_t + 2.0;
	return 0.0;
}

/* The four source indexes and weights of one destination column or row. */
struct _CubicTap {
	uint32_t index[4];
	double weight[4];
};

static _FORCE_INLINE_ _CubicTap _cubic_tap(uint32_t p_i, uint32_t p_src_size, uint32_t p_dst_size) {
	double ratio = (double)p_src_size / (double)p_dst_size;
	double p = ratio * p_i - 0.5;
	int ip = real_to_int32_clamp(p, INT32_MIN, INT32_MAX); // toward zero: -0.5 gives 0
	double d = p - ip;
	_CubicTap tap;
	for (int n = -1; n <= 2; n++) {
		tap.index[n + 1] = (uint32_t)CLAMP(ip + n, 0, (int)p_src_size - 1);
		tap.weight[n + 1] = _cubic_kernel(Math::abs(d - n));
	}
	return tap;
}

template <int CC>
static void _scale_cubic(const uint8_t *p_src, uint8_t *p_dst, uint32_t p_src_width, uint32_t p_src_height, uint32_t p_dst_width, uint32_t p_dst_height) {
	Vector<_CubicTap> columns;
	if (!_column_taps(columns, p_src_width, p_dst_width, _cubic_tap))
		return;
	const _CubicTap *cols = columns.ptr();

	// Each term is (byte * row weight) * column weight: the first product of
	// the four source rows of a destination row is made once per row.
	const size_t row_len = (size_t)p_src_width * CC;
	Vector<double> weighted;
	if (weighted.resize((int)(row_len * 4)) != OK)
		return;
	double *wrows = weighted.ptr();

	for (uint32_t y = 0; y < p_dst_height; y++) {
		_CubicTap row = _cubic_tap(y, p_src_height, p_dst_height);
		for (int n = 0; n < 4; n++) {
			const uint8_t *src_row = p_src + row.index[n] * row_len;
			const double ky = row.weight[n];
			double *w = wrows + n * row_len;
			for (size_t i = 0; i < row_len; i++)
				w[i] = src_row[i] * ky;
		}

		uint8_t *dst = p_dst + (size_t)y * p_dst_width * CC;
		for (uint32_t x = 0; x < p_dst_width; x++) {
			const _CubicTap &col = cols[x];
			double color[CC];
			for (int l = 0; l < CC; l++)
				color[l] = 0;
			// Rows outer, columns inner: the order fixes the rounding of every sum.
			for (int n = 0; n < 4; n++) {
				const double *w = wrows + n * row_len;
				for (int m = 0; m < 4; m++) {
					const double *p = w + col.index[m] * CC;
					const double kx = col.weight[m];
					for (int l = 0; l < CC; l++)
						color[l] += p[l] * kx;
				}
			}
			for (int l = 0; l < CC; l++) {
				float f = (float)color[l];
				int v = real_to_int32_clamp(f > 0 ? f + 0.5f : f - 0.5f, -256, 512);
				dst[l] = _clamp_byte(v);
			}
			dst += CC;
		}
	}
}

/* The 2 x 2 box filter: truncated mean of whole blocks; an odd last row or
 * column is left out. A side of one pixel stays one pixel, its blocks taking
 * that row or column twice, as the level after it in a chain is that size. */
template <int CC>
static void _generate_po2_mipmap(const uint8_t *p_src, uint8_t *p_dst, uint32_t p_width, uint32_t p_height) {
	const uint32_t dst_w = MAX(p_width >> 1, 1u);
	const uint32_t dst_h = MAX(p_height >> 1, 1u);
	const size_t src_pitch = (size_t)p_width * CC;
	const size_t down = p_height > 1 ? src_pitch : 0;
	const size_t right = p_width > 1 ? CC : 0;
	for (uint32_t y = 0; y < dst_h; y++) {
		const uint8_t *rup = p_src + (size_t)y * 2 * src_pitch;
		const uint8_t *rdown = rup + down;
		uint8_t *dst = p_dst + (size_t)y * dst_w * CC;
		for (uint32_t x = 0; x < dst_w; x++) {
			for (int l = 0; l < CC; l++)
				dst[l] = (uint8_t)((rup[l] + rup[l + right] + rdown[l] + rdown[l + right]) >> 2);
			rup += CC * 2;
			rdown += CC * 2;
			dst += CC;
		}
	}
}

typedef void (*_ScaleFunc)(const uint8_t *, uint8_t *, uint32_t, uint32_t, uint32_t, uint32_t);

/* The scaler instance for a modifiable format's pixel size (1 to 4). */
static _ScaleFunc _get_scaler(Image::Interpolation p_interpolation, int p_pixel_size) {
	static const _ScaleFunc table[3][4] = {
		{ _scale_nearest<1>, _scale_nearest<2>, _scale_nearest<3>, _scale_nearest<4> },
		{ _scale_bilinear<1>, _scale_bilinear<2>, _scale_bilinear<3>, _scale_bilinear<4> },
		{ _scale_cubic<1>, _scale_cubic<2>, _scale_cubic<3>, _scale_cubic<4> },
	};
	int mode = CLAMP((int)p_interpolation, 0, 2);
	return table[mode][p_pixel_size - 1];
}

static void _box_filter(int p_pixel_size, const uint8_t *p_src, uint8_t *p_dst, uint32_t p_width, uint32_t p_height) {
	switch (p_pixel_size) {
		case 1: _generate_po2_mipmap<1>(p_src, p_dst, p_width, p_height); break;
		case 2: _generate_po2_mipmap<2>(p_src, p_dst, p_width, p_height); break;
		case 3: _generate_po2_mipmap<3>(p_src, p_dst, p_width, p_height); break;
		case 4: _generate_po2_mipmap<4>(p_src, p_dst, p_width, p_height); break;
	}
}

void Image::resize(int p_width, int p_height, Interpolation p_interpolation) {
	CHECK_SIZE_RULE();
	if (!_can_modify(format))
		ERR_FAIL();
	ERR_FAIL_COND(p_width<=0);
	ERR_FAIL_COND(p_height<=0);
	ERR_FAIL_COND(p_width>MAX_WIDTH);
	ERR_FAIL_COND(p_height>MAX_HEIGHT);

	if (p_width == width && p_height == height)
		return;
	ERR_FAIL_COND(empty()); // no pixels to sample from

	Image dst(p_width, p_height, false, format);
	if (dst.empty())
		return; // the allocation was refused and reported
	{
		DVector<uint8_t>::Read r = data.read();
		DVector<uint8_t>::Write w = dst.data.write();
		_get_scaler(p_interpolation, get_format_pixel_size(format))(r.ptr(), w.ptr(), width, height, p_width, p_height);
	}
	if (mipmaps > 0)
		dst.generate_mipmaps();
	_take(dst);
}

Image Image::resized(int p_width, int p_height, int p_interpolation) const {
	Image img = *this;
	img.resize(p_width, p_height, (Interpolation)p_interpolation);
	return img;
}

void Image::resize_to_po2(bool p_square) {
	if (!_can_modify(format))
		ERR_FAIL();
	int w = (int)next_power_of_2(width);
	int h = (int)next_power_of_2(height);
	if (w == width && h == height && (!p_square || w == h))
		return;
	resize(w, h, INTERPOLATE_BILINEAR);
}

void Image::crop(int p_width, int p_height) {
	CHECK_SIZE_RULE();
	if (!_can_modify(format))
		ERR_FAIL();
	ERR_FAIL_COND(p_width<=0);
	ERR_FAIL_COND(p_height<=0);
	ERR_FAIL_COND(p_width>MAX_WIDTH);
	ERR_FAIL_COND(p_height>MAX_HEIGHT);

	if (p_width == width && p_height == height)
		return;

	Image dst(p_width, p_height, false, format);
	if (dst.empty())
		return;
	{
		// A byte read and written back is the same byte, so the kept pixels
		// are copied as they are; the rest is what black writes.
		static const uint8_t black[4] = { 0, 0, 0, 255 };
		DVector<uint8_t>::Read r = data.read();
		DVector<uint8_t>::Write w = dst.data.write();
		int ps = get_format_pixel_size(format);
		for (int y = 0; y < p_height; y++) {
			for (int x = 0; x < p_width; x++) {
				int i = y * p_width + x;
				if (x < width && y < height)
					memcpy(w.ptr() + i * ps, r.ptr() + (y * width + x) * ps, ps);
				else
					_put_pixelw(format, w.ptr(), i, black);
			}
		}
	}
	if (mipmaps > 0)
		dst.generate_mipmaps();
	_take(dst);
}

void Image::shrink_x2() {
	CHECK_SIZE_RULE();
	ERR_FAIL_COND(format==FORMAT_INDEXED || format==FORMAT_INDEXED_ALPHA);
	ERR_FAIL_COND(data.size()==0);

	// The new size is that of the level after level 0: halved, but never below
	// the format's minimum (one pixel for the uncompressed formats), so the
	// buffer always matches the size.
	int new_width, new_height;
	if (mipmaps > 0) {
		int ofs;
		_get_mipmap_offset_and_size(1, ofs, new_width, new_height);
		// Only a custom image's opaque bytes can be shorter than its layout.
		ERR_FAIL_COND(ofs>data.size());
		DVector<uint8_t> new_img;
		if (_resize_zeroed(new_img, data.size() - ofs) != OK)
			return;
		if (new_img.size()) {
			DVector<uint8_t>::Write w = new_img.write();
			DVector<uint8_t>::Read r = data.read();
			memcpy(w.ptr(), r.ptr() + ofs, new_img.size());
		}
		mipmaps--;
		data = new_img;
	} else {
		ERR_FAIL_COND(format>=FORMAT_INDEXED);
		int ps = get_format_pixel_size(format);
		new_width = MAX(width / 2, 1);
		new_height = MAX(height / 2, 1);
		DVector<uint8_t> new_img;
		if (_resize_zeroed(new_img, new_width * new_height * ps) != OK)
			return;
		{
			DVector<uint8_t>::Write w = new_img.write();
			DVector<uint8_t>::Read r = data.read();
			_box_filter(ps, r.ptr(), w.ptr(), width, height);
		}
		data = new_img;
	}
	width = new_width;
	height = new_height;
}

void Image::expand_x2_hq2x() {
	CHECK_SIZE_RULE();
	ERR_FAIL_COND(format>=FORMAT_INDEXED);
	// The doubled image must still be within the limits.
	ERR_FAIL_COND(width*2>MAX_WIDTH || height*2>MAX_HEIGHT);

	Format current = format;
	bool had_mipmaps = mipmaps > 0;
	clear_mipmaps();
	if (current != FORMAT_RGBA)
		convert(FORMAT_RGBA);

	int count = width * height;
	DVector<uint8_t> dest;
	if (_resize_zeroed(dest, count * 16) != OK)
		return;
	if (count) {
		Vector<uint32_t> words;
		if (words.resize(count * 5) != OK)
			return;
		uint32_t *src = words.ptr();
		uint32_t *dst = src + count;
		{
			DVector<uint8_t>::Read r = data.read();
			const uint8_t *p = r.ptr();
			for (int i = 0; i < count; i++, p += 4)
				src[i] = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
		}
		hq2x_resize(src, width, height, dst, 48, 7, 6, 80, false, false);
		DVector<uint8_t>::Write w = dest.write();
		uint8_t *p = w.ptr();
		for (int i = 0; i < count * 4; i++, p += 4) {
			uint32_t v = dst[i];
			p[0] = v & 0xff;
			p[1] = (v >> 8) & 0xff;
			p[2] = (v >> 16) & 0xff;
			p[3] = v >> 24;
		}
	}

	width *= 2;
	height *= 2;
	data = dest;
	if (current != FORMAT_RGBA)
		convert(current);
	if (had_mipmaps)
		generate_mipmaps();
}

/* Reverses the order of p_count blocks of p_size bytes, p_stride apart: the
 * rows of a picture, or the pixels of a row. A byte read and written back is
 * unchanged, so any format with whole-byte pixels flips this way. */
static void _reverse_blocks(uint8_t *p_first, int p_count, int p_stride, int p_size) {
	for (int i = 0; i < p_count / 2; i++) {
		uint8_t *a = p_first + (size_t)i * p_stride;
		uint8_t *b = p_first + (size_t)(p_count - 1 - i) * p_stride;
		for (int l = 0; l < p_size; l++)
			SWAP(a[l], b[l]);
	}
}

void Image::flip_y() {
	CHECK_SIZE_RULE();
	if (format >= FORMAT_INDEXED)
		ERR_FAIL();
	bool had_mipmaps = mipmaps > 0;
	if (had_mipmaps)
		clear_mipmaps();

	if (height > 1 && !empty()) {
		int pitch = width * get_format_pixel_size(format);
		DVector<uint8_t>::Write w = data.write();
		_reverse_blocks(w.ptr(), height, pitch, pitch);
	}
	if (had_mipmaps)
		generate_mipmaps();
}

void Image::flip_x() {
	CHECK_SIZE_RULE();
	if (format >= FORMAT_INDEXED)
		ERR_FAIL();
	bool had_mipmaps = mipmaps > 0;
	if (had_mipmaps)
		clear_mipmaps();

	if (width > 1 && !empty()) {
		int ps = get_format_pixel_size(format);
		DVector<uint8_t>::Write w = data.write();
		uint8_t *p = w.ptr();
		for (int y = 0; y < height; y++)
			_reverse_blocks(p + (size_t)y * width * ps, width, ps, ps);
	}
	if (had_mipmaps)
		generate_mipmaps();
}

Error Image::generate_mipmaps(int p_mipmaps, bool p_keep_existing) {
	CHECK_SIZE_RULE();
	if (format > FORMAT_RGBA)
		ERR_FAIL_V(ERR_UNAVAILABLE);
	if (empty())
		return OK; // no picture: no levels to build

	// Never more levels than the full chain: past it the levels would repeat
	// the last one's size, which no image of this size holds.
	int required = _get_required_mipmaps(width, height, format);
	int levels = p_mipmaps < 0 ? required : MIN(p_mipmaps, required);
	int from = p_keep_existing ? mipmaps + 1 : 1;
	int mm;
	int64_t size = _get_dst_image_size(width, height, format, mm, levels);
	Error err = _resize_zeroed(data, (int)size);
	if (err != OK)
		return err;
	mipmaps = mm;
	if (from > mipmaps)
		return OK;

	int ps = get_format_pixel_size(format);
	bool po2 = width > 0 && height > 0 && (width & (width - 1)) == 0 && (height & (height - 1)) == 0;
	DVector<uint8_t>::Write w = data.write();
	uint8_t *p = w.ptr();
	for (int i = from; i <= mipmaps; i++) {
		int prev_ofs, prev_w, prev_h, ofs, lw, lh;
		_get_mipmap_offset_and_size(i - 1, prev_ofs, prev_w, prev_h);
		_get_mipmap_offset_and_size(i, ofs, lw, lh);
		if (po2)
			_box_filter(ps, p + prev_ofs, p + ofs, prev_w, prev_h);
		else
			_get_scaler(INTERPOLATE_BILINEAR, ps)(p + prev_ofs, p + ofs, prev_w, prev_h, lw, lh);
	}
	return OK;
}

void Image::clear_mipmaps() {
	CHECK_SIZE_RULE();
	if (mipmaps == 0)
		return;
	if (format == FORMAT_CUSTOM)
		ERR_FAIL();
	if (empty())
		return;

	int ofs, w, h;
	_get_mipmap_offset_and_size(1, ofs, w, h);
	int palsize = get_format_pallete_size(format);
	ERR_FAIL_COND(ofs+palsize > data.size());

	uint8_t pallete[256 * 4];
	if (palsize) {
		DVector<uint8_t>::Read r = data.read();
		memcpy(pallete, r.ptr() + data.size() - palsize, palsize);
	}
	if (data.resize(ofs + palsize) != OK)
		return;
	if (palsize) {
		DVector<uint8_t>::Write wr = data.write();
		memcpy(wr.ptr() + ofs, pallete, palsize);
	}
	mipmaps = 0;
}

/* Compression hooks and block decoding. */

void Image::set_compress_bc_func(void (*p_compress_func)(Image *)) {
	_image_compress_bc_func = p_compress_func;
}

Error Image::compress(CompressMode p_mode) {
	switch (p_mode) {
		case COMPRESS_BC: {
			ERR_FAIL_COND_V(!_image_compress_bc_func, ERR_UNAVAILABLE);
			_image_compress_bc_func(this);
		} break;
		case COMPRESS_PVRTC2: {
			ERR_FAIL_COND_V(!_image_compress_pvrtc2_func, ERR_UNAVAILABLE);
			_image_compress_pvrtc2_func(this);
		} break;
		case COMPRESS_PVRTC4: {
			ERR_FAIL_COND_V(!_image_compress_pvrtc4_func, ERR_UNAVAILABLE);
			_image_compress_pvrtc4_func(this);
		} break;
		case COMPRESS_ETC: {
			ERR_FAIL_COND_V(!_image_compress_etc_func, ERR_UNAVAILABLE);
			_image_compress_etc_func(this);
		} break;
		default: {
		}
	}
	return OK;
}

Image Image::compressed(int p_mode) const {
	Image img = *this;
	img.compress((CompressMode)p_mode);
	return img;
}

Error Image::decompress() {
	CHECK_SIZE_RULE();
	if (format >= FORMAT_BC1 && format <= FORMAT_BC5) {
		_decompress_bc();
		return OK;
	}
	if (format >= FORMAT_PVRTC2 && format <= FORMAT_PVRTC4_ALPHA) {
		if (!_image_decompress_pvrtc)
			return ERR_UNAVAILABLE;
		_image_decompress_pvrtc(this);
		return OK;
	}
	if (format == FORMAT_ETC) {
		if (!_image_decompress_etc)
			return ERR_UNAVAILABLE;
		_image_decompress_etc(this);
		return OK;
	}
	return ERR_UNAVAILABLE;
}

Image Image::decompressed() const {
	Image img = *this;
	img.decompress();
	return img;
}

Error Image::load(const String &p_path) {
	return ImageLoader::load_image(p_path, this);
}

Error Image::save_png(const String &p_path) {
	if (!save_png_func)
		return ERR_UNAVAILABLE;
	return save_png_func(p_path, *this);
}

Image::Image(const uint8_t *p_mem_png_jpg, int p_len) {
	if (_png_mem_loader_func) {
		_take(_png_mem_loader_func(p_mem_png_jpg, p_len));
		if (!empty())
			return;
	}
	if (_jpg_mem_loader_func)
		_take(_jpg_mem_loader_func(p_mem_png_jpg, p_len));
}

/* An endpoint of a colour block, widened by shifting alone. */
static _FORCE_INLINE_ void _bc_endpoint(uint16_t p_c, uint32_t *r_rgb) {
	r_rgb[0] = (p_c >> 11) << 3;
	r_rgb[1] = ((p_c >> 5) & 63) << 2;
	r_rgb[2] = (p_c & 31) << 3;
}

/* The 4 x 4 texels of a colour block as RGBA bytes, row by row. Index 3 is
 * transparent black in the three-colour mode. */
static void _decode_bc_colors(const uint8_t *p_block, bool p_allow_three, uint8_t *r_texels) {
	uint16_t c0 = (uint16_t)(p_block[0] | (p_block[1] << 8));
	uint16_t c1 = (uint16_t)(p_block[2] | (p_block[3] << 8));
	uint32_t e0[3], e1[3];
	_bc_endpoint(c0, e0);
	_bc_endpoint(c1, e1);

	uint8_t palette[4][4];
	for (int i = 0; i < 3; i++) {
		palette[0][i] = (uint8_t)e0[i];
		palette[1][i] = (uint8_t)e1[i];
	}
	palette[0][3] = palette[1][3] = palette[2][3] = palette[3][3] = 255;
	if (!p_allow_three || c0 > c1) {
		for (int i = 0; i < 3; i++) {
			palette[2][i] = (uint8_t)((2 * e0[i] + e1[i]) / 3);
			palette[3][i] = (uint8_t)((e0[i] + 2 * e1[i]) / 3);
		}
	} else {
		for (int i = 0; i < 3; i++) {
			palette[2][i] = (uint8_t)((e0[i] + e1[i]) >> 1);
			palette[3][i] = 0;
		}
		palette[3][3] = 0;
	}

	for (int y = 0; y < 4; y++) {
		uint8_t bits = p_block[4 + y];
		for (int x = 0; x < 4; x++)
			memcpy(&r_texels[(y * 4 + x) * 4], palette[(bits >> (2 * x)) & 3], 4);
	}
}

/* Explicit alpha: 4 bits per texel, times 17. */
static void _decode_bc2_alpha(const uint8_t *p_block, uint8_t *r_texels) {
	for (int y = 0; y < 4; y++) {
		uint16_t row = (uint16_t)(p_block[y * 2] | (p_block[y * 2 + 1] << 8));
		for (int x = 0; x < 4; x++)
			r_texels[(y * 4 + x) * 4 + 3] = (uint8_t)(((row >> (4 * x)) & 0xf) * 17);
	}
}

/* Interpolated alpha: two endpoints and 3-bit indexes into their palette. */
static void _decode_bc3_alpha(const uint8_t *p_block, uint8_t *r_texels) {
	uint32_t a0 = p_block[0];
	uint32_t a1 = p_block[1];
	uint8_t palette[8];
	palette[0] = (uint8_t)a0;
	palette[1] = (uint8_t)a1;
	if (a0 > a1) {
		for (int i = 1; i <= 6; i++)
			palette[i + 1] = (uint8_t)(((7 - i) * a0 + i * a1) / 7);
	} else {
		for (int i = 1; i <= 4; i++)
			palette[i + 1] = (uint8_t)(((5 - i) * a0 + i * a1) / 5);
		palette[6] = 0;
		palette[7] = 255;
	}
	uint64_t bits = 0;
	for (int i = 0; i < 6; i++)
		bits |= (uint64_t)p_block[2 + i] << (8 * i);
	for (int t = 0; t < 16; t++)
		r_texels[t * 4 + 3] = palette[(bits >> (3 * t)) & 7];
}

void Image::_decompress_bc() {
	print_line("decompressing bc");

	int wd = width, ht = height;
	if (wd % 4 != 0)
		wd += 4 - (wd % 4);
	if (ht % 4 != 0)
		ht += 4 - (ht % 4);

	int mm;
	int64_t size = _get_dst_image_size(wd, ht, FORMAT_RGBA, mm, mipmaps);
	DVector<uint8_t> newdata;
	if (_resize_zeroed(newdata, (int)size) != OK)
		return;

	int block_size = format == FORMAT_BC1 ? 8 : 16;
	bool decodes = format == FORMAT_BC1 || format == FORMAT_BC2 || format == FORMAT_BC3;
	if (decodes && size > 0) {
		DVector<uint8_t>::Read r = data.read();
		DVector<uint8_t>::Write w = newdata.write();
		const uint8_t *src = r.ptr();
		const int src_size = data.size();
		int wofs = 0;
		for (int i = 0; i <= mipmaps; i++) {
			// The decoded level halves down to one pixel; its blocks are
			// where this image's layout puts them, and a level under 4
			// pixels a side fills the top left of its one block.
			int lw = MAX(wd >> i, 1);
			int lh = MAX(ht >> i, 1);
			uint8_t *dst = w.ptr() + wofs;
			wofs += lw * lh * 4;
			int rofs, bw, bh;
			_get_mipmap_offset_and_size(i, rofs, bw, bh);
			const int blocks_x = (lw + 3) / 4;
			const int blocks = blocks_x * ((lh + 3) / 4);
			for (int k = 0; k < blocks; k++, rofs += block_size) {
				if (rofs + block_size > src_size)
					break;
				const uint8_t *block = src + rofs;
				uint8_t texels[16 * 4];
				if (format == FORMAT_BC1) {
					_decode_bc_colors(block, true, texels);
				} else {
					_decode_bc_colors(block + 8, false, texels);
					if (format == FORMAT_BC2)
						_decode_bc2_alpha(block, texels);
					else
						_decode_bc3_alpha(block, texels);
				}
				int bx = (k % blocks_x) * 4;
				int by = (k / blocks_x) * 4;
				for (int y = 0; y < 4 && by + y < lh; y++) {
					for (int x = 0; x < 4 && bx + x < lw; x++)
						memcpy(&dst[((by + y) * lw + bx + x) * 4], &texels[(y * 4 + x) * 4], 4);
				}
			}
		}
	}

	data = newdata;
	format = FORMAT_RGBA;
	width = wd;
	height = ht;
}

/* Pictures from XPM text: a header, colour lines "key c #rrggbb" and pixel
 * rows. The reader never reads past a line's end or past the first missing
 * (null) line, and refuses header counts that cannot describe a picture. */

/* The key of p_len characters at p_from, ending early at the line's end. */
static String _xpm_key(const char *p_line, int p_line_len, int p_from, int p_len) {
	String key;
	for (int i = p_from; i < p_from + p_len && i < p_line_len; i++)
		key += (CharType)(uint8_t)p_line[i];
	return key;
}

void Image::create(const char **p_xpm) {
	CHECK_SIZE_RULE();
	ERR_FAIL_NULL(p_xpm);
	const char *header = p_xpm[0];
	if (!header)
		return; // no picture at all

	// Fields are cut at every space (a tab counts as one); a field that is
	// not there reads as 0.
	int fields[4] = { 0, 0, 0, 0 };
	{
		int field = 0;
		String text;
		for (const char *c = header;; c++) {
			if (*c == ' ' || *c == '\t' || *c == 0) {
				fields[field++] = text.to_int();
				text = String();
				if (*c == 0 || field == 4)
					break;
			} else {
				text += (CharType)(uint8_t)*c;
			}
		}
	}
	int size_width = fields[0];
	int size_height = fields[1];
	int colormap_size = fields[2];
	int pixelchars = fields[3];

	ERR_FAIL_COND(colormap_size > 32766);
	ERR_FAIL_COND(pixelchars > 5);
	ERR_FAIL_COND(size_width > 32767);
	ERR_FAIL_COND(size_height > 32767);
	ERR_FAIL_COND(colormap_size <= 0);
	ERR_FAIL_COND(pixelchars <= 0);
	ERR_FAIL_COND(size_width <= 0);
	ERR_FAIL_COND(size_height <= 0);

	HashMap<String, Color> colormap;
	bool has_alpha = false;
	for (int i = 1; i <= colormap_size; i++) {
		const char *line = p_xpm[i];
		if (!line)
			return; // the colour lines end early: no picture
		int len = (int)strlen(line);
		String key = _xpm_key(line, len, 0, pixelchars);

		int pos = pixelchars;
		while (pos < len && (line[pos] == ' ' || line[pos] == '\t'))
			pos++;
		if (pos >= len || line[pos] != 'c')
			continue;
		pos++;
		while (pos < len && (line[pos] == ' ' || line[pos] == '\t'))
			pos++;
		if (pos >= len || line[pos] != '#')
			continue;
		pos++;

		// Six hex digits, red, green and blue; digits not given count as 0.
		int nibbles[6] = { 0, 0, 0, 0, 0, 0 };
		for (int n = 0; n < 6 && pos < len; n++, pos++) {
			int v = hex_digit_value(line[pos]);
			if (v < 0)
				break;
			nibbles[n] = v;
		}
		int r = nibbles[0] * 16 + nibbles[1];
		int g = nibbles[2] * 16 + nibbles[3];
		int b = nibbles[4] * 16 + nibbles[5];
		if (r == 255 && g == 0 && b == 255) {
			colormap[key] = Color(0, 0, 0, 0);
			has_alpha = true;
		} else {
			colormap[key] = Color((float)(r / 255.0), (float)(g / 255.0), (float)(b / 255.0), 1);
		}
	}

	create(size_width, size_height, false, has_alpha ? FORMAT_RGBA : FORMAT_RGB);
	if (width != size_width || height != size_height || empty())
		return; // refused, with its report

	for (int y = 0; y < size_height; y++) {
		const char *line = p_xpm[colormap_size + 1 + y];
		if (!line)
			return; // rows end early: the rest stays zero
		int len = (int)strlen(line);
		for (int x = 0; x < size_width; x++) {
			String key = _xpm_key(line, len, x * pixelchars, pixelchars);
			const Color *colorptr = colormap.getptr(key);
			ERR_FAIL_COND(!colorptr);
			put_pixel(x, y, *colorptr);
		}
	}
}

Image::Image(const char **p_xpm) {
	create(p_xpm);
}

/* Conversion, blits and pixel filters. */

/* Level 0 of an image as the pixel reader sees it. */
static _FORCE_INLINE_ _Level _level0(const Image &p_image, const uint8_t *p_ptr, int p_size) {
	int ofs, size, w, h;
	p_image.get_mipmap_offset_size_and_dimensions(0, ofs, size, w, h);
	_Level level = { p_ptr, w, size, p_ptr + p_size - Image::get_format_pallete_size(p_image.get_format()) };
	return level;
}

void Image::convert(Format p_new_format) {
	CHECK_SIZE_RULE();
	if (data.size() == 0)
		return;
	if (p_new_format == format)
		return;
	if (format > FORMAT_YUV_444 || p_new_format > FORMAT_YUV_444 || p_new_format < FORMAT_GRAYSCALE)
		ERR_FAIL();
	if (p_new_format == FORMAT_INDEXED || p_new_format == FORMAT_INDEXED_ALPHA)
		return; // no palette is ever chosen

	Image new_img(width, height, false, p_new_format);
	if (new_img.empty())
		return;
	{
		DVector<uint8_t>::Read r = data.read();
		DVector<uint8_t>::Write w = new_img.data.write();
		const uint8_t *src = r.ptr();
		uint8_t *dst = w.ptr();
		int count = width * height;
		if (format == FORMAT_INDEXED_ALPHA && p_new_format == FORMAT_RGBA) {
			const uint8_t *palette = src + data.size() - 1024;
			for (int i = 0; i < count; i++)
				memcpy(&dst[i * 4], &palette[src[i] * 4], 4);
		} else if (p_new_format != FORMAT_YUV_422 && p_new_format != FORMAT_YUV_444) {
			// YUV targets have no writer: they stay zero.
			_Level level = _level0(*this, src, data.size());
			for (int y = 0; y < height; y++) {
				for (int x = 0; x < width; x++) {
					uint8_t rgba[4];
					_get_pixelb(format, level, x, y, rgba);
					_put_pixelw(p_new_format, dst, y * width + x, rgba);
				}
			}
		}
	}

	bool gen_mipmaps = mipmaps > 0;
	_take(new_img);
	if (gen_mipmaps)
		generate_mipmaps();
}

Image Image::converted(int p_new_format) const {
	ERR_FAIL_INDEX_V(p_new_format, FORMAT_MAX, Image());
	Image img = *this;
	img.convert((Format)p_new_format);
	return img;
}

void Image::blit_rect(const Image &p_src, const Rect2 &p_src_rect, const Point2 &p_dest) {
	CHECK_SIZE_RULE();
	int dsize = data.size();
	int srcdsize = p_src.data.size();
	ERR_FAIL_COND(dsize==0);
	ERR_FAIL_COND(srcdsize==0);

	// The clipped rectangle stays inside the source even for NaN corners.
	Rect2 rrect = Rect2(0, 0, p_src.width, p_src.height).clip(p_src_rect);
	int src_x = real_to_int32_clamp(rrect.pos.x, 0, p_src.width);
	int src_y = real_to_int32_clamp(rrect.pos.y, 0, p_src.height);
	int rect_w = real_to_int32_clamp(rrect.size.x, 0, p_src.width - src_x);
	int rect_h = real_to_int32_clamp(rrect.size.y, 0, p_src.height - src_y);
	int dst_x = _point_coord(p_dest.x);
	int dst_y = _point_coord(p_dest.y);

	// A source that is this image (or shares its buffer) is read from the
	// pixels as they were: the write below detaches a shared buffer.
	DVector<uint8_t> src_data = p_src.data;
	DVector<uint8_t>::Write w = data.write();
	DVector<uint8_t>::Read r = src_data.read();
	if (!w.ptr() || !r.ptr())
		return;
	uint8_t *dst = w.ptr();
	_Level level = _level0(p_src, r.ptr(), srcdsize);
	bool indexed = (format == FORMAT_INDEXED || format == FORMAT_INDEXED_ALPHA) &&
	        (p_src.format == FORMAT_INDEXED || p_src.format == FORMAT_INDEXED_ALPHA);

	for (int i = 0; i < rect_h; i++) {
		for (int j = 0; j < rect_w; j++) {
			int dx = dst_x + j;
			int dy = dst_y + i;
			if (dx < 0 || dx >= width || dy < 0 || dy >= height)
				continue;
			int sx = src_x + j;
			int sy = src_y + i;
			if (indexed) {
				dst[dy * width + dx] = r[sy * p_src.width + sx];
			} else {
				uint8_t rgba[4];
				_get_pixelb(p_src.format, level, sx, sy, rgba);
				_put_pixelw(format, dst, dy * width + dx, rgba);
			}
		}
	}
}

Image Image::get_rect(const Rect2 &p_area) const {
	// Sizes out of range stay out of range, and are refused as such; the
	// empty area gives the empty image, which the copy then reports.
	int w = real_to_int32_clamp(p_area.size.x, 0, MAX_WIDTH + 1);
	int h = real_to_int32_clamp(p_area.size.y, 0, MAX_HEIGHT + 1);
	Image img;
	if (w != 0 || h != 0)
		img.create(w, h, mipmaps > 0, format);
	img.blit_rect(*this, p_area, Point2(0, 0));
	return img;
}

void Image::brush_transfer(const Image &p_src, const Image &p_brush, const Point2 &p_dest) {
	CHECK_SIZE_RULE();
	ERR_FAIL_COND(width != p_src.width || height !=p_src.height);

	int dx = _point_coord(p_dest.x);
	int dy = _point_coord(p_dest.y);
	int bw = p_brush.width;
	int bh = p_brush.height;
	if (empty() || p_brush.empty() || p_src.empty())
		return; // nothing to paint, on or with

	DVector<uint8_t> src_data = p_src.data;
	DVector<uint8_t> brush_data = p_brush.data;
	DVector<uint8_t>::Write w = data.write();
	DVector<uint8_t>::Read rs = src_data.read();
	DVector<uint8_t>::Read rb = brush_data.read();
	if (!w.ptr())
		return;
	uint8_t *dst = w.ptr();
	_Level dst_level = _level0(*this, dst, data.size());
	_Level src_level = _level0(p_src, rs.ptr(), src_data.size());
	_Level brush_level = _level0(p_brush, rb.ptr(), brush_data.size());

	for (int by = 0; by < bh; by++) {
		int ty = dy + by;
		if (ty < 0 || ty >= height)
			continue;
		for (int bx = 0; bx < bw; bx++) {
			int tx = dx + bx;
			if (tx < 0 || tx >= width)
				continue;
			uint8_t s[4], d[4], m[4];
			_get_pixelb(p_src.format, src_level, tx, ty, s);
			_get_pixelb(format, dst_level, tx, ty, d);
			_get_pixelb(p_brush.format, brush_level, bx, by, m);
			for (int c = 0; c < 4; c++)
				d[c] = (uint8_t)(d[c] + ((((int)s[c] - (int)d[c]) * m[0]) >> 8));
			_put_pixelw(format, dst, ty * width + tx, d);
		}
	}
}

Image Image::brushed(const Image &p_src, const Image &p_brush, const Point2 &p_dest) const {
	Image img = *this;
	img.brush_transfer(p_src, p_brush, p_dest);
	return img;
}

/* floor(255 * sRGB decoding of c / 255), in double. */
static const uint8_t *_srgb_to_linear_table() {
	struct Table {
		uint8_t v[256];
		Table() {
			for (int c = 0; c < 256; c++) {
				double x = c / 255.0;
				double l = x <= 0.04045 ? x / 12.92 : Math::pow((x + 0.055) / 1.055, 2.4);
				v[c] = (uint8_t)CLAMP(Math::floor(255.0 * l), 0.0, 255.0);
			}
		}
	};
	static const Table table;
	return table.v;
}

void Image::srgb_to_linear() {
	CHECK_SIZE_RULE();
	if (data.size() == 0)
		return;
	ERR_FAIL_COND(format!=FORMAT_RGB && format!=FORMAT_RGBA);

	const uint8_t *table = _srgb_to_linear_table();
	int stride = format == FORMAT_RGBA ? 4 : 3;
	int len = data.size() / stride;
	DVector<uint8_t>::Write w = data.write();
	uint8_t *p = w.ptr();
	for (int i = 0; i < len; i++, p += stride) {
		p[0] = table[p[0]];
		p[1] = table[p[1]];
		p[2] = table[p[2]];
	}
}

void Image::premultiply_alpha() {
	CHECK_SIZE_RULE();
	if (data.size() == 0 || format != FORMAT_RGBA)
		return;
	int count = width * height;
	DVector<uint8_t>::Write w = data.write();
	uint8_t *p = w.ptr();
	for (int i = 0; i < count; i++, p += 4) {
		p[0] = (uint8_t)((p[0] * p[3]) >> 8);
		p[1] = (uint8_t)((p[1] * p[3]) >> 8);
		p[2] = (uint8_t)((p[2] * p[3]) >> 8);
	}
}

void Image::fix_alpha_edges() {
	CHECK_SIZE_RULE();
	if (data.size() == 0 || format != FORMAT_RGBA)
		return;

	const int max_radius = 4;
	const int alpha_threshold = 20;

	// Reads come from the pixels as they were; the write detaches the copy.
	DVector<uint8_t> old_data = data;
	DVector<uint8_t>::Read r = old_data.read();
	DVector<uint8_t>::Write w = data.write();
	if (!w.ptr())
		return;
	const uint8_t *src = r.ptr();
	uint8_t *dst = w.ptr();

	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			const uint8_t *pix = &src[(y * width + x) * 4];
			if (pix[3] >= alpha_threshold)
				continue;

			int closest_dist = 0x7FFFFFFF;
			const uint8_t *closest = nullptr;
			int from_y = MAX(0, y - max_radius);
			int to_y = MIN(height - 1, y + max_radius);
			int from_x = MAX(0, x - max_radius);
			int to_x = MIN(width - 1, x + max_radius);
			for (int k = from_y; k <= to_y; k++) {
				for (int l = from_x; l <= to_x; l++) {
					const uint8_t *rp = &src[(k * width + l) * 4];
					if (rp[3] < alpha_threshold)
						continue;
					int dist = (k - y) * (k - y) + (l - x) * (l - x);
					if (dist < closest_dist) {
						closest_dist = dist;
						closest = rp;
					}
				}
			}
			if (closest) {
				uint8_t *wp = &dst[(y * width + x) * 4];
				wp[0] = closest[0];
				wp[1] = closest[1];
				wp[2] = closest[2];
			}
		}
	}
}

void Image::normalmap_to_xy() {
	CHECK_SIZE_RULE();
	convert(FORMAT_RGBA);
	if (format != FORMAT_RGBA)
		return; // refused (and reported) or empty: no bytes to reorder
	{
		int len = data.size() / 4;
		DVector<uint8_t>::Write w = data.write();
		uint8_t *p = w.ptr();
		for (int i = 0; i < len; i++, p += 4) {
			uint8_t r = p[0];
			uint8_t g = p[1];
			p[0] = g;
			p[1] = g;
			p[2] = g;
			p[3] = r;
		}
	}
	convert(FORMAT_GRAYSCALE_ALPHA);
}

void Image::make_normalmap(float p_height_scale) {
	(void)p_height_scale;
	if (format >= FORMAT_INDEXED)
		ERR_FAIL();
	ERR_FAIL_COND(empty());
	// No normal-map generator exists; the picture is kept rather than blanked.
	ERR_PRINT("make_normalmap is not available: the image is left unchanged.");
}
