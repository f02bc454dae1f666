/* The 25 operators of values, the truth value and the type-strict comparisons
 * built on them. evaluate dispatches on the operator, then on the left type,
 * then tests the right type; an undefined pair only clears r_valid and leaves
 * r_ret alone. Results are built before r_ret is written, so r_ret may be an
 * operand. 32-bit integer arithmetic wraps and is done in unsigned types:
 * nothing here relies on signed overflow or on shifting negative numbers.
 * Membership and iteration follow: the caller owns the iterator, a position
 * or a key, and no container keeps iteration state. Interpolation and
 * blending answer every pair of values. Access by key or name reads NIL and
 * writes nothing when it does not apply, and says so only through r_valid;
 * nothing from membership on prints. */
#include "core/variant.h"

#include <cstring>

#include "core/core_string_names.h"
#include "core/image.h"
#include "core/math/real_to_int.h"
#include "core/object.h"
#include "core/os/input_event.h"

thread_local int _VariantRecursionGuard::depth = 0;
thread_local bool _VariantRecursionGuard::tripped = false;

_VariantRecursionGuard::_VariantRecursionGuard() {
	++depth;
	if (!tripped && depth > MAX_DEPTH) {
		tripped = true;
		ERR_PRINT("Max recursion depth reached: a container holds itself.");
	}
	ok = !tripped;
}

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
	ERR_FAIL_INDEX_V(p_op, OP_MAX, "");
	return _op_names[p_op];
}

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
			return _data._real != 0;
		case STRING:
			return !_get<String>()->empty();
		case NODE_PATH:
			return !_get<NodePath>()->is_empty();
		case _RID:
			return _get<RID>()->get_id() != 0;
		case OBJECT:
			return _get_live_object() != nullptr;
		default:
			r_valid = false;
			return false;
	}
}

/* Wrapping 32-bit arithmetic. */
static _FORCE_INLINE_ int32_t _wrap_add(int32_t p_a, int32_t p_b) {
	return (int32_t)((uint32_t)p_a + (uint32_t)p_b);
}
static _FORCE_INLINE_ int32_t _wrap_sub(int32_t p_a, int32_t p_b) {
	return (int32_t)((uint32_t)p_a - (uint32_t)p_b);
}
static _FORCE_INLINE_ int32_t _wrap_mul(int32_t p_a, int32_t p_b) {
	return (int32_t)((uint32_t)p_a * (uint32_t)p_b);
}
static _FORCE_INLINE_ int32_t _wrap_neg(int32_t p_a) {
	return (int32_t)(0u - (uint32_t)p_a);
}
/* Truncating division; the one quotient that does not fit, INT_MIN / -1,
 * wraps to INT_MIN. The divisor is not 0. */
static _FORCE_INLINE_ int32_t _wrap_div(int32_t p_a, int32_t p_b) {
	if (unlikely(p_b == -1))
		return _wrap_neg(p_a);
	return p_a / p_b;
}
/* The remainder with the sign of the dividend; INT_MIN % -1 is 0. */
static _FORCE_INLINE_ int32_t _wrap_mod(int32_t p_a, int32_t p_b) {
	if (unlikely(p_b == -1))
		return 0;
	return p_a % p_b;
}
static _FORCE_INLINE_ int32_t _shift_left(int32_t p_a, int32_t p_b) {
	return (int32_t)((uint32_t)p_a << ((uint32_t)p_b & 31));
}
/* Arithmetic: the sign bit is copied. */
static _FORCE_INLINE_ int32_t _shift_right(int32_t p_a, int32_t p_b) {
	uint32_t count = (uint32_t)p_b & 31;
	return p_a < 0 ? ~(int32_t)((uint32_t)~p_a >> count) : (int32_t)((uint32_t)p_a >> count);
}

/* Reaches the payloads of both operands for the operator tables. */
class VariantOperators {
public:
	static _FORCE_INLINE_ bool is_numeric(Variant::Type p_type) { return p_type == Variant::BOOL || p_type == Variant::INT || p_type == Variant::REAL; }
	static _FORCE_INLINE_ int32_t as_int(const Variant &p_v) { return p_v.type == Variant::BOOL ? (p_v._data._bool ? 1 : 0) : p_v._data._int; }
	static _FORCE_INLINE_ double as_real(const Variant &p_v) { return p_v.type == Variant::REAL ? p_v._data._real : (double)as_int(p_v); }
	/* The number a vector or quaternion is scaled by. */
	static _FORCE_INLINE_ real_t as_scale(const Variant &p_v) { return (real_t)as_real(p_v); }

	template <class T>
	static _FORCE_INLINE_ const T &get(const Variant &p_v) { return *p_v._get<T>(); }

	static _FORCE_INLINE_ Object *live(const Variant &p_v) { return p_v._get_live_object(); }

	/* The payload for writing, inline or on the heap. */
	template <class T>
	static _FORCE_INLINE_ T &get_mut(Variant &p_v) { return *p_v._get<T>(); }
	template <class T>
	static _FORCE_INLINE_ T &heap(const Variant &p_v) { return *static_cast<T *>(p_v._data._ptr); }

	/* A result written into r_ret, a NIL value no one else sees yet: plain
	 * numbers go straight into place, everything else through assignment. */
	static _FORCE_INLINE_ void put(Variant &r_ret, double p_real) {
		r_ret.type = Variant::REAL;
		r_ret._data._real = p_real;
	}
	static _FORCE_INLINE_ void put(Variant &r_ret, float p_real) { put(r_ret, (double)p_real); }
	static _FORCE_INLINE_ void put(Variant &r_ret, int32_t p_int) {
		r_ret.type = Variant::INT;
		r_ret._set_int(p_int);
	}
	static _FORCE_INLINE_ void put(Variant &r_ret, uint32_t p_int) { put(r_ret, (int32_t)p_int); }
	static _FORCE_INLINE_ void put(Variant &r_ret, bool p_bool) {
		r_ret.type = Variant::BOOL;
		r_ret._data._words[0] = p_bool ? 1 : 0;
	}
	template <class T>
	static _FORCE_INLINE_ void put(Variant &r_ret, const T &p_value) { r_ret = p_value; }

	/* Access by key for every type but OBJECT; r_ret is NIL on entry and
	 * written only on success. */
	static bool get_key(const Variant &p_v, const Variant &p_key, Variant &r_ret);
	static bool set_key(Variant &p_v, const Variant &p_key, const Variant &p_value);
	/* Access by member name; K tells whether the name is the given text. */
	template <class K>
	static bool get_member(const Variant &p_v, const K &p_name, Variant &r_ret);
	template <class K>
	static bool set_member(Variant &p_v, const K &p_name, const Variant &p_value);

	template <class T>
	static bool pool_equal(const Variant &p_a, const Variant &p_b) {
		const DVector<T> &a = get<DVector<T>>(p_a);
		const DVector<T> &b = get<DVector<T>>(p_b);
		int len = a.size();
		if (len != b.size())
			return false;
		if (len == 0)
			return true;
		typename DVector<T>::Read ra = a.read();
		typename DVector<T>::Read rb = b.read();
		if (ra.ptr() == rb.ptr())
			return true; // one block
		for (int i = 0; i < len; i++) {
			if (!(ra[i] == rb[i]))
				return false;
		}
		return true;
	}

	/* Fewer elements: less; more: not; as many: less when any element differs. */
	template <class T>
	static bool pool_less(const Variant &p_a, const Variant &p_b) {
		const DVector<T> &a = get<DVector<T>>(p_a);
		const DVector<T> &b = get<DVector<T>>(p_b);
		int len = a.size();
		if (len != b.size())
			return len < b.size();
		return !pool_equal<T>(p_a, p_b);
	}

	template <class T>
	static Variant pool_add(const Variant &p_a, const Variant &p_b) {
		DVector<T> sum = get<DVector<T>>(p_a);
		sum.append_array(get<DVector<T>>(p_b));
		return sum;
	}

	/* Hands a freshly built text to r_ret without another count on it: a
	 * String's buffer may move bytewise. */
	static _FORCE_INLINE_ void set_string(Variant &r_ret, String &p_str) {
		r_ret.clear();
		r_ret.type = Variant::STRING;
		memcpy((void *)r_ret._data._mem, (const void *)&p_str, sizeof(String));
		memnew_placement(&p_str, String); // the old bytes are r_ret's now
	}

	/* The element count of a string, an array or a pool array; false for the other types. */
	static bool sequence_size(const Variant &p_v, int &r_size);
	/* iter_next for the containers that are not sequences. */
	static bool iter_next_other(const Variant &p_v, Variant &r_iter, bool &r_valid);
	static _FORCE_INLINE_ int index_of_iter(const Variant &p_iter) { return p_iter.type == Variant::INT ? p_iter._data._int : (int)p_iter; }
	static _FORCE_INLINE_ void set_int(Variant &r_v, int32_t p_int) {
		if (r_v.type == Variant::INT)
			r_v._set_int(p_int);
		else
			r_v = p_int;
	}

	static bool equal(const Variant &p_a, const Variant &p_b, bool &r_valid);
	static bool less(const Variant &p_a, const Variant &p_b, bool &r_valid);
	static bool less_equal(const Variant &p_a, const Variant &p_b, bool &r_valid);
	static void evaluate(Variant::Operator p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);
};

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
		default:
			return Op<Color>::apply(p_a, p_b);
	}
}

template <class T>
struct _PoolEqual {
	static bool apply(const Variant &p_a, const Variant &p_b) { return VariantOperators::pool_equal<T>(p_a, p_b); }
};
template <class T>
struct _PoolLess {
	static bool apply(const Variant &p_a, const Variant &p_b) { return VariantOperators::pool_less<T>(p_a, p_b); }
};
template <class T>
struct _PoolAdd {
	static Variant apply(const Variant &p_a, const Variant &p_b) { return VariantOperators::pool_add<T>(p_a, p_b); }
};

bool VariantOperators::equal(const Variant &p_a, const Variant &p_b, bool &r_valid) {
	r_valid = true;
	Variant::Type ta = p_a.type;
	Variant::Type tb = p_b.type;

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
			if (ta == Variant::REAL || tb == Variant::REAL)
				return as_real(p_a) == as_real(p_b);
			return as_int(p_a) == as_int(p_b);
		case Variant::STRING:
			if (tb == Variant::STRING)
				return get<String>(p_a) == get<String>(p_b);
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
			if (tb == ta)
				return live(p_a) == live(p_b);
			break;
		case Variant::DICTIONARY:
			return tb == ta && get<Dictionary>(p_a) == get<Dictionary>(p_b);
		case Variant::ARRAY: {
			if (tb != ta)
				return false;
			const Array &a = get<Array>(p_a);
			const Array &b = get<Array>(p_b);
			int len = a.size();
			if (len != b.size())
				return false;
			if (a.is_shared() && a == b)
				return true; // one record
			_VariantRecursionGuard guard;
			if (!guard.ok)
				return false;
			for (int i = 0; i < len; i++) {
				if (!(a[i] == b[i]))
					return false;
			}
			return true;
		}
		POOL_CASES:
			if (tb == ta)
				return _pool_dispatch<_PoolEqual, bool>(p_a, p_b);
			break;
		default:
			break;
	}
	r_valid = false;
	return false;
}

