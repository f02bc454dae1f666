// Control by name: the bound properties in order with their types, hints
// and usages; the dynamic margin and override properties (listing, usages
// 51 and 18, removal by nil, wrong-typed and out-of-range stored values);
// argument completion; and a scene of nested anchored controls stored as
// text and binary and loaded back with the same rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/gui/box_container.h"
#include "scene/resources/font.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/style_box.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

/* The entries of p_object's property list from its "Control" category on. */
std::vector<PropertyInfo> control_entries(const Object *p_object) {
	// The list holds every class's entries in one flat run, split only by category entries, so the
	// function has to find where Control's run begins and ends.
	List<PropertyInfo> list;
	p_object->get_property_list(&list);
	std::vector<PropertyInfo> out;
	bool seen = false;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		// A category entry opens the run of one class. Until Control's is met, each one sets
		// `seen` again to false; the first one after it ends the loop, so entries of another
		// category never reach `out`.
		if (e->get().usage & PROPERTY_USAGE_CATEGORY) {
			if (seen)
				break;
			seen = e->get().name == "Control";
			continue;
		}
		if (seen && e->get().name != "script/script") // the object's own, last
			out.push_back(e->get());
	}
	return out;
}

// Returns a pointer into p_list, so it is good only while that vector lives and is not assigned
// again. Callers that keep the pointer hold the list in a local first.
const PropertyInfo *find_entry(const std::vector<PropertyInfo> &p_list, const String &p_name) {
	for (const PropertyInfo &p : p_list) {
		if (p.name == p_name)
			return &p;
	}
	// Null means the name is not listed, which callers test for or turn into a value of their own.
	return nullptr;
}

// Matches any part of the error text and is content with one hit among several reports, so a table
// row can give just the telling piece, such as "p_value", instead of the full message.
bool has_report(const ReportCapture &p_reports, const char *p_text) {
	for (const Report &r : p_reports.reports) {
		if (r.error.find(p_text) != std::string::npos)
			return true;
	}
	return false;
}

} // namespace

// Adds nothing to ControlTest; it gives these tests a suite name of their own.
class ControlPropertiesTest : public ControlTest {};

