/* TCPServerPosix. A client is accepted as soon as a poll sees it waiting;
 * clients not on a non-empty accepted-hosts list are closed right away, so
 * a connection is reported available only when an admitted one is held, or
 * when one waits that cannot be accepted yet for want of descriptors or
 * memory (reported once, then counted while it lasts). */
#include "drivers/unix/tcp_server_posix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include "drivers/unix/socket_helpers.h"
#include "drivers/unix/stream_peer_tcp_posix.h"

TCP_Server *TCPServerPosix::_create_posix() {
	return memnew(TCPServerPosix);
}

void TCPServerPosix::make_default() {
	TCP_Server::_create = TCPServerPosix::_create_posix;
}

bool TCPServerPosix::_is_admitted(const IP_Address &p_host) const {
	if (!restricted)
		return true;
	IP_Address host = p_host.unmapped();
	for (int i = 0; i < accepted_hosts.size(); i++) {
		if (accepted_hosts[i].type == host.type && accepted_hosts[i] == host)
			return true;
	}
	return false;
}

void TCPServerPosix::_close_pending() {
	if (pending_sockfd != -1)
		::close(pending_sockfd);
	pending_sockfd = -1;
	pending_host = IP_Address();
	pending_port = 0;
}

Error TCPServerPosix::listen(uint16_t p_port, IP_Address::AddrType p_type, const List<String> *p_accepted_hosts) {
	int sockfd = _socket_create(p_type, SOCK_STREAM, IPPROTO_TCP);
	if (sockfd == -1 && !_is_valid_addr_type(p_type))
		return ERR_INVALID_PARAMETER;
	ERR_FAIL_COND_V(sockfd == -1, FAILED);

	if (p_type == IP_Address::TYPE_IPV6) {
		int v6only = 1;
		if (setsockopt(sockfd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof(v6only)) != 0)
			WARN_PRINT("Unable to unset IPv4 address mapping over IPv6");
	}
	fcntl(sockfd, F_SETFL, fcntl(sockfd, F_GETFL, 0) | O_NONBLOCK);
	int reuse = 1;
	if (setsockopt(sockfd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) != 0)
		WARN_PRINT("REUSEADDR failed!");

	// The wildcard address of the socket's family.
	struct sockaddr_storage addr;
	socklen_t addr_size = _set_sockaddr(&addr, IP_Address(), p_port, p_type == IP_Address::TYPE_IPV4 ? AF_INET : AF_INET6);
	if (bind(sockfd, (struct sockaddr *)&addr, addr_size) != 0) {
		::close(sockfd);
		return ERR_ALREADY_IN_USE;
	}
	if (::listen(sockfd, SOMAXCONN) != 0) {
		::close(sockfd);
		ERR_FAIL_V(FAILED);
	}

	Vector<IP_Address> hosts;
	if (p_accepted_hosts) {
		for (const List<String>::Element *E = p_accepted_hosts->front(); E; E = E->next()) {
			// An entry that is no address admits nobody; the list still restricts.
			IP_Address host = IP_Address(E->get()).unmapped();
			ERR_CONTINUE(host.type == IP_Address::TYPE_NONE);
			hosts.push_back(host);
		}
	}

	stop(); // the old socket goes only once the new one listens
	listen_sockfd = sockfd;
	accepted_hosts = hosts;
	restricted = p_accepted_hosts && !p_accepted_hosts->empty();
	return OK;
}

bool TCPServerPosix::is_connection_available() const {
	if (listen_sockfd == -1)
		return false;
	while (pending_sockfd == -1) {
		struct pollfd pfd;
		pfd.fd = listen_sockfd;
		pfd.events = POLLIN;
		pfd.revents = 0;
		int ret = poll(&pfd, 1, 0);
		ERR_FAIL_COND_V(ret < 0, false);
		if (ret == 0 || !(pfd.revents & POLLIN))
			return false;

		struct sockaddr_storage their_addr;
		socklen_t size = sizeof(their_addr);
		int fd = accept4(listen_sockfd, (struct sockaddr *)&their_addr, &size, SOCK_CLOEXEC | SOCK_NONBLOCK);
		if (fd == -1) {
			// Gone again before it was taken (reset, or taken by a sharer).
			if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR)
				continue;
			// The client stays queued until a descriptor or memory is free:
			// it is waiting, though it cannot be taken now.
			if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
				_accept_failing(errno);
				return true;
			}
			ERR_FAIL_COND_V(fd == -1, false);
		}
		_accept_done();
		IP_Address host;
		int port;
		_set_ip_addr_port(host, port, (struct sockaddr *)&their_addr);
		if (!_is_admitted(host)) {
			::close(fd);
			continue;
		}
		pending_sockfd = fd;
		pending_host = host;
		pending_port = port;
	}
	return true;
}

void TCPServerPosix::_accept_failing(int p_errno) const {
	if (accept_errno == 0) {
		accept_errno = p_errno;
		ERR_PRINT(String("A client is waiting, but accepting it failed: ") + strerror(p_errno) + ". It stays queued; the failures that follow are counted until a client is accepted.");
		return;
	}
	accept_repeats++;
}

void TCPServerPosix::_accept_done() const {
	if (accept_repeats)
		WARN_PRINT("Accepting a waiting client failed " + itos(accept_repeats) + " more times: " + strerror(accept_errno) + ".");
	accept_errno = 0;
	accept_repeats = 0;
}

Ref<StreamPeerTCP> TCPServerPosix::take_connection() {
	if (!is_connection_available() || pending_sockfd == -1)
		return Ref<StreamPeerTCP>(); // nobody waiting, or not to be taken yet

	StreamPeerTCPPosix *conn = memnew(StreamPeerTCPPosix);
	conn->set_socket(pending_sockfd, pending_host, pending_port);
	pending_sockfd = -1; // the stream owns it now
	pending_host = IP_Address();
	pending_port = 0;
	return Ref<StreamPeerTCP>(conn);
}

void TCPServerPosix::stop() {
	_close_pending();
	_accept_done();
	if (listen_sockfd == -1)
		return;
	int ret = ::close(listen_sockfd);
	// The descriptor is gone either way: a later stop or listen must not
	// close that number again, as it may belong to something else by then.
	listen_sockfd = -1;
	ERR_FAIL_COND(ret!=0);
}

TCPServerPosix::~TCPServerPosix() {
	stop();
}
