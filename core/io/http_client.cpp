/* HTTPClient: the connection state machine, the request writer, the header
 * parser and the body readers. The header is read a byte per call so that it
 * ends exactly where the body begins; a chunked body is handed out one chunk
 * per call and ends only after its trailer's empty line, so the next response
 * on the connection starts at its status line. */
#include "core/io/http_client.h"

#include "core/io/stream_peer_ssl.h"
#include "core/method_bind.h"

const char *HTTPClient::_methods[METHOD_MAX] = {
	"GET",
	"HEAD",
	"POST",
	"PUT",
	"DELETE",
	"OPTIONS",
	"TRACE",
	"CONNECT",
};

bool HTTPClient::fits_request_line(const String &p_text) {
	// A lenient server may end the target at a tab or take any control
	// character for a separator, as every server ends it at a space.
	const CharType *c = p_text.c_str();
	int len = p_text.length();
	for (int i = 0; i < len; i++) {
		if (c[i] <= ' ' || c[i] == 0x7F)
			return false;
	}
	return true;
}

namespace {

/* Text that would end a header early. */
bool breaks_framing(const String &p_text) {
	const CharType *c = p_text.c_str();
	int len = p_text.length();
	for (int i = 0; i < len; i++) {
		if (c[i] == '\r' || c[i] == '\n' || c[i] == 0)
			return true;
	}
	return false;
}

/* Digits only, and no more than an int holds. */
bool parse_content_length(const String &p_text, int &r_value) {
	int len = p_text.length();
	if (len == 0)
		return false;
	int64_t value = 0;
	for (int i = 0; i < len; i++) {
		CharType c = p_text[i];
		if (c < '0' || c > '9')
			return false;
		value = value * 10 + (c - '0');
		if (value > INT32_MAX)
			return false;
	}
	r_value = (int)value;
	return true;
}

} // namespace

Error HTTPClient::connect(const String &p_host, int p_port, bool p_ssl, bool p_verify_host, IP_Address::AddrType p_addr_type) {
	close();
	ERR_FAIL_COND_V(!fits_request_line(p_host), ERR_INVALID_PARAMETER);
	// Cut to 16 bits, a number past the ports would name another port.
	ERR_FAIL_COND_V(p_port < 0 || p_port > 65535, ERR_INVALID_PARAMETER);

	port = p_port;
	host = p_host;
	use_tls = p_ssl;
	if (host.begins_with("http://")) {
		host = host.substr(7, host.length() - 7);
	} else if (host.begins_with("https://")) {
		host = host.substr(8, host.length() - 8);
		use_tls = true;
	}
	verify_host = p_verify_host;
	if (use_tls && !verify_host)
		WARN_PRINT("TLS host-name verification is off: the server's certificate is not checked against the host.");

	connection = tcp_stream;
	ERR_FAIL_COND_V(tcp_stream.is_null(), ERR_UNAVAILABLE);

	if (host.is_valid_ip_address()) {
		Error err = tcp_stream->connect(IP_Address(host), (uint16_t)p_port);
		if (err != OK) {
			status = STATUS_CANT_CONNECT;
			return err;
		}
		status = STATUS_CONNECTING;
	} else {
		IP *ip = IP::get_singleton();
		ERR_FAIL_NULL_V(ip, ERR_UNAVAILABLE);
		resolving = ip->resolve_hostname_queue_item(host, p_addr_type);
		status = STATUS_RESOLVING;
	}
	return OK;
}

void HTTPClient::set_connection(const Ref<StreamPeer> &p_connection) {
	close();
	connection = p_connection;
	status = STATUS_CONNECTED;
}

Ref<StreamPeer> HTTPClient::get_connection() const {
	return connection;
}

