/* Box merging, overlap, the slab tests against segments and rays, the plane
 * test, the edge table and the corners. The slab tests decide a zero length
 * on an axis before its quotient is ever used. */
#include "core/math/aabb.h"

#include "core/error_macros.h"
#include "core/math/box_segment.h"
#include "core/ustring.h"

// A box flat on one axis gives 0. Sizes are multiplied with their signs, so two negative ones
// still give a positive result.
real_t AABB::get_area() const {
	return size.x * size.y * size.z;
}

bool AABB::operator==(const AABB &p_rval) const {
	return ((pos == p_rval.pos) && (size == p_rval.size));
}

bool AABB::operator!=(const AABB &p_rval) const {
	return ((pos != p_rval.pos) || (size != p_rval.size));
}

// Works on corners rather than sizes: the result spans the smaller starts and the larger ends, so
// any gap is covered too. On one axis, 0..2 merged with 5..6 gives pos 0 and size 6.
void AABB::merge_with(const AABB &p_aabb) {
	Vector3 beg_1 = pos;
	Vector3 beg_2 = p_aabb.pos;
	// Both far corners are taken before pos is overwritten, since size only has meaning relative
	// to the old pos.
	Vector3 end_1 = size + beg_1;
	Vector3 end_2 = p_aabb.size + beg_2;
	Vector3 min, max;

	min.x = (beg_1.x < beg_2.x) ? beg_1.x : beg_2.x;
	min.y = (beg_1.y < beg_2.y) ? beg_1.y : beg_2.y;
	min.z = (beg_1.z < beg_2.z) ? beg_1.z : beg_2.z;

	max.x = (end_1.x > end_2.x) ? end_1.x : end_2.x;
	max.y = (end_1.y > end_2.y) ? end_1.y : end_2.y;
	max.z = (end_1.z > end_2.z) ? end_1.z : end_2.z;

	pos = min;
	size = max - min;
}

AABB AABB::merge(const AABB &p_with) const {
	AABB aabb = *this;
	aabb.merge_with(p_with);
	return aabb;
}

AABB AABB::intersection(const AABB &p_aabb) const {
	Vector3 src_min = pos;
	Vector3 src_max = pos + size;
	Vector3 dst_min = p_aabb.pos;
	Vector3 dst_max = p_aabb.pos + p_aabb.size;

	Vector3 min, max;

	// Strict comparisons let touching boxes through: 0..1 against 1..2 gives start 1 and size 0 on
	// that axis, not the early all-zero return.
	if (src_min.x > dst_max.x || src_max.x < dst_min.x)
		return AABB();
	min.x = (src_min.x > dst_min.x) ? src_min.x : dst_min.x;
	max.x = (src_max.x < dst_max.x) ? src_max.x : dst_max.x;

	if (src_min.y > dst_max.y || src_max.y < dst_min.y)
		return AABB();
	min.y = (src_min.y > dst_min.y) ? src_min.y : dst_min.y;
	max.y = (src_max.y < dst_max.y) ? src_max.y : dst_max.y;

	if (src_min.z > dst_max.z || src_max.z < dst_min.z)
		return AABB();
	min.z = (src_min.z > dst_min.z) ? src_min.z : dst_min.z;
	max.z = (src_max.z < dst_max.z) ? src_max.z : dst_max.z;

	return AABB(min, max - min);
}

// Keeps the range of t for which p_from + p_dir * t is inside the slabs handled so far. p_dir need
// not be unit length, as t counts in multiples of it: from -1 with direction 2, the slab 0..2 is
// entered at t = 0.5 and left at 1.5.
bool AABB::intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_clip, Vector3 *r_normal) const {
	Vector3 end = pos + size;
	real_t near = -1e20;
	real_t far = 1e20;
	int axis = 0;

	for (int i = 0; i < 3; i++) {
		// Without movement on this axis the start decides alone, and a start exactly on a face
		// counts as inside.
		if (p_dir[i] == 0) {
			if ((p_from[i] < pos[i]) || (p_from[i] > end[i]))
				return false;
		} else { // not parallel to this slab
			real_t t1 = (pos[i] - p_from[i]) / p_dir[i];
			real_t t2 = (end[i] - p_from[i]) / p_dir[i];

			// A negative direction meets the far face first: from 5 with direction -1, the slab
			// 0..2 gives 5 and 3, swapped to enter at 3 and leave at 5.
			if (t2 < t1)
				SWAP(t1, t2);
			// The latest entry is where the ray enters the whole box; on a tie the earlier axis
			// keeps the normal.
			if (t1 > near) {
				near = t1;
				axis = i;
			}
			if (t2 < far)
				far = t2;
			if ((far < near) || (far < 0)) // missed, or the box lies behind the start
				return false;
		}
	}

	// For a start inside the box near can be negative, which puts this point behind p_from.
	if (r_clip)
		*r_clip = p_from + p_dir * near;
	if (r_normal) {
		Vector3 normal;
		// The face entered looks against the direction of travel. An all-zero direction leaves the
		// normal zero.
		if (p_dir[axis] > 0)
			normal[axis] = -1;
		else if (p_dir[axis] < 0)
			normal[axis] = 1;
		*r_normal = normal;
	}
	return true;
}

// A start inside the box is returned as the clip point itself, because the parameter never goes
// below 0 here, unlike in intersects_ray.
bool AABB::intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_clip, Vector3 *r_normal) const {
	return box_intersects_segment<3>(pos, size, p_from, p_to, r_clip, r_normal);
}

