// The dynamic pool's table, identifiers, locks and reports, and the MID handles
// and locks over it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/os/memory.h"
#include "core/os/memory_pool_dynamic_static.h"
#include "tests/support/pool_probe.h"
#include "tests/support/report_capture.h"

namespace {

typedef MemoryPoolDynamic::ID ID;

// A pool of its own for each test, so that identifiers start afresh. The
// registered pool stays registered (the new one's registration is refused).
struct FreshPool {
	MemoryPoolDynamicStatic *pool;
	FreshPool() {
		// Construction reports the refused registration; swallowing it here keeps it out of the
		// captures the tests open later.
		ReportCapture silence;
		pool = memnew(MemoryPoolDynamicStatic);
	}
	~FreshPool() { memdelete(pool); }
	MemoryPoolDynamicStatic *operator->() { return pool; }
};

} // namespace

// The single expected text comes from constructing the second pool. Its destruction adds none and
// must leave the registered pool in place, or every MID in the process would lose its pool.
TEST(MemoryPoolDynamicStatic, OnlyTheFirstPoolIsRegistered) {
	MemoryPoolDynamic *registered = MemoryPoolDynamic::get_singleton();
	ASSERT_NE(registered, nullptr);
	ReportCapture capture;
	MemoryPoolDynamicStatic *second = memnew(MemoryPoolDynamicStatic);
	EXPECT_EQ(MemoryPoolDynamic::get_singleton(), registered);
	memdelete(second);
	EXPECT_EQ(MemoryPoolDynamic::get_singleton(), registered); // not unregistered by the refused one
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' singleton!=__null ' is true." }));
}

// The low 16 bits select the table entry and the part above them is the check that tells
// successive users of an entry apart. The first block gets 2 * 65536 + 1 = 131073, the second 3 *
// 65536 + 2 = 196610.
TEST(MemoryPoolDynamicStatic, IdentifiersAreCheckTimes65536PlusIndex) {
	FreshPool pool;
	ID first = pool->alloc(10, "first");
	ID second = pool->alloc(20, "second");
	EXPECT_EQ(first, 131073u); // index 1, check 2
	EXPECT_EQ(second, 3u * 65536 + 2);
	EXPECT_EQ(pool->get_size(first), 10u);
	EXPECT_STREQ(pool->get_description(second), "second");
	EXPECT_EQ(pool->get_total_usage(), 30u);
	EXPECT_EQ(pool->get_available_mem(), 4294967295u);

	pool->free(first);
	EXPECT_FALSE(pool->is_valid(first));
	EXPECT_EQ(pool->get_total_usage(), 20u);
	ID third = pool->alloc(5, "");
	// A freed identifier must not come straight back, or a holder of the old one would reach the
	// new block.
	EXPECT_NE(third, first);
	pool->free(second);
	pool->free(third);
	EXPECT_EQ(pool->get_total_usage(), 0u);
}

TEST(MemoryPoolDynamicStatic, InvalidIdentifiersAreReported) {
	FreshPool pool;
	ID stale = pool->alloc(4, "");
	pool->free(stale);
	// One identifier that was good once and one that never is; both must fail in the same way at
	// each entry point. Nine calls give eight texts, because is_valid is a plain question and
	// reports nothing.
	for (ID id : { stale, MemoryPoolDynamic::INVALID_ID }) {
		ReportCapture capture;
		EXPECT_FALSE(pool->is_valid(id));
		pool->free(id);
		EXPECT_EQ(pool->realloc(id, 8), ERR_INVALID_PARAMETER);
		EXPECT_EQ(pool->get_size(id), 0u);
		EXPECT_STREQ(pool->get_description(id), "");
		EXPECT_EQ(pool->lock(id), ERR_INVALID_PARAMETER);
		EXPECT_EQ(pool->get(id), nullptr);
		EXPECT_EQ(pool->unlock(id), ERR_INVALID_PARAMETER);
		EXPECT_FALSE(pool->is_locked(id));
		const std::vector<std::string> expected = {
			"Condition ' !c ' is true.",
			"Condition ' !c ' is true. returned: ERR_INVALID_PARAMETER",
			"Condition ' !c ' is true. returned: 0",
			"Condition ' !c ' is true. returned: \"\"",
			"Condition ' !c ' is true. returned: ERR_INVALID_PARAMETER",
			"Condition ' !c ' is true. returned: __null",
			"Condition ' !c ' is true. returned: ERR_INVALID_PARAMETER",
			"Condition ' !c ' is true. returned: false",
		};
		EXPECT_EQ(capture.texts(), expected);
		const std::vector<std::string> functions = { "free", "realloc", "get_size", "get_description", "lock", "get", "unlock", "is_locked" };
		// Stops here on a mismatch, since the loop below indexes the reports by position.
		ASSERT_EQ(capture.count(), functions.size());
		for (size_t i = 0; i < functions.size(); i++) {
			EXPECT_EQ(capture.reports[i].function, functions[i]);
			EXPECT_EQ(capture.reports[i].file, "core/os/memory_pool_dynamic_static.cpp");
		}
	}
}

