/* The 25 operators of values, the truth value and the type-strict comparisons
 * built on them. evaluate dispatches on the operator, then on the left type,
 * then tests the right type; an undefined pair only clears r_valid and leaves
 * r_ret alone. Results are built before r_ret is written, so r_ret may be an
 * operand. 32-bit integer arithmetic wraps and is done in unsigned types:
 * nothing here relies on signed overflow or on shifting negative numbers.
 * Membership, iteration, interpolation, access and property lists have their
 * own files beside this one. */
#include "core/variant.h"

#include <cstring>

#include "core/container_walk.h"
#include "core/core_string_names.h"
#include "core/image.h"
#include "core/math/real_to_int.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "core/variant_operators.h"

// Both are per thread, so a deep comparison in one thread neither counts towards nor trips the
// limit of another.
thread_local int _VariantRecursionGuard::depth = 0;
thread_local bool _VariantRecursionGuard::tripped = false;

// Array comparisons create one guard per nesting level and must test ok before descending.
// Equality and ordering share the same depth, since either may be entered from the other's caller.
// The depth is raised even when the guard refuses.
_VariantRecursionGuard::_VariantRecursionGuard() {
	++depth;
	// The test of tripped keeps the message to one print. While the flag stays set, each new guard
	// in this thread refuses too, so the comparison unwinds instead of descending again through
	// the remaining elements of each level.
	if (!tripped && depth > MAX_DEPTH) {
		tripped = true;
		ERR_PRINT("Max recursion depth reached: a container holds itself.");
	}
	ok = !tripped;
}

// Indexed directly by the operator's number, so the entries must stand in the order of
// Variant::Operator. An operator added there needs its text at the same place here; with an entry
// too few, the last slot would be a null pointer.
static const char *const _op_names[Variant::OP_MAX] = {
	"==",
	"!=",
	"<",
	"<=",
	">",
	">=",
	"+",
	"-",
	"*",
	"/",
	"- (negation)",
	"+ (positive)",
	"%",
	"..",
	"<<",
	">>",
	"&",
	"|",
	"^",
	"~",
	"and",
	"or",
	"xor",
	"not",
	"in",
};

String Variant::get_operator_name(Operator p_op) {
	// OP_MAX itself is out of range as well, and gets the empty text.
	ERR_FAIL_INDEX_V(p_op, OP_MAX, "");
	return _op_names[p_op];
}

// Only these types have a truth value. For the others, such as vectors and containers, even an
// empty array, r_valid is cleared, and the logical operators in evaluate then give up.
bool Variant::booleanize(bool &r_valid) const {
	r_valid = true;
	switch (type) {
		case NIL:
			return false;
		case BOOL:
			return _data._bool;
		case INT:
			return _data._int != 0;
		case REAL:
			// NaN compares unequal to 0 and therefore counts as true.
			return _data._real != 0;
		case STRING:
			return !_get<String>()->empty();
		case NODE_PATH:
			return !_get<NodePath>()->is_empty();
		case _RID:
			return _get<RID>()->get_id() != 0;
		case OBJECT:
			// An object that is no longer alive is false, in line with equal, where it equals NIL.
			return _get_live_object() != nullptr;
		default:
			r_valid = false;
			return false;
	}
}

/* Wrapping 32-bit arithmetic. */
static _FORCE_INLINE_ int32_t _wrap_add(int32_t p_a, int32_t p_b) {
	// 2147483647 + 1 gives -2147483648. The same sum in signed ints would be undefined behaviour.
	return (int32_t)((uint32_t)p_a + (uint32_t)p_b);
}
static _FORCE_INLINE_ int32_t _wrap_sub(int32_t p_a, int32_t p_b) {
	return (int32_t)((uint32_t)p_a - (uint32_t)p_b);
}
static _FORCE_INLINE_ int32_t _wrap_mul(int32_t p_a, int32_t p_b) {
	return (int32_t)((uint32_t)p_a * (uint32_t)p_b);
}
static _FORCE_INLINE_ int32_t _wrap_neg(int32_t p_a) {
	// INT_MIN has no positive counterpart in 32 bits and comes back unchanged.
	return (int32_t)(0u - (uint32_t)p_a);
}
/* Truncating division; the one quotient that does not fit, INT_MIN / -1,
 * wraps to INT_MIN. The divisor is not 0. */
