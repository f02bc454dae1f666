/* Canvases, canvas items and their draw commands, viewports and render
 * targets, and the canvas pass, through a recording rasterizer that also
 * keeps each z list it is handed. */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "core/globals.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/servers/recording_rasterizer.h"
#include "tests/support/report_capture.h"
#include "tests/support/screen_viewport.h"

namespace {

typedef Rasterizer::CanvasItem RCI;

// Copies a braced list into an engine Vector in the order given, so a table row can write its
// points, colours or indices inline. An empty list gives an empty vector.
template <class T>
Vector<T> vec(std::initializer_list<T> p_values) {
	Vector<T> out;
	for (const T &value : p_values)
		out.push_back(value);
	return out;
}

/* Keeps every z list handed to canvas_render_items, as the items in order. */
struct ListRasterizer : RecordingRasterizer {
	// One call of canvas_render_items. The items are borrowed pointers to the server's own
	// records, so they hold only until those items are freed, and any field read through them
	// after the frame shows its latest value. The request rectangles are copied, because the
	// server drops an item's viewport_request before draw() returns.
	struct List {
		int z;
		std::vector<const RCI *> items;
		std::vector<Rect2> requests; // each item's viewport request, or (-1, -1, -1, -1)
	};
	std::vector<List> lists;
	// The base class logs the call first, so rec.calls still shows the whole frame. The chain is
	// then followed through z_next during the call itself, while the links and the viewport
	// requests still belong to this list.
	void canvas_render_items(CanvasItem *p_item_list, int p_z, const Color &p_modulate, CanvasLight *p_light) override {
		RecordingRasterizer::canvas_render_items(p_item_list, p_z, p_modulate, p_light);
		List list{ p_z, {}, {} };
		for (const CanvasItem *item = p_item_list; item; item = item->z_next) {
			list.items.push_back(item);
			list.requests.push_back(item->viewport_request ? item->viewport_request->screen_rect : Rect2(-1, -1, -1, -1));
		}
		lists.push_back(list);
	}
};

// A server on a recording rasterizer, with the helpers the tests share. globals and rasterizer are
// declared ahead of the constructor body that makes the server, so they exist before it and are
// destroyed after the destructor body has deleted it; the server holds a pointer to the rasterizer
// throughout.
struct Server {
	Globals globals;
	ListRasterizer rasterizer;
	VisualServerRaster *vs = nullptr;
	RID canvas, viewport;

	Server() {
		vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
	}
	// finish() has to run before the server is deleted. The capture spans both calls, so whatever
	// is reported while leftover items and viewports are torn down lands in a list that no test
	// compares.
	~Server() {
		ReportCapture quiet;
		vs->finish();
		memdelete(vs);
	}
	// Gives the server's record for an item. Its address is the one the rasterizer receives in its
	// z lists, which is what lets frame() turn pointers back into RIDs. Don't keep it past the
	// item's free.
	const VisualServerRaster::CanvasItem *rec(RID p_item) const { return vs->get_canvas_item_record(p_item); }
	/* A screen viewport of 100 x 100 showing one canvas. */
	void screen() {
		// canvas and viewport stay empty RIDs until this has run, so a test that draws through
		// them calls it before making items on s.canvas.
		canvas = vs->canvas_create();
		viewport = make_screen_viewport(vs);
		vs->viewport_attach_canvas(viewport, canvas);
	}
	/* An item below p_parent with one 10 x 10 rectangle at p_pos. */
	RID item(RID p_parent, const Point2 &p_pos = Point2(), bool p_draws = true) {
		// p_parent may be a canvas or another item, and p_pos is relative to it: an item at (5, 5)
		// below one at (5, 5) lands at (10, 10). With p_draws false the item has no command; it
		// then stays out of the z lists while its children still appear.
		RID item = vs->canvas_item_create();
		vs->canvas_item_set_parent(item, p_parent);
		vs->canvas_item_set_transform(item, Matrix32(0, p_pos));
		if (p_draws)
			vs->canvas_item_add_rect(item, Rect2(0, 0, 10, 10), Color(1, 1, 1));
		return item;
	}
	/* One frame; the lists handed over, as (z, items). */
	std::vector<std::pair<int, std::vector<RID>>> frame(const std::vector<RID> &p_known) {
		// Lists of earlier frames are dropped first, so the result holds this one draw. The lists
		// come back in the order they were handed over, which for several canvases is not sorted
		// by z overall.
		rasterizer.lists.clear();
		vs->draw();
		std::vector<std::pair<int, std::vector<RID>>> out;
		for (const ListRasterizer::List &list : rasterizer.lists) {
			std::vector<RID> rids;
			for (const RCI *item : list.items) {
				// An item missing from p_known stays an empty RID in the result instead of being
				// left out, so an unexpected drawing makes the comparison fail. Tests therefore
				// pass every item they made that could be drawn.
				RID found;
				for (RID known : p_known)
					if (rec(known) == item)
						found = known;
				rids.push_back(found);
			}
			out.push_back({ list.z, rids });
		}
		return out;
	}
};

typedef std::vector<std::pair<int, std::vector<RID>>> Lists;

} // namespace

