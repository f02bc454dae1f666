// The 3D space: parameters and their settings, the object set, the work
// lists, the pairs made from the broad phase (ordered by kind, counted,
// deleted when they part) against a brute-force box test while objects
// join, move and leave, and the query flush when receivers free objects.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "core/globals.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/body_pair_sw.h"
#include "tests/servers/physics/space_helpers.h"
#include "tests/support/report_capture.h"

namespace {

/* A pair constraint that keeps the set of live pairs with the arguments it
 * was made with. */
struct RecordedPair : public ConstraintSW {
	enum Kind {
		BODY_PAIR,
		AREA_PAIR,
		AREA2_PAIR
	};
	Kind kind;
	CollisionObjectSW *first;
	int first_shape;
	CollisionObjectSW *second;
	int second_shape;
	static std::set<RecordedPair *> live;

	RecordedPair(Kind p_kind, CollisionObjectSW *p_a, int p_sa, CollisionObjectSW *p_b, int p_sb)
	    : kind(p_kind), first(p_a), first_shape(p_sa), second(p_b), second_shape(p_sb) { live.insert(this); }
	~RecordedPair() override { live.erase(this); }
	bool setup(float) override { return false; }
	void solve(float) override {}

	static ConstraintSW *area_pair(CollisionObjectSW *A, int p_sa, CollisionObjectSW *B, int p_sb) { return memnew(RecordedPair(AREA_PAIR, A, p_sa, B, p_sb)); }
	static ConstraintSW *area2_pair(CollisionObjectSW *A, int p_sa, CollisionObjectSW *B, int p_sb) { return memnew(RecordedPair(AREA2_PAIR, A, p_sa, B, p_sb)); }
};
std::set<RecordedPair *> RecordedPair::live;

/* Installs the recording makers for one test. */
class SpaceSWTest : public ::testing::Test {
	SpaceSW::PairMaker saved[2] = { SpaceSW::area_pair_maker, SpaceSW::area2_pair_maker };

protected:
	BoxShapeSW unit;

