/* DVector<T>: a copy-on-write array in one block of the dynamic pool, held
 * through a MID. The block starts with an owner count (how many arrays share
 * it, changed only atomically and never raised from 0), padded to T's
 * alignment, then room for `capacity` elements of which the first `count`
 * are constructed. Each array keeps count and capacity beside its handle: a
 * shared block is never resized or written, so every sharer's copy agrees.
 * Elements are reached through Read and Write accessors, which keep the block
 * locked (so the pool cannot move it) while they live. */
#ifndef DVECTOR_H
#define DVECTOR_H

#include <cstring>
#include <type_traits>

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/safe_refcount.h"

/* Guards the owner counts when set. Nothing sets it: the counts are atomic. */
extern Mutex *dvector_lock;

template <class T>
class DVector {
	mutable MID mem;
	int count = 0; // constructed elements; 0 whenever mem holds no block
	int capacity = 0; // elements the block has room for

	// Room for the owner count, padded so that the elements are aligned.
	static constexpr size_t HEADER = alignof(T) > sizeof(uint32_t) ? alignof(T) : sizeof(uint32_t);

	static _FORCE_INLINE_ uint32_t *_owners(void *p_block) { return reinterpret_cast<uint32_t *>(p_block); }
	static _FORCE_INLINE_ T *_elements(void *p_block) { return reinterpret_cast<T *>(reinterpret_cast<uint8_t *>(p_block) + HEADER); }

	static void _destroy(T *p_elements, int p_from, int p_to) {
		if constexpr (!std::is_trivially_destructible<T>::value) {
			for (int i = p_from; i < p_to; i++)
				p_elements[i].~T();
		}
	}

	// New elements are value-initialised: plain numbers start as 0, never as
	// whatever the block held before.
	static void _construct(T *p_elements, int p_from, int p_to) {
		if constexpr (std::is_trivially_default_constructible<T>::value) {
			if (p_to > p_from)
				memset((void *)&p_elements[p_from], 0, size_t(p_to - p_from) * sizeof(T));
		} else {
			for (int i = p_from; i < p_to; i++)
				memnew_placement(&p_elements[i], T);
		}
	}

	/* With p_filled the caller writes every new element before anything reads
	 * it, so plain elements need not be zeroed first. p_cur_size is the size
	 * the caller has just read, or -1 to read it here; p_owned says that the
	 * caller has just made the block this array's own. */
	Error resize(int p_size, bool p_filled, int p_cur_size, bool p_owned = false);

	// A grown block has room for half as many again as asked, so that
	// repeated appends reallocate a logarithmic number of times.
	static int _grown_capacity(int p_size, int p_capacity) {
		int64_t grown = int64_t(p_capacity) + p_capacity / 2;
		if (grown < p_size)
			grown = p_size;
		if (grown > INT32_MAX)
			grown = INT32_MAX;
		return int(grown);
	}

public:
	class Read {
		friend class DVector;
		MID_Lock lock;
		const T *mem = nullptr;

		explicit Read(const MID &p_mid)
		    : lock(p_mid) {
			void *block = lock.data();
			mem = block ? _elements(block) : nullptr;
		}

	public:
		_FORCE_INLINE_ const T &operator[](int p_index) const { return mem[p_index]; }
		_FORCE_INLINE_ const T *ptr() const { return mem; }

		void operator=(const Read &p_read) {
			if (mem == p_read.mem)
				return;
			lock = p_read.lock;
			mem = p_read.mem;
		}
		Read(const Read &p_read)
		    : lock(p_read.lock), mem(p_read.mem) {}
		Read() {}
	};

	class Write {
		friend class DVector;
		MID_Lock lock;
		T *mem = nullptr;

		explicit Write(const MID &p_mid)
		    : lock(p_mid) {
			void *block = lock.data();
			mem = block ? _elements(block) : nullptr;
		}

