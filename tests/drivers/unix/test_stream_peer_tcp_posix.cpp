// The TCP stream over POSIX sockets against small Python peers on loopback:
// connecting over either family, every byte delivered before the end, refused
// connections reaching STATUS_ERROR, blocking writes that wait for the
// connection, the inactivity deadline, one deadline for a whole blocking call
// however its bytes trickle, no deadline without a limit, writes to a closed
// peer, reconnecting without leaking the old socket, the reports of an
// unconnected peer, and the script-facing connect by name.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/io/marshalls.h"
#include "core/io/stream_peer_tcp.h"
#include "core/object_type_db.h"
#include "tests/drivers/unix/net_fixture.h"
#include "tests/support/fake_resolver.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"

namespace {

std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

std::vector<uint8_t> pattern(int p_count) {
	std::vector<uint8_t> out(p_count);
	for (int i = 0; i < p_count; i++)
		out[i] = (uint8_t)(i % 251);
	return out;
}

/* Connects and waits for the outcome; the status it reached. */
StreamPeerTCP::Status connect_and_wait(Ref<StreamPeerTCP> p_peer, const char *p_host, int p_port) {
	if (p_peer->connect(IP_Address(String(p_host)), p_port) != OK)
		return StreamPeerTCP::STATUS_NONE;
	wait_until([&] { return p_peer->get_status() != StreamPeerTCP::STATUS_CONNECTING; });
	return p_peer->get_status();
}

/* A value as get_var reads it: its length, then its encoding. */
std::vector<uint8_t> framed_variant(const Variant &p_value) {
	int len = 0;
	encode_variant(p_value, nullptr, len);
	std::vector<uint8_t> out(4 + len);
	encode_uint32((uint32_t)len, out.data());
	encode_variant(p_value, out.data() + 4, len);
	return out;
}

/* Our end of the loopback connection to p_port: the descriptor of this
 * process whose peer is that port; -1 when there is none. */
int socket_to_port(int p_port) {
	for (int fd = 0; fd < 1024; fd++) {
		struct sockaddr_storage addr;
		socklen_t len = sizeof(addr);
		if (getpeername(fd, (struct sockaddr *)&addr, &len) == 0 && addr.ss_family == AF_INET && ntohs(((struct sockaddr_in *)&addr)->sin_port) == p_port)
			return fd;
	}
	return -1;
}

struct Family {
	const char *host;
	const char *tag;
	const char *printed;
};

const Family families[] = {
	{ "127.0.0.1", "4", "127.0.0.1" },
	{ "::1", "6", "0:0:0:0:0:0:0:1" },
};

} // namespace

TEST(StreamPeerTCPPosix, EveryByteArrivesBeforeThePeerCloses) {
	for (const Family &f : families) {
		SCOPED_TRACE(f.host);
		PythonPeer peer(std::string("tcp_send_close ") + f.tag + " 100");
		ASSERT_GT(peer.port, 0);
		Ref<StreamPeerTCP> tcp = StreamPeerTCP::create_ref();
		ASSERT_TRUE(tcp.is_valid());
		ASSERT_EQ(tcp->connect(IP_Address(String(f.host)), peer.port), OK);
		EXPECT_TRUE(tcp->is_connected()); // a pending attempt counts
		ASSERT_TRUE(wait_until([&] { return tcp->get_status() == StreamPeerTCP::STATUS_CONNECTED; }));
		EXPECT_EQ(text(tcp->get_connected_host()), f.printed);
		EXPECT_EQ(tcp->get_connected_port(), peer.port);
		tcp->set_nodelay(true);

		// Partial reads gather all 100 bytes; only the read after them ends.
		std::vector<uint8_t> got;
		Error err = OK;
		auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (err == OK && std::chrono::steady_clock::now() < end) {
			uint8_t buf[37];
			int received = -1;
			err = tcp->get_partial_data(buf, sizeof(buf), received);
			if (err == OK)
				got.insert(got.end(), buf, buf + received);
		}
		EXPECT_EQ(err, ERR_FILE_EOF);
		EXPECT_EQ(got, pattern(100));
		EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_NONE);
		EXPECT_FALSE(tcp->is_connected());
		EXPECT_EQ(tcp->get_connected_port(), 0);
		EXPECT_EQ(tcp->get_connected_host(), IP_Address());
	}
}

