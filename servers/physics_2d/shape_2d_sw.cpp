/* The 2D collision shapes: owner bookkeeping, the data forms of each kind and
 * their geometric answers. A rejected set_data reports and leaves geometry,
 * box and owners as they were (the convex polygon alone loses its points);
 * only a stored change reaches configure and so the owners. */
#include "servers/physics_2d/shape_2d_sw.h"

#include "core/array.h"
#include "core/math/geometry.h"
#include "core/math/math_funcs.h"
#include "core/os/memory.h"
#include "core/sort.h"

#include <cmath>
#include <limits>

// How far past the segment's ends (as a share of it) a hit still counts, and
// below what denominator a line runs along the segment.
static constexpr double SEGMENT_END_TOLERANCE = 1e-5;
static constexpr double SEGMENT_END_LIMIT = 1.00001;
static constexpr double PARALLEL_EPSILON = 1e-5;
// A line stands for a half plane: its box is this large stand-in.
static constexpr double LINE_HALF_EXTENT = 1e4;
// The width a ray's box and a flat segment's box are given.
static constexpr double MIN_BOX_SIDE = 0.001;
// Farther than any segment hit, and below any support: the first one found
// replaces it.
static constexpr double NO_HIT_YET = 1e10;
static constexpr double NO_SUPPORT_YET = -1e10;

/* Shape2DSW */

void Shape2DSW::configure(const Rect2 &p_aabb) {
	aabb = p_aabb;
	configured = true;
	// One notice per owner, whatever the number of its entries that use us.
	for (Map<ShapeOwner2DSW *, int>::Element *E = owners.front(); E; E = E->next()) {
		E->key()->_shape_changed();
	}
}

Vector2 Shape2DSW::get_support(const Vector2 &p_normal) const {
	Vector2 res[2];
	int amount = 0;
	get_supports(p_normal, res, amount);
	return res[0];
}

void Shape2DSW::add_owner(ShapeOwner2DSW *p_owner) {
	Map<ShapeOwner2DSW *, int>::Element *E = owners.find(p_owner);
	if (E) {
		E->get()++;
	} else {
		owners[p_owner] = 1;
	}
}

void Shape2DSW::remove_owner(ShapeOwner2DSW *p_owner) {
	Map<ShapeOwner2DSW *, int>::Element *E = owners.find(p_owner);
	ERR_FAIL_COND(!E);
	E->get()--;
	if (E->get() == 0) {
		owners.erase(E);
	}
}

bool Shape2DSW::is_owner(ShapeOwner2DSW *p_owner) const {
	return owners.find(p_owner) != nullptr;
}

const Map<ShapeOwner2DSW *, int> &Shape2DSW::get_owners() const {
	return owners;
}

Shape2DSW::~Shape2DSW() {
	// The server empties the map before deleting; the owners left are not told.
	ERR_FAIL_COND(owners.size());
}

/* Helpers shared by the kinds */

namespace {

/* The entry of the segment into the circle of that radius at the origin; a
 * segment that starts inside enters nowhere. */
bool _circle_intersect_segment(real_t p_radius, const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) {
	Vector2 line_vec = p_end - p_begin;
	real_t a = line_vec.dot(line_vec);
	real_t b = 2 * p_begin.dot(line_vec);
	real_t c = p_begin.dot(p_begin) - p_radius * p_radius;
	real_t sqrtterm = b * b - 4 * a * c;
	// Written so that a NaN (a segment too long for its squares) misses.
	if (!(sqrtterm >= 0)) {
		return false;
	}
	sqrtterm = Math::sqrt(sqrtterm);
	real_t res = (-b - sqrtterm) / (2 * a);
	if (!(res >= 0 && res <= SEGMENT_END_LIMIT)) {
		return false;
	}
	r_point = p_begin + line_vec * res;
	r_normal = r_point.normalized();
	return true;
}

const real_t ONE_TWELFTH = 1.0 / 12.0; // 0.083333336 in single precision

} // namespace

/* LineShape2DSW */

bool LineShape2DSW::contains_point(const Vector2 &p_point) const {
	return normal.dot(p_point) < d;
}

void LineShape2DSW::get_supports(const Vector2 &, Vector2 *, int &r_amount) const {
	r_amount = 0;
}

