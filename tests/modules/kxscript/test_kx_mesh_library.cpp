// A script builds a mesh library item holding a mesh and reads the item list
// and the item back.
#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "modules/kxscript/kx_script.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/modules/kxscript/kx_test_helpers.h"
#include "tests/support/report_capture.h"

// Puts the whole check into a script: it fills a MeshLibrary, and the text form of the array it
// returns is compared with one expected string.
TEST_F(KXSceneTest, ScriptFillsAMeshLibraryItem) {
	tmp.write("project/check.kx", "static func check():\n"
	                              "\tvar lib = MeshLibrary.new()\n"
	                              "\tvar mesh = Mesh.new()\n"
	                              "\tvar arrays = []\n"
	                              "\tarrays.resize(9)\n"
	                              "\tarrays[Mesh.ARRAY_VERTEX] = Vector3Array([Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)])\n"
	                              "\tmesh.add_surface(Mesh.PRIMITIVE_TRIANGLES, arrays)\n"
	                              "\tlib.create_item(5)\n"
	                              "\tlib.create_item(2)\n"
	                              "\tlib.set_item_name(5, \"ramp\")\n"
	                              "\tlib.set_item_mesh(5, mesh)\n"
	                              "\treturn [lib.get_item_list(), lib.get_last_unused_item_id(), lib.get_item_name(5), lib.get_item_mesh(5) == mesh, lib.get_item_mesh(2) == null]\n");
	ReportCapture reports;
	// Items are created as 5 and then 2, yet the list comes back ascending. The unused id is 6,
	// one above the highest, not 3 from the gap. Item 2 never gets a mesh, so comparing its mesh
	// with null gives the last True.
	EXPECT_EQ(check_result(), "[[2, 5], 6, ramp, True, True]");
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}
