/* BSP_Tree: point queries, the face builder (the splitting face is the one
 * that best balances the others; spanning faces go to both sides unsplit),
 * the box tree and the dictionary form. A dictionary is checked before it
 * becomes a tree: the walks index without checks. */
#include "core/math/bsp_tree.h"

#include <algorithm>
#include <cmath>

#include "core/error_macros.h"
#include "core/hash_map.h"
#include "core/math/math_funcs.h"
#include "core/os/memory.h"
#include "core/variant.h"

namespace {

/* Moves the indices of points under the plane ahead of those over it, each
 * group keeping its order, and returns how many are under. In place and
 * without allocation: halves are partitioned, then the over part of the first
 * and the under part of the second swap places by rotation. */
int _stable_partition_under(const Plane &p_plane, const Vector3 *p_points, int *p_indices, int p_count) {
	if (p_count == 1)
		return p_plane.is_point_over(p_points[p_indices[0]]) ? 0 : 1;
	int half = p_count / 2;
	int under_first = _stable_partition_under(p_plane, p_points, p_indices, half);
	int under_second = _stable_partition_under(p_plane, p_points, p_indices + half, p_count - half);
	std::rotate(p_indices + under_first, p_indices + half, p_indices + half + under_second);
	return under_first + under_second;
}

} // namespace

bool BSP_Tree::point_is_inside(const Vector3 &p_point) const {
	if (!aabb.has_point(p_point))
		return false;

	int node_count = nodes.size();
	if (node_count == 0)
		return false;

	const Node *bnodes = nodes.ptr();
	const Plane *pplanes = planes.ptr();
	int idx = node_count - 1;
	while (true) {
		if (idx == OUTSIDE_LEAF)
			return false;
		if (idx == INSIDE_LEAF)
			return true;
		const Node &n = bnodes[idx];
		idx = pplanes[n.plane].is_point_over(p_point) ? n.over : n.under;
	}
}

int BSP_Tree::get_points_inside(const Vector3 *p_points, int p_point_count) const {
	int node_count = nodes.size();
	if (node_count == 0 || p_point_count <= 0)
		return 0;

	const Node *bnodes = nodes.ptr();
	const Plane *pplanes = planes.ptr();
	int inside = 0;
	for (int i = 0; i < p_point_count; i++) {
		const Vector3 &point = p_points[i];
		if (!aabb.has_point(point))
			continue;
		int idx = node_count - 1;
		while (idx != OUTSIDE_LEAF && idx != INSIDE_LEAF) {
			const Node &n = bnodes[idx];
			idx = pplanes[n.plane].is_point_over(point) ? n.over : n.under;
		}
		if (idx == INSIDE_LEAF)
			inside++;
	}
	return inside;
}

int BSP_Tree::_count_child(uint16_t p_child, const Vector3 *p_points, int *p_indices, const Vector3 &p_center, const Vector3 &p_half_extents, int p_indices_count) const {
	// Either marker can sit on either side in a tree read from a dictionary.
	if (p_child == INSIDE_LEAF)
		return p_indices_count;
	if (p_child == OUTSIDE_LEAF)
		return 0;
	return _get_points_inside(p_child, p_points, p_indices, p_center, p_half_extents, p_indices_count);
}

int BSP_Tree::_get_points_inside(int p_node, const Vector3 *p_points, int *p_indices, const Vector3 &p_center, const Vector3 &p_half_extents, int p_indices_count) const {
	if (p_node == INSIDE_LEAF)
		return p_indices_count;
	if (p_node == OUTSIDE_LEAF)
		return 0;

	const Node &node = nodes[p_node];
	const Plane &p = planes[node.plane];

	// The corner least advanced along the normal, and the opposite one.
	Vector3 min(
	        (p.normal.x > 0) ? -p_half_extents.x : p_half_extents.x,
	        (p.normal.y > 0) ? -p_half_extents.y : p_half_extents.y,
	        (p.normal.z > 0) ? -p_half_extents.z : p_half_extents.z);
	Vector3 max = -min;
	max += p_center;
	min += p_center;

	real_t dist_min = p.distance_to(min);
	real_t dist_max = p.distance_to(max);

	if ((double)(dist_min * dist_max) < CMP_EPSILON) { // the box straddles the plane
		int under_count = _stable_partition_under(p, p_points, p_indices, p_indices_count);
		int over_count = p_indices_count - under_count;
		int total = 0;
		if (under_count)
			total += _count_child(node.under, p_points, p_indices, p_center, p_half_extents, under_count);
		if (over_count)
			total += _count_child(node.over, p_points, p_indices + under_count, p_center, p_half_extents, over_count);
		return total;
	}
	if (dist_min > 0) // every point is over
		return _count_child(node.over, p_points, p_indices, p_center, p_half_extents, p_indices_count);
	return _count_child(node.under, p_points, p_indices, p_center, p_half_extents, p_indices_count);
}

