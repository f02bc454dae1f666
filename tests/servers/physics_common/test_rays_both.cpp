// The spaces' ray queries in 2D and 3D against brute force: a field of
// static axis-aligned boxes, rays of every length (a few cells of the 2D
// grid up to more than its batches of cells, short ones inside one octant,
// long ones across the whole field), each query's nearest hit compared with
// the nearest of the boxes' own slab tests: the same object, the same point
// within rounding, the same face's normal. Rays that meet nothing, an empty
// space and the layer filter are covered too.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/support/report_capture.h"

namespace {

/* A draw of two values in a fixed order. */
template <class D>
Vector2 draw2(D &p_dist, std::mt19937 &p_rng) {
	const float x = p_dist(p_rng);
	const float y = p_dist(p_rng);
	return Vector2(x, y);
}

template <class D>
Vector3 draw3(D &p_dist, std::mt19937 &p_rng) {
	const float x = p_dist(p_rng);
	const float y = p_dist(p_rng);
	const float z = p_dist(p_rng);
	return Vector3(x, y, z);
}

/* A space of one server with static boxes in it, and the nearest of them
 * a segment enters by the boxes' own slab tests. */
template <class S, class B>
struct RaysOf : testing::Test {
	S *server = nullptr;
	RID space;
	std::vector<RID> owned;
	std::vector<B> boxes;
	std::vector<RID> bodies;

	void SetUp() override {
		server = memnew(S);
		server->init();
		space = server->space_create();
		server->space_set_active(space, true);
	}
	void TearDown() override {
		for (auto it = owned.rbegin(); it != owned.rend(); ++it)
			server->free(*it);
		server->free(space);
		server->finish();
		memdelete(server);
	}
	void keep(RID p_shape, RID p_body, const B &p_box) {
		owned.push_back(p_shape);
		owned.push_back(p_body);
		boxes.push_back(p_box);
		bodies.push_back(p_body);
	}

	/* The nearest box the segment enters, by brute force; -1 for none. */
	template <class V>
	int nearest(const V &p_from, const V &p_to, V &r_point, V &r_normal) const {
		int best = -1;
		real_t best_d = 1e30;
		for (int i = 0; i < int(boxes.size()); i++) {
			V point, normal;
			if (!boxes[i].intersects_segment(p_from, p_to, &point, &normal))
				continue;
			real_t d = p_from.distance_to(point);
			if (d < best_d) {
				best_d = d;
				best = i;
				r_point = point;
				r_normal = normal;
			}
		}
		return best;
	}
};

struct Rays2D : RaysOf<Physics2DServerSW, Rect2> {
	void add_box(const Rect2 &p_box, uint32_t p_layers = 1) {
		RID shape = server->shape_create(Physics2DServer::SHAPE_RECTANGLE);
		server->shape_set_data(shape, p_box.size / 2);
		RID body = server->body_create(Physics2DServer::BODY_MODE_STATIC);
		server->body_add_shape(body, shape);
		server->body_set_state(body, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, p_box.pos + p_box.size / 2));
		server->body_set_layer_mask(body, p_layers);
		server->body_set_space(body, space);
		keep(shape, body, p_box);
	}
	Physics2DDirectSpaceState *query() { return server->space_get_direct_state(space); }
};

TEST_F(Rays2D, NearestHitsMatchBruteForceForRaysOfEveryLength) {
	ReportCapture capture;
	std::mt19937 rng(4711);
	std::uniform_real_distribution<float> at(0, 3000), side(8, 60), unit(0, 1);
	for (int i = 0; i < 600; i++) {
		const Vector2 pos = draw2(at, rng);
		const Vector2 size = draw2(side, rng);
		add_box(Rect2(pos, size));
	}
	int hits = 0, misses = 0, long_rays = 0;
	Physics2DDirectSpaceState *q = query();
	ASSERT_TRUE(q);
	for (int r = 0; r < 3000; r++) {
		Vector2 from = draw2(at, rng);
		bool inside = false;
		for (const Rect2 &b : boxes)
			inside = inside || b.has_point(from);
		if (inside)
			continue; // a ray from inside a box reports that box, which the slab test words otherwise
		const float angle = unit(rng) * Math_PI * 2;
		const float length = r % 3 == 0 ? 5 + unit(rng) * 100 : 100 + unit(rng) * 3500;
		const Vector2 to = from + Vector2(std::cos(angle), std::sin(angle)) * length;
		long_rays += length > 16 * 128;

		Vector2 point, normal;
		const int want = nearest(from, to, point, normal);
		Physics2DDirectSpaceState::RayResult result;
		const bool hit = q->intersect_ray(from, to, result, Set<RID>(), 0x7FFFFFFF, 15);
		ASSERT_EQ(hit, want >= 0) << "ray " << r;
		if (!hit) {
			misses++;
			continue;
		}
		hits++;
		EXPECT_EQ(result.rid, bodies[want]) << "ray " << r;
		EXPECT_NEAR(result.position.x, point.x, 1e-2) << "ray " << r;
		EXPECT_NEAR(result.position.y, point.y, 1e-2) << "ray " << r;
		EXPECT_NEAR(result.normal.x, normal.x, 1e-4) << "ray " << r;
		EXPECT_NEAR(result.normal.y, normal.y, 1e-4) << "ray " << r;
	}
	EXPECT_GT(hits, 500);
	EXPECT_GT(misses, 100);
	EXPECT_GT(long_rays, 100); // more cells than one batch of the grid's walk
	EXPECT_TRUE(capture.empty());
}

