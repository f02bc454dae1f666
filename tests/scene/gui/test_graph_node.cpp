// GraphNode: rows and port slots from scene text (rows without slots, ports
// counted over enabled sides, children that take no row), the minimum size,
// the "slot/N/key" properties and their round trip through .tscn, and the
// close, resize and raise requests through the viewport.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/io/resource_saver.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/style_box.h"
#include "tests/scene/gui/graph_fixture.h"

namespace {

// Three 20-high rows with a plain node and a 2D node between them, the
// separation 4; rows 0 and 2 carry input ports, row 2 an output too, and a
// slot is stored for row 5 that has no row.
const char *const three_rows =
        "[kx_scene load_steps=1 format=1]\n\n"
        "[node name=\"N\" type=\"GraphNode\"]\n\n"
        "margin/left = 10.0\nmargin/top = 10.0\nmargin/right = 170.0\nmargin/bottom = 200.0\n"
        "custom_constants/separation = 4\ntitle = \"Node\"\n"
        "slot/0/left_enabled = true\nslot/0/left_type = 1\nslot/0/left_color = Color( 1, 0, 0, 1 )\n"
        "slot/2/left_enabled = true\nslot/2/left_type = 2\nslot/2/right_enabled = true\nslot/2/right_type = 3\n"
        "slot/2/right_color = Color( 0, 0, 1, 1 )\n\n"
        "[node name=\"A\" type=\"Control\" parent=\".\"]\n\nrect/min_size = Vector2( 40, 20 )\n\n"
        "[node name=\"Plain\" type=\"Node\" parent=\".\"]\n\n"
        "[node name=\"B\" type=\"Control\" parent=\".\"]\n\nrect/min_size = Vector2( 90.7, 20 )\n\n"
        "[node name=\"Sprite\" type=\"Node2D\" parent=\".\"]\n\n"
        "[node name=\"C\" type=\"Control\" parent=\".\"]\n\nrect/min_size = Vector2( 30, 20 )\n";

// It adds nothing to GraphTest; the separate name gives these cases a suite of their own.
class GraphNodeTest : public GraphTest {};

} // namespace

