/* The nodes that suspend a visual script function: until the next idle or
 * fixed frame, for a time, or until an object's signal. Each instance keeps
 * a function state in its one slot of working memory and yields; the signal
 * resumes the function at the node, which then lets the flow go on. */
#ifndef VISUAL_SCRIPT_YIELD_NODES_H
#define VISUAL_SCRIPT_YIELD_NODES_H

#include "modules/visual_script/visual_script.h"

class VisualScriptYield : public VisualScriptNode {
	OBJ_TYPE(VisualScriptYield, VisualScriptNode);

public:
	enum YieldMode : int {
		YIELD_RETURN_STATE,
		YIELD_FRAME,
		YIELD_FIXED_FRAME,
		YIELD_WAIT
	};

private:
	YieldMode yield_mode = YIELD_FRAME;
	float wait_time = 1.0f;

protected:
	virtual void _validate_property(PropertyInfo &p_property) const override;
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override { return 1; }
	virtual bool has_input_sequence_port() const override { return true; }
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	virtual int get_input_value_port_count() const override { return 0; }
	virtual int get_output_value_port_count() const override { return 0; }
	virtual PropertyInfo get_input_value_port_info(int) const override { return PropertyInfo(); }
	virtual PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(); }
	virtual String get_caption() const override;
	virtual String get_text() const override;
	virtual String get_category() const override { return "functions"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_yield_mode(YieldMode p_mode);
	YieldMode get_yield_mode() const { return yield_mode; }
	void set_wait_time(float p_time);
	float get_wait_time() const { return wait_time; }

	VisualScriptYield() {}
};

class VisualScriptYieldSignal : public VisualScriptNode {
	OBJ_TYPE(VisualScriptYieldSignal, VisualScriptNode);

public:
	enum CallMode : int {
		CALL_MODE_SELF,
		CALL_MODE_NODE_PATH,
		CALL_MODE_INSTANCE
	};

private:
	CallMode call_mode = CALL_MODE_SELF;
	StringName base_type = "Object";
	NodePath base_path;
	StringName signal;

	/* The class whose signals the node offers. */
	StringName _get_base_type() const;
	/* The signal's description; false when the base class has none of that name. */
	bool _get_signal_info(MethodInfo &r_info) const;

protected:
	virtual void _validate_property(PropertyInfo &p_property) const override;
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override { return 1; }
	virtual bool has_input_sequence_port() const override { return true; }
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	virtual int get_input_value_port_count() const override;
	virtual int get_output_value_port_count() const override;
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override;
	virtual String get_caption() const override;
	virtual String get_text() const override;
	virtual String get_category() const override { return "functions"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_base_type(const StringName &p_type);
	StringName get_base_type() const { return base_type; }
	void set_signal(const StringName &p_signal);
	StringName get_signal() const { return signal; }
	void set_base_path(const NodePath &p_path);
	NodePath get_base_path() const { return base_path; }
	/* Modes outside the three are refused with a report. */
	void set_call_mode(CallMode p_mode);
	CallMode get_call_mode() const { return call_mode; }

	VisualScriptYieldSignal() {}
};

/* The wait and yield paths, in registry order. */
void register_visual_script_yield_nodes();

#endif // VISUAL_SCRIPT_YIELD_NODES_H
