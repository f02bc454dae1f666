/* The loader of picture files as texture resources: every extension an image
 * decoder of ImageLoader recognises gives an ImageTexture, with its flags from
 * the picture's ".flags" side file and the "image_loader" settings; a
 * ".cube" list of six pictures gives a CubeMap. */
#ifndef RESOURCE_FORMAT_IMAGE_H
#define RESOURCE_FORMAT_IMAGE_H

#include "core/io/resource_loader.h"

class ResourceFormatLoaderImage : public ResourceFormatLoader {
	bool debug_load_times = false;
	int max_texture_size = 0; // kept, never applied: pictures load at their size

	RES _load_cube_map(const String &p_path, Error *r_error);

public:
	virtual RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;

	/* The texture flags of a picture: its side file's keys, the settings for
	 * the first three keys when the file does not name them. */
	static uint32_t flags_for(const String &p_picture_path);

	ResourceFormatLoaderImage();
};

#endif // RESOURCE_FORMAT_IMAGE_H
