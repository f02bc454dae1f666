// Set: operations, the sentinel freed with the last element, invariants after
// every step of a randomized run against std::set, copying.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/set.h"
#include "tests/core/counted.h"
#include "tests/core/tree_inspector.h"
#include "tests/support/report_capture.h"

namespace {

// Orders two elements by the values they hold. It takes pointers of any element type, which is the
// form in which the tree inspector compares neighbours.
auto value_less = [](const auto *a, const auto *b) { return a->get() < b->get(); };

// Collects the values by following next from the front, which gives ascending order. An empty set
// has a null front, so the loop never runs and the result is empty.
template <class S>
std::vector<int> contents(const S &p_set) {
	std::vector<int> out;
	for (const typename S::Element *e = p_set.front(); e; e = e->next())
		out.push_back(e->get());
	return out;
}

} // namespace

// Each row inserts, erases and compares, with the tree's invariants checked after every change and
// the allocator's live count checked at the end.
TEST(Set, OperationTable) {
	struct Row {
		const char *name;
		std::vector<int> inserts;
		std::vector<int> erases;
		std::vector<int> expected;
		std::vector<bool> erase_results;
	};
	const Row rows[] = {
		{ "nothing", {}, { 1 }, {}, { false } },
		{ "sorted and without duplicates", { 5, 1, 3, 3, 1 }, {}, { 1, 3, 5 }, {} },
		{ "erase present and absent", { 1, 2, 3 }, { 2, 4, 2 }, { 1, 3 }, { true, false, false } },
		{ "erase everything", { 1, 2 }, { 1, 2 }, {}, { true, true } },
	};
	for (const Row &row : rows) {
		ReportCapture capture;
		// Reset before the set is built, so the live count covers this row's blocks alone.
		CountingAllocator::reset();
		{
			Set<int, Comparator<int>, CountingAllocator> set;
			for (int v : row.inserts) {
				Set<int, Comparator<int>, CountingAllocator>::Element *e = set.insert(v);
				ASSERT_NE(e, nullptr);
				// Every value is inserted a second time, which must return the same element and
				// add no node.
				EXPECT_EQ(set.insert(v), e) << "a present value keeps its element";
				ASSERT_TRUE(_TreeInspector::check(set, value_less));
			}
			std::vector<bool> results;
			// For erases { 2, 4, 2 } the results are true, false, false: 4 was never present and 2
			// is gone by the second try.
			for (int v : row.erases) {
				results.push_back(set.erase(v));
				ASSERT_TRUE(_TreeInspector::check(set, value_less));
			}
			EXPECT_EQ(results, row.erase_results) << row.name;
			EXPECT_EQ(contents(set), row.expected) << row.name;
			EXPECT_EQ(set.size(), (int)row.expected.size());
			for (int v : row.expected)
				EXPECT_TRUE(set.has(v));
			// Unlike Map, the set gives its sentinel back with its last element.
			EXPECT_EQ(CountingAllocator::live, row.expected.empty() ? 0 : 1 + (int)row.expected.size()) << row.name;
		}
		EXPECT_EQ(CountingAllocator::live, 0);
		EXPECT_TRUE(capture.empty());
	}
}

TEST(Set, CopyingAndSelfAssignment) {
	Set<int> a;
	// 7 and 40 share no factor, so this yields each value from 0 to 39 once but out of order: 0,
	// 7, 14, 21, 28, 35, 2 and so on.
	for (int i = 0; i < 40; i++)
		a.insert(i * 7 % 40);
	Set<int> b = a;
	EXPECT_EQ(contents(b), contents(a));
	EXPECT_TRUE(_TreeInspector::check(b, value_less));
	b.erase(3);
	EXPECT_TRUE(a.has(3));
	// The alias turns the next line into a self-assignment. An operator that cleared its target
	// before reading the source would lose all 40 values.
	Set<int> &same = a;
	a = same;
	EXPECT_EQ(a.size(), 40);
	Set<int> empty;
	// Assigning an empty set must also release the sentinel b held for its old elements.
	b = empty;
	EXPECT_FALSE(_TreeInspector::has_sentinel(b));
	EXPECT_NE(_TreeInspector::nil_of(a), _TreeInspector::nil_of(Set<int>(a)));
}

// Callers may hold element pointers across other erasures. Removing a node with two children must
// therefore relink nodes, not copy a value from one node into another.
TEST(Set, ElementsKeepTheirAddresses) {
	Counted::reset();
	{
		Set<Counted> set;
		std::vector<const Set<Counted>::Element *> handles;
		for (int i = 0; i < 30; i++)
			handles.push_back(set.insert(Counted(i)));
		// Drops 0, 3, 6 up to 27, ten values in all, which leaves the 20 counted below.
		for (int i = 0; i < 30; i += 3)
			set.erase(Counted(i));
		for (int i = 0; i < 30; i++) {
			if (i % 3)
				EXPECT_EQ(set.find(Counted(i)), handles[i]);
			else
				EXPECT_EQ(set.find(Counted(i)), nullptr);
		}
		EXPECT_EQ(Counted::alive, 20);
	}
	EXPECT_EQ(Counted::alive, 0);
}

TEST(Set, RandomizedAgainstStdSetWithInvariantsAfterEveryStep) {
	std::mt19937 rng(5);
	// Range 6 gives constant duplicates and a tree that is often nearly empty, while 5000 gives
	// large trees and many misses.
	for (int range : { 6, 100, 5000 }) {
		Set<int> set;
		std::set<int> model;
		for (int step = 0; step < 4000; step++) {
			int v = (int)(rng() % range);
			switch (rng() % 5) {
				case 0:
				case 1:
					set.insert(v);
					model.insert(v);
					break;
				case 2:
					ASSERT_EQ(set.erase(v), model.erase(v) == 1);
					break;
				case 3: {
					Set<int>::Element *e = set.find(v);
					ASSERT_EQ(e != nullptr, model.count(v) == 1);
					// Erases through the element handle, the other route beside erasing by value
					// in case 2.
					if (e) {
						set.erase(e);
						model.erase(v);
					}
				} break;
				case 4:
					// Reached in one step of five and then taken once in 40, so about 20 of the
					// 4000 steps clear the set. More would keep the trees small.
					if (rng() % 40 == 0) {
						set.clear();
						model.clear();
					}
					break;
			}
			ASSERT_TRUE(_TreeInspector::check(set, value_less)) << "step " << step;
		}
		EXPECT_EQ(contents(set), std::vector<int>(model.begin(), model.end()));
	}
}

TEST(Set, ReportsComeFromTheSetHeader) {
	Set<int> set;
	// The sentinel exists only while the set has elements, so one value is needed before there is
	// a nil node to paint.
	set.insert(1);
	ReportCapture capture;
	_TreeInspector::paint_nil(set, 0); // refused: the nil node stays black
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Condition ' p_node == _data._nil && p_color == RED ' is true.");
	EXPECT_EQ(capture.last().file, "core/set.h");
	EXPECT_TRUE(_TreeInspector::check(set, value_less));
}
