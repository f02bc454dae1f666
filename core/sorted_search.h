/* Halving searches over a Vector sorted by operator< without equivalent keys,
 * the search under VMap and VSet. p_key_of(element) gives the key an element
 * is ordered by; the Vector is only read, so a shared buffer stays shared. */
#ifndef SORTED_SEARCH_H
#define SORTED_SEARCH_H

#include "core/typedefs.h"
#include "core/vector.h"

/* The index of the key, or else the index of the first greater key. */
template <class E, class K, class KeyOf>
_FORCE_INLINE_ int sorted_search(const Vector<E> &p_vector, const K &p_key, KeyOf p_key_of, bool &r_exact) {
	r_exact = false;
	if (p_vector.empty())
		return 0;

	int low = 0;
	int high = p_vector.size() - 1;
	const E *a = p_vector.ptr();
	int middle = 0;
	while (low <= high) {
		middle = (low + high) / 2;
		if (p_key < p_key_of(a[middle])) {
			high = middle - 1;
		} else if (p_key_of(a[middle]) < p_key) {
			low = middle + 1;
		} else {
			r_exact = true;
			return middle;
		}
	}
	if (p_key_of(a[middle]) < p_key)
		middle++;
	return middle;
}

/* The index of the key, or -1. */
template <class E, class K, class KeyOf>
_FORCE_INLINE_ int sorted_search_exact(const Vector<E> &p_vector, const K &p_key, KeyOf p_key_of) {
	if (p_vector.empty())
		return -1;

	int low = 0;
	int high = p_vector.size() - 1;
	const E *a = p_vector.ptr();
	while (low <= high) {
		int middle = (low + high) / 2;
		if (p_key < p_key_of(a[middle]))
			high = middle - 1;
		else if (p_key_of(a[middle]) < p_key)
			low = middle + 1;
		else
			return middle;
	}
	return -1;
}

#endif // SORTED_SEARCH_H
