// Window, popup, accept and confirmation dialogs in a root of 400 x 300 with
// the default theme: the title bar's hit area and dragging by injected
// events, the button row each construction and swap setting gives, and the
// outcome of clicks on the real buttons, of Enter in a registered line edit,
// of the close button and of a press outside, each as a log of signals and
// hooks in order.
#include "scene/gui/dialogs.h"

#include <functional>
#include <string>
#include <vector>

#include "core/os/keyboard.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/texture_button.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/theme.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/scene/gui/even_font.h"
#include "tests/support/report_capture.h"

namespace {

/* Logs the three hooks into the fixture's signal log. */
class LogConfirmation : public ConfirmationDialog {
	OBJ_TYPE(LogConfirmation, ConfirmationDialog);

public:
	// The hooks use this pointer without a null test, so it has to be set before any button or
	// close action can run. make_logged does that right after construction.
	std::vector<std::string> *log = nullptr;

protected:
	// Noting the visibility inside the hook shows whether it ran before or after the dialog was
	// hidden, which the order of signals alone would not prove for a subclass.
	void ok_pressed() override { log->push_back(is_visible() ? "ok_pressed(visible)" : "ok_pressed(hidden)"); }
	void cancel_pressed() override { log->push_back(is_visible() ? "cancel_pressed(visible)" : "cancel_pressed(hidden)"); }
	void custom_action(const String &p_action) override { log->push_back("custom_action(" + std::string(p_action.utf8().get_data()) + ")"); }
};

/* Records where it was drawn; its horizontal margins add up to 10. */
class LogStyleBox : public StyleBox {
	OBJ_TYPE(LogStyleBox, StyleBox);

public:
	// Mutable because draw() is const yet has to record. Tests clear it before the redraw they
	// want to measure.
	mutable std::vector<Rect2> drawn;
	float get_style_margin(Margin p_margin) const override { return p_margin == MARGIN_LEFT || p_margin == MARGIN_RIGHT ? 5 : 0; }
	void draw(RID p_canvas_item, const Rect2 &p_rect) const override {
		(void)p_canvas_item;
		drawn.push_back(p_rect);
	}
};

class DialogTest : public ControlTest {
protected:
	// The swap setting is static and shared by all dialogs, so a test that changes it would
	// otherwise affect the ones after it.
	bool saved_swap = false;

	void SetUp() override {
		ControlTest::SetUp();
		saved_swap = AcceptDialog::get_swap_ok_cancel();
		ObjectTypeDB::register_type<LogConfirmation>();
	}
	void TearDown() override {
		AcceptDialog::set_swap_ok_cancel(saved_swap);
		ControlTest::TearDown();
	}

	/* A theme with a close icon of 16 x 14, set after the dialog entered
	 * the tree: the button takes it on the theme change. */
	static void give_close_icon(Control *p_dialog) {
		Ref<Theme> theme = memnew(Theme);
		Ref<ImageTexture> icon = memnew(ImageTexture);
		icon->create(16, 14, Image::FORMAT_RGBA);
		theme->set_icon("close", "WindowDialog", icon);
		p_dialog->set_theme(theme);
	}
	// Hooks and signals write into the same list, so a single comparison covers how they
	// interleave. The dialog goes into the tree before it gets the theme, as give_close_icon
	// needs. The caller deletes the returned dialog.
	LogConfirmation *make_logged(const Rect2 &p_rect) {
		LogConfirmation *d = memnew(LogConfirmation);
		d->log = &signals->entries;
		root()->add_child(d);
		give_close_icon(d);
		d->set_pos(p_rect.pos);
		d->set_size(p_rect.size);
		signals->listen(d, "popup_hide", "popup_hide");
		signals->listen(d, "confirmed", "confirmed");
		d->connect("custom_action", signals, "_on"); // logs the action's own text
		return d;
	}
	/* The row's children: "|" for a spacer, else the button's text. */
	static std::string row_of(AcceptDialog *p_dialog) {
		std::string row;
		HBoxContainer *box = p_dialog->get_button_row();
		for (int i = 0; i < box->get_child_count(); i++) {
			Button *b = box->get_child(i)->cast_to<Button>();
			row += b ? std::string(b->get_text().utf8().get_data()) : "|";
		}
		return row;
	}
	// Coordinates are cut to whole pixels, so a centre at 20.5 is clicked at 20. Press and release
	// hit the same point, which makes it a complete click.
	void click_at(const Point2 &p_global) {
		send(probe_button(int(p_global.x), int(p_global.y), BUTTON_LEFT, true));
		send(probe_button(int(p_global.x), int(p_global.y), BUTTON_LEFT, false, 0));
	}
	void click(Control *p_control) {
		flush(); // the containers sort their children deferred
		click_at(p_control->get_global_rect().pos + p_control->get_size() / 2);
	}
};

} // namespace

