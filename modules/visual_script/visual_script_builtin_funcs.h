/* The built-in functions of visual scripts and the node that calls one.
 *
 * The library is one table: each stored number's row of the engine's shared
 * function table (its name and body), its input and output ports and whether
 * it has sequence ports. The node's ports, its text, the "function"
 * property's hint and the registry paths all answer from it, and the
 * expression node evaluates through the same exec_func. */
#ifndef VISUAL_SCRIPT_BUILTIN_FUNCS_H
#define VISUAL_SCRIPT_BUILTIN_FUNCS_H

#include "modules/visual_script/visual_script.h"

struct ScriptFunction;

class VisualScriptBuiltinFunc : public VisualScriptNode {
	OBJ_TYPE(VisualScriptBuiltinFunc, VisualScriptNode);

public:
	/* Stored in scripts as numbers: the order never changes. */
	enum BuiltinFunc : int {
		FUNC_SIN,
		FUNC_COS,
		FUNC_TAN,
		FUNC_SINH,
		FUNC_COSH,
		FUNC_TANH,
		FUNC_ASIN,
		FUNC_ACOS,
		FUNC_ATAN,
		FUNC_ATAN2,
		FUNC_SQRT, // 10
		FUNC_FMOD,
		FUNC_FPOSMOD,
		FUNC_FLOOR,
		FUNC_CEIL,
		FUNC_ROUND,
		FUNC_ABS,
		FUNC_SIGN,
		FUNC_POW,
		FUNC_LOG,
		FUNC_EXP, // 20
		FUNC_IS_NAN,
		FUNC_IS_INF,
		FUNC_EASE,
		FUNC_DECIMALS,
		FUNC_STEPIFY,
		FUNC_LERP,
		FUNC_DECTIME,
		FUNC_RANDOMIZE,
		FUNC_RANDI,
		FUNC_RANDF, // 30
		FUNC_RAND_RANGE,
		FUNC_SEED,
		FUNC_RAND_SEED,
		FUNC_DEG2RAD,
		FUNC_RAD2DEG,
		FUNC_LINEAR2DB,
		FUNC_DB2LINEAR,
		FUNC_MAX_OF, // "max"
		FUNC_MIN_OF, // "min"
		FUNC_CLAMP, // 40
		FUNC_NEAREST_PO2,
		FUNC_WEAKREF,
		FUNC_FUNCREF,
		FUNC_CONVERT,
		FUNC_TYPEOF,
		FUNC_TYPE_EXISTS,
		FUNC_CHAR,
		FUNC_STR,
		FUNC_PRINT,
		FUNC_PRINTERR, // 50
		FUNC_PRINTRAW,
		FUNC_VAR2STR,
		FUNC_STR2VAR,
		FUNC_VAR2BYTES,
		FUNC_BYTES2VAR,
		FUNC_MAX // 56
	};

	/* The function named exactly p_name, FUNC_MAX when none is. */
	static BuiltinFunc find_function(const String &p_name);
	/* "" after a report for a number outside the table. */
	static String get_func_name(BuiltinFunc p_func);
	/* 0 to 3; 0 outside the table. */
	static int get_func_argument_count(BuiltinFunc p_func);
	static PropertyInfo get_func_input_info(BuiltinFunc p_func, int p_idx);
	static PropertyInfo get_func_output_info(BuiltinFunc p_func, int p_idx);
	static int get_func_output_count(BuiltinFunc p_func);
	static bool func_has_sequence_ports(BuiltinFunc p_func);
	/* The shared row of p_func, null outside the table. Four functions
	 * (sign, max, min, clamp) keep results of their own on NaN and signed
	 * zero, and convert checks its type number in 64 bits before the row
	 * runs; the row still gives their name. */
	static const ScriptFunction *get_func_row(BuiltinFunc p_func);
	/* The path under "functions/built_in/" the registry offers it by. */
	static const char *get_func_registry_name(BuiltinFunc p_func);

	/* Evaluates p_func on p_inputs, which hold at least its argument count.
	 * r_error and r_error_str are written only when the call fails; a
	 * function without outputs never writes r_return, and a number outside
	 * the table does nothing at all. */
	static void exec_func(BuiltinFunc p_func, const Variant **p_inputs, Variant *r_return, Variant::CallError &r_error, String &r_error_str);

private:
	BuiltinFunc func = FUNC_SIN;

protected:
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override;
	virtual bool has_input_sequence_port() const override;
	virtual String get_output_sequence_port_text(int p_port) const override;
	virtual int get_input_value_port_count() const override;
	virtual int get_output_value_port_count() const override;
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override;
	virtual String get_caption() const override;
	virtual String get_text() const override;
	virtual String get_category() const override { return "functions"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_func(BuiltinFunc p_which);
	BuiltinFunc get_func() const { return func; }

	VisualScriptBuiltinFunc() {}
};

/* Evaluates the function it copied at instancing. */
class VisualScriptNodeInstanceBuiltinFunc : public VisualScriptNodeInstance {
public:
	VisualScriptBuiltinFunc *node = nullptr;
	VisualScriptInstance *instance = nullptr;
	VisualScriptBuiltinFunc::BuiltinFunc func = VisualScriptBuiltinFunc::FUNC_SIN;

	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override;
};

/* One registry path per function, in function order. */
void register_visual_script_builtin_func_node();

#endif // VISUAL_SCRIPT_BUILTIN_FUNCS_H
