// List: operations and their reports, the header that lives only while the
// list has elements, sorting by relinking, and a randomized run against
// std::list with the links checked after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "core/list.h"
#include "tests/core/counted.h"
#include "tests/support/report_capture.h"

namespace {

// Puts List through tables of operations, counted allocations, sorting, copying and a long seeded
// run beside std::list. The tables are scripts of small operations that run() carries out one by
// one, turning each outcome into an int that can be compared. After a change links_agree() checks
// the chain in both directions and contents() then reads the values. That order matters in the
// random run, because contents() follows next until null and would not come back from a chain that
// loops.
template <class L>
std::vector<int> contents(const L &p_list) {
	std::vector<int> out;
	for (const typename L::Element *e = p_list.front(); e; e = e->next())
		out.push_back(e->get());
	return out;
}

// Forward and backward chains agree, end at front and back, and count size().
template <class L>
testing::AssertionResult links_agree(const L &p_list) {
	// Element addresses are compared rather than values, so equal values cannot hide a wrong link.
	std::vector<const typename L::Element *> forward, backward;
	for (const typename L::Element *e = p_list.front(); e; e = e->next()) {
		forward.push_back(e);
		// Ends the walk when the next links form a loop, which would otherwise never reach null.
		if ((int)forward.size() > p_list.size())
			return testing::AssertionFailure() << "forward chain longer than size()";
	}
	for (const typename L::Element *e = p_list.back(); e; e = e->prev())
		backward.push_back(e);
	std::reverse(backward.begin(), backward.end());
	if (forward != backward)
		return testing::AssertionFailure() << "next and prev links disagree";
	if ((int)forward.size() != p_list.size())
		return testing::AssertionFailure() << "size() " << p_list.size() << " but " << forward.size() << " elements";
	if (p_list.empty() != forward.empty())
		return testing::AssertionFailure() << "empty() is wrong";
	return testing::AssertionSuccess();
}

enum OpKind {
	PUSH_BACK,
	PUSH_FRONT,
	ERASE_AT, // the element at the index
	ERASE_FOREIGN, // an element of another list
	ERASE_NULL,
	MOVE_TO_BACK, // the element at the index
	MOVE_FOREIGN,
	INDEX,
	SORT,
	SELF_ASSIGN,
};

struct Op {
	OpKind kind;
	// The value for the two pushes and the index for ERASE_AT, MOVE_TO_BACK and INDEX; the other
	// kinds ignore it.
	int a = 0;
};

typedef List<int> IntList;

// Does not check the range, so the caller must pass an index from 0 to size() - 1.
IntList::Element *at(IntList &p_list, int p_index) {
	IntList::Element *e = p_list.front();
	while (p_index-- > 0)
		e = e->next();
	return e;
}

// Pushes give the stored value, erases 1 or 0 for success or refusal, INDEX the value read, and
// operations without a result 0.
int run(IntList &p_list, IntList &p_other, const Op &p_op) {
	switch (p_op.kind) {
		case PUSH_BACK: return p_list.push_back(p_op.a)->get();
		case PUSH_FRONT: return p_list.push_front(p_op.a)->get();
		case ERASE_AT: return p_list.erase(at(p_list, p_op.a));
		case ERASE_FOREIGN: return p_list.erase(p_other.front());
		case ERASE_NULL: return p_list.erase(nullptr);
		case MOVE_TO_BACK: p_list.move_to_back(at(p_list, p_op.a)); return 0;
		case MOVE_FOREIGN: p_list.move_to_back(p_other.front()); return 0;
		case INDEX: return p_list[p_op.a];
		case SORT: p_list.sort(); return 0;
		case SELF_ASSIGN: {
			// A second name for the same list makes the next line a self-assignment, where
			// clearing the target before copying would lose the elements.
			IntList &same = p_list;
			p_list = same;
			return 0;
		}
	}
	return -1;
}

} // namespace