// Compares the list position by position, so a property that is added, moved or given another hint
// must be changed in the table too.
TEST_F(ControlPropertiesTest, BoundAndMarginEntriesInOrder) {
	Control *c = memnew(Control);
	// The size check below is exact: each custom_* entry that a theme adds to the list would make
	// it fail.
	c->set_theme(Ref<Theme>(memnew(Theme))); // lists no overrides
	// rect/pos and rect/size carry the editor usage alone, unlike the other rows: placement is
	// saved through anchors and margins, which the round-trip test below relies on when it looks
	// for "rect/pos" in the saved text.
	const struct {
		const char *name;
		Variant::Type type;
		PropertyHint hint;
		const char *hint_string;
		uint32_t usage;
	} expected[] = {
		{ "anchor/left", Variant::INT, PROPERTY_HINT_ENUM, "Begin,End,Ratio,Center", PROPERTY_USAGE_DEFAULT },
		{ "anchor/top", Variant::INT, PROPERTY_HINT_ENUM, "Begin,End,Ratio,Center", PROPERTY_USAGE_DEFAULT },
		{ "anchor/right", Variant::INT, PROPERTY_HINT_ENUM, "Begin,End,Ratio,Center", PROPERTY_USAGE_DEFAULT },
		{ "anchor/bottom", Variant::INT, PROPERTY_HINT_ENUM, "Begin,End,Ratio,Center", PROPERTY_USAGE_DEFAULT },
		{ "rect/pos", Variant::VECTOR2, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR },
		{ "rect/size", Variant::VECTOR2, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR },
		{ "rect/min_size", Variant::VECTOR2, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT },
		{ "rect/rotation", Variant::REAL, PROPERTY_HINT_RANGE, "-1080,1080,0.01", PROPERTY_USAGE_DEFAULT },
		{ "rect/scale", Variant::VECTOR2, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT },
		{ "hint/tooltip", Variant::STRING, PROPERTY_HINT_MULTILINE_TEXT, "", PROPERTY_USAGE_DEFAULT },
		{ "focus_neighbour/left", Variant::NODE_PATH, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT },
		{ "focus_neighbour/top", Variant::NODE_PATH, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT },
		{ "focus_neighbour/right", Variant::NODE_PATH, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT },
		{ "focus_neighbour/bottom", Variant::NODE_PATH, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT },
		{ "focus/ignore_mouse", Variant::BOOL, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT },
		{ "focus/stop_mouse", Variant::BOOL, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT },
		{ "size_flags/horizontal", Variant::INT, PROPERTY_HINT_FLAGS, "Expand,Fill", PROPERTY_USAGE_DEFAULT },
		{ "size_flags/vertical", Variant::INT, PROPERTY_HINT_FLAGS, "Expand,Fill", PROPERTY_USAGE_DEFAULT },
		{ "size_flags/stretch_ratio", Variant::REAL, PROPERTY_HINT_RANGE, "1,128,0.01", PROPERTY_USAGE_DEFAULT },
		{ "theme/theme", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "Theme", PROPERTY_USAGE_DEFAULT },
		{ "margin/left", Variant::INT, PROPERTY_HINT_RANGE, "-4096,4096", PROPERTY_USAGE_DEFAULT },
		{ "margin/top", Variant::INT, PROPERTY_HINT_RANGE, "-4096,4096", PROPERTY_USAGE_DEFAULT },
		{ "margin/right", Variant::INT, PROPERTY_HINT_RANGE, "-4096,4096", PROPERTY_USAGE_DEFAULT },
		{ "margin/bottom", Variant::INT, PROPERTY_HINT_RANGE, "-4096,4096", PROPERTY_USAGE_DEFAULT },
	};
	std::vector<PropertyInfo> entries = control_entries(c);
	// Has to stop the test on a mismatch, since the loop indexes `expected` by the size of
	// `entries`.
	ASSERT_EQ(entries.size(), std::size(expected));
	for (size_t i = 0; i < entries.size(); i++) {
		EXPECT_EQ(entries[i].name, expected[i].name) << i;
		EXPECT_EQ(entries[i].type, expected[i].type) << expected[i].name;
		EXPECT_EQ(entries[i].hint, expected[i].hint) << expected[i].name;
		EXPECT_EQ(entries[i].hint_string, expected[i].hint_string) << expected[i].name;
		EXPECT_EQ(entries[i].usage, expected[i].usage) << expected[i].name;
	}

	// The type of a margin follows the anchor of its own side: a ratio needs fractions, so
	// margin/left turns from INT to REAL with a step of 0.001, while margin/top, whose anchor is
	// untouched, stays INT.
	c->set_anchor(MARGIN_LEFT, Control::ANCHOR_RATIO);
	entries = control_entries(c);
	// Looked up only after `entries` was filled again, because the assignment invalidates pointers
	// into the old contents.
	const PropertyInfo *left = find_entry(entries, "margin/left");
	ASSERT_NE(left, nullptr);
	EXPECT_EQ(left->type, Variant::REAL);
	EXPECT_EQ(left->hint_string, "-4096,4096,0.001");
	EXPECT_EQ(find_entry(entries, "margin/top")->type, Variant::INT);

	// The defaults read back through the names.
	EXPECT_EQ(int(c->get("anchor/left")), int(Control::ANCHOR_RATIO));
	EXPECT_EQ(int(c->get("size_flags/horizontal")), int(Control::SIZE_FILL));
	EXPECT_EQ(float(c->get("size_flags/stretch_ratio")), 1.0f);
	EXPECT_EQ(Vector2(c->get("rect/scale")), Vector2(1, 1));
	EXPECT_EQ(bool(c->get("focus/stop_mouse")), true);
	// The control was never given a parent, so the test deletes it itself.
	memdelete(c);
}

