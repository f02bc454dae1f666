/* What the 2D and 3D joint nodes share about their bodies: finding the body a
 * path names, and watching a body for leaving the tree. A path that names
 * nothing, or a node that is no body of the asked kind, gives no body and
 * prints nothing (has_node is asked before get_node). A watch is the body's
 * "exit_tree" signal connected to the joint's "_body_exit_tree" with the
 * body's instance id bound; a body already gone needs no unwatching. */
#ifndef JOINT_BODIES_H
#define JOINT_BODIES_H

#include "core/object.h"
#include "scene/main/node.h"
#include "scene/scene_string_names.h"

template <class T>
T *joint_find_body(const Node *p_joint, const NodePath &p_path) {
	if (!p_joint->has_node(p_path))
		return nullptr;
	Node *node = p_joint->get_node(p_path);
	return node ? node->cast_to<T>() : nullptr;
}

inline void joint_watch_body(Object *p_joint, uint32_t p_body_id, bool p_watch) {
	Object *body = ObjectDB::get_instance(p_body_id);
	if (!body)
		return;
	const SceneStringNames *names = SceneStringNames::get_singleton();
	if (!p_watch) {
		body->disconnect(names->exit_tree, p_joint, names->_body_exit_tree);
		return;
	}
	Vector<Variant> binds;
	binds.push_back(p_body_id);
	body->connect(names->exit_tree, p_joint, names->_body_exit_tree, binds);
}

#endif // JOINT_BODIES_H
