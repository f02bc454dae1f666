/* Geometry queries, the 2D hull, the plane sets of simple solids and the
 * convex mesh built by clipping a large square in each plane by all the
 * others. Plane sets face outward. */
#include "core/math/geometry.h"

#include "core/map.h"

void Geometry::MeshData::optimize_vertices() {
	Map<int, int> vtx_remap;

	for (int i = 0; i < faces.size(); i++) {
		Face &face = faces[i];
		for (int j = 0; j < face.indices.size(); j++) {
			int idx = face.indices[j];
			if (!vtx_remap.has(idx)) {
				int ni = vtx_remap.size();
				vtx_remap[idx] = ni;
			}
			face.indices[j] = vtx_remap[idx];
		}
	}

	for (int i = 0; i < edges.size(); i++) {
		int a = edges[i].a;
		int b = edges[i].b;

		if (!vtx_remap.has(a)) {
			int ni = vtx_remap.size();
			vtx_remap[a] = ni;
		}
		if (!vtx_remap.has(b)) {
			int ni = vtx_remap.size();
			vtx_remap[b] = ni;
		}

		edges[i].a = vtx_remap[a];
		edges[i].b = vtx_remap[b];
	}

	Vector<Vector3> new_vertices;
	new_vertices.resize(vtx_remap.size());

	for (int i = 0; i < vertices.size(); i++) {
		const Map<int, int>::Element *E = vtx_remap.find(i);
		if (E)
			new_vertices[E->get()] = vertices[i];
	}

	vertices = new_vertices;
}

Vector2 Geometry::get_closest_point_to_segment_2d(const Vector2 &p_point, const Vector2 *p_segment) {
	Vector2 p = p_point - p_segment[0];
	Vector2 n = p_segment[1] - p_segment[0];
	real_t l = n.length();
	if (l < 1e-10)
		return p_segment[0]; // both ends are the same point
	n /= l;

	real_t d = n.dot(p);

	if (d <= 0.0f)
		return p_segment[0];
	else if (d >= l)
		return p_segment[1];
	else
		return p_segment[0] + n * d;
}

bool Geometry::segment_intersects_segment_2d(const Vector2 &p_from_a, const Vector2 &p_to_a, const Vector2 &p_from_b, const Vector2 &p_to_b, Vector2 *r_result) {
	// In a frame where segment a runs from (0, 0) to (1, 0).
	Vector2 B = p_to_a - p_from_a;
	Vector2 C = p_from_b - p_from_a;
	Vector2 D = p_to_b - p_from_a;

	real_t ABlen = B.dot(B);
	if (ABlen <= 0)
		return false;
	Vector2 Bn = B / ABlen;
	C = Vector2(C.x * Bn.x + C.y * Bn.y, C.y * Bn.x - C.x * Bn.y);
	D = Vector2(D.x * Bn.x + D.y * Bn.y, D.y * Bn.x - D.x * Bn.y);

	if ((C.y < 0 && D.y < 0) || (C.y >= 0 && D.y >= 0))
		return false; // both ends on one side

	real_t ABpos = D.x + (C.x - D.x) * D.y / (D.y - C.y);

	if (ABpos < 0 || ABpos > 1.0)
		return false;

	if (r_result)
		*r_result = p_from_a + B * ABpos;

	return true;
}

bool Geometry::segment_intersects_sphere(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_sphere_pos, real_t p_sphere_radius, Vector3 *r_res, Vector3 *r_norm) {
	Vector3 sphere_pos = p_sphere_pos - p_from;
	Vector3 rel = (p_to - p_from);
	real_t rel_l = rel.length();
	if (rel_l < CMP_EPSILON)
		return false; // both points are the same

	Vector3 normal = rel * (1.0 / rel_l);

	real_t sphere_d = normal.dot(sphere_pos);

	real_t ray_distance = sphere_pos.distance_to(normal * sphere_d);

	if (ray_distance >= p_sphere_radius)
		return false;

	real_t inters_d2 = p_sphere_radius * p_sphere_radius - ray_distance * ray_distance;
	real_t inters_d = sphere_d;

	if (inters_d2 >= CMP_EPSILON)
		inters_d -= Math::sqrt(inters_d2);

	// from inside does not count, nor does a hit past the end
	if (inters_d < 0 || inters_d > rel_l)
		return false;

	Vector3 result = p_from + normal * inters_d;

	if (r_res)
		*r_res = result;
	if (r_norm)
		*r_norm = (result - p_sphere_pos).normalized();

	return true;
}

