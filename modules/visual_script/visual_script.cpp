/* The visual script resource: editing its tables under the frozen-while-
 * instanced rule, the reflection answers that need no instance, and the
 * stored form through the "data" property. */
#include "modules/visual_script/visual_script.h"

#include <alloca.h>
#include <atomic>
#include <cstring>

#include "core/globals.h"
#include "core/os/os.h"
#include "core/os/stack_room.h"
#include "core/os/thread.h"
#include "core/script_debugger.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"

namespace {

/* The signal a script hears from each of its nodes and the method it lands
 * on, interned once: scripts connect and disconnect every node they hold. */
struct NodeLinkNames {
	// Must match the signal name that VisualScriptNode::_bind_methods declares, as
	// ports_changed_notify emits through this constant.
	const StringName signal = "ports_changed";
	// Must match the name under which VisualScript::_bind_methods binds the handler, since the
	// connection finds the method by name.
	const StringName method = "_node_ports_changed";
};

const NodeLinkNames &link_names() {
	// Built on the first call rather than at program start, so no interned name is made before
	// somebody needs one.
	static const NodeLinkNames names;
	return names;
}

} // namespace

/* ---- VisualScriptNode ---------------------------------------------------- */

void VisualScriptNode::_notification(int p_what) {
	// The port questions below are virtual. They are asked after construction, when the derived
	// class can answer them, and not from the base constructor.
	if (p_what != NOTIFICATION_POSTINITIALIZE)
		return;
	int count = get_input_value_port_count();
	for (int i = 0; i < count; i++) {
		Variant::CallError ce;
		// Every input port starts with the empty value of its declared type: an integer port gets
		// 0, for instance. The array index is the port number, which the getters, the setters and
		// the instance wiring rely on.
		default_input_values.push_back(Variant::construct(get_input_value_port_info(i).type, nullptr, 0, ce, false));
	}
}

// To be called by a node whose ports have changed. The signal reaches _node_ports_changed of each
// script holding the node, which then drops the links that no longer fit.
void VisualScriptNode::ports_changed_notify() {
	int count = get_input_value_port_count();
	// The list grows here but does not shrink. With 2 ports left of 3 the third value stays
	// stored, so it is still there if the port comes back, until validate_input_default_values
	// cuts the list to size.
	if (count > default_input_values.size())
		default_input_values.resize(count);
	emit_signal(link_names().signal);
}

void VisualScriptNode::set_default_input_value(int p_port, const Variant &p_value) {
	// The bound is the length of the stored list, not the present port count, so a port added
	// without ports_changed_notify is refused here.
	ERR_FAIL_INDEX(p_port, default_input_values.size());
	default_input_values[p_port] = p_value;
}

Variant VisualScriptNode::get_default_input_value(int p_port) const {
	ERR_FAIL_INDEX_V(p_port, default_input_values.size(), Variant());
	return default_input_values[p_port];
}

void VisualScriptNode::_set_default_input_values(Array p_values) {
	default_input_values = p_values;
}

Array VisualScriptNode::_get_default_input_values() const {
	return default_input_values;
}

// Brings the stored values in line with the ports: the list takes exactly the port count, and a
// value of the wrong type is converted, or replaced by the type's empty value when it cannot be.
// _node_ports_changed runs this in the editor.
void VisualScriptNode::validate_input_default_values() {
	int count = get_input_value_port_count();
	default_input_values.resize(count);
	for (int i = 0; i < count; i++) {
		Variant::Type expected = get_input_value_port_info(i).type;
		// A port typed NIL accepts anything, so its value is left as it is, as is a value that
		// already has the right type.
		if (expected == Variant::NIL || default_input_values[i].get_type() == expected)
			continue;
		Variant::CallError ce;
		const Variant *existing = &default_input_values[i];
		Variant converted = Variant::construct(expected, &existing, 1, ce, false);
		// A failed conversion leaves nothing usable in converted, so the value is built again
		// without arguments.
		if (ce.error != Variant::CallError::CALL_OK)
			converted = Variant::construct(expected, nullptr, 0, ce, false);
		default_input_values[i] = converted;
	}
}

Ref<VisualScript> VisualScriptNode::get_visual_script() const {
	// A node may be held by several scripts; the first one in the set's order is the answer, and a
	// node in no script yields a null reference.
	if (owner_scripts.size() == 0)
		return Ref<VisualScript>();
	return Ref<VisualScript>(owner_scripts.front()->get());
}

// The base guess uses nothing but the port's own declaration and ignores the guesses for the
// inputs. For a resource port the hint string carries the class name, which becomes obj_type.
VisualScriptNode::TypeGuess VisualScriptNode::guess_output_type(TypeGuess *p_inputs, int p_output) const {
	(void)p_inputs;
	PropertyInfo port = get_output_value_port_info(p_output);
	TypeGuess guess;
	guess.type = port.type;
	if (port.hint == PROPERTY_HINT_RESOURCE_TYPE)
		guess.obj_type = port.hint_string;
	return guess;
}

void VisualScriptNode::_bind_methods() {
	ObjectTypeDB::bind_method("get_visual_script:VisualScript", &VisualScriptNode::get_visual_script);
	ObjectTypeDB::bind_method("set_default_input_value", &VisualScriptNode::set_default_input_value);
	ObjectTypeDB::bind_method("get_default_input_value", &VisualScriptNode::get_default_input_value);
	ObjectTypeDB::bind_method("_set_default_input_values", &VisualScriptNode::_set_default_input_values);
	ObjectTypeDB::bind_method("_get_default_input_values", &VisualScriptNode::_get_default_input_values);
	// Saves the input values with the node while keeping them out of the editor's property list.
	ObjectTypeDB::add_property("VisualScriptNode", PropertyInfo(Variant::ARRAY, "_default_input_values", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_default_input_values", "_get_default_input_values");
	ObjectTypeDB::add_signal("VisualScriptNode", MethodInfo("ports_changed"));
}

VisualScriptNode::~VisualScriptNode() {
	owner_scripts.clear();
	default_input_values.clear();
}

VisualScriptNodeInstance::~VisualScriptNodeInstance() {
	// VisualScriptInstance::create allocates each array just for a non-zero count, hence the three
	// tests. The nodes that sequence_outputs points to are not freed here; they belong to the
	// instance's own map.
	if (sequence_outputs)
		memdelete_arr(sequence_outputs);
	if (input_ports)
		memdelete_arr(input_ports);
	if (output_ports)
		memdelete_arr(output_ports);
}

/* ---- VisualScript: functions and nodes ----------------------------------- */

void VisualScript::add_function(const StringName &p_name) {
	// Instances hold slots and pointers worked out from this structure when they were created, so
	// an edit of the structure is refused while one exists. The same test opens the other editing
	// methods that follow this rule.
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!String(p_name).is_valid_identifier());
	ERR_FAIL_COND(functions.has(p_name));
	// A new function has no entry node yet. add_node sets function_id when it receives a
	// VisualScriptFunction node, and until then instancing skips the function.
	functions[p_name] = Function();
}

bool VisualScript::has_function(const StringName &p_name) const {
	return functions.has(p_name);
}

// Undoes the two ties add_node makes, the signal connection and the owner mark, without touching
// the node table itself. The caller removes the function afterwards.
void VisualScript::_release_function_nodes(Function &p_function) {
	for (Map<int, Function::NodeData>::Element *E = p_function.nodes.front(); E; E = E->next()) {
		Ref<VisualScriptNode> node = E->get().node;
		if (node.is_null())
			continue;
		node->disconnect(link_names().signal, this, link_names().method);
		node->owner_scripts.erase(this);
	}
}

void VisualScript::remove_function(const StringName &p_name) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!functions.has(p_name));
	Function &func = functions[p_name];
	// The ties are cut while the nodes are still in the table, so no port change of a departing
	// node can call back into this script.
	_release_function_nodes(func);
	// A node freed with its function runs its script's deletion handlers,
	// which may act on this script: the nodes go once the function is out.
	const Map<int, Function::NodeData> nodes = func.nodes;
	functions.erase(p_name);
}

// Used by the renames, where functions, variables and custom signals share one set of names. Each
// collision is reported by its own check, so the message shows which table already has the name.
bool VisualScript::_name_taken(const StringName &p_name) const {
	ERR_FAIL_COND_V(functions.has(p_name), true);
	ERR_FAIL_COND_V(variables.has(p_name), true);
	ERR_FAIL_COND_V(custom_signals.has(p_name), true);
	return false;
}

void VisualScript::rename_function(const StringName &p_name, const StringName &p_new_name) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!functions.has(p_name));
	// Renaming to the same name ends quietly before the collision test, which would otherwise find
	// the function itself.
	if (p_new_name == p_name)
		return;
	ERR_FAIL_COND(!String(p_new_name).is_valid_identifier());
	if (_name_taken(p_new_name))
		return;
	// The record moves under the new key with its nodes and links. The node connections need no
	// change, because they bind the node id and not the function's name.
	functions[p_new_name] = functions[p_name];
	functions.erase(p_name);
}

void VisualScript::set_function_scroll(const StringName &p_name, const Vector2 &p_scroll) {
	ERR_FAIL_COND(!functions.has(p_name));
	functions[p_name].scroll = p_scroll;
}

Vector2 VisualScript::get_function_scroll(const StringName &p_name) const {
	ERR_FAIL_COND_V(!functions.has(p_name), Vector2());
	return functions[p_name].scroll;
}

void VisualScript::get_function_list(List<StringName> *r_functions) const {
	for (const Map<StringName, Function>::Element *E = functions.front(); E; E = E->next())
		r_functions->push_back(E->key());
	// The map's own order depends on how StringName compares, so the names are sorted
	// alphabetically to give callers a readable and steady list.
	r_functions->sort_custom<StringName::AlphCompare>();
}

int VisualScript::get_function_node_id(const StringName &p_name) const {
	// An unknown function reports an error and gives -1, the same number a function without an
	// entry node holds.
	ERR_FAIL_COND_V(!functions.has(p_name), -1);
	return functions[p_name].function_id;
}

// All refusals come before the first tie to the node is made, so a rejected node is neither
// connected nor marked as owned.
void VisualScript::add_node(const StringName &p_func, int p_id, const Ref<VisualScriptNode> &p_node, const Point2 &p_pos) {
	ERR_FAIL_COND(instances.size());
	Map<StringName, Function>::Element *F = functions.find(p_func);
	ERR_FAIL_COND_TEXT(!F, "!functions.has(p_func)");
	for (Map<StringName, Function>::Element *E = functions.front(); E; E = E->next()) {
		// Uniqueness lets _function_holding find a node by id alone and lets an instance keep the
		// nodes of all its functions in one map.
		ERR_FAIL_COND(E->get().nodes.has(p_id)); // ids are unique across the whole script
	}
	ERR_FAIL_COND(p_node.is_null());

	Function &func = F->get();
	VisualScriptNode *node = const_cast<VisualScriptNode *>(p_node.ptr()); // the script holds nodes to connect and mark them
	if (node->cast_to<VisualScriptFunction>()) {
		// A function has one entry node. A second VisualScriptFunction is refused rather than
		// replacing the first.
		ERR_FAIL_COND(func.function_id >= 0);
		func.function_id = p_id;
	}

	Vector<Variant> binds;
	// The bound id arrives as the argument of _node_ports_changed, which is how the script learns
	// which node changed.
	binds.push_back(p_id);
	node->connect(link_names().signal, this, link_names().method, binds);
	node->owner_scripts.insert(this);

	Function::NodeData &nd = func.nodes.insert(p_id, Function::NodeData())->get();
	nd.node = p_node;
	nd.pos = p_pos;
}

// Removes the links before the node, so that no link of this function is left naming an id that a
// later node could take over.
void VisualScript::remove_node(const StringName &p_func, int p_id) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!functions.has(p_func));
	Function &func = functions[p_func];
	ERR_FAIL_COND(!func.nodes.has(p_id));

	// The links to drop are collected first and erased in a second loop, because erasing the
	// element under the iterator would break the walk. The data links below are treated the same
	// way.
	List<SequenceConnection> doomed_sequence;
	for (Set<SequenceConnection>::Element *E = func.sequence_connections.front(); E; E = E->next()) {
		if (E->get().from_node() == p_id || E->get().to_node() == p_id)
			doomed_sequence.push_back(E->get());
	}
	for (List<SequenceConnection>::Element *E = doomed_sequence.front(); E; E = E->next())
		func.sequence_connections.erase(E->get());

	List<DataConnection> doomed_data;
	for (Set<DataConnection>::Element *E = func.data_connections.front(); E; E = E->next()) {
		if (E->get().from_node() == p_id || E->get().to_node() == p_id)
			doomed_data.push_back(E->get());
	}
	for (List<DataConnection>::Element *E = doomed_data.front(); E; E = E->next())
		func.data_connections.erase(E->get());

	// This reference keeps the node alive past the erase at the end of the method, even if the
	// script held the last one.
	Ref<VisualScriptNode> node = func.nodes[p_id].node;
	// Back to -1, so the function counts as having no start node and add_node accepts a new one.
	if (node->cast_to<VisualScriptFunction>())
		func.function_id = -1;
	node->disconnect(link_names().signal, this, link_names().method);
	node->owner_scripts.erase(this);
	func.nodes.erase(p_id);
}

