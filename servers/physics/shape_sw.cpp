/* The 3D collision shapes: owner bookkeeping, then each kind's data, bounds,
 * supports, projections, segment hits and inertia, and the concave polygon's
 * face tree. Dot products are single precision; the support thresholds
 * compare them in double precision. */
#include "servers/physics/shape_sw.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/math/box_segment.h"
#include "core/math/quick_hull.h"
#include "core/sort.h"

namespace {

// A plane stands for a half space: the box, the projection and the support
// it gives are these large stand-ins for infinity.
constexpr double PLANE_HALF_EXTENT = 1e4;
constexpr double PLANE_PROJECTION_EXTENT = 1e7;
constexpr double PLANE_SUPPORT_DISTANCE = 1e15;
// Farther than any segment hit: the first one replaces it.
constexpr double NO_HIT_YET = 1e20;
// The smallest cell of a height map.
constexpr double MIN_HEIGHT_MAP_CELL_SIZE = 0.00001;
// The width and height of a ray's box.
constexpr double RAY_BOX_SIDE = 0.1;

/* The box approximation of inertia, shared by every shape that has no exact
 * formula: the moments of a solid box of these half extents. */
Vector3 box_inertia(const Vector3 &p_half_extents, float p_mass) {
	real_t lx = p_half_extents.x;
	real_t ly = p_half_extents.y;
	real_t lz = p_half_extents.z;
	return Vector3((p_mass / 3.0) * (ly * ly + lz * lz), (p_mass / 3.0) * (lx * lx + lz * lz), (p_mass / 3.0) * (lx * lx + ly * ly));
}

_FORCE_INLINE_ bool is_face_support(real_t p_dot) {
	return double(p_dot) > FACE_SUPPORT_THRESHOLD;
}

/* Whether the edge p_a to p_b lies across p_normal; one of zero length does. */
_FORCE_INLINE_ bool is_edge_support(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_normal) {
	Vector3 edge = p_a - p_b;
	real_t length = edge.length();
	if (length == 0)
		return true;
	return double(Math::abs(edge.dot(p_normal)) / length) < EDGE_SUPPORT_THRESHOLD;
}

/* p_value with its sign flipped when p_negative, without a branch: support
 * directions point either way as often, so a branch would miss half the time. */
_FORCE_INLINE_ real_t flip_if(bool p_negative, real_t p_value) {
	static_assert(sizeof(real_t) == sizeof(uint32_t), "the sign flip is written for single precision");
	uint32_t bits;
	memcpy(&bits, &p_value, sizeof(bits));
	bits ^= uint32_t(p_negative) << 31;
	memcpy(&p_value, &bits, sizeof(bits));
	return p_value;
}

enum {
	SUPPORT_CHUNK = 64,
	// From this many corners a support search climbs along the edges instead
	// of scanning every corner.
	HILL_CLIMB_MIN_CORNERS = 48,
};

/* The vertex farthest along the direction, the lower index on ties; -1 for
 * none. p_dot(i) is vertex i's dot product with the direction. The scan that
 * defines it takes the first vertex, then each strictly farther one, so a NaN
 * product is passed over unless it is the very first (which then stays).
 * Here by chunks: the products first (a loop with nothing else in it, which
 * the compiler can widen), then four running maxima that do not wait on each
 * other and pass NaN over as the scan does, then the chunk's first vertex at
 * its maximum. */
template <class DotFn>
_FORCE_INLINE_ int support_index_by(int p_count, DotFn p_dot) {
	int best = -1;
	real_t best_dot = 0;
	real_t dots[SUPPORT_CHUNK];
	for (int from = 0; from < p_count; from += SUPPORT_CHUNK) {
		int count = MIN(int(SUPPORT_CHUNK), p_count - from);
		for (int i = 0; i < count; i++)
			dots[i] = p_dot(from + i);
		if (from == 0 && dots[0] != dots[0])
			return 0; // nothing compares above a NaN first product

		real_t top[4] = { -INFINITY, -INFINITY, -INFINITY, -INFINITY };
		int i = 0;
		for (; i + 4 <= count; i += 4) {
			for (int k = 0; k < 4; k++)
				top[k] = dots[i + k] > top[k] ? dots[i + k] : top[k];
		}
		for (; i < count; i++)
			top[0] = dots[i] > top[0] ? dots[i] : top[0];
		real_t chunk_top = MAX(MAX(top[0], top[1]), MAX(top[2], top[3]));
		if (best != -1 && !(chunk_top > best_dot))
			continue;
		// A product equal to the maximum is there: the first one is not NaN,
		// or a later chunk's maximum is above the best so far.
		int first = 0;
		while (dots[first] != chunk_top)
			first++;
		best = from + first;
		best_dot = chunk_top;
	}
	return best;
}

_FORCE_INLINE_ int support_index(const Vector3 *p_vertices, int p_count, const Vector3 &p_normal) {
	return support_index_by(p_count, [&](int i) { return p_normal.dot(p_vertices[i]); });
}

/* The same over coordinates stored by axis (all x, then all y, then all z),
 * with the products formed as Vector3::dot forms them. */
_FORCE_INLINE_ int support_index(const real_t *p_coords, int p_count, const Vector3 &p_normal) {
	const real_t *xs = p_coords;
	const real_t *ys = p_coords + p_count;
	const real_t *zs = p_coords + p_count * 2;
	return support_index_by(p_count, [&](int i) { return p_normal.x * xs[i] + p_normal.y * ys[i] + p_normal.z * zs[i]; });
}

/* The range of the points placed by p_transform along p_normal; both ends 0
 * for no points. */
_FORCE_INLINE_ void project_points(const Vector3 *p_points, int p_count, const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) {
	if (p_count == 0) {
		r_min = r_max = 0;
		return;
	}
	r_min = r_max = p_normal.dot(p_transform.xform(p_points[0]));
	for (int i = 1; i < p_count; i++) {
		real_t d = p_normal.dot(p_transform.xform(p_points[i]));
		if (d < r_min)
			r_min = d;
		if (d > r_max)
			r_max = d;
	}
}

/* The triangle's normal turned to face against p_dir: its clockwise plane
 * normal, zero for a degenerate triangle. */
_FORCE_INLINE_ Vector3 normal_against(const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2, const Vector3 &p_dir) {
	Vector3 n = (p_v0 - p_v2).cross(p_v0 - p_v1);
	n.normalize();
	if (n.dot(p_dir) > 0)
		n = -n;
	return n;
}

} // namespace