	void SetUp() override {
		SpaceSW::area_pair_maker = RecordedPair::area_pair;
		SpaceSW::area2_pair_maker = RecordedPair::area2_pair;
		unit.set_data(Vector3(0.5, 0.5, 0.5));
	}
	void TearDown() override {
		SpaceSW::area_pair_maker = saved[0];
		SpaceSW::area2_pair_maker = saved[1];
		EXPECT_TRUE(RecordedPair::live.empty());
	}
};

Transform at(float p_x, float p_y = 0, float p_z = 0) {
	return Transform(Matrix3(), Vector3(p_x, p_y, p_z));
}

TEST_F(SpaceSWTest, NewSpaceAndParameters) {
	SpaceSW space;
	EXPECT_EQ(space.get_island_count(), 0);
	EXPECT_EQ(space.get_active_objects(), 0);
	EXPECT_EQ(space.get_collision_pairs(), 0);
	EXPECT_EQ(space.get_default_area(), nullptr);
	EXPECT_FALSE(space.is_locked());
	EXPECT_TRUE(space.get_objects().empty());
	EXPECT_FALSE(space.get_static_global_body().is_valid());
	for (int i = 0; i < SpaceSW::ELAPSED_TIME_MAX; i++)
		EXPECT_EQ(space.get_elapsed_time(SpaceSW::ElapsedTime(i)), 0u);

	struct Row {
		int param;
		float value;
	};
	const Row defaults[] = { { 0, 0.01f }, { 1, 0.05f }, { 2, 0.01f }, { 3, 0.1f }, { 4, 0.13962634015954636f }, { 5, 0.5f }, { 6, 10 }, { 7, 0.01f }, { 8, 0 } };
	for (const Row &row : defaults)
		EXPECT_FLOAT_EQ(space.get_param(PhysicsServer::SpaceParameter(row.param)), row.value) << row.param;
	EXPECT_FLOAT_EQ(space.get_body_angular_velocity_damp_ratio(), 10);
	EXPECT_FLOAT_EQ(space.get_constraint_bias(), 0.01f);

	for (int i = 0; i < 8; i++) {
		space.set_param(PhysicsServer::SpaceParameter(i), 100 + i);
		EXPECT_FLOAT_EQ(space.get_param(PhysicsServer::SpaceParameter(i)), 100 + i);
	}
	EXPECT_FLOAT_EQ(space.get_body_time_to_sleep(), 105);
	EXPECT_FLOAT_EQ(space.get_contact_max_allowed_penetration(), 102);
	space.set_param(PhysicsServer::SpaceParameter(8), 3);
	EXPECT_EQ(space.get_param(PhysicsServer::SpaceParameter(8)), 0);

	space.lock();
	EXPECT_TRUE(space.is_locked());
	space.unlock();
	EXPECT_FALSE(space.is_locked());

	space.set_debug_contacts(4);
	space.setup();
	EXPECT_EQ(space.get_debug_contact_count(), 0);
	ASSERT_EQ(space.get_debug_contacts().size(), 4);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(space.get_debug_contacts()[i], Vector3());
}

// Each new space takes the sleep settings' current values.
TEST_F(SpaceSWTest, SleepParametersComeFromTheSettings) {
	Globals *own = Globals::get_singleton() ? nullptr : memnew(Globals);
	Globals *g = Globals::get_singleton();
	const char *keys[] = { "physics/sleep_threshold_linear", "physics/sleep_threshold_angular", "physics/time_before_sleep" };
	bool had[3];
	Variant saved[3];
	for (int i = 0; i < 3; i++) {
		had[i] = g->has(keys[i]);
		saved[i] = had[i] ? g->get(keys[i]) : Variant();
	}
	{
		SpaceSW space;
		EXPECT_DOUBLE_EQ(double(g->get(keys[1])), 0.13962634015954636);
		EXPECT_DOUBLE_EQ(double(g->get(keys[2])), 0.5);
	}
	g->set(keys[0], 0.25);
	g->set(keys[1], 0.5);
	g->set(keys[2], 2);
	{
		SpaceSW space;
		EXPECT_FLOAT_EQ(space.get_body_linear_velocity_sleep_threshold(), 0.25f);
		EXPECT_FLOAT_EQ(space.get_body_angular_velocity_sleep_threshold(), 0.5f);
		EXPECT_FLOAT_EQ(space.get_body_time_to_sleep(), 2);
	}
	for (int i = 0; i < 3; i++) {
		if (had[i])
			g->set(keys[i], saved[i]);
		else
			g->clear(keys[i]);
	}
	if (own)
		memdelete(own);
}

TEST_F(SpaceSWTest, ObjectSetMisuseReports) {
	SpaceSW space;
	TestObject o;
	ReportCapture capture;
	space.add_object(&o);
	space.add_object(&o);
	EXPECT_EQ(space.get_objects().size(), 1);
	space.remove_object(&o);
	space.remove_object(&o);
	EXPECT_TRUE(space.get_objects().empty());
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' objects.has(p_object) ' is true.", "Condition ' !objects.has(p_object) ' is true." }));
}

// The pair callback orders by kind: an area pair takes its body first.
TEST_F(SpaceSWTest, PairsByKind) {
	SpaceSW space;
	TestObject area_a(CollisionObjectSW::TYPE_AREA), area_b(CollisionObjectSW::TYPE_AREA);
	MovingBody body_a, body_b;
	float home = 100;
	for (TestObject *o : { &area_a, &area_b }) {
		o->add_shape(&unit);
		o->set_space(&space);
		o->set_transform(at(home));
		home += 100;
	}
	for (MovingBody *o : { &body_a, &body_b }) {
		o->add_shape(&unit);
		o->make_static(true);
		o->set_space(&space);
		o->set_transform(at(home));
		home += 100;
	}
	EXPECT_EQ(space.get_collision_pairs(), 0);
	body_a.make_static(false);
	area_a.set_transform(at(0));
	body_a.set_transform(at(0.5)); // a dynamic body into a static area
	ASSERT_EQ(RecordedPair::live.size(), 1u);
	RecordedPair *p = *RecordedPair::live.begin();
	EXPECT_EQ(p->kind, RecordedPair::AREA_PAIR);
	EXPECT_EQ(p->first, &body_a);
	EXPECT_EQ(p->second, &area_a);
	EXPECT_EQ(space.get_collision_pairs(), 1);
	body_a.set_transform(at(300));
	EXPECT_EQ(space.get_collision_pairs(), 0);
	EXPECT_TRUE(RecordedPair::live.empty());

	// The same with the area the dynamic one.
	area_a.make_static(false);
	body_a.make_static(true);
	area_a.set_transform(at(300.2f));
	ASSERT_EQ(RecordedPair::live.size(), 1u);
	p = *RecordedPair::live.begin();
	EXPECT_EQ(p->kind, RecordedPair::AREA_PAIR);
	EXPECT_EQ(p->first, &body_a);
	EXPECT_EQ(p->second, &area_a);
	area_a.set_transform(at(100));

	body_a.make_static(false);
	body_b.set_transform(at(300.5f));
	// Two bodies make a body pair, linked into both bodies' constraints.
	EXPECT_TRUE(RecordedPair::live.empty());
	ASSERT_EQ(body_a.get_constraint_map().size(), 1);
	ASSERT_EQ(body_b.get_constraint_map().size(), 1);
	ConstraintSW *c = body_a.get_constraint_map().front()->key();
	EXPECT_EQ(c, body_b.get_constraint_map().front()->key());
	EXPECT_EQ(std::set<BodySW *>({ c->get_bodies()[0], c->get_bodies()[1] }), std::set<BodySW *>({ &body_a, &body_b }));
	body_b.set_transform(at(400));
	EXPECT_TRUE(body_a.get_constraint_map().empty());
	EXPECT_TRUE(body_b.get_constraint_map().empty());

	area_b.set_transform(at(100.3f)); // area_a is dynamic, area_b static
	ASSERT_EQ(RecordedPair::live.size(), 1u);
	p = *RecordedPair::live.begin();
	EXPECT_EQ(p->kind, RecordedPair::AREA2_PAIR);
	EXPECT_EQ(std::set<CollisionObjectSW *>({ p->first, p->second }), std::set<CollisionObjectSW *>({ &area_a, &area_b }));
	EXPECT_EQ(space.get_collision_pairs(), 1);
	area_b.set_space(nullptr);
	EXPECT_EQ(space.get_collision_pairs(), 0);
}

// A pair of a kind with no maker is counted and carries nothing.
TEST_F(SpaceSWTest, PairWithoutAMakerIsCounted) {
	SpaceSW::area_pair_maker = nullptr;
	SpaceSW space;
	TestObject a, b(CollisionObjectSW::TYPE_AREA);
	for (TestObject *o : { &a, &b }) {
		o->add_shape(&unit);
		o->make_static(false);
		o->set_space(&space);
	}
	EXPECT_EQ(space.get_collision_pairs(), 1);
	EXPECT_TRUE(RecordedPair::live.empty());
	b.set_space(nullptr);
	EXPECT_EQ(space.get_collision_pairs(), 0);
}

// A script's broken transform keeps the object's boxes out of the broad
// phase, quietly, until a finite one comes.
TEST_F(SpaceSWTest, NonFiniteTransformPairsWithNothing) {
	SpaceSW space;
	MovingBody a, b;
	for (MovingBody *o : { &a, &b }) {
		o->add_shape(&unit);
		o->make_static(false);
		o->set_space(&space);
	}
	EXPECT_EQ(space.get_collision_pairs(), 1);
	ReportCapture capture;
	a.set_transform(at(std::numeric_limits<float>::quiet_NaN()));
	EXPECT_EQ(space.get_collision_pairs(), 0);
	a.set_transform(Transform(Matrix3(Vector3(1, 0, 0), std::numeric_limits<float>::infinity()), Vector3()));
	EXPECT_EQ(space.get_collision_pairs(), 0);
	EXPECT_TRUE(capture.empty());
	a.set_transform(at(0.5));
	EXPECT_EQ(space.get_collision_pairs(), 1);
	a.set_space(nullptr);
}

/* A test object of either kind: bodies are real bodies, so that two of
 * them make a real body pair. */
struct Mixed {
	std::unique_ptr<TestObject> area;
	std::unique_ptr<MovingBody> body;

