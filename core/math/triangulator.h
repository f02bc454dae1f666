/* TriangulatorPartition: triangulation and convex partition of 2D polygons held
 * as TriangulatorPoly (ear clipping, Hertel-Mehlhorn, hole removal, the optimal
 * dynamic-programming forms and the monotone sweep). Outer polygons run
 * counter-clockwise, holes clockwise. Every algorithm appends to its output
 * list and returns 1, or 0 on failure (what was appended before stays); all
 * working memory comes from the engine's non-throwing allocator. */
#ifndef TRIANGULATOR_H
#define TRIANGULATOR_H

#include "core/list.h"
#include "core/math/math_2d.h"
#include "core/set.h"

/* A polygon: its own array of points (deep-copied), and whether it is a hole. */
class TriangulatorPoly {
	Vector2 *points = nullptr;
	int64_t point_count = 0;
	bool hole = false;

public:
	TriangulatorPoly() {}
	TriangulatorPoly(const TriangulatorPoly &p_src);
	TriangulatorPoly &operator=(const TriangulatorPoly &p_src);
	~TriangulatorPoly();

	int64_t GetNumPoints() const { return point_count; }
	bool IsHole() const { return hole; }
	void SetHole(bool p_hole) { hole = p_hole; }

	Vector2 &GetPoint(int64_t p_i) { return points[p_i]; }
	const Vector2 &GetPoint(int64_t p_i) const { return points[p_i]; }
	Vector2 *GetPoints() { return points; }
	Vector2 &operator[](int64_t p_i) { return points[p_i]; }
	const Vector2 &operator[](int64_t p_i) const { return points[p_i]; }

	void Clear();
	/* n points at (0, 0), not a hole. A negative count, or one the allocator
	 * cannot serve, leaves the polygon empty and gives false. */
	bool Init(int64_t p_numpoints);
	void Triangle(const Vector2 &p_p1, const Vector2 &p_p2, const Vector2 &p_p3);

	/* 1 counter-clockwise, -1 clockwise, 0 without area. */
	int GetOrientation() const;
	void Invert();
	/* A polygon without area keeps its order. */
	void SetOrientation(int p_orientation);
};

class TriangulatorPartition {
public:
	struct PartitionVertex {
		bool active = false;
		bool convex = false;
		bool ear = false;

		Vector2 point;
		real_t angle = 0; // cosine of the corner: larger is sharper
		PartitionVertex *previous = nullptr;
		PartitionVertex *next = nullptr;
	};

	struct MonotoneVertex {
		Vector2 point;
		int64_t previous = 0;
		int64_t next = 0;
	};

	/* Orders vertex indices from the top of the sweep down: greater y first,
	 * then greater x. */
	class VertexSorter {
	public:
		const MonotoneVertex *vertices = nullptr;

		bool operator()(int64_t p_index1, int64_t p_index2) const;
	};

	struct Diagonal {
		int64_t index1 = 0;
		int64_t index2 = 0;
	};

	/* One cell of the optimal convex partition's table. */
	struct DPState2 {
		bool visible = false;
		int64_t weight = 0;
		List<Diagonal> pairs;
	};

	/* An edge crossing the sweep line, running from vertex index to its next.
	 * The index is not part of the order, so the sweep rewrites it in place. */
	class ScanLineEdge {
	public:
		mutable int64_t index = 0;
		Vector2 p1;
		Vector2 p2;

		/* This edge lies left of the other on the sweep line. */
		bool operator<(const ScanLineEdge &p_other) const;

		bool IsConvex(const Vector2 &p_p1, const Vector2 &p_p2, const Vector2 &p_p3) const;
	};

