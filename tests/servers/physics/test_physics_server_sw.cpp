// The 3D physics server: its operation tables (unknown and wrong-kind
// handles, defaults, index checks), creation and free of every kind, the
// frame entry points with their counters and profiling frame, the contact
// collector, the space queries over a fixed scene, and whole-server scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/math/math_funcs.h"
#include "servers/physics/physics_server_sw.h"
#include "tests/support/print_capture.h"
#include "tests/support/profiling_debugger.h"
#include "tests/support/report_capture.h"

namespace {

// Seconds of simulated time per step, so the 240 frames of the last scene make 4 seconds.
const float STEP = 1.0f / 60;

// gtest builds a new fixture for each test, so every test starts on a new server with no handles
// of its own. The helpers return plain handles; the objects stay with the server, and a test may
// drop a handle without freeing it.
class PhysicsServerSWTest : public ::testing::Test {
protected:
	// Owned by the fixture: set in SetUp, deleted in TearDown, and used by every helper below, so
	// a derived SetUp has to call this class's first.
	PhysicsServerSW *ps = nullptr;

	void SetUp() override {
		ps = memnew(PhysicsServerSW);
		ps->init();
	}
	// Many tests leave shapes, bodies and spaces unfreed, so whatever finish reports about them is
	// captured here. finish comes before memdelete, and a test that has called finish itself must
	// call init again before it returns.
	void TearDown() override {
		ReportCapture quiet;
		ps->finish();
		memdelete(ps);
	}

	// Takes half extents: Vector3(1, 1, 1) is a cube 2 wide. The shape counts as configured once
	// its data is set.
	RID box(const Vector3 &p_half) {
		RID s = ps->shape_create(PhysicsServer::SHAPE_BOX);
		ps->shape_set_data(s, p_half);
		return s;
	}
	RID sphere(float p_radius) {
		RID s = ps->shape_create(PhysicsServer::SHAPE_SPHERE);
		ps->shape_set_data(s, p_radius);
		return s;
	}
	// The space is set last, so that the body enters it with its shape and its position already in
	// place. The body is static unless a mode is given, which keeps it still when the space is
	// stepped.
	RID body_at(RID p_space, RID p_shape, const Vector3 &p_at, PhysicsServer::BodyMode p_mode = PhysicsServer::BODY_MODE_STATIC) {
		RID b = ps->body_create(p_mode);
		ps->body_add_shape(b, p_shape);
		ps->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Matrix3(), p_at));
		ps->body_set_space(b, p_space);
		return b;
	}
	/* One main-loop frame: flush, then step. */
	void frame() {
		// The frame ends on the step, and a step closes the space queries until the next flush. A
		// test that wants a direct state after frame() therefore calls flush_queries once more
		// first.
		ps->sync();
		ps->flush_queries();
		ps->step(STEP);
	}
};

/* One row: an operation called with a handle no table holds, and the text
 * of its own report after the table's. */
struct UnknownRow {
	// Compared whole, including the default value named after "returned:", so each row pins both
	// the check that fires and its answer.
	const char *text;
	// Makes the call and checks the value it gives back; the reports are checked by the loop that
	// runs it.
	std::function<void(PhysicsServerSW *, RID)> call;
};

TEST_F(PhysicsServerSWTest, UnknownHandlesReportTwiceAndAnswerTheDefault) {
	// The handle table's own report, the same for a null handle and for one of another kind. It
	// comes first; the operation then finds no object and adds its own.
	const std::string elem = "Condition ' !elem ' is true. returned: __null";
	RID shape = box(Vector3(1, 1, 1));
	// A shape's handle is a wrong kind for every body, area and space operation.
	const UnknownRow rows[] = {
		{ "Condition ' !shape ' is true. returned: SHAPE_CUSTOM", [](PhysicsServerSW *s, RID r) { EXPECT_EQ(s->shape_get_type(r), PhysicsServer::SHAPE_CUSTOM); } },
		{ "Condition ' !shape ' is true. returned: 0", [](PhysicsServerSW *s, RID r) { EXPECT_EQ(s->shape_get_custom_solver_bias(r), 0); } },
		{ "Condition ' !space ' is true. returned: false", [](PhysicsServerSW *s, RID r) { EXPECT_FALSE(s->space_is_active(r)); } },
		{ "Condition ' !space ' is true. returned: __null", [](PhysicsServerSW *s, RID r) { EXPECT_EQ(s->space_get_direct_state(r), nullptr); } },
		{ "Condition ' !space ' is true. returned: 0", [](PhysicsServerSW *s, RID r) { EXPECT_EQ(s->space_get_contact_count(r), 0); } },
		{ "Condition ' !space ' is true.", [](PhysicsServerSW *s, RID r) { s->space_set_active(r, true); } },
		{ "Condition ' !area ' is true. returned: RID()", [](PhysicsServerSW *s, RID r) { EXPECT_FALSE(s->area_get_space(r).is_valid()); } },
		{ "Condition ' !area ' is true. returned: -1", [](PhysicsServerSW *s, RID r) { EXPECT_EQ(s->area_get_shape_count(r), -1); } },
		{ "Condition ' !area ' is true. returned: AREA_SPACE_OVERRIDE_DISABLED", [](PhysicsServerSW *s, RID r) { EXPECT_EQ(s->area_get_space_override_mode(r), PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED); } },
		{ "Condition ' !area ' is true. returned: Variant()", [](PhysicsServerSW *s, RID r) { EXPECT_EQ(s->area_get_param(r, PhysicsServer::AREA_PARAM_GRAVITY).get_type(), Variant::NIL); } },
		{ "Condition ' !area ' is true.", [](PhysicsServerSW *s, RID r) { s->area_set_transform(r, Transform()); } },
		{ "Condition ' !body ' is true. returned: BODY_MODE_STATIC", [](PhysicsServerSW *s, RID r) { EXPECT_EQ(s->body_get_mode(r), PhysicsServer::BODY_MODE_STATIC); } },
		{ "Condition ' !body ' is true. returned: -1", [](PhysicsServerSW *s, RID r) { EXPECT_EQ(s->body_get_shape_count(r), -1); } },
		{ "Condition ' !body ' is true. returned: -1", [](PhysicsServerSW *s, RID r) { EXPECT_EQ(s->body_get_max_contacts_reported(r), -1); } },
		{ "Condition ' !body ' is true. returned: Transform()", [](PhysicsServerSW *s, RID r) { EXPECT_EQ(s->body_get_shape_transform(r, 0), Transform()); } },
		{ "Condition ' !body ' is true. returned: BODY_AXIS_LOCK_DISABLED", [](PhysicsServerSW *s, RID r) { EXPECT_EQ(s->body_get_axis_lock(r), PhysicsServer::BODY_AXIS_LOCK_DISABLED); } },
		{ "Condition ' !body ' is true. returned: Vector3()", [](PhysicsServerSW *s, RID r) { EXPECT_EQ(s->body_get_applied_force(r), Vector3()); } },
		{ "Condition ' !body ' is true. returned: false", [](PhysicsServerSW *s, RID r) { EXPECT_FALSE(s->body_is_ray_pickable(r)); } },
		{ "Condition ' !body ' is true.", [](PhysicsServerSW *s, RID r) { s->body_apply_impulse(r, Vector3(), Vector3(1, 0, 0)); } },
	};
	// Of the 19 rows, the 2 shape rows run with the null handle alone and the other 17 with both
	// handles, 36 calls in all.
	for (const UnknownRow &row : rows) {
		for (RID rid : { RID(), shape }) {
			// The shape's handle is a right one for the shape operations, so those rows would give
			// no report with it.
			if (rid == shape && std::string(row.text).find("!shape") != std::string::npos)
				continue;
			// A new capture for each call, so the list holds the reports of that call and no
			// earlier ones.
			ReportCapture reports;
			row.call(ps, rid);
			EXPECT_EQ(reports.texts(), std::vector<std::string>({ elem, row.text })) << row.text;
		}
	}
	ReportCapture reports;
	// free looks for the handle among all kinds, and here the table's own report is absent: one
	// report, not two.
	ps->free(RID());
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Method/Function Failed." }));
}

