/* SceneState: the bundle reader with its whole-bundle check, the accessors,
 * packing a live tree into the tables and instancing them back; PackedScene.
 * Nested instancing and base-scene queries share one per-thread depth count,
 * capped at MAX_NESTING_DEPTH, so a scene that holds or inherits itself ends. */
#include "scene/resources/packed_scene.h"

#include "core/io/record_reader.h"
#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "core/script_language.h"
#include "scene/2d/node_2d.h"
#include "scene/3d/spatial.h"
#include "scene/gui/control.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/node_walk.h"

bool SceneState::disable_placeholders = false;

namespace {

thread_local int scene_depth = 0;

/* One step deeper for the guard's lifetime; deep() tells that the limit is passed. */
struct DepthGuard {
	DepthGuard() { scene_depth++; }
	~DepthGuard() { scene_depth--; }
	bool deep() const { return scene_depth > MAX_NESTING_DEPTH; }
};

} // namespace

#define CHECK_CYCLE(m_guard, m_retval)                                                        \
	if (unlikely(m_guard.deep())) {                                                           \
		ERR_EXPLAIN("Cyclic link: a scene instances or inherits itself (nesting too deep)."); \
		ERR_FAIL_V(m_retval);                                                                 \
	}

int SceneState::get_instance_depth() {
	return scene_depth;
}

void SceneState::set_disable_placeholders(bool p_disable) {
	disable_placeholders = p_disable;
}

void SceneState::clear() {
	names.clear();
	variants.clear();
	nodes.clear();
	connections.clear();
	node_paths.clear();
	editable_instances.clear();
	base_index_remap.clear();
	path_index_cache.clear();
	base_scene = -1;
}

/* ---- validation ---- */

bool SceneState::is_valid() const {
	const int nc = nodes.size();
	const int name_count = names.size();
	const int value_count = variants.size();
	const int path_count = node_paths.size();

	// A node reference below p_limit: none (when allowed), a node path, or a plain index.
	auto ref_ok = [&](int p_ref, int p_limit, bool p_none_ok) {
		if (p_ref == PARENT_UNSAVED)
			return false;
		if (p_ref < 0)
			return p_none_ok;
		if (p_ref & FLAG_NODE_PATH)
			return (p_ref & FLAG_MASK) < path_count;
		return (p_ref & FLAG_MASK) < p_limit;
	};

	for (int i = 0; i < nc; i++) {
		const NodeData &n = nodes[i];
		if (i == 0) {
			ERR_EXPLAIN("The root of a scene has a parent.");
			ERR_FAIL_COND_V(n.parent >= 0 && n.parent != PARENT_UNSAVED, false);
		} else {
			ERR_EXPLAIN("A node's parent is not stored before it.");
			ERR_FAIL_COND_V(!ref_ok(n.parent, i, false), false);
		}
		ERR_EXPLAIN("A node's owner is not stored before it.");
		ERR_FAIL_COND_V(!ref_ok(n.owner, i, true), false);
		ERR_EXPLAIN("A node's type is outside the name table.");
		ERR_FAIL_COND_V(n.type != TYPE_EXISTING && (n.type < 0 || n.type >= name_count), false);
		ERR_EXPLAIN("A node's name is outside the name table.");
		ERR_FAIL_COND_V(n.name < 0 || n.name >= name_count, false);
		ERR_EXPLAIN("A node's instance is outside the value table.");
		ERR_FAIL_COND_V(n.instance >= 0 && (n.instance & FLAG_MASK) >= value_count, false);
		for (int j = 0; j < n.properties.size(); j++) {
			ERR_EXPLAIN("A node's property is outside the name or value table.");
			ERR_FAIL_COND_V(n.properties[j].name < 0 || n.properties[j].name >= name_count || n.properties[j].value < 0 || n.properties[j].value >= value_count, false);
		}
		for (int j = 0; j < n.groups.size(); j++) {
			ERR_EXPLAIN("A node's group is outside the name table.");
			ERR_FAIL_COND_V(n.groups[j] < 0 || n.groups[j] >= name_count, false);
		}
	}
	for (int i = 0; i < connections.size(); i++) {
		const ConnectionData &c = connections[i];
		ERR_EXPLAIN("A connection's end is outside the node or node path table.");
		ERR_FAIL_COND_V(!ref_ok(c.from, nc, true) || !ref_ok(c.to, nc, true), false);
		ERR_EXPLAIN("A connection's signal or method is outside the name table.");
		ERR_FAIL_COND_V(c.signal < 0 || c.signal >= name_count || c.method < 0 || c.method >= name_count, false);
		for (int j = 0; j < c.binds.size(); j++) {
			ERR_EXPLAIN("A connection's bind is outside the value table.");
			ERR_FAIL_COND_V(c.binds[j] < 0 || c.binds[j] >= value_count, false);
		}
	}
	ERR_EXPLAIN("The base scene is outside the value table.");
	ERR_FAIL_COND_V(base_scene >= value_count, false);
	return true;
}

/* ---- the bundle form ---- */

/* One node of "nodes": parent, owner, type, name, instance, the property
 * count and its name/value pairs, the group count and its names. False when
 * the record is cut short. */
bool SceneState::_read_node_record(RecordReader<int> &p_records, NodeData &r_node) {
	const int *head, *props, *groups;
	int group_count = 0;
	if (!p_records.take(6, head) || !p_records.take_items(head[5], 2, props) || !p_records.take_one(group_count) || !p_records.take(group_count, groups))
		return false;
	r_node.parent = head[0];
	r_node.owner = head[1];
	r_node.type = head[2];
	r_node.name = head[3];
	r_node.instance = head[4];
	r_node.properties.resize(head[5]);
	for (int j = 0; j < head[5]; j++) {
		r_node.properties[j].name = props[j * 2];
		r_node.properties[j].value = props[j * 2 + 1];
	}
	r_node.groups.resize(group_count);
	for (int j = 0; j < group_count; j++)
		r_node.groups[j] = groups[j];
	return true;
}

/* One connection of "conns": from, to, signal, method, flags, the bind count
 * and its values. False when the record is cut short. */
bool SceneState::_read_connection_record(RecordReader<int> &p_records, ConnectionData &r_connection) {
	const int *head, *binds;
	if (!p_records.take(6, head) || !p_records.take(head[5], binds))
		return false;
	r_connection.from = head[0];
	r_connection.to = head[1];
	r_connection.signal = head[2];
	r_connection.method = head[3];
	r_connection.flags = head[4];
	r_connection.binds.resize(head[5]);
	for (int j = 0; j < head[5]; j++)
		r_connection.binds[j] = binds[j];
	return true;
}

