/* The request's steps: URL parsing, the connection state machine stepped per
 * idle frame or on the worker, redirects (their Location resolved against
 * the request's own URL), the body limit and download file, and the deferred
 * completion that ends every request on the main thread. */
#include "scene/main/http_request.h"

#include "core/io/stream_peer_ssl.h"
#include "core/object_type_db.h"
#include "core/os/os.h"

namespace {

/* Whether p_line is a header line of one of the names that carry a caller's
 * credentials, which must not follow a redirect to another origin. */
bool is_credential_line(const String &p_line) {
	int colon = p_line.find(":");
	if (colon <= 0)
		return false;
	String name = p_line.substr(0, colon).strip_edges();
	return name.nocasecmp_to("Authorization") == 0 || name.nocasecmp_to("Proxy-Authorization") == 0 || name.nocasecmp_to("Cookie") == 0;
}

/* The port a URL's text after the host's colon names: decimal digits only,
 * 65536 for any number above the largest port, 0 for text that is no number. */
int port_of(const String &p_text) {
	if (p_text.empty())
		return 0;
	int port = 0;
	for (int i = 0; i < p_text.length(); i++) {
		CharType c = p_text[i];
		if (c < '0' || c > '9')
			return 0;
		port = MIN(port * 10 + (c - '0'), 65536);
	}
	return port;
}

/* p_path (which begins with "/") without its "." and ".." segments, as
 * RFC 3986 removes them; a path that ended in one of them ends in "/". */
String remove_dot_segments(const String &p_path) {
	Vector<String> kept;
	Vector<String> segments = p_path.split("/");
	bool directory = false;
	for (int i = 1; i < segments.size(); i++) {
		const String &segment = segments[i];
		directory = segment == "." || segment == "..";
		if (segment == "..") {
			if (kept.size())
				kept.resize(kept.size() - 1);
		} else if (segment != ".") {
			kept.push_back(segment);
		}
	}
	String path;
	for (int i = 0; i < kept.size(); i++)
		path += "/" + kept[i];
	return directory || path.empty() ? path + "/" : path;
}

/* The scheme a URL reference begins with, in small letters (RFC 3986: a
 * letter, then letters, digits, "+", "-" or ".", then ":"); empty for a
 * reference without one. */
String scheme_of(const String &p_reference) {
	const int length = p_reference.length();
	if (length == 0 || !((p_reference[0] >= 'a' && p_reference[0] <= 'z') || (p_reference[0] >= 'A' && p_reference[0] <= 'Z')))
		return String();
	for (int i = 1; i < length; i++) {
		CharType c = p_reference[i];
		if (c == ':')
			return p_reference.substr(0, i).to_lower();
		if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
			return String();
	}
	return String();
}

/* The URL a redirect's Location names, resolved against the URL of the
 * request it answers (scheme, host, port and the target its request line
 * carried) as RFC 3986 resolves a reference: an absolute URL as it stands,
 * its scheme in any letters; "//host..." with the request's scheme; a path,
 * a query or nothing but a fragment against the request's target. No
 * fragment is part of a request. Empty for a scheme other than http and
 * https, and for a Location holding a space or a control character. */
String resolve_location(const String &p_location, bool p_ssl, const String &p_host, int p_port, const String &p_target) {
	if (!HTTPClient::fits_request_line(p_location))
		return String(); // no request line could carry it
	String reference = p_location;
	const int hash = reference.find("#");
	if (hash != -1)
		reference = reference.substr(0, hash);
	const String scheme = scheme_of(reference);
	if (!scheme.empty()) {
		if (scheme != "http" && scheme != "https")
			return String();
		return scheme + reference.substr(scheme.length(), reference.length());
	}
	const String own_scheme = p_ssl ? "https:" : "http:";
	if (reference.begins_with("//"))
		return own_scheme + reference;

	// The request's own target, its path apart from its query.
	String base = p_target;
	const int base_hash = base.find("#");
	if (base_hash != -1)
		base = base.substr(0, base_hash);
	const int base_query = base.find("?");
	const String base_path = base_query == -1 ? base : base.substr(0, base_query);

	String target;
	if (reference.empty()) {
		target = base;
	} else if (reference.begins_with("?")) {
		target = base_path + reference;
	} else {
		const int query = reference.find("?");
		String path = query == -1 ? reference : reference.substr(0, query);
		if (!path.begins_with("/"))
			path = base_path.substr(0, base_path.rfind("/") + 1) + path;
		target = remove_dot_segments(path) + (query == -1 ? String() : reference.substr(query, reference.length()));
	}
	return own_scheme + "//" + p_host + ":" + itos(p_port) + target;
}

} // namespace

