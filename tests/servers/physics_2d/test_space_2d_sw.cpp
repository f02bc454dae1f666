// The 2D space: its parameters and their defaults and settings, the object
// set and the work lists with their reports, the pair count its broad phase
// keeps, and the query flush: bodies before areas, every queued object served
// once, an object freed or taken out by a callback of the same flush never
// touched again, and receivers that are gone dropped.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "tests/support/report_capture.h"

namespace {

// Tests a space directly, without a server: parameters, list bookkeeping, broad phase pair counts
// and the query flush. For the flush, a scene queues three bodies and an area whose callbacks lead
// to receivers that write into one shared log. A receiver can also run an action in the middle of
// the flush, and the test then compares the log with the expected lines. Misuse of the lists is
// checked through the captured error reports.
typedef Physics2DServer PS;

/* Records each call of "on_call" under its tag and then runs what the test
 * asks of it (freeing or moving objects mid-flush). */
class FlushReceiver : public Object {
	OBJ_TYPE(FlushReceiver, Object);

	Variant _on_call(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		// The direct state (null until the server has one) does not show.
		std::string entry = tag;
		for (int i = 0; i < p_argcount; i++) {
			const Variant &arg = *p_args[i];
			if (arg.get_type() == Variant::NIL || arg.get_type() == Variant::OBJECT)
				continue;
			// The RID is written as a fixed word, so the expected lines do not depend on the ids
			// handed out.
			entry += " " + (arg.get_type() == Variant::_RID ? std::string("rid") : std::string(String(arg).utf8().get_data()));
		}
		log->push_back(entry);
		if (action) {
			// The action is copied and cleared before it runs, so it happens once. Otherwise the
			// body that queues itself again would do so in the second flush too. The log entry is
			// already written, so it stands before anything the action causes.
			std::function<void()> run = action;
			action = nullptr;
			run();
		}
		return Variant();
	}

protected:
	static void _bind_methods() {
		MethodInfo mi;
		mi.name = "on_call";
		// Bound as vararg because the callers differ: a body passes its state and perhaps user
		// data, while the area passes five values.
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "on_call", &FlushReceiver::_on_call, mi);
	}

public:
	std::string tag;
	std::vector<std::string> *log = nullptr;
	std::function<void()> action;
};

const struct {
	PS::SpaceParameter param;
	real_t value; // the default with no project
} PARAMETER_ROWS[] = {
	{ PS::SPACE_PARAM_CONTACT_RECYCLE_RADIUS, 1.0 },
	{ PS::SPACE_PARAM_CONTACT_MAX_SEPARATION, 1.5 },
	{ PS::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION, 0.3 },
	{ PS::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD, 2.0 },
	{ PS::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD, 0.13962634015954636 },
	{ PS::SPACE_PARAM_BODY_TIME_TO_SLEEP, 0.5 },
	{ PS::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS, 0.2 },
};

TEST(Space2DSW, ParametersAndDefaults) {
	Space2DSW space;
	for (const auto &row : PARAMETER_ROWS) {
		SCOPED_TRACE(row.param);
		EXPECT_EQ(space.get_param(row.param), real_t(row.value));
	}
	// Adding the parameter's own number gives the rows different values, so two parameters sharing
	// one field would show up.
	for (const auto &row : PARAMETER_ROWS)
		space.set_param(row.param, 10 + row.param);
	for (const auto &row : PARAMETER_ROWS)
		EXPECT_EQ(space.get_param(row.param), 10 + row.param);
	// A parameter outside the table is ignored when set and reads as 0; the loop below checks that
	// the write did not spill into a known one.
	space.set_param(PS::SpaceParameter(7), 99);
	EXPECT_EQ(space.get_param(PS::SpaceParameter(7)), 0);
	for (const auto &row : PARAMETER_ROWS)
		EXPECT_EQ(space.get_param(row.param), 10 + row.param);
	EXPECT_EQ(space.get_body_time_to_sleep(), 10 + PS::SPACE_PARAM_BODY_TIME_TO_SLEEP);
	EXPECT_EQ(space.get_constraint_default_bias(), 10 + PS::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS);
	EXPECT_NE(space.get_direct_state(), nullptr);
	EXPECT_EQ(space.get_direct_state()->space, &space);
}

