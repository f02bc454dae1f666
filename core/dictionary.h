/* Dictionary: a map from Variant keys to Variant values behind a counted
 * record. Copies of a handle always share the record. A non-shared record is
 * detached before every write: the writer gets a copy whose bucket chains run
 * in reverse order, which shows in the key order. The key order is therefore a
 * function of the insertion, erasure and detach history, and is kept exactly;
 * a record with a single holder detaches by flipping its chains' reading
 * direction instead of copying. */
#ifndef DICTIONARY_H
#define DICTIONARY_H

#include "core/list.h"
#include "core/typedefs.h"

class Variant;
class Array;
class String;

class Dictionary {
	struct DictionaryPrivate;

	mutable DictionaryPrivate *_p = nullptr;

	void _copy_on_write();
	void _ref(const Dictionary &p_from);
	void _unref();

public:
	int size() const;
	bool empty() const;
	bool is_shared() const;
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

	Dictionary copy() const;

	Error parse_json(const String &p_json);
	String to_json() const;

	Dictionary(const Dictionary &p_from);
	Dictionary(bool p_shared = false);
	~Dictionary();
};

#endif // DICTIONARY_H
