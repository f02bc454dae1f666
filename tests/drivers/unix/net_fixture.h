/* What the socket tests share: a Python peer started for one test (its port
 * read from its first line of output), a loopback port that refuses
 * connections, a free port, and waiting for a condition with a time limit. */
#ifndef NET_FIXTURE_H
#define NET_FIXTURE_H

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/peer_process.h"

inline std::string net_source_dir() {
	const char *env = getenv("TARVO_SOURCE_DIR");
	if (env && *env)
		return env;
	std::string dir = ".";
	for (int i = 0; i < 6; i++) {
		if (access((dir + "/tests/drivers/unix/net_peer.py").c_str(), R_OK) == 0)
			return dir;
		dir += "/..";
	}
	return ".";
}

/* One run of tests/drivers/unix/net_peer.py with its arguments (words
 * separated by spaces); finish() waits for it to end. */
class PythonPeer {
	PeerProcess process;

	static std::vector<std::string> argv(const std::string &p_args) {
		std::vector<std::string> out = { "python3", net_source_dir() + "/tests/drivers/unix/net_peer.py" };
		for (const std::string &w : peer_words(p_args))
			out.push_back(w);
		return out;
	}
	static PeerOptions options() {
		PeerOptions o;
		o.merge_errors = true;
		return o;
	}

public:
	int port = 0;

	explicit PythonPeer(const std::string &p_args)
	    : process(argv(p_args), options()) {
		std::string line;
		if (process.read_line(line))
			port = atoi(line.c_str());
	}
	/* The rest of its output. */
	std::string finish() { return process.finish().out; }
};

/* A loopback socket bound to a port and not listening: connections to the
 * port are refused while it lives. */
class RefusedPort {
	int fd = -1;

public:
	int port = 0;

	explicit RefusedPort(bool p_ipv6 = false) {
		fd = socket(p_ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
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
		if (bind(fd, (struct sockaddr *)&addr, len) == 0 && getsockname(fd, (struct sockaddr *)&addr, &len) == 0)
			port = ntohs(p_ipv6 ? ((struct sockaddr_in6 *)&addr)->sin6_port : ((struct sockaddr_in *)&addr)->sin_port);
	}
	~RefusedPort() {
		if (fd != -1)
			close(fd);
	}
};

/* A plain blocking TCP client of the loopback address of one family. */
class RawClient {
public:
	int fd = -1;
	bool connected = false;
	int local_port = 0;

	RawClient(bool p_ipv6, int p_port) {
		fd = socket(p_ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
		struct sockaddr_storage addr;
		memset(&addr, 0, sizeof(addr));
		socklen_t len;
		if (p_ipv6) {
			struct sockaddr_in6 *a = (struct sockaddr_in6 *)&addr;
			a->sin6_family = AF_INET6;
			a->sin6_addr = in6addr_loopback;
			a->sin6_port = htons((uint16_t)p_port);
			len = sizeof(*a);
		} else {
			struct sockaddr_in *a = (struct sockaddr_in *)&addr;
			a->sin_family = AF_INET;
			a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			a->sin_port = htons((uint16_t)p_port);
			len = sizeof(*a);
		}
		connected = ::connect(fd, (struct sockaddr *)&addr, len) == 0;
		len = sizeof(addr);
		if (connected && getsockname(fd, (struct sockaddr *)&addr, &len) == 0)
			local_port = ntohs(p_ipv6 ? ((struct sockaddr_in6 *)&addr)->sin6_port : ((struct sockaddr_in *)&addr)->sin_port);
		struct timeval tv = { 2, 0 };
		setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
	}
	/* Whether the other end closed within the receive time limit (2 s). */
	bool closed_by_peer() {
		char c;
		ssize_t n = recv(fd, &c, 1, 0);
		return n == 0 || (n < 0 && errno == ECONNRESET);
	}
	~RawClient() {
		if (fd != -1)
			close(fd);
	}
};

/* A port of the socket type that nothing held on either family a moment ago. */
inline int free_port(int p_sock_type) {
	int fd = socket(AF_INET6, p_sock_type, 0);
	int v6only = 0;
	setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof(v6only));
	struct sockaddr_in6 addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin6_family = AF_INET6;
	addr.sin6_addr = in6addr_any;
	socklen_t len = sizeof(addr);
	int port = 0;
	if (bind(fd, (struct sockaddr *)&addr, len) == 0 && getsockname(fd, (struct sockaddr *)&addr, &len) == 0)
		port = ntohs(addr.sin6_port);
	close(fd);
	return port;
}

/* Polls p_cond until it holds or p_seconds pass; whether it held. */
template <class F>
bool wait_until(F p_cond, double p_seconds = 2.0) {
	auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(p_seconds);
	while (!p_cond()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return true;
}

/* Descriptors open in this process. */
inline int open_descriptor_count() {
	int count = 0;
	for (int fd = 0; fd < 1024; fd++) {
		if (fcntl(fd, F_GETFD) != -1)
			count++;
	}
	return count;
}

#endif // NET_FIXTURE_H
