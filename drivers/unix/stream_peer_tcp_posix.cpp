/* StreamPeerTCPPosix. The socket is non-blocking while it connects: a pending
 * connection is advanced by poll and its outcome read from SO_ERROR. Once
 * connected it blocks, its receive and send time-outs the whole time limit,
 * so a blocking read or write that its first recv or send completes is that
 * one system call and a clock read; the partial forms pass MSG_DONTWAIT. A
 * later wait of the same blocking call narrows the time-out to what the call
 * has left, and the next call's first wait widens it again. Bytes that arrive
 * before the peer closes are all delivered; the read after them reports the
 * end. */
#include "drivers/unix/stream_peer_tcp_posix.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include "core/globals.h"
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

void StreamPeerTCPPosix::_set_blocking_io() const {
	// Once connected the socket blocks; the forms that must not wait ask so
	// per call.
	fcntl(sockfd, F_SETFL, fcntl(sockfd, F_GETFL, 0) & ~O_NONBLOCK);
	recv_wait_usec = send_wait_usec = -1; // a new socket: set them whatever they hold
	_set_socket_wait(SO_RCVTIMEO, timeout_usec);
	_set_socket_wait(SO_SNDTIMEO, timeout_usec);
}

void StreamPeerTCPPosix::_set_socket_wait(int p_option, int64_t p_usec) const {
	int64_t &current = p_option == SO_RCVTIMEO ? recv_wait_usec : send_wait_usec;
	if (current == p_usec)
		return;
	struct timeval tv;
	tv.tv_sec = (time_t)(p_usec / 1000000);
	tv.tv_usec = (suseconds_t)(p_usec % 1000000);
	setsockopt(sockfd, SOL_SOCKET, p_option, &tv, sizeof(tv));
	current = p_usec;
}

/* p_wait_flags, to wait on the socket's time-out p_option. The call's first
 * wait has the whole limit, which the time-out holds as it stands. A later
 * one (in a call nested under another, or after a short transfer) may wait
 * only for what the call has left. While r_may_probe, a call nested under
 * one that has waited first takes what is there without waiting
 * (MSG_DONTWAIT): a nested call whose bytes are ready reads no clock and
 * leaves the time-out alone. Else the time-out is narrowed to what is left.
 * Only a transfer's first try may probe. */
int StreamPeerTCPPosix::_blocking_flags(int p_option, int p_wait_flags, bool &r_may_probe) const {
	bool may_probe = r_may_probe;
	r_may_probe = false;
	if (timeout_usec == 0)
		return p_wait_flags; // without end: the time-outs stay off
	if (may_probe && BlockingCall::is_started())
		return p_wait_flags | MSG_DONTWAIT;
	int64_t left = BlockingCall::time_left_usec(timeout_usec);
	if (left == 0)
		return -1;
	_set_socket_wait(p_option, left);
	return p_wait_flags;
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

	struct pollfd pfd;
	pfd.fd = sockfd;
	pfd.events = POLLOUT;
	pfd.revents = 0;
	int ret;
	do {
		int wait_msec = 0;
		if (p_block && timeout_usec == 0) {
			wait_msec = -1;
		} else if (p_block) {
			int64_t left = BlockingCall::time_left_usec(timeout_usec);
			if (left == 0)
				return OK; // still on its way when the call's time is up
			wait_msec = (int)((left + 999) / 1000);
		}
		ret = poll(&pfd, 1, wait_msec);
	} while (ret < 0 && errno == EINTR);
	if (ret == 0)
		return OK; // still on its way
	int so_error = 0;
	socklen_t len = sizeof(so_error);
	if (ret < 0 || getsockopt(sockfd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0)
		so_error = errno;
	if (so_error == 0 && (pfd.revents & POLLOUT) && !(pfd.revents & POLLERR)) {
		status = STATUS_CONNECTED;
		_set_blocking_io();
	} else {
		_fail_connection();
	}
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
	bool may_probe = true;
	while (total < p_bytes) {
		int flags = p_block ? _blocking_flags(SO_SNDTIMEO, MSG_NOSIGNAL, may_probe) : MSG_NOSIGNAL | MSG_DONTWAIT;
		if (flags == -1) {
			disconnect(); // no room came within the call's time limit
			ERR_FAIL_V(FAILED);
		}
		ssize_t sent = send(sockfd, p_data + total, p_bytes - total, flags);
		if (sent > 0) {
			total += (int)sent;
			continue;
		}
		if (sent < 0 && errno == EINTR)
			continue;
		if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
			if (!p_block)
				break;
			continue; // a probe found no room, or the wait ran out: the next step tells which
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

	// A blocking read asks for all it wants at once; it returns early only
	// at the end, on an error or when the call's time is up.
	int total = 0;
	bool may_probe = true;
	while (total < p_bytes) {
		int flags = p_block ? _blocking_flags(SO_RCVTIMEO, MSG_WAITALL, may_probe) : MSG_DONTWAIT;
		if (flags == -1) {
			r_received = total;
			disconnect(); // the bytes did not come within the call's time limit
			ERR_FAIL_V(FAILED);
		}
		ssize_t got = recv(sockfd, p_buffer + total, p_bytes - total, flags);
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
			continue; // a probe found nothing, or the wait ran out: the next step tells which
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
	if (status == STATUS_CONNECTED)
		_set_blocking_io();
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
