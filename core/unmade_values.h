/* The values a thread's reads could not make, counted. The memory pools count
 * each block they refuse (a getter whose arrays find no room hands out an
 * empty value), and a script's getter that stops on an error counts its
 * read. A caller that must know whether what it read is whole, a save,
 * compares the count before and after the read: a report made meanwhile
 * tells nothing of the value, as a getter may report and still return it. */
#ifndef UNMADE_VALUES_H
#define UNMADE_VALUES_H

#include <cstdint>

class UnmadeValues {
	static inline thread_local uint64_t count_on_thread = 0;

public:
	static void note() { count_on_thread++; }
	static uint64_t count() { return count_on_thread; }
};

#endif // UNMADE_VALUES_H