// Each add command: what is stored, or the report and nothing stored, and the
// bounding rectangle of the item afterwards.
TEST(VisualServerCanvas, AddCommandTable) {
	// Two triangles spanning (0, 0) to (30, 30). The row that draws just the first of them still
	// expects the 30 x 30 rectangle, since the bound takes in all the points passed and not only
	// those the count uses.
	const Vector<Point2> six = vec<Point2>({ Point2(0, 0), Point2(10, 0), Point2(0, 10), Point2(20, 20), Point2(30, 20), Point2(20, 30) });
	// A square: as a polygon it is cut into two triangles, hence the expected count of 6. As a
	// triangle array without indices it is refused, as 4 points leave a remainder of 1 when
	// divided by 3.
	const Vector<Point2> four = vec<Point2>({ Point2(0, 0), Point2(10, 0), Point2(10, 10), Point2(0, 10) });
	// One triangle, so the row asking for 2 triangles would need 6 indices and is refused. A count
	// of -1 takes everything given, while -2 is an error. The row with 1000000000 also covers a
	// product, 3000000000, that does not fit a 32-bit int.
	const Vector<int> tri = vec<int>({ 0, 1, 2 });
	// Static, so the lambdas can name the arrays without capturing them and the arrays outlive the
	// add call, while the stored command is still being examined. The points run from (1, 1) to
	// (5, 7), which gives the expected Rect2(1, 1, 4, 6).
	static const int ptr_indices[] = { 2, 1, 0 };
	static const Point2 ptr_points[] = { Point2(1, 1), Point2(5, 1), Point2(1, 7) };
	// One add call and its outcome. reports decides which half applies: when it is empty, exactly
	// one command must be stored and type and check are used; otherwise nothing may be stored and
	// both are ignored. rect is compared either way, and check may be null when the type and
	// rectangle say enough.
	struct Row {
		const char *name;
		std::function<void(VisualServer *, RID)> add;
		std::vector<std::string> reports; // empty: one command stored
		int type;
		Rect2 rect;
		std::function<void(const RCI::Command *)> check;
	};
	typedef RCI::Command C;
	// Rectangles come from the geometry alone. The line from (10, 5) to (-2, 8) covers x -2 to 10
	// and y 5 to 8, so Rect2(-2, 5, 12, 3), and its width of 3 adds nothing. For the tiled texture
	// rect, the negative width of -20 becomes FLAG_FLIP_H with size 20, and transposing swaps 20 x
	// 10 into 10 x 20, while source_rect keeps the -20 as passed.
	const Row rows[] = {
		{ "line", [](VisualServer *vs, RID i) { vs->canvas_item_add_line(i, Point2(10, 5), Point2(-2, 8), Color(1, 0, 0), 3, true); }, {}, C::TYPE_LINE, Rect2(-2, 5, 12, 3),
		        [](const C *c) { const RCI::CommandLine *l = static_cast<const RCI::CommandLine *>(c); EXPECT_EQ(l->width, 3); EXPECT_TRUE(l->antialiased); EXPECT_EQ(l->color, Color(1, 0, 0)); } },
		{ "rect", [](VisualServer *vs, RID i) { vs->canvas_item_add_rect(i, Rect2(1, 2, 3, 4), Color(0, 1, 0)); }, {}, C::TYPE_RECT, Rect2(1, 2, 3, 4),
		        [](const C *c) { const RCI::CommandRect *r = static_cast<const RCI::CommandRect *>(c); EXPECT_EQ(r->flags, 0); EXPECT_EQ(r->modulate, Color(0, 1, 0)); EXPECT_FALSE(r->texture.is_valid()); } },
		{ "circle", [](VisualServer *vs, RID i) { vs->canvas_item_add_circle(i, Point2(100, 100), 5, Color()); }, {}, C::TYPE_CIRCLE, Rect2(95, 95, 10, 10), nullptr },
		{ "tiled transposed flipped texture rect", [](VisualServer *vs, RID i) { vs->canvas_item_add_texture_rect(i, Rect2(0, 0, -20, 10), RID(), true, Color(1, 1, 1), true); }, {}, C::TYPE_RECT, Rect2(0, 0, 10, 20),
		        [](const C *c) { const RCI::CommandRect *r = static_cast<const RCI::CommandRect *>(c); EXPECT_EQ(r->flags, RCI::CommandRect::FLAG_REGION | RCI::CommandRect::FLAG_TILE | RCI::CommandRect::FLAG_FLIP_H | RCI::CommandRect::FLAG_TRANSPOSE); EXPECT_EQ(r->source_rect, Rect2(0, 0, -20, 10)); } },
		{ "texture rect region", [](VisualServer *vs, RID i) { vs->canvas_item_add_texture_rect_region(i, Rect2(0, 0, 4, -4), RID(), Rect2(1, 1, 2, 2)); }, {}, C::TYPE_RECT, Rect2(0, 0, 4, 4),
		        [](const C *c) { const RCI::CommandRect *r = static_cast<const RCI::CommandRect *>(c); EXPECT_EQ(r->flags, RCI::CommandRect::FLAG_REGION | RCI::CommandRect::FLAG_FLIP_V); EXPECT_EQ(r->source_rect, Rect2(1, 1, 2, 2)); } },
		{ "style box", [](VisualServer *vs, RID i) { vs->canvas_item_add_style_box(i, Rect2(0, 0, 8, 8), Rect2(0, 0, 4, 4), RID(), Vector2(1, 2), Vector2(3, 4), true, Color(1, 1, 1)); }, {}, C::TYPE_STYLE, Rect2(0, 0, 8, 8),
		        [](const C *c) { const RCI::CommandStyle *s = static_cast<const RCI::CommandStyle *>(c); EXPECT_EQ(s->margins[0], 1); EXPECT_EQ(s->margins[1], 2); EXPECT_EQ(s->margins[2], 3); EXPECT_EQ(s->margins[3], 4); } },
		{ "primitive", [six](VisualServer *vs, RID i) { vs->canvas_item_add_primitive(i, six, Vector<Color>(), Vector<Point2>(), RID(), 2); }, {}, C::TYPE_PRIMITIVE, Rect2(0, 0, 30, 30), nullptr },
		{ "polygon", [four](VisualServer *vs, RID i) { vs->canvas_item_add_polygon(i, four, Vector<Color>(), Vector<Point2>(), RID()); }, {}, C::TYPE_POLYGON, Rect2(0, 0, 10, 10),
		        [](const C *c) { EXPECT_EQ(static_cast<const RCI::CommandPolygon *>(c)->count, 6); } },
		{ "polygon of two points", [](VisualServer *vs, RID i) { vs->canvas_item_add_polygon(i, vec<Point2>({ Point2(), Point2(1, 1) }), Vector<Color>(), Vector<Point2>(), RID()); }, { "Method/Function Failed, returning: " }, 0, Rect2(), nullptr },
		{ "triangle array of six", [six](VisualServer *vs, RID i) { vs->canvas_item_add_triangle_array(i, Vector<int>(), six, Vector<Color>(), Vector<Point2>(), RID(), -1); }, {}, C::TYPE_POLYGON, Rect2(0, 0, 30, 30),
		        [](const C *c) { EXPECT_EQ(static_cast<const RCI::CommandPolygon *>(c)->count, 6); } },
		{ "triangle array count 1", [six](VisualServer *vs, RID i) { vs->canvas_item_add_triangle_array(i, Vector<int>(), six, Vector<Color>(), Vector<Point2>(), RID(), 1); }, {}, C::TYPE_POLYGON, Rect2(0, 0, 30, 30),
		        [](const C *c) { EXPECT_EQ(static_cast<const RCI::CommandPolygon *>(c)->count, 3); } },
		{ "triangle array of four", [four](VisualServer *vs, RID i) { vs->canvas_item_add_triangle_array(i, Vector<int>(), four, Vector<Color>(), Vector<Point2>(), RID(), -1); }, { "Condition ' ps % 3 != 0 ' is true." }, 0, Rect2(), nullptr },
		{ "triangle array, two indices", [four](VisualServer *vs, RID i) { vs->canvas_item_add_triangle_array(i, vec<int>({ 0, 1 }), four, Vector<Color>(), Vector<Point2>(), RID(), -1); }, { "Condition ' indices.size() % 3 != 0 ' is true." }, 0, Rect2(), nullptr },
		{ "triangle array, colors of another size", [six](VisualServer *vs, RID i) { vs->canvas_item_add_triangle_array(i, Vector<int>(), six, vec<Color>({ Color(), Color() }), Vector<Point2>(), RID(), -1); }, { "Condition ' !p_colors.empty() && p_colors.size()!=ps && p_colors.size()!=1 ' is true." }, 0, Rect2(), nullptr },
		{ "triangle array, one colour", [six](VisualServer *vs, RID i) { vs->canvas_item_add_triangle_array(i, Vector<int>(), six, vec<Color>({ Color() }), Vector<Point2>(), RID(), -1); }, {}, C::TYPE_POLYGON, Rect2(0, 0, 30, 30), nullptr },
		{ "triangle array, uvs of another size", [six](VisualServer *vs, RID i) { vs->canvas_item_add_triangle_array(i, Vector<int>(), six, Vector<Color>(), vec<Point2>({ Point2() }), RID(), -1); }, { "Condition ' !p_uvs.empty() && p_uvs.size()!=ps ' is true." }, 0, Rect2(), nullptr },
		{ "triangle array, index past the points", [four](VisualServer *vs, RID i) { vs->canvas_item_add_triangle_array(i, vec<int>({ 0, 1, 4 }), four, Vector<Color>(), Vector<Point2>(), RID(), -1); }, { "Index indices[i] out of size (ps)." }, 0, Rect2(), nullptr },
		{ "triangle array, negative index", [four](VisualServer *vs, RID i) { vs->canvas_item_add_triangle_array(i, vec<int>({ 0, -1, 2 }), four, Vector<Color>(), Vector<Point2>(), RID(), -1); }, { "Index indices[i] out of size (ps)." }, 0, Rect2(), nullptr },
		{ "triangle array, count past the indices", [four, tri](VisualServer *vs, RID i) { vs->canvas_item_add_triangle_array(i, tri, four, Vector<Color>(), Vector<Point2>(), RID(), 2); }, { "Condition ' p_count*3 out of the index or point count ' is true." }, 0, Rect2(), nullptr },
		{ "triangle array, count past the points", [six](VisualServer *vs, RID i) { vs->canvas_item_add_triangle_array(i, Vector<int>(), six, Vector<Color>(), Vector<Point2>(), RID(), 1000000000); }, { "Condition ' p_count*3 out of the index or point count ' is true." }, 0, Rect2(), nullptr },
		{ "triangle array, count -2", [six](VisualServer *vs, RID i) { vs->canvas_item_add_triangle_array(i, Vector<int>(), six, Vector<Color>(), Vector<Point2>(), RID(), -2); }, { "Condition ' p_count*3 out of the index or point count ' is true." }, 0, Rect2(), nullptr },
		{ "triangle array by pointers", [](VisualServer *vs, RID i) { vs->canvas_item_add_triangle_array_ptr(i, 1, ptr_indices, ptr_points, nullptr, nullptr, RID()); }, {}, C::TYPE_POLYGON_PTR, Rect2(1, 1, 4, 6),
		        [](const C *c) { EXPECT_EQ(static_cast<const RCI::CommandPolygonPtr *>(c)->count, 3); } },
		{ "triangle array by pointers, count 0", [](VisualServer *vs, RID i) { vs->canvas_item_add_triangle_array_ptr(i, 0, nullptr, ptr_points, nullptr, nullptr, RID()); }, { "Condition ' p_count <= 0 ' is true." }, 0, Rect2(), nullptr },
		{ "triangle array by pointers, no points", [](VisualServer *vs, RID i) { vs->canvas_item_add_triangle_array_ptr(i, 1, nullptr, nullptr, nullptr, nullptr, RID()); }, { "Condition ' p_points == __null ' is true." }, 0, Rect2(), nullptr },
		{ "blend mode", [](VisualServer *vs, RID i) { vs->canvas_item_add_set_blend_mode(i, VisualServer::MATERIAL_BLEND_MODE_ADD); }, {}, C::TYPE_BLEND_MODE, Rect2(), nullptr },
		{ "clip ignore", [](VisualServer *vs, RID i) { vs->canvas_item_add_clip_ignore(i, true); }, {}, C::TYPE_CLIP_IGNORE, Rect2(), nullptr },
	};
	Server s;
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		// A new item for each row, not one that is cleared: a cleared item can go on giving its
		// last rectangle, as BoundingRectangle shows, and the refused rows expect the Rect2() of
		// an item that never had one.
		RID item = s.vs->canvas_item_create();
		// Opened after the item is made and before the add, so the texts compared below are those
		// of the add alone. They are matched whole, spacing included, so rewording a condition in
		// the server means changing the row too.
		ReportCapture reports;
		row.add(s.vs, item);
		EXPECT_EQ(reports.texts(), row.reports);
		const VisualServerRaster::CanvasItem *ci = s.rec(item);
		// An assertion that stops the test, because the code below reads commands[0]. The count of
		// 0 for a refused row shows that the arguments are checked before anything is added to the
		// item.
		ASSERT_EQ((int)ci->commands.size(), row.reports.empty() ? 1 : 0);
		if (row.reports.empty()) {
			EXPECT_EQ(ci->commands[0]->type, row.type);
			if (row.check)
				row.check(ci->commands[0]);
		}
		EXPECT_EQ(ci->get_rect(), row.rect);
		s.vs->free(item);
	}
	ReportCapture reports;
	s.vs->canvas_item_add_rect(RID(), Rect2(), Color());
	EXPECT_EQ(reports.texts().back(), "Condition ' !canvas_item ' is true.");
}

