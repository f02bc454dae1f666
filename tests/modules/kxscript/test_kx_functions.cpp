/* The built-in functions: the name table and determinism flags, one table of
 * calls on plain values with their results and call errors, the argument
 * counts of every fixed-arity function, printing, the random functions, and
 * the maths rows against Python's math module on seeded values. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "core/math/math_funcs.h"
#include "core/print_string.h"
#include "core/script_functions.h"
#include "modules/kxscript/kx_functions.h"
#include "tests/modules/kxscript/kx_test_helpers.h"
#include "tests/support/report_capture.h"

namespace {

// Calls the built-in functions with plain Variant values and checks the value, its type and the
// call error that come back. The tests pass through call_with, which packs the arguments as
// KXFunctions::call wants them, except for the ids outside the table, which go to call directly.
// Tables of Row values run through check_rows, which also expects silence unless a row says
// otherwise. Ids are written as plain numbers in several tests, so the order of the functions is
// itself part of what is checked. The random generator, the print handlers and the standard
// streams are shared by the whole process, so the tests that touch them put them back.
typedef KXFunctions F;
typedef Variant::CallError CE;

// What one call left behind. The value counts on failure too: some refused calls put a message
// there, others leave it null.
struct CallResult {
	Variant value;
	CE error;
};

// Builds the pointer array that call takes. The pointers refer to the elements of p_args, so they
// hold just for the duration of the call. An empty list becomes a null pointer with a count of 0,
// which functions such as randi and print must accept.
CallResult call_with(F::Function p_func, const std::vector<Variant> &p_args) {
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	CallResult r;
	// No test expects this code, so a call that returns without writing the error fails the
	// comparison instead of passing by luck.
	r.error.error = CE::CALL_ERROR_NULL_INSTANCE; // call must set it
	F::call(p_func, ptrs.empty() ? nullptr : ptrs.data(), (int)ptrs.size(), r.value, r.error);
	return r;
}

/* Restores the shared generator a test reseeds. */
struct SeedGuard {
	// Read when the guard is built, so the guard must come before the first reseed. The destructor
	// also runs when an ASSERT leaves the test early.
	uint32_t saved = Math::default_seed.load();
	~SeedGuard() { Math::default_seed.store(saved); }
};

// The expected result of a range row; an empty list gives an empty array, not null.
Array ints(std::initializer_list<int> p_values) {
	Array a;
	for (int v : p_values)
		a.push_back(v);
	return a;
}

TEST(KXFunctions, NamesAndDeterminism) {
	// Indexed by function id: the position of a name is the id it must have, from 0 for sin to 65
	// for instance_from_id. A function inserted in the middle shifts the ids after it, and with
	// them the numbers used below and in ArgumentCounts.
	const char *names[F::FUNC_MAX] = {
		"sin", "cos", "tan", "sinh", "cosh", "tanh", "asin", "acos", "atan", "atan2", "sqrt", "fmod", "fposmod",
		"floor", "ceil", "round", "abs", "sign", "pow", "log", "exp", "is_nan", "is_inf", "ease", "decimals",
		"stepify", "lerp", "dectime", "randomize", "randi", "randf", "rand_range", "seed", "rand_seed", "deg2rad",
		"rad2deg", "linear2db", "db2linear", "max", "min", "clamp", "nearest_po2", "weakref", "funcref", "convert",
		"typeof", "type_exists", "char", "str", "print", "printt", "prints", "printerr", "printraw", "var2str",
		"str2var", "var2bytes", "bytes2var", "range", "load", "inst2dict", "dict2inst", "hash", "Color8",
		"print_stack", "instance_from_id"
	};
	for (int i = 0; i < F::FUNC_MAX; i++) {
		EXPECT_STREQ(F::get_func_name(F::Function(i)), names[i]) << i;
		// The deterministic ids are sin to dectime (0 to 27), deg2rad to nearest_po2 (34 to 41),
		// convert to str (44 to 48) and Color8 (63). The gaps hold the random functions, weakref
		// and funcref, and the printing functions onward; hash (62) also counts as not
		// deterministic.
		bool det = (i <= 27) || (i >= 34 && i <= 41) || (i >= 44 && i <= 48) || i == 63;
		EXPECT_EQ(F::is_deterministic(F::Function(i)), det) << names[i];
		MethodInfo info = F::get_info(F::Function(i));
		// The method info is blank for every id: no name, no arguments and a null return type.
		EXPECT_TRUE(info.name.empty());
		EXPECT_EQ(info.arguments.size(), 0);
		EXPECT_EQ(info.return_value.type, Variant::NIL);
	}
	// 66 is FUNC_MAX, the first id past the table, and -1 lies before it. The name look-up answers
	// with an empty string and exactly one report; the determinism query must simply say no.
	for (int bad : { 66, 67, -1 }) {
		ReportCapture reports;
		EXPECT_STREQ(F::get_func_name(F::Function(bad)), "");
		// Counted before is_deterministic runs, so the count belongs to the name look-up alone.
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Index p_func out of size (FUNC_MAX).");
		EXPECT_FALSE(F::is_deterministic(F::Function(bad)));
	}
}

