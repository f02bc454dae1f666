// The UDP peer over POSIX sockets on loopback: senders of both families in
// arrival order, the dual-stack mapped form, empty datagrams, the ring's room
// (a flood drops and counts, the peer stays open), wait, closing and the
// send address, values through the binary encoding (one nested past the
// limit refused with one report), the buffer-size limits,
// a Python peer, and the script bindings.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/io/marshalls.h"
#include "core/io/packet_peer_udp.h"
#include "core/object_type_db.h"
#include "drivers/unix/packet_peer_udp_posix.h"
#include "tests/drivers/unix/net_fixture.h"
#include "tests/support/fake_resolver.h"
#include "tests/support/report_capture.h"
#include "tests/support/work_clock.h"

namespace {

std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

Ref<PacketPeerUDP> udp() {
	return PacketPeerUDP::create_ref();
}

/* A peer listening on a free port; 0 when none could be had. */
int listen_on_free_port(Ref<PacketPeerUDP> p_peer, IP_Address::AddrType p_type = IP_Address::TYPE_ANY, int p_size = PacketPeerUDP::DEFAULT_RECV_BUFFER_SIZE) {
	for (int attempt = 0; attempt < 5; attempt++) {
		// Another process may take the port between this look-up and the listen, hence the
		// repeated attempts with a new port each time.
		int port = free_port(SOCK_DGRAM);
		if (port > 0 && p_peer->listen(port, p_type, p_size) == OK)
			return port;
	}
	return 0;
}

// The address stays set on p_from, so a later put_packet without a new address goes to the same
// place.
Error send(Ref<PacketPeerUDP> p_from, const char *p_to, int p_port, const std::string &p_bytes) {
	p_from->set_send_address(IP_Address(String(p_to)), p_port);
	return p_from->put_packet((const uint8_t *)p_bytes.data(), (int)p_bytes.size());
}

/* The next packet, waiting up to two seconds for one. */
bool next_packet(Ref<PacketPeerUDP> p_peer, std::string &r_bytes) {
	if (!wait_until([&] { return p_peer->get_available_packet_count() > 0; }))
		return false;
	const uint8_t *buf;
	int len;
	if (p_peer->get_packet(&buf, len) != OK)
		return false;
	// get_packet lends a pointer instead of filling a buffer, so the bytes are copied out here.
	// The explicit length keeps zero bytes and allows an empty packet.
	r_bytes.assign((const char *)buf, len);
	return true;
}

} // namespace

