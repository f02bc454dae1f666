/* A reader of stored records over a run of values that came from outside (the
 * ints of a scene bundle or a tile map, the bytes of a file header). Every
 * take asks for the next N values and gets them only when that many are left,
 * so a count read from the data is checked against what is there before
 * anything is sized by it or read past it. A failed take takes nothing; the
 * caller reports the record it was reading as cut short, once per kind. */
#ifndef RECORD_READER_H
#define RECORD_READER_H

#include <cstdint>

template <class T>
class RecordReader {
	const T *data;
	int size;
	int pos = 0;

public:
	RecordReader(const T *p_data, int p_size)
	    : data(p_data), size(p_data && p_size > 0 ? p_size : 0) {}

	int remaining() const { return size - pos; }

	/* The next p_count values into r_values; false, and nothing taken, when
	 * p_count is negative or fewer are left. */
	bool take(int p_count, const T *&r_values) {
		if (p_count < 0 || p_count > size - pos)
			return false;
		r_values = data + pos;
		pos += p_count;
		return true;
	}

	/* The next p_count items of p_stride values each (p_stride > 0), checked
	 * without forming p_count * p_stride first. */
	bool take_items(int p_count, int p_stride, const T *&r_values) {
		if (p_count < 0 || p_count > (size - pos) / p_stride)
			return false;
		return take(p_count * p_stride, r_values);
	}

	/* One value; false, and r_value untouched, when none is left. */
	bool take_one(T &r_value) {
		const T *v;
		if (!take(1, v))
			return false;
		r_value = *v;
		return true;
	}
};

/* Little-endian fields of a byte record, for headers read whole into a block
 * of their full size (a short file leaves the block's tail zero). */
class ByteRecordReader : public RecordReader<uint8_t> {
public:
	using RecordReader<uint8_t>::RecordReader;

	/* Each field is 0 where the block ends before it. */
	uint8_t u8() {
		const uint8_t *p;
		return take(1, p) ? p[0] : 0;
	}
	uint16_t le16() {
		const uint8_t *p;
		return take(2, p) ? uint16_t(p[0] | (p[1] << 8)) : 0;
	}
	uint32_t le32() {
		const uint8_t *p;
		return take(4, p) ? uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24) : 0;
	}
	/* Skips p_count bytes, or to the end where fewer are left. */
	void skip(int p_count) {
		const uint8_t *p;
		if (!take(p_count, p))
			take(remaining(), p);
	}
};

#endif // RECORD_READER_H
