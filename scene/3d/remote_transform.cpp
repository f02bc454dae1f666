/* The remote transform's push. Nothing here reports: every failure leaves
 * the target untouched (the lookup rules live in RemoteTarget). */
#include "scene/3d/remote_transform.h"

#include "core/object_type_db.h"

void RemoteTransform::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_READY: {
			// A path set before the node was in the tree has only been stored; this is where it is
			// first looked up.
			target.resolve(this);
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (!is_inside_tree())
				break;
			// The global transform is assigned, so the target lands in the same place whatever its
			// own parent's transform is.
			if (Spatial *remote = target.get_live<Spatial>())
				remote->set_global_transform(get_global_transform());
		} break;
	}
}

void RemoteTransform::set_remote_node(const NodePath &p_remote_node) {
	target.set_path(p_remote_node);
	// Resolving needs the node's place in the tree. Outside it, the path waits for the ready
	// notification.
	if (is_inside_tree())
		target.resolve(this);
	update_configuration_warning();
}

void RemoteTransform::_bind_methods() {
	ObjectTypeDB::bind_method("set_remote_node", &RemoteTransform::set_remote_node);
	ObjectTypeDB::bind_method("get_remote_node", &RemoteTransform::get_remote_node);

	ObjectTypeDB::add_property("RemoteTransform", PropertyInfo(Variant::NODE_PATH, "remote_path"), "set_remote_node", "get_remote_node");
}
