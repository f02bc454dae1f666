// SortArray: ordering, the exact placement of equal elements (callers depend
// on it), selection, and staying inside the range under broken comparators.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/sort.h"

namespace {

// Equality looks at key and tag while ByKey looks at the key alone. Elements the sort treats as
// equal can thus still be told apart when two results are compared.
struct Tagged {
	int key = 0;
	int tag = 0;
	bool operator==(const Tagged &p_o) const { return key == p_o.key && tag == p_o.tag; }
};

struct ByKey {
	bool operator()(const Tagged &a, const Tagged &b) const { return a.key < b.key; }
};

// A plain introsort with the textbook unguarded scans, written independently:
// the engine's bounded scans must give exactly the same permutation for any
// strict weak ordering, equal keys included.
struct ReferenceSort {
	ByKey less;

	// Picks the middle of three without moving them. For 5, 1, 3 both tests against 5 fail and 1 <
	// 3 holds, so c is returned. Which of several equal elements is chosen affects the final
	// permutation, so the order of the tests matters.
	const Tagged &median(const Tagged &a, const Tagged &b, const Tagged &c) {
		if (less(a, b))
			return less(b, c) ? b : (less(a, c) ? c : a);
		return less(a, c) ? a : (less(b, c) ? c : b);
	}
	// Halves until 1 is left: 20 goes to 10, 5, 2, 1 and gives 4. For 0 and 1 the result is 0.
	static int log2floor(int n) {
		int k = 0;
		while (n > 1) {
			n >>= 1;
			k++;
		}
		return k;
	}
	// Moves the hole down to a leaf along the larger children, then lets value climb back up,
	// never above the starting hole. The value is passed by copy because its old slot may be
	// overwritten on the way.
	void sift(Tagged *a, int first, int hole, int len, Tagged value) {
		int top = hole;
		// This is the right child. The loop steps back to the left one only if the right is
		// strictly less, so on a tie the right child moves up.
		int child = 2 * hole + 2;
		while (child < len) {
			if (less(a[first + child], a[first + child - 1]))
				child--;
			a[first + hole] = a[first + child];
			hole = child;
			child = 2 * (child + 1);
		}
		// The hole has a left child only, in the last slot of the heap, so there is no sibling to
		// compare it with.
		if (child == len) {
			a[first + hole] = a[first + child - 1];
			hole = child - 1;
		}
		int parent = (hole - 1) / 2;
		while (hole > top && less(a[first + parent], value)) {
			a[first + hole] = a[first + parent];
			hole = parent;
			parent = (hole - 1) / 2;
		}
		a[first + hole] = value;
	}
	void build_heap(Tagged *a, int first, int len) {
		if (len < 2)
			return;
		// Starts at the last node that has a child and works back to the root, so both subtrees
		// are already heaps when a node is sifted. For len 10 it starts at 4, whose only child is
		// 9.
		for (int p = (len - 2) / 2; p >= 0; p--)
			sift(a, first, p, len, a[first + p]);
	}
	void heap_sort(Tagged *a, int first, int last) {
		int len = last - first;
		build_heap(a, first, len);
		while (len > 1) {
			// Saved first, because the next line puts the heap's maximum into this slot. The saved
			// value is then sifted into a heap one shorter.
			Tagged v = a[first + len - 1];
			a[first + len - 1] = a[first];
			len--;
			sift(a, first, 0, len, v);
		}
	}
	// Returns a cut with nothing greater than the pivot before it and nothing less from it on. The
	// pivot is a copy, since the swaps may move the element it came from.
	int partition(Tagged *a, int first, int last, Tagged pivot) {
		while (true) {
			// There is no bounds check here. The scan stops because the pivot is a median taken
			// from the range, which holds only for a strict weak ordering.
			while (less(a[first], pivot))
				first++;
			last--;
			while (less(pivot, a[last]))
				last--;
			if (!(first < last))
				return first;
			std::swap(a[first], a[last]);
			first++;
		}
	}
	void intro(Tagged *a, int first, int last, int depth) {
		// Pieces of 16 or fewer are left unsorted for the insertion pass in sort.
		while (last - first > 16) {
			if (depth == 0) {
				heap_sort(a, first, last);
				return;
			}
			depth--;
			Tagged pivot = median(a[first], a[first + (last - first) / 2], a[last - 1]);
			int cut = partition(a, first, last, pivot);
			// Recurses into the right part and loops on the left. Both go on with the reduced
			// depth, so the chain of calls is no longer than the starting depth.
			intro(a, cut, last, depth);
			last = cut;
		}
	}
	// Shifts larger elements right until one is not greater than v. It has no lower limit, so the
	// caller must ensure that such an element exists to the left.
	void unguarded_insert(Tagged *a, int i, Tagged v) {
		while (less(v, a[i - 1])) {
			a[i] = a[i - 1];
			i--;
		}
		a[i] = v;
	}
	void guarded_insert(Tagged *a, int first, int i) {
		Tagged v = a[i];
		// A new minimum goes straight to the front by shifting the whole prefix. Otherwise
		// a[first] is not greater than v and stops the unguarded scan.
		if (less(v, a[first])) {
			for (int j = i; j > first; j--)
				a[j] = a[j - 1];
			a[first] = v;
		} else {
			unguarded_insert(a, i, v);
		}
	}
	void sort(Tagged *a, int n) {
		if (n == 0)
			return;
		// The depth limit is twice the floor of log2, for example 22 for n = 3000. Past it, intro
		// changes to heap sort.
		intro(a, 0, n, 2 * log2floor(n));
		int guarded_end = n > 16 ? 16 : n;
		for (int i = 1; i < guarded_end; i++)
			guarded_insert(a, 0, i);
		// After intro the smallest element lies among the first 16, which are sorted by now, so it
		// stops every remaining unguarded scan.
		for (int i = guarded_end; i < n; i++)
			unguarded_insert(a, i, a[i]);
	}
	// Narrows the range to the side that holds nth and leaves the other side unsorted. With at
	// most three elements left, it finishes by insertion.
	void nth(Tagged *a, int first, int last, int nth) {
		if (nth == last)
			return;
		int depth = 2 * log2floor(last - first);
		while (last - first > 3) {
			if (depth == 0) {
				int len = nth + 1 - first;
				// Out of depth: a heap over first to nth keeps the smallest elements seen so far,
				// with the largest of them at the root. Each later element smaller than the root
				// takes its place.
				build_heap(a, first, len);
				for (int i = nth + 1; i < last; i++) {
					if (less(a[i], a[first])) {
						Tagged v = a[i];
						a[i] = a[first];
						sift(a, first, 0, len, v);
					}
				}
				// The root is the largest of the nth + 1 - first smallest elements, which is
				// exactly the one that belongs at nth.
				std::swap(a[first], a[nth]);
				return;
			}
			depth--;
			Tagged pivot = median(a[first], a[first + (last - first) / 2], a[last - 1]);
			int cut = partition(a, first, last, pivot);
			if (cut <= nth)
				first = cut;
			else
				last = cut;
		}
		for (int i = first + 1; i < last; i++)
			guarded_insert(a, first, i);
	}
};

// The tag records the original index, so a sorted result shows where each of several equal keys
// came from. The key range must be at least 1.
std::vector<Tagged> random_tagged(std::mt19937 &p_rng, int p_n, int p_key_range) {
	std::vector<Tagged> v(p_n);
	std::uniform_int_distribution<int> key(0, p_key_range - 1);
	for (int i = 0; i < p_n; i++)
		v[i] = { key(p_rng), i };
	return v;
}

std::vector<int> keys_of(const std::vector<Tagged> &p_v) {
	std::vector<int> k;
	for (const Tagged &t : p_v)
		k.push_back(t.key);
	return k;
}

} // namespace

