// MeshDataTool over the headless build's visual server (in processes of their
// own, so that the recording double stays the singleton here): adjacency of
// loaded surfaces, the accessors' edge cases as one table, commit and reload,
// and the refused surfaces, which keep what was loaded before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scene/register_scene_types.h"
#include "scene/resources/mesh_data_tool.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/scene/resources/mesh_arrays.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"

namespace {

// Every test body calls this first, before it makes a mesh or a tool, because a mesh creates its
// surfaces in whichever visual server is the singleton at that moment. The raster server works on
// top of the dummy rasterizer, so surfaces can be stored and read back without a graphics device.
void software_visual_server() {
	RasterizerDummy *rasterizer = memnew(RasterizerDummy);
	VisualServerRaster *visual = memnew(VisualServerRaster(rasterizer));
	// The server is initialised before the scene types are registered, so that anything the
	// registration asks of the visual server finds it ready.
	visual->init();
	register_scene_types();
}

// Builds the engine's own array type, since a mesh slot is a Variant and the kind of array stored
// there decides how the slot is read. An empty list gives an empty array, which is not the same as
// a slot left unset.
DVector<int> int_array(std::initializer_list<int> p_values) {
	DVector<int> out;
	for (int v : p_values)
		out.push_back(v);
	return out;
}

// Serves bones as well as weights and tangents: the bone slot holds reals, which is how the commit
// test can store 3.9, 1e30 or NaN as a bone number.
DVector<real_t> real_array(std::initializer_list<real_t> p_values) {
	DVector<real_t> out;
	for (real_t v : p_values)
		out.push_back(v);
	return out;
}

// Copies into a standard vector so that a whole adjacency list is compared in one expectation,
// order included.
std::vector<int> ints(const Vector<int> &p_values) {
	std::vector<int> out;
	for (int i = 0; i < p_values.size(); i++)
		out.push_back(p_values[i]);
	return out;
}

// The surface always gets number 0. Nothing is checked here, so a test may pass broken arrays and
// leave it to the tool to refuse them.
Ref<Mesh> one_surface(const Array &p_arrays, Mesh::PrimitiveType p_primitive = Mesh::PRIMITIVE_TRIANGLES) {
	Ref<Mesh> m = memnew(Mesh);
	m->add_surface(p_primitive, p_arrays);
	return m;
}

// Relies on vertex_arrays returning an array long enough to reach the index slot, because
// assigning to an element does not grow it. Indices are stored as given, with no range check.
Array indexed(std::initializer_list<Vector3> p_vertices, std::initializer_list<int> p_indices) {
	Array arrays = vertex_arrays(p_vertices);
	arrays[Mesh::ARRAY_INDEX] = int_array(p_indices);
	return arrays;
}

// The origin and the unit axes. With the engine's winding, the normal of a, b, c is (a - c) x (a -
// b), so O, Y, X faces +Z while O, X, Y faces -Z.
const Vector3 O(0, 0, 0), X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);

