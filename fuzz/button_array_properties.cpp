/* A button array's stored properties set from untrusted records, the way a
 * scene file sets them, on an HButtonArray inside a running tree. The input
 * is a run of property records (fuzz/support/property_records.h); a name
 * whose first byte is below the table's size stands for that name (for
 * "button/" followed by the rest), so that the records reach "button/count"
 * and "button/N/field"; a value that does not decode stands for a texture.
 * After the run every listed property is read back, and a minimum size, a
 * draw, clicks, motion and tooltips run. Nothing may crash, the count stays
 * within its limit and the selection inside the buttons. */
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/message_queue.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "fuzz/support/property_records.h"
#include "scene/gui/button_array.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/texture.h"

namespace {

const char *const names[] = {
	"button/count",
	"button/",
	"button/min_button_size",
	"button/align",
	"button/selected",
};
const int name_count = int(sizeof(names) / sizeof(names[0]));

Ref<ImageTexture> *icon = nullptr;

// Registered after the scene level's own exit handler, so it runs first.
void tear_down() {
	delete icon;
}

void set_up() {
	fuzz_scene_up();
	if (!MessageQueue::get_singleton())
		memnew(MessageQueue);
	icon = new Ref<ImageTexture>(memnew(ImageTexture));
	(*icon)->create(8, 12, Image::FORMAT_RGBA);
	atexit(tear_down);
	_print_line_enabled = false;
}

String expand(const String &p_name) {
	if (p_name.length() > 0 && p_name[0] < name_count)
		return String(names[p_name[0]]) + p_name.substr(1, p_name.length() - 1);
	return p_name;
}

InputEvent mouse(int p_type, int p_x, int p_y) {
	InputEvent ev;
	ev.type = p_type;
	if (p_type == InputEvent::MOUSE_BUTTON) {
		ev.mouse_button.x = ev.mouse_button.global_x = p_x;
		ev.mouse_button.y = ev.mouse_button.global_y = p_y;
		ev.mouse_button.button_index = BUTTON_LEFT;
		ev.mouse_button.pressed = true;
	} else {
		ev.mouse_motion.x = ev.mouse_motion.global_x = p_x;
		ev.mouse_motion.y = ev.mouse_motion.global_y = p_y;
	}
	return ev;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (set_up(), true);
	(void)ready;
	if (p_size > 20000)
		return 0;

	SceneTree *tree = memnew(SceneTree);
	tree->init();
	HButtonArray *array = memnew(HButtonArray);
	array->set_size(Size2(200, 30));
	tree->get_root()->add_child(array);

	for_each_property_record(p_data, p_size, *icon, [&](const String &p_name, const Variant &p_value) {
		array->set(expand(p_name), p_value);
	});
	List<PropertyInfo> list;
	array->get_property_list(&list);
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		bool valid = false;
		array->get(e->get().name, &valid);
	}
	fuzz_check(array->get_button_count() <= ButtonArray::MAX_BUTTONS);
	fuzz_check(array->get_selected() >= -1 && array->get_selected() < array->get_button_count());

	array->get_minimum_size();
	array->update();
	MessageQueue::get_singleton()->flush();
	for (int x : { 0, 5, 50, 150, 199 }) {
		array->_input_event(mouse(InputEvent::MOUSE_MOTION, x, 5));
		array->_input_event(mouse(InputEvent::MOUSE_BUTTON, x, 5));
		array->get_tooltip(Point2(float(x), 5));
	}
	fuzz_check(array->get_selected() >= -1 && array->get_selected() < array->get_button_count());

	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	return 0;
}