void SceneState::set_bundled_scene(const Dictionary &d) {
	ERR_FAIL_COND(!d.has("names"));
	ERR_FAIL_COND(!d.has("variants"));
	ERR_FAIL_COND(!d.has("node_count"));
	ERR_FAIL_COND(!d.has("nodes"));
	ERR_FAIL_COND(!d.has("conn_count"));
	ERR_FAIL_COND(!d.has("conns"));

	if (d.has("version")) {
		int v = d["version"];
		if (v > BUNDLE_VERSION) {
			ERR_FAIL();
		}
	}

	// Everything is read into a staging state and checked there, so that a bad
	// bundle leaves this state as it was.
	Ref<SceneState> staged;
	staged.instance();

	DVector<String> snames = d["names"];
	{
		int namecount = snames.size();
		staged->names.resize(namecount);
		DVector<String>::Read r = snames.read();
		for (int i = 0; i < namecount; i++)
			staged->names[i] = r[i];
	}

	Array svariants = d["variants"];
	staged->variants.resize(svariants.size());
	for (int i = 0; i < svariants.size(); i++)
		staged->variants[i] = svariants[i];

	int node_count = d["node_count"];
	if (node_count > 0) {
		DVector<int> snodes = d["nodes"];
		const int total = snodes.size();
		ERR_EXPLAIN("The bundle announces more nodes than \"nodes\" holds.");
		ERR_FAIL_COND(node_count > total / 7);
		staged->nodes.resize(node_count);
		DVector<int>::Read r = snodes.read();
		RecordReader<int> records(r.ptr(), total);
		for (int i = 0; i < node_count; i++) {
			ERR_EXPLAIN("A node record is cut short.");
			ERR_FAIL_COND(!_read_node_record(records, staged->nodes[i]));
		}
	} else {
		ERR_EXPLAIN("A negative node count.");
		ERR_FAIL_COND(node_count < 0);
	}

	int conn_count = d["conn_count"];
	if (conn_count > 0) {
		DVector<int> sconns = d["conns"];
		const int total = sconns.size();
		ERR_EXPLAIN("The bundle announces more connections than \"conns\" holds.");
		ERR_FAIL_COND(conn_count > total / 6);
		staged->connections.resize(conn_count);
		DVector<int>::Read r = sconns.read();
		RecordReader<int> records(r.ptr(), total);
		for (int i = 0; i < conn_count; i++) {
			ERR_EXPLAIN("A connection record is cut short.");
			ERR_FAIL_COND(!_read_connection_record(records, staged->connections[i]));
		}
	} else {
		ERR_EXPLAIN("A negative connection count.");
		ERR_FAIL_COND(conn_count < 0);
	}

	Array np;
	if (d.has("node_paths"))
		np = d["node_paths"];
	staged->node_paths.resize(np.size());
	for (int i = 0; i < np.size(); i++)
		staged->node_paths[i] = np[i];

	Array ei;
	if (d.has("editable_instances"))
		ei = d["editable_instances"];
	staged->editable_instances.resize(ei.size());
	for (int i = 0; i < ei.size(); i++)
		staged->editable_instances[i] = ei[i];

	if (d.has("base_scene"))
		staged->base_scene = d["base_scene"];

	ERR_EXPLAIN("The bundle refers outside its own tables.");
	ERR_FAIL_COND(!staged->is_valid());

	clear();
	names = staged->names;
	variants = staged->variants;
	node_paths = staged->node_paths;
	editable_instances = staged->editable_instances;
	nodes = staged->nodes;
	connections = staged->connections;
	base_scene = staged->base_scene;
}

Dictionary SceneState::get_bundled_scene() const {
	DVector<String> rnames;
	rnames.resize(names.size());
	if (names.size()) {
		DVector<String>::Write r = rnames.write();
		for (int i = 0; i < names.size(); i++)
			r[i] = names[i];
	}

	Dictionary d;
	d["names"] = rnames;
	Array rvariants;
	rvariants.resize(variants.size());
	for (int i = 0; i < variants.size(); i++)
		rvariants[i] = variants[i];
	d["variants"] = rvariants;

	Vector<int> rnodes;
	d["node_count"] = nodes.size();
	for (int i = 0; i < nodes.size(); i++) {
		const NodeData &nd = nodes[i];
		rnodes.push_back(nd.parent);
		rnodes.push_back(nd.owner);
		rnodes.push_back(nd.type);
		rnodes.push_back(nd.name);
		rnodes.push_back(nd.instance);
		rnodes.push_back(nd.properties.size());
		for (int j = 0; j < nd.properties.size(); j++) {
			rnodes.push_back(nd.properties[j].name);
			rnodes.push_back(nd.properties[j].value);
		}
		rnodes.push_back(nd.groups.size());
		for (int j = 0; j < nd.groups.size(); j++)
			rnodes.push_back(nd.groups[j]);
	}
	d["nodes"] = rnodes;

	Vector<int> rconns;
	d["conn_count"] = connections.size();
	for (int i = 0; i < connections.size(); i++) {
		const ConnectionData &cd = connections[i];
		rconns.push_back(cd.from);
		rconns.push_back(cd.to);
		rconns.push_back(cd.signal);
		rconns.push_back(cd.method);
		rconns.push_back(cd.flags);
		rconns.push_back(cd.binds.size());
		for (int j = 0; j < cd.binds.size(); j++)
			rconns.push_back(cd.binds[j]);
	}
	d["conns"] = rconns;

	Array rnode_paths;
	rnode_paths.resize(node_paths.size());
	for (int i = 0; i < node_paths.size(); i++)
		rnode_paths[i] = node_paths[i];
	d["node_paths"] = rnode_paths;

	Array reditable_instances;
	reditable_instances.resize(editable_instances.size());
	for (int i = 0; i < editable_instances.size(); i++)
		reditable_instances[i] = editable_instances[i];
	d["editable_instances"] = reditable_instances;

	if (base_scene >= 0)
		d["base_scene"] = base_scene;
	d["version"] = BUNDLE_VERSION;
	return d;
}

/* ---- building ---- */

int SceneState::add_name(const StringName &p_name) {
	names.push_back(p_name);
	return names.size() - 1;
}

void SceneState::get_held_values(Vector<ResourceSaverWalk::HeldValue> &r_values) const {
	// A value is counted inside a meta's dictionary only where every node
	// that holds it holds it as its meta (the table shares equal values).
	Vector<int> uses; // per value: 0 unused, 1 only as a meta, 2 otherwise
	uses.resize(variants.size());
	for (int i = 0; i < uses.size(); i++)
		uses.set(i, 0);
	const StringName meta = "__meta__";
	for (int i = 0; i < nodes.size(); i++) {
		const NodeData &nd = nodes[i];
		for (int j = 0; j < nd.properties.size(); j++) {
			int v = nd.properties[j].value;
			if (v < 0 || v >= uses.size())
				continue;
			bool is_meta = nd.properties[j].name >= 0 && nd.properties[j].name < names.size() && names[nd.properties[j].name] == meta;
			uses.set(v, is_meta && uses[v] != 2 ? 1 : 2);
		}
	}
	for (int i = 0; i < variants.size(); i++) {
		ResourceSaverWalk::HeldValue held;
		held.value = variants[i];
		held.wrapping = uses[i] == 1 ? resource_format::WRAPPING_META : 0;
		r_values.push_back(held);
	}
	for (int i = 0; i < node_paths.size(); i++) {
		ResourceSaverWalk::HeldValue held;
		held.value = node_paths[i];
		r_values.push_back(held);
	}
	for (int i = 0; i < editable_instances.size(); i++) {
		ResourceSaverWalk::HeldValue held;
		held.value = editable_instances[i];
		r_values.push_back(held);
	}
}

int SceneState::add_value(const Variant &p_value) {
	variants.push_back(p_value);
	return variants.size() - 1;
}

int SceneState::add_node_path(const NodePath &p_path) {
	node_paths.push_back(p_path);
	return (node_paths.size() - 1) | FLAG_NODE_PATH;
}

int SceneState::add_node(int p_parent, int p_owner, int p_type, int p_name, int p_instance) {
	NodeData nd;
	nd.parent = p_parent;
	nd.owner = p_owner;
	nd.type = p_type;
	nd.name = p_name;
	nd.instance = p_instance;
	nodes.push_back(nd);
	return nodes.size() - 1;
}

void SceneState::add_node_property(int p_node, int p_name, int p_value) {
	ERR_FAIL_INDEX(p_node, nodes.size());
	ERR_FAIL_INDEX(p_name, names.size());
	ERR_FAIL_INDEX(p_value, variants.size());
	NodeData::Property prop;
	prop.name = p_name;
	prop.value = p_value;
	nodes[p_node].properties.push_back(prop);
}

void SceneState::add_node_group(int p_node, int p_group) {
	ERR_FAIL_INDEX(p_node, nodes.size());
	ERR_FAIL_INDEX(p_group, names.size());
	nodes[p_node].groups.push_back(p_group);
}

void SceneState::set_base_scene(int p_idx) {
	ERR_FAIL_INDEX(p_idx, variants.size());
	base_scene = p_idx;
}

void SceneState::add_connection(int p_from, int p_to, int p_signal, int p_method, int p_flags, const Vector<int> &p_binds) {
	ERR_FAIL_INDEX(p_signal, names.size());
	ERR_FAIL_INDEX(p_method, names.size());
	for (int i = 0; i < p_binds.size(); i++) {
		ERR_FAIL_INDEX(p_binds[i], variants.size());
	}
	ConnectionData c;
	c.from = p_from;
	c.to = p_to;
	c.signal = p_signal;
	c.method = p_method;
	c.flags = p_flags;
	c.binds = p_binds;
	connections.push_back(c);
}

void SceneState::add_editable_instance(const NodePath &p_path) {
	editable_instances.push_back(p_path);
}

/* ---- accessors ---- */

