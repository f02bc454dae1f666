/* FuncRef's call and its script-facing methods. */
#include "core/func_ref.h"

Variant FuncRef::call_func(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (instance_id == 0) {
		r_error.error = Variant::CallError::CALL_ERROR_NULL_INSTANCE;
		return Variant();
	}
	// The id is looked up afresh at each call, so a target freed since set_instance comes back as
	// null here and no stale pointer is used.
	Object *obj = ObjectDB::get_instance(instance_id);
	if (!obj) {
		r_error.error = Variant::CallError::CALL_ERROR_NULL_INSTANCE;
		return Variant();
	}
	return obj->call(function, p_args, p_argcount, r_error);
}

void FuncRef::set_instance(Object *p_obj) {
	// A null object is reported and the target set earlier stays in place.
	ERR_FAIL_NULL(p_obj);
	instance_id = p_obj->get_instance_ID();
}

void FuncRef::set_function(const StringName &p_func) {
	function = p_func;
}

void FuncRef::_bind_methods() {
	{
		// The argument count varies, so the method is bound through bind_vararg_method with a
		// MethodInfo that carries its name.
		MethodInfo mi;
		mi.name = "call_func";
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "call_func:Variant", &FuncRef::call_func, mi);
	}
	ObjectTypeDB::bind_method("set_instance", &FuncRef::set_instance);
	ObjectTypeDB::bind_method("set_function", &FuncRef::set_function);
}