TEST(Space2DSW, SleepSettings) {
	// The settings are found through the singleton, so none may exist yet; the local one serves
	// for the length of this test.
	ASSERT_EQ(Globals::get_singleton(), nullptr);
	Globals globals;
	// The key must stay spelled as the space reads it; with another spelling the threshold would
	// keep its default of 2.0 and the check would fail.
	globals.set("physics_2d/sleep_threashold_linear", 3.5);
	globals.set("physics_2d/sleep_threshold_angular", 0.25);
	globals.set("physics_2d/time_before_sleep", 2);
	// Created after the settings are in place, because it picks them up on construction.
	Space2DSW space;
	EXPECT_EQ(space.get_body_linear_velocity_sleep_threshold(), 3.5f);
	EXPECT_EQ(space.get_body_angular_velocity_sleep_threshold(), 0.25f);
	EXPECT_EQ(space.get_body_time_to_sleep(), 2.0f);
}

TEST(Space2DSW, ObjectsAndListsReport) {
	Space2DSW space;
	Body2DSW body;
	ReportCapture reports;
	space.add_object(&body);
	// The second add and the second remove are refused with a report, and the set keeps a single
	// entry.
	space.add_object(&body);
	EXPECT_EQ(space.get_objects().size(), 1);
	space.remove_object(&body);
	space.remove_object(&body);
	// One entry is used against three lists: the active list takes it, the state query list
	// refuses it because it already belongs to a list, and the inertia list refuses to remove what
	// it does not hold. The last call takes it out properly and reports nothing.
	space.body_add_to_active_list(&body.get_active_list_entry());
	space.body_add_to_state_query_list(&body.get_active_list_entry());
	space.body_remove_from_inertia_update_list(&body.get_active_list_entry());
	space.body_remove_from_active_list(&body.get_active_list_entry());
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{
	                                   "Condition ' objects.has(p_object) ' is true.",
	                                   "Condition ' !objects.has(p_object) ' is true.",
	                                   "Condition ' p_elem->_root ' is true.",
	                                   "Condition ' p_elem->_root!=this ' is true.",
	                           }));
	EXPECT_EQ(space.get_active_body_list().first(), nullptr);
}

TEST(Space2DSW, SetupDrainsTheInertiaListAndResetsTheContactCount) {
	Space2DSW space;
	Body2DSW a, b;
	// Joining the space puts a body on both the inertia list and the active list; setup empties
	// the first and leaves the second alone.
	a.set_space(&space);
	b.set_space(&space);
	EXPECT_TRUE(a.get_inertia_update_entry().in_list());
	space.setup();
	EXPECT_FALSE(a.get_inertia_update_entry().in_list());
	EXPECT_FALSE(b.get_inertia_update_entry().in_list());
	EXPECT_TRUE(a.get_active_list_entry().in_list());
	EXPECT_EQ(space.get_debug_contact_count(), 0);
	a.set_space(nullptr);
	EXPECT_FALSE(a.get_active_list_entry().in_list());
	EXPECT_EQ(space.get_objects().size(), 1);
}

/* Every pair the broad phase opens counts one, whatever its kinds, and
 * closing it counts one down. */