TEST_F(PhysicsServerSWTest, ShapesByKind) {
	// Relies on the enumerators from plane to heightmap being consecutive; the custom kind is left
	// to the loop below.
	for (int kind = PhysicsServer::SHAPE_PLANE; kind <= PhysicsServer::SHAPE_HEIGHTMAP; kind++) {
		RID s = ps->shape_create(PhysicsServer::ShapeType(kind));
		ASSERT_TRUE(s.is_valid()) << kind;
		EXPECT_EQ(ps->shape_get_type(s), kind);
		// A new shape knows its kind but has no data yet. Asking for the data gives an empty
		// Variant and one report, since the handle itself is good.
		ReportCapture reports;
		EXPECT_EQ(ps->shape_get_data(s).get_type(), Variant::NIL);
		EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' !shape->is_configured() ' is true. returned: Variant()" }));
		ps->free(s);
	}
	// The custom kind and numbers on either side of the enumeration are refused with a null
	// handle, so nothing is created that would need a free.
	for (int kind : { int(PhysicsServer::SHAPE_CUSTOM), 9, -1 }) {
		ReportCapture reports;
		EXPECT_FALSE(ps->shape_create(PhysicsServer::ShapeType(kind)).is_valid());
		EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Method/Function Failed, returning: RID()" })) << kind;
	}
	RID s = sphere(2);
	EXPECT_EQ(float(ps->shape_get_data(s)), 2.0f);
	// 0.5 and 2 are exact in binary, so the values can be compared for equality after passing
	// through double, Variant and float.
	ps->shape_set_custom_solver_bias(s, 0.5);
	EXPECT_EQ(ps->shape_get_custom_solver_bias(s), 0.5f);
}

TEST_F(PhysicsServerSWTest, SpaceCarriesItsDefaultAreaAndStaticBody) {
	RID space = ps->space_create();
	EXPECT_FALSE(ps->space_is_active(space));
	// The space handle stands for its default area in four operations.
	EXPECT_EQ(int(ps->area_get_param(space, PhysicsServer::AREA_PARAM_PRIORITY)), -1);
	// Written and read back through the space's own handle; 3.5 is exact as a float.
	ps->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 3.5);
	EXPECT_EQ(float(ps->area_get_param(space, PhysicsServer::AREA_PARAM_GRAVITY)), 3.5f);
	ps->area_attach_object_instance_ID(space, 77);
	EXPECT_EQ(ps->area_get_object_instance_ID(space), 77u);

	ps->space_set_param(space, PhysicsServer::SPACE_PARAM_CONTACT_MAX_SEPARATION, 0.25);
	EXPECT_EQ(ps->space_get_param(space, PhysicsServer::SPACE_PARAM_CONTACT_MAX_SEPARATION), 0.25f);
	// The size given is the room for contacts, not their number: the array has 8 entries at once
	// while the count stays 0 until a step records some. A size of 0 empties the array again.
	ps->space_set_debug_contacts(space, 8);
	EXPECT_EQ(ps->space_get_contacts(space).size(), 8);
	EXPECT_EQ(ps->space_get_contact_count(space), 0);
	ps->space_set_debug_contacts(space, 0);
	EXPECT_EQ(ps->space_get_contacts(space).size(), 0);
	// The second call repeats the state the space already has and must leave it active, without
	// upsetting what the first one did.
	ps->space_set_active(space, true);
	ps->space_set_active(space, true);
	EXPECT_TRUE(ps->space_is_active(space));

	// Queries: from init, and from a flush until the next step.
	EXPECT_NE(ps->space_get_direct_state(space), nullptr);
	// The step closes the window for queries that init had opened.
	ps->step(STEP);
	{
		ReportCapture reports;
		EXPECT_EQ(ps->space_get_direct_state(space), nullptr);
		// One report and not the pair an unknown handle gives: the space is found, but this is the
		// wrong moment to ask.
		EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Method/Function Failed, returning: __null" }));
	}
	ps->flush_queries();
	EXPECT_NE(ps->space_get_direct_state(space), nullptr);
}

