/* The built-in functions of the script languages: one row per function, in
 * the order of ScriptFunctions::Id, with its name, argument counts,
 * determinism and body. The languages map their stored numbers onto these
 * rows; only their own functions (those that need the language) live with
 * them. */
#include "core/script_functions.h"

#include "core/color.h"
#include "core/func_ref.h"
#include "core/io/marshalls.h"
#include "core/io/resource_loader.h"
#include "core/io/written_size.h"
#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/variant_parser.h"

// Runs one built-in function for a script language through its table row. ScriptFunction::call
// clears the error, checks the argument count, then checks any float given for an int argument,
// and only then enters the row's body. The bodies are plain functions, template instances and
// small lambdas, which convert the arguments themselves and write the result to r_ret. A failing
// body reports through r_error, often by way of fail_argument, and may leave a message in r_ret.
// Bodies count on CALL_OK being set before they start, so code that runs a body without call must
// set it first.
void ScriptFunctions::fail_argument(Variant::CallError &r_error, int p_argument, Variant::Type p_expected) {
	r_error.error = Variant::CallError::CALL_ERROR_BAD_ARGUMENT;
	r_error.argument = p_argument;
	r_error.expected = p_expected;
}

void ScriptFunction::call(const Variant **p_args, int p_arg_count, Variant &r_ret, Variant::CallError &r_error) const {
	// Set before the checks, because the bodies do not reset the error when they succeed.
	r_error.error = Variant::CallError::CALL_OK;
	if (unlikely(p_arg_count < min_args)) {
		r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
		// For a count error the argument field holds the limit that was missed, not an index:
		// range() with no values reports 1, and range with four reports 3.
		r_error.argument = min_args;
		r_ret = Variant();
		return;
	}
	// VARARGS is -1, so without the first test each call of a row such as "print" that passes
	// values would count as too many.
	if (unlikely(max_args != VARARGS && p_arg_count > max_args)) {
		r_error.error = Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS;
		r_error.argument = max_args;
		r_ret = Variant();
		return;
	}
	// Out of line: every call that needs no check stays a jump to its body.
	if (unlikely(int_args) && Variant::has_float_argument(p_args, p_arg_count, int_args)) {
		_call_given_floats(p_args, p_arg_count, r_ret, r_error);
		return;
	}
	body(p_args, p_arg_count, r_ret, r_error);
}

_NO_INLINE_ void ScriptFunction::_call_given_floats(const Variant **p_args, int p_arg_count, Variant &r_ret, Variant::CallError &r_error) const {
	// int_arguments_fit fills in r_error itself when it refuses, so only the result is cleared
	// here. On success the body still receives the original float values and converts them.
	if (!Variant::int_arguments_fit(p_args, p_arg_count, int_args, r_error)) {
		r_ret = Variant();
		return;
	}
	body(p_args, p_arg_count, r_ret, r_error);
}