	// Predicates shared by the algorithms.
	static bool IsConvex(const Vector2 &p_p1, const Vector2 &p_p2, const Vector2 &p_p3);
	static bool IsReflex(const Vector2 &p_p1, const Vector2 &p_p2, const Vector2 &p_p3);
	static bool IsInside(const Vector2 &p_p1, const Vector2 &p_p2, const Vector2 &p_p3, const Vector2 &p_p);
	static bool InCone(const Vector2 &p_p1, const Vector2 &p_p2, const Vector2 &p_p3, const Vector2 &p_p);
	static bool InCone(const PartitionVertex *p_v, const Vector2 &p_p);
	/* Segments sharing an end do not meet; touching and collinear ones do. */
	static int Intersects(const Vector2 &p_p11, const Vector2 &p_p12, const Vector2 &p_p21, const Vector2 &p_p22);
	static Vector2 Normalize(const Vector2 &p_p);
	static real_t Distance(const Vector2 &p_p1, const Vector2 &p_p2);

	static void UpdateVertexReflexity(PartitionVertex *p_v);
	static void UpdateVertex(PartitionVertex *p_v, PartitionVertex *p_vertices, int64_t p_numvertices);

	// Keil's optimal convex partition: the state updates.
	static void UpdateState(int64_t p_a, int64_t p_b, int64_t p_w, int64_t p_i, int64_t p_j, DPState2 **p_dpstates);
	static void TypeA(int64_t p_i, int64_t p_j, int64_t p_k, PartitionVertex *p_vertices, DPState2 **p_dpstates);
	static void TypeB(int64_t p_i, int64_t p_j, int64_t p_k, PartitionVertex *p_vertices, DPState2 **p_dpstates);

	// The monotone sweep.
	static bool Below(const Vector2 &p_p1, const Vector2 &p_p2);
	/* Where the sweep keeps a tree edge. Vertices name slots, not tree elements,
	 * so an edge erased through one vertex is seen as gone through any other
	 * that still names it; a slot's element is null once erased. */
	struct EdgeSlot {
		Set<ScanLineEdge>::Element *element = nullptr;
	};

	/* Splits the vertex chains along index1-index2 by adding two copies, which
	 * take over the ends' types, edges and helpers; false when the arrays have
	 * no room or both ends are one vertex. */
	static bool AddDiagonal(MonotoneVertex *p_vertices, int64_t *p_numvertices, int64_t p_index1, int64_t p_index2,
	        char *p_vertextypes, EdgeSlot *p_slots, int64_t *p_vertex_slots, int64_t *p_helpers, int64_t p_maxnumvertices);

	/* Joins every hole to an outer polygon through a bridge of doubled points. */
	static int RemoveHoles(List<TriangulatorPoly> *p_inpolys, List<TriangulatorPoly> *p_outpolys);

	// Ear clipping, the most pointed ear first.
	static int Triangulate_EC(TriangulatorPoly *p_poly, List<TriangulatorPoly> *p_triangles);
	static int Triangulate_EC(List<TriangulatorPoly> *p_inpolys, List<TriangulatorPoly> *p_triangles);

	// The triangulation with the shortest total of inner diagonals.
	static int Triangulate_OPT(TriangulatorPoly *p_poly, List<TriangulatorPoly> *p_triangles);

	// Sweep into y-monotone pieces, each triangulated in linear time.
	static int Triangulate_MONO(TriangulatorPoly *p_poly, List<TriangulatorPoly> *p_triangles);
	static int Triangulate_MONO(List<TriangulatorPoly> *p_inpolys, List<TriangulatorPoly> *p_triangles);
	static int MonotonePartition(List<TriangulatorPoly> *p_inpolys, List<TriangulatorPoly> *p_monotone_polys);
	static int TriangulateMonotone(TriangulatorPoly *p_poly, List<TriangulatorPoly> *p_triangles);

	// Hertel-Mehlhorn: ear clipping, then every diagonal that keeps both ends
	// convex is removed.
	static int ConvexPartition_HM(TriangulatorPoly *p_poly, List<TriangulatorPoly> *p_parts);
	static int ConvexPartition_HM(List<TriangulatorPoly> *p_inpolys, List<TriangulatorPoly> *p_parts);

	// Keil's partition into the fewest convex parts.
	static int ConvexPartition_OPT(TriangulatorPoly *p_poly, List<TriangulatorPoly> *p_parts);
};

#endif // TRIANGULATOR_H
