/* The screen overlay of every frame (software cursors and screen margins,
 * drawn after the viewports) and the boot image drawn and presented at once,
 * through a recording rasterizer on a window of 800 x 600. */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/servers/recording_rasterizer.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

namespace {

struct Server {
	Globals globals;
	SizedTextureRasterizer rasterizer;
	VisualServerRaster *vs = nullptr;
	OS::VideoMode window_before;

	explicit Server(bool p_default_cursor = true) {
		window_before = OS::get_singleton()->get_video_mode(0);
		test_os()->set_current_video_mode(OS::VideoMode(800, 600));
		if (!p_default_cursor)
			rasterizer.rec.answers["texture_create"] = RID(); // the cursor picture gets none
		vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
		rasterizer.rec.answers.clear();
	}
	~Server() {
		ReportCapture quiet;
		vs->finish();
		memdelete(vs);
		test_os()->set_current_video_mode(window_before);
	}
	/* The calls of one frame from the first one named p_from on. */
	std::vector<RecordedCall> frame_from(const std::string &p_from) {
		rasterizer.rec.calls.clear();
		vs->draw();
		const std::vector<RecordedCall> &calls = rasterizer.rec.calls;
		auto first = std::find_if(calls.begin(), calls.end(), [&](const RecordedCall &c) { return c.name == p_from; });
		return std::vector<RecordedCall>(first, calls.end());
	}
	/* The canvas_draw_rect calls of one frame, as their argument lists. */
	std::vector<std::vector<Variant>> rects() {
		std::vector<std::vector<Variant>> out;
		for (const RecordedCall &c : frame_from("begin_frame"))
			if (c.name == "canvas_draw_rect")
				out.push_back(c.args);
		return out;
	}
};

const Color WHITE(1, 1, 1, 1);

std::vector<Variant> rect(const Rect2 &p_dest, int p_flags, const Rect2 &p_source, RID p_texture, const Color &p_modulate) {
	return { p_dest, p_flags, p_source, p_texture, p_modulate };
}

} // namespace

// Each cursor setter at the indices -1, 0, 7 and 8: the bad ones are
// reported and store nothing; all but cursor_set_pos count a change first.
TEST(VisualServerOverlay, CursorTable) {
	Server s;
	RID texture = s.rasterizer.texture(16, 16);
	struct Row {
		const char *name;
		std::function<void(int)> set;
		bool counts_when_refused;
	};
	VisualServer *vs = s.vs;
	const Row rows[] = {
		{ "rotation", [vs](int i) { vs->cursor_set_rotation(1.5, i); }, true },
		{ "texture", [vs, texture](int i) { vs->cursor_set_texture(texture, Point2(1, 2), i, Rect2()); }, true },
		{ "visible", [vs](int i) { vs->cursor_set_visible(true, i); }, true },
		{ "pos", [vs](int i) { vs->cursor_set_pos(Point2(5, 5), i); }, false },
	};
	for (const Row &row : rows) {
		for (int index : { -1, 0, 7, 8 }) {
			SCOPED_TRACE(std::string(row.name) + " " + std::to_string(index));
			s.vs->draw();
			ReportCapture reports;
			row.set(index);
			bool bad = index < 0 || index >= VisualServer::MAX_CURSORS;
			EXPECT_EQ(reports.texts(), bad ? std::vector<std::string>{ "Index p_cursor out of size (MAX_CURSORS)." } : std::vector<std::string>{});
			EXPECT_EQ(s.vs->has_changed(), !bad || row.counts_when_refused);
		}
	}
	// The same position again is no change.
	s.vs->draw();
	s.vs->cursor_set_pos(Point2(5, 5), 0);
	EXPECT_FALSE(s.vs->has_changed());
	// Cursors 0 and 7 are now visible at (5, 5) less their hot spot, drawn
	// whole; nothing else was stored.
	EXPECT_EQ(s.rects(), (std::vector<std::vector<Variant>>{ rect(Rect2(4, 3, 16, 16), 0, Rect2(), texture, WHITE), rect(Rect2(4, 3, 16, 16), 0, Rect2(), texture, WHITE) }));
}

