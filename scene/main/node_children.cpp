/* A node's children and the table of them by name (see node_children.h).
 * The block is the live children with free slots before and after them; it
 * doubles when full and halves when under a quarter used, so that each child
 * added or taken out costs a constant share of the copies. The table is
 * linear probing, at most half full and, above its smallest size, at least an
 * eighth; each child has a slot of its own (two of one name have two), and a
 * removal shifts the later slots of its run back, so that no free slot ever
 * splits a run. */
#include "scene/main/node_children.h"

#include <cstring>

#include "core/os/memory.h"
#include "scene/main/node.h"

namespace {

const int SMALLEST_BLOCK = 4;
const uint32_t SMALLEST_TABLE = 2 * NodeChildren::NAME_INDEX_FROM; // half full as it is built

} // namespace

Error NodeChildren::_reblock(int p_capacity) {
	Node **block = nullptr;
	if (p_capacity > 0) {
		block = (Node **)Memory::alloc_static(sizeof(Node *) * p_capacity);
		if (!block)
			return ERR_OUT_OF_MEMORY; // reported by the allocator
		if (count > 0)
			memcpy(block, items, sizeof(Node *) * count);
	}
	if (items)
		Memory::free_static(items - room_before);
	items = block;
	room_before = 0;
	capacity = p_capacity;
	return OK;
}

/* A name's hash is its text's; multiplied through and taken from the top,
 * names that differ in their last characters (Enemy1, Enemy2, ...) spread
 * over the table instead of lining up in one run. */
uint32_t NodeChildren::_home(uint32_t p_hash) const {
	return (p_hash * 2654435769u) >> __builtin_clz(slot_mask);
}

void NodeChildren::_build_table() {
	uint32_t size = SMALLEST_TABLE;
	while (size < uint32_t(count) * 2)
		size *= 2;
	slots = (Slot *)Memory::alloc_static(sizeof(Slot) * size);
	if (!slots)
		return; // reported by the allocator: look-ups scan
	memset(slots, 0, sizeof(Slot) * size);
	slot_mask = size - 1;
	for (int i = 0; i < count; i++)
		_index(items[i]);
}

void NodeChildren::_drop_table() {
	if (slots)
		Memory::free_static(slots);
	slots = nullptr;
	slot_mask = 0;
}

/* p_size slots, each child placed anew from the hash kept beside it. */
void NodeChildren::_resize_table(uint32_t p_size) {
	Slot *old = slots;
	const uint32_t old_size = slot_mask + 1;
	Slot *resized = (Slot *)Memory::alloc_static(sizeof(Slot) * p_size);
	if (!resized) {
		// Reported by the allocator. A smaller table was only to save room;
		// without a larger one, look-ups scan.
		if (p_size > old_size)
			_drop_table();
		return;
	}
	memset(resized, 0, sizeof(Slot) * p_size);
	slots = resized;
	slot_mask = p_size - 1;
	for (uint32_t i = 0; i < old_size; i++) {
		if (!old[i].child)
			continue;
		uint32_t at = _home(old[i].hash);
		while (slots[at].child)
			at = (at + 1) & slot_mask;
		slots[at] = old[i];
	}
	Memory::free_static(old);
}

void NodeChildren::_index(Node *p_child) {
	const uint32_t hash = p_child->data.name.hash();
	uint32_t at = _home(hash);
	while (slots[at].child)
		at = (at + 1) & slot_mask;
	slots[at] = { p_child, hash };
}

void NodeChildren::_unindex(Node *p_child, uint32_t p_hash) {
	uint32_t at = _home(p_hash);
	while (slots[at].child != p_child) {
		ERR_FAIL_COND(!slots[at].child); // every child has its slot
		at = (at + 1) & slot_mask;
	}
	// Each later slot of the run whose home is not between the freed slot
	// and it moves back into the freed one.
	uint32_t next = at;
	while (true) {
		next = (next + 1) & slot_mask;
		if (!slots[next].child)
			break;
		const uint32_t home = _home(slots[next].hash);
		const bool stays = at <= next ? (at < home && home <= next) : (at < home || home <= next);
		if (stays)
			continue;
		slots[at] = slots[next];
		at = next;
	}
	slots[at].child = nullptr;
}

