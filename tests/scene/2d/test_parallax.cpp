// Parallax: layer positions for motion scales, offsets, entry positions,
// mirroring (also with a zero or infinite distance) and the background's
// base offset, base scale and limits, against values worked by hand; a
// camera moving the background through the camera group, with and without
// the camera's zoom; the mirroring sent to the background's canvas, and
// nothing sent for a layer outside a background.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/2d/camera_2d.h"
#include "scene/2d/parallax_background.h"
#include "scene/2d/parallax_layer.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/support/report_capture.h"

namespace {

// Fixture for checks of where a ParallaxBackground puts its ParallaxLayer children. The scroll
// comes either straight from set_scroll_offset() or from a Camera2D that reaches the background
// while the tree is stepped. The background turns it into a final offset and each layer derives
// its position and scale from that. The tests share one background, bg, made anew for each test
// under an 800 x 600 root. Layers hang below bg, so a test deletes only those it wants gone early.
class ParallaxTest : public CanvasFixture {
protected:
	ParallaxBackground *bg = nullptr;

	void SetUp() override {
		CanvasFixture::SetUp();
		// The limit rows depend on this size: a limit end of 1000 allows a scroll down to 800 -
		// 1000 = -200.
		root()->set_rect(Rect2(0, 0, 800, 600));
		bg = memnew(ParallaxBackground);
		root()->add_child(bg);
	}
	void TearDown() override {
		// bg is a child of the base fixture's root, so it goes first, while the tree still stands.
		// Layers still below it are freed with it.
		memdelete(bg);
		CanvasFixture::TearDown();
	}
	// The position is set before add_child() because the layer takes the one it enters with as its
	// entry position, the base of later placements. The returned layer belongs to bg.
	ParallaxLayer *add_layer(const Vector2 &p_entry, const Vector2 &p_motion_scale) {
		ParallaxLayer *l = memnew(ParallaxLayer);
		l->set_pos(p_entry);
		l->set_motion_scale(p_motion_scale);
		bg->add_child(l);
		return l;
	}
	// Runs one frame of 1/60 s, then the deferred calls it left queued, so that checks after it
	// see the settled state.
	void step() {
		tree->iteration(1.0 / 60);
		MessageQueue::get_singleton()->flush();
	}
};

void expect_near(const Vector2 &p_got, const Vector2 &p_want, const char *p_what) {
	EXPECT_NEAR(p_got.x, p_want.x, 1e-3) << p_what;
	EXPECT_NEAR(p_got.y, p_want.y, 1e-3) << p_what;
}

} // namespace

// Neither node enters the tree, so the values are those of construction and each node is freed by
// hand.
TEST_F(ParallaxTest, ANewBackgroundAndLayer) {
	ParallaxBackground *fresh = memnew(ParallaxBackground);
	EXPECT_EQ(fresh->get_layer(), -1);
	EXPECT_FALSE(fresh->is_ignore_camera_zoom());
	EXPECT_EQ(fresh->get_scroll_scale(), 1.0f);
	EXPECT_EQ(fresh->get_scroll_base_scale(), Vector2(1, 1));
	memdelete(fresh);
	ParallaxLayer *l = memnew(ParallaxLayer);
	EXPECT_EQ(l->get_motion_scale(), Vector2(1, 1));
	EXPECT_EQ(l->get_motion_offset(), Vector2());
	EXPECT_EQ(l->get_mirroring(), Vector2());
	memdelete(l);
}

