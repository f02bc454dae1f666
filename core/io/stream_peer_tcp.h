/* StreamPeerTCP: a TCP client connection, a StreamPeer with a state that
 * callers poll (none, connecting, connected, error). The platform supplies
 * the implementation through the factory; scripts make one with create. A
 * connection attempt that fails ends in STATUS_ERROR, and disconnect brings
 * the peer back to STATUS_NONE. */
#ifndef STREAM_PEER_TCP_H
#define STREAM_PEER_TCP_H

#include "core/io/ip_address.h"
#include "core/io/stream_peer.h"

class StreamPeerTCP : public StreamPeer {
	OBJ_TYPE(StreamPeerTCP, StreamPeer);

public:
	enum Status : int {
		STATUS_NONE,
		STATUS_CONNECTING,
		STATUS_CONNECTED,
		STATUS_ERROR,
	};

protected:
	static StreamPeerTCP *(*_create)();
	static void _bind_methods();

public:
	/* By host text: a literal address is parsed, anything else resolved;
	 * ERR_CANT_RESOLVE when the name gives no address. */
	virtual Error _connect(const String &p_address, int p_port, IP_Address::AddrType p_type = IP_Address::TYPE_ANY);
	virtual Error connect(const IP_Address &p_host, uint16_t p_port) = 0;

	// A pending attempt counts as connected.
	virtual bool is_connected() const = 0;
	virtual Status get_status() const = 0;
	virtual void disconnect() = 0;
	virtual IP_Address get_connected_host() const = 0;
	virtual uint16_t get_connected_port() const = 0;
	virtual void set_nodelay(bool p_enabled) = 0;

	static Ref<StreamPeerTCP> create_ref();
	static StreamPeerTCP *create();

	StreamPeerTCP() {}
};

#endif // STREAM_PEER_TCP_H