TEST(KXFunctions, IdsMapOntoTheSharedRows) {
	// Every id but the three that need the language runs a row of the shared
	// table, each row by exactly one id; name and determinism come from it.
	std::vector<int> users(ScriptFunctions::FUNC_MAX, 0);
	for (int i = 0; i < F::FUNC_MAX; i++) {
		const F::Function func = F::Function(i);
		const ScriptFunction *row = F::get_row(func);
		ASSERT_NE(row, nullptr) << i;
		SCOPED_TRACE(row->name);
		EXPECT_STREQ(F::get_func_name(func), row->name);
		EXPECT_EQ(F::is_deterministic(func), row->deterministic);
		// Found by address and not by name, so a private copy of a shared row does not pass for
		// the row itself.
		int shared = -1;
		for (int s = 0; s < ScriptFunctions::FUNC_MAX; s++) {
			if (&ScriptFunctions::rows[s] == row)
				shared = s;
		}
		// These three must have rows of their own outside the shared table. The other 63 of the 66
		// ids must each land on a shared row.
		const bool own = func == F::FUNC_INST2DICT || func == F::FUNC_DICT2INST || func == F::FUNC_PRINT_STACK;
		if (own) {
			EXPECT_EQ(shared, -1);
		} else {
			ASSERT_NE(shared, -1);
			users[shared]++;
		}
	}
	// A count of 0 is a shared row that no id reaches, and 2 is a row that two ids run.
	for (int s = 0; s < ScriptFunctions::FUNC_MAX; s++)
		EXPECT_EQ(users[s], 1) << ScriptFunctions::rows[s].name;
	for (int bad : { (int)F::FUNC_MAX, 1000, -1 })
		EXPECT_EQ(F::get_row(F::Function(bad)), nullptr) << bad;
}

// One call and its expected outcome. The defaults describe success, so a row of four values
// expects CALL_OK. The argument is the index of the bad argument for CALL_ERROR_BAD_ARGUMENT but
// the count limit for the two count errors, and the expected type matters for a bad argument
// alone.
struct Row {
	const char *name;
	F::Function func;
	std::vector<Variant> args;
	Variant result;
	CE::Error error = CE::CALL_OK;
	int argument = 0;
	Variant::Type expected = Variant::NIL;
	bool reports = false; // the row's failure is also reported by what it calls
};

void check_rows(const std::vector<Row> &p_rows) {
	for (const Row &row : p_rows) {
		// A new capture for each row, so a report is blamed on the row that caused it.
		ReportCapture reports;
		CallResult r = call_with(row.func, row.args);
		EXPECT_EQ(r.error.error, row.error) << row.name;
		// The type is compared on its own, so the int 2 of decimals(0.01) and a real 2.0 are told
		// apart whatever == makes of them.
		EXPECT_EQ(r.value.get_type(), row.result.get_type()) << row.name << ": " << utf8_text(r.value);
		EXPECT_TRUE(r.value == row.result) << row.name << ": got " << utf8_text(r.value) << ", want " << utf8_text(row.result);
		if (row.error == CE::CALL_ERROR_BAD_ARGUMENT) {
			EXPECT_EQ(r.error.argument, row.argument) << row.name;
			EXPECT_EQ(r.error.expected, row.expected) << row.name;
		} else if (row.error == CE::CALL_ERROR_TOO_FEW_ARGUMENTS || row.error == CE::CALL_ERROR_TOO_MANY_ARGUMENTS) {
			// For a wrong count this is the nearest accepted count: Color8 with two arguments
			// gives 3, with five it gives 4.
			EXPECT_EQ(r.error.argument, row.argument) << row.name;
		}
		// A failure is normally told through the call error alone. Rows with reports set skip this
		// check, since the function they call reports as well.
		if (!row.reports) {
			EXPECT_TRUE(reports.empty()) << row.name << ": " << (reports.empty() ? "" : reports.last().error);
		}
	}
}

const double PI = 3.14159265358979323846;

