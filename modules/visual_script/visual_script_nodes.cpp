/* The function-entry node and its instance. */
#include "modules/visual_script/visual_script_nodes.h"

#include "core/object_type_db.h"

int VisualScriptFunction::_argument_index(const String &p_index_text) const {
	// N comes from outside text: N - 1 is taken in 64 bits so no N overflows.
	int64_t idx = p_index_text.to_int64() - 1;
	ERR_FAIL_INDEX_V(idx, arguments.size(), -1);
	return int(idx);
}

bool VisualScriptFunction::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (name == "argument_count") {
		int new_count = p_value;
		int old_count = arguments.size();
		if (new_count == old_count)
			return true;
		ERR_FAIL_COND_TEXT_V(new_count > MAX_ARGUMENTS, "new_count > MAX_ARGUMENTS", true);
		if (new_count >= 0) {
			arguments.resize(new_count);
			for (int i = old_count; i < new_count; i++) {
				arguments[i].name = "arg" + itos(i + 1);
				arguments[i].type = Variant::NIL;
			}
		} else {
			arguments.resize(new_count); // refused by the list with its own report
		}
		ports_changed_notify();
		return true;
	}
	if (name.begins_with("argument/")) {
		int idx = _argument_index(name.get_slice("/", 1));
		if (idx < 0)
			return false;
		String what = name.get_slice("/", 2);
		if (what == "type") {
			int type = p_value;
			ERR_FAIL_INDEX_V(type, Variant::VARIANT_MAX, false);
			arguments[idx].type = Variant::Type(type);
			ports_changed_notify();
			return true;
		}
		if (what == "name") {
			arguments[idx].name = p_value;
			ports_changed_notify();
			return true;
		}
	}
	if (name == "stack/stackless") {
		set_stack_less(p_value);
		return true;
	}
	if (name == "stack/size") {
		// Stored as given; every user takes get_usable_stack_size.
		stack_size = p_value;
		stack_size_warned = false;
		return true;
	}
	if (name == "rpc/mode") {
		rpc_mode = ScriptInstance::RPCMode(int(p_value));
		return true;
	}
	return false;
}

bool VisualScriptFunction::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "argument_count") {
		r_ret = arguments.size();
		return true;
	}
	if (name.begins_with("argument/")) {
		int idx = _argument_index(name.get_slice("/", 1));
		if (idx < 0)
			return false;
		String what = name.get_slice("/", 2);
		if (what == "type") {
			r_ret = int(arguments[idx].type);
			return true;
		}
		if (what == "name") {
			r_ret = arguments[idx].name;
			return true;
		}
	}
	if (name == "stack/stackless") {
		r_ret = stack_less;
		return true;
	}
	if (name == "stack/size") {
		r_ret = stack_size;
		return true;
	}
	if (name == "rpc/mode") {
		r_ret = int(rpc_mode);
		return true;
	}
	return false;
}

void VisualScriptFunction::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::INT, "argument_count", PROPERTY_HINT_RANGE, "0,256"));
	String types = "Any";
	for (int i = 1; i < Variant::VARIANT_MAX; i++)
		types += "," + Variant::get_type_name(Variant::Type(i));
	for (int i = 0; i < arguments.size(); i++) {
		String prefix = "argument/" + itos(i + 1);
		p_list->push_back(PropertyInfo(Variant::INT, prefix + "/type", PROPERTY_HINT_ENUM, types));
		p_list->push_back(PropertyInfo(Variant::STRING, prefix + "/name"));
	}
	if (!stack_less)
		p_list->push_back(PropertyInfo(Variant::INT, "stack/size", PROPERTY_HINT_RANGE, "1,100000"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "stack/stackless"));
	p_list->push_back(PropertyInfo(Variant::INT, "rpc/mode", PROPERTY_HINT_ENUM, "Disabled,Remote,Sync,Master,Slave"));
}

PropertyInfo VisualScriptFunction::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	ERR_FAIL_V(PropertyInfo());
}

PropertyInfo VisualScriptFunction::get_output_value_port_info(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, arguments.size(), PropertyInfo());
	return PropertyInfo(arguments[p_idx].type, arguments[p_idx].name);
}

void VisualScriptFunction::add_argument(Variant::Type p_type, const String &p_name, int p_index) {
	Argument arg;
	arg.name = p_name;
	arg.type = p_type;
	if (p_index >= 0)
		arguments.insert(p_index, arg);
	else
		arguments.push_back(arg);
	ports_changed_notify();
}

void VisualScriptFunction::set_argument_type(int p_argidx, Variant::Type p_type) {
	ERR_FAIL_INDEX(p_argidx, arguments.size());
	arguments[p_argidx].type = p_type;
	ports_changed_notify();
}

Variant::Type VisualScriptFunction::get_argument_type(int p_argidx) const {
	ERR_FAIL_INDEX_V(p_argidx, arguments.size(), Variant::NIL);
	return arguments[p_argidx].type;
}

void VisualScriptFunction::set_argument_name(int p_argidx, const String &p_name) {
	ERR_FAIL_INDEX(p_argidx, arguments.size());
	arguments[p_argidx].name = p_name;
	ports_changed_notify();
}

String VisualScriptFunction::get_argument_name(int p_argidx) const {
	ERR_FAIL_INDEX_V(p_argidx, arguments.size(), String());
	return arguments[p_argidx].name;
}

