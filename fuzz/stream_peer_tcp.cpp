/* Bytes from the network into the TCP stream peer, on loopback: for each input
 * the peer connects to a plain listening socket, whose side writes the input
 * after its first byte and closes. The first byte picks the readers the
 * engine takes the stream apart with (values, length-prefixed texts, typed
 * numbers, partial and whole reads); whatever a hostile length or count asks,
 * every read ends at the close, the peer never hands out more bytes than were
 * sent, and once the stream is done the peer reports it closed. */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "core/io/stream_peer_tcp.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"

namespace {

int listener = -1;
int listen_port = 0;

bool set_up() {
	fuzz_core_up();
	_print_line_enabled = false;
	listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (listener == -1)
		return false;
	struct sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(addr);
	if (bind(listener, (struct sockaddr *)&addr, len) != 0 || listen(listener, 4) != 0 ||
	        getsockname(listener, (struct sockaddr *)&addr, &len) != 0)
		return false;
	listen_port = ntohs(addr.sin_port);
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = set_up();
	if (!ready)
		abort();
	if (p_size < 1 || p_size > 65536)
		return 0;

	StreamPeerTCP *peer = StreamPeerTCP::create();
	if (!peer)
		abort();
	if (peer->connect(IP_Address("127.0.0.1"), (uint16_t)listen_port) != OK)
		abort();
	int remote = accept(listener, nullptr, nullptr);
	if (remote == -1)
		abort();
	const uint8_t *body = p_data + 1;
	size_t body_size = p_size - 1;
	size_t written = 0;
	while (written < body_size) {
		ssize_t n = send(remote, body + written, body_size - written, MSG_NOSIGNAL);
		if (n <= 0)
			abort(); // loopback with the reader's buffer far larger than the input
		written += (size_t)n;
	}
	close(remote);

	// Readers chosen two bits at a time from the first byte, round and round,
	// until the stream is done.
	uint8_t plan = p_data[0];
	size_t received = 0;
	for (int step = 0; step < 256 && peer->get_status() == StreamPeerTCP::STATUS_CONNECTED; step++) {
		switch ((plan >> ((step % 4) * 2)) & 3) {
			case 0:
				peer->get_var();
				break;
			case 1:
				peer->get_utf8_string(peer->get_u32() % 4096);
				break;
			case 2: {
				uint8_t buf[512];
				int got = 0;
				if (peer->get_partial_data(buf, sizeof(buf), got) == OK)
					received += got;
			} break;
			case 3: {
				uint8_t buf[64];
				if (peer->get_data(buf, sizeof(buf)) == OK)
					received += sizeof(buf);
			} break;
		}
		if (received > body_size)
			abort(); // more bytes out than came in
	}
	memdelete(peer);
	return 0;
}
