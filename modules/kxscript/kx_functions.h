/* KXFunctions: the functions KX code calls by a bare name. Their ids are
 * stored in compiled token files and in bytecode, so the order of Function
 * never changes; the names and the determinism are fixed with it. Every
 * operation is static and keeps no state of its own. */
#ifndef KX_FUNCTIONS_H
#define KX_FUNCTIONS_H

#include "core/object.h"
#include "core/variant.h"

struct ScriptFunction;

class KXFunctions {
public:
	enum Function : int {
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
		FUNC_PRINTT, // 50
		FUNC_PRINTS,
		FUNC_PRINTERR,
		FUNC_PRINTRAW,
		FUNC_VAR2STR,
		FUNC_STR2VAR,
		FUNC_VAR2BYTES,
		FUNC_BYTES2VAR,
		FUNC_RANGE,
		FUNC_LOAD,
		FUNC_INST2DICT, // 60
		FUNC_DICT2INST,
		FUNC_HASH,
		FUNC_COLOR8,
		FUNC_PRINT_STACK,
		FUNC_INSTANCE_FROM_ID,
		FUNC_MAX // 66
	};

	/* The name KX code writes; "" after a report for an id outside the table. */
	static const char *get_func_name(Function p_func);
	/* True when the function gives the same result for the same arguments and
	 * has no other effect (ids 0-27, 34-41, 44-48 and 63); false outside the
	 * table. */
	static bool is_deterministic(Function p_func);
	static MethodInfo get_info(Function p_func);
	/* The row p_func runs, one of the shared table's or KX's own; null
	 * outside the table. */
	static const ScriptFunction *get_row(Function p_func);

	/* Runs function p_func on p_arg_count values. r_error is CALL_OK unless
	 * the call fails; a failed call leaves NIL or a message in r_ret. */
	static void call(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret, Variant::CallError &r_error);
};

#endif // KX_FUNCTIONS_H
