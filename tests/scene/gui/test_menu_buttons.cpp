// MenuButton and OptionButton in a root of 400 x 300 through the viewport's
// own dispatch: the menu opened right below the button, the opening click
// not closing it, a drag onto a row, accelerators from unhandled key
// presses and when they are refused; the option button's one selected row,
// its "item_selected" log and the id-before-index rule; and both buttons'
// rows stored in text and binary scenes and loaded back.
#include "scene/gui/menu_button.h"
#include "scene/gui/option_button.h"

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/keyboard.h"
#include "scene/resources/packed_scene.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/gui/menu_fixture.h"
#include "tests/support/model_ops.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// Fixture with a button in the tree and its inner menu. Both emit "about_to_show" into one shared
// log, so a test can check which of the two came first as well as that both came.
class MenuButtonTest : public MenuTest {
protected:
	MenuButton *button = nullptr;
	PopupMenu *pm = nullptr;

	/* A button at (20, 30), 80 x 20, with [Open (1), Save (2, Ctrl+S)]. */
	void SetUp() override {
		MenuTest::SetUp();
		button = memnew(MenuButton);
		button->set_text("File");
		button->set_pos(Point2(20, 30));
		button->set_size(Size2(80, 20));
		root()->add_child(button);
		pm = button->get_popup();
		// The menu gets the fixture theme, and the positions clicked below rest on it: 4 above the
		// first row and 18 from one row's top to the next.
		theme.apply(pm);
		pm->connect("item_pressed", menu_log, "_pressed");
		pm->add_item("Open", 1);
		pm->add_item("Save", 2, KEY_MASK_CTRL | KEY_S);
		signals->listen(button, "about_to_show", "button:about_to_show");
		signals->listen(pm, "about_to_show", "menu:about_to_show");
		flush();
	}
	// The accelerator of the "Save" row as a key press. With p_echo it becomes the repeat that a
	// held key sends, which the menu must not act on.
	InputEvent ctrl_s(bool p_echo = false) {
		InputEvent ev = probe_key(KEY_S);
		ev.key.mod.control = true;
		ev.key.echo = p_echo;
		return ev;
	}
};

TEST_F(MenuButtonTest, APressOpensTheMenuBelowAndItsReleaseKeepsItOpen) {
	EXPECT_TRUE(button->is_flat());
	EXPECT_EQ(button->get_focus_mode(), Control::FOCUS_NONE);
	EXPECT_TRUE(pm->is_set_as_toplevel());
	send(probe_button(30, 40, BUTTON_LEFT, true));
	ASSERT_TRUE(pm->is_visible());
	EXPECT_EQ(pm->get_global_pos(), Point2(20, 50));
	EXPECT_EQ(pm->get_size().width, 116) << "the rows ask for more than the button's 80";
	pm->hide();
	button->set_size(Size2(150, 20));
	send(probe_button(30, 40, BUTTON_LEFT, true));
	EXPECT_EQ(pm->get_size(), Size2(150, 8 + 14 + 18)) << "the button's width is the least width";
	// The log holds two openings by now. Dropping the first pair leaves the second opening's
	// entries, which must be the button's signal and then the menu's.
	signals->entries.erase(signals->entries.begin(), signals->entries.begin() + 2);
	EXPECT_EQ(signals->entries, (std::vector<std::string>{ "button:about_to_show", "menu:about_to_show" }));
	flush(); // the menu takes the rest of the click
	// The frame counter is moved by hand, so the press and its release fall in different drawn
	// frames, as in a real click.
	test_os()->set_frames_drawn(101);
	send(probe_button(30, 40, BUTTON_LEFT, false));
	EXPECT_TRUE(pm->is_visible()) << "the release of the opening click is ignored";
	EXPECT_TRUE(pressed().empty());
	pm->hide();

	// Pressing, dragging onto a row and releasing there activates it.
	test_os()->set_frames_drawn(102);
	send(probe_button(30, 40, BUTTON_LEFT, true, 1));
	flush();
	// The menu's top is at 30 + 20 = 50, so y = 50 + 4 + 18 + 5 = 77 lies 5 into the second row,
	// "Save" with id 2. The 37 is the way down from the press at y 40.
	send(probe_motion(30, 50 + 4 + 18 + 5, 0, 37, 1));
	send(probe_button(30, 50 + 4 + 18 + 5, BUTTON_LEFT, false));
	EXPECT_EQ(pressed(), std::vector<std::string>{ "pressed:2" });
	EXPECT_FALSE(pm->is_visible());
	EXPECT_TRUE(button->is_visible()) << "a parent that is no menu is not hidden";
}

