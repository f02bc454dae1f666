// The 2D narrow phase beside Box2D and Chipmunk on tables of random pairs with
// fixed seeds: overlap yes/no against b2TestOverlap and cpShapesCollide,
// penetration depth and contact points against Box2D's world manifolds, and
// the motion cast bisected on the solver against b2TimeOfImpact.
#include <gtest/gtest.h>

#include <box2d/b2_distance.h>
#include <box2d/b2_time_of_impact.h>
#include <box2d/box2d.h>
#include <chipmunk/chipmunk.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "tests/servers/physics_2d/shape_2d_test_helpers.h"

namespace {

typedef Physics2DServer PS;

const PS::ShapeType convex_kinds[] = { PS::SHAPE_SEGMENT, PS::SHAPE_CIRCLE, PS::SHAPE_RECTANGLE, PS::SHAPE_CAPSULE, PS::SHAPE_CONVEX_POLYGON };

const char *kind_name(PS::ShapeType p_type) {
	switch (p_type) {
		case PS::SHAPE_SEGMENT:
			return "segment";
		case PS::SHAPE_CIRCLE:
			return "circle";
		case PS::SHAPE_RECTANGLE:
			return "rectangle";
		case PS::SHAPE_CAPSULE:
			return "capsule";
		case PS::SHAPE_CONVEX_POLYGON:
			return "polygon";
		default:
			return "?";
	}
}

std::string str(const Vector2 &p_v) {
	return "(" + std::to_string(p_v.x) + ", " + std::to_string(p_v.y) + ")";
}

/* One random convex shape in the three libraries' forms, placed at `origin`
 * turned by `angle`. A capsule is Box2D's edge with a radius (its distance
 * proxy) and Chipmunk's segment with a radius; Box2D polygons and edges carry
 * no skin. */
class PeerShape {
	cpBody *cp_body = nullptr;

public:
	PS::ShapeType type;
	std::unique_ptr<Shape2DSW> shape;
	Vector2 origin;
	real_t angle = 0;
	real_t size = 0; // the largest extent from the origin
	std::vector<Vector2> outline; // local corners of the polygon kinds and segment ends
	b2CircleShape b2_circle;
	b2PolygonShape b2_polygon;
	b2EdgeShape b2_edge;
	const b2Shape *b2 = nullptr;
	cpShape *cp = nullptr;