bool AABB::intersects_plane(const Plane &p_plane) const {
	Vector3 points[8] = {
		Vector3(pos.x, pos.y, pos.z),
		Vector3(pos.x, pos.y, pos.z + size.z),
		Vector3(pos.x, pos.y + size.y, pos.z),
		Vector3(pos.x, pos.y + size.y, pos.z + size.z),
		Vector3(pos.x + size.x, pos.y, pos.z),
		Vector3(pos.x + size.x, pos.y, pos.z + size.z),
		Vector3(pos.x + size.x, pos.y + size.y, pos.z),
		Vector3(pos.x + size.x, pos.y + size.y, pos.z + size.z),
	};

	bool over = false;
	bool under = false;

	for (int i = 0; i < 8; i++) {
		// A box resting on the plane from the positive side therefore intersects it, while one
		// touching it from the other side does not.
		if (p_plane.distance_to(points[i]) > 0)
			over = true;
		else
			under = true;
	}

	return under && over;
}

Vector3 AABB::get_longest_axis() const {
	Vector3 axis(1, 0, 0);
	real_t max_size = size.x;

	// Strict comparisons settle ties for the earlier axis: size (2, 3, 3) gives y.
	// get_longest_axis_index uses the same order, so the two agree.
	if (size.y > max_size) {
		axis = Vector3(0, 1, 0);
		max_size = size.y;
	}
	if (size.z > max_size)
		axis = Vector3(0, 0, 1);
	return axis;
}

int AABB::get_longest_axis_index() const {
	int axis = 0;
	real_t max_size = size.x;

	if (size.y > max_size) {
		axis = 1;
		max_size = size.y;
	}
	if (size.z > max_size)
		axis = 2;
	return axis;
}

Vector3 AABB::get_shortest_axis() const {
	Vector3 axis(1, 0, 0);
	real_t min_size = size.x;

	// Ties again go to the earlier axis, as in get_shortest_axis_index: size (3, 1, 1) gives y.
	if (size.y < min_size) {
		axis = Vector3(0, 1, 0);
		min_size = size.y;
	}
	if (size.z < min_size)
		axis = Vector3(0, 0, 1);
	return axis;
}

int AABB::get_shortest_axis_index() const {
	int axis = 0;
	real_t min_size = size.x;

	if (size.y < min_size) {
		axis = 1;
		min_size = size.y;
	}
	if (size.z < min_size)
		axis = 2;
	return axis;
}

// Each face moves out by p_by, so size 2 grown by 1 becomes 4. A negative amount shrinks the box.
AABB AABB::grow(real_t p_by) const {
	AABB aabb = *this;
	aabb.grow_by(p_by);
	return aabb;
}

void AABB::get_edge(int p_edge, Vector3 &r_from, Vector3 &r_to) const {
	// A bad index returns here with r_from and r_to untouched.
	ERR_FAIL_INDEX(p_edge, 12);
	const Vector3 &b = pos;
	const Vector3 e = pos + size;
	// The direction of each edge matters to callers that chain them: 4, 5, 6, 7 run head to tail
	// round the top, the bottom closes in the order 0, 3, 2, 1, and the vertical ones run from low
	// to high y.
	switch (p_edge) {
		case 0: {
			r_from = Vector3(e.x, b.y, b.z);
			r_to = Vector3(b.x, b.y, b.z);
		} break;
		case 1: {
			r_from = Vector3(e.x, b.y, e.z);
			r_to = Vector3(e.x, b.y, b.z);
		} break;
		case 2: {
			r_from = Vector3(b.x, b.y, e.z);
			r_to = Vector3(e.x, b.y, e.z);
		} break;
		case 3: {
			r_from = Vector3(b.x, b.y, b.z);
			r_to = Vector3(b.x, b.y, e.z);
		} break;
		case 4: {
			r_from = Vector3(b.x, e.y, b.z);
			r_to = Vector3(e.x, e.y, b.z);
		} break;
		case 5: {
			r_from = Vector3(e.x, e.y, b.z);
			r_to = Vector3(e.x, e.y, e.z);
		} break;
		case 6: {
			r_from = Vector3(e.x, e.y, e.z);
			r_to = Vector3(b.x, e.y, e.z);
		} break;
		case 7: {
			r_from = Vector3(b.x, e.y, e.z);
			r_to = Vector3(b.x, e.y, b.z);
		} break;
		case 8: {
			r_from = Vector3(b.x, b.y, e.z);
			r_to = Vector3(b.x, e.y, e.z);
		} break;
		case 9: {
			r_from = Vector3(b.x, b.y, b.z);
			r_to = Vector3(b.x, e.y, b.z);
		} break;
		case 10: {
			r_from = Vector3(e.x, b.y, b.z);
			r_to = Vector3(e.x, e.y, b.z);
		} break;
		case 11: {
			r_from = Vector3(e.x, b.y, e.z);
			r_to = Vector3(e.x, e.y, e.z);
		} break;
	}
}

Vector3 AABB::get_endpoint(int p_point) const {
	if (p_point < 0 || p_point > 7)
		ERR_FAIL_V(Vector3());
	// Index 5 is binary 101: far x, near y, far z. The corner table in intersects_plane follows
	// the same numbering.
	return Vector3((p_point & 4) ? pos.x + size.x : pos.x,
	        (p_point & 2) ? pos.y + size.y : pos.y,
	        (p_point & 1) ? pos.z + size.z : pos.z);
}

AABB AABB::expand(const Vector3 &p_vector) const {
	AABB aabb = *this;
	aabb.expand_to(p_vector);
	return aabb;
}

// The second vector is the size, not the far corner: a box from (1, 1, 1) to (3, 3, 3) shows 2 on
// each axis there.
AABB::operator String() const {
	return String(pos) + " - " + String(size);
}
