/* The abstract lock, made by the factory that the platform installs, and the
 * process-wide recursive global lock, which does nothing while it does not
 * exist (before the core types are registered and after they are gone). */
#ifndef MUTEX_H
#define MUTEX_H

#include "core/error_list.h"

class Mutex {
protected:
	static Mutex *(*create_func)(bool p_recursive);

public:
	virtual void lock() = 0;
	virtual void unlock() = 0;
	virtual Error try_lock() = 0; // OK, or ERR_BUSY when held elsewhere

	static Mutex *create(bool p_recursive = false);

	virtual ~Mutex();
};

extern Mutex *_global_mutex;

void _global_lock();
void _global_unlock();

#endif // MUTEX_H
