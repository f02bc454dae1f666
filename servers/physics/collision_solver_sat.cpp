#include "servers/physics/collision_solver_sat.h"

#include <utility>

#include "core/error_macros.h"
#include "servers/physics_common/collision_dispatch.h"

namespace {

// Most support points a shape hands the contact step per side, and most
// points the polygon clipper keeps.
constexpr int MAX_SUPPORTS = 16;
constexpr int max_clip = 32;

// Below this length a segment is a point.
constexpr double DEGENERATE_SEGMENT_LENGTH = 1e-10;
// Below this a contact direction is parallel to the other segment.
constexpr double PARALLEL_EPSILON = 1e-5;
// Below this in each component an axis is no direction (the up axis is
// tried instead); below this squared length a cross product of two edges
// gives no axis.
constexpr double NULL_AXIS_EPSILON = 1e-5;
constexpr double NULL_CROSS_EPSILON = 1e-5;
// Deeper than any overlap: the first axis tested replaces it.
constexpr double NO_DEPTH_YET = 1e15;

struct _CollectorCallback {
	ContactCallback contact_fn = nullptr;
	void *contact_data = nullptr;
	bool reversed = false;
	bool touching = false;
	Vector3 contact_normal;
	Vector3 *axis_hint = nullptr;

	_FORCE_INLINE_ void call(const Vector3 &p_point_A, const Vector3 &p_point_B) {
		if (reversed)
			contact_fn(p_point_B, p_point_A, contact_data);
		else
			contact_fn(p_point_A, p_point_B, contact_data);
	}
};

// Normalised, the zero vector staying zero.
_FORCE_INLINE_ Vector3 n(const Vector3 &p_v) {
	real_t l = p_v.length();
	if (l == 0)
		return Vector3();
	return p_v / l;
}

_FORCE_INLINE_ Vector3 closest_on_line(const Vector3 &p_point, const Vector3 &p_a, const Vector3 &p_b) {
	Vector3 dir = p_b - p_a;
	real_t l = dir.length();
	if ((double)l < DEGENERATE_SEGMENT_LENGTH)
		return p_a;
	dir /= l;
	return p_a + dir * dir.dot(p_point - p_a);
}

typedef void (*GenerateContactsFunc)(const Vector3 *, int, const Vector3 *, int, _CollectorCallback *);

void _generate_contacts_point_point(const Vector3 *p_points_A, int, const Vector3 *p_points_B, int, _CollectorCallback *p_callback) {
	p_callback->call(p_points_A[0], p_points_B[0]);
}

void _generate_contacts_point_edge(const Vector3 *p_points_A, int, const Vector3 *p_points_B, int, _CollectorCallback *p_callback) {
	p_callback->call(p_points_A[0], closest_on_line(p_points_A[0], p_points_B[0], p_points_B[1]));
}

_FORCE_INLINE_ Plane face_plane(const Vector3 *p_points) {
	Plane plane;
	plane.normal = n((p_points[0] - p_points[2]).cross(p_points[0] - p_points[1]));
	plane.d = plane.normal.dot(p_points[0]);
	return plane;
}

void _generate_contacts_point_face(const Vector3 *p_points_A, int, const Vector3 *p_points_B, int, _CollectorCallback *p_callback) {
	Plane plane = face_plane(p_points_B);
	const Vector3 &p = p_points_A[0];
	p_callback->call(p, p - plane.normal * (plane.normal.dot(p) - plane.d));
}

void _generate_contacts_edge_edge(const Vector3 *p_points_A, int, const Vector3 *p_points_B, int, _CollectorCallback *p_callback) {
	Vector3 rel_A = p_points_A[1] - p_points_A[0];
	Vector3 rel_B = p_points_B[1] - p_points_B[0];
	Vector3 c = rel_A.cross(rel_B).cross(rel_B);
	real_t denom = rel_A.dot(c);

	if (Math::abs((double)denom) < PARALLEL_EPSILON) {
		// Parallel: the two contacts bound the overlap of the two extents.
		Vector3 u = n(rel_A);
		Vector3 base_A = p_points_A[0] - u * u.dot(p_points_A[0]);
		Vector3 base_B = p_points_B[0] - u * u.dot(p_points_B[0]);
		real_t s[4] = { u.dot(p_points_A[0]), u.dot(p_points_A[1]), u.dot(p_points_B[0]), u.dot(p_points_B[1]) };
		for (int i = 1; i < 4; i++) {
			real_t v = s[i];
			int j = i;
			for (; j > 0 && s[j - 1] > v; j--)
				s[j] = s[j - 1];
			s[j] = v;
		}
		p_callback->call(base_A + u * s[1], base_B + u * s[1]);
		p_callback->call(base_A + u * s[2], base_B + u * s[2]);
		return;
	}

	real_t t = (c.dot(p_points_B[0]) - c.dot(p_points_A[0])) / denom;
	t = CLAMP(t, (real_t)0, (real_t)1);
	Vector3 closest_A = p_points_A[0] + rel_A * t;
	p_callback->call(closest_A, closest_on_line(closest_A, p_points_B[0], p_points_B[1]));
}

void _generate_contacts_face_face(const Vector3 *p_points_A, int p_point_count_A, const Vector3 *p_points_B, int p_point_count_B, _CollectorCallback *p_callback) {
	Vector3 clip_a[max_clip];
	Vector3 clip_b[max_clip];
	Vector3 *src = clip_a;
	Vector3 *dst = clip_b;
	int src_len = p_point_count_A;
	for (int i = 0; i < p_point_count_A; i++)
		src[i] = p_points_A[i];

	Plane plane_B = face_plane(p_points_B);

	for (int i = 0; i < p_point_count_B; i++) {
		const Vector3 &edge0 = p_points_B[i];
		const Vector3 &edge1 = p_points_B[(i + 1) % p_point_count_B];
		Vector3 clip_normal = n((edge0 - edge1).cross(plane_B.normal));
		real_t clip_d = clip_normal.dot(edge0);

		int dst_idx = 0;
		for (int j = 0; j < src_len; j++) {
			const Vector3 &p0 = src[j];
			const Vector3 &p1 = src[(j + 1) % src_len];
			real_t d0 = clip_normal.dot(p0) - clip_d;
			real_t d1 = clip_normal.dot(p1) - clip_d;
			if (d0 <= 0) {
				ERR_FAIL_COND(dst_idx >= max_clip);
				dst[dst_idx++] = p0;
			}
			// A clipped segment has a single edge.
			if (d0 * d1 < 0 && !(src_len == 2 && j != 0)) {
				ERR_FAIL_COND(dst_idx >= max_clip);
				Vector3 rel = p1 - p0;
				dst[dst_idx++] = p0 + rel * ((clip_d - clip_normal.dot(p0)) / clip_normal.dot(rel));
			}
		}
		Vector3 *swap = src;
		src = dst;
		dst = swap;
		src_len = dst_idx;
	}

	for (int i = 0; i < src_len; i++) {
		const Vector3 &p = src[i];
		Vector3 q = p - plane_B.normal * (plane_B.normal.dot(p) - plane_B.d);
		if (p_callback->contact_normal.dot(p) >= p_callback->contact_normal.dot(q))
			continue;
		p_callback->call(p, q);
	}
}

const GenerateContactsFunc generate_contacts_func_table[3][3] = {
	{ _generate_contacts_point_point, _generate_contacts_point_edge, _generate_contacts_point_face },
	{ nullptr, _generate_contacts_edge_edge, _generate_contacts_face_face },
	{ nullptr, nullptr, _generate_contacts_face_face },
};

void _generate_contacts_from_supports(const Vector3 *p_points_A, int p_point_count_A, const Vector3 *p_points_B, int p_point_count_B, _CollectorCallback *p_callback) {
	// A side with no support point (an empty hull) has no feature to pair.
	if (p_point_count_A < 1 || p_point_count_B < 1)
		return;
	if (p_point_count_A > p_point_count_B) {
		std::swap(p_points_A, p_points_B);
		std::swap(p_point_count_A, p_point_count_B);
		p_callback->reversed = !p_callback->reversed;
		p_callback->contact_normal = -p_callback->contact_normal;
	}
	int pc_A = MIN(p_point_count_A, 3);
	int pc_B = MIN(p_point_count_B, 3);
	GenerateContactsFunc contacts_func = generate_contacts_func_table[pc_A - 1][pc_B - 1];
	ERR_FAIL_COND(!contacts_func);
	contacts_func(p_points_A, p_point_count_A, p_points_B, p_point_count_B, p_callback);
}

template <class ShapeA, class ShapeB, bool use_margins>
class SatAxisTester {
	const ShapeA *shape_A;
	const ShapeB *shape_B;
	const Transform &transform_A;
	const Transform &transform_B;
	real_t min_depth = NO_DEPTH_YET;
	Vector3 min_depth_axis;
	_CollectorCallback *callback;
	real_t margin_A;
	real_t margin_B;

public:
	SatAxisTester(const ShapeA *p_shape_A, const Transform &p_transform_A, const ShapeB *p_shape_B, const Transform &p_transform_B, _CollectorCallback *p_callback, real_t p_margin_A, real_t p_margin_B)
	    : shape_A(p_shape_A), shape_B(p_shape_B), transform_A(p_transform_A), transform_B(p_transform_B), callback(p_callback), margin_A(p_margin_A), margin_B(p_margin_B) {}

