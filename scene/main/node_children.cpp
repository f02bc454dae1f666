/* A node's children and the table of them by name (see node_children.h).
 * The block is the live children with free slots before and after them; it
 * doubles when full and halves when under a quarter used, so that each child
 * added or taken out costs a constant share of the copies, and goes with the
 * last child. The table is linear probing, at most half full and, above its
 * smallest size, at least an eighth; each child has a slot of its own (two
 * of one name have two), and a removal shifts the later slots of its run
 * back, so that no free slot ever splits a run. */
#include "scene/main/node_children.h"

#include <cstring>

#include "core/hash_map.h"
#include "core/os/memory.h"
#include "scene/main/node.h"

struct NodeChildren::SerialHints {
	String sep; // the separator the numbers were known with
	HashMap<String, Serial> taken_below;
};

namespace {

/* The capacities of a block, from one child up: with the head, blocks of
 * 2^k + 8 bytes, the sizes a Vector's blocks have. */
int grown_capacity(int p_capacity) {
	return p_capacity * 2 + 1;
}

int shrunk_capacity(int p_capacity) {
	return (p_capacity - 1) / 2;
}

const uint32_t SMALLEST_TABLE = 2 * NodeChildren::NAME_INDEX_FROM; // half full as it is built

} // namespace

/* Room for p_capacity children, the children first in it, and a table of
 * p_table_size slots (0: none), which keeps the old table's places when its
 * size stays, places its children anew from the hashes kept in it when that
 * changes, and indexes the children by name when there was none. p_capacity
 * 0 lets the block go. A block without a table whose children start at its
 * front is reallocated, as a Vector's is, which may keep it where it is. */
Error NodeChildren::_reblock(int p_capacity, uint32_t p_table_size) {
	if (p_capacity == 0) {
		_drop_serial_hints();
		if (block)
			Memory::free_static(block);
		block = nullptr;
		return OK;
	}
	const size_t bytes = sizeof(Block) + sizeof(Node *) * p_capacity + (p_table_size ? sizeof(Slot) * p_table_size + sizeof(SerialHints *) : 0);
	if (block && block->room_before == 0 && !block->slot_mask && !p_table_size) {
		Block *moved = (Block *)Memory::realloc_static(block, bytes);
		if (!moved)
			return ERR_OUT_OF_MEMORY; // reported by the allocator
		block = moved;
		block->capacity = p_capacity;
		return OK;
	}
	Block *fresh = (Block *)Memory::alloc_static(bytes);
	if (!fresh)
		return ERR_OUT_OF_MEMORY; // reported by the allocator
	Block *old = block;
	const Slot *old_slots = old && old->slot_mask ? _slots() : nullptr;
	const uint32_t old_size = old_slots ? old->slot_mask + 1 : 0;
	SerialHints *hints = old_slots ? _serial_hints() : nullptr;
	if (hints && !p_table_size) {
		memdelete(hints);
		hints = nullptr;
	}
	*fresh = { old ? old->count : 0, 0, p_capacity, p_table_size ? p_table_size - 1 : 0 };
	if (old)
		memcpy(reinterpret_cast<Node **>(fresh + 1), _items(), sizeof(Node *) * old->count);
	block = fresh;
	if (p_table_size) {
		_serial_hints() = hints;
		Slot *slots = _slots();
		if (old_size == p_table_size) {
			memcpy(slots, old_slots, sizeof(Slot) * p_table_size);
		} else {
			memset(slots, 0, sizeof(Slot) * p_table_size);
			for (uint32_t i = 0; i < old_size; i++) {
				if (!old_slots[i].child)
					continue;
				uint32_t at = _home(old_slots[i].hash);
				while (slots[at].child)
					at = (at + 1) & block->slot_mask;
				slots[at] = old_slots[i];
			}
			if (!old_slots) {
				Node **items = _items();
				for (int i = 0; i < block->count; i++)
					_index(items[i]);
			}
		}
	}
	if (old)
		Memory::free_static(old);
	return OK;
}

/* A name's hash is its text's; multiplied through and taken from the top,
 * names that differ in their last characters (Enemy1, Enemy2, ...) spread
 * over the table instead of lining up in one run. */
uint32_t NodeChildren::_home(uint32_t p_hash) const {
	return (p_hash * 2654435769u) >> __builtin_clz(block->slot_mask);
}

/* A failure leaves the look-ups to scan. */
void NodeChildren::_build_table() {
	uint32_t size = SMALLEST_TABLE;
	while (size < uint32_t(block->count) * 2)
		size *= 2;
	_reblock(block->capacity, size);
}