/* ShapeSW */

void ShapeSW::configure(const AABB &p_aabb) {
	aabb = p_aabb;
	configured = true;
	for (Map<ShapeOwnerSW *, int>::Element *E = owners.front(); E; E = E->next())
		E->key()->_shape_changed();
}

Vector3 ShapeSW::get_support(const Vector3 &p_normal) const {
	Vector3 res[MAX_FIXED_SUPPORTS];
	int amount = 0;
	get_supports(p_normal, 1, res, amount);
	return amount ? res[0] : Vector3();
}

void ShapeSW::add_owner(ShapeOwnerSW *p_owner) {
	Map<ShapeOwnerSW *, int>::Element *E = owners.find(p_owner);
	if (E)
		E->get()++;
	else
		owners[p_owner] = 1;
}

void ShapeSW::remove_owner(ShapeOwnerSW *p_owner) {
	Map<ShapeOwnerSW *, int>::Element *E = owners.find(p_owner);
	ERR_FAIL_COND(!E);
	E->get()--;
	if (E->get() == 0)
		owners.erase(E);
}

bool ShapeSW::is_owner(ShapeOwnerSW *p_owner) const {
	return owners.find(p_owner) != nullptr;
}

ShapeSW::~ShapeSW() {
	ERR_FAIL_COND(owners.size());
}

/* PlaneShapeSW */

void PlaneShapeSW::_setup(const Plane &p_plane) {
	plane = p_plane;
	configure(AABB(Vector3(-PLANE_HALF_EXTENT, -PLANE_HALF_EXTENT, -PLANE_HALF_EXTENT), Vector3(PLANE_HALF_EXTENT * 2, PLANE_HALF_EXTENT * 2, PLANE_HALF_EXTENT * 2)));
}

void PlaneShapeSW::project_range(const Vector3 &, const Transform &, real_t &r_min, real_t &r_max) const {
	r_min = -PLANE_PROJECTION_EXTENT;
	r_max = PLANE_PROJECTION_EXTENT;
}

Vector3 PlaneShapeSW::get_support(const Vector3 &p_normal) const {
	return p_normal * PLANE_SUPPORT_DISTANCE;
}

bool PlaneShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const {
	if (!plane.intersects_segment(p_begin, p_end, &r_result))
		return false;
	r_normal = plane.normal;
	return true;
}

void PlaneShapeSW::set_data(const Variant &p_data) {
	_setup(p_data);
}

Variant PlaneShapeSW::get_data() const {
	return plane;
}

/* RayShapeSW */

void RayShapeSW::_setup(real_t p_length) {
	length = p_length;
	configure(AABB(Vector3(0, 0, 0), Vector3(RAY_BOX_SIDE, RAY_BOX_SIDE, length)));
}

void RayShapeSW::project_range(const Vector3 &, const Transform &, real_t &r_min, real_t &r_max) const {
	r_min = 0;
	r_max = 1;
}

Vector3 RayShapeSW::get_support(const Vector3 &p_normal) const {
	return p_normal.z > 0 ? Vector3(0, 0, length) : Vector3(0, 0, 0);
}

void RayShapeSW::get_supports(const Vector3 &p_normal, int, Vector3 *r_supports, int &r_amount) const {
	if (double(Math::abs(p_normal.z)) < EDGE_SUPPORT_THRESHOLD) {
		r_amount = 2;
		r_supports[0] = Vector3(0, 0, 0);
		r_supports[1] = Vector3(0, 0, length);
	} else {
		r_amount = 1;
		r_supports[0] = get_support(p_normal);
	}
}

void RayShapeSW::set_data(const Variant &p_data) {
	_setup(p_data);
}

Variant RayShapeSW::get_data() const {
	return length;
}

/* SphereShapeSW */

void SphereShapeSW::_setup(real_t p_radius) {
	radius = p_radius;
	configure(AABB(Vector3(-radius, -radius, -radius), Vector3(radius * 2, radius * 2, radius * 2)));
}

void SphereShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	real_t d = p_normal.dot(p_transform.origin);
	// The basis may scale: the radius along the normal scales with it.
	real_t s = p_transform.basis.xform_inv(p_normal).length();
	r_min = d - radius * s;
	r_max = d + radius * s;
}

Vector3 SphereShapeSW::get_support(const Vector3 &p_normal) const {
	return p_normal * radius;
}

void SphereShapeSW::get_supports(const Vector3 &p_normal, int, Vector3 *r_supports, int &r_amount) const {
	r_supports[0] = p_normal * radius;
	r_amount = 1;
}

