/* Quad: a geometry instance showing one flat rectangle, a mesh the node owns
 * with a single surface of two triangles (normals and texture coordinates)
 * facing the chosen axis. Every change inside the tree rebuilds the surface
 * at once, replacing it (remove, then add); outside the tree the rebuild
 * waits for the next entry. The axis is always 0, 1 or 2. */
#ifndef QUAD_H
#define QUAD_H

#include "scene/3d/visual_instance.h"

class Quad : public GeometryInstance {
	OBJ_TYPE(Quad, GeometryInstance);

	Vector3::Axis axis = Vector3::AXIS_Z;
	bool centered = true;
	Vector2 offset;
	Vector2 size = Vector2(1, 1);

	AABB aabb;
	bool configured = false; // the mesh holds the quad's surface
	bool pending_update = true;
	RID mesh;

	void _update();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_axis(Vector3::Axis p_axis);
	Vector3::Axis get_axis() const { return axis; }
	void set_size(const Vector2 &p_size);
	Vector2 get_size() const { return size; }
	void set_centered(bool p_enabled);
	bool is_centered() const { return centered; }
	void set_offset(const Vector2 &p_offset);
	Vector2 get_offset() const { return offset; }

	AABB get_aabb() const override { return aabb; }
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override;

	Quad();
	~Quad();
};

#endif // QUAD_H
