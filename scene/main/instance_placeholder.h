/* InstancePlaceholder: a node standing where an instanced sub-scene would be,
 * holding the sub-scene's path and every property assignment it receives, in
 * arrival order, so they can be saved again or handed to the real instance.
 * Replacing itself by the instance needs the scene tree and comes with it. */
#ifndef INSTANCE_PLACEHOLDER_H
#define INSTANCE_PLACEHOLDER_H

#include "core/pair.h"
#include "scene/main/node.h"

class InstancePlaceholder : public Node {
	OBJ_TYPE(InstancePlaceholder, Node);

	String instance_path;
	List<Pair<StringName, Variant>> stored_values;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	void set_instance_path(const String &p_path) { instance_path = p_path; }
	String get_instance_path() const { return instance_path; }

	InstancePlaceholder() {}
};

#endif // INSTANCE_PLACEHOLDER_H
