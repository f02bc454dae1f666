// The ray-cast node over the recording 2D physics server and its fake space
// state: what each cast asks (segment, exclusions, masks), when it casts, what
// it keeps of a hit and a miss, the parent-body rule, and a collider freed
// between two casts.
#include <gtest/gtest.h>

#include "scene/2d/physics_body_2d.h"
#include "scene/2d/ray_cast_2d.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/support/physics_2d_server_double.h"
#include "tests/support/report_capture.h"

namespace {

/* Remembers the segment of the last ray it was asked for. */
class SegmentSpaceState2D : public FakeSpaceState2D {
public:
	Vector2 from, to;
	// Counts every request since construction, hits and misses alike; nothing resets it between
	// casts.
	int rays = 0;
	bool intersect_ray(const Vector2 &p_from, const Vector2 &p_to, RayResult &r_result, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) override {
		from = p_from;
		to = p_to;
		rays++;
		return FakeSpaceState2D::intersect_ray(p_from, p_to, r_result, p_exclude, p_layer_mask, p_object_type_mask);
	}
};

class RayCast2DTest : public CanvasFixture {
protected:
	SegmentSpaceState2D *space = nullptr;
	StaticBody2D *parent = nullptr;
	StaticBody2D *wall = nullptr;
	RayCast2D *ray = nullptr;

	void SetUp() override {
		CanvasFixture::SetUp();
		space = memnew(SegmentSpaceState2D);
		// The server double hands this object out as the space's direct state. The test keeps
		// ownership and frees it in TearDown.
		s->physics_2d.rec.answers["space_get_direct_state"] = Variant((Object *)space);
		parent = memnew(StaticBody2D);
		wall = memnew(StaticBody2D);
		ray = memnew(RayCast2D);
		// The ray is already a child when the parent enters the tree, so the parent-body rule
		// applies from the start.
		parent->add_child(ray);
		root()->add_child(parent);
		root()->add_child(wall);
		parent->set_pos(Vector2(100, 0));
	}
	void TearDown() override {
		// Frees the ray too, as a child of the parent.
		memdelete(parent);
		if (wall)
			memdelete(wall);
		// The stored answer still points at the space state, so it is erased before that object is
		// freed.
		s->physics_2d.rec.answers.erase("space_get_direct_state");
		memdelete(space);
		CanvasFixture::TearDown();
	}
	// Registers the wall as something the fake space can hit. The reported point (100, 30) lies on
	// the default ray, which runs from (100, 0) to (100, 50). Tests may still edit the entry
	// through space->entries.
	void put_wall(uint32_t p_type_bit = Physics2DDirectSpaceState::TYPE_MASK_STATIC_BODY) {
		FakeSpaceState2D::Entry e;
		e.rid = wall->get_rid();
		e.collider_id = wall->get_instance_ID();
		e.collider = wall;
		e.shape = 3;
		e.type_bit = p_type_bit;
		e.point = Vector2(100, 30);
		e.normal = Vector2(0, -1);
		space->entries.push_back(e);
	}
};

} // namespace

TEST_F(RayCast2DTest, ANewRayIsDisabledAndCastsNothingPerStep) {
	RayCast2D *fresh = memnew(RayCast2D);
	EXPECT_FALSE(fresh->is_enabled());
	EXPECT_EQ(fresh->get_cast_to(), Vector2(0, 50));
	EXPECT_EQ(fresh->get_layer_mask(), 1u);
	EXPECT_EQ(fresh->get_type_mask(), 15u);
	EXPECT_TRUE(fresh->get_exclude_parent_body());
	memdelete(fresh);
	frame();
	frame();
	EXPECT_EQ(space->rays, 0);
	// A forced update casts even though the ray is disabled.
	ray->force_raycast_update();
	EXPECT_EQ(space->rays, 1);
}

TEST_F(RayCast2DTest, EachStepCastsTheGlobalSegmentWithTheExclusionsAndMasks) {
	put_wall();
	parent->set_scale(Vector2(2, 2));
	ray->set_enabled(true);
	ray->set_layer_mask(6);
	ray->set_type_mask(Physics2DDirectSpaceState::TYPE_MASK_STATIC_BODY | 6);
	frame();
	ASSERT_EQ(space->rays, 1);
	EXPECT_EQ(space->from, Vector2(100, 0));
	EXPECT_EQ(space->to, Vector2(100, 100)); // the parent's scale doubles the ray
	EXPECT_EQ(space->asked.layer_mask, 6u);
	EXPECT_EQ(space->asked.type_mask, 7u);
	// The wall is not excluded, only the parent body is.
	EXPECT_EQ(space->asked.exclude.size(), 1);
	EXPECT_TRUE(space->asked.exclude.has(parent->get_rid()));
	// A second step casts again although nothing has moved.
	frame();
	EXPECT_EQ(space->rays, 2);

	ray->set_cast_to(Vector2());
	ray->force_raycast_update();
	// The hundredth is local, so the parent's scale of 2 still applies: 0.01 * 2 = 0.02.
	EXPECT_EQ(space->to, Vector2(100, 0.02)); // a zero target is a hundredth along local +y
}

