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

/* The 2D broad phase beside Box2D's b2BroadPhase (dynamic tree, MoveProxy
 * and UpdatePairs, with the pair set b2ContactManager keeps) and Chipmunk's
 * spatial hash (cpSpaceHash over a static hash, as cpSpaceUseSpatialHash
 * sets a space up), on the same random moves: 1,000 and 10,000 boxes, with
 * static level walls large enough to stay out of the grid; then 10,000 rays
 * through 10,000 static boxes, each for its nearest hit, beside
 * b2World::RayCast. The pair counts and hit counts are checked equal before
 * timing. */

#include <chipmunk/chipmunk.h>

#include <unordered_set>

#include "bench/support/box2d_bench.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"

namespace {

const int MOVE_STEPS = 32;

struct MoveScene {
	int count = 0;
	float side = 0;
	std::vector<Rect2> walls;
	// Box i at step s: steps[s][i]; a walk forth and back, so the loop closes.
	std::vector<std::vector<Rect2>> steps;

	explicit MoveScene(int p_count) {
		count = p_count;
		side = std::sqrt(float(p_count)) * 100;
		const float t = 3000;
		walls = { Rect2(-t, -t, side + 2 * t, t), Rect2(-t, side, side + 2 * t, t), Rect2(-t, 0, t, side), Rect2(side, 0, t, side) };
		std::mt19937 rng(p_count);
		std::uniform_real_distribution<float> unit(0, 1);
		std::vector<Rect2> now(p_count);
		for (Rect2 &r : now)
			r = Rect2(unit(rng) * side, unit(rng) * side, 20 + unit(rng) * 40, 20 + unit(rng) * 40);
		for (int s = 0; s < MOVE_STEPS / 2; s++) {
			steps.push_back(now);
			for (Rect2 &r : now) {
				r.pos += Vector2(unit(rng) * 16 - 8, unit(rng) * 16 - 8);
				r.pos.x = CLAMP(r.pos.x, -30, side);
				r.pos.y = CLAMP(r.pos.y, -30, side);
			}
		}
		for (int s = MOVE_STEPS / 2 - 1; s >= 0; s--)
			steps.push_back(steps[s]);
	}
};

const MoveScene &move_scene(int p_count) {
	static MoveScene small(1000), large(10000);
	return p_count == 1000 ? small : large;
}

uint64_t pair_code(int p_a, int p_b) {
	return p_a < p_b ? (uint64_t(p_a) << 32) | uint32_t(p_b) : (uint64_t(p_b) << 32) | uint32_t(p_a);
}

struct EngineGrid {
	BroadPhase2DHashGrid grid;
	std::vector<BroadPhase2DSW::ID> ids;
	int live = 0;

	static void *pair(CollisionObject2DSW *, int, CollisionObject2DSW *, int, void *p_self) {
		static_cast<EngineGrid *>(p_self)->live++;
		return p_self;
	}
	static void unpair(CollisionObject2DSW *, int, CollisionObject2DSW *, int, void *, void *p_self) {
		static_cast<EngineGrid *>(p_self)->live--;
	}

	explicit EngineGrid(const MoveScene &p_scene) {
		grid.set_pair_callback(pair, this);
		grid.set_unpair_callback(unpair, this);
		static char owners[20000];
		for (int i = 0; i < p_scene.count; i++) {
			ids.push_back(grid.create(reinterpret_cast<CollisionObject2DSW *>(&owners[i]), 0));
			grid.move(ids.back(), p_scene.steps[0][i]);
		}
		for (size_t w = 0; w < p_scene.walls.size(); w++) {
			BroadPhase2DSW::ID id = grid.create(reinterpret_cast<CollisionObject2DSW *>(&owners[p_scene.count + w]), 0);
			grid.set_static(id, true);
			grid.move(id, p_scene.walls[w]);
		}
	}
	void step(const MoveScene &p_scene, int p_step) {
		const std::vector<Rect2> &boxes = p_scene.steps[p_step];
		for (int i = 0; i < p_scene.count; i++)
			grid.move(ids[i], boxes[i]);
	}
};

/* Box2D is tuned for metres (its fat-box margin is 0.1): the scene goes in
 * at 32 pixels to the metre, as games using it set up. */
const float PIXELS_PER_METRE = 32;

struct Box2DPairs {
	b2BroadPhase bp;
	std::vector<int> proxies;
	std::unordered_set<uint64_t> pairs;

	static b2AABB aabb(const Rect2 &p_r) {
		b2AABB a;
		a.lowerBound.Set(p_r.pos.x / PIXELS_PER_METRE, p_r.pos.y / PIXELS_PER_METRE);
		a.upperBound.Set((p_r.pos.x + p_r.size.x) / PIXELS_PER_METRE, (p_r.pos.y + p_r.size.y) / PIXELS_PER_METRE);
		return a;
	}
	void AddPair(void *p_a, void *p_b) {
		int a = int(intptr_t(p_a)), b = int(intptr_t(p_b));
		pairs.insert(pair_code(a, b));
	}
	explicit Box2DPairs(const MoveScene &p_scene) {
		for (int i = 0; i < p_scene.count; i++)
			proxies.push_back(bp.CreateProxy(aabb(p_scene.steps[0][i]), reinterpret_cast<void *>(intptr_t(i))));
		for (size_t w = 0; w < p_scene.walls.size(); w++)
			proxies.push_back(bp.CreateProxy(aabb(p_scene.walls[w]), reinterpret_cast<void *>(intptr_t(p_scene.count + w))));
		bp.UpdatePairs(this);
	}
	void step(const MoveScene &p_scene, int p_step) {
		const std::vector<Rect2> &from = p_scene.steps[(p_step + MOVE_STEPS - 1) % MOVE_STEPS];
		const std::vector<Rect2> &to = p_scene.steps[p_step];
		for (int i = 0; i < p_scene.count; i++) {
			Vector2 d = to[i].pos - from[i].pos;
			bp.MoveProxy(proxies[i], aabb(to[i]), b2Vec2(d.x / PIXELS_PER_METRE, d.y / PIXELS_PER_METRE));
		}
		bp.UpdatePairs(this);
		// As b2ContactManager::Collide drops contacts whose fat boxes part.
		for (auto it = pairs.begin(); it != pairs.end();) {
			if (!bp.TestOverlap(proxies[*it >> 32], proxies[uint32_t(*it)]))
				it = pairs.erase(it);
			else
				++it;
		}
	}
	/* The pairs whose boxes overlap, touching excluded as the grid counts. */
	int overlapping(const MoveScene &p_scene, int p_step) const {
		int n = 0;
		for (uint64_t p : pairs) {
			int a = int(p >> 32), b = int(uint32_t(p));
			const Rect2 &ra = a < p_scene.count ? p_scene.steps[p_step][a] : p_scene.walls[a - p_scene.count];
			const Rect2 &rb = b < p_scene.count ? p_scene.steps[p_step][b] : p_scene.walls[b - p_scene.count];
			if ((a < p_scene.count || b < p_scene.count) && ra.intersects(rb))
				n++;
		}
		return n;
	}
};

struct ChipmunkHash {
	struct Item {
		cpBB bb;
	};
	std::vector<Item> items;
	cpSpatialIndex *statics = nullptr;
	cpSpatialIndex *dynamics = nullptr;
	int found = 0;
	bool strict = false;

	static cpBB bb_of(void *p_obj) { return static_cast<Item *>(p_obj)->bb; }
	static cpBB bb(const Rect2 &p_r) { return cpBBNew(p_r.pos.x, p_r.pos.y, p_r.pos.x + p_r.size.x, p_r.pos.y + p_r.size.y); }
	static cpCollisionID pair_found(void *p_a, void *p_b, cpCollisionID p_id, void *p_self) {
		ChipmunkHash *self = static_cast<ChipmunkHash *>(p_self);
		if (!self->strict) {
			self->found++;
			return p_id;
		}
		cpBB a = static_cast<Item *>(p_a)->bb, b = static_cast<Item *>(p_b)->bb;
		if (a.l < b.r && b.l < a.r && a.b < b.t && b.b < a.t)
			self->found++;
		return p_id;
	}

