/* What the value tests share: the UTF-8 text of a string or of a value's
 * printed form, for readable expectations, and builders of arrays and pool
 * arrays from brace lists. Every builder returns a fresh container. */
#ifndef VARIANT_TEST_HELPERS_H
#define VARIANT_TEST_HELPERS_H

#include <initializer_list>
#include <string>

#include "core/variant.h"

inline std::string text(const String &p_str) {
	return p_str.utf8().get_data();
}

inline std::string text(const Variant &p_value) {
	return text(String(p_value));
}

inline Array array_of(std::initializer_list<Variant> p_values, bool p_shared = false) {
	Array a(p_shared);
	for (const Variant &v : p_values)
		a.push_back(v);
	return a;
}

template <class T>
DVector<T> pool_of(std::initializer_list<T> p_values) {
	DVector<T> d;
	for (const T &v : p_values)
		d.push_back(v);
	return d;
}

#endif // VARIANT_TEST_HELPERS_H
