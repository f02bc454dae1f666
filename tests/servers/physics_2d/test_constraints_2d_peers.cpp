// 2D contacts and joints beside the outside peers, behaviour rather than
// bits, with the same shapes, masses, friction, restitution and step (1/60,
// 8 velocity iterations; Box2D 3 position iterations, sleeping off): against
// Box2D's b2World the rebound height of a ball, whether a box on a slope
// sticks or slides and how far, the depth a resting box keeps and a 10-row
// pyramid that stands; against Chipmunk the pendulum period of a pin and a
// cpPivotJoint, the slide range of a groove and a cpGrooveJoint, and the
// period and decay of a damped spring and a cpDampedSpring. Metre scale:
// our space's contact distances are set to match Box2D's slop. Friction
// combines as the product here and as the geometric mean in Box2D, so each
// side gets the values that give the same pair friction.
#include <gtest/gtest.h>

#include <box2d/box2d.h>
#include <chipmunk/chipmunk.h>

#include <cmath>
#include <functional>
#include <vector>

#include "servers/physics_2d/joints_2d_sw.h"
#include "tests/servers/physics_2d/scene_2d_test_helpers.h"

namespace {

typedef Physics2DServer PS;

const float DT = 1.0f / 60;
const float G = 9.8f;

/* Our world at metre scale: contact distances as Box2D's linear slop. */
struct MetreScene : Scene2D {
	explicit MetreScene(float p_gravity = G)
	    : Scene2D(p_gravity) {
		space.set_param(PS::SPACE_PARAM_CONTACT_RECYCLE_RADIUS, 0.01f);
		space.set_param(PS::SPACE_PARAM_CONTACT_MAX_SEPARATION, 0.015f);
		space.set_param(PS::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION, 0.005f);
	}
};

struct Box2DWorld {
	b2World world{ b2Vec2(0, G) };
	Box2DWorld() { world.SetAllowSleeping(false); }
	b2Body *add(b2BodyType p_type, const b2Shape &p_shape, const b2Vec2 &p_pos, float p_angle, float p_friction, float p_restitution, float p_mass = 1) {
		b2BodyDef def;
		def.type = p_type;
		def.position = p_pos;
		def.angle = p_angle;
		b2Body *b = world.CreateBody(&def);
		b2FixtureDef fixture;
		fixture.shape = &p_shape;
		fixture.friction = p_friction;
		fixture.restitution = p_restitution;
		fixture.density = 1;
		b2Fixture *f = b->CreateFixture(&fixture);
		if (p_type == b2_dynamicBody) {
			b2MassData md;
			f->GetMassData(&md);
			f->SetDensity(p_mass / md.mass);
			b->ResetMassData();
		}
		return b;
	}
	void step() { world.Step(DT, 8, 3); }
};

b2PolygonShape b2_box(float p_hx, float p_hy) {
	b2PolygonShape s;
	s.SetAsBox(p_hx, p_hy);
	return s;
}

b2CircleShape b2_circle(float p_radius) {
	b2CircleShape s;
	s.m_radius = p_radius;
	return s;
}

/* The Box2D angle of our rotation: the angle of its x axis. */
float b2_angle_of(const Matrix32 &p_xform) {
	Vector2 x = p_xform.elements[0];
	return std::atan2(x.y, x.x);
}

/* The height of the first rebound over the drop height, from samples of a
 * falling ball's height above the floor and its downward speed. */
double rebound_ratio(const std::function<void(double &, double &)> &p_step, double p_drop) {
	bool rising = false;
	double top = 0;
	for (int i = 0; i < 900; i++) {
		double height, down_speed;
		p_step(height, down_speed);
		if (down_speed < 0)
			rising = true;
		if (rising) {
			top = std::fmax(top, height);
			if (down_speed > 0)
				break;
		}
	}
	return top / p_drop;
}

double crossing_period(const std::vector<double> &p_samples, double p_dt) {
	std::vector<double> times;
	for (size_t i = 1; i < p_samples.size(); i++) {
		double a = p_samples[i - 1], b = p_samples[i];
		if (a < 0 && b >= 0)
			times.push_back((i - 1 + a / (a - b)) * p_dt);
	}
	return times.size() < 2 ? 0 : (times.back() - times.front()) / (times.size() - 1);
}

/* Mean ratio of successive maxima of a decaying oscillation. */
double peak_decay(const std::vector<double> &p_samples) {
	std::vector<double> peaks;
	for (size_t i = 1; i + 1 < p_samples.size(); i++)
		if (p_samples[i] > p_samples[i - 1] && p_samples[i] >= p_samples[i + 1])
			peaks.push_back(p_samples[i]);
	return peaks.size() < 2 ? 0 : std::pow(peaks.back() / peaks.front(), 1.0 / (peaks.size() - 1));
}

} // namespace