// These dialogs never enter the tree, so the values come from construction alone and the test has
// to delete both itself.
TEST_F(DialogTest, NewDialogsHoldTheirDefaultsAndTexts) {
	AcceptDialog *a = memnew(AcceptDialog);
	ConfirmationDialog *c = memnew(ConfirmationDialog);
	EXPECT_EQ(a->get_title(), String("Alert!"));
	EXPECT_EQ(a->get_ok()->get_text(), String("OK"));
	EXPECT_TRUE(a->get_hide_on_ok());
	EXPECT_EQ(a->get_text(), String());
	EXPECT_EQ(a->get_child_rect(), nullptr);
	EXPECT_TRUE(a->is_hidden());
	EXPECT_TRUE(a->is_set_as_toplevel());
	EXPECT_EQ(c->get_title(), String("Please Confirm..."));
	EXPECT_EQ(c->get_cancel()->get_text(), String("Cancel"));
	// The same title must be reachable as a property, by its path.
	EXPECT_EQ(c->get("window/title"), Variant("Please Confirm..."));
	// Creating each class by name shows that it is registered and can be instanced. The null check
	// has to stop the test before the cast uses the pointer.
	for (const char *name : { "WindowDialog", "PopupDialog", "AcceptDialog", "ConfirmationDialog" }) {
		SCOPED_TRACE(name);
		Object *o = ObjectTypeDB::instance(name);
		ASSERT_NE(o, nullptr);
		EXPECT_TRUE(o->cast_to<Popup>() != nullptr);
		memdelete(o);
	}
	memdelete(a);
	memdelete(c);
}

TEST_F(DialogTest, TheButtonRowFollowsTheSwapSettingWhenTheCancelIsAdded) {
	// Without the swap the row grows as |Cancel|OK|, |A|Cancel|OK|, |A|Cancel|OK|B|, and Close
	// then goes to the front. With it, |OK|Cancel| becomes |A|OK|Cancel|B| and Close goes to the
	// end.
	const struct {
		bool swap;
		const char *confirmation;
		const char *with_more;
	} rows[] = {
		{ false, "|Cancel|OK|", "|Close|A|Cancel|OK|B|" },
		{ true, "|OK|Cancel|", "|A|OK|Cancel|B|Close|" },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.swap);
		// Has to come before the construction, because the confirmation dialog adds its own Cancel
		// there and the side is chosen at that moment.
		AcceptDialog::set_swap_ok_cancel(row.swap);
		ConfirmationDialog *c = memnew(ConfirmationDialog);
		EXPECT_EQ(row_of(c), row.confirmation);
		AcceptDialog::set_swap_ok_cancel(!row.swap); // affects later cancels only
		EXPECT_EQ(row_of(c), row.confirmation);
		AcceptDialog::set_swap_ok_cancel(row.swap);
		c->add_button("A");
		// The second argument puts the button on the right end; without it, as for A, the button
		// goes to the left end.
		c->add_button("B", true);
		Button *close = c->add_cancel("Close");
		EXPECT_EQ(close->get_text(), String("Close"));
		// The close is the right-most with the swap, else it goes first.
		EXPECT_EQ(row_of(c), row.with_more);
		memdelete(c);
	}
}

TEST_F(DialogTest, TheTitleBarIsPartOfTheDialogForHitTesting) {
	WindowDialog *w = memnew(WindowDialog);
	root()->add_child(w);
	w->set_size(Size2(200, 100));
	w->add_constant_override("titlebar_height", 99); // the items are read under "WindowDialog" only
	// Local y runs from -bar up to but not including 100, since the title bar lies above the
	// dialog's origin. The rows probe both sides of these limits.
	const int bar = w->get_constant("titlebar_height", "WindowDialog");
	// An equal value would mean that the untyped override had leaked into the typed lookup.
	ASSERT_NE(bar, 99);
	const struct {
		Point2 at;
		bool inside;
	} rows[] = {
		{ Point2(0, -bar), true },
		{ Point2(199.5, 99.9), true },
		{ Point2(0, -bar - 0.5), false },
		{ Point2(200, 50), false },
		{ Point2(-0.1, 10), false },
		{ Point2(100, 100), false },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::to_string(row.at.x) + ", " + std::to_string(row.at.y));
		EXPECT_EQ(w->has_point(row.at), row.inside);
	}
	memdelete(w);
}