TEST(KXFunctions, ValuesAndMaths) {
	// Kept as a 32-bit float and multiplied, as in 153 * f255, because dividing 153 by 255 can
	// differ in the last bit.
	const float f255 = 1.0f / 255.0f;
	// Int arguments keep an int result in abs, sign, max, min and clamp, while a float or a mix
	// gives a real: max(1, 2) is 2 but min(true, 5) is 1.0. Some rows pin 32-bit arithmetic, so
	// abs(-0.1) is 0.1f widened to double. A negative curve in ease runs in and out: for 0.25 and
	// -2, (0.25 * 2)^2 * 0.5 = 0.125. dectime moves towards zero and stops there: -5 + 2 * 1 = -3,
	// while 1 - 2 * 1 would pass zero and gives 0.
	check_rows({
	        { "sin(0)", F::FUNC_SIN, { 0 }, 0.0 },
	        { "cos of a string", F::FUNC_COS, { "0" }, 1.0 },
	        { "tan of a bool", F::FUNC_TAN, { false }, 0.0 },
	        { "sqrt(4)", F::FUNC_SQRT, { 4 }, 2.0 },
	        { "sqrt of an array is of 0", F::FUNC_SQRT, { Array() }, 0.0 },
	        { "atan2(1, 0)", F::FUNC_ATAN2, { 1, 0 }, PI / 2 },
	        { "fmod(7, 3)", F::FUNC_FMOD, { 7, 3 }, 1.0 },
	        { "fposmod(-1, 3)", F::FUNC_FPOSMOD, { -1, 3 }, 2.0 },
	        { "floor(-1.5)", F::FUNC_FLOOR, { -1.5 }, -2.0 },
	        { "ceil(1.2)", F::FUNC_CEIL, { 1.2 }, 2.0 },
	        { "round(2.5)", F::FUNC_ROUND, { 2.5 }, 3.0 },
	        { "round(-2.5)", F::FUNC_ROUND, { -2.5 }, -3.0 },
	        { "abs(-7)", F::FUNC_ABS, { -7 }, 7 },
	        { "abs(-2.5)", F::FUNC_ABS, { -2.5 }, 2.5 },
	        { "abs of a float is 32-bit", F::FUNC_ABS, { -0.1 }, (double)0.1f },
	        { "abs of a string", F::FUNC_ABS, { "x" }, Variant(), CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::REAL },
	        { "sign(-3)", F::FUNC_SIGN, { -3 }, -1 },
	        { "sign(0)", F::FUNC_SIGN, { 0 }, 0 },
	        { "sign(9)", F::FUNC_SIGN, { 9 }, 1 },
	        { "sign(0.0)", F::FUNC_SIGN, { 0.0 }, 0.0 },
	        { "sign(2.5)", F::FUNC_SIGN, { 2.5 }, 1.0 },
	        { "sign(-1e-50) is of a 32-bit float", F::FUNC_SIGN, { -1e-50 }, 0.0 },
	        { "sign of a bool", F::FUNC_SIGN, { true }, Variant(), CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::REAL },
	        { "pow(2, 10)", F::FUNC_POW, { 2, 10 }, 1024.0 },
	        { "log(1)", F::FUNC_LOG, { 1 }, 0.0 },
	        { "exp(0)", F::FUNC_EXP, { 0 }, 1.0 },
	        { "is_nan(nan)", F::FUNC_IS_NAN, { NAN }, true },
	        { "is_nan(1)", F::FUNC_IS_NAN, { 1 }, false },
	        { "is_inf(inf)", F::FUNC_IS_INF, { INFINITY }, true },
	        { "is_inf(nan)", F::FUNC_IS_INF, { NAN }, false },
	        { "ease(0.25, 2)", F::FUNC_EASE, { 0.25, 2 }, 0.0625 },
	        { "ease(0.25, -2)", F::FUNC_EASE, { 0.25, -2 }, 0.125 },
	        { "ease(1.5, 2)", F::FUNC_EASE, { 1.5, 2 }, 1.0 },
	        { "decimals(0.01)", F::FUNC_DECIMALS, { 0.01 }, 2 },
	        { "decimals(0)", F::FUNC_DECIMALS, { 0 }, 9 },
	        { "stepify(7.3, 0.5)", F::FUNC_STEPIFY, { 7.3, 0.5 }, 7.5 },
	        { "stepify(7.3, 0)", F::FUNC_STEPIFY, { 7.3, 0 }, 7.3 },
	        { "lerp(0, 10, 0.25)", F::FUNC_LERP, { 0, 10, 0.25 }, 2.5 },
	        { "lerp in 32-bit floats", F::FUNC_LERP, { 0.1, 0.7, 0.3 }, (double)(0.1f + (0.7f - 0.1f) * 0.3f) },
	        { "dectime(-5, 2, 1)", F::FUNC_DECTIME, { -5, 2, 1 }, -3.0 },
	        { "dectime(1, 2, 1)", F::FUNC_DECTIME, { 1, 2, 1 }, 0.0 },
	        { "deg2rad(180)", F::FUNC_DEG2RAD, { 180 }, PI },
	        { "rad2deg(pi)", F::FUNC_RAD2DEG, { PI }, 180.0 },
	        { "linear2db(1)", F::FUNC_LINEAR2DB, { 1 }, 0.0 },
	        { "db2linear(0)", F::FUNC_DB2LINEAR, { 0 }, 1.0 },
	        { "linear2db(10)", F::FUNC_LINEAR2DB, { 10 }, std::log(10.0) * 8.685889638065037 },
	        { "max(1, 2)", F::FUNC_MAX_OF, { 1, 2 }, 2 },
	        { "max(1, 2.5)", F::FUNC_MAX_OF, { 1, 2.5 }, 2.5 },
	        { "max of 32-bit floats", F::FUNC_MAX_OF, { 0.1, 0 }, (double)0.1f },
	        { "min(1, 2)", F::FUNC_MIN_OF, { 1, 2 }, 1 },
	        { "min(-1.5, 2)", F::FUNC_MIN_OF, { -1.5, 2 }, -1.5 },
	        { "min of a bool and an int", F::FUNC_MIN_OF, { true, 5 }, 1.0 },
	        { "clamp(5, 0, 3)", F::FUNC_CLAMP, { 5, 0, 3 }, 3 },
	        { "clamp(-5, 0, 3)", F::FUNC_CLAMP, { -5, 0, 3 }, 0 },
	        { "clamp(2, 0, 3)", F::FUNC_CLAMP, { 2, 0, 3 }, 2 },
	        { "clamp(-1.0, 0, 3)", F::FUNC_CLAMP, { -1.0, 0, 3 }, 0.0 },
	        { "clamp(1.5, 0, 3)", F::FUNC_CLAMP, { 1.5, 0, 3 }, 1.5 },
	        { "nearest_po2(0)", F::FUNC_NEAREST_PO2, { 0 }, 0 },
	        { "nearest_po2(1)", F::FUNC_NEAREST_PO2, { 1 }, 1 },
	        { "nearest_po2(3)", F::FUNC_NEAREST_PO2, { 3 }, 4 },
	        { "nearest_po2(4)", F::FUNC_NEAREST_PO2, { 4 }, 4 },
	        { "nearest_po2(5)", F::FUNC_NEAREST_PO2, { 5 }, 8 },
	        { "nearest_po2(-5)", F::FUNC_NEAREST_PO2, { -5 }, 0 },
	        { "nearest_po2(2^30 + 1)", F::FUNC_NEAREST_PO2, { (1 << 30) + 1 }, (int)0x80000000u },
	        { "nearest_po2(1000.5)", F::FUNC_NEAREST_PO2, { 1000.5 }, 1024 },
	        { "convert('12', int)", F::FUNC_CONVERT, { "12", (int)Variant::INT }, 12 },
	        { "convert(1.5, String)", F::FUNC_CONVERT, { 1.5, (int)Variant::STRING }, "1.5" },
	        { "convert(7, float)", F::FUNC_CONVERT, { 7, (int)Variant::REAL }, 7.0 },
	        { "convert of a value of the type", F::FUNC_CONVERT, { Vector2(1, 2), (int)Variant::VECTOR2 }, Vector2(1, 2) },
	        { "convert(1, Vector2) is not strict", F::FUNC_CONVERT, { 1, (int)Variant::VECTOR2 }, Variant(), CE::CALL_ERROR_METHOD_NOT_FOUND },
	        { "convert(1, 99)", F::FUNC_CONVERT, { 1, 99 }, "Invalid type argument to convert(), use TYPE_* constants.", CE::CALL_ERROR_BAD_ARGUMENT, 1, Variant::INT },
	        { "convert(1, -1)", F::FUNC_CONVERT, { 1, -1 }, "Invalid type argument to convert(), use TYPE_* constants.", CE::CALL_ERROR_BAD_ARGUMENT, 1, Variant::INT },
	        { "convert(1, 29)", F::FUNC_CONVERT, { 1, 29 }, "Invalid type argument to convert(), use TYPE_* constants.", CE::CALL_ERROR_BAD_ARGUMENT, 1, Variant::INT },
	        { "typeof(1.5)", F::FUNC_TYPEOF, { 1.5 }, (int)Variant::REAL },
	        { "typeof(null)", F::FUNC_TYPEOF, { Variant() }, (int)Variant::NIL },
	        { "typeof of an array", F::FUNC_TYPEOF, { Array() }, (int)Variant::ARRAY },
	        { "type_exists(Object)", F::FUNC_TYPE_EXISTS, { "Object" }, true },
	        { "type_exists(Reference)", F::FUNC_TYPE_EXISTS, { StringName("Reference") }, true },
	        { "type_exists of no class", F::FUNC_TYPE_EXISTS, { "NoSuchClass" }, false },
	        { "char(65)", F::FUNC_CHAR, { 65 }, "A" },
	        { "char(0)", F::FUNC_CHAR, { 0 }, "" },
	        { "char(0x20AC)", F::FUNC_CHAR, { 0x20AC }, String(L"\u20ac") },
	        { "str()", F::FUNC_STR, {}, "" },
	        { "str(1, a)", F::FUNC_STR, { 1, "a" }, "1a" },
	        { "str of a float and null", F::FUNC_STR, { 2.5, Variant() }, "2.5" },
	        { "var2str(1)", F::FUNC_VAR2STR, { 1 }, "1" },
	        { "var2str of a string", F::FUNC_VAR2STR, { "a" }, "\"a\"" },
	        { "str2var of an array", F::FUNC_STR2VAR, { "[ 1, \"a\" ]" }, [] {
		         // Built in place because the array mixes an int and a string, which ints() cannot
		         // hold.
		         Array a;
		         a.push_back(1);
		         a.push_back("a");
		         return Variant(a);
	         }() },
	        { "str2var of a vector", F::FUNC_STR2VAR, { "Vector2( 1, 2 )" }, Vector2(1, 2) },
	        { "str2var(5)", F::FUNC_STR2VAR, { 5 }, Variant(), CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::STRING },
	        { "hash of a string", F::FUNC_HASH, { "abc" }, (int)String("abc").hash() },
	        { "hash of an int", F::FUNC_HASH, { 7 }, (int)Variant(7).hash() },
	        { "Color8(255, 0, 0)", F::FUNC_COLOR8, { 255, 0, 0 }, Color(255 * f255, 0, 0, 1) },
	        { "Color8(255, 0, 0, 0)", F::FUNC_COLOR8, { 255, 0, 0, 0 }, Color(255 * f255, 0, 0, 0) },
	        { "Color8 of halves", F::FUNC_COLOR8, { 51, 102, 153.0, 204 }, Color(51 * f255, 102 * f255, 153 * f255, 204 * f255) },
	        { "Color8 with two", F::FUNC_COLOR8, { 1, 2 }, Variant(), CE::CALL_ERROR_TOO_FEW_ARGUMENTS, 3 },
	        { "Color8 with five", F::FUNC_COLOR8, { 1, 2, 3, 4, 5 }, Variant(), CE::CALL_ERROR_TOO_MANY_ARGUMENTS, 4 },
	});
}

