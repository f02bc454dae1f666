/* The name table: interning, lookup, growth, release and the report of names
 * still held at clean-up. New entries go to the front of their bucket, so
 * while a dying entry (count 0, not yet unlinked) shares a text with a new
 * one, the live one is always met first; growth keeps that order. */
#include "core/string_db.h"

#include <cstdlib>
#include <cstring>

#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/print_string.h"

StringName::_Data **StringName::_table = nullptr;
uint32_t StringName::_table_mask = 0;
uint32_t StringName::_entries = 0;
bool StringName::configured = false;
bool StringName::cleaned_up = false;

StaticCString StaticCString::create(const char *p_ptr) {
	StaticCString scs;
	scs.ptr = p_ptr;
	return scs;
}

namespace {

/* Text equality between an entry and the argument of a lookup. */
_FORCE_INLINE_ bool entry_text_is(const char *p_static_text, const String &p_entry_text, const String &p_text) {
	return p_static_text ? p_text == p_static_text : p_entry_text == p_text;
}

_FORCE_INLINE_ bool entry_text_is(const char *p_static_text, const String &p_entry_text, const char *p_text) {
	return p_static_text ? strcmp(p_static_text, p_text) == 0 : p_entry_text == p_text;
}

_FORCE_INLINE_ bool entry_text_is(const char *p_static_text, const String &p_entry_text, const wchar_t *p_text) {
	if (!p_static_text)
		return p_entry_text == p_text;
	for (int i = 0;; i++) {
		int32_t a = (signed char)p_static_text[i];
		if (a != (int32_t)p_text[i])
			return false;
		if (a == 0)
			return true;
	}
}

/* Lexicographic order by signed code; bytes are widened with their sign. */
_FORCE_INLINE_ int32_t code(const char *p_str, int p_idx) {
	return (signed char)p_str[p_idx];
}
_FORCE_INLINE_ int32_t code(const CharType *p_str, int p_idx) {
	return p_str[p_idx];
}

template <class A, class B>
bool text_less(const A *p_a, const B *p_b) {
	for (int i = 0;; i++) {
		int32_t ca = code(p_a, i);
		int32_t cb = code(p_b, i);
		if (cb == 0)
			return false; // the other ends first, or both together
		if (ca == 0)
			return true;
		if (ca != cb)
			return ca < cb;
	}
}

} // namespace

void StringName::setup() {
	ERR_FAIL_COND(configured);
	// The table lives beside the allocator's pools, not in them: it is the
	// process's own bookkeeping, like a static array, and stays until exit.
	_table = (_Data **)calloc(size_t(1) << STRING_TABLE_BITS, sizeof(_Data *));
	ERR_FAIL_COND(!_table);
	_table_mask = (1u << STRING_TABLE_BITS) - 1;
	configured = true;
}

/* Doubles the chains, each entry moving by its stored hash. An old chain
 * splits in two, each keeping its order, so entries of one text (one hash)
 * keep theirs. Without memory for a larger table the chains only grow. */
void StringName::_grow() {
	uint32_t len = _table_mask + 1;
	if (len > (1u << 30))
		return;
	_Data **table = (_Data **)calloc(size_t(len) * 2, sizeof(_Data *));
	if (!table)
		return;
	uint32_t mask = len * 2 - 1;
	for (uint32_t i = 0; i < len; i++) {
		_Data *tail = _table[i];
		while (tail && tail->next)
			tail = tail->next;
		// From the back, each to the front of its new chain: the order stays.
		for (_Data *d = tail; d;) {
			_Data *prev = d->prev;
			uint32_t idx = d->hash & mask;
			d->bucket = idx;
			d->prev = nullptr;
			d->next = table[idx];
			if (table[idx])
				table[idx]->prev = d;
			table[idx] = d;
			d = prev;
		}
	}
	free(_table);
	_table = table;
	_table_mask = mask;
}

void StringName::cleanup() {
	MutexLock<Mutex> guard(_global_mutex);

	bool verbose = OS::get_singleton() && OS::get_singleton()->is_stdout_verbose();
	int lost_strings = 0;
	for (uint32_t i = 0; _table && i <= _table_mask; i++) {
		while (_table[i]) {
			_Data *d = _table[i];
			lost_strings++;
			if (verbose)
				print_line("Orphan StringName: " + d->get_name());
			_table[i] = d->next;
			memdelete(d);
		}
	}
	_entries = 0;
	if (lost_strings && verbose)
		print_line("StringName: " + itos(lost_strings) + " unclaimed string names at exit.");

	// Whoever still holds a name now holds a freed entry: from here on a
	// release only forgets its pointer.
	cleaned_up = true;
}

/* The last holder let go: unlink the entry and free it. Meanwhile it sat in
 * its chain with a count of 0, where lookups pass it by. */
