/* PopupMenu: a popup listing rows (labels, icons, check boxes, separators,
 * submenus, accelerators and shortcuts), stored in scenes as one flat
 * "items" array of ten values per row. A ShortCut is in shortcut_refcount
 * exactly while some row uses it, counted once per row and connected once.
 * Submenus are named by node path and looked up at each use, never held. */
#ifndef POPUP_MENU_H
#define POPUP_MENU_H

#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/map.h"
#include "core/path_db.h"
#include "scene/gui/flagged_rows.h"
#include "scene/gui/popup.h"
#include "scene/gui/shortcut.h"
#include "scene/main/timer.h"

class PopupMenu : public Popup {
	OBJ_TYPE(PopupMenu, Popup);

public:
	struct Item {
		Ref<Texture> icon;
		String text;
		bool checked = false;
		bool checkable = false;
		bool separator = false;
		bool disabled = false;
		int ID = -1;
		Variant metadata;
		String submenu;
		String tooltip;
		uint32_t accel = 0;
		int row_offset = 0;
		Ref<ShortCut> shortcut;
	};

private:
	Timer *submenu_timer = nullptr;
	List<Rect2> autohide_areas;
	Vector<Item> items;
	Map<Ref<ShortCut>, int> shortcut_refcount;
	int mouse_over = -1;
	int submenu_over = -1;
	Rect2 parent_rect;
	bool click_invalidated = false;
	Vector2 invalidation_motion;

	struct AccelSearch;
	enum {
		ACCEL_DISABLED = 1,
		ACCEL_SHORTCUT = 2,
		ACCEL_SUBMENU = 4,
	};
	struct AccelRow {
		uint32_t accel = 0;
		uint32_t flags = 0;
		NodePath submenu; // parsed once; the node is still found at each search
	};
	std::vector<AccelRow> accel_rows;
	bool accel_rows_dirty = true;
	void _rows_changed() {
		accel_rows_dirty = true;
		update();
	}
	/* The first row of each id, made by the first get_item_index and kept
	 * as rows are added and ids set; the later rows of each id wait beside
	 * it in row order, so that the next one takes its place when the first
	 * one's id changes. A removal has both made again at the next look-up. */
	mutable std::unordered_map<int, int> id_rows;
	mutable std::set<std::pair<int, int>> id_later_rows; // (id, row)
	mutable bool id_rows_kept = false;
	void _id_row_join(int p_ID, int p_idx) const;
	void _id_row_leave(int p_ID, int p_idx) const;
	FlaggedRows<Item, &Item::checked> checked_rows;
	void _row_added();

	int _get_mouse_over(const Point2 &p_over) const;
	void _activate_submenu(int p_over);
	void _submenu_timeout();
	void _scroll(int p_step, const InputEvent &p_event);
	bool _activate_by_event(const InputEvent &p_event, uint32_t p_code, AccelSearch &r_search);
	/* The popup at a row's submenu path, or null; reports nothing. */
	Node *_submenu_node(int p_idx) const;
	void _draw();

	Array _get_items() const;
	void _set_items(const Array &p_items);

	void _ref_shortcut(Ref<ShortCut> p_sc);
	void _unref_shortcut(Ref<ShortCut> p_sc);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);

	Size2 get_minimum_size() const override;
	bool has_point(const Point2 &p_point) const override;
	String get_tooltip(const Point2 &p_pos) const override;
	void get_translatable_strings(List<String> *p_strings) const override;

	void add_icon_item(const Ref<Texture> &p_icon, const String &p_label, int p_ID = -1, uint32_t p_accel = 0);
	void add_item(const String &p_label, int p_ID = -1, uint32_t p_accel = 0);
	void add_icon_check_item(const Ref<Texture> &p_icon, const String &p_label, int p_ID = -1, uint32_t p_accel = 0);
	void add_check_item(const String &p_label, int p_ID = -1, uint32_t p_accel = 0);
	void add_submenu_item(const String &p_label, const String &p_submenu, int p_ID = -1);
	void add_icon_shortcut(const Ref<Texture> &p_icon, const Ref<ShortCut> &p_shortcut, int p_ID = -1);
	void add_shortcut(const Ref<ShortCut> &p_shortcut, int p_ID = -1);
	void add_icon_check_shortcut(const Ref<Texture> &p_icon, const Ref<ShortCut> &p_shortcut, int p_ID = -1);
	void add_check_shortcut(const Ref<ShortCut> &p_shortcut, int p_ID = -1);

	void set_item_text(int p_idx, const String &p_text);
	void set_item_icon(int p_idx, const Ref<Texture> &p_icon);
	void set_item_checked(int p_idx, bool p_checked);
	void set_item_ID(int p_idx, int p_ID);
	void set_item_accelerator(int p_idx, uint32_t p_accel);
	void set_item_metadata(int p_idx, const Variant &p_meta);
	void set_item_disabled(int p_idx, bool p_disabled);
	void set_item_submenu(int p_idx, const String &p_submenu);
	void set_item_as_separator(int p_idx, bool p_separator);
	void set_item_as_checkable(int p_idx, bool p_checkable);
	void set_item_tooltip(int p_idx, const String &p_tooltip);
	void set_item_shortcut(int p_idx, const Ref<ShortCut> &p_shortcut);
	void toggle_item_checked(int p_idx);
	/* Checks row p_idx and clears the check of every other row, as setting
	 * each row's check in turn would, in the time of the rows checked. */
	void check_only(int p_idx);

	String get_item_text(int p_idx) const;
	Ref<Texture> get_item_icon(int p_idx) const;
	bool is_item_checked(int p_idx) const;
	int get_item_ID(int p_idx) const;
	int get_item_index(int p_ID) const;
	uint32_t get_item_accelerator(int p_idx) const;
	Variant get_item_metadata(int p_idx) const;
	bool is_item_disabled(int p_idx) const;
	String get_item_submenu(int p_idx) const;
	bool is_item_separator(int p_idx) const;
	bool is_item_checkable(int p_idx) const;
	String get_item_tooltip(int p_idx) const;
	Ref<ShortCut> get_item_shortcut(int p_idx) const;
	int get_item_count() const { return items.size(); }

	void remove_item(int p_idx);
	void add_separator();
	void clear();

	/* The label drawn and measured: the shortcut's translated name, else the text. */
	String _get_display_text(int p_item) const;
	String _get_accel_text(int p_item) const;
	bool _has_accel(int p_item) const;

	void activate_item(int p_item);
	bool activate_item_by_event(const InputEvent &p_event);

	void set_parent_rect(const Rect2 &p_rect) { parent_rect = p_rect; }
	void add_autohide_area(const Rect2 &p_area) { autohide_areas.push_back(p_area); }
	void clear_autohide_areas() { autohide_areas.clear(); }
	void set_invalidate_click_until_motion();

	int get_mouse_over() const { return mouse_over; }
	int get_submenu_over() const { return submenu_over; }
	int get_item_row_offset(int p_idx) const;
	int get_shortcut_refcount(const Ref<ShortCut> &p_sc) const;
	Timer *get_submenu_timer() const { return submenu_timer; }

	PopupMenu();
};

#endif // POPUP_MENU_H