bool SphereShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const {
	return Geometry::segment_intersects_sphere(p_begin, p_end, Vector3(), radius, &r_result, &r_normal);
}

Vector3 SphereShapeSW::get_moment_of_inertia(float p_mass) const {
	real_t s = 0.4 * p_mass * radius * radius;
	return Vector3(s, s, s);
}

void SphereShapeSW::set_data(const Variant &p_data) {
	_setup(p_data);
}

Variant SphereShapeSW::get_data() const {
	return radius;
}

/* BoxShapeSW */

void BoxShapeSW::_setup(const Vector3 &p_half_extents) {
	half_extents = p_half_extents.abs();
	configure(AABB(-half_extents, half_extents * 2));
}

void BoxShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	Vector3 local = p_transform.basis.xform_inv(p_normal);
	real_t length = Math::abs(local.x) * half_extents.x + Math::abs(local.y) * half_extents.y + Math::abs(local.z) * half_extents.z;
	real_t distance = p_normal.dot(p_transform.origin);
	r_min = distance - length;
	r_max = distance + length;
}

Vector3 BoxShapeSW::get_support(const Vector3 &p_normal) const {
	return Vector3(flip_if(p_normal.x < 0, half_extents.x), flip_if(p_normal.y < 0, half_extents.y), flip_if(p_normal.z < 0, half_extents.z));
}

void BoxShapeSW::get_supports(const Vector3 &p_normal, int, Vector3 *r_supports, int &r_amount) const {
	static const int next[3] = { 1, 2, 0 };
	static const int next2[3] = { 2, 0, 1 };

	for (int i = 0; i < 3; i++) {
		real_t dot = p_normal[i];
		if (!is_face_support(Math::abs(dot)))
			continue;

		// A side: its four corners, those of the far side mirrored through
		// the centre and listed backwards so both run the same way round.
		static const real_t sign[4][2] = {
			{ -1.0, 1.0 },
			{ 1.0, 1.0 },
			{ 1.0, -1.0 },
			{ -1.0, -1.0 },
		};
		int a = next[i];
		int b = next2[i];
		real_t mirror = dot > 0 ? 1.0 : -1.0;
		for (int k = 0; k < 4; k++) {
			int row = dot > 0 ? k : 3 - k;
			Vector3 corner;
			corner[i] = half_extents[i] * mirror;
			corner[a] = sign[row][0] * half_extents[a] * mirror;
			corner[b] = sign[row][1] * half_extents[b] * mirror;
			r_supports[k] = corner;
		}
		r_amount = 4;
		return;
	}

	for (int i = 0; i < 3; i++) {
		if (!(double(Math::abs(p_normal[i])) < EDGE_SUPPORT_THRESHOLD))
			continue;

		// An edge along axis i, on the corner the other two axes point to.
		Vector3 corner = get_support(p_normal);
		corner[i] = half_extents[i];
		r_supports[0] = corner;
		corner[i] = -half_extents[i];
		r_supports[1] = corner;
		r_amount = 2;
		return;
	}

	r_supports[0] = get_support(p_normal);
	r_amount = 1;
}

bool BoxShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const {
	AABB box(-half_extents, half_extents * 2);
	return box.intersects_segment(p_begin, p_end, &r_result, &r_normal);
}

Vector3 BoxShapeSW::get_moment_of_inertia(float p_mass) const {
	return box_inertia(half_extents, p_mass);
}

void BoxShapeSW::set_data(const Variant &p_data) {
	_setup(p_data);
}

Variant BoxShapeSW::get_data() const {
	return half_extents;
}

/* CapsuleShapeSW */

void CapsuleShapeSW::_setup(real_t p_height, real_t p_radius) {
	height = p_height;
	radius = p_radius;
	configure(AABB(Vector3(-radius, -radius, -height * 0.5 - radius), Vector3(radius * 2, radius * 2, height + radius * 2.0)));
}

void CapsuleShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	Vector3 n = p_transform.basis.xform_inv(p_normal).normalized();
	real_t h = (n.z > 0) ? height : -height;

	n *= radius;
	n.z += h * 0.5;

	r_max = p_normal.dot(p_transform.xform(n));
	r_min = p_normal.dot(p_transform.xform(-n));
}

Vector3 CapsuleShapeSW::get_support(const Vector3 &p_normal) const {
	Vector3 n = p_normal;
	real_t h = (n.z > 0) ? height : -height;

	n *= radius;
	n.z += h * 0.5;
	return n;
}

void CapsuleShapeSW::get_supports(const Vector3 &p_normal, int, Vector3 *r_supports, int &r_amount) const {
	if (double(Math::abs(p_normal.z)) < EDGE_SUPPORT_THRESHOLD) {
		// Across the axis: the side line of the cylinder facing the direction.
		Vector2 side = Vector2(p_normal.x, p_normal.y).normalized() * radius;
		r_amount = 2;
		r_supports[0] = Vector3(side.x, side.y, height * 0.5);
		r_supports[1] = Vector3(side.x, side.y, -height * 0.5);
	} else {
		r_supports[0] = get_support(p_normal);
		r_amount = 1;
	}
}

