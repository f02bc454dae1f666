// CanvasItem: the walks of entering and leaving canvases (viewport and canvas
// layer), visibility cascades, top-level items and draw order; the transform
// pass; the server calls of the setters and of the fourteen drawing methods;
// the merged redraw, which a full queue still takes, and a tree built in one
// frame; CanvasItemMaterial.
#include <gtest/gtest.h>

#include "core/print_string.h"
#include "scene/main/canvas_layer.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/world_2d.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/support/report_capture.h"

namespace {

using Log = std::vector<std::string>;
using CanvasItemTest = CanvasFixture;

} // namespace

TEST_F(CanvasItemTest, EnteringAndLeavingUnderTheViewport) {
	CanvasProbe *a = memnew(CanvasProbe("a"));
	CanvasProbe *b = memnew(CanvasProbe("b"));
	a->add_child(b);
	s->clear_calls();
	root()->add_child(a);
	EXPECT_EQ(take_canvas_log(), (Log{ "a:enter", "b:enter" }));
	RID canvas = root()->find_world_2d()->get_canvas();
	EXPECT_EQ(calls_of("canvas_item_set_parent"), (std::vector<std::vector<Variant>>{ { a->get_canvas_item(), canvas }, { b->get_canvas_item(), a->get_canvas_item() } }));
	EXPECT_EQ(a->get_canvas(), canvas);
	EXPECT_FALSE(a->is_in_group("root_canvas" + itos(canvas.get_id())) == false);
	EXPECT_FALSE(b->is_in_group("root_canvas" + itos(canvas.get_id())));

	s->clear_calls();
	frame();
	// The transform pass first (newest link first), then the redraws in the
	// order they were asked for: a visible item's first one tells its
	// visibility before it draws.
	EXPECT_EQ(take_canvas_log(), (Log{ "b:xform", "a:xform", "a:visibility_changed!", "a:vis", "a:draw", "a:draw!", "b:visibility_changed!", "b:vis", "b:draw", "b:draw!" }));
	EXPECT_EQ(calls_of("canvas_item_raise"), (std::vector<std::vector<Variant>>{ { a->get_canvas_item() }, { b->get_canvas_item() } }));
	frame();
	EXPECT_EQ(take_canvas_log(), Log{});

	root()->remove_child(a);
	EXPECT_EQ(take_canvas_log(), (Log{ "b:exit", "a:exit" }));
	ReportCapture reports;
	EXPECT_EQ(a->get_canvas(), RID());
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !is_inside_tree() ' is true. returned: RID()" }));
	memdelete(a);
}

TEST_F(CanvasItemTest, UnderACanvasLayerThroughPlainNodes) {
	CanvasLayer *layer = memnew(CanvasLayer);
	Node *plain = memnew(Node);
	CanvasProbe *a = memnew(CanvasProbe("a"));
	CanvasProbe *b = memnew(CanvasProbe("b"));
	layer->set_layer(3);
	layer->add_child(plain);
	plain->add_child(a);
	a->add_child(b);
	root()->add_child(layer);
	RID canvas = layer->get_world_2d()->get_canvas();
	EXPECT_NE(canvas, root()->find_world_2d()->get_canvas());
	EXPECT_EQ(a->get_canvas(), canvas);
	EXPECT_EQ(b->get_canvas(), canvas);
	EXPECT_EQ(b->get_canvas_layer(), 3);
	EXPECT_EQ(b->get_world_2d(), layer->get_world_2d());
	Matrix32 moved(0, Vector2(5, 6));
	layer->set_transform(moved);
	EXPECT_EQ(b->get_canvas_transform(), moved);
	EXPECT_EQ(b->get_global_transform_with_canvas(), moved);
	memdelete(layer);
}

