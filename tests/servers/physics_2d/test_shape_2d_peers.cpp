// The 2D shapes beside Box2D and Chipmunk: segment crossings of circles, boxes,
// convex polygons and segments on tables of random rays (hit or not, point and
// normal), and moments of inertia against both libraries' mass functions.
#include <gtest/gtest.h>

#include <box2d/box2d.h>
#include <chipmunk/chipmunk.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "tests/servers/physics_2d/shape_2d_test_helpers.h"

namespace {

struct Hit {
	bool hit = false;
	Vector2 point, normal;
};

typedef std::function<Hit(const Vector2 &, const Vector2 &)> RayFunction;

Hit ours(const Shape2DSW &p_shape, const Vector2 &p_from, const Vector2 &p_to) {
	Hit h;
	h.hit = p_shape.intersect_segment(p_from, p_to, h.point, h.normal);
	return h;
}

Hit box2d_cast(const b2Shape &p_shape, const Vector2 &p_from, const Vector2 &p_to) {
	b2RayCastInput input;
	input.p1.Set(p_from.x, p_from.y);
	input.p2.Set(p_to.x, p_to.y);
	input.maxFraction = 1;
	b2Transform xf;
	xf.SetIdentity();
	b2RayCastOutput output;
	Hit h;
	h.hit = p_shape.RayCast(&output, input, xf, 0);
	if (h.hit) {
		h.point = p_from + (p_to - p_from) * output.fraction;
		h.normal = Vector2(output.normal.x, output.normal.y);
	}
	return h;
}

/* A static Chipmunk shape placed at the identity, freed with its body. */
struct ChipmunkShape {
	cpBody *body = nullptr;
	cpShape *shape = nullptr;

	explicit ChipmunkShape(const std::function<cpShape *(cpBody *)> &p_make) {
		body = cpBodyNewStatic();
		shape = p_make(body);
		cpShapeUpdate(shape, cpTransformIdentity);
	}
	~ChipmunkShape() {
		cpShapeFree(shape);
		cpBodyFree(body);
	}
	ChipmunkShape(const ChipmunkShape &) = delete;
	ChipmunkShape &operator=(const ChipmunkShape &) = delete;