	PeerShape(PS::ShapeType p_type, std::mt19937 &r_rng)
	    : type(p_type), shape(make_shape_2d(p_type)) {
		std::uniform_real_distribution<float> unit(0, 1);
		auto between = [&](float p_low, float p_high) { return p_low + (p_high - p_low) * unit(r_rng); };
		cp_body = cpBodyNewStatic();
		switch (type) {
			case PS::SHAPE_SEGMENT: {
				const float half = between(0.25f, 1);
				outline = { Vector2(-half, 0), Vector2(half, 0) };
				shape->set_data(Rect2(outline[0], outline[1]));
				b2_edge.SetTwoSided(b2Vec2(-half, 0), b2Vec2(half, 0));
				b2_edge.m_radius = 0;
				b2 = &b2_edge;
				cp = cpSegmentShapeNew(cp_body, cpv(-half, 0), cpv(half, 0), 0);
				size = half;
			} break;
			case PS::SHAPE_CIRCLE: {
				const float radius = between(0.25f, 1);
				shape->set_data(radius);
				b2_circle.m_radius = radius;
				b2 = &b2_circle;
				cp = cpCircleShapeNew(cp_body, radius, cpvzero);
				size = radius;
			} break;
			case PS::SHAPE_RECTANGLE: {
				const Vector2 half(between(0.25f, 1), between(0.25f, 1));
				outline = { Vector2(-half.x, -half.y), Vector2(half.x, -half.y), Vector2(half.x, half.y), Vector2(-half.x, half.y) };
				shape->set_data(half);
				b2_polygon.SetAsBox(half.x, half.y);
				b2_polygon.m_radius = 0;
				b2 = &b2_polygon;
				cp = cpBoxShapeNew(cp_body, half.x * 2, half.y * 2, 0);
				size = half.length();
			} break;
			case PS::SHAPE_CAPSULE: {
				const float radius = between(0.2f, 0.6f), height = between(0.3f, 1.5f);
				shape->set_data(Vector2(radius, height));
				b2_edge.SetTwoSided(b2Vec2(0, -height * 0.5f), b2Vec2(0, height * 0.5f));
				b2_edge.m_radius = radius;
				b2 = &b2_edge;
				cp = cpSegmentShapeNew(cp_body, cpv(0, -height * 0.5f), cpv(0, height * 0.5f), radius);
				size = radius + height * 0.5f;
			} break;
			case PS::SHAPE_CONVEX_POLYGON: {
				// Eight points on an ellipse, counter-clockwise: always convex.
				const float rx = between(0.5f, 1.2f), ry = between(0.5f, 1.2f);
				DVector<Vector2> points;
				b2Vec2 b2_points[8];
				cpVect cp_points[8];
				for (int i = 0; i < 8; i++) {
					const float a = (i + between(-0.3f, 0.3f)) * float(Math_PI) / 4;
					const Vector2 p(std::cos(a) * rx, std::sin(a) * ry);
					outline.push_back(p);
					points.push_back(p);
					b2_points[i].Set(p.x, p.y);
					cp_points[i] = cpv(p.x, p.y);
					size = std::max(size, p.length());
				}
				shape->set_data(points);
				b2_polygon.Set(b2_points, 8);
				b2_polygon.m_radius = 0;
				b2 = &b2_polygon;
				cp = cpPolyShapeNew(cp_body, 8, cp_points, cpTransformIdentity, 0);
			} break;
			default:
				break;
		}
	}
	~PeerShape() {
		cpShapeFree(cp);
		cpBodyFree(cp_body);
	}
	PeerShape(const PeerShape &) = delete;
	PeerShape &operator=(const PeerShape &) = delete;

