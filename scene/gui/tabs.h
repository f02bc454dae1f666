/* Tabs: a bar of tab headers without pages. Titles, icons, right buttons and
 * close buttons are laid out by the draw pass from running totals; the hit
 * tests read back what the last draw laid out, and only that: tabs past the
 * last one drawn and buttons a tab does not show catch no press. The scroll
 * position moves only through the arrows, ensure_tab_visible and the range
 * keeping. */
#ifndef TABS_H
#define TABS_H

#include "scene/gui/control.h"

class Tabs : public Control {
	OBJ_TYPE(Tabs, Control);

public:
	enum TabAlign : int {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT
	};

	enum CloseButtonDisplayPolicy : int {
		CLOSE_BUTTON_SHOW_NEVER,
		CLOSE_BUTTON_SHOW_ACTIVE_ONLY,
		CLOSE_BUTTON_SHOW_ALWAYS
	};

private:
	struct Tab {
		String text;
		Ref<Texture> icon;
		int layout_x = 0;
		int layout_width = 0;
		int scroll_x = 0;
		int scroll_width = 0;
		Ref<Texture> right_button;
		Rect2 right_button_rect;
		Rect2 close_rect;
	};

	int first_visible_tab = 0;
	int hovered_arrow = -1;
	bool arrows_visible = false;
	bool more_on_right = false;
	Vector<Tab> tabs;
	int current_tab = 0;
	TabAlign tab_align = ALIGN_CENTER;
	int hovered_right_button = -1;
	bool right_button_held = false;
	int hovered_close_button = -1;
	bool close_button_held = false;
	CloseButtonDisplayPolicy close_display_policy = CLOSE_BUTTON_SHOW_NEVER;
	// One past the last tab the last draw laid out; the hit tests stop there.
	int laid_out_end = 0;

	bool _shows_close(int p_idx) const;
	int _arrow_limit() const;
	void _keep_scroll_in_range();
	/* The tab whose hit rectangle of that kind holds p_point, from the first
	 * visible tab to the last one laid out; -1 for none. */
	int _button_at(const Point2 &p_point, bool p_close) const;
	void _draw_button(const Ref<Texture> &p_icon, int &r_x, const Ref<StyleBox> &p_box, int p_free, bool p_hovered, bool p_held, Rect2 &r_rect);
	void _draw();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);

	void add_tab(const String &p_str = "", const Ref<Texture> &p_icon = Ref<Texture>());
	void remove_tab(int p_idx);
	void clear_tabs();
	int get_tab_count() const { return tabs.size(); }

	void set_current_tab(int p_current);
	int get_current_tab() const { return current_tab; }

	void set_tab_title(int p_tab, const String &p_title);
	String get_tab_title(int p_tab) const;
	void set_tab_icon(int p_tab, const Ref<Texture> &p_icon);
	Ref<Texture> get_tab_icon(int p_tab) const;
	void set_tab_right_button(int p_tab, const Ref<Texture> &p_right_button);
	Ref<Texture> get_tab_right_button(int p_tab) const;

	void set_tab_align(TabAlign p_align);
	TabAlign get_tab_align() const { return tab_align; }
	void set_tab_close_display_policy(CloseButtonDisplayPolicy p_policy);
	CloseButtonDisplayPolicy get_tab_close_display_policy() const { return close_display_policy; }

	void ensure_tab_visible(int p_idx);
	int get_tab_width(int p_idx) const;

	// Read-only views of the layout for callers that draw over the bar.
	int get_first_visible_tab() const { return first_visible_tab; }
	bool are_arrows_visible() const { return arrows_visible; }
	bool has_more_on_right() const { return more_on_right; }
	int get_hovered_arrow() const { return hovered_arrow; }

	Size2 get_minimum_size() const override;

	Tabs() {}
};

#endif // TABS_H