Ref<VisualScriptNode> VisualScript::get_node(const StringName &p_func, int p_id) const {
	ERR_FAIL_COND_V(!functions.has(p_func), Ref<VisualScriptNode>());
	const Function &func = functions[p_func];
	ERR_FAIL_COND_V(!func.nodes.has(p_id), Ref<VisualScriptNode>());
	return func.nodes[p_id].node;
}

bool VisualScript::has_node(const StringName &p_func, int p_id) const {
	ERR_FAIL_COND_V(!functions.has(p_func), false);
	return functions[p_func].nodes.has(p_id);
}

void VisualScript::set_node_pos(const StringName &p_func, int p_id, const Point2 &p_pos) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!functions.has(p_func));
	Function &func = functions[p_func];
	ERR_FAIL_COND(!func.nodes.has(p_id));
	func.nodes[p_id].pos = p_pos;
}

Point2 VisualScript::get_node_pos(const StringName &p_func, int p_id) const {
	ERR_FAIL_COND_V(!functions.has(p_func), Point2());
	const Function &func = functions[p_func];
	ERR_FAIL_COND_V(!func.nodes.has(p_id), Point2());
	return func.nodes[p_id].pos;
}

void VisualScript::get_node_list(const StringName &p_func, List<int> *r_nodes) const {
	ERR_FAIL_COND(!functions.has(p_func));
	const Function &func = functions[p_func];
	for (const Map<int, Function::NodeData>::Element *E = func.nodes.front(); E; E = E->next())
		r_nodes->push_back(E->key());
}

/* The one function holding node p_id (ids are unique across the script), or null. */
const VisualScript::Function *VisualScript::_function_holding(int p_id) const {
	for (const Map<StringName, Function>::Element *E = functions.front(); E; E = E->next()) {
		if (E->get().nodes.has(p_id))
			return &E->get();
	}
	return nullptr;
}

/* Whether a function other than p_func holds node p_id. A link between two
 * functions would wire one function's nodes into the other's call block. */
bool VisualScript::_held_by_another(const Function &p_func, int p_id) const {
	const Function *holder = _function_holding(p_id);
	// An id that no function holds gives false, so a link may be made before its node is added.
	// The wiring of an instance repeats this test, as the node may since have been added to
	// another function.
	return holder && holder != &p_func;
}

// Runs when a held node reports new ports, and removes the links whose port is gone. If node 4
// goes from 3 value outputs to 2, links from its port 2 are dropped while those from ports 0 and 1
// stay.
void VisualScript::_node_ports_changed(int p_id) {
	const Function *holder = _function_holding(p_id);
	ERR_FAIL_COND_TEXT(!holder, "no function holds p_id");

	Ref<VisualScriptNode> vsn = holder->nodes[p_id].node;
	MainLoop *main_loop = OS::get_singleton() ? OS::get_singleton()->get_main_loop() : nullptr;
	// Stored values are adjusted in the editor alone; without a main loop, or with one that is not
	// a SceneTree, the step is passed over.
	SceneTree *tree = main_loop ? main_loop->cast_to<SceneTree>() : nullptr;
	if (tree && tree->is_editor_hint())
		vsn->validate_input_default_values();

	// A custom node answers through its script, which may change this one:
	// the function is found again once every count is in hand.
	const int sequence_outputs = vsn->get_output_sequence_port_count();
	const bool sequence_input = vsn->has_input_sequence_port();
	const int value_outputs = vsn->get_output_value_port_count();
	const int value_inputs = vsn->get_input_value_port_count();
	Function *func = const_cast<Function *>(_function_holding(p_id));
	// Finding the id is not enough: a different node may have taken it during the calls above, and
	// the counts in hand would not be that node's.
	if (!func || func->nodes[p_id].node != vsn)
		return; // the node left the script, its links with it

	List<SequenceConnection> doomed_sequence;
	for (Set<SequenceConnection>::Element *E = func->sequence_connections.front(); E; E = E->next()) {
		const SequenceConnection &c = E->get();
		// Outgoing links are judged by their output number, incoming ones by whether the node
		// still has a sequence input at all.
		if ((c.from_node() == p_id && c.from_output() >= sequence_outputs) || (c.to_node() == p_id && !sequence_input))
			doomed_sequence.push_back(c);
	}
	for (List<SequenceConnection>::Element *E = doomed_sequence.front(); E; E = E->next())
		func->sequence_connections.erase(E->get());

	List<DataConnection> doomed_data;
	for (Set<DataConnection>::Element *E = func->data_connections.front(); E; E = E->next()) {
		const DataConnection &c = E->get();
		// Ports count from 0, so a port number equal to the new count is already one past the end.
		if ((c.from_node() == p_id && c.from_port() >= value_outputs) || (c.to_node() == p_id && c.to_port() >= value_inputs))
			doomed_data.push_back(c);
	}
	for (List<DataConnection>::Element *E = doomed_data.front(); E; E = E->next())
		func->data_connections.erase(E->get());
}

/* ---- connections ---------------------------------------------------------- */

void VisualScript::sequence_connect(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node) {
	ERR_FAIL_COND(instances.size());
	Map<StringName, Function>::Element *F = functions.find(p_func);
	ERR_FAIL_COND_TEXT(!F, "!functions.has(p_func)");
	const bool across_functions = _held_by_another(F->get(), p_from_node) || _held_by_another(F->get(), p_to_node);
	ERR_FAIL_COND(across_functions);
	Set<SequenceConnection> &links = F->get().sequence_connections;
	const int before = links.size();
	links.insert(SequenceConnection(p_from_node, p_from_output, p_to_node)); // one walk: a link already there stays
	// The set refuses duplicates, so an unchanged size shows that the link was there before; it is
	// reported and the set stays as it was.
	ERR_FAIL_COND_TEXT(links.size() == before, "func.sequence_connections.has(sc)");
}

void VisualScript::sequence_disconnect(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node) {
	ERR_FAIL_COND(!functions.has(p_func));
	Function &func = functions[p_func];
	SequenceConnection sc(p_from_node, p_from_output, p_to_node);
	ERR_FAIL_COND(!func.sequence_connections.has(sc));
	func.sequence_connections.erase(sc);
}

bool VisualScript::has_sequence_connection(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node) const {
	ERR_FAIL_COND_V(!functions.has(p_func), false);
	return functions[p_func].sequence_connections.has(SequenceConnection(p_from_node, p_from_output, p_to_node));
}

void VisualScript::get_sequence_connection_list(const StringName &p_func, List<SequenceConnection> *r_connection) const {
	ERR_FAIL_COND(!functions.has(p_func));
	const Function &func = functions[p_func];
	for (const Set<SequenceConnection>::Element *E = func.sequence_connections.front(); E; E = E->next())
		r_connection->push_back(E->get());
}

void VisualScript::data_connect(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node, int p_to_port) {
	ERR_FAIL_COND(instances.size());
	Map<StringName, Function>::Element *F = functions.find(p_func);
	ERR_FAIL_COND_TEXT(!F, "!functions.has(p_func)");
	const bool across_functions = _held_by_another(F->get(), p_from_node) || _held_by_another(F->get(), p_to_node);
	ERR_FAIL_COND(across_functions);
	Set<DataConnection> &links = F->get().data_connections;
	const int before = links.size();
	links.insert(DataConnection(p_from_node, p_from_port, p_to_node, p_to_port)); // one walk: a link already there stays
	ERR_FAIL_COND_TEXT(links.size() == before, "func.data_connections.has(dc)");
}

void VisualScript::data_disconnect(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node, int p_to_port) {
	ERR_FAIL_COND(!functions.has(p_func));
	Function &func = functions[p_func];
	DataConnection dc(p_from_node, p_from_port, p_to_node, p_to_port);
	ERR_FAIL_COND(!func.data_connections.has(dc));
	func.data_connections.erase(dc);
}

bool VisualScript::has_data_connection(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node, int p_to_port) const {
	ERR_FAIL_COND_V(!functions.has(p_func), false);
	return functions[p_func].data_connections.has(DataConnection(p_from_node, p_from_port, p_to_node, p_to_port));
}

void VisualScript::get_data_connection_list(const StringName &p_func, List<DataConnection> *r_connection) const {
	ERR_FAIL_COND(!functions.has(p_func));
	const Function &func = functions[p_func];
	for (const Set<DataConnection>::Element *E = func.data_connections.front(); E; E = E->next())
		r_connection->push_back(E->get());
}

bool VisualScript::is_input_value_port_connected(const StringName &p_func, int p_node, int p_port) const {
	// Both locals are written only when a source is found, and nothing reads them here; the search
	// is used for its yes or no.
	int node, port;
	ERR_FAIL_COND_V(!functions.has(p_func), false);
	return get_input_value_port_connection_source(p_func, p_node, p_port, &node, &port);
}

// Walks the function's data links for one that ends at this port. The out parameters are written
// on success alone. Should several links end at the port, the first in the set's order is given.
bool VisualScript::get_input_value_port_connection_source(const StringName &p_func, int p_node, int p_port, int *r_node, int *r_port) const {
	ERR_FAIL_COND_V(!functions.has(p_func), false);
	const Function &func = functions[p_func];
	for (const Set<DataConnection>::Element *E = func.data_connections.front(); E; E = E->next()) {
		const DataConnection &c = E->get();
		if (c.to_node() == p_node && c.to_port() == p_port) {
			*r_node = c.from_node();
			*r_port = c.from_port();
			return true;
		}
	}
	return false;
}

// One above the largest id in the whole script, not in one function, because ids may not repeat
// across functions. With ids 0, 3 and 7 in use it gives 8; gaps are not filled, and a script
// without nodes gives 0.
int VisualScript::get_available_id() const {
	int max_id = -1;
	for (const Map<StringName, Function>::Element *E = functions.front(); E; E = E->next()) {
		if (E->get().nodes.empty())
			continue;
		// The map is ordered by id, so its last key is the function's largest; an empty map has no
		// last element, hence the test above.
		int largest = E->get().nodes.back()->key();
		if (largest > max_id)
			max_id = largest;
	}
	// Adding 1 to the largest 32-bit integer would overflow, so this case is reported and answered
	// with -1.
	ERR_FAIL_COND_TEXT_V(max_id == INT32_MAX, "max_id + 1 > INT32_MAX", -1);
	return max_id < 0 ? 0 : max_id + 1;
}

/* ---- variables ------------------------------------------------------------ */

void VisualScript::add_variable(const StringName &p_name, const Variant &p_default_value, bool p_export) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!String(p_name).is_valid_identifier());
	ERR_FAIL_COND(variables.has(p_name));
	Variable v;
	v.default_value = p_default_value;
	// The type is taken from the default value; a variable added without one is therefore typed
	// NIL until set_variable_info says otherwise.
	v.info.type = p_default_value.get_type();
	v.info.name = p_name;
	v.info.hint = PROPERTY_HINT_NONE;
	v._export = p_export;
	variables[p_name] = v;
}

bool VisualScript::has_variable(const StringName &p_name) const {
	return variables.has(p_name);
}

void VisualScript::remove_variable(const StringName &p_name) {
	ERR_FAIL_COND(!variables.has(p_name));
	variables.erase(p_name);
}

void VisualScript::set_variable_default_value(const StringName &p_name, const Variant &p_value) {
	ERR_FAIL_COND(!variables.has(p_name));
	// Allowed while instances exist: each of them took its starting value in create, so a new
	// default reaches instances made from now on.
	variables[p_name].default_value = p_value;
}

Variant VisualScript::get_variable_default_value(const StringName &p_name) const {
	ERR_FAIL_COND_V(!variables.has(p_name), Variant());
	return variables[p_name].default_value;
}

void VisualScript::set_variable_info(const StringName &p_name, const PropertyInfo &p_info) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!variables.has(p_name));
	variables[p_name].info = p_info;
	// The name inside the info always follows the table's key, whatever name the caller's info
	// carried.
	variables[p_name].info.name = p_name;
}

PropertyInfo VisualScript::get_variable_info(const StringName &p_name) const {
	ERR_FAIL_COND_V(!variables.has(p_name), PropertyInfo());
	return variables[p_name].info;
}

void VisualScript::set_variable_export(const StringName &p_name, bool p_export) {
	ERR_FAIL_COND(!variables.has(p_name));
	variables[p_name]._export = p_export;
}

bool VisualScript::get_variable_export(const StringName &p_name) const {
	ERR_FAIL_COND_V(!variables.has(p_name), false);
	return variables[p_name]._export;
}

