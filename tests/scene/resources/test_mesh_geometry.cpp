// What meshes derive from their surfaces, over the headless build's visual
// server (each test in a process of its own, so that the recording double
// stays the singleton here): faces from a table of meshes, broken surfaces
// among them; the triangle mesh kept until the surfaces change; the trimesh
// and convex shapes; outlines; tangents regenerated; surfaces from convex
// mesh data and custom surfaces, records and server surfaces one to one.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "scene/register_scene_types.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/convex_polygon_shape.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/scene/resources/mesh_arrays.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"

namespace {

// A plain description of a surface, so that a table can list whole meshes and mesh_of can build
// each one when its row runs.
struct SurfaceSpec {
	Mesh::PrimitiveType primitive;
	std::vector<Vector3> vertices;
	std::vector<int> indices; // none when empty
};

// Surfaces are added in list order, so position in the list is the surface number as long as each
// add succeeds. Indices go in unchecked, which lets the tables describe surfaces with indices out
// of range.
Ref<Mesh> mesh_of(const std::vector<SurfaceSpec> &p_surfaces) {
	Ref<Mesh> m = memnew(Mesh);
	for (const SurfaceSpec &s : p_surfaces) {
		Array arrays;
		// Sized to the full slot count first; slots not assigned below stay null and read as
		// absent attributes.
		arrays.resize(Mesh::ARRAY_MAX);
		DVector<Vector3> v;
		for (const Vector3 &p : s.vertices)
			v.push_back(p);
		arrays[Mesh::ARRAY_VERTEX] = v;
		// With no indices the slot is left null, so the vertices are taken three by three, rather
		// than holding an index array of length zero.
		if (!s.indices.empty()) {
			DVector<int> idx;
			for (int i : s.indices)
				idx.push_back(i);
			arrays[Mesh::ARRAY_INDEX] = idx;
		}
		m->add_surface(s.primitive, arrays);
	}
	return m;
}

// Flattens the faces to three entries each, in order, so that one comparison checks the number of
// faces, their order and the winding of each.
std::vector<Vector3> corners_of(const DVector<Face3> &p_faces) {
	std::vector<Vector3> out;
	for (int i = 0; i < p_faces.size(); i++) {
		for (int j = 0; j < 3; j++)
			out.push_back(p_faces[i].vertex[j]);
	}
	return out;
}

/* Brings up the software visual server, which takes over from the double. */
void software_visual_server() {
	RasterizerDummy *rasterizer = memnew(RasterizerDummy);
	VisualServerRaster *visual = memnew(VisualServerRaster(rasterizer));
	// Initialised before the scene types register, which may already need the visual server. Only
	// the visual server is replaced: the physics double stays, and the collision shape test reads
	// its calls.
	visual->init();
	register_scene_types();
}

// XY and XZ complete unit squares with the axes, so two triangles can share an edge in the plane z
// = 0 or y = 0.
const Vector3 O(0, 0, 0), X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1), XY(1, 1, 0), XZ(1, 0, 1);

