/* The hull build. There is no spatial index: every step tests every face, but
 * against a packed table of the faces' planes, and the faces the apex sees are
 * then put in the face list's order (each row keeps its face's place in it),
 * so the build does exactly what a walk of the list would. Faces holding
 * points stay together at the back of the face list, so the growth loop ends
 * exactly when the last face holds none. The growth allocates almost nothing
 * per step: faces come from a pool that keeps each one's point array for its
 * next use, the lit faces' edges go in a hash table cleared after each step,
 * and the scratch arrays keep their room. */
#include "core/math/quick_hull.h"

#include "core/math/aabb.h"
#include "core/set.h"
#include "core/sort.h"

uint32_t QuickHull::debug_stop_after = 0xFFFFFFFF;

namespace {
/* A growing array of plain values that keeps its room when cleared; every
 * growth is checked, and a failed one leaves the array as it was. */
template <class T>
class ScratchArray {
	static_assert(std::is_trivially_copyable<T>::value, "plain values only");

	T *data = nullptr;
	int count = 0;
	int capacity = 0;

	ScratchArray(const ScratchArray &) = delete;
	ScratchArray &operator=(const ScratchArray &) = delete;

public:
	bool reserve(int p_capacity) {
		if (p_capacity <= capacity)
			return true;
		int grown = capacity < 8 ? 8 : capacity;
		while (grown < p_capacity) {
			if (grown > (1 << 28))
				return false;
			grown *= 2;
		}
		T *moved = (T *)Memory::realloc_static(data, sizeof(T) * (size_t)grown);
		if (!moved)
			return false;
		data = moved;
		capacity = grown;
		return true;
	}
	_FORCE_INLINE_ bool push_back(const T &p_value) {
		if (unlikely(count == capacity) && !reserve(count + 1))
			return false;
		data[count++] = p_value;
		return true;
	}
	_FORCE_INLINE_ void clear() { count = 0; }
	_FORCE_INLINE_ void resize_down(int p_count) { count = p_count; }
	_FORCE_INLINE_ int size() const { return count; }
	_FORCE_INLINE_ T *ptr() { return data; }
	_FORCE_INLINE_ const T *ptr() const { return data; }
	_FORCE_INLINE_ T &operator[](int p_index) { return data[p_index]; }
	_FORCE_INLINE_ const T &operator[](int p_index) const { return data[p_index]; }

	ScratchArray() {}
	~ScratchArray() {
		if (data)
			Memory::free_static(data);
	}
};

/* A triangle of the growing hull, a node of the face list. Its point array
 * (the not yet used points over its plane) stays with the node when the node
 * goes back to the pool. */
struct HullFace {
	Plane plane;
	uint32_t vertices[3];
	ScratchArray<int> points_over;
	int scan_index = -1; // its row in the build's table of planes
	bool lit = false; // seen by this step's apex
	HullFace *prev = nullptr;
	HullFace *next = nullptr;
};

/* The face list with its pool of nodes: nodes come in blocks and go back to a
 * free list, and all of them are freed with the list. */
class FaceList {
	enum {
		BLOCK_FACES = 256
	};

	struct Block {
		Block *next_block;
		HullFace faces[BLOCK_FACES];
	};

	Block *blocks = nullptr;
	int used_in_block = BLOCK_FACES;
	HullFace *free_faces = nullptr;
	HullFace *first = nullptr;
	HullFace *last = nullptr;

	FaceList(const FaceList &) = delete;
	FaceList &operator=(const FaceList &) = delete;

public:
	_FORCE_INLINE_ HullFace *front() const { return first; }
	_FORCE_INLINE_ HullFace *back() const { return last; }

	/* A node with no points and no links, or null when memory ran out. */
	HullFace *take() {
		HullFace *f = free_faces;
		if (f) {
			free_faces = f->next;
		} else {
			if (used_in_block == BLOCK_FACES) {
				Block *b = memnew(Block);
				if (!b)
					return nullptr;
				b->next_block = blocks;
				blocks = b;
				used_in_block = 0;
			}
			f = &blocks->faces[used_in_block++];
		}
		f->points_over.clear();
		f->scan_index = -1;
		f->lit = false;
		f->prev = nullptr;
		f->next = nullptr;
		return f;
	}