void BSP_Tree::from_aabb(const AABB &p_aabb) {
	planes.clear();

	for (int i = 0; i < 3; i++) {
		Vector3 n;
		n[i] = 1;
		planes.push_back(Plane(n, p_aabb.pos[i] + p_aabb.size[i]));
		planes.push_back(Plane(-n, -p_aabb.pos[i]));
	}

	nodes.clear();
	for (int i = 0; i < 6; i++) {
		Node n;
		n.plane = i;
		n.under = (i == 0) ? INSIDE_LEAF : i - 1;
		n.over = OUTSIDE_LEAF;
		nodes.push_back(n);
	}

	aabb = p_aabb;
	error_radius = 0;
}

BSP_Tree::operator Variant() const {
	Dictionary d;
	d["error_radius"] = error_radius;

	Vector<real_t> plane_values;
	plane_values.resize(planes.size() * 4);
	for (int i = 0; i < planes.size(); i++) {
		plane_values.set(i * 4 + 0, planes[i].normal.x);
		plane_values.set(i * 4 + 1, planes[i].normal.y);
		plane_values.set(i * 4 + 2, planes[i].normal.z);
		plane_values.set(i * 4 + 3, planes[i].d);
	}
	d["planes"] = plane_values;

	DVector<int> dst_nodes;
	dst_nodes.resize(nodes.size() * 3);
	for (int i = 0; i < nodes.size(); i++) {
		dst_nodes.set(i * 3 + 0, nodes[i].over);
		dst_nodes.set(i * 3 + 1, nodes[i].under);
		dst_nodes.set(i * 3 + 2, nodes[i].plane);
	}
	d["nodes"] = dst_nodes;
	d["aabb"] = aabb;

	return Variant(d);
}

BSP_Tree::BSP_Tree() {
}

BSP_Tree::BSP_Tree(const Variant &p_variant) {
	const Dictionary d = p_variant;
	ERR_FAIL_COND(!d.has("nodes"));
	ERR_FAIL_COND(!d.has("planes"));
	ERR_FAIL_COND(!d.has("aabb"));
	ERR_FAIL_COND(!d.has("error_radius"));

	DVector<int> src_nodes = d["nodes"];
	ERR_FAIL_COND(src_nodes.size()%3);

	Vector<Plane> src_planes;
	if (d["planes"].get_type() == Variant::REAL_ARRAY) {
		DVector<real_t> src_plane_values = d["planes"];
		int plane_count = src_plane_values.size();
		ERR_FAIL_COND(plane_count%4);
		src_planes.resize(plane_count / 4);
		if (plane_count) {
			DVector<real_t>::Read r = src_plane_values.read();
			for (int i = 0; i < plane_count / 4; i++)
				src_planes.set(i, Plane(Vector3(r[i * 4 + 0], r[i * 4 + 1], r[i * 4 + 2]), r[i * 4 + 3]));
		}
	} else {
		src_planes = d["planes"];
	}

	// The nodes, cut to 16 bits, then checked: the walks trust every index.
	int node_count = src_nodes.size() / 3;
	Vector<Node> src_tree;
	src_tree.resize(node_count);
	if (node_count) {
		DVector<int>::Read r = src_nodes.read();
		for (int i = 0; i < node_count; i++) {
			Node n;
			n.over = r[i * 3 + 0];
			n.under = r[i * 3 + 1];
			n.plane = r[i * 3 + 2];
			src_tree.set(i, n);
		}
	}
	int plane_count = src_planes.size();
	for (int i = 0; i < node_count; i++) {
		const Node &node = src_tree[i];
		ERR_FAIL_COND(node.plane >= plane_count);
		ERR_FAIL_COND(node.under != INSIDE_LEAF && node.under != OUTSIDE_LEAF && node.under >= i);
		ERR_FAIL_COND(node.over != INSIDE_LEAF && node.over != OUTSIDE_LEAF && node.over >= i);
	}

	nodes = src_tree;
	planes = src_planes;
	error_radius = d["error_radius"];
	aabb = d["aabb"];
}

