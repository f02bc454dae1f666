/* A stream peer in memory for the HTTP tests and fuzz target: it hands out a
 * scripted text, all at once or a few bytes per call with empty calls in
 * between (as a socket with nothing new yet), then reports the end of the
 * stream (or keeps answering "nothing yet"), and records every byte written
 * to it. */
#ifndef SCRIPTED_STREAM_PEER_H
#define SCRIPTED_STREAM_PEER_H

#include <algorithm>
#include <cstring>
#include <string>

#include "core/io/stream_peer.h"

class ScriptedStreamPeer : public StreamPeer {
public:
	std::string incoming;
	size_t pos = 0;
	int step = 0; // the most bytes one read hands out; 0: all there is
	bool gaps = false; // every other partial read hands out nothing
	bool closed_at_end = true; // reads past the script: ERR_FILE_EOF, else nothing yet
	Error put_error = OK;
	std::string sent;

private:
	bool gap_next = false;

	size_t _remaining() const { return incoming.size() - pos; }

public:
	Error put_data(const uint8_t *p_data, int p_bytes) override {
		if (put_error != OK)
			return put_error;
		sent.append((const char *)p_data, (size_t)p_bytes);
		return OK;
	}
	Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override {
		r_sent = 0;
		Error err = put_data(p_data, p_bytes);
		if (err == OK)
			r_sent = p_bytes;
		return err;
	}
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
		r_received = 0;
		if (_remaining() == 0)
			return closed_at_end ? ERR_FILE_EOF : OK;
		if (gaps) {
			gap_next = !gap_next;
			if (!gap_next)
				return OK;
		}
		size_t take = std::min((size_t)p_bytes, _remaining());
		if (step > 0)
			take = std::min(take, (size_t)step);
		memcpy(p_buffer, incoming.data() + pos, take);
		pos += take;
		r_received = (int)take;
		return OK;
	}
	Error get_data(uint8_t *p_buffer, int p_bytes) override {
		if (_remaining() < (size_t)p_bytes) {
			pos = incoming.size();
			return closed_at_end ? ERR_FILE_EOF : FAILED;
		}
		memcpy(p_buffer, incoming.data() + pos, (size_t)p_bytes);
		pos += (size_t)p_bytes;
		return OK;
	}
	int get_available_bytes() const override { return (int)_remaining(); }
};

#endif // SCRIPTED_STREAM_PEER_H
