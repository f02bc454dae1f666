/* Rigid bodies and 2D joints from a .tscn over the real 2D physics server:
 * a box falls onto a static floor, comes to rest and is reported entering
 * once by its contact monitor; a ball bounces back to the height its bounce
 * gives; a pin joint holds a pendulum swinging with the small-angle period; a
 * damped spring settles at its rest length; an area that replaces gravity
 * blows a falling ball aside; a KX script drives a body through the direct
 * state in "_integrate_forces". Bodies freed inside their own step, in a
 * contact handler and under a joint end cleanly. The scene and its scripts
 * live in tests/scene/2d/rigid_body_scene. Box2D 2.4.1 runs the same
 * geometry as the outside peer (different solvers, loose tolerances). */
#include <gtest/gtest.h>

#include <box2d/box2d.h>
#include <cmath>

#include "scene/2d/joints_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

const float STEP = 1.0f / 60;
const float GRAVITY = 98; // the project's default 2D gravity
// Box2D is tuned for units of about a metre (it caps a step's travel at 2 and
// keeps a skin of 0.01), so the peer runs the scene at a tenth of its size
// and every length read back is scaled up again.
const float SCALE = 10;

b2Vec2 to_b2(float p_x, float p_y) {
	return b2Vec2(p_x / SCALE, p_y / SCALE);
}

class KXRigidBodySceneTest : public KXSceneTest {
protected:
	SceneTree *tree = nullptr;
	Node *main = nullptr;
	Ref<PackedScene> scene; // kept, as a game keeps it: a script freeing its own node must outlive the call

	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/2d/rigid_body_scene", { "rigid_body_scene.tscn", "rigid_body_scene.kx", "pusher.kx" });
		scene = ResourceLoader::load("res://rigid_body_scene.tscn");
		ASSERT_TRUE(scene.is_valid());
		tree = memnew(SceneTree);
		tree->init();
		main = scene->instance(false);
		ASSERT_NE(main, nullptr);
		tree->get_root()->add_child(main);
	}
	void TearDown() override {
		if (tree) {
			tree->finish();
			memdelete(tree);
		}
		scene.unref();
		KXSceneTest::TearDown();
	}
	/* The main loop's order: the query flush, the tree's fixed step, the space's step. */
	void run(int p_steps) {
		Physics2DServer *ps = Physics2DServer::get_singleton();
		for (int i = 0; i < p_steps; i++) {
			ps->flush_queries();
			tree->iteration(STEP);
			ps->step(STEP);
			MessageQueue::get_singleton()->flush();
		}
	}
	RigidBody2D *rigid(const char *p_name) {
		Node *n = main->has_node(NodePath(p_name)) ? main->get_node(NodePath(p_name)) : nullptr;
		return n ? n->cast_to<RigidBody2D>() : nullptr;
	}
	int count(const char *p_var) { return int(main->get(p_var)); }
};

/* A Box2D world with the scene's floor (top at y = 90) and y pointing down. */
struct Box2DWorld {
	b2World world{ to_b2(0, GRAVITY) };
	b2Body *floor = nullptr;

	Box2DWorld() {
		b2BodyDef def;
		def.position = to_b2(0, 100);
		floor = world.CreateBody(&def);
		b2PolygonShape box;
		box.SetAsBox(5000 / SCALE, 10 / SCALE);
		floor->CreateFixture(&box, 0);
	}
	b2Body *dynamic(float p_x, float p_y, const b2Shape &p_shape, float p_restitution = 0) {
		b2BodyDef def;
		def.type = b2_dynamicBody;
		def.position = to_b2(p_x, p_y);
		b2Body *body = world.CreateBody(&def);
		b2FixtureDef fixture;
		fixture.shape = &p_shape;
		fixture.density = 1;
		fixture.restitution = p_restitution;
		body->CreateFixture(&fixture);
		return body;
	}
	/* The mass the engine gives every body: 1. */
	static void unit_mass(b2Body *p_body) {
		b2MassData mass;
		p_body->GetMassData(&mass);
		const float scale = 1 / mass.mass;
		mass.mass = 1;
		mass.I *= scale;
		p_body->SetMassData(&mass);
	}
	void run(int p_steps) {
		for (int i = 0; i < p_steps; i++)
			world.Step(STEP, 8, 3);
	}
};

