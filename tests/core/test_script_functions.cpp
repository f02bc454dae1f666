// The shared table of built-in script functions: every row's name, argument
// counts and determinism against the test's own copy, the count check made
// before any argument is read, and one table of calls on plain values with
// their results, failures and failure texts, bodies run directly as the
// languages run them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/color.h"
#include "core/math/math_funcs.h"
#include "core/script_functions.h"
#include "tests/support/nested_values.h"
#include "tests/support/report_capture.h"

namespace {

// Short names, as the tables below use them in every row.
typedef ScriptFunctions S;
typedef Variant::CallError CE;

std::string text_of(const Variant &p_value) {
	return p_value.operator String().utf8().get_data();
}

// What one call leaves behind: the result and the error, which the tests check together because a
// failing call may put a text into the result.
struct Called {
	Variant value;
	CE error;
};

// Calls a row as a language would, through an array of pointers. The pointers lead into p_args,
// which the caller keeps alive for the length of the call.
Called call_row(S::Id p_id, const std::vector<Variant> &p_args) {
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	Called c;
	c.error.error = CE::CALL_ERROR_NULL_INSTANCE; // call must set it
	// With no arguments a null pointer is passed, so rows that take none must not touch the array.
	S::rows[p_id].call(ptrs.empty() ? nullptr : ptrs.data(), (int)ptrs.size(), c.value, c.error);
	return c;
}

} // namespace

