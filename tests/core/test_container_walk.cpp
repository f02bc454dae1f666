// Hashing and comparing values whose containers are shared: a value of 40
// levels, each holding the level below twice, is 2^40 places but 40
// containers, and its hash, its equality and its use as a Dictionary key
// take one walk of each container (or pair). What they answer is what the
// walk of every place answers: the same shapes built of containers of their
// own (a tree, each held once) give the same hashes and equalities.
#include <gtest/gtest.h>

#include <cmath>

#include "core/array.h"
#include "core/container_walk.h"
#include "core/dictionary.h"
#include "tests/support/nested_values.h"
#include "tests/support/report_capture.h"

namespace {

/* p_levels containers as shared_diamond builds them, each place a container
 * of its own: 2^p_levels containers, every one held once. */
Variant tree(int p_levels, bool p_dictionaries, const Variant &p_leaf) {
	if (p_levels == 0)
		return p_leaf;
	if (p_dictionaries) {
		Dictionary d;
		d["a"] = tree(p_levels - 1, true, p_leaf);
		d["b"] = tree(p_levels - 1, true, p_leaf);
		return d;
	}
	Array a;
	a.push_back(tree(p_levels - 1, false, p_leaf));
	a.push_back(tree(p_levels - 1, false, p_leaf));
	return a;
}

/* The same elements in storage of their own. */
Array copy_of(const Array &p_array) {
	Array copy;
	for (int i = 0; i < p_array.size(); i++)
		copy.push_back(p_array[i]);
	return copy;
}

} // namespace

TEST(ContainerWalk, SharedContainersHashAsTheirTreesDo) {
	// 14 levels are 2^14 places, past the walk that keeps nothing.
	for (bool dictionaries : { false, true }) {
		SCOPED_TRACE(dictionaries ? "dictionaries" : "arrays");
		for (int levels : { 3, 14 }) {
			SCOPED_TRACE(levels);
			EXPECT_EQ(shared_diamond(levels, dictionaries).hash(), tree(levels, dictionaries, 1).hash());
		}
		// 40 levels end, and the same value built again hashes alike.
		EXPECT_EQ(shared_diamond(40, dictionaries).hash(), shared_diamond(40, dictionaries).hash());
		EXPECT_NE(shared_diamond(20, dictionaries).hash(), shared_diamond(20, dictionaries, 2).hash());
	}
}

TEST(ContainerWalk, SharedArraysCompareAsTheirTreesDo) {
	const double nan = NAN;
	struct Row {
		const char *what;
		Variant a, b;
		bool equal;
	};
	const Row rows[] = {
		{ "14 levels, built twice", shared_diamond(14), shared_diamond(14), true },
		{ "14 levels against the tree", shared_diamond(14), tree(14, false, 1), true },
		{ "14 levels, another leaf", shared_diamond(14), shared_diamond(14, false, 2), false },
		{ "14 levels against a tree with another leaf", shared_diamond(14), tree(14, false, 2), false },
		{ "a NaN leaf is not equal to itself", shared_diamond(14, false, nan), shared_diamond(14, false, nan), false },
		{ "40 levels, built twice", shared_diamond(40), shared_diamond(40), true },
		{ "40 levels, another leaf", shared_diamond(40), shared_diamond(40, false, 2), false },
		{ "40 levels against 39 in an array of two", shared_diamond(40), shared_diamond(39), false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		EXPECT_EQ(row.a == row.b, row.equal);
		EXPECT_EQ(row.a != row.b, !row.equal);
		bool valid = false;
		Variant result;
		Variant::evaluate(Variant::OP_EQUAL, row.a, row.b, result, valid);
		EXPECT_TRUE(valid);
		EXPECT_EQ(bool(result), row.equal);
	}
	// A NaN only in the last place: the shared walk still reaches it.
	Array last = copy_of(shared_diamond(13));
	last[1] = shared_diamond(12, false, nan);
	Array again = copy_of(shared_diamond(13));
	again[1] = shared_diamond(12, false, nan);
	EXPECT_FALSE(Variant(last) == Variant(again));
}

TEST(ContainerWalk, ASharedValueIsADictionaryKey) {
	Dictionary d;
	d[shared_diamond(40)] = 1;
	d[shared_diamond(40, true)] = 2;
	d[shared_diamond(40, false, 2)] = 3;
	EXPECT_EQ(d.size(), 3);
	ASSERT_TRUE(d.has(shared_diamond(40)));
	EXPECT_EQ(int(d[shared_diamond(40)]), 1);
	EXPECT_EQ(int(d[shared_diamond(40, false, 2)]), 3);
	EXPECT_FALSE(d.has(shared_diamond(39)));
}

TEST(ContainerWalk, AContainerThatHoldsItselfStillEndsWithItsReport) {
	// Past the walk that keeps nothing, the depth guard still ends the walk.
	Array self(true);
	self.push_back(shared_diamond(12));
	self.push_back(Variant());
	self[1] = self;
	Array other(true);
	other.push_back(shared_diamond(12));
	other.push_back(Variant());
	other[1] = other;
	{
		ReportCapture capture;
		self.hash();
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, "Max recursion depth reached: a container holds itself.");
	}
	{
		ReportCapture capture;
		EXPECT_FALSE(Variant(self) == Variant(other));
		EXPECT_EQ(capture.count(), 1u);
	}
	self.clear();
	other.clear();
}

TEST(ContainerWalk, WhatAWalkKeptIsForgottenWhenItReturns) {
	// A container changed in place between two walks (held once then, so
	// its storage stays where it was) is walked anew by the second.
	Array held = shared_diamond(14);
	Array outer;
	outer.push_back(held);
	outer.push_back(held);
	const uint32_t before = Variant(outer).hash();
	outer.clear();
	held.set(0, 5);
	outer.push_back(held);
	outer.push_back(held);
	Array fresh;
	fresh.push_back(copy_of(held));
	fresh.push_back(copy_of(held));
	EXPECT_NE(Variant(outer).hash(), before);
	EXPECT_EQ(Variant(outer).hash(), Variant(fresh).hash());
	EXPECT_TRUE(Variant(outer) == Variant(fresh));
}
