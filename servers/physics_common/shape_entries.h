/* What both dimensions' collision objects do to their ordered shape
 * entries in one pass: each entry has a `shape` that counts the object among
 * its owners, once for every entry that uses it; and the overlaps that name
 * entries by index to a report, which learn when a removal moved those
 * entries down. */
#ifndef PHYSICS_COMMON_SHAPE_ENTRIES_H
#define PHYSICS_COMMON_SHAPE_ENTRIES_H

#include "core/keyed_list.h"
#include "core/self_list.h"

/* An overlap reported under the indices of the two entries it joins (an
 * area's pair with a body or another area). While it holds it is linked to
 * both objects, so that when a removal moves an object's later entries down
 * an index it can take back what it reported under the old index and report
 * the same overlap under the new one, as if it had ended and begun again. */
class ShapeOverlap {
public:
	typedef SelfList<ShapeOverlap> Link;
	typedef SelfList<ShapeOverlap>::List List;

	/* Some entry of one of the two objects may stand at another index. */
	virtual void entries_renumbered() = 0;

protected:
	~ShapeOverlap() {}
};

/* After a removal from an object: each overlap linked to it reads its
 * indices again. */
inline void renumber_overlaps(ShapeOverlap::List &p_overlaps) {
	for (ShapeOverlap::Link *l = p_overlaps.first(); l; l = l->next())
		l->owner()->entries_renumbered();
}

/* The broad phase names each candidate's entry by its key, a query by its
 * index: the p_count candidates' keys become indices in place. */
template <class O>
_FORCE_INLINE_ int keys_to_indices(O *const *p_objects, int *r_subindices, int p_count) {
	for (int i = 0; i < p_count; i++)
		r_subindices[i] = p_objects[i]->get_shape_index_of_key(r_subindices[i]);
	return p_count;
}

/* The index of the first entry that uses p_shape, or the entry count. */
template <class E, class S>
int first_entry_using(const KeyedList<E> &p_entries, const S *p_shape) {
	int count = p_entries.size();
	int first = 0;
	while (first < count && p_entries[first].shape != p_shape)
		first++;
	return first;
}

/* Drops every entry from p_from on that uses p_shape, each giving up its use
 * of the shape; the others keep their order, moving down over the dropped. */
template <class E, class S, class O>
void drop_entries_using(KeyedList<E> &r_entries, int p_from, S *p_shape, O *p_owner) {
	r_entries.remove_if(p_from, [p_shape, p_owner](const E &p_entry) {
		if (p_entry.shape != p_shape)
			return false;
		p_shape->remove_owner(p_owner);
		return true;
	});
}

#endif // PHYSICS_COMMON_SHAPE_ENTRIES_H
