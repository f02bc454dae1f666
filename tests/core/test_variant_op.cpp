// Variant operators: one table of (operator, left, right, valid, result)
// rows over every defined family and the undefined pairs around them, the
// truth values, the operator names and their range checks, and a randomized
// check of INT arithmetic against a model of 32-bit wrapping.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/variant.h"
#include "tests/core/variant_test_helpers.h"
#include "tests/support/report_capture.h"

namespace {

// A result that must be left as it was.
struct Unchanged {};

// A row in a table has either five items, ending in valid and result, or four, ending in the
// Unchanged tag. The tag selects the second constructor, which expects an invalid operation that
// leaves its result alone.
struct Row {
	Variant::Operator op;
	Variant a, b;
	bool valid;
	Variant result; // NIL with keep set: r_ret must stay as it was
	bool keep = false;

	// With valid false this form describes a failure that still writes a result, such as the text
	// "Division By Zero", or the INT 0 from adding two pools of different types.
	Row(Variant::Operator p_op, const Variant &p_a, const Variant &p_b, bool p_valid, const Variant &p_result)
	    : op(p_op), a(p_a), b(p_b), valid(p_valid), result(p_result) {}
	// Leaves result at NIL, which check_rows() does not read because keep is set.
	Row(Variant::Operator p_op, const Variant &p_a, const Variant &p_b, Unchanged)
	    : op(p_op), a(p_a), b(p_b), valid(false), keep(true) {}
};

// Runs each row through Variant::evaluate() and checks the validity flag, then the type and value
// of the result. It uses EXPECT, so one failing row does not hide those after it.
void check_rows(const std::vector<Row> &p_rows) {
	for (size_t i = 0; i < p_rows.size(); i++) {
		const Row &row = p_rows[i];
		// The index counts from 0 within the table passed in, which identifies a row when several
		// have the same operator and operand types.
		std::string what = "row " + std::to_string(i) + ": " + text(Variant::get_operator_name(row.op)) + " " + text(Variant::get_type_name(row.a.get_type())) + " " + text(row.a) + ", " + text(Variant::get_type_name(row.b.get_type())) + " " + text(row.b);
		// A text that no row expects as a result, so that a result left alone can be told from one
		// that was written.
		Variant ret = "untouched";
		// Starts as the opposite of what is expected, so an evaluate() that forgets to set the
		// flag fails the row.
		bool valid = !row.valid;
		Variant::evaluate(row.op, row.a, row.b, ret, valid);
		EXPECT_EQ(valid, row.valid) << what;
		if (row.keep) {
			EXPECT_EQ(text(ret), "untouched") << what;
			continue;
		}
		// The type is compared separately because equality crosses numeric types: 1 == 1.0 and
		// true == 1 both hold, so an addition that gave 3.0 instead of 3 would pass the value
		// check below.
		EXPECT_EQ(ret.get_type(), row.result.get_type()) << what << " gave " << text(ret);
		EXPECT_TRUE(ret == row.result) << what << " gave " << text(ret);
	}
}

const Unchanged undefined;

} // namespace

