/* NavigationMesh: walkable space as polygons over one shared vertex array,
 * in the resource's own coordinates. Polygons are triangle fans around
 * their first vertex. Stored indices are not checked when they are set (the
 * navigation node drops bad polygons when it links the mesh); the two
 * operations here that read vertices through them check each index. */
#ifndef NAVIGATION_MESH_H
#define NAVIGATION_MESH_H

#include "scene/3d/spatial.h"
#include "scene/resources/mesh.h"

class Navigation;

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

/* NavigationMeshInstance: places a NavigationMesh below the nearest Navigation
 * (found through Spatial parents only). It is registered there while in the
 * tree, enabled and holding a mesh, with its transform relative to that node.
 * The debug outline is a child that a script may free: it is held by id. */
class NavigationMeshInstance : public Spatial {
	OBJ_TYPE(NavigationMeshInstance, Spatial);

	bool enabled = true;
	int navmesh_id = -1;
	Navigation *navigation = nullptr;
	Ref<NavigationMesh> navmesh;
	uint32_t debug_view = 0;

	void _register();
	void _unregister();
	void _update_debug_material();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_navigation_mesh(const Ref<NavigationMesh> &p_navmesh);
	Ref<NavigationMesh> get_navigation_mesh() const;

	void set_enabled(bool p_enabled);
	bool is_enabled() const;

	String get_configuration_warning() const override;

	NavigationMeshInstance() {}
};

#endif // NAVIGATION_MESH_H
