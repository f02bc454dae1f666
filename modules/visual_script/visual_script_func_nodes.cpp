/* The call, property and signal node kinds and their instances. */
#include "modules/visual_script/visual_script_func_nodes.h"

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"

namespace {

// The node steps below report a failure with this one error code, also for missing nodes or
// properties, so the text is what tells the cases apart.
void fail_method(Variant::CallError &r_error, String &r_error_str, const String &p_text) {
	r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
	r_error_str = p_text;
}

/* The type names 0..28, comma-joined: the basic-type enumeration hint. */
String type_names_hint() {
	// The position of a name in the list is its Variant::Type value, because an enum property
	// stores the chosen position as its integer. Skipping or reordering a type would make stored
	// numbers name other types.
	String hint;
	for (int i = 0; i < Variant::VARIANT_MAX; i++) {
		if (i > 0)
			hint += ",";
		hint += Variant::get_type_name(Variant::Type(i));
	}
	return hint;
}

/* One entry per extension of every registered language, each prefix + ext. */
String script_extensions_hint(const String &p_prefix) {
	// Asks the languages registered at the time of the call. The nodes call it while binding their
	// properties, so a language registered after that is absent from their file hints. An
	// extension "gd" with prefix "*." gives "*.gd".
	String hint;
	for (int i = 0; i < ScriptServer::get_language_count(); i++) {
		List<String> extensions;
		ScriptServer::get_language(i)->get_recognized_extensions(&extensions);
		for (const List<String>::Element *E = extensions.front(); E; E = E->next()) {
			if (!hint.empty())
				hint += ",";
			hint += p_prefix + E->get();
		}
	}
	return hint;
}

/* The script the resource cache holds under p_path, or null. */
Ref<Script> cached_script(const String &p_path) {
	// Looks in the cache without loading anything: a script that exists on disk but is not loaded
	// yet counts as missing, and callers must cope with null.
	if (p_path.empty() || !ResourceCache::has(p_path))
		return Ref<Script>();
	Ref<Resource> res = ResourceCache::get(p_path);
	// A cached resource of another kind fails the cast and also ends up as a null reference.
	return Ref<Script>(res.ptr() ? res->cast_to<Script>() : nullptr);
}

// Returns null both for an unknown name and while Globals does not exist yet, so callers test one
// result for both.
Object *singleton_object(const StringName &p_name) {
	Globals *globals = Globals::get_singleton();
	if (!globals || !globals->has_singleton(p_name))
		return nullptr;
	return globals->get_singleton_object(p_name);
}

// Null when the instance has no owner or the owner is not a Node. The node path modes need a Node
// to resolve their path from and turn null into an error.
Node *owner_node(VisualScriptInstance *p_instance) {
	Object *owner = p_instance->get_owner_object();
	return owner ? owner->cast_to<Node>() : nullptr;
}

} // namespace

/* The function call node. */

StringName VisualScriptFunctionCall::_get_base_type() const {
	// In self mode the script's own base class wins over the stored one, which may be out of date.
	// Without a script the stored base_type is the fallback.
	if (call_mode == CALL_MODE_SELF) {
		Ref<VisualScript> script = get_visual_script();
		if (script.is_valid())
			return script->get_instance_base_type();
	}
	return base_type;
}

// The two "to ID" modes take the receiving peer as one extra input, placed before the method's
// arguments. Port counts, port infos and remote_call all rely on that position.
int VisualScriptFunctionCall::_peer_port_count() const {
	return (rpc_call_mode == RPC_CALL_MODE_RELIABLE_TO_ID || rpc_call_mode == RPC_CALL_MODE_UNRELIABLE_TO_ID) ? 1 : 0;
}

// Prefers the class's live method over the cache, which serves script methods and classes not
// known here. A vararg method counts 10 extra slots: 2 fixed arguments give 12.
// _update_method_cache uses the same 10, so the two must change together.
int VisualScriptFunctionCall::_method_argument_count() const {
	MethodBind *mb = ObjectTypeDB::get_method(_get_base_type(), function);
	if (mb)
		return mb->get_argument_count() + (mb->is_vararg() ? 10 : 0);
	return method_cache.arguments.size();
}

// Finds the class and script the mode points at, then describes the function from the class method
// or else from the script. If neither knows the function, the old cache and default count stay, so
// a node read from a file keeps its ports.
void VisualScriptFunctionCall::_update_method_cache() {
	StringName type;
	Ref<Script> script;
	switch (call_mode) {
		case CALL_MODE_SELF: {
			Ref<VisualScript> vs = get_visual_script();
			if (vs.is_valid()) {
				type = vs->get_instance_base_type();
				// Kept in step so that _get_base_type still has a usable class when the node is
				// not attached to a script.
				base_type = type;
				script = vs;
			}
		} break;
		// A singleton's class and script are read from the live object. If it is not registered,
		// both stay empty and the lookups below find nothing.
		case CALL_MODE_SINGLETON: {
			Object *obj = singleton_object(singleton);
			if (obj) {
				type = obj->get_type();
				script = obj->get_script();
			}
		} break;
		case CALL_MODE_INSTANCE:
			type = base_type;
			if (!base_script.empty()) {
				script = cached_script(base_script);
				// The named script is not loaded, so its methods cannot be read. Leaving now
				// preserves the stored cache instead of overwriting it from the class alone.
				if (script.is_null())
					return;
			}
			break;
		default:
			break;
	}

	MethodBind *mb = ObjectTypeDB::get_method(type, function);
	if (mb) {
		// Starts with every defaulted argument left out, so their ports are hidden until the user
		// lowers the count.
		use_default_args = mb->get_default_argument_count();
		// Cleared first, because arguments are appended and flags are or-ed in; otherwise the
		// previous function's entries would pile up.
		method_cache = MethodInfo();
		for (int i = 0; i < mb->get_argument_count(); i++)
			method_cache.arguments.push_back(PropertyInfo(Variant::NIL, ""));
		if (mb->is_const())
			method_cache.flags |= METHOD_FLAG_CONST;
		if (mb->is_vararg()) {
			// Each spare slot is also counted as defaulted, so none shows up at first. With 2
			// fixed arguments, 1 of them defaulted, use_default_args becomes 11 and of 12 slots 1
			// port remains.
			for (int i = 0; i < 10; i++) {
				method_cache.arguments.push_back(PropertyInfo(Variant::NIL, "arg" + itos(i)));
				use_default_args++;
			}
		}
	} else if (script.is_valid() && script->has_method(function)) {
		// Reached when the class has no such method, so a class method hides a script method of
		// the same name.
		method_cache = script->get_method_info(function);
		use_default_args = method_cache.default_arguments.size();
	}
}

// Const methods and calls on plain values take no part in the flow: they have no sequence ports
// and serve as data sources. The const flag comes from method_cache, so a changed cache can change
// the ports.
int VisualScriptFunctionCall::get_output_sequence_port_count() const {
	if ((method_cache.flags & METHOD_FLAG_CONST) || call_mode == CALL_MODE_BASIC_TYPE)
		return 0;
	return 1;
}

// Tied to the output count so that the node has both sequence ports or neither.
bool VisualScriptFunctionCall::has_input_sequence_port() const {
	return get_output_sequence_port_count() > 0;
}

