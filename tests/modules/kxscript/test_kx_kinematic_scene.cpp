/* A player walked by its KX script with move_and_slide over the real 2D
 * physics server: it slides along a static floor through an area that
 * reports its entering and leaving, stops at a wall, and its ray sees the
 * wall until the script frees it. The scene and its script live in
 * tests/scene/2d/kinematic_scene. Box2D's closest-hit ray cast on the same
 * geometry is the outside peer of the ray's hit. */
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include "scene/2d/area_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/2d/ray_cast_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class KXKinematicSceneTest : public KXSceneTest {
protected:
	SceneTree *tree = nullptr;
	Node *main = nullptr;

	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/2d/kinematic_scene", { "kinematic_scene.tscn", "slope_scene.tscn", "platform_scene.tscn", "kinematic_scene.kx" });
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
