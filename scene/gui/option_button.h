/* OptionButton: a choice box owning one PopupMenu of check rows. While a
 * row is selected (through the selection operations), it is the only
 * checked row and the button shows its text and icon beside the theme's
 * arrow; a removal keeps the selection on its row, or leaves none when it
 * takes that row. A new choice from the menu is reported with
 * "item_selected". */
#ifndef OPTION_BUTTON_H
#define OPTION_BUTTON_H

#include "scene/gui/button.h"
#include "scene/gui/popup_menu.h"

class OptionButton : public Button {
	OBJ_TYPE(OptionButton, Button);

	PopupMenu *popup = nullptr;
	int selected = -1;

	void _selected(int p_which);
	void _select(int p_idx, bool p_emit = false);
	void _select_int(int p_idx);
	Array _get_items() const;
	void _set_items(const Array &p_items);

protected:
	void pressed() override;
	void _notification(int p_what);
	static void _bind_methods();

public:
	Size2 get_minimum_size() const override;
	void get_translatable_strings(List<String> *p_strings) const override;

	void add_item(const String &p_label, int p_ID = -1);
	void add_icon_item(const Ref<Texture> &p_icon, const String &p_label, int p_ID);
	void set_item_text(int p_idx, const String &p_text) { popup->set_item_text(p_idx, p_text); }
	void set_item_icon(int p_idx, const Ref<Texture> &p_icon) { popup->set_item_icon(p_idx, p_icon); }
	void set_item_disabled(int p_idx, bool p_disabled) { popup->set_item_disabled(p_idx, p_disabled); }
	void set_item_ID(int p_idx, int p_ID) { popup->set_item_ID(p_idx, p_ID); }
	void set_item_metadata(int p_idx, const Variant &p_meta) { popup->set_item_metadata(p_idx, p_meta); }
	String get_item_text(int p_idx) const { return popup->get_item_text(p_idx); }
	Ref<Texture> get_item_icon(int p_idx) const { return popup->get_item_icon(p_idx); }
	int get_item_ID(int p_idx) const { return popup->get_item_ID(p_idx); }
	Variant get_item_metadata(int p_idx) const { return popup->get_item_metadata(p_idx); }
	bool is_item_disabled(int p_idx) const { return popup->is_item_disabled(p_idx); }
	int get_item_count() const { return popup->get_item_count(); }
	void add_separator() { popup->add_separator(); }
	void clear();
	void remove_item(int p_idx);

	void select(int p_idx) { _select(p_idx, false); }
	int get_selected() const { return selected; }
	int get_selected_ID() const;
	Variant get_selected_metadata() const;

	PopupMenu *get_popup() const { return popup; }
	using Button::get_icon;

	OptionButton();
};

#endif // OPTION_BUTTON_H
