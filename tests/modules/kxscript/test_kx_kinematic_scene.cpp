/* A player walked by its KX script with move_and_slide over the real 2D
 * physics server: it slides along a static floor through an area that
 * reports its entering and leaving, stops at a wall, climbs a 30-degree
 * slope but not a 50-degree one, and its ray sees the wall until the script
 * frees it; the zone's handler may free the player and the zone itself. The
 * scenes and their script live in tests/scene/2d/kinematic_scene. Box2D is
 * the outside peer on the same geometry: its closest-hit ray cast for the
 * ray's hit, its time of impact for the kinematic moves, and its sensor
 * fixtures for what areas report entering and leaving. */
#include <gtest/gtest.h>

#include <box2d/b2_time_of_impact.h>
#include <box2d/box2d.h>
#include <set>
#include <tuple>

#include "scene/2d/area_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/2d/ray_cast_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

/* Logs "body_enter" and "body_exit" of the areas it listens to as
 * (area, body, entered) by name. */
class AreaEvents : public Object {
	OBJ_TYPE(AreaEvents, Object);

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("_event", &AreaEvents::_event); }

public:
	using Event = std::tuple<std::string, std::string, bool>;
	std::set<Event> events;

	void _event(Object *p_body, Object *p_area, bool p_entered) {
		Node *body = p_body ? p_body->cast_to<Node>() : nullptr;
		Node *area = p_area ? p_area->cast_to<Node>() : nullptr;
		ASSERT_TRUE(body && area);
		events.insert({ String(area->get_name()).utf8().get_data(), String(body->get_name()).utf8().get_data(), p_entered });
	}
	void listen(Area2D *p_area) {
		p_area->connect("body_enter", this, "_event", varray(p_area, true));
		p_area->connect("body_exit", this, "_event", varray(p_area, false));
	}
};

class KXKinematicSceneTest : public KXSceneTest {
protected:
	SceneTree *tree = nullptr;
	Node *main = nullptr;

	void SetUp() override {
		open_scene_project([] { ObjectTypeDB::register_type<AreaEvents>(); });
		copy_into_project("tests/scene/2d/kinematic_scene", { "kinematic_scene.tscn", "slope_scene.tscn", "steep_slope_scene.tscn", "platform_scene.tscn", "kinematic_scene.kx" });
		load("res://kinematic_scene.tscn");
	}
	/* Replaces the running scene. */
	void load(const char *p_path) {
		if (main) {
			memdelete(main);
			main = nullptr;
		}
		Ref<PackedScene> scene = ResourceLoader::load(p_path);
		ASSERT_TRUE(scene.is_valid());
		if (!tree) {
			tree = memnew(SceneTree);
			tree->init();
		}
		main = scene->instance(false);
		ASSERT_NE(main, nullptr);
		tree->get_root()->add_child(main);
	}
	void TearDown() override {
		if (tree) {
			tree->finish();
			memdelete(tree);
		}
		KXSceneTest::TearDown();
	}
	/* The main loop's order: the query flush, the tree's fixed step, the space's step. */
	void run(int p_steps) {
		Physics2DServer *ps = Physics2DServer::get_singleton();
		for (int i = 0; i < p_steps; i++) {
			ps->flush_queries();
			tree->iteration(1.0f / 60);
			ps->step(1.0f / 60);
			MessageQueue::get_singleton()->flush();
		}
	}
	KinematicBody2D *player() { return main->get_node(NodePath("Player"))->cast_to<KinematicBody2D>(); }
	std::string events() { return String(main->get("events")).utf8().get_data(); }
	RayCast2D *ray() { return main->get_node(NodePath("Player/Ray"))->cast_to<RayCast2D>(); }
};

} // namespace

TEST_F(KXKinematicSceneTest, ThePlayerSlidesThroughTheZoneAndStopsAtTheWall) {
	ReportCapture reports;
	ASSERT_TRUE(player() && ray());
	run(40);
	EXPECT_EQ(events(), "[enter Player]");
	run(80);
	Vector2 pos = player()->get_global_pos();
	EXPECT_NEAR(pos.x, 280, 0.2); // the wall's left face at 290, radius 10
	EXPECT_NEAR(pos.y, 80, 0.2); // on the floor's top at 90
	EXPECT_EQ(events(), "[enter Player, exit Player]");
	EXPECT_GT(int(main->get("on_floor")), 100);
	EXPECT_TRUE(ray()->is_colliding());
	EXPECT_EQ(ray()->get_collider(), main->get_node(NodePath("Wall")));
	EXPECT_NEAR(ray()->get_collision_point().x, 290, 1e-3);
	EXPECT_EQ(ray()->get_collision_normal(), Vector2(-1, 0));
	EXPECT_TRUE(reports.empty()) << reports.texts()[0];
}

