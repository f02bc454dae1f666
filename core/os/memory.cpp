/* The Memory facade: each call checks that a pool is registered and forwards
 * to it. Also the MID handles and their locks over the dynamic pool. */
#include "core/os/memory.h"

#include <cstring>

#include "core/os/memory_pool_dynamic.h"
#include "core/os/memory_pool_static.h"

// Sends static allocations, the placement forms of new and the counted MID handles to whichever
// pools are registered. Static calls pass straight through. A MID points to a small record in the
// static pool, and that record names a block in the dynamic pool, so a block resized through one
// handle is seen by all that share the record. MID_Lock adds a handle and a pool lock for its
// lifetime. Both pools must be registered before blocks are asked for and outlive them.
void *operator new(size_t p_size, const char *p_description) noexcept {
	return Memory::alloc_static(p_size, p_description);
}

void *operator new(size_t p_size, void *(*p_allocfunc)(size_t p_size)) noexcept {
	return p_allocfunc(p_size);
}

// Only reached if a constructor could throw, which engine code never does.
void operator delete(void *p_mem, const char *) noexcept {
	Memory::free_static(p_mem);
}

// Given only the allocating function, this form has no matching free to call, so it releases
// nothing.
void operator delete(void *, void *(*)(size_t)) noexcept {
}

void *Memory::alloc_static(size_t p_bytes, const char *p_description) {
	ERR_FAIL_COND_V(!MemoryPoolStatic::get_singleton(), NULL);
	return MemoryPoolStatic::get_singleton()->alloc(p_bytes, p_description);
}

void *Memory::realloc_static(void *p_memory, size_t p_bytes) {
	ERR_FAIL_COND_V(!MemoryPoolStatic::get_singleton(), NULL);
	return MemoryPoolStatic::get_singleton()->realloc(p_memory, p_bytes);
}

void Memory::free_static(void *p_ptr) {
	ERR_FAIL_COND(!MemoryPoolStatic::get_singleton());
	MemoryPoolStatic::get_singleton()->free(p_ptr);
}

size_t Memory::get_static_mem_available() {
	ERR_FAIL_COND_V(!MemoryPoolStatic::get_singleton(), 0);
	return MemoryPoolStatic::get_singleton()->get_available_mem();
}

size_t Memory::get_static_mem_usage() {
	ERR_FAIL_COND_V(!MemoryPoolStatic::get_singleton(), 0);
	return MemoryPoolStatic::get_singleton()->get_total_usage();
}

size_t Memory::get_static_mem_max_usage() {
	ERR_FAIL_COND_V(!MemoryPoolStatic::get_singleton(), 0);
	return MemoryPoolStatic::get_singleton()->get_max_usage();
}

// Unlike the calls above, it does nothing and reports nothing when no pool is registered.
void Memory::dump_static_mem_to_file(const char *p_file) {
	if (MemoryPoolStatic::get_singleton())
		MemoryPoolStatic::get_singleton()->dump_mem_to_file(p_file);
}

// The count is an int that memmove takes as size_t, so it must not be negative.
void movemem_system(void *p_dst, void *p_src, int p_bytes) {
	memmove(p_dst, p_src, p_bytes);
}

void zeromem(void *p_dst, size_t p_bytes) {
	memset(p_dst, 0, p_bytes);
}

/* Dynamic side. */

MID Memory::alloc_dynamic(size_t p_bytes, const char *p_description) {
	// Without a pool the handle is empty. If the pool gives no block, the handle still holds a
	// record with INVALID_ID: is_valid() is then true while get() returns null.
	ERR_FAIL_COND_V(!MemoryPoolDynamic::get_singleton(), MID());
	MemoryPoolDynamic::ID id = MemoryPoolDynamic::get_singleton()->alloc(p_bytes, p_description);
	return MID(id);
}

// Taking the handle by value keeps the record alive during the call. The change goes into the
// shared record, so the caller's own handle sees it.
Error Memory::realloc_dynamic(MID p_mid, size_t p_bytes) {
	if (!p_mid.data || p_mid.data->id == MemoryPoolDynamic::INVALID_ID)
		return ERR_INVALID_PARAMETER;
	ERR_FAIL_COND_V(!MemoryPoolDynamic::get_singleton(), ERR_UNCONFIGURED);
	p_mid.data->sole_address = nullptr; // the block may move
	return MemoryPoolDynamic::get_singleton()->realloc(p_mid.data->id, p_bytes);
}

size_t Memory::get_dynamic_mem_available() {
	ERR_FAIL_COND_V(!MemoryPoolDynamic::get_singleton(), 0);
	return MemoryPoolDynamic::get_singleton()->get_available_mem();
}

size_t Memory::get_dynamic_mem_usage() {
	ERR_FAIL_COND_V(!MemoryPoolDynamic::get_singleton(), 0);
	return MemoryPoolDynamic::get_singleton()->get_total_usage();
}

/* A handle's record lives in the static pool itself, outside the checking facade. */
static void *_alloc_mid_record(size_t p_bytes) {
	MemoryPoolStatic *pool = MemoryPoolStatic::get_singleton();
	return pool ? pool->alloc(p_bytes, "MID::Data") : nullptr;
}

static void _free_mid_record(void *p_record) {
	if (MemoryPoolStatic *pool = MemoryPoolStatic::get_singleton())
		pool->free(p_record);
}

