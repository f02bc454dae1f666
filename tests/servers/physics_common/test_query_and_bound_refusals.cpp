// What the servers refuse beyond the setters' NaN: the space queries, the
// shape collision and the query objects given a NaN or an infinity; a groove
// of no length; the numbers past the bound whose products leave the float
// range, beside a second body resting on a floor; a query asked for more
// results than a space looks at; and the shapes a removal leaves, which stay
// where they were.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/math/finite.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/support/report_capture.h"

namespace {

// NaN compares unequal to everything, itself included, so a NaN that slipped into a stored value
// or a result makes the equality checks below fail instead of pass.
const real_t NaN = std::numeric_limits<real_t>::quiet_NaN();
const real_t INF = std::numeric_limits<real_t>::infinity();
// Both infinities stand beside NaN because a test for NaN alone lets them through, and their sign
// decides which range comparison they pass. The query tests run every row with all three values.
const real_t NOT_NUMBERS[] = { NaN, INF, -INF };

// Everything a query may meet: no exclusions, every layer and kind.
#define ALL_2D Set<RID>(), 0x7FFFFFFF, Physics2DDirectSpaceState::TYPE_MASK_COLLISION
// Expands to three arguments, not one: the excluded objects, the layer mask and the kind mask, in
// that order. It can therefore stand only where a call expects these three in a row; arguments
// that follow them, such as the last one of intersect_ray, are written after the macro.
#define ALL_3D Set<RID>(), 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION

// Gives each test a fresh server with one active space, so nothing a test leaves behind reaches
// the next. A derived fixture that builds a scene must call ServerOf::SetUp() first, since its
// shapes and bodies need the server and the space.
template <class S>
struct ServerOf : testing::Test {
	S *server = nullptr;
	RID space;
	void SetUp() override {
		server = memnew(S);
		server->init();
		space = server->space_create();
		server->space_set_active(space, true);
	}
	// The tests leave their shapes, bodies and spaces to this: finish comes first, then the
	// destructor frees whatever handles are still in the server's tables.
	void TearDown() override {
		server->finish();
		memdelete(server);
	}
};

// Counts the captured reports that contain p_text. A report counts once however often the text
// occurs in it, because the comparison adds 0 or 1 per report. Matching a part keeps the rows free
// of the full wording of a report.
size_t reports_with(const ReportCapture &p_capture, const char *p_text) {
	size_t n = 0;
	for (const std::string &text : p_capture.texts())
		n += text.find(p_text) != std::string::npos;
	return n;
}

/* A query of a row, asked for p_max results, answers its count. */
struct BoundRow {
	// The callable takes the number of results to ask for and returns how many it got. The rows
	// capture their result buffers by reference, so the buffers must outlive the rows and hold the
	// largest number asked for, which is 3000.
	const char *name;
	std::function<int(int)> call;
};

/* Each row asked for as many results as a space looks at finds one at
 * least, quietly; asked for more, it finds that many and reports the bound
 * once. */
void expect_the_bound_reported_once(const std::vector<BoundRow> &p_rows) {
	// The caller's space must hold more than 2048 shapes within reach of each query. With fewer,
	// the second call would neither reach the bound nor have a reason to report it.
	for (const BoundRow &row : p_rows) {
		SCOPED_TRACE(row.name);
		{
			// The inner scope ends this capture before the second one starts, so the quiet call
			// and the reporting call are counted apart.
			ReportCapture capture;
			EXPECT_GE(row.call(2048), 1);
			EXPECT_EQ(capture.count(), 0u);
		}
		ReportCapture capture;
		// 3000 lies above the 2048 shapes looked at and above the 2100 the callers place, so the
		// answer is cut by the bound and not by the size asked for.
		EXPECT_GE(row.call(3000), 2048);
		// This must stop the test on failure, because the next line reads the last report and
		// needs one to exist.
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_NE(capture.last().error.find("2048 shapes"), std::string::npos);
	}
}

/* 2D: a box on the query's way at x = 50. */
struct Queries2D : ServerOf<Physics2DServerSW> {
	// The wall's box has half extents of 5 and stands at x = 50, so it covers x from 45 to 55. The
	// circle has a radius of 2 and, swept from the origin along x, first touches the box with its
	// centre at 43. The wall is placed before it enters the space, and the query rows run without
	// a step first.
	RID box, circle, wall;
	void SetUp() override {
		ServerOf::SetUp();
		box = server->shape_create(Physics2DServer::SHAPE_RECTANGLE);
		server->shape_set_data(box, Vector2(5, 5));
		circle = server->shape_create(Physics2DServer::SHAPE_CIRCLE);
		server->shape_set_data(circle, 2.0);
		wall = server->body_create(Physics2DServer::BODY_MODE_STATIC);
		server->body_add_shape(wall, box);
		server->body_set_state(wall, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(50, 0)));
		server->body_set_space(wall, space);
	}
};

/* Each entry point with the value in one of its numbers: the call answers no
 * hit (cast_motion: false, so the script form answers an empty array and not
 * [1, 1]) with one report naming the argument. */
