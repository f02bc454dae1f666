// Bindings: numbers unique across threads and consecutive on one; the
// fixed-arity binders' argument and result conversions; the debug-build check
// of the object a binding is called on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/global_constants.h"
#include "core/method_bind.h"
#include "tests/core/bind_probe.h"
#include "tests/support/report_capture.h"

namespace {
class NullBind : public MethodBind {
public:
	String get_instance_type() const override { return "Object"; }
	Variant call(Object *, const Variant **, int, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		return Variant();
	}
};
} // namespace

TEST(MethodBind, NumbersAreConsecutiveAndNeverShared) {
	// The core's registration made the first bindings of the process, Object's first.
	EXPECT_EQ(ObjectTypeDB::get_method("Object", "get_type")->get_method_id(), 0);
	NullBind *a = memnew(NullBind);
	NullBind *b = memnew(NullBind);
	EXPECT_EQ(b->get_method_id(), a->get_method_id() + 1);
	EXPECT_FALSE(a->is_vararg());

	// Classes registered late bind their methods on whatever thread makes the first instance.
	const int threads = 4, per_thread = 500;
	std::vector<std::vector<int>> ids(threads);
	std::vector<std::thread> workers;
	for (int t = 0; t < threads; t++) {
		workers.emplace_back([&ids, t] {
			for (int i = 0; i < per_thread; i++) {
				MethodBind *mb = memnew(NullBind);
				ids[t].push_back(mb->get_method_id());
				memdelete(mb);
			}
		});
	}
	for (std::thread &w : workers)
		w.join();
	std::vector<int> all;
	for (const std::vector<int> &v : ids)
		all.insert(all.end(), v.begin(), v.end());
	std::sort(all.begin(), all.end());
	ASSERT_EQ(all.size(), size_t(threads * per_thread));
	EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()); // no number twice
	EXPECT_EQ(all.front(), b->get_method_id() + 1);
	EXPECT_EQ(all.back(), b->get_method_id() + threads * per_thread);
	memdelete(a);
	memdelete(b);
}

namespace {
// One call of a bound method: the arguments given, what the method received,
// the result and the call error.
struct CallRow {
	const char *method;
	std::vector<Variant> args;
	std::vector<Variant> received;
	Variant result;
};

Variant call_bound(Object *p_object, const char *p_method, const std::vector<Variant> &p_args, Variant::CallError &r_error) {
	MethodBind *mb = ObjectTypeDB::get_method(p_object->get_type_name(), p_method);
	EXPECT_NE(mb, nullptr) << p_method;
	if (!mb)
		return Variant();
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	return mb->call(p_object, ptrs.data(), (int)ptrs.size(), r_error);
}
} // namespace

