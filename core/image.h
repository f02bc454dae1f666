/* Image: an in-memory picture, a pixel format, the size of level 0, a count of
 * further mipmap levels and one pool buffer holding every level (and, for the
 * indexed formats, the palette behind them). Copies share the buffer; a write
 * through one detaches it first, so the other copies keep their pixels. Every
 * image built here has sides of 1 to 16384 pixels (or is empty), a format below
 * FORMAT_MAX and no more levels than a chain down to one pixel: the buffer
 * sizes follow (a block format's levels below its minimum take one block).
 * follows_size_rule() checks that; debug builds check it after every operation
 * that changes an image. */
#ifndef IMAGE_H
#define IMAGE_H

#include "core/color.h"
#include "core/dvector.h"
#include "core/error_list.h"
#include "core/math/math_2d.h"
#include "core/typedefs.h"

class String;

class Image {
public:
	enum {
		MAX_WIDTH = 16384,
		MAX_HEIGHT = 16384,
	};

	/* The enumerations have a fixed type: callers (scripts among them) may
	 * pass any integer, which the operations then check. */
	enum Format : int {
		FORMAT_GRAYSCALE, // 0
		FORMAT_INTENSITY,
		FORMAT_GRAYSCALE_ALPHA,
		FORMAT_RGB,
		FORMAT_RGBA,
		FORMAT_INDEXED, // 5
		FORMAT_INDEXED_ALPHA,
		FORMAT_YUV_422,
		FORMAT_YUV_444,
		FORMAT_BC1,
		FORMAT_BC2, // 10
		FORMAT_BC3,
		FORMAT_BC4,
		FORMAT_BC5,
		FORMAT_PVRTC2,
		FORMAT_PVRTC2_ALPHA, // 15
		FORMAT_PVRTC4,
		FORMAT_PVRTC4_ALPHA,
		FORMAT_ETC,
		FORMAT_ATC,
		FORMAT_ATC_ALPHA_EXPLICIT, // 20
		FORMAT_ATC_ALPHA_INTERPOLATED,
		FORMAT_CUSTOM,

		FORMAT_MAX
	};

	/* Display names; FORMAT_CUSTOM has none (null). */
	static const char *format_names[FORMAT_MAX];

	enum Interpolation : int {
		INTERPOLATE_NEAREST,
		INTERPOLATE_BILINEAR,
		INTERPOLATE_CUBIC,
	};

	enum CompressMode : int {
		COMPRESS_BC,
		COMPRESS_PVRTC2,
		COMPRESS_PVRTC4,
		COMPRESS_ETC,
	};

	enum AlphaMode : int {
		ALPHA_NONE,
		ALPHA_BIT,
		ALPHA_BLEND,
	};

	/* Codec and compressor hooks, installed once at start-up by the modules
	 * that own them and only read afterwards; null until then. */
	static Image (*_png_mem_loader_func)(const uint8_t *p_png, int p_size);
	static Image (*_jpg_mem_loader_func)(const uint8_t *p_jpg, int p_size);
	static Error (*save_png_func)(const String &p_path, Image &p_img);
	static DVector<uint8_t> (*lossless_packer)(const Image &p_image);
	static Image (*lossless_unpacker)(const DVector<uint8_t> &p_buffer);
	static DVector<uint8_t> (*lossy_packer)(const Image &p_image, float p_quality);
	static Image (*lossy_unpacker)(const DVector<uint8_t> &p_buffer);
	static void (*_image_compress_bc_func)(Image *);
	static void (*_image_compress_pvrtc2_func)(Image *);
	static void (*_image_compress_pvrtc4_func)(Image *);
	static void (*_image_compress_etc_func)(Image *);
	static void (*_image_decompress_pvrtc)(Image *);
	static void (*_image_decompress_bc)(Image *);
	static void (*_image_decompress_etc)(Image *);

private:
	Format format = FORMAT_GRAYSCALE;
	DVector<uint8_t> data;
	int width = 0;
	int height = 0;
	int mipmaps = 0;

	static int _get_required_mipmaps(int p_width, int p_height, Format p_format);
	static int64_t _get_dst_image_size(int p_width, int p_height, Format p_format, int &r_mipmaps, int p_mipmaps = -1);
	static void _get_format_min_data_size(Format p_format, int &r_w, int &r_h);
	static bool _can_modify(Format p_format) { return p_format >= FORMAT_GRAYSCALE && p_format <= FORMAT_RGBA; }

