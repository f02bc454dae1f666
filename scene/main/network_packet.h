/* The packets of the scene tree's multiplayer transport, read and written a
 * field at a time. A reader never looks past the packet's length: each read
 * checks once what is left and, when the field is not all there, fails and
 * stays where it was. A writer puts fields one after another into a buffer it
 * grows but never shrinks (the tree keeps one for every call it sends). */
#ifndef NETWORK_PACKET_H
#define NETWORK_PACKET_H

#include <string.h>

#include "core/io/marshalls.h"
#include "core/path_db.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "core/vector.h"

class NetworkPacketReader {
	const uint8_t *data;
	int size;
	int position = 0;

public:
	NetworkPacketReader(const uint8_t *p_data, int p_size)
	    : data(p_data), size(p_size < 0 ? 0 : p_size) {}

	int get_position() const { return position; }
	int get_size() const { return size; }
	bool is_at_end() const { return position >= size; }

	bool read_u8(uint8_t &r_value) {
		if (size - position < 1)
			return false;
		r_value = data[position++];
		return true;
	}

	bool read_u32(uint32_t &r_value) {
		if (size - position < 4)
			return false;
		r_value = decode_uint32(&data[position]);
		position += 4;
		return true;
	}

	/* A UTF-8 text ended by a 0, which must lie inside the packet; the reader
	 * moves past the 0. */
	bool read_terminated_text(String &r_text) {
		const void *end = position < size ? memchr(&data[position], 0, size - position) : nullptr;
		if (!end)
			return false;
		int length = (int)(static_cast<const uint8_t *>(end) - &data[position]);
		r_text = String::utf8(reinterpret_cast<const char *>(&data[position]), length);
		position += length + 1;
		return true;
	}

	/* One encoded value, read within what is left; the reader moves past it
	 * only when it decodes. */
	Error read_variant(Variant &r_value) {
		int length = 0;
		Error err = decode_variant(r_value, &data[position], size - position, &length);
		if (err == OK)
			position += length;
		return err;
	}

	/* The node path whose text starts at p_at (inside the packet) and runs to
	 * its 0 or to the end of the packet; the position does not change. */
	NodePath path_at(int p_at) const {
		String text;
		text.parse_utf8(reinterpret_cast<const char *>(&data[p_at]), size - p_at);
		return NodePath(text);
	}

	/* The length of that text, its 0 not counted. */
	int text_length_at(int p_at) const {
		return (int)strnlen(reinterpret_cast<const char *>(&data[p_at]), size - p_at);
	}
};

class NetworkPacketWriter {
	Vector<uint8_t> &buffer;
	// The buffer's bytes, taken once and again only when it grows.
	uint8_t *data = nullptr;
	int capacity = 0;
	int position = 0;

	void _grow(int p_size) {
		buffer.resize(p_size);
		data = buffer.ptr();
		capacity = p_size;
	}

	// Inline whatever the including file's size: every field of a call's
	// packet is written through it.
	_FORCE_INLINE_ uint8_t *_take(int p_size) {
		if (capacity - position < p_size)
			_grow(position + p_size);
		uint8_t *at = data + position;
		position += p_size;
		return at;
	}

public:
	explicit NetworkPacketWriter(Vector<uint8_t> &r_buffer)
	    : buffer(r_buffer) {
		capacity = buffer.size();
		if (capacity)
			data = buffer.ptr();
	}

	/* Makes room for p_size bytes in all, so that the fields that follow
	 * write without growing the buffer one by one. */
	void reserve(int p_size) {
		if (capacity < p_size)
			_grow(p_size);
	}

	int get_size() const { return position; }
	const uint8_t *get_data() const { return data; }

	void put_u8(uint8_t p_value) { *_take(1) = p_value; }
	void put_u32(uint32_t p_value) { encode_uint32(p_value, _take(4)); }

	/* Rewrites a field written before, in place. */
	void set_u32_at(int p_at, uint32_t p_value) { encode_uint32(p_value, data + p_at); }

	/* A text with its 0. */
	void put_terminated_text(const CharString &p_text) {
		int length = p_text.length() + 1;
		memcpy(_take(length), p_text.get_data(), length);
	}

	/* A value whose encoded size the caller measured (encode_variant with no
	 * buffer). */
	Error put_variant(const Variant &p_value, int p_size) {
		int length = p_size;
		return encode_variant(p_value, _take(p_size), length);
	}
};

#endif // NETWORK_PACKET_H