TEST(MethodBind, FixedArityCallsFillDefaultsIgnoreSurplusAndNeverFail) {
	BindProbe *probe = memnew(BindProbe);
	const std::vector<CallRow> rows = {
		{ "three", {}, { 0, 0, 0 }, 0 }, // missing arguments are NIL converted
		{ "three", { 1, 2, 3, 4, 5 }, { 1, 2, 3 }, 123 }, // surplus ignored
		{ "three", { 7 }, { 7, 0, 0 }, 700 },
		{ "three", { "4", 2.9, true }, { 4, 2, 1 }, 421 }, // every value converted
		{ "three", { Array(), Variant(), Dictionary() }, { 0, 0, 0 }, 0 },
		{ "three_defaults", { 5 }, { 5, 1, 2 }, 512 },
		{ "three_defaults", { 5, 6 }, { 5, 6, 2 }, 562 },
		{ "three_defaults", {}, { 0, 1, 2 }, 12 }, // the first has no default: NIL converted
		{ "nine", { 1, 2, 3, 4, 5, 6, 7, 8, 9 }, { 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 9 },
		{ "nine", { 1 }, { 1, 0, 0, 0, 0, 0, 0, 0, 0 }, 0 },
	};
	for (const CallRow &row : rows) {
		probe->got.clear();
		Variant::CallError err;
		err.argument = 77; // never written by a fixed-arity binding
		err.expected = Variant::COLOR;
		err.error = Variant::CallError::CALL_ERROR_NULL_INSTANCE;
		Variant result = call_bound(probe, row.method, row.args, err);
		SCOPED_TRACE(std::string(row.method) + " with " + std::to_string(row.args.size()) + " arguments");
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(err.argument, 77);
		EXPECT_EQ(err.expected, Variant::COLOR);
		EXPECT_EQ(probe->got, row.received);
		EXPECT_EQ(result, row.result);
	}
	memdelete(probe);
}

TEST(MethodBind, ResultsAndParametersConvertByKind) {
	BindProbe *probe = memnew(BindProbe);
	Variant::CallError err;

	EXPECT_EQ(call_bound(probe, "nothing", {}, err).get_type(), Variant::NIL); // void
	EXPECT_EQ(probe->calls, 1);
	EXPECT_EQ(call_bound(probe, "join", { "ab", 3 }, err), Variant("ababab"));
	EXPECT_EQ(call_bound(probe, "join", { "ab" }, err), Variant("abab"));
	EXPECT_EQ(call_bound(probe, "fail", {}, err), Variant((int)ERR_CANT_OPEN)); // an Error is an INT
	EXPECT_EQ(call_bound(probe, "get_mode", {}, err), Variant(0));
	EXPECT_EQ(call_bound(probe, "halve", { 3 }, err), Variant(1.5));
	EXPECT_EQ(call_bound(probe, "low_byte", { 300 }, err), Variant(44));
	Variant dict = Dictionary();
	EXPECT_EQ(call_bound(probe, "echo", { dict }, err), dict); // the value itself
	Variant tree = BSP_Tree();
	EXPECT_EQ(call_bound(probe, "tree_echo", { tree }, err).get_type(), tree.get_type());

	// An empty handle comes back as an OBJECT holding nothing, not NIL.
	Variant empty = call_bound(probe, "make_ref", { true }, err);
	EXPECT_EQ(empty.get_type(), Variant::OBJECT);
	EXPECT_EQ(empty.operator Object *(), nullptr);
	Variant made = call_bound(probe, "make_ref", { false }, err);
	ASSERT_NE(made.operator Object *(), nullptr);
	EXPECT_TRUE(made.operator Object *()->is_type("ProbeTarget"));
	EXPECT_EQ(Ref<ProbeTarget>(made)->reference_get_count(), 2); // the value's count and this handle's

	// A plain pointer result holds no count.
	uint32_t id;
	{
		Ref<ProbeTarget> target;
		target.instance();
		id = target->get_instance_ID();
		Variant plain = call_bound(probe, "plain", { target }, err);
		EXPECT_EQ(plain.operator Object *(), target.ptr());
		EXPECT_EQ(target->reference_get_count(), 1);
		probe->held = Ref<ProbeTarget>();
	}
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	memdelete(probe);
}

/* A float given for an int parameter (of any width, an enumeration's too)
 * that no int holds is refused before the method runs, naming the argument:
 * NaN, the infinities and a float past the 32-bit range, or past the 64-bit
 * one for a 64-bit parameter. Cut, it was another number (NaN 0, 2^32 + 1
 * 1). A float an int holds is cut toward zero as before. */
TEST(MethodBind, AFloatThatNoIntHoldsIsRefusedForAnIntParameter) {
	BindProbe *probe = memnew(BindProbe);
	const double nan = Math_NAN;
	const double inf = Math_INF;
	struct Refused {
		const char *method;
		std::vector<Variant> args;
		int argument;
	};
	const Refused refused[] = {
		{ "three", { 1, nan, 3 }, 1 },
		{ "three", { inf, 2, 3 }, 0 },
		{ "three", { 1, 2, -inf }, 2 },
		{ "three", { 2147483648.0 }, 0 },
		{ "three", { 1, -2147483649.0 }, 1 },
		{ "three", { 4294967297.0, nan }, 0 }, // the first refused is named
		{ "three_defaults", { 1e20 }, 0 },
		{ "join", { "ab", 4294967297.0 }, 1 },
		{ "low_byte", { 4294967297.0 }, 0 },
		{ "mask", { 4294967296.0 }, 0 },
		{ "mask", { -2147483649.0 }, 0 },
		{ "mask", { nan }, 0 },
		{ "set_mode", { nan }, 0 },
		{ "wide", { nan }, 0 },
		{ "wide", { -inf }, 0 },
		{ "wide", { 9223372036854775808.0 }, 0 },
		{ "wide", { -1e19 }, 0 },
	};
	for (const Refused &r : refused) {
		SCOPED_TRACE(std::string(r.method) + " " + std::to_string(r.argument));
		probe->got.clear();
		probe->calls = 0;
		probe->mode = BindProbe::MODE_ON;
		Variant::CallError err;
		ReportCapture capture;
		Variant result = call_bound(probe, r.method, r.args, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_BAD_ARGUMENT);
		EXPECT_EQ(err.argument, r.argument);
		EXPECT_EQ(err.expected, Variant::INT);
		EXPECT_EQ(result.get_type(), Variant::NIL);
		EXPECT_TRUE(probe->got.empty());
		EXPECT_EQ(probe->calls, 0);
		EXPECT_EQ(probe->mode, BindProbe::MODE_ON);
		EXPECT_TRUE(capture.empty()); // the caller reports the call error
	}

	Variant::CallError err;
	call_bound(probe, "nine", { 2147483647.9, -2147483648.9, -0.5, 0, 0, 0, 0, 0, 0 }, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(probe->got, std::vector<Variant>({ 2147483647, INT32_MIN, 0, 0, 0, 0, 0, 0, 0 }));
	EXPECT_EQ(call_bound(probe, "low_byte", { 300.5 }, err), Variant(44)); // wraps as the int does
	// An unsigned 32-bit int holds its high bits, and takes an int's as well.
	EXPECT_EQ(call_bound(probe, "mask", { 2147483648.0 }, err), Variant(2147483648.0));
	EXPECT_EQ(call_bound(probe, "mask", { 4294967295.5 }, err), Variant(4294967295.0));
	EXPECT_EQ(call_bound(probe, "mask", { -1.0 }, err), Variant(4294967295.0));
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(call_bound(probe, "halve", { nan }, err).get_type(), Variant::REAL); // a float parameter takes any
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(call_bound(probe, "wide", { 1099511627776.5 }, err), Variant(1099511627776.0)); // 2^40
	EXPECT_EQ(call_bound(probe, "wide", { -9223372036854775808.0 }, err), Variant(-9223372036854775808.0));
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	memdelete(probe);
}

/* An Array given for an int or a byte array parameter is converted element
 * by element, under the same rule: one float that no int holds refuses the
 * argument before the method runs, naming the array type. Cut, NaN was 0. */
TEST(MethodBind, AnArrayWithAFloatThatNoIntHoldsIsRefusedForAnIntArray) {
	BindProbe *probe = memnew(BindProbe);
	const double nan = Math_NAN;
	const struct {
		const char *method;
		std::vector<Variant> elements;
		Variant::Type expected;
	} refused[] = {
		{ "ints", { 1, nan }, Variant::INT_ARRAY },
		{ "ints", { 2147483648.0 }, Variant::INT_ARRAY },
		{ "ints", { -Math_INF, 2 }, Variant::INT_ARRAY },
		{ "bytes", { 1, 4294967297.0 }, Variant::RAW_ARRAY },
		{ "bytes", { nan }, Variant::RAW_ARRAY },
	};
	for (const auto &r : refused) {
		SCOPED_TRACE(r.method);
		Array elements;
		for (const Variant &v : r.elements)
			elements.push_back(v);
		probe->calls = 0;
		Variant::CallError err;
		ReportCapture capture;
		Variant result = call_bound(probe, r.method, { elements }, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_BAD_ARGUMENT);
		EXPECT_EQ(err.argument, 0);
		EXPECT_EQ(err.expected, r.expected);
		EXPECT_EQ(result.get_type(), Variant::NIL);
		EXPECT_EQ(probe->calls, 0);
		EXPECT_TRUE(capture.empty());
	}

	Array taken;
	taken.push_back(2.9);
	taken.push_back(-1.5);
	taken.push_back("3");
	Variant::CallError err;
	EXPECT_EQ(String(call_bound(probe, "ints", { taken }, err)), "[2, -1, 3]");
	EXPECT_EQ(String(call_bound(probe, "bytes", { taken }, err)), "[2, 255, 3]");
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	memdelete(probe);
}

TEST(MethodBind, HandlesAndPointersReceiveOnlyWhatTheirClassAccepts) {
	BindProbe *probe = memnew(BindProbe);
	BindProbeChild *child = memnew(BindProbeChild);
	Object *plain_object = memnew(Object);
	Ref<ProbeTarget> target;
	target.instance();
	Ref<ProbeOther> other;
	other.instance();
	Variant::CallError err;

	for (const char *method : { "take_ref", "take_ref_by_value" }) {
		SCOPED_TRACE(method);
		call_bound(probe, method, { target }, err);
		EXPECT_EQ(probe->held, target);
		call_bound(probe, method, { other }, err); // another class
		EXPECT_TRUE(probe->held.is_null());
		call_bound(probe, method, { target }, err);
		call_bound(probe, method, { Variant(target.ptr()) }, err); // no counted reference in the value
		EXPECT_TRUE(probe->held.is_null());
		call_bound(probe, method, { 5 }, err);
		EXPECT_TRUE(probe->held.is_null());
	}
	EXPECT_EQ(target->reference_get_count(), 1);

	call_bound(probe, "take_object", { Variant(plain_object) }, err);
	EXPECT_EQ(probe->pointer, plain_object);
	call_bound(probe, "take_object", { 5 }, err);
	EXPECT_EQ(probe->pointer, nullptr);
	call_bound(probe, "take_probe", { Variant(child) }, err); // a derived class is one
	EXPECT_EQ(probe->pointer, child);
	call_bound(probe, "take_probe", { Variant(plain_object) }, err);
	EXPECT_EQ(probe->pointer, nullptr);
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);

	// A virtual method reaches the object's override.
	EXPECT_EQ(call_bound(child, "which", {}, err), Variant("child"));
	EXPECT_EQ(call_bound(probe, "which", {}, err), Variant("probe"));

	memdelete(plain_object);
	memdelete(child);
	memdelete(probe);
}

TEST(MethodBind, AnEnumerationTakesAnyIntegerAndTheCalleeChecksItsRange) {
	BindProbe *probe = memnew(BindProbe);
	Variant::CallError err;
	call_bound(probe, "set_mode", { 1 }, err);
	EXPECT_EQ(probe->mode, BindProbe::MODE_ON);
	ReportCapture capture;
	call_bound(probe, "set_mode", { 7 }, err);
	call_bound(probe, "set_mode", { -1 }, err);
	EXPECT_EQ(capture.texts(), std::vector<std::string>(2, "Index p_mode out of size (MODE_MAX)."));
	EXPECT_EQ(probe->mode, BindProbe::MODE_ON);
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	memdelete(probe);
}

namespace {
// Methods taking the two plain enumerations of rectangles.
class SideProbe : public Object {
	OBJ_TYPE(SideProbe, Object);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("set_side", &SideProbe::set_side);
		ObjectTypeDB::bind_method("get_side", &SideProbe::get_side);
		ObjectTypeDB::bind_method("set_orientation", &SideProbe::set_orientation);
	}

public:
	Margin side = MARGIN_LEFT;
	Orientation orientation = HORIZONTAL;
	void set_side(Margin p_side) { side = p_side; }
	Margin get_side() const { return side; }
	void set_orientation(Orientation p_orientation) { orientation = p_orientation; }
};

int global_constant(const char *p_name) {
	for (int i = 0; i < GlobalConstants::get_global_constant_count(); i++) {
		if (std::string(GlobalConstants::get_global_constant_name(i)) == p_name)
			return GlobalConstants::get_global_constant_value(i);
	}
	ADD_FAILURE() << p_name << " is no global constant";
	return -1;
}
} // namespace

