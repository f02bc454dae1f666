// Packet peers over streams: the frame on the wire, frames that arrive in
// pieces, together or across the end of the ring, the size rules between two
// peers, frames that can never be taken, changing streams, the settings that
// size the buffers, and the packet and value calls scripts make.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/io/marshalls.h"
#include "core/io/packet_peer.h"
#include "tests/core/io/value_description.h"
#include "tests/support/report_capture.h"

using namespace value_description;

namespace {

/* A stream whose reads hand out scripted chunk sizes (then whatever is there)
 * and which records every count it is asked for and every byte written. */
class ScriptedStream : public StreamPeer {
public:
	std::deque<uint8_t> incoming;
	// Each read that succeeds takes one entry as its upper limit, even if no bytes are waiting.
	// Once the list is empty, reads are limited by the request and by what is queued.
	std::deque<int> chunks;
	// Filled before the error check, so failed reads are recorded too.
	std::vector<int> asked;
	std::vector<uint8_t> sent;
	int put_calls = 0;
	Error get_error = OK;
	Error put_error = OK;

	// Adds raw bytes at the back without a length, so a test can queue half a frame or several
	// frames in a row.
	void feed(const std::vector<uint8_t> &p_bytes) { incoming.insert(incoming.end(), p_bytes.begin(), p_bytes.end()); }

	// A failing call still counts in put_calls but leaves sent unchanged, so a test can tell a
	// refused write from one that was not tried.
	Error put_data(const uint8_t *p_data, int p_bytes) override {
		put_calls++;
		if (put_error != OK)
			return put_error;
		sent.insert(sent.end(), p_data, p_data + p_bytes);
		return OK;
	}
	Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override {
		r_sent = p_bytes;
		return put_data(p_data, p_bytes);
	}
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
		asked.push_back(p_bytes);
		r_received = 0;
		if (get_error != OK)
			return get_error;
		// The smallest of the request, the queued bytes and the next chunk wins: a request for
		// 1024 with 14 bytes queued and a chunk of 4 delivers 4. A short or empty read still
		// returns OK.
		size_t n = MIN((size_t)p_bytes, incoming.size());
		if (!chunks.empty()) {
			n = MIN(n, (size_t)chunks.front());
			chunks.pop_front();
		}
		for (size_t i = 0; i < n; i++) {
			p_buffer[i] = incoming.front();
			incoming.pop_front();
		}
		r_received = (int)n;
		return OK;
	}
	// Goes through get_partial_data, so it uses up a chunk and is recorded in asked. Bytes taken
	// by a read that comes up short are not put back.
	Error get_data(uint8_t *p_buffer, int p_bytes) override {
		int received;
		get_partial_data(p_buffer, p_bytes, received);
		return received == p_bytes ? OK : ERR_UNAVAILABLE;
	}
	int get_available_bytes() const override { return (int)incoming.size(); }
};

// Builds the expected wire form independently of the peer: a 4-byte payload length that does not
// count itself, then the payload. Three payload bytes give a frame of 7.
std::vector<uint8_t> frame(const std::vector<uint8_t> &p_payload) {
	std::vector<uint8_t> out(4 + p_payload.size());
	encode_uint32((uint32_t)p_payload.size(), out.data());
	std::copy(p_payload.begin(), p_payload.end(), out.begin() + 4);
	return out;
}

// Bytes wrap modulo 256, so pattern(3, 5) is 5, 36, 67. Seeds that differ modulo 256 differ at
// every position, which exposes a payload mixed up with another one.
std::vector<uint8_t> pattern(int p_size, int p_seed) {
	std::vector<uint8_t> out(p_size);
	for (int i = 0; i < p_size; i++)
		out[i] = (uint8_t)(i * 31 + p_seed);
	return out;
}

// A packet peer already attached to its scripted stream. The fixture keeps its own reference to
// the stream so that tests can feed it and inspect it from the far side.
struct Peer {
	Ref<PacketPeerStream> packets;
	Ref<ScriptedStream> stream;
	Peer() {
		packets.instance();
		stream = Ref<ScriptedStream>(memnew(ScriptedStream));
		packets->set_stream_peer(stream);
	}
	/* The next packet's bytes, or the error. */
	Error take(std::vector<uint8_t> &r_bytes) {
		// The peer hands out a pointer to bytes it holds, so they are copied at once, before
		// another call can touch them. On an error r_bytes keeps its old contents.
		const uint8_t *buf = nullptr;
		int size = -1;
		Error err = packets->get_packet(&buf, size);
		if (err == OK)
			r_bytes.assign(buf, buf + size);
		return err;
	}
};

