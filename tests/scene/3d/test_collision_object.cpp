// The 3D collision objects over the recording physics server: a static body's
// server body, the shape list re-sent whole on every change (the server
// numbering only entries that hold a shape), trigger flags in body and area
// mode, entering and leaving the world, pickability under a hidden ancestor,
// the stored "shape_count" and "shapes/N/field" keys, the body settings, and
// the collision shape node in run and editor mode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/math/geometry.h"
#include "core/message_queue.h"
#include "scene/3d/body_shape.h"
#include "scene/3d/collision_polygon.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/physics_body.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/sphere_shape.h"
#include "scene/resources/world.h"
#include "tests/scene/scene_servers.h"
#include "tests/servers/binding_check.h"
#include "tests/support/report_capture.h"

namespace {

/* An area-mode collision object, until the area node exists. */
class ProbeArea : public CollisionObject {
	OBJ_TYPE(ProbeArea, CollisionObject);

public:
	// Hands the base a fresh area RID and true for area mode, which makes it talk to the server
	// through the area_ calls instead of the body_ ones.
	ProbeArea()
	    : CollisionObject(PhysicsServer::get_singleton()->area_create(), true) {}
};

// The index accessors of the shape list share this one report, so the rows of the bad-index test
// can all compare against it.
const char *const INDEX_ERROR = "Index p_shape_idx out of size (shapes.size()).";

// Gives each test its own tree and world on top of the recording servers. Those servers keep
// logging between steps, so a test calls clear_calls right before the action whose calls it wants
// to compare.
class CollisionObjectTest : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	// Set only when no message queue existed and the fixture made one; TearDown deletes just that
	// one and leaves a queue made elsewhere alone.
	MessageQueue *own_queue = nullptr;
	SceneServers *s = nullptr;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<ProbeArea>();
		s = scene_servers();
		tree = memnew(SceneTree);
		tree->init();
		// Bodies entering the tree need a world to supply their physics space.
		root()->set_world(Ref<World>(memnew(World)));
		// Delivers what the setup queued, so that it does not turn up among the calls of the test.
		MessageQueue::get_singleton()->flush();
	}
	void TearDown() override {
		// The order matters: the tree is finished and deleted first, then the messages it left are
		// flushed, and only then may the queue go away.
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		if (own_queue)
			memdelete(own_queue);
	}
	Viewport *root() { return tree->get_root(); }
	std::vector<std::string> names() const { return s->physics.rec.names(); }
	const std::vector<RecordedCall> &calls() const { return s->physics.rec.calls; }
	// For tests that care how often a call was made and not what came before or after it.
	int count_of(const char *p_name) const {
		int n = 0;
		for (const RecordedCall &c : calls())
			n += c.name == p_name;
		return n;
	}
	Ref<SphereShape> sphere() { return Ref<SphereShape>(memnew(SphereShape)); }
	/* A stored property written or read by name; true when it was handled. */
	static bool store(Object *p_obj, const char *p_name, const Variant &p_value) {
		bool valid = false;
		p_obj->set(p_name, p_value, &valid);
		return valid;
	}
	// Returns whether the name was handled and writes r_value only in that case, so a caller's
	// value survives an unknown name.
	static bool load(Object *p_obj, const char *p_name, Variant &r_value) {
		bool valid = false;
		Variant got = p_obj->get(p_name, &valid);
		if (valid)
			r_value = got;
		return valid;
	}
};

} // namespace

TEST_F(CollisionObjectTest, AStaticBodyMakesAndFreesItsServerBody) {
	s->clear_calls();
	StaticBody *body = memnew(StaticBody);
	// The two calls must be exactly these, since the lines below read them by position.
	ASSERT_EQ(names(), (std::vector<std::string>{ "body_create", "body_attach_object_instance_ID" }));
	// Kept aside because the free call is compared after the body is gone.
	RID rid = body->get_rid();
	EXPECT_TRUE(rid.is_valid());
	EXPECT_TRUE(same_values(calls()[0].args, { PhysicsServer::BODY_MODE_STATIC, false }));
	EXPECT_TRUE(same_values(calls()[1].args, { rid, body->get_instance_ID() }));
	EXPECT_TRUE(body->is_ray_pickable());
	EXPECT_FALSE(body->get_capture_input_on_drag());
	EXPECT_EQ(body->get_layer_mask(), 1u);
	EXPECT_EQ(body->get_collision_mask(), 1u);
	EXPECT_EQ(body->get_friction(), 1);
	EXPECT_EQ(body->get_bounce(), 0);
	EXPECT_EQ(body->get_constant_linear_velocity(), Vector3());
	EXPECT_EQ(body->get_constant_angular_velocity(), Vector3());
	s->clear_calls();
	memdelete(body);
	// One free is enough to drop the server body; its shapes and space are not taken apart call by
	// call first.
	EXPECT_EQ(names(), (std::vector<std::string>{ "free" }));
	EXPECT_TRUE(same_values(calls()[0].args, { rid }));
}

/* Each row edits a list of entries (true: with a shape) and gives the
 * shapes and trigger indices the server holds after the calls it received:
 * an add at the end and a removal patch the server's list, every other edit
 * re-sends it whole, and only entries with a shape count. */
