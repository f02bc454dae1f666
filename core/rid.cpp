/* The process-wide id counter of every RID owner, and the registry of live
 * owners. Until the counter wraps it changes only atomically, so owners on
 * different threads never hand out the same id and take no shared lock; after
 * the wrap each id is drawn under the registry lock and skips every id a live
 * owner still holds. */
#include "core/rid.h"

#include <mutex>
#include <thread>

namespace {

/* Guards the owner list and, once the counter has wrapped, the counter. The
 * only locks taken under it are the tables' own, whose holders take none. */
std::mutex registry_lock;
RID_OwnerBase *first_owner = nullptr;

} // namespace

uint64_t RID_OwnerBase::current_id = 0;

void RID_OwnerBase::init_rid() {
	__atomic_store_n(&current_id, 1, __ATOMIC_SEQ_CST);
}

uint32_t RID_OwnerBase::new_ID() {
	uint64_t id = __atomic_load_n(&current_id, __ATOMIC_RELAXED);
	// 1 up to the largest id: the last one moves the counter to 0 with
	// COUNTER_WRAPPED set, which this loop never takes again.
	while (likely(id - 1 < (uint64_t)UINT32_MAX)) {
		if (__atomic_compare_exchange_n(&current_id, &id, id + 1, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
			if (unlikely(id == UINT32_MAX))
				WARN_PRINT("RID ids wrapped around: ids of freed objects may be handed out again.");
			return (uint32_t)id;
		}
	}
	if (id == 0)
		return 0; // before start-up set the counter
	return _new_ID_wrapped();
}

uint32_t RID_OwnerBase::_new_ID_wrapped() {
	std::lock_guard<std::mutex> guard(registry_lock);
	uint32_t id = (uint32_t)__atomic_load_n(&current_id, __ATOMIC_RELAXED);
	while (id == 0 || _held_anywhere(id))
		id++;
	// The next search starts past this id, so it is not drawn again before
	// its owner has stored it.
	__atomic_store_n(&current_id, COUNTER_WRAPPED | (uint32_t)(id + 1), __ATOMIC_RELAXED);
	return id;
}

bool RID_OwnerBase::_held_anywhere(uint32_t p_id) {
	RID rid;
	rid.id = p_id;
	for (const RID_OwnerBase *owner = first_owner; owner; owner = owner->next_owner) {
		owner->_lock_table();
		bool held = owner->owns(rid);
		owner->_unlock_table();
		if (held)
			return true;
	}
	return false;
}

void RID_OwnerBase::_wait_for_table() const {
	do {
		while (table_lock.load(std::memory_order_relaxed))
			std::this_thread::yield();
	} while (table_lock.exchange(true, std::memory_order_acquire));
}

void RID_OwnerBase::_register_owner() {
	std::lock_guard<std::mutex> guard(registry_lock);
	next_owner = first_owner;
	if (first_owner)
		first_owner->prev_owner = this;
	first_owner = this;
}

void RID_OwnerBase::_unregister_owner() {
	std::lock_guard<std::mutex> guard(registry_lock);
	if (prev_owner)
		prev_owner->next_owner = next_owner;
	else
		first_owner = next_owner;
	if (next_owner)
		next_owner->prev_owner = prev_owner;
	prev_owner = nullptr;
	next_owner = nullptr;
}