StringName SceneState::get_node_type(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), StringName());
	if (nodes[p_idx].type == TYPE_EXISTING)
		return StringName();
	ERR_FAIL_INDEX_V(nodes[p_idx].type, names.size(), StringName());
	return names[nodes[p_idx].type];
}

StringName SceneState::get_node_name(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), StringName());
	ERR_FAIL_INDEX_V(nodes[p_idx].name, names.size(), StringName());
	return names[nodes[p_idx].name];
}

NodePath SceneState::get_node_path(int p_idx, bool p_for_parent) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), NodePath());

	if (nodes[p_idx].parent < 0 || nodes[p_idx].parent == PARENT_UNSAVED) {
		if (p_for_parent)
			return NodePath();
		return NodePath(".");
	}

	Vector<StringName> climbed; // the names from this node up, the last first
	NodePath base_path;
	int nidx = p_idx;
	// Each step climbs to a lower index in a checked state; the bound keeps an
	// unchecked one from looping.
	for (int steps = 0; steps <= nodes.size(); steps++) {
		if (nodes[nidx].parent == PARENT_UNSAVED || nodes[nidx].parent < 0) {
			climbed.push_back(".");
			break;
		}
		if (!p_for_parent || p_idx != nidx) {
			ERR_FAIL_INDEX_V(nodes[nidx].name, names.size(), NodePath());
			climbed.push_back(names[nodes[nidx].name]);
		}
		if (nodes[nidx].parent & FLAG_NODE_PATH) {
			int pi = nodes[nidx].parent & FLAG_MASK;
			ERR_FAIL_INDEX_V(pi, node_paths.size(), NodePath());
			base_path = node_paths[pi];
			break;
		}
		nidx = nodes[nidx].parent & FLAG_MASK;
		ERR_FAIL_INDEX_V(nidx, nodes.size(), NodePath());
	}

	Vector<StringName> sub_path;
	for (int i = 0; i < base_path.get_name_count(); i++)
		sub_path.push_back(base_path.get_name(i));
	for (int i = climbed.size() - 1; i >= 0; i--)
		sub_path.push_back(climbed[i]);

	if (sub_path.empty())
		return NodePath(".");
	return NodePath(sub_path, false);
}

NodePath SceneState::get_node_owner_path(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), NodePath());
	int owner = nodes[p_idx].owner;
	if (owner < 0 || owner == PARENT_UNSAVED)
		return NodePath();
	if (owner & FLAG_NODE_PATH) {
		ERR_FAIL_INDEX_V(owner & FLAG_MASK, node_paths.size(), NodePath());
		return node_paths[owner & FLAG_MASK];
	}
	return get_node_path(owner & FLAG_MASK);
}

bool SceneState::is_node_instance_placeholder(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), false);
	return nodes[p_idx].instance >= 0 && (nodes[p_idx].instance & FLAG_PLACEHOLDER);
}

String SceneState::get_node_instance_placeholder(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), String());
	if (nodes[p_idx].instance >= 0 && (nodes[p_idx].instance & FLAG_PLACEHOLDER)) {
		ERR_FAIL_INDEX_V(nodes[p_idx].instance & FLAG_MASK, variants.size(), String());
		return variants[nodes[p_idx].instance & FLAG_MASK];
	}
	return String();
}

Ref<PackedScene> SceneState::get_node_instance(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), Ref<PackedScene>());
	const NodeData &nd = nodes[p_idx];
	if (nd.instance >= 0) {
		if (nd.instance & FLAG_PLACEHOLDER)
			return Ref<PackedScene>();
		ERR_FAIL_INDEX_V(nd.instance & FLAG_MASK, variants.size(), Ref<PackedScene>());
		return variants[nd.instance & FLAG_MASK];
	}
	if ((nd.parent < 0 || nd.parent == PARENT_UNSAVED) && base_scene >= 0) {
		ERR_FAIL_INDEX_V(base_scene, variants.size(), Ref<PackedScene>());
		return variants[base_scene];
	}
	return Ref<PackedScene>();
}

Vector<StringName> SceneState::get_node_groups(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), Vector<StringName>());
	Vector<StringName> groups;
	for (int i = 0; i < nodes[p_idx].groups.size(); i++) {
		int g = nodes[p_idx].groups[i];
		ERR_CONTINUE(g < 0 || g >= names.size());
		groups.push_back(names[g]);
	}
	return groups;
}

DVector<String> SceneState::_get_node_groups(int p_idx) const {
	Vector<StringName> groups = get_node_groups(p_idx);
	DVector<String> ret;
	for (int i = 0; i < groups.size(); i++)
		ret.push_back(groups[i]);
	return ret;
}

int SceneState::get_node_property_count(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), -1);
	return nodes[p_idx].properties.size();
}

StringName SceneState::get_node_property_name(int p_idx, int p_prop) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), StringName());
	ERR_FAIL_INDEX_V(p_prop, nodes[p_idx].properties.size(), StringName());
	ERR_FAIL_INDEX_V(nodes[p_idx].properties[p_prop].name, names.size(), StringName());
	return names[nodes[p_idx].properties[p_prop].name];
}

Variant SceneState::get_node_property_value(int p_idx, int p_prop) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), Variant());
	ERR_FAIL_INDEX_V(p_prop, nodes[p_idx].properties.size(), Variant());
	ERR_FAIL_INDEX_V(nodes[p_idx].properties[p_prop].value, variants.size(), Variant());
	return variants[nodes[p_idx].properties[p_prop].value];
}

NodePath SceneState::get_connection_source(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, connections.size(), NodePath());
	int from = connections[p_idx].from;
	if (from & FLAG_NODE_PATH) {
		ERR_FAIL_INDEX_V(from & FLAG_MASK, node_paths.size(), NodePath());
		return node_paths[from & FLAG_MASK];
	}
	return get_node_path(from & FLAG_MASK);
}

StringName SceneState::get_connection_signal(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, connections.size(), StringName());
	ERR_FAIL_INDEX_V(connections[p_idx].signal, names.size(), StringName());
	return names[connections[p_idx].signal];
}

NodePath SceneState::get_connection_target(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, connections.size(), NodePath());
	int to = connections[p_idx].to;
	if (to & FLAG_NODE_PATH) {
		ERR_FAIL_INDEX_V(to & FLAG_MASK, node_paths.size(), NodePath());
		return node_paths[to & FLAG_MASK];
	}
	return get_node_path(to & FLAG_MASK);
}

StringName SceneState::get_connection_method(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, connections.size(), StringName());
	ERR_FAIL_INDEX_V(connections[p_idx].method, names.size(), StringName());
	return names[connections[p_idx].method];
}

int SceneState::get_connection_flags(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, connections.size(), -1);
	return connections[p_idx].flags;
}

Array SceneState::get_connection_binds(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, connections.size(), Array());
	Array binds;
	for (int i = 0; i < connections[p_idx].binds.size(); i++) {
		int b = connections[p_idx].binds[i];
		ERR_CONTINUE(b < 0 || b >= variants.size());
		binds.push_back(variants[b]);
	}
	return binds;
}

bool SceneState::has_connection(const NodePath &p_node_from, const StringName &p_signal, const NodePath &p_node_to, const StringName &p_method) const {
	for (int i = 0; i < connections.size(); i++) {
		const ConnectionData &c = connections[i];
		if (get_connection_source(i) == p_node_from && get_connection_target(i) == p_node_to &&
		        c.signal >= 0 && c.signal < names.size() && names[c.signal] == p_signal &&
		        c.method >= 0 && c.method < names.size() && names[c.method] == p_method)
			return true;
	}
	return false;
}

int SceneState::find_name(const StringName &p_name) const {
	for (int i = 0; i < names.size(); i++) {
		if (names[i] == p_name)
			return i;
	}
	return -1;
}

/* ---- queries against the base scene ---- */

Ref<SceneState> SceneState::_get_base_scene_state() const {
	if (base_scene >= 0 && base_scene < variants.size()) {
		Ref<PackedScene> ps = variants[base_scene];
		if (ps.is_valid())
			return ps->get_state();
	}
	return Ref<SceneState>();
}