TEST_F(CollisionObjectTest, TheServerListHoldsOnlyEntriesWithAShape) {
	Ref<SphereShape> a = sphere(), b = sphere(), c = sphere();
	// Lambdas without captures fit the plain function pointer, so the three shapes are passed in
	// as arguments. The names a, b and c in the expectations stand for the same objects as x, y
	// and z in the edits.
	const struct Row {
		const char *what;
		void (*edit)(StaticBody *, const Ref<Shape> &, const Ref<Shape> &, const Ref<Shape> &);
		std::vector<Ref<Shape>> sent; // a, b, c by identity
		// Positions in the server's list, not in the body's: in the row with a leading empty
		// entry, entry 2 is server shape 1.
		std::vector<int> triggers;
		// The length of the body's own list, which includes the empty entries. Three entries with
		// one of them empty give 3 here but two shapes on the server.
		int count;
	} rows[] = {
		{ "add two", [](StaticBody *o, const Ref<Shape> &x, const Ref<Shape> &y, const Ref<Shape> &) { o->add_shape(x); o->add_shape(y); }, { a, b }, {}, 2 },
		{ "empty entry between", [](StaticBody *o, const Ref<Shape> &x, const Ref<Shape> &y, const Ref<Shape> &) { o->add_shape(x); o->add_shape(Ref<Shape>()); o->add_shape(y); }, { a, b }, {}, 3 },
		{ "set replaces", [](StaticBody *o, const Ref<Shape> &x, const Ref<Shape> &y, const Ref<Shape> &z) { o->add_shape(x); o->add_shape(y); o->set_shape(0, z); }, { c, b }, {}, 2 },
		{ "remove moves down", [](StaticBody *o, const Ref<Shape> &x, const Ref<Shape> &y, const Ref<Shape> &) { o->add_shape(x); o->add_shape(y); o->remove_shape(0); }, { b }, {}, 1 },
		{ "remove past a gap, with a trigger behind", [](StaticBody *o, const Ref<Shape> &x, const Ref<Shape> &y, const Ref<Shape> &z) { o->add_shape(x); o->add_shape(Ref<Shape>()); o->add_shape(y); o->add_shape(z); o->set_shape_as_trigger(3, true); o->remove_shape(1); o->remove_shape(1); }, { a, c }, { 1 }, 2 },
		{ "remove the last past a gap, with a trigger before it", [](StaticBody *o, const Ref<Shape> &x, const Ref<Shape> &y, const Ref<Shape> &z) { o->add_shape(x); o->add_shape(Ref<Shape>()); o->add_shape(y); o->add_shape(z); o->set_shape_as_trigger(2, true); o->remove_shape(3); }, { a, b }, { 1 }, 3 },
		{ "clear", [](StaticBody *o, const Ref<Shape> &x, const Ref<Shape> &, const Ref<Shape> &) { o->add_shape(x); o->clear_shapes(); }, {}, {}, 0 },
		{ "trigger after a gap", [](StaticBody *o, const Ref<Shape> &x, const Ref<Shape> &y, const Ref<Shape> &) { o->add_shape(Ref<Shape>()); o->add_shape(x); o->add_shape(y); o->set_shape_as_trigger(2, true); o->set_shape_transform(0, Transform()); }, { a, b }, { 1 }, 3 },
	};
	// Trace of the row that removes past a gap: the list is a, empty, b, c with the flag on c.
	// Removing entry 1 drops the empty one, removing entry 1 again drops b, and a, c remain. The
	// flag has moved with c from entry 3 to server shape 1.
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		StaticBody *body = memnew(StaticBody);
		// The calls that create the body must not reach the replay below, which fails on any call
		// it does not know.
		s->clear_calls();
		row.edit(body, a, b, c);
		EXPECT_EQ(body->get_shape_count(), row.count);
		// The server's list, as the calls leave it.
		std::vector<RID> added;
		std::vector<int> trigger_flags;
		// Replays the recorded calls into a small model of the server's list. Comparing its end
		// state leaves the body free to patch the list or to send it anew, as long as the result
		// is the same.
		for (const RecordedCall &call : calls()) {
			if (call.name == "body_clear_shapes") {
				// Clearing drops the flags together with the shapes, so a body that re-sends its
				// list has to send its trigger flags again.
				added.clear();
				trigger_flags.clear();
			} else if (call.name == "body_add_shape") {
				// The model lets a shape arrive without a flag; a later body_set_shape_as_trigger
				// is what sets it.
				added.push_back(call.args[1]);
				trigger_flags.push_back(0);
			} else if (call.name == "body_remove_shape") {
				// Guards the erase below against an index past the end, and thereby checks that
				// the body sent a server index: a list index would be too large behind a gap.
				ASSERT_LT(int(call.args[1]), int(added.size()));
				added.erase(added.begin() + int(call.args[1]));
				trigger_flags.erase(trigger_flags.begin() + int(call.args[1]));
			} else if (call.name == "body_set_shape_as_trigger") {
				ASSERT_LT(int(call.args[1]), int(added.size()));
				trigger_flags[int(call.args[1])] = bool(call.args[2]);
			} else {
				// Any other call counts as a failure, so an edit can't send extra traffic
				// unnoticed.
				ADD_FAILURE() << call.name;
			}
		}
		std::vector<int> triggers;
		for (size_t i = 0; i < trigger_flags.size(); i++)
			if (trigger_flags[i])
				triggers.push_back(int(i));
		std::vector<RID> expected;
		for (const Ref<Shape> &shape : row.sent)
			expected.push_back(shape->get_rid());
		// Compares RIDs, so it matters which shape object sits at each place, not just that all of
		// them are spheres.
		EXPECT_EQ(added, expected);
		EXPECT_EQ(triggers, row.triggers);
		memdelete(body);
	}
}