// The order of the ports is base value, peer id, then arguments. step() and
// get_input_value_port_info depend on the same order.
int VisualScriptFunctionCall::get_input_value_port_count() const {
	if (call_mode == CALL_MODE_BASIC_TYPE)
		return Variant::get_method_argument_names(basic_type, function).size() + 1 + _peer_port_count();
	int arguments = _method_argument_count();
	// Whatever a script or a file stored, the default-argument count only
	// ever removes ports the method has.
	int defaulted = CLAMP(use_default_args, 0, arguments);
	// Example: 3 arguments with 1 defaulted, in instance mode and reliable to ID, give 3 - 1 + 1 +
	// 1 = 4 ports.
	return arguments - defaulted + (call_mode == CALL_MODE_INSTANCE ? 1 : 0) + _peer_port_count();
}

int VisualScriptFunctionCall::get_output_value_port_count() const {
	int count;
	if (call_mode == CALL_MODE_BASIC_TYPE) {
		bool returns = false;
		Variant::get_method_return_type(basic_type, function, &returns);
		count = returns ? 1 : 0;
	} else {
		// A method the class does not know, such as one declared in a script, is given a return
		// port, since nothing here shows that it returns no value.
		MethodBind *mb = ObjectTypeDB::get_method(_get_base_type(), function);
		count = mb ? (mb->has_return() ? 1 : 0) : 1;
	}
	// Instance mode adds an output that hands the object on. It is port 0, which moves the return
	// value to port 1.
	return count + (call_mode == CALL_MODE_INSTANCE ? 1 : 0);
}

// Strips the leading ports one kind at a time, lowering the index as it goes. In instance mode
// with a peer id, 0 is the instance, 1 the peer id, and 2 onward the arguments, which are answered
// without name or type.
PropertyInfo VisualScriptFunctionCall::get_input_value_port_info(int p_idx) const {
	if (call_mode == CALL_MODE_INSTANCE || call_mode == CALL_MODE_BASIC_TYPE) {
		if (p_idx == 0) {
			if (call_mode == CALL_MODE_INSTANCE)
				return PropertyInfo(Variant::OBJECT, "instance");
			return PropertyInfo(basic_type, Variant::get_type_name(basic_type).to_lower());
		}
		p_idx--;
	}
	if (_peer_port_count()) {
		if (p_idx == 0)
			return PropertyInfo(Variant::INT, "peer_id");
		p_idx--;
	}
	return PropertyInfo();
}

PropertyInfo VisualScriptFunctionCall::get_output_value_port_info(int) const {
	return PropertyInfo();
}

String VisualScriptFunctionCall::get_caption() const {
	// Indexed by call_mode, so the order must follow the enum. set_call_mode refuses values beyond
	// CALL_MODE_SINGLETON, which keeps the index inside the five entries.
	static const char *captions[] = { "CallSelf", "CallNode", "CallInstance", "CallBasic", "CallSingleton" };
	String caption = captions[call_mode];
	if (rpc_call_mode != RPC_CALL_MODE_DISABLED)
		caption += " (RPC)";
	return caption;
}

String VisualScriptFunctionCall::get_text() const {
	switch (call_mode) {
		case CALL_MODE_SELF:
			return "  " + String(function) + "()";
		case CALL_MODE_NODE_PATH:
			return " [" + String(base_path.simplified()) + "]." + String(function) + "()";
		case CALL_MODE_BASIC_TYPE:
			return Variant::get_type_name(basic_type) + "." + String(function) + "()";
		case CALL_MODE_SINGLETON:
			return String(singleton) + ":" + String(function) + "()";
		default:
			return "  " + String(base_type) + "." + String(function) + "()";
	}
}

// Output 0 in instance mode is the input object passed through, so the guess for it is the guess
// for input 0. That input exists, because instance mode adds one to the input count.
VisualScriptNode::TypeGuess VisualScriptFunctionCall::guess_output_type(TypeGuess *p_inputs, int p_output) const {
	if (call_mode == CALL_MODE_INSTANCE && p_output == 0)
		return p_inputs[0];
	return VisualScriptNode::guess_output_type(p_inputs, p_output);
}

void VisualScriptFunctionCall::set_call_mode(CallMode p_mode) {
	// Scripts and files can hand over any integer. Out-of-range modes are refused here because the
	// mode later indexes the captions.
	ERR_FAIL_INDEX(int(p_mode), int(CALL_MODE_SINGLETON) + 1);
	if (call_mode == p_mode)
		return;
	call_mode = p_mode;
	ports_changed_notify();
}

void VisualScriptFunctionCall::set_base_type(const StringName &p_type) {
	if (base_type == p_type)
		return;
	base_type = p_type;
	ports_changed_notify();
}

void VisualScriptFunctionCall::set_base_script(const String &p_path) {
	if (base_script == p_path)
		return;
	base_script = p_path;
	ports_changed_notify();
}

void VisualScriptFunctionCall::set_basic_type(Variant::Type p_type) {
	ERR_FAIL_INDEX(int(p_type), int(Variant::VARIANT_MAX));
	if (basic_type == p_type)
		return;
	basic_type = p_type;
	ports_changed_notify();
}

void VisualScriptFunctionCall::set_base_path(const NodePath &p_path) {
	if (base_path == p_path)
		return;
	base_path = p_path;
	ports_changed_notify();
}

// Choosing another function recomputes use_default_args, which drops a count set earlier. Set the
// call mode and the base first, as the lookup reads them.
void VisualScriptFunctionCall::set_function(const StringName &p_function) {
	if (function == p_function)
		return;
	function = p_function;
	// Methods of plain values are not in ObjectTypeDB, so their defaults come from Variant itself
	// and method_cache is left alone.
	if (call_mode == CALL_MODE_BASIC_TYPE)
		use_default_args = Variant::get_method_default_arguments(basic_type, function).size();
	else
		_update_method_cache();
	ports_changed_notify();
}

void VisualScriptFunctionCall::set_use_default_args(int p_amount) {
	if (use_default_args == p_amount)
		return;
	use_default_args = p_amount;
	ports_changed_notify();
}

void VisualScriptFunctionCall::set_rpc_call_mode(RPCCallMode p_mode) {
	if (rpc_call_mode == p_mode)
		return;
	rpc_call_mode = p_mode;
	ports_changed_notify();
}

void VisualScriptFunctionCall::set_singleton(const StringName &p_name) {
	if (singleton == p_name)
		return;
	singleton = p_name;
	Object *obj = singleton_object(singleton);
	// Lets _get_base_type find the singleton's methods. For an unregistered name the previous
	// base_type stays.
	if (obj)
		base_type = obj->get_type();
	ports_changed_notify();
}

// Restores what _get_argument_cache stored. It gives the node its argument count and const flag
// when the method's class or script is not available. No port change is announced.
void VisualScriptFunctionCall::_set_argument_cache(const Dictionary &p_cache) {
	method_cache = MethodInfo::from_dict(p_cache);
}

Dictionary VisualScriptFunctionCall::_get_argument_cache() const {
	// Goes through MethodInfo's conversion to Dictionary, the counterpart of from_dict above.
	return method_cache;
}