TEST(PacketPeerUDPPosix, SendersOfBothFamiliesArriveInOrderWithTheirAddresses) {
	Ref<PacketPeerUDP> server = udp();
	int port = listen_on_free_port(server);
	ASSERT_GT(port, 0);
	EXPECT_TRUE(server->is_listening());
	EXPECT_EQ(text(server->call("get_packet_ip")), "0.0.0.0"); // nothing taken yet
	EXPECT_EQ(server->get_packet_port(), 0);

	// Both senders listen first, so each has a known port to compare with the one the server
	// reports and to receive replies on.
	Ref<PacketPeerUDP> v4 = udp(), v6 = udp();
	int v4_port = listen_on_free_port(v4, IP_Address::TYPE_IPV4);
	int v6_port = listen_on_free_port(v6, IP_Address::TYPE_IPV6);
	ASSERT_GT(v4_port, 0);
	ASSERT_GT(v6_port, 0);
	ASSERT_EQ(send(v4, "127.0.0.1", port, "from four"), OK);
	// Waiting for the first datagram to be queued before sending the second fixes the order of
	// arrival, which the checks below rely on.
	ASSERT_TRUE(wait_until([&] { return server->get_available_packet_count() == 1; }));
	ASSERT_EQ(send(v6, "::1", port, "from six"), OK);
	ASSERT_TRUE(wait_until([&] { return server->get_available_packet_count() == 2; }));

	std::string bytes;
	ASSERT_TRUE(next_packet(server, bytes));
	EXPECT_EQ(bytes, "from four");
	EXPECT_EQ(text(server->get_packet_address()), "0:0:0:0:0:ffff:7f00:1"); // the dual-stack form
	EXPECT_EQ(server->get_packet_port(), v4_port);
	ASSERT_TRUE(next_packet(server, bytes));
	EXPECT_EQ(bytes, "from six");
	EXPECT_EQ(text(server->call("get_packet_ip")), "0:0:0:0:0:0:0:1");
	EXPECT_EQ((int)server->call("get_packet_port"), v6_port);

	// Replies go back to either sender, the IPv4 one given in either form.
	ASSERT_EQ(send(server, "127.0.0.1", v4_port, "back to four"), OK);
	ASSERT_TRUE(next_packet(v4, bytes));
	EXPECT_EQ(bytes, "back to four");
	// This peer is IPv4 only, so it reports the plain address and not the mapped form.
	EXPECT_EQ(text(v4->get_packet_address()), "127.0.0.1");
	ASSERT_EQ(send(server, "::ffff:127.0.0.1", v4_port, "mapped"), OK);
	ASSERT_TRUE(next_packet(v4, bytes));
	EXPECT_EQ(bytes, "mapped");
	ASSERT_EQ(send(server, "::1", v6_port, "back to six"), OK);
	ASSERT_TRUE(next_packet(v6, bytes));
	EXPECT_EQ(bytes, "back to six");

	// An IPv6-only peer never sees IPv4 senders; an IPv4 peer cannot reach IPv6.
	ASSERT_EQ(send(v4, "127.0.0.1", v6_port, "lost"), OK);
	// Absence can only be shown by waiting a while; 0.2 s keeps the test short.
	EXPECT_FALSE(wait_until([&] { return v6->get_available_packet_count() > 0; }, 0.2));
	ReportCapture capture;
	// An IPv4 socket has no form for the address ::1, so the address size comes out as 0 and the
	// send is refused before anything leaves.
	EXPECT_EQ(send(v4, "::1", v6_port, "unreachable"), FAILED);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' addr_size == 0 ' is true. returned: FAILED" }));
}

TEST(PacketPeerUDPPosix, AnEmptyDatagramIsAnEmptyPacket) {
	Ref<PacketPeerUDP> server = udp(), client = udp();
	int port = listen_on_free_port(server);
	ASSERT_GT(port, 0);
	ASSERT_EQ(send(client, "127.0.0.1", port, ""), OK);
	ASSERT_EQ(send(client, "127.0.0.1", port, "after"), OK);
	// Starts non-empty, so the check below shows that the empty packet really replaced it.
	std::string bytes = "x";
	ASSERT_TRUE(next_packet(server, bytes));
	EXPECT_EQ(bytes, "");
	// For a stream, a read of zero bytes means the end; for UDP it is an ordinary datagram and
	// must not close the peer.
	EXPECT_TRUE(server->is_listening());
	ASSERT_TRUE(next_packet(server, bytes));
	EXPECT_EQ(bytes, "after");
}