	_FORCE_INLINE_ bool check_hint_axis() {
		if (callback && callback->axis_hint && *callback->axis_hint != Vector3())
			return check_axis(*callback->axis_hint);
		return true;
	}

	_FORCE_INLINE_ bool check_axis(const Vector3 &p_axis) {
		Vector3 axis = p_axis;
		if (Math::abs((double)axis.x) < NULL_AXIS_EPSILON && Math::abs((double)axis.y) < NULL_AXIS_EPSILON && Math::abs((double)axis.z) < NULL_AXIS_EPSILON)
			axis = Vector3(0, 1, 0);

		real_t min_A, max_A, min_B, max_B;
		shape_A->project_range(axis, transform_A, min_A, max_A);
		shape_B->project_range(axis, transform_B, min_B, max_B);
		if (use_margins) {
			min_A -= margin_A;
			max_A += margin_A;
			min_B -= margin_B;
			max_B += margin_B;
		}

		real_t half = (real_t)((max_A - min_A) * 0.5);
		real_t centre = (real_t)((min_A + max_A) * 0.5);
		real_t dmin = (real_t)(min_B - half) - centre;
		real_t dmax = (real_t)(max_B + half) - centre;
		if (dmin > 0 || dmax < 0)
			return false;

		dmin = Math::abs(dmin);
		if (dmax < dmin) {
			if (dmax < min_depth) {
				min_depth = dmax;
				min_depth_axis = axis;
			}
		} else if (dmin < min_depth) {
			min_depth = dmin;
			min_depth_axis = -axis;
		}
		return true;
	}

