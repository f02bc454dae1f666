/* A 3D static body loaded from scene text over the real physics server: the
 * body stands in its world's space with the stored shapes at its children's
 * transforms and its stored settings, a child moved while running moves only
 * its own shape, and the running scene saved again as text gives the same
 * file. Picked through its camera, the body's script and the scene's handlers
 * see each event with the hit shape, a drag captured by the body reaches it
 * with zero positions until the release, and a handler may free the body on
 * "mouse_enter". A mesh instance's trimesh and convex collision builders
 * make bodies that stand in the same space with their one shape and are hit
 * by rays. The scene and its scripts live in
 * tests/scene/3d/static_body_scene. */
#include <gtest/gtest.h>

#include "core/io/resource_saver.h"
#include "scene/3d/body_shape.h"
#include "scene/3d/collision_polygon.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/physics_body.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/scene/resources/mesh_arrays.h"
#include "tests/support/report_capture.h"

namespace {

class KXStaticBody3DSceneTest : public KXTreeSceneTest {
protected:
	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/3d/static_body_scene", { "static_body_scene.tscn", "static_body_scene.kx", "static_body.kx" });
		// An orthogonal eye 0.01 wide over 10 pixels: (5, 5) sends its ray
		// down the view axis, and every other point the tests use sends it
		// within 0.06 of that axis, through the ball.
		start_tree(true, Size2(10, 10));
		add_main("res://static_body_scene.tscn");
	}
	RID space() const { return tree->get_root()->get_world()->get_space(); }
	StaticBody *body() const { return main->get_node(NodePath("Body"))->cast_to<StaticBody>(); }
	CollisionShape *shape_node(const char *p_name) const { return main->get_node(NodePath(String("Body/") + p_name))->cast_to<CollisionShape>(); }

	void send(const InputEvent &p_ev) { tree->input_event(p_ev); }
	/* One frame: queries, the tree's pass (picking runs in it), the step. */
	void run(int p_frames = 1) {
		PhysicsServer *ps = PhysicsServer::get_singleton();
		for (int i = 0; i < p_frames; i++) {
			ps->flush_queries();
			tree->iteration(1.0f / 60);
			ps->step(1.0f / 60);
			MessageQueue::get_singleton()->flush();
		}
	}
	static InputEvent mouse(int p_type, int p_x, int p_y, bool p_pressed = false, int p_mask = 0) {
		InputEvent ev;
		ev.type = InputEvent::Type(p_type);
		if (p_type == InputEvent::MOUSE_BUTTON) {
			ev.mouse_button.x = ev.mouse_button.global_x = p_x;
			ev.mouse_button.y = ev.mouse_button.global_y = p_y;
			ev.mouse_button.button_index = BUTTON_LEFT;
			ev.mouse_button.pressed = p_pressed;
			ev.mouse_button.button_mask = p_mask;
		} else {
			ev.mouse_motion.x = ev.mouse_motion.global_x = p_x;
			ev.mouse_motion.y = ev.mouse_motion.global_y = p_y;
			ev.mouse_motion.button_mask = p_mask;
		}
		return ev;
	}
	/* The body script's events as (type, position, normal, shape, camera). */
	Array events() const { return body()->get("events"); }
};

const int MOTION = InputEvent::MOUSE_MOTION;
const int BUTTON = InputEvent::MOUSE_BUTTON;

} // namespace