namespace {

// Lets the bodies, which are not members of ScriptFunctions, report a bad argument by the short
// name.
_FORCE_INLINE_ void fail_argument(Variant::CallError &r_error, int p_argument, Variant::Type p_expected) {
	ScriptFunctions::fail_argument(r_error, p_argument, p_expected);
}

// Names for the deterministic column of the rows. The underlying type is bool, so they convert to
// the field without a cast.
enum : bool {
	VARIES = false,
	DETERMINISTIC = true
};

// Repeats the struct's constant so that the rows can use it unqualified.
constexpr int8_t VARARGS = ScriptFunction::VARARGS;

// A row's int arguments (ScriptFunction::int_args).
constexpr uint8_t FIRST_INT = 1;
// Bit 1, which stands for p_args[1]: in "convert" only the type number is an int, while the value
// may be anything.
constexpr uint8_t SECOND_INT = 2;
// Eight set bits cover arguments 0 to 7, more than the three of "range" and the four of "Color8".
constexpr uint8_t ALL_INTS = 0xFF;

/* The values converted to text and joined, with p_separator between them. */
String join_values(const Variant **p_args, int p_arg_count, const char *p_separator) {
	// The text grows in a local, so no argument is overwritten before it has been read. No values
	// give an empty text, and a null separator joins like an empty one: "a" and 1 give "a1", or
	// with a tab between them for "printt".
	String text;
	for (int i = 0; i < p_arg_count; i++) {
		if (i > 0 && p_separator)
			text += p_separator;
		text += p_args[i]->operator String();
	}
	return text;
}

// One argument is the end, two are start and end, and a third is the step. The end itself is not
// included. Failures use CALL_ERROR_METHOD_NOT_FOUND with the message in r_ret, since no single
// argument type is at fault.
void call_range(const Variant **p_args, int p_arg_count, Variant &r_ret, Variant::CallError &r_error) {
	int64_t from = 0;
	int64_t to = 0;
	int64_t step = 1;
	if (p_arg_count == 1) {
		to = (int)*p_args[0];
	} else {
		from = (int)*p_args[0];
		to = (int)*p_args[1];
		if (p_arg_count == 3)
			step = (int)*p_args[2];
	}
	// Must come before the count is worked out, which divides by the step.
	if (step == 0) {
		r_ret = RTR("step argument is zero!");
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		return;
	}

	// 64-bit throughout: to - from of two ints does not fit in 32 bits.
	int64_t count = 0;
	// Rounds up the number of steps that stay short of the end. From 0 to 10 by 3 gives (10 - 0 -
	// 1) / 3 + 1 = 4 values: 0, 3, 6, 9. From 10 to 0 by -4 gives 9 / 4 + 1 = 3 values: 10, 6, 2.
	// A step that points away from the end leaves the count at 0 and the array empty.
	if (step > 0 && from < to)
		count = (to - from - 1) / step + 1;
	else if (step < 0 && from > to)
		count = (from - to - 1) / (-step) + 1;

	Array arr(true);
	// The limit is tested first, so the cast to int never cuts the count. From -2147483648 to
	// 2147483647 by 1 would need 4294967295 places.
	if (count > INT32_MAX || arr.resize((int)count) != OK) {
		r_ret = "the range holds " + String::num_int64(count) + " ints, " + (count > INT32_MAX ? "more than an array holds" : "more than memory holds");
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		return;
	}
	// Stays 64-bit because the last addition may step past the int range, for example 2147483646 +
	// 10. The values stored lie between start and end, so the cast to int is exact.
	int64_t value = from;
	for (int i = 0; i < (int)count; i++) {
		arr[i] = (int)value;
		value += step;
	}
	r_ret = arr;
}

/* The functions below take their arguments by value: a caller may hand
 * r_ret as the very value of an argument, and each of them clears r_ret
 * before it has read all it needs. */
void call_weakref(const Variant p_object, Variant &r_ret, Variant::CallError &r_error) {
	r_ret = Variant();
	if (p_object.get_type() != Variant::OBJECT) {
		fail_argument(r_error, 0, Variant::OBJECT);
		return;
	}
	// When no valid reference comes back, the result stays the NIL set above and the call still
	// counts as successful.
	Ref<WeakRef> weak = WeakRef::to(p_object);
	if (weak.is_valid())
		r_ret = weak;
}

void call_funcref(const Variant p_object, const Variant p_method, Variant &r_ret, Variant::CallError &r_error) {
	r_ret = Variant();
	if (p_object.get_type() != Variant::OBJECT) {
		fail_argument(r_error, 0, Variant::OBJECT);
		return;
	}
	// A node path is accepted as the method name too, but the error can name only one type, so it
	// names STRING.
	if (p_method.get_type() != Variant::STRING && p_method.get_type() != Variant::NODE_PATH) {
		fail_argument(r_error, 1, Variant::STRING);
		return;
	}
	// The Ref holds the new object from the start, and r_ret takes over a reference before this
	// one goes.
	Ref<FuncRef> ref = memnew(FuncRef);
	ref->set_instance(p_object);
	ref->set_function(p_method);
	r_ret = ref;
}

// The parameter list of ScriptFunction::Body. The attributes keep bodies that ignore some
// parameters free of warnings. It must change together with Body, or the rows no longer compile.
#define SF_ARGS [[maybe_unused]] const Variant **p_args, [[maybe_unused]] int p_arg_count, [[maybe_unused]] Variant &r_ret, [[maybe_unused]] Variant::CallError &r_error

// Makes a body from a Math function of one double. The parameter's type also picks the double
// version where a Math name has several overloads. The function is fixed at compile time, so the
// row needs no extra pointer to it.
template <double (*F)(double)>
void real_1(SF_ARGS) {
	r_ret = F((double)*p_args[0]);
}

// The same for two doubles, passed in script order: the first argument of "atan2" or "pow" is the
// first of the Math function.
template <double (*F)(double, double)>
void real_2(SF_ARGS) {
	r_ret = F((double)*p_args[0], (double)*p_args[1]);
}

/* Printing gives NIL; the text is the values joined by p_separator. */
template <void (*OUT)(const String &), const char *SEPARATOR>
void print_joined(SF_ARGS) {
	// Written out before r_ret is cleared, since r_ret may be one of the values being printed.
	OUT(join_values(p_args, p_arg_count, SEPARATOR));
	r_ret = Variant();
}

// Named arrays, because a string literal cannot itself be a template argument.
constexpr char no_separator[] = "";
constexpr char tab_separator[] = "\t";
constexpr char space_separator[] = " ";

// Gives the print call the exact signature that print_joined takes as its OUT parameter.
void to_line(const String &p_text) {
	print_line(p_text);
}
void to_error_stream(const String &p_text) {
	// The text goes in as the value of %s, never as the format, so a percent sign in it prints as
	// it is. The temporary from utf8() lives until the call returns, which keeps the pointer
	// valid.
	OS::get_singleton()->printerr("%s\n", p_text.utf8().get_data());
}
// Adds no line end, unlike the other two outputs.
void to_output_stream(const String &p_text) {
	OS::get_singleton()->print("%s", p_text.utf8().get_data());
}

/* "max" and "min": integers stay integers, anything else compares as float. */
template <bool WANT_MAX>
void extreme_of(SF_ARGS) {
	// Both references may name the same value as r_ret, so the numbers are copied out before the
	// result is written.
	const Variant &a = *p_args[0];
	const Variant &b = *p_args[1];
	// One value that is not an INT moves both to float: the larger of 3 and 2.5 comes back as the
	// real 3.0, and large integers are rounded to what a float holds.
	if (a.get_type() == Variant::INT && b.get_type() == Variant::INT) {
		int64_t x = a;
		int64_t y = b;
		r_ret = WANT_MAX ? MAX(x, y) : MIN(x, y);
	} else {
		float x = a;
		float y = b;
		r_ret = WANT_MAX ? MAX(x, y) : MIN(x, y);
	}
}

// The result keeps the argument's type: -3 gives the integer 3, -3.5 the real 3.5. Other types are
// refused rather than converted, unlike in extreme_of.
void call_abs(SF_ARGS) {
	const Variant &v = *p_args[0];
	if (v.get_type() == Variant::INT) {
		int64_t i = v;
		r_ret = i < 0 ? -i : i;
	} else if (v.get_type() == Variant::REAL) {
		r_ret = Math::abs((float)v);
	} else {
		fail_argument(r_error, 0, Variant::REAL);
		r_ret = Variant();
	}
}

// The result follows the argument's type, as in call_abs: -7 gives the integer -1, and -0.2 gives
// the real -1.0.
void call_sign(SF_ARGS) {
	const Variant &v = *p_args[0];
	if (v.get_type() == Variant::INT) {
		int64_t i = v;
		r_ret = i < 0 ? -1 : (i > 0 ? 1 : 0);
	} else if (v.get_type() == Variant::REAL) {
		float f = v;
		r_ret = f < 0 ? -1.0 : (f == 0 ? 0.0 : 1.0);
	} else {
		fail_argument(r_error, 0, Variant::REAL);
		r_ret = Variant();
	}
}

// The weight is not limited to 0..1, so values outside it extrapolate: from 10 to 20 by 1.5 gives
// 25. The result is a real even for three integers.
void call_lerp(SF_ARGS) {
	float from = *p_args[0];
	float to = *p_args[1];
	float weight = *p_args[2];
	r_ret = from + (to - from) * weight;
}

void call_randomize(SF_ARGS) {
	// Changes the generator that the whole process shares, so it affects later draws by other
	// scripts as well.
	Math::randomize();
	r_ret = Variant();
}

void call_seed(SF_ARGS) {
	// The argument is read before r_ret is cleared, as the two may be the same value.
	Math::seed((unsigned int)*p_args[0]);
	r_ret = Variant();
}

void call_rand_seed(SF_ARGS) {
	uint32_t seed = *p_args[0];
	// The seed is passed by address and may be advanced by the draw. The result is therefore
	// [value, seed after the draw], and the second entry can be given to the next call to continue
	// the sequence.
	uint32_t value = Math::rand_from_seed(&seed);
	Array pair;
	pair.push_back(value);
	pair.push_back(seed);
	r_ret = pair;
}

void call_clamp(SF_ARGS) {
	const Variant &v = *p_args[0];
	const Variant &lo = *p_args[1];
	const Variant &hi = *p_args[2];
	// Integers stay exact only when all three values are integers; otherwise all three go through
	// float.
	if (v.get_type() == Variant::INT && lo.get_type() == Variant::INT && hi.get_type() == Variant::INT) {
		int64_t x = v;
		int64_t a = lo;
		int64_t b = hi;
		// The lower bound is tested first, which decides the result when the bounds are swapped: 5
		// between 10 and 0 gives 10, while 20 gives 0.
		r_ret = x < a ? a : (x > b ? b : x);
	} else {
		float x = v;
		float a = lo;
		float b = hi;
		r_ret = x < a ? a : (x > b ? b : x);
	}
}

void call_nearest_po2(SF_ARGS) {
	// The casts keep the low 32 bits of the integer, so -1 is passed on as 4294967295.
	r_ret = next_power_of_2((uint32_t)(uint64_t)(int64_t)*p_args[0]);
}

void call_convert(SF_ARGS) {
	int type = *p_args[1];
	// The unsigned cast catches negative numbers with the same test: -1 becomes a huge value,
	// above VARIANT_MAX.
	if ((unsigned int)type >= Variant::VARIANT_MAX) {
		fail_argument(r_error, 1, Variant::INT);
		r_ret = RTR("Invalid type argument to convert(), use TYPE_* constants.");
		return;
	}
	// The count of 1 hands over just the value, not the type number behind it. A failed conversion
	// reports through r_error.
	r_ret = Variant::construct(Variant::Type(type), p_args, 1, r_error, true);
}

void call_char(SF_ARGS) {
	// One character and the closing zero that String needs to find the end: 65 gives "A".
	CharType text[2] = { (CharType)(wchar_t)*p_args[0], 0 };
	r_ret = String(text);
}

void call_var2str(SF_ARGS) {
	String text;
	VariantWriter::write_to_string(*p_args[0], text);
	r_ret = text;
}

void call_str2var(SF_ARGS) {
	// A wrong type leaves NIL in r_ret, while text that fails to parse leaves a message there. The
	// error code and expected type are the same for both, so the result tells them apart.
	if (p_args[0]->get_type() != Variant::STRING) {
		fail_argument(r_error, 0, Variant::STRING);
		r_ret = Variant();
		return;
	}
	String message;
	int line = 0;
	// Parsed into a local, so a failure never hands out a half-read value.
	Variant value;
	if (VariantParser::parse_value_text(*p_args[0], value, message, line) != OK) {
		fail_argument(r_error, 0, Variant::STRING);
		r_ret = "Parse error at line " + itos(line) + ": " + message;
		return;
	}
	r_ret = value;
}

void call_var2bytes(SF_ARGS) {
	ByteArray bytes;
	if (encode_variant_to_bytes(*p_args[0], bytes) != OK) {
		// NIL names no particular type as expected; the reason is in the message left in r_ret.
		fail_argument(r_error, 0, Variant::NIL);
		// A value refused for its size says so, with the size.
		uint64_t size = WrittenSize::of(*p_args[0]);
		// The size is unsigned and may exceed what num_int64 can print, so anything above
		// INT64_MAX is given in words.
		if (size > WrittenSize::LIMIT)
			r_ret = "The value would take " + (size > (uint64_t)INT64_MAX ? String("more than 2^63") : String::num_int64(int64_t(size))) + " bytes encoded, more than the " + itos(WrittenSize::LIMIT) + " an encoding holds: it is not encoded.";
		else
			r_ret = "Unexpected error encoding variable to bytes, likely unserializable type found (Object or RID).";
		return;
	}
	r_ret = bytes;
}

void call_bytes2var(SF_ARGS) {
	if (p_args[0]->get_type() != Variant::RAW_ARRAY) {
		fail_argument(r_error, 0, Variant::RAW_ARRAY);
		r_ret = Variant();
		return;
	}
	ByteArray bytes = *p_args[0];
	// The pointer taken from the read access is valid only while r exists, so r must outlive the
	// decoding.
	ByteArray::Read r = bytes.read();
	Variant value;
	if (decode_variant(value, r.ptr(), bytes.size(), nullptr) != OK) {
		fail_argument(r_error, 0, Variant::RAW_ARRAY);
		r_ret = RTR("Not enough bytes for decoding bytes, or invalid format.");
		return;
	}
	r_ret = value;
}

void call_load(SF_ARGS) {
	// Only a STRING is taken as a path; a node path is refused here, unlike in call_funcref.
	if (p_args[0]->get_type() != Variant::STRING) {
		fail_argument(r_error, 0, Variant::STRING);
		r_ret = Variant();
		return;
	}
	r_ret = ResourceLoader::load(*p_args[0]);
}

void call_color8(SF_ARGS) {
	// Maps 0..255 onto 0..1: 128 becomes about 0.502. With three arguments the alpha stays 1.
	const float scale = 1.0f / 255.0f;
	Color color((float)*p_args[0] * scale, (float)*p_args[1] * scale, (float)*p_args[2] * scale, 1.0f);
	if (p_arg_count == 4)
		color.a = (float)*p_args[3] * scale;
	r_ret = color;
}

void call_instance_from_id(SF_ARGS) {
	const Variant &id = *p_args[0];
	// Reals are accepted as well. The row marks this argument as an int, so ScriptFunction::call
	// has already refused a real that no int holds.
	if (id.get_type() != Variant::INT && id.get_type() != Variant::REAL) {
		fail_argument(r_error, 0, Variant::INT);
		r_ret = Variant();
		return;
	}
	// A plain object value: the object found is not counted.
	r_ret = Variant(ObjectDB::get_instance((uint32_t)id));
}

} // namespace

