/* Piles and stacks for the 2D physics server and Box2D, as the solid-pile
 * tests and the pile benchmarks share them: the scenes (boxes or circles
 * poured into a bin, box pyramids), the same scene built in Box2D, and what
 * the poses after a run measure (bodies awake, the fastest, the deepest
 * overlap of two bodies, bodies outside the bin, the pile's height, the
 * farthest a body moved). Pixels, y down, the floor's top at y = 0. */
#ifndef PHYSICS_2D_PILES_H
#define PHYSICS_2D_PILES_H

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/math/math_2d.h"
#include "core/typedefs.h"

/* A body of a pile scene. */
struct PileBody {
	bool is_static;
	bool circle;
	float hx, hy; // half extents, or the radius in hx
	float x, y, angle;
};

struct PileScene {
	std::vector<PileBody> bodies;
	float inner_left = 0, inner_right = 0;
	float gravity = 98;
	float friction = 1; // of each body: a pair's is the product
};

/* The same small numbers on every run and every peer. */
struct PileJitter {
	uint32_t state = 12345;
	float next() { // in [-1, 1)
		state = state * 1664525u + 1013904223u;
		return float(state >> 8) / float(1 << 23) - 1;
	}
};

/* p_count bodies (20 px boxes, or circles of radius 10) in p_columns
 * columns, each row shifted against the last and jittered, above a bin as
 * wide as the columns with 40 px walls and floor. */
inline PileScene pile_poured(bool p_circles, int p_count, int p_columns) {
	PileScene s;
	PileJitter jitter;
	const float spacing = p_circles ? 22 : 25;
	const float half_width = p_columns * spacing * 0.5f;
	const int rows = (p_count + p_columns - 1) / p_columns;
	const float wall_half_height = rows * spacing * 0.75f + 100;
	s.inner_left = -half_width;
	s.inner_right = half_width;
	s.bodies.push_back({ true, false, half_width + 40, 20, 0, 20, 0 });
	s.bodies.push_back({ true, false, 20, wall_half_height, -half_width - 20, -wall_half_height, 0 });
	s.bodies.push_back({ true, false, 20, wall_half_height, half_width + 20, -wall_half_height, 0 });
	for (int k = 0; k < p_count; k++) {
		const int row = k / p_columns, col = k % p_columns;
		const float shift = (row % 2) ? spacing * 0.125f : -spacing * 0.125f;
		const float x = -half_width + (col + 0.5f) * spacing + shift + jitter.next();
		const float y = -spacing * 0.5f - 2 - row * spacing;
		if (p_circles)
			s.bodies.push_back({ false, true, 10, 10, x, y, 0 });
		else
			s.bodies.push_back({ false, false, 10, 10, x, y, jitter.next() * 0.3f });
	}
	return s;
}

/* A pyramid of p_rows rows of boxes p_size px wide on a floor p_floor_half
 * px to each side, each box resting on the two below it. */
inline PileScene pile_pyramid(int p_rows, float p_size, float p_floor_half) {
	PileScene s;
	s.bodies.push_back({ true, false, p_floor_half, 20, 0, 20, 0 });
	s.inner_left = -p_floor_half;
	s.inner_right = p_floor_half;
	const float h = p_size * 0.5f;
	for (int i = 0; i < p_rows; i++)
		for (int j = 0; j < p_rows - i; j++)
			s.bodies.push_back({ false, false, h, h, (j - (p_rows - i - 1) * 0.5f) * p_size, -h - i * p_size, 0 });
	return s;
}

/* Where a body is after a run; the angle turns the x axis from (1, 0)
 * towards (0, 1). */
struct PilePose {
	Vector2 origin;
	float angle;
	float speed; // px/s
	bool asleep;
};

/* How deep two bodies of a scene overlap (0 when apart): the smallest
 * overlap over the separating axes of two boxes, the gap of two circles, or
 * a circle against a box by its closest point. */
inline float pile_overlap(const PileBody &p_a, const PilePose &p_pa, const PileBody &p_b, const PilePose &p_pb) {
	if (p_a.circle && p_b.circle)
		return std::max(0.0f, p_a.hx + p_b.hx - (p_pa.origin - p_pb.origin).length());
	if (p_a.circle || p_b.circle) {
		const PileBody &box = p_a.circle ? p_b : p_a;
		const PilePose &bp = p_a.circle ? p_pb : p_pa;
		const PileBody &ball = p_a.circle ? p_a : p_b;
		const PilePose &cp = p_a.circle ? p_pa : p_pb;
		const Vector2 ax(std::cos(bp.angle), std::sin(bp.angle)), ay(-ax.y, ax.x);
		const Vector2 d = cp.origin - bp.origin;
		const float lx = d.dot(ax), ly = d.dot(ay);
		const float cx = CLAMP(lx, -box.hx, box.hx), cy = CLAMP(ly, -box.hy, box.hy);
		if (cx == lx && cy == ly) // the centre inside the box
			return ball.hx + std::min(box.hx - std::fabs(lx), box.hy - std::fabs(ly));
		return std::max(0.0f, ball.hx - Vector2(lx - cx, ly - cy).length());
	}
	Vector2 axes[4];
	axes[0] = Vector2(std::cos(p_pa.angle), std::sin(p_pa.angle));
	axes[1] = Vector2(-axes[0].y, axes[0].x);
	axes[2] = Vector2(std::cos(p_pb.angle), std::sin(p_pb.angle));
	axes[3] = Vector2(-axes[2].y, axes[2].x);
	const Vector2 d = p_pb.origin - p_pa.origin;
	float depth = 1e30f;
	for (const Vector2 &axis : axes) {
		const float ra = p_a.hx * std::fabs(axes[0].dot(axis)) + p_a.hy * std::fabs(axes[1].dot(axis));
		const float rb = p_b.hx * std::fabs(axes[2].dot(axis)) + p_b.hy * std::fabs(axes[3].dot(axis));
		depth = std::min(depth, ra + rb - std::fabs(d.dot(axis)));
	}
	return std::max(0.0f, depth);
}