/* The orderings: the last step of a lexicographic comparison uses the
 * ordering's own operator, the steps before it are strict. Only the strict
 * ordering is defined for arrays and pool arrays. */
struct _OrderLess {
	static constexpr bool orders_containers = true;
	template <class T>
	static _FORCE_INLINE_ bool last(const T &p_a, const T &p_b) { return p_a < p_b; }
};
struct _OrderLessEqual {
	static constexpr bool orders_containers = false;
	template <class T>
	static _FORCE_INLINE_ bool last(const T &p_a, const T &p_b) { return p_a <= p_b; }
};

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
			if (tb == ta)
				return O::last((uintptr_t)VO::live(p_a), (uintptr_t)VO::live(p_b));
			break;
		case Variant::ARRAY: {
			if (!O::orders_containers)
				break;
			if (tb != ta)
				return false;
			// The order is deliberately this one: true as soon as a left
			// element is not less than its counterpart.
			const Array &a = VO::get<Array>(p_a);
			const Array &b = VO::get<Array>(p_b);
			int len = a.size();
			if (len > b.size())
				return false;
			_VariantRecursionGuard guard;
			if (!guard.ok)
				return false;
			for (int i = 0; i < len; i++) {
				if (!(a[i] < b[i]))
					return true;
			}
			return false;
		}
		POOL_CASES:
			if (O::orders_containers && tb == ta)
				return _pool_dispatch<_PoolLess, bool>(p_a, p_b);
			break;
		default:
			break;
	}
	r_valid = false;
	return false;
}

bool VariantOperators::less(const Variant &p_a, const Variant &p_b, bool &r_valid) {
	return _order<_OrderLess>(p_a, p_b, r_valid);
}

bool VariantOperators::less_equal(const Variant &p_a, const Variant &p_b, bool &r_valid) {
	return _order<_OrderLessEqual>(p_a, p_b, r_valid);
}

/* Helpers that keep the operator table below to one line per row. Each
 * builds its result before assigning it, and returns from evaluate. */
#define _RETURN(m_value)   \
	{                      \
		r_ret = (m_value); \
		return;            \
	}
#define _FAIL            \
	{                    \
		r_valid = false; \
		return;          \
	}
#define _RETURN_STRING(m_value) \
	{                           \
		String str = (m_value); \
		set_string(r_ret, str); \
		return;                 \
	}
/* A comparison: r_ret is written only when the pair is defined. */
#define _RETURN_IF_VALID(m_value) \
	{                             \
		bool result = (m_value);  \
		if (r_valid)              \
			r_ret = result;       \
		return;                   \
	}
#define _FAIL_WITH(m_text)      \
	{                           \
		r_valid = false;        \
		r_ret = String(m_text); \
		return;                 \
	}

void VariantOperators::evaluate(Variant::Operator p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	r_valid = true;
	const Variant::Type ta = p_a.type;
	const Variant::Type tb = p_b.type;

	switch (p_op) {
		case Variant::OP_EQUAL:
			_RETURN_IF_VALID(equal(p_a, p_b, r_valid));
		case Variant::OP_NOT_EQUAL:
			_RETURN_IF_VALID(!equal(p_a, p_b, r_valid));
		case Variant::OP_LESS:
			_RETURN_IF_VALID(less(p_a, p_b, r_valid));
		case Variant::OP_LESS_EQUAL:
			_RETURN_IF_VALID(less_equal(p_a, p_b, r_valid));
		case Variant::OP_GREATER:
			_RETURN_IF_VALID(less(p_b, p_a, r_valid));
		case Variant::OP_GREATER_EQUAL:
			_RETURN_IF_VALID(less_equal(p_b, p_a, r_valid));

		case Variant::OP_ADD:
			switch (ta) {
				case Variant::BOOL:
				case Variant::INT:
				case Variant::REAL:
					if (!is_numeric(tb))
						_FAIL;
					if (ta == Variant::REAL || tb == Variant::REAL)
						_RETURN(as_real(p_a) + as_real(p_b));
					_RETURN(_wrap_add(as_int(p_a), as_int(p_b)));
				case Variant::STRING:
					if (tb == Variant::STRING)
						_RETURN_STRING(get<String>(p_a) + get<String>(p_b));
					if (tb == Variant::NODE_PATH)
						_RETURN_STRING(get<String>(p_a) + String(get<NodePath>(p_b)));
					_FAIL;
				case Variant::VECTOR2:
					if (tb == ta)
						_RETURN(get<Vector2>(p_a) + get<Vector2>(p_b));
					_FAIL;
				case Variant::VECTOR3:
					if (tb == ta)
						_RETURN(get<Vector3>(p_a) + get<Vector3>(p_b));
					_FAIL;
				case Variant::QUAT:
					if (tb == ta)
						_RETURN(get<Quat>(p_a) + get<Quat>(p_b));
					_FAIL;
				case Variant::ARRAY: {
					if (tb != ta)
						_FAIL;
					const Array &a = get<Array>(p_a);
					const Array &b = get<Array>(p_b);
					Array sum(a.is_shared() || b.is_shared());
					int asize = a.size();
					int bsize = b.size();
					sum.resize(asize + bsize);
					for (int i = 0; i < asize; i++)
						sum[i] = a[i];
					for (int i = 0; i < bsize; i++)
						sum[i + asize] = b[i];
					_RETURN(sum);
				}
				POOL_CASES:
					if (tb == ta)
						_RETURN((_pool_dispatch<_PoolAdd, Variant>(p_a, p_b)));
					// The one failure that also writes a result.
					r_valid = false;
					r_ret = 0;
					return;
				default:
					_FAIL;
			}

		case Variant::OP_SUBTRACT:
			switch (ta) {
				case Variant::BOOL:
				case Variant::INT:
				case Variant::REAL:
					if (!is_numeric(tb))
						_FAIL;
					if (ta == Variant::REAL || tb == Variant::REAL)
						_RETURN(as_real(p_a) - as_real(p_b));
					_RETURN(_wrap_sub(as_int(p_a), as_int(p_b)));
				case Variant::VECTOR2:
					if (tb == ta)
						_RETURN(get<Vector2>(p_a) - get<Vector2>(p_b));
					_FAIL;
				case Variant::VECTOR3:
					if (tb == ta)
						_RETURN(get<Vector3>(p_a) - get<Vector3>(p_b));
					_FAIL;
				case Variant::QUAT:
					if (tb == ta)
						_RETURN(get<Quat>(p_a) - get<Quat>(p_b));
					_FAIL;
				default:
					_FAIL;
			}

		case Variant::OP_MULTIPLY:
			switch (ta) {
				case Variant::BOOL:
					if (!is_numeric(tb))
						_FAIL; // a BOOL never scales a vector
					if (tb == Variant::REAL)
						_RETURN(as_real(p_a) * as_real(p_b));
					_RETURN(_wrap_mul(as_int(p_a), as_int(p_b)));
				case Variant::INT:
				case Variant::REAL:
					if (tb == Variant::VECTOR2)
						_RETURN(get<Vector2>(p_b) * as_scale(p_a));
					if (tb == Variant::VECTOR3)
						_RETURN(get<Vector3>(p_b) * as_scale(p_a));
					if (!is_numeric(tb))
						_FAIL;
					if (ta == Variant::REAL || tb == Variant::REAL)
						_RETURN(as_real(p_a) * as_real(p_b));
					_RETURN(_wrap_mul(as_int(p_a), as_int(p_b)));
				case Variant::VECTOR2:
					if (tb == ta)
						_RETURN(get<Vector2>(p_a) * get<Vector2>(p_b));
					if (is_numeric(tb))
						_RETURN(get<Vector2>(p_a) * as_scale(p_b));
					_FAIL;
				case Variant::VECTOR3:
					if (tb == ta)
						_RETURN(get<Vector3>(p_a) * get<Vector3>(p_b));
					if (is_numeric(tb))
						_RETURN(get<Vector3>(p_a) * as_scale(p_b));
					_FAIL;
				case Variant::MATRIX32:
					if (tb == ta)
						_RETURN(*p_a._data._matrix32 * *p_b._data._matrix32);
					if (tb == Variant::VECTOR2)
						_RETURN(p_a._data._matrix32->xform(get<Vector2>(p_b)));
					_FAIL;
				case Variant::QUAT:
					if (tb == ta)
						_RETURN(get<Quat>(p_a) * get<Quat>(p_b));
					if (tb == Variant::VECTOR3)
						_RETURN(get<Quat>(p_a).xform(get<Vector3>(p_b)));
					if (tb == Variant::REAL)
						_RETURN(get<Quat>(p_a) * as_scale(p_b));
					_FAIL;
				case Variant::MATRIX3:
					if (tb == ta)
						_RETURN(*p_a._data._matrix3 * *p_b._data._matrix3);
					if (tb == Variant::VECTOR3)
						_RETURN(p_a._data._matrix3->xform(get<Vector3>(p_b)));
					_FAIL;
				case Variant::TRANSFORM:
					if (tb == ta)
						_RETURN(*p_a._data._transform * *p_b._data._transform);
					if (tb == Variant::VECTOR3)
						_RETURN(p_a._data._transform->xform(get<Vector3>(p_b)));
					_FAIL;
				default:
					_FAIL;
			}

		case Variant::OP_DIVIDE:
			switch (ta) {
				case Variant::BOOL:
				case Variant::INT:
					if (tb == Variant::INT) {
						if (p_b._data._int == 0)
							_FAIL_WITH("Division By Zero");
						_RETURN(_wrap_div(as_int(p_a), p_b._data._int));
					}
					if (tb == Variant::BOOL) {
						if (!p_b._data._bool)
							_FAIL_WITH("Division By False");
						_RETURN(as_int(p_a));
					}
					if (tb == Variant::REAL)
						_RETURN(as_real(p_a) / p_b._data._real);
					_FAIL;
				case Variant::REAL:
					if (is_numeric(tb))
						_RETURN(p_a._data._real / as_real(p_b)); // floating point: no test of the divisor
					_FAIL;
				case Variant::VECTOR2:
					if (tb == ta)
						_RETURN(get<Vector2>(p_a) / get<Vector2>(p_b));
					if (is_numeric(tb))
						_RETURN(get<Vector2>(p_a) / as_scale(p_b));
					_FAIL;
				case Variant::VECTOR3:
					if (tb == ta)
						_RETURN(get<Vector3>(p_a) / get<Vector3>(p_b));
					if (is_numeric(tb))
						_RETURN(get<Vector3>(p_a) / as_scale(p_b));
					_FAIL;
				case Variant::QUAT:
					if (tb == Variant::REAL)
						_RETURN(get<Quat>(p_a) / as_scale(p_b));
					_FAIL;
				default:
					_FAIL;
			}

		case Variant::OP_NEGATE:
			switch (ta) {
				case Variant::BOOL:
					_RETURN(p_a._data._bool ? -1 : 0);
				case Variant::INT:
					_RETURN(_wrap_neg(p_a._data._int));
				case Variant::REAL:
					_RETURN(-p_a._data._real);
				case Variant::VECTOR2:
					_RETURN(-get<Vector2>(p_a));
				case Variant::VECTOR3:
					_RETURN(-get<Vector3>(p_a));
				case Variant::PLANE:
					_RETURN(-get<Plane>(p_a));
				case Variant::QUAT:
					_RETURN(-get<Quat>(p_a));
				default:
					_FAIL;
			}

		case Variant::OP_POSITIVE:
			switch (ta) {
				case Variant::BOOL:
				case Variant::INT:
				case Variant::REAL:
				case Variant::VECTOR2:
				case Variant::VECTOR3:
				case Variant::PLANE:
				case Variant::QUAT:
					_RETURN(p_a);
				default:
					_FAIL;
			}

		case Variant::OP_MODULO:
			if (ta == Variant::INT && tb == Variant::INT) {
				if (p_b._data._int == 0)
					_FAIL_WITH("Division By Zero");
				_RETURN(_wrap_mod(p_a._data._int, p_b._data._int));
			}
			if (ta == Variant::STRING) {
				Array values;
				if (tb == Variant::ARRAY) {
					values = get<Array>(p_b);
				} else {
					values.push_back(p_b);
				}
				bool error = true;
				String str = get<String>(p_a).sprintf(values, &error);
				// On failure the text is the formatter's message.
				r_valid = !error;
				set_string(r_ret, str);
				return;
			}
			_FAIL;

		case Variant::OP_STRING_CONCAT:
			_RETURN_STRING(p_a.operator String() + p_b.operator String());

		case Variant::OP_SHIFT_LEFT:
			if (ta == Variant::INT && tb == Variant::INT)
				_RETURN(_shift_left(p_a._data._int, p_b._data._int));
			_FAIL;
		case Variant::OP_SHIFT_RIGHT:
			if (ta == Variant::INT && tb == Variant::INT)
				_RETURN(_shift_right(p_a._data._int, p_b._data._int));
			_FAIL;
		case Variant::OP_BIT_AND:
			if (ta == Variant::INT && tb == Variant::INT)
				_RETURN(p_a._data._int & p_b._data._int);
			_FAIL;
		case Variant::OP_BIT_OR:
			if (ta == Variant::INT && tb == Variant::INT)
				_RETURN(p_a._data._int | p_b._data._int);
			_FAIL;
		case Variant::OP_BIT_XOR:
			if (ta == Variant::INT && tb == Variant::INT)
				_RETURN(p_a._data._int ^ p_b._data._int);
			_FAIL;
		case Variant::OP_BIT_NEGATE:
			if (ta == Variant::INT)
				_RETURN(~p_a._data._int);
			_FAIL;

		case Variant::OP_AND:
		case Variant::OP_OR:
		case Variant::OP_XOR: {
			// Both sides are always examined: no short cut at this level.
			bool l = p_a.booleanize(r_valid);
			if (!r_valid)
				return;
			bool r = p_b.booleanize(r_valid);
			if (!r_valid)
				return;
			if (p_op == Variant::OP_AND)
				_RETURN(l && r);
			if (p_op == Variant::OP_OR)
				_RETURN(l || r);
			_RETURN(l != r);
		}
		case Variant::OP_NOT: {
			bool l = p_a.booleanize(r_valid);
			if (!r_valid)
				return;
			_RETURN(!l);
		}

		case Variant::OP_IN: {
			bool valid = false;
			bool found = p_b.in(p_a, &valid);
			r_valid = valid;
			_RETURN(found);
		}

		case Variant::OP_MAX:
			r_valid = false;
			ERR_FAIL();

		default:
			// Outside the enumeration (a corrupt compiled script): undefined, silently.
			_FAIL;
	}
}