// Hides the settings the current mode does not use and gives the function picker the right place
// to look for methods. It reads the mode on each call, so the answer changes with set_call_mode.
void VisualScriptFunctionCall::_validate_property(PropertyInfo &p_property) const {
	const String &name = p_property.name;
	if (name == "function/base_type") {
		// Hidden from the editor but still stored, unlike the settings below that get usage 0:
		// other modes keep reading base_type for their lookups and hints.
		if (call_mode != CALL_MODE_INSTANCE)
			p_property.usage = PROPERTY_USAGE_NOEDITOR;
	} else if (name == "function/base_script") {
		if (call_mode != CALL_MODE_INSTANCE)
			p_property.usage = 0;
	} else if (name == "function/basic_type") {
		if (call_mode != CALL_MODE_BASIC_TYPE)
			p_property.usage = 0;
	} else if (name == "function/singleton") {
		if (call_mode == CALL_MODE_SINGLETON) {
			List<Globals::Singleton> singletons;
			if (Globals::get_singleton())
				Globals::get_singleton()->get_singletons(&singletons);
			String hint;
			for (const List<Globals::Singleton>::Element *E = singletons.front(); E; E = E->next()) {
				if (!hint.empty())
					hint += ",";
				hint += String(E->get().name);
			}
			p_property.hint = PROPERTY_HINT_ENUM;
			p_property.hint_string = hint;
		} else {
			p_property.usage = 0;
		}
	} else if (name == "function/node_path") {
		if (call_mode != CALL_MODE_NODE_PATH)
			p_property.usage = 0;
	} else if (name == "function/function") {
		switch (call_mode) {
			case CALL_MODE_BASIC_TYPE:
				p_property.hint = PROPERTY_HINT_METHOD_OF_VALUE_TYPE;
				p_property.hint_string = Variant::get_type_name(basic_type);
				break;
			// Without a script the property keeps its plain string form, as there is no object to
			// list methods from.
			case CALL_MODE_SELF: {
				Ref<VisualScript> vs = get_visual_script();
				if (vs.is_valid()) {
					p_property.hint = PROPERTY_HINT_METHOD_OF_SCRIPT_OBJECT;
					p_property.hint_string = itos(vs->get_instance_ID());
				}
			} break;
			case CALL_MODE_SINGLETON: {
				Object *obj = singleton_object(singleton);
				if (obj) {
					p_property.hint = PROPERTY_HINT_METHOD_OF_OBJECT;
					p_property.hint_string = itos(obj->get_instance_ID());
				} else {
					// The singleton may be absent where the node is edited. Its class, remembered
					// in base_type, then still gives a method list.
					p_property.hint = PROPERTY_HINT_METHOD_OF_CLASS;
					p_property.hint_string = base_type;
				}
			} break;
			case CALL_MODE_INSTANCE: {
				p_property.hint = PROPERTY_HINT_METHOD_OF_CLASS;
				p_property.hint_string = base_type;
				// The class hint set above is the fallback. A loaded script replaces it, since it
				// can list its own methods as well.
				Ref<Script> script = cached_script(base_script);
				if (script.is_valid()) {
					p_property.hint = PROPERTY_HINT_METHOD_OF_SCRIPT_OBJECT;
					p_property.hint_string = itos(script->get_instance_ID());
				}
			} break;
			case CALL_MODE_NODE_PATH:
				p_property.hint = PROPERTY_HINT_METHOD_OF_CLASS;
				p_property.hint_string = base_type;
				break;
		}
	} else if (name == "function/use_default_args") {
		p_property.hint = PROPERTY_HINT_RANGE;
		int defaults = 0;
		bool known = true;
		if (call_mode == CALL_MODE_BASIC_TYPE) {
			defaults = Variant::get_method_default_arguments(basic_type, function).size();
		} else {
			MethodBind *mb = ObjectTypeDB::get_method(_get_base_type(), function);
			if (mb)
				defaults = mb->get_default_argument_count();
			else
				known = false;
		}
		// The upper bound is the number of defaults, so 2 defaulted arguments give "0,2,1". With
		// no defaults, or with a method the class does not know, there is nothing to choose and
		// the property is hidden.
		p_property.hint_string = "0," + itos(defaults) + ",1";
		if (defaults == 0 || !known)
			p_property.usage = 0;
	} else if (name == "rpc/call_mode") {
		if (call_mode == CALL_MODE_BASIC_TYPE)
			p_property.usage = 0;
	}
}

VisualScriptNodeInstance *VisualScriptFunctionCall::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceFunctionCall *instance = memnew(VisualScriptNodeInstanceFunctionCall);
	instance->call_mode = call_mode;
	instance->base_path = base_path;
	instance->function = function;
	instance->singleton = singleton;
	instance->rpc_call_mode = rpc_call_mode;
	instance->validate = validate;
	// In these two modes input 0 is the value to call on and not an argument.
	bool based = call_mode == CALL_MODE_INSTANCE || call_mode == CALL_MODE_BASIC_TYPE;
	// Includes the peer id port where there is one. The 4 ports of an instance call with peer id
	// and 2 visible arguments give 3 here: the id and both arguments.
	instance->argument_count = get_input_value_port_count() - (based ? 1 : 0);
	// The pass-through output of instance mode is taken off first, so the flag speaks of the
	// return value alone.
	instance->has_return_port = get_output_value_port_count() - (call_mode == CALL_MODE_INSTANCE ? 1 : 0) > 0;
	instance->node = this;
	instance->instance = p_instance;
	return instance;
}

void VisualScriptFunctionCall::_bind_methods() {
	ObjectTypeDB::bind_method("set_base_type", &VisualScriptFunctionCall::set_base_type);
	ObjectTypeDB::bind_method("get_base_type", &VisualScriptFunctionCall::get_base_type);
	ObjectTypeDB::bind_method("set_base_script", &VisualScriptFunctionCall::set_base_script);
	ObjectTypeDB::bind_method("get_base_script", &VisualScriptFunctionCall::get_base_script);
	ObjectTypeDB::bind_method("set_basic_type", &VisualScriptFunctionCall::set_basic_type);
	ObjectTypeDB::bind_method("get_basic_type", &VisualScriptFunctionCall::get_basic_type);
	ObjectTypeDB::bind_method("set_singleton", &VisualScriptFunctionCall::set_singleton);
	ObjectTypeDB::bind_method("get_singleton", &VisualScriptFunctionCall::get_singleton);
	ObjectTypeDB::bind_method("set_function", &VisualScriptFunctionCall::set_function);
	ObjectTypeDB::bind_method("get_function", &VisualScriptFunctionCall::get_function);
	ObjectTypeDB::bind_method("set_call_mode", &VisualScriptFunctionCall::set_call_mode);
	ObjectTypeDB::bind_method("get_call_mode", &VisualScriptFunctionCall::get_call_mode);
	ObjectTypeDB::bind_method("set_base_path", &VisualScriptFunctionCall::set_base_path);
	ObjectTypeDB::bind_method("get_base_path", &VisualScriptFunctionCall::get_base_path);
	ObjectTypeDB::bind_method("set_use_default_args", &VisualScriptFunctionCall::set_use_default_args);
	ObjectTypeDB::bind_method("get_use_default_args", &VisualScriptFunctionCall::get_use_default_args);
	ObjectTypeDB::bind_method("_set_argument_cache", &VisualScriptFunctionCall::_set_argument_cache);
	ObjectTypeDB::bind_method("_get_argument_cache", &VisualScriptFunctionCall::_get_argument_cache);
	ObjectTypeDB::bind_method("set_rpc_call_mode", &VisualScriptFunctionCall::set_rpc_call_mode);
	ObjectTypeDB::bind_method("get_rpc_call_mode", &VisualScriptFunctionCall::get_rpc_call_mode);
	ObjectTypeDB::bind_method("set_validate", &VisualScriptFunctionCall::set_validate);
	ObjectTypeDB::bind_method("get_validate", &VisualScriptFunctionCall::get_validate);

	const StringName type = get_type_static();
	// The hint names stand in enum order, because the chosen position is the integer handed to
	// set_call_mode: "Self" is 0 and "Singleton" is 4.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "function/call_mode", PROPERTY_HINT_ENUM, "Self,Node Path,Instance,Basic Type,Singleton"), "set_call_mode", "get_call_mode");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::STRING, "function/base_type", PROPERTY_HINT_TYPE_NAME, "Object"), "set_base_type", "get_base_type");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::STRING, "function/base_script", PROPERTY_HINT_FILE, script_extensions_hint("*.")), "set_base_script", "get_base_script");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::STRING, "function/singleton"), "set_singleton", "get_singleton");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "function/basic_type", PROPERTY_HINT_ENUM, type_names_hint()), "set_basic_type", "get_basic_type");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::NODE_PATH, "function/node_path", PROPERTY_HINT_NODE_PATH), "set_base_path", "get_base_path");
	// Stored but kept out of the editor: it is derived data, needed when the method cannot be
	// looked up at load time.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::DICTIONARY, "function/argument_cache", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_argument_cache", "_get_argument_cache");
	// Listed after the mode, the bases and the cache, and before use_default_args. When values are
	// applied in this order, set_function sees its base and the stored default count is set after
	// the one it computes.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::STRING, "function/function"), "set_function", "get_function");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "function/use_default_args"), "set_use_default_args", "get_use_default_args");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "function/validate"), "set_validate", "get_validate");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "rpc/call_mode", PROPERTY_HINT_ENUM, "Disabled,Reliable,Unreliable,ReliableToID,UnreliableToID"), "set_rpc_call_mode", "get_rpc_call_mode");

	BIND_CONSTANT(CALL_MODE_SELF);
	BIND_CONSTANT(CALL_MODE_NODE_PATH);
	BIND_CONSTANT(CALL_MODE_INSTANCE);
	BIND_CONSTANT(CALL_MODE_BASIC_TYPE);
}

