// The direct space queries beside Box2D 2.4.1 over the same 10,000 random
// static boxes: the first hit of each ray against b2World::RayCast with a
// closest-hit callback, and the boxes a circle overlaps against
// b2World::QueryAABB followed by b2TestOverlap.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <random>
#include <set>
#include <vector>

#include "servers/physics_2d/physics_2d_server_sw.h"

namespace {

// Builds one set of random static boxes in both engines, then puts the same questions to each and
// compares the answers. The body's id is kept in Box2D's user data, so fixtures and engine results
// can be matched. The ray loop compares hit or miss and then the hit point; the circle loop
// compares sets of ids. One seeded generator feeds boxes, rays and circles in turn, so an added
// draw shifts the later ones.
typedef Physics2DServer PS;

struct ClosestHit : public b2RayCastCallback {
	b2Fixture *fixture = nullptr;
	b2Vec2 point;
	// Returning the fraction clips the ray at this hit, so the last fixture stored is the closest
	// one.
	float ReportFixture(b2Fixture *p_fixture, const b2Vec2 &p_point, const b2Vec2 &, float p_fraction) override {
		fixture = p_fixture;
		point = p_point;
		return p_fraction;
	}
};

struct Candidates : public b2QueryCallback {
	std::vector<b2Fixture *> fixtures;
	bool ReportFixture(b2Fixture *p_fixture) override {
		fixtures.push_back(p_fixture);
		return true;
	}
};

TEST(Space2DQueriesPeers, RaysAndOverlapsMatchBox2D) {
	Physics2DServerSW *server = memnew(Physics2DServerSW);
	server->init();
	RID space = server->space_create();
	b2World world(b2Vec2(0, 0));

	std::mt19937 rng(7611);
	std::uniform_real_distribution<float> pos(-1000, 1000), half(0.5, 6);
	const int count = 10000;
	std::vector<RID> rids;
	std::vector<b2Fixture *> fixtures;
	for (int i = 0; i < count; i++) {
		Vector2 h(half(rng), half(rng));
		Vector2 at(pos(rng), pos(rng));
		RID shape = server->shape_create(PS::SHAPE_RECTANGLE);
		server->shape_set_data(shape, h);
		RID body = server->body_create(PS::BODY_MODE_STATIC);
		server->body_add_shape(body, shape);
		server->body_set_state(body, PS::BODY_STATE_TRANSFORM, Matrix32(0, at));
		server->body_set_space(body, space);
		rids.push_back(shape);
		rids.push_back(body);

		b2BodyDef def;
		def.position.Set(at.x, at.y);
		def.userData.pointer = uintptr_t(body.get_id());
		b2PolygonShape box;
		box.SetAsBox(h.x, h.y);
		box.m_radius = 0; // no skin, as the engine's boxes have none
		fixtures.push_back(world.CreateBody(&def)->CreateFixture(&box, 0));
	}
	Physics2DDirectSpaceState *state = server->space_get_direct_state(space);

	int hits = 0;
	for (int i = 0; i < 500; i++) {
		Vector2 from(pos(rng), pos(rng)), to(pos(rng), pos(rng));
		// Box2D does not report a polygon the ray starts in; the engine
		// reports what the shape's own segment test says. Start outside.
		Physics2DDirectSpaceState::ShapeResult inside[1];
		if (state->intersect_point(from, inside, 1, Set<RID>(), 0x7FFFFFFF, 15, false))
			continue;
		ClosestHit peer;
		world.RayCast(&peer, b2Vec2(from.x, from.y), b2Vec2(to.x, to.y));
		Physics2DDirectSpaceState::RayResult ours;
		bool hit = state->intersect_ray(from, to, ours, Set<RID>(), 0x7FFFFFFF, 15);
		// Stops on a mismatch, since the two points below can be compared only when both sides
		// hit.
		ASSERT_EQ(hit, peer.fixture != nullptr) << i;
		if (!hit)
			continue;
		hits++;
		// The tolerance grows with the coordinate: 1e-4 up to 1, but 0.05 at x = 500.
		EXPECT_NEAR(ours.position.x, peer.point.x, 1e-4 * MAX(1.0f, ABS(peer.point.x))) << i;
		EXPECT_NEAR(ours.position.y, peer.point.y, 1e-4 * MAX(1.0f, ABS(peer.point.y))) << i;
	}
	EXPECT_GT(hits, 100);

	RID circle = server->shape_create(PS::SHAPE_CIRCLE);
	server->shape_set_data(circle, 32.0);
	b2CircleShape peer_circle;
	peer_circle.m_radius = 32;
	// Room to spare: 10,000 boxes over 2000 x 2000 give 0.0025 per square unit and the circle
	// covers about 3,217, so some eight centres fall inside it. A full buffer would cut the set
	// short.
	std::vector<Physics2DDirectSpaceState::ShapeResult> results(4096);
	for (int i = 0; i < 200; i++) {
		Vector2 at(pos(rng), pos(rng));
		b2Transform xf(b2Vec2(at.x, at.y), b2Rot(0));
		b2AABB box;
		peer_circle.ComputeAABB(&box, xf, 0);
		Candidates candidates;
		world.QueryAABB(&candidates, box);
		std::set<uint32_t> expected;
		// The tree query compares bounding boxes, so the exact overlap test has to drop candidates
		// that lie near a corner of the circle's box.
		for (b2Fixture *f : candidates.fixtures) {
			if (b2TestOverlap(&peer_circle, 0, f->GetShape(), 0, xf, f->GetBody()->GetTransform()))
				expected.insert(uint32_t(f->GetBody()->GetUserData().pointer));
		}
		int n = state->intersect_shape(circle, Matrix32(0, at), Vector2(), 0, results.data(), results.size(), Set<RID>(), 0x7FFFFFFF, 15);
		std::set<uint32_t> got;
		for (int k = 0; k < n; k++)
			got.insert(results[k].rid.get_id());
		EXPECT_EQ(got, expected) << i;
	}

	server->free(circle);
	// A body was pushed after its shape, so walking backwards frees the body first.
	for (auto it = rids.rbegin(); it != rids.rend(); ++it)
		server->free(*it);
	server->free(space);
	server->finish();
	memdelete(server);
}

} // namespace