// Each row hides or shows one item of r -> m -> l (l hidden to begin with in
// some rows) and lists what the items hear.
TEST_F(CanvasItemTest, ShowAndHideCascadeOverHiddenDescendants) {
	struct Row {
		const char *what;
		bool leaf_hidden;
		std::function<void(CanvasProbe *, CanvasProbe *)> act;
		Log want;
		bool leaf_visible;
	};
	const Row rows[] = {
		{ "hide the root", false, [](CanvasProbe *r, CanvasProbe *) { r->hide(); }, { "r:visibility_changed!", "r:vis", "r:hide!", "m:visibility_changed!", "m:vis", "m:hide!", "l:visibility_changed!", "l:vis", "l:hide!" }, false },
		{ "hide the root over a hidden leaf", true, [](CanvasProbe *r, CanvasProbe *) { r->hide(); }, { "r:visibility_changed!", "r:vis", "r:hide!", "m:visibility_changed!", "m:vis", "m:hide!" }, false },
		{ "hide then show over a hidden leaf", true, [](CanvasProbe *r, CanvasProbe *) { r->hide(); r->show(); }, { "r:visibility_changed!", "r:vis", "r:hide!", "m:visibility_changed!", "m:vis", "m:hide!", "r:visibility_changed!", "r:vis", "m:visibility_changed!", "m:vis" }, false },
		{ "hiding a hidden item", false, [](CanvasProbe *r, CanvasProbe *) { r->hide(); r->set_hidden(true); r->show(); }, { "r:visibility_changed!", "r:vis", "r:hide!", "m:visibility_changed!", "m:vis", "m:hide!", "l:visibility_changed!", "l:vis", "l:hide!", "r:visibility_changed!", "r:vis", "m:visibility_changed!", "m:vis", "l:visibility_changed!", "l:vis" }, true },
		{ "showing the middle under a hidden root", false, [](CanvasProbe *r, CanvasProbe *m) { r->hide(); take_canvas_log(); m->hide(); m->show(); }, {}, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		CanvasProbe *r = memnew(CanvasProbe("r"));
		CanvasProbe *m = memnew(CanvasProbe("m"));
		CanvasProbe *l = memnew(CanvasProbe("l"));
		r->add_child(m);
		m->add_child(l);
		root()->add_child(r);
		if (row.leaf_hidden)
			l->hide();
		frame();
		take_canvas_log();
		row.act(r, m);
		EXPECT_EQ(take_canvas_log(), row.want);
		EXPECT_EQ(l->is_visible(), row.leaf_visible);
		memdelete(r);
		MessageQueue::get_singleton()->flush();
		take_canvas_log();
	}
}

// While the visibility walk runs over an item's children, a handler met on
// the way cannot add, remove or move them; an item's own children are free
// until the walk turns to them, and all of them are free again after it.
TEST_F(CanvasItemTest, TheVisibilityWalkHoldsTheChildrenItWalks) {
	struct Row {
		const char *what;
		bool at_leaf; // the handler runs at l's notification, else at m's
		std::function<void(CanvasProbe *, CanvasProbe *, CanvasProbe *, Node *)> act;
		bool refused;
	};
	const Row rows[] = {
		{ "adding to the root from the middle", false, [](CanvasProbe *r, CanvasProbe *, CanvasProbe *, Node *x) { r->add_child(x); }, true },
		{ "removing the leaf from the leaf", true, [](CanvasProbe *, CanvasProbe *m, CanvasProbe *l, Node *) { m->remove_child(l); }, true },
		{ "moving the middle from the leaf", true, [](CanvasProbe *r, CanvasProbe *m, CanvasProbe *, Node *) { r->move_child(m, 1); }, true },
		{ "adding to the middle before its children's turn", false, [](CanvasProbe *, CanvasProbe *m, CanvasProbe *, Node *x) { m->add_child(x); }, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		CanvasProbe *r = memnew(CanvasProbe("r"));
		CanvasProbe *m = memnew(CanvasProbe("m"));
		CanvasProbe *l = memnew(CanvasProbe("l"));
		Node *sibling = memnew(Node);
		r->add_child(m);
		r->add_child(sibling);
		m->add_child(l);
		root()->add_child(r);
		frame();
		Node *x = memnew(Node);
		bool ran = false;
		(row.at_leaf ? l : m)->on_visibility = [&](CanvasProbe *) {
			if (!ran)
				row.act(r, m, l, x);
			ran = true;
		};
		const std::vector<Node *> before = { m->get_parent(), l->get_parent() };
		{
			ReportCapture reports;
			r->hide();
			EXPECT_TRUE(ran);
			if (row.refused)
				EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' data.blocked>0 ' is true." });
			else
				EXPECT_TRUE(reports.empty()) << reports.texts()[0];
		}
		EXPECT_EQ(x->get_parent(), row.refused ? nullptr : m);
		EXPECT_EQ((std::vector<Node *>{ m->get_parent(), l->get_parent() }), before);
		EXPECT_EQ(m->get_index(), 0);
		// Free again after the walk.
		m->on_visibility = l->on_visibility = nullptr;
		if (row.refused) {
			r->add_child(x);
			EXPECT_EQ(x->get_parent(), r);
		}
		r->move_child(sibling, 0);
		EXPECT_EQ(sibling->get_index(), 0);
		memdelete(r);
		MessageQueue::get_singleton()->flush();
		take_canvas_log();
	}
}

TEST_F(CanvasItemTest, HiddenOutsideTheTreeAndShownRebuildsOnce) {
	CanvasProbe *a = memnew(CanvasProbe("a"));
	s->clear_calls();
	a->hide();
	EXPECT_EQ(calls_of("canvas_item_set_visible"), (std::vector<std::vector<Variant>>{ { a->get_canvas_item(), false } }));
	EXPECT_EQ(take_canvas_log(), Log{});
	EXPECT_FALSE(a->is_visible());
	root()->add_child(a);
	frame();
	// Hidden: the rebuild clears and draws nothing; the first-draw visibility
	// waits for the first rebuild that finds it shown.
	EXPECT_EQ(take_canvas_log(), (Log{ "a:enter", "a:xform" }));
	a->show();
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(take_canvas_log(), (Log{ "a:visibility_changed!", "a:vis", "a:visibility_changed!", "a:vis", "a:draw", "a:draw!" }));
	memdelete(a);
}

TEST_F(CanvasItemTest, TopLevelItemsStandAlone) {
	CanvasProbe *p = memnew(CanvasProbe("p"));
	CanvasProbe *t = memnew(CanvasProbe("t"));
	p->add_child(t);
	t->set_as_toplevel(true);
	root()->add_child(p);
	frame();
	take_canvas_log();
	RID canvas = root()->find_world_2d()->get_canvas();
	p->set_xform(Matrix32(0, Vector2(100, 0)));
	t->set_xform(Matrix32(0, Vector2(1, 2)));
	EXPECT_EQ(t->get_global_transform(), Matrix32(0, Vector2(1, 2)));
	EXPECT_EQ(t->get_canvas(), canvas);
	frame();
	EXPECT_EQ(take_canvas_log(), (Log{ "t:xform", "p:xform" }));
	p->hide(); // the visibility walk still reaches it, its is_visible does not
	EXPECT_EQ(take_canvas_log(), (Log{ "p:visibility_changed!", "p:vis", "p:hide!", "t:visibility_changed!", "t:vis", "t:hide!" }));
	EXPECT_TRUE(t->is_visible());
	p->show();
	frame();
	take_canvas_log();
	s->clear_calls();
	t->set_as_toplevel(false);
	EXPECT_EQ(calls_of("canvas_item_set_parent"), (std::vector<std::vector<Variant>>{ { t->get_canvas_item(), RID() }, { t->get_canvas_item(), p->get_canvas_item() } }));
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(take_canvas_log(), (Log{ "t:exit", "t:enter", "t:draw", "t:draw!" }));
	memdelete(p);
}

TEST_F(CanvasItemTest, MoveChildRaisesInNodeOrderOncePerFlush) {
	CanvasProbe *p = memnew(CanvasProbe("p"));
	CanvasProbe *c[3];
	for (int i = 0; i < 3; i++) {
		c[i] = memnew(CanvasProbe("c"));
		p->add_child(c[i]);
	}
	CanvasProbe *top = memnew(CanvasProbe("top"));
	p->add_child(top);
	top->set_as_toplevel(true);
	root()->add_child(p);
	frame();
	s->clear_calls();
	p->move_child(c[2], 0);
	p->move_child(c[1], 0);
	frame();
	// The top-level child is a root item: it and p are raised through their
	// group; then one sort pass over the nested children, now c1 c2 c0.
	EXPECT_EQ(calls_of("canvas_item_raise"), (std::vector<std::vector<Variant>>{ { p->get_canvas_item() }, { top->get_canvas_item() }, { c[1]->get_canvas_item() }, { c[2]->get_canvas_item() }, { c[0]->get_canvas_item() } }));

	CanvasProbe *second = memnew(CanvasProbe("second"));
	root()->add_child(second);
	frame();
	s->clear_calls();
	root()->move_child(second, 0); // root items: raised through their group, in tree order
	frame();
	EXPECT_EQ(calls_of("canvas_item_raise"), (std::vector<std::vector<Variant>>{ { second->get_canvas_item() }, { p->get_canvas_item() }, { top->get_canvas_item() } }));
	memdelete(second);
	memdelete(p);
}

// A root over 10 x 100 items: one move gives each one notification, two
// moves before the pass still one; a read in between refreshes the cache.
TEST_F(CanvasItemTest, TheTransformPassNotifiesEachItemOnce) {
	Node2DProbe *top = memnew(Node2DProbe("top"));
	std::vector<Node2DProbe *> all = { top };
	for (int i = 0; i < 10; i++) {
		Node2DProbe *mid = memnew(Node2DProbe("mid"));
		top->add_child(mid);
		all.push_back(mid);
		for (int j = 0; j < 99; j++) {
			Node2DProbe *leaf = memnew(Node2DProbe("leaf"));
			leaf->set_pos(Vector2(j, 0));
			mid->add_child(leaf);
			all.push_back(leaf);
		}
	}
	ASSERT_EQ(all.size(), 1001u);
	root()->add_child(top);
	frame();
	auto counts = [&] {
		int once = 0;
		for (Node2DProbe *n : all) {
			once += n->xforms == 1;
			n->xforms = 0;
		}
		return once;
	};
	EXPECT_EQ(counts(), 1001);
	top->set_pos(Vector2(1, 0));
	top->set_pos(Vector2(2, 0));
	EXPECT_EQ(all.back()->get_global_pos(), Vector2(2 + 98, 0));
	top->set_pos(Vector2(3, 0)); // the leaf read its cache: walked again, still queued once
	frame();
	EXPECT_EQ(counts(), 1001);
	EXPECT_EQ(all.back()->get_global_pos(), Vector2(3 + 98, 0));
	frame();
	EXPECT_EQ(counts(), 0);
	memdelete(top);
}

TEST_F(CanvasItemTest, BlockedAndLocalTransformNotifications) {
	Node2DProbe *n = memnew(Node2DProbe("n"));
	n->log_xform = true;
	root()->add_child(n);
	frame();
	take_canvas_log();
	n->set_notify_local_transform(true);
	n->set_pos(Vector2(1, 1));
	EXPECT_EQ(take_canvas_log(), (Log{ "n:local" }));
	frame();
	EXPECT_EQ(take_canvas_log(), (Log{ "n:xform" }));
	n->set_block_transform_notify(true);
	n->set_pos(Vector2(4, 4));
	frame();
	EXPECT_EQ(take_canvas_log(), Log{});
	EXPECT_EQ(n->get_global_pos(), Vector2(4, 4)); // the cache is still marked stale
	memdelete(n);
}

TEST_F(CanvasItemTest, SettersForwardToTheServer) {
	CanvasProbe *a = memnew(CanvasProbe("a"));
	Variant ci = a->get_canvas_item();
	Ref<CanvasItemMaterial> mat = memnew(CanvasItemMaterial);
	struct Row {
		const char *name;
		std::function<void()> act;
		std::vector<std::vector<Variant>> want;
	};
	const Row rows[] = {
		{ "canvas_item_set_opacity", [&] { a->set_opacity(0.5); a->set_opacity(0.5); }, { { ci, 0.5 }, { ci, 0.5 } } },
		{ "canvas_item_set_self_opacity", [&] { a->set_self_opacity(2); }, { { ci, 2.0 } } },
		{ "canvas_item_set_light_mask", [&] { a->set_light_mask(6); }, { { ci, 6 } } },
		{ "canvas_item_set_blend_mode", [&] { a->set_blend_mode(CanvasItem::BLEND_MODE_SUB); a->set_blend_mode(CanvasItem::BlendMode(5)); a->set_blend_mode(CanvasItem::BlendMode(-1)); }, { { ci, 2 } } },
		{ "canvas_item_set_on_top", [&] { a->set_draw_behind_parent(false); a->set_draw_behind_parent(true); a->set("visibility/on_top", true); }, { { ci, false }, { ci, true } } },
		{ "canvas_item_set_use_parent_material", [&] { a->set_use_parent_material(true); }, { { ci, true } } },
		{ "canvas_item_set_material", [&] { a->set_material(mat); a->set_material(mat); a->set_material(Ref<CanvasItemMaterial>()); }, { { ci, mat->get_rid() }, { ci, mat->get_rid() }, { ci, RID() } } },
	};
	ReportCapture reports;
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		s->clear_calls();
		row.act();
		EXPECT_EQ(calls_of(row.name), row.want);
	}
	EXPECT_EQ(a->get_blend_mode(), CanvasItem::BLEND_MODE_SUB);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Index p_blend_mode out of size (5).", "Index p_blend_mode out of size (5)." }));
	memdelete(a);
}

TEST_F(CanvasItemTest, QueriesOutsideTheTreeReport) {
	CanvasProbe *a = memnew(CanvasProbe("a"));
	CanvasProbe *b = memnew(CanvasProbe("b"));
	a->add_child(b);
	a->set_xform(Matrix32(0, Vector2(1, 0)));
	b->set_xform(Matrix32(0, Vector2(0, 2)));
	ReportCapture reports;
	EXPECT_EQ(b->get_global_transform_with_canvas(), Matrix32(0, Vector2(1, 2)));
	EXPECT_EQ(b->get_canvas_transform(), Matrix32());
	EXPECT_EQ(b->get_viewport_rect(), Rect2());
	EXPECT_EQ(b->get_canvas(), RID());
	EXPECT_EQ(b->make_canvas_pos_local(Vector2(7, 7)), Vector2(7, 7));
	EXPECT_EQ(b->get_global_mouse_pos(), Vector2());
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{
	                                   "Condition ' !is_inside_tree() ' is true. returned: Matrix32()",
	                                   "Condition ' !is_inside_tree() ' is true. returned: Rect2()",
	                                   "Condition ' !is_inside_tree() ' is true. returned: RID()",
	                                   "Condition ' !is_inside_tree() ' is true. returned: screen_point",
	                                   "Condition ' !get_viewport() ' is true. returned: Vector2()",
	                           }));
	EXPECT_EQ(a->get_item_and_children_rect(), Rect2(0, 0, 10, 12));
	memdelete(a);
}