TEST_F(KXKinematicSceneTest, TheRaySeesNothingOnceTheScriptFreesTheWall) {
	main->set("free_wall_at", 100);
	run(99);
	ASSERT_TRUE(ray()->is_colliding());
	run(3);
	EXPECT_FALSE(ray()->is_colliding());
	EXPECT_EQ(ray()->get_collider(), nullptr);
	EXPECT_FALSE(main->has_node(NodePath("Wall")));
	run(20);
	EXPECT_GT(player()->get_global_pos().x, 300); // walked on past where the wall stood
}

namespace {

/* Box2D's closest hit along a segment, as its documentation's callback does it. */
class ClosestHit : public b2RayCastCallback {
public:
	b2Fixture *fixture = nullptr;
	b2Vec2 point, normal;
	float ReportFixture(b2Fixture *p_fixture, const b2Vec2 &p_point, const b2Vec2 &p_normal, float p_fraction) override {
		fixture = p_fixture;
		point = p_point;
		normal = p_normal;
		return p_fraction;
	}
};

} // namespace

TEST_F(KXKinematicSceneTest, TheRayHitsWhereBox2DsRayHitsOnTheSameGeometry) {
	run(120);
	ASSERT_TRUE(ray()->is_colliding());
	const Vector2 from = ray()->get_global_pos();

	b2World world(b2Vec2(0, 0));
	struct Box {
		const char *name;
		b2Vec2 centre, extents;
	} boxes[] = { { "Floor", b2Vec2(0, 100), b2Vec2(400, 10) }, { "Wall", b2Vec2(300, 60), b2Vec2(10, 40) } };
	b2Fixture *wall = nullptr;
	for (const Box &box : boxes) {
		b2BodyDef def;
		def.position = box.centre;
		b2PolygonShape shape;
		shape.SetAsBox(box.extents.x, box.extents.y);
		b2Fixture *f = world.CreateBody(&def)->CreateFixture(&shape, 0);
		if (std::string(box.name) == "Wall")
			wall = f;
	}
	ClosestHit hit;
	world.RayCast(&hit, b2Vec2(from.x, from.y), b2Vec2(from.x + 1000, from.y));
	ASSERT_EQ(hit.fixture, wall);
	EXPECT_EQ(ray()->get_collider(), main->get_node(NodePath("Wall")));
	EXPECT_NEAR(ray()->get_collision_point().x, hit.point.x, 1e-4);
	EXPECT_NEAR(ray()->get_collision_point().y, hit.point.y, 1e-4);
	EXPECT_NEAR(ray()->get_collision_normal().x, hit.normal.x, 1e-4);
	EXPECT_NEAR(ray()->get_collision_normal().y, hit.normal.y, 1e-4);
}

TEST_F(KXKinematicSceneTest, ThePlayerClimbsAThirtyDegreeSlopeAlongItsSurface) {
	load("res://slope_scene.tscn");
	ReportCapture reports;
	const Vector2 start = player()->get_global_pos();
	run(30);
	const Vector2 moved = player()->get_global_pos() - start;
	ASSERT_GT(moved.x, 20);
	EXPECT_NEAR(moved.y / moved.x, -Math::tan(Math::deg2rad(30.0)), 0.02);
	EXPECT_GE(int(main->get("on_floor")), 28);
	EXPECT_TRUE(reports.empty());
}

TEST_F(KXKinematicSceneTest, AStandingPlayerRidesAMovingFloorAndStaysOnAStillOne) {
	load("res://platform_scene.tscn");
	main->set("speed", Vector2(0, 200));
	ReportCapture reports;
	const Vector2 start = player()->get_global_pos();
	run(60);
	// The floor's velocity joins each next step's motion: about 50 units a second to the right.
	const Vector2 moved = player()->get_global_pos() - start;
	EXPECT_GT(moved.x, 45);
	EXPECT_LT(moved.x, 51);
	EXPECT_NEAR(moved.y, 0.5, 0.2);

	// A still floor: too slow to walk, so each step's short move is taken back.
	main->get_node(NodePath("Platform"))->set("constant_linear_velocity", Vector2());
	run(2);
	const Vector2 settled = player()->get_global_pos();
	run(30);
	EXPECT_EQ(player()->get_global_pos(), settled);
	EXPECT_TRUE(reports.empty());
}

