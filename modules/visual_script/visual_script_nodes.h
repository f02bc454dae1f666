/* The node kinds of visual script graphs. The function-entry node starts
 * every function: it declares the arguments, the flow-stack settings and the
 * remote-call mode, and its instance hands the call's arguments to the graph. */
#ifndef VISUAL_SCRIPT_NODES_H
#define VISUAL_SCRIPT_NODES_H

#include "core/os/input_event.h"
#include "modules/visual_script/visual_script.h"

// Describes the building blocks of visual script graphs: node classes that hold settings and
// report their ports, and instance objects that do the work while a script runs. Graph code asks a
// node for its port counts and descriptions, then calls instance() to get the object whose step()
// turns input pointers into output values. Kinds with sequence ports run when control flow reaches
// them; kinds without them are read for their value by the nodes they feed. Several port lists are
// derived from settings, so changing a type, operator, constructor or argument list can change
// which connections are valid.
class VisualScriptFunction : public VisualScriptNode {
	OBJ_TYPE(VisualScriptFunction, VisualScriptNode);

public:
	// A default-made argument has no name and type NIL, which in a port description means a value
	// of no particular type.
	struct Argument {
		String name;
		Variant::Type type = Variant::NIL;
	};

	/* The most arguments a function declares: the reach of a data
	 * connection's 8-bit port field. */
	static const int MAX_ARGUMENTS = 256;
	// Lower end of the range that get_usable_stack_size() enforces. A flow stack needs room for at
	// least one entry, so a stored 0 or negative size cannot be used as it is.
	static const int MIN_STACK_SIZE = 1;
	// Upper end of the same range. It bounds the memory that one stored number can demand for a
	// single call.
	static const int MAX_STACK_SIZE = 100000;

private:
	// List order is port order: entry i is described by output port i. Taking entry 1 out of three
	// moves the old entry 2 to port 1, so connections stored by port number have to be considered
	// whenever the list is reordered.
	Vector<Argument> arguments;
	// Independent of stack_size: switching this flag leaves the stored size alone, so the size is
	// still there when the flag is switched back.
	bool stack_less = false;
	// May hold a number outside the permitted range, so code that allocates by it has to go
	// through get_usable_stack_size() and not read this field.
	int stack_size = 256;
	// Disabled by default, so a function is not open to remote calls until a mode is chosen. The
	// setter stores the mode without a check.
	ScriptInstance::RPCMode rpc_mode = ScriptInstance::RPC_MODE_DISABLED;

	/* The argument index of an "argument/N/..." name, or -1 after the index
	 * report; N counts from 1. */
	int _argument_index(const String &p_index_text) const;

protected:
	// Handles property names that depend on the number of arguments and so cannot be bound once
	// for the class. An "argument/3/..." name addresses entry 2 of the list. Returning false tells
	// the object system that the name is not handled here.
	bool _set(const StringName &p_name, const Variant &p_value);
	// Has to understand the same names as _set(), with the same numbering from 1, or a stored
	// function would not load back as it was saved.
	bool _get(const StringName &p_name, Variant &r_ret) const;
	// Names have to be listed here to be shown in the inspector and written to files; handling
	// them in _set() and _get() is not enough. The list grows and shrinks with the arguments.
	void _get_property_list(List<PropertyInfo> *p_list) const;
	// Binds nothing because the settings travel through the three property methods above.
	static void _bind_methods() {}

public:
	virtual int get_output_sequence_port_count() const override { return 1; }
	// Execution begins at this node, so there is no port through which flow could enter it.
	virtual bool has_input_sequence_port() const override { return false; }
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	// The arguments are supplied by the caller and not by another node. They therefore appear as
	// outputs, which the rest of the graph consumes.
	virtual int get_input_value_port_count() const override { return 0; }
	virtual int get_output_value_port_count() const override { return arguments.size(); }
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override;
	virtual String get_caption() const override { return "Function"; }
	// The label is the node's own resource name; the function has no separate name field in this
	// class.
	virtual String get_text() const override { return get_name(); }
	virtual String get_category() const override { return "flow_control"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	// The default index of -1 is not a position in the list and stands for appending. Growth has
	// to stop at MAX_ARGUMENTS: 256 arguments use ports 0 to 255, while a 257th would need port
	// 256, which an 8-bit field would wrap to 0, the first argument.
	void add_argument(Variant::Type p_type, const String &p_name, int p_index = -1);
	void set_argument_type(int p_argidx, Variant::Type p_type);
	Variant::Type get_argument_type(int p_argidx) const;
	void set_argument_name(int p_argidx, const String &p_name);
	String get_argument_name(int p_argidx) const;
	// Later arguments move down by one, and so do their output ports and their "argument/N"
	// property names.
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
	// Mutable because the const size query has to remember that it has already warned; without it,
	// each call made with an unusable size would log again.
	mutable bool stack_size_warned = false;
};

/* Copies the call's arguments to the node's outputs. The argument count is
 * the node's at instancing: the interpreter sized the pointer arrays by it. */
class VisualScriptNodeInstanceFunction : public VisualScriptNodeInstance {
public:
	// Plain pointers that keep neither the node nor the script instance alive, so both must
	// outlive this object for as long as it is stepped.
	VisualScriptFunction *node = nullptr;
	VisualScriptInstance *instance = nullptr;
	// A copy, so later edits of the node do not move it. If a function is instanced with two
	// arguments and then gains a third, step() must still stop at two, because there is no third
	// output pointer to write through.
	int argument_count = 0;