	_FORCE_INLINE_ void emit_contacts() {
		if (min_depth_axis == Vector3())
			return;
		if (!callback->contact_fn) {
			callback->touching = true;
			if (callback->axis_hint)
				*callback->axis_hint = min_depth_axis;
			return;
		}

		Vector3 supports_A[MAX_SUPPORTS];
		Vector3 supports_B[MAX_SUPPORTS];
		int support_count_A = 0;
		int support_count_B = 0;

		shape_A->get_supports(n(transform_A.basis.xform_inv(-min_depth_axis)), MAX_SUPPORTS, supports_A, support_count_A);
		for (int i = 0; i < support_count_A; i++) {
			supports_A[i] = transform_A.xform(supports_A[i]);
			if (use_margins)
				supports_A[i] -= min_depth_axis * margin_A;
		}
		shape_B->get_supports(n(transform_B.basis.xform_inv(min_depth_axis)), MAX_SUPPORTS, supports_B, support_count_B);
		for (int i = 0; i < support_count_B; i++) {
			supports_B[i] = transform_B.xform(supports_B[i]);
			if (use_margins)
				supports_B[i] += min_depth_axis * margin_B;
		}

		callback->contact_normal = min_depth_axis;
		if (callback->axis_hint)
			*callback->axis_hint = min_depth_axis;
		_generate_contacts_from_supports(supports_A, support_count_A, supports_B, support_count_B, callback);
		callback->touching = true;
	}
};

// The box corner facing p_dir (a difference measured from the box's origin);
// a product of exactly 0 takes the positive sign.
_FORCE_INLINE_ Vector3 box_corner(const BoxShapeSW *p_box, const Transform &p_transform, const Vector3 &p_dir) {
	Vector3 he = p_box->get_half_extents();
	Vector3 local(
	        p_transform.basis.get_axis(0).dot(p_dir) < 0 ? -he.x : he.x,
	        p_transform.basis.get_axis(1).dot(p_dir) < 0 ? -he.y : he.y,
	        p_transform.basis.get_axis(2).dot(p_dir) < 0 ? -he.z : he.z);
	return p_transform.xform(local);
}

// The eight corners, x sign outermost, each sign -1 before +1.
_FORCE_INLINE_ void box_corners(const BoxShapeSW *p_box, const Transform &p_transform, Vector3 *r_corners) {
	Vector3 he = p_box->get_half_extents();
	int k = 0;
	for (int i = -1; i <= 1; i += 2)
		for (int j = -1; j <= 1; j += 2)
			for (int l = -1; l <= 1; l += 2)
				r_corners[k++] = p_transform.xform(Vector3(he.x * i, he.y * j, he.z * l));
}

_FORCE_INLINE_ Vector3 capsule_half_axis(const CapsuleShapeSW *p_capsule, const Transform &p_transform) {
	return p_transform.basis.get_axis(2) * (p_capsule->get_height() * 0.5f);
}

// The face's vertices in world space.
_FORCE_INLINE_ void face_vertices(const FaceShapeSW *p_face, const Transform &p_transform, Vector3 *r_w) {
	for (int i = 0; i < 3; i++)
		r_w[i] = p_transform.xform(p_face->vertex[i]);
}

_FORCE_INLINE_ Vector3 face_normal(const Vector3 *p_w) {
	return n((p_w[0] - p_w[2]).cross(p_w[0] - p_w[1]));
}

_FORCE_INLINE_ Vector3 mesh_face_axis(const Geometry::MeshData::Face &p_face, const Transform &p_transform) {
	return n(p_transform.basis.xform(p_face.plane.normal));
}

#define PAIR_ARGS const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b, _CollectorCallback *p_collector, real_t p_margin_a, real_t p_margin_b

template <bool withMargin>
void _collision_sphere_sphere(PAIR_ARGS) {
	const SphereShapeSW *sphere_A = static_cast<const SphereShapeSW *>(p_a);
	const SphereShapeSW *sphere_B = static_cast<const SphereShapeSW *>(p_b);
	SatAxisTester<SphereShapeSW, SphereShapeSW, withMargin> tester(sphere_A, p_transform_a, sphere_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!tester.check_hint_axis())
		return;
	if (!tester.check_axis(n(p_transform_a.origin - p_transform_b.origin)))
		return;
	tester.emit_contacts();
}

template <bool withMargin>
void _collision_sphere_box(PAIR_ARGS) {
	const SphereShapeSW *sphere_A = static_cast<const SphereShapeSW *>(p_a);
	const BoxShapeSW *box_B = static_cast<const BoxShapeSW *>(p_b);
	SatAxisTester<SphereShapeSW, BoxShapeSW, withMargin> tester(sphere_A, p_transform_a, box_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!tester.check_hint_axis())
		return;
	for (int i = 0; i < 3; i++)
		if (!tester.check_axis(n(p_transform_b.basis.get_axis(i))))
			return;
	Vector3 corner = box_corner(box_B, p_transform_b, p_transform_a.origin - p_transform_b.origin);
	Vector3 p = n(p_transform_a.origin - corner);
	if (!tester.check_axis(p))
		return;
	for (int i = 0; i < 3; i++) {
		Vector3 c = p_transform_b.basis.get_axis(i);
		if (!tester.check_axis(n(p.cross(c).cross(c))))
			return;
	}
	tester.emit_contacts();
}

template <bool withMargin>
void _collision_sphere_capsule(PAIR_ARGS) {
	const SphereShapeSW *sphere_A = static_cast<const SphereShapeSW *>(p_a);
	const CapsuleShapeSW *capsule_B = static_cast<const CapsuleShapeSW *>(p_b);
	SatAxisTester<SphereShapeSW, CapsuleShapeSW, withMargin> tester(sphere_A, p_transform_a, capsule_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!tester.check_hint_axis())
		return;
	Vector3 h = capsule_half_axis(capsule_B, p_transform_b);
	if (!tester.check_axis(n(p_transform_b.origin + h - p_transform_a.origin)))
		return;
	if (!tester.check_axis(n(p_transform_b.origin - h - p_transform_a.origin)))
		return;
	if (!tester.check_axis(n((p_transform_a.origin - p_transform_b.origin).cross(h).cross(h))))
		return;
	tester.emit_contacts();
}

template <bool withMargin>
void _collision_sphere_convex_polygon(PAIR_ARGS) {
	const SphereShapeSW *sphere_A = static_cast<const SphereShapeSW *>(p_a);
	const ConvexPolygonShapeSW *convex_B = static_cast<const ConvexPolygonShapeSW *>(p_b);
	SatAxisTester<SphereShapeSW, ConvexPolygonShapeSW, withMargin> tester(sphere_A, p_transform_a, convex_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!tester.check_hint_axis())
		return;
	const Geometry::MeshData &mesh = convex_B->get_mesh();
	const Geometry::MeshData::Face *faces = mesh.faces.ptr();
	const Geometry::MeshData::Edge *edges = mesh.edges.ptr();
	const Vector3 *vertices = mesh.vertices.ptr();
	for (int i = 0; i < mesh.faces.size(); i++)
		if (!tester.check_axis(mesh_face_axis(faces[i], p_transform_b)))
			return;
	for (int i = 0; i < mesh.edges.size(); i++) {
		Vector3 p1 = p_transform_b.xform(vertices[edges[i].a]);
		Vector3 p2 = p_transform_b.xform(vertices[edges[i].b]);
		Vector3 d1 = p2 - p1;
		Vector3 d2 = p2 - p_transform_a.origin;
		if (!tester.check_axis(n(d1.cross(d2).cross(d1))))
			return;
	}
	for (int i = 0; i < mesh.vertices.size(); i++)
		if (!tester.check_axis(n(p_transform_a.origin - p_transform_b.xform(vertices[i]))))
			return;
	tester.emit_contacts();
}

template <bool withMargin>
void _collision_sphere_face(PAIR_ARGS) {
	const SphereShapeSW *sphere_A = static_cast<const SphereShapeSW *>(p_a);
	const FaceShapeSW *face_B = static_cast<const FaceShapeSW *>(p_b);
	SatAxisTester<SphereShapeSW, FaceShapeSW, withMargin> tester(sphere_A, p_transform_a, face_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	Vector3 w[3];
	face_vertices(face_B, p_transform_b, w);
	if (!tester.check_axis(face_normal(w)))
		return;
	for (int i = 0; i < 3; i++) {
		Vector3 d = w[i] - p_transform_a.origin;
		if (!tester.check_axis(n(d)))
			return;
		Vector3 e = w[(i + 1) % 3] - w[i];
		if (!tester.check_axis(n(d.cross(e).cross(e))))
			return;
	}
	tester.emit_contacts();
}

template <bool withMargin>
void _collision_box_box(PAIR_ARGS) {
	const BoxShapeSW *box_A = static_cast<const BoxShapeSW *>(p_a);
	const BoxShapeSW *box_B = static_cast<const BoxShapeSW *>(p_b);
	SatAxisTester<BoxShapeSW, BoxShapeSW, withMargin> tester(box_A, p_transform_a, box_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!tester.check_hint_axis())
		return;
	for (int i = 0; i < 3; i++)
		if (!tester.check_axis(n(p_transform_a.basis.get_axis(i))))
			return;
	for (int i = 0; i < 3; i++)
		if (!tester.check_axis(n(p_transform_b.basis.get_axis(i))))
			return;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			Vector3 x = p_transform_a.basis.get_axis(i).cross(p_transform_b.basis.get_axis(j));
			if ((double)x.length_squared() < NULL_CROSS_EPSILON)
				continue;
			if (!tester.check_axis(n(x)))
				return;
		}
	}
	if (withMargin) {
		Vector3 d = box_corner(box_A, p_transform_a, p_transform_b.origin - p_transform_a.origin) - box_corner(box_B, p_transform_b, p_transform_a.origin - p_transform_b.origin);
		if (!tester.check_axis(n(d)))
			return;
		for (int i = 0; i < 3; i++) {
			Vector3 ca = p_transform_a.basis.get_axis(i);
			if (!tester.check_axis(n(d.cross(ca).cross(ca))))
				return;
			Vector3 cb = p_transform_b.basis.get_axis(i);
			if (!tester.check_axis(n(d.cross(cb).cross(cb))))
				return;
		}
	}
	tester.emit_contacts();
}

template <bool withMargin>
void _collision_box_capsule(PAIR_ARGS) {
	const BoxShapeSW *box_A = static_cast<const BoxShapeSW *>(p_a);
	const CapsuleShapeSW *capsule_B = static_cast<const CapsuleShapeSW *>(p_b);
	SatAxisTester<BoxShapeSW, CapsuleShapeSW, withMargin> tester(box_A, p_transform_a, capsule_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!tester.check_hint_axis())
		return;
	// The face axes as they are: a scaled box deepens them by its scale.
	for (int i = 0; i < 3; i++)
		if (!tester.check_axis(p_transform_a.basis.get_axis(i)))
			return;
	Vector3 u = n(p_transform_b.basis.get_axis(2));
	for (int i = 0; i < 3; i++) {
		Vector3 x = p_transform_a.basis.get_axis(i).cross(u);
		if ((double)x.length_squared() < NULL_CROSS_EPSILON)
			continue;
		if (!tester.check_axis(n(x)))
			return;
	}
	Vector3 corners[8];
	box_corners(box_A, p_transform_a, corners);
	for (int i = 0; i < 8; i++) {
		Vector3 r = corners[i] - p_transform_b.origin;
		if (!tester.check_axis(n(r - u * u.dot(r))))
			return;
	}
	Vector3 h = capsule_half_axis(capsule_B, p_transform_b);
	for (int k = 0; k < 2; k++) {
		Vector3 ball = k == 0 ? p_transform_b.origin + h : p_transform_b.origin - h;
		Vector3 p = n(ball - box_corner(box_A, p_transform_a, ball - p_transform_a.origin));
		if (!tester.check_axis(p))
			return;
		for (int j = 0; j < 3; j++) {
			Vector3 c = p_transform_a.basis.get_axis(j);
			if (!tester.check_axis(n(p.cross(c).cross(c))))
				return;
		}
	}
	tester.emit_contacts();
}

