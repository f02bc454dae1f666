/* StreamPeerTCPPosix. The socket never blocks: a pending connection is
 * advanced by poll and its outcome read from SO_ERROR, and every recv and
 * send takes only what goes at once. A blocking read or write waits in poll
 * between them for no longer than its call has left, so a call that its
 * first recv or send completes is that one system call and reads no clock,
 * and one that must wait ends within a millisecond or two of its deadline
 * (see _wait), at any limit. (The socket time-outs, SO_RCVTIMEO and
 * SO_SNDTIMEO, run on a coarse kernel timer that ends a long wait up to an
 * eighth late: 27 s ran to 28.6 s.) The same poll watches the quit
 * request's pipe, so a quit ends any wait at once. Bytes that arrive before
 * the peer closes are all delivered; the read after them reports the end. */
#include "drivers/unix/stream_peer_tcp_posix.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/globals.h"
#include "drivers/unix/quit_wakeup.h"
#include "drivers/unix/socket_helpers.h"

StreamPeerTCP *StreamPeerTCPPosix::_create_posix() {
	return memnew(StreamPeerTCPPosix);
}

void StreamPeerTCPPosix::make_default() {
	StreamPeerTCP::_create = StreamPeerTCPPosix::_create_posix;
}

namespace {

// The longest limit: its milliseconds still fit poll's int.
const int64_t MAX_TIMEOUT_USEC = (int64_t)INT_MAX * 1000;

} // namespace

int StreamPeerTCPPosix::_wait(short p_events, bool p_block, short &r_revents) const {
	BlockingCall call; // the caller's, whose start it shares; outside one, a call of its own
	// A blocking wait also watches the quit request's pipe, which wakes it on
	// any thread the moment the engine is asked to quit, limit or none.
	struct pollfd pfds[2];
	pfds[0].fd = sockfd;
	pfds[0].events = p_events;
	pfds[1].fd = QuitWakeup::get_fd();
	pfds[1].events = POLLIN;
	const nfds_t count = p_block && pfds[1].fd != -1 ? 2 : 1;
	int ret;
	bool early = false; // the poll stops short of the deadline
	do {
		// Once the engine is asked to quit, a blocking wait only looks: what
		// is ready goes on, what is not gives up as at the limit.
		int wait_msec = 0;
		early = false;
		if (p_block && !BlockingCall::quit_requested()) {
			if (timeout_usec == 0) {
				wait_msec = -1;
			} else {
				int64_t left = BlockingCall::time_left_usec(timeout_usec);
				if (left == 0) {
					r_revents = 0;
					return 0;
				}
				// The system lets poll wake up late by a part of its time-out
				// (a thousandth, half a percent for a process of lower
				// priority, at most 100 ms): a long wait stops short by more
				// than that, and the next one, short, waits out the rest.
				// Milliseconds rounded up.
				int64_t msec = (left + 999) / 1000;
				int64_t margin = msec / 128;
				wait_msec = (int)(msec - margin);
				early = margin > 0;
			}
		}
		pfds[0].revents = 0;
		pfds[1].revents = 0;
		ret = poll(pfds, count, wait_msec);
		if (ret > 0 && pfds[0].revents == 0)
			ret = 0; // the quit request alone woke it
	} while ((ret < 0 && errno == EINTR) || (ret == 0 && early && !BlockingCall::quit_requested()));
	r_revents = pfds[0].revents;
	return ret;
}

void StreamPeerTCPPosix::_fail_connection() const {
	if (sockfd != -1)
		::close(sockfd);
	sockfd = -1;
	status = STATUS_ERROR;
	peer_host = IP_Address();
	peer_port = 0;
}