TEST_F(CollisionObjectTest, ServerShapeIndicesMapBackToTheList) {
	StaticBody *body = memnew(StaticBody);
	body->add_shape(Ref<Shape>());
	body->add_shape(sphere());
	body->add_shape(Ref<Shape>());
	body->add_shape(sphere());
	// The server index of each entry, or -1 for one without a shape: the two spheres at entries 1
	// and 3 are numbered 0 and 1.
	const int server_of[] = { -1, 0, -1, 1 };
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(body->get_server_shape_index(i), server_of[i]) << i;
	// The way back, from server numbers to entries. Anything outside the two shapes on the server,
	// below or above, gives -1.
	EXPECT_EQ(body->get_list_shape_index(0), 1);
	EXPECT_EQ(body->get_list_shape_index(1), 3);
	EXPECT_EQ(body->get_list_shape_index(2), -1);
	EXPECT_EQ(body->get_list_shape_index(-1), -1);

	// A trigger on an entry that is not on the server sends nothing.
	s->clear_calls();
	body->set_shape_as_trigger(2, true);
	EXPECT_TRUE(names().empty());
	// Entry 3 goes out as server shape 1, because the two empty entries before it are not counted.
	body->set_shape_as_trigger(3, true);
	ASSERT_EQ(names(), (std::vector<std::string>{ "body_set_shape_as_trigger" }));
	EXPECT_TRUE(same_values(calls()[0].args, { body->get_rid(), 1, true }));
	memdelete(body);
}

// In area mode the flag can be read back from the list but has no server call of its own, and a
// re-send of the whole list carries none either.
TEST_F(CollisionObjectTest, AreaTriggerFlagsAreOnlyStored) {
	ProbeArea *area = memnew(ProbeArea);
	Ref<SphereShape> a = sphere();
	s->clear_calls();
	area->add_shape(a);
	EXPECT_EQ(names(), (std::vector<std::string>{ "area_add_shape" }));
	s->clear_calls();
	area->set_shape_as_trigger(0, true);
	EXPECT_TRUE(area->is_shape_set_as_trigger(0));
	EXPECT_TRUE(names().empty());
	// Makes the area send its list again while the flag is set, which is where a trigger call
	// would slip in.
	area->set_shape_transform(0, Transform());
	EXPECT_EQ(names(), (std::vector<std::string>{ "area_clear_shapes", "area_add_shape" }));
	memdelete(area);
}

TEST_F(CollisionObjectTest, EnteringAndLeavingTheWorld) {
	StaticBody *body = memnew(StaticBody);
	body->add_shape(sphere());
	body->set_translation(Vector3(1, 2, 3));
	// The shape was added and sent before this point, so any shape call recorded from here on
	// would be a repeated send.
	s->clear_calls();
	root()->add_child(body);
	RID rid = body->get_rid();
	RID space = root()->get_world()->get_space();
	ASSERT_TRUE(space.is_valid());
	// The transform goes first, so the body is already in place when it joins the space.
	std::vector<std::string> expected = { "body_set_state", "body_set_space", "body_set_ray_pickable", "body_set_state" };
	ASSERT_EQ(names(), expected); // shapes are not re-sent
	EXPECT_TRUE(same_values(calls()[0].args, { rid, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Matrix3(), Vector3(1, 2, 3)) }));
	EXPECT_TRUE(same_values(calls()[1].args, { rid, space }));
	EXPECT_TRUE(same_values(calls()[2].args, { rid, true }));

	s->clear_calls();
	body->set_translation(Vector3(4, 5, 6));
	// A move reaches the server through the tree's later processing and not inside
	// set_translation, so the queue is flushed and a physics step is run before counting.
	MessageQueue::get_singleton()->flush();
	tree->iteration(0);
	ASSERT_EQ(count_of("body_set_state"), 1);

	s->clear_calls();
	root()->remove_child(body);
	ASSERT_EQ(names(), (std::vector<std::string>{ "body_set_space" }));
	// Leaving the world passes an empty space and keeps the server body, so the same RID can enter
	// again.
	EXPECT_TRUE(same_values(calls()[0].args, { rid, RID() }));
	// Once removed, the body no longer belongs to the tree and the test has to delete it.
	memdelete(body);
}