	explicit Mixed(bool p_area) {
		if (p_area) {
			area.reset(new TestObject(CollisionObjectSW::TYPE_AREA));
		} else {
			body.reset(new MovingBody);
			body->make_static(true);
		}
	}
	CollisionObjectSW *operator->() const { return area ? static_cast<CollisionObjectSW *>(area.get()) : body.get(); }
	CollisionObjectSW *get() const { return operator->(); }
	void set_transform(const Transform &p_transform) {
		if (area)
			area->set_transform(p_transform);
		else
			body->set_transform(p_transform);
	}
	void make_static(bool p_static) {
		if (area)
			area->make_static(p_static);
		else
			body->make_static(p_static);
	}
};

/* Pairs of the live constraints as shape pairs: the recorded area pairs and
 * the body pairs the bodies are linked to. */
std::set<ShapePair> live_pairs(const std::vector<std::unique_ptr<Mixed>> &p_objects) {
	std::set<ShapePair> out;
	// The broad phase hands the pairs its elements' keys.
	for (RecordedPair *p : RecordedPair::live)
		out.insert(shape_pair(p->first, p->first->get_shape_index_of_key(p->first_shape), p->second, p->second->get_shape_index_of_key(p->second_shape)));
	for (const auto &o : p_objects) {
		if (!o->body)
			continue;
		for (const BodySW::ConstraintMap::Element *E = o->body->get_constraint_map().front(); E; E = E->next()) {
			const BodyPairSW *pair = static_cast<const BodyPairSW *>(E->key());
			if (E->get() == 0)
				out.insert(shape_pair(pair->get_body_a(), pair->get_shape_a(), pair->get_body_b(), pair->get_shape_b()));
		}
	}
	return out;
}

// Objects of both kinds with several shapes join, move, change their
// static flag and leave; the live pairs always equal a brute-force test of
// their grown boxes, and the count of pairs follows.
TEST_F(SpaceSWTest, PairsMatchBruteForceAsObjectsJoinMoveAndLeave) {
	const unsigned seeds[] = { 11, 12, 13 };
	for (unsigned seed : seeds) {
		SCOPED_TRACE(seed);
		std::mt19937 rng(seed);
		std::uniform_int_distribution<int> grid(0, 12);
		std::uniform_int_distribution<int> percent(0, 99);
		SpaceSW space;
		std::vector<std::unique_ptr<Mixed>> objects;
		for (int i = 0; i < 60; i++) {
			objects.emplace_back(new Mixed(percent(rng) < 30));
			int shapes = 1 + percent(rng) % 3;
			for (int s = 0; s < shapes; s++)
				(*objects.back())->add_shape(&unit, at(s * 0.8f));
			objects.back()->make_static(percent(rng) < 40);
		}
		auto expected = [&]() {
			std::set<ShapePair> pairs;
			for (size_t i = 0; i < objects.size(); i++) {
				for (size_t j = i + 1; j < objects.size(); j++) {
					CollisionObjectSW *a = objects[i]->get(), *b = objects[j]->get();
					if (!a->get_space() || !b->get_space() || (a->is_static() && b->is_static()))
						continue;
					for (int sa = 0; sa < a->get_shape_count(); sa++) {
						for (int sb = 0; sb < b->get_shape_count(); sb++) {
							if (a->get_shape_aabb(sa).intersects_inclusive(b->get_shape_aabb(sb)))
								pairs.insert(shape_pair(a, sa, b, sb));
						}
					}
				}
			}
			return pairs;
		};
		for (int batch = 0; batch < 10; batch++) {
			for (auto &o : objects) {
				int roll = percent(rng);
				if (roll < 15)
					(*o)->set_space((*o)->get_space() ? nullptr : &space);
				else if (roll < 60)
					o->set_transform(at(grid(rng), grid(rng) * 0.5f, grid(rng) * 0.25f));
				else if (roll < 65)
					o->make_static(!(*o)->is_static());
				else if (roll < 68 && (*o)->get_shape_count() > 1)
					(*o)->remove_shape(0);
			}
			std::set<ShapePair> want = expected();
			ASSERT_EQ(live_pairs(objects), want) << "batch " << batch;
			EXPECT_EQ(space.get_collision_pairs(), int(want.size()));
		}
		for (auto &o : objects)
			(*o)->set_space(nullptr);
		EXPECT_EQ(space.get_collision_pairs(), 0);
	}
}

/* A force-integration receiver: logs the user data of each call (the
 * body's number) and runs what a test asks for after it. */
class StateReceiver : public Object {
public:
	std::vector<int> log;
	std::function<void(int)> after_call;

