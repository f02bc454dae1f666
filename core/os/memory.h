/* Every heap block of the engine comes from here. Memory is a stateless facade
 * over the one registered static pool; it adds no header to plain blocks. Arrays
 * made by memnew_arr_template carry an 8-byte header whose first 4 bytes hold
 * the element count. Objects get the post-initialise and pre-delete hooks.
 * The dynamic side hands out MID handles, shared and atomically counted, to
 * movable blocks of the dynamic pool; MID_Lock keeps one locked while it lives. */
#ifndef MEMORY_H
#define MEMORY_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "core/error_macros.h"
#include "core/os/memory_pool_dynamic.h"
#include "core/safe_refcount.h"

/* A shared handle to a block of the dynamic pool. The record it points to
 * counts handles; the last one to go frees the block with the record. A
 * record's id may be INVALID_ID when the pool had no block to give. */
class MID {
	struct Data {
		SafeRefCount refcount;
		MemoryPoolDynamic::ID id;
		// The block's address as a sole holder learnt it; null until then,
		// and again whenever the block is reallocated (the only time the pool
		// moves it).
		void *sole_address;
	};

	mutable Data *data = nullptr;

	void unref();
	void ref(Data *p_data);

	friend class MID_Lock;
	friend class Memory;

	explicit MID(MemoryPoolDynamic::ID p_id);

public:
	/* The block's address; the block must be locked. Null without a block. */
	void *get();
	size_t get_size() const;
	bool is_locked() const;
	/* Holds a record, even one whose id is INVALID_ID. */
	bool is_valid() const { return data != nullptr; }
	/* The only handle to its record: then no lock is held on the block, for
	 * every lock holds a handle of its own. */
	bool is_sole_handle() const { return data && data->refcount.get() == 1; }
	/* For the sole handle, the block's address without a lock: no other
	 * holder can lock, reallocate or free the block meanwhile, and the pool
	 * moves a block only when it is reallocated, which forgets the address.
	 * It is learnt once under a lock. Null for a shared handle, an empty one
	 * or one without a valid block (no report: the caller locks as usual). */
	void *get_sole_address();

	/* Gives the handle a block of p_size bytes, or resizes the one it has. */
	Error _resize(size_t p_size);

	void operator=(const MID &p_mid) { ref(p_mid.data); }
	MID(const MID &p_mid) { ref(p_mid.data); }
	MID() {}
	~MID() { unref(); }
};

/* Keeps the block of a handle locked, so its address holds, while it lives.
 * The address is learnt with the lock, in one pool call, and kept: a locked
 * block is never moved. Without it (no block, or the lock failed) data()
 * asks the pool each time, as get() does, with its reports. */
class MID_Lock {
	MID mid;
	void *address = nullptr;

	void _lock();
	void _unlock();

public:
	void *data() { return address ? address : mid.get(); }

	void operator=(const MID_Lock &p_lock);
	MID_Lock(const MID_Lock &p_lock);
	explicit MID_Lock(const MID &p_mid);
	MID_Lock() {}
	~MID_Lock();
};

class Memory {
	Memory();

public:
	static void *alloc_static(size_t p_bytes, const char *p_description = "");
	static void *realloc_static(void *p_memory, size_t p_bytes);
	static void free_static(void *p_ptr);
	static size_t get_static_mem_available();
	static size_t get_static_mem_usage();
	static size_t get_static_mem_max_usage();
	static void dump_static_mem_to_file(const char *p_file);

	static MID alloc_dynamic(size_t p_bytes, const char *p_description = "");
	static Error realloc_dynamic(MID p_mid, size_t p_bytes);
	static size_t get_dynamic_mem_available();
	static size_t get_dynamic_mem_usage();
};

/* The allocation policy of the node containers (Map, Set, List). */
struct DefaultAllocator {
	_FORCE_INLINE_ static void *alloc(size_t p_memory) { return Memory::alloc_static(p_memory, ""); }
	_FORCE_INLINE_ static void free(void *p_ptr) { Memory::free_static(p_ptr); }
};

/* Non-throwing placement forms: a null block means no object is constructed
 * and the new-expression yields null. */
void *operator new(size_t p_size, const char *p_description) noexcept;
void *operator new(size_t p_size, void *(*p_allocfunc)(size_t p_size)) noexcept;
void operator delete(void *p_mem, const char *p_description) noexcept;
void operator delete(void *p_mem, void *(*p_allocfunc)(size_t p_size)) noexcept;

