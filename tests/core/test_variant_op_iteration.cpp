// Membership and iteration of values: a table of (container, value, found,
// defined) rows over every container type, the loop protocol over strings,
// arrays, pool arrays and dictionaries as a script's for loop drives it, and
// objects that iterate through script methods of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/image.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "core/variant.h"
#include "tests/core/script_stubs.h"
#include "tests/core/variant_test_helpers.h"
#include "tests/support/report_capture.h"

namespace {

/* What a script's for loop does: init once, then get, body, next. */
std::vector<Variant> loop(const Variant &p_container, bool &r_valid, Variant *r_last = nullptr) {
	std::vector<Variant> seen;
	Variant iter;
	bool more = p_container.iter_init(iter, r_valid);
	while (r_valid && more) {
		seen.push_back(p_container.iter_get(iter, r_valid));
		if (!r_valid)
			break;
		more = p_container.iter_next(iter, r_valid);
	}
	if (r_last)
		*r_last = iter;
	return seen;
}

/* A script that counts from 0 to limit - 1 and yields ten times the position;
 * it can also be told to refuse at once or to empty its argument. */
class CountingScript : public StubInstance {
public:
	int limit = 3;
	bool clear_box = false;

	using StubInstance::call;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		String name = p_method;
		if (name == "_iter_init" || name == "_iter_next") {
			EXPECT_EQ(p_argcount, 1);
			Array box = *p_args[0];
			if (clear_box) {
				box.clear();
				return true;
			}
			int next = name == "_iter_init" ? 0 : (int)box[0] + 1;
			box[0] = next; // seen by the caller: the Array is shared
			return next < limit;
		}
		if (name == "_iter_get")
			return (int)*p_args[0] * 10;
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		return Variant();
	}
};

} // namespace

TEST(VariantMembership, Table) {
	Dictionary dict;
	dict["k"] = 1;
	dict[2] = "two";
	Array with_nil;
	with_nil.push_back(Variant());
	Array nested = array_of({ array_of({ 1, 2 }) });

	struct Row {
		Variant container, value;
		bool found, valid;
	};
	const std::vector<Row> rows = {
		{ "hello", "ell", true, true },
		{ "hello", "hello!", false, true },
		{ "hello", 5, false, false },
		{ "", "x", false, true },
		{ dict, "k", true, true },
		{ dict, 2, true, true },
		{ dict, 2.0, false, true }, // keys are type-strict
		{ dict, "two", false, true },
		{ array_of({ 1.0 }), 1, true, true }, // numeric equality across types
		{ array_of({ 1 }), "1", false, true },
		{ array_of({ Vector2(1, 2), 3 }), 3, true, true }, // an undefined pair is only unequal
		{ with_nil, Variant(), true, true },
		{ nested, array_of({ 1, 2 }), true, true },
		{ Array(), 1, false, true },
		{ pool_of<uint8_t>({ 1, 44 }), 300, false, true }, // no wrap to a byte
		{ pool_of<uint8_t>({ 1, 44 }), 44.9, true, true },
		{ pool_of<uint8_t>({ 1, 44 }), "44", false, false },
		{ pool_of<int>({ 2, 3 }), 2.0, true, true },
		{ pool_of<int>({ 2, 3 }), "2", false, false },
		{ pool_of<int>({}), 2, false, true },
		{ pool_of<real_t>({ 0.1f }), 0.1, true, true }, // both sides as 32-bit floats
		{ pool_of<real_t>({ 2.0f }), 2, true, true },
		{ pool_of<real_t>({ 2.0f }), true, false, false },
		{ pool_of<String>({ "a", "b" }), "b", true, true },
		{ pool_of<String>({ "a", "b" }), 1, false, false },
		{ pool_of<Vector2>({ Vector2(1, 2) }), Vector2(1, 2), true, true },
		{ pool_of<Vector2>({ Vector2(1, 2) }), Vector3(1, 2, 0), false, false },
		{ pool_of<Vector3>({ Vector3(1, 2, 3) }), Vector3(1, 2, 3), true, true },
		{ pool_of<Vector3>({ Vector3(1, 2, 3) }), Vector3(1, 2, 4), false, true },
		{ pool_of<Color>({ Color(1, 0, 0, 0.5f) }), Color(1, 0, 0, 0.5f), true, true },
		{ pool_of<Color>({ Color(1, 0, 0, 0.5f) }), Color(1, 0, 0, 1), false, true },
		{ Vector2(1, 2), 1, false, false },
		{ 5, 5, false, false },
		{ Variant(), Variant(), false, false },
		{ NodePath("a/b"), "a", false, false },
	};
	for (size_t i = 0; i < rows.size(); i++) {
		const Row &row = rows[i];
		std::string what = "row " + std::to_string(i) + ": " + text(row.value) + " in " + text(Variant::get_type_name(row.container.get_type())) + " " + text(row.container);
		bool valid = !row.valid;
		EXPECT_EQ(row.container.in(row.value, &valid), row.found) << what;
		EXPECT_EQ(valid, row.valid) << what;
		EXPECT_EQ(row.container.in(row.value), row.found) << what; // the flag is optional

		// The operator is the same test with the operands the other way round.
		Variant ret;
		valid = !row.valid;
		Variant::evaluate(Variant::OP_IN, row.value, row.container, ret, valid);
		EXPECT_EQ(valid, row.valid) << what;
		EXPECT_EQ(ret.get_type(), Variant::BOOL) << what;
		EXPECT_EQ((bool)ret, row.found) << what;
	}
}