// n = ((entry + final offset) * motion scale) * scale + motion offset, then
// wrapped into (-d, 0] per axis with d = mirroring * scale. The background
// gets the scroll offset directly; final offset = base offset + scroll *
// base scale, limited where limit begin < limit end (viewport 800 x 600).
TEST_F(ParallaxTest, LayerPlacements) {
	const float inf = std::numeric_limits<float>::infinity();
	const struct Row {
		const char *name;
		Vector2 entry, motion_scale, motion_offset, mirroring;
		Vector2 base_offset, base_scale = Vector2(1, 1), limit_begin, limit_end;
		float scale;
		Vector2 scroll, expected;
	} rows[] = {
		{ "half rate", {}, { 0.5, 0.5 }, {}, {}, {}, { 1, 1 }, {}, {}, 1, { -100, 40 }, { -50, 20 } },
		{ "entry position scaled with the offset", { 200, 0 }, { 0.5, 0.5 }, {}, {}, {}, { 1, 1 }, {}, {}, 1, {}, { 100, 0 } },
		{ "motion offset added after scaling", { 10, 10 }, { 2, 0 }, { 5, -5 }, {}, {}, { 1, 1 }, {}, {}, 1, { 1, 1 }, { 27, -5 } },
		{ "scroll scale multiplies all but the motion offset", { 10, 0 }, { 0.5, 1 }, { 1, 1 }, {}, {}, { 1, 1 }, {}, {}, 0.5, { 30, 8 }, { 11, 5 } },
		{ "mirroring wraps 10 to -790", {}, { 1, 1 }, {}, { 800, 0 }, {}, { 1, 1 }, {}, {}, 1, { 10, 1234 }, { -790, 1234 } },
		{ "mirroring keeps -10", {}, { 1, 1 }, {}, { 800, 0 }, {}, { 1, 1 }, {}, {}, 1, { -10, 0 }, { -10, 0 } },
		{ "mirroring wraps -800 to 0", {}, { 1, 1 }, {}, { 800, 0 }, {}, { 1, 1 }, {}, {}, 1, { -800, 0 }, { 0, 0 } },
		{ "mirroring on y, scaled", {}, { 1, 1 }, {}, { 0, 100 }, {}, { 1, 1 }, {}, {}, 0.5, { 0, 520 }, { 0, -40 } },
		{ "mirroring at scale 0 is not wrapped", {}, { 1, 1 }, { 3, 4 }, { 800, 600 }, {}, { 1, 1 }, {}, {}, 0, { 10, 10 }, { 3, 4 } },
		{ "infinite mirroring is not wrapped", {}, { 1, 1 }, {}, { inf, 0 }, {}, { 1, 1 }, {}, {}, 1, { 10, 0 }, { 10, 0 } },
		{ "base scale halves the horizontal scroll", {}, { 1, 1 }, {}, {}, {}, { 0.5, 1 }, {}, {}, 1, { -100, -100 }, { -50, -100 } },
		{ "base offset added to the scaled scroll", {}, { 1, 1 }, {}, {}, { 10, 20 }, { 2, 2 }, {}, {}, 1, { 1, 1 }, { 12, 22 } },
		{ "below the limit begin", {}, { 1, 1 }, {}, {}, {}, { 1, 1 }, { 0, 0 }, { 1000, 0 }, 1, { 50, 50 }, { 0, 50 } },
		{ "past the limit end", {}, { 1, 1 }, {}, {}, {}, { 1, 1 }, { 0, 0 }, { 1000, 0 }, 1, { -300, -300 }, { -200, -300 } },
		{ "inside the limits", {}, { 1, 1 }, {}, {}, {}, { 1, 1 }, { 0, 0 }, { 1000, 0 }, 1, { -100, 0 }, { -100, 0 } },
		{ "a span narrower than the viewport ends at the limit end", {}, { 1, 1 }, {}, {}, {}, { 1, 1 }, { 0, 0 }, { 500, 400 }, 1, { -100, -10 }, { 300, 200 } },
	};
	// The rows share bg, so each one sets every background property again and deletes its layer at
	// the end; otherwise a limit or scale from one row would carry into the next.
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		ParallaxLayer *l = add_layer(row.entry, row.motion_scale);
		l->set_motion_offset(row.motion_offset);
		// The distance is scaled too: 100 at scale 0.5 is 50, and a scroll of 520 gives 260, which
		// wraps to 260 - 300 = -40. The lower bound is excluded, so -800 with distance 800 becomes
		// 0.
		l->set_mirroring(row.mirroring);
		bg->set_scroll_scale(row.scale);
		bg->set_scroll_base_offset(row.base_offset);
		bg->set_scroll_base_scale(row.base_scale);
		bg->set_limit_begin(row.limit_begin);
		// The end limit wins over the begin limit. With a span of 500 x 400, the scroll (-100,
		// -10) passes the begin limit, then is raised to (800 - 500, 600 - 400) = (300, 200). An
		// axis with begin equal to end is not limited.
		bg->set_limit_end(row.limit_end);
		// Set last, so that the position read below is worked out with all of this row's settings.
		bg->set_scroll_offset(row.scroll);
		// A modulo by a zero distance would give not-a-number; this check reports such a result
		// separately from a merely wrong position.
		EXPECT_TRUE(std::isfinite(l->get_pos().x) && std::isfinite(l->get_pos().y));
		expect_near(l->get_pos(), row.expected, "position");
		expect_near(l->get_scale(), Vector2(1, 1) * (row.scale == 0 ? CMP_EPSILON : row.scale), "scale");
		memdelete(l);
	}
}