TEST(MemoryPoolDynamicStatic, AddressesOnlyWhileLocked) {
	FreshPool pool;
	ID id = pool->alloc(16, "");
	ReportCapture capture;
	EXPECT_EQ(pool->get(id), nullptr);
	EXPECT_EQ(pool->lock(id), OK);
	// Locks are counted: the second one succeeds, and it then takes two unlocks to release the
	// block.
	EXPECT_EQ(pool->lock(id), OK);
	void *address = pool->get(id);
	EXPECT_NE(address, nullptr);
	EXPECT_TRUE(pool->is_locked(id));

	// Resizing may move the block, which would leave the holder of the address with a dangling
	// pointer. The refusal therefore leaves size and address as they were.
	EXPECT_EQ(pool->realloc(id, 4096), ERR_LOCKED);
	EXPECT_EQ(pool->get_size(id), 16u);
	EXPECT_EQ(pool->get(id), address);

	EXPECT_EQ(pool->unlock(id), OK);
	EXPECT_TRUE(pool->is_locked(id));
	EXPECT_EQ(pool->unlock(id), OK);
	EXPECT_FALSE(pool->is_locked(id));
	// The count is already 0 and must not drop below it, or a later lock would leave the block
	// counted as unlocked.
	EXPECT_EQ(pool->unlock(id), ERR_INVALID_PARAMETER);

	EXPECT_EQ(pool->realloc(id, 4096), OK);
	EXPECT_EQ(pool->get_size(id), 4096u);
	// The new size replaces the old 16 bytes in the total; it is not added to them.
	EXPECT_EQ(pool->get_total_usage(), 4096u);
	const std::vector<std::string> expected = {
		"Condition ' c->lock==0 ' is true. returned: __null",
		"Condition ' c->lock > 0 ' is true. returned: ERR_LOCKED",
		"Condition ' c->lock<=0 ' is true. returned: ERR_INVALID_PARAMETER",
	};
	EXPECT_EQ(capture.texts(), expected);
	pool->free(id);
}

// A refused free leaves the lock count alone as well, so one unlock is enough before the free that
// succeeds.
TEST(MemoryPoolDynamicStatic, FreeingALockedBlockIsRefused) {
	FreshPool pool;
	ID id = pool->alloc(8, "");
	pool->lock(id);
	{
		ReportCapture capture;
		pool->free(id);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Freed ID Still locked" }));
	}
	EXPECT_TRUE(pool->is_valid(id)); // its holder's address stays good
	EXPECT_NE(pool->get(id), nullptr);
	pool->unlock(id);
	pool->free(id);
	EXPECT_FALSE(pool->is_valid(id));
}

TEST(MemoryPoolDynamicStatic, ReallocationFailuresKeepTheBlock) {
	FreshPool pool;
	ID id = pool->alloc(8, "");
	ReportCapture capture;
	{
		PoolProbe::Session probe;
		// The next reallocation from the static pool fails. The entry must go on describing the
		// old 8 bytes, which still belong to it.
		probe->refuse_reallocs_after = 0;
		EXPECT_EQ(pool->realloc(id, 64), ERR_OUT_OF_MEMORY);
	}
	EXPECT_EQ(pool->realloc(id, 0), ERR_INVALID_PARAMETER); // would free the block under the entry
	EXPECT_EQ(pool->get_size(id), 8u);
	EXPECT_EQ(pool->get_total_usage(), 8u);
	{
		PoolProbe::Session probe;
		probe->refuse_allocs_after = 0;
		EXPECT_EQ(pool->alloc(8, ""), MemoryPoolDynamic::INVALID_ID); // no report of the pool's own
	}
	// Three requests failed but only two texts are expected, as the refused alloc signals through
	// its return value alone.
	const std::vector<std::string> expected = {
		"Condition ' !new_mem ' is true. returned: ERR_OUT_OF_MEMORY",
		"Condition ' p_amount==0 ' is true. returned: ERR_INVALID_PARAMETER",
	};
	EXPECT_EQ(capture.texts(), expected);
	pool->free(id);
}

