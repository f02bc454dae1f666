/* ScriptFunctions: the built-in functions script languages offer by a bare
 * name, one row each with its name, argument counts, determinism and body.
 * The rows are in no stored order: each language keeps the numbers its files
 * store and maps them onto these rows. Nothing here keeps state; the shared
 * random generator and the print paths are the only process-wide things
 * touched. */
#ifndef SCRIPT_FUNCTIONS_H
#define SCRIPT_FUNCTIONS_H

#include "core/variant.h"

struct ScriptFunction {
	/* Runs on arguments whose count call() or the language has checked
	 * against the row. The result goes to r_ret; a failed call sets r_error
	 * and leaves NIL or its message text in r_ret. r_ret may be the very
	 * value of an argument: a body reads what it needs before writing it. */
	typedef void (*Body)(const Variant **p_args, int p_arg_count, Variant &r_ret, Variant::CallError &r_error);

	enum : int8_t {
		VARARGS = -1 // max_args: any count
	};

	const char *name;
	int8_t min_args;
	int8_t max_args;
	bool deterministic; // same result for the same arguments, no other effect
	Body body;
	uint8_t int_args = 0; // bit i: argument i is an int (Variant::fits_int)

	/* Refuses a count outside the row before any argument is read, so a
	 * caller that passes too few values never makes the body read past the
	 * array, and a float that no int holds given for an int; r_error is
	 * CALL_OK unless the call fails. */
	void call(const Variant **p_args, int p_arg_count, Variant &r_ret, Variant::CallError &r_error) const;
	/* call past its counts once a float is given for an int argument. */
	void _call_given_floats(const Variant **p_args, int p_arg_count, Variant &r_ret, Variant::CallError &r_error) const;
};

class ScriptFunctions {
public:
	enum Id : int {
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
		FUNC_SQRT,
		FUNC_FMOD,
		FUNC_FPOSMOD,
		FUNC_FLOOR,
		FUNC_CEIL,
		FUNC_ROUND,
		FUNC_ABS,
		FUNC_SIGN,
		FUNC_POW,
		FUNC_LOG,
		FUNC_EXP,
		FUNC_IS_NAN,
		FUNC_IS_INF,
		FUNC_EASE,
		FUNC_DECIMALS,
		FUNC_STEPIFY,
		FUNC_LERP,
		FUNC_DECTIME,
		FUNC_RANDOMIZE,
		FUNC_RANDI,
		FUNC_RANDF,
		FUNC_RAND_RANGE,
		FUNC_SEED,
		FUNC_RAND_SEED,
		FUNC_DEG2RAD,
		FUNC_RAD2DEG,
		FUNC_LINEAR2DB,
		FUNC_DB2LINEAR,
		FUNC_MAX_OF, // "max"
		FUNC_MIN_OF, // "min"
		FUNC_CLAMP,
		FUNC_NEAREST_PO2,
		FUNC_WEAKREF,
		FUNC_FUNCREF,
		FUNC_CONVERT,
		FUNC_TYPEOF,
		FUNC_TYPE_EXISTS,
		FUNC_CHAR,
		FUNC_STR,
		FUNC_PRINT,
		FUNC_PRINTT,
		FUNC_PRINTS,
		FUNC_PRINTERR,
		FUNC_PRINTRAW,
		FUNC_VAR2STR,
		FUNC_STR2VAR,
		FUNC_VAR2BYTES,
		FUNC_BYTES2VAR,
		FUNC_RANGE,
		FUNC_LOAD,
		FUNC_HASH,
		FUNC_COLOR8,
		FUNC_INSTANCE_FROM_ID,
		FUNC_MAX
	};

	/* In the order of Id. */
	static const ScriptFunction rows[FUNC_MAX];

	/* Fails the call on argument p_argument, which should have been of type p_expected. */
	static void fail_argument(Variant::CallError &r_error, int p_argument, Variant::Type p_expected);
};

#endif // SCRIPT_FUNCTIONS_H
