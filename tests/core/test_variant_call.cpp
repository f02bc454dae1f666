// Calls on values: the built-in method table (defaults, too few arguments,
// surplus ones, in-place changes, the metadata queries), calls on object
// values, the reporting convenience call, the call-error text and vformat.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/script_language.h"
#include "tests/core/bind_probe.h"
#include "tests/core/script_stubs.h"
#include "tests/core/variant_test_helpers.h"
#include "tests/support/pool_probe.h"
#include "tests/support/report_capture.h"

namespace {
// Answers every call with the error it is told, blaming argument 0.
class AnswersWith : public StubInstance {
public:
	// Static, so a test picks the answer for instances it has already handed over; the value stays
	// set until the next assignment, including from one row to the next.
	static inline Variant::CallError::Error error = Variant::CallError::CALL_OK;

	using StubInstance::call;
	// Overwrites all three error fields whatever it was given and returns NIL, so a report the
	// caller builds afterwards depends on `error` alone. STRING is the type that turns up as
	// 'String' in the text for a bad argument.
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		(void)p_method;
		(void)p_args;
		(void)p_argcount;
		r_error.error = error;
		r_error.argument = 0;
		r_error.expected = Variant::STRING;
		return Variant();
	}
};

// Runs one call through pointers and gives back the result slot. The slot starts as p_start, so a
// call that stores nothing ("untouched") can be told from one that stores NIL. p_self is a
// non-const reference because in-place methods such as erase have to change the caller's value.
Variant call_on(Variant &p_self, const char *p_method, const std::vector<Variant> &p_args, Variant::CallError &r_error, Variant p_start = "untouched") {
	// Points into p_args without copying; the vector belongs to the caller and outlives the call.
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	Variant ret = p_start;
	p_self.call_ptr(p_method, ptrs.data(), (int)ptrs.size(), &ret, r_error);
	return ret;
}
} // namespace

