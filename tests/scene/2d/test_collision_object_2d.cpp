// The 2D collision objects over the recording 2D physics server: the server
// calls of a static body's shape list, of entering, moving in and leaving the
// tree and of picking; the stored "shapes/" keys; the body settings; the
// shape and polygon nodes forwarding their edits, in run mode to their
// recorded indices and under the editor hint by rebuilding their parent.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "scene/2d/collision_polygon_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/world_2d.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/servers/binding_check.h"
#include "tests/support/report_capture.h"

namespace {

/* An area-kind collision object, until the area node exists. */
class ProbeArea2D : public CollisionObject2D {
	OBJ_TYPE(ProbeArea2D, CollisionObject2D);

public:
	// Hands the base a server area instead of a body and passes true for the area flag. The tests
	// below rely on this pair to see area_ calls where a StaticBody2D gives body_ calls.
	ProbeArea2D()
	    : CollisionObject2D(Physics2DServer::get_singleton()->area_create(), true) {}
};

// Compared with the captured report as a whole string, so it has to match the reported text to the
// character, brackets and full stop included.
const char *const INDEX_ERROR = "Index p_shape_idx out of size (shapes.size()).";

// Gives the tests short access to the physics calls recorded since the last clear_calls. The usual
// pattern is to clear, act once, then compare names() for the order of calls and calls() for their
// arguments.
class CollisionObject2DTest : public CanvasFixture {
protected:
	// Runs before each test, so the probe type is registered again every time, after the base
	// fixture has set itself up.
	void SetUp() override {
		CanvasFixture::SetUp();
		ObjectTypeDB::register_type<ProbeArea2D>();
	}
	std::vector<std::string> names() const { return s->physics_2d.rec.names(); }
	/* The calls on bodies only (a frame also queries the space for picking). */
	std::vector<std::string> body_names() const {
		// Searching backwards from position 0 can only match at the start, which makes rfind a
		// prefix test: "body_set_state" is kept, and a name with "body_" further in is not.
		std::vector<std::string> out;
		for (const std::string &n : names())
			if (n.rfind("body_", 0) == 0)
				out.push_back(n);
		return out;
	}
	// Returns the live log and not a copy, so arguments must be read before the next clear_calls.
	const std::vector<RecordedCall> &calls() const { return s->physics_2d.rec.calls; }
	RID space() { return root()->get_world_2d()->get_space(); }
	// Each call makes a new resource, so two circles of the same radius still compare as different
	// shapes, which the list checks depend on.
	Ref<CircleShape2D> circle(float p_radius = 5) {
		Ref<CircleShape2D> c = memnew(CircleShape2D);
		c->set_radius(p_radius);
		return c;
	}
};

} // namespace

// Follows one body from construction to destruction without ever adding it to the tree, so the
// calls seen are those of the constructor and destructor alone.
TEST_F(CollisionObject2DTest, AStaticBodyMakesAndFreesItsServerBody) {
	s->clear_calls();
	StaticBody2D *body = memnew(StaticBody2D);
	// Stops the test if the count is wrong, because the three calls are read by index below.
	ASSERT_EQ(names(), (std::vector<std::string>{ "body_create", "body_attach_object_instance_ID", "body_set_one_way_collision_max_depth" }));
	// Copied out now because the body is already gone when the argument of "free" is compared.
	RID rid = body->get_rid();
	EXPECT_TRUE(rid.is_valid());
	EXPECT_TRUE(same_values(calls()[0].args, { Physics2DServer::BODY_MODE_STATIC, false }));
	EXPECT_TRUE(same_values(calls()[1].args, { rid, body->get_instance_ID() }));
	EXPECT_TRUE(same_values(calls()[2].args, { rid, 0.0f }));
	EXPECT_FALSE(body->is_pickable());
	EXPECT_EQ(body->get_layer_mask(), 1u);
	EXPECT_EQ(body->get_collision_mask(), 1u);
	EXPECT_EQ(body->get_friction(), 1);
	EXPECT_EQ(body->get_bounce(), 0);
	EXPECT_EQ(body->get_one_way_collision_direction(), Vector2());
	EXPECT_EQ(body->get_one_way_collision_max_depth(), 0);
	s->clear_calls();
	memdelete(body);
	// A body outside the tree has no space to leave, so freeing it sends this one call.
	EXPECT_EQ(names(), (std::vector<std::string>{ "free" }));
	EXPECT_TRUE(same_values(calls()[0].args, { rid }));

	// An area attaches its id through the area form and is pickable.
	s->clear_calls();
	ProbeArea2D *area = memnew(ProbeArea2D);
	EXPECT_EQ(names(), (std::vector<std::string>{ "area_create", "area_attach_object_instance_ID" }));
	EXPECT_TRUE(area->is_pickable());
	memdelete(area);
}

