/* For the BSP_Tree tests and benchmarks: the face builder as it was before
 * it became fast (every face of a list scored against every other, the most
 * balanced one split on, spanning faces copied to both sides, planes shared
 * by a walk of all planes), kept as the oracle the builder must match on
 * inputs of up to 128 faces and as the benchmarks' "before"
 * (quadratic per node, cubic on the chains of convex solids); and the solids
 * they build from: spheres of latitude bands and a hall of blocks. */
#ifndef TESTS_SUPPORT_BSP_TREE_FIXTURES_H
#define TESTS_SUPPORT_BSP_TREE_FIXTURES_H

#include <cmath>

#include "core/math/bsp_tree.h"

namespace bsp_reference {

inline int find_best_half_plane(const Face3 *p_faces, const Vector<int> &p_indices, real_t p_tolerance) {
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
			} else if (over) {
				num_over++;
			} else {
				num_under++;
			}
		}
		real_t score = ABS(num_over - num_under) * (1.0 / (double)ic);
		if (score < best_score) {
			best_score = score;
			best_idx = i;
		}
	}
	return best_idx;
}

inline int create_node(const Face3 *p_faces, const Vector<int> &p_indices, Vector<Plane> &p_planes, Vector<BSP_Tree::Node> &p_nodes, real_t p_tolerance) {
	if (p_nodes.size() == BSP_Tree::MAX_NODES || p_indices.size() == 0)
		return -1;
	int ic = p_indices.size();
	const int *indices = p_indices.ptr();
	int divisor_idx = find_best_half_plane(p_faces, p_indices, p_tolerance);
	if (divisor_idx < 0)
		return -1;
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
		int idx = create_node(p_faces, faces_over, p_planes, p_nodes, p_tolerance);
		if (idx >= 0)
			over_idx = idx;
	}
	if (faces_under.size() > 0) {
		int idx = create_node(p_faces, faces_under, p_planes, p_nodes, p_tolerance);
		if (idx >= 0)
			under_idx = idx;
	}
	int divisor_plane_idx = -1;
	for (int i = 0; i < p_planes.size(); i++) {
		if (p_planes[i].is_almost_like(divisor_plane)) {
			divisor_plane_idx = i;
			break;
		}
	}
	if (divisor_plane_idx == -1) {
		if (p_planes.size() == BSP_Tree::MAX_PLANES)
			return -1;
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

/* The tree the old builder makes of p_faces (no reports: a flat or empty
 * input gives no nodes). */
inline BSP_Tree build(const DVector<Face3> &p_faces, real_t p_error_radius = 0) {
	Vector<int> indices;
	AABB aabb;
	DVector<Face3>::Read fr = p_faces.read();
	const Face3 *faces = fr.ptr();
	bool first = true;
	for (int i = 0; i < p_faces.size(); i++) {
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
	Vector<BSP_Tree::Node> nodes;
	Vector<Plane> planes;
	if (aabb.has_no_area())
		return BSP_Tree(nodes, planes, aabb, 0);
	real_t tolerance = (double)aabb.get_longest_axis_size() * 0.0001;
	if (create_node(faces, indices, planes, nodes, tolerance) < 0)
		return BSP_Tree(Vector<BSP_Tree::Node>(), Vector<Plane>(), aabb, 0);
	return BSP_Tree(nodes, planes, aabb, p_error_radius);
}

} // namespace bsp_reference

namespace bsp_solids {

/* A closed sphere of p_lats latitude bands and p_lons cells a band: a
 * triangle fan at each pole, two triangles per cell between; 2 p_lons
 * (p_lats - 1) faces, wound outwards (or inwards with p_inward). */
inline DVector<Face3> sphere(int p_lats, int p_lons, real_t p_radius, bool p_inward = false) {
	auto at = [&](int p_lat, int p_lon) {
		const double theta = Math_PI * p_lat / p_lats, phi = 2 * Math_PI * p_lon / p_lons;
		return Vector3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)) * p_radius;
	};
	DVector<Face3> faces;
	auto add = [&](const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c) {
		faces.push_back(p_inward ? Face3(p_a, p_c, p_b) : Face3(p_a, p_b, p_c));
	};
	for (int i = 0; i < p_lats; i++) {
		for (int j = 0; j < p_lons; j++) {
			Vector3 a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
			if (i > 0)
				add(a, c, d);
			if (i < p_lats - 1)
				add(a, b, c);
		}
	}
	return faces;
}

/* The sides of the box from p_min to p_max, each cut into p_cuts x p_cuts
 * squares of two triangles, facing out of the box (or into it). */
inline void add_box(DVector<Face3> &r_faces, const Vector3 &p_min, const Vector3 &p_max, int p_cuts, bool p_inward) {
	for (int axis = 0; axis < 3; axis++) {
		const int u = (axis + 1) % 3, v = (axis + 2) % 3;
		for (int side = 0; side < 2; side++) {
			for (int i = 0; i < p_cuts; i++) {
				for (int j = 0; j < p_cuts; j++) {
					Vector3 q[4];
					for (int k = 0; k < 4; k++) {
						const int du = (k == 1 || k == 2) ? 1 : 0, dv = (k >= 2) ? 1 : 0;
						q[k][axis] = side ? p_max[axis] : p_min[axis];
						q[k][u] = p_min[u] + (p_max[u] - p_min[u]) * (i + du) / p_cuts;
						q[k][v] = p_min[v] + (p_max[v] - p_min[v]) * (j + dv) / p_cuts;
					}
					// (u, v) turns about +axis: q0 q1 q2 faces -axis.
					const bool flip = (side == 1) != p_inward;
					r_faces.push_back(flip ? Face3(q[0], q[2], q[1]) : Face3(q[0], q[1], q[2]));
					r_faces.push_back(flip ? Face3(q[0], q[3], q[2]) : Face3(q[0], q[2], q[3]));
				}
			}
		}
	}
}

/* The air of a hall holding p_blocks x p_blocks square blocks that stand
 * free of its floor and ceiling: the hall's walls face out, the blocks'
 * faces into the blocks, every side cut p_cuts times, so that the air is
 * under every face. The hall spans -10 .. 10 on x and z and 0 .. 4 on y;
 * block (i, j) spans block_centre(i, j) +- (block_half, 1.5, block_half).
 * (Blocks touching the floor would put their bottoms in its plane, facing
 * the other way; a face within the tolerance of a splitting plane goes to
 * neither side, so such a mesh is no solid for the builder.) */
inline Vector3 block_centre(int p_blocks, int p_i, int p_j) {
	const real_t step = 20.0 / p_blocks;
	return Vector3(-10 + step * (p_i + 0.5), 2, -10 + step * (p_j + 0.5));
}
inline real_t block_half(int p_blocks) {
	return 20.0 / p_blocks * 0.2;
}
inline DVector<Face3> hall(int p_blocks, int p_cuts) {
	DVector<Face3> faces;
	add_box(faces, Vector3(-10, 0, -10), Vector3(10, 4, 10), p_cuts, false);
	const real_t h = block_half(p_blocks);
	for (int i = 0; i < p_blocks; i++) {
		for (int j = 0; j < p_blocks; j++) {
			const Vector3 c = block_centre(p_blocks, i, j);
			add_box(faces, Vector3(c.x - h, 0.5, c.z - h), Vector3(c.x + h, 3.5, c.z + h), p_cuts, true);
		}
	}
	return faces;
}

} // namespace bsp_solids

#endif // TESTS_SUPPORT_BSP_TREE_FIXTURES_H
