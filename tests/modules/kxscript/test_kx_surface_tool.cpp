// A script builds a triangle with SurfaceTool, commits it to a new mesh and
// reads the surface count and the vertex array back.
#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "modules/kxscript/kx_script.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/modules/kxscript/kx_test_helpers.h"
#include "tests/support/report_capture.h"

// The script hands its results back as one array, which is compared as text, so a change in the
// order of its items or in how they print fails the test too.
TEST_F(KXSceneTest, ScriptBuildsATriangleWithSurfaceTool) {
	// The single normal is set before the first vertex and serves all three.
	tmp.write("project/check.kx", "static func check():\n"
	                              "\tvar st = SurfaceTool.new()\n"
	                              "\tst.begin(Mesh.PRIMITIVE_TRIANGLES)\n"
	                              "\tst.add_normal(Vector3(0, 0, 1))\n"
	                              "\tst.add_vertex(Vector3(0, 0, 0))\n"
	                              "\tst.add_vertex(Vector3(1, 0, 0))\n"
	                              "\tst.add_vertex(Vector3(0, 1, 0))\n"
	                              "\tst.index()\n"
	                              "\tvar mesh = st.commit()\n"
	                              "\tvar arrays = mesh.get(\"surfaces/0\")[\"arrays\"]\n"
	                              "\treturn [mesh.get_surface_count(), arrays[Mesh.ARRAY_VERTEX], arrays[Mesh.ARRAY_INDEX], mesh.surface_get_format(0)]\n");
	ReportCapture reports;
	// The three corners differ, so index() has none to merge and the indices run 0, 1, 2.
	EXPECT_EQ(check_result(), "[1, [(0, 0, 0), (1, 0, 0), (0, 1, 0)], [0, 1, 2], 259]");
	// The message is evaluated only on failure, so last() is not called on an empty capture.
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}