TEST_F(MenuButtonTest, UnhandledKeyPressesFireTheMenusAccelerators) {
	send(ctrl_s());
	// Reading pressed() also empties the log, so the checks further down see only what came after
	// this one.
	EXPECT_EQ(pressed(), std::vector<std::string>{ "pressed:2" });
	EXPECT_TRUE(tree->is_input_handled());
	EXPECT_FALSE(pm->is_visible());

	// Each row gives one reason for a refusal. The lambdas capture nothing, so that they convert
	// to plain function pointers, and therefore get the button and the dialog as arguments.
	const struct {
		const char *what;
		void (*arrange)(MenuButton *, Control *);
		bool echo;
	} refused[] = {
		{ "a repeat", [](MenuButton *, Control *) {}, true },
		{ "disabled", [](MenuButton *b, Control *) { b->set_disabled(true); }, false },
		{ "hidden", [](MenuButton *b, Control *) { b->hide(); }, false },
		{ "under a modal dialog that is no ancestor", [](MenuButton *, Control *d) { d->show_modal(true); }, false },
	};
	for (const auto &row : refused) {
		SCOPED_TRACE(row.what);
		// A hidden dialog is made for each row, but only the last row shows it, so the other rows
		// are refused for their own reason and not because of a modal.
		Control *dialog = plain(root(), Rect2(200, 200, 50, 50));
		dialog->set_as_toplevel(true);
		dialog->hide();
		row.arrange(button, dialog);
		send(ctrl_s(row.echo));
		EXPECT_TRUE(pressed().empty());
		// The dialog goes before the next row, so its modal state cannot refuse that row's key
		// too. The button is then enabled and shown again, whichever row changed it.
		memdelete(dialog);
		button->set_disabled(false);
		button->show();
	}
	// A modal ancestor of the button lets it through.
	Control *holder = plain(root(), Rect2(0, 0, 300, 300));
	holder->set_as_toplevel(true);
	holder->hide();
	// A node can have one parent at a time, so the button must leave the root before the holder
	// can take it.
	button->get_parent()->remove_child(button);
	holder->add_child(button);
	holder->show_modal(true);
	send(ctrl_s());
	EXPECT_EQ(pressed(), std::vector<std::string>{ "pressed:2" });
}

TEST_F(MenuButtonTest, ItsItemsAreTheMenus) {
	const Array a = button->get("items");
	// Two rows of ten values each. An option button stores five per row, so the two "items" arrays
	// are not interchangeable.
	EXPECT_EQ(a.size(), 20);
	EXPECT_TRUE(same_values(a, pm->get("items")));
	MenuButton *other = memnew(MenuButton);
	root()->add_child(other);
	other->set("items", a);
	// Or-ing the mask and the key gives a signed value; the cast keeps the comparison between
	// unsigned numbers.
	EXPECT_EQ(other->get_popup()->get_item_accelerator(1), uint32_t(KEY_MASK_CTRL | KEY_S));
}

// Fixture with an empty option button, 100 x 20 at (20, 30), so its menu opens at y 50.
// "item_selected" goes to the same log that pressed() reads, as "selected:" and the row's index.
class OptionButtonTest : public MenuTest {
protected:
	OptionButton *option = nullptr;

	void SetUp() override {
		MenuTest::SetUp();
		option = memnew(OptionButton);
		option->set_pos(Point2(20, 30));
		option->set_size(Size2(100, 20));
		root()->add_child(option);
		theme.apply(option->get_popup());
		option->connect("item_selected", menu_log, "_selected");
		flush();
	}
	/* Opens the menu by a click on the button and clicks its row p_row. */
	void choose(int p_row) {
		test_os()->set_frames_drawn(test_os()->get_frames_drawn() + 1);
		send(probe_button(30, 40, BUTTON_LEFT, true));
		send(probe_button(30, 40, BUTTON_LEFT, false));
		// A failed ASSERT leaves this helper and not the test that called it, so the caller's own
		// checks still run afterwards.
		ASSERT_TRUE(option->get_popup()->is_visible());
		test_os()->set_frames_drawn(test_os()->get_frames_drawn() + 1);
		// Five below the top of the row: row 1 gives 50 + 4 + 18 + 5 = 77.
		const int y = 50 + 4 + p_row * 18 + 5;
		send(probe_motion(30, y));
		send(probe_button(30, y, BUTTON_LEFT, true));
		send(probe_button(30, y, BUTTON_LEFT, false));
	}
};

