// The 3D shape resources against the recording physics server: the server
// shape each class makes, the data each setter sends, who is told of a change
// (owners, "changed"), the server shape freed with the resource, and every
// outline exact. A shape without a server shape reports instead of calling the
// server. Then, over the software physics server (in a process of their own),
// concave faces read back and every shape saved and loaded in the text and
// binary formats; and the convex outline's hull against scipy's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/math/math_funcs.h"
#include "scene/main/scene_main_loop.h"
#include "scene/register_scene_types.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/capsule_shape.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/plane_shape.h"
#include "scene/resources/ray_shape.h"
#include "scene/resources/sphere_shape.h"
#include "servers/physics/physics_server_sw.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/mesh_arrays.h"
#include "tests/scene/resources/signal_tally.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/fresh_process.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_os.h"

namespace shapetest {

/* An owner of a shape, counting the "resource_changed" calls it gets. */
class ShapeOwner : public Object {
	// The macro gives the class its type name and parent, which ObjectTypeDB uses for registration
	// and for finding bound methods.
	OBJ_TYPE(ShapeOwner, Object);

public:
	// Starts at zero with each new owner, so a test that makes a fresh one can expect an exact
	// count instead of a difference.
	int told = 0;
	// The resource passed in is ignored, because the tests only compare how often an owner was
	// told.
	void resource_changed(const RES &) { told++; }
	// Binding under the string name lets a call made by name reach this C++ method; the class
	// overrides nothing, so without the binding told would stay 0.
	static void _bind_methods() { ObjectTypeDB::bind_method("resource_changed", &ShapeOwner::resource_changed); }
};

/* A shape built the way no concrete shape is: without a server shape. */
class ShapeWithoutServerShape : public Shape {
	OBJ_TYPE(ShapeWithoutServerShape, Shape);

public:
	// An empty outline is enough here: the test that uses this class looks at the RID, the reports
	// and the recorded calls, not at lines.
	Vector<Vector3> _gen_debug_mesh_lines() override { return Vector<Vector3>(); }
	// Hands the value straight to the base's _send_data, so a test can try to send data from a
	// shape whose RID is invalid.
	void send(const Variant &p_data) { _send_data(p_data); }
};

} // namespace shapetest

using shapetest::ShapeOwner;

namespace {

// Copies the points into a std::vector, whose operator== compares the size and then the elements
// in order. The outline tables rely on that: the same lines in another order count as a
// difference.
std::vector<Vector3> points_of(const Vector<Vector3> &p_points) {
	std::vector<Vector3> out;
	for (int i = 0; i < p_points.size(); i++)
		out.push_back(p_points[i]);
	return out;
}

/* In a child process only: the recording double gives up the physics singleton
 * (the base refuses a second server), for the software server or for none.
 * The child ends with _exit, so the double is not destroyed again. */
void retire_physics_double() {
	// An explicit destructor call ends the object but leaves its storage in place, so nothing in
	// that process may use the double afterwards, rec() included.
	scene_servers()->physics.~PhysicsServerDouble();
}

// Tests of this fixture share one recording server that lives as long as the process. The record
// is emptied before and after each test, so absolute positions such as calls[0] are meaningful,
// and sent() drains it in the middle of a test.
class ShapeTest : public testing::Test {
protected:
	// Returns a reference to the live record, so an answer set or a list cleared through it takes
	// effect on the double at once.
	CallRecord &rec() { return scene_servers()->physics.rec; }