// A 16-bit index allows 65536 entries, and index 0 is used too, so the loop fills the table
// exactly. One byte per block makes the total usage equal to the number of blocks.
TEST(MemoryPoolDynamicStatic, AFullTableRefusesUntilAnEntryIsFreed) {
	FreshPool pool;
	std::vector<ID> ids;
	for (int i = 0; i < 65536; i++) {
		ids.push_back(pool->alloc(1, ""));
		ASSERT_NE(ids.back(), MemoryPoolDynamic::INVALID_ID);
	}
	{
		ReportCapture capture;
		EXPECT_EQ(pool->alloc(1, ""), MemoryPoolDynamic::INVALID_ID);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Method/Function Failed, returning: INVALID_ID" }));
	}
	pool->free(ids[1000]);
	ID again = pool->alloc(1, "");
	EXPECT_NE(again, MemoryPoolDynamic::INVALID_ID);
	// Only one entry is free, so the search has to arrive at it wherever it starts. The low 16
	// bits are compared because only the index has to match.
	EXPECT_EQ(again & 0xFFFF, ids[1000] & 0xFFFF);
	EXPECT_EQ(pool->get_total_usage(), 65536u);
	// The old identifier is dead; without this swap the cleanup loop would report it and leave the
	// new block allocated.
	ids[1000] = again;
	for (ID id : ids)
		pool->free(id);
}

TEST(MemoryPoolDynamicStatic, NoBlockEverGetsTheInvalidIdentifier) {
	FreshPool pool;
	{
		ReportCapture silence;
		// A failed allocation moves the probe but not the check: from here on
		// index k gets check k, so index 65535 would get 0xFFFF.
		EXPECT_EQ(pool->alloc(0, ""), MemoryPoolDynamic::INVALID_ID);
	}
	ID last = 0;
	// The first pass gets index 2 with check 2, and each later pass moves both on by one. Freeing
	// the block every time keeps the table nearly empty without stopping that advance.
	for (int k = 2; k <= 65535; k++) {
		last = pool->alloc(1, "");
		ASSERT_EQ(last & 0xFFFF, (ID)k);
		// The last block is left out: its check is the one that must differ, and it stays
		// allocated for the questions after the loop.
		if (k < 65535) {
			ASSERT_EQ(last >> 16, (ID)k);
			pool->free(last);
		}
	}
	EXPECT_NE(last, MemoryPoolDynamic::INVALID_ID);
	// Check 0xFFFF is passed over at index 65535 and the following one, 65536, is used.
	EXPECT_EQ(last, (ID(65536) << 16) | 65535);
	EXPECT_TRUE(pool->is_valid(last));
	EXPECT_FALSE(pool->is_valid(MemoryPoolDynamic::INVALID_ID));
	pool->free(last);
}

// Each thread marks its blocks with its own seed and reads them back later, so a block given to
// two threads or lost in a resize shows up as a foreign value. With at most 3000 allocations in
// each of four threads, the 65536 entries cannot run out.
TEST(MemoryPoolDynamicStatic, ThreadsShareTheTable) {
	FreshPool pool;
	auto work = [&pool](int p_seed) {
		std::vector<ID> mine;
		for (int i = 0; i < 3000; i++) {
			// Sizes run from 8 to 71 bytes, so each block has room for the int written below.
			ID id = pool->alloc(8 + (i * p_seed) % 64, "");
			ASSERT_NE(id, MemoryPoolDynamic::INVALID_ID);
			pool->lock(id);
			*(int *)pool->get(id) = p_seed;
			pool->unlock(id);
			mine.push_back(id);
			// Rechecks a block from the middle of the list, then resizes it after unlocking, as a
			// locked block would refuse. The list cannot be empty here, because this pass has just
			// added to it.
			if (i % 2) {
				ID old = mine[mine.size() / 2];
				pool->lock(old);
				ASSERT_EQ(*(int *)pool->get(old), p_seed);
				pool->unlock(old);
				pool->realloc(old, 128);
			}
			// Freeing the oldest block on every third pass mixes frees with the other threads'
			// allocations and leaves 2000 blocks per thread for the final loop.
			if (i % 3 == 0) {
				pool->free(mine.front());
				mine.erase(mine.begin());
			}
		}
		for (ID id : mine)
			pool->free(id);
	};
	std::vector<std::thread> threads;
	for (int t = 1; t <= 4; t++)
		threads.emplace_back(work, t);
	for (std::thread &th : threads)
		th.join();
	EXPECT_EQ(pool->get_total_usage(), 0u);
}