TEST(SortArray, FixedCases) {
	struct Row {
		const char *name;
		std::vector<int> input;
	};
	std::vector<int> reversed40, sorted40, equal40, organ;
	for (int i = 0; i < 40; i++) {
		reversed40.push_back(40 - i);
		sorted40.push_back(i);
		equal40.push_back(3);
		// Rises from 0 to 19, then falls from 20 to 1.
		organ.push_back(i < 20 ? i : 40 - i);
	}
	// Sixteen and seventeen lie on either side of the size at which the reference sort starts to
	// partition.
	const Row rows[] = {
		{ "empty", {} },
		{ "one", { 9 } },
		{ "two", { 2, 1 } },
		{ "sixteen", { 16, 3, 8, 1, 15, 2, 9, 4, 14, 5, 13, 6, 12, 7, 11, 10 } },
		{ "seventeen", { 17, 16, 3, 8, 1, 15, 2, 9, 4, 14, 5, 13, 6, 12, 7, 11, 10 } },
		{ "reversed", reversed40 },
		{ "sorted", sorted40 },
		{ "equal", equal40 },
		{ "organ pipe", organ },
	};
	for (const Row &row : rows) {
		std::vector<int> v = row.input;
		SortArray<int> sorter;
		sorter.sort(v.data(), (int)v.size());
		std::vector<int> expected = row.input;
		std::sort(expected.begin(), expected.end());
		EXPECT_EQ(v, expected) << row.name;
	}
}

