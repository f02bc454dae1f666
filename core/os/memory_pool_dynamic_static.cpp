/* The table pool. Failures are reported once the pool's mutex is released: a
 * report takes the global lock, and a thread that holds it may be waiting for
 * this pool. Blocks are taken from and given back to the static allocator
 * outside the mutex too, which also keeps the mutex held only briefly. */
#include "core/os/memory_pool_dynamic_static.h"

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/unmade_values.h"

// The reports of checks made under the mutex and reported after it, where a
// check macro cannot stand.
#define POOL_REPORT_COND(m_cond) ERR_PRINT_COND_TEXT(_STR(m_cond), "")
#define POOL_REPORT_COND_V(m_cond, m_retval) ERR_PRINT_COND_TEXT(_STR(m_cond), ERR_TAIL_RETURNED(_STR(m_retval)))

MemoryPoolDynamicStatic::Chunk *MemoryPoolDynamicStatic::get_chunk(ID p_id) {
	uint64_t check = p_id >> 16;
	Chunk *c = &chunk[p_id & 0xFFFF];
	if (!c->memory || c->check != check)
		return nullptr;
	return c;
}

const MemoryPoolDynamicStatic::Chunk *MemoryPoolDynamicStatic::get_chunk(ID p_id) const {
	return const_cast<MemoryPoolDynamicStatic *>(this)->get_chunk(p_id);
}

MemoryPoolDynamic::ID MemoryPoolDynamicStatic::alloc(size_t p_amount, const char *p_description) {
	void *mem = Memory::alloc_static(p_amount, "");

	_thread_safe.lock();
	int index = -1;
	for (int i = 0; i < MAX_CHUNKS; i++) {
		last_alloc++;
		if (last_alloc >= MAX_CHUNKS)
			last_alloc = 0;
		if (!chunk[last_alloc].memory) {
			index = last_alloc;
			break;
		}
	}

	ID id = INVALID_ID;
	if (index >= 0 && mem) {
		Chunk &c = chunk[index];
		last_check++;
		if (((last_check << 16) | (uint64_t)index) == INVALID_ID)
			last_check++; // that check value would make this block look like no block
		c.memory = mem;
		c.size = p_amount;
		c.check = last_check;
		c.description = p_description;
		c.lock = 0;
		total_usage += p_amount;
		id = (c.check << 16) | (uint64_t)index;
	}
	_thread_safe.unlock();

	if (index < 0) {
		if (mem)
			Memory::free_static(mem);
		UnmadeValues::note(); // the table is full: no array made now has room
		ERR_FAIL_V(INVALID_ID);
	}
	// Without memory the entry stays free; the static allocator has reported why.
	return id;
}

void MemoryPoolDynamicStatic::free(ID p_id) {
	_thread_safe.lock();
	Chunk *c = get_chunk(p_id);
	void *mem = nullptr;
	bool locked = false;
	if (c) {
		locked = c->lock > 0;
		if (!locked) {
			// The entry is free from here on; its lock count and check stay.
			mem = c->memory;
			total_usage -= c->size;
			c->memory = nullptr;
		}
	}
	_thread_safe.unlock();

	if (!c) {
		POOL_REPORT_COND(!c);
		return;
	}
	if (locked) {
		// Its holder still uses the address: freeing it now would leave that dangling.
		ERR_PRINT("Freed ID Still locked");
		return;
	}
	_ERR_CHECK_PASSED();
	Memory::free_static(mem);
}

Error MemoryPoolDynamicStatic::realloc(ID p_id, size_t p_amount) {
	ERR_FAIL_COND_V(p_amount==0, ERR_INVALID_PARAMETER); // would free the block under its entry

	_thread_safe.lock();
	Chunk *c = get_chunk(p_id);
	enum {
		DONE,
		NO_CHUNK,
		LOCKED,
		NO_MEMORY
	} result = DONE;
	if (!c) {
		result = NO_CHUNK;
	} else if (c->lock > 0) {
		result = LOCKED;
	} else {
		void *new_mem = Memory::realloc_static(c->memory, p_amount);
		if (!new_mem) {
			result = NO_MEMORY; // the old block is untouched
		} else {
			total_usage -= c->size;
			total_usage += p_amount;
			c->memory = new_mem;
			c->size = p_amount;
		}
	}
	_thread_safe.unlock();

	switch (result) {
		case NO_CHUNK: POOL_REPORT_COND_V(!c, ERR_INVALID_PARAMETER); return ERR_INVALID_PARAMETER;
		case LOCKED: POOL_REPORT_COND_V(c->lock > 0, ERR_LOCKED); return ERR_LOCKED;
		case NO_MEMORY: POOL_REPORT_COND_V(!new_mem, ERR_OUT_OF_MEMORY); return ERR_OUT_OF_MEMORY;
		case DONE: break;
	}
	_ERR_CHECK_PASSED();
	return OK;
}

