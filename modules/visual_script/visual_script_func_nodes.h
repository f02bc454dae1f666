/* The call, property and signal node kinds: a method call on a chosen target
 * (locally or as a remote call), a property write, a property read and the
 * emission of one of the script's own signals. */
#ifndef VISUAL_SCRIPT_FUNC_NODES_H
#define VISUAL_SCRIPT_FUNC_NODES_H

#include "core/os/input_event.h"
#include "modules/visual_script/visual_script.h"

class VisualScriptFunctionCall : public VisualScriptNode {
	OBJ_TYPE(VisualScriptFunctionCall, VisualScriptNode);

public:
	enum CallMode : int {
		CALL_MODE_SELF,
		CALL_MODE_NODE_PATH,
		CALL_MODE_INSTANCE,
		CALL_MODE_BASIC_TYPE,
		CALL_MODE_SINGLETON,
	};

	enum RPCCallMode : int {
		RPC_CALL_MODE_DISABLED,
		RPC_CALL_MODE_RELIABLE,
		RPC_CALL_MODE_UNRELIABLE,
		RPC_CALL_MODE_RELIABLE_TO_ID,
		RPC_CALL_MODE_UNRELIABLE_TO_ID,
	};

private:
	CallMode call_mode = CALL_MODE_SELF;
	StringName base_type = "Object";
	String base_script;
	Variant::Type basic_type = Variant::NIL;
	NodePath base_path;
	StringName function;
	int use_default_args = 0;
	RPCCallMode rpc_call_mode = RPC_CALL_MODE_DISABLED;
	StringName singleton;
	bool validate = true;
	MethodInfo method_cache;

	StringName _get_base_type() const;
	void _update_method_cache();
	/* The method's own argument count (the cache's without a binding). */
	int _method_argument_count() const;
	int _peer_port_count() const;
	void _set_argument_cache(const Dictionary &p_cache);
	Dictionary _get_argument_cache() const;

protected:
	virtual void _validate_property(PropertyInfo &p_property) const override;
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override;
	virtual bool has_input_sequence_port() const override;
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	virtual int get_input_value_port_count() const override;
	virtual int get_output_value_port_count() const override;
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override;
	virtual String get_caption() const override;
	virtual String get_text() const override;
	virtual String get_category() const override { return "functions"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;
	virtual TypeGuess guess_output_type(TypeGuess *p_inputs, int p_output) const override;

	/* Modes above CALL_MODE_SINGLETON are refused with a report. */
	void set_call_mode(CallMode p_mode);
	CallMode get_call_mode() const { return call_mode; }
	void set_base_type(const StringName &p_type);
	StringName get_base_type() const { return base_type; }
	void set_base_script(const String &p_path);
	String get_base_script() const { return base_script; }
	/* Types outside Variant::Type are refused with a report. */
	void set_basic_type(Variant::Type p_type);
	Variant::Type get_basic_type() const { return basic_type; }
	void set_base_path(const NodePath &p_path);
	NodePath get_base_path() const { return base_path; }
	void set_function(const StringName &p_function);
	StringName get_function() const { return function; }
	/* Stored as given; the port count clamps it to the method's arguments. */
	void set_use_default_args(int p_amount);
	int get_use_default_args() const { return use_default_args; }
	void set_rpc_call_mode(RPCCallMode p_mode);
	RPCCallMode get_rpc_call_mode() const { return rpc_call_mode; }
	void set_singleton(const StringName &p_name);
	StringName get_singleton() const { return singleton; }
	void set_validate(bool p_validate) { validate = p_validate; }
	bool get_validate() const { return validate; }
	const MethodInfo &get_method_cache() const { return method_cache; }

	VisualScriptFunctionCall() {}
};

class VisualScriptNodeInstanceFunctionCall : public VisualScriptNodeInstance {
public:
	VisualScriptFunctionCall::CallMode call_mode = VisualScriptFunctionCall::CALL_MODE_SELF;
	NodePath base_path;
	StringName function;
	StringName singleton;
	VisualScriptFunctionCall::RPCCallMode rpc_call_mode = VisualScriptFunctionCall::RPC_CALL_MODE_DISABLED;
	bool validate = true;
	int argument_count = 0;
	bool has_return_port = false;
	VisualScriptFunctionCall *node = nullptr;
	VisualScriptInstance *instance = nullptr;

	/* Sends the call through p_node; the peer id comes first in the to-id modes. */
	void remote_call(class Node *p_node, const Variant **p_args, int p_argcount);
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override;
};

/* What the set and get nodes share: the target, the property and their
 * descriptions; the type cache, ports and steps are their own. It is no
 * class of its own in the class database: each node kind registers the
 * shared accessors as its own. */
class VisualScriptPropertyBase : public VisualScriptNode {
public:
	enum CallMode : int {
		CALL_MODE_SELF,
		CALL_MODE_NODE_PATH,
		CALL_MODE_INSTANCE,
		CALL_MODE_BASIC_TYPE,
	};