MID::MID(MemoryPoolDynamic::ID p_id) {
	data = (Data *)_alloc_mid_record(sizeof(Data));
	if (!data) {
		// No record to own the block: give it back rather than lose it.
		if (p_id != MemoryPoolDynamic::INVALID_ID && MemoryPoolDynamic::get_singleton())
			MemoryPoolDynamic::get_singleton()->free(p_id);
	}
	ERR_FAIL_COND(!data);
	// This leaves id and sole_address without a value, so both are set by hand below.
	memnew_placement(data, Data);
	data->refcount.init();
	data->id = p_id;
	data->sole_address = nullptr;
}

void MID::unref() {
	if (!data)
		return;
	if (data->refcount.unref()) {
		// The block goes before the record, because its id is stored there. If the dynamic pool is
		// already gone, only the record is released.
		if (data->id != MemoryPoolDynamic::INVALID_ID && MemoryPoolDynamic::get_singleton())
			MemoryPoolDynamic::get_singleton()->free(data->id);
		_free_mid_record(data);
	}
	// Cleared even when other handles remain, so that a later unref() or the destructor cannot
	// count this handle down twice.
	data = nullptr;
}

void MID::ref(Data *p_data) {
	// Needed for self-assignment: the unref() below could otherwise free the very record that is
	// about to be taken.
	if (data == p_data)
		return;
	unref();
	// A record whose count reached 0 is being released by its last holder: stay empty.
	if (p_data && p_data->refcount.ref())
		data = p_data;
}

void *MID::get() {
	if (!data || data->id == MemoryPoolDynamic::INVALID_ID)
		return nullptr;
	ERR_FAIL_COND_V(!MemoryPoolDynamic::get_singleton(), NULL);
	return MemoryPoolDynamic::get_singleton()->get(data->id);
}

size_t MID::get_size() const {
	if (!data || data->id == MemoryPoolDynamic::INVALID_ID)
		return 0;
	ERR_FAIL_COND_V(!MemoryPoolDynamic::get_singleton(), 0);
	return MemoryPoolDynamic::get_singleton()->get_size(data->id);
}

bool MID::is_locked() const {
	if (!data || data->id == MemoryPoolDynamic::INVALID_ID)
		return false;
	ERR_FAIL_COND_V(!MemoryPoolDynamic::get_singleton(), false);
	return MemoryPoolDynamic::get_singleton()->is_locked(data->id);
}

Error MID::_resize(size_t p_size) {
	// A handle without a block also stays as it is, and OK is returned.
	if (p_size == 0)
		return OK; // a handle with a block keeps it
	ERR_FAIL_COND_V(!MemoryPoolDynamic::get_singleton(), ERR_UNCONFIGURED);

	if (!data) {
		data = (Data *)_alloc_mid_record(sizeof(Data));
		ERR_FAIL_COND_V(!data, ERR_OUT_OF_MEMORY);
		memnew_placement(data, Data);
		data->refcount.init();
		data->id = MemoryPoolDynamic::INVALID_ID;
		data->sole_address = nullptr;
	}

	if (data->id == MemoryPoolDynamic::INVALID_ID) {
		data->id = MemoryPoolDynamic::get_singleton()->alloc(p_size, "Unnamed MID");
		// On failure the record stays with INVALID_ID, so a later call with a size can try again.
		ERR_FAIL_COND_V(data->id==MemoryPoolDynamic::INVALID_ID, ERR_OUT_OF_MEMORY);
	} else {
		data->sole_address = nullptr; // the block may move
		if (MemoryPoolDynamic::get_singleton()->realloc(data->id, p_size) != OK)
			return ERR_OUT_OF_MEMORY; // the pool has said why
	}
	return OK;
}

void *MID::get_sole_address() {
	if (!is_sole_handle() || data->id == MemoryPoolDynamic::INVALID_ID)
		return nullptr;
	// Only the first call goes to the pool; later ones return the stored address until a
	// reallocation clears it.
	if (!data->sole_address) {
		MemoryPoolDynamic *pool = MemoryPoolDynamic::get_singleton();
		if (!pool || !pool->is_valid(data->id))
			return nullptr;
		data->sole_address = pool->lock_and_get(data->id);
		pool->unlock(data->id);
	}
	return data->sole_address;
}

void MID_Lock::_lock() {
	// Cleared first, so that when no lock can be taken data() falls back to mid.get().
	address = nullptr;
	if (mid.data && mid.data->id != MemoryPoolDynamic::INVALID_ID && MemoryPoolDynamic::get_singleton())
		address = MemoryPoolDynamic::get_singleton()->lock_and_get(mid.data->id);
}

void MID_Lock::_unlock() {
	address = nullptr;
	if (mid.data && mid.data->id != MemoryPoolDynamic::INVALID_ID && MemoryPoolDynamic::get_singleton())
		MemoryPoolDynamic::get_singleton()->unlock(mid.data->id);
}

MID_Lock::MID_Lock(const MID &p_mid) {
	// The handle is copied before locking, which raises the count: the block cannot go while
	// locked, and no handle to it counts as sole.
	mid = p_mid;
	_lock();
}

MID_Lock::MID_Lock(const MID_Lock &p_lock) {
	// The copy takes a lock of its own, because each destructor gives one back.
	mid = p_lock.mid;
	_lock();
}

void MID_Lock::operator=(const MID_Lock &p_lock) {
	// Must come before mid changes, since _unlock() finds the block through it.
	_unlock();
	mid = p_lock.mid;
	_lock();
}

MID_Lock::~MID_Lock() {
	// The body runs before the member mid is destroyed, so the block still has this handle while
	// it is unlocked.
	_unlock();
}
