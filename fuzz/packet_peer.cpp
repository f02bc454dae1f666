// Packet framing from an untrusted stream (the remote debugger's connection,
// any TCP peer): arbitrary bytes, handed out in chunk sizes the input also
// chooses, must give whole packets or errors, never a crash, a read or write
// outside the buffers, or a packet larger than the peer's packet buffer. A
// count of waiting packets must be what get_packet then delivers.
#include <cstddef>
#include <cstdint>

#include "core/io/packet_peer.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"

namespace {

/* Hands out the input's bytes in the chunk sizes given; takes every write. */
class FuzzStream : public StreamPeer {
public:
	const uint8_t *data = nullptr;
	size_t size = 0;
	size_t pos = 0;
	const uint8_t *chunks = nullptr;
	size_t chunk_count = 0;
	size_t next_chunk = 0;

	Error put_data(const uint8_t *, int) override { return OK; }
	Error put_partial_data(const uint8_t *, int p_bytes, int &r_sent) override {
		r_sent = p_bytes;
		return OK;
	}
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
		size_t n = MIN((size_t)p_bytes, size - pos);
		if (chunk_count) {
			size_t chunk = (size_t)chunks[next_chunk++ % chunk_count] * 16 + 1;
			n = MIN(n, chunk);
		}
		memcpy(p_buffer, data + pos, n);
		pos += n;
		r_received = (int)n;
		return OK;
	}
	Error get_data(uint8_t *p_buffer, int p_bytes) override {
		int received = 0;
		get_partial_data(p_buffer, p_bytes, received);
		return received == p_bytes ? OK : ERR_UNAVAILABLE;
	}
	int get_available_bytes() const override { return (int)(size - pos); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false;
		return true;
	}();
	(void)ready;
	// The first byte: a packet buffer of 1 to 4 KiB and how many chunk sizes follow.
	if (size < 2)
		return 0;
	int max_size = 1024 << (data[0] & 3);
	size_t chunk_count = MIN((size_t)(data[0] >> 2), size - 1);
	Ref<FuzzStream> stream = memnew(FuzzStream);
	stream->chunks = data + 1;
	stream->chunk_count = chunk_count;
	stream->data = data + 1 + chunk_count;
	stream->size = size - 1 - chunk_count;

	Ref<PacketPeerStream> packets;
	packets.instance();
	packets->set_input_buffer_max_size(max_size - 4);
	packets->set_stream_peer(stream);

	// Every poll either takes input or finds none left: bounded by the size.
	for (size_t round = 0; round < size + 8; round++) {
		int count = packets->get_available_packet_count();
		for (int i = 0; i < count; i++) {
			const uint8_t *buf = nullptr;
			int len = -1;
			Error err = (i & 1) ? OK : packets->get_packet(&buf, len);
			if (i & 1) {
				Variant value;
				err = packets->get_var(value);
				if (err == ERR_INVALID_DATA)
					continue; // a packet was taken that is not a value
			}
			if (err != OK)
				__builtin_trap(); // counted, so it must be there
			if (!(i & 1)) {
				if (len < 0 || len > packets->get_max_packet_size())
					__builtin_trap();
				// Echo it back: the bytes must survive being sent.
				packets->put_packet(buf, len);
			}
		}
		if (count == 0 && stream->pos == stream->size) {
			const uint8_t *buf;
			int len;
			packets->get_packet(&buf, len); // an incomplete or refused frame
			break;
		}
	}
	return 0;
}