TEST(StreamPeerTCPPosix, ABlockingReadLongerThanWhatArrivesEndsWithEof) {
	PythonPeer peer("tcp_send_close 4 100");
	Ref<StreamPeerTCP> tcp = StreamPeerTCP::create_ref();
	ASSERT_EQ(tcp->connect(IP_Address("127.0.0.1"), peer.port), OK);
	// The blocking read waits for the connection itself.
	const std::vector<uint8_t> sent = pattern(100);
	std::vector<uint8_t> buf(60, 0xee);
	ASSERT_EQ(tcp->get_data(buf.data(), 60), OK);
	EXPECT_EQ(buf, std::vector<uint8_t>(sent.begin(), sent.begin() + 60));
	EXPECT_TRUE(wait_until([&] { return tcp->get_available_bytes() == 40; }));
	std::fill(buf.begin(), buf.end(), 0xee);
	EXPECT_EQ(tcp->get_data(buf.data(), 60), ERR_FILE_EOF);
	EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 40), std::vector<uint8_t>(sent.begin() + 60, sent.end()));
	EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_NONE);
	int received = -1;
	EXPECT_EQ(tcp->get_partial_data(buf.data(), 1, received), FAILED);
}

TEST(StreamPeerTCPPosix, ARefusedConnectionReachesErrorWithinASecond) {
	for (bool ipv6 : { false, true }) {
		SCOPED_TRACE(ipv6);
		RefusedPort refused(ipv6);
		ASSERT_GT(refused.port, 0);
		Ref<StreamPeerTCP> tcp = StreamPeerTCP::create_ref();
		ASSERT_EQ(tcp->connect(IP_Address(ipv6 ? "::1" : "127.0.0.1"), refused.port), OK);
		EXPECT_TRUE(wait_until([&] { return tcp->get_status() != StreamPeerTCP::STATUS_CONNECTING; }, 1.0));
		EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_ERROR);
		EXPECT_FALSE(tcp->is_connected());
		uint8_t byte = 1;
		int count = -1;
		EXPECT_EQ(tcp->put_data(&byte, 1), FAILED);
		EXPECT_EQ(tcp->get_partial_data(&byte, 1, count), FAILED);
		EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_ERROR); // until disconnected
		tcp->disconnect();
		EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_NONE);

		// A blocking write straight after connect waits for the outcome and
		// never reports bytes it did not send.
		ASSERT_EQ(tcp->connect(IP_Address(ipv6 ? "::1" : "127.0.0.1"), refused.port), OK);
		EXPECT_EQ(tcp->put_data(&byte, 1), FAILED);
		EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_ERROR);
	}
}

TEST(StreamPeerTCPPosix, ABlockingWriteWaitsForThePendingConnection) {
	PythonPeer peer("tcp_echo 6");
	Ref<StreamPeerTCP> tcp = StreamPeerTCP::create_ref();
	ASSERT_EQ(tcp->connect(IP_Address("::1"), peer.port), OK);
	const uint8_t hello[] = "hello, peer";
	ASSERT_EQ(tcp->put_data(hello, 11), OK);
	uint8_t back[11] = {};
	ASSERT_EQ(tcp->get_data(back, 11), OK);
	EXPECT_EQ(std::string((const char *)back, 11), "hello, peer");
	tcp->disconnect();
	EXPECT_EQ(peer.finish(), "echoed 11\n");
}

TEST(StreamPeerTCPPosix, ASilentPeerTripsTheInactivityDeadline) {
	Globals settings;
	settings.set("network/limits/stream_timeout_seconds", 0.3);
	PythonPeer peer("tcp_silent 4 5");
	Ref<StreamPeerTCP> tcp = StreamPeerTCP::create_ref();
	ASSERT_EQ(connect_and_wait(tcp, "127.0.0.1", peer.port), StreamPeerTCP::STATUS_CONNECTED);

	uint8_t buf[10];
	int received = -1;
	EXPECT_EQ(tcp->get_partial_data(buf, sizeof(buf), received), OK);
	EXPECT_EQ(received, 0);

	ReportCapture capture;
	auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(tcp->get_data(buf, sizeof(buf)), FAILED);
	double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	EXPECT_GE(waited, 0.25);
	EXPECT_LT(waited, 3.0);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Method/Function Failed, returning: FAILED" }));
	EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_NONE);

	// A peer that never takes what is sent trips it on the write side too;
	// partial writes meanwhile report what went. The sink never sees this end
	// go (its FIN waits behind the unsent bytes), so it stops by its own time.
	PythonPeer sink("tcp_silent 4 3");
	ASSERT_EQ(connect_and_wait(tcp, "127.0.0.1", sink.port), StreamPeerTCP::STATUS_CONNECTED);
	std::vector<uint8_t> block(1 << 20, 0x42);
	int sent = (int)block.size();
	for (int i = 0; i < 200 && sent == (int)block.size(); i++)
		ASSERT_EQ(tcp->put_partial_data(block.data(), (int)block.size(), sent), OK);
	EXPECT_LT(sent, (int)block.size()); // the send buffer filled
	capture.clear();
	EXPECT_EQ(tcp->put_data(block.data(), (int)block.size()), FAILED);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Method/Function Failed, returning: FAILED" }));
	EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_NONE);
}

