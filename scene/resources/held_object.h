/* An object handed a call later, with the id that tells whether it still
 * lives when the call comes: the visibility indexers take their receivers
 * before delivering and skip any that a callback freed meanwhile. */
#pragma once

#include "core/map.h"
#include "core/object.h"
#include "core/vector.h"

template <class T>
struct HeldObject {
	T *ptr = nullptr;
	uint32_t id = 0;
	HeldObject() {}
	explicit HeldObject(T *p_ptr)
	    : ptr(p_ptr), id(p_ptr->get_instance_ID()) {}
	bool alive() const { return ObjectDB::get_instance(id) == ptr; }
};

/* Objects held by id, for a walk whose calls may free any of them: each is
 * looked up just before p_visit(object, id) and passed over once freed or
 * let go of. */
template <class T, class Visit>
void visit_held(const Map<uint32_t, HeldObject<T>> &p_held, Visit &&p_visit) {
	typedef typename Map<uint32_t, HeldObject<T>>::Element Element;
	Vector<uint32_t> ids;
	for (const Element *E = p_held.front(); E; E = E->next())
		ids.push_back(E->key());
	for (int i = 0; i < ids.size(); i++) {
		const Element *E = p_held.find(ids[i]);
		if (E && E->get().alive())
			p_visit(E->get().ptr, ids[i]);
	}
}