TEST_F(Queries2D, EveryQueryRefusesWhatIsNotANumber) {
	// A row returns true when its query gave any answer at all, so one EXPECT_FALSE fits every
	// entry point. The call takes the server beside the space state because shape_collide belongs
	// to the server and the other queries to the space.
	typedef std::function<bool(Physics2DDirectSpaceState *, Physics2DServerSW *, real_t)> Call;
	const Matrix32 at;
	const struct {
		const char *name;
		// The piece of the failed condition to look for. It holds the argument's name, so a
		// refusal that blames another argument does not pass.
		const char *report;
		Call call;
	} rows[] = {
		{ "intersect_point", "!is_finite(p_point)", [](Physics2DDirectSpaceState *q, Physics2DServerSW *, real_t v) {
		     Physics2DDirectSpaceState::ShapeResult r[4];
		     return q->intersect_point(Vector2(v, 0), r, 4, ALL_2D, false) != 0;
		 } },
		{ "intersect_ray(from)", "!is_finite(p_from)", [](Physics2DDirectSpaceState *q, Physics2DServerSW *, real_t v) {
		     Physics2DDirectSpaceState::RayResult r;
		     return q->intersect_ray(Vector2(v, 0), Vector2(100, 0), r, ALL_2D);
		 } },
		{ "intersect_ray(to)", "!is_finite(p_to)", [](Physics2DDirectSpaceState *q, Physics2DServerSW *, real_t v) {
		     Physics2DDirectSpaceState::RayResult r;
		     return q->intersect_ray(Vector2(), Vector2(v, 0), r, ALL_2D);
		 } },
		{ "intersect_shape(transform)", "!is_finite(p_xform)", [this](Physics2DDirectSpaceState *q, Physics2DServerSW *, real_t v) {
		     Physics2DDirectSpaceState::ShapeResult r[4];
		     return q->intersect_shape(circle, Matrix32(0, Vector2(v, 0)), Vector2(), 0, r, 4, ALL_2D) != 0;
		 } },
		{ "intersect_shape(motion)", "!is_finite(p_motion)", [this](Physics2DDirectSpaceState *q, Physics2DServerSW *, real_t v) {
		     Physics2DDirectSpaceState::ShapeResult r[4];
		     return q->intersect_shape(circle, Matrix32(), Vector2(v, 0), 0, r, 4, ALL_2D) != 0;
		 } },
		{ "intersect_shape(margin)", "!is_finite(p_margin)", [this](Physics2DDirectSpaceState *q, Physics2DServerSW *, real_t v) {
		     Physics2DDirectSpaceState::ShapeResult r[4];
		     return q->intersect_shape(circle, Matrix32(), Vector2(), v, r, 4, ALL_2D) != 0;
		 } },
		{ "cast_motion(transform)", "!is_finite(p_xform)", [this](Physics2DDirectSpaceState *q, Physics2DServerSW *, real_t v) {
		     // Both fractions start at 0.5, which a float holds exactly, so the comparison below
		     // is exact. A refused call has to return false and also leave safe as it was; either
		     // slip turns the row true.
		     float safe = 0.5, unsafe = 0.5;
		     return q->cast_motion(circle, Matrix32(0, Vector2(v, 0)), Vector2(100, 0), 0, safe, unsafe, ALL_2D) || safe != 0.5f;
		 } },
		{ "cast_motion(motion)", "!is_finite(p_motion)", [this](Physics2DDirectSpaceState *q, Physics2DServerSW *, real_t v) {
		     float safe = 0.5, unsafe = 0.5;
		     return q->cast_motion(circle, Matrix32(), Vector2(v, 0), 0, safe, unsafe, ALL_2D) || safe != 0.5f;
		 } },
		{ "cast_motion(margin)", "!is_finite(p_margin)", [this](Physics2DDirectSpaceState *q, Physics2DServerSW *, real_t v) {
		     float safe = 0.5, unsafe = 0.5;
		     return q->cast_motion(circle, Matrix32(), Vector2(100, 0), v, safe, unsafe, ALL_2D) || safe != 0.5f;
		 } },
		{ "collide_shape(transform)", "!is_finite(p_shape_xform)", [this](Physics2DDirectSpaceState *q, Physics2DServerSW *, real_t v) {
		     // Contacts come as pairs of points, one on each shape, so room for 4 contacts takes 8
		     // vectors. The same rule sizes the 6000 points for 3000 contacts in the bound tests.
		     Vector2 r[8];
		     int count = 0;
		     return q->collide_shape(circle, Matrix32(0, Vector2(v, 0)), Vector2(), 0, r, 4, count, ALL_2D) || count != 0;
		 } },
		{ "collide_shape(motion)", "!is_finite(p_motion)", [this](Physics2DDirectSpaceState *q, Physics2DServerSW *, real_t v) {
		     Vector2 r[8];
		     int count = 0;
		     return q->collide_shape(circle, Matrix32(), Vector2(v, 0), 0, r, 4, count, ALL_2D) || count != 0;
		 } },
		{ "rest_info(motion)", "!is_finite(p_motion)", [this](Physics2DDirectSpaceState *q, Physics2DServerSW *, real_t v) {
		     Physics2DDirectSpaceState::ShapeRestInfo info;
		     return q->rest_info(circle, Matrix32(), Vector2(v, 0), 0, &info, ALL_2D);
		 } },
		{ "rest_info(margin)", "!is_finite(p_margin)", [this](Physics2DDirectSpaceState *q, Physics2DServerSW *, real_t v) {
		     Physics2DDirectSpaceState::ShapeRestInfo info;
		     // At x = 45 the circle already overlaps the box, so a proper margin would find a
		     // resting place here. The false answer thus comes from the margin being refused and
		     // not from an empty spot.
		     return q->rest_info(circle, Matrix32(0, Vector2(45, 0)), Vector2(), v, &info, ALL_2D);
		 } },
		// Shape2D's collide and collide_with_motion and their contact forms.
		{ "shape_collide(transform)", "!is_finite(p_xform_A)", [this](Physics2DDirectSpaceState *, Physics2DServerSW *s, real_t v) {
		     Vector2 r[8];
		     int count = 0;
		     return s->shape_collide(circle, Matrix32(0, Vector2(v, 0)), Vector2(), box, Matrix32(0, Vector2(1000, 0)), Vector2(), r, 4, count);
		 } },
		{ "shape_collide(motion)", "!is_finite(p_motion_A)", [this](Physics2DDirectSpaceState *, Physics2DServerSW *s, real_t v) {
		     int count = 0;
		     // No buffer and room for no contacts: this form asks just whether the shapes touch.
		     // It has to refuse the same values as the form with a buffer.
		     return s->shape_collide(circle, Matrix32(), Vector2(v, 0), box, Matrix32(0, Vector2(1000, 0)), Vector2(), nullptr, 0, count);
		 } },
		{ "shape_collide(other transform)", "!is_finite(p_xform_B)", [this](Physics2DDirectSpaceState *, Physics2DServerSW *s, real_t v) {
		     int count = 0;
		     return s->shape_collide(circle, Matrix32(), Vector2(), box, Matrix32(0, Vector2(v, 0)), Vector2(), nullptr, 0, count);
		 } },
		{ "shape_collide(other motion)", "!is_finite(p_motion_B)", [this](Physics2DDirectSpaceState *, Physics2DServerSW *s, real_t v) {
		     int count = 0;
		     return s->shape_collide(circle, Matrix32(), Vector2(), box, Matrix32(0, Vector2(1000, 0)), Vector2(v, 0), nullptr, 0, count);
		 } },
	};
	Physics2DDirectSpaceState *q = server->space_get_direct_state(space);
	ASSERT_NE(q, nullptr);
	for (const auto &row : rows) {
		for (real_t v : NOT_NUMBERS) {
			SCOPED_TRACE(std::string(row.name) + " with " + std::to_string(v));
			// Made anew for each value, so the counts below belong to one call.
			ReportCapture capture;
			EXPECT_FALSE(row.call(q, server, v));
			// The two checks work together: the total shows that nothing else was reported further
			// down the query, and the match shows that the one report names the right argument.
			EXPECT_EQ(capture.count(), 1u);
			EXPECT_EQ(reports_with(capture, row.report), 1u);
		}
	}
	// A proper motion still finds the box, free up to it.
	float safe = 0, unsafe = 0;
	// Guards against a query that refuses everything, which would pass all the rows above. The
	// centre touches at 43 of 100, so the motion is blocked from a fraction of about 0.43 on,
	// below the 0.5 tested.
	ASSERT_TRUE(q->cast_motion(circle, Matrix32(), Vector2(100, 0), 0, safe, unsafe, ALL_2D));
	EXPECT_LT(unsafe, 0.5f);
}

