/* Meshes. The vertex data lives once, in the visual server: a surface's arrays
 * go there when it is added and are read back only for saving and derived
 * geometry. The mesh keeps per surface what the server does not answer for
 * (name, box, alpha sort, material), and record i is always server surface i:
 * a surface the server would refuse gets no record. The mesh box is the merge
 * of the surface boxes, kept current on every add and remove. */
#ifndef MESH_H
#define MESH_H

#include "core/math/geometry.h"
#include "core/math/triangle_mesh.h"
#include "core/resource.h"
#include "scene/resources/material.h"
#include "servers/visual_server.h"

class Shape;

class Mesh : public Resource {
	OBJ_TYPE(Mesh, Resource);

public:
	enum {
		NO_INDEX_ARRAY = VisualServer::NO_INDEX_ARRAY,
		ARRAY_WEIGHTS_SIZE = VisualServer::ARRAY_WEIGHTS_SIZE,
	};

	/* The slots of a surface's arrays list, which always has ARRAY_MAX entries. */
	enum ArrayType : int {
		ARRAY_VERTEX = 0,
		ARRAY_NORMAL = 1,
		ARRAY_TANGENT = 2,
		ARRAY_COLOR = 3,
		ARRAY_TEX_UV = 4,
		ARRAY_TEX_UV2 = 5,
		ARRAY_BONES = 6,
		ARRAY_WEIGHTS = 7,
		ARRAY_INDEX = 8,
		ARRAY_MAX = 9,
	};

	/* One bit per slot present: 1 << slot. */
	enum ArrayFormat : int {
		ARRAY_FORMAT_VERTEX = 1 << ARRAY_VERTEX,
		ARRAY_FORMAT_NORMAL = 1 << ARRAY_NORMAL,
		ARRAY_FORMAT_TANGENT = 1 << ARRAY_TANGENT,
		ARRAY_FORMAT_COLOR = 1 << ARRAY_COLOR,
		ARRAY_FORMAT_TEX_UV = 1 << ARRAY_TEX_UV,
		ARRAY_FORMAT_TEX_UV2 = 1 << ARRAY_TEX_UV2,
		ARRAY_FORMAT_BONES = 1 << ARRAY_BONES,
		ARRAY_FORMAT_WEIGHTS = 1 << ARRAY_WEIGHTS,
		ARRAY_FORMAT_INDEX = 1 << ARRAY_INDEX,
	};

	enum PrimitiveType : int {
		PRIMITIVE_POINTS = 0,
		PRIMITIVE_LINES = 1,
		PRIMITIVE_LINE_STRIP = 2,
		PRIMITIVE_LINE_LOOP = 3,
		PRIMITIVE_TRIANGLES = 4,
		PRIMITIVE_TRIANGLE_STRIP = 5,
		PRIMITIVE_TRIANGLE_FAN = 6,
		PRIMITIVE_MAX = 7,
	};

	enum MorphTargetMode : int {
		MORPH_MODE_NORMALIZED = 0,
		MORPH_MODE_RELATIVE = 1,
	};

private:
	/* A custom surface has no server surface (this build's server keeps
	 * none): its data stays here, and the server surfaces are numbered
	 * over the other records. */
	struct Surface {
		String name;
		AABB aabb;
		bool alphasort = false;
		Ref<Material> material;
		bool custom = false;
		Variant custom_data;
	};
	Vector<Surface> surfaces;
	RID mesh;
	AABB aabb;
	MorphTargetMode morph_target_mode = MORPH_MODE_RELATIVE;
	Vector<StringName> morph_targets;
	AABB custom_aabb;
	mutable Ref<TriangleMesh> triangle_mesh; // built by the derived geometry, emptied when the surfaces change

	void _recompute_aabb();
	/* The server's number of surface p_idx; -1 for a custom one. */
	int _server_surface(int p_idx) const;
	void _surfaces_changed();

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	void add_morph_target(const StringName &p_name);
	int get_morph_target_count() const { return morph_targets.size(); }
	StringName get_morph_target_name(int p_index) const;
	void clear_morph_targets();
	void set_morph_target_mode(MorphTargetMode p_mode);
	MorphTargetMode get_morph_target_mode() const { return morph_target_mode; }

	/* p_arrays must hold ARRAY_MAX entries, the vertex slot a non-empty Vector3Array. */
	void add_surface(PrimitiveType p_primitive, const Array &p_arrays, const Array &p_morph_arrays = Array(), bool p_alphasort = false);
	int get_surface_count() const { return surfaces.size(); }
	void surface_remove(int p_idx);

	Array surface_get_arrays(int p_surface) const;
	virtual Array surface_get_morph_arrays(int p_surface) const;
	int surface_get_array_len(int p_idx) const;
	int surface_get_array_index_len(int p_idx) const;
	uint32_t surface_get_format(int p_idx) const;
	PrimitiveType surface_get_primitive_type(int p_idx) const;
	void surface_set_material(int p_idx, const Ref<Material> &p_material);
	Ref<Material> surface_get_material(int p_idx) const;
	void surface_set_name(int p_idx, const String &p_name);
	String surface_get_name(int p_idx) const;
	bool surface_is_alpha_sorting_enabled(int p_idx) const;
	void surface_set_custom_aabb(int p_idx, const AABB &p_aabb);

	/* Derived geometry. Only PRIMITIVE_TRIANGLES surfaces give triangles, each
	 * surface its whole ones with every corner inside its vertex list; the
	 * rest of a surface is skipped with one report. The triangle mesh is
	 * built on first use and kept until the surfaces change. */
	Ref<TriangleMesh> generate_triangle_mesh() const;
	DVector<Face3> get_faces() const;
	Ref<Shape> create_trimesh_shape() const;
	Ref<Shape> create_convex_shape() const;
	/* The triangles pushed out by p_margin along smoothed normals, winding reversed. */
	Ref<Mesh> create_outline(float p_margin) const;
	void regen_normalmaps();
	void center_geometry() {}
	/* A surface of fanned faces; mesh data without faces adds nothing. */
	void add_surface_from_mesh_data(const Geometry::MeshData &p_mesh_data);
	/* A record only where the server added a surface for the data. */
	void add_custom_surface(const Variant &p_data);

	AABB get_aabb() const { return aabb; }
	void set_custom_aabb(const AABB &p_custom);
	AABB get_custom_aabb() const { return custom_aabb; }

	virtual RID get_rid() const override { return mesh; }
	virtual String get_base_extension() const override { return "msh"; }
	static void register_custom_data_to_otdb();

	Mesh();
	~Mesh();
};

#endif // MESH_H