// Sends the call to other peers and gets nothing back, neither a return value nor an error. p_args
// starts at the peer id in the "to ID" modes and at the first argument otherwise.
void VisualScriptNodeInstanceFunctionCall::remote_call(Node *p_node, const Variant **p_args, int p_argcount) {
	switch (rpc_call_mode) {
		case VisualScriptFunctionCall::RPC_CALL_MODE_RELIABLE:
		case VisualScriptFunctionCall::RPC_CALL_MODE_UNRELIABLE:
			// Peer 0 is the engine's broadcast target. The second argument is true for the
			// unreliable mode.
			p_node->rpcp(0, rpc_call_mode == VisualScriptFunctionCall::RPC_CALL_MODE_UNRELIABLE, function, p_args, p_argcount);
			break;
		case VisualScriptFunctionCall::RPC_CALL_MODE_RELIABLE_TO_ID:
		case VisualScriptFunctionCall::RPC_CALL_MODE_UNRELIABLE_TO_ID:
			// Without the peer id there is no receiver, so nothing is sent. Otherwise the id is
			// split off: 3 inputs become a target and 2 arguments.
			if (p_argcount < 1)
				return;
			p_node->rpcp(int(*p_args[0]), rpc_call_mode == VisualScriptFunctionCall::RPC_CALL_MODE_UNRELIABLE_TO_ID, function, p_args + 1, p_argcount - 1);
			break;
		default:
			break;
	}
}

// First settles which object to call, then makes the local or remote call in one shared tail.
// Instance and basic-type calls finish inside the switch, because their base arrives as input 0
// and shifts the arguments. The result 0 names output port 0.
int VisualScriptNodeInstanceFunctionCall::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_start_mode;
	(void)p_working_mem;
	const bool remote = rpc_call_mode != VisualScriptFunctionCall::RPC_CALL_MODE_DISABLED;
	Object *target = nullptr;

	switch (call_mode) {
		case VisualScriptFunctionCall::CALL_MODE_SELF:
			// May be null when there is no owner. The tail then skips the call without an error.
			target = instance->get_owner_object();
			break;
		case VisualScriptFunctionCall::CALL_MODE_NODE_PATH: {
			Node *base = owner_node(instance);
			if (!base) {
				fail_method(r_error, r_error_str, "Base object is not a Node!");
				return 0;
			}
			target = base->get_node(base_path);
			if (!target) {
				// A missing target is no failed call: validate does not erase it.
				fail_method(r_error, r_error_str, "Node not found at path: " + String(base_path));
				return 0;
			}
		} break;
		case VisualScriptFunctionCall::CALL_MODE_INSTANCE:
		case VisualScriptFunctionCall::CALL_MODE_BASIC_TYPE: {
			// The inputs are const, so the call works on a copy. A copied object Variant still
			// refers to the same object.
			Variant value = *p_inputs[0];
			if (remote) {
				Object *obj = value;
				// A remote call needs a Node to send through. Any other base is passed over
				// without an error.
				Node *node = obj ? obj->cast_to<Node>() : nullptr;
				if (node)
					remote_call(node, p_inputs + 1, argument_count);
			} else {
				// Arguments start at input 1. The return value goes to output 1 in instance mode,
				// where output 0 hands the object on, and to output 0 for basic types.
				Variant ret = value.call(function, p_inputs + 1, argument_count, r_error);
				if (has_return_port)
					*p_outputs[call_mode == VisualScriptFunctionCall::CALL_MODE_INSTANCE ? 1 : 0] = ret;
			}
			if (call_mode == VisualScriptFunctionCall::CALL_MODE_INSTANCE)
				*p_outputs[0] = *p_inputs[0];
		}
			// Repeats the error reset of the shared tail, since this branch returns before
			// reaching it.
			if (!validate) {
				r_error.error = Variant::CallError::CALL_OK;
				r_error_str = String();
			}
			return 0;
		case VisualScriptFunctionCall::CALL_MODE_SINGLETON:
			target = singleton_object(singleton);
			// Like a missing node, an unknown singleton returns before the reset below, so the
			// error stands even with validate off.
			if (!target) {
				fail_method(r_error, r_error_str, "Invalid singleton name: '" + String(singleton) + "'");
				return 0;
			}
			break;
		default:
			return 0;
	}

	if (target) {
		// The remote branch writes no output: a return port keeps whatever value it had.
		if (remote) {
			Node *node = target->cast_to<Node>();
			if (node)
				remote_call(node, p_inputs, argument_count);
		} else {
			Variant ret = target->call(function, p_inputs, argument_count, r_error);
			if (has_return_port)
				*p_outputs[0] = ret;
		}
	}
	// With validate off, a call that failed, for example through a wrong argument, is not reported
	// and the flow goes on at port 0.
	if (!validate) {
		r_error.error = Variant::CallError::CALL_OK;
		r_error_str = String();
	}
	return 0;
}

/* What the property nodes share. */

const char *const VisualScriptPropertyBase::event_type_names[InputEvent::TYPE_MAX] = {
	"None",
	"Key",
	"MouseMotion",
	"MouseButton",
	"JoystickMotion",
	"JoystickButton",
	"ScreenTouch",
	"ScreenDrag",
	"Action",
};

// Follows the script's base class in self mode. In other modes base_type is the user's own choice
// and must not be overwritten; without a script the last known class stays.
void VisualScriptPropertyBase::_update_base_type() {
	if (call_mode != CALL_MODE_SELF)
		return;
	Ref<VisualScript> script = get_visual_script();
	if (script.is_valid())
		base_type = script->get_instance_base_type();
}