TEST(VariantOperators, Comparisons) {
	typedef Variant V;
	// Dictionaries compare by identity and not by content. This one equals itself through two
	// Variants, while two separate empty dictionaries in the table are unequal.
	Dictionary dict;
	Array shared = array_of({ 1 }, true);
	Object *obj = memnew(Object);
	Object *other = memnew(Object);
	// Objects are ordered by address and either allocation may come first, so the pair is sorted
	// here to give the ordering row a known answer.
	Object *low = obj < other ? obj : other;
	Object *high = obj < other ? other : obj;
	// Undefined and unequal are different outcomes. INT against STRING is undefined for both ==
	// and !=, while NIL, an array or a dictionary against a foreign type is a valid comparison
	// that gives false for ==. Array elements are matched more strictly than bare values: 1 == 1.0
	// holds, but the arrays { 1 } and { 1.0 } differ. Greater-than forms exchange their operands
	// and use the less-than forms, so they are defined just where the exchanged pair is.
	check_rows({
	        // equality, with NIL always defined
	        { V::OP_EQUAL, V(), V(), true, true },
	        { V::OP_EQUAL, V(), V((Object *)nullptr), true, true },
	        { V::OP_EQUAL, V((Object *)nullptr), V(), true, true },
	        { V::OP_EQUAL, V(), V(obj), true, false },
	        { V::OP_EQUAL, V(), V(0), true, false },
	        { V::OP_NOT_EQUAL, V(), V(0), true, true },
	        { V::OP_EQUAL, V(1), V(1.0), true, true },
	        { V::OP_EQUAL, V(true), V(1), true, true },
	        { V::OP_EQUAL, V(true), V(2.0), true, false },
	        { V::OP_EQUAL, V(1), V("1"), undefined },
	        { V::OP_NOT_EQUAL, V(1), V("1"), undefined },
	        { V::OP_EQUAL, V("a"), V("a"), true, true },
	        { V::OP_EQUAL, V("a/b"), V(NodePath("a/b")), true, true },
	        { V::OP_EQUAL, V(NodePath("a/b")), V("a/b"), true, true },
	        { V::OP_EQUAL, V(NodePath("a")), V(NodePath("b")), true, false },
	        { V::OP_EQUAL, V(Vector2(1, 2)), V(Vector2(1, 2)), true, true },
	        { V::OP_EQUAL, V(Vector2(0, 0)), V(Vector2(-0.0f, 0)), true, true },
	        { V::OP_EQUAL, V(Rect2(1, 2, 3, 4)), V(Rect2(1, 2, 3, 5)), true, false },
	        { V::OP_EQUAL, V(Plane(1, 0, 0, 1)), V(Plane(1, 0, 0, 1)), true, true },
	        { V::OP_EQUAL, V(Color()), V(Color(0, 0, 0, 0)), true, false },
	        { V::OP_EQUAL, V(Transform()), V(Transform()), true, true },
	        { V::OP_EQUAL, V(Transform()), V(Matrix3()), undefined },
	        { V::OP_EQUAL, V(obj), V(obj), true, true },
	        { V::OP_EQUAL, V(obj), V(other), true, false },
	        { V::OP_EQUAL, V(obj), V(1), undefined },
	        { V::OP_EQUAL, V(Dictionary()), V(Dictionary()), true, false },
	        { V::OP_EQUAL, V(dict), V(dict), true, true },
	        { V::OP_EQUAL, V(dict), V(1), true, false },
	        { V::OP_EQUAL, V(array_of({ 1 })), V(array_of({ 1 })), true, true },
	        { V::OP_EQUAL, V(array_of({ 1 })), V(array_of({ 1.0 })), true, false },
	        { V::OP_EQUAL, V(array_of({ 1 })), V(array_of({ 1, 2 })), true, false },
	        { V::OP_EQUAL, V(array_of({ 1 })), V(1), true, false },
	        { V::OP_NOT_EQUAL, V(array_of({ 1 })), V(1), true, true },
	        { V::OP_EQUAL, V(shared), V(shared), true, true },
	        { V::OP_EQUAL, V(pool_of<int>({ 1, 2 })), V(pool_of<int>({ 1, 2 })), true, true },
	        { V::OP_EQUAL, V(pool_of<int>({ 1, 2 })), V(pool_of<int>({ 1, 3 })), true, false },
	        { V::OP_EQUAL, V(pool_of<int>({ 1 })), V(pool_of<real_t>({ 1 })), undefined },
	        { V::OP_EQUAL, V(pool_of<Vector2>({ Vector2(1, 2) })), V(pool_of<Vector2>({ Vector2(1, 3) })), true, false },
	        { V::OP_EQUAL, V(pool_of<String>({ "a" })), V(pool_of<String>({ "a" })), true, true },
	        { V::OP_EQUAL, V(pool_of<int>({ 1 })), V(1), undefined },

	        // ordering
	        { V::OP_LESS, V(1), V(2.5), true, true },
	        { V::OP_LESS, V(false), V(true), true, true },
	        { V::OP_LESS, V(true), V(false), true, false },
	        { V::OP_LESS, V(-1), V(true), true, true },
	        { V::OP_LESS, V("a"), V("b"), true, true },
	        { V::OP_LESS, V("a"), V(NodePath("b")), true, true },
	        { V::OP_LESS, V(NodePath("a")), V("b"), undefined },
	        { V::OP_LESS, V(Vector2(1, 5)), V(Vector2(2, 0)), true, true },
	        { V::OP_LESS, V(Vector2(1, 1)), V(Vector2(1, 2)), true, true },
	        { V::OP_LESS, V(Vector2(1, 2)), V(Vector2(1, 2)), true, false },
	        { V::OP_LESS, V(Vector3(1, 2, 3)), V(Vector3(1, 2, 4)), true, true },
	        { V::OP_LESS, V(Vector3(1, 2, 3)), V(Vector3(1, 2, 3)), true, false },
	        { V::OP_LESS, V(low), V(high), true, true },
	        { V::OP_LESS, V(array_of({ 2 })), V(array_of({ 1 })), true, true },
	        { V::OP_LESS, V(array_of({ 1 })), V(array_of({ 2 })), true, false },
	        { V::OP_LESS, V(Array()), V(array_of({ 1 })), true, false },
	        { V::OP_LESS, V(array_of({ 1, 2 })), V(array_of({ 1 })), true, false },
	        { V::OP_LESS, V(array_of({ 1 })), V(array_of({ 1 })), true, true },
	        { V::OP_LESS, V(array_of({ 1 })), V(1), true, false },
	        { V::OP_LESS, V(pool_of<int>({ 1, 2 })), V(pool_of<int>({ 1, 3 })), true, true },
	        { V::OP_LESS, V(pool_of<int>({ 1, 3 })), V(pool_of<int>({ 1, 2 })), true, true },
	        { V::OP_LESS, V(pool_of<int>({ 1 })), V(pool_of<int>({ 1, 2 })), true, true },
	        { V::OP_LESS, V(pool_of<int>({ 1, 2 })), V(pool_of<int>({ 1 })), true, false },
	        { V::OP_LESS, V(pool_of<int>({ 1, 2 })), V(pool_of<int>({ 1, 2 })), true, false },
	        { V::OP_LESS, V(Rect2()), V(Rect2()), undefined },
	        { V::OP_LESS, V(), V(), undefined },
	        { V::OP_LESS, V(Color()), V(Color()), undefined },
	        { V::OP_LESS, V(dict), V(dict), undefined },
	        { V::OP_LESS_EQUAL, V(2), V(2.0), true, true },
	        { V::OP_LESS_EQUAL, V("b"), V("b"), true, true },
	        { V::OP_LESS_EQUAL, V(Vector2(1, 2)), V(Vector2(1, 2)), true, true },
	        { V::OP_LESS_EQUAL, V(Vector2(2, 0)), V(Vector2(1, 5)), true, false },
	        { V::OP_LESS_EQUAL, V(Vector3(1, 2, 3)), V(Vector3(1, 2, 3)), true, true },
	        { V::OP_LESS_EQUAL, V(Vector3(1, 3, 0)), V(Vector3(1, 2, 9)), true, false },
	        { V::OP_LESS_EQUAL, V(obj), V(obj), true, true },
	        { V::OP_LESS_EQUAL, V(array_of({ 1 })), V(array_of({ 1 })), undefined },
	        { V::OP_LESS_EQUAL, V(pool_of<int>({ 1 })), V(pool_of<int>({ 1 })), undefined },
	        { V::OP_GREATER, V(2), V(1), true, true },
	        { V::OP_GREATER, V(1), V(2), true, false },
	        { V::OP_GREATER, V(array_of({ 1 })), V(array_of({ 2 })), true, true },
	        { V::OP_GREATER, V(Rect2()), V(Rect2()), undefined },
	        { V::OP_GREATER_EQUAL, V(2.0), V(2), true, true },
	        { V::OP_GREATER_EQUAL, V("a"), V("b"), true, false },
	        { V::OP_GREATER_EQUAL, V("a"), V(NodePath("b")), undefined }, // the path is on the left once exchanged
	});
	// The rows, and the Variants in them that point to the objects, were destroyed at the end of
	// the check_rows() statement.
	memdelete(obj);
	memdelete(other);
}