bool CapsuleShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const {
	Vector3 norm = (p_end - p_begin).normalized();
	real_t min_d = NO_HIT_YET;

	Vector3 res, n;
	bool collision = false;

	Vector3 auxres, auxn;

	// The cylinder first, then each cap: a later candidate must be strictly
	// nearer to win, so a tie keeps the cylinder's normal.
	if (Geometry::segment_intersects_cylinder(p_begin, p_end, height, radius, &auxres, &auxn)) {
		real_t d = norm.dot(auxres);
		if (d < min_d) {
			min_d = d;
			res = auxres;
			n = auxn;
			collision = true;
		}
	}

	if (Geometry::segment_intersects_sphere(p_begin, p_end, Vector3(0, 0, height * 0.5), radius, &auxres, &auxn)) {
		real_t d = norm.dot(auxres);
		if (d < min_d) {
			min_d = d;
			res = auxres;
			n = auxn;
			collision = true;
		}
	}

	if (Geometry::segment_intersects_sphere(p_begin, p_end, Vector3(0, 0, height * -0.5), radius, &auxres, &auxn)) {
		real_t d = norm.dot(auxres);
		if (d < min_d) {
			min_d = d;
			res = auxres;
			n = auxn;
			collision = true;
		}
	}

	if (collision) {
		r_result = res;
		r_normal = n;
	}
	return collision;
}

Vector3 CapsuleShapeSW::get_moment_of_inertia(float p_mass) const {
	return box_inertia(get_aabb().size * 0.5, p_mass);
}

void CapsuleShapeSW::set_data(const Variant &p_data) {
	Dictionary d = p_data;
	ERR_FAIL_COND(!d.has("radius"));
	ERR_FAIL_COND(!d.has("height"));
	_setup(d["height"], d["radius"]);
}

Variant CapsuleShapeSW::get_data() const {
	Dictionary d;
	d["radius"] = radius;
	d["height"] = height;
	return d;
}

/* FaceShapeSW */

FaceShapeSW::FaceShapeSW() {
	configure(AABB());
}

void FaceShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	project_points(vertex, 3, p_normal, p_transform, r_min, r_max);
}

Vector3 FaceShapeSW::get_support(const Vector3 &p_normal) const {
	return vertex[support_index(vertex, 3, p_normal)];
}

void FaceShapeSW::get_supports(const Vector3 &p_normal, int, Vector3 *r_supports, int &r_amount) const {
	// Only the front side offers the whole triangle.
	if (is_face_support(normal.dot(p_normal))) {
		r_amount = 3;
		for (int i = 0; i < 3; i++)
			r_supports[i] = vertex[i];
		return;
	}

	int s = support_index(vertex, 3, p_normal);

	for (int i = 0; i < 3; i++) {
		int j = (i + 1) % 3;
		if (i != s && j != s)
			continue;
		if (!is_edge_support(vertex[i], vertex[j], p_normal))
			continue;
		r_supports[0] = vertex[i];
		r_supports[1] = vertex[j];
		r_amount = 2;
		return;
	}

	r_supports[0] = vertex[s];
	r_amount = 1;
}

bool FaceShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const {
	if (!Geometry::segment_intersects_triangle(p_begin, p_end, vertex[0], vertex[1], vertex[2], &r_result))
		return false;
	r_normal = normal_against(vertex[0], vertex[1], vertex[2], p_end - p_begin);
	return true;
}

/* ConvexPolygonShapeSW */

void ConvexPolygonShapeSW::_setup(const Vector<Vector3> &p_vertices) {
	// The builder leaves the mesh as it was for points that span no volume;
	// the old hull then stays, and its owners are still told. A new hull
	// still lists every point given: only its corners are kept, so that
	// interior and repeated points neither come back from get_data nor hide a
	// face's corner from the support search.
	if (QuickHull::build(p_vertices, mesh) == OK)
		mesh.optimize_vertices();

	AABB aabb;
	const Vector3 *vertices = mesh.vertices.ptr();
	int vertex_count = mesh.vertices.size();
	for (int i = 0; i < vertex_count; i++) {
		if (i == 0)
			aabb.pos = vertices[i];
		else
			aabb.expand_to(vertices[i]);
	}

	// The corners once more, by axis: the support search reads them so.
	Vector<real_t> coords;
	if (coords.resize(vertex_count * 3) == OK && vertex_count) {
		real_t *w = coords.ptr();
		for (int i = 0; i < vertex_count; i++) {
			w[i] = vertices[i].x;
			w[vertex_count + i] = vertices[i].y;
			w[vertex_count * 2 + i] = vertices[i].z;
		}
		axis_coords = coords;
	} else {
		axis_coords = Vector<real_t>();
		if (vertex_count) {
			mesh = Geometry::MeshData(); // never a hull the support search cannot read
			aabb = AABB();
		}
	}
	_setup_hull_edges();
	configure(aabb);
}

namespace {

/* A face's side from corner lo to corner hi (lo < hi), while edges are
 * matched with their faces. */
struct FaceSide {
	int lo, hi, face;
	bool operator<(const FaceSide &p_other) const {
		return lo != p_other.lo ? lo < p_other.lo : (hi != p_other.hi ? hi < p_other.hi : face < p_other.face);
	}
};

} // namespace