Error HTTPClient::_send_request(Method p_method, const String &p_url, const Vector<String> &p_headers, const uint8_t *p_body, int p_body_size, const CharString *p_text_body) {
	ERR_FAIL_INDEX_V(p_method, METHOD_MAX, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(status!=STATUS_CONNECTED, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(connection.is_null(), ERR_INVALID_DATA);
	// Line breaks or NUL would let the text start a header or request of its
	// own; in the request line and the host any control character or space
	// would end its word early.
	ERR_FAIL_COND_V(!fits_request_line(p_url), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!fits_request_line(host), ERR_INVALID_PARAMETER);
	for (int i = 0; i < p_headers.size(); i++) {
		ERR_FAIL_COND_V(breaks_framing(p_headers[i]), ERR_INVALID_PARAMETER);
		// An empty line would end the header there, the lines after it a request of their own.
		ERR_FAIL_COND_V(p_headers[i].empty(), ERR_INVALID_PARAMETER);
	}

	// An IPv6 literal goes in brackets, so that its colons are not a port.
	bool bracketed = host.find(":") != -1 && host.is_valid_ip_address();
	String request = String(_methods[p_method]) + " " + p_url + " HTTP/1.1\r\n";
	request += "Host: " + (bracketed ? "[" + host + "]" : host) + ":" + itos(port) + "\r\n";
	bool add_length = p_body_size > 0;
	for (int i = 0; i < p_headers.size(); i++) {
		request += p_headers[i] + "\r\n";
		if (add_length && p_headers[i].begins_with("Content-Length:"))
			add_length = false;
	}
	if (add_length)
		request += "Content-Length: " + itos(p_body_size) + "\r\n";
	request += "\r\n";

	CharString head = request.utf8();
	int head_size = head.length();
	Vector<uint8_t> bytes;
	if (bytes.resize(head_size + p_body_size) != OK)
		ERR_FAIL_V(ERR_OUT_OF_MEMORY);
	memcpy(bytes.ptr(), head.get_data(), (size_t)head_size);
	if (p_body_size > 0)
		memcpy(bytes.ptr() + head_size, p_text_body ? (const uint8_t *)p_text_body->get_data() : p_body, (size_t)p_body_size);

	Error err = connection->put_data(bytes.ptr(), bytes.size());
	if (err != OK) {
		close();
		status = STATUS_CONNECTION_ERROR;
		return err;
	}
	head_request = p_method == METHOD_HEAD;
	status = STATUS_REQUESTING;
	return OK;
}

Error HTTPClient::request_raw(Method p_method, const String &p_url, const Vector<String> &p_headers, const DVector<uint8_t> &p_body) {
	DVector<uint8_t>::Read r = p_body.read();
	return _send_request(p_method, p_url, p_headers, r.ptr(), p_body.size(), nullptr);
}

Error HTTPClient::_request_raw(Method p_method, const String &p_url, const Vector<String> &p_headers, const DVector<uint8_t> &p_body) {
	return request_raw(p_method, p_url, p_headers, p_body);
}

Error HTTPClient::request(Method p_method, const String &p_url, const Vector<String> &p_headers, const String &p_body) {
	CharString body = p_body.utf8();
	return _send_request(p_method, p_url, p_headers, nullptr, body.length(), &body);
}

Error HTTPClient::send_body_text(const String &) {
	return OK;
}

Error HTTPClient::send_body_data(const ByteArray &) {
	return OK;
}

void HTTPClient::close() {
	if (tcp_stream.is_valid() && tcp_stream->get_status() != StreamPeerTCP::STATUS_NONE)
		tcp_stream->disconnect();

	connection.unref();
	status = STATUS_DISCONNECTED;
	if (resolving != IP::RESOLVER_INVALID_ID) {
		if (IP::get_singleton())
			IP::get_singleton()->erase_resolve_item(resolving);
		resolving = IP::RESOLVER_INVALID_ID;
	}

	response_headers.clear();
	header_bytes.clear();
	chunk_buffer.clear();
	reading_trailer = false;
	trailer_bytes = 0;
	body_length = 0;
	body_remaining = 0;
	in_chunk = false;
	response_code = 0;
}

Error HTTPClient::_fail_response(const char *p_reason) {
	ERR_PRINT(p_reason);
	close();
	status = STATUS_CONNECTION_ERROR;
	return ERR_CONNECTION_ERROR;
}

bool HTTPClient::_parse_response_header() {
	String response;
	if (response.parse_utf8((const char *)header_bytes.ptr(), header_bytes.size())) {
		// Not UTF-8: each byte is its own character, as older servers mean it.
		response = String();
		for (int i = 0; i < header_bytes.size(); i++)
			response += (CharType)header_bytes[i];
	}
	Vector<String> responses = response.split("\n");

	body_length = 0;
	chunked = false;
	body_remaining = 0;
	in_chunk = false;
	reading_trailer = false;
	trailer_bytes = 0;
	header_bytes.clear();
	response_headers.clear();
	response_code = 0;

	// The first line must be the status line; anything else is not a response.
	if (responses.size() == 0 || !responses[0].begins_with("HTTP/"))
		return false;
	// "HTTP/1.1 200 OK": the version, then a code of exactly three digits.
	String status_line = responses[0].strip_edges();
	int code_start = status_line.find(" ");
	if (code_start < 0)
		return false;
	String code = status_line.substr(code_start + 1, status_line.length()).get_slice(" ", 0);
	if (code.length() != 3)
		return false;
	for (int i = 0; i < 3; i++) {
		if (code[i] < '0' || code[i] > '9')
			return false;
	}
	response_code = code.to_int();

	bool have_length = false;
	for (int i = 1; i < responses.size(); i++) {
		String line = responses[i].strip_edges();
		String lower = line.to_lower();
		if (lower.empty())
			continue;

		if (lower.begins_with("content-length:")) {
			int length = 0;
			String value = lower.substr(lower.find(":") + 1, lower.length()).strip_edges();
			if (!parse_content_length(value, length) || (have_length && length != body_length)) {
				response_code = 0;
				return false;
			}
			have_length = true;
			body_length = length;
			body_remaining = length;
		}
		if (lower.begins_with("transfer-encoding:")) {
			// Chunked framing counts only as the last coding applied.
			String value = line.substr(line.find(":") + 1, line.length());
			Vector<String> codings = value.split(",");
			String last = codings.size() ? codings[codings.size() - 1].strip_edges().to_lower() : String();
			chunked = last == "chunked";
		}
		response_headers.push_back(line);
	}
	// The response to a HEAD, and one with a 1xx, 204 or 304 code, ends at its
	// header, whatever length or coding the header gives.
	const bool no_body = head_request || (response_code >= 100 && response_code < 200) || response_code == 204 || response_code == 304;
	if (no_body)
		body_remaining = 0;
	status = (no_body || (body_length == 0 && !chunked)) ? STATUS_CONNECTED : STATUS_BODY;
	return true;
}

Error HTTPClient::poll() {
	// In blocking mode the header read is one call to its stream, however
	// many reads it takes.
	StreamPeer::BlockingCall call;
	switch (status) {
		case STATUS_RESOLVING: {
			ERR_FAIL_COND_V(resolving==IP::RESOLVER_INVALID_ID, ERR_BUG);
			IP *ip = IP::get_singleton();
			ERR_FAIL_NULL_V(ip, ERR_BUG);
			IP::ResolverStatus rstatus = ip->get_resolve_item_status(resolving);
			switch (rstatus) {
				case IP::RESOLVER_STATUS_WAITING:
					return OK;
				case IP::RESOLVER_STATUS_DONE: {
					IP_Address address = ip->get_resolve_item_address(resolving);
					Error err = tcp_stream->connect(address, (uint16_t)port);
					ip->erase_resolve_item(resolving);
					resolving = IP::RESOLVER_INVALID_ID;
					if (err != OK) {
						status = STATUS_CANT_CONNECT;
						return err;
					}
					status = STATUS_CONNECTING;
					return OK;
				}
				case IP::RESOLVER_STATUS_NONE:
				case IP::RESOLVER_STATUS_ERROR: {
					ip->erase_resolve_item(resolving);
					resolving = IP::RESOLVER_INVALID_ID;
					close();
					status = STATUS_CANT_RESOLVE;
					return ERR_CANT_RESOLVE;
				}
			}
			return OK;
		}
		case STATUS_CONNECTING: {
			switch (tcp_stream->get_status()) {
				case StreamPeerTCP::STATUS_CONNECTING:
					return OK;
				case StreamPeerTCP::STATUS_CONNECTED: {
					if (use_tls) {
						Ref<StreamPeerSSL> ssl = Ref<StreamPeerSSL>(StreamPeerSSL::create());
						if (ssl.is_null()) {
							close();
							status = STATUS_SSL_HANDSHAKE_ERROR;
							ERR_PRINT("No TLS implementation is installed: encrypted connections cannot be made.");
							return ERR_UNAVAILABLE;
						}
						// The handshake runs to its end here; a stalled or
						// dripping server fails at the TCP stream's deadline.
						Error err = ssl->connect(tcp_stream, true, host, verify_host);
						if (err != OK) {
							close();
							status = STATUS_SSL_HANDSHAKE_ERROR;
							return ERR_CANT_CONNECT;
						}
						connection = ssl;
					}
					status = STATUS_CONNECTED;
					return OK;
				}
				case StreamPeerTCP::STATUS_ERROR:
				case StreamPeerTCP::STATUS_NONE: {
					close();
					status = STATUS_CANT_CONNECT;
					return ERR_CANT_CONNECT;
				}
			}
			return OK;
		}
		case STATUS_REQUESTING: {
			while (true) {
				// Never past the header's end: two bytes at a time only where
				// no ending can complete on the first of them.
				int size = header_bytes.size();
				const uint8_t *b = header_bytes.ptr();
				bool may_end_next = size > 0 && (b[size - 1] == '\n' || (size >= 3 && b[size - 3] == '\r' && b[size - 2] == '\n' && b[size - 1] == '\r'));
				int want = may_end_next ? 1 : 2;
				if (size + want > MAX_RESPONSE_HEADER_BYTES) {
					if (size >= MAX_RESPONSE_HEADER_BYTES)
						return _fail_response("HTTP response header too long");
					want = 1;
				}
				uint8_t bytes[2];
				int received = 0;
				Error err = _get_http_data(bytes, want, received);
				if (err != OK) {
					close();
					status = STATUS_CONNECTION_ERROR;
					return ERR_CONNECTION_ERROR;
				}
				if (received == 0)
					return OK;
				for (int i = 0; i < received; i++)
					header_bytes.push_back(bytes[i]);

				size = header_bytes.size();
				b = header_bytes.ptr();
				if ((size >= 2 && b[size - 2] == '\n' && b[size - 1] == '\n') ||
				        (size >= 4 && b[size - 4] == '\r' && b[size - 3] == '\n' && b[size - 2] == '\r' && b[size - 1] == '\n')) {
					if (!_parse_response_header())
						return _fail_response("HTTP response header not understood");
					return OK;
				}
			}
		}
		case STATUS_DISCONNECTED:
			return ERR_UNCONFIGURED;
		case STATUS_CANT_RESOLVE:
			return ERR_CANT_RESOLVE;
		case STATUS_CANT_CONNECT:
			return ERR_CANT_CONNECT;
		case STATUS_CONNECTION_ERROR:
			return ERR_CONNECTION_ERROR;
		case STATUS_CONNECTED:
		case STATUS_BODY:
		case STATUS_SSL_HANDSHAKE_ERROR:
			return OK;
	}
	return OK;
}

void HTTPClient::_end_on_read(Error p_err, bool p_body_cut) {
	if (p_err == OK)
		return;
	close();
	// A server may close once the reply is whole; closing inside the body
	// leaves it short, which the caller must be able to tell from the end.
	status = p_err == ERR_FILE_EOF && !p_body_cut ? STATUS_DISCONNECTED : STATUS_CONNECTION_ERROR;
}

ByteArray HTTPClient::_read_trailer() {
	// Lines up to the empty one; their fields are not kept.
	while (true) {
		uint8_t byte;
		int received = 0;
		Error err = _get_http_data(&byte, 1, received);
		if (err != OK || received == 0) {
			_end_on_read(err, false); // the body is whole
			return ByteArray();
		}
		if (++trailer_bytes > MAX_RESPONSE_HEADER_BYTES) {
			ERR_PRINT("HTTP chunked trailer too long");
			status = STATUS_CONNECTION_ERROR;
			return ByteArray();
		}
		if (byte != '\n') {
			chunk_buffer.push_back(byte);
			continue;
		}
		bool empty = chunk_buffer.size() == 0 || (chunk_buffer.size() == 1 && chunk_buffer[0] == '\r');
		chunk_buffer.clear();
		if (empty) {
			reading_trailer = false;
			trailer_bytes = 0;
			status = STATUS_CONNECTED;
			return ByteArray();
		}
	}
}

ByteArray HTTPClient::_read_chunked_body() {
	while (true) {
		if (reading_trailer)
			return _read_trailer();

		if (!in_chunk) {
			uint8_t byte;
			int received = 0;
			Error err = _get_http_data(&byte, 1, received);
			if (err != OK || received == 0) {
				_end_on_read(err, true);
				return ByteArray();
			}
			chunk_buffer.push_back(byte);
			int size = chunk_buffer.size();
			if (size > MAX_CHUNK_SIZE_LINE) {
				ERR_PRINT("HTTP Invalid chunk hex len");
				status = STATUS_CONNECTION_ERROR;
				return ByteArray();
			}
			if (size > 2 && chunk_buffer[size - 2] == '\r' && chunk_buffer[size - 1] == '\n') {
				int64_t len = 0;
				for (int i = 0; i < size - 2; i++) {
					char c = (char)chunk_buffer[i];
					int v;
					if (c >= '0' && c <= '9')
						v = c - '0';
					else if (c >= 'a' && c <= 'f')
						v = c - 'a' + 10;
					else if (c >= 'A' && c <= 'F')
						v = c - 'A' + 10;
					else {
						ERR_PRINT("HTTP Chunk len not in hex!!");
						status = STATUS_CONNECTION_ERROR;
						return ByteArray();
					}
					len = len * 16 + v;
					if (len > MAX_CHUNK_SIZE) {
						ERR_PRINT("HTTP Chunk too big: more than 2147483647 bytes");
						status = STATUS_CONNECTION_ERROR;
						return ByteArray();
					}
				}
				chunk_buffer.clear();
				if (len == 0) {
					// The last chunk: its trailer follows, up to an empty line.
					reading_trailer = true;
					trailer_bytes = 0;
					continue;
				}
				in_chunk = true;
				chunk_size = (int)len;
				chunk_filled = 0;
				chunk_end_read = 0;
			}
			continue;
		}

		// The chunk's bytes into a buffer that grows as they come; in
		// blocking mode step after step until the chunk is whole.
		while (chunk_filled < chunk_size) {
			if (chunk_filled == chunk_buffer.size()) {
				const int64_t grown = MIN((int64_t)chunk_size, MAX((int64_t)chunk_filled * 2, (int64_t)chunk_filled + CHUNK_BUFFER_STEP));
				if (chunk_buffer.resize((int)grown) != OK) {
					ERR_PRINT("HTTP chunk does not fit in memory");
					status = STATUS_CONNECTION_ERROR;
					return ByteArray();
				}
			}
			int received = 0;
			Error err = _get_http_data(chunk_buffer.ptr() + chunk_filled, chunk_buffer.size() - chunk_filled, received);
			if (received > 0)
				chunk_filled += received;
			if (err != OK || received == 0) {
				_end_on_read(err, true);
				return ByteArray();
			}
			if (!blocking_mode && chunk_filled < chunk_buffer.size())
				return ByteArray(); // the rest has not come yet
		}
		while (chunk_end_read < 2) {
			int received = 0;
			Error err = _get_http_data(chunk_end + chunk_end_read, 2 - chunk_end_read, received);
			if (received > 0)
				chunk_end_read += received;
			if (err != OK || received == 0) {
				_end_on_read(err, true);
				return ByteArray();
			}
		}
		if (chunk_end[0] != '\r' || chunk_end[1] != '\n') {
			ERR_PRINT("HTTP Invalid chunk terminator (not \\r\\n)");
			status = STATUS_CONNECTION_ERROR;
			return ByteArray();
		}
		ByteArray ret;
		ret.resize(chunk_size);
		{
			ByteArray::Write w = ret.write();
			memcpy(w.ptr(), chunk_buffer.ptr(), (size_t)chunk_size);
		}
		chunk_buffer.clear();
		in_chunk = false;
		return ret;
	}
}

ByteArray HTTPClient::read_response_body_chunk() {
	ERR_FAIL_COND_V(status !=STATUS_BODY, ByteArray());
	StreamPeer::BlockingCall call; // a chunk's size line, body and trailer, as one

	if (chunked)
		return _read_chunked_body();

	int to_read = MIN(body_remaining, read_chunk_size);
	ByteArray ret;
	if (to_read <= 0 || ret.resize(to_read) != OK)
		return ByteArray();
	int offset = 0;
	Error err = OK;
	{
		ByteArray::Write w = ret.write();
		while (to_read > 0) {
			int received = 0;
			err = _get_body_data(w.ptr() + offset, to_read, received);
			if (received <= 0)
				break;
			body_remaining -= received;
			to_read -= received;
			offset += received;
			if (err != OK)
				break;
		}
	}
	if (offset < ret.size())
		ret.resize(offset);
	if (err != OK)
		_end_on_read(err, body_remaining > 0);
	else if (body_remaining == 0)
		status = STATUS_CONNECTED;
	return ret;
}

Error HTTPClient::_get_http_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
	if (connection.is_null()) {
		r_received = 0;
		return ERR_CONNECTION_ERROR;
	}
	if (blocking_mode) {
		Error err = connection->get_data(p_buffer, p_bytes);
		r_received = err == OK ? p_bytes : 0;
		return err;
	}
	return connection->get_partial_data(p_buffer, p_bytes, r_received);
}

Error HTTPClient::_get_body_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
	// A TLS stream's partial read waits for the whole as its blocking one does.
	if (connection.is_null() || (!blocking_mode && !connection->cast_to<StreamPeerSSL>()))
		return _get_http_data(p_buffer, p_bytes, r_received);
	// What has come is taken as it is, and the wait is for one byte more:
	// a read of the whole would lose what came before it failed.
	r_received = 0;
	while (r_received < p_bytes) {
		int ready = MIN(connection->get_available_bytes(), p_bytes - r_received);
		int got = 0;
		Error err = OK;
		if (ready > 0) {
			err = connection->get_partial_data(p_buffer + r_received, ready, got);
			if (err == OK && got == 0)
				ready = 0; // counted, yet not there: wait for it
		}
		if (ready <= 0) {
			err = connection->get_data(p_buffer + r_received, 1);
			got = err == OK ? 1 : 0;
		}
		r_received += got;
		if (err != OK)
			return err;
	}
	return OK;
}