TEST(VariantMembership, ObjectsAnswerThroughTheirProperties) {
	Object *obj = memnew(Object);
	CountingScript *script = memnew(CountingScript);
	script->values["speed"] = 0; // a readable property whose value is false
	obj->set_script_instance(script);
	Variant holder = obj;

	bool valid = false;
	EXPECT_TRUE(holder.in("speed", &valid));
	EXPECT_TRUE(valid);
	EXPECT_FALSE(holder.in("missing", &valid));
	EXPECT_TRUE(valid);
	// Other keys go to getvar, which a plain object refuses.
	EXPECT_FALSE(holder.in(7, &valid));
	EXPECT_TRUE(valid);

	memdelete(obj);
	valid = true;
	EXPECT_FALSE(holder.in("speed", &valid)); // holds no object now
	EXPECT_FALSE(valid);
}

TEST(VariantIteration, Sequences) {
	Dictionary dict;
	dict["b"] = 1;
	dict[3] = 2;
	dict["a"] = 3;
	Array keys = dict.keys();

	struct Row {
		Variant container;
		std::vector<Variant> elements;
	};
	const std::vector<Row> rows = {
		{ "abc", { "a", "b", "c" } },
		{ "", {} },
		{ array_of({ 1, "x", Variant() }), { 1, "x", Variant() } },
		{ Array(), {} },
		{ pool_of<uint8_t>({ 0, 255 }), { 0, 255 } },
		{ pool_of<int>({ -1, 7 }), { -1, 7 } },
		{ pool_of<real_t>({ 0.5f, 0.1f }), { 0.5, (double)0.1f } },
		{ pool_of<String>({ "p", "q" }), { "p", "q" } },
		{ pool_of<Vector2>({ Vector2(1, 2) }), { Vector2(1, 2) } },
		{ pool_of<Vector3>({ Vector3(1, 2, 3) }), { Vector3(1, 2, 3) } },
		{ pool_of<Color>({ Color(0, 0.5f, 1) }), { Color(0, 0.5f, 1) } },
		{ pool_of<Color>({}), {} },
		{ dict, { keys[0], keys[1], keys[2] } }, // the keys, in the dictionary's order
		{ Dictionary(), {} },
	};
	for (size_t i = 0; i < rows.size(); i++) {
		const Row &row = rows[i];
		std::string what = "row " + std::to_string(i) + ": " + text(Variant::get_type_name(row.container.get_type())) + " " + text(row.container);
		bool valid = false;
		std::vector<Variant> seen = loop(row.container, valid);
		EXPECT_TRUE(valid) << what;
		ASSERT_EQ(seen.size(), row.elements.size()) << what;
		for (size_t j = 0; j < seen.size(); j++) {
			EXPECT_EQ(seen[j].get_type(), row.elements[j].get_type()) << what << " element " << j;
			EXPECT_TRUE(seen[j] == row.elements[j]) << what << " element " << j << " is " << text(seen[j]);
		}
	}
}

TEST(VariantIteration, EndLeavesTheLastPosition) {
	Array a = array_of({ 1, 2, 3 });
	bool valid = false;
	Variant last;
	loop(a, valid, &last);
	EXPECT_EQ(last.get_type(), Variant::INT);
	EXPECT_EQ((int)last, 2);

	// A REAL position counts as its integer part; the largest int ends the loop.
	Variant iter = 0.7;
	EXPECT_TRUE(Variant(a).iter_next(iter, valid));
	EXPECT_EQ((int)iter, 1);
	iter = 2147483647;
	EXPECT_FALSE(Variant(a).iter_next(iter, valid));
	EXPECT_TRUE(valid);
	EXPECT_EQ((int)iter, 2147483647);
}

