/* The kept frees of a thread: a stack, so they are made depth first, those
 * a kept free keeps in turn before the next one waiting, each group in the
 * order its releases came. */
#include "core/nested_release.h"

#include "core/growing_list.h"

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
	growing_list_release_if_empty(r_frees.kept, r_frees.inline_kept, r_frees.count, r_frees.capacity);
}

bool NestedRelease::keep(Frees &r_frees, void *p_record, FreeFunc p_free) {
	return growing_list_append(r_frees.kept, r_frees.inline_kept, r_frees.count, r_frees.capacity, { p_record, p_free });
}