template <bool withMargin>
void _collision_box_convex_polygon(PAIR_ARGS) {
	const BoxShapeSW *box_A = static_cast<const BoxShapeSW *>(p_a);
	const ConvexPolygonShapeSW *convex_B = static_cast<const ConvexPolygonShapeSW *>(p_b);
	SatAxisTester<BoxShapeSW, ConvexPolygonShapeSW, withMargin> tester(box_A, p_transform_a, convex_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!tester.check_hint_axis())
		return;
	const Geometry::MeshData &mesh = convex_B->get_mesh();
	const Geometry::MeshData::Face *faces = mesh.faces.ptr();
	const Geometry::MeshData::Edge *edges = mesh.edges.ptr();
	const Vector3 *vertices = mesh.vertices.ptr();
	for (int i = 0; i < 3; i++)
		if (!tester.check_axis(n(p_transform_a.basis.get_axis(i))))
			return;
	for (int i = 0; i < mesh.faces.size(); i++)
		if (!tester.check_axis(mesh_face_axis(faces[i], p_transform_b)))
			return;
	for (int i = 0; i < 3; i++) {
		Vector3 c = p_transform_a.basis.get_axis(i);
		for (int j = 0; j < mesh.edges.size(); j++) {
			Vector3 e = p_transform_b.basis.xform(vertices[edges[j].a] - vertices[edges[j].b]);
			if (!tester.check_axis(n(c.cross(e))))
				return;
		}
	}
	if (withMargin) {
		for (int v = 0; v < mesh.vertices.size(); v++) {
			Vector3 w = p_transform_b.xform(vertices[v]);
			Vector3 d = box_corner(box_A, p_transform_a, w - p_transform_a.origin) - w;
			if (!tester.check_axis(n(d)))
				return;
			for (int i = 0; i < 3; i++) {
				Vector3 c = p_transform_a.basis.get_axis(i);
				if (!tester.check_axis(n(d.cross(c).cross(c))))
					return;
			}
		}
		Vector3 corners[8];
		box_corners(box_A, p_transform_a, corners);
		for (int k = 0; k < 8; k++) {
			for (int j = 0; j < mesh.edges.size(); j++) {
				Vector3 p1 = p_transform_b.xform(vertices[edges[j].a]);
				Vector3 p2 = p_transform_b.xform(vertices[edges[j].b]);
				Vector3 e = p2 - p1;
				if (!tester.check_axis(n((corners[k] - p2).cross(e).cross(e))))
					return;
			}
		}
	}
	tester.emit_contacts();
}