int SceneState::find_node_by_path(const NodePath &p_node) const {
	DepthGuard guard;
	CHECK_CYCLE(guard, -1);

	if (!path_index_cache.has(p_node)) {
		Ref<SceneState> base = _get_base_scene_state();
		if (base.is_valid()) {
			int bidx = base->find_node_by_path(p_node);
			if (bidx >= 0) {
				for (const Map<int, int>::Element *E = base_index_remap.front(); E; E = E->next()) {
					if (E->get() == bidx)
						return E->key();
				}
				int ridx = nodes.size() + base_index_remap.size();
				base_index_remap[ridx] = bidx;
				return ridx;
			}
		}
		return -1;
	}

	int nid = path_index_cache[p_node];
	Ref<SceneState> base = _get_base_scene_state();
	if (base.is_valid() && !base_index_remap.has(nid))
		base_index_remap[nid] = base->find_node_by_path(p_node);
	return nid;
}

Variant SceneState::get_property_value(int p_node, const StringName &p_property, bool &found) const {
	found = false;
	ERR_FAIL_COND_SQUEEZED_V(p_node < 0, Variant());
	DepthGuard guard;
	CHECK_CYCLE(guard, Variant());

	if (p_node < nodes.size()) {
		const NodeData &nd = nodes[p_node];
		for (int i = 0; i < nd.properties.size(); i++) {
			int n = nd.properties[i].name;
			if (n >= 0 && n < names.size() && names[n] == p_property) {
				int v = nd.properties[i].value;
				ERR_FAIL_INDEX_V(v, variants.size(), Variant());
				found = true;
				return variants[v];
			}
		}
	}
	if (base_index_remap.has(p_node)) {
		Ref<SceneState> base = _get_base_scene_state();
		if (base.is_valid())
			return base->get_property_value(base_index_remap[p_node], p_property, found);
	}
	return Variant();
}

bool SceneState::is_node_in_group(int p_node, const StringName &p_group) const {
	ERR_FAIL_COND_SQUEEZED_V(p_node < 0, false);
	DepthGuard guard;
	CHECK_CYCLE(guard, false);

	if (p_node < nodes.size()) {
		const NodeData &nd = nodes[p_node];
		for (int i = 0; i < nd.groups.size(); i++) {
			int g = nd.groups[i];
			if (g >= 0 && g < names.size() && names[g] == p_group)
				return true;
		}
	}
	if (base_index_remap.has(p_node)) {
		Ref<SceneState> base = _get_base_scene_state();
		if (base.is_valid())
			return base->is_node_in_group(base_index_remap[p_node], p_group);
	}
	return false;
}

bool SceneState::is_connection(int p_node, const StringName &p_signal, int p_to_node, const StringName &p_to_method) const {
	ERR_FAIL_COND_SQUEEZED_V(p_node < 0, false);
	ERR_FAIL_COND_SQUEEZED_V(p_to_node < 0, false);
	DepthGuard guard;
	CHECK_CYCLE(guard, false);

	if (p_node < nodes.size() && p_to_node < nodes.size()) {
		int signal_idx = -1;
		int method_idx = -1;
		for (int i = 0; i < names.size(); i++) {
			if (names[i] == p_signal)
				signal_idx = i;
			else if (names[i] == p_to_method)
				method_idx = i;
		}
		if (signal_idx >= 0 && method_idx >= 0) {
			for (int i = 0; i < connections.size(); i++) {
				const ConnectionData &c = connections[i];
				if (c.from == p_node && c.to == p_to_node && c.signal == signal_idx && c.method == method_idx)
					return true;
			}
		}
	}
	if (base_index_remap.has(p_node) && base_index_remap.has(p_to_node)) {
		Ref<SceneState> base = _get_base_scene_state();
		if (base.is_valid())
			return base->is_connection(base_index_remap[p_node], p_signal, base_index_remap[p_to_node], p_to_method);
	}
	return false;
}

/* ---- packing ---- */

static int _nm_get_string(const StringName &p_string, Map<StringName, int> &name_map) {
	if (Map<StringName, int>::Element *E = name_map.find(p_string))
		return E->get();
	int idx = name_map.size();
	name_map[p_string] = idx;
	return idx;
}

/* Two dictionaries are one value only as one record, so the place of the
 * record's first key tells them apart: a scene of many nodes each holding a
 * dictionary alike in content does not put them all in one bucket. The
 * empty ones share a bucket. */
uint32_t SceneState::VariantHasher::hash(const Variant &p_variant) {
	if (p_variant.get_type() != Variant::DICTIONARY)
		return p_variant.hash();
	const Dictionary d = p_variant;
	// Mixed: the table takes the low bits, which an allocation's alignment keeps at zero.
	return hash_fold_64(uint64_t(uintptr_t(d.next())) * 0x9E3779B97F4A7C15ull);
}

int SceneState::ValueIndexes::index_of(const Variant &p_value) {
	if (const int *idx = indexes.getptr(p_value))
		return *idx;
	const int idx = values.size();
	indexes[p_value] = idx;
	values.push_back(p_value);
	return idx;
}

/* Signals in method-description order: id, then name. */
struct MethodOrder {
	bool operator()(const MethodInfo &p_a, const MethodInfo &p_b) const {
		return p_a.id == p_b.id ? p_a.name < p_b.name : p_a.id < p_b.id;
	}
};

static bool _values_equal(const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() == Variant::REAL && p_b.get_type() == Variant::REAL) {
		float a = p_a;
		float b = p_b;
		return Math::abs(a - b) < 0.00001f;
	}
	bool valid = false;
	Variant result;
	Variant::evaluate(Variant::OP_EQUAL, p_a, p_b, result, valid);
	return valid && result.booleanize(valid);
}

/* The scene file a node was instanced from. A placeholder made by
 * instancing has no filename of its own, only the path it stands for: that
 * path is its scene file, so packing it again keeps the placeholder. */
static String _instanced_from(const Node *p_node) {
	String file = p_node->get_filename();
	if (file == String() && p_node->get_scene_instance_load_placeholder()) {
		if (const InstancePlaceholder *placeholder = p_node->cast_to<InstancePlaceholder>())
			file = placeholder->get_instance_path();
	}
	return file;
}

/* The packed state of the sub-scene p_node was instanced from, to compare
 * its inner nodes with. Instancing records none on the node, so for a
 * sub-scene the root marked editable the scene is loaded (it is in the
 * resource cache while the instance lives): without it the sub-scene's own
 * nodes would be stored again as new nodes, and instancing the result would
 * make them twice. */
Ref<SceneState> SceneState::_instance_state_of(Node *p_owner, Node *p_node) {
	Ref<SceneState> state = p_node->get_scene_instance_state();
	if (state.is_valid() || p_node == p_owner || p_node->get_filename() == String() || !p_owner->is_editable_instance(p_node))
		return state;
	Ref<PackedScene> scene = ResourceLoader::load(p_node->get_filename());
	if (scene.is_null())
		return state;
	state = scene->get_state();
	state->_index_node_paths();
	return state;
}

void SceneState::_index_node_paths() const {
	if (!path_index_cache.empty())
		return;
	Vector<NodePath> paths;
	paths.resize(nodes.size());
	for (int i = 0; i < nodes.size(); i++) {
		const NodeData &nd = nodes[i];
		if (i == 0 || nd.parent < 0 || nd.parent == PARENT_UNSAVED) {
			paths[i] = NodePath(".");
			continue;
		}
		if (nd.name < 0 || nd.name >= names.size())
			return;
		String parent;
		if (nd.parent & FLAG_NODE_PATH) {
			int pi = nd.parent & FLAG_MASK;
			if (pi >= node_paths.size())
				return;
			parent = node_paths[pi];
		} else {
			int pi = nd.parent & FLAG_MASK;
			if (pi >= i) // parents come first in a checked state
				return;
			parent = paths[pi];
		}
		String name = names[nd.name];
		paths[i] = NodePath(parent == "." ? name : parent + "/" + name);
	}
	for (int i = 0; i < paths.size(); i++)
		path_index_cache[paths[i]] = i;
}

