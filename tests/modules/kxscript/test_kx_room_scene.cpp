/* A scene of two rooms with mesh children, a portal, a lamp and a world
 * environment, loaded from text over the headless servers and run through
 * the tree: the environment is the world's, the meshes, portal and lamp are
 * in their rooms, the script's computed bounds equal the BSP tree built
 * directly from the same faces and reach the rooms' sound rooms in the
 * world's sound space, and a room the script moves takes its sound room and
 * its children along. Leaving the tree withdraws all of it. The files live
 * in tests/scene/3d/room_scene. */
#include <gtest/gtest.h>

#include "core/math/geometry.h"
#include "scene/3d/light.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/portal.h"
#include "scene/3d/room.h"
#include "scene/3d/world_environment.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"
#include "servers/spatial_sound_server.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/box_faces.h"
#include "tests/support/report_capture.h"

namespace {

class KXRoomSceneTest : public KXTreeSceneTest {
protected:
	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/3d/room_scene", { "room_scene.tscn", "room_scene.kx" });
		start_tree();
	}
	void TearDown() override {
		if (main)
			memdelete(main);
		KXTreeSceneTest::TearDown();
	}
	Ref<World> world() const { return tree->get_root()->get_world(); }
	void run() {
		tree->iteration(1.0f / 60);
		tree->idle(1.0f / 60);
		MessageQueue::get_singleton()->flush();
	}
	/* The room's bounds built straight from its subtree's faces. */
	static BSP_Tree wrapped_tree(const DVector<Face3> &p_faces) {
		real_t error = 0;
		DVector<Face3> wrapped = Geometry::wrap_geometry(p_faces, &error);
		return BSP_Tree(wrapped, error);
	}
};

} // namespace

TEST_F(KXRoomSceneTest, RoomsPortalsLightsAndTheEnvironmentRunFromTheScene) {
	ReportCapture reports;
	Ref<PackedScene> scene = ResourceLoader::load("res://room_scene.tscn");
	ASSERT_TRUE(scene.is_valid());
	main = scene->instance(false);
	ASSERT_NE(main, nullptr);
	tree->get_root()->add_child(main);
	run();
	VisualServer *vs = VisualServer::get_singleton();
	SpatialSoundServer *ss = SpatialSoundServer::get_singleton();

	WorldEnvironment *env = node<WorldEnvironment>("Env");
	ASSERT_NE(env, nullptr);
	ASSERT_TRUE(env->get_environment().is_valid());
	EXPECT_EQ(world()->get_environment(), env->get_environment());

	Room *hall = node<Room>("Hall");
	Room *cellar = node<Room>("Cellar");
	MeshInstance *floor = node<MeshInstance>("Hall/Floor");
	MeshInstance *crate = node<MeshInstance>("Cellar/Crate");
	Portal *door = node<Portal>("Hall/Door");
	OmniLight *lamp = node<OmniLight>("Cellar/Lamp");
	ASSERT_TRUE(hall && cellar && floor && crate && door && lamp);
	// The stored bounds make each room a server room its children enter.
	const auto expect_placed = [&] {
		EXPECT_EQ(vs->instance_get_room(floor->get_instance()), hall->get_instance());
		EXPECT_EQ(vs->instance_get_room(door->get_instance()), hall->get_instance());
		EXPECT_EQ(vs->instance_get_room(crate->get_instance()), cellar->get_instance());
		EXPECT_EQ(vs->instance_get_room(lamp->get_instance()), cellar->get_instance());
	};
	expect_placed();
	RID stored_hall_bounds = hall->get_room()->get_rid();
	// Loaded outside the tree, the bounds never reached the sound rooms.
	EXPECT_TRUE(ss->room_get_bounds(hall->get_owned_sound_room()).get_nodes().empty());

	// The stored portal, read back from the server; the lamp's settings.
	Vector<Vector2> shape = door->get_shape();
	ASSERT_EQ(shape.size(), 4);
	EXPECT_EQ(shape[0], Vector2(-1, 2));
	EXPECT_EQ(int(main->call("door_points")), 4);
	EXPECT_EQ(door->get_disable_distance(), 30.0f);
	EXPECT_EQ(door->get_connect_range(), 1.5f);
	EXPECT_EQ(lamp->get_parameter(Light::PARAM_RADIUS), 5.0f);
	EXPECT_EQ(lamp->get_color(Light::COLOR_DIFFUSE), Color(1, 0.5, 0.25, 1));

	// Computed by the script: the bounds of the same faces gathered here.
	main->call("compute_rooms");
	EXPECT_NE(hall->get_room()->get_rid(), stored_hall_bounds);
	DVector<Face3> hall_faces;
	append_moved(hall_faces, floor->get_mesh()->get_faces(), floor->get_transform());
	append_moved(hall_faces, door->get_faces(VisualInstance::FACE_USAGE_ROOM_BOUNDS), door->get_transform());
	DVector<Face3> cellar_faces;
	append_moved(cellar_faces, crate->get_mesh()->get_faces(), crate->get_transform());
	const struct {
		Room *room;
		BSP_Tree want;
	} rooms[] = { { hall, wrapped_tree(hall_faces) }, { cellar, wrapped_tree(cellar_faces) } };
	for (const auto &r : rooms) {
		SCOPED_TRACE(String(r.room->get_name()).utf8().get_data());
		ASSERT_TRUE(r.room->get_room().is_valid());
		EXPECT_EQ(bsp_tree_difference(r.room->get_room()->get_bounds(), r.want), "");
		RID sound = r.room->get_owned_sound_room();
		EXPECT_EQ(bsp_tree_difference(ss->room_get_bounds(sound), r.want), "");
		EXPECT_EQ(ss->room_get_space(sound), world()->get_sound_space());
		EXPECT_EQ(ss->room_get_transform(sound), r.room->get_global_transform());
	}

	// Moved by the script, the cellar takes its sound room and children.
	main->call("move_cellar", 30);
	run();
	EXPECT_EQ(ss->room_get_transform(cellar->get_owned_sound_room()).origin, Vector3(30, 0, 0));
	EXPECT_EQ(vs->instance_get_transform(crate->get_instance()).origin, Vector3(30, 1, 0));
	EXPECT_EQ(vs->instance_get_transform(cellar->get_instance()).origin, Vector3(30, 0, 0));
	EXPECT_EQ(lamp->get_parameter(Light::PARAM_ENERGY), 0.5f);
	EXPECT_EQ(ss->room_get_transform(hall->get_owned_sound_room()).origin, Vector3());

	tree->get_root()->remove_child(main);
	EXPECT_TRUE(world()->get_environment().is_null());
	EXPECT_EQ(ss->room_get_space(hall->get_owned_sound_room()), RID());
	EXPECT_EQ(vs->instance_get_room(crate->get_instance()), RID());
	// Entering again places every child in its room's computed bounds.
	tree->get_root()->add_child(main);
	expect_placed();
	EXPECT_EQ(world()->get_environment(), env->get_environment());
	tree->get_root()->remove_child(main);
	EXPECT_TRUE(reports.empty()) << reports.last().function << ": " << reports.last().error;
}
