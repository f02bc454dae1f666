// Vector: operations and their reports, block sizes, copy-on-write sharing,
// element lifetimes, a randomized run against std::vector and shared counts
// under threads.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/vector.h"
#include "tests/core/counted.h"
#include "tests/support/pool_probe.h"
#include "tests/support/report_capture.h"

namespace {

std::vector<int> contents(const Vector<int> &p_v) {
	std::vector<int> out;
	for (int i = 0; i < p_v.size(); i++)
		out.push_back(p_v[i]);
	return out;
}

enum OpKind {
	PUSH,
	INSERT,
	REMOVE,
	RESIZE,
	SET,
	GET,
	INVERT,
	CLEAR,
	FIND,
};

struct Op {
	OpKind kind;
	int a = 0;
	int b = 0;
};

// Runs one operation and gives its result as an int (Error, bool, index, value).
int run(Vector<int> &p_v, const Op &p_op) {
	switch (p_op.kind) {
		case PUSH: return p_v.push_back(p_op.a);
		case INSERT: return p_v.insert(p_op.a, p_op.b);
		case REMOVE: p_v.remove(p_op.a); return 0;
		case RESIZE: return p_v.resize(p_op.a);
		case SET: p_v.set(p_op.a, p_op.b); return 0;
		case GET: return p_v.get(p_op.a);
		case INVERT: p_v.invert(); return 0;
		case CLEAR: p_v.clear(); return 0;
		case FIND: return p_v.find(p_op.a, p_op.b);
	}
	return -1;
}

} // namespace

TEST(Vector, OperationTable) {
	struct Row {
		const char *name;
		std::vector<Op> ops;
		std::vector<int> results;
		std::vector<int> expected;
		std::vector<std::string> reports;
	};
	const std::string bad_index = "Condition ' p_index<0 || p_index>=size() ' is true. returned: aux";
	const Row rows[] = {
		{ "push appends and returns false", { { PUSH, 1 }, { PUSH, 2 }, { PUSH, 3 } }, { 0, 0, 0 }, { 1, 2, 3 }, {} },
		{ "insert at size appends, at 0 prepends",
		        { { PUSH, 1 }, { INSERT, 1, 9 }, { INSERT, 0, 7 } }, { 0, OK, OK }, { 7, 1, 9 }, {} },
		{ "insert outside 0..size",
		        { { PUSH, 1 }, { INSERT, 2, 5 }, { INSERT, -1, 5 } }, { 0, ERR_INVALID_PARAMETER, ERR_INVALID_PARAMETER }, { 1 },
		        { "Index p_pos out of size (size()+1).", "Index p_pos out of size (size()+1)." } },
		{ "remove shifts down; bad index changes nothing",
		        { { PUSH, 1 }, { PUSH, 2 }, { PUSH, 3 }, { REMOVE, 0 }, { REMOVE, 2 }, { REMOVE, -1 } }, { 0, 0, 0, 0, 0, 0 }, { 2, 3 },
		        { "Index p_index out of size (size()).", "Index p_index out of size (size())." } },
		{ "remove of the only element empties", { { PUSH, 4 }, { REMOVE, 0 } }, { 0, 0 }, {}, {} },
		{ "negative resize", { { PUSH, 4 }, { RESIZE, -1 } }, { 0, ERR_INVALID_PARAMETER }, { 4 },
		        { "Condition ' p_size<0 ' is true. returned: ERR_INVALID_PARAMETER" } },
		{ "resize shrinks and same size is OK", { { PUSH, 1 }, { PUSH, 2 }, { PUSH, 3 }, { RESIZE, 1 }, { RESIZE, 1 } }, { 0, 0, 0, OK, OK }, { 1 }, {} },
		{ "set and get, in and out of range",
		        { { PUSH, 1 }, { SET, 0, 5 }, { SET, 1, 6 }, { GET, 0 }, { GET, 3 }, { GET, -1 } }, { 0, 0, 0, 5, 0, 0 }, { 5 },
		        { bad_index, bad_index, bad_index } },
		{ "invert odd", { { PUSH, 1 }, { PUSH, 2 }, { PUSH, 3 }, { PUSH, 4 }, { PUSH, 5 }, { INVERT } }, { 0, 0, 0, 0, 0, 0 }, { 5, 4, 3, 2, 1 }, {} },
		{ "invert even and empty", { { INVERT }, { PUSH, 1 }, { PUSH, 2 }, { INVERT } }, { 0, 0, 0, 0 }, { 2, 1 }, {} },
		{ "find", { { PUSH, 1 }, { PUSH, 2 }, { PUSH, 1 }, { FIND, 1, 0 }, { FIND, 1, 1 }, { FIND, 1, -3 }, { FIND, 1, 3 }, { FIND, 9, 0 } },
		        { 0, 0, 0, 0, 2, -1, -1, -1 }, { 1, 2, 1 }, {} },
		{ "find and clear on empty", { { FIND, 0, 0 }, { CLEAR } }, { -1, 0 }, {}, {} },
	};
	for (const Row &row : rows) {
		ReportCapture capture;
		Vector<int> v;
		std::vector<int> results;
		for (const Op &op : row.ops)
			results.push_back(run(v, op));
		EXPECT_EQ(results, row.results) << row.name;
		EXPECT_EQ(contents(v), row.expected) << row.name;
		EXPECT_EQ(v.size() == 0, v.empty()) << row.name;
		EXPECT_EQ(v.empty(), v.ptr() == nullptr) << row.name;
		EXPECT_EQ(capture.texts(), row.reports) << row.name;
		for (const Report &r : capture.reports)
			EXPECT_EQ(r.file, "core/vector.h") << row.name;
	}
}

