/* Dictionary: the counted record and its table. The table is a chained hash
 * table of 2^power buckets (power 3 or more while it holds entries, no
 * buckets while empty) that grows and shrinks as HashMap does. Its key order
 * is the logical one: buckets in index order, each chain from its logical
 * head, new keys at that head. A detach reverses every chain; the table keeps
 * that as a flag, `reversed`, under which each chain is read from its
 * physical tail, so a record with one holder detaches in constant time and a
 * dictionary built key by key stays linear. The chains are linked both ways
 * and each bucket keeps its chain's physical tail, so a chain is walked,
 * added to at its logical head and unlinked from in either direction one
 * step at a time. Entries come from blocks the table owns, and a larger
 * table finds keys through an index of its own; neither changes the order. */
#include "core/dictionary.h"

#include "core/array.h"
#include "core/container_walk.h"
#include "core/hashfuncs.h"
#include "core/io/json.h"
#include "core/nested_release.h"
#include "core/variant.h"

namespace {

struct DictEntry {
	uint32_t hash;
	DictEntry *next; // the chain, physically; the free list once the entry is erased
	DictEntry *prev; // the chain the other way
	Variant key;
	Variant value;

	DictEntry(uint32_t p_hash, const Variant &p_key)
	    : hash(p_hash), next(nullptr), prev(nullptr), key(p_key) {}
	DictEntry(uint32_t p_hash, Variant &&p_key)
	    : hash(p_hash), next(nullptr), prev(nullptr), key(std::move(p_key)) {}
	DictEntry(const DictEntry &p_from)
	    : hash(p_from.hash), next(nullptr), prev(nullptr), key(p_from.key), value(p_from.value) {}
};

/* A block of entries. A table hands out its entries from blocks of its own
 * (each twice the last, up to a bound) and keeps erased ones for reuse, so a
 * dictionary costs a few allocations instead of one per key and is freed in
 * as many. */
struct EntryChunk {
	EntryChunk *next;
	uint32_t capacity;
	uint32_t used;

	_FORCE_INLINE_ DictEntry *entries() { return reinterpret_cast<DictEntry *>(this + 1); }
};
static_assert(sizeof(EntryChunk) % alignof(DictEntry) == 0, "entries follow the chunk header aligned");

/* The look-up index of a larger table: open addressing over the entries by a
 * well-spread form of their hash (an integer key's hash is the integer, which
 * lays consecutive keys into one chain after another). It orders nothing:
 * the bucket chains alone give the key order. */
struct IndexSlot {
	uint32_t hash;
	DictEntry *entry; // null: free
};

/* What the in-line search gives for a key type it leaves to the general one. */
static DictEntry *const UNSURE = reinterpret_cast<DictEntry *>(uintptr_t(1));

/* String::hash, in line. */
static _FORCE_INLINE_ uint32_t _text_hash(const String &p_text) {
	return hash_djb2_codes<uint32_t>(p_text.ptr(), p_text.length());
}

/* String equality, in line: one buffer (the common case of a key copied from
 * the one stored), then by length, then code by code (a loop that keeps the
 * look-up within the registers a call may clobber). */
static _FORCE_INLINE_ bool _same_text(const String &p_a, const String &p_b) {
	const CharType *a = p_a.ptr();
	const CharType *b = p_b.ptr();
	if (a == b)
		return true; // one buffer, or both empty without one
	int len = p_a.length();
	if (len != p_b.length())
		return false;
	for (int i = 0; i < len; i++) {
		if (a[i] != b[i])
			return false;
	}
	return true;
}

class DictTable {
	enum {
		MIN_POWER = 3,
		RATIO = 8,
		FIRST_CHUNK = 4,
		MAX_CHUNK = 1024,
		INDEX_FROM = 16, // entries; below half of it the index goes again
		INDEX_RESERVE_MOST = 1 << 16, // entries an index is made for ahead of them
	};