TEST_F(PhysicsServerSWTest, BodyOperations) {
	RID space = ps->space_create();
	RID s = box(Vector3(0.5, 0.5, 0.5));
	EXPECT_EQ(ps->body_get_mode(ps->body_create(PhysicsServer::BODY_MODE_STATIC)), PhysicsServer::BODY_MODE_STATIC);
	// The second argument creates the body already asleep.
	RID sleeper = ps->body_create(PhysicsServer::BODY_MODE_RIGID, true);
	EXPECT_TRUE(bool(ps->body_get_state(sleeper, PhysicsServer::BODY_STATE_SLEEPING)));
	// Outside a space the layer mask does not wake it; inside it does.
	ps->body_set_layer_mask(sleeper, 3);
	EXPECT_TRUE(bool(ps->body_get_state(sleeper, PhysicsServer::BODY_STATE_SLEEPING)));
	ps->body_add_shape(sleeper, s);
	ps->body_set_space(sleeper, space);
	// Put to sleep again inside the space, so that the waking checked below comes from the layer
	// mask and not from the shape or the space being set.
	ps->body_set_state(sleeper, PhysicsServer::BODY_STATE_SLEEPING, true);
	ps->body_set_layer_mask(sleeper, 5);
	EXPECT_FALSE(bool(ps->body_get_state(sleeper, PhysicsServer::BODY_STATE_SLEEPING)));
	EXPECT_EQ(ps->body_get_layer_mask(sleeper, 0), 5u);
	EXPECT_EQ(ps->body_get_space(sleeper), space);
	// A null handle takes the body out of its space; it is not treated as an unknown space.
	ps->body_set_space(sleeper, RID());
	EXPECT_FALSE(ps->body_get_space(sleeper).is_valid());

	RID b = ps->body_create();
	ps->body_set_state(b, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(2, -5, 1));
	// Replaces the part of the velocity that lies along the given vector and keeps the rest. From
	// (2, -5, 1) the y part of -5 goes, leaving (2, 0, 1), and adding (0, 3, 0) gives (2, 3, 1).
	ps->body_set_axis_velocity(b, Vector3(0, 3, 0));
	EXPECT_EQ(Vector3(ps->body_get_state(b, PhysicsServer::BODY_STATE_LINEAR_VELOCITY)), Vector3(2, 3, 1));
	// A zero vector has no direction to replace along, so the velocity must stay as it was.
	ps->body_set_axis_velocity(b, Vector3());
	EXPECT_EQ(Vector3(ps->body_get_state(b, PhysicsServer::BODY_STATE_LINEAR_VELOCITY)), Vector3(2, 3, 1));

	RID other = ps->body_create();
	ps->body_add_collision_exception(b, other);
	// Adding the same exception twice keeps one entry. The list is also one-sided: b names the
	// other body, while the other body's own list stays empty.
	ps->body_add_collision_exception(b, other);
	List<RID> exceptions;
	ps->body_get_collision_exceptions(b, &exceptions);
	EXPECT_EQ(exceptions.size(), 1);
	List<RID> none;
	ps->body_get_collision_exceptions(other, &none);
	EXPECT_EQ(none.size(), 0);

	// The user flags and the depth threshold are accepted but not stored, so both getters answer 0
	// after 7 and 3 were set.
	ps->body_set_user_flags(b, 7);
	EXPECT_EQ(ps->body_get_user_flags(b, 0), 0u);
	ps->body_set_contacts_reported_depth_treshold(b, 3);
	EXPECT_EQ(ps->body_get_contacts_reported_depth_treshold(b), 0);
	RID kinematic = ps->body_create(PhysicsServer::BODY_MODE_KINEMATIC);
	// Asking a kinematic body to report contacts leaves it awake, so the request for sleep has to
	// come first for the last check to mean anything.
	ps->body_set_state(kinematic, PhysicsServer::BODY_STATE_SLEEPING, true);
	ps->body_set_max_contacts_reported(kinematic, 4);
	EXPECT_EQ(ps->body_get_max_contacts_reported(kinematic), 4);
	EXPECT_FALSE(bool(ps->body_get_state(kinematic, PhysicsServer::BODY_STATE_SLEEPING)));

	// Setting the space it is already in changes nothing.
	RID probe = ps->body_create();
	ps->body_set_space(probe, space);
	ps->body_set_space(probe, space);
	EXPECT_EQ(ps->body_get_space(probe), space);
}

TEST_F(PhysicsServerSWTest, ShapeIndicesAreCheckedAndBadOnesChangeNothing) {
	RID s = box(Vector3(1, 1, 1));
	RID unconfigured = ps->shape_create(PhysicsServer::SHAPE_SPHERE);
	// The same checks run on a body and on an area, whose shape operations are expected to agree.
	for (bool area : { false, true }) {
		RID o = area ? ps->area_create() : ps->body_create();
		// A transform that differs from the default answer, so the later check can tell a kept
		// shape transform from a reset one.
		Transform moved(Matrix3(), Vector3(1, 2, 3));
		if (area)
			ps->area_add_shape(o, s, moved);
		else
			ps->body_add_shape(o, s, moved);
		// With one shape the valid index is 0, and these are its nearest neighbours on both sides:
		// -1 catches a missing lower bound, 1 an upper bound that is off by one.
		for (int bad : { -1, 1 }) {
			ReportCapture reports;
			EXPECT_FALSE((area ? ps->area_get_shape(o, bad) : ps->body_get_shape(o, bad)).is_valid());
			EXPECT_EQ(area ? ps->area_get_shape_transform(o, bad) : ps->body_get_shape_transform(o, bad), Transform());
			if (area) {
				ps->area_set_shape_transform(o, bad, Transform());
				ps->area_set_shape(o, bad, s);
				ps->area_remove_shape(o, bad);
			} else {
				ps->body_set_shape_transform(o, bad, Transform());
				ps->body_set_shape(o, bad, s);
				ps->body_remove_shape(o, bad);
				ps->body_set_shape_as_trigger(o, bad, true);
				EXPECT_FALSE(ps->body_is_shape_set_as_trigger(o, bad));
			}
			// One report per call. Five operations are common to both kinds: get shape, get
			// transform, set transform, set shape and remove. A body adds the two trigger calls,
			// which makes 7.
			EXPECT_EQ(reports.count(), area ? 5u : 7u) << bad;
		}
		{
			// Here the index is good and the new shape is not: it has no data yet, so the swap is
			// refused and the old shape stays.
			ReportCapture reports;
			if (area)
				ps->area_set_shape(o, 0, unconfigured);
			else
				ps->body_set_shape(o, 0, unconfigured);
			EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' !shape->is_configured() ' is true." }));
		}
		// After two rounds of bad indices and one bad shape, the object still has its one shape
		// with the transform it was added with.
		EXPECT_EQ(area ? ps->area_get_shape_count(o) : ps->body_get_shape_count(o), 1);
		EXPECT_EQ(area ? ps->area_get_shape(o, 0) : ps->body_get_shape(o, 0), s);
		EXPECT_EQ(area ? ps->area_get_shape_transform(o, 0) : ps->body_get_shape_transform(o, 0), moved);
		if (area)
			ps->area_clear_shapes(o);
		else
			ps->body_clear_shapes(o);
		EXPECT_EQ(area ? ps->area_get_shape_count(o) : ps->body_get_shape_count(o), 0);
	}
}