bool MemoryPoolDynamicStatic::is_valid(ID p_id) {
	_thread_safe.lock();
	bool valid = get_chunk(p_id) != nullptr;
	_thread_safe.unlock();
	return valid;
}

size_t MemoryPoolDynamicStatic::get_size(ID p_id) const {
	_thread_safe.lock();
	const Chunk *c = get_chunk(p_id);
	size_t size = c ? c->size : 0;
	_thread_safe.unlock();

	if (!c) {
		POOL_REPORT_COND_V(!c, 0);
		return 0;
	}
	_ERR_CHECK_PASSED();
	return size;
}

const char *MemoryPoolDynamicStatic::get_description(ID p_id) const {
	_thread_safe.lock();
	const Chunk *c = get_chunk(p_id);
	const char *description = c ? c->description : "";
	_thread_safe.unlock();

	if (!c) {
		POOL_REPORT_COND_V(!c, "");
		return "";
	}
	_ERR_CHECK_PASSED();
	return description;
}

Error MemoryPoolDynamicStatic::lock(ID p_id) {
	_thread_safe.lock();
	Chunk *c = get_chunk(p_id);
	if (c)
		c->lock++;
	_thread_safe.unlock();

	if (!c) {
		POOL_REPORT_COND_V(!c, ERR_INVALID_PARAMETER);
		return ERR_INVALID_PARAMETER;
	}
	_ERR_CHECK_PASSED();
	return OK;
}

void *MemoryPoolDynamicStatic::lock_and_get(ID p_id) {
	_thread_safe.lock();
	Chunk *c = get_chunk(p_id);
	void *mem = nullptr;
	if (c) {
		c->lock++;
		mem = c->memory;
	}
	_thread_safe.unlock();

	if (!c) {
		POOL_REPORT_COND_V(!c, ERR_INVALID_PARAMETER); // what lock() reports
		return nullptr;
	}
	_ERR_CHECK_PASSED();
	return mem;
}

void *MemoryPoolDynamicStatic::get(ID p_id) {
	_thread_safe.lock();
	Chunk *c = get_chunk(p_id);
	bool unlocked = c && c->lock == 0;
	void *mem = (c && !unlocked) ? c->memory : nullptr;
	_thread_safe.unlock();

	ERR_FAIL_COND_V(!c, NULL);
	ERR_FAIL_COND_TEXT_V(unlocked, "c->lock==0", NULL);
	return mem;
}

Error MemoryPoolDynamicStatic::unlock(ID p_id) {
	_thread_safe.lock();
	Chunk *c = get_chunk(p_id);
	bool was_unlocked = c && c->lock == 0;
	if (c && !was_unlocked)
		c->lock--;
	_thread_safe.unlock();

	ERR_FAIL_COND_V(!c, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_TEXT_V(was_unlocked, "c->lock<=0", ERR_INVALID_PARAMETER);
	return OK;
}

bool MemoryPoolDynamicStatic::is_locked(ID p_id) const {
	_thread_safe.lock();
	const Chunk *c = get_chunk(p_id);
	bool locked = c && c->lock > 0;
	_thread_safe.unlock();

	if (!c) {
		POOL_REPORT_COND_V(!c, false);
		return false;
	}
	_ERR_CHECK_PASSED();
	return locked;
}

size_t MemoryPoolDynamicStatic::get_available_mem() const {
	return Memory::get_static_mem_available();
}

size_t MemoryPoolDynamicStatic::get_total_usage() const {
	_thread_safe.lock();
	size_t usage = total_usage;
	_thread_safe.unlock();
	return usage;
}

MemoryPoolDynamicStatic::MemoryPoolDynamicStatic() {
	last_check = 1;
	last_alloc = 0;
	total_usage = 0;
}

MemoryPoolDynamicStatic::~MemoryPoolDynamicStatic() {
}
