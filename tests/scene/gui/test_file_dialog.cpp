// The file dialog over a project folder (res://) and a user-data folder
// (user://) made in the test's own temporary folder, each holding files, a
// hidden file, a hidden folder and subfolders, with a file "x" beside them
// outside both roots. The tree is driven through its model and by emitting
// its signals as its input would. Typed names that leave a view's root must
// never reach that file; the host file-system view joins them as typed.
#include "scene/gui/file_dialog.h"

#include <string>
#include <vector>

#include "core/os/keyboard.h"
#include "scene/gui/button.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/option_button.h"
#include "scene/gui/tree.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/support/report_capture.h"

// Failures show the texts, not their bytes.
static void PrintTo(const String &p_text, std::ostream *p_out) {
	*p_out << '"' << p_text.utf8().get_data() << '"';
}

namespace {

// Whole listings and signal logs are compared as one value, so a failure prints both complete
// lists and a wrong order fails like a wrong name.
typedef std::vector<std::string> Strings;

// The bytes are copied into the returned std::string before the temporary from utf8() dies, so the
// result may be kept, as the log does.
std::string str(const String &p_text) {
	return p_text.utf8().get_data();
}

/* Records the dialog's three selection signals as "signal:path". */
class FileDialogLog : public Object {
	// Makes the class known to the object system by name, which the string-named connections in
	// listen() depend on.
	OBJ_TYPE(FileDialogLog, Object);

public:
	Strings entries;
	void _on_file(const String &p_path) { entries.push_back("file:" + str(p_path)); }
	void _on_dir(const String &p_path) { entries.push_back("dir:" + str(p_path)); }
	// One emission becomes one entry, with the paths joined by commas in the array's order: two
	// paths p and q log as "files:p,q", and an empty array would still log "files:". A test can
	// thus tell one signal with two paths from two signals.
	void _on_files(const Vector<String> &p_paths) {
		std::string all = "files:";
		for (int i = 0; i < p_paths.size(); i++)
			all += (i ? "," : "") + str(p_paths[i]);
		entries.push_back(all);
	}
	// The handlers are named as strings, so each of them has to be bound in _bind_methods() under
	// exactly that name. A renamed handler would still compile and simply log nothing.
	void listen(FileDialog *p_dialog) {
		p_dialog->connect("file_selected", this, "_on_file");
		p_dialog->connect("dir_selected", this, "_on_dir");
		p_dialog->connect("files_selected", this, "_on_files");
	}

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("_on_file", &FileDialogLog::_on_file);
		ObjectTypeDB::bind_method("_on_dir", &FileDialogLog::_on_dir);
		ObjectTypeDB::bind_method("_on_files", &FileDialogLog::_on_files);
	}
};

class FileDialogTest : public ControlTest {
protected:
	// Declared before the other members so that it is destroyed after them: the folder is still
	// there while the path overrides that point into it go away.
	TempFolder tmp{ "tarvo-file-dialog" };
	std::unique_ptr<TestGlobals> globals;
	std::unique_ptr<DataDirOverride> data_dir;
	FileDialogLog *chosen = nullptr;

	// The folders come first because "sub/inner.png" is written into one of them. The names mix
	// upper and lower case on purpose: byte order would put "Zed" before "a" and "B.PNG" before
	// "a.png", while the listings expect a, sub, Zed and a.png, B.PNG.
	void fill(const std::string &p_root) {
		tmp.make_dir(p_root);
		for (const char *dir : { "sub", "Zed", "a", ".hdir" })
			tmp.make_dir(p_root + "/" + dir);
		for (const char *file : { "c.txt", "B.PNG", "a.png", ".hidden.png", "sub/inner.png", "readme" })
			tmp.write(p_root + "/" + file, "x");
	}
	// The type is registered before the log object is made and connected. Both roots are filled
	// before the overrides are set, so a dialog never meets a half-built folder.
	void SetUp() override {
		ControlTest::SetUp();
		ObjectTypeDB::register_type<FileDialogLog>();
		fill("project");
		fill("data");
		// Lies one level above both roots, which is where "../x" typed at either root would lead.
		// Its text is read back at the end of the typed-name test.
		tmp.write("x", "outside");
		globals.reset(new TestGlobals(tmp.str("project")));
		data_dir.reset(new DataDirOverride(tmp.str("data")));
		chosen = memnew(FileDialogLog);
	}
	// Undoes SetUp() in reverse. The tests have freed their dialogs by now, so nothing still emits
	// into the log when it is deleted.
	void TearDown() override {
		memdelete(chosen);
		data_dir.reset();
		globals.reset();
		ControlTest::TearDown();
	}

