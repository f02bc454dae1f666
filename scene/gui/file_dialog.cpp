/* The file dialog: its children and connections, the filter picker and the
 * patterns it selects, the listing into the tree, the OK action per mode and
 * the folder creation; then the file chooser field. The listing is rebuilt
 * through `invalidate`: at once while the dialog is shown, else at the next
 * showing (`list_stale`). */
#include "scene/gui/file_dialog.h"

#include "core/object_type_db.h"
#include "core/os/keyboard.h"
#include "core/sort.h"
#include "scene/gui/button.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/option_button.h"
#include "scene/gui/tool_button.h"
#include "scene/gui/tree.h"

// Lets the user walk folders through a directory handle and hands the chosen file, files or folder
// to listeners by signal. The handle's current directory is the working state: path_edit mirrors
// it, the tree lists it, and _join combines it with a typed or listed name into a full path that
// stays inside the resource or user-data root. The filter picker is read by position, so the code
// that fills it and the code that reads its selection must agree on the item order. OK, Enter in
// the name field and activating a file row all end in _action_pressed, which branches on the mode.
// The chooser at the end wraps such a dialog beside a line edit and copies the picked path into
// it.
FileDialog::GetIconFunc FileDialog::get_icon_func = nullptr;
// Optional hooks, skipped while null. The first runs as the constructor's last step, when all
// children exist; the other runs at the start of the destructor, before the directory handle is
// freed.
FileDialog::RegisterFunc FileDialog::register_func = nullptr;
FileDialog::RegisterFunc FileDialog::unregister_func = nullptr;
// Copied into each dialog by its constructor, so a change reaches only the dialogs created
// afterwards.
bool FileDialog::default_show_hidden_files = false;

namespace {

// Ordering for sort_custom that ignores case, so "alpha" comes before "Beta". Two names differing
// only in case count as equal here, and neither is placed before the other by this test.
struct NoCaseLess {
	bool operator()(const String &p_a, const String &p_b) const { return p_a.nocasecmp_to(p_b) < 0; }
};

/* The trimmed wildcard patterns of one filter string (before its ";"). */
void _filter_patterns(const String &p_filter, Vector<String> &r_patterns) {
	// "*.png, *.jpg ; Images" yields "*.png" and "*.jpg". The patterns are appended without
	// clearing the output, which lets _active_patterns gather several filters into one list.
	const String part = p_filter.get_slice(";", 0);
	for (int i = 0; i < part.get_slice_count(","); i++)
		r_patterns.push_back(part.get_slice(",", i).strip_edges());
}

} // namespace

/* ------------------------------------------------------------------ paths */

bool FileDialog::_join(const String &p_name, String &r_path) const {
	const String dir = dir_handle->get_current_dir();
	// The file system view has no root to stay under, so the name is appended as it is and the
	// join cannot fail.
	if (access == ACCESS_FILESYSTEM) {
		r_path = dir.plus_file(p_name);
		return true;
	}
	const String root = access == ACCESS_RESOURCES ? "res://" : "user://";
	const String name = p_name.replace("\\", "/");
	String rest;
	// A name that already carries this view's root is resolved from that root and ignores the
	// current directory; a relative one is placed behind the current directory's own part.
	if (name.begins_with(root))
		rest = name.substr(root.length(), name.length());
	else if (name.is_abs_path())
		return false; // a host path or another view's root
	else if (dir.begins_with(root))
		rest = dir.substr(root.length(), dir.length()) + "/" + name;
	else
		return false;

	// Resolve "." and ".." by hand: the shared simplifier drops a ".." at
	// the root, which here must refuse the path instead.
	Vector<String> parts;
	const int count = rest.get_slice_count("/");
	for (int i = 0; i < count; i++) {
		const String part = rest.get_slice("/", i);
		// Empty parts come from doubled or leading slashes. At the root itself the rest is "/"
		// plus the name, so its first part is always empty.
		if (part == "" || part == ".")
			continue;
		if (part == "..") {
			if (parts.empty())
				return false;
			parts.resize(parts.size() - 1);
			continue;
		}
		parts.push_back(part);
	}
	// The root already ends in "/", so a separator goes only between parts. With no parts left the
	// result is the bare root.
	r_path = root;
	for (int i = 0; i < parts.size(); i++)
		r_path += (i ? "/" : "") + parts[i];
	// A typed name ending in "/" names a folder, kept as typed.
	if (name.ends_with("/") && parts.size())
		r_path += "/";
	return true;
}