	// p_inputs carries the call's arguments even though the node declares no value input ports, so
	// input i belongs to output i.
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override;
};

/* The member-variable nodes: a data node that reads one of the script's
 * member variables and a flow node that writes one. Both reach only the
 * variables the script instance was made with; neither converts a value. */
class VisualScriptVariableGet : public VisualScriptNode {
	OBJ_TYPE(VisualScriptVariableGet, VisualScriptNode);

	// Empty until set, and an empty name refers to no variable. No type is stored beside it, so
	// what the port can say about the type has to come from elsewhere than this node.
	StringName variable;

protected:
	// Runs while the property list is being built, so the hint for the name can follow the
	// script's present variables. A hint given in _bind_methods() would be fixed for the whole
	// class.
	virtual void _validate_property(PropertyInfo &p_property) const override;
	static void _bind_methods();

public:
	// Having no sequence ports keeps the node out of the flow: the variable is read when a
	// consumer needs the output, not at a point drawn in the graph.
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

// The sequence input and output give the write a definite place among other side effects, which
// the reading node lacks. There is no value output, so a node that needs the new value has to read
// it through a VisualScriptVariableGet.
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
	// The single input is the value to store; the variable is chosen by the node's setting and
	// cannot be selected by a connection at run time.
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
	// A copy separate from the node's own field: calling set_variable() on the node after
	// instancing does not change it.
	StringName variable;

	// Failure is reported through r_error, with r_error_str for the message, because the output
	// holds a value of whatever type the variable has and cannot signal an error itself.
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override;
};

// Takes its value from p_inputs[0] and has no output to fill. As no conversion is made, a String
// wired to a variable declared as int does not become an int on the way.
class VisualScriptNodeInstanceVariableSet : public VisualScriptNodeInstance {
public:
	VisualScriptVariableSet *node = nullptr;
	VisualScriptInstance *instance = nullptr;
	StringName variable;

	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override;
};

/* The registry paths of the data, constant, custom, index, operator,
 * deconstruct and constructor node kinds, and the table of constructor
 * descriptions they keep. */
void register_visual_script_nodes();
// Counterpart of the registration above. Once it has run, constructor_map is empty and
// create_constructor_node() returns null for any name, so no graph should be built from the
// registry afterwards.
void unregister_visual_script_nodes();

/* ---- Data nodes: operators, constants, local variables, indexing,
 * construction and deconstruction of values, comments. Enumerated settings
 * are refused with an index report when outside their tables, so captions,
 * texts, port descriptions and steps never read past a table's end. */

class VisualScriptOperator : public VisualScriptNode {
	OBJ_TYPE(VisualScriptOperator, VisualScriptNode);

