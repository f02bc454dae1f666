/* SceneState, the packed form of a node tree as flat tables of names, values,
 * node paths, nodes and connections that refer to each other by index, with
 * its "_bundled" Dictionary form; and PackedScene, the resource holding one.
 * Invariant of a state that any reader filled: every index inside the tables
 * is within its table and parents and owners come before their nodes, so
 * instancing never reads outside a table (it checks again anyway). */
#ifndef PACKED_SCENE_H
#define PACKED_SCENE_H

#include "core/hash_map.h"
#include "core/io/resource_saver_walk.h"
#include "core/map.h"
#include "core/resource.h"
#include "scene/main/node.h"

class PackedScene;
template <class T>
class RecordReader;

class SceneState : public Reference {
	OBJ_TYPE(SceneState, Reference);

	friend class ResourceFormatSaverTextInstance; // walks the value table without building the bundle

public:
	enum {
		FLAG_NODE_PATH = (1 << 30),
		FLAG_PLACEHOLDER = (1 << 30),
		FLAG_MASK = (1 << 24) - 1,
		TYPE_EXISTING = 0x7fffffff,
		PARENT_UNSAVED = 0x7fffffff,
		BUNDLE_VERSION = 2,
	};

private:
	struct NodeData {
		int parent = -1;
		int owner = -1;
		int type = -1;
		int name = -1;
		int instance = -1;
		struct Property {
			int name = -1;
			int value = -1;
		};
		Vector<Property> properties;
		Vector<int> groups;
	};

	struct ConnectionData {
		int from = -1;
		int to = -1;
		int signal = -1;
		int method = -1;
		int flags = 0;
		Vector<int> binds;
	};

	struct PackState {
		Ref<SceneState> state;
		int node = -1;
	};

	/* The values pack shares between nodes. A dictionary is found again only
	 * as its own record, so its hash need not walk what it holds (a meta's
	 * dictionary lies one level deeper than the values it holds may nest). */
	struct VariantHasher {
		static uint32_t hash(const Variant &p_variant);
	};
	typedef ::NodePathHasher NodePathHasher;
	/* The value table being built: the index of each value, and the values
	 * in index order. A value never equal to itself (a NaN in it) is given
	 * a new index each time it is met, and only the list finds it again. */
	struct ValueIndexes {
		HashMap<Variant, int, VariantHasher> indexes;
		Vector<Variant> values;

		/* The value's index, the next one for a value not met yet. */
		int index_of(const Variant &p_value);
	};

	Vector<StringName> names;
	Vector<Variant> variants;
	Vector<NodePath> node_paths;
	Vector<NodePath> editable_instances;
	mutable HashMap<NodePath, int, NodePathHasher> path_index_cache;
	mutable Map<int, int> base_index_remap;
	int base_scene = -1;
	Vector<NodeData> nodes;
	Vector<ConnectionData> connections;
	String path;
	uint64_t last_modified_time = 0;

	static bool disable_placeholders;

	/* The state to compare the nodes of an instanced sub-scene with. */
	static Ref<SceneState> _instance_state_of(Node *p_owner, Node *p_node);
	/* Fills path_index_cache, when empty, with the path from the root of each
	 * stored node, as instancing with an edit state would. */
	void _index_node_paths() const;
	/* One node of the packed tree: stored, under p_parent_idx, when it holds
	 * anything to store; r_parent_idx is what its children are stored
	 * under. r_walk_children false: a node of another scene, passed over
	 * with its subtree. */
	Error _parse_node(Node *p_owner, Node *p_node, int p_parent_idx, int &r_parent_idx, bool &r_walk_children, Map<StringName, int> &name_map, ValueIndexes &variant_map, Map<Node *, int> &node_map, Map<Node *, int> &nodepath_map);
	Error _parse_connections(Node *p_owner, Node *p_node, bool &r_walk_children, Map<StringName, int> &name_map, ValueIndexes &variant_map, Map<Node *, int> &node_map, Map<Node *, int> &nodepath_map);
	/* The two walks of packing, parents first, on a path of their own. */
	Error _parse_nodes(Node *p_owner, Map<StringName, int> &name_map, ValueIndexes &variant_map, Map<Node *, int> &node_map, Map<Node *, int> &nodepath_map);
	Error _parse_all_connections(Node *p_owner, Map<StringName, int> &name_map, ValueIndexes &variant_map, Map<Node *, int> &node_map, Map<Node *, int> &nodepath_map);

	/* The bundle's stored records, each false when cut short. */
	static bool _read_node_record(RecordReader<int> &p_records, NodeData &r_node);
	static bool _read_connection_record(RecordReader<int> &p_records, ConnectionData &r_connection);

