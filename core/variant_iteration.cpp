/* Membership and iteration of values: the caller owns the iterator, a
 * position or a key, and no container keeps iteration state. Nothing here
 * prints. */
#include "core/variant.h"

#include <cstring>

#include "core/core_string_names.h"
#include "core/image.h"
#include "core/math/real_to_int.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "core/variant_operators.h"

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