static _FORCE_INLINE_ int32_t _wrap_div(int32_t p_a, int32_t p_b) {
	// Dividing by -1 is the same as negating, so the case that would overflow never reaches the
	// division below. Other quotients drop the fraction: -7 / 2 is -3.
	if (unlikely(p_b == -1))
		return _wrap_neg(p_a);
	return p_a / p_b;
}
/* The remainder with the sign of the dividend; INT_MIN % -1 is 0. */
static _FORCE_INLINE_ int32_t _wrap_mod(int32_t p_a, int32_t p_b) {
	// Any integer leaves remainder 0 with -1, so the early answer is right for every dividend and
	// also avoids INT_MIN % -1, which is undefined in C++. Elsewhere -7 % 3 is -1.
	if (unlikely(p_b == -1))
		return 0;
	return p_a % p_b;
}
static _FORCE_INLINE_ int32_t _shift_left(int32_t p_a, int32_t p_b) {
	// Only the low five bits of the count are used, because a shift by 32 or more is undefined: a
	// count of 33 shifts by 1, and a count of -1 shifts by 31.
	return (int32_t)((uint32_t)p_a << ((uint32_t)p_b & 31));
}
/* Arithmetic: the sign bit is copied. */
static _FORCE_INLINE_ int32_t _shift_right(int32_t p_a, int32_t p_b) {
	uint32_t count = (uint32_t)p_b & 31;
	// A negative value is complemented, shifted as a non-negative number and complemented back.
	// For -8 >> 1: ~-8 is 7, 7 >> 1 is 3, and ~3 is -4.
	return p_a < 0 ? ~(int32_t)((uint32_t)~p_a >> count) : (int32_t)((uint32_t)p_a >> count);
}

// The last label has no colon, so that a use reads "POOL_CASES:" like an ordinary case. A new pool
// type must be added both here and in _pool_dispatch.
#define POOL_CASES               \
	case Variant::RAW_ARRAY:     \
	case Variant::INT_ARRAY:     \
	case Variant::REAL_ARRAY:    \
	case Variant::STRING_ARRAY:  \
	case Variant::VECTOR2_ARRAY: \
	case Variant::VECTOR3_ARRAY: \
	case Variant::COLOR_ARRAY

/* The pool-array rows, by element type; both operands are of one pool type. */
template <template <class> class Op, class R>
static R _pool_dispatch(const Variant &p_a, const Variant &p_b) {
	switch (p_a.get_type()) {
		case Variant::RAW_ARRAY:
			return Op<uint8_t>::apply(p_a, p_b);
		case Variant::INT_ARRAY:
			return Op<int>::apply(p_a, p_b);
		case Variant::REAL_ARRAY:
			return Op<real_t>::apply(p_a, p_b);
		case Variant::STRING_ARRAY:
			return Op<String>::apply(p_a, p_b);
		case Variant::VECTOR2_ARRAY:
			return Op<Vector2>::apply(p_a, p_b);
		case Variant::VECTOR3_ARRAY:
			return Op<Vector3>::apply(p_a, p_b);
		// Stands for COLOR_ARRAY. Any other type arriving here would be read as colours, so
		// callers enter only from POOL_CASES and after checking that both types agree.
		default:
			return Op<Color>::apply(p_a, p_b);
	}
}

// A function template cannot be passed as a template template argument, so each pool operation is
// wrapped in a struct with a static apply.
template <class T>
struct PoolEqual {
	static bool apply(const Variant &p_a, const Variant &p_b) { return VariantOperators::pool_equal<T>(p_a, p_b); }
};
template <class T>
struct PoolLess {
	static bool apply(const Variant &p_a, const Variant &p_b) { return VariantOperators::pool_less<T>(p_a, p_b); }
};
template <class T>
struct PoolAdd {
	static Variant apply(const Variant &p_a, const Variant &p_b) { return VariantOperators::pool_add<T>(p_a, p_b); }
};

/* Two arrays of the same size, held elsewhere too, in a walk that keeps
 * what it learns: the pair is compared once. */
static bool _equal_kept(const Array &p_a, const Array &p_b, ContainerWalk &p_walk) {
	// The addresses of the first elements serve as the identity of the two arrays. Neither array
	// may be empty, as there would be no element 0; equal tests the length before calling.
	const void *a = &p_a[0];
	const void *b = &p_b[0];
	if (const bool *known = p_walk.known_equal(a, b))
		return *known;
	// Stops at the first difference. Both outcomes are stored below, so a pair found different is
	// not walked again either.
	bool same = true;
	for (int i = 0; same && i < p_a.size(); i++)
		same = p_a[i] == p_b[i];
	p_walk.keep_equal(a, b, same);
	return same;
}