Error StreamPeerTCPPosix::_poll_connection(bool p_block) const {
	ERR_FAIL_COND_V(status != STATUS_CONNECTING || sockfd == -1, FAILED);

	short revents;
	int ret = _wait(POLLOUT, p_block, revents);
	if (ret == 0)
		return OK; // still on its way
	int so_error = 0;
	socklen_t len = sizeof(so_error);
	if (ret < 0 || getsockopt(sockfd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0)
		so_error = errno;
	if (so_error == 0 && (revents & POLLOUT) && !(revents & POLLERR))
		status = STATUS_CONNECTED;
	else
		_fail_connection();
	return OK;
}

Error StreamPeerTCPPosix::_await_connection(bool p_block, bool &r_ready) {
	r_ready = false;
	if (_poll_connection(p_block) != OK || status == STATUS_ERROR)
		return FAILED;
	if (status == STATUS_CONNECTED) {
		r_ready = true;
		return OK;
	}
	if (p_block) {
		// The connection did not come within the call's time limit.
		disconnect();
		ERR_FAIL_V(FAILED);
	}
	return OK;
}

Error StreamPeerTCPPosix::write(const uint8_t *p_data, int p_bytes, int &r_sent, bool p_block) {
	r_sent = 0;
	if (status == STATUS_NONE || status == STATUS_ERROR)
		return FAILED;
	if (status == STATUS_CONNECTING) {
		bool ready;
		Error err = _await_connection(p_block, ready);
		if (err != OK || !ready)
			return err;
	}
	if (sockfd == -1)
		return FAILED;
	ERR_FAIL_COND_V(p_bytes < 0, ERR_INVALID_PARAMETER);

	int total = 0;
	while (total < p_bytes) {
		ssize_t sent = send(sockfd, p_data + total, p_bytes - total, MSG_NOSIGNAL);
		if (sent > 0) {
			total += (int)sent;
			continue;
		}
		if (sent < 0 && errno == EINTR)
			continue;
		if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
			if (!p_block)
				break;
			short revents;
			int ready = _wait(POLLOUT, true, revents);
			if (ready > 0)
				continue; // room, or a failure that the next send reports
			if (ready == 0) {
				disconnect(); // no room came within the call's time limit
				ERR_FAIL_V(FAILED);
			}
		}
		perror("StreamPeerTCP");
		disconnect();
		ERR_PRINT("Server disconnected!\n");
		return FAILED;
	}
	r_sent = total;
	return OK;
}

Error StreamPeerTCPPosix::read(uint8_t *p_buffer, int p_bytes, int &r_received, bool p_block) {
	r_received = 0;
	if (!is_connected())
		return FAILED;
	if (status == STATUS_CONNECTING) {
		bool ready;
		Error err = _await_connection(p_block, ready);
		if (err != OK || !ready)
			return err;
	}
	ERR_FAIL_COND_V(p_bytes < 0, ERR_INVALID_PARAMETER);

	int total = 0;
	while (total < p_bytes) {
		ssize_t got = recv(sockfd, p_buffer + total, p_bytes - total, 0);
		if (got > 0) {
			total += (int)got;
			continue;
		}
		if (got == 0) {
			r_received = total;
			if (total > 0 && !p_block)
				return OK; // the end shows on the next read
			disconnect();
			return ERR_FILE_EOF;
		}
		if (errno == EINTR)
			continue;
		if (errno == EAGAIN || errno == EWOULDBLOCK) {
			if (!p_block)
				break;
			short revents;
			int ready = _wait(POLLIN, true, revents);
			if (ready > 0)
				continue; // bytes, the end or a failure: the next recv tells which
			if (ready == 0) {
				r_received = total;
				disconnect(); // the bytes did not come within the call's time limit
				ERR_FAIL_V(FAILED);
			}
		}
		perror("StreamPeerTCP");
		disconnect();
		ERR_PRINT("Server disconnected!\n");
		return FAILED;
	}
	r_received = total;
	return OK;
}

Error StreamPeerTCPPosix::put_data(const uint8_t *p_data, int p_bytes) {
	BlockingCall call;
	int sent;
	return write(p_data, p_bytes, sent, true);
}

