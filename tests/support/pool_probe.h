/* Static pools for tests. ForwardingPool only forwards to another pool; the
 * base constructor registers every new pool, so constructing one registers it.
 * PoolProbe forwards to the platform's pool and, during a PoolProbe::Session,
 * records every request and can refuse chosen ones. It is installed on first
 * use and never removed (a pool that has been replaced cannot be registered
 * again), so it must only be armed on one thread. */
#ifndef POOL_PROBE_H
#define POOL_PROBE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error_macros.h"
#include "core/os/memory_pool_static.h"
#include "core/unmade_values.h"

/* Tests that watch or refuse requests override alloc, realloc and free. */
struct ForwardingPool : public MemoryPoolStatic {
	MemoryPoolStatic *target;
	explicit ForwardingPool(MemoryPoolStatic *p_target)
	    : target(p_target) {}
	void *alloc(size_t p_bytes, const char *p_description) override { return target->alloc(p_bytes, p_description); }
	void *realloc(void *p_memory, size_t p_bytes) override { return target->realloc(p_memory, p_bytes); }
	void free(void *p_ptr) override { target->free(p_ptr); }
	size_t get_available_mem() const override { return target->get_available_mem(); }
	size_t get_total_usage() override { return target->get_total_usage(); }
	size_t get_max_usage() override { return target->get_max_usage(); }
	int get_alloc_count() override { return target->get_alloc_count(); }
	void *get_alloc_ptr(int p_idx) override { return target->get_alloc_ptr(p_idx); }
	const char *get_alloc_description(int p_idx) override { return target->get_alloc_description(p_idx); }
	size_t get_alloc_size(int p_idx) override { return target->get_alloc_size(p_idx); }
	void dump_mem_to_file(const char *p_file) override { target->dump_mem_to_file(p_file); }
};

class PoolProbe : public ForwardingPool {
	explicit PoolProbe(MemoryPoolStatic *p_target)
	    : ForwardingPool(p_target) {}

public:
	bool recording = false;
	std::vector<size_t> alloc_sizes;
	std::vector<size_t> realloc_sizes;
	int frees = 0;
	int refuse_allocs_after = -1; // allocations still served before refusing; -1 never refuses
	int refuse_reallocs_after = -1;
	const char *spared = nullptr; // allocations with this description are never refused
	size_t refuse_from_bytes = SIZE_MAX; // blocks of this size and larger are refused (a large text or buffer that finds no room)
	bool report_refusals = false; // a refused allocation reports, as the platform's pool does when it finds no room

	static PoolProbe &get() {
		// Made with the system allocator: it outlives every engine block.
		static PoolProbe *probe = new PoolProbe(MemoryPoolStatic::get_singleton());
		return *probe;
	}

	void *alloc(size_t p_bytes, const char *p_description) override {
		if (recording) {
			alloc_sizes.push_back(p_bytes);
			bool spare = spared && p_description && std::string(p_description) == spared;
			if ((refuse_allocs_after == 0 || p_bytes >= refuse_from_bytes) && !spare) {
				UnmadeValues::note(); // as the engine's pool counts what it refuses
				if (report_refusals)
					ERR_PRINT("the probe refused the allocation");
				return nullptr;
			}
			if (refuse_allocs_after > 0)
				refuse_allocs_after--;
		}
		return target->alloc(p_bytes, p_description);
	}
	void *realloc(void *p_memory, size_t p_bytes) override {
		if (recording) {
			realloc_sizes.push_back(p_bytes);
			if (refuse_reallocs_after == 0 || p_bytes >= refuse_from_bytes) {
				UnmadeValues::note();
				return nullptr;
			}
			if (refuse_reallocs_after > 0)
				refuse_reallocs_after--;
		}
		return target->realloc(p_memory, p_bytes);
	}
	void free(void *p_ptr) override {
		if (recording)
			frees++;
		target->free(p_ptr);
	}
	void reset() {
		recording = false;
		alloc_sizes.clear();
		realloc_sizes.clear();
		frees = 0;
		refuse_allocs_after = -1;
		refuse_reallocs_after = -1;
		refuse_from_bytes = SIZE_MAX;
		report_refusals = false;
		spared = nullptr;
	}

	/* Records from construction to destruction. */
	struct Session {
		PoolProbe &probe;
		Session()
		    : probe(PoolProbe::get()) {
			probe.reset();
			probe.recording = true;
		}
		~Session() { probe.reset(); }
		PoolProbe *operator->() { return &probe; }
	};
};

#endif // POOL_PROBE_H
