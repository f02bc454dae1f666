/* SurfaceTool: builds one mesh surface vertex by vertex. Attribute calls set
 * pending values that each new vertex copies; the first vertex fixes the set of
 * attributes (format), after which only those may change. The collected
 * vertices can be indexed, de-indexed, given normals and tangents, read from a
 * mesh surface and committed to a mesh in the nine-slot array layout. */
#ifndef SURFACE_TOOL_H
#define SURFACE_TOOL_H

#include "core/map.h"
#include "scene/resources/mesh.h"

struct SMikkTSpaceContext;

class SurfaceTool : public Reference {
	OBJ_TYPE(SurfaceTool, Reference);

public:
	/* A vertex's bone indices or weights: none, or the ARRAY_WEIGHTS_SIZE (4)
	 * that every way of setting them gives, held in place so that vertices
	 * copy, move and free as plain bytes. */
	template <class T>
	struct Four {
		T values[Mesh::ARRAY_WEIGHTS_SIZE] = {};
		int count = 0;

		int size() const { return count; }
		const T *ptr() const { return values; }
		T operator[](int p_index) const { return values[p_index]; }
		void clear() { *this = Four(); }
		/* True when the list is already full, as Vector's push_back reports a failure. */
		bool push_back(T p_value) {
			ERR_FAIL_COND_V(count == Mesh::ARRAY_WEIGHTS_SIZE, true);
			values[count++] = p_value;
			return false;
		}
		bool operator==(const Four &p_b) const {
			if (count != p_b.count)
				return false;
			for (int i = 0; i < count; i++) {
				if (!(values[i] == p_b.values[i]))
					return false;
			}
			return true;
		}
	};

	struct Vertex {
		Vector3 vertex;
		Color color;
		Vector3 normal; // normal, binormal and tangent are all exact-compared and hashed
		Vector3 binormal;
		Vector3 tangent;
		Vector2 uv;
		Vector2 uv2;
		Four<int> bones;
		Four<float> weights;

		bool operator==(const Vertex &p_b) const;
	};

	/* djb2 over the fields' stored bytes (positions, normal, binormal,
	 * tangent, uvs, colour, then bones and weights), so +0.0 and -0.0 hash
	 * apart although they compare equal. */
	struct VertexHasher {
		static uint32_t hash(const Vertex &p_vtx);
	};

private:
	bool begun = false;
	bool first = false;
	Mesh::PrimitiveType primitive = Mesh::PRIMITIVE_LINES;
	int format = 0;
	Ref<Material> material;
	// Random access for deindex and the tangent generator; the order is the vertex order.
	Vector<Vertex> vertex_array;
	Vector<int> index_array;
	Map<int, bool> smooth_groups;

	Color last_color = Color(0, 0, 0, 1);
	Vector3 last_normal;
	Vector2 last_uv;
	Vector2 last_uv2;
	Four<int> last_bones;
	Four<float> last_weights;
	Plane last_tangent;

	void _create_list(const Ref<Mesh> &p_existing, int p_surface, Vector<Vertex> *r_vertex, Vector<int> *r_index, int &r_format);

	static int mikktGetNumFaces(const SMikkTSpaceContext *p_context);
	static int mikktGetNumVerticesOfFace(const SMikkTSpaceContext *p_context, const int p_face);
	static void mikktGetPosition(const SMikkTSpaceContext *p_context, float r_position[], const int p_face, const int p_vert);
	static void mikktGetNormal(const SMikkTSpaceContext *p_context, float r_normal[], const int p_face, const int p_vert);
	static void mikktGetTexCoord(const SMikkTSpaceContext *p_context, float r_uv[], const int p_face, const int p_vert);
	static void mikktSetTSpaceBasic(const SMikkTSpaceContext *p_context, const float p_tangent[], const float p_sign, const int p_face, const int p_vert);

protected:
	static void _bind_methods();

public:
	void begin(Mesh::PrimitiveType p_primitive);

	void add_vertex(const Vector3 &p_vertex);
	void add_color(Color p_color);
	void add_normal(const Vector3 &p_normal);
	void add_tangent(const Plane &p_tangent);
	void add_uv(const Vector2 &p_uv);
	void add_uv2(const Vector2 &p_uv2);
	void add_bones(const Vector<int> &p_bones);
	void add_weights(const Vector<float> &p_weights);
	void add_smooth_group(bool p_smooth);
	void add_triangle_fan(const DVector<Vector3> &p_vertexes, const DVector<Vector2> &p_uvs = DVector<Vector2>(), const DVector<Color> &p_colors = DVector<Color>(), const DVector<Vector2> &p_uv2s = DVector<Vector2>(), const DVector<Vector3> &p_normals = DVector<Vector3>(), const Vector<Plane> &p_tangents = Vector<Plane>());
	void add_index(int p_index);

	void index();
	void deindex();
	void generate_normals();
	void generate_tangents();

	void set_material(const Ref<Material> &p_material);

	void clear();

	/* The collected content, for engine code and tests. */
	const Vector<Vertex> &get_vertex_array() const { return vertex_array; }
	const Vector<int> &get_index_array() const { return index_array; }
	int get_format() const { return format; }
	Mesh::PrimitiveType get_primitive() const { return primitive; }
	/* Recolours one collected vertex; the surface then carries colours. */
	void set_vertex_color(int p_vertex, const Color &p_color);

	void create_from(const Ref<Mesh> &p_existing, int p_surface);
	void append_from(const Ref<Mesh> &p_existing, int p_surface, const Transform &p_xform);
	Ref<Mesh> commit(const Ref<Mesh> &p_existing = Ref<Mesh>());
};

#endif // SURFACE_TOOL_H
