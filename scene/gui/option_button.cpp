/* OptionButton selection, storage and drawing. An id that the menu reports
 * is matched against the rows' ids before it is read as an index; choosing
 * the selected row again changes and reports nothing. */
#include "scene/gui/option_button.h"

#include <cmath>

#include "core/object_type_db.h"
#include "scene/resources/texture.h"

namespace {

// The theme and signal names are built once, on the first call of names(), so that drawing and
// measuring do not construct them each time.
struct OptionNames {
	StringName arrow = "arrow";
	StringName arrow_margin = "arrow_margin";
	StringName item_selected = "item_selected";
};

const OptionNames &names() {
	static const OptionNames n;
	return n;
}

} // namespace

// Reserves the arrow's width beside the text and icon that Button measures. The Control::
// qualifier is needed because Button has a get_icon() of its own, which returns the button's icon
// and not a theme icon.
Size2 OptionButton::get_minimum_size() const {
	Size2 minsize = Button::get_minimum_size();
	if (has_icon(names().arrow))
		minsize.width += Control::get_icon(names().arrow)->get_width();
	return minsize;
}

void OptionButton::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW || !has_icon(names().arrow))
		return;
	const Ref<Texture> arrow = Control::get_icon(names().arrow);
	const Size2 size = get_size();
	// The arrow sits against the right edge, centred vertically on a whole pixel: in a 120 by 24
	// button, a 12 by 9 arrow with a margin of 4 goes to x = 120 - 12 - 4 = 104 and y = 7.5 cut to
	// 7.
	const Point2 at(size.width - arrow->get_width() - get_constant(names().arrow_margin), real_to_int32_saturate(std::fabs((size.height - arrow->get_height()) / 2)));
	arrow->draw(get_canvas_item(), at, Color(1, 1, 1, 1));
}

void OptionButton::pressed() {
	const Size2 size = get_size();
	popup->set_global_pos(get_global_pos() + Size2(0, size.height));
	popup->set_size(Size2(size.width, 0));
	popup->popup();
}

// The first row added to an empty menu becomes the selection at once, without a signal. A
// separator counts as a row too, so an item added after one is not selected automatically.
void OptionButton::add_item(const String &p_label, int p_ID) {
	popup->add_check_item(p_label, p_ID, 0);
	if (popup->get_item_count() == 1)
		select(0);
}

void OptionButton::add_icon_item(const Ref<Texture> &p_icon, const String &p_label, int p_ID) {
	popup->add_icon_check_item(p_icon, p_label, p_ID, 0);
	if (popup->get_item_count() == 1)
		select(0);
}

void OptionButton::clear() {
	popup->clear();
	set_text("");
	// Needed for refilling: if this stayed 0, the select(0) made by the next add_item() would be
	// taken as choosing the same row again and would return before showing the new text.
	selected = -1;
}

void OptionButton::remove_item(int p_idx) {
	const int count = popup->get_item_count();
	popup->remove_item(p_idx); // the menu checks the index, with its report
	// An unchanged count means the menu refused the index, so the selection must not be touched.
	if (popup->get_item_count() == count)
		return;
	if (p_idx < selected) {
		// The rows after the removed one move up by one: with row 3 selected, removing row 1 makes
		// the same row number 2. Its text and icon on the button remain right, and no signal is
		// sent.
		selected--;
	} else if (p_idx == selected) {
		// The button shows no row that is gone.
		selected = -1;
		set_text("");
		set_icon(Ref<Texture>());
	}
}

// Every selection ends here. A negative index is ignored, so it does not clear the selection,
// while one past the end is reported as an error. The check mark, the index and the button's look
// are all updated before the signal, so a handler sees the new state.
void OptionButton::_select(int p_idx, bool p_emit) {
	if (p_idx < 0 || p_idx == selected)
		return;
	ERR_FAIL_INDEX(p_idx, popup->get_item_count());
	popup->check_only(p_idx);
	selected = p_idx;
	set_text(popup->get_item_text(selected));
	set_icon(popup->get_item_icon(selected));
	if (p_emit && is_inside_tree())
		emit_signal(names().item_selected, selected);
}

// The setter of the "selected" property. Unlike select(), it drops an index past the last row
// without an error, as can happen when the stored number does not fit the rows.
void OptionButton::_select_int(int p_idx) {
	if (p_idx < 0 || p_idx >= popup->get_item_count())
		return;
	_select(p_idx, false);
}

// Turns what the menu reports into a row, trying ids first. With rows of ids 10 and 20, a report
// of 20 selects row 1; a report of 1 matches no id and is then taken as row 1 itself.
void OptionButton::_selected(int p_which) {
	int selid = popup->get_item_index(p_which);
	if (selid == -1 && p_which >= 0 && p_which < popup->get_item_count())
		selid = p_which;
	ERR_FAIL_COND_SQUEEZED(selid == -1);
	_select(selid, true);
}