	/* A shown dialog of that access and mode, logged. */
	FileDialog *open(int p_access, int p_mode) {
		// Access and mode are set before the popup because the list is built when the dialog is
		// shown. The log is connected before showing too, so no selection can be missed. The
		// caller owns the result and must memdelete it.
		FileDialog *d = memnew(FileDialog);
		root()->add_child(d);
		d->set_access(p_access);
		d->set_mode(p_mode);
		chosen->listen(d);
		d->popup_centered(Size2(380, 280));
		return d;
	}
	// Reads just the top level of the tree, in display order. A dialog that has not been shown may
	// have no root item yet, which counts as an empty listing.
	static Strings listing(FileDialog *p_dialog) {
		Strings names;
		TreeItem *root = p_dialog->get_tree_control()->get_root();
		for (TreeItem *ti = root ? root->get_children() : nullptr; ti; ti = ti->get_next())
			names.push_back(str(ti->get_text(0)));
		return names;
	}
	// The text must match exactly, including the slash that folders carry: "sub/", not "sub". It
	// needs a dialog that has already listed, since the root item is used unchecked, and the
	// callers use the result at once, so it is meant for names that must be present.
	static TreeItem *item(FileDialog *p_dialog, const char *p_text) {
		TreeItem *root = p_dialog->get_tree_control()->get_root();
		for (TreeItem *ti = root->get_children(); ti; ti = ti->get_next())
			if (ti->get_text(0) == p_text)
				return ti;
		ADD_FAILURE() << "no item " << p_text;
		return nullptr;
	}
	// Keeps the picker's own order, so a position in the result is also the index to pass to
	// select().
	static Strings items(OptionButton *p_picker) {
		Strings texts;
		for (int i = 0; i < p_picker->get_item_count(); i++)
			texts.push_back(str(p_picker->get_item_text(i)));
		return texts;
	}
	/* Enter in a field, as the line edit reports it. */
	static void enter(LineEdit *p_field, const String &p_text) {
		// The field and the signal carry the same text, as after real typing, so it makes no
		// difference whether a handler reads its argument or the field.
		p_field->set_text(p_text);
		p_field->emit_signal("text_entered", p_text);
	}
	/* A double click on an item, as the tree reports it. */
	void activate(FileDialog *p_dialog, const char *p_text) {
		// The item is selected first because the activation signal carries no item; the dialog has
		// to ask the tree. flush() then runs what the signals deferred, so the checks that follow
		// see the finished state. The item is looked up anew on each call, since entering a folder
		// lists again.
		item(p_dialog, p_text)->select(0);
		p_dialog->get_tree_control()->emit_signal("item_activated");
		flush();
	}
};

} // namespace

// The defaults are read before any setter is called, because set_mode() changes the button text
// and the title that the first checks look at.
TEST_F(FileDialogTest, ANewDialogSavesIntoTheResourcesWithoutFilters) {
	FileDialog *d = memnew(FileDialog);
	root()->add_child(d);
	EXPECT_EQ(d->get_mode(), FileDialog::MODE_SAVE_FILE);
	EXPECT_EQ(d->get_title(), String("Save a File"));
	EXPECT_EQ(d->get_ok()->get_text(), String("OK")) << "the constructor sets only the title";
	EXPECT_EQ(d->get_access(), FileDialog::ACCESS_RESOURCES);
	EXPECT_EQ(d->get_filters().size(), 0);
	EXPECT_EQ(items(d->get_filter_picker()), Strings({ "All Files (*)" }));
	EXPECT_EQ(str(d->get_current_dir()), "res://");
	EXPECT_FALSE(d->get_hide_on_ok());
	// Nothing has been listed yet; the stale flag is what makes the first showing build the list.
	EXPECT_TRUE(d->is_list_stale());
	EXPECT_TRUE(d->get_drive_picker()->is_hidden());
	// Plain numbers are compared here instead of the enumerators, so renumbering the enums, which
	// would change the meaning of stored values, fails the test.
	EXPECT_EQ(d->get("mode"), Variant(4));
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("FileDialog", "ACCESS_FILESYSTEM"), 2);
	{
		// The capture lives in its own block and ends with it. The index 3 is the first one past
		// the valid 0 to 2, so it tests the exact boundary: one report, and the old access stays.
		ReportCapture reports;
		d->set_access(3);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Index p_access out of size (3).");
		EXPECT_EQ(d->get_access(), FileDialog::ACCESS_RESOURCES);
	}
	// The order of the rows matters. The last one sets 9, which is no mode: the number is stored,
	// but button, title and select mode stay as the save row before it left them. Moved elsewhere,
	// it would expect the wrong texts.
	const struct {
		int mode;
		const char *ok;
		const char *title;
		bool make_folder;
		int select_mode;
	} modes[] = {
		{ FileDialog::MODE_OPEN_FILE, "Open", "Open a File", false, Tree::SELECT_SINGLE },
		{ FileDialog::MODE_OPEN_FILES, "Open", "Open File(s)", false, Tree::SELECT_MULTI },
		{ FileDialog::MODE_OPEN_DIR, "Open", "Open a Directory", true, Tree::SELECT_SINGLE },
		{ FileDialog::MODE_OPEN_ANY, "Open", "Open a File or Directory", true, Tree::SELECT_SINGLE },
		{ FileDialog::MODE_SAVE_FILE, "Save", "Save a File", true, Tree::SELECT_SINGLE },
		{ 9, "Save", "Save a File", true, Tree::SELECT_SINGLE }, // stored; texts stay
	};
	// One dialog goes through the whole table, so each row also checks that the state of the
	// previous mode was replaced, such as the make-folder button hidden by the open modes and
	// shown again.
	for (const auto &row : modes) {
		SCOPED_TRACE(row.mode);
		d->set_mode(row.mode);
		EXPECT_EQ(d->get_mode(), row.mode);
		EXPECT_EQ(d->get_ok()->get_text(), String(row.ok));
		EXPECT_EQ(d->get_title(), String(row.title));
		EXPECT_EQ(!d->get_make_folder_button()->is_hidden(), row.make_folder);
		EXPECT_EQ(d->get_tree_control()->get_select_mode(), row.select_mode);
	}
	memdelete(d);

	// Registered without a creator: the type is known by name but can't be instanced by name,
	// while C++ code can still make one with memnew, as here.
	LineEditFileChooser *chooser = memnew(LineEditFileChooser);
	EXPECT_TRUE(ObjectTypeDB::type_exists("LineEditFileChooser"));
	EXPECT_FALSE(ObjectTypeDB::can_instance("LineEditFileChooser"));
	EXPECT_EQ(chooser->get_button()->get_text(), String(" .. "));
	memdelete(chooser);
}