TEST(Constraints2DPeers, BounceHeightAgainstBox2D) {
	for (float bounce : { 0.5f, 0.8f }) {
		SCOPED_TRACE(bounce);
		const float radius = 0.25f, drop = 12;
		MetreScene ours;
		ours.body(PS::BODY_MODE_STATIC, ours.box(Vector2(20, 1)), Vector2(0, 1));
		Body2DSW *ball = ours.body(PS::BODY_MODE_RIGID, ours.circle(radius), Vector2(0, -radius - drop));
		ball->set_param(PS::BODY_PARAM_BOUNCE, bounce);
		double our_ratio = rebound_ratio([&](double &r_height, double &r_down) {
			ours.run(1);
			r_height = -radius - Scene2D::position(ball).y;
			r_down = ball->get_linear_velocity().y;
		},
		        drop);

		Box2DWorld peer;
		peer.add(b2_staticBody, b2_box(20, 1), b2Vec2(0, 1), 0, 0.6f, 0);
		b2Body *peer_ball = peer.add(b2_dynamicBody, b2_circle(radius), b2Vec2(0, -radius - drop), 0, 0.6f, bounce);
		double peer_ratio = rebound_ratio([&](double &r_height, double &r_down) {
			peer.step();
			r_height = -radius - peer_ball->GetPosition().y;
			r_down = peer_ball->GetLinearVelocity().y;
		},
		        drop);

		// Box2D catches the impact at its time (a dynamic body against a
		// static one); we resolve it at the step that finds the overlap, up
		// to one step's fall deeper, which shows at this scale.
		EXPECT_NEAR(our_ratio, peer_ratio, 0.05 * peer_ratio) << "Box2D " << peer_ratio;
	}
}

TEST(Constraints2DPeers, SlopeAgainstBox2D) {
	const struct {
		float degrees, friction;
	} rows[] = { { 20, 0.5f }, { 30, 0.5f }, { 30, 0.7f }, { 40, 0.7f }, { 25, 0.45f } };
	for (const auto &row : rows) {
		SCOPED_TRACE(testing::Message() << row.degrees << " degrees, friction " << row.friction);
		float angle = row.degrees * Math_PI / 180;
		Matrix32 slope(angle, Vector2(0, 0));
		Vector2 start = slope.xform(Vector2(0, -1.5001f));

		MetreScene ours;
		ours.body(PS::BODY_MODE_STATIC, ours.box(Vector2(30, 1)), slope);
		Body2DSW *box = ours.body(PS::BODY_MODE_RIGID, ours.box(Vector2(0.5f, 0.5f)), Matrix32(angle, start));
		box->set_param(PS::BODY_PARAM_FRICTION, row.friction);
		ours.run(120);
		double our_moved = (Scene2D::position(box) - start).length();

		Box2DWorld peer;
		float a = b2_angle_of(slope);
		peer.add(b2_staticBody, b2_box(30, 1), b2Vec2(0, 0), a, 1, 0);
		b2Body *peer_box = peer.add(b2_dynamicBody, b2_box(0.5f, 0.5f), b2Vec2(start.x, start.y), a, row.friction * row.friction, 0);
		for (int i = 0; i < 120; i++)
			peer.step();
		b2Vec2 p = peer_box->GetPosition();
		double peer_moved = std::hypot(p.x - start.x, p.y - start.y);

		bool slides = std::tan(angle) > row.friction;
		EXPECT_EQ(our_moved > 0.05, slides) << our_moved;
		EXPECT_EQ(peer_moved > 0.05, slides) << peer_moved;
		if (slides) {
			EXPECT_NEAR(our_moved, peer_moved, 0.05 * peer_moved);
		}
	}
}

TEST(Constraints2DPeers, RestingDepthAgainstBox2D) {
	MetreScene ours;
	ours.body(PS::BODY_MODE_STATIC, ours.box(Vector2(20, 1)), Vector2(0, 1));
	Body2DSW *box = ours.body(PS::BODY_MODE_RIGID, ours.box(Vector2(0.5f, 0.5f)), Vector2(0, -0.5f));
	ours.run(120);
	double our_depth = Scene2D::position(box).y + 0.5;

	Box2DWorld peer;
	peer.add(b2_staticBody, b2_box(20, 1), b2Vec2(0, 1), 0, 0.6f, 0);
	b2Body *peer_box = peer.add(b2_dynamicBody, b2_box(0.5f, 0.5f), b2Vec2(0, -0.5f), 0, 0.6f, 0);
	for (int i = 0; i < 120; i++)
		peer.step();
	// Box2D's polygons carry a skin each: depth counts from the skins.
	double peer_depth = peer_box->GetPosition().y + 0.5 + 2 * b2_polygonRadius;

	// Each keeps about its allowed depth (ours 0.005, Box2D's slop 0.005).
	EXPECT_GT(our_depth, 0);
	EXPECT_LT(our_depth, 2 * 0.005);
	EXPECT_GT(peer_depth, 0);
	EXPECT_NEAR(our_depth, peer_depth, 0.005) << "Box2D " << peer_depth;
	EXPECT_LT(box->get_linear_velocity().length(), 0.01f);
}