TEST(PacketPeerUDPPosix, TheRingKeepsRoomForTheLargestHeader) {
	// A receive buffer of 1000 gives a ring of 1024 bytes, 1023 usable:
	// 25 header bytes and 998 bytes of datagram fit, 999 do not.
	Ref<PacketPeerUDP> server = udp(), client = udp();
	int port = listen_on_free_port(server, IP_Address::TYPE_ANY, 1000);
	ASSERT_GT(port, 0);
	// The count of dropped datagrams belongs to the POSIX class and not to the general interface,
	// hence the cast.
	PacketPeerUDPPosix *posix = static_cast<PacketPeerUDPPosix *>(server.ptr());
	// 25 + 999 = 1024 is one byte more than the ring can use, so this one is dropped and counted;
	// 25 + 998 = 1023 fills it exactly.
	ASSERT_EQ(send(client, "127.0.0.1", port, std::string(999, 'a')), OK);
	ASSERT_EQ(send(client, "127.0.0.1", port, std::string(998, 'b')), OK);
	std::string bytes;
	ASSERT_TRUE(next_packet(server, bytes));
	// The first packet out is the second one sent: a dropped datagram leaves no gap or partial
	// record in the queue.
	EXPECT_EQ(bytes, std::string(998, 'b'));
	EXPECT_EQ(posix->get_dropped_count(), 1u);
	EXPECT_TRUE(server->is_listening());

	// The default size holds a datagram far above the nominal packet size.
	ASSERT_EQ(server->listen(port, IP_Address::TYPE_ANY), OK);
	// 512 is only the size the peer announces, not a limit: the 1400 and 60000 bytes below arrive
	// whole.
	EXPECT_EQ(server->get_max_packet_size(), 512);
	ASSERT_EQ(send(client, "127.0.0.1", port, std::string(1400, 'c')), OK);
	ASSERT_EQ(send(client, "127.0.0.1", port, std::string(60000, 'd')), OK);
	ASSERT_TRUE(next_packet(server, bytes));
	EXPECT_EQ(bytes, std::string(1400, 'c'));
	ASSERT_TRUE(next_packet(server, bytes));
	EXPECT_EQ(bytes, std::string(60000, 'd'));
}

TEST(PacketPeerUDPPosix, AFloodDropsWhatDoesNotFitAndThePeerStaysOpen) {
	Ref<PacketPeerUDP> server = udp(), client = udp();
	int port = listen_on_free_port(server, IP_Address::TYPE_ANY, 4096);
	ASSERT_GT(port, 0);
	PacketPeerUDPPosix *posix = static_cast<PacketPeerUDPPosix *>(server.ptr());
	client->set_send_address(IP_Address("127.0.0.1"), port);

	const int total = 100000;
	// The numbers sent start at 1, so the first packet received passes the test seq > last.
	uint32_t last = 0;
	int received = 0;
	bool in_order = true;
	const WorkClock work;
	for (uint32_t i = 1; i <= (uint32_t)total; i++) {
		uint8_t packet[64] = {};
		// Each packet carries its number in its first four bytes; the rest stays zero.
		memcpy(packet, &i, 4);
		ASSERT_EQ(client->put_packet(packet, sizeof(packet)), OK);
		// Up to 5000 packets are sent between two drains, far more than the ring can take. Each
		// needs 25 + 64 = 89 bytes, and 46 of them make 4094 of the 4095 usable bytes.
		if (i % 5000 == 0 || i == (uint32_t)total) {
			// Drained now and then: the ring of 4096 bytes holds about 46.
			const uint8_t *buf;
			int len;
			while (server->get_packet(&buf, len) == OK) {
				uint32_t seq;
				memcpy(&seq, buf, 4);
				// Gaps are allowed, since packets get lost here, but a repeated or swapped one is
				// not. The result is gathered in a flag and checked after the flood.
				in_order = in_order && len == 64 && seq > last;
				last = seq;
				received++;
			}
		}
	}
	const double seconds = work.seconds();
	EXPECT_TRUE(server->is_listening());
	EXPECT_TRUE(in_order);
	EXPECT_GT(received, 0);
	EXPECT_GT(posix->get_dropped_count(), 0u);
	// A sum below the total is fine: what the system discards before the peer reads it is missing
	// from both counts.
	EXPECT_LE(received + (int)posix->get_dropped_count(), total); // the system may drop more
	EXPECT_LT(seconds, 60.0);

	// Still receiving afterwards.
	std::string bytes;
	ASSERT_EQ(send(client, "127.0.0.1", port, "still here"), OK);
	ASSERT_TRUE(next_packet(server, bytes));
	EXPECT_EQ(bytes, "still here");
}

