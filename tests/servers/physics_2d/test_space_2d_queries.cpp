// The direct space queries and the body motion test through the server,
// over a small fixed scene: rays with their filters, point and shape
// overlaps against brute force, motion casts, contact pairs, rest
// information, a character against a wall and a floor; then whole scenes
// run only through the server (a settling box stack, a bouncing ball).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/support/report_capture.h"

namespace {

typedef Physics2DServer PS;
typedef Physics2DDirectSpaceState DSS;

/* A server with one active space; bodies made here are freed with it. */
struct Scene {
	Physics2DServerSW *server;
	RID space;
	std::vector<RID> rids;

	Scene() {
		server = memnew(Physics2DServerSW);
		server->init();
		space = server->space_create();
		server->space_set_active(space, true);
		// What the project's defaults give a world: down is +y.
		server->area_set_param(space, PS::AREA_PARAM_GRAVITY, 98);
		server->area_set_param(space, PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
	}
	~Scene() {
		for (auto it = rids.rbegin(); it != rids.rend(); ++it)
			server->free(*it);
		server->free(space);
		server->finish();
		memdelete(server);
	}
	RID keep(RID p_rid) {
		rids.push_back(p_rid);
		return p_rid;
	}
	RID rectangle(const Vector2 &p_half) {
		RID shape = keep(server->shape_create(PS::SHAPE_RECTANGLE));
		server->shape_set_data(shape, p_half);
		return shape;
	}
	RID circle(real_t p_radius) {
		RID shape = keep(server->shape_create(PS::SHAPE_CIRCLE));
		server->shape_set_data(shape, p_radius);
		return shape;
	}
	RID body(PS::BodyMode p_mode, RID p_shape, const Vector2 &p_pos, const Variant &p_metadata = Variant()) {
		RID body = keep(server->body_create(p_mode));
		server->body_add_shape(body, p_shape);
		server->body_set_shape_metadata(body, 0, p_metadata);
		server->body_set_state(body, PS::BODY_STATE_TRANSFORM, Matrix32(0, p_pos));
		server->body_set_space(body, space);
		return body;
	}
	Physics2DDirectSpaceState *state() { return server->space_get_direct_state(space); }
	Matrix32 transform(RID p_body) { return server->body_get_state(p_body, PS::BODY_STATE_TRANSFORM); }
};

const uint32_t ALL_LAYERS = 0x7FFFFFFF;

TEST(Space2DDirectQueries, RayHitsTheNearestAllowedObject) {
	Scene scene;
	RID box = scene.rectangle(Vector2(1, 1));
	RID near = scene.body(PS::BODY_MODE_STATIC, box, Vector2(5, 0), "near");
	RID far = scene.body(PS::BODY_MODE_RIGID, box, Vector2(10, 0), "far");
	RID area = scene.keep(scene.server->area_create());
	scene.server->area_add_shape(area, box);
	scene.server->area_set_transform(area, Matrix32(0, Vector2(2, 0)));
	scene.server->area_set_space(area, scene.space);
	scene.server->body_set_layer_mask(far, 2);
	scene.server->step(1.0f / 60); // areas enter the broad phase's boxes on a step

	const struct {
		const char *name;
		std::set<RID> exclude;
		uint32_t layers, types;
		bool hit;
		Vector2 point;
		const char *metadata;
	} rows[] = {
		{ "nearest body", {}, ALL_LAYERS, DSS::TYPE_MASK_COLLISION, true, Vector2(4, 0), "near" },
		{ "areas too", {}, ALL_LAYERS, DSS::TYPE_MASK_COLLISION | DSS::TYPE_MASK_AREA, true, Vector2(1, 0), nullptr },
		{ "near excluded", { near }, ALL_LAYERS, DSS::TYPE_MASK_COLLISION, true, Vector2(9, 0), "far" },
		{ "only layer 2", {}, 2, DSS::TYPE_MASK_COLLISION, true, Vector2(9, 0), "far" },
		{ "only rigid", {}, ALL_LAYERS, DSS::TYPE_MASK_RIGID_BODY, true, Vector2(9, 0), "far" },
		{ "only static, layer 2", {}, 2, DSS::TYPE_MASK_STATIC_BODY, false, Vector2(), nullptr },
		{ "both excluded", { near, far }, ALL_LAYERS, DSS::TYPE_MASK_COLLISION, false, Vector2(), nullptr },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		Set<RID> exclude;
		for (RID r : row.exclude)
			exclude.insert(r);
		DSS::RayResult result;
		result.shape = -5;
		ASSERT_EQ(scene.state()->intersect_ray(Vector2(-3, 0.25), Vector2(20, 0.25), result, exclude, row.layers, row.types), row.hit);
		if (!row.hit) {
			EXPECT_EQ(result.shape, -5); // untouched
			continue;
		}
		EXPECT_NEAR(result.position.x, row.point.x, 1e-4);
		EXPECT_NEAR(result.position.y, 0.25, 1e-4);
		EXPECT_NEAR(result.normal.x, -1, 1e-5);
		EXPECT_NEAR(result.normal.y, 0, 1e-5);
		EXPECT_EQ(result.shape, 0);
		if (row.metadata) {
			EXPECT_EQ(String(result.metadata), String(row.metadata));
		} else {
			EXPECT_EQ(result.rid, area);
		}
	}
}

/* Point and shape overlaps over random boxes, against a brute-force walk
 * of shape_collide over every body. */
TEST(Space2DDirectQueries, PointAndShapeOverlapsMatchBruteForce) {
	Scene scene;
	std::mt19937 rng(76);
	std::uniform_real_distribution<float> pos(-50, 50), size(0.5, 4);
	std::vector<std::pair<RID, RID>> bodies; // body, shape
	for (int i = 0; i < 300; i++) {
		RID shape = scene.rectangle(Vector2(size(rng), size(rng)));
		bodies.push_back({ scene.body(PS::BODY_MODE_STATIC, shape, Vector2(pos(rng), pos(rng))), shape });
	}
	RID probe = scene.circle(6);
	for (int q = 0; q < 40; q++) {
		Vector2 at(pos(rng), pos(rng));
		std::set<RID> expected_shape, expected_point;
		for (const auto &b : bodies) {
			int count = 0;
			Matrix32 xform = scene.transform(b.first);
			if (scene.server->shape_collide(probe, Matrix32(0, at), Vector2(), b.second, xform, Vector2(), nullptr, 0, count))
				expected_shape.insert(b.first);
			Vector2 half = scene.server->shape_get_data(b.second);
			Vector2 local = at - xform.get_origin();
			if (ABS(local.x) < half.x && ABS(local.y) < half.y)
				expected_point.insert(b.first);
		}
		DSS::ShapeResult results[512];
		int n = scene.state()->intersect_shape(probe, Matrix32(0, at), Vector2(), 0, results, 512, Set<RID>(), ALL_LAYERS, DSS::TYPE_MASK_COLLISION);
		std::set<RID> got;
		for (int i = 0; i < n; i++)
			got.insert(results[i].rid);
		EXPECT_EQ(got, expected_shape) << q;

		n = scene.state()->intersect_point(at, results, 512, Set<RID>(), ALL_LAYERS, DSS::TYPE_MASK_COLLISION, false);
		got.clear();
		for (int i = 0; i < n; i++)
			got.insert(results[i].rid);
		EXPECT_EQ(got, expected_point) << q;

		// A smaller capacity also bounds the candidates: never more.
		EXPECT_LE(scene.state()->intersect_shape(probe, Matrix32(0, at), Vector2(), 0, results, 2, Set<RID>(), ALL_LAYERS, DSS::TYPE_MASK_COLLISION), 2);
	}
	DSS::ShapeResult one[1];
	EXPECT_EQ(scene.state()->intersect_point(Vector2(), one, 0, Set<RID>(), ALL_LAYERS, 15, false), 0);
	ReportCapture reports;
	EXPECT_EQ(scene.state()->intersect_shape(RID(), Matrix32(), Vector2(), 0, one, 1, Set<RID>(), ALL_LAYERS, 15), 0);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !elem ' is true. returned: __null", "Condition ' !shape ' is true. returned: 0" }));
}

TEST(Space2DDirectQueries, CastMotionCollideShapeAndRestInfo) {
	Scene scene;
	RID wall = scene.body(PS::BODY_MODE_STATIC, scene.rectangle(Vector2(1, 5)), Vector2(6, 0));
	RID ball = scene.circle(1);
	float safe = -1, unsafe = -1;
	// The wall's face is at x = 5: a unit circle from the origin touches it
	// after 4 of its 10 units.
	ASSERT_TRUE(scene.state()->cast_motion(ball, Matrix32(), Vector2(10, 0), 0, safe, unsafe, Set<RID>(), ALL_LAYERS, 15));
	EXPECT_LE(safe, 0.4f);
	EXPECT_GT(unsafe, 0.4f - 1e-6f);
	EXPECT_FLOAT_EQ(unsafe - safe, 1.0f / 256);
	// Nothing in the way; excluded; already inside.
	ASSERT_TRUE(scene.state()->cast_motion(ball, Matrix32(), Vector2(0, 10), 0, safe, unsafe, Set<RID>(), ALL_LAYERS, 15));
	EXPECT_EQ(safe, 1);
	EXPECT_EQ(unsafe, 1);
	Set<RID> exclude;
	exclude.insert(wall);
	ASSERT_TRUE(scene.state()->cast_motion(ball, Matrix32(), Vector2(10, 0), 0, safe, unsafe, exclude, ALL_LAYERS, 15));
	EXPECT_EQ(safe, 1);
	safe = unsafe = -1;
	EXPECT_FALSE(scene.state()->cast_motion(ball, Matrix32(0, Vector2(5.5, 0)), Vector2(10, 0), 0, safe, unsafe, Set<RID>(), ALL_LAYERS, 15));
	EXPECT_EQ(safe, -1);
	// A one-way wall does not hold what starts inside it.
	scene.server->body_set_one_way_collision_direction(wall, Vector2(-1, 0));
	EXPECT_TRUE(scene.state()->cast_motion(ball, Matrix32(0, Vector2(5.5, 0)), Vector2(10, 0), 0, safe, unsafe, Set<RID>(), ALL_LAYERS, 15));
	scene.server->body_set_one_way_collision_direction(wall, Vector2());

	// The circle 0.2 into the wall: pairs of (point on it, point on the wall).
	Vector2 pairs[8];
	int count = 0;
	ASSERT_TRUE(scene.state()->collide_shape(ball, Matrix32(0, Vector2(4.2, 0)), Vector2(), 0, pairs, 4, count, Set<RID>(), ALL_LAYERS, 15));
	ASSERT_GE(count, 1);
	EXPECT_NEAR(pairs[0].x, 5.2, 1e-4);
	EXPECT_NEAR(pairs[1].x, 5.0, 1e-4);
	EXPECT_FALSE(scene.state()->collide_shape(ball, Matrix32(0, Vector2(4.2, 0)), Vector2(), 0, pairs, 0, count, Set<RID>(), ALL_LAYERS, 15));

	DSS::ShapeRestInfo info;
	ASSERT_TRUE(scene.state()->rest_info(ball, Matrix32(0, Vector2(4.2, 0)), Vector2(), 0, &info, Set<RID>(), ALL_LAYERS, 15));
	EXPECT_EQ(info.rid, wall);
	EXPECT_NEAR(info.point.x, 5.0, 1e-4);
	EXPECT_NEAR(info.normal.x, -1, 1e-5);
	EXPECT_FALSE(scene.state()->rest_info(ball, Matrix32(0, Vector2(-4, 0)), Vector2(), 0, &info, Set<RID>(), ALL_LAYERS, 15));
}

/* A character box against a floor and a wall. */
TEST(Space2DDirectQueries, BodyMotionTest) {
	Scene scene;
	RID floor = scene.body(PS::BODY_MODE_STATIC, scene.rectangle(Vector2(50, 1)), Vector2(0, 1), "floor"); // top at y = 0
	RID wall = scene.body(PS::BODY_MODE_STATIC, scene.rectangle(Vector2(1, 50)), Vector2(11, 0), "wall"); // face at x = 10
	RID character = scene.body(PS::BODY_MODE_KINEMATIC, scene.rectangle(Vector2(1, 1)), Vector2(0, -1.05));
	Matrix32 from = scene.transform(character);
	PS::MotionResult r;

	// Free motion upwards; the margin reaches the floor 0.05 below, so the
	// recovery lifts the body a little first and that is in the motion.
	EXPECT_FALSE(scene.server->body_test_motion(character, from, Vector2(0, -5), 0.08, &r));
	EXPECT_LT(r.motion.y, -5);
	EXPECT_GT(r.motion.y, -5.03 - 1e-3);
	EXPECT_EQ(r.remainder, Vector2());

	// Into the wall: stops short of x = 9 for the centre.
	ASSERT_TRUE(scene.server->body_test_motion(character, from, Vector2(20, 0), 0.08, &r));
	EXPECT_EQ(r.collider, wall);
	EXPECT_EQ(String(r.collider_metadata), "wall");
	// From the body's contact point to the obstacle's: the margin overlaps.
	EXPECT_NEAR(r.collision_normal.x, -1, 1e-3);
	EXPECT_NEAR(r.collision_point.x, 10, 0.1);
	EXPECT_LE(r.motion.x, 9 + 1e-3);
	EXPECT_GT(r.motion.x, 9 - 20.0 / 256 - 1e-3);
	EXPECT_NEAR((r.motion + r.remainder).x, 20, 1e-3);

	// Down onto the floor.
	ASSERT_TRUE(scene.server->body_test_motion(character, from, Vector2(0, 3), 0.08, &r));
	EXPECT_EQ(r.collider, floor);
	EXPECT_NEAR(r.collision_normal.y, -1, 1e-3);
	EXPECT_LE(r.motion.y, 0.05 + 1e-3);

	// Started 0.5 into the floor: recovery pushes it up, and the push is in
	// the motion even though moving up then is free.
	Matrix32 sunk(0, Vector2(0, -0.5));
	EXPECT_FALSE(scene.server->body_test_motion(character, sunk, Vector2(0, -1), 0.08, &r));
	EXPECT_LT(r.motion.y, -1.2);

	// Excepted and one-way obstacles.
	scene.server->body_add_collision_exception(character, wall);
	EXPECT_FALSE(scene.server->body_test_motion(character, from, Vector2(20, 0), 0.08, &r));
	EXPECT_FALSE(scene.server->body_test_motion(character, from, Vector2(20, 0), 0.08, nullptr));
	scene.server->body_remove_collision_exception(character, wall);
	scene.server->body_set_one_way_collision_direction(floor, Vector2(0, -1));
	EXPECT_FALSE(scene.server->body_test_motion(character, Matrix32(0, Vector2(0, 0.5)), Vector2(0, -3), 0.08, &r));

	ReportCapture reports;
	RID loose = scene.keep(scene.server->body_create());
	EXPECT_FALSE(scene.server->body_test_motion(loose, from, Vector2(1, 0), 0.08, &r));
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' !body->get_space() ' is true. returned: false" });
}

TEST(Space2DDirectQueries, BodyMotionTestLooksWhereItStartsNotWhereTheBodyIs) {
	// A caller moving a body several times in one step tests from transforms
	// the body has not heard of: what lies there blocks, what lies about the
	// body's own place does not.
	Scene scene;
	RID far_wall = scene.body(PS::BODY_MODE_STATIC, scene.rectangle(Vector2(1, 50)), Vector2(-351, 0)); // face at x = -350
	scene.body(PS::BODY_MODE_STATIC, scene.rectangle(Vector2(1, 50)), Vector2(3, 0)); // face at x = 2, beside the body
	RID character = scene.body(PS::BODY_MODE_KINEMATIC, scene.rectangle(Vector2(1, 1)), Vector2(0, 0));
	PS::MotionResult r;
	ASSERT_TRUE(scene.server->body_test_motion(character, Matrix32(0, Vector2(-300, 0)), Vector2(-100, 0), 0.08, &r));
	EXPECT_EQ(r.collider, far_wall);
	EXPECT_GE(r.motion.x, -49 - 1e-3);
	EXPECT_LT(r.motion.x, -49 + 100.0 / 256 + 1e-3);
	EXPECT_FALSE(scene.server->body_test_motion(character, Matrix32(0, Vector2(-300, 0)), Vector2(10, 0), 0.08, &r));
	EXPECT_EQ(r.motion, Vector2(10, 0));
}

/* Whole scenes through the server only. */
TEST(Space2DDirectQueries, BoxStackSettlesAndStays) {
	Scene scene;
	scene.body(PS::BODY_MODE_STATIC, scene.rectangle(Vector2(100, 10)), Vector2(0, 10));
	RID box = scene.rectangle(Vector2(10, 10));
	std::vector<RID> stack;
	for (int i = 0; i < 5; i++)
		stack.push_back(scene.body(PS::BODY_MODE_RIGID, box, Vector2(0, -10 - 20.5 * i)));
	for (int i = 0; i < 600; i++)
		scene.server->step(1.0f / 60);
	std::vector<Vector2> settled;
	for (RID b : stack)
		settled.push_back(scene.transform(b).get_origin());
	for (int i = 0; i < 600; i++)
		scene.server->step(1.0f / 60);
	for (size_t i = 0; i < stack.size(); i++) {
		EXPECT_LT(scene.transform(stack[i]).get_origin().distance_to(settled[i]), 1e-3) << i;
		EXPECT_NEAR(settled[i].y, -10 - 20 * int(i), 1.0) << i;
	}
	// And a ray from above hits the top box.
	DSS::RayResult hit;
	ASSERT_TRUE(scene.state()->intersect_ray(Vector2(0, -500), Vector2(0, 100), hit, Set<RID>(), ALL_LAYERS, 15));
	EXPECT_EQ(hit.rid, stack.back());
}

TEST(Space2DDirectQueries, BallBouncesToTheRestitutionHeight) {
	Scene scene;
	scene.body(PS::BODY_MODE_STATIC, scene.rectangle(Vector2(100, 10)), Vector2(0, 10));
	RID ball = scene.body(PS::BODY_MODE_RIGID, scene.circle(5), Vector2(0, -105));
	scene.server->body_set_param(ball, PS::BODY_PARAM_BOUNCE, 0.5);
	// Dropped from 100 units above the ground; the first rebound peak.
	float lowest = 1e9, peak = 1e9;
	bool rising = false;
	for (int i = 0; i < 600; i++) {
		scene.server->step(1.0f / 60);
		float y = scene.transform(ball).get_origin().y;
		Vector2 v = scene.server->body_get_state(ball, PS::BODY_STATE_LINEAR_VELOCITY);
		if (!rising && v.y < 0 && y > -20)
			rising = true;
		if (rising) {
			peak = MIN(peak, y);
			if (v.y > 0)
				break;
		}
		lowest = MIN(lowest, y);
	}
	ASSERT_TRUE(rising);
	// Half the speed back: a quarter of the height.
	float height = -5 - peak;
	EXPECT_NEAR(height, 25, 5);
}

} // namespace