// Surfaces are read one by one and their triangles joined in order. Four vertices followed by two
// more would make two triangles if run together, but each surface keeps its own remainder, so the
// result is one triangle and two reports. Indices 0, 1, 9, 2, 1, 0, 3, 0, 1 over three vertices
// lose the first and last triangle and keep Y, X, O, with one report for the surface and not one
// per bad triangle.
TEST(MeshGeometry, FacesOfEveryTriangleSurface) {
	// The snapping case at the end uses 0.00004, which is 0.4 of a step and so rounds to 0: the
	// corner comes back as exactly O.
	EXPECT_IN_FRESH_PROCESS({
		software_visual_server();
		struct Row {
			const char *name;
			std::vector<SurfaceSpec> surfaces;
			// Also decides the later checks of the row: when empty, no triangle mesh and no
			// trimesh shape can be made.
			std::vector<Vector3> corners;
			// Counts the reports of the first get_faces call alone, not those of building the
			// mesh.
			size_t reports;
		};
		const Row rows[] = {
			{ "two unindexed surfaces of 3 and 6", { { Mesh::PRIMITIVE_TRIANGLES, { O, X, Y }, {} }, { Mesh::PRIMITIVE_TRIANGLES, { X, XY, Y, O, Y, Z }, {} } },
			        { O, X, Y, X, XY, Y, O, Y, Z }, 0 },
			{ "indexed, 4 vertices and 6 indices", { { Mesh::PRIMITIVE_TRIANGLES, { O, X, XY, Y }, { 0, 1, 2, 0, 2, 3 } } }, { O, X, XY, O, XY, Y }, 0 },
			{ "lines and strips give none", { { Mesh::PRIMITIVE_LINES, { O, X }, {} }, { Mesh::PRIMITIVE_TRIANGLE_STRIP, { O, X, Y, XY }, {} } }, {}, 0 },
			{ "a surface's partial triangle is its own", { { Mesh::PRIMITIVE_TRIANGLES, { O, X, Y, Z }, {} }, { Mesh::PRIMITIVE_TRIANGLES, { XY, XZ }, {} } },
			        { O, X, Y }, 2 },
			{ "a partial triangle of indices", { { Mesh::PRIMITIVE_TRIANGLES, { O, X, Y }, { 0, 1, 2, 2, 1 } } }, { O, X, Y }, 1 },
			{ "indices past the vertices", { { Mesh::PRIMITIVE_TRIANGLES, { O, X, Y }, { 0, 1, 9, 2, 1, 0, 3, 0, 1 } } }, { Y, X, O }, 1 },
			{ "a negative index", { { Mesh::PRIMITIVE_TRIANGLES, { O, X, Y }, { -1, 1, 2 } } }, {}, 1 },
			{ "no surfaces", {}, {}, 0 },
		};
		for (const Row &row : rows) {
			SCOPED_TRACE(row.name);
			ReportCapture reports;
			Ref<Mesh> m = mesh_of(row.surfaces);
			// Drops anything reported while the mesh was built from a broken description, so that
			// the count below belongs to get_faces.
			reports.clear();
			EXPECT_EQ(corners_of(m->get_faces()), row.corners);
			EXPECT_EQ(reports.count(), row.reports);
			reports.clear();
			EXPECT_EQ(corners_of(m->get_faces()), row.corners); // the kept triangle mesh: no second report
			// Without a triangle there is nothing to keep, so the surfaces are scanned again and
			// report again: the negative index gives 1 both times. A row with some good triangle,
			// such as the partial one, gives 1 and then 0.
			EXPECT_EQ(reports.count(), row.corners.empty() ? row.reports : 0u);
			EXPECT_EQ(m->generate_triangle_mesh().is_valid(), !row.corners.empty());
			EXPECT_EQ(m->create_trimesh_shape().is_valid(), !row.corners.empty());
		}

		// Positions are snapped to multiples of 0.0001 and merged.
		Ref<Mesh> fine = mesh_of({ { Mesh::PRIMITIVE_TRIANGLES, { Vector3(0.00004, 0, 0), X, Y }, {} } });
		EXPECT_EQ(corners_of(fine->get_faces()), (std::vector<Vector3>{ O, X, Y }));
	});
}

// Sameness is judged by pointer. The references first and second stay alive throughout, so a newly
// built triangle mesh cannot land at the address of a released one and pass for it. Both adding
// and removing a surface must drop the kept mesh; otherwise get_faces would go on returning the
// old triangles.
TEST(MeshGeometry, TriangleMeshKeptUntilTheSurfacesChange) {
	EXPECT_IN_FRESH_PROCESS({
		software_visual_server();
		Ref<Mesh> m = mesh_of({ { Mesh::PRIMITIVE_TRIANGLES, { O, X, Y }, {} } });
		Ref<TriangleMesh> first = m->generate_triangle_mesh();
		ASSERT_TRUE(first.is_valid());
		EXPECT_EQ(m->generate_triangle_mesh().ptr(), first.ptr());
		m->get_faces();
		EXPECT_EQ(m->generate_triangle_mesh().ptr(), first.ptr());

		m->add_surface(Mesh::PRIMITIVE_TRIANGLES, vertex_arrays({ X, XY, Y }));
		Ref<TriangleMesh> second = m->generate_triangle_mesh();
		EXPECT_NE(second.ptr(), first.ptr());
		EXPECT_EQ(m->get_faces().size(), 2);
		m->surface_remove(0);
		EXPECT_NE(m->generate_triangle_mesh().ptr(), second.ptr());
		EXPECT_EQ(corners_of(m->get_faces()), (std::vector<Vector3>{ X, XY, Y }));
	});
}