struct PileOutcome {
	int awake = 0;
	float fastest = 0; // px/s
	float deepest = 0; // px, of any two bodies
	int outside = 0;
	float height = 0; // twice the mean height of the centres: a packed block's height
	float drift = 0; // px, the farthest a body moved from where it started
};

inline PileOutcome pile_measure(const PileScene &p_scene, const std::vector<PilePose> &p_poses) {
	PileOutcome out;
	const std::vector<PileBody> &bodies = p_scene.bodies;
	double sum_height = 0;
	int dynamic = 0;
	for (size_t i = 0; i < bodies.size(); i++) {
		const PileBody &b = bodies[i];
		if (b.is_static)
			continue;
		const PilePose &p = p_poses[i];
		dynamic++;
		out.awake += p.asleep ? 0 : 1;
		out.fastest = std::max(out.fastest, p.speed);
		sum_height += -p.origin.y;
		const bool inside = p.origin.x > p_scene.inner_left && p.origin.x < p_scene.inner_right && p.origin.y < 0;
		out.outside += inside ? 0 : 1;
		out.drift = std::max(out.drift, (p.origin - Vector2(b.x, b.y)).length());
		// Neighbours by centre distance; the bin's pieces are long and are
		// tried against everything.
		const float reach = (b.hx + b.hy) * 1.5f;
		for (size_t j = 0; j < i; j++) {
			if (!bodies[j].is_static && (p_poses[j].origin - p.origin).length_squared() > 4 * reach * reach)
				continue;
			out.deepest = std::max(out.deepest, pile_overlap(b, p, bodies[j], p_poses[j]));
		}
	}
	out.height = dynamic ? float(2 * sum_height / dynamic) : 0;
	return out;
}

/* Box2D gets the scene at 50 px to the metre with the server's defaults
 * given to it: the gravity, the damping, the friction, mass 1, no time of
 * impact; each box is made smaller by Box2D's polygon skin so that its
 * outline is the box's. */
const float PILE_BOX2D_SCALE = 50;

struct PileBox2D {
	b2World world;
	std::vector<b2Body *> bodies;

	PileBox2D(const PileScene &p_scene, float p_linear_damp, float p_angular_damp)
	    : world(b2Vec2(0, p_scene.gravity / PILE_BOX2D_SCALE)) {
		world.SetContinuousPhysics(false); // ours casts no time of impact by default
		for (const PileBody &pb : p_scene.bodies) {
			b2BodyDef def;
			def.type = pb.is_static ? b2_staticBody : b2_dynamicBody;
			def.position.Set(pb.x / PILE_BOX2D_SCALE, pb.y / PILE_BOX2D_SCALE);
			def.angle = -pb.angle; // ours turns the other way at y down
			def.linearDamping = p_linear_damp;
			def.angularDamping = p_angular_damp;
			b2Body *b = world.CreateBody(&def);
			b2PolygonShape box;
			b2CircleShape circle;
			b2FixtureDef fixture;
			const float hx = pb.hx / PILE_BOX2D_SCALE, hy = pb.hy / PILE_BOX2D_SCALE;
			if (pb.circle) {
				circle.m_radius = hx;
				fixture.shape = &circle;
				fixture.density = 1.0f / (b2_pi * hx * hx);
			} else {
				box.SetAsBox(hx - b2_polygonRadius, hy - b2_polygonRadius);
				fixture.shape = &box;
				fixture.density = 1.0f / (4 * hx * hy);
			}
			fixture.friction = p_scene.friction * p_scene.friction; // Box2D mixes by the geometric mean
			b->CreateFixture(&fixture);
			bodies.push_back(b);
		}
	}

	/* One step as the server's is set: 8 velocity and 3 position iterations. */
	void step(float p_delta) { world.Step(p_delta, 8, 3); }

	std::vector<PilePose> poses() const {
		std::vector<PilePose> out;
		for (const b2Body *b : bodies) {
			const b2Vec2 p = b->GetPosition();
			out.push_back({ Vector2(p.x, p.y) * PILE_BOX2D_SCALE, b->GetAngle(), b->GetLinearVelocity().Length() * PILE_BOX2D_SCALE, !b->IsAwake() });
		}
		return out;
	}
};

#endif // PHYSICS_2D_PILES_H
