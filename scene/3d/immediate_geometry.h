/* ImmediateGeometry: a geometry instance built vertex by vertex at run time.
 * Every drawing call goes straight to the visual-server immediate object the
 * node owns (the base of its instance); the node keeps only the box around
 * the vertices sent since the last clear and a reference to every texture
 * begun with since then, which the server holds by RID alone. */
#ifndef IMMEDIATE_GEOMETRY_H
#define IMMEDIATE_GEOMETRY_H

#include "core/list.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/mesh.h"
#include "scene/resources/texture.h"

class ImmediateGeometry : public GeometryInstance {
	OBJ_TYPE(ImmediateGeometry, GeometryInstance);

	RID im;
	List<Ref<Texture>> cached_textures;
	bool empty = true; // the next vertex starts a new box
	AABB aabb;

protected:
	static void _bind_methods();

public:
	void begin(Mesh::PrimitiveType p_primitive, const Ref<Texture> &p_texture = Ref<Texture>());
	void set_normal(const Vector3 &p_normal);
	void set_tangent(const Plane &p_tangent);
	void set_color(const Color &p_color);
	void set_uv(const Vector2 &p_uv);
	void set_uv2(const Vector2 &p_uv2);
	void add_vertex(const Vector3 &p_vertex);
	void end();
	void clear();

	/* A UV sphere of p_lats bands and p_lons segments, poles on the Y axis,
	 * into the block the caller has begun, as separate triangles. */
	void add_sphere(int p_lats, int p_lons, float p_radius, bool p_add_uv = true);

	AABB get_aabb() const override { return aabb; }
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override;

	ImmediateGeometry();
	~ImmediateGeometry();
};

#endif // IMMEDIATE_GEOMETRY_H
