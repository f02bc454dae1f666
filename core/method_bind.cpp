/* The binding counter: the first binding of the process gets 0, numbers are
 * never reused, and racing constructors never share one. */
#include "core/method_bind.h"

static int32_t last_method_id = 0;

MethodBind::MethodBind() {
	method_id = __atomic_fetch_add(&last_method_id, 1, __ATOMIC_RELAXED);
}

MethodBind::~MethodBind() {
}