// The rows share one body and build on each other: three adds give a, b, c; set_shape makes it r,
// b, c; removing index 1 leaves r, c; clearing empties it.
TEST_F(CollisionObject2DTest, ShapeListServerCalls) {
	StaticBody2D *body = memnew(StaticBody2D);
	RID rid = body->get_rid();
	Ref<CircleShape2D> a = circle(), b = circle(), c = circle();
	Ref<RectangleShape2D> r = memnew(RectangleShape2D);
	// No rotation and an offset of (3, 4), so it can't be mistaken for the identity that add_shape
	// uses by default.
	Matrix32 moved(0, Vector2(3, 4));
	struct Row {
		std::function<void()> act;
		std::vector<std::string> calls;
		// Compared with the arguments of the last call recorded for the row.
		std::vector<Variant> last_args;
	};
	const Row rows[] = {
		{ [&] { body->add_shape(a); }, { "body_add_shape" }, { rid, a->get_rid(), Matrix32() } },
		{ [&] { body->add_shape(b, moved); }, { "body_add_shape" }, { rid, b->get_rid(), moved } },
		{ [&] { body->add_shape(c); }, { "body_add_shape" }, { rid, c->get_rid(), Matrix32() } },
		{ [&] { body->set_shape(0, r); }, { "body_set_shape" }, { rid, 0, r->get_rid() } },
		{ [&] { body->set_shape_transform(2, moved); }, { "body_set_shape_transform" }, { rid, 2, moved } },
		{ [&] { body->set_shape_as_trigger(2, true); }, { "body_set_shape_as_trigger" }, { rid, 2, true } },
		// Removing shape 1 moves the old shape 2 down, on the server as in the
		// list (its trigger with it): one removal, no re-send.
		{ [&] { body->remove_shape(1); }, { "body_remove_shape" }, { rid, 1 } },
		{ [&] { body->clear_shapes(); }, { "body_clear_shapes" }, { rid } },
	};
	for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
		SCOPED_TRACE(i);
		s->clear_calls();
		rows[i].act();
		EXPECT_EQ(names(), rows[i].calls);
		if (!calls().empty()) {
			EXPECT_TRUE(same_values(calls().back().args, rows[i].last_args));
		}
		// Row 6 is the remove_shape row, counted from zero. A row inserted above it shifts that
		// number, and this block would then look at the wrong moment.
		if (i == 6) {
			ASSERT_EQ(body->get_shape_count(), 2);
			EXPECT_EQ(body->get_shape(0), Ref<Shape2D>(r));
			EXPECT_EQ(body->get_shape(1), Ref<Shape2D>(c));
			// Shape c got this transform and its trigger flag at index 2 and must still have both
			// at index 1.
			EXPECT_EQ(body->get_shape_transform(1), moved);
			EXPECT_TRUE(body->is_shape_set_as_trigger(1));
		}
	}
	EXPECT_EQ(body->get_shape_count(), 0);

	// An area keeps trigger flags but never sends them.
	ProbeArea2D *area = memnew(ProbeArea2D);
	area->add_shape(a);
	area->add_shape(b);
	s->clear_calls();
	// The log is not cleared between this call and the removal, so a trigger call sent here would
	// show up in the names compared below.
	area->set_shape_as_trigger(1, true);
	EXPECT_TRUE(area->is_shape_set_as_trigger(1));
	area->remove_shape(0);
	EXPECT_EQ(names(), (std::vector<std::string>{ "area_remove_shape" }));
	// The flag was set on b at index 1; with a removed, b is at index 0 and has brought its flag
	// along.
	EXPECT_TRUE(area->is_shape_set_as_trigger(0));
	memdelete(area);
	memdelete(body);
}

