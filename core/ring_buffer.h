/* RingBuffer<T>: a fixed ring of 2^n elements with a read and a write
 * position. Equal positions mean empty, so a ring of S elements holds at most
 * S - 1; positions always lie below S. Reads and writes copy in at most two
 * pieces, where the ring wraps. It takes no lock: one thread at a time. */
#ifndef RING_BUFFER_H
#define RING_BUFFER_H

#include <cstring>
#include <type_traits>

#include "core/vector.h"

template <class T>
class RingBuffer {
	static_assert(std::is_trivially_copyable<T>::value, "the ring copies its elements bytewise");

	Vector<T> data;
	int read_pos = 0;
	int write_pos = 0;
	int size_mask = 0;

	/* Copies p_count elements starting p_offset after the read position. */
	void _copy_out(T *r_dst, int p_offset, int p_count) const {
		const T *src = data.ptr();
		int from = (read_pos + p_offset) & size_mask;
		int first = MIN(p_count, size() - from);
		memcpy(r_dst, src + from, first * sizeof(T));
		if (first < p_count)
			memcpy(r_dst + first, src, (p_count - first) * sizeof(T));
	}

public:
	_FORCE_INLINE_ int size() const { return data.size(); }

	int space_left() const {
		if (data.size() == 0)
			return 0;
		if (read_pos > write_pos)
			return read_pos - write_pos - 1;
		if (read_pos < write_pos)
			return size() + read_pos - write_pos - 1;
		return size() - 1;
	}

	int data_left() const {
		return data.size() == 0 ? 0 : size() - 1 - space_left();
	}

	/* Writes what fits of p_count elements; the count written. */
	int write(const T *p_src, int p_count) {
		int count = MIN(p_count, space_left());
		if (count <= 0)
			return 0;
		T *dst = data.ptr();
		int first = MIN(count, size() - write_pos);
		memcpy(dst + write_pos, p_src, first * sizeof(T));
		if (first < count)
			memcpy(dst, p_src + first, (count - first) * sizeof(T));
		write_pos = (write_pos + count) & size_mask;
		return count;
	}

	/* Moves up to p_count stored elements out; the count moved. */
	int read(T *r_dst, int p_count) {
		int count = MIN(p_count, data_left());
		if (count <= 0)
			return 0;
		_copy_out(r_dst, 0, count);
		read_pos = (read_pos + count) & size_mask;
		return count;
	}

	/* Copies stored elements from p_offset on without taking them; the count copied. */
	int copy(T *r_dst, int p_offset, int p_count) const {
		int count = MIN(p_count, data_left() - p_offset);
		if (count <= 0 || p_offset < 0)
			return 0;
		_copy_out(r_dst, p_offset, count);
		return count;
	}

	/* Drops up to p_count stored elements; the count dropped. */
	int advance_read(int p_count) {
		int count = MIN(p_count, data_left());
		if (count <= 0)
			return 0;
		read_pos = (read_pos + count) & size_mask;
		return count;
	}

	/* The free elements that follow the write position without a wrap, for a
	 * producer that fills them in place and then calls advance_write. */
	T *write_ptr() { return data.ptr() + write_pos; }
	int contiguous_space_left() const {
		return MIN(space_left(), size() - write_pos);
	}
	void advance_write(int p_count) {
		write_pos = (write_pos + MIN(p_count, contiguous_space_left())) & size_mask;
	}

	void clear() {
		read_pos = 0;
		write_pos = 0;
	}

	/* 2^p_power elements. The positions are reduced to the new size, which
	 * keeps the stored elements only while the ring is empty. */
	Error resize(int p_power) {
		ERR_FAIL_COND_V(p_power < 0 || p_power > 30, ERR_INVALID_PARAMETER);
		int new_size = 1 << p_power;
		Error err = data.resize(new_size);
		if (err != OK)
			return err;
		size_mask = new_size - 1;
		read_pos &= size_mask;
		write_pos &= size_mask;
		return OK;
	}
};

#endif // RING_BUFFER_H