TEST_F(PhysicsServerSWTest, FreeUnlinksEverything) {
	RID space = ps->space_create();
	RID s = box(Vector3(1, 1, 1));
	RID a = body_at(space, s, Vector3(), PhysicsServer::BODY_MODE_RIGID);
	// Boxes of half extent 1 with centres 0.5 apart overlap, and the area's box at the origin
	// overlaps both, so every object takes part in a pair when things are freed.
	RID b = body_at(space, s, Vector3(0.5, 0, 0), PhysicsServer::BODY_MODE_RIGID);
	RID area = ps->area_create();
	ps->area_add_shape(area, s);
	ps->area_set_space(area, space);
	ps->space_set_active(space, true);
	// The pairs have to exist before the shape goes, otherwise the free would have nothing to
	// unlink.
	frame();
	frame();
	// A shape used by two bodies and an area goes from all three.
	ps->free(s);
	EXPECT_EQ(ps->body_get_shape_count(a), 0);
	EXPECT_EQ(ps->body_get_shape_count(b), 0);
	EXPECT_EQ(ps->area_get_shape_count(area), 0);

	// The bodies and the area outlive their shape and accept a new one, which builds the pairs
	// again for the next free.
	RID s2 = sphere(1);
	ps->body_add_shape(a, s2);
	ps->body_add_shape(b, s2);
	ps->area_add_shape(area, s2);
	frame();
	ps->free(b); // with its contact and area pairs
	frame();

	// frame() ended on a step, so the queries must be opened again before the direct state can be
	// had.
	ps->flush_queries();
	PhysicsDirectSpaceState *query = ps->space_get_direct_state(space);
	ASSERT_NE(query, nullptr);
	// Taken while the object is alive: after the space is freed the pointer may not be read, but
	// ObjectDB can still be asked about the number.
	const uint32_t query_id = query->get_instance_ID();
	ps->free(space); // and its query object
	EXPECT_EQ(ObjectDB::get_instance(query_id), nullptr);
	// The body and the area survive their space. They lose the link to it and keep their own
	// shapes.
	EXPECT_EQ(ps->body_get_space(a), RID());
	EXPECT_EQ(ps->area_get_space(area), RID());
	EXPECT_EQ(ps->body_get_shape_count(a), 1);
	{
		ReportCapture reports;
		EXPECT_FALSE(ps->space_is_active(space));
		EXPECT_EQ(ps->space_get_direct_state(space), nullptr);
		EXPECT_FALSE(reports.empty());
	}
	// A step with the active space gone, which would trip over the space or its pairs if either
	// were still listed.
	frame();
	ps->free(a);
	ps->free(area);
	ps->free(s2);
	ReportCapture reports;
	// The handle was freed a few lines above, so a second free finds no owner and reports once, as
	// with a null handle.
	ps->free(a);
	EXPECT_EQ(reports.count(), 1u);
}

/* Shapes of negative extents give boxes from their far corner, and a body
 * sent 1e20 away a box past the broad phase's reach: bodies of both moved
 * through one another and freed one at a time leave no pair of the broad
 * phase behind (the steps after read freed bodies and shapes). */
TEST_F(PhysicsServerSWTest, NegativeExtentsAndFarBodiesLeaveNoPairBehind) {
	RID space = ps->space_create();
	ps->space_set_active(space, true);
	// The fixed seed repeats the same sequence of moves from run to run, so a failure can be
	// reproduced.
	uint32_t lcg = 7;
	auto next = [&lcg](int p_range) {
		lcg = lcg * 1103515245u + 12345u;
		// Uses the upper 16 bits, as the low bits of such a generator repeat with short periods.
		// From seed 7 the first draw is 52332, and with a range of 2000 that gives 332.
		return int((lcg >> 16) % p_range);
	};
	// Ranges from -100 to 99.9 in tenths, so about half the values are negative. The first draw,
	// 332, makes the first sphere's radius 33.2 - 100 = -66.8.
	auto extent = [&next]() { return float(next(2000)) / 10 - 100; };
	std::vector<RID> shapes, bodies;
	for (int i = 0; i < 60; i++) {
		// Every third shape is a sphere: 20 spheres and 40 boxes.
		shapes.push_back(i % 3 ? box(Vector3(extent(), extent(), extent())) : sphere(extent()));
		// Every fourth body is kinematic, 15 against 45 rigid ones. All start within 0 to 49 on
		// each axis, where shapes this large overlap heavily and make many pairs.
		bodies.push_back(body_at(space, shapes.back(), Vector3(next(50), next(50), next(50)), i % 4 ? PhysicsServer::BODY_MODE_RIGID : PhysicsServer::BODY_MODE_KINEMATIC));
	}
	ReportCapture reports;
	for (int f = 0; f < 60; f++) {
		for (int k = 0; k < 6; k++) {
			// About one move in twelve sends a body far out. The others put it back among the
			// rest, so pairs are both broken and formed again.
			const bool far = next(12) == 0;
			const Vector3 to = far ? Vector3(1e20f, 0, 0) : Vector3(extent(), extent(), extent());
			// Sets the place directly, with no motion in between, so a body can leave all its
			// pairs and enter others within one frame. The same body may be picked more than once.
			ps->body_set_state(bodies[next(bodies.size())], PhysicsServer::BODY_STATE_TRANSFORM, Transform(Matrix3(), to));
		}
		frame();
	}
	for (RID b : bodies) {
		ps->free(b);
		// A step after each free, rather than one after them all, meets any leftover while other
		// bodies are still being paired.
		frame();
	}
	// Reports about the reach of the broad phase are expected from the far bodies, in any number;
	// any other report fails the test.
	for (const std::string &text : reports.texts())
		EXPECT_NE(text.find("_within_reach"), std::string::npos) << text;
	ps->free(space);
	for (RID shape : shapes)
		ps->free(shape);
}

