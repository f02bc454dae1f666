/* RemoteTransform2D: a 2D node that gives another Node2D, named by
 * "remote_path", its own global transform whenever that changes. The target
 * is remembered by instance id (RemoteTarget), looked up when the node
 * becomes ready or the path is set inside the tree, and found again at each
 * push: a target that left the tree, is not a Node2D or was freed is skipped
 * silently. */
#ifndef REMOTE_TRANSFORM_2D_H
#define REMOTE_TRANSFORM_2D_H

#include "scene/2d/node_2d.h"
#include "scene/main/remote_target.h"

class RemoteTransform2D : public Node2D {
	OBJ_TYPE(RemoteTransform2D, Node2D);

	RemoteTarget target;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_remote_node(const NodePath &p_remote_node);
	NodePath get_remote_node() const { return target.get_path(); }

	String get_configuration_warning() const override { return String(); }

	RemoteTransform2D() {}
};

#endif // REMOTE_TRANSFORM_2D_H