/* The mean time between upward zero crossings of x - p_center over two periods. */
template <class Sample>
float period_of(Sample p_sample, float p_center, int p_max_steps) {
	float previous = p_sample() - p_center;
	std::vector<float> crossings;
	for (int i = 1; i < p_max_steps && crossings.size() < 3; i++) {
		const float x = p_sample() - p_center;
		if (previous < 0 && x >= 0)
			crossings.push_back((i - 1 + previous / (previous - x)) * STEP);
		previous = x;
	}
	return crossings.size() == 3 ? (crossings[2] - crossings[0]) / 2 : -1;
}

} // namespace

TEST_F(KXRigidBodySceneTest, TheBoxComesToRestOnTheFloorAndEntersOnce) {
	ReportCapture reports;
	ASSERT_TRUE(rigid("Box"));
	run(240);
	const Vector2 pos = rigid("Box")->get_global_pos();
	EXPECT_EQ(count("box_enters"), 1);
	EXPECT_EQ(count("box_exits"), 0);
	Array colliding = rigid("Box")->get_colliding_bodies();
	ASSERT_EQ(colliding.size(), 1);
	EXPECT_EQ((Object *)colliding[0], main->get_node(NodePath("Floor")));
	EXPECT_LT(rigid("Box")->get_linear_velocity().length(), 1);

	Box2DWorld peer;
	b2PolygonShape shape;
	shape.SetAsBox(10 / SCALE, 10 / SCALE);
	b2Body *box = peer.dynamic(0, 0, shape);
	peer.run(240);
	// Both solvers let a resting body sink a little into the floor: ours about 0.3.
	const Vector2 theirs(box->GetPosition().x * SCALE, box->GetPosition().y * SCALE);
	EXPECT_NEAR(pos.x, theirs.x, 1e-2);
	EXPECT_NEAR(pos.y, theirs.y, 0.5) << "Box2D rests at " << theirs.y;
	EXPECT_NEAR(pos.y, 80, 0.5);
	EXPECT_TRUE(reports.empty()) << reports.texts()[0];
}

TEST_F(KXRigidBodySceneTest, TheBallBouncesToTheHeightItsBounceGives) {
	RigidBody2D *ball = rigid("Ball");
	ASSERT_TRUE(ball);
	// The apex after the first bounce: the lowest y once the ball moved up.
	auto apex = [](auto p_y, auto p_vy, int p_steps) {
		bool bounced = false;
		float top = 1e9;
		for (int i = 0; i < p_steps; i++) {
			const float y = p_y(), vy = p_vy();
			if (vy < 0)
				bounced = true;
			if (bounced) {
				if (vy > 0)
					break;
				top = std::min(top, y);
			}
		}
		return top;
	};
	const float ours = apex([&] { run(1); return ball->get_global_pos().y; }, [&] { return ball->get_linear_velocity().y; }, 600);

	Box2DWorld peer;
	b2CircleShape circle;
	circle.m_radius = 10 / SCALE;
	b2Body *peer_ball = peer.dynamic(1000, -100, circle, 0.5f);
	const float theirs = apex([&] { peer.run(1); return peer_ball->GetPosition().y * SCALE; }, [&] { return peer_ball->GetLinearVelocity().y; }, 600);

	// Dropped 180 to the floor; restitution 0.5 gives back a quarter of the height.
	const float rest_y = 80;
	const float ours_height = rest_y - ours, theirs_height = rest_y - theirs;
	EXPECT_NEAR(ours_height, 45, 45 * 0.1);
	EXPECT_NEAR(ours_height, theirs_height, theirs_height * 0.05) << "Box2D rises " << theirs_height;
}

TEST_F(KXRigidBodySceneTest, APinnedPendulumSwingsWithTheSmallAnglePeriod) {
	RigidBody2D *bob = rigid("Bob");
	ASSERT_TRUE(bob);
	const float expected = 2 * Math_PI * std::sqrt(100.0f / GRAVITY);
	const float ours = period_of([&] { run(1); return bob->get_global_pos().x; }, 2000, 1200);
	EXPECT_NEAR(ours, expected, expected * 0.02);

	Box2DWorld peer;
	b2BodyDef pivot_def;
	pivot_def.position = to_b2(2000, -300);
	b2Body *pivot = peer.world.CreateBody(&pivot_def);
	b2CircleShape small;
	small.m_radius = 2 / SCALE;
	b2Body *peer_bob = peer.dynamic(2008.7156f, -200.3805f, small);
	b2RevoluteJointDef pin;
	pin.Initialize(pivot, peer_bob, to_b2(2000, -300));
	peer.world.CreateJoint(&pin);
	const float theirs = period_of([&] { peer.run(1); return peer_bob->GetPosition().x * SCALE; }, 2000, 1200);
	EXPECT_NEAR(ours, theirs, theirs * 0.02) << "Box2D swings in " << theirs;
}

