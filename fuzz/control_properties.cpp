/* A control's dynamic and bound properties set from untrusted records, the
 * way a scene file sets them: on a plain Control and on an HBoxContainer
 * holding it, inside a running tree. The input is a run of property records
 * (fuzz/support/property_records.h); a name whose first byte is below the
 * table's size stands for that prefix followed by the rest, so that the
 * records reach the "margin/", "anchor/", "focus_neighbour/" and "custom_"
 * names; a value that does not decode stands for a style box. After the
 * run the property lists are read back, every listed name is read, and a
 * layout pass and a focus walk run. Nothing may crash or leave a rectangle
 * that is not finite. */
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/message_queue.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "fuzz/support/property_records.h"
#include "scene/gui/box_container.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/style_box.h"

namespace {

const char *const prefixes[] = {
	"margin/",
	"anchor/",
	"focus_neighbour/",
	"custom_icons/",
	"custom_shaders/",
	"custom_styles/",
	"custom_fonts/",
	"custom_colors/",
	"custom_constants/",
	"size_flags/",
	"rect/",
	"focus/",
	"hint/",
	"theme/",
	"alignment",
};
const int prefix_count = int(sizeof(prefixes) / sizeof(prefixes[0]));

Ref<StyleBoxFlat> *style = nullptr;

// Registered after the scene level's own exit handler, so it runs first.
void tear_down() {
	delete style;
}

void set_up() {
	fuzz_scene_up();
	if (!MessageQueue::get_singleton())
		memnew(MessageQueue);
	style = new Ref<StyleBoxFlat>(memnew(StyleBoxFlat));
	atexit(tear_down);
	_print_line_enabled = false;
}

String expand(const String &p_name) {
	if (p_name.length() > 0 && p_name[0] < prefix_count)
		return String(prefixes[p_name[0]]) + p_name.substr(1, p_name.length() - 1);
	return p_name;
}

void read_back(Object *p_object) {
	List<PropertyInfo> list;
	p_object->get_property_list(&list);
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		bool valid = false;
		p_object->get(e->get().name, &valid);
	}
}

bool finite_rect(const Control *p_control) {
	Rect2 r = p_control->get_rect();
	return std::isfinite(r.pos.x) && std::isfinite(r.pos.y) && std::isfinite(r.size.x) && std::isfinite(r.size.y);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (set_up(), true);
	(void)ready;
	if (p_size > 20000)
		return 0;

	SceneTree *tree = memnew(SceneTree);
	tree->init();
	HBoxContainer *box = memnew(HBoxContainer);
	box->set_name("Box");
	Control *control = memnew(Control);
	control->set_name("Control");
	control->set_focus_mode(Control::FOCUS_ALL);
	Control *sibling = memnew(Control);
	sibling->set_name("Sibling");
	box->add_child(control);
	box->add_child(sibling);
	tree->get_root()->add_child(box);

	for_each_property_record(p_data, p_size, *style, [&](const String &p_name, const Variant &p_value) {
		String name = expand(p_name);
		control->set(name, p_value);
		box->set(name, p_value);
	});
	read_back(control);
	read_back(box);

	MessageQueue::get_singleton()->flush();
	box->set_alignment(BoxContainer::ALIGN_CENTER);
	fuzz_check(finite_rect(control) && finite_rect(sibling) && finite_rect(box));
	control->find_next_valid_focus();
	control->find_prev_valid_focus();
	for (int side = 0; side < 4; side++)
		control->_get_focus_neighbour(Margin(side));

	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	return 0;
}