TEST(MethodBind, MarginAndOrientationConvertFromIntegers) {
	// Scripts pass the global constants, as INT (or anything int converts).
	SideProbe *probe = memnew(SideProbe);
	Variant::CallError err;
	const struct {
		const char *name;
		Margin side;
	} sides[] = { { "MARGIN_LEFT", MARGIN_LEFT }, { "MARGIN_TOP", MARGIN_TOP }, { "MARGIN_RIGHT", MARGIN_RIGHT }, { "MARGIN_BOTTOM", MARGIN_BOTTOM } };
	for (const auto &row : sides) {
		call_bound(probe, "set_side", { global_constant(row.name) }, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK) << row.name;
		EXPECT_EQ(probe->side, row.side) << row.name;
		EXPECT_EQ(call_bound(probe, "get_side", {}, err), Variant((int)row.side)) << row.name;
	}
	call_bound(probe, "set_side", { 1.9 }, err); // a real is truncated
	EXPECT_EQ(probe->side, MARGIN_TOP);
	call_bound(probe, "set_orientation", { global_constant("VERTICAL") }, err);
	EXPECT_EQ(probe->orientation, VERTICAL);
	call_bound(probe, "set_orientation", { "0" }, err); // a text takes to_int
	EXPECT_EQ(probe->orientation, HORIZONTAL);
	EXPECT_EQ(Variant(3).operator Margin(), MARGIN_BOTTOM);
	EXPECT_EQ(Variant(true).operator Orientation(), VERTICAL);
	memdelete(probe);
}