/* A space's default area and static global body go only with their space:
 * freeing either directly is refused with a report and changes nothing. */
TEST_F(PhysicsServerSWTest, SpacePartsAreFreedOnlyWithTheirSpace) {
	RID space = ps->space_create();
	ps->space_set_active(space, true);
	// The server's operations give no access to the space's own parts, so the test reaches the
	// record through the query object. That works without a flush because no step has run yet. The
	// record pointer is good until the space is freed.
	SpaceSW *record = static_cast<PhysicsDirectSpaceStateSW *>(ps->space_get_direct_state(space))->space;
	ASSERT_NE(record, nullptr);
	AreaSW *default_area = record->get_default_area();
	ASSERT_NE(default_area, nullptr);
	// Both parts have handles of their own, kept here because the record that gives them goes with
	// the space.
	RID parts[] = { default_area->get_self(), record->get_static_global_body() };
	// Taken out of the space first, each is still the space's.
	ps->area_set_space(parts[0], RID());
	ps->body_set_space(parts[1], RID());
	for (RID part : parts) {
		// The refusal is one report: the handle is found, and the check on its holder stops the
		// free before anything changes.
		ReportCapture reports;
		ps->free(part);
		EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' held_by_a_space(space_owner, p_rid) ' is true." }));
	}
	EXPECT_EQ(record->get_default_area(), default_area);
	EXPECT_EQ(ps->body_get_mode(parts[1]), PhysicsServer::BODY_MODE_STATIC);
	// Written through the space's handle and read through the area's own, which shows that both
	// still lead to the same area after the refused free.
	ps->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 4.0);
	EXPECT_EQ(float(ps->area_get_param(parts[0], PhysicsServer::AREA_PARAM_GRAVITY)), 4.0f);
	frame();

	// With the space they go, and nothing is left owned.
	ps->free(space);
	ReportCapture reports;
	// The default answer for a missing body is the same static mode the living one gave, so the
	// value proves nothing here. The two reports, the table's and the operation's, show that the
	// body is gone.
	EXPECT_EQ(ps->body_get_mode(parts[1]), PhysicsServer::BODY_MODE_STATIC);
	EXPECT_EQ(reports.count(), 2u);
	reports.clear();
	// With verbose output on during finish, a message about objects still owned would be printed
	// or reported, so both captures must stay empty.
	PrintCapture prints;
	{
		VerboseOutput output(true);
		ps->finish();
	}
	EXPECT_TRUE(reports.empty());
	EXPECT_TRUE(prints.lines.empty());
	// TearDown calls finish again and needs a server that has been initialised.
	ps->init();
}

TEST_F(PhysicsServerSWTest, StepFlushCountersAndProfilingFrame) {
	ProfilingDebugger debugger;

	// A flush with no step before it still sends a frame.
	ps->flush_queries();
	ASSERT_EQ(debugger.frames.size(), 1u);
	EXPECT_EQ(String(debugger.frames[0].first), "physics");
	const Array &data = debugger.frames[0].second;
	// Six names, each followed by its time in seconds or zero, laid out flat: name i is at 2 * i
	// and its value at 2 * i + 1.
	ASSERT_EQ(data.size(), 12);
	const char *names[] = { "integrate_forces", "generate_islands", "setup_constraints", "solve_constraints", "integrate_velocities", "flush_queries" };
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(String(data[i * 2]), names[i]);
		EXPECT_EQ(data[i * 2 + 1].get_type(), Variant::REAL);
		// No step has run, so the five step phases are exactly 0. The sixth value is the flush's
		// own measured time, so its type is checked but not its size.
		if (i < 5) {
			EXPECT_EQ(double(data[i * 2 + 1]), 0.0);
		}
	}

	// Two spaces with the same content show that the counters are summed over the active spaces
	// and not taken from the last one.
	RID spaces[2] = { ps->space_create(), ps->space_create() };
	RID s = box(Vector3(0.5, 0.5, 0.5));
	for (RID space : spaces) {
		ps->space_set_active(space, true);
		// Cubes 1 wide with centres 0.5 apart overlap, so the two bodies of a space form one
		// island. That gives 4 active bodies, 2 islands and at least one pair in each space.
		body_at(space, s, Vector3(0, 0, 0), PhysicsServer::BODY_MODE_RIGID);
		body_at(space, s, Vector3(0.5, 0, 0), PhysicsServer::BODY_MODE_RIGID);
	}
	ps->step(STEP);
	EXPECT_EQ(ps->get_process_info(PhysicsServer::INFO_ACTIVE_OBJECTS), 4);
	EXPECT_EQ(ps->get_process_info(PhysicsServer::INFO_ISLAND_COUNT), 2);
	EXPECT_GE(ps->get_process_info(PhysicsServer::INFO_COLLISION_PAIRS), 2);
	// A number that names none of the three counters above answers 0.
	EXPECT_EQ(ps->get_process_info(PhysicsServer::ProcessInfo(3)), 0);

	// Inactive: nothing moves, counters and the debugger are left alone.
	ps->set_active(false);
	// Kept to show that the step below returns before it resets or recounts anything.
	int pairs = ps->get_process_info(PhysicsServer::INFO_COLLISION_PAIRS);
	ps->flush_queries();
	ps->step(STEP);
	EXPECT_EQ(debugger.frames.size(), 1u);
	EXPECT_EQ(ps->get_process_info(PhysicsServer::INFO_COLLISION_PAIRS), pairs);
	{
		ReportCapture reports;
		EXPECT_EQ(ps->space_get_direct_state(spaces[0]), nullptr); // still between step and flush
		EXPECT_EQ(reports.count(), 1u);
	}
	// Once active again, the next flush sends its frame as before, the second in all.
	ps->set_active(true);
	ps->flush_queries();
	EXPECT_EQ(debugger.frames.size(), 2u);
}