struct ScopedSettings {
	Globals globals;
	ScopedSettings(const char *p_name, const char *p_value) { globals.set(p_name, p_value); }
};

} // namespace

TEST(PacketPeerStream, FramesOnTheWire) {
	Peer a;
	std::vector<uint8_t> payload = pattern(5, 1);
	EXPECT_EQ(a.packets->put_packet(payload.data(), 5), OK);
	EXPECT_EQ(hex(a.stream->sent), hex(frame(payload)));
	EXPECT_EQ(a.stream->put_calls, 1); // one call per frame

	// Empty packets never travel.
	EXPECT_EQ(a.packets->put_packet(payload.data(), 0), OK);
	// The count is still 1, so the empty packet returned OK without reaching the stream, not even
	// as a bare length.
	EXPECT_EQ(a.stream->put_calls, 1);

	// A value is its bare encoding inside one frame.
	a.stream->sent.clear();
	Array value;
	value.push_back(7);
	value.push_back("hi");
	EXPECT_EQ(a.packets->put_var(value), OK);
	// The length 0x1c is 28, seven words: the array type and its count of 2, the integer type and
	// 7, then the string type, its length 2 and "hi" padded to four bytes.
	EXPECT_EQ(hex(a.stream->sent), "1c000000"
	                               "15000000020000000200000007000000040000000200000068690000");

	// A received frame of length 0 is a packet of size 0.
	a.stream->feed(frame({}));
	// Starts non-empty, so finding it empty later proves that the zero-length packet really
	// replaced the contents.
	std::vector<uint8_t> got = { 1 };
	EXPECT_EQ(a.packets->get_available_packet_count(), 1);
	EXPECT_EQ(a.take(got), OK);
	EXPECT_TRUE(got.empty());

	// Values come back through get_var.
	a.stream->feed(a.stream->sent);
	Variant back;
	EXPECT_EQ(a.packets->get_var(back), OK);
	EXPECT_EQ(describe(back), describe(value));
}

TEST(PacketPeerStream, FramesThatArriveInPieces) {
	const struct {
		const char *what;
		std::vector<std::vector<uint8_t>> payloads;
		std::vector<int> chunks;
		// Each poll is expected to make one read and so use one chunk. In the first row the
		// 14-byte frame has 1, 3, 4, 13 and then 14 bytes present, so the count stays 0 until the
		// fifth poll. In the last row 9 bytes are a whole 7-byte frame plus 2 bytes of the next
		// length.
		std::vector<int> counts; // after each poll
	} rows[] = {
		{ "split inside the length", { pattern(10, 1) }, { 1, 2, 1, 9, 1 }, { 0, 0, 0, 0, 1 } },
		{ "split inside the payload", { pattern(10, 2) }, { 4, 5, 5 }, { 0, 0, 1 } },
		{ "two frames in one read", { pattern(3, 3), pattern(6, 4) }, { 17 }, { 2 } },
		{ "a frame and a half", { pattern(3, 5), pattern(6, 6) }, { 9, 8 }, { 1, 2 } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		Peer p;
		for (const auto &payload : row.payloads)
			p.stream->feed(frame(payload));
		p.stream->chunks.assign(row.chunks.begin(), row.chunks.end());
		for (size_t i = 0; i < row.counts.size(); i++)
			EXPECT_EQ(p.packets->get_available_packet_count(), row.counts[i]) << "poll " << i;
		// The polls have drained the stream by now, so these packets come out of the peer's own
		// buffer, in the order they were fed.
		for (const auto &payload : row.payloads) {
			std::vector<uint8_t> got;
			ASSERT_EQ(p.take(got), OK);
			EXPECT_EQ(hex(got), hex(payload));
		}
		ReportCapture capture;
		std::vector<uint8_t> none;
		EXPECT_EQ(p.take(none), ERR_UNAVAILABLE);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' remaining<4 ' is true. returned: ERR_UNAVAILABLE" }));
	}

	// An incomplete frame stays for a later call.
	Peer p;
	std::vector<uint8_t> bytes = frame(pattern(8, 9));
	// Seven of the 12 bytes: the whole length and 3 of the 8 payload bytes. The length can be
	// read, so the refusal comes from the payload check and not from the check for 4 bytes.
	p.stream->feed(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 7));
	{
		ReportCapture capture;
		std::vector<uint8_t> got;
		EXPECT_EQ(p.take(got), ERR_UNAVAILABLE);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' remaining<(int)len ' is true. returned: ERR_UNAVAILABLE" }));
	}
	p.stream->feed(std::vector<uint8_t>(bytes.begin() + 7, bytes.end()));
	std::vector<uint8_t> got;
	// Succeeds only if the failed attempt left the length and the first payload bytes in place.
	EXPECT_EQ(p.take(got), OK);
	EXPECT_EQ(hex(got), hex(pattern(8, 9)));
}

