/* TriangulatorPartition: the polygon type, the shared predicates, hole removal,
 * ear clipping and the Hertel-Mehlhorn partition, the two dynamic-programming
 * algorithms and the monotone sweep. Every array is taken through
 * _alloc_array, so a count that is negative or beyond what the allocator can
 * serve makes the algorithm return 0 instead of throwing. */
#include "core/math/triangulator.h"

#include <cstdint>

#include "core/math/math_funcs.h"
#include "core/sort.h"

namespace {

// These kinds drive the switch in MonotonePartition, which keeps them in a char array.
// TriangulateMonotone has a char array of the same name but fills it with chain marks 1, 0 and -1,
// which have nothing to do with these values.
enum {
	VERTEX_REGULAR = 0,
	VERTEX_START = 1,
	VERTEX_END = 2,
	VERTEX_SPLIT = 3,
	VERTEX_MERGE = 4,
};

/* Null for a count of 0 or less, for an array past 2^31 bytes (the bound the
 * engine's arrays keep; the tables of the optimal algorithms reach it near ten
 * thousand corners) and when the allocation fails. */
template <class T>
T *_alloc_array(int64_t p_count) {
	// The count is compared with a quotient, so no product can overflow. For an 8-byte T the limit
	// is 2^31 / 8 = 268,435,456 elements.
	if (p_count <= 0 || (uint64_t)p_count > (uint64_t(1) << 31) / sizeof(T))
		return nullptr;
	return memnew_arr(T, (size_t)p_count);
}

template <class T>
void _free_array(T *p_array) {
	// Null is accepted, so the release lambdas can run after only some of their arrays were
	// allocated.
	if (p_array)
		memdelete_arr(p_array);
}

/* p_a * p_b when it fits the limits of _alloc_array, else -1. */
int64_t _table_size(int64_t p_a, int64_t p_b) {
	// The limit here is on the number of cells; _alloc_array still applies its own limit in bytes.
	// 46,340 * 46,340 = 2,147,395,600 fits, while 46,341 * 46,341 = 2,147,488,281 gives -1. A zero
	// factor gives 0, which _alloc_array then refuses.
	int64_t r;
	if (p_a < 0 || p_b < 0 || __builtin_mul_overflow(p_a, p_b, &r) || r > INT32_MAX)
		return -1;
	return r;
}

// The list must not be empty: the front element is handed to erase unchecked. The callers test
// empty() first or know that a matching pair is still in the list.
void _pop_front(List<TriangulatorPartition::Diagonal> &p_list) {
	p_list.erase(p_list.front());
}

void _pop_back(List<TriangulatorPartition::Diagonal> &p_list) {
	p_list.erase(p_list.back());
}

/* Runs p_each over every polygon of the list, stopping at the first that fails;
 * 1 when all succeed. */
int _each_poly(List<TriangulatorPoly> &p_polys, int (*p_each)(TriangulatorPoly *, List<TriangulatorPoly> *), List<TriangulatorPoly> *p_out) {
	// Output that earlier polygons added to p_out stays there when a later one fails.
	for (List<TriangulatorPoly>::Element *iter = p_polys.front(); iter; iter = iter->next()) {
		if (!p_each(&iter->get(), p_out))
			return 0;
	}
	return 1;
}

} // namespace

/* TriangulatorPoly */

TriangulatorPoly::TriangulatorPoly(const TriangulatorPoly &p_src) {
	hole = p_src.hole;
	if (p_src.point_count > 0 && Init(p_src.point_count)) {
		// Init goes through Clear, which resets hole to false, so the flag has to be set a second
		// time.
		hole = p_src.hole;
		for (int64_t i = 0; i < point_count; i++)
			points[i] = p_src.points[i];
	}
}

TriangulatorPoly &TriangulatorPoly::operator=(const TriangulatorPoly &p_src) {
	// Clear would free the very array that is about to be read, so self-assignment has to leave
	// first.
	if (this == &p_src)
		return *this;
	Clear();
	hole = p_src.hole;
	if (p_src.point_count > 0 && Init(p_src.point_count)) {
		hole = p_src.hole;
		for (int64_t i = 0; i < point_count; i++)
			points[i] = p_src.points[i];
	}
	return *this;
}

TriangulatorPoly::~TriangulatorPoly() {
	_free_array(points);
}

void TriangulatorPoly::Clear() {
	_free_array(points);
	points = nullptr;
	point_count = 0;
	hole = false;
}

// The old points and the hole flag are lost in every case. A count of 0 succeeds and leaves an
// empty polygon; after a failure the polygon is empty too, with point_count at 0, so the loops
// over its points do nothing.
bool TriangulatorPoly::Init(int64_t p_numpoints) {
	Clear();
	if (p_numpoints == 0)
		return true;
	points = _alloc_array<Vector2>(p_numpoints);
	if (!points)
		return false;
	point_count = p_numpoints;
	return true;
}

void TriangulatorPoly::Triangle(const Vector2 &p_p1, const Vector2 &p_p2, const Vector2 &p_p3) {
	// The corners may live in this polygon's own array, which Init frees.
	Vector2 p1 = p_p1, p2 = p_p2, p3 = p_p3;
	// When the allocation fails the polygon stays empty rather than keeping its former points.
	if (!Init(3))
		return;
	points[0] = p1;
	points[1] = p2;
	points[2] = p3;
}

// Sums the cross products of successive corners, which gives twice the signed area, and returns
// its sign: 1 for counter-clockwise with y up, -1 for clockwise, 0 for no points or no area. The
// triangle (0,0), (1,0), (1,1) sums 0 + 1 + 0 = 1, so the result is 1.
int TriangulatorPoly::GetOrientation() const {
	if (point_count < 1)
		return 0;
	real_t area = 0;
	for (int64_t i1 = 0; i1 < point_count; i1++) {
		int64_t i2 = i1 + 1;
		if (i2 == point_count)
			i2 = 0;
		area += points[i1].x * points[i2].y - points[i1].y * points[i2].x;
	}
	if (area > 0)
		return 1;
	if (area < 0)
		return -1;
	return 0;
}

void TriangulatorPoly::Invert() {
	if (point_count <= 0)
		return;
	// The reversed copy is complete before the old array goes, so a failed allocation leaves the
	// points in their former order, and the caller is not told.
	Vector2 *inverted = _alloc_array<Vector2>(point_count);
	if (!inverted)
		return;
	for (int64_t i = 0; i < point_count; i++)
		inverted[i] = points[point_count - i - 1];
	_free_array(points);
	points = inverted;
}

void TriangulatorPoly::SetOrientation(int p_orientation) {
	int polyorientation = GetOrientation();
	// A polygon without area is left alone, since reversing it would not give it an orientation.
	if (polyorientation && (polyorientation != p_orientation))
		Invert();
}

/* Predicates */

bool TriangulatorPartition::IsConvex(const Vector2 &p_p1, const Vector2 &p_p2, const Vector2 &p_p3) {
	// This is the cross product of p2 - p1 and p3 - p1, positive when p3 lies to the left of the
	// line from p1 to p2. For (0,0), (1,0), (1,1) it is 1 * 1 - 1 * 0 = 1. Three points on one
	// line give 0 and are not convex.
	real_t tmp = (p_p3.y - p_p1.y) * (p_p2.x - p_p1.x) - (p_p3.x - p_p1.x) * (p_p2.y - p_p1.y);
	return tmp > 0;
}

bool TriangulatorPartition::IsReflex(const Vector2 &p_p1, const Vector2 &p_p2, const Vector2 &p_p3) {
	// A straight corner is not reflex either, so IsReflex is not the negation of IsConvex. Code
	// that swaps one for the other changes how straight corners are treated.
	real_t tmp = (p_p3.y - p_p1.y) * (p_p2.x - p_p1.x) - (p_p3.x - p_p1.x) * (p_p2.y - p_p1.y);
	return tmp < 0;
}

bool TriangulatorPartition::IsInside(const Vector2 &p_p1, const Vector2 &p_p2, const Vector2 &p_p3, const Vector2 &p_p) {
	// For a counter-clockwise triangle this is true when the point lies strictly outside the edge
	// from p1 to p2; the next two tests do the same for the other edges. A point on an edge passes
	// all three and counts as inside. With edge (0,0) to (4,0), the point (1,-1) gives 0 * 1 - 4 *
	// (-1) = 4 and is refused.
	if (IsConvex(p_p1, p_p, p_p2))
		return false;
	if (IsConvex(p_p2, p_p, p_p3))
		return false;
	if (IsConvex(p_p3, p_p, p_p1))
		return false;
	return true;
}

bool TriangulatorPartition::InCone(const Vector2 &p_p1, const Vector2 &p_p2, const Vector2 &p_p3, const Vector2 &p_p) {
	// At a convex corner the point must lie to the left of both edges. At a reflex or straight
	// corner the interior is wider, and lying to the left of one of them is enough. The tests are
	// strict, so a point on an edge's line is not to the left of that edge.
	if (IsConvex(p_p1, p_p2, p_p3))
		return IsConvex(p_p1, p_p2, p_p) && IsConvex(p_p2, p_p3, p_p);
	return IsConvex(p_p1, p_p2, p_p) || IsConvex(p_p2, p_p3, p_p);
}