// The blocks below build on each other: the scene gives rows 0 to 2, later steps add rows 3 to 5
// and then erase a slot, so a step moved or removed changes the port numbers that follow it.
TEST_F(GraphNodeTest, RowsPortsAndMinimumSizeFromSceneText) {
	ReportCapture reports;
	Node *scene = load_scene(three_rows);
	ASSERT_NE(scene, nullptr);
	GraphNode *gn = scene->cast_to<GraphNode>();
	ASSERT_NE(gn, nullptr);
	// Green and type 7 occur nowhere else in this case, so they identify this slot later, first
	// among the recorded draw calls and then as input port 2.
	gn->set_slot(5, true, 7, Color(0, 1, 0, 1), false, 0, Color(1, 1, 1, 1));
	// A top-level control takes no row either.
	Control *floating = memnew(Control);
	floating->set_as_toplevel(true);
	// Far larger than the rows, so counting this control by mistake would show at once in the
	// minimum size.
	floating->set_custom_minimum_size(Size2(500, 500));
	gn->add_child(floating);
	settle();

	Ref<StyleBox> sb = gn->get_stylebox("frame");
	const float left = sb->get_margin(MARGIN_LEFT), top = sb->get_margin(MARGIN_TOP);
	const char *rows[] = { "A", "B", "C" };
	// Tops relative to the frame's top margin: A at 0, B at 20, C at 20 + 20 + 4 = 44. Adding half
	// of a 20-high row gives the centres 10, 30 and 54 checked below.
	const float row_y[] = { 0, 20, 44 };
	for (int i = 0; i < 3; i++) {
		Control *c = gn->get_node(NodePath(rows[i]))->cast_to<Control>();
		// The margins 10 and 170 make the node 160 wide. Each row gets that width less the frame's
		// own minimum, cut to an integer, whatever its own minimum width of 40, 90.7 or 30.
		EXPECT_EQ(c->get_rect(), Rect2(left, top + row_y[i], int(160 - sb->get_minimum_size().x), 20)) << rows[i];
	}
	EXPECT_EQ(gn->get_child_center_y(), (std::vector<int>{ 10, 30, 54 }));
	// Widths truncated per row; heights 20 + 20 + 20 and a separation between each pair.
	Ref<Font> font = gn->get_font("title_font");
	const float title_w = font->get_string_size("Node").width;
	// The widest row counts as 90, not 90.7, unless the title is wider in the current font. The
	// height is 3 * 20 + 2 * 4 = 68, and the frame's minimum comes on top.
	EXPECT_EQ(gn->get_minimum_size(), Size2(MAX(90.0f, title_w), 68) + sb->get_minimum_size());

	// Input ports 0 and 1 sit at rows 0 and 2; the output port 0 at row 2.
	const struct {
		bool input;
		// This is the port index, not the row: row 1 has no enabled side and is skipped, so input
		// port 1 belongs to row 2.
		int idx;
		// The x of 157 mirrors the 3 on the left, 160 - 3. The y is the top margin cut to an
		// integer plus the centre of the row.
		Vector2 pos;
		int type;
		// White is expected for input port 1 because the scene text stores no left_color for row
		// 2.
		Color color;
	} ports[] = {
		{ true, 0, Vector2(3, int(top) + 10), 1, Color(1, 0, 0, 1) },
		{ true, 1, Vector2(3, int(top) + 54), 2, Color(1, 1, 1, 1) },
		{ false, 0, Vector2(157, int(top) + 54), 3, Color(0, 0, 1, 1) },
	};
	EXPECT_EQ(gn->get_connection_input_count(), 2);
	EXPECT_EQ(gn->get_connection_output_count(), 1);
	for (const auto &p : ports) {
		SCOPED_TRACE(p.input ? "input" : "output");
		EXPECT_EQ(p.input ? gn->get_connection_input_pos(p.idx) : gn->get_connection_output_pos(p.idx), p.pos);
		EXPECT_EQ(p.input ? gn->get_connection_input_type(p.idx) : gn->get_connection_output_type(p.idx), p.type);
		EXPECT_EQ(p.input ? gn->get_connection_input_color(p.idx) : gn->get_connection_output_color(p.idx), p.color);
	}
	// At scale 2 the positions double.
	gn->set_scale(Vector2(2, 2));
	EXPECT_EQ(gn->get_connection_input_pos(1), Vector2(6, 2 * (int(top) + 54)));
	gn->set_scale(Vector2(1, 1));

	// Out of range: reported, with the defaults.
	EXPECT_EQ(gn->get_connection_input_pos(2), Vector2());
	EXPECT_EQ(gn->get_connection_output_color(1), Color(0, 0, 0, 1));
	// The capture has been open since the start of the case, so a count of 1 also shows that the
	// valid lookups above reported nothing of the kind.
	EXPECT_EQ(count_reports(reports, "Index p_idx out of size (conn_input_cache.size())."), 1);
	EXPECT_EQ(count_reports(reports, "Index p_idx out of size (conn_output_cache.size())."), 1);

	// The slot of row 5 is kept and drawn only once a sixth row exists.
	s->clear_calls();
	// The record was cleared just before, so the calls counted below come from the redraw
	// requested here.
	gn->update();
	settle();
	int ports_drawn = 0;
	for (const auto &c : s->visual.rec.calls)
		ports_drawn += c.name == "canvas_item_add_texture_rect" && RID(c.args[0]) == gn->get_canvas_item() && Color(c.args[3]) == Color(0, 1, 0, 1);
	EXPECT_EQ(ports_drawn, 0);
	// The new controls become rows 3, 4 and 5. The floating control precedes them among the
	// children and still takes no number, otherwise the last one would be row 6.
	for (int i = 0; i < 3; i++) {
		Control *extra = memnew(Control);
		extra->set_custom_minimum_size(Size2(10, 10));
		gn->add_child(extra);
	}
	settle();
	EXPECT_EQ(gn->get_connection_input_count(), 3);
	// Rows 0, 2 and 5 now have an enabled left side, so port 2 reads the type stored for row 5 at
	// the start.
	EXPECT_EQ(gn->get_connection_input_type(2), 7);

	// An all-default slot erases the row's slot.
	gn->set_slot(2, false, 0, Color(1, 1, 1, 1), false, 0, Color(1, 1, 1, 1));
	// The counts are read without settling first, so they have to follow a slot change at once.
	// Rows 0 and 5 remain as inputs, and the single output went with row 2.
	EXPECT_EQ(gn->get_slot_type_left(2), 0);
	EXPECT_EQ(gn->get_connection_input_count(), 2);
	EXPECT_EQ(gn->get_connection_output_count(), 0);
	// A negative row is refused with one report.
	gn->set_slot(-1, true, 1, Color(), true, 1, Color());
	EXPECT_EQ(count_reports(reports, "p_idx<0"), 1);
	memdelete(scene);
}