TEST(PacketPeerUDPPosix, WaitBlocksForTheFirstDatagramOnly) {
	Ref<PacketPeerUDP> server = udp(), client = udp();
	int port = listen_on_free_port(server);
	ASSERT_GT(port, 0);
	// Set before the thread starts, so the thread has only to send.
	client->set_send_address(IP_Address("::1"), port);

	std::thread late([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		client->put_packet((const uint8_t *)"late", 4);
	});
	auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(server->wait(), OK);
	double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	late.join();
	// The bound is half of the 100 ms sleep, because the clock starts after the thread was created
	// and misses part of its sleep.
	EXPECT_GE(waited, 0.05);
	// wait only brings datagrams into the queue; it does not hand them out, so "late" is still
	// there for the count further down.
	EXPECT_EQ(server->get_available_packet_count(), 1);

	// With datagrams waiting, wait takes them all and returns at once.
	for (const char *p : { "one", "two", "three" })
		ASSERT_EQ(client->put_packet((const uint8_t *)p, (int)strlen(p)), OK);
	std::this_thread::sleep_for(std::chrono::milliseconds(50)); // all three delivered
	EXPECT_EQ(server->call("wait"), Variant(OK));
	// The untaken "late" and the three new ones make 4.
	EXPECT_EQ(server->get_available_packet_count(), 4);

	// Without a socket there is nothing to wait for.
	server->close();
	EXPECT_EQ(server->wait(), FAILED);
}

TEST(PacketPeerUDPPosix, CloseDropsQueuedPacketsAndKeepsTheSendAddress) {
	Ref<PacketPeerUDP> server = udp(), client = udp();
	int port = listen_on_free_port(server);
	ASSERT_GT(port, 0);
	ASSERT_EQ(send(client, "127.0.0.1", port, "queued"), OK);
	ASSERT_TRUE(wait_until([&] { return server->get_available_packet_count() == 1; }));
	// Closing also gives the port back, which lets the same number be listened on again below.
	server->close();
	EXPECT_FALSE(server->is_listening());
	EXPECT_EQ(server->get_available_packet_count(), 0);
	ASSERT_EQ(server->listen(port, IP_Address::TYPE_ANY), OK);
	EXPECT_EQ(server->get_available_packet_count(), 0);
	const uint8_t *buf;
	int len;
	{
		ReportCapture capture;
		// An empty queue is an everyday answer for a caller that polls, so it gives an error code
		// but no report.
		EXPECT_EQ(server->get_packet(&buf, len), ERR_UNAVAILABLE);
		EXPECT_TRUE(capture.empty());
	}

	// The client never listened: its first send made a socket, and replies
	// to the port the system gave it come back.
	EXPECT_TRUE(client->is_listening());
	ASSERT_EQ(send(client, "127.0.0.1", port, "hello"), OK);
	std::string bytes;
	ASSERT_TRUE(next_packet(server, bytes));
	// get_packet_port names the sender of the packet taken last, so the reply must be sent before
	// another packet is taken.
	ASSERT_EQ(send(server, "127.0.0.1", server->get_packet_port(), "reply"), OK);
	ASSERT_TRUE(next_packet(client, bytes));
	EXPECT_EQ(bytes, "reply");

	// The send address survives close.
	client->close();
	// With no address set anew, this send has to open a new socket and still find the old target.
	ASSERT_EQ(client->put_packet((const uint8_t *)"again", 5), OK);
	ASSERT_TRUE(next_packet(server, bytes));
	EXPECT_EQ(bytes, "again");
}

TEST(PacketPeerUDPPosix, ValuesTravelInTheBinaryEncoding) {
	Ref<PacketPeerUDP> server = udp(), client = udp();
	int port = listen_on_free_port(server);
	ASSERT_GT(port, 0);
	client->set_send_address(IP_Address("::1"), port);
	Array value;
	value.push_back(42);
	value.push_back("text");
	value.push_back(Vector3(1, 2, 3));
	ASSERT_EQ(client->put_var(value), OK);
	// The whole array travels as one datagram, so the count is 1 and not one for each element.
	ASSERT_TRUE(wait_until([&] { return server->get_available_packet_count() == 1; }));
	Variant got;
	ASSERT_EQ(server->get_var(got), OK);
	EXPECT_EQ(got, Variant(value));
}

