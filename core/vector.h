/* Vector<T>: a contiguous, copy-on-write array shared between copies.
 * The buffer is one block: a 16-byte header, then the elements; the Vector
 * points at element 0. The header holds the reference count (32-bit, changed
 * only atomically), the writable size and the size. The writable size is the
 * size while the buffer is known to have this one holder and 0 once a copy may
 * share it, so a write checks its index against that one word and reads the
 * count only on the way to a copy. The sizes have a type of their own, which
 * no element store may alias: loops keep them in registers across stores.
 * The block is 8 bytes more than the smallest power of two holding
 * 8 + size * sizeof(T) bytes (_get_alloc_size_checked says so in one place;
 * malloc's 16-byte chunks hold those 8 bytes at no cost), and a Vector never
 * keeps a block of size 0. A buffer whose count is above 1 is never written.
 * Elements move bytewise when the block moves, so T must not depend on its own
 * address. Element access checks the index on every call but leaves the
 * pending error explanation alone while the index is good. */
#ifndef VECTOR_H
#define VECTOR_H

#include <cstring>
#include <type_traits>
#include <utility>

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/safe_refcount.h"
#include "core/sort.h"

template <class T>
class Vector {
	mutable T *_ptr = nullptr;

	/* The header: count, writable size, unused, size (4 bytes each). The two
	 * sizes are apart so that the compiler never writes them as one wide
	 * word, which the next read of one of them could not take from the
	 * store buffer. */
	enum class _Length : int32_t {};
	static constexpr size_t HEADER = 16;

	_FORCE_INLINE_ static uint32_t *_refcount_of(void *p_data) {
		return reinterpret_cast<uint32_t *>(p_data) - 4;
	}
	_FORCE_INLINE_ static _Length *_length_of(void *p_data) {
		return reinterpret_cast<_Length *>(p_data) - 1;
	}
	_FORCE_INLINE_ static _Length *_writable_of(void *p_data) {
		return reinterpret_cast<_Length *>(p_data) - 3;
	}
	/* Copiers of a buffer clear its writable size from their own threads,
	 * several at once when it is first shared; a plain word is exact for the
	 * holder that reads it (as the count was), ThreadSanitizer builds use
	 * relaxed atomics. Plain, the compiler may keep it in a register. */
	_FORCE_INLINE_ static int _load_writable(void *p_data) {
#ifdef TARVO_THREAD_SANITIZER
		return __atomic_load_n(reinterpret_cast<int32_t *>(_writable_of(p_data)), __ATOMIC_RELAXED);
#else
		return (int)*_writable_of(p_data);
#endif
	}
	_FORCE_INLINE_ static void _store_writable(void *p_data, int p_size) {
#ifdef TARVO_THREAD_SANITIZER
		__atomic_store_n(reinterpret_cast<int32_t *>(_writable_of(p_data)), p_size, __ATOMIC_RELAXED);
#else
		*_writable_of(p_data) = _Length(p_size);
#endif
	}

	_FORCE_INLINE_ uint32_t *_get_refcount() const {
		return _ptr ? _refcount_of(_ptr) : nullptr;
	}

	_FORCE_INLINE_ void *_get_block() const {
		return reinterpret_cast<uint8_t *>(_ptr) - HEADER;
	}

	_FORCE_INLINE_ int _writable_size() const {
		return _ptr ? _load_writable(_ptr) : 0;
	}
	/* Size and writable size together, by the buffer's only holder. */
	_FORCE_INLINE_ void _set_size(int p_size) {
		*_length_of(_ptr) = _Length(p_size);
		_store_writable(_ptr, p_size);
	}

	/* Makes the buffer unique before a write; false when the copy cannot be
	 * allocated (the shared buffer is then left untouched and shared). On
	 * success the writable size is the size again. */
	bool _copy_on_write();