	explicit ChipmunkHash(const MoveScene &p_scene) {
		items.resize(p_scene.count + p_scene.walls.size());
		statics = cpSpaceHashNew(128, 1000, bb_of, nullptr);
		dynamics = cpSpaceHashNew(128, p_scene.count, bb_of, statics);
		for (int i = 0; i < p_scene.count; i++) {
			items[i].bb = bb(p_scene.steps[0][i]);
			cpSpatialIndexInsert(dynamics, &items[i], cpHashValue(i + 1));
		}
		for (size_t w = 0; w < p_scene.walls.size(); w++) {
			Item &item = items[p_scene.count + w];
			item.bb = bb(p_scene.walls[w]);
			cpSpatialIndexInsert(statics, &item, cpHashValue(p_scene.count + w + 1));
		}
	}
	~ChipmunkHash() {
		cpSpatialIndexFree(dynamics);
		cpSpatialIndexFree(statics);
	}
	void step(const MoveScene &p_scene, int p_step) {
		const std::vector<Rect2> &boxes = p_scene.steps[p_step];
		for (int i = 0; i < p_scene.count; i++)
			items[i].bb = bb(boxes[i]);
		found = 0;
		cpSpatialIndexReindexQuery(dynamics, pair_found, this);
	}
};

/* Before timing: one step of each side, the overlapping pairs counted alike. */
int checked_pair_count(const MoveScene &p_scene) {
	EngineGrid engine(p_scene);
	Box2DPairs box2d(p_scene);
	ChipmunkHash chipmunk(p_scene);
	chipmunk.strict = true;
	for (int s = 1; s < 4; s++) {
		engine.step(p_scene, s);
		box2d.step(p_scene, s);
		chipmunk.step(p_scene, s);
		int b = box2d.overlapping(p_scene, s);
		if (engine.live != b || engine.live != chipmunk.found) {
			fprintf(stderr, "pair counts differ at step %d: engine %d, Box2D %d, Chipmunk %d\n", s, engine.live, b, chipmunk.found);
			abort();
		}
	}
	return engine.live;
}

void BM_BroadPhaseMoves_Engine(benchmark::State &state) {
	const MoveScene &scene = move_scene(int(state.range(0)));
	state.counters["pairs"] = checked_pair_count(scene);
	EngineGrid engine(scene);
	int s = 0;
	for (auto _ : state) {
		s = (s + 1) % MOVE_STEPS;
		engine.step(scene, s);
	}
	benchmark::DoNotOptimize(engine.live);
	state.SetItemsProcessed(state.iterations() * scene.count);
}
BENCHMARK(BM_BroadPhaseMoves_Engine)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_BroadPhaseMoves_Box2D(benchmark::State &state) {
	const MoveScene &scene = move_scene(int(state.range(0)));
	Box2DPairs box2d(scene);
	int s = 0;
	for (auto _ : state) {
		s = (s + 1) % MOVE_STEPS;
		box2d.step(scene, s);
	}
	benchmark::DoNotOptimize(box2d.pairs.size());
	state.SetItemsProcessed(state.iterations() * scene.count);
}
BENCHMARK(BM_BroadPhaseMoves_Box2D)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_BroadPhaseMoves_Chipmunk(benchmark::State &state) {
	const MoveScene &scene = move_scene(int(state.range(0)));
	ChipmunkHash chipmunk(scene);
	int s = 0;
	for (auto _ : state) {
		s = (s + 1) % MOVE_STEPS;
		chipmunk.step(scene, s);
	}
	benchmark::DoNotOptimize(chipmunk.found);
	state.SetItemsProcessed(state.iterations() * scene.count);
}
BENCHMARK(BM_BroadPhaseMoves_Chipmunk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

/* The rays */

const int RAY_BOXES = 10000;
const int RAYS = 10000;

struct RayScene {
	std::vector<Rect2> boxes;
	std::vector<std::pair<Vector2, Vector2>> rays;
	BroadPhase2DHashGrid grid;
	b2World world{ b2Vec2(0, 0) };
	std::vector<CollisionObject2DSW *> owners;

	RayScene() {
		std::mt19937 rng(77);
		std::uniform_real_distribution<float> unit(0, 1);
		const float side = 10000;
		static char owner_storage[RAY_BOXES];
		for (int i = 0; i < RAY_BOXES; i++) {
			Rect2 r(unit(rng) * side, unit(rng) * side, 20 + unit(rng) * 40, 20 + unit(rng) * 40);
			boxes.push_back(r);
			BroadPhase2DSW::ID id = grid.create(reinterpret_cast<CollisionObject2DSW *>(&owner_storage[i]), i);
			grid.set_static(id, true);
			grid.move(id, r);

			box2d_static_box(world, r);
		}
		world.Step(1.0f / 60, 1, 1); // builds the tree's pairs once, as a game would
		// Rays start outside every box: Box2D reports no hit for a ray that
		// starts inside a polygon, the box test does.
		CollisionObject2DSW *inside[64];
		int inside_index[64];
		while (int(rays.size()) < RAYS) {
			Vector2 from(unit(rng) * side, unit(rng) * side);
			bool starts_inside = false;
			int n = grid.cull_aabb(Rect2(from - Vector2(0.01, 0.01), Vector2(0.02, 0.02)), inside, 64, inside_index);
			for (int i = 0; i < n; i++)
				starts_inside = starts_inside || boxes[inside_index[i]].has_point(from);
			if (starts_inside)
				continue;
			float a = unit(rng) * Math_PI * 2, len = 200 + unit(rng) * 800;
			rays.emplace_back(from, from + Vector2(std::cos(a), std::sin(a)) * len);
		}
	}
};

RayScene &ray_scene() {
	static RayScene s;
	return s;
}

/* The nearest hit of a ray: the broad phase's candidates tested exactly. */
int engine_rays(RayScene &p_scene) {
	static CollisionObject2DSW *results[2048];
	static int subindices[2048];
	int hits = 0;
	for (const auto &ray : p_scene.rays) {
		int n = p_scene.grid.cull_segment(ray.first, ray.second, results, 2048, subindices);
		float best = 1e30f;
		for (int i = 0; i < n; i++) {
			Vector2 pos;
			if (p_scene.boxes[subindices[i]].intersects_segment(ray.first, ray.second, &pos))
				best = std::min(best, (pos - ray.first).length_squared());
		}
		hits += best < 1e30f;
	}
	return hits;
}

struct NearestHit : public b2RayCastCallback {
	bool hit = false;
	float ReportFixture(b2Fixture *, const b2Vec2 &, const b2Vec2 &, float p_fraction) override {
		hit = true;
		return p_fraction;
	}
};

int box2d_rays(RayScene &p_scene) {
	int hits = 0;
	for (const auto &ray : p_scene.rays) {
		NearestHit cb;
		p_scene.world.RayCast(&cb, b2Vec2(ray.first.x, ray.first.y), b2Vec2(ray.second.x, ray.second.y));
		hits += cb.hit;
	}
	return hits;
}

void BM_Rays_Engine(benchmark::State &state) {
	RayScene &s = ray_scene();
	int hits = engine_rays(s);
	int peer = box2d_rays(s);
	// Boxes a ray only grazes at a corner may count on one side only.
	if (std::abs(hits - peer) > RAYS / 1000) {
		fprintf(stderr, "ray hits differ: engine %d, Box2D %d\n", hits, peer);
		abort();
	}
	for (auto _ : state)
		benchmark::DoNotOptimize(engine_rays(s));
	state.counters["hits"] = hits;
	state.SetItemsProcessed(state.iterations() * RAYS);
}
BENCHMARK(BM_Rays_Engine)->Unit(benchmark::kMillisecond);

void BM_Rays_Box2DWorld(benchmark::State &state) {
	RayScene &s = ray_scene();
	int hits = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(hits = box2d_rays(s));
	state.counters["hits"] = hits;
	state.SetItemsProcessed(state.iterations() * RAYS);
}
BENCHMARK(BM_Rays_Box2DWorld)->Unit(benchmark::kMillisecond);

} // namespace

/* The narrow phase beside Box2D's b2Collide* and Chipmunk's cpShapesCollide:
 * solve calls per second over pre-made tables of overlapping pairs (resting
 * depths) of each convex kind, and separated pairs with and without a warm
 * cached axis. Box2D's functions fill a manifold in the first shape's frame;
 * ours and Chipmunk's give world points. */
#include <box2d/b2_distance.h>
#include <chipmunk/chipmunk.h>

#include <memory>

#include "servers/physics_2d/collision_solver_2d_sw.h"

namespace {

const int NARROW_PAIRS = 256;

/* One shape in the three libraries' forms, placed. */
struct NarrowShape {
	Physics2DServer::ShapeType type;
	std::unique_ptr<Shape2DSW> shape;
	Matrix32 xform;
	b2CircleShape b2_circle;
	b2PolygonShape b2_polygon;
	b2EdgeShape b2_edge;
	const b2Shape *b2 = nullptr;
	b2Transform b2_xform;
	cpBody *cp_body = nullptr;
	cpShape *cp = nullptr;

	NarrowShape(Physics2DServer::ShapeType p_type, std::mt19937 &r_rng)
	    : type(p_type) {
		std::uniform_real_distribution<float> unit(0, 1);
		cp_body = cpBodyNewStatic();
		switch (type) {
			case Physics2DServer::SHAPE_SEGMENT: {
				const float half = 0.5f + unit(r_rng) * 0.5f;
				SegmentShape2DSW *s = new SegmentShape2DSW;
				s->set_data(Rect2(-half, 0, half, 0));
				shape.reset(s);
				b2_edge.SetTwoSided(b2Vec2(-half, 0), b2Vec2(half, 0));
				b2_edge.m_radius = 0;
				b2 = &b2_edge;
				cp = cpSegmentShapeNew(cp_body, cpv(-half, 0), cpv(half, 0), 0);
			} break;
			case Physics2DServer::SHAPE_CIRCLE: {
				const float radius = 0.5f + unit(r_rng) * 0.5f;
				CircleShape2DSW *s = new CircleShape2DSW;
				s->set_data(radius);
				shape.reset(s);
				b2_circle.m_radius = radius;
				b2 = &b2_circle;
				cp = cpCircleShapeNew(cp_body, radius, cpvzero);
			} break;
			case Physics2DServer::SHAPE_RECTANGLE: {
				const Vector2 half(0.5f + unit(r_rng) * 0.5f, 0.5f + unit(r_rng) * 0.5f);
				RectangleShape2DSW *s = new RectangleShape2DSW;
				s->set_data(half);
				shape.reset(s);
				b2_polygon.SetAsBox(half.x, half.y);
				b2_polygon.m_radius = 0;
				b2 = &b2_polygon;
				cp = cpBoxShapeNew(cp_body, half.x * 2, half.y * 2, 0);
			} break;
			case Physics2DServer::SHAPE_CAPSULE: {
				const float radius = 0.3f + unit(r_rng) * 0.2f, height = 0.5f + unit(r_rng);
				CapsuleShape2DSW *s = new CapsuleShape2DSW;
				s->set_data(Vector2(radius, height));
				shape.reset(s);
				b2_edge.SetTwoSided(b2Vec2(0, -height * 0.5f), b2Vec2(0, height * 0.5f));
				b2_edge.m_radius = radius;
				b2 = &b2_edge;
				cp = cpSegmentShapeNew(cp_body, cpv(0, -height * 0.5f), cpv(0, height * 0.5f), radius);
			} break;
			default: {
				// Eight points on an ellipse, counter-clockwise.
				const float rx = 0.6f + unit(r_rng) * 0.6f, ry = 0.6f + unit(r_rng) * 0.6f;
				DVector<Vector2> points;
				b2Vec2 b2_points[8];
				cpVect cp_points[8];
				for (int i = 0; i < 8; i++) {
					const float a = (i + (unit(r_rng) - 0.5f) * 0.5f) * float(Math_PI) / 4;
					const Vector2 p(std::cos(a) * rx, std::sin(a) * ry);
					points.push_back(p);
					b2_points[i].Set(p.x, p.y);
					cp_points[i] = cpv(p.x, p.y);
				}
				ConvexPolygonShape2DSW *s = new ConvexPolygonShape2DSW;
				s->set_data(points);
				shape.reset(s);
				b2_polygon.Set(b2_points, 8);
				b2_polygon.m_radius = 0;
				b2 = &b2_polygon;
				cp = cpPolyShapeNew(cp_body, 8, cp_points, cpTransformIdentity, 0);
			} break;
		}
	}
	~NarrowShape() {
		cpShapeFree(cp);
		cpBodyFree(cp_body);
	}
	NarrowShape(const NarrowShape &) = delete;
	NarrowShape &operator=(const NarrowShape &) = delete;