// Each row is one bad call on a body with a single shape, so 0 is the only valid index. It must
// give exactly one report, send nothing to the server and leave the list as it was.
TEST_F(CollisionObject2DTest, IndexErrorsAndNullShapesChangeNothing) {
	StaticBody2D *body = memnew(StaticBody2D);
	Ref<CircleShape2D> a = circle();
	body->add_shape(a);
	const struct {
		std::function<void()> act;
		const char *error;
	} rows[] = {
		{ [&] { body->get_shape(-1); }, INDEX_ERROR },
		{ [&] { body->get_shape(1); }, INDEX_ERROR },
		{ [&] { body->set_shape(1, a); }, INDEX_ERROR },
		{ [&] { body->set_shape(-1, a); }, INDEX_ERROR },
		{ [&] { body->set_shape_transform(1, Matrix32()); }, INDEX_ERROR },
		{ [&] { body->get_shape_transform(7); }, INDEX_ERROR },
		{ [&] { body->set_shape_as_trigger(1, true); }, INDEX_ERROR },
		{ [&] { body->is_shape_set_as_trigger(-5); }, INDEX_ERROR },
		{ [&] { body->remove_shape(1); }, INDEX_ERROR },
		{ [&] { body->add_shape(Ref<Shape2D>()); }, "Condition ' p_shape.is_null() ' is true." },
		{ [&] { body->set_shape(0, Ref<Shape2D>()); }, "Condition ' p_shape.is_null() ' is true." },
	};
	for (const auto &row : rows) {
		// Made anew for each row, so the count of one belongs to that row alone.
		ReportCapture reports;
		s->clear_calls();
		row.act();
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, row.error);
		EXPECT_TRUE(calls().empty());
		// Checked before reading shape 0, as reading from an empty list would itself raise an
		// index error.
		ASSERT_EQ(body->get_shape_count(), 1);
		EXPECT_EQ(body->get_shape(0), Ref<Shape2D>(a));
	}
	{
		ReportCapture reports;
		// After the error a getter still returns something usable: a null reference, the identity
		// transform or false.
		EXPECT_TRUE(body->get_shape(3).is_null());
		EXPECT_EQ(body->get_shape_transform(3), Matrix32());
		EXPECT_FALSE(body->is_shape_set_as_trigger(3));
	}
	memdelete(body);
}

// Takes a body through entry, a moving frame, an idle frame, exit and re-entry, then enters an
// area for comparison. The log is cleared before each stage so that its calls stand alone.
TEST_F(CollisionObject2DTest, EnteringMovingAndLeavingTheTree) {
	StaticBody2D *body = memnew(StaticBody2D);
	RID rid = body->get_rid();
	body->add_shape(circle());
	body->set_pos(Vector2(10, 20));
	s->clear_calls();
	root()->add_child(body);
	// The transform goes out before the space, so the body is already at (10, 20) when it joins
	// the space.
	ASSERT_EQ(names(), (std::vector<std::string>{ "body_set_state", "body_set_space", "body_set_pickable" }));
	EXPECT_TRUE(same_values(calls()[0].args, { rid, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(10, 20)) }));
	EXPECT_TRUE(same_values(calls()[1].args, { rid, space() }));
	EXPECT_TRUE(space().is_valid());
	EXPECT_TRUE(same_values(calls()[2].args, { rid, false }));
	// Lets a frame pass after entry, so the next check counts only the moves made below.
	frame();

	// Moves are sent once per frame, with the last transform.
	s->clear_calls();
	body->set_pos(Vector2(11, 20));
	body->set_pos(Vector2(12, 20));
	// A third setter that leaves the rotation at 0. Three setter calls must still end as one
	// server call, carrying (12, 20).
	body->set_rot(0);
	EXPECT_TRUE(calls().empty());
	frame();
	ASSERT_EQ(body_names(), (std::vector<std::string>{ "body_set_state" }));
	// Reads the unfiltered log, so this also needs the body's update to be recorded before the
	// frame's picking query.
	EXPECT_TRUE(same_values(calls()[0].args, { rid, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(12, 20)) }));
	s->clear_calls();
	// With no move since the last frame, nothing may be sent again.
	frame();
	EXPECT_TRUE(body_names().empty());

	// Leaving clears only the space; the shapes stay in the server body.
	s->clear_calls();
	root()->remove_child(body);
	EXPECT_EQ(names(), (std::vector<std::string>{ "body_set_space" }));
	// An empty RID as the space takes the body out of the one it was in.
	EXPECT_TRUE(same_values(calls()[0].args, { rid, RID() }));
	s->clear_calls();
	root()->add_child(body);
	// No body_add_shape appears on re-entry, since the server body kept its shape while outside.
	EXPECT_EQ(names(), (std::vector<std::string>{ "body_set_state", "body_set_space", "body_set_pickable" }));
	EXPECT_EQ(body->get_shape_count(), 1);

	// An area takes the area forms.
	ProbeArea2D *area = memnew(ProbeArea2D);
	s->clear_calls();
	root()->add_child(area);
	EXPECT_EQ(names(), (std::vector<std::string>{ "area_set_transform", "area_set_space", "area_set_pickable" }));
	EXPECT_TRUE(same_values(calls()[2].args, { area->get_rid(), true }));
	memdelete(area);
	memdelete(body);
}