// The number of p_access is cast straight to the DirAccess type, so the two enumerations must keep
// the same order. The caller owns the handle and has to memdelete it.
DirAccess *FileDialog::_make_handle(Access p_access) {
	DirAccess *da = DirAccess::create(DirAccess::AccessType(p_access));
	// A new handle stands in the process's working directory whatever its
	// view; the resource and user-data views start at their root instead.
	if (p_access == ACCESS_RESOURCES)
		da->change_dir("res://");
	else if (p_access == ACCESS_USERDATA)
		da->change_dir("user://");
	return da;
}

/* ---------------------------------------------------------------- filters */

void FileDialog::update_filters() {
	// The item order is a contract with _active_patterns and _save_checked: with two or more
	// filters a combined entry comes first, then one entry per filter, and "All Files" is last.
	// With no filters "All Files" is the only item, and with one filter the combined entry is left
	// out.
	filter_picker->clear();
	if (filters.size() > 1) {
		String all;
		// Only the label is shortened: with six filters it shows the first five and ", ...", while
		// choosing the entry still applies all six.
		const int shown = MIN(filters.size(), 5);
		for (int i = 0; i < shown; i++) {
			if (i > 0)
				all += ",";
			all += filters[i].get_slice(";", 0);
		}
		if (filters.size() > 5)
			all += ", ...";
		filter_picker->add_item(RTR("All Recognized") + " ( " + all + " )");
	}
	for (int i = 0; i < filters.size(); i++) {
		const String patterns = filters[i].get_slice(";", 0).strip_edges();
		// A filter without ";" has no description (get_slice would repeat
		// the whole text for any index).
		const String desc = filters[i].get_slice_count(";") > 1 ? filters[i].get_slice(";", 1).strip_edges() : String();
		if (desc.length())
			filter_picker->add_item(String(XL_MESSAGE(desc)) + " ( " + patterns + " )");
		else
			filter_picker->add_item("( " + patterns + " )");
	}
	filter_picker->add_item(RTR("All Files (*)"));
}

// An empty result means no restriction, and update_file_list then shows all files. It is returned
// for "All Files" and also when the picker has no usable selection.
Vector<String> FileDialog::_active_patterns() const {
	Vector<String> patterns;
	const int s = filter_picker->get_selected();
	const int n = filter_picker->get_item_count();
	const int f = filters.size();
	if (s == n - 1)
		return patterns;
	if (f > 1 && s == 0) {
		for (int i = 0; i < f; i++)
			_filter_patterns(filters[i], patterns);
		return patterns;
	}
	// The combined entry shifts the filters by one. With three filters the picker holds five
	// items, and selection 2 stands for filters[1]; with a single filter there is no shift and
	// selection 0 is filters[0].
	const int i = f > 1 ? s - 1 : s;
	if (i >= 0 && i < f)
		_filter_patterns(filters[i], patterns);
	return patterns;
}

void FileDialog::clear_filters() {
	filters.clear();
	// The picker has to be rebuilt before invalidate, since a visible dialog lists at once and
	// takes its patterns from the picker's items. add_filter and set_filters keep the same order.
	update_filters();
	invalidate();
}

void FileDialog::add_filter(const String &p_filter) {
	filters.push_back(p_filter);
	update_filters();
	invalidate();
}

void FileDialog::set_filters(const Vector<String> &p_filters) {
	filters = p_filters;
	update_filters();
	invalidate();
}

void FileDialog::_filter_selected(int p_index) {
	(void)p_index;
	update_file_list();
}

/* ---------------------------------------------------------------- listing */