	void SetUp() override {
		// The types must be registered before a test builds a shape or looks one up by name. This
		// runs again for every test, and the record is cleared last so that the test begins with
		// an empty list.
		register_scene_types();
		ObjectTypeDB::register_type<ShapeOwner>();
		ObjectTypeDB::register_type<SignalTally>();
		scene_servers()->clear_calls();
	}
	void TearDown() override {
		// Prepared answers are dropped along with the calls; a shape_get_data answer left behind
		// would feed its faces to the next test.
		rec().answers.clear();
		scene_servers()->clear_calls();
	}
	/* The shape_set_data values sent since the last take, as text. */
	std::vector<std::string> sent() {
		// Argument 1 of shape_set_data is the value and argument 0 the RID, so the text returned
		// says what was sent but not for which shape.
		std::vector<std::string> out;
		for (const RecordedCall &c : rec().calls) {
			if (c.name == "shape_set_data")
				out.push_back(text_of(c.args[1]));
		}
		// This empties the whole record, not just the calls that were returned. A test that needs
		// the name or the RID of a call has to look at it before calling sent().
		rec().calls.clear();
		return out;
	}
};

// Per class: the server shape type, what the constructor sends, one setter
// call and what it sends, and whether "changed" is emitted beside telling the
// owners.
TEST_F(ShapeTest, EachClassMakesItsServerShapeAndSendsItsData) {
	// There is one row per setter, so CapsuleShape has two: setting one dimension sends a
	// dictionary with both, the other at its current value. Radius -2 on a default capsule is
	// therefore sent with height 1.0.
	struct Row {
		const char *name;
		// A factory instead of a finished shape, so that creation happens inside the loop, where
		// its server calls are recorded for this row alone.
		std::function<Shape *()> make;
		PhysicsServer::ShapeType type;
		// Empty for the two polygon shapes, which create their server shape but send no data until
		// they are given points or faces.
		std::vector<std::string> sent_on_construction;
		// The lambda gets the base pointer and casts it with static_cast, which checks nothing at
		// run time; it must name the same class that make in its row returns.
		std::function<void(Shape *)> change;
		// Several rows use negative or zero sizes because the value has to reach the server as
		// given, without clamping: a sphere radius of -2 arrives as -2.0.
		std::string sent_on_change;
		// This is 1 for RayShape and ConvexPolygonShape and 0 for the others, while the owner is
		// told exactly once in every row.
		int changed_signals;
	};
	// Both arrays are captured by reference in the polygon rows, so they must stay alive until the
	// loop has finished.
	DVector<Vector3> cloud = vector3_array({ Vector3(1, 2, 3), Vector3(-4, 5, 6) });
	DVector<Vector3> soup = vector3_array({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0) });
	// The plane row uses a normal that is not of unit length and expects the same four numbers at
	// the server, so set_plane is held to passing the plane on without normalising it.
	const Row rows[] = {
		{ "PlaneShape", [] { return memnew(PlaneShape); }, PhysicsServer::SHAPE_PLANE, { "Plane( 0, 1, 0, 0 )" },
		        [](Shape *s) { static_cast<PlaneShape *>(s)->set_plane(Plane(1, 2, 3, -4)); }, "Plane( 1, 2, 3, -4 )", 0 },
		{ "BoxShape", [] { return memnew(BoxShape); }, PhysicsServer::SHAPE_BOX, { "Vector3( 1, 1, 1 )" },
		        [](Shape *s) { static_cast<BoxShape *>(s)->set_extents(Vector3(0.5, -2, 3)); }, "Vector3( 0.5, -2, 3 )", 0 },
		{ "CapsuleShape radius", [] { return memnew(CapsuleShape); }, PhysicsServer::SHAPE_CAPSULE, { "{ \"height\":1.0, \"radius\":1.0 }" },
		        [](Shape *s) { static_cast<CapsuleShape *>(s)->set_radius(-2); }, "{ \"height\":1.0, \"radius\":-2.0 }", 0 },
		{ "CapsuleShape height", [] { return memnew(CapsuleShape); }, PhysicsServer::SHAPE_CAPSULE, { "{ \"height\":1.0, \"radius\":1.0 }" },
		        [](Shape *s) { static_cast<CapsuleShape *>(s)->set_height(0); }, "{ \"height\":0.0, \"radius\":1.0 }", 0 },
		{ "SphereShape", [] { return memnew(SphereShape); }, PhysicsServer::SHAPE_SPHERE, { "1.0" },
		        [](Shape *s) { static_cast<SphereShape *>(s)->set_radius(-2); }, "-2.0", 0 },
		{ "RayShape", [] { return memnew(RayShape); }, PhysicsServer::SHAPE_RAY, { "1.0" },
		        [](Shape *s) { static_cast<RayShape *>(s)->set_length(2.5); }, "2.5", 1 },
		{ "ConvexPolygonShape", [] { return memnew(ConvexPolygonShape); }, PhysicsServer::SHAPE_CONVEX_POLYGON, {},
		        [&](Shape *s) { static_cast<ConvexPolygonShape *>(s)->set_points(cloud); }, "Vector3Array( 1, 2, 3, -4, 5, 6 )", 1 },
		{ "ConcavePolygonShape", [] { return memnew(ConcavePolygonShape); }, PhysicsServer::SHAPE_CONCAVE_POLYGON, {},
		        [&](Shape *s) { static_cast<ConcavePolygonShape *>(s)->set_faces(soup); }, "Vector3Array( 0, 0, 0, 1, 0, 0, 0, 1, 0 )", 0 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		// Declared outside the inner block because it is compared once more after the shape is
		// gone.
		RID rid;
		{
			// This Ref holds the only lasting reference. At the closing brace of the block the
			// shape is destroyed, and that is when the free of its server shape is recorded.
			Ref<Shape> shape = row.make();
			rid = shape->get_rid();
			ASSERT_TRUE(rid.is_valid());
			ASSERT_FALSE(rec().calls.empty());
			EXPECT_EQ(rec().calls[0].name, "shape_create");
			EXPECT_EQ((int)rec().calls[0].args[0], row.type);
			// This look at the RIDs has to come before sent(), which empties the record.
			for (const RecordedCall &c : rec().calls) {
				if (c.name == "shape_set_data") {
					EXPECT_EQ((RID)c.args[0], rid);
				}
			}
			// The call also drains the creation calls, so the next sent() holds only what the
			// change sent.
			EXPECT_EQ(sent(), row.sent_on_construction);

			// The owner is a plain Object without reference counting, so the test deletes it by
			// hand further down.
			ShapeOwner *owner = memnew(ShapeOwner);
			// Declared after the shape, so it is destroyed before the shape it watches.
			SignalTally tally;
			tally.watch(shape.ptr());
			shape->register_owner(owner);
			row.change(shape.ptr());
			// Comparing with a vector of one element also checks the number of calls: a setter
			// that sent its data twice would fail here even with the right value.
			EXPECT_EQ(sent(), std::vector<std::string>{ row.sent_on_change });
			EXPECT_EQ(owner->told, 1);
			EXPECT_EQ(tally.take(), row.changed_signals);
			// The owner is unregistered before it is deleted, so the shape is not left with an
			// owner that no longer exists.
			shape->unregister_owner(owner);
			memdelete(owner);
		}
		// An empty record would make last() meaningless, so the test stops here in that case.
		ASSERT_FALSE(rec().calls.empty());
		EXPECT_EQ(rec().last().name, "free");
		EXPECT_EQ((RID)rec().last().args[0], rid);
		// Clears the free of this row, since the next row expects shape_create at position 0.
		scene_servers()->clear_calls();
	}
}

// Faces can be written in two ways, and the test keeps them apart: the "data" property hands its
// value on untouched and silently, while set_faces also tells the owners. Reads by either name end
// in the same server call.
TEST_F(ShapeTest, ConcaveFacesLiveInTheServerAndDataPassesThrough) {
	Ref<ConcavePolygonShape> shape = memnew(ConcavePolygonShape);
	RID rid = shape->get_rid();
	DVector<Vector3> soup = vector3_array({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0) });
	// Answers are keyed by the name of the call, so the faces can be read back without any
	// set_faces before.
	rec().answers["shape_get_data"] = soup;
	rec().calls.clear();
	EXPECT_EQ(text_of(shape->get_faces()), text_of(soup));
	EXPECT_EQ(text_of(shape->get("data")), text_of(soup));
	ASSERT_EQ(rec().calls.size(), 2u); // each read asks the server
	EXPECT_EQ(rec().calls[1].name, "shape_get_data");
	EXPECT_EQ((RID)rec().calls[1].args[0], rid);