/* In the order of Id. */
const ScriptFunction ScriptFunctions::rows[ScriptFunctions::FUNC_MAX] = {
	{ "sin", 1, 1, DETERMINISTIC, real_1<Math::sin> },
	{ "cos", 1, 1, DETERMINISTIC, real_1<Math::cos> },
	{ "tan", 1, 1, DETERMINISTIC, real_1<Math::tan> },
	{ "sinh", 1, 1, DETERMINISTIC, real_1<Math::sinh> },
	{ "cosh", 1, 1, DETERMINISTIC, real_1<Math::cosh> },
	{ "tanh", 1, 1, DETERMINISTIC, real_1<Math::tanh> },
	{ "asin", 1, 1, DETERMINISTIC, real_1<Math::asin> },
	{ "acos", 1, 1, DETERMINISTIC, real_1<Math::acos> },
	{ "atan", 1, 1, DETERMINISTIC, real_1<Math::atan> },
	{ "atan2", 2, 2, DETERMINISTIC, real_2<Math::atan2> },
	{ "sqrt", 1, 1, DETERMINISTIC, real_1<Math::sqrt> },
	{ "fmod", 2, 2, DETERMINISTIC, real_2<Math::fmod> },
	{ "fposmod", 2, 2, DETERMINISTIC, real_2<Math::fposmod> },
	{ "floor", 1, 1, DETERMINISTIC, real_1<Math::floor> },
	{ "ceil", 1, 1, DETERMINISTIC, real_1<Math::ceil> },
	{ "round", 1, 1, DETERMINISTIC, real_1<Math::round> },
	{ "abs", 1, 1, DETERMINISTIC, call_abs },
	{ "sign", 1, 1, DETERMINISTIC, call_sign },
	{ "pow", 2, 2, DETERMINISTIC, real_2<Math::pow> },
	{ "log", 1, 1, DETERMINISTIC, real_1<Math::log> },
	{ "exp", 1, 1, DETERMINISTIC, real_1<Math::exp> },
	{ "is_nan", 1, 1, DETERMINISTIC, [](SF_ARGS) { r_ret = Math::is_nan((double)*p_args[0]); } },
	{ "is_inf", 1, 1, DETERMINISTIC, [](SF_ARGS) { r_ret = Math::is_inf((double)*p_args[0]); } },
	{ "ease", 2, 2, DETERMINISTIC, real_2<Math::ease> },
	{ "decimals", 1, 1, DETERMINISTIC, [](SF_ARGS) { r_ret = Math::step_decimals((double)*p_args[0]); } },
	{ "stepify", 2, 2, DETERMINISTIC, real_2<Math::stepify> },
	{ "lerp", 3, 3, DETERMINISTIC, call_lerp },
	{ "dectime", 3, 3, DETERMINISTIC, [](SF_ARGS) { r_ret = Math::dectime((double)*p_args[0], (double)*p_args[1], (double)*p_args[2]); } },
	{ "randomize", 0, 0, VARIES, call_randomize },
	{ "randi", 0, 0, VARIES, [](SF_ARGS) { r_ret = Math::rand(); } },
	{ "randf", 0, 0, VARIES, [](SF_ARGS) { r_ret = Math::randf(); } },
	{ "rand_range", 2, 2, VARIES, [](SF_ARGS) { r_ret = Math::random((double)*p_args[0], (double)*p_args[1]); } },
	{ "seed", 1, 1, VARIES, call_seed, FIRST_INT },
	{ "rand_seed", 1, 1, VARIES, call_rand_seed, FIRST_INT },
	{ "deg2rad", 1, 1, DETERMINISTIC, real_1<Math::deg2rad> },
	{ "rad2deg", 1, 1, DETERMINISTIC, real_1<Math::rad2deg> },
	{ "linear2db", 1, 1, DETERMINISTIC, [](SF_ARGS) { r_ret = Math::linear2db((double)*p_args[0]); } },
	{ "db2linear", 1, 1, DETERMINISTIC, [](SF_ARGS) { r_ret = Math::db2linear((double)*p_args[0]); } },
	{ "max", 2, 2, DETERMINISTIC, extreme_of<true> },
	{ "min", 2, 2, DETERMINISTIC, extreme_of<false> },
	{ "clamp", 3, 3, DETERMINISTIC, call_clamp },
	{ "nearest_po2", 1, 1, DETERMINISTIC, call_nearest_po2, FIRST_INT },
	{ "weakref", 1, 1, VARIES, [](SF_ARGS) { call_weakref(*p_args[0], r_ret, r_error); } },
	{ "funcref", 2, 2, VARIES, [](SF_ARGS) { call_funcref(*p_args[0], *p_args[1], r_ret, r_error); } },
	{ "convert", 2, 2, DETERMINISTIC, call_convert, SECOND_INT },
	{ "typeof", 1, 1, DETERMINISTIC, [](SF_ARGS) { r_ret = (int)p_args[0]->get_type(); } },
	{ "type_exists", 1, 1, DETERMINISTIC, [](SF_ARGS) { r_ret = ObjectTypeDB::type_exists(p_args[0]->operator StringName()); } },
	{ "char", 1, 1, DETERMINISTIC, call_char, FIRST_INT },
	{ "str", 0, VARARGS, DETERMINISTIC, [](SF_ARGS) { r_ret = join_values(p_args, p_arg_count, nullptr); } },
	{ "print", 0, VARARGS, VARIES, print_joined<to_line, no_separator> },
	{ "printt", 0, VARARGS, VARIES, print_joined<to_line, tab_separator> },
	{ "prints", 0, VARARGS, VARIES, print_joined<to_line, space_separator> },
	{ "printerr", 0, VARARGS, VARIES, print_joined<to_error_stream, no_separator> },
	{ "printraw", 0, VARARGS, VARIES, print_joined<to_output_stream, no_separator> },
	{ "var2str", 1, 1, VARIES, call_var2str },
	{ "str2var", 1, 1, VARIES, call_str2var },
	{ "var2bytes", 1, 1, VARIES, call_var2bytes },
	{ "bytes2var", 1, 1, VARIES, call_bytes2var },
	{ "range", 1, 3, VARIES, call_range, ALL_INTS },
	{ "load", 1, 1, VARIES, call_load },
	{ "hash", 1, 1, VARIES, [](SF_ARGS) { r_ret = p_args[0]->hash(); } },
	{ "Color8", 3, 4, DETERMINISTIC, call_color8, ALL_INTS },
	{ "instance_from_id", 1, 1, VARIES, call_instance_from_id, FIRST_INT },
};

#undef SF_ARGS
