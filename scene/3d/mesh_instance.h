/* MeshInstance: the geometry instance that draws one Mesh. The mesh is the
 * base of the instance; its morph targets are weight properties "morph/NAME"
 * and each surface may carry a material override ("material/N"), the
 * overrides sized from the mesh's surfaces and kept in step with them through
 * its "changed" signal, connected exactly while the mesh is set. A Skeleton
 * found by the skeleton path (the parent by default) skins the instance. The
 * collision builders grow a StaticBody from the mesh's triangles or points. */
#ifndef MESH_INSTANCE_H
#define MESH_INSTANCE_H

#include "core/map.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/mesh.h"

class StaticBody;

class MeshInstance : public GeometryInstance {
	OBJ_TYPE(MeshInstance, GeometryInstance);

	struct MorphTrack {
		int idx = 0;
		float value = 0;
	};

	Ref<Mesh> mesh;
	NodePath skeleton_path = NodePath("..");
	Map<StringName, MorphTrack, StringName::AlphCompare> morph_tracks; // listed in the keys' text order
	Vector<Ref<Material>> materials;

	void _resolve_skeleton_path();
	/* The surface index of a "material/N" key, -1 for another key. */
	static int _material_index(const String &p_name);

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_mesh(const Ref<Mesh> &p_mesh);
	Ref<Mesh> get_mesh() const { return mesh; }

	void set_skeleton_path(const NodePath &p_skeleton_path);
	NodePath get_skeleton_path() const { return skeleton_path; }

	void set_surface_material(int p_surface, const Ref<Material> &p_material);
	Ref<Material> get_surface_material(int p_surface) const;

	AABB get_aabb() const override;
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override;

	/* A new StaticBody holding the mesh's shape, owned by the caller; null
	 * without a mesh or a shape. */
	StaticBody *create_trimesh_collision_node();
	StaticBody *create_convex_collision_node();
	/* The body as a child named after this node plus "_col", with a
	 * CollisionShape child, both owned by this node's owner. */
	void create_trimesh_collision();
	void create_convex_collision();

	void _mesh_changed();

	MeshInstance() {}
};

#endif // MESH_INSTANCE_H
