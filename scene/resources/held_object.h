/* An object handed a call later, with the id that tells whether it still
 * lives when the call comes: the visibility indexers take their receivers
 * before delivering and skip any that a callback freed meanwhile. */
#pragma once

#include "core/object.h"

template <class T>
struct HeldObject {
	T *ptr = nullptr;
	uint32_t id = 0;
	HeldObject() {}
	explicit HeldObject(T *p_ptr)
	    : ptr(p_ptr), id(p_ptr->get_instance_ID()) {}
	bool alive() const { return ObjectDB::get_instance(id) == ptr; }
};
