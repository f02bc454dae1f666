/* The abstract counting semaphore, made by the factory that the platform
 * installs. A new semaphore counts 0; wait blocks until a post raises it.
 * The engine's own semaphores wait through a quit request, since the posts
 * they wait for come from workers that run on into shutdown; one made for a
 * script (create(true)) must not keep a quitting process, so the request
 * ends its wait. */
#ifndef SEMAPHORE_H
#define SEMAPHORE_H

#include "core/error_list.h"

class Semaphore {
protected:
	static Semaphore *(*create_func)(bool p_quit_ends_wait);

public:
	/* OK, or ERR_BUSY when the system fails; for a semaphore whose wait a
	 * quit request ends, ERR_UNAVAILABLE once the request is made (at once
	 * after it, whatever the count). */
	virtual Error wait() = 0;
	virtual Error post() = 0; // OK, or ERR_BUSY when the system fails (the count at its limit)
	virtual int get() const = 0; // the current count

	/* Null, after a report, when no factory is installed; null when the system refuses. */
	static Semaphore *create(bool p_quit_ends_wait = false);

	virtual ~Semaphore();
};

#endif // SEMAPHORE_H
