/* Geometry for the room tests and benchmarks: the twelve triangles of an axis
 * box as a one-surface mesh's arrays, the faces of a list moved by a
 * transform (the way a room gathers its subtree, by hand), and what differs
 * between two BSP trees. */
#ifndef BOX_FACES_H
#define BOX_FACES_H

#include <string>

#include "core/math/bsp_tree.h"
#include "core/math/face3.h"
#include "core/math/transform.h"
#include "scene/resources/mesh.h"

/* Two triangles per side of the box from p_min to p_max. */
inline DVector<Vector3> box_triangles(const Vector3 &p_min, const Vector3 &p_max) {
	const Vector3 c[8] = {
		Vector3(p_min.x, p_min.y, p_min.z), Vector3(p_max.x, p_min.y, p_min.z), Vector3(p_max.x, p_max.y, p_min.z), Vector3(p_min.x, p_max.y, p_min.z),
		Vector3(p_min.x, p_min.y, p_max.z), Vector3(p_max.x, p_min.y, p_max.z), Vector3(p_max.x, p_max.y, p_max.z), Vector3(p_min.x, p_max.y, p_max.z)
	};
	const int sides[6][4] = { { 0, 3, 2, 1 }, { 4, 5, 6, 7 }, { 0, 1, 5, 4 }, { 3, 7, 6, 2 }, { 0, 4, 7, 3 }, { 1, 2, 6, 5 } };
	DVector<Vector3> out;
	for (const auto &q : sides) {
		for (int k : { 0, 1, 2, 0, 2, 3 })
			out.push_back(c[q[k]]);
	}
	return out;
}

inline Array vertex_slot_arrays(const DVector<Vector3> &p_vertices) {
	Array arrays;
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = p_vertices;
	return arrays;
}

inline void append_moved(DVector<Face3> &r_faces, const DVector<Face3> &p_faces, const Transform &p_xform) {
	for (int i = 0; i < p_faces.size(); i++) {
		const Face3 f = p_faces[i];
		r_faces.push_back(Face3(p_xform.xform(f.vertex[0]), p_xform.xform(f.vertex[1]), p_xform.xform(f.vertex[2])));
	}
}

/* Empty when the trees have the same box, planes and nodes; else the first
 * difference. */
inline std::string bsp_tree_difference(const BSP_Tree &p_got, const BSP_Tree &p_want) {
	if (!(p_got.get_aabb() == p_want.get_aabb()))
		return "boxes differ";
	Vector<Plane> got_planes = p_got.get_planes(), want_planes = p_want.get_planes();
	if (got_planes.size() != want_planes.size())
		return "plane counts " + std::to_string(got_planes.size()) + " and " + std::to_string(want_planes.size());
	for (int i = 0; i < got_planes.size(); i++) {
		if (!(got_planes[i] == want_planes[i]))
			return "plane " + std::to_string(i);
	}
	Vector<BSP_Tree::Node> got_nodes = p_got.get_nodes(), want_nodes = p_want.get_nodes();
	if (got_nodes.size() != want_nodes.size())
		return "node counts " + std::to_string(got_nodes.size()) + " and " + std::to_string(want_nodes.size());
	for (int i = 0; i < got_nodes.size(); i++) {
		const BSP_Tree::Node &a = got_nodes[i], &b = want_nodes[i];
		if (a.plane != b.plane || a.under != b.under || a.over != b.over)
			return "node " + std::to_string(i);
	}
	return std::string();
}

#endif // BOX_FACES_H