void VisualScript::_set_variable_info(const StringName &p_name, const Dictionary &p_info) {
	// A type or hint out of range is reported and read as none.
	set_variable_info(p_name, PropertyInfo::from_dict(p_info));
}

// The script-facing form of a PropertyInfo, with the enumerations as plain integers. _get_data
// extends this dictionary and _set_variable_info reads it back.
Dictionary VisualScript::_get_variable_info(const StringName &p_name) const {
	PropertyInfo pinfo = get_variable_info(p_name);
	Dictionary d;
	d["type"] = int(pinfo.type);
	d["name"] = pinfo.name;
	d["hint"] = int(pinfo.hint);
	d["hint_string"] = pinfo.hint_string;
	d["usage"] = pinfo.usage;
	return d;
}

void VisualScript::get_variable_list(List<StringName> *r_variables) const {
	for (const Map<StringName, Variable>::Element *E = variables.front(); E; E = E->next())
		r_variables->push_back(E->key());
	r_variables->sort_custom<StringName::AlphCompare>();
}

void VisualScript::rename_variable(const StringName &p_name, const StringName &p_new_name) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!variables.has(p_name));
	if (p_new_name == p_name)
		return;
	ERR_FAIL_COND(!String(p_new_name).is_valid_identifier());
	if (_name_taken(p_new_name))
		return;
	variables[p_new_name] = variables[p_name];
	variables.erase(p_name);
	// The copied info still carries the old name, so it is brought in line with the new key.
	variables[p_new_name].info.name = p_new_name;
}

/* ---- custom signals ------------------------------------------------------- */

void VisualScript::add_custom_signal(const StringName &p_name) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!String(p_name).is_valid_identifier());
	ERR_FAIL_COND(custom_signals.has(p_name));
	custom_signals[p_name] = Vector<Argument>();
}

bool VisualScript::has_custom_signal(const StringName &p_name) const {
	return custom_signals.has(p_name);
}

void VisualScript::custom_signal_add_argument(const StringName &p_func, Variant::Type p_type, const String &p_name, int p_index) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!custom_signals.has(p_func));
	Argument arg;
	arg.type = p_type;
	arg.name = p_name;
	// A negative index appends, which is the default for callers from scripts and what _set_data
	// uses to keep the stored order.
	if (p_index < 0)
		custom_signals[p_func].push_back(arg);
	else
		custom_signals[p_func].insert(p_index, arg);
}

void VisualScript::custom_signal_set_argument_type(const StringName &p_func, int p_argidx, Variant::Type p_type) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!custom_signals.has(p_func));
	ERR_FAIL_INDEX(p_argidx, custom_signals[p_func].size());
	custom_signals[p_func][p_argidx].type = p_type;
}

Variant::Type VisualScript::custom_signal_get_argument_type(const StringName &p_func, int p_argidx) const {
	ERR_FAIL_COND_V(!custom_signals.has(p_func), Variant::NIL);
	ERR_FAIL_INDEX_V(p_argidx, custom_signals[p_func].size(), Variant::NIL);
	return custom_signals[p_func][p_argidx].type;
}

void VisualScript::custom_signal_set_argument_name(const StringName &p_func, int p_argidx, const String &p_name) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!custom_signals.has(p_func));
	ERR_FAIL_INDEX(p_argidx, custom_signals[p_func].size());
	custom_signals[p_func][p_argidx].name = p_name;
}

String VisualScript::custom_signal_get_argument_name(const StringName &p_func, int p_argidx) const {
	ERR_FAIL_COND_V(!custom_signals.has(p_func), String());
	ERR_FAIL_INDEX_V(p_argidx, custom_signals[p_func].size(), String());
	return custom_signals[p_func][p_argidx].name;
}

void VisualScript::custom_signal_remove_argument(const StringName &p_func, int p_argidx) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!custom_signals.has(p_func));
	ERR_FAIL_INDEX(p_argidx, custom_signals[p_func].size());
	custom_signals[p_func].remove(p_argidx);
}

int VisualScript::custom_signal_get_argument_count(const StringName &p_func) const {
	ERR_FAIL_COND_V(!custom_signals.has(p_func), 0);
	return custom_signals[p_func].size();
}

void VisualScript::custom_signal_swap_argument(const StringName &p_func, int p_argidx, int p_with_argidx) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!custom_signals.has(p_func));
	Vector<Argument> &args = custom_signals[p_func];
	ERR_FAIL_INDEX(p_argidx, args.size());
	ERR_FAIL_INDEX(p_with_argidx, args.size());
	// The held copy is needed because the first assignment overwrites its place; equal indices
	// leave the list unchanged.
	Argument held = args[p_argidx];
	args[p_argidx] = args[p_with_argidx];
	args[p_with_argidx] = held;
}

void VisualScript::remove_custom_signal(const StringName &p_name) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!custom_signals.has(p_name));
	custom_signals.erase(p_name);
}

void VisualScript::rename_custom_signal(const StringName &p_name, const StringName &p_new_name) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!custom_signals.has(p_name));
	if (p_new_name == p_name)
		return;
	ERR_FAIL_COND(!String(p_new_name).is_valid_identifier());
	if (_name_taken(p_new_name))
		return;
	custom_signals[p_new_name] = custom_signals[p_name];
	custom_signals.erase(p_name);
}

void VisualScript::get_custom_signal_list(List<StringName> *r_custom_signals) const {
	for (const Map<StringName, Vector<Argument>>::Element *E = custom_signals.front(); E; E = E->next())
		r_custom_signals->push_back(E->key());
	r_custom_signals->sort_custom<StringName::AlphCompare>();
}

void VisualScript::set_instance_base_type(const StringName &p_type) {
	ERR_FAIL_COND(instances.size());
	base_type = p_type;
}

/* ---- Script answers -------------------------------------------------------- */

void VisualScript::_register_instance(Object *p_object, ScriptInstance *p_instance) {
	// Keyed by the instance, with the object as the value. A non-empty map is what freezes the
	// script's structure.
	instances[p_instance] = p_object;
}

void VisualScript::_unregister_instance(ScriptInstance *p_instance) {
	instances.erase(p_instance);
}

ScriptInstance *VisualScript::instance_create(Object *p_this) {
	VisualScriptInstance *instance = memnew(VisualScriptInstance);
	// Entered before the wiring: a custom node's hooks, which the wiring
	// asks for its ports, find the structure it walks frozen.
	VisualScriptLanguage *language = VisualScriptLanguage::singleton;
	if (language)
		language->lock->lock();
	_register_instance(p_this, instance);
	if (language)
		language->lock->unlock();
	// The wiring runs outside the lock, since it calls into nodes, and a custom node may run code
	// of its own there.
	instance->create(Ref<VisualScript>(this), p_this);
	return instance;
}

bool VisualScript::instance_has(const Object *p_this) const {
	// The map is keyed by instance, so finding an object means walking all entries.
	for (const Map<ScriptInstance *, Object *>::Element *E = instances.front(); E; E = E->next()) {
		if (E->get() == p_this)
			return true;
	}
	return false;
}

bool VisualScript::has_method(const StringName &p_method) const {
	return functions.has(p_method);
}

// Arguments come from the function's entry node. A function without a usable entry still gives its
// name with no arguments, and an unknown function gives an empty record.
MethodInfo VisualScript::get_method_info(const StringName &p_method) const {
	const Map<StringName, Function>::Element *E = functions.find(p_method);
	if (!E)
		return MethodInfo();
	MethodInfo mi;
	mi.name = E->key();
	const Function &func = E->get();
	// function_id alone does not prove the node is there, so the table is asked as well before it
	// is read.
	if (func.function_id >= 0 && func.nodes.has(func.function_id)) {
		Ref<VisualScriptFunction> entry = func.nodes[func.function_id].node;
		if (entry.is_valid()) {
			for (int i = 0; i < entry->get_argument_count(); i++)
				mi.arguments.push_back(PropertyInfo(entry->get_argument_type(i), entry->get_argument_name(i)));
		}
	}
	return mi;
}

ScriptLanguage *VisualScript::get_language() const {
	return VisualScriptLanguage::singleton;
}

bool VisualScript::has_script_signal(const StringName &p_signal) const {
	return custom_signals.has(p_signal);
}

void VisualScript::get_script_signal_list(List<MethodInfo> *r_signals) const {
	for (const Map<StringName, Vector<Argument>>::Element *E = custom_signals.front(); E; E = E->next()) {
		MethodInfo mi;
		mi.name = E->key();
		for (int i = 0; i < E->get().size(); i++)
			mi.arguments.push_back(PropertyInfo(E->get()[i].type, E->get()[i].name));
		r_signals->push_back(mi);
	}
}

bool VisualScript::get_property_default_value(const StringName &p_property, Variant &r_value) const {
	const Map<StringName, Variable>::Element *E = variables.find(p_property);
	if (!E)
		return false;
	// r_value is written only for a known variable; on false the caller's value is untouched.
	r_value = E->get().default_value;
	return true;
}

void VisualScript::get_script_method_list(List<MethodInfo> *p_list) const {
	for (const Map<StringName, Function>::Element *E = functions.front(); E; E = E->next())
		p_list->push_back(get_method_info(E->key()));
}

void VisualScript::get_script_property_list(List<PropertyInfo> *p_list) const {
	List<StringName> names;
	// Going through get_variable_list gives the properties in alphabetical order; variables not
	// marked for export are left out.
	get_variable_list(&names);
	for (List<StringName>::Element *E = names.front(); E; E = E->next()) {
		const Variable &v = variables[E->get()];
		if (v._export)
			p_list->push_back(v.info);
	}
}

/* ---- stored form ------------------------------------------------------------ */

Dictionary VisualScript::_get_data() const {
	// Writes the whole script as plain dictionaries and arrays that _set_data can read. Groups are
	// stored flat: a signal argument takes 2 elements, a node or a sequence link 3, a data link 4.
	// Changing a group's length or order needs the same change in _set_data.
	Dictionary d;
	d["base_type"] = String(base_type);

	Array vars;
	for (const Map<StringName, Variable>::Element *E = variables.front(); E; E = E->next()) {
		Dictionary var = _get_variable_info(E->key());
		// The key is stored as a String, replacing the name that came with the info.
		var["name"] = String(E->key());
		var["default_value"] = E->get().default_value;
		var["export"] = E->get()._export;
		vars.push_back(var);
	}
	d["variables"] = vars;

	Array sigs;
	for (const Map<StringName, Vector<Argument>>::Element *E = custom_signals.front(); E; E = E->next()) {
		Dictionary sig;
		sig["name"] = String(E->key());
		Array args;
		for (int i = 0; i < E->get().size(); i++) {
			// Name first, then type: _set_data reads element 2j as the name and 2j+1 as the type.
			args.push_back(E->get()[i].name);
			args.push_back(int(E->get()[i].type));
		}
		sig["arguments"] = args;
		sigs.push_back(sig);
	}
	d["signals"] = sigs;

	Array funcs;
	for (const Map<StringName, Function>::Element *E = functions.front(); E; E = E->next()) {
		const Function &func = E->get();
		Dictionary fd;
		fd["name"] = String(E->key());
		// Stored for completeness of the record. Loading does not read it, because add_node finds
		// the entry again when it meets the VisualScriptFunction node.
		fd["function_id"] = func.function_id;
		fd["scroll"] = func.scroll;

		Array nodes;
		for (const Map<int, Function::NodeData>::Element *F = func.nodes.front(); F; F = F->next()) {
			nodes.push_back(F->key());
			nodes.push_back(F->get().pos);
			// The node resource itself goes into the array, not a description of it.
			nodes.push_back(F->get().node);
		}
		fd["nodes"] = nodes;

		Array sequence;
		for (const Set<SequenceConnection>::Element *F = func.sequence_connections.front(); F; F = F->next()) {
			sequence.push_back(F->get().from_node());
			sequence.push_back(F->get().from_output());
			sequence.push_back(F->get().to_node());
		}
		fd["sequence_connections"] = sequence;

		Array data;
		for (const Set<DataConnection>::Element *F = func.data_connections.front(); F; F = F->next()) {
			data.push_back(F->get().from_node());
			data.push_back(F->get().from_port());
			data.push_back(F->get().to_node());
			data.push_back(F->get().to_port());
		}
		fd["data_connections"] = data;
		funcs.push_back(fd);
	}
	d["functions"] = funcs;
	return d;
}

/* A stored table: anything but an array reads as an empty one. */
static Array _stored_array(const Dictionary &p_dict, const char *p_key) {
	if (!p_dict.has(p_key))
		return Array();
	Variant v = p_dict[p_key];
	if (v.get_type() != Variant::ARRAY)
		return Array();
	return v;
}

// The counterpart for single entries: anything but a dictionary reads as an empty one, so the
// callers can test for keys without checking the type first.
static Dictionary _stored_entry(const Variant &p_value) {
	if (p_value.get_type() != Variant::DICTIONARY)
		return Dictionary();
	return p_value;
}