/* Copies p_bytes bytes; the ranges may overlap. */
void movemem_system(void *p_dst, void *p_src, int p_bytes);
void zeromem(void *p_dst, size_t p_bytes);

#define movemem(m_to, m_from, m_count) movemem_system(m_to, m_from, m_count)

/* Object hooks. Types that do not derive from Object take the void* forms. */
class Object;
void postinitialize_handler(Object *p_object);
bool predelete_handler(Object *p_object);
_FORCE_INLINE_ void postinitialize_handler(void *) {}
_FORCE_INLINE_ bool predelete_handler(void *) {
	return true;
}

template <class T>
_FORCE_INLINE_ T *_post_initialize(T *p_obj) {
	// The allocator's blocks are aligned for any fundamental type, no more.
	static_assert(alignof(T) <= alignof(std::max_align_t), "memnew cannot place an over-aligned type");
	if (p_obj)
		postinitialize_handler(p_obj);
	return p_obj;
}

#define memnew(m_class) _post_initialize(new ("") m_class)
#define memnew_allocator(m_class, m_allocator) (new (m_allocator::alloc) m_class)
// The address goes through void*: a char* would pick the description overload.
#define memnew_placement(m_placement, m_class) (new ((void *)(m_placement)) m_class)

/* Null is nothing to delete, as with delete. */
template <class T>
void memdelete(T *p_class) {
	if (!p_class)
		return;
	if (!predelete_handler(p_class))
		return; // the object withdrew its permission to be deleted
	p_class->~T();
	Memory::free_static(p_class);
}

template <class T, class A>
void memdelete_allocator(T *p_class) {
	p_class->~T();
	A::free(p_class);
}

#define memdelete_notnull(m_v) \
	{                          \
		if (m_v)               \
			memdelete(m_v);    \
	}

template <typename T>
T *memnew_arr_template(size_t p_elements, const char *p_descr = "") {
	if (p_elements == 0)
		return nullptr;

	// The header is 8 bytes so that elements of any common type stay aligned.
	// Its count is 32 bits wide, and the byte size must not wrap.
	size_t len = 0;
	bool size_fits = p_elements <= 0xFFFFFFFFu && !__builtin_mul_overflow(sizeof(T), p_elements, &len) && len <= SIZE_MAX - 8;
	T *failptr = nullptr;
	ERR_FAIL_COND_V(!size_fits, failptr);
	unsigned char *mem = (unsigned char *)Memory::alloc_static(len + 8, p_descr);
	ERR_FAIL_COND_V(!mem, failptr);
	*(uint32_t *)mem = (uint32_t)p_elements;

	T *elems = (T *)(mem + 8);
	if constexpr (!std::is_trivially_default_constructible<T>::value) {
		for (size_t i = 0; i < p_elements; i++)
			new (&elems[i]) T;
	}
	return elems;
}

#define memnew_arr(m_class, m_count) memnew_arr_template<m_class>(m_count)

/* Never given null: a holder of a possibly empty array tests first. */
template <typename T>
size_t memarr_len(const T *p_class) {
	const uint8_t *ptr = (const uint8_t *)p_class;
	return *(const uint32_t *)(ptr - 8);
}

template <typename T>
void memdelete_arr(T *p_class) {
	uint8_t *block = (uint8_t *)p_class - 8;
	if constexpr (!std::is_trivially_destructible<T>::value) {
		uint32_t elem_count = *(uint32_t *)block;
		for (uint32_t i = 0; i < elem_count; i++)
			p_class[i].~T();
	}
	Memory::free_static(block);
}

/* The element a failed accessor hands out after its report: one per type and
 * thread (so threads failing at once cannot race on it), made on first use and
 * never destroyed, so nothing is freed after the pools are gone. The writable
 * one is reset to a default value on every use. */
template <class T>
T &_scratch_element() {
	alignas(T) static thread_local unsigned char storage[sizeof(T)];
	static thread_local T *element = nullptr;
	if (!element)
		element = new (storage) T;
	*element = T();
	return *element;
}

template <class T>
const T &_nil_element() {
	alignas(T) static thread_local unsigned char storage[sizeof(T)];
	static thread_local const T *element = nullptr;
	if (!element)
		element = new (storage) T;
	return *element;
}

#endif // MEMORY_H
