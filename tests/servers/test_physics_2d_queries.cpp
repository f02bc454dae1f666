// The script-facing 2D queries over a fake space: what reaches the native
// query (exclude set, masks, capacity, the query object's fields), the
// dictionaries and arrays that come back (keys, their order, sharing), the
// refusal of result counts a script could size an allocation with, and the
// query objects themselves.
#include <gtest/gtest.h>

#include <climits>

#include "servers/register_server_types.h"
#include "tests/servers/binding_check.h"
#include "tests/support/physics_2d_server_double.h"
#include "tests/support/report_capture.h"

namespace {

/* A space with two bodies and an area, the area on every layer. */
class Space2DQueries : public testing::Test {
protected:
	// Both are raw pointers owned by the fixture: made anew in SetUp for each test and deleted in
	// TearDown, so a test may change the space freely without affecting the next one.
	FakeSpaceState2D *space = nullptr;
	CallbackReceiver *owner = nullptr;
	TestRIDs rids;
	RID body_a, body_b, area, shape;

	void SetUp() override {
		// Runs before every test of the fixture, so registration has to bear being repeated within
		// one process. It comes first because the tests call the space and the query objects by
		// their script names.
		register_server_types();
		space = memnew(FakeSpaceState2D);
		owner = memnew(CallbackReceiver);
		body_a = rids.make();
		body_b = rids.make();
		area = rids.make();
		shape = rids.make();

		// Entry a keeps the default type bit and layer. The tests rely on both: it is found with
		// the default masks, and it is not found with layer mask 2. It is also the first entry,
		// and the queries that return a single hit are expected to give it.
		FakeSpaceState2D::Entry a;
		a.rid = body_a;
		a.collider_id = owner->get_instance_ID();
		a.collider = owner;
		a.shape = 1;
		a.metadata = "first";
		a.point = Vector2(1, 2);
		a.normal = Vector2(0, 1);
		a.velocity = Vector2(3, 0);
		space->entries.push_back(a);

		// Copied from the first entry, so both share collider, point, normal and velocity. Only
		// the RID, type, shape index and metadata tell them apart, which is why the tests identify
		// results by RID.
		FakeSpaceState2D::Entry b = a;
		b.rid = body_b;
		b.type_bit = Physics2DDirectSpaceState::TYPE_MASK_STATIC_BODY;
		b.shape = 0;
		b.metadata = "second";
		space->entries.push_back(b);

		FakeSpaceState2D::Entry c = a;
		c.rid = area;
		// The area's type bit is 16, outside the default type mask of 15, so a query sees this
		// entry only when it asks for areas.
		c.type_bit = Physics2DDirectSpaceState::TYPE_MASK_AREA;
		c.layer_mask = 0xFFFFFFFF;
		c.metadata = "area";
		space->entries.push_back(c);
	}

	void TearDown() override {
		memdelete(owner);
		memdelete(space);
	}

	// Gives a query object with nothing but the shape set; all else stays at its defaults. Tests
	// that need other masks or a motion set them on the returned object.
	Ref<Physics2DShapeQueryParameters> query() {
		Ref<Physics2DShapeQueryParameters> q;
		q.instance();
		q->set_shape_rid(shape);
		return q;
	}
};

} // namespace

TEST_F(Space2DQueries, RayHitIsASharedDictionaryInItsKeyOrder) {
	// The same body is excluded twice on purpose: the native query must see it once, and the hit
	// must be the other body.
	Variant ret = script_call(space, "intersect_ray", { Vector2(0, 0), Vector2(10, 0), rid_list({ body_b, body_b }) });
	ASSERT_EQ(ret.get_type(), Variant::DICTIONARY);
	Dictionary hit = ret;
	EXPECT_TRUE(hit.is_shared());
	// The flag given to inserted_order agrees with is_shared: true here, false for the unshared
	// dictionaries of the point query. Pass the wrong one and the expected key order no longer
	// belongs to the kind of dictionary under test.
	EXPECT_EQ(keys_of(hit), inserted_order(true, "position normal collider_id collider shape rid metadata"));
	EXPECT_EQ(hit.size(), 7);

	const struct {
		const char *key;
		Variant value;
	} rows[] = {
		{ "position", Vector2(1, 2) },
		{ "normal", Vector2(0, 1) },
		{ "collider_id", (int)owner->get_instance_ID() },
		{ "collider", owner },
		{ "shape", 1 },
		{ "rid", body_a },
		{ "metadata", "first" },
	};
	for (const auto &row : rows)
		EXPECT_TRUE(same_value(hit[row.key], row.value)) << row.key;

	// The exclude list arrives as a set (the duplicate collapsed), with the default masks.
	EXPECT_EQ(rids_of(space->asked.exclude), std::vector<RID>({ body_b }));
	// The call gave no masks, so these come from the binding: 0x7FFFFFFF has every layer bit but
	// the highest, and 15 is 1 + 2 + 4 + 8, the four body kinds without areas.
	EXPECT_EQ(space->asked.layer_mask, 0x7FFFFFFFu);
	EXPECT_EQ(space->asked.type_mask, 15u);
}