	// Selects the label and the operation, and also the number of inputs, so changing it can add
	// or remove a port.
	Variant::Operator op = Variant::OP_ADD;
	// Narrows the described operand type and nothing else in the node's shape; NIL leaves the
	// operands open to any type.
	Variant::Type typed = Variant::NIL;

protected:
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override { return 0; }
	virtual bool has_input_sequence_port() const override { return false; }
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	// Depends on op: a unary operator such as OP_NOT takes one operand, a binary one such as
	// OP_ADD takes two. Going from OP_ADD to OP_NOT therefore removes port 1, together with the
	// meaning of any connection to it.
	virtual int get_input_value_port_count() const override;
	virtual int get_output_value_port_count() const override { return 1; }
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override;
	virtual String get_caption() const override;
	virtual String get_text() const override;
	virtual String get_category() const override { return "operators"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	// A value such as Variant::OP_MAX, one past the last operator, is refused and the earlier
	// operator stays. This check is what lets the label lookups index by op without testing it
	// again.
	void set_operator(Variant::Operator p_op);
	Variant::Operator get_operator() const { return op; }
	// NIL is a valid choice here, meaning untyped, while Variant::VARIANT_MAX is outside the
	// range.
	void set_typed(Variant::Type p_type);
	Variant::Type get_typed() const { return typed; }
};

/* The shape the six constant kinds share: one output, no inputs. */
#define VS_CONSTANT_NODE_PORTS                                                 \
	virtual int get_output_sequence_port_count() const override {              \
		return 0;                                                              \
	}                                                                          \
	virtual bool has_input_sequence_port() const override {                    \
		return false;                                                          \
	}                                                                          \
	virtual String get_output_sequence_port_text(int) const override {         \
		return String();                                                       \
	}                                                                          \
	virtual int get_input_value_port_count() const override {                  \
		return 0;                                                              \
	}                                                                          \
	virtual int get_output_value_port_count() const override {                 \
		return 1;                                                              \
	}                                                                          \
	virtual PropertyInfo get_input_value_port_info(int) const override {       \
		return PropertyInfo();                                                 \
	}                                                                          \
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override; \
	virtual String get_caption() const override;                               \
	virtual String get_text() const override;                                  \
	virtual String get_category() const override;                              \
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

class VisualScriptConstant : public VisualScriptNode {
	OBJ_TYPE(VisualScriptConstant, VisualScriptNode);

	// Type and value both begin as NIL, so a constant nobody has set yields null.
	Variant::Type type = Variant::NIL;
	Variant value;

protected:
	// The editor shown for the value has to match the chosen type, which differs from node to node
	// and so cannot be settled in _bind_methods().
	virtual void _validate_property(PropertyInfo &p_property) const override;
	static void _bind_methods();

public:
	// The macro answers the port counts inline but only declares the output description, caption,
	// text, category and instance(). Each class that uses it must define those five, or the
	// program will not link.
	VS_CONSTANT_NODE_PORTS

	void set_constant_type(Variant::Type p_type);
	Variant::Type get_constant_type() const { return type; }
	void set_constant_value(Variant p_value);
	Variant get_constant_value() const { return value; }
};

class VisualScriptBasicTypeConstant : public VisualScriptNode {
	OBJ_TYPE(VisualScriptBasicTypeConstant, VisualScriptNode);

	Variant::Type type = Variant::NIL;
	// Has a meaning only together with type. AXIS_X, for example, names a constant of Vector3 and
	// nothing of bool, so a change of type can leave a name that the new type lacks.
	StringName name;

protected:
	// The names on offer depend on the chosen type, so the hint has to be worked out for each
	// node.
	virtual void _validate_property(PropertyInfo &p_property) const override;
	static void _bind_methods();

public:
	VS_CONSTANT_NODE_PORTS

	void set_basic_type(Variant::Type p_type);
	Variant::Type get_basic_type() const { return type; }
	void set_basic_type_constant(const StringName &p_name);
	StringName get_basic_type_constant() const { return name; }
};

class VisualScriptMathConstant : public VisualScriptNode {
	OBJ_TYPE(VisualScriptMathConstant, VisualScriptNode);

public:
	// The enumerators count up from 0 and serve as indexes into both tables: MATH_CONSTANT_HALF_PI
	// is 3 and selects const_name[3] and const_value[3]. Inserting one in the middle changes the
	// meaning of numbers already saved. The fixed int base makes a cast from any int well defined,
	// so the setter can range-check what it is given.
	enum MathConstant : int {
		MATH_CONSTANT_ONE,
		MATH_CONSTANT_PI,
		MATH_CONSTANT_2PI,
		MATH_CONSTANT_HALF_PI,
		MATH_CONSTANT_E,
		MATH_CONSTANT_SQRT2,
		// Must stay last. Its value, 6, is the number of constants, the size of both tables and
		// the first index that is refused.
		MATH_CONSTANT_MAX,
	};