// One key is changed through the property interface, then the scene is packed, saved, freed and
// loaded again, so the last block sees both the values from the scene text and those set here.
TEST_F(GraphNodeTest, SlotPropertiesListedSetAndKeptThroughTscn) {
	ReportCapture reports;
	Node *scene = load_scene(three_rows);
	ASSERT_NE(scene, nullptr);
	GraphNode *gn = scene->cast_to<GraphNode>();

	// Six names per row, in key order, after the class's own properties.
	List<PropertyInfo> props;
	gn->get_property_list(&props);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next())
		names.push_back(String(e->get().name).utf8().get_data());
	// A missing name yields names.size(), which the check on row 3 relies on. The first comparison
	// likewise fails if "resizeable" is not listed.
	auto at = [&](const char *p_name) { return std::find(names.begin(), names.end(), p_name) - names.begin(); };
	EXPECT_LT(at("resizeable"), at("slot/0/left_enabled"));
	EXPECT_EQ(at("slot/0/left_type"), at("slot/0/left_enabled") + 1);
	// Rows 0, 1 and 2 give 3 * 6 = 18 names, the last at index 17. Row 1 is listed although no
	// slot is stored for it.
	EXPECT_EQ(at("slot/2/right_color"), at("slot/0/left_enabled") + 17);
	EXPECT_EQ(at("slot/3/left_enabled"), long(names.size()));

	// Writing one key keeps the other five and drops custom icons.
	Ref<Texture> icon = gn->get_icon("close");
	gn->set_slot(0, true, 1, Color(1, 0, 0, 1), true, 9, Color(0, 1, 0, 1), icon, icon);
	// The slot was just filled with values that differ from the defaults, so a key lost in this
	// write would show below.
	gn->set("slot/0/left_type", 4);
	const GraphNode::Slot &slot = gn->get_slots().at(0);
	EXPECT_TRUE(slot.left_enabled);
	EXPECT_EQ(slot.left_type, 4);
	EXPECT_EQ(slot.left_color, Color(1, 0, 0, 1));
	EXPECT_TRUE(slot.right_enabled);
	EXPECT_EQ(slot.right_type, 9);
	EXPECT_EQ(slot.right_color, Color(0, 1, 0, 1));
	EXPECT_TRUE(slot.left_icon.is_null());
	EXPECT_TRUE(slot.right_icon.is_null());
	// A row without a stored slot still answers with the defaults, type 0 and white.
	EXPECT_EQ(int(gn->get("slot/1/left_type")), 0);
	EXPECT_EQ(Color(gn->get("slot/1/right_color")), Color(1, 1, 1, 1));
	// A misspelt key and a name outside "slot/" are not handled.
	bool valid = true;
	gn->set("slot/0/left_kind", 3, &valid);
	EXPECT_FALSE(valid);
	gn->get("slots/0/left_type", &valid);
	EXPECT_FALSE(valid);

	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(scene), OK);
	ASSERT_EQ(ResourceSaver::save("res://again.tscn", packed), OK);
	std::string text = tmp->read("project/again.tscn");
	// The 4 comes from the single-key write above, while the blue of row 2 has been carried
	// unchanged from the scene text.
	EXPECT_NE(text.find("slot/0/left_type = 4"), std::string::npos) << text;
	EXPECT_NE(text.find("slot/2/right_color = Color( 0, 0, 1, 1 )"), std::string::npos) << text;
	memdelete(scene);

	Ref<PackedScene> back = ResourceLoader::load("res://again.tscn", "", true);
	ASSERT_TRUE(back.is_valid());
	Node *again = back->instance(false);
	ASSERT_NE(again, nullptr);
	GraphNode *g2 = again->cast_to<GraphNode>();
	EXPECT_EQ(g2->get_slot_type_left(0), 4);
	EXPECT_EQ(g2->get_slot_type_right(0), 9);
	EXPECT_EQ(g2->get_slot_color_left(0), Color(1, 0, 0, 1));
	EXPECT_TRUE(g2->is_slot_enabled_right(2));
	EXPECT_EQ(g2->get_slot_type_left(2), 2);
	EXPECT_EQ(g2->get_slot_color_right(2), Color(0, 0, 1, 1));
	// Row 1 had no slot before saving and must not gain an enabled side on the way back.
	EXPECT_FALSE(g2->is_slot_enabled_left(1));
	EXPECT_EQ(g2->get_title(), "Node");
	memdelete(again);
}