TEST(List, OperationTable) {
	const std::string bad_index = "Condition ' p_index<0 || p_index>=size() ' is true. returned: aux";
	struct Row {
		const char *name;
		std::vector<Op> ops;
		std::vector<int> results;
		std::vector<int> expected;
		std::vector<std::string> reports;
	};
	// Indexes refer to the list as it stands at that step. In the move_to_back row 1 2 3 stays as
	// it is for index 2, becomes 2 3 1 for index 0 and 2 1 3 for index 1. In the erase row 1 2 3 4
	// becomes 1 3 4, then 3 4, then 3.
	const Row rows[] = {
		{ "push at both ends", { { PUSH_BACK, 2 }, { PUSH_FRONT, 1 }, { PUSH_BACK, 3 } }, { 2, 1, 3 }, { 1, 2, 3 }, {} },
		{ "erase in the middle and at the ends", { { PUSH_BACK, 1 }, { PUSH_BACK, 2 }, { PUSH_BACK, 3 }, { PUSH_BACK, 4 }, { ERASE_AT, 1 }, { ERASE_AT, 0 }, { ERASE_AT, 1 } }, { 1, 2, 3, 4, 1, 1, 1 }, { 3 }, {} },
		{ "erase on an empty list is silent", { { ERASE_NULL }, { ERASE_FOREIGN } }, { 0, 0 }, {}, {} },
		{ "erase null and foreign elements", { { PUSH_BACK, 1 }, { ERASE_NULL }, { ERASE_FOREIGN } }, { 1, 0, 0 }, { 1 },
		        { "Condition ' !p_I ' is true. returned: false", "Condition ' p_I->data!=this ' is true. returned: false" } },
		{ "move_to_back", { { PUSH_BACK, 1 }, { PUSH_BACK, 2 }, { PUSH_BACK, 3 }, { MOVE_TO_BACK, 2 }, { MOVE_TO_BACK, 0 }, { MOVE_TO_BACK, 1 } }, { 1, 2, 3, 0, 0, 0 }, { 2, 1, 3 }, {} },
		{ "move_to_back of a foreign element", { { PUSH_BACK, 1 }, { MOVE_FOREIGN } }, { 1, 0 }, { 1 }, { "Condition ' p_I->data!=_data ' is true." } },
		{ "index walks from the front", { { PUSH_BACK, 5 }, { PUSH_BACK, 6 }, { INDEX, 1 }, { INDEX, 2 }, { INDEX, -1 } }, { 5, 6, 6, 0, 0 }, { 5, 6 }, { bad_index, bad_index } },
		{ "sort", { { PUSH_BACK, 3 }, { PUSH_BACK, 1 }, { PUSH_BACK, 2 }, { SORT } }, { 3, 1, 2, 0 }, { 1, 2, 3 }, {} },
		{ "self-assignment changes nothing", { { PUSH_BACK, 1 }, { PUSH_BACK, 2 }, { SELF_ASSIGN } }, { 1, 2, 0 }, { 1, 2 }, {} },
	};
	for (const Row &row : rows) {
		ReportCapture capture;
		IntList list, other;
		// Supplies the foreign element. It is checked again after the row, since a refused erase
		// or move must not touch the list that owns it.
		other.push_back(99);
		std::vector<int> results;
		for (const Op &op : row.ops) {
			results.push_back(run(list, other, op));
			ASSERT_TRUE(links_agree(list)) << row.name;
		}
		EXPECT_EQ(results, row.results) << row.name;
		EXPECT_EQ(contents(list), row.expected) << row.name;
		EXPECT_EQ(contents(other), std::vector<int>({ 99 })) << row.name;
		EXPECT_EQ(capture.texts(), row.reports) << row.name;
		for (const Report &r : capture.reports)
			EXPECT_EQ(r.file, "core/list.h");
	}
}

TEST(List, HeaderLivesOnlyWhileThereAreElements) {
	CountingAllocator::reset();
	{
		List<int, CountingAllocator> list;
		EXPECT_EQ(list.front(), nullptr);
		EXPECT_EQ(list.back(), nullptr);
		EXPECT_EQ(list.size(), 0);
		// Copying an empty list must not create a header either, so the count of allocations stays
		// at 0.
		List<int, CountingAllocator> copy = list;
		EXPECT_EQ(CountingAllocator::allocs, 0);

		List<int, CountingAllocator>::Element *one = list.push_back(1);
		list.push_back(2);
		List<int, CountingAllocator>::Element *three = list.push_back(3);
		EXPECT_EQ(CountingAllocator::live, 4); // header and three elements
		list.erase(one->next());
		EXPECT_EQ(contents(list), std::vector<int>({ 1, 3 }));
		// Removing the middle element has to mend the prev link of its successor too, which
		// reading forward would not show.
		EXPECT_EQ(list.back()->prev(), one);
		list.erase(one);
		list.erase(three);
		EXPECT_EQ(CountingAllocator::live, 0);

		CountingAllocator::refuse_after = 1; // header served, element refused
		EXPECT_EQ(list.push_back(7), nullptr);
		EXPECT_TRUE(list.empty());
		// The header was allocated for an element that never came, so it has to be freed again or
		// one block would stay live.
		EXPECT_EQ(CountingAllocator::live, 0);
		// The setting is static and would outlast this test.
		CountingAllocator::refuse_after = -1;
	}
	EXPECT_EQ(CountingAllocator::live, 0);
}

