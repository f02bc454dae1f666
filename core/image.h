/* Image: an in-memory picture, a pixel format, the size of level 0, a count of
 * further mipmap levels and one pool buffer holding every level (and, for the
 * indexed formats, the palette behind them). Copies share the buffer; a write
 * through one detaches it first, so the other copies keep their pixels. */
#ifndef IMAGE_H
#define IMAGE_H

#include "core/dvector.h"
#include "core/typedefs.h"

class Image {
public:
	enum {
		MAX_WIDTH = 16384,
		MAX_HEIGHT = 16384,
	};

	enum Format {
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

	Format format = FORMAT_GRAYSCALE;
	DVector<uint8_t> data;
	int width = 0;
	int height = 0;
	int mipmaps = 0;

	bool empty() const { return data.size() == 0; }

	/* Both without pixels, or sharing one pixel buffer; contents are not compared. */
	bool operator==(const Image &p_image) const {
		if (data.size() == 0 && p_image.data.size() == 0)
			return true;
		DVector<uint8_t>::Read r = data.read();
		DVector<uint8_t>::Read pr = p_image.data.read();
		return r.ptr() == pr.ptr();
	}

	Image() {}
};

#endif // IMAGE_H
