// A script builds a theme, sets a colour and a constant and reads them back
// through the theme's methods and its item properties, and measures a string
// with a bitmap font it fills (the height is the line height).
#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "modules/kxscript/kx_script.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/modules/kxscript/kx_test_helpers.h"
#include "tests/support/report_capture.h"

TEST_F(KXSceneTest, ScriptBuildsAThemeAndAFont) {
	tmp.write("project/check.kx", "static func check():\n"
	                              "\tvar t = Theme.new()\n"
	                              "\tt.set_color(\"font_color\", \"Button\", Color(1, 0.5, 0))\n"
	                              "\tt.set(\"Button/constants/hseparation\", 4)\n"
	                              "\tvar f = BitmapFont.new()\n"
	                              "\tf.add_char(65, -1, Rect2(0, 0, 7, 9))\n"
	                              "\tf.add_kerning_pair(65, 65, 2)\n"
	                              "\treturn [t.get_color(\"font_color\", \"Button\"), t.get_constant(\"hseparation\", \"Button\"), t.has_color(\"font_color\", \"Label\"), t.get_color_list(\"Button\").size(), f.get_string_size(\"AA\"), StyleBoxFlat.new().get_minimum_size()]\n");
	ReportCapture reports;
	EXPECT_EQ(check_result(), "[1,0.5,0,1, 4, False, 1, (12, 1), (0, 0)]");
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}
