/* Reference, the base of objects whose lifetime is counted, and Ref<T>, the
 * handle that owns one count. A new Reference carries a construction count
 * that belongs to nobody until its first handle adopts it; the handle that
 * drops the last count deletes the object. A count that reached 0 is never
 * raised again. */
#ifndef REFERENCE_H
#define REFERENCE_H

#include "core/object.h"
#include "core/ref_ptr.h"
#include "core/safe_refcount.h"

class Reference : public Object {
	SafeRefCount refcount;
	SafeRefCount refcount_init;

public:
	static String get_type_static() { return "Reference"; }
	String get_type() const override { return "Reference"; }
	bool is_type(const String &p_type) const override { return p_type == "Reference" || Object::is_type(p_type); }

	_FORCE_INLINE_ bool is_referenced() const { return (int32_t)refcount_init.get() < 1; }
	bool init_ref();
	void reference();
	bool unreference();
	int reference_get_count() const;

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
			reference->reference();
	}

	void ref_pointer(T *p_ref) {
		ERR_FAIL_COND(!p_ref);
		if (p_ref->init_ref())
			reference = p_ref;
	}

	/* Shares the object a RefPtr holds when it is a T, else becomes empty. */
	void _ref_from_refptr(const RefPtr &p_refptr) {
		Ref candidate;
		// The class test stands in until classes carry their registration data.
		candidate.reference = dynamic_cast<T *>(p_refptr.ref);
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
			memdelete(reference);
		reference = nullptr;
	}

	void instance() {
		ref(Ref(memnew(T)));
	}

	Ref() {}
	~Ref() { unref(); }
};

typedef Ref<Reference> REF;

#endif // REFERENCE_H
