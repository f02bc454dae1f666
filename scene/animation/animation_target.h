/* What the animation players share about writing to their targets: the
 * transform an accumulated location, rotation and scale make, and its write
 * to a bone pose or a node transform. */
#ifndef ANIMATION_TARGET_H
#define ANIMATION_TARGET_H

#include "core/math/transform.h"

class Spatial;
class Skeleton;

/* Basis from p_rot scaled by p_scale, origin p_loc. */
Transform animation_make_transform(const Vector3 &p_loc, const Quat &p_rot, const Vector3 &p_scale);

/* A bone target (p_bone_idx >= 0) sets the pose of that bone of p_skeleton
 * when there is one; any other target sets p_spatial's transform when there
 * is one. */
void animation_write_transform(Spatial *p_spatial, Skeleton *p_skeleton, int p_bone_idx, const Transform &p_transform);

#endif // ANIMATION_TARGET_H
