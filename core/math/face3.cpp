/* Face3 queries: splitting by a plane, side tests, the separating-axis test
 * against a box, support points for collision and the closest point. All on
 * the stack; the box test rejects by its cheapest axes first. */
#include "core/math/face3.h"

#include "core/error_macros.h"
#include "core/math/geometry.h"
#include "core/ustring.h"

int Face3::split_by_plane(const Plane &p_plane, Face3 r_faces[3], bool r_is_over[3]) const {
	ERR_FAIL_COND_V(is_degenerate(), 0);

	Vector3 above[4];
	int above_count = 0;

	Vector3 below[4];
	int below_count = 0;

	for (int i = 0; i < 3; i++) {
		if (p_plane.has_point(vertex[i], CMP_EPSILON)) { // on the plane: a corner of both sides
			ERR_FAIL_COND_V(above_count>=4, 0);
			above[above_count++] = vertex[i];
			ERR_FAIL_COND_V(below_count>=4, 0);
			below[below_count++] = vertex[i];
		} else {
			if (p_plane.is_point_over(vertex[i])) {
				ERR_FAIL_COND_V(above_count>=4, 0);
				above[above_count++] = vertex[i];
			} else {
				ERR_FAIL_COND_V(below_count>=4, 0);
				below[below_count++] = vertex[i];
			}

			// An edge ending at a corner on the plane crosses it at that corner,
			// which its own turn adds: adding it here too would list it twice and
			// lose the triangle when the other corners lie on opposite sides.
			int next = (i + 1) % 3;
			Vector3 inters;
			if (!p_plane.has_point(vertex[next], CMP_EPSILON) && p_plane.intersects_segment(vertex[i], vertex[next], &inters)) {
				ERR_FAIL_COND_V(above_count>=4, 0);
				above[above_count++] = inters;
				ERR_FAIL_COND_V(below_count>=4, 0);
				below[below_count++] = inters;
			}
		}
	}

	int polygons_created = 0;

	ERR_FAIL_COND_V(above_count>=4 && below_count>=4, 0);

	// A side of three corners is one face, a side of four two.
	auto add_side = [&](const Vector3 *p_corners, int p_count, bool p_over) {
		if (p_count < 3)
			return;
		r_faces[polygons_created] = Face3(p_corners[0], p_corners[1], p_corners[2]);
		r_is_over[polygons_created] = p_over;
		polygons_created++;

		if (p_count == 4) {
			r_faces[polygons_created] = Face3(p_corners[2], p_corners[3], p_corners[0]);
			r_is_over[polygons_created] = p_over;
			polygons_created++;
		}
	};
	add_side(above, above_count, true);
	add_side(below, below_count, false);

	return polygons_created;
}

bool Face3::intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_intersection) const {
	return Geometry::ray_intersects_triangle(p_from, p_dir, vertex[0], vertex[1], vertex[2], r_intersection);
}

bool Face3::intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_intersection) const {
	return Geometry::segment_intersects_triangle(p_from, p_to, vertex[0], vertex[1], vertex[2], r_intersection);
}

bool Face3::is_degenerate() const {
	Vector3 normal = (vertex[0] - vertex[1]).cross(vertex[0] - vertex[2]);
	return (normal.length_squared() < CMP_EPSILON2);
}

Face3::Side Face3::get_side_of(const Face3 &p_face, ClockDirection p_clock_dir) const {
	int over = 0, under = 0;

	Plane plane = get_plane(p_clock_dir);

	for (int i = 0; i < 3; i++) {
		const Vector3 &v = p_face.vertex[i];

		if (plane.has_point(v)) // coplanar, does not count
			continue;

		if (plane.is_point_over(v))
			over++;
		else
			under++;
	}

	if (over > 0 && under == 0)
		return SIDE_OVER;
	else if (under > 0 && over == 0)
		return SIDE_UNDER;
	else if (under == 0 && over == 0)
		return SIDE_COPLANAR;
	else
		return SIDE_SPANNING;
}

Vector3 Face3::get_random_point_inside() const {
	real_t a = Math::random(0, 1);
	real_t b = Math::random(0, 1);
	if (a > b)
		SWAP(a, b);

	return vertex[0] * a + vertex[1] * (b - a) + vertex[2] * (1.0f - b);
}

Plane Face3::get_plane(ClockDirection p_dir) const {
	return Plane(vertex[0], vertex[1], vertex[2], p_dir);
}

Vector3 Face3::get_median_point() const {
	return (vertex[0] + vertex[1] + vertex[2]) * (1.0f / 3.0f);
}

real_t Face3::get_area() const {
	return (vertex[0] - vertex[1]).cross(vertex[0] - vertex[2]).length();
}

ClockDirection Face3::get_clock_dir() const {
	Vector3 normal = (vertex[0] - vertex[1]).cross(vertex[0] - vertex[2]);
	return (normal.dot(vertex[0]) < 0) ? COUNTERCLOCKWISE : CLOCKWISE;
}