	rec().answers.erase("shape_get_data");
	EXPECT_EQ(shape->get_faces().size(), 0); // never configured: nil becomes empty

	// Through the hook the value goes unchanged and no owner is told.
	ShapeOwner *owner = memnew(ShapeOwner);
	shape->register_owner(owner);
	// A generic Array is used and not a Vector3Array, so that a conversion on the way to the
	// server would show in the type of the recorded argument.
	Array as_array;
	as_array.push_back(Vector3(1, 2, 3));
	rec().calls.clear();
	shape->set("data", as_array);
	ASSERT_EQ(rec().calls.size(), 1u);
	EXPECT_EQ(rec().calls[0].args[1].get_type(), Variant::ARRAY);
	EXPECT_EQ(owner->told, 0);
	// The named setter does tell the owner, so the count goes from 0 after the property write to 1
	// here.
	shape->set_faces(soup);
	EXPECT_EQ(owner->told, 1);
	shape->unregister_owner(owner);
	memdelete(owner);

	List<PropertyInfo> list;
	shape->get_property_list(&list);
	// Without this flag a missing property would pass unnoticed, because the expectations inside
	// the loop would simply not run.
	bool found = false;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == "data") {
			found = true;
			EXPECT_EQ(E->get().type, Variant::ARRAY);
			EXPECT_EQ(E->get().usage, PROPERTY_USAGE_DEFAULT);
		}
	}
	EXPECT_TRUE(found);
}

// The listed type and the type of the value read back can differ: "points" is listed as an ARRAY,
// but reading it gives a VECTOR3_ARRAY.
TEST_F(ShapeTest, PropertiesOfEachClass) {
	struct Row {
		const char *type;
		const char *property;
		Variant::Type value_type;
		PropertyHint hint;
		// For a range hint the string holds minimum, maximum and step. It describes the property
		// and does not limit the setters: the capsule accepts a radius of -2 although its range
		// begins at 0.01.
		const char *hint_string;
	};
	const Row rows[] = {
		{ "PlaneShape", "plane", Variant::PLANE, PROPERTY_HINT_NONE, "" },
		{ "BoxShape", "extents", Variant::VECTOR3, PROPERTY_HINT_NONE, "" },
		{ "CapsuleShape", "radius", Variant::REAL, PROPERTY_HINT_RANGE, "0.01,4096,0.01" },
		{ "CapsuleShape", "height", Variant::REAL, PROPERTY_HINT_RANGE, "0.01,4096,0.01" },
		{ "SphereShape", "radius", Variant::REAL, PROPERTY_HINT_RANGE, "0,4096,0.01" },
		{ "RayShape", "length", Variant::REAL, PROPERTY_HINT_RANGE, "0,4096,0.01" },
		{ "ConvexPolygonShape", "points", Variant::ARRAY, PROPERTY_HINT_NONE, "" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::string(row.type) + "." + row.property);
		List<PropertyInfo> list;
		// The last argument leaves inherited properties out, so a row is only satisfied by a
		// property that the class itself declares.
		ObjectTypeDB::get_property_list(row.type, &list, true);
		bool found = false;
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			if (E->get().name != row.property)
				continue;
			found = true;
			EXPECT_EQ(E->get().type, row.value_type);
			EXPECT_EQ(E->get().hint, row.hint);
			EXPECT_EQ(E->get().hint_string, row.hint_string);
			EXPECT_EQ(E->get().usage, PROPERTY_USAGE_DEFAULT);
		}
		EXPECT_TRUE(found);
	}

	// An Array of points set through the property is the same as set_points.
	Ref<ConvexPolygonShape> convex = memnew(ConvexPolygonShape);
	// A generic Array goes in and a packed Vector3Array comes out, with the points in the same
	// order.
	Array points;
	points.push_back(Vector3(1, 2, 3));
	points.push_back(Vector3(4, 5, 6));
	convex->set("points", points);
	EXPECT_EQ(text_of(convex->get_points()), "Vector3Array( 1, 2, 3, 4, 5, 6 )");
	EXPECT_EQ(convex->get("points").get_type(), Variant::VECTOR3_ARRAY);

	const char *shapes[] = { "RayShape", "SphereShape", "BoxShape", "CapsuleShape", "PlaneShape", "ConvexPolygonShape", "ConcavePolygonShape" };
	for (const char *name : shapes) {
		SCOPED_TRACE(name);
		EXPECT_TRUE(ObjectTypeDB::can_instance(name));
		EXPECT_TRUE(ObjectTypeDB::is_type(name, "Shape"));
		// The Ref takes over the new instance, so each resource is released at the end of its turn
		// in the loop.
		Ref<Resource> made = ObjectTypeDB::instance(name)->cast_to<Resource>();
		// Every class reports the base name Shape as its save type, not its own, together with the
		// one extension all of them share.
		EXPECT_EQ(made->get_save_type(), "Shape");
		EXPECT_EQ(made->get_base_extension(), "shp");
	}
	EXPECT_TRUE(ObjectTypeDB::type_exists("Shape"));
	// The base is a known type, which the is_type checks above depend on, but it cannot be created
	// by name.
	EXPECT_FALSE(ObjectTypeDB::can_instance("Shape"));
	List<String> extensions;
	ObjectTypeDB::get_extensions_for_type("Shape", &extensions);
	// Counts the matches instead of stopping at the first one, because seven classes share the
	// extension and it must still be listed once: a duplicate would give 2.
	int shp = 0;
	for (const List<String>::Element *E = extensions.front(); E; E = E->next())
		shp += E->get() == "shp";
	EXPECT_EQ(shp, 1);
}

