/* PacketPeerUDPPosix. Every datagram is received whole into the receive area
 * first, then stored as one entry when the ring has room for it and the
 * largest header, so an entry is never cut short; an empty datagram is an
 * empty packet. The socket stays blocking: receives ask not to wait per
 * call, and wait waits in poll beside the quit request's pipe. */
#include "drivers/unix/packet_peer_udp_posix.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include "drivers/unix/quit_wakeup.h"
#include "drivers/unix/socket_helpers.h"

PacketPeerUDP *PacketPeerUDPPosix::_create_posix() {
	return memnew(PacketPeerUDPPosix);
}

void PacketPeerUDPPosix::make_default() {
	PacketPeerUDP::_create = PacketPeerUDPPosix::_create_posix;
}

Error PacketPeerUDPPosix::_poll() const {
	while (true) {
		struct sockaddr_storage from;
		socklen_t len = sizeof(from);
		ssize_t ret = recvfrom(sockfd, recv_buffer, PACKET_BUFFER_SIZE, MSG_DONTWAIT, (struct sockaddr *)&from, &len);
		if (ret < 0) {
			if (errno == EINTR)
				continue;
			if (errno == EAGAIN || errno == EWOULDBLOCK)
				return OK;
			_close();
			return FAILED;
		}

		if (rb.space_left() < ENTRY_HEADER_MAX + (int)ret) {
			dropped_count++;
			continue;
		}
		uint8_t header[ENTRY_HEADER_MAX];
		int header_size = 0;
		IP_Address ip;
		int port;
		_set_ip_addr_port(ip, port, (struct sockaddr *)&from);
		if (ip.type == IP_Address::TYPE_IPV4) {
			header[header_size++] = 1;
			memcpy(header + header_size, ip.field8, 4);
			header_size += 4;
		} else if (ip.type == IP_Address::TYPE_IPV6) {
			header[header_size++] = 2;
			memcpy(header + header_size, ip.field8, 16);
			header_size += 16;
		} else {
			header[header_size++] = 0;
		}
		uint32_t port32 = (uint32_t)port;
		memcpy(header + header_size, &port32, 4);
		header_size += 4;
		int32_t size32 = (int32_t)ret;
		memcpy(header + header_size, &size32, 4);
		header_size += 4;
		rb.write(header, header_size);
		rb.write(recv_buffer, (int)ret);
		queue_count++;
	}
}

int PacketPeerUDPPosix::get_available_packet_count() const {
	if (_poll() != OK)
		return 0;
	return queue_count;
}

Error PacketPeerUDPPosix::get_packet(const uint8_t **r_buffer, int &r_buffer_size) const {
	// Queued packets go first; the socket is asked only once they are taken,
	// which saves a receive call per packet in a draining loop.
	if (queue_count == 0) {
		Error err = _poll();
		if (err != OK)
			return err;
		if (queue_count == 0)
			return ERR_UNAVAILABLE;
	}

	uint8_t kind = 0;
	rb.read(&kind, 1);
	packet_ip = IP_Address();
	if (kind == 1) {
		rb.read(packet_ip.field8, 4);
		packet_ip.type = IP_Address::TYPE_IPV4;
	} else if (kind == 2) {
		rb.read(packet_ip.field8, 16);
		packet_ip.type = IP_Address::TYPE_IPV6;
	}
	uint32_t port32 = 0;
	rb.read((uint8_t *)&port32, 4);
	packet_port = (int)port32;
	int32_t size32 = 0;
	rb.read((uint8_t *)&size32, 4);
	rb.read(packet_buffer, size32);
	--queue_count;
	*r_buffer = packet_buffer;
	r_buffer_size = size32;
	return OK;
}

