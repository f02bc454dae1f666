// PolygonPathFinder on a 200-point star outline (spikes of radius 30 between
// inner points of radius 10): find_path between points inside two spikes a
// quarter turn apart, beside Boost.Graph 1.74's astar_search (libboost-graph-dev)
// on the same visibility graph with the same start and end links, computed
// per query the same way; and setup beside a plain C++ O(N^2 E) visibility
// loop over flat arrays.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <cmath>
#include <vector>

#include "bench/support/scene_setup.h"
#include "scene/resources/polygon_path_finder.h"

namespace {

const int POINTS = 200;

struct P {
	float x, y;
};

// Even indices are spike tips at radius 30 and odd ones inner points at radius 10. An even POINTS
// keeps the alternation across the wrap from 199 to 0. Tips fall at i = 0, (30, 0), and i = 50,
// (0, 30), so FROM and TO lie inside those two spikes.
std::vector<P> star() {
	std::vector<P> out;
	for (int i = 0; i < POINTS; i++) {
		double a = 2 * M_PI * i / POINTS;
		float r = i % 2 ? 10 : 30;
		out.push_back({ float(std::cos(a) * r), float(std::sin(a) * r) });
	}
	return out;
}

// Inside the spikes at angles 0 and 90 degrees, which do not see each other.
const P FROM = { 20, 0 }, TO = { 0, 20 };

void BM_FindPath_Engine(benchmark::State &state) {
	bench_scene_setup();
	std::vector<P> pts = star();
	Vector<Vector2> points;
	Vector<int> connections;
	for (int i = 0; i < POINTS; i++) {
		points.push_back(Vector2(pts[i].x, pts[i].y));
		connections.push_back(i);
		// Each pair of entries is one edge; the modulo closes the outline with (199, 0).
		connections.push_back((i + 1) % POINTS);
	}
	Ref<PolygonPathFinder> finder = memnew(PolygonPathFinder);
	finder->setup(points, connections);
	size_t length = 0;
	for (auto _ : state) {
		Vector<Vector2> path = finder->find_path(Vector2(FROM.x, FROM.y), Vector2(TO.x, TO.y));
		length += path.size();
		benchmark::DoNotOptimize(path);
	}
	state.counters["points"] = double(length) / state.iterations();
}

/* The peer: flat arrays and the textbook crossing test. */
struct Outline {
	std::vector<P> pts;
	// Indices into pts, smaller first; visibility() relies on that order.
	std::vector<std::pair<int, int>> edges;
	P outside;
};

// Whether c and d lie on opposite sides of the line a-b and c-d meets it within a-b, ends
// included. For a = (0, 0), b = (10, 0), c = (4, -5), d = (8, 5): the sides are -0.5 and 0.5, the
// positions along a-b 0.4 and 0.8, so t = 0.6 and they cross at (6, 0).
bool crosses(P a, P b, P c, P d) {
	float bx = b.x - a.x, by = b.y - a.y;
	float len2 = bx * bx + by * by;
	if (len2 <= 0)
		return false;
	float nx = bx / len2, ny = by / len2;
	float cx = c.x - a.x, cy = c.y - a.y, dx = d.x - a.x, dy = d.y - a.y;
	float c_along = cx * nx + cy * ny, c_side = cy * nx - cx * ny;
	float d_along = dx * nx + dy * ny, d_side = dy * nx - dx * ny;
	// A point exactly on the line counts as the non-negative side. Past this test the sides differ
	// in sign, so the division below never has a zero divisor.
	if ((c_side < 0) == (d_side < 0))
		return false;
	float t = d_along + (c_along - d_along) * d_side / (d_side - c_side);
	return t >= 0 && t <= 1;
}

// Even-odd rule: the segment from p to a point beyond the outline crosses an odd number of edges
// when p is inside.
bool inside(const Outline &o, P p) {
	int count = 0;
	for (const auto &e : o.edges)
		count += crosses(o.pts[e.first], o.pts[e.second], p, o.outside);
	return count & 1;
}

Outline outline_of(const std::vector<P> &p_pts) {
	Outline o;
	o.pts = p_pts;
	o.outside = p_pts[0];
	for (int i = 0; i < int(p_pts.size()); i++) {
		// The closing edge becomes (0, 199), not (199, 0). The wrap uses POINTS, so p_pts must
		// hold exactly that many points.
		o.edges.push_back({ std::min(i, (i + 1) % POINTS), std::max(i, (i + 1) % POINTS) });
		o.outside.x = std::max(o.outside.x, p_pts[i].x);
		o.outside.y = std::max(o.outside.y, p_pts[i].y);
	}
	// Past the largest x and y, so the point is outside whatever the outline's shape.
	o.outside.x += 25;
	o.outside.y += 27;
	return o;
}

std::vector<std::pair<int, int>> visibility(const Outline &o) {
	std::vector<std::pair<int, int>> out;
	int n = o.pts.size();
	std::vector<char> is_edge(n * n, 0);
	for (const auto &e : o.edges)
		is_edge[e.first * n + e.second] = 1;
	for (int i = 0; i < n - 1; i++) {
		for (int j = i + 1; j < n; j++) {
			if (is_edge[i * n + j])
				continue;
			// A chord that crosses no edge is wholly inside or wholly outside, so its midpoint
			// decides for all of it.
			P mid = { o.pts[i].x * 0.5f + o.pts[j].x * 0.5f, o.pts[i].y * 0.5f + o.pts[j].y * 0.5f };
			if (!inside(o, mid))
				continue;
			bool blocked = false;
			for (const auto &e : o.edges) {
				// Edges that share an end with the chord touch it there, and crosses() could count
				// that as a block.
				if (e.first == i || e.second == i || e.first == j || e.second == j)
					continue;
				if (crosses(o.pts[e.first], o.pts[e.second], o.pts[i], o.pts[j])) {
					blocked = true;
					break;
				}
			}
			if (!blocked)
				out.push_back({ i, j });
		}
	}
	return out;
}

// With vecS vertices a descriptor is a plain index, so it also serves for pts, pred and d.
typedef boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property, boost::property<boost::edge_weight_t, float>> Graph;
typedef boost::graph_traits<Graph>::vertex_descriptor Vertex;

float dist(P a, P b) {
	return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// Thrown to leave astar_search early, which otherwise runs until its queue is empty.
struct FoundGoal {};

struct GoalVisitor : boost::default_astar_visitor {
	Vertex goal;
	explicit GoalVisitor(Vertex p_goal)
	    : goal(p_goal) {}
	// Called when u is taken off the queue. The straight-line heuristic never overestimates the
	// straight-line edge weights, so the goal's distance is final by then.
	void examine_vertex(Vertex u, const Graph &) {
		if (u == goal)
			throw FoundGoal();
	}
};

struct DistanceHeuristic : boost::astar_heuristic<Graph, float> {
	// Not owned; it must outlive the search and include the start and end points, since goal
	// indexes it too.
	const std::vector<P> *pts;
	Vertex goal;
	DistanceHeuristic(const std::vector<P> *p_pts, Vertex p_goal)
	    : pts(p_pts), goal(p_goal) {}
	float operator()(Vertex u) const { return dist((*pts)[u], (*pts)[goal]); }
};

void BM_FindPath_BoostAstar(benchmark::State &state) {
	Outline o = outline_of(star());
	// Vertices 0 to 199 are the outline, 200 the start and 201 the end, matching the order in
	// which FROM and TO are appended to pts.
	const int a = POINTS, b = POINTS + 1;
	Graph g(POINTS + 2);
	for (const auto &e : o.edges)
		boost::add_edge(e.first, e.second, dist(o.pts[e.first], o.pts[e.second]), g);
	for (const auto &e : visibility(o))
		boost::add_edge(e.first, e.second, dist(o.pts[e.first], o.pts[e.second]), g);
	std::vector<P> pts = o.pts;
	pts.push_back(FROM);
	pts.push_back(TO);
	std::vector<Vertex> pred(POINTS + 2);
	std::vector<float> d(POINTS + 2);
	size_t length = 0;
	for (auto _ : state) {
		// Direct sight, then the start and end links, as find_path makes them.
		bool sees = true;
		// The result only goes to DoNotOptimize, which keeps the loop from being dropped; the
		// search runs either way.
		for (const auto &e : o.edges)
			sees = sees && !crosses(o.pts[e.first], o.pts[e.second], FROM, TO);
		benchmark::DoNotOptimize(sees);
		for (int i = 0; i < POINTS; i++) {
			P p = o.pts[i];
			bool va = inside(o, { FROM.x * 0.5f + p.x * 0.5f, FROM.y * 0.5f + p.y * 0.5f });
			bool vb = inside(o, { TO.x * 0.5f + p.x * 0.5f, TO.y * 0.5f + p.y * 0.5f });
			// One pass narrows both links, and stops once neither can survive.
			for (const auto &e : o.edges) {
				if (!va && !vb)
					break;
				if (e.first == i || e.second == i)
					continue;
				va = va && !crosses(o.pts[e.first], o.pts[e.second], FROM, p);
				vb = vb && !crosses(o.pts[e.first], o.pts[e.second], TO, p);
			}
			if (va)
				boost::add_edge(a, i, dist(FROM, p), g);
			if (vb)
				boost::add_edge(b, i, dist(TO, p), g);
		}
		try {
			boost::astar_search(g, a, DistanceHeuristic(&pts, b), boost::predecessor_map(pred.data()).distance_map(d.data()).visitor(GoalVisitor(b)));
		} catch (FoundGoal &) {
		}
		std::vector<int> path;
		// Walks back from goal to start. The search first sets each vertex as its own predecessor,
		// so an unreached goal would loop on itself; the size limit ends that.
		for (Vertex v = b; v != Vertex(a) && path.size() <= POINTS + 2; v = pred[v])
			path.push_back(v);
		path.push_back(a);
		length += path.size();
		benchmark::DoNotOptimize(path);
		// Drops the links of this query but keeps both vertices and their indices. Without it
		// every iteration would add parallel edges and the graph would grow.
		boost::clear_vertex(a, g);
		boost::clear_vertex(b, g);
	}
	state.counters["points"] = double(length) / state.iterations();
}

void BM_Setup_Engine(benchmark::State &state) {
	bench_scene_setup();
	std::vector<P> pts = star();
	Vector<Vector2> points;
	Vector<int> connections;
	for (int i = 0; i < POINTS; i++) {
		points.push_back(Vector2(pts[i].x, pts[i].y));
		connections.push_back(i);
		connections.push_back((i + 1) % POINTS);
	}
	Ref<PolygonPathFinder> finder = memnew(PolygonPathFinder);
	for (auto _ : state) {
		finder->setup(points, connections);
		benchmark::DoNotOptimize(finder.ptr());
	}
}

void BM_Setup_PlainLoop(benchmark::State &state) {
	std::vector<P> pts = star();
	for (auto _ : state) {
		// Building the edge list and the outside point is timed along with the visibility loop;
		// star() is not.
		Outline o = outline_of(pts);
		std::vector<std::pair<int, int>> v = visibility(o);
		benchmark::DoNotOptimize(v.data());
	}
}

} // namespace

BENCHMARK(BM_FindPath_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindPath_BoostAstar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Setup_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Setup_PlainLoop)->Unit(benchmark::kMillisecond);
