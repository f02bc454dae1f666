/* The remote transform's target lookup and push. Nothing here reports: every
 * failure leaves the target untouched. */
#include "scene/3d/remote_transform.h"

#include "core/object_type_db.h"

/* Neither this node nor a node above or below it: a push would feed back. */
void RemoteTransform::_update_cache() {
	cache = 0;
	if (!has_node(remote_node))
		return;
	Node *node = get_node(remote_node);
	if (!node || node == this || node->is_a_parent_of(this) || is_a_parent_of(node))
		return;
	cache = node->get_instance_ID();
}

void RemoteTransform::_update_remote() {
	if (!is_inside_tree() || !cache)
		return;
	Object *found = ObjectDB::get_instance(cache);
	Spatial *target = found ? found->cast_to<Spatial>() : nullptr;
	if (!target || !target->is_inside_tree())
		return;
	target->set_global_transform(get_global_transform());
}

void RemoteTransform::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_READY: {
			_update_cache();
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			_update_remote();
		} break;
	}
}

void RemoteTransform::set_remote_node(const NodePath &p_remote_node) {
	remote_node = p_remote_node;
	if (is_inside_tree())
		_update_cache();
	update_configuration_warning();
}

void RemoteTransform::_bind_methods() {
	ObjectTypeDB::bind_method("set_remote_node", &RemoteTransform::set_remote_node);
	ObjectTypeDB::bind_method("get_remote_node", &RemoteTransform::get_remote_node);

	ObjectTypeDB::add_property("RemoteTransform", PropertyInfo(Variant::NODE_PATH, "remote_path"), "set_remote_node", "get_remote_node");
}