/* The number of whole groups of p_group elements; a trailing part of a group
 * is reported once, naming its owner and the array, and left unread. */
static int _whole_groups(const Array &p_array, int p_group, const String &p_owner, const char *p_key) {
	// With 7 elements in groups of 3 the remainder is 1: one element is reported as skipped and 2
	// groups are returned.
	int remainder = p_array.size() % p_group;
	if (remainder != 0)
		ERR_PRINTS("Incomplete trailing group of " + itos(remainder) + " element(s) in \"" + String(p_key) + "\" of '" + p_owner + "' skipped.");
	return p_array.size() / p_group;
}

// Replaces the script's content with the stored one by way of the ordinary editing methods, so
// that stored data meets the same checks as an edit. Unusable entries are reported one at a time
// and the rest still loads. It is refused while instances exist.
void VisualScript::_set_data(const Dictionary &p_data) {
	ERR_FAIL_COND(instances.size());

	// Unlike the tables, which are emptied even when their key is missing, the base type stays as
	// it was if the data does not name one.
	if (p_data.has("base_type"))
		base_type = String(p_data["base_type"]);

	variables.clear();
	const Array vars = _stored_array(p_data, "variables");
	for (int i = 0; i < vars.size(); i++) {
		Dictionary v = _stored_entry(vars[i]);
		StringName name = String(v.has("name") ? v["name"] : Variant());
		// The variable must exist before the setters that follow, as each of them refuses an
		// unknown name.
		add_variable(name);
		_set_variable_info(name, v);
		// Set after the info, which does not touch the default value; a missing value is stored as
		// an empty Variant.
		set_variable_default_value(name, v.has("default_value") ? v["default_value"] : Variant());
		set_variable_export(name, v.has("export") && bool(v["export"]));
	}

	custom_signals.clear();
	const Array sigs = _stored_array(p_data, "signals");
	for (int i = 0; i < sigs.size(); i++) {
		Dictionary s = _stored_entry(sigs[i]);
		StringName name = String(s.has("name") ? s["name"] : Variant());
		add_custom_signal(name);
		const Array args = _stored_array(s, "arguments");
		int pairs = _whole_groups(args, 2, name, "arguments");
		for (int j = 0; j < pairs; j++) {
			int type = args[j * 2 + 1];
			// The number is checked before it is cast to the enumeration; a bad one drops this
			// argument and the loop goes on with the next pair.
			ERR_CONTINUE(type < 0 || type >= Variant::VARIANT_MAX);
			custom_signal_add_argument(name, Variant::Type(type), args[j * 2], -1);
		}
	}

	// Functions are removed one at a time instead of clearing the map, so that each node is
	// disconnected and loses its owner mark.
	while (functions.size())
		remove_function(functions.front()->key());

	// Every function's nodes first, then the links: a link naming a node of
	// another function is refused whichever of the two is stored first.
	const Array funcs = _stored_array(p_data, "functions");
	for (int i = 0; i < funcs.size(); i++) {
		Dictionary f = _stored_entry(funcs[i]);
		StringName name = String(f.has("name") ? f["name"] : Variant());
		add_function(name);
		set_function_scroll(name, f.has("scroll") ? Vector2(f["scroll"]) : Vector2());

		const Array nodes = _stored_array(f, "nodes");
		int triples = _whole_groups(nodes, 3, name, "nodes");
		for (int j = 0; j < triples; j++) {
			// An element that holds no node gives a null reference, which add_node reports and
			// refuses.
			Ref<VisualScriptNode> node = nodes[j * 3 + 2];
			add_node(name, nodes[j * 3], node, nodes[j * 3 + 1]);
		}
	}
	// The second walk reads names and entries exactly as the first did, so the links go to the
	// functions that were just added.
	for (int i = 0; i < funcs.size(); i++) {
		Dictionary f = _stored_entry(funcs[i]);
		StringName name = String(f.has("name") ? f["name"] : Variant());
		const Array sequence = _stored_array(f, "sequence_connections");
		int triples = _whole_groups(sequence, 3, name, "sequence_connections");
		for (int j = 0; j < triples; j++)
			sequence_connect(name, sequence[j * 3], sequence[j * 3 + 1], sequence[j * 3 + 2]);

		const Array data = _stored_array(f, "data_connections");
		int quads = _whole_groups(data, 4, name, "data_connections");
		for (int j = 0; j < quads; j++)
			data_connect(name, data[j * 4], data[j * 4 + 1], data[j * 4 + 2], data[j * 4 + 3]);
	}
}