template <bool withMargin>
void _collision_box_face(PAIR_ARGS) {
	const BoxShapeSW *box_A = static_cast<const BoxShapeSW *>(p_a);
	const FaceShapeSW *face_B = static_cast<const FaceShapeSW *>(p_b);
	SatAxisTester<BoxShapeSW, FaceShapeSW, withMargin> tester(box_A, p_transform_a, face_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	Vector3 w[3];
	face_vertices(face_B, p_transform_b, w);
	if (!tester.check_axis(face_normal(w)))
		return;
	for (int i = 0; i < 3; i++)
		if (!tester.check_axis(n(p_transform_a.basis.get_axis(i))))
			return;
	for (int i = 0; i < 3; i++) {
		Vector3 e = w[i] - w[(i + 1) % 3];
		for (int j = 0; j < 3; j++)
			if (!tester.check_axis(n(e.cross(p_transform_a.basis.get_axis(j)))))
				return;
	}
	if (withMargin) {
		for (int i = 0; i < 3; i++) {
			Vector3 d = box_corner(box_A, p_transform_a, w[i] - p_transform_a.origin) - w[i];
			if (!tester.check_axis(n(d)))
				return;
			for (int j = 0; j < 3; j++) {
				Vector3 c = p_transform_a.basis.get_axis(j);
				if (!tester.check_axis(n(d.cross(c).cross(c))))
					return;
			}
		}
		Vector3 corners[8];
		box_corners(box_A, p_transform_a, corners);
		for (int k = 0; k < 8; k++) {
			for (int i = 0; i < 3; i++) {
				Vector3 e = w[(i + 1) % 3] - w[i];
				if (!tester.check_axis(n((corners[k] - w[(i + 1) % 3]).cross(e).cross(e))))
					return;
			}
		}
	}
	tester.emit_contacts();
}

template <bool withMargin>
void _collision_capsule_capsule(PAIR_ARGS) {
	const CapsuleShapeSW *capsule_A = static_cast<const CapsuleShapeSW *>(p_a);
	const CapsuleShapeSW *capsule_B = static_cast<const CapsuleShapeSW *>(p_b);
	SatAxisTester<CapsuleShapeSW, CapsuleShapeSW, withMargin> tester(capsule_A, p_transform_a, capsule_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!tester.check_hint_axis())
		return;
	Vector3 hA = capsule_half_axis(capsule_A, p_transform_a);
	Vector3 hB = capsule_half_axis(capsule_B, p_transform_b);
	Vector3 A1 = p_transform_a.origin + hA, A2 = p_transform_a.origin - hA;
	Vector3 B1 = p_transform_b.origin + hB, B2 = p_transform_b.origin - hB;
	const Vector3 axes[9] = {
		n(A1 - B1), n(A1 - B2), n(A2 - B1), n(A2 - B2),
		n((A1 - B1).cross(hA).cross(hA)), n((A1 - B2).cross(hA).cross(hA)),
		n((B1 - A1).cross(hB).cross(hB)), n((B1 - A2).cross(hB).cross(hB)),
		n(hA.cross(hB))
	};
	for (int i = 0; i < 9; i++)
		if (!tester.check_axis(axes[i]))
			return;
	tester.emit_contacts();
}

template <bool withMargin>
void _collision_capsule_convex_polygon(PAIR_ARGS) {
	const CapsuleShapeSW *capsule_A = static_cast<const CapsuleShapeSW *>(p_a);
	const ConvexPolygonShapeSW *convex_B = static_cast<const ConvexPolygonShapeSW *>(p_b);
	SatAxisTester<CapsuleShapeSW, ConvexPolygonShapeSW, withMargin> tester(capsule_A, p_transform_a, convex_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!tester.check_hint_axis())
		return;
	const Geometry::MeshData &mesh = convex_B->get_mesh();
	const Geometry::MeshData::Face *faces = mesh.faces.ptr();
	const Geometry::MeshData::Edge *edges = mesh.edges.ptr();
	const Vector3 *vertices = mesh.vertices.ptr();
	for (int i = 0; i < mesh.faces.size(); i++)
		if (!tester.check_axis(mesh_face_axis(faces[i], p_transform_b)))
			return;
	Vector3 c2 = p_transform_a.basis.get_axis(2);
	for (int i = 0; i < mesh.edges.size(); i++) {
		Vector3 e = p_transform_b.basis.xform(vertices[edges[i].a] - vertices[edges[i].b]);
		if (!tester.check_axis(n(e.cross(c2))))
			return;
	}
	Vector3 h = capsule_half_axis(capsule_A, p_transform_a);
	for (int k = 0; k < 2; k++) {
		Vector3 ball = k == 0 ? p_transform_a.origin + h : p_transform_a.origin - h;
		for (int i = 0; i < mesh.edges.size(); i++) {
			Vector3 e = p_transform_b.basis.xform(vertices[edges[i].a] - vertices[edges[i].b]);
			if (!tester.check_axis(n((ball - p_transform_b.xform(vertices[edges[i].a])).cross(e).cross(e))))
				return;
		}
	}
	tester.emit_contacts();
}

template <bool withMargin>
void _collision_capsule_face(PAIR_ARGS) {
	const CapsuleShapeSW *capsule_A = static_cast<const CapsuleShapeSW *>(p_a);
	const FaceShapeSW *face_B = static_cast<const FaceShapeSW *>(p_b);
	SatAxisTester<CapsuleShapeSW, FaceShapeSW, withMargin> tester(capsule_A, p_transform_a, face_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	Vector3 w[3];
	face_vertices(face_B, p_transform_b, w);
	if (!tester.check_axis(face_normal(w)))
		return;
	Vector3 h = capsule_half_axis(capsule_A, p_transform_a);
	for (int i = 0; i < 3; i++) {
		Vector3 e = w[i] - w[(i + 1) % 3];
		if (!tester.check_axis(n(e.cross(h))))
			return;
		if (!tester.check_axis(n((p_transform_a.origin - w[i]).cross(h).cross(h))))
			return;
		for (int k = 0; k < 2; k++) {
			Vector3 ball = k == 0 ? p_transform_a.origin + h : p_transform_a.origin - h;
			Vector3 d = ball - w[i];
			if (!tester.check_axis(n(d)))
				return;
			if (!tester.check_axis(n(d.cross(e).cross(e))))
				return;
		}
	}
	tester.emit_contacts();
}

// How far a basis may be from a rotation (squared column lengths from 1,
// products of two columns from 0) for the hull pair test to measure in the
// first hull's space.
constexpr double HULL_ROTATION_EPSILON = 1e-4;
// Axes whose separation is this far (times the two hulls' sizes) from the
// largest are all measured again as the full test measures them, in its order:
// near ties are then broken as the full test breaks them.
constexpr double HULL_AXIS_WINDOW = 1e-5;
constexpr int MAX_HULL_AXES = 16;
// Edges closer to parallel than this (squared sine) give no axis of their own:
// the faces beside them give the same one.
constexpr double HULL_PARALLEL_EDGES = 1e-8;
// The second hull's edges are turned into the first hull's space this many
// at a time, on the stack.
constexpr int HULL_EDGE_CHUNK = 64;

_FORCE_INLINE_ bool is_rotation(const Matrix3 &p_basis) {
	for (int i = 0; i < 3; i++) {
		Vector3 c = p_basis.get_axis(i);
		if (Math::abs((double)c.length_squared() - 1) > HULL_ROTATION_EPSILON)
			return false;
		if (Math::abs((double)c.dot(p_basis.get_axis((i + 1) % 3))) > HULL_ROTATION_EPSILON)
			return false;
	}
	return true;
}

// Faces up to this many per hull keep their witness point on the stack; the
// edges of faces past it are never passed over.
constexpr int HULL_WITNESS_FACES = 256;

/* Whether p_witness lies below both planes through p_point with normals
 * p_n1 and p_n2, its height above each under p_floor: then its height above
 * the plane through p_point along any unit axis between the two normals is
 * under p_floor too, and so is the least height of the witness's hull. */
_FORCE_INLINE_ bool below_both(const Vector3 &p_witness, const Vector3 &p_point, const Vector3 &p_n1, const Vector3 &p_n2, real_t p_floor) {
	Vector3 rel = p_witness - p_point;
	real_t higher = MAX(p_n1.dot(rel), p_n2.dot(rel));
	return higher < 0 && higher < p_floor;
}

enum HullAxisKind {
	HULL_AXIS_FACE_A,
	HULL_AXIS_FACE_B,
	HULL_AXIS_EDGES,
};

/* An axis of the hull pair test: a face of either hull, or an edge of each. */
struct HullAxis {
	int kind;
	int a;
	int b;
	real_t separation;

	bool precedes(const HullAxis &p_other) const {
		if (kind != p_other.kind)
			return kind < p_other.kind;
		return a != p_other.a ? a < p_other.a : b < p_other.b;
	}
};

/* The axes whose separation is within the window of the largest so far. */
struct HullAxisList {
	HullAxis axes[MAX_HULL_AXES];
	int count = 0;
	real_t best = -NO_DEPTH_YET;
	real_t window = 0;

	_FORCE_INLINE_ void offer(int p_kind, int p_a, int p_b, real_t p_separation) {
		if (!(p_separation >= best - window))
			return;
		if (p_separation > best) {
			best = p_separation;
			int kept = 0;
			for (int i = 0; i < count; i++)
				if (axes[i].separation >= best - window)
					axes[kept++] = axes[i];
			count = kept;
		}
		if (count < MAX_HULL_AXES)
			axes[count++] = HullAxis{ p_kind, p_a, p_b, p_separation };
	}
};

/* The world axis the full test forms for p_axis. */
Vector3 hull_world_axis(const HullAxis &p_axis, const Geometry::MeshData &p_mesh_A, const Transform &p_transform_a, const Geometry::MeshData &p_mesh_B, const Transform &p_transform_b) {
	if (p_axis.kind == HULL_AXIS_FACE_A)
		return mesh_face_axis(p_mesh_A.faces[p_axis.a], p_transform_a);
	if (p_axis.kind == HULL_AXIS_FACE_B)
		return mesh_face_axis(p_mesh_B.faces[p_axis.b], p_transform_b);
	const Geometry::MeshData::Edge &edge_A = p_mesh_A.edges[p_axis.a];
	const Geometry::MeshData::Edge &edge_B = p_mesh_B.edges[p_axis.b];
	Vector3 e1 = p_transform_a.basis.xform(p_mesh_A.vertices[edge_A.a] - p_mesh_A.vertices[edge_A.b]);
	Vector3 e2 = p_transform_b.basis.xform(p_mesh_B.vertices[edge_B.a] - p_mesh_B.vertices[edge_B.b]);
	return n(e1.cross(e2));
}

/* The face and edge axes of two closed hulls under rotations, for p_tester:
 * false when an axis separates the hulls by more than p_limit (the two
 * margins). The separations are measured in hull A's space from support
 * points, so each face costs at most one support search of the other hull.
 * Of the edge pairs only those whose arcs cross on the sphere of directions
 * (A's faces' normals against B's reversed) bound the hulls' difference, and
 * only they can give the least overlap; each gives its separation from its
 * two edges alone, and those that may lead are measured whole. The axes near
 * the best are handed to p_tester as the full test forms them, which then
 * measures them as it measures every axis. */
template <class Tester>
bool test_hull_pair_axes(Tester &p_tester, const ConvexPolygonShapeSW *p_A, const Transform &p_transform_a, const ConvexPolygonShapeSW *p_B, const Transform &p_transform_b, real_t p_limit, real_t &r_best) {
	const Geometry::MeshData &mesh_A = p_A->get_mesh();
	const Geometry::MeshData &mesh_B = p_B->get_mesh();
	const Geometry::MeshData::Face *faces_A = mesh_A.faces.ptr();
	const Geometry::MeshData::Face *faces_B = mesh_B.faces.ptr();
	const ConvexPolygonShapeSW::HullEdge *edges_A = p_A->get_hull_edges().ptr();
	const ConvexPolygonShapeSW::HullEdge *edges_B = p_B->get_hull_edges().ptr();
	int edge_count_A = p_A->get_hull_edges().size();
	int edge_count_B = p_B->get_hull_edges().size();

	// B's space to A's.
	Matrix3 rot = p_transform_a.basis.transposed() * p_transform_b.basis;
	Vector3 origin = p_transform_a.basis.xform_inv(p_transform_b.origin - p_transform_a.origin);

	HullAxisList list;
	list.window = (real_t)(HULL_AXIS_WINDOW * (p_A->get_aabb().size.length() + p_B->get_aabb().size.length()));

	// Each face keeps a witness, a point of the other hull, for the bounds
	// that pass over edges below: its support point when searched. Any point
	// of the other hull bounds a face's separation from above; a face that
	// the other hull's centroid or the first face's support point already
	// puts below the best so far keeps that point and needs no search. The
	// face the centroid puts highest goes first, to set the best.
	int face_count_A = mesh_A.faces.size();
	int face_count_B = mesh_B.faces.size();
	Vector3 witness_A[HULL_WITNESS_FACES];
	Vector3 witness_B[HULL_WITNESS_FACES];
	const Vector3 *vertices_A = mesh_A.vertices.ptr();
	const Vector3 *vertices_B = mesh_B.vertices.ptr();
	const Vector3 centroid_B = rot.xform(p_B->get_centroid()) + origin;
	const Vector3 centroid_A = p_A->get_centroid();

	// A's faces in A's space; B's in B's, with A's centroid and B's witnesses
	// there too, so that B's edges are passed over without turning them.
	const Vector3 centroid_A_in_B = rot.xform_inv(centroid_A - origin);
	real_t bounds[HULL_WITNESS_FACES];
	int seed = 0;
	real_t seed_bound = -NO_DEPTH_YET;
	for (int i = 0; i < face_count_A; i++) {
		real_t bound = faces_A[i].plane.distance_to(centroid_B);
		if (i < HULL_WITNESS_FACES)
			bounds[i] = bound;
		if (bound > seed_bound) {
			seed_bound = bound;
			seed = i;
		}
	}
	// The first face's support point bounds the others as the centroid does,
	// often more closely: it lies where the hulls meet.
	Vector3 seed_support_A;
	int climb_from = 0;
	for (int n = -1; n < face_count_A; n++) {
		int i = n < 0 ? seed : n;
		if (n == seed)
			continue;
		const Plane &plane = faces_A[i].plane;
		if (n >= 0) {
			real_t by_centroid = i < HULL_WITNESS_FACES ? bounds[i] : plane.distance_to(centroid_B);
			real_t by_seed = plane.distance_to(seed_support_A);
			if (MIN(by_centroid, by_seed) < list.best - list.window) {
				if (i < HULL_WITNESS_FACES)
					witness_A[i] = by_seed < by_centroid ? seed_support_A : centroid_B;
				continue;
			}
		}
		climb_from = p_B->get_support_index(-rot.xform_inv(plane.normal), climb_from);
		Vector3 support = rot.xform(vertices_B[climb_from]) + origin;
		if (n < 0)
			seed_support_A = support;
		real_t separation = plane.normal.dot(support) - plane.d;
		if (separation > p_limit && !p_tester.check_axis(mesh_face_axis(faces_A[i], p_transform_a)))
			return false;
		list.offer(HULL_AXIS_FACE_A, i, 0, separation);
		if (i < HULL_WITNESS_FACES)
			witness_A[i] = support;
	}

	seed = 0;
	seed_bound = -NO_DEPTH_YET;
	for (int i = 0; i < face_count_B; i++) {
		real_t bound = faces_B[i].plane.distance_to(centroid_A_in_B);
		if (i < HULL_WITNESS_FACES)
			bounds[i] = bound;
		if (bound > seed_bound) {
			seed_bound = bound;
			seed = i;
		}
	}
	Vector3 seed_support_B;
	climb_from = 0;
	for (int n = -1; n < face_count_B; n++) {
		int i = n < 0 ? seed : n;
		if (n == seed)
			continue;
		const Plane &plane = faces_B[i].plane;
		if (n >= 0) {
			real_t by_centroid = i < HULL_WITNESS_FACES ? bounds[i] : plane.distance_to(centroid_A_in_B);
			real_t by_seed = plane.distance_to(seed_support_B);
			if (MIN(by_centroid, by_seed) < list.best - list.window) {
				if (i < HULL_WITNESS_FACES)
					witness_B[i] = by_seed < by_centroid ? seed_support_B : centroid_A_in_B;
				continue;
			}
		}
		Vector3 dir = rot.xform(plane.normal);
		climb_from = p_A->get_support_index(-dir, climb_from);
		const Vector3 &support = vertices_A[climb_from];
		if (n < 0)
			seed_support_B = rot.xform_inv(support - origin);
		real_t separation = dir.dot(support) - dir.dot(origin) - plane.d;
		if (separation > p_limit && !p_tester.check_axis(mesh_face_axis(faces_B[i], p_transform_b)))
			return false;
		list.offer(HULL_AXIS_FACE_B, 0, i, separation);
		if (i < HULL_WITNESS_FACES)
			witness_B[i] = rot.xform_inv(support - origin);
	}

	// An edge pair's separation is the least, over the other hull, of the
	// distance above the plane through one edge along the pair's axis, an axis
	// between the normals of that edge's two faces. Any one point of the other
	// hull bounds it from above; below both faces' planes at once, by the
	// higher of its two distances. An edge whose bound by either face's witness
	// is already below the best separation found can give no better axis with
	// any edge of the other hull.
	const real_t edge_floor = list.best - list.window;
	int kept_A[HULL_EDGE_CHUNK];
	int kept_B[HULL_EDGE_CHUNK];
	real_t cx[HULL_EDGE_CHUNK], cy[HULL_EDGE_CHUNK], cz[HULL_EDGE_CHUNK];
	real_t dx[HULL_EDGE_CHUNK], dy[HULL_EDGE_CHUNK], dz[HULL_EDGE_CHUNK];
	real_t ax[HULL_EDGE_CHUNK], ay[HULL_EDGE_CHUNK], az[HULL_EDGE_CHUNK];
	uint8_t crossing[HULL_EDGE_CHUNK];
	for (int from_B = 0; from_B < edge_count_B; from_B += HULL_EDGE_CHUNK) {
		int end_B = MIN(from_B + HULL_EDGE_CHUNK, edge_count_B);
		int count = 0;
		for (int j = from_B; j < end_B; j++) {
			const ConvexPolygonShapeSW::HullEdge &e = edges_B[j];
			if (e.face_a < HULL_WITNESS_FACES && e.face_b < HULL_WITNESS_FACES) {
				if (below_both(witness_B[e.face_a], e.point, e.normal_a, e.normal_b, edge_floor) || below_both(witness_B[e.face_b], e.point, e.normal_a, e.normal_b, edge_floor))
					continue;
			}
			Vector3 m1 = rot.xform(e.normal_a);
			Vector3 m2 = rot.xform(e.normal_b);
			// B's arcs are drawn by its reversed normals (the difference
			// A - B); reversing both leaves their cross product as it was.
			Vector3 arc = rot.xform(e.arc);
			cx[count] = -m1.x, cy[count] = -m1.y, cz[count] = -m1.z;
			dx[count] = -m2.x, dy[count] = -m2.y, dz[count] = -m2.z;
			ax[count] = arc.x, ay[count] = arc.y, az[count] = arc.z;
			kept_B[count++] = j;
		}
		if (count == 0)
			continue;
		for (int from_A = 0; from_A < edge_count_A; from_A += HULL_EDGE_CHUNK) {
			int end_A = MIN(from_A + HULL_EDGE_CHUNK, edge_count_A);
			int count_A = 0;
			for (int i = from_A; i < end_A; i++) {
				const ConvexPolygonShapeSW::HullEdge &e = edges_A[i];
				if (e.face_a < HULL_WITNESS_FACES && e.face_b < HULL_WITNESS_FACES) {
					if (below_both(witness_A[e.face_a], e.point, e.normal_a, e.normal_b, edge_floor) || below_both(witness_A[e.face_b], e.point, e.normal_a, e.normal_b, edge_floor))
						continue;
				}
				kept_A[count_A++] = i;
			}
			for (int ka = 0; ka < count_A; ka++) {
				const int i = kept_A[ka];
				const ConvexPolygonShapeSW::HullEdge &edge_A = edges_A[i];
				const Vector3 a = edge_A.normal_a;
				const Vector3 b = edge_A.normal_b;
				const Vector3 bxa = edge_A.arc;
				// The arcs cross when each one's ends lie on both sides of the
				// other's plane, on the same half of the sphere.
				for (int k = 0; k < count; k++) {
					real_t cba = cx[k] * bxa.x + cy[k] * bxa.y + cz[k] * bxa.z;
					real_t dba = dx[k] * bxa.x + dy[k] * bxa.y + dz[k] * bxa.z;
					real_t adc = a.x * ax[k] + a.y * ay[k] + a.z * az[k];
					real_t bdc = b.x * ax[k] + b.y * ay[k] + b.z * az[k];
					crossing[k] = uint8_t(int(cba * dba < 0) & int(adc * bdc < 0) & int(cba * bdc > 0));
				}
				for (int k = 0; k < count; k++) {
					if (!crossing[k])
						continue;
					const int j = kept_B[k];
					const ConvexPolygonShapeSW::HullEdge &edge_B = edges_B[j];
					Vector3 vector_B = rot.xform(edge_B.vector);
					Vector3 axis = edge_A.vector.cross(vector_B);
					real_t length_squared = axis.length_squared();
					if ((double)length_squared <= HULL_PARALLEL_EDGES * (double)edge_A.vector.length_squared() * (double)vector_B.length_squared())
						continue;
					axis /= Math::sqrt(length_squared);
					if (axis.dot(edge_A.point - centroid_A) < 0)
						axis = -axis;
					real_t separation = axis.dot(rot.xform(edge_B.point) + origin - edge_A.point);
					if (!(separation >= list.best - list.window) && !(separation > p_limit))
						continue;
					// The gap between the two edges bounds the hulls' from above
					// and is theirs when the arcs cross; an axis that may lead is
					// measured whole, so that arcs taken to cross within rounding
					// never give a gap the hulls do not have.
					separation = axis.dot(origin) - p_B->get_support_distance(-rot.xform_inv(axis)) - p_A->get_support_distance(axis);
					if (separation > p_limit) {
						HullAxis found{ HULL_AXIS_EDGES, i, j, separation };
						if (!p_tester.check_axis(hull_world_axis(found, mesh_A, p_transform_a, mesh_B, p_transform_b)))
							return false;
					}
					list.offer(HULL_AXIS_EDGES, i, j, separation);
				}
			}
		}
	}

	// In the full test's order, so that its strict comparison keeps the
	// first of equal overlaps.
	for (int i = 1; i < list.count; i++) {
		HullAxis axis = list.axes[i];
		int j = i;
		for (; j > 0 && axis.precedes(list.axes[j - 1]); j--)
			list.axes[j] = list.axes[j - 1];
		list.axes[j] = axis;
	}
	for (int i = 0; i < list.count; i++)
		if (!p_tester.check_axis(hull_world_axis(list.axes[i], mesh_A, p_transform_a, mesh_B, p_transform_b)))
			return false;
	r_best = list.best;
	return true;
}

template <bool withMargin>
void _collision_convex_polygon_convex_polygon(PAIR_ARGS) {
	const ConvexPolygonShapeSW *convex_A = static_cast<const ConvexPolygonShapeSW *>(p_a);
	const ConvexPolygonShapeSW *convex_B = static_cast<const ConvexPolygonShapeSW *>(p_b);
	SatAxisTester<ConvexPolygonShapeSW, ConvexPolygonShapeSW, withMargin> tester(convex_A, p_transform_a, convex_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!tester.check_hint_axis())
		return;
	const Geometry::MeshData &mesh_A = convex_A->get_mesh();
	const Geometry::MeshData::Face *faces_A = mesh_A.faces.ptr();
	const Geometry::MeshData::Edge *edges_A = mesh_A.edges.ptr();
	const Vector3 *vertices_A = mesh_A.vertices.ptr();
	const Geometry::MeshData &mesh_B = convex_B->get_mesh();
	const Geometry::MeshData::Face *faces_B = mesh_B.faces.ptr();
	const Geometry::MeshData::Edge *edges_B = mesh_B.edges.ptr();
	const Vector3 *vertices_B = mesh_B.vertices.ptr();

	// The hulls' largest separation over the faces and edge pairs, when the
	// pair test measured it.
	real_t best = NO_DEPTH_YET;
	if (!convex_A->get_hull_edges().empty() && !convex_B->get_hull_edges().empty() && is_rotation(p_transform_a.basis) && is_rotation(p_transform_b.basis)) {
		if (!test_hull_pair_axes(tester, convex_A, p_transform_a, convex_B, p_transform_b, withMargin ? p_margin_a + p_margin_b : 0, best))
			return;
	} else {
		// Every face and every pair of edges, projecting both hulls.
		for (int i = 0; i < mesh_A.faces.size(); i++)
			if (!tester.check_axis(mesh_face_axis(faces_A[i], p_transform_a)))
				return;
		for (int i = 0; i < mesh_B.faces.size(); i++)
			if (!tester.check_axis(mesh_face_axis(faces_B[i], p_transform_b)))
				return;
		for (int i = 0; i < mesh_A.edges.size(); i++) {
			Vector3 e1 = p_transform_a.basis.xform(vertices_A[edges_A[i].a] - vertices_A[edges_A[i].b]);
			for (int j = 0; j < mesh_B.edges.size(); j++) {
				Vector3 e2 = p_transform_b.basis.xform(vertices_B[edges_B[j].a] - vertices_B[edges_B[j].b]);
				if (!tester.check_axis(n(e1.cross(e2))))
					return;
			}
		}
	}
	// Margins add the same depth along every axis, so while the hulls
	// themselves overlap the least overlap stays on a face or edge pair's axis;
	// the axes between corners, and between an edge and a corner, can only
	// give it when the hulls are apart by less than the margins.
	if (withMargin && best > 0) {
		for (int i = 0; i < mesh_A.vertices.size(); i++) {
			Vector3 va = p_transform_a.xform(vertices_A[i]);
			for (int j = 0; j < mesh_B.vertices.size(); j++)
				if (!tester.check_axis(n(va - p_transform_b.xform(vertices_B[j]))))
					return;
		}
		for (int i = 0; i < mesh_A.edges.size(); i++) {
			Vector3 p1 = p_transform_a.xform(vertices_A[edges_A[i].a]);
			Vector3 e = p_transform_a.basis.xform(vertices_A[edges_A[i].b] - vertices_A[edges_A[i].a]);
			for (int j = 0; j < mesh_B.vertices.size(); j++)
				if (!tester.check_axis(n((p1 - p_transform_b.xform(vertices_B[j])).cross(e).cross(e))))
					return;
		}
		for (int i = 0; i < mesh_B.edges.size(); i++) {
			Vector3 p1 = p_transform_b.xform(vertices_B[edges_B[i].a]);
			Vector3 e = p_transform_b.basis.xform(vertices_B[edges_B[i].b] - vertices_B[edges_B[i].a]);
			for (int j = 0; j < mesh_A.vertices.size(); j++)
				if (!tester.check_axis(n((p1 - p_transform_a.xform(vertices_A[j])).cross(e).cross(e))))
					return;
		}
	}
	tester.emit_contacts();
}

template <bool withMargin>
void _collision_convex_polygon_face(PAIR_ARGS) {
	const ConvexPolygonShapeSW *convex_A = static_cast<const ConvexPolygonShapeSW *>(p_a);
	const FaceShapeSW *face_B = static_cast<const FaceShapeSW *>(p_b);
	SatAxisTester<ConvexPolygonShapeSW, FaceShapeSW, withMargin> tester(convex_A, p_transform_a, face_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	const Geometry::MeshData &mesh = convex_A->get_mesh();
	const Geometry::MeshData::Face *faces = mesh.faces.ptr();
	const Geometry::MeshData::Edge *edges = mesh.edges.ptr();
	const Vector3 *vertices = mesh.vertices.ptr();
	Vector3 w[3];
	face_vertices(face_B, p_transform_b, w);
	if (!tester.check_axis(face_normal(w)))
		return;
	for (int i = 0; i < mesh.faces.size(); i++)
		if (!tester.check_axis(mesh_face_axis(faces[i], p_transform_a)))
			return;
	for (int i = 0; i < mesh.edges.size(); i++) {
		Vector3 e1 = p_transform_a.basis.xform(vertices[edges[i].a] - vertices[edges[i].b]);
		for (int j = 0; j < 3; j++)
			if (!tester.check_axis(n(e1.cross(w[j] - w[(j + 1) % 3]))))
				return;
	}
	if (withMargin) {
		for (int i = 0; i < mesh.vertices.size(); i++) {
			Vector3 va = p_transform_a.xform(vertices[i]);
			for (int j = 0; j < 3; j++)
				if (!tester.check_axis(n(va - w[j])))
					return;
		}
		for (int i = 0; i < mesh.edges.size(); i++) {
			Vector3 p1 = p_transform_a.xform(vertices[edges[i].a]);
			Vector3 e = p_transform_a.basis.xform(vertices[edges[i].b] - vertices[edges[i].a]);
			for (int j = 0; j < 3; j++)
				if (!tester.check_axis(n((p1 - w[j]).cross(e).cross(e))))
					return;
		}
		for (int i = 0; i < 3; i++) {
			Vector3 e = w[(i + 1) % 3] - w[i];
			for (int j = 0; j < mesh.vertices.size(); j++)
				if (!tester.check_axis(n((w[i] - p_transform_a.xform(vertices[j])).cross(e).cross(e))))
					return;
		}
	}
	tester.emit_contacts();
}

#undef PAIR_ARGS

typedef void (*CollisionFunc)(const ShapeSW *, const Transform &, const ShapeSW *, const Transform &, _CollectorCallback *, real_t, real_t);

// The convex kinds run from the sphere to the face a concave shape hands out,
// which reports the concave polygon's type.
constexpr int FIRST_CONVEX_SHAPE = PhysicsServer::SHAPE_SPHERE;
constexpr int CONVEX_SHAPE_COUNT = PhysicsServer::SHAPE_CONCAVE_POLYGON - FIRST_CONVEX_SHAPE + 1;
typedef ConvexPairTable<CollisionFunc, FIRST_CONVEX_SHAPE, CONVEX_SHAPE_COUNT> SatPairTable;

template <bool withMargin>
constexpr SatPairTable sat_pair_table() {
	return SatPairTable{ {
		    { _collision_sphere_sphere<withMargin>, _collision_sphere_box<withMargin>, _collision_sphere_capsule<withMargin>, _collision_sphere_convex_polygon<withMargin>, _collision_sphere_face<withMargin> },
		    { nullptr, _collision_box_box<withMargin>, _collision_box_capsule<withMargin>, _collision_box_convex_polygon<withMargin>, _collision_box_face<withMargin> },
		    { nullptr, nullptr, _collision_capsule_capsule<withMargin>, _collision_capsule_convex_polygon<withMargin>, _collision_capsule_face<withMargin> },
		    { nullptr, nullptr, nullptr, _collision_convex_polygon_convex_polygon<withMargin>, _collision_convex_polygon_face<withMargin> },
		    { nullptr, nullptr, nullptr, nullptr, nullptr },
	} };
}

constexpr ConvexPairTables<SatPairTable> sat_tables = { sat_pair_table<false>(), sat_pair_table<true>() };

} // namespace

bool sat_calculate_penetration(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap, Vector3 *r_prev_axis, real_t p_margin_a, real_t p_margin_b) {
	PhysicsServer::ShapeType type_A = p_shape_A->get_type();
	ERR_FAIL_COND_SQUEEZED_V(type_A == PhysicsServer::SHAPE_PLANE, false);
	ERR_FAIL_COND_SQUEEZED_V(type_A == PhysicsServer::SHAPE_RAY, false);
	ERR_FAIL_COND_V(p_shape_A->is_concave(), false);

	PhysicsServer::ShapeType type_B = p_shape_B->get_type();
	ERR_FAIL_COND_SQUEEZED_V(type_B == PhysicsServer::SHAPE_PLANE, false);
	ERR_FAIL_COND_SQUEEZED_V(type_B == PhysicsServer::SHAPE_RAY, false);
	ERR_FAIL_COND_V(p_shape_B->is_concave(), false);

	_CollectorCallback callback;
	callback.contact_fn = p_result_callback;
	callback.contact_data = p_userdata;
	callback.reversed = p_swap;
	callback.axis_hint = r_prev_axis;

	const ShapeSW *A = p_shape_A;
	const ShapeSW *B = p_shape_B;
	const Transform *transform_A = &p_transform_A;
	const Transform *transform_B = &p_transform_B;
	real_t margin_A = p_margin_a;
	real_t margin_B = p_margin_b;

	if (type_A > type_B) {
		std::swap(A, B);
		std::swap(transform_A, transform_B);
		std::swap(type_A, type_B);
		std::swap(margin_A, margin_B);
		callback.reversed = !callback.reversed;
	}

	const CollisionFunc collision_func = sat_tables.select(margin_A, margin_B).find(type_A, type_B);
	ERR_FAIL_COND_V(!collision_func, false);

	collision_func(A, *transform_A, B, *transform_B, &callback, margin_A, margin_B);
	return callback.touching;
}