TEST_F(Space2DQueries, RayWithoutAHitIsAnEmptySharedDictionary) {
	const struct {
		Vector2 from, to;
		int type_mask;
	} rows[] = {
		{ Vector2(0, 0), Vector2(0, 0), 15 }, // from a point to itself
		{ Vector2(0, 0), Vector2(10, 0), 0 }, // nothing considered
	};
	for (const auto &row : rows) {
		Variant ret = script_call(space, "intersect_ray", { row.from, row.to, Array(), 0x7FFFFFFF, row.type_mask });
		ASSERT_EQ(ret.get_type(), Variant::DICTIONARY);
		Dictionary d = ret;
		EXPECT_TRUE(d.empty());
		// A miss has to be the same kind of dictionary as a hit, so a script that keeps or passes
		// on the result sees the same sharing either way.
		EXPECT_TRUE(d.is_shared());
	}
}

TEST_F(Space2DQueries, PointQueryFiltersAndCapsItsResults) {
	const struct {
		// Extra arguments follow in order: result limit, exclude list, layer mask, type mask. In
		// the last row the type mask 31 admits bodies and areas alike, but layer mask 2 has no bit
		// in common with the bodies' layer 1, so only the area is left.
		std::vector<Variant> extra; // after the point
		std::vector<RID> expected;
	} rows[] = {
		{ {}, { body_a, body_b } }, // the defaults never report areas
		{ { 32, Array(), 0x7FFFFFFF, 16 }, { area } }, // the area bit reports only areas
		{ { 1 }, { body_a } }, // one result asked, one given
		{ { 32, rid_list({ body_a }) }, { body_b } },
		{ { 32, Array(), 2, 31 }, { area } }, // the bodies are on layer 1 only
	};
	for (const auto &row : rows) {
		std::vector<Variant> args = { Vector2(1, 1) };
		args.insert(args.end(), row.extra.begin(), row.extra.end());
		Array found = script_call(space, "intersect_point", args);
		EXPECT_FALSE(found.is_shared());
		// The size is asserted before the loop because the loop reads row.expected at the same
		// index. Results must also come in the order the entries were added to the space.
		ASSERT_EQ(found.size(), (int)row.expected.size());
		for (int i = 0; i < found.size(); i++) {
			Dictionary d = found[i];
			EXPECT_FALSE(d.is_shared());
			EXPECT_EQ(keys_of(d), inserted_order(false, "rid collider_id collider shape metadata"));
			EXPECT_TRUE(same_value(d["rid"], row.expected[i]));
		}
		EXPECT_FALSE(space->asked.pick); // scripts never pick
		// The limit a script passes becomes the capacity of the native query's buffer; left out,
		// it is 32.
		EXPECT_EQ(space->asked.capacity, row.extra.empty() ? 32 : (int)row.extra[0]);
	}
}