// A datagram whose value is nested past the limit is refused with the one
// report of its depth, however deep the levels around it go.
TEST(PacketPeerUDPPosix, AValueNestedPastTheLimitIsOneReport) {
	Ref<PacketPeerUDP> server = udp(), client = udp();
	int port = listen_on_free_port(server);
	ASSERT_GT(port, 0);
	std::string deep;
	// Each level takes 8 bytes: the array type, then a count of 1 whose element is the next level.
	// No innermost value is needed, because decoding has to stop at the limit, a quarter of the
	// way in.
	for (int i = 0; i < 4 * MAX_NESTING_DEPTH; i++) {
		uint8_t level[8];
		encode_uint32(Variant::ARRAY, level);
		encode_uint32(1, level + 4);
		deep.append((const char *)level, 8);
	}
	// Three in a row show that a refused datagram is still taken off the queue and does not block
	// the one behind it.
	for (int i = 0; i < 3; i++)
		ASSERT_EQ(send(client, "::1", port, deep), OK);
	ASSERT_TRUE(wait_until([&] { return server->get_available_packet_count() == 3; }));
	for (int i = 0; i < 3; i++) {
		ReportCapture capture;
		// A value the decoder would not produce here, so the check below proves that a failed
		// get_var leaves its output alone.
		Variant got = 7;
		EXPECT_EQ(server->get_var(got), ERR_INVALID_DATA);
		EXPECT_EQ(got, Variant(7)); // untouched
		EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Condition ' p_depth >= MAX_NESTING_DEPTH ' is true. returned: ERR_INVALID_DATA" });
	}
}

TEST(PacketPeerUDPPosix, BadArgumentsAreRefusedWithTheirReports) {
	// All rows share this peer and run in order. None of them sets a send address, and the last
	// two leave it listening, which the check after the loop needs.
	Ref<PacketPeerUDP> peer = udp();
	const std::string size_report = "Condition ' p_recv_buffer_size < 1 || p_recv_buffer_size > MAX_RECV_BUFFER_SIZE ' is true. returned: ERR_INVALID_PARAMETER";
	struct Row {
		const char *call;
		std::function<Error()> run;
		Error result;
		std::vector<std::string> reports;
	};
	int port = free_port(SOCK_DGRAM);
	// Both ends of the size range are allowed: 1 and 2^24 = 16777216 pass, while 0 and 16777217
	// are refused. The refused calls come first, and the row for size 2^24 listens on a port the
	// same peer already holds.
	const Row rows[] = {
		{ "put_packet without a send address", [&] { return peer->put_packet((const uint8_t *)"x", 1); }, ERR_UNCONFIGURED, { "Condition ' peer_addr.type == IP_Address::TYPE_NONE ' is true. returned: ERR_UNCONFIGURED" } },
		{ "buffer size 0", [&] { return peer->listen(port, IP_Address::TYPE_ANY, 0); }, ERR_INVALID_PARAMETER, { size_report } },
		{ "buffer size -1", [&] { return peer->listen(port, IP_Address::TYPE_ANY, -1); }, ERR_INVALID_PARAMETER, { size_report } },
		{ "buffer size 2^24 + 1", [&] { return peer->listen(port, IP_Address::TYPE_ANY, (1 << 24) + 1); }, ERR_INVALID_PARAMETER, { size_report } },
		{ "address type 4", [&] { return peer->listen(port, (IP_Address::AddrType)4); }, ERR_INVALID_PARAMETER, { "Condition ' p_type > IP_Address::TYPE_ANY || p_type < IP_Address::TYPE_NONE ' is true. returned: ERR_INVALID_PARAMETER" } },
		{ "buffer size 1", [&] { return peer->listen(port, IP_Address::TYPE_ANY, 1); }, OK, {} },
		{ "buffer size 2^24", [&] { return peer->listen(port, IP_Address::TYPE_ANY, 1 << 24); }, OK, {} },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.call);
		ReportCapture capture;
		EXPECT_EQ(row.run(), row.result);
		EXPECT_EQ(capture.texts(), row.reports);
	}
	// The port is held now: a second peer cannot have it.
	Ref<PacketPeerUDP> second = udp();
	// The arguments are valid here; the bind fails because the port is taken, which gives a
	// different error from the refused arguments above.
	EXPECT_EQ(second->listen(port, IP_Address::TYPE_ANY), ERR_UNAVAILABLE);
	EXPECT_FALSE(second->is_listening());
}

