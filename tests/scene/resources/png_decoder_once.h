/* The PNG decoder in the image loader's table, added once per process: the
 * table has no removal, so the scene tests share one decoder that lives until
 * the process ends (start-up's core driver registration does the same). */
#ifndef PNG_DECODER_ONCE_H
#define PNG_DECODER_ONCE_H

#include "core/io/image_loader.h"
#include "drivers/png/image_loader_png.h"

inline void png_decoder_once() {
	static ImageLoaderPNG decoder; // installs the Image hooks
	static bool added = false;
	if (!added) {
		ImageLoader::add_image_format_loader(&decoder);
		added = true;
	}
}

#endif // PNG_DECODER_ONCE_H
