/* PNG files from images and textures. libpng leaves a failed step by jumping
 * back to its recovery point (inside png_encode_rows), so everything with a
 * destructor lives in this file's frames outside it. The side file's keys
 * are those the image resource loader reads, in its order: the first three
 * only when they differ from their setting, the last three only when set. */
#include "drivers/png/resource_saver_png.h"

#include <vector>

#include "core/error_macros.h"
#include "core/globals.h"
#include "core/os/file_access.h"
#include "drivers/png/image_loader_png.h"

namespace {

/* The texture flags (Texture::FLAG_*), which this layer sees only as numbers. */
const uint32_t TEXTURE_FLAG_MIPMAPS = 1;
const uint32_t TEXTURE_FLAG_REPEAT = 2;
const uint32_t TEXTURE_FLAG_FILTER = 4;
const uint32_t TEXTURE_FLAG_ANISOTROPIC_FILTER = 8;
const uint32_t TEXTURE_FLAG_CONVERT_TO_LINEAR = 16;
const uint32_t TEXTURE_FLAG_MIRRORED_REPEAT = 32;

struct SideFileKey {
	const char *key;
	uint32_t flag;
	const char *setting; // null: written only when the flag is set
};

const SideFileKey side_file_keys[] = {
	{ "filter", TEXTURE_FLAG_FILTER, "image_loader/filter" },
	{ "gen_mipmaps", TEXTURE_FLAG_MIPMAPS, "image_loader/gen_mipmaps" },
	{ "repeat", TEXTURE_FLAG_REPEAT, "image_loader/repeat" },
	{ "anisotropic", TEXTURE_FLAG_ANISOTROPIC_FILTER, nullptr },
	{ "tolinear", TEXTURE_FLAG_CONVERT_TO_LINEAR, nullptr },
	{ "mirroredrepeat", TEXTURE_FLAG_MIRRORED_REPEAT, nullptr },
};

/* A setting that is not defined reads as false. */
bool setting_on(const char *p_name) {
	Globals *globals = Globals::get_singleton();
	return globals && globals->has(p_name) && (bool)globals->get(p_name);
}

} // namespace

/* Stops libpng at the first failed write, so nothing more is handed to a
 * file that is to be thrown away. */
static void _write_png_data(png_structp p_png, png_bytep p_data, png_size_t p_length) {
	FileAccess *f = (FileAccess *)png_get_io_ptr(p_png);
	f->store_buffer(p_data, (int)p_length);
	if (f->get_error() != OK)
		png_error(p_png, "Write Error");
}

Error ResourceSaverPNG::save_image(const String &p_path, Image &p_img) {
	if (p_img.get_format() > Image::FORMAT_INDEXED_ALPHA)
		p_img.decompress();
	ERR_FAIL_COND_V(p_img.get_format() > Image::FORMAT_INDEXED_ALPHA, ERR_INVALID_PARAMETER);

	png_structp png_ptr = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	ERR_FAIL_COND_V(!png_ptr, ERR_CANT_CREATE);
	png_infop info_ptr = png_create_info_struct(png_ptr);
	if (!info_ptr)
		png_destroy_write_struct(&png_ptr, nullptr);
	ERR_FAIL_COND_V(!info_ptr, ERR_CANT_CREATE);

	Error err = OK;
	FileAccess *f = FileAccess::open_for_save(p_path, &err);
	if (err) {
		png_destroy_write_struct(&png_ptr, &info_ptr);
		ERR_FAIL_V(err);
	}
	png_set_write_fn(png_ptr, f, _write_png_data, nullptr);

	int pixel_size = 0;
	int color = png_color_type_for(p_img, &pixel_size);
	// The base level only: mipmaps are not written.
	DVector<uint8_t> data = p_img.get_data();
	DVector<uint8_t>::Read r = data.read();
	std::vector<png_bytep> rows;
	png_row_pointers(r.ptr(), p_img.get_width(), p_img.get_height(), pixel_size, &rows);
	bool written = png_encode_rows(png_ptr, info_ptr, p_img.get_width(), p_img.get_height(), color, rows.data());
	png_destroy_write_struct(&png_ptr, &info_ptr);
	if (!written) {
		FileAccess::abandon_save(f); // the target stays as it was
		ERR_FAIL_V(ERR_CANT_OPEN);
	}
	// As every saver answers for a write that failed part way.
	return FileAccess::finish_save(f) == OK ? OK : ERR_CANT_CREATE;
}

Error ResourceSaverPNG::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	(void)p_flags;
	RES texture = recognize(p_resource) ? p_resource : RES();
	ERR_FAIL_COND_V(!texture.is_valid(), ERR_INVALID_PARAMETER);
	int width = texture->call("get_width");
	int height = texture->call("get_height");
	ERR_FAIL_COND_TEXT_V(!width || !height, "!texture->get_width() || !texture->get_height()", ERR_INVALID_PARAMETER);

	Image image = texture->call("get_data");
	Error err = save_image(p_path, image);
	if (err)
		return err;

	uint32_t flags = (int)texture->call("get_flags");
	String text;
	for (const SideFileKey &key : side_file_keys) {
		bool on = (flags & key.flag) != 0;
		if (key.setting ? on != setting_on(key.setting) : on)
			text += String(key.key) + (on ? "=true\n" : "=false\n");
	}
	// An existing side file is emptied rather than left stale.
	String flags_path = p_path + ".flags";
	if (text != "" || FileAccess::exists(flags_path)) {
		FileAccess *f = FileAccess::open_for_save(flags_path);
		if (f) {
			f->store_string(text);
			FileAccess::finish_save(f);
		}
	}
	return OK;
}

bool ResourceSaverPNG::recognize(const RES &p_resource) const {
	return p_resource.is_valid() && p_resource->is_type("ImageTexture");
}

void ResourceSaverPNG::get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const {
	if (p_resource.is_valid() && p_resource->is_type("Texture"))
		p_extensions->push_back("png");
}

ResourceSaverPNG::ResourceSaverPNG() {
	Image::save_png_func = &save_image;
}
