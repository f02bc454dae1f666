// Networking on loopback beside the plain system calls doing the same work:
// TCP stream throughput with 1 KiB and 64 KiB writes (a reader thread takes
// what the benchmark thread writes) against blocking send/recv; PacketPeer
// Stream frames over TCP against writing the same frames and reading them back
// with recv; UDP datagrams sent and taken against sendto/recvfrom; and a
// resolver cache hit against a std::unordered_map lookup under a std::mutex.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/io/ip.h"
#include "core/io/marshalls.h"
#include "core/io/packet_peer.h"
#include "core/io/packet_peer_udp.h"
#include "core/io/stream_peer_tcp.h"
#include "core/io/tcp_server.h"

namespace {

/* A port nothing held a moment ago, on both families. */
int free_port(int p_sock_type) {
	// Binding to port 0 lets the kernel pick the number, and getsockname reads it back. The socket
	// is closed before returning, so another process can take the port before the caller listens,
	// which is why callers try several candidates. Returns 0 when bind or getsockname fails.
	int fd = socket(AF_INET6, p_sock_type, 0);
	// With IPV6_V6ONLY off, the wildcard bind covers IPv4 too, so a port in use on either family
	// is not handed out.
	int v6only = 0;
	setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof(v6only));
	struct sockaddr_in6 addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin6_family = AF_INET6;
	socklen_t len = sizeof(addr);
	int port = 0;
	if (bind(fd, (struct sockaddr *)&addr, len) == 0 && getsockname(fd, (struct sockaddr *)&addr, &len) == 0)
		port = ntohs(addr.sin6_port);
	close(fd);
	return port;
}

struct sockaddr_in loopback(int p_port) {
	struct sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	addr.sin_port = htons((uint16_t)p_port);
	return addr;
}

/* Two engine streams joined over loopback, both without Nagle's delay. */
struct EnginePair {
	Ref<TCP_Server> server = TCP_Server::create_ref();
	Ref<StreamPeerTCP> client = StreamPeerTCP::create_ref();
	// Null until open() has taken the connection from the server.
	Ref<StreamPeerTCP> accepted;

	// Listens, connects and takes the connection on one thread, so each wait is a poll with a
	// limit: 2000 sleeps of 1 ms, about two seconds, before giving up with false.
	bool open() {
		int port = 0;
		for (int i = 0; i < 5 && !port; i++) {
			int candidate = free_port(SOCK_STREAM);
			if (server->listen(candidate, IP_Address::TYPE_IPV4) == OK)
				port = candidate;
		}
		if (!port || client->connect(IP_Address("127.0.0.1"), port) != OK)
			return false;
		for (int i = 0; i < 2000 && !server->is_connection_available(); i++)
			usleep(1000);
		// Also reached when the wait above ran out; the null check then turns that into a failure.
		accepted = server->take_connection();
		if (accepted.is_null())
			return false;
		// The server side can have its connection while the client still reports
		// STATUS_CONNECTING, so the client is polled separately before both ends are checked.
		for (int i = 0; i < 2000 && client->get_status() == StreamPeerTCP::STATUS_CONNECTING; i++)
			usleep(1000);
		if (client->get_status() != StreamPeerTCP::STATUS_CONNECTED || accepted->get_status() != StreamPeerTCP::STATUS_CONNECTED)
			return false;
		client->set_nodelay(true);
		accepted->set_nodelay(true);
		return true;
	}
};

/* Two blocking sockets joined over loopback, both without Nagle's delay. */
struct RawPair {
	// -1 means not open. The destructor closes only what was opened, so an open() that fails
	// halfway leaves the client to it.
	int client = -1;
	int accepted = -1;