// The bounding rectangle: a transform bounds the next command only, blend
// modes reach the origin, a custom rectangle stays until marked again.
TEST(VisualServerCanvas, BoundingRectangle) {
	Server s;
	RID item = s.vs->canvas_item_create();
	s.vs->canvas_item_add_line(item, Point2(0, 0), Point2(10, 0), Color());
	s.vs->canvas_item_add_circle(item, Point2(100, 100), 5, Color());
	// The line covers (0, 0) to (10, 0) and the circle (95, 95) to (105, 105); the union runs from
	// 0 to 105 on both axes.
	EXPECT_EQ(s.rec(item)->get_rect(), Rect2(0, 0, 105, 105));

	s.vs->canvas_item_clear(item);
	// The first rectangle is moved to (50, 50) - (60, 60) and the second stays at (0, 0) - (5, 5),
	// which gives the 60 x 60 union. Were the transform kept for both, the result would start at
	// (50, 50).
	s.vs->canvas_item_add_set_transform(item, Matrix32(0, Vector2(50, 50)));
	s.vs->canvas_item_add_rect(item, Rect2(0, 0, 10, 10), Color());
	s.vs->canvas_item_add_rect(item, Rect2(0, 0, 5, 5), Color());
	EXPECT_EQ(s.rec(item)->get_rect(), Rect2(0, 0, 60, 60));

	s.vs->canvas_item_clear(item);
	// A blend mode has no extent but counts as an empty rectangle at the origin, which stretches
	// the bound from (10, 10, 5, 5) to (0, 0, 15, 15).
	s.vs->canvas_item_add_set_blend_mode(item, VisualServer::MATERIAL_BLEND_MODE_MIX);
	s.vs->canvas_item_add_rect(item, Rect2(10, 10, 5, 5), Color());
	EXPECT_EQ(s.rec(item)->get_rect(), Rect2(0, 0, 15, 15));
	// Only transforms: the last rectangle stays.
	s.vs->canvas_item_clear(item);
	// Gives the item a known rectangle away from the origin, so that after the next clear a kept
	// value can be told from a fresh Rect2().
	s.vs->canvas_item_add_rect(item, Rect2(3, 3, 1, 1), Color());
	EXPECT_EQ(s.rec(item)->get_rect(), Rect2(3, 3, 1, 1));
	s.vs->canvas_item_clear(item);
	s.vs->canvas_item_add_set_transform(item, Matrix32());
	EXPECT_EQ(s.rec(item)->get_rect(), Rect2(3, 3, 1, 1));

	// While the custom rectangle is on, the 100 x 100 rectangle added next does not show in the
	// result, though it does mark the bound for recomputing.
	s.vs->canvas_item_set_custom_rect(item, true, Rect2(1, 2, 3, 4));
	s.vs->canvas_item_add_rect(item, Rect2(0, 0, 100, 100), Color());
	EXPECT_EQ(s.rec(item)->get_rect(), Rect2(1, 2, 3, 4));
	// The rectangle passed along with false is not used: the answer is neither (9, 9, 9, 9) nor
	// the earlier custom one, but the bound of the commands.
	s.vs->canvas_item_set_custom_rect(item, false, Rect2(9, 9, 9, 9));
	EXPECT_EQ(s.rec(item)->get_rect(), Rect2(0, 0, 100, 100)); // marked by the add
}

// A parent may not be the item or hang below it: the item is left detached.
TEST(VisualServerCanvas, ParentCyclesRefused) {
	Server s;
	RID canvas = s.vs->canvas_create();
	// A chain below the canvas: a holds b and b holds c. The loop thus tries the item itself, its
	// child and its grandchild as the parent, so a check of the direct children alone would not
	// pass.
	RID a = s.item(canvas), b = s.item(a), c = s.item(b);
	for (RID parent : { a, b, c }) {
		ReportCapture reports;
		s.vs->canvas_item_set_parent(a, parent);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' p_parent is the item or one of its descendants ' is true." }));
		// The old link is cut before the new parent is refused. A caller that gets this report has
		// an item that hangs nowhere, not one still at its former place.
		EXPECT_EQ(s.vs->canvas_item_get_parent(a), RID());
		EXPECT_EQ(s.vs->get_canvas_record(canvas)->items.size(), 0);
		// Puts a back on the canvas for the next round; otherwise the later rounds would start
		// with a detached item and the two checks above would prove nothing.
		s.vs->canvas_item_set_parent(a, canvas);
	}
	// c leaves b for a, its former grandparent. This makes no cycle, so a ends with the two
	// children b and c, and b with none.
	s.vs->canvas_item_set_parent(c, a); // a sibling move is fine
	EXPECT_EQ(s.vs->canvas_item_get_parent(c), a);
	EXPECT_EQ(s.rec(a)->children.size(), 2);
	EXPECT_EQ(s.rec(b)->children.size(), 0);
}