TEST(Vector, ReportsNameTheirOperation) {
	ReportCapture capture;
	Vector<int> v;
	v.resize(-1);
	v.insert(3, 0);
	v.remove(0);
	v.set(0, 1);
	const Vector<int> &cv = v;
	(void)cv[2];
	std::vector<std::string> functions;
	for (const Report &r : capture.reports)
		functions.push_back(r.function);
	EXPECT_EQ(functions, std::vector<std::string>({ "resize", "insert", "remove", "operator[]", "operator[]" }));
}

// A block is the power of two of 8 + the elements' bytes, plus 8 bytes of
// header (which malloc's 16-byte chunks hold at no cost).
TEST(Vector, BlocksArePowersOfTwoOfTheByteSize) {
	PoolProbe::Session probe;
	Vector<int> v;
	v.push_back(1); // 4 + 8 = 12 -> 16, + 8
	v.push_back(2); // 16 -> 16: no pool call needed
	v.push_back(3); // 20 -> 32, + 8
	EXPECT_EQ(probe->alloc_sizes, std::vector<size_t>({ 24 }));
	EXPECT_EQ(probe->realloc_sizes, std::vector<size_t>({ 40 }));
	v.resize(100); // 408 -> 512, + 8
	EXPECT_EQ(probe->realloc_sizes.back(), 520u);
	v.clear();
	EXPECT_EQ(probe->frees, 1);
	EXPECT_EQ(v.ptr(), nullptr);
}

namespace {
template <class T>
uint32_t refcount_of(const Vector<T> &p_v) {
	return reinterpret_cast<const uint32_t *>(p_v.ptr())[-4]; // the header's first word
}
} // namespace