	bool open() {
		int listener = socket(AF_INET, SOCK_STREAM, 0);
		struct sockaddr_in addr = loopback(0);
		socklen_t len = sizeof(addr);
		// addr goes in with port 0 and comes back from getsockname with the port the kernel chose,
		// which the connect below needs.
		if (bind(listener, (struct sockaddr *)&addr, len) != 0 || listen(listener, 1) != 0 || getsockname(listener, (struct sockaddr *)&addr, &len) != 0)
			return false;
		client = socket(AF_INET, SOCK_STREAM, 0);
		// A blocking connect completes against the listen backlog before accept is called, so one
		// thread can make both ends.
		if (connect(client, (struct sockaddr *)&addr, len) != 0)
			return false;
		accepted = accept(listener, nullptr, nullptr);
		close(listener);
		int one = 1;
		setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
		setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
		return accepted != -1;
	}
	~RawPair() {
		if (client != -1)
			close(client);
		if (accepted != -1)
			close(accepted);
	}
};

// send may take only part of the data, so the loop moves on by what was taken until nothing is
// left. A size of 0 succeeds at once. MSG_NOSIGNAL makes a closed peer an error return instead of
// a SIGPIPE that would end the process.
bool raw_send_all(int p_fd, const uint8_t *p_data, size_t p_size) {
	while (p_size) {
		ssize_t n = send(p_fd, p_data, p_size, MSG_NOSIGNAL);
		if (n <= 0)
			return false;
		p_data += n;
		p_size -= n;
	}
	return true;
}

// Blocks until exactly p_size bytes are in: 65536 bytes may come as 40000 and then 25536. If the
// peer closes first, recv gives 0 and the result is false, with the buffer partly filled.
bool raw_recv_all(int p_fd, uint8_t *p_data, size_t p_size) {
	while (p_size) {
		ssize_t n = recv(p_fd, p_data, p_size, 0);
		if (n <= 0)
			return false;
		p_data += n;
		p_size -= n;
	}
	return true;
}

/* range(0) bytes per write; a reader thread takes them in reads of the same size. */
void Engine_TcpStream(benchmark::State &state) {
	int size = (int)state.range(0);
	EnginePair pair;
	if (!pair.open()) {
		state.SkipWithError("no connection");
		return;
	}
	std::atomic<int64_t> taken{ 0 };
	std::atomic<bool> stop{ false };
	// The reader uses pair, taken and stop by reference, so it must be joined before this function
	// returns. It looks at stop only between whole blocks.
	std::thread reader([&] {
		std::vector<uint8_t> buf(size);
		while (!stop.load() && pair.accepted->get_data(buf.data(), size) == OK)
			taken += size;
	});
	std::vector<uint8_t> data(size, 0x5a);
	int64_t written = 0;
	for (auto _ : state) {
		pair.client->put_data(data.data(), size);
		written += size;
	}
	// Data may still sit in the socket buffers when the loop ends. Waiting here, after the timer
	// has stopped, means the reader has taken every counted block before shutdown begins.
	while (taken.load() < written)
		std::this_thread::yield();
	// stop has to be set before the extra block is sent. The other way round, the reader could
	// take that block, still see stop as false and block in another read, and join would never
	// return.
	stop = true;
	pair.client->put_data(data.data(), size); // wakes the reader
	reader.join();
	state.SetBytesProcessed(written);
}

void Raw_TcpStream(benchmark::State &state) {
	int size = (int)state.range(0);
	RawPair pair;
	if (!pair.open()) {
		state.SkipWithError("no connection");
		return;
	}
	std::atomic<int64_t> taken{ 0 };
	std::atomic<bool> stop{ false };
	std::thread reader([&] {
		std::vector<uint8_t> buf(size);
		while (!stop.load() && raw_recv_all(pair.accepted, buf.data(), size))
			taken += size;
	});
	std::vector<uint8_t> data(size, 0x5a);
	int64_t written = 0;
	for (auto _ : state) {
		// Once the socket buffers are full, send blocks until the reader makes room, so over a
		// long run the rate is that of both ends together.
		raw_send_all(pair.client, data.data(), size);
		written += size;
	}
	while (taken.load() < written)
		std::this_thread::yield();
	// Same order as in Engine_TcpStream: the flag first, then one block that is not added to
	// written, to release a blocked recv.
	stop = true;
	raw_send_all(pair.client, data.data(), size);
	reader.join();
	state.SetBytesProcessed(written);
}

const int FRAMES_PER_ROUND = 16;