Error SceneState::_parse_node(Node *p_owner, Node *p_node, int p_parent_idx, int &r_parent_idx, bool &r_walk_children, Map<StringName, int> &name_map, ValueIndexes &variant_map, Map<Node *, int> &node_map, Map<Node *, int> &nodepath_map) {
	r_walk_children = false;
	if (p_node != p_owner && p_node->get_owner() != p_owner && !p_owner->is_editable_instance(p_node->get_owner()))
		return OK;

	if (p_node != p_owner && p_node->get_filename() != String() && p_owner->is_editable_instance(p_node))
		editable_instances.push_back(p_owner->get_path_to(p_node));

	NodeData nd;
	nd.name = _nm_get_string(p_node->get_name(), name_map);
	nd.instance = -1;

	bool instanced_by_owner = true;
	List<PackState> pack_state_stack;
	Ref<SceneState> instanced_state; // the sub-scene's, when this node is one instanced here
	{
		Node *n = p_node;
		while (n) {
			if (n == p_owner) {
				Ref<SceneState> state = n->get_scene_inherited_state();
				if (state.is_valid()) {
					int node = state->find_node_by_path(n->get_path_to(p_node));
					if (node >= 0) {
						PackState ps;
						ps.state = state;
						ps.node = node;
						pack_state_stack.push_back(ps);
						instanced_by_owner = false;
					}
				}
				String scene_file = _instanced_from(p_node);
				if (scene_file != String() && p_node->get_owner() == p_owner && instanced_by_owner) {
					if (p_node->get_scene_instance_load_placeholder()) {
						nd.instance = variant_map.index_of(scene_file) | FLAG_PLACEHOLDER;
					} else {
						Ref<PackedScene> instance = ResourceLoader::load(p_node->get_filename());
						if (instance.is_null())
							return ERR_CANT_OPEN;
						nd.instance = variant_map.index_of(instance);
						instanced_state = instance->get_state();
					}
				}
				n = nullptr;
			} else {
				if (n->get_filename() != String()) {
					// An editable instance's own node keeps what it stores today:
					// only the nodes inside it are compared with its scene.
					Ref<SceneState> state = n == p_node ? n->get_scene_instance_state() : _instance_state_of(p_owner, n);
					if (state.is_valid()) {
						int node = state->find_node_by_path(n->get_path_to(p_node));
						if (node >= 0) {
							PackState ps;
							ps.state = state;
							ps.node = node;
							pack_state_stack.push_back(ps);
						}
					}
				}
				n = n->get_owner();
			}
		}
	}

	List<PropertyInfo> plist;
	p_node->get_property_list(&plist);
	for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		const PropertyInfo &pi = E->get();
		if (!(pi.usage & PROPERTY_USAGE_STORAGE))
			continue;

		StringName name = pi.name;
		Variant value = p_node->get(name);

		bool isdefault = ((pi.usage & PROPERTY_USAGE_STORE_IF_NONZERO) && value.is_zero()) || ((pi.usage & PROPERTY_USAGE_STORE_IF_NONONE) && value.is_one());

		if (pack_state_stack.size()) {
			if (pi.usage & PROPERTY_USAGE_NO_INSTANCE_STATE)
				continue;
			if (String(name) == "__meta__")
				continue;
			bool decided = false;
			for (List<PackState>::Element *F = pack_state_stack.back(); F; F = F->prev()) {
				bool found = false;
				Variant original = F->get().state->get_property_value(F->get().node, name, found);
				if (found) {
					if (_values_equal(value, original))
						isdefault = true;
					else
						isdefault = false;
					decided = true;
					break;
				}
			}
			(void)decided;
		} else if (isdefault && instanced_state.is_valid()) {
			// Instancing sets the sub-scene's own values first: a default
			// left out would come back as the one the sub-scene stores.
			bool found = false;
			Variant in_scene = instanced_state->get_property_value(0, name, found);
			if (found && !_values_equal(value, in_scene))
				isdefault = false;
		}

		if (isdefault)
			continue;

		NodeData::Property prop;
		prop.name = _nm_get_string(name, name_map);
		prop.value = variant_map.index_of(value);
		nd.properties.push_back(prop);
	}

	List<Node::GroupInfo> groups;
	p_node->get_groups(&groups);
	for (List<Node::GroupInfo>::Element *E = groups.front(); E; E = E->next()) {
		const Node::GroupInfo &gi = E->get();
		if (!gi.persistent)
			continue;
		bool skip = false;
		for (List<PackState>::Element *F = pack_state_stack.front(); F; F = F->next()) {
			if (F->get().state->is_node_in_group(F->get().node, gi.name)) {
				skip = true;
				break;
			}
		}
		if (skip)
			continue;
		nd.groups.push_back(_nm_get_string(gi.name, name_map));
	}

	nd.owner = (p_node != p_owner && p_node->get_owner() == p_owner) ? 0 : -1;

	if (pack_state_stack.size())
		nd.type = TYPE_EXISTING;
	else
		nd.type = _nm_get_string(p_node->get_type(), name_map);

	bool save_node = nd.properties.size() || nd.groups.size();
	save_node = save_node || p_node == p_owner;
	save_node = save_node || (p_node->get_owner() == p_owner && instanced_by_owner);

	int idx = nodes.size();
	int parent_node = PARENT_UNSAVED;

	if (save_node) {
		node_map[p_node] = idx;
		if (p_parent_idx == PARENT_UNSAVED) {
			Node *parent = p_node->get_parent();
			int pidx;
			if (Map<Node *, int>::Element *E = nodepath_map.find(parent)) {
				pidx = E->get();
			} else {
				pidx = nodepath_map.size();
				nodepath_map[parent] = pidx;
			}
			nd.parent = FLAG_NODE_PATH | pidx;
		} else {
			nd.parent = p_parent_idx;
		}
		parent_node = idx;
		nodes.push_back(nd);
	}

	r_parent_idx = parent_node;
	r_walk_children = true;
	return OK;
}

Error SceneState::_parse_connections(Node *p_owner, Node *p_node, bool &r_walk_children, Map<StringName, int> &name_map, ValueIndexes &variant_map, Map<Node *, int> &node_map, Map<Node *, int> &nodepath_map) {
	r_walk_children = false;
	if (p_node != p_owner && p_node->get_owner() && p_node->get_owner() != p_owner && !p_owner->is_editable_instance(p_node->get_owner()))
		return OK;

	List<MethodInfo> signals;
	p_node->get_signal_list(&signals);
	signals.sort_custom<MethodOrder>();

	for (List<MethodInfo>::Element *E = signals.front(); E; E = E->next()) {
		List<Object::Connection> conns;
		p_node->get_signal_connection_list(E->get().name, &conns);
		conns.sort();

		for (List<Object::Connection>::Element *F = conns.front(); F; F = F->next()) {
			const Object::Connection &c = F->get();
			if (!(c.flags & CONNECT_PERSIST))
				continue;
			Node *target = c.target ? c.target->cast_to<Node>() : nullptr;
			if (!target)
				continue;

			Node *common_parent = target->find_common_parent_with(p_node);
			ERR_CONTINUE(!common_parent);

			if (common_parent != p_owner && common_parent->get_filename() == String())
				common_parent = common_parent->get_owner();

			bool exists = false;
			while (common_parent) {
				Ref<SceneState> ps;
				if (common_parent == p_owner)
					ps = common_parent->get_scene_inherited_state();
				else
					ps = _instance_state_of(p_owner, common_parent);
				if (ps.is_valid()) {
					NodePath signal_from = common_parent->get_path_to(p_node);
					NodePath signal_to = common_parent->get_path_to(target);
					if (ps->has_connection(signal_from, c.signal, signal_to, c.method)) {
						exists = true;
						break;
					}
				}
				if (common_parent == p_owner)
					break;
				common_parent = common_parent->get_owner();
			}
			if (exists)
				continue;

			{
				Node *nl = p_node;
				bool exists2 = false;
				while (nl) {
					Ref<SceneState> state;
					if (nl == p_owner)
						state = nl->get_scene_inherited_state();
					else if (nl->get_filename() != String())
						state = _instance_state_of(p_owner, nl);
					if (state.is_valid()) {
						int from_node = state->find_node_by_path(nl->get_path_to(p_node));
						int to_node = state->find_node_by_path(nl->get_path_to(target));
						if (from_node >= 0 && to_node >= 0 && state->is_connection(from_node, c.signal, to_node, c.method)) {
							exists2 = true;
							break;
						}
					}
					if (nl == p_owner)
						break;
					nl = nl->get_owner();
				}
				if (exists2)
					continue;
			}

			auto node_ref = [&](Node *p_which) {
				if (Map<Node *, int>::Element *M = node_map.find(p_which))
					return M->get();
				int pidx;
				if (Map<Node *, int>::Element *M = nodepath_map.find(p_which)) {
					pidx = M->get();
				} else {
					pidx = nodepath_map.size();
					nodepath_map[p_which] = pidx;
				}
				return (int)FLAG_NODE_PATH | pidx;
			};

			ConnectionData cd;
			cd.from = node_ref(p_node);
			cd.to = node_ref(target);
			cd.method = _nm_get_string(c.method, name_map);
			cd.signal = _nm_get_string(c.signal, name_map);
			cd.flags = c.flags;
			for (int i = 0; i < c.binds.size(); i++)
				cd.binds.push_back(variant_map.index_of(c.binds[i]));
			connections.push_back(cd);
		}
	}

	r_walk_children = true;
	return OK;
}