void ConvexPolygonShapeSW::_setup_hull_edges() {
	hull_edges = Vector<HullEdge>();
	neighbour_starts = Vector<int>();
	neighbours = Vector<int>();
	centroid = Vector3();
	int vertex_count = mesh.vertices.size();
	int edge_count = mesh.edges.size();
	if (vertex_count == 0 || edge_count == 0)
		return;
	const Vector3 *vertices = mesh.vertices.ptr();
	for (int i = 0; i < vertex_count; i++)
		centroid += vertices[i];
	centroid /= vertex_count;

	Vector<FaceSide> sides;
	const Geometry::MeshData::Face *faces = mesh.faces.ptr();
	for (int i = 0; i < mesh.faces.size(); i++) {
		const int *indices = faces[i].indices.ptr();
		int corner_count = faces[i].indices.size();
		for (int j = 0; j < corner_count; j++) {
			int a = indices[j];
			int b = indices[(j + 1) % corner_count];
			if (sides.push_back(FaceSide{ MIN(a, b), MAX(a, b), i }))
				return;
		}
	}
	sides.sort();

	Vector<HullEdge> found;
	if (found.resize(edge_count) != OK)
		return;
	const FaceSide *side = sides.ptr();
	int side_count = sides.size();
	const Geometry::MeshData::Edge *edges = mesh.edges.ptr();
	HullEdge *w = found.ptr();
	for (int i = 0; i < edge_count; i++) {
		FaceSide key{ MIN(edges[i].a, edges[i].b), MAX(edges[i].a, edges[i].b), -1 };
		int first = 0;
		int end = side_count;
		while (first < end) {
			int mid = (first + end) / 2;
			if (side[mid] < key)
				first = mid + 1;
			else
				end = mid;
		}
		// Exactly two faces, and two different ones, or the hull is not
		// closed and the pair test cannot read it.
		if (first + 1 >= side_count || side[first].lo != key.lo || side[first].hi != key.hi || side[first + 1].lo != key.lo || side[first + 1].hi != key.hi)
			return;
		if (first + 2 < side_count && side[first + 2].lo == key.lo && side[first + 2].hi == key.hi)
			return;
		if (side[first].face == side[first + 1].face)
			return;
		HullEdge &e = w[i];
		e.point = vertices[edges[i].a];
		e.vector = vertices[edges[i].b] - vertices[edges[i].a];
		e.normal_a = faces[side[first].face].plane.normal;
		e.normal_b = faces[side[first + 1].face].plane.normal;
		e.arc = e.normal_b.cross(e.normal_a);
		e.face_a = side[first].face;
		e.face_b = side[first + 1].face;
	}

	Vector<int> starts;
	Vector<int> around;
	if (starts.resize(vertex_count + 1) != OK || around.resize(edge_count * 2) != OK)
		return;
	int *start = starts.ptr();
	for (int i = 0; i <= vertex_count; i++)
		start[i] = 0;
	for (int i = 0; i < edge_count; i++) {
		start[edges[i].a + 1]++;
		start[edges[i].b + 1]++;
	}
	for (int i = 0; i < vertex_count; i++)
		start[i + 1] += start[i];
	int *fill = around.ptr();
	Vector<int> next;
	if (next.resize(vertex_count) != OK)
		return;
	int *at = next.ptr();
	for (int i = 0; i < vertex_count; i++)
		at[i] = start[i];
	for (int i = 0; i < edge_count; i++) {
		fill[at[edges[i].a]++] = edges[i].b;
		fill[at[edges[i].b]++] = edges[i].a;
	}
	neighbour_starts = starts;
	neighbours = around;
	hull_edges = found;
}

int ConvexPolygonShapeSW::get_support_index(const Vector3 &p_direction, int p_start) const {
	int count = mesh.vertices.size();
	if (count < HILL_CLIMB_MIN_CORNERS || neighbours.empty() || p_start < 0 || p_start >= count)
		return support_index(axis_coords.ptr(), count, p_direction);
	const Vector3 *vertices = mesh.vertices.ptr();
	const int *start = neighbour_starts.ptr();
	const int *around = neighbours.ptr();
	int best = p_start;
	real_t best_dot = p_direction.dot(vertices[best]);
	// Each step is strictly higher, so the climb ends; the corner count bounds
	// it all the same.
	for (int steps = 0; steps < count; steps++) {
		int from = best;
		for (int k = start[from]; k < start[from + 1]; k++) {
			real_t d = p_direction.dot(vertices[around[k]]);
			if (d > best_dot) {
				best_dot = d;
				best = around[k];
			}
		}
		if (best == from)
			break;
	}
	return best;
}

real_t ConvexPolygonShapeSW::get_support_distance(const Vector3 &p_direction) const {
	int count = mesh.vertices.size();
	const real_t *xs = axis_coords.ptr();
	const real_t *ys = xs + count;
	const real_t *zs = ys + count;
	real_t top[4] = { -std::numeric_limits<real_t>::max(), -std::numeric_limits<real_t>::max(), -std::numeric_limits<real_t>::max(), -std::numeric_limits<real_t>::max() };
	int i = 0;
	for (; i + 4 <= count; i += 4) {
		for (int k = 0; k < 4; k++) {
			real_t d = p_direction.x * xs[i + k] + p_direction.y * ys[i + k] + p_direction.z * zs[i + k];
			top[k] = d > top[k] ? d : top[k];
		}
	}
	for (; i < count; i++) {
		real_t d = p_direction.x * xs[i] + p_direction.y * ys[i] + p_direction.z * zs[i];
		top[0] = d > top[0] ? d : top[0];
	}
	return MAX(MAX(top[0], top[1]), MAX(top[2], top[3]));
}

void ConvexPolygonShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	int vertex_count = mesh.vertices.size();
	if (vertex_count == 0) {
		r_min = std::numeric_limits<real_t>::max();
		r_max = -std::numeric_limits<real_t>::max();
		return;
	}
	project_points(mesh.vertices.ptr(), vertex_count, p_normal, p_transform, r_min, r_max);
}

Vector3 ConvexPolygonShapeSW::get_support(const Vector3 &p_normal) const {
	int s = support_index(axis_coords.ptr(), mesh.vertices.size(), p_normal);
	return s < 0 ? Vector3() : mesh.vertices[s];
}

