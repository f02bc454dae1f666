// Area pairs: a registration only when the overlap answer changes, taken
// back on exit, on a layer change and on destruction; two shapes of one body
// counted in one area entry; area-area reports by monitorability; kinematic
// bodies woken; a stale shape index doing nothing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/rid.h"
#include "servers/physics/area_pair_sw.h"
#include "tests/servers/physics/space_helpers.h"
#include "tests/support/report_capture.h"

namespace {

/* Counts the reports it receives: +1 for an added, -1 for a removed. */
class CountingReceiver : public Object {
public:
	std::vector<int> statuses;

	// Answers CALL_OK whatever arrives, and records the status only from calls with five
	// arguments, so a report of another shape shows up as a missing entry.
	Variant call(const StringName &, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		if (p_argcount == 5)
			statuses.push_back(int(*p_args[0]));
		return Variant();
	}
};

Transform at(float p_x) {
	return Transform(Matrix3(), Vector3(p_x, 0, 0));
}

/* A space whose broad phase makes no area pairs of its own: the tests build
 * theirs by hand and drive them. */
class AreaPairSWTest : public ::testing::Test {
	// Read when the fixture is constructed, before SetUp clears the static makers. TearDown puts
	// them back, because the makers are shared by the whole process and the last test here needs
	// the real ones.
	SpaceSW::PairMaker saved[2] = { SpaceSW::area_pair_maker, SpaceSW::area2_pair_maker };

protected:
	RID_Owner<CollisionObjectSW> owner;
	std::vector<RID> rids;
	BoxShapeSW unit;
	std::unique_ptr<SpaceSW> space;
	CountingReceiver *receiver = nullptr;

