/* TextEdit: the multi-line code editor. The text is held as line records
 * with a lazily measured width, the marked and breakpoint flags and the
 * colour-region keys found on the line; every change goes through two base
 * operations, which the recording forms wrap with an undo history whose
 * pending step grows while typing or backspacing goes on without a pause.
 * "text_changed" and "cursor_changed" are merged behind pending flags into
 * one deferred call each. The scroll bars, the three timers and the context
 * menu are child nodes made by the constructor. */
#ifndef TEXT_EDIT_H
#define TEXT_EDIT_H

#include "core/hash_map.h"
#include <memory>
#include <vector>

#include "core/list.h"
#include "core/map.h"
#include "core/set.h"
#include "scene/gui/control.h"
#include "scene/gui/text_context_menu.h"
#include "scene/resources/font.h"

class HScrollBar;
class VScrollBar;
class PopupMenu;
class Timer;

class TextEdit : public Control {
	OBJ_TYPE(TextEdit, Control);

public:
	enum MenuOption : int {
		MENU_CUT,
		MENU_COPY,
		MENU_PASTE,
		MENU_CLEAR,
		MENU_SELECT_ALL,
		MENU_UNDO,
		MENU_MAX,
	};

	enum SearchFlags : int {
		SEARCH_MATCH_CASE = 1,
		SEARCH_WHOLE_WORDS = 2,
		SEARCH_BACKWARDS = 4,
	};

	enum SelectionMode : int {
		SELECTION_MODE_NONE,
		SELECTION_MODE_SHIFT,
		SELECTION_MODE_POINTER,
	};

	struct ColorRegion {
		Color color;
		String begin_key;
		String end_key;
		bool line_only = false;
		bool eq = false;
	};

	/* The line buffer: lines never hold "\n"; a line's width and region
	 * keys are valid exactly while its width_cache is not -1. */
	class Text {
	public:
		struct ColorRegionInfo {
			int region = 0;
			bool end = false;
		};
		/* The widest width that fits the 24-bit signed field; longer lines
		 * saturate there. */
		static constexpr int MAX_WIDTH = (1 << 23) - 1;

		struct Line {
			int width_cache : 24;
			bool marked : 1;
			bool breakpoint : 1;
			Map<int, ColorRegionInfo> region_info;
			String data;
			Line()
			    : width_cache(-1), marked(false), breakpoint(false) {}
		};

	private:
		const Vector<ColorRegion> *color_regions = nullptr;
		/* One allocation per record, so that inserting or removing lines
		 * in a long text moves pointers only. */
		struct Lines : std::vector<std::unique_ptr<Line>> {
			int size() const { return int(std::vector<std::unique_ptr<Line>>::size()); }
		};
		Lines text;
		Ref<Font> font;
		int tab_size = 4;
		/* Counts the changes that can move a width or a region key: what
		 * readers keep about the whole text is valid while it stands. */
		uint64_t changes = 0;
		mutable int max_width = -1;

		void _update_line_cache(int p_line) const;

	public:
		void set_color_regions(const Vector<ColorRegion> *p_regions) { color_regions = p_regions; }
		void set_font(const Ref<Font> &p_font) { font = p_font; }
		void set_tab_size(int p_tab_size) { tab_size = p_tab_size; }
		int get_tab_size() const { return tab_size; }
		int size() const { return text.size(); }
		const String &operator[](int p_line) const { return text[p_line]->data; }
		String get(int p_line) const { return text[p_line]->data; }
		void set(int p_line, const String &p_text);
		/* Appends to the line in place (a keystroke at its end). */
		void append(int p_line, const String &p_text);
		void insert(int p_at, const String &p_text);
		/* p_count lines at once, before line p_at: the lines after move once. */
		void insert(int p_at, const String *p_lines, int p_count);
		void remove(int p_at);
		/* Lines p_from to p_to - 1 at once: the lines after move once. */
		void remove(int p_from, int p_to);
		void clear();
		void clear_caches();
		int get_line_width(int p_line) const;
		int get_max_width() const;
		uint64_t get_changes() const { return changes; }
		const Map<int, ColorRegionInfo> &get_color_region_info(int p_line) const;
		void set_marked(int p_line, bool p_marked) { text[p_line]->marked = p_marked; }
		bool is_marked(int p_line) const { return text[p_line]->marked; }
		void set_breakpoint(int p_line, bool p_breakpoint) { text[p_line]->breakpoint = p_breakpoint; }
		bool is_breakpoint(int p_line) const { return text[p_line]->breakpoint; }
	};