TEST_F(Space2DQueries, ResultCountsOutsideTheBoundAreRefused) {
	Ref<Physics2DShapeQueryParameters> q = query();
	// Both edges and both extremes: 0 and -1 lie just below the lowest accepted count of 1, and
	// PHYSICS_QUERY_MAX_RESULTS + 1 lies just above the highest. INT_MIN and INT_MAX would show a
	// check that does arithmetic before it compares.
	const int refused[] = { 0, -1, PHYSICS_QUERY_MAX_RESULTS + 1, INT_MAX, INT_MIN };
	for (int max : refused) {
		for (const char *method : { "intersect_point", "intersect_shape", "collide_shape" }) {
			SCOPED_TRACE(std::string(method) + " " + std::to_string(max));
			ReportCapture reports;
			// Without this reset the record of an earlier round would stay in place, and a query
			// that ran or did not run could not be told apart.
			space->asked = FakeSpaceState2D::Asked();
			// intersect_point takes a position first, the other two a query object. The valid
			// object matters: a null one gives an error of its own and would hide the check on the
			// count.
			Variant first = std::string(method) == "intersect_point" ? Variant(Vector2()) : Variant(q);
			Array ret = script_call(space, method, { first, max });
			EXPECT_TRUE(ret.empty());
			EXPECT_EQ(space->asked.query, ""); // the native query never ran
			ASSERT_EQ(reports.count(), 1u);
			EXPECT_EQ(reports.last().error, "Condition ' p_max_results<1 || p_max_results>PHYSICS_QUERY_MAX_RESULTS ' is true. returned: Array()");
		}
	}

	// The bound itself is accepted: the storage is made and handed down whole.
	ReportCapture reports;
	Array points = script_call(space, "intersect_point", { Vector2(), PHYSICS_QUERY_MAX_RESULTS });
	EXPECT_EQ(space->asked.capacity, PHYSICS_QUERY_MAX_RESULTS);
	// A large capacity does not pad the result: two bodies match the default masks, so two entries
	// come back.
	EXPECT_EQ(points.size(), 2);
	Array pairs = script_call(space, "collide_shape", { q, PHYSICS_QUERY_MAX_RESULTS });
	EXPECT_EQ(space->asked.capacity, PHYSICS_QUERY_MAX_RESULTS);
	// Two contacts of two points each, so the array holds four points although the limit counts
	// pairs.
	EXPECT_EQ(pairs.size(), 4);
	EXPECT_TRUE(reports.empty());
}

TEST_F(Space2DQueries, ShapeQueriesPassTheQueryObjectDown) {
	Ref<Physics2DShapeQueryParameters> q = query();
	// The transform, like the other values set here, differs from a fresh query object's, so a
	// field that is not passed down shows up as its default.
	Matrix32 xform(0.5, Vector2(3, 4));
	q->set_transform(xform);
	q->set_motion(Vector2(0, 5));
	q->set_margin(0.25);
	Vector<RID> exclude;
	exclude.push_back(body_b);
	q->set_exclude(exclude);
	q->set_layer_mask(3);
	q->set_object_type_mask(31);

	for (const char *method : { "intersect_shape", "cast_motion", "collide_shape", "get_rest_info" }) {
		SCOPED_TRACE(method);
		// Starting each method with an empty record makes it prove on its own that it passes the
		// fields on; leftovers of the method before would match as well.
		space->asked = FakeSpaceState2D::Asked();
		script_call(space, method, { q });
		EXPECT_EQ(space->asked.shape, shape);
		EXPECT_EQ(space->asked.xform, xform);
		EXPECT_EQ(space->asked.motion, Vector2(0, 5));
		EXPECT_FLOAT_EQ(space->asked.margin, 0.25);
		EXPECT_EQ(rids_of(space->asked.exclude), std::vector<RID>({ body_b }));
		EXPECT_EQ(space->asked.layer_mask, 3u);
		EXPECT_EQ(space->asked.type_mask, 31u);
	}

	Array shapes = script_call(space, "intersect_shape", { q });
	EXPECT_EQ(space->asked.capacity, 32);
	// body_b is excluded, and type mask 31 (15 + 16) lets the area in next to body_a. Layer mask 3
	// includes the bodies' layer 1, so exactly these two remain.
	ASSERT_EQ(shapes.size(), 2);
	EXPECT_TRUE(same_value(Dictionary(shapes[0])["rid"], body_a));
	EXPECT_TRUE(same_value(Dictionary(shapes[1])["rid"], area));
	EXPECT_TRUE(same_value(Dictionary(shapes[1])["metadata"], "area"));
}

TEST_F(Space2DQueries, CastMotionGivesBothFractionsOrNothing) {
	Ref<Physics2DShapeQueryParameters> q = query();
	// The two numbers are fractions of the motion, the safe one first and the unsafe one second.
	// The fake starts with an unobstructed cast, so both are 1.
	Array clear = script_call(space, "cast_motion", { q });
	EXPECT_TRUE(clear.is_shared());
	ASSERT_EQ(clear.size(), 2); // nothing in the way: [1, 1]
	EXPECT_FLOAT_EQ((float)clear[0], 1);
	EXPECT_FLOAT_EQ((float)clear[1], 1);

	space->cast_safe = 0.25;
	space->cast_unsafe = 0.5;
	Array partial = script_call(space, "cast_motion", { q });
	ASSERT_EQ(partial.size(), 2);
	EXPECT_FLOAT_EQ((float)partial[0], 0.25);
	EXPECT_FLOAT_EQ((float)partial[1], 0.5);

	space->cast_ok = false; // started inside another body
	// A failed cast gives an empty array and not [0, 0], so a script has to look at the size
	// before it reads the fractions.
	Array stuck = script_call(space, "cast_motion", { q });
	EXPECT_TRUE(stuck.empty());
	EXPECT_FALSE(stuck.is_shared());
}

