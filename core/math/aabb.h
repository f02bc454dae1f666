/* AABB: an axis-aligned box. pos is the corner of smallest coordinates, the far
 * corner is pos + size; sizes are expected non-negative and nothing enforces
 * it. get_area() is the volume, under the name the engine has always used. */
#ifndef AABB_H
#define AABB_H

#include "core/math/plane.h"

class String;

struct AABB {
	Vector3 pos;
	Vector3 size;

	real_t get_area() const; // the volume
	_FORCE_INLINE_ bool has_no_area() const {
		return (size.x <= CMP_EPSILON || size.y <= CMP_EPSILON || size.z <= CMP_EPSILON);
	}
	_FORCE_INLINE_ bool has_no_surface() const {
		return (size.x <= CMP_EPSILON && size.y <= CMP_EPSILON && size.z <= CMP_EPSILON);
	}

	const Vector3 &get_pos() const { return pos; }
	void set_pos(const Vector3 &p_pos) { pos = p_pos; }
	const Vector3 &get_size() const { return size; }
	void set_size(const Vector3 &p_size) { size = p_size; }

	bool operator==(const AABB &p_rval) const;
	bool operator!=(const AABB &p_rval) const;

	/* Touching faces do not count as overlapping. */
	_FORCE_INLINE_ bool intersects(const AABB &p_aabb) const;
	_FORCE_INLINE_ bool intersects_inclusive(const AABB &p_aabb) const;
	_FORCE_INLINE_ bool encloses(const AABB &p_aabb) const;

	AABB merge(const AABB &p_with) const;
	void merge_with(const AABB &p_aabb);
	/* The overlap; the all-zero box when the two are apart. */
	AABB intersection(const AABB &p_aabb) const;
	bool intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_clip = nullptr, Vector3 *r_normal = nullptr) const;
	bool intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_clip = nullptr, Vector3 *r_normal = nullptr) const;
	/* True when the corners lie on both sides; a corner on the plane counts as under. */
	bool intersects_plane(const Plane &p_plane) const;

	_FORCE_INLINE_ bool has_point(const Vector3 &p_point) const;

	Vector3 get_longest_axis() const;
	int get_longest_axis_index() const;
	_FORCE_INLINE_ real_t get_longest_axis_size() const;

	Vector3 get_shortest_axis() const;
	int get_shortest_axis_index() const;
	_FORCE_INLINE_ real_t get_shortest_axis_size() const;

	AABB grow(real_t p_by) const;
	_FORCE_INLINE_ void grow_by(real_t p_amount);

	/* Edge p_edge (0 to 11) of the twelve: 0-3 round the bottom face, 4-7 round
	 * the top face, 8-11 the vertical ones. */
	void get_edge(int p_edge, Vector3 &r_from, Vector3 &r_to) const;
	/* Corner p_point (0 to 7): pos plus size.x for bit 2, size.y for bit 1
	 * and size.z for bit 0. */
	Vector3 get_endpoint(int p_point) const;

	AABB expand(const Vector3 &p_vector) const;
	_FORCE_INLINE_ void expand_to(const Vector3 &p_vector);

	operator String() const;

	_FORCE_INLINE_ AABB() {}
	inline AABB(const Vector3 &p_pos, const Vector3 &p_size)
	    : pos(p_pos), size(p_size) {}
};

inline bool AABB::intersects(const AABB &p_aabb) const {
	if (pos.x >= (p_aabb.pos.x + p_aabb.size.x))
		return false;
	if ((pos.x + size.x) <= p_aabb.pos.x)
		return false;
	if (pos.y >= (p_aabb.pos.y + p_aabb.size.y))
		return false;
	if ((pos.y + size.y) <= p_aabb.pos.y)
		return false;
	if (pos.z >= (p_aabb.pos.z + p_aabb.size.z))
		return false;
	if ((pos.z + size.z) <= p_aabb.pos.z)
		return false;
	return true;
}

inline bool AABB::intersects_inclusive(const AABB &p_aabb) const {
	if (pos.x > (p_aabb.pos.x + p_aabb.size.x))
		return false;
	if ((pos.x + size.x) < p_aabb.pos.x)
		return false;
	if (pos.y > (p_aabb.pos.y + p_aabb.size.y))
		return false;
	if ((pos.y + size.y) < p_aabb.pos.y)
		return false;
	if (pos.z > (p_aabb.pos.z + p_aabb.size.z))
		return false;
	if ((pos.z + size.z) < p_aabb.pos.z)
		return false;
	return true;
}

inline bool AABB::encloses(const AABB &p_aabb) const {
	Vector3 src_min = pos;
	Vector3 src_max = pos + size;
	Vector3 dst_min = p_aabb.pos;
	Vector3 dst_max = p_aabb.pos + p_aabb.size;

	return ((src_min.x <= dst_min.x) &&
	        (src_max.x >= dst_max.x) &&
	        (src_min.y <= dst_min.y) &&
	        (src_max.y >= dst_max.y) &&
	        (src_min.z <= dst_min.z) &&
	        (src_max.z >= dst_max.z));
}

bool AABB::has_point(const Vector3 &p_point) const {
	if (p_point.x < pos.x)
		return false;
	if (p_point.y < pos.y)
		return false;
	if (p_point.z < pos.z)
		return false;
	if (p_point.x > pos.x + size.x)
		return false;
	if (p_point.y > pos.y + size.y)
		return false;
	if (p_point.z > pos.z + size.z)
		return false;
	return true;
}

inline void AABB::expand_to(const Vector3 &p_vector) {
	Vector3 begin = pos;
	Vector3 end = pos + size;

	if (p_vector.x < begin.x)
		begin.x = p_vector.x;
	if (p_vector.y < begin.y)
		begin.y = p_vector.y;
	if (p_vector.z < begin.z)
		begin.z = p_vector.z;

	if (p_vector.x > end.x)
		end.x = p_vector.x;
	if (p_vector.y > end.y)
		end.y = p_vector.y;
	if (p_vector.z > end.z)
		end.z = p_vector.z;

	pos = begin;
	size = end - begin;
}

real_t AABB::get_longest_axis_size() const {
	real_t max_size = size.x;
	if (size.y > max_size)
		max_size = size.y;
	if (size.z > max_size)
		max_size = size.z;
	return max_size;
}

real_t AABB::get_shortest_axis_size() const {
	real_t max_size = size.x;
	if (size.y < max_size)
		max_size = size.y;
	if (size.z < max_size)
		max_size = size.z;
	return max_size;
}

void AABB::grow_by(real_t p_amount) {
	pos.x -= p_amount;
	pos.y -= p_amount;
	pos.z -= p_amount;
	size.x += 2.0f * p_amount;
	size.y += 2.0f * p_amount;
	size.z += 2.0f * p_amount;
}

#endif // AABB_H