// The fourteen drawing methods from one rebuild, as the server receives them.
TEST_F(CanvasItemTest, DrawingMethodsIssueTheirCommands) {
	CanvasProbe *a = memnew(CanvasProbe("a"));
	Ref<ImageTexture> tex = memnew(ImageTexture);
	tex->create(4, 2, Image::FORMAT_RGBA);
	Ref<StyleBoxFlat> box = memnew(StyleBoxFlat);
	Ref<BitmapFont> font = memnew(BitmapFont);
	font->add_texture(tex);
	font->add_char('A', 0, Rect2(0, 0, 2, 2), Size2(), 3);
	font->add_char('B', 0, Rect2(2, 0, 2, 2), Size2(), 4);
	Vector<Point2> pts;
	pts.push_back(Point2(0, 0));
	pts.push_back(Point2(1, 0));
	pts.push_back(Point2(0, 1));
	Vector<Color> cols;
	cols.push_back(Color(1, 0, 0));
	Color white(1, 1, 1, 1);
	float advance = -1;
	a->on_draw = [&](CanvasProbe *p) {
		p->draw_line(Point2(1, 2), Point2(3, 4), Color(1, 0, 0));
		p->draw_rect(Rect2(1, 2, 3, 4), Color(0, 1, 0));
		p->draw_circle(Point2(5, 5), 2, Color(0, 0, 1));
		p->draw_texture(tex, Point2(1, 1));
		p->draw_texture_rect(tex, Rect2(0, 0, 8, 8), true);
		p->draw_texture_rect_region(tex, Rect2(0, 0, 8, 8), Rect2(0, 0, 2, 2));
		p->draw_style_box(box, Rect2(0, 0, 20, 20));
		p->draw_primitive(pts, cols, Vector<Point2>());
		p->draw_polygon(pts, cols);
		p->draw_colored_polygon(pts, Color(0, 0, 1), Vector<Point2>(), tex);
		p->draw_string(font, Point2(0, 10), "AB");
		advance = p->draw_char(font, Point2(0, 20), "A", "");
		p->draw_set_transform(Point2(10, 0), 0, Size2(2, 3));
		p->draw_set_transform_matrix(Matrix32(0, Point2(4, 4)));
	};
	root()->add_child(a);
	s->clear_calls();
	MessageQueue::get_singleton()->flush();
	Variant ci = a->get_canvas_item();
	Variant t = tex->get_rid();
	std::vector<std::string> names;
	for (const RecordedCall &c : s->visual.rec.calls) {
		if (c.name.rfind("canvas_item_", 0) == 0 && !c.args.empty() && c.args[0] == ci)
			names.push_back(c.name);
	}
	EXPECT_EQ(names, (std::vector<std::string>{ "canvas_item_clear", "canvas_item_add_line", "canvas_item_add_rect", "canvas_item_add_circle", "canvas_item_add_texture_rect", "canvas_item_add_texture_rect", "canvas_item_add_texture_rect_region", "canvas_item_add_rect", "canvas_item_add_primitive", "canvas_item_add_polygon", "canvas_item_add_polygon", "canvas_item_add_texture_rect_region", "canvas_item_add_texture_rect_region", "canvas_item_add_texture_rect_region", "canvas_item_add_set_transform", "canvas_item_add_set_transform" }));
	EXPECT_EQ(calls_of("canvas_item_add_line"), (std::vector<std::vector<Variant>>{ { ci, Point2(1, 2), Point2(3, 4), Color(1, 0, 0), 1.0, false } }));
	EXPECT_EQ(calls_of("canvas_item_add_circle"), (std::vector<std::vector<Variant>>{ { ci, Point2(5, 5), 2.0, Color(0, 0, 1) } }));
	EXPECT_EQ(calls_of("canvas_item_add_texture_rect")[0], (std::vector<Variant>{ ci, Rect2(1, 1, 4, 2), t, false, white, false }));
	EXPECT_EQ(calls_of("canvas_item_add_texture_rect")[1], (std::vector<Variant>{ ci, Rect2(0, 0, 8, 8), t, true, white, false }));
	std::vector<std::vector<Variant>> polys = calls_of("canvas_item_add_polygon");
	ASSERT_EQ(polys.size(), 2u);
	Vector<Color> one;
	one.push_back(Color(0, 0, 1));
	EXPECT_EQ(polys[1], (std::vector<Variant>{ ci, pts, one, Vector<Point2>(), t }));
	EXPECT_EQ(polys[0][4], Variant(RID()));
	std::vector<std::vector<Variant>> xf = calls_of("canvas_item_add_set_transform");
	Matrix32 scaled;
	scaled.elements[0] = Vector2(2, 0);
	scaled.elements[1] = Vector2(0, 3);
	scaled.elements[2] = Vector2(10, 0);
	EXPECT_EQ(xf[0][1], Variant(scaled));
	EXPECT_EQ(advance, 3);
	memdelete(a);
}

