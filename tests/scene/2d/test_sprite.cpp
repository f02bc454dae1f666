// Sprite: the draw command and the item rectangle for a table of regions,
// sheets, frames, flips, centring, offsets and pixel snap; the setters'
// signals and refusals, the 64-bit sheet size and the frame hint.
// ViewportSprite: following a viewport's render-target texture through
// resizes, path changes, leaving the tree and the viewport being freed, and
// the reports of paths that name no viewport.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/os/os.h"
#include "scene/2d/sprite.h"
#include "tests/scene/2d/sprite_probe.h"
#include "tests/support/report_capture.h"

namespace {

using Texts = std::vector<std::string>;

// Each sprite test puts a node under the fixture's root, changes it through its setters, and reads
// back the draw commands with region_draws() or redraw(), next to the item rectangle and the
// signals gathered in a SignalLog. What is drawn and what get_item_rect() reports are checked
// apart, because they differ for flips, halves and pixel snap. SpriteTest and ViewportSpriteTest
// are two names for one fixture, so both suites share its tree and helpers. Nodes and logs are
// freed by hand at the end of a test or of a table row.
void expect_rect(const Rect2 &p_got, const Rect2 &p_want) {
	EXPECT_NEAR(p_got.pos.x, p_want.pos.x, 1e-4);
	EXPECT_NEAR(p_got.pos.y, p_want.pos.y, 1e-4);
	EXPECT_NEAR(p_got.size.x, p_want.size.x, 1e-4);
	EXPECT_NEAR(p_got.size.y, p_want.size.y, 1e-4);
}

/* The project's pixel snap for one scope. */
struct PixelSnap {
	// The setting as it stood before this scope; the destructor puts it back so that one row's
	// snap does not reach the next.
	bool was;
	// The initializer reads the old value before the body overwrites it; assigning first would
	// lose it.
	explicit PixelSnap(bool p_on)
	    : was(OS::get_singleton()->pixel_snap) { OS::get_singleton()->pixel_snap = p_on; }
	// Also runs when an ASSERT returns early from the test, so a failed row does not leave the
	// global setting changed.
	~PixelSnap() { OS::get_singleton()->pixel_snap = was; }
};

// Finds the "frame" entry in the property list and returns its hint string, checking the hint type
// on the way. If there is no such property it records a failure and returns an empty string, so
// the caller's comparison still runs.
String frame_hint(Object *p_node) {
	List<PropertyInfo> list;
	p_node->get_property_list(&list);
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == "frame") {
			EXPECT_EQ(E->get().hint, PROPERTY_HINT_FRAME_INDEX);
			return E->get().hint_string;
		}
	}
	ADD_FAILURE() << "no frame property";
	return String();
}

using SpriteTest = SpriteFixture;
using ViewportSpriteTest = SpriteFixture;

} // namespace