bool Face3::intersects_aabb(const AABB &p_aabb) const {
	// The triangle's own plane first: no corner on each side means no overlap.
	if (!p_aabb.intersects_plane(get_plane()))
		return false;

	// Then the box's axes.
	for (int i = 0; i < 3; i++) {
		real_t minv = vertex[0][i];
		real_t maxv = vertex[0][i];
		for (int j = 1; j < 3; j++) {
			if (vertex[j][i] < minv)
				minv = vertex[j][i];
			if (vertex[j][i] > maxv)
				maxv = vertex[j][i];
		}
		if (p_aabb.pos[i] > maxv || p_aabb.pos[i] + p_aabb.size[i] < minv)
			return false;
	}

	// Then the cross products of box edges and triangle edges.
	const Vector3 edge_norms[3] = {
		vertex[0] - vertex[1],
		vertex[1] - vertex[2],
		vertex[2] - vertex[0],
	};

	for (int i = 0; i < 12; i++) {
		Vector3 from, to;
		p_aabb.get_edge(i, from, to);
		Vector3 e1 = from - to;
		for (int j = 0; j < 3; j++) {
			Vector3 axis = e1.cross(edge_norms[j]);

			if (axis.length_squared() < 0.0001)
				continue; // coplanar edges give no axis
			axis.normalize();

			real_t minA, maxA, minB, maxB;
			project_range(axis, Transform(), minA, maxA);

			Vector3 half = p_aabb.size * 0.5f;
			real_t center = axis.dot(p_aabb.pos + half);
			real_t radius = Math::abs(axis.x) * half.x + Math::abs(axis.y) * half.y + Math::abs(axis.z) * half.z;
			minB = center - radius;
			maxB = center + radius;

			if (maxB < minA || minB > maxA)
				return false;
		}
	}
	return true;
}

void Face3::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	for (int i = 0; i < 3; i++) {
		Vector3 v = p_transform.xform(vertex[i]);
		real_t d = p_normal.dot(v);

		if (i == 0 || d > r_max)
			r_max = d;
		if (i == 0 || d < r_min)
			r_min = d;
	}
}

void Face3::get_support(const Vector3 &p_normal, const Transform &p_transform, Vector3 *r_vertices, int *r_count, int p_max) const {
	if (p_max <= 0)
		return;

	Vector3 n = p_transform.basis.xform_inv(p_normal);

	// The whole face, when it looks along the direction.
	if (get_plane().normal.dot(n) > 0.98) {
		*r_count = MIN(3, p_max);
		for (int i = 0; i < *r_count; i++)
			r_vertices[i] = p_transform.xform(vertex[i]);
		return;
	}

	real_t d0 = n.dot(vertex[0]);
	real_t d1 = n.dot(vertex[1]);
	real_t d2 = n.dot(vertex[2]);
	int vert_support_idx = (d2 > MAX(d0, d1)) ? 2 : (d1 > d0 ? 1 : 0);

	// An edge at the furthest corner, when it lies across the direction.
	for (int i = 0; i < 3; i++) {
		int next = (i + 1) % 3;
		if (i != vert_support_idx && next != vert_support_idx)
			continue;

		real_t dot = (vertex[i] - vertex[next]).normalized().dot(n);
		if (Math::abs(dot) < 0.05) {
			*r_count = MIN(2, p_max);
			for (int j = 0; j < *r_count; j++)
				r_vertices[j] = p_transform.xform(vertex[(j + i) % 3]);
			return;
		}
	}

	*r_count = 1;
	r_vertices[0] = p_transform.xform(vertex[vert_support_idx]);
}

Vector3 Face3::get_closest_point_to(const Vector3 &p_point) const {
	Vector3 edge0 = vertex[1] - vertex[0];
	Vector3 edge1 = vertex[2] - vertex[0];
	Vector3 v0 = vertex[0] - p_point;

	real_t a = edge0.dot(edge0);
	real_t b = edge0.dot(edge1);
	real_t c = edge1.dot(edge1);
	real_t d = edge0.dot(v0);
	real_t e = edge1.dot(v0);

	real_t det = a * c - b * b;
	real_t s = b * e - c * d;
	real_t t = b * d - a * e;

#define CLAMP01(m_v) CLAMP((m_v), 0.0f, 1.0f)

	if (s + t < det) {
		if (s < 0.f) {
			if (t < 0.f) {
				if (d < 0.f) {
					s = CLAMP01(-d / a);
					t = 0.f;
				} else {
					s = 0.f;
					t = CLAMP01(-e / c);
				}
			} else {
				s = 0.f;
				t = CLAMP01(-e / c);
			}
		} else if (t < 0.f) {
			s = CLAMP01(-d / a);
			t = 0.f;
		} else {
			s /= det;
			t /= det;
		}
	} else {
		if (s < 0.f) {
			real_t tmp0 = b + d;
			real_t tmp1 = c + e;
			if (tmp1 > tmp0) {
				real_t numer = tmp1 - tmp0;
				real_t denom = a - 2 * b + c;
				s = CLAMP01(numer / denom);
				t = 1 - s;
			} else {
				t = CLAMP01(-e / c);
				s = 0.f;
			}
		} else if (t < 0.f) {
			if (a + d > b + e) {
				real_t numer = c + e - b - d;
				real_t denom = a - 2 * b + c;
				s = CLAMP01(numer / denom);
				t = 1 - s;
			} else {
				s = CLAMP01(-d / a);
				t = 0.f;
			}
		} else {
			real_t numer = c + e - b - d;
			real_t denom = a - 2 * b + c;
			s = CLAMP01(numer / denom);
			t = 1.f - s;
		}
	}

#undef CLAMP01

	return vertex[0] + s * edge0 + t * edge1;
}

Face3::operator String() const {
	return String(vertex[0]) + ", " + String(vertex[1]) + ", " + String(vertex[2]);
}