	void place(const Vector2 &p_origin, float p_angle) {
		const float c = std::cos(p_angle), s = std::sin(p_angle);
		xform = Matrix32(c, s, -s, c, p_origin.x, p_origin.y);
		b2_xform = b2Transform(b2Vec2(p_origin.x, p_origin.y), b2Rot(p_angle));
		cpShapeUpdate(cp, cpTransformRigid(cpv(p_origin.x, p_origin.y), p_angle));
	}
	b2DistanceProxy proxy() const {
		b2DistanceProxy p;
		p.Set(b2, 0);
		return p;
	}
};

struct NarrowPair {
	std::unique_ptr<NarrowShape> a, b;
	Vector2 cached_axis;
};

/* Pairs placed apart, then B moved along the line of the closest points until
 * it overlaps by 1 % to 10 % of a unit, or until the gap is 1 % to 10 % when
 * p_apart. */
struct NarrowTable {
	std::vector<NarrowPair> pairs;

	NarrowTable(Physics2DServer::ShapeType p_a, Physics2DServer::ShapeType p_b, bool p_apart, unsigned p_seed) {
		std::mt19937 rng(p_seed);
		std::uniform_real_distribution<float> unit(0, 1);
		for (int i = 0; i < NARROW_PAIRS; i++) {
			NarrowPair pair;
			pair.a.reset(new NarrowShape(p_a, rng));
			pair.b.reset(new NarrowShape(p_b, rng));
			const Vector2 origin(unit(rng) * 20 - 10, unit(rng) * 20 - 10);
			const float dir = unit(rng) * Math_PI * 2, turn_b = unit(rng) * Math_PI * 2;
			pair.a->place(origin, unit(rng) * Math_PI * 2);
			Vector2 at_b = origin + Vector2(std::cos(dir), std::sin(dir)) * 4;
			pair.b->place(at_b, turn_b);
			b2DistanceInput input;
			input.proxyA = pair.a->proxy();
			input.proxyB = pair.b->proxy();
			input.transformA = pair.a->b2_xform;
			input.transformB = pair.b->b2_xform;
			input.useRadii = true;
			b2SimplexCache cache;
			cache.count = 0;
			b2DistanceOutput output;
			b2Distance(&output, &cache, &input);
			const Vector2 n = Vector2(output.pointB.x - output.pointA.x, output.pointB.y - output.pointA.y).normalized();
			const float depth = 0.01f + 0.09f * unit(rng);
			at_b -= n * (output.distance + (p_apart ? -depth : depth));
			pair.b->place(at_b, turn_b);
			pairs.push_back(std::move(pair));
		}
	}
};

struct ContactSum {
	float sum = 0;
	int count = 0;
	static void add(const Vector2 &p_a, const Vector2 &p_b, void *p_self) {
		ContactSum *self = static_cast<ContactSum *>(p_self);
		self->sum += p_a.x + p_b.y;
		self->count++;
	}
};

enum NarrowFamily {
	NARROW_CIRCLES,
	NARROW_BOXES,
	NARROW_POLYGONS,
	NARROW_CIRCLE_POLYGON,
	NARROW_SEGMENT_POLYGON,
	NARROW_CAPSULES,
};

const NarrowTable &narrow_table(NarrowFamily p_family) {
	typedef Physics2DServer PS;
	static const NarrowTable circles(PS::SHAPE_CIRCLE, PS::SHAPE_CIRCLE, false, 1);
	static const NarrowTable boxes(PS::SHAPE_RECTANGLE, PS::SHAPE_RECTANGLE, false, 2);
	static const NarrowTable polygons(PS::SHAPE_CONVEX_POLYGON, PS::SHAPE_CONVEX_POLYGON, false, 3);
	static const NarrowTable circle_polygon(PS::SHAPE_CONVEX_POLYGON, PS::SHAPE_CIRCLE, false, 4);
	static const NarrowTable segment_polygon(PS::SHAPE_SEGMENT, PS::SHAPE_CONVEX_POLYGON, false, 5);
	static const NarrowTable capsules(PS::SHAPE_CAPSULE, PS::SHAPE_CAPSULE, false, 6);
	switch (p_family) {
		case NARROW_CIRCLES:
			return circles;
		case NARROW_BOXES:
			return boxes;
		case NARROW_POLYGONS:
			return polygons;
		case NARROW_CIRCLE_POLYGON:
			return circle_polygon;
		case NARROW_SEGMENT_POLYGON:
			return segment_polygon;
		default:
			return capsules;
	}
}

void narrow_engine(benchmark::State &state, NarrowFamily p_family) {
	const NarrowTable &table = narrow_table(p_family);
	int contacts = 0;
	for (auto _ : state) {
		ContactSum sum;
		for (const NarrowPair &p : table.pairs)
			CollisionSolver2DSW::solve(p.a->shape.get(), p.a->xform, Vector2(), p.b->shape.get(), p.b->xform, Vector2(), ContactSum::add, &sum);
		benchmark::DoNotOptimize(sum.sum);
		contacts = sum.count;
	}
	state.counters["contacts_per_pair"] = double(contacts) / NARROW_PAIRS;
	state.SetItemsProcessed(state.iterations() * NARROW_PAIRS);
}

void narrow_box2d(benchmark::State &state, NarrowFamily p_family) {
	const NarrowTable &table = narrow_table(p_family);
	int contacts = 0;
	for (auto _ : state) {
		float sum = 0;
		int count = 0;
		for (const NarrowPair &p : table.pairs) {
			b2Manifold m;
			switch (p_family) {
				case NARROW_CIRCLES:
					b2CollideCircles(&m, &p.a->b2_circle, p.a->b2_xform, &p.b->b2_circle, p.b->b2_xform);
					break;
				case NARROW_CIRCLE_POLYGON:
					b2CollidePolygonAndCircle(&m, &p.a->b2_polygon, p.a->b2_xform, &p.b->b2_circle, p.b->b2_xform);
					break;
				case NARROW_SEGMENT_POLYGON:
					b2CollideEdgeAndPolygon(&m, &p.a->b2_edge, p.a->b2_xform, &p.b->b2_polygon, p.b->b2_xform);
					break;
				default:
					b2CollidePolygons(&m, &p.a->b2_polygon, p.a->b2_xform, &p.b->b2_polygon, p.b->b2_xform);
					break;
			}
			for (int32 k = 0; k < m.pointCount; k++)
				sum += m.points[k].localPoint.x;
			count += m.pointCount;
		}
		benchmark::DoNotOptimize(sum);
		contacts = count;
	}
	state.counters["contacts_per_pair"] = double(contacts) / NARROW_PAIRS;
	state.SetItemsProcessed(state.iterations() * NARROW_PAIRS);
}

void narrow_chipmunk(benchmark::State &state, NarrowFamily p_family) {
	const NarrowTable &table = narrow_table(p_family);
	int contacts = 0;
	for (auto _ : state) {
		double sum = 0;
		int count = 0;
		for (const NarrowPair &p : table.pairs) {
			// Chipmunk takes a pair in its class order (circle, segment, polygon).
			const bool swap = p_family == NARROW_CIRCLE_POLYGON;
			const cpContactPointSet set = swap ? cpShapesCollide(p.b->cp, p.a->cp) : cpShapesCollide(p.a->cp, p.b->cp);
			for (int k = 0; k < set.count; k++)
				sum += set.points[k].pointA.x + set.points[k].pointB.y;
			count += set.count;
		}
		benchmark::DoNotOptimize(sum);
		contacts = count;
	}
	state.counters["contacts_per_pair"] = double(contacts) / NARROW_PAIRS;
	state.SetItemsProcessed(state.iterations() * NARROW_PAIRS);
}

BENCHMARK_CAPTURE(narrow_engine, circles, NARROW_CIRCLES);
BENCHMARK_CAPTURE(narrow_box2d, circles, NARROW_CIRCLES);
BENCHMARK_CAPTURE(narrow_chipmunk, circles, NARROW_CIRCLES);
BENCHMARK_CAPTURE(narrow_engine, boxes, NARROW_BOXES);
BENCHMARK_CAPTURE(narrow_box2d, boxes, NARROW_BOXES);
BENCHMARK_CAPTURE(narrow_chipmunk, boxes, NARROW_BOXES);
BENCHMARK_CAPTURE(narrow_engine, polygons8, NARROW_POLYGONS);
BENCHMARK_CAPTURE(narrow_box2d, polygons8, NARROW_POLYGONS);
BENCHMARK_CAPTURE(narrow_chipmunk, polygons8, NARROW_POLYGONS);
BENCHMARK_CAPTURE(narrow_engine, polygon8_circle, NARROW_CIRCLE_POLYGON);
BENCHMARK_CAPTURE(narrow_box2d, polygon8_circle, NARROW_CIRCLE_POLYGON);
BENCHMARK_CAPTURE(narrow_chipmunk, polygon8_circle, NARROW_CIRCLE_POLYGON);
BENCHMARK_CAPTURE(narrow_engine, segment_polygon8, NARROW_SEGMENT_POLYGON);
BENCHMARK_CAPTURE(narrow_box2d, segment_polygon8, NARROW_SEGMENT_POLYGON);
BENCHMARK_CAPTURE(narrow_chipmunk, segment_polygon8, NARROW_SEGMENT_POLYGON);
BENCHMARK_CAPTURE(narrow_engine, capsules, NARROW_CAPSULES);
BENCHMARK_CAPTURE(narrow_chipmunk, capsules, NARROW_CAPSULES);

/* Separated 8-vertex polygons: each call finds the separating axis afresh, or
 * tries the pair's cached axis first (warmed by one call beforehand). */
NarrowTable &apart_polygons() {
	static NarrowTable table(Physics2DServer::SHAPE_CONVEX_POLYGON, Physics2DServer::SHAPE_CONVEX_POLYGON, true, 7);
	return table;
}

void narrow_apart(benchmark::State &state, bool p_cached) {
	NarrowTable &table = apart_polygons();
	ContactSum sum;
	for (NarrowPair &p : table.pairs) {
		p.cached_axis = Vector2();
		CollisionSolver2DSW::solve(p.a->shape.get(), p.a->xform, Vector2(), p.b->shape.get(), p.b->xform, Vector2(), ContactSum::add, &sum, &p.cached_axis);
	}
	int overlapping = 0;
	for (auto _ : state) {
		int count = 0;
		for (NarrowPair &p : table.pairs)
			count += CollisionSolver2DSW::solve(p.a->shape.get(), p.a->xform, Vector2(), p.b->shape.get(), p.b->xform, Vector2(), ContactSum::add, &sum, p_cached ? &p.cached_axis : nullptr);
		benchmark::DoNotOptimize(count);
		overlapping = count;
	}
	state.counters["overlapping"] = overlapping;
	state.SetItemsProcessed(state.iterations() * NARROW_PAIRS);
}

BENCHMARK_CAPTURE(narrow_apart, cold, false);
BENCHMARK_CAPTURE(narrow_apart, cached_axis, true);

} // namespace

// ---------------------------------------------------------------------------
// 2D bodies and the island step: one step of free bodies (integration, island
// bookkeeping and the broad phase's moves; no contacts) beside b2World::Step
// with sleeping off; island generation over a chain of constrained bodies
// beside a plain iterative depth-first walk over the same graph.

#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/physics_2d/step_2d_sw.h"

#include <memory>

namespace {

const float BODY_DT = 1.0f / 60;
// In the engine's usual units (pixels): bodies 32 across, each in a hash
// cell (128) of its own, as free bodies of a game scene are.
const float BODY_RADIUS = 16;
const float BODY_SPACING = 160;

struct FreeBodies {
	Space2DSW space;
	Area2DSW default_area;
	CircleShape2DSW circle;
	std::vector<std::unique_ptr<Body2DSW>> bodies;
	Step2DSW step;

