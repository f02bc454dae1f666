/* The node stand-in's tree links. Children are kept in order; the owner keeps
 * a list entry per owned node so that either side can let go of the other. */
#include "scene/main/node.h"

#include "scene/resources/packed_scene.h"

Node *Node::get_child(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, data.children.size(), nullptr);
	return data.children[p_index];
}

void Node::_add_child_nocheck(Node *p_child, const StringName &p_name) {
	ERR_FAIL_NULL(p_child);
	ERR_FAIL_COND(p_child->data.parent);
	p_child->data.name = p_name;
	p_child->data.parent = this;
	data.children.push_back(p_child);
}

void Node::add_child(Node *p_child) {
	ERR_FAIL_NULL(p_child);
	ERR_FAIL_COND(p_child == this);
	ERR_FAIL_COND(p_child->data.parent);
	ERR_FAIL_COND(p_child->is_a_parent_of(this));
	_add_child_nocheck(p_child, p_child->data.name);
}

int Node::get_subtree_node_count() const {
	int count = 1;
	for (int i = 0; i < data.children.size(); i++)
		count += data.children[i]->get_subtree_node_count();
	return count;
}

void Node::_release_owner() {
	if (data.owner) {
		data.owner->data.owned.erase(data.OW);
		data.owner = nullptr;
		data.OW = nullptr;
	}
}

void Node::_set_owner_nocheck(Node *p_owner) {
	_release_owner();
	if (!p_owner)
		return;
	data.owner = p_owner;
	data.owner->data.owned.push_back(this);
	data.OW = data.owner->data.owned.back();
}

Node *Node::_get_child_by_name(const StringName &p_name) const {
	for (int i = 0; i < data.children.size(); i++) {
		if (data.children[i]->data.name == p_name)
			return data.children[i];
	}
	return nullptr;
}

Node *Node::_get_node(const NodePath &p_path) const {
	if (p_path.is_absolute())
		return nullptr; // no tree to start from
	static const StringName dot = ".";
	static const StringName dotdot = "..";
	const Node *current = this;
	for (int i = 0; current && i < p_path.get_name_count(); i++) {
		StringName name = p_path.get_name(i);
		if (name == dot)
			continue;
		if (name == dotdot)
			current = current->data.parent;
		else
			current = current->_get_child_by_name(name);
	}
	return const_cast<Node *>(current);
}

bool Node::is_a_parent_of(const Node *p_node) const {
	ERR_FAIL_NULL_V(p_node, false);
	for (const Node *p = p_node->data.parent; p; p = p->data.parent) {
		if (p == this)
			return true;
	}
	return false;
}

Node *Node::find_common_parent_with(const Node *p_node) const {
	if (this == p_node)
		return const_cast<Node *>(p_node);
	for (const Node *a = this; a; a = a->data.parent) {
		if (a == p_node || a->is_a_parent_of(p_node))
			return const_cast<Node *>(a);
	}
	return nullptr;
}

NodePath Node::get_path_to(const Node *p_node) const {
	ERR_FAIL_NULL_V(p_node, NodePath());
	if (p_node == this)
		return NodePath(".");
	const Node *common = find_common_parent_with(p_node);
	ERR_FAIL_COND_V(!common, NodePath());

	Vector<StringName> up;
	static const StringName dotdot = "..";
	for (const Node *n = this; n != common; n = n->data.parent)
		up.push_back(dotdot);
	Vector<StringName> down;
	for (const Node *n = p_node; n != common; n = n->data.parent)
		down.push_back(n->data.name);
	for (int i = down.size() - 1; i >= 0; i--)
		up.push_back(down[i]);
	return NodePath(up, false);
}

void Node::add_to_group(const StringName &p_identifier, bool p_persistent) {
	ERR_FAIL_COND(!p_identifier.operator String().length());
	if (is_in_group(p_identifier))
		return;
	GroupInfo gi;
	gi.name = p_identifier;
	gi.persistent = p_persistent;
	data.groups.push_back(gi);
}

void Node::remove_from_group(const StringName &p_identifier) {
	for (int i = 0; i < data.groups.size(); i++) {
		if (data.groups[i].name == p_identifier) {
			data.groups.remove(i);
			return;
		}
	}
}

bool Node::is_in_group(const StringName &p_identifier) const {
	for (int i = 0; i < data.groups.size(); i++) {
		if (data.groups[i].name == p_identifier)
			return true;
	}
	return false;
}

void Node::get_groups(List<GroupInfo> *p_groups) const {
	for (int i = 0; i < data.groups.size(); i++)
		p_groups->push_back(data.groups[i]);
}

void Node::set_editable_instance(Node *p_node, bool p_editable) {
	ERR_FAIL_NULL(p_node);
	ERR_FAIL_COND(!is_a_parent_of(p_node));
	NodePath p = get_path_to(p_node);
	int found = data.editable_instances.find(p);
	if (p_editable && found < 0)
		data.editable_instances.push_back(p);
	else if (!p_editable && found >= 0)
		data.editable_instances.remove(found);
}

bool Node::is_editable_instance(Node *p_node) const {
	if (!p_node)
		return false;
	ERR_FAIL_COND_V(!is_a_parent_of(p_node), false);
	return data.editable_instances.find(get_path_to(p_node)) >= 0;
}

void Node::set_scene_instance_state(const Ref<SceneState> &p_state) {
	data.instance_state = p_state;
}

Ref<SceneState> Node::get_scene_instance_state() const {
	return data.instance_state;
}

void Node::set_scene_inherited_state(const Ref<SceneState> &p_state) {
	data.inherited_state = p_state;
}

Ref<SceneState> Node::get_scene_inherited_state() const {
	return data.inherited_state;
}

Node::Node() {}

Node::~Node() {
	// Children go first, each letting go of its owner (often this node).
	while (data.children.size()) {
		Node *child = data.children[data.children.size() - 1];
		data.children.resize(data.children.size() - 1);
		child->data.parent = nullptr;
		memdelete(child);
	}
	if (data.parent) {
		int idx = data.parent->data.children.find(this);
		if (idx >= 0)
			data.parent->data.children.remove(idx);
		data.parent = nullptr;
	}
	_release_owner();
	for (List<Node *>::Element *E = data.owned.front(); E; E = E->next()) {
		E->get()->data.owner = nullptr;
		E->get()->data.OW = nullptr;
	}
	data.owned.clear();
}