bool LineShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	Vector2 segment = p_begin - p_end;
	real_t den = normal.dot(segment);
	if (Math::abs(den) <= PARALLEL_EPSILON) {
		return false;
	}
	real_t dist = normal.dot(p_begin) - d;
	real_t t = dist / den;
	if (t < -SEGMENT_END_TOLERANCE || t > SEGMENT_END_LIMIT) {
		return false;
	}
	r_point = p_begin + segment * -t;
	r_normal = normal;
	return true;
}

real_t LineShape2DSW::get_moment_of_inertia(real_t, const Vector2 &) const {
	return 0;
}

void LineShape2DSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND_SQUEEZED(p_data.get_type() != Variant::ARRAY);
	Array arr = p_data;
	ERR_FAIL_COND_SQUEEZED(arr.size() != 2);
	normal = arr[0];
	d = arr[1];
	// A line has no extent of its own; the box is only large.
	configure(Rect2(Vector2(-LINE_HALF_EXTENT, -LINE_HALF_EXTENT), Vector2(LINE_HALF_EXTENT * 2, LINE_HALF_EXTENT * 2)));
}

Variant LineShape2DSW::get_data() const {
	Array arr;
	arr.push_back(normal);
	arr.push_back(d);
	return arr;
}

/* RayShape2DSW */

void RayShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	r_amount = 1;
	r_supports[0] = p_normal.y > 0 ? Vector2(0, length) : Vector2();
}

void RayShape2DSW::set_data(const Variant &p_data) {
	length = p_data;
	configure(Rect2(0, 0, MIN_BOX_SIDE, length));
}

/* SegmentShape2DSW */

void SegmentShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	if (Math::abs(p_normal.dot(n)) > SUPPORT_EDGE_THRESHOLD) {
		r_supports[0] = a;
		r_supports[1] = b;
		r_amount = 2;
		return;
	}
	r_supports[0] = p_normal.dot(b - a) > 0 ? b : a;
	r_amount = 1;
}

bool SegmentShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	if (!Geometry::segment_intersects_segment_2d(p_begin, p_end, a, b, &r_point)) {
		return false;
	}
	// The normal faces the side the segment comes from.
	r_normal = n.dot(p_begin) > n.dot(a) ? n : -n;
	return true;
}

real_t SegmentShape2DSW::get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const {
	Vector2 s[2] = { a * p_scale, b * p_scale };
	real_t l = s[1].distance_to(s[0]);
	Vector2 ofs = (s[0] + s[1]) * 0.5;
	return p_mass * (ofs.dot(ofs) + l * l * ONE_TWELFTH);
}

void SegmentShape2DSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND_SQUEEZED(p_data.get_type() != Variant::RECT2);
	// The rectangle carries the two end points, not a box.
	Rect2 r = p_data;
	a = r.pos;
	b = r.size;
	n = (b - a).tangent().normalized();

	Rect2 aabb;
	aabb.pos = a;
	aabb.expand_to(b);
	if (aabb.size.x == 0) {
		aabb.size.x = MIN_BOX_SIDE;
	}
	if (aabb.size.y == 0) {
		aabb.size.y = MIN_BOX_SIDE;
	}
	configure(aabb);
}

Variant SegmentShape2DSW::get_data() const {
	Rect2 r;
	r.pos = a;
	r.size = b;
	return r;
}

/* CircleShape2DSW */

bool CircleShape2DSW::contains_point(const Vector2 &p_point) const {
	return p_point.length_squared() < radius * radius;
}

void CircleShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	r_amount = 1;
	*r_supports = p_normal * radius;
}

bool CircleShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	return _circle_intersect_segment(radius, p_begin, p_end, r_point, r_normal);
}

real_t CircleShape2DSW::get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const {
	return (double)p_mass * radius * radius * ((double)p_scale.x + p_scale.y) * 0.5;
}

void CircleShape2DSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND(!p_data.is_num());
	radius = p_data;
	configure(Rect2(-radius, -radius, radius * 2, radius * 2));
}

/* RectangleShape2DSW */