/* Each blocking form against a peer that keeps every single wait shorter
 * than the limit (a byte at a time, or draining a little at a time) or sends
 * part of what is asked and stops: the call as a whole gives up at the
 * limit, fails as a silent peer does and leaves the stream disconnected. The
 * typed forms' first read or write takes most of the limit, so a second one
 * that counted from its own start would run past it. */
TEST(StreamPeerTCPPosix, ABlockingCallGivesUpAtItsLimitHoweverTheBytesTrickle) {
	const double limit = 0.3;
	Globals settings;
	settings.set("network/limits/stream_timeout_seconds", limit);
	const std::string drip = " 0.08 " + hex_of(pattern(30)); // 30 bytes over 2.4 s
	const std::string timed_out = "Method/Function Failed, returning: FAILED";
	const std::vector<uint8_t> block(256 * 1024, 0x42); // 1.6 s at the drain's pace
	DVector<uint8_t> block_array;
	block_array.resize((int)block.size());
	const std::vector<uint8_t> var_bytes = framed_variant(Variant(77)); // 4 + 8 bytes
	const std::vector<uint8_t> var_head(var_bytes.begin(), var_bytes.begin() + 7); // the length and 3 bytes
	uint8_t buf[20];
	struct Row {
		const char *call;
		std::string peer;
		bool fill_first; // fill the send buffers before the call, which then waits for the first drain
		std::function<int(StreamPeerTCP *)> run;
		int result;
		std::vector<std::string> reports;
	};
	const Row rows[] = {
		{ "get_data, a byte every 80 ms", "tcp_trickle 4" + drip, false, [&](StreamPeerTCP *p) { return (int)p->get_data(buf, 20); }, FAILED, { timed_out } },
		{ "get_data, 2 of 10 bytes", "tcp_trickle 4 0 0102", false, [&](StreamPeerTCP *p) { return (int)p->get_data(buf, 10); }, FAILED, { timed_out } },
		{ "get_32, a byte every 150 ms", "tcp_trickle 4 0.15 00000000", false, [&](StreamPeerTCP *p) { return (int)p->get_32(); }, 0, { timed_out } },
		{ "get_var, a byte every 80 ms", "tcp_trickle 4 0.08 " + hex_of(var_bytes), false, [&](StreamPeerTCP *p) { return (int)p->get_var().get_type(); }, Variant::NIL, { timed_out, "Condition ' err!=OK ' is true. returned: Variant()" } },
		{ "get_var, the length and part of the value", "tcp_trickle 4 0.08 " + hex_of(var_head), false, [&](StreamPeerTCP *p) { return (int)p->get_var().get_type(); }, Variant::NIL, { timed_out, "Condition ' err!=OK ' is true. returned: Variant()" } },
		{ "get_utf8_string, a byte every 80 ms", "tcp_trickle 4" + drip, false, [&](StreamPeerTCP *p) { return p->get_utf8_string(20).length(); }, 0, { timed_out, "Condition ' err!=OK ' is true. returned: String()" } },
		{ "get_string, a byte every 80 ms", "tcp_trickle 4" + drip, false, [&](StreamPeerTCP *p) { return p->get_string(20).length(); }, 0, { timed_out, "Condition ' err!=OK ' is true. returned: String()" } },
		{ "put_data, 16 KiB drained every 100 ms", "tcp_drain 4 0.28 0.1 16384", true, [&](StreamPeerTCP *p) { return (int)p->put_data(block.data(), (int)block.size()); }, FAILED, { timed_out } },
		{ "put_var, 16 KiB drained every 100 ms", "tcp_drain 4 0.28 0.1 16384", true, [&](StreamPeerTCP *p) { p->put_var(block_array); return 0; }, 0, { timed_out } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.call);
		PythonPeer peer(row.peer);
		ASSERT_GT(peer.port, 0);
		Ref<StreamPeerTCP> tcp = StreamPeerTCP::create_ref();
		ASSERT_EQ(connect_and_wait(tcp, "127.0.0.1", peer.port), StreamPeerTCP::STATUS_CONNECTED);
		if (row.fill_first) {
			// A small send buffer, filled: each write waits for the drain. No
			// delay, so that nothing held back finds room in the peer's window
			// later. The close resets the connection, so that the peer need
			// not drain the rest.
			tcp->set_nodelay(true);
			int fd = socket_to_port(peer.port);
			int send_buffer = 16384;
			struct linger reset = { 1, 0 };
			ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof(send_buffer)), 0);
			ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset)), 0);
			// Full when a write puts nothing and the peer has acknowledged
			// all that was sent: then only its read makes room.
			bool full = false;
			for (int i = 0; i < 200 && !full; i++) {
				int sent = -1;
				ASSERT_EQ(tcp->put_partial_data(block.data(), (int)block.size(), sent), OK);
				int queued = 0, unsent = 0;
				ASSERT_EQ(ioctl(fd, SIOCOUTQ, &queued), 0);
				ASSERT_EQ(ioctl(fd, SIOCOUTQNSD, &unsent), 0);
				full = sent == 0 && queued == unsent;
				if (!full)
					std::this_thread::sleep_for(std::chrono::milliseconds(2));
			}
			ASSERT_TRUE(full);
		}

		ReportCapture capture;
		auto start = std::chrono::steady_clock::now();
		EXPECT_EQ(row.run(tcp.ptr()), row.result);
		double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		EXPECT_GE(waited, limit - 0.02);
		EXPECT_LT(waited, limit + 0.15);
		EXPECT_EQ(capture.texts(), row.reports);
		EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_NONE);
		EXPECT_FALSE(tcp->is_connected());
	}
}