// The two shapes read the mesh differently. The trimesh takes triangles only, so the line surface
// is left out and the indexed quad unrolls into six corners. The convex shape takes the vertices
// of each surface whatever its primitive and ignores indices: two line ends plus four quad corners
// make six points.
TEST(MeshGeometry, CollisionShapesCarryTheMesh) {
	// The physics calls are cleared just before the trimesh is made, so the last recorded call is
	// the one that hands over its corners. A mesh with nothing to offer gives no trimesh at all,
	// but still gives a convex shape, with zero points.
	EXPECT_IN_FRESH_PROCESS({
		software_visual_server();
		CallRecord &physics = scene_servers()->physics.rec;
		Ref<Mesh> m = mesh_of({ { Mesh::PRIMITIVE_LINES, { Vector3(5, 5, 5), Vector3(-5, 0, 0) }, {} },
		        { Mesh::PRIMITIVE_TRIANGLES, { O, X, XY, Y }, { 0, 1, 2, 0, 2, 3 } } });

		physics.calls.clear();
		Ref<ConcavePolygonShape> trimesh = m->create_trimesh_shape();
		ASSERT_TRUE(trimesh.is_valid());
		ASSERT_EQ(physics.last().name, "shape_set_data");
		EXPECT_EQ(text_of(physics.last().args[1]), "Vector3Array( 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0 )");

		Ref<ConvexPolygonShape> convex = m->create_convex_shape();
		ASSERT_TRUE(convex.is_valid());
		EXPECT_EQ(text_of(convex->get_points()), "Vector3Array( 5, 5, 5, -5, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0 )");

		Ref<Mesh> lines = mesh_of({ { Mesh::PRIMITIVE_LINES, { O, X }, {} } });
		EXPECT_TRUE(lines->create_trimesh_shape().is_null());
		Ref<ConvexPolygonShape> line_hull = lines->create_convex_shape();
		EXPECT_EQ(text_of(line_hull->get_points()), "Vector3Array( 0, 0, 0, 1, 0, 0 )");
		Ref<Mesh> empty = memnew(Mesh);
		Ref<ConvexPolygonShape> none = empty->create_convex_shape();
		ASSERT_TRUE(none.is_valid());
		EXPECT_EQ(none->get_points().size(), 0);
	});
}

/* The twelve triangles of the cube from -1 to 1, each wound so that the
 * outline's normal ((a - c) x (a - b)) points out. */
std::vector<Vector3> cube_corners() {
	std::vector<Vector3> out;
	// Three axes, two sides and two triangles a side make 12 triangles, or 36 entries.
	for (int axis = 0; axis < 3; axis++) {
		for (int side = -1; side <= 1; side += 2) {
			Vector3 c[4];
			// The four corners go round the side in order: (-1, -1), (1, -1), (1, 1), (-1, 1) on
			// the two other axes. The remainder by 3 wraps those axes, so for axis 2 they are 0
			// and 1.
			for (int k = 0; k < 4; k++) {
				Vector3 p;
				p[axis] = side;
				p[(axis + 1) % 3] = (k == 1 || k == 2) ? 1 : -1;
				p[(axis + 2) % 3] = (k >= 2) ? 1 : -1;
				c[k] = p;
			}
			// Both triangles share the diagonal from corner 0 to corner 2, which works only
			// because the corners go round the square.
			const int tris[2][3] = { { 0, 1, 2 }, { 0, 2, 3 } };
			for (const auto &t : tris) {
				Vector3 a = c[t[0]], b = c[t[1]], cc = c[t[2]];
				// The cube is centred on the origin, so the sum of the corners points outward and
				// a negative product means the normal points in. On the side x = 1, a = (1, -1,
				// -1), b = (1, 1, -1) and cc = (1, 1, 1) give the normal (-4, 0, 0) and the sum
				// (3, 1, -1): the product is -12, so b and cc are swapped. On x = -1 it is +12 and
				// the order stays.
				if ((a - cc).cross(a - b).dot(a + b + cc) < 0)
					SWAP(b, cc);
				// Written out without indices, so a cube corner is repeated for each triangle that
				// uses it, and the outline has to recognise shared corners by position.
				out.push_back(a);
				out.push_back(b);
				out.push_back(cc);
			}
		}
	}
	return out;
}