TEST_F(KXKinematicSceneTest, ThePlayerStopsAtTheFootOfAFiftyDegreeSlopeItWouldClimbAtThirty) {
	// Walking right at 200 a second against 250 of fall: along a 30-degree
	// floor that still climbs, but a 50-degree face is steeper than the
	// 45-degree floor limit, so it is a wall and the player slides back down
	// it into the corner with the floor at (100, 90).
	const Vector2 walk(200, 250);
	load("res://slope_scene.tscn");
	main->set("speed", walk);
	Vector2 start = player()->get_global_pos();
	run(30);
	EXPECT_GT(player()->get_global_pos().x - start.x, 20);
	EXPECT_LT(player()->get_global_pos().y, start.y - 10);

	load("res://steep_slope_scene.tscn");
	main->set("speed", walk);
	ReportCapture reports;
	run(60);
	const Vector2 foot = player()->get_global_pos();
	// Radius 10 from the floor's top and from the slope's face.
	EXPECT_NEAR(foot.x, 100 - (10 - 10 * Math::cos(Math::deg2rad(50.0))) / Math::sin(Math::deg2rad(50.0)), 0.2);
	EXPECT_NEAR(foot.y, 80, 0.2);
	run(30);
	EXPECT_NEAR(player()->get_global_pos().x, foot.x, 0.05);
	EXPECT_NEAR(player()->get_global_pos().y, foot.y, 0.05);
	EXPECT_TRUE(player()->is_move_and_slide_on_wall());
	EXPECT_TRUE(player()->is_move_and_slide_on_floor());
	EXPECT_TRUE(reports.empty()) << reports.texts()[0];
}

TEST_F(KXKinematicSceneTest, AZoneHandlerMayFreeThePlayerAndThenTheZoneItself) {
	main->set("free_on_enter", true);
	ReportCapture reports;
	run(40);
	// The player's leaving the tree is told at once, from inside the report
	// of its entering; the zone, freed while it emits that report, goes
	// once the report is over, emitting nothing more, and its monitoring's
	// clearing then reports the record of the player freed before it.
	EXPECT_EQ(events(), "[enter Player, exit Player]");
	EXPECT_FALSE(main->has_node(NodePath("Player")));
	EXPECT_FALSE(main->has_node(NodePath("Zone")));
	run(20); // the space goes on stepping and flushing without them
	EXPECT_EQ(events(), "[enter Player, exit Player]");
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !node ' is true. Continuing..:" }));
}

namespace {

/* Box2D's geometry of the kinematic scene: the floor and the wall. */
struct Box2DScene {
	b2World world{ b2Vec2(0, 0) };
	std::vector<b2Fixture *> boxes;

	Box2DScene() {
		const b2Vec2 centres[] = { b2Vec2(0, 100), b2Vec2(300, 60) }, extents[] = { b2Vec2(400, 10), b2Vec2(10, 40) };
		for (int i = 0; i < 2; i++) {
			b2BodyDef def;
			def.position = centres[i];
			b2PolygonShape shape;
			shape.SetAsBox(extents[i].x, extents[i].y);
			boxes.push_back(world.CreateBody(&def)->CreateFixture(&shape, 0));
		}
	}
	/* How far a circle gets along p_motion before it first touches a box:
	 * the earliest time of impact among the boxes. */
	float reach(const Vector2 &p_from, const Vector2 &p_motion, float p_radius, bool &r_touched) const {
		b2CircleShape circle;
		circle.m_radius = p_radius;
		float t = 1;
		r_touched = false;
		for (b2Fixture *box : boxes) {
			b2TOIInput in;
			in.proxyA.Set(&circle, 0);
			in.proxyB.Set(box->GetShape(), 0);
			in.sweepA.localCenter.SetZero();
			in.sweepA.c0.Set(p_from.x, p_from.y);
			in.sweepA.c.Set(p_from.x + p_motion.x, p_from.y + p_motion.y);
			in.sweepA.a0 = in.sweepA.a = 0;
			in.sweepA.alpha0 = 0;
			in.sweepB.localCenter.SetZero();
			in.sweepB.c0 = in.sweepB.c = box->GetBody()->GetPosition();
			in.sweepB.a0 = in.sweepB.a = 0;
			in.sweepB.alpha0 = 0;
			in.tMax = 1;
			b2TOIOutput out;
			b2TimeOfImpact(&out, &in);
			if (out.state == b2TOIOutput::e_touching && out.t < t) {
				t = out.t;
				r_touched = true;
			}
		}
		return t;
	}
};

} // namespace

