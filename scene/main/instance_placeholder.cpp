/* The placeholder's property hooks (every name that reaches them is kept) and
 * its replacement by the scene it stands for. */
#include "scene/main/instance_placeholder.h"

#include "core/io/resource_loader.h"
#include "core/object_type_db.h"

bool InstancePlaceholder::_set(const StringName &p_name, const Variant &p_value) {
	// Appended even when the name is already kept, so repeated assignments all survive; returning
	// true claims any name as handled.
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
	// Storage usage alone gets the kept values saved without showing them in the editor.
	for (const List<Pair<StringName, Variant>>::Element *E = stored_values.front(); E; E = E->next())
		p_list->push_back(PropertyInfo(E->get().second.get_type(), E->get().first, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
}

void InstancePlaceholder::replace_by_instance(const Ref<PackedScene> &p_custom) {
	ERR_FAIL_COND(!is_inside_tree());

	Node *base = get_parent();
	if (!base)
		return;

	Ref<PackedScene> ps;
	if (p_custom.is_valid())
		ps = p_custom;
	else
		ps = ResourceLoader::load(instance_path, "PackedScene");
	if (ps.is_null())
		return;

	// A scene that yields no node leaves the placeholder where it is.
	Node *instance = ps->instance();
	ERR_FAIL_COND(!instance);

	instance->set_name(get_name());
	// Read before remove_child, after which the placeholder has no index.
	int pos = get_position_in_parent();

	// Set before add_child, so the instance enters the tree with its values; for a repeated name
	// the last one stands.
	for (const List<Pair<StringName, Variant>>::Element *E = stored_values.front(); E; E = E->next())
		instance->set(E->get().first, E->get().second);

	// Queued while still inside the tree; deletion is deferred, so `this` stays usable below.
	queue_delete();

	// Leaving first frees the name for the instance.
	base->remove_child(this);
	base->add_child(instance);
	// add_child appends: from A, placeholder, C with pos 1 comes A, C, instance, then A, instance,
	// C.
	base->move_child(instance, pos);
}

void InstancePlaceholder::_bind_methods() {
	ObjectTypeDB::bind_method("get_instance_path", &InstancePlaceholder::get_instance_path);
	// The null default lets scripts omit the scene.
	ObjectTypeDB::bind_method("replace_by_instance", &InstancePlaceholder::replace_by_instance, Variant());
}