// Every row builds a fresh sprite, draws it once and compares three rectangles. To add a case,
// work out dest, src and item separately, since a change may touch just one of them.
TEST_F(SpriteTest, DrawCommandAndItemRectangleTable) {
	struct Row {
		const char *what;
		int tex_w, tex_h;
		bool region;
		Rect2 region_rect;
		int hframes, vframes, frame;
		bool flip_h, flip_v, centered;
		Vector2 offset;
		bool snap;
		// dest is where the texture is drawn, src the part of it that is used, item what
		// get_item_rect() answers. A flip shows only as a negative size in dest: 64x64 flipped
		// across gives dest width -64 at x -32, while item keeps width 64.
		Rect2 dest, src, item;
		// Columns set after the frame was chosen, 0 for no such step. It leaves a frame number
		// that the smaller grid no longer holds.
		int later_hframes;
	};
	// The float width of one column when 100 pixels are split in 3. The draw keeps the fraction
	// (src x of 66.67 for frame 2), while the item rectangle is expected in whole pixels, 33 wide
	// at x -16.
	const float third = 100.0f / 3.0f;
	// Frame 5 of a 4x2 sheet on 128x64 has cells of 32x32, column 5 % 4 = 1 and row 5 / 4 = 1, so
	// src starts at (32, 32). The region row has the same grid and frame, yet src is the region:
	// the region wins over the sheet. In the last row 2 columns make cells of 64x32, and frame 7
	// falls in column 1, row 3, so src starts at (64, 96), below the 64-pixel texture.
	const Row rows[] = {
		{ "64x64 centred", 64, 64, false, Rect2(), 1, 1, 0, false, false, true, Vector2(), false, Rect2(-32, -32, 64, 64), Rect2(0, 0, 64, 64), Rect2(-32, -32, 64, 64), 0 },
		{ "64x64 not centred", 64, 64, false, Rect2(), 1, 1, 0, false, false, false, Vector2(), false, Rect2(0, 0, 64, 64), Rect2(0, 0, 64, 64), Rect2(0, 0, 64, 64), 0 },
		{ "4x2 sheet, frame 5", 128, 64, false, Rect2(), 4, 2, 5, false, false, true, Vector2(), false, Rect2(-16, -16, 32, 32), Rect2(32, 32, 32, 32), Rect2(-16, -16, 32, 32), 0 },
		{ "flipped across", 64, 64, false, Rect2(), 1, 1, 0, true, false, true, Vector2(), false, Rect2(-32, -32, -64, 64), Rect2(0, 0, 64, 64), Rect2(-32, -32, 64, 64), 0 },
		{ "flipped down, offset", 64, 64, false, Rect2(), 1, 1, 0, false, true, true, Vector2(10, 5), false, Rect2(-22, -27, 64, -64), Rect2(0, 0, 64, 64), Rect2(-22, -27, 64, 64), 0 },
		{ "both flips on a sheet cell", 128, 64, false, Rect2(), 4, 2, 2, true, true, false, Vector2(), false, Rect2(0, 0, -32, -32), Rect2(64, 0, 32, 32), Rect2(0, 0, 32, 32), 0 },
		{ "5x5 centred: float halves, integer item", 5, 5, false, Rect2(), 1, 1, 0, false, false, true, Vector2(), false, Rect2(-2.5, -2.5, 5, 5), Rect2(0, 0, 5, 5), Rect2(-2, -2, 5, 5), 0 },
		{ "100x30 in 3 columns", 100, 30, false, Rect2(), 3, 1, 2, false, false, true, Vector2(), false, Rect2(-third / 2, -15, third, 30), Rect2(2 * third, 0, third, 30), Rect2(-16, -15, 33, 30), 0 },
		{ "offset without snap", 64, 64, false, Rect2(), 1, 1, 0, false, false, false, Vector2(0.7, 0.2), false, Rect2(0.7, 0.2, 64, 64), Rect2(0, 0, 64, 64), Rect2(0.7, 0.2, 64, 64), 0 },
		{ "offset floored by the snap", 64, 64, false, Rect2(), 1, 1, 0, false, false, false, Vector2(0.7, 0.2), true, Rect2(0, 0, 64, 64), Rect2(0, 0, 64, 64), Rect2(0.7, 0.2, 64, 64), 0 },
		{ "5x5 centred and snapped", 5, 5, false, Rect2(), 1, 1, 0, false, false, true, Vector2(), true, Rect2(-3, -3, 5, 5), Rect2(0, 0, 5, 5), Rect2(-2, -2, 5, 5), 0 },
		{ "region", 128, 64, true, Rect2(10, 20, 30, 40), 4, 2, 5, false, false, true, Vector2(), false, Rect2(-15, -20, 30, 40), Rect2(10, 20, 30, 40), Rect2(-15, -20, 30, 40), 0 },
		{ "sub-pixel region: a 1x1 item", 64, 64, true, Rect2(1, 1, 0.5, 0.5), 1, 1, 0, false, false, true, Vector2(), false, Rect2(-0.25, -0.25, 0.5, 0.5), Rect2(1, 1, 0.5, 0.5), Rect2(0, 0, 1, 1), 0 },
		{ "region of width 0", 64, 64, true, Rect2(0, 0, 0, 10), 1, 1, 0, false, false, true, Vector2(), false, Rect2(0, -5, 0, 10), Rect2(0, 0, 0, 10), Rect2(0, -5, 0, 10), 0 },
		{ "a huge stored region saturates", 64, 64, true, Rect2(0, 0, 1e30, 4), 1, 1, 0, false, false, false, Vector2(), false, Rect2(0, 0, 1e30, 4), Rect2(0, 0, 1e30, 4), Rect2(0, 0, 2147483647.0f, 4), 0 },
		{ "columns cut to 2 under frame 7", 128, 64, false, Rect2(), 4, 2, 7, false, false, true, Vector2(), false, Rect2(-32, -16, 64, 32), Rect2(64, 96, 64, 32), Rect2(-32, -16, 64, 32), 2 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// Has to live until region_draws() below, because the snap is applied when the sprite
		// draws. It floors: -2.5 becomes -3 in dest, while the item rectangle of the same sprite
		// starts at -2.
		PixelSnap snap(row.snap);
		Sprite *sprite = memnew(Sprite);
		root()->add_child(sprite);
		Ref<SizedTexture> texture = SizedTexture::make(row.tex_w, row.tex_h);
		sprite->set_texture(texture);
		// The grid goes in before the frame, because set_frame() refuses an index outside vframes
		// * hframes. On the default 1x1 grid frame 5 would be reported and dropped.
		sprite->set_hframes(row.hframes);
		sprite->set_vframes(row.vframes);
		sprite->set_frame(row.frame);
		// Must follow set_frame(): with 2 columns and 2 rows already set, frame 7 would be refused
		// instead of kept.
		if (row.later_hframes)
			sprite->set_hframes(row.later_hframes);
		sprite->set_region(row.region);
		sprite->set_region_rect(row.region_rect);
		sprite->set_flip_h(row.flip_h);
		sprite->set_flip_v(row.flip_v);
		sprite->set_centered(row.centered);
		sprite->set_offset(row.offset);
		sprite->set_modulate(Color(1, 0.5, 0.25, 1));
		std::vector<RegionDraw> draws = region_draws();
		// Stops the test here, since the lines below read draws[0].
		ASSERT_EQ(draws.size(), 1u);
		expect_rect(draws[0].dest, row.dest);
		expect_rect(draws[0].src, row.src);
		EXPECT_EQ(draws[0].texture, texture->rid);
		EXPECT_EQ(draws[0].modulate, Color(1, 0.5, 0.25, 1));
		expect_rect(sprite->get_item_rect(), row.item);
		memdelete(sprite);
	}
}

// A sprite with no texture still answers with a 1x1 rectangle at the origin, not an empty one. The
// test also pins the defaults: centred, with white modulate.
TEST_F(SpriteTest, WithoutATextureNothingIsDrawn) {
	Sprite *sprite = memnew(Sprite);
	root()->add_child(sprite);
	EXPECT_TRUE(region_draws().empty());
	EXPECT_EQ(sprite->get_item_rect(), Rect2(0, 0, 1, 1));
	EXPECT_TRUE(sprite->is_centered());
	EXPECT_EQ(sprite->get_modulate(), Color(1, 1, 1, 1));
	sprite->set_texture(SizedTexture::make(8, 8));
	EXPECT_EQ(region_draws().size(), 1u);
	// A null texture has to take back the earlier draw as well as the rectangle, leaving the
	// sprite as it was when new.
	sprite->set_texture(Ref<Texture>());
	EXPECT_TRUE(region_draws().empty());
	EXPECT_EQ(sprite->get_item_rect(), Rect2(0, 0, 1, 1));
	memdelete(sprite);
}

// take() empties the log, so each expectation covers just the calls since the previous one, and
// the names are compared in the order they were emitted.
TEST_F(SpriteTest, SettersSignalsAndRefusals) {
	Sprite *sprite = memnew(Sprite);
	root()->add_child(sprite);
	SignalLog *log = memnew(SignalLog);
	log->watch(sprite, { "frame_changed", "texture_changed", "item_rect_changed" });
	Ref<SizedTexture> texture = SizedTexture::make(128, 64);

	sprite->set_texture(texture);
	EXPECT_EQ(log->take(), (Texts{ "texture_changed", "item_rect_changed" }));
	sprite->set_texture(texture);
	EXPECT_EQ(log->take(), Texts{});
	// Each grid setter reports the rectangle once, so two calls give two signals, with no merging.
	sprite->set_hframes(4);
	sprite->set_vframes(2);
	EXPECT_EQ(log->take(), (Texts{ "item_rect_changed", "item_rect_changed" }));
	// The hint's upper end is the last valid frame: 4 * 2 - 1 = 7.
	EXPECT_EQ(frame_hint(sprite), "0,7,1");

	sprite->set_frame(5);
	EXPECT_EQ(log->take(), (Texts{ "item_rect_changed", "frame_changed" }));
	sprite->set_frame(5); // the same frame: told, but no rectangle change
	EXPECT_EQ(log->take(), Texts{ "frame_changed" });
	{
		ReportCapture reports;
		// 8 is the first index past a 4x2 sheet. A refused value gives one report, no signal, and
		// leaves the stored frame and grid as they were.
		sprite->set_frame(8);
		sprite->set_frame(-1);
		sprite->set_vframes(0);
		sprite->set_hframes(-3);
		EXPECT_EQ(reports.texts(), (Texts{ "Index p_frame out of size (vframes*hframes).", "Index p_frame out of size (vframes*hframes).", "Condition ' p_amount<1 ' is true.", "Condition ' p_amount<1 ' is true." }));
	}
	EXPECT_EQ(log->take(), Texts{});
	EXPECT_EQ(sprite->get_frame(), 5);
	EXPECT_EQ(sprite->get_vframes(), 2);
	EXPECT_EQ(sprite->get_hframes(), 4);

	// The region: no rectangle report from the switch, nor from a new
	// rectangle while it is off, nor from the same one.
	sprite->set_region(true);
	sprite->set_region(true);
	EXPECT_EQ(log->take(), Texts{});
	sprite->set_region_rect(Rect2(1, 2, 3, 4));
	sprite->set_region_rect(Rect2(1, 2, 3, 4));
	EXPECT_EQ(log->take(), Texts{ "item_rect_changed" });
	// Switching the region off keeps its rectangle editable: the new one is stored and can be read
	// back, but nothing is signalled.
	sprite->set_region(false);
	sprite->set_region_rect(Rect2(5, 6, 7, 8));
	EXPECT_EQ(log->take(), Texts{});
	EXPECT_EQ(sprite->get_region_rect(), Rect2(5, 6, 7, 8));

	// The sheet's size is taken in 64 bits: 10^5 x 10^5 cells.
	sprite->set_vframes(100000);
	sprite->set_hframes(100000);
	// 100000 * 100000 - 1 = 9999999999 does not fit in 32 bits, so both the product and the hint
	// text need a 64-bit type.
	EXPECT_EQ(frame_hint(sprite), "0,9999999999,1");
	ReportCapture reports;
	// This frame fits in an int and lies below 10^10, so it is accepted. A product cut to 32 bits
	// would be 1410065408, and the frame would be refused as too large.
	sprite->set_frame(2000000000);
	EXPECT_TRUE(reports.empty());
	EXPECT_EQ(sprite->get_frame(), 2000000000);
	EXPECT_EQ(redraw(sprite).size(), 1u); // a cell far outside the texture is still drawn

	EXPECT_TRUE(sprite->edit_has_pivot());
	// The editor's pivot and the offset are one value here, so setting either is seen through the
	// other.
	sprite->edit_set_pivot(Point2(3, 4));
	EXPECT_EQ(sprite->get_offset(), Point2(3, 4));
	EXPECT_EQ(sprite->edit_get_pivot(), Point2(3, 4));
	memdelete(log);
	memdelete(sprite);
}

// Stored properties are applied one after another, so vframes and hframes must be listed before
// frame. With frame first, loading a sheet would refuse any frame but 0.
TEST_F(SpriteTest, StoredPropertiesPutTheGridBeforeTheFrame) {
	Sprite *sprite = memnew(Sprite);
	List<PropertyInfo> list;
	sprite->get_property_list(&list);
	Texts names;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().usage & PROPERTY_USAGE_STORAGE)
			names.push_back(String(E->get().name).utf8().get_data());
	}
	auto first = std::find(names.begin(), names.end(), "texture");
	ASSERT_LE(first + 11, names.end());
	// Eleven is the number of names compared, counted from "texture". A property added between
	// them breaks the comparison; one added after region_rect passes unnoticed unless the count
	// and the list both grow.
	Texts own(first, first + 11);
	EXPECT_EQ(own, (Texts{ "texture", "centered", "offset", "flip_h", "flip_v", "vframes", "hframes", "frame", "modulate", "region", "region_rect" }));
	// Applied in that order, a frame past the default grid is kept.
	sprite->set("vframes", 3);
	sprite->set("hframes", 3);
	// 8 is the last frame of a 3x3 grid, and out of range on the 1x1 grid a new sprite starts
	// with.
	sprite->set("frame", 8);
	EXPECT_EQ(sprite->get_frame(), 8);
	memdelete(sprite);
}

