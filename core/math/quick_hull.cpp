/* The hull build. There is no spatial index: every step tests every face, but
 * against a packed table of the faces' planes, and the faces the apex sees are
 * then put in the face list's order (each row keeps its face's place in it),
 * so the build does exactly what a walk of the list would. Faces holding
 * points stay together at the back of the face list, so the growth loop ends
 * exactly when the last face holds none. */
#include "core/math/quick_hull.h"

#include "core/map.h"
#include "core/math/aabb.h"
#include "core/set.h"

uint32_t QuickHull::debug_stop_after = 0xFFFFFFFF;

namespace {
/* One face's plane, packed for the visibility scan, with its place in the
 * face list: the list runs in ascending order of these. */
struct PlaneRow {
	Plane plane;
	List<QuickHull::Face>::Element *face;
	int64_t order;
};

struct ByOrder {
	_FORCE_INLINE_ bool operator()(const PlaneRow &p_a, const PlaneRow &p_b) const { return p_a.order < p_b.order; }
};

/* The rows of the face list, kept in step with it. */
class PlaneTable {
	Vector<PlaneRow> rows;
	int64_t front_order = 0;
	int64_t back_order = -1;

	void _put(List<QuickHull::Face>::Element *p_face, int64_t p_order) {
		PlaneRow row = { p_face->get().plane, p_face, p_order };
		p_face->get().scan_index = rows.size();
		rows.push_back(row);
	}

public:
	void added_back(List<QuickHull::Face>::Element *p_face) { _put(p_face, ++back_order); }
	/* The face moved to the front of the list, now held by p_face. */
	void moved_front(List<QuickHull::Face>::Element *p_face) {
		PlaneRow &row = rows.ptr()[p_face->get().scan_index];
		row.face = p_face;
		row.order = --front_order;
	}
	void removed(List<QuickHull::Face>::Element *p_face) {
		int index = p_face->get().scan_index;
		int last = rows.size() - 1;
		if (index != last) {
			PlaneRow *w = rows.ptr();
			w[index] = w[last];
			w[index].face->get().scan_index = index;
		}
		rows.resize(last);
	}

	/* The faces p_point is strictly over, in list order. */
	void over(const Vector3 &p_point, Vector<PlaneRow> &r_lit) const {
		r_lit.clear();
		const PlaneRow *r = rows.ptr();
		int count = rows.size();
		for (int i = 0; i < count; i++) {
			if (r[i].plane.distance_to(p_point) > 0)
				r_lit.push_back(r[i]);
		}
		r_lit.sort_custom<ByOrder>();
	}
};
} // namespace

bool QuickHull::_has_edge(const Face &p_face, uint32_t p_a, uint32_t p_b) {
	for (int i = 0; i < 3; i++) {
		uint32_t a = p_face.vertices[i];
		uint32_t b = p_face.vertices[(i + 1) % 3];
		if ((a == p_a && b == p_b) || (a == p_b && b == p_a))
			return true;
	}
	return false;
}

void QuickHull::_light_face(List<Face>::Element *p_face, List<List<Face>::Element *> &r_lit_faces, Set<List<Face>::Element *> &r_lit_set, Map<Edge, FaceConnect> &r_lit_edges) {
	r_lit_faces.push_back(p_face);
	r_lit_set.insert(p_face);

	for (int i = 0; i < 3; i++) {
		uint32_t a = p_face->get().vertices[i];
		uint32_t b = p_face->get().vertices[(i + 1) % 3];
		Edge e(a, b);

		Map<Edge, FaceConnect>::Element *F = r_lit_edges.find(e);
		if (!F)
			F = r_lit_edges.insert(e, FaceConnect());
		if (e.vertices[0] == a)
			F->get().left = p_face;
		else
			F->get().right = p_face;
	}
}

