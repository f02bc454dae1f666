// The quit request against the TCP stream's blocking calls, set as the
// server's SIGINT and SIGTERM handler sets it, from another thread, from a
// signal handled on another thread and from one handled on the blocked thread
// itself: a call waiting for a silent loopback peer gives up at once, with
// the error, report and disconnect of its limit, whatever the limit (0: none);
// later calls do not wait but still take what needs no waiting; and once the
// request is taken back, calls wait again.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/io/stream_peer_tcp.h"
#include "core/io/tcp_server.h"
#include "tests/drivers/unix/net_fixture.h"
#include "tests/support/quit_request.h"
#include "tests/support/report_capture.h"

namespace {

const char *const LIMIT = "network/limits/stream_timeout_seconds";
const char *const GAVE_UP = "Method/Function Failed, returning: FAILED";

Ref<StreamPeerTCP> connected_to(int p_port) {
	Ref<StreamPeerTCP> tcp = StreamPeerTCP::create_ref();
	if (tcp->connect(IP_Address("127.0.0.1"), p_port) == OK)
		wait_until([&] { return tcp->get_status() != StreamPeerTCP::STATUS_CONNECTING; });
	return tcp;
}

double seconds_since(std::chrono::steady_clock::time_point p_start) {
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - p_start).count();
}

} // namespace

TEST(QuitWakeup, AQuitRequestEndsABlockingCallAtOnce) {
	const double after = 0.15;
	const std::vector<uint8_t> block(16 << 20, 0x42); // more than the system buffers take
	uint8_t buf[8];
	struct Row {
		const char *name;
		double limit;
		QuitRequestScope::How how;
		bool write;
		std::function<int(StreamPeerTCP *)> call;
		int result;
		std::vector<std::string> reports;
	};
	const Row rows[] = {
		{ "get_data, no limit, from a thread", 0, QuitRequestScope::FROM_A_THREAD, false, [&](StreamPeerTCP *p) { return (int)p->get_data(buf, 8); }, FAILED, { GAVE_UP } },
		{ "get_data, no limit, a signal on another thread", 0, QuitRequestScope::SIGNAL_ON_A_THREAD, false, [&](StreamPeerTCP *p) { return (int)p->get_data(buf, 8); }, FAILED, { GAVE_UP } },
		{ "get_data, no limit, a signal on the waiting thread", 0, QuitRequestScope::SIGNAL_ON_THE_WAITER, false, [&](StreamPeerTCP *p) { return (int)p->get_data(buf, 8); }, FAILED, { GAVE_UP } },
		{ "get_data, 30 s", 30, QuitRequestScope::FROM_A_THREAD, false, [&](StreamPeerTCP *p) { return (int)p->get_data(buf, 8); }, FAILED, { GAVE_UP } },
		{ "get_var, no limit", 0, QuitRequestScope::SIGNAL_ON_THE_WAITER, false, [&](StreamPeerTCP *p) { return (int)p->get_var().get_type(); }, Variant::NIL, { GAVE_UP, "Condition ' err!=OK ' is true. returned: Variant()" } },
		{ "put_data, no limit, a peer that never reads", 0, QuitRequestScope::FROM_A_THREAD, true, [&](StreamPeerTCP *p) { return (int)p->put_data(block.data(), (int)block.size()); }, FAILED, { GAVE_UP } },
		{ "put_data, 30 s, a signal on the waiting thread", 30, QuitRequestScope::SIGNAL_ON_THE_WAITER, true, [&](StreamPeerTCP *p) { return (int)p->put_data(block.data(), (int)block.size()); }, FAILED, { GAVE_UP } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Globals settings;
		settings.set(LIMIT, row.limit);
		// A peer that never reads does not see this end go (its close waits
		// behind the bytes unsent): it stops by its own time.
		PythonPeer peer(row.write ? "tcp_silent 4 1" : "tcp_silent 4 5");
		ASSERT_GT(peer.port, 0);
		Ref<StreamPeerTCP> tcp = connected_to(peer.port);
		ASSERT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_CONNECTED);

		ReportCapture capture;
		auto start = std::chrono::steady_clock::now();
		QuitRequestScope quit(after, row.how);
		EXPECT_EQ(row.call(tcp.ptr()), row.result);
		double waited = seconds_since(start);
		EXPECT_GE(waited, after - 0.02);
		EXPECT_LT(waited, after + 0.5);
		EXPECT_EQ(capture.texts(), row.reports);
		EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_NONE);
	}
}

