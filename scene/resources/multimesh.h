/* MultiMesh: one mesh drawn many times, each instance with its own transform
 * and colour, as one visual-server object. The instances live only in the
 * server; the resource keeps the mesh and the box, and stores the instances as
 * "transform_array" (four Vector3 per instance) and "color_array", which load
 * after "instance_count" because setting the count resets every instance. */
#ifndef MULTIMESH_H
#define MULTIMESH_H

#include "scene/resources/mesh.h"

class MultiMesh : public Resource {
	OBJ_TYPE(MultiMesh, Resource);

	AABB aabb;
	Ref<Mesh> mesh;
	RID multimesh;

protected:
	static void _bind_methods();

	void _set_transform_array(const DVector<Vector3> &p_array);
	DVector<Vector3> _get_transform_array() const;
	void _set_color_array(const DVector<Color> &p_array);
	DVector<Color> _get_color_array() const;

public:
	void set_mesh(const Ref<Mesh> &p_mesh);
	Ref<Mesh> get_mesh() const { return mesh; }

	void set_instance_count(int p_count);
	int get_instance_count() const;

	void set_instance_transform(int p_instance, const Transform &p_transform);
	Transform get_instance_transform(int p_instance) const;
	void set_instance_color(int p_instance, const Color &p_color);
	Color get_instance_color(int p_instance) const;

	void set_aabb(const AABB &p_aabb);
	virtual AABB get_aabb() const { return aabb; }
	void generate_aabb();

	virtual RID get_rid() const override { return multimesh; }
	virtual String get_base_extension() const override { return "mmsh"; }
	static void register_custom_data_to_otdb();

	MultiMesh();
	~MultiMesh();
};

#endif // MULTIMESH_H
