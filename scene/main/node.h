/* Node: the base of every scene object. A node has a name unique among its
 * siblings, at most one parent and an ordered list of children; once the top
 * of its tree is attached to a SceneTree it is inside the tree, where it gets
 * the enter, ready and exit walks, joins its groups in the tree's table and
 * may be processed each frame. Owners mark which nodes a saved scene holds;
 * the scene file and states that packing and instancing record live here too.
 * Deleting a node deletes its subtree, which leaves the tree first. */
#ifndef NODE_H
#define NODE_H

#include "core/list.h"
#include "core/map.h"
#include "core/object.h"
#include "core/path_db.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/vector.h"
#include "scene/main/node_children.h"

class SceneState;
class SceneTree;
struct SceneTreeGroup;
class Viewport;

class Node : public Object {
	OBJ_TYPE(Node, Object);

public:
	enum PauseMode : int {
		PAUSE_MODE_INHERIT = 0,
		PAUSE_MODE_STOP = 1,
		PAUSE_MODE_PROCESS = 2,
	};

	enum NetworkMode : int {
		NETWORK_MODE_INHERIT = 0,
		NETWORK_MODE_MASTER = 1,
		NETWORK_MODE_SLAVE = 2,
	};

	enum RPCMode : int {
		RPC_MODE_DISABLED = 0,
		RPC_MODE_REMOTE = 1,
		RPC_MODE_SYNC = 2,
		RPC_MODE_MASTER = 3,
		RPC_MODE_SLAVE = 4,
	};

	enum {
		NOTIFICATION_ENTER_TREE = 10,
		NOTIFICATION_EXIT_TREE = 11,
		NOTIFICATION_MOVED_IN_PARENT = 12,
		NOTIFICATION_READY = 13,
		NOTIFICATION_PAUSED = 14,
		NOTIFICATION_UNPAUSED = 15,
		NOTIFICATION_FIXED_PROCESS = 16,
		NOTIFICATION_PROCESS = 17,
		NOTIFICATION_PARENTED = 18,
		NOTIFICATION_UNPARENTED = 19,
		NOTIFICATION_INSTANCED = 20,
		NOTIFICATION_DRAG_BEGIN = 21,
		NOTIFICATION_DRAG_END = 22,
		NOTIFICATION_PATH_CHANGED = 23,
	};

	struct GroupInfo {
		StringName name;
		bool persistent = false;
	};

private:
	struct GroupData {
		bool persistent = false;
		SceneTreeGroup *group = nullptr; // the tree's record while inside the tree
	};

	/* The fields every walk reads come first, so that a walk over a large
	 * tree touches as few cache lines of each node as it can. */
	struct Data {
		Node *parent = nullptr;
		NodeChildren children;
		SceneTree *tree = nullptr;
		Viewport *viewport = nullptr;
		Node *owner = nullptr;
		Map<StringName, GroupData> grouped;
		/* The place among the parent's children, counted from the parent's
		 * `children_base`: removing a child renumbers the siblings on its
		 * shorter side, raising the base when those are the earlier ones
		 * (a parent freeing its children first to last renumbers none). */
		int pos = -1;
		int children_base = 0;
		int depth = -1;
		int blocked = 0; // walks over children in progress
		int busy = 0; // this node is entering, leaving or being detached
		bool inside_tree = false;

		bool fixed_process = false;
		bool idle_process = false;
		bool input = false;
		bool unhandled_input = false;
		bool unhandled_key_input = false;

		bool parent_owned = false;
		bool in_constructor = true;
		/* Made by an ancestor's constructor, as a part of it (a dialog's
		 * buttons): it stays under that ancestor and is freed with it. */
		bool part = false;
		bool use_placeholder = false;
		bool display_folded = false;
		bool on_owner_check = false; // on the path of the owner check's walk
		bool leaving = false; // in its own step of the walk out of the tree: a child added now leaves with it

		PauseMode pause_mode = PAUSE_MODE_INHERIT;
		NetworkMode network_mode = NETWORK_MODE_INHERIT;
		Node *pause_owner = nullptr;
		Node *network_owner = nullptr;
		StringName name;
		mutable NodePath *path_cache = nullptr;