Error PacketPeerUDPPosix::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	ERR_FAIL_COND_V(peer_addr.type == IP_Address::TYPE_NONE, ERR_UNCONFIGURED);
	ERR_FAIL_COND_V(p_buffer_size < 0, ERR_INVALID_PARAMETER);

	if (sockfd == -1) {
		// Unbound: the system gives it a port at the first send, and replies
		// to that port are received, into a ring as large as listen's default.
		sockfd = _socket_create(peer_addr.type, SOCK_DGRAM, IPPROTO_UDP);
		ERR_FAIL_COND_V(sockfd == -1, FAILED);
		sock_family = peer_addr.type == IP_Address::TYPE_IPV4 ? AF_INET : AF_INET6;
		Error err = _resize_ring(DEFAULT_RECV_BUFFER_SIZE);
		if (err != OK) {
			_close();
			return err;
		}
	}

	struct sockaddr_storage addr;
	socklen_t addr_size = _set_sockaddr(&addr, peer_addr, peer_port, sock_family);
	ERR_FAIL_COND_V(addr_size == 0, FAILED);
	while (true) {
		ssize_t ret = sendto(sockfd, p_buffer, p_buffer_size, 0, (struct sockaddr *)&addr, addr_size);
		if (ret == p_buffer_size)
			return OK;
		if (ret < 0 && errno == EINTR)
			continue;
		if (ret < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
			// Wait for room instead of trying again at once.
			struct pollfd pfd;
			pfd.fd = sockfd;
			pfd.events = POLLOUT;
			pfd.revents = 0;
			if (poll(&pfd, 1, -1) < 0 && errno != EINTR)
				return FAILED;
			continue;
		}
		return FAILED;
	}
}

int PacketPeerUDPPosix::get_max_packet_size() const {
	return 512; // a hint: whole datagrams of any size are sent and received
}

Error PacketPeerUDPPosix::listen(int p_port, IP_Address::AddrType p_address_type, int p_recv_buffer_size) {
	ERR_FAIL_COND_V(p_recv_buffer_size < 1 || p_recv_buffer_size > MAX_RECV_BUFFER_SIZE, ERR_INVALID_PARAMETER);

	close();
	sockfd = _socket_create(p_address_type, SOCK_DGRAM, IPPROTO_UDP);
	if (sockfd == -1)
		return _is_valid_addr_type(p_address_type) ? ERR_CANT_CREATE : ERR_INVALID_PARAMETER;
	sock_family = p_address_type == IP_Address::TYPE_IPV4 ? AF_INET : AF_INET6;

	if (p_address_type == IP_Address::TYPE_IPV6) {
		int v6only = 1;
		if (setsockopt(sockfd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof(v6only)) != 0)
			WARN_PRINT("Unable to unset IPv4 address mapping over IPv6");
	}

	// The wildcard address of the socket's family.
	struct sockaddr_storage addr;
	socklen_t addr_size = _set_sockaddr(&addr, IP_Address(), p_port, sock_family);
	if (bind(sockfd, (struct sockaddr *)&addr, addr_size) != 0) {
		close();
		return ERR_UNAVAILABLE;
	}

	Error err = _resize_ring(p_recv_buffer_size);
	if (err != OK)
		close();
	return err;
}

Error PacketPeerUDPPosix::_resize_ring(int p_recv_buffer_size) const {
	// Twice the highest power of two in the size.
	int po2 = 0;
	while ((p_recv_buffer_size >> po2) > 1)
		po2++;
	rb.clear();
	return rb.resize(po2 + 1) == OK ? OK : ERR_OUT_OF_MEMORY;
}

void PacketPeerUDPPosix::_close() const {
	if (sockfd != -1)
		::close(sockfd);
	sockfd = -1;
	rb.resize(CLOSED_RING_PO2);
	rb.clear();
	queue_count = 0;
}

void PacketPeerUDPPosix::close() {
	_close();
}

/* A server that waits for its players must not keep a quitting process: the
 * request, made before or during the wait, ends it. */
Error PacketPeerUDPPosix::wait() {
	if (sockfd == -1)
		return FAILED;
	while (true) {
		if (QuitWakeup::wait(sockfd, POLLIN, -1) == QuitWakeup::QUIT)
			return ERR_UNAVAILABLE;
		const int queued = queue_count;
		const uint64_t dropped = dropped_count;
		Error err = _poll();
		if (err != OK)
			return err;
		// Readable with nothing to take (a datagram whose checksum failed): on.
		if (queue_count != queued || dropped_count != dropped)
			return OK;
	}
}

bool PacketPeerUDPPosix::is_listening() const {
	return sockfd != -1;
}

IP_Address PacketPeerUDPPosix::get_packet_address() const {
	return packet_ip;
}

int PacketPeerUDPPosix::get_packet_port() const {
	return packet_port;
}

void PacketPeerUDPPosix::set_send_address(const IP_Address &p_address, int p_port) {
	peer_addr = p_address;
	peer_port = p_port;
}

PacketPeerUDPPosix::PacketPeerUDPPosix() {
	rb.resize(0);
}

PacketPeerUDPPosix::~PacketPeerUDPPosix() {
	_close();
}