TEST(VariantOperators, Arithmetic) {
	typedef Variant V;
	Matrix32 m32;
	// Starts from the identity and sets the translation, so the point (1, 1) maps to (11, 21).
	m32.elements[2] = Vector2(10, 20);
	// A pure translation: applied to (1, 1, 1) it gives (2, 3, 4), and combined with itself it
	// moves by (2, 4, 6).
	Transform tr(Matrix3(), Vector3(1, 2, 3));
	// A quarter turn about z has components that are not exact in floating point. The rows using
	// it compute their expected value with the same Quat functions, so they check that the
	// operator reaches those functions, with no rounding difference to allow for.
	Quat turn(Vector3(0, 0, 1), Math_PI / 2);
	Array shared = array_of({ 1 }, true);
	// INT results wrap at 32 bits: INT_MAX + 1 is INT_MIN, and 65536 * 65536 is 2^32, which leaves
	// 0. Division truncates toward zero and the remainder takes the sign of the left operand, so
	// -7 gives -3 and -1 for the divisor 2. A zero INT divisor is invalid and puts a message in
	// the result, whereas a REAL on either side makes it a floating-point division that gives
	// infinity. Operand order and exact type matter too: Vector2 * BOOL is defined and BOOL *
	// Vector2 is not, and Quat scales by REAL but not by INT.
	check_rows({
	        // addition
	        { V::OP_ADD, V(1), V(2), true, 3 },
	        { V::OP_ADD, V(true), V(true), true, 2 },
	        { V::OP_ADD, V(1), V(0.5), true, 1.5 },
	        { V::OP_ADD, V(0.5), V(true), true, 1.5 },
	        { V::OP_ADD, V(INT_MAX), V(1), true, INT_MIN },
	        { V::OP_ADD, V("a"), V("b"), true, "ab" },
	        { V::OP_ADD, V("a:"), V(NodePath("b/c")), true, "a:b/c" },
	        { V::OP_ADD, V(NodePath("b")), V("a"), undefined },
	        { V::OP_ADD, V("a"), V(1), undefined },
	        { V::OP_ADD, V(Vector2(1, 2)), V(Vector2(3, 4)), true, Vector2(4, 6) },
	        { V::OP_ADD, V(Vector3(1, 2, 3)), V(Vector3(1, 1, 1)), true, Vector3(2, 3, 4) },
	        { V::OP_ADD, V(Quat(1, 2, 3, 4)), V(Quat(1, 1, 1, 1)), true, Quat(2, 3, 4, 5) },
	        { V::OP_ADD, V(Color()), V(Color()), undefined },
	        { V::OP_ADD, V(), V(), undefined },
	        { V::OP_ADD, V(array_of({ 1 })), V(array_of({ "x", 2 })), true, array_of({ 1, "x", 2 }) },
	        { V::OP_ADD, V(array_of({ 1 })), V(1), undefined },
	        { V::OP_ADD, V(pool_of<int>({ 1 })), V(pool_of<int>({ 2, 3 })), true, pool_of<int>({ 1, 2, 3 }) },
	        { V::OP_ADD, V(pool_of<uint8_t>({ 1 })), V(pool_of<int>({ 2 })), false, 0 },
	        { V::OP_ADD, V(pool_of<int>({ 1 })), V(5), false, 0 },
	        // subtraction
	        { V::OP_SUBTRACT, V(1), V(2), true, -1 },
	        { V::OP_SUBTRACT, V(INT_MIN), V(1), true, INT_MAX },
	        { V::OP_SUBTRACT, V(1.5), V(1), true, 0.5 },
	        { V::OP_SUBTRACT, V(Vector2(1, 2)), V(Vector2(1, 1)), true, Vector2(0, 1) },
	        { V::OP_SUBTRACT, V(Quat(1, 1, 1, 1)), V(Quat(1, 1, 1, 1)), true, Quat(0, 0, 0, 0) },
	        { V::OP_SUBTRACT, V("ab"), V("b"), undefined },
	        { V::OP_SUBTRACT, V(array_of({ 1 })), V(array_of({ 1 })), undefined },
	        // multiplication
	        { V::OP_MULTIPLY, V(6), V(7), true, 42 },
	        { V::OP_MULTIPLY, V(true), V(true), true, 1 },
	        { V::OP_MULTIPLY, V(true), V(2.5), true, 2.5 },
	        { V::OP_MULTIPLY, V(65536), V(65536), true, 0 },
	        { V::OP_MULTIPLY, V(INT_MIN), V(-1), true, INT_MIN },
	        { V::OP_MULTIPLY, V(2), V(Vector2(1, 2)), true, Vector2(2, 4) },
	        { V::OP_MULTIPLY, V(Vector2(1, 2)), V(2), true, Vector2(2, 4) },
	        { V::OP_MULTIPLY, V(Vector2(1, 2)), V(true), true, Vector2(1, 2) },
	        { V::OP_MULTIPLY, V(true), V(Vector2(1, 2)), undefined },
	        { V::OP_MULTIPLY, V(0.5), V(Vector3(2, 4, 6)), true, Vector3(1, 2, 3) },
	        { V::OP_MULTIPLY, V(Vector3(1, 2, 3)), V(Vector3(2, 2, 2)), true, Vector3(2, 4, 6) },
	        { V::OP_MULTIPLY, V(Vector2(1, 2)), V(Vector2(3, 4)), true, Vector2(3, 8) },
	        { V::OP_MULTIPLY, V(m32), V(Vector2(1, 1)), true, Vector2(11, 21) },
	        { V::OP_MULTIPLY, V(m32), V(m32), true, m32 * m32 },
	        { V::OP_MULTIPLY, V(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9)), V(Vector3(1, 0, 0)), true, Vector3(1, 4, 7) },
	        { V::OP_MULTIPLY, V(Matrix3()), V(Matrix3(2, 0, 0, 0, 2, 0, 0, 0, 2)), true, Matrix3(2, 0, 0, 0, 2, 0, 0, 0, 2) },
	        { V::OP_MULTIPLY, V(tr), V(Vector3(1, 1, 1)), true, Vector3(2, 3, 4) },
	        { V::OP_MULTIPLY, V(tr), V(tr), true, Transform(Matrix3(), Vector3(2, 4, 6)) },
	        { V::OP_MULTIPLY, V(turn), V(Vector3(1, 0, 0)), true, turn.xform(Vector3(1, 0, 0)) },
	        { V::OP_MULTIPLY, V(turn), V(turn), true, turn * turn },
	        { V::OP_MULTIPLY, V(Quat(1, 2, 3, 4)), V(0.5), true, Quat(0.5, 1, 1.5, 2) },
	        { V::OP_MULTIPLY, V(Quat(1, 2, 3, 4)), V(2), undefined },
	        { V::OP_MULTIPLY, V("a"), V(3), undefined },
	        { V::OP_MULTIPLY, V(Color()), V(2.0), undefined },
	        // division
	        { V::OP_DIVIDE, V(7), V(2), true, 3 },
	        { V::OP_DIVIDE, V(-7), V(2), true, -3 },
	        { V::OP_DIVIDE, V(7.0), V(2), true, 3.5 },
	        { V::OP_DIVIDE, V(1), V(2.0), true, 0.5 },
	        { V::OP_DIVIDE, V(5), V(0), false, "Division By Zero" },
	        { V::OP_DIVIDE, V(true), V(0), false, "Division By Zero" },
	        { V::OP_DIVIDE, V(5), V(false), false, "Division By False" },
	        { V::OP_DIVIDE, V(true), V(false), false, "Division By False" },
	        { V::OP_DIVIDE, V(5), V(true), true, 5 },
	        { V::OP_DIVIDE, V(true), V(true), true, 1 },
	        { V::OP_DIVIDE, V(5.0), V(0), true, INFINITY },
	        { V::OP_DIVIDE, V(5), V(0.0), true, INFINITY },
	        { V::OP_DIVIDE, V(INT_MIN), V(-1), true, INT_MIN },
	        { V::OP_DIVIDE, V(Vector2(4, 6)), V(2), true, Vector2(2, 3) },
	        { V::OP_DIVIDE, V(Vector2(4, 6)), V(Vector2(2, 3)), true, Vector2(2, 2) },
	        { V::OP_DIVIDE, V(Vector3(4, 6, 8)), V(2.0), true, Vector3(2, 3, 4) },
	        { V::OP_DIVIDE, V(Quat(2, 4, 6, 8)), V(2.0), true, Quat(1, 2, 3, 4) },
	        { V::OP_DIVIDE, V(Quat(2, 4, 6, 8)), V(2), undefined },
	        { V::OP_DIVIDE, V(2), V(Vector2(1, 1)), undefined },
	        // remainder
	        { V::OP_MODULO, V(7), V(2), true, 1 },
	        { V::OP_MODULO, V(-7), V(2), true, -1 },
	        { V::OP_MODULO, V(7), V(-2), true, 1 },
	        { V::OP_MODULO, V(5), V(0), false, "Division By Zero" },
	        { V::OP_MODULO, V(INT_MIN), V(-1), true, 0 },
	        { V::OP_MODULO, V(true), V(1), undefined },
	        { V::OP_MODULO, V("%d"), V(3), true, "3" },
	        { V::OP_MODULO, V("%s and %s"), V(array_of({ "a", 2 })), true, "a and 2" },
	        { V::OP_MODULO, V("%s"), V(array_of({ "a" }, true)), true, "a" },
	        { V::OP_MODULO, V("%d %d"), V(3), false, "not enough arguments for format string" },
	        { V::OP_MODULO, V("%d"), V("x"), false, "a number is required" },
	        { V::OP_MODULO, V("none"), V(3), false, "not all arguments converted during string formatting" },
	        { V::OP_MODULO, V("%s"), V(), true, "" },
	        { V::OP_MODULO, V(7.5), V(2), undefined },
	        // unary operators ignore the right operand
	        { V::OP_NEGATE, V(true), V(), true, -1 },
	        { V::OP_NEGATE, V(false), V(), true, 0 },
	        { V::OP_NEGATE, V(5), V("ignored"), true, -5 },
	        { V::OP_NEGATE, V(INT_MIN), V(), true, INT_MIN },
	        { V::OP_NEGATE, V(2.5), V(), true, -2.5 },
	        { V::OP_NEGATE, V(Vector2(1, -2)), V(), true, Vector2(-1, 2) },
	        { V::OP_NEGATE, V(Vector3(1, 2, 3)), V(), true, Vector3(-1, -2, -3) },
	        { V::OP_NEGATE, V(Plane(1, 0, 0, 2)), V(), true, Plane(-1, 0, 0, -2) },
	        { V::OP_NEGATE, V(Quat(1, 2, 3, 4)), V(), true, Quat(-1, -2, -3, -4) },
	        { V::OP_NEGATE, V("a"), V(), undefined },
	        { V::OP_POSITIVE, V(true), V(), true, true },
	        { V::OP_POSITIVE, V(-3), V(), true, -3 },
	        { V::OP_POSITIVE, V(Plane(1, 0, 0, 2)), V(), true, Plane(1, 0, 0, 2) },
	        { V::OP_POSITIVE, V(Color()), V(), undefined },
	        { V::OP_BIT_NEGATE, V(5), V(), true, -6 },
	        { V::OP_BIT_NEGATE, V(true), V(), undefined },
	        // text
	        { V::OP_STRING_CONCAT, V("a"), V(5), true, "a5" },
	        { V::OP_STRING_CONCAT, V(), V(), true, "" },
	        { V::OP_STRING_CONCAT, V(Vector2(1, 2)), V(true), true, "(1, 2)True" },
	        // bitwise
	        { V::OP_SHIFT_LEFT, V(1), V(33), true, 2 },
	        { V::OP_SHIFT_LEFT, V(1), V(-1), true, INT_MIN },
	        { V::OP_SHIFT_LEFT, V(-1), V(4), true, -16 },
	        { V::OP_SHIFT_RIGHT, V(-8), V(1), true, -4 },
	        { V::OP_SHIFT_RIGHT, V(-1), V(31), true, -1 },
	        { V::OP_SHIFT_RIGHT, V(INT_MIN), V(31), true, -1 },
	        { V::OP_SHIFT_RIGHT, V(INT_MAX), V(30), true, 1 },
	        { V::OP_BIT_AND, V(12), V(10), true, 8 },
	        { V::OP_BIT_OR, V(12), V(10), true, 14 },
	        { V::OP_BIT_XOR, V(12), V(10), true, 6 },
	        { V::OP_BIT_AND, V(true), V(1), undefined },
	        { V::OP_SHIFT_LEFT, V(1.0), V(1), undefined },
	});
}