bool TriangulatorPartition::InCone(const PartitionVertex *p_v, const Vector2 &p_p) {
	return InCone(p_v->previous->point, p_v->point, p_v->next->point, p_p);
}

int TriangulatorPartition::Intersects(const Vector2 &p_p11, const Vector2 &p_p12, const Vector2 &p_p21, const Vector2 &p_p22) {
	// Segments that share an end do not count as crossing. Without this rule a diagonal would be
	// blocked by the outline edges that meet it at its own ends.
	if (p_p11.x == p_p21.x && p_p11.y == p_p21.y)
		return 0;
	if (p_p11.x == p_p22.x && p_p11.y == p_p22.y)
		return 0;
	if (p_p12.x == p_p21.x && p_p12.y == p_p21.y)
		return 0;
	if (p_p12.x == p_p22.x && p_p12.y == p_p22.y)
		return 0;

	// Each vector is perpendicular to one segment, so the dot products below tell on which side of
	// that segment the other one's ends lie.
	Vector2 v1ort(p_p12.y - p_p11.y, p_p11.x - p_p12.x);
	Vector2 v2ort(p_p22.y - p_p21.y, p_p21.x - p_p22.x);

	real_t dot11 = (p_p11 - p_p21).dot(v2ort);
	real_t dot12 = (p_p12 - p_p21).dot(v2ort);
	// Only a strictly positive product, both ends on the same side, rules a crossing out. An end
	// that touches the other segment counts as crossing: for (0,0)-(2,0) and (1,0)-(1,1) the
	// products are -1 * 1 and 0 * -2, neither positive, so the result is 1.
	if (dot11 * dot12 > 0)
		return 0;

	real_t dot21 = (p_p21 - p_p11).dot(v1ort);
	real_t dot22 = (p_p22 - p_p11).dot(v1ort);
	if (dot21 * dot22 > 0)
		return 0;

	return 1;
}

Vector2 TriangulatorPartition::Normalize(const Vector2 &p_p) {
	real_t n = Math::sqrt(p_p.x * p_p.x + p_p.y * p_p.y);
	// A zero vector has no direction and would divide by zero. UpdateVertex meets this when a
	// corner coincides with a neighbour, and then gets an angle value of 0.
	if (n == 0)
		return Vector2(0, 0);
	return Vector2(p_p.x / n, p_p.y / n);
}

real_t TriangulatorPartition::Distance(const Vector2 &p_p1, const Vector2 &p_p2) {
	real_t dx = p_p2.x - p_p1.x;
	real_t dy = p_p2.y - p_p1.y;
	return Math::sqrt(dx * dx + dy * dy);
}

void TriangulatorPartition::UpdateVertexReflexity(PartitionVertex *p_v) {
	// A straight corner counts as convex here, unlike in UpdateVertex. ConvexPartition_OPT relies
	// on this flag to tell which corners need a diagonal.
	p_v->convex = !IsReflex(p_v->previous->point, p_v->point, p_v->next->point);
}

// Works out convex, angle and ear again from the current neighbours. It has to run for a vertex
// whose previous or next has changed, and costs one scan of the whole array, vertices already cut
// included.
void TriangulatorPartition::UpdateVertex(PartitionVertex *p_v, PartitionVertex *p_vertices, int64_t p_numvertices) {
	PartitionVertex *v1 = p_v->previous;
	PartitionVertex *v3 = p_v->next;

	p_v->convex = IsConvex(v1->point, p_v->point, v3->point);

	Vector2 vec1 = Normalize(v1->point - p_v->point);
	Vector2 vec3 = Normalize(v3->point - p_v->point);
	// The value is the cosine of the angle between the two edges, so a larger value means a
	// sharper corner: 0.5 at 60 degrees, 0 at 90, and -1 when the corner is straight.
	p_v->angle = vec1.x * vec3.x + vec1.y * vec3.y;

	// Straight corners land here as well, because IsConvex is strict, so they are not cut as ears
	// until a neighbour's removal bends them.
	if (!p_v->convex) {
		p_v->ear = false;
		return;
	}
	p_v->ear = true;
	for (int64_t i = 0; i < p_numvertices; i++) {
		const Vector2 &p = p_vertices[i].point;
		// Corners are skipped by position, not by index. A bridge from RemoveHoles puts the same
		// point into the outline twice, and IsInside counts a point on a corner as inside, so the
		// twin would block the ear.
		if (p == p_v->point || p == v1->point || p == v3->point)
			continue;
		if (IsInside(v1->point, p_v->point, v3->point, p)) {
			p_v->ear = false;
			break;
		}
	}
}

/* Hole removal */

int TriangulatorPartition::RemoveHoles(List<TriangulatorPoly> *p_inpolys, List<TriangulatorPoly> *p_outpolys) {
	bool hasholes = false;
	for (List<TriangulatorPoly>::Element *iter = p_inpolys->front(); iter; iter = iter->next()) {
		if (iter->get().IsHole()) {
			hasholes = true;
			break;
		}
	}
	if (!hasholes) {
		for (List<TriangulatorPoly>::Element *iter = p_inpolys->front(); iter; iter = iter->next())
			p_outpolys->push_back(iter->get());
		return 1;
	}

	// The joining is done on a copy, so the caller's list keeps its polygons. Each round replaces
	// one hole and one outer polygon by a single outer polygon, which is why the loop ends.
	List<TriangulatorPoly> polys = *p_inpolys;
	while (true) {
		// The hole point farthest along x; the first one met wins a tie.
		List<TriangulatorPoly>::Element *holeiter = nullptr;
		int64_t holepointindex = 0;
		for (List<TriangulatorPoly>::Element *iter = polys.front(); iter; iter = iter->next()) {
			const TriangulatorPoly &poly = iter->get();
			if (!poly.IsHole())
				continue;
			if (poly.GetNumPoints() <= 0)
				return 0; // a hole without points has nothing to bridge from
			if (!holeiter) {
				holeiter = iter;
				holepointindex = 0;
			}
			for (int64_t i = 0; i < poly.GetNumPoints(); i++) {
				if (poly[i].x > holeiter->get()[holepointindex].x) {
					holeiter = iter;
					holepointindex = i;
				}
			}
		}
		if (!holeiter)
			break;
		Vector2 holepoint = holeiter->get()[holepointindex];

		// The visible outer point whose direction from the hole point leans most
		// along +x; among equal ones the last met.
		bool pointfound = false;
		Vector2 bestpolypoint;
		List<TriangulatorPoly>::Element *polyiter = nullptr;
		int64_t polypointindex = 0;
		for (List<TriangulatorPoly>::Element *iter = polys.front(); iter; iter = iter->next()) {
			const TriangulatorPoly &poly = iter->get();
			if (poly.IsHole())
				continue;
			int64_t n = poly.GetNumPoints();
			for (int64_t i = 0; i < n; i++) {
				// The bridge must lead towards larger x. Together with the choice of the rightmost
				// hole point, this keeps all holes out of its way.
				if (poly[i].x <= holepoint.x)
					continue;
				// The hole point must lie within the interior angle at this corner, otherwise the
				// bridge would leave the polygon right at its outer end.
				if (!InCone(poly[(i + n - 1) % n], poly[i], poly[(i + 1) % n], holepoint))
					continue;
				Vector2 polypoint = poly[i];
				if (pointfound) {
					Vector2 v1 = Normalize(polypoint - holepoint);
					Vector2 v2 = Normalize(bestpolypoint - holepoint);
					if (v2.x > v1.x)
						continue;
				}
				bool pointvisible = true;
				for (List<TriangulatorPoly>::Element *iter2 = polys.front(); iter2 && pointvisible; iter2 = iter2->next()) {
					const TriangulatorPoly &poly2 = iter2->get();
					// Holes need no test: no hole point has a larger x than the chosen one, and
					// the bridge runs strictly to the right of it.
					if (poly2.IsHole())
						continue;
					int64_t n2 = poly2.GetNumPoints();
					for (int64_t i2 = 0; i2 < n2; i2++) {
						if (Intersects(holepoint, polypoint, poly2[i2], poly2[(i2 + 1) % n2])) {
							pointvisible = false;
							break;
						}
					}
				}
				if (pointvisible) {
					pointfound = true;
					bestpolypoint = polypoint;
					polyiter = iter;
					polypointindex = i;
				}
			}
		}
		// No outer corner can be reached from this hole. The whole call fails, and p_outpolys has
		// not been touched yet.
		if (!pointfound)
			return 0;

		const TriangulatorPoly &hole = holeiter->get();
		const TriangulatorPoly &outer = polyiter->get();
		int64_t hole_count = hole.GetNumPoints();
		int64_t outer_count = outer.GetNumPoints();
		TriangulatorPoly newpoly;
		// The two extra points are the bridge's ends, which both appear twice. An outer polygon of
		// 4 joined at its corner 1 to a hole of 3 at its point 2 gives outer 0, 1, then hole 2, 0,
		// 1, 2, then outer 1, 2, 3: 4 + 3 + 2 = 9 points.
		if (!newpoly.Init(hole_count + outer_count + 2))
			return 0;
		int64_t i2 = 0;
		for (int64_t i = 0; i <= polypointindex; i++)
			newpoly[i2++] = outer[i];
		for (int64_t i = 0; i <= hole_count; i++)
			newpoly[i2++] = hole[(i + holepointindex) % hole_count];
		for (int64_t i = polypointindex; i < outer_count; i++)
			newpoly[i2++] = outer[i];

		// The references hole and outer end here, so the joined outline has to be complete first.
		// It carries no hole flag, which lets later rounds bridge further holes to it.
		polys.erase(holeiter);
		polys.erase(polyiter);
		polys.push_back(newpoly);
	}

	for (List<TriangulatorPoly>::Element *iter = polys.front(); iter; iter = iter->next())
		p_outpolys->push_back(iter->get());
	return 1;
}