/* The face builder. Every node splits on the plane of one face of its list:
 * faces with a vertex over it go to the over list, faces with one under it to
 * the under list (spanning faces to both, unsplit), faces within the
 * tolerance of it to neither. Children are finished before their parent, the
 * over child first, so the root is the last node.
 *
 * A list of up to EXACT_FACES faces splits on its most balanced face: every
 * face is scored against every other (the cost is |over - under| / size,
 * spanning faces left out, the first lowest cost wins). Such a list costs
 * its size squared once; along a chain, the faces that have nothing over
 * their plane (every face of a convex part) are known to keep that in every
 * list below, and are not scored again. Trees of inputs up to that size are
 * those of the plain quadratic builder.
 *
 * Longer lists live in one FaceSet: the faces in a bounding-volume tree with
 * live counts, so that a split visits only the boxes that reach the plane's
 * tolerance on the side it asks about. The splitting face is the most
 * balanced of CANDIDATES faces, each scored against SAMPLE faces spread over
 * the list. A side the sample shows short is listed by one such visit; a
 * long one is the same set with the faces that have no vertex on that side
 * taken out, given back once that side is built. A split thus costs the
 * sample's scoring, the boxes it visits and the faces it moves: about
 * n log n steps for n faces, chains (convex solids, one node a face)
 * included, in memory for the faces and one record a level. The levels are
 * walked with a stack of their own: chains run as deep as the node limit. */

namespace {

const int EXACT_FACES = 128;
const int CANDIDATES = 16;
const int SAMPLE = 128;
const int LEAF_FACES = 8;

_FORCE_INLINE_ bool _is_finite(const Face3 &p_face) {
	for (int k = 0; k < 3; k++) {
		for (int a = 0; a < 3; a++) {
			if (!std::isfinite(p_face.vertex[k][a]))
				return false;
		}
	}
	return true;
}

/* Which sides of the plane the face has vertices on, beyond the tolerance. */
_FORCE_INLINE_ void _classify(const Plane &p_plane, const Face3 &p_face, real_t p_tolerance, bool &r_over, bool &r_under) {
	r_over = r_under = false;
	for (int k = 0; k < 3; k++) {
		real_t d = p_plane.distance_to(p_face.vertex[k]);
		if (Math::abs(d) > p_tolerance) {
			if (d > 0)
				r_over = true;
			else
				r_under = true;
		}
	}
}

/* The planes, found by a grid of cells over normal and distance: a plane
 * almost like another lies in the same cell or a neighbouring one (its
 * normal within 0.0448 on each axis, its distance within 0.0001), so the
 * first almost-like plane is the lowest index among those cells'. */
class PlaneTable {
	static constexpr double NORMAL_CELL = 0.05;
	static constexpr double D_CELL = 0.000101;
	HashMap<uint64_t, Vector<int>> cells;

