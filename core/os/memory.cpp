/* The Memory facade: each call checks that a static pool is registered and
 * forwards to it. */
#include "core/os/memory.h"

#include <cstring>

#include "core/os/memory_pool_static.h"

void *operator new(size_t p_size, const char *p_description) noexcept {
	return Memory::alloc_static(p_size, p_description);
}

void *operator new(size_t p_size, void *(*p_allocfunc)(size_t p_size)) noexcept {
	return p_allocfunc(p_size);
}

// Only reached if a constructor could throw, which engine code never does.
void operator delete(void *p_mem, const char *) noexcept {
	Memory::free_static(p_mem);
}

void operator delete(void *, void *(*)(size_t)) noexcept {
}

void *Memory::alloc_static(size_t p_bytes, const char *p_description) {
	ERR_FAIL_COND_V(!MemoryPoolStatic::get_singleton(), NULL);
	return MemoryPoolStatic::get_singleton()->alloc(p_bytes, p_description);
}

void *Memory::realloc_static(void *p_memory, size_t p_bytes) {
	ERR_FAIL_COND_V(!MemoryPoolStatic::get_singleton(), NULL);
	return MemoryPoolStatic::get_singleton()->realloc(p_memory, p_bytes);
}

void Memory::free_static(void *p_ptr) {
	ERR_FAIL_COND(!MemoryPoolStatic::get_singleton());
	MemoryPoolStatic::get_singleton()->free(p_ptr);
}

size_t Memory::get_static_mem_available() {
	ERR_FAIL_COND_V(!MemoryPoolStatic::get_singleton(), 0);
	return MemoryPoolStatic::get_singleton()->get_available_mem();
}

size_t Memory::get_static_mem_usage() {
	ERR_FAIL_COND_V(!MemoryPoolStatic::get_singleton(), 0);
	return MemoryPoolStatic::get_singleton()->get_total_usage();
}

size_t Memory::get_static_mem_max_usage() {
	ERR_FAIL_COND_V(!MemoryPoolStatic::get_singleton(), 0);
	return MemoryPoolStatic::get_singleton()->get_max_usage();
}

void Memory::dump_static_mem_to_file(const char *p_file) {
	if (MemoryPoolStatic::get_singleton())
		MemoryPoolStatic::get_singleton()->dump_mem_to_file(p_file);
}

void movemem_system(void *p_dst, void *p_src, int p_bytes) {
	memmove(p_dst, p_src, p_bytes);
}

void zeromem(void *p_dst, size_t p_bytes) {
	memset(p_dst, 0, p_bytes);
}