	// Has to follow the enum order, as does const_value. If an enumerator is added without an
	// entry, the compiler accepts the shorter list and fills the gap with a null name and a zero
	// value.
	static const char *const_name[MATH_CONSTANT_MAX];
	static double const_value[MATH_CONSTANT_MAX];

private:
	MathConstant constant = MATH_CONSTANT_ONE;

protected:
	static void _bind_methods();

public:
	VS_CONSTANT_NODE_PORTS

	void set_math_constant(MathConstant p_which);
	MathConstant get_math_constant() const { return constant; }
};

class VisualScriptGlobalConstant : public VisualScriptNode {
	OBJ_TYPE(VisualScriptGlobalConstant, VisualScriptNode);

	// A position in the list of global constants, not the value of one. The same number selects a
	// different constant if that list is reordered.
	int index = 0;

protected:
	static void _bind_methods();

public:
	VS_CONSTANT_NODE_PORTS

	void set_global_constant(int p_which);
	int get_global_constant() const { return index; }
};

class VisualScriptClassConstant : public VisualScriptNode {
	OBJ_TYPE(VisualScriptClassConstant, VisualScriptNode);

	// Starts as a real class, so there is something to look names up in before the user chooses.
	// The name below is resolved within this class, and changing the class can leave a name it
	// does not have.
	StringName base_type = "Object";
	StringName name;

protected:
	// The selectable constant names follow base_type, so the hint is built per node.
	virtual void _validate_property(PropertyInfo &p_property) const override;
	static void _bind_methods();

public:
	VS_CONSTANT_NODE_PORTS

	void set_class_constant(const StringName &p_which);
	StringName get_class_constant() const { return name; }
	void set_base_type(const StringName &p_which);
	StringName get_base_type() const { return base_type; }
};

class VisualScriptEngineSingleton : public VisualScriptNode {
	OBJ_TYPE(VisualScriptEngineSingleton, VisualScriptNode);

	// Held as a name because an object pointer would have no meaning in a saved graph.
	String singleton;

protected:
	static void _bind_methods();

public:
	// Unlike the other five constant kinds, this one also overrides guess_output_type(): its value
	// is an object, and a port type of OBJECT does not tell which class it has.
	VS_CONSTANT_NODE_PORTS
	virtual TypeGuess guess_output_type(TypeGuess *p_inputs, int p_output) const override;

	void set_singleton(const String &p_name);
	String get_singleton() const { return singleton; }
};

#undef VS_CONSTANT_NODE_PORTS

/* Both kinds read and write the one working-memory slot that the script
 * instance shares among the local-variable nodes of a function by name. */
class VisualScriptLocalVar : public VisualScriptNode {
	OBJ_TYPE(VisualScriptLocalVar, VisualScriptNode);

	// Equal to the default of VisualScriptLocalVarSet, so a new getter and a new setter in one
	// function already share a slot. By the same rule, two variables meant to be separate are one
	// until they are renamed.
	StringName name = "new_local";
	// Kept per node although the slot is shared: changing the type here does not touch the other
	// nodes that use the same name, so they can describe the slot differently.
	Variant::Type type = Variant::NIL;

protected:
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override { return 0; }
	virtual bool has_input_sequence_port() const override { return false; }
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	virtual int get_input_value_port_count() const override { return 0; }
	virtual int get_output_value_port_count() const override { return 1; }
	virtual PropertyInfo get_input_value_port_info(int) const override { return PropertyInfo(); }
	virtual PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(type, "get"); }
	virtual String get_caption() const override { return "LocalVarGet"; }
	virtual String get_text() const override { return name; }
	virtual String get_category() const override { return "data"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_var_name(const StringName &p_name);
	StringName get_var_name() const { return name; }
	void set_var_type(Variant::Type p_type);
	Variant::Type get_var_type() const { return type; }
};

class VisualScriptLocalVarSet : public VisualScriptNode {
	OBJ_TYPE(VisualScriptLocalVarSet, VisualScriptNode);