// The loose equality behind the == operator of evaluate: numbers compare across types, and so do
// strings and node paths. A result of false means "different" only while r_valid is true.
bool VariantOperators::equal(const Variant &p_a, const Variant &p_b, bool &r_valid) {
	r_valid = true;
	Variant::Type ta = p_a.type;
	Variant::Type tb = p_b.type;

	// NIL can be compared with every type, so this branch never clears r_valid. Besides NIL
	// itself, it equals only an object that is no longer alive.
	if (ta == Variant::NIL || tb == Variant::NIL) {
		if (ta == tb)
			return true;
		const Variant &other = ta == Variant::NIL ? p_b : p_a;
		if (other.type == Variant::OBJECT)
			return live(other) == nullptr;
		return false;
	}

	switch (ta) {
		case Variant::BOOL:
		case Variant::INT:
		case Variant::REAL:
			if (!is_numeric(tb))
				break;
			// One REAL is enough to compare both sides as reals, so INT 1 equals REAL 1.0. Without
			// a REAL the comparison stays in integers and no precision is lost.
			if (ta == Variant::REAL || tb == Variant::REAL)
				return as_real(p_a) == as_real(p_b);
			return as_int(p_a) == as_int(p_b);
		case Variant::STRING:
			if (tb == Variant::STRING)
				return get<String>(p_a) == get<String>(p_b);
			// The left type decides which way to convert: here the path becomes text, while with
			// the path on the left the text becomes a NodePath.
			if (tb == Variant::NODE_PATH)
				return get<String>(p_a) == String(get<NodePath>(p_b));
			break;
		case Variant::NODE_PATH:
			if (tb == Variant::NODE_PATH)
				return get<NodePath>(p_a) == get<NodePath>(p_b);
			if (tb == Variant::STRING)
				return get<NodePath>(p_a) == NodePath(get<String>(p_b));
			break;
		case Variant::VECTOR2:
			if (tb == ta)
				return get<Vector2>(p_a) == get<Vector2>(p_b);
			break;
		case Variant::RECT2:
			if (tb == ta)
				return get<Rect2>(p_a) == get<Rect2>(p_b);
			break;
		case Variant::VECTOR3:
			if (tb == ta)
				return get<Vector3>(p_a) == get<Vector3>(p_b);
			break;
		case Variant::PLANE:
			if (tb == ta)
				return get<Plane>(p_a) == get<Plane>(p_b);
			break;
		case Variant::QUAT:
			if (tb == ta)
				return get<Quat>(p_a) == get<Quat>(p_b);
			break;
		case Variant::COLOR:
			if (tb == ta)
				return get<Color>(p_a) == get<Color>(p_b);
			break;
		case Variant::MATRIX32:
			if (tb == ta)
				return *p_a._data._matrix32 == *p_b._data._matrix32;
			break;
		case Variant::_AABB:
			if (tb == ta)
				return *p_a._data._aabb == *p_b._data._aabb;
			break;
		case Variant::MATRIX3:
			if (tb == ta)
				return *p_a._data._matrix3 == *p_b._data._matrix3;
			break;
		case Variant::TRANSFORM:
			if (tb == ta)
				return *p_a._data._transform == *p_b._data._transform;
			break;
		case Variant::IMAGE:
			if (tb == ta)
				return *p_a._data._image == *p_b._data._image;
			break;
		case Variant::INPUT_EVENT:
			if (tb == ta)
				return *p_a._data._input_event == *p_b._data._input_event;
			break;
		case Variant::_RID:
			if (tb == ta)
				return get<RID>(p_a) == get<RID>(p_b);
			break;
		case Variant::OBJECT:
			// Two references to dead objects both yield null and are therefore equal.
			if (tb == ta)
				return live(p_a) == live(p_b);
			break;
		case Variant::DICTIONARY:
			// A dictionary or an array against another type is a valid "not equal". For most other
			// types a mismatch breaks out of the switch and is undefined.
			return tb == ta && get<Dictionary>(p_a) == get<Dictionary>(p_b);
		case Variant::ARRAY: {
			if (tb != ta)
				return false;
			const Array &a = get<Array>(p_a);
			const Array &b = get<Array>(p_b);
			int len = a.size();
			if (len != b.size())
				return false;
			// Comes before the guard and the loop: arrays that share one record are equal without
			// descending, even if that record contains itself.
			if (a.is_shared() && a == b)
				return true; // one record
			// Must live until the end of this case, because the element comparisons below can come
			// back here for nested arrays. When the guard refuses, the pair counts as different
			// and r_valid stays true.
			_VariantRecursionGuard guard;
			if (!guard.ok)
				return false;
			ContainerWalk walk;
			// Keeping a result pays only if the pair can be met again, so both arrays must be held
			// elsewhere too. The length test protects the access to element 0 in _equal_kept.
			if (unlikely(walk.keeping()) && len && !a._is_held_once() && !b._is_held_once())
				return _equal_kept(a, b, walk);
			for (int i = 0; i < len; i++) {
				// Elements use the type-strict operator==, so [1] and [1.0] differ although 1 and
				// 1.0 are equal when evaluated directly.
				if (!(a[i] == b[i]))
					return false;
			}
			return true;
		}
		POOL_CASES:
			if (tb == ta)
				return _pool_dispatch<PoolEqual, bool>(p_a, p_b);
			break;
		default:
			break;
	}
	// Every break above ends here: the left type has no equality with the right type.
	r_valid = false;
	return false;
}

/* The orderings: the last step of a lexicographic comparison uses the
 * ordering's own operator, the steps before it are strict. Only the strict
 * ordering is defined for arrays and pool arrays. */
