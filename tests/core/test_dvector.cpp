// DVector: operations and their reports, sharing and separation, locked
// blocks, element lifetimes, alignment, allocation failures, a randomized run
// against std::vector and shared owner counts under threads.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/dvector.h"
#include "tests/core/counted.h"
#include "tests/support/pool_probe.h"
#include "tests/support/report_capture.h"

namespace {

// One accessor serves the whole loop. An empty array gives a null one, but then no round runs and
// r[i] is never reached.
std::vector<int> contents(const DVector<int> &p_v) {
	std::vector<int> out;
	DVector<int>::Read r = p_v.read();
	for (int i = 0; i < p_v.size(); i++)
		out.push_back(r[i]);
	return out;
}

DVector<int> make(std::initializer_list<int> p_values) {
	DVector<int> v;
	for (int x : p_values)
		v.push_back(x);
	return v;
}

// The owner count ahead of the elements (padded to the element's alignment).
template <class T>
uint32_t owners(const DVector<T> &p_v) {
	// The accessor stays alive in r while the count is read. The step back is the element's
	// alignment, but at least the 4 bytes of the count: 4 for int, 8 for double. The array must
	// hold elements, since an empty one reads as null and has no count ahead of it.
	typename DVector<T>::Read r = p_v.read();
	constexpr size_t header = alignof(T) > 4 ? alignof(T) : 4;
	return *reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(r.ptr()) - header);
}

// The accessor is a temporary that ends with the return, so no lock outlives the call. Use the
// address for comparing only.
template <class T>
const void *block_of(const DVector<T> &p_v) {
	return p_v.read().ptr();
}

} // namespace

TEST(DVector, OperationTable) {
	const std::string bad_set = "Condition ' p_index<0 || p_index>=size() ' is true.";
	const std::string bad_get = "Condition ' p_index<0 || p_index>=size() ' is true. returned: aux";
	struct Row {
		const char *name;
		std::vector<int> start;
		void (*ops)(DVector<int> &);
		std::vector<int> expected;
		std::vector<std::string> reports;
	};
	const Row rows[] = {
		{ "invert odd", { 1, 2, 3, 4, 5 }, [](DVector<int> &v) { v.invert(); }, { 5, 4, 3, 2, 1 }, {} },
		{ "invert even", { 1, 2 }, [](DVector<int> &v) { v.invert(); }, { 2, 1 }, {} },
		{ "invert empty", {}, [](DVector<int> &v) { v.invert(); }, {}, {} },
		{ "append", { 1, 2, 3 }, [](DVector<int> &v) { v.append_array(make({ 4, 5 })); }, { 1, 2, 3, 4, 5 }, {} },
		{ "append empty", { 1 }, [](DVector<int> &v) { v.append_array(DVector<int>()); }, { 1 }, {} },
		{ "append to itself", { 1, 2, 3 }, [](DVector<int> &v) { v.append_array(v); }, { 1, 2, 3, 1, 2, 3 }, {} },
		{ "set in and out of range", { 1, 2 }, [](DVector<int> &v) { v.set(1, 9); v.set(-1, 7); v.set(2, 7); }, { 1, 9 }, { bad_set, bad_set } },
		{ "read out of range", { 1 }, [](DVector<int> &v) { EXPECT_EQ(v[1], 0); EXPECT_EQ(v[-1], 0); EXPECT_EQ(v[0], 1); }, { 1 }, { bad_get, bad_get } },
		{ "shrink and grow keep the front", { 1, 2, 3, 4 }, [](DVector<int> &v) { v.resize(2); v.resize(3); v.set(2, 0); }, { 1, 2, 0 }, {} },
		{ "grown elements start as 0", { 1, 2 }, [](DVector<int> &v) { v.resize(4); }, { 1, 2, 0, 0 }, {} },
		{ "a new block starts as 0", {}, [](DVector<int> &v) { v.resize(3); }, { 0, 0, 0 }, {} },
		{ "negative size", { 1 }, [](DVector<int> &v) { EXPECT_EQ(v.resize(-1), ERR_INVALID_PARAMETER); }, { 1 }, { "Condition ' p_size<0 ' is true. returned: ERR_INVALID_PARAMETER" } },
		{ "resize to 0 gives the block back", { 1, 2 }, [](DVector<int> &v) { v.resize(0); EXPECT_EQ(v.read().ptr(), nullptr); }, {}, {} },
	};
	for (const Row &row : rows) {
		DVector<int> v;
		for (int x : row.start)
			v.push_back(x);
		// Starts after the initial values are in, so the pushes that build the array are not
		// counted.
		ReportCapture capture;
		row.ops(v);
		EXPECT_EQ(contents(v), row.expected) << row.name;
		EXPECT_EQ(capture.texts(), row.reports) << row.name;
		for (const Report &r : capture.reports)
			EXPECT_EQ(r.file, "core/dvector.h");
	}
}