/* Ear clipping */

int TriangulatorPartition::Triangulate_EC(TriangulatorPoly *p_poly, List<TriangulatorPoly> *p_triangles) {
	int64_t numvertices = p_poly->GetNumPoints();
	if (numvertices < 3)
		return 0;
	// A triangle is passed on as given, with no look at its orientation or area.
	if (numvertices == 3) {
		p_triangles->push_back(*p_poly);
		return 1;
	}

	PartitionVertex *vertices = _alloc_array<PartitionVertex>(numvertices);
	if (!vertices)
		return 0;
	for (int64_t i = 0; i < numvertices; i++) {
		vertices[i].active = true;
		vertices[i].point = p_poly->GetPoint(i);
		// The vertices form a ring through pointers into this array, so the array must stay where
		// it is until the last triangle is built.
		vertices[i].next = &vertices[i == numvertices - 1 ? 0 : i + 1];
		vertices[i].previous = &vertices[i == 0 ? numvertices - 1 : i - 1];
	}
	for (int64_t i = 0; i < numvertices; i++)
		UpdateVertex(&vertices[i], vertices, numvertices);

	TriangulatorPoly triangle;
	// Cutting n - 3 ears leaves three active vertices, which form the last triangle below. Five
	// corners take two cuts and give three triangles.
	for (int64_t i = 0; i < numvertices - 3; i++) {
		PartitionVertex *ear = nullptr;
		for (int64_t j = 0; j < numvertices; j++) {
			if (!vertices[j].active || !vertices[j].ear)
				continue;
			// The comparison is strict, so the lowest index wins among equally sharp ears.
			if (!ear || vertices[j].angle > ear->angle)
				ear = &vertices[j];
		}
		// No ear is left, so the run fails. The triangles appended so far stay in p_triangles.
		if (!ear) {
			_free_array(vertices);
			return 0;
		}

		triangle.Triangle(ear->previous->point, ear->point, ear->next->point);
		p_triangles->push_back(triangle);

		ear->active = false;
		// The ear is unlinked from the ring but keeps its own links, which the two updates below
		// still use to reach its former neighbours.
		ear->previous->next = ear->next;
		ear->next->previous = ear->previous;

		// After the last cut only the final triangle remains, and that needs no ear flags.
		if (i == numvertices - 4)
			break;

		// Only these two corners have a new neighbour, so the flags and angles of the others are
		// kept.
		UpdateVertex(ear->previous, vertices, numvertices);
		UpdateVertex(ear->next, vertices, numvertices);
	}
	for (int64_t i = 0; i < numvertices; i++) {
		if (vertices[i].active) {
			triangle.Triangle(vertices[i].previous->point, vertices[i].point, vertices[i].next->point);
			p_triangles->push_back(triangle);
			break;
		}
	}

	_free_array(vertices);
	return 1;
}

int TriangulatorPartition::Triangulate_EC(List<TriangulatorPoly> *p_inpolys, List<TriangulatorPoly> *p_triangles) {
	List<TriangulatorPoly> outpolys;
	if (!RemoveHoles(p_inpolys, &outpolys))
		return 0;
	return _each_poly(outpolys, Triangulate_EC, p_triangles);
}

/* Hertel-Mehlhorn */

int TriangulatorPartition::ConvexPartition_HM(TriangulatorPoly *p_poly, List<TriangulatorPoly> *p_parts) {
	int64_t n = p_poly->GetNumPoints();
	bool has_reflex = false;
	for (int64_t i11 = 0; i11 < n; i11++) {
		int64_t i12 = i11 == 0 ? n - 1 : i11 - 1;
		int64_t i13 = i11 == n - 1 ? 0 : i11 + 1;
		if (IsReflex(p_poly->GetPoint(i12), p_poly->GetPoint(i11), p_poly->GetPoint(i13))) {
			has_reflex = true;
			break;
		}
	}
	// Without a reflex corner the polygon is passed on whole. Straight corners do not count as
	// reflex, and an empty polygon comes through here too.
	if (!has_reflex) {
		p_parts->push_back(*p_poly);
		return 1;
	}

	List<TriangulatorPoly> triangles;
	if (!Triangulate_EC(p_poly, &triangles))
		return 0;

	// Only polygons later in the list are searched for a partner, since a pair was already tried
	// when the earlier one had its turn. The erased partner is therefore never the element iter1
	// stands on.
	for (List<TriangulatorPoly>::Element *iter1 = triangles.front(); iter1; iter1 = iter1->next()) {
		TriangulatorPoly *poly1 = &iter1->get();
		for (int64_t i11 = 0; i11 < poly1->GetNumPoints(); i11++) {
			int64_t n1 = poly1->GetNumPoints();
			Vector2 d1 = poly1->GetPoint(i11);
			int64_t i12 = (i11 + 1) % n1;
			Vector2 d2 = poly1->GetPoint(i12);

			// A later polygon running the same edge the other way.
			List<TriangulatorPoly>::Element *iter2 = nullptr;
			int64_t i21 = 0, i22 = 0;
			for (List<TriangulatorPoly>::Element *it = iter1->next(); it && !iter2; it = it->next()) {
				TriangulatorPoly &cand = it->get();
				int64_t n2 = cand.GetNumPoints();
				for (int64_t k = 0; k < n2; k++) {
					// Two triangles of the same orientation run a shared edge in opposite
					// directions, so d2 followed by d1 is looked for. Exact comparison works
					// because the corners are copies of the input points, not computed values.
					if (d2.x != cand[k].x || d2.y != cand[k].y)
						continue;
					int64_t k2 = (k + 1) % n2;
					if (d1.x != cand[k2].x || d1.y != cand[k2].y)
						continue;
					iter2 = it;
					i21 = k;
					i22 = k2;
					break;
				}
			}
			if (!iter2)
				continue;
			TriangulatorPoly *poly2 = &iter2->get();
			int64_t n2 = poly2->GetNumPoints();

			// Corner d1 of the merged polygon: it comes in from the neighbour before d1 in poly1
			// and goes out to the neighbour after d1 in poly2. A straight result fails the strict
			// test too, and the diagonal is kept.
			Vector2 p2 = poly1->GetPoint(i11);
			Vector2 p1 = poly1->GetPoint(i11 == 0 ? n1 - 1 : i11 - 1);
			Vector2 p3 = poly2->GetPoint(i22 == n2 - 1 ? 0 : i22 + 1);
			if (!IsConvex(p1, p2, p3))
				continue;

			// The same test at the other end of the edge, d2, where the outline comes in from
			// poly2 and goes out into poly1.
			p2 = poly1->GetPoint(i12);
			p3 = poly1->GetPoint(i12 == n1 - 1 ? 0 : i12 + 1);
			p1 = poly2->GetPoint(i21 == 0 ? n2 - 1 : i21 - 1);
			if (!IsConvex(p1, p2, p3))
				continue;

			TriangulatorPoly newpoly;
			// Both ends of the dropped edge are in both polygons and are stored once: two
			// triangles give 3 + 3 - 2 = 4 corners. Each copy loop below stops short of one end,
			// which the other loop supplies.
			if (!newpoly.Init(n1 + n2 - 2))
				return 0;
			int64_t k = 0;
			for (int64_t j = i12; j != i11; j = (j + 1) % n1)
				newpoly[k++] = poly1->GetPoint(j);
			for (int64_t j = i22; j != i21; j = (j + 1) % n2)
				newpoly[k++] = poly2->GetPoint(j);

			// poly2 points into this element, so it may go only after its corners have been
			// copied.
			triangles.erase(iter2);
			*poly1 = newpoly;
			i11 = -1; // the merged polygon is scanned again from its first edge
		}
	}

	// Nothing reaches p_parts before this point, so a failure above adds no parts.
	for (List<TriangulatorPoly>::Element *iter = triangles.front(); iter; iter = iter->next())
		p_parts->push_back(iter->get());
	return 1;
}

int TriangulatorPartition::ConvexPartition_HM(List<TriangulatorPoly> *p_inpolys, List<TriangulatorPoly> *p_parts) {
	List<TriangulatorPoly> outpolys;
	if (!RemoveHoles(p_inpolys, &outpolys))
		return 0;
	return _each_poly(outpolys, ConvexPartition_HM, p_parts);
}

/* Optimal triangulation */

