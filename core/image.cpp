/* Image storage: formats, the layout of the level chain in one buffer, the
 * checks that keep every built image within the limits, and the pixel rules
 * every whole-image operation shares (four bytes per pixel read, _put_pixelw to
 * write). Sizes are computed in 64 bits and checked before anything is
 * allocated, so no buffer size wraps. Newly grown buffer bytes are zero. */
#include "core/image.h"

#include <cstring>

#include "core/error_macros.h"
#include "core/math/real_to_int.h"
#include "core/ustring.h"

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
	ERR_FAIL_INDEX(p_width-1,MAX_WIDTH);
	ERR_FAIL_INDEX(p_height-1,MAX_HEIGHT);
	ERR_FAIL_INDEX(p_format,FORMAT_MAX);
	int required = _get_required_mipmaps(p_width, p_height, p_format);
	ERR_FAIL_COND(p_mipmaps<0 || p_mipmaps>required);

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

Image::AlphaMode Image::detect_alpha() const {
	int len = data.size();
	if (len == 0)
		return ALPHA_NONE;

	int stride, alpha_at;
	switch (format) {
		case FORMAT_INTENSITY:
			stride = 1;
			alpha_at = 0;
			break;
		case FORMAT_GRAYSCALE_ALPHA:
			stride = 2;
			alpha_at = 1;
			break;
		case FORMAT_RGBA:
			stride = 4;
			alpha_at = 3;
			break;
		case FORMAT_INDEXED_ALPHA:
		case FORMAT_BC2:
		case FORMAT_BC3:
		case FORMAT_PVRTC2_ALPHA:
		case FORMAT_PVRTC4_ALPHA:
			return ALPHA_BLEND;
		default:
			return ALPHA_NONE;
	}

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
	switch (format) {
		case FORMAT_YUV_422:
		case FORMAT_YUV_444:
			return false;
		case FORMAT_INTENSITY:
			stride = 1;
			alpha_at = 0;
			break;
		case FORMAT_GRAYSCALE_ALPHA:
			stride = 2;
			alpha_at = 1;
			break;
		case FORMAT_RGBA:
			stride = 4;
			alpha_at = 3;
			break;
		case FORMAT_INDEXED_ALPHA:
		case FORMAT_BC2:
		case FORMAT_BC3:
		case FORMAT_PVRTC2_ALPHA:
		case FORMAT_PVRTC4_ALPHA:
			return false;
		default:
			return true;
	}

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
