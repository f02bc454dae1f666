/* The binding counter (the first binding of the process gets 0, numbers are
 * never reused, racing constructors never share one), the defaults and the
 * report of a call made on an object of the wrong class. */
#include "core/method_bind.h"

static int32_t last_method_id = 0;

const Variant MethodBind::_nil;

void MethodBind::set_default_arguments(const Vector<Variant> &p_defargs) {
	default_arguments = p_defargs;
	default_argument_count = default_arguments.size();
}

void MethodBind::_report_bad_instance(const Object *p_object, Variant::CallError &r_error) const {
	if (!p_object) {
		r_error.error = Variant::CallError::CALL_ERROR_NULL_INSTANCE;
		ERR_PRINTS("Method '" + String(name) + "' of class '" + get_instance_type() + "' called on a null object.");
		return;
	}
	// The object has no such method: calling it would run on the wrong class's data.
	r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
	ERR_PRINTS("Method '" + String(name) + "' of class '" + get_instance_type() + "' called on an object of class '" + p_object->get_type() + "'.");
}

MethodBind::MethodBind() {
	method_id = __atomic_fetch_add(&last_method_id, 1, __ATOMIC_RELAXED);
}

MethodBind::~MethodBind() {
}