namespace {

// One cell describes the piece of the polygon from corner i to corner j. The weight is the least
// total length of the diagonals within that piece, without the length of i-j itself, and
// best_vertex is the third corner of the triangle standing on i-j.
struct TriangulationState {
	bool visible = false;
	real_t weight = 0;
	int64_t best_vertex = -1;
};

/* Whether the segment between the non-neighbouring corners i and j runs inside
 * the polygon: each end lies in the other's cone and no edge crosses it. */
bool _is_diagonal_visible(const TriangulatorPoly &p_poly, int64_t p_i, int64_t p_j) {
	int64_t n = p_poly.GetNumPoints();
	const Vector2 &p1 = p_poly[p_i];
	const Vector2 &p2 = p_poly[p_j];
	// The cone tests reject segments that start outwards at either end. Crossing tests alone would
	// accept a segment that joins two corners entirely outside the polygon.
	if (!TriangulatorPartition::InCone(p_poly[p_i == 0 ? n - 1 : p_i - 1], p1, p_poly[p_i == n - 1 ? 0 : p_i + 1], p2))
		return false;
	if (!TriangulatorPartition::InCone(p_poly[p_j == 0 ? n - 1 : p_j - 1], p2, p_poly[p_j == n - 1 ? 0 : p_j + 1], p1))
		return false;
	for (int64_t k = 0; k < n; k++) {
		if (TriangulatorPartition::Intersects(p1, p2, p_poly[k], p_poly[k == n - 1 ? 0 : k + 1]))
			return false;
	}
	return true;
}

} // namespace

// Finds the triangulation with the least total length of diagonals. The table is filled from short
// pieces to long ones, then read back from the full range. Both the visibility tests and the fill
// take time that grows with the cube of the number of corners.
int TriangulatorPartition::Triangulate_OPT(TriangulatorPoly *p_poly, List<TriangulatorPoly> *p_triangles) {
	int64_t n = p_poly->GetNumPoints();
	if (n < 3)
		return 0;

	// Row j of the triangular table holds the pairs (j, 0) to (j, j - 1).
	int64_t cells = _table_size(n, n - 1);
	if (cells < 0)
		return 0;
	TriangulationState *table = _alloc_array<TriangulationState>(cells / 2);
	if (!table)
		return 0;
	// The arguments must satisfy p_j > p_i. The rows have 1, 2, 3 and so on cells: pair (3, 1) is
	// at 3 * 2 / 2 + 1 = 4, and four corners use cells 0 to 5.
	auto state = [table](int64_t p_j, int64_t p_i) -> TriangulationState & { return table[p_j * (p_j - 1) / 2 + p_i]; };

	for (int64_t i = 0; i < n - 1; i++) {
		for (int64_t j = i + 1; j < n; j++) {
			TriangulationState &s = state(j, i);
			s.visible = j == i + 1 || _is_diagonal_visible(*p_poly, i, j);
			s.weight = 0;
			s.best_vertex = -1;
		}
	}
	// The pair (0, n - 1) is an outline edge, not a diagonal, and the strict cone test refuses it.
	// It has to count as visible because the final answer is read from its cell.
	state(n - 1, 0).visible = true;
	state(n - 1, 0).weight = 0;
	state(n - 1, 0).best_vertex = -1;

	// A piece is built from two shorter ones, so all pieces of smaller gap must be finished first.
	for (int64_t gap = 2; gap < n; gap++) {
		for (int64_t i = 0; i < (n - gap); i++) {
			int64_t j = i + gap;
			if (!state(j, i).visible)
				continue;
			int64_t bestvertex = -1;
			real_t minweight = 0;
			for (int64_t k = i + 1; k < j; k++) {
				if (!state(k, i).visible || !state(j, k).visible)
					continue;
				// Outline edges cost nothing, since every triangulation has them. In a unit
				// square, pair (0, 3) with k = 1 costs 0 + 1.414 for diagonal 1-3, and k = 2 costs
				// the same for 0-2; the strict comparison below keeps k = 1.
				real_t d1 = k <= i + 1 ? 0 : Distance(p_poly->GetPoint(i), p_poly->GetPoint(k));
				real_t d2 = j <= k + 1 ? 0 : Distance(p_poly->GetPoint(k), p_poly->GetPoint(j));
				real_t weight = (d1 + d2) + (state(k, i).weight + state(j, k).weight);
				if (bestvertex == -1 || weight < minweight) {
					bestvertex = k;
					minweight = weight;
				}
			}
			// A visible pair on which no triangle can stand makes the whole run fail, before any
			// triangle has been output.
			if (bestvertex == -1) {
				_free_array(table);
				return 0;
			}
			state(j, i).best_vertex = bestvertex;
			state(j, i).weight = minweight;
		}
	}

	int ret = 1;
	List<Diagonal> diagonals;
	// Starts at the closing edge. Each pair taken gives one triangle and hands on those of its two
	// other sides that are not outline edges, which makes n - 2 triangles in all. In each pair
	// index1 is the smaller, as the table requires.
	diagonals.push_back(Diagonal{ 0, n - 1 });
	TriangulatorPoly triangle;
	while (!diagonals.empty()) {
		Diagonal diagonal = diagonals.front()->get();
		_pop_front(diagonals);
		int64_t bestvertex = state(diagonal.index2, diagonal.index1).best_vertex;
		if (bestvertex == -1) {
			ret = 0;
			break;
		}
		// The corners are given in rising index order, so a triangle has the same orientation as
		// the polygon.
		triangle.Triangle(p_poly->GetPoint(diagonal.index1), p_poly->GetPoint(bestvertex), p_poly->GetPoint(diagonal.index2));
		p_triangles->push_back(triangle);
		if (bestvertex > diagonal.index1 + 1)
			diagonals.push_back(Diagonal{ diagonal.index1, bestvertex });
		if (diagonal.index2 > bestvertex + 1)
			diagonals.push_back(Diagonal{ bestvertex, diagonal.index2 });
	}

	_free_array(table);
	return ret;
}

/* Optimal convex partition */

void TriangulatorPartition::UpdateState(int64_t p_a, int64_t p_b, int64_t p_w, int64_t p_i, int64_t p_j, DPState2 **p_dpstates) {
	DPState2 *state = &p_dpstates[p_a][p_b];
	if (p_w > state->weight)
		return;

	List<Diagonal> *pairs = &state->pairs;
	Diagonal newdiagonal{ p_i, p_j };
	// A better weight makes all pairs gathered so far worthless.
	if (p_w < state->weight) {
		pairs->clear();
		pairs->push_front(newdiagonal);
		state->weight = p_w;
	} else {
		// At equal weight a pair is taken only if it narrows the choice, and the wider ones it
		// replaces go. With (1,4) in the list, (2,5) is put in front of it; then (3,5) removes
		// (2,5), since 5 >= 5, and leaves (3,5), (1,4).
		if (!pairs->empty() && p_i <= pairs->front()->get().index1)
			return;
		while (!pairs->empty() && pairs->front()->get().index2 >= p_j)
			_pop_front(*pairs);
		pairs->push_front(newdiagonal);
	}
}

// Tries triangle i, j, k for the piece from i to k, where i is reflex. Diagonal j-k costs one
// unless it is an outline edge; i-j costs one only if the triangle cannot be merged with the
// convex part beyond it. The stored pair is (top, j), and top == j says that i-j is not a virtual
// diagonal.
void TriangulatorPartition::TypeA(int64_t p_i, int64_t p_j, int64_t p_k, PartitionVertex *p_vertices, DPState2 **p_dpstates) {
	if (!p_dpstates[p_i][p_j].visible)
		return;
	int64_t top = p_j;
	int64_t w = p_dpstates[p_i][p_j].weight;
	if (p_k - p_j > 1) {
		if (!p_dpstates[p_j][p_k].visible)
			return;
		w += p_dpstates[p_j][p_k].weight + 1;
	}
	if (p_j - p_i > 1) {
		List<Diagonal> *pairs = &p_dpstates[p_i][p_j].pairs;
		const List<Diagonal>::Element *lastiter = nullptr;
		// From back to front the indices rise, so the walk ends on the accepted pair with the
		// largest index1. The test asks whether the corner at j stays free of a reflex angle once
		// i-j is dropped.
		for (const List<Diagonal>::Element *iter = pairs->back(); iter; iter = iter->prev()) {
			if (IsReflex(p_vertices[iter->get().index2].point, p_vertices[p_j].point, p_vertices[p_k].point))
				break;
			lastiter = iter;
		}
		if (!lastiter) {
			w++;
		} else {
			// Dropping i-j changes the corner at i too, so both ends must pass. If this one is
			// reflex the diagonal stays and is counted.
			if (IsReflex(p_vertices[p_k].point, p_vertices[p_i].point, p_vertices[lastiter->get().index1].point))
				w++;
			else
				top = lastiter->get().index1;
		}
	}
	UpdateState(p_i, p_k, w, top, p_j, p_dpstates);
}