// The value sent is the pickable flag combined with visibility, so either one being off gives
// false. The rows run in order: showing the body in row 2 still sends false, because row 1
// switched the flag off while it was hidden.
TEST_F(CollisionObject2DTest, HiddenObjectsAreNotPicked) {
	StaticBody2D *body = memnew(StaticBody2D);
	RID rid = body->get_rid();
	s->clear_calls();
	body->set_pickable(true); // outside the tree: kept, not sent
	EXPECT_TRUE(calls().empty());
	// Entering sends a pickable value too, but the clear at the start of the first row drops it.
	root()->add_child(body);
	struct Row {
		std::function<void()> act;
		std::vector<Variant> sent; // the pickable values sent, in order
	};
	// Row 1 sends false again although false was already sent, while row 4 sends nothing because
	// the flag itself doesn't change. In the last row only entering sends a value; leaving sends
	// none.
	const Row rows[] = {
		{ [&] { body->hide(); }, { false } },
		{ [&] { body->set_pickable(false); }, { false } },
		{ [&] { body->show(); }, { false } },
		{ [&] { body->set_pickable(true); }, { true } },
		{ [&] { body->set_pickable(true); }, {} },
		{ [&] { root()->remove_child(body); root()->add_child(body); }, { true } },
	};
	for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
		SCOPED_TRACE(i);
		s->clear_calls();
		rows[i].act();
		std::vector<Variant> sent;
		for (const RecordedCall &c : calls()) {
			// Leaving and re-entering also record state and space calls, which are passed over
			// here.
			if (c.name == "body_set_pickable") {
				EXPECT_EQ(RID(c.args[0]), rid);
				sent.push_back(c.args[1]);
			}
		}
		EXPECT_TRUE(same_values(sent, rows[i].sent));
	}
	memdelete(body);
}