bool HTTPClient::has_response() const {
	return response_headers.size() != 0;
}

bool HTTPClient::is_response_chunked() const {
	return chunked;
}

int HTTPClient::get_response_code() const {
	return response_code;
}

int HTTPClient::get_response_body_length() const {
	return body_length;
}

Error HTTPClient::get_response_headers(List<String> *r_response) {
	if (response_headers.size() == 0)
		return ERR_INVALID_PARAMETER;
	for (int i = 0; i < response_headers.size(); i++)
		r_response->push_back(response_headers[i]);
	response_headers.clear();
	return OK;
}

DVector<String> HTTPClient::_get_response_headers() {
	List<String> rh;
	get_response_headers(&rh);
	DVector<String> ret;
	ret.resize(rh.size());
	int i = 0;
	for (const List<String>::Element *E = rh.front(); E; E = E->next())
		ret.set(i++, E->get());
	return ret;
}

Dictionary HTTPClient::_get_response_headers_as_dictionary() {
	List<String> rh;
	get_response_headers(&rh);
	Dictionary ret;
	for (const List<String>::Element *E = rh.front(); E; E = E->next()) {
		const String &line = E->get();
		int sp = line.find(":");
		if (sp == -1)
			continue;
		String key = line.substr(0, sp).strip_edges();
		String value = line.substr(sp + 1, line.length()).strip_edges();
		ret[key] = value;
	}
	return ret;
}