	Hit cast(const Vector2 &p_from, const Vector2 &p_to) const {
		cpSegmentQueryInfo info;
		Hit h;
		h.hit = cpShapeSegmentQuery(shape, cpv(p_from.x, p_from.y), cpv(p_to.x, p_to.y), 0, &info);
		if (h.hit) {
			h.point = Vector2(info.point.x, info.point.y);
			h.normal = Vector2(info.normal.x, info.normal.y);
		}
		return h;
	}
};

/* A ray whose answer could flip with a nudge of 1e-3 of the shape's size (a
 * graze, an end on the outline, a crossing at a corner) says nothing about
 * agreement: such rows are left out of the table. */
bool clear_cut(const RayFunction &p_cast, const Vector2 &p_from, const Vector2 &p_to, real_t p_size, const std::vector<Vector2> &p_corners) {
	Hit h = p_cast(p_from, p_to);
	real_t nudge = p_size * 1e-3;
	Vector2 dir = (p_to - p_from).normalized();
	Vector2 side = dir.tangent() * nudge;
	const Vector2 ends[4][2] = {
		{ p_from + side, p_to + side },
		{ p_from - side, p_to - side },
		{ p_from, p_to + dir * nudge },
		{ p_from, p_to - dir * nudge },
	};
	for (const auto &e : ends) {
		if (p_cast(e[0], e[1]).hit != h.hit)
			return false;
	}
	if (h.hit) {
		for (const Vector2 &c : p_corners) {
			if (h.point.distance_to(c) < nudge * 10)
				return false;
		}
	}
	return true;
}

struct PeerCase {
	std::string name;
	std::unique_ptr<Shape2DSW> shape;
	real_t size;
	std::vector<Vector2> corners;
	RayFunction box2d;
	std::shared_ptr<ChipmunkShape> chipmunk;
};

/* Random rays from outside the shape (on a circle of four sizes) to points
 * around it; each clear-cut ray must agree with both peers. */
void compare_rays(const PeerCase &p_case, std::mt19937 &p_rng, int p_rays) {
	SCOPED_TRACE(p_case.name);
	std::uniform_real_distribution<real_t> angle(0, Math_PI * 2);
	std::uniform_real_distribution<real_t> target(-2 * p_case.size, 2 * p_case.size);
	RayFunction engine = [&](const Vector2 &a, const Vector2 &b) { return ours(*p_case.shape, a, b); };
	int used = 0, hits = 0;
	for (int i = 0; i < p_rays; i++) {
		real_t a = angle(p_rng);
		Vector2 from = Vector2(std::cos(a), std::sin(a)) * (4 * p_case.size);
		Vector2 to(target(p_rng), target(p_rng));
		if (!clear_cut(engine, from, to, p_case.size, p_case.corners))
			continue;
		used++;
		Hit h = engine(from, to);
		hits += h.hit;
		const std::pair<const char *, Hit> peers[2] = {
			{ "Box2D", p_case.box2d(from, to) },
			{ "Chipmunk", p_case.chipmunk->cast(from, to) },
		};
		for (const auto &peer : peers) {
			ASSERT_EQ(h.hit, peer.second.hit) << peer.first << " ray " << i;
			if (!h.hit)
				continue;
			real_t tolerance = 1e-4 * p_case.size;
			EXPECT_LT(h.point.distance_to(peer.second.point), tolerance) << peer.first << " ray " << i;
			EXPECT_LT(h.normal.distance_to(peer.second.normal), 1e-4) << peer.first << " ray " << i;
		}
	}
	// The table must be mostly clear-cut, with a fair share of hits and misses.
	EXPECT_GT(used, p_rays * 9 / 10);
	EXPECT_GE(hits, 40);
	EXPECT_GE(used - hits, 40);
}

/* A convex polygon of n vertices counter-clockwise (y up) on an ellipse. */
std::vector<Vector2> random_convex(std::mt19937 &p_rng, int p_count, real_t p_size) {
	std::uniform_real_distribution<real_t> jitter(-0.3, 0.3);
	std::uniform_real_distribution<real_t> stretch(0.5, 1);
	real_t sx = p_size * stretch(p_rng), sy = p_size * stretch(p_rng);
	std::vector<Vector2> pts;
	for (int i = 0; i < p_count; i++) {
		double a = (i + jitter(p_rng)) * Math_PI * 2 / p_count;
		pts.push_back(Vector2(std::cos(a) * sx, std::sin(a) * sy) + Vector2(0.2, -0.1) * p_size);
	}
	return pts;
}

std::vector<PeerCase> peer_cases(std::mt19937 &p_rng) {
	std::vector<PeerCase> cases;
	std::uniform_real_distribution<real_t> sizes(0.5, 5);
	for (int k = 0; k < 3; k++) {
		// Circle.
		{
			real_t r = sizes(p_rng);
			PeerCase c;
			c.name = "circle " + std::to_string(r);
			c.shape = make_shape_2d(Physics2DServer::SHAPE_CIRCLE);
			c.shape->set_data(r);
			c.size = r;
			auto b2 = std::make_shared<b2CircleShape>();
			b2->m_radius = r;
			c.box2d = [b2](const Vector2 &a, const Vector2 &b) { return box2d_cast(*b2, a, b); };
			c.chipmunk = std::make_shared<ChipmunkShape>([r](cpBody *body) { return cpCircleShapeNew(body, r, cpvzero); });
			cases.push_back(std::move(c));
		}
		// Rectangle.
		{
			Vector2 he(sizes(p_rng), sizes(p_rng));
			PeerCase c;
			c.name = "rectangle " + std::to_string(he.x) + " " + std::to_string(he.y);
			c.shape = make_shape_2d(Physics2DServer::SHAPE_RECTANGLE);
			c.shape->set_data(he);
			c.size = MAX(he.x, he.y);
			c.corners = { he, -he, Vector2(he.x, -he.y), Vector2(-he.x, he.y) };
			auto b2 = std::make_shared<b2PolygonShape>();
			b2->SetAsBox(he.x, he.y);
			b2->m_radius = 0;
			c.box2d = [b2](const Vector2 &a, const Vector2 &b) { return box2d_cast(*b2, a, b); };
			c.chipmunk = std::make_shared<ChipmunkShape>([he](cpBody *body) { return cpBoxShapeNew(body, he.x * 2, he.y * 2, 0); });
			cases.push_back(std::move(c));
		}
		// Convex polygon, 3 to 8 vertices.
		for (int n : { 3 + k, 8 - k }) {
			real_t s = sizes(p_rng);
			std::vector<Vector2> pts = random_convex(p_rng, n, s);
			PeerCase c;
			c.name = "polygon of " + std::to_string(n);
			c.shape = make_shape_2d(Physics2DServer::SHAPE_CONVEX_POLYGON);
			DVector<Vector2> arr;
			std::vector<b2Vec2> b2pts;
			std::vector<cpVect> cppts;
			for (const Vector2 &p : pts) {
				arr.push_back(p);
				b2pts.push_back(b2Vec2(p.x, p.y));
				cppts.push_back(cpv(p.x, p.y));
			}
			c.shape->set_data(arr);
			c.size = s;
			c.corners = pts;
			auto b2 = std::make_shared<b2PolygonShape>();
			b2->Set(b2pts.data(), n);
			b2->m_radius = 0;
			c.box2d = [b2](const Vector2 &a, const Vector2 &b) { return box2d_cast(*b2, a, b); };
			c.chipmunk = std::make_shared<ChipmunkShape>([cppts](cpBody *body) { return cpPolyShapeNew(body, (int)cppts.size(), cppts.data(), cpTransformIdentity, 0); });
			cases.push_back(std::move(c));
		}
		// Segment.
		{
			real_t s = sizes(p_rng);
			// Across the middle of the target area, at any angle.
			std::uniform_real_distribution<real_t> centre(-0.3 * s, 0.3 * s), turn(0, Math_PI);
			real_t t = turn(p_rng);
			Vector2 mid(centre(p_rng), centre(p_rng)), half = Vector2(std::cos(t), std::sin(t)) * s;
			Vector2 a = mid - half, b = mid + half;
			PeerCase c;
			c.name = "segment";
			c.shape = make_shape_2d(Physics2DServer::SHAPE_SEGMENT);
			c.shape->set_data(Rect2(a, b));
			c.size = s;
			c.corners = { a, b };
			auto b2 = std::make_shared<b2EdgeShape>();
			b2->SetTwoSided(b2Vec2(a.x, a.y), b2Vec2(b.x, b.y));
			c.box2d = [b2](const Vector2 &from, const Vector2 &to) { return box2d_cast(*b2, from, to); };
			c.chipmunk = std::make_shared<ChipmunkShape>([a, b](cpBody *body) { return cpSegmentShapeNew(body, cpv(a.x, a.y), cpv(b.x, b.y), 0); });
			cases.push_back(std::move(c));
		}
	}
	return cases;
}

TEST(Shape2DPeers, SegmentCrossingsAgreeWithBox2DAndChipmunk) {
	std::mt19937 rng(64);
	for (const PeerCase &c : peer_cases(rng))
		compare_rays(c, rng, 1000);
}

void expect_relative(double p_ours, double p_peer, const char *p_what) {
	EXPECT_NEAR(p_ours, p_peer, std::abs(p_peer) * 1e-5) << p_what;
}

TEST(Shape2DPeers, MomentsOfInertiaAgreeWithBox2DAndChipmunk) {
	std::mt19937 rng(164);
	std::uniform_real_distribution<real_t> sizes(0.5, 5), offsets(-3, 3);
	for (int i = 0; i < 20; i++) {
		SCOPED_TRACE(i);
		real_t density = sizes(rng);
		// A circle: our moment is that of a thin ring of the same mass, m r²,
		// twice the solid disc's that Box2D gives.
		{
			real_t r = sizes(rng);
			b2CircleShape b2;
			b2.m_radius = r;
			b2MassData md;
			b2.ComputeMass(&md, density);
			CircleShape2DSW circle;
			circle.set_data(r);
			real_t moment = circle.get_moment_of_inertia(md.mass, Vector2(1, 1));
			expect_relative(moment, 2 * md.I, "circle, Box2D");
			expect_relative(moment, cpMomentForCircle(md.mass, r, r, cpvzero), "circle, Chipmunk");
		}
		// A rectangle about its centre.
		{
			Vector2 he(sizes(rng), sizes(rng));
			b2PolygonShape b2;
			b2.SetAsBox(he.x, he.y);
			b2.m_radius = 0;
			b2MassData md;
			b2.ComputeMass(&md, density);
			RectangleShape2DSW rect;
			rect.set_data(he);
			real_t moment = rect.get_moment_of_inertia(md.mass, Vector2(1, 1));
			expect_relative(moment, md.I, "rectangle, Box2D");
			expect_relative(moment, cpMomentForBox(md.mass, he.x * 2, he.y * 2), "rectangle, Chipmunk");
		}
		// A box-shaped convex polygon off the origin: the polygon counts as its
		// bounding box, which here is exact.
		{
			Vector2 he(sizes(rng), sizes(rng)), c(offsets(rng), offsets(rng));
			Vector2 pts[4] = { c - he, c + Vector2(he.x, -he.y), c + he, c + Vector2(-he.x, he.y) };
			b2Vec2 b2pts[4];
			cpVect cppts[4];
			DVector<Vector2> arr;
			for (int k = 0; k < 4; k++) {
				b2pts[k].Set(pts[k].x, pts[k].y);
				cppts[k] = cpv(pts[k].x, pts[k].y);
				arr.push_back(pts[k]);
			}
			b2PolygonShape b2;
			b2.Set(b2pts, 4);
			b2.m_radius = 0;
			b2MassData md;
			b2.ComputeMass(&md, density);
			ConvexPolygonShape2DSW poly;
			poly.set_data(arr);
			real_t moment = poly.get_moment_of_inertia(md.mass, Vector2(1, 1));
			expect_relative(moment, md.I, "box polygon, Box2D");
			expect_relative(moment, cpMomentForPoly(md.mass, 4, cppts, cpvzero, 0), "box polygon, Chipmunk");
		}
		// A segment off the origin (Box2D gives edges no mass).
		{
			Vector2 a(offsets(rng), offsets(rng)), b(offsets(rng), offsets(rng));
			real_t mass = sizes(rng);
			SegmentShape2DSW seg;
			seg.set_data(Rect2(a, b));
			expect_relative(seg.get_moment_of_inertia(mass, Vector2(1, 1)), cpMomentForSegment(mass, cpv(a.x, a.y), cpv(b.x, b.y), 0), "segment, Chipmunk");
		}
	}
}

} // namespace