struct OrderLess {
	// Read by _order: where it is false, arrays and pool arrays fall through to the undefined
	// result.
	static constexpr bool orders_containers = true;
	template <class T>
	static _FORCE_INLINE_ bool last(const T &p_a, const T &p_b) { return p_a < p_b; }
};
struct OrderLessEqual {
	static constexpr bool orders_containers = false;
	template <class T>
	static _FORCE_INLINE_ bool last(const T &p_a, const T &p_b) { return p_a <= p_b; }
};

// One table for both < and <=; O supplies the final comparison and says whether containers take
// part. There are no separate tables for > and >=, since evaluate swaps the operands instead.
template <class O>
static _FORCE_INLINE_ bool _order(const Variant &p_a, const Variant &p_b, bool &r_valid) {
	typedef VariantOperators VO;
	r_valid = true;
	Variant::Type ta = p_a.get_type();
	Variant::Type tb = p_b.get_type();

	switch (ta) {
		case Variant::BOOL:
		case Variant::INT:
		case Variant::REAL:
			if (!VO::is_numeric(tb))
				break;
			if (ta == Variant::REAL || tb == Variant::REAL)
				return O::last(VO::as_real(p_a), VO::as_real(p_b));
			return O::last(VO::as_int(p_a), VO::as_int(p_b));
		case Variant::STRING:
			if (tb == Variant::STRING)
				return O::last(VO::get<String>(p_a), VO::get<String>(p_b));
			if (tb == Variant::NODE_PATH)
				return O::last(VO::get<String>(p_a), String(VO::get<NodePath>(p_b)));
			break;
		case Variant::VECTOR2:
			if (tb == ta) {
				const Vector2 &a = VO::get<Vector2>(p_a);
				const Vector2 &b = VO::get<Vector2>(p_b);
				// For (1, 5) and (1, 7) the x values tie and y decides. With equal vectors only
				// the last step is left, so < gives false and <= gives true.
				return a.x != b.x ? a.x < b.x : O::last(a.y, b.y);
			}
			break;
		case Variant::VECTOR3:
			if (tb == ta) {
				const Vector3 &a = VO::get<Vector3>(p_a);
				const Vector3 &b = VO::get<Vector3>(p_b);
				if (a.x != b.x)
					return a.x < b.x;
				if (a.y != b.y)
					return a.y < b.y;
				return O::last(a.z, b.z);
			}
			break;
		case Variant::_RID:
			if (tb == ta)
				return O::last(VO::get<RID>(p_a).get_id(), VO::get<RID>(p_b).get_id());
			break;
		case Variant::OBJECT:
			// Objects are ordered by address, so the order says nothing about their content and
			// can change from run to run. A dead object counts as address 0 and comes before the
			// live ones.
			if (tb == ta)
				return O::last((uintptr_t)VO::live(p_a), (uintptr_t)VO::live(p_b));
			break;
		case Variant::ARRAY: {
			if (!O::orders_containers)
				break;
			// For the strict ordering, an array against another type is a valid false, whereas a
			// pool array against another type is undefined.
			if (tb != ta)
				return false;
			// The order is deliberately this one: true as soon as a left
			// element is not less than its counterpart.
			const Array &a = VO::get<Array>(p_a);
			const Array &b = VO::get<Array>(p_b);
			int len = a.size();
			// A longer left array is never less, whatever it holds. The test also keeps b[i] in
			// range in the loop below.
			if (len > b.size())
				return false;
			_VariantRecursionGuard guard;
			if (!guard.ok)
				return false;
			for (int i = 0; i < len; i++) {
				// The elements go through Variant::operator<. [1, 2] against [1, 3] is true at
				// once, because 1 is not less than 1; [1, 2] against [5, 6] passes both elements
				// and ends in false.
				if (!(a[i] < b[i]))
					return true;
			}
			return false;
		}
		POOL_CASES:
			if (O::orders_containers && tb == ta)
				return _pool_dispatch<PoolLess, bool>(p_a, p_b);
			break;
		default:
			break;
	}
	r_valid = false;
	return false;
}

bool VariantOperators::less(const Variant &p_a, const Variant &p_b, bool &r_valid) {
	return _order<OrderLess>(p_a, p_b, r_valid);
}

bool VariantOperators::less_equal(const Variant &p_a, const Variant &p_b, bool &r_valid) {
	return _order<OrderLessEqual>(p_a, p_b, r_valid);
}

/* Helpers that keep the operator table below to one line per row. Each
 * builds its result before assigning it, and returns from the operator's
 * function. */
#define RETURN_VALUE(m_value) \
	{                         \
		r_ret = (m_value);    \
		return;               \
	}
// Like the other helpers this expands to a braced block, and the semicolon after it is a second
// statement. An else therefore cannot follow a use of it in an if without braces.
#define FAIL_OPERATION   \
	{                    \
		r_valid = false; \
		return;          \
	}
// The text is finished in a local before set_string touches r_ret, which may be one of the two
// operands.
#define RETURN_STRING(m_value)  \
	{                           \
		String str = (m_value); \
		set_string(r_ret, str); \
		return;                 \
	}