		List<Node *>::Element *OW = nullptr; // this node's entry in its owner's list
		List<Node *> owned;

		Map<StringName, RPCMode> rpc_methods;
		Map<StringName, RPCMode> rpc_properties;

		String filename;
		Ref<SceneState> instance_state;
		Ref<SceneState> inherited_state;
		Vector<NodePath> editable_instances; // relative paths from this node
	} data;

	static bool node_hrcr;

	friend class SceneTree; // reads the processing state and the tree membership
	friend class NodeChildren; // reads the children's names

	void _propagate_enter_tree();
	void _propagate_ready();
	void _propagate_exit_tree();
	void _propagate_validate_owner();
	/* Far below the largest int, so that a base and a count of children
	 * added together never overflow. */
	static const int CHILDREN_BASE_LIMIT = 1 << 29;
	/* Writes the places of the children from p_from up to p_to, from the
	 * base. */
	void _renumber_children(int p_from, int p_to);
	void _propagate_pause_owner(Node *p_owner);
	void _clear_path_cache();
	bool _deletion_must_wait() const;
	/* p_parts false: all but this node's parts, which go once its script has
	 * heard PREDELETE (_predelete_heard). */
	void _delete_children(bool p_parts);
	/* The rule of the tree's own changes (see node.cpp): the name of the
	 * change running on this thread that holds this node or one below it, or
	 * null; the name of the one whose walk in or out of the tree this node
	 * is in (the node it adds or removes is this one or one above it); and
	 * the checks that report a refused p_function by them. */
	const char *_held_by() const;
	const char *_walked_by() const;
	bool _refused_while_held(const char *p_function) const;
	bool _refused_while_walked(const char *p_function) const;
	void _report_held(const char *p_function, const char *p_change) const;
	bool _can_leave_parent() const;
	/* A part (see Data) stays where its maker put it: a script's change
	 * that would take it away is refused with this report. */
	bool _refused_as_part(const char *p_function) const;
	/* Adding p_child to this node, either of which is being freed: refused
	 * with its report. */
	bool _refused_as_freed(const char *p_function, const Node *p_child) const;
	void _mark_parts();
	void _remove_child_nocheck(Node *p_child, bool p_check_owners);
	/* Which copied nodes copy the connections inside their subtrees. */
	enum DuplicateSources {
		DUPLICATE_SOURCES_EACH, // every node copied
		DUPLICATE_SOURCES_INSTANCING, // every node copied, a scene's instance making its own nodes
		DUPLICATE_SOURCES_TOP, // the top alone
	};
	Node *_duplicate_node(bool p_use_instancing, bool &r_instanced) const;
	Node *_duplicate(bool p_use_instancing) const;
	Node *_instance_or_new() const;
	Node *_new_of_own_class() const;
	void _duplicate_and_reown(Node *p_top_copy, const Map<Node *, Node *> &p_reown_map) const;
	bool _duplicate_connects(const Node *p_from, const Node *p_to, DuplicateSources p_sources) const;
	void _duplicate_signals(Node *p_copy, DuplicateSources p_sources) const;
	void _copy_stored_properties(Node *p_to) const;
	void _replace_connections_target(Node *p_new_target);
	void _input_groups(bool p_join);
	String _vp_group(const char *p_base) const;
	void _set_input_flag(bool &p_flag, bool p_enable, const char *p_group_base);
	Array _get_children() const;
	Array _get_groups() const;

protected:
	void _notification(int p_notification);
	void _predelete_heard() override;
	static void _bind_methods();

	virtual void add_child_notify(Node *p_child) { (void)p_child; }
	virtual void remove_child_notify(Node *p_child) { (void)p_child; }
	/* After remove_child_notify: the child has left the list (it is not
	 * freed yet); nothing else runs between the two but its own
	 * NOTIFICATION_UNPARENTED. */
	virtual void removed_child_notify(Node *p_child) { (void)p_child; }
	virtual void move_child_notify(Node *p_child) { (void)p_child; }

	/* Held around a walk over the children: meanwhile add_child,
	 * remove_child and move_child on this node refuse, and the node is busy
	 * (its deletion, and that of its children, waits for the walk). */
	void _block() {
		ObjectBusy::begin(this);
		data.blocked++;
	}
	void _unblock() {
		data.blocked--;
		ObjectBusy::end();
	}