	DictEntry **buckets = nullptr;
	DictEntry *small_buckets[2 << MIN_POWER]; // the heads and tails while there are no more buckets than these
	uint8_t power = 0;
	int count = 0;
	bool reversed = false;

	EntryChunk *chunks = nullptr; // the newest first
	DictEntry *free_entries = nullptr;

	IndexSlot *index = nullptr;
	uint32_t index_mask = 0;

	_FORCE_INLINE_ uint32_t _mask() const { return (1u << power) - 1; }

	/* The bucket block holds the chains' heads, then their physical tails. */
	_FORCE_INLINE_ DictEntry **_tails() const { return buckets + (1u << power); }

	/* Every bit of the hash reaches the slot's bits: the hashes of whole
	 * numbers stored as reals (grid coordinates in vectors) differ in their
	 * high bits alone, which one multiply leaves out of a slot's high bits. */
	static _FORCE_INLINE_ uint32_t _spread(uint32_t p_hash) {
		p_hash ^= p_hash >> 16;
		p_hash *= 0x9e3779b1u;
		return p_hash ^ (p_hash >> 16);
	}

	/* Empty buckets, heads and tails: the table's own for the smallest
	 * size, else a block. */
	DictEntry **_alloc_buckets(int p_power) {
		uint32_t size = 2u << p_power;
		DictEntry **t = p_power == MIN_POWER ? small_buckets : memnew_arr_template<DictEntry *>(size, "");
		if (t) {
			for (uint32_t i = 0; i < size; i++)
				t[i] = nullptr;
		}
		return t;
	}

	void _free_buckets(DictEntry **p_buckets) {
		if (p_buckets && p_buckets != small_buckets)
			memdelete_arr(p_buckets);
	}

	/* Entries. */

	DictEntry *_entry_block() {
		if (free_entries) {
			DictEntry *e = free_entries;
			free_entries = e->next;
			return e;
		}
		if (!chunks || chunks->used == chunks->capacity) {
			uint32_t capacity = chunks ? MIN(chunks->capacity * 2, (uint32_t)MAX_CHUNK) : (uint32_t)FIRST_CHUNK;
			EntryChunk *chunk = (EntryChunk *)Memory::alloc_static(sizeof(EntryChunk) + sizeof(DictEntry) * capacity, "");
			if (!chunk)
				return nullptr; // reported by the pool
			chunk->next = chunks;
			chunk->capacity = capacity;
			chunk->used = 0;
			chunks = chunk;
		}
		return &chunks->entries()[chunks->used++];
	}

	template <class K>
	DictEntry *_new_entry(uint32_t p_hash, K &&p_key) {
		DictEntry *block = _entry_block();
		if (!block)
			return nullptr;
		return memnew_placement(block, DictEntry(p_hash, std::forward<K>(p_key)));
	}

	DictEntry *_copy_entry(const DictEntry &p_from) {
		DictEntry *block = _entry_block();
		if (!block)
			return nullptr;
		return memnew_placement(block, DictEntry(p_from));
	}

	void _free_entry(DictEntry *p_entry) {
		p_entry->~DictEntry();
		p_entry->next = free_entries;
		free_entries = p_entry;
	}

	/* The table without entries: buckets, blocks and index all go. */
	void _free_all() {
		_free_buckets(buckets);
		buckets = nullptr;
		power = 0;
		count = 0;
		reversed = false;
		while (chunks) {
			EntryChunk *next = chunks->next;
			Memory::free_static(chunks);
			chunks = next;
		}
		free_entries = nullptr;
		_drop_index();
	}

	/* Index. */

	void _drop_index() {
		if (index)
			memdelete_arr(index);
		index = nullptr;
		index_mask = 0;
	}

	void _index_put(DictEntry *p_entry) {
		uint32_t i = _spread(p_entry->hash) & index_mask;
		while (index[i].entry)
			i = (i + 1) & index_mask;
		index[i].hash = p_entry->hash;
		index[i].entry = p_entry;
	}