/* The query objects keep the value they had; the script's cast_motion then
 * answers what the kept motion gives. */
TEST_F(Queries2D, TheQueryObjectKeepsItsNumbers) {
	// The reference owns the query object, and the Variant made from it further down shares it, so
	// nothing here deletes it by hand.
	Ref<Physics2DShapeQueryParameters> query = memnew(Physics2DShapeQueryParameters);
	query->set_shape_rid(circle);
	// Motion and margin get values that differ from zero, so a setter that reset them on refusal
	// would show. The transform is left as created and must still be the identity after the loop.
	query->set_motion(Vector2(100, 0));
	query->set_margin(0.5);
	for (real_t v : NOT_NUMBERS) {
		SCOPED_TRACE(v);
		ReportCapture capture;
		query->set_transform(Matrix32(0, Vector2(v, 0)));
		// The bad value sits in y here, while the query rows put theirs in x, so both components
		// of a motion are covered.
		query->set_motion(Vector2(0, v));
		query->set_margin(v);
		// One report from each of the three setters; the capture is new for each value, so the
		// count does not add up over the loop.
		EXPECT_EQ(reports_with(capture, "!is_finite("), 3u);
		EXPECT_EQ(query->get_transform(), Matrix32());
		EXPECT_EQ(query->get_motion(), Vector2(100, 0));
		EXPECT_EQ(query->get_margin(), 0.5f);
	}
	Physics2DDirectSpaceState *q = server->space_get_direct_state(space);
	Variant arg = query;
	// The script form takes an array of pointers to its arguments, so the Variant has to stay
	// alive until the call returns.
	const Variant *args[] = { &arg };
	Variant::CallError error;
	Array answer = q->call("cast_motion", args, 1, error);
	ASSERT_EQ(answer.size(), 2);
	// The second element is the fraction at which the motion is blocked; 1 would mean a free path.
	// The kept motion of 100 along x runs into the box at 45, so the fraction must lie below 1.
	EXPECT_LT(float(answer[1]), 1.0f);
}

/* The ends of a groove at one point give it no direction: the joint is
 * refused. A groove whose ends round to one point where body A now stands
 * holds B's anchor there as a pin, where it turned both bodies to NaN. */
TEST_F(Queries2D, AGrooveOfNoLengthIsRefusedOrHeldAsAPin) {
	RID a = server->body_create(Physics2DServer::BODY_MODE_RIGID);
	RID b = server->body_create(Physics2DServer::BODY_MODE_RIGID);
	for (RID body : { a, b }) {
		server->body_add_shape(body, circle);
		server->body_set_space(body, space);
		// Each body names the other, so no contact between the two circles joins in and the joint
		// alone acts between them.
		server->body_add_collision_exception(body, body == a ? b : a);
	}
	server->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(5, 0)));
	{
		ReportCapture capture;
		EXPECT_FALSE(server->groove_joint_create(Vector2(5, 0), Vector2(5, 0), Vector2(5, 0), a, b).is_valid());
		EXPECT_EQ(reports_with(capture, "p_a_groove1 == p_a_groove2"), 1u);
	}
	// The ends differ by 0.01 here near the origin, where floats tell them apart, so creation
	// succeeds. The groove has to be made before the bodies are moved far out.
	RID groove = server->groove_joint_create(Vector2(0, 0), Vector2(0.01f, 0), Vector2(5, 0), a, b);
	ASSERT_TRUE(groove.is_valid());
	// Where floats are a unit apart, both ends of the groove are one point.
	server->body_set_state(a, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(3e7f, 0)));
	// Between 2^24 and 2^25 single-precision floats lie 2 apart, so 3e7 + 0.01 rounds back to 3e7
	// and the groove loses its length in world space. 3e7 + 8 is held exactly, so the bodies do
	// stand apart and the joint has an error to work on.
	server->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(3e7f + 8, 0)));
	for (int i = 0; i < 60; i++)
		server->step(1.0 / 60);
	for (RID body : { a, b }) {
		// The state comes back as a Variant; the explicit conversion picks the transform's own
		// check, and the next line does the same for the velocity.
		EXPECT_TRUE(is_finite(Matrix32(server->body_get_state(body, Physics2DServer::BODY_STATE_TRANSFORM))));
		EXPECT_TRUE(is_finite(Vector2(server->body_get_state(body, Physics2DServer::BODY_STATE_LINEAR_VELOCITY))));
	}
	server->free(groove);
}