namespace {
/* A snapped coordinate as hash bits: -0 and +0 are one value, as == has it. */
_FORCE_INLINE_ uint64_t _coordinate_bits(real_t p_value) {
	static_assert(sizeof(real_t) <= sizeof(uint64_t), "a coordinate fits 64 bits");
	real_t v = p_value + real_t(0);
	uint64_t bits = 0;
	memcpy(&bits, &v, sizeof(v));
	return bits;
}

_FORCE_INLINE_ uint32_t _snapped_hash(const Vector3 &p_v) {
	uint64_t h = _coordinate_bits(p_v.x);
	h = h * 0x9e3779b97f4a7c15ull + _coordinate_bits(p_v.y);
	h = h * 0x9e3779b97f4a7c15ull + _coordinate_bits(p_v.z);
	h ^= h >> 29;
	h *= 0xbf58476d1ce4e5b9ull;
	return uint32_t(h >> 32);
}
} // namespace

/* valid[i] is whether points[i] is the first whose snapped position (p_step)
 * no earlier point shares. Positions compare as Vector3's operator< orders
 * them (equal when neither is less). Without NaN that is equality of all three
 * coordinates, found through a hash table; a cloud with a NaN (or one too
 * large for the table) takes the ordered set that comparison defines, so every
 * cloud keeps its result. */
void QuickHull::_mark_first_of_snapped(const Vector3 *p_points, int p_count, real_t p_step, bool *r_valid) {
	Vector<Vector3> snapped_points;
	Vector<int> table_slots;
	bool hashed = snapped_points.resize(p_count) == OK;
	Vector3 *snapped = hashed ? snapped_points.ptr() : nullptr;
	for (int i = 0; hashed && i < p_count; i++) {
		snapped[i] = p_points[i].snapped(p_step);
		if (Math::is_nan(snapped[i].x) || Math::is_nan(snapped[i].y) || Math::is_nan(snapped[i].z))
			hashed = false;
	}

	// Open addressing over at least twice as many slots as points; a slot holds
	// the index of a first point plus one, 0 when free.
	uint64_t slots = 16;
	while (slots < (uint64_t)p_count * 2u)
		slots <<= 1;
	hashed = hashed && slots <= (1u << 28) && table_slots.resize((int)slots) == OK;

	if (!hashed) {
		Set<Vector3> seen;
		for (int i = 0; i < p_count; i++) {
			Vector3 sp = p_points[i].snapped(p_step);
			r_valid[i] = !seen.has(sp);
			if (r_valid[i])
				seen.insert(sp);
		}
		return;
	}

	int *table = table_slots.ptr();
	memset(table, 0, sizeof(int) * slots);
	const uint32_t mask = uint32_t(slots - 1);

	for (int i = 0; i < p_count; i++) {
		const Vector3 &sp = snapped[i];
		uint32_t slot = _snapped_hash(sp) & mask;
		r_valid[i] = true;
		while (table[slot]) {
			const Vector3 &held = snapped[table[slot] - 1];
			if (held.x == sp.x && held.y == sp.y && held.z == sp.z) {
				r_valid[i] = false;
				break;
			}
			slot = (slot + 1) & mask;
		}
		if (r_valid[i])
			table[slot] = i + 1;
	}
}