	/* Builds the index for count entries from the chains, or drops it when
	 * the table is small; without memory the chains alone serve. */
	void _rebuild_index() {
		_drop_index();
		if (count >= INDEX_FROM)
			_index_all(next_power_of_2((uint32_t)count * 4));
	}

	/* An index of p_capacity slots over every entry; without memory, none. */
	void _index_all(uint32_t p_capacity) {
		if (!_make_index(p_capacity) || !buckets)
			return;
		uint32_t size = 1u << power;
		for (uint32_t b = 0; b < size; b++) {
			for (DictEntry *e = buckets[b]; e; e = e->next)
				_index_put(e);
		}
	}

	/* An empty index of p_capacity slots (a power of two); false without memory. */
	bool _make_index(uint32_t p_capacity) {
		_drop_index();
		index = memnew_arr_template<IndexSlot>(p_capacity, "");
		if (!index)
			return false;
		index_mask = p_capacity - 1;
		for (uint32_t i = 0; i < p_capacity; i++)
			index[i].entry = nullptr;
		return true;
	}

	/* After an insert: keep the index between a quarter and half full.
	 * p_slot is the free slot the search for the new key ended at, its place
	 * when the index stays. */
	void _fit_index_after_insert(DictEntry *p_entry, uint32_t p_slot) {
		if (!index) {
			if (count >= INDEX_FROM)
				_rebuild_index();
			return;
		}
		if ((uint32_t)count * 2 > index_mask + 1) {
			_rebuild_index();
			return;
		}
		index[p_slot].hash = p_entry->hash;
		index[p_slot].entry = p_entry;
	}

	/* p_hole: the slot of the entry that goes. */
	void _index_remove(uint32_t p_hole) {
		uint32_t hole = p_hole;
		// Linear probing without tombstones: later slots move back over the
		// hole unless their home lies between.
		for (uint32_t i = (hole + 1) & index_mask; index[i].entry; i = (i + 1) & index_mask) {
			uint32_t home = _spread(index[i].hash) & index_mask;
			bool stays = (hole <= i) ? (hole < home && home <= i) : (hole < home || home <= i);
			if (stays)
				continue;
			index[hole] = index[i];
			hole = i;
		}
		index[hole].entry = nullptr;
	}

	/* Grows or shrinks the table to fit count. The old buckets are emptied
	 * in index order, each chain from its logical head, each entry going to
	 * the head of its new bucket; the new chains are stored unreversed. */
	void _check_size() {
		int new_power = hash_table_fit_power((uint64_t)count, power, MIN_POWER, RATIO);
		if (new_power == power)
			return;

		DictEntry **new_buckets = _alloc_buckets(new_power);
		if (!new_buckets) {
			ERR_PRINT("Out of Memory");
			return;
		}

		uint32_t old_size = 1u << power;
		uint32_t new_mask = (1u << new_power) - 1;
		DictEntry **tails = _tails();
		DictEntry **new_tails = new_buckets + (1u << new_power);
		for (uint32_t i = 0; i < old_size; i++) {
			DictEntry *e = reversed ? tails[i] : buckets[i];
			while (e) {
				DictEntry *next = reversed ? e->prev : e->next;
				uint32_t idx = e->hash & new_mask;
				DictEntry *head = new_buckets[idx];
				if (head)
					head->prev = e;
				else
					new_tails[idx] = e;
				e->next = head;
				e->prev = nullptr;
				new_buckets[idx] = e;
				e = next;
			}
		}

		_free_buckets(buckets);
		buckets = new_buckets;
		power = (uint8_t)new_power;
		reversed = false;
	}

	/* The logical first entry of a bucket. */
	_FORCE_INLINE_ DictEntry *_first_of(uint32_t p_bucket) const {
		return reversed ? _tails()[p_bucket] : buckets[p_bucket];
	}

	DictEntry *_first_from(uint32_t p_bucket) const {
		uint32_t size = 1u << power;
		for (uint32_t i = p_bucket; i < size; i++) {
			if (buckets[i])
				return _first_of(i);
		}
		return nullptr;
	}