void NodeChildren::_index(Node *p_child) {
	Slot *slots = _slots();
	const uint32_t hash = p_child->data.name.hash();
	uint32_t at = _home(hash);
	while (slots[at].child)
		at = (at + 1) & block->slot_mask;
	slots[at] = { p_child, hash };
}

void NodeChildren::_unindex(Node *p_child, uint32_t p_hash) {
	Slot *slots = _slots();
	const uint32_t mask = block->slot_mask;
	uint32_t at = _home(p_hash);
	while (slots[at].child != p_child) {
		ERR_FAIL_COND(!slots[at].child); // every child has its slot
		at = (at + 1) & mask;
	}
	// Each later slot of the run whose home is not between the freed slot
	// and it moves back into the freed one.
	uint32_t next = at;
	while (true) {
		next = (next + 1) & mask;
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
	const int count = size();
	Node *const *items = ptr();
	for (int i = 0; i < count; i++) {
		if (items[i] != p_except && items[i]->data.name == p_name)
			return items[i];
	}
	return nullptr;
}

Error NodeChildren::push_back(Node *p_child) {
	if (!block || block->room_before + block->count == block->capacity) {
		if (block && block->room_before > 0 && block->room_before * 2 >= block->capacity) {
			// Half the block is free before the children: sliding them down
			// costs no more than the removals that freed it.
			Node **first = reinterpret_cast<Node **>(block + 1);
			memmove(first, _items(), sizeof(Node *) * block->count);
			block->room_before = 0;
		} else {
			const uint32_t table_size = _has_table() ? block->slot_mask + 1 : 0;
			Error err = _reblock(grown_capacity(block ? block->capacity : 0), table_size);
			if (err != OK)
				return err;
		}
	}
	_items()[block->count++] = p_child;
	if (block->slot_mask && uint32_t(block->count) * 2 > block->slot_mask + 1) {
		// Without a larger table, look-ups scan.
		if (_reblock(block->capacity, (block->slot_mask + 1) * 2) != OK) {
			_drop_serial_hints();
			block->slot_mask = 0;
		}
	}
	if (block->slot_mask)
		_index(p_child);
	else if (block->count == NAME_INDEX_FROM)
		_build_table();
	return OK;
}

bool NodeChildren::remove(int p_index) {
	ERR_FAIL_INDEX_V(p_index, size(), false);
	Node **items = _items();
	const int count = block->count;
	if (block->slot_mask) {
		_unindex(items[p_index], items[p_index]->data.name.hash());
		_forget_serial(items[p_index]->data.name);
	}
	const bool before = p_index < count - 1 - p_index;
	if (before) {
		memmove(items + 1, items, sizeof(Node *) * p_index);
		block->room_before++;
	} else {
		memmove(items + p_index, items + p_index + 1, sizeof(Node *) * (count - 1 - p_index));
	}
	block->count--;
	uint32_t table_size = block->slot_mask ? block->slot_mask + 1 : 0;
	if (table_size && block->count < NAME_INDEX_FROM / 2) {
		_drop_serial_hints();
		block->slot_mask = 0; // its room goes with the block's next change
		table_size = 0;
	} else if (table_size > SMALLEST_TABLE && uint32_t(block->count) * 8 < table_size) {
		table_size /= 2;
		_reblock(block->capacity, table_size); // a failure keeps the larger table
	}
	if (block->count == 0)
		_reblock(0, 0);
	else if (block->capacity > 1 && block->count < block->capacity / 4)
		_reblock(shrunk_capacity(block->capacity), table_size); // a failure keeps the larger block
	return before;
}

void NodeChildren::move(int p_from, int p_to) {
	ERR_FAIL_INDEX(p_from, size());
	ERR_FAIL_INDEX(p_to, size());
	Node **items = _items();
	Node *child = items[p_from];
	if (p_from < p_to)
		memmove(items + p_from, items + p_from + 1, sizeof(Node *) * (p_to - p_from));
	else
		memmove(items + p_to + 1, items + p_to, sizeof(Node *) * (p_from - p_to));
	items[p_to] = child;
}

void NodeChildren::clear() {
	_reblock(0, 0);
}

Node *NodeChildren::find(const StringName &p_name) const {
	if (!_has_table())
		return _scan(p_name, nullptr);
	const Slot *slots = _slots();
	const uint32_t hash = p_name.hash();
	Node *found = nullptr;
	for (uint32_t at = _home(hash); slots[at].child; at = (at + 1) & block->slot_mask) {
		if (slots[at].hash != hash || slots[at].child->data.name != p_name)
			continue;
		if (found)
			return _scan(p_name, nullptr); // two of the name: the first in order
		found = slots[at].child;
	}
	return found;
}

bool NodeChildren::has_other(const StringName &p_name, const Node *p_except) const {
	if (!_has_table())
		return _scan(p_name, p_except) != nullptr;
	const Slot *slots = _slots();
	const uint32_t hash = p_name.hash();
	for (uint32_t at = _home(hash); slots[at].child; at = (at + 1) & block->slot_mask) {
		if (slots[at].child != p_except && slots[at].hash == hash && slots[at].child->data.name == p_name)
			return true;
	}
	return false;
}

void NodeChildren::renamed(Node *p_child, const StringName &p_old) {
	if (!_has_table() || p_old == p_child->data.name)
		return;
	_unindex(p_child, p_old.hash());
	_index(p_child);
	_forget_serial(p_old);
}

NodeChildren::SerialHints *&NodeChildren::_serial_hints() const {
	return *reinterpret_cast<SerialHints **>(_slots() + block->slot_mask + 1);
}

void NodeChildren::_drop_serial_hints() {
	if (!_has_table() || !_serial_hints())
		return;
	memdelete(_serial_hints());
	_serial_hints() = nullptr;
}

/* A child named p_name goes: its number is free again. */
void NodeChildren::_forget_serial(const StringName &p_name) {
	SerialHints *hints = _serial_hints();
	if (!hints)
		return;
	String base;
	Serial number;
	if (!split_serial_name(p_name, hints->sep, &base, &number))
		return;
	Serial *below = hints->taken_below.getptr(base);
	if (!below || !(number < *below))
		return;
	if (!(Serial(2) < number))
		hints->taken_below.erase(base);
	else
		*below = number;
}

bool NodeChildren::Serial::operator<(const Serial &p_other) const {
	if (digits.empty() || p_other.digits.empty())
		return digits.empty() && (!p_other.digits.empty() || value < p_other.value);
	// Without leading zeros, the longer is the larger.
	return digits.length() != p_other.digits.length() ? digits.length() < p_other.digits.length() : digits < p_other.digits;
}

NodeChildren::Serial NodeChildren::Serial::next() const {
	Serial after;
	if (digits.empty() && value < UINT64_MAX) {
		after.value = value + 1;
		return after;
	}
	after.digits = text();
	CharType *d = after.digits.ptr();
	ERR_FAIL_NULL_V(d, after); // reported by the allocator
	int i = after.digits.length() - 1;
	while (i >= 0 && d[i] == '9')
		d[i--] = '0';
	if (i < 0)
		after.digits = "1" + after.digits;
	else
		d[i]++;
	return after;
}

String NodeChildren::Serial::text() const {
	if (!digits.empty())
		return digits;
	char buf[24];
	int n = 0;
	uint64_t v = value;
	do {
		buf[n++] = char('0' + v % 10);
		v /= 10;
	} while (v);
	String s;
	if (s.resize(n + 1) != OK)
		return s; // reported by the allocator
	CharType *w = s.ptr();
	for (int i = 0; i < n; i++)
		w[i] = CharType(buf[n - 1 - i]);
	w[n] = 0;
	return s;
}

bool NodeChildren::split_serial_name(const String &p_name, const String &p_sep, String *r_base, Serial *r_number) {
	const int len = p_name.length();
	int start = len;
	while (start > 0 && p_name[start - 1] >= '0' && p_name[start - 1] <= '9')
		start--;
	if (start == len || start < p_sep.length() || p_name.substr(start - p_sep.length(), p_sep.length()) != p_sep)
		return false;
	int first = start;
	while (first < len - 1 && p_name[first] == '0')
		first++;
	*r_number = Serial();
	for (int i = first; i < len; i++) {
		const uint64_t digit = uint64_t(p_name[i] - '0');
		if (r_number->value > (UINT64_MAX - digit) / 10) {
			r_number->value = 0;
			r_number->digits = p_name.substr(first, len - first);
			break;
		}
		r_number->value = r_number->value * 10 + digit;
	}
	*r_base = p_name.substr(0, start - p_sep.length());
	return true;
}

NodeChildren::Serial NodeChildren::serial_taken_below(const String &p_base, const String &p_sep) const {
	if (!_has_table() || !_serial_hints() || _serial_hints()->sep != p_sep)
		return Serial(2);
	const Serial *below = _serial_hints()->taken_below.getptr(p_base);
	return below ? *below : Serial(2);
}

void NodeChildren::set_serial_taken_below(const String &p_base, const String &p_sep, const Serial &p_below) {
	if (!_has_table())
		return;
	SerialHints *&hints = _serial_hints();
	if (!hints)
		hints = memnew(SerialHints);
	if (hints->sep != p_sep) {
		// Numbers known with another separator name other children.
		hints->taken_below.clear();
		hints->sep = p_sep;
	}
	hints->taken_below.set(p_base, p_below);
}