// Reads the shape list through the property system: first the listed keys and their values, then
// writes with an index past the end, an unknown field and a wrong prefix.
TEST_F(CollisionObject2DTest, StoredShapeKeys) {
	StaticBody2D *body = memnew(StaticBody2D);
	Ref<CircleShape2D> a = circle(), b = circle(), c = circle();
	Matrix32 moved(0.5, Vector2(1, 2));
	body->add_shape(a);
	body->add_shape(b, moved);
	body->set_shape_as_trigger(1, true);

	List<PropertyInfo> list;
	body->get_property_list(&list);
	std::vector<std::string> keys;
	// Turns true at the class's category entry, so a shape key listed before that entry fails the
	// check below.
	bool after_category = false;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		const PropertyInfo &p = E->get();
		std::string name = String(p.name).utf8().get_data();
		if (name == "CollisionObject2D")
			after_category = true;
		if (name.rfind("shapes/", 0) == 0) {
			EXPECT_TRUE(after_category);
			EXPECT_EQ(p.usage, 2053u);
			// Joins name, type and hint into one string, so a single comparison covers all three
			// and the order of the keys as well.
			keys.push_back(name + ":" + std::to_string(p.type) + ":" + String(p.hint_string).utf8().get_data());
		}
		if (name == "input/pickable") {
			EXPECT_EQ(p.usage, PROPERTY_USAGE_DEFAULT);
		}
	}
	EXPECT_EQ(keys, (std::vector<std::string>{ "shapes/0/shape:" + std::to_string(Variant::OBJECT) + ":Shape2D", "shapes/0/transform:" + std::to_string(Variant::MATRIX32) + ":", "shapes/0/trigger:" + std::to_string(Variant::BOOL) + ":", "shapes/1/shape:" + std::to_string(Variant::OBJECT) + ":Shape2D", "shapes/1/transform:" + std::to_string(Variant::MATRIX32) + ":", "shapes/1/trigger:" + std::to_string(Variant::BOOL) + ":" }));
	EXPECT_EQ(Ref<Shape2D>(body->get("shapes/1/shape")), Ref<Shape2D>(b));
	EXPECT_EQ(Matrix32(body->get("shapes/1/transform")), moved);
	EXPECT_TRUE(bool(body->get("shapes/1/trigger")));

	// Any index at or past the count appends.
	bool valid = false;
	// Two shapes exist, so the key's index 5 becomes index 2 in the list.
	body->set("shapes/5/shape", c, &valid);
	EXPECT_TRUE(valid);
	ASSERT_EQ(body->get_shape_count(), 3);
	EXPECT_EQ(body->get_shape(2), Ref<Shape2D>(c));
	{
		ReportCapture reports;
		// Only the shape field appends. With three shapes, index 5 is out of range for a
		// transform: the error is reported, yet the key still counts as handled and valid is true.
		body->set("shapes/5/transform", moved, &valid);
		EXPECT_TRUE(valid);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, INDEX_ERROR);
	}
	// Another field is handled and changes nothing; reading it leaves the value.
	s->clear_calls();
	body->set("shapes/0/colour", 5, &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(calls().empty());
	Variant v = body->get("shapes/0/colour", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(v.get_type(), Variant::NIL);
	// The prefix here is "shape/" and not "shapes/", so no handler takes the key and valid turns
	// false.
	body->set("shape/0/shape", c, &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(body->get_shape_count(), 3);
	memdelete(body);
}

// Runs every setter on one body, accepted and refused values alike, and then checks what was left
// stored. The rows add up, so the expected masks depend on the rows before them.
TEST_F(CollisionObject2DTest, BodySettings) {
	StaticBody2D *body = memnew(StaticBody2D);
	StaticBody2D *other = memnew(StaticBody2D);
	// The area and the plain node are both nodes but not physics bodies, so they fail the same
	// check. A null pointer fails an earlier one with its own message.
	ProbeArea2D *area = memnew(ProbeArea2D);
	Node2D *plain = memnew(Node2D);
	RID rid = body->get_rid();
	struct Row {
		std::function<void()> act;
		const char *call; // nullptr: nothing sent
		std::vector<Variant> args;
		const char *error;
	};
	// Both masks start at 1. Setting layer bit 3 gives 1 + 8 = 9; setting collision bit 2 gives 1
	// + 4 = 5, and clearing bit 0 then leaves 4. Bits run from 0 to 31, so 32 is refused.
	const Row rows[] = {
		{ [&] { body->set_layer_mask_bit(3, true); }, "body_set_layer_mask", { rid, 9 }, nullptr },
		{ [&] { body->set_collision_mask_bit(2, true); }, "body_set_collision_mask", { rid, 5 }, nullptr },
		{ [&] { body->set_collision_mask_bit(0, false); }, "body_set_collision_mask", { rid, 4 }, nullptr },
		{ [&] { body->set_layer_mask_bit(32, true); }, nullptr, {}, "Index p_bit out of size (32)." },
		{ [&] { body->set_one_way_collision_direction(Vector2(0, 1)); }, "body_set_one_way_collision_direction", { rid, Vector2(0, 1) }, nullptr },
		{ [&] { body->set_one_way_collision_max_depth(2.5); }, "body_set_one_way_collision_max_depth", { rid, 2.5f }, nullptr },
		{ [&] { body->set_constant_linear_velocity(Vector2(3, 0)); }, "body_set_state", { rid, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(3, 0) }, nullptr },
		{ [&] { body->set_constant_angular_velocity(0.5); }, "body_set_state", { rid, Physics2DServer::BODY_STATE_ANGULAR_VELOCITY, 0.5f }, nullptr },
		{ [&] { body->set_friction(0.25); }, "body_set_param", { rid, Physics2DServer::BODY_PARAM_FRICTION, 0.25f }, nullptr },
		{ [&] { body->set_friction(1.5); }, nullptr, {}, "Condition ' p_friction<0 || p_friction>1 ' is true." },
		{ [&] { body->set_bounce(0.75); }, "body_set_param", { rid, Physics2DServer::BODY_PARAM_BOUNCE, 0.75f }, nullptr },
		{ [&] { body->set_bounce(-0.1); }, nullptr, {}, "Condition ' p_bounce<0 || p_bounce>1 ' is true." },
		{ [&] { body->add_collision_exception_with(other); }, "body_add_collision_exception", { rid, other->get_rid() }, nullptr },
		{ [&] { body->remove_collision_exception_with(other); }, "body_remove_collision_exception", { rid, other->get_rid() }, nullptr },
		{ [&] { body->add_collision_exception_with(area); }, nullptr, {}, "Condition ' !physics_body ' is true." },
		{ [&] { body->remove_collision_exception_with(plain); }, nullptr, {}, "Condition ' !physics_body ' is true." },
		{ [&] { body->add_collision_exception_with(nullptr); }, nullptr, {}, "Parameter ' p_node ' is null." },
	};
	for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
		SCOPED_TRACE(i);
		// Lives for one row, so a row without an expected error must leave it empty.
		ReportCapture reports;
		s->clear_calls();
		rows[i].act();
		if (rows[i].call) {
			ASSERT_EQ(names(), std::vector<std::string>{ rows[i].call });
			EXPECT_TRUE(same_values(calls()[0].args, rows[i].args));
		} else {
			EXPECT_TRUE(calls().empty());
		}
		if (rows[i].error) {
			ASSERT_EQ(reports.count(), 1u);
			EXPECT_EQ(reports.last().error, rows[i].error);
		} else {
			EXPECT_TRUE(reports.empty());
		}
	}
	EXPECT_EQ(body->get_layer_mask(), 9u);
	EXPECT_TRUE(body->get_layer_mask_bit(0));
	EXPECT_TRUE(body->get_layer_mask_bit(3));
	EXPECT_EQ(body->get_collision_mask(), 4u);
	// The refused 1.5 came after 0.25 and must not have replaced it; the same goes for the bounce
	// of -0.1 after 0.75.
	EXPECT_FLOAT_EQ(body->get_friction(), 0.25);
	EXPECT_FLOAT_EQ(body->get_bounce(), 0.75);
	EXPECT_EQ(body->get_transform(), Matrix32()); // a velocity moves nothing here

	// "layers" sets both masks, is read as the layer mask and is never stored.
	s->clear_calls();
	// 6 differs from the 9 and 4 left by the rows, so both masks must really change here.
	body->set("layers", 6);
	EXPECT_EQ(names(), (std::vector<std::string>{ "body_set_layer_mask", "body_set_collision_mask" }));
	EXPECT_EQ(body->get_layer_mask(), 6u);
	EXPECT_EQ(body->get_collision_mask(), 6u);
	EXPECT_EQ(int(body->get("layers")), 6);
	List<PropertyInfo> list;
	body->get_property_list(&list);
	std::vector<std::string> body_props;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		std::string name = String(E->get().name).utf8().get_data();
		if (name == "layers") {
			EXPECT_EQ(E->get().usage, 0u);
		}
		if (name == "one_way_collision/direction" || name == "one_way_collision/max_depth") {
			EXPECT_EQ(E->get().usage, 519u);
		}
		if (name == "friction") {
			// The hint gives minimum, maximum and step, and its limits are the ones set_friction
			// enforces.
			EXPECT_EQ(String(E->get().hint_string), "0,1,0.01");
		}
	}
	memdelete(plain);
	memdelete(area);
	memdelete(other);
	memdelete(body);
}