TEST_F(CollisionObjectTest, AHiddenAncestorMakesTheBodyUnpickable) {
	Spatial *parent = memnew(Spatial);
	StaticBody *body = memnew(StaticBody);
	parent->add_child(body);
	root()->add_child(parent);
	// The steps run in order on the same two nodes, each starting where the previous one ended.
	// What is sent is the body's own flag combined with its visibility in the tree, so a hidden
	// parent sends false while the body's flag is still true.
	const struct Step {
		const char *what;
		void (*act)(Spatial *, StaticBody *);
		bool sent;
	} steps[] = {
		{ "hide the parent", [](Spatial *p, StaticBody *) { p->hide(); }, false },
		{ "show the parent", [](Spatial *p, StaticBody *) { p->show(); }, true },
		{ "not ray pickable", [](Spatial *, StaticBody *b) { b->set_ray_pickable(false); }, false },
		{ "ray pickable again", [](Spatial *, StaticBody *b) { b->set_ray_pickable(true); }, true },
	};
	for (const Step &step : steps) {
		SCOPED_TRACE(step.what);
		s->clear_calls();
		step.act(parent, body);
		// Exactly one call a step, whether the cause is the ancestor or the body's own setter.
		ASSERT_EQ(names(), (std::vector<std::string>{ "body_set_ray_pickable" }));
		EXPECT_TRUE(same_values(calls()[0].args, { body->get_rid(), step.sent }));
	}
	// Outside the tree nothing is sent.
	root()->remove_child(parent);
	s->clear_calls();
	// The flag is stored for now; entering the world sends it, as the test of entering shows.
	body->set_ray_pickable(false);
	EXPECT_TRUE(names().empty());
	memdelete(parent);
}

TEST_F(CollisionObjectTest, StoredShapesLoadInOrderWithTwoNPlusOneSends) {
	StaticBody *body = memnew(StaticBody);
	Ref<SphereShape> a = sphere(), b = sphere();
	s->clear_calls();
	// The count has to come first: it makes the empty entries that the keys below address by
	// number.
	EXPECT_TRUE(store(body, "shape_count", 2));
	Transform moved(Matrix3(), Vector3(0, 1, 0));
	// In the order in which the properties are listed, which is also the order a loader meets
	// them.
	const struct Entry {
		const char *name;
		Variant value;
	} entries[] = {
		{ "shapes/0/shape", a },
		{ "shapes/0/transform", moved },
		{ "shapes/0/trigger", false },
		{ "shapes/1/shape", b },
		{ "shapes/1/transform", Transform() },
		{ "shapes/1/trigger", true },
	};
	for (const Entry &e : entries)
		EXPECT_TRUE(store(body, e.name, e.value)) << e.name;
	// Seven writes but five full sends: one for the count, then one for each entry's shape and one
	// for its transform, 1 + 2 * 2. The trigger writes get by without clearing the list.
	EXPECT_EQ(count_of("body_clear_shapes"), 5);
	EXPECT_EQ(body->get_shape_transform(0), moved);
	EXPECT_TRUE(body->is_shape_set_as_trigger(1));

	// Read back and listed in the stored order, all with usage 2053.
	for (const Entry &e : entries) {
		Variant got;
		EXPECT_TRUE(load(body, e.name, got));
		EXPECT_TRUE(got == e.value) << e.name;
	}
	List<PropertyInfo> props;
	body->get_property_list(&props);
	// The usage value is compared exactly, which picks the stored shape keys out of all the
	// properties the body inherits.
	std::vector<std::string> stored;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
		if (E->get().usage == 2053)
			stored.push_back(String(E->get().name).utf8().get_data());
	EXPECT_EQ(stored, (std::vector<std::string>{ "shape_count", "shapes/0/shape", "shapes/0/transform", "shapes/0/trigger", "shapes/1/shape", "shapes/1/transform", "shapes/1/trigger" }));

	// An unknown field and an unknown name.
	Variant unknown;
	// A field that does not exist under a valid entry still counts as handled and gives nil,
	// whereas a name outside the scheme is refused.
	EXPECT_TRUE(load(body, "shapes/0/colour", unknown));
	EXPECT_EQ(unknown.get_type(), Variant::NIL);
	EXPECT_FALSE(store(body, "other", 1));
	memdelete(body);
}

TEST_F(CollisionObjectTest, BadIndicesAndCountsAreReportedAndSendNothing) {
	StaticBody *body = memnew(StaticBody);
	// With a single entry, 0 is the one valid index; the rows try the index just past it, larger
	// ones and a negative one.
	body->add_shape(sphere());
	s->clear_calls();
	// The getters also check what they fall back to: a null shape, an identity transform, or
	// false. The stored key reports the bad index and still counts as handled, since its name was
	// recognised.
	const struct Row {
		const char *what;
		void (*act)(StaticBody *);
		const char *text;
	} rows[] = {
		{ "set_shape", [](StaticBody *b) { b->set_shape(1, Ref<Shape>()); }, INDEX_ERROR },
		{ "set_shape_transform", [](StaticBody *b) { b->set_shape_transform(-1, Transform()); }, INDEX_ERROR },
		{ "set_shape_as_trigger", [](StaticBody *b) { b->set_shape_as_trigger(5, true); }, INDEX_ERROR },
		{ "remove_shape", [](StaticBody *b) { b->remove_shape(1); }, INDEX_ERROR },
		{ "get_shape", [](StaticBody *b) { EXPECT_TRUE(b->get_shape(1).is_null()); }, INDEX_ERROR },
		{ "get_shape_transform", [](StaticBody *b) { EXPECT_EQ(b->get_shape_transform(1), Transform()); }, INDEX_ERROR },
		{ "is_shape_set_as_trigger", [](StaticBody *b) { EXPECT_FALSE(b->is_shape_set_as_trigger(1)); }, INDEX_ERROR },
		{ "stored shape", [](StaticBody *b) { EXPECT_TRUE(store(b, "shapes/3/shape", Variant())); }, INDEX_ERROR },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// A new capture for each row, so a report can't be credited to the wrong accessor.
		ReportCapture reports;
		row.act(body);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ row.text }));
		EXPECT_TRUE(names().empty());
		EXPECT_EQ(body->get_shape_count(), 1);
	}
	// A refused count leaves the list as it was, re-sent unchanged.
	const struct Count {
		int count;
		const char *text;
	} counts[] = {
		{ -1, "Condition ' count < 0 ' is true. returned: true" },
		{ 10000000, "Condition ' count > MAX_STORED_SHAPES ' is true. returned: true" },
	};
	for (const Count &c : counts) {
		SCOPED_TRACE(c.count);
		ReportCapture reports;
		// The list is sent even when the count is refused, so the log is emptied for each row.
		s->clear_calls();
		EXPECT_TRUE(store(body, "shape_count", c.count));
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ c.text }));
		// One clear and one add: the single original entry comes through both refusals.
		EXPECT_EQ(names(), (std::vector<std::string>{ "body_clear_shapes", "body_add_shape" }));
		EXPECT_EQ(body->get_shape_count(), 1);
	}
	// A long list still loads.
	EXPECT_TRUE(store(body, "shape_count", 300));
	// Well above any ordinary body but under the limit, so the entries are really made.
	EXPECT_EQ(body->get_shape_count(), 300);
	memdelete(body);
}

