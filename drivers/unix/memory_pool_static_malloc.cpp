/*
 * Passes allocations straight to the C library's heap and keeps no records of its own, so the
 * usage and per-allocation queries give fixed answers.
 */
#include "drivers/unix/memory_pool_static_malloc.h"

#include <cstdlib>

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/unmade_values.h"

void *MemoryPoolStaticMalloc::alloc(size_t p_bytes, const char *p_description) {
	return _alloc(p_bytes, p_description);
}

void *MemoryPoolStaticMalloc::_alloc(size_t p_bytes, const char *p_description) {
	(void)p_description;
	ERR_FAIL_COND_V(p_bytes==0, 0);

	void *mem = malloc(p_bytes);
	// Must come before the check below, which returns on null.
	if (unlikely(!mem))
		UnmadeValues::note(); // what the caller makes of the block is not made
	ERR_FAIL_COND_V(!mem, 0);
	return mem;
}

void *MemoryPoolStaticMalloc::realloc(void *p_memory, size_t p_bytes) {
	// Tested before the size, so realloc(nullptr, 0) ends at the zero-size check in _alloc and
	// gives null.
	if (p_memory == nullptr)
		return alloc(p_bytes, "");

	// Handled here because the result of ::realloc for size zero differs between C libraries.
	if (p_bytes == 0) {
		this->free(p_memory);
		return nullptr;
	}

	void *mem = ::realloc(p_memory, p_bytes);
	// On failure the old block stays allocated and unchanged, so p_memory still belongs to the
	// caller.
	if (unlikely(!mem))
		UnmadeValues::note();
	return mem;
}

void MemoryPoolStaticMalloc::free(void *p_ptr) {
	ERR_FAIL_COND(!MemoryPoolStatic::get_singleton());
	_free(p_ptr);
}

void MemoryPoolStaticMalloc::_free(void *p_ptr) {
	// Null is refused here, although ::free itself would accept it and do nothing.
	ERR_FAIL_COND(p_ptr==0);
	::free(p_ptr);
}

size_t MemoryPoolStaticMalloc::get_available_mem() const {
	// A constant, not a measurement.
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
}

MemoryPoolStaticMalloc::~MemoryPoolStaticMalloc() {
}