TEST(Vector, CopiesShareUntilWritten) {
	Vector<int> a;
	a.push_back(1);
	a.push_back(2);
	Vector<int> b = a;
	const Vector<int> &ca = a, &cb = b;
	EXPECT_EQ(ca.ptr(), cb.ptr());
	EXPECT_EQ(refcount_of(a), 2u);

	// Reads never copy; resizing to the same size does not either.
	EXPECT_EQ(cb[1], 2);
	EXPECT_EQ(b.get(0), 1);
	EXPECT_EQ(b.resize(2), OK);
	EXPECT_EQ(ca.ptr(), cb.ptr());

	b[0] = 5; // the first write copies
	EXPECT_NE(ca.ptr(), cb.ptr());
	EXPECT_EQ(contents(a), std::vector<int>({ 1, 2 }));
	EXPECT_EQ(contents(b), std::vector<int>({ 5, 2 }));
	EXPECT_EQ(refcount_of(a), 1u);
	EXPECT_EQ(refcount_of(b), 1u);

	// Dropping one holder's share leaves the other's elements alone.
	Vector<int> c = a;
	c.resize(0);
	EXPECT_TRUE(c.empty());
	EXPECT_EQ(contents(a), std::vector<int>({ 1, 2 }));
	EXPECT_EQ(refcount_of(a), 1u);

	// Self-assignment and assignment from a sharer keep the buffer.
	Vector<int> d = a;
	const Vector<int> &same = d;
	d = same;
	d = a;
	EXPECT_EQ(refcount_of(a), 2u);
}

/* Whoever holds a buffer last frees it, and only then, whatever the
 * buffer went through: never shared, shared and let go in either order,
 * separated by a write, written again after the other holder let go. */
