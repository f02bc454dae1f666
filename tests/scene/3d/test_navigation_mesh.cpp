// NavigationMesh: the stored form of its polygons, building from the
// triangle surfaces of a render mesh (whole triangles with in-range indices
// only), and the debug outline (edges used by one triangle, polygons naming
// a vertex that is not there left out) over the headless build's server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/3d/navigation_mesh.h"
#include "scene/register_scene_types.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/mesh_arrays.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"

namespace {

class NavigationMeshTest : public testing::Test {
protected:
	void SetUp() override { register_scene_types(); }
};

DVector<int> ints(std::initializer_list<int> p_values) {
	DVector<int> out;
	for (int v : p_values)
		out.push_back(v);
	return out;
}

Vector<int> polygon(std::initializer_list<int> p_values) {
	Vector<int> out;
	for (int v : p_values)
		out.push_back(v);
	return out;
}

Array indexed(std::initializer_list<Vector3> p_vertices, std::initializer_list<int> p_indices) {
	Array arrays = vertex_arrays(p_vertices);
	arrays[Mesh::ARRAY_INDEX] = ints(p_indices);
	return arrays;
}

/* The outline's segments, each as "from - to". */
std::vector<std::string> segments(const Ref<Mesh> &p_mesh) {
	std::vector<std::string> out;
	if (p_mesh.is_null() || p_mesh->get_surface_count() == 0)
		return out;
	EXPECT_EQ(p_mesh->surface_get_primitive_type(0), Mesh::PRIMITIVE_LINES);
	DVector<Vector3> lines = p_mesh->surface_get_arrays(0)[Mesh::ARRAY_VERTEX];
	for (int i = 0; i + 1 < lines.size(); i += 2)
		out.push_back(text_of(lines[i]) + " - " + text_of(lines[i + 1]));
	return out;
}

} // namespace

TEST_F(NavigationMeshTest, PolygonsAndTheirStoredForm) {
	Ref<NavigationMesh> nm = memnew(NavigationMesh);
	EXPECT_EQ(nm->get_vertices().size(), 0);
	EXPECT_EQ(Array(nm->get("polygons")).size(), 0);

	Array stored;
	stored.push_back(ints({ 0, 1, 2 }));
	stored.push_back(ints({ 2, 1, 3, 4 }));
	stored.push_back("not an array");
	nm->set("polygons", stored);
	EXPECT_EQ(nm->get_polygon_count(), 3);
	EXPECT_EQ(text_of(nm->call("get_polygon", 1)), "IntArray( 2, 1, 3, 4 )");
	EXPECT_EQ(nm->get_polygon(2).size(), 0);
	EXPECT_EQ(text_of(nm->get("polygons")), "[ IntArray( 0, 1, 2 ), IntArray( 2, 1, 3, 4 ), IntArray(  ) ]");

	nm->set_vertices(vector3_array({ Vector3(1, 2, 3) }));
	nm->clear_polygons();
	EXPECT_EQ(nm->get_polygon_count(), 0);
	EXPECT_EQ(nm->get_vertices().size(), 1);

	ReportCapture reports;
	EXPECT_EQ(nm->get_polygon(0).size(), 0);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Index p_idx out of size (polygons.size())." }));

	List<PropertyInfo> list;
	nm->get_property_list(&list);
	int stored_keys = 0;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == "vertices" || E->get().name == "polygons") {
			EXPECT_EQ(E->get().usage, PROPERTY_USAGE_NOEDITOR);
			stored_keys++;
		}
	}
	EXPECT_EQ(stored_keys, 2);
}

