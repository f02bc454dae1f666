/* The 25 operators of values, the truth value and the type-strict comparisons
 * built on them. evaluate dispatches on the operator, then on the left type,
 * then tests the right type; an undefined pair only clears r_valid and leaves
 * r_ret alone. Results are built before r_ret is written, so r_ret may be an
 * operand. 32-bit integer arithmetic wraps and is done in unsigned types:
 * nothing here relies on signed overflow or on shifting negative numbers.
 * Membership and iteration follow: the caller owns the iterator, a position
 * or a key, and no container keeps iteration state; nothing here prints.
 * Interpolation and blending answer every pair of values. */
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

bool VariantOperators::less(const Variant &p_a, const Variant &p_b, bool &r_valid) {
	r_valid = true;
	Variant::Type ta = p_a.type;
	Variant::Type tb = p_b.type;

	switch (ta) {
		case Variant::BOOL:
		case Variant::INT:
		case Variant::REAL:
			if (!is_numeric(tb))
				break;
			if (ta == Variant::REAL || tb == Variant::REAL)
				return as_real(p_a) < as_real(p_b);
			return as_int(p_a) < as_int(p_b);
		case Variant::STRING:
			if (tb == Variant::STRING)
				return get<String>(p_a) < get<String>(p_b);
			if (tb == Variant::NODE_PATH)
				return get<String>(p_a) < String(get<NodePath>(p_b));
			break;
		case Variant::VECTOR2:
			if (tb == ta) {
				const Vector2 &a = get<Vector2>(p_a);
				const Vector2 &b = get<Vector2>(p_b);
				return a.x != b.x ? a.x < b.x : a.y < b.y;
			}
			break;
		case Variant::VECTOR3:
			if (tb == ta) {
				const Vector3 &a = get<Vector3>(p_a);
				const Vector3 &b = get<Vector3>(p_b);
				if (a.x != b.x)
					return a.x < b.x;
				if (a.y != b.y)
					return a.y < b.y;
				return a.z < b.z;
			}
			break;
		case Variant::_RID:
			if (tb == ta)
				return get<RID>(p_a).get_id() < get<RID>(p_b).get_id();
			break;
		case Variant::OBJECT:
			if (tb == ta)
				return (uintptr_t)live(p_a) < (uintptr_t)live(p_b);
			break;
		case Variant::ARRAY: {
			if (tb != ta)
				return false;
			// The order is deliberately this one: true as soon as a left
			// element is not less than its counterpart.
			const Array &a = get<Array>(p_a);
			const Array &b = get<Array>(p_b);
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
			if (tb == ta)
				return _pool_dispatch<_PoolLess, bool>(p_a, p_b);
			break;
		default:
			break;
	}
	r_valid = false;
	return false;
}

bool VariantOperators::less_equal(const Variant &p_a, const Variant &p_b, bool &r_valid) {
	r_valid = true;
	Variant::Type ta = p_a.type;
	Variant::Type tb = p_b.type;

	switch (ta) {
		case Variant::BOOL:
		case Variant::INT:
		case Variant::REAL:
			if (!is_numeric(tb))
				break;
			if (ta == Variant::REAL || tb == Variant::REAL)
				return as_real(p_a) <= as_real(p_b);
			return as_int(p_a) <= as_int(p_b);
		case Variant::STRING:
			if (tb == Variant::STRING)
				return get<String>(p_a) <= get<String>(p_b);
			if (tb == Variant::NODE_PATH)
				return get<String>(p_a) <= String(get<NodePath>(p_b));
			break;
		case Variant::VECTOR2:
			if (tb == ta) {
				const Vector2 &a = get<Vector2>(p_a);
				const Vector2 &b = get<Vector2>(p_b);
				return a.x != b.x ? a.x < b.x : a.y <= b.y;
			}
			break;
		case Variant::VECTOR3:
			if (tb == ta) {
				const Vector3 &a = get<Vector3>(p_a);
				const Vector3 &b = get<Vector3>(p_b);
				if (a.x != b.x)
					return a.x < b.x;
				if (a.y != b.y)
					return a.y < b.y;
				return a.z <= b.z;
			}
			break;
		case Variant::_RID:
			if (tb == ta)
				return get<RID>(p_a).get_id() <= get<RID>(p_b).get_id();
			break;
		case Variant::OBJECT:
			if (tb == ta)
				return (uintptr_t)live(p_a) <= (uintptr_t)live(p_b);
			break;
		default:
			break;
	}
	r_valid = false;
	return false;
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
		case Variant::OP_EQUAL: {
			bool eq = equal(p_a, p_b, r_valid);
			if (r_valid)
				r_ret = eq;
			return;
		}
		case Variant::OP_NOT_EQUAL: {
			bool eq = equal(p_a, p_b, r_valid);
			if (r_valid)
				r_ret = !eq;
			return;
		}
		case Variant::OP_LESS: {
			bool lt = less(p_a, p_b, r_valid);
			if (r_valid)
				r_ret = lt;
			return;
		}
		case Variant::OP_LESS_EQUAL: {
			bool le = less_equal(p_a, p_b, r_valid);
			if (r_valid)
				r_ret = le;
			return;
		}
		case Variant::OP_GREATER: {
			bool gt = less(p_b, p_a, r_valid);
			if (r_valid)
				r_ret = gt;
			return;
		}
		case Variant::OP_GREATER_EQUAL: {
			bool ge = less_equal(p_b, p_a, r_valid);
			if (r_valid)
				r_ret = ge;
			return;
		}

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
	if (VariantOperators::sequence_size(*this, size)) {
		// 64 bits: the caller's position may be any integer, INT32_MAX included.
		int64_t next = (int64_t)VariantOperators::index_of_iter(r_iter) + 1;
		if (next >= size)
			return false; // r_iter stays at the last position
		VariantOperators::set_int(r_iter, (int32_t)next);
		return true;
	}
	switch (type) {
		case DICTIONARY: {
			const Variant *next = _get<Dictionary>()->next(&r_iter);
			if (!next)
				return false;
			r_iter = *next;
			return true;
		}
		case OBJECT: {
			Object *obj = _get_live_object();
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

Variant Variant::iter_get(const Variant &r_iter, bool &r_valid) const {
	r_valid = true;
	const int i = VariantOperators::index_of_iter(r_iter);
	switch (type) {
		case STRING:
			return _get<String>()->substr(i, 1);
		case ARRAY:
			return _get<Array>()->get(i);
		case RAW_ARRAY:
			return (int)(*_get<ByteArray>())[i];
		case INT_ARRAY:
			return (*_get<IntArray>())[i];
		case REAL_ARRAY:
			return (*_get<RealArray>())[i];
		case STRING_ARRAY:
			return (*_get<StringArray>())[i];
		case VECTOR2_ARRAY:
			return (*_get<Vector2Array>())[i];
		case VECTOR3_ARRAY:
			return (*_get<Vector3Array>())[i];
		case COLOR_ARRAY:
			return (*_get<ColorArray>())[i];
		case DICTIONARY:
			return r_iter; // the loop visits the keys
		case OBJECT: {
			Object *obj = _get_live_object();
			if (!obj) {
				r_valid = false;
				return Variant();
			}
			const Variant *args[1] = { &r_iter };
			CallError ce;
			Variant ret = obj->call(CoreStringNames::get_singleton()->iter_get, args, 1, ce);
			if (ce.error != CallError::CALL_OK) {
				r_valid = false;
				return Variant();
			}
			return ret;
		}
		default:
			r_valid = false;
			return Variant();
	}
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
