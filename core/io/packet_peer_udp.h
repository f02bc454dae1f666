/* PacketPeerUDP: a UDP endpoint, a PacketPeer whose packets are datagrams.
 * It listens on a local port, queues what arrives with each sender, and
 * sends every packet to one send address, which outlives close and listen.
 * The platform supplies the implementation through the factory. */
#ifndef PACKET_PEER_UDP_H
#define PACKET_PEER_UDP_H

#include "core/io/ip_address.h"
#include "core/io/packet_peer.h"

class PacketPeerUDP : public PacketPeer {
	OBJ_TYPE(PacketPeerUDP, PacketPeer);

protected:
	static PacketPeerUDP *(*_create)();
	static void _bind_methods();

	String _get_packet_ip() const;

public:
	enum {
		DEFAULT_RECV_BUFFER_SIZE = 65536,
		// The largest receive buffer listen accepts.
		MAX_RECV_BUFFER_SIZE = 1 << 24,
	};

	/* By host text: a literal address is parsed, anything else resolved;
	 * ERR_CANT_RESOLVE, with the send address unchanged, when the name gives
	 * no address. */
	virtual Error _set_send_address(const String &p_address, int p_port, IP_Address::AddrType p_type = IP_Address::TYPE_ANY);

	virtual Error listen(int p_port, IP_Address::AddrType p_address_type = IP_Address::TYPE_ANY, int p_recv_buffer_size = DEFAULT_RECV_BUFFER_SIZE) = 0;
	virtual void close() = 0;
	/* Blocks until at least one datagram has arrived: OK; FAILED without a
	 * socket; ERR_UNAVAILABLE at once once the engine is asked to quit
	 * (OS::is_quit_requested), also for a wait under way. */
	virtual Error wait() = 0;
	virtual bool is_listening() const = 0;
	virtual IP_Address get_packet_address() const = 0;
	virtual int get_packet_port() const = 0;
	virtual void set_send_address(const IP_Address &p_address, int p_port) = 0;

	static Ref<PacketPeerUDP> create_ref();
	static PacketPeerUDP *create();

	PacketPeerUDP() {}
};

#endif // PACKET_PEER_UDP_H