void Variant::evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	VariantOperators::evaluate(p_op, p_a, p_b, r_ret, r_valid);
}

/* Type-strict comparisons: values of different types never compare. Every
 * same-type pair has an equality, so these never see an undefined pair
 * there; an ordering the table does not define is false. */

bool Variant::operator==(const Variant &p_variant) const {
	if (type != p_variant.type)
		return false;
	bool valid;
	return VariantOperators::equal(*this, p_variant, valid);
}

bool Variant::operator!=(const Variant &p_variant) const {
	if (type != p_variant.type)
		return true;
	bool valid;
	return !VariantOperators::equal(*this, p_variant, valid);
}

bool Variant::operator<(const Variant &p_variant) const {
	if (type != p_variant.type)
		return type < p_variant.type;
	bool valid;
	return VariantOperators::less(*this, p_variant, valid);
}

/* ------------------------------------------------------------ membership */

template <class T, class V>
static bool _pool_has(const DVector<T> &p_pool, const V &p_value) {
	int len = p_pool.size();
	if (len == 0)
		return false;
	typename DVector<T>::Read r = p_pool.read();
	for (int i = 0; i < len; i++) {
		if (r[i] == p_value)
			return true;
	}
	return false;
}

bool Variant::in(const Variant &p_value, bool *r_valid) const {
	if (r_valid)
		*r_valid = true;
	const Type tv = p_value.type;
	const bool number = tv == INT || tv == REAL;

	switch (type) {
		case STRING:
			if (tv == STRING)
				return _get<String>()->find(*p_value._get<String>()) != -1;
			break;
		case OBJECT: {
			Object *obj = _get_live_object();
			if (!obj)
				break;
			bool found = false;
			if (tv == STRING)
				obj->get(StringName(*p_value._get<String>()), &found); // the value read is not wanted
			else
				obj->getvar(p_value, &found);
			return found;
		}
		case DICTIONARY:
			return _get<Dictionary>()->has(p_value);
		case ARRAY: {
			const Array &a = *_get<Array>();
			int len = a.size();
			for (int i = 0; i < len; i++) {
				bool valid; // an undefined pair is simply not equal
				if (VariantOperators::equal(a[i], p_value, valid))
					return true;
			}
			return false;
		}
		case RAW_ARRAY:
			if (number)
				return _pool_has(*_get<ByteArray>(), (int)p_value);
			break;
		case INT_ARRAY:
			if (number)
				return _pool_has(*_get<IntArray>(), (int)p_value);
			break;
		case REAL_ARRAY:
			if (number)
				return _pool_has(*_get<RealArray>(), (float)p_value);
			break;
		case STRING_ARRAY:
			if (tv == STRING)
				return _pool_has(*_get<StringArray>(), *p_value._get<String>());
			break;
		case VECTOR2_ARRAY:
			if (tv == VECTOR2)
				return _pool_has(*_get<Vector2Array>(), *p_value._get<Vector2>());
			break;
		case VECTOR3_ARRAY:
			if (tv == VECTOR3)
				return _pool_has(*_get<Vector3Array>(), *p_value._get<Vector3>());
			break;
		case COLOR_ARRAY:
			if (tv == COLOR)
				return _pool_has(*_get<ColorArray>(), *p_value._get<Color>());
			break;
		default:
			break;
	}
	if (r_valid)
		*r_valid = false;
	return false;
}

/* ------------------------------------------------------------- iteration */

bool VariantOperators::sequence_size(const Variant &p_v, int &r_size) {
	switch (p_v.type) {
		case Variant::STRING:
			r_size = get<String>(p_v).length();
			return true;
		case Variant::ARRAY:
			r_size = get<Array>(p_v).size();
			return true;
		case Variant::RAW_ARRAY:
			r_size = get<ByteArray>(p_v).size();
			return true;
		case Variant::INT_ARRAY:
			r_size = get<IntArray>(p_v).size();
			return true;
		case Variant::REAL_ARRAY:
			r_size = get<RealArray>(p_v).size();
			return true;
		case Variant::STRING_ARRAY:
			r_size = get<StringArray>(p_v).size();
			return true;
		case Variant::VECTOR2_ARRAY:
			r_size = get<Vector2Array>(p_v).size();
			return true;
		case Variant::VECTOR3_ARRAY:
			r_size = get<Vector3Array>(p_v).size();
			return true;
		case Variant::COLOR_ARRAY:
			r_size = get<ColorArray>(p_v).size();
			return true;
		default:
			return false;
	}
}

/* An object iterates through its own "_iter_init" and "_iter_next": the
 * position travels in a shared one-element Array, so the method changes the
 * caller's iterator by assigning to element 0 of its argument. */
static bool _object_iter_step(Object *p_obj, const StringName &p_method, Variant &r_iter, bool &r_valid) {
	Array box(true);
	box.push_back(r_iter);
	Variant arg = box;
	const Variant *args[1] = { &arg };
	Variant::CallError ce;
	Variant more = p_obj->call(p_method, args, 1, ce);
	if (box.size() != 1 || ce.error != Variant::CallError::CALL_OK) {
		r_valid = false;
		return false;
	}
	r_iter = box[0];
	return more;
}

bool Variant::iter_init(Variant &r_iter, bool &r_valid) const {
	r_valid = true;
	int size;
	if (VariantOperators::sequence_size(*this, size)) {
		if (size == 0)
			return false;
		r_iter = 0;
		return true;
	}
	switch (type) {
		case DICTIONARY: {
			const Variant *first = _get<Dictionary>()->next();
			if (!first)
				return false;
			r_iter = *first;
			return true;
		}
		case OBJECT: {
			Object *obj = _get_live_object();
			if (!obj) {
				r_valid = false;
				return false;
			}
			return _object_iter_step(obj, CoreStringNames::get_singleton()->iter_init, r_iter, r_valid);
		}
		default:
			r_valid = false;
			return false;
	}
}

