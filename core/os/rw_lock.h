/* RWLock: a reader-writer lock for tables that are read far more often than
 * they change (the settings store, the resource cache). Readers count
 * themselves in one of several cache-line-sized slots chosen per thread, so
 * readers on different threads never write the same line; a writer raises its
 * flag and waits until every slot has drained. Writers go first: a reader that
 * sees the flag steps back until the writer is done. The lock is not
 * recursive in either mode, and it needs no platform factory, so it works
 * before the core's services are up and after they are gone. */
#ifndef RW_LOCK_H
#define RW_LOCK_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

class RWLock {
	enum {
		SLOTS = 16,
		LINE = 64
	};

	// Each counter fills a whole line's length rather than being aligned to
	// one: two counters a line apart never share a line, and the lock (and
	// whatever holds it) needs no more than the usual alignment, so it can
	// live in memory from any allocator.
	struct Slot {
		std::atomic<uint32_t> readers{ 0 };
		unsigned char pad[LINE - sizeof(std::atomic<uint32_t>)];
	};

	struct Flag {
		std::atomic<bool> raised{ false };
		unsigned char pad[LINE - sizeof(std::atomic<bool>)];
	};

	mutable Slot slots[SLOTS];
	Flag writer;

	static unsigned _slot() {
		static std::atomic<unsigned> next{ 0 };
		thread_local unsigned slot = next.fetch_add(1, std::memory_order_relaxed) % SLOTS;
		return slot;
	}

public:
	void read_lock() const {
		std::atomic<uint32_t> &readers = slots[_slot()].readers;
		while (true) {
			// Counted first, then the flag: a writer that raised its flag
			// before this count sees it, or this reader sees the flag.
			readers.fetch_add(1, std::memory_order_seq_cst);
			if (!writer.raised.load(std::memory_order_seq_cst))
				return;
			readers.fetch_sub(1, std::memory_order_release);
			while (writer.raised.load(std::memory_order_relaxed))
				std::this_thread::yield();
		}
	}

	void read_unlock() const {
		slots[_slot()].readers.fetch_sub(1, std::memory_order_release);
	}

	void write_lock() {
		bool expected = false;
		while (!writer.raised.compare_exchange_weak(expected, true, std::memory_order_seq_cst)) {
			expected = false;
			std::this_thread::yield();
		}
		for (int i = 0; i < SLOTS; i++) {
			while (slots[i].readers.load(std::memory_order_seq_cst) != 0)
				std::this_thread::yield();
		}
	}

	void write_unlock() {
		writer.raised.store(false, std::memory_order_release);
	}
};

static_assert(alignof(RWLock) <= alignof(std::max_align_t), "an RWLock must fit memory from any allocator");

/* Holds an RWLock for reading for a scope. */
class RWLockRead {
	const RWLock &lock;

public:
	explicit RWLockRead(const RWLock &p_lock)
	    : lock(p_lock) { lock.read_lock(); }
	~RWLockRead() { lock.read_unlock(); }
	RWLockRead(const RWLockRead &) = delete;
	RWLockRead &operator=(const RWLockRead &) = delete;
};

/* Holds an RWLock for writing for a scope. */
class RWLockWrite {
	RWLock &lock;

public:
	explicit RWLockWrite(RWLock &p_lock)
	    : lock(p_lock) { lock.write_lock(); }
	~RWLockWrite() { lock.write_unlock(); }
	RWLockWrite(const RWLockWrite &) = delete;
	RWLockWrite &operator=(const RWLockWrite &) = delete;
};

#endif // RW_LOCK_H