	void place(const Vector2 &p_origin, real_t p_angle) {
		origin = p_origin;
		angle = p_angle;
		cpShapeUpdate(cp, cpTransformRigid(cpv(origin.x, origin.y), angle));
	}
	Matrix32 xform() const {
		const real_t c = std::cos(angle), s = std::sin(angle);
		return Matrix32(c, s, -s, c, origin.x, origin.y);
	}
	b2Transform b2_xform() const { return b2Transform(b2Vec2(origin.x, origin.y), b2Rot(angle)); }
	b2DistanceProxy proxy() const {
		b2DistanceProxy p;
		p.Set(b2, 0);
		return p;
	}
	// Chipmunk's shape classes in its order: circle, segment, polygon.
	int chipmunk_class() const {
		if (type == PS::SHAPE_CIRCLE)
			return 0;
		if (type == PS::SHAPE_SEGMENT || type == PS::SHAPE_CAPSULE)
			return 1;
		return 2;
	}
	bool is_polygonal() const { return type == PS::SHAPE_SEGMENT || type == PS::SHAPE_RECTANGLE || type == PS::SHAPE_CONVEX_POLYGON; }
};

std::string describe(const PeerShape &p_a, const PeerShape &p_b) {
	return std::string(kind_name(p_a.type)) + " at " + str(p_a.origin) + " turned " + std::to_string(p_a.angle) + ", " + kind_name(p_b.type) + " at " + str(p_b.origin) + " turned " + std::to_string(p_b.angle);
}

struct Contacts {
	std::vector<std::pair<Vector2, Vector2>> pairs;
	static void add(const Vector2 &p_a, const Vector2 &p_b, void *p_self) { static_cast<Contacts *>(p_self)->pairs.emplace_back(p_a, p_b); }
	real_t depth() const {
		real_t d = 0;
		for (const auto &p : pairs)
			d = std::max(d, (p.first - p.second).length());
		return d;
	}
};

/* The distance between the two shapes, 0 when they overlap. */
float box2d_distance(const PeerShape &p_a, const PeerShape &p_b) {
	b2DistanceInput input;
	input.proxyA = p_a.proxy();
	input.proxyB = p_b.proxy();
	input.transformA = p_a.b2_xform();
	input.transformB = p_b.b2_xform();
	input.useRadii = true;
	b2SimplexCache cache;
	cache.count = 0;
	b2DistanceOutput output;
	b2Distance(&output, &cache, &input);
	return output.distance;
}

/* The deepest penetration of the overlapping pair, 0 when apart. */
double chipmunk_depth(const PeerShape &p_a, const PeerShape &p_b) {
	// Chipmunk collides a pair in the order of its shape classes only.
	const cpContactPointSet set = p_a.chipmunk_class() <= p_b.chipmunk_class() ? cpShapesCollide(p_a.cp, p_b.cp) : cpShapesCollide(p_b.cp, p_a.cp);
	double depth = 0;
	for (int i = 0; i < set.count; i++)
		depth = std::max(depth, -set.points[i].distance);
	return set.count > 0 ? std::max(depth, 1e-12) : 0;
}

/* ---- Overlap ---- */

TEST(CollisionSolver2DPeers, OverlapAgreesWithBox2DAndChipmunkOnRandomPairs) {
	const int PAIRS = 400;
	const double NEAR = 1e-4;
	for (PS::ShapeType kind_a : convex_kinds) {
		for (PS::ShapeType kind_b : convex_kinds) {
			std::mt19937 rng(1000 + kind_a * 10 + kind_b);
			std::uniform_real_distribution<float> unit(0, 1);
			int overlapping = 0, apart = 0, near = 0;
			for (int i = 0; i < PAIRS; i++) {
				PeerShape a(kind_a, rng), b(kind_b, rng);
				a.place(Vector2(unit(rng) * 4 - 2, unit(rng) * 4 - 2), unit(rng) * Math_PI * 2);
				const float reach = (a.size + b.size) * 1.4f, dir = unit(rng) * Math_PI * 2, dist = unit(rng) * reach;
				b.place(a.origin + Vector2(std::cos(dir), std::sin(dir)) * dist, unit(rng) * Math_PI * 2);

				const bool box2d = b2TestOverlap(a.b2, 0, b.b2, 0, a.b2_xform(), b.b2_xform());
				const double depth = chipmunk_depth(a, b);
				const bool chipmunk = depth > 0;
				const float distance = box2d_distance(a, b);
				// Within 1e-4 of touching, or where the peers differ, is too close to call.
				if (box2d != chipmunk || (!box2d && distance < NEAR) || (chipmunk && depth < NEAR)) {
					near++;
					continue;
				}
				Contacts contacts;
				Vector2 axis;
				const bool ours = CollisionSolver2DSW::solve(a.shape.get(), a.xform(), Vector2(), b.shape.get(), b.xform(), Vector2(), Contacts::add, &contacts, &axis);
				EXPECT_EQ(ours, box2d) << describe(a, b) << ", distance " << distance << ", depth " << depth;
				EXPECT_EQ(ours, !contacts.pairs.empty()) << describe(a, b);
				const bool plain = CollisionSolver2DSW::solve(a.shape.get(), a.xform(), Vector2(), b.shape.get(), b.xform(), Vector2(), nullptr, nullptr);
				EXPECT_EQ(plain, ours) << describe(a, b);
				(box2d ? overlapping : apart)++;
			}
			// Both answers come often and few rows are left out as too close to call.
			EXPECT_GT(overlapping, PAIRS / 5) << kind_name(kind_a) << "/" << kind_name(kind_b);
			EXPECT_GT(apart, PAIRS / 5) << kind_name(kind_a) << "/" << kind_name(kind_b);
			EXPECT_LT(near, PAIRS / 50) << kind_name(kind_a) << "/" << kind_name(kind_b);
		}
	}
}

/* ---- Depth and contact points ---- */

/* Box2D's manifold of the pair, in world space; empty when it has none for
 * these kinds (capsules) or finds the pair apart. */
struct Manifold {
	bool known = false;
	std::vector<Vector2> points;
	double depth = 0;
};

Manifold box2d_manifold(const PeerShape &p_a, const PeerShape &p_b) {
	Manifold result;
	b2Manifold m;
	m.pointCount = 0;
	const b2Transform xa = p_a.b2_xform(), xb = p_b.b2_xform();
	const bool polygon_a = p_a.type == PS::SHAPE_RECTANGLE || p_a.type == PS::SHAPE_CONVEX_POLYGON;
	const bool polygon_b = p_b.type == PS::SHAPE_RECTANGLE || p_b.type == PS::SHAPE_CONVEX_POLYGON;
	if (p_a.type == PS::SHAPE_CIRCLE && p_b.type == PS::SHAPE_CIRCLE)
		b2CollideCircles(&m, &p_a.b2_circle, xa, &p_b.b2_circle, xb);
	else if (polygon_a && p_b.type == PS::SHAPE_CIRCLE)
		b2CollidePolygonAndCircle(&m, &p_a.b2_polygon, xa, &p_b.b2_circle, xb);
	else if (polygon_a && polygon_b)
		b2CollidePolygons(&m, &p_a.b2_polygon, xa, &p_b.b2_polygon, xb);
	else if (p_a.type == PS::SHAPE_SEGMENT && p_b.type == PS::SHAPE_CIRCLE)
		b2CollideEdgeAndCircle(&m, &p_a.b2_edge, xa, &p_b.b2_circle, xb);
	else if (p_a.type == PS::SHAPE_SEGMENT && polygon_b)
		b2CollideEdgeAndPolygon(&m, &p_a.b2_edge, xa, &p_b.b2_polygon, xb);
	else
		return result;
	result.known = true;
	b2WorldManifold world;
	world.Initialize(&m, xa, p_a.b2->m_radius, xb, p_b.b2->m_radius);
	for (int i = 0; i < m.pointCount; i++) {
		result.points.push_back(Vector2(world.points[i].x, world.points[i].y));
		result.depth = std::max(result.depth, -(double)world.separations[i]);
	}
	return result;
}

/* Moves B along the line of the closest points until the pair overlaps by
 * about p_depth. */
void sink(const PeerShape &p_a, PeerShape &r_b, real_t p_depth) {
	b2DistanceInput input;
	input.proxyA = p_a.proxy();
	input.proxyB = r_b.proxy();
	input.transformA = p_a.b2_xform();
	input.transformB = r_b.b2_xform();
	input.useRadii = true;
	b2SimplexCache cache;
	cache.count = 0;
	b2DistanceOutput output;
	b2Distance(&output, &cache, &input);
	const Vector2 n = Vector2(output.pointB.x - output.pointA.x, output.pointB.y - output.pointA.y).normalized();
	r_b.place(r_b.origin - n * (output.distance + p_depth), r_b.angle);
}

/* The smallest and next smallest overlap over the edge normals of the two
 * outlines (the axes that decide polygon contacts). */
std::pair<double, double> face_overlaps(const PeerShape &p_a, const PeerShape &p_b) {
	std::vector<Vector2> wa, wb;
	for (const Vector2 &p : p_a.outline)
		wa.push_back(p_a.xform().xform(p));
	for (const Vector2 &p : p_b.outline)
		wb.push_back(p_b.xform().xform(p));
	std::vector<Vector2> axes;
	for (const std::vector<Vector2> *outline : { &wa, &wb }) {
		const std::vector<Vector2> &o = *outline;
		const int edges = o.size() == 2 ? 1 : int(o.size());
		for (int i = 0; i < edges; i++) {
			const Vector2 e = (o[(i + 1) % o.size()] - o[i]).normalized();
			// Opposite sides of a rectangle are one axis.
			if (std::none_of(axes.begin(), axes.end(), [&](const Vector2 &p_axis) { return std::fabs(p_axis.cross(e)) < 1e-4f; }))
				axes.push_back(e);
		}
	}
	std::vector<double> overlaps;
	{
		for (const Vector2 &e : axes) {
			const Vector2 n(e.y, -e.x);
			double min_a = 1e30, max_a = -1e30, min_b = 1e30, max_b = -1e30;
			for (const Vector2 &p : wa) {
				min_a = std::min(min_a, (double)n.dot(p));
				max_a = std::max(max_a, (double)n.dot(p));
			}
			for (const Vector2 &p : wb) {
				min_b = std::min(min_b, (double)n.dot(p));
				max_b = std::max(max_b, (double)n.dot(p));
			}
			overlaps.push_back(std::min(max_a - min_b, max_b - min_a));
		}
	}
	std::sort(overlaps.begin(), overlaps.end());
	return { overlaps[0], overlaps.size() > 1 ? overlaps[1] : 1e30 };
}

const double EDGE_TILT = std::sqrt(1 - 0.99998 * 0.99998);

struct ManifoldRow {
	PS::ShapeType a, b;
	bool points; // the contact points are compared too
};

const ManifoldRow manifold_rows[] = {
	{ PS::SHAPE_CIRCLE, PS::SHAPE_CIRCLE, true },
	{ PS::SHAPE_RECTANGLE, PS::SHAPE_CIRCLE, true },
	{ PS::SHAPE_CONVEX_POLYGON, PS::SHAPE_CIRCLE, true },
	{ PS::SHAPE_RECTANGLE, PS::SHAPE_RECTANGLE, true },
	{ PS::SHAPE_RECTANGLE, PS::SHAPE_CONVEX_POLYGON, true },
	{ PS::SHAPE_CONVEX_POLYGON, PS::SHAPE_CONVEX_POLYGON, true },
	{ PS::SHAPE_SEGMENT, PS::SHAPE_CIRCLE, true },
	{ PS::SHAPE_SEGMENT, PS::SHAPE_RECTANGLE, true },
	{ PS::SHAPE_SEGMENT, PS::SHAPE_CONVEX_POLYGON, true },
};

TEST(CollisionSolver2DPeers, DepthAndContactPointsMatchBox2DManifoldsAtRestingDepths) {
	const int PAIRS = 200;
	for (const ManifoldRow &row : manifold_rows) {
		std::mt19937 rng(2000 + row.a * 10 + row.b);
		std::uniform_real_distribution<float> unit(0, 1);
		int compared = 0;
		for (int i = 0; i < PAIRS; i++) {
			PeerShape a(row.a, rng), b(row.b, rng);
			a.place(Vector2(unit(rng) * 4 - 2, unit(rng) * 4 - 2), unit(rng) * Math_PI * 2);
			const float dir = unit(rng) * Math_PI * 2;
			b.place(a.origin + Vector2(std::cos(dir), std::sin(dir)) * (a.size + b.size) * 1.5f, unit(rng) * Math_PI * 2);
			const real_t size = std::max(a.size, b.size);
			sink(a, b, size * (0.005f + 0.1f * unit(rng)));

			// Two faces about as deep leave the choice of face to each library's
			// bias (Box2D keeps a segment's own face unless another is 2 % deeper).
			if (a.is_polygonal() && b.is_polygonal()) {
				const std::pair<double, double> overlaps = face_overlaps(a, b);
				if (overlaps.second - overlaps.first < 0.002 + 0.03 * overlaps.first)
					continue;
			}
			const Manifold peer = box2d_manifold(a, b);
			ASSERT_TRUE(peer.known);
			if (peer.points.empty() || peer.depth < 1e-3 * size)
				continue;
			Contacts contacts;
			ASSERT_TRUE(CollisionSolver2DSW::solve(a.shape.get(), a.xform(), Vector2(), b.shape.get(), b.xform(), Vector2(), Contacts::add, &contacts, nullptr)) << describe(a, b);
			EXPECT_NEAR(contacts.depth(), peer.depth, 1e-3 * size) << describe(a, b);
			if (row.points) {
				// Two pairs come from two faces taken as parallel: the points of one
				// are carried onto the other along the normal, which may lean from it
				// by as much as a support edge may (a cosine of 0.99998).
				const double tolerance = 1e-3 * size + (contacts.pairs.size() == 2 ? EDGE_TILT * size : 0);
				for (const auto &pair : contacts.pairs) {
					const Vector2 mid = (pair.first + pair.second) * 0.5;
					double nearest = 1e30;
					for (const Vector2 &p : peer.points)
						nearest = std::min(nearest, (double)(p - mid).length());
					EXPECT_LT(nearest, tolerance) << describe(a, b) << ": " << str(pair.first) << " " << str(pair.second);
				}
			}
			compared++;
		}
		EXPECT_GT(compared, PAIRS / 2) << kind_name(row.a) << "/" << kind_name(row.b);
	}
}

/* Boxes and segments resting face on face: both libraries clip the two faces
 * to their common stretch and give its two ends. */
TEST(CollisionSolver2DPeers, FaceOnFaceContactsAreTheEndsOfTheCommonStretch) {
	const int PAIRS = 200;
	const std::pair<PS::ShapeType, PS::ShapeType> rows[] = { { PS::SHAPE_RECTANGLE, PS::SHAPE_RECTANGLE }, { PS::SHAPE_SEGMENT, PS::SHAPE_RECTANGLE } };
	for (const auto &row : rows) {
		std::mt19937 rng(3000 + row.first * 10 + row.second);
		std::uniform_real_distribution<float> unit(0, 1);
		int compared = 0;
		for (int i = 0; i < PAIRS; i++) {
			PeerShape a(row.first, rng), b(row.second, rng);
			a.place(Vector2(unit(rng) * 4 - 2, unit(rng) * 4 - 2), unit(rng) * Math_PI * 2);
			// B turned by a quarter turn or more, off centre along the face.
			const int quarter = int(unit(rng) * 4) % 4;
			const real_t angle = a.angle + quarter * real_t(Math_PI / 2);
			const Vector2 up(-std::sin(angle), std::cos(angle)), along(std::cos(angle), std::sin(angle));
			b.place(a.origin + up * (a.size + b.size) * 1.5f + along * (unit(rng) - 0.5f) * a.size, angle);
			const real_t size = std::max(a.size, b.size);
			sink(a, b, size * (0.005f + 0.1f * unit(rng)));
			const std::pair<double, double> overlaps = face_overlaps(a, b);
			if (overlaps.second - overlaps.first < 0.002 + 0.03 * overlaps.first)
				continue;
			// Box2D gives a segment on a box one point about half the time.
			const Manifold peer = box2d_manifold(a, b);
			if (peer.points.size() != 2 || peer.depth < 1e-3 * size)
				continue;
			Contacts contacts;
			ASSERT_TRUE(CollisionSolver2DSW::solve(a.shape.get(), a.xform(), Vector2(), b.shape.get(), b.xform(), Vector2(), Contacts::add, &contacts, nullptr)) << describe(a, b);
			ASSERT_EQ(contacts.pairs.size(), 2u) << describe(a, b);
			EXPECT_NEAR(contacts.depth(), peer.depth, 1e-3 * size) << describe(a, b);
			for (const auto &pair : contacts.pairs) {
				const Vector2 mid = (pair.first + pair.second) * 0.5;
				double nearest = 1e30;
				for (const Vector2 &p : peer.points)
					nearest = std::min(nearest, (double)(p - mid).length());
				EXPECT_LT(nearest, 1e-3 * size) << describe(a, b) << ": " << str(pair.first) << " " << str(pair.second);
			}
			compared++;
		}
		EXPECT_GT(compared, PAIRS / 3) << kind_name(row.first) << "/" << kind_name(row.second);
	}
}

/* ---- The motion cast ---- */

/* The cast that the 2D space makes of the solver: the whole sweep must touch
 * and the start must not, then eight halvings of the motion, each starting
 * from the motion's direction as the cached axis. */
bool bisect_cast(const PeerShape &p_moving, const Vector2 &p_motion, real_t p_margin, const PeerShape &p_still, real_t &r_safe, real_t &r_unsafe) {
	const Shape2DSW *moving = p_moving.shape.get(), *still = p_still.shape.get();
	const Matrix32 xm = p_moving.xform(), xs = p_still.xform();
	if (!CollisionSolver2DSW::solve(moving, xm, p_motion, still, xs, Vector2(), nullptr, nullptr, nullptr, p_margin))
		return false;
	EXPECT_FALSE(CollisionSolver2DSW::solve(moving, xm, Vector2(), still, xs, Vector2(), nullptr, nullptr, nullptr, p_margin)) << describe(p_moving, p_still);
	real_t low = 0, hi = 1;
	const Vector2 n = p_motion.normalized();
	for (int i = 0; i < 8; i++) {
		const real_t ofs = (low + hi) * 0.5;
		Vector2 sep = n;
		if (CollisionSolver2DSW::solve(moving, xm, p_motion * ofs, still, xs, Vector2(), nullptr, nullptr, &sep, p_margin))
			hi = ofs;
		else
			low = ofs;
	}
	r_safe = low;
	r_unsafe = hi;
	return true;
}

b2Sweep box2d_sweep(const PeerShape &p_shape, const Vector2 &p_motion) {
	b2Sweep sweep;
	sweep.localCenter.SetZero();
	sweep.c0.Set(p_shape.origin.x, p_shape.origin.y);
	sweep.c.Set(p_shape.origin.x + p_motion.x, p_shape.origin.y + p_motion.y);
	sweep.a0 = sweep.a = p_shape.angle;
	sweep.alpha0 = 0;
	return sweep;
}

b2TOIOutput box2d_time_of_impact(const PeerShape &p_moving, const Vector2 &p_motion, float p_grow, const PeerShape &p_still) {
	b2TOIInput input;
	input.proxyA = p_moving.proxy();
	input.proxyA.m_radius += p_grow;
	input.proxyB = p_still.proxy();
	input.sweepA = box2d_sweep(p_moving, p_motion);
	input.sweepB = box2d_sweep(p_still, Vector2());
	input.tMax = 1;
	b2TOIOutput output;
	b2TimeOfImpact(&output, &input);
	return output;
}

/* The distance between the cores (the shapes without their radii) with the
 * moving shape moved by p_t of its motion. */
double box2d_core_distance(const PeerShape &p_moving, const Vector2 &p_motion, double p_t, const PeerShape &p_still) {
	b2DistanceInput input;
	input.proxyA = p_moving.proxy();
	input.proxyB = p_still.proxy();
	box2d_sweep(p_moving, p_motion).GetTransform(&input.transformA, p_t);
	input.transformB = p_still.b2_xform();
	input.useRadii = false;
	b2SimplexCache cache;
	cache.count = 0;
	b2DistanceOutput output;
	b2Distance(&output, &cache, &input);
	return output.distance;
}

TEST(CollisionSolver2DPeers, BisectedMotionCastMeetsBox2DTimeOfImpact) {
	const int PAIRS = 100;
	// Box2D's cast stops where the cores come within max(b2_linearSlop, the
	// radii - 3 b2_linearSlop): rounded pairs get three slops more radius so
	// that it stops at the touch; polygon pairs stop one slop short, which our
	// cast meets with that margin on the moving shape.
	const float slop = b2_linearSlop;
	for (PS::ShapeType kind_a : convex_kinds) {
		for (PS::ShapeType kind_b : convex_kinds) {
			std::mt19937 rng(4000 + kind_a * 10 + kind_b);
			std::uniform_real_distribution<float> unit(0, 1);
			int hits = 0, misses = 0, left_out = 0;
			for (int i = 0; i < PAIRS; i++) {
				PeerShape moving(kind_a, rng), still(kind_b, rng);
				still.place(Vector2(unit(rng) * 4 - 2, unit(rng) * 4 - 2), unit(rng) * Math_PI * 2);
				const float dir = unit(rng) * Math_PI * 2;
				const Vector2 away(std::cos(dir), std::sin(dir));
				const real_t reach = moving.size + still.size;
				moving.place(still.origin + away * (reach * 1.05f + unit(rng) * 3), unit(rng) * Math_PI * 2);
				// Aimed at the still shape's origin or up to 1.6 times the reach beside it, from 1 to 1.8 times as far.
				const Vector2 aim = still.origin + Vector2(-away.y, away.x) * (unit(rng) - 0.5f) * reach * 3.2f;
				const Vector2 motion = (aim - moving.origin) * (1 + 0.8f * unit(rng));

				const bool rounded = moving.b2->m_radius + still.b2->m_radius > slop;
				const float grow = rounded ? 3 * slop : 0;
				const real_t margin = rounded ? 0 : slop;
				const b2TOIOutput peer = box2d_time_of_impact(moving, motion, grow, still);
				ASSERT_NE(peer.state, b2TOIOutput::e_overlapped) << describe(moving, still);
				real_t safe = -1, unsafe = -1;
				const bool ours = bisect_cast(moving, motion, margin, still, safe, unsafe);
				if (peer.state == b2TOIOutput::e_separated) {
					// A sweep that passes within 1e-3 is too close to call.
					if (box2d_time_of_impact(moving, motion, grow + 1e-3f, still).state != b2TOIOutput::e_separated) {
						left_out++;
						continue;
					}
					EXPECT_FALSE(ours) << describe(moving, still) << " moved by " << str(motion);
					misses++;
					continue;
				}
				// Box2D's time is good to a quarter slop of distance: a graze closes
				// too slowly for that to fix the time, and a touch at the very end
				// of the motion may fall either side of it. The closing rate is
				// taken over the next quarter slop of motion.
				const double step = 0.25 * slop / motion.length();
				const double closing = (box2d_core_distance(moving, motion, peer.t, still) - box2d_core_distance(moving, motion, peer.t + step, still)) / step;
				if (peer.state != b2TOIOutput::e_touching || closing < 0.3 * motion.length() || peer.t > 1 - 2.0 / 256) {
					left_out++;
					continue;
				}
				const double tolerance = 0.25 * slop / closing + 1e-5;
				ASSERT_TRUE(ours) << describe(moving, still) << " moved by " << str(motion) << ", stopping at " << peer.t;
				EXPECT_FLOAT_EQ(unsafe - safe, 1.0f / 256);
				EXPECT_GE(peer.t, safe - tolerance) << describe(moving, still) << " moved by " << str(motion);
				EXPECT_LE(peer.t, unsafe + tolerance) << describe(moving, still) << " moved by " << str(motion);
				hits++;
			}
			EXPECT_GT(hits, PAIRS / 3) << kind_name(kind_a) << "/" << kind_name(kind_b);
			EXPECT_GT(misses, PAIRS / 10) << kind_name(kind_a) << "/" << kind_name(kind_b);
			EXPECT_LT(left_out, PAIRS / 5) << kind_name(kind_a) << "/" << kind_name(kind_b);
		}
	}
}

} // namespace