void FileDialog::update_file_list() {
	// Rebuilds the tree from the handle's current directory, folders first. Each row's metadata
	// holds the plain name and a folder flag; the selection handlers depend on both, because the
	// text of a folder row has a "/" added.
	const Variant key_name = "name";
	const Variant key_dir = "dir";
	file_tree->clear();
	dir_handle->list_dir_begin();
	TreeItem *root = file_tree->create_item();
	Ref<Texture> folder = get_icon("folder");

	// Files are matched as they are read, so that only the shown ones are
	// sorted; the order of the two steps does not change the listing.
	const Vector<String> patterns = _active_patterns();
	Vector<String> dirs;
	Vector<String> files;
	bool is_dir = false;
	for (String item = dir_handle->get_next(&is_dir); item != ""; item = dir_handle->get_next(&is_dir)) {
		if (!show_hidden_files && dir_handle->current_is_hidden())
			continue;
		if (is_dir) {
			dirs.push_back(item);
			continue;
		}
		// With no patterns a file is shown without a test; otherwise the first match is enough.
		// matchn ignores case, so "A.PNG" passes "*.png".
		bool shown = patterns.empty();
		for (int j = 0; !shown && j < patterns.size(); j++)
			shown = item.matchn(patterns[j]);
		if (shown)
			files.push_back(item);
	}
	// A way up is offered even where the directory listing does not deliver one. At the root of a
	// restricted view, _join refuses this entry when it is to be returned as a result.
	if (dirs.find("..") == -1)
		dirs.push_back("..");
	dirs.sort_custom<NoCaseLess>();
	files.sort_custom<NoCaseLess>();

	for (int i = 0; i < dirs.size(); i++) {
		TreeItem *ti = file_tree->create_item(root);
		ti->set_text(0, dirs[i] + "/");
		ti->set_icon(0, folder);
		Dictionary meta;
		meta[key_name] = dirs[i];
		meta[key_dir] = true;
		ti->set_metadata(0, meta);
	}

	const String base = dir_handle->get_current_dir();
	const String current_file = file_name_edit->get_text();
	const Color disabled = get_color("files_disabled");
	for (int i = 0; i < files.size(); i++) {
		const String &name = files[i];
		TreeItem *ti = file_tree->create_item(root);
		ti->set_text(0, name);
		if (get_icon_func)
			ti->set_icon(0, get_icon_func(base.plus_file(name)));
		// When a folder is being chosen, files remain visible for orientation but are greyed and
		// cannot be picked.
		if (mode == MODE_OPEN_DIR) {
			ti->set_custom_color(0, disabled);
			ti->set_selectable(0, false);
		}
		Dictionary meta;
		meta[key_name] = name;
		meta[key_dir] = false;
		ti->set_metadata(0, meta);
		if (name == current_file)
			ti->select(0);
	}
	if (root->get_children())
		root->get_children()->select(0);
}

void FileDialog::invalidate() {
	// The flag is cleared only after the rebuild. Several changes made while hidden therefore cost
	// a single rebuild, done by _post_popup.
	if (is_visible()) {
		update_file_list();
		list_stale = false;
	} else {
		list_stale = true;
	}
}

void FileDialog::update_dir() {
	// Must follow each change of the handle's directory: get_current_dir and get_current_path read
	// this field and not the handle, so they would otherwise report the previous folder.
	path_edit->set_text(dir_handle->get_current_dir());
}

void FileDialog::_update_drives() {
	// Drives make sense only in the file system view, so the picker is hidden in the others and on
	// platforms that report none. access and dir_handle must both be set before this call.
	const int count = dir_handle->get_drive_count();
	if (count == 0 || access != ACCESS_FILESYSTEM) {
		drive_picker->hide();
		return;
	}
	drive_picker->clear();
	drive_picker->show();
	for (int i = 0; i < count; i++)
		drive_picker->add_item(dir_handle->get_drive(i));
	drive_picker->select(dir_handle->get_current_drive());
}

void FileDialog::_select_drive(int p_index) {
	dir_handle->change_dir(drive_picker->get_item_text(p_index));
	// The name belonged to a folder on the previous drive, so it is dropped.
	file_name_edit->set_text("");
	invalidate();
	update_dir();
}

/* ------------------------------------------------------------- selection */

Vector<String> FileDialog::get_selected_files() const {
	Vector<String> list;
	for (TreeItem *ti = file_tree->get_next_selected(file_tree->get_root()); ti; ti = file_tree->get_next_selected(ti)) {
		String path;
		if (_join(ti->get_text(0), path))
			list.push_back(path); // "../" at the view's root names nothing in it
	}
	return list;
}

void FileDialog::set_enable_multiple_selection(bool p_enable) {
	// Holds only until the next set_mode, which sets the selection mode again. _action_pressed
	// goes by the dialog's mode, not by this setting.
	file_tree->set_select_mode(p_enable ? Tree::SELECT_MULTI : Tree::SELECT_SINGLE);
}

