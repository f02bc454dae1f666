/* The built-in functions of visual scripts: the table, the evaluator, the
 * node that calls one and its registry paths. */
#include "modules/visual_script/visual_script_builtin_funcs.h"

#include "core/func_ref.h"
#include "core/io/marshalls.h"
#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/variant_parser.h"

namespace {

typedef VisualScriptBuiltinFunc VSB;

struct Port {
	const char *name;
	Variant::Type type;
};

struct FuncRow {
	const char *name;
	const char *registry_name; // under "functions/built_in/"
	int8_t argument_count;
	int8_t output_count;
	bool numeric; // every input must hold a number
	bool sequence;
	Port inputs[3];
	Port outputs[2];
};

constexpr Variant::Type REAL = Variant::REAL;
constexpr Variant::Type INT = Variant::INT;
constexpr Variant::Type NIL = Variant::NIL;

/* In the order of BuiltinFunc. Unused port rows are left empty. */
const FuncRow func_rows[VSB::FUNC_MAX] = {
	{ "sin", "sin", 1, 1, true, false, { { "num", REAL } }, { { "", REAL } } },
	{ "cos", "cos", 1, 1, true, false, { { "num", REAL } }, { { "", REAL } } },
	{ "tan", "tan", 1, 1, true, false, { { "num", REAL } }, { { "", REAL } } },
	{ "sinh", "sinh", 1, 1, true, false, { { "num", REAL } }, { { "", REAL } } },
	{ "cosh", "cosh", 1, 1, true, false, { { "num", REAL } }, { { "", REAL } } },
	{ "tanh", "tanh", 1, 1, true, false, { { "num", REAL } }, { { "", REAL } } },
	{ "asin", "asin", 1, 1, true, false, { { "num", REAL } }, { { "", REAL } } },
	{ "acos", "acos", 1, 1, true, false, { { "num", REAL } }, { { "", REAL } } },
	{ "atan", "atan", 1, 1, true, false, { { "num", REAL } }, { { "", REAL } } },
	{ "atan2", "atan2", 2, 1, true, false, { { "num", REAL }, { "num", REAL } }, { { "", REAL } } },
	{ "sqrt", "sqrt", 1, 1, true, false, { { "num", REAL } }, { { "", REAL } } },
	{ "fmod", "fmod", 2, 1, true, false, { { "x", REAL }, { "y", REAL } }, { { "", REAL } } },
	{ "fposmod", "fposmod", 2, 1, true, false, { { "x", REAL }, { "y", REAL } }, { { "", REAL } } },
	{ "floor", "floor", 1, 1, true, false, { { "num", REAL } }, { { "", REAL } } },
	{ "ceil", "ceil", 1, 1, true, false, { { "num", REAL } }, { { "", REAL } } },
	{ "round", "round", 1, 1, true, false, { { "num", REAL } }, { { "", INT } } },
	{ "abs", "abs", 1, 1, false, false, { { "num", REAL } }, { { "", NIL } } },
	{ "sign", "sign", 1, 1, false, false, { { "num", REAL } }, { { "", NIL } } },
	{ "pow", "pow", 2, 1, true, false, { { "x", REAL }, { "y", REAL } }, { { "", REAL } } },
	{ "log", "log", 1, 1, true, false, { { "num", REAL } }, { { "", REAL } } },
	{ "exp", "exp", 1, 1, true, false, { { "num", REAL } }, { { "", REAL } } },
	{ "is_nan", "isnan", 1, 1, true, false, { { "num", REAL } }, { { "", Variant::BOOL } } },
	{ "is_inf", "isinf", 1, 1, true, false, { { "num", REAL } }, { { "", Variant::BOOL } } },
	{ "ease", "ease", 2, 1, true, false, { { "s", REAL }, { "curve", REAL } }, { { "", REAL } } },
	{ "decimals", "decimals", 1, 1, true, false, { { "step", REAL } }, { { "", INT } } },
	{ "stepify", "stepify", 2, 1, true, false, { { "s", REAL }, { "steps", REAL } }, { { "", REAL } } },
	{ "lerp", "lerp", 3, 1, true, false, { { "from", REAL }, { "to", REAL }, { "weight", REAL } }, { { "", REAL } } },
	{ "dectime", "dectime", 3, 1, true, false, { { "value", REAL }, { "amount", REAL }, { "step", REAL } }, { { "", REAL } } },
	{ "randomize", "randomize", 0, 0, false, true, {}, {} },
	{ "randi", "rand", 0, 1, false, false, {}, { { "", INT } } },
	{ "randf", "randf", 0, 1, false, false, {}, { { "", REAL } } },
	{ "rand_range", "random", 2, 1, true, false, { { "from", REAL }, { "to", REAL } }, { { "", REAL } } },
	{ "seed", "seed", 1, 0, true, false, { { "seed", INT } }, {} },
	{ "rand_seed", "randseed", 1, 2, true, false, { { "seed", INT } }, { { "rnd", INT }, { "seed", INT } } },
	{ "deg2rad", "deg2rad", 1, 1, true, false, { { "deg", REAL } }, { { "", REAL } } },
	{ "rad2deg", "rad2deg", 1, 1, true, false, { { "rad", REAL } }, { { "", REAL } } },
	{ "linear2db", "linear2db", 1, 1, true, false, { { "nrg", REAL } }, { { "", REAL } } },
	{ "db2linear", "db2linear", 1, 1, true, false, { { "db", REAL } }, { { "", REAL } } },
	{ "max", "max", 2, 1, false, false, { { "a", REAL }, { "b", REAL } }, { { "", NIL } } },
	{ "min", "min", 2, 1, false, false, { { "a", REAL }, { "b", REAL } }, { { "", NIL } } },
	{ "clamp", "clamp", 3, 1, false, false, { { "a", REAL }, { "min", REAL }, { "max", REAL } }, { { "", NIL } } },
	{ "nearest_po2", "nearest_po2", 1, 1, true, false, { { "num", INT } }, { { "", NIL } } },
	{ "weakref", "weakref", 1, 1, false, false, { { "source", Variant::OBJECT } }, { { "", Variant::OBJECT } } },
	{ "funcref", "funcref", 2, 1, false, false, { { "instance", Variant::OBJECT }, { "funcname", Variant::STRING } }, { { "", Variant::OBJECT } } },
	{ "convert", "convert", 2, 1, false, false, { { "what", NIL }, { "type", Variant::STRING } }, { { "", NIL } } },
	{ "typeof", "typeof", 1, 1, false, false, { { "what", NIL } }, { { "", INT } } },
	{ "type_exists", "type_exists", 1, 1, false, false, { { "type", Variant::STRING } }, { { "", Variant::BOOL } } },
	{ "char", "char", 1, 1, false, false, { { "ascii", INT } }, { { "", Variant::STRING } } },
	{ "str", "str", 1, 1, false, false, { { "value", NIL } }, { { "", Variant::STRING } } },
	{ "print", "print", 1, 0, false, true, { { "value", NIL } }, {} },
	{ "printerr", "printerr", 1, 0, false, true, { { "value", NIL } }, {} },
	{ "printraw", "printraw", 1, 0, false, true, { { "value", NIL } }, {} },
	{ "var2str", "var2str", 1, 1, false, false, { { "var", NIL } }, { { "", Variant::STRING } } },
	{ "str2var", "str2var", 1, 1, false, false, { { "string", Variant::STRING } }, { { "", NIL } } },
	{ "var2bytes", "var2bytes", 1, 1, false, false, { { "var", NIL } }, { { "", Variant::RAW_ARRAY } } },
	{ "bytes2var", "bytes2var", 1, 1, false, false, { { "bytes", Variant::RAW_ARRAY } }, { { "", NIL } } },
};

bool in_table(VSB::BuiltinFunc p_func) {
	return (unsigned int)p_func < (unsigned int)VSB::FUNC_MAX;
}

PropertyInfo port_info(const Port &p_port) {
	return PropertyInfo(p_port.type, p_port.name ? p_port.name : "");
}

bool is_number(const Variant &p_value) {
	return p_value.get_type() == Variant::INT || p_value.get_type() == Variant::REAL;
}

void fail(Variant::CallError &r_error, int p_argument, Variant::Type p_expected) {
	r_error.error = Variant::CallError::CALL_ERROR_BAD_ARGUMENT;
	r_error.argument = p_argument;
	r_error.expected = p_expected;
}

/* The first of the inputs that is not a number fails the call. */
bool check_numbers(const Variant **p_inputs, int p_count, Variant::CallError &r_error) {
	for (int i = 0; i < p_count; i++) {
		if (!is_number(*p_inputs[i])) {
			fail(r_error, i, Variant::REAL);
			return false;
		}
	}
	return true;
}

double d(const Variant **p_inputs, int p_index) {
	return *p_inputs[p_index];
}

float f(const Variant **p_inputs, int p_index) {
	return *p_inputs[p_index];
}

} // namespace