TEST_F(KXStaticBody3DSceneTest, TheBodyStandsInItsSpaceWithItsShapesAndSettings) {
	PhysicsServer *ps = PhysicsServer::get_singleton();
	StaticBody *b = body();
	ASSERT_NE(b, nullptr);
	RID rid = b->get_rid();
	EXPECT_EQ(ps->body_get_space(rid), space());
	EXPECT_EQ(ps->body_get_mode(rid), PhysicsServer::BODY_MODE_STATIC);
	EXPECT_EQ(ps->body_get_object_instance_ID(rid), b->get_instance_ID());
	EXPECT_EQ(Transform(ps->body_get_state(rid, PhysicsServer::BODY_STATE_TRANSFORM)), Transform(Matrix3(), Vector3(0, 0, -1)));
	EXPECT_EQ(ps->body_get_layer_mask(rid, 0), 1u);
	EXPECT_EQ(ps->body_get_collision_mask(rid, 0), 5u);
	EXPECT_FLOAT_EQ(ps->body_get_param(rid, PhysicsServer::BODY_PARAM_FRICTION), 0.8);
	EXPECT_FLOAT_EQ(ps->body_get_param(rid, PhysicsServer::BODY_PARAM_BOUNCE), 0.1);
	EXPECT_EQ(Vector3(ps->body_get_state(rid, PhysicsServer::BODY_STATE_LINEAR_VELOCITY)), Vector3(2, 0, 0));

	// Two shapes at the children's transforms; the polygon adds none (no
	// decomposition is installed) and keeps an empty range.
	CollisionShape *box = shape_node("Box");
	CollisionShape *ball = shape_node("Ball");
	ASSERT_EQ(ps->body_get_shape_count(rid), 2);
	EXPECT_EQ(ps->body_get_shape(rid, 0), box->get_shape()->get_rid());
	EXPECT_EQ(ps->body_get_shape(rid, 1), ball->get_shape()->get_rid());
	EXPECT_EQ(ps->body_get_shape_transform(rid, 0), box->get_transform());
	EXPECT_EQ(ps->body_get_shape_transform(rid, 1), ball->get_transform());
	EXPECT_EQ(ps->shape_get_type(ps->body_get_shape(rid, 1)), PhysicsServer::SHAPE_SPHERE);
	EXPECT_FALSE(ps->body_is_shape_set_as_trigger(rid, 0));
	EXPECT_FALSE(ps->body_is_shape_set_as_trigger(rid, 1));

	// Running, a moved child forwards only its own transform.
	Transform moved(Matrix3(Vector3(0, 1, 0), 0.5), Vector3(4, 1, 0));
	box->set_transform(moved);
	EXPECT_EQ(ps->body_get_shape_transform(rid, 0), moved);
	EXPECT_EQ(ps->body_get_shape_transform(rid, 1), Transform(Matrix3(), Vector3(0, 0, 2)));
	EXPECT_EQ(b->get_shape_transform(0), moved);
	ball->set_trigger(true); // not forwarded while running
	EXPECT_FALSE(ps->body_is_shape_set_as_trigger(rid, 1));

	// The body follows its node; out of the tree it leaves the space and
	// keeps its shapes.
	b->set_global_transform(Transform(Matrix3(), Vector3(3, 0, 0)));
	tree->iteration(1.0f / 60); // transform changes reach nodes on the next pass
	EXPECT_EQ(Transform(ps->body_get_state(rid, PhysicsServer::BODY_STATE_TRANSFORM)), Transform(Matrix3(), Vector3(3, 0, 0)));
	tree->get_root()->remove_child(main);
	EXPECT_EQ(ps->body_get_space(rid), RID());
	EXPECT_EQ(ps->body_get_shape_count(rid), 2);
	tree->get_root()->add_child(main);
	EXPECT_EQ(ps->body_get_space(rid), space());
}

TEST_F(KXStaticBody3DSceneTest, SavedAgainAsTextTheSceneIsTheSameFile) {
	ReportCapture reports;
	Ref<PackedScene> again = memnew(PackedScene);
	ASSERT_EQ(again->pack(main), OK);
	ASSERT_EQ(ResourceSaver::save("res://again.tscn", again), OK);
	EXPECT_EQ(tmp.read("project/again.tscn"), tmp.read("project/static_body_scene.tscn"));
	EXPECT_TRUE(reports.empty());
}

TEST_F(KXStaticBody3DSceneTest, ACameraRayPicksTheBallAndTheScriptsSeeTheHitShape) {
	send(mouse(MOTION, 5, 5));
	send(mouse(BUTTON, 5, 5, true));
	run();
	// The camera at z = 10 looks down -Z onto the ball (shape 1), whose
	// front is at z = 2; the box (shape 0) is off the ray.
	Array seen = events();
	ASSERT_EQ(seen.size(), 2);
	for (int i = 0; i < 2; i++) {
		Array e = seen[i];
		EXPECT_EQ(int(e[0]), i == 0 ? MOTION : BUTTON);
		EXPECT_TRUE(Vector3(e[1]).distance_to(Vector3(0, 0, 2)) < 1e-3) << String(e[1]).utf8().get_data();
		EXPECT_TRUE(Vector3(e[2]).distance_to(Vector3(0, 0, 1)) < 1e-3) << String(e[2]).utf8().get_data();
		EXPECT_EQ(int(e[3]), 1);
		EXPECT_EQ(String(e[4]), "Eye");
	}
	Array signalled = main->get("signalled");
	ASSERT_EQ(signalled.size(), 2);
	EXPECT_EQ(int(Array(signalled[1])[0]), BUTTON);
	EXPECT_EQ(int(Array(signalled[1])[1]), 1);
	EXPECT_EQ(int(main->get("entered")), 1);

	// Not pickable, the body is not hit.
	body()->set_ray_pickable(false);
	send(mouse(MOTION, 6, 5));
	run();
	EXPECT_EQ(events().size(), 2);
}