TEST(Vector, TheLastHolderFreesTheBuffer) {
	enum Step {
		COPY, // b = a
		DROP_A,
		DROP_B,
		WRITE_A, // a[0] = ...
		WRITE_B,
	};
	struct Row {
		const char *name;
		std::vector<Step> steps;
		std::vector<int> alive_after; // Counted alive after each step
	} rows[] = {
		{ "never shared", { DROP_A }, { 0 } },
		{ "copy let go first", { COPY, DROP_B, DROP_A }, { 3, 3, 0 } },
		{ "source let go first", { COPY, DROP_A, DROP_B }, { 3, 3, 0 } },
		{ "separated by a write", { COPY, WRITE_A, DROP_A, DROP_B }, { 3, 6, 3, 0 } },
		{ "written again after the copy went", { COPY, DROP_B, WRITE_A, DROP_A }, { 3, 3, 3, 0 } },
		{ "copy written after the source went", { COPY, DROP_A, WRITE_B, DROP_B }, { 3, 3, 3, 0 } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Counted::reset();
		Vector<Counted> *a = new Vector<Counted>;
		Vector<Counted> *b = nullptr;
		a->resize(3);
		for (size_t i = 0; i < row.steps.size(); i++) {
			switch (row.steps[i]) {
				case COPY: b = new Vector<Counted>(*a); break;
				case DROP_A:
					delete a;
					a = nullptr;
					break;
				case DROP_B:
					delete b;
					b = nullptr;
					break;
				case WRITE_A: (*a)[0] = Counted(7); break;
				case WRITE_B: (*b)[0] = Counted(7); break;
			}
			EXPECT_EQ(Counted::alive, row.alive_after[i]) << "after step " << i;
		}
		delete a;
		delete b;
		EXPECT_EQ(Counted::alive, 0);
	}
}

TEST(Vector, ValueFromTheSameVectorSurvivesGrowth) {
	Vector<int> v;
	for (int i = 0; i < 4; i++)
		v.push_back(i); // a 24-byte buffer in a 32-byte block
	v.push_back(v[0]); // grows to 64: the argument was copied before
	v.insert(0, v[4]);
	EXPECT_EQ(contents(v), std::vector<int>({ 0, 0, 1, 2, 3, 0 }));
}

TEST(Vector, ElementsAreConstructedOnceAndDestroyedInOrder) {
	Counted::reset();
	std::vector<int> log;
	{
		Vector<Counted> v;
		v.resize(3);
		EXPECT_EQ(Counted::alive, 3);
		for (int i = 0; i < 3; i++)
			v[i] = Counted(i);
		Vector<Counted> shared = v; // no element copied
		EXPECT_EQ(Counted::alive, 3);
		shared[0] = Counted(10); // the copy: three copy-constructions
		EXPECT_EQ(Counted::alive, 6);
		Counted::destroy_log = &log;
		shared.resize(1); // destroys 1 and 2 of the copy, ascending
		EXPECT_EQ(log, std::vector<int>({ 1, 2 }));
		log.clear();
		v.remove(1); // shifts down, destroys the last
		EXPECT_EQ(log, std::vector<int>({ 2 }));
		log.clear();
	}
	// v (0, 2) then shared (10), each ascending
	EXPECT_EQ(log, std::vector<int>({ 10, 0, 2 }));
	EXPECT_EQ(Counted::alive, 0);
	Counted::destroy_log = nullptr;
}

TEST(Vector, AllocationFailuresLeaveTheVectorAsItWas) {
	ReportCapture capture;
	Vector<int> v;
	EXPECT_EQ(v.resize(INT_MAX), ERR_OUT_OF_MEMORY);
	EXPECT_EQ(v.resize(536870911), ERR_OUT_OF_MEMORY); // 8 + 4 * n just above 2^31
	EXPECT_TRUE(v.empty());
	{
		PoolProbe::Session probe;
		probe->refuse_allocs_after = 0;
		EXPECT_TRUE(v.push_back(1)); // true on failure
		EXPECT_TRUE(v.empty());
	}
	for (int i = 0; i < 6; i++)
		v.push_back(i);
	{
		PoolProbe::Session probe;
		probe->refuse_reallocs_after = 0;
		EXPECT_EQ(v.insert(0, 9), ERR_OUT_OF_MEMORY); // 6 -> 7 needs a 64-byte block
		EXPECT_EQ(contents(v), std::vector<int>({ 0, 1, 2, 3, 4, 5 }));
		EXPECT_EQ(v.resize(1), ERR_OUT_OF_MEMORY); // shrinks, keeps the old block
		EXPECT_EQ(contents(v), std::vector<int>({ 0 }));
		Vector<int> shared = v;
		probe->refuse_allocs_after = 0;
		shared.set(0, 7); // the copy cannot be made: both stay shared and unchanged
		EXPECT_EQ(contents(v), std::vector<int>({ 0 }));
		EXPECT_EQ(contents(shared), std::vector<int>({ 0 }));
	}
	const std::vector<std::string> expected = {
		"Condition ' !_get_alloc_size_checked(p_size, &alloc_size) ' is true. returned: ERR_OUT_OF_MEMORY",
		"Condition ' !_get_alloc_size_checked(p_size, &alloc_size) ' is true. returned: ERR_OUT_OF_MEMORY",
		"Condition ' !ptr ' is true. returned: ERR_OUT_OF_MEMORY",
		"Condition ' err ' is true. returned: true",
		"Condition ' !_ptrnew ' is true. returned: ERR_OUT_OF_MEMORY",
		"Condition ' !_ptrnew ' is true. returned: ERR_OUT_OF_MEMORY",
		"Condition ' !mem_new ' is true. returned: false",
	};
	EXPECT_EQ(capture.texts(), expected);
}

TEST(Vector, SortOrdersInPlaceAfterSeparating) {
	Vector<int> v;
	for (int x : { 5, 3, 9, 1, 7 })
		v.push_back(x);
	Vector<int> keep = v;
	v.sort();
	EXPECT_EQ(contents(v), std::vector<int>({ 1, 3, 5, 7, 9 }));
	EXPECT_EQ(contents(keep), std::vector<int>({ 5, 3, 9, 1, 7 }));

	struct Greater {
		bool operator()(int a, int b) const { return a > b; }
	};
	v.sort_custom<Greater>();
	EXPECT_EQ(contents(v), std::vector<int>({ 9, 7, 5, 3, 1 }));
}

TEST(Vector, RandomizedAgainstStdVector) {
	std::mt19937 rng(2024);
	ReportCapture capture; // out-of-range operations are part of the mix
	Vector<int> v;
	std::vector<int> model;
	std::vector<std::pair<Vector<int>, std::vector<int>>> snapshots;

	for (int step = 0; step < 20000; step++) {
		int n = (int)model.size();
		int idx = (int)(rng() % (n + 3)) - 1; // sometimes out of range
		int val = (int)(rng() % 1000);
		switch (rng() % 10) {
			case 0:
			case 1:
				v.push_back(val);
				model.push_back(val);
				break;
			case 2:
				if (v.insert(idx, val) == OK)
					model.insert(model.begin() + idx, val);
				else
					ASSERT_TRUE(idx < 0 || idx > n);
				break;
			case 3:
				v.remove(idx);
				if (idx >= 0 && idx < n)
					model.erase(model.begin() + idx);
				break;
			case 4: {
				int size = (int)(rng() % 40);
				v.resize(size);
				model.resize(size, 0);
				for (int i = n; i < size; i++)
					v.set(i, 0); // grown int elements are not initialised
			} break;
			case 5:
				v.set(idx, val);
				if (idx >= 0 && idx < n)
					model[idx] = val;
				break;
			case 6:
				v.invert();
				std::reverse(model.begin(), model.end());
				break;
			case 7: {
				int from = (int)(rng() % (n + 2)) - 1;
				int expected = -1;
				for (int i = std::max(from, 0); from >= 0 && i < n; i++) {
					if (model[i] == val % 40) {
						expected = i;
						break;
					}
				}
				ASSERT_EQ(v.find(val % 40, from), expected);
			} break;
			case 8:
				if (snapshots.size() < 8)
					snapshots.push_back({ v, model });
				else
					snapshots[rng() % 8] = { v, model };
				break;
			case 9:
				if (rng() % 8 == 0) {
					v.sort();
					std::sort(model.begin(), model.end());
				}
				break;
		}
		ASSERT_EQ(contents(v), model) << "step " << step;
	}
	for (auto &s : snapshots)
		EXPECT_EQ(contents(s.first), s.second) << "a copy changed under a later write";
}

TEST(Vector, SharedCountsStayExactUnderThreads) {
	Counted::reset();
	{
		Vector<Counted> source;
		for (int i = 0; i < 64; i++)
			source.push_back(Counted(i));
		const int base = Counted::alive;

		auto work = [&source](int p_seed) {
			std::mt19937 rng(p_seed);
			Vector<Counted> mine[4];
			for (int round = 0; round < 3000; round++) {
				int slot = rng() % 4;
				switch (rng() % 3) {
					case 0: mine[slot] = source; break;
					case 1: mine[slot] = mine[(slot + 1) % 4]; break;
					case 2: mine[slot] = Vector<Counted>(); break;
				}
				if (round % 500 == 0 && mine[slot].size())
					mine[slot].set(0, Counted(-1)); // separates this copy only
			}
		};
		std::vector<std::thread> threads;
		for (int t = 0; t < 6; t++)
			threads.emplace_back(work, t + 1);
		for (std::thread &th : threads)
			th.join();

		EXPECT_EQ(Counted::alive, base);
		EXPECT_EQ(refcount_of(source), 1u);
	}
	EXPECT_EQ(Counted::alive, 0);
}

TEST(Vector, MovesHandTheBufferOver) {
	Vector<int> a;
	a.push_back(1);
	a.push_back(2);
	const int *buffer = static_cast<const Vector<int> &>(a).ptr();
	Vector<int> b(std::move(a));
	EXPECT_TRUE(a.empty());
	EXPECT_EQ(static_cast<const Vector<int> &>(b).ptr(), buffer);
	EXPECT_EQ(refcount_of(b), 1u);
	Vector<int> c;
	c.push_back(9);
	c = std::move(b);
	EXPECT_TRUE(b.empty());
	EXPECT_EQ(contents(c), std::vector<int>({ 1, 2 }));
	EXPECT_EQ(refcount_of(c), 1u);
}

TEST(Vector, PushBackFillsEachBlockBeforeAskingThePool) {
	PoolProbe::Session probe;
	Vector<uint8_t> bytes;
	for (int i = 0; i < 300; i++)
		ASSERT_FALSE(bytes.push_back((uint8_t)i));
	// 8 + n bytes: blocks of 16, 32, ..., 512 (each + 8), each asked for once.
	EXPECT_EQ(probe->alloc_sizes, std::vector<size_t>({ 24 }));
	EXPECT_EQ(probe->realloc_sizes, std::vector<size_t>({ 40, 72, 136, 264, 520 }));
	for (int i = 0; i < 300; i++)
		ASSERT_EQ(bytes[i], (uint8_t)i);

	Vector<uint8_t> shared = bytes; // a shared block is never written in place
	shared.push_back(1);
	EXPECT_EQ(bytes.size(), 300);
	EXPECT_EQ(shared.size(), 301);
}

// A char buffer must be constructed in place, not taken for an allocation's
// description.
TEST(Vector, CharElementsAreWrittenInPlace) {
	Vector<char> v;
	for (char c = 'a'; c <= 'z'; c++)
		EXPECT_FALSE(v.push_back(c));
	ASSERT_EQ(v.size(), 26);
	for (int i = 0; i < 26; i++)
		EXPECT_EQ(v[i], char('a' + i));
}

// The size check keeps its limits whatever the header: 8 + the elements' bytes
// up to 2^31 reach the pool (refused here), one element more is refused by the
// check itself.
TEST(Vector, SizeLimitsAtTwoToTheThirtyOne) {
	struct Row {
		const char *name;
		std::function<Error()> resize;
		size_t asked; // 0: the pool is not asked
		const char *report;
	};
	Vector<int> ints;
	Vector<uint8_t> bytes;
	const char *refused = "Condition ' !ptr ' is true. returned: ERR_OUT_OF_MEMORY";
	const char *too_big = "Condition ' !_get_alloc_size_checked(p_size, &alloc_size) ' is true. returned: ERR_OUT_OF_MEMORY";
	const Row rows[] = {
		{ "ints: 8 + 4 * n is 2^31", [&] { return ints.resize(536870910); }, 2147483656u, refused },
		{ "ints: one more", [&] { return ints.resize(536870911); }, 0, too_big },
		{ "bytes: 8 + n is 2^31", [&] { return bytes.resize(2147483640); }, 2147483656u, refused },
		{ "bytes: one more", [&] { return bytes.resize(2147483641); }, 0, too_big },
		{ "bytes: 8 + n just above 2^30", [&] { return bytes.resize(1073741817); }, 2147483656u, refused },
	};
	for (const Row &row : rows) {
		ReportCapture capture;
		PoolProbe::Session probe;
		probe->refuse_allocs_after = 0;
		EXPECT_EQ(row.resize(), ERR_OUT_OF_MEMORY) << row.name;
		EXPECT_EQ(probe->alloc_sizes, row.asked ? std::vector<size_t>({ row.asked }) : std::vector<size_t>()) << row.name;
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ row.report })) << row.name;
		EXPECT_TRUE(ints.empty() && bytes.empty()) << row.name;
	}
}

