/* StringName: interned names. Every distinct non-empty text has at most one
 * live entry in one process-wide chained table, and a name is only a pointer
 * to its entry (null for the empty name), so names compare, order and hash by
 * that pointer and its stored hash without reading text. The table starts
 * with 4096 chains and doubles when it holds more entries than chains, so
 * chains stay short at any number of names. The table is changed only under
 * the global lock; reference counts change atomically, and a count that
 * reached 0 is never raised again. */
#ifndef STRING_DB_H
#define STRING_DB_H

#include "core/error_macros.h"
#include "core/safe_refcount.h"
#include "core/ustring.h"

/* A literal a name may point at instead of copying it; it must outlive every
 * name made from it. */
struct StaticCString {
	const char *ptr;
	static StaticCString create(const char *p_ptr);
};

class StringName {
	enum {
		STRING_TABLE_BITS = 12, // the table's starting size
	};

	struct _Data {
		SafeRefCount refcount;
		const char *static_text; // a literal the entry does not own, or null
		String text; // the characters when static_text is null
		uint32_t bucket; // hash & _table_mask
		uint32_t hash;
		_Data *prev;
		_Data *next;

		String get_name() const { return static_text ? String(static_text) : text; }
		_Data()
		    : static_text(nullptr), bucket(0), hash(0), prev(nullptr), next(nullptr) {}
	};

	static _Data **_table;
	static uint32_t _table_mask; // chains - 1
	static uint32_t _entries; // linked entries, the dying ones included

	static void _grow();
	static bool configured;
	static bool cleaned_up;

	_Data *_data = nullptr;

	/* Takes over a reference the caller already holds. */
	explicit StringName(_Data *p_data)
	    : _data(p_data) {}

	/* Another reference to a held entry. The other name holds one, so the
	 * count cannot be 0 here and a plain increment is enough; only lookups in
	 * the table can meet a dying entry. */
	_FORCE_INLINE_ void _take(const StringName &p_name) {
		if (p_name._data) {
			atomic_increment(&p_name._data->refcount.count);
			_data = p_name._data;
		}
	}

	template <class T>
	void _intern(const T &p_text, uint32_t p_hash, const char *p_static);
	template <class T>
	static StringName _search(const T &p_name, uint32_t p_hash);
	static void _remove(_Data *p_data);

public:
	static void setup();
	static void cleanup();

	/* Is not empty. Every entry holds a non-empty text, so having one is the answer. */
	_FORCE_INLINE_ operator const void *() const { return _data; }

	_FORCE_INLINE_ bool operator==(const StringName &p_name) const { return _data == p_name._data; }
	_FORCE_INLINE_ bool operator!=(const StringName &p_name) const { return _data != p_name._data; }
	/* Entry-address order: stable while the names live, unrelated to the texts. */
	_FORCE_INLINE_ bool operator<(const StringName &p_name) const { return (uintptr_t)_data < (uintptr_t)p_name._data; }

	bool operator==(const String &p_name) const;
	bool operator!=(const String &p_name) const { return !(*this == p_name); }
	bool operator==(const char *p_name) const;
	bool operator!=(const char *p_name) const { return !(*this == p_name); }
	/* The same as == with an ASCII literal, inline, for the hot paths that
	 * match names against tables of literals. */
	template <int N>
	_FORCE_INLINE_ bool is_literal(const char (&p_literal)[N]) const {
		if (!_data)
			return N == 1;
		if (_data->static_text) {
			const char *t = _data->static_text;
			for (int i = 0; i < N; i++) {
				if (t[i] != p_literal[i])
					return false;
			}
			return true;
		}
		if (_data->text.length() != N - 1)
			return false;
		const CharType *c = _data->text.ptr();
		for (int i = 0; i < N - 1; i++) {
			if (c[i] != (CharType)p_literal[i])
				return false;
		}
		return true;
	}

	_FORCE_INLINE_ uint32_t hash() const { return _data ? _data->hash : 0; }

	operator String() const;

	static StringName search(const char *p_name);
	static StringName search(const wchar_t *p_name);
	static StringName search(const String &p_name);

	/* Alphabetical order of the texts, for listings. */
	struct AlphCompare {
		bool operator()(const StringName &l, const StringName &r) const;
	};

	void unref() {
		if (_data) {
			// After clean-up a held entry is already freed: only forget it.
			if (likely(!cleaned_up) && _data->refcount.unref())
				_remove(_data);
			_data = nullptr;
		} else {
			ERR_FAIL_COND(!configured);
		}
	}

	void operator=(const StringName &p_name) {
		if (_data == p_name._data)
			return; // also assignment to itself
		unref();
		_take(p_name);
	}
	void operator=(StringName &&p_name) {
		if (this == &p_name)
			return;
		unref();
		_data = p_name._data;
		p_name._data = nullptr;
	}

	StringName() {}
	StringName(const StringName &p_name) {
		ERR_FAIL_COND(!configured);
		_take(p_name);
	}
	StringName(StringName &&p_name)
	    : _data(p_name._data) { p_name._data = nullptr; }
	StringName(const char *p_name);
	StringName(const String &p_name);
	StringName(const StaticCString &p_static_string);
	~StringName() { unref(); }
};

/* Behind the static-name macro: no copy of the literal is made. */
StringName _scs_create(const char *p_chr);

struct StringNameHasher {
	static _FORCE_INLINE_ uint32_t hash(const StringName &p_string) { return p_string.hash(); }
};

#endif // STRING_DB_H
