/* HashMap: an unordered map over a power-of-two table of singly linked chains.
 * Every entry keeps its key's hash and sits in the chain of bucket
 * hash & (2^table_power - 1); new entries go to the head of their chain. The
 * table holds 2^MIN_POWER buckets or more while entries exist and none at all
 * while the map is empty. Entries never move, so pointers to keys and values
 * stay valid until that entry is erased; iteration follows the bucket chains
 * and changes whenever the table is resized. Larger tables also keep finer
 * lookup chains beside the bucket chains, which order nothing. */
#ifndef HASH_MAP_H
#define HASH_MAP_H

#include "core/error_macros.h"
#include "core/hashfuncs.h"
#include "core/list.h"
#include "core/os/memory.h"
#include "core/path_db.h"
#include "core/string_db.h"
#include "core/ustring.h"

/* The default hasher (the name is kept as the engine has always spelled it).
 * Integers hash to their own value, texts by djb2, paths by their text form. */
struct HashMapHahserDefault {
	static _FORCE_INLINE_ uint32_t hash(const String &p_string) { return p_string.hash(); }
	static _FORCE_INLINE_ uint32_t hash(const NodePath &p_path) { return String(p_path).hash(); }
	/* The hash of the name's text, read from its entry instead of the text
	 * (the empty text hashes to 5381). Maps keyed by names normally use
	 * StringNameHasher. */
	static _FORCE_INLINE_ uint32_t hash(const StringName &p_name) { return p_name ? p_name.hash() : 5381; }
	static _FORCE_INLINE_ uint32_t hash(uint32_t p_int) { return p_int; }
	static _FORCE_INLINE_ uint32_t hash(int32_t p_int) { return (uint32_t)p_int; }
	static _FORCE_INLINE_ uint32_t hash(wchar_t p_wchar) { return (uint32_t)p_wchar; }
	static _FORCE_INLINE_ uint32_t hash(uint64_t p_int) { return hash_fold_64(p_int); }
	static _FORCE_INLINE_ uint32_t hash(int64_t p_int) { return hash_fold_64((uint64_t)p_int); }
	static _FORCE_INLINE_ uint32_t hash(uint16_t p_int) { return p_int; }
	static _FORCE_INLINE_ uint32_t hash(int16_t p_int) { return (uint32_t)p_int; }
	static _FORCE_INLINE_ uint32_t hash(uint8_t p_int) { return p_int; }
	static _FORCE_INLINE_ uint32_t hash(int8_t p_int) { return (uint32_t)p_int; }
	static _FORCE_INLINE_ uint32_t hash(char p_char) { return (uint32_t)p_char; }
};

typedef HashMapHahserDefault HashMapHasherDefault;

/* Paths by the hash of their interned names, without their text form. */
struct NodePathHasher {
	static _FORCE_INLINE_ uint32_t hash(const NodePath &p_path) { return p_path.hash(); }
};

template <class TKey, class TData, class Hasher = HashMapHahserDefault, uint8_t MIN_POWER = 3, uint8_t RATIO = 8>
class HashMap {
public:
	struct Pair {
		TKey key;
		TData data;

		Pair()
		    : key(), data() {}
		explicit Pair(const TKey &p_key)
		    : key(p_key), data() {}
		Pair(const TKey &p_key, const TData &p_data)
		    : key(p_key), data(p_data) {}
	};

private:
	struct Entry {
		uint32_t hash;
		Entry *next;
		Entry *fine_next; // the lookup chain; see _fine
		Pair pair;

		Entry(uint32_t p_hash, const TKey &p_key)
		    : hash(p_hash), next(nullptr), fine_next(nullptr), pair(p_key) {}
		Entry(const Entry &p_from)
		    : hash(p_from.hash), next(nullptr), fine_next(nullptr), pair(p_from.pair) {}
	};

	/* Past 2^MIN_POWER buckets, the table block also holds 2^FINE_SHIFT
	 * lookup heads per bucket, and every entry is linked a second time into
	 * the lookup chain of the low table_power + FINE_SHIFT bits of its hash.
	 * Lookups walk those chains (under one entry each on average instead of
	 * up to RATIO); the bucket chains alone decide order, so nothing a caller
	 * sees changes. Small maps keep the bucket chains only. */
	enum {
		FINE_SHIFT = 3
	};

	Entry **table = nullptr;
	uint8_t table_power = 0;
	int element_count = 0;

	_FORCE_INLINE_ uint32_t _mask() const { return (1u << table_power) - 1; }

	_FORCE_INLINE_ static bool _has_fine(int p_power) { return p_power > MIN_POWER; }
	_FORCE_INLINE_ Entry **_fine() const { return table + (1u << table_power); }
	_FORCE_INLINE_ uint32_t _fine_mask() const { return (1u << (table_power + FINE_SHIFT)) - 1; }

