// PopupMenu in a root of 400 x 300 over the exact theme of menu_fixture.h:
// the rows and their failure table, the shortcut counts, the "items" form,
// the minimum size and the draw commands, the hit test, keys, clicks and
// motion, submenus opened by the child timer, activation closing the chain,
// and the accelerator search through submenus that name each other.
#include "scene/gui/popup_menu.h"

#include <cmath>

#include "core/os/keyboard.h"
#include "core/translation.h"
#include "tests/scene/gui/menu_fixture.h"
#include "tests/support/model_ops.h"
#include "tests/support/report_capture.h"

namespace {

// A scancode of 0 together with a unicode value makes an event that can be matched by its
// character alone.
InputEvent accel_key(uint32_t p_scancode, bool p_ctrl = false, bool p_shift = false, uint32_t p_unicode = 0) {
	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.key.scancode = p_scancode;
	ev.key.unicode = p_unicode;
	ev.key.pressed = true;
	ev.key.mod.control = p_ctrl;
	ev.key.mod.shift = p_shift;
	return ev;
}

// Without a name the shortcut keeps its default one; the tests that look at a row's label pass a
// name.
Ref<ShortCut> key_shortcut(uint32_t p_scancode, const char *p_name = nullptr) {
	Ref<ShortCut> sc = memnew(ShortCut);
	sc->set_shortcut(accel_key(p_scancode));
	if (p_name)
		sc->set_name(p_name);
	return sc;
}

class PopupMenuTest : public MenuTest {
protected:
	/* Rows [Open, separator, Save (disabled), Quit] with ids 10, -, 12, -1. */
	PopupMenu *file_menu() {
		// Rows 0 and 3 are the ones that can be chosen. Quit keeps the default id of -1, so
		// choosing it reports its index, 3.
		PopupMenu *m = menu();
		m->add_item("Open", 10);
		m->add_separator();
		m->add_item("Save", 12);
		m->set_item_disabled(2, true);
		m->add_item("Quit");
		return m;
	}
	// A height of 0 leaves the height to the menu's minimum size: for file_menu 8 + 4 * 14 + 3 * 4
	// = 76. The width stays 100 unless the rows need more.
	void open(PopupMenu *p_menu, const Point2 &p_at) {
		p_menu->set_pos(p_at);
		p_menu->set_size(Size2(100, 0));
		p_menu->popup();
		flush();
	}
	/* The top of row i in the exact theme: rows are 14 tall, 4 apart, from 4. */
	static int row_y(int p_row) { return 4 + p_row * 18; }
};

TEST_F(PopupMenuTest, RowsKeepTheirDataAndIds) {
	PopupMenu *m = menu();
	Ref<ImageTexture> icon = menu_texture(20, 20);
	m->add_item("Open");
	m->add_icon_item(icon, "Pic", 5, KEY_MASK_CTRL | KEY_P);
	m->add_check_item("Wrap", 7);
	m->add_icon_check_item(icon, "Both", 8, KEY_B);
	m->add_submenu_item("More", "Sub", 9);
	m->add_separator();
	ASSERT_EQ(m->get_item_count(), 6);
	EXPECT_EQ(m->get_item_ID(0), -1);
	EXPECT_EQ(m->get_item_accelerator(0), 0u);
	// Row 0 and the separator at row 5 both have the id -1; the lookup gives the first of them. A
	// missing id also yields -1, as 99 does below.
	EXPECT_EQ(m->get_item_index(-1), 0);
	EXPECT_EQ(m->get_item_index(8), 3);
	EXPECT_EQ(m->get_item_index(99), -1);
	EXPECT_EQ(m->get_item_icon(1), icon);
	EXPECT_EQ(m->get_item_accelerator(1), uint32_t(KEY_MASK_CTRL | KEY_P));
	EXPECT_TRUE(m->is_item_checkable(2));
	EXPECT_FALSE(m->is_item_checkable(1));
	EXPECT_TRUE(m->is_item_checkable(3));
	EXPECT_EQ(m->get_item_submenu(4), "Sub");
	EXPECT_TRUE(m->is_item_separator(5));
	EXPECT_EQ(m->get_item_ID(5), -1);
	// A separator starts with the default id but accepts another one like an ordinary row.
	m->set_item_ID(5, 3);
	m->set_item_metadata(0, "meta");
	m->set_item_tooltip(0, "tip");
	m->toggle_item_checked(2);
	EXPECT_TRUE(m->is_item_checked(2));
	m->toggle_item_checked(2);
	EXPECT_FALSE(m->is_item_checked(2));
	EXPECT_EQ(m->get_item_metadata(0), Variant("meta"));
	EXPECT_EQ(m->get_item_tooltip(0), "tip");
	EXPECT_EQ(m->get_item_ID(5), 3);

	List<String> strings;
	m->get_translatable_strings(&strings);
	EXPECT_EQ(strings.size(), 5) << "the separator's empty text is left out";

	// The rows behind the removed one move up, so "Pic" goes from index 1 to 0.
	m->remove_item(0);
	EXPECT_EQ(m->get_item_text(0), "Pic");
	m->clear();
	EXPECT_EQ(m->get_item_count(), 0);
}

TEST_F(PopupMenuTest, LabelsPassThroughTranslationExceptAnIconItemsOwn) {
	// A server is made only if none exists, and just that one is deleted at the end; an existing
	// server gets its locale back and loses the added translation.
	TranslationServer *own = TranslationServer::get_singleton() ? nullptr : memnew(TranslationServer);
	TranslationServer *server = TranslationServer::get_singleton();
	const String locale = server->get_locale();
	server->set_locale("en");
	Ref<Translation> t = memnew(Translation);
	t->set_locale("en");
	t->add_message("Open", "Auf");
	// Chaining "Open" to "Auf" to "Zu" exposes a second translation: a text translated once reads
	// "Auf", one translated twice "Zu".
	t->add_message("Auf", "Zu");
	t->add_message("Find", "Suche");
	server->add_translation(t);

	PopupMenu *m = menu();
	m->add_item("Open");
	m->add_icon_item(menu_texture(4, 4), "Open");
	m->add_check_item("Open");
	m->add_submenu_item("Open", "Sub");
	m->add_item("x");
	// The row was added with a text that has no translation, so "Auf" in this row can only come
	// from the setter.
	m->set_item_text(4, "Open");
	Ref<ShortCut> sc = key_shortcut(KEY_F, "Find");
	m->add_shortcut(sc);
	// In row order: the icon item keeps "Open" as given, and the shortcut row stores no text, as
	// its label is looked up from the shortcut when shown.
	const char *stored[] = { "Auf", "Open", "Auf", "Auf", "Auf", "" };
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(m->get_item_text(i), stored[i]) << i;
	EXPECT_EQ(m->_get_display_text(5), "Suche");
	// Loading the array handles its texts as new ones, so the stored "Auf" becomes "Zu". Saving
	// and loading under an active translation therefore need not give the same labels.
	PopupMenu *copy = menu();
	copy->set("items", m->get("items"));
	EXPECT_EQ(copy->get_item_text(0), "Zu") << "the stored text is translated once more";

	server->remove_translation(t);
	server->set_locale(locale);
	if (own)
		memdelete(own);
}

TEST_F(PopupMenuTest, BadIndicesReportAndReturnTheTypesDefault) {
	PopupMenu *m = menu();
	// With five rows, 5 is the first index past the end and -1 the nearest one before the start.
	for (int i = 0; i < 5; i++)
		m->add_item("Row", i);
	ReportCapture reports;
	const char *index_text = "Index p_idx out of size (items.size()).";
	EXPECT_EQ(m->get_item_text(5), "");
	EXPECT_EQ(m->get_item_icon(-1), Ref<Texture>());
	EXPECT_FALSE(m->is_item_checked(5));
	// The fallback for a bad index is 0, not the -1 that a row without an id has, so the result
	// alone does not reveal the error.
	EXPECT_EQ(m->get_item_ID(5), 0);
	EXPECT_EQ(m->get_item_accelerator(5), 0u);
	EXPECT_EQ(m->get_item_metadata(5).get_type(), Variant::NIL);
	EXPECT_EQ(m->get_item_shortcut(5), Ref<ShortCut>());
	m->set_item_text(5, "x");
	m->set_item_checked(-1, true);
	m->toggle_item_checked(5);
	m->remove_item(5);
	m->set_item_shortcut(5, key_shortcut(KEY_A));
	// Seven getters and five changing calls, with one report each.
	ASSERT_EQ(reports.count(), 12u);
	for (const Report &r : reports.reports)
		EXPECT_EQ(r.error, index_text);
	EXPECT_NE(reports.last().file.find("scene/gui/popup_menu"), std::string::npos);
	EXPECT_EQ(m->get_item_count(), 5);
	reports.clear();
	EXPECT_EQ(m->_get_accel_text(9), "");
	EXPECT_EQ(reports.last().error, "Index p_item out of size (items.size()).");
	// A null shortcut is refused before a row is made, so the count below is still 5.
	m->add_shortcut(Ref<ShortCut>());
	m->add_check_shortcut(Ref<ShortCut>(), 3);
	EXPECT_EQ(reports.last().error, "Condition ' p_shortcut.is_null() ' is true.");
	EXPECT_EQ(m->get_item_count(), 5);
}

TEST_F(PopupMenuTest, ShortcutsAreCountedOncePerRowAndConnectedOnce) {
	PopupMenu *m = menu();
	Ref<ShortCut> sc = key_shortcut(KEY_S, "Save");
	m->add_shortcut(sc, 1);
	m->add_check_shortcut(sc, 2);
	m->add_icon_shortcut(menu_texture(4, 4), sc, 3);
	// The count goes up by one per row that uses the shortcut, while the "changed" connection is
	// made for the first row alone. A connection per row would be a duplicate.
	EXPECT_EQ(m->get_shortcut_refcount(sc), 3);
	List<Object::Connection> conns;
	sc->get_signal_connection_list("changed", &conns);
	EXPECT_EQ(conns.size(), 1);
	// Removing index 0 twice takes the first two rows, since the second moves up after the first
	// removal. The third row still needs the connection.
	m->remove_item(0);
	m->remove_item(0);
	EXPECT_EQ(m->get_shortcut_refcount(sc), 1);
	EXPECT_TRUE(sc->is_connected("changed", m, "update"));
	// Assigning the shortcut a row already has must release the old use as it adds the new one;
	// otherwise the count would climb to 3 here.
	m->set_item_shortcut(0, sc);
	m->set_item_shortcut(0, sc);
	EXPECT_EQ(m->get_shortcut_refcount(sc), 1);
	// A null shortcut detaches the row. With the last use gone, the count falls to 0 and the
	// connection is dropped.
	m->set_item_shortcut(0, Ref<ShortCut>());
	EXPECT_EQ(m->get_shortcut_refcount(sc), 0);
	EXPECT_FALSE(sc->is_connected("changed", m, "update"));
	m->set_item_shortcut(0, sc);
	m->add_icon_check_shortcut(menu_texture(4, 4), sc);
	EXPECT_EQ(m->get_shortcut_refcount(sc), 2);
	// Clearing has to release the uses of both rows, not just empty the list, or the shortcut
	// would stay connected.
	m->clear();
	EXPECT_EQ(m->get_shortcut_refcount(sc), 0);
	EXPECT_FALSE(sc->is_connected("changed", m, "update"));

	// A shortcut row shows the shortcut's name and text, and keeps no text.
	m->add_shortcut(sc);
	// The stored text stays empty because label and accelerator text are read from the shortcut,
	// so later edits to it show without touching the row.
	EXPECT_EQ(m->get_item_text(0), "");
	EXPECT_EQ(m->_get_display_text(0), "Save");
	EXPECT_EQ(m->_get_accel_text(0), sc->get_as_text());
}

// The menu holds the only reference: the shortcut lives while a row uses it,
// editing it redraws, and letting the row go frees it and its connection.
TEST_F(PopupMenuTest, ARowsShortcutLivesWithTheRowAndGoesWithIt) {
	PopupMenu *m = menu();
	m->add_item("Plain");
	// Keeping the instance id instead of a Ref lets the test ask whether the shortcut lives
	// without keeping it alive itself.
	uint32_t sc_id;
	{
		Ref<ShortCut> sc = key_shortcut(KEY_F, "Find");
		sc_id = sc->get_instance_ID();
		m->add_shortcut(sc, 4);
	}
	ASSERT_NE(ObjectDB::get_instance(sc_id), nullptr);
	flush();
	// Forgets the drawing done so far, so that a clear of this menu's canvas item found below must
	// come from the "changed" signal.
	s->clear_calls();
	m->get_item_shortcut(1)->emit_signal("changed");
	flush();
	bool redrawn = false;
	for (const RecordedCall &c : s->visual.rec.calls)
		redrawn |= c.name == "canvas_item_clear" && RID(c.args[0]) == m->get_canvas_item();
	EXPECT_TRUE(redrawn);
	EXPECT_TRUE(m->activate_item_by_event(accel_key(KEY_F)));
	EXPECT_EQ(pressed(), std::vector<std::string>{ "pressed:4" });
	m->remove_item(1);
	EXPECT_EQ(ObjectDB::get_instance(sc_id), nullptr);
	EXPECT_FALSE(m->activate_item_by_event(accel_key(KEY_F)));
	// Back to the single row "Plain": five letters of 10 plus the margins of 8, and one row of 14
	// plus 8.
	EXPECT_EQ(m->get_minimum_size(), Size2(8 + 50, 8 + 14));
	// Draws once more with the shortcut freed; the commands are not compared, the menu just has to
	// get through it.
	drawn(m);
}

TEST_F(PopupMenuTest, TheItemsArrayRoundTripsAndRejectsBadSizes) {
	PopupMenu *m = menu();
	Ref<ImageTexture> icon = menu_texture(6, 6);
	m->add_icon_check_item(icon, "Wrap", 3, KEY_W);
	m->set_item_checked(0, true);
	m->set_item_metadata(0, Vector2(1, 2));
	m->add_separator();
	m->add_submenu_item("More", "Sub", 9);
	m->set_item_disabled(2, true);
	// Tooltips have no place in the array, so the copy must come back with an empty one.
	m->set_item_tooltip(2, "not stored");
	const Array a = m->get("items");
	// Three rows of ten values each. Within a row, value 0 is the text and value 6 the
	// accelerator.
	ASSERT_EQ(a.size(), 30);
	EXPECT_EQ(String(a[0]), "Wrap");
	EXPECT_EQ(int(a[6]), int(KEY_W));

	PopupMenu *copy = menu();
	copy->set("items", a);
	ASSERT_EQ(copy->get_item_count(), 3);
	for (int i = 0; i < 3; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(copy->get_item_text(i), m->get_item_text(i));
		EXPECT_EQ(copy->get_item_icon(i), m->get_item_icon(i));
		EXPECT_EQ(copy->is_item_checkable(i), m->is_item_checkable(i));
		EXPECT_EQ(copy->is_item_checked(i), m->is_item_checked(i));
		EXPECT_EQ(copy->is_item_disabled(i), m->is_item_disabled(i));
		EXPECT_EQ(copy->get_item_ID(i), m->get_item_ID(i));
		EXPECT_EQ(copy->get_item_accelerator(i), m->get_item_accelerator(i));
		EXPECT_EQ(copy->get_item_metadata(i), m->get_item_metadata(i));
		EXPECT_EQ(copy->get_item_submenu(i), m->get_item_submenu(i));
		EXPECT_EQ(copy->is_item_separator(i), m->is_item_separator(i));
	}
	EXPECT_EQ(copy->get_item_tooltip(2), "");

	ReportCapture reports;
	// Fifteen values are one row and a half. The array is refused as a whole and the copy keeps
	// its three rows, rather than taking the first ten values.
	Array fifteen;
	for (int i = 0; i < 15; i++)
		fifteen.push_back(i);
	copy->set("items", fifteen);
	EXPECT_EQ(reports.last().error, "Condition ' p_items.size() % 10 ' is true.");
	EXPECT_EQ(copy->get_item_count(), 3);

	// Wrong types convert by the ordinary rules, with no report.
	reports.clear();
	Array odd;
	Ref<ShortCut> not_a_texture = key_shortcut(KEY_A);
	// By position: 12 becomes the text "12", the shortcut is no texture and leaves a null icon,
	// 1.5 counts as checked, "42" is the id 42, 3.9 is cut to the accelerator 3, 7 becomes the
	// submenu "7" and 0 means no separator.
	const Variant row[10] = { 12, not_a_texture, "x", 1.5, Vector2(), "42", 3.9, Array(), 7, 0 };
	for (const Variant &v : row)
		odd.push_back(v);
	copy->set("items", odd);
	EXPECT_TRUE(reports.empty()) << reports.last().error;
	ASSERT_EQ(copy->get_item_count(), 1);
	EXPECT_EQ(copy->get_item_text(0), "12");
	EXPECT_EQ(copy->get_item_icon(0), Ref<Texture>());
	EXPECT_TRUE(copy->is_item_checked(0));
	EXPECT_EQ(copy->get_item_ID(0), 42);
	EXPECT_EQ(copy->get_item_accelerator(0), 3u);
	EXPECT_EQ(copy->get_item_submenu(0), "7");
	EXPECT_FALSE(copy->is_item_separator(0));
}

// The worked size: "Open" (40) with "Alt+X" (50), then a checkable "Cut" (30).
TEST_F(PopupMenuTest, MinimumSizeCountsLabelsChecksIconsAndAccelerators) {
	// Without rows, just the margins of 8 remain. Then "Cut" needs 16 + 4 + 30 = 50 with its check
	// box, more than the 40 of "Open", and the accelerator adds 58: 8 + 50 + 58 = 116. Two rows
	// and one gap give 8 + 14 + 4 + 14 = 40.
	PopupMenu *m = menu();
	EXPECT_EQ(m->get_minimum_size(), Size2(8, 8));
	m->add_item("Open", -1, KEY_MASK_ALT | KEY_X);
	m->add_check_item("Cut");
	EXPECT_EQ(m->get_minimum_size(), Size2(116, 40));
	m->add_icon_item(menu_texture(20, 30), "Pic");
	m->add_submenu_item("Submenus", "Sub");
	m->add_separator();
	// Pic: 20 + 4 + 30 wide, 30 + 4 tall; Submenus: 80 wide, no arrow width.
	EXPECT_EQ(m->get_minimum_size(), Size2(8 + 80 + 58, 40 + 34 + 18 + 18));
}

TEST_F(PopupMenuTest, DrawsRowsInOrderWithTheirColoursAndStoresRowOffsets) {
	PopupMenu *m = menu();
	m->add_check_item("Cut");
	m->set_item_checked(0, true);
	m->add_separator();
	m->add_item("Open", -1, KEY_MASK_ALT | KEY_X);
	m->set_item_disabled(2, true);
	m->add_submenu_item("More", "Sub");
	m->add_icon_item(menu_texture(20, 20), "Pic");
	// The width of 100 asked for is too small: "Pic" needs 20 + 4 + 30 = 54, which with 58 for the
	// accelerator and 8 of margins makes 120.
	open(m, Point2(10, 10));
	ASSERT_EQ(m->get_size(), Size2(120, 8 + 14 + 18 + 18 + 18 + 24)) << "the minimum size governs";
	// Event positions are relative to the menu; y 60 falls in row 3, which starts at 58.
	m->_input_event(probe_motion(20, row_y(3) + 2));
	ASSERT_EQ(m->get_mouse_over(), 3);
	// Entries give the place and size, and for texts a colour number after the slash. The
	// accelerator ends at the right margin, 120 - 4 - 50 = 66, and keeps its own colour on the
	// disabled row. The hover box starts 4 above row 3 and is 14 + 2 * 4 = 22 tall; the arrow sits
	// at 120 - 4 - 8 = 108.
	const std::vector<std::string> expected = {
		"box:5@0,0 120x100",
		// Row 0 at y 4: the check box centred in 14, label after 16 + 4.
		"tex:16x12@4,5",
		"text:Cut@24,4/1",
		// Row 1 at 22: separator of height 2 centred.
		"box:7@4,28 112x2",
		// Row 2 at 40: disabled label, the accelerator at the right margin.
		"text:Open@4,40/2",
		"text:Alt+X@66,40/3",
		// Row 3 at 58, hovered: hover box grown by the separations, arrow at the right.
		"box:6@0,54 120x22",
		"tex:8x8@108,61",
		"text:More@4,58/4",
		// Row 4 at 76: 20 tall for its icon, the label centred in it.
		"tex:20x20@4,76",
		"text:Pic@28,79/1",
	};
	EXPECT_EQ(drawn(m), expected);
	// These are stored while drawing, so they are read after drawn(). The last one is where row 4
	// starts; its height of 20 does not affect it.
	const int offsets[] = { 4, 22, 40, 58, 76 };
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(m->get_item_row_offset(i), offsets[i]) << i;
}

TEST_F(PopupMenuTest, HitTestAndTooltipFollowTheRowZones) {
	// Row 3, the one with the tooltip, is drawn from 58 to 71. Its zone begins 4 earlier, at 54,
	// and ends before 72.
	PopupMenu *m = file_menu();
	m->set_item_tooltip(3, "leave");
	open(m, Point2(0, 0));
	const struct {
		Point2 at;
		const char *tooltip;
	} rows[] = {
		{ Point2(5, 3), "" }, // the panel margin above the rows
		{ Point2(5, row_y(3) - 2), "leave" }, // the gap above a row is its zone
		{ Point2(5, row_y(3) + 13), "leave" },
		{ Point2(5, row_y(3) + 14), "" }, // below the last row
		{ Point2(100, row_y(3)), "" }, // past the width
	};
	for (const auto &row : rows)
		EXPECT_EQ(m->get_tooltip(row.at), row.tooltip) << row.at.x << "," << row.at.y;
	// The parent rect and the autohide areas count as inside.
	EXPECT_FALSE(m->has_point(Point2(-5, -5)));
	// The rect ends before x 0 and y 0, so (-5, -5) lies in it and (0, -5) does not. With the menu
	// at (0, 0), local and global positions agree, which these numbers depend on.
	m->set_parent_rect(Rect2(-10, -10, 10, 10));
	EXPECT_TRUE(m->has_point(Point2(-5, -5)));
	EXPECT_FALSE(m->has_point(Point2(0, -5)));
	m->add_autohide_area(Rect2(200, 0, 10, 10));
	EXPECT_TRUE(m->has_point(Point2(205, 5)));
	m->clear_autohide_areas();
	EXPECT_FALSE(m->has_point(Point2(205, 5)));
}

TEST_F(PopupMenuTest, ArrowKeysSkipSeparatorsAndDisabledRowsWithoutWrapping) {
	PopupMenu *m = file_menu();
	open(m, Point2(0, 0));
	// The order matters, as each step starts from the row the last one reached. Down from row 0
	// passes the separator and the disabled row to reach 3; at either end the highlight stays put,
	// and Up with nothing highlighted leaves -1.
	const struct {
		uint32_t key;
		int over;
	} steps[] = { { KEY_UP, -1 }, { KEY_DOWN, 0 }, { KEY_DOWN, 3 }, { KEY_DOWN, 3 }, { KEY_UP, 0 }, { KEY_UP, 0 } };
	for (const auto &step : steps) {
		send(probe_key(step.key));
		EXPECT_EQ(m->get_mouse_over(), step.over);
	}
	EXPECT_TRUE(pressed().empty());
	// From row 0 this moves to row 3, which Return then activates.
	send(probe_key(KEY_DOWN));
	send(probe_key(KEY_RETURN));
	EXPECT_EQ(pressed(), std::vector<std::string>{ "pressed:3" }) << "an id of -1 reports the index";
	EXPECT_FALSE(m->is_visible());
}

TEST_F(PopupMenuTest, ReleasesActivateRowsOrCloseTheMenu) {
	PopupMenu *m = file_menu();
	// Row 3 ends at 72 and the menu at 76, so the last y, 78, is below the whole menu and closes
	// it without choosing anything.
	const struct {
		const char *what;
		int y;
		std::vector<std::string> pressed;
		bool open_after;
	} rows[] = {
		{ "a separator", row_y(1) + 5, {}, true },
		{ "a disabled row", row_y(2) + 5, {}, true },
		{ "a row with an id", row_y(0) + 5, { "pressed:10" }, false },
		{ "a row without one", row_y(3) + 5, { "pressed:3" }, false },
		{ "below the rows", row_y(4) + 2, {}, false },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		open(m, Point2(0, 0));
		m->_input_event(probe_button(5, row.y, BUTTON_LEFT, true));
		EXPECT_TRUE(m->is_visible()) << "presses do nothing";
		m->_input_event(probe_button(5, row.y, BUTTON_LEFT, false));
		// Reading pressed() also empties the list, which is why a row can expect just its own
		// entry after an earlier one was chosen.
		EXPECT_EQ(pressed(), row.pressed);
		EXPECT_EQ(m->is_visible(), row.open_after);
		// A separator or disabled row leaves the menu open; hiding it here gives the next case the
		// same start.
		m->hide();
	}
	// After the invalidation, the first release is ignored unless the pointer
	// moved more than 4 pixels.
	for (int moved : { 4, 5 }) {
		SCOPED_TRACE(moved);
		open(m, Point2(0, 0));
		m->set_invalidate_click_until_motion();
		// The movement comes in two parts to show that they are added up: 3 + 1 = 4 is not enough,
		// 3 + 2 = 5 is. Neither part alone would pass the limit.
		m->_input_event(probe_motion(5, row_y(0) + 5, 3, 0));
		m->_input_event(probe_motion(5, row_y(0) + 5, moved - 3, 0));
		m->_input_event(probe_button(5, row_y(0) + 5, BUTTON_LEFT, false));
		EXPECT_EQ(pressed().size(), moved > 4 ? 1u : 0u);
		// The ignored release uses up the invalidation, so a second one at the same place, with no
		// further motion, activates the row.
		if (moved == 4) {
			m->_input_event(probe_button(5, row_y(0) + 5, BUTTON_LEFT, false));
			EXPECT_EQ(pressed(), std::vector<std::string>{ "pressed:10" }) << "the next release is taken";
		}
		m->hide();
	}
}

TEST_F(PopupMenuTest, MotionHighlightsOnlyRowsThatCanBeChosen) {
	PopupMenu *m = file_menu();
	open(m, Point2(0, 0));
	// Rows that can and cannot be chosen alternate, so that a -1 shows the highlight being taken
	// away and not merely left unset. The last y, 1, lies in the margin above the rows.
	const struct {
		int y;
		int over;
	} rows[] = { { row_y(0) + 1, 0 }, { row_y(1) + 1, -1 }, { row_y(3) + 1, 3 }, { row_y(2) + 1, -1 }, { 1, -1 } };
	for (const auto &row : rows) {
		m->_input_event(probe_motion(5, row.y));
		EXPECT_EQ(m->get_mouse_over(), row.over) << row.y;
	}
	m->_input_event(probe_motion(5, row_y(0) + 1));
	m->notification(Control::NOTIFICATION_MOUSE_EXIT);
	EXPECT_EQ(m->get_mouse_over(), -1);
	m->_input_event(probe_motion(5, row_y(3) + 1));
	m->remove_item(0);
	EXPECT_EQ(m->get_mouse_over(), 3) << "removing a row leaves the index";
	m->clear();
	EXPECT_EQ(m->get_mouse_over(), -1);
}

TEST_F(PopupMenuTest, TheWheelMovesAMenuThatPassesTheViewport) {
	PopupMenu *m = menu();
	for (int i = 0; i < 20; i++)
		m->add_item("Row", i);
	open(m, Point2(0, 0)); // 8 + 20 * 14 + 19 * 4 = 364 tall, past the 300 of the root
	ASSERT_EQ(m->get_pos().y, 0);
	m->_input_event(probe_button(5, 100, BUTTON_WHEEL_UP, false));
	EXPECT_EQ(m->get_pos().y, 0) << "its top is inside the viewport";
	// The menu's bottom at 364 is past 300, so it moves up by three rows. The pointer keeps its
	// place on the screen, and its y of 100 in the menu becomes 100 + 54 = 154, inside row 8,
	// which spans 148 to 161.
	m->_input_event(probe_button(5, 100, BUTTON_WHEEL_DOWN, false));
	EXPECT_EQ(m->get_pos().y, -54) << "3 x (14 + 4)";
	EXPECT_EQ(m->get_mouse_over(), 8) << "the row now under the pointer: y 154";
	// With the top at -54 there is something hidden above, so the same step now brings the menu
	// back down to 0.
	m->_input_event(probe_button(5, 100, BUTTON_WHEEL_UP, false));
	EXPECT_EQ(m->get_pos().y, 0);
	m->_input_event(probe_button(5, 100, BUTTON_WHEEL_UP, true));
	EXPECT_EQ(m->get_pos().y, 0);
}

class PopupSubmenuTest : public PopupMenuTest {
protected:
	PopupMenu *top = nullptr;
	PopupMenu *sub = nullptr;

