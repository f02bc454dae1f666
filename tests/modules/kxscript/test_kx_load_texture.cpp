// A script loads a project's picture: load("res://icon.png") gives a texture
// with the picture's size and the flags of its ".flags" side file. In a
// process of its own, since it brings up the PNG decoder, the scene formats
// and the headless visual server, which the other KX suites run without.
#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "drivers/register_driver_types.h"
#include "modules/kxscript/kx_script.h"
#include "scene/register_scene_types.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/modules/kxscript/kx_project_fixture.h"
#include "tests/modules/kxscript/kx_test_helpers.h"
#include "tests/support/fresh_process.h"
#include "tests/support/png_fixtures.h"
#include "tests/support/report_capture.h"

TEST_F(KXProjectTest, LoadsAProjectPictureAsATexture) {
	EXPECT_IN_FRESH_PROCESS({
		kx_register_script_types();
		RasterizerDummy *rasterizer = memnew(RasterizerDummy);
		VisualServerRaster *visual = memnew(VisualServerRaster(rasterizer));
		visual->init();
		register_core_driver_types(); // the PNG decoder
		register_scene_types(); // the picture loader
		ResourceFormatLoaderKXScript kx_loader;
		ResourceLoader::add_resource_format_loader(&kx_loader);

		TempFolder fixtures("png-fixtures");
		ASSERT_TRUE(make_png_fixtures(fixtures.path));
		tmp.write("project/icon.png", fixtures.read("rgba.png"));
		tmp.write("project/icon.png.flags", "repeat=true\n");
		tmp.write("project/check.kx", "static func check():\n"
		                              "\tvar icon = load(\"res://icon.png\")\n"
		                              "\treturn [icon.get_size(), icon.get_flags(), icon.get_data().get_width()]\n");
		ReportCapture reports;
		Ref<KXScript> script = ResourceLoader::load("res://check.kx");
		ASSERT_TRUE(script.is_valid());
		Variant::CallError err;
		Variant result = script->call("check", nullptr, 0, err);
		ASSERT_EQ(err.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(utf8_text(result), "[(23, 11), 7, 23]");
		EXPECT_TRUE(reports.empty()) << reports.last().error;
	});
}