// Edges are numbered as the faces are walked, corner k joining corner k + 1, and a known pair is
// reused. Face 0 (0, 1, 2) makes edges 0, 1 and 2; face 1 (2, 1, 3) meets edge 1 again, then adds
// 3 for (1, 3) and 4 for (2, 3), so its edges read 1, 3, 4. A vertex lists the edges that start at
// it in some face, in face order, not each edge that touches it: vertex 0 lists only edge 0
// although edge 2 also ends there, and vertex 2 lists 2 before 1.
TEST(MeshDataTool, AdjacencyOfLoadedSurfaces) {
	// One tool is loaded four times in a row, so each load must also replace the faces and edges
	// of the one before. The six unindexed vertices repeat X and Y and are not merged: face 1 is
	// 3, 4, 5. Committing adds a surface beside the source, hence the count of 2. In the last mesh
	// the second face has two equal corners and its normal is the zero vector, while stretching
	// vertex 1 to twice its length leaves the first normal at unit length.
	EXPECT_IN_FRESH_PROCESS({
		software_visual_server();
		Ref<MeshDataTool> tool = memnew(MeshDataTool);
		EXPECT_EQ(tool->get_format(), 0);
		EXPECT_EQ(tool->get_vertex_count(), 0);

		// Two triangles sharing the edge (1, 2).
		Ref<Mesh> pair = one_surface(indexed({ O, X, Y, Vector3(1, 1, 0) }, { 0, 1, 2, 2, 1, 3 }));
		ASSERT_EQ(tool->create_from_surface(pair, 0), OK);
		ASSERT_EQ(tool->get_edge_count(), 5);
		const int edges[5][2] = { { 0, 1 }, { 1, 2 }, { 0, 2 }, { 1, 3 }, { 2, 3 } };
		for (int e = 0; e < 5; e++) {
			// Corner 0 is the lower vertex number, not the one the face reaches first: edge 2
			// comes from walking 2 to 0 and must still read 0, 2. The streamed number names the
			// edge that failed.
			EXPECT_EQ(tool->get_edge_vertex(e, 0), edges[e][0]) << e;
			EXPECT_EQ(tool->get_edge_vertex(e, 1), edges[e][1]) << e;
		}
		EXPECT_EQ(ints(tool->get_edge_faces(1)), (std::vector<int>{ 0, 1 }));
		EXPECT_EQ(ints(tool->get_edge_faces(4)), (std::vector<int>{ 1 }));
		EXPECT_EQ(tool->get_face_edge(1, 0), 1);
		EXPECT_EQ(tool->get_face_edge(1, 1), 3);
		EXPECT_EQ(tool->get_face_edge(1, 2), 4);
		EXPECT_EQ(ints(tool->get_vertex_edges(0)), (std::vector<int>{ 0 }));
		EXPECT_EQ(ints(tool->get_vertex_edges(1)), (std::vector<int>{ 1, 3 }));
		EXPECT_EQ(ints(tool->get_vertex_faces(1)), (std::vector<int>{ 0, 1 }));
		EXPECT_EQ(ints(tool->get_vertex_edges(2)), (std::vector<int>{ 2, 1 }));
		EXPECT_EQ(ints(tool->get_vertex_faces(2)), (std::vector<int>{ 0, 1 }));
		EXPECT_EQ(tool->get_format(), Mesh::ARRAY_FORMAT_VERTEX | Mesh::ARRAY_FORMAT_INDEX);

		// The lower index first whatever the winding.
		Ref<Mesh> wound = one_surface(indexed({ O, O, O, O, O, O, O, O }, { 5, 2, 7 }));
		ASSERT_EQ(tool->create_from_surface(wound, 0), OK);
		ASSERT_EQ(tool->get_edge_count(), 3);
		const int wound_edges[3][2] = { { 2, 5 }, { 2, 7 }, { 5, 7 } };
		for (int e = 0; e < 3; e++) {
			// The face 5, 2, 7 is walked as 5-2, 2-7 and 7-5, and each pair is then turned lower
			// first, giving 2-5, 2-7 and 5-7 in that order. The eight vertices share one position,
			// which shows that edges depend on indices and not on positions.
			EXPECT_EQ(tool->get_edge_vertex(e, 0), wound_edges[e][0]) << e;
			EXPECT_EQ(tool->get_edge_vertex(e, 1), wound_edges[e][1]) << e;
		}

		// Without indices every three vertices make a face; the commit indexes them.
		Ref<Mesh> soup = one_surface(vertex_arrays({ O, X, Y, Z, X, Y }));
		ASSERT_EQ(tool->create_from_surface(soup, 0), OK);
		ASSERT_EQ(tool->get_face_count(), 2);
		EXPECT_EQ(tool->get_face_vertex(1, 0), 3);
		EXPECT_EQ(tool->get_face_vertex(1, 2), 5);
		ASSERT_EQ(tool->commit_to_surface(soup), OK);
		ASSERT_EQ(soup->get_surface_count(), 2);
		EXPECT_EQ(text_of(soup->surface_get_arrays(1)[Mesh::ARRAY_INDEX]), "IntArray( 0, 1, 2, 3, 4, 5 )");
		EXPECT_EQ(text_of(soup->surface_get_arrays(1)[Mesh::ARRAY_VERTEX]), text_of(soup->surface_get_arrays(0)[Mesh::ARRAY_VERTEX]));

		// Face normals, computed on each call.
		Ref<Mesh> normals = one_surface(vertex_arrays({ O, Y, X, O, O, X }));
		ASSERT_EQ(tool->create_from_surface(normals, 0), OK);
		EXPECT_EQ(tool->get_face_normal(0), Vector3(0, 0, 1));
		EXPECT_EQ(tool->get_face_normal(1), Vector3());
		tool->set_vertex(1, Vector3(0, 2, 0));
		EXPECT_EQ(tool->get_face_normal(0), Vector3(0, 0, 1));
	});
}