// Needs its own test because check_rows() compares arrays by content and would not notice a lost
// sharing flag.
TEST(VariantOperators, ArrayConcatenationKeepsSharing) {
	bool valid;
	Variant sum;
	// Only the right operand is shared, which is enough to make the sum shared.
	Variant::evaluate(Variant::OP_ADD, Variant(array_of({ 1 })), Variant(array_of({ 2 }, true)), sum, valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(sum.is_shared());
	// The same result variable still holds the shared sum from above, so this also shows that the
	// flag is not carried over from the old value.
	Variant::evaluate(Variant::OP_ADD, Variant(array_of({ 1 })), Variant(array_of({ 2 })), sum, valid);
	EXPECT_FALSE(sum.is_shared());

	// The result may be one of the operands.
	Variant acc = 1;
	// The left operand and the result are one variable, so evaluate() has to finish reading 1
	// before it stores 3.
	Variant::evaluate(Variant::OP_ADD, acc, Variant(2), acc, valid);
	EXPECT_EQ((int)acc, 3);
	Variant text_acc = "a";
	// Here both operands and the result are the same variable. Clearing the result before joining
	// the texts would give an empty text instead of "aa".
	Variant::evaluate(Variant::OP_STRING_CONCAT, text_acc, text_acc, text_acc, valid);
	EXPECT_EQ(text(text_acc), "aa");
}

TEST(VariantOperators, Logic) {
	typedef Variant V;
	// Text and paths count as true when they are not empty, so "0" is true. A side without a truth
	// value, such as an array or a Vector2, makes the whole operation undefined and leaves the
	// result alone.
	check_rows({
	        { V::OP_AND, V(true), V(true), true, true },
	        { V::OP_AND, V("0"), V(1), true, true },
	        { V::OP_AND, V(0.0), V(true), true, false },
	        { V::OP_AND, V(true), V(Vector2()), undefined },
	        { V::OP_AND, V(Array()), V(true), undefined },
	        { V::OP_OR, V(0.0), V(), true, false },
	        { V::OP_OR, V(NodePath("a")), V(false), true, true },
	        { V::OP_OR, V(true), V(Dictionary()), undefined }, // both sides are examined
	        { V::OP_XOR, V(true), V(1), true, false },
	        { V::OP_XOR, V(""), V(1), true, true },
	        { V::OP_NOT, V(""), V(), true, true },
	        { V::OP_NOT, V(RID()), V(), true, true },
	        { V::OP_NOT, V(Array()), V(), undefined },
	});

	// Keeps the truth value apart from whether the type has one: 0 and an empty array both read as
	// false, but only 0 does so validly.
	struct TruthRow {
		const char *what;
		Variant value;
		bool truth, valid;
	};
	const TruthRow rows[] = {
		{ "nil", Variant(), false, true },
		{ "true", Variant(true), true, true },
		{ "0", Variant(0), false, true },
		{ "-1", Variant(-1), true, true },
		{ "0.0", Variant(0.0), false, true },
		{ "the text 0", Variant("0"), true, true },
		{ "empty text", Variant(""), false, true },
		{ "empty path", Variant(NodePath()), false, true },
		{ "path", Variant(NodePath("a")), true, true },
		{ "empty rid", Variant(RID()), false, true },
		{ "null object", Variant((Object *)nullptr), false, true },
		{ "empty array", Variant(Array()), false, false },
		{ "vector2", Variant(Vector2(1, 1)), false, false },
		{ "color", Variant(Color()), false, false },
		{ "dictionary", Variant(Dictionary()), false, false },
		{ "int array", Variant(pool_of<int>({ 1 })), false, false },
	};
	for (const TruthRow &row : rows) {
		// Seeded with the wrong answer, so booleanize() has to write the flag in each case.
		bool valid = !row.valid;
		EXPECT_EQ(row.value.booleanize(valid), row.truth) << row.what;
		EXPECT_EQ(valid, row.valid) << row.what;
		// The plain cast has no way to report validity, so a type without a truth value reads as
		// false, even an int array that holds an element.
		EXPECT_EQ((bool)row.value, row.truth) << row.what;
	}
}

TEST(VariantOperators, OperatorNumbersAndNames) {
	// Indexed by operator number, so the order here fixes the numbering of the enumeration as well
	// as the names.
	const char *names[] = { "==", "!=", "<", "<=", ">", ">=", "+", "-", "*", "/", "- (negation)", "+ (positive)", "%",
		"..", "<<", ">>", "&", "|", "^", "~", "and", "or", "xor", "not", "in" };
	// Fatal on purpose: the loop below runs up to OP_MAX and would read past the 25 names if the
	// enumeration grew without this list.
	ASSERT_EQ((int)Variant::OP_MAX, 25);
	// Fixed numbers in the middle and at the end of the enumeration, so that reordering it shows
	// up here as a plain number mismatch.
	EXPECT_EQ((int)Variant::OP_MODULO, 12);
	EXPECT_EQ((int)Variant::OP_IN, 24);
	for (int i = 0; i < Variant::OP_MAX; i++)
		EXPECT_EQ(text(Variant::get_operator_name((Variant::Operator)i)), names[i]) << i;

	// Created after the loop over the real operators, so the comparison below covers the reports
	// of the two calls outside the range.
	ReportCapture capture;
	EXPECT_EQ(text(Variant::get_operator_name(Variant::OP_MAX)), "");
	EXPECT_EQ(text(Variant::get_operator_name((Variant::Operator)-1)), "");
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Index p_op out of size (OP_MAX).", "Index p_op out of size (OP_MAX)." }));
}

TEST(VariantOperators, OperatorValuesOutsideTheEnumeration) {
	// The operator is kept as a plain int because these values have no enumerator, and is cast at
	// the call.
	struct Row {
		int op;
		std::vector<std::string> reports;
	};
	// OP_MAX itself produces a report, while values beyond it or below zero are refused silently.
	// All of them must clear the flag and leave the result alone.
	const Row rows[] = {
		{ Variant::OP_MAX, { "Method/Function Failed." } },
		{ Variant::OP_MAX + 1, {} },
		{ 1000, {} },
		{ -1, {} },
	};
	for (const Row &row : rows) {
		// A new capture for each row keeps the report from OP_MAX out of the rows that expect
		// none.
		ReportCapture capture;
		Variant ret = "untouched";
		bool valid = true;
		Variant::evaluate((Variant::Operator)row.op, Variant(1), Variant(2), ret, valid);
		EXPECT_FALSE(valid) << row.op;
		EXPECT_EQ(text(ret), "untouched") << row.op;
		EXPECT_EQ(capture.texts(), row.reports) << row.op;
	}
}

namespace {

// The reference model: exact 64-bit results reduced modulo 2^32 into the
// signed range, with floor and truncation written out.
int32_t wrap32(int64_t p_value) {
	// The % operator keeps the sign of its left side, so m lies strictly between -2^32 and 2^32.
	// Adding 2^32 to a negative m brings it to the unsigned range, and taking 2^32 from the upper
	// half makes it signed: 2147483648 becomes -2147483648, and -2147483649 becomes 2147483647.
	int64_t m = p_value % 4294967296LL;
	if (m < 0)
		m += 4294967296LL;
	if (m >= 2147483648LL)
		m -= 4294967296LL;
	return (int32_t)m;
}

// Integer division in C++ truncates toward zero, but a right shift of a negative number rounds
// down. The quotient is lowered by one when the division is inexact and the signs differ: -1 / 2
// is 0 and becomes -1, while -8 / 2 is exact and stays -4. The divisor must not be 0.
int64_t floor_div(int64_t p_a, int64_t p_b) {
	int64_t q = p_a / p_b;
	if ((p_a % p_b != 0) && ((p_a < 0) != (p_b < 0)))
		q--;
	return q;
}

// The expected outcome of one operation. The test uses is_bool to choose the type the result must
// have, and does not read value when valid is false.
struct ModelResult {
	bool valid;
	int64_t value; // for comparisons 0 or 1
	bool is_bool;
};

// Operands are 32-bit values widened to 64 bits, so no intermediate overflows: the largest
// magnitude, from a product or a left shift by 31, is at most 2^62. Each arithmetic result is
// computed exactly and then passed through wrap32().
ModelResult model(Variant::Operator p_op, int64_t a, int64_t b) {
	// Reduces the shift count to 0 to 31 for negative values as well, where % alone would give a
	// negative count: 33 becomes 1 and -1 becomes 31.
	int64_t count = ((b % 32) + 32) % 32;
	switch (p_op) {
		case Variant::OP_ADD: return { true, wrap32(a + b), false };
		case Variant::OP_SUBTRACT: return { true, wrap32(a - b), false };
		case Variant::OP_MULTIPLY: return { true, wrap32(a * b), false };
		// Zero is handled before the division, which C++ leaves undefined for it. INT_MIN / -1 is
		// 2147483648 here, which fits in 64 bits and wraps back to INT_MIN.
		case Variant::OP_DIVIDE: return b == 0 ? ModelResult{ false, 0, false } : ModelResult{ true, wrap32(a / b), false };
		case Variant::OP_MODULO: return b == 0 ? ModelResult{ false, 0, false } : ModelResult{ true, wrap32(a % b), false };
		case Variant::OP_NEGATE: return { true, wrap32(-a), false };
		// Multiplies by a power of two because shifting a negative value left is undefined before
		// C++20. With a = -1 and a count of 4 this gives -16.
		case Variant::OP_SHIFT_LEFT: return { true, wrap32(a * ((int64_t)1 << count)), false };
		// Division by 2^count, rounded down, spells out a sign-keeping shift: INT_MIN with a count
		// of 31 gives exactly -1.
		case Variant::OP_SHIFT_RIGHT: return { true, wrap32(floor_div(a, (int64_t)1 << count)), false };
		case Variant::OP_BIT_AND: return { true, wrap32(a & b), false };
		case Variant::OP_BIT_OR: return { true, wrap32(a | b), false };
		case Variant::OP_BIT_XOR: return { true, wrap32(a ^ b), false };
		// The two's complement identity for ~a, so the model does not use the operator it checks:
		// 5 gives -6.
		case Variant::OP_BIT_NEGATE: return { true, wrap32(-a - 1), false };
		case Variant::OP_EQUAL: return { true, a == b, true };
		case Variant::OP_NOT_EQUAL: return { true, a != b, true };
		case Variant::OP_LESS: return { true, a < b, true };
		case Variant::OP_LESS_EQUAL: return { true, a <= b, true };
		case Variant::OP_GREATER: return { true, a > b, true };
		case Variant::OP_GREATER_EQUAL: return { true, a >= b, true };
		// An operator added to the random test without a case here would be expected to be
		// invalid, and the test would stop at its first valid result.
		default: return { false, 0, false };
	}
}

} // namespace

TEST(VariantOperators, RandomIntArithmeticMatchesWrappingModel) {
	// Each of these needs a case in model(). The unary ones receive a right operand as well, which
	// both sides ignore.
	const Variant::Operator ops[] = { Variant::OP_ADD, Variant::OP_SUBTRACT, Variant::OP_MULTIPLY, Variant::OP_DIVIDE,
		Variant::OP_MODULO, Variant::OP_NEGATE, Variant::OP_SHIFT_LEFT, Variant::OP_SHIFT_RIGHT, Variant::OP_BIT_AND,
		Variant::OP_BIT_OR, Variant::OP_BIT_XOR, Variant::OP_BIT_NEGATE, Variant::OP_EQUAL, Variant::OP_NOT_EQUAL,
		Variant::OP_LESS, Variant::OP_LESS_EQUAL, Variant::OP_GREATER, Variant::OP_GREATER_EQUAL };
	// Values where results change character: zero divisors, shift counts on both sides of 32 and
	// -32, factors whose product passes 32 bits, and the ends of the int range. Uniform draws
	// alone would hardly ever produce a zero divisor or INT_MIN with -1.
	const int32_t edges[] = { 0, 1, -1, 2, -2, 31, 32, 33, -31, -32, 65535, 65536, INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1 };

	// The fixed seed makes a failure repeat on the next run with the same standard library.
	std::mt19937 rng(20240607);
	std::uniform_int_distribution<uint32_t> any;
	auto pick = [&]() -> int32_t {
		// About a quarter of the operands are edge values, a quarter are small numbers from -100
		// to 99, and the other half cover the full 32-bit range.
		switch (rng() % 4) {
			case 0: return edges[rng() % (sizeof(edges) / sizeof(edges[0]))];
			case 1: return (int32_t)(rng() % 200) - 100;
			default: return (int32_t)any(rng);
		}
	};

	for (int i = 0; i < 20000; i++) {
		// Each round draws the left operand, the right operand and then the operator from one
		// generator, so adding or moving a draw changes every case after it.
		int32_t a = pick();
		int32_t b = pick();
		Variant::Operator op = ops[rng() % (sizeof(ops) / sizeof(ops[0]))];
		ModelResult expected = model(op, a, b);

		Variant ret;
		bool valid;
		Variant::evaluate(op, Variant(a), Variant(b), ret, valid);
		// Fatal, since the code below relies on the two flags agreeing. The operator and both
		// operands in the message are enough to replay the case by hand.
		ASSERT_EQ(valid, expected.valid) << text(Variant::get_operator_name(op)) << " " << a << " " << b;
		// Among these operators, the model gives an invalid result just for division or remainder
		// by zero, and both operands are INT, so this one message is expected.
		if (!valid) {
			EXPECT_EQ(text(ret), "Division By Zero");
			continue;
		}
		// Checked before the value because the casts below convert between BOOL and INT and would
		// hide a comparison that returned 1 instead of true.
		ASSERT_EQ(ret.get_type(), expected.is_bool ? Variant::BOOL : Variant::INT);
		if (expected.is_bool)
			ASSERT_EQ((bool)ret, expected.value != 0) << text(Variant::get_operator_name(op)) << " " << a << " " << b;
		else
			ASSERT_EQ((int32_t)ret, (int32_t)expected.value) << text(Variant::get_operator_name(op)) << " " << a << " " << b;
	}
}