/* ViewportSprite */

TEST_F(ViewportSpriteTest, FollowsTheViewportsTexture) {
	Viewport *vp = memnew(Viewport);
	vp->set_name("vp");
	root()->add_child(vp);
	vp->set_rect(Rect2(0, 0, 320, 200));
	ViewportSprite *sprite = memnew(ViewportSprite);
	SignalLog *log = memnew(SignalLog);
	log->watch(sprite, { "item_rect_changed" });
	sprite->set_viewport_path(NodePath("../vp")); // outside the tree: stored only
	EXPECT_EQ(sprite->get_item_rect(), Rect2(0, 0, 1, 1));
	// Entering the tree is what resolves the stored path, and the single rectangle report comes
	// from here.
	root()->add_child(sprite);
	EXPECT_EQ(log->take(), Texts{ "item_rect_changed" });
	Ref<Texture> texture = vp->get_render_target_texture();
	// This connection carries later resizes to the sprite: the texture emits "changed" and the
	// sprite's update() asks for a redraw.
	EXPECT_TRUE(texture->is_connected("changed", sprite, "update"));

	std::vector<RegionDraw> draws = region_draws();
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(draws[0].dest, Rect2(-160, -100, 320, 200));
	EXPECT_EQ(draws[0].src, Rect2(0, 0, 320, 200));
	EXPECT_EQ(sprite->get_item_rect(), Rect2(-160, -100, 320, 200));

	// A resize redraws it at the new size, through the texture's signal.
	vp->set_rect(Rect2(0, 0, 5, 3));
	draws = region_draws();
	ASSERT_EQ(draws.size(), 1u);
	// Halves are cut to whole pixels: 5x3 centred starts at (-2, -1), in the draw and in the item
	// rectangle alike. Sprite differs, drawing a centred 5x5 from -2.5.
	EXPECT_EQ(draws[0].dest, Rect2(-2, -1, 5, 3));
	EXPECT_EQ(sprite->get_item_rect(), Rect2(-2, -1, 5, 3));
	// A resize changes the item rectangle without an item_rect_changed, so a listener of that
	// signal alone does not learn of the new size.
	EXPECT_EQ(log->take(), Texts{});

	sprite->set_centered(false);
	sprite->set_offset(Vector2(1.5, 2.5));
	sprite->set_modulate(Color(0, 1, 0, 1));
	{
		// Needed only around the draw. With centring off, the offset (1.5, 2.5) is floored to (1,
		// 2).
		PixelSnap snap(true);
		draws = region_draws();
	}
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(draws[0].dest, Rect2(1, 2, 5, 3));
	EXPECT_EQ(draws[0].modulate, Color(0, 1, 0, 1));
	// Throws away what the three setters signalled, so that the empty log expected below speaks
	// for the path change alone.
	log->take();

	// An empty path drops it without a rectangle report.
	sprite->set_viewport_path(NodePath());
	EXPECT_FALSE(texture->is_connected("changed", sprite, "update"));
	EXPECT_TRUE(region_draws().empty());
	EXPECT_EQ(sprite->get_item_rect(), Rect2(0, 0, 1, 1));
	EXPECT_EQ(log->take(), Texts{});

	// Leaving the tree disconnects: a resize then redraws nothing.
	sprite->set_viewport_path(NodePath("../vp"));
	// Inside the tree a new path is resolved at once. The Ref taken before the resizes is still
	// the viewport's texture, so it can be asked again.
	EXPECT_TRUE(texture->is_connected("changed", sprite, "update"));
	root()->remove_child(sprite);
	EXPECT_FALSE(texture->is_connected("changed", sprite, "update"));
	vp->set_rect(Rect2(0, 0, 64, 64));
	EXPECT_TRUE(region_draws().empty());
	// The path survived outside the tree, so entering again finds the viewport and draws at the
	// size set meanwhile.
	root()->add_child(sprite);
	draws = region_draws();
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(draws[0].dest.size, Size2(64, 64));
	memdelete(log);
	memdelete(sprite);
	memdelete(vp);
}

