/* BSP_Tree: a solid binary space partition of a closed triangle mesh. Nodes
 * split by shared planes; a point walks from the root (the last node) to a
 * leaf marker that says inside or outside. Children are always created before
 * their parent, so every child index is below its parent's, and the dictionary
 * reader refuses trees that break this. Queries allocate nothing. */
#ifndef BSP_TREE_H
#define BSP_TREE_H

#include "core/dvector.h"
#include "core/math/aabb.h"
#include "core/math/face3.h"
#include "core/math/plane.h"
#include "core/vector.h"

class Variant;

class BSP_Tree {
public:
	enum {
		INSIDE_LEAF = 0xFFFF,
		OUTSIDE_LEAF = 0xFFFE,
		MAX_NODES = 0xFFFE,
		MAX_PLANES = (1 << 16)
	};

	struct Node {
		uint16_t plane;
		uint16_t under; // on or behind the plane
		uint16_t over; // strictly in front of it
	};

private:
	Vector<Node> nodes;
	Vector<Plane> planes;
	AABB aabb;
	real_t error_radius = 0;

	int _count_child(uint16_t p_child, const Vector3 *p_points, int *p_indices, const Vector3 &p_center, const Vector3 &p_half_extents, int p_indices_count) const;

public:
	Vector<Node> get_nodes() const { return nodes; }
	Vector<Plane> get_planes() const { return planes; }
	AABB get_aabb() const { return aabb; }

	/* Points on the box's faces count as inside. */
	bool point_is_inside(const Vector3 &p_point) const;
	int get_points_inside(const Vector3 *p_points, int p_point_count) const;
	/* Counts the points, given by index, that lie inside; they all lie within
	 * center +- half_extents. Reorders the indices (under the node's plane
	 * first, each group keeping its order) on the way down. */
	int _get_points_inside(int p_node, const Vector3 *p_points, int *p_indices, const Vector3 &p_center, const Vector3 &p_half_extents, int p_indices_count) const;

	/* The six-plane tree of the box; the root tests the lower z face. */
	void from_aabb(const AABB &p_aabb);

	/* Keys "error_radius", "planes", "nodes", "aabb". */
	operator Variant() const;

	BSP_Tree();
	BSP_Tree(const Variant &p_variant);
	BSP_Tree(const DVector<Face3> &p_faces, real_t p_error_radius = 0);
	BSP_Tree(const Vector<Node> &p_nodes, const Vector<Plane> &p_planes, const AABB &p_aabb, real_t p_error_radius = 0);
	~BSP_Tree();
};

#endif // BSP_TREE_H
