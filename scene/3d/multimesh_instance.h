/* MultiMeshInstance: the geometry instance that draws one MultiMesh, which is
 * the base of its instance; its box is the multimesh's own, read at each ask. */
#ifndef MULTIMESH_INSTANCE_H
#define MULTIMESH_INSTANCE_H

#include "scene/3d/visual_instance.h"
#include "scene/resources/multimesh.h"

class MultiMeshInstance : public GeometryInstance {
	OBJ_TYPE(MultiMeshInstance, GeometryInstance);

	Ref<MultiMesh> multimesh;

protected:
	static void _bind_methods();

public:
	/* Sends the base even when the multimesh is the one already set. */
	void set_multimesh(const Ref<MultiMesh> &p_multimesh);
	Ref<MultiMesh> get_multimesh() const { return multimesh; }

	AABB get_aabb() const override;
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override;

	MultiMeshInstance() {}
};

#endif // MULTIMESH_INSTANCE_H