void VisualScript::_bind_methods() {
	// Bound because the nodes' signal connections call it by this name; it is not meant as an
	// editing method.
	ObjectTypeDB::bind_method("_node_ports_changed", &VisualScript::_node_ports_changed);

	ObjectTypeDB::bind_method("add_function", &VisualScript::add_function);
	ObjectTypeDB::bind_method("has_function", &VisualScript::has_function);
	ObjectTypeDB::bind_method("remove_function", &VisualScript::remove_function);
	ObjectTypeDB::bind_method("rename_function", &VisualScript::rename_function);
	ObjectTypeDB::bind_method("set_function_scroll", &VisualScript::set_function_scroll);
	ObjectTypeDB::bind_method("get_function_scroll", &VisualScript::get_function_scroll);

	// Trailing values given to bind_method are defaults for the last parameters: here a position
	// left out becomes the origin.
	ObjectTypeDB::bind_method("add_node", &VisualScript::add_node, Variant(Point2()));
	ObjectTypeDB::bind_method("remove_node", &VisualScript::remove_node);
	ObjectTypeDB::bind_method("get_function_node_id", &VisualScript::get_function_node_id);
	ObjectTypeDB::bind_method("get_node", &VisualScript::get_node);
	ObjectTypeDB::bind_method("has_node", &VisualScript::has_node);
	ObjectTypeDB::bind_method("set_node_pos", &VisualScript::set_node_pos);
	ObjectTypeDB::bind_method("get_node_pos", &VisualScript::get_node_pos);

	ObjectTypeDB::bind_method("sequence_connect", &VisualScript::sequence_connect);
	ObjectTypeDB::bind_method("sequence_disconnect", &VisualScript::sequence_disconnect);
	ObjectTypeDB::bind_method("has_sequence_connection", &VisualScript::has_sequence_connection);
	ObjectTypeDB::bind_method("data_connect", &VisualScript::data_connect);
	ObjectTypeDB::bind_method("data_disconnect", &VisualScript::data_disconnect);
	ObjectTypeDB::bind_method("has_data_connection", &VisualScript::has_data_connection);

	// Two defaults cover the last two parameters, so a script may add a variable by name alone and
	// gets an empty value that is not exported.
	ObjectTypeDB::bind_method("add_variable", &VisualScript::add_variable, Variant(), Variant(false));
	ObjectTypeDB::bind_method("has_variable", &VisualScript::has_variable);
	ObjectTypeDB::bind_method("remove_variable", &VisualScript::remove_variable);
	ObjectTypeDB::bind_method("set_variable_default_value", &VisualScript::set_variable_default_value);
	ObjectTypeDB::bind_method("get_variable_default_value", &VisualScript::get_variable_default_value);
	// Scripts see the dictionary versions under the public names, while C++ callers use
	// PropertyInfo directly.
	ObjectTypeDB::bind_method("set_variable_info", &VisualScript::_set_variable_info);
	ObjectTypeDB::bind_method("get_variable_info", &VisualScript::_get_variable_info);
	ObjectTypeDB::bind_method("set_variable_export", &VisualScript::set_variable_export);
	ObjectTypeDB::bind_method("get_variable_export", &VisualScript::get_variable_export);
	ObjectTypeDB::bind_method("rename_variable", &VisualScript::rename_variable);

	ObjectTypeDB::bind_method("add_custom_signal", &VisualScript::add_custom_signal);
	ObjectTypeDB::bind_method("has_custom_signal", &VisualScript::has_custom_signal);
	ObjectTypeDB::bind_method("custom_signal_add_argument", &VisualScript::custom_signal_add_argument, Variant(-1));
	ObjectTypeDB::bind_method("custom_signal_set_argument_type", &VisualScript::custom_signal_set_argument_type);
	ObjectTypeDB::bind_method("custom_signal_get_argument_type", &VisualScript::custom_signal_get_argument_type);
	ObjectTypeDB::bind_method("custom_signal_set_argument_name", &VisualScript::custom_signal_set_argument_name);
	ObjectTypeDB::bind_method("custom_signal_get_argument_name", &VisualScript::custom_signal_get_argument_name);
	ObjectTypeDB::bind_method("custom_signal_remove_argument", &VisualScript::custom_signal_remove_argument);
	ObjectTypeDB::bind_method("custom_signal_get_argument_count", &VisualScript::custom_signal_get_argument_count);
	ObjectTypeDB::bind_method("custom_signal_swap_argument", &VisualScript::custom_signal_swap_argument);
	ObjectTypeDB::bind_method("remove_custom_signal", &VisualScript::remove_custom_signal);
	ObjectTypeDB::bind_method("rename_custom_signal", &VisualScript::rename_custom_signal);

	ObjectTypeDB::bind_method("set_instance_base_type", &VisualScript::set_instance_base_type);

	ObjectTypeDB::bind_method("_set_data", &VisualScript::_set_data);
	ObjectTypeDB::bind_method("_get_data", &VisualScript::_get_data);

	// The whole script is saved through this one property, which is hidden from the editor's
	// property list.
	ObjectTypeDB::add_property("VisualScript", PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_data", "_get_data");
	ObjectTypeDB::add_signal("VisualScript", MethodInfo("node_ports_changed", PropertyInfo(Variant::STRING, "function"), PropertyInfo(Variant::INT, "id")));
}

VisualScript::VisualScript() {
	base_type = "Object";
}

VisualScript::~VisualScript() {
	// The loop ends because remove_function cannot be refused here: a wired instance holds a
	// reference to its script, so no such instance is left when the script is destroyed.
	while (functions.size())
		remove_function(functions.front()->key());
}

/* ---- VisualScriptInstance: creation and wiring ----------------------------- */

namespace {

// Source of instance serial numbers, the first being 1. It is atomic so that instances created on
// different threads get different numbers. A suspended function compares serials to recognise its
// own instance, because a new instance could sit at an old one's address.
std::atomic<uint64_t> instance_serials{ 0 };

// Visual script activations nested on this thread.
thread_local int call_depth = 0;

// Ties the count to the scope of _run, so every way out of it, including its early returns, lowers
// the count again.
struct CallDepthScope {
	CallDepthScope() { call_depth++; }
	~CallDepthScope() { call_depth--; }
};

// Rounds up to a multiple of p_alignment, which must be a power of two for the mask to work. For
// offset 13 and alignment 8: 13 + 7 = 20, and clearing the low three bits gives 16; an offset of
// 16 stays 16.
_FORCE_INLINE_ size_t align_up(size_t p_offset, size_t p_alignment) {
	return (p_offset + p_alignment - 1) & ~(p_alignment - 1);
}

void debug_break_parse(const String &p_file, int p_line, const String &p_text) {
	if (VisualScriptLanguage::singleton)
		VisualScriptLanguage::singleton->debug_break_parse(p_file, p_line, p_text);
}

// Tells the two node kinds whose storage is shared by variable name, so that the wiring can give
// them a common slot.
bool is_local_var_node(VisualScriptNode *p_node) {
	return p_node->is_type("VisualScriptLocalVar") || p_node->is_type("VisualScriptLocalVarSet");
}

} // namespace

VisualScriptInstance::VisualScriptInstance()
    : serial(++instance_serials) {
}

// Turns the script's tables into a form that runs without lookups. Each function gets numbered
// slots for its values, each node gets an instance whose ports hold slot numbers, and links become
// pointers. A function that cannot be wired is left out of functions, so calling it reports a
// missing method.
void VisualScriptInstance::create(const Ref<VisualScript> &p_script, Object *p_owner) {
	script = p_script;
	owner = p_owner;
	max_input_count = 0;
	max_output_count = 0;

	// A Node owner is switched to receive a callback only if the script has the matching function;
	// owners of other classes have nothing to switch.
	if (Node *node = p_owner ? p_owner->cast_to<Node>() : nullptr) {
		if (p_script->functions.has("_process"))
			node->set_process(true);
		if (p_script->functions.has("_fixed_process"))
			node->set_fixed_process(true);
		if (p_script->functions.has("_input"))
			node->set_process_input(true);
		if (p_script->functions.has("_unhandled_input"))
			node->set_process_unhandled_input(true);
		if (p_script->functions.has("_unhandled_key_input"))
			node->set_process_unhandled_key_input(true);
	}

	// Each instance starts with its own table of values, filled from the script's defaults.
	for (const Map<StringName, VisualScript::Variable>::Element *E = p_script->variables.front(); E; E = E->next())
		variables[E->key()] = E->get().default_value;

	for (const Map<StringName, VisualScript::Function>::Element *F = p_script->functions.front(); F; F = F->next()) {
		const VisualScript::Function &vsfn = F->get();
		Function function;
		function.node = vsfn.function_id;
		if (function.node < 0) {
			debug_break_parse(p_script->get_path(), 0, "No start node in function: " + String(F->key()));
			// Skips this function alone; the other functions of the script are still wired.
			ERR_CONTINUE(function.node < 0);
		}
		Ref<VisualScriptFunction> func_node;
		if (vsfn.nodes.has(function.node))
			func_node = vsfn.nodes[function.node].node;
		if (!func_node.is_valid()) {
			debug_break_parse(p_script->get_path(), 0, "No VisualScriptFunction typed start node in function: " + String(F->key()));
			ERR_CONTINUE(!func_node.is_valid());
		}

		function.argument_count = func_node->get_output_value_port_count();
		// A stack-less function gets no flow stack. _run then follows sequence links directly and
		// cannot return to a node that asked to be continued.
		function.flow_stack_size = func_node->is_stack_less() ? 0 : func_node->get_usable_stack_size();
		// The flow stack keeps a node id beside its re-entry bit; the entry is
		// its first element, so a larger id would read as another node there.
		if (function.flow_stack_size && function.node > FLOW_STACK_NODE_MASK) {
			debug_break_parse(p_script->get_path(), 0, "Start node id out of range in function: " + String(F->key()));
			ERR_CONTINUE(function.node > FLOW_STACK_NODE_MASK);
		}
		max_input_count = MAX(max_input_count, function.argument_count);
		// Slots are handed out in this order: arguments, working memory, the trash slot, connected
		// outputs. With 2 arguments, one local variable and one connected output, the arguments
		// are 0 and 1, the variable 2, the trash slot 3 and the output 4, so stack_size becomes 5.
		int next_slot = function.argument_count;
		Map<String, int> local_var_slots;

		for (const Map<int, VisualScript::Function::NodeData>::Element *E = vsfn.nodes.front(); E; E = E->next()) {
			Ref<VisualScriptNode> node = E->get().node;
			VisualScriptNodeInstance *instance = node->instance(this);
			if (!instance) {
				// One node without an instance ends the wiring of the whole script: this function
				// and those after it do not become callable.
				_finish_wiring(); // the functions wired so far stay callable
				ERR_FAIL_COND(!instance);
			}

			instance->source_node = node.ptr();
			instance->id = E->key();
			instance->input_port_count = node->get_input_value_port_count();
			instance->output_port_count = node->get_output_value_port_count();
			instance->sequence_output_count = node->get_output_sequence_port_count();
			// Numbers the nodes of a function from 0; the number picks the node's byte among the
			// sequence flags of the call block.
			instance->sequence_flag_index = function.node_count++;
			// -1 means that no other node depends on this one yet. A number is given when the
			// first data link makes it a dependency.
			instance->pass_idx = -1;
			if (instance->input_port_count) {
				instance->input_ports = memnew_arr(int, instance->input_port_count);
				// -1 marks a port as unconnected until the links are read; the last loop over the
				// nodes replaces every mark that remains.
				for (int i = 0; i < instance->input_port_count; i++)
					instance->input_ports[i] = -1;
			}
			if (instance->output_port_count) {
				instance->output_ports = memnew_arr(int, instance->output_port_count);
				for (int i = 0; i < instance->output_port_count; i++)
					instance->output_ports[i] = -1;
			}
			if (instance->sequence_output_count) {
				instance->sequence_outputs = memnew_arr(VisualScriptNodeInstance *, instance->sequence_output_count);
				for (int i = 0; i < instance->sequence_output_count; i++)
					instance->sequence_outputs[i] = nullptr;
			}

			if (is_local_var_node(node.ptr())) {
				// Surrounding blanks are dropped, so " count" and "count" name the same variable.
				String var_name = String(node->call("get_var_name")).strip_edges();
				// Nodes with the same variable name get the same slot, which is how a value
				// written by the set node is seen by the get node. The map is made anew for each
				// function, so equal names in two functions stay apart.
				Map<String, int>::Element *slot = local_var_slots.find(var_name);
				if (!slot)
					slot = local_var_slots.insert(var_name, next_slot++);
				instance->working_memory_idx = slot->get();
			} else if (instance->get_working_memory_size() > 0) {
				instance->working_memory_idx = next_slot;
				// The node's working memory is a run of neighbouring slots, reached from
				// working_memory_idx upwards.
				next_slot += instance->get_working_memory_size();
			} else {
				instance->working_memory_idx = -1;
			}
			max_input_count = MAX(max_input_count, instance->input_port_count);
			max_output_count = MAX(max_output_count, instance->output_port_count);

			// Ids are unique across a script; should two functions share one, the later takes the entry.
			Map<int, VisualScriptNodeInstance *>::Element *earlier = instances.find(instance->id);
			if (earlier) {
				memdelete(earlier->get());
				earlier->get() = instance;
			} else {
				instances.insert(instance->id, instance);
			}
		}

		// One shared slot takes the results of all unconnected outputs. Every output thus has a
		// place to write to and no step has to test for a missing target.
		function.trash_slot = next_slot++;

		for (const Set<VisualScript::DataConnection>::Element *E = vsfn.data_connections.front(); E; E = E->next()) {
			const VisualScript::DataConnection &dc = E->get();
			// A node another function holds (linked before it was added there)
			// has its slots, flag and pass mark in that function's call block.
			const bool across_functions = p_script->_held_by_another(vsfn, dc.from_node()) || p_script->_held_by_another(vsfn, dc.to_node());
			ERR_CONTINUE(across_functions);
			ERR_CONTINUE_TEXT(!instances.has(dc.from_node()), "!instances.has(dc.from_node)");
			ERR_CONTINUE_TEXT(!instances.has(dc.to_node()), "!instances.has(dc.to_node)");
			VisualScriptNodeInstance *from = instances[dc.from_node()];
			VisualScriptNodeInstance *to = instances[dc.to_node()];
			ERR_CONTINUE_TEXT(dc.from_port() >= from->output_port_count, "dc.from_port >= from->output_port_count");
			ERR_CONTINUE_TEXT(dc.to_port() >= to->input_port_count, "dc.to_port >= to->input_port_count");

			// The first link from an output gives it a slot and further links reuse it, so one
			// result feeds several inputs without copying.
			if (from->output_ports[dc.from_port()] == -1)
				from->output_ports[dc.from_port()] = next_slot++;
			// A source without sequence outputs is not reached by the flow, so it has to be
			// evaluated on demand before the node that needs it. It is listed once, even if
			// several of its outputs feed the same node.
			if (from->sequence_output_count == 0 && to->dependencies.find(from) == -1) {
				if (from->pass_idx == -1)
					from->pass_idx = function.pass_count++;
				ERR_CONTINUE(from->pass_idx >= function.pass_count);
				to->dependencies.push_back(from);
			}
			ERR_CONTINUE(from->output_ports[dc.from_port()] >= next_slot);
			// Reader and writer now share a slot, and running a step passes pointers to it instead
			// of moving values along the link.
			to->input_ports[dc.to_port()] = from->output_ports[dc.from_port()];
		}

		for (const Set<VisualScript::SequenceConnection>::Element *E = vsfn.sequence_connections.front(); E; E = E->next()) {
			const VisualScript::SequenceConnection &sc = E->get();
			const bool across_functions = p_script->_held_by_another(vsfn, sc.from_node()) || p_script->_held_by_another(vsfn, sc.to_node());
			ERR_CONTINUE(across_functions);
			ERR_CONTINUE_TEXT(!instances.has(sc.from_node()), "!instances.has(sc.from_node)");
			ERR_CONTINUE_TEXT(!instances.has(sc.to_node()), "!instances.has(sc.to_node)");
			VisualScriptNodeInstance *from = instances[sc.from_node()];
			VisualScriptNodeInstance *to = instances[sc.to_node()];
			ERR_CONTINUE_TEXT(sc.from_output() >= from->sequence_output_count, "sc.from_output >= from->sequence_output_count");
			ERR_CONTINUE(to->sequence_flag_index >= function.node_count);
			// An output leads to one node: if the set holds two links from the same output, the
			// later one in its order stays.
			from->sequence_outputs[sc.from_output()] = to;
		}

		for (const Map<int, VisualScript::Function::NodeData>::Element *E = vsfn.nodes.front(); E; E = E->next()) {
			ERR_CONTINUE_TEXT(!instances.has(E->key()), "!instances.has(F->key())");
			VisualScriptNodeInstance *instance = instances[E->key()];
			for (int i = 0; i < instance->input_port_count; i++) {
				if (instance->input_ports[i] == -1) {
					// An unconnected input points into default_values instead of the slots. The
					// fourth default, for example, is stored as 3 with the source bit set; readers
					// test the bit and mask it off to get 3 back.
					instance->input_ports[i] = default_values.size() | VisualScriptNodeInstance::INPUT_SOURCE_DEFAULT_BIT;
					// The value is copied out of the node now, so a later change of the node's
					// default does not reach this instance.
					default_values.push_back(instance->source_node->get_default_input_value(i));
				}
			}
			for (int i = 0; i < instance->output_port_count; i++) {
				if (instance->output_ports[i] == -1)
					instance->output_ports[i] = function.trash_slot;
			}
		}

		function.stack_size = next_slot;
		// The entry's instance copies as many arguments as the entry had when
		// it was instanced; a custom node's hook, run by the wiring, may have
		// changed that count since it was read above.
		const VisualScriptNodeInstance *entry = get_node_instance(function.node);
		if (!entry || entry->output_port_count != function.argument_count) {
			debug_break_parse(p_script->get_path(), 0, "Start node changed while its function was wired: " + String(F->key()));
			ERR_CONTINUE(!entry || entry->output_port_count != function.argument_count);
		}
		// The function becomes callable by name here, after all checks; its entry pointer and
		// layout are filled in by _finish_wiring.
		functions[F->key()] = function;
	}
	_finish_wiring();
}

void VisualScriptInstance::_finish_wiring() {
	// The pointer arrays are sized by the whole script's largest node, known only now.
	for (Map<StringName, Function>::Element *E = functions.front(); E; E = E->next()) {
		Function &function = E->get();
		// Looked up after all functions are wired, because a node sharing this id in a later
		// function would have replaced the instance.
		function.entry = get_node_instance(function.node);
		function.layout = _layout(function);
	}
}

// Leaves the script's table of instances first, under the language's lock, which also ends the
// freeze on editing once the last one is gone. Then the node instances are deleted; the reference
// to the script is given up last, so the script is alive for all of it.
VisualScriptInstance::~VisualScriptInstance() {
	VisualScriptLanguage *language = VisualScriptLanguage::singleton;
	if (language)
		language->lock->lock();
	if (script.is_valid())
		script->_unregister_instance(this);
	if (language)
		language->lock->unlock();
	for (Map<int, VisualScriptNodeInstance *>::Element *E = instances.front(); E; E = E->next())
		memdelete(E->get());
	instances.clear();
	functions.clear();
	variables.clear();
	default_values.clear();
	script = Ref<VisualScript>();
}

const VisualScriptInstance::Function *VisualScriptInstance::get_function_record(const StringName &p_name) const {
	const Map<StringName, Function>::Element *E = functions.find(p_name);
	return E ? &E->get() : nullptr;
}

VisualScriptNodeInstance *VisualScriptInstance::get_node_instance(int p_id) const {
	const Map<int, VisualScriptNodeInstance *>::Element *E = instances.find(p_id);
	return E ? E->get() : nullptr;
}

/* ---- VisualScriptInstance: the script interface ----------------------------- */

bool VisualScriptInstance::set(const StringName &p_name, const Variant &p_value) {
	// Only variables the script declared can be set. False tells the caller that the name is not
	// known here, so it can look elsewhere.
	Map<StringName, Variant>::Element *E = variables.find(p_name);
	if (!E)
		return false;
	E->get() = p_value;
	return true;
}

bool VisualScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
	const Map<StringName, Variant>::Element *E = variables.find(p_name);
	if (!E)
		return false;
	r_ret = E->get();
	return true;
}

void VisualScriptInstance::get_property_list(List<PropertyInfo> *p_properties) const {
	// The description comes from the script, as an instance stores values alone; variables that
	// are not exported are left out.
	for (const Map<StringName, VisualScript::Variable>::Element *E = script->variables.front(); E; E = E->next()) {
		if (!E->get()._export)
			continue;
		PropertyInfo p = E->get().info;
		p.name = String(E->key());
		p_properties->push_back(p);
	}
}

Variant::Type VisualScriptInstance::get_property_type(const StringName &p_name, bool *r_is_valid) const {
	const Map<StringName, VisualScript::Variable>::Element *E = script->variables.find(p_name);
	if (!E) {
		// The validity flag is optional. It is written before the error return, so a caller that
		// passed one gets its answer in both cases.
		if (r_is_valid)
			*r_is_valid = false;
		ERR_FAIL_V(Variant::NIL);
	}
	if (r_is_valid)
		*r_is_valid = true;
	return E->get().info.type;
}

