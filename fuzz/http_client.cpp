/* Bytes from an HTTP server into the client's response reader, through a
 * stream in memory. The first byte picks how the stream hands them out (all
 * at once, a byte or a few at a time with empty reads between, blocking
 * reads, the end of the stream or "nothing yet" past the input); the rest is
 * the server's side of the connection: one response, and if the client
 * comes back to STATUS_CONNECTED, a second request reads what follows on the
 * same connection. Whatever the header, chunk sizes or lengths say, the
 * client never hands out more body bytes than were sent, never reads past
 * them, and every call ends. */
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/io/http_client.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "tests/core/io/scripted_stream_peer.h"

namespace {

/* One request and its response; false when the client is not back at
 * STATUS_CONNECTED afterwards. */
bool exchange(HTTPClient *p_client, const ScriptedStreamPeer *p_peer, size_t &r_body_bytes) {
	if (p_client->request(HTTPClient::METHOD_GET, "/", Vector<String>()) != OK)
		abort();
	// Past the input nothing more arrives: a few calls without progress end
	// each loop (the stream alternates empty reads with full ones).
	size_t last = p_peer->pos;
	for (int idle = 0; idle < 4 && p_client->get_status() == HTTPClient::STATUS_REQUESTING;) {
		p_client->poll();
		idle = p_peer->pos == last ? idle + 1 : 0;
		last = p_peer->pos;
	}
	List<String> headers;
	p_client->get_response_headers(&headers);
	for (int idle = 0; idle < 4 && p_client->get_status() == HTTPClient::STATUS_BODY;) {
		ByteArray piece = p_client->read_response_body_chunk();
		r_body_bytes += (size_t)piece.size();
		idle = p_peer->pos == last ? idle + 1 : 0;
		last = p_peer->pos;
	}
	if (p_peer->pos > p_peer->incoming.size())
		abort();
	return p_client->get_status() == HTTPClient::STATUS_CONNECTED;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (fuzz_core_up(), _print_line_enabled = false, true);
	(void)ready;
	if (p_size < 1 || p_size > 200000)
		return 0;

	uint8_t mode = p_data[0];
	Ref<ScriptedStreamPeer> peer(memnew(ScriptedStreamPeer));
	peer->incoming.assign((const char *)p_data + 1, p_size - 1);
	peer->step = mode & 7;
	peer->gaps = (mode & 8) != 0;
	peer->closed_at_end = (mode & 16) != 0;

	Ref<HTTPClient> client;
	client.instance();
	client->set_blocking_mode((mode & 32) != 0);
	client->set_read_chunk_size(256 + (mode >> 6) * 1000);
	client->set_connection(peer);

	size_t body_bytes = 0;
	if (exchange(client.ptr(), peer.ptr(), body_bytes))
		exchange(client.ptr(), peer.ptr(), body_bytes);
	if (body_bytes > p_size)
		abort();
	client->close();
	return 0;
}