TEST(SortArray, EqualElementsEndWhereTheTextbookIntrosortPutsThem) {
	std::mt19937 rng(1234);
	for (int round = 0; round < 400; round++) {
		// The first hundred rounds take every length from 0 to 99, so the small sizes are all
		// covered; later ones go up to 2999.
		int n = round < 100 ? round : (int)(rng() % 3000);
		// Every third round uses at most 4 different keys, which makes nearly all elements equal
		// to many others. That is where a different placement would show.
		int key_range = 1 + (int)(rng() % (round % 3 == 0 ? 4 : 1000));
		std::vector<Tagged> v = random_tagged(rng, n, key_range);
		std::vector<Tagged> expected = v;
		ReferenceSort().sort(expected.data(), n);

		SortArray<Tagged, ByKey> sorter;
		sorter.sort(v.data(), n);
		ASSERT_EQ(v, expected) << "n=" << n << " keys=" << key_range;
		std::vector<int> keys = keys_of(v);
		ASSERT_TRUE(std::is_sorted(keys.begin(), keys.end()));
	}
}

TEST(SortArray, HeapSortTakesOverWhenDepthRunsOut) {
	std::vector<int> v = { 20, 3, 19, 7, 1, 18, 5, 12, 9, 2, 17, 4, 11, 6, 16, 8, 15, 10, 14, 13 };
	SortArray<int> sorter;
	// The last argument is the remaining depth. Passing 0 asks for the heap sort at once, without
	// searching for an input that exhausts the limit.
	sorter.introsort(0, (int)v.size(), v.data(), 0);
	std::vector<int> expected = v;
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(v, expected);

	std::vector<int> p = { 9, 4, 7, 1, 8, 0, 6, 3, 5, 2 };
	sorter.partial_sort(0, 10, 3, p.data());
	EXPECT_EQ(std::vector<int>(p.begin(), p.begin() + 3), std::vector<int>({ 0, 1, 2 }));
	// Only the first three places have a defined order, so the other seven are sorted in a copy
	// before they are compared.
	std::vector<int> rest(p.begin() + 3, p.end());
	std::sort(rest.begin(), rest.end());
	EXPECT_EQ(rest, std::vector<int>({ 3, 4, 5, 6, 7, 8, 9 }));
}