// The triangle O, X, Z has the normal (O - Z) x (O - X) = +Y, so a margin of 0.1 lifts its corners
// to y = 0.1, and the indices become 0, 2, 1 to turn it round. When surfaces are merged, the
// second one's indices shift by the vertices before it: 0, 1, 2 after three vertices becomes 3, 4,
// 5 and, reversed, 3, 5, 4.
TEST(MeshGeometry, OutlinesPushTrianglesOutAndReverseThem) {
	// One capture covers the whole body, so it is cleared after each case that is meant to report.
	// In the broken mesh only 0, 1, 2 survives of the seven indices; vertex 3 belongs to no
	// remaining triangle and keeps its place at (0, 1, 0) while the other three move up by 1.
	EXPECT_IN_FRESH_PROCESS({
		software_visual_server();
		ReportCapture reports;

		Ref<Mesh> one = mesh_of({ { Mesh::PRIMITIVE_TRIANGLES, { O, X, Z }, {} } });
		Ref<Mesh> outline = one->create_outline(0.1);
		ASSERT_TRUE(outline.is_valid());
		ASSERT_EQ(outline->get_surface_count(), 1);
		EXPECT_EQ(outline->surface_get_primitive_type(0), Mesh::PRIMITIVE_TRIANGLES);
		Array arrays = outline->surface_get_arrays(0);
		EXPECT_EQ(text_of(arrays[Mesh::ARRAY_VERTEX]), "Vector3Array( 0, 0.1, 0, 1, 0.1, 0, 0, 0.1, 1 )");
		EXPECT_EQ(text_of(arrays[Mesh::ARRAY_INDEX]), "IntArray( 0, 2, 1 )");
		EXPECT_EQ(outline->surface_get_name(0), "");
		EXPECT_TRUE(outline->surface_get_material(0).is_null());
		EXPECT_TRUE(reports.empty());

		// Shared corners move along the smoothed normal of their faces.
		std::vector<Vector3> cube = cube_corners();
		Ref<Mesh> box = mesh_of({ { Mesh::PRIMITIVE_TRIANGLES, cube, {} } });
		Array moved = box->create_outline(0.5)->surface_get_arrays(0);
		DVector<Vector3> out = moved[Mesh::ARRAY_VERTEX];
		ASSERT_EQ(out.size(), (int)cube.size());
		for (size_t i = 0; i < cube.size(); i++) {
			// At a corner such as (1, 1, 1) the normals of three sides meet, and their smoothed
			// direction is the corner divided by the root of 3. A margin of 0.5 therefore moves
			// each coordinate from 1 to about 1.2887. The two triangles of one side must not count
			// double, or corners on a diagonal would lean toward that side.
			Vector3 expected = cube[i] + cube[i] * (0.5 / std::sqrt(3.0));
			// A small tolerance, because the smoothed normal is rounded in single precision and
			// would not match exactly.
			EXPECT_LT(out[i].distance_to(expected), 1e-5) << i;
		}
		DVector<int> reversed = moved[Mesh::ARRAY_INDEX];
		ASSERT_EQ(reversed.size(), (int)cube.size());
		EXPECT_EQ(reversed[0], 0);
		EXPECT_EQ(reversed[1], 2);
		EXPECT_EQ(reversed[2], 1);
		EXPECT_TRUE(reports.empty());

		// Line surfaces are passed over; an indexed second surface is offset.
		Ref<Mesh> mixed = mesh_of({ { Mesh::PRIMITIVE_LINES, { Vector3(9, 9, 9), Vector3(8, 8, 8) }, {} },
		        { Mesh::PRIMITIVE_TRIANGLES, { O, X, Z }, { 0, 1, 2 } }, { Mesh::PRIMITIVE_TRIANGLES, { X, XZ, Z }, { 0, 1, 2 } } });
		Array merged = mixed->create_outline(0)->surface_get_arrays(0);
		EXPECT_EQ(text_of(merged[Mesh::ARRAY_VERTEX]), "Vector3Array( 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1 )");
		EXPECT_EQ(text_of(merged[Mesh::ARRAY_INDEX]), "IntArray( 0, 2, 1, 3, 5, 4 )");

		// A slot only the first surface has is dropped.
		Array coloured = vertex_arrays({ O, X, Z });
		DVector<Color> colours;
		for (int i = 0; i < 3; i++)
			colours.push_back(Color(1, 0, 0));
		coloured[Mesh::ARRAY_COLOR] = colours;
		Ref<Mesh> two = memnew(Mesh);
		two->add_surface(Mesh::PRIMITIVE_TRIANGLES, coloured);
		two->add_surface(Mesh::PRIMITIVE_TRIANGLES, vertex_arrays({ X, XZ, Z }));
		Ref<Mesh> two_outline = two->create_outline(0.1);
		EXPECT_EQ(two_outline->surface_get_format(0) & Mesh::ARRAY_FORMAT_COLOR, 0u);
		EXPECT_EQ(two_outline->surface_get_array_len(0), 6);

		// No triangles: the report and no mesh.
		Ref<Mesh> lines = mesh_of({ { Mesh::PRIMITIVE_LINES, { O, X }, {} } });
		EXPECT_TRUE(lines->create_outline(1).is_null());
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Condition ' !vc ' is true. returned: Ref<Mesh>()");
		reports.clear();

		// A partial triangle and a bad index are skipped (one report each), and
		// the vertices no triangle uses stay where they are, each reported.
		Ref<Mesh> broken = mesh_of({ { Mesh::PRIMITIVE_TRIANGLES, { O, X, Z, Y }, { 0, 1, 2, 0, 3, 7, 1 } } });
		Array fixed = broken->create_outline(1)->surface_get_arrays(0);
		EXPECT_EQ(text_of(fixed[Mesh::ARRAY_VERTEX]), "Vector3Array( 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0 )");
		EXPECT_EQ(text_of(fixed[Mesh::ARRAY_INDEX]), "IntArray( 0, 2, 1 )");
		ASSERT_EQ(reports.count(), 2u);
		EXPECT_EQ(reports.reports[1].error, "Condition ' !E ' is true. Continuing..:");
		reports.clear();
		Ref<Mesh> partial = mesh_of({ { Mesh::PRIMITIVE_TRIANGLES, { O, X, Z, Y }, {} } });
		fixed = partial->create_outline(1)->surface_get_arrays(0);
		EXPECT_EQ(text_of(fixed[Mesh::ARRAY_INDEX]), "IntArray( 0, 2, 1 )");
		EXPECT_EQ(reports.count(), 2u);
	});
}

