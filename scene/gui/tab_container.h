/* TabContainer: shows one of its child controls at a time under a strip of
 * tab titles. Pages are ordinary children (not owned here); their titles and
 * icons live in their "_tab_name" and "_tab_icon" metadata. The strip's
 * layout is produced by drawing and read back by clicks. The optional popup
 * is the user's node, held by instance id and looked up at each use, so a
 * freed popup only takes the popup button away. */
#ifndef TAB_CONTAINER_H
#define TAB_CONTAINER_H

#include <deque>
#include <unordered_map>
#include <unordered_set>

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

	/* The tabs, as the children say at each use (see tab_container.cpp):
	 * the pages in child order with the count of children they account
	 * for, the pages whose own hidden flag is clear, and the distinct tab
	 * icons with the number of pages showing each. */
	struct Icon {
		Ref<Texture> texture;
		int pages = 0;
	};
	mutable std::deque<Control *> pages;
	mutable std::unordered_set<Control *> shown_pages;
	mutable int synced_children = 0;
	mutable bool pages_kept = true;
	mutable std::unordered_map<const Texture *, Icon> icons;
	mutable bool icons_kept = false;
	mutable uint32_t icons_metadata_writes = 0;
	/* Moves with every change of the pages or of a page's hidden flag that
	 * set_current_tab did not make itself. */
	mutable uint64_t pages_changes = 0;
	Control *switching = nullptr;
	/* The tab of the page whose removal was announced, so that its record
	 * is found without a search once the removal is over. */
	int leaving_tab = -1;

	const std::deque<Control *> &_pages() const;
	void _rebuild_pages() const;
	void _page_joined(Control *p_page) const;
	void _count_icon(const Ref<Texture> &p_icon, int p_pages) const;
	bool _icons_fresh() const;
	int _tab_index(const Control *p_page) const;
	/* Each returns false when a handler freed the container. */
	bool _show_if(Control *p_page, bool p_show, uint32_t p_self);
	bool _show_only(int p_tab);
	bool _show_only_from(int p_tab, int p_child, int p_from_tab);
	/* Sets a page's metadata, keeping the icons when nothing else wrote
	 * any meanwhile. */
	void _set_page_meta(Control *p_page, const String &p_name, const Variant &p_value);

	void _show_current_later();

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
	void removed_child_notify(Node *p_child) override;
	void move_child_notify(Node *p_child) override;
	void _child_own_flags_changed(Control *p_child, bool p_toplevel_changed) override;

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