TEST(MID, HandlesShareTheBlockAndTheLastFreesIt) {
	// The registered pool is shared with the rest of the process, so usage is compared with this
	// starting value and not with 0.
	size_t usage = Memory::get_dynamic_mem_usage();
	{
		MID a = Memory::alloc_dynamic(100, "test");
		EXPECT_TRUE(a.is_valid());
		EXPECT_EQ(a.get_size(), 100u);
		EXPECT_EQ(Memory::get_dynamic_mem_usage(), usage + 100);
		MID b = a;
		MID c;
		c = b;
		// Two handles remain, so the 100 bytes stay counted.
		a = MID();
		EXPECT_FALSE(a.is_valid());
		EXPECT_EQ(Memory::get_dynamic_mem_usage(), usage + 100);
		b = c; // the same record: nothing changes
		// The resize goes through c and is seen through b, because the size belongs to the shared
		// block and not to the handle.
		EXPECT_EQ(Memory::realloc_dynamic(c, 300), OK);
		EXPECT_EQ(b.get_size(), 300u);
	}
	EXPECT_EQ(Memory::get_dynamic_mem_usage(), usage);
	EXPECT_EQ(Memory::get_dynamic_mem_available(), 4294967295u);
}

// An empty handle can grow through _resize, which makes a block for it, but not through
// realloc_dynamic, which needs an existing one. Size 0 never frees: it makes nothing on an empty
// handle and leaves a 32-byte block at 32.
TEST(MID, ResizeMakesAndGrowsTheBlock) {
	ReportCapture capture;
	MID empty;
	EXPECT_EQ(Memory::realloc_dynamic(empty, 10), ERR_INVALID_PARAMETER); // silently
	EXPECT_EQ(empty.get(), nullptr);
	EXPECT_EQ(empty.get_size(), 0u);
	EXPECT_FALSE(empty.is_locked());

	MID m;
	EXPECT_EQ(m._resize(0), OK);
	EXPECT_FALSE(m.is_valid());
	EXPECT_EQ(m._resize(32), OK);
	EXPECT_EQ(m.get_size(), 32u);
	EXPECT_EQ(m._resize(0), OK); // keeps the block
	EXPECT_EQ(m.get_size(), 32u);
	EXPECT_EQ(m._resize(64), OK);
	EXPECT_EQ(m.get_size(), 64u);
	EXPECT_TRUE(capture.empty());
}

TEST(MID, LocksCountAndAssignmentMovesThem) {
	MID m = Memory::alloc_dynamic(16);
	EXPECT_FALSE(m.is_locked());
	{
		ReportCapture capture;
		EXPECT_EQ(m.get(), nullptr); // unlocked: refused
		EXPECT_EQ(capture.count(), 1u);
	}
	{
		MID_Lock lock(m);
		EXPECT_TRUE(m.is_locked());
		EXPECT_NE(lock.data(), nullptr);
		MID_Lock second(m);
		second = lock; // the same record: the count stays at two
		MID_Lock copy(second); // three
		copy = MID_Lock(); // back to two
		second = MID_Lock(); // one
		EXPECT_TRUE(m.is_locked());
		EXPECT_EQ(copy.data(), nullptr);
		// The last lock goes here, taking the count from one to zero; the locks still in scope are
		// empty and release nothing at its end.
		lock = MID_Lock();
		EXPECT_FALSE(m.is_locked());
	}
	MID_Lock outlives;
	{
		MID temporary = Memory::alloc_dynamic(8);
		// The assignment has to take its own hold before the temporary lock lets go at the end of
		// the statement, and the handle itself is gone one line later.
		outlives = MID_Lock(temporary);
	}
	EXPECT_NE(outlives.data(), nullptr); // the lock's own reference keeps the block
}

