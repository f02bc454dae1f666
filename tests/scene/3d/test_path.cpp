// Path and PathFollow: followers loaded from a scene file on a straight, a
// circular, a tilted and a vertical curve, placed by offset and rotation mode
// and checked against Curve3D's own samples; the path's curve connection; the
// zero-length curve and travel along the up axis; the dynamic properties.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/message_queue.h"
#include "scene/3d/path.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

class PathSceneTest : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;
	TempFolder tmp{ "tarvo-path" };
	TestGlobals *globals = nullptr;
	Node *main = nullptr;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		tree = memnew(SceneTree);
		tree->init();
		tree->get_root()->set_world(Ref<World>(memnew(World)));

		tmp.make_dir("project");
		const char *env = getenv("TARVO_SOURCE_DIR");
		std::string source = std::string(env && *env ? env : ".") + "/tests/scene/3d/path_scene/path_scene.tscn";
		std::filesystem::copy_file(source, tmp.at("project/path_scene.tscn"));
		globals = new TestGlobals(tmp.str("project"));
		Ref<PackedScene> scene = ResourceLoader::load("res://path_scene.tscn", "", true);
		ASSERT_TRUE(scene.is_valid());
		main = scene->instance();
		ASSERT_NE(main, nullptr);
		tree->get_root()->add_child(main);
	}
	void TearDown() override {
		if (main) {
			tree->get_root()->remove_child(main);
			memdelete(main);
		}
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		delete globals;
		if (own_queue)
			memdelete(own_queue);
	}
	PathFollow *rider(const char *p_path) {
		Node *n = main->get_node(NodePath(String(p_path) + "/Rider"));
		return n ? n->cast_to<PathFollow>() : nullptr;
	}
	Ref<Curve3D> curve(const char *p_path) { return main->get_node(NodePath(p_path))->cast_to<Path>()->get_curve(); }
};

void expect_near(const Vector3 &p_got, const Vector3 &p_want, float p_tol = 1e-4) {
	EXPECT_NEAR(p_got.x, p_want.x, p_tol);
	EXPECT_NEAR(p_got.y, p_want.y, p_tol);
	EXPECT_NEAR(p_got.z, p_want.z, p_tol);
}

void expect_orthonormal(const Matrix3 &p_basis) {
	for (int i = 0; i < 3; i++) {
		Vector3 a = p_basis.get_axis(i);
		EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z)) << i;
		EXPECT_NEAR(a.length(), 1, 1e-5) << i;
		EXPECT_NEAR(a.dot(p_basis.get_axis((i + 1) % 3)), 0, 1e-5) << i;
	}
	EXPECT_NEAR(p_basis.determinant(), 1, 1e-4);
}

/* The transform a follower at distance p_at (already wrapped) should have, made
 * from the curve's samples: -Z along the travel, the up hint turned by the tilt
 * about the travel, X and Y completing a right-handed frame. */
Transform expected(const Ref<Curve3D> &p_curve, float p_at, float p_lookahead, bool p_cubic, PathFollow::RotationMode p_mode) {
	Vector3 pos = p_curve->interpolate_baked(p_at, p_cubic);
	Transform t; // the identity the test starts each follower from
	t.origin = pos;
	if (p_mode == PathFollow::ROTATION_NONE)
		return t;
	Vector3 travel = p_curve->interpolate_baked(p_at + p_lookahead, p_cubic) - pos;
	if (p_mode == PathFollow::ROTATION_Y)
		travel.y = 0;
	if (travel.length() < 1e-5)
		return t; // nothing ahead: the facing it had
	Vector3 z = -travel.normalized();
	Vector3 up(0, 1, 0);
	if (p_mode == PathFollow::ROTATION_XYZ)
		up = Quat(z, p_curve->interpolate_baked_tilt(p_at)).xform(up);
	Vector3 x = up.cross(z).normalized();
	Vector3 y = z.cross(x);
	t.basis.set_axis(0, x);
	t.basis.set_axis(1, y);
	t.basis.set_axis(2, z);
	return t;
}

} // namespace