// Outline points come in pairs and each pair is one line, so 10 points draw 5 lines. The tables
// fix the order of the lines and of their ends as well as the coordinates.
TEST_F(ShapeTest, OutlinesOfPlaneBoxRayAndSphere) {
	struct Row {
		const char *name;
		std::function<Ref<Shape>()> make;
		std::vector<Vector3> lines;
	};
	// A plane is drawn as a square of side 20 around its point nearest the origin, followed by a
	// line of length 3 along the normal. For the plane x = 2 that line runs from (2, 0, 0) to (5,
	// 0, 0). A zero normal is accepted: the square flattens onto the x axis and the normal line
	// has no length. The box has 12 edges and so 24 points.
	const Row rows[] = {
		{ "default plane", [] { return Ref<Shape>(memnew(PlaneShape)); },
		        { Vector3(10, 0, -10), Vector3(10, 0, 10), Vector3(10, 0, 10), Vector3(-10, 0, 10), Vector3(-10, 0, 10), Vector3(-10, 0, -10),
		                Vector3(-10, 0, -10), Vector3(10, 0, -10), Vector3(0, 0, 0), Vector3(0, 3, 0) } },
		{ "plane along x, 2 out", [] { Ref<PlaneShape> p = memnew(PlaneShape); p->set_plane(Plane(1, 0, 0, 2)); return Ref<Shape>(p); },
		        { Vector3(2, 10, 10), Vector3(2, 10, -10), Vector3(2, 10, -10), Vector3(2, -10, -10), Vector3(2, -10, -10), Vector3(2, -10, 10),
		                Vector3(2, -10, 10), Vector3(2, 10, 10), Vector3(2, 0, 0), Vector3(5, 0, 0) } },
		{ "zero normal", [] { Ref<PlaneShape> p = memnew(PlaneShape); p->set_plane(Plane(0, 0, 0, 0)); return Ref<Shape>(p); },
		        { Vector3(10, 0, 0), Vector3(10, 0, 0), Vector3(10, 0, 0), Vector3(-10, 0, 0), Vector3(-10, 0, 0), Vector3(-10, 0, 0),
		                Vector3(-10, 0, 0), Vector3(10, 0, 0), Vector3(), Vector3() } },
		{ "default box", [] { return Ref<Shape>(memnew(BoxShape)); },
		        { Vector3(1, -1, -1), Vector3(-1, -1, -1), Vector3(1, -1, 1), Vector3(1, -1, -1), Vector3(-1, -1, 1), Vector3(1, -1, 1),
		                Vector3(-1, -1, -1), Vector3(-1, -1, 1), Vector3(-1, 1, -1), Vector3(1, 1, -1), Vector3(1, 1, -1), Vector3(1, 1, 1),
		                Vector3(1, 1, 1), Vector3(-1, 1, 1), Vector3(-1, 1, 1), Vector3(-1, 1, -1), Vector3(-1, -1, 1), Vector3(-1, 1, 1),
		                Vector3(-1, -1, -1), Vector3(-1, 1, -1), Vector3(1, -1, -1), Vector3(1, 1, -1), Vector3(1, -1, 1), Vector3(1, 1, 1) } },
		{ "ray 2.5", [] { Ref<RayShape> r = memnew(RayShape); r->set_length(2.5); return Ref<Shape>(r); }, { Vector3(), Vector3(0, 0, 2.5) } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		EXPECT_EQ(points_of(row.make()->_gen_debug_mesh_lines()), row.lines);
	}

	// The sphere: 361 steps of three circles for any radius.
	Ref<SphereShape> sphere = memnew(SphereShape);
	sphere->set_radius(2);
	std::vector<Vector3> lines = points_of(sphere->_gen_debug_mesh_lines());
	// Each step adds one line to each of three circles, so 6 points, and 361 * 6 gives 2166.
	ASSERT_EQ(lines.size(), 361u * 6);
	// Step 0 runs from 0 to 1 degree, so b is where its lines end: twice the sine and cosine of
	// one degree, about (0.0349, 1.9997).
	float one = Math::deg2rad(1.0f);
	Vector2 b = Vector2(Math::sin(one), Math::cos(one)) * 2;
	// Within a step, points 0 and 1 lie in the plane y = 0, points 2 and 3 in x = 0, and points 4
	// and 5 in z = 0.
	EXPECT_EQ(lines[0], Vector3(0, 0, 2));
	EXPECT_EQ(lines[1], Vector3(b.x, 0, b.y));
	EXPECT_EQ(lines[3], Vector3(0, b.x, b.y));
	EXPECT_EQ(lines[4], Vector3(0, 2, 0));
	EXPECT_EQ(lines[5], Vector3(b.x, b.y, 0));
	EXPECT_LT(lines[360 * 6].distance_to(lines[0]), 1e-5); // the last step lies on the first
	for (const Vector3 &p : lines)
		EXPECT_NEAR(p.length(), 2, 1e-5);
	// Radius 0 keeps the full number of points and puts them all at the origin, so the count does
	// not depend on the radius.
	sphere->set_radius(0);
	lines = points_of(sphere->_gen_debug_mesh_lines());
	EXPECT_EQ(lines.size(), 361u * 6);
	for (const Vector3 &p : lines)
		EXPECT_EQ(p, Vector3());
}

TEST_F(ShapeTest, CapsuleOutline) {
	Ref<CapsuleShape> capsule = memnew(CapsuleShape);
	capsule->set_radius(2);
	// The height covers the cylinder alone: with 3 the circles sit at z = 1.5 and z = -1.5, and
	// the caps reach past them by the radius.
	capsule->set_height(3);
	std::vector<Vector3> lines = points_of(capsule->_gen_debug_mesh_lines());
	// The count is 360 steps of 8 points, 2880, plus four lines of 2 points along the cylinder.
	// Step 0 carries one of these lines and therefore has 10 points.
	ASSERT_EQ(lines.size(), 2888u);
	float one = Math::deg2rad(1.0f);
	Vector2 b = Vector2(Math::sin(one), Math::cos(one)) * 2;
	// Step 0: the two circles, the line along the cylinder, the caps.
	const std::vector<Vector3> first = { Vector3(0, 2, 1.5), Vector3(b.x, b.y, 1.5), Vector3(0, 2, -1.5), Vector3(b.x, b.y, -1.5),
		Vector3(0, 2, 1.5), Vector3(0, 2, -1.5), Vector3(0, 2, 1.5), Vector3(0, b.y, b.x + 1.5), Vector3(2, 0, 1.5), Vector3(b.y, 0, b.x + 1.5) };
	EXPECT_EQ(std::vector<Vector3>(lines.begin(), lines.begin() + 10), first);
	// Step 1 has no line along the cylinder.
	EXPECT_EQ(lines[10], Vector3(b.x, b.y, 1.5));
	// Every point lies on the capsule's surface; the caps bulge past the circles.
	float top = 0, bottom = 0;
	for (const Vector3 &p : lines) {
		// The clamp finds the nearest point of the axis between the two cap centres, so one
		// formula serves both parts. On the cylinder p.z - z is 0 and the length is that of (x,
		// y); at the tip (0, 0, 3.5) z becomes 1.5 and the length is 2.
		float z = CLAMP(p.z, -1.5f, 1.5f);
		EXPECT_NEAR(Vector3(p.x, p.y, p.z - z).length(), 2, 1e-4) << p.x << " " << p.y << " " << p.z;
		top = MAX(top, p.z);
		bottom = MIN(bottom, p.z);
	}
	// Half the height plus the radius, 1.5 + 2. The distance check alone would also pass if the
	// caps were missing, so the extremes are checked separately.
	EXPECT_NEAR(top, 3.5, 1e-4);
	EXPECT_NEAR(bottom, -3.5, 1e-4);

	// Without height the lines along the cylinder shrink to nothing but are still emitted, so the
	// number of points stays the same.
	capsule->set_height(0);
	EXPECT_EQ(capsule->_gen_debug_mesh_lines().size(), 2888);
}

TEST_F(ShapeTest, ConvexAndConcaveOutlines) {
	Ref<ConvexPolygonShape> convex = memnew(ConvexPolygonShape);
	EXPECT_EQ(convex->_gen_debug_mesh_lines().size(), 0);
	// The set grows by one point per turn, (0, 0, 1), (1, 1, 1) and (2, 4, 1). Up to three points
	// enclose no volume, and the outline has to stay empty.
	DVector<Vector3> few;
	for (int i = 0; i < 3; i++) {
		few.push_back(Vector3(i, i * i, 1));
		convex->set_points(few);
		EXPECT_EQ(convex->_gen_debug_mesh_lines().size(), 0) << i;
	}
	DVector<Vector3> cube;
	// The bits of i choose the signs of the corner: 1 for x, 2 for y and 4 for z. For i = 5 the
	// corner is (1, -1, 1).
	for (int i = 0; i < 8; i++)
		cube.push_back(Vector3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1));
	convex->set_points(cube);
	std::vector<Vector3> lines = points_of(convex->_gen_debug_mesh_lines());
	ASSERT_EQ(lines.size(), 24u); // the 12 edges of the merged square faces
	std::set<std::pair<int, int>> edges;
	// Turns a corner back into its number by the same bits: (1, -1, 1) gives 1 | 0 | 4 = 5.
	auto corner = [](const Vector3 &p) { return (p.x > 0) | ((p.y > 0) << 1) | ((p.z > 0) << 2); };
	for (size_t i = 0; i < lines.size(); i += 2) {
		// The sides of this cube have length 2 while a diagonal of a face measures about 2.83, so
		// a face left as two triangles would fail here.
		EXPECT_EQ(lines[i].distance_to(lines[i + 1]), 2);
		int a = corner(lines[i]), b = corner(lines[i + 1]);
		// The smaller number goes first, so an edge met in either direction is one entry. Twelve
		// entries from 12 lines then mean that no edge is drawn twice.
		edges.insert({ MIN(a, b), MAX(a, b) });
	}
	EXPECT_EQ(edges.size(), 12u);

	struct Row {
		const char *name;
		std::vector<Vector3> faces;
		std::vector<Vector3> lines;
	};
	const Vector3 o(0, 0, 0), x(1, 0, 0), y(0, 1, 0), xy(1, 1, 0);
	// An edge shared by triangles is drawn once, whichever way each triangle runs along it: two
	// triangles have 6 sides, share one, and give 5 lines. In a pair the greater point comes
	// first, comparing x before y, and the pairs ascend by first and then second point. That
	// explains the order y-o, x-o, x-y. A degenerate triangle keeps its line of no length.
	const Row rows[] = {
		{ "one triangle", { o, x, y }, { y, o, x, o, x, y } },
		{ "two sharing an edge", { o, x, y, x, xy, y }, { y, o, x, o, x, y, xy, y, xy, x } },
		{ "the same twice, once reversed", { o, x, y, y, x, o }, { y, o, x, o, x, y } },
		{ "degenerate", { o, o, x }, { o, o, x, o } },
		{ "empty", {}, {} },
	};
	// One shape serves all rows, because the outline is built from the faces the server answers
	// with at the moment of the call.
	Ref<ConcavePolygonShape> concave = memnew(ConcavePolygonShape);
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		DVector<Vector3> faces;
		for (const Vector3 &v : row.faces)
			faces.push_back(v);
		rec().answers["shape_get_data"] = faces;
		EXPECT_EQ(points_of(concave->_gen_debug_mesh_lines()), row.lines);
	}
	// Four points are not a whole number of triangles, as 4 % 3 is 1, so the outline is refused as
	// a whole instead of drawing the first triangle.
	rec().answers["shape_get_data"] = vector3_array({ o, x, y, xy });
	ReportCapture reports;
	EXPECT_EQ(concave->_gen_debug_mesh_lines().size(), 0);
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Condition ' (datalen%3)!=0 ' is true. returned: Vector<Vector3>()");
	EXPECT_EQ(reports.last().function, "_gen_debug_mesh_lines");
	EXPECT_EQ(reports.last().file, "scene/resources/concave_polygon_shape.cpp");
}

