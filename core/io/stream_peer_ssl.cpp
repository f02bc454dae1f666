/* StreamPeerSSL: the installed factory and certificate loader, and the
 * script bindings. */
#include "core/io/stream_peer_ssl.h"

#include "core/method_bind.h"

// Forwards the static calls through pointers that a derived class sets; both start null and are
// tested before each use, while the flag is a separate value that neither pointer changes here.
StreamPeerSSL *(*StreamPeerSSL::_create)() = nullptr;
StreamPeerSSL::LoadCertsFromMemory StreamPeerSSL::load_certs_func = nullptr;
bool StreamPeerSSL::available = false;

StreamPeerSSL *StreamPeerSSL::create() {
	if (!_create)
		return nullptr;
	return _create();
}

// With no loader installed the certificates are dropped without a report, and they are not kept
// for a loader installed later.
void StreamPeerSSL::load_certs_from_memory(const DVector<uint8_t> &p_memory) {
	if (load_certs_func)
		load_certs_func(p_memory);
}

bool StreamPeerSSL::is_available() {
	return available;
}

// The last argument is fixed to true, so a script cannot turn off the host name check on its own.
Error StreamPeerSSL::_connect(const Ref<StreamPeer> &p_base, bool p_validate_certs, const String &p_for_hostname) {
	return connect(p_base, p_validate_certs, p_for_hostname, true);
}

void StreamPeerSSL::_bind_methods() {
	ObjectTypeDB::bind_method("accept:Error", &StreamPeerSSL::accept);
	// Scripts validate unless they ask not to.
	ObjectTypeDB::bind_method("connect:Error", &StreamPeerSSL::_connect, true, String());
	ObjectTypeDB::bind_method("get_status", &StreamPeerSSL::get_status);
	ObjectTypeDB::bind_method("disconnect", &StreamPeerSSL::disconnect);

	BIND_CONSTANT(STATUS_DISCONNECTED);
	BIND_CONSTANT(STATUS_CONNECTED);
	BIND_CONSTANT(STATUS_ERROR_NO_CERTIFICATE);
	BIND_CONSTANT(STATUS_ERROR_HOSTNAME_MISMATCH);
}
