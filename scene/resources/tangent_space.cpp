/* Tangent-space generation. Each triangle gives a tangent and bitangent from
 * the derivatives of its positions along its texture coordinates; each corner
 * projects them into the plane of its normal and adds them, weighted by the
 * triangle's angle at that corner, to the sums of its group (the corners of
 * equal position, normal, texture coordinate and UV winding). A group's
 * tangent is its sum made orthogonal to the normal and normalised; its sign
 * says on which side of the normal-tangent plane the bitangents lie. */
#include "scene/resources/tangent_space.h"

#include <climits>

#include "core/hash_map.h"
#include "core/math/math_2d.h"
#include "core/math/vector3.h"
#include "core/vector.h"

namespace {

struct CornerKey {
	Vector3 position;
	Vector3 normal;
	Vector2 uv;
	int winding = 1; // 1 or -1: the sign of the face's texture-space area

	bool operator==(const CornerKey &p_b) const {
		return position == p_b.position && normal == p_b.normal && uv == p_b.uv && winding == p_b.winding;
	}
};

struct CornerKeyHasher {
	static uint32_t hash(const CornerKey &p_key) {
		const float parts[8] = { p_key.position.x, p_key.position.y, p_key.position.z, p_key.normal.x, p_key.normal.y, p_key.normal.z, p_key.uv.x, p_key.uv.y };
		uint32_t h = hash_djb2_one_32((uint32_t)p_key.winding);
		for (float part : parts)
			h = hash_djb2_one_32(hash_float_bits(part), h);
		return h;
	}
};

struct Corner {
	CornerKey key;
	int face = 0;
	int vert = 0;
	int group = 0;
};

struct Group {
	Vector3 tangent_sum;
	Vector3 bitangent_sum;
};

struct Triangle {
	int corner[3];
	Vector3 tangent; // unit, or zero for a triangle without texture-space area
	Vector3 bitangent;
};

Vector3 _unit_or_zero(const Vector3 &p_v) {
	real_t len = p_v.length();
	return len > 0 ? p_v / len : Vector3();
}

Vector3 _without_normal(const Vector3 &p_v, const Vector3 &p_unit_normal) {
	return p_v - p_unit_normal * p_unit_normal.dot(p_v);
}

real_t _corner_angle(const Vector3 &p_at, const Vector3 &p_a, const Vector3 &p_b) {
	Vector3 u = _unit_or_zero(p_a - p_at);
	Vector3 v = _unit_or_zero(p_b - p_at);
	if (u == Vector3() || v == Vector3())
		return 0;
	return Math::acos(CLAMP(u.dot(v), -1, 1));
}

/* Any unit vector orthogonal to the unit normal, for a group whose faces give no direction. */
Vector3 _some_tangent(const Vector3 &p_unit_normal) {
	if (p_unit_normal == Vector3())
		return Vector3(1, 0, 0);
	Vector3 axis = Math::abs(p_unit_normal.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
	return _unit_or_zero(_without_normal(axis, p_unit_normal));
}

void _frame_of(const Vector<Corner> &p_corners, Triangle &r_tri, real_t &r_area) {
	const CornerKey &k0 = p_corners[r_tri.corner[0]].key;
	const CornerKey &k1 = p_corners[r_tri.corner[1]].key;
	const CornerKey &k2 = p_corners[r_tri.corner[2]].key;
	Vector3 e1 = k1.position - k0.position;
	Vector3 e2 = k2.position - k0.position;
	Vector2 d1 = k1.uv - k0.uv;
	Vector2 d2 = k2.uv - k0.uv;
	r_area = d1.x * d2.y - d2.x * d1.y;
	r_tri.tangent = Vector3();
	r_tri.bitangent = Vector3();
	if (r_area == 0 || Math::is_nan(r_area) || Math::is_inf(r_area))
		return;
	r_tri.tangent = _unit_or_zero((e1 * d2.y - e2 * d1.y) / r_area);
	r_tri.bitangent = _unit_or_zero((e2 * d1.x - e1 * d2.x) / r_area);
}

} // namespace

bool genTangSpaceDefault(const SMikkTSpaceContext *p_context) {
	if (!p_context || !p_context->interface)
		return false;
	const SMikkTSpaceInterface &in = *p_context->interface;
	if (!in.get_num_faces || !in.get_num_vertices_of_face || !in.get_position || !in.get_normal || !in.get_tex_coord || !in.set_tspace_basic)
		return false;
	int face_count = in.get_num_faces(p_context);
	if (face_count < 0 || face_count > INT_MAX / 4)
		return false;

	// The corners of the used faces, and their triangles with each one's frame.
	Vector<Corner> corners;
	Vector<Triangle> triangles;
	for (int f = 0; f < face_count; f++) {
		int n = in.get_num_vertices_of_face(p_context, f);
		if (n != 3 && n != 4)
			continue;
		int base = corners.size();
		for (int v = 0; v < n; v++) {
			Corner c;
			float value[3];
			in.get_position(p_context, value, f, v);
			c.key.position = Vector3(value[0], value[1], value[2]);
			in.get_normal(p_context, value, f, v);
			c.key.normal = Vector3(value[0], value[1], value[2]);
			in.get_tex_coord(p_context, value, f, v);
			c.key.uv = Vector2(value[0], value[1]);
			c.face = f;
			c.vert = v;
			if (corners.push_back(c))
				return false;
		}
		real_t area = 0;
		for (int t = 0; t + 2 < n; t++) {
			Triangle tri = { { base, base + t + 1, base + t + 2 }, Vector3(), Vector3() };
			real_t part;
			_frame_of(corners, tri, part);
			area += part;
			if (triangles.push_back(tri))
				return false;
		}
		for (int v = 0; v < n; v++)
			corners[base + v].key.winding = area < 0 ? -1 : 1;
	}

	// Groups of equal corners.
	HashMap<CornerKey, int, CornerKeyHasher> group_of;
	Vector<Group> groups;
	for (int i = 0; i < corners.size(); i++) {
		Corner &c = corners[i];
		int *found = group_of.getptr(c.key);
		if (found) {
			c.group = *found;
			continue;
		}
		c.group = groups.size();
		group_of.set(c.key, c.group);
		if (groups.push_back(Group()))
			return false;
	}

	// Angle-weighted sums of each triangle's frame, seen from each corner's normal.
	for (int t = 0; t < triangles.size(); t++) {
		const Triangle &tri = triangles[t];
		if (tri.tangent == Vector3())
			continue;
		for (int k = 0; k < 3; k++) {
			const Corner &c = corners[tri.corner[k]];
			const Vector3 &a = corners[tri.corner[(k + 1) % 3]].key.position;
			const Vector3 &b = corners[tri.corner[(k + 2) % 3]].key.position;
			real_t angle = _corner_angle(c.key.position, a, b);
			Vector3 n = _unit_or_zero(c.key.normal);
			Group &g = groups[c.group];
			g.tangent_sum += _unit_or_zero(_without_normal(tri.tangent, n)) * angle;
			g.bitangent_sum += tri.bitangent * angle;
		}
	}

	for (int i = 0; i < corners.size(); i++) {
		const Corner &c = corners[i];
		const Group &g = groups[c.group];
		Vector3 n = _unit_or_zero(c.key.normal);
		Vector3 tangent = _unit_or_zero(_without_normal(g.tangent_sum, n));
		if (tangent == Vector3())
			tangent = _some_tangent(n);
		real_t side = n.cross(tangent).dot(g.bitangent_sum);
		float sign = side < 0 ? -1.0f : (side > 0 ? 1.0f : (float)c.key.winding);
		const float out[3] = { tangent.x, tangent.y, tangent.z };
		in.set_tspace_basic(p_context, out, sign, c.face, c.vert);
	}
	return true;
}