	Variant call(const StringName &, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		int id = p_argcount == 2 ? int(*p_args[1]) : -1;
		log.push_back(id);
		if (after_call)
			after_call(id);
		return Variant();
	}
};

/* Bodies 0, 1 and 2 in one space, each calling the receiver with its number. */
struct QueuedBodies {
	SpaceSW space;
	StateReceiver receiver;
	std::unique_ptr<BodySW> bodies[3];
	QueuedBodies() {
		for (int i = 0; i < 3; i++) {
			bodies[i].reset(new BodySW);
			bodies[i]->set_space(&space);
			bodies[i]->set_force_integration_callback(&receiver, "_state", i);
		}
	}
	void queue(int p_index) { space.body_add_to_state_query_list(&bodies[p_index]->get_state_query_entry()); }
};

TEST_F(SpaceSWTest, WorkListsServeInQueueOrderAndReportMisuse) {
	QueuedBodies q;
	BodySW &a = *q.bodies[0], &b = *q.bodies[1];
	// Joining the space queued the inertia updates; a new mass waits for them.
	a.set_param(PhysicsServer::BODY_PARAM_MASS, 2);
	b.set_param(PhysicsServer::BODY_PARAM_MASS, 4);
	EXPECT_TRUE(a.get_inertia_update_entry().in_list());
	EXPECT_FLOAT_EQ(a.get_inverse_mass(), 1);
	q.space.setup();
	EXPECT_FLOAT_EQ(a.get_inverse_mass(), 0.5f);
	EXPECT_FLOAT_EQ(b.get_inverse_mass(), 0.25f);
	EXPECT_FALSE(a.get_inertia_update_entry().in_list());

	q.queue(0);
	q.queue(1);
	q.queue(2);
	q.space.call_queries();
	EXPECT_EQ(q.receiver.log, (std::vector<int>{ 2, 1, 0 })); // added at the front
	EXPECT_FALSE(q.bodies[2]->get_state_query_entry().in_list());

	EXPECT_TRUE(a.get_active_list_entry().in_list());
	ReportCapture capture;
	q.space.body_add_to_active_list(&a.get_active_list_entry());
	q.space.body_remove_from_state_query_list(&b.get_state_query_entry());
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' p_elem->_root ' is true.", "Condition ' p_elem->_root!=this ' is true." }));
}

// A body taken out of the queue by an earlier call is skipped without a
// report; a body freed meanwhile unlinks itself; a body that frees itself
// in its own call leaves the rest to be served.
TEST_F(SpaceSWTest, QueryFlushSkipsBodiesDroppedMeanwhile) {
	QueuedBodies q;
	q.queue(0);
	q.queue(1);
	q.queue(2);
	// Body 2 is served first and takes body 1 out of the space.
	q.receiver.after_call = [&](int p_id) {
		if (p_id == 2)
			q.bodies[1]->set_space(nullptr);
	};
	ReportCapture capture;
	q.space.call_queries();
	EXPECT_TRUE(capture.empty());
	EXPECT_EQ(q.receiver.log, (std::vector<int>{ 2, 0 }));

	q.receiver.log.clear();
	q.bodies[1]->set_space(&q.space);
	q.queue(0);
	q.queue(1);
	q.receiver.after_call = [&](int p_id) {
		if (p_id == 1)
			q.bodies[0].reset();
	};
	q.space.call_queries();
	EXPECT_EQ(q.receiver.log, (std::vector<int>{ 1 }));
	EXPECT_EQ(q.bodies[0], nullptr);

	q.receiver.log.clear();
	q.queue(1);
	q.queue(2);
	q.receiver.after_call = [&](int p_id) {
		if (p_id == 2)
			q.bodies[2].reset();
	};
	q.space.call_queries();
	EXPECT_EQ(q.bodies[2], nullptr);
	EXPECT_EQ(q.receiver.log, (std::vector<int>{ 2, 1 }));
	EXPECT_TRUE(capture.empty());
}

} // namespace

