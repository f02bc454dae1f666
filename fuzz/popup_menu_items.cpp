/* Menu rows from untrusted "items" arrays, the way a scene file sets them:
 * the input's first eight bytes make a key event (scancode, unicode,
 * modifiers, pressed and echo), the rest is a run of values in the binary
 * encoding (decode_variant, which never makes objects), each one element
 * of the array. The array goes as it is and cut to whole rows to a menu
 * with a child submenu, to that submenu, and to an option button; then
 * each menu is sized, drawn, fed the key and searched for an accelerator.
 * The rows' submenu paths may name the menus themselves or each other:
 * nothing may crash or recurse without end. */
#include <cstddef>
#include <cstdint>

#include "core/io/marshalls.h"
#include "core/message_queue.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/gui/option_button.h"
#include "scene/gui/popup_menu.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

namespace {

void set_up() {
	fuzz_scene_up();
	if (!MessageQueue::get_singleton())
		memnew(MessageQueue);
	_print_line_enabled = false;
}

uint32_t u32(const uint8_t *p_at) {
	return uint32_t(p_at[0]) | (uint32_t(p_at[1]) << 8) | (uint32_t(p_at[2]) << 16) | (uint32_t(p_at[3]) << 24);
}

Array cut_to(const Array &p_items, int p_row) {
	Array out;
	for (int i = 0; i < p_items.size() - p_items.size() % p_row; i++)
		out.push_back(p_items[i]);
	return out;
}

void exercise(PopupMenu *p_menu, const InputEvent &p_key) {
	p_menu->get_minimum_size();
	p_menu->set_size(Size2(120, 0));
	p_menu->notification(CanvasItem::NOTIFICATION_DRAW);
	p_menu->_input_event(p_key);
	p_menu->activate_item_by_event(p_key);
	p_menu->get_tooltip(Point2(10, 10));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (set_up(), true);
	(void)ready;
	if (p_size < 8 || p_size > 20000)
		return 0;

	InputEvent key;
	key.type = InputEvent::KEY;
	key.key.scancode = u32(p_data) & 0x1ffffff;
	key.key.unicode = p_data[4];
	key.key.mod.shift = p_data[5] & 1;
	key.key.mod.alt = p_data[5] & 2;
	key.key.mod.control = p_data[5] & 4;
	key.key.mod.meta = p_data[5] & 8;
	key.key.pressed = p_data[6] & 1;
	key.key.echo = p_data[6] & 2;

	Array items;
	for (size_t at = 8; at < p_size;) {
		Variant v;
		int used = 0;
		if (decode_variant(v, p_data + at, int(p_size - at), &used) != OK || used <= 0)
			break;
		items.push_back(v);
		at += size_t(used);
	}

	SceneTree *tree = memnew(SceneTree);
	tree->init();
	PopupMenu *menu = memnew(PopupMenu);
	menu->set_name("M");
	PopupMenu *sub = memnew(PopupMenu);
	sub->set_name("S");
	menu->add_child(sub);
	OptionButton *option = memnew(OptionButton);
	option->set_name("O");
	tree->get_root()->add_child(menu);
	tree->get_root()->add_child(option);

	menu->set("items", items);
	menu->set("items", cut_to(items, 10));
	sub->set("items", cut_to(items, 10));
	option->set("items", items);
	option->set("items", cut_to(items, 5));
	fuzz_check(menu->get_item_count() == items.size() / 10 && option->get_item_count() == items.size() / 5);
	exercise(menu, key);
	exercise(sub, key);
	exercise(option->get_popup(), key);
	option->get_minimum_size();
	option->notification(CanvasItem::NOTIFICATION_DRAW);
	option->set("selected", items.size() > 0 ? items[0] : Variant());

	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	return 0;
}