void ConvexPolygonShapeSW::get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount) const {
	const Vector3 *vertices = mesh.vertices.ptr();
	int s = support_index(axis_coords.ptr(), mesh.vertices.size(), p_normal);
	if (s < 0) {
		r_amount = 0;
		return;
	}

	const Geometry::MeshData::Face *faces = mesh.faces.ptr();
	int face_count = mesh.faces.size();
	for (int i = 0; i < face_count; i++) {
		if (!is_face_support(faces[i].plane.normal.dot(p_normal)))
			continue;

		const int *indices = faces[i].indices.ptr();
		int corner_count = faces[i].indices.size();
		bool has_support = false;
		for (int j = 0; j < corner_count; j++) {
			if (indices[j] == s) {
				has_support = true;
				break;
			}
		}
		if (!has_support)
			continue;

		int m = MIN(corner_count, p_max);
		for (int j = 0; j < m; j++)
			r_supports[j] = vertices[indices[j]];
		r_amount = m;
		return;
	}

	const Geometry::MeshData::Edge *edges = mesh.edges.ptr();
	int edge_count = mesh.edges.size();
	for (int i = 0; i < edge_count; i++) {
		int a = edges[i].a;
		int b = edges[i].b;
		if (a != s && b != s)
			continue;
		if (!is_edge_support(vertices[a], vertices[b], p_normal))
			continue;
		r_supports[0] = vertices[a];
		r_supports[1] = vertices[b];
		r_amount = 2;
		return;
	}

	r_supports[0] = vertices[s];
	r_amount = 1;
}

bool ConvexPolygonShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const {
	const Geometry::MeshData::Face *faces = mesh.faces.ptr();
	int face_count = mesh.faces.size();
	const Vector3 *vertices = mesh.vertices.ptr();

	Vector3 n = p_end - p_begin;
	real_t min = NO_HIT_YET;
	bool col = false;

	for (int i = 0; i < face_count; i++) {
		if (faces[i].plane.normal.dot(n) > 0)
			continue; // faces away: a segment leaving through it started inside

		int corner_count = faces[i].indices.size();
		if (corner_count < 3)
			continue;
		const int *indices = faces[i].indices.ptr();

		for (int j = 1; j < corner_count - 1; j++) {
			Face3 f(vertices[indices[0]], vertices[indices[j]], vertices[indices[j + 1]]);
			Vector3 result;
			if (!f.intersects_segment(p_begin, p_end, &result))
				continue;
			real_t d = n.dot(result);
			if (d < min) {
				min = d;
				r_result = result;
				r_normal = faces[i].plane.normal;
				col = true;
			}
			break;
		}
	}
	return col;
}

Vector3 ConvexPolygonShapeSW::get_moment_of_inertia(float p_mass) const {
	return box_inertia(get_aabb().size * 0.5, p_mass);
}

void ConvexPolygonShapeSW::set_data(const Variant &p_data) {
	_setup(p_data);
}

Variant ConvexPolygonShapeSW::get_data() const {
	return mesh.vertices;
}

/* ConcavePolygonShapeSW */

namespace {

/* One triangle while the tree is built. */
struct _VolumeSW_BVH_Element {
	AABB aabb;
	Vector3 center;
	int face_index;
};

template <int AXIS>
struct _VolumeSW_BVH_CompareCenter {
	_FORCE_INLINE_ bool operator()(const _VolumeSW_BVH_Element &a, const _VolumeSW_BVH_Element &b) const {
		return a.center[AXIS] < b.center[AXIS];
	}
};

/* The tree over p_elements, written in pre-order from r_nodes[p_index]: a
 * node's left subtree follows it, its right one follows the left. Split by
 * count at the median centre on the longest axis, so p_count triangles give
 * 2 * p_count - 1 nodes and the depth stays near log2 of the count. */
int _volume_sw_build_bvh(_VolumeSW_BVH_Element *p_elements, int p_count, ConcavePolygonShapeSW::BVH *r_nodes, int p_index) {
	ConcavePolygonShapeSW::BVH &node = r_nodes[p_index];
	if (p_count == 1) {
		node.aabb = p_elements[0].aabb;
		node.left = -1;
		node.right = -1;
		node.face_index = p_elements[0].face_index;
		return p_index + 1;
	}

	AABB aabb = p_elements[0].aabb;
	for (int i = 1; i < p_count; i++)
		aabb.merge_with(p_elements[i].aabb);
	node.aabb = aabb;
	node.face_index = -1;

	switch (aabb.get_longest_axis_index()) {
		case 0: SortArray<_VolumeSW_BVH_Element, _VolumeSW_BVH_CompareCenter<0>>().sort(p_elements, p_count); break;
		case 1: SortArray<_VolumeSW_BVH_Element, _VolumeSW_BVH_CompareCenter<1>>().sort(p_elements, p_count); break;
		case 2: SortArray<_VolumeSW_BVH_Element, _VolumeSW_BVH_CompareCenter<2>>().sort(p_elements, p_count); break;
	}

	int half = p_count / 2;
	node.left = p_index + 1;
	node.right = _volume_sw_build_bvh(p_elements, half, r_nodes, node.left);
	return _volume_sw_build_bvh(p_elements + half, p_count - half, r_nodes, node.right);
}

/* The bounds of three points. */
_FORCE_INLINE_ AABB triangle_aabb(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c) {
	AABB aabb(p_a, Vector3());
	aabb.expand_to(p_b);
	aabb.expand_to(p_c);
	return aabb;
}

/* The box's own slab test, with the part that needs no division (the
 * segment's extent against the box's, per axis, as the slab test words it)
 * done for all three axes first: it turns most tree nodes away, and any
 * answer it gives is the slab test's own. */
_FORCE_INLINE_ bool segment_meets_box(const AABB &p_box, const Vector3 &p_from, const Vector3 &p_to) {
	for (int i = 0; i < 3; i++) {
		real_t box_begin = p_box.pos[i];
		real_t box_end = box_begin + p_box.size[i];
		if (p_from[i] < p_to[i]) {
			if (p_from[i] > box_end || p_to[i] < box_begin)
				return false;
		} else if (p_to[i] > box_end || p_from[i] < box_begin) {
			return false;
		}
	}
	return box_intersects_segment<3>(p_box.pos, p_box.size, p_from, p_to, (Vector3 *)nullptr, (Vector3 *)nullptr);
}

/* Deep enough for any count an int holds: the split by count keeps the
 * pending right subtrees to one per level. */
constexpr int BVH_STACK_SIZE = 64;

} // namespace