	void link_back(HullFace *p_face) {
		p_face->prev = last;
		p_face->next = nullptr;
		if (last)
			last->next = p_face;
		else
			first = p_face;
		last = p_face;
	}
	void link_front(HullFace *p_face) {
		p_face->next = first;
		p_face->prev = nullptr;
		if (first)
			first->prev = p_face;
		else
			last = p_face;
		first = p_face;
	}
	void unlink(HullFace *p_face) {
		if (p_face->prev)
			p_face->prev->next = p_face->next;
		else
			first = p_face->next;
		if (p_face->next)
			p_face->next->prev = p_face->prev;
		else
			last = p_face->prev;
		p_face->prev = nullptr;
		p_face->next = nullptr;
	}
	/* Unlinked and back to the pool. */
	void release(HullFace *p_face) {
		unlink(p_face);
		p_face->next = free_faces;
		free_faces = p_face;
	}

	FaceList() {}
	~FaceList() {
		while (blocks) {
			Block *next = blocks->next_block;
			memdelete(blocks);
			blocks = next;
		}
	}
};

/* Fewer points first, as the starting faces are sorted: faces holding points
 * gather at the back. */
struct ByPointCount {
	_FORCE_INLINE_ bool operator()(const HullFace *p_a, const HullFace *p_b) const { return p_a->points_over.size() < p_b->points_over.size(); }
};

/* One face's plane, packed for the visibility scan, with its place in the
 * face list: the list runs in ascending order of these. */
struct PlaneRow {
	Plane plane;
	HullFace *face;
	int64_t order;
};

struct ByOrder {
	_FORCE_INLINE_ bool operator()(const PlaneRow &p_a, const PlaneRow &p_b) const { return p_a.order < p_b.order; }
};

/* The rows of the face list, kept in step with it. */
class PlaneTable {
	ScratchArray<PlaneRow> rows;
	int64_t front_order = 0;
	int64_t back_order = -1;

public:
	bool added_back(HullFace *p_face) {
		PlaneRow row = { p_face->plane, p_face, back_order + 1 };
		if (!rows.push_back(row))
			return false;
		back_order++;
		p_face->scan_index = rows.size() - 1;
		return true;
	}
	/* The face moved to the front of the list. */
	void moved_front(HullFace *p_face) { rows[p_face->scan_index].order = --front_order; }
	void removed(HullFace *p_face) {
		int index = p_face->scan_index;
		int last = rows.size() - 1;
		if (index != last) {
			rows[index] = rows[last];
			rows[index].face->scan_index = index;
		}
		rows.resize_down(last);
	}

	/* The faces p_point is strictly over, in list order. */
	bool over(const Vector3 &p_point, ScratchArray<PlaneRow> &r_lit) const {
		r_lit.clear();
		const PlaneRow *r = rows.ptr();
		int count = rows.size();
		for (int i = 0; i < count; i++) {
			if (r[i].plane.distance_to(p_point) > 0 && !r_lit.push_back(r[i]))
				return false;
		}
		SortArray<PlaneRow, ByOrder> sort;
		sort.sort(r_lit.ptr(), r_lit.size());
		return true;
	}
};

/* An edge of the lit faces with the lit faces on each side: left runs it from
 * the smaller index to the larger, right the other way. */
struct LitEdge {
	uint64_t id; // the larger index above the smaller, as QuickHull::Edge orders
	HullFace *left;
	HullFace *right;
	uint32_t slot; // where the hash table holds it
};

struct ById {
	_FORCE_INLINE_ bool operator()(const LitEdge &p_a, const LitEdge &p_b) const { return p_a.id < p_b.id; }
};

/* The lit faces' edges of one step: open addressing over the edge ids, a slot
 * holding an entry's index plus one. Clearing frees just the slots used. */
class LitEdges {
	ScratchArray<LitEdge> entries;
	ScratchArray<uint32_t> slots;
	uint32_t mask = 0;

