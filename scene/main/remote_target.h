/* RemoteTarget: the node a remote transform drives, named by a path and kept
 * as an instance id (never a pointer), so a freed target is simply not found.
 * A node cannot drive itself or a node in its own line of ancestry: a push
 * would move the driver too and feed back. Shared by the 2D and 3D kinds. */
#ifndef REMOTE_TARGET_H
#define REMOTE_TARGET_H

#include "core/object.h"
#include "scene/main/node.h"

class RemoteTarget {
	NodePath path;
	uint32_t id = 0; // instance id of the accepted target, 0 for none

public:
	void set_path(const NodePath &p_path) { path = p_path; }
	const NodePath &get_path() const { return path; }
	uint32_t get_id() const { return id; }

	/* Looks the path up from p_from and keeps the node's id, or 0 for a path
	 * that names nothing, p_from itself, an ancestor or a descendant. */
	void resolve(const Node *p_from);

	/* The target when it still lives, is a T and is inside the tree. */
	template <class T>
	T *get_live() const {
		if (!id)
			return nullptr;
		Object *found = ObjectDB::get_instance(id);
		T *target = found ? found->cast_to<T>() : nullptr;
		return target && target->is_inside_tree() ? target : nullptr;
	}
};

#endif // REMOTE_TARGET_H