// Builds a default value of the chosen type so that its members can be listed.
Variant VisualScriptPropertyBase::_sample_value() const {
	// The members of an input event depend on its kind: a key event has other fields than a mouse
	// motion. The sample therefore has to carry event_type.
	if (basic_type == Variant::INPUT_EVENT) {
		InputEvent ev;
		ev.type = event_type;
		return ev;
	}
	Variant::CallError ce;
	return Variant::construct(basic_type, nullptr, 0, ce);
}

// Answers false in one case: instance mode names a script that is not loaded. Callers then keep
// their stored type. True does not mean that something was found, as node path mode leaves both
// results empty.
bool VisualScriptPropertyBase::_class_and_script(StringName &r_class, Ref<Script> &r_script) const {
	if (call_mode == CALL_MODE_SELF) {
		Ref<VisualScript> vs = get_visual_script();
		if (vs.is_valid()) {
			r_class = vs->get_instance_base_type();
			r_script = vs;
		}
	} else if (call_mode == CALL_MODE_INSTANCE) {
		r_class = base_type;
		if (!base_script.empty()) {
			r_script = cached_script(base_script);
			if (r_script.is_null())
				return false;
		}
	}
	return true;
}

// Hides what the current mode does not use and points the property picker at the value type,
// script or class to list.
void VisualScriptPropertyBase::_validate_property(PropertyInfo &p_property) const {
	const String &name = p_property.name;
	if (name == "property/base_type") {
		// Still stored while hidden, because node path mode takes its property list from
		// base_type.
		if (call_mode != CALL_MODE_INSTANCE)
			p_property.usage = PROPERTY_USAGE_NOEDITOR;
	} else if (name == "property/base_script") {
		if (call_mode != CALL_MODE_INSTANCE)
			p_property.usage = 0;
	} else if (name == "property/basic_type") {
		if (call_mode != CALL_MODE_BASIC_TYPE)
			p_property.usage = 0;
	} else if (name == "property/event_type") {
		// Matters just for input events, so both the mode and the basic type have to fit.
		if (call_mode != CALL_MODE_BASIC_TYPE || basic_type != Variant::INPUT_EVENT)
			p_property.usage = 0;
	} else if (name == "property/node_path") {
		if (call_mode != CALL_MODE_NODE_PATH)
			p_property.usage = 0;
	} else if (name == "property/property") {
		switch (call_mode) {
			case CALL_MODE_BASIC_TYPE:
				p_property.hint = PROPERTY_HINT_PROPERTY_OF_VALUE_TYPE;
				p_property.hint_string = Variant::get_type_name(basic_type);
				break;
			case CALL_MODE_SELF: {
				Ref<VisualScript> vs = get_visual_script();
				if (vs.is_valid()) {
					p_property.hint = PROPERTY_HINT_PROPERTY_OF_SCRIPT_OBJECT;
					p_property.hint_string = itos(vs->get_instance_ID());
				}
			} break;
			case CALL_MODE_INSTANCE: {
				p_property.hint = PROPERTY_HINT_PROPERTY_OF_CLASS;
				p_property.hint_string = base_type;
				// The class hint above stands unless the script is loaded and can list its own
				// properties.
				Ref<Script> script = cached_script(base_script);
				if (script.is_valid()) {
					p_property.hint = PROPERTY_HINT_PROPERTY_OF_SCRIPT_OBJECT;
					p_property.hint_string = itos(script->get_instance_ID());
				}
			} break;
			case CALL_MODE_NODE_PATH:
				p_property.hint = PROPERTY_HINT_PROPERTY_OF_CLASS;
				p_property.hint_string = base_type;
				break;
		}
	}
}

String VisualScriptPropertyBase::get_text() const {
	switch (call_mode) {
		case CALL_MODE_SELF:
			return property;
		case CALL_MODE_NODE_PATH:
			return String(base_path) + ":" + String(property);
		case CALL_MODE_INSTANCE:
			return String(base_type) + ":" + String(property);
		case CALL_MODE_BASIC_TYPE:
			return Variant::get_type_name(basic_type) + "." + String(property);
	}
	return String();
}

void VisualScriptPropertyBase::set_call_mode(CallMode p_mode) {
	// The last valid mode is the basic type; unlike function calls, there is no singleton mode
	// here. The subclasses index their captions with this value.
	ERR_FAIL_INDEX(int(p_mode), int(CALL_MODE_BASIC_TYPE) + 1);
	if (call_mode == p_mode)
		return;
	call_mode = p_mode;
	// Done before the notification, so that whoever reacts to it already reads the right class.
	_update_base_type();
	ports_changed_notify();
}

void VisualScriptPropertyBase::set_base_type(const StringName &p_type) {
	if (base_type == p_type)
		return;
	base_type = p_type;
	ports_changed_notify();
}

void VisualScriptPropertyBase::set_base_script(const String &p_path) {
	if (base_script == p_path)
		return;
	base_script = p_path;
	ports_changed_notify();
}

void VisualScriptPropertyBase::set_basic_type(Variant::Type p_type) {
	ERR_FAIL_INDEX(int(p_type), int(Variant::VARIANT_MAX));
	if (basic_type == p_type)
		return;
	basic_type = p_type;
	ports_changed_notify();
}

void VisualScriptPropertyBase::set_event_type(int p_type) {
	ERR_FAIL_INDEX(p_type, int(InputEvent::TYPE_MAX));
	if (event_type == p_type)
		return;
	event_type = InputEvent::Type(p_type);
	// Another event kind has other members, so the cached type of the property may no longer hold.
	// In the other modes the event type plays no part.
	if (call_mode == CALL_MODE_BASIC_TYPE)
		_update_cache();
	_update_base_type();
	ports_changed_notify();
}

void VisualScriptPropertyBase::set_base_path(const NodePath &p_path) {
	if (base_path == p_path)
		return;
	base_path = p_path;
	_update_base_type();
	ports_changed_notify();
}

void VisualScriptPropertyBase::set_property(const StringName &p_name) {
	if (property == p_name)
		return;
	// Has to be set before the cache update, which searches by this name. If nothing matches, the
	// type cached for the former property remains.
	property = p_name;
	_update_cache();
	ports_changed_notify();
}

