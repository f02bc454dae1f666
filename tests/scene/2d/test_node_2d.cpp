// Node2D: local round trips with the lazily decomposed matrix, the global
// setters under rotated and scaled parents (and the refusals under singular
// ones), local moves, look_at, relative transforms, z, the editing hooks, the
// server calls of each change, and a scene file of Node2D children.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/io/resource_loader.h"
#include "scene/resources/packed_scene.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

using Node2DTest = CanvasFixture;

void expect_near(const Vector2 &p_got, const Vector2 &p_want, const char *p_what = "") {
	EXPECT_NEAR(p_got.x, p_want.x, 1e-4) << p_what;
	EXPECT_NEAR(p_got.y, p_want.y, 1e-4) << p_what;
}

void expect_near(const Matrix32 &p_got, const Matrix32 &p_want, const char *p_what = "") {
	for (int i = 0; i < 3; i++)
		expect_near(p_got.elements[i], p_want.elements[i], p_what);
}

} // namespace

TEST_F(Node2DTest, LocalRoundTripsAndTheStaleCache) {
	Node2D *n = memnew(Node2D);
	EXPECT_EQ(n->get_transform(), Matrix32());
	s->clear_calls();
	n->set_pos(Vector2(3, 4));
	n->set_rot(7.0);
	EXPECT_FLOAT_EQ(n->get_rot(), 7.0f); // never wrapped
	n->set_scale(Vector2(0, 2));
	EXPECT_EQ(n->get_scale(), Vector2(0.00001, 2));
	EXPECT_NEAR(n->get_transform().elements[0].length(), 0.00001, 1e-9);
	EXPECT_EQ(calls_of("canvas_item_set_transform").size(), 3u); // outside the tree too
	n->set_scale(Vector2(1, 1));
	Matrix32 r;
	r.elements[0] = Vector2(std::cos(7.0), -std::sin(7.0));
	r.elements[1] = Vector2(std::sin(7.0), std::cos(7.0));
	r.elements[2] = Vector2(3, 4);
	expect_near(n->get_transform(), r, "built from the parts");
	n->set_transform(n->get_transform());
	EXPECT_NEAR(n->get_rot(), 7.0 - 2 * Math_PI, 1e-5);

	Matrix32 mirrored;
	mirrored.elements[0] = Vector2(-1, 0);
	n->set_transform(mirrored);
	EXPECT_EQ(n->get_transform(), mirrored); // kept until a part is set
	EXPECT_EQ(n->get_scale(), Vector2(1, 1));
	EXPECT_EQ(n->get_rot(), 0);
	n->set_pos(Vector2(5, 0));
	EXPECT_EQ(n->get_transform(), Matrix32(0, Vector2(5, 0))); // the mirroring is gone

	n->set_rotd(90);
	EXPECT_NEAR(n->get_rot(), Math_PI / 2, 1e-6);
	EXPECT_NEAR(n->get_rotd(), 90, 1e-4);
	n->rotate(Math_PI / 2);
	n->translate(Vector2(1, 1));
	n->scale(Vector2(3, 0));
	EXPECT_NEAR(n->get_rot(), Math_PI, 1e-6);
	EXPECT_EQ(n->get_pos(), Vector2(6, 1));
	EXPECT_EQ(n->get_scale(), Vector2(3, 0.00001));
	EXPECT_EQ(n->get_item_rect(), Rect2(-32, -32, 64, 64));
	memdelete(n);
}

TEST_F(Node2DTest, GlobalSettersUnderRotatedAndScaledParents) {
	Node2D *p = memnew(Node2D);
	Node2D *c = memnew(Node2D);
	p->add_child(c);
	root()->add_child(p);
	p->set_pos(Vector2(10, 0));
	p->set_rot(Math_PI / 2);
	p->set_scale(Vector2(2, 2));
	c->set_global_pos(Vector2(10, 4));
	expect_near(c->get_global_pos(), Vector2(10, 4), "pos");
	c->set_global_rot(1.0);
	EXPECT_NEAR(c->get_global_rot(), 1.0, 1e-5);
	EXPECT_NEAR(c->get_rot(), 1.0 - Math_PI / 2, 1e-5);
	c->set_global_scale(Vector2(6, 1));
	expect_near(c->get_global_scale(), Vector2(6, 1), "scale");
	expect_near(c->get_scale(), Vector2(3, 0.5), "local scale");
	Matrix32 want(0.3, Vector2(-7, 2));
	c->set_global_transform(want);
	expect_near(c->get_global_transform(), want, "transform");
	c->global_translate(Vector2(1, 1));
	expect_near(c->get_global_pos(), Vector2(-6, 3), "translated");
	c->set_global_rotd(45);
	EXPECT_NEAR(c->get_global_rotd(), 45, 1e-3);

	c->set_as_toplevel(true); // no parent item: the global setters set the local parts
	c->set_global_pos(Vector2(1, 2));
	EXPECT_EQ(c->get_pos(), Vector2(1, 2));
	memdelete(p);
}