TEST(DVector, EmptyArrayHasNullAccessors) {
	size_t usage = Memory::get_dynamic_mem_usage();
	DVector<int> v;
	EXPECT_EQ(v.size(), 0);
	EXPECT_EQ(v.read().ptr(), nullptr);
	EXPECT_EQ(v.write().ptr(), nullptr);
	DVector<int> copy = v;
	EXPECT_EQ(Memory::get_dynamic_mem_usage(), usage);

	Counted::reset();
	{
		DVector<Counted> c;
		EXPECT_EQ(c.resize(3), OK);
		EXPECT_EQ(Counted::alive, 3);
		// Asks for the size already held and must construct nothing: alive stays at 3.
		EXPECT_EQ(c.resize(3), OK);
		EXPECT_EQ(Counted::alive, 3);
		EXPECT_EQ(c[2].value, -1); // default-constructed
	}
	EXPECT_EQ(Counted::alive, 0);
}

TEST(DVector, CopiesShareUntilWritten) {
	DVector<int> a = make({ 1, 2, 3 });
	DVector<int> b = a;
	EXPECT_EQ(block_of(a), block_of(b));
	EXPECT_EQ(owners(a), 2u);
	EXPECT_EQ(b[0], 1); // reading never separates
	EXPECT_EQ(block_of(a), block_of(b));

	b.set(0, 10);
	EXPECT_NE(block_of(a), block_of(b));
	EXPECT_EQ(contents(a), std::vector<int>({ 1, 2, 3 }));
	EXPECT_EQ(contents(b), std::vector<int>({ 10, 2, 3 }));
	EXPECT_EQ(owners(a), 1u);
	EXPECT_EQ(owners(b), 1u);

	DVector<int> c = a;
	c.resize(0);
	EXPECT_EQ(contents(a), std::vector<int>({ 1, 2, 3 }));
	EXPECT_EQ(owners(a), 1u);

	// a is the sole owner here, as c has given up its share. An assignment that released the old
	// block before taking the new one would destroy the elements it is about to keep.
	DVector<int> &same = a;
	a = same; // self-assignment keeps the elements
	EXPECT_EQ(contents(a), std::vector<int>({ 1, 2, 3 }));
	DVector<int> d = a;
	d = a; // already sharing: still two owners
	EXPECT_EQ(owners(a), 2u);
}

TEST(DVector, ALockedBlockCannotBeResized) {
	DVector<int> v = make({ 1, 2, 3 });
	ReportCapture capture;
	{
		// The lock lasts as long as r, up to the closing brace. A refused resize must leave size
		// and elements as they were.
		DVector<int>::Read r = v.read();
		EXPECT_EQ(v.resize(10), ERR_LOCKED);
		EXPECT_EQ(v.size(), 3);
		EXPECT_EQ(r[2], 3);
	}
	{
		DVector<int>::Write w = v.write();
		EXPECT_EQ(v.resize(1), ERR_LOCKED);
		w[0] = 7;
	}
	EXPECT_EQ(v.resize(10), OK);
	EXPECT_EQ(v.size(), 10);
	EXPECT_EQ(v[0], 7);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({
	                                   "Condition ' mem.is_locked() ' is true. returned: ERR_LOCKED",
	                                   "Condition ' mem.is_locked() ' is true. returned: ERR_LOCKED",
	                           }));

	// A shared block is separated first: the new one carries no lock, and the
	// accessor goes on reading the old block.
	DVector<int> shared = v;
	DVector<int>::Read r = shared.read();
	EXPECT_EQ(v.resize(2), OK);
	EXPECT_EQ(shared.size(), 10);
	EXPECT_EQ(r[0], 7);
	EXPECT_EQ(capture.count(), 2u);
}