/* A comparison: r_ret is written only when the pair is defined. */
#define RETURN_IF_VALID(m_value) \
	{                            \
		bool result = (m_value); \
		if (r_valid)             \
			r_ret = result;      \
		return;                  \
	}
// The failures that explain themselves: r_ret receives the message as a String while r_valid is
// false, so a caller must look at r_valid before using the value.
#define FAIL_WITH(m_text)       \
	{                           \
		r_valid = false;        \
		r_ret = String(m_text); \
		return;                 \
	}

/* The arithmetic operators, one function each: a switch on the left type,
 * then on the right types that left type combines with. */
void VariantOperators::add(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	const Variant::Type ta = p_a.type;
	const Variant::Type tb = p_b.type;
	switch (ta) {
		case Variant::BOOL:
		case Variant::INT:
		case Variant::REAL:
			if (!is_numeric(tb))
				FAIL_OPERATION;
			// Any REAL makes the sum a REAL. Otherwise the sum is a wrapped INT, also for two
			// BOOLs.
			if (ta == Variant::REAL || tb == Variant::REAL)
				RETURN_VALUE(as_real(p_a) + as_real(p_b));
			RETURN_VALUE(_wrap_add(as_int(p_a), as_int(p_b)));
		case Variant::STRING:
			if (tb == Variant::STRING)
				RETURN_STRING(get<String>(p_a) + get<String>(p_b));
			if (tb == Variant::NODE_PATH)
				RETURN_STRING(get<String>(p_a) + String(get<NodePath>(p_b)));
			FAIL_OPERATION;
		case Variant::VECTOR2:
			if (tb == ta)
				RETURN_VALUE(get<Vector2>(p_a) + get<Vector2>(p_b));
			FAIL_OPERATION;
		case Variant::VECTOR3:
			if (tb == ta)
				RETURN_VALUE(get<Vector3>(p_a) + get<Vector3>(p_b));
			FAIL_OPERATION;
		case Variant::QUAT:
			if (tb == ta)
				RETURN_VALUE(get<Quat>(p_a) + get<Quat>(p_b));
			FAIL_OPERATION;
		case Variant::ARRAY: {
			if (tb != ta)
				FAIL_OPERATION;
			const Array &a = get<Array>(p_a);
			const Array &b = get<Array>(p_b);
			// The sum is shared as soon as either operand is. It is a new array, so the operands
			// are left alone and may even be the same array.
			Array sum(a.is_shared() || b.is_shared());
			int asize = a.size();
			int bsize = b.size();
			// A sum that cannot be held is reported once, by the resize, and
			// is empty: filled anyway, every element's store reported again.
			if (sum.resize(asize + bsize) != OK)
				RETURN_VALUE(sum);
			for (int i = 0; i < asize; i++)
				sum[i] = a[i];
			// The second array follows directly after the first: with sizes 2 and 3 its elements
			// go to positions 2 to 4.
			for (int i = 0; i < bsize; i++)
				sum[i + asize] = b[i];
			RETURN_VALUE(sum);
		}
		POOL_CASES:
			// The extra parentheses are required: without them the preprocessor would take the
			// comma between the template arguments as a separator of macro arguments.
			if (tb == ta)
				RETURN_VALUE((_pool_dispatch<PoolAdd, Variant>(p_a, p_b)));
			// The one failure that also writes a result.
			r_valid = false;
			r_ret = 0;
			return;
		default:
			FAIL_OPERATION;
	}
}

void VariantOperators::subtract(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	// Narrower than add: strings, arrays and pool arrays can be joined but not subtracted, and end
	// in the default.
	const Variant::Type ta = p_a.type;
	const Variant::Type tb = p_b.type;
	switch (ta) {
		case Variant::BOOL:
		case Variant::INT:
		case Variant::REAL:
			if (!is_numeric(tb))
				FAIL_OPERATION;
			if (ta == Variant::REAL || tb == Variant::REAL)
				RETURN_VALUE(as_real(p_a) - as_real(p_b));
			RETURN_VALUE(_wrap_sub(as_int(p_a), as_int(p_b)));
		case Variant::VECTOR2:
			if (tb == ta)
				RETURN_VALUE(get<Vector2>(p_a) - get<Vector2>(p_b));
			FAIL_OPERATION;
		case Variant::VECTOR3:
			if (tb == ta)
				RETURN_VALUE(get<Vector3>(p_a) - get<Vector3>(p_b));
			FAIL_OPERATION;
		case Variant::QUAT:
			if (tb == ta)
				RETURN_VALUE(get<Quat>(p_a) - get<Quat>(p_b));
			FAIL_OPERATION;
		default:
			FAIL_OPERATION;
	}
}