	_FORCE_INLINE_ static uint32_t _hash(uint64_t p_id) { return uint32_t((p_id * 0x9e3779b97f4a7c15ull) >> 32); }

	bool _grow() {
		int wanted = slots.size() ? slots.size() * 2 : 64;
		slots.clear();
		if (!slots.reserve(wanted))
			return false;
		for (int i = 0; i < wanted; i++)
			slots.push_back(0);
		mask = uint32_t(wanted - 1);
		for (int i = 0; i < entries.size(); i++) {
			uint32_t s = _hash(entries[i].id) & mask;
			while (slots[s])
				s = (s + 1) & mask;
			slots[s] = uint32_t(i + 1);
			entries[i].slot = s;
		}
		return true;
	}

public:
	/* The entry of the edge, added with no faces if it is new; null when
	 * memory ran out. */
	LitEdge *find_or_add(uint64_t p_id) {
		if ((entries.size() + 1) * 2 > slots.size() && !_grow())
			return nullptr;
		uint32_t s = _hash(p_id) & mask;
		while (slots[s]) {
			LitEdge &e = entries[slots[s] - 1];
			if (e.id == p_id)
				return &e;
			s = (s + 1) & mask;
		}
		LitEdge added = { p_id, nullptr, nullptr, s };
		if (!entries.push_back(added))
			return nullptr;
		slots[s] = uint32_t(entries.size());
		return &entries[entries.size() - 1];
	}

	/* The entries in ascending order of their ids (the order of an ordered
	 * map of QuickHull::Edge keys). */
	bool sorted(ScratchArray<LitEdge> &r_sorted) const {
		r_sorted.clear();
		if (!r_sorted.reserve(entries.size()))
			return false;
		for (int i = 0; i < entries.size(); i++)
			r_sorted.push_back(entries[i]);
		SortArray<LitEdge, ById> sort;
		sort.sort(r_sorted.ptr(), r_sorted.size());
		return true;
	}

	void clear() {
		for (int i = 0; i < entries.size(); i++)
			slots[entries[i].slot] = 0;
		entries.clear();
	}
};

/* The edges of the finished triangles while coplanar faces merge, with the
 * face on each side (of type F): open addressing over the edge ids, room for
 * every edge taken up front. An erased edge is found no more; what is left is
 * read out in ascending id, the order of an ordered map of QuickHull::Edge. */
template <class F>
class EdgeSides {
public:
	struct Entry {
		uint64_t id;
		F *left;
		F *right;
		bool erased;
	};

private:
	ScratchArray<Entry> entries;
	ScratchArray<uint32_t> slots; // an entry's index plus one, 0 when free
	uint32_t mask = 0;
	int live = 0;

	_FORCE_INLINE_ uint32_t _slot_of(uint64_t p_id) const {
		uint32_t s = uint32_t((p_id * 0x9e3779b97f4a7c15ull) >> 32) & mask;
		while (slots[s] && entries[slots[s] - 1].id != p_id)
			s = (s + 1) & mask;
		return s;
	}

public:
	/* Room for p_edges edges; false when memory ran out. */
	bool reserve(int p_edges) {
		int wanted = 16;
		while (wanted < p_edges * 2) {
			if (wanted > (1 << 28))
				return false;
			wanted *= 2;
		}
		if (!entries.reserve(p_edges) || !slots.reserve(wanted))
			return false;
		for (int i = 0; i < wanted; i++)
			slots.push_back(0);
		mask = uint32_t(wanted - 1);
		return true;
	}

	/* Within the room reserved. */
	Entry *find_or_add(uint64_t p_id) {
		uint32_t s = _slot_of(p_id);
		if (slots[s])
			return &entries[slots[s] - 1];
		Entry added = { p_id, nullptr, nullptr, false };
		if (!entries.push_back(added))
			return nullptr;
		slots[s] = uint32_t(entries.size());
		live++;
		return &entries[entries.size() - 1];
	}