TEST_F(DialogTest, InjectedPressesInTheTitleBarDragTheWindow) {
	WindowDialog *w = memnew(WindowDialog);
	root()->add_child(w);
	w->set_pos(Point2(100, 20));
	w->set_size(Size2(200, 100));
	w->popup();
	const int bar = w->get_constant("titlebar_height", "WindowDialog");
	// The presses below at y = 15 are 5 above the window's top at 20. A bar no taller than 5 would
	// let the drag checks fail for the wrong reason.
	ASSERT_GT(bar, 5);

	// A right press in the bar and a left press in the body start nothing.
	send(probe_button(150, 15, BUTTON_RIGHT, true));
	// Had the right press started a drag, this motion would move the window to (110, 30).
	send(probe_motion(150, 15, 10, 10, 0));
	send(probe_button(150, 15, BUTTON_RIGHT, false));
	// y = 20 is local y 0, the first row of the body and just below the bar.
	send(probe_button(150, 20, BUTTON_LEFT, true, 1));
	send(probe_motion(150, 20, 10, 10, 1));
	send(probe_button(150, 20, BUTTON_LEFT, false));
	EXPECT_EQ(w->get_pos(), Point2(100, 20));
	EXPECT_TRUE(w->is_visible());

	send(probe_button(150, 15, BUTTON_LEFT, true, 1)); // local y = -5
	EXPECT_TRUE(w->is_dragging());
	// From (100, 20), the relative motion (10, -30) would give (110, -10); y is held at 0.
	send(probe_motion(160, 5, 10, -30, 1));
	EXPECT_EQ(w->get_pos(), Point2(110, 0)) << "the top stays in the viewport; x is free";
	// The next step starts from the held position, not from -10: 110 - 300 = -190 and 0 + 4 = 4.
	send(probe_motion(140, 5, -300, 4, 1));
	EXPECT_EQ(w->get_pos(), Point2(-190, 4));
	send(probe_button(140, 5, BUTTON_LEFT, false));
	EXPECT_FALSE(w->is_dragging());
	// With the button released, a further motion must leave the window alone.
	send(probe_motion(140, 5, 10, 10, 0));
	EXPECT_EQ(w->get_pos(), Point2(-190, 4));

	// A drag left over from an earlier opening ends when it opens again.
	send(probe_button(-150, 1, BUTTON_LEFT, true, 1));
	// Hiding comes without a release event, so nothing but the reopening is left to end the drag.
	// Otherwise the next motion would pull the window along.
	w->hide();
	w->popup();
	EXPECT_FALSE(w->is_dragging());
	memdelete(w);
}

TEST_F(DialogTest, TheMinimumSizeAddsTheCloseButtonAndTheTitle) {
	WindowDialog *w = memnew(WindowDialog);
	root()->add_child(w);
	give_close_icon(w);
	Ref<Font> font = w->get_font("title_font", "WindowDialog");
	ASSERT_TRUE(font.is_valid());
	w->set_title("A title");
	const int close_w = int(w->get_close_button()->get_combined_minimum_size().width);
	// The theme's icon is 16 wide. If the button had missed the theme change, the sum below would
	// test a different width.
	ASSERT_EQ(close_w, 16) << "the close icon sized the button";
	// The width is the button plus the title text, cut to a whole number after adding.
	EXPECT_EQ(w->get_minimum_size(), Size2(int(close_w + font->get_string_size("A title").width), 1));

	// The close button sits close_h_ofs left of the right edge, in the bar.
	w->set_size(Size2(300, 100));
	// The y is negative because the bar lies above the dialog's own origin.
	EXPECT_EQ(w->get_close_button()->get_pos(), Point2(300 - w->get_constant("close_h_ofs", "WindowDialog"), -w->get_constant("close_v_ofs", "WindowDialog")));
	memdelete(w);
}