	/* The search for a key of hash p_hash that p_same accepts. With an
	 * index, r_slot is where the search ended: the slot of the entry found,
	 * or the free slot a new entry of that hash takes. */
	template <class S>
	_FORCE_INLINE_ DictEntry *_search(uint32_t p_hash, S p_same, uint32_t &r_slot) const {
		if (index) {
			uint32_t i = _spread(p_hash) & index_mask;
			for (; index[i].entry; i = (i + 1) & index_mask) {
				if (index[i].hash == p_hash && p_same(index[i].entry->key)) {
					r_slot = i;
					return index[i].entry;
				}
			}
			r_slot = i;
			return nullptr;
		}
		for (DictEntry *e = buckets[p_hash & _mask()]; e; e = e->next) {
			if (e->hash == p_hash && p_same(e->key))
				return e;
		}
		return nullptr;
	}

	/* The search in line for the key types most tables are keyed by, with
	 * the hash and the equality Variant gives them: type-strict (an integer
	 * never finds a real), reals by their double value (a NaN finds nothing,
	 * -0.0 finds 0.0, both hashing as the float they round to). Any other
	 * type gives UNSURE and r_hash unset. */
	/* An integer key: its hash is the integer. */
	_FORCE_INLINE_ DictEntry *_find_int(int32_t p_value, uint32_t &r_hash, uint32_t &r_slot) const {
		r_hash = (uint32_t)p_value;
		auto same = [p_value](const Variant &p_k) { return p_k.get_type() == Variant::INT && p_k.get_int_payload() == p_value; };
		return _search(r_hash, same, r_slot);
	}

	_FORCE_INLINE_ DictEntry *_find_quick(const Variant &p_key, uint32_t &r_hash, uint32_t &r_slot) const {
		switch (p_key.get_type()) {
			case Variant::INT:
				return _find_int(p_key.get_int_payload(), r_hash, r_slot);
			case Variant::REAL: {
				double v = p_key.get_real_payload();
				r_hash = hash_float_bits((float)v);
				auto same = [v](const Variant &p_k) { return p_k.get_type() == Variant::REAL && p_k.get_real_payload() == v; };
				return _search(r_hash, same, r_slot);
			}
			case Variant::STRING: {
				const String &s = p_key.get_string_payload();
				r_hash = _text_hash(s);
				auto same = [&s](const Variant &p_k) { return p_k.get_type() == Variant::STRING && _same_text(p_k.get_string_payload(), s); };
				return _search(r_hash, same, r_slot);
			}
			default:
				return UNSURE;
		}
	}

	/* Every other key type: its own hash and equality, out of line. */
	_NO_INLINE_ DictEntry *_find_general(const Variant &p_key, uint32_t &r_hash, uint32_t &r_slot) const {
		r_hash = p_key.hash();
		auto same = [&p_key](const Variant &p_k) { return p_k == p_key; };
		return _search(r_hash, same, r_slot);
	}

	/* The same for a reader, which needs neither: no frame in its caller. */
	_NO_INLINE_ DictEntry *_find_general(const Variant &p_key) const {
		uint32_t hash, slot;
		return _find_general(p_key, hash, slot);
	}

	_FORCE_INLINE_ DictEntry *_find(const Variant &p_key, uint32_t &r_hash, uint32_t &r_slot) const {
		DictEntry *e = _find_quick(p_key, r_hash, r_slot);
		if (likely(e != UNSURE))
			return e;
		return _find_general(p_key, r_hash, r_slot);
	}

public:
	_FORCE_INLINE_ int size() const { return count; }

	/* Integer keys, the most common kind, search in line with the few
	 * registers their probe needs; every other kind searches out of line,
	 * so that the text hash's registers are saved only on its own path. */
	_FORCE_INLINE_ DictEntry *find(const Variant &p_key) const {
		if (!buckets)
			return nullptr;
		if (likely(p_key.get_type() == Variant::INT)) {
			uint32_t hash, slot;
			return _find_int(p_key.get_int_payload(), hash, slot);
		}
		return _find_other(p_key);
	}