// One pool call locks and gives the address; an invalid identifier reports
// what lock() reports and locks nothing.
TEST(MemoryPoolDynamicStatic, LockAndGetIsLockThenGet) {
	FreshPool pool;
	ID id = pool->alloc(16, "");
	void *address = pool->lock_and_get(id);
	ASSERT_NE(address, nullptr);
	EXPECT_TRUE(pool->is_locked(id));
	EXPECT_EQ(pool->get(id), address);
	// A single unlock is enough, so the combined call took exactly one lock.
	EXPECT_EQ(pool->unlock(id), OK);
	EXPECT_FALSE(pool->is_locked(id));

	pool->free(id);
	ReportCapture capture;
	EXPECT_EQ(pool->lock_and_get(id), nullptr);
	// Just one text, and with the return value of lock(): once locking fails, the address is not
	// asked for, which would have added a report of its own.
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !c ' is true. returned: ERR_INVALID_PARAMETER" }));
}

// The sole handle's address without a lock: only while no other handle or
// lock exists, and always the block's address as a lock would give it, also
// after the block moved.
TEST(MID, SoleAddressOnlyForTheSoleHandle) {
	// Open for the whole test, because declining to give a sole address is an ordinary answer and
	// reports nothing, unlike get() on an unlocked block.
	ReportCapture capture;
	MID empty;
	EXPECT_EQ(empty.get_sole_address(), nullptr);

	MID m = Memory::alloc_dynamic(16);
	// The lock ends inside the lambda. If it lived on in the caller, its handle would make
	// get_sole_address answer null in the comparisons.
	auto locked_address = [&m]() {
		MID_Lock lock(m);
		return lock.data();
	};
	void *sole = m.get_sole_address();
	ASSERT_NE(sole, nullptr);
	EXPECT_EQ(sole, locked_address());
	*(int *)sole = 41;
	{
		MID_Lock lock(m);
		EXPECT_EQ(*(int *)lock.data(), 41);
		EXPECT_EQ(m.get_sole_address(), nullptr); // the lock holds a handle of its own
	}
	{
		MID copy = m;
		EXPECT_EQ(m.get_sole_address(), nullptr);
		EXPECT_EQ(copy.get_sole_address(), nullptr);
	}
	// Grows through 64, 256, 1024 and on to 1048576 bytes, giving the block many chances to move.
	// An address remembered from before a resize would then differ from the locked one.
	for (size_t size = 64; size <= (1 << 20); size *= 4) {
		ASSERT_EQ(m._resize(size), OK);
		EXPECT_EQ(m.get_sole_address(), locked_address()) << size;
	}
	EXPECT_EQ(Memory::realloc_dynamic(m, 32), OK);
	EXPECT_EQ(m.get_sole_address(), locked_address());
	// The value written into the first 16-byte block has come through each growth and the final
	// shrink to 32.
	EXPECT_EQ(*(int *)m.get_sole_address(), 41);
	EXPECT_FALSE(m.is_locked());
	EXPECT_TRUE(capture.empty());
}

TEST(MID, RecordFailureGivesTheBlockBack) {
	size_t usage = Memory::get_dynamic_mem_usage();
	ReportCapture capture;
	MID m;
	{
		PoolProbe::Session probe;
		// alloc_dynamic asks for the block first and the record second. When the record fails,
		// nothing would be left to own the block, so it has to be freed at once; the usage check
		// below shows that it was.
		probe->refuse_allocs_after = 1; // the block is served, its record is not
		m = Memory::alloc_dynamic(50);
	}
	EXPECT_FALSE(m.is_valid());
	EXPECT_EQ(Memory::get_dynamic_mem_usage(), usage);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !data ' is true." }));

	capture.clear();
	MID r;
	{
		PoolProbe::Session probe;
		// _resize works in the opposite order, so here the same setting lets the record through
		// and refuses the block.
		probe->refuse_allocs_after = 1; // the record is made, the block is refused
		EXPECT_EQ(r._resize(10), ERR_OUT_OF_MEMORY);
	}
	EXPECT_TRUE(r.is_valid()); // a record without a block
	EXPECT_EQ(r.get_size(), 0u);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' data->id==MemoryPoolDynamic::INVALID_ID ' is true. returned: ERR_OUT_OF_MEMORY" }));
	// A failed resize can be retried: with memory available again, the handle obtains its block.
	EXPECT_EQ(r._resize(10), OK);
	EXPECT_EQ(r.get_size(), 10u);
}
