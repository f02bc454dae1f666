/* RemoteTransform: a 3D node that gives another Spatial, named by
 * "remote_path", its own global transform whenever that changes. The target
 * is remembered by instance id, looked up when the node becomes ready or the
 * path is set inside the tree, and resolved again at each push: a target
 * that left the tree, is not a Spatial or was freed is skipped silently. */
#ifndef REMOTE_TRANSFORM_H
#define REMOTE_TRANSFORM_H

#include "scene/3d/spatial.h"
#include "scene/main/remote_target.h"

class RemoteTransform : public Spatial {
	OBJ_TYPE(RemoteTransform, Spatial);

	RemoteTarget target;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_remote_node(const NodePath &p_remote_node);
	NodePath get_remote_node() const { return target.get_path(); }

	String get_configuration_warning() const override { return String(); }

	RemoteTransform() {}
};

#endif // REMOTE_TRANSFORM_H
