/* QuickHull: the convex hull of a point cloud as a Geometry::MeshData. An
 * incremental quickhull: a starting tetrahedron, outside points assigned to
 * the first face they lie over, growth toward each face's farthest point, and
 * coplanar neighbours merged into polygons at the end. Every face is oriented
 * so the starting tetrahedron's centre lies under it. No state between builds. */
#ifndef QUICK_HULL_H
#define QUICK_HULL_H

#include "core/list.h"
#include "core/math/geometry.h"
#include "core/set.h"

class QuickHull {
public:
	/* An undirected edge as a map key: the smaller index first. Edges order by
	 * the larger index, then the smaller one. */
	struct Edge {
		uint32_t vertices[2];
		uint64_t id;

		bool operator<(const Edge &p_edge) const { return id < p_edge.id; }

		Edge(int p_vtx_a = 0, int p_vtx_b = 0) {
			if (p_vtx_a > p_vtx_b)
				SWAP(p_vtx_a, p_vtx_b);
			vertices[0] = p_vtx_a;
			vertices[1] = p_vtx_b;
			id = ((uint64_t)vertices[1] << 32) | vertices[0];
		}
	};

private:
	/* A face of the result while coplanar faces merge, with every edge that
	 * was ever given it as a side (so a merged-away face is unhooked from those
	 * alone). */
	struct RetFace {
		Geometry::MeshData::Face face;
		Vector<Edge> sides;
	};

	static void _mark_first_of_snapped(const Vector3 *p_points, int p_count, real_t p_step, bool *r_valid);

public:
	/* The most growth steps one build may take; the default never stops early. */
	static uint32_t debug_stop_after;

	/* OK with the hull in r_mesh (its vertices are all of p_points); otherwise
	 * r_mesh is left as it was: ERR_CANT_CREATE when the points do not span a
	 * volume (all coincident, collinear or coplanar, or fewer than four). */
	static Error build(const Vector<Vector3> &p_points, Geometry::MeshData &r_mesh);
};

#endif // QUICK_HULL_H