bool RectangleShape2DSW::contains_point(const Vector2 &p_point) const {
	return Math::abs(p_point.x) < half_extents.x && Math::abs(p_point.y) < half_extents.y;
}

void RectangleShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	// An edge when the direction faces one; x is tried before y.
	if (Math::abs(p_normal.x) >= SUPPORT_EDGE_THRESHOLD) {
		real_t side = p_normal.x > 0 ? 1 : -1;
		r_supports[0] = Vector2(side * half_extents.x, half_extents.y);
		r_supports[1] = Vector2(side * half_extents.x, -half_extents.y);
		r_amount = 2;
		return;
	}
	if (Math::abs(p_normal.y) >= SUPPORT_EDGE_THRESHOLD) {
		real_t side = p_normal.y > 0 ? 1 : -1;
		r_supports[0] = Vector2(half_extents.x, side * half_extents.y);
		r_supports[1] = Vector2(-half_extents.x, side * half_extents.y);
		r_amount = 2;
		return;
	}
	r_amount = 1;
	r_supports[0] = Vector2(p_normal.x < 0 ? -half_extents.x : half_extents.x, p_normal.y < 0 ? -half_extents.y : half_extents.y);
}

bool RectangleShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	return get_aabb().intersects_segment(p_begin, p_end, &r_point, &r_normal);
}

real_t RectangleShape2DSW::get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const {
	Vector2 size = (half_extents * 2) * p_scale;
	return size.dot(size) * (p_mass * ONE_TWELFTH);
}

void RectangleShape2DSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND_SQUEEZED(p_data.get_type() != Variant::VECTOR2);
	half_extents = p_data;
	configure(Rect2(-half_extents, half_extents * 2.0));
}

/* CapsuleShape2DSW */

bool CapsuleShape2DSW::contains_point(const Vector2 &p_point) const {
	Vector2 p = p_point;
	p.y = Math::abs(p.y);
	p.y -= height * 0.5;
	if (p.y < 0) {
		p.y = 0;
	}
	return p.length_squared() < radius * radius;
}

void CapsuleShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	Vector2 n = p_normal;
	real_t d = n.y;
	if (Math::abs(d) < (1.0 - SUPPORT_EDGE_THRESHOLD)) {
		// The direction faces a straight side: both of its ends.
		n.y = 0;
		n.normalize();
		n *= radius;
		r_amount = 2;
		r_supports[0] = n;
		r_supports[0].y += height * 0.5;
		r_supports[1] = n;
		r_supports[1].y -= height * 0.5;
		return;
	}
	real_t h = d > 0 ? height : -height;
	n *= radius;
	n.y += h * 0.5;
	r_amount = 1;
	*r_supports = n;
}

bool CapsuleShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	real_t d = NO_HIT_YET;
	Vector2 n = (p_end - p_begin).normalized();
	bool collided = false;

	// The two end circles, then the middle rectangle; only a strictly nearer
	// crossing replaces an earlier one.
	for (int i = 0; i < 2; i++) {
		Vector2 center(0, i == 0 ? height * 0.5 : -height * 0.5);
		Vector2 point, normal;
		if (!_circle_intersect_segment(radius, p_begin - center, p_end - center, point, normal)) {
			continue;
		}
		Vector2 p = point + center;
		real_t pd = n.dot(p);
		if (pd < d) {
			r_point = p;
			r_normal = normal;
			d = pd;
			collided = true;
		}
	}

	Rect2 rect(-radius, -height * 0.5, radius * 2.0, height);
	Vector2 rpos, rnorm;
	if (rect.intersects_segment(p_begin, p_end, &rpos, &rnorm)) {
		real_t pd = n.dot(rpos);
		if (pd < d) {
			r_point = rpos;
			r_normal = rnorm;
			d = pd;
			collided = true;
		}
	}
	return collided;
}

real_t CapsuleShape2DSW::get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const {
	Vector2 he2 = Vector2(radius * 2, height + radius * 2) * p_scale;
	return he2.dot(he2) * (p_mass * ONE_TWELFTH);
}