/* A limit of 0 or less waits without end: a read whose bytes come over
 * 0.3 s and a write that waits 0.3 s for the peer's first read both
 * complete. */
TEST(StreamPeerTCPPosix, WithoutALimitABlockingCallWaitsAsLongAsItTakes) {
	const std::vector<uint8_t> block(16 << 20, 0x42); // more than the system buffers
	for (double limit : { 0.0, -1.0 }) {
		SCOPED_TRACE(limit);
		Globals settings;
		settings.set("network/limits/stream_timeout_seconds", limit);
		PythonPeer trickle("tcp_trickle 4 0.1 01020304");
		Ref<StreamPeerTCP> tcp = StreamPeerTCP::create_ref();
		ASSERT_EQ(connect_and_wait(tcp, "127.0.0.1", trickle.port), StreamPeerTCP::STATUS_CONNECTED);
		uint8_t buf[4] = {};
		ReportCapture capture;
		auto start = std::chrono::steady_clock::now();
		ASSERT_EQ(tcp->get_data(buf, 4), OK);
		EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.25);
		EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), std::vector<uint8_t>({ 1, 2, 3, 4 }));

		PythonPeer drain("tcp_drain 4 0.3 0 65536");
		ASSERT_EQ(connect_and_wait(tcp, "127.0.0.1", drain.port), StreamPeerTCP::STATUS_CONNECTED);
		start = std::chrono::steady_clock::now();
		EXPECT_EQ(tcp->put_data(block.data(), (int)block.size()), OK);
		EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.25);
		EXPECT_EQ(capture.texts(), std::vector<std::string>());
		EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_CONNECTED);
		tcp->disconnect(); // lets the peers go
	}
}

TEST(StreamPeerTCPPosix, WritesToAClosedPeerFailWithoutASignal) {
	PythonPeer peer("tcp_close 4");
	Ref<StreamPeerTCP> tcp = StreamPeerTCP::create_ref();
	ASSERT_EQ(connect_and_wait(tcp, "127.0.0.1", peer.port), StreamPeerTCP::STATUS_CONNECTED);
	peer.finish(); // the peer has closed its end
	std::vector<uint8_t> block(65536, 0x17);
	ReportCapture capture;
	Error err = OK;
	for (int i = 0; i < 100 && err == OK; i++)
		err = tcp->put_data(block.data(), (int)block.size());
	EXPECT_EQ(err, FAILED);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Server disconnected!\n" }));
	EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_NONE);
}

TEST(StreamPeerTCPPosix, ConnectingAgainClosesTheOldSocket) {
	RefusedPort refused;
	Ref<StreamPeerTCP> tcp = StreamPeerTCP::create_ref();
	int before = open_descriptor_count();
	for (int i = 0; i < 5; i++)
		ASSERT_EQ(tcp->connect(IP_Address("127.0.0.1"), refused.port), OK);
	EXPECT_EQ(open_descriptor_count(), before + 1);
	tcp->disconnect();
	EXPECT_EQ(open_descriptor_count(), before);
	{
		Ref<StreamPeerTCP> dropped = StreamPeerTCP::create_ref();
		ASSERT_EQ(dropped->connect(IP_Address("127.0.0.1"), refused.port), OK);
	}
	EXPECT_EQ(open_descriptor_count(), before); // the last reference closes it
}