TEST_F(CanvasItemTest, DrawingIsRefusedOutsideTheRebuild) {
	CanvasProbe *a = memnew(CanvasProbe("a"));
	CanvasProbe *other = memnew(CanvasProbe("other"));
	Ref<BitmapFont> font = memnew(BitmapFont);
	root()->add_child(a);
	root()->add_child(other);
	ReportCapture reports;
	a->on_draw = [&](CanvasProbe *) { other->draw_rect(Rect2(), Color()); }; // only the item's own rebuild counts
	frame();
	s->clear_calls();
	a->draw_line(Point2(), Point2(1, 1), Color());
	EXPECT_EQ(a->draw_char(font, Point2(), "A", ""), 0);
	a->on_draw = [&](CanvasProbe *p) {
		p->draw_texture(Ref<Texture>(), Point2());
		p->draw_style_box(Ref<StyleBox>(), Rect2());
		p->draw_string(Ref<Font>(), Point2(), "x");
		EXPECT_EQ(p->draw_char(font, Point2(), "AB", ""), 0);
		EXPECT_EQ(p->draw_char(Ref<Font>(), Point2(), "A", ""), 0);
		p->update(); // merged into the running rebuild
	};
	a->update();
	frame();
	frame();
	EXPECT_EQ(calls_of("canvas_item_clear").size(), 1u);
	for (const RecordedCall &c : s->visual.rec.calls)
		EXPECT_NE(c.name.rfind("canvas_item_add", 0), 0u) << c.name;
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{
	                                   "Method/Function Failed.",
	                                   "Method/Function Failed.",
	                                   "Method/Function Failed, returning: 0",
	                                   "Condition ' p_texture.is_null() ' is true.",
	                                   "Condition ' p_style_box.is_null() ' is true.",
	                                   "Condition ' p_font.is_null() ' is true.",
	                                   "Condition ' p_char.length()!=1 ' is true. returned: 0",
	                                   "Condition ' p_font.is_null() ' is true. returned: 0",
	                           }));
	memdelete(a);
	memdelete(other);
}

