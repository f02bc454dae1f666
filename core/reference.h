/* Reference, the base of objects whose lifetime is counted; Ref<T>, the
 * handle that owns one count; and WeakRef, which remembers an object by id
 * without owning it. A new Reference carries a construction count that
 * belongs to nobody until its first handle adopts it; the handle that drops
 * the last count deletes the object, before that drop returns (or, deep
 * inside other frees on its thread, before the outermost of them returns).
 * A count that reached 0 is never raised again, unless a class that reuses
 * its spent objects revives one (_revive), which is then a new object with a
 * new id. Counting is never reachable from scripts: only handles count. */
#ifndef REFERENCE_H
#define REFERENCE_H

#include "core/object.h"
#include "core/ref_ptr.h"
#include "core/safe_refcount.h"

class Reference : public Object {
	OBJ_TYPE(Reference, Object);

	SafeRefCount refcount;
	SafeRefCount refcount_init;

	void _script_count_incremented();
	bool _script_allows_release();

public:
	_FORCE_INLINE_ bool is_referenced() const { return (int32_t)refcount_init.get() < 1; }
	/* Adopts the object for its first handle; false once it is being freed. */
	bool init_ref();
	void reference();
	/* True tells the caller to delete the object, by _delete_released. */
	_FORCE_INLINE_ bool unreference() {
		bool die = refcount.unref();
		if (unlikely(die && get_script_instance()))
			return _script_allows_release(); // a script may keep the object alive
		return die;
	}
	/* The count a copy of a handle takes: the handle copied holds one, so the
	 * count is not 0 and needs no conditional step. */
	_FORCE_INLINE_ void _reference_copy() {
		atomic_increment(&refcount.count);
		if (unlikely(get_script_instance() != nullptr))
			_script_count_incremented();
	}
	/* Deletes an object whose last count a handle gave back: at once, or,
	 * deep inside other frees of this thread, before the outermost of them
	 * returns (core/nested_release.h), so that a chain of objects each
	 * holding the next is freed in bounded stack. */
	static void _delete_released(Reference *p_reference);
	int reference_get_count() const;
	/* A retired object (Object::_retire) back to what a new one is: the
	 * construction count, no handle, and a fresh id. Its count reached 0, so
	 * no handle to it is left. */
	void _revive();

	Reference();
	~Reference();
};

template <class T>
class Ref {
	T *reference = nullptr;

	void ref(const Ref &p_from) {
		if (p_from.reference == reference)
			return;
		unref();
		reference = p_from.reference;
		if (reference)
			reference->_reference_copy();
	}

	void ref_pointer(T *p_ref) {
		ERR_FAIL_COND(!p_ref);
		if (p_ref->init_ref())
			reference = p_ref;
	}

	/* Shares the object a RefPtr holds when it is a T, else becomes empty. */
	void _ref_from_refptr(const RefPtr &p_refptr) {
		Ref candidate;
		candidate.reference = p_refptr.ref ? p_refptr.ref->template cast_to<T>() : nullptr;
		ref(candidate);
		candidate.reference = nullptr; // it borrowed, it owns nothing
	}

public:
	_FORCE_INLINE_ bool operator<(const Ref<T> &p_r) const { return (uintptr_t)reference < (uintptr_t)p_r.reference; }
	_FORCE_INLINE_ bool operator==(const Ref<T> &p_r) const { return reference == p_r.reference; }
	_FORCE_INLINE_ bool operator!=(const Ref<T> &p_r) const { return reference != p_r.reference; }

	_FORCE_INLINE_ T *operator->() { return reference; }
	_FORCE_INLINE_ T *operator*() { return reference; }
	_FORCE_INLINE_ const T *operator->() const { return reference; }
	_FORCE_INLINE_ const T *ptr() const { return reference; }
	_FORCE_INLINE_ T *ptr() { return reference; }
	_FORCE_INLINE_ const T *operator*() const { return reference; }

	RefPtr get_ref_ptr() const {
		RefPtr refptr;
		refptr._share(reference);
		return refptr;
	}

	operator Variant() const { return Variant(get_ref_ptr()); }

	void operator=(const Ref &p_from) { ref(p_from); }

	template <class T_Other>
	void operator=(const Ref<T_Other> &p_from) {
		RefPtr refptr = p_from.get_ref_ptr();
		_ref_from_refptr(refptr);
	}

	void operator=(const RefPtr &p_refptr) { _ref_from_refptr(p_refptr); }
	void operator=(const Variant &p_variant) {
		RefPtr refptr = p_variant;
		_ref_from_refptr(refptr);
	}

	Ref(const Ref &p_from) { ref(p_from); }

	template <class T_Other>
	Ref(const Ref<T_Other> &p_from) {
		RefPtr refptr = p_from.get_ref_ptr();
		_ref_from_refptr(refptr);
	}

	Ref(T *p_reference) {
		if (p_reference)
			ref_pointer(p_reference);
	}

	Ref(const Variant &p_variant) {
		RefPtr refptr = p_variant;
		_ref_from_refptr(refptr);
	}

	Ref(const RefPtr &p_refptr) { _ref_from_refptr(p_refptr); }

	inline bool is_valid() const { return reference != nullptr; }
	inline bool is_null() const { return reference == nullptr; }

	void unref() {
		if (reference && reference->unreference())
			Reference::_delete_released(reference);
		reference = nullptr;
	}

	void instance() {
		ref(Ref(memnew(T)));
	}

	Ref() {}
	~Ref() { unref(); }
};

typedef Ref<Reference> REF;

/* Remembers an object by instance id and holds no count on it; ids are never
 * handed out twice while the counter does not wrap, so a freed target stays
 * gone. */
class WeakRef : public Reference {
	OBJ_TYPE(WeakRef, Reference);

	uint32_t ref = 0;

protected:
	static void _bind_methods();

public:
	/* NIL once the target is gone; a counted target comes back counted. */
	Variant get_ref() const;
	void set_obj(Object *p_object);
	void set_ref(const REF &p_ref);
	/* A weak reference to the object p_value holds, counted or not; null
	 * when it holds none. */
	static Ref<WeakRef> to(const Variant &p_value);

	WeakRef() {}
};

#endif // REFERENCE_H
