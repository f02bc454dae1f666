/* Reference counting: adoption of the construction count by the first handle,
 * and counts that are never revived once they reached 0. */
#include "core/reference.h"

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
}

bool Reference::unreference() {
	return refcount.unref();
}

int Reference::reference_get_count() const {
	return (int)refcount.get();
}

Reference::Reference() {
	refcount.init();
	refcount_init.init();
}

Reference::~Reference() {
}
