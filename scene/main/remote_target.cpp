/* The target lookup both remote transforms share; nothing here reports. */
#include "scene/main/remote_target.h"

void RemoteTarget::resolve(const Node *p_from) {
	id = 0;
	if (!p_from->has_node(path))
		return;
	Node *node = p_from->get_node(path);
	if (!node || node == p_from || node->is_a_parent_of(p_from) || p_from->is_a_parent_of(node))
		return;
	id = node->get_instance_ID();
}