// Each row is one call on a fresh copy of `self`, checked four ways: the result, the error, the
// blamed argument and the value afterwards.
TEST(ValueMethods, CallsFillDefaultsIgnoreSurplusAndRefuseTooFew) {
	using CE = Variant::CallError;
	struct Row {
		Variant self;
		const char *method;
		std::vector<Variant> args;
		CE::Error error;
		int argument; // for too few
		Variant result;
		// NIL doubles as "same as self", so a row cannot use this field to expect a value that
		// ends up NIL.
		Variant after = Variant(); // NIL: the value is unchanged
	};
	// A few rows traced: erase(1, 3) drops three characters from index 1, so "hello" becomes "ho"
	// and the result is NIL, not "untouched". rfind of "b" in "abcabc" starts at the end and finds
	// index 4, but starting at 3 it walks back to 1. In "a5" the argument 5 becomes the text "5",
	// found at index 1.
	const Row rows[] = {
		{ "hello", "length", {}, CE::CALL_OK, 0, 5 },
		{ "hello", "length", { 1 }, CE::CALL_OK, 0, 5 }, // the extra one is ignored
		{ "hello", "find", { "l" }, CE::CALL_OK, 0, 2 }, // from = 0
		{ "hello", "find", { "l", 3 }, CE::CALL_OK, 0, 3 },
		{ "hello", "find", {}, CE::CALL_ERROR_TOO_FEW_ARGUMENTS, 1, "untouched" },
		{ "hello", "substr", { 1 }, CE::CALL_ERROR_TOO_FEW_ARGUMENTS, 2, "untouched" }, // no defaults
		{ "hello", "erase", { 1, 3 }, CE::CALL_OK, 0, Variant(), "ho" }, // in place, nothing returned
		{ "hello", "erase", { 1 }, CE::CALL_ERROR_TOO_FEW_ARGUMENTS, 2, "untouched" },
		{ "", "empty", {}, CE::CALL_OK, 0, true },
		{ "hello", "missing", {}, CE::CALL_ERROR_METHOD_NOT_FOUND, 0, "untouched" },
		{ 5, "length", {}, CE::CALL_ERROR_METHOD_NOT_FOUND, 0, "untouched" },
		{ true, "length", {}, CE::CALL_ERROR_METHOD_NOT_FOUND, 0, "untouched" },
		{ 1.5, "length", {}, CE::CALL_ERROR_METHOD_NOT_FOUND, 0, "untouched" },
		{ Variant(), "length", {}, CE::CALL_ERROR_METHOD_NOT_FOUND, 0, "untouched" },
		{ Variant((Object *)nullptr), "length", {}, CE::CALL_ERROR_NULL_INSTANCE, 0, "untouched" },
		{ Array(), "size", { 1, 2, 3 }, CE::CALL_OK, 0, 0 },
		{ Vector2(3, 4), "length", { 1, 2, 3, 4, 5 }, CE::CALL_OK, 0, 5.0 },
		{ Vector2(3, 4), "dot", {}, CE::CALL_ERROR_TOO_FEW_ARGUMENTS, 1, "untouched" },
		{ Vector3(1, 2, 3), "cubic_interpolate", { Vector3(), Vector3(), Vector3() }, CE::CALL_ERROR_TOO_FEW_ARGUMENTS, 4, "untouched" },
		{ Rect2(0, 0, 2, 2), "missing", {}, CE::CALL_ERROR_METHOD_NOT_FOUND, 0, "untouched" },
		// A value of another type is converted by the wrapper, never refused.
		{ "a5", "find", { 5, "x" }, CE::CALL_OK, 0, 1 },
		// One row per stored default: the default alone, then the default given.
		{ "abcabc", "find", { "b" }, CE::CALL_OK, 0, 1 },
		{ "abcabc", "find", { "b", 2 }, CE::CALL_OK, 0, 4 },
		{ "aBcabc", "findn", { "b" }, CE::CALL_OK, 0, 1 },
		{ "aBcabc", "findn", { "b", 2 }, CE::CALL_OK, 0, 4 },
		{ "abcabc", "rfind", { "b" }, CE::CALL_OK, 0, 4 }, // from the end
		{ "abcabc", "rfind", { "b", 3 }, CE::CALL_OK, 0, 1 },
		{ "abcaBc", "rfindn", { "b" }, CE::CALL_OK, 0, 4 },
		{ "abcaBc", "rfindn", { "b", 3 }, CE::CALL_OK, 0, 1 },
		{ "a,,b", "split", { "," }, CE::CALL_OK, 0, pool_of<String>({ "a", "", "b" }) }, // empty pieces kept
		{ "a,,b", "split", { ",", false }, CE::CALL_OK, 0, pool_of<String>({ "a", "b" }) },
		{ "1,,2.5", "split_floats", { "," }, CE::CALL_OK, 0, pool_of<real_t>({ 1, 0, 2.5 }) },
		{ "1,,2.5", "split_floats", { ",", false }, CE::CALL_OK, 0, pool_of<real_t>({ 1, 2.5 }) },
		{ "  a  ", "strip_edges", {}, CE::CALL_OK, 0, "a" }, // both defaults
		{ "  a  ", "strip_edges", { false }, CE::CALL_OK, 0, "  a" }, // right = true
		{ "  a  ", "strip_edges", { true, false }, CE::CALL_OK, 0, "a  " },
		{ array_of({ 7, 8, 7 }), "find", { 7 }, CE::CALL_OK, 0, 0 },
		{ array_of({ 7, 8, 7 }), "find", { 7, 1 }, CE::CALL_OK, 0, 2 },
	};
	for (const Row &row : rows) {
		// Many rows share the method "length", so the trace adds the value and its type to name
		// the failing one.
		SCOPED_TRACE(std::string(row.method) + " on " + text(row.self) + " (" + text(Variant::get_type_name(row.self.get_type())) + ")");
		// The call may change this copy, while row.self keeps the starting value for the
		// comparison at the end of the loop.
		Variant self = row.self;
		Variant::CallError err;
		// A marker that no row expects. It must survive every outcome except too few arguments,
		// which shows that the other outcomes in this table leave `argument` alone.
		err.argument = -7;
		EXPECT_EQ(call_on(self, row.method, row.args, err), row.result);
		EXPECT_EQ(err.error, row.error);
		// For too few arguments the field holds the number the method needs at least, not an
		// index: find without arguments gives 1 because `from` has a default, substr with one
		// argument gives 2 because it has none.
		EXPECT_EQ(err.argument, row.error == CE::CALL_ERROR_TOO_FEW_ARGUMENTS ? row.argument : -7);
		EXPECT_EQ(self, row.after.get_type() == Variant::NIL ? row.self : row.after);
	}

	// A null result pointer: the method runs, nothing is stored.
	Variant array = Array();
	Variant::CallError err;
	const Variant one = 1;
	const Variant *args[1] = { &one };
	array.call_ptr("push_back", args, 1, nullptr, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(Array(array).size(), 1);
	// Index 0 shows that the push above took effect although its result had nowhere to go.
	EXPECT_EQ(array.call("find", args, 1, err), Variant(0));
	EXPECT_EQ(array.call("missing", args, 1, err).get_type(), Variant::NIL); // a failed call returns NIL
}

// Covers arguments declared as int, whether they are an index, a size or a stored value. A refusal
// must leave both the value and the result slot as they were.
TEST(ValueMethods, AFloatNoIntHoldsIsRefusedForAnIntArgument) {
	// Wrapped, 1e20 and 2^32 were 0 and 2^32 + 3 was 3: an index or a count
	// the script never gave. A float an int holds is still truncated.
	using CE = Variant::CallError;
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	struct Row {
		Variant self;
		const char *method;
		std::vector<Variant> args;
		CE::Error error;
		int argument; // of the refused one
		Variant after = Variant(); // NIL: the value is unchanged
		// The default suits refused calls, which store nothing. Rows for successful calls on
		// methods without a result give Variant() instead, since there the slot is overwritten
		// with NIL.
		Variant result = "untouched";
	};
	// 4294967299.0 is 2^32 + 3 and 2147483648.0 is one more than the largest 32-bit int, so both
	// are refused. Floats in range lose their fraction: resize(2.7) keeps two elements, set(1.9,
	// 9) writes index 1, and substr(1.5, 2.5) acts as substr(1, 2) and gives "el".
	const Row rows[] = {
		{ array_of({ 1, 2, 3 }), "resize", { 1e20 }, CE::CALL_ERROR_BAD_ARGUMENT, 0 },
		{ array_of({ 1, 2, 3 }), "resize", { 4294967299.0 }, CE::CALL_ERROR_BAD_ARGUMENT, 0 },
		{ array_of({ 1, 2, 3 }), "resize", { nan }, CE::CALL_ERROR_BAD_ARGUMENT, 0 },
		{ array_of({ 1, 2, 3 }), "resize", { -inf }, CE::CALL_ERROR_BAD_ARGUMENT, 0 },
		{ array_of({ 1, 2, 3 }), "resize", { 2.7 }, CE::CALL_OK, 0, array_of({ 1, 2 }), Variant() },
		{ array_of({ 1, 2, 3 }), "remove", { -1e20 }, CE::CALL_ERROR_BAD_ARGUMENT, 0 },
		{ array_of({ 1, 2, 3 }), "insert", { 4294967296.0, 9 }, CE::CALL_ERROR_BAD_ARGUMENT, 0 },
		{ array_of({ 7, 8, 7 }), "find", { 7, 2147483648.0 }, CE::CALL_ERROR_BAD_ARGUMENT, 1 },
		{ pool_of<int>({ 1, 2, 3 }), "resize", { 4294967299.0 }, CE::CALL_ERROR_BAD_ARGUMENT, 0 },
		{ pool_of<uint8_t>({ 1, 2, 3 }), "resize", { inf }, CE::CALL_ERROR_BAD_ARGUMENT, 0 },
		{ pool_of<int>({ 1, 2, 3 }), "set", { 4294967296.0, 9 }, CE::CALL_ERROR_BAD_ARGUMENT, 0 },
		{ pool_of<int>({ 1, 2, 3 }), "set", { 1.9, 9 }, CE::CALL_OK, 0, pool_of<int>({ 1, 9, 3 }), Variant() },
		{ pool_of<int>({ 1, 2, 3 }), "push_back", { nan }, CE::CALL_ERROR_BAD_ARGUMENT, 0 },
		{ pool_of<String>({ "a" }), "remove", { 1e20 }, CE::CALL_ERROR_BAD_ARGUMENT, 0 },
		{ "hello", "substr", { 0, 1e20 }, CE::CALL_ERROR_BAD_ARGUMENT, 1 },
		{ "hello", "substr", { 1.5, 2.5 }, CE::CALL_OK, 0, Variant(), "el" },
		// The count is checked first: too few stays too few.
		{ "hello", "substr", { 1e20 }, CE::CALL_ERROR_TOO_FEW_ARGUMENTS, 2 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::string(row.method) + " on " + text(row.self) + " (" + text(Variant::get_type_name(row.self.get_type())) + ")");
		Variant self = row.self;
		Variant::CallError err;
		EXPECT_EQ(call_on(self, row.method, row.args, err), row.result);
		EXPECT_EQ(err.error, row.error);
		// `err` gets no marker value in this test, so the field is compared just for failed calls.
		// Here it is a zero-based index for a bad argument, but the required count for too few.
		if (row.error != CE::CALL_OK) {
			EXPECT_EQ(err.argument, row.argument);
		}
		if (row.error == CE::CALL_ERROR_BAD_ARGUMENT) {
			EXPECT_EQ(err.expected, Variant::INT);
		}
		EXPECT_EQ(self, row.after.get_type() == Variant::NIL ? row.self : row.after);
	}
}

// The same steps run on both kinds of array: take a second Variant from the first, push through
// the first, then look at the second.
TEST(ValueMethods, InPlaceMethodsChangeTheValueAndWhatSharesIt) {
	const Variant one = 1;
	const Variant *args[1] = { &one };
	Variant::CallError err;

	Variant unshared = Array();
	// Must be taken before the push; it is the second holder that makes the write copy.
	Variant earlier = unshared;
	unshared.call_ptr("push_back", args, 1, nullptr, err);
	EXPECT_EQ(Array(unshared).size(), 1);
	EXPECT_EQ(Array(earlier).size(), 0); // copied on the write

	// `true` makes the array shared, so the push below is seen through both Variants and no copy
	// is split off.
	Variant shared = Array(true);
	Variant sharing = shared;
	shared.call_ptr("push_back", args, 1, nullptr, err);
	EXPECT_EQ(Array(sharing).size(), 1);
}

// Built-in values answer from the method table of their type, objects from the instance they point
// to. The test goes through the first group, then the second, including an object that has been
// deleted.
TEST(ValueMethods, QueriesDescribeTheTableAndObjectsFollowTheirInstance) {
	Variant string = "text";
	EXPECT_TRUE(string.has_method("length"));
	EXPECT_FALSE(Variant(5).has_method("length"));

	bool has_return = true;
	EXPECT_EQ(Variant::get_method_return_type(Variant::ARRAY, "size", &has_return), Variant::INT);
	EXPECT_TRUE(has_return);
	EXPECT_EQ(Variant::get_method_return_type(Variant::ARRAY, "push_back", &has_return), Variant::NIL);
	EXPECT_FALSE(has_return);
	// The push_back query left this false. Setting it to true again is what lets the check below
	// tell "not written" from "written as false".
	has_return = true;
	EXPECT_EQ(Variant::get_method_return_type(Variant::ARRAY, "missing", &has_return), Variant::NIL);
	EXPECT_TRUE(has_return); // untouched
	EXPECT_EQ(Variant::get_method_default_arguments(Variant::STRING, "strip_edges").size(), 2);
	// Names and types are listed in call order: index 0 is `what`, index 1 is `from`.
	EXPECT_EQ(Variant::get_method_argument_names(Variant::STRING, "find")[1], "from");
	EXPECT_EQ(Variant::get_method_argument_types(Variant::STRING, "find")[0], Variant::STRING);
	EXPECT_EQ(Variant::get_method_argument_types(Variant::STRING, "missing").size(), 0);

	List<MethodInfo> methods;
	Variant(Array()).get_method_list(&methods);
	// Without this flag the loop would pass silently if find were absent from the list.
	bool saw_find = false;
	for (List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
		if (E->get().name != "find")
			continue;
		saw_find = true;
		EXPECT_EQ(E->get().arguments.size(), 2);
		EXPECT_EQ(E->get().arguments.front()->get().name, "what");
		EXPECT_EQ(E->get().arguments.front()->get().usage, (uint32_t)PROPERTY_USAGE_DEFAULT);
		// An assertion that stops the test, because the next line indexes element 0. Two arguments
		// with one default means the default belongs to the last one, `from`.
		ASSERT_EQ(E->get().default_arguments.size(), 1);
		EXPECT_EQ(E->get().default_arguments[0], Variant(0));
		EXPECT_EQ(E->get().return_value.type, Variant::INT);
		EXPECT_EQ(E->get().flags, (uint32_t)METHOD_FLAG_NORMAL);
	}
	EXPECT_TRUE(saw_find);

	BindProbe *probe = memnew(BindProbe);
	Variant object = probe;
	// The list still holds the array's methods, and the check for an empty list below would fail
	// on them.
	methods.clear();
	object.get_method_list(&methods);
	Variant(5).get_method_list(&methods);
	EXPECT_TRUE(methods.empty()); // the value lists nothing, whatever its object has
	EXPECT_TRUE(object.has_method("three"));
	EXPECT_FALSE(object.has_method("length"));
	Variant::CallError err;
	const Variant a = 1, b = 2, c = 3;
	const Variant *args[3] = { &a, &b, &c };
	// The arguments 1, 2 and 3 come back as the digits of 123, so a lost or swapped argument would
	// change the result.
	EXPECT_EQ(object.call("three", args, 3, err), Variant(123));
	// The probe is freed by hand while `object` still refers to it. From here on the Variant must
	// notice that its instance is gone: has_method says no, and a call gives the same error as a
	// null object.
	memdelete(probe);
	EXPECT_FALSE(object.has_method("three"));
	object.call("three", args, 3, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_NULL_INSTANCE);
}

// Visual-script nodes pass a type read from a saved file.
TEST(ValueMethods, MetadataQueriesReportATypeOutsideTheTypes) {
	// One below the first type, the first value past the last one, and one far outside.
	for (int t : { -1, (int)Variant::VARIANT_MAX, 1000 }) {
		SCOPED_TRACE(t);
		Variant::Type type = Variant::Type(t);
		// Made anew for each type, so the count of four below covers this pass alone.
		ReportCapture capture;
		bool has_return = true;
		EXPECT_EQ(Variant::get_method_return_type(type, "length", &has_return), Variant::NIL);
		EXPECT_TRUE(has_return); // untouched, as for an absent name
		EXPECT_EQ(Variant::get_method_default_arguments(type, "find").size(), 0);
		EXPECT_EQ(Variant::get_method_argument_types(type, "find").size(), 0);
		EXPECT_EQ(Variant::get_method_argument_names(type, "find").size(), 0);
		// Stops the test on a different count, since the loop below indexes four reports.
		ASSERT_EQ(capture.count(), 4u);
		// In the order of the four calls above; moving one of those calls means moving its name
		// here too.
		const char *functions[] = { "get_method_return_type", "get_method_default_arguments", "get_method_argument_types", "get_method_argument_names" };
		for (int i = 0; i < 4; i++) {
			EXPECT_EQ(capture.reports[i].error, "Index p_type out of size (VARIANT_MAX).");
			EXPECT_EQ(capture.reports[i].function, functions[i]);
			EXPECT_EQ(capture.reports[i].file, "core/variant_call.cpp");
		}
	}
	// The last type still answers.
	EXPECT_EQ(Variant::get_method_argument_names(Variant::STRING, "find").size(), 2);
}

// Arguments pass as pointers, defaults as pointers into the table and results
// by value: a call on a String allocates nothing.
TEST(ValueMethods, CallsAllocateNothing) {
	// The text has 38 characters and "real" starts at index 27, the two results expected below.
	Variant self = "a text long enough to be a real buffer";
	const Variant what = "real";
	const Variant *args[1] = { &what };
	// Built before the probe starts, so that creating the names is not counted as part of the
	// calls.
	StringName length = "length", find = "find";
	Variant ret;
	Variant::CallError err;
	{
		// What is counted runs from here to the closing brace. Keep setup above this block.
		PoolProbe::Session probe;
		self.call_ptr(length, nullptr, 0, &ret, err);
		EXPECT_EQ(ret, Variant(38));
		self.call_ptr(find, args, 1, &ret, err); // from takes its default
		EXPECT_EQ(ret, Variant(27));
		EXPECT_TRUE(probe->alloc_sizes.empty());
		EXPECT_TRUE(probe->realloc_sizes.empty());
		EXPECT_EQ(probe->frees, 0);
	}
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
}

// Shows that an empty table leads to an ordinary "method not found" and an empty list.
TEST(VariantCall, WithoutTablesNoValueHasMethods) {
	// This changes state shared by the whole process. The tables have to be filled again before
	// the test ends, or later tests would find no methods; for the same reason nothing in between
	// should be an ASSERT, which would return early.
	unregister_variant_methods(); // the core's registration filled them
	Variant string = "text";
	Variant::CallError err;
	EXPECT_EQ(string.call("length", nullptr, 0, err).get_type(), Variant::NIL);
	EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND);
	EXPECT_FALSE(string.has_method("length"));
	List<MethodInfo> methods;
	string.get_method_list(&methods);
	EXPECT_TRUE(methods.empty());
	register_variant_methods();
	EXPECT_TRUE(string.has_method("length"));
}