TEST_F(RayCast2DTest, AHitIsKeptAndAMissClearsOnlyTheFlag) {
	put_wall();
	space->entries[0].layer_mask = 2; // not seen by the default layer mask
	ray->force_raycast_update();
	EXPECT_FALSE(ray->is_colliding());
	// Mask 3 shares bit 2 with the wall's layer, where the default mask 1 shared none.
	ray->set_layer_mask(3);
	ray->force_raycast_update();
	ASSERT_TRUE(ray->is_colliding());
	EXPECT_EQ(ray->get_collider(), wall);
	EXPECT_EQ(ray->get_collider_shape(), 3);
	EXPECT_EQ(ray->get_collision_point(), Vector2(100, 30));
	EXPECT_EQ(ray->get_collision_normal(), Vector2(0, -1));

	ray->add_exception(wall);
	ray->force_raycast_update();
	EXPECT_FALSE(ray->is_colliding());
	// Collider and point still come from the earlier hit, so they mean something current only
	// while is_colliding() is true.
	EXPECT_EQ(ray->get_collider(), wall);
	EXPECT_EQ(ray->get_collision_point(), Vector2(100, 30));
	ray->remove_exception(wall);
	ray->force_raycast_update();
	EXPECT_TRUE(ray->is_colliding());
	// Disabling acts like a miss: the flag drops at once and the stored shape stays.
	ray->set_enabled(false);
	EXPECT_FALSE(ray->is_colliding());
	EXPECT_EQ(ray->get_collider_shape(), 3);
}

TEST_F(RayCast2DTest, TheTypeMaskDecidesWhetherAreasAreSeen) {
	put_wall(Physics2DDirectSpaceState::TYPE_MASK_AREA);
	ray->force_raycast_update();
	// The default type mask does not include areas.
	EXPECT_FALSE(ray->is_colliding());
	ray->set_type_mask(Physics2DDirectSpaceState::TYPE_MASK_AREA);
	ray->force_raycast_update();
	EXPECT_TRUE(ray->is_colliding());
}

TEST_F(RayCast2DTest, TheParentBodyIsAnOrdinaryExclusion) {
	ray->force_raycast_update();
	EXPECT_TRUE(space->asked.exclude.has(parent->get_rid()));
	ray->set_exclude_parent_body(false);
	ray->force_raycast_update();
	EXPECT_TRUE(space->asked.exclude.empty());
	ray->set_exclude_parent_body(true);
	// The parent sits in the same set as exceptions added by hand, so clearing removes it too,
	// even though the exclude setting is still on.
	ray->clear_exceptions();
	ray->force_raycast_update();
	EXPECT_TRUE(space->asked.exclude.empty());
	// Re-entering the tree applies the rule again.
	root()->remove_child(parent);
	root()->add_child(parent);
	ray->force_raycast_update();
	EXPECT_TRUE(space->asked.exclude.has(parent->get_rid()));

	ReportCapture reports;
	Node2D *plain = memnew(Node2D);
	// A node that is not a collision object is accepted without a report and adds nothing; only
	// the null is reported. The set keeps its single entry, the parent.
	ray->add_exception(plain);
	ray->add_exception(nullptr);
	ray->force_raycast_update();
	EXPECT_EQ(space->asked.exclude.size(), 1);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Parameter ' p_object ' is null." }));
	memdelete(plain);
}

TEST_F(RayCast2DTest, FailedCastsLeaveTheStoredHit) {
	put_wall();
	ray->force_raycast_update();
	ASSERT_TRUE(ray->is_colliding());
	ReportCapture reports;
	// First failure: the space has no direct state to ask. The second follows below, with the ray
	// outside the tree and so without a world.
	s->physics_2d.rec.answers["space_get_direct_state"] = Variant((Object *)nullptr);
	ray->force_raycast_update();
	root()->remove_child(parent);
	ray->force_raycast_update();
	root()->add_child(parent);
	// Neither failed cast counts as a miss, so even the flag survives.
	EXPECT_TRUE(ray->is_colliding());
	EXPECT_EQ(ray->get_collider(), wall);
	std::vector<std::string> texts = reports.texts();
	ASSERT_EQ(texts.size(), 3u);
	EXPECT_EQ(texts[0], "Condition ' !dss ' is true.");
	EXPECT_EQ(texts[2], "Condition ' w2d.is_null() ' is true.");
	s->physics_2d.rec.answers["space_get_direct_state"] = Variant((Object *)space);
}

TEST_F(RayCast2DTest, AColliderFreedBetweenTwoCastsReadsAsNull) {
	put_wall();
	ray->set_enabled(true);
	frame();
	ASSERT_EQ(ray->get_collider(), wall);
	memdelete(wall);
	// TearDown frees the wall only if this pointer is set, so clearing it prevents a second
	// delete.
	wall = nullptr;
	// No cast has run since the wall was freed, so the flag is still that of the last hit while
	// the collider already reads as null.
	EXPECT_TRUE(ray->is_colliding());
	EXPECT_EQ(ray->get_collider(), nullptr);
	// The entry still holds the freed wall's pointer and must go before the next step casts.
	space->entries.clear();
	frame();
	EXPECT_FALSE(ray->is_colliding());
	EXPECT_EQ(ray->get_collider(), nullptr);
}