	explicit FreeBodies(int p_count) {
		space.set_default_area(&default_area);
		default_area.set_space(&space);
		circle.set_data(BODY_RADIUS);
		int side = int(std::ceil(std::sqrt(double(p_count))));
		for (int i = 0; i < p_count; i++) {
			bodies.push_back(std::make_unique<Body2DSW>());
			Body2DSW *b = bodies.back().get();
			b->add_shape(&circle);
			b->set_state(Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2((i % side) * BODY_SPACING, (i / side) * BODY_SPACING)));
			b->set_space(&space);
		}
		space.setup();
	}
	~FreeBodies() {
		for (auto &b : bodies) {
			b->set_space(nullptr);
			b->remove_shape(0);
		}
		default_area.set_space(nullptr);
		space.set_default_area(nullptr);
	}
};

struct Box2DFreeBodies {
	b2World world{ b2Vec2(0, -9.80665f) };
	explicit Box2DFreeBodies(int p_count) {
		world.SetAllowSleeping(false);
		int side = int(std::ceil(std::sqrt(double(p_count))));
		b2CircleShape circle;
		circle.m_radius = BODY_RADIUS;
		for (int i = 0; i < p_count; i++) {
			b2BodyDef def;
			def.type = b2_dynamicBody;
			def.position = b2Vec2((i % side) * BODY_SPACING, (i / side) * BODY_SPACING);
			def.linearDamping = 0.1f;
			def.angularDamping = 1;
			b2Body *b = world.CreateBody(&def);
			b->CreateFixture(&circle, 1);
		}
	}
};

void BM_FreeBodies_Engine(benchmark::State &state) {
	FreeBodies w(int(state.range(0)));
	for (auto _ : state)
		w.step.step(&w.space, BODY_DT, 8);
	state.counters["active"] = w.space.get_active_objects();
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FreeBodies_Engine)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

void BM_FreeBodies_Box2DWorld(benchmark::State &state) {
	Box2DFreeBodies w(int(state.range(0)));
	for (auto _ : state)
		w.world.Step(BODY_DT, 8, 3);
	state.counters["active"] = w.world.GetBodyCount();
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FreeBodies_Box2DWorld)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

/* A rigid body whose convex polygon of n points round a circle of radius
 * 100 rests on a static floor, stepped: the separating-axis test costs the
 * polygon's points a few times over, so the step grows with n, not n^2. */
struct PolygonOnFloor {
	Space2DSW space;
	Area2DSW default_area;
	RectangleShape2DSW floor_shape;
	ConvexPolygonShape2DSW polygon;
	Body2DSW floor;
	Body2DSW body;
	Step2DSW step;

	explicit PolygonOnFloor(int p_points) {
		space.set_default_area(&default_area);
		default_area.set_space(&space);
		default_area.set_param(Physics2DServer::AREA_PARAM_GRAVITY, 98);
		default_area.set_param(Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		floor_shape.set_data(Vector2(1000, 10));
		DVector<Vector2> points;
		for (int i = 0; i < p_points; i++) {
			double a = 2 * Math_PI * i / p_points;
			points.push_back(Vector2(std::cos(a), std::sin(a)) * 100);
		}
		polygon.set_data(points);
		floor.set_mode(Physics2DServer::BODY_MODE_STATIC);
		floor.add_shape(&floor_shape);
		floor.set_state(Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(0, 110)));
		floor.set_space(&space);
		body.add_shape(&polygon);
		body.set_space(&space);
		for (int i = 0; i < 10; i++)
			step.step(&space, BODY_DT, 8);
	}
	~PolygonOnFloor() {
		for (Body2DSW *b : { &floor, &body }) {
			b->set_space(nullptr);
			b->remove_shape(0);
		}
		default_area.set_space(nullptr);
		space.set_default_area(nullptr);
	}
};

void BM_PolygonOnFloor_Engine(benchmark::State &state) {
	PolygonOnFloor w(int(state.range(0)));
	for (auto _ : state)
		w.step.step(&w.space, BODY_DT, 8);
	state.counters["y"] = w.body.get_transform().get_origin().y;
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PolygonOnFloor_Engine)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

const int CHAIN = 10000;

class ChainLink : public Constraint2DSW {
	Body2DSW *bodies[2];

public:
	bool setup(float) override { return true; }
	void solve(float) override {}
	ChainLink(Body2DSW *p_a, Body2DSW *p_b)
	    : Constraint2DSW(bodies, 2) {
		bodies[0] = p_a;
		bodies[1] = p_b;
		p_a->add_constraint(this, 0);
		p_b->add_constraint(this, 1);
	}
	~ChainLink() {
		bodies[0]->remove_constraint(this);
		bodies[1]->remove_constraint(this);
	}
};

void BM_IslandChain_Engine(benchmark::State &state) {
	Space2DSW space;
	std::vector<Body2DSW> bodies(CHAIN);
	std::vector<std::unique_ptr<ChainLink>> links;
	for (Body2DSW &b : bodies)
		b.set_space(&space);
	for (int i = 0; i + 1 < CHAIN; i++)
		links.push_back(std::make_unique<ChainLink>(&bodies[i], &bodies[i + 1]));
	Step2DSW step;
	int islands = 0;
	for (auto _ : state) {
		Body2DSW *island_list;
		Constraint2DSW *constraint_list;
		islands = step.generate_islands(&space, &island_list, &constraint_list);
		benchmark::DoNotOptimize(island_list);
		step.skip_step();
	}
	if (islands != 1)
		abort();
	links.clear();
	for (Body2DSW &b : bodies)
		b.set_space(nullptr);
	state.SetItemsProcessed(state.iterations() * CHAIN);
}
BENCHMARK(BM_IslandChain_Engine)->Unit(benchmark::kMicrosecond);

/* The same chain as adjacency lists of edge ids, walked with a stack and
 * step marks on nodes and edges, prepending to chains as the step does. */
void BM_IslandChain_PlainDFS(benchmark::State &state) {
	struct Node {
		uint64_t mark = 0;
		int next = -1;
		std::vector<std::pair<int, int>> edges; // edge id, other node
	};
	std::vector<Node> nodes(CHAIN);
	std::vector<uint64_t> edge_mark(CHAIN - 1, 0);
	std::vector<int> edge_next(CHAIN - 1, -1);
	for (int i = 0; i + 1 < CHAIN; i++) {
		nodes[i].edges.push_back({ i, i + 1 });
		nodes[i + 1].edges.push_back({ i, i });
	}
	uint64_t step = 1;
	std::vector<std::pair<int, size_t>> stack;
	int islands = 0;
	for (auto _ : state) {
		islands = 0;
		int node_head = -1, edge_head = -1;
		for (int start = 0; start < CHAIN; start++) {
			if (nodes[start].mark == step)
				continue;
			int found_edges = edge_head;
			nodes[start].mark = step;
			nodes[start].next = node_head;
			node_head = start;
			stack.push_back({ start, 0 });
			while (!stack.empty()) {
				auto &top = stack.back();
				Node &n = nodes[top.first];
				if (top.second == n.edges.size()) {
					stack.pop_back();
					continue;
				}
				auto e = n.edges[top.second++];
				if (edge_mark[e.first] == step)
					continue;
				edge_mark[e.first] = step;
				edge_next[e.first] = edge_head;
				edge_head = e.first;
				if (nodes[e.second].mark != step) {
					nodes[e.second].mark = step;
					nodes[e.second].next = node_head;
					node_head = e.second;
					stack.push_back({ e.second, 0 });
				}
			}
			if (edge_head != found_edges)
				islands++;
		}
		benchmark::DoNotOptimize(node_head);
		step++;
	}
	if (islands != 1)
		abort();
	state.SetItemsProcessed(state.iterations() * CHAIN);
}
BENCHMARK(BM_IslandChain_PlainDFS)->Unit(benchmark::kMicrosecond);

} // namespace

