/* HTTPClient: a low-level HTTP/1.1 client. One object holds one connection to
 * one host and runs one request at a time over it, advanced by its owner
 * through poll: it resolves through the IP query table, connects a TCP
 * stream, runs TLS over it when asked, writes a request with only the Host
 * header (always with the port) and Content-Length added, reads the response
 * header a byte or two at a time (never a body byte), and hands the body out in
 * pieces, decoding chunked transfer coding. The connection stays open after a
 * response for the next request; redirects are never followed. Outside text
 * that would change the request's framing (line breaks, NUL, a space in the
 * url) is refused before anything is sent, and the response header, chunk
 * size lines and chunks are bounded before anything is sized by them. In
 * blocking mode one poll or one read_response_body_chunk is one blocking call
 * of the stream, bounded as a whole by the stream's time limit (and ended
 * by a quit request). Over TLS every read waits, whatever the mode. A body
 * piece that is cut short, by the limit, a quit or the server, still holds
 * the bytes that came. */
#ifndef HTTP_CLIENT_H
#define HTTP_CLIENT_H

#include <atomic>

#include "core/io/ip.h"
#include "core/io/stream_peer.h"
#include "core/io/stream_peer_tcp.h"
#include "core/reference.h"

class HTTPClient : public Reference {
	OBJ_TYPE(HTTPClient, Reference);

public:
	enum Method : int {
		METHOD_GET,
		METHOD_HEAD,
		METHOD_POST,
		METHOD_PUT,
		METHOD_DELETE,
		METHOD_OPTIONS,
		METHOD_TRACE,
		METHOD_CONNECT,
		METHOD_MAX
	};

	enum Status : int {
		STATUS_DISCONNECTED,
		STATUS_RESOLVING,
		STATUS_CANT_RESOLVE,
		STATUS_CONNECTING,
		STATUS_CANT_CONNECT,
		STATUS_CONNECTED,
		STATUS_REQUESTING,
		STATUS_BODY,
		STATUS_CONNECTION_ERROR,
		STATUS_SSL_HANDSHAKE_ERROR,
	};

	enum ResponseCode {
		RESPONSE_CONTINUE = 100,
		RESPONSE_SWITCHING_PROTOCOLS = 101,
		RESPONSE_PROCESSING = 102,
		RESPONSE_OK = 200,
		RESPONSE_CREATED = 201,
		RESPONSE_ACCEPTED = 202,
		RESPONSE_NON_AUTHORITATIVE_INFORMATION = 203,
		RESPONSE_NO_CONTENT = 204,
		RESPONSE_RESET_CONTENT = 205,
		RESPONSE_PARTIAL_CONTENT = 206,
		RESPONSE_MULTI_STATUS = 207,
		RESPONSE_IM_USED = 226,
		RESPONSE_MULTIPLE_CHOICES = 300,
		RESPONSE_MOVED_PERMANENTLY = 301,
		RESPONSE_FOUND = 302,
		RESPONSE_SEE_OTHER = 303,
		RESPONSE_NOT_MODIFIED = 304,
		RESPONSE_USE_PROXY = 305,
		RESPONSE_TEMPORARY_REDIRECT = 307,
		RESPONSE_BAD_REQUEST = 400,
		RESPONSE_UNAUTHORIZED = 401,
		RESPONSE_PAYMENT_REQUIRED = 402,
		RESPONSE_FORBIDDEN = 403,
		RESPONSE_NOT_FOUND = 404,
		RESPONSE_METHOD_NOT_ALLOWED = 405,
		RESPONSE_NOT_ACCEPTABLE = 406,
		RESPONSE_PROXY_AUTHENTICATION_REQUIRED = 407,
		RESPONSE_REQUEST_TIMEOUT = 408,
		RESPONSE_CONFLICT = 409,
		RESPONSE_GONE = 410,
		RESPONSE_LENGTH_REQUIRED = 411,
		RESPONSE_PRECONDITION_FAILED = 412,
		RESPONSE_REQUEST_ENTITY_TOO_LARGE = 413,
		RESPONSE_REQUEST_URI_TOO_LONG = 414,
		RESPONSE_UNSUPPORTED_MEDIA_TYPE = 415,
		RESPONSE_REQUESTED_RANGE_NOT_SATISFIABLE = 416,
		RESPONSE_EXPECTATION_FAILED = 417,
		RESPONSE_UNPROCESSABLE_ENTITY = 422,
		RESPONSE_LOCKED = 423,
		RESPONSE_FAILED_DEPENDENCY = 424,
		RESPONSE_UPGRADE_REQUIRED = 426,
		RESPONSE_INTERNAL_SERVER_ERROR = 500,
		RESPONSE_NOT_IMPLEMENTED = 501,
		RESPONSE_BAD_GATEWAY = 502,
		RESPONSE_SERVICE_UNAVAILABLE = 503,
		RESPONSE_GATEWAY_TIMEOUT = 504,
		RESPONSE_HTTP_VERSION_NOT_SUPPORTED = 505,
		RESPONSE_INSUFFICIENT_STORAGE = 507,
		RESPONSE_NOT_EXTENDED = 510,
	};

