/* VSet<T>: an ordered set kept as one sorted Vector without duplicates and
 * searched by halving. Copies share the Vector's buffer until either side
 * writes; searches read without unsharing. */
#ifndef VSET_H
#define VSET_H

#include "core/sorted_search.h"
#include "core/typedefs.h"
#include "core/vector.h"

template <class T>
class VSet {
	Vector<T> _data;

	struct _KeyOf {
		_FORCE_INLINE_ const T &operator()(const T &p_value) const { return p_value; }
	};

	/* The index of the value, or else the index of the first greater value. */
	_FORCE_INLINE_ int _find(const T &p_val, bool &r_exact) const {
		return sorted_search(_data, p_val, _KeyOf(), r_exact);
	}

	_FORCE_INLINE_ int _find_exact(const T &p_val) const {
		return sorted_search_exact(_data, p_val, _KeyOf());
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