TEST(PacketPeerStream, FramesAcrossTheEndOfTheRing) {
	Peer p;
	// The packet buffer must hold the 4-byte length as well: 1000 + 4 is rounded up to 1024.
	p.packets->set_input_buffer_max_size(1000); // a ring of 2048 bytes
	EXPECT_EQ(p.packets->get_max_packet_size(), 1024);
	for (int round = 0; round < 40; round++) {
		SCOPED_TRACE(round);
		// Payloads grow from 300 to 963 bytes, so the largest frame, 967, still fits in 1024. The
		// 40 frames total 25420 bytes, which is over twelve times round the ring with the wrap
		// falling at varying places.
		std::vector<uint8_t> payload = pattern(300 + round * 17, round);
		p.stream->feed(frame(payload));
		// Assigned afresh, so chunks left from the round before are dropped. The smallest frame is
		// 304 bytes, so a first read of 100 leaves all of them incomplete.
		p.stream->chunks = { 100, 1000, 1000 };
		int polls = 0;
		// The limit of 10 makes a frame that does not complete fail the test instead of hanging
		// it.
		while (p.packets->get_available_packet_count() == 0 && polls < 10)
			polls++;
		std::vector<uint8_t> got;
		ASSERT_EQ(p.take(got), OK);
		EXPECT_EQ(hex(got), hex(payload));
	}
	// No read from the stream ever asks for more than the packet buffer holds.
	for (int asked : p.stream->asked)
		EXPECT_LE(asked, 1024);
}