// Registers the same methods and properties for both property nodes. What differs is passed in:
// the file filter, and the kind of value the type cache is stored as, a dictionary for set and an
// integer for get.
template <class T>
void VisualScriptPropertyBase::_bind_shared(const String &p_script_hint, Variant::Type p_cache_type) {
	// Taken as members of T, so each binding serves exactly its node kind.
	void (T::*set_base_type_m)(const StringName &) = &T::set_base_type;
	StringName (T::*get_base_type_m)() const = &T::get_base_type;
	void (T::*set_base_script_m)(const String &) = &T::set_base_script;
	String (T::*get_base_script_m)() const = &T::get_base_script;
	// Naming T picks up a version T declares itself: VisualScriptPropertySet has its own
	// set_basic_type, and that is the one bound for it.
	void (T::*set_basic_type_m)(Variant::Type) = &T::set_basic_type;
	Variant::Type (T::*get_basic_type_m)() const = &T::get_basic_type;
	void (T::*set_event_type_m)(int) = &T::set_event_type;
	int (T::*get_event_type_m)() const = &T::get_event_type;
	void (T::*set_property_m)(const StringName &) = &T::set_property;
	StringName (T::*get_property_m)() const = &T::get_property;
	void (T::*set_call_mode_m)(CallMode) = &T::set_call_mode;
	CallMode (T::*get_call_mode_m)() const = &T::get_call_mode;
	void (T::*set_base_path_m)(const NodePath &) = &T::set_base_path;
	NodePath (T::*get_base_path_m)() const = &T::get_base_path;

	ObjectTypeDB::bind_method("set_base_type", set_base_type_m);
	ObjectTypeDB::bind_method("get_base_type", get_base_type_m);
	ObjectTypeDB::bind_method("set_base_script", set_base_script_m);
	ObjectTypeDB::bind_method("get_base_script", get_base_script_m);
	ObjectTypeDB::bind_method("set_basic_type", set_basic_type_m);
	ObjectTypeDB::bind_method("get_basic_type", get_basic_type_m);
	// Taken straight from T and without a typed variable, because the cache has a different type
	// in each of the two node kinds.
	ObjectTypeDB::bind_method("_set_type_cache", &T::_set_type_cache);
	ObjectTypeDB::bind_method("_get_type_cache", &T::_get_type_cache);
	ObjectTypeDB::bind_method("set_event_type", set_event_type_m);
	ObjectTypeDB::bind_method("get_event_type", get_event_type_m);
	ObjectTypeDB::bind_method("set_property", set_property_m);
	ObjectTypeDB::bind_method("get_property", get_property_m);
	ObjectTypeDB::bind_method("set_call_mode", set_call_mode_m);
	ObjectTypeDB::bind_method("get_call_mode", get_call_mode_m);
	ObjectTypeDB::bind_method("set_base_path", set_base_path_m);
	ObjectTypeDB::bind_method("get_base_path", get_base_path_m);

	// Joined in enum order, so that the chosen position equals the InputEvent::Type that
	// set_event_type receives.
	String event_types;
	for (int i = 0; i < InputEvent::TYPE_MAX; i++) {
		if (i > 0)
			event_types += ",";
		event_types += event_type_names[i];
	}

	const StringName type = T::get_type_static();
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "property/set_mode", PROPERTY_HINT_ENUM, "Self,Node Path,Instance,Basic Type"), "set_call_mode", "get_call_mode");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::STRING, "property/base_type", PROPERTY_HINT_TYPE_NAME, "Object"), "set_base_type", "get_base_type");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::STRING, "property/base_script", PROPERTY_HINT_FILE, p_script_hint), "set_base_script", "get_base_script");
	// Stored but not shown: it keeps the port type known when the class or script cannot be asked.
	ObjectTypeDB::add_property(type, PropertyInfo(p_cache_type, "property/type_cache", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_type_cache", "_get_type_cache");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "property/basic_type", PROPERTY_HINT_ENUM, type_names_hint()), "set_basic_type", "get_basic_type");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "property/event_type", PROPERTY_HINT_ENUM, event_types), "set_event_type", "get_event_type");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::NODE_PATH, "property/node_path", PROPERTY_HINT_NODE_PATH), "set_base_path", "get_base_path");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::STRING, "property/property"), "set_property", "get_property");

	ObjectTypeDB::bind_integer_constant(type, "CALL_MODE_SELF", CALL_MODE_SELF);
	ObjectTypeDB::bind_integer_constant(type, "CALL_MODE_NODE_PATH", CALL_MODE_NODE_PATH);
	ObjectTypeDB::bind_integer_constant(type, "CALL_MODE_INSTANCE", CALL_MODE_INSTANCE);
}

/* The property set node. */

void VisualScriptPropertySet::_update_cache() {
	// The cache is refreshed in the editor alone. In a running project, or before a scene tree
	// exists, the type read from the file stays in force. Each link is tested for null, as nodes
	// can be set up early.
	MainLoop *loop = OS::get_singleton() ? OS::get_singleton()->get_main_loop() : nullptr;
	SceneTree *tree = loop ? loop->cast_to<SceneTree>() : nullptr;
	if (!tree || !tree->is_editor_hint())
		return;

	if (call_mode == CALL_MODE_BASIC_TYPE) {
		List<PropertyInfo> members;
		// Keeps the whole PropertyInfo of the member, hints included, so the input port can offer
		// the same choices as the property.
		_sample_value().get_property_list(&members);
		for (const List<PropertyInfo>::Element *E = members.front(); E; E = E->next()) {
			if (E->get().name == String(property)) {
				type_cache = E->get();
				return;
			}
		}
		return;
	}

	StringName type;
	Ref<Script> script;
	if (!_class_and_script(type, script))
		return;
	// Brings the stored class up to date along the way, so hints and text name the script's real
	// base.
	if (call_mode == CALL_MODE_SELF && script.is_valid())
		base_type = type;
	// The class is asked before the script, and the search below stops at the first match, so a
	// class property comes before a script variable of the same name.
	List<PropertyInfo> props;
	if (type != StringName())
		ObjectTypeDB::get_property_list(type, &props);
	if (script.is_valid())
		script->get_script_property_list(&props);
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name == String(property)) {
			type_cache = E->get();
			return;
		}
	}
}

// Also refreshes the base class before announcing the change. The cached property type stays until
// the property or event type is set.
void VisualScriptPropertySet::set_basic_type(Variant::Type p_type) {
	ERR_FAIL_INDEX(int(p_type), int(Variant::VARIANT_MAX));
	if (basic_type == p_type)
		return;
	basic_type = p_type;
	_update_base_type();
	ports_changed_notify();
}

// Instance and basic-type modes take the base as port 0 and the new value as port 1. The other two
// find their target themselves, so the value is port 0.
int VisualScriptPropertySet::get_input_value_port_count() const {
	return (call_mode == CALL_MODE_INSTANCE || call_mode == CALL_MODE_BASIC_TYPE) ? 2 : 1;
}

// The output hands the base on: the same object in instance mode, the changed copy in basic-type
// mode.
int VisualScriptPropertySet::get_output_value_port_count() const {
	return (call_mode == CALL_MODE_INSTANCE || call_mode == CALL_MODE_BASIC_TYPE) ? 1 : 0;
}

PropertyInfo VisualScriptPropertySet::get_input_value_port_info(int p_idx) const {
	if (call_mode == CALL_MODE_INSTANCE || call_mode == CALL_MODE_BASIC_TYPE) {
		if (p_idx == 0) {
			if (call_mode == CALL_MODE_INSTANCE)
				return PropertyInfo(Variant::OBJECT, "instance");
			return PropertyInfo(basic_type, Variant::get_type_name(basic_type).to_lower());
		}
	}
	// Reached for the value port in each mode. The copy keeps type and hints of the property,
	// while the name is fixed to "value" for display.
	PropertyInfo port = type_cache;
	port.name = "value";
	return port;
}

PropertyInfo VisualScriptPropertySet::get_output_value_port_info(int) const {
	if (call_mode == CALL_MODE_BASIC_TYPE)
		return PropertyInfo(basic_type, "out");
	if (call_mode == CALL_MODE_INSTANCE)
		return PropertyInfo(Variant::OBJECT, "pass");
	return PropertyInfo();
}

String VisualScriptPropertySet::get_caption() const {
	// In enum order and indexed by call_mode, which set_call_mode holds to these four modes.
	static const char *captions[] = { "SelfSet", "NodeSet", "InstanceSet", "BasicSet" };
	return captions[call_mode];
}

VisualScriptNode::TypeGuess VisualScriptPropertySet::guess_output_type(TypeGuess *p_inputs, int p_output) const {
	// The object passes through unchanged, so output 0 has whatever type was guessed for input 0.
	if (call_mode == CALL_MODE_INSTANCE && p_output == 0)
		return p_inputs[0];
	return VisualScriptNode::guess_output_type(p_inputs, p_output);
}

