// Tabs loaded from scene text: the layout and drawing commands with titles,
// close and right buttons and arrows, scrolling by the arrows and by
// ensure_tab_visible, the range keeping on resize, presses and releases
// through the viewport with their signals, and presses where the last draw
// laid nothing out (after a narrowing resize, after scrolling back, on a
// button a tab no longer shows) hitting nothing.
#include "scene/gui/tabs.h"

#include "tests/scene/gui/composite_fixture.h"
#include "tests/support/report_capture.h"

namespace {

typedef std::vector<std::string> Cmds;

const char *const bar_scene =
        "[kx_scene load_steps=1 format=1]\n\n"
        "[node name=\"Bar\" type=\"Tabs\"]\n\n"
        "margin/right = 200.0\nmargin/bottom = 20.0\n";

class TabsTest : public CompositeTest {
protected:
	Ref<ImageTexture> right_icon;

	/* Boxes 10 x 5 (left 4, top 2), buttons 1 on each side, hseparation 2,
	 * the exact font: "abc" makes a tab 28 wide, with a close button 38. */
	Tabs *make(int p_width = 200) {
		Node *scene = load_scene(bar_scene, "bar.tscn");
		Tabs *bar = scene ? scene->cast_to<Tabs>() : nullptr;
		if (!bar)
			return nullptr;
		color_names.push_back({ Color(1, 1, 1, 1), "white" });
		color_names.push_back({ Color(1, 1, 1, 0.5f), "half" });
		bar->add_style_override("tab_fg", box("fg", 4, 2, 6, 3));
		bar->add_style_override("tab_bg", box("bg", 4, 2, 6, 3));
		bar->add_style_override("button", box("button", 1, 1, 1, 1));
		bar->add_style_override("button_pressed", box("held", 1, 1, 1, 1));
		bar->add_font_override("font", exact_font());
		bar->add_color_override("font_color_fg", Color(0, 0, 1, 1));
		bar->add_color_override("font_color_bg", Color(0, 0, 0.5f, 1));
		color_names.push_back({ Color(0, 0, 1, 1), "title_fg" });
		color_names.push_back({ Color(0, 0, 0.5f, 1), "title_bg" });
		bar->add_constant_override("hseparation", 2);
		bar->add_icon_override("close", named_texture("close", 8, 8));
		bar->add_icon_override("increment", named_texture("inc", 10, 10));
		bar->add_icon_override("decrement", named_texture("dec", 10, 10));
		bar->add_icon_override("increment_hilite", named_texture("inc_hl", 10, 10));
		bar->add_icon_override("decrement_hilite", named_texture("dec_hl", 10, 10));
		right_icon = named_texture("right", 6, 6);
		bar->set_size(Size2(float(p_width), 20));
		bar->set_tab_align(Tabs::ALIGN_LEFT);
		listen_index(bar, "tab_changed");
		listen_index(bar, "right_button_pressed");
		listen_index(bar, "tab_close");
		return bar;
	}
	void press(int p_x, int p_y = 10) {
		send(probe_motion(p_x, p_y));
		send(probe_button(p_x, p_y, BUTTON_LEFT, true, 1));
		flush();
	}
	void release(int p_x, int p_y = 10) {
		send(probe_motion(p_x, p_y, 0, 0, 1));
		send(probe_button(p_x, p_y, BUTTON_LEFT, false));
		flush();
	}
};

TEST_F(TabsTest, LaysOutAndDrawsTitlesButtonsAndAlignment) {
	Tabs *bar = make();
	ASSERT_NE(bar, nullptr);
	EXPECT_EQ(bar->get_current_tab(), 0);
	EXPECT_EQ(bar->get_minimum_size(), Size2(0, 15));
	bar->add_tab("abc");
	bar->add_tab("de");
	EXPECT_EQ(bar->get_tab_width(0), 28);
	EXPECT_EQ(bar->get_tab_width(1), 22);
	EXPECT_EQ(drawn(bar), Cmds({ "fg@0,0,28,20", "\"abc\"@4,4:title_fg", "bg@28,0,22,20", "\"de\"@32,4:title_bg" }));
	EXPECT_FALSE(bar->are_arrows_visible());

	bar->set_tab_align(Tabs::ALIGN_CENTER);
	EXPECT_EQ(drawn(bar)[0], "fg@75,0,28,20");
	bar->set_tab_align(Tabs::ALIGN_RIGHT);
	EXPECT_EQ(drawn(bar)[0], "fg@150,0,28,20");
	// A row wider than the bar never starts left of 0.
	bar->set_size(Size2(48, 20));
	bar->set_tab_align(Tabs::ALIGN_CENTER);
	EXPECT_EQ(drawn(bar)[0], "fg@0,0,28,20");
	bar->set_size(Size2(200, 20));
	bar->set_tab_align(Tabs::ALIGN_LEFT);

	// A close button on the active tab only, a right button on tab 1: the
	// buttons sit after the title, hseparation away, their boxes only drawn
	// under the mouse; the widths follow the current tab.
	bar->set_tab_close_display_policy(Tabs::CLOSE_BUTTON_SHOW_ACTIVE_ONLY);
	bar->set_tab_right_button(1, right_icon);
	EXPECT_EQ(bar->get_tab_width(0), 38);
	EXPECT_EQ(bar->get_tab_width(1), 30);
	EXPECT_EQ(drawn(bar), Cmds({ "fg@0,0,38,20", "\"abc\"@4,4:title_fg", "tex:close@25,5,8,8:white", "bg@38,0,30,20", "\"de\"@42,4:title_bg", "tex:right@57,6,6,6:white" }));
	bar->set_current_tab(1);
	EXPECT_EQ(bar->get_tab_width(0), 28);
	EXPECT_EQ(bar->get_tab_width(1), 40);
	send(probe_motion(58, 8));
	EXPECT_EQ(drawn(bar), Cmds({ "bg@0,0,28,20", "\"abc\"@4,4:title_bg", "fg@28,0,40,20", "\"de\"@32,4:title_fg", "button@46,5,8,8", "tex:right@47,6,6,6:white", "tex:close@55,5,8,8:white" }));
	// Taller buttons and icons raise the minimum height; the width stays 0.
	bar->set_tab_icon(0, named_texture("tall", 4, 30));
	EXPECT_EQ(bar->get_minimum_size(), Size2(0, 30));

	{
		ReportCapture reports;
		bar->set_current_tab(-1);
		bar->set_tab_title(5, "x");
		EXPECT_EQ(bar->get_tab_width(7), 0);
		EXPECT_EQ(reports.texts(), Cmds({ "Index p_current out of size (get_tab_count()).", "Index p_tab out of size (tabs.size()).", "Index p_idx out of size (tabs.size())." }));
	}
	EXPECT_EQ(bar->get_current_tab(), 1);
}

TEST_F(TabsTest, ArrowsAndEnsureVisibleScrollAndTheRangeIsKept) {
	Tabs *bar = make(100);
	ASSERT_NE(bar, nullptr);
	for (const char *t : { "aaaaa", "bbbbb", "ccccc" })
		bar->add_tab(t);
	// 40 each, the arrows from 80: two tabs fit, the third waits on the right.
	EXPECT_EQ(drawn(bar), Cmds({ "fg@0,0,40,20", "\"aaaaa\"@4,4:title_fg", "bg@40,0,40,20", "\"bbbbb\"@44,4:title_bg", "tex:dec@80,5,10,10:half", "tex:inc@90,5,10,10:white" }));
	EXPECT_TRUE(bar->has_more_on_right());
	press(95);
	release(95);
	EXPECT_EQ(bar->get_first_visible_tab(), 1);
	EXPECT_EQ(bar->get_hovered_arrow(), 1);
	EXPECT_EQ(drawn(bar), Cmds({ "bg@0,0,40,20", "\"bbbbb\"@4,4:title_bg", "bg@40,0,40,20", "\"ccccc\"@44,4:title_bg", "tex:dec@80,5,10,10:white", "tex:inc@90,5,10,10:half" }));
	// Nothing more on the right: the increment arrow does nothing.
	press(95);
	EXPECT_EQ(bar->get_first_visible_tab(), 1);
	press(85);
	EXPECT_EQ(bar->get_first_visible_tab(), 0);
	EXPECT_TRUE(ilog->take().empty()); // arrows select nothing

	// Selecting never scrolls; ensure_tab_visible does.
	bar->set_current_tab(2);
	EXPECT_EQ(bar->get_first_visible_tab(), 0);
	bar->ensure_tab_visible(2);
	EXPECT_EQ(bar->get_first_visible_tab(), 1);
	bar->ensure_tab_visible(0);
	EXPECT_EQ(bar->get_first_visible_tab(), 0);
	bar->ensure_tab_visible(2);
	{
		ReportCapture reports;
		bar->ensure_tab_visible(3);
		EXPECT_EQ(reports.count(), 1u);
	}

	// Widening scrolls back while one more tab on the left still fits.
	bar->set_size(Size2(200, 20));
	EXPECT_EQ(bar->get_first_visible_tab(), 0);

	// A bar wider than an int counts (a script's size) has room for all.
	bar->set_size(Size2(1e30, 20));
	bar->ensure_tab_visible(2);
	EXPECT_EQ(bar->get_first_visible_tab(), 0);
	drawn(bar);
	EXPECT_FALSE(bar->has_more_on_right());
	bar->set_size(Size2(100, 20));

	// Outside the tree ensure_tab_visible does nothing, even for a bad index.
	Tabs loose;
	loose.add_tab("x");
	{
		ReportCapture reports;
		loose.ensure_tab_visible(9);
		EXPECT_EQ(reports.count(), 0u);
	}
}

TEST_F(TabsTest, PressesAndReleasesGiveTheSignalSequence) {
	Tabs *bar = make();
	ASSERT_NE(bar, nullptr);
	bar->add_tab("abc");
	bar->add_tab("abc");
	bar->add_tab("abc");
	bar->set_tab_close_display_policy(Tabs::CLOSE_BUTTON_SHOW_ALWAYS);
	bar->set_tab_right_button(1, right_icon);
	drawn(bar);
	// Tabs at 0..38, 38..84 (right button at 62, close at 72), 84..122 (close at 108).
	press(50);
	EXPECT_EQ(ilog->take(), Cmds({ "tab_changed:1" }));
	press(50); // the current tab again
	release(50);
	EXPECT_EQ(ilog->take(), Cmds({ "tab_changed:1" }));

	press(65);
	release(65);
	EXPECT_EQ(ilog->take(), Cmds({ "right_button_pressed:1" }));
	press(28);
	release(28);
	EXPECT_EQ(ilog->take(), Cmds({ "tab_close:0" }));
	EXPECT_EQ(bar->get_current_tab(), 1); // buttons do not select

	// Dragged off: nothing; dragged onto another close button: that tab.
	press(28);
	release(150);
	press(28);
	release(112);
	EXPECT_EQ(ilog->take(), Cmds({ "tab_close:2" }));

	// The bar only reports: removal is the listener's, and emits nothing.
	bar->remove_tab(1);
	EXPECT_EQ(bar->get_current_tab(), 0);
	bar->remove_tab(0);
	bar->remove_tab(0);
	EXPECT_EQ(bar->get_current_tab(), -1);
	bar->add_tab("x");
	bar->clear_tabs();
	EXPECT_EQ(bar->get_current_tab(), 0);
	EXPECT_TRUE(ilog->take().empty());
}

TEST_F(TabsTest, PressesWhereTheLastDrawLaidNothingOutHitNothing) {
	Tabs *bar = make();
	ASSERT_NE(bar, nullptr);
	// 46, 46, 16 and 46 wide: all fit in 200.
	for (const char *t : { "aaaaaa", "bbbbbb", "c", "dddddd" })
		bar->add_tab(t);
	drawn(bar);
	// Narrowed to 120 (arrows from 100): tab 2 no longer fits, and its old
	// box (92..108) is not drawn any more.
	bar->set_size(Size2(120, 20));
	drawn(bar);
	press(95);
	EXPECT_TRUE(ilog->take().empty());
	EXPECT_EQ(bar->get_current_tab(), 0);

	// Scrolled to tab 2 and back to tab 1: tab 3 was last laid out at 16..62,
	// and is now past the end of the drawn row.
	press(115);
	drawn(bar);
	press(115);
	drawn(bar);
	EXPECT_EQ(bar->get_first_visible_tab(), 2);
	press(105);
	drawn(bar);
	EXPECT_EQ(bar->get_first_visible_tab(), 1);
	press(70);
	EXPECT_TRUE(ilog->take().empty());

	// A right button taken away leaves no button where the tab is drawn
	// without one: the press selects the tab under it.
	bar->set_size(Size2(200, 20));
	EXPECT_EQ(bar->get_first_visible_tab(), 0); // scrolled back by the range keeping
	drawn(bar);
	bar->set_tab_right_button(0, right_icon);
	drawn(bar); // tab 0 is 54 wide, its right button at 42..50
	bar->set_tab_right_button(0, Ref<Texture>());
	drawn(bar); // tab 0 46 wide again, tab 1 from 46
	press(48);
	release(48);
	EXPECT_EQ(ilog->take(), Cmds({ "tab_changed:1" }));

	// The same for a close button that moved to another tab.
	bar->set_tab_close_display_policy(Tabs::CLOSE_BUTTON_SHOW_ACTIVE_ONLY);
	bar->set_current_tab(0);
	drawn(bar); // tab 0's close button at 44..54
	bar->set_current_tab(1);
	drawn(bar); // tab 0 46 wide, tab 1 from 46
	press(50);
	release(50);
	EXPECT_EQ(ilog->take(), Cmds({ "tab_changed:1" }));
}

TEST_F(TabsTest, IsRegisteredWithItsSignalsAndProperty) {
	EXPECT_TRUE(ObjectTypeDB::can_instance("Tabs"));
	EXPECT_EQ(String(ObjectTypeDB::type_inherits_from("Tabs")), "Control");
	for (const char *sig : { "tab_changed", "right_button_pressed", "tab_close" }) {
		SCOPED_TRACE(sig);
		EXPECT_TRUE(ObjectTypeDB::has_signal("Tabs", sig));
	}
	EXPECT_TRUE(ObjectTypeDB::has_method("Tabs", "get_tab_icon"));
	EXPECT_FALSE(ObjectTypeDB::has_method("Tabs", "clear_tabs"));
	bool found;
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Tabs", "CLOSE_BUTTON_SHOW_ALWAYS", &found), 2);
	EXPECT_TRUE(found);
}

} // namespace
