/* PacketPeer: the engine's message channel, whole packets in or out. The
 * implementations give four primitive operations; on them it builds packets
 * as byte arrays and as values in the binary encoding. PacketPeerStream frames
 * packets over any StreamPeer as a 4-byte little-endian length and the bytes,
 * gathering what arrives in a ring until a frame is whole. Its ring is twice
 * its packet buffer, so every frame the same configuration sends arrives;
 * a frame too long for the packet buffer is refused as ERR_INVALID_DATA. */
#ifndef PACKET_PEER_H
#define PACKET_PEER_H

#include "core/io/stream_peer.h"
#include "core/ring_buffer.h"

class PacketPeer : public Reference {
	OBJ_TYPE(PacketPeer, Reference);

	Error last_get_error = OK;
	// put_var encodes here, grown as needed and kept for the next value.
	Vector<uint8_t> var_buffer;

	Variant _bnd_get_var() const;
	DVector<uint8_t> _get_packet();
	Error _put_packet(const DVector<uint8_t> &p_buffer);
	Error _get_packet_error() const;

protected:
	static void _bind_methods();

public:
	virtual int get_available_packet_count() const = 0;
	/* The bytes belong to the peer and hold until its next operation. */
	virtual Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) const = 0;
	virtual Error put_packet(const uint8_t *p_buffer, int p_buffer_size) = 0;
	virtual int get_max_packet_size() const = 0;

	virtual Error get_packet_buffer(DVector<uint8_t> &r_buffer) const;
	virtual Error put_packet_buffer(const DVector<uint8_t> &p_buffer);
	virtual Error get_var(Variant &r_variant) const;
	virtual Error put_var(const Variant &p_packet);

	PacketPeer() {}
};

class PacketPeerStream : public PacketPeer {
	OBJ_TYPE(PacketPeerStream, PacketPeer);

	enum {
		MIN_BUFFER_PO2 = 10,
		MAX_BUFFER_PO2 = 24,
		DEFAULT_BUFFER_PO2 = 16,
	};

	mutable Ref<StreamPeer> peer;
	mutable RingBuffer<uint8_t> ring_buffer;
	// Holds the last packet handed out and assembles each outgoing frame.
	mutable Vector<uint8_t> temp_buffer;
	// The whole frames already found at the front of the ring, and the bytes
	// they take, so that counting looks at each frame's length once.
	mutable int known_frames = 0;
	mutable int known_bytes = 0;

	Error _poll_buffer() const;
	/* The length of the frame at the front; false when not all 4 bytes are there. */
	bool _peek_length(int p_offset, uint32_t &r_length) const;

protected:
	void _set_stream_peer(REF p_peer);
	static void _bind_methods();

public:
	int get_available_packet_count() const override;
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) const override;
	Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
	int get_max_packet_size() const override;
	/* Whether the frame at the front of what arrived is longer than a packet:
	 * get_packet refuses it, and nothing behind it can ever be taken. */
	bool is_stuck() const;

	/* A new stream drops what the old one delivered and was not read. */
	void set_stream_peer(const Ref<StreamPeer> &p_peer);
	/* Packets of up to p_max_size bytes; refused while bytes wait in the ring. */
	void set_input_buffer_max_size(int p_max_size);

	PacketPeerStream();
};

#endif // PACKET_PEER_H
