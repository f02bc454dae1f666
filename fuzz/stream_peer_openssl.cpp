/* Bytes from a TLS server into the client, and certificate lists into the
 * store. The first byte picks what the rest is: with bit 0 set, a PEM list
 * read by load_certs_from_memory (then dropped again, so runs stay alike);
 * otherwise the server's side of a connection, handed out through a stream in
 * memory (bits 1-3: how many bytes a read gives, 0 meaning all there is),
 * which the client's handshake reads with validation on or off (bit 4) for a
 * host name or an address (bit 5). Whatever the records say, the handshake
 * ends when the bytes do, and the client never reads past them. */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/io/stream_peer_ssl.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "modules/openssl/register_types.h"
#include "modules/openssl/stream_peer_openssl.h"
#include "tests/core/io/scripted_stream_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (fuzz_core_up(), register_openssl_types(), _print_line_enabled = false, true);
	(void)ready;
	if (p_size < 1 || p_size > 100000)
		return 0;
	const uint8_t mode = p_data[0];

	if (mode & 1) {
		DVector<uint8_t> pem;
		if (pem.resize((int)p_size - 1) != OK)
			abort();
		if (p_size > 1) {
			DVector<uint8_t>::Write w = pem.write();
			memcpy(w.ptr(), p_data + 1, p_size - 1);
		}
		StreamPeerSSL::load_certs_from_memory(pem);
		StreamPeerOpenSSL::finalize_ssl();
		return 0;
	}

	Ref<ScriptedStreamPeer> server(memnew(ScriptedStreamPeer));
	server->incoming.assign((const char *)p_data + 1, p_size - 1);
	server->step = (mode >> 1) & 7;
	Ref<StreamPeerSSL> client = StreamPeerSSL::create();
	if (client.is_null())
		abort();
	const bool validate = (mode & 16) != 0;
	const String host = (mode & 32) ? "127.0.0.1" : "example.test";
	Error err = client->connect(server, validate, host, true);
	if (server->pos > server->incoming.size())
		abort();
	if (err == OK && client->get_status() == StreamPeerSSL::STATUS_CONNECTED) {
		uint8_t buffer[256];
		int received = 0;
		client->get_partial_data(buffer, sizeof(buffer), received);
		if (received < 0 || received > (int)sizeof(buffer))
			abort();
	}
	client->disconnect();
	return 0;
}
