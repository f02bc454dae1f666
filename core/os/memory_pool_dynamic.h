/* The dynamic memory pool: blocks addressed by a 64-bit identifier instead of
 * a pointer. A holder locks a block to learn its address and unlocks it after;
 * only an unlocked block may be reallocated, so the pool may move it. One pool
 * is registered at a time. An identifier holds the entry index in its low 16
 * bits and the entry's check value above; INVALID_ID stands for no block. */
#ifndef MEMORY_POOL_DYNAMIC_H
#define MEMORY_POOL_DYNAMIC_H

#include <cstddef>
#include <cstdint>

#include "core/error_list.h"

class MemoryPoolDynamic {
	static MemoryPoolDynamic *singleton;

public:
	typedef uint64_t ID;

	// 32 bits of ones held in the 64-bit identifier.
	static constexpr ID INVALID_ID = 0xFFFFFFFF;

	static MemoryPoolDynamic *get_singleton();

	virtual ID alloc(size_t p_amount, const char *p_description) = 0;
	virtual void free(ID p_id) = 0;
	virtual Error realloc(ID p_id, size_t p_amount) = 0;
	virtual bool is_valid(ID p_id) = 0;
	virtual size_t get_size(ID p_id) const = 0;
	virtual const char *get_description(ID p_id) const = 0;

	virtual Error lock(ID p_id) = 0;
	virtual void *get(ID p_id) = 0;
	virtual Error unlock(ID p_id) = 0;
	virtual bool is_locked(ID p_id) const = 0;

	virtual size_t get_available_mem() const = 0;
	virtual size_t get_total_usage() const = 0;

	MemoryPoolDynamic();
	virtual ~MemoryPoolDynamic();

	/* lock() and then, when that succeeded, the address get() gives: one call
	 * for the holder that locks a block to use it at once. It reports what
	 * lock() reports; a locked block always has an address, so get() would
	 * report nothing. Null when the block could not be locked. */
	virtual void *lock_and_get(ID p_id);
};

#endif // MEMORY_POOL_DYNAMIC_H
