/* PacketPeerUDP: the factory, the send address by host text and the bindings. */
#include "core/io/packet_peer_udp.h"

#include "core/io/ip.h"
#include "core/method_bind.h"

// Creates endpoints through a function pointer that starts null, so both factory functions give an
// empty result until an implementation is stored in it. Send addresses given as text become an
// IP_Address before the virtual set_send_address gets them.
PacketPeerUDP *(*PacketPeerUDP::_create)() = nullptr;

String PacketPeerUDP::_get_packet_ip() const {
	return get_packet_address();
}

Error PacketPeerUDP::_set_send_address(const String &p_address, int p_port, IP_Address::AddrType p_type) {
	IP_Address ip;
	if (!IP::host_address(p_address, p_type, ip))
		return ERR_CANT_RESOLVE;
	set_send_address(ip, p_port);
	return OK;
}

Ref<PacketPeerUDP> PacketPeerUDP::create_ref() {
	if (!_create)
		return Ref<PacketPeerUDP>();
	return Ref<PacketPeerUDP>(_create());
}

PacketPeerUDP *PacketPeerUDP::create() {
	if (!_create)
		return nullptr;
	return _create();
}

void PacketPeerUDP::_bind_methods() {
	// Method pointers carry no C++ default arguments, so they are given again here: listen(4000)
	// from a script takes TYPE_ANY and a 65536-byte buffer. Keep them equal to the header's.
	ObjectTypeDB::bind_method("listen:Error", &PacketPeerUDP::listen, (int)IP_Address::TYPE_ANY, (int)DEFAULT_RECV_BUFFER_SIZE);
	ObjectTypeDB::bind_method("close", &PacketPeerUDP::close);
	ObjectTypeDB::bind_method("wait:Error", &PacketPeerUDP::wait);
	ObjectTypeDB::bind_method("is_listening", &PacketPeerUDP::is_listening);
	ObjectTypeDB::bind_method("get_packet_ip", &PacketPeerUDP::_get_packet_ip);
	ObjectTypeDB::bind_method("get_packet_port", &PacketPeerUDP::get_packet_port);
	ObjectTypeDB::bind_method("set_send_address", &PacketPeerUDP::_set_send_address, (int)IP_Address::TYPE_ANY);
}