// The same scene in 3D: the box covers x from 45 to 55 and the sphere has a radius of 2. Rows that
// place the sphere at 46 overlap the box, so with a proper margin they would have something to
// find.
struct Queries3D : ServerOf<PhysicsServerSW> {
	RID sphere, box, wall;
	void SetUp() override {
		ServerOf::SetUp();
		box = server->shape_create(PhysicsServer::SHAPE_BOX);
		server->shape_set_data(box, Vector3(5, 5, 5));
		sphere = server->shape_create(PhysicsServer::SHAPE_SPHERE);
		server->shape_set_data(sphere, 2.0);
		wall = server->body_create(PhysicsServer::BODY_MODE_STATIC);
		server->body_add_shape(wall, box);
		server->body_set_state(wall, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Matrix3(), Vector3(50, 0, 0)));
		server->body_set_space(wall, space);
	}
};

TEST_F(Queries3D, EveryQueryRefusesWhatIsNotANumber) {
	typedef std::function<bool(PhysicsDirectSpaceState *, real_t)> Call;
	// The rows hold this helper, and the fixture's shapes, by reference, which works because the
	// table is used up within this test.
	auto at = [](real_t v) { return Transform(Matrix3(), Vector3(v, 0, 0)); };
	const struct {
		const char *name;
		const char *report;
		Call call;
	} rows[] = {
		{ "intersect_ray(from)", "!is_finite(p_from)", [](PhysicsDirectSpaceState *q, real_t v) {
		     PhysicsDirectSpaceState::RayResult r;
		     return q->intersect_ray(Vector3(v, 0, 0), Vector3(100, 0, 0), r, ALL_3D, false);
		 } },
		{ "intersect_ray(to)", "!is_finite(p_to)", [](PhysicsDirectSpaceState *q, real_t v) {
		     PhysicsDirectSpaceState::RayResult r;
		     return q->intersect_ray(Vector3(), Vector3(v, 0, 0), r, ALL_3D, false);
		 } },
		{ "intersect_shape(transform)", "!is_finite(p_xform)", [&](PhysicsDirectSpaceState *q, real_t v) {
		     PhysicsDirectSpaceState::ShapeResult r[4];
		     return q->intersect_shape(sphere, at(v), 0, r, 4, ALL_3D) != 0;
		 } },
		{ "intersect_shape(margin)", "!is_finite(p_margin)", [&](PhysicsDirectSpaceState *q, real_t v) {
		     PhysicsDirectSpaceState::ShapeResult r[4];
		     // The result count is turned into a yes or no, as a refused query must find nothing
		     // even where the sphere overlaps the wall.
		     return q->intersect_shape(sphere, at(46), v, r, 4, ALL_3D) != 0;
		 } },
		{ "cast_motion(transform)", "!is_finite(p_xform)", [&](PhysicsDirectSpaceState *q, real_t v) {
		     float safe = 0.5, unsafe = 0.5;
		     return q->cast_motion(sphere, at(v), Vector3(100, 0, 0), 0, safe, unsafe, ALL_3D, nullptr) || safe != 0.5f;
		 } },
		{ "cast_motion(motion)", "!is_finite(p_motion)", [&](PhysicsDirectSpaceState *q, real_t v) {
		     float safe = 0.5, unsafe = 0.5;
		     return q->cast_motion(sphere, at(0), Vector3(v, 0, 0), 0, safe, unsafe, ALL_3D, nullptr) || safe != 0.5f;
		 } },
		{ "cast_motion(margin)", "!is_finite(p_margin)", [&](PhysicsDirectSpaceState *q, real_t v) {
		     float safe = 0.5, unsafe = 0.5;
		     return q->cast_motion(sphere, at(0), Vector3(100, 0, 0), v, safe, unsafe, ALL_3D, nullptr) || safe != 0.5f;
		 } },
		{ "collide_shape(transform)", "!is_finite(p_shape_xform)", [&](PhysicsDirectSpaceState *q, real_t v) {
		     Vector3 r[8];
		     int count = 0;
		     return q->collide_shape(sphere, at(v), 0, r, 4, count, ALL_3D) || count != 0;
		 } },
		{ "collide_shape(margin)", "!is_finite(p_margin)", [&](PhysicsDirectSpaceState *q, real_t v) {
		     Vector3 r[8];
		     int count = 0;
		     return q->collide_shape(sphere, at(46), v, r, 4, count, ALL_3D) || count != 0;
		 } },
		{ "rest_info(transform)", "!is_finite(p_shape_xform)", [&](PhysicsDirectSpaceState *q, real_t v) {
		     PhysicsDirectSpaceState::ShapeRestInfo info;
		     return q->rest_info(sphere, at(v), 0, &info, ALL_3D);
		 } },
		{ "rest_info(margin)", "!is_finite(p_margin)", [&](PhysicsDirectSpaceState *q, real_t v) {
		     PhysicsDirectSpaceState::ShapeRestInfo info;
		     return q->rest_info(sphere, at(46), v, &info, ALL_3D);
		 } },
	};
	PhysicsDirectSpaceState *q = server->space_get_direct_state(space);
	ASSERT_NE(q, nullptr);
	for (const auto &row : rows) {
		for (real_t v : NOT_NUMBERS) {
			SCOPED_TRACE(std::string(row.name) + " with " + std::to_string(v));
			ReportCapture capture;
			EXPECT_FALSE(row.call(q, v));
			EXPECT_EQ(capture.count(), 1u);
			EXPECT_EQ(reports_with(capture, row.report), 1u);
		}
	}
}