/* After the request a blocking call does what goes without waiting: bytes
 * that are there are read (also on a connection whose first poll is still to
 * come), a write that fits is sent, and one that would wait fails at once.
 * Taken back, the limit holds again. */
TEST(QuitWakeup, LaterCallsDoNotWaitUntilTheRequestIsTakenBack) {
	Globals settings;
	settings.set(LIMIT, 0);
	PythonPeer talker("tcp_trickle 4 0 0102030405");
	PythonPeer silent("tcp_silent 4 5");
	ASSERT_GT(talker.port, 0);
	ASSERT_GT(silent.port, 0);
	Ref<StreamPeerTCP> with_bytes = connected_to(talker.port);
	Ref<StreamPeerTCP> without = connected_to(silent.port);
	ASSERT_EQ(with_bytes->get_status(), StreamPeerTCP::STATUS_CONNECTED);
	ASSERT_EQ(without->get_status(), StreamPeerTCP::STATUS_CONNECTED);
	ASSERT_TRUE(wait_until([&] { return with_bytes->get_available_bytes() == 5; }));
	// A connection taken from a server counts as connecting until its first
	// poll, which finds it connected without waiting.
	Ref<TCP_Server> server = TCP_Server::create_ref();
	int port = 0;
	for (int i = 0; i < 20 && port == 0; i++) {
		int p = free_port(SOCK_STREAM);
		if (p > 0 && server->listen(p, IP_Address::TYPE_IPV4) == OK)
			port = p;
	}
	ASSERT_GT(port, 0);
	Ref<StreamPeerTCP> client = connected_to(port);
	ASSERT_TRUE(wait_until([&] { return server->is_connection_available(); }));
	Ref<StreamPeerTCP> taken = server->take_connection();
	ASSERT_TRUE(taken.is_valid());
	const uint8_t abc[3] = { 'a', 'b', 'c' };
	ASSERT_EQ(client->put_data(abc, 3), OK);
	ASSERT_TRUE(wait_until([&] { return taken->get_available_bytes() == 3; }));

	{
		QuitRequestScope quit;
		ReportCapture capture;
		auto start = std::chrono::steady_clock::now();
		uint8_t buf[8] = {};
		EXPECT_EQ(with_bytes->get_data(buf, 3), OK);
		EXPECT_EQ(std::vector<uint8_t>(buf, buf + 3), std::vector<uint8_t>({ 1, 2, 3 }));
		EXPECT_EQ(with_bytes->put_data(buf, 3), OK);
		EXPECT_EQ(taken->get_data(buf, 3), OK);
		EXPECT_EQ(std::string((const char *)buf, 3), "abc");
		EXPECT_EQ(with_bytes->get_data(buf, 3), FAILED); // 2 are there, the third would be waited for
		EXPECT_EQ(without->get_data(buf, 1), FAILED);
		EXPECT_LT(seconds_since(start), 0.3);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ GAVE_UP, GAVE_UP }));
	}

	settings.set(LIMIT, 0.3);
	PythonPeer third("tcp_silent 4 5");
	Ref<StreamPeerTCP> again = connected_to(third.port);
	ASSERT_EQ(again->get_status(), StreamPeerTCP::STATUS_CONNECTED);
	ReportCapture capture;
	auto start = std::chrono::steady_clock::now();
	uint8_t byte;
	EXPECT_EQ(again->get_data(&byte, 1), FAILED);
	EXPECT_GE(seconds_since(start), 0.28);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ GAVE_UP }));
}