	Ref<SceneState> _get_base_scene_state() const;
	/* The steps of one instancing call, over the nodes made so far. */
	struct Instancing;
	Node *_instance(bool p_gen_edit_state) const;

	DVector<String> _get_node_groups(int p_idx) const;

protected:
	static void _bind_methods();

public:
	static void set_disable_placeholders(bool p_disable);
	static bool get_disable_placeholders() { return disable_placeholders; }

	int find_node_by_path(const NodePath &p_node) const;
	Variant get_property_value(int p_node, const StringName &p_property, bool &found) const;
	bool is_node_in_group(int p_node, const StringName &p_group) const;
	bool is_connection(int p_node, const StringName &p_signal, int p_to_node, const StringName &p_to_method) const;

	void set_bundled_scene(const Dictionary &p_dictionary);
	Dictionary get_bundled_scene() const;
	/* What the bundle holds for the savers' walk, each value counted from
	 * itself: the table of values (a value that is only ever a node's meta
	 * inside that meta's dictionary) and the node paths. */
	void get_held_values(Vector<ResourceSaverWalk::HeldValue> &r_values) const;

	Error pack(Node *p_scene);

	void set_path(const String &p_path) { path = p_path; }
	String get_path() const { return path; }

	void clear();

	/* Whether every index inside the tables is within its table and every
	 * plain parent and owner comes before its node: what a reader must make
	 * sure of before the state is used. Reports the first fault. */
	bool is_valid() const;

	bool can_instance() const { return nodes.size() > 0; }
	Node *instance(bool p_gen_edit_state) const;

	/* The depth of nested instancing and base-scene hops on this thread, so
	 * that a scene that contains or inherits itself ends. */
	static int get_instance_depth();

	// Accessors.
	int get_node_count() const { return nodes.size(); }
	StringName get_node_type(int p_idx) const;
	StringName get_node_name(int p_idx) const;
	NodePath get_node_path(int p_idx, bool p_parent_only = false) const;
	NodePath get_node_owner_path(int p_idx) const;
	bool is_node_instance_placeholder(int p_idx) const;
	String get_node_instance_placeholder(int p_idx) const;
	Ref<PackedScene> get_node_instance(int p_idx) const;
	Vector<StringName> get_node_groups(int p_idx) const;
	int get_node_property_count(int p_idx) const;
	StringName get_node_property_name(int p_idx, int p_prop) const;
	Variant get_node_property_value(int p_idx, int p_prop) const;

	int get_connection_count() const { return connections.size(); }
	NodePath get_connection_source(int p_idx) const;
	StringName get_connection_signal(int p_idx) const;
	NodePath get_connection_target(int p_idx) const;
	StringName get_connection_method(int p_idx) const;
	int get_connection_flags(int p_idx) const;
	Array get_connection_binds(int p_idx) const;

	bool has_connection(const NodePath &p_node_from, const StringName &p_signal, const NodePath &p_node_to, const StringName &p_method) const;

	Vector<NodePath> get_editable_instances() const { return editable_instances; }
	int find_name(const StringName &p_name) const;

	// Building, for loaders.
	int add_name(const StringName &p_name);
	int add_value(const Variant &p_value);
	int add_node_path(const NodePath &p_path);
	int add_node(int p_parent, int p_owner, int p_type, int p_name, int p_instance);
	void add_node_property(int p_node, int p_name, int p_value);
	void add_node_group(int p_node, int p_group);
	void set_base_scene(int p_idx);
	void add_connection(int p_from, int p_to, int p_signal, int p_method, int p_flags, const Vector<int> &p_binds);
	void add_editable_instance(const NodePath &p_path);

	virtual void set_last_modified_time(uint64_t p_time) { last_modified_time = p_time; }

	SceneState() {}
};

class PackedScene : public Resource {
	OBJ_TYPE(PackedScene, Resource);

	Ref<SceneState> state;

	void _set_bundled_scene(const Dictionary &p_scene);
	Dictionary _get_bundled_scene() const;
	static void _held_values(const RES &p_scene, Vector<ResourceSaverWalk::HeldValue> &r_values);

protected:
	static void _bind_methods();

public:
	/* Scene files saved under the base extension load back through the
	 * loaders that take the recorded extensions. */
	static void register_custom_data_to_otdb();

	virtual String get_base_extension() const override { return "scn"; }
	virtual bool editor_can_reload_from_file() override { return false; }

	Error pack(Node *p_scene);

	void clear();

	bool can_instance() const;
	Node *instance(bool p_gen_edit_state = false) const;

	void recreate_state();
	void replace_state(Ref<SceneState> p_by);

	virtual void set_path(const String &p_path, bool p_take_over = false) override;

	Ref<SceneState> get_state();

	PackedScene();
};

#endif // PACKED_SCENE_H