	/* One block for the bucket heads and, when used, the lookup heads; all null. */
	static Entry **_alloc_table(int p_power) {
		uint32_t size = 1u << p_power;
		if (_has_fine(p_power))
			size += 1u << (p_power + FINE_SHIFT);
		Entry **t = memnew_arr_template<Entry *>(size, "");
		if (t) {
			for (uint32_t i = 0; i < size; i++)
				t[i] = nullptr;
		}
		return t;
	}

	/* Links every entry into the lookup chains of a table just built. */
	void _link_fine() {
		if (!_has_fine(table_power))
			return;
		Entry **fine = _fine();
		uint32_t fine_mask = _fine_mask();
		uint32_t size = 1u << table_power;
		for (uint32_t i = 0; i < size; i++) {
			for (Entry *e = table[i]; e; e = e->next) {
				uint32_t idx = e->hash & fine_mask;
				e->fine_next = fine[idx];
				fine[idx] = e;
			}
		}
	}

	bool make_hash_table() {
		table = _alloc_table(MIN_POWER);
		if (!table)
			return false;
		table_power = MIN_POWER;
		element_count = 0;
		return true;
	}

	void erase_hash_table() {
		memdelete_arr(table);
		table = nullptr;
		table_power = 0;
		element_count = 0;
	}

	void check_hash_table() {
		int new_power = hash_table_fit_power((uint64_t)element_count, table_power, MIN_POWER, RATIO);
		if (new_power == table_power)
			return;

		Entry **new_table = _alloc_table(new_power);
		if (!new_table) {
			ERR_PRINT("Out of Memory");
			return;
		}

		uint32_t old_size = 1u << table_power;
		uint32_t new_mask = (1u << new_power) - 1;
		for (uint32_t i = 0; i < old_size; i++) {
			while (table[i]) {
				Entry *se = table[i];
				table[i] = se->next;
				uint32_t idx = se->hash & new_mask;
				se->next = new_table[idx];
				new_table[idx] = se;
			}
		}

		memdelete_arr(table);
		table = new_table;
		table_power = (uint8_t)new_power;
		_link_fine();
	}

	_FORCE_INLINE_ Entry *get_entry(const TKey &p_key, uint32_t p_hash) const {
		Entry *e;
		if (_has_fine(table_power)) {
			e = _fine()[p_hash & _fine_mask()];
			while (e) {
				if (e->hash == p_hash && e->pair.key == p_key)
					return e;
				e = e->fine_next;
			}
			return nullptr;
		}
		e = table[p_hash & _mask()];
		while (e) {
			if (e->hash == p_hash && e->pair.key == p_key)
				return e;
			e = e->next;
		}
		return nullptr;
	}

	_FORCE_INLINE_ Entry *get_entry(const TKey &p_key) const {
		if (unlikely(!table))
			return nullptr;
		return get_entry(p_key, Hasher::hash(p_key));
	}

	Entry *create_entry(const TKey &p_key, uint32_t p_hash) {
		Entry *e = memnew(Entry(p_hash, p_key));
		if (unlikely(!e))
			return nullptr; // reported by the allocation
		uint32_t idx = p_hash & _mask();
		e->next = table[idx];
		table[idx] = e;
		if (_has_fine(table_power)) {
			Entry **fine = _fine() + (p_hash & _fine_mask());
			e->fine_next = *fine;
			*fine = e;
		}
		element_count++;
		return e;
	}

	/* The entry of the key, inserted with a default value when absent; null
	 * only when memory ran out. */
	Entry *_get_or_insert(const TKey &p_key) {
		if (unlikely(!table)) {
			if (!make_hash_table())
				return nullptr;
		}
		uint32_t hash = Hasher::hash(p_key);
		Entry *e = get_entry(p_key, hash);
		if (e)
			return e;
		e = create_entry(p_key, hash);
		if (!e)
			return nullptr;
		check_hash_table();
		return e;
	}

public:
	/* Replaces the contents with a copy of the other map's. */
	void copy_from(const HashMap &p_t) {
		if (&p_t == this)
			return;

		clear();

		if (!p_t.table || p_t.table_power == 0)
			return;

		table = _alloc_table(p_t.table_power);
		if (!table)
			return;
		table_power = p_t.table_power;
		element_count = 0;

		uint32_t size = 1u << table_power;
		for (uint32_t i = 0; i < size; i++) {
			for (const Entry *src = p_t.table[i]; src; src = src->next) {
				Entry *e = memnew(Entry(*src));
				if (!e)
					break; // reported by the allocation; the map keeps what was copied
				e->next = table[i];
				table[i] = e;
				element_count++;
			}
		}

		if (element_count == 0) {
			memdelete_arr(table);
			table = nullptr;
			table_power = 0;
			return;
		}
		_link_fine();
	}

	void set(const TKey &p_key, const TData &p_data) {
		Entry *e = _get_or_insert(p_key);
		if (e)
			e->pair.data = p_data;
	}

	void set(const Pair &p_pair) { set(p_pair.key, p_pair.data); }

	bool has(const TKey &p_key) const { return getptr(p_key) != nullptr; }

