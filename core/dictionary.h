/* Dictionary: a map from Variant keys to Variant values behind a counted
 * record. Copies of a handle always share the record. A non-shared record is
 * detached before every write: the writer gets a copy whose bucket chains run
 * in reverse order, which shows in the key order. The key order is therefore a
 * function of the insertion, erasure and detach history, and is kept exactly;
 * a record with a single holder detaches by flipping its chains' reading
 * direction instead of copying (the chains are linked both ways, so either
 * direction is one step an entry). */
#ifndef DICTIONARY_H
#define DICTIONARY_H

#include "core/list.h"
#include "core/typedefs.h"
#include "core/vector.h"

class Variant;
class Array;
class String;

class Dictionary {
	struct DictionaryPrivate;

	mutable DictionaryPrivate *_p = nullptr;

	void _copy_on_write();
	void _ref(const Dictionary &p_from);
	void _unref();
	static void _free_record(void *p_record);

public:
	int size() const;
	bool empty() const;
	bool is_shared() const;
	/* Whether this handle alone holds the record: no other place of a value
	 * can then reach its entries. */
	bool _is_held_once() const;
	void clear();

	bool has(const Variant &p_key) const;
	bool has_all(const Array &p_keys) const;

	/* The writable forms detach a non-shared record first. */
	Variant *getptr(const Variant &p_key);
	const Variant *getptr(const Variant &p_key) const;
	Variant get_valid(const Variant &p_key) const;

	/* Writable: inserts a missing key with NIL. Read-only: a missing key gives
	 * an immutable NIL and inserts nothing. */
	Variant &operator[](const Variant &p_key);
	Variant &operator[](Variant &&p_key); // a new key is moved in
	const Variant &operator[](const Variant &p_key) const;

	void erase(const Variant &p_key);

	bool operator==(const Dictionary &p_dictionary) const { return _p == p_dictionary._p; }
	bool operator!=(const Dictionary &p_dictionary) const { return _p != p_dictionary._p; }

	uint32_t hash() const;
	void operator=(const Dictionary &p_dictionary);

	void get_key_list(List<Variant> *p_keys) const;
	Array keys() const;
	Array values() const;
	const Variant *next(const Variant *p_key = nullptr) const;

	/* Where a walk of the entries stands: the bucket, and the entry of it to
	 * give out next (none: its first). */
	struct _WalkCursor {
		uint32_t bucket = 0;
		const void *at = nullptr;
	};
	enum { _WALK_BATCH = 32 };
	/* The next entries in key order, at most _WALK_BATCH: key and value
	 * pointers in turn in r_out. 0 when the walk is over. */
	int _walk_batch(_WalkCursor &r_cursor, const Variant **r_out) const;

	/* Calls p_func(key, value) on every entry where it lies, in key order (the
	 * order of get_key_list, keys() and next()), until it returns false; true
	 * when the walk reached the end. Nothing is copied; p_func must not change
	 * this dictionary. The entries come in batches, so p_func is called in
	 * line. */
	template <class F>
	bool for_each(F p_func) const {
		_WalkCursor cursor;
		const Variant *batch[2 * _WALK_BATCH];
		while (int n = _walk_batch(cursor, batch)) {
			for (int i = 0; i < n; i++) {
				if (!p_func(*batch[2 * i], *batch[2 * i + 1]))
					return false;
			}
		}
		return true;
	}

	/* Room to find p_count keys quickly, made ahead of that many inserts (a
	 * count from outside input is first checked against the input). Nothing
	 * that can be seen changes: no detach, the same key order; a record other
	 * handles hold is left as it is. */
	void _reserve(int p_count);

	Dictionary copy() const;

	Error parse_json(const String &p_json);
	String to_json() const;

	Dictionary(const Dictionary &p_from);
	Dictionary(bool p_shared = false);
	~Dictionary();
};

#endif // DICTIONARY_H
