/* The PKM reader. The format field is taken as the mipmap count, but only the
 * first level is in the file: a non-zero field, like own sizes that differ
 * from the padded ones, gives data the image refuses, and the load fails.
 * Sizes are checked, and the data against the bytes left, before sizing. */
#include "modules/etc1/texture_loader_pkm.h"

#include <cstring>

#include "core/error_macros.h"
#include "core/image.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "scene/resources/texture.h"

RES ResourceFormatPKM::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	if (r_error)
		*r_error = ERR_CANT_OPEN;
	Error err;
	FileAccessRef f(FileAccess::open(p_path, FileAccess::READ, &err));
	if (!f)
		return RES();
	if (r_error)
		*r_error = ERR_FILE_CORRUPT;
	ERR_FAIL_COND_V(err != OK, RES());

	f->set_endian_swap(true);
	uint8_t tag[6];
	if (f->get_buffer(tag, 6) != 6 || memcmp(tag, "PKM 10", 6) != 0)
		ERR_FAIL_V(RES());
	uint16_t format = f->get_16();
	uint16_t padded_width = f->get_16();
	uint16_t padded_height = f->get_16();
	uint16_t width = f->get_16();
	uint16_t height = f->get_16();
	ERR_FAIL_COND_V(f->eof_reached(), RES());
	ERR_FAIL_COND_V(width < 1 || width > Image::MAX_WIDTH || height < 1 || height > Image::MAX_HEIGHT, RES());
	ERR_FAIL_COND_V(format > Image::get_image_max_mipmaps(width, height), RES());

	int64_t size = (int64_t)padded_width * padded_height / 2;
	ERR_FAIL_COND_V(size == 0 || size > (int64_t)(f->get_len() - f->get_pos()), RES());
	DVector<uint8_t> data;
	data.resize(size);
	{
		DVector<uint8_t>::Write w = data.write();
		int read = f->get_buffer(w.ptr(), size);
		ERR_FAIL_COND_V(read != size, RES());
	}

	Image image(width, height, format, Image::FORMAT_ETC, data);
	ERR_FAIL_COND_V(image.empty(), RES());
	Ref<ImageTexture> texture = memnew(ImageTexture);
	texture->create_from_image(image, Texture::FLAGS_DEFAULT);
	if (r_error)
		*r_error = OK;
	return texture;
}

void ResourceFormatPKM::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("pkm");
}

bool ResourceFormatPKM::handles_type(const String &p_type) const {
	return ObjectTypeDB::is_type(p_type, "Texture");
}

String ResourceFormatPKM::get_resource_type(const String &p_path) const {
	if (p_path.extension().to_lower() == "pkm")
		return "ImageTexture";
	return "";
}