// The overlay comes after the viewports: each visible cursor in index order
// (a region with area drawn with the region flag, one without drawing the
// whole texture, none falling back to the built-in cursor), then the margins.
TEST(VisualServerOverlay, CursorsAfterTheViewports) {
	Server s;
	RID canvas = s.vs->canvas_create();
	RID viewport = s.vs->viewport_create();
	s.vs->viewport_attach_to_screen(viewport, 0);
	s.vs->viewport_attach_canvas(viewport, canvas);
	RID item = s.vs->canvas_item_create();
	s.vs->canvas_item_set_parent(item, canvas);
	s.vs->canvas_item_add_rect(item, Rect2(0, 0, 10, 10), Color(1, 1, 1));
	RID arrow = s.rasterizer.texture(16, 16);
	RID sheet = s.rasterizer.texture(64, 32);
	s.vs->cursor_set_texture(arrow, Point2(2, 2), 1, Rect2());
	s.vs->cursor_set_pos(Point2(100, 50), 1);
	s.vs->cursor_set_texture(sheet, Point2(), 3, Rect2(8, 4, 16, 16));
	s.vs->cursor_set_pos(Point2(10, 20), 3);
	s.vs->cursor_set_texture(sheet, Point2(), 5, Rect2(0, 0, 0, 16)); // no area: the whole sheet
	s.vs->cursor_set_texture(arrow, Point2(), 6, Rect2());
	s.vs->cursor_set_rotation(2.0, 6); // kept, never drawn
	s.vs->cursor_set_visible(true, 0); // no texture of its own
	for (int i : { 1, 3, 5, 6 })
		s.vs->cursor_set_visible(true, i);
	s.vs->cursor_set_visible(false, 6);

	std::vector<RecordedCall> calls = s.frame_from("canvas_render_items");
	std::vector<std::string> names;
	for (const RecordedCall &c : calls)
		names.push_back(c.name);
	ASSERT_FALSE(calls.empty());
	std::vector<std::vector<Variant>> drawn;
	for (const RecordedCall &c : calls)
		if (c.name == "canvas_draw_rect")
			drawn.push_back(c.args);
	// The built-in cursor is the first texture the server made.
	RID builtin = s.rasterizer.rec.created()[0];
	const std::vector<std::vector<Variant>> expected = {
		rect(Rect2(0, 0, 16, 16), 0, Rect2(), builtin, WHITE),
		rect(Rect2(98, 48, 16, 16), 0, Rect2(), arrow, WHITE),
		rect(Rect2(10, 20, 16, 16), 1, Rect2(8, 4, 16, 16), sheet, WHITE),
		rect(Rect2(0, 0, 64, 32), 0, Rect2(), sheet, WHITE),
	};
	EXPECT_EQ(drawn, expected);
	auto begin = std::find(names.begin(), names.end(), "canvas_begin_rect");
	ASSERT_NE(begin, names.end());
	EXPECT_EQ(calls[begin - names.begin()].args[0], Variant(Matrix32()));
	EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()), (std::vector<std::string>{ "canvas_end_rect", "end_frame", "needs_to_draw_next_frame" }));
}

// A visible cursor with no texture at all is reported once a frame and
// skipped.
TEST(VisualServerOverlay, CursorWithoutAnyTexture) {
	Server s(false);
	s.vs->cursor_set_visible(true, 2);
	for (int frame = 0; frame < 2; frame++) {
		ReportCapture reports;
		EXPECT_TRUE(s.rects().empty());
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' !tex ' is true. Continuing..:" });
	}
}

// Margins left, right, top, bottom: an image is drawn whatever the width,
// a width without an image is an opaque black bar, and neither draws nothing.
TEST(VisualServerOverlay, Margins) {
	Server s;
	RID left = s.rasterizer.texture(8, 600);
	RID bottom = s.rasterizer.texture(800, 4);
	s.vs->draw();
	s.vs->black_bars_set_margins(0, 0, 30, 20);
	s.vs->black_bars_set_images(left, RID(), RID(), bottom);
	EXPECT_FALSE(s.vs->has_changed());
	const std::vector<std::vector<Variant>> expected = {
		rect(Rect2(0, 0, 0, 600), 0, Rect2(0, 0, 8, 600), left, WHITE),
		rect(Rect2(770, 0, 30, 600), 0, Rect2(0, 0, 1, 1), RID(), Color(0, 0, 0, 1)),
		rect(Rect2(0, 580, 800, 20), 0, Rect2(0, 0, 800, 4), bottom, WHITE),
	};
	EXPECT_EQ(s.rects(), expected);

	s.vs->black_bars_set_margins(12, 5, 0, 0);
	s.vs->black_bars_set_images(RID(), RID(), RID(), RID());
	EXPECT_EQ(s.rects(), (std::vector<std::vector<Variant>>{ rect(Rect2(0, 0, 12, 600), 0, Rect2(0, 0, 1, 1), RID(), Color(0, 0, 0, 1)), rect(Rect2(0, 0, 800, 5), 0, Rect2(0, 0, 1, 1), RID(), Color(0, 0, 0, 1)) }));
}

