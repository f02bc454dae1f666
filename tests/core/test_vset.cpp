// VSet: sorted, without duplicates, shared between copies until written.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "core/vset.h"

namespace {

// Feeds inserts and erases to a VSet<int> and reads it back by index through contents, so wrong
// order and duplicates both show against the expected list or a std::set given the same steps.
std::vector<int> contents(const VSet<int> &p_set) {
	std::vector<int> out;
	for (int i = 0; i < p_set.size(); i++)
		out.push_back(p_set[i]);
	return out;
}

} // namespace

TEST(VSet, InsertKeepsOrderAndUniqueness) {
	struct Row {
		std::vector<int> inserts;
		std::vector<int> expected;
	};
	const Row rows[] = {
		{ {}, {} },
		{ { 5, 1, 3 }, { 1, 3, 5 } },
		{ { 5, 1, 3, 3, 5, 1 }, { 1, 3, 5 } },
		{ { 9, 8, 7, 6 }, { 6, 7, 8, 9 } },
		{ { 1, 2, 3, 0 }, { 0, 1, 2, 3 } },
	};
	for (const Row &row : rows) {
		VSet<int> set;
		for (int v : row.inserts)
			set.insert(v);
		EXPECT_EQ(contents(set), row.expected);
		EXPECT_EQ(set.empty(), row.expected.empty());
	}
}

TEST(VSet, FindEraseAndSharing) {
	VSet<int> a;
	for (int v : { 4, 2, 8, 6 })
		a.insert(v);
	// The order is 2, 4, 6, 8 whatever the insertion order, so 6 is at index 2.
	EXPECT_EQ(a.find(6), 2);
	EXPECT_EQ(a.find(5), -1);
	VSet<int> b = a;
	b.erase(2);
	b.erase(3); // absent
	EXPECT_EQ(contents(a), std::vector<int>({ 2, 4, 6, 8 }));
	EXPECT_EQ(contents(b), std::vector<int>({ 4, 6, 8 }));
	EXPECT_TRUE(a.has(2));
	EXPECT_FALSE(b.has(2));
}

TEST(VSet, RandomizedAgainstStdSet) {
	std::mt19937 rng(12);
	VSet<int> set;
	std::set<int> model;
	for (int step = 0; step < 4000; step++) {
		int v = (int)(rng() % 200);
		// Remainders 1 and 2 insert and 0 erases, so the set tends to fill while erases still hit
		// both present and absent values.
		if (rng() % 3) {
			set.insert(v);
			model.insert(v);
		} else {
			set.erase(v);
			model.erase(v);
		}
		// Checks just the value touched in this step; the comparison after the loop covers the
		// rest.
		ASSERT_EQ(set.has(v), model.count(v) == 1);
	}
	EXPECT_EQ(contents(set), std::vector<int>(model.begin(), model.end()));
}