// The mirror of TypeA, for a convex i and a reflex k. Here i-j is the diagonal that always costs
// one unless it is an outline edge, and j-k is the one that may be dropped. The stored pair is (j,
// top), with top == j when j-k is not virtual.
void TriangulatorPartition::TypeB(int64_t p_i, int64_t p_j, int64_t p_k, PartitionVertex *p_vertices, DPState2 **p_dpstates) {
	if (!p_dpstates[p_j][p_k].visible)
		return;
	int64_t top = p_j;
	int64_t w = p_dpstates[p_j][p_k].weight;
	if (p_j - p_i > 1) {
		if (!p_dpstates[p_i][p_j].visible)
			return;
		w += p_dpstates[p_i][p_j].weight + 1;
	}
	if (p_k - p_j > 1) {
		List<Diagonal> *pairs = &p_dpstates[p_j][p_k].pairs;
		const List<Diagonal>::Element *iter = pairs->front();
		if (iter && !IsReflex(p_vertices[p_i].point, p_vertices[p_j].point, p_vertices[iter->get().index1].point)) {
			const List<Diagonal>::Element *lastiter = iter;
			// From front to back the indices fall, so the walk ends on the accepted pair with the
			// smallest index2. That pair is then tested at corner k.
			while (iter && !IsReflex(p_vertices[p_i].point, p_vertices[p_j].point, p_vertices[iter->get().index1].point)) {
				lastiter = iter;
				iter = iter->next();
			}
			if (IsReflex(p_vertices[lastiter->get().index2].point, p_vertices[p_k].point, p_vertices[p_i].point))
				w++;
			else
				top = lastiter->get().index2;
		} else {
			// No stored division leaves the corner at j free of a reflex angle, so diagonal j-k
			// stays and is counted.
			w++;
		}
	}
	UpdateState(p_i, p_k, w, p_j, top, p_dpstates);
}

// Looks for a division into convex parts with the fewest diagonals. The table is filled by TypeA
// and TypeB, a check pass then makes the stored pairs agree with each other, and a last pass turns
// them into polygons. The passes must run in this order, since the last one reads the lists as the
// check left them.
int TriangulatorPartition::ConvexPartition_OPT(TriangulatorPoly *p_poly, List<TriangulatorPoly> *p_parts) {
	int64_t n = p_poly->GetNumPoints();
	if (n <= 0)
		return 0; // the table would have no cell for the closing pair

	// The table is a full square, but only the cells with the first index smaller than the second
	// are used.
	int64_t cells = _table_size(n, n);
	if (cells < 0)
		return 0;
	PartitionVertex *vertices = _alloc_array<PartitionVertex>(n);
	DPState2 *table = _alloc_array<DPState2>(cells);
	DPState2 **dpstates = _alloc_array<DPState2 *>(n);
	auto release = [&]() {
		_free_array(dpstates);
		_free_array(table);
		_free_array(vertices);
	};
	if (!vertices || !table || !dpstates) {
		release();
		return 0;
	}

	for (int64_t i = 0; i < n; i++) {
		vertices[i].point = p_poly->GetPoint(i);
		vertices[i].active = true;
		vertices[i].previous = &vertices[i == 0 ? n - 1 : i - 1];
		vertices[i].next = &vertices[i == n - 1 ? 0 : i + 1];
		dpstates[i] = &table[i * n];
	}
	for (int64_t i = 1; i < n; i++)
		UpdateVertexReflexity(&vertices[i]);

	for (int64_t i = 0; i < n - 1; i++) {
		for (int64_t j = i + 1; j < n; j++) {
			DPState2 &s = dpstates[i][j];
			// The large start value means that no division is known yet. It is far above any real
			// count, since n * n has to fit in 31 bits, so the first real weight replaces it.
			s.weight = j == i + 1 ? 0 : 2147483647;
			s.visible = j == i + 1 || _is_diagonal_visible(*p_poly, i, j);
		}
	}
	// Three neighbouring corners form a triangle with no diagonal inside. The pair (i + 1, i + 1)
	// names the middle corner as the neighbour of both ends, so the weight is 0.
	for (int64_t i = 0; i < n - 2; i++) {
		int64_t j = i + 2;
		if (dpstates[i][j].visible) {
			dpstates[i][j].weight = 0;
			dpstates[i][j].pairs.push_back(Diagonal{ i + 1, i + 1 });
		}
	}

	dpstates[0][n - 1].visible = true;
	// Both loops below skip a cell whose two ends are convex. The answer is read from cell (0, n -
	// 1), so corner 0 is treated as reflex, which sends that cell through TypeA whatever the real
	// angle is.
	vertices[0].convex = false; // by convention

	// TypeA and TypeB read only shorter pieces, so the gap must grow from small to large.
	for (int64_t gap = 3; gap < n; gap++) {
		for (int64_t i = 0; i < n - gap; i++) {
			if (vertices[i].convex)
				continue;
			int64_t k = i + gap;
			if (!dpstates[i][k].visible)
				continue;
			if (!vertices[k].convex) {
				for (int64_t j = i + 1; j < k; j++)
					TypeA(i, j, k, vertices, dpstates);
			} else {
				// With a convex k, only a reflex j is worth a diagonal j-k: one between two convex
				// corners could be dropped without making either reflex. The corner k - 1 is tried
				// separately, since k-1 to k is an outline edge and costs nothing.
				for (int64_t j = i + 1; j < (k - 1); j++) {
					if (vertices[j].convex)
						continue;
					TypeA(i, j, k, vertices, dpstates);
				}
				TypeA(i, k - 1, k, vertices, dpstates);
			}
		}
		// Handles the pieces the loop above leaves out, those with a convex start and a reflex
		// end. Here i + 1 is the corner tried whatever its kind, because i to i + 1 is an outline
		// edge.
		for (int64_t k = gap; k < n; k++) {
			if (vertices[k].convex)
				continue;
			int64_t i = k - gap;
			if (vertices[i].convex && dpstates[i][k].visible) {
				TypeB(i, i + 1, k, vertices, dpstates);
				for (int64_t j = i + 2; j < k; j++) {
					if (vertices[j].convex)
						continue;
					TypeB(i, j, k, vertices, dpstates);
				}
			}
		}
	}

	// Check pass: narrows the pair lists along the chosen diagonals.
	int ret = 1;
	List<Diagonal> diagonals;
	diagonals.push_front(Diagonal{ 0, n - 1 });
	while (!diagonals.empty()) {
		Diagonal diagonal = diagonals.front()->get();
		_pop_front(diagonals);
		if (diagonal.index2 - diagonal.index1 <= 1)
			continue;
		List<Diagonal> *pairs = &dpstates[diagonal.index1][diagonal.index2].pairs;
		if (pairs->empty()) {
			ret = 0;
			break;
		}
		// The convexity of the first corner tells which of TypeA and TypeB filled this cell, and
		// so which end of the list to read and which member of the pair is j. The output pass
		// makes the same choice and has to stay in step with it.
		if (!vertices[diagonal.index1].convex) {
			Diagonal last = pairs->back()->get();
			int64_t j = last.index2;
			diagonals.push_front(Diagonal{ j, diagonal.index2 });
			if (j - diagonal.index1 > 1) {
				// Different members mean that i-j is virtual: the triangle was merged with a part
				// whose corner next to i is last.index1. The shorter piece must then use a
				// division that has this same neighbour.
				if (last.index1 != last.index2) {
					List<Diagonal> *pairs2 = &dpstates[diagonal.index1][j].pairs;
					while (true) {
						if (pairs2->empty()) {
							ret = 0;
							break;
						}
						if (last.index1 != pairs2->back()->get().index1)
							_pop_back(*pairs2);
						else
							break;
					}
					if (ret == 0)
						break;
					// Only the matching pair fits this piece. Both ends of the list
					// must give it, since the sub-polygon reads the end its first
					// corner's convexity picks.
					while (pairs2->front()->get().index1 != last.index1)
						_pop_front(*pairs2);
				}
				diagonals.push_front(Diagonal{ diagonal.index1, j });
			}
		} else {
			Diagonal first = pairs->front()->get();
			int64_t j = first.index1;
			diagonals.push_front(Diagonal{ diagonal.index1, j });
			if (diagonal.index2 - j > 1) {
				// Here j-k is the virtual diagonal, and the shorter piece has to offer a pair
				// whose index2 is the recorded neighbour of k.
				if (first.index1 != first.index2) {
					List<Diagonal> *pairs2 = &dpstates[j][diagonal.index2].pairs;
					while (true) {
						if (pairs2->empty()) {
							ret = 0;
							break;
						}
						if (first.index2 != pairs2->front()->get().index2)
							_pop_front(*pairs2);
						else
							break;
					}
					if (ret == 0)
						break;
					// Does for the back of the list what the loop above did for the front. It ends
					// at the front pair at the latest, which is known to match.
					while (pairs2->back()->get().index2 != first.index2)
						_pop_back(*pairs2);
				}
				diagonals.push_front(Diagonal{ j, diagonal.index2 });
			}
		}
	}
	if (ret == 0) {
		release();
		return 0;
	}

	// Output pass: each real diagonal opens a part, whose corners are found by
	// following the virtual diagonals inside it. The parts are gathered first,
	// so a broken table cannot leave half an answer behind.
	List<TriangulatorPoly> parts;
	diagonals.clear();
	diagonals.push_front(Diagonal{ 0, n - 1 });
	List<int64_t> indices;
	List<Diagonal> diagonals2;
	while (!diagonals.empty() && ret) {
		Diagonal diagonal = diagonals.front()->get();
		_pop_front(diagonals);
		if (diagonal.index2 - diagonal.index1 <= 1)
			continue;

		indices.clear();
		diagonals2.clear();
		// A part begins with the two ends of its opening diagonal. Each virtual diagonal followed
		// adds one more corner j to it.
		indices.push_back(diagonal.index1);
		indices.push_back(diagonal.index2);
		diagonals2.push_front(diagonal);

		while (!diagonals2.empty()) {
			Diagonal d = diagonals2.front()->get();
			_pop_front(diagonals2);
			if (d.index2 - d.index1 <= 1)
				continue;
			List<Diagonal> *pairs = &dpstates[d.index1][d.index2].pairs;
			if (pairs->empty()) {
				ret = 0;
				break;
			}
			// A diagonal that is not virtual separates this part from the next and is queued in
			// diagonals; a virtual one lies inside this part and goes to diagonals2. Outline edges
			// also enter the first queue, where the test for neighbouring indices drops them.
			bool ijreal = true;
			bool jkreal = true;
			int64_t j;
			if (!vertices[d.index1].convex) {
				const Diagonal &last = pairs->back()->get();
				j = last.index2;
				if (last.index1 != last.index2)
					ijreal = false;
			} else {
				const Diagonal &first = pairs->front()->get();
				j = first.index1;
				if (first.index1 != first.index2)
					jkreal = false;
			}

			if (ijreal)
				diagonals.push_back(Diagonal{ d.index1, j });
			else
				diagonals2.push_back(Diagonal{ d.index1, j });
			if (jkreal)
				diagonals.push_back(Diagonal{ j, d.index2 });
			else
				diagonals2.push_back(Diagonal{ j, d.index2 });

			indices.push_back(j);
		}
		if (!ret)
			break;

		// The corners were found in the order of the table, not along the outline. Sorting the
		// indices restores the outline's order and with it the orientation.
		indices.sort();
		TriangulatorPoly newpoly;
		if (!newpoly.Init(indices.size())) {
			ret = 0;
			break;
		}
		int64_t k = 0;
		for (const List<int64_t>::Element *iiter = indices.front(); iiter; iiter = iiter->next())
			newpoly[k++] = vertices[iiter->get()].point;
		parts.push_back(newpoly);
	}

	if (ret) {
		for (List<TriangulatorPoly>::Element *iter = parts.front(); iter; iter = iter->next())
			p_parts->push_back(iter->get());
	}
	release();
	return ret;
}