void HTTPRequest::_append_body(const ByteArray &p_piece) {
	const int got = p_piece.size();
	// The array grows by doubling, ahead of what arrived, never by what a
	// response announces; body_used counts the bytes received.
	if (body_used + got > body.size()) {
		int64_t capacity = MAX((int64_t)body.size() * 2, (int64_t)4096);
		while (capacity < body_used + got)
			capacity *= 2;
		if (capacity > INT32_MAX || body.resize((int)capacity) != OK)
			body.resize(body_used + got);
		ERR_FAIL_COND(body_used + got > body.size());
	}
	ByteArray::Write w = body.write();
	ByteArray::Read r = p_piece.read();
	memcpy(w.ptr() + body_used, r.ptr(), (size_t)got);
	body_used += got;
}

ByteArray HTTPRequest::_take_body() {
	body.resize(body_used);
	return body;
}

void HTTPRequest::_clear_body() {
	body.resize(0);
	body_used = 0;
}

void HTTPRequest::_redirect_request(const String &p_new_url) {
	(void)p_new_url;
}

Error HTTPRequest::_request() {
	return client->connect(host, port, use_ssl, validate_ssl, IP_Address::TYPE_ANY);
}

Error HTTPRequest::_parse_url(const String &p_url) {
	host = p_url;
	use_ssl = false;
	request_string = "";
	port = 80;
	request_sent = false;
	got_response = false;
	body_size = -1;
	_clear_body();
	downloaded_bytes = 0;
	redirections = 0;

	// Refused before any connection: no request line could carry it.
	ERR_FAIL_COND_V(!HTTPClient::fits_request_line(p_url), ERR_INVALID_PARAMETER);
	if (host.begins_with("http://")) {
		host = host.substr(7, host.length() - 7);
	} else if (host.begins_with("https://")) {
		use_ssl = true;
		port = 443;
		host = host.substr(8, host.length() - 8);
	} else {
		ERR_FAIL_V(ERR_INVALID_PARAMETER);
	}

	int slash_pos = host.find("/");
	if (slash_pos != -1) {
		request_string = host.substr(slash_pos, host.length());
		host = host.substr(0, slash_pos);
	} else {
		request_string = "/";
	}

	int colon_pos = host.find(":");
	if (colon_pos != -1) {
		port = port_of(host.substr(colon_pos + 1, host.length()));
		host = host.substr(0, colon_pos);
		ERR_FAIL_COND_V(port<1 || port > 65535, ERR_INVALID_PARAMETER);
	}
	return OK;
}

