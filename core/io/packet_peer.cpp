/* PacketPeer's packet and value operations, and the framing of
 * PacketPeerStream. Received bytes go from the stream straight into the free
 * part of the ring, at most one packet buffer's worth per poll; a packet is
 * copied out of the ring into temp_buffer only when it is taken. */
#include "core/io/packet_peer.h"

#include "core/globals.h"
#include "core/io/marshalls.h"
#include "core/method_bind.h"

/* PacketPeer. */

Error PacketPeer::get_packet_buffer(DVector<uint8_t> &r_buffer) const {
	const uint8_t *buffer;
	int buffer_size;
	Error err = get_packet(&buffer, buffer_size);
	if (err != OK)
		return err;
	if (r_buffer.resize(buffer_size) != OK)
		return ERR_OUT_OF_MEMORY;
	if (buffer_size) {
		DVector<uint8_t>::Write w = r_buffer.write();
		if (!w.ptr())
			return ERR_OUT_OF_MEMORY;
		memcpy(w.ptr(), buffer, buffer_size);
	}
	return OK;
}

Error PacketPeer::put_packet_buffer(const DVector<uint8_t> &p_buffer) {
	int len = p_buffer.size();
	if (len == 0)
		return OK;
	DVector<uint8_t>::Read r = p_buffer.read();
	return put_packet(r.ptr(), len);
}

Error PacketPeer::get_var(Variant &r_variant) const {
	const uint8_t *buffer;
	int buffer_size;
	Error err = get_packet(&buffer, buffer_size);
	if (err != OK)
		return err;
	return decode_variant(r_variant, buffer, buffer_size);
}

Error PacketPeer::put_var(const Variant &p_packet) {
	// Written in one walk into the buffer kept from the last value; only a
	// value that does not fit is written again, into a grown buffer.
	int room = var_buffer.size();
	uint8_t *buf = room ? var_buffer.ptr() : nullptr;
	int len;
	Error err = encode_variant_bounded(p_packet, buf, room, len);
	if (err != OK)
		return err;
	if (len == 0)
		return OK;
	if (len > room) {
		if (var_buffer.resize(len) != OK)
			return ERR_OUT_OF_MEMORY;
		buf = var_buffer.ptr();
		ERR_FAIL_NULL_V(buf, ERR_OUT_OF_MEMORY);
		int written;
		err = encode_variant_bounded(p_packet, buf, len, written);
		ERR_FAIL_COND_V(err, err);
		ERR_FAIL_COND_V(written != len, ERR_BUG); // the value changed while it was encoded
	}
	return put_packet(buf, len);
}

Variant PacketPeer::_bnd_get_var() const {
	Variant var;
	get_var(var);
	return var;
}

DVector<uint8_t> PacketPeer::_get_packet() {
	DVector<uint8_t> raw;
	last_get_error = get_packet_buffer(raw);
	if (last_get_error != OK)
		raw.resize(0);
	return raw;
}

Error PacketPeer::_put_packet(const DVector<uint8_t> &p_buffer) {
	return put_packet_buffer(p_buffer);
}

Error PacketPeer::_get_packet_error() const {
	return last_get_error;
}

void PacketPeer::_bind_methods() {
	ObjectTypeDB::bind_method("get_var:Variant", &PacketPeer::_bnd_get_var);
	ObjectTypeDB::bind_method("put_var", &PacketPeer::put_var);
	ObjectTypeDB::bind_method("get_packet", &PacketPeer::_get_packet);
	ObjectTypeDB::bind_method("put_packet:Error", &PacketPeer::_put_packet);
	ObjectTypeDB::bind_method("get_packet_error:Error", &PacketPeer::_get_packet_error);
	ObjectTypeDB::bind_method("get_available_packet_count", &PacketPeer::get_available_packet_count);
}

/* PacketPeerStream. */

PacketPeerStream::PacketPeerStream() {
	int po2 = GLOBAL_DEF("core/packet_stream_peer_max_buffer_po2", (int)DEFAULT_BUFFER_PO2);
	if (po2 < MIN_BUFFER_PO2 || po2 > MAX_BUFFER_PO2) {
		int used = CLAMP(po2, (int)MIN_BUFFER_PO2, (int)MAX_BUFFER_PO2);
		WARN_PRINTS("The setting \"core/packet_stream_peer_max_buffer_po2\" (" + itos(po2) + ") lies outside " + itos(MIN_BUFFER_PO2) + " to " + itos(MAX_BUFFER_PO2) + ": " + itos(used) + " is used.");
		po2 = used;
	}
	set_input_buffer_max_size((1 << po2) - 4);
}