TEST(Space2DSW, CollisionPairsFollowTheBroadPhase) {
	Space2DSW space;
	Body2DSW body_a, body_b;
	Area2DSW area_a, area_b;
	// Bodies and areas alternate, so the first pairs are body with area, and the later move adds
	// body with body.
	CollisionObject2DSW *objects[] = { &body_a, &area_a, &body_b, &area_b };
	BroadPhase2DSW *bp = space.get_broadphase();
	std::vector<BroadPhase2DSW::ID> ids;
	for (int i = 0; i < 4; i++) {
		ids.push_back(bp->create(objects[i], 0));
		// The spans in x are 0-10, 5-15, 10-20 and 15-25. The first and third touch at 10 and the
		// second and fourth at 15, but a shared edge opens no pair, which leaves 3.
		bp->move(ids.back(), Rect2(i * 5.0f, 0, 10, 10)); // each overlaps the next
	}
	EXPECT_EQ(space.get_collision_pairs(), 3);
	// The span 0-20 keeps the pair with the second and adds the third and fourth: 3 + 2 = 5.
	bp->move(ids[0], Rect2(0, 0, 20, 10)); // now also over the third and fourth
	EXPECT_EQ(space.get_collision_pairs(), 5);
	// The second box loses its pairs with the first and third: 5 - 2 = 3.
	bp->move(ids[1], Rect2(500, 500, 1, 1));
	EXPECT_EQ(space.get_collision_pairs(), 3);
	for (BroadPhase2DSW::ID id : ids)
		bp->remove(id);
	EXPECT_EQ(space.get_collision_pairs(), 0);
}

// Owns everything a flush touches. The destructor deletes bodies, area and receivers while the
// space and the log, being members, still exist.
struct FlushScene {
	RID_Owner<int> rid_owner;
	int rid_target = 0;
	Space2DSW space;
	std::vector<std::string> log;
	std::vector<FlushReceiver *> receivers;
	Body2DSW *bodies[3] = {};
	Area2DSW *area = nullptr;

	FlushReceiver *receiver(const char *p_tag) {
		FlushReceiver *r = memnew(FlushReceiver);
		r->tag = p_tag;
		r->log = &log;
		receivers.push_back(r);
		return r;
	}

	FlushScene() {
		const char *tags[] = { "body0", "body1", "body2" };
		for (int i = 0; i < 3; i++) {
			bodies[i] = memnew(Body2DSW);
			bodies[i]->set_self(rid_owner.make_rid(&rid_target)); // ascending, as the keys sort
			bodies[i]->set_instance_id(100 + i);
			bodies[i]->set_space(&space);
			// Body 1 alone has user data, so its line reads "body1 udata" while the others show
			// just the tag.
			bodies[i]->set_force_integration_callback(receiver(tags[i]), "on_call", i == 1 ? Variant("udata") : Variant());
		}
		area = memnew(Area2DSW);
		area->set_space(&space);
		area->set_monitor_callback(receiver("area")->get_instance_ID(), "on_call");
		// Queued last first: the list serves its first node first.
		for (int i = 2; i >= 0; i--)
			bodies[i]->queue_state_query();
		// The arguments are the body, its shape and the area's shape. This one is logged as "area
		// 0 rid 100 1 0": entered, body id 100, body shape 1, area shape 0.
		area->record_body_enter(bodies[0], 1, 0);
		area->record_body_enter(bodies[2], 0, 0);
		area->record_body_exit(bodies[2], 0, 0); // began and ended: not reported
	}
	~FlushScene() {
		for (Body2DSW *b : bodies)
			memdelete(b);
		memdelete(area);
		for (FlushReceiver *r : receivers)
			memdelete(r);
		// The RIDs are collected first, so freeing them does not disturb the list being walked.
		List<RID> rids;
		rid_owner.get_owned_list(&rids);
		for (const List<RID>::Element *E = rids.front(); E; E = E->next())
			rid_owner.free(E->get());
	}
	void free_body(int p_index) {
		memdelete(bodies[p_index]);
		// Cleared so that the destructor does not delete the same body again.
		bodies[p_index] = nullptr;
	}
};