	struct TextOperation {
		enum Type : int {
			TYPE_NONE,
			TYPE_INSERT,
			TYPE_REMOVE,
		};
		Type type = TYPE_NONE;
		int from_line = 0;
		int from_column = 0;
		int to_line = 0;
		int to_column = 0;
		String text;
		uint32_t prev_version = 0;
		uint32_t version = 0;
		bool chain_forward = false;
		bool chain_backward = false;
	};

	struct Cursor {
		int last_fit_x = 0;
		int line = 0;
		int column = 0;
		int x_ofs = 0;
		int line_ofs = 0;
	};

	struct Selection {
		SelectionMode mode = SELECTION_MODE_NONE;
		int anchor_line = 0;
		int anchor_column = 0;
		bool active = false;
		int from_line = 0;
		int from_column = 0;
		int to_line = 0;
		int to_column = 0;
		bool left_to_right = true;
	};

	struct Cache {
		Ref<Texture> tab_icon;
		Ref<StyleBox> style_normal;
		Ref<StyleBox> style_focus;
		Ref<Font> font;
		Color completion_background_color;
		Color completion_selected_color;
		Color completion_existing_color;
		Color completion_font_color;
		Color caret_color;
		Color caret_background_color;
		Color line_number_color;
		Color font_color;
		Color font_selected_color;
		Color number_color;
		Color function_color;
		Color member_variable_color;
		Color selection_color;
		Color mark_color;
		Color breakpoint_color;
		Color current_line_color;
		Color word_highlighted_color;
		Color search_result_color;
		Color search_result_border_color;
		Color symbol_color;
		Color background_color;
		int line_spacing = 0;
		int line_number_w = 0;
		int breakpoint_gutter_width = 0;
		Size2 size;
	};