// Contact scenes and a pin chain, stepped whole, beside Box2D's b2World and
// Chipmunk's cpSpace building the same scene (metre scale, Chipmunk's
// collision slop set to Box2D's slop; ours at its own scale, below):
// pyramids of 20 and 30 rows of unit boxes, 1,000 and 4,000 circles poured
// into a box, and a chain of 100 pinned bodies. dt 1/60, 8 velocity
// iterations everywhere (Box2D position iterations 1, and 3 reported
// apart), sleeping off, one thread. Each run builds the scene, takes 120
// warm-up steps, then times 600 steps one by one: the counters are the
// median and p95 ms per step, the deepest a bottom body sinks into the
// floor and, for the pyramids, the farthest any box drifted. Box2D computes
// in float, Chipmunk in double.

#include <algorithm>
#include <chrono>
#include <functional>

#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/joints_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/physics_2d/step_2d_sw.h"

namespace {

const float SCENE_DT = 1.0f / 60;
const float SCENE_GRAVITY = 9.8f;
const int SCENE_WARMUP = 120;
const int SCENE_MEASURED = 600;
const float SCENE_SLOP = 0.005f;

enum SceneKind {
	SCENE_PYRAMID,
	SCENE_CIRCLES,
	SCENE_CHAIN
};

/* One body of a scene: a unit box, a circle, or a chain link (no shape). */
struct SceneBody {
	bool is_static;
	bool circle;
	float hx, hy; // half extents, or the radius in hx
	float x, y;
};

/* The bodies of a scene, y down, the floor's top at 0. */
std::vector<SceneBody> scene_bodies(SceneKind p_kind, int p_size, float *r_radius = nullptr) {
	std::vector<SceneBody> out;
	if (p_kind == SCENE_PYRAMID) {
		out.push_back({ true, false, 60, 1, 0, 1 });
		for (int i = 0; i < p_size; i++)
			for (int j = 0; j < p_size - i; j++)
				out.push_back({ false, false, 0.5f, 0.5f, (j - (p_size - i - 1) * 0.5f) * 1.0f, -0.5f - i * 1.0f });
	} else if (p_kind == SCENE_CIRCLES) {
		const float r = 0.25f, gap = 0.55f;
		int columns = p_size >= 4000 ? 50 : 25;
		float half_width = columns * gap * 0.5f + 0.5f;
		out.push_back({ true, false, half_width + 1, 1, 0, 1 });
		out.push_back({ true, false, 0.5f, 60, -half_width - 0.5f, -60 });
		out.push_back({ true, false, 0.5f, 60, half_width + 0.5f, -60 });
		for (int k = 0; k < p_size; k++) {
			int row = k / columns, col = k % columns;
			float jitter = (row % 2) ? 0.1f : 0;
			out.push_back({ false, true, r, r, (col - (columns - 1) * 0.5f) * gap + jitter, -r - 0.2f - row * gap });
		}
		if (r_radius)
			*r_radius = r;
	}
	return out;
}

struct SceneStats {
	std::vector<double> step_ms;
	double max_penetration = 0;
	double drift = 0;
};

void report_scene(benchmark::State &state, SceneStats &p_stats) {
	std::vector<double> &t = p_stats.step_ms;
	std::sort(t.begin(), t.end());
	state.counters["median_ms"] = t[t.size() / 2];
	state.counters["p95_ms"] = t[size_t(t.size() * 0.95)];
	state.counters["max_pen"] = p_stats.max_penetration;
	if (p_stats.drift >= 0)
		state.counters["drift"] = p_stats.drift;
}

/* Runs the warm-up and the timed steps; p_sample measures after each step. */
void run_scene(SceneStats &r_stats, const std::function<void()> &p_step, const std::function<void()> &p_sample) {
	for (int i = 0; i < SCENE_WARMUP; i++)
		p_step();
	r_stats.step_ms.clear();
	for (int i = 0; i < SCENE_MEASURED; i++) {
		auto begin = std::chrono::steady_clock::now();
		p_step();
		auto end = std::chrono::steady_clock::now();
		r_stats.step_ms.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
		p_sample();
	}
}

/* The deepest a body on the bottom layer sinks into the floor, and for the
 * pyramid the farthest any box moved from where it started. */
template <class F>
void sample_scene(SceneStats &r_stats, const std::vector<SceneBody> &p_bodies, SceneKind p_kind, F p_position, float p_skin) {
	for (size_t i = 0; i < p_bodies.size(); i++) {
		const SceneBody &b = p_bodies[i];
		if (b.is_static)
			continue;
		Vector2 p = p_position(i);
		r_stats.max_penetration = std::max(r_stats.max_penetration, double(p.y + b.hy + p_skin));
		if (p_kind == SCENE_PYRAMID)
			r_stats.drift = std::max(r_stats.drift, double((p - Vector2(b.x, b.y)).length()));
	}
}

/* Ours runs the scene in its own units, pixels at 50 to the metre, where
 * its contact distances and hash cells are set by default (1 m at those
 * defaults would put thousands of bodies in one cell); what it reports is
 * turned back into metres. */
const float SCENE_ENGINE_SCALE = 50;

void scene_engine(benchmark::State &state, SceneKind p_kind) {
	for (auto _ : state) {
		Space2DSW space;
		Area2DSW default_area;
		space.set_default_area(&default_area);
		default_area.set_space(&space);
		default_area.set_param(Physics2DServer::AREA_PARAM_GRAVITY, SCENE_GRAVITY * SCENE_ENGINE_SCALE);
		default_area.set_param(Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		default_area.set_param(Physics2DServer::AREA_PARAM_LINEAR_DAMP, 0.0);
		default_area.set_param(Physics2DServer::AREA_PARAM_ANGULAR_DAMP, 0.0);
		Step2DSW step;
		std::vector<SceneBody> layout = scene_bodies(p_kind, state.range(0));
		std::vector<std::unique_ptr<Shape2DSW>> shapes;
		std::vector<std::unique_ptr<Body2DSW>> bodies;
		for (const SceneBody &sb : layout) {
			if (sb.circle) {
				shapes.push_back(std::make_unique<CircleShape2DSW>());
				shapes.back()->set_data(sb.hx * SCENE_ENGINE_SCALE);
			} else {
				shapes.push_back(std::make_unique<RectangleShape2DSW>());
				shapes.back()->set_data(Vector2(sb.hx, sb.hy) * SCENE_ENGINE_SCALE);
			}
			bodies.push_back(std::make_unique<Body2DSW>());
			Body2DSW *b = bodies.back().get();
			b->set_mode(sb.is_static ? Physics2DServer::BODY_MODE_STATIC : Physics2DServer::BODY_MODE_RIGID);
			b->set_param(Physics2DServer::BODY_PARAM_FRICTION, std::sqrt(0.6f)); // pair friction 0.6
			b->set_space(&space);
			b->add_shape(shapes.back().get());
			b->set_state(Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(sb.x, sb.y) * SCENE_ENGINE_SCALE));
		}
		SceneStats stats;
		run_scene(
		        stats, [&]() { step.step(&space, SCENE_DT, 8); },
		        [&]() { sample_scene(
			                    stats, layout, p_kind, [&](size_t i) { return bodies[i]->get_transform().get_origin() / SCENE_ENGINE_SCALE; }, 0); });
		state.PauseTiming();
		report_scene(state, stats);
		for (auto &b : bodies) {
			b->set_space(nullptr);
			b->remove_shape(0);
		}
		default_area.set_space(nullptr);
		state.ResumeTiming();
	}
}

void scene_box2d(benchmark::State &state, SceneKind p_kind, int p_position_iterations) {
	for (auto _ : state) {
		b2World world(b2Vec2(0, SCENE_GRAVITY));
		world.SetAllowSleeping(false);
		world.SetContinuousPhysics(false); // ours has no time of impact either
		std::vector<SceneBody> layout = scene_bodies(p_kind, state.range(0));
		std::vector<b2Body *> bodies;
		for (const SceneBody &sb : layout) {
			b2BodyDef def;
			def.type = sb.is_static ? b2_staticBody : b2_dynamicBody;
			def.position.Set(sb.x, sb.y);
			b2Body *b = world.CreateBody(&def);
			b2PolygonShape box;
			b2CircleShape circle;
			b2FixtureDef fixture;
			if (sb.circle) {
				circle.m_radius = sb.hx;
				fixture.shape = &circle;
				fixture.density = 1.0f / (b2_pi * sb.hx * sb.hx); // mass 1, as ours
			} else {
				box.SetAsBox(sb.hx, sb.hy);
				fixture.shape = &box;
				fixture.density = 1.0f / (4 * sb.hx * sb.hy);
			}
			fixture.friction = 0.6f;
			b->CreateFixture(&fixture);
			bodies.push_back(b);
		}
		SceneStats stats;
		// Box2D's polygons carry a skin each: depth counts from the skins.
		float skin = p_kind == SCENE_PYRAMID ? 2 * b2_polygonRadius : b2_polygonRadius;
		run_scene(
		        stats, [&]() { world.Step(SCENE_DT, 8, p_position_iterations); },
		        [&]() { sample_scene(
			                    stats, layout, p_kind, [&](size_t i) { b2Vec2 p = bodies[i]->GetPosition(); return Vector2(p.x, p.y); }, skin); });
		state.PauseTiming();
		report_scene(state, stats);
		state.ResumeTiming();
	}
}

void scene_chipmunk(benchmark::State &state, SceneKind p_kind) {
	for (auto _ : state) {
		cpSpace *space = cpSpaceNew();
		cpSpaceSetGravity(space, cpv(0, SCENE_GRAVITY));
		cpSpaceSetIterations(space, 8);
		cpSpaceSetCollisionSlop(space, SCENE_SLOP);
		std::vector<SceneBody> layout = scene_bodies(p_kind, state.range(0));
		std::vector<cpBody *> bodies;
		std::vector<cpShape *> shapes;
		for (const SceneBody &sb : layout) {
			cpBody *b;
			if (sb.is_static)
				b = cpBodyNewStatic();
			else if (sb.circle)
				b = cpBodyNew(1, cpMomentForCircle(1, 0, sb.hx, cpvzero));
			else
				b = cpBodyNew(1, cpMomentForBox(1, 2 * sb.hx, 2 * sb.hy));
			cpBodySetPosition(b, cpv(sb.x, sb.y));
			cpSpaceAddBody(space, b);
			cpShape *s = sb.circle ? cpCircleShapeNew(b, sb.hx, cpvzero) : cpBoxShapeNew(b, 2 * sb.hx, 2 * sb.hy, 0);
			cpShapeSetFriction(s, std::sqrt(0.6)); // Chipmunk multiplies too
			cpSpaceAddShape(space, s);
			bodies.push_back(b);
			shapes.push_back(s);
		}
		SceneStats stats;
		run_scene(
		        stats, [&]() { cpSpaceStep(space, SCENE_DT); },
		        [&]() { sample_scene(
			                    stats, layout, p_kind, [&](size_t i) { cpVect p = cpBodyGetPosition(bodies[i]); return Vector2(p.x, p.y); }, 0); });
		state.PauseTiming();
		report_scene(state, stats);
		for (cpShape *s : shapes) {
			cpSpaceRemoveShape(space, s);
			cpShapeFree(s);
		}
		for (cpBody *b : bodies) {
			cpSpaceRemoveBody(space, b);
			cpBodyFree(b);
		}
		cpSpaceFree(space);
		state.ResumeTiming();
	}
}

BENCHMARK_CAPTURE(scene_engine, pyramid, SCENE_PYRAMID)->Arg(20)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scene_box2d, pyramid_pos1, SCENE_PYRAMID, 1)->Arg(20)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scene_box2d, pyramid_pos3, SCENE_PYRAMID, 3)->Arg(20)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scene_chipmunk, pyramid, SCENE_PYRAMID)->Arg(20)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scene_engine, circles, SCENE_CIRCLES)->Arg(1000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scene_box2d, circles_pos1, SCENE_CIRCLES, 1)->Arg(1000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scene_box2d, circles_pos3, SCENE_CIRCLES, 3)->Arg(1000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scene_chipmunk, circles, SCENE_CIRCLES)->Arg(1000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);