	_FORCE_INLINE_ Entry *find(uint64_t p_id) {
		uint32_t s = _slot_of(p_id);
		if (!slots[s])
			return nullptr;
		Entry &e = entries[slots[s] - 1];
		return e.erased ? nullptr : &e;
	}

	void erase(Entry *p_entry) {
		p_entry->erased = true;
		live--;
	}

	int size() const { return live; }

	/* The ids left, ascending. */
	bool ids(ScratchArray<uint64_t> &r_ids) const {
		r_ids.clear();
		if (!r_ids.reserve(live))
			return false;
		for (int i = 0; i < entries.size(); i++) {
			if (!entries[i].erased)
				r_ids.push_back(entries[i].id);
		}
		SortArray<uint64_t> sort;
		sort.sort(r_ids.ptr(), r_ids.size());
		return true;
	}
};

/* The face seen, and its edges in the table. */
bool _light_face(HullFace *p_face, ScratchArray<HullFace *> &r_lit_faces, LitEdges &r_lit_edges) {
	if (!r_lit_faces.push_back(p_face))
		return false;
	p_face->lit = true;

	for (int i = 0; i < 3; i++) {
		uint32_t a = p_face->vertices[i];
		uint32_t b = p_face->vertices[(i + 1) % 3];
		QuickHull::Edge e(a, b);

		LitEdge *F = r_lit_edges.find_or_add(e.id);
		if (!F)
			return false;
		if (e.vertices[0] == a)
			F->left = p_face;
		else
			F->right = p_face;
	}
	return true;
}

bool _has_edge(const HullFace &p_face, uint32_t p_a, uint32_t p_b) {
	for (int i = 0; i < 3; i++) {
		uint32_t a = p_face.vertices[i];
		uint32_t b = p_face.vertices[(i + 1) % 3];
		if ((a == p_a && b == p_b) || (a == p_b && b == p_a))
			return true;
	}
	return false;
}

/* Math::stepify to the bit, with Math::floor's body inlined (the out-of-line
 * call per coordinate was most of the snapping): the same double arithmetic,
 * the same rounding to real_t. */
_FORCE_INLINE_ real_t _stepify(real_t p_value, real_t p_step) {
	double value = p_value;
	double step = p_step;
	if (step != 0) {
		double q = value / step + 0.5;
		if (Math::abs(q) < 4503599627370496.0) { // 2^52: every double beyond is whole
			double t = (double)(int64_t)q;
			q = t > q ? t - 1.0 : t;
		}
		value = q * step;
	}
	return (real_t)value;
}

_FORCE_INLINE_ Vector3 _snapped(const Vector3 &p_v, real_t p_step) {
	return Vector3(_stepify(p_v.x, p_step), _stepify(p_v.y, p_step), _stepify(p_v.z, p_step));
}
} // namespace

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
		snapped[i] = _snapped(p_points[i], p_step);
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
			Vector3 sp = _snapped(p_points[i], p_step);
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

	FaceList faces;

	static const int face_order[4][3] = {
		{ 0, 1, 2 },
		{ 0, 1, 3 },
		{ 0, 2, 3 },
		{ 1, 2, 3 }
	};

	HullFace *start[4];
	for (int i = 0; i < 4; i++) {
		HullFace *f = faces.take();
		if (!f)
			return ERR_OUT_OF_MEMORY;
		for (int j = 0; j < 3; j++)
			f->vertices[j] = simplex[face_order[i][j]];

		Plane p(points[f->vertices[0]], points[f->vertices[1]], points[f->vertices[2]]);
		if (p.is_point_over(center)) {
			SWAP(f->vertices[0], f->vertices[1]);
			p = -p;
		}
		f->plane = p;
		start[i] = f;
	}

	/* Each outside point goes to the first face it lies over; the others are
	 * inside and never used again. */
	for (int i = 0; i < point_count; i++) {
		if (i == simplex[0] || i == simplex[1] || i == simplex[2] || i == simplex[3])
			continue;
		if (!valid[i])
			continue;

		for (int j = 0; j < 4; j++) {
			if (start[j]->plane.distance_to(points[i]) > over_tolerance) {
				if (!start[j]->points_over.push_back(i))
					return ERR_OUT_OF_MEMORY;
				break;
			}
		}
	}

	{
		SortArray<HullFace *, ByPointCount> sort;
		sort.sort(start, 4);
	}

	PlaneTable table;
	for (int i = 0; i < 4; i++) {
		faces.link_back(start[i]);
		if (!table.added_back(start[i]))
			return ERR_OUT_OF_MEMORY;
	}

	ScratchArray<PlaneRow> seen;
	ScratchArray<HullFace *> lit_faces;
	LitEdges lit_edges;
	ScratchArray<LitEdge> horizon;
	ScratchArray<HullFace *> new_faces;
	ScratchArray<Plane> new_planes;

	/* Growth: toward the farthest point of the face holding the most. */
	uint32_t steps = debug_stop_after;

	while (steps > 0 && faces.back() && faces.back()->points_over.size()) {
		steps--;

		const HullFace &f = *faces.back();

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
		lit_faces.clear();
		lit_edges.clear();

		if (!table.over(v, seen))
			return ERR_OUT_OF_MEMORY;
		for (int i = 0; i < seen.size(); i++) {
			if (!_light_face(seen[i].face, lit_faces, lit_edges))
				return ERR_OUT_OF_MEMORY;
		}

		// An apex in line with a horizon edge lies in the plane of both faces
		// beside it, and rounding alone decided that one of them is seen: a
		// face built on that edge would have no area and leave the hull open.
		// The face across is then seen too, as long as the apex is not clearly
		// behind it; its own edges become the horizon there. After each face
		// added the edges are walked again from the first.
		bool grew = true;
		while (grew) {
			grew = false;
			if (!lit_edges.sorted(horizon))
				return ERR_OUT_OF_MEMORY;
			for (int k = 0; k < horizon.size() && !grew; k++) {
				const LitEdge &E = horizon[k];
				if (E.left && E.right)
					continue;
				const uint32_t a = uint32_t(E.id);
				const uint32_t b = uint32_t(E.id >> 32);
				if ((v - points[a]).cross(v - points[b]).length_squared() >= CMP_EPSILON2)
					continue;

				for (HullFace *G = faces.front(); G; G = G->next) {
					if (G->lit || !_has_edge(*G, a, b))
						continue;
					if (G->plane.distance_to(v) > -over_tolerance) {
						if (!_light_face(G, lit_faces, lit_edges))
							return ERR_OUT_OF_MEMORY;
						grew = true;
					}
					break;
				}
			}
		}

		new_faces.clear();
		new_planes.clear();

		for (int k = 0; k < horizon.size(); k++) {
			const LitEdge &E = horizon[k];
			if (E.left && E.right)
				continue; // between two lit faces: not on the horizon

			HullFace *face = faces.take();
			if (!face || !new_faces.push_back(face))
				return ERR_OUT_OF_MEMORY;
			face->vertices[0] = apex;
			face->vertices[1] = uint32_t(E.id);
			face->vertices[2] = uint32_t(E.id >> 32);

			Plane p(points[face->vertices[0]], points[face->vertices[1]], points[face->vertices[2]]);
			if (p.is_point_over(center)) {
				SWAP(face->vertices[0], face->vertices[1]);
				p = -p;
			}
			face->plane = p;
			faces.link_back(face);
			if (!table.added_back(face) || !new_planes.push_back(p))
				return ERR_OUT_OF_MEMORY;
		}

		// Hand the lit faces' points to the new faces; points over none are now inside.
		const Plane *planes = new_planes.ptr();
		const int new_count = new_planes.size();
		for (int j = 0; j < lit_faces.size(); j++) {
			const HullFace &lf = *lit_faces[j];
			const int *over = lf.points_over.ptr();

			for (int i = 0; i < lf.points_over.size(); i++) {
				int idx = over[i];
				if (idx == apex)
					continue;

				const Vector3 &p = points[idx];
				for (int k = 0; k < new_count; k++) {
					if (planes[k].distance_to(p) > over_tolerance) {
						if (!new_faces[k]->points_over.push_back(idx))
							return ERR_OUT_OF_MEMORY;
						break;
					}
				}
			}
		}

		for (int j = 0; j < lit_faces.size(); j++) {
			table.removed(lit_faces[j]);
			faces.release(lit_faces[j]);
		}

		// New faces without points go to the front, keeping those with points together at the back.
		for (int k = 0; k < new_faces.size(); k++) {
			HullFace *nf = new_faces[k];
			if (nf->points_over.size() == 0) {
				faces.unlink(nf);
				faces.link_front(nf);
				table.moved_front(nf);
			}
		}
	}

	// An apex that lights every face (points this flat for their spread, the
	// faces beside in-line edges lit in turn) leaves no horizon and no hull.
	if (!faces.front())
		return ERR_CANT_CREATE;

	/* The triangles, and for each edge the two faces beside it. */
	List<RetFace> ret_faces;
	typedef EdgeSides<List<RetFace>::Element> RetEdges;
	RetEdges ret_edges;
	{
		int triangles = 0;
		for (const HullFace *E = faces.front(); E; E = E->next)
			triangles++;
		if (!ret_edges.reserve(triangles * 3))
			return ERR_OUT_OF_MEMORY;
	}

	for (const HullFace *E = faces.front(); E; E = E->next) {
		RetFace f;
		f.face.plane = E->plane;
		for (int i = 0; i < 3; i++)
			f.face.indices.push_back(E->vertices[i]);

		List<RetFace>::Element *F = ret_faces.push_back(f);

		for (int i = 0; i < 3; i++) {
			uint32_t a = E->vertices[i];
			uint32_t b = E->vertices[(i + 1) % 3];
			Edge e(a, b);

			RetEdges::Entry *G = ret_edges.find_or_add(e.id);
			if (!G)
				return ERR_OUT_OF_MEMORY;
			F->get().sides.push_back(e);
			if (e.vertices[0] == a)
				G->left = F;
			else
				G->right = F;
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

			RetEdges::Entry *F = ret_edges.find(e.id);

			ERR_CONTINUE(!F);

			List<RetFace>::Element *O = F->left == E ? F->right : F->left;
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
					RetEdges::Entry *F2 = ret_edges.find(e2.id);
					ERR_CONTINUE(!F2);

					if (F2->left == O) {
						F2->left = E;
						E->get().sides.push_back(e2);
					} else if (F2->right == O) {
						F2->right = E;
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
				RetEdges::Entry *F2 = ret_edges.find(sides[k].id);
				if (!F2)
					continue; // shared with a face merged earlier, gone with it
				if (F2->left == O)
					F2->left = nullptr;
				if (F2->right == O)
					F2->right = nullptr;
			}

			ret_edges.erase(F);
			ret_faces.erase(O);
		}
	}

	/* Fill the mesh only now: on any failure above it is left as it was. */
	Geometry::MeshData mesh;
	ScratchArray<uint64_t> edge_ids;
	if (!ret_edges.ids(edge_ids) || mesh.faces.resize(ret_faces.size()) != OK || mesh.edges.resize(edge_ids.size()) != OK)
		return ERR_OUT_OF_MEMORY;

	Geometry::MeshData::Face *out_faces = mesh.faces.ptr();
	int idx = 0;
	for (List<RetFace>::Element *E = ret_faces.front(); E; E = E->next())
		out_faces[idx++] = E->get().face;

	Geometry::MeshData::Edge *out_edges = mesh.edges.ptr();
	idx = 0;
	for (int i = 0; i < edge_ids.size(); i++) {
		Geometry::MeshData::Edge e;
		e.a = uint32_t(edge_ids[i]);
		e.b = uint32_t(edge_ids[i] >> 32);
		out_edges[idx++] = e;
	}

	mesh.vertices = p_points;
	r_mesh = mesh;

	return OK;
}
