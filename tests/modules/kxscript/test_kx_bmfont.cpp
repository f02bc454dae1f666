// A script imports a BMFont text description: BitmapFont.create_from_fnt
// fills the font it is called on, and a missing file answers
// ERR_FILE_NOT_FOUND.
#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "modules/kxscript/kx_script.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/modules/kxscript/kx_test_helpers.h"
#include "tests/support/report_capture.h"

// Writes a font description and a script into the project, runs the script's check function and
// compares its answers as one line of text.
TEST_F(KXSceneTest, ImportsABMFontDescription) {
	tmp.write("project/f.fnt", "info face=\"Script Font\"\n"
	                           "common lineHeight=16 base=12\n"
	                           "char id=65 x=0 y=0 width=9 height=12 xadvance=10\n"
	                           "char id=86 x=9 y=0 width=8 height=12\n"
	                           "kerning first=65 second=86 amount=-2\n");
	// The failing call comes first and on the same font, so the test also shows that a failed
	// import does not stop a later one.
	tmp.write("project/check.kx", "static func check():\n"
	                              "\tvar f = BitmapFont.new()\n"
	                              "\tvar missing = f.create_from_fnt(\"res://none.fnt\")\n"
	                              "\tvar err = f.create_from_fnt(\"res://f.fnt\")\n"
	                              "\treturn [missing, err, f.get_name(), f.get_height(), f.get_descent(), f.get_kerning_pair(65, 86), f.get_string_size(\"AV\")]\n");
	ReportCapture reports;
	// The descent is 16 - 12 = 4, and the kerning amount comes back with its sign turned. AV is 10
	// + 8 - 2 = 16 wide: V has no xadvance, so its width counts.
	EXPECT_EQ(check_result(), "[" + std::to_string(ERR_FILE_NOT_FOUND) + ", 0, Script Font, 16, 4, 2, (16, 16)]");
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Method/Function Failed, returning: ERR_FILE_NOT_FOUND");
}