	public:
		_FORCE_INLINE_ T &operator[](int p_index) const { return mem[p_index]; }
		_FORCE_INLINE_ T *ptr() const { return mem; }

		void operator=(const Write &p_write) {
			if (mem == p_write.mem)
				return;
			lock = p_write.lock;
			mem = p_write.mem;
		}
		Write(const Write &p_write)
		    : lock(p_write.lock), mem(p_write.mem) {}
		Write() {}
	};

	/* Makes the block this array's own, copying it when it is shared. False
	 * when no copy could be made: the array then still shares its block and
	 * must not write it. */
	bool copy_on_write();

	void reference(const DVector &p_dvector);
	void unreference();

	Read read() const {
		if (!mem.is_valid())
			return Read();
		return Read(mem);
	}

	/* Separates a shared block first; the accessor is null when that fails. */
	Write write() {
		if (!mem.is_valid() || !copy_on_write())
			return Write();
		return Write(mem);
	}

	int size() const { return count; }

	/* A copy of the element; a bad index is reported and gives a default value. */
	T operator[](int p_index) const {
		if (unlikely(p_index < 0 || p_index >= size())) {
			T aux = T();
			ERR_FAIL_COND_V(p_index<0 || p_index>=size(), aux);
		}
		_ERR_CHECK_PASSED();
		Read r = read();
		return r[p_index];
	}

	void set(int p_index, const T &p_val) {
		ERR_FAIL_COND(p_index<0 || p_index>=size());
		Write w = write();
		if (w.ptr())
			w[p_index] = p_val;
	}

	/* The resize leaves the block this array's own, so the new element is
	 * written without a second separation: through the address the sole
	 * handle keeps, or else under one lock of the block. */
	void push_back(const T &p_val) {
		int s = size();
		if (resize(s + 1, true, s) != OK)
			return; // reported by resize: nothing is written past the end
		if (void *sole = mem.get_sole_address()) {
			_elements(sole)[s] = p_val;
			return;
		}
		MID_Lock lock(mem);
		void *block = lock.data();
		if (block)
			_elements(block)[s] = p_val;
	}

	Error resize(int p_size) { return resize(p_size, false, -1); }
	/* As resize(), but new plain elements are left unzeroed: only for a caller
	 * that writes every one of them before anything reads them. */
	Error resize_for_overwrite(int p_size) { return resize(p_size, true, -1); }

	void invert() {
		int s = size();
		if (s < 2)
			return;
		Write w = write();
		if (!w.ptr())
			return;
		for (int i = 0; i < s / 2; i++) {
			T aux = w[i];
			w[i] = w[s - i - 1];
			w[s - i - 1] = aux;
		}
	}

	/* Appending an array to itself repeats its elements behind them. */
	void append_array(const DVector &p_arr) {
		int ds = p_arr.size();
		if (ds == 0)
			return;
		int bs = size();
		if (resize(bs + ds, true, bs) != OK)
			return;
		Write w(mem); // the resize left the block this array's own
		Read r = p_arr.read();
		if (!w.ptr() || !r.ptr())
			return;
		if constexpr (std::is_trivially_copyable<T>::value) {
			memcpy((void *)&w[bs], (const void *)r.ptr(), size_t(ds) * sizeof(T));
		} else {
			for (int i = 0; i < ds; i++)
				w[bs + i] = r[i];
		}
	}

	/* Shifts the tail down, then drops the last element. The write accessor
	 * is gone before the resize, which a locked block would refuse. */
	void remove(int p_index) {
		int s = size();
		ERR_FAIL_INDEX(p_index, s);
		{
			Write w = write();
			if (!w.ptr())
				return;
			if constexpr (std::is_trivially_copyable<T>::value) {
				memmove((void *)&w[p_index], (const void *)&w[p_index + 1], size_t(s - 1 - p_index) * sizeof(T));
			} else {
				for (int i = p_index; i < s - 1; i++)
					w[i] = w[i + 1];
			}
		}
		resize(s - 1, false, s, true);
	}

