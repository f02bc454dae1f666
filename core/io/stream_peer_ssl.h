/* StreamPeerSSL: the engine's TLS client stream, run over another connected
 * StreamPeer. This abstract class fixes what scripts and the HTTP client see
 * and holds the factory and the certificate loader a TLS module installs;
 * without such a module create gives null and is_available answers false.
 * Only the client side exists: accept answers ERR_UNAVAILABLE. */
#ifndef STREAM_PEER_SSL_H
#define STREAM_PEER_SSL_H

#include "core/io/stream_peer.h"

class StreamPeerSSL : public StreamPeer {
	OBJ_TYPE(StreamPeerSSL, StreamPeer);

public:
	typedef void (*LoadCertsFromMemory)(const DVector<uint8_t> &p_certs);

	enum Status : int {
		STATUS_DISCONNECTED,
		STATUS_CONNECTED,
		STATUS_ERROR_NO_CERTIFICATE,
		STATUS_ERROR_HOSTNAME_MISMATCH,
	};

protected:
	static StreamPeerSSL *(*_create)();
	static LoadCertsFromMemory load_certs_func;
	static bool available;

	static void _bind_methods();

	/* The script form: the host name is both the name sent to the server and
	 * the name the certificate must carry. */
	Error _connect(const Ref<StreamPeer> &p_base, bool p_validate_certs, const String &p_for_hostname);

public:
	virtual Error accept(const Ref<StreamPeer> &p_base) = 0;
	/* Runs the handshake over p_base, which must be connected. With
	 * p_validate_certs the server's chain must lead to a trusted certificate
	 * and a host name is required (ERR_INVALID_PARAMETER without one); the
	 * name is sent to the server unless it is an address literal, and with
	 * p_verify_host_name the certificate must be issued for it. OK once the
	 * handshake has completed, ERR_CANT_CONNECT when it did not. */
	virtual Error connect(const Ref<StreamPeer> &p_base, bool p_validate_certs, const String &p_for_hostname, bool p_verify_host_name) = 0;
	virtual Status get_status() const = 0;
	virtual void disconnect() = 0;

	static StreamPeerSSL *create();
	static void load_certs_from_memory(const DVector<uint8_t> &p_memory);
	static bool is_available();

	StreamPeerSSL() {}
};

#endif // STREAM_PEER_SSL_H
