// The 3D ray-cast node over the recording physics server with a scripted
// space state: the defaults, what one query asks and keeps (hit, miss after a
// hit, freed collider, zero target), the exceptions and masks, enabling in
// and out of the tree, and the failures outside a world or a space state.
#include <gtest/gtest.h>

#include "scene/3d/physics_body.h"
#include "scene/3d/ray_cast.h"
#include "tests/scene/3d/scene_3d_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class RayCast3DTest : public Scene3DTest {
protected:
	FakeSpaceState3D space;
	RayCast *ray = nullptr;
	StaticBody *wall = nullptr;

	void SetUp() override {
		Scene3DTest::SetUp();
		s->physics.rec.answers["space_get_direct_state"] = &space;
		ray = memnew(RayCast);
		wall = memnew(StaticBody);
		root()->add_child(ray);
		root()->add_child(wall);
		FakeSpaceState3D::Entry hit;
		hit.rid = wall->get_rid();
		hit.collider_id = wall->get_instance_ID();
		hit.collider = wall;
		hit.shape = 2;
		hit.type_bit = PhysicsDirectSpaceState::TYPE_MASK_STATIC_BODY;
		hit.point = Vector3(0, -0.5, 0);
		hit.normal = Vector3(0, 1, 0);
		space.entries.push_back(hit);
	}
	void TearDown() override {
		memdelete(ray);
		if (wall)
			memdelete(wall);
		s->physics.rec.answers.erase("space_get_direct_state");
		Scene3DTest::TearDown();
	}
};

} // namespace

TEST_F(RayCast3DTest, OneQueryAsksFromTheOriginAndKeepsTheLastHit) {
	EXPECT_FALSE(ray->is_enabled());
	EXPECT_EQ(ray->get_cast_to(), Vector3(0, -1, 0));
	EXPECT_EQ(ray->get_layer_mask(), 1u);
	EXPECT_EQ(ray->get_type_mask(), 15u);
	EXPECT_FALSE(ray->is_fixed_processing());

	ray->set_transform(Transform(Matrix3(), Vector3(1, 2, 3)));
	ray->force_raycast_update();
	EXPECT_EQ(space.asked.query, "intersect_ray");
	EXPECT_EQ(space.asked.layer_mask, 1u);
	EXPECT_EQ(space.asked.type_mask, 15u);
	EXPECT_FALSE(space.asked.pick);
	ASSERT_TRUE(ray->is_colliding());
	EXPECT_EQ(ray->get_collider(), wall);
	EXPECT_EQ(ray->get_collider_shape(), 2);
	EXPECT_EQ(ray->get_collision_point(), Vector3(0, -0.5, 0));
	EXPECT_EQ(ray->get_collision_normal(), Vector3(0, 1, 0));

	// Excepted: a miss clears only the flag; a repeated RID is one entry.
	ray->add_exception(wall);
	ray->add_exception_rid(wall->get_rid());
	ray->force_raycast_update();
	EXPECT_TRUE(space.asked.exclude.has(wall->get_rid()));
	EXPECT_EQ(space.asked.exclude.size(), 1);
	EXPECT_FALSE(ray->is_colliding());
	EXPECT_EQ(ray->get_collider(), wall);
	EXPECT_EQ(ray->get_collision_point(), Vector3(0, -0.5, 0));
	ray->remove_exception_rid(RID()); // absent: nothing
	ray->remove_exception(wall);
	ray->set_layer_mask(0);
	ray->set_type_mask(16);
	ray->force_raycast_update();
	EXPECT_EQ(space.asked.exclude.size(), 0);
	EXPECT_EQ(space.asked.layer_mask, 0u);
	EXPECT_EQ(space.asked.type_mask, 16u);
	EXPECT_FALSE(ray->is_colliding());

	// A hit on a body freed afterwards reads back as no collider.
	ray->set_layer_mask(1);
	ray->set_type_mask(15);
	ray->force_raycast_update();
	ASSERT_TRUE(ray->is_colliding());
	memdelete(wall);
	wall = nullptr;
	EXPECT_EQ(ray->get_collider(), nullptr);
	EXPECT_TRUE(ray->is_colliding());

	ReportCapture reports;
	ray->add_exception(nullptr);
	ray->remove_exception(nullptr);
	Object *plain = memnew(Object);
	ray->add_exception(plain); // not a collision object: nothing, no report
	memdelete(plain);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Parameter ' p_object ' is null.", "Parameter ' p_object ' is null." }));
}

TEST_F(RayCast3DTest, AZeroTargetCastsAHundredthUpAndEnablingFollowsTheTree) {
	// The fake hits nothing for an empty segment, so a hit shows the target moved.
	ray->set_cast_to(Vector3());
	ray->force_raycast_update();
	EXPECT_TRUE(ray->is_colliding());

	ray->set_enabled(true);
	EXPECT_TRUE(ray->is_fixed_processing());
	ray->set_enabled(false);
	EXPECT_FALSE(ray->is_fixed_processing());
	EXPECT_FALSE(ray->is_colliding()); // cleared at once
	EXPECT_EQ(ray->get_collision_normal(), Vector3(0, 1, 0));

	root()->remove_child(ray);
	ray->set_enabled(true); // outside: stored only
	EXPECT_FALSE(ray->is_fixed_processing());
	ray->add_exception_rid(wall->get_rid());
	{
		ReportCapture reports;
		ray->force_raycast_update();
		ASSERT_FALSE(reports.texts().empty());
		EXPECT_EQ(reports.texts().back(), "Condition ' w3d.is_null() ' is true.");
	}
	root()->add_child(ray);
	EXPECT_TRUE(ray->is_fixed_processing());
	ray->force_raycast_update();
	EXPECT_TRUE(space.asked.exclude.has(wall->get_rid())); // kept across the exit

	// Without a space state nothing changes.
	s->physics.rec.answers.erase("space_get_direct_state");
	{
		ReportCapture reports;
		ray->set_cast_to(Vector3(0, -1, 0));
		const bool before = ray->is_colliding();
		ray->force_raycast_update();
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !dss ' is true." }));
		EXPECT_EQ(ray->is_colliding(), before);
	}
}

TEST_F(RayCast3DTest, TheEditorHintKeepsTheFrameQueryOff) {
	tree->set_editor_hint(true);
	root()->remove_child(ray);
	ray->set_enabled(true);
	root()->add_child(ray);
	EXPECT_FALSE(ray->is_fixed_processing());
	ray->set_enabled(true);
	EXPECT_FALSE(ray->is_fixed_processing());
	tree->set_editor_hint(false);
}