// Regenerating rebuilds the surfaces, and the test fixes what survives: their number, order,
// primitive and material, with tangents added to a format that had none. The names given
// beforehand are expected to come back empty. Centring the geometry is expected to leave the
// bounds and the surface count as they were.
TEST(MeshGeometry, TangentsRegeneratedSurfacesKeptInOrder) {
	EXPECT_IN_FRESH_PROCESS({
		software_visual_server();
		Ref<Mesh> m = memnew(Mesh);
		std::vector<Ref<FixedMaterial>> materials;
		for (int s = 0; s < 2; s++) {
			// Both surfaces have the same geometry, so only their materials can show whether the
			// order was kept.
			Array arrays = vertex_arrays({ O, X, Y });
			arrays[Mesh::ARRAY_NORMAL] = vector3_array({ Z, Z, Z });
			// Tangents are worked out from normals and texture coordinates together, so the source
			// needs both. Here u grows along X and v along Y.
			DVector<Vector2> uv;
			uv.push_back(Vector2(0, 0));
			uv.push_back(Vector2(1, 0));
			uv.push_back(Vector2(0, 1));
			arrays[Mesh::ARRAY_TEX_UV] = uv;
			m->add_surface(Mesh::PRIMITIVE_TRIANGLES, arrays);
			materials.push_back(memnew(FixedMaterial));
			// Done after add_surface, since surface s has to exist before a material or a name can
			// be set on it.
			m->surface_set_material(s, materials.back());
			m->surface_set_name(s, s ? "second" : "first");
		}
		m->regen_normalmaps();
		ASSERT_EQ(m->get_surface_count(), 2);
		for (int s = 0; s < 2; s++) {
			SCOPED_TRACE(s);
			// The list above keeps a reference to each material, so this compares the very object
			// that was set and not a copy.
			EXPECT_EQ(m->surface_get_material(s), materials[s]);
			EXPECT_EQ(m->surface_get_name(s), "");
			EXPECT_NE(m->surface_get_format(s) & Mesh::ARRAY_FORMAT_TANGENT, 0u);
			EXPECT_EQ(m->surface_get_primitive_type(s), Mesh::PRIMITIVE_TRIANGLES);
		}

		AABB before = m->get_aabb();
		m->center_geometry();
		EXPECT_EQ(m->get_aabb(), before);
		EXPECT_EQ(m->get_surface_count(), 2);
	});
}

