/* Brings the core up once for a fuzz target; reports are silenced so that the
 * fuzzer's output stays readable. */
#ifndef FUZZ_CORE_H
#define FUZZ_CORE_H

#include "core/object.h"

void fuzz_core_up();

/* A property the target checks after each input: a broken one stops the run
 * as a crash, so the fuzzer keeps the input. */
inline void fuzz_check(bool p_ok) {
	if (!p_ok)
		__builtin_trap();
}

/* Made before a target handles its input, it checks when it goes that every
 * object the input made is gone too: one left over (a resource that holds
 * itself, and all it holds) stops the run as a crash. The leak sanitizer
 * cannot tell: the object registry, and for a resource the cache, still
 * point at such an object. */
class FuzzAllReleased {
	int objects = ObjectDB::get_object_count();

public:
	~FuzzAllReleased() { fuzz_check(ObjectDB::get_object_count() == objects); }
};

#endif // FUZZ_CORE_H