Error HTTPRequest::request(const String &p_url, const Vector<String> &p_custom_headers, bool p_ssl_validate_domain, HTTPClient::Method p_method, const String &p_request_data) {
	ERR_FAIL_COND_V(!is_inside_tree(), ERR_UNCONFIGURED);
	if (requesting)
		ERR_FAIL_V(ERR_BUSY);

	method = p_method;

	Error err = _parse_url(p_url);
	if (err)
		return err;

	validate_ssl = p_ssl_validate_domain;
	headers = p_custom_headers;
	request_data = p_request_data;

	bool has_user_agent = false;
	bool has_accept = false;
	for (int i = 0; i < headers.size(); i++) {
		if (headers[i].findn("user-agent:") == 0)
			has_user_agent = true;
		if (headers[i].findn("Accept:") == 0)
			has_accept = true;
	}
	if (!has_user_agent)
		headers.push_back("User-Agent: TarvoEngine/VERSION_MAJOR.VERSION_MINOR.VERSION_STATUS.VERSION_REVISION (" + OS::get_singleton()->get_name() + ")");
	if (!has_accept)
		headers.push_back("Accept: */*");

	requesting = true;

	if (use_threads) {
		quit_requested = false;
		client->set_blocking_mode(true);
		worker = Thread::create(_thread_func, this);
		if (!worker) {
			// No thread to run on: the request ends at once, by signal.
			_defer_done(RESULT_CANT_CONNECT, 0);
		}
	} else {
		client->set_blocking_mode(false);
		err = _request();
		if (err != OK) {
			_defer_done(RESULT_CANT_CONNECT, 0);
			return ERR_CANT_CONNECT;
		}
		set_process(true);
	}
	return OK;
}

void HTTPRequest::_thread_func(void *p_userdata) {
	HTTPRequest *hr = (HTTPRequest *)p_userdata;

	Error err = hr->_request();
	if (err != OK) {
		hr->_defer_done(RESULT_CANT_CONNECT, 0);
		return;
	}
	while (!hr->quit_requested) {
		if (hr->_update_connection())
			break;
		OS::get_singleton()->delay_usec(1);
	}
}

void HTTPRequest::cancel_request() {
	if (!requesting)
		return;

	if (!use_threads) {
		set_process(false);
	} else {
		quit_requested = true;
		if (worker) {
			Thread::wait_to_finish(worker);
			memdelete(worker);
			worker = nullptr;
		}
	}

	if (file) {
		memdelete(file);
		file = nullptr;
	}
	client->close();
	_clear_body();
	got_response = false;
	response_code = -1;
	request_sent = false;
	requesting = false;
}

void HTTPRequest::_defer_done(int p_result, int p_code, const ByteArray &p_body) {
	// A download's last bytes reach the file only as it closes.
	if (p_result == RESULT_SUCCESS && file) {
		file->close();
		if (file->get_error() != OK)
			p_result = RESULT_DOWNLOAD_FILE_WRITE_ERROR;
	}
	if (p_code == 0) {
		call_deferred("_request_done", p_result, 0, StringArray(), ByteArray());
		return;
	}
	call_deferred("_request_done", p_result, p_code, response_headers, p_body);
}

bool HTTPRequest::_handle_response(bool *r_ret) {
	if (!client->has_response()) {
		_defer_done(RESULT_NO_RESPONSE, 0);
		*r_ret = true;
		return true;
	}

	got_response = true;
	response_code = client->get_response_code();
	List<String> rheaders;
	client->get_response_headers(&rheaders);
	response_headers.resize(0);
	downloaded_bytes = 0;
	for (const List<String>::Element *E = rheaders.front(); E; E = E->next())
		response_headers.push_back(E->get());

	if (response_code != 301 && response_code != 302)
		return false;

	const int limit = max_redirects;
	if (limit >= 0 && redirections >= limit) {
		_defer_done(RESULT_REDIRECT_LIMIT_REACHED, response_code);
		*r_ret = true;
		return true;
	}

	String new_request;
	for (const List<String>::Element *E = rheaders.front(); E; E = E->next()) {
		if (E->get().findn("Location: ") == 0)
			new_request = E->get().substr(9, E->get().length()).strip_edges();
	}
	if (new_request == "")
		return false;

	client->close();
	int new_redirs = redirections;

	const String old_host = host;
	const int old_port = port;
	const bool old_ssl = use_ssl;
	// A target of a scheme this node does not speak, or one that does not
	// parse, is no place to connect to: never a request line to this host.
	const String url = resolve_location(new_request, use_ssl, host, port, request_string);
	if (url.empty() || _parse_url(url) != OK) {
		_defer_done(RESULT_CANT_CONNECT, 0);
		*r_ret = true;
		return true;
	}

	// Credentials stay with the origin they were given for.
	if (host != old_host || port != old_port || use_ssl != old_ssl) {
		for (int i = headers.size() - 1; i >= 0; i--) {
			if (is_credential_line(headers[i]))
				headers.remove(i);
		}
	}

	// A target the client refuses at once is as unreachable as one that does not parse.
	if (_request() != OK) {
		_defer_done(RESULT_CANT_CONNECT, 0);
		*r_ret = true;
		return true;
	}

	// _parse_url began the request afresh, its count of redirections too.
	redirections = new_redirs + 1;
	*r_ret = false;
	return true;
}