void CapsuleShape2DSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND_TEXT(p_data.get_type() != Variant::ARRAY && p_data.get_type() != Variant::VECTOR2,
	        "p_data.get_type()!=Variant::ARRAY && p_data.get_type()!=Variant::VECTOR2");
	if (p_data.get_type() == Variant::ARRAY) {
		Array arr = p_data;
		ERR_FAIL_COND_SQUEEZED(arr.size() != 2);
		height = arr[0];
		radius = arr[1];
	} else {
		// The scene's resource sends (radius, height).
		Vector2 p = p_data;
		radius = p.x;
		height = p.y;
	}
	Vector2 he(radius, (double)height * 0.5 + radius);
	configure(Rect2(-he, he * 2));
}

Variant CapsuleShape2DSW::get_data() const {
	// Height first, the order of the array form.
	return Vector2(height, radius);
}

/* ConvexPolygonShape2DSW */

void ConvexPolygonShape2DSW::_clear_points() {
	if (points) {
		memdelete_arr(points);
	}
	points = nullptr;
	point_count = 0;
	goes_round_once = false;
}

/* Every corner turns the same way, but for one that bends either way by no
 * more than the points' own rounding, and the edges' directions turn once
 * round: their x and their y each change sign at most twice, leaving out
 * components within the rounding. */
void ConvexPolygonShape2DSW::_check_goes_round_once() {
	goes_round_once = false;
	if (point_count < 3)
		return;
	double scale = 0;
	for (int i = 0; i < point_count; i++)
		scale = MAX(scale, MAX(std::fabs(double(points[i].pos.x)), std::fabs(double(points[i].pos.y))));
	if (!std::isfinite(scale))
		return;
	const double rounding = scale * std::numeric_limits<real_t>::epsilon() * 4;
	int turn = 0;
	int x_changes = 0, y_changes = 0;
	double last_x = 0, last_y = 0;
	for (int i = 0; i < point_count; i++) {
		const Vector2 &a = points[i].pos;
		const Vector2 &b = points[(i + 1) % point_count].pos;
		const Vector2 &c = points[(i + 2) % point_count].pos;
		const double ex = double(b.x) - a.x, ey = double(b.y) - a.y;
		const double fx = double(c.x) - b.x, fy = double(c.y) - b.y;
		const double cross = ex * fy - ey * fx;
		const double bend = rounding * (std::sqrt(ex * ex + ey * ey) + std::sqrt(fx * fx + fy * fy));
		const int side = cross > bend ? 1 : (cross < -bend ? -1 : 0);
		if (side != 0) {
			if (turn != 0 && side != turn)
				return;
			turn = side;
		}
		if (std::fabs(ex) > rounding) {
			x_changes += last_x != 0 && (ex > 0) != (last_x > 0);
			last_x = ex;
		}
		if (std::fabs(ey) > rounding) {
			y_changes += last_y != 0 && (ey > 0) != (last_y > 0);
			last_y = ey;
		}
	}
	goes_round_once = x_changes <= 2 && y_changes <= 2;
}

bool ConvexPolygonShape2DSW::contains_point(const Vector2 &p_point) const {
	// Inside when all sides agree, so either winding works.
	bool out = false;
	bool in = false;
	for (int i = 0; i < point_count; i++) {
		real_t d = points[i].normal.dot(p_point) - points[i].normal.dot(points[i].pos);
		if (d > 0) {
			out = true;
		} else {
			in = true;
		}
	}
	return in != out;
}

void ConvexPolygonShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	int support_idx = -1;
	real_t d = NO_SUPPORT_YET;
	r_amount = 0;

	for (int i = 0; i < point_count; i++) {
		real_t ld = shape_dot(p_normal, points[i].pos);
		if (ld > d) {
			support_idx = i;
			d = ld;
		}
		// The first edge whose normal faces the direction answers alone.
		if (shape_dot(p_normal, points[i].normal) > SUPPORT_EDGE_THRESHOLD) {
			r_amount = 2;
			r_supports[0] = points[i].pos;
			r_supports[1] = points[(i + 1) % point_count].pos;
			return;
		}
	}

	ERR_FAIL_COND_SQUEEZED(support_idx == -1);
	r_amount = 1;
	r_supports[0] = points[support_idx].pos;
}