VisualScriptBuiltinFunc::BuiltinFunc VisualScriptBuiltinFunc::find_function(const String &p_name) {
	for (int i = 0; i < FUNC_MAX; i++) {
		if (p_name == func_rows[i].name)
			return BuiltinFunc(i);
	}
	return FUNC_MAX;
}

String VisualScriptBuiltinFunc::get_func_name(BuiltinFunc p_func) {
	ERR_FAIL_INDEX_V(p_func, FUNC_MAX, String());
	return func_rows[p_func].name;
}

int VisualScriptBuiltinFunc::get_func_argument_count(BuiltinFunc p_func) {
	return in_table(p_func) ? func_rows[p_func].argument_count : 0;
}

PropertyInfo VisualScriptBuiltinFunc::get_func_input_info(BuiltinFunc p_func, int p_idx) {
	if (!in_table(p_func) || func_rows[p_func].argument_count == 0)
		return PropertyInfo();
	// The index is not tested: every index past the last answers the last.
	const FuncRow &row = func_rows[p_func];
	const int last = row.argument_count - 1;
	return port_info(row.inputs[p_idx <= 0 ? 0 : MIN(p_idx, last)]);
}

PropertyInfo VisualScriptBuiltinFunc::get_func_output_info(BuiltinFunc p_func, int p_idx) {
	if (!in_table(p_func) || func_rows[p_func].output_count == 0)
		return PropertyInfo();
	const FuncRow &row = func_rows[p_func];
	return port_info(row.outputs[row.output_count == 2 && p_idx != 0 ? 1 : 0]);
}