void VariantOperators::multiply(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	const Variant::Type ta = p_a.type;
	const Variant::Type tb = p_b.type;
	switch (ta) {
		case Variant::BOOL:
			if (!is_numeric(tb))
				FAIL_OPERATION; // a BOOL never scales a vector
			if (tb == Variant::REAL)
				RETURN_VALUE(as_real(p_a) * as_real(p_b));
			RETURN_VALUE(_wrap_mul(as_int(p_a), as_int(p_b)));
		case Variant::INT:
		case Variant::REAL:
			// The vector types have to be tested before is_numeric, which would reject them. The
			// product is formed with the vector on the left, so 2 * v and v * 2 run the same
			// operator.
			if (tb == Variant::VECTOR2)
				RETURN_VALUE(get<Vector2>(p_b) * as_scale(p_a));
			if (tb == Variant::VECTOR3)
				RETURN_VALUE(get<Vector3>(p_b) * as_scale(p_a));
			if (!is_numeric(tb))
				FAIL_OPERATION;
			if (ta == Variant::REAL || tb == Variant::REAL)
				RETURN_VALUE(as_real(p_a) * as_real(p_b));
			RETURN_VALUE(_wrap_mul(as_int(p_a), as_int(p_b)));
		case Variant::VECTOR2:
			if (tb == ta)
				RETURN_VALUE(get<Vector2>(p_a) * get<Vector2>(p_b));
			if (is_numeric(tb))
				RETURN_VALUE(get<Vector2>(p_a) * as_scale(p_b));
			FAIL_OPERATION;
		case Variant::VECTOR3:
			if (tb == ta)
				RETURN_VALUE(get<Vector3>(p_a) * get<Vector3>(p_b));
			if (is_numeric(tb))
				RETURN_VALUE(get<Vector3>(p_a) * as_scale(p_b));
			FAIL_OPERATION;
		case Variant::MATRIX32:
			if (tb == ta)
				RETURN_VALUE(*p_a._data._matrix32 * *p_b._data._matrix32);
			// A matrix, transform or quaternion applies to a vector only from the left. With the
			// vector on the left the pair is undefined, as the vector rows accept just their own
			// type and numbers.
			if (tb == Variant::VECTOR2)
				RETURN_VALUE(p_a._data._matrix32->xform(get<Vector2>(p_b)));
			FAIL_OPERATION;
		case Variant::QUAT:
			if (tb == ta)
				RETURN_VALUE(get<Quat>(p_a) * get<Quat>(p_b));
			if (tb == Variant::VECTOR3)
				RETURN_VALUE(get<Quat>(p_a).xform(get<Vector3>(p_b)));
			// Only a REAL scales a quaternion, and only from the right: q * 2.0 is defined, q * 2
			// and 2.0 * q are not.
			if (tb == Variant::REAL)
				RETURN_VALUE(get<Quat>(p_a) * as_scale(p_b));
			FAIL_OPERATION;
		case Variant::MATRIX3:
			if (tb == ta)
				RETURN_VALUE(*p_a._data._matrix3 * *p_b._data._matrix3);
			if (tb == Variant::VECTOR3)
				RETURN_VALUE(p_a._data._matrix3->xform(get<Vector3>(p_b)));
			FAIL_OPERATION;
		case Variant::TRANSFORM:
			if (tb == ta)
				RETURN_VALUE(*p_a._data._transform * *p_b._data._transform);
			if (tb == Variant::VECTOR3)
				RETURN_VALUE(p_a._data._transform->xform(get<Vector3>(p_b)));
			FAIL_OPERATION;
		default:
			FAIL_OPERATION;
	}
}

void VariantOperators::divide(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	const Variant::Type ta = p_a.type;
	const Variant::Type tb = p_b.type;
	switch (ta) {
		case Variant::BOOL:
		case Variant::INT:
			if (tb == Variant::INT) {
				// Tested before dividing, because an integer division by zero is undefined
				// behaviour in C++. 7 / 2 gives the INT 3.
				if (p_b._data._int == 0)
					FAIL_WITH("Division By Zero");
				RETURN_VALUE(_wrap_div(as_int(p_a), p_b._data._int));
			}
			if (tb == Variant::BOOL) {
				if (!p_b._data._bool)
					FAIL_WITH("Division By False");
				// The divisor can only be true here, which counts as 1, so the quotient is the
				// dividend itself, as an INT even when the left side is a BOOL.
				RETURN_VALUE(as_int(p_a));
			}
			// A REAL divisor is not tested for zero: under IEEE arithmetic the result is an
			// infinity or NaN, and the operation stays valid.
			if (tb == Variant::REAL)
				RETURN_VALUE(as_real(p_a) / p_b._data._real);
			FAIL_OPERATION;
		case Variant::REAL:
			if (is_numeric(tb))
				RETURN_VALUE(p_a._data._real / as_real(p_b)); // floating point: no test of the divisor
			FAIL_OPERATION;
		case Variant::VECTOR2:
			if (tb == ta)
				RETURN_VALUE(get<Vector2>(p_a) / get<Vector2>(p_b));
			if (is_numeric(tb))
				RETURN_VALUE(get<Vector2>(p_a) / as_scale(p_b));
			FAIL_OPERATION;
		case Variant::VECTOR3:
			if (tb == ta)
				RETURN_VALUE(get<Vector3>(p_a) / get<Vector3>(p_b));
			if (is_numeric(tb))
				RETURN_VALUE(get<Vector3>(p_a) / as_scale(p_b));
			FAIL_OPERATION;
		case Variant::QUAT:
			if (tb == Variant::REAL)
				RETURN_VALUE(get<Quat>(p_a) / as_scale(p_b));
			FAIL_OPERATION;
		default:
			FAIL_OPERATION;
	}
}

