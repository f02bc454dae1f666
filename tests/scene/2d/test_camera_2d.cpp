// Camera2D: the canvas transform it hands its viewport after each frame for
// the anchor modes, drag margins and offsets, limits with and without
// smoothing, zoom, rotation and offsets; two cameras of one viewport; a
// custom viewport, also freed while set; the refused zooms and margin
// indices; the stored properties and the old "smoothing" name.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "scene/2d/camera_2d.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/support/report_capture.h"

namespace {

// At follow speed 5 one step covers 5 / 60 = 1/12 of the remaining distance, the fraction behind
// the smoothing expectations.
const float STEP = 1.0 / 60;
// The exact text reported when a custom viewport was set and has since been freed. Calls that
// return a value add a " returned: ..." suffix to it.
const char *LOST_VIEWPORT = "Condition ' custom_viewport && !ObjectDB::get_instance(custom_viewport_id) ' is true.";

class Camera2DTest : public CanvasFixture {
protected:
	void SetUp() override {
		CanvasFixture::SetUp();
		// Half the screen is 400 x 300, so the default drag margins of 0.2 come to 80 horizontally
		// and 60 vertically. Most expected numbers rest on these, and changing the size
		// invalidates them.
		root()->set_rect(Rect2(0, 0, 800, 600));
	}
	/* One fixed step of the tree at 60 per second. */
	void step() {
		// The iteration runs the fixed processing and the flush then runs what it queued; the
		// checks read the canvas transform after both.
		tree->iteration(STEP);
		MessageQueue::get_singleton()->flush();
	}
	/* A player at p_pos with a current camera child, in the root. */
	Camera2D *add_player_camera(Node2D *&r_player, const Vector2 &p_pos) {
		// The player owns the camera as its child, so deleting the player frees both. The camera
		// is made current before it enters the tree and drives the viewport from its first update.
		r_player = memnew(Node2D);
		r_player->set_pos(p_pos);
		Camera2D *cam = memnew(Camera2D);
		cam->set("current", true);
		r_player->add_child(cam);
		root()->add_child(r_player);
		return cam;
	}
};

// Compares within a tolerance because zooming, rotating and easing round in float; p_what names
// the check in a failure.
void expect_near(const Vector2 &p_got, const Vector2 &p_want, const char *p_what, double p_eps = 1e-3) {
	EXPECT_NEAR(p_got.x, p_want.x, p_eps) << p_what;
	EXPECT_NEAR(p_got.y, p_want.y, p_eps) << p_what;
}

// Checks both axes and the origin, since a single infinite or NaN element would spoil the whole
// view.
bool is_finite(const Matrix32 &p_m) {
	for (int i = 0; i < 3; i++) {
		if (!std::isfinite(p_m.elements[i].x) || !std::isfinite(p_m.elements[i].y))
			return false;
	}
	return true;
}

} // namespace