// In 3D the query object has no motion, so two setters are tried and two reports expected per
// value. The motion is tested below, where it is passed to the call itself.
TEST_F(Queries3D, TheQueryObjectKeepsItsNumbers) {
	Ref<PhysicsShapeQueryParameters> query = memnew(PhysicsShapeQueryParameters);
	query->set_shape_rid(sphere);
	query->set_margin(0.5);
	for (real_t v : NOT_NUMBERS) {
		SCOPED_TRACE(v);
		ReportCapture capture;
		query->set_transform(Transform(Matrix3(), Vector3(0, v, 0)));
		query->set_margin(v);
		EXPECT_EQ(reports_with(capture, "!is_finite("), 2u);
		EXPECT_EQ(query->get_transform(), Transform());
		EXPECT_EQ(query->get_margin(), 0.5f);
	}
	// The script form takes the motion as an argument: a NaN one is refused
	// with an empty answer, not [1, 1].
	PhysicsDirectSpaceState *q = server->space_get_direct_state(space);
	// The query object carries proper numbers at this point, since the loop above was refused
	// throughout, so the NaN in the motion is the one thing left to refuse.
	Variant arg = query, motion = Vector3(NaN, 0, 0);
	const Variant *args[] = { &arg, &motion };
	Variant::CallError error;
	ReportCapture capture;
	Array answer = q->call("cast_motion", args, 2, error);
	EXPECT_EQ(answer.size(), 0);
	EXPECT_EQ(reports_with(capture, "!is_finite(p_motion)"), 1u);
}

/* The numbers a body takes, past the bound (10^8) and at it. Past it each is
 * refused with a report and the old value kept; at it the body and the one
 * resting beside it on a floor stay finite for two seconds of steps. */
template <class D>
struct Bounds : testing::Test {
	// D supplies the server type and the few calls that differ between 2D and 3D. SetUp and
	// TearDown are also called by hand from a test, in the order TearDown then SetUp, so SetUp
	// must rebuild everything and TearDown must leave nothing the next round relies on.
	typename D::Server *server = nullptr;
	RID space, floor, shape, body, neighbour;
	void SetUp() override {
		typedef typename D::PS PS;
		server = memnew(typename D::Server);
		server->init();
		space = server->space_create();
		server->space_set_active(space, true);
		RID ground = D::floor_shape(server);
		floor = server->body_create(PS::BODY_MODE_STATIC);
		server->body_add_shape(floor, ground);
		server->body_set_space(floor, space);
		shape = D::box(server);
		body = D::rigid_at(server, space, shape, 0);
		// The boxes have half extents of 1, so the first covers x from -1 to 1 and this one from
		// 1.5 to 3.5. The gap of 0.5 keeps them apart at rest but lets a body that is driven
		// sideways reach its neighbour.
		neighbour = D::rigid_at(server, space, shape, 2.5);
		// Half a second for both boxes to drop the last 0.05 onto the floor, so a test starts from
		// bodies in contact.
		for (int i = 0; i < 30; i++)
			server->step(1.0 / 60);
	}
	void TearDown() override {
		server->finish();
		memdelete(server);
	}
	// Looks at the neighbour too, because a NaN in one body can pass to another through a shared
	// contact or the solver without the first being the one checked.
	bool all_finite() {
		typedef typename D::PS PS;
		for (RID b : { body, neighbour }) {
			if (!is_finite(server->body_get_state(b, PS::BODY_STATE_TRANSFORM)) || !is_finite(server->body_get_state(b, PS::BODY_STATE_LINEAR_VELOCITY)) || !is_finite(server->body_get_state(b, PS::BODY_STATE_ANGULAR_VELOCITY)))
				return false;
		}
		return true;
	}
};

struct Dim2 {
	typedef Physics2DServerSW Server;
	typedef Physics2DServer PS;
	typedef Vector2 Vec;
	static Vec vec(real_t p_x) { return Vec(p_x, 0); }
	// A Variant, because a turning speed is a number in 2D and a vector in 3D, here about the z
	// axis. The test can then set either with the same line.
	static Variant angular(real_t p_w) { return p_w; }
	static RID floor_shape(Server *p_s) {
		RID s = p_s->shape_create(PS::SHAPE_RECTANGLE);
		p_s->shape_set_data(s, Vector2(100, 1));
		return s;
	}
	static RID box(Server *p_s) {
		RID s = p_s->shape_create(PS::SHAPE_RECTANGLE);
		p_s->shape_set_data(s, Vector2(1, 1));
		return s;
	}
	static RID rigid_at(Server *p_s, RID p_space, RID p_shape, real_t p_x) {
		RID b = p_s->body_create(PS::BODY_MODE_RIGID);
		p_s->body_add_shape(b, p_shape);
		// In 2D y points down, so -2.05 is above the floor. Floor and box each reach 1 from their
		// centres and would touch at 2, which leaves a gap of 0.05. The 3D version uses +2.05 for
		// the same height.
		p_s->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(p_x, -2.05f)));
		p_s->body_set_space(b, p_space);
		return b;
	}
	// A vector along y, at right angles to what vec gives. Used as an impulse with an offset from
	// vec, it has a full lever arm and so turns the body. In 2D a positive value points down.
	static Vec up(real_t p_y) { return Vec(0, p_y); }
	static void torque(Server *p_s, RID p_body, real_t p_v) { p_s->body_set_applied_torque(p_body, p_v); }
	static Variant get_torque(Server *p_s, RID p_body) { return p_s->body_get_applied_torque(p_body); }
};

