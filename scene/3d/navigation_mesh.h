/* NavigationMesh: walkable space as polygons over one shared vertex array,
 * in the resource's own coordinates. Polygons are triangle fans around
 * their first vertex. Stored indices are not checked when they are set (the
 * navigation node drops bad polygons when it links the mesh); the two
 * operations here that read vertices through them check each index. */
#ifndef NAVIGATION_MESH_H
#define NAVIGATION_MESH_H

#include "scene/resources/mesh.h"

class NavigationMesh : public Resource {
	OBJ_TYPE(NavigationMesh, Resource);

	DVector<Vector3> vertices;
	struct Polygon {
		Vector<int> indices;
	};
	Vector<Polygon> polygons;
	Ref<Mesh> debug_mesh;

	/* One edge of the outline, its ends snapped and ordered so that `from`
	 * is never the smaller: the same edge from two triangles gives one key. */
	struct _EdgeKey {
		Vector3 from;
		Vector3 to;

		bool operator<(const _EdgeKey &p_with) const { return from == p_with.from ? to < p_with.to : from < p_with.from; }
	};

protected:
	static void _bind_methods();

	void _set_polygons(const Array &p_array);
	Array _get_polygons() const;

public:
	/* Every whole triangle of every indexed triangle surface becomes one
	 * polygon; vertices are appended unwelded. */
	void create_from_mesh(const Ref<Mesh> &p_mesh);

	void set_vertices(const DVector<Vector3> &p_vertices);
	DVector<Vector3> get_vertices() const;

	void add_polygon(const Vector<int> &p_polygon);
	int get_polygon_count() const;
	Vector<int> get_polygon(int p_idx);
	void clear_polygons();

	/* The edges used by one triangle only, as a line mesh; built on the first
	 * call and kept. */
	Ref<Mesh> get_debug_mesh();

	NavigationMesh();
};

#endif // NAVIGATION_MESH_H
