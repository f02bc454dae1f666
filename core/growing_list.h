/* A list of plain values that starts in an array its owner holds and
 * doubles on the heap when that fills; an emptied list gives its heap storage
 * back. The per-thread lists of the engine's frames (put-off deletions,
 * replaced script instances, kept frees) are such lists: short ones allocate
 * nothing. */
#ifndef GROWING_LIST_H
#define GROWING_LIST_H

#include <cstring>

#include "core/os/memory.h"

/* Doubles a full list's room, into the heap; false, with the list as it
 * was, when the allocator cannot (it reports it). */
template <class T, uint32_t N>
bool growing_list_grow(T *&r_items, T (&p_inline)[N], uint32_t p_count, uint32_t &r_capacity) {
	uint32_t capacity = r_capacity * 2;
	T *grown = (T *)Memory::alloc_static(sizeof(T) * capacity);
	if (!grown)
		return false; // reported by the allocator
	memcpy(grown, r_items, sizeof(T) * p_count);
	if (r_items != p_inline)
		Memory::free_static(r_items);
	r_items = grown;
	r_capacity = capacity;
	return true;
}

/* False, with nothing added, when the list cannot grow (the allocator
 * reports it). */
template <class T, uint32_t N>
bool growing_list_append(T *&r_items, T (&p_inline)[N], uint32_t &r_count, uint32_t &r_capacity, const T &p_item) {
	if (!r_items) {
		r_items = p_inline;
		r_capacity = N;
	}
	if (r_count == r_capacity && !growing_list_grow(r_items, p_inline, r_count, r_capacity))
		return false;
	r_items[r_count++] = p_item;
	return true;
}

template <class T, uint32_t N>
void growing_list_release_if_empty(T *&r_items, T (&p_inline)[N], uint32_t p_count, uint32_t &r_capacity) {
	if (p_count == 0 && r_items != p_inline) {
		if (r_items)
			Memory::free_static(r_items);
		r_items = nullptr;
		r_capacity = 0;
	}
}

#endif // GROWING_LIST_H