void FileDialog::_tree_selected() {
	// Connected as deferred, so the tree may have been rebuilt since the click; hence the check
	// for a missing selection. A folder row leaves the typed name alone.
	TreeItem *ti = file_tree->get_selected();
	if (!ti)
		return;
	const Dictionary meta = ti->get_metadata(0);
	if (!bool(meta["dir"]))
		file_name_edit->set_text(meta["name"]);
}

void FileDialog::_tree_db_selected() {
	TreeItem *ti = file_tree->get_selected();
	if (!ti)
		return;
	const Dictionary meta = ti->get_metadata(0);
	if (!bool(meta["dir"])) {
		// The name field is not written here; _action_pressed works from the field that
		// _tree_selected fills, or from the tree's selection in the multiple-file mode.
		_action_pressed();
		return;
	}
	dir_handle->change_dir(meta["name"]);
	// Save mode keeps the typed name, so the user can enter a name first and then look for the
	// folder to put it in.
	if (mode >= MODE_OPEN_FILE && mode <= MODE_OPEN_ANY)
		file_name_edit->set_text("");
	// This runs inside the tree's own signal, and a rebuild clears the items the tree is still
	// working with. Deferring lets the signal finish first; both calls then read the directory
	// already changed above.
	call_deferred("_update_file_list");
	call_deferred("_update_dir");
}

/* -------------------------------------------------------------- OK action */

void FileDialog::_action_pressed() {
	// Decides whether the dialog may close. Since hiding on OK is turned off in the constructor,
	// each path that finds nothing acceptable simply returns and leaves the dialog open for
	// correction.
	if (mode == MODE_OPEN_FILES) {
		const Vector<String> files = get_selected_files();
		if (files.size()) {
			emit_signal("files_selected", files);
			hide();
		}
		return;
	}

	String p;
	const bool in_root = _join(file_name_edit->get_text(), p);
	// A typed name leaving the view's root names no file; only the save
	// mode reports it, and the directory mode never reads the name.
	if (!in_root && (mode == MODE_OPEN_FILE || mode == MODE_OPEN_ANY))
		return;
	// Tested before the folder branch, so in the mode accepting both, an existing file named in
	// the field wins over a selected folder. In the plain file mode a name that does not exist
	// matches no later branch and nothing happens.
	if ((mode == MODE_OPEN_FILE || mode == MODE_OPEN_ANY) && dir_handle->file_exists(p)) {
		emit_signal("file_selected", p);
		hide();
		return;
	}
	if (mode == MODE_OPEN_DIR || mode == MODE_OPEN_ANY) {
		String d = dir_handle->get_current_dir().replace("\\", "/");
		TreeItem *ti = file_tree->get_selected();
		if (ti && bool(Dictionary(ti->get_metadata(0))["dir"])) {
			const String name = Dictionary(ti->get_metadata(0))["name"];
			if (access == ACCESS_FILESYSTEM)
				d = d.plus_file(name);
			else if (!_join(name, d))
				return; // ".." at the view's root
		}
		emit_signal("dir_selected", d);
		hide();
		return;
	}
	if (mode == MODE_SAVE_FILE) {
		if (!in_root) {
			extension_error->popup_centered_minsize(Size2(250, 80));
			return;
		}
		_save_checked(p);
	}
}

/* The save mode's filter check (case-sensitive, unlike the listing), the
 * extension completion and the overwrite question. */
void FileDialog::_save_checked(String p_path) {
	// Takes the path by value because a missing extension is completed in place. Picker positions
	// are decoded as in _active_patterns, and "All Files" accepts any name.
	const int s = filter_picker->get_selected();
	const int n = filter_picker->get_item_count();
	const int f = filters.size();
	bool valid = s == n - 1;
	if (!valid && f > 1 && s == 0) {
		for (int i = 0; !valid && i < f; i++) {
			Vector<String> patterns;
			_filter_patterns(filters[i], patterns);
			for (int j = 0; !valid && j < patterns.size(); j++)
				valid = p_path.match(patterns[j]);
		}
		// Under the combined entry there is no single extension to complete with, so a name
		// matching none of the filters is reported instead.
		if (!valid) {
			extension_error->popup_centered_minsize(Size2(250, 80));
			return;
		}
	} else if (!valid) {
		const int i = f > 1 ? s - 1 : s;
		// A picker without a usable selection imposes no filter, and the name is taken as typed.
		if (i < 0 || i >= f) {
			valid = true;
		} else {
			Vector<String> patterns;
			_filter_patterns(filters[i], patterns);
			if (patterns.empty()) {
				extension_error->popup_centered_minsize(Size2(250, 80));
				return;
			}
			for (int j = 0; !valid && j < patterns.size(); j++)
				valid = p_path.match(patterns[j]);
			if (!valid) {
				p_path += patterns[0].substr(1, patterns[0].length() - 1);
				file_name_edit->set_text(p_path.get_file());
			}
		}
	}
	// Checked after the completion, so the question concerns the file that would really be
	// written. On return the dialog stays open, and the confirmation's signal carries on in
	// _save_confirm_pressed.
	if (dir_handle->file_exists(p_path)) {
		overwrite_confirm->set_text(RTR("File Exists, Overwrite?"));
		overwrite_confirm->popup_centered(Size2(200, 80));
		return;
	}
	emit_signal("file_selected", p_path);
	hide();
}

