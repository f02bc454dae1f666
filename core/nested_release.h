/* The frees of counted records (References, the records of arrays and
 * dictionaries, the element buffers of arrays) that other frees set off on
 * the same thread. A list whose every link holds the next one would otherwise
 * be freed by a recursion one level a link. Up to MAX_DEPTH frees inside one
 * another are made at once, as their releases ask; a deeper one is kept on
 * the thread's list and made by the outermost free before it returns, so a
 * chain of any length is freed in bounded stack, its links in their order. */
#ifndef NESTED_RELEASE_H
#define NESTED_RELEASE_H

#include "core/typedefs.h"

class NestedRelease {
public:
	enum {
		// Frees made at once inside one another: more than the values a
		// program holds nest (objects in containers in objects, a few deep),
		// whose frees are made as they always were; few enough that the stack
		// they take (10 to 20 KiB in the sanitizer build, whose frames are the
		// largest) fits well in the room the script languages stop with
		// (StackRoom::RESERVE).
		MAX_DEPTH = 16,
		INLINE = 8,
	};
	typedef void (*FreeFunc)(void *p_record);

	struct Kept {
		void *record;
		FreeFunc free;
	};
	/* One thread's depth of frees and its kept ones, a stack that starts in
	 * its own entries and moves to the heap past them (given back once the
	 * outermost free has emptied it). Plain data, zeroed, so a thread's first
	 * free needs no set-up; read and written by its own thread only. */
	struct Frees {
		uint32_t depth;
		uint32_t count;
		uint32_t capacity;
		Kept *kept; // inline_kept or the heap; null before the first
		Kept inline_kept[INLINE];
	};
	static _FORCE_INLINE_ Frees &frees() {
		static thread_local Frees thread_frees;
		return thread_frees;
	}

	/* The halves of release, for a free whose record must be moved out to be
	 * kept: enter() is false when the free is to be kept; else the free is
	 * made and leave() follows it. keep() is false, with nothing kept, when
	 * the list cannot grow (the allocator reports it): the caller then frees
	 * at once. */
	static _FORCE_INLINE_ bool enter(Frees &r_frees) {
		if (unlikely(r_frees.depth >= MAX_DEPTH))
			return false;
		r_frees.depth++;
		return true;
	}
	static _FORCE_INLINE_ void leave(Frees &r_frees) {
		if (--r_frees.depth == 0 && unlikely(r_frees.count != 0))
			_make_kept(r_frees);
	}
	static bool keep(Frees &r_frees, void *p_record, FreeFunc p_free);
	/* The outermost free's end: the kept frees, made depth first. */
	static void _make_kept(Frees &r_frees);

	/* Frees p_record with p_free now, or, deeper than MAX_DEPTH inside other
	 * frees of this thread, before the outermost of them returns. p_free may
	 * release anything. In line, so that the free function is too. */
	static _FORCE_INLINE_ void release(void *p_record, FreeFunc p_free) {
		Frees &f = frees();
		if (unlikely(!enter(f))) {
			if (!keep(f, p_record, p_free))
				p_free(p_record); // no room to keep it: at once, as before
			return;
		}
		p_free(p_record);
		leave(f);
	}
};

#endif // NESTED_RELEASE_H