TEST_F(ParallaxTest, MotionSettersPlaceAtOnceAndMirroringGoesToTheCanvas) {
	// The scroll is set before the layer exists, so the layer can only learn of it from the
	// background's stored final offset.
	bg->set_scroll_offset(Vector2(-100, 0));
	EXPECT_EQ(bg->get_final_offset(), Vector2(-100, 0));
	s->clear_calls();
	ParallaxLayer *l = add_layer(Vector2(), Vector2(1, 1));
	ASSERT_EQ(calls_of("canvas_set_item_mirroring").size(), 1u); // on entry
	EXPECT_EQ(l->get_pos(), Vector2()); // no update on entry
	l->set_motion_offset(Vector2(5, 5));
	EXPECT_EQ(l->get_pos(), Vector2(-95, 5)); // from the last final offset
	l->set_motion_scale(Vector2(0.5, 2));
	// -100 * 0.5 + 5 = -45 and 0 * 2 + 5 = 5: the motion offset is not scaled.
	EXPECT_EQ(l->get_pos(), Vector2(-45, 5));

	s->clear_calls();
	l->set_mirroring(Vector2(-5, 10));
	// A negative distance is raised to 0 on its own axis, and the canvas receives the corrected
	// value.
	EXPECT_EQ(l->get_mirroring(), Vector2(0, 10));
	auto calls = calls_of("canvas_set_item_mirroring");
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(RID(calls[0][0]), bg->get_world_2d()->get_canvas());
	EXPECT_EQ(RID(calls[0][1]), l->get_canvas_item());
	EXPECT_EQ(Vector2(calls[0][2]), Vector2(0, 10));
	// A new placement would show here: y = 5 would wrap into (-10, 0] as -5.
	EXPECT_EQ(l->get_pos(), Vector2(-45, 5)); // not placed again
	memdelete(l);

	// Under a plain Node2D the setters only store.
	Node2D *plain = memnew(Node2D);
	root()->add_child(plain);
	ParallaxLayer *loose = memnew(ParallaxLayer);
	plain->add_child(loose);
	s->clear_calls();
	loose->set_motion_scale(Vector2(3, 3));
	loose->set_motion_offset(Vector2(7, 7));
	// The negative distance is corrected here as well, although there is no background to send it
	// to.
	loose->set_mirroring(Vector2(-1, 50));
	EXPECT_EQ(loose->get_mirroring(), Vector2(0, 50));
	EXPECT_EQ(loose->get_pos(), Vector2());
	EXPECT_TRUE(calls_of("canvas_set_item_mirroring").empty());
	EXPECT_TRUE(calls_of("canvas_item_set_transform").empty());
	memdelete(plain);
}

