/* Pictures and cube lists as resources. The ".flags" side file is text, one
 * key=value a line; a missing file, a line without "=" or an unknown key is
 * no error, the last line of a key wins, keys are case-sensitive. The cube
 * list names its six pictures in side order, relative to its own folder. */
#include "scene/io/resource_format_image.h"

#include "core/globals.h"
#include "core/io/image_loader.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "scene/resources/texture.h"

namespace {

/* The side file's keys: the flag each sets when true, and the setting (with
 * its default) that decides when the file does not name it (none: off). */
struct FlagKey {
	const char *key;
	uint32_t flag;
	const char *setting;
	bool setting_default;
};

const FlagKey flag_keys[] = {
	{ "filter", Texture::FLAG_FILTER, "image_loader/filter", true },
	{ "gen_mipmaps", Texture::FLAG_MIPMAPS, "image_loader/gen_mipmaps", true },
	{ "repeat", Texture::FLAG_REPEAT, "image_loader/repeat", false },
	{ "anisotropic", Texture::FLAG_ANISOTROPIC_FILTER, nullptr, false },
	{ "tolinear", Texture::FLAG_CONVERT_TO_LINEAR, nullptr, false },
	{ "mirroredrepeat", Texture::FLAG_MIRRORED_REPEAT, nullptr, false },
};

const int FLAG_KEY_COUNT = sizeof(flag_keys) / sizeof(flag_keys[0]);

} // namespace

uint32_t ResourceFormatLoaderImage::flags_for(const String &p_picture_path) {
	// -1: not named by the side file.
	int named[FLAG_KEY_COUNT];
	for (int &n : named)
		n = -1;

	FileAccess *f = FileAccess::open(p_picture_path + ".flags", FileAccess::READ);
	if (f) {
		while (!f->eof_reached()) {
			String line = f->get_line();
			int eq = line.find("=");
			if (eq < 0)
				continue;
			String key = line.left(eq).strip_edges();
			String value = line.right(eq + 1).strip_edges().to_lower();
			for (int i = 0; i < FLAG_KEY_COUNT; i++) {
				if (key == flag_keys[i].key)
					named[i] = value == "true" || value == "1";
			}
		}
		f->close();
		memdelete(f);
	}

	uint32_t flags = 0;
	for (int i = 0; i < FLAG_KEY_COUNT; i++) {
		const FlagKey &key = flag_keys[i];
		bool on = named[i] >= 0 ? named[i] == 1 : key.setting && (bool)GLOBAL_DEF(key.setting, key.setting_default);
		if (on)
			flags |= flag_keys[i].flag;
	}
	return flags;
}

RES ResourceFormatLoaderImage::_load_cube_map(const String &p_path, Error *r_error) {
	Ref<CubeMap> cube_map = memnew(CubeMap);
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	ERR_FAIL_COND_V(err, RES());

	int slash = p_path.find_last("/");
	String folder = slash >= 0 ? p_path.left(slash + 1) : String();
	for (int side = 0; side < 6; side++) {
		String name = f->get_line().strip_edges();
		Image image;
		err = ImageLoader::load_image(folder + name, &image);
		if (err) {
			f->close();
			memdelete(f);
		}
		ERR_FAIL_COND_V(err, RES());
		cube_map->set_side(CubeMap::Side(side), image);
	}
	f->close();
	memdelete(f);

	cube_map->set_name(p_path.get_file());
	if (r_error)
		*r_error = OK;
	return cube_map;
}

RES ResourceFormatLoaderImage::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	if (r_error)
		*r_error = ERR_CANT_OPEN;
	// Exactly as written: "a.CUBE" is taken for a picture, and fails as one.
	if (p_path.extension() == "cube")
		return _load_cube_map(p_path, r_error);

	Ref<ImageTexture> texture = memnew(ImageTexture);
	uint64_t begin = debug_load_times ? OS::get_singleton()->get_ticks_usec() : 0;
	Image image;
	Error err = ImageLoader::load_image(p_path, &image);
	ERR_FAIL_COND_V(err, RES());

	if (debug_load_times) {
		print_line("IMAGE: " + itos(image.get_width()) + "x" + itos(image.get_height()));
		print_line("  -load: " + rtos((OS::get_singleton()->get_ticks_usec() - begin) * 0.000001));
	}
	if (r_error)
		*r_error = ERR_FILE_CORRUPT;

	uint32_t flags = flags_for(p_path);
	if (debug_load_times)
		begin = OS::get_singleton()->get_ticks_usec();
	texture->create_from_image(image, flags);
	texture->set_name(p_path.get_file());
	if (debug_load_times)
		print_line("  -make texture: " + rtos((OS::get_singleton()->get_ticks_usec() - begin) * 0.000001));
	if (r_error)
		*r_error = OK;
	return texture;
}

void ResourceFormatLoaderImage::get_recognized_extensions(List<String> *p_extensions) const {
	ImageLoader::get_recognized_extensions(p_extensions);
	p_extensions->push_back("cube");
}

bool ResourceFormatLoaderImage::handles_type(const String &p_type) const {
	if (!ObjectTypeDB::type_exists(p_type))
		return false; // a hint that names no class
	return ObjectTypeDB::is_type(p_type, "Texture") || ObjectTypeDB::is_type(p_type, "CubeMap");
}

String ResourceFormatLoaderImage::get_resource_type(const String &p_path) const {
	String extension = p_path.extension().to_lower();
	if (extension == "cube")
		return "CubeMap";
	List<String> extensions;
	ImageLoader::get_recognized_extensions(&extensions);
	for (const List<String>::Element *E = extensions.front(); E; E = E->next()) {
		if (E->get() == extension)
			return "ImageTexture";
	}
	return "";
}

ResourceFormatLoaderImage::ResourceFormatLoaderImage() {
	max_texture_size = GLOBAL_DEF("debug/max_texture_size", 0);
	GLOBAL_DEF("debug/max_texture_size_alert", false);
	debug_load_times = GLOBAL_DEF("debug/image_load_times", false);
	for (const FlagKey &key : flag_keys) {
		if (key.setting)
			GLOBAL_DEF(key.setting, key.setting_default);
	}
}