struct Dim3 {
	typedef PhysicsServerSW Server;
	typedef PhysicsServer PS;
	typedef Vector3 Vec;
	static Vec vec(real_t p_x) { return Vec(p_x, 0, 0); }
	static Variant angular(real_t p_w) { return Vector3(0, 0, p_w); }
	static RID floor_shape(Server *p_s) {
		RID s = p_s->shape_create(PS::SHAPE_BOX);
		p_s->shape_set_data(s, Vector3(100, 1, 100));
		return s;
	}
	static RID box(Server *p_s) {
		RID s = p_s->shape_create(PS::SHAPE_BOX);
		p_s->shape_set_data(s, Vector3(1, 1, 1));
		return s;
	}
	static RID rigid_at(Server *p_s, RID p_space, RID p_shape, real_t p_x) {
		RID b = p_s->body_create(PS::BODY_MODE_RIGID);
		p_s->body_add_shape(b, p_shape);
		p_s->body_set_state(b, PS::BODY_STATE_TRANSFORM, Transform(Matrix3(), Vector3(p_x, 2.05f, 0)));
		p_s->body_set_space(b, p_space);
		return b;
	}
	static Vec up(real_t p_y) { return Vec(0, p_y, 0); }
	static void torque(Server *p_s, RID p_body, real_t p_v) { p_s->body_set_applied_torque(p_body, Vector3(0, 0, p_v)); }
	static Variant get_torque(Server *p_s, RID p_body) { return p_s->body_get_applied_torque(p_body); }
};

struct BoundNames {
	template <class D>
	static std::string GetName(int) { return std::is_same<D, Dim2>::value ? "Dim2" : "Dim3"; }
};
typedef testing::Types<Dim2, Dim3> Dims;
TYPED_TEST_SUITE(Bounds, Dims, BoundNames);

TYPED_TEST(Bounds, NumbersPastTheBoundAreRefusedAndTheBoundKeepsBothBodiesFinite) {
	typedef TypeParam D;
	typedef typename D::PS PS;
	typedef typename D::Server S;
	// A setter takes the server, the body, the space and the value, and a getter the first three,
	// so body rows and area rows fit one table. Inside this test the name Set hides the engine's
	// container, so ALL_2D and ALL_3D cannot be used here.
	typedef std::function<void(S *, RID, RID, real_t)> Set;
	typedef std::function<Variant(S *, RID, RID)> Get;
	// Builds a matching setter and getter for one body parameter. The parameter is captured by
	// value because both functions outlive this call.
	auto param = [](typename PS::BodyParameter p_param) {
		return std::make_pair(Set([p_param](S *s, RID b, RID, real_t v) { s->body_set_param(b, p_param, v); }), Get([p_param](S *s, RID b, RID) { return Variant(s->body_get_param(b, p_param)); }));
	};
	// The same for an area parameter. The space's own handle is passed where an area is expected
	// and stands for its default area. p_vector chooses whether the number goes in as it is or as
	// a vector along x.
	auto area = [](typename PS::AreaParameter p_param, bool p_vector) {
		return std::make_pair(Set([p_param, p_vector](S *s, RID, RID sp, real_t v) { s->area_set_param(sp, p_param, p_vector ? Variant(D::vec(v)) : Variant(v)); }), Get([p_param](S *s, RID, RID sp) { return s->area_get_param(sp, p_param); }));
	};
	// An impulse can change both speeds, so the two are joined into one text and a change in
	// either shows.
	const Get velocities = [](S *s, RID b, RID) { return Variant(String(s->body_get_state(b, PS::BODY_STATE_LINEAR_VELOCITY)) + " " + String(s->body_get_state(b, PS::BODY_STATE_ANGULAR_VELOCITY))); };
	const Get linear = [](S *s, RID b, RID) { return s->body_get_state(b, PS::BODY_STATE_LINEAR_VELOCITY); };
	const struct {
		const char *name;
		std::pair<Set, Get> access;
	} rows[] = {
		{ "mass", param(PS::BODY_PARAM_MASS) },
		{ "gravity scale", param(PS::BODY_PARAM_GRAVITY_SCALE) },
		{ "bounce", param(PS::BODY_PARAM_BOUNCE) },
		{ "friction", param(PS::BODY_PARAM_FRICTION) },
		{ "linear damp", param(PS::BODY_PARAM_LINEAR_DAMP) },
		{ "angular damp", param(PS::BODY_PARAM_ANGULAR_DAMP) },
		{ "linear velocity", { [](S *s, RID b, RID, real_t v) { s->body_set_state(b, PS::BODY_STATE_LINEAR_VELOCITY, D::vec(v)); }, linear } },
		{ "angular velocity", { [](S *s, RID b, RID, real_t v) { s->body_set_state(b, PS::BODY_STATE_ANGULAR_VELOCITY, D::angular(v)); }, [](S *s, RID b, RID) { return s->body_get_state(b, PS::BODY_STATE_ANGULAR_VELOCITY); } } },
		{ "axis velocity", { [](S *s, RID b, RID, real_t v) { s->body_set_axis_velocity(b, D::vec(v)); }, linear } },
		{ "applied force", { [](S *s, RID b, RID, real_t v) { s->body_set_applied_force(b, D::vec(v)); }, [](S *s, RID b, RID) { return Variant(s->body_get_applied_force(b)); } } },
		{ "applied torque", { [](S *s, RID b, RID, real_t v) { D::torque(s, b, v); }, [](S *s, RID b, RID) { return D::get_torque(s, b); } } },
		{ "impulse", { [](S *s, RID b, RID, real_t v) { s->body_apply_impulse(b, D::vec(0), D::vec(v)); }, velocities } },
		{ "impulse offset", { [](S *s, RID b, RID, real_t v) { s->body_apply_impulse(b, D::vec(v), D::up(1)); }, velocities } },
		{ "area gravity", area(PS::AREA_PARAM_GRAVITY, false) },
		{ "area gravity vector", area(PS::AREA_PARAM_GRAVITY_VECTOR, true) },
	};
	// 1e38 still fits a float, whose largest value is about 3.4e38, so a check for finite numbers
	// lets it through although its square overflows. 2e8 lies just past the bound of 1e8.
	const real_t past[] = { real_t(1e38), real_t(-1e38), real_t(2e8) };
	for (const auto &row : rows) {
		for (real_t v : past) {
			SCOPED_TRACE(std::string(row.name) + " with " + std::to_string(v));
			// The fixture's world is already up, so it is taken down before a new one is built.
			// Each value then meets bodies at rest, untouched by the value before, and one world
			// is left standing for the framework's own TearDown.
			this->TearDown();
			this->SetUp();
			const Variant before = row.access.second(this->server, this->body, this->space);
			ReportCapture capture;
			row.access.first(this->server, this->body, this->space, v);
			EXPECT_EQ(capture.count(), 1u);
			EXPECT_EQ(reports_with(capture, "within_bound"), 1u);
			// The values are compared as text because the getters return different types: numbers,
			// vectors and joined texts.
			EXPECT_EQ(String(row.access.second(this->server, this->body, this->space)), String(before));
		}
		// At the bound the world steps on in numbers, whatever the value does
		// (an impulse at the bound may still be refused for what it would do).
		for (real_t v : { real_t(1e8), real_t(-1e8) }) {
			SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(v));
			this->TearDown();
			this->SetUp();
			ReportCapture capture;
			// No count of reports is checked after this, since whether the value is taken or
			// refused is left open; what counts is the state after the steps.
			row.access.first(this->server, this->body, this->space, v);
			for (int i = 0; i < 120; i++)
				this->server->step(1.0 / 60);
			EXPECT_TRUE(this->all_finite());
		}
	}
}