	/* An absent key is a caller's fault: it is reported, and a default value
	 * stands in so that nothing reads through a null pointer. */
	const TData &get(const TKey &p_key) const {
		const TData *res = getptr(p_key);
		if (unlikely(!res)) {
			ERR_PRINT_COND_TEXT("!res", ERR_TAIL_RETURNED("*res"));
			return _nil_element<TData>();
		}
		_ERR_CHECK_PASSED();
		return *res;
	}

	TData &get(const TKey &p_key) {
		TData *res = getptr(p_key);
		if (unlikely(!res)) {
			ERR_PRINT_COND_TEXT("!res", ERR_TAIL_RETURNED("*res"));
			return _scratch_element<TData>();
		}
		_ERR_CHECK_PASSED();
		return *res;
	}

	_FORCE_INLINE_ TData *getptr(const TKey &p_key) {
		Entry *e = get_entry(p_key);
		return e ? &e->pair.data : nullptr;
	}

	_FORCE_INLINE_ const TData *getptr(const TKey &p_key) const {
		const Entry *e = get_entry(p_key);
		return e ? &e->pair.data : nullptr;
	}

	/* The data of the entry with hash p_hash whose key p_equal accepts: a
	 * lookup by a borrowed character range, which builds no key. p_hash must
	 * be what the hasher gives for an equal key. */
	template <class C>
	const TData *custom_getptr(uint32_t p_hash, const C &p_equal) const {
		if (unlikely(!table))
			return nullptr;
		if (_has_fine(table_power)) {
			for (const Entry *e = _fine()[p_hash & _fine_mask()]; e; e = e->fine_next)
				if (e->hash == p_hash && p_equal(e->pair.key))
					return &e->pair.data;
			return nullptr;
		}
		for (const Entry *e = table[p_hash & _mask()]; e; e = e->next)
			if (e->hash == p_hash && p_equal(e->pair.key))
				return &e->pair.data;
		return nullptr;
	}

	bool erase(const TKey &p_key) {
		if (!table)
			return false;

		uint32_t hash = Hasher::hash(p_key);
		Entry *e = nullptr;
		if (_has_fine(table_power)) {
			// Found (or missed) on the short chain, then unlinked from both.
			Entry **fine_link = &_fine()[hash & _fine_mask()];
			while (*fine_link && !((*fine_link)->hash == hash && (*fine_link)->pair.key == p_key))
				fine_link = &(*fine_link)->fine_next;
			e = *fine_link;
			if (!e)
				return false;
			*fine_link = e->fine_next;
			Entry **link = &table[hash & _mask()];
			while (*link != e)
				link = &(*link)->next;
			*link = e->next;
		} else {
			Entry **link = &table[hash & _mask()];
			while (*link && !((*link)->hash == hash && (*link)->pair.key == p_key))
				link = &(*link)->next;
			e = *link;
			if (!e)
				return false;
			*link = e->next;
		}

		memdelete(e);
		element_count--;
		if (element_count == 0)
			erase_hash_table();
		else
			check_hash_table();
		return true;
	}

	/* The writable value of the key, inserted with a default value when absent. */
	TData &operator[](const TKey &p_key) {
		Entry *e = _get_or_insert(p_key);
		if (unlikely(!e))
			return _scratch_element<TData>(); // out of memory, already reported
		return e->pair.data;
	}

	const TData &operator[](const TKey &p_key) const { return get(p_key); }

	/* Iteration without an iterator: null starts, null ends. Valid only while
	 * the map is not changed. */
	const TKey *next(const TKey *p_key) const {
		if (unlikely(!table))
			return NULL;

		uint32_t size = 1u << table_power;
		uint32_t from = 0;
		if (p_key) {
			const Entry *e = get_entry(*p_key);
			ERR_FAIL_COND_V(!e, NULL);
			if (e->next)
				return &e->next->pair.key;
			from = (e->hash & _mask()) + 1;
		}
		for (uint32_t i = from; i < size; i++) {
			if (table[i])
				return &table[i]->pair.key;
		}
		return NULL;
	}

	/* Appends every key in table order. */
	void get_key_list(List<TKey> *p_keys) const {
		if (!table)
			return;
		uint32_t size = 1u << table_power;
		for (uint32_t i = 0; i < size; i++) {
			for (const Entry *e = table[i]; e; e = e->next)
				p_keys->push_back(e->pair.key);
		}
	}

	_FORCE_INLINE_ int size() const { return element_count; }
	_FORCE_INLINE_ bool empty() const { return element_count == 0; }

	void clear() {
		if (table) {
			uint32_t size = 1u << table_power;
			for (uint32_t i = 0; i < size; i++) {
				while (table[i]) {
					Entry *e = table[i];
					table[i] = e->next;
					memdelete(e);
				}
			}
			memdelete_arr(table);
		}
		table = nullptr;
		table_power = 0;
		element_count = 0;
	}

	void operator=(const HashMap &p_table) { copy_from(p_table); }

	HashMap() {}
	HashMap(const HashMap &p_table) { copy_from(p_table); }
	~HashMap() { clear(); }
};

#endif // HASH_MAP_H