	virtual bool _use_builtin_script() const override { return true; }
	virtual String _script_notification_refusal(int p_notification) const override;
	/* Whether the tree alone sends p_notification, as the node enters or
	 * leaves it (or a part of it, as its canvas or world): a script's is
	 * refused. */
	virtual bool _sent_by_tree_alone(int p_notification) const;
	/* Whether the class's handlers of p_notification need the node inside
	 * the tree: a script's notification of it is refused outside. */
	virtual bool _needs_tree_for(int p_notification) const;
	void _propagate_notification_bind(int p_notification);

public:
	virtual String get_configuration_warning() const { return String(); }

	/* Names. */
	StringName get_name() const { return data.name; }
	void set_name(const String &p_name);
	void _set_name_nocheck(const StringName &p_name);
	void _validate_child_name(Node *p_child, bool p_force_human_readable = false);
	String _generate_serial_child_name(Node *p_child);
	static String _get_name_num_separator();
	/* The project setting the node's registration defines. */
	static void _define_settings();
	static void set_human_readable_collision_renaming(bool p_enabled);
	static void init_node_hrcr();
	/* The serial number of the fast unique form, for checks of its range. */
	static uint64_t _get_node_hrcr_count();
	static void _set_node_hrcr_count(uint64_t p_count);

	/* Structure. */
	void add_child(Node *p_child, bool p_legible_unique_name = false);
	void add_child_below_node(Node *p_node, Node *p_child, bool p_legible_unique_name = false);
	void _add_child_nocheck(Node *p_child, const StringName &p_name);
	void remove_child(Node *p_child);
	void move_child(Node *p_child, int p_pos);
	void raise();
	int get_child_count() const { return data.children.size(); }
	Node *get_child(int p_index) const;
	Node *get_parent() const { return data.parent; }
	int get_index() const { return data.parent ? data.pos - data.parent->data.children_base : data.pos; }
	int get_position_in_parent() const { return get_index(); }
	bool is_owned_by_parent() const { return data.parent_owned; }
	/* Marks a child its parent made for itself, which duplication skips. */
	void _set_owned_by_parent(bool p_owned) { data.parent_owned = p_owned; }
	Node *_get_child_by_name(const StringName &p_name) const;

	/* The tree. */
	/* Depth-first over this node's subtree on a path of its own, whatever
	 * the depth (scene/main/node_walk.h says how). */
	template <bool REVERSE, class Enter, class Leave>
	void _walk(Enter &&p_enter, Leave &&p_leave);
	template <bool REVERSE, class Enter, class Leave>
	void _walk_holding(Enter &&p_enter, Leave &&p_leave);
	void _set_tree(SceneTree *p_tree);
	bool is_inside_tree() const { return data.inside_tree; }
	SceneTree *get_tree() const;
	Viewport *get_viewport() const { return data.viewport; }
	void propagate_notification(int p_notification);
	void _propagate_reverse_notification(int p_notification);
	void _propagate_deferred_notification(int p_notification, bool p_reverse);
	void queue_delete();
	void print_tree();
	void print_stray_nodes() {}
	static void _print_stray_nodes() {}
	void clear_internal_tree_resource_paths();
	void update_configuration_warning() {}
	void set_display_folded(bool p_folded) { data.display_folded = p_folded; }
	bool is_displayed_folded() const { return data.display_folded; }

	/* Processing and pause. */
	void set_fixed_process(bool p_process);
	bool is_fixed_processing() const { return data.fixed_process; }
	void set_process(bool p_process);
	bool is_processing() const { return data.idle_process; }
	void set_process_input(bool p_enable);
	bool is_processing_input() const { return data.input; }
	void set_process_unhandled_input(bool p_enable);
	bool is_processing_unhandled_input() const { return data.unhandled_input; }
	void set_process_unhandled_key_input(bool p_enable);
	bool is_processing_unhandled_key_input() const { return data.unhandled_key_input; }
	float get_fixed_process_delta_time() const;
	float get_process_delta_time() const;
	void set_pause_mode(PauseMode p_mode);
	PauseMode get_pause_mode() const { return data.pause_mode; }
	bool can_process() const;