TEST_F(CanvasItemTest, TenUpdatesMakeOneRebuild) {
	CanvasProbe *a = memnew(CanvasProbe("a"));
	a->update(); // outside the tree: nothing asked
	root()->add_child(a);
	frame();
	take_canvas_log();
	s->clear_calls();
	for (int i = 0; i < 10; i++)
		a->update();
	a->rect_changed(false); // the signal only
	frame();
	EXPECT_EQ(take_canvas_log(), (Log{ "a:item_rect_changed!", "a:draw", "a:draw!" }));
	EXPECT_EQ(calls_of("canvas_item_clear").size(), 1u);
	a->hide();
	take_canvas_log();
	a->update();
	frame();
	EXPECT_EQ(take_canvas_log(), Log{}); // cleared, nothing drawn
	EXPECT_EQ(calls_of("canvas_item_clear").size(), 2u);
	memdelete(a);
}

// The redraw and the child sort are the engine's own updates: a queue whose
// room deferred calls have filled still takes them, and they run in its next
// flush.
TEST_F(CanvasItemTest, AFullQueueStillTakesTheRedrawAndTheChildSort) {
	CanvasProbe *a = memnew(CanvasProbe("a"));
	CanvasProbe *b = memnew(CanvasProbe("b"));
	CanvasProbe *c = memnew(CanvasProbe("c"));
	a->add_child(b);
	a->add_child(c);
	root()->add_child(a);
	frame();
	take_canvas_log();
	s->clear_calls();
	MessageQueue *mq = MessageQueue::get_singleton();
	{
		ReportCapture reports;
		const bool saved_print = _print_line_enabled;
		_print_line_enabled = false; // the refusal's statistics
		int pushed = 0;
		while (mq->push_notification(root(), 9999) == OK && pushed < 10000000)
			pushed++;
		_print_line_enabled = saved_print;
		a->update();
		a->move_child(c, 0);
		frame();
		EXPECT_EQ(reports.count(), 2u); // the queue's own: the refusal and the flush's count
	}
	EXPECT_EQ(take_canvas_log(), (Log{ "a:draw", "a:draw!" }));
	EXPECT_EQ(calls_of("canvas_item_raise").size(), 2u);
	memdelete(a);
}