bool ConvexPolygonShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	Vector2 n = (p_end - p_begin).normalized();
	real_t d = NO_HIT_YET;
	bool inters = false;

	for (int i = 0; i < point_count; i++) {
		Vector2 res;
		if (!Geometry::segment_intersects_segment_2d(p_begin, p_end, points[i].pos, points[(i + 1) % point_count].pos, &res)) {
			continue;
		}
		real_t nd = n.dot(res);
		if (nd < d) {
			d = nd;
			r_point = res;
			r_normal = points[i].normal;
			inters = true;
		}
	}

	if (inters && n.dot(r_normal) > 0) {
		r_normal = -r_normal;
	}
	return inters;
}

real_t ConvexPolygonShape2DSW::get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const {
	if (point_count == 0) {
		return 0;
	}
	// The polygon counts as its bounding box.
	Rect2 aabb;
	aabb.pos = points[0].pos * p_scale;
	for (int i = 0; i < point_count; i++) {
		aabb.expand_to(points[i].pos * p_scale);
	}
	Vector2 center = aabb.pos + aabb.size * 0.5;
	return p_mass * (center.dot(center) + aabb.size.dot(aabb.size) * ONE_TWELFTH);
}

void ConvexPolygonShape2DSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND_TEXT(p_data.get_type() != Variant::VECTOR2_ARRAY && p_data.get_type() != Variant::REAL_ARRAY,
	        "p_data.get_type()!=Variant::VECTOR2_ARRAY && p_data.get_type()!=Variant::REAL_ARRAY");

	_clear_points();

	if (p_data.get_type() == Variant::VECTOR2_ARRAY) {
		DVector<Vector2> arr = p_data;
		ERR_FAIL_COND_SQUEEZED(arr.size() == 0);
		point_count = arr.size();
		points = memnew_arr(Point, point_count);
		DVector<Vector2>::Read r = arr.read();
		for (int i = 0; i < point_count; i++) {
			points[i].pos = r[i];
		}
		for (int i = 0; i < point_count; i++) {
			Vector2 p = points[i].pos;
			Vector2 pn = points[(i + 1) % point_count].pos;
			points[i].normal = (pn - p).tangent().normalized();
		}
	} else {
		// Four floats per point, position and normal; a partial record is ignored.
		DVector<real_t> dvr = p_data;
		point_count = dvr.size() / 4;
		ERR_FAIL_COND_SQUEEZED(point_count == 0);
		points = memnew_arr(Point, point_count);
		DVector<real_t>::Read r = dvr.read();
		for (int i = 0; i < point_count; i++) {
			int idx = i << 2;
			points[i].pos.x = r[idx + 0];
			points[i].pos.y = r[idx + 1];
			points[i].normal.x = r[idx + 2];
			points[i].normal.y = r[idx + 3];
		}
	}

	_check_goes_round_once();

	Rect2 aabb;
	aabb.pos = points[0].pos;
	for (int i = 1; i < point_count; i++) {
		aabb.expand_to(points[i].pos);
	}
	configure(aabb);
}

Variant ConvexPolygonShape2DSW::get_data() const {
	DVector<Vector2> dvr;
	dvr.resize(point_count);
	DVector<Vector2>::Write w = dvr.write();
	for (int i = 0; i < point_count; i++) {
		w[i] = points[i].pos;
	}
	w = DVector<Vector2>::Write();
	return dvr;
}

ConvexPolygonShape2DSW::~ConvexPolygonShape2DSW() {
	_clear_points();
}

/* ConcavePolygonShape2DSW */

namespace {

_FORCE_INLINE_ double _center_x(const ConcavePolygonShape2DSW::BVH &p_node) {
	return (double)p_node.aabb.pos.x + (double)p_node.aabb.size.x * 0.5;
}

_FORCE_INLINE_ double _center_y(const ConcavePolygonShape2DSW::BVH &p_node) {
	return (double)p_node.aabb.pos.y + (double)p_node.aabb.size.y * 0.5;
}

struct BVH_CompareX {
	_FORCE_INLINE_ bool operator()(const ConcavePolygonShape2DSW::BVH &a, const ConcavePolygonShape2DSW::BVH &b) const {
		return _center_x(a) < _center_x(b);
	}
};

struct BVH_CompareY {
	_FORCE_INLINE_ bool operator()(const ConcavePolygonShape2DSW::BVH &a, const ConcavePolygonShape2DSW::BVH &b) const {
		return _center_y(a) < _center_y(b);
	}
};

/* Apart when one starts at or past the other's end on either axis: boxes
 * that only touch do not overlap, while a flat box still meets one that
 * straddles it. */
_FORCE_INLINE_ bool _boxes_apart(const Rect2 &p_a, const Rect2 &p_b) {
	return p_a.pos.x >= p_b.pos.x + p_b.size.x || p_b.pos.x >= p_a.pos.x + p_a.size.x ||
	        p_a.pos.y >= p_b.pos.y + p_b.size.y || p_b.pos.y >= p_a.pos.y + p_a.size.y;
}

} // namespace

