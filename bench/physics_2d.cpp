// The 2D collision shapes beside Box2D: supports and projections of an
// 8-vertex convex polygon against the same loops over b2PolygonShape's data,
// and the concave polygon's cull of a 10,000-segment soup (about 1 % of the
// segments per query) against a brute-force box scan and b2DynamicTree::Query
// over the same segment boxes.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <cmath>
#include <random>
#include <vector>

#include "servers/physics_2d/shape_2d_sw.h"

namespace {

/* The 8-vertex polygon */

const int DIRECTIONS = 256;

struct Polygon {
	ConvexPolygonShape2DSW shape;
	b2PolygonShape b2;
	std::vector<Vector2> directions;
	std::vector<Matrix32> placements;
	std::vector<b2Transform> b2_placements;

	Polygon() {
		DVector<Vector2> arr;
		b2Vec2 pts[8];
		for (int i = 0; i < 8; i++) {
			double a = (i + 0.1 * (i % 3)) * Math_PI * 2 / 8;
			Vector2 p(std::cos(a) * 2, std::sin(a) * 1.5);
			arr.push_back(p);
			pts[i].Set(p.x, p.y);
		}
		shape.set_data(arr);
		b2.Set(pts, 8);
		b2.m_radius = 0;
		std::mt19937 rng(8);
		std::uniform_real_distribution<float> angle(0, Math_PI * 2), pos(-50, 50);
		for (int i = 0; i < DIRECTIONS; i++) {
			float a = angle(rng);
			directions.push_back(Vector2(std::cos(a), std::sin(a)));
			float r = angle(rng);
			Vector2 o(pos(rng), pos(rng));
			placements.push_back(Matrix32(r, o));
			b2_placements.push_back(b2Transform(b2Vec2(o.x, o.y), b2Rot(-r)));
		}
	}
};

const Polygon &polygon() {
	static Polygon p;
	return p;
}

void BM_ConvexSupports_Engine(benchmark::State &state) {
	const Polygon &p = polygon();
	for (auto _ : state) {
		float sum = 0;
		for (const Vector2 &d : p.directions) {
			Vector2 out[2];
			int amount = 0;
			p.shape.get_supports(d, out, amount);
			sum += out[0].x + amount;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * DIRECTIONS);
}
BENCHMARK(BM_ConvexSupports_Engine);

/* The same walk on Box2D's vertices and normals: the farthest vertex, or the
 * edge whose normal faces the direction. */
void BM_ConvexSupports_Box2D(benchmark::State &state) {
	const Polygon &p = polygon();
	const b2PolygonShape &poly = p.b2;
	for (auto _ : state) {
		float sum = 0;
		for (const Vector2 &dir : p.directions) {
			b2Vec2 d(dir.x, dir.y);
			b2Vec2 out[2];
			int amount = 0;
			int best = -1;
			float best_dot = -1e10f;
			for (int32 i = 0; i < poly.m_count; i++) {
				float v = b2Dot(d, poly.m_vertices[i]);
				if (v > best_dot) {
					best_dot = v;
					best = i;
				}
				if (b2Dot(d, poly.m_normals[i]) > 0.99998) {
					out[0] = poly.m_vertices[i];
					out[1] = poly.m_vertices[i + 1 < poly.m_count ? i + 1 : 0];
					amount = 2;
					break;
				}
			}
			if (amount == 0) {
				out[0] = poly.m_vertices[best];
				amount = 1;
			}
			sum += out[0].x + amount;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * DIRECTIONS);
}
BENCHMARK(BM_ConvexSupports_Box2D);

void BM_ConvexProjectRange_Engine(benchmark::State &state) {
	const Polygon &p = polygon();
	for (auto _ : state) {
		float sum = 0;
		for (int i = 0; i < DIRECTIONS; i++) {
			real_t mn, mx;
			p.shape.project_range(p.directions[i], p.placements[i], mn, mx);
			sum += mx - mn;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * DIRECTIONS);
}
BENCHMARK(BM_ConvexProjectRange_Engine);

void BM_ConvexProjectRange_Box2D(benchmark::State &state) {
	const Polygon &p = polygon();
	const b2PolygonShape &poly = p.b2;
	for (auto _ : state) {
		float sum = 0;
		for (int i = 0; i < DIRECTIONS; i++) {
			b2Vec2 axis(p.directions[i].x, p.directions[i].y);
			const b2Transform &xf = p.b2_placements[i];
			float mn = b2Dot(axis, b2Mul(xf, poly.m_vertices[0]));
			float mx = mn;
			for (int32 k = 1; k < poly.m_count; k++) {
				float v = b2Dot(axis, b2Mul(xf, poly.m_vertices[k]));
				mn = b2Min(mn, v);
				mx = b2Max(mx, v);
			}
			sum += mx - mn;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * DIRECTIONS);
}
BENCHMARK(BM_ConvexProjectRange_Box2D);

/* The segment soup */

const int SEGMENTS = 10000;
const int QUERIES = 256;
const float WORLD = 1000;
const float QUERY_SIZE = 95; // about 100 segment boxes, 1 %, per query

struct Soup {
	std::vector<Vector2> points; // two per segment
	std::vector<Rect2> boxes;
	std::vector<Rect2> queries;
	ConcavePolygonShape2DSW shape;
	b2DynamicTree tree;

	Soup() {
		std::mt19937 rng(10000);
		std::uniform_real_distribution<float> pos(0, WORLD), off(-5, 5);
		DVector<Vector2> arr;
		for (int i = 0; i < SEGMENTS; i++) {
			Vector2 a(pos(rng), pos(rng));
			Vector2 b = a + Vector2(off(rng), off(rng));
			points.push_back(a);
			points.push_back(b);
			arr.push_back(a);
			arr.push_back(b);
			Rect2 box(a, Vector2());
			box.expand_to(b);
			boxes.push_back(box);
			b2AABB aabb;
			aabb.lowerBound.Set(box.pos.x, box.pos.y);
			aabb.upperBound.Set(box.pos.x + box.size.x, box.pos.y + box.size.y);
			tree.CreateProxy(aabb, reinterpret_cast<void *>(intptr_t(i)));
		}
		shape.set_data(arr);
		// Box2D builds its tree by insertion; let it rebuild as well as it can.
		tree.RebuildBottomUp();
		for (int i = 0; i < QUERIES; i++)
			queries.push_back(Rect2(pos(rng), pos(rng), QUERY_SIZE, QUERY_SIZE));
	}
};

const Soup &soup() {
	static Soup s;
	return s;
}

struct CullSum {
	float sum = 0;
	int count = 0;
	static void add(void *p_userdata, Shape2DSW *p_segment) {
		CullSum *self = static_cast<CullSum *>(p_userdata);
		self->sum += static_cast<SegmentShape2DSW *>(p_segment)->get_a().x;
		self->count++;
	}
};

void BM_ConcaveCull_Engine(benchmark::State &state) {
	const Soup &s = soup();
	int found = 0;
	for (auto _ : state) {
		CullSum sum;
		for (const Rect2 &q : s.queries)
			s.shape.cull(q, CullSum::add, &sum);
		benchmark::DoNotOptimize(sum.sum);
		found = sum.count;
	}
	state.counters["hits_per_query"] = double(found) / QUERIES;
	state.SetItemsProcessed(state.iterations() * QUERIES);
}
BENCHMARK(BM_ConcaveCull_Engine);

/* Every segment's box against the query, with the same segment shape handed out. */
void BM_ConcaveCull_BruteForce(benchmark::State &state) {
	const Soup &s = soup();
	int found = 0;
	for (auto _ : state) {
		CullSum sum;
		for (const Rect2 &q : s.queries) {
			for (int i = 0; i < SEGMENTS; i++) {
				const Rect2 &b = s.boxes[i];
				if (b.pos.x >= q.pos.x + q.size.x || q.pos.x >= b.pos.x + b.size.x || b.pos.y >= q.pos.y + q.size.y || q.pos.y >= b.pos.y + b.size.y)
					continue;
				const Vector2 &a = s.points[i * 2];
				const Vector2 &e = s.points[i * 2 + 1];
				SegmentShape2DSW segment(a, e, (e - a).tangent().normalized());
				CullSum::add(&sum, &segment);
			}
		}
		benchmark::DoNotOptimize(sum.sum);
		found = sum.count;
	}
	state.counters["hits_per_query"] = double(found) / QUERIES;
	state.SetItemsProcessed(state.iterations() * QUERIES);
}
BENCHMARK(BM_ConcaveCull_BruteForce);

/* Box2D's query with the same segment shape handed out per proxy found. Its tree
 * keeps each box fattened by b2_aabbExtension (0.1), so it finds a few more. */
struct TreeQuery {
	const Soup *soup;
	CullSum *sum;
	bool QueryCallback(int32 p_proxy) {
		int i = int(reinterpret_cast<intptr_t>(soup->tree.GetUserData(p_proxy)));
		const Vector2 &a = soup->points[i * 2];
		const Vector2 &e = soup->points[i * 2 + 1];
		SegmentShape2DSW segment(a, e, (e - a).tangent().normalized());
		CullSum::add(sum, &segment);
		return true;
	}
};

void BM_ConcaveCull_Box2DTree(benchmark::State &state) {
	const Soup &s = soup();
	int found = 0;
	for (auto _ : state) {
		CullSum sum;
		TreeQuery query{ &s, &sum };
		for (const Rect2 &q : s.queries) {
			b2AABB aabb;
			aabb.lowerBound.Set(q.pos.x, q.pos.y);
			aabb.upperBound.Set(q.pos.x + q.size.x, q.pos.y + q.size.y);
			s.tree.Query(&query, aabb);
		}
		benchmark::DoNotOptimize(sum.sum);
		found = sum.count;
	}
	state.counters["hits_per_query"] = double(found) / QUERIES;
	state.SetItemsProcessed(state.iterations() * QUERIES);
}
BENCHMARK(BM_ConcaveCull_Box2DTree);

} // namespace