// A tree built in one frame whose redraws and draw-order sorts are more than
// the queue of the default size holds (65,535 messages; here 45,000 redraws
// and 22,500 sorts): they all run, and so does every deferred call of that
// frame.
TEST_F(CanvasItemTest, ATreeBuiltInOneFrameLeavesTheDeferredCallsTheirRoom) {
	Node2D *top = memnew(Node2D);
	root()->add_child(top);
	frame();
	s->clear_calls();
	Node *at = top;
	std::vector<Node *> called;
	ReportCapture reports;
	for (int i = 0; i < 45000; i++) {
		Node2D *n = memnew(Node2D);
		at->add_child(n);
		if (i % 2 == 0)
			at = n; // each second node the parent of the next two
		if (i % 4500 == 0) {
			n->call_deferred("set_name", "called");
			called.push_back(n);
		}
	}
	frame();
	EXPECT_TRUE(reports.empty()) << reports.texts().front();
	for (Node *n : called)
		EXPECT_EQ(std::string(String(n->get_name()).utf8().get_data()), "called");
	EXPECT_EQ(calls_of("canvas_item_clear").size(), 45000u); // every redraw
	EXPECT_EQ(calls_of("canvas_item_raise").size(), 45000u); // every parent's sort of its children
	memdelete(top);
}