TEST_F(PathSceneTest, FollowersMatchTheCurveSamplesForEachOffsetAndMode) {
	ReportCapture reports;
	const float quarter = curve("Circle")->get_baked_length() / 4;
	const struct {
		const char *path;
		float offset;
		bool loop;
		PathFollow::RotationMode mode;
		float at; // where the follower stands on a curve of length exactly 10 (the circle: as given)
	} rows[] = {
		{ "Straight", 4, true, PathFollow::ROTATION_XYZ, 4 },
		{ "Straight", 12, true, PathFollow::ROTATION_XY, 2 },
		{ "Straight", -3, true, PathFollow::ROTATION_Y, 7 },
		{ "Straight", -3, false, PathFollow::ROTATION_XYZ, -3 }, // sampled at the first point
		{ "Straight", 6, true, PathFollow::ROTATION_NONE, 6 },
		{ "Circle", quarter * 0.5f, true, PathFollow::ROTATION_XYZ, quarter * 0.5f },
		{ "Circle", quarter * 5.5f, true, PathFollow::ROTATION_XY, quarter * 1.5f },
		{ "Circle", -quarter, true, PathFollow::ROTATION_Y, quarter * 3 },
		{ "Circle", quarter * 2, false, PathFollow::ROTATION_XYZ, quarter * 2 },
		{ "Tilted", 3, true, PathFollow::ROTATION_XYZ, 3 },
		{ "Tilted", 13, true, PathFollow::ROTATION_XYZ, 3 },
		{ "Tilted", 5, true, PathFollow::ROTATION_XY, 5 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::string(row.path) + " " + std::to_string(row.offset) + " mode " + std::to_string(row.mode));
		PathFollow *f = rider(row.path);
		ASSERT_NE(f, nullptr);
		f->set_loop(row.loop);
		f->set_transform(Transform());
		f->set_rotation_mode(row.mode);
		f->set_offset(row.offset);
		EXPECT_EQ(f->get_offset(), row.offset);
		// The baked polyline is a little shorter than the curve: wrap by its length.
		Ref<Curve3D> c = curve(row.path);
		float length = c->get_baked_length();
		float at = row.loop ? std::fmod(std::fmod(row.offset, length) + length, length) : row.offset;
		EXPECT_NEAR(at, row.at, 0.02);
		Transform want = expected(c, at, f->get_lookahead(), f->get_cubic_interpolation(), row.mode);
		Transform got = f->get_transform();
		expect_near(got.origin, want.origin, 1e-4);
		for (int i = 0; i < 3; i++)
			expect_near(got.basis.get_axis(i), want.basis.get_axis(i), 1e-4);
		expect_orthonormal(got.basis);
	}
	// The straight curve's samples are its points; the circle's lie on its circle.
	expect_near(rider("Straight")->get_transform().origin, Vector3(6, 0, 0), 0.01);
	rider("Circle")->set_offset(quarter);
	EXPECT_NEAR(rider("Circle")->get_transform().origin.length(), 5, 0.01);
	// A tilt of 0.5 rad about the travel (-Z) turns the Y axis towards +X
	// (the engine's axis-angle matrices turn clockwise about the axis).
	rider("Tilted")->set_rotation_mode(PathFollow::ROTATION_XYZ);
	rider("Tilted")->set_offset(3);
	expect_near(rider("Tilted")->get_transform().basis.get_axis(1), Vector3(std::sin(0.5f), std::cos(0.5f), 0), 1e-4);
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}

