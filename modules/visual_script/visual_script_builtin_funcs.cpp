/* The built-in functions of visual scripts: the table, the evaluator, the
 * node that calls one and its registry paths. */
#include "modules/visual_script/visual_script_builtin_funcs.h"

#include "core/object_type_db.h"
#include "core/script_functions.h"

namespace {

// Evaluates the built-in functions of visual scripts and describes their ports from one constant
// table, func_rows, indexed directly by the stored function number. A call enters at exec_func,
// which checks the number and the numeric inputs, runs either a body defined here or the one in
// ScriptFunctions::rows, and then sorts the outcome into output, error code and error text. The
// graph node forwards its port queries to the static lookups with its own func, and its instance
// calls exec_func on each step. Registration offers one path per row, and the factory maps such a
// path back to a function number.
typedef VisualScriptBuiltinFunc VSB;

struct Port {
	const char *name;
	Variant::Type type;
};

// A row's position is the function number: the lookups index func_rows with the enum value, so a
// row and its BuiltinFunc entry have to sit at the same place. The counts say how many entries of
// the port arrays are in use; the rest stay zeroed, with a null name.
struct FuncRow {
	ScriptFunctions::Id shared; // the row of the shared table: name and body
	// Separate from the shared name, which find_function and get_func_name use. Changing this one
	// moves the node's path, not the name written in expressions.
	const char *registry_name; // under "functions/built_in/"
	int8_t argument_count;
	int8_t output_count;
	// Tested by exec_func before the body runs. On convert, 0x2 demands a number for input 1 only,
	// while input 0 may hold anything; 0x0 leaves all checking to the body.
	uint8_t numeric; // bit i: input i must hold a number
	uint8_t flags;
	Port inputs[3];
	Port outputs[2];
	// Null selects the shared row's body, so exec_func needs no separate list of exceptions.
	ScriptFunction::Body own_body; // where visual scripts keep results of their own
};

enum : uint8_t {
	SEQUENCE = 1, // has sequence ports
	TEXT_IN_RESULT = 2, // a failure's text goes to the output, not the error text
	NIL_KEEPS_OUTPUT = 4, // no value (weakref of no object) leaves the output as it was
};

constexpr Variant::Type REAL = Variant::REAL;
constexpr Variant::Type INT = Variant::INT;
constexpr Variant::Type NIL = Variant::NIL;

typedef ScriptFunctions S;

#define VS_ARGS [[maybe_unused]] const Variant **p_args, [[maybe_unused]] int p_arg_count, [[maybe_unused]] Variant &r_ret, [[maybe_unused]] Variant::CallError &r_error

/* Where visual scripts' results differ from the shared rows' on NaN and
 * signed zero: stored scripts keep the results they have always had. The
 * inputs are numbers, checked before. */
void visual_sign(VS_ARGS) {
	// The row of sign has a numeric mask of 0, so exec_func lets every type through and this body
	// tells them apart itself. An integer gives an integer and a real gives a real: -7 yields -1,
	// 2.5 yields 1.0.
	const Variant &v = *p_args[0];
	if (v.get_type() == Variant::INT) {
		int64_t i = v;
		r_ret = i < 0 ? -1 : (i > 0 ? 1 : 0);
	} else if (v.get_type() == Variant::REAL) {
		float x = v;
		// NaN fails both comparisons and ends at -1.0. Both zeros compare equal to 0, so -0.0
		// gives plain 0.0.
		r_ret = x > 0 ? 1.0 : (x == 0 ? 0.0 : -1.0);
	} else {
		ScriptFunctions::fail_argument(r_error, 0, Variant::REAL);
	}
}

// One body serves max and min. The choice is a template argument, so each variant is a plain
// function that fits own_body.
template <bool WANT_MAX>
void visual_extreme(VS_ARGS) {
	const Variant &a = *p_args[0];
	const Variant &b = *p_args[1];
	// Two integers stay in 64 bits, because a float would lose digits: 16777217 has no exact float
	// and would come back as 16777216.
	if (a.get_type() == Variant::INT && b.get_type() == Variant::INT) {
		const int64_t x = a;
		const int64_t y = b;
		r_ret = WANT_MAX ? (x >= y ? x : y) : (x <= y ? x : y);
		return;
	}
	const float x = a;
	const float y = b;
	// The first input wins unless the second is strictly beyond it. Comparisons with NaN are
	// false, so max(NaN, 1) is NaN but max(1, NaN) is 1; for 0.0 and -0.0, which compare equal,
	// the first one is returned with its sign. One real input makes the result real: max(2, 1.5)
	// gives 2.0.
	r_ret = WANT_MAX ? (y > x ? y : x) : (y < x ? y : x);
}

void visual_clamp(VS_ARGS) {
	const Variant &v = *p_args[0];
	const Variant &lo = *p_args[1];
	const Variant &hi = *p_args[2];
	if (v.get_type() == Variant::INT && lo.get_type() == Variant::INT && hi.get_type() == Variant::INT) {
		const int64_t x = v;
		const int64_t a = lo;
		const int64_t b = hi;
		// The lower limit is tested first, so it wins when the limits are crossed and x lies below
		// it: x = 5 with limits 10 and 0 gives 10.
		r_ret = x < a ? a : (x > b ? b : x);
		return;
	}
	const float x = v;
	const float a = lo;
	const float b = hi;
	// The test is !(a <= x), not x < a, so that a NaN value takes the lower limit: clamp(NaN, 0,
	// 1) is 0. A NaN upper limit makes b < x false and lets the value pass, so clamp(5, 0, NaN) is
	// 5.
	r_ret = !(a <= x) ? a : (b < x ? b : x);
}

/* The type number is checked in 64 bits: one past 32 bits fails instead of
 * wrapping onto a valid type. It reaches the shared row as -1, which the row
 * refuses with its own text. */
void visual_convert(VS_ARGS) {
	// For example 4294967298 is 2^32 + 2 and would turn into 2 in 32 bits; held in 64 bits it
	// misses the range below.
	const int64_t type = *p_args[1];
	if (type >= 0 && type < Variant::VARIANT_MAX) {
		S::rows[S::FUNC_CONVERT].body(p_args, p_arg_count, r_ret, r_error);
		return;
	}
	const Variant refused(-1);
	// Only the type is replaced; the value's pointer goes on unchanged. The replacement lives in
	// this frame, which outlasts the call.
	const Variant *args[2] = { p_args[0], &refused };
	S::rows[S::FUNC_CONVERT].body(args, 2, r_ret, r_error);
}

#undef VS_ARGS

/* In the order of BuiltinFunc, each on the shared row of its name. Unused
 * port rows are left empty. */
const FuncRow func_rows[VSB::FUNC_MAX] = {
	{ S::FUNC_SIN, "sin", 1, 1, 0x1, 0, { { "num", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_COS, "cos", 1, 1, 0x1, 0, { { "num", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_TAN, "tan", 1, 1, 0x1, 0, { { "num", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_SINH, "sinh", 1, 1, 0x1, 0, { { "num", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_COSH, "cosh", 1, 1, 0x1, 0, { { "num", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_TANH, "tanh", 1, 1, 0x1, 0, { { "num", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_ASIN, "asin", 1, 1, 0x1, 0, { { "num", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_ACOS, "acos", 1, 1, 0x1, 0, { { "num", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_ATAN, "atan", 1, 1, 0x1, 0, { { "num", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_ATAN2, "atan2", 2, 1, 0x3, 0, { { "num", REAL }, { "num", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_SQRT, "sqrt", 1, 1, 0x1, 0, { { "num", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_FMOD, "fmod", 2, 1, 0x3, 0, { { "x", REAL }, { "y", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_FPOSMOD, "fposmod", 2, 1, 0x3, 0, { { "x", REAL }, { "y", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_FLOOR, "floor", 1, 1, 0x1, 0, { { "num", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_CEIL, "ceil", 1, 1, 0x1, 0, { { "num", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_ROUND, "round", 1, 1, 0x1, 0, { { "num", REAL } }, { { "", INT } }, nullptr },
	{ S::FUNC_ABS, "abs", 1, 1, 0x0, 0, { { "num", REAL } }, { { "", NIL } }, nullptr },
	{ S::FUNC_SIGN, "sign", 1, 1, 0x0, 0, { { "num", REAL } }, { { "", NIL } }, visual_sign },
	{ S::FUNC_POW, "pow", 2, 1, 0x3, 0, { { "x", REAL }, { "y", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_LOG, "log", 1, 1, 0x1, 0, { { "num", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_EXP, "exp", 1, 1, 0x1, 0, { { "num", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_IS_NAN, "isnan", 1, 1, 0x1, 0, { { "num", REAL } }, { { "", Variant::BOOL } }, nullptr },
	{ S::FUNC_IS_INF, "isinf", 1, 1, 0x1, 0, { { "num", REAL } }, { { "", Variant::BOOL } }, nullptr },
	{ S::FUNC_EASE, "ease", 2, 1, 0x3, 0, { { "s", REAL }, { "curve", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_DECIMALS, "decimals", 1, 1, 0x1, 0, { { "step", REAL } }, { { "", INT } }, nullptr },
	{ S::FUNC_STEPIFY, "stepify", 2, 1, 0x3, 0, { { "s", REAL }, { "steps", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_LERP, "lerp", 3, 1, 0x7, 0, { { "from", REAL }, { "to", REAL }, { "weight", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_DECTIME, "dectime", 3, 1, 0x7, 0, { { "value", REAL }, { "amount", REAL }, { "step", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_RANDOMIZE, "randomize", 0, 0, 0x0, SEQUENCE, {}, {}, nullptr },
	{ S::FUNC_RANDI, "rand", 0, 1, 0x0, 0, {}, { { "", INT } }, nullptr },
	{ S::FUNC_RANDF, "randf", 0, 1, 0x0, 0, {}, { { "", REAL } }, nullptr },
	{ S::FUNC_RAND_RANGE, "random", 2, 1, 0x3, 0, { { "from", REAL }, { "to", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_SEED, "seed", 1, 0, 0x1, 0, { { "seed", INT } }, {}, nullptr },
	{ S::FUNC_RAND_SEED, "randseed", 1, 2, 0x1, 0, { { "seed", INT } }, { { "rnd", INT }, { "seed", INT } }, nullptr },
	{ S::FUNC_DEG2RAD, "deg2rad", 1, 1, 0x1, 0, { { "deg", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_RAD2DEG, "rad2deg", 1, 1, 0x1, 0, { { "rad", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_LINEAR2DB, "linear2db", 1, 1, 0x1, 0, { { "nrg", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_DB2LINEAR, "db2linear", 1, 1, 0x1, 0, { { "db", REAL } }, { { "", REAL } }, nullptr },
	{ S::FUNC_MAX_OF, "max", 2, 1, 0x3, 0, { { "a", REAL }, { "b", REAL } }, { { "", NIL } }, visual_extreme<true> },
	{ S::FUNC_MIN_OF, "min", 2, 1, 0x3, 0, { { "a", REAL }, { "b", REAL } }, { { "", NIL } }, visual_extreme<false> },
	{ S::FUNC_CLAMP, "clamp", 3, 1, 0x7, 0, { { "a", REAL }, { "min", REAL }, { "max", REAL } }, { { "", NIL } }, visual_clamp },
	{ S::FUNC_NEAREST_PO2, "nearest_po2", 1, 1, 0x1, 0, { { "num", INT } }, { { "", NIL } }, nullptr },
	{ S::FUNC_WEAKREF, "weakref", 1, 1, 0x0, NIL_KEEPS_OUTPUT, { { "source", Variant::OBJECT } }, { { "", Variant::OBJECT } }, nullptr },
	{ S::FUNC_FUNCREF, "funcref", 2, 1, 0x0, 0, { { "instance", Variant::OBJECT }, { "funcname", Variant::STRING } }, { { "", Variant::OBJECT } }, nullptr },
	{ S::FUNC_CONVERT, "convert", 2, 1, 0x2, 0, { { "what", NIL }, { "type", Variant::STRING } }, { { "", NIL } }, visual_convert },
	{ S::FUNC_TYPEOF, "typeof", 1, 1, 0x0, 0, { { "what", NIL } }, { { "", INT } }, nullptr },
	{ S::FUNC_TYPE_EXISTS, "type_exists", 1, 1, 0x0, 0, { { "type", Variant::STRING } }, { { "", Variant::BOOL } }, nullptr },
	{ S::FUNC_CHAR, "char", 1, 1, 0x0, 0, { { "ascii", INT } }, { { "", Variant::STRING } }, nullptr },
	{ S::FUNC_STR, "str", 1, 1, 0x0, 0, { { "value", NIL } }, { { "", Variant::STRING } }, nullptr },
	{ S::FUNC_PRINT, "print", 1, 0, 0x0, SEQUENCE, { { "value", NIL } }, {}, nullptr },
	{ S::FUNC_PRINTERR, "printerr", 1, 0, 0x0, SEQUENCE, { { "value", NIL } }, {}, nullptr },
	{ S::FUNC_PRINTRAW, "printraw", 1, 0, 0x0, SEQUENCE, { { "value", NIL } }, {}, nullptr },
	{ S::FUNC_VAR2STR, "var2str", 1, 1, 0x0, 0, { { "var", NIL } }, { { "", Variant::STRING } }, nullptr },
	{ S::FUNC_STR2VAR, "str2var", 1, 1, 0x0, TEXT_IN_RESULT, { { "string", Variant::STRING } }, { { "", NIL } }, nullptr },
	{ S::FUNC_VAR2BYTES, "var2bytes", 1, 1, 0x0, 0, { { "var", NIL } }, { { "", Variant::RAW_ARRAY } }, nullptr },
	{ S::FUNC_BYTES2VAR, "bytes2var", 1, 1, 0x0, 0, { { "bytes", Variant::RAW_ARRAY } }, { { "", NIL } }, nullptr },
};

bool in_table(VSB::BuiltinFunc p_func) {
	// One unsigned comparison covers both ends: -1 becomes 4294967295, which is not below
	// FUNC_MAX.
	return (unsigned int)p_func < (unsigned int)VSB::FUNC_MAX;
}

PropertyInfo port_info(const Port &p_port) {
	return PropertyInfo(p_port.type, p_port.name ? p_port.name : "");
}

// Booleans and numeric text do not count, so exec_func refuses true for sin instead of reading it
// as 1.
bool is_number(const Variant &p_value) {
	return p_value.get_type() == Variant::INT || p_value.get_type() == Variant::REAL;
}

} // namespace

// The expression tokenizer tells a function from an ordinary identifier by comparing the answer
// with FUNC_MAX. The search covers the shared rows' names, not the registry names, and the first
// match in table order is taken.
VisualScriptBuiltinFunc::BuiltinFunc VisualScriptBuiltinFunc::find_function(const String &p_name) {
	for (int i = 0; i < FUNC_MAX; i++) {
		if (p_name == S::rows[func_rows[i].shared].name)
			return BuiltinFunc(i);
	}
	return FUNC_MAX;
}

String VisualScriptBuiltinFunc::get_func_name(BuiltinFunc p_func) {
	ERR_FAIL_INDEX_V(p_func, FUNC_MAX, String());
	return S::rows[func_rows[p_func].shared].name;
}

int VisualScriptBuiltinFunc::get_func_argument_count(BuiltinFunc p_func) {
	return in_table(p_func) ? func_rows[p_func].argument_count : 0;
}

PropertyInfo VisualScriptBuiltinFunc::get_func_input_info(BuiltinFunc p_func, int p_idx) {
	if (!in_table(p_func) || func_rows[p_func].argument_count == 0)
		return PropertyInfo();
	// The index is not tested: every index past the last answers the last.
	const FuncRow &row = func_rows[p_func];
	// For atan2 last is 1: index -3 answers port 0, and index 7 answers port 1. The return above
	// for functions without arguments keeps last from becoming -1.
	const int last = row.argument_count - 1;
	return port_info(row.inputs[p_idx <= 0 ? 0 : MIN(p_idx, last)]);
}

PropertyInfo VisualScriptBuiltinFunc::get_func_output_info(BuiltinFunc p_func, int p_idx) {
	if (!in_table(p_func) || func_rows[p_func].output_count == 0)
		return PropertyInfo();
	const FuncRow &row = func_rows[p_func];
	// Only randseed has two outputs: index 0 is rnd and any other index is seed. With a single
	// output the index is ignored.
	return port_info(row.outputs[row.output_count == 2 && p_idx != 0 ? 1 : 0]);
}

int VisualScriptBuiltinFunc::get_func_output_count(BuiltinFunc p_func) {
	return in_table(p_func) ? func_rows[p_func].output_count : 0;
}

bool VisualScriptBuiltinFunc::func_has_sequence_ports(BuiltinFunc p_func) {
	return in_table(p_func) && (func_rows[p_func].flags & SEQUENCE);
}

const ScriptFunction *VisualScriptBuiltinFunc::get_func_row(BuiltinFunc p_func) {
	return in_table(p_func) ? &S::rows[func_rows[p_func].shared] : nullptr;
}

const char *VisualScriptBuiltinFunc::get_func_registry_name(BuiltinFunc p_func) {
	return in_table(p_func) ? func_rows[p_func].registry_name : "";
}

void VisualScriptBuiltinFunc::exec_func(BuiltinFunc p_func, const Variant **p_inputs, Variant *r_return, Variant::CallError &r_error, String &r_error_str) {
	if (!in_table(p_func))
		return;
	const FuncRow &row = func_rows[p_func];
	for (int i = 0; i < row.argument_count; i++) {
		// Bit i belongs to input i: for fmod the mask 0x3 is met by 1 << 0 and 1 << 1, so both are
		// tested. The first offending input is reported and the body does not run.
		if ((row.numeric & (1 << i)) && !is_number(*p_inputs[i])) {
			ScriptFunctions::fail_argument(r_error, i, Variant::REAL);
			return;
		}
	}

	// The shared body reports a failure's text in the result; here the
	// result is written only on success and the text goes to r_error_str.
	Variant value;
	// Kept local so that a successful call leaves the caller's r_error as it was; callers that
	// test it afterwards must have set it to CALL_OK before.
	Variant::CallError error;
	(row.own_body ? row.own_body : S::rows[row.shared].body)(p_inputs, row.argument_count, value, error);
	if (error.error != Variant::CallError::CALL_OK) {
		r_error.error = error.error;
		r_error.argument = error.argument;
		r_error.expected = error.expected;
		// A failure without a text leaves both the output and r_error_str alone. With
		// TEXT_IN_RESULT, as on str2var, the text travels through the output and r_error_str is
		// not written.
		if (value.get_type() == Variant::STRING) {
			if (row.flags & TEXT_IN_RESULT)
				*r_return = value;
			else
				r_error_str = value;
		}
		return;
	}
	// Whatever a body left in value is dropped when the row declares no output, as for print or
	// seed.
	if (row.output_count > 0 && !((row.flags & NIL_KEEPS_OUTPUT) && value.get_type() == Variant::NIL))
		*r_return = value;
}

/* The node. */

int VisualScriptBuiltinFunc::get_output_sequence_port_count() const {
	// Input and output sequence ports come as a pair: the node has both or neither.
	return has_input_sequence_port() ? 1 : 0;
}

bool VisualScriptBuiltinFunc::has_input_sequence_port() const {
	return func_has_sequence_ports(func);
}

String VisualScriptBuiltinFunc::get_output_sequence_port_text(int) const {
	return String();
}

int VisualScriptBuiltinFunc::get_input_value_port_count() const {
	return get_func_argument_count(func);
}

int VisualScriptBuiltinFunc::get_output_value_port_count() const {
	return get_func_output_count(func);
}

PropertyInfo VisualScriptBuiltinFunc::get_input_value_port_info(int p_idx) const {
	return get_func_input_info(func, p_idx);
}

PropertyInfo VisualScriptBuiltinFunc::get_output_value_port_info(int p_idx) const {
	return get_func_output_info(func, p_idx);
}

String VisualScriptBuiltinFunc::get_caption() const {
	return "BuiltinFunc";
}

String VisualScriptBuiltinFunc::get_text() const {
	return get_func_name(func);
}

void VisualScriptBuiltinFunc::set_func(BuiltinFunc p_which) {
	// A refused number keeps the current function, so the port queries go on finding a valid row.
	ERR_FAIL_INDEX(p_which, FUNC_MAX);
	func = p_which;
	// The count and types of the value ports follow from func, so they have to be read again after
	// a change.
	ports_changed_notify();
}

VisualScriptNodeInstance *VisualScriptBuiltinFunc::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceBuiltinFunc *instance = memnew(VisualScriptNodeInstanceBuiltinFunc);
	instance->node = this;
	instance->instance = p_instance;
	instance->func = func;
	return instance;
}

void VisualScriptBuiltinFunc::_bind_methods() {
	ObjectTypeDB::bind_method("set_func", &VisualScriptBuiltinFunc::set_func);
	ObjectTypeDB::bind_method("get_func", &VisualScriptBuiltinFunc::get_func);

	String names;
	// The enum hint pairs names with numbers by position, so the names are joined in table order:
	// the third one, on the row of FUNC_TAN, stands for value 2.
	for (int i = 0; i < FUNC_MAX; i++) {
		if (i > 0)
			names += ",";
		names += S::rows[func_rows[i].shared].name;
	}
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "function", PROPERTY_HINT_ENUM, names), "set_func", "get_func");
}

int VisualScriptNodeInstanceBuiltinFunc::step(const Variant **p_inputs, Variant **p_outputs, StartMode, Variant *, Variant::CallError &r_error, String &r_error_str) {
	if (func != VisualScriptBuiltinFunc::FUNC_RAND_SEED) {
		VisualScriptBuiltinFunc::exec_func(func, p_inputs, p_outputs[0], r_error, r_error_str);
		return 0;
	}
	// The evaluator gives one pair; each of the two declared ports takes its half.
	Variant pair;
	VisualScriptBuiltinFunc::exec_func(func, p_inputs, &pair, r_error, r_error_str);
	// A failed call leaves pair nil, and then neither output is written.
	if (pair.get_type() == Variant::ARRAY) {
		const Array values = pair;
		*p_outputs[0] = values[0];
		*p_outputs[1] = values[1];
	}
	return 0;
}

/* The registry. */

namespace {

Ref<VisualScriptNode> create_builtin_func_node(const String &p_name) {
	const String prefix = "functions/built_in/";
	// The prefix has 19 characters, so functions/built_in/atan2, with 24, leaves the last 5:
	// atan2. The prefix itself is not compared; the paths registered below all carry it.
	const String name = p_name.substr(prefix.length(), p_name.length() - prefix.length());
	for (int i = 0; i < VSB::FUNC_MAX; i++) {
		if (name == func_rows[i].registry_name) {
			Ref<VisualScriptBuiltinFunc> node = memnew(VisualScriptBuiltinFunc);
			node->set_func(VSB::BuiltinFunc(i));
			return node;
		}
	}
	ERR_FAIL_V(Ref<VisualScriptNode>());
}

} // namespace

void register_visual_script_builtin_func_node() {
	VisualScriptLanguage *language = VisualScriptLanguage::singleton;
	// The language singleton has to exist before this runs; without it no function is registered.
	ERR_FAIL_NULL(language);
	for (int i = 0; i < VSB::FUNC_MAX; i++)
		language->add_register_func(String("functions/built_in/") + func_rows[i].registry_name, create_builtin_func_node);
}