TEST(PacketPeerStream, EveryPacketTheSenderAcceptsArrives) {
	Peer sender, receiver;
	EXPECT_EQ(sender.packets->get_max_packet_size(), 65536);
	// 65532 is the largest payload accepted, since with its 4-byte length it fills the 65536-byte
	// buffer exactly. The single byte afterwards checks that a full-size frame leaves both peers
	// usable.
	for (int size : { 65531, 65532, 1 }) {
		SCOPED_TRACE(size);
		std::vector<uint8_t> payload = pattern(size, size);
		ASSERT_EQ(sender.packets->put_packet(payload.data(), size), OK);
		receiver.stream->feed(sender.stream->sent);
		sender.stream->sent.clear();
		int polls = 0;
		while (receiver.packets->get_available_packet_count() == 0 && polls < 10)
			polls++;
		std::vector<uint8_t> got;
		ASSERT_EQ(receiver.take(got), OK);
		EXPECT_EQ(got == payload, true);
	}
	for (int asked : receiver.stream->asked)
		EXPECT_LE(asked, 65536);

	ReportCapture capture;
	std::vector<uint8_t> too_big(65533);
	// One byte over the limit: 65533 + 4 is 65537.
	EXPECT_EQ(sender.packets->put_packet(too_big.data(), 65533), ERR_INVALID_PARAMETER);
	EXPECT_EQ(sender.packets->put_packet(too_big.data(), -1), ERR_INVALID_PARAMETER);
	// Adding 4 to this size would overflow a 32-bit int. The check widens to 64 bits first, so the
	// sum is compared as a large positive number and refused before the buffer is read.
	EXPECT_EQ(sender.packets->put_packet(too_big.data(), INT32_MAX), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' (int64_t)p_buffer_size+4 > temp_buffer.size() ' is true. returned: ERR_INVALID_PARAMETER", "Condition ' p_buffer_size<0 ' is true. returned: ERR_INVALID_PARAMETER", "Condition ' (int64_t)p_buffer_size+4 > temp_buffer.size() ' is true. returned: ERR_INVALID_PARAMETER" }));
	EXPECT_TRUE(sender.stream->sent.empty());
}

TEST(PacketPeerStream, FramesThatCanNeverBeTakenAreRefused) {
	// The first two lengths would be negative as a signed int and could slip past a signed size
	// check. The third is one more than the packet buffer holds.
	for (uint32_t len : { 0x80000000u, 0xffffffffu, 65537u }) {
		SCOPED_TRACE(len);
		Peer p;
		std::vector<uint8_t> header(4);
		encode_uint32(len, header.data());
		p.stream->feed(header);
		p.stream->feed(pattern(100, 1));
		// The count gives no hint of the bad length, it just stays 0. The error appears when the
		// packet is asked for.
		EXPECT_EQ(p.packets->get_available_packet_count(), 0);
		ReportCapture capture;
		std::vector<uint8_t> got;
		// Only 100 payload bytes are there, yet the answer is ERR_INVALID_DATA and not
		// ERR_UNAVAILABLE, because the length is judged before waiting for the rest.
		EXPECT_EQ(p.take(got), ERR_INVALID_DATA);
		EXPECT_EQ(p.take(got), ERR_INVALID_DATA); // it stays: the owner drops the stream
		EXPECT_EQ(capture.texts(), std::vector<std::string>(2, "Condition ' len > (uint32_t)temp_buffer.size() ' is true. returned: ERR_INVALID_DATA"));
	}
	// As long as the packet buffer itself is still deliverable.
	Peer p;
	// Receiving compares the payload alone with the buffer, while sending also counts the length,
	// so a peer can take 4 bytes more than it would send. The ring has to hold the full 65540-byte
	// frame.
	std::vector<uint8_t> payload = pattern(65536, 7);
	p.stream->feed(frame(payload));
	int polls = 0;
	while (p.packets->get_available_packet_count() == 0 && polls < 10)
		polls++;
	std::vector<uint8_t> got;
	EXPECT_EQ(p.take(got), OK);
	EXPECT_TRUE(got == payload);
}

TEST(PacketPeerStream, EchoingTheLastPacketKeepsItsBytes) {
	Peer p;
	std::vector<uint8_t> payload = pattern(40, 3);
	p.stream->feed(frame(payload));
	p.stream->feed(frame(pattern(20, 4))); // arrives while the echo is sent
	// 44 bytes are exactly the first frame, so the second is still in the stream when the packet
	// is taken.
	p.stream->chunks = { 44 };
	const uint8_t *buf;
	int size;
	ASSERT_EQ(p.packets->get_packet(&buf, size), OK);
	// buf still points at the peer's memory here, and put_packet reads from the stream before it
	// writes. The incoming frame must not overwrite the bytes being sent.
	ASSERT_EQ(p.packets->put_packet(buf, size), OK);
	EXPECT_EQ(hex(p.stream->sent), hex(frame(payload)));
}

TEST(PacketPeerStream, ChangingTheStream) {
	Peer p;
	p.stream->feed(frame(pattern(4, 1)));
	// This poll moves the frame out of the stream into the peer, so the later counts show what the
	// peer kept and not what the stream could deliver again.
	EXPECT_EQ(p.packets->get_available_packet_count(), 1);
	p.packets->set_stream_peer(p.stream); // the same stream keeps what it delivered
	EXPECT_EQ(p.packets->get_available_packet_count(), 1);

	Ref<ScriptedStream> other = Ref<ScriptedStream>(memnew(ScriptedStream));
	p.packets->set_stream_peer(other); // another drops it
	EXPECT_EQ(p.packets->get_available_packet_count(), 0);

	// Through the script binding: null is refused, any other object detaches.
	{
		ReportCapture capture;
		p.packets->call("set_stream_peer", Variant());
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' p_peer.is_null() ' is true." }));
		// A frame fed to the old stream still arrives, which shows that the refused null left it
		// attached.
		other->feed(frame(pattern(2, 2)));
		EXPECT_EQ(p.packets->get_available_packet_count(), 1);
	}
	Ref<Reference> not_a_stream;
	not_a_stream.instance();
	p.packets->call("set_stream_peer", not_a_stream);
	ReportCapture capture;
	const uint8_t *buf;
	int size;
	EXPECT_EQ(p.packets->get_packet(&buf, size), ERR_UNCONFIGURED);
	EXPECT_EQ(p.packets->put_packet((const uint8_t *)"x", 1), ERR_UNCONFIGURED);
	// The count cannot return an error, so it answers 0, but it reports the missing stream like
	// the other two calls. That makes the third report expected below.
	EXPECT_EQ(p.packets->get_available_packet_count(), 0);
	EXPECT_EQ(capture.texts(), std::vector<std::string>(3, "Condition ' peer.is_null() ' is true. returned: ERR_UNCONFIGURED"));
}

TEST(PacketPeerStream, StreamErrors) {
	Peer p;
	p.stream->get_error = ERR_CONNECTION_ERROR;
	// Sending polls the stream for input first, so a read error ends the call before anything is
	// written.
	EXPECT_EQ(p.packets->put_packet((const uint8_t *)"x", 1), ERR_CONNECTION_ERROR);
	EXPECT_TRUE(p.stream->sent.empty());
	// The read has to succeed again, or the write error set next would not be reached.
	p.stream->get_error = OK;
	p.stream->put_error = ERR_CANT_CONNECT;
	EXPECT_EQ(p.packets->put_packet((const uint8_t *)"x", 1), ERR_CANT_CONNECT);
}

TEST(PacketPeerStream, BufferSizesFromTheSetting) {
	const struct {
		// The exponent of the buffer size, held to the range 10 to 24. A value outside is moved to
		// the nearer end with one warning: 5 gives 1 << 10, and 31 gives 1 << 24.
		const char *po2;
		int max_packet;
		bool warned;
	} rows[] = {
		{ "12", 4096, false },
		{ "10", 1024, false },
		{ "24", 1 << 24, false },
		{ "5", 1024, true },
		{ "31", 1 << 24, true },
		{ "-3", 1024, true },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.po2);
		Globals globals;
		// Must be set before the peer is created, as the new peer already has its buffers sized
		// from it.
		globals.set("core/packet_stream_peer_max_buffer_po2", row.po2);
		ReportCapture capture;
		Ref<PacketPeerStream> packets;
		packets.instance();
		EXPECT_EQ(packets->get_max_packet_size(), row.max_packet);
		EXPECT_EQ(capture.count(), row.warned ? 1u : 0u);
		if (row.warned) {
			EXPECT_EQ(capture.last().type, ERR_HANDLER_WARNING);
		}
	}

	// Resizing by hand: the packet buffer for the largest frame, and refused
	// while bytes wait.
	Peer p;
	// 1020 + 4 is exactly 1024, so no larger buffer is needed.
	p.packets->set_input_buffer_max_size(1020);
	EXPECT_EQ(p.packets->get_max_packet_size(), 1024);
	p.stream->feed({ 1, 2 });
	// Called for its side effect: it pulls the two bytes into the ring. Left in the stream, they
	// would not block the resize. Even part of a length counts as waiting data.
	p.packets->get_available_packet_count();
	ReportCapture capture;
	p.packets->set_input_buffer_max_size(5000);
	EXPECT_EQ(p.packets->get_max_packet_size(), 1024);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' ring_buffer.data_left() ' is true." }));
}

