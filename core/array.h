/* Array: the engine's list of Variants. A shared array's copies point at one
 * counted record and see each other's changes; a non-shared array (the
 * default) holds its element vector itself, so a copy shares that vector's
 * buffer copy-on-write and the first write through either side separates
 * them. Every change makes the element buffer unique first. Identity
 * (operator==) is the record for shared arrays and the handle itself
 * otherwise: no two non-shared handles ever share a record. */
#ifndef ARRAY_H
#define ARRAY_H

#include "core/nested_release.h"
#include "core/safe_refcount.h"
#include "core/typedefs.h"
#include "core/vector.h"

class Variant;
class Object;
class StringName;

class Array {
	struct SharedData {
		SafeRefCount refcount;
		Vector<Variant> array;
	};

	// Exactly one of the two is in use: the record of a shared array, or
	// the elements of a non-shared one.
	SharedData *_shared = nullptr;
	Vector<Variant> _elements;

	Vector<Variant> &_vector() { return _shared ? _shared->array : _elements; }
	const Vector<Variant> &_vector() const { return _shared ? _shared->array : _elements; }

	void _ref(const Array &p_from);
	void _unref();
	/* Frees of the records, which may hold the next array of a chain, are
	 * nested ones (core/nested_release.h). */
	static void _free_shared(void *p_shared);
	void _keep_elements(NestedRelease::Frees &r_frees);

public:
	int size() const { return _vector().size(); }
	bool empty() const { return _vector().empty(); }
	void clear();
	bool is_shared() const { return _shared != nullptr; }
	/* Whether this handle alone holds these elements: no other place of a
	 * value can then reach them. */
	bool _is_held_once() const { return (!_shared || _shared->refcount.get() <= 1) && _vector()._is_held_once(); }

	/* Out of range: the report, then an immutable NIL (const) or a scratch
	 * value that is reset on every use and belongs to no array. */
	Variant &operator[](int p_idx);
	const Variant &operator[](int p_idx) const;
	void set(int p_idx, const Variant &p_value);
	const Variant &get(int p_idx) const;

	bool operator==(const Array &p_array) const;
	bool operator!=(const Array &p_array) const { return !(*this == p_array); }

	uint32_t hash() const;
	void operator=(const Array &p_array);

	void push_back(const Variant &p_value);
	void push_front(const Variant &p_value);
	Error resize(int p_new_size);
	void insert(int p_pos, const Variant &p_value);
	void remove(int p_pos);
	void erase(const Variant &p_value);
	Variant pop_back();
	Variant pop_front();

	void sort();
	void sort_custom(Object *p_obj, const StringName &p_function);
	void invert();

	int find(const Variant &p_value, int p_from = 0) const;
	int rfind(const Variant &p_value, int p_from = -1) const;
	int find_last(const Variant &p_value) const;
	int count(const Variant &p_value) const;
	bool has(const Variant &p_value) const;

	Array(const Array &p_from);
	Array(bool p_shared = false);
	~Array();
};

#endif // ARRAY_H