TEST(ScriptFunctions, RowsNamesCountsAndDeterminism) {
	struct Expected {
		S::Id id;
		const char *name;
		int min;
		int max; // -1: any count
		bool deterministic;
	};
	// A copy kept by hand, in the order of the enum. A change to a name, a count or the
	// determinism of a row has to be repeated here to pass.
	const Expected expected[] = {
		{ S::FUNC_SIN, "sin", 1, 1, true },
		{ S::FUNC_COS, "cos", 1, 1, true },
		{ S::FUNC_TAN, "tan", 1, 1, true },
		{ S::FUNC_SINH, "sinh", 1, 1, true },
		{ S::FUNC_COSH, "cosh", 1, 1, true },
		{ S::FUNC_TANH, "tanh", 1, 1, true },
		{ S::FUNC_ASIN, "asin", 1, 1, true },
		{ S::FUNC_ACOS, "acos", 1, 1, true },
		{ S::FUNC_ATAN, "atan", 1, 1, true },
		{ S::FUNC_ATAN2, "atan2", 2, 2, true },
		{ S::FUNC_SQRT, "sqrt", 1, 1, true },
		{ S::FUNC_FMOD, "fmod", 2, 2, true },
		{ S::FUNC_FPOSMOD, "fposmod", 2, 2, true },
		{ S::FUNC_FLOOR, "floor", 1, 1, true },
		{ S::FUNC_CEIL, "ceil", 1, 1, true },
		{ S::FUNC_ROUND, "round", 1, 1, true },
		{ S::FUNC_ABS, "abs", 1, 1, true },
		{ S::FUNC_SIGN, "sign", 1, 1, true },
		{ S::FUNC_POW, "pow", 2, 2, true },
		{ S::FUNC_LOG, "log", 1, 1, true },
		{ S::FUNC_EXP, "exp", 1, 1, true },
		{ S::FUNC_IS_NAN, "is_nan", 1, 1, true },
		{ S::FUNC_IS_INF, "is_inf", 1, 1, true },
		{ S::FUNC_EASE, "ease", 2, 2, true },
		{ S::FUNC_DECIMALS, "decimals", 1, 1, true },
		{ S::FUNC_STEPIFY, "stepify", 2, 2, true },
		{ S::FUNC_LERP, "lerp", 3, 3, true },
		{ S::FUNC_DECTIME, "dectime", 3, 3, true },
		{ S::FUNC_RANDOMIZE, "randomize", 0, 0, false },
		{ S::FUNC_RANDI, "randi", 0, 0, false },
		{ S::FUNC_RANDF, "randf", 0, 0, false },
		{ S::FUNC_RAND_RANGE, "rand_range", 2, 2, false },
		{ S::FUNC_SEED, "seed", 1, 1, false },
		{ S::FUNC_RAND_SEED, "rand_seed", 1, 1, false },
		{ S::FUNC_DEG2RAD, "deg2rad", 1, 1, true },
		{ S::FUNC_RAD2DEG, "rad2deg", 1, 1, true },
		{ S::FUNC_LINEAR2DB, "linear2db", 1, 1, true },
		{ S::FUNC_DB2LINEAR, "db2linear", 1, 1, true },
		{ S::FUNC_MAX_OF, "max", 2, 2, true },
		{ S::FUNC_MIN_OF, "min", 2, 2, true },
		{ S::FUNC_CLAMP, "clamp", 3, 3, true },
		{ S::FUNC_NEAREST_PO2, "nearest_po2", 1, 1, true },
		{ S::FUNC_WEAKREF, "weakref", 1, 1, false },
		{ S::FUNC_FUNCREF, "funcref", 2, 2, false },
		{ S::FUNC_CONVERT, "convert", 2, 2, true },
		{ S::FUNC_TYPEOF, "typeof", 1, 1, true },
		{ S::FUNC_TYPE_EXISTS, "type_exists", 1, 1, true },
		{ S::FUNC_CHAR, "char", 1, 1, true },
		{ S::FUNC_STR, "str", 0, -1, true },
		{ S::FUNC_PRINT, "print", 0, -1, false },
		{ S::FUNC_PRINTT, "printt", 0, -1, false },
		{ S::FUNC_PRINTS, "prints", 0, -1, false },
		{ S::FUNC_PRINTERR, "printerr", 0, -1, false },
		{ S::FUNC_PRINTRAW, "printraw", 0, -1, false },
		{ S::FUNC_VAR2STR, "var2str", 1, 1, false },
		{ S::FUNC_STR2VAR, "str2var", 1, 1, false },
		{ S::FUNC_VAR2BYTES, "var2bytes", 1, 1, false },
		{ S::FUNC_BYTES2VAR, "bytes2var", 1, 1, false },
		{ S::FUNC_RANGE, "range", 1, 3, false },
		{ S::FUNC_LOAD, "load", 1, 1, false },
		{ S::FUNC_HASH, "hash", 1, 1, false },
		{ S::FUNC_COLOR8, "Color8", 3, 4, true },
		{ S::FUNC_INSTANCE_FROM_ID, "instance_from_id", 1, 1, false },
	};
	// ASSERT, because the loop below indexes the table up to FUNC_MAX. A function added to the
	// enum but not here stops the test at this point.
	ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), (size_t)S::FUNC_MAX);
	std::set<std::string> names;
	for (int i = 0; i < S::FUNC_MAX; i++) {
		const Expected &e = expected[i];
		// The position must equal the id on both sides. After a row out of place every later
		// comparison would be off, so the test stops at the first.
		ASSERT_EQ(e.id, i) << e.name;
		const ScriptFunction &row = S::rows[i];
		EXPECT_STREQ(row.name, e.name);
		EXPECT_EQ(row.min_args, e.min) << e.name;
		EXPECT_EQ(row.max_args, e.max) << e.name;
		EXPECT_EQ(row.deterministic, e.deterministic) << e.name;
		EXPECT_NE(row.body, nullptr) << e.name;
		// insert() returns false in second when the name is already there, which finds two rows
		// sharing one name.
		EXPECT_TRUE(names.insert(row.name).second) << "twice: " << e.name;
	}
}

