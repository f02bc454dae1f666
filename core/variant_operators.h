/* VariantOperators: the one friend of Variant that the files of value
 * operations share (core/variant_op.cpp, variant_iteration.cpp,
 * variant_interpolation.cpp, variant_access.cpp and
 * variant_property_list.cpp): typed reads of a value's payload and the steps
 * more than one of them needs. Internal to those files. */
#ifndef VARIANT_OPERATORS_H
#define VARIANT_OPERATORS_H

#include "core/variant.h"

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
	static void add(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);
	static void subtract(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);
	static void multiply(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);
	static void divide(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);
	static void negate(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);
	static void positive(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);
	static void modulo(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);
	static void evaluate(Variant::Operator p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);
};

#endif // VARIANT_OPERATORS_H