	/* top: [Open, More -> Sub, Quit] at (10, 10), 100 wide; Sub: [Deep] a child of it. */
	void SetUp() override {
		PopupMenuTest::SetUp();
		top = menu();
		top->add_item("Open", 1);
		top->add_submenu_item("More", "Sub", 2);
		top->add_item("Quit", 3);
		// The parent and the name must agree with the path "Sub" given to the row, because the
		// submenu is looked up by that path when it opens.
		sub = menu(top, "Sub");
		sub->add_item("Deep", 20);
		sub->set_size(Size2(60, 0));
		open(top, Point2(10, 10));
		drawn(top); // the rows' offsets
	}
	// Points 5 pixels into the row, in the menu's own coordinates. Resting on a submenu's row
	// starts the timer.
	void rest_on(int p_row) {
		top->_input_event(probe_motion(15, row_y(p_row) + 5));
	}
	// Goes on in frames of 0.05, so the timer gets to run out between them; 0.5 takes at least ten
	// frames.
	void wait(float p_seconds) {
		for (float t = 0; t < p_seconds; t += 0.05f)
			tree->idle(0.05f);
	}
};

TEST_F(PopupSubmenuTest, ASubmenuOpensBesideItsRowAfterTheDelay) {
	rest_on(1);
	EXPECT_EQ(top->get_submenu_over(), 1);
	wait(0.2f);
	EXPECT_FALSE(sub->is_visible());
	rest_on(1); // the same row again does not restart the timer
	// About 0.35 has passed since the first motion. Had the second one restarted the timer, only
	// 0.15 would count, less than the 0.2 that was just shown to be too short.
	wait(0.15f);
	ASSERT_TRUE(sub->is_visible());
	// The submenu starts at the parent's right edge, 10 + 100 = 110, and one margin above its row,
	// 10 + 22 - 4 = 28, which puts its first row level with the row that opened it.
	EXPECT_EQ(sub->get_global_pos(), Point2(110, 10 + row_y(1) - 4));
	EXPECT_EQ(top->get_submenu_over(), -1);
	// The parent's other rows are autohide areas of the submenu.
	const Point2 in_sub = Point2(15, 10 + row_y(0) + 5) - sub->get_global_pos();
	EXPECT_TRUE(sub->has_point(in_sub));
	sub->_input_event(probe_motion(in_sub.x, in_sub.y));
	flush();
	EXPECT_FALSE(sub->is_visible());
}

TEST_F(PopupSubmenuTest, LeavingTheRowEarlyKeepsItClosedAndAClickOpensItAtOnce) {
	rest_on(1);
	wait(0.1f);
	// Moving to another row before the delay is over calls the opening off; the 0.5 that follows
	// is well past the delay.
	rest_on(0);
	wait(0.5f);
	EXPECT_FALSE(sub->is_visible());
	top->_input_event(probe_button(15, row_y(1) + 5, BUTTON_LEFT, false));
	EXPECT_TRUE(sub->is_visible());
	// Choosing a row with a submenu opens it and reports no press, although the row has an id.
	EXPECT_TRUE(pressed().empty());
	// Activating the submenu's row closes it and the menu above it.
	sub->_input_event(probe_button(5, row_y(0) + 5, BUTTON_LEFT, false));
	EXPECT_EQ(pressed(), std::vector<std::string>{ "pressed:20" });
	EXPECT_FALSE(sub->is_visible());
	EXPECT_FALSE(top->is_visible());
}

TEST_F(PopupSubmenuTest, NearTheRightEdgeItOpensToTheLeft) {
	// The set-up has already opened the menu at (10, 10), so it is closed before being shown in
	// the new place.
	top->hide();
	open(top, Point2(290, 10));
	drawn(top);
	top->_input_event(probe_button(15, row_y(1) + 5, BUTTON_LEFT, false));
	// On the right the submenu would span 390 to 450, past the 400 of the root, so it goes to the
	// parent's left: 290 - 60 = 230.
	EXPECT_EQ(sub->get_global_pos(), Point2(230, 10 + row_y(1) - 4));
}

TEST_F(PopupSubmenuTest, ASubmenuFreedWhileItsTimerRunsIsNotOpened) {
	rest_on(1);
	// The row still names "Sub" and the timer still runs, so the node has to be looked up when the
	// timer ends, not remembered from its start.
	memdelete(sub);
	ReportCapture reports;
	wait(0.5f);
	EXPECT_EQ(reports.last().error, "Condition ' !n ' is true.");
	// A node of the right name but the wrong type: the lookup now succeeds and the check for a
	// PopupMenu has to catch it, hence the different report.
	Control *plain_control = plain(top, Rect2(), "Sub");
	(void)plain_control;
	reports.clear();
	top->_input_event(probe_button(15, row_y(1) + 5, BUTTON_LEFT, false));
	EXPECT_EQ(reports.last().error, "Condition ' !pm ' is true.");
}

TEST_F(PopupMenuTest, AcceleratorsMatchKeysModifiersAndShortcutsThroughSubmenus) {
	PopupMenu *m = menu();
	m->add_item("Open", 1, KEY_MASK_CTRL | KEY_O);
	m->add_item("Off", 2, KEY_MASK_CTRL | KEY_D);
	m->set_item_disabled(1, true);
	// Its submenu holds KEY_X. As the row is disabled, the search must not go into that submenu.
	m->add_submenu_item("Hidden", "Cut", 3);
	m->set_item_disabled(2, true);
	m->add_submenu_item("More", "Sub", 4);
	m->add_shortcut(key_shortcut(KEY_F5), 5);
	// The accelerator is a plain character, which an event with the scancode 0 can match through
	// its unicode value.
	m->add_item("Star", 6, '*');
	PopupMenu *sub = menu(m, "Sub");
	sub->add_item("Deep", 40, KEY_MASK_CTRL | KEY_S);
	PopupMenu *cut = menu(m, "Cut");
	cut->add_item("Skipped", 30, KEY_X);

	const struct {
		const char *what;
		InputEvent ev;
		std::vector<std::string> pressed;
	} rows[] = {
		{ "Ctrl+O", accel_key(KEY_O, true), { "pressed:1" } },
		{ "Ctrl+Shift+O is another code", accel_key(KEY_O, true, true), {} },
		{ "a disabled row", accel_key(KEY_D, true), {} },
		{ "a disabled row's submenu", accel_key(KEY_X), {} },
		{ "a submenu's row", accel_key(KEY_S, true), { "pressed:40" } },
		{ "a shortcut", accel_key(KEY_F5), { "pressed:5" } },
		{ "by unicode when the scancode is 0", accel_key(0, false, false, '*'), { "pressed:6" } },
		{ "nothing", accel_key(KEY_Q), {} },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		// The return value says whether a row matched, so it has to agree with the expected press
		// list being non-empty.
		EXPECT_EQ(m->activate_item_by_event(row.ev), !row.pressed.empty());
		EXPECT_EQ(pressed(), row.pressed);
	}
	// A change after a search is seen by the next one.
	m->set_item_disabled(0, true);
	EXPECT_FALSE(m->activate_item_by_event(accel_key(KEY_O, true)));
	m->set_item_disabled(0, false);
	sub->set_item_accelerator(0, KEY_MASK_CTRL | KEY_E);
	EXPECT_TRUE(m->activate_item_by_event(accel_key(KEY_E, true)));
	EXPECT_EQ(pressed(), std::vector<std::string>{ "pressed:40" });
	// A separator with a matching accelerator refuses to activate.
	m->add_separator();
	// The search finds the separator and returns true, but the activation stops with a report and
	// sends no press. True therefore means that a match was found, not that something was
	// activated.
	m->set_item_accelerator(m->get_item_count() - 1, KEY_Z);
	ReportCapture reports;
	EXPECT_TRUE(m->activate_item_by_event(accel_key(KEY_Z)));
	EXPECT_EQ(reports.last().error, "Condition ' items[p_item].separator ' is true.");
	EXPECT_TRUE(pressed().empty());
}

// Submenu paths that lead back into the search are skipped: each menu is
// searched once per event, and what the cycle hides is still found.
TEST_F(PopupMenuTest, SubmenuCyclesEndTheAcceleratorSearch) {
	// The two paths spell the same menu differently, so the search has to recognise the menu
	// itself and not its path.
	PopupMenu *self = menu(nullptr, "Self");
	self->add_submenu_item("Me", ".");
	self->add_submenu_item("Me again", "../Self");
	PopupMenu *a = menu(nullptr, "A");
	PopupMenu *b = menu(nullptr, "B");
	a->add_submenu_item("To B", "../B");
	b->add_submenu_item("To A", "../A");
	b->add_item("Found", 7, KEY_K);
	ReportCapture reports;
	// No menu here has a row for the key asked, so these searches must run through the whole cycle
	// and still end, without a report.
	EXPECT_FALSE(self->activate_item_by_event(accel_key(KEY_K)));
	EXPECT_FALSE(a->activate_item_by_event(accel_key(KEY_J)));
	EXPECT_TRUE(reports.empty()) << reports.last().error;
	// Starting from A, the row is found in B even though B's first row leads back to A.
	EXPECT_TRUE(a->activate_item_by_event(accel_key(KEY_K)));
	EXPECT_EQ(pressed(), std::vector<std::string>{ "pressed:7" });

	// A chain deeper than the engine's nesting limit ends with a report.
	PopupMenu *chain = menu(nullptr, "Chain");
	PopupMenu *at = chain;
	// Each menu is a child of the one before and named by it, which puts the last one
	// MAX_NESTING_DEPTH + 2 levels below the start, out of the search's reach.
	for (int i = 0; i < MAX_NESTING_DEPTH + 2; i++) {
		PopupMenu *next = menu(at, "Next");
		at->add_submenu_item("Next", "Next");
		at = next;
	}
	at->add_item("Bottom", 99, KEY_B);
	EXPECT_FALSE(chain->activate_item_by_event(accel_key(KEY_B)));
	// The capture has run since before the cycles, so this one report comes from the deep chain,
	// and the cut is reported once rather than at every level.
	EXPECT_EQ(reports.count(), 1u);
	EXPECT_TRUE(pressed().empty());
}

} // namespace

