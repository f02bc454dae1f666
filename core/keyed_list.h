/* KeyedList<T>: an ordered list in which every value has a key, a small
 * number it keeps for as long as it is in the list (freed keys are given out
 * again), through which holders that must outlive index changes find the
 * value and its current index at once. Removing at either end costs the same
 * as adding at the back; in the middle it moves the shorter side of the
 * order, one int a value. The values sit by key in one block with the order:
 * a value moves in memory only when the block grows. */
#ifndef KEYED_LIST_H
#define KEYED_LIST_H

#include <cstring>
#include <new>
#include <utility>

#include "core/error_macros.h"
#include "core/os/memory.h"

template <class T>
class KeyedList {
	struct Slot {
		alignas(T) unsigned char storage[sizeof(T)];
		// In use: the value's place in `order`, so its index is place - head.
		// Free: -2 - the next free key (-1 ends the chain).
		int place;
		_FORCE_INLINE_ T &value() { return *reinterpret_cast<T *>(storage); }
		_FORCE_INLINE_ const T &value() const { return *reinterpret_cast<const T *>(storage); }
	};

	// One block: `capacity` slots by key, then `capacity` keys in order, in
	// order[head] .. order[head + count - 1]; the room before head is what
	// removals at the front left.
	Slot *slots = nullptr;
	int *order = nullptr;
	int capacity = 0;
	int head = 0;
	int count = 0;
	int keys_made = 0; // every key below is in use or free
	int free_key = -1;

	/* Room for one more at the back: the order moves to the front of its
	 * room when removals there left at least half of it, else the block
	 * doubles; either way a place is written again at most once for every
	 * value added or removed since the last time. Keys in use and free never
	 * outnumber the room, so a new key always has its slot. */
	bool _make_room() {
		if (head + count < capacity)
			return true;
		if (head > 0 && count <= capacity / 2) {
			memmove(order, order + head, sizeof(int) * uint32_t(count));
			head = 0;
			for (int i = 0; i < count; i++)
				slots[order[i]].place = i;
			return true;
		}
		ERR_FAIL_COND_V(capacity > (1 << 29), false);
		int grown = capacity ? capacity * 2 : 1;
		unsigned char *block = (unsigned char *)Memory::alloc_static((sizeof(Slot) + sizeof(int)) * size_t(grown));
		if (!block)
			return false; // reported by the allocator
		Slot *new_slots = reinterpret_cast<Slot *>(block);
		int *new_order = reinterpret_cast<int *>(block + sizeof(Slot) * size_t(grown));
		for (int k = 0; k < keys_made; k++) {
			new_slots[k].place = slots[k].place;
			if (slots[k].place >= 0) {
				memnew_placement(new_slots[k].storage, T(std::move(slots[k].value())));
				slots[k].value().~T();
			}
		}
		for (int i = 0; i < count; i++) {
			new_order[i] = order[head + i];
			new_slots[new_order[i]].place = i;
		}
		if (slots)
			Memory::free_static(slots);
		slots = new_slots;
		order = new_order;
		capacity = grown;
		head = 0;
		return true;
	}

	void _free_slot(int p_key) {
		slots[p_key].value().~T();
		slots[p_key].place = -2 - free_key;
		free_key = p_key;
	}

	/* Takes the key at p_index out of the order, closing the gap from the
	 * shorter side. */
	void _unplace(int p_index) {
		int *at = order + head;
		if (p_index < count - 1 - p_index) {
			memmove(at + 1, at, sizeof(int) * uint32_t(p_index));
			for (int i = 1; i <= p_index; i++)
				slots[at[i]].place++;
			head++;
		} else {
			memmove(at + p_index, at + p_index + 1, sizeof(int) * uint32_t(count - 1 - p_index));
			for (int i = p_index; i < count - 1; i++)
				slots[at[i]].place--;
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
		return slots[order[head + p_index]].value();
	}
	_FORCE_INLINE_ const T &operator[](int p_index) const {
		if (unlikely((unsigned)p_index >= (unsigned)count)) {
			const T &aux = _nil_element<T>();
			ERR_FAIL_COND_V(p_index<0 || p_index>=size(), aux);
		}
		return slots[order[head + p_index]].value();
	}

	/* The key of the value at p_index, which callers check. */
	_FORCE_INLINE_ int key_at(int p_index) const { return order[head + p_index]; }
	/* The index of the value under p_key; -1 for a key no value has. */
	_FORCE_INLINE_ int index_of_key(int p_key) const {
		if (unlikely((unsigned)p_key >= (unsigned)keys_made))
			return -1;
		const int place = slots[p_key].place;
		return place >= 0 ? place - head : -1;
	}

	/* The value under a key in use, which callers hold only. */
	_FORCE_INLINE_ const T &value_of_key(int p_key) const { return slots[p_key].value(); }

	/* True on failure, as Vector's: the allocator reported, nothing added. */
	bool push_back(const T &p_value) {
		if (!_make_room())
			return true;
		int key;
		if (free_key >= 0) {
			key = free_key;
			free_key = -2 - slots[key].place;
		} else {
			key = keys_made++;
		}
		memnew_placement(slots[key].storage, T(p_value));
		slots[key].place = head + count;
		order[head + count] = key;
		count++;
		return false;
	}

	void remove(int p_index) {
		ERR_FAIL_INDEX(p_index, count);
		const int key = order[head + p_index];
		_unplace(p_index);
		_free_slot(key);
	}

	/* Removes every value p_drop answers true for, in one pass from
	 * p_from on; the others keep their order. */
	template <class F>
	void remove_if(int p_from, F p_drop) {
		int *at = order + head;
		int kept = p_from;
		for (int i = p_from; i < count; i++) {
			const int key = at[i];
			if (p_drop(slots[key].value())) {
				_free_slot(key);
				continue;
			}
			slots[key].place = head + kept;
			at[kept++] = key;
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
			slots[order[head + i]].value().~T();
		if (slots)
			Memory::free_static(slots);
		slots = nullptr;
		order = nullptr;
		capacity = head = count = keys_made = 0;
		free_key = -1;
	}

	KeyedList() {}
	// The block is the list's own: a copy would share it.
	KeyedList(const KeyedList &) = delete;
	KeyedList &operator=(const KeyedList &) = delete;
	~KeyedList() { clear(); }
};

#endif // KEYED_LIST_H
