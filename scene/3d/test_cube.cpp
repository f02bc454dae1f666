/* The test cube's base. */
#include "scene/3d/test_cube.h"

DVector<Face3> TestCube::get_faces(uint32_t p_usage_flags) const {
	(void)p_usage_flags;
	// Whatever the flags, a caller collecting triangles here gets an empty list.
	return DVector<Face3>();
}

TestCube::TestCube() {
	set_base(VisualServer::get_singleton()->get_test_cube());
}
