/* Shape: the base of the 3D collision-shape resources. Each concrete shape
 * mirrors one shape of the 3D physics server, made in its constructor and
 * freed here; the RID is never replaced. The debug line mesh is built from the
 * shape's outline on first request and kept, later parameter changes reaching
 * only the server. A shape without a server shape refuses every operation. */
#ifndef SHAPE_H
#define SHAPE_H

#include "core/resource.h"
#include "servers/physics_server.h"

class Mesh;

class Shape : public Resource {
	OBJ_TYPE(Shape, Resource);

	RID shape;
	Ref<Mesh> debug_mesh_cache;

protected:
	Shape(RID p_shape);

	/* The shape made on the physics server, or an empty RID (reported) when
	 * there is no server. */
	static RID _server_shape(PhysicsServer::ShapeType p_type);
	/* Sends the data to the server shape; a shape without one reports. */
	void _send_data(const Variant &p_data);

public:
	/* The outline in local space: entries 2k and 2k + 1 are the ends of segment k. */
	virtual Vector<Vector3> _gen_debug_mesh_lines() = 0;

	/* Appends the outline's points, transformed, after what the array holds. */
	void add_vertices_to_array(DVector<Vector3> &p_array, const Transform &p_xform);
	Ref<Mesh> get_debug_mesh();

	virtual RID get_rid() const override { return shape; }
	virtual String get_save_type() const override { return "Shape"; }
	virtual String get_base_extension() const override { return "shp"; }
	static void register_custom_data_to_otdb();

	Shape();
	~Shape();
};

#endif // SHAPE_H
