/* InstancePlaceholder: a node standing where an instanced sub-scene would be,
 * holding the sub-scene's path and every property assignment it receives, in
 * arrival order, so they can be saved again or handed to the real instance
 * when the placeholder replaces itself by it. Only the scene instancing and
 * duplication make one: the class cannot be created by name. */
#ifndef INSTANCE_PLACEHOLDER_H
#define INSTANCE_PLACEHOLDER_H

#include "core/pair.h"
#include "scene/main/node.h"
#include "scene/resources/packed_scene.h"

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

	/* Instances p_custom, or the scene at the instance path when it is null,
	 * gives it the kept values in arrival order and puts it where the
	 * placeholder was, under the same name and index; the placeholder leaves
	 * its parent and waits in the tree's deletion queue. */
	void replace_by_instance(const Ref<PackedScene> &p_custom = Ref<PackedScene>());

	InstancePlaceholder() {}
};

#endif // INSTANCE_PLACEHOLDER_H