int VisualScriptBuiltinFunc::get_func_output_count(BuiltinFunc p_func) {
	return in_table(p_func) ? func_rows[p_func].output_count : 0;
}

bool VisualScriptBuiltinFunc::func_has_sequence_ports(BuiltinFunc p_func) {
	return in_table(p_func) && func_rows[p_func].sequence;
}

const char *VisualScriptBuiltinFunc::get_func_registry_name(BuiltinFunc p_func) {
	return in_table(p_func) ? func_rows[p_func].registry_name : "";
}

void VisualScriptBuiltinFunc::exec_func(BuiltinFunc p_func, const Variant **p_inputs, Variant *r_return, Variant::CallError &r_error, String &r_error_str) {
	if (!in_table(p_func))
		return;
	const FuncRow &row = func_rows[p_func];
	if (row.numeric && !check_numbers(p_inputs, row.argument_count, r_error))
		return;

	switch (p_func) {
		case FUNC_SIN: *r_return = Math::sin(d(p_inputs, 0)); break;
		case FUNC_COS: *r_return = Math::cos(d(p_inputs, 0)); break;
		case FUNC_TAN: *r_return = Math::tan(d(p_inputs, 0)); break;
		case FUNC_SINH: *r_return = Math::sinh(d(p_inputs, 0)); break;
		case FUNC_COSH: *r_return = Math::cosh(d(p_inputs, 0)); break;
		case FUNC_TANH: *r_return = Math::tanh(d(p_inputs, 0)); break;
		case FUNC_ASIN: *r_return = Math::asin(d(p_inputs, 0)); break;
		case FUNC_ACOS: *r_return = Math::acos(d(p_inputs, 0)); break;
		case FUNC_ATAN: *r_return = Math::atan(d(p_inputs, 0)); break;
		case FUNC_ATAN2: *r_return = Math::atan2(d(p_inputs, 0), d(p_inputs, 1)); break;
		case FUNC_SQRT: *r_return = Math::sqrt(d(p_inputs, 0)); break;
		case FUNC_FMOD: *r_return = Math::fmod(d(p_inputs, 0), d(p_inputs, 1)); break;
		case FUNC_FPOSMOD: *r_return = Math::fposmod(d(p_inputs, 0), d(p_inputs, 1)); break;
		case FUNC_FLOOR: *r_return = Math::floor(d(p_inputs, 0)); break;
		case FUNC_CEIL: *r_return = Math::ceil(d(p_inputs, 0)); break;
		case FUNC_ROUND: *r_return = Math::round(d(p_inputs, 0)); break;
		case FUNC_ABS: {
			const Variant &v = *p_inputs[0];
			if (v.get_type() == Variant::INT) {
				int64_t i = v;
				*r_return = i < 0 ? -i : i;
			} else if (v.get_type() == Variant::REAL) {
				*r_return = Math::abs((float)v);
			} else {
				fail(r_error, 0, Variant::REAL);
			}
		} break;
		case FUNC_SIGN: {
			const Variant &v = *p_inputs[0];
			if (v.get_type() == Variant::INT) {
				int64_t i = v;
				*r_return = i < 0 ? -1 : (i > 0 ? 1 : 0);
			} else if (v.get_type() == Variant::REAL) {
				float x = v;
				*r_return = x > 0 ? 1.0 : (x == 0 ? 0.0 : -1.0);
			} else {
				fail(r_error, 0, Variant::REAL);
			}
		} break;
		case FUNC_POW: *r_return = Math::pow(d(p_inputs, 0), d(p_inputs, 1)); break;
		case FUNC_LOG: *r_return = Math::log(d(p_inputs, 0)); break;
		case FUNC_EXP: *r_return = Math::exp(d(p_inputs, 0)); break;
		case FUNC_IS_NAN: *r_return = Math::is_nan(d(p_inputs, 0)); break;
		case FUNC_IS_INF: *r_return = Math::is_inf(d(p_inputs, 0)); break;
		case FUNC_EASE: *r_return = Math::ease(d(p_inputs, 0), d(p_inputs, 1)); break;
		case FUNC_DECIMALS: *r_return = Math::step_decimals(d(p_inputs, 0)); break;
		case FUNC_STEPIFY: *r_return = Math::stepify(d(p_inputs, 0), d(p_inputs, 1)); break;
		case FUNC_LERP: {
			const float from = f(p_inputs, 0);
			*r_return = from + (f(p_inputs, 1) - from) * f(p_inputs, 2);
		} break;
		case FUNC_DECTIME: *r_return = Math::dectime(d(p_inputs, 0), d(p_inputs, 1), d(p_inputs, 2)); break;
		case FUNC_RANDOMIZE: Math::randomize(); break;
		case FUNC_RANDI: *r_return = (int64_t)Math::rand(); break;
		case FUNC_RANDF: *r_return = Math::randf(); break;
		case FUNC_RAND_RANGE: *r_return = Math::random(d(p_inputs, 0), d(p_inputs, 1)); break;
		case FUNC_SEED: Math::seed((uint32_t)(int64_t)*p_inputs[0]); break;
		case FUNC_RAND_SEED: {
			uint32_t seed = (uint32_t)(int64_t)*p_inputs[0];
			const uint32_t value = Math::rand_from_seed(&seed);
			Array pair;
			pair.push_back((int64_t)value);
			pair.push_back((int64_t)seed);
			*r_return = pair;
		} break;
		case FUNC_DEG2RAD: *r_return = Math::deg2rad(d(p_inputs, 0)); break;
		case FUNC_RAD2DEG: *r_return = Math::rad2deg(d(p_inputs, 0)); break;
		case FUNC_LINEAR2DB: *r_return = Math::log(d(p_inputs, 0)) * 8.685889638065037; break;
		case FUNC_DB2LINEAR: *r_return = Math::exp(d(p_inputs, 0) * 0.11512925464970228); break;
		case FUNC_MAX_OF:
		case FUNC_MIN_OF: {
			const bool want_max = p_func == FUNC_MAX_OF;
			const Variant &a = *p_inputs[0];
			const Variant &b = *p_inputs[1];
			if (a.get_type() == Variant::INT && b.get_type() == Variant::INT) {
				const int64_t x = a;
				const int64_t y = b;
				*r_return = want_max ? (x >= y ? x : y) : (x <= y ? x : y);
				break;
			}
			if (!check_numbers(p_inputs, 2, r_error))
				break;
			const float x = a;
			const float y = b;
			*r_return = want_max ? (y > x ? y : x) : (y < x ? y : x);
		} break;
		case FUNC_CLAMP: {
			const Variant &v = *p_inputs[0];
			const Variant &lo = *p_inputs[1];
			const Variant &hi = *p_inputs[2];
			if (v.get_type() == Variant::INT && lo.get_type() == Variant::INT && hi.get_type() == Variant::INT) {
				const int64_t x = v;
				const int64_t a = lo;
				const int64_t b = hi;
				*r_return = x < a ? a : (x > b ? b : x);
				break;
			}
			if (!check_numbers(p_inputs, 3, r_error))
				break;
			const float x = v;
			const float a = lo;
			const float b = hi;
			*r_return = !(a <= x) ? a : (b < x ? b : x);
		} break;
		case FUNC_NEAREST_PO2: *r_return = (int64_t)next_power_of_2((uint32_t)(int64_t)*p_inputs[0]); break;
		case FUNC_WEAKREF: {
			if (p_inputs[0]->get_type() != Variant::OBJECT) {
				fail(r_error, 0, Variant::OBJECT);
				break;
			}
			Ref<WeakRef> weak = WeakRef::to(*p_inputs[0]);
			if (weak.is_valid())
				*r_return = weak;
		} break;
		case FUNC_FUNCREF: {
			if (p_inputs[0]->get_type() != Variant::OBJECT) {
				fail(r_error, 0, Variant::OBJECT);
				break;
			}
			if (p_inputs[1]->get_type() != Variant::STRING && p_inputs[1]->get_type() != Variant::NODE_PATH) {
				fail(r_error, 1, Variant::STRING);
				break;
			}
			Ref<FuncRef> ref = memnew(FuncRef);
			ref->set_instance(*p_inputs[0]);
			ref->set_function(*p_inputs[1]);
			*r_return = ref;
		} break;
		case FUNC_CONVERT: {
			if (!is_number(*p_inputs[1])) {
				fail(r_error, 1, Variant::REAL);
				break;
			}
			const int64_t type = *p_inputs[1];
			if (type < 0 || type >= Variant::VARIANT_MAX) {
				r_error_str = RTR("Invalid type argument to convert(), use TYPE_* constants.");
				fail(r_error, 1, Variant::INT);
				break;
			}
			*r_return = Variant::construct(Variant::Type(type), p_inputs, 1, r_error, true);
		} break;
		case FUNC_TYPEOF: *r_return = (int)p_inputs[0]->get_type(); break;
		case FUNC_TYPE_EXISTS: *r_return = ObjectTypeDB::type_exists(p_inputs[0]->operator StringName()); break;
		case FUNC_CHAR: {
			const CharType text[2] = { (CharType)(int64_t)*p_inputs[0], 0 };
			*r_return = String(text);
		} break;
		case FUNC_STR: *r_return = p_inputs[0]->operator String(); break;
		case FUNC_PRINT: print_line(p_inputs[0]->operator String()); break;
		case FUNC_PRINTERR: OS::get_singleton()->printerr("%s\n", p_inputs[0]->operator String().utf8().get_data()); break;
		case FUNC_PRINTRAW: OS::get_singleton()->print("%s", p_inputs[0]->operator String().utf8().get_data()); break;
		case FUNC_VAR2STR: {
			String text;
			VariantWriter::write_to_string(*p_inputs[0], text);
			*r_return = text;
		} break;
		case FUNC_STR2VAR: {
			if (p_inputs[0]->get_type() != Variant::STRING) {
				fail(r_error, 0, Variant::STRING);
				break;
			}
			String message;
			int line = 0;
			if (VariantParser::parse_value_text(*p_inputs[0], *r_return, message, line) != OK) {
				fail(r_error, 0, Variant::STRING);
				*r_return = "Parse error at line " + itos(line) + ": " + message;
			}
		} break;
		case FUNC_VAR2BYTES: {
			ByteArray bytes;
			if (encode_variant_to_bytes(*p_inputs[0], bytes) != OK) {
				r_error_str = "Unexpected error encoding variable to bytes, likely unserializable type found (Object or RID).";
				fail(r_error, 0, Variant::NIL);
				break;
			}
			*r_return = bytes;
		} break;
		case FUNC_BYTES2VAR: {
			if (p_inputs[0]->get_type() != Variant::RAW_ARRAY) {
				fail(r_error, 0, Variant::RAW_ARRAY);
				break;
			}
			const ByteArray bytes = *p_inputs[0];
			const ByteArray::Read r = bytes.read();
			if (decode_variant(*r_return, r.ptr(), bytes.size(), nullptr) != OK) {
				r_error_str = RTR("Not enough bytes for decoding bytes, or invalid format.");
				fail(r_error, 0, Variant::RAW_ARRAY);
			}
		} break;
		case FUNC_MAX:
			break;
	}
}

/* The node. */

int VisualScriptBuiltinFunc::get_output_sequence_port_count() const {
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
	return func_rows[func].name;
}

void VisualScriptBuiltinFunc::set_func(BuiltinFunc p_which) {
	ERR_FAIL_INDEX(p_which, FUNC_MAX);
	func = p_which;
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
	for (int i = 0; i < FUNC_MAX; i++) {
		if (i > 0)
			names += ",";
		names += func_rows[i].name;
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
	ERR_FAIL_NULL(language);
	for (int i = 0; i < VSB::FUNC_MAX; i++)
		language->add_register_func(String("functions/built_in/") + func_rows[i].registry_name, create_builtin_func_node);
}