// The mend: a parent that maps everything onto a line has no inverse.
TEST_F(Node2DTest, SingularParentsAreRefused) {
	Node2D *p = memnew(Node2D);
	Node2D *c = memnew(Node2D);
	p->add_child(c);
	root()->add_child(p);
	c->set_pos(Vector2(1, 1));
	Matrix32 flat;
	flat.elements[1] = Vector2();
	p->set_transform(flat);
	Array state;
	state.push_back(Vector2());
	state.push_back(0.0);
	state.push_back(Vector2(0, 1));
	ReportCapture reports;
	Matrix32 before = c->get_transform();
	c->set_global_transform(Matrix32(0, Vector2(3, 3)));
	c->set_global_scale(Vector2(2, 2));
	EXPECT_EQ(c->get_transform(), before);
	p->edit_set_state(state); // a zero scale kept as given
	c->set_global_scale(Vector2(2, 2));
	EXPECT_EQ(c->get_transform(), before);
	EXPECT_TRUE(std::isfinite(c->get_global_transform().elements[0].x));
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' parent.basis_determinant() == 0 ' is true.", "Condition ' parent_scale.x == 0 || parent_scale.y == 0 ' is true.", "Condition ' parent_scale.x == 0 || parent_scale.y == 0 ' is true." }));
	memdelete(p);
}