TEST_F(CanvasItemTest, MaterialUniformsFollowACanvasShader) {
	Ref<CanvasItemMaterial> m = memnew(CanvasItemMaterial);
	auto names = [&] {
		List<PropertyInfo> list;
		m->get_property_list(&list);
		std::vector<std::string> out;
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			if (String(E->get().name).begins_with("shader"))
				out.push_back(String(E->get().name).utf8().get_data());
		}
		return out;
	};
	bool valid = true;
	m->set("shader_param/tint", Color(1, 0, 0), &valid);
	EXPECT_FALSE(valid);
	s->visual.shader_params = { PropertyInfo(Variant::COLOR, "tint") };
	Ref<Shader> shader = memnew(CanvasItemShader);
	s->clear_calls();
	m->set_shader(shader);
	m->set_shader(shader);
	EXPECT_EQ(calls_of("canvas_item_material_set_shader").size(), 2u);
	EXPECT_EQ(names(), (std::vector<std::string>{ "shader/shader", "shader/shading_mode", "shader_param/tint" }));
	m->set("shader_param/tint", Color(0, 1, 0), &valid);
	EXPECT_TRUE(valid);
	m->set("param/tint", Color(0, 0, 1), &valid); // the older form is read
	EXPECT_TRUE(valid);
	m->get("param/tint", &valid); // and never written
	EXPECT_FALSE(valid);
	EXPECT_EQ(calls_of("canvas_item_material_set_shader_param"), (std::vector<std::vector<Variant>>{ { m->get_rid(), StringName("tint"), Color(0, 1, 0) }, { m->get_rid(), StringName("tint"), Color(0, 0, 1) } }));
	List<String> options;
	m->get_argument_options("set_shader_param", 0, &options);
	ASSERT_EQ(options.size(), 1);
	EXPECT_EQ(options.front()->get(), "\"tint\"");

	ReportCapture reports;
	Ref<Shader> material_shader = memnew(MaterialShader);
	m->set_shader(material_shader);
	EXPECT_EQ(m->get_shader(), shader);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' p_shader.is_valid() && p_shader->get_mode()!=Shader::MODE_CANVAS_ITEM ' is true." }));
	s->clear_calls();
	m->set_shader(Ref<Shader>());
	EXPECT_EQ(calls_of("canvas_item_material_set_shader"), (std::vector<std::vector<Variant>>{ { m->get_rid(), RID() } }));
	EXPECT_EQ(names(), (std::vector<std::string>{ "shader/shader", "shader/shading_mode" }));
	s->visual.shader_params.clear();
}