	/* An index equal to the size appends. A resize that fails stops here
	 * with its error, before anything is written. */
	Error insert(int p_pos, const T &p_val) {
		int s = size();
		ERR_FAIL_INDEX_V(p_pos, s+1, ERR_INVALID_PARAMETER);
		Error err = resize(s + 1, true, s);
		if (err != OK)
			return err;
		Write w(mem); // the resize left the block this array's own
		if (!w.ptr())
			return ERR_OUT_OF_MEMORY;
		if constexpr (std::is_trivially_copyable<T>::value) {
			memmove((void *)&w[p_pos + 1], (const void *)&w[p_pos], size_t(s - p_pos) * sizeof(T));
		} else {
			for (int i = s; i > p_pos; i--)
				w[i] = w[i - 1];
		}
		w[p_pos] = p_val;
		return OK;
	}

	/* The elements p_from to p_to, both included, in a new array; a negative
	 * index counts once from the end. Reads only: a shared block stays shared. */
	DVector subarray(int p_from, int p_to) const {
		if (p_from < 0)
			p_from = size() + p_from;
		if (p_to < 0)
			p_to = size() + p_to;

		DVector aux;
		ERR_FAIL_COND_V(p_from<0 || p_from>=size(), aux);
		ERR_FAIL_COND_V(p_to<0 || p_to>=size(), aux);

		int span = 1 + p_to - p_from;
		if (aux.resize(span, true, 0) != OK)
			return aux; // a negative span is reported by resize
		int n = aux.size();
		if (n == 0)
			return aux;
		Read r = read();
		Write w = aux.write();
		if constexpr (std::is_trivially_copyable<T>::value) {
			memcpy((void *)w.ptr(), (const void *)&r[p_from], size_t(n) * sizeof(T));
		} else {
			for (int i = 0; i < n; i++)
				w[i] = r[p_from + i];
		}
		return aux;
	}

	void operator=(const DVector &p_dvector) { reference(p_dvector); }
	DVector() {}
	DVector(const DVector &p_dvector) { reference(p_dvector); }
	~DVector() { unreference(); }
};

template <class T>
void DVector<T>::unreference() {
	MutexLock<Mutex> global(dvector_lock);
	if (!mem.is_valid())
		return;
	{
		MID_Lock lock(mem);
		void *block = lock.data();
		// Only the owner that takes the count to 0 destroys the elements.
		if (block && atomic_decrement(_owners(block)) == 0)
			_destroy(_elements(block), 0, count);
	}
	mem = MID(); // the block goes when its last handle does
	count = 0;
	capacity = 0;
}

template <class T>
void DVector<T>::reference(const DVector &p_dvector) {
	if (this == &p_dvector)
		return; // dropping our share first would lose the very elements
	unreference();

	MutexLock<Mutex> global(dvector_lock);
	if (!p_dvector.mem.is_valid())
		return;
	MID_Lock lock(p_dvector.mem);
	void *block = lock.data();
	// A count already at 0 belongs to a block its last owner is destroying.
	if (block && atomic_conditional_increment(_owners(block)) > 0) {
		mem = p_dvector.mem;
		count = p_dvector.count;
		capacity = p_dvector.capacity;
	}
}