bool Variant::iter_next(Variant &r_iter, bool &r_valid) const {
	r_valid = true;
	int size;
	if (type == ARRAY) // the common loop, without the type switch
		size = _get<Array>()->size();
	else if (!VariantOperators::sequence_size(*this, size))
		return VariantOperators::iter_next_other(*this, r_iter, r_valid);
	// 64 bits: the caller's position may be any integer, INT32_MAX included.
	const int64_t next = (int64_t)VariantOperators::index_of_iter(r_iter) + 1;
	if (next >= size)
		return false; // r_iter stays at the last position
	VariantOperators::set_int(r_iter, (int32_t)next);
	return true;
}

bool VariantOperators::iter_next_other(const Variant &p_v, Variant &r_iter, bool &r_valid) {
	switch (p_v.type) {
		case Variant::DICTIONARY: {
			const Variant *next = get<Dictionary>(p_v).next(&r_iter);
			if (!next)
				return false;
			r_iter = *next;
			return true;
		}
		case Variant::OBJECT: {
			Object *obj = live(p_v);
			if (!obj) {
				r_valid = false;
				return false;
			}
			return _object_iter_step(obj, CoreStringNames::get_singleton()->iter_next, r_iter, r_valid);
		}
		default:
			r_valid = false;
			return false;
	}
}

/* The element at a position of a pool array; false outside it. */
template <class T>
static _FORCE_INLINE_ bool _pool_element(const DVector<T> &p_pool, int p_index, Variant &r_ret) {
	if (p_index < 0 || p_index >= p_pool.size())
		return false;
	r_ret = p_pool[p_index];
	return true;
}

/* A position the steps never gave, or one the loop body's changes left past
 * the end, is answered as not iterable, not read. One value is returned on
 * every path, so that it is built in the caller's slot. */
Variant Variant::iter_get(const Variant &r_iter, bool &r_valid) const {
	typedef VariantOperators VO;
	Variant ret;
	bool valid;
	switch (type) {
		case ARRAY: {
			const Array &a = *_get<Array>();
			const int i = VO::index_of_iter(r_iter);
			valid = i >= 0 && i < a.size();
			if (valid)
				ret = a.get(i);
			break;
		}
		case STRING: {
			const String &str = *_get<String>();
			const int i = VO::index_of_iter(r_iter);
			valid = i >= 0 && i < str.length();
			if (valid)
				ret = str.substr(i, 1);
			break;
		}
		case RAW_ARRAY:
			valid = _pool_element(*_get<ByteArray>(), VO::index_of_iter(r_iter), ret);
			break;
		case INT_ARRAY:
			valid = _pool_element(*_get<IntArray>(), VO::index_of_iter(r_iter), ret);
			break;
		case REAL_ARRAY:
			valid = _pool_element(*_get<RealArray>(), VO::index_of_iter(r_iter), ret);
			break;
		case STRING_ARRAY:
			valid = _pool_element(*_get<StringArray>(), VO::index_of_iter(r_iter), ret);
			break;
		case VECTOR2_ARRAY:
			valid = _pool_element(*_get<Vector2Array>(), VO::index_of_iter(r_iter), ret);
			break;
		case VECTOR3_ARRAY:
			valid = _pool_element(*_get<Vector3Array>(), VO::index_of_iter(r_iter), ret);
			break;
		case COLOR_ARRAY:
			valid = _pool_element(*_get<ColorArray>(), VO::index_of_iter(r_iter), ret);
			break;
		case DICTIONARY:
			valid = true;
			ret = r_iter; // the loop visits the keys
			break;
		case OBJECT: {
			Object *obj = _get_live_object();
			valid = obj != nullptr;
			if (valid) {
				const Variant *args[1] = { &r_iter };
				CallError ce;
				ret = obj->call(CoreStringNames::get_singleton()->iter_get, args, 1, ce);
				valid = ce.error == CallError::CALL_OK;
				if (!valid)
					ret = Variant();
			}
			break;
		}
		default:
			valid = false;
			break;
	}
	r_valid = valid;
	return ret;
}

/* ------------------------------------------------- interpolation, blending */

/* The weighted sum of two numbers: c * b in float, the rest in double. */
static _FORCE_INLINE_ double _mix(double p_a, float p_b, float p_c) {
	return (1.0 - p_c) * p_a + (double)(p_c * p_b);
}

static _FORCE_INLINE_ float _lerp(float p_a, float p_b, float p_c) {
	return p_a + (p_b - p_a) * p_c;
}
static _FORCE_INLINE_ Vector2 _lerp(const Vector2 &p_a, const Vector2 &p_b, float p_c) {
	return Vector2(_lerp(p_a.x, p_b.x, p_c), _lerp(p_a.y, p_b.y, p_c));
}
static _FORCE_INLINE_ Vector3 _lerp(const Vector3 &p_a, const Vector3 &p_b, float p_c) {
	return Vector3(_lerp(p_a.x, p_b.x, p_c), _lerp(p_a.y, p_b.y, p_c), _lerp(p_a.z, p_b.z, p_c));
}

/* The length moves with the weight; the first half of the characters comes
 * from the first text, the second half from the second, and where the chosen
 * text is too short the other one, then spaces, fill in. */
static String _mix_text(const String &p_a, const String &p_b, float p_c) {
	const int len_a = p_a.length();
	const int len_b = p_b.length();
	const double n = (double)(len_b * p_c) + len_a * (1.0 - p_c);
	// Below one character (or NaN) nothing is left; a length no String can
	// hold is not made either.
	if (!(n >= 1.0) || n >= 2147483647.0)
		return String();
	const int len = (int)n;
	String text;
	if (text.resize(len + 1) != OK)
		return String();
	CharType *w = text.ptr();
	const CharType *a = p_a.c_str();
	const CharType *b = p_b.c_str();
	const int half = len / 2;
	for (int i = 0; i < len; i++) {
		if (i < half)
			w[i] = i < len_a ? a[i] : (i < len_b ? b[i] : ' ');
		else
			w[i] = i < len_b ? b[i] : (i < len_a ? a[i] : ' ');
	}
	w[len] = 0;
	return text;
}

template <class T>
static DVector<T> _lerp_pool(const DVector<T> &p_a, const DVector<T> &p_b, float p_c) {
	int len = p_a.size();
	DVector<T> mixed;
	mixed.resize(len);
	typename DVector<T>::Read ra = p_a.read();
	typename DVector<T>::Read rb = p_b.read();
	typename DVector<T>::Write w = mixed.write();
	for (int i = 0; i < len; i++)
		w[i] = _lerp(ra[i], rb[i], p_c);
	return mixed;
}

void Variant::interpolate(const Variant &p_a, const Variant &p_b, float p_c, Variant &r_dst) {
	typedef VariantOperators VO;
	if (p_a.type != p_b.type) {
		if (p_a.is_num() && p_b.is_num())
			r_dst = _mix((float)p_a, (float)p_b, p_c);
		else
			r_dst = p_a;
		return;
	}

	switch (p_a.type) {
		case NIL:
			r_dst = Variant();
			return;
		case INT:
			r_dst = real_to_int32_wrap(_mix(p_a._data._int, (float)p_b._data._int, p_c));
			return;
		case REAL:
			r_dst = _mix((float)p_a._data._real, (float)p_b._data._real, p_c);
			return;
		case STRING: {
			String text = _mix_text(VO::get<String>(p_a), VO::get<String>(p_b), p_c);
			VO::set_string(r_dst, text);
			return;
		}
		case VECTOR2:
			r_dst = _lerp(VO::get<Vector2>(p_a), VO::get<Vector2>(p_b), p_c);
			return;
		case VECTOR3:
			r_dst = _lerp(VO::get<Vector3>(p_a), VO::get<Vector3>(p_b), p_c);
			return;
		case RECT2: {
			const Rect2 &a = VO::get<Rect2>(p_a);
			const Rect2 &b = VO::get<Rect2>(p_b);
			r_dst = Rect2(_lerp(a.pos, b.pos, p_c), _lerp(a.size, b.size, p_c));
			return;
		}
		case _AABB: {
			const AABB &a = *p_a._data._aabb;
			const AABB &b = *p_b._data._aabb;
			r_dst = AABB(_lerp(a.pos, b.pos, p_c), _lerp(a.size, b.size, p_c));
			return;
		}
		case COLOR: {
			const Color &a = VO::get<Color>(p_a);
			const Color &b = VO::get<Color>(p_b);
			r_dst = Color(_lerp(a.r, b.r, p_c), _lerp(a.g, b.g, p_c), _lerp(a.b, b.b, p_c), _lerp(a.a, b.a, p_c));
			return;
		}
		case MATRIX32:
			r_dst = p_a._data._matrix32->interpolate_with(*p_b._data._matrix32, p_c);
			return;
		case QUAT:
			r_dst = VO::get<Quat>(p_a).slerp(VO::get<Quat>(p_b), p_c);
			return;
		case MATRIX3:
			r_dst = Transform(*p_a._data._matrix3).interpolate_with(Transform(*p_b._data._matrix3), p_c).basis;
			return;
		case TRANSFORM:
			r_dst = p_a._data._transform->interpolate_with(*p_b._data._transform, p_c);
			return;
		case VECTOR2_ARRAY: {
			const Vector2Array &a = VO::get<Vector2Array>(p_a);
			const Vector2Array &b = VO::get<Vector2Array>(p_b);
			if (a.size() == 0 || a.size() != b.size())
				r_dst = p_a;
			else
				r_dst = _lerp_pool(a, b, p_c);
			return;
		}
		case VECTOR3_ARRAY: {
			const Vector3Array &a = VO::get<Vector3Array>(p_a);
			const Vector3Array &b = VO::get<Vector3Array>(p_b);
			if (a.size() == 0 || a.size() != b.size())
				r_dst = p_a;
			else
				r_dst = _lerp_pool(a, b, p_c);
			return;
		}
		default:
			// Booleans, planes, images, paths, ids, objects, events and the
			// other containers (dictionaries too) do not mix: the first holds.
			r_dst = p_a;
			return;
	}
}

