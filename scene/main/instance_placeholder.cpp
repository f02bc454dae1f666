/* The placeholder's property hooks: every name that reaches them is kept. */
#include "scene/main/instance_placeholder.h"

#include "core/object_type_db.h"

bool InstancePlaceholder::_set(const StringName &p_name, const Variant &p_value) {
	stored_values.push_back(Pair<StringName, Variant>(p_name, p_value));
	return true;
}

bool InstancePlaceholder::_get(const StringName &p_name, Variant &r_ret) const {
	for (const List<Pair<StringName, Variant>>::Element *E = stored_values.front(); E; E = E->next()) {
		if (E->get().first == p_name) {
			r_ret = E->get().second;
			return true;
		}
	}
	return false;
}

void InstancePlaceholder::_get_property_list(List<PropertyInfo> *p_list) const {
	for (const List<Pair<StringName, Variant>>::Element *E = stored_values.front(); E; E = E->next())
		p_list->push_back(PropertyInfo(E->get().second.get_type(), E->get().first, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
}

void InstancePlaceholder::_bind_methods() {
	ObjectTypeDB::bind_method("get_instance_path", &InstancePlaceholder::get_instance_path);
}