/* Monotone partition */

bool TriangulatorPartition::Below(const Vector2 &p_p1, const Vector2 &p_p2) {
	if (p_p1.y < p_p2.y)
		return true;
	if (p_p1.y == p_p2.y && p_p1.x < p_p2.x)
		return true;
	return false;
}

// Puts the highest point first and, at equal height, the one with the larger x. This is the exact
// reverse of Below, and the sweep needs the two to agree.
bool TriangulatorPartition::VertexSorter::operator()(int64_t p_index1, int64_t p_index2) const {
	const Vector2 &a = vertices[p_index1].point;
	const Vector2 &b = vertices[p_index2].point;
	if (a.y > b.y)
		return true;
	if (a.y == b.y && a.x > b.x)
		return true;
	return false;
}

bool TriangulatorPartition::ScanLineEdge::IsConvex(const Vector2 &p_p1, const Vector2 &p_p2, const Vector2 &p_p3) const {
	return TriangulatorPartition::IsConvex(p_p1, p_p2, p_p3);
}

// Orders edges from left to right. The stored edges run downwards, so a point for which IsConvex
// is true lies to the right of the edge. The start of the lower-starting edge is tested against
// the other: for (0,2)-(0,0) and an edge starting at (1,1) the value is -1 * 0 - 1 * (-2) = 2, so
// the first edge is the lesser.
bool TriangulatorPartition::ScanLineEdge::operator<(const ScanLineEdge &p_other) const {
	if (p_other.p1.y == p_other.p2.y) {
		if (p1.y == p2.y)
			return p1.y < p_other.p1.y;
		return IsConvex(p1, p2, p_other.p1);
	} else if (p1.y == p2.y) {
		return !IsConvex(p_other.p1, p_other.p2, p1);
	} else if (p1.y < p_other.p1.y) {
		return !IsConvex(p_other.p1, p_other.p2, p1);
	}
	return IsConvex(p1, p2, p_other.p1);
}

// Cuts a vertex loop in two along a diagonal by adding a copy of each end. The copies take over
// the old next links, and with them the tree edges that start at those ends. On failure nothing
// has been changed.
bool TriangulatorPartition::AddDiagonal(MonotoneVertex *p_vertices, int64_t *p_numvertices, int64_t p_index1, int64_t p_index2,
        char *p_vertextypes, EdgeSlot *p_slots, int64_t *p_vertex_slots, int64_t *p_helpers, int64_t p_maxnumvertices) {
	// A diagonal from a vertex to itself would give one vertex two
	// predecessors and the chains would no longer close.
	if (p_index1 == p_index2 || *p_numvertices + 2 > p_maxnumvertices)
		return false;
	if (p_index1 < 0 || p_index2 < 0 || p_index1 >= *p_numvertices || p_index2 >= *p_numvertices)
		return false; // a helper that was never set

	// The copy of the first end comes first, so right after a call the caller finds it at
	// newnumvertices - 2.
	int64_t newindex1 = *p_numvertices;
	(*p_numvertices)++;
	int64_t newindex2 = *p_numvertices;
	(*p_numvertices)++;

	p_vertices[newindex1].point = p_vertices[p_index1].point;
	p_vertices[newindex2].point = p_vertices[p_index2].point;

	// Takes loop 0, 1, 2, 3 and diagonal 0-2, with 4 as the copy of 0 and 5 as the copy of 2. Then
	// 5 leads to 3 and 4 to 1, while 0 leads to 5 and 2 to 4. The two loops are 0, 5, 3 and 4, 1,
	// 2.
	p_vertices[newindex2].next = p_vertices[p_index2].next;
	p_vertices[newindex1].next = p_vertices[p_index1].next;

	// These two lines read the old next of both ends, so they must run before the ends are linked
	// to the copies.
	p_vertices[p_vertices[p_index2].next].previous = newindex2;
	p_vertices[p_vertices[p_index1].next].previous = newindex1;

	p_vertices[p_index1].next = newindex2;
	p_vertices[newindex2].previous = p_index1;

	p_vertices[p_index2].next = newindex1;
	p_vertices[newindex1].previous = p_index2;

	// The copies carry on the ends' edges down the sweep.
	p_vertextypes[newindex1] = p_vertextypes[p_index1];
	p_vertex_slots[newindex1] = p_vertex_slots[p_index1];
	p_helpers[newindex1] = p_helpers[p_index1];
	// The edge in the tree must name its new start, because its index is what the sweep uses to
	// look up the helper. The element is null when the edge has already been erased.
	if (p_vertex_slots[newindex1] >= 0 && p_slots[p_vertex_slots[newindex1]].element)
		p_slots[p_vertex_slots[newindex1]].element->get().index = newindex1;

	p_vertextypes[newindex2] = p_vertextypes[p_index2];
	p_vertex_slots[newindex2] = p_vertex_slots[p_index2];
	p_helpers[newindex2] = p_helpers[p_index2];
	if (p_vertex_slots[newindex2] >= 0 && p_slots[p_vertex_slots[newindex2]].element)
		p_slots[p_vertex_slots[newindex2]].element->get().index = newindex2;
	return true;
}

namespace {

/* The working state of one monotone sweep. Edges live in the tree; vertices
 * reach them through slots that are never reused, so an edge asked for after
 * it was erased, or one never inserted, is a failure and not a stale pointer. */
struct MonotoneSweep {
	typedef TriangulatorPartition::ScanLineEdge Edge;
	typedef TriangulatorPartition::EdgeSlot Slot;

	Set<Edge> tree;
	// The three arrays are allocated and freed by MonotonePartition; this struct only borrows
	// them.
	Slot *slots = nullptr;
	int64_t slot_count = 0;
	int64_t *vertex_slots = nullptr;
	int64_t *helpers = nullptr;

	/* Inserts the edge, or takes an equal one already in the tree. */
	bool insert(int64_t p_vertex, const Edge &p_edge) {
		int before = tree.size();
		Set<Edge>::Element *e = tree.insert(p_edge);
		if (!e)
			return false;
		// An unchanged size means that an equal edge was already there. The vertex then shares
		// that edge's slot, so erasing through one of them is seen by the other.
		if (tree.size() == before) {
			for (int64_t i = 0; i < slot_count; i++) {
				if (slots[i].element == e) {
					vertex_slots[p_vertex] = i;
					return true;
				}
			}
			return false;
		}
		slots[slot_count].element = e;
		vertex_slots[p_vertex] = slot_count++;
		return true;
	}

	bool has_edge(int64_t p_vertex) const {
		int64_t s = vertex_slots[p_vertex];
		return s >= 0 && slots[s].element;
	}

	void erase(int64_t p_vertex) {
		// Only valid after has_edge has returned true for this vertex, since a slot number of -1
		// would index before the array. The slot is cleared and not handed out again.
		Slot &s = slots[vertex_slots[p_vertex]];
		tree.erase(s.element);
		s.element = nullptr;
	}

