/* Values nested a chosen number of containers deep, for the tests of the
 * nesting limit that every reader and writer keeps, and values whose shared
 * containers make them far larger written out than in memory. */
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

#endif // TESTS_SUPPORT_NESTED_VALUES_H