/* A chain of 100 links 0.25 apart, the first pinned to the world, let go
 * horizontal under gravity; links carry no shapes, so only the joints and
 * the step are measured. */
const int PIN_CHAIN = 100;

void BM_PinChain_Engine(benchmark::State &state) {
	for (auto _ : state) {
		Space2DSW space;
		Area2DSW default_area;
		space.set_default_area(&default_area);
		default_area.set_space(&space);
		default_area.set_param(Physics2DServer::AREA_PARAM_GRAVITY, SCENE_GRAVITY);
		default_area.set_param(Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		default_area.set_param(Physics2DServer::AREA_PARAM_LINEAR_DAMP, 0.0);
		default_area.set_param(Physics2DServer::AREA_PARAM_ANGULAR_DAMP, 0.0);
		Step2DSW step;
		std::vector<std::unique_ptr<Body2DSW>> links;
		std::vector<std::unique_ptr<PinJoint2DSW>> pins;
		for (int i = 0; i < PIN_CHAIN; i++) {
			links.push_back(std::make_unique<Body2DSW>());
			Body2DSW *b = links.back().get();
			b->set_param(Physics2DServer::BODY_PARAM_INERTIA, 0.01f);
			b->set_space(&space);
			b->set_state(Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(0.25f * (i + 1), 0)));
			Vector2 pivot(0.25f * i, 0);
			pins.push_back(std::make_unique<PinJoint2DSW>(pivot, b, i ? links[i - 1].get() : nullptr));
		}
		SceneStats stats;
		stats.drift = -1;
		run_scene(
		        stats, [&]() { step.step(&space, SCENE_DT, 8); }, [&]() {
			// How far the last link is from where its chain allows.
			Vector2 end = links.back()->get_transform().get_origin();
			stats.max_penetration = std::max(stats.max_penetration, double(end.length() - 0.25f * PIN_CHAIN)); });
		state.PauseTiming();
		report_scene(state, stats);
		pins.clear();
		for (auto &b : links)
			b->set_space(nullptr);
		default_area.set_space(nullptr);
		state.ResumeTiming();
	}
}
BENCHMARK(BM_PinChain_Engine)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PinChain_Chipmunk(benchmark::State &state) {
	for (auto _ : state) {
		cpSpace *space = cpSpaceNew();
		cpSpaceSetGravity(space, cpv(0, SCENE_GRAVITY));
		cpSpaceSetIterations(space, 8);
		std::vector<cpBody *> links;
		std::vector<cpConstraint *> pins;
		for (int i = 0; i < PIN_CHAIN; i++) {
			cpBody *b = cpSpaceAddBody(space, cpBodyNew(1, 0.01));
			cpBodySetPosition(b, cpv(0.25 * (i + 1), 0));
			cpBody *prev = i ? links[i - 1] : cpSpaceGetStaticBody(space);
			pins.push_back(cpSpaceAddConstraint(space, cpPivotJointNew(prev, b, cpv(0.25 * i, 0))));
			links.push_back(b);
		}
		SceneStats stats;
		stats.drift = -1;
		run_scene(
		        stats, [&]() { cpSpaceStep(space, SCENE_DT); }, [&]() {
			cpVect end = cpBodyGetPosition(links.back());
			stats.max_penetration = std::max(stats.max_penetration, cpvlength(end) - 0.25 * PIN_CHAIN); });
		state.PauseTiming();
		report_scene(state, stats);
		for (cpConstraint *c : pins) {
			cpSpaceRemoveConstraint(space, c);
			cpConstraintFree(c);
		}
		for (cpBody *b : links) {
			cpSpaceRemoveBody(space, b);
			cpBodyFree(b);
		}
		cpSpaceFree(space);
		state.ResumeTiming();
	}
}
BENCHMARK(BM_PinChain_Chipmunk)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// ---------------------------------------------------------------------------
// The 2D physics server's queries and scenes, everything through its
// operations by RID: 10,000 rays through the ray scene's 10,000 static boxes
// by Physics2DDirectSpaceStateSW::intersect_ray beside b2World::RayCast
// with a closest-hit callback (BM_Rays_Box2DWorld above); 1,000 overlap
// queries of a 32-unit circle among the same boxes by intersect_shape beside
// b2World::QueryAABB with b2TestOverlap on each candidate; the kinematic
// motion test of a character box over a tile floor of 10,000 segments, per
// call, beside a plain b2TimeOfImpact loop over the same candidate segments
// (the test also recovers from overlaps and finds the rest contact, which
// the loop does not); and the whole scenes above (free bodies, pyramids,
// poured circles, the pin chain) built and stepped through the server, to
// set beside their class-level runs. A server frame is sync, flush_queries
// and step, as the main loop calls them.

#include <box2d/b2_time_of_impact.h>

#include "bench/support/physics_bench.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

