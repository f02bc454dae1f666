/* The memory a benchmark's process holds at one moment: the allocator's bytes
 * handed out and not freed (glibc's mallinfo2), and the resident set once
 * what the allocator holds free has gone back to the system. */
#ifndef BENCH_SUPPORT_MEMORY_FOOTPRINT_H
#define BENCH_SUPPORT_MEMORY_FOOTPRINT_H

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

struct MemoryFootprint {
	double in_use_kib = 0;
	double rss_kib = 0;
};

inline MemoryFootprint memory_footprint() {
	malloc_trim(0);
	MemoryFootprint f;
	f.in_use_kib = (double)mallinfo2().uordblks / 1024.0;
	long pages = 0, resident = 0;
	FILE *statm = fopen("/proc/self/statm", "r");
	if (statm) {
		if (fscanf(statm, "%ld %ld", &pages, &resident) != 2)
			resident = 0;
		fclose(statm);
	}
	f.rss_kib = (double)resident * (double)sysconf(_SC_PAGESIZE) / 1024.0;
	return f;
}

#endif // BENCH_SUPPORT_MEMORY_FOOTPRINT_H
