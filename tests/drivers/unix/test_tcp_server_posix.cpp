// The TCP server over POSIX sockets: the families each address type admits,
// the accepted-hosts list, the state before, between and after listens, the
// streams it hands out, a client that waits while no descriptor is left, and
// the script bindings. Clients are plain sockets on loopback.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/io/tcp_server.h"
#include "core/object_type_db.h"
#include "tests/drivers/unix/net_fixture.h"
#include "tests/support/report_capture.h"

namespace {

std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

/* A server listening on a free port; 0 when none could be had. */
int listen_on_free_port(Ref<TCP_Server> p_server, IP_Address::AddrType p_type, const List<String> *p_hosts = nullptr) {
	for (int attempt = 0; attempt < 5; attempt++) {
		int port = free_port(SOCK_STREAM);
		if (port > 0 && p_server->listen(port, p_type, p_hosts) == OK)
			return port;
	}
	return 0;
}

List<String> list_of(std::initializer_list<const char *> p_items) {
	List<String> l;
	for (const char *s : p_items)
		l.push_back(s);
	return l;
}

} // namespace

TEST(TCPServerPosix, EachAddressTypeAdmitsItsFamilies) {
	struct Row {
		IP_Address::AddrType type;
		bool ipv6_client;
		bool admitted;
		const char *host; // as the server reports the client
	};
	const Row rows[] = {
		{ IP_Address::TYPE_ANY, false, true, "0:0:0:0:0:ffff:7f00:1" }, // IPv4 in the mapped form
		{ IP_Address::TYPE_ANY, true, true, "0:0:0:0:0:0:0:1" },
		{ IP_Address::TYPE_NONE, false, true, "0:0:0:0:0:ffff:7f00:1" },
		{ IP_Address::TYPE_IPV6, true, true, "0:0:0:0:0:0:0:1" },
		{ IP_Address::TYPE_IPV6, false, false, nullptr },
		{ IP_Address::TYPE_IPV4, false, true, "127.0.0.1" },
		{ IP_Address::TYPE_IPV4, true, false, nullptr },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::to_string((int)row.type) + (row.ipv6_client ? " from ::1" : " from 127.0.0.1"));
		Ref<TCP_Server> server = TCP_Server::create_ref();
		ASSERT_TRUE(server.is_valid());
		int port = listen_on_free_port(server, row.type);
		ASSERT_GT(port, 0);
		RawClient client(row.ipv6_client, port);
		EXPECT_EQ(client.connected, row.admitted);
		if (!row.admitted) {
			EXPECT_FALSE(server->is_connection_available());
			continue;
		}
		ASSERT_TRUE(wait_until([&] { return server->is_connection_available(); }));
		EXPECT_TRUE(server->is_connection_available()); // until taken
		Ref<StreamPeerTCP> stream = server->take_connection();
		ASSERT_TRUE(stream.is_valid());
		EXPECT_EQ(stream->get_status(), StreamPeerTCP::STATUS_CONNECTED); // from the first poll
		EXPECT_EQ(text(stream->get_connected_host()), row.host);
		EXPECT_EQ(stream->get_connected_port(), client.local_port);
		EXPECT_FALSE(server->is_connection_available());

		ASSERT_EQ(stream->put_data((const uint8_t *)"ping", 4), OK);
		char buf[4] = {};
		EXPECT_EQ(recv(client.fd, buf, 4, MSG_WAITALL), 4);
		EXPECT_EQ(std::string(buf, 4), "ping");
		server->stop();
		EXPECT_EQ(stream->get_status(), StreamPeerTCP::STATUS_CONNECTED); // the stream outlives the server
	}
}

TEST(TCPServerPosix, ANonEmptyAcceptedHostsListAdmitsOnlyItsHosts) {
	struct Row {
		std::initializer_list<const char *> hosts;
		bool ipv6_client;
		bool admitted;
	};
	const Row rows[] = {
		{ { "::1" }, false, false },
		{ { "::1" }, true, true },
		{ { "127.0.0.1" }, false, true }, // matched through the mapped form
		{ { "::ffff:127.0.0.1" }, false, true },
		{ { "127.0.0.1" }, true, false },
		{ { "10.0.0.1", "::1" }, true, true },
		{ { "10.0.0.1" }, false, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::string(*row.hosts.begin()) + (row.ipv6_client ? " from ::1" : " from 127.0.0.1"));
		Ref<TCP_Server> server = TCP_Server::create_ref();
		List<String> hosts = list_of(row.hosts);
		int port = listen_on_free_port(server, IP_Address::TYPE_ANY, &hosts);
		ASSERT_GT(port, 0);
		RawClient client(row.ipv6_client, port);
		ASSERT_TRUE(client.connected); // the system completes the handshake either way
		if (row.admitted) {
			ASSERT_TRUE(wait_until([&] { return server->is_connection_available(); }));
			EXPECT_TRUE(server->take_connection().is_valid());
			continue;
		}
		EXPECT_FALSE(wait_until([&] { return server->is_connection_available(); }, 0.2));
		EXPECT_TRUE(client.closed_by_peer());
		EXPECT_TRUE(server->take_connection().is_null());
	}

	// An entry that is no address admits nobody, and says so.
	Ref<TCP_Server> server = TCP_Server::create_ref();
	List<String> hosts = list_of({ "localhost" });
	int port;
	{
		ReportCapture capture;
		port = listen_on_free_port(server, IP_Address::TYPE_ANY, &hosts);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Method/Function Failed.", "Condition ' host.type == IP_Address::TYPE_NONE ' is true. Continuing..:" }));
	}
	ASSERT_GT(port, 0);
	RawClient client(false, port);
	EXPECT_FALSE(wait_until([&] { return server->is_connection_available(); }, 0.2));
	EXPECT_TRUE(client.closed_by_peer());
}

