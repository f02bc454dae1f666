// The script-facing 3D queries over a fake space, where they differ from
// 2D: no metadata in any result, areas found whatever their layer, the cast
// taking its motion as an argument, and a query object without motion.
#include <gtest/gtest.h>

#include "servers/register_server_types.h"
#include "tests/servers/binding_check.h"
#include "tests/support/physics_server_double.h"
#include "tests/support/report_capture.h"

namespace {

/* A rigid body on layer 1 and an area on layer 4 only. */
class Space3DQueries : public testing::Test {
protected:
	FakeSpaceState3D *space = nullptr;
	CallbackReceiver *owner = nullptr;
	TestRIDs rids;
	RID body, area, shape;

	void SetUp() override {
		register_server_types();
		space = memnew(FakeSpaceState3D);
		owner = memnew(CallbackReceiver);
		body = rids.make();
		area = rids.make();
		shape = rids.make();

		FakeSpaceState3D::Entry b;
		b.rid = body;
		b.collider_id = owner->get_instance_ID();
		b.collider = owner;
		b.shape = 2;
		b.point = Vector3(1, 2, 3);
		b.normal = Vector3(0, 1, 0);
		b.velocity = Vector3(0, 0, 4);
		space->entries.push_back(b);

		// The area starts as a copy of the body, so both share collider, shape, point and normal.
		// The RID is what tells them apart in a result.
		FakeSpaceState3D::Entry a = b;
		a.rid = area;
		a.type_bit = PhysicsDirectSpaceState::TYPE_MASK_AREA;
		a.layer_mask = 4;
		space->entries.push_back(a);
	}

	// The space holds a raw pointer to the owner in both entries, so no query may run once these
	// deletes begin.
	void TearDown() override {
		memdelete(owner);
		memdelete(space);
	}

	// Leaves both masks at their defaults, so a query from here covers the four body types (15)
	// and skips the area (16) until a test sets the type mask.
	Ref<PhysicsShapeQueryParameters> query() {
		Ref<PhysicsShapeQueryParameters> q;
		q.instance();
		q->set_shape_rid(shape);
		return q;
	}
};

} // namespace

TEST_F(Space3DQueries, RayHitHasNoMetadataAndNeverPicks) {
	Dictionary hit = script_call(space, "intersect_ray", { Vector3(), Vector3(0, 0, 10) });
	EXPECT_TRUE(hit.is_shared());
	EXPECT_EQ(keys_of(hit), inserted_order(true, "position normal collider_id collider shape rid"));
	EXPECT_FALSE(hit.has("metadata"));
	EXPECT_TRUE(same_value(hit["position"], Vector3(1, 2, 3)));
	EXPECT_TRUE(same_value(hit["collider"], owner));
	EXPECT_FALSE(space->asked.pick);
	// The call passed just the two end points, so these are the bound defaults. The layer mask is
	// the largest signed 32-bit integer, 2147483647, and 15 is 1 + 2 + 4 + 8, which leaves out the
	// area bit 16.
	EXPECT_EQ(space->asked.layer_mask, 0x7FFFFFFFu);
	EXPECT_EQ(space->asked.type_mask, 15u);

	// A miss must still give a shared dictionary, so a script gets the same kind of value whether
	// or not the ray hits.
	Dictionary none = script_call(space, "intersect_ray", { Vector3(), Vector3() });
	EXPECT_TRUE(none.empty());
	EXPECT_TRUE(none.is_shared());
}