void Variant::blend(const Variant &p_a, const Variant &p_b, float p_c, Variant &r_dst) {
	typedef VariantOperators VO;
	if (p_a.type != p_b.type) {
		if (p_a.is_num() && p_b.is_num())
			r_dst = (float)p_a + (float)p_b * p_c;
		else
			r_dst = p_a;
		return;
	}

	switch (p_a.type) {
		case NIL:
			r_dst = Variant();
			return;
		case INT: {
			float sum = (float)p_a._data._int + (float)p_b._data._int * p_c;
			r_dst = real_to_int32_wrap((double)sum + 0.5);
			return;
		}
		case REAL:
			r_dst = p_a._data._real + p_b._data._real * (double)p_c;
			return;
		case VECTOR2:
			r_dst = VO::get<Vector2>(p_a) + VO::get<Vector2>(p_b) * p_c;
			return;
		case VECTOR3:
			r_dst = VO::get<Vector3>(p_a) + VO::get<Vector3>(p_b) * p_c;
			return;
		case RECT2: {
			const Rect2 &a = VO::get<Rect2>(p_a);
			const Rect2 &b = VO::get<Rect2>(p_b);
			r_dst = Rect2(a.pos + b.pos * p_c, a.size + b.size * p_c);
			return;
		}
		case _AABB: {
			const AABB &a = *p_a._data._aabb;
			const AABB &b = *p_b._data._aabb;
			r_dst = AABB(a.pos + b.pos * p_c, a.size + b.size * p_c);
			return;
		}
		case QUAT:
			r_dst = VO::get<Quat>(p_a) * Quat(0, 0, 0, 1).slerp(VO::get<Quat>(p_b), p_c);
			return;
		case COLOR: {
			const Color &a = VO::get<Color>(p_a);
			const Color &b = VO::get<Color>(p_b);
			Color sum;
			for (int i = 0; i < 4; i++) {
				float channel = a.components[i] + b.components[i] * p_c;
				sum.components[i] = channel > 1.0f ? 1.0f : channel; // no lower bound
			}
			r_dst = sum;
			return;
		}
		default:
			r_dst = p_c < 0.5f ? p_a : p_b;
			return;
	}
}

/* ------------------------------------------------ indexed and named access */

/* A member name: the text of a STRING key or a StringName, matched with the
 * ASCII literals of the member tables without building a String. A text is
 * compared by length first, then character by character; a name by its
 * stored hash (the text's djb2, folded here from the literal at compile
 * time), and only a name whose hash matches has its text read. */
template <int N>
static constexpr uint32_t _literal_hash(const char (&p_name)[N]) {
	uint32_t h = 5381;
	for (int i = 0; i < N - 1; i++)
		h = h * 33 + (uint32_t)p_name[i];
	return h;
}

struct _TextName {
	const String &text;
	template <int N>
	_FORCE_INLINE_ bool is(const char (&p_name)[N]) const {
		if (text.length() != N - 1)
			return false;
		const CharType *c = text.ptr();
		for (int i = 0; i < N - 1; i++) {
			if (c[i] != (CharType)p_name[i])
				return false;
		}
		return true;
	}
};
struct _InternedName {
	const StringName &name;
	const uint32_t hash;
	explicit _InternedName(const StringName &p_name)
	    : name(p_name), hash(p_name.hash()) {}
	template <int N>
	_FORCE_INLINE_ bool is(const char (&p_name)[N]) const {
		return hash == _literal_hash(p_name) && name.is_literal(p_name);
	}
};

/* An index key is an INT, or a REAL truncated toward zero where p_real is
 * set; a negative index counts from the end, once. */
static _FORCE_INLINE_ bool _index(const Variant &p_key, int p_size, bool p_real, int &r_index) {
	int i;
	if (p_key.get_type() == Variant::INT)
		i = p_key;
	else if (p_real && p_key.get_type() == Variant::REAL)
		i = p_key;
	else
		return false;
	if (i < 0)
		i += p_size;
	if (i < 0 || i >= p_size)
		return false;
	r_index = i;
	return true;
}

/* The channel in eighths of a byte: times 255, rounded half away from zero,
 * with no clamp. */
static _FORCE_INLINE_ int _channel8(float p_channel) {
	return real_to_int32_wrap(Math::round(p_channel * 255.0));
}
static _FORCE_INLINE_ float _from_channel8(const Variant &p_value) {
	return (float)((double)(float)p_value * 0.00392156862745098);
}

#define _GOT(m_value)                            \
	{                                            \
		VariantOperators::put(r_ret, (m_value)); \
		return true;                             \
	}

template <class K>
static bool _get_modifiers(const InputModifierState &p_mod, const K &p_name, Variant &r_ret) {
	if (p_name.is("shift"))
		_GOT(input_flag(p_mod.shift));
	if (p_name.is("alt"))
		_GOT(input_flag(p_mod.alt));
	if (p_name.is("control"))
		_GOT(input_flag(p_mod.control));
	if (p_name.is("meta"))
		_GOT(input_flag(p_mod.meta));
	return false;
}

template <class K>
static bool _get_event_member(const InputEvent &p_ev, const K &p_name, Variant &r_ret) {
	if (p_name.is("type"))
		_GOT(p_ev.type);
	if (p_name.is("device"))
		_GOT(p_ev.device);
	if (p_name.is("ID"))
		_GOT(p_ev.ID);

	switch (p_ev.type) {
		case InputEvent::KEY: {
			const InputEventKey &k = p_ev.key;
			if (_get_modifiers(k.mod, p_name, r_ret))
				return true;
			if (p_name.is("pressed"))
				_GOT(input_flag(k.pressed));
			if (p_name.is("scancode"))
				_GOT(k.scancode);
			if (p_name.is("unicode"))
				_GOT(k.unicode);
			if (p_name.is("echo"))
				_GOT(input_flag(k.echo));
			return false;
		}
		case InputEvent::MOUSE_MOTION:
		case InputEvent::MOUSE_BUTTON: {
			const bool motion = p_ev.type == InputEvent::MOUSE_MOTION;
			const InputEventMouse &m = motion ? static_cast<const InputEventMouse &>(p_ev.mouse_motion) : p_ev.mouse_button;
			if (_get_modifiers(m.mod, p_name, r_ret))
				return true;
			if (p_name.is("button_mask"))
				_GOT(m.button_mask);
			if (p_name.is("x"))
				_GOT(m.x);
			if (p_name.is("y"))
				_GOT(m.y);
			if (p_name.is("pos"))
				_GOT(Vector2(m.x, m.y));
			if (p_name.is("global_x"))
				_GOT(m.global_x);
			if (p_name.is("global_y"))
				_GOT(m.global_y);
			if (p_name.is("global_pos"))
				_GOT(Vector2(m.global_x, m.global_y));
			if (motion) {
				const InputEventMouseMotion &mm = p_ev.mouse_motion;
				if (p_name.is("relative_x"))
					_GOT(mm.relative_x);
				if (p_name.is("relative_y"))
					_GOT(mm.relative_y);
				if (p_name.is("relative_pos"))
					_GOT(Vector2(mm.relative_x, mm.relative_y));
				if (p_name.is("speed_x"))
					_GOT(mm.speed_x);
				if (p_name.is("speed_y"))
					_GOT(mm.speed_y);
				if (p_name.is("speed"))
					_GOT(Vector2(mm.speed_x, mm.speed_y));
			} else {
				const InputEventMouseButton &mb = p_ev.mouse_button;
				if (p_name.is("button_index"))
					_GOT(mb.button_index);
				if (p_name.is("pressed"))
					_GOT(input_flag(mb.pressed));
				if (p_name.is("doubleclick"))
					_GOT(input_flag(mb.doubleclick));
			}
			return false;
		}
		case InputEvent::JOYSTICK_MOTION:
			if (p_name.is("axis"))
				_GOT(p_ev.joy_motion.axis);
			if (p_name.is("value"))
				_GOT(p_ev.joy_motion.axis_value);
			return false;
		case InputEvent::JOYSTICK_BUTTON:
			if (p_name.is("button_index"))
				_GOT(p_ev.joy_button.button_index);
			if (p_name.is("pressed"))
				_GOT(input_flag(p_ev.joy_button.pressed));
			if (p_name.is("pressure"))
				_GOT(p_ev.joy_button.pressure);
			return false;
		case InputEvent::SCREEN_TOUCH: {
			const InputEventScreenTouch &t = p_ev.screen_touch;
			if (p_name.is("index"))
				_GOT(t.index);
			if (p_name.is("x"))
				_GOT(t.x);
			if (p_name.is("y"))
				_GOT(t.y);
			if (p_name.is("pos"))
				_GOT(Vector2(t.x, t.y));
			if (p_name.is("pressed"))
				_GOT(input_flag(t.pressed));
			return false;
		}
		case InputEvent::SCREEN_DRAG: {
			const InputEventScreenDrag &d = p_ev.screen_drag;
			if (p_name.is("index"))
				_GOT(d.index);
			if (p_name.is("x"))
				_GOT(d.x);
			if (p_name.is("y"))
				_GOT(d.y);
			if (p_name.is("pos"))
				_GOT(Vector2(d.x, d.y));
			if (p_name.is("relative_x"))
				_GOT(d.relative_x);
			if (p_name.is("relative_y"))
				_GOT(d.relative_y);
			if (p_name.is("relative_pos"))
				_GOT(Vector2(d.relative_x, d.relative_y));
			if (p_name.is("speed_x"))
				_GOT(d.speed_x);
			if (p_name.is("speed_y"))
				_GOT(d.speed_y);
			if (p_name.is("speed"))
				_GOT(Vector2(d.speed_x, d.speed_y));
			return false;
		}
		case InputEvent::ACTION:
			if (p_name.is("action"))
				_GOT(p_ev.action.action);
			if (p_name.is("pressed"))
				_GOT(input_flag(p_ev.action.pressed));
			return false;
		default:
			return false;
	}
}