TEST(PacketPeer, ScriptCalls) {
	Peer p;
	EXPECT_FALSE(ObjectTypeDB::can_instance("PacketPeer"));
	EXPECT_TRUE(ObjectTypeDB::can_instance("PacketPeerStream"));
	{
		ReportCapture capture;
		Variant nothing = p.packets->call("get_packet");
		EXPECT_EQ(nothing.get_type(), Variant::RAW_ARRAY);
		EXPECT_EQ(DVector<uint8_t>(nothing).size(), 0);
		// Scripts get an empty array both for a failure and for an empty packet, and this call
		// tells the two apart.
		EXPECT_EQ(int(p.packets->call("get_packet_error")), ERR_UNAVAILABLE);
		EXPECT_EQ(p.packets->call("get_var").get_type(), Variant::NIL);
	}

	DVector<uint8_t> raw;
	raw.push_back(9);
	raw.push_back(8);
	EXPECT_EQ(int(p.packets->call("put_packet", raw)), OK);
	EXPECT_EQ(int(p.packets->call("put_packet", DVector<uint8_t>())), OK);
	EXPECT_EQ(int(p.packets->call("put_var", "hi")), OK);
	p.stream->feed(p.stream->sent);
	// Two frames from three successful puts, because the empty array put nothing on the wire.
	EXPECT_EQ(int(p.packets->call("get_available_packet_count")), 2);
	Variant packet = p.packets->call("get_packet");
	// The success replaces the ERR_UNAVAILABLE left by the earlier call.
	EXPECT_EQ(int(p.packets->call("get_packet_error")), OK);
	DVector<uint8_t> got = packet;
	ASSERT_EQ(got.size(), 2);
	EXPECT_EQ(got[0], 9);
	EXPECT_EQ(got[1], 8);
	EXPECT_EQ(String(p.packets->call("get_var")), "hi");

	// A value that cannot be encoded is refused, and nothing is sent.
	Array loop(true);
	// The array now contains itself, so encoding it would have no end.
	loop.push_back(loop);
	p.stream->sent.clear();
	{
		ReportCapture capture;
		EXPECT_EQ(p.packets->put_var(loop), ERR_INVALID_PARAMETER);
	}
	EXPECT_TRUE(p.stream->sent.empty());
	// Breaks the cycle, as the array would otherwise keep a reference to itself and not be freed.
	loop.clear();
}