TEST_F(PathSceneTest, OffsetsShiftAlongTheFollowersOwnAxes) {
	PathFollow *f = rider("Straight");
	f->set_rotation_mode(PathFollow::ROTATION_XY);
	f->set_offset(5);
	f->set_h_offset(1);
	f->set_v_offset(2);
	// Facing +X: its X axis is +Z of the path, its Y axis is up.
	expect_near(f->get_transform().origin, Vector3(5, 2, 1), 0.01);
	f->set_unit_offset(0.25);
	EXPECT_NEAR(f->get_offset(), 0.25 * curve("Straight")->get_baked_length(), 1e-5);
	EXPECT_NEAR(f->get_unit_offset(), 0.25, 1e-6);
	// ROTATION_NONE keeps a rotation set by a script and shifts along its axes.
	f->set_rotation_mode(PathFollow::ROTATION_NONE);
	Matrix3 turned(Vector3(0, 1, 0), Math_PI / 2);
	f->set_transform(Transform(turned, Vector3()));
	f->set_offset(5);
	expect_near(f->get_transform().origin, Vector3(5, 0, 0) + turned.get_axis(0) + turned.get_axis(1) * 2, 0.01);
	for (int i = 0; i < 3; i++)
		expect_near(f->get_transform().basis.get_axis(i), turned.get_axis(i));
}

TEST_F(PathSceneTest, AZeroLengthCurveKeepsTheFollowerFinite) {
	ReportCapture reports;
	PathFollow *f = rider("Point");
	ASSERT_TRUE(f->has_loop());
	EXPECT_EQ(curve("Point")->get_baked_length(), 0);
	for (float offset : { 3.0f, 0.0f, -2.0f }) {
		SCOPED_TRACE(offset);
		f->set_offset(offset);
		Transform t = f->get_transform();
		expect_near(t.origin, Vector3(3, 4, 5));
		expect_orthonormal(t.basis);
	}
	// Nothing to scale by: the unit offset changes nothing and reads 0.
	f->set_unit_offset(0.5);
	EXPECT_EQ(f->get_offset(), -2.0f);
	EXPECT_EQ(f->get_unit_offset(), 0.0f);
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}

TEST_F(PathSceneTest, TravelAlongTheUpAxisKeepsARotation) {
	for (PathFollow::RotationMode mode : { PathFollow::ROTATION_XY, PathFollow::ROTATION_XYZ }) {
		for (float offset : { 2.0f, 8.0f }) {
			SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(offset));
			PathFollow *f = rider("Vertical");
			f->set_rotation_mode(mode);
			f->set_offset(offset);
			Transform t = f->get_transform();
			expect_near(t.origin, Vector3(0, offset, 0), 0.01);
			expect_orthonormal(t.basis);
			expect_near(-t.basis.get_axis(2), Vector3(0, 1, 0));
		}
	}
	// Going down: the same with the travel reversed.
	Ref<Curve3D> c = curve("Vertical");
	c->set_point_pos(1, Vector3(0, -10, 0));
	PathFollow *f = rider("Vertical");
	f->set_offset(4);
	expect_orthonormal(f->get_transform().basis);
	expect_near(-f->get_transform().basis.get_axis(2), Vector3(0, -1, 0));
	// ROTATION_Y finds nothing horizontal and keeps the facing it had.
	Matrix3 before = f->get_transform().basis;
	f->set_rotation_mode(PathFollow::ROTATION_Y);
	f->set_offset(5);
	for (int i = 0; i < 3; i++)
		expect_near(f->get_transform().basis.get_axis(i), before.get_axis(i));
}