/* The first redraw tells the item it is visible first: a handler of that
 * may take it out of the tree or free it, and nothing is drawn then. */
TEST_F(CanvasItemTest, AnItemTakenAwayByItsFirstVisibilityHandlerIsNotDrawn) {
	for (bool free_it : { false, true }) {
		SCOPED_TRACE(free_it ? "freed" : "taken out");
		CanvasProbe *item = memnew(CanvasProbe("item"));
		int drawn = 0;
		item->on_draw = [&drawn](CanvasProbe *) { drawn++; };
		item->on_visibility = [free_it](CanvasProbe *p_item) {
			p_item->on_visibility = nullptr;
			p_item->get_parent()->remove_child(p_item);
			if (free_it)
				memdelete(p_item);
		};
		const uint32_t id = item->get_instance_ID();
		tree->get_root()->add_child(item);
		ReportCapture reports;
		MessageQueue::get_singleton()->flush();
		EXPECT_EQ(drawn, 0);
		EXPECT_TRUE(reports.empty());
		if (!free_it) {
			ASSERT_EQ(ObjectDB::get_instance(id), item);
			tree->get_root()->add_child(item); // drawn once back
			MessageQueue::get_singleton()->flush();
			EXPECT_EQ(drawn, 1);
			memdelete(item);
		}
		EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	}
}

/* What runs after an item's own exit from the tree (the tree's
 * "tree_changed", as a script's EXIT_TREE handler would) and sets it
 * top-level does not put it back in a canvas it has left: moved among
 * siblings outside the tree later, it asks no tree for its canvas order. */
TEST_F(CanvasItemTest, AnItemSetTopLevelPastItsExitStaysOutOfTheCanvas) {
	CanvasProbe *item = memnew(CanvasProbe("item"));
	root()->add_child(item);
	tree->connect("tree_changed", item, "set_as_toplevel", varray(true), Object::CONNECT_ONESHOT);
	root()->remove_child(item);
	EXPECT_TRUE(item->is_set_as_toplevel());
	Node *holder = memnew(Node);
	holder->add_child(item);
	holder->add_child(memnew(Node));
	holder->move_child(item, 1);
	EXPECT_EQ(item->get_index(), 1);
	root()->add_child(holder); // it enters its canvas as a top-level item
	MessageQueue::get_singleton()->flush();
	EXPECT_TRUE(item->is_inside_tree());
	memdelete(holder);
}
