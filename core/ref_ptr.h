/* RefPtr: a counted handle to a Reference whose class is not named, for the
 * places that cannot include the reference header (a Variant holding an
 * object above all). A non-empty handle owns exactly one count on its object;
 * the handle that drops the last count deletes it. */
#ifndef REF_PTR_H
#define REF_PTR_H

#include "core/rid.h"

class Reference;
template <class T>
class Ref;

class RefPtr {
	template <class T>
	friend class Ref;
	friend class Variant;

	Reference *ref = nullptr;

	/* Shares p_reference, taking one count on it (none for null); another
	 * handle holds it already. */
	void _share(Reference *p_reference);

public:
	bool is_null() const { return ref == nullptr; }
	RID get_rid() const;
	void unref();

	bool operator==(const RefPtr &p_other) const { return ref == p_other.ref; }
	bool operator!=(const RefPtr &p_other) const { return ref != p_other.ref; }
	void operator=(const RefPtr &p_other);

	RefPtr(const RefPtr &p_other);
	RefPtr() {}
	~RefPtr();
};

#endif // REF_PTR_H