TEST_F(KXStaticBody3DSceneTest, ACapturedDragGetsZeroPositionsUntilTheRelease) {
	StaticBody *b = body();
	b->set_capture_input_on_drag(true);
	send(mouse(MOTION, 5, 5));
	send(mouse(BUTTON, 5, 5, true));
	run();
	ASSERT_EQ(events().size(), 2);
	// The body moves off the ray; the captured drag still reaches it.
	b->set_global_transform(Transform(Matrix3(), Vector3(100, 0, 0)));
	run();
	send(mouse(MOTION, 50, 50, false, BUTTON_MASK_LEFT));
	send(mouse(BUTTON, 50, 50, false));
	send(mouse(MOTION, 60, 50));
	run();
	Array seen = events();
	ASSERT_EQ(seen.size(), 4);
	for (int i = 2; i < 4; i++) {
		Array e = seen[i];
		EXPECT_EQ(int(e[0]), i == 2 ? MOTION : BUTTON);
		EXPECT_EQ(Vector3(e[1]), Vector3());
		EXPECT_EQ(Vector3(e[2]), Vector3());
		EXPECT_EQ(int(e[3]), 0);
	}
	// After the release the ray decides again, and misses.
	send(mouse(MOTION, 61, 50));
	run();
	EXPECT_EQ(events().size(), 4);
}

TEST_F(KXStaticBody3DSceneTest, AHandlerFreesTheBodyOnMouseEnter) {
	RID gone = body()->get_rid();
	main->set("free_on_enter", true);
	send(mouse(MOTION, 5, 5));
	send(mouse(MOTION, 6, 5)); // a second ray after the body is gone
	send(mouse(BUTTON, 6, 5, true));
	run();
	EXPECT_FALSE(main->has_node(NodePath("Body")));
	EXPECT_EQ(int(main->get("entered")), 1);
	Array signalled = main->get("signalled");
	EXPECT_EQ(signalled.size(), 1) << "only the first motion reached it";
	{
		ReportCapture reports;
		EXPECT_EQ(PhysicsServer::get_singleton()->body_get_space(gone), RID()); // no such body any more
		EXPECT_FALSE(reports.empty());
	}
	send(mouse(MOTION, 7, 5));
	run(2);
	EXPECT_EQ(int(main->get("entered")), 1);
}

TEST_F(KXStaticBody3DSceneTest, MeshCollisionBuildersMakeBodiesInTheSpace) {
	PhysicsServer *ps = PhysicsServer::get_singleton();
	// A tetrahedron of four triangles around (10, 0, 0), off the scene's body.
	const Vector3 a(10, 0, 0), b(11, 0, 0), c(10, 1, 0), d(10, 0, 1);
	Ref<Mesh> mesh = memnew(Mesh);
	mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, vertex_arrays({ a, c, b, a, b, d, a, d, c, b, c, d }));
	MeshInstance *mi = memnew(MeshInstance);
	mi->set_name("Rock");
	mi->set_mesh(mesh);
	main->add_child(mi);

	const struct Row {
		const char *what;
		void (MeshInstance::*build)();
		PhysicsServer::ShapeType type;
	} rows[] = {
		{ "trimesh", &MeshInstance::create_trimesh_collision, PhysicsServer::SHAPE_CONCAVE_POLYGON },
		{ "convex", &MeshInstance::create_convex_collision, PhysicsServer::SHAPE_CONVEX_POLYGON },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		int before = mi->get_child_count();
		(mi->*row.build)();
		ASSERT_EQ(mi->get_child_count(), before + 1);
		StaticBody *built = mi->get_child(before)->cast_to<StaticBody>();
		ASSERT_NE(built, nullptr);
		RID rid = built->get_rid();
		EXPECT_EQ(ps->body_get_space(rid), space());
		ASSERT_EQ(ps->body_get_shape_count(rid), 1);
		EXPECT_EQ(ps->body_get_shape(rid, 0), built->get_shape(0)->get_rid());
		EXPECT_EQ(ps->shape_get_type(ps->body_get_shape(rid, 0)), row.type);
		ASSERT_EQ(built->get_child_count(), 1);
		EXPECT_EQ(built->get_child(0)->cast_to<CollisionShape>()->get_shape(), built->get_shape(0));
		if (row.type == PhysicsServer::SHAPE_CONCAVE_POLYGON) {
			EXPECT_EQ(DVector<Vector3>(ps->shape_get_data(ps->body_get_shape(rid, 0))).size(), 12);
		}

		// A ray from above into the rock's middle hits the body just built.
		run();
		ps->flush_queries(); // queries are open again until the next step
		PhysicsDirectSpaceState::RayResult hit;
		Set<RID> exclude;
		for (int i = 0; i < before; i++)
			exclude.insert(mi->get_child(i)->cast_to<StaticBody>()->get_rid());
		ASSERT_TRUE(ps->space_get_direct_state(space())->intersect_ray(Vector3(10.2, 0.2, 5), Vector3(10.2, 0.2, -5), hit, exclude, 0xFFFFFFFF, 0xFFFFFFFF, false));
		EXPECT_EQ(hit.rid, rid);
		EXPECT_EQ(hit.collider_id, built->get_instance_ID());
	}
}