TEST(DVector, ElementsAreDestroyedOnceByTheLastOwner) {
	Counted::reset();
	std::vector<int> log;
	{
		DVector<Counted> a;
		a.push_back(Counted(1));
		a.push_back(Counted(2));
		EXPECT_EQ(Counted::alive, 2);
		DVector<Counted> b = a, c = a;
		// Set only after the pushes, which destroy temporaries of their own that would otherwise
		// be in the log.
		Counted::destroy_log = &log;
		b = DVector<Counted>();
		c.resize(0);
		EXPECT_TRUE(log.empty());
		EXPECT_EQ(Counted::alive, 2);
		DVector<Counted> d = a;
		d.set(0, Counted(5)); // the copy: two new elements, a's stay
		EXPECT_EQ(Counted::alive, 4);
		// Drops what the set itself logged, such as its temporary. d now holds 5 and 2, so
		// shrinking it to one element must destroy the 2 and nothing else.
		log.clear();
		d.resize(1);
		EXPECT_EQ(log, std::vector<int>({ 2 }));
		log.clear();
	}
	// The pointer is static and log is a local of this test, so it is detached before log goes
	// away.
	Counted::destroy_log = nullptr;
	EXPECT_EQ(log.size(), 3u); // d's one, a's two
	EXPECT_EQ(Counted::alive, 0);
}

TEST(DVector, ElementsAreAlignedForTheirType) {
	DVector<Big> big;
	big.push_back(Big(1));
	big.push_back(Big(2));
	EXPECT_EQ(reinterpret_cast<uintptr_t>(big.read().ptr()) % alignof(Big), 0u);
	EXPECT_TRUE(big[1] == Big(2));
	DVector<Big> shared = big;
	shared.set(0, Big(3)); // the copy keeps the alignment
	EXPECT_EQ(reinterpret_cast<uintptr_t>(shared.read().ptr()) % alignof(Big), 0u);
	EXPECT_EQ(owners(big), 1u);

	DVector<double> d;
	d.resize(5);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(d.read().ptr()) % alignof(double), 0u);
	EXPECT_EQ(d.size(), 5);
}

TEST(DVector, FailedResizesLeaveAnHonestArray) {
	ReportCapture capture;
	DVector<int> v;
	{
		PoolProbe::Session probe;
		// 0 refuses from the first allocation on: the resize and the push_back below both fail.
		probe->refuse_allocs_after = 0;
		probe->spared = "MID::Data"; // only the pool's blocks are refused
		EXPECT_EQ(v.resize(4), ERR_OUT_OF_MEMORY);
		v.push_back(1); // fails without writing anything
		EXPECT_EQ(v.size(), 0);
	}
	v = make({ 1, 2 });
	{
		PoolProbe::Session probe;
		probe->refuse_reallocs_after = 0;
		EXPECT_EQ(v.resize(100), ERR_OUT_OF_MEMORY);
		EXPECT_EQ(contents(v), std::vector<int>({ 1, 2 }));
	}
	const std::vector<std::string> expected = {
		"Method/Function Failed, returning: ERR_OUT_OF_MEMORY",
		"Method/Function Failed, returning: ERR_OUT_OF_MEMORY",
		"Condition ' !new_mem ' is true. returned: ERR_OUT_OF_MEMORY",
		"Method/Function Failed, returning: ERR_OUT_OF_MEMORY",
	};
	EXPECT_EQ(capture.texts(), expected);

	// A shrink that the pool refuses keeps every counted element alive.
	Counted::reset();
	{
		DVector<Counted> c;
		c.resize(5);
		for (int i = 0; i < 5; i++)
			c.set(i, Counted(i));
		PoolProbe::Session probe;
		probe->refuse_reallocs_after = 0;
		// The three elements past the new size are destroyed before the pool is asked to shrink
		// the block. On refusal the size stays 5, so those slots must be filled again, or
		// destructors would later run on dead objects. c[1] keeps its 1, while c[4] has lost its 4
		// and reads -1.
		EXPECT_EQ(c.resize(2), ERR_OUT_OF_MEMORY);
		EXPECT_EQ(c.size(), 5);
		EXPECT_EQ(Counted::alive, 5);
		EXPECT_EQ(c[1].value, 1);
		EXPECT_EQ(c[4].value, -1); // the tail was rebuilt with default elements
	}
	EXPECT_EQ(Counted::alive, 0);
}