	void _copy_from(const Vector &p_from);
	void _unref(void *p_data);

protected:
	/* The bytes of a block holding p_elements; false when 8 + the elements'
	 * bytes overflows or exceeds 2^31 (the rounding works in 32 bits). Every
	 * block size of a Vector and of a String comes from here. */
	_FORCE_INLINE_ static bool _get_alloc_size_checked(size_t p_elements, size_t *r_bytes) {
		size_t o;
		size_t p;
		if (__builtin_mul_overflow(p_elements, sizeof(T), &o))
			return false;
		if (__builtin_add_overflow(o, (size_t)8, &p))
			return false;
		if (p > 2147483648u)
			return false;
		*r_bytes = (size_t)next_power_of_2((unsigned int)p) + (HEADER - 8);
		return true;
	}
	/* The block of a size a Vector already holds, which always fits. */
	_FORCE_INLINE_ static size_t _get_alloc_size(int p_elements) {
		size_t bytes = 0;
		_get_alloc_size_checked((size_t)p_elements, &bytes);
		return bytes;
	}

	/* Whether a block holding p_used bytes also holds p_grown (p_grown not
	 * smaller): the same power of two while (bytes - 1) keeps its top bit. */
	static _FORCE_INLINE_ bool _same_block(size_t p_used, size_t p_grown) {
		return ((p_used - 1) ^ (p_grown - 1)) <= (p_used - 1);
	}

	/* Lengthens an unshared buffer by p_count elements when its block already
	 * holds them (the rounded size does not change): the size is raised and
	 * the elements are left unconstructed for the caller. Null otherwise,
	 * with nothing changed: the caller then takes resize. */
	_FORCE_INLINE_ T *_grow_in_place(int p_count) {
		int count = _writable_size(); // above 0: the size of an unshared buffer
		size_t used = 8 + (size_t)count * sizeof(T);
		if (unlikely(count == 0 || !_same_block(used, used + (size_t)p_count * sizeof(T))))
			return nullptr;
		_set_size(count + p_count);
		return _ptr;
	}

public:
	_FORCE_INLINE_ T *ptr() {
		if (!_ptr)
			return nullptr;
		if (unlikely(_writable_size() == 0) && unlikely(!_copy_on_write()))
			return nullptr;
		return _ptr;
	}
	_FORCE_INLINE_ const T *ptr() const {
		return _ptr;
	}

	/* Whether no other Vector shares this buffer (an empty one shares none). */
	_FORCE_INLINE_ bool _is_held_once() const {
		return !_ptr || atomic_load(_get_refcount()) <= 1;
	}
	_FORCE_INLINE_ int size() const {
		return _ptr ? (int)*_length_of(_ptr) : 0;
	}
	/* True while this Vector is its buffer's one holder (never for none). */
	_FORCE_INLINE_ bool is_sole_holder() const {
		return _writable_size() != 0;
	}
	_FORCE_INLINE_ bool empty() const {
		return _ptr == nullptr;
	}

	_FORCE_INLINE_ void clear() {
		resize(0);
	}

	Error resize(int p_size);

	bool push_back(T p_elem); // true on failure
	Error insert(int p_pos, T p_val);
	void remove(int p_index);
	void invert();

	int find(const T &p_val, int p_from = 0) const;

	/* A bad index is reported by operator[]; the value then lands in scratch. */
	_FORCE_INLINE_ void set(int p_index, T p_elem) {
		operator[](p_index) = p_elem;
	}

	_FORCE_INLINE_ T get(int p_index) const {
		if (unlikely((unsigned)p_index >= (unsigned)size())) {
			T aux = T();
			ERR_FAIL_COND_V(p_index<0 || p_index>=size(), aux);
		}
		return _ptr[p_index];
	}

	/* One compare on the way in: an index below the writable size is good
	 * and the buffer is this Vector's alone. Anything else is a bad index
	 * (reported) or a buffer to copy first. */
	_FORCE_INLINE_ T &operator[](int p_index) {
		if (unlikely((unsigned)p_index >= (unsigned)_writable_size())) {
			if (unlikely((unsigned)p_index >= (unsigned)size())) {
				T &aux = _scratch_element<T>();
				ERR_FAIL_COND_V(p_index<0 || p_index>=size(), aux);
			}
			if (unlikely(!_copy_on_write()))
				return _scratch_element<T>();
		}
		return _ptr[p_index];
	}