/* The stored values are read by name, which may reach a script: each list
 * walked holds still. The first error ends the walk. */
Error SceneState::_parse_nodes(Node *p_owner, Map<StringName, int> &name_map, ValueIndexes &variant_map, Map<Node *, int> &node_map, Map<Node *, int> &nodepath_map) {
	WalkStack<int> parents; // what each node on the path stores its children under
	Error err = OK;
	auto enter = [&](Node *p_node) {
		if (err)
			return false;
		const int parent_idx = p_node == p_owner ? -1 : *parents.top();
		int parent_for_children = PARENT_UNSAVED;
		bool walk_children = false;
		err = _parse_node(p_owner, p_node, parent_idx, parent_for_children, walk_children, name_map, variant_map, node_map, nodepath_map);
		if (err || !walk_children)
			return false;
		if (!parents.push(parent_for_children)) {
			err = ERR_OUT_OF_MEMORY;
			return false;
		}
		return true;
	};
	auto leave = [&parents](Node *) { parents.pop(); };
	p_owner->_walk_holding<false>(enter, leave);
	return err;
}

Error SceneState::_parse_all_connections(Node *p_owner, Map<StringName, int> &name_map, ValueIndexes &variant_map, Map<Node *, int> &node_map, Map<Node *, int> &nodepath_map) {
	Error err = OK;
	auto enter = [&](Node *p_node) {
		if (err)
			return false;
		bool walk_children = false;
		err = _parse_connections(p_owner, p_node, walk_children, name_map, variant_map, node_map, nodepath_map);
		return !err && walk_children;
	};
	p_owner->_walk_holding<false>(enter, NodeWalkNoLeave());
	return err;
}

Error SceneState::pack(Node *p_scene) {
	ERR_FAIL_NULL_V(p_scene, ERR_INVALID_PARAMETER);

	clear();

	Node *scene = p_scene;
	Map<StringName, int> name_map;
	ValueIndexes variant_map;
	Map<Node *, int> node_map;
	Map<Node *, int> nodepath_map;

	if (scene->get_scene_inherited_state().is_valid()) {
		String spath = scene->get_scene_inherited_state()->get_path();
		Ref<PackedScene> instance = ResourceLoader::load(spath);
		if (instance.is_valid())
			base_scene = variant_map.index_of(instance);
	}

	Error err = _parse_nodes(scene, name_map, variant_map, node_map, nodepath_map);
	if (err) {
		clear();
		ERR_FAIL_V(err);
	}
	err = _parse_all_connections(scene, name_map, variant_map, node_map, nodepath_map);
	if (err) {
		clear();
		ERR_FAIL_V(err);
	}

	names.resize(name_map.size());
	for (Map<StringName, int>::Element *E = name_map.front(); E; E = E->next())
		names[E->get()] = E->key();

	variants = variant_map.values;

	node_paths.resize(nodepath_map.size());
	for (Map<Node *, int>::Element *E = nodepath_map.front(); E; E = E->next())
		node_paths[E->get()] = scene->get_path_to(E->key());

	return OK;
}

/* ---- instancing ---- */

Node *SceneState::instance(bool p_gen_edit_state) const {
	DepthGuard guard;
	CHECK_CYCLE(guard, nullptr);
	return _instance(p_gen_edit_state);
}

// The steps below report as the one call they make up.
#pragma push_macro("FUNCTION_STR")
#undef FUNCTION_STR
#define FUNCTION_STR "_instance"

// The steps run for each node are forced inline, so that taking instancing
// in steps adds no calls a node on the hot path of loading a scene.
struct SceneState::Instancing {
	// What the class database says of each stored type, asked once a call
	// for all the nodes of that type. Only the answers that report nothing
	// are kept: a type that is unknown, not a node or not creatable is asked
	// again at each node, so its reports come as often as its nodes. A
	// creatable type holds the index of its setters below.
	static const int TYPE_UNCHECKED = -2;
	static const int TYPE_DISABLED = -1;

	// The property records of a creatable type, found on its first node and
	// kept by the position of the property in the node's list: nodes of one
	// type mostly store the same properties in the same order. Null where
	// the class chain has no record (the node's own set answers).
	struct TypeSetters {
		StringName made; // the class the stored name creates
		Vector<int> names;
		Vector<const ObjectTypeDB::PropertySetGet *> setgets;
	};

	const SceneState &state;
	const bool gen_edit_state;
	const int nc;
	const int sname_count;
	const int prop_count;
	const int path_count;

	Vector<Node *> created; // by node index; null where no node was made
	List<Node *> strays; // made under no parent, gone at the end
	Vector<int> type_verdicts;
	Vector<TypeSetters> type_setters;

	// When instancing stops on an error, everything made so far goes as the
	// call returns: the root takes its subtree, the strays theirs, and the
	// node being set up goes on its own until it is placed.
	Node *unplaced = nullptr;
	bool finished = false;

	Instancing(const SceneState &p_state, bool p_gen_edit_state)
	    : state(p_state),
	      gen_edit_state(p_gen_edit_state),
	      nc(p_state.nodes.size()),
	      sname_count(p_state.names.size()),
	      prop_count(p_state.variants.size()),
	      path_count(p_state.node_paths.size()) {
		created.resize(nc);
		for (int i = 0; i < nc; i++)
			created[i] = nullptr;
		type_verdicts.resize(sname_count);
		for (int i = 0; i < sname_count; i++)
			type_verdicts[i] = TYPE_UNCHECKED;
	}

	~Instancing() {
		if (finished)
			return;
		if (unplaced)
			memdelete(unplaced);
		free_strays();
		if (nc && created[0])
			memdelete(created[0]);
	}

	void free_strays() {
		while (strays.size()) {
			Node *stray = strays.front()->get();
			strays.erase(strays.front());
			memdelete(stray);
		}
	}