TEST_F(CollisionObjectTest, BodyMasksSettingsAndExceptions) {
	StaticBody *body = memnew(StaticBody);
	StaticBody *other = memnew(StaticBody);
	Spatial *plain = memnew(Spatial);
	RID rid = body->get_rid();
	s->clear_calls();
	body->set_layer_mask(5);
	// Setting the layer mask leaves the collision mask alone; the two are tied together only
	// through the stored "layers" key below.
	EXPECT_EQ(body->get_collision_mask(), 1u);
	// The key writes the same value to both masks, and reading it gives the layer mask.
	body->set("layers", 6);
	EXPECT_EQ(body->get_layer_mask(), 6u);
	EXPECT_EQ(body->get_collision_mask(), 6u);
	EXPECT_EQ(int(body->get("layers")), 6);
	body->set_layer_mask(1);
	// 1 with bit 3 added is 1 + 8 = 9.
	body->set_layer_mask_bit(3, true);
	EXPECT_EQ(body->get_layer_mask(), 9u);
	// The bit number wraps at 32, so 35 addresses bit 3, and 9 falls back to 1. In the same way
	// bit 32 below reads bit 0.
	body->set_layer_mask_bit(35, false); // bit 3 again
	EXPECT_EQ(body->get_layer_mask(), 1u);
	body->set_collision_mask(1);
	EXPECT_TRUE(body->get_collision_mask_bit(32));
	// Seven calls from six writes: "layers" accounts for the layer and collision pair at places
	// two and three, and the others send one call each.
	EXPECT_EQ(names(), (std::vector<std::string>{ "body_set_layer_mask", "body_set_layer_mask", "body_set_collision_mask", "body_set_layer_mask", "body_set_layer_mask", "body_set_layer_mask", "body_set_collision_mask" }));

	s->clear_calls();
	body->set_friction(0.5f);
	body->set_bounce(0.25f);
	body->set_constant_linear_velocity(Vector3(1, 0, 0));
	body->set_constant_angular_velocity(Vector3(0, 2, 0));
	// The constant velocities travel as the body's velocity state, while friction and bounce
	// travel as parameters.
	ASSERT_EQ(names(), (std::vector<std::string>{ "body_set_param", "body_set_param", "body_set_state", "body_set_state" }));
	EXPECT_TRUE(same_values(calls()[0].args, { rid, PhysicsServer::BODY_PARAM_FRICTION, 0.5f }));
	EXPECT_TRUE(same_values(calls()[1].args, { rid, PhysicsServer::BODY_PARAM_BOUNCE, 0.25f }));
	EXPECT_TRUE(same_values(calls()[2].args, { rid, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(1, 0, 0) }));
	EXPECT_TRUE(same_values(calls()[3].args, { rid, PhysicsServer::BODY_STATE_ANGULAR_VELOCITY, Vector3(0, 2, 0) }));
	EXPECT_EQ(body->get_linear_velocity(), Vector3()); // the virtual ignores the constant velocity
	EXPECT_EQ(body->get_inverse_mass(), 0);

	s->clear_calls();
	// The values sit just outside the range, whose ends 0 and 1 are allowed. The node column is
	// null where the action ignores it, and is itself the tested input in the row with the null
	// exception.
	const struct Refused {
		const char *what;
		void (*act)(StaticBody *, Node *);
		Node *node;
		const char *text;
	} refused[] = {
		{ "friction above", [](StaticBody *b, Node *) { b->set_friction(1.01f); }, nullptr, "Condition ' p_friction<0 || p_friction>1 ' is true." },
		{ "bounce below", [](StaticBody *b, Node *) { b->set_bounce(-0.01f); }, nullptr, "Condition ' p_bounce<0 || p_bounce>1 ' is true." },
		{ "null exception", [](StaticBody *b, Node *n) { b->add_collision_exception_with(n); }, nullptr, "Parameter ' p_node ' is null." },
		{ "plain node exception", [](StaticBody *b, Node *n) { b->add_collision_exception_with(n); }, plain, "Condition ' !physics_body ' is true." },
		{ "plain node removal", [](StaticBody *b, Node *n) { b->remove_collision_exception_with(n); }, plain, "Condition ' !physics_body ' is true." },
	};
	for (const Refused &r : refused) {
		SCOPED_TRACE(r.what);
		ReportCapture reports;
		r.act(body, r.node);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ r.text }));
	}
	// Checked once after all the rows: a refused value is neither sent nor stored, so the 0.5 and
	// 0.25 set earlier are still there.
	EXPECT_TRUE(names().empty());
	EXPECT_EQ(body->get_friction(), 0.5f);
	EXPECT_EQ(body->get_bounce(), 0.25f);
	{
		// Neither comparison holds for a NaN: it is refused as not a number.
		ReportCapture reports;
		// A NaN fails both p_friction<0 and p_friction>1, so the range check alone would let it
		// through.
		body->set_friction(NAN);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !is_finite(p_friction) ' is true." }));
		EXPECT_EQ(body->get_friction(), 0.5f);
	}

	s->clear_calls();
	body->add_collision_exception_with(other);
	body->remove_collision_exception_with(other);
	ASSERT_EQ(names(), (std::vector<std::string>{ "body_add_collision_exception", "body_remove_collision_exception" }));
	// The server is given the RIDs of both bodies, first the one that holds the exception.
	EXPECT_TRUE(same_values(calls()[0].args, { rid, other->get_rid() }));
	memdelete(plain);
	memdelete(other);
	memdelete(body);
}

