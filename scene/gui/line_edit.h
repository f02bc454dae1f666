/* LineEdit: a one-line text field with a cursor, a selection, a one-step
 * undo, a length limit, a secret mode, a faded placeholder, a blinking
 * caret and a context menu of clipboard commands. Keys and the mouse drive
 * the editing operations; the window of drawn characters follows the
 * cursor; the selected text can be dragged out and text dropped in.
 *
 * The pixel width of the whole text is kept incrementally in text_width for
 * the centre and right alignments. The selection always lies within the
 * text: replacing the text drops it and every reader clamps it first. */
#ifndef LINE_EDIT_H
#define LINE_EDIT_H

#include "scene/gui/control.h"
#include "scene/gui/text_context_menu.h"

class PopupMenu;
class Timer;

class LineEdit : public Control {
	OBJ_TYPE(LineEdit, Control);

public:
	enum Align : int {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT,
		ALIGN_FILL,
	};

	// The ids of text_context_menu, which fills the menu.
	enum MenuOption : int {
		MENU_CUT,
		MENU_COPY,
		MENU_PASTE,
		MENU_CLEAR,
		MENU_SELECT_ALL,
		MENU_UNDO,
		MENU_MAX,
	};

	struct Selection {
		int begin = 0;
		int end = 0;
		int anchor = 0; // the fixed end; the cursor is the moving one
		bool active = false;
		bool dragging = false; // a left press is extending the selection
		bool double_clicked = false;
		bool drag_pending = false; // a drag now carries the selected text
	};

private:
	Align align = ALIGN_LEFT;
	bool editable = true;
	bool secret = false;
	/* The one undo step: the text before the last change. Typing records it
	 * lazily as the inserted run (undo_insert_at >= 0: the text before is the
	 * current text without undo_insert_count characters from there), so that
	 * a keystroke neither copies nor shares the whole line. */
	mutable String undo_text;
	mutable int undo_insert_at = -1;
	mutable int undo_insert_count = 0;
	String text;
	String placeholder;
	float placeholder_alpha = 0.6;
	PopupMenu *menu = nullptr;
	int cursor_pos = 0;
	int window_pos = 0;
	int max_length = 0;
	int text_width = 0;
	Selection selection;
	bool expand_to_text_length = false;
	text_context_menu::CaretBlink caret_blink;

	void _save_undo();
	const String &_undo_text() const;
	/* Keeps an active selection inside the text before it is read. */
	void _clamp_selection();
	/* The width of every character of the text, from 0 (0 without a font). */
	void _measure_text_width();
	/* The x at which the character at window_pos starts. */
	int _content_offset(const Ref<StyleBox> &p_style) const;
	int _word_start(int p_from) const;
	int _word_end(int p_from) const;
	void _key(const InputEventKey &p_key);
	void _mouse_button(const InputEventMouseButton &p_button);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(InputEvent p_event);
	void _toggle_draw_caret();
	void _text_changed();
	void _reset_caret_blink_timer();

	Size2 get_minimum_size() const override;
	Variant get_drag_data(const Point2 &p_point) override;
	bool can_drop_data(const Point2 &p_point, const Variant &p_data) const override;
	void drop_data(const Point2 &p_point, const Variant &p_data) override;
	bool is_text_field() const override { return true; }

	void set_align(Align p_align);
	Align get_align() const { return align; }

	void clear();
	void clear_internal();
	void set_text(String p_text);
	String get_text() const { return text; }
	void set_placeholder(String p_text);
	String get_placeholder() const { return placeholder; }
	void set_placeholder_alpha(float p_alpha);
	float get_placeholder_alpha() const { return placeholder_alpha; }

	void set_cursor_pos(int p_pos);
	int get_cursor_pos() const { return cursor_pos; }
	void set_cursor_at_pixel_pos(int p_x);
	void set_window_pos(int p_pos);
	int get_window_pos() const { return window_pos; }

	void set_expand_to_text_length(bool p_enabled);
	bool get_expand_to_text_length() const { return expand_to_text_length; }

	void cursor_set_blink_enabled(bool p_enabled);
	bool cursor_get_blink_enabled() const { return caret_blink.enabled; }
	void cursor_set_blink_speed(float p_speed);
	float cursor_get_blink_speed() const;
	bool is_caret_drawn() const { return caret_blink.draw_caret; }

	void set_max_length(int p_max_length);
	int get_max_length() const { return max_length; }

	void append_at_cursor(String p_text);
	void delete_text(int p_from, int p_to);
	void delete_char();

	void set_editable(bool p_editable);
	bool is_editable() const { return editable; }
	void set_secret(bool p_secret);
	bool is_secret() const { return secret; }

	void select(int p_from = 0, int p_to = -1);
	void select_all();
	void selection_clear();
	void selection_delete();
	void selection_fill_at_cursor();
	void shift_selection_check_pre(bool p_shift);
	void shift_selection_check_post(bool p_shift);
	const Selection &get_selection() const { return selection; }
	int get_text_width() const { return text_width; }

	void copy_text();
	void cut_text();
	void paste_text();
	void undo();

	void menu_option(int p_option);
	PopupMenu *get_menu() const { return menu; }

	LineEdit();
};

#endif // LINE_EDIT_H