void ConcavePolygonShapeSW::_setup(const DVector<Vector3> &p_faces) {
	int src_face_count = p_faces.size();
	if (src_face_count == 0) {
		configure(AABB()); // the old triangles stay: only the bounds are cleared
		return;
	}
	ERR_FAIL_COND_SQUEEZED(src_face_count % 3);
	int face_count = src_face_count / 3;

	DVector<Vector3>::Read r = p_faces.read();
	const Vector3 *points = r.ptr();

	// Built aside and swapped in whole: a failed allocation leaves the old
	// triangles and their tree as they were, never one without the other.
	DVector<Face> new_faces;
	DVector<Vector3> new_vertices;
	DVector<BVH> new_bvh;
	Vector<_VolumeSW_BVH_Element> elements;
	ERR_FAIL_COND(new_faces.resize_for_overwrite(face_count) != OK);
	ERR_FAIL_COND(new_vertices.resize_for_overwrite(src_face_count) != OK);
	ERR_FAIL_COND(new_bvh.resize_for_overwrite(face_count * 2 - 1) != OK);
	ERR_FAIL_COND(elements.resize(face_count) != OK);
	{
		DVector<Face>::Write fw = new_faces.write();
		DVector<Vector3>::Write vw = new_vertices.write();
		DVector<BVH>::Write bw = new_bvh.write();
		Face *f = fw.ptr();
		Vector3 *v = vw.ptr();
		_VolumeSW_BVH_Element *e = elements.ptr();
		ERR_FAIL_COND(!f || !v || !bw.ptr() || !e);

		for (int i = 0; i < face_count; i++) {
			const Vector3 &p0 = points[i * 3 + 0];
			const Vector3 &p1 = points[i * 3 + 1];
			const Vector3 &p2 = points[i * 3 + 2];

			AABB face_aabb = triangle_aabb(p0, p1, p2);
			e[i].aabb = face_aabb;
			e[i].center = face_aabb.pos + face_aabb.size * 0.5;
			e[i].face_index = i;

			Vector3 normal = (p0 - p2).cross(p0 - p1);
			normal.normalize();
			f[i].normal = normal;
			for (int j = 0; j < 3; j++) {
				f[i].indices[j] = i * 3 + j;
				v[i * 3 + j] = points[i * 3 + j];
			}
		}
		_volume_sw_build_bvh(e, face_count, bw.ptr(), 0);
	}

	// The shape's bounds: the first triangle's, merged with each further one.
	AABB aabb = elements[0].aabb;
	for (int i = 1; i < face_count; i++)
		aabb.merge_with(elements[i].aabb);

	faces = new_faces;
	vertices = new_vertices;
	bvh = new_bvh;
	configure(aabb);
}

DVector<Vector3> ConcavePolygonShapeSW::get_faces() const {
	DVector<Vector3> rfaces;
	int face_count = faces.size();
	if (face_count == 0 || rfaces.resize_for_overwrite(face_count * 3) != OK)
		return rfaces;

	DVector<Face>::Read fr = faces.read();
	DVector<Vector3>::Read vr = vertices.read();
	DVector<Vector3>::Write w = rfaces.write();
	ERR_FAIL_COND_V(!w.ptr(), DVector<Vector3>());
	for (int i = 0; i < face_count; i++) {
		for (int j = 0; j < 3; j++)
			w[i * 3 + j] = vr[fr[i].indices[j]];
	}
	return rfaces;
}

void ConcavePolygonShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	DVector<Vector3>::Read r = vertices.read();
	project_points(r.ptr(), vertices.size(), p_normal, p_transform, r_min, r_max);
}

Vector3 ConcavePolygonShapeSW::get_support(const Vector3 &p_normal) const {
	DVector<Vector3>::Read r = vertices.read();
	int s = support_index(r.ptr(), vertices.size(), p_normal);
	return s < 0 ? Vector3() : r[s];
}