template <class K>
bool VariantOperators::get_member(const Variant &p_v, const K &p_name, Variant &r_ret) {
	switch (p_v.type) {
		case Variant::VECTOR2: {
			const Vector2 &v = get<Vector2>(p_v);
			if (p_name.is("x") || p_name.is("width"))
				_GOT(v.x);
			if (p_name.is("y") || p_name.is("height"))
				_GOT(v.y);
			return false;
		}
		case Variant::RECT2: {
			const Rect2 &r = get<Rect2>(p_v);
			if (p_name.is("pos"))
				_GOT(r.pos);
			if (p_name.is("size"))
				_GOT(r.size);
			if (p_name.is("end"))
				_GOT(r.pos + r.size);
			return false;
		}
		case Variant::VECTOR3: {
			const Vector3 &v = get<Vector3>(p_v);
			if (p_name.is("x"))
				_GOT(v.x);
			if (p_name.is("y"))
				_GOT(v.y);
			if (p_name.is("z"))
				_GOT(v.z);
			return false;
		}
		case Variant::MATRIX32: {
			const Matrix32 &m = heap<Matrix32>(p_v);
			if (p_name.is("x"))
				_GOT(m.elements[0]);
			if (p_name.is("y"))
				_GOT(m.elements[1]);
			if (p_name.is("o"))
				_GOT(m.elements[2]);
			return false;
		}
		case Variant::PLANE: {
			const Plane &p = get<Plane>(p_v);
			if (p_name.is("x"))
				_GOT(p.normal.x);
			if (p_name.is("y"))
				_GOT(p.normal.y);
			if (p_name.is("z"))
				_GOT(p.normal.z);
			if (p_name.is("d"))
				_GOT(p.d);
			if (p_name.is("normal"))
				_GOT(p.normal);
			return false;
		}
		case Variant::QUAT: {
			const Quat &q = get<Quat>(p_v);
			if (p_name.is("x"))
				_GOT(q.x);
			if (p_name.is("y"))
				_GOT(q.y);
			if (p_name.is("z"))
				_GOT(q.z);
			if (p_name.is("w"))
				_GOT(q.w);
			return false;
		}
		case Variant::_AABB: {
			const AABB &b = heap<AABB>(p_v);
			if (p_name.is("pos"))
				_GOT(b.pos);
			if (p_name.is("size"))
				_GOT(b.size);
			if (p_name.is("end"))
				_GOT(b.pos + b.size);
			return false;
		}
		case Variant::MATRIX3: {
			const Matrix3 &m = heap<Matrix3>(p_v);
			if (p_name.is("x"))
				_GOT(m.get_axis(0));
			if (p_name.is("y"))
				_GOT(m.get_axis(1));
			if (p_name.is("z"))
				_GOT(m.get_axis(2));
			return false;
		}
		case Variant::TRANSFORM: {
			const Transform &t = heap<Transform>(p_v);
			if (p_name.is("basis"))
				_GOT(t.basis);
			if (p_name.is("origin"))
				_GOT(t.origin);
			return false;
		}
		case Variant::COLOR: {
			const Color &c = get<Color>(p_v);
			if (p_name.is("r"))
				_GOT(c.r);
			if (p_name.is("g"))
				_GOT(c.g);
			if (p_name.is("b"))
				_GOT(c.b);
			if (p_name.is("a"))
				_GOT(c.a);
			if (p_name.is("h"))
				_GOT(c.get_h());
			if (p_name.is("s"))
				_GOT(c.get_s());
			if (p_name.is("v"))
				_GOT(c.get_v());
			if (p_name.is("r8"))
				_GOT(_channel8(c.r));
			if (p_name.is("g8"))
				_GOT(_channel8(c.g));
			if (p_name.is("b8"))
				_GOT(_channel8(c.b));
			if (p_name.is("a8"))
				_GOT(_channel8(c.a));
			return false;
		}
		case Variant::INPUT_EVENT:
			return _get_event_member(heap<InputEvent>(p_v), p_name, r_ret);
		default:
			return false;
	}
}

/* The element at an index key of a pool array, read as V. */
template <class T, class V = T>
static _FORCE_INLINE_ bool _pool_get(const Variant &p_v, const Variant &p_key, Variant &r_ret) {
	const DVector<T> &a = VariantOperators::get<DVector<T>>(p_v);
	int i;
	if (!_index(p_key, a.size(), true, i))
		return false;
	VariantOperators::put(r_ret, (V)a[i]);
	return true;
}

bool VariantOperators::get_key(const Variant &p_v, const Variant &p_key, Variant &r_ret) {
	int i;
	switch (p_v.type) {
		case Variant::STRING: {
			const String &str = get<String>(p_v);
			if (_index(p_key, str.length(), true, i))
				_GOT(str.substr(i, 1));
			return false;
		}
		case Variant::VECTOR2:
			if (_index(p_key, 2, true, i))
				_GOT(get<Vector2>(p_v)[i]);
			break;
		case Variant::VECTOR3:
			if (_index(p_key, 3, true, i))
				_GOT(get<Vector3>(p_v)[i]);
			break;
		case Variant::MATRIX32:
			if (_index(p_key, 3, true, i))
				_GOT(heap<Matrix32>(p_v).elements[i]);
			break;
		case Variant::MATRIX3:
			if (_index(p_key, 3, true, i))
				_GOT(heap<Matrix3>(p_v).get_axis(i));
			break;
		case Variant::TRANSFORM:
			if (_index(p_key, 4, true, i)) {
				const Transform &t = heap<Transform>(p_v);
				_GOT(i < 3 ? t.basis.get_axis(i) : t.origin);
			}
			break;
		case Variant::COLOR:
			if (_index(p_key, 4, false, i))
				_GOT(get<Color>(p_v).components[i]);
			break;
		case Variant::DICTIONARY: {
			const Variant *value = get<Dictionary>(p_v).getptr(p_key);
			if (!value)
				return false; // a read never inserts
			_GOT(*value);
		}
		case Variant::ARRAY: {
			const Array &a = get<Array>(p_v);
			if (_index(p_key, a.size(), true, i))
				_GOT(a.get(i));
			return false;
		}
		case Variant::RAW_ARRAY:
			return _pool_get<uint8_t, int>(p_v, p_key, r_ret);
		case Variant::INT_ARRAY:
			return _pool_get<int>(p_v, p_key, r_ret);
		case Variant::REAL_ARRAY:
			return _pool_get<real_t>(p_v, p_key, r_ret);
		case Variant::STRING_ARRAY:
			return _pool_get<String>(p_v, p_key, r_ret);
		case Variant::VECTOR2_ARRAY:
			return _pool_get<Vector2>(p_v, p_key, r_ret);
		case Variant::VECTOR3_ARRAY:
			return _pool_get<Vector3>(p_v, p_key, r_ret);
		case Variant::COLOR_ARRAY:
			return _pool_get<Color>(p_v, p_key, r_ret);
		default:
			break;
	}
	if (p_key.type != Variant::STRING)
		return false;
	return get_member(p_v, _TextName{ get<String>(p_key) }, r_ret);
}

#undef _GOT

/* Writers of event fields. A number is an INT or a REAL, a truth a BOOL,
 * INT or REAL, a vector a VECTOR2; with p_any set every value is taken and
 * converted. Nothing is written when the value is refused. */
static bool _store(int &r_field, const Variant &p_value, bool p_any) {
	if (!p_any && !p_value.is_num())
		return false;
	r_field = p_value;
	return true;
}
static bool _store(uint32_t &r_field, const Variant &p_value, bool p_any) {
	if (!p_any && !p_value.is_num())
		return false;
	r_field = p_value;
	return true;
}
static bool _store(float &r_field, const Variant &p_value, bool p_any) {
	if (!p_any && !p_value.is_num())
		return false;
	r_field = p_value;
	return true;
}
static bool _storeinput_flag(bool &r_field, const Variant &p_value, bool p_any) {
	if (!p_any && !p_value.is_num() && p_value.get_type() != Variant::BOOL)
		return false;
	bool valid;
	r_field = p_value.booleanize(valid);
	return true;
}
/* An integer pair: each component truncated toward zero. */
static bool _store_point(int &r_x, int &r_y, const Variant &p_value, bool p_any) {
	if (!p_any && p_value.get_type() != Variant::VECTOR2)
		return false;
	Vector2 v = p_value;
	r_x = real_to_int32_wrap(v.x);
	r_y = real_to_int32_wrap(v.y);
	return true;
}
static bool _store_vector(float &r_x, float &r_y, const Variant &p_value, bool p_any) {
	if (!p_any && p_value.get_type() != Variant::VECTOR2)
		return false;
	Vector2 v = p_value;
	r_x = v.x;
	r_y = v.y;
	return true;
}

template <class K>
static bool _set_modifiers(InputModifierState &r_mod, const K &p_name, const Variant &p_value, bool &r_done) {
	r_done = true;
	if (p_name.is("shift"))
		return _storeinput_flag(r_mod.shift, p_value, false);
	if (p_name.is("alt"))
		return _storeinput_flag(r_mod.alt, p_value, false);
	if (p_name.is("control"))
		return _storeinput_flag(r_mod.control, p_value, false);
	if (p_name.is("meta"))
		return _storeinput_flag(r_mod.meta, p_value, false);
	r_done = false;
	return false;
}