TEST_F(Space2DQueries, CollideShapeGivesPointPairs) {
	Ref<Physics2DShapeQueryParameters> q = query();
	const struct {
		// max_results limits pairs, not points: a limit of 1 gives an array of two. With type mask
		// 0 nothing is considered, and the array is empty.
		int max_results, type_mask, pairs;
	} rows[] = {
		{ 32, 15, 2 },
		{ 1, 15, 1 },
		{ 32, 0, 0 },
	};
	for (const auto &row : rows) {
		q->set_object_type_mask(row.type_mask);
		Array points = script_call(space, "collide_shape", { q, row.max_results });
		EXPECT_EQ(space->asked.capacity, row.max_results);
		ASSERT_EQ(points.size(), row.pairs * 2);
		// Pair i sits at indices 2i and 2i + 1. Here each pair is (1, 2) and (1, 3), the entry's
		// contact point and a point one unit further along its normal (0, 1).
		for (int i = 0; i < row.pairs; i++) {
			EXPECT_TRUE(same_value(points[i * 2], Vector2(1, 2)));
			EXPECT_TRUE(same_value(points[i * 2 + 1], Vector2(1, 3)));
		}
	}
}

TEST_F(Space2DQueries, RestInfoIsASharedDictionaryOfTheContact) {
	Ref<Physics2DShapeQueryParameters> q = query();
	Dictionary rest = script_call(space, "get_rest_info", { q });
	EXPECT_TRUE(rest.is_shared());
	// Unlike a ray hit, a contact has no collider key, only the id, and it adds linear_velocity,
	// which is the (3, 0) set in the fixture.
	EXPECT_EQ(keys_of(rest), inserted_order(true, "point normal rid collider_id shape linear_velocity metadata"));
	EXPECT_TRUE(same_value(rest["linear_velocity"], Vector2(3, 0)));
	EXPECT_TRUE(same_value(rest["rid"], body_a));

	q->set_object_type_mask(0);
	Dictionary none = script_call(space, "get_rest_info", { q });
	EXPECT_TRUE(none.empty());
	EXPECT_TRUE(none.is_shared());
}

TEST_F(Space2DQueries, AMissingQueryObjectIsReported) {
	for (const char *method : { "intersect_shape", "cast_motion", "collide_shape", "get_rest_info" }) {
		SCOPED_TRACE(method);
		ReportCapture reports;
		space->asked = FakeSpaceState2D::Asked();
		// An empty Variant stands for the null object a script could pass. Each method must refuse
		// it before it reads a field of the query, with one report and no native call.
		Variant ret = script_call(space, method, { Variant() });
		EXPECT_EQ(space->asked.query, "");
		EXPECT_EQ(reports.count(), 1u);
		// The methods differ in what they return, a dictionary or an array, so the emptiness test
		// follows the type that came back.
		if (ret.get_type() == Variant::DICTIONARY)
			EXPECT_TRUE(Dictionary(ret).empty());
		else
			EXPECT_TRUE(Array(ret).empty());
	}
}