int ConcavePolygonShape2DSW::_generate_bvh(BVH *p_bvh, int p_len, int p_depth, BVH *r_nodes, int &r_count) {
	if (p_len == 1) {
		bvh_depth = MAX(p_depth, bvh_depth);
		r_nodes[r_count] = *p_bvh;
		return r_count++;
	}

	Rect2 global_aabb = p_bvh[0].aabb;
	for (int i = 1; i < p_len; i++) {
		global_aabb = global_aabb.merge(p_bvh[i].aabb);
	}

	if (global_aabb.size.x > global_aabb.size.y) {
		SortArray<BVH, BVH_CompareX> sort;
		sort.sort(p_bvh, p_len);
	} else {
		SortArray<BVH, BVH_CompareY> sort;
		sort.sort(p_bvh, p_len);
	}

	int median = p_len / 2;

	int node_idx = r_count++;
	r_nodes[node_idx].aabb = global_aabb;
	int l = _generate_bvh(p_bvh, median, p_depth + 1, r_nodes, r_count);
	int r = _generate_bvh(&p_bvh[median], p_len - median, p_depth + 1, r_nodes, r_count);
	r_nodes[node_idx].left = l;
	r_nodes[node_idx].right = r;
	return node_idx;
}

void ConcavePolygonShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	int len = points.size();
	r_amount = 0;
	const Vector2 *r = points.ptr();
	real_t d = NO_SUPPORT_YET;
	int idx = -1;
	for (int i = 0; i < len; i++) {
		real_t ld = shape_dot(p_normal, r[i]);
		if (ld > d) {
			d = ld;
			idx = i;
		}
	}
	ERR_FAIL_COND_SQUEEZED(idx == -1);
	r_amount = 1;
	r_supports[0] = r[idx];
}

bool ConcavePolygonShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	if (segments.size() == 0 || points.size() == 0) {
		return false;
	}

	Vector2 n = (p_end - p_begin).normalized();
	real_t d = NO_HIT_YET;
	bool inters = false;

	const Segment *segmentptr = segments.ptr();
	const Vector2 *pointptr = points.ptr();
	const BVH *bvhptr = bvh.ptr();

	// Depth first, left before right: the right children wait on the stack,
	// at most one per level.
	int stack[MAX_BVH_DEPTH];
	int pending = 0;
	int node = 0;
	while (true) {
		const BVH &b = bvhptr[node];
		if (b.aabb.intersects_segment(p_begin, p_end)) {
			if (b.left >= 0) {
				stack[pending++] = b.right;
				node = b.left;
				continue;
			}
			const Segment &s = segmentptr[b.right];
			Vector2 a = pointptr[s.points[0]];
			Vector2 bp = pointptr[s.points[1]];
			Vector2 res;
			if (Geometry::segment_intersects_segment_2d(p_begin, p_end, a, bp, &res)) {
				real_t nd = shape_dot(n, res);
				if (nd < d) {
					d = nd;
					r_point = res;
					r_normal = (bp - a).tangent().normalized();
					inters = true;
				}
			}
		}
		if (pending == 0) {
			break;
		}
		node = stack[--pending];
	}

	if (inters && shape_dot(n, r_normal) > 0) {
		r_normal = -r_normal;
	}
	return inters;
}