// Runs one property write, with settings copied from the node by instance(). Later edits of the
// node do not reach an instance that already exists.
class VisualScriptNodeInstancePropertySet : public VisualScriptNodeInstance {
public:
	VisualScriptPropertySet::CallMode call_mode = VisualScriptPropertySet::CALL_MODE_SELF;
	NodePath base_path;
	StringName property;
	// The property name as a String Variant, since writes through a Variant take the key in that
	// form. Writes to an object use the StringName above.
	Variant property_key;
	// A plain pointer that holds no reference, as is the one to the script instance below. Both
	// have to outlive this object.
	VisualScriptPropertySet *node = nullptr;
	VisualScriptInstance *instance = nullptr;

	// Reads the type from the target, which must not be null; step() calls it after its null test.
	static String set_message(const Variant &p_value, const StringName &p_property, const Object *p_target) {
		return "Invalid set value '" + String(p_value) + "' on property '" + String(p_property) + "' of type " + p_target->get_type();
	}

	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode, Variant *, Variant::CallError &r_error, String &r_error_str) override {
		switch (call_mode) {
			case VisualScriptPropertySet::CALL_MODE_SELF:
			case VisualScriptPropertySet::CALL_MODE_NODE_PATH: {
				Object *target = instance->get_owner_object();
				if (call_mode == VisualScriptPropertySet::CALL_MODE_NODE_PATH) {
					Node *base = owner_node(instance);
					if (!base) {
						fail_method(r_error, r_error_str, "Base object is not a Node!");
						return 0;
					}
					target = base->get_node(base_path);
					if (!target) {
						fail_method(r_error, r_error_str, "Node not found at path: " + String(base_path));
						return 0;
					}
				}
				// A missing owner is not an error here: the write is skipped and the flow
				// continues.
				if (!target)
					return 0;
				// Starts as false, so a write counts as failed unless the target confirms it.
				bool valid = false;
				target->set(property, *p_inputs[0], &valid);
				if (!valid)
					fail_method(r_error, r_error_str, set_message(*p_inputs[0], property, target));
			} break;
			case VisualScriptPropertySet::CALL_MODE_INSTANCE:
			case VisualScriptPropertySet::CALL_MODE_BASIC_TYPE: {
				// Writes into a copy and hands that copy out. Setting x = 5 on a Vector2(1, 2)
				// yields (5, 2) at the output while the source keeps (1, 2). For an object both
				// name the same one, so the change is visible everywhere. The output is also
				// written after a failed set.
				Variant base = *p_inputs[0];
				bool valid = false;
				base.set(property_key, *p_inputs[1], &valid);
				if (!valid)
					fail_method(r_error, r_error_str, "Invalid set value '" + String(*p_inputs[1]) + "' (" + Variant::get_type_name(p_inputs[1]->get_type()) + ") on property '" + String(property) + "' of type " + Variant::get_type_name(base.get_type()));
				*p_outputs[0] = base;
			} break;
		}
		return 0;
	}
};

VisualScriptNodeInstance *VisualScriptPropertySet::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstancePropertySet *instance = memnew(VisualScriptNodeInstancePropertySet);
	instance->call_mode = call_mode;
	instance->base_path = base_path;
	instance->property = property;
	// Goes through String on purpose of the key's form: the Variant then holds text and is ready
	// for lookups by name.
	instance->property_key = String(property);
	instance->node = this;
	instance->instance = p_instance;
	return instance;
}

void VisualScriptPropertySet::_bind_methods() {
	_bind_shared<VisualScriptPropertySet>(script_extensions_hint("*."), Variant::DICTIONARY);
}

/* The property get node. */

void VisualScriptPropertyGet::_update_cache() {
	// Stores just the member's type. Unlike the set node, this update also runs outside the
	// editor.
	if (call_mode == CALL_MODE_BASIC_TYPE) {
		List<PropertyInfo> members;
		_sample_value().get_property_list(&members);
		for (const List<PropertyInfo>::Element *E = members.front(); E; E = E->next()) {
			if (E->get().name == String(property)) {
				type_cache = E->get().type;
				return;
			}
		}
		return;
	}

	StringName type;
	Ref<Script> script;
	// The script is named but not loaded, so the stored type is better than one guessed from the
	// class alone.
	if (!_class_and_script(type, script))
		return;
	if (call_mode == CALL_MODE_SELF && script.is_valid())
		base_type = type;
	bool valid = false;
	// Asks by base_type and not by the local class, so node path mode, which leaves the local one
	// empty, is served by its stored class as well.
	Variant::Type found = ObjectTypeDB::get_property_type(base_type, property, &valid);
	if (valid) {
		type_cache = found;
		return;
	}
	if (script.is_valid()) {
		// Second choice, for variables the script declares itself. If it does not know the name
		// either, type_cache is left as it was.
		found = script->get_static_property_type(property, &valid);
		if (valid)
			type_cache = found;
	}
}

// The base value is the one input there can be; in self and node path modes the target is found
// without any.
int VisualScriptPropertyGet::get_input_value_port_count() const {
	return (call_mode == CALL_MODE_INSTANCE || call_mode == CALL_MODE_BASIC_TYPE) ? 1 : 0;
}

PropertyInfo VisualScriptPropertyGet::get_input_value_port_info(int p_idx) const {
	if (p_idx == 0) {
		if (call_mode == CALL_MODE_INSTANCE)
			return PropertyInfo(Variant::OBJECT, "instance");
		if (call_mode == CALL_MODE_BASIC_TYPE)
			return PropertyInfo(basic_type, Variant::get_type_name(basic_type).to_lower());
	}
	return PropertyInfo();
}

PropertyInfo VisualScriptPropertyGet::get_output_value_port_info(int) const {
	// The type is as good as the cache: until a lookup succeeds it is the value last stored or the
	// initial one.
	return PropertyInfo(type_cache, "value");
}

String VisualScriptPropertyGet::get_caption() const {
	static const char *captions[] = { "SelfGet", "NodeGet", "InstanceGet", "BasicGet" };
	return captions[call_mode];
}

// Reads one property per step from settings copied at creation. A failed read fills in the error
// but still answers port 0.
class VisualScriptNodeInstancePropertyGet : public VisualScriptNodeInstance {
public:
	VisualScriptPropertyGet::CallMode call_mode = VisualScriptPropertyGet::CALL_MODE_SELF;
	NodePath base_path;
	StringName property;
	Variant property_key;
	VisualScriptPropertyGet *node = nullptr;
	VisualScriptInstance *instance = nullptr;

	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode, Variant *, Variant::CallError &r_error, String &r_error_str) override {
		bool valid = false;
		switch (call_mode) {
			case VisualScriptPropertyGet::CALL_MODE_SELF: {
				Object *owner = instance->get_owner_object();
				// Without an owner the output stays unwritten and no error is set.
				if (!owner)
					return 0;
				*p_outputs[0] = owner->get(property, &valid);
				if (!valid)
					fail_method(r_error, r_error_str, RTR("Invalid index property name."));
			} break;
			case VisualScriptPropertyGet::CALL_MODE_NODE_PATH: {
				Node *base = owner_node(instance);
				if (!base) {
					fail_method(r_error, r_error_str, RTR("Base object is not a Node!"));
					return 0;
				}
				Node *target = base->get_node(base_path);
				if (!target) {
					fail_method(r_error, r_error_str, "Node not found at path: " + String(base_path));
					return 0;
				}
				*p_outputs[0] = target->get(property, &valid);
				if (!valid)
					fail_method(r_error, r_error_str, vformat(RTR("Invalid index property name '%s' in node %s."), String(property), String(target->get_name())));
			} break;
			case VisualScriptPropertyGet::CALL_MODE_INSTANCE:
			case VisualScriptPropertyGet::CALL_MODE_BASIC_TYPE: {
				// A copy is enough for reading. The result is written to the output before valid
				// is tested, so a failed read replaces the old output value too.
				Variant base = *p_inputs[0];
				*p_outputs[0] = base.get(property_key, &valid);
				if (!valid)
					fail_method(r_error, r_error_str, RTR("Invalid index property name."));
			} break;
		}
		return 0;
	}
};