// Returns 0 when nothing is selected, which may also be a real row's id; get_selected() tells the
// two apart with -1.
int OptionButton::get_selected_ID() const {
	if (selected < 0)
		return 0;
	return popup->get_item_ID(selected);
}

Variant OptionButton::get_selected_metadata() const {
	if (selected < 0)
		return Variant();
	return popup->get_item_metadata(selected);
}

void OptionButton::get_translatable_strings(List<String> *p_strings) const {
	popup->get_translatable_strings(p_strings);
}

// Flattens each row into five consecutive values: text, icon, disabled flag, id and metadata. Two
// rows give ten elements. _set_items() reads them by position, so the order must change in both
// places together.
Array OptionButton::_get_items() const {
	Array a;
	for (int i = 0; i < popup->get_item_count(); i++) {
		a.push_back(popup->get_item_text(i));
		a.push_back(popup->get_item_icon(i));
		a.push_back(popup->is_item_disabled(i));
		a.push_back(popup->get_item_ID(i));
		a.push_back(popup->get_item_metadata(i));
	}
	return a;
}

void OptionButton::_set_items(const Array &p_items) {
	// Checked before clear(), so an array of the wrong length leaves the present rows and
	// selection as they were.
	ERR_FAIL_COND(p_items.size() % 5);
	clear();
	// The row count is the array's own: each row is read from values that are there.
	for (int i = 0; i + 5 <= p_items.size(); i += 5) {
		const String text = p_items[i + 0];
		Object *obj = p_items[i + 1];
		// A value that is null or not a texture gives the row an empty icon instead of failing.
		Texture *tex = obj ? obj->cast_to<Texture>() : nullptr;
		const Ref<Texture> icon = tex ? Ref<Texture>(tex) : Ref<Texture>();
		const bool disabled = p_items[i + 2];
		const int id = p_items[i + 3];
		const Variant meta = p_items[i + 4];
		// Taken before the row is added: the old count is the index of the new last row, which the
		// setters below fill in.
		const int n = popup->get_item_count();
		add_item(text, id);
		popup->set_item_icon(n, icon);
		popup->set_item_disabled(n, disabled);
		popup->set_item_metadata(n, meta);
	}
}

void OptionButton::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("_selected", &OptionButton::_selected);
	DB::bind_method("add_item", &OptionButton::add_item, -1);
	DB::bind_method("add_icon_item", &OptionButton::add_icon_item);
	DB::bind_method("set_item_text", &OptionButton::set_item_text);
	DB::bind_method("set_item_icon", &OptionButton::set_item_icon);
	DB::bind_method("set_item_disabled", &OptionButton::set_item_disabled);
	DB::bind_method("set_item_ID", &OptionButton::set_item_ID);
	DB::bind_method("set_item_metadata", &OptionButton::set_item_metadata);
	DB::bind_method("get_item_text", &OptionButton::get_item_text);
	DB::bind_method("get_item_icon:Texture", &OptionButton::get_item_icon);
	DB::bind_method("get_item_ID", &OptionButton::get_item_ID);
	DB::bind_method("get_item_metadata", &OptionButton::get_item_metadata);
	DB::bind_method("is_item_disabled", &OptionButton::is_item_disabled);
	DB::bind_method("get_item_count", &OptionButton::get_item_count);
	DB::bind_method("add_separator", &OptionButton::add_separator);
	DB::bind_method("clear", &OptionButton::clear);
	DB::bind_method("select", &OptionButton::select);
	DB::bind_method("get_selected", &OptionButton::get_selected);
	DB::bind_method("get_selected_ID", &OptionButton::get_selected_ID);
	DB::bind_method("get_selected_metadata", &OptionButton::get_selected_metadata);
	DB::bind_method("remove_item", &OptionButton::remove_item);
	DB::bind_method("_select_int", &OptionButton::_select_int);
	DB::bind_method("_set_items", &OptionButton::_set_items);
	DB::bind_method("_get_items", &OptionButton::_get_items);
	// The rows first: a stored selection is applied to the rows it names.
	DB::add_property("OptionButton", PropertyInfo(Variant::ARRAY, "items", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_items", "_get_items");
	DB::add_property("OptionButton", PropertyInfo(Variant::INT, "selected", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT), "_select_int", "get_selected");
	// The argument is named "ID", but _select() passes the row index; a handler that wants the id
	// asks get_selected_ID().
	DB::add_signal("OptionButton", MethodInfo("item_selected", PropertyInfo(Variant::INT, "ID")));
}

OptionButton::OptionButton() {
	popup = memnew(PopupMenu);
	popup->hide();
	popup->set_as_toplevel(true);
	add_child(popup);
	// Connected by name, so "_selected" must stay bound in _bind_methods() for choices in the menu
	// to arrive.
	popup->connect("item_pressed", this, "_selected");
	set_text_align(ALIGN_LEFT);
}