TEST(KXFunctions, Range) {
	// The end is left out and the sign of the step sets the direction: 10, 0, -3 gives 10, 7, 4,
	// 1, and a step pointing away from the end gives an empty array. From INT32_MIN by 2^30 the
	// fourth value is 2^30 and the next would be 2^31, past int, so the counter must not wrap
	// round and go on. The length from INT32_MIN to INT32_MAX is 2147483647 + 2147483648 =
	// 4294967295, which is refused with a message in the value.
	check_rows({
	        { "range(5)", F::FUNC_RANGE, { 5 }, ints({ 0, 1, 2, 3, 4 }) },
	        { "range(0)", F::FUNC_RANGE, { 0 }, ints({}) },
	        { "range(-3)", F::FUNC_RANGE, { -3 }, ints({}) },
	        { "range(2.9)", F::FUNC_RANGE, { 2.9 }, ints({ 0, 1 }) },
	        { "range(2, 5)", F::FUNC_RANGE, { 2, 5 }, ints({ 2, 3, 4 }) },
	        { "range(5, 2)", F::FUNC_RANGE, { 5, 2 }, ints({}) },
	        { "range(0, 10, 3)", F::FUNC_RANGE, { 0, 10, 3 }, ints({ 0, 3, 6, 9 }) },
	        { "range(10, 0, -3)", F::FUNC_RANGE, { 10, 0, -3 }, ints({ 10, 7, 4, 1 }) },
	        { "range(0, 5, -1)", F::FUNC_RANGE, { 0, 5, -1 }, ints({}) },
	        { "range(5, 0, 1)", F::FUNC_RANGE, { 5, 0, 1 }, ints({}) },
	        { "range(3, 3, 1)", F::FUNC_RANGE, { 3, 3, 1 }, ints({}) },
	        { "range(0, 5, 0)", F::FUNC_RANGE, { 0, 5, 0 }, "step argument is zero!", CE::CALL_ERROR_METHOD_NOT_FOUND },
	        { "range()", F::FUNC_RANGE, {}, Variant(), CE::CALL_ERROR_TOO_FEW_ARGUMENTS, 1 },
	        { "range of four", F::FUNC_RANGE, { 1, 2, 3, 4 }, Variant(), CE::CALL_ERROR_TOO_MANY_ARGUMENTS, 3 },
	        // The extremes of int: the span does not fit in 32 bits.
	        { "range over all ints by 2^30", F::FUNC_RANGE, { INT32_MIN, INT32_MAX, 1 << 30 }, ints({ INT32_MIN, -(1 << 30), 0, 1 << 30 }) },
	        { "range down over all ints", F::FUNC_RANGE, { INT32_MAX, INT32_MIN, -(1 << 30) }, ints({ INT32_MAX, 1073741823, -1, -1073741825 }) },
	        // Too long for an array: said so, where the empty result read as a
	        // function that does not exist.
	        { "range(INT32_MIN, INT32_MAX)", F::FUNC_RANGE, { INT32_MIN, INT32_MAX }, "the range holds 4294967295 ints, more than an array holds", CE::CALL_ERROR_METHOD_NOT_FOUND },
	        { "range(INT32_MAX, INT32_MIN, -1)", F::FUNC_RANGE, { INT32_MAX, INT32_MIN, -1 }, "the range holds 4294967295 ints, more than an array holds", CE::CALL_ERROR_METHOD_NOT_FOUND },
	});

	// A fresh shared array each time.
	CallResult a = call_with(F::FUNC_RANGE, { 3 });
	// Made before the first array is changed, so storage reused between calls would show up as 99
	// in arr_b.
	CallResult b = call_with(F::FUNC_RANGE, { 3 });
	ASSERT_EQ(a.value.get_type(), Variant::ARRAY);
	Array arr_a = a.value;
	Array arr_b = b.value;
	EXPECT_TRUE(arr_a.is_shared());
	// arr_a and a.value are handles on the same elements, so the write must be visible through the
	// value that was returned.
	arr_a[0] = 99;
	EXPECT_EQ((int)Array(a.value)[0], 99);
	EXPECT_EQ((int)arr_b[0], 0);
}

