/* The static allocator of this platform: the system allocator, with no
 * headers, tracking or statistics. The system allocator is thread-safe by
 * itself, so no lock of ours is taken around it: one would only add a lock
 * and unlock to every allocation and release of the engine. */
#ifndef MEMORY_POOL_STATIC_MALLOC_H
#define MEMORY_POOL_STATIC_MALLOC_H

#include "core/os/memory_pool_static.h"

class MemoryPoolStaticMalloc : public MemoryPoolStatic {
	void *_alloc(size_t p_bytes, const char *p_description);
	void _free(void *p_ptr);

public:
	virtual void *alloc(size_t p_bytes, const char *p_description) override;
	virtual void *realloc(void *p_memory, size_t p_bytes) override;
	virtual void free(void *p_ptr) override;

	virtual size_t get_available_mem() const override;
	virtual size_t get_total_usage() override;
	virtual size_t get_max_usage() override;

	virtual int get_alloc_count() override;
	virtual void *get_alloc_ptr(int p_alloc_idx) override;
	virtual const char *get_alloc_description(int p_alloc_idx) override;
	virtual size_t get_alloc_size(int p_alloc_idx) override;

	virtual void dump_mem_to_file(const char *p_file) override;

	MemoryPoolStaticMalloc();
	~MemoryPoolStaticMalloc();
};

#endif // MEMORY_POOL_STATIC_MALLOC_H
