/* The registry of image decoders, asked in the order they were added: the first
 * that recognises a file's extension and does not answer ERR_FILE_UNRECOGNIZED
 * decides the result. Every decoder starts at the position the file had when
 * the registry was called, however far the ones before it read. The table
 * holds at most MAX_LOADERS decoders and does not own them.
 * Trust by source: a picture from outside the project may not make a decoder
 * size more pixels than the setting "image_loader/max_outside_pixels"; each
 * decoder asks fits_pixel_budget before it sizes a buffer for a picture, and
 * a video reader asks fits_pixel_budget_for with the path it reads. */
#ifndef IMAGE_LOADER_H
#define IMAGE_LOADER_H

#include "core/list.h"
#include "core/ustring.h"

class FileAccess;
class Image;

class ImageFormatLoader {
public:
	/* ERR_FILE_UNRECOGNIZED means the file is not in this decoder's format. */
	virtual Error load_image(Image *p_image, FileAccess *p_fileaccess) = 0;
	virtual void get_recognized_extensions(List<String> *p_extensions) const = 0;
	bool recognize(const String &p_extension) const;

	virtual ~ImageFormatLoader() {}
};

class ImageLoader {
	enum {
		MAX_LOADERS = 8
	};

	static ImageFormatLoader *loader[MAX_LOADERS];
	static int loader_count;

public:
	/* Opens the path itself when no file is given; a given file is never closed. */
	static Error load_image(String p_file, Image *p_image, FileAccess *p_custom = nullptr);
	static bool recognize(const String &p_extension);
	static void get_recognized_extensions(List<String> *p_extensions);

	/* The most pixels a decode on this thread may size a picture for: the
	 * setting for a file load_image was given by a path outside the project,
	 * or, for bytes decoded from memory, while the resource load in progress
	 * is restricted (or none is: where the bytes came from is unknown); no
	 * bound for the project's own pictures. */
	static int64_t get_pixel_budget();
	/* False, with a report, when a picture of p_width x p_height is over the
	 * budget. */
	static bool fits_pixel_budget(int64_t p_width, int64_t p_height);
	/* fits_pixel_budget for the pictures of a file read by p_path outside
	 * load_image (a video's frames): the budget that path has, and a report
	 * that names it. */
	static bool fits_pixel_budget_for(const String &p_path, int64_t p_width, int64_t p_height);

	/* Refused, with a report, when the table is full. */
	static void add_image_format_loader(ImageFormatLoader *p_loader);
	/* Takes a decoder out, the others keeping their order; a registration
	 * that deletes its decoder takes it out first. */
	static void remove_image_format_loader(ImageFormatLoader *p_loader);
};

#endif // IMAGE_LOADER_H
