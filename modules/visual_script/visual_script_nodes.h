/* The node kinds of visual script graphs. The function-entry node starts
 * every function: it declares the arguments, the flow-stack settings and the
 * remote-call mode, and its instance hands the call's arguments to the graph. */
#ifndef VISUAL_SCRIPT_NODES_H
#define VISUAL_SCRIPT_NODES_H

#include "modules/visual_script/visual_script.h"

class VisualScriptFunction : public VisualScriptNode {
	OBJ_TYPE(VisualScriptFunction, VisualScriptNode);

public:
	struct Argument {
		String name;
		Variant::Type type = Variant::NIL;
	};

	/* The most arguments a function declares: the reach of a data
	 * connection's 8-bit port field. */
	static const int MAX_ARGUMENTS = 256;
	static const int MIN_STACK_SIZE = 1;
	static const int MAX_STACK_SIZE = 100000;

private:
	Vector<Argument> arguments;
	bool stack_less = false;
	int stack_size = 256;
	ScriptInstance::RPCMode rpc_mode = ScriptInstance::RPC_MODE_DISABLED;

	/* The argument index of an "argument/N/..." name, or -1 after the index
	 * report; N counts from 1. */
	int _argument_index(const String &p_index_text) const;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods() {}

public:
	virtual int get_output_sequence_port_count() const override { return 1; }
	virtual bool has_input_sequence_port() const override { return false; }
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	virtual int get_input_value_port_count() const override { return 0; }
	virtual int get_output_value_port_count() const override { return arguments.size(); }
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override;
	virtual String get_caption() const override { return "Function"; }
	virtual String get_text() const override { return get_name(); }
	virtual String get_category() const override { return "flow_control"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void add_argument(Variant::Type p_type, const String &p_name, int p_index = -1);
	void set_argument_type(int p_argidx, Variant::Type p_type);
	Variant::Type get_argument_type(int p_argidx) const;
	void set_argument_name(int p_argidx, const String &p_name);
	String get_argument_name(int p_argidx) const;
	void remove_argument(int p_argidx);
	int get_argument_count() const { return arguments.size(); }

	void set_stack_less(bool p_enable) { stack_less = p_enable; }
	bool is_stack_less() const { return stack_less; }
	void set_stack_size(int p_size);
	/* The size as stored, which the "stack/size" property leaves unchecked. */
	int get_stack_size() const { return stack_size; }
	/* The size a flow stack is made with: the stored one clamped to
	 * MIN_STACK_SIZE..MAX_STACK_SIZE, warning once per node when it had to. */
	int get_usable_stack_size() const;
	void set_rpc_mode(ScriptInstance::RPCMode p_mode) { rpc_mode = p_mode; }
	ScriptInstance::RPCMode get_rpc_mode() const { return rpc_mode; }

private:
	mutable bool stack_size_warned = false;
};

/* Copies the call's arguments to the node's outputs. The argument count is
 * the node's at instancing: the interpreter sized the pointer arrays by it. */
class VisualScriptNodeInstanceFunction : public VisualScriptNodeInstance {
public:
	VisualScriptFunction *node = nullptr;
	VisualScriptInstance *instance = nullptr;
	int argument_count = 0;

	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override;
};

/* The member-variable nodes: a data node that reads one of the script's
 * member variables and a flow node that writes one. Both reach only the
 * variables the script instance was made with; neither converts a value. */
class VisualScriptVariableGet : public VisualScriptNode {
	OBJ_TYPE(VisualScriptVariableGet, VisualScriptNode);

	StringName variable;

protected:
	virtual void _validate_property(PropertyInfo &p_property) const override;
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override { return 0; }
	virtual bool has_input_sequence_port() const override { return false; }
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	virtual int get_input_value_port_count() const override { return 0; }
	virtual int get_output_value_port_count() const override { return 1; }
	virtual PropertyInfo get_input_value_port_info(int) const override { return PropertyInfo(); }
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override;
	virtual String get_caption() const override { return "Variable"; }
	virtual String get_text() const override { return variable; }
	virtual String get_category() const override { return "data"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_variable(const StringName &p_name);
	StringName get_variable() const { return variable; }

	VisualScriptVariableGet() {}
};

class VisualScriptVariableSet : public VisualScriptNode {
	OBJ_TYPE(VisualScriptVariableSet, VisualScriptNode);

	StringName variable;

protected:
	virtual void _validate_property(PropertyInfo &p_property) const override;
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override { return 1; }
	virtual bool has_input_sequence_port() const override { return true; }
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	virtual int get_input_value_port_count() const override { return 1; }
	virtual int get_output_value_port_count() const override { return 0; }
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(); }
	virtual String get_caption() const override { return "VariableSet"; }
	virtual String get_text() const override { return variable; }
	virtual String get_category() const override { return "data"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_variable(const StringName &p_name);
	StringName get_variable() const { return variable; }

	VisualScriptVariableSet() {}
};

class VisualScriptNodeInstanceVariableGet : public VisualScriptNodeInstance {
public:
	VisualScriptVariableGet *node = nullptr;
	VisualScriptInstance *instance = nullptr;
	StringName variable;

	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override;
};

class VisualScriptNodeInstanceVariableSet : public VisualScriptNodeInstance {
public:
	VisualScriptVariableSet *node = nullptr;
	VisualScriptInstance *instance = nullptr;
	StringName variable;

	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override;
};

/* The registry paths of the data, constant, custom, index, operator,
 * deconstruct and constructor node kinds, and the table of constructor
 * descriptions they keep; none are registered yet. */
void register_visual_script_nodes();
void unregister_visual_script_nodes();

#endif // VISUAL_SCRIPT_NODES_H
