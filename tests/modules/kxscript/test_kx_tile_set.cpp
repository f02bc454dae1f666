/* A tile set built from KX code: tiles made by id, a region set and read back
 * through the bound methods, and the ids listed in order. */
#include <gtest/gtest.h>

#include <string>

#include "core/object_type_db.h"
#include "scene/resources/tile_set.h"
#include "tests/modules/kxscript/kx_compile_helpers.h"
#include "tests/modules/kxscript/kx_project_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class KXTileSetTest : public KXProjectTest {
protected:
	// The language learns the class names when it starts.
	void SetUp() override {
		open_project();
		kx_register_script_types();
		ObjectTypeDB::register_type<TileSet>();
		start_language();
	}
};

TEST_F(KXTileSetTest, TileRegionFromScript) {
	KXCompileResult c = kx_compile("static func f():\n"
	                               "\tvar t = TileSet.new()\n"
	                               "\tt.create_tile(4)\n"
	                               "\tt.create_tile(-1)\n"
	                               "\tt.tile_set_region(4, Rect2(1.9, -1.9, 16.7, 8.2))\n"
	                               "\tt.tile_set_name(-1, \"wall\")\n"
	                               "\treturn [t.tile_get_region(4), t.get_tiles_ids(), t.find_tile_by_name(\"wall\"), t.get_last_unused_tile_id()]\n",
	        "res://tiles.kx");
	ASSERT_EQ(c.error, OK) << c.text;
	ASSERT_TRUE(c.script.is_valid() && c.script->is_valid());
	ReportCapture reports;
	Variant::CallError err;
	Variant result = c.script->call("f", nullptr, 0, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	EXPECT_TRUE(reports.empty());
	Array a = result;
	ASSERT_EQ(a.size(), 4);
	EXPECT_EQ(Rect2(a[0]), Rect2(1, -1, 16, 8));
	EXPECT_EQ(utf8_text(a[1]), "[-1, 4]");
	EXPECT_EQ(int(a[2]), -1);
	EXPECT_EQ(int(a[3]), 5);
}

} // namespace
