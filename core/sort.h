/* SortArray: the engine's one sort, an introsort (median-of-three quicksort that
 * leaves ranges of 16 or fewer elements, heap sort past the depth limit, then
 * one insertion pass over the whole range). Not stable. The scans that are
 * unguarded for a strict weak ordering also stop at the range ends, so a
 * comparator that is not one (a script's) cannot make them leave the range;
 * for valid comparators those bounds never trigger and the order is unchanged.
 * A bound that triggers marks the comparator broken: the range being
 * partitioned is heap-sorted instead, and an insertion that would carry an
 * element further than the threshold (which no strict weak ordering asks for)
 * hands the whole range to heap sort, so every comparator ends in
 * O(n log n) calls.
 * Values travel by move wherever the place they leave is overwritten next, so
 * shared or heap-backed values are not copied on the way; the pivot is a copy. */
#ifndef SORT_H
#define SORT_H

#include <utility>

#include "core/typedefs.h"

template <class T>
struct _DefaultComparator {
	inline bool operator()(const T &a, const T &b) const { return (a < b); }
};

template <class T, class Comparator = _DefaultComparator<T>>
class SortArray {
	enum {
		INTROSORT_THRESHOLD = 16
	};

public:
	Comparator compare;
	// Set when a scan of the last sort or selection found the comparator
	// contradicting itself: it is no strict weak ordering, and the order left
	// is only as good as its answers.
	mutable bool broken = false;

	inline const T &median_of_3(const T &a, const T &b, const T &c) const {
		if (compare(a, b))
			if (compare(b, c))
				return b;
			else if (compare(a, c))
				return c;
			else
				return a;
		else if (compare(a, c))
			return a;
		else if (compare(b, c))
			return c;
		else
			return b;
	}

	inline int bitlog(int n) const {
		int k;
		for (k = 0; n != 1; n >>= 1)
			++k;
		return k;
	}

	/* Heap helpers: indices relative to p_first, the greatest element on top. */
	static _FORCE_INLINE_ void _swap(T &p_a, T &p_b) {
		T aux = std::move(p_a);
		p_a = std::move(p_b);
		p_b = std::move(aux);
	}

	inline void push_heap(int p_first, int p_hole_idx, int p_top_index, T p_value, T *p_array) const {
		int parent = (p_hole_idx - 1) / 2;
		while (p_hole_idx > p_top_index && compare(p_array[p_first + parent], p_value)) {
			p_array[p_first + p_hole_idx] = std::move(p_array[p_first + parent]);
			p_hole_idx = parent;
			parent = (p_hole_idx - 1) / 2;
		}
		p_array[p_first + p_hole_idx] = std::move(p_value);
	}

	inline void adjust_heap(int p_first, int p_hole_idx, int p_len, T p_value, T *p_array) const {
		int top_index = p_hole_idx;
		int second_child = 2 * p_hole_idx + 2;

		while (second_child < p_len) {
			if (compare(p_array[p_first + second_child], p_array[p_first + (second_child - 1)]))
				second_child--;

			p_array[p_first + p_hole_idx] = std::move(p_array[p_first + second_child]);
			p_hole_idx = second_child;
			second_child = 2 * (second_child + 1);
		}

		if (second_child == p_len) {
			p_array[p_first + p_hole_idx] = std::move(p_array[p_first + (second_child - 1)]);
			p_hole_idx = second_child - 1;
		}
		push_heap(p_first, p_hole_idx, top_index, std::move(p_value), p_array);
	}

	inline void make_heap(int p_first, int p_len, T *p_array) const {
		if (p_len < 2)
			return;
		int parent = (p_len - 2) / 2;
		while (true) {
			T value = std::move(p_array[p_first + parent]);
			adjust_heap(p_first, parent, p_len, std::move(value), p_array);
			if (parent == 0)
				return;
			parent--;
		}
	}

	inline void partial_sort(int p_first, int p_last, int p_middle, T *p_array) const {
		int len = p_middle - p_first;
		make_heap(p_first, len, p_array);
		for (int i = p_middle; i < p_last; i++) {
			if (compare(p_array[i], p_array[p_first])) {
				T value = std::move(p_array[i]);
				p_array[i] = std::move(p_array[p_first]);
				adjust_heap(p_first, 0, len, std::move(value), p_array);
			}
		}
		while (len > 1) {
			T value = std::move(p_array[p_first + len - 1]);
			p_array[p_first + len - 1] = std::move(p_array[p_first]);
			len--;
			adjust_heap(p_first, 0, len, std::move(value), p_array);
		}
	}

	/* Heap selection for nth_element: the len smallest end in the heap, its top at p_nth. */
	inline void partial_select(int p_first, int p_last, int p_nth, T *p_array) const {
		int len = p_nth + 1 - p_first;
		make_heap(p_first, len, p_array);
		for (int i = p_nth + 1; i < p_last; i++) {
			if (compare(p_array[i], p_array[p_first])) {
				T value = std::move(p_array[i]);
				p_array[i] = std::move(p_array[p_first]);
				adjust_heap(p_first, 0, len, std::move(value), p_array);
			}
		}
		_swap(p_array[p_first], p_array[p_nth]);
	}