void VariantOperators::negate(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	const Variant::Type ta = p_a.type;
	(void)p_b;
	switch (ta) {
		case Variant::BOOL:
			// The result is an INT, so negating true gives -1 and not false; the logical opposite
			// is OP_NOT.
			RETURN_VALUE(p_a._data._bool ? -1 : 0);
		case Variant::INT:
			RETURN_VALUE(_wrap_neg(p_a._data._int));
		case Variant::REAL:
			RETURN_VALUE(-p_a._data._real);
		case Variant::VECTOR2:
			RETURN_VALUE(-get<Vector2>(p_a));
		case Variant::VECTOR3:
			RETURN_VALUE(-get<Vector3>(p_a));
		case Variant::PLANE:
			RETURN_VALUE(-get<Plane>(p_a));
		case Variant::QUAT:
			RETURN_VALUE(-get<Quat>(p_a));
		default:
			FAIL_OPERATION;
	}
}

void VariantOperators::positive(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	const Variant::Type ta = p_a.type;
	(void)p_b;
	switch (ta) {
		case Variant::BOOL:
		case Variant::INT:
		case Variant::REAL:
		case Variant::VECTOR2:
		case Variant::VECTOR3:
		case Variant::PLANE:
		case Variant::QUAT:
			// The value passes through with its type unchanged: a BOOL stays a BOOL here, while
			// negate turns it into an INT.
			RETURN_VALUE(p_a);
		default:
			FAIL_OPERATION;
	}
}

void VariantOperators::modulo(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	const Variant::Type ta = p_a.type;
	const Variant::Type tb = p_b.type;
	// The remainder exists only for two INTs; a REAL or BOOL on either side is undefined.
	if (ta == Variant::INT && tb == Variant::INT) {
		if (p_b._data._int == 0)
			FAIL_WITH("Division By Zero");
		RETURN_VALUE(_wrap_mod(p_a._data._int, p_b._data._int));
	}
	if (ta == Variant::STRING) {
		Array values;
		// An array on the right is spread out as the list of values for the placeholders; anything
		// else becomes a list of one. To format an array as a single value, it has to be wrapped
		// in another array.
		if (tb == Variant::ARRAY) {
			values = get<Array>(p_b);
		} else {
			values.push_back(p_b);
		}
		// Starts as true, so the operation counts as failed unless the formatter clears it.
		bool error = true;
		String str = get<String>(p_a).sprintf(values, &error);
		// On failure the text is the formatter's message.
		r_valid = !error;
		set_string(r_ret, str);
		return;
	}
	FAIL_OPERATION;
}

