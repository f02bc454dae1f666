/* VMap<K, V>: an ordered map kept as one sorted Vector of key/value pairs and
 * searched by halving. Copies share the Vector's buffer until either side
 * writes, so small, often copied, rarely changed maps are cheap. Searches read
 * without unsharing; positions and value references last until the next change. */
#ifndef VMAP_H
#define VMAP_H

#include "core/sorted_search.h"
#include "core/typedefs.h"
#include "core/vector.h"

template <class K, class V>
class VMap {
	struct _Pair {
		K key;
		V value;

		_FORCE_INLINE_ _Pair()
		    : key(), value() {}
		_FORCE_INLINE_ _Pair(const K &p_key)
		    : key(p_key), value() {}
		_FORCE_INLINE_ _Pair(const K &p_key, const V &p_value)
		    : key(p_key), value(p_value) {}
	};

	Vector<_Pair> _data;

	struct _KeyOf {
		_FORCE_INLINE_ const K &operator()(const _Pair &p_pair) const { return p_pair.key; }
	};

	/* The index of the key, or else the index of the first greater key. */
	_FORCE_INLINE_ int _find(const K &p_key, bool &r_exact) const {
		return sorted_search(_data, p_key, _KeyOf(), r_exact);
	}

	_FORCE_INLINE_ int _find_exact(const K &p_key) const {
		return sorted_search_exact(_data, p_key, _KeyOf());
	}

public:
	/* The position of the pair, new or replaced. */
	int insert(const K &p_key, const V &p_value) {
		bool exact;
		int pos = _find(p_key, exact);
		if (exact) {
			_data[pos].value = p_value;
			return pos;
		}
		_data.insert(pos, _Pair(p_key, p_value));
		return pos;
	}

	bool has(const K &p_key) const { return _find_exact(p_key) != -1; }

	/* The index of the key, or -1. */
	int find(const K &p_key) const { return _find_exact(p_key); }

	void erase(const K &p_key) {
		int pos = _find_exact(p_key);
		if (pos < 0)
			return;
		_data.remove(pos);
	}

	/* Removes the pair at an index (reported by the Vector when outside). */
	void remove(int p_index) { _data.remove(p_index); }

	int size() const { return _data.size(); }
	bool empty() const { return _data.empty(); }
	void clear() { _data.clear(); }

	const K &key_at(int p_index) const { return _data[p_index].key; }
	const V &value_at(int p_index) const { return _data[p_index].value; }
	V &value_at(int p_index) { return _data[p_index].value; }

	/* Inserts a default-constructed value for an absent key. */
	inline V &operator[](const K &p_key) {
		bool exact;
		int pos = _find(p_key, exact);
		if (!exact)
			_data.insert(pos, _Pair(p_key));
		return _data[pos].value;
	}

	_FORCE_INLINE_ VMap() {}
	_FORCE_INLINE_ VMap(const VMap &p_map)
	    : _data(p_map._data) {}
	_FORCE_INLINE_ void operator=(const VMap &p_map) { _data = p_map._data; }
};

#endif // VMAP_H