/* Rows added, removed, given ids and checks at random over a few hundred
 * rows, against a plain vector: get_item_index finds the first row of each
 * id, and check_only leaves one row checked, whatever came before. */
TEST_F(PopupMenuTest, IdsAndChecksMatchAPlainModel) {
	PopupMenu *m = menu();
	// The model keeps just the two values being compared. Its rows stand in the same order as the
	// menu's, so an index means the same row in both.
	struct Row {
		int id;
		bool checked;
	};
	std::vector<Row> model;
	// A fixed seed repeats the same run each time, so a failure can be reproduced.
	std::mt19937 rng(29);
	// Twelve possible ids, -2 to 9, over hundreds of rows make plenty of duplicates, which the
	// first-row rule needs to be tested at all.
	auto any_id = [&] { return int(rng() % 12) - 2; }; // -1 is the default id, -2 and 9 are rare
	// Must not be called on an empty model, where the modulo would divide by zero; the 300 rows
	// added first provide the stock to remove from.
	auto any_row = [&] { return int(rng() % model.size()); };
	auto add = [&](bool p_check_row) {
		const int id = any_id();
		if (p_check_row)
			m->add_check_item("c", id);
		else
			m->add_item("r", id);
		model.push_back({ id, false });
	};
	// Plain and checkable rows alternate, since checks are later set on rows of either kind.
	for (int i = 0; i < 300; i++)
		add(i % 2);
	const std::vector<ModelOp> ops = {
		{ "add", 4, [&] { add(false); } },
		{ "add check row", 2, [&] { add(true); } },
		{ "add separator", 1, [&] {
		     // The model gives the separator the id -1 because it takes part in the lookup like a
		     // row that was added without an id.
		     m->add_separator();
		     model.push_back({ -1, false });
		 } },
		{ "remove", 3, [&] {
		     const int k = any_row();
		     m->remove_item(k);
		     model.erase(model.begin() + k);
		 } },
		{ "set id", 4, [&] {
		     const int k = any_row(), id = any_id();
		     m->set_item_ID(k, id);
		     model[k].id = id;
		 } },
		{ "set check", 4, [&] {
		     // The row may be plain or a separator; its checked state is stored all the same, and
		     // the model makes no distinction.
		     const int k = any_row();
		     const bool on = rng() % 2;
		     m->set_item_checked(k, on);
		     model[k].checked = on;
		 } },
		{ "toggle", 2, [&] {
		     const int k = any_row();
		     m->toggle_item_checked(k);
		     model[k].checked = !model[k].checked;
		 } },
		{ "check only", 3, [&] {
		     const int k = any_row();
		     m->check_only(k);
		     // Clears the others before setting the chosen one, so that it ends up checked whether
		     // or not it was before.
		     for (Row &r : model)
			     r.checked = false;
		     model[k].checked = true;
		 } },
	};
	// A failed ASSERT leaves this lambda, not the test, so the statements after a call to check()
	// still run.
	auto check = [&] {
		ASSERT_EQ(m->get_item_count(), int(model.size()));
		// -3 and 10 lie just outside what any_id() can give, so the lookup must return -1 for
		// them.
		for (int id = -3; id <= 10; id++) {
			int first = -1;
			for (size_t i = 0; i < model.size() && first < 0; i++)
				if (model[i].id == id)
					first = int(i);
			ASSERT_EQ(m->get_item_index(id), first) << "id " << id;
		}
		for (size_t i = 0; i < model.size(); i++)
			ASSERT_EQ(m->is_item_checked(int(i)), model[i].checked) << "row " << i;
	};
	run_model_ops(rng, ops, 800, check);
	// An empty menu must answer -1 for each id, including the default one. The random operations
	// are over by now, as any_row() needs at least one row.
	m->clear();
	model.clear();
	check();
	add(true);
	// The smallest case, one row and no others to uncheck, on a menu that has just been cleared.
	m->check_only(0);
	model[0].checked = true;
	check();
}