void ConcavePolygonShape2DSW::set_data(const Variant &p_data) {
	// A float array has no layout for segments: it is refused with the same
	// report as any other type, and the shape keeps what it had.
	ERR_FAIL_COND_TEXT(p_data.get_type() != Variant::VECTOR2_ARRAY,
	        "p_data.get_type()!=Variant::VECTOR2_ARRAY && p_data.get_type()!=Variant::REAL_ARRAY");

	DVector<Vector2> p2arr = p_data;
	int len = p2arr.size();
	ERR_FAIL_COND_SQUEEZED(len % 2);

	segments.clear();
	points.clear();
	bvh.clear();
	bvh_depth = 1;

	if (len == 0) {
		configure(Rect2());
		return;
	}

	DVector<Vector2>::Read arr = p2arr.read();

	// Every end point is stored once, numbered in order of first appearance.
	Map<Vector2, int> pointmap;
	segments.resize(len / 2);
	for (int i = 0; i < len; i += 2) {
		Vector2 p1 = arr[i];
		Vector2 p2 = arr[i + 1];
		int idx_p1, idx_p2;

		Map<Vector2, int>::Element *E = pointmap.find(p1);
		if (E) {
			idx_p1 = E->get();
		} else {
			idx_p1 = pointmap.size();
			pointmap[p1] = idx_p1;
		}
		E = pointmap.find(p2);
		if (E) {
			idx_p2 = E->get();
		} else {
			idx_p2 = pointmap.size();
			pointmap[p2] = idx_p2;
		}

		Segment &s = segments[i / 2];
		s.points[0] = idx_p1;
		s.points[1] = idx_p2;
	}

	points.resize(pointmap.size());
	Rect2 aabb;
	aabb.pos = pointmap.front()->key();
	for (Map<Vector2, int>::Element *E = pointmap.front(); E; E = E->next()) {
		aabb.expand_to(E->key());
		points[E->get()] = E->key();
	}

	// One leaf record per segment; the tree over n leaves has 2n - 1 nodes.
	int segment_count = segments.size();
	Vector<BVH> leaves;
	leaves.resize(segment_count);
	BVH *leafptr = leaves.ptr();
	const Vector2 *pointptr = points.ptr();
	for (int i = 0; i < segment_count; i++) {
		leafptr[i].aabb.pos = pointptr[segments[i].points[0]];
		leafptr[i].aabb.expand_to(pointptr[segments[i].points[1]]);
		leafptr[i].left = -1;
		leafptr[i].right = i;
	}
	bvh.resize(segment_count * 2 - 1);
	int node_count = 0;
	_generate_bvh(leafptr, segment_count, 1, bvh.ptr(), node_count);

	configure(aabb);
}

Variant ConcavePolygonShape2DSW::get_data() const {
	DVector<Vector2> rsegments;
	int len = segments.size();
	rsegments.resize(len * 2);
	DVector<Vector2>::Write w = rsegments.write();
	for (int i = 0; i < len; i++) {
		w[(i << 1) + 0] = points[segments[i].points[0]];
		w[(i << 1) + 1] = points[segments[i].points[1]];
	}
	w = DVector<Vector2>::Write();
	return rsegments;
}

void ConcavePolygonShape2DSW::cull(const Rect2 &p_local_aabb, Callback p_callback, void *p_userdata) const {
	if (segments.size() == 0 || points.size() == 0 || bvh.size() == 0) {
		return;
	}

	const Segment *segmentptr = segments.ptr();
	const Vector2 *pointptr = points.ptr();
	const BVH *bvhptr = bvh.ptr();

	// The same walk as intersect_segment: the callback sees the segments in
	// tree order.
	int stack[MAX_BVH_DEPTH];
	int pending = 0;
	int node = 0;
	while (true) {
		const BVH &b = bvhptr[node];
		if (!_boxes_apart(b.aabb, p_local_aabb)) {
			if (b.left >= 0) {
				stack[pending++] = b.right;
				node = b.left;
				continue;
			}
			const Segment &s = segmentptr[b.right];
			Vector2 a = pointptr[s.points[0]];
			Vector2 bp = pointptr[s.points[1]];
			SegmentShape2DSW segment(a, bp, (bp - a).tangent().normalized());
			p_callback(p_userdata, &segment);
		}
		if (pending == 0) {
			return;
		}
		node = stack[--pending];
	}
}
