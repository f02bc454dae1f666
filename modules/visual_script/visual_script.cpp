/* The visual script resource: editing its tables under the frozen-while-
 * instanced rule, the reflection answers that need no instance, and the
 * stored form through the "data" property. */
#include "modules/visual_script/visual_script.h"

#include "core/os/os.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "scene/main/scene_main_loop.h"

namespace {

/* The signal a script hears from each of its nodes and the method it lands
 * on, interned once: scripts connect and disconnect every node they hold. */
struct NodeLinkNames {
	const StringName signal = "ports_changed";
	const StringName method = "_node_ports_changed";
};

const NodeLinkNames &link_names() {
	static const NodeLinkNames names;
	return names;
}

} // namespace

/* ---- VisualScriptNode ---------------------------------------------------- */

void VisualScriptNode::_notification(int p_what) {
	if (p_what != NOTIFICATION_POSTINITIALIZE)
		return;
	int count = get_input_value_port_count();
	for (int i = 0; i < count; i++) {
		Variant::CallError ce;
		default_input_values.push_back(Variant::construct(get_input_value_port_info(i).type, nullptr, 0, ce, false));
	}
}

void VisualScriptNode::ports_changed_notify() {
	int count = get_input_value_port_count();
	if (count > default_input_values.size())
		default_input_values.resize(count);
	emit_signal(link_names().signal);
}

void VisualScriptNode::set_default_input_value(int p_port, const Variant &p_value) {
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

void VisualScriptNode::validate_input_default_values() {
	int count = get_input_value_port_count();
	default_input_values.resize(count);
	for (int i = 0; i < count; i++) {
		Variant::Type expected = get_input_value_port_info(i).type;
		if (expected == Variant::NIL || default_input_values[i].get_type() == expected)
			continue;
		Variant::CallError ce;
		const Variant *existing = &default_input_values[i];
		Variant converted = Variant::construct(expected, &existing, 1, ce, false);
		if (ce.error != Variant::CallError::CALL_OK)
			converted = Variant::construct(expected, nullptr, 0, ce, false);
		default_input_values[i] = converted;
	}
}

Ref<VisualScript> VisualScriptNode::get_visual_script() const {
	if (owner_scripts.size() == 0)
		return Ref<VisualScript>();
	return Ref<VisualScript>(owner_scripts.front()->get());
}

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
	ObjectTypeDB::add_property("VisualScriptNode", PropertyInfo(Variant::ARRAY, "_default_input_values", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_default_input_values", "_get_default_input_values");
	ObjectTypeDB::add_signal("VisualScriptNode", MethodInfo("ports_changed"));
}

VisualScriptNode::~VisualScriptNode() {
	owner_scripts.clear();
	default_input_values.clear();
}

VisualScriptNodeInstance::~VisualScriptNodeInstance() {
	if (sequence_outputs)
		memdelete_arr(sequence_outputs);
	if (input_ports)
		memdelete_arr(input_ports);
	if (output_ports)
		memdelete_arr(output_ports);
}

/* ---- VisualScript: functions and nodes ----------------------------------- */

void VisualScript::add_function(const StringName &p_name) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!String(p_name).is_valid_identifier());
	ERR_FAIL_COND(functions.has(p_name));
	functions[p_name] = Function();
}

bool VisualScript::has_function(const StringName &p_name) const {
	return functions.has(p_name);
}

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
	_release_function_nodes(functions[p_name]);
	functions.erase(p_name);
}

bool VisualScript::_name_taken(const StringName &p_name) const {
	ERR_FAIL_COND_V(functions.has(p_name), true);
	ERR_FAIL_COND_V(variables.has(p_name), true);
	ERR_FAIL_COND_V(custom_signals.has(p_name), true);
	return false;
}

void VisualScript::rename_function(const StringName &p_name, const StringName &p_new_name) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!functions.has(p_name));
	if (p_new_name == p_name)
		return;
	ERR_FAIL_COND(!String(p_new_name).is_valid_identifier());
	if (_name_taken(p_new_name))
		return;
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
	r_functions->sort_custom<StringName::AlphCompare>();
}

int VisualScript::get_function_node_id(const StringName &p_name) const {
	ERR_FAIL_COND_V(!functions.has(p_name), -1);
	return functions[p_name].function_id;
}

void VisualScript::add_node(const StringName &p_func, int p_id, const Ref<VisualScriptNode> &p_node, const Point2 &p_pos) {
	ERR_FAIL_COND(instances.size());
	Map<StringName, Function>::Element *F = functions.find(p_func);
	ERR_FAIL_COND_TEXT(!F, "!functions.has(p_func)");
	for (Map<StringName, Function>::Element *E = functions.front(); E; E = E->next()) {
		ERR_FAIL_COND(E->get().nodes.has(p_id)); // ids are unique across the whole script
	}
	ERR_FAIL_COND(p_node.is_null());

	Function &func = F->get();
	VisualScriptNode *node = const_cast<VisualScriptNode *>(p_node.ptr()); // the script holds nodes to connect and mark them
	if (node->cast_to<VisualScriptFunction>()) {
		ERR_FAIL_COND(func.function_id >= 0);
		func.function_id = p_id;
	}

	Vector<Variant> binds;
	binds.push_back(p_id);
	node->connect(link_names().signal, this, link_names().method, binds);
	node->owner_scripts.insert(this);

	Function::NodeData &nd = func.nodes.insert(p_id, Function::NodeData())->get();
	nd.node = p_node;
	nd.pos = p_pos;
}