// The convenience call takes its values directly and has no error parameter, so a failure can be
// seen only in the reports.
TEST(ValueMethods, TheConvenienceCallStopsAtTheFirstNilAndReportsFailures) {
	BindProbe *probe = memnew(BindProbe);
	Variant object = probe;
	// The NIL in second place ends the list, so the 3 is dropped as well. The probe fills the two
	// absent arguments with 0, giving 1, 0, 0 and the result 100.
	EXPECT_EQ(object.call("three", 1, Variant(), 3), Variant(100)); // only 1 passed
	EXPECT_EQ(probe->got, std::vector<Variant>({ 1, 0, 0 }));
	EXPECT_EQ(object.call("three", Variant(), 5), Variant(0)); // none passed

	struct Row {
		Variant::CallError::Error error;
		std::vector<std::string> reports;
	};
	// Too few arguments produces no report, just like success. The bad argument is numbered from 0
	// in this text, while get_call_error_text counts from 1.
	const Row rows[] = {
		{ Variant::CallError::CALL_ERROR_BAD_ARGUMENT, { "Invalid type for argument #0, expected 'String'." } },
		{ Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS, { "Too many arguments for method 'answered'" } },
		{ Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND, { "Invalid method 'answered' for type 'Object'." } },
		{ Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, {} },
		{ Variant::CallError::CALL_OK, {} },
	};
	for (const Row &row : rows) {
		// Set before the call below, which is when the instance reads it.
		AnswersWith::error = row.error;
		probe->set_script_instance(memnew(AnswersWith));
		ReportCapture capture;
		object.call("answered", 1);
		EXPECT_EQ(capture.texts(), row.reports);
		// Rows that expect no report have no last one to look at.
		if (!capture.empty()) {
			EXPECT_EQ(capture.last().function, "call");
			EXPECT_EQ(capture.last().file, "core/variant_call.cpp");
		}
	}

	ReportCapture capture;
	EXPECT_EQ(Variant(7).call("missing").get_type(), Variant::NIL);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Invalid method 'missing' for type 'int'." }));
	capture.clear();
	Variant((Object *)nullptr).call("missing"); // a null instance is not reported
	EXPECT_TRUE(capture.empty());
	memdelete(probe);
}

