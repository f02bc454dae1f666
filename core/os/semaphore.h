/* The abstract counting semaphore, made by the factory that the platform
 * installs. A new semaphore counts 0; wait blocks until a post raises it. */
#ifndef SEMAPHORE_H
#define SEMAPHORE_H

#include "core/error_list.h"

class Semaphore {
protected:
	static Semaphore *(*create_func)();

public:
	virtual Error wait() = 0; // OK, or ERR_BUSY when the system fails
	virtual Error post() = 0; // OK, or ERR_BUSY when the system fails
	virtual int get() const = 0; // the current count

	/* Null, after a report, when no factory is installed; null when the system refuses. */
	static Semaphore *create();

	virtual ~Semaphore();
};

#endif // SEMAPHORE_H