	_NO_INLINE_ DictEntry *_find_other(const Variant &p_key) const {
		uint32_t hash, slot;
		DictEntry *e = _find_quick(p_key, hash, slot);
		if (likely(e != UNSURE))
			return e;
		return _find_general(p_key);
	}

	/* The entry of the key, inserted with NIL at its chain's logical head
	 * when absent; null only when memory ran out. */
	template <class K>
	_FORCE_INLINE_ DictEntry *find_or_insert(K &&p_key) {
		if (likely(buckets) && p_key.get_type() == Variant::INT) {
			// One search: a new key goes in where it ended.
			uint32_t hash, slot = 0;
			if (DictEntry *found = _find_int(p_key.get_int_payload(), hash, slot))
				return found;
			return _insert(std::forward<K>(p_key), hash, slot);
		}
		return _find_or_insert_other(std::forward<K>(p_key));
	}

	template <class K>
	_NO_INLINE_ DictEntry *_find_or_insert_other(K &&p_key) {
		// One search: a new key goes in where it ended.
		uint32_t hash, slot = 0;
		if (likely(buckets)) {
			if (DictEntry *found = _find(p_key, hash, slot))
				return found;
			return _insert(std::forward<K>(p_key), hash, slot);
		}
		buckets = _alloc_buckets(MIN_POWER);
		if (!buckets)
			return nullptr;
		power = MIN_POWER;
		count = 0;
		_find(p_key, hash, slot); // for the hash and, with an index made ahead, the slot
		return _insert(std::forward<K>(p_key), hash, slot);
	}

	/* A key the search did not find, of hash p_hash, into its chain's
	 * logical head and the index slot p_slot the search ended at. */
	template <class K>
	_NO_INLINE_ DictEntry *_insert(K &&p_key, uint32_t p_hash, uint32_t p_slot) {
		uint32_t hash = p_hash, slot = p_slot;
		DictEntry *e = _new_entry(hash, std::forward<K>(p_key));
		if (!e)
			return nullptr; // reported by the allocation
		uint32_t bucket = hash & _mask();
		DictEntry **head = &buckets[bucket];
		DictEntry **tail = &_tails()[bucket];
		if (reversed) {
			// The logical head of a chain read backwards: its physical tail.
			e->prev = *tail;
			if (*tail)
				(*tail)->next = e;
			else
				*head = e;
			*tail = e;
		} else {
			e->next = *head;
			if (*head)
				(*head)->prev = e;
			else
				*tail = e;
			*head = e;
		}
		count++;
		_check_size();
		_fit_index_after_insert(e, slot);
		return e;
	}

	void erase(const Variant &p_key) {
		if (!buckets)
			return;
		uint32_t hash, slot = 0;
		DictEntry *e = _find(p_key, hash, slot);
		if (!e)
			return;
		uint32_t bucket = hash & _mask();
		if (e->prev)
			e->prev->next = e->next;
		else
			buckets[bucket] = e->next;
		if (e->next)
			e->next->prev = e->prev;
		else
			_tails()[bucket] = e->prev;
		if (index)
			_index_remove(slot);
		_free_entry(e);
		count--;
		if (count == 0) {
			_free_all();
			return;
		}
		_check_size();
		if (index && (count < INDEX_FROM / 2 || (uint32_t)count * 8 < index_mask + 1))
			_rebuild_index();
	}

	void clear() {
		if (!buckets) {
			_drop_index(); // an index made ahead of any entry
			return;
		}
		uint32_t size = 1u << power;
		for (uint32_t i = 0; i < size; i++) {
			for (DictEntry *e = buckets[i]; e;) {
				DictEntry *next = e->next;
				e->~DictEntry();
				e = next;
			}
		}
		_free_all();
	}

	/* What a detach does to the key order, without copying. */
	void reverse_chains() { reversed = !reversed; }