TEST_F(ShapeTest, DebugMeshIsCachedAndArraysAppend) {
	Ref<BoxShape> box = memnew(BoxShape);
	// Cleared after the box is made, so the mesh_add_surface found below belongs to this debug
	// mesh.
	scene_servers()->visual.rec.calls.clear();
	Ref<Mesh> mesh = box->get_debug_mesh();
	ASSERT_TRUE(mesh.is_valid());
	EXPECT_EQ(box->get_debug_mesh().ptr(), mesh.ptr());
	EXPECT_EQ(mesh->get_surface_count(), 1);
	EXPECT_TRUE(mesh->surface_get_material(0).is_null()); // no scene tree runs here
	// This will point into the recorded list, so it has to be used before that list is cleared or
	// grows again.
	const RecordedCall *added = nullptr;
	for (const RecordedCall &c : scene_servers()->visual.rec.calls) {
		if (c.name == "mesh_add_surface")
			added = &c;
	}
	ASSERT_NE(added, nullptr);
	EXPECT_EQ((int)added->args[1], Mesh::PRIMITIVE_LINES);
	Array arrays = added->args[2];
	// The array has a slot for every kind of vertex data. Only the vertex slot is filled for
	// lines, and the loop below requires all the others to be nil.
	ASSERT_EQ(arrays.size(), Mesh::ARRAY_MAX);
	DVector<Vector3> old_outline = arrays[Mesh::ARRAY_VERTEX];
	Vector<Vector3> lines = box->_gen_debug_mesh_lines();
	ASSERT_EQ(old_outline.size(), lines.size());
	for (int i = 0; i < lines.size(); i++)
		EXPECT_EQ(old_outline[i], lines[i]);
	for (int slot = 1; slot < Mesh::ARRAY_MAX; slot++)
		EXPECT_EQ(arrays[slot].get_type(), Variant::NIL) << slot;

	// Later changes reach the appended arrays, not the cached mesh.
	box->set_extents(Vector3(2, 3, 4));
	// Cleared after the new extents are set, so an empty list afterwards shows that fetching the
	// cached mesh made no calls.
	scene_servers()->visual.rec.calls.clear();
	EXPECT_EQ(box->get_debug_mesh().ptr(), mesh.ptr());
	EXPECT_TRUE(scene_servers()->visual.rec.calls.empty());

	DVector<Vector3> batch = vector3_array({ Vector3(7, 7, 7), Vector3(8, 8, 8) });
	// The transform has both a rotation and an offset, because moving before turning gives other
	// points than turning before moving; a swapped order would fail below.
	Transform xform(Matrix3(Vector3(0, 0, 1), Math_PI / 2), Vector3(1, 2, 3));
	box->add_vertices_to_array(batch, xform);
	lines = box->_gen_debug_mesh_lines();
	// The two points already in the batch stay in front, followed by the 24 points of the box.
	ASSERT_EQ(batch.size(), 2 + 24);
	EXPECT_EQ(batch[0], Vector3(7, 7, 7));
	EXPECT_EQ(batch[1], Vector3(8, 8, 8));
	for (int i = 0; i < 24; i++)
		EXPECT_EQ(batch[2 + i], xform.xform(lines[i])) << i;
	// The default box begins its outline at (1, -1, -1), so with extents (2, 3, 4) the same corner
	// is (2, -3, -4). This shows that the outline itself follows the setter.
	EXPECT_EQ(lines[0], Vector3(2, -3, -4));

	// An empty outline: a mesh without surfaces, cached too; nothing appended.
	Ref<ConcavePolygonShape> empty = memnew(ConcavePolygonShape);
	Ref<Mesh> none = empty->get_debug_mesh();
	EXPECT_EQ(none->get_surface_count(), 0);
	EXPECT_EQ(empty->get_debug_mesh().ptr(), none.ptr());
	empty->add_vertices_to_array(batch, Transform());
	EXPECT_EQ(batch.size(), 26);

	// Under a scene tree the line surface gets the tree's debug collision material.
	OS_Test *os = static_cast<OS_Test *>(OS::get_singleton());
	// The main loop belongs to the whole process, so the test makes sure that it replaces nothing.
	ASSERT_EQ(os->get_main_loop(), nullptr);
	SceneTree *tree = memnew(SceneTree);
	os->set_main_loop(tree);
	// A new shape is needed here, since the box already cached a mesh that was made without a tree
	// and so without a material.
	Ref<RayShape> ray = memnew(RayShape);
	Ref<Mesh> drawn = ray->get_debug_mesh();
	// Taken out before the next ASSERT, which leaves the test when it fails; the tree would
	// otherwise remain the main loop for later tests.
	os->set_main_loop(nullptr);
	ASSERT_EQ(drawn->get_surface_count(), 1);
	EXPECT_TRUE(drawn->surface_get_material(0).is_valid());
	EXPECT_EQ(drawn->surface_get_material(0), tree->get_debug_collision_material());
	// Deleted last, because the comparison above still asks the tree for its material.
	memdelete(tree);
}