	StringName name = "new_local";
	Variant::Type type = Variant::NIL;

protected:
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override { return 1; }
	virtual bool has_input_sequence_port() const override { return true; }
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	virtual int get_input_value_port_count() const override { return 1; }
	// Offers the value again as an output, so following nodes can use it without a separate
	// VisualScriptLocalVar. VisualScriptVariableSet has no such port.
	virtual int get_output_value_port_count() const override { return 1; }
	// With type NIL the port accepts anything.
	virtual PropertyInfo get_input_value_port_info(int) const override { return PropertyInfo(type, "set"); }
	virtual PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(type, "get"); }
	virtual String get_caption() const override { return "LocalVarSet"; }
	virtual String get_text() const override { return name; }
	virtual String get_category() const override { return "data"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_var_name(const StringName &p_name);
	StringName get_var_name() const { return name; }
	void set_var_type(Variant::Type p_type);
	Variant::Type get_var_type() const { return type; }
};

class VisualScriptIndexGet : public VisualScriptNode {
	OBJ_TYPE(VisualScriptIndexGet, VisualScriptNode);

protected:
	// The node has no settings: base and index both arrive through ports, so there is nothing to
	// bind or store.
	static void _bind_methods() {}

public:
	virtual int get_output_sequence_port_count() const override { return 0; }
	virtual bool has_input_sequence_port() const override { return false; }
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	virtual int get_input_value_port_count() const override { return 2; }
	virtual int get_output_value_port_count() const override { return 1; }
	// Both ports are NIL because the base may be of any indexable type and the key type depends on
	// the base. Whether the two fit is therefore known only when the node is stepped.
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override { return PropertyInfo(Variant::NIL, p_idx == 0 ? "base" : "index"); }
	virtual PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(); }
	virtual String get_caption() const override { return "IndexGet"; }
	virtual String get_text() const override { return "get"; }
	virtual String get_category() const override { return "operators"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;
};

class VisualScriptIndexSet : public VisualScriptNode {
	OBJ_TYPE(VisualScriptIndexSet, VisualScriptNode);

protected:
	static void _bind_methods() {}

public:
	// Writing is a side effect, so this node needs a place in the flow, whereas
	// VisualScriptIndexGet is read on demand.
	virtual int get_output_sequence_port_count() const override { return 1; }
	virtual bool has_input_sequence_port() const override { return true; }
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	virtual int get_input_value_port_count() const override { return 3; }
	virtual int get_output_value_port_count() const override { return 0; }
	// Port 0 is the base, 1 the index and 2 the value, and step() has to read its inputs in that
	// order. Any number past 1 is described as the value, so callers must stay below the count of
	// 3.
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override { return PropertyInfo(Variant::NIL, p_idx == 0 ? "base" : (p_idx == 1 ? "index" : "value")); }
	virtual PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(); }
	virtual String get_caption() const override { return "IndexSet"; }
	virtual String get_text() const override { return "set"; }
	virtual String get_category() const override { return "operators"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;
};

class VisualScriptConstructor : public VisualScriptNode {
	OBJ_TYPE(VisualScriptConstructor, VisualScriptNode);

	Variant::Type type = Variant::NIL;
	// Needed beside the type because one Variant type can have several constructors with different
	// arguments.
	MethodInfo constructor;
	// The constructor's arguments, indexable for the port descriptions.
	Vector<PropertyInfo> arguments;

protected:
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override { return 0; }
	virtual bool has_input_sequence_port() const override { return false; }
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	// Follows the chosen constructor: one that takes two arguments gives ports 0 and 1, one
	// without arguments gives none.
	virtual int get_input_value_port_count() const override { return arguments.size(); }
	virtual int get_output_value_port_count() const override { return 1; }
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(type, "value"); }
	virtual String get_caption() const override { return "Construct"; }
	// Names the type alone, so two nodes using different constructors of one type show the same
	// text and differ visibly in their ports.
	virtual String get_text() const override { return "new " + Variant::get_type_name(type) + "()"; }
	virtual String get_category() const override { return "functions"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_constructor_type(Variant::Type p_type);
	Variant::Type get_constructor_type() const { return type; }
	// The argument list has to be rebuilt along with the constructor; otherwise the ports would go
	// on describing the previous one.
	void set_constructor(const Dictionary &p_info);
	// Relies on the implicit conversion from MethodInfo to Dictionary, which puts the whole
	// description in a form a file can store and set_constructor() can take back.
	Dictionary get_constructor() const { return constructor; }
};

class VisualScriptDeconstruct : public VisualScriptNode {
	OBJ_TYPE(VisualScriptDeconstruct, VisualScriptNode);

