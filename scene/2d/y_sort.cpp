/* YSort's one server flag. */
#include "scene/2d/y_sort.h"

#include "core/object_type_db.h"
#include "servers/visual_server.h"

// Keeps the node's copy of the flag and the server's canvas item in step.
void YSort::set_sort_enabled(bool p_enabled) {
	sort_enabled = p_enabled;
	VisualServer::get_singleton()->canvas_item_set_sort_children_by_y(get_canvas_item(), sort_enabled);
}

void YSort::_bind_methods() {
	ObjectTypeDB::bind_method("set_sort_enabled", &YSort::set_sort_enabled);
	ObjectTypeDB::bind_method("is_sort_enabled", &YSort::is_sort_enabled);
	ObjectTypeDB::add_property("YSort", PropertyInfo(Variant::BOOL, "sort/enabled"), "set_sort_enabled", "is_sort_enabled");
}

// Sends the same value as the member's default, which the server would otherwise not receive until
// the first set.
YSort::YSort() {
	VisualServer::get_singleton()->canvas_item_set_sort_children_by_y(get_canvas_item(), true);
}