	static uint64_t _key(int64_t p_x, int64_t p_y, int64_t p_z, int64_t p_d) {
		return ((uint64_t)p_d << 24) ^ ((uint64_t)(p_x & 0xFF) << 16) ^ ((uint64_t)(p_y & 0xFF) << 8) ^ (uint64_t)(p_z & 0xFF);
	}
	/* Not-a-number lands in cell 0: such a plane is like no other. */
	static int64_t _index(double p_value) {
		if (!(p_value == p_value))
			return 0;
		return (int64_t)Math::floor(CLAMP(p_value, -1e15, 1e15));
	}
	static void _cell(const Plane &p_plane, int64_t r_cell[4]) {
		r_cell[0] = _index(p_plane.normal.x / NORMAL_CELL);
		r_cell[1] = _index(p_plane.normal.y / NORMAL_CELL);
		r_cell[2] = _index(p_plane.normal.z / NORMAL_CELL);
		r_cell[3] = _index(p_plane.d / D_CELL);
	}

public:
	/* The index of the first plane almost like p_plane, or -1. */
	int find(const Vector<Plane> &p_planes, const Plane &p_plane) const {
		int64_t c[4];
		_cell(p_plane, c);
		int found = -1;
		for (int dx = -1; dx <= 1; dx++)
			for (int dy = -1; dy <= 1; dy++)
				for (int dz = -1; dz <= 1; dz++)
					for (int dd = -1; dd <= 1; dd++) {
						const Vector<int> *cell = cells.getptr(_key(c[0] + dx, c[1] + dy, c[2] + dz, c[3] + dd));
						if (!cell)
							continue;
						for (int i = 0; i < cell->size(); i++) {
							int index = (*cell)[i];
							if ((found < 0 || index < found) && p_planes[index].is_almost_like(p_plane))
								found = index;
						}
					}
		return found;
	}
	void add(const Plane &p_plane, int p_index) {
		int64_t c[4];
		_cell(p_plane, c);
		uint64_t key = _key(c[0], c[1], c[2], c[3]);
		Vector<int> *cell = cells.getptr(key);
		if (!cell) {
			cells.set(key, Vector<int>());
			cell = cells.getptr(key);
		}
		cell->push_back(p_index);
	}
};

/* The faces of the long lists of one build: every face kept, in a
 * bounding-volume tree whose boxes count the faces below them still in the
 * current list. A node's list is the set's live faces; a child's list is made
 * by taking out the faces it does not hold, and given back, in the order
 * taken, when the child is done: along one path down the tree each face goes
 * once, so the log of what was taken stays within the face count. */
class FaceSet {
	struct Box {
		double min[3], max[3];
		int left = -1, right = -1; // -1: a leaf over order[first .. first + count)
		int first = 0, count = 0;
		int parent = -1;
		int live = 0;
	};
	Vector<int> ids; // by position, ascending
	Vector<uint8_t> alive; // by position
	Vector<int> order; // positions, grouped by leaf
	Vector<int> leaf_of; // position -> its leaf box
	Vector<Box> boxes;
	Vector<int> taken; // positions, in the order taken out
	int live = 0;
	mutable Vector<int> walk; // the box stack of the walks

	int _build(const Face3 *p_faces, const Vector3 *p_centres, int p_first, int p_count, int p_parent);
	void _count(int p_position, int p_delta);

public:
	FaceSet(const Face3 *p_faces, const Vector<int> &p_ids);

