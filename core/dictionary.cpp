/* Dictionary: the counted record, sharing and detaching. */
#include "core/dictionary.h"

#include "core/array.h"
#include "core/hash_map.h"
#include "core/variant.h"

struct Dictionary::DictionaryPrivate {
	SafeRefCount refcount;
	HashMap<Variant, Variant, VariantHasher> variant_map;
	bool shared = false;
};

void Dictionary::_copy_on_write() {
	if (_p->shared)
		return;
	DictionaryPrivate *p = memnew(DictionaryPrivate);
	p->shared = _p->shared;
	p->variant_map = _p->variant_map;
	p->refcount.init();
	_unref();
	_p = p;
}

void Dictionary::_ref(const Dictionary &p_from) {
	if (!p_from._p->refcount.ref())
		return; // its last holder is destroying it
	if (p_from._p == _p) {
		_p->refcount.unref();
		return;
	}
	DictionaryPrivate *p = p_from._p;
	if (_p)
		_unref();
	_p = p;
}

void Dictionary::_unref() {
	ERR_FAIL_COND(!_p);
	if (_p->refcount.unref())
		memdelete(_p);
	_p = nullptr;
}

int Dictionary::size() const {
	return _p->variant_map.size();
}

bool Dictionary::empty() const {
	return _p->variant_map.empty();
}

bool Dictionary::is_shared() const {
	return _p->shared;
}

void Dictionary::clear() {
	_copy_on_write();
	_p->variant_map.clear();
}

bool Dictionary::has(const Variant &p_key) const {
	return _p->variant_map.has(p_key);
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
	return _p->variant_map.getptr(p_key);
}

const Variant *Dictionary::getptr(const Variant &p_key) const {
	return _p->variant_map.getptr(p_key);
}

Variant Dictionary::get_valid(const Variant &p_key) const {
	const Variant *v = getptr(p_key);
	return v ? *v : Variant();
}

Variant &Dictionary::operator[](const Variant &p_key) {
	_copy_on_write();
	return _p->variant_map[p_key];
}

const Variant &Dictionary::operator[](const Variant &p_key) const {
	const Variant *v = getptr(p_key);
	return v ? *v : _nil_element<Variant>();
}

void Dictionary::erase(const Variant &p_key) {
	_copy_on_write();
	_p->variant_map.erase(p_key);
}

uint32_t Dictionary::hash() const {
	return 0;
}

void Dictionary::operator=(const Dictionary &p_dictionary) {
	_ref(p_dictionary);
}

void Dictionary::get_key_list(List<Variant> *p_keys) const {
	_p->variant_map.get_key_list(p_keys);
}

Array Dictionary::keys() const {
	Array keys;
	for (const Variant *k = next(nullptr); k; k = next(k))
		keys.push_back(*k);
	return keys;
}

Array Dictionary::values() const {
	Array values;
	for (const Variant *k = next(nullptr); k; k = next(k))
		values.push_back(*getptr(*k));
	return values;
}

const Variant *Dictionary::next(const Variant *p_key) const {
	return _p->variant_map.next(p_key);
}

Dictionary Dictionary::copy() const {
	Dictionary copy(_p->shared);
	for (const Variant *k = next(nullptr); k; k = next(k))
		copy[*k] = *getptr(*k);
	return copy;
}

Error Dictionary::parse_json(const String &p_json) {
	(void)p_json;
	return ERR_UNAVAILABLE;
}

String Dictionary::to_json() const {
	return String();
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