	/* The colouring scanner's state over one drawing pass: the region, the
	 * end-key count and the colour carry from row to row, the rest is reset
	 * at the start of every row. */
	struct ColorScan {
		int in_region = -1;
		int end_key_left = 0;
		Color color;
		bool in_word = false;
		bool in_keyword = false;
		Color keyword_color;
		bool in_function = false;
		bool in_member_variable = false;
		bool is_hex_notation = false;
		bool prev_is_char = false;
		bool prev_is_number = false;
		bool underlined = false;
		/* The line's next region key at or after the scanned column. */
		const Map<int, Text::ColorRegionInfo>::Element *marker = nullptr;
		/* What the function and member tests found for the run of
		 * non-symbol characters they last looked along: every column of
		 * the same run gets the same answer. */
		int call_run_end = -1;
		bool call_run_is_call = false;
		int member_run_to = -2;
		bool member_run_after_point = false;
		void begin_row(const Map<int, Text::ColorRegionInfo> &p_markers) {
			in_word = in_keyword = in_function = in_member_variable = false;
			is_hex_notation = prev_is_char = prev_is_number = underlined = false;
			marker = p_markers.front();
			call_run_end = -1;
			member_run_to = -2;
		}
	};

private:
	Cursor cursor;
	Selection selection;
	Cache cache;
	TextOperation current_op;
	List<TextOperation> undo_stack;
	List<TextOperation>::Element *undo_stack_pos = nullptr;
	HashMap<String, Color> keywords;
	Vector<ColorRegion> color_regions;
	Set<String> completion_prefixes;
	bool completion_enabled = false;
	Vector<String> completion_strings;
	Vector<String> completion_options;
	bool completion_active = false;
	String completion_current;
	String completion_base;
	int completion_index = 0;
	struct {
		int x = 0, y = 0, width = 0, height = 0;
	} completion_rect;
	int completion_line_ofs = 0;
	String code_hint;
	int code_hint_offset = 0;
	Text text;
	uint32_t version_counter = 0;
	uint32_t saved_version = 0;
	int max_chars = 0;
	bool readonly = false;
	bool syntax_coloring = false;
	int tab_size = 4;
	text_context_menu::CaretBlink caret_blink;
	bool block_caret = false;
	bool setting_cursor_line = false;
	bool wrap = false;
	bool draw_tabs = false;
	bool cursor_changed_pending = false;
	bool text_changed_pending = false;
	bool line_numbers = false;
	bool line_numbers_zero_padded = false;
	bool line_length_guideline = false;
	int line_length_guideline_col = 80;
	bool draw_breakpoint_gutter = false;
	int breakpoint_gutter_width = 0;
	bool highlight_all_occurrences = false;
	bool auto_indent = false;
	bool cut_copy_line = false;
	bool insert_mode = false;
	bool select_identifiers_enabled = false;
	bool raised_for_popup = false;
	String highlighted_word;
	uint64_t last_dblclk = 0;
	Timer *idle_timer = nullptr;
	Timer *click_select_timer = nullptr;
	HScrollBar *h_scroll = nullptr;
	VScrollBar *v_scroll = nullptr;
	bool updating_scrolls = false;
	/* The receiver's instance id, looked up at each request: it may be
	 * freed while still registered. 0 = none. */
	uint32_t tooltip_object = 0;
	StringName tooltip_method;
	Variant tooltip_userdata;
	bool next_op_complex = false;
	bool hint_below_cursor = false;
	Vector2 hint_offset;
	String search_text;
	uint32_t search_flags = 0;
	int search_result_line = -1;
	int search_result_col = -1;
	bool context_menu_enabled = true;
	PopupMenu *menu = nullptr;
	/* Completion: which of completion_strings repeat an earlier one, found
	 * once per code_complete (a repeat matches exactly when its first copy
	 * does, so it is the one a typed text drops). */
	std::vector<bool> completion_repeats;
	/* Where the last drawing pass put the caret (its top-left). */
	Point2i cursor_pos;
	/* The region in effect at the start of each line, as far as the
	 * pre-scan has walked since the text last changed. */
	mutable std::vector<int> region_starts;
	mutable uint64_t region_starts_changes = ~uint64_t(0);

	/* Queues the deferred "text_changed" once until it is emitted. */
	void _queue_text_changed();
	void _queue_cursor_changed();
	void _update_caches();
	void _update_scrollbars();
	void _text_area(int &r_width, int &r_rows) const;
	void _scroll_x_to_cursor(int p_visible_width);
	void _draw();
	/* The completion box and the call hint, drawn last by each pass. */
	void _draw_completion_and_hint();
	int _tab_width() const;
	int _region_at_line(int p_line) const;

	void _clear_redo();
	void _do_text_op(const TextOperation &p_op, bool p_reverse);
	/* After an edit that did not place them (undo, redo, a key, lines
	 * removed under them): the caret and the selection's ends clamped into
	 * the text, the selection dropped when it becomes empty. */
	void _fit_positions_to_text();
	/* The selection's part of it, for edits that place the caret themselves
	 * (set_line, backspace_at_cursor). */
	void _fit_selection_to_text();
	void _fit_position_to_text(int &r_line, int &r_column) const;
	/* set_line's edit, the caret kept on its line: the selection is left to
	 * the caller, as the indentation moves its ends itself. */
	void _replace_line(int p_line, const String &p_text);