// Each row fills the error by hand and compares the text built from it; no method is called.
TEST(VariantCall, ErrorTextsNameTheClassTheScriptFileAndTheReason) {
	Object *node = memnew(Object);
	// An int and a String, so the texts for a bad argument can name the type that was really
	// passed.
	const Variant a = 5, b = "x";
	const Variant *args[2] = { &a, &b };
	Variant::CallError ce;

	struct Row {
		Variant::CallError::Error error;
		int argument;
		Variant::Type expected;
		int argcount;
		const char *text;
	};
	// `argument` is a zero-based index for a bad argument and the expected count for too few or
	// too many. Index 1 with VECTOR2 expected finds "x" and reads "argument 2 from String to
	// Vector2". Index 5 lies beyond the two arguments given, so the type is reported as Nil and
	// the pointer array must not be read there.
	const Row rows[] = {
		{ Variant::CallError::CALL_OK, 0, Variant::NIL, 0, "Call OK" },
		{ Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND, 0, Variant::NIL, 0, "'Object::jump': Method not found." },
		// Numbered from 1 here.
		{ Variant::CallError::CALL_ERROR_BAD_ARGUMENT, 0, Variant::STRING, 2, "'Object::jump': Cannot convert argument 1 from int to String." },
		{ Variant::CallError::CALL_ERROR_BAD_ARGUMENT, 1, Variant::VECTOR2, 2, "'Object::jump': Cannot convert argument 2 from String to Vector2." },
		{ Variant::CallError::CALL_ERROR_BAD_ARGUMENT, 5, Variant::INT, 2, "'Object::jump': Cannot convert argument 6 from Nil to int." }, // no such argument
		{ Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, 1, Variant::NIL, 0, "'Object::jump': Method expected 1 arguments, but called with 0." },
		{ Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS, 1, Variant::NIL, 2, "'Object::jump': Method expected 1 arguments, but called with 2." },
		{ Variant::CallError::CALL_ERROR_NULL_INSTANCE, 0, Variant::NIL, 0, "'Object::jump': Instance is null" },
	};
	for (const Row &row : rows) {
		ce.error = row.error;
		ce.argument = row.argument;
		ce.expected = row.expected;
		EXPECT_EQ(text(Variant::get_call_error_text(node, "jump", args, row.argcount, ce)), row.text);
	}
	ce.error = Variant::CallError::CALL_OK;
	// A successful call needs neither object nor arguments to be described, so null is accepted
	// for both here.
	EXPECT_EQ(text(Variant::get_call_error_text(nullptr, "jump", nullptr, 0, ce)), "Call OK");

	// A script stored in its own file names it; a built-in sub-resource does not.
	Ref<StubScript> script;
	script.instance();
	script->set_path("res://player.kx");
	node->set_script(script.get_ref_ptr());
	ce.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
	ce.argument = 1;
	EXPECT_EQ(text(Variant::get_call_error_text(node, "jump", args, 0, ce)), "'Object(player.kx)::jump': Method expected 1 arguments, but called with 0.");
	// The script stays attached and just its path changes. The "::" marks a resource stored inside
	// another file, so the name in brackets disappears from the text.
	script->set_path("res://level.tscn::3");
	EXPECT_EQ(text(Variant::get_call_error_text(node, "jump", args, 0, ce)), "'Object::jump': Method expected 1 arguments, but called with 0.");
	memdelete(node);
}

