// ButtonArray over the recording visual server and the viewport's input
// dispatch: the minimum size, layout by alignment (with too little room and
// a minimum button size), drawing, clicks, hover and keys, the selection
// rules, the tooltip, the stored "button/..." properties with their refused
// counts and a pack round trip, and the user signal on re-entry.
#include "scene/gui/button_array.h"

#include "scene/resources/packed_scene.h"
#include "tests/scene/gui/tab_fixture.h"
#include "tests/support/report_capture.h"

namespace {

typedef std::vector<std::string> Cmds;

class ButtonArrayTest : public TabFixtureTest {
protected:
	/* Boxes with margins 4 on every side, the exact font, separators 3 and 8. */
	template <class T>
	T *make(const Size2 &p_size, std::initializer_list<const char *> p_texts) {
		color_names.push_back({ Color(1, 1, 1, 1), "white" });
		T *ba = memnew(T);
		for (const char *name : { "normal", "selected", "hover", "focus" })
			ba->add_style_override(name, box(name, 4, 4, 4, 4));
		ba->add_font_override("font", exact_font());
		ba->add_font_override("font_selected", exact_font());
		ba->add_color_override("font_color", Color(0, 0, 1, 1));
		ba->add_color_override("font_color_selected", Color(0, 0, 0.5f, 1));
		color_names.push_back({ Color(0, 0, 1, 1), "text" });
		color_names.push_back({ Color(0, 0, 0.5f, 1), "text_sel" });
		ba->add_constant_override("icon_separator", 3);
		ba->add_constant_override("button_separator", 8);
		for (const char *text : p_texts)
			ba->add_button(text);
		root()->add_child(ba);
		ba->set_size(p_size);
		listen_index(ba, "button_selected");
		return ba;
	}
	/* Only the boxes of a draw. */
	Cmds boxes(CanvasItem *p_item) {
		Cmds out;
		for (const std::string &c : drawn(p_item))
			if (c[0] != '"' && c.rfind("tex:", 0) != 0)
				out.push_back(c);
		return out;
	}
};

TEST_F(ButtonArrayTest, MinimumSizeAndLayoutByAlignment) {
	// "ab" 12 and "abcd" 24 wide, 10 high, boxes 8 x 8, separator 8.
	HButtonArray *ba = make<HButtonArray>(Size2(100, 30), { "ab", "abcd" });
	EXPECT_EQ(ba->get_minimum_size(), Size2(20 + 8 + 32, 18));
	// A larger separator set after sizing raises the minimum without a
	// report (a theme change only redraws): 11 short at 60 with 19.
	const struct {
		const char *what;
		int align;
		int separator;
		double min_button;
		Cmds boxes;
	} rows[] = {
		{ "begin", ButtonArray::ALIGN_BEGIN, 8, -1, { "selected@0,0,20,30", "normal@28,0,32,30" } },
		{ "centre", ButtonArray::ALIGN_CENTER, 8, -1, { "selected@20,0,20,30", "normal@48,0,32,30" } },
		{ "end", ButtonArray::ALIGN_END, 8, -1, { "selected@40,0,20,30", "normal@68,0,32,30" } },
		{ "fill widens the gap", ButtonArray::ALIGN_FILL, 8, -1, { "selected@0,0,20,30", "normal@68,0,32,30" } },
		{ "expand fill grows each by half", ButtonArray::ALIGN_EXPAND_FILL, 8, -1, { "selected@0,0,40,30", "normal@48,0,52,30" } },
		{ "an unknown alignment begins", 9, 8, -1, { "selected@0,0,20,30", "normal@28,0,32,30" } },
		{ "centre, 11 short: floor(-5.5)", ButtonArray::ALIGN_CENTER, 19, -1, { "selected@-6,0,20,30", "normal@33,0,32,30" } },
		{ "end, 11 short", ButtonArray::ALIGN_END, 19, -1, { "selected@-11,0,20,30", "normal@28,0,32,30" } },
		{ "fill, 11 short: 19 + floor(-11)", ButtonArray::ALIGN_FILL, 19, -1, { "selected@0,0,20,30", "normal@28,0,32,30" } },
		{ "expand fill, 11 short: nothing grows", ButtonArray::ALIGN_EXPAND_FILL, 19, -1, { "selected@0,0,20,30", "normal@39,0,32,30" } },
		{ "a minimum button size", ButtonArray::ALIGN_BEGIN, 8, 25, { "selected@0,0,25,30", "normal@33,0,32,30" } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		ba->set("button/align", row.align);
		ba->set("button/min_button_size", row.min_button);
		ba->add_constant_override("button_separator", 8);
		ba->set_size(Size2(row.separator == 8 ? 100 : 60, 30));
		ba->add_constant_override("button_separator", row.separator);
		EXPECT_EQ(boxes(ba), row.boxes);
	}
	ba->add_constant_override("button_separator", 8);
	// The minimum button size leaves the minimum size alone.
	EXPECT_EQ(ba->get_minimum_size(), Size2(60, 18));
	memdelete(ba);

	// Three buttons with 10 to spare grow by 3 each; 1 pixel is left over.
	HButtonArray *three = make<HButtonArray>(Size2(86, 30), { "ab", "ab", "ab" });
	three->set_align(ButtonArray::ALIGN_EXPAND_FILL);
	EXPECT_EQ(boxes(three), Cmds({ "selected@0,0,23,30", "normal@31,0,23,30", "normal@62,0,23,30" }));
	// A single button fills as it begins.
	three->erase_button(2);
	three->erase_button(1);
	three->set_align(ButtonArray::ALIGN_FILL);
	EXPECT_EQ(boxes(three), Cmds({ "selected@0,0,20,30" }));
	memdelete(three);

	// A column measures and lays out along y.
	VButtonArray *column = make<VButtonArray>(Size2(40, 100), { "ab", "abcd" });
	EXPECT_EQ(column->get_minimum_size(), Size2(32, 18 + 8 + 18));
	column->set_align(ButtonArray::ALIGN_BEGIN);
	EXPECT_EQ(boxes(column), Cmds({ "selected@0,0,40,18", "normal@0,26,40,18" }));
	memdelete(column);
}

TEST_F(ButtonArrayTest, DrawsTextIconsHoverAndFocus) {
	HButtonArray *ba = make<HButtonArray>(Size2(100, 30), { "ab" });
	ba->add_icon_button(named_texture("icon", 10, 10), "cd", "second");
	ba->set_align(ButtonArray::ALIGN_BEGIN);
	EXPECT_EQ(drawn(ba), Cmds({ "selected@0,0,20,30", "\"ab\"@4,10:text_sel", "normal@28,0,33,30", "tex:icon@33,10,10,10:white", "\"cd\"@46,10:text" }));

	// Hover follows the mouse through the viewport and is said once per change.
	listen_plain(ba, "mouse_sub_enter");
	const struct {
		int x;
		int hover;
		bool said;
	} moves[] = { { 30, 1, true }, { 31, 1, false }, { 24, -1, true }, { 5, 0, true } };
	for (const auto &m : moves) {
		SCOPED_TRACE(m.x);
		send(probe_motion(m.x, 10));
		EXPECT_EQ(ba->get_hovered(), m.hover);
		EXPECT_EQ(ilog->take(), m.said ? Cmds({ "mouse_sub_enter" }) : Cmds());
	}
	send(probe_motion(30, 10));
	ilog->take();
	EXPECT_EQ(boxes(ba), Cmds({ "selected@0,0,20,30", "hover@28,0,33,30" }));
	ba->notification(Control::NOTIFICATION_MOUSE_EXIT);
	EXPECT_EQ(ba->get_hovered(), -1);
	EXPECT_TRUE(ilog->take().empty());

	ba->grab_focus();
	EXPECT_EQ(boxes(ba), Cmds({ "selected@0,0,20,30", "focus@0,0,20,30", "normal@28,0,33,30" }));

	// The tooltip is the button's, even empty; the control's own between them.
	ba->set_tooltip("own");
	EXPECT_EQ(ba->get_tooltip(Point2(30, 3)), "second");
	EXPECT_EQ(ba->get_tooltip(Point2(3, 3)), "");
	EXPECT_EQ(ba->get_tooltip(Point2(24, 3)), "own");
	memdelete(ba);
}

TEST_F(ButtonArrayTest, ClicksAndKeysSelectThroughTheViewport) {
	HButtonArray *ba = make<HButtonArray>(Size2(100, 30), { "ab", "abcd" });
	ba->set_align(ButtonArray::ALIGN_BEGIN);
	// Nothing is drawn yet: no button has an extent to hit.
	click(5, 10);
	EXPECT_TRUE(ilog->take().empty());
	drawn(ba);
	const struct {
		int x;
		Cmds log;
	} clicks[] = { { 30, { "button_selected:1" } }, { 25, {} }, { 5, { "button_selected:0" } }, { 5, { "button_selected:0" } }, { 61, {} } };
	for (const auto &c : clicks) {
		SCOPED_TRACE(c.x);
		click(c.x, 10);
		EXPECT_EQ(ilog->take(), c.log);
	}
	EXPECT_EQ(ba->get_selected(), 0);

	ba->grab_focus();
	const struct {
		uint32_t key;
		Cmds log;
		int selected;
	} keys[] = {
		{ KEY_LEFT, {}, 0 }, { KEY_RIGHT, { "button_selected:1" }, 1 }, { KEY_RIGHT, {}, 1 }, { KEY_DOWN, {}, 1 }, { KEY_LEFT, { "button_selected:0" }, 0 }
	};
	for (const auto &k : keys) {
		send(probe_key(k.key));
		send(probe_key(k.key, false));
		EXPECT_EQ(ilog->take(), k.log);
		EXPECT_EQ(ba->get_selected(), k.selected);
	}
	memdelete(ba);

	VButtonArray *column = make<VButtonArray>(Size2(40, 100), { "ab", "abcd" });
	column->set_align(ButtonArray::ALIGN_BEGIN);
	drawn(column);
	click(5, 30);
	EXPECT_EQ(ilog->take(), Cmds({ "button_selected:1" }));
	column->grab_focus();
	send(probe_key(KEY_UP));
	EXPECT_EQ(ilog->take(), Cmds({ "button_selected:0" }));
	memdelete(column);
}

TEST_F(ButtonArrayTest, SelectionFollowsAddsErasesAndClears) {
	HButtonArray *ba = make<HButtonArray>(Size2(100, 30), {});
	EXPECT_EQ(ba->get_selected(), -1);
	ba->add_button("a");
	EXPECT_EQ(ba->get_selected(), 0);
	ba->add_button("b");
	ba->add_button("c");
	ba->add_button("d");
	ba->set_selected(2);
	ba->erase_button(0); // an earlier one goes: the same button stays
	EXPECT_EQ(ba->get_selected(), 1);
	EXPECT_EQ(ba->get_button_text(ba->get_selected()), "c");
	ba->erase_button(2); // after it
	EXPECT_EQ(ba->get_selected(), 1);
	ba->erase_button(1); // the selected last one: the new last one
	EXPECT_EQ(ba->get_selected(), 0);
	EXPECT_EQ(ba->get_button_text(0), "b");
	ba->erase_button(0);
	EXPECT_EQ(ba->get_selected(), -1);
	ba->add_button("e");
	ba->add_button("f");
	ba->clear();
	EXPECT_EQ(ba->get_selected(), -1);
	EXPECT_EQ(ba->get_button_count(), 0);

	ReportCapture reports;
	ba->set_selected(0);
	ba->erase_button(0);
	EXPECT_EQ(ba->get_button_text(0), "");
	EXPECT_TRUE(ba->get_button_icon(0).is_null());
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Index p_selected out of size (buttons.size()).", "Index p_button out of size (buttons.size()).", "Index p_button out of size (buttons.size()).", "Index p_button out of size (buttons.size())." }));
	EXPECT_NE(reports.last().file.find("scene/gui/button_array.cpp"), std::string::npos);
	memdelete(ba);
}

TEST_F(ButtonArrayTest, StoredButtonPropertiesRoundTripAndBadCountsAreRefused) {
	HButtonArray *ba = make<HButtonArray>(Size2(100, 30), {});
	ba->set_name("Array");
	ba->set("button/count", 3);
	EXPECT_EQ(ba->get_selected(), 0);
	ba->set("button/1/text", "two");
	ba->set("button/1/tooltip", "the second");
	Ref<ImageTexture> icon = named_texture("icon", 10, 10);
	ba->set("button/2/icon", icon);
	ba->set("button/selected", 2);
	ba->set("button/align", int(ButtonArray::ALIGN_END));
	ba->set("button/min_button_size", 30);
	EXPECT_EQ(ba->get("button/min_button_size").get_type(), Variant::REAL);

	List<PropertyInfo> props;
	ba->get_property_list(&props);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next())
		if (e->get().name.begins_with("button/"))
			names.push_back(e->get().name.utf8().get_data());
	EXPECT_EQ(names, std::vector<std::string>({ "button/count", "button/min_button_size", "button/align", "button/0/text", "button/0/tooltip", "button/0/icon", "button/1/text", "button/1/tooltip", "button/1/icon", "button/2/text", "button/2/tooltip", "button/2/icon", "button/selected" }));

	// Packed and instanced again, everything comes back.
	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(ba), OK);
	Node *copy = packed->instance();
	ASSERT_NE(copy, nullptr);
	for (const std::string &name : names) {
		SCOPED_TRACE(name);
		EXPECT_EQ(copy->get(name.c_str()), ba->get(name.c_str()));
	}
	memdelete(copy);