void StringName::_remove(_Data *p_data) {
	MutexLock<Mutex> guard(_global_mutex);

	if (p_data->prev) {
		p_data->prev->next = p_data->next;
	} else if (_table[p_data->bucket] == p_data) {
		_table[p_data->bucket] = p_data->next;
	} else {
		// No predecessor, yet not the head: link around it if it is in the
		// chain at all, and never drop the entries in front of it.
		ERR_PRINT("BUG!");
		_Data *pred = _table[p_data->bucket];
		while (pred && pred->next != p_data)
			pred = pred->next;
		if (pred)
			pred->next = p_data->next;
		p_data->prev = pred;
	}

	if (p_data->next)
		p_data->next->prev = p_data->prev;

	_entries--;
	memdelete(p_data);
}

bool StringName::operator==(const String &p_name) const {
	if (!_data)
		return p_name.length() == 0;
	return entry_text_is(_data->static_text, _data->text, p_name);
}

bool StringName::operator==(const char *p_name) const {
	if (!_data)
		return p_name[0] == 0;
	return entry_text_is(_data->static_text, _data->text, p_name);
}

StringName::operator String() const {
	if (!_data)
		return String();
	return _data->get_name();
}

bool StringName::AlphCompare::operator()(const StringName &l, const StringName &r) const {
	static const CharType empty[1] = { 0 };
	const _Data *a = l._data;
	const _Data *b = r._data;
	const CharType *a_text = a ? (a->static_text ? nullptr : a->text.c_str()) : empty;
	const CharType *b_text = b ? (b->static_text ? nullptr : b->text.c_str()) : empty;
	if (a_text) {
		return b_text ? text_less(a_text, b_text) : text_less(a_text, b->static_text);
	}
	return b_text ? text_less(a->static_text, b_text) : text_less(a->static_text, b->static_text);
}

/* Interning. The hash is computed before the lock is taken: it reads only the
 * argument, and the lock is held for the walk alone. A literal (p_static) is
 * kept by pointer; any other text is copied into the entry. */
template <class T>
void StringName::_intern(const T &p_text, uint32_t p_hash, const char *p_static) {
	MutexLock<Mutex> guard(_global_mutex);

	uint32_t idx = p_hash & _table_mask;

	for (_Data *d = _table[idx]; d; d = d->next) {
		if (d->hash == p_hash && entry_text_is(d->static_text, d->text, p_text)) {
			if (d->refcount.ref()) {
				_data = d;
				return;
			}
			break; // dying: the new entry goes in front of it
		}
	}

	_Data *d = memnew(_Data);
	if (unlikely(!d))
		return; // reported by the allocation: the name stays empty
	d->refcount.init();
	if (p_static)
		d->static_text = p_static;
	else
		d->text = p_text;
	d->hash = p_hash;
	d->bucket = idx;
	d->next = _table[idx];
	if (_table[idx])
		_table[idx]->prev = d;
	_table[idx] = d;
	_data = d;
	if (++_entries > _table_mask + 1)
		_grow();
}

StringName::StringName(const String &p_name) {
	ERR_FAIL_COND(!configured);
	if (p_name.length() == 0)
		return;
	_intern(p_name, p_name.hash(), nullptr);
}

StringName::StringName(const char *p_name) {
	ERR_FAIL_COND(!configured);
	if (!p_name || p_name[0] == 0)
		return;
	_intern(p_name, String::hash(p_name), nullptr);
}

StringName::StringName(const StaticCString &p_static_string) {
	ERR_FAIL_COND(!configured);
	ERR_FAIL_COND(!p_static_string.ptr || !p_static_string.ptr[0]);
	_intern(p_static_string.ptr, String::hash(p_static_string.ptr), p_static_string.ptr);
}

template <class T>
StringName StringName::_search(const T &p_name, uint32_t p_hash) {
	MutexLock<Mutex> guard(_global_mutex);

	uint32_t idx = p_hash & _table_mask;

	for (_Data *d = _table[idx]; d; d = d->next) {
		if (d->hash == p_hash && entry_text_is(d->static_text, d->text, p_name)) {
			if (d->refcount.ref())
				return StringName(d);
			return StringName(); // dying, and nothing live of that text is in front
		}
	}
	return StringName();
}

StringName StringName::search(const char *p_name) {
	ERR_FAIL_COND_V(!configured, StringName());
	ERR_FAIL_COND_V(!p_name, StringName());
	if (!p_name[0])
		return StringName();
	return _search(p_name, String::hash(p_name));
}

StringName StringName::search(const wchar_t *p_name) {
	ERR_FAIL_COND_V(!configured, StringName());
	ERR_FAIL_COND_V(!p_name, StringName());
	if (!p_name[0])
		return StringName();
	return _search(p_name, String::hash(p_name));
}

StringName StringName::search(const String &p_name) {
	ERR_FAIL_COND_V(p_name=="", StringName());
	return _search(p_name, p_name.hash());
}

StringName _scs_create(const char *p_chr) {
	return (p_chr[0] ? StringName(StaticCString::create(p_chr)) : StringName());
}