void FileDialog::_save_confirm_pressed() {
	String p;
	if (!_join(file_name_edit->get_text(), p))
		return;
	emit_signal("file_selected", p);
	hide();
}

void FileDialog::_file_entered(const String &p_file) {
	(void)p_file;
	// Enter in the name field acts like OK. The argument is not needed, as _action_pressed reads
	// the field itself.
	_action_pressed();
}

void FileDialog::_cancel_pressed() {
	file_name_edit->set_text("");
	invalidate();
	hide();
}

/* --------------------------------------------------- directories and path */

void FileDialog::_dir_entered(const String &p_dir) {
	String target = p_dir;
	// A path outside a restricted view leaves the handle where it was; update_dir below then puts
	// the real directory back into the field in place of the rejected text.
	if (access == ACCESS_FILESYSTEM || _join(p_dir, target))
		dir_handle->change_dir(target);
	file_name_edit->set_text("");
	invalidate();
	update_dir();
}

String FileDialog::get_current_dir() const {
	return path_edit->get_text();
}

String FileDialog::get_current_file() const {
	return file_name_edit->get_text();
}

String FileDialog::get_current_path() const {
	return path_edit->get_text().plus_file(file_name_edit->get_text());
}

void FileDialog::set_current_dir(const String &p_dir) {
	dir_handle->change_dir(p_dir);
	update_dir();
	invalidate();
}

void FileDialog::set_current_file(const String &p_file) {
	file_name_edit->set_text(p_file);
	update_dir();
	invalidate();
	// Selects the part before the last dot, so typing replaces the name and keeps the extension:
	// in "level.tscn" the dot is at 5 and "level" is selected. A name without a dot gets neither
	// selection nor focus.
	const int dot = p_file.find_last(".");
	if (dot != -1) {
		file_name_edit->select(0, dot);
		file_name_edit->grab_focus();
	}
}

void FileDialog::set_current_path(const String &p_path) {
	if (p_path.empty())
		return;
	const int sep = MAX(p_path.find_last("/"), p_path.find_last("\\"));
	if (sep == -1) {
		set_current_file(p_path);
		return;
	}
	set_current_dir(p_path.substr(0, sep));
	set_current_file(p_path.substr(sep + 1, p_path.length()));
}

void FileDialog::_make_dir() {
	make_folder_dialog->popup_centered_minsize(Size2(250, 80));
	// Focus is requested after the popup is up, so the user can type the name at once.
	folder_name_edit->grab_focus();
}

void FileDialog::_make_dir_confirm() {
	const String name = folder_name_edit->get_text();
	String target;
	// Starts as a failure, so a path refused by _join reaches the same error popup as a failed
	// creation, without touching the disk.
	Error err = ERR_CANT_CREATE;
	if (_join(name, target))
		err = dir_handle->make_dir(access == ACCESS_FILESYSTEM ? name : target);
	if (err == OK) {
		// Steps into the new folder using the same form of path that created it: the bare name
		// relative to the handle in the file system view, the full joined path in the others.
		dir_handle->change_dir(access == ACCESS_FILESYSTEM ? name : target);
		invalidate();
		update_filters();
		update_dir();
	} else {
		make_folder_error->popup_centered_minsize(Size2(250, 50));
	}
	folder_name_edit->set_text("");
}

/* ----------------------------------------------------------- mode, access */