namespace {

typedef Physics2DServer PS2;

/* A server with one active space; what it made is freed with it. Bodies
 * are placed by their origin, unturned. */
struct ServerWorld2D : ServerSpace<Physics2DServerSW> {
	RID body(PS2::BodyMode p_mode, RID p_shape, const Vector2 &p_at) {
		return ServerSpace::body(p_mode, p_shape, Matrix32(0, p_at));
	}
};

/* The ray scene's boxes as static bodies of a server. */
void add_ray_scene_boxes(ServerWorld2D &r_world, const RayScene &p_scene) {
	for (const Rect2 &r : p_scene.boxes)
		r_world.body(PS2::BODY_MODE_STATIC, r_world.shape(PS2::SHAPE_RECTANGLE, r.size / 2), r.pos + r.size / 2);
}

/* 100,000 circles as the shapes of one static body through the server,
 * beside the same circles as a static body each: adding a shape costs its
 * own box, not one for every shape the body has. */
Matrix32 circle_row_place(int p_index) {
	return Matrix32(0, Vector2(p_index < 0 ? 0 : p_index * 3, 0));
}
void BM_ShapesOnOneBody_Server(benchmark::State &state) {
	for (auto _ : state)
		build_static_shapes<Physics2DServerSW>(PS2::SHAPE_CIRCLE, 1.0, int(state.range(0)), true, circle_row_place);
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ShapesOnOneBody_Server)->Arg(100000)->Unit(benchmark::kMillisecond);
void BM_ShapesOnBodiesOfTheirOwn_Server(benchmark::State &state) {
	for (auto _ : state)
		build_static_shapes<Physics2DServerSW>(PS2::SHAPE_CIRCLE, 1.0, int(state.range(0)), false, circle_row_place);
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ShapesOnBodiesOfTheirOwn_Server)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Rays_Server(benchmark::State &state) {
	RayScene &s = ray_scene();
	ServerWorld2D w;
	add_ray_scene_boxes(w, s);
	Physics2DDirectSpaceState *query = w.server->space_get_direct_state(w.space);
	auto cast_all = [&]() {
		int hits = 0;
		Physics2DDirectSpaceState::RayResult result;
		for (const auto &ray : s.rays)
			hits += query->intersect_ray(ray.first, ray.second, result, Set<RID>(), 0x7FFFFFFF, 15);
		return hits;
	};
	int hits = cast_all();
	int peer = box2d_rays(s);
	if (std::abs(hits - peer) > RAYS / 1000) {
		fprintf(stderr, "server ray hits differ: engine %d, Box2D %d\n", hits, peer);
		abort();
	}
	for (auto _ : state)
		benchmark::DoNotOptimize(cast_all());
	state.counters["hits"] = hits;
	state.SetItemsProcessed(state.iterations() * RAYS);
}
BENCHMARK(BM_Rays_Server)->Unit(benchmark::kMillisecond);

const int OVERLAP_QUERIES = 1000;
const float OVERLAP_RADIUS = 32;

std::vector<Vector2> overlap_centres() {
	std::mt19937 rng(7602);
	std::uniform_real_distribution<float> pos(0, 10000);
	std::vector<Vector2> out;
	for (int i = 0; i < OVERLAP_QUERIES; i++)
		out.emplace_back(pos(rng), pos(rng));
	return out;
}

struct AllFixtures : public b2QueryCallback {
	std::vector<b2Fixture *> *found = nullptr;
	bool ReportFixture(b2Fixture *p_fixture) override {
		found->push_back(p_fixture);
		return true;
	}
};

int box2d_overlaps(RayScene &p_scene, const std::vector<Vector2> &p_centres) {
	b2CircleShape circle;
	circle.m_radius = OVERLAP_RADIUS;
	static std::vector<b2Fixture *> candidates;
	AllFixtures cb;
	cb.found = &candidates;
	int total = 0;
	for (const Vector2 &c : p_centres) {
		b2Transform xf(b2Vec2(c.x, c.y), b2Rot(0));
		b2AABB box;
		circle.ComputeAABB(&box, xf, 0);
		candidates.clear();
		p_scene.world.QueryAABB(&cb, box);
		for (b2Fixture *f : candidates)
			total += b2TestOverlap(&circle, 0, f->GetShape(), 0, xf, f->GetBody()->GetTransform());
	}
	return total;
}

void BM_CircleOverlaps_Server(benchmark::State &state) {
	RayScene &s = ray_scene();
	std::vector<Vector2> centres = overlap_centres();
	ServerWorld2D w;
	add_ray_scene_boxes(w, s);
	RID circle = w.shape(PS2::SHAPE_CIRCLE, OVERLAP_RADIUS);
	Physics2DDirectSpaceState *query = w.server->space_get_direct_state(w.space);
	Physics2DDirectSpaceState::ShapeResult results[64];
	auto query_all = [&]() {
		int total = 0;
		for (const Vector2 &c : centres)
			total += query->intersect_shape(circle, Matrix32(0, c), Vector2(), 0, results, 64, Set<RID>(), 0x7FFFFFFF, 15);
		return total;
	};
	int found = query_all();
	int peer = box2d_overlaps(s, centres);
	if (std::abs(found - peer) > OVERLAP_QUERIES / 100) {
		fprintf(stderr, "overlaps differ: engine %d, Box2D %d\n", found, peer);
		abort();
	}
	for (auto _ : state)
		benchmark::DoNotOptimize(query_all());
	state.counters["overlaps"] = found;
	state.SetItemsProcessed(state.iterations() * OVERLAP_QUERIES);
}
BENCHMARK(BM_CircleOverlaps_Server)->Unit(benchmark::kMicrosecond);

void BM_CircleOverlaps_Box2DWorld(benchmark::State &state) {
	RayScene &s = ray_scene();
	std::vector<Vector2> centres = overlap_centres();
	int found = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(found = box2d_overlaps(s, centres));
	state.counters["overlaps"] = found;
	state.SetItemsProcessed(state.iterations() * OVERLAP_QUERIES);
}
BENCHMARK(BM_CircleOverlaps_Box2DWorld)->Unit(benchmark::kMicrosecond);

/* A floor of 10,000 segments 32 wide along y = 0 (y down), and 1,024
 * characters, boxes 24 x 48 standing 1 above it eight tiles apart; each call
 * tests one character's motion of 40 right and 8 down from where it stands
 * (the test starts from the body's own place, as a character's move does),
 * so every call meets the floor. */
const int FLOOR_TILES = 10000;
const float TILE = 32;
const Vector2 CHARACTER_HALF(12, 24);
const Vector2 CHARACTER_MOTION(40, 8);
const float MOTION_MARGIN = 0.08f;
const int CHARACTERS = 1024;

Vector2 motion_start(int p_i) {
	return Vector2((8 * p_i + 2) * TILE + (p_i % 7) * 3.5f, -CHARACTER_HALF.y - 1);
}

void BM_TileFloorMotion_Server(benchmark::State &state) {
	ServerWorld2D w;
	for (int i = 0; i < FLOOR_TILES; i++)
		w.body(PS2::BODY_MODE_STATIC, w.shape(PS2::SHAPE_SEGMENT, Rect2(Vector2(i * TILE, 0), Vector2((i + 1) * TILE, 0))), Vector2());
	RID box = w.shape(PS2::SHAPE_RECTANGLE, CHARACTER_HALF);
	std::vector<RID> characters;
	for (int i = 0; i < CHARACTERS; i++)
		characters.push_back(w.body(PS2::BODY_MODE_CHARACTER, box, motion_start(i)));
	int calls = 0, hits = 0;
	PS2::MotionResult result;
	for (auto _ : state) {
		int i = calls % CHARACTERS;
		hits += w.server->body_test_motion(characters[i], Matrix32(0, motion_start(i)), CHARACTER_MOTION, MOTION_MARGIN, &result);
		calls++;
	}
	if (hits != calls) {
		fprintf(stderr, "motion test: %d of %d calls met the floor\n", hits, calls);
		abort();
	}
	state.counters["travel_y"] = result.motion.y;
}
BENCHMARK(BM_TileFloorMotion_Server)->Unit(benchmark::kMicrosecond);

void BM_TileFloorMotion_Box2DToi(benchmark::State &state) {
	b2PolygonShape box;
	box.SetAsBox(CHARACTER_HALF.x, CHARACTER_HALF.y);
	int calls = 0, hits = 0;
	float travel_y = 0;
	for (auto _ : state) {
		Vector2 from = motion_start(calls % CHARACTERS);
		// The tiles under the swept box, widened by the margin, as the
		// broad phase would hand them over. Box2D's root finder works to
		// about 1e-3 and the floor reaches x = 320,000, where a float steps
		// by 0.03: each tile is given relative to the character's start,
		// or the search would never converge.
		float left = std::min(0.0f, CHARACTER_MOTION.x) - CHARACTER_HALF.x - MOTION_MARGIN;
		float right = std::max(0.0f, CHARACTER_MOTION.x) + CHARACTER_HALF.x + MOTION_MARGIN;
		int first = std::max(0, int(std::floor((from.x + left) / TILE))), last = std::min(FLOOR_TILES - 1, int(std::floor((from.x + right) / TILE)));
		b2TOIInput input;
		input.proxyA.Set(&box, 0);
		input.sweepA.localCenter.SetZero();
		input.sweepA.c0.SetZero();
		input.sweepA.c.Set(CHARACTER_MOTION.x, CHARACTER_MOTION.y);
		input.sweepA.a0 = input.sweepA.a = 0;
		input.sweepA.alpha0 = 0;
		input.sweepB.localCenter.SetZero();
		input.sweepB.c0.SetZero();
		input.sweepB.c.SetZero();
		input.sweepB.a0 = input.sweepB.a = 0;
		input.sweepB.alpha0 = 0;
		input.tMax = 1;
		float best = 1;
		b2EdgeShape tile;
		for (int t = first; t <= last; t++) {
			tile.SetTwoSided(b2Vec2(t * TILE - from.x, -from.y), b2Vec2((t + 1) * TILE - from.x, -from.y));
			input.proxyB.Set(&tile, 0);
			b2TOIOutput output;
			b2TimeOfImpact(&output, &input);
			if (output.state == b2TOIOutput::e_touching)
				best = std::min(best, output.t);
		}
		hits += best < 1;
		travel_y = CHARACTER_MOTION.y * best;
		calls++;
	}
	if (hits != calls) {
		fprintf(stderr, "time of impact: %d of %d calls met the floor\n", hits, calls);
		abort();
	}
	state.counters["travel_y"] = travel_y;
}
BENCHMARK(BM_TileFloorMotion_Box2DToi)->Unit(benchmark::kMicrosecond);

/* Free bodies through the server: the same layout as BM_FreeBodies_Engine. */
void BM_FreeBodies_Server(benchmark::State &state) {
	ServerWorld2D w;
	int count = int(state.range(0));
	RID circle = w.shape(PS2::SHAPE_CIRCLE, BODY_RADIUS);
	int side = int(std::ceil(std::sqrt(double(count))));
	for (int i = 0; i < count; i++)
		w.body(PS2::BODY_MODE_RIGID, circle, Vector2((i % side) * BODY_SPACING, (i / side) * BODY_SPACING));
	for (auto _ : state)
		w.frame(BODY_DT);
	state.counters["active"] = w.server->get_process_info(PS2::INFO_ACTIVE_OBJECTS);
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FreeBodies_Server)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

/* The contact scenes of scene_engine, built and stepped through the server. */
void scene_server(benchmark::State &state, SceneKind p_kind) {
	for (auto _ : state) {
		state.PauseTiming();
		std::unique_ptr<ServerWorld2D> w = std::make_unique<ServerWorld2D>();
		state.ResumeTiming();
		w->server->area_set_param(w->space, PS2::AREA_PARAM_GRAVITY, SCENE_GRAVITY * SCENE_ENGINE_SCALE);
		w->server->area_set_param(w->space, PS2::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		w->server->area_set_param(w->space, PS2::AREA_PARAM_LINEAR_DAMP, 0.0);
		w->server->area_set_param(w->space, PS2::AREA_PARAM_ANGULAR_DAMP, 0.0);
		std::vector<SceneBody> layout = scene_bodies(p_kind, state.range(0));
		std::vector<RID> bodies;
		for (const SceneBody &sb : layout) {
			RID shape = sb.circle ? w->shape(PS2::SHAPE_CIRCLE, sb.hx * SCENE_ENGINE_SCALE) : w->shape(PS2::SHAPE_RECTANGLE, Vector2(sb.hx, sb.hy) * SCENE_ENGINE_SCALE);
			RID b = w->keep(w->server->body_create(sb.is_static ? PS2::BODY_MODE_STATIC : PS2::BODY_MODE_RIGID));
			w->server->body_set_param(b, PS2::BODY_PARAM_FRICTION, std::sqrt(0.6f)); // pair friction 0.6
			w->server->body_set_space(b, w->space);
			w->server->body_add_shape(b, shape);
			w->server->body_set_state(b, PS2::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(sb.x, sb.y) * SCENE_ENGINE_SCALE));
			bodies.push_back(b);
		}
		SceneStats stats;
		run_scene(
		        stats, [&]() { w->frame(SCENE_DT); },
		        [&]() { sample_scene(
			                    stats, layout, p_kind, [&](size_t i) { return Matrix32(w->server->body_get_state(bodies[i], PS2::BODY_STATE_TRANSFORM)).get_origin() / SCENE_ENGINE_SCALE; }, 0); });
		state.PauseTiming();
		report_scene(state, stats);
		w.reset();
		state.ResumeTiming();
	}
}
BENCHMARK_CAPTURE(scene_server, pyramid, SCENE_PYRAMID)->Arg(20)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scene_server, circles, SCENE_CIRCLES)->Arg(1000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);