TEST_F(KXRigidBodySceneTest, ADampedSpringSettlesAtItsRestLength) {
	RigidBody2D *weight = rigid("Weight");
	ASSERT_TRUE(weight);
	// Stored unable to sleep: creeping the last fraction toward its rest it
	// would fall asleep a little short of it.
	ASSERT_FALSE(weight->is_able_to_sleep());
	run(1200);
	const float ours = weight->get_global_pos().distance_to(Vector2(3000, -300));
	EXPECT_NEAR(ours, 50, 0.1);

	Box2DWorld peer;
	b2BodyDef anchor_def;
	anchor_def.position = to_b2(3000, -300);
	b2Body *anchor = peer.world.CreateBody(&anchor_def);
	b2CircleShape small;
	small.m_radius = 2 / SCALE;
	b2Body *peer_weight = peer.dynamic(3000, -220, small);
	peer_weight->SetGravityScale(0);
	Box2DWorld::unit_mass(peer_weight);
	b2DistanceJointDef spring;
	spring.Initialize(anchor, peer_weight, anchor->GetPosition(), peer_weight->GetPosition());
	spring.length = 50 / SCALE;
	spring.minLength = 0;
	spring.maxLength = 1000 / SCALE;
	spring.stiffness = 20;
	spring.damping = 1;
	peer.world.CreateJoint(&spring);
	peer.run(1200);
	const float theirs = (peer_weight->GetPosition() - anchor->GetPosition()).Length() * SCALE;
	EXPECT_NEAR(ours, theirs, 1e-2) << "Box2D settles at " << theirs;
}

TEST_F(KXRigidBodySceneTest, AnAreaReplacingGravityBlowsAFallingBallAside) {
	RigidBody2D *drop = rigid("Drop");
	ASSERT_TRUE(drop);
	run(300);
	// It crossed the area's 100 units and was pushed right while inside; it lands on the floor.
	EXPECT_GT(drop->get_global_pos().x, 4010);
	EXPECT_GT(drop->get_linear_velocity().x, 10);
	EXPECT_NEAR(drop->get_global_pos().y, 80, 1);
}

TEST_F(KXRigidBodySceneTest, AScriptDrivesTheBodyThroughTheDirectState) {
	RigidBody2D *pusher = rigid("Pusher");
	ASSERT_TRUE(pusher);
	run(60);
	// The first step's state is delivered at the second flush, and so on.
	EXPECT_EQ(int(pusher->get("steps")), 59);
	// The server integrates no force here. The node holds the state of the 59th step: the
	// first moved nothing, the 58 after it went at the velocity written the step before; no fall.
	EXPECT_NEAR(pusher->get_global_pos().x, 5029, 1e-3);
	EXPECT_NEAR(pusher->get_global_pos().y, -500, 1e-3);
	EXPECT_EQ(pusher->get_linear_velocity(), Vector2(30, 0));
	EXPECT_FLOAT_EQ(pusher->get_angular_velocity(), 1.5);
}

TEST_F(KXRigidBodySceneTest, BodiesFreedInTheirOwnStepOrUnderAJointEndCleanly) {
	ReportCapture reports;
	rigid("Pusher")->set("free_at", 5);
	main->set("free_box_on_enter", true);
	run(200);
	EXPECT_EQ(rigid("Pusher"), nullptr);
	EXPECT_EQ(rigid("Box"), nullptr);
	EXPECT_EQ(count("box_enters"), 1);

	// The pendulum's bob freed under its pin: the joint goes with it and is not built again.
	PinJoint2D *pin = main->get_node(NodePath("Pin"))->cast_to<PinJoint2D>();
	ASSERT_TRUE(pin->get_joint().is_valid());
	memdelete(rigid("Bob"));
	EXPECT_FALSE(pin->get_joint().is_valid());
	run(10);
	pin->set_exclude_nodes_from_collision(false); // only the pivot is left: pinned alone
	EXPECT_TRUE(pin->get_joint().is_valid());
	run(10);
	memdelete(main->get_node(NodePath("Weight")));
	EXPECT_FALSE(main->get_node(NodePath("Spring"))->cast_to<DampedSpringJoint2D>()->get_joint().is_valid());
	run(10);
	EXPECT_TRUE(reports.empty()) << reports.texts()[0];
}
