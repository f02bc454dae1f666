/* MethodBind: the abstract record the class database keeps for every method a
 * class exposes by name, and owns until its cleanup. Every binding takes a
 * unique number at construction from one process-wide counter, which is
 * atomic: bindings may be made on any thread that registers a class late. */
#ifndef METHOD_BIND_H
#define METHOD_BIND_H

#include "core/variant.h"

class Object;

class MethodBind {
	int method_id;

public:
	_FORCE_INLINE_ int get_method_id() const { return method_id; }

	/* The class whose method is bound; the binding is registered under it. */
	virtual String get_instance_type() const = 0;
	virtual Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) = 0;
	virtual bool is_vararg() const { return false; }

	MethodBind();
	virtual ~MethodBind();
};

#endif // METHOD_BIND_H