TEST_F(CollisionObjectTest, ClassesAreRegisteredAtTheirKinds) {
	const struct Row {
		const char *name, *parent;
		// False for the two shared bases, which are registered for inheritance but can't be
		// created by name.
		bool instance;
	} rows[] = {
		{ "CollisionObject", "Spatial", false },
		{ "PhysicsBody", "CollisionObject", false },
		{ "StaticBody", "PhysicsBody", true },
		{ "CollisionShape", "Spatial", true },
		{ "CollisionPolygon", "Spatial", true },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		// Both answers come from the registry and not from the C++ types, so this covers what
		// scripts and scene files see.
		EXPECT_EQ(ObjectTypeDB::can_instance(row.name), row.instance);
		EXPECT_EQ(String(ObjectTypeDB::type_inherits_from(row.name)), row.parent);
	}
	// Only the static body offers exceptions to scripts.
	EXPECT_TRUE(ObjectTypeDB::has_method("StaticBody", "add_collision_exception_with"));
	EXPECT_FALSE(ObjectTypeDB::has_method("PhysicsBody", "add_collision_exception_with"));
}

TEST_F(CollisionObjectTest, ShapeNodeForwardsOnlyItsTransformInRunMode) {
	StaticBody *body = memnew(StaticBody);
	CollisionShape *cs = memnew(CollisionShape);
	Ref<SphereShape> a = sphere();
	body->add_shape(a);
	cs->set_shape(a);
	// Ties the node to entry 0 by hand, as no rebuild does it in run mode. The body's entry was
	// added directly and not by the node.
	cs->_set_update_shape_index(0);
	body->add_child(cs);
	root()->add_child(body);

	s->clear_calls();
	Transform moved(Matrix3(), Vector3(2, 0, 0));
	cs->set_transform(moved);
	// The node's local transform becomes the entry's transform, at the cost of one full re-send.
	EXPECT_EQ(body->get_shape_transform(0), moved);
	EXPECT_EQ(count_of("body_clear_shapes"), 1);

	// Moving the body moves no entry; shape and trigger stay on the node.
	s->clear_calls();
	// The child keeps its local transform while its parent moves, so the entry must stay as it is.
	body->set_translation(Vector3(0, 3, 0));
	cs->set_shape(sphere());
	cs->set_trigger(true);
	EXPECT_EQ(count_of("body_clear_shapes"), 0);
	// The node now holds another sphere, but the body's list still has the one it was given
	// directly.
	EXPECT_EQ(body->get_shape(0), Ref<Shape>(a));

	// Without a recorded index nothing is forwarded.
	cs->_set_update_shape_index(-1);
	// An index of -1 means the node belongs to no entry, so even a transform change stays with the
	// node.
	cs->set_transform(Transform());
	EXPECT_EQ(count_of("body_clear_shapes"), 0);

	ReportCapture reports;
	// The root viewport is no collision object, so the node reports it and adds nothing.
	cs->_add_to_collision_object(root());
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !co ' is true." }));
	root()->remove_child(body);
	memdelete(body);
}

