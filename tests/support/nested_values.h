/* Values nested a chosen number of containers deep, for the tests of the
 * nesting limit that every reader and writer keeps. */
#ifndef TESTS_SUPPORT_NESTED_VALUES_H
#define TESTS_SUPPORT_NESTED_VALUES_H

#include "core/array.h"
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

#endif // TESTS_SUPPORT_NESTED_VALUES_H
