// The Memory facade, array blocks and the object hooks of memnew/memdelete.
#include <gtest/gtest.h>

#include "core/object.h"
#include "core/os/memory.h"
#include "core/os/memory_pool_static.h"
#include "tests/support/fresh_process.h"
#include "tests/support/pool_probe.h"
#include "tests/support/report_capture.h"

// The count sits in front of the address the caller holds, so the length can be recovered from the
// element pointer alone. The raw read fixes its distance from the elements, and memarr_len must
// agree with it.
TEST(Memory, ArrayBlockHoldsItsCountEightBytesAhead) {
	int *arr = memnew_arr(int, 3);
	ASSERT_NE(arr, nullptr);
	EXPECT_EQ(*(uint32_t *)((uint8_t *)arr - 8), 3u);
	EXPECT_EQ(memarr_len(arr), 3u);
	memdelete_arr(arr);

	// Opened after the first array is freed, so it covers only the request for zero elements.
	ReportCapture capture;
	EXPECT_EQ(memnew_arr(int, 0), nullptr); // nothing allocated, nothing reported
	EXPECT_TRUE(capture.empty());
}

namespace {
// Counts live instances through a static shared by the tests here, so each test has to leave it at
// 0 for the next one.
struct Counted {
	static int alive;
	int value = 7;
	Counted() { alive++; }
	~Counted() { alive--; }
};
int Counted::alive = 0;
} // namespace

TEST(Memory, ArrayElementsAreConstructedAndDestroyed) {
	Counted *arr = memnew_arr(Counted, 4);
	ASSERT_NE(arr, nullptr);
	EXPECT_EQ(Counted::alive, 4);
	// The last element is read because a constructor loop that stopped early would leave it
	// without its 7.
	EXPECT_EQ(arr[3].value, 7);
	memdelete_arr(arr);
	EXPECT_EQ(Counted::alive, 0);
}

// Usage reads 0 from this pool, so tests that need to see allocations count them through PoolProbe
// instead.
TEST(Memory, QueriesOfThisPlatformsPool) {
	EXPECT_EQ(Memory::get_static_mem_available(), 4294967295u);
	EXPECT_EQ(Memory::get_static_mem_usage(), 0u);
	EXPECT_EQ(Memory::get_static_mem_max_usage(), 0u);
}

// The second call ends the block's life and returns null, which is why no free_static follows; one
// would free p twice.
TEST(Memory, ReallocOfNullAllocatesAndOfZeroFrees) {
	void *p = Memory::realloc_static(nullptr, 16);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(Memory::realloc_static(p, 0), nullptr);
}

// Both refusals leave a report and return normally. The texts are compared in call order, and the
// one for free_static has no "returned" part because that call gives nothing back.
TEST(Memory, PoolRefusalsAreReported) {
	ReportCapture capture;
	EXPECT_EQ(Memory::alloc_static(0), nullptr);
	Memory::free_static(nullptr);
	std::vector<std::string> expected = {
		"Condition ' p_bytes==0 ' is true. returned: 0",
		"Condition ' p_ptr==0 ' is true.",
	};
	EXPECT_EQ(capture.texts(), expected);
	EXPECT_EQ(capture.reports[0].function, "_alloc");
	EXPECT_EQ(capture.reports[0].file, "drivers/unix/memory_pool_static_malloc.cpp");
	EXPECT_EQ(capture.reports[1].function, "_free");
}

// A pool once replaced cannot be registered again: the check runs in a fresh
// process, which it leaves without a pool of its own.
TEST(MemoryWithoutPool, EveryOperationReportsAndTouchesNothing) {
	// Seven Memory calls run without a pool but six texts are expected: the dump says nothing. The
	// int passed to free_static lives on the stack, so handing it on to a real allocator would
	// break the process. The texts are copied out before the capture ends and a pool is registered
	// again.
	EXPECT_IN_FRESH_PROCESS({
		MemoryPoolStatic *real = MemoryPoolStatic::get_singleton();
		std::vector<std::string> seen;
		{
			ReportCapture capture;
			{
				ForwardingPool taker(real); // registered now...
			} // ...and its destruction leaves no pool registered
			ASSERT_EQ(MemoryPoolStatic::get_singleton(), nullptr);

			int untouched = 5;
			EXPECT_EQ(Memory::alloc_static(8), nullptr);
			EXPECT_EQ(Memory::realloc_static(nullptr, 8), nullptr);
			Memory::free_static(&untouched);
			EXPECT_EQ(Memory::get_static_mem_available(), 0u);
			EXPECT_EQ(Memory::get_static_mem_usage(), 0u);
			EXPECT_EQ(Memory::get_static_mem_max_usage(), 0u);
			Memory::dump_static_mem_to_file("/nonexistent/dump");
			EXPECT_EQ(untouched, 5);
			seen = capture.texts();
		}
		// A pool of the same kind serves the rest of the check.
		ForwardingPool restore(real);
		ASSERT_EQ(MemoryPoolStatic::get_singleton(), &restore);

		std::vector<std::string> expected = {
			"Condition ' !MemoryPoolStatic::get_singleton() ' is true. returned: __null",
			"Condition ' !MemoryPoolStatic::get_singleton() ' is true. returned: __null",
			"Condition ' !MemoryPoolStatic::get_singleton() ' is true.",
			"Condition ' !MemoryPoolStatic::get_singleton() ' is true. returned: 0",
			"Condition ' !MemoryPoolStatic::get_singleton() ' is true. returned: 0",
			"Condition ' !MemoryPoolStatic::get_singleton() ' is true. returned: 0",
		};
		EXPECT_EQ(seen, expected);
	});
}