	static const char *const event_type_names[InputEvent::TYPE_MAX];

protected:
	CallMode call_mode = CALL_MODE_SELF;
	StringName base_type = "Object";
	String base_script;
	Variant::Type basic_type = Variant::NIL;
	InputEvent::Type event_type = InputEvent::NONE;
	NodePath base_path;
	StringName property;

	void _update_base_type();
	virtual void _update_cache() = 0;
	/* The sample value of basic-type mode, an input event of event_type for INPUT_EVENT. */
	Variant _sample_value() const;
	/* The class and script whose properties the modes other than basic-type offer. */
	bool _class_and_script(StringName &r_class, Ref<Script> &r_script) const;
	virtual void _validate_property(PropertyInfo &p_property) const override;
	/* Binds the 14 shared accessors and registers the stored properties of
	 * the class T in table order. */
	template <class T>
	static void _bind_shared(const String &p_script_hint, Variant::Type p_cache_type);

public:
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	virtual String get_text() const override;
	virtual String get_category() const override { return "functions"; }

	/* Modes above CALL_MODE_BASIC_TYPE are refused with a report. */
	void set_call_mode(CallMode p_mode);
	CallMode get_call_mode() const { return call_mode; }
	void set_base_type(const StringName &p_type);
	StringName get_base_type() const { return base_type; }
	void set_base_script(const String &p_path);
	String get_base_script() const { return base_script; }
	virtual void set_basic_type(Variant::Type p_type);
	Variant::Type get_basic_type() const { return basic_type; }
	/* Kinds at or above InputEvent::TYPE_MAX are refused with a report. */
	void set_event_type(int p_type);
	int get_event_type() const { return event_type; }
	void set_base_path(const NodePath &p_path);
	NodePath get_base_path() const { return base_path; }
	void set_property(const StringName &p_name);
	StringName get_property() const { return property; }
};

class VisualScriptPropertySet : public VisualScriptPropertyBase {
	OBJ_TYPE(VisualScriptPropertySet, VisualScriptNode);
	friend class VisualScriptPropertyBase;

	PropertyInfo type_cache;

	void _set_type_cache(const Dictionary &p_cache) { type_cache = PropertyInfo::from_dict(p_cache); }
	Dictionary _get_type_cache() const { return type_cache; }

protected:
	virtual void _update_cache() override;
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override { return call_mode == CALL_MODE_BASIC_TYPE ? 0 : 1; }
	virtual bool has_input_sequence_port() const override { return call_mode != CALL_MODE_BASIC_TYPE; }
	virtual int get_input_value_port_count() const override;
	virtual int get_output_value_port_count() const override;
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override;
	virtual String get_caption() const override;
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;
	virtual TypeGuess guess_output_type(TypeGuess *p_inputs, int p_output) const override;
	virtual void set_basic_type(Variant::Type p_type) override;

	const PropertyInfo &get_type_cache() const { return type_cache; }

	VisualScriptPropertySet() {}
};

class VisualScriptPropertyGet : public VisualScriptPropertyBase {
	OBJ_TYPE(VisualScriptPropertyGet, VisualScriptNode);
	friend class VisualScriptPropertyBase;

	Variant::Type type_cache = Variant::NIL;

	void _set_type_cache(int p_type) { type_cache = Variant::Type(p_type); }
	int _get_type_cache() const { return int(type_cache); }

protected:
	virtual void _update_cache() override;
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override { return 0; }
	virtual bool has_input_sequence_port() const override { return false; }
	virtual int get_input_value_port_count() const override;
	virtual int get_output_value_port_count() const override { return 1; }
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override;
	virtual String get_caption() const override;
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	Variant::Type get_type_cache() const { return type_cache; }

	VisualScriptPropertyGet() {}
};

class VisualScriptEmitSignal : public VisualScriptNode {
	OBJ_TYPE(VisualScriptEmitSignal, VisualScriptNode);

	StringName signal_name;

	/* The node's script when it declares the signal, else null. */
	Ref<VisualScript> _declaring_script() const;

protected:
	virtual void _validate_property(PropertyInfo &p_property) const override;
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override { return 1; }
	virtual bool has_input_sequence_port() const override { return true; }
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	virtual int get_input_value_port_count() const override;
	virtual int get_output_value_port_count() const override { return 0; }
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(); }
	virtual String get_caption() const override { return "EmitSignal"; }
	virtual String get_text() const override { return "emit " + String(signal_name); }
	virtual String get_category() const override { return "functions"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_signal(const StringName &p_name);
	StringName get_signal() const { return signal_name; }

	VisualScriptEmitSignal() {}
};

/* The registry paths of the call, property and signal kinds; they come
 * with the registration of every node family's paths. */
void register_visual_script_func_nodes();

/* The factory of the method paths, "functions/by_type/<type>/<method>": a
 * call of that method on a value of the type named exactly so; null with a
 * report for fewer than four pieces or a name that is no value type. */
Ref<VisualScriptNode> create_basic_type_call_node(const String &p_name);

#endif // VISUAL_SCRIPT_FUNC_NODES_H
