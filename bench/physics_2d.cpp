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