TEST(Space2DSW, QueryFlush) {
	// A row's action is installed before the flush, and "served" is the whole log expected from
	// the first flush. Rows that delete something also null or erase its pointer, since the
	// scene's destructor runs afterwards.
	const struct {
		const char *name;
		std::function<void(FlushScene &)> prepare;
		std::vector<std::string> served;
	} rows[] = {
		{ "every queued object once, bodies first", [](FlushScene &) {},
		        { "body0", "body1 udata", "body2", "area 0 rid 100 1 0" } },
		{ "a body frees a later body",
		        [](FlushScene &s) { s.receivers[0]->action = [&s]() { s.free_body(1); }; },
		        { "body0", "body2", "area 0 rid 100 1 0" } },
		{ "a body frees itself",
		        [](FlushScene &s) { s.receivers[1]->action = [&s]() { s.free_body(1); }; },
		        { "body0", "body1 udata", "body2", "area 0 rid 100 1 0" } },
		{ "a body takes a later body and the area out of the space",
		        [](FlushScene &s) { s.receivers[0]->action = [&s]() { s.bodies[2]->set_space(nullptr); s.area->set_space(nullptr); }; },
		        { "body0", "body1 udata" } },
		{ "a body queues itself again: served at the next flush",
		        [](FlushScene &s) { s.receivers[2]->action = [&s]() { s.bodies[2]->queue_state_query(); }; },
		        { "body0", "body1 udata", "body2", "area 0 rid 100 1 0" } },
		{ "a body takes a later body out and queues it again: served at the next flush",
		        [](FlushScene &s) {
		            s.receivers[0]->action = [&s]() {
			            // Leaving the space costs body2 its turn in the running flush; queueing it
			            // after it rejoins counts for the next one.
			            s.bodies[2]->set_space(nullptr);
			            s.bodies[2]->set_space(&s.space);
			            s.bodies[2]->queue_state_query();
		            };
		        },
		        { "body0", "body1 udata", "area 0 rid 100 1 0" } },
		{ "the area's receiver frees the area: the pass ends",
		        [](FlushScene &s) {
		            // Gives the area a second entry to report. Its absence from the expected log
		            // shows that the pass stopped once the area was deleted.
		            s.area->record_body_enter(s.bodies[1], 0, 0);
		            s.receivers[3]->action = [&s]() { memdelete(s.area); s.area = nullptr; };
		        },
		        { "body0", "body1 udata", "body2", "area 0 rid 100 1 0" } },
		{ "a receiver that is gone is dropped",
		        [](FlushScene &s) { memdelete(s.receivers[1]); s.receivers.erase(s.receivers.begin() + 1); },
		        { "body0", "body2", "area 0 rid 100 1 0" } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		// Declared before the scene, so that reports raised while the scene is built are captured
		// too.
		ReportCapture reports;
		FlushScene scene;
		row.prepare(scene);
		scene.space.call_queries();
		EXPECT_EQ(scene.log, row.served);
		// The streamed message is evaluated on failure only, so last() is not called on an empty
		// capture.
		EXPECT_TRUE(reports.empty()) << reports.last().error;

		// A second flush serves only what was queued since.
		scene.log.clear();
		scene.space.call_queries();
		// The row's name selects the expectation: both rows with "again" in it queue body2 anew.
		// Renaming a row can therefore change what is checked.
		if (std::string(row.name).find("again") != std::string::npos) {
			EXPECT_EQ(scene.log, std::vector<std::string>{ "body2" });
		} else {
			EXPECT_TRUE(scene.log.empty());
		}
	}
}

/* The monitor report in full: entries in key order, with the other object's
 * RID, its instance id, its shape and the area's shape. */
TEST(Space2DSW, MonitorReportArguments) {
	// The body callbacks are cleared below, so the log holds the area's lines alone.
	FlushScene scene;
	for (int i = 0; i < 3; i++)
		scene.bodies[i]->set_force_integration_callback(nullptr, StringName());
	// An exit without a matching enter is still reported, with status 1. Body 1's RID sorts after
	// body 0's, so its line comes second.
	scene.area->record_body_exit(scene.bodies[1], 2, 3);
	scene.space.call_queries();
	ASSERT_EQ(scene.log.size(), 2u);
	EXPECT_EQ(scene.log[0], "area 0 rid 100 1 0"); // body0's shape 1 entered area shape 0
	EXPECT_EQ(scene.log[1], "area 1 rid 101 2 3"); // body1's shape 2 left area shape 3
}

} // namespace
