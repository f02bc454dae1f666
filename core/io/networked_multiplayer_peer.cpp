/* NetworkedMultiplayerPeer's script face: the bound operations call the
 * implementation's virtuals, then the constants and the five signals; and
 * the wait of a peer with no traffic of its own to move. */
#include "core/io/networked_multiplayer_peer.h"

#include "core/method_bind.h"
#include "core/os/os.h"

// Blocks the calling thread for p_usec microseconds without calling poll, and registers by name
// what scripts can use of this class. The bound pointers name virtual members, so a call reaches
// the derived peer's override. The wait, is_server and relay check functions are left out of this
// registration.
void NetworkedMultiplayerPeer::wait(uint32_t p_usec) {
	OS::get_singleton()->delay_usec(p_usec);
}

void NetworkedMultiplayerPeer::_bind_methods() {
	ObjectTypeDB::bind_method("set_transfer_mode", &NetworkedMultiplayerPeer::set_transfer_mode);
	ObjectTypeDB::bind_method("set_target_peer", &NetworkedMultiplayerPeer::set_target_peer);
	ObjectTypeDB::bind_method("get_packet_peer", &NetworkedMultiplayerPeer::get_packet_peer);
	ObjectTypeDB::bind_method("poll", &NetworkedMultiplayerPeer::poll);
	ObjectTypeDB::bind_method("get_connection_status", &NetworkedMultiplayerPeer::get_connection_status);
	ObjectTypeDB::bind_method("get_unique_id", &NetworkedMultiplayerPeer::get_unique_id);
	ObjectTypeDB::bind_method("set_refuse_new_connections", &NetworkedMultiplayerPeer::set_refuse_new_connections);
	ObjectTypeDB::bind_method("is_refusing_new_connections", &NetworkedMultiplayerPeer::is_refusing_new_connections);

	// The enumerators count up from 0, so their order in the header is the value scripts see:
	// moving TRANSFER_MODE_RELIABLE off the end would change what a stored 2 means.
	BIND_CONSTANT(TRANSFER_MODE_UNRELIABLE);
	BIND_CONSTANT(TRANSFER_MODE_UNRELIABLE_ORDERED);
	BIND_CONSTANT(TRANSFER_MODE_RELIABLE);

	BIND_CONSTANT(CONNECTION_DISCONNECTED);
	BIND_CONSTANT(CONNECTION_CONNECTING);
	BIND_CONSTANT(CONNECTION_CONNECTED);

	BIND_CONSTANT(TARGET_PEER_BROADCAST);
	BIND_CONSTANT(TARGET_PEER_SERVER);

	// Only declares the signals. The two about a peer carry its integer id; the other three
	// concern this end's own connection and carry no arguments.
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("peer_connected", PropertyInfo(Variant::INT, "id")));
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("peer_disconnected", PropertyInfo(Variant::INT, "id")));
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("server_disconnected"));
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("connection_succeeded"));
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("connection_failed"));
}
