/* The PNG texture saver, and the PNG file writer behind Image::save_png.
 * Textures belong to the scene layer above this one, so the saver reaches an
 * ImageTexture through the class database by its bound methods. Every file
 * it writes goes through the atomic save: after any failure the target and
 * its ".flags" side file are as they were. */
#ifndef RESOURCE_SAVER_PNG_H
#define RESOURCE_SAVER_PNG_H

#include "core/image.h"
#include "core/io/resource_saver.h"

class ResourceSaverPNG : public ResourceFormatSaver {
public:
	/* Writes one PNG (base level, bit depth 8) with the conversions it needs
	 * applied to p_img itself. */
	static Error save_image(const String &p_path, Image &p_img);

	/* Only ImageTexture is taken; the side file records the flags that differ
	 * from the "image_loader" settings. The saver flags are not used. */
	virtual Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0) override;
	virtual bool recognize(const RES &p_resource) const override;
	virtual void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const override;

	ResourceSaverPNG();
};

#endif // RESOURCE_SAVER_PNG_H