	void SetUp() override {
		SpaceSW::area_pair_maker = nullptr;
		SpaceSW::area2_pair_maker = nullptr;
		// Half extents, so each box has an edge of 1. At x = 5 it spans 4.5 to 5.5, well clear of
		// an area box that ends at 0.5.
		unit.set_data(Vector3(0.5, 0.5, 0.5));
		space.reset(new SpaceSW);
		receiver = memnew(CountingReceiver);
	}
	// The placed objects are locals of the test body and are already gone here, which is why each
	// test has to call leave() on them first; just their ids remain to be freed.
	void TearDown() override {
		space.reset();
		for (RID rid : rids)
			owner.free(rid);
		memdelete(receiver);
		SpaceSW::area_pair_maker = saved[0];
		SpaceSW::area2_pair_maker = saved[1];
	}
	// Every shape added is the same box with no offset, so all placed objects overlap at the
	// origin until a test moves one. The id is set before the object joins the space.
	void place(CollisionObjectSW *p_object, int p_shapes = 1) {
		RID rid = owner.make_rid(p_object);
		rids.push_back(rid);
		p_object->set_self(rid);
		for (int i = 0; i < p_shapes; i++)
			p_object->add_shape(&unit);
		p_object->set_space(space.get());
	}
	// Clears the earlier statuses first, so the result holds the reports of this one flush.
	std::vector<int> flush() {
		receiver->statuses.clear();
		space->call_queries();
		return receiver->statuses;
	}
	// Removing shape 0 moves the later shapes down, so the loop runs until the count is zero.
	static void leave(CollisionObjectSW *p_object) {
		p_object->set_space(nullptr);
		while (p_object->get_shape_count())
			p_object->remove_shape(0);
	}
};

// Comparing a flush with a one-element list checks the number of reports as well as their status.
const std::vector<int> ADDED = { PhysicsServer::AREA_BODY_ADDED };
const std::vector<int> REMOVED = { PhysicsServer::AREA_BODY_REMOVED };

TEST_F(AreaPairSWTest, BodyEntersOnceLeavesOnExitAndOnLayerChange) {
	BodySW body;
	AreaSW area;
	place(&body);
	place(&area);
	area.set_space_override_mode(PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE);
	area.set_monitor_callback(receiver->get_instance_ID(), "changed");

	{
		// Construction alone enters the pair in the constraints of both objects; the overlap is
		// not looked at until setup() runs.
		AreaPairSW pair(&body, 0, &area, 0);
		EXPECT_EQ(body.get_constraint_map().size(), 1);
		EXPECT_TRUE(area.get_constraints().has(&pair));
		// setup() returns false even while the shapes overlap, so its result does not tell whether
		// they touch; is_colliding() does. Five calls with the same answer must leave one report.
		for (int i = 0; i < 5; i++)
			EXPECT_FALSE(pair.setup(1.0f / 60));
		EXPECT_TRUE(pair.is_colliding());
		ASSERT_EQ(body.get_areas().size(), 1);
		EXPECT_EQ(body.get_areas()[0].area, &area);
		EXPECT_EQ(flush(), ADDED); // resting inside: entered once
		pair.setup(1.0f / 60);
		EXPECT_EQ(flush(), std::vector<int>());

		// Out of each other's layers counts as leaving.
		body.set_collision_mask(0);
		area.set_collision_mask(0);
		// The boxes still overlap and the pair still exists; the cleared masks alone turn the
		// answer to no. With the masks back at 1, the next setup() counts as a new entry.
		EXPECT_FALSE(pair.setup(1.0f / 60));
		EXPECT_FALSE(pair.is_colliding());
		EXPECT_EQ(body.get_areas().size(), 0);
		EXPECT_EQ(flush(), REMOVED);
		body.set_collision_mask(1);
		area.set_collision_mask(1);
		pair.setup(1.0f / 60);
		EXPECT_EQ(flush(), ADDED);

		// Moved out.
		body.set_state(PhysicsServer::BODY_STATE_TRANSFORM, at(5));
		// Moving the body reports nothing by itself: setup() has to notice the change, and the
		// flush then delivers it.
		pair.setup(1.0f / 60);
		EXPECT_EQ(body.get_areas().size(), 0);
		EXPECT_EQ(flush(), REMOVED);
		body.set_state(PhysicsServer::BODY_STATE_TRANSFORM, at(0));
		pair.setup(1.0f / 60);
		EXPECT_EQ(flush(), ADDED);
	}
	// Destroyed while overlapping: taken back.
	EXPECT_EQ(body.get_areas().size(), 0);
	// The end of the block destroyed the pair, which recorded the exit. The area must stay in the
	// space until the flush below has delivered it.
	EXPECT_EQ(body.get_constraint_map().size(), 0);
	EXPECT_TRUE(area.get_constraints().empty());
	EXPECT_EQ(flush(), REMOVED);
	leave(&body);
	leave(&area);
}

TEST_F(AreaPairSWTest, TwoShapesCountInOneEntry) {
	BodySW body;
	AreaSW area;
	place(&body, 2);
	place(&area);
	area.set_space_override_mode(PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE);
	// Held by pointer so that each pair can be destroyed on its own, taking use_count from 2 to 1
	// and then removing the entry.
	std::unique_ptr<AreaPairSW> first(new AreaPairSW(&body, 0, &area, 0));
	std::unique_ptr<AreaPairSW> second(new AreaPairSW(&body, 1, &area, 0));
	first->setup(0);
	second->setup(0);
	ASSERT_EQ(body.get_areas().size(), 1);
	EXPECT_EQ(body.get_areas()[0].use_count, 2);
	first.reset();
	ASSERT_EQ(body.get_areas().size(), 1);
	EXPECT_EQ(body.get_areas()[0].use_count, 1);
	second.reset();
	EXPECT_EQ(body.get_areas().size(), 0);
	leave(&body);
	leave(&area);
}

TEST_F(AreaPairSWTest, DisabledAreaWithoutReceiverOnlyFlipsItsFlag) {
	BodySW body;
	AreaSW area;
	place(&body);
	place(&area);
	{
		AreaPairSW pair(&body, 0, &area, 0);
		pair.setup(0);
		// The overlap is still found, but the area neither overrides nor monitors by default, so
		// the body's list stays empty.
		EXPECT_TRUE(pair.is_colliding());
		EXPECT_EQ(body.get_areas().size(), 0);
		EXPECT_EQ(space->get_moved_area_list().first(), nullptr);
	}
	EXPECT_EQ(flush(), std::vector<int>());
	leave(&body);
	leave(&area);
}

TEST_F(AreaPairSWTest, KinematicBodyIsWokenRigidSleeperIsNot) {
	BodySW kinematic, sleeper;
	AreaSW area;
	place(&kinematic);
	place(&sleeper);
	place(&area);
	kinematic.set_mode(PhysicsServer::BODY_MODE_KINEMATIC);
	kinematic.set_active(false);
	sleeper.set_active(false);
	// Both bodies were put to sleep beforehand and no setup() follows, so the constructor is what
	// wakes the kinematic one.
	AreaPairSW woken(&kinematic, 0, &area, 0);
	AreaPairSW still(&sleeper, 0, &area, 0);
	EXPECT_TRUE(kinematic.is_active());
	EXPECT_FALSE(sleeper.is_active());
	leave(&kinematic);
	leave(&sleeper);
	leave(&area);
}

TEST_F(AreaPairSWTest, StaleShapeIndexDoesNothing) {
	BodySW body;
	AreaSW area;
	place(&body);
	place(&area);
	area.set_space_override_mode(PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE);
	area.set_monitor_callback(receiver->get_instance_ID(), "changed");
	{
		// The body has one shape, index 0, so 3 is out of range. The capture must exist before
		// setup() so that it receives the error report.
		AreaPairSW pair(&body, 3, &area, 0);
		ReportCapture capture;
		EXPECT_FALSE(pair.setup(0));
		EXPECT_FALSE(pair.is_colliding());
		EXPECT_FALSE(capture.empty());
		Area2PairSW pair2(&area, 0, &area, 7);
		EXPECT_FALSE(pair2.setup(0));
		EXPECT_FALSE(pair2.is_colliding());
	}
	EXPECT_EQ(body.get_areas().size(), 0);
	// Since the pairs never counted as colliding, destroying them must not record an exit either.
	EXPECT_EQ(flush(), std::vector<int>());
	leave(&body);
	leave(&area);
}

// A side receives a report when it monitors and the other side is monitorable. In the third case a
// monitors and b is monitorable, which gives 1 and 0.
struct AreaAreaCase {
	bool a_monitors, a_monitorable, b_monitors, b_monitorable;
	int reports_to_a, reports_to_b;
};

TEST_F(AreaPairSWTest, AreaPairsReportByMonitorability) {
	const AreaAreaCase cases[] = {
		{ true, true, true, true, 1, 1 },
		{ true, false, false, false, 0, 0 },
		{ true, false, false, true, 1, 0 },
		{ false, true, true, false, 0, 1 },
		{ false, false, false, false, 0, 0 },
	};
	for (const AreaAreaCase &c : cases) {
		CountingReceiver *to_a = memnew(CountingReceiver);
		CountingReceiver *to_b = memnew(CountingReceiver);
		AreaSW a, b;
		place(&a);
		place(&b);
		a.set_monitorable(c.a_monitorable);
		b.set_monitorable(c.b_monitorable);
		if (c.a_monitors)
			a.set_area_monitor_callback(to_a->get_instance_ID(), "a");
		if (c.b_monitors)
			b.set_area_monitor_callback(to_b->get_instance_ID(), "b");
		{
			Area2PairSW pair(&a, 0, &b, 0);
			EXPECT_FALSE(pair.setup(0));
			EXPECT_TRUE(pair.is_colliding());
			space->call_queries();
			EXPECT_EQ(int(to_a->statuses.size()), c.reports_to_a);
			EXPECT_EQ(int(to_b->statuses.size()), c.reports_to_b);
		}
		space->call_queries(); // the exits of the destroyed pair
		// The statuses are not cleared between the flushes, so each expected entry is now joined
		// by its exit: 1 becomes 2, and 0 stays 0.
		EXPECT_EQ(int(to_a->statuses.size()), 2 * c.reports_to_a);
		EXPECT_EQ(int(to_b->statuses.size()), 2 * c.reports_to_b);
		leave(&a);
		leave(&b);
		memdelete(to_a);
		memdelete(to_b);
	}
}

// The space makes the real pairs: a body dropped into an overriding area
// takes it into its list at the next step's set-up.
TEST(AreaPairSpaceTest, SpaceMakesRealAreaPairs) {
	RID_Owner<CollisionObjectSW> owner;
	BoxShapeSW unit;
	unit.set_data(Vector3(0.5, 0.5, 0.5));
	SpaceSW space;
	BodySW body;
	AreaSW area, other;
	RID rids[3] = { owner.make_rid(&body), owner.make_rid(&area), owner.make_rid(&other) };
	body.set_self(rids[0]);
	area.set_self(rids[1]);
	other.set_self(rids[2]);
	for (CollisionObjectSW *o : std::initializer_list<CollisionObjectSW *>{ &body, &area, &other }) {
		o->add_shape(&unit);
		o->set_space(&space);
	}
	// Areas start out static, and being monitorable makes this one non-static. The pair of the
	// body and the other area is not in this set, hence 2.
	area.set_monitorable(true);
	ASSERT_EQ(area.get_constraints().size(), 2); // the body and the other area
	// Bit 1 marks a body-area pair and bit 2 an area-area pair. With two constraints in the set, 3
	// means one of each.
	int kinds = 0;
	for (const Set<ConstraintSW *>::Element *e = area.get_constraints().front(); e; e = e->next()) {
		if (dynamic_cast<AreaPairSW *>(e->get()))
			kinds |= 1;
		if (dynamic_cast<Area2PairSW *>(e->get()))
			kinds |= 2;
	}
	EXPECT_EQ(kinds, 3);
	for (CollisionObjectSW *o : std::initializer_list<CollisionObjectSW *>{ &body, &area, &other }) {
		// Leaving the space must take the pairs away while all three objects still exist, as the
		// check below confirms for the area.
		o->set_space(nullptr);
		o->remove_shape(0);
	}
	EXPECT_TRUE(area.get_constraints().empty());
	for (RID rid : rids)
		owner.free(rid);
}

} // namespace
