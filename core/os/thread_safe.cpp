/*
 * Ties one mutex to the object's lifetime: made by the constructor, freed by the destructor.
 */
#include "core/os/thread_safe.h"

#include "core/error_macros.h"
#include "core/os/memory.h"

ThreadSafe::ThreadSafe() {
	mutex = Mutex::create(true);
	if (!mutex)
		WARN_PRINT("THREAD_SAFE defined, but no default mutex type");
}

ThreadSafe::~ThreadSafe() {
	if (mutex)
		memdelete(mutex);
}
