/* Values nested a chosen number of containers deep, for the tests of the
 * nesting limit that every reader and writer keeps, and values whose shared
 * containers and texts make them far larger written out than in memory. */
#ifndef TESTS_SUPPORT_NESTED_VALUES_H
#define TESTS_SUPPORT_NESTED_VALUES_H

#include "core/array.h"
#include "core/dictionary.h"
#include "core/variant.h"

/* p_leaf inside p_levels arrays, each holding the next (p_leaf itself for 0). */
inline Variant nested_arrays(int p_levels, const Variant &p_leaf = 1) {
	Variant v = p_leaf;
	for (int i = 0; i < p_levels; i++) {
		Array a;
		a.push_back(v);
		v = a;
	}
	return v;
}

/* p_levels containers, each holding the one before twice (two Array
 * elements, or the values of two keys), around p_leaf: one container a level
 * in memory, 2^p_levels leaves written out. */
inline Variant shared_diamond(int p_levels, bool p_dictionaries = false, const Variant &p_leaf = 1) {
	Variant v = p_leaf;
	for (int i = 0; i < p_levels; i++) {
		if (p_dictionaries) {
			Dictionary d;
			d["a"] = v;
			d["b"] = v;
			v = d;
		} else {
			Array a;
			a.push_back(v);
			a.push_back(v);
			v = a;
		}
	}
	return v;
}

/* One String of 1 MiB held p_times in an Array: 4 MiB in memory, p_times
 * MiB written out. */
inline Array one_text_held(int p_times) {
	String mib;
	if (mib.resize(1024 * 1024 + 1) != OK)
		return Array();
	for (int i = 0; i < 1024 * 1024; i++)
		mib.ptr()[i] = 'a';
	mib.ptr()[1024 * 1024] = 0;
	Array held;
	for (int i = 0; i < p_times; i++)
		held.push_back(mib);
	return held;
}

#endif // TESTS_SUPPORT_NESTED_VALUES_H