TEST(PhysicsServerSWCollector, FullCollectorKeepsTheDeeperPairs) {
	// Each pair takes two points, so two pairs need four: pair i is at 2 * i and 2 * i + 1.
	Vector3 store[4];
	ContactPairCollector c;
	c.max_pairs = 2;
	c.pairs = store;
	// The numbers after the calls are squared distances between the two points, the measure by
	// which pairs are compared.
	PhysicsServerSW::_shape_col_cbk(Vector3(0, 0, 0), Vector3(0, 1, 0), &c); // 1
	PhysicsServerSW::_shape_col_cbk(Vector3(0, 0, 0), Vector3(0, 3, 0), &c); // 9
	// The squared distance is 0.25, less than the smallest one kept, which is 1, so the full
	// collector stays as it is.
	PhysicsServerSW::_shape_col_cbk(Vector3(0, 0, 0), Vector3(0, 0.5, 0), &c); // closer: dropped
	EXPECT_EQ(c.pair_count, 2);
	EXPECT_EQ(store[1], Vector3(0, 1, 0));
	// The squared distance is 4. The smallest kept pair, 1 in slot 0, makes room for it, and the 9
	// in slot 1 must not be touched.
	PhysicsServerSW::_shape_col_cbk(Vector3(0, 0, 0), Vector3(0, 2, 0), &c); // replaces the 1
	EXPECT_EQ(store[1], Vector3(0, 2, 0));
	EXPECT_EQ(store[3], Vector3(0, 3, 0));
	// Left at its defaults, the collector has no store, so the callback must return without
	// writing or counting.
	ContactPairCollector none;
	PhysicsServerSW::_shape_col_cbk(Vector3(), Vector3(1, 0, 0), &none);
	EXPECT_EQ(none.pair_count, 0);
}

/* A fixed scene for the queries: a static box wall at x = 5 (half 1), a
 * rigid sphere at (0, 5, 0) radius 1, an area box at (0, -5, 0). */
class SpaceQueryTest : public PhysicsServerSWTest {
protected:
	// The probe is a bare shape of radius 0.5 that belongs to no object; the queries place it by a
	// transform. The area shares the wall's shape.
	RID space, wall, ball, area, wall_shape, ball_shape, probe;
	// Belongs to the space. The tests of this class do not step the server, so the pointer taken
	// in SetUp stays usable throughout.
	PhysicsDirectSpaceState *q = nullptr;

	// The space is not set active and not stepped, so the rigid ball stays at its place and the
	// positions in the checks are exact.
	void SetUp() override {
		PhysicsServerSWTest::SetUp();
		space = ps->space_create();
		wall_shape = box(Vector3(1, 1, 1));
		ball_shape = sphere(1);
		probe = sphere(0.5);
		wall = body_at(space, wall_shape, Vector3(5, 0, 0));
		ball = body_at(space, ball_shape, Vector3(0, 5, 0), PhysicsServer::BODY_MODE_RIGID);
		area = ps->area_create();
		ps->area_add_shape(area, wall_shape);
		ps->area_set_transform(area, Transform(Matrix3(), Vector3(0, -5, 0)));
		ps->area_set_space(area, space);
		q = ps->space_get_direct_state(space);
		ASSERT_NE(q, nullptr);
	}
};

TEST_F(SpaceQueryTest, RaysFindTheFirstHitByMaskAndExclusion) {
	PhysicsDirectSpaceState::RayResult r;
	// The wall spans x from 4 to 6, so the ray enters at 4 and the normal points back towards its
	// start.
	ASSERT_TRUE(q->intersect_ray(Vector3(0, 0, 0), Vector3(10, 0, 0), r, Set<RID>(), 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION, false));
	EXPECT_EQ(r.rid, wall);
	EXPECT_NEAR(r.position.x, 4, 1e-5);
	EXPECT_NEAR(r.normal.x, -1, 1e-5);
	EXPECT_EQ(r.shape, 0);
	// Straight down: the ball first, then nothing but the area below.
	ASSERT_TRUE(q->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), r, Set<RID>(), 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION, false));
	EXPECT_EQ(r.rid, ball);
	EXPECT_NEAR(r.position.y, 6, 1e-4);
	Set<RID> exclude;
	exclude.insert(ball);
	EXPECT_FALSE(q->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), r, exclude, 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION, false));
	ASSERT_TRUE(q->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), r, exclude, 0, PhysicsDirectSpaceState::TYPE_MASK_AREA, false));
	EXPECT_EQ(r.rid, area); // areas ignore the layer mask
	// With a layer mask of 0 no body can match, although the ball lies on the ray.
	EXPECT_FALSE(q->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), r, Set<RID>(), 0, PhysicsDirectSpaceState::TYPE_MASK_COLLISION, false));
	// The ball is rigid and the static wall stands off this line, so a ray for static bodies finds
	// nothing.
	EXPECT_FALSE(q->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), r, Set<RID>(), 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_STATIC_BODY, false));
	// A pick ray skips what is not ray pickable.
	ps->body_set_ray_pickable(ball, false);
	// The ray stops at y = 2, so the ball is the one body it could meet. The last argument makes
	// it a pick ray; the next check repeats it without that and hits.
	EXPECT_FALSE(q->intersect_ray(Vector3(0, 10, 0), Vector3(0, 2, 0), r, Set<RID>(), 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION, true));
	EXPECT_TRUE(q->intersect_ray(Vector3(0, 10, 0), Vector3(0, 2, 0), r, Set<RID>(), 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION, false));
}