/* Many items under one parent (the canvas, or an item on it that draws
 * nothing) raised in turn, every one and some again, among new items, items
 * taken off, freed or moved to another parent and back, mirrorings set and
 * read, and frames drawn: the parent's order is the one a plain list moving
 * each raised item last gives. */
TEST(VisualServerCanvas, ManyRaisesAndRemovalsKeepTheDrawingOrder) {
	for (bool under_item : { false, true }) {
		SCOPED_TRACE(under_item ? "under an item" : "on the canvas");
		Server s;
		s.screen();
		const RID parent = under_item ? s.item(s.canvas, Point2(), false) : s.canvas;
		// A place to move items to and back. It draws nothing, so it stays out of the frames, and
		// it is made before the 300 items, so on the canvas it holds index 0 for the whole test.
		const RID other = s.item(s.canvas, Point2(), false);
		std::vector<RID> order;
		for (int i = 0; i < 300; i++)
			order.push_back(s.item(parent));
		// A fixed seed, and the standard fixes the numbers mt19937 yields for it, so a failure
		// comes back with the same steps on every run.
		std::mt19937 rng(7);
		// Raises in the server and in the plain list together. The RID is copied out first, since
		// erase moves the later entries down and p_at would then name another item.
		auto raise = [&](size_t p_at) {
			RID item = order[p_at];
			s.vs->canvas_item_raise(item);
			order.erase(order.begin() + p_at);
			order.push_back(item);
		};
		for (int round = 0; round < 6; round++) {
			SCOPED_TRACE(round);
			// Taken once, before the loop. Raising the front item this many times is one full
			// turn: 1 2 3 becomes 2 3 1, then 3 1 2, then 1 2 3 again, so the order ends as it
			// began, though every link has been renewed.
			const size_t count = order.size();
			for (size_t i = 0; i < count; i++)
				raise(0); // every item in its order, as a tree raises them
			for (int i = 0; i < 80; i++) {
				// Seven kinds, of which 6 draws a frame. Kinds 2 and 3 also do so once only 10
				// items are left, and kind 5 does when the parent is an item, as mirroring is
				// looked up among a canvas's direct items. The floor of 10 keeps the list from
				// running empty, so the modulus below is never zero.
				const int kind = int(rng() % 7);
				const size_t at = rng() % order.size();
				if (kind == 0) {
					raise(at);
				} else if (kind == 1) {
					order.push_back(s.item(parent));
				} else if (kind == 2 && order.size() > 10) {
					// Detached first and then freed, unlike the next kind, which leaves the
					// unlinking to free. Both must close the gap in the parent's list without
					// disturbing the other items.
					s.vs->canvas_item_set_parent(order[at], RID());
					s.vs->free(order[at]);
					order.erase(order.begin() + at);
				} else if (kind == 3 && order.size() > 10) {
					s.vs->free(order[at]); // freed while still linked
					order.erase(order.begin() + at);
				} else if (kind == 4) {
					// Elsewhere and back: last again.
					const RID item = order[at];
					s.vs->canvas_item_set_parent(item, other);
					s.vs->canvas_item_set_parent(item, parent);
					order.erase(order.begin() + at);
					order.push_back(item);
				} else if (kind == 5 && !under_item) {
					// The extra 1 keeps the offset from being zero at index 0, where a lookup that
					// found nothing set would give the same answer.
					s.vs->canvas_set_item_mirroring(parent, order[at], Point2(at + 1, 0));
					EXPECT_EQ(s.vs->canvas_get_item_mirroring(parent, order[at]), Point2(at + 1, 0));
					// Must be undone before a frame is drawn: a mirrored item is drawn more than
					// once and splits the drawing into several lists, while the frame check
					// expects a single list with each item once.
					s.vs->canvas_set_item_mirroring(parent, order[at], Point2());
				} else {
					const Lists drawn = s.frame(order);
					ASSERT_EQ(drawn.size(), 1u);
					EXPECT_EQ(drawn[0].second, order);
				}
			}
			// Mismatches are counted and checked once, so a broken order gives one failure instead
			// of hundreds. The loops stop at the shorter of the two lengths, so a record with too
			// few entries is not read past its end before the size check reports it.
			int size = 0, wrong = 0;
			if (under_item) {
				const VisualServerRaster::CanvasItem *record = s.rec(parent);
				size = record->children.size();
				for (size_t i = 0; i < order.size() && int(i) < size; i++)
					wrong += record->children[i].item != s.rec(order[i]);
			} else {
				const VisualServerRaster::Canvas *record = s.vs->get_canvas_record(parent);
				size = record->items.size() - 1; // the other parent stays first
				for (size_t i = 0; i < order.size() && int(i) < size; i++)
					wrong += record->items[i + 1].item != s.rec(order[i]);
			}
			ASSERT_EQ(size, int(order.size()));
			EXPECT_EQ(wrong, 0);
			// Items moved here and back must leave nothing behind in this parent's list.
			EXPECT_EQ(s.rec(other)->children.size(), 0);
		}
	}
}

// Follows two items on one canvas through raising and re-parenting, then tries the bad arguments.
// The steps build on each other: each expected index or mirroring depends on the order and offsets
// left by the lines before it.
TEST(VisualServerCanvas, LinkingRaisingAndChecks) {
	Server s;
	RID canvas = s.vs->canvas_create();
	RID a = s.item(canvas), b = s.item(canvas);
	s.vs->canvas_set_item_mirroring(canvas, a, Point2(5, 0));
	// The canvas holds a, b; raising a makes it b, a, so a is found at index 1.
	s.vs->canvas_item_raise(a);
	EXPECT_EQ(s.vs->get_canvas_record(canvas)->items[1].item, s.rec(a));
	EXPECT_EQ(s.vs->canvas_get_item_mirroring(canvas, a), Point2(5, 0)); // raising keeps it
	// Setting the parent an item already has is not a no-op: the item is taken out and appended
	// again, so b is last once more.
	s.vs->canvas_item_set_parent(b, canvas);
	EXPECT_EQ(s.vs->get_canvas_record(canvas)->items[1].item, s.rec(b));
	s.vs->canvas_item_set_parent(a, canvas);
	EXPECT_EQ(s.vs->canvas_get_item_mirroring(canvas, a), Point2()); // re-parenting resets it
	{
		ReportCapture reports;
		RID child = s.item(a);
		// child hangs below a and not directly on the canvas, so the lookup finds no index for it.
		// The caller gets Point2() along with a report.
		EXPECT_EQ(s.vs->canvas_get_item_mirroring(canvas, child), Point2());
		EXPECT_EQ(reports.texts().back(), "Condition ' idx==-1 ' is true. returned: Point2()");
		// A valid RID of the wrong kind. As with a cycle, the child has already left its old
		// parent when the new one is turned down, so it ends detached and a has no children.
		s.vs->canvas_item_set_parent(child, s.vs->viewport_create()); // neither kind
		EXPECT_EQ(reports.texts().back(), "Method/Function Failed.");
		EXPECT_EQ(s.vs->canvas_item_get_parent(child), RID());
		EXPECT_EQ(s.rec(a)->children.size(), 0);
	}
	{
		ReportCapture reports;
		// Drawing clears the changed flag, which gives a clean start: the refused z values must
		// not set it again and so must not cause a redraw.
		s.vs->draw();
		EXPECT_FALSE(s.vs->has_changed());
		s.vs->canvas_item_set_z(a, 4097);
		s.vs->canvas_item_set_z(a, -4097);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>(2, "Condition ' p_z<CANVAS_ITEM_Z_MIN || p_z>CANVAS_ITEM_Z_MAX ' is true.")));
		EXPECT_FALSE(s.vs->has_changed());
		// Both limits are allowed values; the refused ones above lie just one step outside them.
		s.vs->canvas_item_set_z(a, 4096);
		s.vs->canvas_item_set_z(b, -4096);
		EXPECT_EQ(s.rec(a)->z, 4096);
		EXPECT_EQ(s.rec(b)->z, -4096);
	}
	s.vs->canvas_item_set_clip(a, true);
	// Clearing drops more than the commands: the clip flag is reset too, so code that redraws an
	// item has to set clipping again.
	s.vs->canvas_item_clear(a);
	EXPECT_FALSE(s.rec(a)->clip);
	// An RID that names no item gives -1, which cannot be mistaken for a real opacity of 0.
	EXPECT_EQ(s.vs->canvas_item_get_opacity(RID(), 0), -1);
}

