// Piles and stacks through the 2D physics server at a game's defaults
// (gravity 98 down, linear damping 0.1, angular damping 1, friction 1, mass
// 1, bodies that may sleep, 8 iterations, steps of 1/60): boxes poured into
// a bin come to rest within ten seconds, asleep, inside, sunk no deeper than
// the allowed penetration and half a pixel, as high as Box2D's pile of the
// same boxes; circles poured into a tall narrow bin stay inside it; box
// pyramids stand, and at the defaults fall asleep.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/body_pair_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/physics_2d/step_2d_sw.h"

namespace {

typedef Physics2DServer PS;

const float DT = 1.0f / 60;
const float GRAVITY = 98;
const float LINEAR_DAMP = 0.1f;
const float ANGULAR_DAMP = 1;
// What the server's space allows two bodies to overlap before it pushes
// them apart, and the slack the goals give on top.
const float ALLOWED_PENETRATION = 0.3f;
const float PENETRATION_SLACK = 0.5f;

/* A body of a scene in pixels, y down, the floor's top at y = 0. */
struct SceneBody {
	bool is_static;
	bool circle;
	float hx, hy; // half extents, or the radius in hx
	float x, y, angle;
};

struct Scene {
	std::vector<SceneBody> bodies;
	float inner_left = 0, inner_right = 0;
	float gravity = GRAVITY;
	float friction = 1; // of each body: a pair's is the product
};

/* The same small numbers on every run. */
struct Jitter {
	uint32_t state = 12345;
	float next() { // in [-1, 1)
		state = state * 1664525u + 1013904223u;
		return float(state >> 8) / float(1 << 23) - 1;
	}
};

/* p_count bodies (20 px boxes, or circles of radius 10) in p_columns
 * columns, each row shifted against the last and jittered, above a bin as
 * wide as the columns with 40 px walls and floor. */
Scene poured(bool p_circles, int p_count, int p_columns) {
	Scene s;
	Jitter jitter;
	float spacing = p_circles ? 22 : 25;
	float half_width = p_columns * spacing * 0.5f;
	int rows = (p_count + p_columns - 1) / p_columns;
	float wall_half_height = rows * spacing * 0.75f + 100;
	s.inner_left = -half_width;
	s.inner_right = half_width;
	s.bodies.push_back({ true, false, half_width + 40, 20, 0, 20, 0 });
	s.bodies.push_back({ true, false, 20, wall_half_height, -half_width - 20, -wall_half_height, 0 });
	s.bodies.push_back({ true, false, 20, wall_half_height, half_width + 20, -wall_half_height, 0 });
	for (int k = 0; k < p_count; k++) {
		int row = k / p_columns, col = k % p_columns;
		float shift = (row % 2) ? spacing * 0.125f : -spacing * 0.125f;
		float x = -half_width + (col + 0.5f) * spacing + shift + jitter.next();
		float y = -spacing * 0.5f - 2 - row * spacing;
		if (p_circles)
			s.bodies.push_back({ false, true, 10, 10, x, y, 0 });
		else
			s.bodies.push_back({ false, false, 10, 10, x, y, jitter.next() * 0.3f });
	}
	return s;
}

/* A pyramid of p_rows rows of boxes p_size px wide on a wide floor, each box
 * resting on the two below it. */
Scene pyramid(int p_rows, float p_size) {
	Scene s;
	s.bodies.push_back({ true, false, 2000, 20, 0, 20, 0 });
	s.inner_left = -2000;
	s.inner_right = 2000;
	float h = p_size * 0.5f;
	for (int i = 0; i < p_rows; i++)
		for (int j = 0; j < p_rows - i; j++)
			s.bodies.push_back({ false, false, h, h, (j - (p_rows - i - 1) * 0.5f) * p_size, -h - i * p_size, 0 });
	return s;
}

/* Where a body is, in pixels; the angle turns the x axis from (1, 0)
 * towards (0, 1). */
struct Pose {
	Vector2 origin;
	float angle;
	bool asleep;
};

/* How deep two bodies of a scene overlap (0 when apart): the smallest
 * overlap over the separating axes of two boxes, the gap of two circles, or
 * a circle against a box by its closest point. */
float overlap(const SceneBody &p_a, const Pose &p_pa, const SceneBody &p_b, const Pose &p_pb) {
	if (p_a.circle && p_b.circle)
		return std::max(0.0f, p_a.hx + p_b.hx - (p_pa.origin - p_pb.origin).length());
	if (p_a.circle || p_b.circle) {
		const SceneBody &box = p_a.circle ? p_b : p_a;
		const Pose &bp = p_a.circle ? p_pb : p_pa;
		const SceneBody &ball = p_a.circle ? p_a : p_b;
		const Pose &cp = p_a.circle ? p_pa : p_pb;
		Vector2 ax(std::cos(bp.angle), std::sin(bp.angle)), ay(-ax.y, ax.x);
		Vector2 d = cp.origin - bp.origin;
		float lx = d.dot(ax), ly = d.dot(ay);
		float cx = CLAMP(lx, -box.hx, box.hx), cy = CLAMP(ly, -box.hy, box.hy);
		if (cx == lx && cy == ly)
			return ball.hx + std::min(box.hx - std::fabs(lx), box.hy - std::fabs(ly));
		return std::max(0.0f, ball.hx - Vector2(lx - cx, ly - cy).length());
	}
	Vector2 axes[4];
	axes[0] = Vector2(std::cos(p_pa.angle), std::sin(p_pa.angle));
	axes[1] = Vector2(-axes[0].y, axes[0].x);
	axes[2] = Vector2(std::cos(p_pb.angle), std::sin(p_pb.angle));
	axes[3] = Vector2(-axes[2].y, axes[2].x);
	Vector2 d = p_pb.origin - p_pa.origin;
	float depth = 1e30f;
	for (const Vector2 &axis : axes) {
		float ra = p_a.hx * std::fabs(axes[0].dot(axis)) + p_a.hy * std::fabs(axes[1].dot(axis));
		float rb = p_b.hx * std::fabs(axes[2].dot(axis)) + p_b.hy * std::fabs(axes[3].dot(axis));
		depth = std::min(depth, ra + rb - std::fabs(d.dot(axis)));
	}
	return std::max(0.0f, depth);
}

struct Outcome {
	int awake = 0;
	float deepest = 0; // px, of any two bodies
	int outside = 0;
	float height = 0; // twice the mean height of the centres: a packed block's height
	float drift = 0; // px, the farthest a body moved from where it started
};

Outcome measure(const Scene &p_scene, const std::vector<Pose> &p_poses) {
	Outcome out;
	const std::vector<SceneBody> &bodies = p_scene.bodies;
	double sum_height = 0;
	int dynamic = 0;
	for (size_t i = 0; i < bodies.size(); i++) {
		const SceneBody &b = bodies[i];
		if (b.is_static)
			continue;
		const Pose &p = p_poses[i];
		dynamic++;
		out.awake += p.asleep ? 0 : 1;
		sum_height += -p.origin.y;
		bool inside = p.origin.x > p_scene.inner_left && p.origin.x < p_scene.inner_right && p.origin.y < 0;
		out.outside += inside ? 0 : 1;
		out.drift = std::max(out.drift, (p.origin - Vector2(b.x, b.y)).length());
		float reach = (b.hx + b.hy) * 1.5f;
		for (size_t j = 0; j < i; j++) {
			if (!bodies[j].is_static && (p_poses[j].origin - p.origin).length_squared() > 4 * reach * reach)
				continue;
			out.deepest = std::max(out.deepest, overlap(b, p, bodies[j], p_poses[j]));
		}
	}
	out.height = dynamic ? float(2 * sum_height / dynamic) : 0;
	return out;
}

/* A server made as start-up makes it, with one active space at the
 * defaults a game's world gives it. */
struct World {
	Physics2DServerSW *server;
	RID space;
	std::vector<RID> owned;