TEST_F(ParallaxTest, CameraMovesTheLayersThroughTheGroup) {
	ReportCapture reports;
	ParallaxLayer *half = add_layer(Vector2(), Vector2(0.5, 0.5));
	ParallaxLayer *full = add_layer(Vector2(0, 10), Vector2(1, 1));
	Node2D *player = memnew(Node2D);
	Camera2D *cam = memnew(Camera2D);
	// With this anchor the camera's position is the view's top left corner, so a player at x = 100
	// gives a scroll of exactly -100, with no half viewport added.
	cam->set_anchor_mode(Camera2D::ANCHOR_MODE_FIXED_TOP_LEFT);
	cam->set("current", true);
	player->add_child(cam);
	root()->add_child(player);
	step();
	player->set_pos(Vector2(100, 0));
	step();
	EXPECT_EQ(bg->get_scroll_offset(), Vector2(-100, 0));
	EXPECT_EQ(bg->get_final_offset(), Vector2(-100, 0));
	expect_near(half->get_pos(), Vector2(-50, 0), "half");
	expect_near(full->get_pos(), Vector2(-100, 10), "full");
	// The background's own canvas layer is not moved by the camera.
	EXPECT_EQ(bg->get_transform(), Matrix32());

	// Zoom 2: the scale 0.5 is taken after the layers moved, so it reaches
	// them from the next update on.
	cam->set_zoom(Vector2(2, 2));
	EXPECT_FLOAT_EQ(bg->get_scroll_scale(), 0.5f);
	EXPECT_EQ(half->get_scale(), Vector2(1, 1));
	cam->force_update_scroll();
	EXPECT_EQ(half->get_scale(), Vector2(0.5, 0.5));
	// Canvas origin -50: ((0 - 50) * 0.5) * 0.5.
	expect_near(half->get_pos(), Vector2(-12.5, 0), "zoomed half");

	bg->set_ignore_camera_zoom(true);
	cam->force_update_scroll();
	EXPECT_EQ(half->get_scale(), Vector2(1, 1));
	EXPECT_FLOAT_EQ(bg->get_scroll_scale(), 0.5f);
	// Ignoring the zoom drops only the layer scale. The scroll is still the zoomed canvas origin,
	// so (0 - 50) * 0.5 = -25.
	expect_near(half->get_pos(), Vector2(-25, 0), "zoom ignored");
	EXPECT_TRUE(reports.empty());
	memdelete(player);
}

TEST_F(ParallaxTest, BackgroundOnACustomViewportFollowsThatViewportsCamera) {
	Viewport *vp = memnew(Viewport);
	vp->set_rect(Rect2(0, 0, 200, 100));
	root()->add_child(vp);
	ParallaxBackground *other = memnew(ParallaxBackground);
	// Given before the node enters the tree, so that it enters already tied to vp; the camera
	// below is treated the same way.
	other->set_custom_viewport(vp);
	root()->add_child(other);
	ParallaxLayer *l = memnew(ParallaxLayer);
	other->add_child(l);
	ParallaxLayer *root_layer = add_layer(Vector2(), Vector2(1, 1));

	Node2D *player = memnew(Node2D);
	Camera2D *cam = memnew(Camera2D);
	cam->set_custom_viewport(vp);
	cam->set("current", true);
	player->add_child(cam);
	root()->add_child(player);
	player->set_pos(Vector2(30, 0));
	step();
	// This camera keeps its default anchor, which centres the view: 200 / 2 - 30 = 70 and 100 / 2
	// = 50. The root's size would have given (370, 300).
	expect_near(l->get_pos(), Vector2(70, 50), "the custom viewport's background");
	EXPECT_EQ(root_layer->get_pos(), Vector2()); // the root's background heard nothing
	memdelete(player);
	memdelete(other);
	// The viewport goes last, after the camera and the background that were pointed at it.
	memdelete(vp);
}
