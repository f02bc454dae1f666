/* TabContainer: shows one of its child controls at a time under a strip of
 * tab titles. Pages are ordinary children (not owned here); their titles and
 * icons live in their "_tab_name" and "_tab_icon" metadata. The strip's
 * layout is produced by drawing and read back by clicks. The optional popup
 * is the user's node, held by instance id and looked up at each use, so a
 * freed popup only takes the popup button away. */
#ifndef TAB_CONTAINER_H
#define TAB_CONTAINER_H

#include "scene/gui/control.h"
#include "scene/gui/popup.h"

class TabContainer : public Control {
	OBJ_TYPE(TabContainer, Control);

public:
	enum TabAlign : int {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT
	};

private:
	int first_tab = 0;
	int tabs_offset = 0;
	int last_tab = -1;
	int current_tab = 0;
	bool tabs_visible = true;
	bool arrows_visible = false;
	TabAlign tab_align = ALIGN_CENTER;
	uint32_t popup_id = 0; // 0: no popup

	static Control *_as_tab(Node *p_child);
	String _shown_title(Control *p_page) const;
	static Ref<Texture> _page_icon(Control *p_page);
	static int _tab_width(const String &p_title, const Ref<Texture> &p_icon, const Ref<StyleBox> &p_style, const Ref<Font> &p_font, int p_hseparation);
	void _fit_page(Control *p_page);

protected:
	void _notification(int p_what);
	static void _bind_methods();
	void add_child_notify(Node *p_child) override;
	void remove_child_notify(Node *p_child) override;

public:
	Control *_get_tab(int p_idx) const;
	int _get_top_margin() const;
	void _input_event(const InputEvent &p_event);
	void _child_renamed_callback();

	int get_tab_count() const;
	void set_current_tab(int p_current);
	int get_current_tab() const { return current_tab; }
	Control *get_current_tab_control() const;
	Control *get_tab_control(int p_idx) const { return _get_tab(p_idx); }

	void set_tab_align(TabAlign p_align);
	TabAlign get_tab_align() const { return tab_align; }
	void set_tabs_visible(bool p_visible);
	bool are_tabs_visible() const { return tabs_visible; }

	void set_tab_title(int p_tab, const String &p_title);
	String get_tab_title(int p_tab) const;
	void set_tab_icon(int p_tab, const Ref<Texture> &p_icon);
	Ref<Texture> get_tab_icon(int p_tab) const;

	void set_popup(Node *p_popup);
	/* The popup while it lives, else null. */
	Popup *get_popup() const;

	int get_first_tab() const { return first_tab; }
	int get_last_tab() const { return last_tab; }
	int get_tabs_offset() const { return tabs_offset; }
	bool are_arrows_visible() const { return arrows_visible; }

	void get_translatable_strings(List<String> *p_strings) const override;
	Size2 get_minimum_size() const override;

	TabContainer() { _set_minimum_size_from_children(); }
};

#endif // TAB_CONTAINER_H