	World() {
		server = memnew(Physics2DServerSW);
		server->init();
		space = server->space_create();
		server->space_set_active(space, true);
		server->area_set_param(space, PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		server->area_set_param(space, PS::AREA_PARAM_LINEAR_DAMP, LINEAR_DAMP);
		server->area_set_param(space, PS::AREA_PARAM_ANGULAR_DAMP, ANGULAR_DAMP);
	}
	~World() {
		for (auto it = owned.rbegin(); it != owned.rend(); ++it)
			server->free(*it);
		server->free(space);
		server->finish();
		memdelete(server);
	}

	std::vector<RID> build(const Scene &p_scene) {
		server->area_set_param(space, PS::AREA_PARAM_GRAVITY, p_scene.gravity);
		std::vector<RID> bodies;
		for (const SceneBody &sb : p_scene.bodies) {
			RID shape = server->shape_create(sb.circle ? PS::SHAPE_CIRCLE : PS::SHAPE_RECTANGLE);
			owned.push_back(shape);
			server->shape_set_data(shape, sb.circle ? Variant(sb.hx) : Variant(Vector2(sb.hx, sb.hy)));
			RID b = server->body_create(sb.is_static ? PS::BODY_MODE_STATIC : PS::BODY_MODE_RIGID);
			owned.push_back(b);
			server->body_set_space(b, space);
			server->body_add_shape(b, shape);
			server->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32(sb.angle, Vector2(sb.x, sb.y)));
			server->body_set_param(b, PS::BODY_PARAM_FRICTION, p_scene.friction);
			if (!sb.is_static) // as a rigid body node sets it
				server->body_set_state(b, PS::BODY_STATE_CAN_SLEEP, true);
			bodies.push_back(b);
		}
		return bodies;
	}