// Screen 800 x 600. The player enters at the first position (the first
// update snaps there), then moves to each later one, one fixed step each;
// the row gives the canvas origin after each step. Without rotation the
// origin is minus the screen rectangle's top-left, divided by the zoom.
TEST_F(Camera2DTest, UpdatesOfTheCanvasTransform) {
	struct Row {
		const char *name;
		// Runs before the camera enters the tree, so the first update already sees these settings.
		std::function<void(Camera2D *)> setup;
		// In the default drag row, moving to x = 100 passes the margin of 80 by 20, so the camera
		// stands at 20 and the origin is 400 - 20 = 380. Moving to -100 puts it at -20, which
		// gives 420.
		std::vector<Vector2> targets;
		// Must hold one origin for each target. With horizontal drag off, offset -1 and a right
		// margin of 0.5, target 100 puts the camera at 100 - 200 = -100 and the origin at 500.
		// With right limit 500, the left edge moves to 500 - 800 = -300, so the origin is 300.
		std::vector<Vector2> origins;
		// The x axis of the canvas, which zoom 2 shortens to 0.5. The drag margin stays 80 under
		// that zoom: target 500 puts the camera at 420, the left edge is 420 - 800 = -380, and
		// halving gives the origin 190.
		Vector2 basis_x = Vector2(1, 0);
	} rows[] = {
		{ "fixed top-left follows exactly", [](Camera2D *c) { c->set_anchor_mode(Camera2D::ANCHOR_MODE_FIXED_TOP_LEFT); },
		        { Vector2(0, 0), Vector2(100, 50), Vector2(-30, 7) }, { Vector2(0, 0), Vector2(-100, -50), Vector2(30, -7) } },
		{ "drag centre holds inside the margins and drags past them", [](Camera2D *) {},
		        { Vector2(0, 0), Vector2(80, 0), Vector2(100, 0), Vector2(-100, 0), Vector2(-100, 70) },
		        { Vector2(400, 300), Vector2(400, 300), Vector2(380, 300), Vector2(420, 300), Vector2(420, 290) } },
		{ "wider right margin, narrower bottom one", [](Camera2D *c) { c->set_drag_margin(MARGIN_LEFT, 0.5); c->set_drag_margin(MARGIN_BOTTOM, 0.1); },
		        // Right of the camera the left margin bounds (200), below it the top
		        // one (60); to the left the right margin (80), above it the bottom one (30).
		        { Vector2(0, 0), Vector2(150, 50), Vector2(250, 70), Vector2(-100, -50) },
		        { Vector2(400, 300), Vector2(400, 300), Vector2(350, 290), Vector2(420, 320) } },
		{ "horizontal drag off, offset -1 takes the right margin", [](Camera2D *c) { c->set_h_drag_enabled(false); c->set_h_offset(-1); c->set_drag_margin(MARGIN_RIGHT, 0.5); },
		        { Vector2(0, 0), Vector2(100, 0) }, { Vector2(400, 300), Vector2(500, 300) } },
		{ "horizontal drag off, offset +1 takes the left margin", [](Camera2D *c) { c->set_h_drag_enabled(false); c->set_h_offset(1); c->set_drag_margin(MARGIN_RIGHT, 0.5); },
		        { Vector2(0, 0), Vector2(100, 0) }, { Vector2(400, 300), Vector2(220, 300) } },
		{ "vertical drag off, offset -1 takes the top margin", [](Camera2D *c) { c->set_v_drag_enabled(false); c->set_v_offset(-1); c->set_drag_margin(MARGIN_TOP, 0.5); },
		        { Vector2(0, 0), Vector2(0, 10) }, { Vector2(400, 300), Vector2(400, 440) } },
		{ "right limit wins over the left on a narrow span", [](Camera2D *c) { c->set_anchor_mode(Camera2D::ANCHOR_MODE_FIXED_TOP_LEFT); c->set_limit(MARGIN_LEFT, 0); c->set_limit(MARGIN_RIGHT, 500); },
		        { Vector2(0, 0), Vector2(40, 0) }, { Vector2(300, 0), Vector2(300, 0) } },
		{ "after an offset the left limit wins", [](Camera2D *c) { c->set_anchor_mode(Camera2D::ANCHOR_MODE_FIXED_TOP_LEFT); c->set_limit(MARGIN_LEFT, 0); c->set_limit(MARGIN_RIGHT, 500); c->set_offset(Vector2(10, 0)); },
		        { Vector2(0, 0), Vector2(40, 0) }, { Vector2(0, 0), Vector2(0, 0) } },
		{ "limits clamp every side", [](Camera2D *c) { c->set_limit(MARGIN_LEFT, -100); c->set_limit(MARGIN_TOP, -50); c->set_limit(MARGIN_RIGHT, 1000); c->set_limit(MARGIN_BOTTOM, 700); },
		        { Vector2(0, 0), Vector2(1000, 1000), Vector2(-1000, -1000) },
		        { Vector2(100, 50), Vector2(-200, -100), Vector2(100, 50) } },
		{ "offset moves the screen", [](Camera2D *c) { c->set_anchor_mode(Camera2D::ANCHOR_MODE_FIXED_TOP_LEFT); c->set_offset(Vector2(10, 20)); },
		        { Vector2(0, 0), Vector2(5, 5) }, { Vector2(-10, -20), Vector2(-15, -25) } },
		{ "zoom 2 doubles the visible area", [](Camera2D *c) { c->set_zoom(Vector2(2, 2)); },
		        { Vector2(0, 0), Vector2(500, 0) }, { Vector2(400, 300), Vector2(190, 300) }, Vector2(0.5, 0) },
		{ "smoothing: 1/12 of the way each step at speed 5", [](Camera2D *c) { c->set_anchor_mode(Camera2D::ANCHOR_MODE_FIXED_TOP_LEFT); c->set_enable_follow_smoothing(true); c->set_follow_smoothing(5); },
		        { Vector2(100, 50), Vector2(220, 50), Vector2(220, 50) }, { Vector2(-100, -50), Vector2(-110, -50), Vector2(-110 - 110.0 / 12, -50) } },
		{ "without limit smoothing the hard clamp stops the eased screen", [](Camera2D *c) { c->set_anchor_mode(Camera2D::ANCHOR_MODE_FIXED_TOP_LEFT); c->set_enable_follow_smoothing(true); c->set_follow_smoothing(5); c->set_limit(MARGIN_LEFT, -50); },
		        { Vector2(0, 0), Vector2(-600, 0), Vector2(-600, 0) }, { Vector2(0, 0), Vector2(50, 0), Vector2(50, 0) } },
		{ "limit smoothing eases towards the limit itself", [](Camera2D *c) { c->set_anchor_mode(Camera2D::ANCHOR_MODE_FIXED_TOP_LEFT); c->set_enable_follow_smoothing(true); c->set_follow_smoothing(5); c->set_limit(MARGIN_LEFT, -50); c->set_limit_smoothing_enabled(true); },
		        { Vector2(0, 0), Vector2(-600, 0), Vector2(-600, 0) }, { Vector2(0, 0), Vector2(50.0 / 12, 0), Vector2(50.0 / 12 + (50 - 50.0 / 12) / 12, 0) } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Node2D *player = nullptr;
		Camera2D *cam = memnew(Camera2D);
		cam->set("current", true);
		row.setup(cam);
		player = memnew(Node2D);
		// The player already stands at the first target on entering, so the first update has no
		// earlier position to ease or drag from.
		player->set_pos(row.targets[0]);
		player->add_child(cam);
		root()->add_child(player);
		for (size_t i = 0; i < row.targets.size(); i++) {
			player->set_pos(row.targets[i]);
			// The position is set before the step, so origins[i] is the result of exactly one
			// update towards targets[i]. In the smoothing row, going from 100 to 220 covers 120 /
			// 12 = 10 and gives 110; the next step covers a twelfth of the remaining 110.
			step();
			Matrix32 t = root()->get_canvas_transform();
			expect_near(t.get_origin(), row.origins[i], ("step " + std::to_string(i)).c_str());
			expect_near(t.elements[0], row.basis_x, "basis");
		}
		memdelete(player); // the current camera leaves: the canvas is reset
		EXPECT_EQ(root()->get_canvas_transform(), Matrix32());
	}
}

TEST_F(Camera2DTest, RotatingKeepsTheTargetAtTheScreenCentre) {
	Node2D *player = nullptr;
	Camera2D *cam = add_player_camera(player, Vector2(50, 80));
	cam->set_rotating(true);
	for (double angle : { 0.0, Math_PI / 2, 1.0, -2.5 }) {
		player->set_rot(angle);
		step();
		Matrix32 t = root()->get_canvas_transform();
		// Whatever the angle, the player's position must map to the middle of the screen, so the
		// view turns around the player.
		expect_near(t.xform(Vector2(50, 80)), Vector2(400, 300), "centre");
		// The canvas turns opposite to the player, so the two angles cancel. The remainder removes
		// whole turns, which would otherwise count as a difference of 2 pi.
		EXPECT_NEAR(std::remainder(t.get_rotation() + angle, 2 * Math_PI), 0, 1e-5);
		// The half size is subtracted rotated but added back unrotated. At angle 0 the two cancel
		// and leave (50, 80); at other angles the result differs from the player's position.
		expect_near(cam->get_camera_screen_center(), Vector2(50, 80) - Vector2(400, 300).rotated(angle) + Vector2(400, 300), "screen centre");
	}
	cam->set_rotating(false);
	EXPECT_NEAR(root()->get_canvas_transform().get_rotation(), 0, 1e-6); // the setter updates at once
	memdelete(player);
}

TEST_F(Camera2DTest, FirstUpdateSnapsAndZoomKeepsTheSmoothing) {
	Node2D *player = nullptr;
	Camera2D *cam = memnew(Camera2D);
	cam->set_anchor_mode(Camera2D::ANCHOR_MODE_FIXED_TOP_LEFT);
	cam->set("smoothing", 5.0); // the old name: enables smoothing and fixed processing
	EXPECT_TRUE(cam->is_follow_smoothing_enabled());
	EXPECT_TRUE(cam->is_fixed_processing());
	cam->set("current", true);
	player = memnew(Node2D);
	player->set_pos(Vector2(100, 50));
	player->add_child(cam);
	root()->add_child(player);
	step();
	expect_near(root()->get_canvas_transform().get_origin(), Vector2(-100, -50), "no easing in from the origin");
	expect_near(cam->get_camera_pos(), Vector2(100, 50), "camera position");

	player->set_pos(Vector2(220, 50));
	// From 100 towards 220 one step covers 120 / 12 = 10, so the camera's eased position is now
	// 110.
	step();
	expect_near(root()->get_canvas_transform().get_origin(), Vector2(-110, -50), "one twelfth");
	cam->set_zoom(Vector2(2, 2)); // shows at once, smoothing not advanced
	// The setter shows the next eased value, 110 + 110 / 12 = 119.17, halved by the zoom to 59.58,
	// but does not store it. The following step stores that same value, so the origin stays the
	// same.
	expect_near(root()->get_canvas_transform().get_origin(), Vector2(-55 - 110.0 / 24, -25), "zoomed");
	step();
	expect_near(root()->get_canvas_transform().get_origin(), Vector2(-55 - 110.0 / 24, -25), "one more twelfth from 110");
	// Drops the remaining distance: the target 220 divided by zoom 2 gives 110.
	cam->reset_smoothing();
	expect_near(root()->get_canvas_transform().get_origin(), Vector2(-110, -25), "jumps to the camera position");

	// Speed 0 stops fixed processing: each move updates at the next transform pass.
	cam->set_follow_smoothing(0);
	EXPECT_FALSE(cam->is_fixed_processing());
	cam->set_enable_follow_smoothing(false);
	// With neither smoothing nor fixed processing, the transform notification alone brings the
	// canvas to 300 / 2 = 150.
	player->set_pos(Vector2(300, 50));
	step();
	expect_near(root()->get_canvas_transform().get_origin(), Vector2(-150, -25), "from the transform notification");
	memdelete(player);
}

TEST_F(Camera2DTest, AlignPlacesWithTheDragOffsets) {
	Node2D *player = nullptr;
	Camera2D *cam = add_player_camera(player, Vector2(0, 0));
	// The first update centres the camera on the player and ignores the offsets, so it has to be
	// over before align() is tested.
	step();
	cam->set_h_offset(1);
	cam->set_v_offset(-1);
	cam->align(); // drag stays on, yet the offsets place the camera
	// Offset +1 takes the left margin, 0.2 * 400 = 80, and offset -1 takes the top one, 0.2 * 300
	// = 60 upwards. The canvas origin follows as 400 - 80 = 320 and 300 + 60 = 360.
	expect_near(cam->get_camera_pos(), Vector2(80, -60), "left and top margins");
	expect_near(root()->get_canvas_transform().get_origin(), Vector2(320, 360), "canvas");
	memdelete(player);

	ReportCapture reports;
	Camera2D *loose = memnew(Camera2D);
	// A camera outside the tree has no viewport to align in, so the call reports one error and
	// leaves the position at zero.
	loose->align();
	EXPECT_EQ(reports.count(), 1u);
	EXPECT_EQ(loose->get_camera_pos(), Vector2());
	reports.clear();
	EXPECT_EQ(loose->get_camera_transform(), Matrix32()); // the tree accessor reports
	EXPECT_EQ(reports.count(), 1u);
	memdelete(loose);
}

TEST_F(Camera2DTest, TwoCamerasOfOneViewport) {
	Node2D *a_player = nullptr;
	Camera2D *a = add_player_camera(a_player, Vector2(100, 0));
	a->set_anchor_mode(Camera2D::ANCHOR_MODE_FIXED_TOP_LEFT);
	Node2D *b_player = memnew(Node2D);
	b_player->set_pos(Vector2(0, 200));
	Camera2D *b = memnew(Camera2D);
	b->set_anchor_mode(Camera2D::ANCHOR_MODE_FIXED_TOP_LEFT);
	b_player->add_child(b);
	root()->add_child(b_player);
	step();
	EXPECT_TRUE(a->is_current());
	EXPECT_FALSE(b->is_current());
	expect_near(root()->get_canvas_transform().get_origin(), Vector2(-100, 0), "a drives");

	// Making one camera current turns the other off and updates the canvas without waiting for a
	// step.
	b->make_current();
	EXPECT_FALSE(a->is_current());
	EXPECT_TRUE(b->is_current());
	expect_near(root()->get_canvas_transform().get_origin(), Vector2(0, -200), "b at once");
	// The former camera still receives its player's move, but must not write to the viewport any
	// more.
	a_player->set_pos(Vector2(500, 0));
	step();
	expect_near(root()->get_canvas_transform().get_origin(), Vector2(0, -200), "a no longer drives");

	// Afterwards no camera is current, and the viewport keeps the last transform rather than being
	// reset.
	b->clear_current();
	EXPECT_FALSE(a->is_current());
	EXPECT_FALSE(b->is_current());
	expect_near(root()->get_canvas_transform().get_origin(), Vector2(0, -200), "left as it was");

	// The camera takes over from where its player now stands, x = 500, so the canvas goes to -500.
	a->set("current", true);
	b->set("current", false); // no group call: a stays current
	EXPECT_TRUE(a->is_current());
	memdelete(b_player); // not current: the canvas stays
	expect_near(root()->get_canvas_transform().get_origin(), Vector2(-500, 0), "a");
	// Only a current camera resets the canvas as it leaves, which is why deleting the other player
	// above changed nothing.
	memdelete(a_player);
	EXPECT_EQ(root()->get_canvas_transform(), Matrix32());
}

TEST_F(Camera2DTest, CustomViewportAlsoFreedWhileSet) {
	Viewport *vp = memnew(Viewport);
	vp->set_rect(Rect2(0, 0, 200, 100));
	root()->add_child(vp);
	Node2D *player = memnew(Node2D);
	player->set_pos(Vector2(10, 10));
	Camera2D *cam = memnew(Camera2D);
	cam->set_custom_viewport(vp);
	EXPECT_EQ(cam->get_custom_viewport(), vp);
	cam->set("current", true);
	player->add_child(cam);
	root()->add_child(player);
	step();
	// Half of 200 x 100 less the player's position: 100 - 10 = 90 and 50 - 10 = 40. Using the
	// root's size would give 390 and 290.
	expect_near(vp->get_canvas_transform().get_origin(), Vector2(90, 40), "the custom viewport's own size");
	EXPECT_EQ(root()->get_canvas_transform(), Matrix32());

	// Moved back to the node's own viewport while inside the tree.
	Node2D *not_a_viewport = memnew(Node2D);
	// A node that is not a Viewport counts as no custom viewport, so the camera falls back to its
	// own. Freeing that node afterwards therefore does not matter to the camera.
	cam->set_custom_viewport(not_a_viewport);
	memdelete(not_a_viewport);
	EXPECT_EQ(cam->get_custom_viewport(), nullptr);
	cam->force_update_scroll();
	expect_near(root()->get_canvas_transform().get_origin(), Vector2(390, 290), "own viewport");

	cam->set_custom_viewport(vp);
	cam->force_update_scroll();
	// The camera keeps the viewport's instance ID beside the pointer and looks the ID up before
	// use, so the getter gives null instead of a dangling pointer.
	memdelete(vp);
	EXPECT_EQ(cam->get_custom_viewport(), nullptr);
	ReportCapture reports;
	// The move triggers an update in the next step, which must stop at the lost viewport with a
	// single report and must not fall back to the root.
	player->set_pos(Vector2(20, 20));
	step();
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, LOST_VIEWPORT);
	reports.clear();
	cam->align();
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ LOST_VIEWPORT });
	reports.clear();
	EXPECT_EQ(cam->get_camera_transform(), Matrix32());
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ std::string(LOST_VIEWPORT) + " returned: Matrix32()" });
	reports.clear();
	// Null is refused, so it does not clear the lost viewport; the camera still has it set when
	// the player is deleted below.
	cam->set_custom_viewport(nullptr);
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Parameter ' p_viewport ' is null." });
	reports.clear();
	memdelete(player); // leaving skips the lost viewport's reset
	EXPECT_TRUE(reports.empty());
	// The root still shows the value from the forced update at player position (10, 10), although
	// the player has since moved to (20, 20).
	expect_near(root()->get_canvas_transform().get_origin(), Vector2(390, 290), "root untouched");
}