	/* Paths and lookup. */
	Node *_get_node(const NodePath &p_path) const;
	Node *get_node(const NodePath &p_path) const;
	bool has_node(const NodePath &p_path) const;
	NodePath get_path() const;
	NodePath get_path_to(const Node *p_node) const;
	Node *find_common_parent_with(const Node *p_node) const;
	bool is_a_parent_of(const Node *p_node) const;
	bool is_greater_than(const Node *p_node) const;
	Node *find_node(const String &p_mask, bool p_recursive = true, bool p_owned = true) const;
	Node *get_node_and_resource(const NodePath &p_path, Ref<Resource> &r_res) const;
	bool has_node_and_resource(const NodePath &p_path) const;
	Array _get_node_and_resource(const NodePath &p_path);
	virtual void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;

	/* Owners. */
	void set_owner(Node *p_owner);
	Node *get_owner() const { return data.owner; }
	void _set_owner_nocheck(Node *p_owner);
	void get_owned_by(Node *p_by, List<Node *> *p_owned);
	void _propagate_replace_owner(Node *p_owner, Node *p_by_owner);

	/* Groups. */
	void add_to_group(const StringName &p_identifier, bool p_persistent = false);
	void remove_from_group(const StringName &p_identifier);
	bool is_in_group(const StringName &p_identifier) const;
	void get_groups(List<GroupInfo> *p_groups) const;
	bool has_persistent_groups() const;

	/* Scene-instance state. */
	void set_filename(const String &p_filename) { data.filename = p_filename; }
	String get_filename() const { return data.filename; }
	void set_editable_instance(Node *p_node, bool p_editable);
	bool is_editable_instance(Node *p_node) const;
	void set_scene_instance_state(const Ref<SceneState> &p_state);
	Ref<SceneState> get_scene_instance_state() const;
	void set_scene_inherited_state(const Ref<SceneState> &p_state);
	Ref<SceneState> get_scene_inherited_state() const;
	void set_scene_instance_load_placeholder(bool p_enable) { data.use_placeholder = p_enable; }
	bool get_scene_instance_load_placeholder() const { return data.use_placeholder; }

	/* Copies, replacement and removal that keep a saved scene's shape. */
	Node *duplicate(bool p_use_instancing = false) const;
	Node *duplicate_and_reown(const Map<Node *, Node *> &p_reown_map) const;
	void replace_by(Node *p_node, bool p_keep_data = false);
	void remove_and_skip();
	static Vector<Variant> make_binds(const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());

	/* Network mode and remote calls (node_network.cpp). */
	void set_network_mode(NetworkMode p_mode);
	NetworkMode get_network_mode() const { return data.network_mode; }
	bool is_network_master() const;
	void _propagate_network_owner(Node *p_owner);
	void rpc_config(const StringName &p_method, RPCMode p_mode);
	void rset_config(const StringName &p_property, RPCMode p_mode);
	/* Whether a call or set received from another peer may run here;
	 * r_unconfigured (when given) tells a refusal because no mode names it,
	 * which the receiver reports within the sender's report budget. */
	bool can_call_rpc(const StringName &p_method, bool *r_unconfigured = nullptr) const;
	bool can_call_rset(const StringName &p_property, bool *r_unconfigured = nullptr) const;
	/* The one road of every remote call and set: the local call the modes
	 * ask for, then the tree's send. */
	void rpcp(int p_peer_id, bool p_unreliable, const StringName &p_method, const Variant **p_args, int p_argcount);
	void rsetp(int p_peer_id, bool p_unreliable, const StringName &p_property, const Variant &p_value);
	void rpc(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	void rpc_unreliable(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	void rpc_id(int p_peer_id, const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	void rpc_unreliable_id(int p_peer_id, const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	void rset(const StringName &p_property, const Variant &p_value);
	void rset_id(int p_peer_id, const StringName &p_property, const Variant &p_value);
	void rset_unreliable(const StringName &p_property, const Variant &p_value);
	void rset_unreliable_id(int p_peer_id, const StringName &p_property, const Variant &p_value);
	/* The script-facing variadic forms. */
	Variant _rpc_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _rpc_unreliable_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _rpc_id_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _rpc_unreliable_id_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

	Node();
	~Node();
};

#endif // NODE_H