/* 16 frames of range(0) bytes, each sent and then taken once whole. */
void Engine_PacketStreamTcp(benchmark::State &state) {
	int size = (int)state.range(0);
	EnginePair pair;
	if (!pair.open()) {
		state.SkipWithError("no connection");
		return;
	}
	Ref<PacketPeerStream> sender, receiver;
	sender.instance();
	receiver.instance();
	sender->set_stream_peer(pair.client);
	receiver->set_stream_peer(pair.accepted);
	std::vector<uint8_t> payload(size, 0x5a);
	for (auto _ : state) {
		for (int i = 0; i < FRAMES_PER_ROUND; i++) {
			sender->put_packet(payload.data(), size);
			// TCP may deliver a frame in pieces, so this spins until a whole one is ready. It does
			// not sleep, as a sleep would dominate the time measured.
			while (receiver->get_available_packet_count() == 0) {
			}
			const uint8_t *buf;
			int len;
			receiver->get_packet(&buf, len);
			benchmark::DoNotOptimize(buf);
		}
	}
	// The 4 bytes are the length before each payload: with 64-byte payloads a round counts 16 * 68
	// = 1088 bytes.
	state.SetBytesProcessed(state.iterations() * FRAMES_PER_ROUND * (size + 4));
}

/* The same frames written with send and read back with recv: the length,
 * then the payload. */
void Raw_PacketStreamTcp(benchmark::State &state) {
	int size = (int)state.range(0);
	RawPair pair;
	if (!pair.open()) {
		state.SkipWithError("no connection");
		return;
	}
	std::vector<uint8_t> frame(size + 4, 0x5a);
	// Overwrites the first four filler bytes with the length; the payload starts at offset 4. The
	// frame is built once and sent unchanged every time.
	encode_uint32((uint32_t)size, frame.data());
	std::vector<uint8_t> in(size);
	for (auto _ : state) {
		for (int i = 0; i < FRAMES_PER_ROUND; i++) {
			// The same thread sends and then receives, so a whole frame, up to 16388 bytes here,
			// must fit in the socket buffers or the blocking send would never return.
			raw_send_all(pair.client, frame.data(), frame.size());
			uint8_t header[4];
			raw_recv_all(pair.accepted, header, 4);
			// The decoded length is the size encoded above, which is exactly what the in buffer
			// holds.
			raw_recv_all(pair.accepted, in.data(), decode_uint32(header));
			benchmark::DoNotOptimize(in.data());
		}
	}
	state.SetBytesProcessed(state.iterations() * FRAMES_PER_ROUND * (size + 4));
}

// All 32 are sent before any is taken, so 32 * 64 = 2048 payload bytes have to wait in the
// receiving socket's buffer.
const int DATAGRAMS_PER_ROUND = 32;
const int DATAGRAM_SIZE = 64;

/* 32 datagrams of 64 bytes sent, then all taken. */
void Engine_Udp(benchmark::State &state) {
	Ref<PacketPeerUDP> server = PacketPeerUDP::create_ref();
	Ref<PacketPeerUDP> client = PacketPeerUDP::create_ref();
	int port = 0;
	for (int i = 0; i < 5 && !port; i++) {
		int candidate = free_port(SOCK_DGRAM);
		if (server->listen(candidate, IP_Address::TYPE_IPV4) == OK)
			port = candidate;
	}
	client->set_send_address(IP_Address("127.0.0.1"), port);
	uint8_t payload[DATAGRAM_SIZE] = {};
	int64_t lost = 0;
	for (auto _ : state) {
		for (int i = 0; i < DATAGRAMS_PER_ROUND; i++)
			client->put_packet(payload, DATAGRAM_SIZE);
		int taken = 0;
		// UDP may drop datagrams, so the number of passes is limited; otherwise one loss would
		// spin forever. Each pass drains what is queued until get_packet no longer returns OK.
		for (int spins = 0; taken < DATAGRAMS_PER_ROUND && spins < 100000; spins++) {
			const uint8_t *buf;
			int len;
			while (server->get_packet(&buf, len) == OK) {
				benchmark::DoNotOptimize(buf);
				taken++;
			}
		}
		// Taking 30 of 32 adds 2. A datagram that arrives after its round gave up is taken in a
		// later one, where it can push taken above 32 and lower the total again.
		lost += DATAGRAMS_PER_ROUND - taken;
	}
	state.counters["lost"] = (double)lost;
	state.SetItemsProcessed(state.iterations() * DATAGRAMS_PER_ROUND);
}