/* A light body and a long arm: the impulse itself is within the bound, the
 * speed it would give is not, and the body keeps the speeds it had. */
TYPED_TEST(Bounds, AnImpulseThatWouldSendABodyPastTheBoundIsRefused) {
	typedef TypeParam D;
	typedef typename D::PS PS;
	// Speed gained is impulse over mass. With a mass of 1e-6 an impulse of 1e3 would give 1e9,
	// past the bound of 1e8, though 1e3 itself is far within it.
	this->server->body_set_param(this->body, PS::BODY_PARAM_MASS, 1e-6);
	this->server->step(1.0 / 60); // the mass takes effect
	const Variant before = this->server->body_get_state(this->body, PS::BODY_STATE_LINEAR_VELOCITY);
	ReportCapture capture;
	this->server->body_apply_impulse(this->body, D::vec(0), D::vec(1e3));
	EXPECT_EQ(reports_with(capture, "apply_impulse_within_bound"), 1u);
	EXPECT_EQ(String(this->server->body_get_state(this->body, PS::BODY_STATE_LINEAR_VELOCITY)), String(before));
	// The same body takes a smaller impulse: 1e-3 over 1e-6 is a speed of 1000, well within the
	// bound. The count staying at 1 shows that this one raised no report.
	this->server->body_apply_impulse(this->body, D::vec(0), D::vec(1e-3));
	EXPECT_EQ(capture.count(), 1u);
	for (int i = 0; i < 60; i++)
		this->server->step(1.0 / 60);
	EXPECT_TRUE(this->all_finite());
}

/* 2,100 circles at one point: a query asked for more than the 2,048 shapes a
 * space looks at answers 2,048 with one report; one asked for the bound or
 * fewer says nothing. */
TEST_F(Queries2D, AQueryAskedForMoreThanTheSpaceLooksAtReportsOnce) {
	// 2100 is 52 more than the bound. The bodies keep their default place at the origin, so every
	// circle lies within reach of the queries, while the wall at 50 does not.
	for (int i = 0; i < 2100; i++) {
		RID b = server->body_create(Physics2DServer::BODY_MODE_STATIC);
		server->body_add_shape(b, circle);
		server->body_set_space(b, space);
	}
	Physics2DDirectSpaceState *q = server->space_get_direct_state(space);
	std::vector<Physics2DDirectSpaceState::ShapeResult> results(3000);
	std::vector<Vector2> points(6000);
	const std::vector<BoundRow> rows = {
		{ "intersect_point", [&](int p_max) { return q->intersect_point(Vector2(0.5, 0.5), results.data(), p_max, ALL_2D, false); } },
		{ "intersect_shape", [&](int p_max) { return q->intersect_shape(circle, Matrix32(), Vector2(), 0, results.data(), p_max, ALL_2D); } },
		{ "collide_shape", [&](int p_max) {
		     int count = 0;
		     // The query circle stands 1 to the side of the others. With all centres on one point
		     // there would be no direction between them along which to take a contact.
		     q->collide_shape(circle, Matrix32(0, Vector2(1, 0)), Vector2(), 0, points.data(), p_max, count, ALL_2D);
		     return count;
		 } },
	};
	expect_the_bound_reported_once(rows);
}