TEST_F(ShapeTest, WithoutAServerShapeNothingReachesTheServer) {
	ObjectTypeDB::register_type<shapetest::ShapeWithoutServerShape>();
	// Opened before the shape is made, since the constructor itself files the first report.
	ReportCapture reports;
	{
		// The block makes the shape end before the record is checked, so the check covers its
		// destruction too.
		Ref<shapetest::ShapeWithoutServerShape> shape = memnew(shapetest::ShapeWithoutServerShape);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Constructor must not be called!");
		EXPECT_EQ(reports.last().function, "Shape");
		EXPECT_EQ(reports.last().file, "scene/resources/shape.cpp");
		EXPECT_FALSE(shape->get_rid().is_valid());
		// The send is refused with a report of its own, which takes the count from 1 to 2.
		shape->send(1.0);
		EXPECT_EQ(reports.count(), 2u);
	}
	EXPECT_TRUE(rec().calls.empty()); // not even the free

	// With no physics server at all, in a child: the shapes report and stay whole.
	EXPECT_IN_FRESH_PROCESS({
		retire_physics_double();
		ASSERT_EQ(PhysicsServer::get_singleton(), nullptr);
		ReportCapture child_reports;
		Ref<BoxShape> box = memnew(BoxShape);
		EXPECT_FALSE(box->get_rid().is_valid());
		box->set_extents(Vector3(2, 2, 2));
		EXPECT_EQ(box->get_extents(), Vector3(2, 2, 2));
		Ref<ConcavePolygonShape> concave = memnew(ConcavePolygonShape);
		EXPECT_EQ(concave->get_faces().size(), 0);
		concave->set_faces(vector3_array({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) }));
		EXPECT_EQ(concave->get("data").get_type(), Variant::NIL);
		EXPECT_GE(child_reports.count(), 6u);
	});
}