void Raw_Udp(benchmark::State &state) {
	int server = socket(AF_INET, SOCK_DGRAM, 0);
	int client = socket(AF_INET, SOCK_DGRAM, 0);
	struct sockaddr_in addr = loopback(0);
	socklen_t len = sizeof(addr);
	bind(server, (struct sockaddr *)&addr, len);
	// Puts the kernel's port into addr, which then serves as the destination of every sendto. The
	// client needs no bind, as its first sendto gives it a port.
	getsockname(server, (struct sockaddr *)&addr, &len);
	uint8_t payload[DATAGRAM_SIZE] = {};
	uint8_t in[65536];
	int64_t lost = 0;
	for (auto _ : state) {
		for (int i = 0; i < DATAGRAMS_PER_ROUND; i++)
			sendto(client, payload, DATAGRAM_SIZE, 0, (struct sockaddr *)&addr, len);
		int taken = 0;
		for (int spins = 0; taken < DATAGRAMS_PER_ROUND && spins < 100000; spins++) {
			struct sockaddr_storage from;
			socklen_t from_len = sizeof(from);
			// MSG_DONTWAIT makes recvfrom fail at once on an empty queue, which ends the inner
			// loop instead of blocking on a lost datagram.
			while (recvfrom(server, in, sizeof(in), MSG_DONTWAIT, (struct sockaddr *)&from, &from_len) >= 0) {
				benchmark::DoNotOptimize(in);
				taken++;
				// recvfrom overwrites from_len with the sender's address size, so the full
				// capacity is restored before the next call.
				from_len = sizeof(from);
			}
		}
		lost += DATAGRAMS_PER_ROUND - taken;
	}
	close(server);
	close(client);
	state.counters["lost"] = (double)lost;
	state.SetItemsProcessed(state.iterations() * DATAGRAMS_PER_ROUND);
}

/* A name the cache holds ("localhost", read from the hosts file once). */
void Engine_ResolverCacheHit(benchmark::State &state) {
	IP *ip = IP::get_singleton();
	String name = "localhost";
	// Resolves once before timing, so the loop measures only lookups of a name already held.
	ip->resolve_hostname(name, IP_Address::TYPE_IPV4);
	for (auto _ : state) {
		IP_Address address = ip->resolve_hostname(name, IP_Address::TYPE_IPV4);
		benchmark::DoNotOptimize(address);
	}
	ip->clear_cache();
}

void Std_MapUnderMutex(benchmark::State &state) {
	std::mutex mutex;
	std::unordered_map<std::string, std::array<uint8_t, 16>> cache;
	cache["localhost"] = std::array<uint8_t, 16>{ 127, 0, 0, 1 };
	std::string name = "localhost";
	for (auto _ : state) {
		std::array<uint8_t, 16> address = {};
		{
			// The lock covers both the lookup and the copy, and is released before the result is
			// used.
			std::lock_guard<std::mutex> lock(mutex);
			auto found = cache.find(name);
			if (found != cache.end())
				address = found->second;
		}
		benchmark::DoNotOptimize(address);
	}
}

} // namespace

// Wall time is used because the benchmark thread's CPU time would leave out the time it spends
// blocked on the socket.
BENCHMARK(Engine_TcpStream)->Arg(1024)->Arg(65536)->UseRealTime();
BENCHMARK(Raw_TcpStream)->Arg(1024)->Arg(65536)->UseRealTime();
BENCHMARK(Engine_PacketStreamTcp)->Arg(64)->Arg(1024)->Arg(16384)->UseRealTime();
BENCHMARK(Raw_PacketStreamTcp)->Arg(64)->Arg(1024)->Arg(16384)->UseRealTime();
BENCHMARK(Engine_Udp)->UseRealTime();
BENCHMARK(Raw_Udp)->UseRealTime();
// No UseRealTime here or below: these two report the default CPU time.
BENCHMARK(Engine_ResolverCacheHit);
BENCHMARK(Std_MapUnderMutex);
