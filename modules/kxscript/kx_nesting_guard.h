/* KXNestingGuard: the one bound on how deep the KX front end, compiler and
 * virtual machine go into themselves. */
#ifndef KX_NESTING_GUARD_H
#define KX_NESTING_GUARD_H

#include "core/os/stack_room.h"
#include "core/typedefs.h"

/* The one bound on nesting of the KX front end and compiler: the levels they
 * enter inside one another (parentheses, arrays, dictionaries, indexes, calls
 * and their arguments, prefix operators, blocks, inner classes) count up to
 * MAX_NESTING_DEPTH, and no level is entered with less than STACK_RESERVE
 * bytes of the calling thread's native stack left. Binary-operator chains do
 * not count: they are ordered and folded without a native call per term. */
class KXNestingGuard {
public:
	enum {
		STACK_RESERVE = StackRoom::RESERVE
	};

	int depth = 0;

	/* The engine's stack-room check (core/os/stack_room.h), which every
	 * language shares; the depth bound still holds where it cannot tell. */
	_FORCE_INLINE_ static bool is_stack_low() { return StackRoom::is_low(); }

	/* One level deeper; false, leaving the depth as it was, past either bound. */
	_FORCE_INLINE_ bool enter() {
		if (unlikely(depth >= MAX_NESTING_DEPTH || is_stack_low()))
			return false;
		depth++;
		return true;
	}
	_FORCE_INLINE_ void exit() { depth--; }
};

#endif // KX_NESTING_GUARD_H