TEST_F(ViewportSpriteTest, AFreedViewportIsLetGo) {
	Viewport *vp = memnew(Viewport);
	vp->set_name("vp");
	root()->add_child(vp);
	vp->set_rect(Rect2(0, 0, 16, 16));
	ViewportSprite *sprite = memnew(ViewportSprite);
	sprite->set_viewport_path(NodePath("../vp"));
	root()->add_child(sprite);
	// This reference keeps the texture alive after the viewport is freed, so its connections can
	// still be checked.
	Ref<Texture> texture = vp->get_render_target_texture();
	EXPECT_EQ(region_draws().size(), 1u);

	ReportCapture reports;
	// The viewport goes first while the sprite still points at it. The sprite must fall back to
	// its 1x1 rectangle at once, before any redraw has run.
	memdelete(vp);
	EXPECT_EQ(sprite->get_item_rect(), Rect2(0, 0, 1, 1));
	EXPECT_TRUE(region_draws().empty()); // the redraw the texture asked for
	EXPECT_FALSE(texture->is_connected("changed", sprite, "update"));
	// A redraw asked for explicitly, after the one above, must also find no viewport and stay
	// quiet.
	EXPECT_TRUE(redraw(sprite).empty());
	EXPECT_TRUE(reports.empty()) << reports.last().error;
	memdelete(sprite);
}