TEST(ScriptFunctions, CountsOutsideTheRowFailBeforeTheBodyRuns) {
	// One count short of the row and one past it; the result is left NIL.
	std::vector<Variant> many(6, Variant(1));
	for (int i = 0; i < S::FUNC_MAX; i++) {
		const ScriptFunction &row = S::rows[i];
		SCOPED_TRACE(row.name);
		// Rows that take zero arguments are skipped, since no count lies below them.
		if (row.min_args > 0) {
			Called c = call_row(S::Id(i), std::vector<Variant>(many.begin(), many.begin() + row.min_args - 1));
			EXPECT_EQ(c.error.error, CE::CALL_ERROR_TOO_FEW_ARGUMENTS);
			// On a wrong count the argument field holds the limit that was missed and not the
			// position of an argument. For "atan2" called with one value it is 2.
			EXPECT_EQ(c.error.argument, row.min_args);
			EXPECT_EQ(c.value.get_type(), Variant::NIL);
		}
		// Rows without an upper limit, such as "str" and "print", have no count that is too many.
		if (row.max_args != ScriptFunction::VARARGS) {
			// The six values are enough for every row: the largest limit is the 4 of "Color8",
			// which is called with 5 here.
			Called c = call_row(S::Id(i), std::vector<Variant>(many.begin(), many.begin() + row.max_args + 1));
			EXPECT_EQ(c.error.error, CE::CALL_ERROR_TOO_MANY_ARGUMENTS);
			EXPECT_EQ(c.error.argument, row.max_args);
			EXPECT_EQ(c.value.get_type(), Variant::NIL);
		}
	}
	// A count the row takes clears an error left from before.
	Called c = call_row(S::FUNC_ABS, { -3 });
	EXPECT_EQ(c.error.error, CE::CALL_OK);
	// call_row() starts with an error already set, so CALL_OK above shows that a good call resets
	// it and does not merely leave it alone.
	EXPECT_EQ(c.value, Variant(3));
}