TEST_F(KXKinematicSceneTest, KinematicMovesEndWhereBox2DsTimeOfImpactEndsThem) {
	main->set("speed", Vector2()); // the script's own walk stands still
	run(1);
	KinematicBody2D *body = player();
	body->set_global_pos(Vector2(-100, 79));
	run(1);
	const Box2DScene peer;
	// Free, into the wall, up and back, down onto the floor, diagonally into
	// the wall's face, and diagonally down onto the floor.
	const Vector2 moves[] = { Vector2(200, 0), Vector2(300, 0), Vector2(-150, -150), Vector2(0, 200), Vector2(-200, -100), Vector2(400, 60), Vector2(-50, 250) };
	for (const Vector2 &motion : moves) {
		SCOPED_TRACE(std::string("motion ") + String(Variant(motion)).utf8().get_data());
		const Vector2 from = body->get_global_pos();
		bool touched = false;
		const float t = peer.reach(from, motion, 10, touched);
		body->move(motion);
		EXPECT_EQ(body->is_colliding(), touched);
		// The server halves the motion eight times to find where it stops
		// short of the contact; Box2D stops within its linear slop inside
		// the skin. So the engine ends at most a 256th of the motion (and
		// the margin) short of Box2D, and never past it.
		const Vector2 reached = body->get_global_pos() - from, expected = motion * t;
		EXPECT_LT(reached.distance_to(expected), motion.length() / 256 + 0.1f);
		EXPECT_LT(reached.dot(motion.normalized()), expected.dot(motion.normalized()) + 0.1f);
	}
}

namespace {

/* Counts Box2D's sensor contacts beginning and ending, by the user data of
 * the fixtures: (area, body, began). */
class SensorEvents : public b2ContactListener {
public:
	std::set<AreaEvents::Event> events;

	void report(b2Contact *p_contact, bool p_began) {
		b2Fixture *a = p_contact->GetFixtureA(), *b = p_contact->GetFixtureB();
		if (b->IsSensor())
			std::swap(a, b);
		events.insert({ reinterpret_cast<const char *>(a->GetUserData().pointer), reinterpret_cast<const char *>(b->GetUserData().pointer), p_began });
	}
	void BeginContact(b2Contact *p_contact) override { report(p_contact, true); }
	void EndContact(b2Contact *p_contact) override { report(p_contact, false); }
};

/* How far a circle's edge is outside an axis-aligned box (negative inside). */
float clearance(const Vector2 &p_centre, float p_radius, const Vector2 &p_box, const Vector2 &p_extents) {
	const Vector2 q = (p_centre - p_box).abs() - p_extents;
	const Vector2 out(MAX(q.x, 0.0f), MAX(q.y, 0.0f));
	return out.length() + MIN(MAX(q.x, q.y), 0.0f) - p_radius;
}

} // namespace