// Follows a material from its parameters to its end, then the back buffer copy. The shader is
// attached only after the first lookups, so that the parameter getter is seen with a stored value,
// with neither value nor shader, and with a shader's default to fall back on.
TEST(VisualServerCanvas, MaterialsAndBackBuffer) {
	Server s;
	RID item = s.vs->canvas_item_create();
	RID material = s.vs->canvas_item_material_create();
	s.vs->canvas_item_set_material(item, material);
	EXPECT_EQ(s.rec(item)->material, s.vs->get_canvas_item_material_record(material));
	s.vs->canvas_item_material_set_shader_param(material, "k", 3);
	EXPECT_EQ(s.vs->canvas_item_material_get_shader_param(material, "k"), Variant(3));
	// An empty Variant removes the parameter instead of storing an empty value. The getter then
	// turns to the shader, and with none set it reports that and returns an empty Variant.
	s.vs->canvas_item_material_set_shader_param(material, "k", Variant());
	{
		ReportCapture reports;
		EXPECT_EQ(s.vs->canvas_item_material_get_shader_param(material, "k"), Variant());
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !material->shader.is_valid() ' is true. returned: Variant()" }));
	}
	RID shader = s.vs->shader_create(VisualServer::SHADER_CANVAS_ITEM);
	s.vs->canvas_item_material_set_shader(material, shader);
	// Answers are found by the name of the rasterizer method, so this 7 is the default for
	// whichever parameter is asked for.
	s.rasterizer.rec.answers["shader_get_default_param"] = 7;
	EXPECT_EQ(s.vs->canvas_item_material_get_shader_param(material, "k"), Variant(7));
	s.vs->free(material);
	// Freeing a material clears the pointer in the items that use it; otherwise the next frame
	// would follow it into released memory.
	EXPECT_EQ(s.rec(item)->material, nullptr);

	// An empty rectangle asks for the whole screen and one with an area for just that part.
	// Turning the copy off removes the record, so a null back_buffer_copy is what marks an item
	// without one.
	s.vs->canvas_item_set_copy_to_backbuffer(item, true, Rect2());
	ASSERT_NE(s.rec(item)->back_buffer_copy, nullptr);
	EXPECT_TRUE(s.rec(item)->back_buffer_copy->whole_screen);
	s.vs->canvas_item_set_copy_to_backbuffer(item, true, Rect2(1, 1, 2, 2));
	EXPECT_FALSE(s.rec(item)->back_buffer_copy->whole_screen);
	s.vs->canvas_item_set_copy_to_backbuffer(item, false, Rect2());
	EXPECT_EQ(s.rec(item)->back_buffer_copy, nullptr);
}

// The walk order: on_top false before the parent, y-sort within each group,
// relative and absolute z with clamping, canvas layers by layer then RID.
TEST(VisualServerCanvas, ZOrderYSortAndLayers) {
	Server s;
	s.screen();
	RID root = s.item(s.canvas);
	s.vs->canvas_item_set_sort_children_by_y(root, true);
	// Made in the order 30, 10, 20, so that neither the order of creation nor its reverse could
	// pass for sorting by y.
	RID c30 = s.item(root, Point2(0, 30)), c10 = s.item(root, Point2(0, 10)), c20 = s.item(root, Point2(0, 20));
	RID below = s.item(root, Point2(0, 5));
	s.vs->canvas_item_set_on_top(below, false);
	RID high = s.item(root, Point2(0, 0));
	s.vs->canvas_item_set_z(high, 2);
	RID top = s.item(high);
	s.vs->canvas_item_set_z(top, 4095); // 2 + 4095 clamps to 4096
	// Its -1 is taken as it stands, since it is not relative. Added to high's 2 it would have been
	// 1, and the item would come after root instead of before it.
	RID absolute = s.item(high);
	s.vs->canvas_item_set_z(absolute, -1);
	s.vs->canvas_item_set_z_as_relative_to_parent(absolute, false);
	RID empty = s.item(root, Point2(), false); // draws nothing, its child does
	// Sorting compares siblings only. under_empty is drawn at y 40, yet it comes before c10,
	// because its parent empty stands at y 0 among root's children.
	RID under_empty = s.item(empty, Point2(0, 40));

	// A second canvas on a lower layer. Each canvas hands over its own run of z lists, so back's
	// list with z 0 comes before the -1 of the front canvas.
	RID back = s.vs->canvas_create(), back_item = s.item(back);
	s.vs->viewport_attach_canvas(s.viewport, back);
	s.vs->viewport_set_canvas_layer(s.viewport, back, -1);

	std::vector<RID> known = { root, c30, c10, c20, below, high, top, absolute, empty, under_empty, back_item };
	Lists lists = s.frame(known);
	Lists expected = {
		{ 0, { back_item } },
		{ -1, { absolute } },
		{ 0, { below, root, under_empty, c10, c20, c30 } },
		{ 2, { high } },
		{ 4096, { top } },
	};
	EXPECT_EQ(lists, expected);
}

// Opacity: below 0.007 ends the subtree, 0.007 still draws; self opacity is
// the item's own.
TEST(VisualServerCanvas, OpacityCutOff) {
	Server s;
	s.screen();
	RID a = s.item(s.canvas), a_child = s.item(a);
	// The cut-off stops the walk below the item, not the item itself: a is in the expected list
	// and a_child is not. The same goes for z with an opacity of 0, which is still handed to the
	// rasterizer.
	s.vs->canvas_item_set_opacity(a, 0.0069);
	RID b = s.item(s.canvas), b_child = s.item(b);
	s.vs->canvas_item_set_opacity(b, 0.007);
	// b's own draw opacity is 0.007 x 0.5 = 0.0035, under the cut-off, yet b and b_child are both
	// drawn. The cut-off looks at the opacity handed down the tree, which self opacity does not
	// enter.
	s.vs->canvas_item_set_self_opacity(b, 0.5);
	RID z = s.item(s.canvas), z_child = s.item(z);
	s.vs->canvas_item_set_opacity(z, 0);
	Lists lists = s.frame({ a, a_child, b, b_child, z, z_child });
	EXPECT_EQ(lists, (Lists{ { 0, { a, b, b_child, z } } }));
	EXPECT_FLOAT_EQ(s.rec(b)->draw_opacity, 0.007f * 0.5f);
	EXPECT_FLOAT_EQ(s.rec(b_child)->draw_opacity, 0.007f);
	EXPECT_EQ(s.rec(z)->draw_opacity, 0);
}

