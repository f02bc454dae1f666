/* FuncRef: a counted value that names a method of another object, so that the
 * method can be handed around and called later. The target is held by
 * instance id, never counted: a FuncRef does not keep it alive, and finds out
 * that it is gone at the next call. */
#ifndef FUNC_REF_H
#define FUNC_REF_H

#include "core/reference.h"

class FuncRef : public Reference {
	OBJ_TYPE(FuncRef, Reference);

	uint32_t instance_id = 0;
	StringName function;

protected:
	static void _bind_methods();

public:
	/* NIL with CALL_ERROR_NULL_INSTANCE, and nothing printed, when no target
	 * is set or it was freed; otherwise what the target's call answers. */
	Variant call_func(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	void set_instance(Object *p_obj);
	void set_function(const StringName &p_func);

	FuncRef() {}
};

#endif // FUNC_REF_H