TEST(KXFunctions, ArgumentCounts) {
	// Every function of fixed arity refuses a count it does not take, before
	// reading any argument; the joining functions take any count.
	struct Arity {
		// The accepted counts, both ends included. A refused call reports min or max as its
		// argument.
		int min;
		int max; // -1: any count
	};
	Arity arity[F::FUNC_MAX];
	// One argument is the most common arity, so the lists below name just the exceptions.
	for (int i = 0; i < F::FUNC_MAX; i++)
		arity[i] = { 1, 1 };
	// atan2, fmod, fposmod, pow, ease, stepify, rand_range, max, min, funcref and convert.
	for (int i : { 9, 11, 12, 18, 23, 25, 31, 38, 39, 43, 44 })
		arity[i] = { 2, 2 };
	// lerp, dectime and clamp.
	for (int i : { 26, 27, 40 })
		arity[i] = { 3, 3 };
	// randomize, randi, randf and print_stack.
	for (int i : { 28, 29, 30, 64 })
		arity[i] = { 0, 0 };
	// str and the five printing functions, print to printraw.
	for (int i = 48; i <= 53; i++)
		arity[i] = { 0, -1 };
	// range takes one to three arguments, and Color8 below takes three or, with an alpha, four.
	arity[58] = { 1, 3 };
	arity[63] = { 3, 4 };

	// Enough for the longest list needed, the five arguments that are one too many for Color8.
	std::vector<Variant> many(6, Variant(1));
	// Each function is called with one argument fewer than its minimum and one more than its
	// maximum, never with a count it takes. A correct table therefore runs no function body here:
	// randomize, for one, gets a single argument and must refuse it without touching the
	// generator.
	for (int i = 0; i < F::FUNC_MAX; i++) {
		const char *name = F::get_func_name(F::Function(i));
		// With a minimum of 0 there is no shorter list to try.
		if (arity[i].min > 0) {
			CallResult r = call_with(F::Function(i), std::vector<Variant>(many.begin(), many.begin() + arity[i].min - 1));
			EXPECT_EQ(r.error.error, CE::CALL_ERROR_TOO_FEW_ARGUMENTS) << name;
			EXPECT_EQ(r.error.argument, arity[i].min) << name;
			EXPECT_EQ(r.value.get_type(), Variant::NIL) << name;
		}
		// The joining functions have no upper limit and are skipped; as their minimum is 0 too,
		// this test never calls them.
		if (arity[i].max >= 0) {
			CallResult r = call_with(F::Function(i), std::vector<Variant>(many.begin(), many.begin() + arity[i].max + 1));
			EXPECT_EQ(r.error.error, CE::CALL_ERROR_TOO_MANY_ARGUMENTS) << name;
			EXPECT_EQ(r.error.argument, arity[i].max) << name;
			EXPECT_EQ(r.value.get_type(), Variant::NIL) << name;
		}
	}
}

