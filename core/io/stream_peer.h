/* StreamPeer: the engine's byte stream. Implementations give five primitive
 * operations; on them it builds typed reads and writes in either byte order
 * (numbers, texts, values) and the byte-array calls scripts use. Lengths that
 * come from the peer are capped by the setting "network/limits/max_value_bytes"
 * before anything is sized by them. A blocking call that reads or writes
 * several times underneath runs as one BlockingCall, so that a stream's time
 * limit bounds it as a whole; once the engine is asked to quit, no blocking
 * call waits any more. StreamPeerBuffer is the stream in memory: one
 * byte array and one position shared by reads and writes. Bytes that no
 * write or read filled are always zeros. */
#ifndef STREAM_PEER_H
#define STREAM_PEER_H

#include "core/reference.h"

class StreamPeer : public Reference {
	OBJ_TYPE(StreamPeer, Reference);

	bool big_endian = false;
	int max_value_bytes;

	Error _put_data(const DVector<uint8_t> &p_data);
	Array _put_partial_data(const DVector<uint8_t> &p_data);
	Array _get_data(int p_bytes);
	Array _get_partial_data(int p_bytes);

	/* The typed operations' one write and one read of p_width bytes, in the
	 * chosen byte order; a short read leaves the missing bytes zero. */
	void _put_word(uint64_t p_value, int p_width);
	uint64_t _get_word(int p_width);

protected:
	static void _bind_methods();

public:
	enum {
		DEFAULT_MAX_VALUE_BYTES = 16 * 1024 * 1024
	};

	/* Marks a blocking stream call on this thread while it lives. Calls nest:
	 * the outermost one holds the start that every call made under it shares
	 * (a typed read's reads, a TLS record's TCP reads), so that a stream's
	 * time limit counts from the start of the outer call. The start is taken
	 * by the first wait that asks for it, not by the constructor, so a call
	 * that never waits never reads the clock. */
	class BlockingCall {
	public:
		/* What is left of p_limit_usec for the current call, 0 once it has
		 * run out or the engine has been asked to quit. The call's first
		 * wait, and every wait outside any call, is given the whole limit. */
		static int64_t time_left_usec(int64_t p_limit_usec);
		/* Whether the engine has been asked to quit: a wait, limited or
		 * not, must then end at once as if its limit had run out, and no
		 * later one may begin. */
		static bool quit_requested();

		BlockingCall();
		~BlockingCall();
		BlockingCall(const BlockingCall &) = delete;
		BlockingCall &operator=(const BlockingCall &) = delete;
	};

	virtual Error put_data(const uint8_t *p_data, int p_bytes) = 0; // all of them
	virtual Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) = 0; // what goes now
	virtual Error get_data(uint8_t *p_buffer, int p_bytes) = 0; // exactly p_bytes
	virtual Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) = 0; // what is there now
	virtual int get_available_bytes() const = 0;

	void set_big_endian(bool p_enable);
	bool is_big_endian_enabled() const;

	void put_8(int8_t p_val);
	void put_u8(uint8_t p_val);
	void put_16(int16_t p_val);
	void put_u16(uint16_t p_val);
	void put_32(int32_t p_val);
	void put_u32(uint32_t p_val);
	void put_64(int64_t p_val);
	void put_u64(uint64_t p_val);
	void put_float(float p_val);
	void put_double(double p_val);
	void put_utf8_string(const String &p_string);
	/* A 32-bit length in the chosen order, then the value's own encoding;
	 * a value that cannot be encoded is reported and nothing is written. */
	void put_var(const Variant &p_variant);

	uint8_t get_u8();
	int8_t get_8();
	uint16_t get_u16();
	int16_t get_16();
	uint32_t get_u32();
	int32_t get_32();
	uint64_t get_u64();
	int64_t get_64();
	float get_float();
	double get_double();
	/* p_bytes bytes as 8-bit text up to the first zero byte, or as UTF-8. */
	String get_string(int p_bytes);
	String get_utf8_string(int p_bytes);
	/* NIL when the length is refused or the bytes do not decode. */
	Variant get_var();

	StreamPeer();
};

class StreamPeerBuffer : public StreamPeer {
	OBJ_TYPE(StreamPeerBuffer, StreamPeer);

	DVector<uint8_t> data;
	int pointer = 0;

	/* Grows data to p_size, the new bytes zero; false, reported, when it cannot. */
	bool _grow(int64_t p_size);

protected:
	static void _bind_methods();

public:
	Error put_data(const uint8_t *p_data, int p_bytes) override;
	Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override;
	Error get_data(uint8_t *p_buffer, int p_bytes) override;
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override;
	int get_available_bytes() const override;

	/* Seeking keeps 0 <= position <= size; resize may leave the position past the end. */
	void seek(int p_pos);
	int get_size() const;
	int get_pos() const;
	void resize(int p_size);

	void set_data_array(const DVector<uint8_t> &p_data);
	DVector<uint8_t> get_data_array() const;

	void clear();

	/* The same bytes, shared until either side writes, at position 0, little-endian. */
	Ref<StreamPeerBuffer> duplicate() const;

	StreamPeerBuffer() {}
};

#endif // STREAM_PEER_H