TEST(Physics2DShapeQueryParameters, StartsEmptyAndKeepsWhatItIsGiven) {
	register_server_types();
	// Made by its class name through the type database, so this also shows that the class is
	// registered and can be instanced. The Ref below then takes over the object and frees it,
	// which is why no memdelete follows.
	Object *made = ObjectTypeDB::instance("Physics2DShapeQueryParameters");
	ASSERT_NE(made, nullptr);
	Ref<Physics2DShapeQueryParameters> q = Ref<Physics2DShapeQueryParameters>(made->cast_to<Physics2DShapeQueryParameters>());

	const struct {
		const char *getter;
		// The defaults matter to every shape query that leaves a field alone: 2147483647 is
		// 0x7FFFFFFF, all layers but the highest, and type mask 15 leaves areas out.
		Variant fresh;
	} fresh[] = {
		{ "get_shape_rid", RID() },
		{ "get_transform", Matrix32() },
		{ "get_motion", Vector2() },
		{ "get_margin", 0.0f },
		{ "get_layer_mask", 2147483647 },
		{ "get_object_type_mask", 15 },
	};
	for (const auto &row : fresh)
		EXPECT_TRUE(same_value(script_call(q.ptr(), row.getter, {}), row.fresh)) << row.getter;
	EXPECT_EQ(Array(script_call(q.ptr(), "get_exclude", {})).size(), 0);

	// An exclude list loses its duplicates and reads back in RID order.
	TestRIDs rids;
	RID first = rids.make(), second = rids.make();
	// The later RID goes in first and twice. Reading back first, second shows that the list passes
	// through an ordered set, so neither the order nor the number of entries a script gave is
	// kept.
	script_call(q.ptr(), "set_exclude", { rid_list({ second, first, second }) });
	EXPECT_TRUE(same_value(script_call(q.ptr(), "get_exclude", {}), rid_list({ first, second })));

	// Masks travel as ints: the highest bit comes back as it went.
	script_call(q.ptr(), "set_layer_mask", { -1 });
	// Stored unsigned, -1 is 0xFFFFFFFF with all 32 layers set; converted back to int it is -1
	// again, not a clipped or widened number.
	EXPECT_TRUE(same_value(script_call(q.ptr(), "get_layer_mask", {}), -1));

	// The shape comes from a resource's RID; a null resource changes nothing.
	Ref<ShapeStandIn> standin = memnew(ShapeStandIn);
	standin->rid = first;
	script_call(q.ptr(), "set_shape", { standin });
	EXPECT_EQ(q->get_shape_rid(), first);
	// Started only after the valid set_shape, so the single report counted below belongs to the
	// null resource.
	ReportCapture reports;
	script_call(q.ptr(), "set_shape", { Variant() });
	EXPECT_EQ(q->get_shape_rid(), first);
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Condition ' p_shape.is_null() ' is true.");
}

namespace {

// The result class cannot be instanced by name, and its records are filled from inside. Deriving
// from it gives the test access to the inherited list, so the getters can be tested without
// running a query.
class FilledQueryResult2D : public Physics2DShapeQueryResult {
public:
	// Appends one record; the first call therefore creates index 0. It stores the object pointer
	// as given and does not take ownership.
	void add(const RID &p_rid, uint32_t p_id, Object *p_object, int p_shape) {
		Physics2DDirectSpaceState::ShapeResult r;
		r.rid = p_rid;
		r.collider_id = p_id;
		r.collider = p_object;
		r.shape = p_shape;
		result.push_back(r);
	}
};

} // namespace

TEST(Physics2DShapeQueryResult, ReadsItsRecordsAndRefusesOtherIndices) {
	register_server_types();
	EXPECT_FALSE(ObjectTypeDB::can_instance("Physics2DShapeQueryResult"));
	TestRIDs rids;
	RID rid = rids.make();
	CallbackReceiver *object = memnew(CallbackReceiver);
	Ref<FilledQueryResult2D> result = memnew(FilledQueryResult2D);
	result->add(rid, object->get_instance_ID(), object, 3);

	EXPECT_TRUE(same_value(script_call(result.ptr(), "get_result_count", {}), 1));
	EXPECT_TRUE(same_value(script_call(result.ptr(), "get_result_rid", { 0 }), rid));
	EXPECT_TRUE(same_value(script_call(result.ptr(), "get_result_object_id", { 0 }), (int)object->get_instance_ID()));
	EXPECT_TRUE(same_value(script_call(result.ptr(), "get_result_object", { 0 }), object));
	EXPECT_TRUE(same_value(script_call(result.ptr(), "get_result_object_shape", { 0 }), 3));

	// With a single record, index 0 is the only valid one, and these are its neighbours on both
	// sides. Index 1 equals the size, which a check with > instead of >= would let through.
	for (int index : { -1, 1 }) {
		ReportCapture reports;
		EXPECT_EQ(result->get_result_rid(index), RID());
		EXPECT_EQ(result->get_result_object_id(index), 0u);
		EXPECT_EQ(result->get_result_object(index), nullptr);
		EXPECT_EQ(result->get_result_object_shape(index), 0);
		// One report for each of the four indexed getters. Each also returns an empty value, so a
		// script that ignores the error goes on with a null object or a zero.
		ASSERT_EQ(reports.count(), 4u);
		for (const std::string &text : reports.texts())
			EXPECT_EQ(text, "Condition ' p_index<0 || p_index>=size() ' is true. returned: aux");
	}
	// The result is freed by its Ref, but the object it points to is not, so the test deletes it.
	memdelete(object);
}
