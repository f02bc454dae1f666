/* BSP_Tree: point queries, the face builder (the splitting face is the one
 * that best balances the others; spanning faces go to both sides unsplit),
 * the box tree and the dictionary form. A dictionary is checked before it
 * becomes a tree: the walks index without checks. */
#include "core/math/bsp_tree.h"

#include <algorithm>

#include "core/error_macros.h"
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

namespace {

int _bsp_find_best_half_plane(const Face3 *p_faces, const Vector<int> &p_indices, real_t p_tolerance) {
	int ic = p_indices.size();
	const int *indices = p_indices.ptr();

	int best_idx = -1;
	real_t best_score = 1e20;

	for (int i = 0; i < ic; i++) {
		const Face3 &f = p_faces[indices[i]];
		Plane p = f.get_plane();

		int num_over = 0, num_under = 0;
		for (int j = 0; j < ic; j++) {
			if (i == j)
				continue;
			const Face3 &g = p_faces[indices[j]];
			int over = 0, under = 0;
			for (int k = 0; k < 3; k++) {
				real_t d = p.distance_to(g.vertex[k]);
				if (Math::abs(d) > p_tolerance) {
					if (d > 0)
						over++;
					else
						under++;
				}
			}
			if (over && under) {
				// spans the plane: counted on neither side
			} else if (over) {
				num_over++;
			} else {
				num_under++;
			}
		}

		// Balance matters, not size: the score is the imbalance per face.
		real_t score = ABS(num_over - num_under) * (1.0 / (double)ic);
		if (score < best_score) {
			best_score = score;
			best_idx = i;
		}
	}
	return best_idx;
}

int _bsp_create_node(const Face3 *p_faces, const Vector<int> &p_indices, Vector<Plane> &p_planes, Vector<BSP_Tree::Node> &p_nodes, real_t p_tolerance) {
	ERR_FAIL_COND_V(p_nodes.size() == BSP_Tree::MAX_NODES, -1);

	// should not happen unless the caller has a bug
	ERR_FAIL_COND_V(p_indices.size() == 0, -1);

	int ic = p_indices.size();
	const int *indices = p_indices.ptr();

	int divisor_idx = _bsp_find_best_half_plane(p_faces, p_indices, p_tolerance);
	ERR_FAIL_COND_V(divisor_idx<0, -1);

	Vector<int> faces_over;
	Vector<int> faces_under;

	Plane divisor_plane = p_faces[indices[divisor_idx]].get_plane();

	for (int i = 0; i < ic; i++) {
		if (i == divisor_idx)
			continue;
		const Face3 &f = p_faces[indices[i]];
		int over_count = 0;
		int under_count = 0;
		for (int j = 0; j < 3; j++) {
			real_t d = divisor_plane.distance_to(f.vertex[j]);
			if (Math::abs(d) > p_tolerance) {
				if (d > 0)
					over_count++;
				else
					under_count++;
			}
		}
		if (over_count)
			faces_over.push_back(indices[i]);
		if (under_count)
			faces_under.push_back(indices[i]);
	}

	uint16_t over_idx = BSP_Tree::OUTSIDE_LEAF;
	uint16_t under_idx = BSP_Tree::INSIDE_LEAF;

	if (faces_over.size() > 0) {
		int idx = _bsp_create_node(p_faces, faces_over, p_planes, p_nodes, p_tolerance);
		if (idx >= 0)
			over_idx = idx;
	}
	if (faces_under.size() > 0) {
		int idx = _bsp_create_node(p_faces, faces_under, p_planes, p_nodes, p_tolerance);
		if (idx >= 0)
			under_idx = idx;
	}

	// Nearly equal planes are shared.
	int divisor_plane_idx = -1;
	for (int i = 0; i < p_planes.size(); i++) {
		if (p_planes[i].is_almost_like(divisor_plane)) {
			divisor_plane_idx = i;
			break;
		}
	}
	if (divisor_plane_idx == -1) {
		ERR_FAIL_COND_V(p_planes.size() == BSP_Tree::MAX_PLANES, -1);
		divisor_plane_idx = p_planes.size();
		p_planes.push_back(divisor_plane);
	}

	BSP_Tree::Node node;
	node.plane = divisor_plane_idx;
	node.under = under_idx;
	node.over = over_idx;
	p_nodes.push_back(node);
	return p_nodes.size() - 1;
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
		if (f.is_degenerate())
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

	int top = _bsp_create_node(faces, indices, planes, nodes, tolerance);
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