	inline int partitioner(int p_first, int p_last, T p_pivot, T *p_array) const {
		const int unmodified_first = p_first;
		const int unmodified_last = p_last;

		while (true) {
			while (compare(p_array[p_first], p_pivot)) {
				if (unlikely(p_first == unmodified_last - 1)) {
					broken = true;
					break;
				}
				p_first++;
			}
			p_last--;
			while (compare(p_pivot, p_array[p_last])) {
				if (unlikely(p_last == unmodified_first)) {
					broken = true;
					break;
				}
				p_last--;
			}

			if (!(p_first < p_last))
				return p_first;

			_swap(p_array[p_first], p_array[p_last]);
			p_first++;
		}
	}

	/* Partitions [p_first, p_last) around the median of its first, middle and
	 * last elements; returns where the upper part starts. */
	inline int partition_at_median(int p_first, int p_last, T *p_array) const {
		return partitioner(
		        p_first,
		        p_last,
		        median_of_3(
		                p_array[p_first],
		                p_array[p_first + (p_last - p_first) / 2],
		                p_array[p_last - 1]),
		        p_array);
	}

	inline void introsort(int p_first, int p_last, T *p_array, int p_max_depth) const {
		while (p_last - p_first > INTROSORT_THRESHOLD) {
			if (p_max_depth == 0) {
				partial_sort(p_first, p_last, p_last, p_array);
				return;
			}

			p_max_depth--;

			int cut = partition_at_median(p_first, p_last, p_array);
			if (unlikely(broken)) {
				// The parts need not be in order: more partitions could
				// shrink the range by one element each.
				partial_sort(p_first, p_last, p_last, p_array);
				return;
			}

			introsort(cut, p_last, p_array, p_max_depth);
			p_last = cut;
		}
	}

	inline void introselect(int p_first, int p_nth, int p_last, T *p_array, int p_max_depth) const {
		while (p_last - p_first > 3) {
			if (p_max_depth == 0) {
				partial_select(p_first, p_last, p_nth, p_array);
				return;
			}

			p_max_depth--;

			int cut = partition_at_median(p_first, p_last, p_array);

			if (cut <= p_nth)
				p_first = cut;
			else
				p_last = cut;
		}

		insertion_sort(p_first, p_last, p_array);
	}

	/* Inserts p_value at p_last by moving greater elements up. The scan is
	 * unguarded for a strict weak ordering; p_first only bounds it for one
	 * that is not. Returns false, the comparator marked broken, when the
	 * bound stopped it. */
	inline bool unguarded_linear_insert(int p_last, T p_value, T *p_array, int p_first = 0) const {
		int next = p_last - 1;
		bool bounded = true;
		while (compare(p_value, p_array[next])) {
			p_array[p_last] = std::move(p_array[next]);
			p_last = next;
			if (unlikely(next == p_first)) {
				broken = true;
				bounded = false;
				break;
			}
			next--;
		}
		p_array[p_last] = std::move(p_value);
		return bounded;
	}

	inline void linear_insert(int p_first, int p_last, T *p_array) const {
		T val = std::move(p_array[p_last]);
		if (compare(val, p_array[p_first])) {
			for (int i = p_last; i > p_first; i--)
				p_array[i] = std::move(p_array[i - 1]);
			p_array[p_first] = std::move(val);
		} else {
			unguarded_linear_insert(p_last, std::move(val), p_array, p_first);
		}
	}

	inline void insertion_sort(int p_first, int p_last, T *p_array) const {
		if (p_first == p_last)
			return;
		for (int i = p_first + 1; i != p_last; i++)
			linear_insert(p_first, i, p_array);
	}

	/* After introsort every element lies in a part of at most
	 * INTROSORT_THRESHOLD elements that is in order with the parts around it,
	 * so no insertion moves one further than that: one that would proves the
	 * comparator broken, and heap sort takes over the whole range instead of
	 * a pass that could move every element across all the others. */
	inline void unguarded_insertion_sort(int p_first, int p_last, T *p_array, int p_bound) const {
		// p_first is p_bound + INTROSORT_THRESHOLD: every bound lies in the range.
		for (int i = p_first; i != p_last; i++) {
			if (unlikely(!unguarded_linear_insert(i, std::move(p_array[i]), p_array, i - INTROSORT_THRESHOLD))) {
				partial_sort(p_bound, p_last, p_last, p_array);
				return;
			}
		}
	}

	inline void final_insertion_sort(int p_first, int p_last, T *p_array) const {
		if (p_last - p_first > INTROSORT_THRESHOLD) {
			insertion_sort(p_first, p_first + INTROSORT_THRESHOLD, p_array);
			unguarded_insertion_sort(p_first + INTROSORT_THRESHOLD, p_last, p_array, p_first);
		} else {
			insertion_sort(p_first, p_last, p_array);
		}
	}

	inline void sort_range(int p_first, int p_last, T *p_array) const {
		broken = false;
		if (p_first != p_last) {
			introsort(p_first, p_last, p_array, bitlog(p_last - p_first) * 2);
			final_insertion_sort(p_first, p_last, p_array);
		}
	}

	inline void sort(T *p_array, int p_len) const {
		sort_range(0, p_len, p_array);
	}

	inline void nth_element(int p_first, int p_last, int p_nth, T *p_array) const {
		broken = false;
		if (p_first == p_last || p_nth == p_last)
			return;
		introselect(p_first, p_nth, p_last, p_array, bitlog(p_last - p_first) * 2);
	}
};

#endif // SORT_H