TEST_F(Queries3D, AQueryAskedForMoreThanTheSpaceLooksAtReportsOnce) {
	for (int i = 0; i < 2100; i++) {
		RID b = server->body_create(PhysicsServer::BODY_MODE_STATIC);
		server->body_add_shape(b, sphere);
		server->body_set_space(b, space);
	}
	// The bodies are stepped and flushed once before the space is queried, so the queries meet a
	// world that has settled its pending work.
	server->step(1.0 / 60);
	server->flush_queries();
	PhysicsDirectSpaceState *q = server->space_get_direct_state(space);
	ASSERT_NE(q, nullptr);
	std::vector<PhysicsDirectSpaceState::ShapeResult> results(3000);
	std::vector<Vector3> points(6000);
	const std::vector<BoundRow> rows = {
		{ "intersect_shape", [&](int p_max) { return q->intersect_shape(sphere, Transform(), 0, results.data(), p_max, ALL_3D); } },
		{ "collide_shape", [&](int p_max) {
		     int count = 0;
		     // Shifted by 1 for the same reason as in 2D: the centres must differ to give the
		     // contacts a direction.
		     q->collide_shape(sphere, Transform(Matrix3(), Vector3(1, 0, 0)), 0, points.data(), p_max, count, ALL_3D);
		     return count;
		 } },
	};
	expect_the_bound_reported_once(rows);
}

/* Shapes a removal leaves behind stay in the space for queries and
 * collisions: a static body's shapes behind the removed one were left out
 * of its broad phase until the body moved, so a ball fell through them. */
TEST_F(Queries2D, TheShapesARemovalLeavesStayInTheSpace) {
	RID ground = server->body_create(Physics2DServer::BODY_MODE_STATIC);
	for (int i = 0; i < 3; i++)
		server->body_add_shape(ground, box, Matrix32(0, Vector2(-200 + 100 * i, 0)));
	server->body_set_space(ground, space);
	// The body is already in the space when the shape goes, which is the case under test. The
	// shapes behind it move down one index: the box at -100 becomes shape 0 and the one at 0
	// becomes shape 1.
	server->body_remove_shape(ground, 0);
	ASSERT_EQ(server->body_get_shape_count(ground), 2);
	EXPECT_EQ(server->body_get_shape_transform(ground, 0), Matrix32(0, Vector2(-100, 0)));
	Physics2DDirectSpaceState *q = server->space_get_direct_state(space);
	Physics2DDirectSpaceState::ShapeResult r[4];
	const struct {
		real_t x;
		int shape; // -1: nothing there
	} rows[] = { { -200, -1 }, { -100, 0 }, { 0, 1 } };
	for (const auto &row : rows) {
		SCOPED_TRACE(row.x);
		const int n = q->intersect_point(Vector2(row.x, 0), r, 4, ALL_2D, false);
		// Stops the test on a wrong count, so the result is read only where a hit was written. The
		// boxes are 10 wide and 100 apart, so a point meets one of them at most.
		ASSERT_EQ(n, row.shape < 0 ? 0 : 1);
		if (n) {
			EXPECT_EQ(r[0].rid, ground);
			EXPECT_EQ(r[0].shape, row.shape);
		}
	}
	RID ball = server->body_create(Physics2DServer::BODY_MODE_RIGID);
	server->body_add_shape(ball, circle);
	// The ball starts above the box at x = 0, the last shape of the body, whose index changed with
	// the removal.
	server->body_set_state(ball, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(0, -20)));
	server->body_set_space(ball, space);
	for (int i = 0; i < 120; i++)
		server->step(1.0 / 60);
	// The box's upper side is at y = -5, so a ball of radius 2 rests with its centre near -7. One
	// that fell through would have a y greater than -5, as y grows downwards.
	EXPECT_LT(Matrix32(server->body_get_state(ball, Physics2DServer::BODY_STATE_TRANSFORM)).get_origin().y, -5);
}

TEST_F(Queries3D, TheShapesARemovalLeavesStayInTheSpace) {
	RID ground = server->body_create(PhysicsServer::BODY_MODE_STATIC);
	for (int i = 0; i < 3; i++)
		server->body_add_shape(ground, box, Transform(Matrix3(), Vector3(-200 + 100 * i, 0, 0)));
	server->body_set_space(ground, space);
	server->body_remove_shape(ground, 0);
	// After the first removal the boxes at -100 and 0 have the indices 0 and 1. This takes the one
	// at 0, with no shape behind it to move, so the box at -100 is left as shape 0 and both other
	// places must be empty.
	server->body_remove_shape(ground, 1); // the last one
	ASSERT_EQ(server->body_get_shape_count(ground), 1);
	PhysicsDirectSpaceState *q = server->space_get_direct_state(space);
	PhysicsDirectSpaceState::ShapeResult r[4];
	const struct {
		real_t x;
		int shape;
	} rows[] = { { -200, -1 }, { -100, 0 }, { 0, -1 } };
	for (const auto &row : rows) {
		SCOPED_TRACE(row.x);
		const int n = q->intersect_shape(sphere, Transform(Matrix3(), Vector3(row.x, 0, 0)), 0, r, 4, ALL_3D);
		// The sphere reaches 2 from its centre, so at x = 0 it is far from both the box at -100
		// and the wall that begins at 45. A hit there would be the removed shape still in the
		// space.
		ASSERT_EQ(n, row.shape < 0 ? 0 : 1);
		if (n) {
			EXPECT_EQ(r[0].rid, ground);
			EXPECT_EQ(r[0].shape, row.shape);
		}
	}
}

} // namespace