	int live_count() const { return live; }
	int id_at(int p_position) const { return ids[p_position]; }
	/* The live ids, ascending. */
	void live_ids(Vector<int> &r_ids) const;
	/* The position of live face p_rank (from 0) in the boxes' order. */
	int select(int p_rank) const;
	void take(int p_position);
	int taken_count() const { return taken.size(); }
	/* Gives back the faces taken since taken_count() was p_mark. */
	void give_back(int p_mark);
	/* Calls p_visit(position) for every live face that may have a vertex
	 * p_reach or less under the plane (p_side 1), or p_reach or less over it
	 * (p_side -1); every face not visited has all its vertices further away
	 * on the other side. */
	template <class F>
	void visit_reaching(const Plane &p_plane, int p_side, double p_reach, F p_visit) const;
};

int FaceSet::_build(const Face3 *p_faces, const Vector3 *p_centres, int p_first, int p_count, int p_parent) {
	int index = boxes.size();
	boxes.push_back(Box());
	Box box;
	box.parent = p_parent;
	box.live = p_count;
	for (int a = 0; a < 3; a++) {
		box.min[a] = 1e300;
		box.max[a] = -1e300;
	}
	int *o = order.ptr();
	for (int i = p_first; i < p_first + p_count; i++) {
		const Face3 &f = p_faces[ids[o[i]]];
		for (int k = 0; k < 3; k++) {
			for (int a = 0; a < 3; a++) {
				box.min[a] = MIN(box.min[a], (double)f.vertex[k][a]);
				box.max[a] = MAX(box.max[a], (double)f.vertex[k][a]);
			}
		}
	}
	if (p_count <= LEAF_FACES) {
		box.first = p_first;
		box.count = p_count;
		for (int i = p_first; i < p_first + p_count; i++)
			leaf_of[o[i]] = index;
		boxes[index] = box;
		return index;
	}
	// Split at the median centre along the longest side.
	int axis = 0;
	for (int a = 1; a < 3; a++) {
		if (box.max[a] - box.min[a] > box.max[axis] - box.min[axis])
			axis = a;
	}
	int half = p_count / 2;
	std::nth_element(o + p_first, o + p_first + half, o + p_first + p_count, [p_centres, axis](int a, int b) {
		return p_centres[a][axis] < p_centres[b][axis] || (p_centres[a][axis] == p_centres[b][axis] && a < b);
	});
	boxes[index] = box;
	int left = _build(p_faces, p_centres, p_first, half, index);
	int right = _build(p_faces, p_centres, p_first + half, p_count - half, index);
	boxes[index].left = left;
	boxes[index].right = right;
	return index;
}

FaceSet::FaceSet(const Face3 *p_faces, const Vector<int> &p_ids)
    : ids(p_ids) {
	int n = ids.size();
	live = n;
	alive.resize(n);
	order.resize(n);
	leaf_of.resize(n);
	Vector<Vector3> centres;
	centres.resize(n);
	for (int i = 0; i < n; i++) {
		alive[i] = 1;
		order[i] = i;
		// The centres only order the boxes: a coordinate that is not a
		// number orders as 0.
		Vector3 c = p_faces[ids[i]].get_median_point();
		for (int a = 0; a < 3; a++) {
			if (!(c[a] == c[a]))
				c[a] = 0;
		}
		centres[i] = c;
	}
	if (n)
		_build(p_faces, centres.ptr(), 0, n, -1);
}

void FaceSet::live_ids(Vector<int> &r_ids) const {
	r_ids.clear();
	walk.clear();
	if (boxes.size())
		walk.push_back(0);
	while (walk.size()) {
		const Box &box = boxes[walk[walk.size() - 1]];
		walk.resize(walk.size() - 1);
		if (box.live == 0)
			continue;
		if (box.left >= 0) {
			walk.push_back(box.left);
			walk.push_back(box.right);
			continue;
		}
		for (int i = box.first; i < box.first + box.count; i++) {
			if (alive[order[i]])
				r_ids.push_back(ids[order[i]]);
		}
	}
	std::sort(r_ids.ptr(), r_ids.ptr() + r_ids.size());
}

int FaceSet::select(int p_rank) const {
	int index = 0;
	while (boxes[index].left >= 0) {
		const Box &left = boxes[boxes[index].left];
		if (p_rank < left.live) {
			index = boxes[index].left;
		} else {
			p_rank -= left.live;
			index = boxes[index].right;
		}
	}
	const Box &leaf = boxes[index];
	for (int i = leaf.first; i < leaf.first + leaf.count; i++) {
		if (alive[order[i]] && p_rank-- == 0)
			return order[i];
	}
	return -1; // no such rank: not reached for a rank below live_count()
}

void FaceSet::_count(int p_position, int p_delta) {
	for (int b = leaf_of[p_position]; b >= 0; b = boxes[b].parent)
		boxes[b].live += p_delta;
}

void FaceSet::take(int p_position) {
	if (!alive[p_position])
		return;
	alive[p_position] = 0;
	live--;
	_count(p_position, -1);
	taken.push_back(p_position);
}

void FaceSet::give_back(int p_mark) {
	while (taken.size() > p_mark) {
		int position = taken[taken.size() - 1];
		taken.resize(taken.size() - 1);
		alive[position] = 1;
		live++;
		_count(position, 1);
	}
}

template <class F>
void FaceSet::visit_reaching(const Plane &p_plane, int p_side, double p_reach, F p_visit) const {
	// Distances measured towards p_side: the box's corner furthest that way.
	const double n[3] = { (double)p_plane.normal.x * p_side, (double)p_plane.normal.y * p_side, (double)p_plane.normal.z * p_side };
	const double d = (double)p_plane.d * p_side;
	walk.clear();
	if (boxes.size())
		walk.push_back(0);
	while (walk.size()) {
		int index = walk[walk.size() - 1];
		walk.resize(walk.size() - 1);
		const Box &box = boxes[index];
		if (box.live == 0)
			continue;
		double reach = -d;
		for (int a = 0; a < 3; a++)
			reach += n[a] * (n[a] > 0 ? box.max[a] : box.min[a]);
		if (reach < -p_reach)
			continue;
		if (box.left < 0) {
			for (int i = box.first; i < box.first + box.count; i++) {
				if (alive[order[i]])
					p_visit(order[i]);
			}
		} else {
			walk.push_back(box.left);
			walk.push_back(box.right);
		}
	}
}

struct Builder {
	const Face3 *faces;
	real_t tolerance;
	double margin; // float rounding of a vertex's distance, with room to spare
	Vector<Plane> &planes;
	Vector<BSP_Tree::Node> &nodes;
	PlaneTable plane_table;
	int open = 0; // nodes begun and not yet added
	// A face whose plane has no face over it and none spanning it in the
	// list of node all_under[face] keeps that in the lists below that node,
	// while it is open.
	Vector<int> all_under;
	Vector<uint8_t> serial_open;