	/* The last edge less than the point's query edge, or null when the tree is
	 * empty or every edge lies right of it. An insertion finds the place where
	 * the query edge goes, which is the lower bound. */
	Set<Edge>::Element *edge_left_of(const Vector2 &p_point) {
		Edge query;
		query.p1 = p_point;
		query.p2 = p_point;
		query.index = -1;
		int before = tree.size();
		Set<Edge>::Element *e = tree.insert(query);
		if (!e)
			return nullptr;
		if (tree.size() == before)
			return e->prev(); // an equal edge: it is the lower bound
		Set<Edge>::Element *left = e->prev();
		// The query edge must leave the tree at once; its index of -1 names no vertex. The left
		// neighbour is fetched before that.
		tree.erase(e);
		return left;
	}
};

} // namespace

// Sweeps all outlines from top to bottom and adds a diagonal at each split and merge vertex, so
// that the loops left over fall steadily on both sides. Holes go in as they are, as clockwise
// loops, and need no RemoveHoles. The output list is written only when the whole run succeeds.
int TriangulatorPartition::MonotonePartition(List<TriangulatorPoly> *p_inpolys, List<TriangulatorPoly> *p_monotone_polys) {
	int64_t numvertices = 0;
	for (List<TriangulatorPoly>::Element *iter = p_inpolys->front(); iter; iter = iter->next())
		numvertices += iter->get().GetNumPoints();
	if (numvertices == 0)
		return 1;
	// The bound keeps three times the count within 32 bits, which also makes the cast to int for
	// the sorter exact.
	if (numvertices < 0 || numvertices > INT32_MAX / 3)
		return 0;

	// Room for the vertices themselves plus two copies for each of up to numvertices diagonals.
	int64_t maxnumvertices = numvertices * 3;
	MonotoneSweep sweep;
	MonotoneVertex *vertices = _alloc_array<MonotoneVertex>(maxnumvertices);
	int64_t *priority = _alloc_array<int64_t>(numvertices);
	char *vertextypes = _alloc_array<char>(maxnumvertices);
	sweep.helpers = _alloc_array<int64_t>(maxnumvertices);
	sweep.vertex_slots = _alloc_array<int64_t>(maxnumvertices);
	sweep.slots = _alloc_array<EdgeSlot>(maxnumvertices);
	char *used = nullptr;
	auto release = [&]() {
		sweep.tree.clear();
		_free_array(used);
		_free_array(sweep.slots);
		_free_array(sweep.vertex_slots);
		_free_array(sweep.helpers);
		_free_array(vertextypes);
		_free_array(priority);
		_free_array(vertices);
	};
	if (!vertices || !priority || !vertextypes || !sweep.helpers || !sweep.vertex_slots || !sweep.slots) {
		release();
		return 0;
	}

	int64_t polystartindex = 0;
	for (List<TriangulatorPoly>::Element *iter = p_inpolys->front(); iter; iter = iter->next()) {
		const TriangulatorPoly &poly = iter->get();
		int64_t count = poly.GetNumPoints();
		// All outlines share one array, each closed within its own range. With outlines of 4 and 3
		// points the second takes 4 to 6, where 4 has 6 as its previous and 6 has 4 as its next.
		int64_t polyendindex = polystartindex + count - 1;
		for (int64_t i = 0; i < count; i++) {
			MonotoneVertex &v = vertices[i + polystartindex];
			v.point = poly[i];
			v.previous = i == 0 ? polyendindex : i + polystartindex - 1;
			v.next = i == count - 1 ? polystartindex : i + polystartindex + 1;
		}
		polystartindex = polyendindex + 1;
	}

	for (int64_t i = 0; i < numvertices; i++)
		priority[i] = i;
	SortArray<int64_t, VertexSorter> sorter;
	sorter.compare.vertices = vertices;
	sorter.sort(priority, (int)numvertices);

	for (int64_t i = 0; i < numvertices; i++) {
		const MonotoneVertex &v = vertices[i];
		const Vector2 &prev = vertices[v.previous].point;
		const Vector2 &next = vertices[v.next].point;
		// Both neighbours are lower, so the vertex is a local top; an interior angle below 180
		// degrees makes it a start, otherwise the outline splits here. For (1,2) between (2,0)
		// before and (0,0) after, the test gives 2 * 2 - 1 * 0 = 4, a start.
		if (Below(prev, v.point) && Below(next, v.point)) {
			vertextypes[i] = IsConvex(next, prev, v.point) ? VERTEX_START : VERTEX_SPLIT;
		} else if (Below(v.point, prev) && Below(v.point, next)) {
			vertextypes[i] = IsConvex(next, prev, v.point) ? VERTEX_END : VERTEX_MERGE;
		} else {
			vertextypes[i] = VERTEX_REGULAR;
		}
	}
	// The places of the future copies are set as well. A value of -1 says that there is no edge or
	// no helper, which has_edge, is_merge and AddDiagonal all recognise.
	for (int64_t i = 0; i < maxnumvertices; i++) {
		sweep.helpers[i] = -1;
		sweep.vertex_slots[i] = -1;
	}

	int64_t newnumvertices = numvertices;
	// The helper of an edge is the last vertex met on its right side, down to the sweep's present
	// height, that a later vertex can be joined to.
	auto add_diagonal = [&](int64_t p_a, int64_t p_b) {
		return AddDiagonal(vertices, &newnumvertices, p_a, p_b, vertextypes, sweep.slots, sweep.vertex_slots, sweep.helpers, maxnumvertices);
	};
	auto is_merge = [&](int64_t p_vertex) {
		return p_vertex >= 0 && vertextypes[p_vertex] == VERTEX_MERGE;
	};
	// An edge is named by the vertex it starts from and runs to that vertex's next, so it must be
	// built after the diagonals that change next.
	auto edge_of = [&](int64_t p_vertex) {
		ScanLineEdge edge;
		edge.p1 = vertices[p_vertex].point;
		edge.p2 = vertices[vertices[p_vertex].next].point;
		edge.index = p_vertex;
		return edge;
	};

	bool error = false;
	// A break inside the switch leaves only the switch, so failures are carried by the error flag
	// in the loop condition. Copies get no event of their own, as the order was fixed before they
	// were made.
	for (int64_t i = 0; i < numvertices && !error; i++) {
		int64_t vindex = priority[i];
		int64_t vindex2 = vindex;
		switch (vertextypes[vindex]) {
			case VERTEX_START: {
				if (!sweep.insert(vindex, edge_of(vindex))) {
					error = true;
					break;
				}
				sweep.helpers[vindex] = vindex;
			} break;
			case VERTEX_END: {
				int64_t prev = vertices[vindex].previous;
				if (!sweep.has_edge(prev)) {
					error = true; // input against the conventions: the edge never came in
					break;
				}
				// A merge vertex waits for the next vertex below it to give it its diagonal. Here
				// the edge ends, so this is the last chance.
				if (is_merge(sweep.helpers[prev]) && !add_diagonal(vindex, sweep.helpers[prev])) {
					error = true;
					break;
				}
				sweep.erase(prev);
			} break;
			case VERTEX_SPLIT: {
				// The interior lies on both sides of a split vertex, so it needs a diagonal
				// upwards to the helper of the nearest edge on its left.
				Set<ScanLineEdge>::Element *left = sweep.edge_left_of(vertices[vindex].point);
				if (!left) {
					error = true;
					break;
				}
				if (!add_diagonal(vindex, sweep.helpers[left->get().index])) {
					error = true;
					break;
				}
				// The copy took over the edge that runs down from this vertex, so the edge is
				// inserted under the copy's index.
				vindex2 = newnumvertices - 2;
				// The diagonal may have handed e to a copy: its index says which.
				sweep.helpers[left->get().index] = vindex;
				if (!sweep.insert(vindex2, edge_of(vindex2))) {
					error = true;
					break;
				}
				sweep.helpers[vindex2] = vindex2;
			} break;
			case VERTEX_MERGE: {
				int64_t prev = vertices[vindex].previous;
				if (!sweep.has_edge(prev)) {
					error = true;
					break;
				}
				if (is_merge(sweep.helpers[prev])) {
					if (!add_diagonal(vindex, sweep.helpers[prev])) {
						error = true;
						break;
					}
					vindex2 = newnumvertices - 2;
				}
				// The edge that ends at this vertex goes before the search, so the neighbour found
				// is an edge that continues below.
				sweep.erase(prev);
				Set<ScanLineEdge>::Element *left = sweep.edge_left_of(vertices[vindex].point);
				if (!left) {
					error = true;
					break;
				}
				// A second diagonal may be due on the left. It starts from vindex2, since after
				// the first one it is the copy that borders on the region to the left.
				if (is_merge(sweep.helpers[left->get().index]) && !add_diagonal(vindex2, sweep.helpers[left->get().index])) {
					error = true;
					break;
				}
				sweep.helpers[left->get().index] = vindex2;
			} break;
			case VERTEX_REGULAR: {
				int64_t prev = vertices[vindex].previous;
				// The outline runs downwards here, so the interior is to the right: the edge from
				// above is closed and the next one opened. Otherwise the interior is to the left,
				// and the vertex only becomes the helper of the edge found there.
				if (Below(vertices[vindex].point, vertices[prev].point)) {
					if (!sweep.has_edge(prev)) {
						error = true;
						break;
					}
					if (is_merge(sweep.helpers[prev])) {
						if (!add_diagonal(vindex, sweep.helpers[prev])) {
							error = true;
							break;
						}
						vindex2 = newnumvertices - 2;
					}
					sweep.erase(prev);
					if (!sweep.insert(vindex2, edge_of(vindex2))) {
						error = true;
						break;
					}
					// The copy, not v: after a diagonal only the copy lies in the
					// piece below this edge, where later diagonals must attach.
					sweep.helpers[vindex2] = vindex2;
				} else {
					Set<ScanLineEdge>::Element *left = sweep.edge_left_of(vertices[vindex].point);
					if (!left) {
						error = true;
						break;
					}
					if (is_merge(sweep.helpers[left->get().index]) && !add_diagonal(vindex, sweep.helpers[left->get().index])) {
						error = true;
						break;
					}
					sweep.helpers[left->get().index] = vindex;
				}
			} break;
		}
	}

	List<TriangulatorPoly> pieces;
	if (!error) {
		used = _alloc_array<char>(newnumvertices);
		if (!used)
			error = true;
	}
	if (!error) {
		for (int64_t i = 0; i < newnumvertices; i++)
			used[i] = 0;
		// Every vertex not yet used starts a loop, and each loop is one piece. The first walk
		// counts the corners, the second copies them and marks them as used.
		for (int64_t i = 0; i < newnumvertices && !error; i++) {
			if (used[i])
				continue;
			// AddDiagonal keeps next a permutation, so every chain closes; the
			// bound only guards against a broken one.
			int64_t size = 1;
			for (int64_t k = vertices[i].next; k != i; k = vertices[k].next) {
				if (++size > newnumvertices) {
					error = true;
					break;
				}
			}
			TriangulatorPoly mpoly;
			if (error || !mpoly.Init(size)) {
				error = true;
				break;
			}
			mpoly[0] = vertices[i].point;
			used[i] = 1;
			used[vertices[i].next] = 1;
			size = 1;
			for (int64_t k = vertices[i].next; k != i; k = vertices[k].next) {
				mpoly[size++] = vertices[k].point;
				used[vertices[k].next] = 1;
			}
			pieces.push_back(mpoly);
		}
	}

	// The pieces hold their own copies of the points, so the working arrays can go before the
	// output.
	release();
	if (error)
		return 0;
	for (List<TriangulatorPoly>::Element *iter = pieces.front(); iter; iter = iter->next())
		p_monotone_polys->push_back(iter->get());
	return 1;
}