TEST(VariantIteration, PositionsOutsideTheSequence) {
	// A position no step gave (or one a shrinking body left behind) is not
	// read: the access fails quietly instead of leaving the sequence.
	const std::vector<Variant> containers = { "ab", array_of({ 1, 2 }), pool_of<uint8_t>({ 1, 2 }), pool_of<int>({ 1, 2 }), pool_of<real_t>({ 1, 2 }), pool_of<String>({ "a", "b" }), pool_of<Vector2>({ Vector2(), Vector2() }), pool_of<Vector3>({ Vector3(), Vector3() }), pool_of<Color>({ Color(), Color() }) };
	ReportCapture capture;
	for (const Variant &c : containers) {
		for (int position : { -1, 2, 1000000 }) {
			bool valid = true;
			Variant got = c.iter_get(position, valid);
			EXPECT_FALSE(valid) << text(Variant::get_type_name(c.get_type())) << " at " << position;
			EXPECT_EQ(got.get_type(), Variant::NIL);
		}
		bool valid = false;
		EXPECT_TRUE(c.iter_get(1, valid).get_type() != Variant::NIL);
		EXPECT_TRUE(valid);
	}
	EXPECT_TRUE(capture.empty());
}

TEST(VariantIteration, ContainerChangedByTheLoopBody) {
	// The size is read at every step: an array that shrinks ends the loop early.
	Array a(true); // shared, so the loop sees the body's changes
	for (int i = 1; i <= 4; i++)
		a.push_back(i);
	Variant container = a;
	Variant iter;
	bool valid = false;
	std::vector<int> seen;
	bool more = container.iter_init(iter, valid);
	while (more) {
		seen.push_back(container.iter_get(iter, valid));
		a.pop_back();
		more = container.iter_next(iter, valid);
	}
	EXPECT_EQ(seen, (std::vector<int>{ 1, 2 }));
}

TEST(VariantIteration, TypesWithoutElements) {
	const std::vector<Variant> values = { Variant(), true, 3, 2.5, Vector2(1, 2), Rect2(), Vector3(), Matrix32(), Plane(), Quat(), AABB(), Matrix3(), Transform(), Color(), Image(), NodePath("a"), RID(), InputEvent() };
	for (const Variant &v : values) {
		std::string what = text(Variant::get_type_name(v.get_type()));
		Variant iter = "untouched";
		bool valid = true;
		EXPECT_FALSE(v.iter_init(iter, valid)) << what;
		EXPECT_FALSE(valid) << what;
		valid = true;
		EXPECT_FALSE(v.iter_next(iter, valid)) << what;
		EXPECT_FALSE(valid) << what;
		valid = true;
		EXPECT_EQ(v.iter_get(iter, valid).get_type(), Variant::NIL) << what;
		EXPECT_FALSE(valid) << what;
		EXPECT_EQ(text(iter), "untouched") << what;
	}
}

TEST(VariantIteration, ScriptedObjects) {
	Object *obj = memnew(Object);
	CountingScript *script = memnew(CountingScript);
	obj->set_script_instance(script);
	Variant holder = obj;

	bool valid = false;
	std::vector<Variant> seen = loop(holder, valid);
	EXPECT_TRUE(valid);
	ASSERT_EQ(seen.size(), 3u);
	EXPECT_EQ((int)seen[0], 0);
	EXPECT_EQ((int)seen[1], 10);
	EXPECT_EQ((int)seen[2], 20);

	// The method's false return is the end, with the iteration defined.
	script->limit = 0;
	Variant iter;
	EXPECT_FALSE(holder.iter_init(iter, valid));
	EXPECT_TRUE(valid);
	EXPECT_EQ((int)iter, 0); // still what the method stored

	// An emptied argument Array fails the step.
	script->clear_box = true;
	iter = 5;
	EXPECT_FALSE(holder.iter_init(iter, valid));
	EXPECT_FALSE(valid);
	EXPECT_EQ((int)iter, 5);
	valid = true;
	EXPECT_FALSE(holder.iter_next(iter, valid));
	EXPECT_FALSE(valid);

	memdelete(obj);
}

TEST(VariantIteration, ObjectsWithoutTheMethodsOrWithoutAnObject) {
	ReportCapture capture;
	Object *obj = memnew(Object);
	Variant holder = obj;
	Variant iter;
	bool valid = true;
	EXPECT_FALSE(holder.iter_init(iter, valid));
	EXPECT_FALSE(valid);
	valid = true;
	EXPECT_FALSE(holder.iter_next(iter, valid));
	EXPECT_FALSE(valid);
	valid = true;
	EXPECT_EQ(holder.iter_get(iter, valid).get_type(), Variant::NIL);
	EXPECT_FALSE(valid);

	memdelete(obj);
	for (int step = 0; step < 3; step++) {
		valid = true;
		if (step == 0)
			EXPECT_FALSE(holder.iter_init(iter, valid));
		else if (step == 1)
			EXPECT_FALSE(holder.iter_next(iter, valid));
		else
			EXPECT_EQ(holder.iter_get(iter, valid).get_type(), Variant::NIL);
		EXPECT_FALSE(valid) << "step " << step;
	}
	EXPECT_TRUE(capture.empty()) << "iteration prints nothing";
}