// Values are taken up to the first NIL. A format that asks for more than it was given yields an
// empty string and one report.
TEST(VariantCall, VformatPassesTheLeadingValues) {
	EXPECT_EQ(text(vformat("%s and %d", "one", 2)), "one and 2");
	EXPECT_EQ(text(vformat("plain")), "plain");
	ReportCapture capture;
	// The second %s has no value, so the whole result is empty and not "one and " with a gap.
	EXPECT_EQ(text(vformat("%s and %s", "one")), "");
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' error ' is true. returned: String()" }));
	capture.clear();
	EXPECT_EQ(text(vformat("%s", Variant(), "dropped")), ""); // the NIL ends the list
	EXPECT_EQ(capture.count(), 1u);

	// Starts as a String so that the NIL below can only come from the call; the earlier content
	// does not survive it.
	Variant value = "kept";
	Variant::construct_from_string("Vector2(1, 2)", value);
	EXPECT_EQ(value.get_type(), Variant::NIL);
}

// The expected texts show the details that keep types apart: a whole float keeps its ".0", a
// string is quoted with inner quotes escaped, and elements of an array follow the same rules, so
// "two" is quoted inside the list while 1 stays bare.
TEST(VariantCall, ConstructStringIsTheTextFormOfTheValue) {
	Array list;
	list.push_back(1);
	list.push_back("two");
	const struct {
		Variant value;
		const char *text;
	} rows[] = {
		{ Variant(), "null" },
		{ Variant(1234567.0), "1234567.0" },
		{ Variant(Vector2(1, 2.5)), "Vector2( 1, 2.5 )" },
		{ Variant("say \"hi\""), "\"say \\\"hi\\\"\"" },
		{ Variant(list), "[ 1, \"two\" ]" },
	};
	for (const auto &row : rows)
		EXPECT_EQ(text(row.value.get_construct_string()), row.text) << row.text;
}