// The tool holds a single triangle, so vertices and edges run from 0 to 2 and the only face is 0.
// That is why the rows probe 3 for a vertex or an edge, 1 for a face, and -1 for the lower bound.
// A refused call gives a neutral value and exactly one report. The refused normal setter must also
// leave the format at 1, the bare vertex format, so a bad index does not turn the attribute on.
TEST(MeshDataTool, AccessorEdgeCases) {
	// The table runs before the setters below it, because the default colour and the format of 1
	// hold only for an untouched tool. The later setters each add their own bit to the format, and
	// clear has to drop the format, the material and the vertices together.
	EXPECT_IN_FRESH_PROCESS({
		software_visual_server();
		Ref<MeshDataTool> tool = memnew(MeshDataTool);
		ASSERT_EQ(tool->create_from_surface(one_surface(vertex_arrays({ O, X, Y })), 0), OK);
		struct Row {
			const char *name;
			// Held as a function so that nothing is called while the table is built; the reports
			// then belong to the row being run. Returning a Variant lets ints, vectors, colours
			// and planes share one column.
			std::function<Variant()> call;
			// Compared as text, which also tells null apart from 0 and an empty int array from
			// nothing.
			std::string result;
			// The report quotes the source text of the index and size expressions, not their
			// values, so renaming a parameter in an accessor changes the text expected here. Empty
			// means the call must report nothing.
			std::string report;
		};
		const Row rows[] = {
			{ "edge corner 2", [&] { return tool->get_edge_vertex(0, 2); }, "-1", "Index p_vertex out of size (2)." },
			{ "edge index", [&] { return tool->get_edge_vertex(3, 0); }, "-1", "Index p_edge out of size (edges.size())." },
			{ "edge faces", [&] { return tool->get_edge_faces(-1); }, "IntArray(  )", "Index p_edge out of size (edges.size())." },
			{ "edge meta", [&] { return tool->get_edge_meta(3); }, "null", "Index p_idx out of size (edges.size())." },
			{ "face corner 3", [&] { return tool->get_face_vertex(0, 3); }, "-1", "Index p_vertex out of size (3)." },
			{ "face corner -1", [&] { return tool->get_face_vertex(0, -1); }, "-1", "Index p_vertex out of size (3)." },
			{ "face edge corner", [&] { return tool->get_face_edge(0, 3); }, "-1", "Index p_vertex out of size (3)." },
			{ "face index", [&] { return tool->get_face_vertex(1, 0); }, "-1", "Index p_face out of size (faces.size())." },
			{ "face normal", [&] { return tool->get_face_normal(1); }, "Vector3( 0, 0, 0 )", "Index p_face out of size (faces.size())." },
			{ "face meta", [&] { return tool->get_face_meta(-1); }, "null", "Index p_face out of size (faces.size())." },
			{ "vertex colour", [&] { return tool->get_vertex_color(3); }, "Color( 0, 0, 0, 1 )", "Index p_idx out of size (vertices.size())." },
			{ "vertex tangent", [&] { return tool->get_vertex_tangent(-1); }, "Plane( 0, 0, 0, 0 )", "Index p_idx out of size (vertices.size())." },
			{ "vertex bones", [&] { return tool->get_vertex_bones(3); }, "IntArray(  )", "Index p_idx out of size (vertices.size())." },
			{ "vertex", [&] { return tool->get_vertex(3); }, "Vector3( 0, 0, 0 )", "Index p_idx out of size (vertices.size())." },
			{ "set vertex", [&] { tool->set_vertex_normal(3, X); return tool->get_format(); }, "1", "Index p_idx out of size (vertices.size())." },
			{ "in range", [&] { return tool->get_face_edge(0, 2); }, "2", "" },
			{ "default colour", [&] { return tool->get_vertex_color(0); }, "Color( 0, 0, 0, 1 )", "" },
		};
		ReportCapture reports;
		for (const Row &row : rows) {
			SCOPED_TRACE(row.name);
			reports.clear();
			// The call happens here, between clearing the reports and counting them; moving it
			// would charge its report to another row.
			EXPECT_EQ(text_of(row.call()), row.result);
			if (row.report.empty()) {
				EXPECT_TRUE(reports.empty());
			} else {
				// An assertion, since the next line reads the last report and needs one to exist.
				ASSERT_EQ(reports.count(), 1u);
				EXPECT_EQ(reports.last().error, row.report);
			}
		}
		reports.clear();

		// Setters turn their attribute on; set_vertex and meta do not.
		tool->set_vertex(0, Z);
		tool->set_vertex_meta(0, "m");
		tool->set_edge_meta(0, 5);
		tool->set_face_meta(0, Array());
		EXPECT_EQ(tool->get_format(), Mesh::ARRAY_FORMAT_VERTEX);
		EXPECT_EQ((String)tool->get_vertex_meta(0), "m");
		EXPECT_EQ((int)tool->get_edge_meta(0), 5);
		EXPECT_EQ(tool->get_face_meta(0).get_type(), Variant::ARRAY);
		tool->set_vertex_uv(0, Vector2(1, 2));
		tool->set_vertex_uv2(0, Vector2(3, 4));
		tool->set_vertex_color(0, Color(1, 0, 0, 1));
		tool->set_vertex_tangent(0, Plane(1, 0, 0, -1));
		EXPECT_EQ(tool->get_format(), Mesh::ARRAY_FORMAT_VERTEX | Mesh::ARRAY_FORMAT_TEX_UV | Mesh::ARRAY_FORMAT_TEX_UV2 | Mesh::ARRAY_FORMAT_COLOR | Mesh::ARRAY_FORMAT_TANGENT);
		Ref<FixedMaterial> material = memnew(FixedMaterial);
		tool->set_material(material);
		tool->clear();
		EXPECT_EQ(tool->get_format(), 0);
		EXPECT_TRUE(tool->get_material().is_null());
		EXPECT_EQ(tool->get_vertex_count(), 0);
		EXPECT_TRUE(reports.empty());
	});
}