// Sets r_valid to true first, and the rows below only clear it or pass it on to a helper that sets
// it. The unary operators ignore p_b, but it must still be a valid reference since its type is
// read here.
void VariantOperators::evaluate(Variant::Operator p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	r_valid = true;
	const Variant::Type ta = p_a.type;
	const Variant::Type tb = p_b.type;

	switch (p_op) {
		case Variant::OP_EQUAL:
			// The helper macro runs the comparison first and reads r_valid afterwards, because the
			// comparison itself sets it.
			RETURN_IF_VALID(equal(p_a, p_b, r_valid));
		case Variant::OP_NOT_EQUAL:
			// Negating turns the false of an undefined pair into true; the check of r_valid in the
			// macro keeps that from reaching r_ret.
			RETURN_IF_VALID(!equal(p_a, p_b, r_valid));
		case Variant::OP_LESS:
			RETURN_IF_VALID(less(p_a, p_b, r_valid));
		case Variant::OP_LESS_EQUAL:
			RETURN_IF_VALID(less_equal(p_a, p_b, r_valid));
		case Variant::OP_GREATER:
			// a > b is answered as b < a, so the type of the right operand selects the row in
			// _order. Using !(a <= b) instead would make comparisons with NaN true.
			RETURN_IF_VALID(less(p_b, p_a, r_valid));
		case Variant::OP_GREATER_EQUAL:
			RETURN_IF_VALID(less_equal(p_b, p_a, r_valid));

		case Variant::OP_ADD:
			add(p_a, p_b, r_ret, r_valid);
			return;
		case Variant::OP_SUBTRACT:
			subtract(p_a, p_b, r_ret, r_valid);
			return;
		case Variant::OP_MULTIPLY:
			multiply(p_a, p_b, r_ret, r_valid);
			return;
		case Variant::OP_DIVIDE:
			divide(p_a, p_b, r_ret, r_valid);
			return;
		case Variant::OP_NEGATE:
			negate(p_a, p_b, r_ret, r_valid);
			return;
		case Variant::OP_POSITIVE:
			positive(p_a, p_b, r_ret, r_valid);
			return;
		case Variant::OP_MODULO:
			modulo(p_a, p_b, r_ret, r_valid);
			return;
		case Variant::OP_STRING_CONCAT:
			// No type test: both sides are converted to text first, so any pair can be joined,
			// unlike with OP_ADD.
			RETURN_STRING(p_a.operator String() + p_b.operator String());

		case Variant::OP_SHIFT_LEFT:
			if (ta == Variant::INT && tb == Variant::INT)
				RETURN_VALUE(_shift_left(p_a._data._int, p_b._data._int));
			FAIL_OPERATION;
		case Variant::OP_SHIFT_RIGHT:
			if (ta == Variant::INT && tb == Variant::INT)
				RETURN_VALUE(_shift_right(p_a._data._int, p_b._data._int));
			FAIL_OPERATION;
		case Variant::OP_BIT_AND:
			if (ta == Variant::INT && tb == Variant::INT)
				RETURN_VALUE(p_a._data._int & p_b._data._int);
			FAIL_OPERATION;
		case Variant::OP_BIT_OR:
			if (ta == Variant::INT && tb == Variant::INT)
				RETURN_VALUE(p_a._data._int | p_b._data._int);
			FAIL_OPERATION;
		case Variant::OP_BIT_XOR:
			if (ta == Variant::INT && tb == Variant::INT)
				RETURN_VALUE(p_a._data._int ^ p_b._data._int);
			FAIL_OPERATION;
		case Variant::OP_BIT_NEGATE:
			if (ta == Variant::INT)
				RETURN_VALUE(~p_a._data._int);
			FAIL_OPERATION;

		case Variant::OP_AND:
		case Variant::OP_OR:
		case Variant::OP_XOR: {
			// Both sides are always examined: no short cut at this level.
			bool l = p_a.booleanize(r_valid);
			// Has to return before the right side is examined: booleanize begins by setting
			// r_valid to true and would wipe out this failure.
			if (!r_valid)
				return;
			bool r = p_b.booleanize(r_valid);
			if (!r_valid)
				return;
			if (p_op == Variant::OP_AND)
				RETURN_VALUE(l && r);
			if (p_op == Variant::OP_OR)
				RETURN_VALUE(l || r);
			// Both sides are plain bools by now, so "different" is the same as exclusive or.
			RETURN_VALUE(l != r);
		}
		case Variant::OP_NOT: {
			bool l = p_a.booleanize(r_valid);
			if (!r_valid)
				return;
			RETURN_VALUE(!l);
		}

		case Variant::OP_IN: {
			bool valid = false;
			// The container is the right operand, so the call is turned round: "x in list" asks
			// the list about x.
			bool found = p_b.in(p_a, &valid);
			r_valid = valid;
			// Written even when the pair is undefined: in then returns false, and r_ret holds that
			// false beside a cleared r_valid.
			RETURN_VALUE(found);
		}

		case Variant::OP_MAX:
			// OP_MAX is the count of the operators and not one of them. The flag is cleared first
			// because ERR_FAIL returns from the function.
			r_valid = false;
			ERR_FAIL();

		default:
			// Outside the enumeration (a corrupt compiled script): undefined, silently.
			FAIL_OPERATION;
	}
}

#undef RETURN_VALUE
#undef FAIL_OPERATION
#undef RETURN_STRING
#undef RETURN_IF_VALID
#undef FAIL_WITH

void Variant::evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	VariantOperators::evaluate(p_op, p_a, p_b, r_ret, r_valid);
}

/* Type-strict comparisons: values of different types never compare. Every
 * same-type pair has an equality, so these never see an undefined pair
 * there; an ordering the table does not define is false. */

bool Variant::operator==(const Variant &p_variant) const {
	// Stricter than evaluate: INT 1 and REAL 1.0 are equal there but not here. A NIL and a dead
	// object also differ here, as their types do.
	if (type != p_variant.type)
		return false;
	bool valid;
	return VariantOperators::equal(*this, p_variant, valid);
}

bool Variant::operator!=(const Variant &p_variant) const {
	// Tested before equal is asked, so that this stays the exact opposite of operator== for values
	// of different types.
	if (type != p_variant.type)
		return true;
	bool valid;
	return !VariantOperators::equal(*this, p_variant, valid);
}

bool Variant::operator<(const Variant &p_variant) const {
	// Values of different types are ordered by the number of their type, so a mixed list sorts
	// into groups by type: an INT 5 and a REAL 1.0 are placed by type and not by value.
	if (type != p_variant.type)
		return type < p_variant.type;
	bool valid;
	// A type without an ordering gives false in both directions, so two such values count as
	// neither less nor greater, even when they are not equal.
	return VariantOperators::less(*this, p_variant, valid);
}

#undef POOL_CASES