TEST_F(SpaceQueryTest, ShapeOverlapsCastsContactsAndRest) {
	PhysicsDirectSpaceState::ShapeResult results[4];
	const uint32_t all = PhysicsDirectSpaceState::TYPE_MASK_COLLISION | PhysicsDirectSpaceState::TYPE_MASK_AREA;
	// At x = 4 the probe's centre lies on the wall's face, so half of it is inside.
	EXPECT_EQ(q->intersect_shape(probe, Transform(Matrix3(), Vector3(4, 0, 0)), 0, results, 4, Set<RID>(), 0xFFFFFFFF, all), 1);
	EXPECT_EQ(results[0].rid, wall);
	// At x = 2 the probe reaches 2.5, short of the face at 4. With no hit there is nothing to
	// write, so a null result array is allowed here.
	EXPECT_EQ(q->intersect_shape(probe, Transform(Matrix3(), Vector3(2, 0, 0)), 0, nullptr, 4, Set<RID>(), 0xFFFFFFFF, all), 0);
	{
		ReportCapture reports;
		// With room for 0 results the query returns before it looks at the shape, so even a null
		// handle goes unreported. With room for 4 the same handle gives the usual two reports.
		EXPECT_EQ(q->intersect_shape(RID(), Transform(), 0, results, 0, Set<RID>(), 0xFFFFFFFF, all), 0);
		EXPECT_TRUE(reports.empty());
		EXPECT_EQ(q->intersect_shape(RID(), Transform(), 0, results, 4, Set<RID>(), 0xFFFFFFFF, all), 0);
		EXPECT_EQ(reports.count(), 2u);
	}

	// Towards the wall: touching at 0.6 of the motion.
	float safe = -1, unsafe = -1;
	PhysicsDirectSpaceState::ShapeRestInfo info;
	// The probe's front starts at 0.5 + 0.5 = 1 and the face is at 4, so contact comes after 3 of
	// the 5 units, at 0.6. In 256ths that is 153.6, and the answers are the steps on either side
	// of it, 153 and 154.
	ASSERT_TRUE(q->cast_motion(probe, Transform(Matrix3(), Vector3(0.5, 0, 0)), Vector3(5, 0, 0), 0, safe, unsafe, Set<RID>(), 0xFFFFFFFF, all, &info));
	EXPECT_EQ(safe, 153.0f / 256);
	EXPECT_EQ(unsafe, 154.0f / 256);
	EXPECT_EQ(info.rid, wall);
	// Nothing on the way, and already touching.
	ASSERT_TRUE(q->cast_motion(probe, Transform(Matrix3(), Vector3(-5, 0, 0)), Vector3(-3, 0, 0), 0, safe, unsafe, Set<RID>(), 0xFFFFFFFF, all, nullptr));
	EXPECT_EQ(safe, 1.0f);
	EXPECT_EQ(unsafe, 1.0f);
	safe = unsafe = -1;
	// At x = 4.2 the probe already overlaps the wall. The cast fails and leaves the caller's
	// fraction untouched, which the -1 set beforehand shows.
	EXPECT_FALSE(q->cast_motion(probe, Transform(Matrix3(), Vector3(4.2, 0, 0)), Vector3(1, 0, 0), 0, safe, unsafe, Set<RID>(), 0xFFFFFFFF, all, nullptr));
	EXPECT_EQ(safe, -1.0f);

	// Room for 2 pairs of points, the limit passed to collide_shape below.
	Vector3 pairs[4];
	int count = -1;
	// The box spans y from 0.8 to 2.8 and so sinks 0.2 into the wall's top at 1. The count comes
	// back as 2, the limit given.
	EXPECT_TRUE(q->collide_shape(wall_shape, Transform(Matrix3(), Vector3(5, 1.8, 0)), 0, pairs, 2, count, Set<RID>(), 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION));
	EXPECT_EQ(count, 2);
	// Reset to a value the query cannot give, so that the 0 below is known to be written on a
	// miss.
	count = -1;
	EXPECT_FALSE(q->collide_shape(wall_shape, Transform(Matrix3(), Vector3(-5, 0, 0)), 0, pairs, 2, count, Set<RID>(), 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION));
	EXPECT_EQ(count, 0);

	// Resting on the spinning ball's top.
	ps->body_set_state(ball, PhysicsServer::BODY_STATE_ANGULAR_VELOCITY, Vector3(0, 0, 2));
	// The probe's lowest point is at 6.4 - 0.5 = 5.9, which is 0.1 below the ball's top at 6.
	ASSERT_TRUE(q->rest_info(probe, Transform(Matrix3(), Vector3(0, 6.4, 0)), 0, &info, Set<RID>(), 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION));
	EXPECT_EQ(info.rid, ball);
	EXPECT_NEAR(info.point.y, 6, 0.05);
	// The velocity of the ball's surface at the contact, angular velocity cross arm: (0, 0, 2)
	// with an arm of (0, y - 5, 0) gives x = -2 * (y - 5), about -2 at the top. The reported point
	// is used because it may lie a little inside the ball.
	EXPECT_NEAR(info.linear_velocity.x, -2 * (info.point.y - 5), 1e-3);
	EXPECT_FALSE(q->rest_info(probe, Transform(Matrix3(), Vector3(-9, 0, 0)), 0, &info, Set<RID>(), 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION));
}