TEST_F(CollisionObjectTest, ShapeNodesRebuildTheParentUnderTheEditorHint) {
	// Must be on before the nodes enter the tree. Under it any change to a shape node makes the
	// parent body rebuild its list from its children.
	tree->set_editor_hint(true);
	StaticBody *body = memnew(StaticBody);
	root()->add_child(body);
	CollisionShape *first = memnew(CollisionShape);
	// Stays without a shape, so it takes part in the rebuild but gets no entry.
	CollisionShape *empty = memnew(CollisionShape);
	CollisionShape *last = memnew(CollisionShape);
	body->add_child(first);
	body->add_child(empty);
	body->add_child(last);
	Ref<SphereShape> a = sphere();
	Ref<BoxShape> b = memnew(BoxShape);
	first->set_shape(a);
	// The flag is set while the node still has no shape; the rebuild after set_shape has to pick
	// it up from the node.
	last->set_trigger(true);
	s->clear_calls();
	last->set_shape(b);
	EXPECT_EQ(count_of("body_clear_shapes"), 1); // the rebuild's send: the adds only fill the list
	ASSERT_EQ(body->get_shape_count(), 2);
	EXPECT_EQ(body->get_shape(0), Ref<Shape>(a));
	EXPECT_EQ(body->get_shape(1), Ref<Shape>(b));
	EXPECT_TRUE(body->is_shape_set_as_trigger(1));
	// Indices count entries and not children: the third node is entry 1 because the second
	// contributes nothing.
	EXPECT_EQ(first->get_collision_object_shape_index(), 0);
	EXPECT_EQ(empty->get_collision_object_shape_index(), -1);
	EXPECT_EQ(last->get_collision_object_shape_index(), 1);

	// A node taken away is left out of the next rebuild.
	body->remove_child(first);
	memdelete(first);
	// The removal is noticed through this change on another node, which starts the rebuild. The
	// remaining node moves down from entry 1 to entry 0.
	last->set_trigger(false);
	ASSERT_EQ(body->get_shape_count(), 1);
	EXPECT_EQ(body->get_shape(0), Ref<Shape>(b));
	root()->remove_child(body);
	memdelete(body);
	tree->set_editor_hint(false);
}

TEST_F(CollisionObjectTest, AFreedDebugShapeIsNotDeletedAgain) {
	// Set before the body enters, because the debug mesh is made on the way into the tree.
	tree->set_debug_collisions_hint(true);
	StaticBody *body = memnew(StaticBody);
	CollisionShape *cs = memnew(CollisionShape);
	cs->set_shape(sphere());
	body->add_child(cs);
	root()->add_child(body);
	ASSERT_EQ(cs->get_child_count(), 1);
	// Confirms that the single child really is the debug mesh before it is deleted.
	MeshInstance *debug = cs->get_child(0)->cast_to<MeshInstance>();
	ASSERT_NE(debug, nullptr);
	memdelete(debug); // as a script freeing it would
	root()->remove_child(body);
	// After the mesh is gone the shape node must not delete it a second time, neither on leaving
	// nor when the tree next runs.
	tree->iteration(0);
	memdelete(body);
	tree->set_debug_collisions_hint(false);

	// A living debug shape goes with the delete queue.
	tree->set_debug_collisions_hint(true);
	body = memnew(StaticBody);
	cs = memnew(CollisionShape);
	cs->set_shape(sphere());
	body->add_child(cs);
	root()->add_child(body);
	// Remembers the id and not the pointer, which would dangle after the deletion. The object
	// database answers null for an id whose object is gone.
	uint32_t id = cs->get_child(0)->get_instance_ID();
	root()->remove_child(body);
	// The mesh is queued and not deleted on the spot, so the tree has to run before the lookup
	// below can be expected to fail.
	tree->iteration(0);
	tree->idle(0);
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	memdelete(body);
	tree->set_debug_collisions_hint(false);
}

namespace {

/* Decompositions a test installs in place of the missing one. */
Vector<Vector<Vector2>> whole_polygon(const Vector<Vector2> &p_polygon) {
	Vector<Vector<Vector2>> parts;
	// One part that is the outline itself, which is already a valid convex decomposition for a
	// convex polygon such as the square below.
	parts.push_back(p_polygon);
	return parts;
}

// Three copies of the outline. They overlap and split nothing; the tests use them just to get
// three shapes out of one polygon.
Vector<Vector<Vector2>> three_parts(const Vector<Vector2> &p_polygon) {
	Vector<Vector<Vector2>> parts;
	for (int i = 0; i < 3; i++)
		parts.push_back(p_polygon);
	return parts;
}

/* Installs a decomposition for one test and takes it back. */
struct Decomposition {
	// The function that was installed before, possibly null. The destructor puts it back, so the
	// block around the object limits how long the replacement lasts.
	Vector<Vector<Vector2>> (*saved)(const Vector<Vector2> &);
	explicit Decomposition(Vector<Vector<Vector2>> (*p_func)(const Vector<Vector2> &))
	    : saved(Geometry::_decompose_func) { Geometry::_decompose_func = p_func; }
	~Decomposition() { Geometry::_decompose_func = saved; }
};

// A square of side 2 around the origin. The order of its corners matters, since the extruded
// points are later checked by index.
Vector<Vector2> square() {
	Vector<Vector2> p;
	p.push_back(Vector2(-1, -1));
	p.push_back(Vector2(1, -1));
	p.push_back(Vector2(1, 1));
	p.push_back(Vector2(-1, 1));
	return p;
}

} // namespace