	_FORCE_INLINE_ const T &operator[](int p_index) const {
		if (unlikely((unsigned)p_index >= (unsigned)size())) {
			const T &aux = _nil_element<T>();
			ERR_FAIL_COND_V(p_index<0 || p_index>=size(), aux);
		}
		return _ptr[p_index];
	}

	template <class C>
	void sort_custom() {
		int len = size();
		if (len == 0)
			return;
		T *data = ptr();
		if (!data)
			return;
		SortArray<T, C> sorter;
		sorter.sort(data, len);
	}

	void sort() {
		sort_custom<_DefaultComparator<T>>();
	}

	void operator=(const Vector &p_from) {
		_copy_from(p_from);
	}
	/* Takes the buffer over without touching its count; the source ends empty. */
	void operator=(Vector &&p_from) {
		if (this == &p_from)
			return;
		_unref(_ptr);
		_ptr = p_from._ptr;
		p_from._ptr = nullptr;
	}

	Vector() {}
	Vector(const Vector &p_from) {
		_copy_from(p_from);
	}
	Vector(Vector &&p_from)
	    : _ptr(p_from._ptr) {
		p_from._ptr = nullptr;
	}
	~Vector() {
		_unref(_ptr);
	}
};

template <class T>
void Vector<T>::_unref(void *p_data) {
	if (!p_data)
		return;

	// A buffer with a writable size has this one holder (a copy clears it
	// before raising the count), so its release needs no atomic step.
	if (_load_writable(p_data) == 0 && atomic_decrement(_refcount_of(p_data)) > 0)
		return; // still in use

	if constexpr (!std::is_trivially_destructible<T>::value) {
		int count = (int)*_length_of(p_data);
		T *data = reinterpret_cast<T *>(p_data);
		for (int i = 0; i < count; i++)
			data[i].~T();
	}
	Memory::free_static(reinterpret_cast<uint8_t *>(p_data) - HEADER);
}

template <class T>
bool Vector<T>::_copy_on_write() {
	if (!_ptr)
		return true;

	int current_size = size();
	if (likely(atomic_load(_get_refcount()) <= 1)) {
		// Only this Vector holds it; nobody else can start sharing it.
		_store_writable(_ptr, current_size);
		return true;
	}

	uint8_t *mem_new = (uint8_t *)Memory::alloc_static(_get_alloc_size(current_size), "");
	ERR_FAIL_COND_V(!mem_new, false);

	T *_data = reinterpret_cast<T *>(mem_new + HEADER);
	*_refcount_of(_data) = 1;
	_refcount_of(_data)[2] = 0;
	*_length_of(_data) = _Length(current_size);
	*_writable_of(_data) = _Length(current_size);

	if constexpr (std::is_trivially_copyable<T>::value) {
		memcpy((void *)_data, (const void *)_ptr, current_size * sizeof(T));
	} else {
		for (int i = 0; i < current_size; i++)
			memnew_placement(&_data[i], T(_ptr[i]));
	}

	_unref(_ptr);
	_ptr = _data;
	return true;
}

