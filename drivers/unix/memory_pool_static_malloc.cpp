#include "drivers/unix/memory_pool_static_malloc.h"

#include <cstdlib>

#include "core/error_macros.h"
#include "core/os/memory.h"

void *MemoryPoolStaticMalloc::alloc(size_t p_bytes, const char *p_description) {
	return _alloc(p_bytes, p_description);
}

void *MemoryPoolStaticMalloc::_alloc(size_t p_bytes, const char *p_description) {
	(void)p_description;
	ERR_FAIL_COND_V(p_bytes==0, 0);

	if (mutex)
		mutex->lock();
	void *mem = malloc(p_bytes);
	if (mutex)
		mutex->unlock();

	ERR_FAIL_COND_V(!mem, 0);
	return mem;
}

void *MemoryPoolStaticMalloc::realloc(void *p_memory, size_t p_bytes) {
	if (p_memory == nullptr)
		return alloc(p_bytes, "");

	if (p_bytes == 0) {
		this->free(p_memory);
		return nullptr;
	}

	if (mutex)
		mutex->lock();
	void *mem = ::realloc(p_memory, p_bytes);
	if (mutex)
		mutex->unlock();
	return mem;
}

void MemoryPoolStaticMalloc::free(void *p_ptr) {
	ERR_FAIL_COND(!MemoryPoolStatic::get_singleton());
	_free(p_ptr);
}

void MemoryPoolStaticMalloc::_free(void *p_ptr) {
	// Reported without the mutex: a report takes the global lock, and a thread
	// holding that may be allocating, that is waiting for this mutex.
	ERR_FAIL_COND(p_ptr==0);

	if (mutex)
		mutex->lock();
	::free(p_ptr);
	if (mutex)
		mutex->unlock();
}

size_t MemoryPoolStaticMalloc::get_available_mem() const {
	return 0xFFFFFFFF;
}

size_t MemoryPoolStaticMalloc::get_total_usage() {
	return 0;
}

size_t MemoryPoolStaticMalloc::get_max_usage() {
	return 0;
}

int MemoryPoolStaticMalloc::get_alloc_count() {
	return 0;
}

void *MemoryPoolStaticMalloc::get_alloc_ptr(int) {
	return nullptr;
}

const char *MemoryPoolStaticMalloc::get_alloc_description(int) {
	return "";
}

size_t MemoryPoolStaticMalloc::get_alloc_size(int) {
	return 0;
}

void MemoryPoolStaticMalloc::dump_mem_to_file(const char *) {
}

MemoryPoolStaticMalloc::MemoryPoolStaticMalloc() {
	// The mutex is allocated through this pool, which serves unlocked meanwhile.
	mutex = Mutex::create(true);
}

MemoryPoolStaticMalloc::~MemoryPoolStaticMalloc() {
	// Detached first: freeing the mutex's own block must not lock it.
	Mutex *m = mutex;
	mutex = nullptr;
	if (m)
		memdelete(m);
}
