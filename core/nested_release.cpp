/* The thread's depth of frees and its list of kept ones: a stack, so the
 * kept frees are made depth first, each one's own kept frees before the
 * next, in the order their releases came (the order an unbounded recursion
 * would have made them in). The list starts in the thread's own entries and
 * moves to the heap past them; it is given back when the outermost free has
 * emptied it. */
#include "core/nested_release.h"

#include <cstring>

#include "core/os/memory.h"

namespace {

struct Kept {
	void *record;
	NestedRelease::FreeFunc free;
};

/* Plain data, zeroed: a thread's first free needs no set-up. */
struct Frees {
	uint32_t depth;
	uint32_t count;
	uint32_t capacity;
	Kept *kept; // inline_kept or the heap; null before the first kept free
	Kept inline_kept[NestedRelease::INLINE];
};

thread_local Frees thread_frees;

void reverse(Kept *p_from, uint32_t p_count) {
	for (uint32_t i = 0, j = p_count; i + 1 < j; i++, j--) {
		Kept k = p_from[i];
		p_from[i] = p_from[j - 1];
		p_from[j - 1] = k;
	}
}

/* Made by the outermost free once its own is over. Each free made here
 * appends the ones it keeps after the entries still waiting; turned round,
 * the first of them is taken next. */
void make_kept(Frees &r_frees) {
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

} // namespace

bool NestedRelease::enter() {
	Frees &f = thread_frees;
	if (unlikely(f.depth >= MAX_DEPTH))
		return false;
	f.depth++;
	return true;
}

void NestedRelease::leave() {
	Frees &f = thread_frees;
	if (--f.depth == 0 && unlikely(f.count != 0))
		make_kept(f);
}

bool NestedRelease::keep(void *p_record, FreeFunc p_free) {
	Frees &f = thread_frees;
	if (!f.kept) {
		f.kept = f.inline_kept;
		f.capacity = INLINE;
	}
	if (f.count == f.capacity) {
		const uint32_t capacity = f.capacity * 2;
		Kept *grown = (Kept *)Memory::alloc_static(sizeof(Kept) * capacity, "NestedRelease");
		if (!grown)
			return false; // reported by the allocator
		memcpy(grown, f.kept, sizeof(Kept) * f.count);
		if (f.kept != f.inline_kept)
			Memory::free_static(f.kept);
		f.kept = grown;
		f.capacity = capacity;
	}
	f.kept[f.count++] = { p_record, p_free };
	return true;
}

void NestedRelease::release(void *p_record, FreeFunc p_free) {
	if (!enter()) {
		if (keep(p_record, p_free))
			return;
		p_free(p_record); // no room to keep it: at once, as before
		return;
	}
	p_free(p_record);
	leave();
}

int NestedRelease::get_depth() {
	return (int)thread_frees.depth;
}

int NestedRelease::get_kept_count() {
	return (int)thread_frees.count;
}