TEST(DVector, FailedSeparationWritesNothing) {
	DVector<int> a = make({ 1, 2, 3 });
	DVector<int> b = a;
	ReportCapture capture;
	{
		PoolProbe::Session probe;
		probe->refuse_allocs_after = 0;
		probe->spared = "MID::Data"; // only the pool's blocks are refused
		// b shares its block, so these calls must first get a block for b, and that is refused.
		// None may then fall back on the shared block, which would change a as well.
		b.set(0, 9);
		b.invert();
		EXPECT_EQ(b.write().ptr(), nullptr);
		EXPECT_EQ(b.resize(5), ERR_OUT_OF_MEMORY);
		b.append_array(a);
	}
	EXPECT_EQ(contents(a), std::vector<int>({ 1, 2, 3 }));
	EXPECT_EQ(contents(b), std::vector<int>({ 1, 2, 3 }));
	EXPECT_EQ(owners(a), 2u);
	EXPECT_FALSE(capture.empty());
	// The text is fixed but not how often it comes: the step that fails is getting the new block.
	for (const std::string &text : capture.texts())
		EXPECT_EQ(text, "Condition ' !new_block ' is true. returned: false");
}

TEST(DVector, RandomizedAgainstStdVector) {
	std::mt19937 rng(4);
	ReportCapture capture;
	DVector<int> v;
	std::vector<int> model;
	std::vector<std::pair<DVector<int>, std::vector<int>>> copies;
	for (int step = 0; step < 3000; step++) {
		int n = (int)model.size();
		// Runs from -1 to n, one past each end of the valid range: with n = 3, rng() % 5 gives 0
		// to 4 and idx is -1 to 3. The model changes only for 0 to n - 1, as set must ignore the
		// rest.
		int idx = (int)(rng() % (n + 2)) - 1;
		int val = (int)(rng() % 1000);
		switch (rng() % 7) {
			case 0:
			case 1:
				v.push_back(val);
				model.push_back(val);
				break;
			case 2:
				v.set(idx, val);
				if (idx >= 0 && idx < n)
					model[idx] = val;
				break;
			case 3: {
				int size = (int)(rng() % 30);
				v.resize(size);
				model.resize(size, 0);
				for (int i = n; i < size; i++)
					v.set(i, 0); // grown int elements are not initialised
			} break;
			case 4:
				v.invert();
				std::reverse(model.begin(), model.end());
				break;
			case 5:
				// Appending to itself doubles the array, so the limit of 200 keeps the result at
				// 398 elements or fewer.
				if (rng() % 4 == 0 && n < 200) {
					v.append_array(v);
					// std::vector may not insert a range of its own elements, so the model needs a
					// copy. DVector is given itself.
					std::vector<int> twice = model;
					model.insert(model.end(), twice.begin(), twice.end());
				}
				break;
			case 6:
				// The held copies keep blocks shared with v, so later writes to v have to separate
				// first. From six on, a random one is replaced.
				if (copies.size() < 6)
					copies.push_back({ v, model });
				else
					copies[rng() % 6] = { v, model };
				break;
		}
		ASSERT_EQ(contents(v), model) << "step " << step;
	}
	for (auto &c : copies)
		EXPECT_EQ(contents(c.first), c.second);
}

