/* The stack-room check: the bounds of each thread's stack read once, then a
 * comparison of the caller's frame address with the low bound. */
#include "core/os/stack_room.h"

#include <cstdint>
#include <pthread.h>

#include "core/typedefs.h"

namespace {

struct StackBounds {
	uintptr_t low = 0; // lowest usable address; 0 when unknown
	bool read = false;
};

thread_local StackBounds stack_bounds;

_NO_INLINE_ void read_stack_bounds(StackBounds &r_bounds) {
	r_bounds.read = true;
	pthread_attr_t attr;
	if (pthread_getattr_np(pthread_self(), &attr) != 0)
		return;
	void *address = nullptr;
	size_t size = 0;
	if (pthread_attr_getstack(&attr, &address, &size) == 0 && size > 0)
		r_bounds.low = (uintptr_t)address;
	pthread_attr_destroy(&attr);
}

} // namespace

bool StackRoom::is_low() {
	StackBounds &bounds = stack_bounds;
	if (unlikely(!bounds.read))
		read_stack_bounds(bounds);
	if (!bounds.low)
		return false;
	uintptr_t here = (uintptr_t)__builtin_frame_address(0);
	return here < bounds.low + RESERVE;
}