void PacketPeerStream::set_input_buffer_max_size(int p_max_size) {
	ERR_FAIL_COND(p_max_size < 0);
	ERR_FAIL_COND(p_max_size > (1 << MAX_BUFFER_PO2) - 4);
	ERR_FAIL_COND(ring_buffer.data_left());
	// The packet buffer holds a frame of the largest packet; the ring, twice
	// that, holds such a frame too (a ring keeps one slot free).
	int temp_size = (int)next_power_of_2((unsigned int)p_max_size + 4);
	int po2 = nearest_shift(temp_size);
	ERR_FAIL_COND(temp_buffer.resize(temp_size) != OK);
	ERR_FAIL_COND(ring_buffer.resize(po2 + 1) != OK);
}

bool PacketPeerStream::_peek_length(int p_offset, uint32_t &r_length) const {
	uint8_t lbuf[4];
	if (ring_buffer.copy(lbuf, p_offset, 4) != 4)
		return false;
	r_length = decode_uint32(lbuf);
	return true;
}

Error PacketPeerStream::_poll_buffer() const {
	ERR_FAIL_COND_V(peer.is_null(), ERR_UNCONFIGURED);
	// At most one packet buffer per poll, read in place: the free part of
	// the ring is one run of bytes, or two where it wraps.
	int budget = MIN(ring_buffer.space_left(), temp_buffer.size());
	for (int part = 0; part < 2 && budget > 0; part++) {
		int ask = MIN(budget, ring_buffer.contiguous_space_left());
		int received = 0;
		Error err = peer->get_partial_data(ring_buffer.write_ptr(), ask, received);
		if (err != OK)
			return err;
		ERR_FAIL_COND_V(received < 0 || received > ask, ERR_BUG);
		ring_buffer.advance_write(received);
		budget -= received;
		if (received < ask)
			break; // the stream has nothing more now
	}
	return OK;
}

int PacketPeerStream::get_available_packet_count() const {
	_poll_buffer();

	uint32_t remaining = ring_buffer.data_left() - known_bytes;
	uint32_t len;
	while (remaining >= 4 && _peek_length(known_bytes, len)) {
		if (len > remaining - 4 || len > (uint32_t)temp_buffer.size())
			break;
		remaining -= 4 + len;
		known_bytes += 4 + len;
		known_frames++;
	}
	return known_frames;
}

Error PacketPeerStream::get_packet(const uint8_t **r_buffer, int &r_buffer_size) const {
	ERR_FAIL_COND_V(peer.is_null(), ERR_UNCONFIGURED);
	_poll_buffer();

	int remaining = ring_buffer.data_left();
	ERR_FAIL_COND_V(remaining<4, ERR_UNAVAILABLE);
	uint32_t len = 0;
	_peek_length(0, len);
	remaining -= 4;
	// Such a frame can never be taken: the stream is out of step or hostile.
	ERR_FAIL_COND_V(len > (uint32_t)temp_buffer.size(), ERR_INVALID_DATA);
	ERR_FAIL_COND_V(remaining<(int)len, ERR_UNAVAILABLE);

	ring_buffer.advance_read(4);
	uint8_t *dst = temp_buffer.ptr();
	ring_buffer.read(dst, (int)len);
	if (known_frames > 0) {
		known_frames--;
		known_bytes -= 4 + (int)len;
	}
	*r_buffer = dst;
	r_buffer_size = (int)len;
	return OK;
}

Error PacketPeerStream::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	ERR_FAIL_COND_V(peer.is_null(), ERR_UNCONFIGURED);
	Error err = _poll_buffer();
	if (err != OK)
		return err;
	if (p_buffer_size == 0)
		return OK;
	ERR_FAIL_COND_V(p_buffer_size<0, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V((int64_t)p_buffer_size+4 > temp_buffer.size(), ERR_INVALID_PARAMETER);

	// memmove: the packet may be the one get_packet just handed out.
	uint8_t *frame = temp_buffer.ptr();
	ERR_FAIL_NULL_V(frame, ERR_OUT_OF_MEMORY);
	memmove(frame + 4, p_buffer, p_buffer_size);
	encode_uint32((uint32_t)p_buffer_size, frame);
	return peer->put_data(frame, p_buffer_size + 4);
}

bool PacketPeerStream::is_stuck() const {
	uint32_t len;
	return _peek_length(0, len) && len > (uint32_t)temp_buffer.size();
}

int PacketPeerStream::get_max_packet_size() const {
	return temp_buffer.size();
}

void PacketPeerStream::set_stream_peer(const Ref<StreamPeer> &p_peer) {
	if (p_peer == peer)
		return;
	ring_buffer.advance_read(ring_buffer.data_left());
	known_frames = 0;
	known_bytes = 0;
	peer = p_peer;
}

void PacketPeerStream::_set_stream_peer(REF p_peer) {
	ERR_FAIL_COND(p_peer.is_null());
	set_stream_peer(p_peer);
}

void PacketPeerStream::_bind_methods() {
	ObjectTypeDB::bind_method("set_stream_peer", &PacketPeerStream::_set_stream_peer);
}
