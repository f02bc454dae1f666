/* Reference counting: adoption of the construction count by the first handle,
 * counts that are never revived once they reached 0, the script instance's say
 * in the last release, and WeakRef's look-up of its target. */
#include "core/reference.h"

#include "core/nested_release.h"
#include "core/os/mutex.h"
#include "core/script_language.h"

bool Reference::init_ref() {
	if (!refcount.ref())
		return false; // being freed
	if ((int32_t)refcount_init.get() > 0) {
		// The first handle takes over the construction's own count.
		refcount_init.unref();
		refcount.unref();
	}
	return true;
}

void Reference::reference() {
	refcount.ref();
	if (get_script_instance())
		get_script_instance()->refcount_incremented();
}

void Reference::_script_count_incremented() {
	get_script_instance()->refcount_incremented();
}

bool Reference::_script_allows_release() {
	return get_script_instance()->refcount_decremented();
}

static void delete_reference(void *p_reference) {
	memdelete(static_cast<Reference *>(p_reference));
}

void Reference::_delete_released(Reference *p_reference) {
	NestedRelease::release(p_reference, &delete_reference);
}

int Reference::reference_get_count() const {
	return (int)refcount.get();
}

void Reference::_revive() {
	refcount.init();
	refcount_init.init();
	_reissue();
}

Reference::Reference() {
	refcount.init();
	refcount_init.init();
}

Reference::~Reference() {
}

void WeakRef::_bind_methods() {
	ObjectTypeDB::bind_method("get_ref:Object", &WeakRef::get_ref);
}

Variant WeakRef::get_ref() const {
	if (ref == 0)
		return Variant();

	// Held across the look-up and the count, so the target cannot begin its
	// destruction in between: its deletion unregisters it under this lock first.
	Variant result;
	ObjectDB::Lock lock;
	if (Object *obj = ObjectDB::get_instance(ref)) {
		if (Reference *counted = obj->cast_to<Reference>())
			result = REF(counted); // empty when its count already reached 0
		else
			result = Variant(obj);
	}
	return result;
}

void WeakRef::set_obj(Object *p_object) {
	ref = p_object ? p_object->get_instance_ID() : 0;
}

void WeakRef::set_ref(const REF &p_ref) {
	ref = p_ref.is_valid() ? p_ref->get_instance_ID() : 0;
}

Ref<WeakRef> WeakRef::to(const Variant &p_value) {
	if (p_value.get_type() != Variant::OBJECT)
		return Ref<WeakRef>();
	Object *target = p_value;
	if (!target)
		return Ref<WeakRef>();
	Ref<WeakRef> weak = memnew(WeakRef);
	weak->set_obj(target);
	return weak;
}