void VisualScriptInstance::get_method_list(List<MethodInfo> *p_list) const {
	for (const Map<StringName, VisualScript::Function>::Element *E = script->functions.front(); E; E = E->next()) {
		MethodInfo mi;
		mi.name = E->key();
		const VisualScript::Function &func = E->get();
		// As in the script's own method info, a function whose entry node is missing is listed
		// without arguments.
		if (func.function_id >= 0 && func.nodes.has(func.function_id)) {
			Ref<VisualScriptFunction> entry = func.nodes[func.function_id].node;
			if (entry.is_valid()) {
				for (int i = 0; i < entry->get_argument_count(); i++)
					mi.arguments.push_back(PropertyInfo(entry->get_argument_type(i), entry->get_argument_name(i)));
			}
		}
		p_list->push_back(mi);
	}
}

bool VisualScriptInstance::has_method(const StringName &p_method) const {
	return script->functions.has(p_method);
}

void VisualScriptInstance::notification(int p_notification) {
	VisualScriptLanguage *language = VisualScriptLanguage::singleton;
	if (!language)
		return;
	Variant what = p_notification;
	const Variant *args = &what;
	Variant::CallError ce;
	// The call's error is dropped on purpose: most scripts need not handle notifications, and a
	// missing function is no failure here.
	call(language->notification_name, &args, 1, ce); // a script without the function is skipped
}

Ref<Script> VisualScriptInstance::get_script() const {
	return script;
}

ScriptInstance::RPCMode VisualScriptInstance::get_rpc_mode(const StringName &p_method) const {
	const Map<StringName, VisualScript::Function>::Element *E = script->functions.find(p_method);
	// The mode is a setting of the entry node; without a function or without its entry, remote
	// calls are disabled.
	if (!E || E->get().function_id < 0 || !E->get().nodes.has(E->get().function_id))
		return RPC_MODE_DISABLED;
	Ref<VisualScriptFunction> entry = E->get().nodes[E->get().function_id].node;
	if (entry.is_null())
		return RPC_MODE_DISABLED;
	return entry->get_rpc_mode();
}

ScriptInstance::RPCMode VisualScriptInstance::get_rset_mode(const StringName &) const {
	return RPC_MODE_DISABLED;
}

ScriptLanguage *VisualScriptInstance::get_language() {
	return VisualScriptLanguage::singleton;
}

/* ---- VisualScriptInstance: running a function -------------------------------- */

VisualScriptInstance::BlockLayout VisualScriptInstance::_layout(const Function &p_function) const {
	// Places everything one call needs in a single block: the value slots, a flag byte per node,
	// the pointer arrays for inputs and outputs, the flow stack, the pass marks and the dependency
	// frames. One block means one allocation per call, and a yield can save the call by copying
	// it.
	BlockLayout l;
	size_t at = size_t(p_function.stack_size) * sizeof(Variant);
	l.flags = at;
	at += size_t(p_function.node_count);
	// The flag bytes can end at any address, so the pointer arrays start at the next aligned
	// offset. The integers that follow need no more alignment than pointers do.
	at = align_up(at, alignof(Variant *));
	l.inputs = at;
	at += size_t(max_input_count) * sizeof(Variant *);
	l.outputs = at;
	at += size_t(max_output_count) * sizeof(Variant *);
	l.flow_stack = at;
	at += size_t(p_function.flow_stack_size) * sizeof(int);
	l.pass_marks = at;
	at += size_t(p_function.pass_count) * sizeof(int);
	at = align_up(at, alignof(DependencyFrame));
	l.dependency_frames = at;
	// One frame per node that can be a dependency is enough, because the walk marks a node when it
	// enters it.
	at += size_t(p_function.pass_count) * sizeof(DependencyFrame);
	// The size is rounded to the alignment of a Variant; _call_internal compares a saved block
	// against this very number.
	l.size = align_up(at, alignof(Variant));
	return l;
}

void VisualScriptInstance::_report_error(const StringName &p_method, int p_line, String p_text, const Variant::CallError &p_error) const {
	// The runner's own failures use the METHOD_NOT_FOUND code together with a finished text, which
	// is shown as it is. Any other code, or an empty text, gets the standard explanation added.
	if (p_error.error != Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND || p_text == String()) {
		if (p_text != String())
			p_text += " ";
		switch (p_error.error) {
			case Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND:
				p_text += "Invalid Call.";
				break;
			case Variant::CallError::CALL_ERROR_BAD_ARGUMENT:
				// Arguments count from 0 inside and from 1 in the message. The widening comes
				// before the addition, so even the largest index does not overflow.
				p_text += "Cannot convert argument " + itos(int64_t(p_error.argument) + 1) + " to " + Variant::get_type_name(p_error.expected) + ".";
				break;
			case Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS:
			case Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS:
				p_text += "Expected " + itos(p_error.argument) + " arguments.";
				break;
			case Variant::CallError::CALL_ERROR_NULL_INSTANCE:
				p_text += "Base Instance is null";
				break;
			default:
				break;
		}
	}
	VisualScriptLanguage *language = VisualScriptLanguage::singleton;
	// When the debugger took the error it has shown it already, and nothing is printed a second
	// time.
	if (language && language->debug_break(p_text, false))
		return;
	String file = script.is_valid() ? script->get_path() : String();
	_err_print_error(String(p_method).utf8().get_data(), file.utf8().get_data(), p_line, p_text, ERR_HANDLER_SCRIPT);
}

bool VisualScriptInstance::_check_call_room(const StringName &p_method, const Function &p_function, Variant::CallError &r_error) const {
	VisualScriptLanguage *language = VisualScriptLanguage::singleton;
	const int limit = language ? language->get_call_depth_limit() : int(VisualScriptLanguage::CALL_STACK_MIN);
	// Two limits apply: the count of nested visual script runs on this thread and the native stack
	// that is left. The second matters because frames of other code between the calls use stack
	// that the count does not see.
	if (likely(call_depth < limit && !StackRoom::is_low()))
		return true;
	r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
	_report_error(p_method, p_function.node, RTR("Stack overflow with stack depth: ") + itos(limit), r_error);
	return false;
}

// Checks the name, the argument count and the room left, lays out the call block, runs the
// function from its entry and destroys the slots. The block lives until this method returns, so a
// yielding run has to take its values elsewhere.
Variant VisualScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	const Map<StringName, Function>::Element *F = functions.find(p_method);
	if (!F) {
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		return Variant();
	}
	const Function &f = F->get();
	// A record without an entry means that the start node's instance was not found when the wiring
	// ended.
	if (!f.entry) {
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		ERR_FAIL_V(Variant());
	}
	// The count must match exactly, as there are no default arguments; the expected count goes
	// into the error for the message.
	if (p_argcount != f.argument_count) {
		r_error.error = p_argcount < f.argument_count ? Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS : Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS;
		r_error.argument = f.argument_count;
		return Variant();
	}
	if (unlikely(!_check_call_room(p_method, f, r_error)))
		return Variant();

	const BlockLayout &l = f.layout;
	void *heap = nullptr;
	uint8_t *block;
	// Small blocks sit on the native stack, which costs no allocation; larger ones go to the heap
	// so that deep recursion does not use up the stack.
	if (l.size <= MAX_NATIVE_BLOCK) {
		block = static_cast<uint8_t *>(alloca(l.size ? l.size : 1));
	} else {
		// The upper bound keeps the size within an int, the type in which a suspended state
		// records it.
		heap = l.size <= size_t(INT32_MAX) ? Memory::alloc_static(l.size) : nullptr;
		if (!heap) {
			r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
			_report_error(p_method, f.node, "Out of memory for the call block.", r_error);
			return Variant();
		}
		block = static_cast<uint8_t *>(heap);
	}

	Variant *stack = reinterpret_cast<Variant *>(block);
	// The block is raw memory, so every slot is constructed before anything is assigned to it.
	for (int i = 0; i < f.stack_size; i++)
		memnew_placement(&stack[i], Variant);
	for (int i = 0; i < p_argcount; i++)
		stack[i] = *p_args[i];
	// No node starts in the middle of a sequence, and a pass mark of 0 matches no pass, since _run
	// counts up before using the number.
	memset(block + l.flags, 0, f.node_count);
	memset(block + l.pass_marks, 0, size_t(f.pass_count) * sizeof(int));
	// The flow stack begins with the entry node at position 0 and without the re-entry bit.
	if (f.flow_stack_size)
		reinterpret_cast<int *>(block + l.flow_stack)[0] = f.node;

	Variant ret = _run(p_method, f, block, f.entry, 0, 0, false, r_error);

	// The slots are destroyed on every outcome, including a yield: a run that moved its values
	// away leaves constructed, emptied slots behind.
	for (int i = 0; i < f.stack_size; i++)
		stack[i].~Variant();
	if (heap)
		Memory::free_static(heap);
	return ret;
}

void VisualScriptInstance::_dependency_step(VisualScriptNodeInstance *p_node, int p_pass, int *p_pass_marks, DependencyFrame *p_frames, const Variant **p_inputs, Variant **p_outputs, Variant *p_stack, Variant::CallError &r_error, String &r_error_str, VisualScriptNodeInstance **r_error_node) {
	/* The walk keeps its own stack of frames, one per data-only node at most
	 * (each is marked on entry), so a chain of any length costs no native
	 * stack; order, marks and the innermost failing node are those of a
	 * depth-first walk. */
	ERR_FAIL_COND_TEXT(p_node->pass_idx == -1, "node->pass_idx==-1");
	// Already evaluated in this pass: its outputs are in their slots, so a node shared by several
	// dependents runs once per step of the flow.
	if (p_pass_marks[p_node->pass_idx] == p_pass)
		return;
	p_pass_marks[p_node->pass_idx] = p_pass;
	int top = 0;
	p_frames[0].node = p_node;
	p_frames[0].next = 0;
	const Variant *defaults = default_values.ptr();
	while (top >= 0) {
		DependencyFrame &frame = p_frames[top];
		VisualScriptNodeInstance *node = frame.node;
		if (frame.next < node->dependencies.size()) {
			// The position advances before the tests, so coming back to this frame continues with
			// the next dependency whichever way this one went.
			VisualScriptNodeInstance *dep = node->dependencies[frame.next++];
			ERR_CONTINUE_TEXT(dep->pass_idx == -1, "node->pass_idx==-1");
			if (p_pass_marks[dep->pass_idx] == p_pass)
				continue;
			// Marking on entry and not on completion also ends the walk in a ring of data links: a
			// node still in progress is not entered again.
			p_pass_marks[dep->pass_idx] = p_pass;
			top++;
			p_frames[top].node = dep;
			p_frames[top].next = 0;
			continue;
		}
		// Reached once all dependencies are done. The argument arrays are shared by all nodes of
		// the call, so they are filled right before the step, when no deeper node can overwrite
		// them.
		for (int i = 0; i < node->input_port_count; i++) {
			int index = node->input_ports[i];
			if (index & VisualScriptNodeInstance::INPUT_SOURCE_DEFAULT_BIT)
				p_inputs[i] = &defaults[index & VisualScriptNodeInstance::INPUT_SOURCE_INDEX_MASK];
			else
				p_inputs[i] = &p_stack[index];
		}
		for (int i = 0; i < node->output_port_count; i++)
			p_outputs[i] = &p_stack[node->output_ports[i]];
		Variant *working_mem = node->working_memory_idx >= 0 ? &p_stack[node->working_memory_idx] : nullptr;
		node->step(p_inputs, p_outputs, VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE, working_mem, r_error, r_error_str);
		if (r_error.error != Variant::CallError::CALL_OK) {
			*r_error_node = node;
			return;
		}
		top--;
	}
}

// The way back in for a suspended function. The function is looked up again by name, and a block
// whose size does not equal the present layout is refused, since its offsets would not fit.
Variant VisualScriptInstance::_call_internal(const StringName &p_method, void *p_block, int p_block_size, VisualScriptNodeInstance *p_node, int p_flow_stack_pos, int p_pass, bool p_resuming_yield, Variant::CallError &r_error) {
	Map<StringName, Function>::Element *F = functions.find(p_method);
	ERR_FAIL_COND_V(!F, Variant());
	ERR_FAIL_COND_V(size_t(p_block_size) != F->get().layout.size, Variant());
	return _run(p_method, F->get(), static_cast<uint8_t *>(p_block), p_node, p_flow_stack_pos, p_pass, p_resuming_yield, r_error);
}