TEST_F(OptionButtonTest, KeepsOneSelectedCheckedRowAndReportsNewChoices) {
	EXPECT_EQ(option->get_selected(), -1);
	// With nothing selected the id reads 0, while a selected row that was added without an id
	// reads -1 further down. An id of 0 alone therefore does not tell whether there is a
	// selection; get_selected() does.
	EXPECT_EQ(option->get_selected_ID(), 0);
	EXPECT_EQ(option->get_selected_metadata().get_type(), Variant::NIL);
	EXPECT_EQ(option->get_text(), "");
	option->add_item("A");
	option->add_item("B");
	// The first row added to an empty button becomes the selection by itself, and without a
	// signal, as the empty log below shows.
	EXPECT_EQ(option->get_selected(), 0);
	EXPECT_TRUE(option->get_popup()->is_item_checked(0));
	EXPECT_TRUE(option->get_popup()->is_item_checkable(1));
	EXPECT_EQ(option->get_text(), "A");
	EXPECT_EQ(option->get_selected_ID(), -1);
	EXPECT_TRUE(pressed().empty());

	choose(1);
	EXPECT_EQ(option->get_selected(), 1);
	EXPECT_FALSE(option->get_popup()->is_item_checked(0));
	EXPECT_TRUE(option->get_popup()->is_item_checked(1));
	EXPECT_EQ(option->get_text(), "B");
	EXPECT_EQ(pressed(), std::vector<std::string>{ "selected:1" });
	choose(1);
	EXPECT_TRUE(pressed().empty()) << "the selected row chosen again";
	EXPECT_FALSE(option->get_popup()->is_visible());
}

