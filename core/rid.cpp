/* The process-wide id counter of every RID owner. It changes only atomically,
 * so owners on different threads never hand out the same id. */
#include "core/rid.h"

uint32_t RID_OwnerBase::current_id = 0;

void RID_OwnerBase::init_rid() {
	__atomic_store_n(&current_id, 1, __ATOMIC_SEQ_CST);
}

uint32_t RID_OwnerBase::new_ID() {
	uint32_t id = __atomic_load_n(&current_id, __ATOMIC_RELAXED);
	// A counter of 0 (not yet set up, or wrapped) stays 0 and yields 0.
	while (id != 0) {
		if (__atomic_compare_exchange_n(&current_id, &id, id + 1, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
			return id;
	}
	return 0;
}