	void _get_mipmap_offset_and_size(int p_mipmap, int &r_offset, int &r_width, int &r_height) const;
	/* This image takes the other's format, size, levels and buffer. */
	void _take(const Image &p_image);
	void _decompress_bc();

public:
	/* Construction and storage. */
	void create(int p_width, int p_height, bool p_use_mipmaps, Format p_format);
	void create(int p_width, int p_height, int p_mipmaps, Format p_format, const DVector<uint8_t> &p_data);
	void create(const char **p_xpm);

	int get_width() const { return width; }
	int get_height() const { return height; }
	int get_mipmaps() const { return mipmaps; }
	Format get_format() const { return format; }
	DVector<uint8_t> get_data() const { return data; }
	bool empty() const { return data.size() == 0; }
	/* Sides of 1 to 16384 (or the empty image, 0 x 0 without data), at most
	 * get_image_max_mipmaps levels, and for every format but FORMAT_CUSTOM a
	 * buffer of exactly the size format, sides and levels need. */
	bool follows_size_rule() const;

	/* Size queries. */
	static int get_image_data_size(int p_width, int p_height, Format p_format, int p_mipmaps = 0);
	static int get_image_required_mipmaps(int p_width, int p_height, Format p_format);
	/* The most levels after level 0 an image of these sides holds, in any
	 * format: one per halving until both sides are one pixel. A block
	 * format's full chain ends sooner, at its minimum; the levels it holds
	 * past that take one minimum-sized block each. */
	static int get_image_max_mipmaps(int p_width, int p_height);
	static String get_format_name(Format p_format);
	static int get_format_pixel_size(Format p_format);
	static int get_format_pixel_rshift(Format p_format);
	static int get_format_pallete_size(Format p_format);

	int get_mipmap_offset(int p_mipmap) const;
	void get_mipmap_offset_and_size(int p_mipmap, int &r_ofs, int &r_size) const;
	void get_mipmap_offset_size_and_dimensions(int p_mipmap, int &r_ofs, int &r_size, int &w, int &h) const;

	/* Pixels. */
	Color get_pixel(int p_x, int p_y, int p_mipmap = 0) const;
	void put_pixel(int p_x, int p_y, const Color &p_color, int p_mipmap = 0);
	int get_indexed_pixel(int p_x, int p_y, int p_mipmap = 0) const;
	void put_indexed_pixel(int p_x, int p_y, uint8_t p_idx, int p_mipmap = 0);
	void set_pallete(const DVector<uint8_t> &p_data);

	/* Queries. */
	bool operator==(const Image &p_image) const;
	AlphaMode detect_alpha() const;
	bool is_invisible() const;
	Rect2 get_used_rect() const;

	/* Resampling and mipmaps. */
	void resize(int p_width, int p_height, Interpolation p_interpolation = INTERPOLATE_BILINEAR);
	Image resized(int p_width, int p_height, int p_interpolation = INTERPOLATE_BILINEAR) const;
	void resize_to_po2(bool p_square = false);
	void crop(int p_width, int p_height);
	void shrink_x2();
	void expand_x2_hq2x();
	void flip_x();
	void flip_y();
	Error generate_mipmaps(int p_mipmaps = -1, bool p_keep_existing = false);
	void clear_mipmaps();

	/* Compression hooks and block decoding. */
	static void set_compress_bc_func(void (*p_compress_func)(Image *));
	Error compress(CompressMode p_mode = COMPRESS_BC);
	Image compressed(int p_mode) const;
	Error decompress();
	Image decompressed() const;
	bool is_compressed() const { return format > FORMAT_YUV_444; }
	Error load(const String &p_path); // through the registered image decoders
	Error save_png(const String &p_path);

	/* Conversion, blits and pixel filters. */
	void convert(Format p_new_format);
	/* A converted copy; a number outside the formats gives the empty image. */
	Image converted(int p_new_format) const;
	void blit_rect(const Image &p_src, const Rect2 &p_src_rect, const Point2 &p_dest);
	Image get_rect(const Rect2 &p_area) const;
	void brush_transfer(const Image &p_src, const Image &p_brush, const Point2 &p_dest);
	Image brushed(const Image &p_src, const Image &p_brush, const Point2 &p_dest) const;
	void srgb_to_linear();
	void premultiply_alpha();
	void fix_alpha_edges();
	void normalmap_to_xy();
	void make_normalmap(float p_height_scale = 1.0);

	Image(int p_width, int p_height, bool p_use_mipmaps, Format p_format);
	Image(int p_width, int p_height, int p_mipmaps, Format p_format, const DVector<uint8_t> &p_data);
	/* Decoded by the PNG hook, else the JPEG hook; empty without either. */
	Image(const uint8_t *p_mem_png_jpg, int p_len);
	Image(const char **p_xpm);
	Image() {}
};

#endif // IMAGE_H