	// A negative or outsized count is refused: buttons and selection stay.
	const struct {
		const char *name;
		Variant value;
		bool handled;
		const char *report; // null: none
	} rows[] = {
		{ "button/count", -1, true, "Condition ' count < 0 ' is true. returned: true" },
		{ "button/count", ButtonArray::MAX_BUTTONS + 1, true, "Condition ' count > MAX_BUTTONS ' is true. returned: true" },
		{ "button/3/text", "x", false, "Index idx out of size (buttons.size())." },
		{ "button/-1/text", "x", false, "Index idx out of size (buttons.size())." },
		{ "button/99999999999999/text", "x", false, "Index idx out of size (buttons.size())." },
		{ "button/0/colour", "x", false, nullptr },
		{ "button/x/text", "x", false, nullptr },
		{ "button/0/text/more", "x", false, nullptr },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		ReportCapture reports;
		bool valid = false;
		ba->set(row.name, row.value, &valid);
		EXPECT_EQ(valid, row.handled);
		if (row.report) {
			ASSERT_EQ(reports.count(), 1u);
			EXPECT_EQ(reports.last().error, row.report);
		} else {
			EXPECT_TRUE(reports.empty());
		}
		EXPECT_EQ(ba->get_button_count(), 3);
		EXPECT_EQ(ba->get_selected(), 2);
	}
	// Shrinking pulls the selection in; a non-texture icon clears it.
	ba->set("button/2/icon", 5);
	EXPECT_TRUE(ba->get_button_icon(2).is_null());
	ba->set("button/count", 2);
	EXPECT_EQ(ba->get_selected(), 1);
	EXPECT_EQ(ba->get_button_text(1), "two");
	memdelete(ba);
}

TEST_F(ButtonArrayTest, TheUserSignalIsAddedOnceAcrossReentries) {
	HButtonArray *ba = make<HButtonArray>(Size2(100, 30), { "a" });
	EXPECT_TRUE(bool(ba->call("has_user_signal", "mouse_sub_enter")));
	root()->remove_child(ba);
	{
		ReportCapture reports;
		root()->add_child(ba); // ready again: the signal it has is not added a second time
		EXPECT_EQ(reports.count(), 0u);
	}
	EXPECT_TRUE(bool(ba->call("has_user_signal", "mouse_sub_enter")));
	EXPECT_EQ(ba->get_focus_mode(), Control::FOCUS_ALL);
	List<String> strings;
	ba->set_button_tooltip(0, "tip");
	ba->get_translatable_strings(&strings);
	ASSERT_EQ(strings.size(), 2);
	EXPECT_EQ(strings.front()->get(), "a");
	EXPECT_EQ(strings.back()->get(), "tip");
	memdelete(ba);
}

} // namespace