TEST_F(OptionButtonTest, AnIdMatchComesBeforeTheIndex) {
	const struct {
		const char *what;
		int ids[2];
		int value;
		// Adding "A" selects row 0, so the expected 1 in each row can only come from the call.
		// With ids 1 and 0, the value 0 would be row 0 as an index but is row 1 as an id, and the
		// id wins.
		int selected;
	} rows[] = {
		{ "ids 10 and 20, 20 reported", { 10, 20 }, 20, 1 },
		{ "ids 1 and 0: 0 is row 1's id", { 1, 0 }, 0, 1 },
		{ "no id, a valid index", { 10, 20 }, 1, 1 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		option->clear();
		option->add_item("A", row.ids[0]);
		option->add_item("B", row.ids[1]);
		option->call("_selected", row.value);
		EXPECT_EQ(option->get_selected(), row.selected);
	}
	ReportCapture reports;
	// 7 is neither an id of the last rows (10 and 20) nor an index below 2, so the call reports
	// and the selection stays where it was.
	option->call("_selected", 7);
	EXPECT_EQ(reports.last().error, "Condition ' selid==-1 ' is true.");
	EXPECT_EQ(option->get_selected(), 1);
}

TEST_F(OptionButtonTest, SelectionRefusalsAndWhatRemovingAndClearingLeave) {
	Ref<ImageTexture> icon = menu_texture(5, 5);
	option->add_icon_item(icon, "A", 3);
	option->add_item("B", 4);
	option->set_item_metadata(1, "bee");
	ReportCapture reports;
	option->select(5);
	EXPECT_EQ(reports.last().error, "Index p_idx out of size (popup->get_item_count()).");
	reports.clear();
	// An index of -1 is ignored silently, and so is an index out of range when set through the
	// "selected" property. Only the direct call with 5 reports.
	option->select(-1);
	option->set("selected", 5);
	EXPECT_TRUE(reports.empty());
	EXPECT_EQ(option->get_selected(), 0);
	EXPECT_EQ(option->get_icon(), icon);
	option->set("selected", 1);
	EXPECT_EQ(option->get_selected_metadata(), Variant("bee"));
	EXPECT_EQ(option->get_selected_ID(), 4);
	// Back to the row with the icon, since "B" has none and the check after clear() would then
	// have no icon to find.
	option->select(0);
	option->clear();
	EXPECT_EQ(option->get_selected(), -1);
	EXPECT_EQ(option->get_text(), "");
	EXPECT_EQ(option->get_icon(), icon) << "clearing keeps the icon";
	EXPECT_TRUE(pressed().empty());
}

/* Rows r0, r1, r2 with ids 10, 11, 12 (r1 showing an icon), a selection,
 * then removals and id changes: the selection stays on its row, or there is
 * none once its row is gone, and the id and the text say the same. */
TEST_F(OptionButtonTest, RemovalsAndIdChangesKeepTheSelectionOnItsRow) {
	Ref<ImageTexture> icon = menu_texture(5, 5);
	struct Step {
		char op; // 'r' remove_item, 'i' set_item_ID of the row to the value, 's' select
		int row;
		int value;
	};
	const struct {
		const char *name;
		int selected_first;
		std::vector<Step> steps;
		int selected, id;
		const char *text;
		bool icon;
	} rows[] = {
		{ "the selected last row, then the row before it", 2, { { 'r', 2, 0 }, { 'r', 1, 0 } }, -1, 0, "", false },
		{ "a row before the selected one", 2, { { 'r', 0, 0 } }, 1, 12, "r2", false },
		{ "a row after the selected one", 0, { { 'r', 1, 0 } }, 0, 10, "r0", false },
		{ "the selected first row", 0, { { 'r', 0, 0 } }, -1, 0, "", false },
		{ "the selected row with an icon", 1, { { 'r', 1, 0 } }, -1, 0, "", false },
		{ "the selected row renumbered", 1, { { 'i', 1, 7 } }, 1, 7, "r1", true },
		{ "a row before it renumbered, then removed", 2, { { 'i', 0, 12 }, { 'r', 0, 0 } }, 1, 12, "r2", false },
		{ "both rows before it removed, then a new choice", 2, { { 'r', 0, 0 }, { 'r', 0, 0 }, { 's', 0, 0 } }, 0, 12, "r2", false },
		{ "no row left", 0, { { 'r', 0, 0 }, { 'r', 0, 0 }, { 'r', 0, 0 } }, -1, 0, "", false },
		{ "an index out of range", 1, { { 'r', 3, 0 } }, 1, 11, "r1", true },
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.name);
		// clear() leaves the last icon on the button, but adding "r0" selects it and replaces that
		// icon with none, so no table row sees the icon of the one before.
		option->clear();
		option->add_item("r0", 10);
		option->add_icon_item(icon, "r1", 11);
		option->add_item("r2", 12);
		option->select(r.selected_first);
		ReportCapture reports;
		for (const Step &s : r.steps) {
			if (s.op == 'r')
				option->remove_item(s.row);
			else if (s.op == 'i')
				option->set_item_ID(s.row, s.value);
			else
				option->select(s.row);
		}
		EXPECT_EQ(option->get_selected(), r.selected);
		EXPECT_EQ(option->get_selected_ID(), r.id);
		EXPECT_EQ(option->get_text(), r.text);
		EXPECT_EQ(option->get_icon().is_valid(), r.icon);
		// With no selection there is no row whose check could be asked for.
		if (r.selected >= 0) {
			EXPECT_TRUE(option->get_popup()->is_item_checked(r.selected));
		}
		// Only the refused index reports (the menu's report).
		if (r.steps.back().row >= 3) {
			EXPECT_EQ(reports.last().error, "Index p_idx out of size (items.size()).");
		} else {
			EXPECT_TRUE(reports.empty()) << reports.last().error;
		}
	}
	EXPECT_TRUE(pressed().empty());
}