TEST(StreamPeerTCPPosix, AnUnconnectedPeerFailsWithTheReportsOfEachCall) {
	Ref<StreamPeerTCP> tcp = StreamPeerTCP::create_ref();
	uint8_t buf[4] = {};
	int count = -1;
	struct Row {
		const char *call;
		std::function<int()> run;
		int result;
		std::vector<std::string> reports;
	};
	const Row rows[] = {
		{ "connect to the empty address", [&] { return (int)tcp->connect(IP_Address(), 80); }, ERR_INVALID_PARAMETER, { "Condition ' p_host.type == IP_Address::TYPE_NONE ' is true. returned: ERR_INVALID_PARAMETER" } },
		{ "put_data", [&] { return (int)tcp->put_data(buf, 4); }, FAILED, {} },
		{ "put_partial_data", [&] { return (int)tcp->put_partial_data(buf, 4, count); }, FAILED, {} },
		{ "get_data", [&] { return (int)tcp->get_data(buf, 4); }, FAILED, {} },
		{ "get_partial_data", [&] { return (int)tcp->get_partial_data(buf, 4, count); }, FAILED, {} },
		{ "get_available_bytes", [&] { return tcp->get_available_bytes(); }, 0, { "Condition ' ret==-1 ' is true. returned: 0" } },
		{ "set_nodelay", [&] { tcp->set_nodelay(true); return 0; }, 0, { "Condition ' !is_connected() ' is true." } },
		{ "get_status", [&] { return (int)tcp->get_status(); }, StreamPeerTCP::STATUS_NONE, {} },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.call);
		ReportCapture capture;
		EXPECT_EQ(row.run(), row.result);
		EXPECT_EQ(capture.texts(), row.reports);
	}
	EXPECT_FALSE(tcp->is_connected());
}

TEST(StreamPeerTCPPosix, ScriptsConnectByNameThroughTheResolver) {
	Object *made = ObjectTypeDB::instance("StreamPeerTCP");
	ASSERT_NE(made, nullptr);
	Ref<StreamPeerTCP> tcp = Ref<StreamPeerTCP>(made->cast_to<StreamPeerTCP>());
	ASSERT_TRUE(tcp.is_valid());
	EXPECT_EQ(tcp->get_type(), "StreamPeerTCP");

	FakeResolverScope resolver;
	resolver->add("peer.test", "127.0.0.1");
	PythonPeer peer("tcp_send_close 4 3");
	EXPECT_EQ((int)tcp->call("connect", "nowhere.test", peer.port), ERR_CANT_RESOLVE);
	EXPECT_EQ((int)tcp->call("get_status"), StreamPeerTCP::STATUS_NONE);
	ASSERT_EQ((int)tcp->call("connect", "peer.test", peer.port), OK);
	EXPECT_TRUE((bool)tcp->call("is_connected"));
	ASSERT_TRUE(wait_until([&] { return (int)tcp->call("get_status") == StreamPeerTCP::STATUS_CONNECTED; }));
	EXPECT_EQ(text(tcp->call("get_connected_host")), "127.0.0.1");
	EXPECT_EQ((int)tcp->call("get_connected_port"), peer.port);
	tcp->call("disconnect");
	EXPECT_EQ((int)tcp->call("get_status"), StreamPeerTCP::STATUS_NONE);
	EXPECT_EQ(resolver->calls.size(), 2u);

	// A number past the ports is refused, never cut to the port it would wrap to.
	for (int port : { peer.port + 65536, peer.port - 65536, -1, 65536 }) {
		SCOPED_TRACE(port);
		ReportCapture capture;
		EXPECT_EQ((int)tcp->call("connect", "127.0.0.1", port), ERR_INVALID_PARAMETER);
		EXPECT_EQ((int)tcp->call("get_status"), StreamPeerTCP::STATUS_NONE);
		EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Condition ' p_port < 0 || p_port > 65535 ' is true. returned: ERR_INVALID_PARAMETER" });
	}
	EXPECT_EQ(resolver->calls.size(), 2u);

	for (const char *c : { "STATUS_NONE", "STATUS_CONNECTING", "STATUS_CONNECTED", "STATUS_ERROR" }) {
		bool found = false;
		ObjectTypeDB::get_integer_constant("StreamPeerTCP", c, &found);
		EXPECT_TRUE(found) << c;
	}
	EXPECT_FALSE(ObjectTypeDB::has_method("StreamPeerTCP", "set_nodelay"));
	resolver->clear_cache();
}