// Every way of writing a buffer another Vector shares copies it first, from
// either holder; once the other holder has let go, the buffer is written in
// place again, and a later copy separates once more.
TEST(Vector, EveryWriteSeparatesASharedBuffer) {
	struct Row {
		const char *name;
		std::function<void(Vector<int> &)> write;
		std::vector<int> expected; // from 3, 1, 2
	};
	const Row rows[] = {
		{ "operator[]", [](Vector<int> &v) { v[1] = 7; }, { 3, 7, 2 } },
		{ "set", [](Vector<int> &v) { v.set(2, 8); }, { 3, 1, 8 } },
		{ "ptr", [](Vector<int> &v) { v.ptr()[0] = 9; }, { 9, 1, 2 } },
		{ "push_back in the block", [](Vector<int> &v) { v.push_back(4); }, { 3, 1, 2, 4 } },
		{ "insert", [](Vector<int> &v) { v.insert(0, 5); }, { 5, 3, 1, 2 } },
		{ "remove", [](Vector<int> &v) { v.remove(0); }, { 1, 2 } },
		{ "resize down", [](Vector<int> &v) { v.resize(1); }, { 3 } },
		{ "resize up, then write", [](Vector<int> &v) { v.resize(4); v[3] = 6; }, { 3, 1, 2, 6 } },
		{ "sort", [](Vector<int> &v) { v.sort(); }, { 1, 2, 3 } },
		{ "invert", [](Vector<int> &v) { v.invert(); }, { 2, 1, 3 } },
	};
	auto make = [] {
		Vector<int> v;
		for (int x : { 3, 1, 2 })
			v.push_back(x);
		return v;
	};
	for (const Row &row : rows) {
		for (bool write_the_copy : { true, false }) {
			Vector<int> source = make();
			Vector<int> copy = source;
			Vector<int> &written = write_the_copy ? copy : source;
			const Vector<int> &other = write_the_copy ? source : copy;
			row.write(written);
			EXPECT_EQ(contents(written), row.expected) << row.name;
			EXPECT_EQ(contents(other), std::vector<int>({ 3, 1, 2 })) << row.name << ": the other holder changed";
		}

		// The other holder lets go: the next write finds the buffer unshared.
		Vector<int> v = make();
		{
			Vector<int> gone = v;
			EXPECT_EQ(refcount_of(v), 2u);
		}
		const int *buffer = static_cast<const Vector<int> &>(v).ptr();
		row.write(v);
		EXPECT_EQ(contents(v), row.expected) << row.name << " after the copy was released";
		if (row.expected.size() == 3) {
			EXPECT_EQ(static_cast<const Vector<int> &>(v).ptr(), buffer) << row.name << ": copied needlessly";
		}

		// Shared again, by a copy and by a copy moved elsewhere.
		Vector<int> again = v;
		Vector<int> moved = std::move(again);
		row.write(v);
		EXPECT_EQ(contents(moved), row.expected) << row.name << ": a later copy changed";
	}
}