// Culling, clipping and mirroring.
TEST(VisualServerCanvas, CullingClippingAndMirroring) {
	Server s;
	s.screen();
	// The item covers x 100 to 110 and the screen ends at 100, so the overlap has no width and it
	// is culled.
	RID outside = s.item(s.canvas, Point2(100, 0)); // only touches the edge
	// At x 50 once its parent's 100 is added, so it is in view. Culling applies to each item
	// alone: a parent out of sight must not end the walk of its children.
	RID inside_child = s.item(outside, Point2(-50, 0));
	RID clipper = s.item(s.canvas, Point2(5, 5));
	s.vs->canvas_item_set_clip(clipper, true);
	RID inner = s.item(clipper, Point2(5, 5));
	s.vs->canvas_item_set_clip(inner, true);
	RID leaf = s.item(inner);
	Lists lists = s.frame({ outside, inside_child, clipper, inner, leaf });
	EXPECT_EQ(lists, (Lists{ { 0, { inside_child, clipper, inner, leaf } } }));
	// clipper covers 5 to 15 on both axes and inner 10 to 20. Nested clips intersect, which leaves
	// 10 to 15.
	EXPECT_EQ(s.rec(inner)->draw_clip_rect, Rect2(10, 10, 5, 5));
	// clip_owner names the nearest clipping item, and a clipping item names itself. An item with
	// no clip above it has a null owner.
	EXPECT_EQ(s.rec(leaf)->clip_owner, s.rec(inner));
	EXPECT_EQ(s.rec(clipper)->clip_owner, s.rec(clipper));
	EXPECT_EQ(s.rec(outside)->clip_owner, nullptr);

	// With offsets on both axes the item is drawn in place, shifted by x, shifted by y and shifted
	// by both. It starts at (5, 5), so the copies reach at most (25, 35) and none is culled from
	// the 100 x 100 screen.
	s.vs->canvas_set_item_mirroring(s.canvas, clipper, Point2(20, 30));
	lists = s.frame({ outside, inside_child, clipper, inner, leaf });
	ASSERT_EQ(lists.size(), 5u); // one list per drawing: outside's tree, then clipper's four times
	EXPECT_EQ(lists[0], (std::pair<int, std::vector<RID>>{ 0, { inside_child } }));
	for (int i = 1; i < 5; i++)
		EXPECT_EQ(lists[i].second, (std::vector<RID>{ clipper, inner, leaf }));
	// All four drawings share one record, so after the frame it holds the last one: 5 + 20 and 5 +
	// 30. A rasterizer that needs the transform of each drawing has to read it during the call.
	EXPECT_EQ(s.rec(clipper)->draw_transform, Matrix32(0, Point2(25, 35))); // the last drawing
}

// Viewports: canvases attach once, render targets draw by their update mode.
TEST(VisualServerCanvas, ViewportsAndRenderTargets) {
	Server s;
	RID canvas = s.vs->canvas_create();
	RID viewport = s.vs->viewport_create();
	{
		ReportCapture reports;
		s.vs->viewport_attach_canvas(viewport, canvas);
		// The layer is changed between the two attachments so that a second one that replaced the
		// entry, and with it the layer, would be noticed.
		s.vs->viewport_set_canvas_layer(viewport, canvas, 3);
		s.vs->viewport_attach_canvas(viewport, canvas);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' viewport->canvas_map.has(p_canvas) ' is true." }));
		EXPECT_EQ(s.vs->get_viewport_record(viewport)->canvas_map[canvas].layer, 3);
		EXPECT_EQ(s.vs->get_canvas_record(canvas)->viewports.size(), 1);
		s.vs->viewport_remove_canvas(viewport, canvas);
		EXPECT_EQ(s.vs->get_canvas_record(canvas)->viewports.size(), 0);
		// The canvas is already gone from the viewport, so a second removal is an error and not
		// silently accepted.
		s.vs->viewport_remove_canvas(viewport, canvas);
		EXPECT_EQ(reports.texts().back(), "Condition ' !E ' is true.");
		s.vs->viewport_detach(viewport);
		EXPECT_EQ(reports.texts().back(), "Condition ' !screen_viewports.has(p_viewport) ' is true.");
		// A valid RID, but that of a canvas: the camera is checked against its owner, not just for
		// being set.
		s.vs->viewport_attach_camera(viewport, canvas);
		EXPECT_EQ(reports.texts().back(), "Condition ' !camera_owner.owns(p_camera) ' is true.");
	}
	VisualServer::ViewportRect rect;
	rect.width = 64;
	rect.height = 32;
	s.vs->viewport_set_rect(viewport, rect);
	RID texture = s.vs->texture_create();
	s.rasterizer.rec.answers["render_target_get_texture"] = texture;
	s.vs->viewport_set_as_render_target(viewport, true);
	RID target = s.vs->get_viewport_record(viewport)->render_target;
	ASSERT_TRUE(target.is_valid());
	EXPECT_EQ(s.vs->viewport_get_render_target_texture(viewport), texture);

	// Draws one frame and counts the switches to this render target. Calls that select another
	// target or the screen do not count, so the result tells whether the viewport was drawn in
	// that frame.
	auto drawn = [&]() {
		s.rasterizer.rec.calls.clear();
		s.vs->draw();
		int count = 0;
		for (const RecordedCall &call : s.rasterizer.rec.calls)
			count += call.name == "set_render_target" && call.args[0] == Variant(target);
		return count;
	};
	// When visible: skipped until the rasterizer says it was shown.
	EXPECT_EQ(drawn(), 0);
	// The answer is read after the frame's drawing is done, so visibility works one frame late:
	// this frame draws nothing and the next draws once. Turning it off lags in the same way.
	s.rasterizer.rec.answers["render_target_renedered_in_frame"] = true;
	EXPECT_EQ(drawn(), 0); // learnt at the end of this frame
	EXPECT_EQ(drawn(), 1);
	s.rasterizer.rec.answers["render_target_renedered_in_frame"] = false;
	// The frame that follows is due on two counts, last frame's visibility and this capture. The 0
	// after it shows that neither carries over, and the next capture is then tested with nothing
	// else to cause a drawing.
	s.vs->viewport_queue_screen_capture(viewport);
	EXPECT_EQ(drawn(), 1); // it was shown last frame
	EXPECT_EQ(drawn(), 0);
	s.vs->viewport_queue_screen_capture(viewport);
	EXPECT_EQ(drawn(), 1); // a capture draws it anyway
	// Once: one frame, then disabled and out of the list.
	s.vs->viewport_set_render_target_update_mode(viewport, VisualServer::RENDER_TARGET_UPDATE_ONCE);
	EXPECT_EQ(drawn(), 1);
	EXPECT_EQ(s.vs->viewport_get_render_target_update_mode(viewport), VisualServer::RENDER_TARGET_UPDATE_DISABLED);
	EXPECT_EQ(drawn(), 0);
	// Always: every frame.
	s.vs->viewport_set_render_target_update_mode(viewport, VisualServer::RENDER_TARGET_UPDATE_ALWAYS);
	EXPECT_EQ(drawn(), 1);
	EXPECT_EQ(drawn(), 1);
	s.vs->viewport_set_as_render_target(viewport, false);
	// Turning the mode off releases the target in the rasterizer at once, without waiting for a
	// frame, and the texture getter gives an empty RID from then on.
	EXPECT_EQ(s.rasterizer.rec.last().name, "free");
	EXPECT_EQ(s.vs->viewport_get_render_target_texture(viewport), RID());
	EXPECT_EQ(drawn(), 0);
}

// The rasterizer calls of one screen viewport, and the capture handed out once.
TEST(VisualServerCanvas, ScreenViewportCalls) {
	Server s;
	s.screen();
	RID item = s.item(s.canvas);
	s.vs->viewport_queue_screen_capture(s.viewport);
	// The setup made rasterizer calls of its own. Dropping them makes index 0 the begin_frame of
	// this draw, which the numbered checks below count on.
	s.rasterizer.rec.calls.clear();
	s.vs->draw();
	// The cursors and margins come last, over the whole window.
	EXPECT_EQ(s.rasterizer.rec.names(), (std::vector<std::string>{ "begin_frame", "set_render_target", "set_viewport", "clear_viewport", "canvas_begin", "canvas_render_items", "capture_viewport", "set_viewport", "set_viewport", "canvas_begin", "canvas_begin_rect", "canvas_end_rect", "end_frame", "needs_to_draw_next_frame" }));
	// Index 8 is the last set_viewport, the one for the overlay across the 1024 x 600 window;
	// index 2 is the viewport's own 100 x 100. Adding a rasterizer call to the frame shifts these
	// numbers.
	EXPECT_EQ(s.rasterizer.rec.calls[8].args[0], Variant(Rect2(0, 0, 1024, 600)));
	EXPECT_EQ(s.rasterizer.rec.calls[2].args[0], Variant(Rect2(0, 0, 100, 100)));
	EXPECT_EQ(s.rasterizer.rec.calls[3].args[0], Variant(Color(0.3, 0.3, 0.3, 1.0)));
	EXPECT_EQ(s.rec(item)->global_rect, Rect2(0, 0, 10, 10));
	// An empty rect takes the window's size, the one the overlay left set.
	s.vs->viewport_set_rect(s.viewport, VisualServer::ViewportRect());
	s.rasterizer.rec.calls.clear();
	s.vs->draw();
	const std::vector<std::string> names = s.rasterizer.rec.names();
	EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3), (std::vector<std::string>{ "begin_frame", "set_render_target", "clear_viewport" }));
	// Counted over the whole frame, the overlay at its end included: the window's rectangle is the
	// current one throughout, so nothing has to be set.
	EXPECT_EQ(std::count(names.begin(), names.end(), "set_viewport"), 0);
}