	/* A detached copy: the same buckets, every chain reversed. */
	void copy_reversed_from(const DictTable &p_from) {
		if (!p_from.buckets)
			return;
		buckets = _alloc_buckets(p_from.power);
		if (!buckets)
			return; // reported by the allocation
		power = p_from.power;
		count = 0;
		uint32_t size = 1u << power;
		DictEntry **tails = _tails();
		for (uint32_t i = 0; i < size; i++) {
			DictEntry **link = &buckets[i];
			for (const DictEntry *src = p_from.buckets[i]; src; src = src->next) {
				DictEntry *e = _copy_entry(*src);
				if (!e)
					break; // reported by the allocation; the copy keeps what it got
				e->prev = tails[i];
				*link = e;
				link = &e->next;
				tails[i] = e;
				count++;
			}
		}
		reversed = !p_from.reversed;
		if (count == 0)
			_free_all();
		else
			_rebuild_index();
	}

	DictEntry *first() const { return buckets ? _first_from(0) : nullptr; }

	/* A key that equals nothing (a NaN, or a vector holding one) is never
	 * found by a search: the entry holding p_key itself, or else the last
	 * entry in key order of its type and hash that equals nothing either,
	 * stands for it. The last, so that a walk moving on from copies of such
	 * keys always ends. */
	DictEntry *find_unequal(const Variant *p_key) const {
		if (!buckets)
			return nullptr;
		uint32_t hash, slot;
		_find(*p_key, hash, slot);
		DictEntry *found = nullptr;
		for (DictEntry *e = first(); e; e = next(e)) {
			if (&e->key == p_key)
				return e;
			if (e->hash == hash && e->key.get_type() == p_key->get_type() && !(e->key == e->key))
				found = e;
		}
		return found;
	}

	DictEntry *next(const DictEntry *p_entry) const {
		if (DictEntry *e = reversed ? p_entry->prev : p_entry->next)
			return e;
		return _first_from((p_entry->hash & _mask()) + 1);
	}

	/* Room in the look-up index for p_count entries, made ahead of a run
	 * of inserts into a table without entries (the count already checked
	 * against the input it comes from); nothing else changes. A table that
	 * holds entries grows its index as they come. */
	void reserve_index(uint32_t p_count) {
		p_count = MIN(p_count, (uint32_t)INDEX_RESERVE_MOST);
		if (count > 0 || p_count < INDEX_FROM)
			return;
		uint32_t capacity = next_power_of_2(p_count * 2); // half full once they are in
		if (index && index_mask + 1 >= capacity)
			return;
		_index_all(capacity); // without memory the index comes with the entries
	}

	/* Hands out the next entries in key order from r_cursor, at most
	 * Dictionary::_WALK_BATCH of them (key and value pointers in turn, in
	 * r_out); 0 when the walk is over. Each chain is read from its logical
	 * head: its physical head, or its tail backwards. */
	int fill_batch(Dictionary::_WalkCursor &r_cursor, const Variant **r_out) const {
		if (!buckets)
			return 0;
		if (reversed)
			return _fill_batch<true>(r_cursor, r_out);
		return _fill_batch<false>(r_cursor, r_out);
	}

	template <bool R>
	_FORCE_INLINE_ int _fill_batch(Dictionary::_WalkCursor &r_cursor, const Variant **r_out) const {
		const uint32_t size = 1u << power;
		DictEntry *const *firsts = R ? _tails() : buckets;
		uint32_t bucket = r_cursor.bucket;
		if (bucket >= size)
			return 0;
		// A walk stopped inside the table always keeps the entry it stopped at.
		const DictEntry *e = r_cursor.at ? static_cast<const DictEntry *>(r_cursor.at) : firsts[bucket];
		int n = 0;
		while (true) {
			while (!e) {
				if (++bucket >= size) {
					r_cursor.bucket = size;
					r_cursor.at = nullptr;
					return n;
				}
				e = firsts[bucket];
			}
			if (n == Dictionary::_WALK_BATCH)
				break;
			r_out[2 * n] = &e->key;
			r_out[2 * n + 1] = &e->value;
			n++;
			e = R ? e->prev : e->next;
		}
		r_cursor.bucket = bucket;
		r_cursor.at = e;
		return n;
	}

