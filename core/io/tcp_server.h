/* TCP_Server: a listening TCP socket on every local address that hands out
 * each incoming connection as a connected StreamPeerTCP. Polling never
 * blocks. A non-empty list of accepted hosts admits only the clients whose
 * address is on it; the others are closed as they arrive. */
#ifndef TCP_SERVER_H
#define TCP_SERVER_H

#include "core/io/ip_address.h"
#include "core/io/stream_peer_tcp.h"

class TCP_Server : public Reference {
	OBJ_TYPE(TCP_Server, Reference);

protected:
	static TCP_Server *(*_create)();

	/* The script form of listen: an empty array admits every client. */
	Error _listen(uint16_t p_port, IP_Address::AddrType p_type = IP_Address::TYPE_ANY, const DVector<String> &p_accepted_hosts = DVector<String>());
	static void _bind_methods();

public:
	virtual Error listen(uint16_t p_port, IP_Address::AddrType p_type = IP_Address::TYPE_ANY, const List<String> *p_accepted_hosts = nullptr) = 0;
	virtual bool is_connection_available() const = 0;
	/* Null when no admitted client is waiting. */
	virtual Ref<StreamPeerTCP> take_connection() = 0;
	virtual void stop() = 0;

	static Ref<TCP_Server> create_ref();
	static TCP_Server *create();

	TCP_Server() {}
};

#endif // TCP_SERVER_H