	Builder(const Face3 *p_faces, int p_face_count, real_t p_tolerance, double p_margin, Vector<Plane> &r_planes, Vector<BSP_Tree::Node> &r_nodes)
	    : faces(p_faces), tolerance(p_tolerance), margin(p_margin), planes(r_planes), nodes(r_nodes) {
		all_under.resize(p_face_count);
		for (int i = 0; i < p_face_count; i++)
			all_under[i] = -1;
	}

	bool known_all_under(int p_face) const {
		int serial = all_under[p_face];
		return serial >= 0 && serial_open[serial];
	}
	int begin_serial() {
		serial_open.push_back(1);
		return serial_open.size() - 1;
	}

	/* Room for one more node: those added and those begun count. */
	int begin_node() {
		ERR_FAIL_COND_TEXT_V(nodes.size() + open >= BSP_Tree::MAX_NODES, "p_nodes.size() == BSP_Tree::MAX_NODES", -1);
		open++;
		return 0;
	}
	/* Adds the node; -1 when the planes are full. */
	int finish_node(const Plane &p_plane, uint16_t p_over, uint16_t p_under) {
		open--;
		int plane = plane_table.find(planes, p_plane);
		if (plane == -1) {
			ERR_FAIL_COND_TEXT_V(planes.size() == BSP_Tree::MAX_PLANES, "p_planes.size() == BSP_Tree::MAX_PLANES", -1);
			plane = planes.size();
			planes.push_back(p_plane);
			plane_table.add(p_plane, plane);
		}
		BSP_Tree::Node node;
		node.plane = plane;
		node.under = p_under;
		node.over = p_over;
		nodes.push_back(node);
		return nodes.size() - 1;
	}

