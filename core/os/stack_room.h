/* The one check of native stack room for code that recurses on input it does
 * not control (script front ends and interpreters): whether the calling
 * thread has fewer than RESERVE bytes of stack left below the caller. */
#ifndef STACK_ROOM_H
#define STACK_ROOM_H

#include <cstddef>

class StackRoom {
public:
	enum {
		RESERVE = 64 * 1024
	};

	/* True when fewer than RESERVE bytes of the calling thread's stack remain
	 * below the caller's frame. The thread's stack bounds are read once per
	 * thread; a thread whose bounds cannot be read never counts as low, so
	 * callers keep a depth bound of their own as well. */
	static bool is_low();
};

#endif // STACK_ROOM_H