// The main loop: evaluate what the node depends on, step the node, and let the bits of its answer
// choose what follows. It serves a fresh call, starting at the entry, and a resumed one, starting
// at the node that yielded with its saved position and pass.
Variant VisualScriptInstance::_run(const StringName &p_method, const Function &p_function, uint8_t *p_block, VisualScriptNodeInstance *p_node, int p_flow_stack_pos, int p_pass, bool p_resuming_yield, Variant::CallError &r_error) {
	const Function *f = &p_function;
	const BlockLayout &l = f->layout;
	CallDepthScope depth;

	uint8_t *block = p_block;
	Variant *variant_stack = reinterpret_cast<Variant *>(block);
	bool *sequence_bits = reinterpret_cast<bool *>(block + l.flags);
	const Variant **input_args = reinterpret_cast<const Variant **>(block + l.inputs);
	Variant **output_args = reinterpret_cast<Variant **>(block + l.outputs);
	int *flow_stack = f->flow_stack_size ? reinterpret_cast<int *>(block + l.flow_stack) : nullptr;
	int *pass_marks = reinterpret_cast<int *>(block + l.pass_marks);
	DependencyFrame *dependency_frames = reinterpret_cast<DependencyFrame *>(block + l.dependency_frames);
	const Variant *defaults = default_values.ptr();

	VisualScriptNodeInstance *node = p_node;
	int flow_stack_pos = p_flow_stack_pos;
	int pass = p_pass;
	int current_node_id = node->id;
	String error_str;
	Variant return_value;
	bool error = false;

	while (true) {
		// Kept apart from node for the error report, which names the node that was running when
		// the loop broke off.
		current_node_id = node->id;
		if (unlikely(pass == INT32_MAX)) {
			// A run this long starts the pass numbers over, with no stale mark left to match.
			memset(pass_marks, 0, size_t(f->pass_count) * sizeof(int));
			pass = 0;
		}
		// A new pass for each step of the flow makes all earlier marks stale, so data-only nodes
		// are evaluated again and see variables as they are now.
		pass++;
		Variant *working_mem = node->working_memory_idx >= 0 ? &variant_stack[node->working_memory_idx] : nullptr;

		// The entry node has no links to read from; its inputs are the call's arguments in the
		// first slots.
		if (current_node_id == f->node) {
			for (int i = 0; i < f->argument_count; i++)
				input_args[i] = &variant_stack[i];
		} else {
			for (int i = 0; i < node->dependencies.size(); i++) {
				VisualScriptNodeInstance *error_node = nullptr;
				_dependency_step(node->dependencies[i], pass, pass_marks, dependency_frames, input_args, output_args, variant_stack, r_error, error_str, &error_node);
				if (r_error.error != Variant::CallError::CALL_OK) {
					if (error_node) {
						// The report should name the data node that failed, not the flow node that
						// asked for its value.
						node = error_node;
						current_node_id = node->id;
					}
					error = true;
					break;
				}
			}
			if (error)
				break;
			// Filled after the dependencies have run, because their steps used these same arrays.
			for (int i = 0; i < node->input_port_count; i++) {
				int index = node->input_ports[i];
				if (index & VisualScriptNodeInstance::INPUT_SOURCE_DEFAULT_BIT)
					input_args[i] = &defaults[index & VisualScriptNodeInstance::INPUT_SOURCE_INDEX_MASK];
				else
					input_args[i] = &variant_stack[index];
			}
		}
		for (int i = 0; i < node->output_port_count; i++)
			output_args[i] = &variant_stack[node->output_ports[i]];

		VisualScriptNodeInstance::StartMode start_mode;
		// The flag applies to the first step only; it is cleared so that the nodes after the
		// resumed one start normally.
		if (p_resuming_yield) {
			start_mode = VisualScriptNodeInstance::START_MODE_RESUME_YIELD;
			p_resuming_yield = false;
		} else if (flow_stack && (flow_stack[flow_stack_pos] & FLOW_STACK_REENTRY_BIT)) {
			start_mode = VisualScriptNodeInstance::START_MODE_CONTINUE_SEQUENCE;
		} else {
			start_mode = VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE;
		}

		const int ret = node->step(input_args, output_args, start_mode, working_mem, r_error, error_str);
		if (r_error.error != Variant::CallError::CALL_OK) {
			error = true;
			break;
		}

		if (ret & VisualScriptNodeInstance::STEP_YIELD_BIT) {
			// The state is handed over through the node's first working memory slot, so a node
			// without working memory cannot yield.
			if (!working_mem) {
				r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
				error_str = RTR("A node yielded without working memory, please read the docs on how to yield properly!");
				error = true;
				break;
			}
			Ref<VisualScriptFunctionState> state = *working_mem;
			if (!state.is_valid()) {
				r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
				error_str = RTR("Node yielded, but did not return a function state in the first working memory.");
				error = true;
				break;
			}
			// Frees a block the state may still hold. It has to come before stack_size is
			// overwritten below, as that number tells how many old values to destroy.
			state->_release_stack();
			uint8_t *copy = static_cast<uint8_t *>(Memory::alloc_static(l.size ? l.size : 1));
			if (!copy) {
				r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
				error_str = "Out of memory for the function state.";
				error = true;
				break;
			}
			// The live values move into the state, which owns them from now on.
			Variant *copy_stack = reinterpret_cast<Variant *>(copy);
			for (int i = 0; i < f->stack_size; i++)
				memnew_placement(&copy_stack[i], Variant(std::move(variant_stack[i])));
			// Everything behind the slots is plain data and can be copied as bytes. The copied
			// argument pointers still aim at the old block, but each step fills those arrays again
			// before using them.
			memcpy(copy + l.flags, block + l.flags, l.size - l.flags);
			// The yielding node's reference to its state would keep the state alive forever.
			copy_stack[node->working_memory_idx] = Variant();
			state->owner_id = owner ? owner->get_instance_ID() : 0;
			state->script_id = script->get_instance_ID();
			// Checked together with the owner's id before resuming, so the state does not continue
			// on an instance that replaced this one.
			state->instance_serial = serial;
			state->instance = this;
			state->function = p_method;
			state->working_memory_idx = node->working_memory_idx;
			state->stack_size = f->stack_size;
			state->node = node;
			state->node_id = node->id;
			state->flow_stack_pos = flow_stack_pos;
			state->stack = copy;
			state->stack_bytes = int(l.size);
			state->pass = pass;
			// A node may hand back a state it yielded with before.
			ScriptInstance::remove_suspended_call(state->suspended);
			// Listing the state with the instance lets the instance going away drop the state's
			// pointers and values through its drop function.
			add_suspended_call(state->suspended);
			r_error.error = Variant::CallError::CALL_OK;
			// The caller receives the state as the function's result. The clearing at the end is
			// not needed here, because the values have moved out.
			return state;
		}

		if (ret & VisualScriptNodeInstance::STEP_EXIT_FUNCTION_BIT) {
			if (!working_mem) {
				r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
				error_str = RTR("Return value must be assigned to first element of node working memory! Fix your node please.");
				error = true;
				break;
			}
			// The result is copied before the slots are cleared at the end, where its working
			// memory slot is emptied too.
			return_value = *working_mem;
			break;
		}

		const int output = ret & VisualScriptNodeInstance::STEP_OUTPUT_PORT_MASK;
		VisualScriptNodeInstance *next = nullptr;
		// An output is followed when the answer is a plain port number or asks to come back later.
		// With any other bit set, next stays null.
		if ((ret & ~VisualScriptNodeInstance::STEP_OUTPUT_PORT_MASK) == 0 || (ret & VisualScriptNodeInstance::STEP_PUSH_STACK_BIT)) {
			if (node->sequence_output_count) {
				if (output >= node->sequence_output_count) {
					r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
					error_str = RTR("Node returned an invalid sequence output: ") + itos(output);
					error = true;
					break;
				}
				next = node->sequence_outputs[output];
			}
		}

		// Without a flow stack the chain simply ends at the first node that has no successor.
		if (!flow_stack) {
			node = next;
			if (!node)
				break;
			continue;
		}

		if (ret & VisualScriptNodeInstance::STEP_PUSH_STACK_BIT) {
			// The node asks to be continued: its id is stored with the re-entry bit, and its flag
			// records that it is in the middle of a sequence. When the flow returns to this entry,
			// the node is started in continue mode.
			flow_stack[flow_stack_pos] = node->id | FLOW_STACK_REENTRY_BIT;
			sequence_bits[node->sequence_flag_index] = true;
		} else {
			flow_stack[flow_stack_pos] = node->id;
			sequence_bits[node->sequence_flag_index] = false;
		}

		if (ret & VisualScriptNodeInstance::STEP_GO_BACK_BIT) {
			// There is nothing below position 0, so going back from there ends the function.
			if (flow_stack_pos == 0)
				break;
			flow_stack_pos--;
			node = instances[flow_stack[flow_stack_pos] & FLOW_STACK_NODE_MASK];
			continue;
		}

		// A branch has ended, so the nearest node waiting to be continued takes over. Say node 5
		// pushed itself at position 1 and node 7 at position 2 has no successor: the scan passes
		// position 2, finds the bit at position 1 and steps node 5 again. With no such entry the
		// function ends.
		if (!next) {
			bool found = false;
			for (int i = flow_stack_pos; i >= 0; i--) {
				if (flow_stack[i] & FLOW_STACK_REENTRY_BIT) {
					flow_stack_pos = i;
					node = instances[flow_stack[i] & FLOW_STACK_NODE_MASK];
					found = true;
					break;
				}
			}
			if (!found)
				break;
			continue;
		}

		if (sequence_bits[next->sequence_flag_index]) {
			// The flow re-enters a node in the middle of its pushed sequence: roll back to it.
			bool found = false;
			for (int i = flow_stack_pos; i >= 0; i--) {
				if ((flow_stack[i] & FLOW_STACK_NODE_MASK) == next->id) {
					// Stored without the re-entry bit, so the node begins its sequence anew
					// instead of continuing the old one.
					flow_stack[i] = next->id;
					sequence_bits[next->sequence_flag_index] = false;
					flow_stack_pos = i;
					found = true;
				}
			}
			if (!found) {
				r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
				error_str = RTR("Found sequence bit but not the node in the stack, report bug!");
				error = true;
				break;
			}
			node = next;
			continue;
		}

		// Each move to a next node takes one more entry, pushed or not. A chain longer than the
		// usable stack size therefore fails just as runaway nesting does.
		flow_stack_pos++;
		if (flow_stack_pos >= f->flow_stack_size) {
			r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
			error_str = RTR("Stack overflow with stack depth: ") + itos(f->flow_stack_size);
			error = true;
			break;
		}
		flow_stack[flow_stack_pos] = next->id;
		node = next;
	}

	if (error)
		_report_error(p_method, current_node_id, error_str, r_error);

	// Values are released here, but the slots stay constructed: both call and the resuming state
	// destroy them once more after this returns.
	for (int i = 0; i < f->stack_size; i++)
		variant_stack[i] = Variant();
	return return_value;
}

/* ---- VisualScriptFunctionState --------------------------------------------- */

void VisualScriptFunctionState::_release_stack() {
	// Harmless to repeat: the pointer is cleared below, so a second call finds nothing to free.
	if (!stack)
		return;
	Variant *values = reinterpret_cast<Variant *>(stack);
	// The values need their destructors before the raw bytes are given back; stack_size must still
	// be the count the block was made with.
	for (int i = 0; i < stack_size; i++)
		values[i].~Variant();
	Memory::free_static(stack);
	stack = nullptr;
	stack_bytes = 0;
}

// Connects for one emission. The state adds itself as the last bound argument, which keeps it
// alive while it waits and is what _signal_callback looks for at the end of its arguments.
void VisualScriptFunctionState::connect_to_signal(Object *p_obj, const String &p_signal, Array p_binds) {
	ERR_FAIL_NULL(p_obj);
	Vector<Variant> binds;
	for (int i = 0; i < p_binds.size(); i++)
		binds.push_back(p_binds[i]);
	binds.push_back(Ref<VisualScriptFunctionState>(this));
	p_obj->connect(p_signal, this, "_signal_callback", binds, CONNECT_ONESHOT);
}

bool VisualScriptFunctionState::is_valid() const {
	// The function's name serves as the mark of a state not yet spent; running it, or a failed
	// check before running it, clears the name.
	return function != StringName();
}

// Called through the suspended-call record when the instance lets go of its waiting functions. It
// gives up the pointers and the saved values, since neither may be used after that.
void VisualScriptFunctionState::_dropped(Reference *p_state) {
	VisualScriptFunctionState *self = static_cast<VisualScriptFunctionState *>(p_state);
	// The function's name stays, for the report of a resume().
	self->instance = nullptr;
	self->node = nullptr;
	self->_release_stack();
}