// Over the software physics server, in a process of its own.
TEST_F(ShapeTest, RoundTripsThroughThePhysicsServerAndTheFormats) {
	EXPECT_IN_FRESH_PROCESS({
		retire_physics_double();
		PhysicsServerSW *physics = memnew(PhysicsServerSW);
		physics->init();
		ASSERT_EQ(PhysicsServer::get_singleton(), physics);
		TempFolder folder("shape-forms");
		TestGlobals globals(folder.str());
		ReportCapture reports;

		DVector<Vector3> soup = vector3_array({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0) });
		Ref<ConcavePolygonShape> concave = memnew(ConcavePolygonShape);
		concave->set_faces(soup);
		EXPECT_EQ(text_of(concave->get_faces()), text_of(soup));
		EXPECT_EQ(concave->_gen_debug_mesh_lines().size(), 10);

		Ref<PlaneShape> plane = memnew(PlaneShape);
		plane->set_plane(Plane(0, 0, 1, -2));
		Ref<BoxShape> box = memnew(BoxShape);
		box->set_extents(Vector3(0.5, 2, 3));
		Ref<CapsuleShape> capsule = memnew(CapsuleShape);
		capsule->set_radius(0.25);
		capsule->set_height(4);
		Ref<SphereShape> sphere = memnew(SphereShape);
		sphere->set_radius(3.5);
		Ref<RayShape> ray = memnew(RayShape);
		ray->set_length(7);
		Ref<ConvexPolygonShape> convex = memnew(ConvexPolygonShape);
		DVector<Vector3> cloud;
		for (int i = 0; i < 8; i++)
			cloud.push_back(Vector3(i & 1 ? 1 : -1, i & 2 ? 2 : -2, i & 4 ? 3 : -3));
		convex->set_points(cloud);
		EXPECT_EQ(text_of(physics->shape_get_data(convex->get_rid())).empty(), false);

		struct Stored {
			// Holds a counted reference, so the capsule can stand in two rows, one for each of its
			// properties.
			Ref<Shape> shape;
			const char *property;
		};
		const Stored stored[] = { { concave, "data" }, { plane, "plane" }, { box, "extents" }, { capsule, "radius" },
			{ capsule, "height" }, { sphere, "radius" }, { ray, "length" }, { convex, "points" } };
		for (const Stored &s : stored) {
			// Text is written as tres and binary as shp. File names come from the class, so the
			// second capsule row writes over the files of the first.
			for (const char *extension : { "tres", "shp" }) {
				String file = String("res://") + s.shape->get_type() + "." + extension;
				SCOPED_TRACE(file.utf8().get_data());
				ASSERT_EQ(ResourceSaver::save(file, s.shape), OK);
				// The last argument asks for a load that bypasses the resource cache. A cached
				// result could be the saved object itself, and the comparison of RIDs below would
				// then fail.
				Ref<Shape> loaded = ResourceLoader::load(file, "", true);
				ASSERT_TRUE(loaded.is_valid());
				EXPECT_EQ(loaded->get_type(), s.shape->get_type());
				EXPECT_NE(loaded->get_rid(), s.shape->get_rid());
				EXPECT_EQ(text_of(loaded->get(s.property)), text_of(s.shape->get(s.property)));
				// Equal properties would not show that the loaded shape told the server about
				// them, so the data held there for both RIDs is compared as well.
				EXPECT_EQ(text_of(physics->shape_get_data(loaded->get_rid())), text_of(physics->shape_get_data(s.shape->get_rid())));
			}
		}
		EXPECT_TRUE(reports.empty()) << reports.last().error;
	});
}