Error QuickHull::build(const Vector<Vector3> &p_points, Geometry::MeshData &r_mesh) {
	static const real_t over_tolerance = 0.0001f;

	const Vector3 *points = p_points.ptr();
	const int point_count = p_points.size();

	/* Bounds: nothing to build unless the points spread on some axis. */
	AABB aabb;
	for (int i = 0; i < point_count; i++) {
		if (i == 0)
			aabb.pos = points[i];
		else
			aabb.expand_to(points[i]);
	}

	if (aabb.size == Vector3())
		return ERR_CANT_CREATE;

	/* Of points that snap to the same multiple of the tolerance only the first
	 * is used. */
	Vector<bool> valid_points;
	if (valid_points.resize(point_count) != OK)
		return ERR_OUT_OF_MEMORY;
	bool *valid = valid_points.ptr();
	_mark_first_of_snapped(points, point_count, over_tolerance, valid);

	/* The starting tetrahedron: the extremes of the longest axis, the point
	 * farthest from their line, the point farthest from their plane. */
	int longest_axis = aabb.get_longest_axis_index();

	int simplex[4] = { 0, 0, 0, 0 };

	{
		real_t max = 0, min = 0;

		for (int i = 0; i < point_count; i++) {
			if (!valid[i])
				continue;
			real_t d = points[i][longest_axis];
			if (i == 0 || d < min) {
				simplex[0] = i;
				min = d;
			}
			if (i == 0 || d > max) {
				simplex[1] = i;
				max = d;
			}
		}
	}

	{
		real_t maxd = 0;
		Vector3 rel12 = points[simplex[0]] - points[simplex[1]];

		for (int i = 0; i < point_count; i++) {
			if (!valid[i])
				continue;

			Vector3 n = rel12.cross(points[simplex[0]] - points[i]).cross(rel12).normalized();
			real_t d = Math::abs(n.dot(points[simplex[0]]) - n.dot(points[i]));

			if (i == 0 || d > maxd) {
				maxd = d;
				simplex[2] = i;
			}
		}

		// Every point on one line: no face would have a normal.
		if (maxd <= over_tolerance)
			return ERR_CANT_CREATE;
	}

	{
		real_t maxd = 0;
		Plane p(points[simplex[0]], points[simplex[1]], points[simplex[2]]);

		for (int i = 0; i < point_count; i++) {
			if (!valid[i])
				continue;

			real_t d = Math::abs(p.distance_to(points[i]));

			if (i == 0 || d > maxd) {
				maxd = d;
				simplex[3] = i;
			}
		}

		// Every point on one plane: the tetrahedron would be flat and its faces
		// could not be told inside from outside.
		if (maxd <= over_tolerance)
			return ERR_CANT_CREATE;
	}

	// Stays inside the hull as it grows: it decides every face's orientation.
	Vector3 center = (points[simplex[0]] + points[simplex[1]] + points[simplex[2]] + points[simplex[3]]) * 0.25f;

	List<Face> faces;

	static const int face_order[4][3] = {
		{ 0, 1, 2 },
		{ 0, 1, 3 },
		{ 0, 2, 3 },
		{ 1, 2, 3 }
	};

	for (int i = 0; i < 4; i++) {
		Face f;
		for (int j = 0; j < 3; j++)
			f.vertices[j] = simplex[face_order[i][j]];

		Plane p(points[f.vertices[0]], points[f.vertices[1]], points[f.vertices[2]]);
		if (p.is_point_over(center)) {
			SWAP(f.vertices[0], f.vertices[1]);
			p = -p;
		}
		f.plane = p;
		faces.push_back(f);
	}

	/* Each outside point goes to the first face it lies over; the others are
	 * inside and never used again. */
	for (int i = 0; i < point_count; i++) {
		if (i == simplex[0] || i == simplex[1] || i == simplex[2] || i == simplex[3])
			continue;
		if (!valid[i])
			continue;

		for (List<Face>::Element *E = faces.front(); E; E = E->next()) {
			if (E->get().plane.distance_to(points[i]) > over_tolerance) {
				E->get().points_over.push_back(i);
				break;
			}
		}
	}

	faces.sort();

	PlaneTable table;
	for (List<Face>::Element *E = faces.front(); E; E = E->next())
		table.added_back(E);
	Vector<PlaneRow> seen;

	/* Growth: toward the farthest point of the face holding the most. */
	uint32_t steps = debug_stop_after;

	while (steps > 0 && faces.back()->get().points_over.size()) {
		steps--;

		const Face &f = faces.back()->get();

		int next = -1;
		real_t next_d = 0;

		for (int i = 0; i < f.points_over.size(); i++) {
			real_t d = f.plane.distance_to(points[f.points_over[i]]);
			if (d > next_d) {
				next_d = d;
				next = i;
			}
		}

		ERR_FAIL_COND_V(next==-1, ERR_BUG);

		const int apex = f.points_over[next];
		const Vector3 v = points[apex];

		// The faces the apex sees; their edges with a face it does not see form
		// the horizon.
		List<List<Face>::Element *> lit_faces;
		Set<List<Face>::Element *> lit_set;
		Map<Edge, FaceConnect> lit_edges;

		table.over(v, seen);
		for (int i = 0; i < seen.size(); i++)
			_light_face(seen[i].face, lit_faces, lit_set, lit_edges);

		// An apex in line with a horizon edge lies in the plane of both faces
		// beside it, and rounding alone decided that one of them is seen: a
		// face built on that edge would have no area and leave the hull open.
		// The face across is then seen too, as long as the apex is not clearly
		// behind it; its own edges become the horizon there.
		bool grew = true;
		while (grew) {
			grew = false;
			for (Map<Edge, FaceConnect>::Element *E = lit_edges.front(); E && !grew; E = E->next()) {
				if (E->get().left && E->get().right)
					continue;
				const uint32_t a = E->key().vertices[0];
				const uint32_t b = E->key().vertices[1];
				if ((v - points[a]).cross(v - points[b]).length_squared() >= CMP_EPSILON2)
					continue;

				for (List<Face>::Element *G = faces.front(); G; G = G->next()) {
					if (lit_set.has(G) || !_has_edge(G->get(), a, b))
						continue;
					if (G->get().plane.distance_to(v) > -over_tolerance) {
						_light_face(G, lit_faces, lit_set, lit_edges);
						grew = true;
					}
					break;
				}
			}
		}

		List<List<Face>::Element *> new_faces;

		for (Map<Edge, FaceConnect>::Element *E = lit_edges.front(); E; E = E->next()) {
			FaceConnect &fc = E->get();
			if (fc.left && fc.right)
				continue; // between two lit faces: not on the horizon

			Face face;
			face.vertices[0] = apex;
			face.vertices[1] = E->key().vertices[0];
			face.vertices[2] = E->key().vertices[1];

			Plane p(points[face.vertices[0]], points[face.vertices[1]], points[face.vertices[2]]);
			if (p.is_point_over(center)) {
				SWAP(face.vertices[0], face.vertices[1]);
				p = -p;
			}
			face.plane = p;
			List<Face>::Element *added = faces.push_back(face);
			table.added_back(added);
			new_faces.push_back(added);
		}

		// Hand the lit faces' points to the new faces; points over none are now inside.
		for (List<List<Face>::Element *>::Element *F = lit_faces.front(); F; F = F->next()) {
			const Face &lf = F->get()->get();

			for (int i = 0; i < lf.points_over.size(); i++) {
				int idx = lf.points_over[i];
				if (idx == apex)
					continue;

				const Vector3 &p = points[idx];
				for (List<List<Face>::Element *>::Element *E = new_faces.front(); E; E = E->next()) {
					Face &f2 = E->get()->get();
					if (f2.plane.distance_to(p) > over_tolerance) {
						f2.points_over.push_back(idx);
						break;
					}
				}
			}
		}

		for (List<List<Face>::Element *>::Element *F = lit_faces.front(); F; F = F->next()) {
			table.removed(F->get());
			faces.erase(F->get());
		}

		// New faces without points go to the front, keeping those with points together at the back.
		for (List<List<Face>::Element *>::Element *E = new_faces.front(); E; E = E->next()) {
			if (E->get()->get().points_over.size() == 0) {
				Face moved = E->get()->get();
				faces.erase(E->get());
				table.moved_front(faces.push_front(moved));
			}
		}
	}

	/* The triangles, and for each edge the two faces beside it. */
	List<RetFace> ret_faces;
	Map<Edge, RetFaceConnect> ret_edges;

	for (List<Face>::Element *E = faces.front(); E; E = E->next()) {
		RetFace f;
		f.face.plane = E->get().plane;
		for (int i = 0; i < 3; i++)
			f.face.indices.push_back(E->get().vertices[i]);

		List<RetFace>::Element *F = ret_faces.push_back(f);

		for (int i = 0; i < 3; i++) {
			uint32_t a = E->get().vertices[i];
			uint32_t b = E->get().vertices[(i + 1) % 3];
			Edge e(a, b);

			Map<Edge, RetFaceConnect>::Element *G = ret_edges.find(e);
			if (!G)
				G = ret_edges.insert(e, RetFaceConnect());
			F->get().sides.push_back(e);
			if (e.vertices[0] == a)
				G->get().left = F;
			else
				G->get().right = F;
		}
	}

	/* Merge coplanar neighbours: O's corners between a and b go into E's ring
	 * in order, and O's other edges are handed to E. */
	for (List<RetFace>::Element *E = ret_faces.front(); E; E = E->next()) {
		Geometry::MeshData::Face &f = E->get().face;

		for (int i = 0; i < f.indices.size(); i++) {
			int a = f.indices[i];
			int b = f.indices[(i + 1) % f.indices.size()];
			Edge e(a, b);

			Map<Edge, RetFaceConnect>::Element *F = ret_edges.find(e);

			ERR_CONTINUE(!F);

			List<RetFace>::Element *O = F->get().left == E ? F->get().right : F->get().left;
			ERR_CONTINUE(O==E);
			ERR_CONTINUE(O==NULL);

			if (!O->get().face.plane.is_almost_like(f.plane))
				continue;

			const Vector<int> other = O->get().face.indices;
			int ois = other.size();

			for (int j = 0; j < ois; j++) {
				if (other[j] != a)
					continue;

				for (int k = 0; k < ois; k++) {
					int idx = other[(k + j) % ois];
					int idxn = other[(k + j + 1) % ois];
					if (idx == b && idxn == a)
						break; // back at the shared edge

					if (idx != a) {
						f.indices.insert(i + 1, idx);
						i++;
					}

					Edge e2(idx, idxn);
					Map<Edge, RetFaceConnect>::Element *F2 = ret_edges.find(e2);
					ERR_CONTINUE(!F2);

					if (F2->get().left == O) {
						F2->get().left = E;
						E->get().sides.push_back(e2);
					} else if (F2->get().right == O) {
						F2->get().right = E;
						E->get().sides.push_back(e2);
					}
				}
				break;
			}

			// Degenerate rings can leave edges that were O's unhanded, some no
			// longer on its ring: none may point at the face about to be freed.
			// Only an edge once given O as a side can point at it.
			const Vector<Edge> &sides = O->get().sides;
			for (int k = 0; k < sides.size(); k++) {
				Map<Edge, RetFaceConnect>::Element *F2 = ret_edges.find(sides[k]);
				if (!F2)
					continue; // shared with a face merged earlier, gone with it
				if (F2->get().left == O)
					F2->get().left = nullptr;
				if (F2->get().right == O)
					F2->get().right = nullptr;
			}

			ret_edges.erase(F);
			ret_faces.erase(O);
		}
	}

	/* Fill the mesh only now: on any failure above it is left as it was. */
	Geometry::MeshData mesh;
	if (mesh.faces.resize(ret_faces.size()) != OK || mesh.edges.resize(ret_edges.size()) != OK)
		return ERR_OUT_OF_MEMORY;

	Geometry::MeshData::Face *out_faces = mesh.faces.ptr();
	int idx = 0;
	for (List<RetFace>::Element *E = ret_faces.front(); E; E = E->next())
		out_faces[idx++] = E->get().face;

	Geometry::MeshData::Edge *out_edges = mesh.edges.ptr();
	idx = 0;
	for (Map<Edge, RetFaceConnect>::Element *E = ret_edges.front(); E; E = E->next()) {
		Geometry::MeshData::Edge e;
		e.a = E->key().vertices[0];
		e.b = E->key().vertices[1];
		out_edges[idx++] = e;
	}

	mesh.vertices = p_points;
	r_mesh = mesh;

	return OK;
}