TEST(ScriptFunctions, ValuesFailuresAndTheirTexts) {
	// Only the first four fields are given for a call that succeeds. The defaults stand for
	// CALL_OK and no report.
	struct Case {
		const char *what;
		S::Id id;
		std::vector<Variant> args;
		Variant result;
		CE::Error error = CE::CALL_OK;
		int argument = 0;
		Variant::Type expected = Variant::NIL;
		bool reports = false; // the decoder it calls reports the failure too
	};
	Array two;
	two.push_back(0);
	two.push_back(1);
	// range(5, 1, -2) gives 5 and 3. The next step would be 1, which is the end and therefore left
	// out.
	Array down;
	down.push_back(5);
	down.push_back(3);
	ByteArray no_type;
	for (uint8_t b : { 0xFF, 0x00, 0x00, 0x00 })
		no_type.push_back(b);
	// The factor from 0..255 to 0..1, computed in float so that the expected colours come out bit
	// for bit as Color stores them.
	const float f255 = 1.0f / 255.0f;
	// A failure leaves either NIL or a text in the result. Where NIL is expected, the error's
	// argument and type say what was wrong. A zero step is refused as CALL_ERROR_METHOD_NOT_FOUND,
	// with the reason as text. The size named for "var2bytes" is 2^44 - 8, so it has to be counted
	// in more than 32 bits.
	const Case cases[] = {
		{ "sqrt(9)", S::FUNC_SQRT, { 9 }, 3.0 },
		{ "atan2(0, -1)", S::FUNC_ATAN2, { 0, -1 }, Math::atan2(0.0, -1.0) },
		{ "fposmod(-1, 3)", S::FUNC_FPOSMOD, { -1, 3 }, 2.0 },
		{ "round(2.5) stays real", S::FUNC_ROUND, { 2.5 }, 3.0 },
		{ "abs of an int stays int", S::FUNC_ABS, { -4 }, 4 },
		{ "abs(-1.5)", S::FUNC_ABS, { -1.5 }, 1.5 },
		{ "abs of a string", S::FUNC_ABS, { "1" }, Variant(), CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::REAL },
		{ "sign(-7)", S::FUNC_SIGN, { -7 }, -1 },
		{ "sign(0.0)", S::FUNC_SIGN, { 0.0 }, 0.0 },
		{ "sign(NaN) is 1.0", S::FUNC_SIGN, { Math_NAN }, 1.0 },
		{ "sign of a bool", S::FUNC_SIGN, { true }, Variant(), CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::REAL },
		{ "is_nan", S::FUNC_IS_NAN, { Math_NAN }, true },
		{ "is_inf of a number", S::FUNC_IS_INF, { 1 }, false },
		{ "decimals(0.001)", S::FUNC_DECIMALS, { 0.001 }, 3 },
		{ "lerp in float", S::FUNC_LERP, { 1, 3, 0.5 }, 2.0f },
		{ "linear2db(10)", S::FUNC_LINEAR2DB, { 10 }, std::log(10.0) * 8.685889638065037 },
		{ "db2linear(-6)", S::FUNC_DB2LINEAR, { -6 }, std::exp(-6 * 0.11512925464970228) },
		{ "max of ints", S::FUNC_MAX_OF, { 2, 9 }, 9 },
		{ "min of mixed is real", S::FUNC_MIN_OF, { 2, 0.5 }, 0.5 },
		{ "clamp of ints", S::FUNC_CLAMP, { 12, 0, 10 }, 10 },
		{ "clamp of reals", S::FUNC_CLAMP, { -0.5, 0, 1 }, 0.0 },
		{ "nearest_po2(5)", S::FUNC_NEAREST_PO2, { 5 }, 8 },
		{ "weakref of a number", S::FUNC_WEAKREF, { 1 }, Variant(), CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::OBJECT },
		{ "funcref of a number", S::FUNC_FUNCREF, { 1, "f" }, Variant(), CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::OBJECT },
		{ "convert to int", S::FUNC_CONVERT, { "42", (int)Variant::INT }, 42 },
		{ "convert to a type past the last", S::FUNC_CONVERT, { 1, (int)Variant::VARIANT_MAX }, "Invalid type argument to convert(), use TYPE_* constants.", CE::CALL_ERROR_BAD_ARGUMENT, 1, Variant::INT },
		{ "convert to a negative type", S::FUNC_CONVERT, { 1, -1 }, "Invalid type argument to convert(), use TYPE_* constants.", CE::CALL_ERROR_BAD_ARGUMENT, 1, Variant::INT },
		{ "typeof", S::FUNC_TYPEOF, { 1.5 }, (int)Variant::REAL },
		{ "type_exists", S::FUNC_TYPE_EXISTS, { "Object" }, true },
		{ "type_exists of no type", S::FUNC_TYPE_EXISTS, { "NoSuchType" }, false },
		{ "char(65)", S::FUNC_CHAR, { 65 }, "A" },
		{ "str joins with nothing between", S::FUNC_STR, { 1, "a", 2.5 }, "1a2.5" },
		{ "str of nothing", S::FUNC_STR, {}, "" },
		{ "var2str", S::FUNC_VAR2STR, { Vector2(1, 2) }, "Vector2( 1, 2 )" },
		{ "str2var", S::FUNC_STR2VAR, { "Vector2( 1, 2 )" }, Vector2(1, 2) },
		{ "str2var of a number", S::FUNC_STR2VAR, { 1 }, Variant(), CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::STRING },
		{ "str2var of no value", S::FUNC_STR2VAR, { "Vector2(" }, "Parse error at line 0: Expected float in constructor", CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::STRING },
		{ "var2bytes past the encoding's bound names the size", S::FUNC_VAR2BYTES, { shared_diamond(40) }, "The value would take 17592186044408 bytes encoded, more than the 2147483647 an encoding holds: it is not encoded.", CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::NIL, true },
		{ "var2bytes nested past the limit", S::FUNC_VAR2BYTES, { nested_arrays(MAX_NESTING_DEPTH + 1) }, "Unexpected error encoding variable to bytes, likely unserializable type found (Object or RID).", CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::NIL, true },
		{ "bytes2var of a string", S::FUNC_BYTES2VAR, { "x" }, Variant(), CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::RAW_ARRAY },
		{ "bytes2var of no known type", S::FUNC_BYTES2VAR, { no_type }, "Not enough bytes for decoding bytes, or invalid format.", CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::RAW_ARRAY, true },
		{ "range(2)", S::FUNC_RANGE, { 2 }, two },
		{ "range down", S::FUNC_RANGE, { 5, 1, -2 }, down },
		{ "range with a zero step", S::FUNC_RANGE, { 0, 5, 0 }, "step argument is zero!", CE::CALL_ERROR_METHOD_NOT_FOUND },
		// A float no int holds is refused, where wrapped it gave another bound.
		{ "range(1e20)", S::FUNC_RANGE, { 1e20 }, Variant(), CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::INT },
		{ "range(2^32 + 3)", S::FUNC_RANGE, { 4294967299.0 }, Variant(), CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::INT },
		{ "range to NaN", S::FUNC_RANGE, { 0, Math_NAN }, Variant(), CE::CALL_ERROR_BAD_ARGUMENT, 1, Variant::INT },
		{ "range by a step of -INF", S::FUNC_RANGE, { 5, 1, -Math_INF }, Variant(), CE::CALL_ERROR_BAD_ARGUMENT, 2, Variant::INT },
		{ "range(2.9) truncates", S::FUNC_RANGE, { 2.9 }, two },
		{ "load of a number", S::FUNC_LOAD, { 1 }, Variant(), CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::STRING },
		{ "Color8 opaque", S::FUNC_COLOR8, { 255, 0, 51 }, Color(1, 0, 51 * f255, 1) },
		{ "Color8 with alpha", S::FUNC_COLOR8, { 0, 0, 0, 0 }, Color(0, 0, 0, 0) },
		{ "instance_from_id of a string", S::FUNC_INSTANCE_FROM_ID, { "1" }, Variant(), CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::INT },
		{ "instance_from_id of no object", S::FUNC_INSTANCE_FROM_ID, { 0 }, Variant((Object *)nullptr) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// A new capture for each case, so that a report left by one does not count for the next.
		ReportCapture reports;
		Called r = call_row(c.id, c.args);
		EXPECT_EQ(r.error.error, c.error);
		// The type is compared apart from the value because it is part of what a function
		// promises: abs(-4) is the int 4, while round(2.5) is the real 3.0.
		EXPECT_EQ(r.value.get_type(), c.result.get_type()) << text_of(r.value);
		EXPECT_TRUE(r.value == c.result) << "got " << text_of(r.value) << ", want " << text_of(c.result);
		// The argument and the expected type are compared for this error alone. The zero step of
		// "range", for one, fails with another error.
		if (c.error == CE::CALL_ERROR_BAD_ARGUMENT) {
			EXPECT_EQ(r.error.argument, c.argument);
			EXPECT_EQ(r.error.expected, c.expected);
		}
		// Checked in both directions: a case without the flag must not report anything, and a case
		// with it must.
		EXPECT_EQ(!reports.empty(), c.reports) << (reports.empty() ? "" : reports.last().error);
	}
}

/* Every int argument of the table, given a float that no int holds, is
 * refused before the body runs, naming the argument: cut, it was some other
 * seed, code or type (char(2^32 + 65) was "A", nearest_po2(NaN) 0,
 * Color8(2^32 + 255, ...) a red of 16843010). A float that an int holds is
 * taken as the int, as before. */
TEST(ScriptFunctions, FloatsThatNoIntHoldsAreRefusedForIntArguments) {
	// args holds a call that is complete except for the one value at int_argument, which the loop
	// below replaces.
	struct Case {
		S::Id id;
		std::vector<Variant> args;
		int int_argument; // replaced by each value in turn
		double proper; // a float an int holds there
		Variant proper_result;
	};
	const float f255 = 1.0f / 255.0f;
	// 65.5 is taken as the seed 65. rand_from_seed() returns the first number and moves the seed
	// on, and "rand_seed" gives both back as an array, in this order.
	uint32_t seed = 65;
	const uint32_t first = Math::rand_from_seed(&seed);
	Array seeded;
	seeded.push_back(first);
	seeded.push_back(seed);
	Array three;
	for (int i = 0; i < 3; i++)
		three.push_back(i);
	// range(0, 130, 65) gives 0 and 65. The end, 130, is left out.
	Array steps;
	steps.push_back(0);
	steps.push_back(65);
	// With 65.5 cut to 65, "char" gives "A" and "nearest_po2" gives 128, the next power of two. In
	// "convert", 2.5 is cut to 2, the number of the int type. "Color8" is the exception: its check
	// is that of an int, but the fraction stays, so the green is 65.5 / 255.
	const Case cases[] = {
		{ S::FUNC_CHAR, { 0 }, 0, 65.5, "A" },
		{ S::FUNC_NEAREST_PO2, { 0 }, 0, 65.5, 128 },
		{ S::FUNC_SEED, { 0 }, 0, 65.5, Variant() },
		{ S::FUNC_RAND_SEED, { 0 }, 0, 65.5, seeded },
		{ S::FUNC_CONVERT, { "1", 0 }, 1, 2.5, 1 },
		{ S::FUNC_RANGE, { 0 }, 0, 3.5, three },
		{ S::FUNC_RANGE, { 0, 130, 1 }, 2, 65.5, steps },
		{ S::FUNC_COLOR8, { 0, 0, 0 }, 1, 65.5, Color(0, 65.5f * f255, 0, 1) },
		{ S::FUNC_COLOR8, { 0, 0, 0, 0 }, 3, 51, Color(0, 0, 0, 51 * f255) },
		{ S::FUNC_INSTANCE_FROM_ID, { 0 }, 0, 0.5, Variant((Object *)nullptr) },
	};
	// The two in the middle lie directly outside the range of a 32-bit int, one past its largest
	// value and one below its smallest. 4294967297 is 2^32 + 1, which would wrap to a harmless
	// looking 1.
	const double refused[] = { Math_NAN, Math_INF, -Math_INF, 2147483648.0, -2147483649.0, 4294967297.0 };
	for (const Case &c : cases) {
		SCOPED_TRACE(S::rows[c.id].name);
		for (double value : refused) {
			SCOPED_TRACE(value);
			// A copy for each value, so that the call in the table stays as written for the next
			// one.
			std::vector<Variant> args = c.args;
			args[c.int_argument] = value;
			ReportCapture reports;
			Called r = call_row(c.id, args);
			EXPECT_EQ(r.error.error, CE::CALL_ERROR_BAD_ARGUMENT);
			EXPECT_EQ(r.error.argument, c.int_argument);
			EXPECT_EQ(r.error.expected, Variant::INT);
			// NIL and no report: the refusal is told by the error alone, which also shows that no
			// body got as far as writing a result.
			EXPECT_EQ(r.value.get_type(), Variant::NIL);
			EXPECT_TRUE(reports.empty());
		}
		// The same call with a float that fits must succeed, so the refusal above does not come
		// from the other arguments.
		std::vector<Variant> args = c.args;
		args[c.int_argument] = c.proper;
		Called r = call_row(c.id, args);
		EXPECT_EQ(r.error.error, CE::CALL_OK);
		EXPECT_TRUE(r.value == c.proper_result) << "got " << text_of(r.value) << ", want " << text_of(c.proper_result);
	}

	// A range too long for an array says so, where it read as a function
	// that does not exist.
	Called r = call_row(S::FUNC_RANGE, { INT32_MIN, INT32_MAX });
	EXPECT_EQ(r.error.error, CE::CALL_ERROR_METHOD_NOT_FOUND);
	// From -2147483648 up to but not including 2147483647 there are 4294967295 ints. That count
	// does not fit an int either, so it has to be computed in a wider type to be compared and
	// printed.
	EXPECT_EQ(text_of(r.value), "the range holds 4294967295 ints, more than an array holds");
}

TEST(ScriptFunctions, BodiesReadTheirArgumentsBeforeWritingTheResult) {
	// A language may hand the result as the very value of an argument.
	Variant value = -2;
	// The one argument points at the variable that also takes the result in the three calls below.
	const Variant *args[1] = { &value };
	CE error;
	S::rows[S::FUNC_ABS].call(args, 1, value, error);
	// Had the body cleared the result first, it would have read NIL in place of -2.
	EXPECT_EQ(value, Variant(2));

	value = 1; // no object: weakref fails on the value it was given
	S::rows[S::FUNC_WEAKREF].call(args, 1, value, error);
	EXPECT_EQ(error.error, CE::CALL_ERROR_BAD_ARGUMENT);
	// On failure the result is reset to NIL, which here also overwrites the argument. The type
	// check must have read it before.
	EXPECT_EQ(value.get_type(), Variant::NIL);

	value = "Vector2( 3, 4 )";
	// The text being parsed sits in the value that the parsed vector replaces, so it has to be
	// read out in full before the result is written.
	S::rows[S::FUNC_STR2VAR].call(args, 1, value, error);
	EXPECT_EQ(error.error, CE::CALL_OK);
	EXPECT_EQ(value, Variant(Vector2(3, 4)));
}
