/* Datagrams from the network into the UDP peer, on loopback: the input picks
 * the receive buffer size and a burst of datagrams (size, sending family,
 * bytes). Whatever arrives must come out of get_packet whole, byte for byte,
 * in sending order and with its sender; a datagram may be missing (the ring
 * or the system dropped it), never cut short or mixed with another, and the
 * peer stays open. Each datagram starts with a serial number, so one that
 * arrives late from an earlier input is recognised and skipped. The peer
 * listens again for each input, on a new port if another process on the
 * machine was given its own meanwhile. */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "core/io/packet_peer_udp.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"

namespace {

const int MAX_DATAGRAMS = 16;
const int MAX_DATAGRAM = 65507; // the largest an IPv4 datagram carries

struct Client {
	int fd = -1;
	int port = 0;
	struct sockaddr_storage to;
	socklen_t to_len = 0;
	const char *seen_as = nullptr; // the sender's text form at the dual-stack peer
};

PacketPeerUDP *server = nullptr;
int server_port = 0;
Client clients[2];
uint32_t serial = 0;

/* A socket bound to port 0 of the loopback address of one family. */
bool open_client(Client &r_client, bool p_ipv6) {
	r_client.fd = socket(p_ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (r_client.fd == -1)
		return false;
	struct sockaddr_storage addr;
	memset(&addr, 0, sizeof(addr));
	socklen_t len;
	if (p_ipv6) {
		struct sockaddr_in6 *a = (struct sockaddr_in6 *)&addr;
		a->sin6_family = AF_INET6;
		a->sin6_addr = in6addr_loopback;
		len = sizeof(*a);
	} else {
		struct sockaddr_in *a = (struct sockaddr_in *)&addr;
		a->sin_family = AF_INET;
		a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		len = sizeof(*a);
	}
	if (bind(r_client.fd, (struct sockaddr *)&addr, len) != 0 || getsockname(r_client.fd, (struct sockaddr *)&addr, &len) != 0)
		return false;
	r_client.port = ntohs(p_ipv6 ? ((struct sockaddr_in6 *)&addr)->sin6_port : ((struct sockaddr_in *)&addr)->sin_port);
	// The same loopback address; the server's port is set once it listens.
	r_client.to = addr;
	r_client.to_len = len;
	r_client.seen_as = p_ipv6 ? "0:0:0:0:0:0:0:1" : "0:0:0:0:0:ffff:7f00:1";
	return true;
}

void tear_down() {
	memdelete(server);
	server = nullptr;
	for (Client &c : clients) {
		if (c.fd != -1)
			close(c.fd);
	}
}

/* The clients send to the server's port. */
void aim_clients() {
	for (Client &c : clients) {
		if (c.to.ss_family == AF_INET6)
			((struct sockaddr_in6 *)&c.to)->sin6_port = htons((uint16_t)server_port);
		else
			((struct sockaddr_in *)&c.to)->sin_port = htons((uint16_t)server_port);
	}
}

/* The server listens with a receive buffer of that size on its port, or on a
 * new one: between closing and binding again, another process on the machine
 * may have been given the port. A port is one the system picks for a plain
 * socket, which is then let go. */
bool listen_on_a_port(int p_buffer_size) {
	if (server_port && server->listen(server_port, IP_Address::TYPE_ANY, p_buffer_size) == OK)
		return true;
	server_port = 0;
	for (int attempt = 0; attempt < 10 && !server_port; attempt++) {
		int fd = socket(AF_INET6, SOCK_DGRAM, 0);
		struct sockaddr_in6 addr;
		memset(&addr, 0, sizeof(addr));
		addr.sin6_family = AF_INET6;
		socklen_t len = sizeof(addr);
		int port = 0;
		if (bind(fd, (struct sockaddr *)&addr, len) == 0 && getsockname(fd, (struct sockaddr *)&addr, &len) == 0)
			port = ntohs(addr.sin6_port);
		close(fd);
		if (port && server->listen(port, IP_Address::TYPE_ANY, p_buffer_size) == OK)
			server_port = port;
	}
	aim_clients();
	return server_port != 0;
}

bool set_up() {
	fuzz_core_up();
	_print_line_enabled = false;
	server = PacketPeerUDP::create();
	if (!server)
		return false;
	atexit(tear_down); // runs before the core goes
	return open_client(clients[0], false) && open_client(clients[1], true) && listen_on_a_port(1 << 16);
}

struct Sent {
	uint32_t serial;
	int client;
	std::vector<uint8_t> bytes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = set_up();
	if (!ready)
		abort();
	if (p_size < 1)
		return 0;

	// The receive buffer: 1 to 2^16 bytes, giving rings of 2 to 2^17.
	size_t pos = 0;
	int buffer_size = 1 << (p_data[pos++] % 17);
	if (!listen_on_a_port(buffer_size))
		abort();
	const uint32_t first = serial + 1;

	// Records of three bytes: a size (scaled to reach the largest datagram)
	// and the sending family; the bytes are the input's, from its start.
	std::vector<Sent> sent;
	while (pos + 3 <= p_size && (int)sent.size() < MAX_DATAGRAMS) {
		int size = ((p_data[pos] << 8) | p_data[pos + 1]) % (MAX_DATAGRAM + 1);
		int which = p_data[pos + 2] & 1;
		pos += 3;
		Sent s;
		s.serial = ++serial;
		s.client = which;
		s.bytes.resize(MAX(size, 4));
		memcpy(s.bytes.data(), &s.serial, 4); // a datagram under 4 bytes is sent cut
		for (int i = 4; i < size; i++)
			s.bytes[i] = p_data[i % p_size];
		s.bytes.resize(size);
		const Client &c = clients[which];
		if (sendto(c.fd, s.bytes.data(), s.bytes.size(), 0, (const struct sockaddr *)&c.to, c.to_len) == (ssize_t)s.bytes.size())
			sent.push_back(s);
	}

	int available = server->get_available_packet_count();
	if (!server->is_listening())
		abort();
	int taken = 0;
	size_t next = 0; // what was sent is matched in order; the gaps were dropped
	const uint8_t *buf;
	int len;
	while (server->get_packet(&buf, len) == OK) {
		taken++;
		uint32_t got_serial = 0;
		if (len >= 4)
			memcpy(&got_serial, buf, 4);
		if (len >= 4 && got_serial < first)
			continue; // late from an earlier input
		size_t k = next;
		while (k < sent.size() && (sent[k].bytes.size() != (size_t)len || (len > 0 && memcmp(sent[k].bytes.data(), buf, len) != 0)))
			k++;
		if (k == sent.size()) {
			if (len < 4)
				continue; // too short to carry a serial: may be late from an earlier input
			abort(); // a packet never sent, cut, mixed or out of order
		}
		next = k + 1;
		const Sent &s = sent[k];
		if (String(server->get_packet_address()) != clients[s.client].seen_as || server->get_packet_port() != clients[s.client].port)
			abort();
	}
	if (taken < available || !server->is_listening())
		abort();
	return 0;
}
