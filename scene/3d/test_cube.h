/* TestCube: the geometry instance that draws the visual server's shared test
 * cube (built once by the server, neither owned nor freed here), in the box
 * from (-1, -1, -1) to (1, 1, 1). */
#ifndef TEST_CUBE_H
#define TEST_CUBE_H

#include "scene/3d/visual_instance.h"

class TestCube : public GeometryInstance {
	OBJ_TYPE(TestCube, GeometryInstance);

public:
	AABB get_aabb() const override { return AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)); }
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override;

	TestCube();
};

#endif // TEST_CUBE_H