bool VisualScriptFunctionState::_can_resume() {
	/* The instance is reached only once its owner is known alive and still
	 * carries the very instance that yielded (a serial, not an address). */
	Object *owner = ObjectDB::get_instance(owner_id);
	Object *script = ObjectDB::get_instance(script_id);
	ScriptInstance *si = owner ? owner->get_script_instance() : nullptr;
	VisualScriptLanguage *language = VisualScriptLanguage::singleton;
	// The language is compared before the cast, because an owner may by now carry an instance of
	// another language, on which get_serial could not be called.
	bool alive = !suspended.dropped && script && si && language && si->get_language() == language && static_cast<VisualScriptInstance *>(si)->get_serial() == instance_serial;
	if (alive)
		return true;
	_err_print_error(String(function).utf8().get_data(), "", node_id, "Cannot resume: the object or the script of this function is gone.", ERR_HANDLER_SCRIPT);
	// A state that cannot resume is spent for good, so later attempts stop at the name check and
	// this error is printed once.
	ScriptInstance::remove_suspended_call(suspended);
	function = StringName();
	instance = nullptr;
	node = nullptr;
	_release_stack();
	return false;
}

Variant VisualScriptFunctionState::_run(const Array &p_values, Variant::CallError &r_error) {
	/* The state is spent and its bytes are taken before the run starts: a
	 * nested resume of this state fails its check, and a run that drops the
	 * last reference to the state frees nothing under itself. */
	Ref<VisualScriptFunctionState> keep(this);
	StringName method = function;
	VisualScriptInstance *run_instance = instance;
	VisualScriptNodeInstance *run_node = node;
	uint8_t *block = stack;
	const int block_bytes = stack_bytes;
	const int slots = stack_size;
	const int run_flow_stack_pos = flow_stack_pos;
	const int run_pass = pass;
	ScriptInstance::remove_suspended_call(suspended);
	function = StringName();
	instance = nullptr;
	node = nullptr;
	stack = nullptr;
	stack_bytes = 0;

	Variant *values = reinterpret_cast<Variant *>(block);
	// The slot that held the state itself was emptied at the yield; it now brings the resume
	// values to the yielding node, which finds them in its working memory.
	values[working_memory_idx] = p_values;
	Variant ret;
	const VisualScriptInstance::Function *record = run_instance->get_function_record(method);
	// A resumed run nests like a call and so passes the same room check. If it is refused, the
	// values are still destroyed below and the result is empty.
	if (record && run_instance->_check_call_room(method, *record, r_error)) {
		// A resumed function is a call on its owner like any other: the owner
		// is busy until the function returns or yields again, so a free() or a
		// replaced script inside it waits for that.
		ObjectBusy busy(run_instance->get_owner_object());
		ret = run_instance->_call_internal(method, block, block_bytes, run_node, run_flow_stack_pos, run_pass, true, r_error);
	}
	// The block was taken over from the state, so it is freed here and not by the state's
	// destructor. If the function yielded again, its values are in a new block.
	for (int i = 0; i < slots; i++)
		values[i].~Variant();
	Memory::free_static(block);
	return ret;
}

Variant VisualScriptFunctionState::resume(Array p_args) {
	ERR_FAIL_COND_SQUEEZED_V(function == StringName(), Variant());
	if (!_can_resume())
		return Variant();
	Variant::CallError r_error;
	return _run(p_args, r_error);
}

Variant VisualScriptFunctionState::_signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	ERR_FAIL_COND_SQUEEZED_V(function == StringName(), Variant());
	r_error.error = Variant::CallError::CALL_OK;
	// The state is bound as the last argument, so at least one argument has to arrive.
	if (p_argcount == 0) {
		r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
		r_error.argument = 1;
		return Variant();
	}
	Object *last = *p_args[p_argcount - 1];
	// The last argument must be a function state; a failure names it by its position and the
	// expected type.
	if (!last || !last->cast_to<VisualScriptFunctionState>()) {
		r_error.error = Variant::CallError::CALL_ERROR_BAD_ARGUMENT;
		r_error.argument = p_argcount - 1;
		r_error.expected = Variant::OBJECT;
		return Variant();
	}
	Array values;
	// The arguments before the state, first those of the signal and then any extra bound ones,
	// become the array that the yielding node receives.
	for (int i = 0; i < p_argcount - 1; i++)
		values.push_back(*p_args[i]);
	if (!_can_resume())
		return Variant();
	// The resumed function reports its own failures, as resume() leaves it
	// to; the emitter hears of this call's arguments only.
	Variant::CallError run_error;
	return _run(values, run_error);
}

void VisualScriptFunctionState::_bind_methods() {
	ObjectTypeDB::bind_method("connect_to_signal", &VisualScriptFunctionState::connect_to_signal);
	ObjectTypeDB::bind_method("resume:Array", &VisualScriptFunctionState::resume, Variant());
	ObjectTypeDB::bind_method("is_valid", &VisualScriptFunctionState::is_valid);
	MethodInfo mi;
	mi.name = "_signal_callback";
	// Bound with a variable argument list, because the number of arguments depends on the signal
	// it is connected to.
	ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "_signal_callback", &VisualScriptFunctionState::_signal_callback, mi);
}

VisualScriptFunctionState::VisualScriptFunctionState() {
	// The record carries the state and the function to drop it with, so the instance can release
	// waiting states without knowing their class.
	suspended.state = this;
	suspended.drop = &VisualScriptFunctionState::_dropped;
}

VisualScriptFunctionState::~VisualScriptFunctionState() {
	// An unresumed state releases the values it holds; a spent one holds none.
	ScriptInstance::remove_suspended_call(suspended);
	_release_stack();
}

/* ---- VisualScriptLanguage ---------------------------------------------------- */

VisualScriptLanguage *VisualScriptLanguage::singleton = nullptr;

VisualScriptLanguage::VisualScriptLanguage() {
	notification_name = "_notification";
	step_name = "_step";
	subcall_name = "_subcall";
	// From here on the script, its instances and the node families can reach the language; several
	// of them test for null because it may be absent at shutdown.
	singleton = this;
	lock = Mutex::create(true);
	int setting = GLOBAL_DEF("debug/script_max_call_stack", CALL_STACK_MIN);
	// The project setting can raise the limit, but a value below the minimum is replaced by the
	// minimum.
	call_depth_limit = setting < CALL_STACK_MIN ? int(CALL_STACK_MIN) : setting;
	// The record of call levels is needed by the debugger alone, so no memory is taken for it
	// otherwise.
	if (ScriptDebugger::get_singleton()) {
		debug_max_call_stack = call_depth_limit;
		_call_stack = memnew_arr(CallLevel, debug_max_call_stack + 1);
	}
}

VisualScriptLanguage::~VisualScriptLanguage() {
	if (lock)
		memdelete(lock);
	if (_call_stack)
		memdelete_arr(_call_stack);
	// Cleared only if it still points here, so that deleting one language does not hide another.
	if (singleton == this)
		singleton = nullptr;
}

bool VisualScriptLanguage::debug_break(const String &p_error, bool p_allow_continue) {
	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	// Returns false without a debugger or off the main thread, and the caller then prints the
	// error itself.
	if (!debugger || Thread::get_caller_ID() != Thread::get_main_ID())
		return false;
	// -1 marks an error at run time, so the stack questions below answer from the recorded calls
	// and not from an earlier parse error.
	parse_error_line = -1;
	parse_error_file = String();
	debug_error = p_error;
	debugger->debug(this, p_allow_continue);
	return true;
}

bool VisualScriptLanguage::debug_break_parse(const String &p_file, int p_node, const String &p_error) {
	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (!debugger || Thread::get_caller_ID() != Thread::get_main_ID())
		return false;
	// A number of 0 or more switches the stack questions to a single made-up level that shows this
	// file and node.
	parse_error_line = p_node;
	parse_error_file = p_file;
	debug_error = p_error;
	debugger->debug(this, false);
	return true;
}

int VisualScriptLanguage::debug_get_stack_level_count() const {
	if (parse_error_line >= 0)
		return 1;
	return _debug_call_stack_pos;
}

int VisualScriptLanguage::debug_get_stack_level_line(int p_level) const {
	if (parse_error_line >= 0)
		return parse_error_line;
	ERR_FAIL_INDEX_V(p_level, _debug_call_stack_pos, -1);
	// Level 0 is the innermost call, while the array grows outwards in: with 3 calls recorded,
	// level 0 is entry 2 and level 2 is entry 0. The methods below convert in the same way.
	int l = _debug_call_stack_pos - p_level - 1;
	// Read through a pointer, so it gives the node the call is at now and not the one it began
	// with.
	return *(_call_stack[l].current_id);
}

String VisualScriptLanguage::debug_get_stack_level_function(int p_level) const {
	if (parse_error_line >= 0)
		return "";
	ERR_FAIL_INDEX_V(p_level, _debug_call_stack_pos, "");
	int l = _debug_call_stack_pos - p_level - 1;
	return *_call_stack[l].function;
}

String VisualScriptLanguage::debug_get_stack_level_source(int p_level) const {
	if (parse_error_line >= 0)
		return parse_error_file;
	ERR_FAIL_INDEX_V(p_level, _debug_call_stack_pos, "");
	int l = _debug_call_stack_pos - p_level - 1;
	return _call_stack[l].instance->get_script()->get_path();
}

// Lists the values around the node being run: its text, inputs, outputs and working memory. A
// parse error has no running call, so nothing is listed for it.
void VisualScriptLanguage::debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values, int, int) {
	if (parse_error_line >= 0)
		return;
	ERR_FAIL_INDEX(p_level, _debug_call_stack_pos);
	int l = _debug_call_stack_pos - p_level - 1;
	const StringName *f = _call_stack[l].function;
	ERR_FAIL_COND(!_call_stack[l].instance->functions.has(*f));
	VisualScriptNodeInstance *node = _call_stack[l].instance->get_node_instance(*_call_stack[l].current_id);
	ERR_FAIL_COND(!node);
	p_locals->push_back("node_name");
	p_values->push_back(node->source_node->get_text());
	const Vector<Variant> &defaults = _call_stack[l].instance->get_default_values();
	for (int i = 0; i < node->input_port_count; i++) {
		String name = node->source_node->get_input_value_port_info(i).name;
		if (name == String())
			name = "in_" + itos(i);
		p_locals->push_back("input/" + name);
		int index = node->input_ports[i];
		// Follows the same rule as the runner: with the source bit set the value is a stored
		// default, otherwise it is in the call's slots.
		if (index & VisualScriptNodeInstance::INPUT_SOURCE_DEFAULT_BIT)
			p_values->push_back(defaults[index & VisualScriptNodeInstance::INPUT_SOURCE_INDEX_MASK]);
		else
			p_values->push_back(_call_stack[l].stack[index]);
	}
	for (int i = 0; i < node->output_port_count; i++) {
		String name = node->source_node->get_output_value_port_info(i).name;
		if (name == String())
			name = "out_" + itos(i);
		p_locals->push_back("output/" + name);
		p_values->push_back(_call_stack[l].stack[node->output_ports[i]]);
	}
	for (int i = 0; i < node->get_working_memory_size(); i++) {
		p_locals->push_back("working_mem/mem_" + itos(i));
		p_values->push_back((*_call_stack[l].work_mem)[i]);
	}
}

void VisualScriptLanguage::debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values, int, int) {
	if (parse_error_line >= 0)
		return;
	ERR_FAIL_INDEX(p_level, _debug_call_stack_pos);
	int l = _debug_call_stack_pos - p_level - 1;
	Ref<VisualScript> vs = _call_stack[l].instance->get_script();
	if (vs.is_null())
		return;
	List<StringName> vars;
	vs->get_variable_list(&vars);
	for (List<StringName>::Element *E = vars.front(); E; E = E->next()) {
		Variant v;
		// A variable the instance does not hold is left out rather than shown as empty.
		if (_call_stack[l].instance->get(E->get(), v)) {
			p_members->push_back("variables/" + String(E->get()));
			p_values->push_back(v);
		}
	}
}

// A new script is empty apart from the base type; the text of the first parameter plays no part.
Ref<Script> VisualScriptLanguage::get_template(const String &, const String &p_base_class_name) const {
	Ref<VisualScript> script;
	script.instance();
	script->set_instance_base_type(p_base_class_name);
	return script;
}

Script *VisualScriptLanguage::create_script() const {
	return memnew(VisualScript);
}

void VisualScriptLanguage::add_register_func(const String &p_name, VisualScriptNodeRegisterFunc p_func) {
	// The first function registered under a name stays, and a second is reported and ignored.
	ERR_FAIL_COND(register_funcs.has(p_name));
	register_funcs[p_name] = p_func;
}

Ref<VisualScriptNode> VisualScriptLanguage::create_node_from_name(const String &p_name) {
	const Map<String, VisualScriptNodeRegisterFunc>::Element *E = register_funcs.find(p_name);
	ERR_FAIL_COND_V(!E, Ref<VisualScriptNode>());
	// The maker receives the name it was found under, so one function can serve several registered
	// names.
	return E->get()(p_name);
}

void VisualScriptLanguage::get_registered_node_names(List<String> *r_names) {
	for (const Map<String, VisualScriptNodeRegisterFunc>::Element *E = register_funcs.front(); E; E = E->next())
		r_names->push_back(E->key());
}