TEST_F(Rays2D, EmptySpaceAndLayersLetRaysThrough) {
	ReportCapture capture;
	Physics2DDirectSpaceState::RayResult result;
	EXPECT_FALSE(query()->intersect_ray(Vector2(-500, 3), Vector2(500, 3), result, Set<RID>(), 0x7FFFFFFF, 15));
	add_box(Rect2(100, 0, 10, 10), 2);
	add_box(Rect2(200, 0, 10, 10), 1);
	ASSERT_TRUE(query()->intersect_ray(Vector2(-500, 3), Vector2(500, 3), result, Set<RID>(), 0x7FFFFFFF, 15));
	EXPECT_EQ(result.rid, bodies[0]);
	ASSERT_TRUE(query()->intersect_ray(Vector2(-500, 3), Vector2(500, 3), result, Set<RID>(), 1, 15));
	EXPECT_EQ(result.rid, bodies[1]);
	EXPECT_NEAR(result.position.x, 200, 1e-3);
	Set<RID> exclude;
	exclude.insert(bodies[1]);
	EXPECT_FALSE(query()->intersect_ray(Vector2(-500, 3), Vector2(500, 3), result, exclude, 1, 15));
	EXPECT_TRUE(capture.empty());
}

struct Rays3D : RaysOf<PhysicsServerSW, AABB> {
	void add_box(const AABB &p_box, uint32_t p_layers = 1) {
		RID shape = server->shape_create(PhysicsServer::SHAPE_BOX);
		server->shape_set_data(shape, p_box.size / 2);
		RID body = server->body_create(PhysicsServer::BODY_MODE_STATIC);
		server->body_add_shape(body, shape);
		server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Matrix3(), p_box.pos + p_box.size / 2));
		server->body_set_layer_mask(body, p_layers);
		server->body_set_space(body, space);
		keep(shape, body, p_box);
	}
	PhysicsDirectSpaceState *query() { return server->space_get_direct_state(space); }
};

TEST_F(Rays3D, NearestHitsMatchBruteForceForRaysOfEveryLength) {
	ReportCapture capture;
	std::mt19937 rng(4712);
	// Small boxes far apart, each at the end of a chain of octants of its own.
	std::uniform_real_distribution<float> at(-300, 300), side(0.3f, 6), unit(-1, 1), length(0, 1);
	for (int i = 0; i < 1500; i++) {
		const Vector3 pos = draw3(at, rng);
		const Vector3 size = draw3(side, rng);
		add_box(AABB(pos, size));
	}
	int hits = 0, misses = 0;
	PhysicsDirectSpaceState *q = query();
	ASSERT_TRUE(q);
	for (int r = 0; r < 3000; r++) {
		Vector3 from, to;
		if (r % 2) {
			// Toward a box's centre from near it or from afar, so that most rays hit.
			const AABB &target = boxes[(r * 7919) % boxes.size()];
			const Vector3 dir = draw3(unit, rng).normalized();
			const float reach = r % 3 == 0 ? 4 + length(rng) * 10 : 50 + length(rng) * 500;
			to = target.pos + target.size * 0.5;
			from = to - dir * reach;
			to = to + dir * reach * 0.1f;
		} else {
			from = draw3(at, rng);
			to = draw3(at, rng);
		}
		bool inside = false;
		for (const AABB &b : boxes)
			inside = inside || b.has_point(from);
		if (inside)
			continue;

		Vector3 point, normal;
		const int want = nearest(from, to, point, normal);
		PhysicsDirectSpaceState::RayResult result;
		const bool hit = q->intersect_ray(from, to, result, Set<RID>(), 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION, false);
		ASSERT_EQ(hit, want >= 0) << "ray " << r;
		if (!hit) {
			misses++;
			continue;
		}
		hits++;
		EXPECT_EQ(result.rid, bodies[want]) << "ray " << r;
		EXPECT_NEAR(result.position.distance_to(point), 0, 1e-2) << "ray " << r;
		EXPECT_NEAR(result.normal.distance_to(normal), 0, 1e-4) << "ray " << r;
	}
	EXPECT_GT(hits, 1000);
	EXPECT_GT(misses, 100);
	EXPECT_TRUE(capture.empty());
}

TEST_F(Rays3D, EmptySpaceAndLayersLetRaysThrough) {
	ReportCapture capture;
	PhysicsDirectSpaceState::RayResult result;
	const Vector3 from(-500, 0.5f, 0.5f), to(500, 0.5f, 0.5f);
	EXPECT_FALSE(query()->intersect_ray(from, to, result, Set<RID>(), 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION, false));
	add_box(AABB(Vector3(100, 0, 0), Vector3(1, 1, 1)), 2);
	add_box(AABB(Vector3(200, 0, 0), Vector3(1, 1, 1)), 1);
	ASSERT_TRUE(query()->intersect_ray(from, to, result, Set<RID>(), 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION, false));
	EXPECT_EQ(result.rid, bodies[0]);
	ASSERT_TRUE(query()->intersect_ray(from, to, result, Set<RID>(), 1, PhysicsDirectSpaceState::TYPE_MASK_COLLISION, false));
	EXPECT_EQ(result.rid, bodies[1]);
	EXPECT_NEAR(result.position.x, 200, 1e-3);
	EXPECT_NEAR(result.normal.x, -1, 1e-5);
	EXPECT_TRUE(capture.empty());
}

} // namespace