TEST_F(NavigationMeshTest, BuiltFromAMeshAndOutlined) {
	EXPECT_IN_FRESH_PROCESS({
		RasterizerDummy *rasterizer = memnew(RasterizerDummy);
		VisualServerRaster *visual = memnew(VisualServerRaster(rasterizer));
		visual->init();
		TempFolder folder("navmesh-forms");
		TestGlobals globals(folder.str());
		ReportCapture reports;
		const Vector3 a(0, 0, 0), b(1, 0, 0), c(1, 0, 1), d(0, 0, 1);

		// A quad of two triangles, then a triangle of a second surface; a
		// line surface, a triangle surface without indices, a triangle naming
		// vertex 9 of 3, and two loose indices add nothing.
		Ref<Mesh> mesh = memnew(Mesh);
		mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, indexed({ a, b, c, d }, { 0, 1, 2, 0, 2, 3 }));
		mesh->add_surface(Mesh::PRIMITIVE_LINES, vertex_arrays({ a, b }));
		mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, vertex_arrays({ a, b, c }));
		mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, indexed({ a, b, d }, { 0, 1, 2, 0, 9, 1, -1, 0, 1, 2, 1 }));
		Ref<NavigationMesh> nm = memnew(NavigationMesh);
		nm->create_from_mesh(mesh);
		EXPECT_EQ(nm->get_vertices().size(), 7);
		EXPECT_EQ(text_of(nm->get("polygons")), "[ IntArray( 0, 1, 2 ), IntArray( 0, 2, 3 ), IntArray( 4, 5, 6 ) ]");

		// Outlines: the quad's diagonal is inside; two triangles sharing an
		// edge under other indices leave it out as well.
		struct Row {
			const char *label;
			DVector<Vector3> vertices;
			std::vector<Vector<int>> polygons;
			size_t segments;
		} rows[] = {
			{ "quad", vector3_array({ a, b, c, d }), { polygon({ 0, 1, 2, 3 }) }, 4 },
			{ "two triangles", vector3_array({ a, b, c, a, c, d }), { polygon({ 0, 1, 2 }), polygon({ 3, 4, 5 }) }, 4 },
			{ "one triangle", vector3_array({ a, b, c }), { polygon({ 0, 1, 2 }) }, 3 },
		};
		for (const Row &row : rows) {
			SCOPED_TRACE(row.label);
			Ref<NavigationMesh> outlined = memnew(NavigationMesh);
			outlined->set_vertices(row.vertices);
			for (const Vector<int> &p : row.polygons)
				outlined->add_polygon(p);
			std::vector<std::string> drawn = segments(outlined->get_debug_mesh());
			EXPECT_EQ(drawn.size(), row.segments);
		}
		std::vector<std::string> quad;
		{
			Ref<NavigationMesh> q = memnew(NavigationMesh);
			q->set_vertices(vector3_array({ a, b, c, d }));
			q->add_polygon(polygon({ 0, 1, 2, 3 }));
			quad = segments(q->get_debug_mesh());
			for (const std::string &s : quad)
				EXPECT_TRUE(s != "(1, 0, 1) - (0, 0, 0)") << "the diagonal is drawn";
			// Built once: later edits do not change it.
			Ref<Mesh> first = q->get_debug_mesh();
			q->set_vertices(vector3_array({ a }));
			EXPECT_EQ(q->get_debug_mesh(), first);
		}

		// Stored polygons are outside data: a polygon naming a vertex that is
		// not there is left out, with a report, and the rest is drawn.
		Ref<NavigationMesh> hostile = memnew(NavigationMesh);
		hostile->set_vertices(vector3_array({ a, b, c, d }));
		hostile->add_polygon(polygon({ 0, 1, 1000000 }));
		hostile->add_polygon(polygon({ -5, 1, 2 }));
		hostile->add_polygon(polygon({ 0, 1, 2, 3 }));
		hostile->add_polygon(polygon({ 3 }));
		reports.clear();
		EXPECT_EQ(segments(hostile->get_debug_mesh()), quad);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>(2, "Condition ' !inside ' is true. Continuing..:")));

		// The stored form survives a save.
		ASSERT_EQ(ResourceSaver::save("res://walk.tres", nm), OK);
		Ref<NavigationMesh> loaded = ResourceLoader::load("res://walk.tres", "", true);
		ASSERT_TRUE(loaded.is_valid());
		EXPECT_EQ(text_of(loaded->get("polygons")), text_of(nm->get("polygons")));
		EXPECT_EQ(text_of(loaded->get_vertices()), text_of(nm->get_vertices()));

		// A null mesh empties the resource and says so.
		reports.clear();
		nm->create_from_mesh(Ref<Mesh>());
		EXPECT_EQ(nm->get_polygon_count(), 0);
		EXPECT_EQ(reports.count(), 1u);

		mesh.unref();
		nm.unref();
		hostile.unref();
		loaded.unref();
		visual->finish();
		memdelete(visual);
		memdelete(rasterizer);
	});
}