	/* A node reference resolved from the root: a node stored before
	 * p_limit, a node path, or (when not p_required) nothing for a negative
	 * one. A reference outside its table reports p_out_of_size, the check's
	 * text, and gives false. */
	_FORCE_INLINE_ bool resolve(int p_ref, int p_limit, bool p_required, const char *p_out_of_size, Node *&r_node) const {
		r_node = nullptr;
		bool sound;
		if (p_ref < 0)
			sound = !p_required;
		else if (p_ref == PARENT_UNSAVED)
			sound = false;
		else if (p_ref & FLAG_NODE_PATH) {
			const int pi = p_ref & FLAG_MASK;
			sound = pi < path_count;
			if (sound && created[0])
				r_node = created[0]->_get_node(state.node_paths[pi]);
		} else {
			const int ni = p_ref & FLAG_MASK;
			sound = ni < p_limit;
			if (sound)
				r_node = created[ni];
		}
		if (unlikely(!sound)) {
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, p_out_of_size);
			return false;
		}
		return true;
	}

	/* A node of another scene: the base scene of the root, an instance, or
	 * an instance's placeholder. */
	Node *instance_scene(const Ref<PackedScene> &sdata) const {
		ERR_FAIL_COND_V(!sdata.is_valid(), NULL);
		Node *node = sdata->instance(gen_edit_state);
		ERR_FAIL_COND_V(!node, NULL);
		return node;
	}

	/* A node of a stored class, with r_setters set when it is of that class;
	 * null, with r_skip set, for a disabled class. An unknown class makes
	 * the closest base the parent allows. */
	_FORCE_INLINE_ Node *make_typed(int i, const NodeData &n, TypeSetters *&r_setters, bool &r_skip) {
		static const StringName node_type = "Node";
		ERR_FAIL_INDEX_V(n.type, sname_count, NULL);
		const StringName &type = state.names[n.type];
		int &verdict = type_verdicts[n.type];
		if (verdict == TYPE_UNCHECKED) {
			// The class created is the name's own or, for an older name,
			// its alias target.
			StringName made = ObjectTypeDB::resolve_type(type);
			bool known = made != StringName();
			if (known && !ObjectTypeDB::is_type_enabled(type))
				verdict = TYPE_DISABLED;
			else if (known && ObjectTypeDB::is_type(made, node_type) && ObjectTypeDB::can_instance(made)) {
				verdict = type_setters.size();
				type_setters.push_back(TypeSetters());
				type_setters[verdict].made = made;
			}
		}
		if (verdict == TYPE_DISABLED) {
			ERR_EXPLAIN("The root of a scene is of a disabled class.");
			ERR_FAIL_COND_V(i == 0, NULL);
			r_skip = true; // a disabled class: skipped silently
			return nullptr;
		}
		Node *node = nullptr;
		if (verdict >= 0) {
			// Known to be an enabled, creatable node class, the alias
			// resolved: no base to check again.
			const StringName &made = type_setters[verdict].made;
			Object *obj = ObjectTypeDB::instance(made);
			node = obj ? obj->cast_to<Node>() : nullptr;
			if (obj && !node)
				memdelete(obj);
			// A class's own factory may make another class than its name.
			if (node && node->get_type_name() == made)
				r_setters = &type_setters[verdict];
		}
		if (!node) {
			WARN_PRINT(String("Warning node of type " + String(type) + " does not exist.").ascii().get_data());
			if (n.parent >= 0 && n.parent < nc && created[n.parent]) {
				Node *p = created[n.parent];
				if (p->cast_to<Spatial>())
					node = memnew(Spatial);
				else if (p->cast_to<Control>())
					node = memnew(Control);
				else if (p->cast_to<Node2D>())
					node = memnew(Node2D);
			}
			if (!node)
				node = memnew(Node);
		}
		return node;
	}

	/* The node stored at i: made here, or (r_existing) found under its
	 * parent. Null on an error, or with r_skip set where the slot stays
	 * empty. */
	_FORCE_INLINE_ Node *make_node(int i, const NodeData &n, Node *p_parent, bool &r_existing, TypeSetters *&r_setters, bool &r_skip) {
		if (i == 0 && state.base_scene >= 0) {
			const int base_scene = state.base_scene;
			ERR_FAIL_INDEX_V(base_scene, prop_count, NULL);
			Ref<PackedScene> sdata = state.variants[base_scene];
			Node *node = instance_scene(sdata);
			if (node && gen_edit_state)
				node->set_scene_inherited_state(sdata->get_state());
			return node;
		}
		if (n.instance >= 0) {
			const int vi = n.instance & FLAG_MASK;
			ERR_FAIL_INDEX_V(vi, prop_count, NULL);
			if (!(n.instance & FLAG_PLACEHOLDER))
				return instance_scene(state.variants[vi]);
			String path = state.variants[vi];
			Node *node;
			if (disable_placeholders)
				node = instance_scene(ResourceLoader::load(path, "PackedScene"));
			else {
				InstancePlaceholder *ip = memnew(InstancePlaceholder);
				ip->set_instance_path(path);
				node = ip;
			}
			if (node)
				node->set_scene_instance_load_placeholder(true);
			return node;
		}
		if (n.type == TYPE_EXISTING) {
			Node *node = p_parent ? p_parent->_get_child_by_name(state.names[n.name]) : nullptr;
			if (!node) {
				ERR_EXPLAIN("The root of a scene is neither created nor inherited.");
				ERR_FAIL_COND_V(i == 0, NULL);
				r_skip = true;
				return nullptr;
			}
			r_existing = true;
			return node;
		}
		return make_typed(i, n, r_setters, r_skip);
	}

	/* The stored properties, applied in order, and the groups. Each index is
	 * checked against its table once; the tables are then read directly. */
	_FORCE_INLINE_ bool apply_properties(Node *node, const NodeData &n, TypeSetters *setters) const {
		static const StringName script_name = "script/script";
		const StringName *name_of = state.names.ptr();
		const Variant *value_of = state.variants.ptr();
		const NodeData::Property *props = n.properties.ptr();
		for (int j = 0; j < n.properties.size(); j++) {
			const NodeData::Property &prop = props[j];
			ERR_FAIL_INDEX_TEXT_V(prop.name, sname_count, "nprops[j].name", "sname_count", false);
			ERR_FAIL_INDEX_TEXT_V(prop.value, prop_count, "nprops[j].value", "prop_count", false);
			const StringName &prop_name = name_of[prop.name];
			const Variant &prop_value = value_of[prop.value];
			if (prop_name == script_name)
				set_script(node, prop_value);
			else if (setters && !node->get_script_instance())
				set_cached(node, j, prop.name, prop_name, prop_value, *setters);
			else
				node->set(prop_name, prop_value);
		}
		for (int j = 0; j < n.groups.size(); j++) {
			ERR_FAIL_INDEX_V(n.groups[j], sname_count, false);
			node->add_to_group(state.names[n.groups[j]], true);
		}
		return true;
	}

	/* A new script; the old script's values carry over to it by name. */
	static void set_script(Node *node, const Variant &p_script) {
		static const StringName script_name = "script/script";
		List<Pair<StringName, Variant>> old_state;
		if (node->get_script_instance())
			node->get_script_instance()->get_property_state(old_state);
		node->set(script_name, p_script);
		for (List<Pair<StringName, Variant>>::Element *E = old_state.front(); E; E = E->next())
			node->set(E->get().first, E->get().second);
	}

	/* What set does on a node without a script, with the class chain's
	 * record for the property at position j looked up once per type: the
	 * record first, then the node's own handling. */
	_FORCE_INLINE_ static void set_cached(Node *node, int j, int p_name_index, const StringName &p_name, const Variant &p_value, TypeSetters &r_setters) {
		const int known = r_setters.names.size();
		const ObjectTypeDB::PropertySetGet *setget;
		if (j < known && static_cast<const Vector<int> &>(r_setters.names).ptr()[j] == p_name_index) {
			setget = static_cast<const Vector<const ObjectTypeDB::PropertySetGet *> &>(r_setters.setgets).ptr()[j];
		} else {
			setget = ObjectTypeDB::get_property_setget_of(node, p_name);
			// A position past the records (a property before it went another
			// way, as the script does) is looked up each time, not kept.
			if (j == known) {
				r_setters.names.push_back(p_name_index);
				r_setters.setgets.push_back(setget);
			} else if (j < known) {
				r_setters.names.set(j, p_name_index);
				r_setters.setgets.set(j, setget);
			}
		}
		if (setget)
			ObjectTypeDB::set_property_with(node, *setget, p_value);
		else
			node->set(p_name, p_value);
	}

	/* The node under its parent (or as the root, or a stray to be freed),
	 * then given its owner; false on a bad owner, the node kept at i so
	 * that it goes with the rest. */
	_FORCE_INLINE_ bool place(int i, const NodeData &n, Node *node, Node *p_parent, bool p_existing) {
		if (i == 0) {
			node->_set_name_nocheck(state.names[n.name]);
			created[0] = node;
		} else if (!p_existing) {
			if (p_parent)
				p_parent->_add_child_nocheck(node, state.names[n.name]);
			else {
				node->_set_name_nocheck(state.names[n.name]);
				strays.push_back(node);
			}
		}
		unplaced = nullptr;
		created[i] = node;

		if (n.owner >= 0) {
			Node *owner;
			if (!resolve(n.owner, i, false, _ERR_INDEX_TEXT("n.owner&FLAG_MASK", "nc"), owner))
				return false;
			if (owner)
				node->_set_owner_nocheck(owner);
		}
		return true;
	}

	/* Each node's property and group records are a block of their own:
	 * fetch them while the node before is made. The size sits before the
	 * data, and a few properties reach into the following line; the
	 * addresses are worked out as plain numbers (a prefetch never faults). */
	static void prefetch(const NodeData &p_next) {
		if (uintptr_t props = reinterpret_cast<uintptr_t>(p_next.properties.ptr())) {
			__builtin_prefetch(reinterpret_cast<const void *>(props - sizeof(int)));
			__builtin_prefetch(reinterpret_cast<const void *>(props + 64));
		}
		if (p_next.groups.ptr())
			__builtin_prefetch(p_next.groups.ptr());
	}

	/* Every node in store order: made, set up, placed. */
	bool make_nodes() {
		const bool gen_node_path_cache = gen_edit_state && state.path_index_cache.empty();
		const NodeData *nodes = state.nodes.ptr();
		for (int i = 0; i < nc; i++) {
			const NodeData &n = nodes[i];
			if (i + 1 < nc)
				prefetch(nodes[i + 1]);

			// The parent must be a node path or a node stored before this one.
			Node *parent = nullptr;
			if (i > 0 && !resolve(n.parent, i, true, _ERR_INDEX_TEXT("n.parent&FLAG_MASK", "nc"), parent))
				return false;

			bool existing = false; // found under its parent, not made here
			bool skip = false;
			TypeSetters *setters = nullptr; // set when the node is of its stored type
			Node *node = make_node(i, n, parent, existing, setters, skip);
			if (!node) {
				if (skip)
					continue; // the slot stays empty
				return false;
			}
			unplaced = existing ? nullptr : node;
			if (!apply_properties(node, n, setters) || !place(i, n, node, parent, existing))
				return false;

			if (gen_node_path_cache && created[0])
				state.path_index_cache[created[0]->get_path_to(node)] = i;
		}
		return true;
	}

	/* The stored connections, between the nodes both ends resolve to. */
	bool connect_signals() const {
		for (int i = 0; i < state.connections.size(); i++) {
			const ConnectionData &c = state.connections[i];
			Node *cfrom, *cto;
			if (!resolve(c.from, nc, false, _ERR_INDEX_TEXT("c.from&FLAG_MASK", "nc"), cfrom) || !resolve(c.to, nc, false, _ERR_INDEX_TEXT("c.to&FLAG_MASK", "nc"), cto))
				return false;
			ERR_FAIL_INDEX_V(c.signal, sname_count, false);
			ERR_FAIL_INDEX_V(c.method, sname_count, false);
			Vector<Variant> binds;
			binds.resize(c.binds.size());
			for (int j = 0; j < c.binds.size(); j++) {
				ERR_FAIL_INDEX_V(c.binds[j], prop_count, false);
				binds[j] = state.variants[c.binds[j]];
			}
			if (!cfrom || !cto)
				continue;
			cfrom->connect(state.names[c.signal], cto, state.names[c.method], binds, CONNECT_PERSIST | c.flags);
		}
		return true;
	}

	Node *run() {
		if (!make_nodes() || !connect_signals())
			return nullptr;
		free_strays();
		Node *root = created[0];
		for (int i = 0; i < state.editable_instances.size(); i++) {
			Node *ei = root->_get_node(state.editable_instances[i]);
			if (ei && ei != root)
				root->set_editable_instance(ei, true);
		}
		finished = true;
		return root;
	}
};