TEST(MethodBind, DirectCallsOnAnObjectOfAnotherClassAreRefusedInDebugBuilds) {
#ifdef METHOD_BIND_CHECKS_INSTANCE
	BindProbe *probe = memnew(BindProbe);
	Object *plain_object = memnew(Object);
	MethodBind *three = ObjectTypeDB::get_method("BindProbe", "three");
	ASSERT_NE(three, nullptr);
	const Variant one = 1;
	const Variant *args[1] = { &one };

	ReportCapture capture;
	Variant::CallError err;
	EXPECT_EQ(three->call(plain_object, args, 1, err).get_type(), Variant::NIL);
	EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Method 'three' of class 'BindProbe' called on an object of class 'Object'." }));
	EXPECT_EQ(capture.last().file, "core/method_bind.cpp");

	capture.clear();
	three->call(nullptr, args, 1, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_NULL_INSTANCE);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Method 'three' of class 'BindProbe' called on a null object." }));

	MethodBind *count_args = ObjectTypeDB::get_method("BindProbe", "count_args");
	capture.clear();
	count_args->call(plain_object, args, 1, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND);
	EXPECT_EQ(capture.count(), 1u);

	// The class's own objects, derived ones included, pass.
	capture.clear();
	BindProbeChild *child = memnew(BindProbeChild);
	EXPECT_EQ(three->call(child, args, 1, err), Variant(100));
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	EXPECT_TRUE(capture.empty());
	memdelete(child);
	memdelete(plain_object);
	memdelete(probe);
#else
	GTEST_SKIP() << "the instance check is made in debug builds only";
#endif
}