	DictTable() {}
	DictTable(const DictTable &) = delete;
	void operator=(const DictTable &) = delete;
	~DictTable() { clear(); }
};

} // namespace

struct Dictionary::DictionaryPrivate {
	SafeRefCount refcount;
	DictTable table;
	bool shared = false;
};

void Dictionary::_copy_on_write() {
	if (_p->shared)
		return;
	if (_p->refcount.get() == 1) {
		// No other handle can see the record: the detach is only its effect
		// on the key order.
		_p->table.reverse_chains();
		return;
	}
	DictionaryPrivate *p = memnew(DictionaryPrivate);
	ERR_FAIL_COND(!p);
	p->shared = _p->shared;
	p->refcount.init();
	p->table.copy_reversed_from(_p->table);
	_unref();
	_p = p;
}

void Dictionary::_ref(const Dictionary &p_from) {
	DictionaryPrivate *p = p_from._p;
	if (!p->refcount.ref())
		return; // its last holder is destroying it
	if (p == _p) {
		_p->refcount.unref();
		return;
	}
	if (_p)
		_unref();
	_p = p;
}

void Dictionary::_unref() {
	ERR_FAIL_COND(!_p);
	if (_p->refcount.unref()) {
		// A value may hold the next dictionary of a chain: the free is a
		// nested one (core/nested_release.h).
		if (_p->table.size() == 0)
			memdelete(_p); // frees nothing else
		else
			NestedRelease::release(_p, &_free_record);
	}
	_p = nullptr;
}

void Dictionary::_free_record(void *p_record) {
	memdelete(static_cast<DictionaryPrivate *>(p_record));
}

int Dictionary::size() const {
	return _p->table.size();
}

bool Dictionary::empty() const {
	return _p->table.size() == 0;
}

bool Dictionary::is_shared() const {
	return _p->shared;
}

bool Dictionary::_is_held_once() const {
	return _p->refcount.get() <= 1;
}

void Dictionary::clear() {
	if (!_p->shared && _p->refcount.get() > 1) {
		// A copy that would be emptied at once: a new empty record is the same.
		DictionaryPrivate *p = memnew(DictionaryPrivate);
		ERR_FAIL_COND(!p);
		p->refcount.init();
		_unref();
		_p = p;
		return;
	}
	_copy_on_write();
	_p->table.clear();
}

bool Dictionary::has(const Variant &p_key) const {
	return _p->table.find(p_key) != nullptr;
}

bool Dictionary::has_all(const Array &p_keys) const {
	for (int i = 0; i < p_keys.size(); i++) {
		if (!has(p_keys[i]))
			return false;
	}
	return true;
}

Variant *Dictionary::getptr(const Variant &p_key) {
	_copy_on_write();
	DictEntry *e = _p->table.find(p_key);
	return e ? &e->value : nullptr;
}

const Variant *Dictionary::getptr(const Variant &p_key) const {
	DictEntry *e = _p->table.find(p_key);
	return e ? &e->value : nullptr;
}

Variant Dictionary::get_valid(const Variant &p_key) const {
	const Variant *v = getptr(p_key);
	return v ? *v : Variant();
}

Variant &Dictionary::operator[](const Variant &p_key) {
	_copy_on_write();
	DictEntry *e = _p->table.find_or_insert(p_key);
	if (unlikely(!e))
		return _scratch_element<Variant>(); // out of memory, already reported
	return e->value;
}

Variant &Dictionary::operator[](Variant &&p_key) {
	_copy_on_write();
	DictEntry *e = _p->table.find_or_insert(std::move(p_key));
	if (unlikely(!e))
		return _scratch_element<Variant>(); // out of memory, already reported
	return e->value;
}

const Variant &Dictionary::operator[](const Variant &p_key) const {
	const Variant *v = getptr(p_key);
	return v ? *v : _nil_element<Variant>();
}

