/* FileDialog: a confirmation dialog that browses one view of the file system
 * (resources, user data or the host) through its own DirAccess handle, lists
 * the current directory in a Tree (directories first, files filtered by the
 * chosen wildcard patterns) and reports the choice by signal. In the
 * resource and user-data views a typed name is resolved against the view's
 * root and refused when it leaves it, so no signal carries a path outside.
 * LineEditFileChooser: a path field with a browse button opening a dialog. */
#ifndef FILE_DIALOG_H
#define FILE_DIALOG_H

#include "core/os/dir_access.h"
#include "scene/gui/box_container.h"
#include "scene/gui/dialogs.h"

class Button;
class LineEdit;
class OptionButton;
class ToolButton;
class Tree;

class FileDialog : public ConfirmationDialog {
	OBJ_TYPE(FileDialog, ConfirmationDialog);

public:
	enum Mode : int {
		MODE_OPEN_FILE,
		MODE_OPEN_FILES,
		MODE_OPEN_DIR,
		MODE_OPEN_ANY,
		MODE_SAVE_FILE,
	};

	enum Access : int {
		ACCESS_RESOURCES,
		ACCESS_USERDATA,
		ACCESS_FILESYSTEM,
	};

	typedef Ref<Texture> (*GetIconFunc)(const String &);
	typedef void (*RegisterFunc)(FileDialog *);

	static GetIconFunc get_icon_func;
	static RegisterFunc register_func;
	static RegisterFunc unregister_func;

private:
	Mode mode = MODE_SAVE_FILE;
	Access access = ACCESS_RESOURCES;
	DirAccess *dir_handle = nullptr;
	Vector<String> filters;
	bool show_hidden_files = false;
	bool list_stale = true;

	VBoxContainer *content_box = nullptr;
	LineEdit *path_edit = nullptr;
	ToolButton *refresh_button = nullptr;
	OptionButton *drive_picker = nullptr;
	Button *make_folder_button = nullptr;
	Tree *file_tree = nullptr;
	LineEdit *file_name_edit = nullptr;
	OptionButton *filter_picker = nullptr;
	ConfirmationDialog *overwrite_confirm = nullptr;
	ConfirmationDialog *make_folder_dialog = nullptr;
	LineEdit *folder_name_edit = nullptr;
	AcceptDialog *make_folder_error = nullptr;
	AcceptDialog *extension_error = nullptr;

	static bool default_show_hidden_files;

	static DirAccess *_make_handle(Access p_access);
	void _update_drives();
	/* The patterns of the filter chosen in the picker; empty shows all. */
	Vector<String> _active_patterns() const;
	/* The current directory joined with p_name. In the resource and
	 * user-data views the result is simplified, and false means it left the
	 * view's root. */
	bool _join(const String &p_name, String &r_path) const;
	void _save_checked(String p_path);

protected:
	void _post_popup() override;
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _unhandled_input(const InputEvent &p_event);
	void _tree_selected();
	void _tree_db_selected();
	void _dir_entered(const String &p_dir);
	void _file_entered(const String &p_file);
	void _action_pressed();
	void _cancel_pressed();
	void _filter_selected(int p_index);
	void _save_confirm_pressed();
	void _select_drive(int p_index);
	void _make_dir();
	void _make_dir_confirm();

	void clear_filters();
	void add_filter(const String &p_filter);
	void set_filters(const Vector<String> &p_filters);
	Vector<String> get_filters() const { return filters; }

	String get_current_dir() const;
	String get_current_file() const;
	String get_current_path() const;
	void set_current_dir(const String &p_dir);
	void set_current_file(const String &p_file);
	void set_current_path(const String &p_path);

	void set_mode(int p_mode);
	int get_mode() const { return mode; }
	void set_access(int p_access);
	int get_access() const { return access; }
	void set_show_hidden_files(bool p_show);
	bool is_showing_hidden_files() const { return show_hidden_files; }

	VBoxContainer *get_vbox() { return content_box; }
	Tree *get_tree_control() { return file_tree; }
	LineEdit *get_path_edit() { return path_edit; }
	LineEdit *get_file_name_edit() { return file_name_edit; }
	LineEdit *get_folder_name_edit() { return folder_name_edit; }
	OptionButton *get_filter_picker() { return filter_picker; }
	OptionButton *get_drive_picker() { return drive_picker; }
	Button *get_make_folder_button() { return make_folder_button; }
	ConfirmationDialog *get_overwrite_confirm() { return overwrite_confirm; }
	ConfirmationDialog *get_make_folder_dialog() { return make_folder_dialog; }
	AcceptDialog *get_make_folder_error() { return make_folder_error; }
	AcceptDialog *get_extension_error() { return extension_error; }
	bool is_list_stale() const { return list_stale; }

	Vector<String> get_selected_files() const;
	void set_enable_multiple_selection(bool p_enable);
	void update_dir();
	void update_file_list();
	void update_filters();
	void invalidate();

	static void set_default_show_hidden_files(bool p_show) { default_show_hidden_files = p_show; }

	FileDialog();
	~FileDialog();
};

class LineEditFileChooser : public HBoxContainer {
	OBJ_TYPE(LineEditFileChooser, HBoxContainer);

	LineEdit *line_edit = nullptr;
	Button *browse_button = nullptr;
	FileDialog *file_dialog = nullptr;

protected:
	static void _bind_methods();

public:
	void _browse();
	void _chosen(const String &p_path);

	Button *get_button() { return browse_button; }
	LineEdit *get_line_edit() { return line_edit; }
	FileDialog *get_file_dialog() { return file_dialog; }

	LineEditFileChooser();
};

#endif // FILE_DIALOG_H
