/* MeshLibrary: numbered items of mesh, collision shape, navigation mesh and
 * preview, placed by number on a grid map. It talks to no server; a change
 * of an item's mesh, shape or navigation mesh (and removing or clearing)
 * tells the owning nodes first, then emits "changed". Ids are never negative
 * and kept in ascending order, which is the order of the saved keys. */
#ifndef MESH_LIBRARY_H
#define MESH_LIBRARY_H

#include "core/map.h"
#include "core/resource.h"
#include "scene/3d/navigation_mesh.h"
#include "scene/resources/mesh.h"
#include "scene/resources/shape.h"
#include "scene/resources/texture.h"

class MeshLibrary : public Resource {
	OBJ_TYPE(MeshLibrary, Resource);

public:
	struct Item {
		String name;
		Ref<Mesh> mesh;
		Ref<Shape> shape;
		Ref<Texture> preview;
		Ref<NavigationMesh> navmesh;
	};

private:
	Map<int, Item> item_map;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

	static void _bind_methods();

public:
	void create_item(int p_item);
	void set_item_name(int p_item, const String &p_name);
	void set_item_mesh(int p_item, const Ref<Mesh> &p_mesh);
	void set_item_navmesh(int p_item, const Ref<NavigationMesh> &p_navmesh);
	void set_item_shape(int p_item, const Ref<Shape> &p_shape);
	void set_item_preview(int p_item, const Ref<Texture> &p_preview);
	String get_item_name(int p_item) const;
	Ref<Mesh> get_item_mesh(int p_item) const;
	Ref<NavigationMesh> get_item_navmesh(int p_item) const;
	Ref<Shape> get_item_shape(int p_item) const;
	Ref<Texture> get_item_preview(int p_item) const;

	void remove_item(int p_item);
	bool has_item(int p_item) const;

	void clear();

	/* The first id, in ascending order, whose name is p_name exactly; -1. */
	int find_item_name(const String &p_name) const;

	Vector<int> get_item_list() const;
	/* One past the largest id (0 when empty): gaps are not reused. */
	int get_last_unused_item_id() const;

	String get_base_extension() const override { return "gt"; }
	static void register_custom_data_to_otdb();

	MeshLibrary();
	~MeshLibrary();
};

#endif // MESH_LIBRARY_H
