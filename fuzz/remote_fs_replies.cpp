/* Replies of a remote file server into the client's reply routing: the input
 * is the byte stream the server would send. Before it, one file is opened
 * with a length from the input's first bytes and a few of its pages asked
 * for, and a second file is closed with a page asked for (its late blocks must
 * be dropped). The client's turns run until the stream fails or the client is
 * dead; whatever the lengths, ids and kinds say, nothing is allocated beyond
 * the checks, no page gets a block of the wrong size, and reads never return
 * more than the file holds. */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/globals.h"
#include "core/io/file_access_network.h"
#include "fuzz/support/fuzz_core.h"

namespace {

/* Reads the fuzzer's bytes; writes (the client's requests) go nowhere. */
class ReplyStream : public StreamPeer {
	OBJ_TYPE(ReplyStream, StreamPeer);

public:
	const uint8_t *data = nullptr;
	size_t size = 0;
	size_t at = 0;

	virtual Error put_data(const uint8_t *, int) override { return OK; }
	virtual Error put_partial_data(const uint8_t *, int p_bytes, int &r_sent) override {
		r_sent = p_bytes;
		return OK;
	}
	virtual Error get_data(uint8_t *p_buffer, int p_bytes) override {
		if (p_bytes < 0 || size - at < (size_t)p_bytes)
			return ERR_FILE_EOF;
		memcpy(p_buffer, data + at, p_bytes);
		at += p_bytes;
		return OK;
	}
	virtual Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
		r_received = (int)(size - at < (size_t)p_bytes ? size - at : (size_t)p_bytes);
		return get_data(p_buffer, r_received);
	}
	virtual int get_available_bytes() const override { return (int)(size - at); }
};

Globals *globals = nullptr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	if (!globals) {
		globals = memnew(Globals);
		globals->set("remote_fs/page_size", 1024);
		globals->set("remote_fs/page_read_ahead", 4);
	}
	if (p_size < 2 || p_size > 1 << 20)
		return 0;

	Ref<ReplyStream> stream = memnew(ReplyStream);
	stream->data = p_data + 2;
	stream->size = p_size - 2;
	FileAccessNetworkClient *client = memnew(FileAccessNetworkClient(stream));
	FileAccessNetwork *open_file = memnew(FileAccessNetwork); // id 0
	FileAccessNetwork *closed_file = memnew(FileAccessNetwork); // id 1
	uint64_t length = ((uint64_t)p_data[0] << 8 | p_data[1]) * 37;
	open_file->_respond(length, OK);
	for (int page = 0; page < 6; page += 1 + (p_data[1] & 1))
		open_file->_queue_page(page);
	closed_file->_respond(4096, OK);
	closed_file->_queue_page(2);
	closed_file->close();

	for (int turn = 0; turn < 4096 && client->_handle_reply(); turn++) {
	}

	// Read the file through: pages that came are copied (a block of the wrong
	// size would overrun here), the first missing one ends the read at once
	// (no wait: the client then counts as dead).
	client->set_reply_timeout_usec(0);
	uint8_t buf[700];
	uint64_t total = 0;
	while (true) {
		int got = open_file->get_buffer(buf, sizeof(buf));
		total += got;
		if (got < (int)sizeof(buf))
			break;
	}
	if (total > length || open_file->get_pos() > length)
		abort();

	memdelete(closed_file);
	memdelete(open_file);
	memdelete(client);
	return 0;
}