// Freeing between frames leaves nothing behind for the next frame to touch.
TEST(VisualServerCanvas, FreeingBetweenFrames) {
	// Links are cut one after another: parent, shown viewport, canvas, screen viewport and child.
	// The draws in between are part of the check, as a pointer left in any of these records would
	// be followed there.
	Server s;
	s.screen();
	RID shown = s.vs->viewport_create();
	RID parent = s.item(s.canvas), child = s.item(parent), grandchild = s.item(child);
	s.vs->canvas_item_attach_viewport(child, shown);
	s.rasterizer.lists.clear();
	s.vs->draw();
	ASSERT_EQ(s.rasterizer.lists.size(), 1u);
	// Index 1 because the walk hands over parent, child, grandchild. The request can be seen only
	// in the copy taken during the call; the item's own pointer is already null below.
	EXPECT_NE(s.rasterizer.lists[0].requests[1], Rect2(-1, -1, -1, -1)); // the child's
	EXPECT_EQ(s.rec(child)->viewport_request, nullptr); // gone with its frame
	// Freeing an item detaches its children and does not free them: child remains usable, keeps
	// its grandchild and can be hung on the canvas again.
	s.vs->free(parent);
	EXPECT_EQ(s.vs->canvas_item_get_parent(child), RID());
	s.vs->canvas_item_set_parent(child, s.canvas);
	s.vs->draw();
	s.vs->free(shown); // the item still names it: no request any more
	s.vs->draw();
	EXPECT_EQ(s.rec(child)->viewport_request, nullptr);
	RID canvas = s.canvas;
	// A canvas lets go on both sides, of the items that stand on it and of its entry in the
	// viewport's canvas_map.
	s.vs->free(canvas);
	EXPECT_EQ(s.vs->canvas_item_get_parent(child), RID());
	EXPECT_TRUE(s.vs->get_viewport_record(s.viewport)->canvas_map.empty());
	s.vs->draw();
	s.vs->free(s.viewport);
	s.vs->draw();
	s.vs->free(child);
	EXPECT_EQ(s.vs->canvas_item_get_parent(grandchild), RID());
	s.vs->draw();
}

// Viewport requests live for their frame only.
TEST(VisualServerCanvas, ViewportDrawRequestsOverManyFrames) {
	Server s;
	s.screen();
	RID shown = s.vs->viewport_create();
	VisualServer::ViewportRect rect;
	rect.width = 8;
	rect.height = 8;
	s.vs->viewport_set_rect(shown, rect);
	RID item = s.item(s.canvas, Point2(2, 3));
	s.vs->canvas_item_attach_viewport(item, shown);
	s.vs->canvas_set_item_mirroring(s.canvas, item, Point2(10, 0)); // visited twice a frame
	// Two visits in each of 200 frames, each of which needs the request. One kept past its frame
	// would pile up here or be used again after its release.
	for (int frame = 0; frame < 200; frame++)
		s.vs->draw();
	s.rasterizer.lists.clear();
	s.vs->draw();
	EXPECT_EQ(s.rec(item)->viewport_request, nullptr); // released with its frame
	// The rasterizer asks for the request's viewport to be drawn.
	s.rasterizer.rec.calls.clear();
	// Calls the function the rasterizer was given for this purpose, with the server as its first
	// argument. The accessor hands out a const record and the function takes a mutable one, hence
	// the cast. The rectangle of the call is used, not the viewport's own 8 x 8.
	s.rasterizer.draw_viewport_func(s.vs, const_cast<VisualServerRaster::Viewport *>(s.vs->get_viewport_record(shown)), Rect2(4, 5, 20, 30));
	EXPECT_EQ(s.rasterizer.rec.calls.front().name, "set_viewport");
	EXPECT_EQ(s.rasterizer.rec.calls.front().args[0], Variant(Rect2(4, 5, 20, 30)));
	EXPECT_EQ(s.rasterizer.rec.last().name, "canvas_begin");
}

// A request holds the item's rectangle on screen, scaled by its transform.
TEST(VisualServerCanvas, ViewportRequestRectangle) {
	Server s;
	s.screen();
	RID shown = s.vs->viewport_create();
	RID item = s.vs->canvas_item_create();
	s.vs->canvas_item_set_parent(item, s.canvas);
	s.vs->canvas_item_add_rect(item, Rect2(0, 0, 10.5, 4), Color());
	// The axes are (2, 0) and (0, 3) and the origin is (2.7, 3.2). The origin becomes (2, 3); the
	// width 10.5 is cut to 10 and then doubled to 20, where scaling first would give 21; the
	// height is 4 x 3 = 12.
	s.vs->canvas_item_set_transform(item, Matrix32(2, 0, 0, 3, 2.7, 3.2));
	s.vs->canvas_item_attach_viewport(item, shown);
	s.rasterizer.lists.clear();
	s.vs->draw();
	ASSERT_EQ(s.rasterizer.lists.size(), 1u);
	EXPECT_EQ(s.rasterizer.lists[0].items[0], s.rec(item));
	// Position truncated; size truncated, scaled by the axis, truncated.
	EXPECT_EQ(s.rasterizer.lists[0].requests[0], Rect2(2, 3, 20, 12));
	// Out of sight: no request.
	s.vs->canvas_item_set_transform(item, Matrix32(0, Point2(200, 0)));
	s.rasterizer.lists.clear();
	s.vs->draw();
	EXPECT_TRUE(s.rasterizer.lists.empty());
}

// Deep and wide trees walk without growing the call stack.
TEST(VisualServerCanvas, DeepAndWideTrees) {
	Server s;
	s.screen();
	RID wide = s.item(s.canvas);
	std::vector<RID> made;
	// Siblings without commands: the walk visits all of them, but only the last, which gets a
	// rectangle below, may reach the list.
	for (int i = 0; i < 100000; i++) {
		RID child = s.vs->canvas_item_create();
		s.vs->canvas_item_set_parent(child, wide);
		made.push_back(child);
	}
	s.vs->canvas_item_add_rect(made.back(), Rect2(0, 0, 1, 1), Color());
	RID deep = s.item(s.canvas);
	RID last = deep;
	// Each item goes below the one before, so the drawn leaf lies 10000 levels down. A walk that
	// called itself for each level would need as many nested calls.
	for (int i = 0; i < 10000; i++) {
		RID child = s.vs->canvas_item_create();
		s.vs->canvas_item_set_parent(child, last);
		last = child;
	}
	s.vs->canvas_item_add_rect(last, Rect2(0, 0, 1, 1), Color());
	s.rasterizer.lists.clear();
	s.vs->draw();
	ASSERT_EQ(s.rasterizer.lists.size(), 1u);
	EXPECT_EQ(s.rasterizer.lists[0].items, (std::vector<const RCI *>{ s.rec(wide), s.rec(made.back()), s.rec(deep), s.rec(last) }));
}

