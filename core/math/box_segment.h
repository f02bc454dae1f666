/* The slab test of a segment against an axis-aligned box, one template for
 * AABB (three axes) and Rect2 (two): the segment's parameter range is narrowed
 * axis by axis, and the axis that narrowed its start last is the one it enters
 * through. */
#ifndef BOX_SEGMENT_H
#define BOX_SEGMENT_H

#include "core/math/math_defs.h"

/* Whether the segment p_from..p_to meets the box p_pos..p_pos+p_size; on a hit,
 * the entry point and the outward normal of the face entered (zero when the
 * segment starts inside). */
template <int N, class V>
bool box_intersects_segment(const V &p_pos, const V &p_size, const V &p_from, const V &p_to, V *r_clip, V *r_normal) {
	real_t min = 0, max = 1;
	int axis = 0;
	real_t sign = 0;

	for (int i = 0; i < N; i++) {
		real_t seg_from = p_from[i];
		real_t seg_to = p_to[i];
		real_t box_begin = p_pos[i];
		real_t box_end = box_begin + p_size[i];
		real_t cmin, cmax;
		real_t csign;

		if (seg_from < seg_to) {
			if (seg_from > box_end || seg_to < box_begin)
				return false;
			real_t length = seg_to - seg_from;
			cmin = (seg_from < box_begin) ? ((box_begin - seg_from) / length) : 0;
			cmax = (seg_to > box_end) ? ((box_end - seg_from) / length) : 1;
			csign = -1.0;
		} else {
			if (seg_to > box_end || seg_from < box_begin)
				return false;
			real_t length = seg_to - seg_from;
			cmin = (seg_from > box_end) ? (box_end - seg_from) / length : 0;
			cmax = (seg_to < box_begin) ? (box_begin - seg_from) / length : 1;
			csign = 1.0;
		}

		if (cmin > min) {
			min = cmin;
			axis = i;
			sign = csign;
		}
		if (cmax < max)
			max = cmax;
		if (max < min)
			return false;
	}

	V rel = p_to - p_from;

	if (r_normal) {
		V normal;
		normal[axis] = sign;
		*r_normal = normal;
	}

	if (r_clip)
		*r_clip = p_from + rel * min;

	return true;
}

#endif // BOX_SEGMENT_H