/* The pin chain of BM_PinChain_Engine through the server. */
void BM_PinChain_Server(benchmark::State &state) {
	for (auto _ : state) {
		state.PauseTiming();
		std::unique_ptr<ServerWorld2D> w = std::make_unique<ServerWorld2D>();
		state.ResumeTiming();
		w->server->area_set_param(w->space, PS2::AREA_PARAM_GRAVITY, SCENE_GRAVITY);
		w->server->area_set_param(w->space, PS2::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		w->server->area_set_param(w->space, PS2::AREA_PARAM_LINEAR_DAMP, 0.0);
		w->server->area_set_param(w->space, PS2::AREA_PARAM_ANGULAR_DAMP, 0.0);
		std::vector<RID> links;
		for (int i = 0; i < PIN_CHAIN; i++) {
			RID b = w->body(PS2::BODY_MODE_RIGID, RID(), Vector2(0.25f * (i + 1), 0));
			w->server->body_set_param(b, PS2::BODY_PARAM_INERTIA, 0.01f);
			links.push_back(b);
			w->keep(w->server->pin_joint_create(Vector2(0.25f * i, 0), b, i ? links[i - 1] : RID()));
		}
		SceneStats stats;
		stats.drift = -1;
		run_scene(
		        stats, [&]() { w->frame(SCENE_DT); }, [&]() {
			Vector2 end = Matrix32(w->server->body_get_state(links.back(), PS2::BODY_STATE_TRANSFORM)).get_origin();
			stats.max_penetration = std::max(stats.max_penetration, double(end.length() - 0.25f * PIN_CHAIN)); });
		state.PauseTiming();
		report_scene(state, stats);
		w.reset();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_PinChain_Server)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// ---------------------------------------------------------------------------
// Piles and stacks at the engine's defaults beside Box2D: 200, 1,000 and
// 4,000 boxes (20 px) poured into a bin, as many circles (radius 10), as
// many of both in turn in the boxes' rows, and box pyramids of 20 and 30
// rows, stepped through the server at 1/60 with 8 iterations, gravity 98,
// friction 1, mass 1, linear damping 0.1 and angular damping 1, sleeping on. Box2D gets the same scene at 50 px to the metre
// with the same settings (8 velocity and 3 position iterations, its polygon
// skin taken off the boxes so that their outlines match). Each run times all
// 600 steps one by one; the counters are the median ms per step of the
// falling phase (steps 1-150) and of the resting phase (451-600), and, after
// the last step: the bodies awake, the fastest speed (px/s), the deepest
// overlap of two boxes or of a box and the bin (px), the bodies outside the
// bin, the pile's height (twice the mean height of the centres above the
// floor: a packed block's height) and, for a pyramid, the farthest a box
// moved from its place (px).

#include "tests/support/physics_2d_piles.h"

namespace {

const int PILE_STEPS = 600;
const int PILE_FALLING = 150;

enum PileKind {
	PILE_BOXES,
	PILE_CIRCLES,
	PILE_MIXED,
	PILE_PYRAMID
};

PileScene pile_scene(PileKind p_kind, int p_count) {
	if (p_kind == PILE_PYRAMID)
		return pile_pyramid(p_count, 20, 1000);
	const bool circles = p_kind == PILE_CIRCLES;
	const int columns = circles ? (p_count >= 4000 ? 50 : 25) : (p_count >= 4000 ? 64 : (p_count >= 1000 ? 32 : 16));
	PileScene scene = pile_poured(circles, p_count, columns);
	if (p_kind == PILE_MIXED) {
		// The boxes' rows with every second body a circle of the same width.
		int k = 0;
		for (PileBody &b : scene.bodies) {
			if (!b.is_static && (k++ % 2)) {
				b.circle = true;
				b.angle = 0;
			}
		}
	}
	return scene;
}

struct PileResult {
	std::vector<double> step_ms;
	PileOutcome outcome;
};

double pile_median(std::vector<double> p_values) {
	std::sort(p_values.begin(), p_values.end());
	return p_values.empty() ? 0 : p_values[p_values.size() / 2];
}

void pile_report(benchmark::State &state, PileKind p_kind, const PileResult &p_result) {
	std::vector<double> falling(p_result.step_ms.begin(), p_result.step_ms.begin() + PILE_FALLING);
	std::vector<double> resting(p_result.step_ms.end() - PILE_FALLING, p_result.step_ms.end());
	state.counters["fall_ms"] = pile_median(falling);
	state.counters["rest_ms"] = pile_median(resting);
	const PileOutcome &o = p_result.outcome;
	state.counters["awake"] = o.awake;
	state.counters["fastest"] = o.fastest;
	state.counters["deepest"] = o.deepest;
	state.counters["outside"] = o.outside;
	state.counters["height"] = o.height;
	if (p_kind == PILE_PYRAMID)
		state.counters["drift"] = o.drift;
}

void pile_engine(benchmark::State &state, PileKind p_kind) {
	for (auto _ : state) {
		state.PauseTiming();
		PileScene scene = pile_scene(p_kind, state.range(0));
		std::unique_ptr<ServerWorld2D> w = std::make_unique<ServerWorld2D>();
		Physics2DServerSW *server = w->server;
		server->area_set_param(w->space, PS2::AREA_PARAM_GRAVITY, 98);
		server->area_set_param(w->space, PS2::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		server->area_set_param(w->space, PS2::AREA_PARAM_LINEAR_DAMP, 0.1);
		server->area_set_param(w->space, PS2::AREA_PARAM_ANGULAR_DAMP, 1.0);
		std::vector<RID> bodies;
		for (const PileBody &pb : scene.bodies) {
			RID shape = pb.circle ? w->shape(PS2::SHAPE_CIRCLE, pb.hx) : w->shape(PS2::SHAPE_RECTANGLE, Vector2(pb.hx, pb.hy));
			RID b = w->keep(server->body_create(pb.is_static ? PS2::BODY_MODE_STATIC : PS2::BODY_MODE_RIGID));
			server->body_set_space(b, w->space);
			server->body_add_shape(b, shape);
			server->body_set_state(b, PS2::BODY_STATE_TRANSFORM, Matrix32(pb.angle, Vector2(pb.x, pb.y)));
			if (!pb.is_static) // as a rigid body node sets it
				server->body_set_state(b, PS2::BODY_STATE_CAN_SLEEP, true);
			bodies.push_back(b);
		}
		PileResult result;
		state.ResumeTiming();
		for (int i = 0; i < PILE_STEPS; i++) {
			auto begin = std::chrono::steady_clock::now();
			w->frame(1.0f / 60);
			auto end = std::chrono::steady_clock::now();
			result.step_ms.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
		}
		state.PauseTiming();
		std::vector<PilePose> poses;
		for (RID b : bodies) {
			Matrix32 xform = server->body_get_state(b, PS2::BODY_STATE_TRANSFORM);
			Vector2 v = server->body_get_state(b, PS2::BODY_STATE_LINEAR_VELOCITY);
			poses.push_back({ xform.get_origin(), std::atan2(xform.elements[0].y, xform.elements[0].x), v.length(), bool(server->body_get_state(b, PS2::BODY_STATE_SLEEPING)) });
		}
		result.outcome = pile_measure(scene, poses);
		pile_report(state, p_kind, result);
		w.reset();
		state.ResumeTiming();
	}
}

void pile_box2d(benchmark::State &state, PileKind p_kind) {
	for (auto _ : state) {
		state.PauseTiming();
		PileScene scene = pile_scene(p_kind, state.range(0));
		std::unique_ptr<PileBox2D> peer = std::make_unique<PileBox2D>(scene, 0.1f, 1.0f);
		PileResult result;
		state.ResumeTiming();
		for (int i = 0; i < PILE_STEPS; i++) {
			auto begin = std::chrono::steady_clock::now();
			peer->step(1.0f / 60);
			auto end = std::chrono::steady_clock::now();
			result.step_ms.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
		}
		state.PauseTiming();
		result.outcome = pile_measure(scene, peer->poses());
		pile_report(state, p_kind, result);
		peer.reset();
		state.ResumeTiming();
	}
}

BENCHMARK_CAPTURE(pile_engine, boxes, PILE_BOXES)->Arg(200)->Arg(1000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pile_box2d, boxes, PILE_BOXES)->Arg(200)->Arg(1000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pile_engine, circles, PILE_CIRCLES)->Arg(200)->Arg(1000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pile_box2d, circles, PILE_CIRCLES)->Arg(200)->Arg(1000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pile_engine, mixed, PILE_MIXED)->Arg(200)->Arg(1000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pile_box2d, mixed, PILE_MIXED)->Arg(200)->Arg(1000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pile_engine, pyramid, PILE_PYRAMID)->Arg(20)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pile_box2d, pyramid, PILE_PYRAMID)->Arg(20)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
