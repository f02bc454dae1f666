/* The transform write the animation players share; see animation_target.h. */
#include "scene/animation/animation_target.h"

#include "scene/3d/skeleton.h"
#include "scene/3d/spatial.h"

Transform animation_make_transform(const Vector3 &p_loc, const Quat &p_rot, const Vector3 &p_scale) {
	Transform t;
	t.origin = p_loc;
	t.basis = Matrix3(p_rot);
	t.basis.scale(p_scale);
	return t;
}

// The bone index alone picks the kind of target. With p_bone_idx 3 and no skeleton nothing is
// written, even when p_spatial is given, so a bone's pose never lands on the whole node.
void animation_write_transform(Spatial *p_spatial, Skeleton *p_skeleton, int p_bone_idx, const Transform &p_transform) {
	if (p_bone_idx >= 0) {
		if (p_skeleton)
			p_skeleton->set_bone_pose(p_bone_idx, p_transform);
	} else if (p_spatial) {
		p_spatial->set_transform(p_transform);
	}
}