/* Ten rows of unit boxes on the ground stand for ten seconds in both: no
 * box has moved by a third of its size (each settles by its skins and the
 * allowed depth). */
TEST(Constraints2DPeers, PyramidStandsAgainstBox2D) {
	const int rows = 10;
	const float friction = 0.6f;
	MetreScene ours;
	Box2DWorld peer;
	Body2DSW *ground = ours.body(PS::BODY_MODE_STATIC, ours.box(Vector2(40, 1)), Vector2(0, 1));
	ground->set_param(PS::BODY_PARAM_FRICTION, std::sqrt(friction));
	peer.add(b2_staticBody, b2_box(40, 1), b2Vec2(0, 1), 0, friction, 0);
	std::vector<Body2DSW *> our_boxes;
	std::vector<b2Body *> peer_boxes;
	std::vector<Vector2> starts;
	Shape2DSW *unit = ours.box(Vector2(0.5f, 0.5f));
	for (int i = 0; i < rows; i++) {
		for (int j = 0; j < rows - i; j++) {
			Vector2 pos((j - (rows - i - 1) * 0.5f) * 1.0f, -0.5f - i * 1.0f);
			starts.push_back(pos);
			our_boxes.push_back(ours.body(PS::BODY_MODE_RIGID, unit, pos));
			our_boxes.back()->set_param(PS::BODY_PARAM_FRICTION, std::sqrt(friction));
			peer_boxes.push_back(peer.add(b2_dynamicBody, b2_box(0.5f, 0.5f), b2Vec2(pos.x, pos.y), 0, friction, 0));
		}
	}
	for (int i = 0; i < 600; i++) {
		ours.run(1);
		peer.step();
	}
	double our_drift = 0, peer_drift = 0;
	for (size_t i = 0; i < starts.size(); i++) {
		our_drift = std::fmax(our_drift, (Scene2D::position(our_boxes[i]) - starts[i]).length());
		b2Vec2 p = peer_boxes[i]->GetPosition();
		peer_drift = std::fmax(peer_drift, std::hypot(p.x - starts[i].x, p.y - starts[i].y));
	}
	EXPECT_LT(our_drift, 0.3) << "Box2D " << peer_drift;
	EXPECT_LT(peer_drift, 0.3);
}

namespace {

struct ChipmunkSpace {
	cpSpace *space = cpSpaceNew();
	std::vector<cpBody *> bodies;
	std::vector<cpShape *> shapes;
	std::vector<cpConstraint *> constraints;

	explicit ChipmunkSpace(double p_gravity) {
		cpSpaceSetGravity(space, cpv(0, p_gravity));
		cpSpaceSetIterations(space, 8);
	}
	~ChipmunkSpace() {
		for (cpConstraint *c : constraints) {
			cpSpaceRemoveConstraint(space, c);
			cpConstraintFree(c);
		}
		for (cpShape *s : shapes) {
			cpSpaceRemoveShape(space, s);
			cpShapeFree(s);
		}
		for (cpBody *b : bodies) {
			cpSpaceRemoveBody(space, b);
			cpBodyFree(b);
		}
		cpSpaceFree(space);
	}
	cpBody *ball(double p_radius, const Vector2 &p_pos) {
		cpBody *b = cpSpaceAddBody(space, cpBodyNew(1, cpMomentForCircle(1, 0, p_radius, cpvzero)));
		cpBodySetPosition(b, cpv(p_pos.x, p_pos.y));
		bodies.push_back(b);
		shapes.push_back(cpSpaceAddShape(space, cpCircleShapeNew(b, p_radius, cpvzero)));
		return b;
	}
	void add(cpConstraint *p_constraint) { constraints.push_back(cpSpaceAddConstraint(space, p_constraint)); }
	void step() { cpSpaceStep(space, DT); }
};

} // namespace