	// One element stands for one output port: the member's name and type are what the port shows.
	struct Element {
		StringName name;
		Variant::Type type = Variant::NIL;
	};

	Variant::Type type = Variant::NIL;
	// Matters when type is INPUT_EVENT. The members of an event depend on its kind, since a key
	// event and a mouse motion carry different data, so the Variant type alone cannot give the
	// list.
	InputEvent::Type input_type = InputEvent::NONE;
	// Its size is the output port count, so it must be kept in step with type and input_type.
	Vector<Element> elements;

	// Has to run after a change of either setting the list depends on. For Vector3 the members x,
	// y and z become output ports 0, 1 and 2.
	void _update_elements();

protected:
	// Lets the inspector treat the input event kind according to the current type, as that setting
	// has no bearing on other types.
	virtual void _validate_property(PropertyInfo &p_property) const override;
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override { return 0; }
	virtual bool has_input_sequence_port() const override { return false; }
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	virtual int get_input_value_port_count() const override { return 1; }
	virtual int get_output_value_port_count() const override { return elements.size(); }
	virtual PropertyInfo get_input_value_port_info(int) const override { return PropertyInfo(type, "value"); }
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override;
	virtual String get_caption() const override { return "Deconstruct"; }
	virtual String get_text() const override { return "from " + Variant::get_type_name(type) + ":"; }
	virtual String get_category() const override { return "functions"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_deconstruct_type(Variant::Type p_type);
	Variant::Type get_deconstruct_type() const { return type; }
	/* An int: input event kinds come from stored files as plain integers. */
	void set_deconstruct_input_type(int p_input_type);
	InputEvent::Type get_deconstruct_input_type() const { return input_type; }
	// Restores the list in the layout that _get_elem_cache() produces. The two must change
	// together, or a saved node would come back with different output ports and its connections
	// would no longer match.
	void _set_elem_cache(const Array &p_elements);
	Array _get_elem_cache() const;
};

class VisualScriptComment : public VisualScriptNode {
	OBJ_TYPE(VisualScriptComment, VisualScriptNode);

	String title = "Comment";
	String description;
	// Saved with the node, so the frame keeps the dimensions the user gave it.
	Vector2 size = Vector2(150, 150);

protected:
	static void _bind_methods();

public:
	// Without ports of either sort, nothing can be connected to a comment, so neither flow nor a
	// request for a value reaches it.
	virtual int get_output_sequence_port_count() const override { return 0; }
	virtual bool has_input_sequence_port() const override { return false; }
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	virtual int get_input_value_port_count() const override { return 0; }
	virtual int get_output_value_port_count() const override { return 0; }
	virtual PropertyInfo get_input_value_port_info(int) const override { return PropertyInfo(); }
	virtual PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(); }
	virtual String get_caption() const override { return title; }
	virtual String get_text() const override { return description; }
	virtual String get_category() const override { return "data"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_title(const String &p_title);
	String get_title() const { return title; }
	void set_description(const String &p_description);
	String get_description() const { return description; }
	void set_size(const Vector2 &p_size);
	Vector2 get_size() const { return size; }
};

/* ---- The nodes that reach what surrounds a running script: its owner, a
 * node of the owner's scene, the scene tree, a resource held by the node, a
 * resource path and an input action. All are data nodes with one output. */

#define VS_SURROUNDINGS_NODE_PORTS                                       \
	virtual int get_output_sequence_port_count() const override {        \
		return 0;                                                        \
	}                                                                    \
	virtual bool has_input_sequence_port() const override {              \
		return false;                                                    \
	}                                                                    \
	virtual String get_output_sequence_port_text(int) const override {   \
		return String();                                                 \
	}                                                                    \
	virtual int get_input_value_port_count() const override {            \
		return 0;                                                        \
	}                                                                    \
	virtual int get_output_value_port_count() const override {           \
		return 1;                                                        \
	}                                                                    \
	virtual PropertyInfo get_input_value_port_info(int) const override { \
		return PropertyInfo();                                           \
	}                                                                    \
	virtual String get_category() const override {                       \
		return "data";                                                   \
	}                                                                    \
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

class VisualScriptSelf : public VisualScriptNode {
	OBJ_TYPE(VisualScriptSelf, VisualScriptNode);

protected:
	static void _bind_methods() {}

public:
	// This macro leaves out the output description, caption and text, which differ between the
	// classes and are added by each. Of what it contains, instance() alone still needs a
	// definition elsewhere.
	VS_SURROUNDINGS_NODE_PORTS
	virtual PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(Variant::OBJECT, "instance"); }
	virtual String get_caption() const override { return "Self"; }
	virtual String get_text() const override;
	// The port can say no more than OBJECT, while a guess can name the class and so let the editor
	// offer its members. There are no value inputs, so p_inputs has nothing to contribute.
	virtual TypeGuess guess_output_type(TypeGuess *p_inputs, int p_output) const override;
};

class VisualScriptSceneNode : public VisualScriptNode {
	OBJ_TYPE(VisualScriptSceneNode, VisualScriptNode);