TEST(DVector, SharedOwnerCountsStayExactUnderThreads) {
	Counted::reset();
	{
		DVector<Counted> source;
		source.resize(32);
		for (int i = 0; i < 32; i++)
			source.set(i, Counted(i));
		const int base = Counted::alive;

		// The threads never write to source; they copy it and read it. What they change together
		// is the bookkeeping of the shared block, its owners and its locks.
		auto work = [&source](int p_seed) {
			std::mt19937 rng(p_seed);
			DVector<Counted> mine[4];
			for (int round = 0; round < 1500; round++) {
				int slot = rng() % 4;
				switch (rng() % 4) {
					case 0: mine[slot] = source; break;
					case 1: mine[slot] = mine[(slot + 1) % 4]; break;
					case 2: mine[slot] = DVector<Counted>(); break;
					case 3: {
						DVector<Counted>::Read r = mine[slot].read();
						// An empty slot reads as null. Otherwise element 5 is 5 in the source's
						// block or -1 in a copy separated below; another value means the block
						// changed while being read.
						if (r.ptr() && r[5].value != 5 && r[5].value != -1)
							ADD_FAILURE() << "element 5 changed under a reader";
					} break;
				}
				// Rounds 0, 300, 600, 900 and 1200. The reader of case 3 has ended by now, so this
				// thread holds no lock.
				if (round % 300 == 0 && mine[slot].size())
					mine[slot].set(5, Counted(-1)); // separates this copy only
			}
		};
		std::vector<std::thread> threads;
		for (int t = 0; t < 4; t++)
			threads.emplace_back(work, t + 1);
		for (std::thread &th : threads)
			th.join();

		// The handles of each thread end with it, so after the joins only the 32 elements of
		// source are left.
		EXPECT_EQ(Counted::alive, base);
		EXPECT_EQ(owners(source), 1u);
		EXPECT_EQ(source[5].value, 5);
	}
	EXPECT_EQ(Counted::alive, 0);
}

// Spare room: appends reallocate a logarithmic number of times, the room is
// never shared into (a copy and its source both grow apart), elements in the
// room are never constructed or destroyed, and a shrink gives the room back.
TEST(DVector, SpareRoomGrowsSharesAndShrinks) {
	DVector<int> v;
	std::vector<int> model;
	{
		PoolProbe::Session probe;
		for (int i = 0; i < 1000; i++) {
			v.push_back(i * 3);
			model.push_back(i * 3);
		}
		// Doubling from one element passes 1000 in 10 steps, so 20 leaves room for other growth
		// steps but not for one reallocation per append.
		EXPECT_LE(probe->realloc_sizes.size(), 20u);
	}
	EXPECT_EQ(contents(v), model);

	DVector<int> copy = v;
	EXPECT_EQ(block_of(copy), block_of(v));
	EXPECT_EQ(owners(v), 2u);
	// Both arrays append at index 1000. Had the copy used the spare room of the shared block, the
	// two values would meet in one slot. Instead copy separates, and v is alone on the old block
	// when it appends.
	copy.push_back(-1);
	v.push_back(-2);
	EXPECT_NE(block_of(copy), block_of(v));
	EXPECT_EQ(owners(v), 1u);
	EXPECT_EQ(owners(copy), 1u);
	EXPECT_EQ(copy.size(), 1001);
	EXPECT_EQ(copy[1000], -1);
	model.push_back(-2);
	EXPECT_EQ(contents(v), model);

	v.resize(10);
	model.resize(10);
	EXPECT_EQ(contents(v), model);
	v.push_back(7);
	model.push_back(7);
	EXPECT_EQ(contents(v), model);
	EXPECT_EQ(copy[999], 999 * 3);

	// Removals from the front: each element moves down, the room shrinks.
	{
		PoolProbe::Session probe;
		while (v.size() > 1)
			v.remove(0);
		EXPECT_LE(probe->realloc_sizes.size(), 12u); // about log2 of 1011
	}
	EXPECT_EQ(contents(v), std::vector<int>({ 7 }));

	Counted::reset();
	{
		DVector<Counted> c;
		for (int i = 0; i < 100; i++)
			c.push_back(Counted(i));
		EXPECT_EQ(Counted::alive, 100);
		DVector<Counted> shared = c;
		shared.push_back(Counted(100)); // the copy holds exactly its elements
		EXPECT_EQ(Counted::alive, 201);
		shared = DVector<Counted>();
		c.resize(3);
		EXPECT_EQ(Counted::alive, 3);
		// Turns 0, 1, 2 into 0, 50, 1, 2.
		c.insert(1, Counted(50));
		EXPECT_EQ(Counted::alive, 4);
		EXPECT_EQ(c[1].value, 50);
		EXPECT_EQ(c[3].value, 2);
	}
	EXPECT_EQ(Counted::alive, 0);
}