/* Turn of O -> A -> B: positive for a left turn. Differences in single
 * precision, products in double. */
static _FORCE_INLINE_ double vec2_turn(const Vector2 &O, const Vector2 &A, const Vector2 &B) {
	return (double)(A.x - O.x) * (double)(B.y - O.y) - (double)(A.y - O.y) * (double)(B.x - O.x);
}

Vector<Vector2> Geometry::convex_hull_2d(Vector<Vector2> p_points) {
	int n = p_points.size();
	int k = 0;
	Vector<Vector2> hull;
	if (n == 0)
		return hull;
	if (hull.resize(2 * n) != OK)
		return Vector<Vector2>();

	if (n > 1)
		p_points.sort();

	const Vector2 *P = p_points.ptr();
	Vector2 *H = hull.ptr();
	if (!H)
		return Vector<Vector2>();

	// Lower chain.
	for (int i = 0; i < n; ++i) {
		while (k >= 2 && vec2_turn(H[k - 2], H[k - 1], P[i]) <= 0)
			k--;
		H[k++] = P[i];
	}

	// Upper chain.
	for (int i = n - 2, t = k + 1; i >= 0; i--) {
		while (k >= t && vec2_turn(H[k - 2], H[k - 1], P[i]) <= 0)
			k--;
		H[k++] = P[i];
	}

	hull.resize(k);
	return hull;
}

DVector<Plane> Geometry::build_box_planes(const Vector3 &p_extents) {
	DVector<Plane> planes;
	planes.push_back(Plane(Vector3(1, 0, 0), p_extents.x));
	planes.push_back(Plane(Vector3(-1, 0, 0), p_extents.x));
	planes.push_back(Plane(Vector3(0, 1, 0), p_extents.y));
	planes.push_back(Plane(Vector3(0, -1, 0), p_extents.y));
	planes.push_back(Plane(Vector3(0, 0, 1), p_extents.z));
	planes.push_back(Plane(Vector3(0, 0, -1), p_extents.z));
	return planes;
}

/* The direction of side p_index of p_sides around the axis. */
static _FORCE_INLINE_ Vector3 side_normal(int p_index, int p_sides, int p_axis) {
	double angle = p_index * ((1.0 / p_sides) * 6.283185307179586);
	Vector3 normal;
	normal[(p_axis + 1) % 3] = Math::cos(angle);
	normal[(p_axis + 2) % 3] = Math::sin(angle);
	return normal;
}

DVector<Plane> Geometry::build_cylinder_planes(real_t p_radius, real_t p_height, int p_sides, Vector3::Axis p_axis) {
	DVector<Plane> planes;

	for (int i = 0; i < p_sides; i++)
		planes.push_back(Plane(side_normal(i, p_sides, p_axis), p_radius));

	Vector3 axis;
	axis[p_axis] = 1.0;

	planes.push_back(Plane(axis, p_height * 0.5f));
	planes.push_back(Plane(-axis, p_height * 0.5f));

	return planes;
}

/* The rings shared by spheres and capsules: p_offset lifts the upper rings
 * along the axis (and their mirrors down). */
static DVector<Plane> build_ring_planes(real_t p_radius, real_t p_offset, int p_lats, int p_sides, int p_axis) {
	DVector<Plane> planes;
	if (p_sides <= 0)
		return planes;

	Vector3 axis;
	axis[p_axis] = 1.0;

	Vector3 axis_neg;
	axis_neg[(p_axis + 1) % 3] = 1.0;
	axis_neg[(p_axis + 2) % 3] = 1.0;
	axis_neg[p_axis] = -1.0;

	real_t lat_step = 1.0f / p_lats;

	for (int i = 0; i < p_sides; i++) {
		Vector3 normal = side_normal(i, p_sides, p_axis);
		planes.push_back(Plane(normal, p_radius));

		for (int j = 1; j <= p_lats; j++) {
			Vector3 angle = normal.linear_interpolate(axis, j * lat_step).normalized();
			Vector3 pos = axis * p_offset + angle * p_radius;
			planes.push_back(Plane(pos, angle));
			planes.push_back(Plane(pos * axis_neg, angle * axis_neg));
		}
	}

	return planes;
}

