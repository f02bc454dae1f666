/* Registration of the static allocator singleton. */
#include "core/os/memory_pool_static.h"

MemoryPoolStatic *MemoryPoolStatic::singleton = nullptr;

MemoryPoolStatic::MemoryPoolStatic() {
	singleton = this;
}

MemoryPoolStatic::~MemoryPoolStatic() {
	singleton = nullptr;
}