TEST(TCPServerPosix, ListenStopAndTheStatesBetween) {
	Ref<TCP_Server> server = TCP_Server::create_ref();
	{
		ReportCapture capture;
		EXPECT_FALSE(server->is_connection_available()); // not listening
		EXPECT_TRUE(server->take_connection().is_null());
		server->stop();
		EXPECT_TRUE(capture.empty());
	}

	int port = listen_on_free_port(server, IP_Address::TYPE_ANY);
	ASSERT_GT(port, 0);
	EXPECT_FALSE(server->is_connection_available());
	{
		ReportCapture capture;
		EXPECT_TRUE(server->take_connection().is_null()); // nobody waiting, no report
		EXPECT_TRUE(capture.empty());
	}

	// A second server on the port is refused and keeps nothing open.
	Ref<TCP_Server> second = TCP_Server::create_ref();
	int before = open_descriptor_count();
	EXPECT_EQ(second->listen(port, IP_Address::TYPE_ANY), ERR_ALREADY_IN_USE);
	EXPECT_EQ(open_descriptor_count(), before);
	{
		ReportCapture capture;
		EXPECT_EQ(second->listen(port + 1, (IP_Address::AddrType)4), ERR_INVALID_PARAMETER);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' p_type > IP_Address::TYPE_ANY || p_type < IP_Address::TYPE_NONE ' is true. returned: ERR_INVALID_PARAMETER" }));
	}
	EXPECT_EQ(open_descriptor_count(), before);

	// Listening again moves the server: the old port refuses, the new one takes clients.
	int moved = listen_on_free_port(server, IP_Address::TYPE_ANY);
	ASSERT_GT(moved, 0);
	EXPECT_FALSE(RawClient(false, port).connected);
	RawClient client(true, moved);
	ASSERT_TRUE(client.connected);
	ASSERT_TRUE(wait_until([&] { return server->is_connection_available(); }));

	// Stopping drops a client not yet taken; stopping twice is harmless.
	server->stop();
	EXPECT_TRUE(client.closed_by_peer());
	EXPECT_FALSE(server->is_connection_available());
	server->stop();
	EXPECT_FALSE(RawClient(true, moved).connected);
}

// With no descriptor left for it, a waiting client cannot be accepted: it
// is still available (the server listens, and the client waits), cannot be
// taken, and the failure is reported once however often the server is
// asked; once a descriptor is free the client is taken, and the count of
// the failures in between is said.
TEST(TCPServerPosix, AClientWaitingWhileNoDescriptorIsLeftIsReportedOnce) {
	Ref<TCP_Server> server = TCP_Server::create_ref();
	int port = listen_on_free_port(server, IP_Address::TYPE_IPV4);
	ASSERT_GT(port, 0);
	RawClient client(false, port); // queued at the socket once connected
	ASSERT_TRUE(client.connected);
	// The calls run once before, so that the sanitizers' checks need no
	// descriptor of their own under the limit.
	{
		ReportCapture warm;
		TCP_Server::create_ref()->is_connection_available();
	}
	ReportCapture capture;
	struct rlimit saved;
	ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
	// No descriptor is left: the lowest free one is past the limit.
	int lowest_free = dup(0);
	ASSERT_GE(lowest_free, 1);
	close(lowest_free);
	struct rlimit none = saved;
	none.rlim_cur = (rlim_t)lowest_free;
	ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
	int available = 0, taken = 0;
	for (int i = 0; i < 50; i++) {
		available += server->is_connection_available();
		taken += server->take_connection().is_valid();
	}
	setrlimit(RLIMIT_NOFILE, &saved);
	EXPECT_EQ(available, 50);
	EXPECT_EQ(taken, 0);
	Ref<StreamPeerTCP> stream = server->take_connection();
	ASSERT_TRUE(stream.is_valid());
	EXPECT_EQ(stream->get_connected_port(), client.local_port);
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "A client is waiting, but accepting it failed: Too many open files. It stays queued; the failures that follow are counted until a client is accepted.", "Accepting a waiting client failed 99 more times: Too many open files." }));
	EXPECT_FALSE(server->is_connection_available());
}

TEST(TCPServerPosix, ScriptsListenAndTakeConnections) {
	Object *made = ObjectTypeDB::instance("TCP_Server");
	ASSERT_NE(made, nullptr);
	Ref<TCP_Server> server = Ref<TCP_Server>(made->cast_to<TCP_Server>());
	ASSERT_TRUE(server.is_valid());
	EXPECT_EQ(server->get_type(), "TCP_Server");

	int port = 0;
	for (int attempt = 0; attempt < 5 && !port; attempt++) {
		int candidate = free_port(SOCK_STREAM);
		StringArray hosts;
		hosts.push_back("::1");
		if ((int)server->call("listen", candidate, (int)IP_Address::TYPE_ANY, hosts) == OK)
			port = candidate;
	}
	ASSERT_GT(port, 0);
	EXPECT_EQ((Object *)server->call("take_connection"), nullptr);
	RawClient refused(false, port);
	RawClient admitted(true, port);
	ASSERT_TRUE(wait_until([&] { return (bool)server->call("is_connection_available"); }));
	Ref<StreamPeerTCP> stream = server->call("take_connection");
	ASSERT_TRUE(stream.is_valid());
	EXPECT_EQ(stream->get_connected_port(), admitted.local_port);
	server->call("stop");
	EXPECT_FALSE((bool)server->call("is_connection_available"));

	// Without the list every client is admitted (the default arguments).
	ASSERT_EQ((int)server->call("listen", port), OK);
	RawClient any(false, port);
	ASSERT_TRUE(wait_until([&] { return (bool)server->call("is_connection_available"); }));
	server->call("stop");
}
