/* ContainerWalk: what a walk of values through their containers (a hash, an
 * equality) learned of a container, kept for the rest of the outermost walk
 * on the thread, so that a container reached again through another place
 * is answered from it instead of being walked again. A value whose levels
 * each hold the level below twice is walked once per distinct container (or
 * pair of containers), where a walk of every place took 2^levels. A walk
 * keeps nothing until it has met SMALL_WALK containers, so that an ordinary
 * value costs a counter; what it kept is forgotten when the outermost walk
 * on the thread returns. Containers are told apart by their storage, which
 * every handle of the same elements shares; one held by a single handle is
 * reached once and never kept. */
#ifndef CONTAINER_WALK_H
#define CONTAINER_WALK_H

#include "core/typedefs.h"

class ContainerWalk {
	struct State {
		int depth = 0;
		uint32_t met = 0;
		bool keeping = false; // something is kept: forgotten at the end
	};
	static thread_local State state;

	static void _forget();

public:
	enum : uint32_t { SMALL_WALK = 1024 };

	/* Whether this walk keeps what it learns: past SMALL_WALK containers. */
	_FORCE_INLINE_ bool keeping() const { return unlikely(state.met > SMALL_WALK); }

	/* The kept equality of the containers p_a and p_b, or null. */
	const bool *known_equal(const void *p_a, const void *p_b) const;
	void keep_equal(const void *p_a, const void *p_b, bool p_equal);
	/* The kept hash of the container p_container, or null. */
	const uint32_t *known_hash(const void *p_container) const;
	void keep_hash(const void *p_container, uint32_t p_hash);

	_FORCE_INLINE_ ContainerWalk() {
		state.depth++;
		state.met++;
	}
	_FORCE_INLINE_ ~ContainerWalk() {
		if (--state.depth == 0) {
			state.met = 0;
			if (unlikely(state.keeping))
				_forget();
		}
	}
	ContainerWalk(const ContainerWalk &) = delete;
	ContainerWalk &operator=(const ContainerWalk &) = delete;
};

// Defined here, with a constant start, so that a walk reaches it without
// the call a thread-local of another file takes.
inline thread_local ContainerWalk::State ContainerWalk::state;

#endif // CONTAINER_WALK_H
