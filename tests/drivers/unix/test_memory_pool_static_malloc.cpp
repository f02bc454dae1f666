// The static pool of this platform: the system allocator itself, with no
// statistics and the fixed reports of its refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/os/memory_pool_static.h"
#include "drivers/unix/memory_pool_static_malloc.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"

TEST(MemoryPoolStaticMalloc, RequestsAndRefusals) {
	MemoryPoolStatic *pool = MemoryPoolStatic::get_singleton();
	ASSERT_NE(pool, nullptr);
	ReportCapture capture;

	EXPECT_EQ(pool->alloc(0, "nothing"), nullptr);
	void *p = pool->realloc(nullptr, 16); // an allocation
	ASSERT_NE(p, nullptr);
	memset(p, 0xAB, 16);
	p = pool->realloc(p, 4096); // contents move with the block
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(((unsigned char *)p)[15], 0xAB);
	EXPECT_EQ(pool->realloc(p, 0), nullptr); // frees
	pool->free(nullptr);

	const std::vector<std::string> expected = {
		"Condition ' p_bytes==0 ' is true. returned: 0",
		"Condition ' p_ptr==0 ' is true.",
	};
	EXPECT_EQ(capture.texts(), expected);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].function, "_alloc");
	EXPECT_EQ(capture.reports[1].function, "_free");
	EXPECT_EQ(capture.reports[0].file, "drivers/unix/memory_pool_static_malloc.cpp");
}

TEST(MemoryPoolStaticMalloc, QueriesAreFixedWhateverIsAllocated) {
	MemoryPoolStatic *pool = MemoryPoolStatic::get_singleton();
	void *p = pool->alloc(1000, "some");
	EXPECT_EQ(pool->get_available_mem(), 4294967295u);
	EXPECT_EQ(pool->get_total_usage(), 0u);
	EXPECT_EQ(pool->get_max_usage(), 0u);
	EXPECT_EQ(pool->get_alloc_count(), 0);
	EXPECT_EQ(pool->get_alloc_ptr(0), nullptr);
	EXPECT_STREQ(pool->get_alloc_description(0), "");
	EXPECT_EQ(pool->get_alloc_size(0), 0u);
	pool->dump_mem_to_file("/nonexistent/never-written");
	pool->free(p);
}

TEST(MemoryPoolStaticMalloc, ServesManyThreadsAtOnce) {
	MemoryPoolStatic *pool = MemoryPoolStatic::get_singleton();
	ASSERT_NE(pool, nullptr);
	// Every block is filled with its owner's pattern and checked before it is
	// freed: two threads handed overlapping blocks would see the other's bytes.
	struct Block {
		unsigned char *ptr;
		size_t size;
	};
	auto work = [pool](int p_seed, int *r_bad) {
		std::vector<Block> blocks;
		auto fill = [p_seed](const Block &p_block) { memset(p_block.ptr, p_seed, p_block.size); };
		auto intact = [p_seed](const Block &p_block) {
			for (size_t i = 0; i < p_block.size; i++) {
				if (p_block.ptr[i] != (unsigned char)p_seed)
					return false;
			}
			return true;
		};
		for (int i = 0; i < 2000; i++) {
			size_t size = 8 + (i * p_seed) % 200;
			Block b = { static_cast<unsigned char *>(pool->alloc(size, "")), size };
			if (!b.ptr) {
				(*r_bad)++;
				continue;
			}
			fill(b);
			if (i % 3 == 0) {
				b.ptr = static_cast<unsigned char *>(pool->realloc(b.ptr, 300));
				if (!b.ptr || !intact(b)) // the old contents moved along
					(*r_bad)++;
				if (!b.ptr)
					continue;
				b.size = 300;
				fill(b);
			}
			blocks.push_back(b);
			if (i % 5 == 0) {
				if (!intact(blocks.front()))
					(*r_bad)++;
				pool->free(blocks.front().ptr);
				blocks.erase(blocks.begin());
			}
		}
		for (const Block &b : blocks) {
			if (!intact(b))
				(*r_bad)++;
			pool->free(b.ptr);
		}
	};
	int bad[4] = { 0, 0, 0, 0 };
	std::vector<std::thread> threads;
	for (int t = 1; t <= 4; t++)
		threads.emplace_back(work, t, &bad[t - 1]);
	for (std::thread &th : threads)
		th.join();
	for (int t = 0; t < 4; t++)
		EXPECT_EQ(bad[t], 0) << "thread " << t + 1;
}

// A pool once replaced cannot be registered again: the check runs in a fresh
// process.
TEST(MemoryPoolStaticMalloc, FreeWithNoRegisteredPoolIsRefused) {
	EXPECT_IN_FRESH_PROCESS({
		MemoryPoolStatic *pool = MemoryPoolStatic::get_singleton();
		void *p = pool->alloc(32, "kept");
		ASSERT_NE(p, nullptr);

		std::vector<Report> seen;
		{
			ReportCapture capture;
			delete new MemoryPoolStaticMalloc; // registers itself, and its destruction leaves no pool registered
			ASSERT_EQ(MemoryPoolStatic::get_singleton(), nullptr);
			pool->free(p); // refused: the block stays allocated
			seen = capture.reports;
		}
		// A fresh pool of the same kind serves the rest of the check; it hands
		// blocks to the same system allocator, so the old pool's blocks stay valid.
		MemoryPoolStaticMalloc restore;
		ASSERT_EQ(MemoryPoolStatic::get_singleton(), &restore);
		memset(p, 0, 32);
		restore.free(p);

		ASSERT_EQ(seen.size(), 1u);
		EXPECT_EQ(seen[0].error, "Condition ' !MemoryPoolStatic::get_singleton() ' is true.");
		EXPECT_EQ(seen[0].function, "free");
	});
}