TEST(SortArray, NthElementPlacesTheNthAndSplitsAroundIt) {
	SortArray<int> sorter;
	// Checks the value at nth and that neither side crosses it. The order within each side is left
	// open.
	auto check = [](const std::vector<int> &v, int nth, int expected) {
		EXPECT_EQ(v[nth], expected);
		for (int i = 0; i < nth; i++)
			EXPECT_LE(v[i], v[nth]);
		for (int i = nth + 1; i < (int)v.size(); i++)
			EXPECT_GE(v[i], v[nth]);
	};

	std::vector<int> v = { 70, 10, 60, 30, 50, 20, 40 };
	sorter.nth_element(0, 7, 3, v.data());
	check(v, 3, 40);

	std::vector<int> unchanged = { 3, 1, 2 };
	sorter.nth_element(0, 3, 3, unchanged.data()); // nth == last: nothing moves
	EXPECT_EQ(unchanged, std::vector<int>({ 3, 1, 2 }));

	std::vector<int> heap = { 70, 10, 60, 30, 50, 20, 40, 90, 80, 0 };
	// Sorted, the input starts 0, 10, 20, 30, 40, so index 4 must hold 40. Depth 0 again skips the
	// partitioning.
	sorter.introselect(0, 4, (int)heap.size(), heap.data(), 0); // the heap selection
	check(heap, 4, 40);

	std::mt19937 rng(77);
	for (int round = 0; round < 200; round++) {
		int n = 1 + (int)(rng() % 500);
		std::vector<Tagged> t = random_tagged(rng, n, 1 + (int)(rng() % 50));
		int nth = (int)(rng() % n);
		std::vector<Tagged> expected = t;
		ReferenceSort().nth(expected.data(), 0, n, nth);
		SortArray<Tagged, ByKey> tagged_sorter;
		tagged_sorter.nth_element(0, n, nth, t.data());
		// Compares keys and tags, so the selection must match the reference in the place of every
		// element, not just the nth.
		ASSERT_EQ(t, expected) << "n=" << n << " nth=" << nth;
	}
}

namespace {
// Comparators that are not strict weak orderings, as a script may supply.
unsigned int chaos_state = 1;
// Ignores its arguments and takes one bit of a generator step, so the same pair may get different
// answers. The state is global because the operator is const and the sorter makes its own
// comparator; the unsigned product wraps by definition.
struct Chaotic {
	bool operator()(int, int) const {
		chaos_state = chaos_state * 1103515245u + 12345u;
		return (chaos_state >> 16) & 1;
	}
};
// Claims that every element precedes every other, itself included, so an unguarded scan would
// never meet an element that stops it.
struct AlwaysLess {
	bool operator()(int, int) const { return true; }
};
struct NeverLess {
	bool operator()(int, int) const { return false; }
};

// Sorts a block under comparator C and checks that no value was lost or doubled. Both copies are
// put in order with the ordinary <, since C cannot be relied on for that.
template <class C>
void sort_heap_exact(int p_n) {
	// An exactly sized heap block: any access outside it trips the sanitizer.
	int *data = new int[p_n];
	std::vector<int> before;
	for (int i = 0; i < p_n; i++) {
		// Starts 0, 41, 82, 22 and repeats after 101 elements, so only the largest size, 1000,
		// contains duplicates.
		data[i] = (i * 7919) % 101;
		before.push_back(data[i]);
	}
	SortArray<int, C> sorter;
	sorter.sort(data, p_n);
	std::vector<int> after(data, data + p_n);
	std::sort(before.begin(), before.end());
	std::sort(after.begin(), after.end());
	EXPECT_EQ(after, before) << "the elements must stay a permutation";
	if (p_n > 0)
		sorter.nth_element(0, p_n, p_n / 2, data);
	delete[] data;
}
} // namespace

TEST(SortArray, InconsistentComparatorsStayInsideTheRange) {
	for (int n : { 0, 1, 2, 15, 16, 17, 33, 100, 1000 }) {
		for (unsigned seed = 1; seed < 20; seed++) {
			// Set again for each run, so every seed gives the same sequence of answers whatever
			// ran before.
			chaos_state = seed;
			sort_heap_exact<Chaotic>(n);
		}
		sort_heap_exact<AlwaysLess>(n);
		sort_heap_exact<NeverLess>(n);
	}
}

