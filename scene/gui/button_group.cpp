/* ButtonGroup membership and the press handler. The handler walks a copy of
 * the members and skips any that a "button_selected" handler freed or took
 * out of the group meanwhile. */
#include "scene/gui/button_group.h"

#include <algorithm>
#include <vector>

#include "core/object_type_db.h"
#include "scene/gui/base_button.h"

namespace {

// Function-local static, so the StringName is built on the first call and not during static
// initialization.
const StringName &pressed_name() {
	static const StringName name = "pressed";
	return name;
}

/* Tree order, earlier nodes first. */
bool tree_before(const BaseButton *p_a, const BaseButton *p_b) {
	return p_b->is_greater_than(p_a);
}

} // namespace

// Toggle mode lets a member stay pressed. The button is bound as the connection's extra argument,
// because the "pressed" signal goes to one handler for the whole group and _pressed must know
// which member sent it.
void ButtonGroup::_add_button(BaseButton *p_button) {
	buttons.insert(p_button);
	p_button->set_toggle_mode(true);
	p_button->set_click_on_press(true);
	p_button->connect(pressed_name(), this, "_pressed", varray(p_button));
}

void ButtonGroup::_remove_button(BaseButton *p_button) {
	buttons.erase(p_button);
	p_button->disconnect(pressed_name(), this, "_pressed");
}

// Presses the given button and releases the other members. Null or an object that is no BaseButton
// stops here with an error, so this cannot clear the selection. A button outside the group
// releases every member and emits nothing.
void ButtonGroup::_pressed(Object *p_button) {
	ERR_FAIL_NULL(p_button);
	BaseButton *b = p_button->cast_to<BaseButton>();
	ERR_FAIL_COND(!b);

	struct Member {
		BaseButton *button;
		uint32_t id;
	};
	std::vector<Member> walk;
	walk.reserve(buttons.size());
	for (BaseButton *member : buttons)
		walk.push_back({ member, member->get_instance_ID() });
	for (const Member &m : walk) {
		// The id is looked up before the pointer is used: a freed member's address may already
		// belong to a new object, but that object has another id.
		if (ObjectDB::get_instance(m.id) != m.button || !buttons.count(m.button))
			continue; // freed or gone from the group by an earlier handler
		m.button->set_pressed(m.button == b);
		if (m.button == b)
			emit_signal("button_selected", b);
	}
}

void ButtonGroup::set_pressed_button(BaseButton *p_button) {
	_pressed(p_button);
}

BaseButton *ButtonGroup::get_pressed_button() const {
	for (BaseButton *member : buttons)
		if (member->is_pressed())
			return member;
	return nullptr;
}

// Position of the pressed button in tree order, not in the set's address order: with three members
// and the lowest one pressed it is 2. None pressed gives -1; a group outside the tree gives 0 with
// an error.
int ButtonGroup::get_pressed_button_index() const {
	ERR_FAIL_COND_V(!is_inside_tree(), 0);
	BaseButton *pressed = get_pressed_button();
	if (!pressed)
		return -1;
	std::vector<BaseButton *> sorted(buttons.begin(), buttons.end());
	std::sort(sorted.begin(), sorted.end(), tree_before);
	return int(std::find(sorted.begin(), sorted.end(), pressed) - sorted.begin());
}

BaseButton *ButtonGroup::get_focused_button() const {
	for (BaseButton *member : buttons)
		if (member->has_focus())
			return member;
	return nullptr;
}

void ButtonGroup::get_button_list(List<BaseButton *> *r_buttons) const {
	for (BaseButton *member : buttons)
		r_buttons->push_back(member);
}

// The script-facing list is sorted by tree position, unlike get_button_list, whose order follows
// addresses and can change between runs.
Array ButtonGroup::_get_button_list() const {
	std::vector<BaseButton *> sorted(buttons.begin(), buttons.end());
	std::sort(sorted.begin(), sorted.end(), tree_before);
	Array list;
	list.resize(sorted.size());
	for (size_t i = 0; i < sorted.size(); i++)
		list[i] = sorted[i];
	return list;
}

void ButtonGroup::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("get_pressed_button:BaseButton", &ButtonGroup::get_pressed_button);
	DB::bind_method("get_pressed_button_index", &ButtonGroup::get_pressed_button_index);
	DB::bind_method("get_focused_button:BaseButton", &ButtonGroup::get_focused_button);
	DB::bind_method("get_button_list", &ButtonGroup::_get_button_list);
	DB::bind_method("_pressed", &ButtonGroup::_pressed);
	// Scripts reach _pressed directly, since it takes a plain Object and does the cast itself.
	DB::bind_method("set_pressed_button", &ButtonGroup::_pressed);

	DB::add_signal("ButtonGroup", MethodInfo("button_selected", PropertyInfo(Variant::OBJECT, "button", PROPERTY_HINT_RESOURCE_TYPE, "BaseButton")));
}

ButtonGroup::ButtonGroup()
    : BoxContainer(true) {}
