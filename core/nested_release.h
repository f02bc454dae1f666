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
		// they take (some 15 KiB in the sanitizer build, whose frames are the
		// largest) fits in the room the script languages stop with.
		MAX_DEPTH = 16,
		INLINE = 8,
	};
	typedef void (*FreeFunc)(void *p_record);

	/* Frees p_record with p_free now, or, deeper than MAX_DEPTH inside other
	 * frees of this thread, before the outermost of them returns. p_free may
	 * release anything. */
	static void release(void *p_record, FreeFunc p_free);

	/* The two halves of release, for a free whose record must be moved out
	 * to be kept: enter() is false when the free is to be kept; else the free
	 * is made and leave() follows it. keep() is false, with nothing kept,
	 * when the list cannot grow (the allocator reports it): the caller then
	 * frees at once. */
	static bool enter();
	static void leave();
	static bool keep(void *p_record, FreeFunc p_free);

	/* Frees made or being made inside one another on this thread, and frees
	 * kept waiting; for tests. */
	static int get_depth();
	static int get_kept_count();
};

#endif // NESTED_RELEASE_H
