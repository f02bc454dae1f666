/* StableList<T>: an ordered list whose values live in records of their own,
 * so a value's address holds while others come and go, and each record knows
 * its place. Removing at either end costs the same as adding at the back; in
 * the middle it moves the shorter side of the list, one pointer a value. Every
 * value also has a key, a small number it keeps for as long as it is in the
 * list (freed keys are given out again), through which holders that must
 * outlive index changes find it and its current index at once. */
#ifndef STABLE_LIST_H
#define STABLE_LIST_H

#include <cstring>

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/vector.h"

template <class T>
class StableList {
	struct Record {
		T value;
		int place = 0; // in `places`, so its index is place - head
		int key = 0;
	};

	// The records in order, in places[head] .. places[head + count - 1];
	// the room before head is what removals at the front left.
	Record **places = nullptr;
	int head = 0;
	int count = 0;
	int capacity = 0;
	Vector<Record *> by_key; // null for a free key
	Vector<int> free_keys;

	/* Room for one more at the back: the list moves to the front of its
	 * room when removals there left at least half of it, else the room
	 * doubles; either way a place is written again at most once for every
	 * value added or removed since the last time. */
	bool _make_room() {
		if (head + count < capacity)
			return true;
		if (head > 0 && count <= capacity / 2) {
			memmove(places, places + head, sizeof(Record *) * count);
			head = 0;
			for (int i = 0; i < count; i++)
				places[i]->place = i;
			return true;
		}
		int grown = capacity ? capacity * 2 : 8;
		Record **room = (Record **)Memory::alloc_static(sizeof(Record *) * grown);
		if (!room)
			return false; // reported by the allocator
		if (places) {
			memcpy(room, places, sizeof(Record *) * (head + count));
			Memory::free_static(places);
		}
		places = room;
		capacity = grown;
		return true;
	}

	/* A key the free list finds no room for stays out of use. */
	void _free_key(Record *p_record) {
		by_key.set(p_record->key, nullptr);
		free_keys.push_back(p_record->key);
	}

	/* Takes the record at p_index out of its place, closing the gap from
	 * the shorter side. */
	void _unplace(int p_index) {
		Record **at = places + head;
		if (p_index < count - 1 - p_index) {
			memmove(at + 1, at, sizeof(Record *) * p_index);
			for (int i = 1; i <= p_index; i++)
				at[i]->place++;
			head++;
		} else {
			memmove(at + p_index, at + p_index + 1, sizeof(Record *) * (count - 1 - p_index));
			for (int i = p_index; i < count - 1; i++)
				at[i]->place--;
		}
		count--;
		if (count == 0)
			head = 0;
	}

public:
	_FORCE_INLINE_ int size() const { return count; }
	_FORCE_INLINE_ bool empty() const { return count == 0; }

	/* A bad index is reported; the value then comes from scratch. */
	_FORCE_INLINE_ T &operator[](int p_index) {
		if (unlikely((unsigned)p_index >= (unsigned)count)) {
			T &aux = _scratch_element<T>();
			ERR_FAIL_COND_V(p_index<0 || p_index>=size(), aux);
		}
		return places[head + p_index]->value;
	}
	_FORCE_INLINE_ const T &operator[](int p_index) const {
		if (unlikely((unsigned)p_index >= (unsigned)count)) {
			const T &aux = _nil_element<T>();
			ERR_FAIL_COND_V(p_index<0 || p_index>=size(), aux);
		}
		return places[head + p_index]->value;
	}

	/* The key of the value at p_index, which callers check. */
	_FORCE_INLINE_ int key_at(int p_index) const { return places[head + p_index]->key; }
	/* The index of the value under p_key; -1 for a key no value has. */
	_FORCE_INLINE_ int index_of_key(int p_key) const {
		if (unlikely((unsigned)p_key >= (unsigned)by_key.size()))
			return -1;
		const Record *r = by_key.ptr()[p_key];
		return r ? r->place - head : -1;
	}

	/* True on failure, as Vector's: the allocator reported, nothing added. */
	bool push_back(const T &p_value) {
		if (!_make_room())
			return true;
		Record *r = memnew(Record);
		if (!r)
			return true;
		r->value = p_value;
		if (free_keys.size()) {
			r->key = free_keys[free_keys.size() - 1];
			free_keys.resize(free_keys.size() - 1);
			by_key.set(r->key, r);
		} else {
			r->key = by_key.size();
			if (by_key.push_back(r)) {
				memdelete(r);
				return true;
			}
		}
		r->place = head + count;
		places[head + count] = r;
		count++;
		return false;
	}

	void remove(int p_index) {
		ERR_FAIL_INDEX(p_index, count);
		Record *r = places[head + p_index];
		_unplace(p_index);
		_free_key(r);
		memdelete(r);
	}

	/* Removes every value p_drop answers true for, in one pass from
	 * p_from on; the others keep their order. */
	template <class F>
	void remove_if(int p_from, F p_drop) {
		Record **at = places + head;
		int kept = p_from;
		for (int i = p_from; i < count; i++) {
			Record *r = at[i];
			if (p_drop(r->value)) {
				_free_key(r);
				memdelete(r);
				continue;
			}
			r->place = head + kept;
			at[kept++] = r;
		}
		count = kept;
		if (count == 0)
			head = 0;
	}

	/* Default values are added at the back, or values dropped from it. */
	Error resize(int p_size) {
		ERR_FAIL_COND_V(p_size < 0, ERR_INVALID_PARAMETER);
		while (count > p_size)
			remove(count - 1);
		while (count < p_size) {
			if (push_back(T()))
				return ERR_OUT_OF_MEMORY;
		}
		return OK;
	}

	void clear() {
		for (int i = 0; i < count; i++)
			memdelete(places[head + i]);
		if (places)
			Memory::free_static(places);
		places = nullptr;
		head = count = capacity = 0;
		by_key.clear();
		free_keys.clear();
	}

	StableList() {}
	// The records are the list's own: a copy would share them.
	StableList(const StableList &) = delete;
	StableList &operator=(const StableList &) = delete;
	~StableList() { clear(); }
};

#endif // STABLE_LIST_H