/* Whether the stream under the client still reports a live connection; a
 * stream that keeps no such state counts as live. */
static bool connection_alive(const Ref<StreamPeer> &p_connection) {
	if (p_connection.is_null())
		return false;
	if (const StreamPeerTCP *tcp = p_connection->cast_to<StreamPeerTCP>())
		return tcp->get_status() == StreamPeerTCP::STATUS_CONNECTED;
	if (const StreamPeerSSL *ssl = p_connection->cast_to<StreamPeerSSL>())
		return ssl->get_status() == StreamPeerSSL::STATUS_CONNECTED;
	return true;
}

bool HTTPRequest::_update_connection() {
	switch (client->get_status()) {
		case HTTPClient::STATUS_DISCONNECTED: {
			// Under a response the client ends so only where the server
			// closed inside the lines after a chunked body's last chunk: the
			// body is whole.
			if (got_response) {
				_defer_done(RESULT_SUCCESS, response_code, _take_body());
				return true;
			}
			_defer_done(RESULT_CANT_CONNECT, _code_so_far());
			return true;
		}
		case HTTPClient::STATUS_RESOLVING: {
			client->poll();
			return false;
		}
		case HTTPClient::STATUS_CANT_RESOLVE: {
			_defer_done(RESULT_CANT_RESOLVE, 0);
			return true;
		}
		case HTTPClient::STATUS_CONNECTING: {
			client->poll();
			return false;
		}
		case HTTPClient::STATUS_CANT_CONNECT: {
			_defer_done(RESULT_CANT_CONNECT, 0);
			return true;
		}
		case HTTPClient::STATUS_CONNECTED: {
			if (request_sent) {
				if (!got_response) {
					// The response came without a body.
					bool ret_value;
					if (_handle_response(&ret_value))
						return ret_value;
					_defer_done(RESULT_SUCCESS, response_code);
					return true;
				}
				if (body_size < 0) {
					// A chunked body, now complete.
					_defer_done(RESULT_SUCCESS, response_code, _take_body());
				} else {
					_defer_done(RESULT_CHUNKED_BODY_SIZE_MISMATCH, response_code);
				}
				return true;
			}
			Error err = client->request(method, request_string, headers, request_data);
			if (err != OK) {
				_defer_done(RESULT_CONNECTION_ERROR, 0);
				return true;
			}
			request_sent = true;
			return false;
		}
		case HTTPClient::STATUS_REQUESTING: {
			client->poll();
			return false;
		}
		case HTTPClient::STATUS_BODY: {
			if (!got_response) {
				bool ret_value;
				if (_handle_response(&ret_value))
					return ret_value;

				if (!client->is_response_chunked() && client->get_response_body_length() == 0) {
					_defer_done(RESULT_SUCCESS, response_code);
					return true;
				}

				if (client->is_response_chunked()) {
					body_size = -1;
				} else {
					body_size = client->get_response_body_length();
					if (body_size_limit >= 0 && body_size > body_size_limit) {
						_defer_done(RESULT_BODY_SIZE_LIMIT_EXCEEDED, response_code);
						return true;
					}
				}

				if (download_file != "") {
					file = FileAccess::open(download_file, FileAccess::WRITE);
					if (!file) {
						_defer_done(RESULT_DOWNLOAD_FILE_CANT_OPEN, response_code);
						return true;
					}
				}
			}

			client->poll();

			ByteArray chunk = client->read_response_body_chunk();
			const int got = chunk.size();
			// The largest body counted is the largest int: a chunked one that
			// grows past it (a Content-Length past it is not understood) is
			// over any limit, a download to a file too.
			if (got > INT32_MAX - downloaded_bytes) {
				_defer_done(RESULT_BODY_SIZE_LIMIT_EXCEEDED, response_code);
				return true;
			}
			downloaded_bytes += got;
			// A chunk is handed over whole: one whose size line already
			// passes the limit ends the request there, before the client
			// holds its bytes.
			if (body_size_limit >= 0 && client->get_response_chunk_size() > body_size_limit - downloaded_bytes) {
				_defer_done(RESULT_BODY_SIZE_LIMIT_EXCEEDED, response_code);
				return true;
			}

			if (file) {
				ByteArray::Read r = chunk.read();
				file->store_buffer(r.ptr(), got);
				if (file->get_error() != OK) {
					_defer_done(RESULT_DOWNLOAD_FILE_WRITE_ERROR, response_code);
					return true;
				}
			} else if (got > 0) {
				_append_body(chunk);
			}

			if (body_size_limit >= 0 && downloaded_bytes > body_size_limit) {
				_defer_done(RESULT_BODY_SIZE_LIMIT_EXCEEDED, response_code);
				return true;
			}

			if (body_size >= 0 && downloaded_bytes == body_size) {
				_defer_done(RESULT_SUCCESS, response_code, _take_body());
				return true;
			}

			// Nothing came and the stream under the client is gone: the
			// request would otherwise be stepped for ever.
			if (got == 0 && client->get_status() == HTTPClient::STATUS_BODY && !connection_alive(client->get_connection())) {
				_defer_done(RESULT_CONNECTION_ERROR, _code_so_far());
				return true;
			}
			return false;
		}
		case HTTPClient::STATUS_CONNECTION_ERROR: {
			_defer_done(RESULT_CONNECTION_ERROR, _code_so_far());
			return true;
		}
		case HTTPClient::STATUS_SSL_HANDSHAKE_ERROR: {
			_defer_done(RESULT_SSL_HANDSHAKE_ERROR, 0);
			return true;
		}
	}
	ERR_FAIL_V(false);
}

