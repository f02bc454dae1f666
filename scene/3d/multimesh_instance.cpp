/* The multimesh instance's base and box. */
#include "scene/3d/multimesh_instance.h"

#include "core/object_type_db.h"

void MultiMeshInstance::set_multimesh(const Ref<MultiMesh> &p_multimesh) {
	if (multimesh != p_multimesh)
		multimesh = p_multimesh;
	// A null multimesh sends an empty RID, so the instance no longer has a base to draw.
	set_base(multimesh.is_valid() ? multimesh->get_rid() : RID());
}

AABB MultiMeshInstance::get_aabb() const {
	return multimesh.is_valid() ? multimesh->get_aabb() : AABB();
}

// The result is empty whatever usage is asked for, so code that gathers faces from geometry
// instances gets none from this one.
DVector<Face3> MultiMeshInstance::get_faces(uint32_t p_usage_flags) const {
	(void)p_usage_flags;
	return DVector<Face3>();
}

void MultiMeshInstance::_bind_methods() {
	ObjectTypeDB::bind_method("set_multimesh", &MultiMeshInstance::set_multimesh);
	ObjectTypeDB::bind_method("get_multimesh", &MultiMeshInstance::get_multimesh);

	// The setter and getter are given by name and must match the methods bound above.
	ObjectTypeDB::add_property("MultiMeshInstance", PropertyInfo(Variant::OBJECT, "multimesh", PROPERTY_HINT_RESOURCE_TYPE, "MultiMesh"), "set_multimesh", "get_multimesh");
}