// A filter is "patterns ; description". With a single filter the picker holds it and "All Files
// (*)". From two on, an "All Recognized" item comes first and shifts the filters by one. That item
// names at most five patterns: seven filters give "*.a" to "*.e" and then "...".
TEST_F(FileDialogTest, TheFilterListNamesEachFilterAndAllOfThem) {
	const struct {
		const char *what;
		std::vector<const char *> filters;
		Strings items;
	} rows[] = {
		{ "one with a description", { "*.png ; PNG Images" }, { "PNG Images ( *.png )", "All Files (*)" } },
		{ "two without", { "*.png", "*.jpg" }, { "All Recognized ( *.png,*.jpg )", "( *.png )", "( *.jpg )", "All Files (*)" } },
		{ "seven", { "*.a", "*.b", "*.c", "*.d", "*.e", "*.f", "*.g" }, { "All Recognized ( *.a,*.b,*.c,*.d,*.e, ... )", "( *.a )", "( *.b )", "( *.c )", "( *.d )", "( *.e )", "( *.f )", "( *.g )", "All Files (*)" } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		FileDialog *d = memnew(FileDialog);
		for (const char *f : row.filters)
			d->add_filter(f);
		EXPECT_EQ(items(d->get_filter_picker()), row.items);
		EXPECT_EQ(d->get_filter_picker()->get_selected(), 0);
		// Index 1 exists in each row, since even one filter gives two items. Moving off item 0
		// first is what makes the check after add_filter() mean something.
		d->get_filter_picker()->select(1);
		d->add_filter("*.z");
		EXPECT_EQ(d->get_filter_picker()->get_selected(), 0) << "a change selects the first item again";
		memdelete(d);
	}
}

// Covers what decides a listing: "./" and "../" first, then folders, then files, each group sorted
// without regard to case. Filters drop files but not folders, so "sub/" stays under "*.png". A
// filter may hold several patterns, and one without a wildcard, such as "readme", matches that
// name.
TEST_F(FileDialogTest, TheListingPutsDirectoriesFirstAndFiltersFiles) {
	const struct {
		const char *what;
		int mode;
		std::vector<const char *> filters;
		// An index into the picker, not into the filters column. With two filters, 0 is "All
		// Recognized" and 2 the second filter; with one filter, 0 is that filter and 1 is "All
		// Files (*)".
		int filter;
		bool hidden;
		Strings listed;
	} rows[] = {
		{ "all files", FileDialog::MODE_OPEN_FILE, {}, 0, false, { "./", "../", "a/", "sub/", "Zed/", "a.png", "B.PNG", "c.txt", "readme" } },
		{ "hidden too", FileDialog::MODE_OPEN_FILE, {}, 0, true, { "./", "../", ".hdir/", "a/", "sub/", "Zed/", ".hidden.png", "a.png", "B.PNG", "c.txt", "readme" } },
		{ "one pattern, any case", FileDialog::MODE_OPEN_FILE, { "*.png" }, 0, false, { "./", "../", "a/", "sub/", "Zed/", "a.png", "B.PNG" } },
		{ "all recognized", FileDialog::MODE_SAVE_FILE, { "*.txt", "*.png, readme" }, 0, false, { "./", "../", "a/", "sub/", "Zed/", "a.png", "B.PNG", "c.txt", "readme" } },
		{ "the second of two", FileDialog::MODE_SAVE_FILE, { "*.txt", "*.png, readme" }, 2, false, { "./", "../", "a/", "sub/", "Zed/", "a.png", "B.PNG", "readme" } },
		{ "all files picked", FileDialog::MODE_OPEN_FILES, { "*.txt" }, 1, false, { "./", "../", "a/", "sub/", "Zed/", "a.png", "B.PNG", "c.txt", "readme" } },
		{ "directories", FileDialog::MODE_OPEN_DIR, { "*.txt" }, 0, false, { "./", "../", "a/", "sub/", "Zed/", "c.txt" } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		FileDialog *d = memnew(FileDialog);
		root()->add_child(d);
		d->set_access(FileDialog::ACCESS_USERDATA);
		d->set_mode(row.mode);
		for (const char *f : row.filters)
			d->add_filter(f);
		d->set_show_hidden_files(row.hidden);
		// Set before the dialog is shown, so that the first listing already has a current file to
		// look for and select.
		d->set_current_file("c.txt");
		EXPECT_TRUE(listing(d).empty()) << "a hidden dialog lists at its next showing";
		d->popup_centered(Size2(380, 280));
		// The popup has listed with the first filter. The pick is then made as a user's would be:
		// the index moves and the signal reports it. For "the second of two" this has to drop
		// c.txt from a list that already held it.
		d->get_filter_picker()->select(row.filter);
		d->get_filter_picker()->emit_signal("item_selected", row.filter);
		EXPECT_EQ(listing(d), row.listed);
		EXPECT_TRUE(item(d, "./")->is_selected(0)) << "the first item is selected";
		// Searched by hand because item() records a failure when the name is absent, and c.txt is
		// rightly missing from the rows whose filter excludes it.
		TreeItem *c = nullptr;
		for (TreeItem *ti = d->get_tree_control()->get_root()->get_children(); ti; ti = ti->get_next())
			if (ti->get_text(0) == "c.txt")
				c = ti;
		if (c) {
			// The metadata holds the bare name and whether it is a folder. The shown text differs
			// from it for folders: "sub/" on screen, "sub" in the metadata.
			const Dictionary meta = c->get_metadata(0);
			EXPECT_EQ(meta["name"], Variant("c.txt"));
			EXPECT_EQ(meta["dir"], Variant(false));
			// The directory mode still shows files, for orientation, but they can't be selected
			// there.
			EXPECT_EQ(c->is_selectable(0), row.mode != FileDialog::MODE_OPEN_DIR);
			// The current file is selected, and so is the first item after it,
			// which in a single selection takes it over.
			EXPECT_EQ(c->is_selected(0), row.mode == FileDialog::MODE_OPEN_FILES);
		}
		const Dictionary sub = item(d, "sub/")->get_metadata(0);
		EXPECT_EQ(sub["name"], Variant("sub"));
		EXPECT_EQ(sub["dir"], Variant(true));
		memdelete(d);
	}
}

TEST_F(FileDialogTest, DirectoriesChangeByDoubleClickAndTypedPath) {
	FileDialog *d = open(FileDialog::ACCESS_USERDATA, FileDialog::MODE_OPEN_FILE);
	// Gives the name field something to lose, so the check after entering the folder can tell
	// emptied from never filled.
	d->get_file_name_edit()->set_text("a.png");
	activate(d, "sub/");
	EXPECT_EQ(d->get_current_dir(), String("user://sub"));
	EXPECT_EQ(d->get_current_file(), String()) << "the open modes empty the name";
	EXPECT_EQ(listing(d), Strings({ "./", "../", "inner.png" }));

	activate(d, "../");
	EXPECT_EQ(d->get_current_dir(), String("user://"));
	activate(d, "../");
	EXPECT_EQ(d->get_current_dir(), String("user://")) << "the root has nothing above it";

	enter(d->get_path_edit(), "Zed");
	EXPECT_EQ(d->get_current_dir(), String("user://Zed"));
	// The fixture puts nothing into Zed, so just the two navigation items remain.
	EXPECT_EQ(listing(d), Strings({ "./", "../" }));
	enter(d->get_path_edit(), "missing");
	EXPECT_EQ(d->get_current_dir(), String("user://Zed")) << "unreported; the field shows where it stayed";
	enter(d->get_path_edit(), "user://sub");
	EXPECT_EQ(d->get_current_dir(), String("user://sub"));

	// A file item: the deferred selection names it, activation opens it.
	item(d, "inner.png")->select(0);
	d->get_tree_control()->emit_signal("cell_selected");
	EXPECT_EQ(d->get_current_file(), String()) << "deferred";
	flush();
	EXPECT_EQ(d->get_current_file(), String("inner.png"));
	// Activating a file does the work of OK: the full path is sent and the dialog hides.
	activate(d, "inner.png");
	EXPECT_EQ(chosen->entries, Strings({ "file:user://sub/inner.png" }));
	EXPECT_FALSE(d->is_visible());
	memdelete(d);

	// A second dialog is needed because the first is hidden and freed, and because keeping the
	// typed name is particular to the save mode.
	FileDialog *save = open(FileDialog::ACCESS_USERDATA, FileDialog::MODE_SAVE_FILE);
	save->get_file_name_edit()->set_text("kept.png");
	activate(save, "sub/");
	EXPECT_EQ(save->get_current_file(), String("kept.png")) << "the save mode keeps the name";
	memdelete(save);
}

TEST_F(FileDialogTest, TheOpenModesChooseFilesAndDirectories) {
	const struct {
		const char *what;
		int mode;
		const char *typed;
		const char *selected; // tree item selected before OK, or null
		Strings log;
	} rows[] = {
		{ "an existing file", FileDialog::MODE_OPEN_FILE, "c.txt", nullptr, { "file:user://c.txt" } },
		{ "a missing file", FileDialog::MODE_OPEN_FILE, "nothing.txt", nullptr, {} },
		{ "any: a file", FileDialog::MODE_OPEN_ANY, "c.txt", nullptr, { "file:user://c.txt" } },
		{ "any: no such file", FileDialog::MODE_OPEN_ANY, "nothing", "./", { "dir:user://" } },
		{ "any: a directory item", FileDialog::MODE_OPEN_ANY, "nothing", "sub/", { "dir:user://sub" } },
		{ "directory: the current one", FileDialog::MODE_OPEN_DIR, "", "./", { "dir:user://" } },
		{ "directory: an item", FileDialog::MODE_OPEN_DIR, "c.txt", "Zed/", { "dir:user://Zed" } },
		{ "many: none", FileDialog::MODE_OPEN_FILES, "", nullptr, {} },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		// The log is shared by all rows of the table, so it is emptied before each one.
		chosen->entries.clear();
		FileDialog *d = open(FileDialog::ACCESS_USERDATA, row.mode);
		// The listing selects its first item, and in the multiple selection that alone would count
		// as a choice; the row for "none" needs it gone.
		if (row.mode == FileDialog::MODE_OPEN_FILES)
			item(d, "./")->deselect(0);
		if (row.selected)
			item(d, row.selected)->select(0);
		// Enter in the name field acts as OK, so the item has to be selected before this line.
		enter(d->get_file_name_edit(), row.typed);
		EXPECT_EQ(chosen->entries, row.log);
		EXPECT_EQ(d->is_visible(), row.log.empty()) << "it hides after a choice only";
		memdelete(d);
	}
}

TEST_F(FileDialogTest, ManyFilesComeFromTheTreesSelectionInOrder) {
	FileDialog *d = open(FileDialog::ACCESS_USERDATA, FileDialog::MODE_OPEN_FILES);
	ASSERT_TRUE(item(d, "./")->is_selected(0)) << "the listing selects the first item";
	item(d, "c.txt")->select(0);
	item(d, "a.png")->select(0);
	item(d, "sub/")->select(0);
	item(d, "../")->select(0); // names nothing inside the view at its root: left out
	d->get_ok()->emit_signal("pressed");
	EXPECT_EQ(chosen->entries, Strings({ "files:user://,user://sub/,user://a.png,user://c.txt" }));
	EXPECT_FALSE(d->is_visible());
	memdelete(d);
}

// With a single filter chosen, a name that fits none of its patterns gets the first pattern's
// extension: "a.txt" under "*.png, *.jpg" becomes "a.txt.png". The match heeds case, unlike the
// listing, so "A.PNG" becomes "A.PNG.png". "All Recognized" has no one extension to add and shows
// the error instead. The existence check uses the completed name: "a" becomes "a.png", which is
// there.
TEST_F(FileDialogTest, SavingCompletesTheExtensionAndAsksBeforeOverwriting) {
	const struct {
		const char *what;
		std::vector<const char *> filters;
		int filter;
		const char *typed;
		Strings log;
		// What the name field holds after OK. A completed extension is written back even when no
		// path is sent yet, as when "a" becomes "a.png" and the overwrite question opens.
		const char *name_after;
		bool extension_error;
		bool overwrite;
	} rows[] = {
		{ "a new name, all files", {}, 0, "new.bin", { "file:user://new.bin" }, "new.bin", false, false },
		{ "the extension appended, case-sensitive", { "*.png" }, 0, "A.PNG", { "file:user://A.PNG.png" }, "A.PNG.png", false, false },
		{ "the first pattern's extension", { "*.png, *.jpg" }, 0, "a.txt", { "file:user://a.txt.png" }, "a.txt.png", false, false },
		{ "a matching name", { "*.png, *.jpg" }, 0, "n.jpg", { "file:user://n.jpg" }, "n.jpg", false, false },
		{ "all recognized, no match", { "*.png", "*.jpg" }, 0, "A.PNG", {}, "A.PNG", true, false },
		{ "all recognized, a match", { "*.png", "*.jpg" }, 0, "n.jpg", { "file:user://n.jpg" }, "n.jpg", false, false },
		{ "a filter without patterns", { ";Nothing" }, 0, "n.jpg", {}, "n.jpg", true, false },
		{ "an existing file", { "*.png" }, 0, "a", {}, "a.png", false, true },
		{ "an existing file, all files", { "*.png" }, 1, "c.txt", {}, "c.txt", false, true },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		chosen->entries.clear();
		FileDialog *d = open(FileDialog::ACCESS_USERDATA, FileDialog::MODE_SAVE_FILE);
		for (const char *f : row.filters)
			d->add_filter(f);
		// No signal is emitted here: saving reads the picker's index when OK is pressed, so moving
		// it is enough.
		d->get_filter_picker()->select(row.filter);
		enter(d->get_file_name_edit(), row.typed);
		EXPECT_EQ(chosen->entries, row.log);
		EXPECT_EQ(d->get_current_file(), String(row.name_after));
		EXPECT_EQ(d->get_extension_error()->is_visible(), row.extension_error);
		// The text is there from the start and just the visibility changes, so this holds in the
		// rows without an error as well.
		EXPECT_EQ(d->get_extension_error()->get_text(), String("Must use a valid extension."));
		EXPECT_EQ(d->get_overwrite_confirm()->is_visible(), row.overwrite);
		if (row.overwrite) {
			EXPECT_EQ(d->get_overwrite_confirm()->get_text(), String("File Exists, Overwrite?"));
			EXPECT_TRUE(d->is_visible());
			d->get_overwrite_confirm()->get_ok()->emit_signal("pressed");
			EXPECT_EQ(chosen->entries, Strings({ "file:user://" + std::string(row.name_after) }));
			EXPECT_FALSE(d->is_visible());
		}
		memdelete(d);
	}
}

TEST_F(FileDialogTest, FoldersAreCreatedFromTheNameDialog) {
	FileDialog *d = open(FileDialog::ACCESS_USERDATA, FileDialog::MODE_SAVE_FILE);
	d->get_make_folder_button()->emit_signal("pressed");
	ASSERT_TRUE(d->get_make_folder_dialog()->is_visible());
	EXPECT_EQ(d->get_make_folder_dialog()->get_title(), String("Create Folder"));
	enter(d->get_folder_name_edit(), "made");
	EXPECT_TRUE(tmp.exists("data/made"));
	EXPECT_EQ(d->get_current_dir(), String("user://made"));
	EXPECT_EQ(d->get_folder_name_edit()->get_text(), String());
	EXPECT_FALSE(d->get_make_folder_error()->is_visible());

	d->_make_dir();
	enter(d->get_folder_name_edit(), "../sub"); // exists
	EXPECT_TRUE(d->get_make_folder_error()->is_visible());
	EXPECT_EQ(d->get_make_folder_error()->get_text(), String("Could not create folder."));
	EXPECT_EQ(d->get_folder_name_edit()->get_text(), String()) << "emptied all the same";
	EXPECT_EQ(d->get_current_dir(), String("user://made"));
	memdelete(d);
}

// Each typed name is tried with the OK action of the open, save and
// make-folder paths; "x" beside the roots exists, so a name that escaped
// would be chosen.
TEST_F(FileDialogTest, TypedNamesStayUnderTheViewsRoot) {
	// A full host path to the file beside the roots, used as a typed name.
	const std::string outside = tmp.at("x");
	const struct {
		const char *what;
		int access;
		std::string typed;
		const char *chosen; // the file_selected path in the open mode, or null
	} rows[] = {
		{ "res: up one", FileDialog::ACCESS_RESOURCES, "../x", nullptr },
		{ "res: down and up twice", FileDialog::ACCESS_RESOURCES, "a/../../x", nullptr },
		{ "res: an absolute path", FileDialog::ACCESS_RESOURCES, outside, nullptr },
		{ "res: a back slash", FileDialog::ACCESS_RESOURCES, "..\\x", nullptr },
		{ "res: user data", FileDialog::ACCESS_RESOURCES, "user://c.txt", nullptr },
		{ "res: inside", FileDialog::ACCESS_RESOURCES, "sub/../sub/./inner.png", "res://sub/inner.png" },
		{ "res: its own root", FileDialog::ACCESS_RESOURCES, "res://sub/inner.png", "res://sub/inner.png" },
		{ "user: up one", FileDialog::ACCESS_USERDATA, "../x", nullptr },
		{ "user: down and up twice", FileDialog::ACCESS_USERDATA, "a/../../x", nullptr },
		{ "user: an absolute path", FileDialog::ACCESS_USERDATA, outside, nullptr },
		{ "user: a back slash", FileDialog::ACCESS_USERDATA, "..\\x", nullptr },
		{ "user: inside by a back slash", FileDialog::ACCESS_USERDATA, "sub\\inner.png", "user://sub/inner.png" },
	};
	int made = 0;
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		const String typed = String::utf8(row.typed.c_str());
		const String suffix = "_made" + itos(made++);
		chosen->entries.clear();
		FileDialog *d = open(row.access, FileDialog::MODE_OPEN_FILE);
		enter(d->get_file_name_edit(), typed);
		EXPECT_EQ(chosen->entries, row.chosen ? Strings({ std::string("file:") + row.chosen }) : Strings());
		EXPECT_EQ(d->is_visible(), !row.chosen);
		memdelete(d);

		chosen->entries.clear();
		d = open(row.access, FileDialog::MODE_SAVE_FILE);
		enter(d->get_file_name_edit(), typed);
		// The accepted rows name an existing file, so saving asks before overwriting. The refused
		// ones reuse the extension label as their error, although no filter is set.
		if (row.chosen) {
			EXPECT_TRUE(d->get_overwrite_confirm()->is_visible());
		} else {
			EXPECT_TRUE(d->get_extension_error()->is_visible());
			EXPECT_FALSE(d->get_overwrite_confirm()->is_visible());
		}
		// Pressed in the refused rows too, where the question was never shown: even then no path
		// may come out.
		d->get_overwrite_confirm()->get_ok()->emit_signal("pressed");
		EXPECT_EQ(chosen->entries, row.chosen ? Strings({ std::string("file:") + row.chosen }) : Strings());

		// The same name as a new folder, then as a typed directory.
		d->_make_dir();
		enter(d->get_folder_name_edit(), typed + suffix);
		EXPECT_EQ(d->get_make_folder_error()->is_visible(), !row.chosen);
		// This is where an escaped folder would land. "../x" with the first suffix would make
		// "x_made0" beside the file "x".
		EXPECT_FALSE(tmp.exists(str("x" + suffix)));
		// Both roots are set in turn so that the same lines serve either view. From there "../"
		// must end at a root again, and the check accepts whichever of the two applies.
		d->set_current_dir("res://");
		d->set_current_dir("user://");
		enter(d->get_path_edit(), "../");
		EXPECT_TRUE(d->get_current_dir() == "res://" || d->get_current_dir() == "user://") << str(d->get_current_dir());
		memdelete(d);
	}
	// After all the save attempts the file outside still has its first content.
	EXPECT_EQ(tmp.read("x"), "outside");
}

// This view is not confined to a root, so the typed name is appended to the current folder and
// kept unresolved: "../x" from project gives "project/../x", which exists and is chosen. The row
// "a/../../x" works because the fixture made the folder a. A full path appended to the folder, or
// a name with a back slash in it, matches no file.
TEST_F(FileDialogTest, TheHostViewJoinsTypedNamesAsTheyAre) {
	const struct {
		const char *what;
		std::string typed;
		std::string chosen; // empty: nothing
	} rows[] = {
		{ "up one", "../x", tmp.at("project/../x") },
		{ "down and up twice", "a/../../x", tmp.at("project/a/../../x") },
		{ "an absolute path joined", tmp.at("x"), "" },
		{ "a back slash is a name here", "..\\x", "" },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		chosen->entries.clear();
		FileDialog *d = open(FileDialog::ACCESS_FILESYSTEM, FileDialog::MODE_OPEN_FILE);
		d->set_current_dir(tmp.str("project"));
		// The rows make sense only from this folder, so the row stops here if it was not entered.
		ASSERT_EQ(d->get_current_dir(), tmp.str("project"));
		enter(d->get_file_name_edit(), String::utf8(row.typed.c_str()));
		EXPECT_EQ(chosen->entries, row.chosen.empty() ? Strings() : Strings({ "file:" + row.chosen }));
		memdelete(d);
	}
}

// Ctrl+H toggles hidden files, so after it is once on, an ignored key shows as "still on"; a key
// that got through would turn it off.
TEST_F(FileDialogTest, ShortcutsWorkOnlyWhileTheDialogIsTheTopModal) {
	FileDialog *d = open(FileDialog::ACCESS_USERDATA, FileDialog::MODE_OPEN_FILE);
	InputEvent ctrl_h = probe_key(KEY_H);
	ctrl_h.key.mod.control = true;
	send(probe_key(KEY_H));
	EXPECT_FALSE(d->is_showing_hidden_files()) << "H alone";
	send(ctrl_h);
	EXPECT_TRUE(d->is_showing_hidden_files());
	// The lookup is the real check: item() records a failure if the hidden file was not listed
	// after the toggle.
	EXPECT_EQ(item(d, ".hidden.png")->get_text(0), String(".hidden.png"));

	// Written behind the dialog's back, so the file can appear only if F5 reads the folder again.
	tmp.write("data/late.txt", "x");
	send(probe_key(KEY_F5));
	EXPECT_EQ(item(d, "late.txt")->get_text(0), String("late.txt"));

	d->get_make_folder_dialog()->popup_centered(Size2(250, 80)); // now on top
	send(ctrl_h);
	EXPECT_TRUE(d->is_showing_hidden_files());
	d->get_make_folder_dialog()->hide();
	d->hide();
	send(ctrl_h);
	EXPECT_TRUE(d->is_showing_hidden_files()) << "hidden, it listens to nothing";
	memdelete(d);
}

// The part after the last separator becomes the name and the rest the folder. The name is then
// focused and selected up to its last dot, so typing replaces "inner" (0 to 5) and keeps ".png".
TEST_F(FileDialogTest, SettingAPathSplitsItAtTheLastSeparator) {
	FileDialog *d = open(FileDialog::ACCESS_USERDATA, FileDialog::MODE_SAVE_FILE);
	d->set_current_path("user://sub/inner.png");
	EXPECT_EQ(d->get_current_dir(), String("user://sub"));
	EXPECT_EQ(d->get_current_file(), String("inner.png"));
	EXPECT_TRUE(d->get_file_name_edit()->get_selection().active);
	EXPECT_EQ(d->get_file_name_edit()->get_selection().begin, 0);
	EXPECT_EQ(d->get_file_name_edit()->get_selection().end, 5) << "the name before its last dot";
	EXPECT_TRUE(d->get_file_name_edit()->has_focus());
	EXPECT_EQ(d->get_current_path(), String("user://sub/inner.png"));
	d->set_current_path("user://sub/..\\b.c");
	EXPECT_EQ(d->get_current_dir(), String("user://"));
	EXPECT_EQ(d->get_current_file(), String("b.c"));
	d->set_current_path("");
	EXPECT_EQ(d->get_current_file(), String("b.c"));
	memdelete(d);
}

TEST_F(FileDialogTest, TheChooserFieldTakesWhatTheDialogChooses) {
	LineEditFileChooser *chooser = memnew(LineEditFileChooser);
	root()->add_child(chooser);
	// Connected to the field rather than the dialog, to show that a choice makes the field report
	// it as if it had been typed.
	chooser->get_line_edit()->connect("text_entered", signals, "_on");
	FileDialog *d = chooser->get_file_dialog();
	d->set_access(FileDialog::ACCESS_USERDATA);
	d->set_mode(FileDialog::MODE_OPEN_FILE);
	chooser->get_button()->emit_signal("pressed");
	ASSERT_TRUE(d->is_visible());
	// The fixture's screen is 400 by 300. The position is rounded down, so an odd difference does
	// not leave the dialog on half a pixel.
	EXPECT_EQ(d->get_pos(), ((Size2(400, 300) - d->get_size()) / 2).floor()) << "centred";
	d->get_cancel()->emit_signal("pressed");
	EXPECT_EQ(chooser->get_line_edit()->get_text(), String()) << "a cancel changes nothing";
	EXPECT_TRUE(signals->entries.empty());

	chooser->get_button()->emit_signal("pressed");
	enter(d->get_file_name_edit(), "c.txt");
	EXPECT_EQ(chooser->get_line_edit()->get_text(), String("user://c.txt"));
	EXPECT_EQ(signals->entries, Strings({ "user://c.txt" })) << "the field's own signal, with the path";

	d->set_mode(FileDialog::MODE_OPEN_DIR);
	chooser->get_button()->emit_signal("pressed");
	activate(d, "sub/");
	item(d, "./")->select(0);
	d->get_ok()->emit_signal("pressed");
	EXPECT_EQ(chooser->get_line_edit()->get_text(), String("user://sub"));
	EXPECT_EQ(signals->entries, Strings({ "user://c.txt", "user://sub" }));

	// Many files arrive as one array, which the field takes as its text form.
	d->set_mode(FileDialog::MODE_OPEN_FILES);
	chooser->get_button()->emit_signal("pressed");
	enter(d->get_path_edit(), "user://");
	item(d, "./")->deselect(0);
	item(d, "a.png")->select(0);
	item(d, "c.txt")->select(0);
	d->get_ok()->emit_signal("pressed");
	EXPECT_EQ(chooser->get_line_edit()->get_text(), String("[user://a.png, user://c.txt]"));
	// The dialog was obtained from the chooser and goes with it; freeing it separately would free
	// it twice.
	memdelete(chooser);
}
