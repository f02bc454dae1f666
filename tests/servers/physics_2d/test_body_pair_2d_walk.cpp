// The contact pairs' walk of a thread (what the solver asks the memory for
// ahead) is shared by every space the thread steps and outlives the pairs it
// names: a pile stepped beside another space whose bodies are freed and made
// again between steps, and beside a pair solved on its own, ends bit for bit
// where the same pile stepped alone does.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/body_pair_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/support/physics_2d_piles.h"

namespace {

typedef Physics2DServer PS;

const float DT = 1.0f / 60;
const int STEPS = 150;

struct Server {
	Physics2DServerSW *server;
	std::vector<RID> owned;

	Server() {
		server = memnew(Physics2DServerSW);
		server->init();
	}
	~Server() {
		for (auto it = owned.rbegin(); it != owned.rend(); ++it)
			server->free(*it);
		server->finish();
		memdelete(server);
	}

	RID space() {
		RID s = server->space_create();
		owned.push_back(s);
		server->space_set_active(s, true);
		server->area_set_param(s, PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		server->area_set_param(s, PS::AREA_PARAM_GRAVITY, 98);
		return s;
	}

	RID body(RID p_space, const PileBody &p_body) {
		RID shape = server->shape_create(p_body.circle ? PS::SHAPE_CIRCLE : PS::SHAPE_RECTANGLE);
		owned.push_back(shape);
		server->shape_set_data(shape, p_body.circle ? Variant(p_body.hx) : Variant(Vector2(p_body.hx, p_body.hy)));
		RID b = server->body_create(p_body.is_static ? PS::BODY_MODE_STATIC : PS::BODY_MODE_RIGID);
		server->body_set_space(b, p_space);
		server->body_add_shape(b, shape);
		server->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32(p_body.angle, Vector2(p_body.x, p_body.y)));
		return b;
	}

	std::vector<RID> build(RID p_space, const PileScene &p_scene) {
		std::vector<RID> bodies;
		for (const PileBody &pb : p_scene.bodies) {
			bodies.push_back(body(p_space, pb));
			owned.push_back(bodies.back());
		}
		return bodies;
	}

	void frame() {
		server->sync();
		server->flush_queries();
		server->step(DT);
	}

	/* Every body's transform and velocities, as bits. */
	std::vector<uint32_t> state(const std::vector<RID> &p_bodies) const {
		std::vector<uint32_t> out;
		auto put = [&out](real_t p_value) {
			uint32_t bits;
			std::memcpy(&bits, &p_value, sizeof(bits));
			out.push_back(bits);
		};
		for (RID b : p_bodies) {
			Matrix32 xform = server->body_get_state(b, PS::BODY_STATE_TRANSFORM);
			Vector2 v = server->body_get_state(b, PS::BODY_STATE_LINEAR_VELOCITY);
			for (int i = 0; i < 3; i++) {
				put(xform.elements[i].x);
				put(xform.elements[i].y);
			}
			put(v.x);
			put(v.y);
			put(real_t(server->body_get_state(b, PS::BODY_STATE_ANGULAR_VELOCITY)));
		}
		return out;
	}
};

/* Boxes and circles in turn, poured into a small bin. */
PileScene mixed_pile() {
	PileScene scene = pile_poured(false, 120, 10);
	int k = 0;
	for (PileBody &b : scene.bodies) {
		if (!b.is_static && (k++ % 2)) {
			b.circle = true;
			b.angle = 0;
		}
	}
	return scene;
}

std::vector<uint32_t> pile_alone() {
	Server s;
	RID space = s.space();
	std::vector<RID> bodies = s.build(space, mixed_pile());
	for (int i = 0; i < STEPS; i++)
		s.frame();
	return s.state(bodies);
}

} // namespace

TEST(BodyPair2DWalk, PileEndsAsAloneBesideASpaceWhosePairsComeAndGo) {
	const std::vector<uint32_t> alone = pile_alone();
	ASSERT_FALSE(alone.empty());

	Server s;
	RID space = s.space();
	std::vector<RID> bodies = s.build(space, mixed_pile());
	// The other space: a pile of its own, every body of which is freed and
	// made again every few steps, so that the walk names pairs gone since.
	RID other_space = s.space();
	const PileScene other = pile_poured(true, 80, 8);
	std::vector<RID> others;
	for (int i = 0; i < STEPS; i++) {
		if (i % 7 == 0) {
			for (RID b : others)
				s.server->free(b);
			others.clear();
			for (const PileBody &pb : other.bodies)
				others.push_back(s.body(other_space, pb));
		}
		if (i % 11 == 5) {
			// A pair set up and solved outside any step, as a tool may.
			Body2DSW *a = s.server->body_owner.get(others[3]);
			Body2DSW *b = s.server->body_owner.get(others[4]);
			BodyPair2DSW pair(a, 0, b, 0);
			if (pair.setup(DT))
				pair.solve(DT);
		}
		s.frame();
	}
	for (RID b : others)
		s.server->free(b);
	EXPECT_EQ(s.state(bodies), alone);
}