void HTTPClient::set_blocking_mode(bool p_enable) {
	blocking_mode = p_enable;
}

bool HTTPClient::is_blocking_mode_enabled() const {
	return blocking_mode;
}

void HTTPClient::set_read_chunk_size(int p_size) {
	ERR_FAIL_COND(p_size<256 || p_size>(1<<24));
	read_chunk_size = p_size;
}

HTTPClient::Status HTTPClient::get_status() const {
	return status;
}

String HTTPClient::query_string_from_dict(const Dictionary &p_dict) {
	String query = "";
	// Each entry as the dictionary holds it: a key that does not equal itself
	// (a NaN) would not be found again by a look-up.
	p_dict.for_each([&query](const Variant &p_key, const Variant &p_value) {
		query += "&" + String(p_key).http_escape() + "=" + String(p_value).http_escape();
		return true;
	});
	if (query.length() > 0)
		query = query.substr(1, query.length() - 1);
	return query;
}

HTTPClient::HTTPClient() {
	tcp_stream = StreamPeerTCP::create_ref();
}

HTTPClient::~HTTPClient() {
	if (resolving != IP::RESOLVER_INVALID_ID && IP::get_singleton())
		IP::get_singleton()->erase_resolve_item(resolving);
	resolving = IP::RESOLVER_INVALID_ID;
	connection.unref();
	tcp_stream.unref();
}

