/* The items under one parent of the canvas (a canvas or a canvas item), in
 * drawing order. Each item keeps its place in its parent's list, so that
 * taking it out or raising it finds it at once; either leaves a hole where
 * it was, and the holes go (settle) before anything reads the order, or once
 * they outnumber the items, so that taking out or raising any of many items
 * costs the same as among few and moves none of the others. An item is in
 * one list at most: its place belongs to the list its parent names. */
#ifndef CANVAS_CHILD_LIST_H
#define CANVAS_CHILD_LIST_H

#include <vector>

/* Entry holds the item as `item`; the item keeps its place as `place`
 * (-1 in no list). */
template <class Entry>
class CanvasChildList {
	mutable std::vector<Entry> entries;
	mutable int holes = 0;

	template <class Item>
	bool _holds(const Item *p_item) const {
		return p_item && p_item->place >= 0 && p_item->place < (int)entries.size() && entries[p_item->place].item == p_item;
	}

public:
	/* The reads see the order settled. */
	int size() const {
		settle();
		return (int)entries.size();
	}
	bool empty() const { return (int)entries.size() == holes; }
	const Entry &operator[](int p_index) const {
		settle();
		return entries[p_index];
	}

	/* p_item's place, or -1 when it is not in this list. */
	template <class Item>
	int index_of(const Item *p_item) const {
		return _holds(p_item) ? p_item->place : -1;
	}
	/* The entry at a place index_of gave (operator[] would settle first). */
	Entry &at(int p_index) { return entries[p_index]; }
	const Entry &at(int p_index) const { return entries[p_index]; }

	void push_back(const Entry &p_entry) {
		p_entry.item->place = (int)entries.size();
		entries.push_back(p_entry);
	}

	/* Takes out the item at a place index_of gave. */
	void remove(int p_index) {
		entries[p_index].item->place = -1;
		entries[p_index].item = nullptr;
		holes++;
		if (holes > (int)entries.size() - holes)
			settle();
	}

	/* Puts the item at a place index_of gave last, its entry as it was. */
	void raise(int p_index) {
		const Entry entry = entries[p_index];
		remove(p_index);
		push_back(entry);
	}

	void settle() const {
		if (!holes)
			return;
		int kept = 0;
		for (size_t i = 0; i < entries.size(); i++) {
			const Entry &entry = entries[i];
			if (!entry.item)
				continue;
			entry.item->place = kept;
			entries[kept++] = entry;
		}
		entries.resize(kept);
		holes = 0;
	}
};

#endif // CANVAS_CHILD_LIST_H