void Dictionary::erase(const Variant &p_key) {
	_copy_on_write();
	_p->table.erase(p_key);
}

uint32_t Dictionary::hash() const {
	uint32_t h = hash_djb2_one_32(Variant::DICTIONARY);
	_VariantRecursionGuard guard;
	if (!guard.ok)
		return h;
	ContainerWalk walk;
	const void *identity = nullptr;
	if (walk.keeping() && !_is_held_once()) {
		identity = _p;
		if (const uint32_t *known = walk.known_hash(identity))
			return *known;
	}
	for_each([&h](const Variant &p_key, const Variant &p_value) {
		h = hash_djb2_one_32(p_key.hash(), h);
		h = hash_djb2_one_32(p_value.hash(), h);
		return true;
	});
	if (identity)
		walk.keep_hash(identity, h);
	return h;
}

void Dictionary::operator=(const Dictionary &p_dictionary) {
	_ref(p_dictionary);
}

void Dictionary::get_key_list(List<Variant> *p_keys) const {
	for_each([p_keys](const Variant &p_key, const Variant &) {
		p_keys->push_back(p_key);
		return true;
	});
}

Array Dictionary::keys() const {
	Array keys;
	if (keys.resize(size()) != OK)
		return keys; // reported by the resize: empty, not filled through failed stores
	int i = 0;
	for_each([&keys, &i](const Variant &p_key, const Variant &) {
		keys[i++] = p_key;
		return true;
	});
	return keys;
}

Array Dictionary::values() const {
	Array values;
	if (values.resize(size()) != OK)
		return values; // reported by the resize: empty, not filled through failed stores
	int i = 0;
	for_each([&values, &i](const Variant &, const Variant &p_value) {
		values[i++] = p_value;
		return true;
	});
	return values;
}

void Dictionary::_reserve(int p_count) {
	// Only a record no other handle sees: the index is written, and nothing
	// is detached (a detach would show in the key order).
	if (p_count > 0 && _p->refcount.get() == 1)
		_p->table.reserve_index((uint32_t)p_count);
}

int Dictionary::_walk_batch(_WalkCursor &r_cursor, const Variant **r_out) const {
	return _p->table.fill_batch(r_cursor, r_out);
}

const Variant *Dictionary::next(const Variant *p_key) const {
	if (!p_key) {
		DictEntry *e = _p->table.first();
		return e ? &e->key : nullptr;
	}
	if (_p->table.size() == 0)
		return nullptr;
	DictEntry *e = _p->table.find(*p_key);
	if (!e && !(*p_key == *p_key))
		e = _p->table.find_unequal(p_key);
	ERR_FAIL_COND_V(!e, NULL);
	DictEntry *n = _p->table.next(e);
	return n ? &n->key : nullptr;
}

Dictionary Dictionary::copy() const {
	Dictionary copy(_p->shared);
	// Through the writable access, key by key: the copy's order follows
	// from those writes and need not match this one's.
	for_each([&copy](const Variant &p_key, const Variant &p_value) {
		copy[p_key] = p_value;
		return true;
	});
	return copy;
}

Error Dictionary::parse_json(const String &p_json) {
	if (p_json.empty())
		return OK;
	String err_str;
	int err_line = 0;
	Error err = JSON::parse(p_json, *this, err_str, err_line);
	if (err != OK)
		ERR_PRINTS("Can't parse the JSON text at line " + itos(err_line + 1) + ": " + err_str);
	ERR_FAIL_COND_V(err!=OK, err);
	return OK;
}

String Dictionary::to_json() const {
	return JSON::print(*this);
}

Dictionary::Dictionary(const Dictionary &p_from) {
	_ref(p_from);
}

Dictionary::Dictionary(bool p_shared) {
	_p = memnew(DictionaryPrivate);
	_p->refcount.init();
	_p->shared = p_shared;
}

Dictionary::~Dictionary() {
	if (_p)
		_unref();
}
