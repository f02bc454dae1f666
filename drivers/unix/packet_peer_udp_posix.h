/* PacketPeerUDPPosix: the UDP peer over a POSIX datagram socket. Each poll
 * drains every waiting datagram into a ring of entries, a header (the
 * sender's family, address, port and the length) and the bytes. A datagram
 * that finds no room in the ring is dropped and counted; only a socket error
 * closes the peer. */
#ifndef PACKET_PEER_UDP_POSIX_H
#define PACKET_PEER_UDP_POSIX_H

#include "core/io/packet_peer_udp.h"
#include "core/ring_buffer.h"

class PacketPeerUDPPosix : public PacketPeerUDP {
	enum {
		PACKET_BUFFER_SIZE = 65536,
		// Room kept for an entry's header, whatever the sender's family.
		ENTRY_HEADER_MAX = 25,
		CLOSED_RING_PO2 = 8,
	};

	// Receiving happens in polls that are const to their callers.
	mutable RingBuffer<uint8_t> rb;
	mutable uint8_t recv_buffer[PACKET_BUFFER_SIZE];
	mutable uint8_t packet_buffer[PACKET_BUFFER_SIZE];
	mutable IP_Address packet_ip;
	mutable int packet_port = 0;
	mutable int queue_count = 0;
	mutable uint64_t dropped_count = 0;
	mutable int sockfd = -1;
	// The family of the socket, which decides how the send address is written.
	int sock_family = 0;
	IP_Address peer_addr;
	int peer_port = 0;

	static PacketPeerUDP *_create_posix();

	/* Receives what is waiting, without waiting. */
	Error _poll() const;
	void _close() const;
	/* An empty ring for a receive buffer of the size listen takes. */
	Error _resize_ring(int p_recv_buffer_size) const;

public:
	static void make_default();

	int get_available_packet_count() const override;
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) const override;
	Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
	int get_max_packet_size() const override;

	Error listen(int p_port, IP_Address::AddrType p_address_type = IP_Address::TYPE_ANY, int p_recv_buffer_size = DEFAULT_RECV_BUFFER_SIZE) override;
	void close() override;
	Error wait() override;
	bool is_listening() const override;
	IP_Address get_packet_address() const override;
	int get_packet_port() const override;
	void set_send_address(const IP_Address &p_address, int p_port) override;

	/* The datagrams dropped for want of room since the peer was made. */
	uint64_t get_dropped_count() const { return dropped_count; }

	PacketPeerUDPPosix();
	~PacketPeerUDPPosix();
};

#endif // PACKET_PEER_UDP_POSIX_H