// intersect_shape against a brute-force overlap test of spheres and boxes.
TEST_F(PhysicsServerSWTest, IntersectShapeMatchesBruteForce) {
	RID space = ps->space_create();
	RID unit = sphere(0.5);
	std::vector<Vector3> centres;
	std::set<uint32_t> ids;
	uint32_t seed = 7;
	// The top 24 bits divided by 2^24 give a value from 0 up to but not including 1. A float holds
	// 24 bits exactly, so the division cannot round up to 1.
	auto rnd = [&seed]() { seed = seed * 1664525u + 1013904223u; return float(seed >> 8) / float(1 << 24); };
	std::vector<RID> bodies;
	for (int i = 0; i < 300; i++) {
		Vector3 c(rnd() * 20 - 10, rnd() * 20 - 10, rnd() * 20 - 10);
		centres.push_back(c);
		bodies.push_back(body_at(space, unit, c));
	}
	PhysicsDirectSpaceState *q = ps->space_get_direct_state(space);
	RID big = sphere(3);
	for (int t = 0; t < 20; t++) {
		Vector3 at(rnd() * 16 - 8, rnd() * 16 - 8, rnd() * 16 - 8);
		std::set<uint32_t> expected, got;
		// Two spheres overlap when their centres are closer than the sum of the radii, 3 + 0.5 =
		// 3.5. This walks all 300 centres without the broad phase.
		for (size_t i = 0; i < centres.size(); i++) {
			float d = centres[i].distance_to(at);
			// Close to 3.5 rounding could decide either way, so such a case stops the test instead
			// of giving a doubtful mismatch.
			ASSERT_FALSE(std::abs(d - 3.5f) < 1e-3f); // no grazing case in the table
			if (d < 3.5f)
				expected.insert(bodies[i].get_id());
		}
		// Room for 400 results with 300 bodies in the space, so the array cannot cut the answer
		// short.
		std::vector<PhysicsDirectSpaceState::ShapeResult> res(400);
		int n = q->intersect_shape(big, Transform(Matrix3(), at), 0, res.data(), 400, Set<RID>(), 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION);
		// Collected as a set of ids, since the order in which the query finds bodies is not part
		// of the comparison.
		for (int i = 0; i < n; i++)
			got.insert(res[i].rid.get_id());
		EXPECT_EQ(got, expected) << t;
		// A smaller array bounds the count.
		EXPECT_EQ(q->intersect_shape(big, Transform(Matrix3(), at), 0, res.data(), 1, Set<RID>(), 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION), expected.empty() ? 0 : 1);
	}
}

/* A receiver that records reports and may free objects from inside. */
class SceneReceiver : public Object {
public:
	// The first argument of each call, which for an area's monitor callback is the added or
	// removed status.
	std::vector<int> statuses;
	// Run after the status is recorded, still inside the server's callback; left empty, it does
	// nothing.
	std::function<void()> after;

	// Overrides the general call, so it answers to whatever method name the server uses and no
	// method needs to be registered.
	Variant call(const StringName &, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		if (p_argcount >= 1)
			statuses.push_back(int(*p_args[0]));
		if (after)
			after();
		return Variant();
	}
};

TEST_F(PhysicsServerSWTest, WholeServerScenes) {
	RID space = ps->space_create();
	ps->space_set_active(space, true);
	RID floor_shape = box(Vector3(20, 1, 20));
	RID cube = box(Vector3(0.5, 0.5, 0.5));
	// Half a height of 1 around y = -1 puts the floor's top at y = 0.
	body_at(space, floor_shape, Vector3(0, -1, 0));

	// A stack of three boxes settles and stays.
	std::vector<RID> stack;
	// Centres at 0.5, 1.5 and 2.5: each cube starts exactly on the one below, so any later shift
	// comes from the solver and not from a drop.
	for (int i = 0; i < 3; i++)
		stack.push_back(body_at(space, cube, Vector3(0, 0.5f + i * 1.0f, 0), PhysicsServer::BODY_MODE_RIGID));
	// A ball that falls and bounces.
	RID ball_shape = sphere(0.5);
	// The ball's lowest point starts 5 above the floor, and x = 10 keeps it clear of the stack
	// while still over the floor, which reaches 20.
	RID ball = body_at(space, ball_shape, Vector3(10, 5.5, 0), PhysicsServer::BODY_MODE_RIGID);
	ps->body_set_param(ball, PhysicsServer::BODY_PARAM_BOUNCE, 1);

	// An area around the stack's top, monitoring bodies, that frees itself
	// from inside its own callback.
	SceneReceiver *receiver = memnew(SceneReceiver);
	RID area = ps->area_create();
	ps->area_add_shape(area, cube);
	// Lies exactly over the top cube, so the first overlap test already finds a body to announce.
	ps->area_set_transform(area, Transform(Matrix3(), Vector3(0, 2.5, 0)));
	ps->area_set_monitor_callback(area, receiver, "body_changed");
	ps->area_set_space(area, space);
	bool freed = false;
	receiver->after = [&]() {
		// The flag keeps a further callback from freeing the area's handle a second time.
		if (!freed) {
			ps->free(area);
			freed = true;
		}
	};

	float top_after_bounce = 0;
	bool bounced = false;
	for (int f = 0; f < 240; f++) {
		frame();
		Vector3 v = ps->body_get_state(ball, PhysicsServer::BODY_STATE_LINEAR_VELOCITY);
		Transform t = ps->body_get_state(ball, PhysicsServer::BODY_STATE_TRANSFORM);
		// The height is tracked only after the ball has first moved upwards; otherwise the
		// starting height of 5.5 would be taken for the bounce.
		if (v.y > 0)
			bounced = true;
		if (bounced)
			top_after_bounce = MAX(top_after_bounce, t.origin.y);
	}
	EXPECT_TRUE(freed);
	// One call in 240 frames: the area is gone after its first notice, so no second body and no
	// removal may be announced.
	EXPECT_EQ(receiver->statuses, std::vector<int>({ PhysicsServer::AREA_BODY_ADDED }));
	for (int i = 0; i < 3; i++) {
		Transform t = ps->body_get_state(stack[i], PhysicsServer::BODY_STATE_TRANSFORM);
		EXPECT_NEAR(t.origin.y, 0.5f + i, 0.05) << i;
		EXPECT_NEAR(t.origin.x, 0, 0.05) << i;
	}
	EXPECT_TRUE(bounced);
	// With full bounce the ball should come back near its start at 5.5. The lower bound allows for
	// losses in the steps, and the upper one catches a bounce that gains energy.
	EXPECT_GT(top_after_bounce, 4.0f);
	EXPECT_LT(top_after_bounce, 5.6f);

	// Opens the queries after the loop's last step; without it the direct state would be null.
	ps->flush_queries();
	PhysicsDirectSpaceState *q = ps->space_get_direct_state(space);
	PhysicsDirectSpaceState::RayResult r;
	// The ray comes down the middle of the stack and must meet the top cube first, so the space's
	// query structure agrees with the settled bodies.
	ASSERT_TRUE(q->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), r, Set<RID>(), 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION, false));
	EXPECT_EQ(r.rid, stack[2]);
	// The receiver belongs to the test, not to the server. The area that called it was freed
	// during the run, so nothing calls it after this.
	memdelete(receiver);
}

} // namespace
