/* The flow-control node kinds of visual scripts: return, condition, while,
 * iterator, sequence and switch, the type cast and the input filter. None of
 * them moves the flow itself: each step answers the output port to follow and
 * at most one of the push and exit flags, and loops and joins rest on the
 * interpreter's flow stack. Instances copy the settings their step reads. */
#ifndef VISUAL_SCRIPT_FLOW_CONTROL_H
#define VISUAL_SCRIPT_FLOW_CONTROL_H

#include "core/os/input_event.h"
#include "modules/visual_script/visual_script.h"

/* "Any" and the display names of the types 1 to VARIANT_MAX - 1, the enum
 * hint of every node property that picks a type. */
String visual_script_type_hint_list();

// The flow ends at this node: it has an input sequence port and no output one. Whether it takes a
// value is a setting, so its value port can come and go.
class VisualScriptReturn : public VisualScriptNode {
	OBJ_TYPE(VisualScriptReturn, VisualScriptNode);

	// Private, so it changes through set_return_type, which keeps it within the Variant's types.
	// NIL is the starting value.
	Variant::Type type = Variant::NIL;
	// Decides the value port count: false gives 0 inputs, true gives 1. Flipping it on a connected
	// node adds or removes port 0.
	bool with_value = false;

protected:
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override { return 0; }
	virtual bool has_input_sequence_port() const override { return true; }
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	virtual int get_input_value_port_count() const override { return with_value ? 1 : 0; }
	virtual int get_output_value_port_count() const override { return 0; }
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(); }
	virtual String get_caption() const override { return "Return"; }
	virtual String get_text() const override { return get_name(); }
	virtual String get_category() const override { return "flow_control"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	/* Types outside the Variant's are refused with a report. */
	void set_return_type(Variant::Type p_type);
	Variant::Type get_return_type() const { return type; }
	void set_enable_return_value(bool p_enable);
	bool is_return_value_enabled() const { return with_value; }

	VisualScriptReturn() {}
};

// One value input picks the way among three sequence outputs. The class has no fields, so there is
// nothing to bind or store.
class VisualScriptCondition : public VisualScriptNode {
	OBJ_TYPE(VisualScriptCondition, VisualScriptNode);

protected:
	static void _bind_methods() {}

public:
	virtual int get_output_sequence_port_count() const override { return 3; }
	virtual bool has_input_sequence_port() const override { return true; }
	virtual String get_output_sequence_port_text(int p_port) const override;
	virtual int get_input_value_port_count() const override { return 1; }
	virtual int get_output_value_port_count() const override { return 0; }
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(); }
	virtual String get_caption() const override { return "Condition"; }
	virtual String get_text() const override { return "if (cond) is:  "; }
	virtual String get_category() const override { return "flow_control"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	VisualScriptCondition() {}
};

// Both sequence outputs belong to the loop: port 0 leads into the body, port 1 past it. The node
// keeps no loop state, so whatever a running loop has to remember must live on the instance side.
class VisualScriptWhile : public VisualScriptNode {
	OBJ_TYPE(VisualScriptWhile, VisualScriptNode);

protected:
	static void _bind_methods() {}

public:
	virtual int get_output_sequence_port_count() const override { return 2; }
	virtual bool has_input_sequence_port() const override { return true; }
	// The instance's step answers these same port numbers, so labels and step have to change
	// together. With a port count of 2, "exit" can only mean port 1.
	virtual String get_output_sequence_port_text(int p_port) const override { return p_port == 0 ? "repeat" : "exit"; }
	virtual int get_input_value_port_count() const override { return 1; }
	virtual int get_output_value_port_count() const override { return 0; }
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(); }
	virtual String get_caption() const override { return "While"; }
	virtual String get_text() const override { return "while (cond): "; }
	virtual String get_category() const override { return "flow_control"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	VisualScriptWhile() {}
};

// Takes the thing to walk over on its one value input and offers the current element on its one
// value output. Sequence port 0 runs once for an element, port 1 continues after the walk.
class VisualScriptIterator : public VisualScriptNode {
	OBJ_TYPE(VisualScriptIterator, VisualScriptNode);

protected:
	static void _bind_methods() {}

public:
	virtual int get_output_sequence_port_count() const override { return 2; }
	virtual bool has_input_sequence_port() const override { return true; }
	virtual String get_output_sequence_port_text(int p_port) const override { return p_port == 0 ? "each" : "exit"; }
	virtual int get_input_value_port_count() const override { return 1; }
	virtual int get_output_value_port_count() const override { return 1; }
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override;
	virtual String get_caption() const override { return "Iterator"; }
	virtual String get_text() const override { return "for (elem) in (input): "; }
	virtual String get_category() const override { return "flow_control"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	VisualScriptIterator() {}
};

// Offers one sequence output per step, so the steps setting is at the same time the port count.
// With steps = 3 the outputs are ports 0, 1 and 2.
class VisualScriptSequence : public VisualScriptNode {
	OBJ_TYPE(VisualScriptSequence, VisualScriptNode);

	// Starts at 1, so a new node has one output to connect. Lowering it removes the highest ports
	// first, as ports are counted from 0.
	int steps = 1;

protected:
	static void _bind_methods();

public:
	/* The most steps: sequence outputs are 16-bit in a sequence connection. */
	static const int MAX_STEPS = 65536;

