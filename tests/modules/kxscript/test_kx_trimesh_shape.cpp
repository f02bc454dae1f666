// A script loads a mesh from a text resource, builds its trimesh collision
// shape and reads the faces back from the physics server.
#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "modules/kxscript/kx_script.h"
#include "scene/resources/mesh.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/modules/kxscript/kx_test_helpers.h"
#include "tests/support/report_capture.h"

TEST_F(KXSceneTest, ScriptReadsTheFacesOfAMeshsTrimeshShape) {
	// A quad of two indexed triangles, stored as a text resource.
	{
		DVector<Vector3> vertices;
		vertices.push_back(Vector3(0, 0, 0));
		vertices.push_back(Vector3(2, 0, 0));
		vertices.push_back(Vector3(2, 0, 2));
		vertices.push_back(Vector3(0, 0, 2));
		DVector<int> indices;
		const int corners[6] = { 0, 1, 2, 0, 2, 3 };
		for (int c : corners)
			indices.push_back(c);
		Array arrays;
		arrays.resize(Mesh::ARRAY_MAX);
		arrays[Mesh::ARRAY_VERTEX] = vertices;
		arrays[Mesh::ARRAY_INDEX] = indices;
		Ref<Mesh> quad = memnew(Mesh);
		quad->add_surface(Mesh::PRIMITIVE_TRIANGLES, arrays);
		ASSERT_EQ(ResourceSaver::save("res://quad.tres", quad), OK);
	}

	tmp.write("project/check.kx", "static func check():\n"
	                              "\tvar mesh = load(\"res://quad.tres\")\n"
	                              "\tvar shape = mesh.create_trimesh_shape()\n"
	                              "\treturn [shape.get_type(), shape.get_faces(), shape.get_rid() == shape.get_rid()]\n");
	ReportCapture reports;
	EXPECT_EQ(check_result(), "[ConcavePolygonShape, [(0, 0, 0), (2, 0, 0), (2, 0, 2), (0, 0, 0), (2, 0, 2), (0, 0, 2)], True]");
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}
