// 2D bodies beside Box2D's b2World with the same gravity, damping and step:
// free fall follows the same semi-implicit Euler; damping differs by the
// documented form (ours scales by 1 - dt d before gravity is added, Box2D
// divides by 1 + dt d after), so each is checked against its own closed form
// and the two against the bound of that difference; and a body at rest falls
// asleep after the same half second (ours strictly above it, Box2D at it).
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>

#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/physics_2d/step_2d_sw.h"

namespace {

typedef Physics2DServer PS;

const float DT = 1.0f / 60;

struct Pair {
	Space2DSW space;
	Area2DSW default_area;
	Body2DSW body;
	Step2DSW step;
	b2World world;
	b2Body *peer = nullptr;

	Pair(float p_gravity, float p_damp, const Vector2 &p_velocity)
	    : world(b2Vec2(0, p_gravity)) {
		space.set_default_area(&default_area);
		default_area.set_space(&space);
		default_area.set_param(PS::AREA_PARAM_GRAVITY, p_gravity);
		default_area.set_param(PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		default_area.set_param(PS::AREA_PARAM_LINEAR_DAMP, p_damp);
		default_area.set_param(PS::AREA_PARAM_ANGULAR_DAMP, 0.0);
		body.set_space(&space);
		body.set_linear_velocity(p_velocity);

		b2BodyDef def;
		def.type = b2_dynamicBody;
		def.linearDamping = p_damp;
		def.linearVelocity = b2Vec2(p_velocity.x, p_velocity.y);
		peer = world.CreateBody(&def);
		b2CircleShape circle;
		circle.m_radius = 0.5f;
		b2FixtureDef fixture;
		fixture.shape = &circle;
		fixture.density = 1.0f / (b2_pi * 0.25f); // mass 1, as ours
		peer->CreateFixture(&fixture);
	}
	void advance() {
		step.step(&space, DT, 8);
		world.Step(DT, 8, 3);
	}
	~Pair() {
		body.set_space(nullptr);
		default_area.set_space(nullptr);
		space.set_default_area(nullptr);
	}
};

double rel(double p_a, double p_b) {
	return std::fabs(p_a - p_b) / std::fmax(1.0, std::fabs(p_b));
}

} // namespace

TEST(Body2DSWPeers, FreeFallMatchesBox2D) {
	Pair p(9.8f, 0, Vector2(1.5f, -2)); // under Box2D's 2 units per step cap
	for (int i = 0; i < 120; i++) {
		p.advance();
		SCOPED_TRACE(i);
		Vector2 pos = p.body.get_transform().get_origin();
		b2Vec2 peer = p.peer->GetPosition();
		ASSERT_LT(rel(pos.x, peer.x), 1e-4);
		ASSERT_LT(rel(pos.y, peer.y), 1e-4);
		ASSERT_LT(rel(p.body.get_linear_velocity().y, p.peer->GetLinearVelocity().y), 1e-4);
	}
}

TEST(Body2DSWPeers, DampingDiffersByTheDocumentedForm) {
	const float damp = 0.5f;
	Pair p(0, damp, Vector2(30, 0));
	double ours = 30, theirs = 30;
	for (int i = 0; i < 120; i++) {
		p.advance();
		ours *= 1 - double(DT) * damp;
		theirs /= 1 + double(DT) * damp;
	}
	EXPECT_LT(rel(p.body.get_linear_velocity().x, ours), 1e-4);
	EXPECT_LT(rel(p.peer->GetLinearVelocity().x, theirs), 1e-4);
	// Per step the factors differ by (dt d)^2 / (1 + dt d); over n steps the
	// velocities by about n (dt d)^2.
	double bound = 120 * std::pow(double(DT) * damp, 2) * 1.1;
	double diff = rel(p.body.get_linear_velocity().x, p.peer->GetLinearVelocity().x);
	EXPECT_LT(diff, bound);
	EXPECT_GT(diff, bound / 4); // the difference is real, not rounding
}

TEST(Body2DSWPeers, SleepTimingMatchesBox2D) {
	Pair p(0, 0, Vector2());
	p.body.set_state(PS::BODY_STATE_CAN_SLEEP, true);
	int ours = -1, theirs = -1;
	for (int i = 1; i <= 120 && (ours < 0 || theirs < 0); i++) {
		p.advance();
		if (ours < 0 && !p.body.is_active())
			ours = i;
		if (theirs < 0 && !p.peer->IsAwake())
			theirs = i;
	}
	// Half a second of rest at 60 steps a second: Box2D sleeps at 0.5 s,
	// ours once the still time is above it.
	EXPECT_EQ(theirs, 30);
	EXPECT_GE(ours, theirs);
	EXPECT_LE(ours, theirs + 1);
}