// Drawing a viewport: a zero size draws nothing, a render target shown on
// the screen is copied there, a canvas background clears transparent.
TEST(VisualServerCanvas, ViewportDrawingCases) {
	Server s;
	RID viewport = s.vs->viewport_create();
	s.vs->viewport_attach_to_screen(viewport, 0);
	VisualServer::ViewportRect rect;
	rect.width = 0;
	rect.height = 100;
	s.vs->viewport_set_rect(viewport, rect);
	s.rasterizer.rec.calls.clear();
	s.vs->draw();
	// A side of zero is filled in from the window while the other is kept: width 0 becomes 1024
	// and height stays 100. Index 2 is the set_viewport that follows begin_frame and
	// set_render_target.
	EXPECT_EQ(s.rasterizer.rec.calls[2].args[0], Variant(Rect2(0, 0, 1024, 100))); // the window's width

	// A render target whose rect was never set: reported, no rasterizer call.
	RID target = s.vs->viewport_create();
	s.vs->viewport_set_as_render_target(target, true);
	s.vs->viewport_set_render_target_update_mode(target, VisualServer::RENDER_TARGET_UPDATE_ALWAYS);
	// Takes the first viewport off the screen, so that the calls recorded from here on come from
	// the render target and the overlay alone.
	s.vs->viewport_detach(viewport);
	{
		ReportCapture reports;
		s.rasterizer.rec.calls.clear();
		s.vs->draw();
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' desired_rect.width<=0 || desired_rect.height<=0 ' is true." }));
		// The target is selected and left again with nothing in between: neither set_viewport nor
		// clear_viewport follows the failed size check, but the rest of the frame goes on as
		// usual.
		EXPECT_EQ(s.rasterizer.rec.names(), (std::vector<std::string>{ "begin_frame", "set_render_target", "set_render_target", "canvas_begin", "canvas_begin_rect", "canvas_end_rect", "end_frame", "needs_to_draw_next_frame" }));
	}
	rect.width = 16;
	rect.height = 16;
	s.vs->viewport_set_rect(target, rect);
	s.vs->viewport_set_render_target_to_screen_rect(target, Rect2(5, 6, 7, 8));
	s.rasterizer.rec.calls.clear();
	s.vs->draw();
	std::vector<std::string> names = s.rasterizer.rec.names();
	// The copy to the screen, then the cursors and margins.
	std::vector<std::string> copy(names.end() - 10, names.end() - 2);
	EXPECT_EQ(copy, (std::vector<std::string>{ "set_render_target", "canvas_begin", "canvas_disable_blending", "canvas_begin_rect", "canvas_draw_rect", "canvas_begin", "canvas_begin_rect", "canvas_end_rect" }));
	// Six from the end is the canvas_draw_rect of the copy, the fifth of the eight names above.
	// Its first argument is the place on the screen, not the target's 16 x 16.
	EXPECT_EQ(s.rasterizer.rec.calls[names.size() - 6].args[0], Variant(Rect2(5, 6, 7, 8)));

	// A scenario whose environment draws the canvas as background.
	RID scenario = s.vs->scenario_create();
	RID environment = s.vs->environment_create();
	s.vs->scenario_set_environment(scenario, environment);
	s.vs->viewport_set_scenario(target, scenario);
	// Answers go by method name and not by argument, so from here on every RID counts as an
	// environment. That is why they are cleared before the scenario is freed.
	s.rasterizer.rec.answers["is_environment"] = true;
	s.rasterizer.rec.answers["environment_get_background"] = int(VisualServer::ENV_BG_CANVAS);
	s.rasterizer.rec.answers["environment_get_background_param"] = 0;
	s.rasterizer.rec.calls.clear();
	s.vs->draw();
	bool began = false;
	for (const RecordedCall &call : s.rasterizer.rec.calls) {
		began |= call.name == "begin_canvas_bg";
		if (call.name == "clear_viewport") {
			// The same grey as for an ordinary viewport but with alpha 0 instead of 1, so the
			// cleared area stays transparent.
			EXPECT_EQ(call.args[0], Variant(Color(0.3, 0.3, 0.3, 0)));
		}
	}
	EXPECT_TRUE(began);
	s.rasterizer.rec.answers.clear(); // or free would take every RID for an environment
	s.vs->free(scenario);
}

// Materials: an item using its parent's borrows the nearest owner's.
TEST(VisualServerCanvas, MaterialSource) {
	Server s;
	s.screen();
	// top holds borrows and own, and borrows holds deeper. own is the one item that does not ask
	// for its parent's material.
	RID top = s.item(s.canvas), borrows = s.item(top), deeper = s.item(borrows), own = s.item(top);
	s.vs->canvas_item_set_use_parent_material(top, true); // directly on the canvas: nothing to borrow
	s.vs->canvas_item_set_use_parent_material(borrows, true);
	s.vs->canvas_item_set_use_parent_material(deeper, true);
	// material_source is worked out during the walk, so it means nothing until a frame has been
	// drawn.
	s.vs->draw();
	EXPECT_EQ(s.rec(top)->material_source, nullptr);
	EXPECT_EQ(s.rec(borrows)->material_source, s.rec(top));
	// deeper passes over borrows, which has nothing of its own to lend, and goes straight to top.
	// top has the flag as well, but with no item above it the search ends there.
	EXPECT_EQ(s.rec(deeper)->material_source, s.rec(top));
	EXPECT_EQ(s.rec(own)->material_source, nullptr);
}

// A redraw takes the cleared commands of the same kind and place again, with
// every field back to its default; other kinds are made anew.
TEST(VisualServerCanvas, RedrawReusesClearedCommands) {
	Server s;
	RID item = s.vs->canvas_item_create();
	// Sets as many fields as it can away from their defaults (region, flip through the negative
	// width, transposed, a source rectangle), so that any of them left in the reused command would
	// show.
	s.vs->canvas_item_add_texture_rect_region(item, Rect2(0, 0, -4, 4), RID(), Rect2(1, 1, 2, 2), Color(1, 0, 0), true);
	s.vs->canvas_item_add_primitive(item, vec<Point2>({ Point2(1, 1) }), Vector<Color>(), Vector<Point2>(), RID(), 2);
	s.vs->canvas_item_add_line(item, Point2(), Point2(1, 1), Color());
	// Kept for its address alone: after the clear the command is a spare, and the comparison below
	// shows that the new rectangle took that very one.
	const RCI::Command *first = s.rec(item)->commands[0];
	s.vs->canvas_item_clear(item);
	EXPECT_TRUE(s.rec(item)->commands.empty());
	s.vs->canvas_item_add_rect(item, Rect2(2, 2, 3, 3), Color(0, 0, 1));
	s.vs->canvas_item_add_line(item, Point2(), Point2(5, 5), Color()); // another kind at place 1
	s.vs->canvas_item_add_circle(item, Point2(), 1, Color()); // another kind at place 2
	const VisualServerRaster::CanvasItem *ci = s.rec(item);
	ASSERT_EQ(ci->commands.size(), 3u);
	EXPECT_EQ(ci->commands[0], first);
	const RCI::CommandRect *rect = static_cast<const RCI::CommandRect *>(ci->commands[0]);
	EXPECT_EQ(rect->flags, 0);
	EXPECT_EQ(rect->source_rect, Rect2());
	EXPECT_EQ(rect->rect, Rect2(2, 2, 3, 3));
	EXPECT_EQ(rect->modulate, Color(0, 0, 1));
	EXPECT_EQ(ci->commands[1]->type, RCI::Command::TYPE_LINE);
	EXPECT_EQ(ci->commands[2]->type, RCI::Command::TYPE_CIRCLE);
	// The rectangle covers (2, 2) to (5, 5), the line (0, 0) to (5, 5) and the circle (-1, -1) to
	// (1, 1), so the union runs from -1 to 5, a size of 6.
	EXPECT_EQ(ci->get_rect(), Rect2(-1, -1, 6, 6));
	s.vs->canvas_item_clear(item);
	// The first clear turns the commands into spares for the next redraw. The second finds no
	// commands and drops those spares, so an item that is no longer drawn does not hold on to
	// them.
	s.vs->canvas_item_clear(item); // twice: the spares of the first go
	EXPECT_TRUE(s.rec(item)->spare.empty());
}
