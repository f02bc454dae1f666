/* StreamPeerTCP: the factory, the connect by host text and the bindings. */
#include "core/io/stream_peer_tcp.h"

#include "core/io/ip.h"
#include "core/method_bind.h"

// Turns a host text and port into a call of the implementation's connect, and makes peers through
// a factory pointer that stays null until a derived class sets it. Scripts reach the text form
// under the name connect.
StreamPeerTCP *(*StreamPeerTCP::_create)() = nullptr;

Error StreamPeerTCP::_connect(const String &p_address, int p_port, IP_Address::AddrType p_type) {
	// Cut to 16 bits, a number past the ports would name another port.
	ERR_FAIL_COND_V(p_port < 0 || p_port > 65535, ERR_INVALID_PARAMETER);
	IP_Address ip;
	if (!IP::host_address(p_address, p_type, ip))
		return ERR_CANT_RESOLVE;
	// The range check above makes this cast lossless: without it 65616 would arrive here as port
	// 80.
	return connect(ip, (uint16_t)p_port);
}

Ref<StreamPeerTCP> StreamPeerTCP::create_ref() {
	if (!_create)
		return Ref<StreamPeerTCP>();
	return Ref<StreamPeerTCP>(_create());
}

// Hands out the bare pointer, so the caller has to put it in a Ref to have it counted; create_ref
// does that itself.
StreamPeerTCP *StreamPeerTCP::create() {
	if (!_create)
		return nullptr;
	return _create();
}

void StreamPeerTCP::_bind_methods() {
	ObjectTypeDB::bind_method("connect", &StreamPeerTCP::_connect, (int)IP_Address::TYPE_ANY);
	ObjectTypeDB::bind_method("is_connected", &StreamPeerTCP::is_connected);
	ObjectTypeDB::bind_method("get_status", &StreamPeerTCP::get_status);
	ObjectTypeDB::bind_method("get_connected_host", &StreamPeerTCP::get_connected_host);
	ObjectTypeDB::bind_method("get_connected_port", &StreamPeerTCP::get_connected_port);
	ObjectTypeDB::bind_method("disconnect", &StreamPeerTCP::disconnect);

	BIND_CONSTANT(STATUS_NONE);
	BIND_CONSTANT(STATUS_CONNECTING);
	BIND_CONSTANT(STATUS_CONNECTED);
	BIND_CONSTANT(STATUS_ERROR);
}