	void run(int p_steps) {
		for (int i = 0; i < p_steps; i++) {
			server->sync();
			server->flush_queries();
			server->step(DT);
		}
	}

	std::vector<Pose> poses(const std::vector<RID> &p_bodies) const {
		std::vector<Pose> out;
		for (RID b : p_bodies) {
			Matrix32 xform = server->body_get_state(b, PS::BODY_STATE_TRANSFORM);
			out.push_back({ xform.get_origin(), std::atan2(xform.elements[0].y, xform.elements[0].x), bool(server->body_get_state(b, PS::BODY_STATE_SLEEPING)) });
		}
		return out;
	}
};

Outcome run_scene(const Scene &p_scene, int p_steps) {
	World world;
	std::vector<RID> bodies = world.build(p_scene);
	world.run(p_steps);
	return measure(p_scene, world.poses(bodies));
}

/* The same scene in Box2D at 50 px to the metre, with the same gravity,
 * damping, friction, masses, sleeping and step (8 velocity and 3 position
 * iterations); each box is made smaller by Box2D's polygon skin so that
 * its outline is the box's. */
Outcome run_box2d(const Scene &p_scene, int p_steps) {
	const float scale = 50;
	b2World world(b2Vec2(0, p_scene.gravity / scale));
	world.SetContinuousPhysics(false);
	std::vector<b2Body *> bodies;
	for (const SceneBody &sb : p_scene.bodies) {
		b2BodyDef def;
		def.type = sb.is_static ? b2_staticBody : b2_dynamicBody;
		def.position.Set(sb.x / scale, sb.y / scale);
		def.angle = -sb.angle; // ours turns the other way at y down
		def.linearDamping = LINEAR_DAMP;
		def.angularDamping = ANGULAR_DAMP;
		b2Body *b = world.CreateBody(&def);
		b2PolygonShape box;
		b2CircleShape circle;
		b2FixtureDef fixture;
		float hx = sb.hx / scale, hy = sb.hy / scale;
		if (sb.circle) {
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
	for (int i = 0; i < p_steps; i++)
		world.Step(DT, 8, 3);
	std::vector<Pose> poses;
	for (b2Body *b : bodies) {
		b2Vec2 p = b->GetPosition();
		poses.push_back({ Vector2(p.x, p.y) * scale, b->GetAngle(), !b->IsAwake() });
	}
	return measure(p_scene, poses);
}

} // namespace

/* Poured boxes land on tilted neighbours, rock on their corners and are
 * pressed by the boxes above; within ten seconds the whole pile sleeps. */
TEST(SolidPiles2D, PouredBoxesComeToRestInsideTheBinAsHighAsBox2DsPile) {
	Scene scene = poured(false, 320, 16);
	Outcome ours = run_scene(scene, 600);
	EXPECT_EQ(ours.awake, 0);
	EXPECT_EQ(ours.outside, 0);
	EXPECT_LE(ours.deepest, ALLOWED_PENETRATION + PENETRATION_SLACK);
	Outcome peer = run_box2d(scene, 600);
	ASSERT_EQ(peer.awake, 0);
	ASSERT_EQ(peer.outside, 0);
	EXPECT_NEAR(ours.height, peer.height, peer.height * 0.03f);
}

/* A tall narrow column of circles presses its lowest ones against the walls
 * and the floor as a wide bin of thousands does; none leaves the bin, also
 * under a metre-scale game's gravity (9.8 m/s² at 50 px to the metre), and
 * at the defaults none sinks into another. */
class SolidPiles2DCircles : public testing::TestWithParam<float> {};

TEST_P(SolidPiles2DCircles, PouredCirclesStayInsideTheBin) {
	Scene scene = poured(true, 400, 4);
	scene.gravity = GetParam();
	Outcome ours = run_scene(scene, 600);
	EXPECT_EQ(ours.outside, 0);
	if (scene.gravity == GRAVITY) {
		EXPECT_LE(ours.deepest, ALLOWED_PENETRATION + PENETRATION_SLACK);
	}
}

INSTANTIATE_TEST_SUITE_P(Gravities, SolidPiles2DCircles, testing::Values(GRAVITY, 490.0f));

/* A pyramid set up touching everywhere: each row sinks by the allowed
 * penetration at most, nothing slides off or away by more than half a box,
 * and at the defaults it falls asleep. Also with 50 px boxes at
 * 50 px to the metre under a metre-scale game's gravity (9.8 m/s²) and a
 * pair friction of 0.6, where the 8 iterations once let it fall apart. */
struct PyramidCase {
	int rows;
	float size;
	float gravity;
	float pair_friction;
};

class SolidPiles2DPyramids : public testing::TestWithParam<PyramidCase> {};

TEST_P(SolidPiles2DPyramids, BoxPyramidsStand) {
	const PyramidCase &c = GetParam();
	Scene scene = pyramid(c.rows, c.size);
	scene.gravity = c.gravity;
	scene.friction = std::sqrt(c.pair_friction);
	Outcome ours = run_scene(scene, 600);
	if (c.gravity == GRAVITY) {
		EXPECT_EQ(ours.awake, 0);
	}
	EXPECT_EQ(ours.outside, 0);
	EXPECT_LE(ours.deepest, ALLOWED_PENETRATION + PENETRATION_SLACK);
	// A falling pyramid moves its boxes by many box widths; Box2D's moves
	// the metre-scale one by about a third of a box.
	EXPECT_LE(ours.drift, c.rows * ALLOWED_PENETRATION + c.size * 0.5f);
}

INSTANTIATE_TEST_SUITE_P(RowsAndScales, SolidPiles2DPyramids,
        testing::Values(PyramidCase{ 20, 20, GRAVITY, 1 }, PyramidCase{ 30, 20, GRAVITY, 1 }, PyramidCase{ 20, 50, 490, 0.6f }, PyramidCase{ 30, 50, 490, 0.6f }));
