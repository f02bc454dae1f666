/* Arbitrary stored surfaces through MeshDataTool and the mesh's derived
 * geometry: the bytes after the first one are decoded as a value
 * (decode_variant, which never makes objects) and given to a mesh as the
 * arrays of "surfaces/0" with the primitive the first byte picks. A surface
 * the mesh took is loaded into the tool, every accessor is called on every
 * element and one past the ends, and the content is committed and loaded
 * again with the same counts. The mesh's faces, outline and collision shapes
 * are built from the same surface, and the shapes' outlines drawn. */
#include <cstdint>

#include "core/io/marshalls.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/resources/mesh_data_tool.h"
#include "scene/resources/shape.h"

namespace {

/* Every accessor on every element and one past each end; the topology it
 * reports stays inside the lists. */
void walk(MeshDataTool &p_tool) {
	int vertices = p_tool.get_vertex_count();
	int edges = p_tool.get_edge_count();
	int faces = p_tool.get_face_count();
	for (int v = -1; v <= vertices; v++) {
		p_tool.set_vertex(v, p_tool.get_vertex(v));
		p_tool.set_vertex_normal(v, p_tool.get_vertex_normal(v));
		p_tool.set_vertex_tangent(v, p_tool.get_vertex_tangent(v));
		p_tool.set_vertex_uv(v, p_tool.get_vertex_uv(v));
		p_tool.set_vertex_uv2(v, p_tool.get_vertex_uv2(v));
		p_tool.set_vertex_color(v, p_tool.get_vertex_color(v));
		p_tool.set_vertex_bones(v, p_tool.get_vertex_bones(v));
		p_tool.set_vertex_weights(v, p_tool.get_vertex_weights(v));
		p_tool.set_vertex_meta(v, p_tool.get_vertex_meta(v));
		Vector<int> vertex_edges = p_tool.get_vertex_edges(v);
		for (int i = 0; i < vertex_edges.size(); i++)
			fuzz_check(vertex_edges[i] >= 0 && vertex_edges[i] < edges);
		Vector<int> vertex_faces = p_tool.get_vertex_faces(v);
		for (int i = 0; i < vertex_faces.size(); i++)
			fuzz_check(vertex_faces[i] >= 0 && vertex_faces[i] < faces);
	}
	for (int e = -1; e <= edges; e++) {
		for (int j = -1; j <= 2; j++) {
			int v = p_tool.get_edge_vertex(e, j);
			fuzz_check(v == -1 || (v >= 0 && v < vertices));
		}
		if (e >= 0 && e < edges)
			fuzz_check(p_tool.get_edge_vertex(e, 0) <= p_tool.get_edge_vertex(e, 1));
		Vector<int> edge_faces = p_tool.get_edge_faces(e);
		for (int i = 0; i < edge_faces.size(); i++)
			fuzz_check(edge_faces[i] >= 0 && edge_faces[i] < faces);
		p_tool.set_edge_meta(e, p_tool.get_edge_meta(e));
	}
	for (int f = -1; f <= faces; f++) {
		for (int j = -1; j <= 3; j++) {
			int v = p_tool.get_face_vertex(f, j);
			fuzz_check(v == -1 || (v >= 0 && v < vertices));
			int e = p_tool.get_face_edge(f, j);
			fuzz_check(e == -1 || (e >= 0 && e < edges));
		}
		p_tool.set_face_meta(f, p_tool.get_face_meta(f));
		p_tool.get_face_normal(f);
	}
}

void draw(Ref<Shape> p_shape) {
	if (p_shape.is_null())
		return;
	DVector<Vector3> lines;
	p_shape->add_vertices_to_array(lines, Transform());
	fuzz_check(lines.size() % 2 == 0);
	p_shape->get_debug_mesh();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (fuzz_scene_up(), _print_line_enabled = false, true);
	(void)ready;
	if (p_size < 5 || p_size > 20000)
		return 0;
	Variant value;
	if (decode_variant(value, p_data + 1, (int)p_size - 1) != OK)
		return 0;
	Dictionary surface;
	if (value.get_type() == Variant::DICTIONARY) {
		surface = value;
	} else {
		surface["primitive"] = int(p_data[0] % 9) - 1; // one step outside the range on each side
		surface["arrays"] = value;
		surface["morph_arrays"] = Array();
	}
	Ref<Mesh> mesh = memnew(Mesh);
	mesh->set("surfaces/0", surface);
	if (mesh->get_surface_count() == 0)
		return 0;

	Ref<MeshDataTool> tool = memnew(MeshDataTool);
	if (tool->create_from_surface(mesh, 0) == OK) {
		walk(**tool);
		int vertices = tool->get_vertex_count();
		int faces = tool->get_face_count();
		int edges = tool->get_edge_count();
		fuzz_check(tool->commit_to_surface(mesh) == OK);
		if (vertices > 0 && mesh->get_surface_count() == 2) {
			Ref<MeshDataTool> again = memnew(MeshDataTool);
			fuzz_check(again->create_from_surface(mesh, 1) == OK);
			fuzz_check(again->get_vertex_count() == vertices);
			fuzz_check(again->get_face_count() == faces);
			fuzz_check(again->get_edge_count() == edges);
		}
	}

	DVector<Face3> mesh_faces = mesh->get_faces();
	Ref<Shape> trimesh = mesh->create_trimesh_shape();
	fuzz_check(trimesh.is_null() == (mesh_faces.size() == 0));
	draw(trimesh);
	draw(mesh->create_convex_shape());
	mesh->create_outline(0.25);
	return 0;
}