void VisualScriptFunction::remove_argument(int p_argidx) {
	ERR_FAIL_INDEX(p_argidx, arguments.size());
	arguments.remove(p_argidx);
	ports_changed_notify();
}

void VisualScriptFunction::set_stack_size(int p_size) {
	ERR_FAIL_COND(p_size < 1 || p_size > 100000);
	stack_size = p_size;
}

int VisualScriptFunction::get_usable_stack_size() const {
	if (stack_size >= MIN_STACK_SIZE && stack_size <= MAX_STACK_SIZE)
		return stack_size;
	if (!stack_size_warned) {
		WARN_PRINTS("Stack size " + itos(stack_size) + " of function entry node '" + get_name() + "' is outside 1..100000; it is clamped.");
		stack_size_warned = true;
	}
	return stack_size < MIN_STACK_SIZE ? MIN_STACK_SIZE : MAX_STACK_SIZE;
}

VisualScriptNodeInstance *VisualScriptFunction::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceFunction *instance = memnew(VisualScriptNodeInstanceFunction);
	instance->node = this;
	instance->instance = p_instance;
	instance->argument_count = arguments.size();
	return instance;
}

int VisualScriptNodeInstanceFunction::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_start_mode;
	(void)p_working_mem;
	(void)r_error;
	(void)r_error_str;
	for (int i = 0; i < argument_count; i++)
		*p_outputs[i] = *p_inputs[i];
	return 0;
}

void register_visual_script_nodes() {
}

void unregister_visual_script_nodes() {
}

/* The member-variable nodes. */

namespace {

/* The variable port: the declared type and hint when the node's script
 * declares the variable, else any value. */
PropertyInfo variable_port(const VisualScriptNode *p_node, const StringName &p_variable, const char *p_name) {
	PropertyInfo port(Variant::NIL, p_name);
	Ref<VisualScript> script = p_node->get_visual_script();
	if (script.is_valid() && script->has_variable(p_variable)) {
		PropertyInfo info = script->get_variable_info(p_variable);
		port.type = info.type;
		port.hint = info.hint;
		port.hint_string = info.hint_string;
	}
	return port;
}

void variable_name_hint(const VisualScriptNode *p_node, PropertyInfo &p_property) {
	if (p_property.name != "variable/name")
		return;
	Ref<VisualScript> script = p_node->get_visual_script();
	if (script.is_null())
		return;
	List<StringName> variables;
	script->get_variable_list(&variables);
	String hint;
	for (const List<StringName>::Element *E = variables.front(); E; E = E->next()) {
		if (E != variables.front())
			hint += ",";
		hint += String(E->get());
	}
	p_property.hint = PROPERTY_HINT_ENUM;
	p_property.hint_string = hint;
}

void fail_variable(Variant::CallError &r_error, String &r_error_str, const char *p_text, const StringName &p_variable) {
	r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
	r_error_str = RTR(p_text) + "'" + String(p_variable) + "'";
}

} // namespace

PropertyInfo VisualScriptVariableGet::get_output_value_port_info(int) const {
	return variable_port(this, variable, "value");
}

void VisualScriptVariableGet::set_variable(const StringName &p_name) {
	if (variable == p_name)
		return;
	variable = p_name;
	ports_changed_notify();
}

void VisualScriptVariableGet::_validate_property(PropertyInfo &p_property) const {
	variable_name_hint(this, p_property);
}

VisualScriptNodeInstance *VisualScriptVariableGet::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceVariableGet *instance = memnew(VisualScriptNodeInstanceVariableGet);
	instance->node = this;
	instance->instance = p_instance;
	instance->variable = variable;
	return instance;
}

void VisualScriptVariableGet::_bind_methods() {
	ObjectTypeDB::bind_method("set_variable", &VisualScriptVariableGet::set_variable);
	ObjectTypeDB::bind_method("get_variable", &VisualScriptVariableGet::get_variable);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "variable/name"), "set_variable", "get_variable");
}

PropertyInfo VisualScriptVariableSet::get_input_value_port_info(int) const {
	return variable_port(this, variable, "set");
}

void VisualScriptVariableSet::set_variable(const StringName &p_name) {
	if (variable == p_name)
		return;
	variable = p_name;
	ports_changed_notify();
}

void VisualScriptVariableSet::_validate_property(PropertyInfo &p_property) const {
	variable_name_hint(this, p_property);
}

VisualScriptNodeInstance *VisualScriptVariableSet::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceVariableSet *instance = memnew(VisualScriptNodeInstanceVariableSet);
	instance->node = this;
	instance->instance = p_instance;
	instance->variable = variable;
	return instance;
}

void VisualScriptVariableSet::_bind_methods() {
	ObjectTypeDB::bind_method("set_variable", &VisualScriptVariableSet::set_variable);
	ObjectTypeDB::bind_method("get_variable", &VisualScriptVariableSet::get_variable);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "variable/name"), "set_variable", "get_variable");
}

int VisualScriptNodeInstanceVariableGet::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_inputs;
	(void)p_start_mode;
	(void)p_working_mem;
	if (!instance->get(variable, *p_outputs[0]))
		fail_variable(r_error, r_error_str, "VariableGet not found in script: ", variable);
	return 0;
}

int VisualScriptNodeInstanceVariableSet::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_outputs;
	(void)p_start_mode;
	(void)p_working_mem;
	if (!instance->set(variable, *p_inputs[0]))
		fail_variable(r_error, r_error_str, "VariableSet not found in script: ", variable);
	return 0;
}