TEST_F(Space3DQueries, AreasAreFoundWhateverTheirLayer) {
	Ref<PhysicsShapeQueryParameters> q = query();
	q->set_layer_mask(1); // the area is on layer 4 only
	// The layer mask 1 shares no bit with the area's layer 4, yet type mask 16 must return the
	// area. With 31 (15 + 16) both come back, in the order SetUp added them.
	const struct {
		int type_mask;
		std::vector<RID> expected;
	} rows[] = {
		{ 15, { body } },
		{ 16, { area } },
		{ 31, { body, area } },
	};
	for (const auto &row : rows) {
		q->set_object_type_mask(row.type_mask);
		Array found = script_call(space, "intersect_shape", { q });
		// This has to be an assertion that stops the test, because the loop below uses the index
		// of each found item on the expected list.
		ASSERT_EQ(found.size(), (int)row.expected.size());
		for (int i = 0; i < found.size(); i++) {
			Dictionary d = found[i];
			// Unlike the ray's dictionary, the ones inside the array are not shared, and the key
			// order is compared accordingly.
			EXPECT_FALSE(d.is_shared());
			EXPECT_EQ(keys_of(d), inserted_order(false, "rid collider_id collider shape"));
			EXPECT_TRUE(same_value(d["rid"], row.expected[i]));
		}
	}
}

TEST_F(Space3DQueries, ResultCountsOutsideTheBoundAreRefused) {
	Ref<PhysicsShapeQueryParameters> q = query();
	// Zero, a negative count and one past the upper bound cover both ends of the refused range.
	for (int max : { 0, -5, PHYSICS_QUERY_MAX_RESULTS + 1 }) {
		for (const char *method : { "intersect_shape", "collide_shape" }) {
			SCOPED_TRACE(std::string(method) + " " + std::to_string(max));
			ReportCapture reports;
			// Clearing the record first means that anything found in it afterwards was put there
			// by this call, which shows whether the refused query reached the space.
			space->asked = FakeSpaceState3D::Asked();
			Array ret = script_call(space, method, { q, max });
			EXPECT_TRUE(ret.empty());
			EXPECT_EQ(space->asked.query, "");
			EXPECT_EQ(reports.count(), 1u);
		}
	}
}

TEST_F(Space3DQueries, CastMotionTakesItsMotionAndAsksNoRestInfo) {
	Ref<PhysicsShapeQueryParameters> q = query();
	Transform xform;
	xform.origin = Vector3(1, 1, 1);
	q->set_transform(xform);
	q->set_margin(0.5);

	space->cast_safe = 0.5;
	space->cast_unsafe = 0.75;
	// The motion is a separate argument because the 3D query object has no motion property. The
	// result is the safe fraction followed by the unsafe one.
	Array fractions = script_call(space, "cast_motion", { q, Vector3(0, -3, 0) });
	EXPECT_TRUE(fractions.is_shared());
	ASSERT_EQ(fractions.size(), 2);
	EXPECT_FLOAT_EQ((float)fractions[0], 0.5);
	EXPECT_FLOAT_EQ((float)fractions[1], 0.75);
	EXPECT_EQ(space->asked.motion, Vector3(0, -3, 0));
	EXPECT_EQ(space->asked.xform, xform);
	EXPECT_FLOAT_EQ(space->asked.margin, 0.5);
	EXPECT_FALSE(space->asked.rest_info_given);

	// A failed cast gives an empty array that is not shared, while a successful one above is
	// shared.
	space->cast_ok = false;
	Array stuck = script_call(space, "cast_motion", { q, Vector3(0, -3, 0) });
	EXPECT_TRUE(stuck.empty());
	EXPECT_FALSE(stuck.is_shared());
}