namespace {
// Records its notifications; refuses deletion when told to.
class Probe : public Object {
protected:
	// Packs number and direction into one int: notification 1 sent reversed logs 11, notification
	// 0 sent forward logs 0.
	void _notificationv(int p_notification, bool p_reversed) override {
		log->push_back(p_notification * 10 + (p_reversed ? 1 : 0));
		if (p_notification == NOTIFICATION_PREDELETE && refuse)
			cancel_delete();
	}

public:
	// Borrowed from the test. It has to outlive the probe, since deletion still writes to it.
	std::vector<int> *log;
	bool refuse = false;
	explicit Probe(std::vector<int> *p_log)
	    : log(p_log) {}
};
} // namespace

TEST(Memory, ObjectHooksRunAndDeletionCanBeRefused) {
	std::vector<int> log;
	Probe *p = memnew(Probe(&log));
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(log, std::vector<int>({ 0 })); // POSTINITIALIZE, forward

	// The refusal is decided inside the notification, before anything is destroyed, so p may still
	// be used on the next lines. Each attempt notifies again, which is why 11 appears twice at the
	// end.
	p->refuse = true;
	memdelete(p); // refused: still alive and allocated
	EXPECT_EQ(log, std::vector<int>({ 0, 11 }));
	p->refuse = false;
	memdelete(p);
	EXPECT_EQ(log, std::vector<int>({ 0, 11, 11 }));
}

// Even the 0 of construction is absent from the log. With no notification at deletion, an object
// freed this way has no chance to refuse.
TEST(Memory, AllocatorDeletionSendsNoNotification) {
	std::vector<int> log;
	Probe *p = memnew_allocator(Probe(&log), DefaultAllocator);
	ASSERT_NE(p, nullptr);
	EXPECT_TRUE(log.empty());
	memdelete_allocator<Probe, DefaultAllocator>(p);
	EXPECT_TRUE(log.empty());
}

TEST(Memory, ArrayBlockIsTheElementsPlusEightBytes) {
	PoolProbe::Session probe;
	int *arr = memnew_arr_template<int>(3, "three ints");
	ASSERT_NE(arr, nullptr);
	// Three ints of 4 bytes make 12, and the 8 bytes ahead of them bring the request to 20.
	EXPECT_EQ(probe->alloc_sizes, std::vector<size_t>({ 20 }));
	memdelete_arr(arr);
	EXPECT_EQ(probe->frees, 1);

	ReportCapture capture;
	// With 0 the very next allocation fails. Only the array form reports it; the single-object
	// form returns null quietly, so one text covers both calls.
	probe->refuse_allocs_after = 0;
	EXPECT_EQ(memnew_arr(int, 2), nullptr);
	EXPECT_EQ(memnew(Counted), nullptr); // nothing constructed at null
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !mem ' is true. returned: failptr" }));
	EXPECT_EQ(capture.reports[0].function, "memnew_arr_template");
	EXPECT_EQ(capture.reports[0].file, "core/os/memory.h");
}

// Covers both kinds of type, one derived from Object with its deletion hooks and one without them.
TEST(Memory, DeletingNullDoesNothing) {
	PoolProbe::Session probe;
	ReportCapture capture;
	memdelete((Object *)nullptr);
	memdelete((Counted *)nullptr);
	EXPECT_EQ(probe->frees, 0);
	EXPECT_TRUE(capture.empty());
}

// The first count is 4294967296, which a 32-bit field would store as 0 although its 16 GiB of ints
// still fit a 64-bit size. The second overflows when multiplied by the 64 bytes of Wide. Checking
// the byte size alone would miss the first.
TEST(Memory, ArraysWhoseSizeCannotBeHeldAreRefusedBeforeAllocating) {
	struct Wide {
		char bytes[64];
	};
	const struct {
		const char *what;
		size_t count;
		bool wide;
	} rows[] = {
		{ "a count just past 32 bits", (size_t)0xFFFFFFFFu + 1, false },
		{ "a count whose bytes wrap", SIZE_MAX / 8, true },
	};
	for (const auto &row : rows) {
		PoolProbe::Session probe;
		ReportCapture capture;
		void *arr = row.wide ? (void *)memnew_arr(Wide, row.count) : (void *)memnew_arr(int, row.count);
		EXPECT_EQ(arr, nullptr) << row.what;
		// No size reached the pool, so the refusal comes ahead of the allocation and is not a
		// failed one.
		EXPECT_TRUE(probe->alloc_sizes.empty()) << row.what;
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !size_fits ' is true. returned: failptr" })) << row.what;
	}
}
