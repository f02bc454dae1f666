/* The decoder table, the choice of decoder by extension and the pixel budget
 * of pictures from outside the project. */
#include "core/io/image_loader.h"

#include <cstdint>

#include "core/error_macros.h"
#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/os/file_access.h"

ImageFormatLoader *ImageLoader::loader[MAX_LOADERS];
int ImageLoader::loader_count = 0;

namespace {

const char *const OUTSIDE_PIXELS_SETTING = "image_loader/max_outside_pixels";
const int64_t DEFAULT_OUTSIDE_PIXELS = 4096 * 4096;

/* Where the file of the load_image running on this thread comes from; a
 * decode from memory outside any load_image is judged by the resource load
 * in progress. */
enum PathTrust {
	TRUST_NO_PATH,
	TRUST_PROJECT,
	TRUST_OUTSIDE,
};
thread_local PathTrust path_trust = TRUST_NO_PATH;

struct PathTrustScope {
	PathTrust before;
	explicit PathTrustScope(const String &p_path)
	    : before(path_trust) {
		path_trust = ResourceLoader::is_path_restricted(p_path) ? TRUST_OUTSIDE : TRUST_PROJECT;
	}
	~PathTrustScope() { path_trust = before; }
};

} // namespace

int64_t ImageLoader::get_pixel_budget() {
	const bool outside = path_trust == TRUST_NO_PATH ? ResourceLoader::is_load_restricted() : path_trust == TRUST_OUTSIDE;
	if (!outside)
		return INT64_MAX;
	return int64_t(GLOBAL_DEF(OUTSIDE_PIXELS_SETTING, DEFAULT_OUTSIDE_PIXELS));
}

/* p_where, empty or naming the file, goes into the report after the size. */
static bool fits_budget(int64_t p_width, int64_t p_height, const String &p_where) {
	const int64_t budget = ImageLoader::get_pixel_budget();
	if (p_width * p_height <= budget)
		return true;
	ERR_PRINTS("A picture of " + itos(p_width) + " x " + itos(p_height) + p_where + " from outside the project is over the \"" + OUTSIDE_PIXELS_SETTING + "\" budget of " + itos(budget) + " pixels: not loaded.");
	return false;
}

bool ImageLoader::fits_pixel_budget(int64_t p_width, int64_t p_height) {
	return fits_budget(p_width, p_height, String());
}

bool ImageLoader::fits_pixel_budget_for(const String &p_path, int64_t p_width, int64_t p_height) {
	PathTrustScope trust(p_path);
	return fits_budget(p_width, p_height, " in \"" + p_path + "\"");
}

bool ImageFormatLoader::recognize(const String &p_extension) const {
	List<String> extensions;
	get_recognized_extensions(&extensions);
	String ext = p_extension.extension();
	for (List<String>::Element *E = extensions.front(); E; E = E->next()) {
		if (E->get().nocasecmp_to(ext) == 0)
			return true;
	}
	return false;
}

Error ImageLoader::load_image(String p_file, Image *p_image, FileAccess *p_custom) {
	FileAccess *f = p_custom;
	if (!f) {
		Error err;
		f = FileAccess::open(p_file, FileAccess::READ, &err);
		if (!f) {
			ERR_PRINTS("Error opening file: " + p_file);
			return err;
		}
	}

	// Each decoder starts where the caller left the file, wherever the
	// decoders before it gave up.
	PathTrustScope trust(p_file);
	uint64_t start = f->get_pos();
	String extension = p_file.extension();
	Error result = ERR_FILE_UNRECOGNIZED;
	for (int i = 0; i < loader_count; i++) {
		if (!loader[i]->recognize(extension))
			continue;
		f->seek(start);
		Error err = loader[i]->load_image(p_image, f);
		if (err != ERR_FILE_UNRECOGNIZED) {
			result = err;
			break;
		}
	}

	if (!p_custom) {
		f->close();
		memdelete(f);
	}
	return result;
}

bool ImageLoader::recognize(const String &p_extension) {
	for (int i = 0; i < loader_count; i++) {
		if (loader[i]->recognize(p_extension))
			return true;
	}
	return false;
}

void ImageLoader::get_recognized_extensions(List<String> *p_extensions) {
	for (int i = 0; i < loader_count; i++)
		loader[i]->get_recognized_extensions(p_extensions);
}

void ImageLoader::add_image_format_loader(ImageFormatLoader *p_loader) {
	ERR_FAIL_COND(loader_count >=MAX_LOADERS);
	loader[loader_count++] = p_loader;
}

void ImageLoader::remove_image_format_loader(ImageFormatLoader *p_loader) {
	for (int i = 0; i < loader_count; i++) {
		if (loader[i] != p_loader)
			continue;
		for (int j = i + 1; j < loader_count; j++)
			loader[j - 1] = loader[j];
		loader[--loader_count] = nullptr;
		return;
	}
}