	int exact_node(const Vector<int> &p_indices);
	int set_node(FaceSet &p_set);
	int root(const Vector<int> &p_ids);
};

/* The most balanced face of the list, every face scored against every other. */
int Builder::exact_node(const Vector<int> &p_indices) {
	if (begin_node() < 0)
		return -1;
	const int ic = p_indices.size();
	const int *indices = p_indices.ptr();
	const int serial = begin_serial();

	int best_idx = -1;
	real_t best_score = 1e20;
	for (int i = 0; i < ic; i++) {
		int num_over = 0, num_under = 0;
		if (known_all_under(indices[i])) {
			num_under = ic - 1;
		} else {
			Plane p = faces[indices[i]].get_plane();
			int num_span = 0;
			for (int j = 0; j < ic; j++) {
				if (i == j)
					continue;
				bool over, under;
				_classify(p, faces[indices[j]], tolerance, over, under);
				if (over && under)
					num_span++; // spans the plane: counted on neither side
				else if (over)
					num_over++;
				else
					num_under++;
			}
			if (num_over == 0 && num_span == 0)
				all_under[indices[i]] = serial;
		}
		// Balance matters, not size: the score is the imbalance per face.
		real_t score = ABS(num_over - num_under) * (1.0 / (double)ic);
		if (score < best_score) {
			best_score = score;
			best_idx = i;
		}
	}

	Vector<int> faces_over, faces_under;
	const Plane divisor_plane = faces[indices[best_idx]].get_plane();
	for (int i = 0; i < ic; i++) {
		if (i == best_idx)
			continue;
		bool over, under;
		_classify(divisor_plane, faces[indices[i]], tolerance, over, under);
		if (over)
			faces_over.push_back(indices[i]);
		if (under)
			faces_under.push_back(indices[i]);
	}
	int over_idx = faces_over.size() ? exact_node(faces_over) : -1;
	int under_idx = faces_under.size() ? exact_node(faces_under) : -1;
	serial_open[serial] = 0;
	return finish_node(divisor_plane, over_idx >= 0 ? over_idx : BSP_Tree::OUTSIDE_LEAF, under_idx >= 0 ? under_idx : BSP_Tree::INSIDE_LEAF);
}

/* The root's list: exact when short, else the set of the long lists. */
int Builder::root(const Vector<int> &p_ids) {
	if (p_ids.size() <= EXACT_FACES)
		return exact_node(p_ids);
	FaceSet set(faces, p_ids);
	return set_node(set);
}

/* The nodes of the long lists. A loop with a stack of its own walks the tree
 * down, over child first: chains run as deep as the node limit. A side that
 * the sample shows short is listed directly; a long one is the set with the
 * faces that have no vertex on that side taken out, and given back after. */
int Builder::set_node(FaceSet &p_set) {
	struct Frame {
		int stage = 0; // 0: to split; 1: waits for its over child; 2: for its under child
		Plane plane;
		int winner = -1; // position
		int side_estimate[2] = {}; // faces with a vertex over / under, estimated
		int mark = -1; // what to give back when the child waiting is done
		int over = -1;
	};
	Vector<Frame> stack;
	stack.push_back(Frame());
	Vector<int> positions, listed, out;
	int result = -1;
	bool delivered = false; // result answers the top frame's child

	// The child on side p_side (1 over, -1 under) of the top frame: delivered
	// at once, or a frame pushed.
	auto side_child = [&](int p_side) {
		Frame &frame = stack[stack.size() - 1];
		const int winner = frame.winner;
		const Plane plane = frame.plane;
		const double reach = (double)tolerance + margin;
		auto on_side = [&](int p_position) {
			bool over, under;
			_classify(plane, faces[p_set.id_at(p_position)], tolerance, over, under);
			return p_side > 0 ? over : under;
		};
		delivered = true;
		if (frame.side_estimate[p_side > 0 ? 0 : 1] <= EXACT_FACES) {
			listed.clear();
			p_set.visit_reaching(plane, p_side, reach, [&](int p_position) {
				if (p_position != winner && on_side(p_position))
					listed.push_back(p_set.id_at(p_position));
			});
			if (listed.size() <= EXACT_FACES) {
				std::sort(listed.ptr(), listed.ptr() + listed.size());
				result = listed.size() ? exact_node(listed) : -1;
				return;
			}
		}
		frame.mark = p_set.taken_count();
		positions.clear();
		p_set.visit_reaching(plane, -p_side, reach, [&](int p_position) {
			if (p_position != winner && !on_side(p_position))
				positions.push_back(p_position);
		});
		p_set.take(winner);
		for (int i = 0; i < positions.size(); i++)
			p_set.take(positions[i]);
		if (p_set.live_count() == 0) {
			result = -1;
		} else if (p_set.live_count() <= EXACT_FACES) {
			p_set.live_ids(out);
			result = exact_node(out);
		} else {
			stack.push_back(Frame());
			delivered = false;
			return; // the pushed frame's answer gives the faces back
		}
		p_set.give_back(frame.mark);
		frame.mark = -1;
	};

	while (stack.size()) {
		Frame &top = stack[stack.size() - 1];
		if (delivered) {
			delivered = false;
			if (top.mark >= 0) {
				p_set.give_back(top.mark);
				top.mark = -1;
			}
			if (top.stage == 1) {
				top.over = result;
				top.stage = 2;
				side_child(-1);
				continue;
			}
			int index = finish_node(top.plane, top.over >= 0 ? top.over : BSP_Tree::OUTSIDE_LEAF, result >= 0 ? result : BSP_Tree::INSIDE_LEAF);
			stack.resize(stack.size() - 1);
			result = index;
			delivered = true;
			continue;
		}

		if (begin_node() < 0) {
			stack.resize(stack.size() - 1);
			result = -1;
			delivered = true;
			continue;
		}

		// The sample is spread evenly over the live faces in the boxes'
		// order; every eighth is a candidate. The lowest estimated imbalance
		// wins, the lowest face id among equals.
		const int live = p_set.live_count();
		positions.clear();
		for (int k = 0; k < SAMPLE; k++)
			positions.push_back(p_set.select((int)(((int64_t)2 * k + 1) * live / (2 * SAMPLE))));
		int best = -1, best_cost = INT32_MAX, best_with[2] = {};
		for (int c = SAMPLE / CANDIDATES / 2; c < SAMPLE; c += SAMPLE / CANDIDATES) {
			const int id = p_set.id_at(positions[c]);
			const Plane p = faces[id].get_plane();
			int num_over = 0, num_under = 0, with[2] = {};
			for (int j = 0; j < SAMPLE; j++) {
				if (j == c)
					continue;
				bool over, under;
				_classify(p, faces[p_set.id_at(positions[j])], tolerance, over, under);
				with[0] += over;
				with[1] += under;
				if (over && !under)
					num_over++;
				else if (!over)
					num_under++;
			}
			int cost = ABS(num_over - num_under);
			if (cost < best_cost || (cost == best_cost && id < p_set.id_at(best))) {
				best_cost = cost;
				best = positions[c];
				best_with[0] = with[0];
				best_with[1] = with[1];
			}
		}
		top.winner = best;
		top.plane = faces[p_set.id_at(best)].get_plane();
		for (int k = 0; k < 2; k++)
			top.side_estimate[k] = (int)(((int64_t)best_with[k] * live + SAMPLE - 2) / (SAMPLE - 1));
		top.stage = 1;
		side_child(1);
	}
	return result;
}

} // namespace