TEST(List, SortingRelinksWithoutMovingValues) {
	for (int n : { 1, 2, 16, 17, 200 }) {
		Counted::reset();
		{
			List<Counted> list;
			std::vector<const List<Counted>::Element *> handles;
			// 1009 is prime and does not divide 7919, so the values are distinct for n up to 1009,
			// and they come out of order: 0, 856, 703 and so on.
			for (int i = 0; i < n; i++)
				handles.push_back(list.push_back(Counted((i * 7919) % 1009)));
			// Read after the pushes, which construct values themselves, so that any increase comes
			// from the sort.
			int constructed = Counted::constructed;
			list.sort();
			EXPECT_EQ(Counted::constructed, constructed) << "a value was copied";
			ASSERT_TRUE(links_agree(list));
			std::vector<int> values;
			for (const List<Counted>::Element *e = list.front(); e; e = e->next())
				values.push_back(e->get().value);
			EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << n;
			// The pointers taken at insertion still lead to their own values: sorting changed the
			// links between elements and nothing inside them.
			for (int i = 0; i < n; i++)
				EXPECT_EQ(handles[i]->get().value, (i * 7919) % 1009);

			struct Greater {
				bool operator()(const Counted &a, const Counted &b) const { return b < a; }
			};
			list.sort_custom<Greater>();
			ASSERT_TRUE(links_agree(list));
			// Equality is allowed because with one element front and back are the same.
			EXPECT_GE(list.front()->get().value, list.back()->get().value);
		}
		EXPECT_EQ(Counted::alive, 0);
	}
}

TEST(List, CopiesHoldTheirOwnElements) {
	IntList a;
	for (int i = 0; i < 5; i++)
		a.push_back(i);
	IntList b = a;
	b.front()->get() = 100;
	b.erase(b.back());
	EXPECT_EQ(contents(a), std::vector<int>({ 0, 1, 2, 3, 4 }));
	EXPECT_EQ(contents(b), std::vector<int>({ 100, 1, 2, 3 }));
	a = b;
	EXPECT_EQ(contents(a), contents(b));
	EXPECT_NE(a.front(), b.front());
}

TEST(List, RandomizedAgainstStdList) {
	// The fixed seed repeats the same steps on each run, so the step number in a failure is enough
	// to find it again.
	std::mt19937 rng(31);
	ReportCapture capture;
	IntList list;
	std::list<int> model;
	for (int step = 0; step < 6000; step++) {
		int n = (int)model.size();
		// The remainder by 0 is undefined, so an empty list uses 0; the cases that need an element
		// test n first.
		int pos = n ? (int)(rng() % n) : 0;
		int value = (int)(rng() % 1000);
		// Three of the nine cases add and two remove, so the list tends to grow, by roughly 667
		// elements over 6000 steps.
		switch (rng() % 9) {
			case 0:
			case 1:
				list.push_back(value);
				model.push_back(value);
				break;
			case 2:
				list.push_front(value);
				model.push_front(value);
				break;
			case 3:
			case 4:
				if (n) {
					ASSERT_TRUE(list.erase(at(list, pos)));
					model.erase(std::next(model.begin(), pos));
				}
				break;
			case 5:
				if (n) {
					list.move_to_back(at(list, pos));
					auto it = std::next(model.begin(), pos);
					model.splice(model.end(), model, it);
				}
				break;
			case 6: {
				// Runs from -1 to n, one past the valid range on both sides: with n at 3 the index
				// is -1 to 3. Outside the range the value is not compared, but the checks after
				// the switch still prove the list unchanged.
				int index = (int)(rng() % (n + 2)) - 1;
				int got = list[index];
				if (index >= 0 && index < n) {
					ASSERT_EQ(got, *std::next(model.begin(), index));
				}
			} break;
			case 7:
				if (rng() % 30 == 0) {
					list.sort();
					model.sort();
				}
				break;
			case 8:
				if (rng() % 100 == 0) {
					// The list is emptied and refilled from its copy, so the model needs no
					// matching step.
					IntList copy = list;
					list.clear();
					ASSERT_TRUE(list.empty());
					list = copy;
				}
				break;
		}
		ASSERT_TRUE(links_agree(list)) << "step " << step;
		ASSERT_EQ(contents(list), std::vector<int>(model.begin(), model.end())) << "step " << step;
	}
}