// Triangulates one piece in a single pass with a stack after its corners are merged by height. The
// piece must run counter-clockwise and fall strictly, in the order of Below, on both sides; if it
// does not fall strictly the run returns 0 and adds nothing.
int TriangulatorPartition::TriangulateMonotone(TriangulatorPoly *p_poly, List<TriangulatorPoly> *p_triangles) {
	int64_t numpoints = p_poly->GetNumPoints();
	if (numpoints < 3)
		return 0;
	if (numpoints == 3) {
		p_triangles->push_back(*p_poly);
		return 1;
	}
	const Vector2 *points = p_poly->GetPoints();

	int64_t topindex = 0;
	int64_t bottomindex = 0;
	for (int64_t i = 1; i < numpoints; i++) {
		if (Below(points[i], points[bottomindex]))
			bottomindex = i;
		if (Below(points[topindex], points[i]))
			topindex = i;
	}

	// Both chains must run monotonically from the top to the bottom.
	for (int64_t i = topindex; i != bottomindex;) {
		int64_t i2 = i + 1 >= numpoints ? 0 : i + 1;
		if (!Below(points[i2], points[i]))
			return 0;
		i = i2;
	}
	for (int64_t i = bottomindex; i != topindex;) {
		int64_t i2 = i + 1 >= numpoints ? 0 : i + 1;
		if (!Below(points[i], points[i2]))
			return 0;
		i = i2;
	}

	char *vertextypes = _alloc_array<char>(numpoints);
	int64_t *priority = _alloc_array<int64_t>(numpoints);
	int64_t *stack = _alloc_array<int64_t>(numpoints);
	auto release = [&]() {
		_free_array(stack);
		_free_array(priority);
		_free_array(vertextypes);
	};
	if (!vertextypes || !priority || !stack) {
		release();
		return 0;
	}

	// Merge the left chain (forward from the top, mark 1) and the right chain
	// (backward, mark -1) into sweep order.
	priority[0] = topindex;
	// The marks are compared only with each other and with 1, so -1 works whether or not char is
	// signed.
	vertextypes[topindex] = 0;
	int64_t leftindex = topindex + 1 >= numpoints ? 0 : topindex + 1;
	int64_t rightindex = topindex - 1 < 0 ? numpoints - 1 : topindex - 1;
	int64_t i;
	for (i = 1; i < (numpoints - 1); i++) {
		bool take_right;
		// A chain that has reached the bottom is used up, and the rest comes from the other one.
		// Without these two tests the bottom would be taken before its turn.
		if (leftindex == bottomindex)
			take_right = true;
		else if (rightindex == bottomindex)
			take_right = false;
		else
			take_right = Below(points[leftindex], points[rightindex]);
		if (take_right) {
			priority[i] = rightindex;
			rightindex = rightindex - 1 < 0 ? numpoints - 1 : rightindex - 1;
			vertextypes[priority[i]] = -1;
		} else {
			priority[i] = leftindex;
			leftindex = leftindex + 1 >= numpoints ? 0 : leftindex + 1;
			vertextypes[priority[i]] = 1;
		}
	}
	// The loop ends with i at numpoints - 1, the last place, which is kept for the bottom.
	priority[i] = bottomindex;
	vertextypes[bottomindex] = 0;

	TriangulatorPoly triangle;
	// The stack holds the corners already passed that still border on an uncut region. It has at
	// least two entries at the start of every step.
	stack[0] = priority[0];
	stack[1] = priority[1];
	int64_t stackptr = 2;

	for (i = 2; i < (numpoints - 1); i++) {
		int64_t vindex = priority[i];
		if (vertextypes[vindex] != vertextypes[stack[stackptr - 1]]) {
			// The new corner is on the other chain and sees the whole stack, so it forms a fan
			// with all neighbouring pairs on it. The order of the first two corners depends on the
			// chain, which keeps the triangles counter-clockwise.
			for (int64_t j = 0; j < (stackptr - 1); j++) {
				if (vertextypes[vindex] == 1)
					triangle.Triangle(points[stack[j + 1]], points[stack[j]], points[vindex]);
				else
					triangle.Triangle(points[stack[j]], points[stack[j + 1]], points[vindex]);
				p_triangles->push_back(triangle);
			}
			stack[0] = priority[i - 1];
			stack[1] = priority[i];
			stackptr = 2;
		} else {
			// On the same chain the corner may see only part of the stack. With a, b, c on it, c
			// is compared with b first; if that triangle is convex and the one with a is not, c is
			// covered and the stack becomes a, b, v.
			stackptr--;
			while (stackptr > 0) {
				if (vertextypes[vindex] == 1) {
					if (!IsConvex(points[vindex], points[stack[stackptr - 1]], points[stack[stackptr]]))
						break;
					triangle.Triangle(points[vindex], points[stack[stackptr - 1]], points[stack[stackptr]]);
				} else {
					if (!IsConvex(points[vindex], points[stack[stackptr]], points[stack[stackptr - 1]]))
						break;
					triangle.Triangle(points[vindex], points[stack[stackptr]], points[stack[stackptr - 1]]);
				}
				p_triangles->push_back(triangle);
				stackptr--;
			}
			// Steps back over the entry at which the loop stopped, since that one stays on the
			// stack below the new corner.
			stackptr++;
			stack[stackptr] = vindex;
			stackptr++;
		}
	}
	int64_t vindex = priority[i];
	// The bottom sees everything left on the stack and closes it with a fan, which brings the
	// total to numpoints - 2 triangles.
	for (int64_t j = 0; j < (stackptr - 1); j++) {
		// The upper entry of the pair gives the chain, because the lowest entry can be the top,
		// with mark 0, or a corner of the other chain.
		if (vertextypes[stack[j + 1]] == 1)
			triangle.Triangle(points[stack[j]], points[stack[j + 1]], points[vindex]);
		else
			triangle.Triangle(points[stack[j + 1]], points[stack[j]], points[vindex]);
		p_triangles->push_back(triangle);
	}

	release();
	return 1;
}

// Triangles of pieces finished before a failure in TriangulateMonotone stay in p_triangles, while
// a failure of the partition itself adds none.
int TriangulatorPartition::Triangulate_MONO(List<TriangulatorPoly> *p_inpolys, List<TriangulatorPoly> *p_triangles) {
	List<TriangulatorPoly> monotone;
	if (!MonotonePartition(p_inpolys, &monotone))
		return 0;
	return _each_poly(monotone, TriangulateMonotone, p_triangles);
}

int TriangulatorPartition::Triangulate_MONO(TriangulatorPoly *p_poly, List<TriangulatorPoly> *p_triangles) {
	List<TriangulatorPoly> polys;
	// The list holds a copy, so the caller's polygon is not changed.
	polys.push_back(*p_poly);
	return Triangulate_MONO(&polys, p_triangles);
}