// The quad's four indices fan into 0, 1, 2 and 0, 2, 3, hence six entries and three faces with the
// first triangle. The bounds join (-3, -3, -3) to (1, 1, 0) with (0, 0, 5) to (1, 2, 5), giving a
// size of (4, 5, 8). Mesh data without faces adds no surface on either side and gives one report.
TEST(MeshGeometry, SurfacesFromMeshDataAndCustomOnesKeepTheServerNumbering) {
	// After the custom record, mesh numbers and server numbers part: mesh surface 3 is the
	// server's surface 2. Removing record 2 must touch the mesh's list only, so the server still
	// counts three, and the six-vertex surface moves down to number 2 in the mesh. Passing a mesh
	// number straight to the server would read or remove the wrong surface here.
	EXPECT_IN_FRESH_PROCESS({
		software_visual_server();
		ReportCapture reports;
		Ref<Mesh> m = mesh_of({ { Mesh::PRIMITIVE_TRIANGLES, { Vector3(-3, -3, -3), X, Y }, {} } });
		m->get_faces();
		Ref<TriangleMesh> kept = m->generate_triangle_mesh();

		Geometry::MeshData quad;
		quad.vertices.push_back(Vector3(0, 0, 5));
		quad.vertices.push_back(Vector3(1, 0, 5));
		quad.vertices.push_back(Vector3(1, 2, 5));
		quad.vertices.push_back(Vector3(0, 2, 5));
		Geometry::MeshData::Face face;
		face.plane = Plane(0, 0, 1, 5);
		for (int i = 0; i < 4; i++)
			face.indices.push_back(i);
		quad.faces.push_back(face);
		m->add_surface_from_mesh_data(quad);
		ASSERT_EQ(m->get_surface_count(), 2);
		EXPECT_EQ(VisualServer::get_singleton()->mesh_get_surface_count(m->get_rid()), 2);
		EXPECT_EQ(m->surface_get_array_len(1), 6); // the quad fanned into two triangles
		EXPECT_EQ(m->get_aabb(), AABB(Vector3(-3, -3, -3), Vector3(4, 5, 8)));
		EXPECT_NE(m->generate_triangle_mesh().ptr(), kept.ptr());
		EXPECT_EQ(m->get_faces().size(), 3);
		EXPECT_TRUE(reports.empty());

		Geometry::MeshData no_faces;
		no_faces.vertices.push_back(Vector3(100, 100, 100));
		m->add_surface_from_mesh_data(no_faces);
		EXPECT_EQ(reports.count(), 1u);
		EXPECT_EQ(m->get_surface_count(), 2);
		EXPECT_EQ(VisualServer::get_singleton()->mesh_get_surface_count(m->get_rid()), 2);

		// This build's server keeps no custom surface: the mesh keeps a
		// record of its own, and the server's surfaces keep their numbers.
		reports.clear();
		AABB box = m->get_aabb();
		Dictionary custom;
		custom["kind"] = "points";
		m->add_custom_surface(custom);
		EXPECT_TRUE(reports.empty());
		EXPECT_EQ(m->get_surface_count(), 3);
		EXPECT_EQ(VisualServer::get_singleton()->mesh_get_surface_count(m->get_rid()), 2);
		EXPECT_EQ(m->get_aabb(), box);
		EXPECT_EQ(m->surface_get_array_len(2), 0);
		EXPECT_EQ(m->get_faces().size(), 3);
		EXPECT_EQ(m->get("surfaces/2/custom"), Variant(custom));

		m->add_surface(Mesh::PRIMITIVE_TRIANGLES, vertex_arrays({ X, Y, Z, X, Y, Z }));
		EXPECT_EQ(m->surface_get_array_len(3), 6); // the server's third surface
		EXPECT_EQ(m->get_faces().size(), 5);
		m->surface_remove(2);
		EXPECT_EQ(m->get_surface_count(), 3);
		EXPECT_EQ(VisualServer::get_singleton()->mesh_get_surface_count(m->get_rid()), 3);
		EXPECT_EQ(m->surface_get_array_len(2), 6);
		EXPECT_TRUE(reports.empty());
	});
}

} // namespace