template <class T>
Error Vector<T>::resize(int p_size) {
	ERR_FAIL_COND_V(p_size<0, ERR_INVALID_PARAMETER);

	if (p_size == size())
		return OK;

	if (p_size == 0) {
		_unref(_ptr);
		_ptr = nullptr;
		return OK;
	}

	if (!_copy_on_write())
		return ERR_OUT_OF_MEMORY;

	size_t alloc_size;
	ERR_FAIL_COND_V(!_get_alloc_size_checked(p_size, &alloc_size), ERR_OUT_OF_MEMORY);

	int old_size = size();
	if (p_size > old_size) {
		if (old_size == 0) {
			uint8_t *ptr = (uint8_t *)Memory::alloc_static(alloc_size, "");
			ERR_FAIL_COND_V(!ptr, ERR_OUT_OF_MEMORY);
			_ptr = reinterpret_cast<T *>(ptr + HEADER);
			*_refcount_of(_ptr) = 1;
			_refcount_of(_ptr)[2] = 0;
			_set_size(0);
		} else if (alloc_size != _get_alloc_size(old_size)) {
			// Same rounded size: the block already fits, the pool need not be asked.
			void *_ptrnew = Memory::realloc_static(_get_block(), alloc_size);
			ERR_FAIL_COND_V(!_ptrnew, ERR_OUT_OF_MEMORY);
			_ptr = reinterpret_cast<T *>(reinterpret_cast<uint8_t *>(_ptrnew) + HEADER);
		}

		if constexpr (!std::is_trivially_default_constructible<T>::value) {
			for (int i = old_size; i < p_size; i++)
				memnew_placement(&_ptr[i], T);
		}
		_set_size(p_size);

	} else if (likely(_ptr != nullptr)) { // always: the size is above p_size
		if constexpr (!std::is_trivially_destructible<T>::value) {
			for (int i = p_size; i < old_size; i++)
				_ptr[i].~T();
		}
		_set_size(p_size);

		if (alloc_size != _get_alloc_size(old_size)) {
			void *_ptrnew = Memory::realloc_static(_get_block(), alloc_size);
			ERR_FAIL_COND_V(!_ptrnew, ERR_OUT_OF_MEMORY);
			_ptr = reinterpret_cast<T *>(reinterpret_cast<uint8_t *>(_ptrnew) + HEADER);
		}
	}

	return OK;
}

template <class T>
bool Vector<T>::push_back(T p_elem) {
	// Room in the block: what resize would do, without its checks and the pool.
	// A writable size above 0 is the size of an unshared buffer.
	int count = _writable_size();
	if (likely(count > 0)) {
		size_t used = 8 + (size_t)count * sizeof(T);
		if (likely(_same_block(used, used + sizeof(T)))) {
			memnew_placement(&_ptr[count], T(std::move(p_elem)));
			_set_size(count + 1);
			return false;
		}
	}

	Error err = resize(size() + 1);
	ERR_FAIL_COND_V(err, true);
	_ptr[size() - 1] = p_elem;
	return false;
}

template <class T>
Error Vector<T>::insert(int p_pos, T p_val) {
	ERR_FAIL_INDEX_V(p_pos, size()+1, ERR_INVALID_PARAMETER);
	Error err = resize(size() + 1);
	if (err != OK)
		return err;
	T *data = _ptr;
	for (int i = (size() - 1); i > p_pos; i--)
		data[i] = data[i - 1];
	data[p_pos] = p_val;
	return OK;
}

template <class T>
void Vector<T>::remove(int p_index) {
	ERR_FAIL_INDEX(p_index, size());
	T *p = ptr();
	if (!p)
		return;
	int len = size();
	for (int i = p_index; i < len - 1; i++)
		p[i] = p[i + 1];
	resize(len - 1);
}

template <class T>
void Vector<T>::invert() {
	for (int i = 0; i < size() / 2; i++) {
		T temp = operator[](i);
		operator[](i) = operator[](size() - i - 1);
		operator[](size() - i - 1) = temp;
	}
}

template <class T>
int Vector<T>::find(const T &p_val, int p_from) const {
	if (p_from < 0)
		return -1;
	int len = size();
	for (int i = p_from; i < len; i++) {
		if (_ptr[i] == p_val)
			return i;
	}
	return -1;
}

template <class T>
void Vector<T>::_copy_from(const Vector &p_from) {
	if (_ptr == p_from._ptr)
		return; // same buffer, or both empty

	_unref(_ptr);
	_ptr = nullptr;

	if (!p_from._ptr)
		return;

	/* No holder may write in place once the buffer is shared: the writable
	 * size is cleared before the count is raised, so whoever is handed this
	 * copy (or the source) afterwards sees 0 and copies first. */
	if (_load_writable(p_from._ptr) != 0)
		_store_writable(p_from._ptr, 0);
	if (atomic_conditional_increment(p_from._get_refcount()) > 0)
		_ptr = p_from._ptr; // otherwise its last holder is destroying it: stay empty
}

#endif // VECTOR_H
