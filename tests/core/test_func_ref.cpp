// FuncRef: calls through an id that may outlive its target, the arguments and
// result passed through unchanged, the target's life left alone, and the
// script-facing bindings.
#include <gtest/gtest.h>

#include "core/func_ref.h"
#include "core/method_bind.h"
#include "tests/core/call_probe.h"
#include "tests/support/report_capture.h"

namespace {

// Checks calls made through a FuncRef to probe objects whose results and log entries are known.
// Each test sets an instance and a function name, then calls either through call_func, which turns
// a list of values into the pointer array that FuncRef takes, or by name as scripts do.
// CountedTarget reports its own destruction, which shows whether a FuncRef adds to a target's
// reference count.
class CountedTarget : public Reference {
	OBJ_TYPE(CountedTarget, Reference);

public:
	// Must point at a live bool before the last reference goes, because the destructor writes
	// through it without a check.
	bool *deleted = nullptr;
	~CountedTarget() { *deleted = true; }
};

Variant call_func(FuncRef *p_ref, std::vector<Variant> p_args, Variant::CallError &r_error) {
	std::vector<const Variant *> ptrs;
	// The pointers refer to p_args, the by-value copy, so they hold for the length of this call
	// only.
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	return p_ref->call_func(ptrs.data(), int(ptrs.size()), r_error);
}

} // namespace

TEST(FuncRef, CallsTheNamedMethodWithItsArgumentsInOrder) {
	Ref<FuncRef> ref = memnew(FuncRef);
	CallProbe *target = memnew(CallProbe("t"));
	ref->set_instance(target);
	ref->set_function("record");
	call_log.clear();
	Variant::CallError ce;
	// In these tests record answers with the number of its arguments: 3 here, 0 for none and 2 for
	// two.
	EXPECT_EQ(call_func(ref.ptr(), { 1, "two", 3.5 }, ce), Variant(3));
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(call_log, std::vector<std::string>({ "t.record(1, two, 3.5)" }));

	// The target's own call decides the outcome.
	ref->set_function("missing");
	EXPECT_EQ(call_func(ref.ptr(), { 1 }, ce), Variant());
	EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND);
	memdelete(target);
}

TEST(FuncRef, WithoutALiveTargetAnswersNullInstanceSilently) {
	ReportCapture capture;
	Ref<FuncRef> ref = memnew(FuncRef);
	Variant::CallError ce;
	EXPECT_EQ(call_func(ref.ptr(), {}, ce), Variant());
	EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_NULL_INSTANCE);

	CallProbe *target = memnew(CallProbe("t"));
	ref->set_instance(target);
	ref->set_function("record");
	memdelete(target);
	// The first call left CALL_ERROR_NULL_INSTANCE in ce; without the reset the next check could
	// pass on that old value.
	ce = Variant::CallError();
	EXPECT_EQ(call_func(ref.ptr(), { 1 }, ce), Variant());
	EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_NULL_INSTANCE);
	EXPECT_TRUE(capture.empty());
}

TEST(FuncRef, DoesNotKeepACountedTargetAlive) {
	bool deleted = false;
	Ref<FuncRef> ref = memnew(FuncRef);
	{
		Ref<CountedTarget> target = memnew(CountedTarget);
		target->deleted = &deleted;
		ref->set_instance(target.ptr());
		ref->set_function("get_type");
	}
	// The closed block dropped the only Ref, so deletion here means the FuncRef held no count.
	EXPECT_TRUE(deleted);
	Variant::CallError ce;
	call_func(ref.ptr(), {}, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_NULL_INSTANCE);
}

TEST(FuncRef, NullInstanceIsRefusedAndKeepsThePreviousTarget) {
	Ref<FuncRef> ref = memnew(FuncRef);
	CallProbe *target = memnew(CallProbe("t"));
	ref->set_instance(target);
	ref->set_function("record");
	ReportCapture capture;
	ref->set_instance(nullptr);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Parameter ' p_obj ' is null." }));
	Variant::CallError ce;
	// 0 is record's answer to an empty list, so the first target was called.
	EXPECT_EQ(call_func(ref.ptr(), {}, ce), Variant(0));
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	memdelete(target);
}

TEST(FuncRef, ScriptsReachItByName) {
	// Keeps the object alive while the raw pointer below is used.
	Ref<FuncRef> hold = memnew(FuncRef);
	Object *ref = hold.ptr();
	MethodBind *bind = ObjectTypeDB::get_method("FuncRef", "call_func");
	ASSERT_NE(bind, nullptr);
	EXPECT_TRUE(bind->is_vararg());
	EXPECT_EQ(bind->get_argument_count(), 0);
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("FuncRef"), StringName("Reference"));

	CallProbe *target = memnew(CallProbe("t"));
	call_log.clear();
	ref->call("set_instance", target);
	ref->call("set_function", "record");
	EXPECT_EQ(ref->call("call_func", 7, 8), Variant(2));
	EXPECT_EQ(call_log, std::vector<std::string>({ "t.record(7, 8)" }));
	memdelete(target);
}