	virtual int get_output_sequence_port_count() const override { return steps; }
	virtual bool has_input_sequence_port() const override { return true; }
	// Labels count from 1 while ports count from 0: port 0 reads "1", port 2 reads "3".
	virtual String get_output_sequence_port_text(int p_port) const override { return itos(p_port + 1); }
	virtual int get_input_value_port_count() const override { return 0; }
	virtual int get_output_value_port_count() const override { return 1; }
	virtual PropertyInfo get_input_value_port_info(int) const override { return PropertyInfo(); }
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override;
	virtual String get_caption() const override { return "Sequence"; }
	virtual String get_text() const override { return "in order: "; }
	virtual String get_category() const override { return "flow_control"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	// Writes to steps go through here, which makes this the place where the count is held within
	// MAX_STEPS.
	void set_steps(int p_steps);
	int get_steps() const { return steps; }

	VisualScriptSequence() {}
};

// With n cases there are n + 1 sequence outputs and n + 1 value inputs. For two cases, sequence
// ports 0 and 1 belong to the cases and 2 is "done", while value ports 0 and 1 take the case
// values and 2 takes "input".
class VisualScriptSwitch : public VisualScriptNode {
	OBJ_TYPE(VisualScriptSwitch, VisualScriptNode);

public:
	// A case stores a type and no value; the value to compare with comes in through the value port
	// of the same index.
	struct Case {
		Variant::Type type = Variant::NIL;
	};

	/* The most cases: the "input" port is port n, and value ports are 8-bit
	 * in a data connection. */
	static const int MAX_CASES = 255;

private:
	// Its size drives both port counts. Adding or removing a case therefore moves the "done"
	// output and the "input" port, which sit right after the last case.
	Vector<Case> case_values;

protected:
	// The number of settings varies with the number of cases, so they are served as dynamic
	// properties by these three methods, and _bind_methods stays empty. A name handled in one of
	// them needs its counterpart in the other two.
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods() {}

public:
	virtual int get_output_sequence_port_count() const override { return case_values.size() + 1; }
	virtual bool has_input_sequence_port() const override { return true; }
	// Case outputs carry no text. The port after the last case is "done", and in a switch without
	// cases that is port 0.
	virtual String get_output_sequence_port_text(int p_port) const override { return p_port == case_values.size() ? "done" : ""; }
	virtual bool has_mixed_input_and_sequence_ports() const override { return true; }
	virtual int get_input_value_port_count() const override { return case_values.size() + 1; }
	virtual int get_output_value_port_count() const override { return 0; }
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(); }
	virtual String get_caption() const override { return "Switch"; }
	virtual String get_text() const override { return "'input' is:"; }
	virtual String get_category() const override { return "flow_control"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	VisualScriptSwitch() {}
};

// One value goes in and one comes out, and the flow leaves by port 0 ("yes") or port 1 ("no"). The
// type to test against is a class name, a script path or both.
class VisualScriptTypeCast : public VisualScriptNode {
	OBJ_TYPE(VisualScriptTypeCast, VisualScriptNode);

	// "Object" is the starting class, the root of the engine's object types.
	StringName base_type = "Object";
	// Holds the path of a script and not the script itself, so storing a node needs no loaded
	// script. Empty at first.
	String script;

protected:
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override { return 2; }
	virtual bool has_input_sequence_port() const override { return true; }
	virtual String get_output_sequence_port_text(int p_port) const override { return p_port == 0 ? "yes" : "no"; }
	virtual int get_input_value_port_count() const override { return 1; }
	virtual int get_output_value_port_count() const override { return 1; }
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override;
	virtual String get_caption() const override { return "TypeCast"; }
	virtual String get_text() const override;
	virtual String get_category() const override { return "flow_control"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_base_type(const StringName &p_type);
	StringName get_base_type() const { return base_type; }
	void set_base_script(const String &p_path);
	String get_base_script() const { return script; }

	VisualScriptTypeCast() {}
};

// Has one sequence output per filter, with the port index equal to the filter's index. The event
// to test arrives on the single value input.
class VisualScriptInputFilter : public VisualScriptNode {
	OBJ_TYPE(VisualScriptInputFilter, VisualScriptNode);

	// Empty in a new node, which then has no sequence output at all until a filter is added.
	// Removing a filter from the middle shifts the ports of those behind it.
	Vector<InputEvent> filters;

protected:
	// As the filter list has no fixed length, its entries are served as dynamic properties here
	// and not bound one by one.
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods() {}

public:
	/* The most filters a stored node may ask for. */
	static const int MAX_FILTERS = 65536;

	virtual int get_output_sequence_port_count() const override { return filters.size(); }
	virtual bool has_input_sequence_port() const override { return true; }
	virtual String get_output_sequence_port_text(int p_port) const override;
	virtual int get_input_value_port_count() const override { return 1; }
	virtual int get_output_value_port_count() const override { return 1; }
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override;
	virtual String get_caption() const override { return "InputFilter"; }
	virtual String get_text() const override { return String(); }
	virtual String get_category() const override { return "flow_control"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	VisualScriptInputFilter() {}
};

/* The nine flow-control paths, in registry order. */
void register_visual_script_flow_control_nodes();

#endif // VISUAL_SCRIPT_FLOW_CONTROL_H
