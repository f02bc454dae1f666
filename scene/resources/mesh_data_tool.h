/* MeshDataTool: one triangle surface of a mesh as editable vertices, edges
 * and faces with adjacency, written back as a new indexed triangle surface.
 * After a successful load every face edge is valid, every edge lists its lower
 * vertex first and no vertex pair has two edges; scripts change attributes and
 * meta values, never the topology. A refused load keeps what was there. */
#ifndef MESH_DATA_TOOL_H
#define MESH_DATA_TOOL_H

#include "scene/resources/mesh.h"

class MeshDataTool : public Reference {
	OBJ_TYPE(MeshDataTool, Reference);

	int format = 0;

	struct Vertex {
		Vector3 vertex;
		Color color = Color(0, 0, 0, 1);
		Vector3 normal;
		Plane tangent = Plane(0, 0, 0, 0);
		Vector2 uv;
		Vector2 uv2;
		Vector<int> bones;
		Vector<real_t> weights;
		Vector<int> edges; // per corner of the vertex, the edge leaving it
		Vector<int> faces;
		Variant meta;
	};
	Vector<Vertex> vertices;

	struct Edge {
		int vertex[2];
		Vector<int> faces;
		Variant meta;
	};
	Vector<Edge> edges;

	struct Face {
		int v[3];
		int edges[3]; // slot j: the edge from corner j to corner (j + 1) % 3
		Variant meta;
	};
	Vector<Face> faces;

	Ref<Material> material;

protected:
	static void _bind_methods();

public:
	void clear();
	Error create_from_surface(const Ref<Mesh> &p_mesh, int p_surface);
	Error commit_to_surface(const Ref<Mesh> &p_mesh);

	int get_format() const { return format; }

	int get_vertex_count() const { return vertices.size(); }
	int get_edge_count() const { return edges.size(); }
	int get_face_count() const { return faces.size(); }

	Vector3 get_vertex(int p_idx) const;
	void set_vertex(int p_idx, const Vector3 &p_vertex);
	Vector3 get_vertex_normal(int p_idx) const;
	void set_vertex_normal(int p_idx, const Vector3 &p_normal);
	Plane get_vertex_tangent(int p_idx) const;
	void set_vertex_tangent(int p_idx, const Plane &p_tangent);
	Vector2 get_vertex_uv(int p_idx) const;
	void set_vertex_uv(int p_idx, const Vector2 &p_uv);
	Vector2 get_vertex_uv2(int p_idx) const;
	void set_vertex_uv2(int p_idx, const Vector2 &p_uv2);
	Color get_vertex_color(int p_idx) const;
	void set_vertex_color(int p_idx, const Color &p_color);
	Vector<int> get_vertex_bones(int p_idx) const;
	void set_vertex_bones(int p_idx, const Vector<int> &p_bones);
	Vector<real_t> get_vertex_weights(int p_idx) const;
	void set_vertex_weights(int p_idx, const Vector<real_t> &p_weights);
	Variant get_vertex_meta(int p_idx) const;
	void set_vertex_meta(int p_idx, const Variant &p_meta);
	Vector<int> get_vertex_edges(int p_idx) const;
	Vector<int> get_vertex_faces(int p_idx) const;

	int get_edge_vertex(int p_edge, int p_vertex) const;
	Vector<int> get_edge_faces(int p_edge) const;
	Variant get_edge_meta(int p_idx) const;
	void set_edge_meta(int p_idx, const Variant &p_meta);

	int get_face_vertex(int p_face, int p_vertex) const;
	int get_face_edge(int p_face, int p_vertex) const;
	Variant get_face_meta(int p_face) const;
	void set_face_meta(int p_face, const Variant &p_meta);
	Vector3 get_face_normal(int p_face) const;

	Ref<Material> get_material() const { return material; }
	void set_material(const Ref<Material> &p_material) { material = p_material; }

	MeshDataTool();
};

#endif // MESH_DATA_TOOL_H