TEST_F(Camera2DTest, RefusedZoomsAndMarginIndices) {
	Node2D *player = nullptr;
	Camera2D *cam = add_player_camera(player, Vector2(0, 0));
	// A zoom different from the default on both axes, so that a refused value that reset the zoom
	// or changed one axis would be noticed.
	cam->set_zoom(Vector2(2, 3));
	step();
	const Matrix32 before = root()->get_canvas_transform();
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// A zero on either axis makes the view impossible to invert, and infinities or NaN would
	// spread into the canvas transform. NaN needs its own check because it compares unequal even
	// to itself.
	for (const Vector2 &z : { Vector2(0, 1), Vector2(1, 0), Vector2(inf, 1), Vector2(1, -inf), Vector2(nan, 1) }) {
		// Created anew for each zoom, so the count covers this one call and the steps that follow
		// it.
		ReportCapture reports;
		cam->set_zoom(z);
		EXPECT_EQ(reports.count(), 1u) << z.x << "," << z.y;
		EXPECT_EQ(cam->get_zoom(), Vector2(2, 3));
		// Moving away and back forces two updates with the kept zoom. One unit is well inside the
		// drag margins of 80 and 60, so the camera stays put and the transform can be compared
		// exactly.
		player->set_pos(Vector2(1, 1));
		step();
		player->set_pos(Vector2(0, 0));
		step();
		EXPECT_TRUE(is_finite(root()->get_canvas_transform()));
		EXPECT_EQ(root()->get_canvas_transform(), before);
	}
	cam->set_zoom(Vector2(-1, 1)); // a mirrored view is still invertible
	EXPECT_EQ(cam->get_zoom(), Vector2(-1, 1));

	ReportCapture reports;
	const std::string index = "Index p_margin out of size (4).";
	// Valid indices are 0 to 3, so 4 and -1 test both ends. The setters must change nothing and
	// the getters return 0, with one report for each of the four calls.
	cam->set_limit(Margin(4), 0);
	EXPECT_EQ(cam->get_limit(Margin(-1)), 0);
	cam->set_drag_margin(Margin(-1), 0.5);
	EXPECT_EQ(cam->get_drag_margin(Margin(4)), 0);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ index, index, index, index }));
	for (int m = 0; m < 4; m++) {
		// Left and top come first in the enumeration and have the negative limits. Finding every
		// default in place shows that the refused setters wrote to no neighbouring entry.
		EXPECT_EQ(cam->get_limit(Margin(m)), m < 2 ? -10000000 : 10000000);
		EXPECT_FLOAT_EQ(cam->get_drag_margin(Margin(m)), 0.2f);
	}
	memdelete(player);
}