TEST(Constraints2DPeers, PinAgainstChipmunkPivot) {
	const float length = 2, angle = 0.2f, radius = 0.05f;
	Vector2 start(length * std::sin(angle), length * std::cos(angle));
	MetreScene ours;
	Body2DSW *bob = ours.body(PS::BODY_MODE_RIGID, ours.circle(radius), start);
	PinJoint2DSW pin(Vector2(0, 0), bob);
	ChipmunkSpace peer(G);
	cpBody *peer_bob = peer.ball(radius, start);
	peer.add(cpPivotJointNew(cpSpaceGetStaticBody(peer.space), peer_bob, cpvzero));
	std::vector<double> our_x, peer_x;
	for (int i = 0; i < 900; i++) {
		ours.run(1);
		peer.step();
		our_x.push_back(Scene2D::position(bob).x);
		peer_x.push_back(cpBodyGetPosition(peer_bob).x);
	}
	double our_period = crossing_period(our_x, DT), peer_period = crossing_period(peer_x, DT);
	ASSERT_GT(peer_period, 0);
	EXPECT_NEAR(our_period, peer_period, 0.01 * peer_period);
}

TEST(Constraints2DPeers, GrooveAgainstChipmunk) {
	for (float speed : { 3.0f, -3.0f }) {
		SCOPED_TRACE(speed);
		MetreScene ours;
		Body2DSW *rail = ours.body(PS::BODY_MODE_STATIC, nullptr, Vector2(0, 0));
		Body2DSW *slider = ours.body(PS::BODY_MODE_RIGID, ours.circle(0.05f), Vector2(1, 0));
		GrooveJoint2DSW groove(Vector2(0, 0), Vector2(2, 0), Vector2(1, 0), rail, slider);
		slider->set_linear_velocity(Vector2(speed, 0));
		ChipmunkSpace peer(G);
		cpBody *peer_slider = peer.ball(0.05, Vector2(1, 0));
		peer.add(cpGrooveJointNew(cpSpaceGetStaticBody(peer.space), peer_slider, cpv(0, 0), cpv(2, 0), cpvzero));
		cpBodySetVelocity(peer_slider, cpv(speed, 0));
		double ours_low = 1e10, ours_high = -1e10, peer_low = 1e10, peer_high = -1e10;
		for (int i = 0; i < 120; i++) {
			ours.run(1);
			peer.step();
			ours_low = std::fmin(ours_low, Scene2D::position(slider).x);
			ours_high = std::fmax(ours_high, Scene2D::position(slider).x);
			peer_low = std::fmin(peer_low, cpBodyGetPosition(peer_slider).x);
			peer_high = std::fmax(peer_high, cpBodyGetPosition(peer_slider).x);
		}
		// The groove corrects a position error by a fixed 0.001 of it per
		// step, Chipmunk by its error bias: an end is overrun by up to one
		// step's travel (0.05 here) and stays overrun.
		EXPECT_NEAR(ours_low, peer_low, 0.06);
		EXPECT_NEAR(ours_high, peer_high, 0.06);
		EXPECT_NEAR(Scene2D::position(slider).x, cpBodyGetPosition(peer_slider).x, 0.06);
		EXPECT_NEAR(Scene2D::position(slider).y, cpBodyGetPosition(peer_slider).y, 0.02);
	}
}

TEST(Constraints2DPeers, DampedSpringAgainstChipmunk) {
	const float stiffness = 20, damping = 0.5f;
	MetreScene ours(0);
	Body2DSW *anchor = ours.body(PS::BODY_MODE_STATIC, nullptr, Vector2(0, 0));
	Body2DSW *weight = ours.body(PS::BODY_MODE_RIGID, ours.circle(0.05f), Vector2(0, 1));
	DampedSpringJoint2DSW spring(Vector2(0, 0), Vector2(0, 1), anchor, weight);
	spring.set_param(PS::DAMPED_STRING_STIFFNESS, stiffness);
	spring.set_param(PS::DAMPED_STRING_DAMPING, damping);
	weight->set_state(PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(0, 1.2f)));
	ChipmunkSpace peer(0);
	cpBody *peer_weight = peer.ball(0.05, Vector2(0, 1.2f));
	peer.add(cpDampedSpringNew(cpSpaceGetStaticBody(peer.space), peer_weight, cpvzero, cpvzero, 1, stiffness, damping));
	std::vector<double> our_y, peer_y;
	for (int i = 0; i < 600; i++) {
		ours.run(1);
		peer.step();
		our_y.push_back(Scene2D::position(weight).y - 1);
		peer_y.push_back(cpBodyGetPosition(peer_weight).y - 1);
	}
	double peer_period = crossing_period(peer_y, DT), peer_rate = peak_decay(peer_y);
	ASSERT_GT(peer_period, 0);
	EXPECT_NEAR(crossing_period(our_y, DT), peer_period, 0.05 * peer_period);
	EXPECT_NEAR(peak_decay(our_y), peer_rate, 0.05 * peer_rate);
}