namespace {

/* A constraint over two bodies it holds itself. */
struct TwoBodyConstraint : public ConstraintSW {
	BodySW *bodies[2] = { nullptr, nullptr };
	TwoBodyConstraint()
	    : ConstraintSW(bodies, 2) {}
	bool setup(float) override { return true; }
	void solve(float) override {}
};

TEST(ConstraintSW, FieldsAndIslandLinks) {
	TwoBodyConstraint joint;
	EXPECT_EQ(joint.get_bodies(), joint.bodies);
	EXPECT_EQ(joint.get_body_count(), 2);
	EXPECT_EQ(joint.get_priority(), 1);
	EXPECT_EQ(joint.get_island_stamp(), 0u);
	EXPECT_FALSE(joint.get_self().is_valid());

	RecordedPair pair(RecordedPair::AREA_PAIR, nullptr, 0, nullptr, 0);
	EXPECT_EQ(pair.get_bodies(), nullptr);
	EXPECT_EQ(pair.get_body_count(), 0);

	joint.set_priority(3);
	joint.set_island_stamp(42);
	joint.set_island_next(&pair);
	joint.set_island_list_next(&joint);
	EXPECT_EQ(joint.get_priority(), 3);
	EXPECT_EQ(joint.get_island_stamp(), 42u);
	EXPECT_EQ(joint.get_island_next(), &pair);
	EXPECT_EQ(joint.get_island_list_next(), &joint);
}

} // namespace