Error StreamPeerTCPPosix::put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) {
	return write(p_data, p_bytes, r_sent, false);
}

Error StreamPeerTCPPosix::get_data(uint8_t *p_buffer, int p_bytes) {
	BlockingCall call;
	int received;
	return read(p_buffer, p_bytes, received, true);
}

Error StreamPeerTCPPosix::get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
	return read(p_buffer, p_bytes, r_received, false);
}

int StreamPeerTCPPosix::get_available_bytes() const {
	int len = 0;
	int ret = ioctl(sockfd, FIONREAD, &len);
	ERR_FAIL_COND_V(ret==-1, 0);
	return len;
}

Error StreamPeerTCPPosix::connect(const IP_Address &p_host, uint16_t p_port) {
	ERR_FAIL_COND_V(p_host.type == IP_Address::TYPE_NONE, ERR_INVALID_PARAMETER);

	disconnect(); // a new attempt never leaves the old socket open
	sockfd = _socket_create(p_host.type, SOCK_STREAM, IPPROTO_TCP);
	if (sockfd == -1) {
		ERR_PRINT("Socket creation failed!");
		disconnect();
		return FAILED;
	}
	fcntl(sockfd, F_SETFL, fcntl(sockfd, F_GETFL, 0) | O_NONBLOCK);

	struct sockaddr_storage addr;
	socklen_t addr_size = _set_sockaddr(&addr, p_host, p_port, p_host.type == IP_Address::TYPE_IPV4 ? AF_INET : AF_INET6);
	int ret = ::connect(sockfd, (struct sockaddr *)&addr, addr_size);
	if (ret != 0 && errno != EINPROGRESS && errno != EINTR) {
		ERR_PRINT("Connection to remote host failed!");
		disconnect();
		return FAILED;
	}
	status = ret == 0 ? STATUS_CONNECTED : STATUS_CONNECTING;
	peer_host = p_host;
	peer_port = p_port;
	return OK;
}

bool StreamPeerTCPPosix::is_connected() const {
	switch (status) {
		case STATUS_CONNECTING: return true;
		case STATUS_CONNECTED: return sockfd != -1;
		default: return false;
	}
}

StreamPeerTCP::Status StreamPeerTCPPosix::get_status() const {
	if (status == STATUS_CONNECTING)
		_poll_connection(false);
	return status;
}

void StreamPeerTCPPosix::disconnect() {
	if (sockfd != -1)
		::close(sockfd);
	sockfd = -1;
	status = STATUS_NONE;
	peer_host = IP_Address();
	peer_port = 0;
}

IP_Address StreamPeerTCPPosix::get_connected_host() const {
	return peer_host;
}

uint16_t StreamPeerTCPPosix::get_connected_port() const {
	return (uint16_t)peer_port;
}

void StreamPeerTCPPosix::set_nodelay(bool p_enabled) {
	ERR_FAIL_COND(!is_connected());
	int flag = p_enabled ? 1 : 0;
	setsockopt(sockfd, IPPROTO_TCP, TCP_NODELAY, &flag, sizeof(flag));
}

void StreamPeerTCPPosix::set_socket(int p_sockfd, const IP_Address &p_host, int p_port) {
	disconnect();
	sockfd = p_sockfd;
	fcntl(sockfd, F_SETFL, fcntl(sockfd, F_GETFL, 0) | O_NONBLOCK);
	peer_host = p_host;
	peer_port = p_port;
	status = STATUS_CONNECTING;
}

StreamPeerTCPPosix::StreamPeerTCPPosix() {
	double seconds = GLOBAL_DEF("network/limits/stream_timeout_seconds", 30);
	if (seconds > 0)
		timeout_usec = seconds * 1e6 >= (double)MAX_TIMEOUT_USEC ? MAX_TIMEOUT_USEC : MAX((int64_t)1, (int64_t)(seconds * 1e6));
}

StreamPeerTCPPosix::~StreamPeerTCPPosix() {
	disconnect();
}