// Copies of a grown array taken and grown on several threads at once: the
// source keeps its elements and its owner count ends at one.
TEST(DVector, GrownCopiesSeparateUnderThreads) {
	DVector<int> source;
	for (int i = 0; i < 100; i++)
		source.push_back(i);
	auto work = [&source]() {
		for (int round = 0; round < 300; round++) {
			DVector<int> mine = source;
			// The first append leaves the shared block for a new one, the other four extend that:
			// 105 elements, ending in -4.
			for (int k = 0; k < 5; k++)
				mine.push_back(-k);
			if (mine.size() != 105 || mine[99] != 99 || mine[104] != -4)
				ADD_FAILURE() << "a grown copy lost its elements";
		}
	};
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
		threads.emplace_back(work);
	for (std::thread &th : threads)
		th.join();
	EXPECT_EQ(source.size(), 100);
	EXPECT_EQ(owners(source), 1u);
	EXPECT_EQ(source[99], 99);
}

// Appends by the sole owner write through the address its handle keeps: a
// lock taken meanwhile still refuses them, a copy separates first, and an
// array that learnt its address on one thread appends on another to the block
// as it moves.
TEST(DVector, SoleOwnerAppendsKeepTheLockRules) {
	DVector<int> v = make({ 1, 2 });
	ReportCapture capture;
	{
		DVector<int>::Read r = v.read();
		// Being the sole owner does not lift the lock: the append is refused and the size stays 2.
		v.push_back(3);
		EXPECT_EQ(v.size(), 2);
		EXPECT_EQ(r[1], 2);
	}
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' mem.is_locked() ' is true. returned: ERR_LOCKED" }));
	std::vector<int> model = { 1, 2 };
	for (int i = 0; i < 5000; i++) {
		v.push_back(i);
		model.push_back(i);
	}
	EXPECT_EQ(contents(v), model);
	DVector<int> copy = v;
	copy.push_back(-1);
	EXPECT_EQ(contents(v), model);
	EXPECT_EQ(copy.size(), 5003);
	EXPECT_EQ(copy[5002], -1);

	// Filled here and extended on another thread, one thread per array. The vector is not resized
	// after this, so the references the threads take stay valid.
	std::vector<DVector<int>> handed(4);
	for (size_t t = 0; t < handed.size(); t++) {
		for (int k = 0; k < 10; k++)
			handed[t].push_back(int(t));
	}
	std::vector<std::thread> threads;
	for (DVector<int> &h : handed) {
		threads.emplace_back([&h]() {
			for (int k = 0; k < 5000; k++)
				h.push_back(k);
		});
	}
	for (std::thread &th : threads)
		th.join();
	for (size_t t = 0; t < handed.size(); t++) {
		ASSERT_EQ(handed[t].size(), 5010);
		// Index 9 is the last value from this thread, 10 the worker's first (0) and 5009 its last
		// (4999).
		EXPECT_EQ(handed[t][9], int(t));
		EXPECT_EQ(handed[t][10], 0);
		EXPECT_EQ(handed[t][5009], 4999);
	}
	// Still the one refusal from the top: no later append was turned down.
	EXPECT_EQ(capture.count(), 1u);
}