TEST(PacketPeerUDPPosix, APythonPeerAnswers) {
	for (const char *family : { "4", "6" }) {
		SCOPED_TRACE(family);
		PythonPeer peer(std::string("udp_echo ") + family);
		ASSERT_GT(peer.port, 0);
		Ref<PacketPeerUDP> client = udp();
		// A plain IPv4 or IPv6 literal, so each round tests one family without a name look-up.
		const char *host = family[0] == '4' ? "127.0.0.1" : "::1";
		ASSERT_EQ(send(client, host, peer.port, "abc"), OK);
		std::string bytes;
		ASSERT_TRUE(next_packet(client, bytes));
		// The peer answers with the bytes reversed, so an echo of the client's own data could not
		// pass for its reply.
		EXPECT_EQ(bytes, "cba");
		EXPECT_EQ(client->get_packet_port(), peer.port);
		ASSERT_TRUE(next_packet(client, bytes)); // the empty datagram keeps the peer open
		EXPECT_EQ(bytes, "");
		EXPECT_TRUE(client->is_listening());
		ASSERT_EQ(send(client, host, peer.port, "xy"), OK);
		ASSERT_TRUE(next_packet(client, bytes));
		EXPECT_EQ(bytes, "yx");
		ASSERT_EQ(send(client, host, peer.port, "stop"), OK);
		// The peer counted "abc" and "xy" but not the "stop" that ended it.
		EXPECT_EQ(peer.finish(), "seen 2\n");
	}
}

TEST(PacketPeerUDPPosix, ScriptsSetTheSendAddressByName) {
	Object *made = ObjectTypeDB::instance("PacketPeerUDP");
	ASSERT_NE(made, nullptr);
	// instance gives a plain Object pointer. The reference takes it over, so nothing here deletes
	// it by hand; a failed cast would leave the reference invalid, which the next check catches.
	Ref<PacketPeerUDP> client = Ref<PacketPeerUDP>(made->cast_to<PacketPeerUDP>());
	ASSERT_TRUE(client.is_valid());
	EXPECT_EQ(client->get_type(), "PacketPeerUDP");

	FakeResolverScope resolver;
	resolver->add("peer.test", "127.0.0.1");
	Ref<PacketPeerUDP> server = udp();
	int port = 0;
	for (int attempt = 0; attempt < 5 && !port; attempt++) {
		int candidate = free_port(SOCK_DGRAM);
		// Called by name with the port alone, so the address type and buffer size come from the
		// defaults of the binding.
		if ((int)server->call("listen", candidate) == OK)
			port = candidate;
	}
	ASSERT_GT(port, 0);
	EXPECT_TRUE((bool)server->call("is_listening"));

	EXPECT_EQ((int)client->call("set_send_address", "peer.test", port), OK);
	// A name that does not resolve must leave the earlier target whole. The different port would
	// show an update that was only half undone: the next packet would then miss the server.
	EXPECT_EQ((int)client->call("set_send_address", "nowhere.test", port + 1), ERR_CANT_RESOLVE);
	ASSERT_EQ(client->put_packet((const uint8_t *)"named", 5), OK); // still to peer.test
	std::string bytes;
	ASSERT_TRUE(next_packet(server, bytes));
	EXPECT_EQ(bytes, "named");
	// Although the name stood for a plain IPv4 address, the server listens to both families and so
	// reports the mapped form.
	EXPECT_EQ(text(server->call("get_packet_ip")), "0:0:0:0:0:ffff:7f00:1");
	server->call("close");
	EXPECT_FALSE((bool)server->call("is_listening"));
	resolver->clear_cache();
}