	// In a node path "." means the starting node itself, so a node left at its default refers to
	// the script's owner.
	NodePath path = NodePath(".");

protected:
	static void _bind_methods();

public:
	VS_SURROUNDINGS_NODE_PORTS
	virtual PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(Variant::OBJECT, "node"); }
	virtual String get_caption() const override { return "SceneNode"; }
	// Simplifies the label alone: a path stored as "a/../b" is shown as "b", while get_node_path()
	// still returns it as entered.
	virtual String get_text() const override { return String(path.simplified()); }
	virtual TypeGuess guess_output_type(TypeGuess *p_inputs, int p_output) const override;

	void set_node_path(const NodePath &p_path);
	NodePath get_node_path() const { return path; }
};

class VisualScriptSceneTree : public VisualScriptNode {
	OBJ_TYPE(VisualScriptSceneTree, VisualScriptNode);

protected:
	static void _bind_methods() {}

public:
	VS_SURROUNDINGS_NODE_PORTS
	virtual PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(Variant::OBJECT, "instance"); }
	virtual String get_caption() const override { return "SceneTree"; }
	virtual String get_text() const override { return String(); }
	virtual TypeGuess guess_output_type(TypeGuess *p_inputs, int p_output) const override;
};

class VisualScriptPreload : public VisualScriptNode {
	OBJ_TYPE(VisualScriptPreload, VisualScriptNode);

	// The reference keeps the resource loaded for as long as the node holds it. It is null until
	// one is set, so code that describes or labels the node has to allow for null.
	Ref<Resource> preload;

protected:
	static void _bind_methods();

public:
	VS_SURROUNDINGS_NODE_PORTS
	virtual PropertyInfo get_output_value_port_info(int) const override;
	virtual String get_caption() const override { return "Preload"; }
	virtual String get_text() const override;

	void set_preload(const Ref<Resource> &p_preload);
	Ref<Resource> get_preload() const { return preload; }
};

class VisualScriptResourcePath : public VisualScriptNode {
	OBJ_TYPE(VisualScriptResourcePath, VisualScriptNode);

	// Just text: the output is a STRING, and loading what it points to is left to the receiving
	// node. VisualScriptPreload, in contrast, holds the resource itself.
	String path;

protected:
	static void _bind_methods();

public:
	VS_SURROUNDINGS_NODE_PORTS
	virtual PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(Variant::STRING, "path"); }
	virtual String get_caption() const override { return "ResourcePath"; }
	virtual String get_text() const override { return path; }

	void set_resource_path(const String &p_path);
	String get_resource_path() const { return path; }
};