template <class K>
static bool _set_event_member(InputEvent &r_ev, const K &p_name, const Variant &p_value) {
	if (p_name.is("type")) {
		if (!p_value.is_num())
			return false;
		int kind = p_value;
		if (kind < 0 || kind >= InputEvent::TYPE_MAX)
			return false;
		r_ev.type = kind; // the fields of the old kind stay as they are
		return true;
	}
	if (p_name.is("device"))
		return _store(r_ev.device, p_value, false);
	if (p_name.is("ID"))
		return _store(r_ev.ID, p_value, false);

	bool done;
	switch (r_ev.type) {
		case InputEvent::KEY: {
			InputEventKey &k = r_ev.key;
			bool ok = _set_modifiers(k.mod, p_name, p_value, done);
			if (done)
				return ok;
			if (p_name.is("pressed"))
				return _storeinput_flag(k.pressed, p_value, false);
			if (p_name.is("scancode"))
				return _store(k.scancode, p_value, false);
			if (p_name.is("unicode"))
				return _store(k.unicode, p_value, false);
			if (p_name.is("echo"))
				return _storeinput_flag(k.echo, p_value, false);
			return false;
		}
		case InputEvent::MOUSE_MOTION:
		case InputEvent::MOUSE_BUTTON: {
			const bool motion = r_ev.type == InputEvent::MOUSE_MOTION;
			InputEventMouse &m = motion ? static_cast<InputEventMouse &>(r_ev.mouse_motion) : r_ev.mouse_button;
			bool ok = _set_modifiers(m.mod, p_name, p_value, done);
			if (done)
				return ok;
			if (p_name.is("button_mask"))
				return _store(m.button_mask, p_value, false);
			if (p_name.is("x"))
				return _store(m.x, p_value, false);
			if (p_name.is("y"))
				return _store(m.y, p_value, false);
			if (p_name.is("pos"))
				return _store_point(m.x, m.y, p_value, false);
			if (p_name.is("global_x"))
				return _store(m.global_x, p_value, false);
			if (p_name.is("global_y"))
				return _store(m.global_y, p_value, false);
			if (p_name.is("global_pos"))
				return _store_point(m.global_x, m.global_y, p_value, false);
			if (motion) {
				InputEventMouseMotion &mm = r_ev.mouse_motion;
				if (p_name.is("relative_x"))
					return _store(mm.relative_x, p_value, false);
				if (p_name.is("relative_y"))
					return _store(mm.relative_y, p_value, false);
				if (p_name.is("relative_pos"))
					return _store_point(mm.relative_x, mm.relative_y, p_value, false);
				if (p_name.is("speed_x"))
					return _store(mm.speed_x, p_value, false);
				if (p_name.is("speed_y"))
					return _store(mm.speed_y, p_value, false);
				if (p_name.is("speed"))
					return _store_vector(mm.speed_x, mm.speed_y, p_value, false);
			} else {
				InputEventMouseButton &mb = r_ev.mouse_button;
				if (p_name.is("button_index"))
					return _store(mb.button_index, p_value, false);
				if (p_name.is("pressed"))
					return _storeinput_flag(mb.pressed, p_value, false);
				if (p_name.is("doubleclick"))
					return _storeinput_flag(mb.doubleclick, p_value, false);
			}
			return false;
		}
		case InputEvent::JOYSTICK_MOTION:
			if (p_name.is("axis"))
				return _store(r_ev.joy_motion.axis, p_value, false);
			if (p_name.is("value"))
				return _store(r_ev.joy_motion.axis_value, p_value, false);
			return false;
		case InputEvent::JOYSTICK_BUTTON:
			if (p_name.is("button_index"))
				return _store(r_ev.joy_button.button_index, p_value, false);
			if (p_name.is("pressed"))
				return _storeinput_flag(r_ev.joy_button.pressed, p_value, false);
			if (p_name.is("pressure"))
				return _store(r_ev.joy_button.pressure, p_value, false);
			return false;
		case InputEvent::SCREEN_TOUCH: {
			InputEventScreenTouch &t = r_ev.screen_touch;
			if (p_name.is("index"))
				return _store(t.index, p_value, true);
			if (p_name.is("x"))
				return _store(t.x, p_value, true);
			if (p_name.is("y"))
				return _store(t.y, p_value, true);
			if (p_name.is("pos"))
				return _store_point(t.x, t.y, p_value, true);
			if (p_name.is("pressed"))
				return _storeinput_flag(t.pressed, p_value, true);
			return false;
		}
		case InputEvent::SCREEN_DRAG: {
			InputEventScreenDrag &d = r_ev.screen_drag;
			if (p_name.is("index"))
				return _store(d.index, p_value, true);
			if (p_name.is("x"))
				return _store(d.x, p_value, true);
			if (p_name.is("y"))
				return _store(d.y, p_value, true);
			if (p_name.is("pos"))
				return _store_point(d.x, d.y, p_value, true);
			if (p_name.is("relative_x"))
				return _store(d.relative_x, p_value, true);
			if (p_name.is("relative_y"))
				return _store(d.relative_y, p_value, true);
			if (p_name.is("relative_pos"))
				return _store_point(d.relative_x, d.relative_y, p_value, true);
			if (p_name.is("speed_x"))
				return _store(d.speed_x, p_value, true);
			if (p_name.is("speed_y"))
				return _store(d.speed_y, p_value, true);
			if (p_name.is("speed"))
				return _store_vector(d.speed_x, d.speed_y, p_value, true);
			return false;
		}
		case InputEvent::ACTION:
			if (p_name.is("action"))
				return _store(r_ev.action.action, p_value, true);
			if (p_name.is("pressed"))
				return _storeinput_flag(r_ev.action.pressed, p_value, true);
			return false;
		default:
			return false;
	}
}

template <class K>
bool VariantOperators::set_member(Variant &p_v, const K &p_name, const Variant &p_value) {
	const Variant::Type tv = p_value.type;
	const bool number = tv == Variant::INT || tv == Variant::REAL;
	switch (p_v.type) {
		case Variant::VECTOR2: {
			Vector2 &v = get_mut<Vector2>(p_v);
			if (!number)
				return false;
			if (p_name.is("x") || p_name.is("width"))
				v.x = p_value;
			else if (p_name.is("y") || p_name.is("height"))
				v.y = p_value;
			else
				return false;
			return true;
		}
		case Variant::RECT2: {
			Rect2 &r = get_mut<Rect2>(p_v);
			if (tv != Variant::VECTOR2)
				return false;
			const Vector2 &value = get<Vector2>(p_value);
			if (p_name.is("pos"))
				r.pos = value;
			else if (p_name.is("size"))
				r.size = value;
			else if (p_name.is("end"))
				r.size = value - r.pos;
			else
				return false;
			return true;
		}
		case Variant::VECTOR3: {
			Vector3 &v = get_mut<Vector3>(p_v);
			if (!number)
				return false;
			if (p_name.is("x"))
				v.x = p_value;
			else if (p_name.is("y"))
				v.y = p_value;
			else if (p_name.is("z"))
				v.z = p_value;
			else
				return false;
			return true;
		}
		case Variant::MATRIX32: {
			Matrix32 &m = heap<Matrix32>(p_v);
			if (tv != Variant::VECTOR2)
				return false;
			const Vector2 &value = get<Vector2>(p_value);
			if (p_name.is("x"))
				m.elements[0] = value;
			else if (p_name.is("y"))
				m.elements[1] = value;
			else if (p_name.is("o"))
				m.elements[2] = value;
			else
				return false;
			return true;
		}
		case Variant::PLANE: {
			Plane &p = get_mut<Plane>(p_v);
			if (p_name.is("normal")) {
				if (tv != Variant::VECTOR3)
					return false;
				p.normal = get<Vector3>(p_value);
				return true;
			}
			if (!number)
				return false;
			if (p_name.is("x"))
				p.normal.x = p_value;
			else if (p_name.is("y"))
				p.normal.y = p_value;
			else if (p_name.is("z"))
				p.normal.z = p_value;
			else if (p_name.is("d"))
				p.d = p_value;
			else
				return false;
			return true;
		}
		case Variant::QUAT: {
			Quat &q = get_mut<Quat>(p_v);
			if (!number)
				return false;
			if (p_name.is("x"))
				q.x = p_value;
			else if (p_name.is("y"))
				q.y = p_value;
			else if (p_name.is("z"))
				q.z = p_value;
			else if (p_name.is("w"))
				q.w = p_value;
			else
				return false;
			return true;
		}
		case Variant::_AABB: {
			AABB &b = heap<AABB>(p_v);
			if (tv != Variant::VECTOR3)
				return false;
			const Vector3 &value = get<Vector3>(p_value);
			if (p_name.is("pos"))
				b.pos = value;
			else if (p_name.is("size"))
				b.size = value;
			else if (p_name.is("end"))
				b.size = value - b.pos;
			else
				return false;
			return true;
		}
		case Variant::MATRIX3: {
			Matrix3 &m = heap<Matrix3>(p_v);
			if (tv != Variant::VECTOR3)
				return false;
			const Vector3 &value = get<Vector3>(p_value);
			if (p_name.is("x"))
				m.set_axis(0, value);
			else if (p_name.is("y"))
				m.set_axis(1, value);
			else if (p_name.is("z"))
				m.set_axis(2, value);
			else
				return false;
			return true;
		}
		case Variant::TRANSFORM: {
			Transform &t = heap<Transform>(p_v);
			if (p_name.is("basis")) {
				if (tv != Variant::MATRIX3)
					return false;
				t.basis = heap<Matrix3>(p_value);
				return true;
			}
			if (p_name.is("origin")) {
				if (tv != Variant::VECTOR3)
					return false;
				t.origin = get<Vector3>(p_value);
				return true;
			}
			return false;
		}
		case Variant::COLOR: {
			Color &c = get_mut<Color>(p_v);
			if (!number)
				return false;
			if (p_name.is("r"))
				c.r = p_value;
			else if (p_name.is("g"))
				c.g = p_value;
			else if (p_name.is("b"))
				c.b = p_value;
			else if (p_name.is("a"))
				c.a = p_value;
			else if (p_name.is("h")) // the alpha becomes 1
				c.set_hsv(p_value, c.get_s(), c.get_v(), 1.0);
			else if (p_name.is("s"))
				c.set_hsv(c.get_h(), p_value, c.get_v(), 1.0);
			else if (p_name.is("v"))
				c.set_hsv(c.get_h(), c.get_s(), p_value, 1.0);
			else if (p_name.is("r8"))
				c.r = _from_channel8(p_value);
			else if (p_name.is("g8"))
				c.g = _from_channel8(p_value);
			else if (p_name.is("b8"))
				c.b = _from_channel8(p_value);
			else if (p_name.is("a8"))
				c.a = _from_channel8(p_value);
			else
				return false;
			return true;
		}
		case Variant::INPUT_EVENT:
			return _set_event_member(heap<InputEvent>(p_v), p_name, p_value);
		default:
			return false;
	}
}

/* The text with its character i replaced by p_with, which may be empty or
 * longer than one character; false, and the text kept, when the new text
 * cannot be made. */
static bool _replace_char(String &r_text, int p_index, const String &p_with) {
	const int len = r_text.length();
	const int with_len = p_with.length();
	const int tail = len - p_index - 1;
	if (p_index + with_len + tail == 0) {
		r_text = String();
		return true;
	}
	String text;
	if (text.resize(p_index + with_len + tail + 1) != OK)
		return false;
	CharType *w = text.ptr();
	memcpy(w, r_text.c_str(), p_index * sizeof(CharType));
	memcpy(w + p_index, p_with.c_str(), with_len * sizeof(CharType));
	memcpy(w + p_index + with_len, r_text.c_str() + p_index + 1, tail * sizeof(CharType));
	w[p_index + with_len + tail] = 0;
	r_text = text;
	return true;
}

/* Writes the element at an index key of a pool array. */
template <class T>
static _FORCE_INLINE_ bool _pool_set(Variant &p_v, const Variant &p_key, const T &p_element) {
	DVector<T> &a = VariantOperators::get_mut<DVector<T>>(p_v);
	int i;
	if (!_index(p_key, a.size(), true, i))
		return false;
	a.set(i, p_element);
	return true;
}

