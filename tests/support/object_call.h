/* Calls a method by name with a list of arguments, for tests that drive
 * objects, nodes and scripts as their callers would. */
#ifndef OBJECT_CALL_H
#define OBJECT_CALL_H

#include <vector>

#include "core/object.h"

inline Variant call(Object *p_obj, const char *p_method, std::vector<Variant> p_args = {}) {
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	Variant::CallError ce;
	return p_obj->call(p_method, ptrs.data(), int(ptrs.size()), ce);
}

#endif // OBJECT_CALL_H