	/* The input handler's steps (text_edit_input.cpp). p_group_open says
	 * whether replacing a selection opened an undo group that the typed
	 * character closes. */
	void _input_mouse_motion(const InputEventMouseMotion &p_motion);
	void _input_mouse_button(const InputEventMouseButton &p_button);
	void _input_left_click(const InputEventMouseButton &p_button);
	bool _input_completion_key(const InputEventKey &p_key);
	void _input_key(InputEventKey p_key);
	void _input_main_key(const InputEventKey &p_key, bool p_had_selection, bool &r_group_open);
	void _input_typed(const InputEventKey &p_key, bool p_had_selection, bool &r_group_open);
	void _remove_selection_for_key(bool p_group);
	void _select_completion(int p_index);
	void _word_backspace();
	void _word_delete();
	void _uncomment();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	/* The editing primitives: the base forms change the buffer and announce
	 * it; the recording forms keep the history too. A refused base edit
	 * returns false and records nothing. */
	bool _base_insert_text(int p_line, int p_char, const String &p_text, int &r_end_line, int &r_end_column);
	String _base_get_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column) const;
	bool _base_remove_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column);
	void _insert_text(int p_line, int p_char, const String &p_text, int *r_end_line = nullptr, int *r_end_char = nullptr);
	void _remove_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column);
	void _insert_text_at_cursor(const String &p_text);
	void _push_current_op();
	void _text_changed_emit();
	void _cursor_changed_emit();
	void _clear();
	int _get_column_pos_of_word(const String &p_key, const String &p_search, uint32_t p_search_flags, int p_from_column) const;

	void _input_event(const InputEvent &p_event);
	void _scroll_moved(double p_value);
	void _toggle_draw_caret();
	void _reset_caret_blink_timer();
	void _click_selection_held();
	void _pre_shift_selection();
	void _post_shift_selection();
	void _scroll_lines_up();
	void _scroll_lines_down();
	void _get_mouse_pos(const Point2i &p_mouse, int &r_row, int &r_col) const;
	/* The colour scanner's step for character p_j of a row (p_str holds
	 * p_len characters and a terminating zero); leaves the character's
	 * base colour in r_scan.color. */
	void _scan_char(ColorScan &r_scan, const CharType *p_str, int p_len, int p_j, const Map<int, Text::ColorRegionInfo> &p_markers) const;
	/* Starts a scan at line p_line as a drawing pass would (the pre-scan
	 * of the lines above it). */
	ColorScan _begin_scan(int p_line) const;

	static bool _is_symbol(CharType p_char);
	/* The word span at a column of a non-empty line; false when a blank is there. */
	static bool _get_word_span(const String &p_line, int p_column, int &r_begin, int &r_end);

	Size2 get_minimum_size() const override;
	CursorShape get_cursor_shape(const Point2 &p_pos = Point2()) const override;

	bool is_text_field() const override { return true; }

	void set_text(String p_text);
	String get_text() const;
	String get_line(int p_line) const;
	int get_line_count() const { return text.size(); }
	int get_char_count() const;
	void insert_text_at_cursor(const String &p_text);
	void insert_at(const String &p_text, int p_at);
	void set_line(int p_line, String p_new_text);
	void clear();

	void undo();
	void redo();
	void clear_undo_history();
	void begin_complex_operation();
	void end_complex_operation();
	uint32_t get_version() const { return current_op.version; }
	uint32_t get_saved_version() const { return saved_version; }
	void tag_saved_version() { saved_version = get_version(); }

	void cursor_set_column(int p_col, bool p_adjust_viewport = false);
	void cursor_set_line(int p_row, bool p_adjust_viewport = false);
	int cursor_get_column() const { return cursor.column; }
	int cursor_get_line() const { return cursor.line; }
	void cursor_set_blink_enabled(bool p_enabled);
	bool cursor_get_blink_enabled() const { return caret_blink.enabled; }
	void cursor_set_blink_speed(float p_speed);
	float cursor_get_blink_speed() const;
	void cursor_set_block_mode(bool p_enable);
	bool cursor_is_block_mode() const { return block_caret; }

	void select(int p_from_line, int p_from_column, int p_to_line, int p_to_column);
	void select_all();
	void deselect();
	bool is_selection_active() const { return selection.active; }
	int get_selection_from_line() const;
	int get_selection_from_column() const;
	int get_selection_to_line() const;
	int get_selection_to_column() const;
	String get_selection_text() const;
	String get_word_under_cursor() const;
	String get_word_at_pos(const Vector2 &p_pos) const;
	const Selection &get_selection() const { return selection; }

	void adjust_viewport_to_cursor();
	void center_viewport_to_cursor();
	int get_v_scroll() const;
	void set_v_scroll(int p_scroll);
	int get_h_scroll() const;
	void set_h_scroll(int p_scroll);
	int get_first_visible_line() const { return cursor.line_ofs; }
	int get_x_ofs() const { return cursor.x_ofs; }
	int get_last_fit_x() const { return cursor.last_fit_x; }

	int get_row_height() const;
	int get_visible_rows() const;
	int get_char_pos_for(int p_px, const String &p_str) const;
	int get_column_x_offset(int p_char, const String &p_str) const;
	Point2i get_cursor_pos() const { return cursor_pos; }
	const Cache &get_cache() const { return cache; }

	/* Editing that input reaches (the handler lives in text_edit_input.cpp). */
	void backspace_at_cursor();
	void cut();
	void copy();
	void paste();
	void indent_selection_right();
	void indent_selection_left();
	void menu_option(int p_option);

	/* Code completion, call hints and tooltips (text_edit_completion.cpp). */
	void query_code_comple();
	void set_completion(bool p_enabled, const Vector<String> &p_prefixes);
	void code_complete(const Vector<String> &p_strings);
	void _update_completion_candidates();
	void _confirm_completion();
	void _cancel_completion();
	String get_text_for_completion() const;
	String get_text_for_lookup_completion() const;
	void set_code_hint(const String &p_hint);
	void _cancel_code_hint();
	void set_tooltip_request_func(Object *p_obj, const StringName &p_function, const Variant &p_udata);
	String get_tooltip(const Point2 &p_pos) const override;
	static bool _is_completable(CharType p_c);
	/* Where the hint goes beside the caret's row; for engine code, not
	 * scripts. */
	void set_hint_below_cursor(bool p_below) { hint_below_cursor = p_below; }
	void set_hint_offset(const Vector2 &p_offset) { hint_offset = p_offset; }
	/* The completion and hint state as the last rebuild and draw left it. */
	bool is_completion_enabled() const { return completion_enabled; }
	bool is_completion_active() const { return completion_active; }
	const Vector<String> &get_completion_options() const { return completion_options; }
	int get_completion_index() const { return completion_index; }
	/* Highlights an option (clamped to the list), as the list's keys do. */
	void set_completion_index(int p_index);
	const String &get_completion_current() const { return completion_current; }
	const String &get_completion_base() const { return completion_base; }
	Rect2 get_completion_rect() const { return Rect2(completion_rect.x, completion_rect.y, completion_rect.width, completion_rect.height); }
	int get_completion_line_ofs() const { return completion_line_ofs; }
	const String &get_code_hint() const { return code_hint; }
	int get_code_hint_offset() const { return code_hint_offset; }
	bool is_raised_for_popup() const { return raised_for_popup; }
	PopupMenu *get_menu() const { return menu; }

	void set_readonly(bool p_readonly) { readonly = p_readonly; }
	bool is_readonly() const { return readonly; }
	void set_wrap(bool p_wrap) { wrap = p_wrap; }
	bool is_wrap() const { return wrap; }
	void set_max_chars(int p_max_chars) { max_chars = p_max_chars; }
	int get_max_chars() const { return max_chars; }
	void set_tab_size(int p_size);
	int get_tab_size() const { return tab_size; }
	void set_auto_indent(bool p_auto_indent) { auto_indent = p_auto_indent; }
	bool is_auto_indent() const { return auto_indent; }
	void set_insert_mode(bool p_enabled);
	bool is_insert_mode() const { return insert_mode; }
	void set_select_identifiers_on_hover(bool p_enable) { select_identifiers_enabled = p_enable; }
	bool is_selecting_identifiers_on_hover_enabled() const { return select_identifiers_enabled; }
	void set_context_menu_enabled(bool p_enable) { context_menu_enabled = p_enable; }
	bool is_context_menu_enabled() const { return context_menu_enabled; }

	void set_syntax_coloring(bool p_enabled);
	bool is_syntax_coloring_enabled() const { return syntax_coloring; }
	void add_keyword_color(const String &p_keyword, const Color &p_color);
	void add_color_region(const String &p_begin_key = String(), const String &p_end_key = String(), const Color &p_color = Color(), bool p_line_only = false);
	void clear_colors();
	void set_show_line_numbers(bool p_show);
	bool is_show_line_numbers_enabled() const { return line_numbers; }
	void set_highlight_all_occurrences(bool p_enabled);
	bool is_highlight_all_occurrences_enabled() const { return highlight_all_occurrences; }
	void set_line_numbers_zero_padded(bool p_zero_padded);
	void set_show_line_length_guideline(bool p_show);
	void set_line_length_guideline_column(int p_column);
	void set_draw_breakpoint_gutter(bool p_draw);
	bool is_drawing_breakpoint_gutter() const { return draw_breakpoint_gutter; }
	void set_breakpoint_gutter_width(int p_width);
	int get_breakpoint_gutter_width() const { return cache.breakpoint_gutter_width; }
	void set_draw_tabs(bool p_draw) { draw_tabs = p_draw; }
	bool is_drawing_tabs() const { return draw_tabs; }
	void set_highlighted_word(const String &p_word);
	String get_highlighted_word() const { return highlighted_word; }

	void set_search_text(const String &p_search_text) { search_text = p_search_text; }
	void set_search_flags(uint32_t p_flags) { search_flags = p_flags; }
	void set_current_search_result(int p_line, int p_col);
	uint32_t get_search_flags() const { return search_flags; }
	int get_search_result_line() const { return search_result_line; }
	int get_search_result_col() const { return search_result_col; }
	bool search(const String &p_key, uint32_t p_search_flags, int p_from_line, int p_from_column, int &r_line, int &r_column) const;
	IntArray _search_bind(const String &p_key, uint32_t p_search_flags, int p_from_line, int p_from_column) const;

	void set_line_as_marked(int p_line, bool p_marked);
	bool is_line_marked(int p_line) const;
	void set_line_as_breakpoint(int p_line, bool p_breakpoint);
	bool is_line_set_as_breakpoint(int p_line) const;
	void get_breakpoints(List<int> *p_breakpoints) const;

	const Text &get_text_store() const { return text; }
	Text &get_text_store() { return text; }
	const List<TextOperation> &get_undo_stack() const { return undo_stack; }
	const TextOperation &get_current_op() const { return current_op; }
	bool is_next_op_complex() const { return next_op_complex; }
	bool is_cut_copy_line() const { return cut_copy_line; }
	bool is_hint_below_cursor() const { return hint_below_cursor; }
	HScrollBar *get_h_scroll_bar() const { return h_scroll; }
	VScrollBar *get_v_scroll_bar() const { return v_scroll; }
	Timer *get_idle_timer() const { return idle_timer; }
	Timer *get_caret_blink_timer() const { return caret_blink.timer; }
	Timer *get_click_select_timer() const { return click_select_timer; }
	bool is_caret_drawn() const { return caret_blink.draw_caret; }

	TextEdit();
	~TextEdit();
};

#endif // TEXT_EDIT_H
