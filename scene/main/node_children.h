/* A node's children in their order, kept for Node: one block with room at
 * its front, so that taking a child out moves only the children on its
 * shorter side (a parent freeing its children first to last moves none),
 * and, from NAME_INDEX_FROM children on, a table of the children by name, so
 * that a look-up by name costs the same among many siblings as among few.
 * Names are unique among siblings, but a scene file may give two children
 * one name; a look-up of such a name takes the first in order, as a scan
 * would. The node holds one pointer, as it would for a Vector, and a block
 * without a table has the size a Vector's would: the counts live at its
 * head, and the block exists while there are children. */
#ifndef NODE_CHILDREN_H
#define NODE_CHILDREN_H

#include "core/error_list.h"
#include "core/error_macros.h"
#include "core/string_db.h"
#include "core/ustring.h"

class Node;

class NodeChildren {
public:
	/* Below this many children a look-up scans them, which costs less than
	 * the table would; the table goes again below half as many. */
	enum {
		NAME_INDEX_FROM = 32,
	};

private:
	/* The table holds each child with the hash of its name, by open
	 * addressing: the child's own name is the key, so nothing is copied or
	 * allocated a child. */
	struct Slot {
		Node *child; // null: free
		uint32_t hash;
	};

	/* The head of the block: then come the slots for the children, then,
	 * while there is one, the table. */
	struct Block {
		int count;
		int room_before; // free slots before the first child
		int capacity;
		uint32_t slot_mask; // the table's size - 1; 0 without a table
	};
	static_assert(sizeof(Block) == 16, "a block without a table has a Vector's size (node_children.cpp)");

	Block *block = nullptr;

	/* Behind the table, while there is one: the numbers of the human-readable
	 * names taken (see serial_taken_below), or null. */
	struct SerialHints;
	SerialHints *&_serial_hints() const;
	void _drop_serial_hints();
	void _forget_serial(const StringName &p_name);

	_FORCE_INLINE_ Node **_items() const { return reinterpret_cast<Node **>(block + 1) + block->room_before; }
	_FORCE_INLINE_ Slot *_slots() const { return reinterpret_cast<Slot *>(reinterpret_cast<Node **>(block + 1) + block->capacity); }
	_FORCE_INLINE_ bool _has_table() const { return block && block->slot_mask; }
	Error _reblock(int p_capacity, uint32_t p_table_size);
	void _build_table();
	uint32_t _home(uint32_t p_hash) const;
	void _index(Node *p_child);
	void _unindex(Node *p_child, uint32_t p_hash);
	Node *_scan(const StringName &p_name, const Node *p_except) const;

public:
	_FORCE_INLINE_ int size() const { return block ? block->count : 0; }
	_FORCE_INLINE_ bool empty() const { return !block; }
	_FORCE_INLINE_ Node *const *ptr() const { return block ? _items() : nullptr; }
	_FORCE_INLINE_ Node *operator[](int p_index) const {
		ERR_FAIL_INDEX_V(p_index, size(), nullptr);
		return _items()[p_index];
	}

	/* Adds p_child last, under the name it has now. */
	Error push_back(Node *p_child);
	/* Takes out the child at p_index; true when the children before it moved
	 * (they were fewer), false when those after it did. */
	bool remove(int p_index);
	/* Puts the child at p_from at p_to, the children between moving up or
	 * down one place. */
	void move(int p_from, int p_to);
	void clear();

	/* The first child named p_name, or null. */
	Node *find(const StringName &p_name) const;
	/* Whether a child other than p_except is named p_name. */
	bool has_other(const StringName &p_name, const Node *p_except) const;
	/* p_child, one of these, was named p_old and has another name now. */
	void renamed(Node *p_child, const StringName &p_old);

	/* The number a human-readable name ends in, of any length: its value
	 * while it fits 64 bits, its digits (without leading zeros) past that,
	 * so that no two numbers are one and counting never stops. */
	struct Serial {
		uint64_t value = 0; // while digits is empty
		String digits;

		Serial() {}
		explicit Serial(uint64_t p_value)
		    : value(p_value) {}
		bool is_zero() const { return digits.empty() && value == 0; }
		bool operator<(const Serial &p_other) const;
		bool operator==(const Serial &p_other) const { return value == p_other.value && digits == p_other.digits; }
		Serial next() const;
		String text() const;
	};

	/* A human-readable name is a base, the separator and a number: p_name's
	 * base and number, when it ends in digits after p_sep; false and nothing
	 * set otherwise. */
	static bool split_serial_name(const String &p_name, const String &p_sep, String *r_base, Serial *r_number);
	/* Names p_base, p_sep and a number, from 2 up, that a parent gives
	 * clashing children: every one of them below the answer is taken (2 when
	 * nothing is known), so that naming many children alike does not try
	 * each taken number again. Known only among enough children to have the
	 * table; a child going lowers it. */
	Serial serial_taken_below(const String &p_base, const String &p_sep) const;
	void set_serial_taken_below(const String &p_base, const String &p_sep, const Serial &p_below);

	NodeChildren() {}
	~NodeChildren() { clear(); }
	NodeChildren(const NodeChildren &) = delete;
	void operator=(const NodeChildren &) = delete;
};

#endif // NODE_CHILDREN_H
