/* AStar: path search over a graph of weighted 3D points joined by undirected
 * connections. A search stops as soon as the end point is first reached, so
 * the route is the first one found, not always the cheapest. The search state
 * lives in the point records, made stale by a pass counter instead of being
 * cleared. Each connection is held once, in the segment set and in both
 * points' neighbour lists. */
#ifndef A_STAR_H
#define A_STAR_H

#include "core/dvector.h"
#include "core/map.h"
#include "core/math/vector3.h"
#include "core/reference.h"
#include "core/self_list.h"
#include "core/set.h"

class AStar : public Reference {
	OBJ_TYPE(AStar, Reference);

	uint64_t pass = 1;

	struct Point {
		SelfList<Point> list;

		int id = 0;
		Vector3 pos;
		real_t weight_scale = 1;
		uint64_t last_pass = 0;

		Vector<Point *> neighbours;

		// the best route of the latest search that reached the point
		Point *prev_point = nullptr;
		real_t distance = 0;

		Point()
		    : list(this) {}
	};

	Map<int, Point *> points;

	/* One connection; the smaller id is from, the larger to, so the set is
	 * ordered by the larger id first. */
	struct Segment {
		union {
			struct {
				int32_t from;
				int32_t to;
			};
			uint64_t key;
		};

		Point *from_point = nullptr;
		Point *to_point = nullptr;

		bool operator<(const Segment &p_s) const { return key < p_s.key; }

		Segment() { key = 0; }
		Segment(int p_from, int p_to) {
			if (p_from > p_to)
				SWAP(p_from, p_to);
			from = p_from;
			to = p_to;
		}
	};

	Set<Segment> segments;

	bool _solve(Point *p_begin_point, Point *p_end_point);

	/* The route of the last search from the end back to the start, one value
	 * per point; empty with a report when the links do not lead back within
	 * as many steps as there are points. The start alone when it is the end. */
	template <class R, class Value>
	DVector<R> _route(Point *p_begin_point, Point *p_end_point, const Value &p_value) const;

protected:
	static void _bind_methods();

public:
	/* 1 with no points, otherwise the largest id + 1. */
	int get_available_point_id() const;

	/* A known id keeps its connections; only its position and weight change. */
	void add_point(int p_id, const Vector3 &p_pos, real_t p_weight_scale = 1);
	Vector3 get_point_pos(int p_id) const;
	real_t get_point_weight_scale(int p_id) const;
	void remove_point(int p_id);

	/* Connecting a connected pair changes nothing. */
	void connect_points(int p_id, int p_with_id);
	void disconnect_points(int p_id, int p_with_id);
	bool are_points_connected(int p_id, int p_with_id) const;

	void clear();

	/* -1 when there are no points; the smaller id wins a tie. */
	int get_closest_point(const Vector3 &p_point) const;
	/* (0, 0, 0) when there are no connections. */
	Vector3 get_closest_pos_in_segment(const Vector3 &p_point) const;

	DVector<Vector3> get_point_path(int p_from_id, int p_to_id);
	DVector<int> get_id_path(int p_from_id, int p_to_id);

	AStar();
	~AStar();
};

#endif // A_STAR_H