TEST_F(Space3DQueries, CollideShapeAndRestInfo) {
	Ref<PhysicsShapeQueryParameters> q = query();
	Array pairs = script_call(space, "collide_shape", { q });
	// One contact gives two points in a flat array. The second is the body's point plus its
	// normal: (1, 2, 3) + (0, 1, 0) = (1, 3, 3). The area adds no pair, since the default type
	// mask skips it.
	ASSERT_EQ(pairs.size(), 2);
	EXPECT_TRUE(same_value(pairs[0], Vector3(1, 2, 3)));
	EXPECT_TRUE(same_value(pairs[1], Vector3(1, 3, 3)));

	Dictionary rest = script_call(space, "get_rest_info", { q });
	EXPECT_TRUE(rest.is_shared());
	EXPECT_EQ(keys_of(rest), inserted_order(true, "point normal rid collider_id shape linear_velocity"));
	EXPECT_TRUE(same_value(rest["linear_velocity"], Vector3(0, 0, 4)));

	// With the body excluded, the area is the one entry left, and the default type mask 15 does
	// not cover it, so the rest query finds nothing.
	q->set_exclude([this] {
		Vector<RID> v;
		v.push_back(body);
		return v;
	}());
	Dictionary none = script_call(space, "get_rest_info", { q });
	EXPECT_TRUE(none.empty());
	EXPECT_TRUE(none.is_shared());
}

TEST(PhysicsShapeQueryParameters, StartsEmptyAndKeepsWhatItIsGiven) {
	register_server_types();
	Object *made = ObjectTypeDB::instance("PhysicsShapeQueryParameters");
	ASSERT_NE(made, nullptr);
	// The Ref takes over the object made by name, so the test has no delete of its own.
	Ref<PhysicsShapeQueryParameters> q = Ref<PhysicsShapeQueryParameters>(made->cast_to<PhysicsShapeQueryParameters>());

	const struct {
		const char *getter;
		Variant fresh;
	} fresh[] = {
		{ "get_shape_rid", RID() },
		{ "get_transform", Transform() },
		{ "get_margin", 0.0f },
		{ "get_layer_mask", 2147483647 },
		{ "get_object_type_mask", 15 },
	};
	for (const auto &row : fresh)
		EXPECT_TRUE(same_value(script_call(q.ptr(), row.getter, {}), row.fresh)) << row.getter;

	TestRIDs rids;
	RID first = rids.make(), second = rids.make();
	// The duplicate is dropped and the list comes back in RID order, not in the order given:
	// second, second, first becomes first, second.
	script_call(q.ptr(), "set_exclude", { rid_list({ second, second, first }) });
	EXPECT_TRUE(same_value(script_call(q.ptr(), "get_exclude", {}), rid_list({ first, second })));

	ReportCapture reports;
	// A null shape is reported once and leaves the RID as it was, which is still the empty one
	// here.
	script_call(q.ptr(), "set_shape", { Variant() });
	EXPECT_EQ(q->get_shape_rid(), RID());
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Condition ' p_shape.is_null() ' is true.");
}

namespace {

// Scripts cannot create a result object, so this subclass fills the inherited record list directly
// from C++.
class FilledQueryResult3D : public PhysicsShapeQueryResult {
public:
	void add(const RID &p_rid, int p_shape) {
		PhysicsDirectSpaceState::ShapeResult r;
		r.rid = p_rid;
		r.shape = p_shape;
		result.push_back(r);
	}
};

} // namespace

TEST(PhysicsShapeQueryResult, ReadsItsRecordsAndRefusesOtherIndices) {
	register_server_types();
	EXPECT_FALSE(ObjectTypeDB::can_instance("PhysicsShapeQueryResult"));
	TestRIDs rids;
	RID rid = rids.make();
	Ref<FilledQueryResult3D> result = memnew(FilledQueryResult3D);
	result->add(rid, 4);
	EXPECT_TRUE(same_value(script_call(result.ptr(), "get_result_count", {}), 1));
	EXPECT_TRUE(same_value(script_call(result.ptr(), "get_result_rid", { 0 }), rid));
	EXPECT_TRUE(same_value(script_call(result.ptr(), "get_result_object_shape", { 0 }), 4));

	ReportCapture reports;
	// With one record the valid index is 0, so 1 is the first index past the end. The getter
	// reports it and returns 0 instead of reading the list.
	EXPECT_EQ(result->get_result_object_shape(1), 0);
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Condition ' p_index<0 || p_index>=size() ' is true. returned: aux");
}
