/* Array: the list operations over the element vector, which is made unique
 * before every change; searching, ordering, hashing and sorting of values. */
#include "core/array.h"

#include "core/container_walk.h"
#include "core/hashfuncs.h"
#include "core/object.h"
#include "core/sort.h"
#include "core/variant.h"

void Array::_ref(const Array &p_from) {
	// The new data is referenced before the old is released: p_from may live
	// inside an element that the release destroys.
	if (p_from._shared) {
		if (p_from._shared == _shared)
			return;
		SharedData *shared = p_from._shared;
		bool success = shared->refcount.ref();
		ERR_FAIL_COND(!success); // its last holder is destroying it
		_unref();
		_shared = shared;
		return;
	}
	if (&p_from == this)
		return;
	Vector<Variant> elements = p_from._elements;
	_unref();
	_elements = elements;
}

void Array::_unref() {
	if (_shared) {
		if (_shared->refcount.unref()) {
			if (_shared->array.empty())
				memdelete(_shared); // frees nothing else
			else
				NestedRelease::release(_shared, &_free_shared);
		}
		_shared = nullptr;
	} else if (!_elements.empty()) {
		// The elements may hold the next array of a chain.
		NestedRelease::Frees &frees = NestedRelease::frees();
		if (likely(NestedRelease::enter(frees))) {
			_elements.clear();
			NestedRelease::leave(frees);
		} else {
			_keep_elements(frees);
		}
	}
}

void Array::_free_shared(void *p_shared) {
	memdelete(static_cast<SharedData *>(p_shared));
}

/* Too deep to free now: the elements move to a record of their own, which
 * the outermost free frees. */
void Array::_keep_elements(NestedRelease::Frees &r_frees) {
	SharedData *kept = memnew(SharedData);
	if (!kept) {
		_elements.clear(); // reported by the allocator; freed at once, as before
		return;
	}
	kept->array = std::move(_elements);
	if (!NestedRelease::keep(r_frees, kept, &_free_shared))
		memdelete(kept);
}

void Array::clear() {
	_vector().clear();
}

Variant &Array::operator[](int p_idx) {
	return _vector()[p_idx];
}

const Variant &Array::operator[](int p_idx) const {
	return _vector()[p_idx];
}

void Array::set(int p_idx, const Variant &p_value) {
	_vector()[p_idx] = p_value;
}

const Variant &Array::get(int p_idx) const {
	return _vector()[p_idx];
}

bool Array::operator==(const Array &p_array) const {
	if (_shared)
		return _shared == p_array._shared;
	// A non-shared handle is the only one of its record.
	return this == &p_array;
}

uint32_t Array::hash() const {
	uint32_t h = hash_djb2_one_32(0);
	_VariantRecursionGuard guard;
	if (!guard.ok)
		return h;
	const Vector<Variant> &v = _vector();
	ContainerWalk walk;
	const void *identity = nullptr;
	if (walk.keeping() && v.size() && !_is_held_once()) {
		identity = v.ptr();
		if (const uint32_t *known = walk.known_hash(identity))
			return *known;
	}
	for (int i = 0; i < v.size(); i++)
		h = hash_djb2_one_32(v[i].hash(), h);
	if (identity)
		walk.keep_hash(identity, h);
	return h;
}

void Array::operator=(const Array &p_array) {
	_ref(p_array);
}

void Array::push_back(const Variant &p_value) {
	_vector().push_back(p_value);
}

void Array::push_front(const Variant &p_value) {
	_vector().insert(0, p_value);
}

Error Array::resize(int p_new_size) {
	return _vector().resize(p_new_size);
}

void Array::insert(int p_pos, const Variant &p_value) {
	_vector().insert(p_pos, p_value);
}

void Array::remove(int p_pos) {
	_vector().remove(p_pos);
}

void Array::erase(const Variant &p_value) {
	int idx = find(p_value, 0);
	if (idx >= 0)
		_vector().remove(idx);
}

Variant Array::pop_back() {
	Vector<Variant> &v = _vector();
	if (v.empty())
		return Variant();
	int last = v.size() - 1;
	Variant ret = v[last];
	v.resize(last);
	return ret;
}

Variant Array::pop_front() {
	Vector<Variant> &v = _vector();
	if (v.empty())
		return Variant();
	Variant ret = v[0];
	v.remove(0);
	return ret;
}

int Array::find(const Variant &p_value, int p_from) const {
	const Vector<Variant> &v = _vector();
	if (p_from < 0)
		return -1;
	for (int i = p_from; i < v.size(); i++) {
		if (v[i] == p_value)
			return i;
	}
	return -1;
}

int Array::rfind(const Variant &p_value, int p_from) const {
	const Vector<Variant> &v = _vector();
	int len = v.size();
	if (len == 0)
		return -1;
	if (p_from < 0)
		p_from = len + p_from;
	if (p_from < 0 || p_from >= len)
		p_from = len - 1;
	for (int i = p_from; i >= 0; i--) {
		if (v[i] == p_value)
			return i;
	}
	return -1;
}

int Array::find_last(const Variant &p_value) const {
	return rfind(p_value, -1);
}

int Array::count(const Variant &p_value) const {
	const Vector<Variant> &v = _vector();
	int amount = 0;
	for (int i = 0; i < v.size(); i++) {
		if (v[i] == p_value)
			amount++;
	}
	return amount;
}

bool Array::has(const Variant &p_value) const {
	return find(p_value, 0) != -1;
}

void Array::invert() {
	_vector().invert();
}

struct _ArrayVariantSort {
	_FORCE_INLINE_ bool operator()(const Variant &p_l, const Variant &p_r) const {
		bool valid = false;
		Variant res;
		Variant::evaluate(Variant::OP_LESS, p_l, p_r, res, valid);
		if (!valid)
			return false;
		return res;
	}
};

void Array::sort() {
	_vector().sort_custom<_ArrayVariantSort>();
}

struct _ArrayVariantSortCustom {
	Object *obj = nullptr;
	uint32_t obj_id = 0;
	StringName func;

	_FORCE_INLINE_ bool operator()(const Variant &p_l, const Variant &p_r) const {
		// The comparator may free its own object: ask before every call.
		if (ObjectDB::get_instance(obj_id) != obj)
			return false;
		const Variant *args[2] = { &p_l, &p_r };
		Variant::CallError err;
		Variant res = obj->call(func, args, 2, err);
		if (err.error != Variant::CallError::CALL_OK)
			return false;
		return res;
	}
};

void Array::sort_custom(Object *p_obj, const StringName &p_function) {
	ERR_FAIL_NULL(p_obj);

	// The comparator is outside code that may change this array: sort a
	// private copy and put it back whole.
	Vector<Variant> elements = _vector();
	int len = elements.size();
	if (len < 2)
		return;
	Variant *data = elements.ptr();
	if (!data)
		return;
	SortArray<Variant, _ArrayVariantSortCustom> sorter;
	sorter.compare.obj = p_obj;
	sorter.compare.obj_id = p_obj->get_instance_ID();
	sorter.compare.func = p_function;
	sorter.sort(data, len);
	if (sorter.broken)
		ERR_PRINT("The comparator is not a strict order (a \"less than\"): its answers contradict each other, as those of <= do for equal elements. Every element is kept, in an order only as good as its answers.");
	_vector() = elements;
}

Array::Array(const Array &p_from) {
	_ref(p_from);
}

Array::Array(bool p_shared) {
	if (p_shared) {
		_shared = memnew(SharedData);
		_shared->refcount.init();
	}
}

Array::~Array() {
	_unref();
}
