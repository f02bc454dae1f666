/* PolygonPathFinder: paths inside a region bounded by outline segments, over
 * a visibility graph of the outline's points precomputed by setup. The points
 * list holds the N outline points and then two scratch slots (start at N, end
 * at N + 1) that only find_path joins to the graph, and only for its own
 * duration. Every stored connection and edge names an outline point (0..N-1),
 * and connections are kept symmetric by setup. */
#ifndef POLYGON_PATH_FINDER_H
#define POLYGON_PATH_FINDER_H

#include "core/resource.h"
#include "core/set.h"

class PolygonPathFinder : public Resource {
	OBJ_TYPE(PolygonPathFinder, Resource);

	struct Point {
		Vector2 pos;
		Set<int> connections;
		float distance = 0;
		float penalty = 0;
		int prev = -1;
	};

	struct Edge {
		int points[2] = { -1, -1 };

		bool operator<(const Edge &p_edge) const { return points[0] == p_edge.points[0] ? points[1] < p_edge.points[1] : points[0] < p_edge.points[0]; }
		bool operator==(const Edge &p_edge) const { return points[0] == p_edge.points[0] && points[1] == p_edge.points[1]; }
		bool touches(int p_point) const { return points[0] == p_point || points[1] == p_point; }

		Edge() {}
		Edge(int p_a, int p_b) {
			points[0] = MIN(p_a, p_b);
			points[1] = MAX(p_a, p_b);
		}
	};

	// An edge with its end positions, for the loops over all edges.
	struct Segment {
		Edge edge;
		Vector2 from;
		Vector2 to;
	};

	Vector2 outside_point;
	Rect2 bounds;
	Vector<Point> points;
	Set<Edge> edges;
	Vector<Segment> segments; // the edges in their order, rebuilt whenever edges or points change

	void _flatten_edges();

	// The nearest outline point to p_point and the edge it lies on.
	Vector2 _closest_edge_point(const Vector2 &p_point, Edge *r_edge, float *r_distance) const;
	// Whether p_edge holds a query end at p_end that was moved onto p_landed:
	// the edge it landed on and, when it landed on one of that edge's
	// points, every edge meeting there. Only such edges cannot block its sight.
	bool _holds_end(const Edge &p_edge, const Vector2 &p_end, const Edge &p_landed) const;
	// A point beyond the outline's maximum x and y, away from every vertex.
	void _place_outside_point(int p_point_count);

protected:
	static void _bind_methods();

	void _set_data(const Dictionary &p_data);
	Dictionary _get_data() const;

public:
	void setup(const Vector<Vector2> &p_points, const Vector<int> &p_connections);
	Vector<Vector2> find_path(const Vector2 &p_from, const Vector2 &p_to);
	Vector<Vector2> get_intersections(const Vector2 &p_from, const Vector2 &p_to) const;
	Vector2 get_closest_point(const Vector2 &p_point) const;
	bool is_point_inside(const Vector2 &p_point) const;

	void set_point_penalty(int p_point, float p_penalty);
	float get_point_penalty(int p_point) const;
	Rect2 get_bounds() const { return bounds; }

	PolygonPathFinder() {}
};

#endif // POLYGON_PATH_FINDER_H