void HTTPRequest::_request_done(int p_status, int p_code, const StringArray &p_headers, const ByteArray &p_data) {
	cancel_request();
	emit_signal("request_completed", p_status, p_code, p_headers, p_data);
}

void HTTPRequest::_notification(int p_what) {
	if (p_what == NOTIFICATION_PROCESS) {
		if (use_threads)
			return;
		if (_update_connection())
			set_process(false);
	}
	if (p_what == NOTIFICATION_EXIT_TREE) {
		if (requesting)
			cancel_request();
	}
}

HTTPClient::Status HTTPRequest::get_http_client_status() const {
	return client->get_status();
}

void HTTPRequest::set_use_threads(bool p_use) {
	ERR_FAIL_COND_TEXT(requesting, "status!=HTTPClient::STATUS_DISCONNECTED");
	use_threads = p_use;
}

void HTTPRequest::set_download_file(const String &p_file) {
	ERR_FAIL_COND_TEXT(requesting, "status!=HTTPClient::STATUS_DISCONNECTED");
	download_file = p_file;
}

void HTTPRequest::set_body_size_limit(int p_bytes) {
	ERR_FAIL_COND_TEXT(requesting, "status!=HTTPClient::STATUS_DISCONNECTED");
	body_size_limit = p_bytes;
}

