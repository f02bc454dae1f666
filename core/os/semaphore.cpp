/* Semaphore creation through the installed factory. */
#include "core/os/semaphore.h"

#include "core/error_macros.h"

// Constant-initialised before dynamic static initialisers run, so a factory installed by one of
// those is not overwritten.
Semaphore *(*Semaphore::create_func)(bool p_quit_ends_wait) = nullptr;

Semaphore *Semaphore::create(bool p_quit_ends_wait) {
	ERR_FAIL_COND_V(!create_func, 0);
	return create_func(p_quit_ends_wait);
}

Semaphore::~Semaphore() {
}