// In run mode a shape node doesn't add a shape to its parent on entry. It holds an index into the
// parent's list and passes each edit to that entry, until a change to the shape resource itself
// makes the parent rebuild.
TEST_F(CollisionObject2DTest, ShapeNodesInRunModeEditTheirIndex) {
	StaticBody2D *body = memnew(StaticBody2D);
	RID rid = body->get_rid();
	for (int i = 0; i < 3; i++)
		body->add_shape(circle());
	CollisionShape2D *node = memnew(CollisionShape2D);
	EXPECT_EQ(node->get_item_rect(), Rect2(-10, -10, 20, 20));
	// -1 means that the node has no entry in a parent's list yet.
	EXPECT_EQ(node->get_collision_object_shape_index(), -1);
	// The index has to be given by hand, as no rebuild has run to assign one. From here the node's
	// edits go to the last of the three circles.
	node->set("_update_shape_index", 2);
	body->add_child(node);
	root()->add_child(body);
	EXPECT_FALSE(node->is_z_relative());
	EXPECT_EQ(node->get_z(), 4095);
	struct Row {
		std::function<void()> act;
		std::vector<std::string> calls;
		std::vector<Variant> args;
	};
	// Held outside the rows because the resource is edited again further down.
	Ref<CircleShape2D> fresh = circle(9);
	const Row rows[] = {
		{ [&] { node->set_trigger(true); }, { "body_set_shape_as_trigger" }, { rid, 2, true } },
		{ [&] { node->set_pos(Vector2(4, 5)); }, { "body_set_shape_transform" }, { rid, 2, Matrix32(0, Vector2(4, 5)) } },
		{ [&] { node->set_shape(fresh); }, { "body_set_shape" }, { rid, 2, fresh->get_rid() } },
	};
	for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
		SCOPED_TRACE(i);
		s->clear_calls();
		rows[i].act();
		std::vector<std::string> got;
		// Keeps the body_ calls only, so other server calls caused by an edit don't count against
		// the row.
		for (const RecordedCall &c : calls())
			if (c.name.rfind("body_", 0) == 0)
				got.push_back(c.name);
		ASSERT_EQ(got, rows[i].calls);
		for (const RecordedCall &c : calls())
			if (c.name == rows[i].calls[0]) {
				EXPECT_TRUE(same_values(c.args, rows[i].args));
			}
	}
	EXPECT_TRUE(body->is_shape_set_as_trigger(2));
	EXPECT_EQ(body->get_shape(2), Ref<Shape2D>(fresh));
	{
		// A null shape is refused by the body, which keeps the last one.
		ReportCapture reports;
		// The body's own null check raises the single report, and its list still holds fresh at
		// index 2.
		node->set_shape(Ref<Shape2D>());
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Condition ' p_shape.is_null() ' is true.");
		EXPECT_EQ(body->get_shape(2), Ref<Shape2D>(fresh));
	}
	// Editing the resource rebuilds the parent from its children, and the
	// shapes added directly go.
	node->set_shape(fresh);
	// The list shrinks from three shapes to one and the node's index goes from 2 to 0, since the
	// node is the only child that supplies a shape.
	fresh->set_radius(3);
	ASSERT_EQ(body->get_shape_count(), 1);
	EXPECT_EQ(node->get_collision_object_shape_index(), 0);
	// The old resource no longer reaches the node.
	Ref<CircleShape2D> other = circle(2);
	// Still an edit in place: it swaps the shape at index 0 without a rebuild.
	node->set_shape(other);
	// Serves as a marker: it belongs to no child node, so a rebuild would drop it.
	body->add_shape(circle());
	fresh->set_radius(4);
	// Had the change to fresh still reached the node, the rebuild would have left one shape and
	// not two.
	EXPECT_EQ(body->get_shape_count(), 2);
	memdelete(body);
}