void FileDialog::set_mode(int p_mode) {
	mode = Mode(p_mode);
	struct Row {
		const char *ok;
		const char *title;
		bool make_folder;
	};
	// Indexed by the mode's number, so the rows must stay in the order of the Mode values, with
	// the save mode last. The texts are stored untranslated and pass through RTR on each call.
	static const Row rows[] = {
		{ "Open", "Open a File", false },
		{ "Open", "Open File(s)", false },
		{ "Open", "Open a Directory", true },
		{ "Open", "Open a File or Directory", true },
		{ "Save", "Save a File", true },
	};
	if (p_mode >= 0 && p_mode <= MODE_SAVE_FILE) {
		const Row &row = rows[p_mode];
		get_ok()->set_text(RTR(row.ok));
		set_title(RTR(row.title));
		if (row.make_folder)
			make_folder_button->show();
		else
			make_folder_button->hide();
	}
	file_tree->set_select_mode(p_mode == MODE_OPEN_FILES ? Tree::SELECT_MULTI : Tree::SELECT_SINGLE);
}

void FileDialog::set_access(int p_access) {
	// Only 0 to 2 are accepted. Setting the current view again returns early and so keeps the
	// folder the user is in.
	ERR_FAIL_INDEX(p_access, 3);
	if (p_access == access)
		return;
	// The dialog owns the handle, so the old one is freed before being replaced. The new access
	// must be stored before _update_drives, which tests it.
	memdelete(dir_handle);
	access = Access(p_access);
	dir_handle = _make_handle(access);
	_update_drives();
	invalidate();
	update_filters();
	update_dir();
}

void FileDialog::set_show_hidden_files(bool p_show) {
	show_hidden_files = p_show;
	invalidate();
}

/* ------------------------------------------------------- showing, input */

void FileDialog::_post_popup() {
	// Focus goes to the name field for saving and to the list for opening. Unhandled input is
	// enabled only from here until the popup hides, so a hidden dialog does not react to its
	// shortcuts.
	ConfirmationDialog::_post_popup();
	if (list_stale) {
		update_file_list();
		list_stale = false;
	}
	if (mode == MODE_SAVE_FILE)
		file_name_edit->grab_focus();
	else
		file_tree->grab_focus();
	set_process_unhandled_input(true);
}

void FileDialog::_notification(int p_what) {
	if (p_what == NOTIFICATION_POPUP_HIDE)
		set_process_unhandled_input(false);
	else if (p_what == NOTIFICATION_ENTER_TREE)
		refresh_button->set_icon(get_icon("reload"));
}

void FileDialog::_unhandled_input(const InputEvent &p_event) {
	// The modal test keeps the shortcuts from acting while another popup, such as the overwrite
	// question, is on top. Ctrl+H toggles hidden files and F5 lists the folder again; both consume
	// the event.
	if (p_event.type != InputEvent::KEY || !is_window_modal_on_top() || !p_event.key.pressed)
		return;
	if (p_event.key.scancode == KEY_H && p_event.key.mod.control) {
		set_show_hidden_files(!show_hidden_files);
		accept_event();
	} else if (p_event.key.scancode == KEY_F5) {
		invalidate();
		accept_event();
	}
}

