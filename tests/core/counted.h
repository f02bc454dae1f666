/* Element types for container tests: Counted keeps a census of live objects and
 * logs destructions, so that leaks, double destruction and destruction order
 * show; Big is a value wider than a pointer with a strict alignment. */
#ifndef COUNTED_H
#define COUNTED_H

#include <atomic>
#include <cstdint>
#include <vector>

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

#endif // COUNTED_H