TEST_F(PathSceneTest, PathHoldsOneConnectionAndFollowersWaitForTheirSetters) {
	Path *path = main->get_node(NodePath("Straight"))->cast_to<Path>();
	Ref<Curve3D> c = path->get_curve();
	path->set_curve(c);
	List<Object::Connection> connections;
	c->get_signal_connection_list("changed", &connections);
	int to_path = 0;
	for (const List<Object::Connection>::Element *e = connections.front(); e; e = e->next())
		to_path += e->get().target == path;
	EXPECT_EQ(to_path, 1);

	PathFollow *f = rider("Straight");
	f->set_offset(5);
	c->set_point_pos(1, Vector3(20, 0, 0));
	Vector3 before = f->get_transform().origin;
	EXPECT_NEAR(before.x, 5, 0.01);
	f->set_offset(15);
	EXPECT_NEAR(f->get_transform().origin.x, 15, 0.05);

	path->set_curve(Ref<Curve3D>());
	EXPECT_FALSE(c->is_connected("changed", path, "_curve_changed"));
	f->set_offset(2);
	EXPECT_NEAR(f->get_transform().origin.x, 15, 0.05);

	Path *fresh = memnew(Path);
	ASSERT_TRUE(fresh->get_curve().is_valid());
	EXPECT_EQ(fresh->get_curve()->get_point_count(), 0);
	memdelete(fresh);
}

TEST_F(PathSceneTest, DynamicPropertiesInOrder) {
	PathFollow *f = rider("Straight");
	List<PropertyInfo> list;
	f->get_property_list(&list);
	std::vector<PropertyInfo> props;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next())
		props.push_back(e->get());
	const struct {
		const char *name;
		Variant::Type type;
		PropertyHint hint;
		const char *hint_string;
	} rows[] = {
		{ "offset", Variant::REAL, PROPERTY_HINT_RANGE, nullptr }, // the baked length
		{ "unit_offset", Variant::REAL, PROPERTY_HINT_RANGE, "0,1,0.0001" },
		{ "h_offset", Variant::REAL, PROPERTY_HINT_NONE, "" },
		{ "v_offset", Variant::REAL, PROPERTY_HINT_NONE, "" },
		{ "rotation_mode", Variant::INT, PROPERTY_HINT_ENUM, "None,Y,XY,XYZ" },
		{ "cubic_interp", Variant::BOOL, PROPERTY_HINT_NONE, "" },
		{ "loop", Variant::BOOL, PROPERTY_HINT_NONE, "" },
		{ "lookahead", Variant::REAL, PROPERTY_HINT_RANGE, "0.001,1024.0,0.001" },
	};
	auto it = props.begin();
	while (it != props.end() && it->name != "offset")
		++it;
	for (const auto &row : rows) {
		ASSERT_TRUE(it != props.end()) << row.name;
		EXPECT_EQ(it->name, row.name);
		EXPECT_EQ(it->type, row.type) << row.name;
		EXPECT_EQ(it->hint, row.hint) << row.name;
		String hint = row.hint_string ? String(row.hint_string) : "0," + rtos(curve("Straight")->get_baked_length()) + ",0.01";
		EXPECT_TRUE(it->hint_string == hint) << row.name << ": " << it->hint_string.utf8().get_data();
		EXPECT_EQ(it->usage, String(row.name) == "unit_offset" ? PROPERTY_USAGE_EDITOR : PROPERTY_USAGE_DEFAULT) << row.name;
		++it;
	}
	f->set("rotation_mode", 1);
	EXPECT_EQ(f->get_rotation_mode(), PathFollow::ROTATION_Y);
	f->set("lookahead", 0.5);
	EXPECT_FLOAT_EQ(f->get_lookahead(), 0.5f);
	f->set("offset", 2.5);
	EXPECT_FLOAT_EQ(float(f->get("unit_offset")), 2.5f / curve("Straight")->get_baked_length());

	PathFollow *lone = memnew(PathFollow);
	List<PropertyInfo> lone_props;
	lone->get_property_list(&lone_props);
	bool found = false;
	for (const List<PropertyInfo>::Element *e = lone_props.front(); e; e = e->next()) {
		if (e->get().name == "offset") {
			EXPECT_TRUE(e->get().hint_string == "0,10000,0.01");
			found = true;
		}
	}
	EXPECT_TRUE(found);
	lone->set_offset(4);
	EXPECT_EQ(lone->get_transform(), Transform());
	memdelete(lone);
}