TEST_F(CollisionObjectTest, PolygonPartsAreExtrudedIntoConvexShapesUnderTheEditorHint) {
	tree->set_editor_hint(true);
	StaticBody *body = memnew(StaticBody);
	root()->add_child(body);
	CollisionPolygon *poly = memnew(CollisionPolygon);
	body->add_child(poly);

	{
		// None installed: nothing added, the range left as it was.
		Decomposition none(nullptr);
		// Without a decomposition the rebuild runs but finds no parts, so the body stays empty and
		// the first index stays at -1.
		poly->set_polygon(square());
		EXPECT_EQ(body->get_shape_count(), 0);
		EXPECT_EQ(poly->get_collision_object_first_shape(), -1);
	}
	{
		Decomposition whole(&whole_polygon);
		// Changing the depth is what starts the rebuild, now that a decomposition is installed;
		// the polygon from the block above is still set.
		poly->set_depth(1);
		ASSERT_EQ(body->get_shape_count(), 1);
		Ref<ConvexPolygonShape> convex = body->get_shape(0);
		ASSERT_TRUE(convex.is_valid());
		DVector<Vector3> points = convex->get_points();
		// Four corners at two depths each. Corner i gives point 2i at half the depth and point 2i
		// + 1 at minus half, so corner 3, (-1, 1), ends up as point 7 with z = -0.5.
		ASSERT_EQ(points.size(), 8);
		EXPECT_EQ(points[0], Vector3(-1, -1, 0.5));
		EXPECT_EQ(points[1], Vector3(-1, -1, -0.5));
		EXPECT_EQ(points[7], Vector3(-1, 1, -0.5));
		// The range holds the first and the last entry, both included, so (0, 0) means one shape
		// and not none.
		EXPECT_EQ(poly->_get_shape_range(), Vector2(0, 0));
		EXPECT_FALSE(body->is_shape_set_as_trigger(0));
	}
	{
		Decomposition three(&three_parts);
		poly->set_build_mode(CollisionPolygon::BUILD_TRIANGLES); // the same parts
		// The rebuild replaces the previous shape: three entries, not four.
		EXPECT_EQ(body->get_shape_count(), 3);
		EXPECT_EQ(poly->_get_shape_range(), Vector2(0, 2));
	}

	// The item box: the outline at both depths, grown by 30% on every side.
	Vector<Vector2> corner;
	corner.push_back(Vector2(0, 0));
	corner.push_back(Vector2(1, 0));
	corner.push_back(Vector2(0, 1));
	// A triangle that spans 0 to 1 in x and y and, at depth 1, -0.5 to 0.5 in z. Each side is 1
	// long and grows by 0.3 at both ends, giving a start of (-0.3, -0.3, -0.8) and a size of 1.6.
	poly->set_polygon(corner);
	AABB box = poly->get_item_rect();
	EXPECT_TRUE(box.pos.distance_to(Vector3(-0.3, -0.3, -0.8)) < 1e-5);
	EXPECT_TRUE(box.size.distance_to(Vector3(1.6, 1.6, 1.6)) < 1e-5);

	ReportCapture reports;
	// The two modes are 0 and 1, so 2 is the first value out of range. It is reported and the mode
	// set earlier remains.
	poly->set_build_mode(2);
	poly->_add_to_collision_object(root());
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Index p_mode out of size (2).", "Condition ' !co ' is true." }));
	EXPECT_EQ(poly->get_build_mode(), CollisionPolygon::BUILD_TRIANGLES);
	root()->remove_child(body);
	memdelete(body);
	tree->set_editor_hint(false);
}

TEST_F(CollisionObjectTest, PolygonForwardsItsTransformToItsRangeInRunMode) {
	StaticBody *body = memnew(StaticBody);
	for (int i = 0; i < 5; i++)
		body->add_shape(sphere());
	CollisionPolygon *poly = memnew(CollisionPolygon);
	body->add_child(poly);
	root()->add_child(body);
	// The range is stored as a Vector2 and cut to whole numbers toward zero: 2.9 becomes 2, and
	// -0.5 becomes 0 and not -1.
	poly->_set_shape_range(Vector2(2.9, -0.5));
	EXPECT_EQ(poly->get_collision_object_first_shape(), 2);
	EXPECT_EQ(poly->get_collision_object_last_shape(), 0);

	// Both ends are included, so 2 to 4 moves three entries, and -1 to -1 stands for no entries.
	// In the last row the walk moves 3 and 4 and then stops at the end of the list with one
	// report, instead of running on to two billion.
	const struct Row {
		Vector2 range;
		std::vector<int> moved;
		size_t reports;
	} rows[] = {
		{ Vector2(2, 4), { 2, 3, 4 }, 0 },
		{ Vector2(-1, -1), {}, 0 },
		{ Vector2(3, 2e9), { 3, 4 }, 1 }, // one report for a range far past the list
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.range.y);
		poly->_set_shape_range(row.range);
		// Puts the five entries back to identity, so that those found moved afterwards were moved
		// by this row.
		for (int i = 0; i < 5; i++)
			body->set_shape_transform(i, Transform());
		Transform moved(Matrix3(), Vector3(0, 0, 7));
		// Opened after the reset, so that only reports from the forwarded transform are counted.
		ReportCapture reports;
		poly->set_transform(moved);
		std::vector<int> got;
		for (int i = 0; i < 5; i++)
			if (body->get_shape_transform(i) == moved)
				got.push_back(i);
		EXPECT_EQ(got, row.moved);
		EXPECT_EQ(reports.count(), row.reports);
		// Takes the node back to identity for the next row. This happens after the count of
		// reports was compared, so a further report from the oversized range does no harm.
		poly->set_transform(Transform());
	}
	// Edits of the outline stay on the node while the game runs.
	Decomposition whole(&whole_polygon);
	// A decomposition is installed here on purpose: if the node did rebuild in run mode, the list
	// would no longer hold its five spheres.
	poly->set_polygon(square());
	EXPECT_EQ(body->get_shape_count(), 5);
	root()->remove_child(body);
	memdelete(body);
}