DVector<Plane> Geometry::build_sphere_planes(real_t p_radius, int p_lats, int p_lons, Vector3::Axis p_axis) {
	return build_ring_planes(p_radius, 0, p_lats, p_lons, p_axis);
}

DVector<Plane> Geometry::build_capsule_planes(real_t p_radius, real_t p_height, int p_sides, int p_lats, Vector3::Axis p_axis) {
	return build_ring_planes(p_radius, p_height * 0.5f, p_lats, p_sides, p_axis);
}

Geometry::MeshData Geometry::build_convex_mesh(const DVector<Plane> &p_planes) {
	MeshData mesh;

	static const real_t subplane_size = 1024.0;

	const int plane_count = p_planes.size();
	DVector<Plane>::Read planes = p_planes.read();

	for (int i = 0; i < plane_count; i++) {
		const Plane &p = planes[i];

		Vector3 ref = Vector3(0.0, 1.0, 0.0);
		if (Math::abs(p.normal.y) > 0.95)
			ref = Vector3(0.0, 0.0, 1.0);

		Vector3 right = p.normal.cross(ref).normalized();
		Vector3 up = p.normal.cross(right).normalized();

		Vector<Vector3> vertices;
		Vector3 center = p.get_any_point();
		// clockwise seen from outside
		vertices.push_back(center - up * subplane_size + right * subplane_size);
		vertices.push_back(center - up * subplane_size - right * subplane_size);
		vertices.push_back(center + up * subplane_size - right * subplane_size);
		vertices.push_back(center + up * subplane_size + right * subplane_size);

		for (int j = 0; j < plane_count; j++) {
			if (j == i)
				continue;

			const Plane &clip = planes[j];

			if (clip.normal.dot(p.normal) > 0.95)
				continue; // nearly the same direction: it cannot cut this face usefully

			if (vertices.size() < 3)
				break;

			Vector<Vector3> new_vertices;
			const int count = vertices.size();
			const Vector3 *v = vertices.ptr();

			for (int k = 0; k < count; k++) {
				const Vector3 &edge0_A = v[k];
				const Vector3 &edge1_A = v[(k + 1) % count];

				real_t dist0 = clip.distance_to(edge0_A);
				real_t dist1 = clip.distance_to(edge1_A);

				if (dist0 <= 0)
					new_vertices.push_back(edge0_A);

				if (dist0 * dist1 < 0) {
					// the edge crosses the clipping plane
					Vector3 rel = edge1_A - edge0_A;
					real_t den = clip.normal.dot(rel);
					if (Math::abs(den) < CMP_EPSILON)
						continue;
					real_t t = (clip.d - clip.normal.dot(edge0_A)) / den;
					new_vertices.push_back(edge0_A + rel * t);
				}
			}

			vertices = new_vertices;
		}

		if (vertices.size() < 3)
			continue;

		MeshData::Face face;
		face.plane = p;

		for (int j = 0; j < vertices.size(); j++) {
			int idx = -1;
			const Vector3 *mv = mesh.vertices.ptr();
			for (int k = 0; k < mesh.vertices.size(); k++) {
				if (mv[k].distance_to(vertices[j]) < 0.001) {
					idx = k;
					break;
				}
			}

			if (idx == -1) {
				idx = mesh.vertices.size();
				mesh.vertices.push_back(vertices[j]);
			}

			face.indices.push_back(idx);
		}

		mesh.faces.push_back(face);

		for (int j = 0; j < face.indices.size(); j++) {
			int a = face.indices[j];
			int b = face.indices[(j + 1) % face.indices.size()];

			bool found = false;
			for (int k = 0; k < mesh.edges.size(); k++) {
				const MeshData::Edge &e = mesh.edges[k];
				if ((e.a == a && e.b == b) || (e.a == b && e.b == a)) {
					found = true;
					break;
				}
			}

			if (found)
				continue;
			MeshData::Edge edge;
			edge.a = a;
			edge.b = b;
			mesh.edges.push_back(edge);
		}
	}

	return mesh;
}