bool VariantOperators::set_key(Variant &p_v, const Variant &p_key, const Variant &p_value) {
	const Variant::Type tv = p_value.type;
	const bool number = tv == Variant::INT || tv == Variant::REAL;
	int i;
	switch (p_v.type) {
		case Variant::STRING: {
			String &str = get_mut<String>(p_v);
			if (!_index(p_key, str.length(), true, i))
				return false;
			String with;
			if (number)
				with = String::chr((CharType)(int)p_value);
			else if (tv == Variant::STRING)
				with = get<String>(p_value); // a counted copy: p_value may be p_v
			else
				return false;
			return _replace_char(str, i, with);
		}
		case Variant::VECTOR2:
			if (_index(p_key, 2, true, i)) {
				if (!number)
					return false;
				get_mut<Vector2>(p_v)[i] = p_value;
				return true;
			}
			break;
		case Variant::VECTOR3:
			if (_index(p_key, 3, true, i)) {
				if (!number)
					return false;
				get_mut<Vector3>(p_v)[i] = p_value;
				return true;
			}
			break;
		case Variant::MATRIX32:
			if (_index(p_key, 3, true, i)) {
				if (tv != Variant::VECTOR2)
					return false;
				heap<Matrix32>(p_v).elements[i] = get<Vector2>(p_value);
				return true;
			}
			break;
		case Variant::MATRIX3:
			if (_index(p_key, 3, true, i)) {
				if (tv != Variant::VECTOR3)
					return false;
				heap<Matrix3>(p_v).set_axis(i, get<Vector3>(p_value));
				return true;
			}
			break;
		case Variant::TRANSFORM:
			if (_index(p_key, 4, true, i)) {
				if (tv != Variant::VECTOR3)
					return false;
				Transform &t = heap<Transform>(p_v);
				if (i < 3)
					t.basis.set_axis(i, get<Vector3>(p_value));
				else
					t.origin = get<Vector3>(p_value);
				return true;
			}
			break;
		case Variant::COLOR:
			if (_index(p_key, 4, false, i)) {
				if (!number)
					return false;
				get_mut<Color>(p_v).components[i] = p_value;
				return true;
			}
			break;
		case Variant::DICTIONARY: {
			// Copied first: an insertion may move what p_value refers to.
			Variant value = p_value;
			get_mut<Dictionary>(p_v)[p_key] = value;
			return true;
		}
		case Variant::ARRAY: {
			Array &a = get_mut<Array>(p_v);
			if (!_index(p_key, a.size(), true, i))
				return false;
			a[i] = p_value;
			return true;
		}
		case Variant::RAW_ARRAY:
			return number && _pool_set(p_v, p_key, (uint8_t)p_value);
		case Variant::INT_ARRAY:
			return number && _pool_set(p_v, p_key, (int)p_value);
		case Variant::REAL_ARRAY:
			return number && _pool_set(p_v, p_key, (real_t)p_value);
		case Variant::STRING_ARRAY:
			return tv == Variant::STRING && _pool_set(p_v, p_key, get<String>(p_value));
		case Variant::VECTOR2_ARRAY:
			return tv == Variant::VECTOR2 && _pool_set(p_v, p_key, get<Vector2>(p_value));
		case Variant::VECTOR3_ARRAY:
			return tv == Variant::VECTOR3 && _pool_set(p_v, p_key, get<Vector3>(p_value));
		case Variant::COLOR_ARRAY:
			return tv == Variant::COLOR && _pool_set(p_v, p_key, get<Color>(p_value));
		default:
			break;
	}
	if (p_key.type != Variant::STRING)
		return false;
	return set_member(p_v, _TextName{ get<String>(p_key) }, p_value);
}

/* The readers return one named value on every path, so that it is built in
 * the caller's slot: a copy out of a local would load the payload whole
 * just after it was stored in parts. */
Variant Variant::get(const Variant &p_key, bool *r_valid) const {
	Variant ret;
	if (type == OBJECT) {
		if (r_valid)
			*r_valid = false;
		Object *obj = _get_live_object();
		if (obj) {
			// The object sets the caller's flag itself.
			if (p_key.type == STRING)
				ret = obj->get(StringName(*p_key._get<String>()), r_valid);
			else
				ret = obj->getvar(p_key, r_valid);
		}
		return ret;
	}
	const bool valid = VariantOperators::get_key(*this, p_key, ret);
	if (r_valid)
		*r_valid = valid;
	return ret;
}

void Variant::set(const Variant &p_key, const Variant &p_value, bool *r_valid) {
	if (r_valid)
		*r_valid = false;
	if (type == OBJECT) {
		Object *obj = _get_live_object();
		if (!obj)
			return;
		if (p_key.type == STRING)
			obj->set(StringName(*p_key._get<String>()), p_value, r_valid);
		else
			obj->setvar(p_key, p_value, r_valid);
		return;
	}
	if (VariantOperators::set_key(*this, p_key, p_value) && r_valid)
		*r_valid = true;
}

Variant Variant::get_named(const StringName &p_name, bool *r_valid) const {
	Variant ret;
	switch (type) {
		case OBJECT: {
			if (r_valid)
				*r_valid = false;
			Object *obj = _get_live_object();
			if (obj)
				ret = obj->get(p_name, r_valid);
			return ret;
		}
		case DICTIONARY:
			ret = get(Variant(String(p_name)), r_valid);
			return ret;
		default: {
			const bool valid = VariantOperators::get_member(*this, _InternedName(p_name), ret);
			if (r_valid)
				*r_valid = valid;
			return ret;
		}
	}
}

void Variant::set_named(const StringName &p_name, const Variant &p_value, bool *r_valid) {
	if (r_valid)
		*r_valid = false;
	switch (type) {
		case OBJECT: {
			Object *obj = _get_live_object();
			if (obj)
				obj->set(p_name, p_value, r_valid);
			return;
		}
		case DICTIONARY:
			set(Variant(String(p_name)), p_value, r_valid);
			return;
		default:
			if (VariantOperators::set_member(*this, _InternedName(p_name), p_value) && r_valid)
				*r_valid = true;
			return;
	}
}

/* --------------------------------------------------------- property lists */

static void _add_properties(List<PropertyInfo> *p_list, Variant::Type p_type, std::initializer_list<const char *> p_names) {
	for (const char *name : p_names)
		p_list->push_back(PropertyInfo(p_type, name));
}

static void _add_event_properties(const InputEvent &p_ev, List<PropertyInfo> *p_list) {
	_add_properties(p_list, Variant::INT, { "type", "device", "ID" });
	switch (p_ev.type) {
		case InputEvent::KEY:
		case InputEvent::MOUSE_MOTION:
		case InputEvent::MOUSE_BUTTON:
			_add_properties(p_list, Variant::BOOL, { "shift", "alt", "control", "meta" });
			break;
		default:
			break;
	}
	switch (p_ev.type) {
		case InputEvent::KEY:
			_add_properties(p_list, Variant::BOOL, { "pressed", "echo" });
			_add_properties(p_list, Variant::INT, { "scancode", "unicode" });
			break;
		case InputEvent::MOUSE_MOTION:
		case InputEvent::MOUSE_BUTTON:
			_add_properties(p_list, Variant::INT, { "button_mask", "x", "y" });
			_add_properties(p_list, Variant::VECTOR2, { "pos" });
			_add_properties(p_list, Variant::INT, { "global_x", "global_y" });
			_add_properties(p_list, Variant::VECTOR2, { "global_pos" });
			if (p_ev.type == InputEvent::MOUSE_MOTION) {
				_add_properties(p_list, Variant::INT, { "relative_x", "relative_y" });
				_add_properties(p_list, Variant::VECTOR2, { "relative_pos" });
				_add_properties(p_list, Variant::REAL, { "speed_x", "speed_y" });
				_add_properties(p_list, Variant::VECTOR2, { "speed" });
			} else {
				_add_properties(p_list, Variant::INT, { "button_index" });
				_add_properties(p_list, Variant::BOOL, { "pressed", "doubleclick" });
			}
			break;
		case InputEvent::JOYSTICK_MOTION:
			_add_properties(p_list, Variant::INT, { "axis" });
			_add_properties(p_list, Variant::REAL, { "value" });
			break;
		case InputEvent::JOYSTICK_BUTTON:
			_add_properties(p_list, Variant::INT, { "button_index" });
			_add_properties(p_list, Variant::BOOL, { "pressed" });
			_add_properties(p_list, Variant::REAL, { "pressure" });
			break;
		case InputEvent::SCREEN_TOUCH:
		case InputEvent::SCREEN_DRAG:
			_add_properties(p_list, Variant::INT, { "index" });
			// Declared as reals although get answers integers.
			_add_properties(p_list, Variant::REAL, { "x", "y" });
			_add_properties(p_list, Variant::VECTOR2, { "pos" });
			if (p_ev.type == InputEvent::SCREEN_TOUCH) {
				_add_properties(p_list, Variant::BOOL, { "pressed" });
			} else {
				_add_properties(p_list, Variant::REAL, { "relative_x", "relative_y" });
				_add_properties(p_list, Variant::VECTOR2, { "relative_pos" });
				_add_properties(p_list, Variant::REAL, { "speed_x", "speed_y" });
				_add_properties(p_list, Variant::VECTOR2, { "speed" });
			}
			break;
		default:
			break; // NONE and ACTION list only the common three
	}
}

void Variant::get_property_list(List<PropertyInfo> *p_list) const {
	switch (type) {
		case VECTOR2:
			_add_properties(p_list, REAL, { "x", "y", "width", "height" });
			break;
		case RECT2:
			_add_properties(p_list, VECTOR2, { "pos", "size", "end" });
			break;
		case VECTOR3:
			_add_properties(p_list, REAL, { "x", "y", "z" });
			break;
		case MATRIX32:
			_add_properties(p_list, VECTOR2, { "x", "y", "o" });
			break;
		case PLANE:
			_add_properties(p_list, VECTOR3, { "normal" });
			_add_properties(p_list, REAL, { "x", "y", "z", "d" });
			break;
		case QUAT:
			_add_properties(p_list, REAL, { "x", "y", "z", "w" });
			break;
		case _AABB:
			_add_properties(p_list, VECTOR3, { "pos", "size", "end" });
			break;
		case MATRIX3:
			_add_properties(p_list, VECTOR3, { "x", "y", "z" });
			break;
		case TRANSFORM:
			_add_properties(p_list, MATRIX3, { "basis" });
			_add_properties(p_list, VECTOR3, { "origin" });
			break;
		case COLOR:
			_add_properties(p_list, REAL, { "r", "g", "b", "a", "h", "s", "v" });
			_add_properties(p_list, INT, { "r8", "g8", "b8", "a8" });
			break;
		case OBJECT: {
			Object *obj = _get_live_object();
			if (obj)
				obj->get_property_list(p_list, false);
			break;
		}
		case INPUT_EVENT:
			_add_event_properties(*_data._input_event, p_list);
			break;
		case DICTIONARY: {
			List<Variant> keys;
			_get<Dictionary>()->get_key_list(&keys);
			for (const List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				if (E->get().type == STRING)
					p_list->push_back(PropertyInfo(STRING, *E->get()._get<String>()));
			}
			break;
		}
		default:
			break; // scalars, text, paths, ids, images and the arrays have no members
	}
}