TEST(KXFunctions, IdsOutsideTheTable) {
	// A value of a known text, so that any write to the result by a refused call shows.
	Variant result = "kept";
	CE error;
	{
		// The block ends this capture before the loop below opens its own.
		ReportCapture reports;
		// The id equal to FUNC_MAX is a case apart: it is refused with one report, while the ids
		// further out are refused silently.
		F::call(F::FUNC_MAX, nullptr, 0, result, error);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, "Method/Function Failed.");
	}
	EXPECT_EQ(utf8_text(result), "kept");
	EXPECT_EQ(error.error, CE::CALL_ERROR_METHOD_NOT_FOUND);
	for (int bad : { 67, 1000, -1 }) {
		ReportCapture reports;
		F::call(F::Function(bad), nullptr, 0, result, error);
		EXPECT_TRUE(reports.empty()) << bad;
		EXPECT_EQ(utf8_text(result), "kept");
		EXPECT_EQ(error.error, CE::CALL_ERROR_METHOD_NOT_FOUND);
	}
}

TEST(KXFunctions, RandomFunctions) {
	// Restores the generator that seed and randomize change below.
	SeedGuard guard;
	// seed(0) then randi: the zero state is replaced first.
	call_with(F::FUNC_SEED, { 0 });
	// The first number drawn after seed(0), fixed so that a change in how a zero state is replaced
	// is noticed.
	EXPECT_EQ((int)call_with(F::FUNC_RANDI, {}).value, 761887);

	// rand_seed leaves the shared generator alone and repeats itself.
	call_with(F::FUNC_SEED, { 1234 });
	// The reference draw. Seeding with 1234 again and drawing after the two rand_seed calls must
	// give the same number, which holds only if those calls did not advance the shared state.
	int first = call_with(F::FUNC_RANDI, {}).value;
	call_with(F::FUNC_SEED, { 1234 });
	CallResult pair = call_with(F::FUNC_RAND_SEED, { 99 });
	CallResult again = call_with(F::FUNC_RAND_SEED, { 99 });
	EXPECT_EQ((int)call_with(F::FUNC_RANDI, {}).value, first);
	ASSERT_EQ(pair.value.get_type(), Variant::ARRAY);
	EXPECT_TRUE(pair.value == again.value);
	Array p = pair.value;
	EXPECT_FALSE(p.is_shared());
	// The same step done directly: rand_from_seed returns the number and moves s on in place, and
	// rand_seed returns the two as an array of number and new state.
	uint32_t s = 99;
	uint32_t v = Math::rand_from_seed(&s);
	ASSERT_EQ(p.size(), 2);
	EXPECT_EQ((int)p[0], (int)v);
	// The state is an unsigned 32-bit number carried in an int, so it is cast back before
	// comparing.
	EXPECT_EQ((uint32_t)(int)p[1], s);
	// Of seed 0: the replaced state, above 2^31, comes back with the same bits.
	Array zero = call_with(F::FUNC_RAND_SEED, { 0 }).value;
	EXPECT_EQ((int)zero[0], 761887);
	// As an int this state is negative, as its top bit is set; the cast recovers the bits.
	EXPECT_EQ((uint32_t)(int)zero[1], 0x800BA01Fu);

	// Both ends of each range are allowed, so a draw of exactly 1.0 or 20.0 is no failure.
	for (int i = 0; i < 100; i++) {
		int r = call_with(F::FUNC_RANDI, {}).value;
		EXPECT_GE(r, 0);
		double f = call_with(F::FUNC_RANDF, {}).value;
		EXPECT_GE(f, 0.0);
		EXPECT_LE(f, 1.0);
		double g = call_with(F::FUNC_RAND_RANGE, { 10, 20 }).value;
		EXPECT_GE(g, 10.0);
		EXPECT_LE(g, 20.0);
	}
	// The value drawn afterwards cannot be foretold, so just the success and the null result are
	// checked.
	CallResult rnd = call_with(F::FUNC_RANDOMIZE, {});
	EXPECT_EQ(rnd.error.error, CE::CALL_OK);
	EXPECT_EQ(rnd.value.get_type(), Variant::NIL);
}

