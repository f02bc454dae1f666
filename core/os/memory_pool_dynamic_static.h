/* The dynamic pool in use: a fixed table of 65536 entries whose blocks come
 * from the static allocator. An entry is free while its memory is null; each
 * allocation gives it a new check value, so identifiers of freed blocks never
 * become valid again. Every operation but get_available_mem and get_chunk runs
 * under the pool's own recursive mutex. */
#ifndef MEMORY_POOL_DYNAMIC_STATIC_H
#define MEMORY_POOL_DYNAMIC_STATIC_H

#include "core/os/memory_pool_dynamic.h"
#include "core/os/thread_safe.h"

class MemoryPoolDynamicStatic : public MemoryPoolDynamic {
	ThreadSafe _thread_safe;

	enum {
		MAX_CHUNKS = 65536
	};

	struct Chunk {
		uint64_t lock;
		uint64_t check;
		void *memory;
		size_t size;
		const char *description; // the caller's text, not copied

		Chunk() {
			memory = nullptr;
			lock = 0;
			check = 0;
			size = 0;
			description = nullptr;
		}
	};

	Chunk chunk[MAX_CHUNKS];
	uint64_t last_check;
	int last_alloc;
	size_t total_usage;

	Chunk *get_chunk(ID p_id);
	const Chunk *get_chunk(ID p_id) const;

public:
	ID alloc(size_t p_amount, const char *p_description) override;
	void free(ID p_id) override;
	Error realloc(ID p_id, size_t p_amount) override;
	bool is_valid(ID p_id) override;
	size_t get_size(ID p_id) const override;
	const char *get_description(ID p_id) const override;

	Error lock(ID p_id) override;
	void *get(ID p_id) override;
	Error unlock(ID p_id) override;
	bool is_locked(ID p_id) const override;

	size_t get_available_mem() const override;
	size_t get_total_usage() const override;

	MemoryPoolDynamicStatic();
	~MemoryPoolDynamicStatic();

	// Under one hold of the mutex.
	void *lock_and_get(ID p_id) override;
};

#endif // MEMORY_POOL_DYNAMIC_STATIC_H