namespace {
// Counts its calls; the answer depends on the mode.
int counted_calls = 0;
enum Answer {
	ANSWER_LESS_EQUAL,
	ANSWER_GREATER_EQUAL,
	ANSWER_TRUE,
	ANSWER_FALSE,
	ANSWER_RANDOM,
};
// The mode and the call count are globals because the test has no comparator object in hand: the
// sorter is given only the type.
Answer counted_answer = ANSWER_TRUE;
struct Counted {
	bool operator()(int a, int b) const {
		counted_calls++;
		switch (counted_answer) {
			case ANSWER_LESS_EQUAL: return a <= b;
			case ANSWER_GREATER_EQUAL: return a >= b;
			case ANSWER_TRUE: return true;
			case ANSWER_FALSE: return false;
			default:
				chaos_state = chaos_state * 1103515245u + 12345u;
				return (chaos_state >> 16) & 1;
		}
	}
};
} // namespace

TEST(SortArray, ComparatorsThatAreNoStrictOrderEndInNLogNCalls) {
	struct Row {
		const char *name;
		Answer answer;
		int keys; // distinct values in the input, 0 for all distinct
		// <= differs from < only on equal elements, so with distinct keys it counts as a proper
		// order and the flag stays false.
		bool broken; // whether the sort finds the order broken
		int order; // 1: ends ascending, -1: descending, 2: any permutation
	};
	const Row rows[] = {
		{ "<= on few keys", ANSWER_LESS_EQUAL, 7, true, 1 },
		{ "<= on distinct keys", ANSWER_LESS_EQUAL, 0, false, 1 },
		{ ">= on few keys", ANSWER_GREATER_EQUAL, 7, true, -1 },
		{ "<= on equal keys", ANSWER_LESS_EQUAL, 1, true, 1 },
		{ "always true", ANSWER_TRUE, 7, true, 2 },
		{ "always false", ANSWER_FALSE, 7, false, 2 }, // every element equivalent: a strict order
		{ "random", ANSWER_RANDOM, 7, true, 2 },
	};
	const int n = 100000;
	const double n_log_n = n * 17.0; // log2(100000) is 16.6
	std::mt19937 rng(5);
	for (const Row &row : rows) {
		std::vector<int> v(n);
		for (int i = 0; i < n; i++)
			v[i] = row.keys ? (int)(rng() % (unsigned)row.keys) : i;
		if (!row.keys)
			std::shuffle(v.begin(), v.end(), rng);
		std::vector<int> input = v;
		counted_answer = row.answer;
		counted_calls = 0;
		chaos_state = 7;
		SortArray<int, Counted> sorter;
		sorter.sort(v.data(), n);
		// The limit is 6 * 1,700,000, or 10.2 million calls. A sort that turned quadratic would
		// need billions for 100000 elements.
		EXPECT_LE(counted_calls, 6 * n_log_n) << row.name;
		EXPECT_EQ(sorter.broken, row.broken) << row.name;
		std::vector<int> sorted = input;
		std::sort(sorted.begin(), sorted.end());
		// Rows with order 2 skip both branches, as their answers define no direction. They still
		// have to pass the permutation check below.
		if (row.order == 1) {
			EXPECT_EQ(v, sorted) << row.name;
		} else if (row.order == -1) {
			EXPECT_EQ(std::vector<int>(v.rbegin(), v.rend()), sorted) << row.name;
		}
		std::sort(v.begin(), v.end());
		EXPECT_EQ(v, sorted) << row.name << ": every element kept once";
	}

	// A sorter used again starts with a clean record.
	counted_answer = ANSWER_LESS_EQUAL;
	// Under <= each 3 claims to precede the other 3s and they it, which no strict order allows, so
	// the flag must be raised.
	std::vector<int> equal(40, 3);
	SortArray<int, Counted> sorter;
	sorter.sort(equal.data(), 40);
	EXPECT_TRUE(sorter.broken);
	counted_answer = ANSWER_FALSE;
	// The same sorter and data, now with a consistent comparator. The flag has to describe this
	// sort alone and not the one before.
	sorter.sort(equal.data(), 40);
	EXPECT_FALSE(sorter.broken);
}