VisualScriptNodeInstance *VisualScriptPropertyGet::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstancePropertyGet *instance = memnew(VisualScriptNodeInstancePropertyGet);
	instance->call_mode = call_mode;
	instance->base_path = base_path;
	instance->property = property;
	instance->property_key = String(property);
	instance->node = this;
	instance->instance = p_instance;
	return instance;
}

void VisualScriptPropertyGet::_bind_methods() {
	_bind_shared<VisualScriptPropertyGet>(script_extensions_hint("."), Variant::INT);
}

/* The emit signal node. */

Ref<VisualScript> VisualScriptEmitSignal::_declaring_script() const {
	// Gives the script only if it declares the chosen signal. A removed or renamed signal thus
	// leaves the node without value ports instead of asking the script about an unknown name.
	Ref<VisualScript> script = get_visual_script();
	if (script.is_valid() && script->has_script_signal(signal_name))
		return script;
	return Ref<VisualScript>();
}

int VisualScriptEmitSignal::get_input_value_port_count() const {
	Ref<VisualScript> script = _declaring_script();
	return script.is_valid() ? script->custom_signal_get_argument_count(signal_name) : 0;
}

PropertyInfo VisualScriptEmitSignal::get_input_value_port_info(int p_idx) const {
	Ref<VisualScript> script = _declaring_script();
	if (script.is_null())
		return PropertyInfo();
	// Name and type come from the script at each call, so a changed signal shows up without a copy
	// to refresh.
	return PropertyInfo(script->custom_signal_get_argument_type(signal_name, p_idx), script->custom_signal_get_argument_name(signal_name, p_idx));
}

void VisualScriptEmitSignal::set_signal(const StringName &p_name) {
	if (signal_name == p_name)
		return;
	signal_name = p_name;
	ports_changed_notify();
}

// Turns the signal setting into a list of the signals the script declares at this moment. Without
// a script the list is empty.
void VisualScriptEmitSignal::_validate_property(PropertyInfo &p_property) const {
	if (p_property.name != "signal/signal")
		return;
	p_property.hint = PROPERTY_HINT_ENUM;
	String hint;
	Ref<VisualScript> script = get_visual_script();
	if (script.is_valid()) {
		List<StringName> signals;
		script->get_custom_signal_list(&signals);
		for (const List<StringName>::Element *E = signals.front(); E; E = E->next()) {
			if (!hint.empty())
				hint += ",";
			hint += String(E->get());
		}
	}
	p_property.hint_string = hint;
}

// Emits the signal on the instance's owner and reports no error of its own. With no owner, nothing
// is emitted.
class VisualScriptNodeInstanceEmitSignal : public VisualScriptNodeInstance {
public:
	StringName signal_name;
	// Fixed when the instance is made, and equal to the signal's argument count at that time. The
	// inputs handed to emit_signal are exactly that many.
	int argument_count = 0;
	VisualScriptEmitSignal *node = nullptr;
	VisualScriptInstance *instance = nullptr;

	virtual int step(const Variant **p_inputs, Variant **, StartMode, Variant *, Variant::CallError &, String &) override {
		Object *owner = instance->get_owner_object();
		if (owner)
			owner->emit_signal(signal_name, p_inputs, argument_count);
		return 0;
	}
};

VisualScriptNodeInstance *VisualScriptEmitSignal::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceEmitSignal *instance = memnew(VisualScriptNodeInstanceEmitSignal);
	instance->signal_name = signal_name;
	instance->argument_count = get_input_value_port_count();
	instance->node = this;
	instance->instance = p_instance;
	return instance;
}

void VisualScriptEmitSignal::_bind_methods() {
	ObjectTypeDB::bind_method("set_signal", &VisualScriptEmitSignal::set_signal);
	ObjectTypeDB::bind_method("get_signal", &VisualScriptEmitSignal::get_signal);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "signal/signal"), "set_signal", "get_signal");
}

/* The registry. */

namespace {

// Makes a factory for a node kind that needs nothing from its path, hence the ignored argument.
// The new node is owned by the returned reference.
template <class T>
Ref<VisualScriptNode> create_node_generic(const String &) {
	return Ref<VisualScriptNode>(memnew(T));
}

} // namespace

/* "functions/by_type/<type>/<method>": a call of that method on a value of
 * that type, the type name compared exactly. */
Ref<VisualScriptNode> create_basic_type_call_node(const String &p_name) {
	// "functions/by_type/String/length" splits into four parts, with the type at index 2 and the
	// method at index 3. Shorter paths are turned down before those parts are read.
	Vector<String> path = p_name.split("/");
	ERR_FAIL_COND_SQUEEZED_V(path.size() < 4, Ref<VisualScriptNode>());
	const String &type_name = path[2];
	Ref<VisualScriptFunctionCall> node = memnew(VisualScriptFunctionCall);
	// VARIANT_MAX is no real type and marks "not found" until the loop meets a matching name.
	Variant::Type type = Variant::VARIANT_MAX;
	for (int i = 0; i < Variant::VARIANT_MAX; i++) {
		if (Variant::get_type_name(Variant::Type(i)) == type_name) {
			type = Variant::Type(i);
			break;
		}
	}
	ERR_FAIL_COND_SQUEEZED_V(type == Variant::VARIANT_MAX, Ref<VisualScriptNode>());
	// Mode and type go before the function: set_function takes its default-argument count from
	// Variant just in basic-type mode, and for the type set by then.
	node->set_call_mode(VisualScriptFunctionCall::CALL_MODE_BASIC_TYPE);
	node->set_basic_type(type);
	node->set_function(path[3]);
	return node;
}

// Fills the registry with the four general nodes and one entry per method of each Variant type. It
// needs the script language to exist; otherwise it reports and registers nothing.
void register_visual_script_func_nodes() {
	VisualScriptLanguage *language = VisualScriptLanguage::singleton;
	ERR_FAIL_NULL(language);
	language->add_register_func("functions/call", create_node_generic<VisualScriptFunctionCall>);
	language->add_register_func("functions/set", create_node_generic<VisualScriptPropertySet>);
	language->add_register_func("functions/get", create_node_generic<VisualScriptPropertyGet>);
	language->add_register_func("functions/emit_signal", create_node_generic<VisualScriptEmitSignal>);

	for (int t = 0; t < Variant::VARIANT_MAX; t++) {
		Variant::CallError ce;
		// Methods are listed from a value and not from a type, so a default value of each type is
		// built for the purpose.
		const Variant value = Variant::construct(Variant::Type(t), nullptr, 0, ce);
		List<MethodInfo> methods;
		value.get_method_list(&methods);
		// Has to match what create_basic_type_call_node splits apart. That one factory serves all
		// these entries, as the full path tells it which type and method are meant.
		const String prefix = "functions/by_type/" + Variant::get_type_name(Variant::Type(t)) + "/";
		for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next())
			language->add_register_func(prefix + E->get().name, create_basic_type_call_node);
	}
}