void HTTPRequest::_bind_methods() {
	ObjectTypeDB::bind_method("request", &HTTPRequest::request, StringArray(), true, (int)HTTPClient::METHOD_GET, String());
	ObjectTypeDB::bind_method("cancel_request", &HTTPRequest::cancel_request);

	ObjectTypeDB::bind_method("get_http_client_status", &HTTPRequest::get_http_client_status);

	ObjectTypeDB::bind_method("set_use_threads", &HTTPRequest::set_use_threads);
	ObjectTypeDB::bind_method("is_using_threads", &HTTPRequest::is_using_threads);

	ObjectTypeDB::bind_method("set_body_size_limit", &HTTPRequest::set_body_size_limit);
	ObjectTypeDB::bind_method("get_body_size_limit", &HTTPRequest::get_body_size_limit);

	ObjectTypeDB::bind_method("set_max_redirects", &HTTPRequest::set_max_redirects);
	ObjectTypeDB::bind_method("get_max_redirects", &HTTPRequest::get_max_redirects);

	ObjectTypeDB::bind_method("set_download_file", &HTTPRequest::set_download_file);
	ObjectTypeDB::bind_method("get_download_file", &HTTPRequest::get_download_file);

	ObjectTypeDB::bind_method("get_downloaded_bytes", &HTTPRequest::get_downloaded_bytes);
	ObjectTypeDB::bind_method("get_body_size", &HTTPRequest::get_body_size);

	ObjectTypeDB::bind_method("_redirect_request", &HTTPRequest::_redirect_request);
	ObjectTypeDB::bind_method("_request_done", &HTTPRequest::_request_done);

	ObjectTypeDB::add_property("HTTPRequest", PropertyInfo(Variant::BOOL, "use_threads"), "set_use_threads", "is_using_threads");
	ObjectTypeDB::add_property("HTTPRequest", PropertyInfo(Variant::INT, "body_size_limit", PROPERTY_HINT_RANGE, "-1,2000000000"), "set_body_size_limit", "get_body_size_limit");
	ObjectTypeDB::add_property("HTTPRequest", PropertyInfo(Variant::INT, "max_redirects", PROPERTY_HINT_RANGE, "-1,1024"), "set_max_redirects", "get_max_redirects");

	ObjectTypeDB::add_signal("HTTPRequest", MethodInfo("request_completed", PropertyInfo(Variant::INT, "result"), PropertyInfo(Variant::INT, "response_code"), PropertyInfo(Variant::STRING_ARRAY, "headers"), PropertyInfo(Variant::RAW_ARRAY, "body")));

	BIND_CONSTANT(RESULT_SUCCESS);
	BIND_CONSTANT(RESULT_CHUNKED_BODY_SIZE_MISMATCH);
	BIND_CONSTANT(RESULT_CANT_CONNECT);
	BIND_CONSTANT(RESULT_CANT_RESOLVE);
	BIND_CONSTANT(RESULT_CONNECTION_ERROR);
	BIND_CONSTANT(RESULT_SSL_HANDSHAKE_ERROR);
	BIND_CONSTANT(RESULT_NO_RESPONSE);
	BIND_CONSTANT(RESULT_BODY_SIZE_LIMIT_EXCEEDED);
	BIND_CONSTANT(RESULT_REQUEST_FAILED);
	BIND_CONSTANT(RESULT_DOWNLOAD_FILE_CANT_OPEN);
	BIND_CONSTANT(RESULT_DOWNLOAD_FILE_WRITE_ERROR);
	BIND_CONSTANT(RESULT_REDIRECT_LIMIT_REACHED);
}

HTTPRequest::HTTPRequest() {
	client.instance();
}

HTTPRequest::~HTTPRequest() {
	// Leaving the tree has joined any worker; a node freed some other way
	// must still not leave one running over freed memory.
	if (worker) {
		quit_requested = true;
		Thread::wait_to_finish(worker);
		memdelete(worker);
	}
	if (file)
		memdelete(file);
}