void HTTPClient::_bind_methods() {
	ObjectTypeDB::bind_method("connect:Error", &HTTPClient::connect, false, true, (int)IP_Address::TYPE_ANY);
	ObjectTypeDB::bind_method("set_connection", &HTTPClient::set_connection);
	ObjectTypeDB::bind_method("get_connection:StreamPeer", &HTTPClient::get_connection);
	ObjectTypeDB::bind_method("request_raw", &HTTPClient::_request_raw);
	ObjectTypeDB::bind_method("request", &HTTPClient::request, String());
	ObjectTypeDB::bind_method("send_body_text", &HTTPClient::send_body_text);
	ObjectTypeDB::bind_method("send_body_data", &HTTPClient::send_body_data);
	ObjectTypeDB::bind_method("close", &HTTPClient::close);

	ObjectTypeDB::bind_method("has_response", &HTTPClient::has_response);
	ObjectTypeDB::bind_method("is_response_chunked", &HTTPClient::is_response_chunked);
	ObjectTypeDB::bind_method("get_response_code", &HTTPClient::get_response_code);
	ObjectTypeDB::bind_method("get_response_headers", &HTTPClient::_get_response_headers);
	ObjectTypeDB::bind_method("get_response_headers_as_dictionary", &HTTPClient::_get_response_headers_as_dictionary);
	ObjectTypeDB::bind_method("get_response_body_length", &HTTPClient::get_response_body_length);
	ObjectTypeDB::bind_method("read_response_body_chunk", &HTTPClient::read_response_body_chunk);
	ObjectTypeDB::bind_method("set_read_chunk_size", &HTTPClient::set_read_chunk_size);

	ObjectTypeDB::bind_method("set_blocking_mode", &HTTPClient::set_blocking_mode);
	ObjectTypeDB::bind_method("is_blocking_mode_enabled", &HTTPClient::is_blocking_mode_enabled);

	ObjectTypeDB::bind_method("get_status", &HTTPClient::get_status);
	ObjectTypeDB::bind_method("poll:Error", &HTTPClient::poll);

	ObjectTypeDB::bind_method("query_string_from_dict:String", &HTTPClient::query_string_from_dict);

	BIND_CONSTANT(METHOD_GET);
	BIND_CONSTANT(METHOD_HEAD);
	BIND_CONSTANT(METHOD_POST);
	BIND_CONSTANT(METHOD_PUT);
	BIND_CONSTANT(METHOD_DELETE);
	BIND_CONSTANT(METHOD_OPTIONS);
	BIND_CONSTANT(METHOD_TRACE);
	BIND_CONSTANT(METHOD_CONNECT);
	BIND_CONSTANT(METHOD_MAX);

	BIND_CONSTANT(STATUS_DISCONNECTED);
	BIND_CONSTANT(STATUS_RESOLVING);
	BIND_CONSTANT(STATUS_CANT_RESOLVE);
	BIND_CONSTANT(STATUS_CONNECTING);
	BIND_CONSTANT(STATUS_CANT_CONNECT);
	BIND_CONSTANT(STATUS_CONNECTED);
	BIND_CONSTANT(STATUS_REQUESTING);
	BIND_CONSTANT(STATUS_BODY);
	BIND_CONSTANT(STATUS_CONNECTION_ERROR);
	BIND_CONSTANT(STATUS_SSL_HANDSHAKE_ERROR);

	BIND_CONSTANT(RESPONSE_CONTINUE);
	BIND_CONSTANT(RESPONSE_SWITCHING_PROTOCOLS);
	BIND_CONSTANT(RESPONSE_PROCESSING);
	BIND_CONSTANT(RESPONSE_OK);
	BIND_CONSTANT(RESPONSE_CREATED);
	BIND_CONSTANT(RESPONSE_ACCEPTED);
	BIND_CONSTANT(RESPONSE_NON_AUTHORITATIVE_INFORMATION);
	BIND_CONSTANT(RESPONSE_NO_CONTENT);
	BIND_CONSTANT(RESPONSE_RESET_CONTENT);
	BIND_CONSTANT(RESPONSE_PARTIAL_CONTENT);
	BIND_CONSTANT(RESPONSE_MULTI_STATUS);
	BIND_CONSTANT(RESPONSE_IM_USED);
	BIND_CONSTANT(RESPONSE_MULTIPLE_CHOICES);
	BIND_CONSTANT(RESPONSE_MOVED_PERMANENTLY);
	BIND_CONSTANT(RESPONSE_FOUND);
	BIND_CONSTANT(RESPONSE_SEE_OTHER);
	BIND_CONSTANT(RESPONSE_NOT_MODIFIED);
	BIND_CONSTANT(RESPONSE_USE_PROXY);
	BIND_CONSTANT(RESPONSE_TEMPORARY_REDIRECT);
	BIND_CONSTANT(RESPONSE_BAD_REQUEST);
	BIND_CONSTANT(RESPONSE_UNAUTHORIZED);
	BIND_CONSTANT(RESPONSE_PAYMENT_REQUIRED);
	BIND_CONSTANT(RESPONSE_FORBIDDEN);
	BIND_CONSTANT(RESPONSE_NOT_FOUND);
	BIND_CONSTANT(RESPONSE_METHOD_NOT_ALLOWED);
	BIND_CONSTANT(RESPONSE_NOT_ACCEPTABLE);
	BIND_CONSTANT(RESPONSE_PROXY_AUTHENTICATION_REQUIRED);
	BIND_CONSTANT(RESPONSE_REQUEST_TIMEOUT);
	BIND_CONSTANT(RESPONSE_CONFLICT);
	BIND_CONSTANT(RESPONSE_GONE);
	BIND_CONSTANT(RESPONSE_LENGTH_REQUIRED);
	BIND_CONSTANT(RESPONSE_PRECONDITION_FAILED);
	BIND_CONSTANT(RESPONSE_REQUEST_ENTITY_TOO_LARGE);
	BIND_CONSTANT(RESPONSE_REQUEST_URI_TOO_LONG);
	BIND_CONSTANT(RESPONSE_UNSUPPORTED_MEDIA_TYPE);
	BIND_CONSTANT(RESPONSE_REQUESTED_RANGE_NOT_SATISFIABLE);
	BIND_CONSTANT(RESPONSE_EXPECTATION_FAILED);
	BIND_CONSTANT(RESPONSE_UNPROCESSABLE_ENTITY);
	BIND_CONSTANT(RESPONSE_LOCKED);
	BIND_CONSTANT(RESPONSE_FAILED_DEPENDENCY);
	BIND_CONSTANT(RESPONSE_UPGRADE_REQUIRED);
	BIND_CONSTANT(RESPONSE_INTERNAL_SERVER_ERROR);
	BIND_CONSTANT(RESPONSE_NOT_IMPLEMENTED);
	BIND_CONSTANT(RESPONSE_BAD_GATEWAY);
	BIND_CONSTANT(RESPONSE_SERVICE_UNAVAILABLE);
	BIND_CONSTANT(RESPONSE_GATEWAY_TIMEOUT);
	BIND_CONSTANT(RESPONSE_HTTP_VERSION_NOT_SUPPORTED);
	BIND_CONSTANT(RESPONSE_INSUFFICIENT_STORAGE);
	BIND_CONSTANT(RESPONSE_NOT_EXTENDED);
}