/* Gathers what print_line hands to its handlers. */
struct PrintCapture {
	// Registered by address, with the capture itself as user data, so the object must stay in
	// place until its destructor removes the handler.
	PrintHandlerList handler;
	std::string text;
	static void _print(void *p_self, const String &p_string) {
		// The mark tells an empty line, "|", from no call at all, which leaves the text empty.
		static_cast<PrintCapture *>(p_self)->text += utf8_text(p_string) + "|";
	}
	PrintCapture() {
		// Both fields are filled before the handler is added, so a line printed straight
		// afterwards finds them ready.
		handler.printfunc = _print;
		handler.userdata = this;
		add_print_handler(&handler);
	}
	~PrintCapture() { remove_print_handler(&handler); }
};

TEST(KXFunctions, Printing) {
	struct PrintRow {
		F::Function func;
		std::vector<Variant> args;
		std::string out; // standard output
		std::string err; // standard error
		std::string handlers; // what the print handlers saw, "|" after each line
	};
	// printerr and printraw pass the handlers by, and printraw adds no line end. The last row
	// checks that text is written as UTF-8, with é as the two bytes C3 A9, and that "%s" comes out
	// as it stands instead of being used as a format.
	const std::vector<PrintRow> rows = {
		{ F::FUNC_PRINT, { 1, "a", 2.5 }, "1a2.5\n", "", "1a2.5|" },
		{ F::FUNC_PRINT, {}, "\n", "", "|" },
		{ F::FUNC_PRINTT, { 1, 2 }, "1\t2\n", "", "1\t2|" },
		{ F::FUNC_PRINTS, { "a", "b" }, "a b\n", "", "a b|" },
		{ F::FUNC_PRINTS, { "a" }, "a\n", "", "a|" },
		{ F::FUNC_PRINTERR, { "e", 1 }, "", "e1\n", "" },
		{ F::FUNC_PRINTRAW, { "x" }, "x", "", "" },
		{ F::FUNC_PRINTRAW, { String(L"\u00e9"), "%s" }, "\xC3\xA9%s", "", "" },
	};
	for (const PrintRow &row : rows) {
		PrintCapture handlers;
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		CallResult r = call_with(row.func, row.args);
		// Both streams are released before the checks, so that failure messages reach the real
		// output.
		std::string out = testing::internal::GetCapturedStdout();
		std::string err = testing::internal::GetCapturedStderr();
		const char *name = F::get_func_name(row.func);
		EXPECT_EQ(r.error.error, CE::CALL_OK) << name;
		EXPECT_EQ(r.value.get_type(), Variant::NIL) << name;
		EXPECT_EQ(out, row.out) << name;
		EXPECT_EQ(err, row.err) << name;
		EXPECT_EQ(handlers.text, row.handlers) << name;
	}
}