TEST_F(KXKinematicSceneTest, AreasReportTheEnteringAndLeavingBox2DsSensorsReport) {
	// Three areas and four bodies crossing them on straight lines, stepped
	// side by side; each step's events are compared, leaving out a pair whose
	// shapes merely touch (within 0.05) at that step's positions.
	memdelete(main);
	main = memnew(Node2D);
	tree->get_root()->add_child(main);
	struct Box {
		const char *name;
		Vector2 centre, extents;
	} areas[] = { { "A", Vector2(0, 0), Vector2(40, 30) }, { "B", Vector2(150, 20), Vector2(25, 60) }, { "C", Vector2(60, 120), Vector2(80, 15) } };
	struct Mover {
		const char *name;
		Vector2 start, step;
		float radius;
	} movers[] = { { "P", Vector2(-100, 3.3f), Vector2(4.1f, 0.2f), 8 }, { "Q", Vector2(240, 47), Vector2(-3.7f, 1.3f), 12 }, { "R", Vector2(20.5f, -80), Vector2(0.9f, 3.3f), 6 }, { "S", Vector2(-60, 150), Vector2(3.1f, -2.9f), 10 } };

	AreaEvents events_of_engine;
	AreaEvents *engine = &events_of_engine;
	b2World world(b2Vec2(0, 0));
	SensorEvents peer;
	world.SetContactListener(&peer);
	for (const Box &box : areas) {
		Area2D *area = memnew(Area2D);
		area->set_name(box.name);
		area->set_pos(box.centre);
		Ref<RectangleShape2D> shape = memnew(RectangleShape2D);
		shape->set_extents(box.extents);
		area->add_shape(shape);
		main->add_child(area);
		engine->listen(area);

		b2BodyDef def;
		def.position.Set(box.centre.x, box.centre.y);
		b2PolygonShape b2shape;
		b2shape.SetAsBox(box.extents.x, box.extents.y);
		b2FixtureDef fixture;
		fixture.shape = &b2shape;
		fixture.isSensor = true;
		fixture.userData.pointer = reinterpret_cast<uintptr_t>(box.name);
		world.CreateBody(&def)->CreateFixture(&fixture);
	}
	std::vector<KinematicBody2D *> bodies;
	std::vector<b2Body *> peers;
	for (const Mover &mover : movers) {
		KinematicBody2D *body = memnew(KinematicBody2D);
		body->set_name(mover.name);
		body->set_pos(mover.start);
		Ref<CircleShape2D> shape = memnew(CircleShape2D);
		shape->set_radius(mover.radius);
		body->add_shape(shape);
		main->add_child(body);
		bodies.push_back(body);

		b2BodyDef def;
		def.type = b2_dynamicBody;
		def.allowSleep = false; // a sleeping body's contacts are not updated
		def.position.Set(mover.start.x, mover.start.y);
		b2CircleShape b2shape;
		b2shape.m_radius = mover.radius;
		b2FixtureDef fixture;
		fixture.shape = &b2shape;
		fixture.density = 1;
		fixture.filter.groupIndex = -1; // the bodies never meet each other
		fixture.userData.pointer = reinterpret_cast<uintptr_t>(mover.name);
		peers.push_back(world.CreateBody(&def));
		peers.back()->CreateFixture(&fixture);
	}

	// A kinematic body placed in one step enters the broad phase at the
	// space's next step, so the engine tells of each step's positions one
	// step after Box2D does: step k of the engine is set beside step k - 1.
	const int STEPS = 80;
	std::set<AreaEvents::Event> peer_before, marginal_before;
	int entered = 0, exited = 0, touching = 0;
	for (int step = 1; step <= STEPS + 1; step++) {
		std::set<AreaEvents::Event> marginal;
		for (size_t i = 0; i < bodies.size(); i++) {
			const Vector2 p = movers[i].start + movers[i].step * MIN(step, STEPS);
			bodies[i]->set_pos(p);
			peers[i]->SetTransform(b2Vec2(p.x, p.y), 0);
			for (const Box &box : areas)
				if (ABS(clearance(p, movers[i].radius, box.centre, box.extents)) < 0.05f) {
					marginal.insert({ box.name, movers[i].name, true });
					marginal.insert({ box.name, movers[i].name, false });
				}
		}
		engine->events.clear();
		peer.events.clear();
		tree->iteration(1.0f / 60);
		Physics2DServer::get_singleton()->step(1.0f / 60);
		Physics2DServer::get_singleton()->flush_queries();
		MessageQueue::get_singleton()->flush();
		world.Step(1.0f / 60, 8, 3);
		for (const AreaEvents::Event &e : marginal_before) {
			engine->events.erase(e);
			peer_before.erase(e);
		}
		for (const AreaEvents::Event &e : peer_before)
			(std::get<2>(e) ? entered : exited)++;
		EXPECT_EQ(engine->events, peer_before) << "step " << step;
		touching += int(marginal.size()) / 2;
		peer_before = peer.events;
		marginal_before = marginal;
	}
	EXPECT_GE(entered, 6);
	EXPECT_GE(exited, 4);
	EXPECT_LE(touching, 2);
}
