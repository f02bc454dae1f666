/* The 2D remote transform's push, at each transform notification only.
 * Nothing here reports: every failure leaves the target untouched. */
#include "scene/2d/remote_transform_2d.h"

#include "core/object_type_db.h"

void RemoteTransform2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_READY: {
			// A path set before the node entered the tree was only stored, and is looked up here.
			target.resolve(this);
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (!is_inside_tree())
				break;
			// The target is asked for anew at each push and never kept as a pointer, so one freed
			// in between is not written to.
			if (Node2D *remote = target.get_live<Node2D>())
				remote->set_global_transform(get_global_transform());
		} break;
	}
}

void RemoteTransform2D::set_remote_node(const NodePath &p_remote_node) {
	target.set_path(p_remote_node);
	// A relative path needs a place in the tree to start from; outside it the lookup is left to
	// NOTIFICATION_READY.
	if (is_inside_tree())
		target.resolve(this);
	update_configuration_warning();
}

void RemoteTransform2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_remote_node", &RemoteTransform2D::set_remote_node);
	ObjectTypeDB::bind_method("get_remote_node", &RemoteTransform2D::get_remote_node);

	ObjectTypeDB::add_property("RemoteTransform2D", PropertyInfo(Variant::NODE_PATH, "remote_path"), "set_remote_node", "get_remote_node");
}