TEST(KXFunctions, TextValuesNeverLoad) {
	// str2var reads values only: a resource reference is refused, not loaded.
	for (const char *text : { "Resource( \"res://icon.png\" )", "ExtResource( 1 )", "SubResource( 2 )", "[ 1, Resource( \"user://x.tres\" ) ]" }) {
		// Takes in whatever the parser reports; the test judges the call error and the message in
		// the value.
		ReportCapture reports;
		CallResult r = call_with(F::FUNC_STR2VAR, { text });
		EXPECT_EQ(r.error.error, CE::CALL_ERROR_BAD_ARGUMENT) << text;
		EXPECT_EQ(r.error.argument, 0);
		EXPECT_EQ(r.error.expected, Variant::STRING);
		ASSERT_EQ(r.value.get_type(), Variant::STRING) << text;
		// rfind with position 0 can match at the start alone, so this asks whether the message
		// begins with the prefix.
		EXPECT_EQ(utf8_text(r.value).rfind("Parse error at line 0: ", 0), 0u) << utf8_text(r.value);
	}

	CallResult open = call_with(F::FUNC_STR2VAR, { "[ 1,\n 2," });
	EXPECT_EQ(open.error.error, CE::CALL_ERROR_BAD_ARGUMENT);
	EXPECT_EQ(utf8_text(open.value).rfind("Parse error at line ", 0), 0u) << utf8_text(open.value);
	EXPECT_EQ(utf8_text(open.value).rfind("Parse error at line 1: ", 0), 0u) << utf8_text(open.value);
}

TEST(KXFunctions, BinaryValues) {
	CallResult bytes = call_with(F::FUNC_VAR2BYTES, { 7 });
	ASSERT_EQ(bytes.value.get_type(), Variant::RAW_ARRAY);
	ByteArray raw = bytes.value;
	ASSERT_EQ(raw.size(), 8);
	// Low byte first: four bytes of type id, here 2, then four bytes holding the 7.
	const uint8_t want[8] = { 2, 0, 0, 0, 7, 0, 0, 0 };
	for (int i = 0; i < 8; i++)
		EXPECT_EQ(raw.read()[i], want[i]);
	CallResult back = call_with(F::FUNC_BYTES2VAR, { raw });
	EXPECT_EQ(back.error.error, CE::CALL_OK);
	EXPECT_TRUE(back.value == Variant(7));

	// An object travels as its type id alone and comes back as no object:
	// bytes never create one.
	Object *obj = memnew(Object);
	CallResult obj_bytes = call_with(F::FUNC_VAR2BYTES, { Variant(obj) });
	// Freed before decoding, so the bytes are read back with no live object behind them.
	memdelete(obj);
	ASSERT_EQ(obj_bytes.value.get_type(), Variant::RAW_ARRAY);
	ByteArray obj_raw = obj_bytes.value;
	ASSERT_EQ(obj_raw.size(), 4);
	EXPECT_EQ(obj_raw.read()[0], (uint8_t)Variant::OBJECT);
	CallResult obj_back = call_with(F::FUNC_BYTES2VAR, { obj_raw });
	EXPECT_EQ(obj_back.error.error, CE::CALL_OK);
	// The type survives although the pointer is null: the result is an OBJECT value holding
	// nothing, not NIL.
	EXPECT_EQ(obj_back.value.get_type(), Variant::OBJECT);
	EXPECT_EQ((Object *)obj_back.value, nullptr);

	// Too few bytes fail inside the decoder, which reports too, so that row sets reports. An int
	// is turned away by its type, with no report and no message.
	check_rows({
	        { "bytes2var of no bytes", F::FUNC_BYTES2VAR, { ByteArray() }, "Not enough bytes for decoding bytes, or invalid format.", CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::RAW_ARRAY, true },
	        { "bytes2var of an int", F::FUNC_BYTES2VAR, { 5 }, Variant(), CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::RAW_ARRAY },
	});
}

} // namespace