TEST_F(OptionButtonTest, FiveValueRowsRoundTripAndTheArrowIsDrawnAndCounted) {
	option->add_icon_item(menu_texture(5, 5), "A", 3);
	option->add_item("B", 4);
	option->set_item_disabled(1, true);
	option->set_item_metadata(1, 9);
	const Array a = option->get("items");
	ASSERT_EQ(a.size(), 10);
	OptionButton *copy = memnew(OptionButton);
	root()->add_child(copy);
	copy->set("items", a);
	ASSERT_EQ(copy->get_item_count(), 2);
	EXPECT_EQ(copy->get_selected(), 0);
	EXPECT_EQ(copy->get_item_icon(0), option->get_item_icon(0));
	EXPECT_EQ(copy->get_item_ID(1), 4);
	EXPECT_TRUE(copy->is_item_disabled(1));
	EXPECT_EQ(copy->get_item_metadata(1), Variant(9));
	ReportCapture reports;
	// 7 % 5 leaves 2, so the array is refused before the rows already there are touched: the count
	// stays 2.
	Array seven;
	for (int i = 0; i < 7; i++)
		seven.push_back(i);
	copy->set("items", seven);
	EXPECT_EQ(reports.last().error, "Condition ' p_items.size() % 5 ' is true.");
	EXPECT_EQ(copy->get_item_count(), 2);

	// The arrow: right-aligned less "arrow_margin", centred down; its width widens the minimum.
	Ref<ImageTexture> arrow = menu_texture(12, 8);
	option->add_icon_override("arrow", arrow);
	option->add_constant_override("arrow_margin", 3);
	// The qualified name switches off virtual dispatch and gives the plain button's minimum. The
	// call through Control is virtual and must add the arrow's 12 to the width, without the margin
	// and without more height.
	const Size2 without = static_cast<Button *>(option)->Button::get_minimum_size();
	EXPECT_EQ(static_cast<Control *>(option)->get_minimum_size(), without + Size2(12, 0));
	bool drew_arrow = false;
	// Earlier drawing is forgotten, so a match below can only come from this one notification.
	s->clear_calls();
	option->notification(CanvasItem::NOTIFICATION_DRAW);
	for (const RecordedCall &c : s->visual.rec.calls)
		if (c.name == "canvas_item_add_texture_rect" && RID(c.args[2]) == arrow->get_rid())
			drew_arrow = Rect2(c.args[1]) == Rect2(100 - 12 - 3, 6, 12, 8);
	EXPECT_TRUE(drew_arrow);
}

TEST_F(OptionButtonTest, BothButtonsRowsTravelInTextAndBinaryScenes) {
	TempFolder tmp("tarvo-menu-scene");
	tmp.make_dir("project");
	TestGlobals globals(tmp.str("project"));
	Control *scene = memnew(Control);
	scene->set_name("Main");
	MenuButton *mb = memnew(MenuButton);
	mb->set_name("Menu");
	scene->add_child(mb);
	// Packing takes only nodes owned by the scene's root, so without an owner the button would be
	// missing from the file. The owner must be an ancestor, which is why add_child() comes first.
	mb->set_owner(scene);
	mb->get_popup()->add_check_item("Wrap", 5, KEY_MASK_CTRL | KEY_W);
	mb->get_popup()->set_item_checked(0, true);
	mb->get_popup()->add_separator();
	mb->get_popup()->add_submenu_item("More", "../../Sub", 6);
	mb->get_popup()->set_item_metadata(2, Vector2(3, 4));
	OptionButton *ob = memnew(OptionButton);
	ob->set_name("Choice");
	scene->add_child(ob);
	ob->set_owner(scene);
	ob->add_item("One", 1);
	ob->add_item("Two", 2);
	ob->add_item("Three", 3);
	ob->set_item_disabled(2, true);
	// Row 1 and not row 0, because loading the rows selects row 0 anyway and would hide a lost
	// selection.
	ob->select(1);
	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(scene), OK);
	ASSERT_EQ(ResourceSaver::save("res://menus.tscn", packed), OK);
	ASSERT_EQ(ResourceSaver::save("res://menus.scn", packed), OK);
	for (const char *path : { "res://menus.tscn", "res://menus.scn" }) {
		SCOPED_TRACE(path);
		ReportCapture reports;
		Ref<PackedScene> loaded = ResourceLoader::load(path, "", true);
		// The last argument bypasses the resource cache, so the file itself is read.
		ASSERT_TRUE(loaded.is_valid());
		Node *made = loaded->instance(false);
		ASSERT_NE(made, nullptr);
		MenuButton *m2 = made->get_node(NodePath("Menu"))->cast_to<MenuButton>();
		OptionButton *o2 = made->get_node(NodePath("Choice"))->cast_to<OptionButton>();
		ASSERT_TRUE(m2 && o2);
		EXPECT_TRUE(same_values(m2->get("items"), mb->get("items")));
		EXPECT_EQ(m2->get_popup()->get_item_metadata(2), Variant(Vector2(3, 4)));
		EXPECT_TRUE(same_values(o2->get("items"), ob->get("items")));
		// This also depends on order: "items" has to be set before "selected", as an index beyond
		// the rows present is dropped without a report.
		EXPECT_EQ(o2->get_selected(), 1) << "the stored selection names a loaded row";
		EXPECT_EQ(o2->get_text(), "Two");
		EXPECT_EQ(made->get_child_count(), 2) << "the inner menus are not stored as nodes";
		EXPECT_TRUE(reports.empty()) << reports.last().error;
		memdelete(made);
	}
	memdelete(scene);
}

} // namespace

