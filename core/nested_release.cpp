/* The kept frees of a thread: a stack, so they are made depth first, those
 * a kept free keeps in turn before the next one waiting, each group in the
 * order its releases came. */
#include "core/nested_release.h"

#include <cstring>

#include "core/os/memory.h"

static void reverse(NestedRelease::Kept *p_from, uint32_t p_count) {
	for (uint32_t i = 0, j = p_count; i + 1 < j; i++, j--) {
		const NestedRelease::Kept k = p_from[i];
		p_from[i] = p_from[j - 1];
		p_from[j - 1] = k;
	}
}

/* Each free made here appends the ones it keeps after those still waiting;
 * turned round, the first of them is the next taken. */
void NestedRelease::_make_kept(Frees &r_frees) {
	r_frees.depth = 1;
	reverse(r_frees.kept, r_frees.count);
	while (r_frees.count) {
		const Kept next = r_frees.kept[--r_frees.count];
		const uint32_t waiting = r_frees.count;
		next.free(next.record);
		reverse(r_frees.kept + waiting, r_frees.count - waiting);
	}
	r_frees.depth = 0;
	if (r_frees.kept != r_frees.inline_kept) {
		Memory::free_static(r_frees.kept);
		r_frees.kept = nullptr;
		r_frees.capacity = 0;
	}
}

bool NestedRelease::keep(Frees &r_frees, void *p_record, FreeFunc p_free) {
	if (!r_frees.kept) {
		r_frees.kept = r_frees.inline_kept;
		r_frees.capacity = INLINE;
	}
	if (r_frees.count == r_frees.capacity) {
		const uint32_t capacity = r_frees.capacity * 2;
		Kept *grown = (Kept *)Memory::alloc_static(sizeof(Kept) * capacity, "NestedRelease");
		if (!grown)
			return false; // reported by the allocator
		memcpy(grown, r_frees.kept, sizeof(Kept) * r_frees.count);
		if (r_frees.kept != r_frees.inline_kept)
			Memory::free_static(r_frees.kept);
		r_frees.kept = grown;
		r_frees.capacity = capacity;
	}
	r_frees.kept[r_frees.count++] = { p_record, p_free };
	return true;
}
