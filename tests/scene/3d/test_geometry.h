/* TestGeometry: the smallest drawable node, for the tests of the visual
 * instances. It owns a visual-server mesh as the base of its instance (made
 * in the constructor, freed in the destructor), answers a box it is given
 * and no faces. Registered by the tests that use it. */
#ifndef TEST_GEOMETRY_H
#define TEST_GEOMETRY_H

#include "core/object_type_db.h"
#include "scene/3d/visual_instance.h"
#include "servers/visual_server.h"

class TestGeometry : public GeometryInstance {
	OBJ_TYPE(TestGeometry, GeometryInstance);

	RID mesh;
	AABB box = AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2));

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("set_box", &TestGeometry::set_box);
		ObjectTypeDB::bind_method("get_box", &TestGeometry::get_box);
		ObjectTypeDB::add_property("TestGeometry", PropertyInfo(Variant::_AABB, "box"), "set_box", "get_box");
	}

public:
	RID get_mesh() const { return mesh; }
	void set_box(const AABB &p_box) { box = p_box; }
	AABB get_box() const { return box; }

	AABB get_aabb() const override { return box; }
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override {
		(void)p_usage_flags;
		return DVector<Face3>();
	}

	TestGeometry() {
		mesh = VisualServer::get_singleton()->mesh_create();
		set_base(mesh);
	}
	~TestGeometry() { VisualServer::get_singleton()->free(mesh); }
};

#endif // TEST_GEOMETRY_H
