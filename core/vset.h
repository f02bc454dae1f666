/* VSet<T>: an ordered set kept as one sorted Vector without duplicates and
 * searched by halving. Copies share the Vector's buffer until either side
 * writes; searches read without unsharing. */
#ifndef VSET_H
#define VSET_H

#include "core/typedefs.h"
#include "core/vector.h"

template <class T>
class VSet {
	Vector<T> _data;

	/* The index of the value, or else the index of the first greater value. */
	_FORCE_INLINE_ int _find(const T &p_val, bool &r_exact) const {
		r_exact = false;
		if (_data.empty())
			return 0;

		int low = 0;
		int high = _data.size() - 1;
		const T *a = _data.ptr();
		int middle = 0;
		while (low <= high) {
			middle = (low + high) / 2;
			if (p_val < a[middle]) {
				high = middle - 1;
			} else if (a[middle] < p_val) {
				low = middle + 1;
			} else {
				r_exact = true;
				return middle;
			}
		}
		if (a[middle] < p_val)
			middle++;
		return middle;
	}

	_FORCE_INLINE_ int _find_exact(const T &p_val) const {
		if (_data.empty())
			return -1;

		int low = 0;
		int high = _data.size() - 1;
		const T *a = _data.ptr();
		while (low <= high) {
			int middle = (low + high) / 2;
			if (p_val < a[middle])
				high = middle - 1;
			else if (a[middle] < p_val)
				low = middle + 1;
			else
				return middle;
		}
		return -1;
	}

public:
	void insert(const T &p_val) {
		bool exact;
		int pos = _find(p_val, exact);
		if (exact)
			return;
		_data.insert(pos, p_val);
	}

	bool has(const T &p_val) const { return _find_exact(p_val) != -1; }

	/* The index of the value, or -1. */
	int find(const T &p_val) const { return _find_exact(p_val); }

	void erase(const T &p_val) {
		int pos = _find_exact(p_val);
		if (pos < 0)
			return;
		_data.remove(pos);
	}

	void clear() { _data.clear(); }
	_FORCE_INLINE_ bool empty() const { return _data.empty(); }
	_FORCE_INLINE_ int size() const { return _data.size(); }

	/* The value at an index, in ascending order. */
	inline const T &operator[](int p_index) const { return _data[p_index]; }

	_FORCE_INLINE_ VSet() {}
	_FORCE_INLINE_ VSet(const VSet &p_set)
	    : _data(p_set._data) {}
	_FORCE_INLINE_ void operator=(const VSet &p_set) { _data = p_set._data; }
};

#endif // VSET_H