TEST_F(DialogTest, ClicksOnTheButtonsConfirmCancelOrActInOrder) {
	enum Press { OK,
		OK_KEEP_OPEN,
		CANCEL,
		CLOSE,
		APPLY,
		OUTSIDE };
	// OK hides the dialog first, so its hook sees it hidden and "confirmed" comes last. Cancelling
	// works the other way round: the hook runs while the dialog is still visible, then it hides. A
	// custom action sends its signal before the hook and leaves the dialog open.
	const struct {
		const char *what;
		Press press;
		bool open_after;
		std::vector<std::string> log;
	} rows[] = {
		{ "OK", OK, false, { "popup_hide", "ok_pressed(hidden)", "confirmed" } },
		{ "OK without hiding", OK_KEEP_OPEN, true, { "ok_pressed(visible)", "confirmed" } },
		{ "Cancel", CANCEL, false, { "cancel_pressed(visible)", "popup_hide" } },
		{ "the close button", CLOSE, false, { "cancel_pressed(visible)", "popup_hide" } },
		{ "a custom action", APPLY, true, { "apply", "custom_action(apply)" } },
		{ "a press outside", OUTSIDE, false, { "cancel_pressed(visible)", "popup_hide" } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		LogConfirmation *d = make_logged(Rect2(50, 60, 300, 200));
		Button *apply = d->add_button("Apply", true, "apply");
		Button *inert = d->add_button("Inert");
		// Off for one row only, where the missing "popup_hide" and the visible state in the hook
		// show the difference.
		d->set_hide_on_ok(row.press != OK_KEEP_OPEN);
		d->popup();
		flush();
		// Drops whatever the opening logged, so the list starts with the click.
		signals->entries.clear();
		// Runs in each row before the real press, so it also shows that a click inside the dialog
		// does not close it.
		click(inert);
		EXPECT_TRUE(signals->entries.empty()) << "a button without action is connected to nothing";
		switch (row.press) {
			case OK:
			case OK_KEEP_OPEN: click(d->get_ok()); break;
			case CANCEL: click(d->get_cancel()); break;
			case CLOSE: click(d->get_close_button()); break;
			case APPLY: click(apply); break;
			case OUTSIDE:
				test_os()->set_frames_drawn(101); // not in the frame it opened in
				// The dialog starts at x = 50, so x = 5 misses both its body and its title bar,
				// whatever the bar's height.
				click_at(Point2(5, 5));
				test_os()->set_frames_drawn(100);
				break;
		}
		EXPECT_EQ(signals->entries, row.log);
		EXPECT_EQ(d->is_visible(), row.open_after);
		memdelete(d);
	}
}

TEST_F(DialogTest, EnterInARegisteredLineEditConfirmsLikeOK) {
	LogConfirmation *d = make_logged(Rect2(50, 60, 300, 200));
	LineEdit *field = memnew(LineEdit);
	d->add_child(field);
	// The field must already be a child of the dialog: set_child_rect refuses a control with
	// another parent.
	d->set_child_rect(field);
	d->register_text_enter(field);
	LineEdit *other = memnew(LineEdit);
	d->add_child(other);
	d->popup();
	EXPECT_TRUE(d->get_ok()->has_focus()) << "each opening focuses OK";

	// Cleared after the opening and the focus check, so the empty log below speaks for the Enter
	// key alone.
	signals->entries.clear();
	other->grab_focus();
	send(probe_key(KEY_RETURN));
	EXPECT_TRUE(signals->entries.empty()) << "an unregistered field does nothing";
	click(field);
	// Without the focus, Enter would go elsewhere and the comparison below would fail for a
	// misleading reason.
	ASSERT_TRUE(field->has_focus());
	send(probe_key(KEY_RETURN));
	// The same sequence as a click on OK with hiding on.
	EXPECT_EQ(signals->entries, (std::vector<std::string>{ "popup_hide", "ok_pressed(hidden)", "confirmed" }));
	EXPECT_FALSE(d->is_visible());
	memdelete(d);
}

TEST_F(DialogTest, TheContentAndButtonsAreLaidOutFromTheMargin) {
	AcceptDialog *d = memnew(AcceptDialog);
	root()->add_child(d);
	Control *content = plain(d);
	content->set_custom_minimum_size(Size2(10, 10));
	d->set_child_rect(content);
	d->set_size(Size2(300, 200));
	const int m = d->get_constant("margin", "Dialogs");
	// The literal numbers below build on this margin: 284 is 300 - 2 * 8, and 24 is three margins:
	// above the content, between content and buttons, and below the buttons.
	ASSERT_EQ(m, 8);
	const float hm = d->get_button_row()->get_combined_minimum_size().height;
	ASSERT_GT(hm, 0);

	// With a row 20 high, for example, the content is 200 - 24 - 20 = 156 high and ends at 164.
	// The row starts at 200 - 8 - 20 = 172, one margin further down.
	EXPECT_EQ(content->get_rect(), Rect2(8, 8, 284, 200 - 24 - hm));
	EXPECT_EQ(d->get_button_row()->get_rect(), Rect2(8, 200 - 8 - hm, 284, hm));
	d->set_text("Two\nlines");
	const float lh = d->get_label()->get_minimum_size().height;
	ASSERT_GT(lh, 0);
	// The label pushes the content's top down by its height and shortens it by the same amount, so
	// the content's bottom and the button row stay put.
	EXPECT_EQ(content->get_rect(), Rect2(8, 8 + lh, 284, 200 - 24 - hm - lh));
	EXPECT_EQ(d->get_button_row()->get_rect(), Rect2(8, 200 - 8 - hm, 284, hm));

	// Label and content combine by maximum; the window's minimum is a floor.
	content->set_custom_minimum_size(Size2(400, 5));
	const Size2 label_min = d->get_label()->get_combined_minimum_size();
	const Size2 row_min = d->get_button_row()->get_combined_minimum_size();
	// The width is the content's 400 plus two margins, 416. For the height, the larger of label
	// and content counts, not their sum.
	EXPECT_EQ(d->get_minimum_size(), Size2(400 + 16, MAX(label_min.y, 5) + row_min.y + 24));

	// Deleting the content takes it out of the dialog, which has to forget the pointer, or the
	// resize below would lay out a freed control.
	memdelete(content);
	EXPECT_EQ(d->get_child_rect(), nullptr) << "removing the content clears it";
	d->set_size(Size2(320, 200));
	// The row must still be laid out without any content: 320 - 16 = 304 wide.
	EXPECT_EQ(d->get_button_row()->get_rect(), Rect2(8, 200 - 8 - hm, 304, hm));
	memdelete(d);
}

TEST_F(DialogTest, RefusedRegistrationsReportAndChangeNothing) {
	AcceptDialog *d = memnew(AcceptDialog);
	Control *stranger = memnew(Control);
	ReportCapture reports;
	d->set_child_rect(stranger);
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Condition ' p_child->get_parent()!=this ' is true.");
	// A null child is refused as well, so it cannot be used to clear the content.
	d->set_child_rect(nullptr);
	EXPECT_EQ(reports.count(), 2u);
	EXPECT_EQ(d->get_child_rect(), nullptr);
	d->register_text_enter(nullptr);
	ASSERT_EQ(reports.count(), 3u);
	EXPECT_EQ(reports.last().error, "Parameter ' p_line_edit ' is null.");
	// The refused control never became the dialog's child, so deleting the dialog would not free
	// it.
	memdelete(stranger);
	memdelete(d);
}

TEST_F(DialogTest, TheWindowDrawsItsPanelAndCentredTitleThePopupDialogItsPanel) {
	// Each panel is stored under its own type with its own recording box, so a dialog reading the
	// wrong type would show up in the other list. The popup dialog reads its panel under
	// "PopupMenu".
	Ref<Theme> theme = memnew(Theme);
	Ref<LogStyleBox> window_panel = memnew(LogStyleBox);
	Ref<LogStyleBox> menu_panel = memnew(LogStyleBox);
	theme->set_stylebox("panel", "WindowDialog", window_panel);
	theme->set_stylebox("panel", "PopupMenu", menu_panel);
	theme->set_font("title_font", "WindowDialog", lower_case_font());
	theme->set_constant("title_height", "WindowDialog", 20);

	WindowDialog *w = memnew(WindowDialog);
	root()->add_child(w);
	w->set_theme(theme);
	w->set_size(Size2(300, 100));
	w->set_title("abcdefghijklmnopq"); // 17 glyphs, 102 pixels
	w->show(); // drawn while visible only
	flush();
	// The first drawing on show is thrown away, so a single entry below means that one update
	// draws the panel once.
	window_panel->drawn.clear();
	s->clear_calls();
	w->update();
	flush();
	// The panel covers the body alone; its rect does not reach up into the title bar.
	EXPECT_EQ(window_panel->drawn, std::vector<Rect2>({ Rect2(0, 0, 300, 100) }));
	std::vector<Point2> glyphs;
	// The close button and other children draw on canvas items of their own. Filtering by the
	// window's item leaves the title's glyphs.
	for (const RecordedCall &c : s->visual.rec.calls)
		if (c.name == "canvas_item_add_texture_rect_region" && RID(c.args[0]) == w->get_canvas_item())
			glyphs.push_back(Rect2(c.args[1]).pos);
	// Stops the test before front() and back() could be used on an empty list.
	ASSERT_EQ(glyphs.size(), 17u);
	// x = int(0.5 * (300 - 102)); the baseline 20 above the top plus the
	// ascent, so the glyphs' tops stand at -20.
	EXPECT_EQ(glyphs.front(), Point2(99, -20));
	// Each glyph is 6 wide, so the 17th starts 16 steps after the first: 99 + 96 = 195.
	EXPECT_EQ(glyphs.back(), Point2(99 + 16 * 6, -20));
	EXPECT_TRUE(menu_panel->drawn.empty());
	memdelete(w);

	PopupDialog *p = memnew(PopupDialog);
	root()->add_child(p);
	p->set_theme(theme);
	p->set_size(Size2(80, 40));
	p->show();
	flush();
	menu_panel->drawn.clear();
	s->clear_calls();
	p->update();
	flush();
	EXPECT_EQ(menu_panel->drawn, std::vector<Rect2>({ Rect2(0, 0, 80, 40) }));
	// The panel records its drawing without calling the visual server, so any "canvas_item_add_"
	// call on the dialog's own item is extra. rfind with position 0 tests for the prefix.
	for (const RecordedCall &c : s->visual.rec.calls)
		EXPECT_FALSE(c.name.rfind("canvas_item_add_", 0) == 0 && RID(c.args[0]) == p->get_canvas_item()) << c.name << ": it draws nothing else";
	memdelete(p);
}

/* A dialog keeps its minimum size between the changes that make it: each
 * change below reaches the kept size of every dialog above, through a chain
 * of dialogs each the child of the one above, and each kept size is the one
 * measured anew. */
TEST_F(DialogTest, AKeptMinimumSizeFollowsEachChangeBelowIt) {
	// Index 0 is the top and 39 the bottom. A change in the last dialog has to climb through 39
	// parents to reach the first.
	std::vector<AcceptDialog *> chain;
	for (int i = 0; i < 40; i++) {
		AcceptDialog *d = memnew(AcceptDialog);
		if (!chain.empty()) {
			// Adding has to come first, since set_child_rect accepts only a child of the dialog.
			chain.back()->add_child(d);
			chain.back()->set_child_rect(d);
		}
		chain.push_back(d);
	}
	AcceptDialog *low = chain.back();
	// Has no parent until the row that adds it to the lowest dialog; from then on the chain owns
	// it.
	Control *panel = memnew(Control);
	// The changes build on each other, so their order matters: the panel must be added before its
	// size can count. Putting the chain into the tree midway covers changes made outside and
	// inside it. Going from 2000 x 900 back to 10 x 10 checks that a kept size can shrink as well
	// as grow.
	const struct {
		const char *what;
		std::function<void()> change;
	} rows[] = {
		{ "as made", [] {} },
		{ "a long title below", [&] { low->set_title("A title far longer than any of the buttons below it"); } },
		{ "a text", [&] { low->set_text("Two lines\nof text"); } },
		{ "a button", [&] { low->add_button("A button of a long caption, longer than the title", true); } },
		{ "the OK button's text", [&] { low->get_ok()->set_text("An OK button of a caption longer than every other one"); } },
		{ "a child of its own", [&] { low->add_child(panel); low->set_child_rect(panel); } },
		{ "the child's size", [&] { panel->set_custom_minimum_size(Vector2(2000, 900)); } },
		{ "in the tree", [&] { root()->add_child(chain.front()); } },
		{ "the child's size again", [&] { panel->set_custom_minimum_size(Vector2(10, 10)); } },
		{ "a title midway", [&] { chain[20]->set_title("A title midway, the longest of them all by a long way, as it must be here"); } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		row.change();
		// The test comes before the decrement, so i runs from 39 down to 0 without the unsigned
		// counter wrapping. Going from the bottom up, the first failure names the lowest dialog
		// that is out of step.
		for (size_t i = chain.size(); i-- > 0;) {
			ASSERT_EQ(chain[i]->get_combined_minimum_size(), chain[i]->get_minimum_size()) << "dialog " << i;
		}
	}
	// The other dialogs and the panel are descendants of the first one and go with it.
	memdelete(chain.front());
}