TEST_F(GraphNodeTest, CloseResizeRaiseAndCommentHitsThroughTheViewport) {
	Control *parent = plain(holder, Rect2(0, 0, 400, 300), "Parent");
	GraphNode *gn = memnew(GraphNode);
	gn->set_pos(Point2(50, 50));
	gn->set_size(Size2(150, 100));
	parent->add_child(gn);
	gn->set_show_close_button(true);
	settle();
	for (const char *sig : { "close_request", "raise_request", "resize_request" })
		glog->listen(gn, sig);

	Rect2 close = gn->get_close_button_rect();
	ASSERT_NE(close.size, Size2());
	Ref<Texture> resizer = gn->get_icon("resizer");
	// Centre of the resizer icon in the bottom right corner: the node ends at (200, 150), less
	// half the icon.
	const Point2 handle = Point2(50, 50) + gn->get_size() - resizer->get_size() * 0.5;
	struct Row {
		const char *what;
		bool resizeable;
		Point2 at;
		// Signals expected from the press alone; the list is compared whole, so an extra
		// raise_request on the close icon fails.
		std::vector<std::string> signals;
		bool resizing;
	} rows[] = {
		{ "close icon: only the close request", false, Point2(50, 50) + close.pos + close.size * 0.5, { "close_request" }, false },
		{ "body: raised", false, Point2(100, 100), { "raise_request" }, false },
		{ "handle of a fixed node: raised", false, handle, { "raise_request" }, false },
		{ "handle of a resizeable node: resizing", true, handle, {}, true },
	};
	// Every pass releases the button at the end, so the next press starts from an idle node.
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		glog->entries.clear();
		gn->set_resizeable(row.resizeable);
		send(probe_button(row.at.x, row.at.y, BUTTON_LEFT, true));
		EXPECT_EQ(glog->names(), row.signals);
		EXPECT_EQ(gn->resizing, row.resizing);
		if (row.resizing) {
			glog->entries.clear();
			send(probe_motion(row.at.x + 7, row.at.y + 5, 7, 5, 1));
			ASSERT_EQ(glog->names(), std::vector<std::string>{ "resize_request" });
			// The requested size is the size at the press plus the motion, 150 + 7 by 100 + 5.
			EXPECT_EQ(Vector2(glog->entries[0].args[0]), Vector2(157, 105));
		}
		send(probe_button(row.at.x, row.at.y, BUTTON_LEFT, false));
		EXPECT_FALSE(gn->resizing);
	}

	// A comment catches the mouse on its grab strip and its handle only.
	gn->set_comment(true);
	gn->set_show_close_button(false);
	gn->set_resizeable(false);
	Ref<StyleBox> comment = gn->get_stylebox("comment");
	const float strip = comment->get_margin(MARGIN_TOP);
	EXPECT_TRUE(gn->has_point(Point2(0, 0)));
	// The strip is half open: strip - 1 is the last y that hits and strip the first that misses.
	// The same holds for the width, where 149 hits and 150 misses.
	EXPECT_TRUE(gn->has_point(Point2(149, strip - 1)));
	EXPECT_FALSE(gn->has_point(Point2(10, strip)));
	EXPECT_FALSE(gn->has_point(Point2(75, 60)));
	// The top left corner of the handle hits even though resizeable is off here.
	EXPECT_TRUE(gn->has_point(gn->get_size() - resizer->get_size()));
	EXPECT_FALSE(gn->has_point(Point2(150, 0)));
}

// Starting a drag remembers the offset of that moment, and ending it emits "dragged" with the
// remembered and the current offset, here (5, 6) and (25, 46). Offset changes in between still
// emit their own signal.
TEST_F(GraphNodeTest, DragBookkeepingAndOffsetSignal) {
	GraphNode *gn = memnew(GraphNode);
	holder->add_child(gn);
	glog->listen(gn, "offset_changed");
	glog->listen(gn, "dragged");
	gn->set_offset(Vector2(5, 6));
	gn->set_drag(true);
	gn->set_offset(Vector2(25, 46));
	EXPECT_EQ(gn->get_drag_from(), Vector2(5, 6));
	gn->set_drag(false);
	ASSERT_EQ(glog->names(), (std::vector<std::string>{ "offset_changed", "offset_changed", "dragged" }));
	EXPECT_EQ(Vector2(glog->entries[2].args[0]), Vector2(5, 6));
	EXPECT_EQ(Vector2(glog->entries[2].args[1]), Vector2(25, 46));
	memdelete(gn);
}