TEST_F(Node2DTest, LocalMovesLookAtAndRelativeTransforms) {
	struct Row {
		const char *what;
		float rot;
		Vector2 scale;
		bool y;
		bool scaled;
		Vector2 moved;
	};
	const Row rows[] = {
		{ "x unscaled", 0, Vector2(2, 2), false, false, Vector2(10, 0) },
		{ "x scaled", 0, Vector2(2, 2), false, true, Vector2(20, 0) },
		{ "y scaled", 0, Vector2(2, 3), true, true, Vector2(0, 30) },
		{ "x rotated", Math_PI / 2, Vector2(1, 1), false, false, Vector2(0, -10) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Node2D *n = memnew(Node2D);
		n->set_rot(row.rot);
		n->set_scale(row.scale);
		if (row.y)
			n->move_y(10, row.scaled);
		else
			n->move_x(10, row.scaled);
		expect_near(n->get_pos(), row.moved);
		memdelete(n);
	}
	Node2D *n = memnew(Node2D);
	n->look_at(Vector2(5, 0));
	EXPECT_NEAR(n->get_rot(), Math_PI / 2, 1e-6);
	EXPECT_NEAR(n->get_angle_to(Vector2(5, 0)), 0, 1e-6);

	Node2D *a = memnew(Node2D);
	Node2D *b = memnew(Node2D);
	Node *plain = memnew(Node);
	a->add_child(b);
	b->add_child(n);
	a->set_pos(Vector2(1, 0));
	b->set_pos(Vector2(0, 2));
	EXPECT_EQ(n->get_relative_transform_to_parent(n), Matrix32());
	EXPECT_EQ(n->get_relative_transform_to_parent(b), n->get_transform());
	expect_near(n->get_relative_transform_to_parent(a), b->get_transform() * n->get_transform());
	plain->add_child(a);
	Node *elsewhere = memnew(Node);
	ReportCapture reports;
	EXPECT_EQ(a->get_relative_transform_to_parent(elsewhere), Matrix32()); // through a plain parent
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !parent_2d ' is true. returned: Matrix32()" }));
	memdelete(elsewhere);
	memdelete(plain);
}

TEST_F(Node2DTest, ZOrderAndItsServerCalls) {
	Node2D *n = memnew(Node2D);
	Variant ci = n->get_canvas_item();
	s->clear_calls();
	ReportCapture reports;
	n->set_z(-4096);
	n->set_z(4096);
	n->set_z(4097);
	n->set_z(-4097);
	n->set_z(3);
	n->set_z(3);
	n->set_z_as_relative(true);
	n->set_z_as_relative(false);
	EXPECT_EQ(n->get_z(), 3);
	EXPECT_EQ(calls_of("canvas_item_set_z"), (std::vector<std::vector<Variant>>{ { ci, -4096 }, { ci, 4096 }, { ci, 3 }, { ci, 3 } }));
	EXPECT_EQ(calls_of("canvas_item_set_z_as_relative_to_parent"), (std::vector<std::vector<Variant>>{ { ci, false } }));
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' p_z>VisualServer::CANVAS_ITEM_Z_MAX ' is true.", "Condition ' p_z<VisualServer::CANVAS_ITEM_Z_MIN ' is true." }));
	memdelete(n);
}

TEST_F(Node2DTest, EditingHooks) {
	Node2D *n = memnew(Node2D);
	n->set_pos(Vector2(1, 2));
	n->set_rot(0.5);
	n->set_scale(Vector2(3, 4));
	Array state = n->edit_get_state();
	ASSERT_EQ(state.size(), 3);
	EXPECT_EQ(Vector2(state[0]), Vector2(1, 2));
	EXPECT_FLOAT_EQ(float(state[1]), 0.5f);
	EXPECT_EQ(Vector2(state[2]), Vector2(3, 4));
	ReportCapture reports;
	Array two;
	two.push_back(Vector2());
	two.push_back(0);
	n->edit_set_state(two);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' state.size() != 3 ' is true." }));
	EXPECT_EQ(n->get_pos(), Vector2(1, 2));
	n->edit_rotate(0.25);
	EXPECT_FLOAT_EQ(n->get_rot(), 0.75f);

	Node2D *fit = memnew(Node2D);
	fit->edit_set_rect(Rect2(0, 0, 128, 32)); // the default item rect (-32, -32, 64, 64)
	EXPECT_EQ(fit->get_scale(), Vector2(2, 0.5));
	EXPECT_EQ(fit->get_pos(), Vector2(64, 16));
	EXPECT_FALSE(fit->edit_has_pivot());
	EXPECT_EQ(fit->edit_get_pivot(), Point2());
	memdelete(fit);
	memdelete(n);
}

TEST_F(Node2DTest, ASceneOfNode2DChildren) {
	TempFolder tmp("tarvo-node2d");
	tmp.make_dir("project");
	const char *env = getenv("TARVO_SOURCE_DIR");
	std::string source = std::string(env && *env ? env : ".") + "/tests/scene/2d/node_2d_scene/node_2d_scene.tscn";
	std::filesystem::copy_file(source, tmp.at("project/node_2d_scene.tscn"));
	TestGlobals globals(tmp.str("project"));
	Ref<PackedScene> scene = ResourceLoader::load("res://node_2d_scene.tscn", "", true);
	ASSERT_TRUE(scene.is_valid());
	Node *main = scene->instance();
	ASSERT_NE(main, nullptr);
	root()->add_child(main);
	frame();
	Node2D *arm = main->get_node(NodePath("Arm"))->cast_to<Node2D>();
	Node2D *hand = main->get_node(NodePath("Arm/Hand"))->cast_to<Node2D>();
	ASSERT_NE(hand, nullptr);
	expect_near(arm->get_global_pos(), Vector2(120, 10), "arm");
	expect_near(hand->get_global_pos(), Vector2(120, 8), "hand"); // +x turned to -y, scaled by 2
	EXPECT_NEAR(hand->get_global_rotd(), 90, 1e-3);
	EXPECT_EQ(arm->get_z(), 3);
	EXPECT_FALSE(hand->is_z_relative());
	memdelete(main);
}

TEST_F(Node2DTest, PropertiesAndDeprecatedNames) {
	Node2D *n = memnew(Node2D);
	List<PropertyInfo> list;
	n->get_property_list(&list);
	bool found = false;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == "transform/scale") {
			found = true;
			EXPECT_EQ(E->get().usage, PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONONE);
		}
		if (E->get().name == "z/z") {
			EXPECT_EQ(E->get().hint_string, "-4096,4096,1");
		}
	}
	EXPECT_TRUE(found);
	ReportCapture reports;
	n->call("_set_rotd", 90.0);
	EXPECT_NEAR(float(n->call("_get_rotd")), 90, 1e-4);
	n->call("_get_rotd");
	ASSERT_EQ(reports.count(), 3u);
	EXPECT_EQ(reports.reports[0].type, ERR_HANDLER_WARNING);
	EXPECT_EQ(reports.texts()[2], "Deprecated method Node2D._get_rotd(): This method was renamed to get_rotd. Please adapt your code accordingly, as the old method will be obsoleted.");
	n->set("transform/rot", 180.0);
	EXPECT_NEAR(n->get_rot(), Math_PI, 1e-6);
	memdelete(n);
}