TEST_F(Camera2DTest, PropertiesByNameAndTheirDefaults) {
	Camera2D *cam = memnew(Camera2D);
	// Each row holds a property name, its default and a different value to set. Margin defaults
	// are written as 0.2f because the property stores a float, and the double 0.2 would not
	// compare equal; the set values are exact in both types.
	const struct {
		const char *name;
		Variant value;
		Variant set;
	} rows[] = {
		{ "offset", Vector2(), Vector2(3, 4) },
		{ "anchor_mode", 1, 0 },
		{ "rotating", false, true },
		{ "current", false, true },
		{ "zoom", Vector2(1, 1), Vector2(0.5, 2) },
		{ "limit/left", -10000000, -5 },
		{ "limit/top", -10000000, -6 },
		{ "limit/right", 10000000, 7 },
		{ "limit/bottom", 10000000, 8 },
		{ "limit/smoothed", false, true },
		{ "drag_margin/h_enabled", true, false },
		{ "drag_margin/v_enabled", true, false },
		{ "smoothing/enable", false, true },
		{ "smoothing/speed", 5.0, 2.5 },
		{ "drag_margin/left", 0.2f, 0.25 },
		{ "drag_margin/top", 0.2f, 0.5 },
		{ "drag_margin/right", 0.2f, 0.75 },
		{ "drag_margin/bottom", 0.2f, 1.0 },
	};
	EXPECT_FALSE(cam->is_fixed_processing()); // the constructor's speed starts nothing
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		// The flag tells a property that exists from an unknown name, which the returned value
		// alone might not show.
		bool valid = false;
		Variant got = cam->get(row.name, &valid);
		EXPECT_TRUE(valid);
		EXPECT_TRUE(Variant::evaluate(Variant::OP_EQUAL, got, row.value)) << String(got).utf8().get_data();
		// The default is read before the write, and the same camera serves all rows, so a setter
		// that changed another property would fail that property's later row.
		cam->set(row.name, row.set, &valid);
		EXPECT_TRUE(valid);
		EXPECT_TRUE(Variant::evaluate(Variant::OP_EQUAL, cam->get(row.name), row.set));
	}
	// Reads through the typed getters, to show that the names reach the right entry and that "top"
	// and "bottom" are not swapped.
	EXPECT_EQ(cam->get_drag_margin(MARGIN_TOP), 0.5f);
	EXPECT_EQ(cam->get_limit(MARGIN_BOTTOM), 8);
	EXPECT_TRUE(cam->is_fixed_processing()); // "smoothing/speed" ran the setter

	List<PropertyInfo> list;
	cam->get_property_list(&list);
	bool old_name_listed = false, category = false;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		// The old name can be set, as an earlier test does, but must not be listed for storage, or
		// saved scenes would carry it beside "smoothing/enable" and "smoothing/speed".
		if (E->get().name == "smoothing" && (E->get().usage & PROPERTY_USAGE_STORAGE))
			old_name_listed = true;
		if (E->get().name == "Camera2D" && (E->get().usage & PROPERTY_USAGE_CATEGORY))
			category = true;
	}
	EXPECT_FALSE(old_name_listed);
	EXPECT_TRUE(category);
	// The values must agree with the "anchor_mode" row above, whose default 1 is the drag centre
	// mode.
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Camera2D", "ANCHOR_MODE_DRAG_CENTER"), 1);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Camera2D", "ANCHOR_MODE_FIXED_TOP_LEFT"), 0);
	memdelete(cam);
}

TEST_F(Camera2DTest, EditorModeDrawsTheOutlineAndLeavesTheCanvas) {
	// The hint is set before the camera exists, so its construction and entry into the tree
	// already run in editor mode.
	tree->set_editor_hint(true);
	Node2D *player = nullptr;
	Camera2D *cam = add_player_camera(player, Vector2(10, 10));
	// Outside the editor this speed would start fixed processing; here the setter must leave it
	// off.
	cam->set_follow_smoothing(5);
	EXPECT_FALSE(cam->is_fixed_processing());
	s->clear_calls();
	step();
	EXPECT_EQ(root()->get_canvas_transform(), Matrix32());
	size_t lines = 0;
	for (const std::vector<Variant> &args : calls_of("canvas_item_add_line")) {
		// Other canvas items may draw lines as well, so only those sent for the camera's own item
		// count: four, one for each side of the outline.
		if (RID(args[0]) == cam->get_canvas_item())
			lines++;
	}
	EXPECT_EQ(lines, 4u);
	memdelete(player);
	// The hint is restored once the player and camera are gone, so the fixture's teardown does not
	// run in editor mode.
	tree->set_editor_hint(false);
}