template <class T>
bool DVector<T>::copy_on_write() {
	if (!mem.is_valid())
		return true;
	// Every array sharing the block holds a handle: one handle, one owner.
	if (mem.is_sole_handle())
		return true;

	MutexLock<Mutex> global(dvector_lock);
	MID_Lock lock(mem);
	void *block = lock.data();
	ERR_FAIL_COND_V(!block, false);
	if (atomic_load(_owners(block)) == 1)
		return true; // already this array's own

	size_t bytes = HEADER + size_t(count) * sizeof(T);
	MID mem_new = Memory::alloc_dynamic(bytes, "");
	MID_Lock new_lock(mem_new);
	void *new_block = new_lock.data();
	// The pool or the allocator has said why; keep sharing, write nothing.
	ERR_FAIL_COND_V(!new_block, false);

	*_owners(new_block) = 1;
	T *src = _elements(block);
	T *dst = _elements(new_block);
	if constexpr (std::is_trivially_copyable<T>::value) {
		memcpy((void *)dst, (const void *)src, count * sizeof(T));
	} else {
		for (int i = 0; i < count; i++)
			memnew_placement(&dst[i], T(src[i]));
	}

	// The other owners may have gone meanwhile: then this was the last one.
	if (atomic_decrement(_owners(block)) == 0)
		_destroy(src, 0, count);

	lock = MID_Lock();
	new_lock = MID_Lock();
	mem = mem_new;
	capacity = count;
	return true;
}

template <class T>
Error DVector<T>::resize(int p_size, bool p_filled, int p_cur_size, bool p_owned) {
	ERR_FAIL_COND_V(p_size<0, ERR_INVALID_PARAMETER);

	int cur_size = p_cur_size;
	{
		MutexLock<Mutex> global(dvector_lock);
		if (cur_size < 0)
			cur_size = size();
		if (p_size == cur_size)
			return OK;
	}

	if (p_size == 0) {
		unreference();
		return OK;
	}

	if (!p_owned && !copy_on_write())
		return ERR_OUT_OF_MEMORY;

	// A lock holds a handle of its own, so the sole handle is never locked.
	if (!mem.is_sole_handle())
		ERR_FAIL_COND_V(mem.is_locked(), ERR_LOCKED);
	else
		_ERR_CHECK_PASSED();

	if (p_size > cur_size) {
		if (cur_size == 0) {
			MID mem_new = Memory::alloc_dynamic(HEADER + size_t(p_size) * sizeof(T), "");
			MID_Lock lock(mem_new);
			void *block = lock.data();
			if (!block)
				ERR_FAIL_V(ERR_OUT_OF_MEMORY); // the pool or the allocator has said why
			*_owners(block) = 1;
			if (!(p_filled && std::is_trivially_copyable<T>::value))
				_construct(_elements(block), 0, p_size);
			lock = MID_Lock();
			mem = mem_new;
			capacity = p_size;
		} else {
			if (p_size > capacity) {
				int new_capacity = _grown_capacity(p_size, capacity);
				if (mem._resize(HEADER + size_t(new_capacity) * sizeof(T)) != OK)
					ERR_FAIL_V(ERR_OUT_OF_MEMORY);
				capacity = new_capacity;
			}
			if (!(p_filled && std::is_trivially_copyable<T>::value)) {
				MID_Lock lock(mem);
				void *block = lock.data();
				ERR_FAIL_COND_V(!block, ERR_OUT_OF_MEMORY);
				_construct(_elements(block), cur_size, p_size);
			}
		}
	} else {
		if constexpr (!std::is_trivially_destructible<T>::value) {
			MID_Lock lock(mem);
			void *block = lock.data();
			ERR_FAIL_COND_V(!block, ERR_OUT_OF_MEMORY);
			_destroy(_elements(block), p_size, cur_size);
		} // unlocked: the pool refuses to reallocate a locked block

		// The room goes back once half of it is unused, so that removals one
		// at a time reallocate as rarely as appends do.
		if (p_size <= capacity / 2) {
			if (mem._resize(HEADER + size_t(p_size) * sizeof(T)) != OK) {
				// The destroyed tail is counted still: give it fresh default elements.
				MID_Lock lock(mem);
				void *block = lock.data();
				if (block)
					_construct(_elements(block), p_size, cur_size);
				ERR_FAIL_V(ERR_OUT_OF_MEMORY);
			}
			capacity = p_size;
		}
	}
	count = p_size;
	return OK;
}

#endif // DVECTOR_H