// Threads take copies of one source (and copies of their copies, handed on)
// and write them: no write may reach the source or a sibling copy.
TEST(Vector, WritesToCopiesNeverReachOtherHolders) {
	Vector<int> source;
	for (int i = 0; i < 256; i++)
		source.push_back(i);
	const Vector<int> &cs = source;
	auto work = [&cs](int p_seed) {
		std::mt19937 rng(p_seed);
		int faults = 0;
		for (int round = 0; round < 2000; round++) {
			Vector<int> mine = cs;
			Vector<int> handed = mine; // shares the source's buffer too
			int at = (int)(rng() % 256);
			mine[at] = -p_seed;
			if (handed[at] != at || cs[at] != at)
				faults++;
			handed.set(at, -1);
			if (mine[at] != -p_seed || cs[at] != at)
				faults++;
		}
		return faults;
	};
	std::vector<std::thread> threads;
	std::vector<int> faults(6, 0);
	for (int t = 0; t < 6; t++)
		threads.emplace_back([&, t] { faults[t] = work(t + 1); });
	for (std::thread &th : threads)
		th.join();
	EXPECT_EQ(faults, std::vector<int>(6, 0));
	for (int i = 0; i < 256; i++)
		ASSERT_EQ(cs[i], i);
	EXPECT_EQ(refcount_of(source), 1u);
}
