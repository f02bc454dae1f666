/* What the decoders' pixel-budget tests share: files each both in a project
 * folder (res://) and in a user-data folder (user://), loaded through
 * ImageLoader by either path or by its absolute path, or through
 * ResourceLoader (a resource file whose pictures are decoded from memory
 * during the load), under a budget the test sets. */
#ifndef PIXEL_BUDGET_FIXTURE_H
#define PIXEL_BUDGET_FIXTURE_H

#include <string>
#include <vector>

#include "core/globals.h"
#include "core/image.h"
#include "core/io/image_loader.h"
#include "core/io/resource_loader.h"
#include "tests/support/project_folders.h"
#include "tests/support/report_capture.h"

class PixelBudgetFiles {
	TempFolder tmp{ "tarvo-pixel-budget" };
	ProjectFolders folders{ tmp }; // this fixture's while it lives: a budget set goes with its settings

public:
	static constexpr const char *SETTING = "image_loader/max_outside_pixels";

	/* The outcome of one load: its error, the size it gave and its reports. */
	struct Outcome {
		Error err = OK;
		int width = 0;
		int height = 0;
		std::vector<std::string> reports;
	};

	/* The same bytes under p_name in both folders. */
	void add(const std::string &p_name, const std::string &p_bytes) {
		tmp.write("project/" + p_name, p_bytes);
		tmp.write("user/" + p_name, p_bytes);
	}

	void set_budget(int64_t p_pixels) { Globals::get_singleton()->set(SETTING, p_pixels); }
	/* A budget of p_pixels, or the default one for a negative p_pixels. */
	void set_budget_or_default(int64_t p_pixels) {
		if (p_pixels < 0)
			Globals::get_singleton()->clear(SETTING);
		else
			set_budget(p_pixels);
	}

	/* The three paths of the same bytes: the project's, the user folder's and
	 * the absolute one of the user folder's copy. */
	static std::string project_path(const std::string &p_name) { return "res://" + p_name; }
	static std::string user_path(const std::string &p_name) { return "user://" + p_name; }
	std::string absolute_path(const std::string &p_name) const { return tmp.at("user/" + p_name); }

	/* A load of a resource file, uncached, with its reports. */
	RES load_resource(const std::string &p_path, std::vector<std::string> *r_reports) const {
		ReportCapture capture;
		RES res = ResourceLoader::load(String::utf8(p_path.c_str()), "", true);
		*r_reports = capture.texts();
		return res;
	}

	Outcome load(const std::string &p_path) const {
		Outcome out;
		Image image;
		ReportCapture capture;
		out.err = ImageLoader::load_image(String::utf8(p_path.c_str()), &image);
		out.width = image.get_width();
		out.height = image.get_height();
		out.reports = capture.texts();
		return out;
	}
};

/* The report of a picture refused by the budget. */
inline std::string pixel_budget_report(int p_width, int p_height, int64_t p_budget) {
	return "A picture of " + std::to_string(p_width) + " x " + std::to_string(p_height) + " from outside the project is over the \"image_loader/max_outside_pixels\" budget of " + std::to_string(p_budget) + " pixels: not loaded.";
}

/* The report of the pictures of a file read by p_path (a video's frames)
 * refused by the budget. */
inline std::string pixel_budget_report(const std::string &p_path, int p_width, int p_height, int64_t p_budget) {
	return "A picture of " + std::to_string(p_width) + " x " + std::to_string(p_height) + " in \"" + p_path + "\" from outside the project is over the \"image_loader/max_outside_pixels\" budget of " + std::to_string(p_budget) + " pixels: not loaded.";
}

#endif // PIXEL_BUDGET_FIXTURE_H
