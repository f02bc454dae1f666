/* The registry of image decoders, tried in the order they were added. The
 * table holds at most MAX_LOADERS decoders; it does not own them. */
#ifndef IMAGE_LOADER_H
#define IMAGE_LOADER_H

class ImageFormatLoader {
public:
	virtual ~ImageFormatLoader() {}
};

class ImageLoader {
	enum {
		MAX_LOADERS = 8
	};

	static ImageFormatLoader *loader[MAX_LOADERS];
	static int loader_count;

public:
	/* Refused, with a report, when the table is full. */
	static void add_image_format_loader(ImageFormatLoader *p_loader);
};

#endif // IMAGE_LOADER_H
