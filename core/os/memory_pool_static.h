/* The abstract static allocator. Exactly one is registered at a time: its
 * constructor installs it as the singleton and its destructor removes it. */
#ifndef MEMORY_POOL_STATIC_H
#define MEMORY_POOL_STATIC_H

#include <cstddef>

class MemoryPoolStatic {
	static MemoryPoolStatic *singleton;

public:
	static MemoryPoolStatic *get_singleton() { return singleton; }

	virtual void *alloc(size_t p_bytes, const char *p_description) = 0;
	virtual void *realloc(void *p_memory, size_t p_bytes) = 0;
	virtual void free(void *p_ptr) = 0;

	virtual size_t get_available_mem() const = 0;
	virtual size_t get_total_usage() = 0;
	virtual size_t get_max_usage() = 0;

	virtual int get_alloc_count() = 0;
	virtual void *get_alloc_ptr(int p_alloc_idx) = 0;
	virtual const char *get_alloc_description(int p_alloc_idx) = 0;
	virtual size_t get_alloc_size(int p_alloc_idx) = 0;

	virtual void dump_mem_to_file(const char *p_file) = 0;

	MemoryPoolStatic();
	virtual ~MemoryPoolStatic();
};

#endif // MEMORY_POOL_STATIC_H
