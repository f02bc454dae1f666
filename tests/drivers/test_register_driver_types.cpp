// The core driver registration adds one image decoder and one saver; the
// tables then take the rest of their room and refuse the next.
#include <gtest/gtest.h>

#include "core/io/image_loader.h"
#include "core/io/resource_saver.h"
#include "drivers/register_driver_types.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"

namespace {
class NullLoader : public ImageFormatLoader {
public:
	Error load_image(Image *, FileAccess *) override { return ERR_FILE_UNRECOGNIZED; }
	void get_recognized_extensions(List<String> *) const override {}
};
class NullSaver : public ResourceFormatSaver {
public:
	Error save(const String &, const RES &, uint32_t) override { return ERR_UNAVAILABLE; }
	bool recognize(const RES &) const override { return false; }
	void get_recognized_extensions(const RES &, List<String> *) const override {}
};
} // namespace

// The tables have no removal: the filling runs in a fresh process, whose
// tables start empty and which ends with the check.
TEST(RegisterDriverTypes, CoreDriversTakeOneSlotOfEachTable) {
	EXPECT_IN_FRESH_PROCESS({
		register_core_driver_types();

		NullLoader loaders[8];
		NullSaver savers[62];
		ReportCapture capture;
		for (NullLoader &l : loaders)
			ImageLoader::add_image_format_loader(&l); // 7 fit beside the PNG decoder
		for (NullSaver &s : savers)
			ResourceSaver::add_resource_format_saver(&s, true); // 61 fit beside the PNG saver and the core's binary and XML savers

		std::vector<std::string> expected = {
			"Condition ' loader_count >=MAX_LOADERS ' is true.",
			"Condition ' saver_count >= MAX_SAVERS ' is true.",
		};
		EXPECT_EQ(capture.texts(), expected);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].file, "core/io/image_loader.cpp");
		EXPECT_EQ(capture.reports[1].function, "add_resource_format_saver");

		unregister_core_driver_types();
		unregister_core_driver_types(); // nothing left to delete
		register_driver_types();
		unregister_driver_types();
	});
}