bool ConcavePolygonShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const {
	if (faces.size() == 0)
		return false;

	DVector<Vector3>::Read vr = vertices.read();
	DVector<BVH>::Read br = bvh.read();
	const Vector3 *v = vr.ptr();
	const BVH *nodes = br.ptr();

	Vector3 dir = (p_end - p_begin).normalized();
	real_t begin_d = dir.dot(p_begin);
	real_t best_d = NO_HIT_YET;
	Vector3 best_point, best_normal;
	bool hit = false;

	// Pre-order walk, left before right: of triangles at the same distance
	// the first in tree order wins.
	int stack[BVH_STACK_SIZE];
	int top = 0;
	int index = 0;
	while (true) {
		const BVH &node = nodes[index];
		if (segment_meets_box(node.aabb, p_begin, p_end)) {
			if (node.face_index < 0) {
				stack[top++] = node.right;
				index = node.left;
				continue;
			}
			// Triangle i's corners are 3i to 3i+2 (never merged), so the face
			// record need not be read on the way to them.
			const Vector3 *corners = v + node.face_index * 3;
			const Vector3 &v0 = corners[0];
			const Vector3 &v1 = corners[1];
			const Vector3 &v2 = corners[2];
			Vector3 point;
			if (Geometry::segment_intersects_triangle(p_begin, p_end, v0, v1, v2, &point)) {
				real_t d = dir.dot(point) - begin_d;
				if (d > 0 && d < best_d) {
					best_d = d;
					best_point = point;
					best_normal = normal_against(v0, v1, v2, dir);
					hit = true;
				}
			}
		}
		if (top == 0)
			break;
		index = stack[--top];
	}

	if (hit) {
		r_result = best_point;
		r_normal = best_normal;
	}
	return hit;
}

void ConcavePolygonShapeSW::cull(const AABB &p_local_aabb, Callback p_callback, void *p_userdata) const {
	if (faces.size() == 0)
		return;

	DVector<Face>::Read fr = faces.read();
	DVector<Vector3>::Read vr = vertices.read();
	DVector<BVH>::Read br = bvh.read();
	const Face *f = fr.ptr();
	const Vector3 *v = vr.ptr();
	const BVH *nodes = br.ptr();

	// One face for the whole call, refilled before each callback.
	FaceShapeSW face;

	int stack[BVH_STACK_SIZE];
	int top = 0;
	int index = 0;
	while (true) {
		const BVH &node = nodes[index];
		if (node.aabb.intersects(p_local_aabb)) {
			if (node.face_index < 0) {
				stack[top++] = node.right;
				index = node.left;
				continue;
			}
			const Face &src = f[node.face_index];
			face.normal = src.normal;
			for (int j = 0; j < 3; j++)
				face.vertex[j] = v[src.indices[j]];
			p_callback(p_userdata, &face);
		}
		if (top == 0)
			break;
		index = stack[--top];
	}
}

Vector3 ConcavePolygonShapeSW::get_moment_of_inertia(float p_mass) const {
	return box_inertia(get_aabb().size * 0.5, p_mass);
}

void ConcavePolygonShapeSW::set_data(const Variant &p_data) {
	_setup(p_data);
}

Variant ConcavePolygonShapeSW::get_data() const {
	return get_faces();
}

/* HeightMapShapeSW */

void HeightMapShapeSW::_setup(const DVector<real_t> &p_heights, int p_width, int p_depth, real_t p_cell_size) {
	heights = p_heights;
	width = p_width;
	depth = p_depth;
	cell_size = p_cell_size;

	DVector<real_t>::Read r = heights.read();
	AABB aabb;
	for (int i = 0; i < depth; i++) {
		for (int j = 0; j < width; j++) {
			Vector3 point(j * cell_size, r[i * width + j], i * cell_size);
			if (i == 0 && j == 0)
				aabb.pos = point;
			else
				aabb.expand_to(point);
		}
	}
	configure(aabb);
}

void HeightMapShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	AABB aabb = p_transform.xform(get_aabb());
	Vector3 half = aabb.size * 0.5;
	Vector3 center = aabb.pos + half;
	real_t length = Math::abs(p_normal.x) * half.x + Math::abs(p_normal.y) * half.y + Math::abs(p_normal.z) * half.z;
	real_t distance = p_normal.dot(center);
	r_min = distance - length;
	r_max = distance + length;
}

Vector3 HeightMapShapeSW::get_support(const Vector3 &p_normal) const {
	AABB aabb = get_aabb();
	Vector3 end = aabb.pos + aabb.size;
	return Vector3(
	        (p_normal.x < 0) ? aabb.pos.x : end.x,
	        (p_normal.y < 0) ? aabb.pos.y : end.y,
	        (p_normal.z < 0) ? aabb.pos.z : end.z);
}

Vector3 HeightMapShapeSW::get_moment_of_inertia(float p_mass) const {
	return box_inertia(get_aabb().size * 0.5, p_mass);
}

void HeightMapShapeSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND_SQUEEZED(p_data.get_type() != Variant::DICTIONARY);
	Dictionary d = p_data;
	ERR_FAIL_COND(!d.has("width"));
	ERR_FAIL_COND(!d.has("depth"));
	ERR_FAIL_COND(!d.has("cell_size"));
	ERR_FAIL_COND(!d.has("heights"));

	int width = d["width"];
	int depth = d["depth"];
	real_t cell_size = d["cell_size"];
	DVector<real_t> heights = d["heights"];

	ERR_FAIL_COND_TEXT(width <= 0, "width<= 0");
	ERR_FAIL_COND_TEXT(depth <= 0, "depth<= 0");
	ERR_FAIL_COND_TEXT(cell_size <= MIN_HEIGHT_MAP_CELL_SIZE, "cell_size<= 0.00001");
	// In 64 bits: two large sides whose int product wraps must not pass
	// with too few heights.
	ERR_FAIL_COND_TEXT(heights.size() != int64_t(width) * depth, "heights.size() != (width*depth)");

	_setup(heights, width, depth, cell_size);
}

Variant HeightMapShapeSW::get_data() const {
	ERR_FAIL_V(Variant());
}
