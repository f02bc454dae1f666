/* A ray-cast vehicle loaded from scene text and run through the scene tree at
 * a fixed step over the real physics server: a car whose axles lie further
 * from its centre than its chassis's size would let its mass alone decide
 * (a short, tall box on four wheels), dropped onto flat ground, braked there,
 * placed at rest height, and braked to a stop after driving. It must stay
 * pointing where it was set down and, braked, stand still; before, side grip
 * sized for the chassis's mass alone made it yaw back and forth ever harder
 * until the tyres slipped, so it turned in place, and the wheels' brake
 * impulses, each stopping the whole car, made it tremble about rest for good.
 * The scene lives in tests/scene/3d/vehicle_scene. */
#include <gtest/gtest.h>

#include <cmath>

#include "scene/3d/vehicle_body.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"

namespace {

const float STEP = 1.0f / 60;

class KXVehicleSceneTest : public KXTreeSceneTest {
protected:
	VehicleBody *car = nullptr;

	void SetUp() override {
		open_scene_project();
		start_tree();
		copy_into_project("tests/scene/3d/vehicle_scene", { "vehicle_scene.tscn" });
	}
	/* A fresh instance of the scene, its car set down at p_height. */
	void load_car(float p_height) {
		if (main) {
			tree->get_root()->remove_child(main);
			memdelete(main);
		}
		add_main("res://vehicle_scene.tscn");
		car = node<VehicleBody>("Car");
		ASSERT_NE(car, nullptr);
		ASSERT_EQ(car->get_wheel_count(), 4);
		car->set_translation(Vector3(0, p_height, 0));
	}
	/* One fixed frame as the main loop runs it. */
	void run_frame() {
		PhysicsServer *ps = PhysicsServer::get_singleton();
		ps->flush_queries();
		tree->iteration(STEP);
		ps->step(STEP);
		MessageQueue::get_singleton()->flush();
	}
	/* Degrees about the vertical, from +z toward +x. */
	float heading() const {
		const Vector3 z = car->get_global_transform().basis.get_axis(2);
		return std::atan2(z.x, z.z) * 180 / Math_PI;
	}
	float yaw_rate() const { return Vector3(PhysicsServer::get_singleton()->body_get_state(car->get_rid(), PhysicsServer::BODY_STATE_ANGULAR_VELOCITY)).y; }
	float ground_speed() const {
		const Vector3 v = car->get_linear_velocity();
		return std::sqrt(v.x * v.x + v.z * v.z);
	}
};

} // namespace

TEST_F(KXVehicleSceneTest, SetDownOrBrakedItStaysWhereItPoints) {
	const struct Row {
		const char *what;
		float start_height; // the scene drops it from 2; it rests at about 0.533
		int drive_frames; // with engine force 40 first
		float brake;
		int frames; // then, with no engine force
	} rows[] = {
		{ "dropped, no engine force, no brake", 2, 0, 0, 600 },
		{ "dropped, braked", 2, 0, 1, 600 },
		{ "placed at rest height", 0.533, 0, 0, 600 },
		{ "braked after driving", 0.533, 120, 1, 400 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		load_car(row.start_height);
		car->set_engine_force(row.drive_frames ? 40 : 0);
		for (int i = 0; i < row.drive_frames; i++)
			run_frame();
		if (row.drive_frames) {
			EXPECT_GT(ground_speed(), 2.0f);
		}
		const float set_heading = heading();
		car->set_engine_force(0);
		car->set_brake(row.brake);
		float fastest_turn = 0;
		for (int i = 0; i < row.frames; i++) {
			run_frame();
			if (i >= row.frames / 2)
				fastest_turn = MAX(fastest_turn, std::fabs(yaw_rate()));
		}
		EXPECT_NEAR(heading(), set_heading, 0.1f);
		EXPECT_LT(fastest_turn, 0.01f);
		for (int i = 0; i < 4; i++)
			EXPECT_TRUE(car->get_wheel(i)->is_in_contact()) << i;
		if (row.brake > 0) {
			EXPECT_LT(ground_speed(), 0.01f);
		}
		EXPECT_NEAR(car->get_global_transform().origin.y, 0.533f, 0.01f);
	}
}