/* Rows added and removed, ids set, checks meddled with through the menu,
 * and rows selected by index and chosen by id, at random over a few hundred
 * rows, against a plain vector: the selected row is the only checked one
 * after each selection, a removal keeps the selection on its row or leaves
 * none, and a choice reports the new index once. */
TEST_F(OptionButtonTest, SelectionsMatchAPlainModel) {
	PopupMenu *pm = option->get_popup();
	struct Row {
		int id;
		bool checked;
		std::string text;
	};
	// The model mirrors the rows by index. The shown text is kept apart from them, as it must be
	// empty once the selected row is removed.
	std::vector<Row> model;
	int selected = -1;
	std::string text;
	std::vector<std::string> reported;
	// A fixed seed makes each run the same, so a failure can be repeated.
	std::mt19937 rng(31);
	// Needs at least one row, since a modulo by zero is undefined. The removal below keeps to this
	// by never taking the last row.
	auto any_row = [&] { return int(rng() % model.size()); };
	auto select = [&](int p_idx, bool p_emit) {
		// Selecting the selected row again does nothing at all: no report, and checks changed
		// through the menu stay as they are. Only a real change of row clears every check.
		if (p_idx < 0 || p_idx == selected)
			return;
		for (Row &r : model)
			r.checked = false;
		model[p_idx].checked = true;
		selected = p_idx;
		text = model[p_idx].text;
		if (p_emit)
			reported.push_back("selected:" + std::to_string(p_idx));
	};
	auto add = [&] {
		// Ids run from -1 to 38, so 300 rows are bound to share some, and which of several equal
		// ids is found matters.
		const int id = int(rng() % 40) - 1;
		const std::string t = "row " + std::to_string(model.size());
		option->add_item(t.c_str(), id);
		model.push_back({ id, false, t });
		if (model.size() == 1)
			select(0, false);
	};
	for (int i = 0; i < 300; i++)
		add();
	const std::vector<ModelOp> ops = {
		{ "add", 2, add },
		{ "remove", 1, [&] {
		     if (model.size() < 2)
			     return;
		     const int k = any_row();
		     option->remove_item(k);
		     model.erase(model.begin() + k);
		     // With row 5 selected, removing row 2 leaves it at 4. With none selected (-1) neither
		     // branch applies, as k is at least 0.
		     if (k < selected) {
			     selected--;
		     } else if (k == selected) {
			     selected = -1;
			     text = "";
		     }
		 } },
		{ "set an id", 2, [&] {
		     const int k = any_row();
		     const int id = int(rng() % 40) - 1;
		     option->set_item_ID(k, id);
		     model[k].id = id;
		 } },
		{ "check through the menu", 2, [&] {
		     const int k = any_row();
		     const bool on = rng() % 2;
		     // This goes past the option button, so a row may be checked without being selected,
		     // or selected without being checked, until the next change of selection.
		     pm->set_item_checked(k, on);
		     model[k].checked = on;
		 } },
		{ "select", 5, [&] {
		     const int k = any_row();
		     option->select(k);
		     select(k, false);
		 } },
		{ "choose by id or index", 4, [&] {
		     const int value = int(rng() % 60) - 1;
		     int k = -1;
		     // The search stops at the first row with the id. Values from 39 to 58 are no row's
		     // id, so they reach the index rule below; -1 can match an id but is never an index.
		     for (size_t i = 0; i < model.size() && k < 0; i++)
			     if (model[i].id == value)
				     k = int(i);
		     if (k < 0 && value >= 0 && value < int(model.size()))
			     k = value;
		     if (k < 0)
			     return; // refused with a report: tested above
		     option->call("_selected", value);
		     select(k, true);
		 } },
	};
	run_model_ops(rng, ops, 800, [&] {
		ASSERT_EQ(option->get_selected(), selected);
		ASSERT_EQ(option->get_selected_ID(), selected < 0 ? 0 : model[selected].id);
		ASSERT_EQ(std::string(option->get_text().utf8().get_data()), text);
		ASSERT_EQ(pressed(), reported);
		// pressed() has just emptied the real log, so the expected one is emptied with it and each
		// check compares only the reports since the last.
		reported.clear();
		for (size_t i = 0; i < model.size(); i++)
			ASSERT_EQ(pm->is_item_checked(int(i)), model[i].checked) << "row " << i;
	});
}
