/* RefPtr: one count on a Reference, taken and dropped as a Ref<Reference> does. */
#include "core/ref_ptr.h"

#include "core/reference.h"
#include "core/resource.h"

void RefPtr::_share(Reference *p_reference) {
	if (p_reference == ref)
		return;
	unref();
	ref = p_reference;
	if (ref)
		ref->_reference_copy(); // p_reference comes from a handle holding a count
}

RID RefPtr::get_rid() const {
	if (!ref)
		return RID();
	const Resource *res = ref->cast_to<Resource>();
	return res ? res->get_rid() : RID();
}

void RefPtr::unref() {
	if (ref && ref->unreference())
		Reference::_delete_released(ref);
	ref = nullptr;
}

void RefPtr::operator=(const RefPtr &p_other) {
	_share(p_other.ref);
}

RefPtr::RefPtr(const RefPtr &p_other) {
	_share(p_other.ref);
}

RefPtr::~RefPtr() {
	unref();
}