// The two paths fail at different steps: "../nowhere" finds no node, which the lookup and then the
// sprite each report, while "../plain" finds a node that is not a Viewport and gives one report.
TEST_F(ViewportSpriteTest, PathsThatNameNoViewportAreReported) {
	Node *plain = memnew(Node);
	plain->set_name("plain");
	root()->add_child(plain);
	struct Row {
		const char *path;
		// Chooses which call resolves the path: set_viewport_path() when the sprite is already
		// inside, add_child() when the path was set before. Both must give the same reports.
		bool in_tree;
		Texts reports;
	} rows[] = {
		{ "../nowhere", true, { "Condition ' !node ' is true. returned: __null", "Condition ' !n ' is true." } },
		{ "../plain", true, { "Condition ' !vp ' is true." } },
		{ "../nowhere", false, { "Condition ' !node ' is true. returned: __null", "Condition ' !n ' is true." } },
		{ "../plain", false, { "Condition ' !vp ' is true." } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::string(row.path) + (row.in_tree ? " set inside" : " set before entering"));
		ViewportSprite *sprite = memnew(ViewportSprite);
		if (row.in_tree)
			root()->add_child(sprite);
		// Starts before the path is set, so it covers whichever of the two calls below does the
		// resolving.
		ReportCapture reports;
		sprite->set_viewport_path(NodePath(row.path));
		if (!row.in_tree)
			root()->add_child(sprite);
		EXPECT_EQ(reports.texts(), row.reports);
		EXPECT_TRUE(region_draws().empty());
		EXPECT_EQ(sprite->get_item_rect(), Rect2(0, 0, 1, 1));
		// The configuration warning stays empty even for a path that names no viewport, so the
		// reports are the only sign of the mistake.
		EXPECT_EQ(sprite->get_configuration_warning(), String());
		memdelete(sprite);
	}
	memdelete(plain);
}