TEST(MeshDataTool, CommitAndReload) {
	// Two commits follow each other without a reload, and the arrays are read from the second one,
	// surface 2, so a commit that altered the tool's own data would show there. Colour was neither
	// loaded nor set, so its slot comes back unset, whereas indices appear although the source had
	// none.
	EXPECT_IN_FRESH_PROCESS({
		software_visual_server();
		Array arrays = vertex_arrays({ O, X, Y });
		arrays[Mesh::ARRAY_BONES] = real_array({ 3.9, 1, 2, 0, -1.5, 0, 0, 0, 1e30f, -1e30f, NAN, 7 });
		arrays[Mesh::ARRAY_WEIGHTS] = real_array({ 0.5, 0.25, 0.25, 0, 1, 0, 0, 0, 0.1, 0.2, 0.3, 0.4 });
		arrays[Mesh::ARRAY_TANGENT] = real_array({ 1, 0, 0, 1, 0, 1, 0, -1, 0, 0, 1, 1 });
		Ref<Mesh> m = one_surface(arrays);
		Ref<FixedMaterial> material = memnew(FixedMaterial);
		m->surface_set_material(0, material);

		Ref<MeshDataTool> tool = memnew(MeshDataTool);
		ASSERT_EQ(tool->create_from_surface(m, 0), OK);
		EXPECT_EQ(ints(tool->get_vertex_bones(0)), (std::vector<int>{ 3, 1, 2, 0 }));
		EXPECT_EQ(ints(tool->get_vertex_bones(1)), (std::vector<int>{ -1, 0, 0, 0 })); // toward zero
		// Stored numbers past the int range saturate; NaN reads as bone 0.
		EXPECT_EQ(ints(tool->get_vertex_bones(2)), (std::vector<int>{ INT32_MAX, INT32_MIN, 0, 7 }));
		EXPECT_EQ(tool->get_vertex_tangent(1), Plane(0, 1, 0, -1));
		EXPECT_EQ(tool->get_material(), Ref<Material>(material));

		// Normals turned on by one setter: the other vertices get zero.
		tool->set_vertex_normal(1, Z);
		// A shorter bone list is padded with zeros to four.
		Vector<int> two_bones;
		two_bones.push_back(5);
		two_bones.push_back(6);
		tool->set_vertex_bones(2, two_bones);
		Vector<real_t> six_weights;
		for (int i = 0; i < 6; i++)
			six_weights.push_back(0.125 * i);
		tool->set_vertex_weights(2, six_weights);

		ASSERT_EQ(tool->commit_to_surface(m), OK);
		ASSERT_EQ(tool->commit_to_surface(m), OK);
		ASSERT_EQ(m->get_surface_count(), 3); // the source surface stays beside each commit
		EXPECT_EQ(m->surface_get_material(1), Ref<Material>(material));
		Array back = m->surface_get_arrays(2);
		EXPECT_EQ(text_of(back[Mesh::ARRAY_NORMAL]), "Vector3Array( 0, 0, 0, 0, 0, 1, 0, 0, 0 )");
		EXPECT_EQ(text_of(back[Mesh::ARRAY_BONES]), "FloatArray( 3, 1, 2, 0, -1, 0, 0, 0, 5, 6, 0, 0 )");
		EXPECT_EQ(text_of(back[Mesh::ARRAY_WEIGHTS]), "FloatArray( 0.5, 0.25, 0.25, 0, 1, 0, 0, 0, 0, 0.125, 0.25, 0.375 )");
		EXPECT_EQ(text_of(back[Mesh::ARRAY_TANGENT]), text_of(arrays[Mesh::ARRAY_TANGENT]));
		EXPECT_EQ(text_of(back[Mesh::ARRAY_INDEX]), "IntArray( 0, 1, 2 )");
		EXPECT_EQ(back[Mesh::ARRAY_COLOR].get_type(), Variant::NIL);

		// Reloading the commit gives the same content.
		Ref<MeshDataTool> again = memnew(MeshDataTool);
		ASSERT_EQ(again->create_from_surface(m, 2), OK);
		EXPECT_EQ(again->get_vertex_normal(1), Z);
		EXPECT_EQ(ints(again->get_vertex_bones(2)), (std::vector<int>{ 5, 6, 0, 0 }));
		EXPECT_EQ(again->get_edge_count(), 3);
	});
}

