/* Registration of the dynamic pool singleton: the first pool stays registered. */
#include "core/os/memory_pool_dynamic.h"

#include "core/error_macros.h"

MemoryPoolDynamic *MemoryPoolDynamic::singleton = nullptr;

MemoryPoolDynamic *MemoryPoolDynamic::get_singleton() {
	return singleton;
}

MemoryPoolDynamic::MemoryPoolDynamic() {
	ERR_FAIL_COND(singleton!=NULL);
	singleton = this;
}

MemoryPoolDynamic::~MemoryPoolDynamic() {
	// A pool that was refused registration must not unregister the one in use.
	if (singleton == this)
		singleton = nullptr;
}

void *MemoryPoolDynamic::lock_and_get(ID p_id) {
	if (lock(p_id) != OK)
		return nullptr;
	return get(p_id);
}
