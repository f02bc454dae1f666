/* Label: the script-facing text. */
#include "scene/gui/label.h"

#include "core/object_type_db.h"

void Label::_bind_methods() {
	ObjectTypeDB::bind_method("set_text", &Label::set_text);
	ObjectTypeDB::bind_method("get_text", &Label::get_text);
	ObjectTypeDB::add_property("Label", PropertyInfo(Variant::STRING, "text", PROPERTY_HINT_MULTILINE_TEXT), "set_text", "get_text");
}