class VisualScriptInputAction : public VisualScriptNode {
	OBJ_TYPE(VisualScriptInputAction, VisualScriptNode);

public:
	// The first two modes ask about the present state of the action, the two "just" modes about a
	// change in the current frame. The fixed int base lets a stored number outside the four be
	// held without undefined behaviour.
	enum Mode : int {
		MODE_PRESSED,
		MODE_RELEASED,
		MODE_JUST_PRESSED,
		MODE_JUST_RELEASED,
	};

private:
	StringName name;
	Mode mode = MODE_PRESSED;

protected:
	virtual void _validate_property(PropertyInfo &p_property) const override;
	static void _bind_methods();

public:
	// The output is a bool named "pressed" in every mode. What true means depends on the mode:
	// with MODE_RELEASED it says that the action is not held down.
	VS_SURROUNDINGS_NODE_PORTS
	virtual PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(Variant::BOOL, "pressed"); }
	virtual String get_caption() const override { return "Action"; }
	// Cannot assume one of the four modes, as the setter accepts others, so the label needs an
	// answer for an unknown mode as well.
	virtual String get_text() const override;

	void set_action_name(const StringName &p_name);
	StringName get_action_name() const { return name; }
	/* Any value is stored: one outside the modes makes a node that reports
	 * nothing, as stored files may hold. */
	void set_action_mode(Mode p_mode);
	// Can return a number that matches no enumerator, so a switch on it needs a path for that
	// case.
	Mode get_action_mode() const { return mode; }
};

#undef VS_SURROUNDINGS_NODE_PORTS

/* ---- Nodes whose behaviour another script supplies. A custom node asks the
 * script attached to it for its shape and its step; a sub-call node calls the
 * "_subcall" method of its script. The answers of a script are outside input:
 * every count it gives is clamped to 0..MAX_SCRIPT_COUNT before anything is
 * sized by it. */

class VisualScriptCustomNode : public VisualScriptNode {
	OBJ_TYPE(VisualScriptCustomNode, VisualScriptNode);

public:
	/* The most ports of each kind, and working-memory slots, a script may
	 * give a custom node. */
	static const int MAX_SCRIPT_COUNT = 256;

protected:
	virtual bool _use_builtin_script() const override { return true; }
	static void _bind_methods();

public:
	// The class keeps no copy of the script's answers, so two queries can differ if the script
	// changes its mind. Anything sized by a count must be used with that same count. An answer of
	// 300 becomes 256, and -3 becomes 0.
	virtual int get_output_sequence_port_count() const override;
	virtual bool has_input_sequence_port() const override;
	virtual String get_output_sequence_port_text(int p_port) const override;
	virtual int get_input_value_port_count() const override;
	virtual int get_output_value_port_count() const override;
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override;
	virtual String get_caption() const override;
	virtual String get_text() const override;
	virtual String get_category() const override;
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	/* The working-memory size the script asks for, clamped. */
	int get_script_working_memory_size() const;
};

class VisualScriptSubCall : public VisualScriptNode {
	OBJ_TYPE(VisualScriptSubCall, VisualScriptNode);

	/* The script's "_subcall" description; false when there is none. */
	bool _subcall_info(MethodInfo &r_info) const;

protected:
	static void _bind_methods() {}

public:
	virtual int get_output_sequence_port_count() const override { return 1; }
	virtual bool has_input_sequence_port() const override { return true; }
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	// Taken from the description that _subcall_info() finds, so the inputs change when another
	// script is attached, and the case where it returns false has to be covered too.
	virtual int get_input_value_port_count() const override;
	// Fixed at one for the result of the call, whatever the attached script looks like.
	virtual int get_output_value_port_count() const override { return 1; }
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override;
	virtual String get_caption() const override { return "SubCall"; }
	virtual String get_text() const override;
	virtual String get_category() const override { return "custom"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;
};

/* The constructor path table the constructor nodes of the registry are made
 * from: filled by register_visual_script_nodes, emptied by its undoing. */
struct VisualScriptConstructorEntry {
	// Together the two fields are all a VisualScriptConstructor needs: the type first names what
	// is built, and the description then picks the constructor and its ports.
	Variant::Type type = Variant::NIL;
	MethodInfo constructor;
};
// A key must be unique to one constructor, not to one type: a second insertion under the same key
// would replace the first, and that constructor could no longer be created by name.
extern Map<String, VisualScriptConstructorEntry> constructor_map;

/* The factory of the constructor paths: a constructor node set from the
 * table entry of p_name; null with a report when the table has none. */
Ref<VisualScriptNode> create_constructor_node(const String &p_name);

/* ---- End of the data nodes. */

#endif // VISUAL_SCRIPT_NODES_H
