/* What both dimensions' collision objects do to their ordered shape
 * entries in one pass: each entry has a `shape` that counts the object among
 * its owners, once for every entry that uses it. */
#ifndef PHYSICS_COMMON_SHAPE_ENTRIES_H
#define PHYSICS_COMMON_SHAPE_ENTRIES_H

#include "core/vector.h"

/* The index of the first entry that uses p_shape, or the entry count. */
template <class E, class S>
int first_entry_using(const Vector<E> &p_entries, const S *p_shape) {
	int count = p_entries.size();
	int first = 0;
	while (first < count && p_entries[first].shape != p_shape)
		first++;
	return first;
}

/* Drops every entry from p_from on that uses p_shape, each giving up its use
 * of the shape; the others keep their order, moving down over the dropped. */
template <class E, class S, class O>
void drop_entries_using(Vector<E> &r_entries, int p_from, S *p_shape, O *p_owner) {
	int count = r_entries.size();
	int kept = p_from;
	for (int i = p_from; i < count; i++) {
		if (r_entries[i].shape == p_shape)
			p_shape->remove_owner(p_owner);
		else
			r_entries[kept++] = r_entries[i];
	}
	r_entries.resize(kept);
}

#endif // PHYSICS_COMMON_SHAPE_ENTRIES_H
