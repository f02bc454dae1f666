/* Helpers for container tests: Counted keeps a census of live objects and logs
 * destructions, so that leaks, double destruction and destruction order show;
 * Big is a value wider than a pointer with a strict alignment; CountingAllocator
 * is a node allocation policy that counts its blocks and can refuse them. */
#ifndef COUNTED_H
#define COUNTED_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/os/memory.h"

struct Counted {
	static std::atomic<int> alive;
	static std::atomic<int> constructed;
	static std::vector<int> *destroy_log; // single-threaded tests only

	int value = -1;
	uint32_t guard = 0xC0FFEE;

	Counted() {
		alive++;
		constructed++;
	}
	Counted(int p_value)
	    : value(p_value) {
		alive++;
		constructed++;
	}
	Counted(const Counted &p_other)
	    : value(p_other.value) {
		alive++;
		constructed++;
	}
	Counted &operator=(const Counted &p_other) {
		value = p_other.value;
		return *this;
	}
	~Counted() {
		// A second destruction of the same object, or of garbage, shows here.
		if (guard != 0xC0FFEE)
			__builtin_trap();
		guard = 0xDEAD;
		if (destroy_log)
			destroy_log->push_back(value);
		alive--;
	}
	bool operator==(const Counted &p_other) const { return value == p_other.value; }
	bool operator<(const Counted &p_other) const { return value < p_other.value; }

	static void reset() {
		alive = 0;
		constructed = 0;
		destroy_log = nullptr;
	}
};

inline std::atomic<int> Counted::alive{ 0 };
inline std::atomic<int> Counted::constructed{ 0 };
inline std::vector<int> *Counted::destroy_log = nullptr;

struct alignas(16) Big {
	double a = 0;
	double b = 0;
	int64_t c = 0;
	Big() {}
	Big(int p_v)
	    : a(p_v), b(-p_v), c(p_v) {}
	bool operator==(const Big &p_o) const { return a == p_o.a && b == p_o.b && c == p_o.c; }
};

struct CountingAllocator {
	static inline int live = 0;
	static inline int allocs = 0;
	static inline int refuse_after = -1; // allocations still served before refusing; -1 never refuses

	static void *alloc(size_t p_bytes) {
		if (refuse_after == 0)
			return nullptr;
		if (refuse_after > 0)
			refuse_after--;
		live++;
		allocs++;
		return Memory::alloc_static(p_bytes, "");
	}
	static void free(void *p_ptr) {
		live--;
		Memory::free_static(p_ptr);
	}
	static void reset() {
		live = 0;
		allocs = 0;
		refuse_after = -1;
	}
};

#endif // COUNTED_H