// Under the hint any edit to a shape node clears the parent's list and fills it again from the
// children in child order, handing each node its new index on the way.
TEST_F(CollisionObject2DTest, ShapeNodesUnderTheEditorHintRebuildTheirParent) {
	// Set before the shape nodes join the tree, as they must keep their relative z here, unlike in
	// run mode.
	tree->set_editor_hint(true);
	StaticBody2D *body = memnew(StaticBody2D);
	RID rid = body->get_rid();
	root()->add_child(body);
	CollisionShape2D *nodes[3];
	for (int i = 0; i < 3; i++) {
		nodes[i] = memnew(CollisionShape2D);
		body->add_child(nodes[i]);
		EXPECT_TRUE(nodes[i]->is_z_relative());
	}
	CollisionShape2D *empty = memnew(CollisionShape2D); // contributes nothing
	body->add_child(empty);
	// Puts the empty node between the first two, so child positions and shape indices differ:
	// nodes[1] is child 2 but must get index 1.
	body->move_child(empty, 1);
	Ref<CircleShape2D> shapes[3] = { circle(1), circle(2), circle(3) };
	for (int i = 0; i < 3; i++)
		nodes[i]->set_shape(shapes[i]);
	nodes[2]->set_trigger(true);
	ASSERT_EQ(body->get_shape_count(), 3);
	EXPECT_EQ(empty->get_collision_object_shape_index(), -1);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(nodes[i]->get_collision_object_shape_index(), i);
		EXPECT_EQ(body->get_shape(i), Ref<Shape2D>(shapes[i]));
	}
	EXPECT_FALSE(body->is_shape_set_as_trigger(0));
	EXPECT_TRUE(body->is_shape_set_as_trigger(2));

	s->clear_calls();
	nodes[1]->set_pos(Vector2(7, 0));
	// One move resends the whole list. Transforms travel with the add calls, and the trigger call
	// is sent only for nodes[2], the one node with the flag set.
	EXPECT_EQ(names(), (std::vector<std::string>{ "body_clear_shapes", "body_add_shape", "body_add_shape", "body_add_shape", "body_set_shape_as_trigger" }));
	EXPECT_EQ(body->get_shape_transform(1), Matrix32(0, Vector2(7, 0)));

	// Removing one rebuilds from the other two, renumbered.
	s->clear_calls();
	body->remove_child(nodes[0]);
	EXPECT_EQ(names(), (std::vector<std::string>{ "body_clear_shapes", "body_add_shape", "body_add_shape", "body_set_shape_as_trigger" }));
	// The trigger flag is sent again under the new number: nodes[2] had index 2 and now has 1.
	EXPECT_TRUE(same_values(calls().back().args, { rid, 1, true }));
	ASSERT_EQ(body->get_shape_count(), 2);
	EXPECT_EQ(nodes[1]->get_collision_object_shape_index(), 0);
	EXPECT_EQ(nodes[2]->get_collision_object_shape_index(), 1);
	// Removed from the body earlier, so it needs its own delete; the other nodes go with the body.
	memdelete(nodes[0]);
	memdelete(body);
	// Switched off only after the nodes are gone, so they are freed with the hint still on.
	tree->set_editor_hint(false);
}

// Uses the item rect to tell whether the node drew its shape, because the rect keeps its default
// until a draw with the hint on replaces it.
TEST_F(CollisionObject2DTest, ShapeNodeDebugDrawing) {
	StaticBody2D *body = memnew(StaticBody2D);
	CollisionShape2D *node = memnew(CollisionShape2D);
	node->set_shape(circle(5));
	body->add_child(node);
	root()->add_child(body);
	frame();
	EXPECT_EQ(node->get_item_rect(), Rect2(-10, -10, 20, 20)); // nothing drawn without a hint
	tree->set_debug_collisions_hint(true);
	// Changing the hint is followed by an explicit redraw request, which the next frame carries
	// out.
	node->update();
	frame();
	// A circle of radius 5 spans -5 to 5. The rect has 3 more on each side, so it starts at -8 and
	// is 10 + 6 = 16 wide.
	EXPECT_EQ(node->get_item_rect(), Rect2(-8, -8, 16, 16));
	tree->set_debug_collisions_hint(false);
	memdelete(body);
}
