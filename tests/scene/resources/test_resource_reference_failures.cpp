// A file whose external reference gives no resource is refused in the text,
// binary and XML forms alike, from the project and from user://; the report
// calls the referenced file missing only when it is not there, and otherwise
// says why it gave nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "tests/scene/resources/scene_probe.h"
#include "tests/support/project_folders.h"
#include "tests/support/props_resource.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

class ReferenceHolder : public PropsResource {
	OBJ_TYPE(ReferenceHolder, PropsResource);
};

/* Stands for the referenced file while the holder is saved: the savers write
 * its path and the class it gives as its own. */
class ReferenceStandIn : public Resource {
	OBJ_TYPE(ReferenceStandIn, Resource);

public:
	String save_type;
	String get_save_type() const override { return save_type; }
};

bool has_report(const ReportCapture &p_reports, const std::string &p_text) {
	for (const Report &r : p_reports.reports) {
		if (r.error.find(p_text) != std::string::npos || r.explanation.find(p_text) != std::string::npos)
			return true;
	}
	return false;
}

std::string all_reports(const ReportCapture &p_reports) {
	std::string text;
	for (const Report &r : p_reports.reports)
		text += r.error + " | " + r.explanation + "\n";
	return text;
}

class ResourceReferenceFailuresTest : public testing::Test {
protected:
	TempFolder tmp;
	std::optional<ProjectFolders> folders;

	void SetUp() override {
		scene_probe_setup();
		ObjectTypeDB::register_type<ReferenceHolder>();
		ObjectTypeDB::register_type<ReferenceStandIn>();
		folders.emplace(tmp);
	}
};

TEST_F(ResourceReferenceFailuresTest, RefusalSaysWhyAnExistingFileGaveNothing) {
	struct Row {
		const char *what;
		const char *target; // in the project
		const char *contents; // nullptr: no file there
		const char *type;
		const char *reason; // nullptr: the file is called missing
	};
	const Row rows[] = {
		{ "a file that is not there", "gone.shd", nullptr, "Shader", nullptr },
		{ "a shader named a texture", "look.shd", "shader", "Texture", "is a Shader, which does not load as type Texture" },
		{ "a file no loader reads", "notes.txt", "some words", "Texture", "exists but does not load as type Texture" },
		{ "a text resource that is cut", "cut.tres", "[kx_resource type=\"Resource\" load_", "Resource", "exists but does not load as type Resource" },
	};
	for (const Row &row : rows) {
		const std::string target = std::string("res://") + row.target;
		if (row.contents)
			tmp.write(std::string("project/") + row.target, row.contents);
		for (const char *format : { "tres", "res", "xml" }) {
			for (const char *folder : { "res", "user" }) {
				SCOPED_TRACE(std::string(row.what) + ", " + folder + "://holder." + format);
				const std::string holder = std::string(folder) + "://holder." + format;
				{
					Ref<ReferenceStandIn> stand_in = memnew(ReferenceStandIn);
					stand_in->save_type = row.type;
					stand_in->set_path(target.c_str());
					Ref<ReferenceHolder> res = memnew(ReferenceHolder);
					res->put("ref", stand_in);
					ReportCapture quiet;
					ASSERT_EQ(ResourceSaver::save(holder.c_str(), res), OK);
				}
				// The stand-in is gone: the reference now leads to the file itself.
				ASSERT_FALSE(ResourceCache::has(target.c_str()));
				ReportCapture capture;
				Error err = OK;
				RES back = ResourceLoader::load(holder.c_str(), "", true, &err);
				EXPECT_TRUE(back.is_null());
				EXPECT_NE(err, OK);
				const bool text = std::string(format) == "tres";
				if (row.reason == nullptr) {
					if (text) {
						EXPECT_TRUE(has_report(capture, "[ext_resource] referenced nonexistent resource at: " + target)) << all_reports(capture);
					}
					EXPECT_FALSE(has_report(capture, "does not load as type")) << all_reports(capture);
				} else if (text) {
					EXPECT_TRUE(has_report(capture, "[ext_resource] referenced resource at: " + target + " " + row.reason)) << all_reports(capture);
					EXPECT_FALSE(has_report(capture, "nonexistent")) << all_reports(capture);
				} else {
					EXPECT_TRUE(has_report(capture, "\"" + holder + "\" refers to \"" + target + "\": it " + row.reason + ".")) << all_reports(capture);
				}
			}
		}
	}
}

} // namespace