// The boot image is made a texture, drawn, presented and freed before the
// call returns, placed by the window's shape and the scale flag; the frame's
// own viewport rectangle is left as it was.
TEST(VisualServerOverlay, BootImage) {
	struct Row {
		int image_w, image_h, window_w, window_h;
		bool scale;
		Rect2 dest;
	};
	const Row rows[] = {
		{ 100, 100, 800, 600, true, Rect2(100, 0, 600, 600) },
		{ 200, 100, 800, 600, true, Rect2(-200, 0, 1200, 600) },
		{ 200, 100, 800, 600, false, Rect2(300, 250, 200, 100) },
		{ 100, 200, 600, 800, true, Rect2(0, -200, 600, 1200) },
		{ 1024, 768, 1024, 768, false, Rect2(0, 0, 1024, 768) },
		{ 101, 51, 800, 600, false, Rect2(349, 274, 101, 51) },
	};
	Server s;
	for (const Row &row : rows) {
		SCOPED_TRACE(testing::Message() << row.image_w << "x" << row.image_h << " on " << row.window_w << "x" << row.window_h << (row.scale ? " scaled" : ""));
		test_os()->set_current_video_mode(OS::VideoMode(row.window_w, row.window_h));
		Image image(row.image_w, row.image_h, false, Image::FORMAT_RGBA);
		s.rasterizer.rec.calls.clear();
		s.vs->set_boot_image(image, Color(0.1, 0.2, 0.3), row.scale);
		std::vector<std::string> names = s.rasterizer.rec.names();
		names.erase(std::remove_if(names.begin(), names.end(), [](const std::string &n) { return n.compare(0, 3, "is_") == 0; }), names.end());
		EXPECT_EQ(names, (std::vector<std::string>{ "restore_framebuffer", "begin_frame", "set_viewport", "clear_viewport", "canvas_begin", "texture_create", "texture_allocate", "texture_set_data", "canvas_begin_rect", "canvas_draw_rect", "canvas_end_rect", "end_frame", "flush_frame", "free" }));
		const std::vector<RecordedCall> &calls = s.rasterizer.rec.calls;
		RID texture = s.rasterizer.rec.created().back();
		for (const RecordedCall &c : calls) {
			if (c.name == "set_viewport") {
				EXPECT_EQ(c.args[0], Variant(Rect2(0, 0, row.window_w, row.window_h)));
			} else if (c.name == "clear_viewport") {
				EXPECT_EQ(c.args[0], Variant(Color(0.1, 0.2, 0.3)));
			} else if (c.name == "texture_allocate") {
				EXPECT_EQ(c.args, (std::vector<Variant>{ texture, row.image_w, row.image_h, Image::FORMAT_RGBA, VisualServer::TEXTURE_FLAG_FILTER }));
			} else if (c.name == "texture_set_data") {
				EXPECT_EQ(c.args[0], Variant(texture));
				EXPECT_EQ(c.args[2], Variant(0));
			} else if (c.name == "canvas_draw_rect") {
				EXPECT_EQ(c.args, rect(row.dest, 0, Rect2(0, 0, row.image_w, row.image_h), texture, WHITE));
			} else if (c.name == "free") {
				EXPECT_EQ(c.args[0], Variant(texture));
			}
		}
	}
	// The frame still finds its rectangle unset and sets it for the overlay.
	EXPECT_EQ(s.frame_from("begin_frame")[2].name, "set_viewport");

	s.rasterizer.rec.calls.clear();
	ReportCapture reports;
	s.vs->set_boot_image(Image(), Color(), true);
	EXPECT_TRUE(s.rasterizer.rec.calls.empty());
	EXPECT_TRUE(reports.empty());
}