// A load must check everything before it replaces anything. The good mesh carries a material and
// the tool is given a vertex meta, which no mesh stores, so a refused load that cleared or half
// filled the tool would lose one of them.
TEST(MeshDataTool, RefusedSurfacesKeepWhatWasLoaded) {
	// The lengths are judged against three vertices: nine tangent values fall short of 12, eight
	// bones of 12, and four indices leave a remainder of 1. A colour or UV array that is present
	// but empty is refused too; only an unset slot counts as absent.
	EXPECT_IN_FRESH_PROCESS({
		software_visual_server();
		Ref<MeshDataTool> tool = memnew(MeshDataTool);
		Ref<Mesh> good = one_surface(vertex_arrays({ O, X, Y }));
		Ref<FixedMaterial> material = memnew(FixedMaterial);
		good->surface_set_material(0, material);

		auto with = [](int p_slot, const Variant &p_value) {
			// The base is the same valid triangle on each call, so the one slot replaced is the
			// only reason for a refusal.
			Array arrays = vertex_arrays({ O, X, Y });
			arrays[p_slot] = p_value;
			return one_surface(arrays);
		};
		struct Row {
			const char *name;
			// Built before the report capture below exists, so whatever adding a malformed surface
			// may report stays out of the checks.
			Ref<Mesh> mesh;
			int surface;
			std::string report;
		};
		const Row rows[] = {
			{ "no mesh", Ref<Mesh>(), 0, "Condition ' p_mesh.is_null() ' is true. returned: ERR_INVALID_PARAMETER" },
			{ "lines", one_surface(vertex_arrays({ O, X }), Mesh::PRIMITIVE_LINES), 0,
			        "Condition ' p_mesh->surface_get_primitive_type(p_surface)!=Mesh::PRIMITIVE_TRIANGLES ' is true. returned: ERR_INVALID_PARAMETER" },
			{ "no such surface", good, 1,
			        "Condition ' p_mesh->surface_get_primitive_type(p_surface)!=Mesh::PRIMITIVE_TRIANGLES ' is true. returned: ERR_INVALID_PARAMETER" },
			{ "a partial triangle", with(Mesh::ARRAY_INDEX, int_array({ 0, 1, 2, 0 })), 0, "Condition ' (icount % 3) != 0 ' is true. returned: ERR_INVALID_PARAMETER" },
			{ "an index past the vertices", with(Mesh::ARRAY_INDEX, int_array({ 0, 1, 3 })), 0, "Index index out of size (vcount)." },
			{ "a negative index", with(Mesh::ARRAY_INDEX, int_array({ 0, -1, 2 })), 0, "Index index out of size (vcount)." },
			{ "short normals", with(Mesh::ARRAY_NORMAL, vector3_array({ Z, Z })), 0,
			        "Condition ' !_optional_slot(arrays, Mesh::ARRAY_NORMAL, vcount, 1, narray) ' is true. returned: ERR_INVALID_PARAMETER" },
			{ "three tangent values a vertex", with(Mesh::ARRAY_TANGENT, real_array({ 1, 0, 0, 1, 0, 0, 1, 0, 0 })), 0,
			        "Condition ' !_optional_slot(arrays, Mesh::ARRAY_TANGENT, vcount, 4, tarray) ' is true. returned: ERR_INVALID_PARAMETER" },
			{ "short bones", with(Mesh::ARRAY_BONES, real_array({ 1, 2, 3, 4, 5, 6, 7, 8 })), 0,
			        "Condition ' !_optional_slot(arrays, Mesh::ARRAY_BONES, vcount, 4, barray) ' is true. returned: ERR_INVALID_PARAMETER" },
			{ "short weights", with(Mesh::ARRAY_WEIGHTS, real_array({ 1 })), 0,
			        "Condition ' !_optional_slot(arrays, Mesh::ARRAY_WEIGHTS, vcount, 4, warray) ' is true. returned: ERR_INVALID_PARAMETER" },
			{ "short colours", with(Mesh::ARRAY_COLOR, DVector<Color>()), 0,
			        "Condition ' !_optional_slot(arrays, Mesh::ARRAY_COLOR, vcount, 1, carray) ' is true. returned: ERR_INVALID_PARAMETER" },
			{ "short uvs", with(Mesh::ARRAY_TEX_UV2, DVector<Vector2>()), 0,
			        "Condition ' !_optional_slot(arrays, Mesh::ARRAY_TEX_UV2, vcount, 1, uv2array) ' is true. returned: ERR_INVALID_PARAMETER" },
		};
		ReportCapture reports;
		for (const Row &row : rows) {
			SCOPED_TRACE(row.name);
			// A fresh load for each row, so no row depends on the one before; it also shows that
			// the tool still loads after a refusal.
			ASSERT_EQ(tool->create_from_surface(good, 0), OK);
			// Set after the load, because loading starts the metas afresh.
			tool->set_vertex_meta(1, "kept");
			reports.clear();
			EXPECT_EQ(tool->create_from_surface(row.mesh, row.surface), ERR_INVALID_PARAMETER);
			// Asks for at least one report, not exactly one: a surface number out of range may be
			// reported by the mesh itself before the tool refuses it. The tool's own report is the
			// last.
			ASSERT_FALSE(reports.empty());
			EXPECT_EQ(reports.last().error, row.report);
			EXPECT_EQ(tool->get_vertex_count(), 3);
			EXPECT_EQ(tool->get_face_count(), 1);
			EXPECT_EQ(tool->get_edge_count(), 3);
			// The counts alone cannot tell the loads apart, as most refused meshes also have three
			// vertices. The meta can.
			EXPECT_EQ((String)tool->get_vertex_meta(1), "kept");
			EXPECT_EQ(tool->get_material(), Ref<Material>(material));
		}
		reports.clear();
		EXPECT_EQ(tool->commit_to_surface(Ref<Mesh>()), ERR_INVALID_PARAMETER);
		EXPECT_EQ(reports.last().error, "Condition ' p_mesh.is_null() ' is true. returned: ERR_INVALID_PARAMETER");
	});
}

} // namespace