// The script reads one cloud per line, three numbers per point, and prints one line per cloud with
// the ascending indices of its hull vertices. The order of the lines is all that ties a result to
// its cloud.
const char *SCIPY_HULL = R"PY(
import sys
import numpy as np
from scipy.spatial import ConvexHull
out = []
for line in open(sys.argv[1]):
    values = [float(v) for v in line.split()]
    points = np.array(values, dtype=np.float64).reshape(-1, 3)
    out.append(" ".join(str(i) for i in sorted(ConvexHull(points).vertices)))
print("\n".join(out))
)PY";

TEST_F(ShapeTest, ConvexOutlineHullMatchesScipy) {
	TempFolder tmp("convex-hull");
	// The fixed seed gives the same clouds on every run, so a failure can be repeated.
	std::mt19937 rng(20261228);
	std::uniform_real_distribution<float> coordinate(-10, 10);
	std::vector<std::vector<Vector3>> clouds;
	std::ostringstream data;
	data.precision(17); // the floats' exact values, which Python reads back unchanged
	for (int c = 0; c < 20; c++) {
		// The sizes run from 4, the fewest points that can enclose a volume, to 4 + 19 * 7 = 137.
		int count = 4 + c * 7;
		std::vector<Vector3> cloud;
		for (int i = 0; i < count; i++) {
			Vector3 p(coordinate(rng), coordinate(rng), coordinate(rng));
			// Even clouds keep their points spread through a cube, so some can lie inside the
			// hull; odd clouds leave none inside.
			if (c % 2)
				p = p.normalized() * 5; // points on a sphere: every one on the hull
			cloud.push_back(p);
			data << (double)p.x << " " << (double)p.y << " " << (double)p.z << " ";
		}
		data << "\n";
		clouds.push_back(cloud);
	}
	tmp.write("check.py", SCIPY_HULL);
	tmp.write("clouds.txt", data.str());
	// The output serves twice: as the text to parse and as the failure message when the script
	// ends with an error.
	const PeerResult peer = run_peer_merged({ "/usr/bin/python3", tmp.at("check.py"), tmp.at("clouds.txt") });
	const std::string &out = peer.out;
	ASSERT_EQ(peer.exit_code, 0) << out;

	std::istringstream lines(out);
	Ref<ConvexPolygonShape> convex = memnew(ConvexPolygonShape);
	for (size_t c = 0; c < clouds.size(); c++) {
		SCOPED_TRACE(c);
		std::string line;
		// Exactly one line is taken for each cloud, which keeps results and clouds in step; too
		// few lines stop the test.
		ASSERT_TRUE((bool)std::getline(lines, line));
		std::set<int> expected;
		std::istringstream ids(line);
		int id;
		while (ids >> id)
			expected.insert(id);

		// The test's floats, read back by Python as the same values.
		DVector<Vector3> points;
		for (const Vector3 &p : clouds[c])
			points.push_back(p);
		convex->set_points(points);
		// The hull vertices are gathered from the ends of the outline's lines and turned back into
		// indices of the cloud. A vertex ends several lines, so a set is needed.
		std::set<int> hull;
		Vector<Vector3> outline = convex->_gen_debug_mesh_lines();
		ASSERT_GT(outline.size(), 0);
		for (int i = 0; i < outline.size(); i++) {
			int found = -1;
			for (size_t k = 0; k < clouds[c].size(); k++) {
				// The exact comparison works only because the outline repeats input points
				// unchanged. A point computed anew would match nothing and stop the test at the -1
				// check.
				if (clouds[c][k] == outline[i])
					found = (int)k;
			}
			ASSERT_NE(found, -1);
			hull.insert(found);
		}
		EXPECT_EQ(hull, expected);
	}
}

} // namespace
