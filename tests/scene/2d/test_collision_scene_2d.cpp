// A static body with two collision shape nodes and a collision polygon node,
// built under the editor hint, saved as scene text and loaded again: the
// stored "shapes/" keys, shape indices and "shape_range" come back the same,
// in a running tree (the body's own list) and under the editor hint (rebuilt
// from the children).
#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/2d/collision_polygon_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/servers/binding_check.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

/* The body's stored shape keys with their values, as text. */
std::vector<std::string> stored_shapes(Object *p_body) {
	std::vector<std::string> out;
	List<PropertyInfo> list;
	p_body->get_property_list(&list);
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		String name = E->get().name;
		if (!name.begins_with("shapes/"))
			continue;
		Variant v = p_body->get(name);
		if (v.get_type() == Variant::MATRIX32) {
			Matrix32 m = v;
			for (int i = 0; i < 3; i++)
				m.elements[i] += Vector2(); // -0 reads as 0
			v = m;
		}
		Object *obj = v;
		String text = v.get_type() == Variant::OBJECT ? String(obj ? obj->get_type() : "null") : String(v);
		out.push_back(std::string(name.utf8().get_data()) + "=" + text.utf8().get_data());
	}
	return out;
}

Node *build_scene() {
	StaticBody2D *body = memnew(StaticBody2D);
	body->set_name("Floor");
	body->set_friction(0.5);
	body->set_collision_mask(6);
	CollisionShape2D *box = memnew(CollisionShape2D);
	box->set_name("Box");
	CollisionShape2D *ball = memnew(CollisionShape2D);
	ball->set_name("Ball");
	CollisionPolygon2D *ramp = memnew(CollisionPolygon2D);
	ramp->set_name("Ramp");
	for (Node *n : std::initializer_list<Node *>{ box, ball, ramp }) {
		body->add_child(n);
		n->set_owner(body);
	}
	return body;
}

/* Gives the nodes their shapes; under the editor hint each edit rebuilds. */
void fill_scene(Node *p_body) {
	CollisionShape2D *box = p_body->get_node(NodePath("Box"))->cast_to<CollisionShape2D>();
	CollisionShape2D *ball = p_body->get_node(NodePath("Ball"))->cast_to<CollisionShape2D>();
	CollisionPolygon2D *ramp = p_body->get_node(NodePath("Ramp"))->cast_to<CollisionPolygon2D>();
	Ref<RectangleShape2D> rect = memnew(RectangleShape2D);
	rect->set_extents(Vector2(100, 10));
	box->set_shape(rect);
	Ref<CircleShape2D> circle = memnew(CircleShape2D);
	circle->set_radius(8);
	ball->set_shape(circle);
	ball->set_trigger(true);
	ball->set_pos(Vector2(0, -30));
	Vector<Vector2> l;
	for (const Vector2 &p : { Vector2(0, 0), Vector2(40, 0), Vector2(40, 10), Vector2(10, 10), Vector2(10, 40), Vector2(0, 40) })
		l.push_back(p);
	ramp->set_polygon(l);
	ramp->set_pos(Vector2(50, 0));
}

class CollisionScene2DTest : public CanvasFixture {
protected:
	void TearDown() override {
		tree->set_editor_hint(false);
		CanvasFixture::TearDown();
	}
};

} // namespace

TEST_F(CollisionScene2DTest, SavedAndLoadedWithTheSameShapeKeys) {
	TempFolder tmp("tarvo-collision-scene");
	tmp.make_dir("project");
	TestGlobals globals(tmp.str("project"));

	tree->set_editor_hint(true);
	Node *made = build_scene();
	root()->add_child(made);
	fill_scene(made);
	StaticBody2D *body = made->cast_to<StaticBody2D>();
	int count = body->get_shape_count();
	ASSERT_GE(count, 4); // box, ball and two or more pieces of the L
	std::vector<std::string> keys = stored_shapes(body);
	ASSERT_EQ(keys.size(), size_t(count) * 3);
	EXPECT_EQ(keys[0], "shapes/0/shape=RectangleShape2D");
	EXPECT_EQ(keys[5], "shapes/1/trigger=True");
	Vector2 range = made->get_node(NodePath("Ramp"))->get("shape_range");
	EXPECT_EQ(range, Vector2(2, count - 1));

	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(made), OK);
	ASSERT_EQ(ResourceSaver::save("res://floor.tscn", packed), OK);
	root()->remove_child(made);
	memdelete(made);
	std::string text = tmp.read("project/floor.tscn");
	EXPECT_NE(text.find("shapes/0/shape = SubResource"), std::string::npos) << text;
	EXPECT_NE(text.find("shape_range = Vector2( 2, " + std::to_string(count - 1) + " )"), std::string::npos) << text;
	EXPECT_NE(text.find("_update_shape_index = 1"), std::string::npos) << text;

	// Running: the body takes its stored list; the nodes only know their indices.
	tree->set_editor_hint(false);
	{
		ReportCapture reports;
		Ref<PackedScene> loaded = ResourceLoader::load("res://floor.tscn", "", true);
		ASSERT_TRUE(loaded.is_valid());
		Node *running = loaded->instance(false);
		ASSERT_NE(running, nullptr);
		root()->add_child(running);
		StaticBody2D *b = running->cast_to<StaticBody2D>();
		EXPECT_EQ(stored_shapes(b), keys);
		EXPECT_FLOAT_EQ(b->get_friction(), 0.5);
		EXPECT_EQ(b->get_collision_mask(), 6u);
		EXPECT_EQ(Vector2(running->get_node(NodePath("Ramp"))->get("shape_range")), range);
		EXPECT_EQ(running->get_node(NodePath("Ball"))->cast_to<CollisionShape2D>()->get_collision_object_shape_index(), 1);
		EXPECT_EQ(b->get_shape_transform(1), Matrix32(0, Vector2(0, -30)));

		Ref<PackedScene> again = memnew(PackedScene);
		ASSERT_EQ(again->pack(running), OK);
		ASSERT_EQ(ResourceSaver::save("res://again.tscn", again), OK);
		// Saved again: the same text, but for the shape nodes' z, which a
		// running tree raises above everything.
		std::string again_text = tmp.read("project/again.tscn");
		const std::string raised = "z/z = 4095\nz/relative = false\n";
		for (size_t at; (at = again_text.find(raised)) != std::string::npos;)
			again_text.erase(at, raised.size());
		EXPECT_EQ(again_text, text);
		memdelete(running);
		EXPECT_TRUE(reports.empty());
	}

	// Under the editor hint an edit rebuilds the same list from the children.
	tree->set_editor_hint(true);
	Ref<PackedScene> loaded = ResourceLoader::load("res://floor.tscn", "", true);
	Node *editing = loaded->instance(false);
	root()->add_child(editing);
	StaticBody2D *b = editing->cast_to<StaticBody2D>();
	b->add_shape(Ref<CircleShape2D>(memnew(CircleShape2D))); // not a child's: dropped
	editing->get_node(NodePath("Box"))->cast_to<CollisionShape2D>()->set_trigger(false);
	EXPECT_EQ(b->get_shape_count(), count);
	std::vector<std::string> rebuilt = stored_shapes(b);
	EXPECT_EQ(rebuilt, keys);
	memdelete(editing);
}