Node *NodeChildren::_scan(const StringName &p_name, const Node *p_except) const {
	for (int i = 0; i < count; i++) {
		if (items[i] != p_except && items[i]->data.name == p_name)
			return items[i];
	}
	return nullptr;
}

Error NodeChildren::push_back(Node *p_child) {
	if (room_before + count == capacity) {
		if (room_before > 0 && room_before * 2 >= capacity) {
			// Half the block is free before the children: sliding them down
			// costs no more than the removals that freed it.
			memmove(items - room_before, items, sizeof(Node *) * count);
			items -= room_before;
			room_before = 0;
		} else {
			Error err = _reblock(capacity ? capacity * 2 : SMALLEST_BLOCK);
			if (err != OK)
				return err;
		}
	}
	items[count++] = p_child;
	if (slots && uint32_t(count) * 2 > slot_mask + 1)
		_resize_table((slot_mask + 1) * 2);
	if (slots)
		_index(p_child);
	else if (count == NAME_INDEX_FROM)
		_build_table();
	return OK;
}

bool NodeChildren::remove(int p_index) {
	ERR_FAIL_INDEX_V(p_index, count, false);
	if (slots)
		_unindex(items[p_index], items[p_index]->data.name.hash());
	const bool before = p_index < count - 1 - p_index;
	if (before) {
		memmove(items + 1, items, sizeof(Node *) * p_index);
		items++;
		room_before++;
	} else {
		memmove(items + p_index, items + p_index + 1, sizeof(Node *) * (count - 1 - p_index));
	}
	count--;
	if (count == 0)
		_reblock(0);
	else if (capacity > SMALLEST_BLOCK && count < capacity / 4)
		_reblock(capacity / 2); // a failure keeps the larger block
	if (slots && count < NAME_INDEX_FROM / 2)
		_drop_table();
	else if (slots && slot_mask + 1 > SMALLEST_TABLE && uint32_t(count) * 8 < slot_mask + 1)
		_resize_table((slot_mask + 1) / 2);
	return before;
}

void NodeChildren::move(int p_from, int p_to) {
	ERR_FAIL_INDEX(p_from, count);
	ERR_FAIL_INDEX(p_to, count);
	Node *child = items[p_from];
	if (p_from < p_to)
		memmove(items + p_from, items + p_from + 1, sizeof(Node *) * (p_to - p_from));
	else
		memmove(items + p_to + 1, items + p_to, sizeof(Node *) * (p_from - p_to));
	items[p_to] = child;
}

void NodeChildren::clear() {
	_drop_table();
	count = 0;
	_reblock(0);
}

Node *NodeChildren::find(const StringName &p_name) const {
	if (!slots)
		return _scan(p_name, nullptr);
	const uint32_t hash = p_name.hash();
	Node *found = nullptr;
	for (uint32_t at = _home(hash); slots[at].child; at = (at + 1) & slot_mask) {
		if (slots[at].hash != hash || slots[at].child->data.name != p_name)
			continue;
		if (found)
			return _scan(p_name, nullptr); // two of the name: the first in order
		found = slots[at].child;
	}
	return found;
}

bool NodeChildren::has_other(const StringName &p_name, const Node *p_except) const {
	if (!slots)
		return _scan(p_name, p_except) != nullptr;
	const uint32_t hash = p_name.hash();
	for (uint32_t at = _home(hash); slots[at].child; at = (at + 1) & slot_mask) {
		if (slots[at].child != p_except && slots[at].hash == hash && slots[at].child->data.name == p_name)
			return true;
	}
	return false;
}

void NodeChildren::renamed(Node *p_child, const StringName &p_old) {
	if (!slots || p_old == p_child->data.name)
		return;
	_unindex(p_child, p_old.hash());
	_index(p_child);
}