// Follows one override through its life: listed by the theme but unset, set, then removed by nil.
// The theme decides which names are listed, and the stored override decides the usage each is
// listed with.
TEST_F(ControlPropertiesTest, OverridesListedStoredAndRemoved) {
	Ref<Theme> theme = memnew(Theme);
	theme->set_color("font_color", "HBoxContainer", Color(1, 1, 1));
	theme->set_constant("separation", "HBoxContainer", 4);
	theme->set_constant("margin_left", "MarginContainer", 4);
	HBoxContainer *box = memnew(HBoxContainer);
	box->set_theme(theme);

	// Builds the list anew on each call, so it shows the state after the latest set. A name that
	// is not listed gives -1, which keeps it apart from an entry with usage 0.
	auto usage_of = [&](const char *p_name) {
		std::vector<PropertyInfo> entries = control_entries(box);
		const PropertyInfo *p = find_entry(entries, p_name);
		return p ? int(p->usage) : -1;
	};
	EXPECT_EQ(usage_of("custom_colors/font_color"), 18);
	EXPECT_EQ(usage_of("custom_constants/separation"), 18);
	EXPECT_EQ(usage_of("custom_constants/margin_left"), -1) << "another class's item";

	bool valid = false;
	box->set("custom_colors/font_color", Color(1, 0, 0), &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(Color(box->get("custom_colors/font_color")), Color(1, 0, 0));
	// Setting the override adds the bits 1 and 32 to the usage: 18 is 16 + 2, and 51 is 32 + 16 +
	// 2 + 1.
	EXPECT_EQ(usage_of("custom_colors/font_color"), 51);
	// Nil counts as a valid value here: it erases the override instead of storing an empty one.
	// The entry itself stays listed, back at 18, because the theme still names the item.
	box->set("custom_colors/font_color", Variant(), &valid);
	EXPECT_TRUE(valid);
	EXPECT_FALSE(box->has_color_override("font_color"));
	EXPECT_EQ(usage_of("custom_colors/font_color"), 18);

	// Reads: an unset override is nil and found; foreign names are not found.
	const struct {
		const char *name;
		bool found;
	} reads[] = {
		{ "custom_constants/separation", true },
		{ "custom_things/separation", false },
		{ "customs", false },
		{ "margin/middle", false },
		{ "margin/left", true },
		{ "margin/left/more", true },
	};
	for (const auto &r : reads) {
		// `valid` is written by each read, so no row sees the result of the one before.
		// "margin/left/more" is found because what follows the second '/' is ignored, while
		// "margin/middle" names no side.
		Variant v = box->get(r.name, &valid);
		EXPECT_EQ(valid, r.found) << r.name;
	}
	// Found and set are different things: the read above reported the name as valid, yet its value
	// is nil while no override is stored.
	EXPECT_EQ(box->get("custom_constants/separation").get_type(), Variant::NIL);

	// Only the text between the first and second '/' names the item.
	box->set("custom_constants/separation/extra", 7);
	// The theme's own separation is 4, so 7 can only come from an override stored under
	// "separation", with "/extra" dropped.
	EXPECT_EQ(box->get_constant("separation"), 7);
	memdelete(box);
}

// The rows share one control and run in order, so a refused value must leave what an earlier row
// stored. The NaN and 1e300 rows read back 1.0, the margin that `true` set just before them.
TEST_F(ControlPropertiesTest, StoredValuesOfAnyTypeConvertOrAreRefused) {
	Control *c = plain(root(), Rect2(0, 0, 50, 50));
	// A value of an unsuitable type is not always refused. Some convert to the target's default
	// without a report: 5 becomes an empty NodePath, replacing "../Other", and a Vector2 becomes
	// Color(). Numbers going to a constant lose their fraction, so 3.9 is stored as 3.
	const struct {
		const char *name;
		Variant value;
		const char *report; // part of the expected report, or null for none
		Variant read_back;
	} rows[] = {
		{ "margin/left", "12", nullptr, 12.0f },
		{ "margin/left", true, nullptr, 1.0f },
		{ "margin/left", Variant(std::nan("")), "p_value", 1.0f },
		{ "margin/left", Variant(1e300), "p_value", 1.0f },
		{ "anchor/left", 7, "Index p_anchor out of size (4).", int(Control::ANCHOR_BEGIN) },
		{ "anchor/left", -1, "Index p_anchor out of size (4).", int(Control::ANCHOR_BEGIN) },
		{ "anchor/left", "2", nullptr, int(Control::ANCHOR_RATIO) },
		{ "focus_neighbour/left", "../Other", nullptr, NodePath("../Other") },
		{ "focus_neighbour/left", 5, nullptr, NodePath() },
		{ "custom_constants/separation", 3.9, nullptr, 3 },
		{ "custom_constants/separation", "8", nullptr, 8 },
		{ "custom_colors/font_color", Vector2(1, 1), nullptr, Color() },
		{ "size_flags/stretch_ratio", "2.5", nullptr, 2.5f },
	};
	for (const auto &row : rows) {
		// A new capture for each row keeps the reports of one row from being counted for the next.
		ReportCapture reports;
		c->set(row.name, row.value);
		// A row without a report text demands complete silence, not merely the absence of some
		// message.
		if (row.report)
			EXPECT_TRUE(has_report(reports, row.report)) << row.name << " = " << String(row.value).utf8().get_data();
		else
			EXPECT_TRUE(reports.empty()) << row.name << " = " << String(row.value).utf8().get_data();
		EXPECT_EQ(c->get(row.name), row.read_back) << row.name << " = " << String(row.value).utf8().get_data();
	}

	// An icon override that is no texture is refused and keeps the item.
	{
		ReportCapture reports;
		// A style box is a valid object of the wrong class, so this tests the class check and not
		// the handling of nil.
		Ref<StyleBoxEmpty> not_a_texture = memnew(StyleBoxEmpty);
		c->set("custom_icons/icon", not_a_texture);
		EXPECT_FALSE(reports.empty());
		EXPECT_FALSE(c->has_icon_override("icon"));
	}
}

// One font under two override names shares a single "changed" connection to the control. It must
// last until the last name using the font is gone, so removal has to look at the remaining
// overrides before it disconnects.
TEST_F(ControlPropertiesTest, AFontRemovedByOneNameStaysConnectedForTheOther) {
	Control *c = plain(root());
	Ref<Font> font = memnew(BitmapFont);
	c->set("custom_fonts/font", font);
	c->set("custom_fonts/title_font", font);
	EXPECT_TRUE(font->is_connected("changed", c, "_font_changed"));
	c->set("custom_fonts/font", Variant());
	// Were the connection dropped here, the control would miss later changes to the font it still
	// uses as title_font.
	EXPECT_TRUE(font->is_connected("changed", c, "_font_changed"));
	EXPECT_EQ(c->get("custom_fonts/font").get_type(), Variant::NIL);
	c->set("custom_fonts/title_font", Variant());
	EXPECT_FALSE(font->is_connected("changed", c, "_font_changed"));
}

// The expected options are built from the default theme's constants for the class, then quoted and
// sorted as the completion should do it, so the test needs no change when the theme gains items.
TEST_F(ControlPropertiesTest, CompletionOffersTheDefaultThemeItemsQuotedAndSorted) {
	Ref<Theme> theme = Theme::get_default();
	ASSERT_TRUE(theme.is_valid());
	HBoxContainer *box = memnew(HBoxContainer);
	List<String> options;
	box->get_argument_options("get_constant", 0, &options);
	List<StringName> items;
	theme->get_constant_list("HBoxContainer", &items);
	std::vector<String> expected;
	for (const List<StringName>::Element *e = items.front(); e; e = e->next())
		expected.push_back("\"" + String(e->get()) + "\"");
	// The theme's list is not relied on to be sorted; the order of the options is part of what is
	// compared.
	std::sort(expected.begin(), expected.end(), [](const String &a, const String &b) { return a < b; });
	std::vector<String> got;
	for (const List<String>::Element *e = options.front(); e; e = e->next())
		got.push_back(e->get());
	EXPECT_EQ(got, expected);
	// Without this, two empty lists would compare equal and the test would pass having shown
	// nothing.
	EXPECT_NE(std::find(got.begin(), got.end(), "\"separation\""), got.end());
	// The checks that follow expect a size of 0, so the options gathered for argument 0 have to go
	// first.
	options.clear();
	box->get_argument_options("get_constant", 1, &options);
	EXPECT_EQ(options.size(), 0);
	box->get_argument_options("get_icon", 0, &options);
	EXPECT_EQ(options.size(), 0) << "icons get no completion";
	memdelete(box);
}

// Loads a handwritten scene, checks it in the tree, packs the live nodes, saves them in both
// formats and runs the same checks on each reloaded copy. The rectangles are never stored; they
// have to come out of anchors and margins each time.
TEST_F(ControlPropertiesTest, NestedAnchoredSceneRoundTripsThroughTextAndBinary) {
	TempFolder tmp("tarvo-control-scene");
	tmp.make_dir("project");
	TestGlobals globals(tmp.str("project"));
	// A panel filling its parent less 10, a right-hand column by ratio, and
	// in it a control centred by the centre anchors, with overrides.
	tmp.write("project/ui.tscn",
	        "[kx_scene load_steps=1 format=1]\n\n"
	        "[node name=\"Root\" type=\"Control\"]\n\n"
	        "anchor/right = 1\nanchor/bottom = 1\n"
	        "margin/left = 10.0\nmargin/top = 10.0\nmargin/right = 10.0\nmargin/bottom = 10.0\n"
	        "focus_neighbour/left = NodePath(\"Column\")\nhint/tooltip = \"root\"\n"
	        "size_flags/horizontal = 3\nsize_flags/stretch_ratio = 2.0\n\n"
	        "[node name=\"Column\" type=\"Control\" parent=\".\"]\n\n"
	        "anchor/left = 2\nanchor/right = 2\nanchor/bottom = 1\n"
	        "margin/left = 0.5\nmargin/top = 0.0\nmargin/right = 1.0\nmargin/bottom = 20.0\n"
	        "custom_constants/separation = 6\ncustom_colors/font_color = Color( 1, 0, 0, 1 )\n\n"
	        "[node name=\"Middle\" type=\"Control\" parent=\"Column\"]\n\n"
	        "anchor/left = 3\nanchor/top = 3\nanchor/right = 3\nanchor/bottom = 3\n"
	        "margin/left = 20.0\nmargin/top = 15.0\nmargin/right = -20.0\nmargin/bottom = -15.0\n"
	        "rect/min_size = Vector2( 4, 4 )\nrect/scale = Vector2( 2, 2 )\nrect/rotation = 90.0\n\n"
	        "[node name=\"Row\" type=\"HBoxContainer\" parent=\".\"]\n\n"
	        "custom_constants/separation = 6\n");
	const char *const names[] = { ".", "Column", "Column/Middle" };
	// Each rectangle is relative to its parent, and the root's is 400x300. Root spans 10 to 390
	// and 10 to 290. Column starts at 0.5 * 380 = 190, ends at 1.0 * 380 and stops 20 above 280,
	// giving 190x260. Middle's parent has its centre at (95, 130), and centre margins are
	// subtracted from it: left 95 - 20 = 75, right 95 + 20 = 115, top 115, bottom 145, so 40x30.
	// Its scale and rotation do not enter the rectangle.
	const Rect2 rects[] = { Rect2(10, 10, 380, 280), Rect2(190, 0, 190, 260), Rect2(75, 115, 40, 30) };
	// p_first_load tells the handwritten scene from a saved copy, which differ only in Column's
	// overrides. A failed ASSERT in here leaves the lambda, not the test.
	auto check = [&](Node *p_scene, const char *p_what, bool p_first_load) {
		for (int i = 0; i < 3; i++) {
			Control *c = p_scene->get_node(NodePath(names[i]))->cast_to<Control>();
			ASSERT_NE(c, nullptr) << p_what;
			EXPECT_EQ(c->get_rect(), rects[i]) << p_what << " " << names[i];
		}
		Control *root_control = p_scene->cast_to<Control>();
		EXPECT_EQ(root_control->get_focus_neighbour(MARGIN_LEFT), NodePath("Column")) << p_what;
		EXPECT_EQ(root_control->_get_tooltip(), "root") << p_what;
		EXPECT_EQ(root_control->get_h_size_flags(), 3) << p_what;
		// A plain Control takes any override from a scene, but stores only
		// those that the theme lists for its class.
		Control *column = p_scene->get_node(NodePath("Column"))->cast_to<Control>();
		EXPECT_EQ(column->has_constant_override("separation"), p_first_load) << p_what;
		EXPECT_EQ(column->has_color_override("font_color"), p_first_load) << p_what;
		Control *row = p_scene->get_node(NodePath("Row"))->cast_to<Control>();
		// Row is an HBoxContainer, a class for which the default theme lists separation, so its
		// override is saved and holds on every load, unlike the same one on Column.
		EXPECT_EQ(row->get_constant("separation"), 6) << p_what;
		Control *middle = p_scene->get_node(NodePath("Column/Middle"))->cast_to<Control>();
		EXPECT_EQ(middle->get_scale(), Vector2(2, 2)) << p_what;
		EXPECT_FLOAT_EQ(middle->get_rotation_deg(), 90) << p_what;
	};

	ReportCapture reports;
	Ref<PackedScene> loaded = ResourceLoader::load("res://ui.tscn", "", true);
	ASSERT_TRUE(loaded.is_valid());
	Node *scene = loaded->instance(false);
	ASSERT_NE(scene, nullptr);
	// The anchors need a parent's size to work from, so the scene joins the tree before its
	// rectangles are checked.
	root()->add_child(scene);
	check(scene, "loaded", true);

	Ref<PackedScene> packed = memnew(PackedScene);
	// Packs the nodes as they stand in the tree, not the loaded resource, so the saved files show
	// what the properties report as storable.
	ASSERT_EQ(packed->pack(scene), OK);
	ASSERT_EQ(ResourceSaver::save("res://again.tscn", packed), OK);
	ASSERT_EQ(ResourceSaver::save("res://again.scn", packed), OK);
	std::string text = tmp.read("project/again.tscn");
	EXPECT_EQ(text.find("rect/pos"), std::string::npos) << "placement is stored by anchors and margins\n"
	                                                    << text;
	// This can only be Row's line, since Column's override of the same name and value is not
	// stored.
	EXPECT_NE(text.find("custom_constants/separation = 6"), std::string::npos) << text;
	// Both files are written by now, so the live scene can go before the reloaded copies take its
	// place under the root.
	memdelete(scene);

	for (const char *path : { "res://again.tscn", "res://again.scn" }) {
		Ref<PackedScene> back = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(back.is_valid()) << path;
		Node *again = back->instance(false);
		ASSERT_NE(again, nullptr) << path;
		root()->add_child(again);
		check(again, path, false);
		memdelete(again);
	}
	// The capture was opened before the first load, so loading, packing, saving and reloading must
	// all stay silent.
	EXPECT_TRUE(reports.empty());
}

// The counts are exact: binding or dropping a method, signal or constant in one of these classes
// means changing its row.
TEST_F(ControlPropertiesTest, RegisteredClassesMethodsSignalsAndConstants) {
	const struct {
		const char *type, *parent;
		bool creatable;
		size_t methods, signals, constants;
	} classes[] = {
		{ "Control", "CanvasItem", true, 92, 9, 34 },
		{ "Container", "Control", true, 4, 1, 1 },
		{ "BoxContainer", "Container", false, 3, 0, 3 },
		{ "HBoxContainer", "BoxContainer", true, 0, 0, 0 },
		{ "VBoxContainer", "BoxContainer", true, 0, 0, 0 },
		{ "CenterContainer", "Container", true, 2, 0, 0 },
		{ "MarginContainer", "Container", true, 0, 0, 0 },
		{ "PanelContainer", "Container", true, 0, 0, 0 },
		{ "Panel", "Control", true, 0, 0, 0 },
		{ "ReferenceFrame", "Control", true, 0, 0, 0 },
	};
	for (const auto &c : classes) {
		EXPECT_EQ(ObjectTypeDB::can_instance(c.type), c.creatable) << c.type;
		EXPECT_EQ(ObjectTypeDB::type_inherits_from(c.type), StringName(c.parent)) << c.type;
		List<MethodInfo> methods, signals;
		List<String> constants;
		// The last argument limits the lists to what the class itself registers. That is why
		// HBoxContainer expects 0 methods although its parent has 3.
		ObjectTypeDB::get_method_list(c.type, &methods, true);
		ObjectTypeDB::get_signal_list(c.type, &signals, true);
		ObjectTypeDB::get_integer_constant_list(c.type, &constants, true);
		EXPECT_EQ(size_t(methods.size()), c.methods) << c.type;
		EXPECT_EQ(size_t(signals.size()), c.signals) << c.type;
		EXPECT_EQ(size_t(constants.size()), c.constants) << c.type;
	}
	// Scripts and stored scenes may hold these as bare numbers, so the values are pinned as well
	// as the names.
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Container", "NOTIFICATION_SORT_CHILDREN"), 50);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("BoxContainer", "ALIGN_END"), 2);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Control", "CURSOR_HELP"), 16);
	MethodBind *get_icon = ObjectTypeDB::get_method("Control", "get_icon");
	ASSERT_NE(get_icon, nullptr);
	// The one default belongs to argument 1, the second counting from 0; get_default_argument
	// takes the argument's position, not an index among the defaults.
	EXPECT_EQ(get_icon->get_default_argument_count(), 1);
	EXPECT_EQ(String(get_icon->get_default_argument(1)), "");

	// A script call of get_icon with one argument: the lookup with no type.
	Control *c = plain(root());
	Ref<StyleBoxEmpty> style = memnew(StyleBoxEmpty);
	c->add_style_override("box", style);
	// Goes through the bound method by name, so the missing type argument is filled from the
	// binding's default. The pointer comparison below shows that the override itself comes back,
	// not a copy.
	Object *got = c->call("get_stylebox", "box");
	EXPECT_EQ(got, style.ptr());
	EXPECT_EQ(int(c->call("get_focus_mode")), int(Control::FOCUS_NONE));
}
