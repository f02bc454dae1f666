/* Semaphore creation through the installed factory. */
#include "core/os/semaphore.h"

#include "core/error_macros.h"

Semaphore *(*Semaphore::create_func)() = nullptr;

Semaphore *Semaphore::create() {
	ERR_FAIL_COND_V(!create_func, 0);
	return create_func();
}

Semaphore::~Semaphore() {
}