void VisualScript::remove_node(const StringName &p_func, int p_id) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!functions.has(p_func));
	Function &func = functions[p_func];
	ERR_FAIL_COND(!func.nodes.has(p_id));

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

	Ref<VisualScriptNode> node = func.nodes[p_id].node;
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

void VisualScript::_node_ports_changed(int p_id) {
	Function *func = nullptr;
	for (Map<StringName, Function>::Element *E = functions.front(); E; E = E->next()) {
		if (E->get().nodes.has(p_id)) {
			func = &E->get();
			break;
		}
	}
	ERR_FAIL_COND_TEXT(!func, "no function holds p_id");

	Ref<VisualScriptNode> vsn = func->nodes[p_id].node;
	MainLoop *main_loop = OS::get_singleton() ? OS::get_singleton()->get_main_loop() : nullptr;
	SceneTree *tree = main_loop ? main_loop->cast_to<SceneTree>() : nullptr;
	if (tree && tree->is_editor_hint())
		vsn->validate_input_default_values();

	List<SequenceConnection> doomed_sequence;
	int sequence_outputs = vsn->get_output_sequence_port_count();
	bool sequence_input = vsn->has_input_sequence_port();
	for (Set<SequenceConnection>::Element *E = func->sequence_connections.front(); E; E = E->next()) {
		const SequenceConnection &c = E->get();
		if ((c.from_node() == p_id && c.from_output() >= sequence_outputs) || (c.to_node() == p_id && !sequence_input))
			doomed_sequence.push_back(c);
	}
	for (List<SequenceConnection>::Element *E = doomed_sequence.front(); E; E = E->next())
		func->sequence_connections.erase(E->get());

	List<DataConnection> doomed_data;
	int value_outputs = vsn->get_output_value_port_count();
	int value_inputs = vsn->get_input_value_port_count();
	for (Set<DataConnection>::Element *E = func->data_connections.front(); E; E = E->next()) {
		const DataConnection &c = E->get();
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
	Set<SequenceConnection> &links = F->get().sequence_connections;
	const int before = links.size();
	links.insert(SequenceConnection(p_from_node, p_from_output, p_to_node)); // one walk: a link already there stays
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
	int node, port;
	ERR_FAIL_COND_V(!functions.has(p_func), false);
	return get_input_value_port_connection_source(p_func, p_node, p_port, &node, &port);
}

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

int VisualScript::get_available_id() const {
	int max_id = -1;
	for (const Map<StringName, Function>::Element *E = functions.front(); E; E = E->next()) {
		if (E->get().nodes.empty())
			continue;
		int largest = E->get().nodes.back()->key();
		if (largest > max_id)
			max_id = largest;
	}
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
	instances[p_object] = p_instance;
}

void VisualScript::_unregister_instance(Object *p_object) {
	instances.erase(p_object);
}

ScriptInstance *VisualScript::instance_create(Object *p_this) {
	// Instances are built by the interpreter's wiring, which this build leaves out.
	(void)p_this;
	return nullptr;
}

bool VisualScript::instance_has(const Object *p_this) const {
	return instances.has(const_cast<Object *>(p_this));
}

bool VisualScript::has_method(const StringName &p_method) const {
	return functions.has(p_method);
}

MethodInfo VisualScript::get_method_info(const StringName &p_method) const {
	const Map<StringName, Function>::Element *E = functions.find(p_method);
	if (!E)
		return MethodInfo();
	MethodInfo mi;
	mi.name = E->key();
	const Function &func = E->get();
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
	// The language object comes with the module's registration of the language.
	return nullptr;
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
	r_value = E->get().default_value;
	return true;
}

void VisualScript::get_script_method_list(List<MethodInfo> *p_list) const {
	for (const Map<StringName, Function>::Element *E = functions.front(); E; E = E->next())
		p_list->push_back(get_method_info(E->key()));
}

void VisualScript::get_script_property_list(List<PropertyInfo> *p_list) const {
	List<StringName> names;
	get_variable_list(&names);
	for (List<StringName>::Element *E = names.front(); E; E = E->next()) {
		const Variable &v = variables[E->get()];
		if (v._export)
			p_list->push_back(v.info);
	}
}

/* ---- stored form ------------------------------------------------------------ */

Dictionary VisualScript::_get_data() const {
	Dictionary d;
	d["base_type"] = String(base_type);

	Array vars;
	for (const Map<StringName, Variable>::Element *E = variables.front(); E; E = E->next()) {
		Dictionary var = _get_variable_info(E->key());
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
		fd["function_id"] = func.function_id;
		fd["scroll"] = func.scroll;

		Array nodes;
		for (const Map<int, Function::NodeData>::Element *F = func.nodes.front(); F; F = F->next()) {
			nodes.push_back(F->key());
			nodes.push_back(F->get().pos);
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

static Dictionary _stored_entry(const Variant &p_value) {
	if (p_value.get_type() != Variant::DICTIONARY)
		return Dictionary();
	return p_value;
}

/* The number of whole groups of p_group elements; a trailing part of a group
 * is reported once, naming its owner and the array, and left unread. */
static int _whole_groups(const Array &p_array, int p_group, const String &p_owner, const char *p_key) {
	int remainder = p_array.size() % p_group;
	if (remainder != 0)
		ERR_PRINTS("Incomplete trailing group of " + itos(remainder) + " element(s) in \"" + String(p_key) + "\" of '" + p_owner + "' skipped.");
	return p_array.size() / p_group;
}

void VisualScript::_set_data(const Dictionary &p_data) {
	ERR_FAIL_COND(instances.size());

	if (p_data.has("base_type"))
		base_type = String(p_data["base_type"]);

	variables.clear();
	const Array vars = _stored_array(p_data, "variables");
	for (int i = 0; i < vars.size(); i++) {
		Dictionary v = _stored_entry(vars[i]);
		StringName name = String(v.has("name") ? v["name"] : Variant());
		add_variable(name);
		_set_variable_info(name, v);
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
			ERR_CONTINUE(type < 0 || type >= Variant::VARIANT_MAX);
			custom_signal_add_argument(name, Variant::Type(type), args[j * 2], -1);
		}
	}

	while (functions.size())
		remove_function(functions.front()->key());

	const Array funcs = _stored_array(p_data, "functions");
	for (int i = 0; i < funcs.size(); i++) {
		Dictionary f = _stored_entry(funcs[i]);
		StringName name = String(f.has("name") ? f["name"] : Variant());
		add_function(name);
		set_function_scroll(name, f.has("scroll") ? Vector2(f["scroll"]) : Vector2());

		const Array nodes = _stored_array(f, "nodes");
		int triples = _whole_groups(nodes, 3, name, "nodes");
		for (int j = 0; j < triples; j++) {
			Ref<VisualScriptNode> node = nodes[j * 3 + 2];
			add_node(name, nodes[j * 3], node, nodes[j * 3 + 1]);
		}

		const Array sequence = _stored_array(f, "sequence_connections");
		triples = _whole_groups(sequence, 3, name, "sequence_connections");
		for (int j = 0; j < triples; j++)
			sequence_connect(name, sequence[j * 3], sequence[j * 3 + 1], sequence[j * 3 + 2]);

		const Array data = _stored_array(f, "data_connections");
		int quads = _whole_groups(data, 4, name, "data_connections");
		for (int j = 0; j < quads; j++)
			data_connect(name, data[j * 4], data[j * 4 + 1], data[j * 4 + 2], data[j * 4 + 3]);
	}
}

void VisualScript::_bind_methods() {
	ObjectTypeDB::bind_method("_node_ports_changed", &VisualScript::_node_ports_changed);

	ObjectTypeDB::bind_method("add_function", &VisualScript::add_function);
	ObjectTypeDB::bind_method("has_function", &VisualScript::has_function);
	ObjectTypeDB::bind_method("remove_function", &VisualScript::remove_function);
	ObjectTypeDB::bind_method("rename_function", &VisualScript::rename_function);
	ObjectTypeDB::bind_method("set_function_scroll", &VisualScript::set_function_scroll);
	ObjectTypeDB::bind_method("get_function_scroll", &VisualScript::get_function_scroll);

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

	ObjectTypeDB::bind_method("add_variable", &VisualScript::add_variable, Variant(), Variant(false));
	ObjectTypeDB::bind_method("has_variable", &VisualScript::has_variable);
	ObjectTypeDB::bind_method("remove_variable", &VisualScript::remove_variable);
	ObjectTypeDB::bind_method("set_variable_default_value", &VisualScript::set_variable_default_value);
	ObjectTypeDB::bind_method("get_variable_default_value", &VisualScript::get_variable_default_value);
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

	ObjectTypeDB::add_property("VisualScript", PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_data", "_get_data");
	ObjectTypeDB::add_signal("VisualScript", MethodInfo("node_ports_changed", PropertyInfo(Variant::STRING, "function"), PropertyInfo(Variant::INT, "id")));
}

VisualScript::VisualScript() {
	base_type = "Object";
}

VisualScript::~VisualScript() {
	while (functions.size())
		remove_function(functions.front()->key());
}