BSP_Tree::BSP_Tree(const DVector<Face3> &p_faces, real_t p_error_radius) {
	// the box of the faces that have an area
	Vector<int> indices;
	int face_count = p_faces.size();
	DVector<Face3>::Read fr;
	const Face3 *faces = nullptr;
	if (face_count) {
		fr = p_faces.read();
		faces = fr.ptr();
	}

	bool first = true;
	for (int i = 0; i < face_count; i++) {
		const Face3 &f = faces[i];
		// A face with a coordinate that is no number has no plane, as a
		// degenerate one has none: either would sit on both sides of every
		// split, and the builder would run to the node limit.
		if (f.is_degenerate() || !_is_finite(f))
			continue;
		for (int j = 0; j < 3; j++) {
			if (first) {
				aabb.pos = f.vertex[0];
				first = false;
			} else {
				aabb.expand_to(f.vertex[j]);
			}
		}
		indices.push_back(i);
	}

	ERR_FAIL_COND(aabb.has_no_area());

	real_t tolerance = (double)aabb.get_longest_axis_size() * 0.0001;
	// A float distance n.v - d is off by a few units in the last place of
	// the largest term; this is a thousand times that.
	double largest = 0;
	for (int a = 0; a < 3; a++)
		largest = MAX(largest, MAX(Math::abs((double)aabb.pos[a]), Math::abs((double)aabb.pos[a] + aabb.size[a])));
	double margin = 4e-4 * largest + 1e-30;

	Builder builder(faces, face_count, tolerance, margin, planes, nodes);
	int top = builder.root(indices);
	if (top < 0) {
		nodes.clear();
		planes.clear();
		ERR_FAIL_COND(top < 0);
	}

	error_radius = p_error_radius;
}

BSP_Tree::BSP_Tree(const Vector<Node> &p_nodes, const Vector<Plane> &p_planes, const AABB &p_aabb, real_t p_error_radius)
    : nodes(p_nodes), planes(p_planes), aabb(p_aabb), error_radius(p_error_radius) {
}

BSP_Tree::~BSP_Tree() {
}
