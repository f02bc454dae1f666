/* Node: a named object in an ordered tree of children, with an owner (the
 * root of the scene it was saved with) that keeps the list of the nodes it
 * owns, groups, the scene file it is the root of and the scene states packing
 * and instancing record on it. Deleting a node deletes its children first.
 * The tree itself (entering it, processing, unique names) grows here later. */
#ifndef NODE_H
#define NODE_H

#include "core/list.h"
#include "core/object.h"
#include "core/path_db.h"
#include "core/reference.h"
#include "core/vector.h"

class SceneState;

class Node : public Object {
	OBJ_TYPE(Node, Object);

public:
	enum {
		NOTIFICATION_INSTANCED = 20,
	};

	struct GroupInfo {
		StringName name;
		bool persistent = false;
	};

private:
	struct Data {
		String filename;
		Ref<SceneState> instance_state;
		Ref<SceneState> inherited_state;
		bool use_placeholder = false;
		Node *parent = nullptr;
		Node *owner = nullptr;
		Vector<Node *> children;
		StringName name;
		List<Node *> owned;
		List<Node *>::Element *OW = nullptr; // this node's entry in its owner's list
		Vector<GroupInfo> groups;
		Vector<NodePath> editable_instances; // relative paths from this node
	} data;

	void _release_owner();

public:
	StringName get_name() const { return data.name; }
	Node *get_parent() const { return data.parent; }
	Node *get_owner() const { return data.owner; }
	int get_child_count() const { return data.children.size(); }
	Node *get_child(int p_index) const;

	/* The name as given; unique child names come with the tree. */
	void set_name(const String &p_name) { data.name = p_name; }
	/* Appends the child under its own name; a null child, the node itself or
	 * a child that already has a parent or lies above this node is refused with an error report. */
	void add_child(Node *p_child);
	/* This node and every node below it. */
	int get_subtree_node_count() const;

	void _add_child_nocheck(Node *p_child, const StringName &p_name);
	void _set_name_nocheck(const StringName &p_name) { data.name = p_name; }
	void _set_owner_nocheck(Node *p_owner);

	Node *_get_child_by_name(const StringName &p_name) const;
	Node *_get_node(const NodePath &p_path) const;
	NodePath get_path_to(const Node *p_node) const;
	Node *find_common_parent_with(const Node *p_node) const;
	bool is_a_parent_of(const Node *p_node) const;

	void set_filename(const String &p_filename) { data.filename = p_filename; }
	String get_filename() const { return data.filename; }

	void add_to_group(const StringName &p_identifier, bool p_persistent = false);
	void remove_from_group(const StringName &p_identifier);
	bool is_in_group(const StringName &p_identifier) const;
	void get_groups(List<GroupInfo> *p_groups) const;

	void set_editable_instance(Node *p_node, bool p_editable);
	bool is_editable_instance(Node *p_node) const;

	void set_scene_instance_state(const Ref<SceneState> &p_state);
	Ref<SceneState> get_scene_instance_state() const;
	void set_scene_inherited_state(const Ref<SceneState> &p_state);
	Ref<SceneState> get_scene_inherited_state() const;
	void set_scene_instance_load_placeholder(bool p_enable) { data.use_placeholder = p_enable; }
	bool get_scene_instance_load_placeholder() const { return data.use_placeholder; }

	Node();
	~Node();
};

#endif // NODE_H