	enum {
		// The longest response header (and chunked trailer) read, in bytes.
		MAX_RESPONSE_HEADER_BYTES = 64 * 1024,
		// A chunk-size line holds at most this many bytes, its CR LF included.
		MAX_CHUNK_SIZE_LINE = 32,
		// The largest chunk: the largest body (what an HTTPRequest takes).
		MAX_CHUNK_SIZE = 2147483647,
		// A chunk's buffer grows with its bytes as they come, by at least
		// this much, never to more than twice what came: its declared size
		// is never allocated before the bytes are there.
		CHUNK_BUFFER_STEP = 64 * 1024,
	};

private:
	// Read by get_status from any thread while the owner's thread steps it.
	std::atomic<Status> status{ STATUS_DISCONNECTED };
	IP::ResolverID resolving = IP::RESOLVER_INVALID_ID;
	int port = 80;
	String host;
	bool use_tls = false;
	bool verify_host = true;
	bool blocking_mode = false;

	Vector<uint8_t> header_bytes;

	bool chunked = false;
	// The chunk-size line while it is read, then the chunk's bytes.
	Vector<uint8_t> chunk_buffer;
	bool in_chunk = false;
	int chunk_size = 0;
	int chunk_filled = 0; // the chunk's bytes that came
	uint8_t chunk_end[2] = {}; // the CR LF after them
	int chunk_end_read = 0;
	// After the zero-size chunk: the trailer is read up to its empty line.
	bool reading_trailer = false;
	int trailer_bytes = 0;

	int body_length = 0;
	int body_remaining = 0;
	// The response to a HEAD request has no body, whatever its header announces
	// (nor has one with a 1xx, 204 or 304 code).
	bool head_request = false;

	Ref<StreamPeerTCP> tcp_stream;
	Ref<StreamPeer> connection;

	int response_code = 0;
	Vector<String> response_headers;

	int read_chunk_size = 4096;

	static const char *_methods[METHOD_MAX];

	/* In blocking mode all p_bytes or an error, r_received 0 on an error;
	 * otherwise what has come. */
	Error _get_http_data(uint8_t *p_buffer, int p_bytes, int &r_received);
	/* A body's read: as _get_http_data, but where it waits (blocking mode,
	 * or TLS in either mode) r_received counts the bytes that came before an
	 * error too, so that a body the limit, a quit request or the server cuts
	 * short keeps what arrived. */
	Error _get_body_data(uint8_t *p_buffer, int p_bytes, int &r_received);
	/* The header's lines into the response state; false when the header is
	 * not a response this client can frame. */
	bool _parse_response_header();
	/* A failure of the response framing: reported, closed, STATUS_CONNECTION_ERROR. */
	Error _fail_response(const char *p_reason);
	/* After a read that left the call without a result. */
	void _end_on_read(Error p_err, bool p_body_cut);
	ByteArray _read_chunked_body();
	ByteArray _read_trailer();

	DVector<String> _get_response_headers();
	Dictionary _get_response_headers_as_dictionary();
	Error _request_raw(Method p_method, const String &p_url, const Vector<String> &p_headers, const DVector<uint8_t> &p_body);
	Error _send_request(Method p_method, const String &p_url, const Vector<String> &p_headers, const uint8_t *p_body, int p_body_size, const CharString *p_text_body);

protected:
	static void _bind_methods();

public:
	/* Whether p_text may stand as a word of a request line (a target, a
	 * host): no space and no control character (below 0x20, or 0x7F). */
	static bool fits_request_line(const String &p_text);

	Error connect(const String &p_host, int p_port, bool p_ssl = false, bool p_verify_host = true, IP_Address::AddrType p_addr_type = IP_Address::TYPE_ANY);

	void set_connection(const Ref<StreamPeer> &p_connection);
	Ref<StreamPeer> get_connection() const;

	Error request_raw(Method p_method, const String &p_url, const Vector<String> &p_headers, const DVector<uint8_t> &p_body);
	Error request(Method p_method, const String &p_url, const Vector<String> &p_headers, const String &p_body = String());
	Error send_body_text(const String &p_body);
	Error send_body_data(const ByteArray &p_data);

	void close();

	bool has_response() const;
	bool is_response_chunked() const;
	int get_response_code() const;
	Error get_response_headers(List<String> *r_response);
	int get_response_body_length() const;

	ByteArray read_response_body_chunk();

	void set_blocking_mode(bool p_enable);
	bool is_blocking_mode_enabled() const;

	void set_read_chunk_size(int p_size);
	/* The size the chunk being read declared on its size line, 0 between
	 * chunks: a caller bounding the body may refuse it before its bytes
	 * are held. */
	int get_response_chunk_size() const { return in_chunk ? chunk_size : 0; }

	Status get_status() const;

	Error poll();

	String query_string_from_dict(const Dictionary &p_dict);

	HTTPClient();
	~HTTPClient();
};

#endif // HTTP_CLIENT_H