Node *SceneState::_instance(bool p_gen_edit_state) const {
	const int nc = nodes.size();
	ERR_FAIL_COND_SQUEEZED_V(nc == 0, NULL);
	Instancing instancing(*this, p_gen_edit_state);
	return instancing.run();
}

#pragma pop_macro("FUNCTION_STR")

/* ---- script interface ---- */

void SceneState::_bind_methods() {
	ObjectTypeDB::bind_method("get_node_count", &SceneState::get_node_count);
	ObjectTypeDB::bind_method("get_node_type", &SceneState::get_node_type);
	ObjectTypeDB::bind_method("get_node_name", &SceneState::get_node_name);
	ObjectTypeDB::bind_method("get_node_path", &SceneState::get_node_path, false);
	ObjectTypeDB::bind_method("get_node_owner_path", &SceneState::get_node_owner_path);
	ObjectTypeDB::bind_method("is_node_instance_placeholder", &SceneState::is_node_instance_placeholder);
	ObjectTypeDB::bind_method("get_node_instance_placeholder", &SceneState::get_node_instance_placeholder);
	ObjectTypeDB::bind_method("get_node_instance:PackedScene", &SceneState::get_node_instance);
	ObjectTypeDB::bind_method("get_node_groups", &SceneState::_get_node_groups);
	ObjectTypeDB::bind_method("get_node_property_count", &SceneState::get_node_property_count);
	ObjectTypeDB::bind_method("get_node_property_name", &SceneState::get_node_property_name);
	ObjectTypeDB::bind_method("get_node_property_value", &SceneState::get_node_property_value);
	ObjectTypeDB::bind_method("get_connection_count", &SceneState::get_connection_count);
	ObjectTypeDB::bind_method("get_connection_source", &SceneState::get_connection_source);
	ObjectTypeDB::bind_method("get_connection_signal", &SceneState::get_connection_signal);
	ObjectTypeDB::bind_method("get_connection_target", &SceneState::get_connection_target);
	ObjectTypeDB::bind_method("get_connection_method", &SceneState::get_connection_method);
	ObjectTypeDB::bind_method("get_connection_flags", &SceneState::get_connection_flags);
	ObjectTypeDB::bind_method("get_connection_binds", &SceneState::get_connection_binds);
}

/* ---- PackedScene ---- */

void PackedScene::_set_bundled_scene(const Dictionary &p_scene) {
	state->set_bundled_scene(p_scene);
}

Dictionary PackedScene::_get_bundled_scene() const {
	return state->get_bundled_scene();
}

Error PackedScene::pack(Node *p_scene) {
	return state->pack(p_scene);
}

void PackedScene::clear() {
	state->clear();
}

bool PackedScene::can_instance() const {
	return state->can_instance();
}

Node *PackedScene::instance(bool p_gen_edit_state) const {
	ERR_FAIL_COND_V(p_gen_edit_state, NULL);
	ERR_FAIL_COND_V(state.is_null(), NULL);

	Node *s = state->instance(false);
	if (!s)
		return nullptr;

	if (get_path() != "" && get_path().find("::") == -1)
		s->set_filename(get_path());

	s->notification(Node::NOTIFICATION_INSTANCED);
	return s;
}

void PackedScene::replace_state(Ref<SceneState> p_by) {
	ERR_EXPLAIN("A packed scene cannot hold a null state.");
	ERR_FAIL_COND(p_by.is_null());
	state = p_by;
	state->set_path(get_path());
}

void PackedScene::recreate_state() {
	state.instance();
	state->set_path(get_path());
}

Ref<SceneState> PackedScene::get_state() {
	return state;
}

void PackedScene::set_path(const String &p_path, bool p_take_over) {
	if (state.is_valid())
		state->set_path(p_path);
	Resource::set_path(p_path, p_take_over);
}

void PackedScene::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("scn", "PackedScene");
}

void PackedScene::_held_values(const RES &p_scene, Vector<ResourceSaverWalk::HeldValue> &r_values) {
	Ref<PackedScene> scene = p_scene;
	if (scene.is_valid() && scene->state.is_valid())
		scene->state->get_held_values(r_values);
}

void PackedScene::_bind_methods() {
	// The savers walk the scene's values, not its bundle's containers.
	ResourceSaverWalk::register_held_values("PackedScene", "_bundled", &PackedScene::_held_values);

	ObjectTypeDB::bind_method("pack", &PackedScene::pack);
	ObjectTypeDB::bind_method("instance:Node", &PackedScene::instance, false);
	ObjectTypeDB::bind_method("can_instance", &PackedScene::can_instance);
	ObjectTypeDB::bind_method("_set_bundled_scene", &PackedScene::_set_bundled_scene);
	ObjectTypeDB::bind_method("_get_bundled_scene", &PackedScene::_get_bundled_scene);
	ObjectTypeDB::bind_method("get_state:SceneState", &PackedScene::get_state);

	ObjectTypeDB::add_property("PackedScene", PropertyInfo(Variant::DICTIONARY, "_bundled"), "_set_bundled_scene", "_get_bundled_scene");
}

PackedScene::PackedScene() {
	state.instance();
}