void FileDialog::_bind_methods() {
	typedef ObjectTypeDB DB;
	// Signals and call_deferred find their targets by these names, so a name must match the string
	// used there. Two differ from their methods: "_update_file_list" and "_update_dir" lead to the
	// methods without the underscore.
	DB::bind_method("_unhandled_input", &FileDialog::_unhandled_input);
	DB::bind_method("_tree_selected", &FileDialog::_tree_selected);
	DB::bind_method("_tree_db_selected", &FileDialog::_tree_db_selected);
	DB::bind_method("_dir_entered", &FileDialog::_dir_entered);
	DB::bind_method("_file_entered", &FileDialog::_file_entered);
	DB::bind_method("_action_pressed", &FileDialog::_action_pressed);
	DB::bind_method("_cancel_pressed", &FileDialog::_cancel_pressed);
	DB::bind_method("_filter_selected", &FileDialog::_filter_selected);
	DB::bind_method("_save_confirm_pressed", &FileDialog::_save_confirm_pressed);
	DB::bind_method("clear_filters", &FileDialog::clear_filters);
	DB::bind_method("add_filter", &FileDialog::add_filter);
	DB::bind_method("set_filters", &FileDialog::set_filters);
	DB::bind_method("get_filters", &FileDialog::get_filters);
	DB::bind_method("get_current_dir", &FileDialog::get_current_dir);
	DB::bind_method("get_current_file", &FileDialog::get_current_file);
	DB::bind_method("get_current_path", &FileDialog::get_current_path);
	DB::bind_method("set_current_dir", &FileDialog::set_current_dir);
	DB::bind_method("set_current_file", &FileDialog::set_current_file);
	DB::bind_method("set_current_path", &FileDialog::set_current_path);
	DB::bind_method("set_mode", &FileDialog::set_mode);
	DB::bind_method("get_mode", &FileDialog::get_mode);
	DB::bind_method("get_vbox:VBoxContainer", &FileDialog::get_vbox);
	DB::bind_method("set_access", &FileDialog::set_access);
	DB::bind_method("get_access", &FileDialog::get_access);
	DB::bind_method("set_show_hidden_files", &FileDialog::set_show_hidden_files);
	DB::bind_method("is_showing_hidden_files", &FileDialog::is_showing_hidden_files);
	DB::bind_method("_select_drive", &FileDialog::_select_drive);
	DB::bind_method("_make_dir", &FileDialog::_make_dir);
	DB::bind_method("_make_dir_confirm", &FileDialog::_make_dir_confirm);
	DB::bind_method("_update_file_list", &FileDialog::update_file_list);
	DB::bind_method("_update_dir", &FileDialog::update_dir);
	DB::bind_method("invalidate", &FileDialog::invalidate);

	DB::add_signal("FileDialog", MethodInfo("file_selected", PropertyInfo(Variant::STRING, "path")));
	DB::add_signal("FileDialog", MethodInfo("files_selected", PropertyInfo(Variant::STRING_ARRAY, "paths")));
	DB::add_signal("FileDialog", MethodInfo("dir_selected", PropertyInfo(Variant::STRING, "dir")));

	BIND_CONSTANT(MODE_OPEN_FILE);
	BIND_CONSTANT(MODE_OPEN_FILES);
	BIND_CONSTANT(MODE_OPEN_DIR);
	BIND_CONSTANT(MODE_OPEN_ANY);
	BIND_CONSTANT(MODE_SAVE_FILE);
	BIND_CONSTANT(ACCESS_RESOURCES);
	BIND_CONSTANT(ACCESS_USERDATA);
	BIND_CONSTANT(ACCESS_FILESYSTEM);

	// The labels are matched to values by position, so their order must follow the Mode values, as
	// the order in the next property must follow the Access values.
	DB::add_property("FileDialog", PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Open one,Open many,Open folder,Open any,Save"), "set_mode", "get_mode");
	DB::add_property("FileDialog", PropertyInfo(Variant::INT, "access", PROPERTY_HINT_ENUM, "Resources,User data,File system"), "set_access", "get_access");
	DB::add_property("FileDialog", PropertyInfo(Variant::STRING_ARRAY, "filters"), "set_filters", "get_filters");
	DB::add_property("FileDialog", PropertyInfo(Variant::BOOL, "show_hidden_files"), "set_show_hidden_files", "is_showing_hidden_files");
}

FileDialog::FileDialog() {
	show_hidden_files = default_show_hidden_files;

	content_box = memnew(VBoxContainer);
	add_child(content_box);
	set_child_rect(content_box);

	mode = MODE_SAVE_FILE;
	set_title(RTR("Save a File"));

	HBoxContainer *path_bar = memnew(HBoxContainer);
	path_edit = memnew(LineEdit);
	path_bar->add_child(path_edit);
	path_edit->set_h_size_flags(SIZE_EXPAND_FILL);
	refresh_button = memnew(ToolButton);
	refresh_button->connect("pressed", this, "_update_file_list");
	path_bar->add_child(refresh_button);
	drive_picker = memnew(OptionButton);
	path_bar->add_child(drive_picker);
	drive_picker->connect("item_selected", this, "_select_drive");
	make_folder_button = memnew(Button);
	make_folder_button->set_text(RTR("Create Folder"));
	make_folder_button->connect("pressed", this, "_make_dir");
	path_bar->add_child(make_folder_button);
	content_box->add_margin_child(RTR("Path:"), path_bar);

	file_tree = memnew(Tree);
	// The root only serves as a parent for the rows; hiding it makes the list look flat.
	file_tree->set_hide_root(true);
	content_box->add_margin_child(RTR("Directories & Files:"), file_tree, true);

	file_name_edit = memnew(LineEdit);
	content_box->add_margin_child(RTR("File:"), file_name_edit);
	filter_picker = memnew(OptionButton);
	filter_picker->set_clip_text(true);
	content_box->add_margin_child(RTR("Filter:"), filter_picker);

	access = ACCESS_RESOURCES;
	// The handle has to exist before _update_drives and update_dir, which both query it, and the
	// picker and path field created above must exist for them to fill.
	dir_handle = _make_handle(access);
	_update_drives();

	connect("confirmed", this, "_action_pressed");
	file_tree->connect("cell_selected", this, "_tree_selected", varray(), CONNECT_DEFERRED);
	file_tree->connect("item_activated", this, "_tree_db_selected", varray());
	path_edit->connect("text_entered", this, "_dir_entered");
	file_name_edit->connect("text_entered", this, "_file_entered");
	filter_picker->connect("item_selected", this, "_filter_selected");

	overwrite_confirm = memnew(ConfirmationDialog);
	overwrite_confirm->set_as_toplevel(true);
	add_child(overwrite_confirm);
	overwrite_confirm->connect("confirmed", this, "_save_confirm_pressed");

	make_folder_dialog = memnew(ConfirmationDialog);
	make_folder_dialog->set_title(RTR("Create Folder"));
	VBoxContainer *name_box = memnew(VBoxContainer);
	make_folder_dialog->add_child(name_box);
	make_folder_dialog->set_child_rect(name_box);
	folder_name_edit = memnew(LineEdit);
	name_box->add_margin_child(RTR("Name:"), folder_name_edit);
	add_child(make_folder_dialog);
	make_folder_dialog->register_text_enter(folder_name_edit);
	make_folder_dialog->connect("confirmed", this, "_make_dir_confirm");

	make_folder_error = memnew(AcceptDialog);
	make_folder_error->set_text(RTR("Could not create folder."));
	add_child(make_folder_error);
	extension_error = memnew(AcceptDialog);
	extension_error->set_text(RTR("Must use a valid extension."));
	add_child(extension_error);

	update_filters();
	update_dir();
	// Lets _action_pressed decide when to close. Otherwise OK would hide the dialog even when the
	// name was refused or the overwrite question is still open.
	set_hide_on_ok(false);
	// Nothing is listed during construction; the flag makes the first showing fill the tree.
	list_stale = true;
	if (register_func)
		register_func(this);
}

FileDialog::~FileDialog() {
	if (unregister_func)
		unregister_func(this);
	// The handle is not a node, so it is not freed with the children and must be deleted here.
	memdelete(dir_handle);
}

/* ----------------------------------------------------- LineEditFileChooser */

void LineEditFileChooser::_browse() {
	// Opens at three quarters of the available size.
	file_dialog->popup_centered_ratio(0.75);
}

void LineEditFileChooser::_chosen(const String &p_path) {
	line_edit->set_text(p_path);
	// Setting the text from code does not emit this signal, so it is sent by hand. Code listening
	// to the line edit then treats a picked path like one typed and confirmed with Enter.
	line_edit->emit_signal("text_entered", p_path);
}

void LineEditFileChooser::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("_browse", &LineEditFileChooser::_browse);
	DB::bind_method("_chosen", &LineEditFileChooser::_chosen);
	DB::bind_method("get_button:Button", &LineEditFileChooser::get_button);
	DB::bind_method("get_line_edit:LineEdit", &LineEditFileChooser::get_line_edit);
	DB::bind_method("get_file_dialog:FileDialog", &LineEditFileChooser::get_file_dialog);
}

LineEditFileChooser::LineEditFileChooser() {
	line_edit = memnew(LineEdit);
	add_child(line_edit);
	line_edit->set_h_size_flags(SIZE_EXPAND_FILL);

	browse_button = memnew(Button);
	browse_button->set_text(" .. ");
	add_child(browse_button);
	browse_button->connect("pressed", this, "_browse");

	file_dialog = memnew(FileDialog);
	add_child(file_dialog);
	// A single file and a folder both arrive in _chosen, so the field works the same whichever of
	// these modes the owner sets on the dialog.
	file_dialog->connect("file_selected", this, "_chosen");
	file_dialog->connect("dir_selected", this, "_chosen");
	file_dialog->connect("files_selected", this, "_chosen");
}
