/* HTTPRequest: a node running one HTTP or HTTPS request at a time over its own
 * HTTPClient, with URL parsing, default header lines, 301/302 redirects up to
 * a limit, a body size limit and an optional download file. The plain mode
 * steps the client once per idle frame on the main thread; the threaded mode
 * steps it on a worker of its own with blocking reads. Every outcome is
 * queued as a deferred "_request_done", so "request_completed" is always
 * emitted on the main thread, and `requesting` stays set until then. The
 * fields the worker writes and the main thread reads are atomic. */
#ifndef HTTP_REQUEST_H
#define HTTP_REQUEST_H

#include <atomic>

#include "core/io/http_client.h"
#include "core/os/file_access.h"
#include "core/os/thread.h"
#include "scene/main/node.h"

class HTTPRequest : public Node {
	OBJ_TYPE(HTTPRequest, Node);

public:
	enum Result {
		RESULT_SUCCESS,
		RESULT_CHUNKED_BODY_SIZE_MISMATCH,
		RESULT_CANT_CONNECT,
		RESULT_CANT_RESOLVE,
		RESULT_CONNECTION_ERROR,
		RESULT_SSL_HANDSHAKE_ERROR,
		RESULT_NO_RESPONSE,
		RESULT_BODY_SIZE_LIMIT_EXCEEDED,
		RESULT_REQUEST_FAILED,
		RESULT_DOWNLOAD_FILE_CANT_OPEN,
		RESULT_DOWNLOAD_FILE_WRITE_ERROR,
		RESULT_REDIRECT_LIMIT_REACHED,
	};

protected:
	bool requesting = false;

	String request_string;
	String host;
	int port = 80;
	Vector<String> headers;
	bool validate_ssl = false;
	bool use_ssl = false;
	HTTPClient::Method method = HTTPClient::METHOD_GET;
	String request_data;

	bool request_sent = false;
	Ref<HTTPClient> client;
	ByteArray body;
	int body_used = 0; // bytes of body received; the array may be larger
	bool use_threads = false;

	bool got_response = false;
	int response_code = 0;
	DVector<String> response_headers;

	String download_file;
	FileAccess *file = nullptr;

	std::atomic<int> body_size{ -1 };
	std::atomic<int> downloaded_bytes{ 0 };
	int body_size_limit = -1;

	int redirections = 0;
	// Settable at any time, so read by a running worker.
	std::atomic<int> max_redirects{ 8 };

	std::atomic<bool> quit_requested{ false };
	Thread *worker = nullptr;

	Error _parse_url(const String &p_url);
	Error _request();
	bool _update_connection();
	bool _handle_response(bool *r_ret);
	/* Queues the completion: with code 0 no headers and no body, else the
	 * response's code and headers, and p_body. */
	void _defer_done(int p_result, int p_code, const ByteArray &p_body = ByteArray());
	/* For a failure that may come after the response header (a connection
	 * lost under the body): that response's code once it has come, else 0. */
	int _code_so_far() const { return got_response ? response_code : 0; }
	void _request_done(int p_status, int p_code, const StringArray &p_headers, const ByteArray &p_data);
	void _redirect_request(const String &p_new_url);
	void _append_body(const ByteArray &p_piece);
	/* The body received so far, trimmed to its bytes. */
	ByteArray _take_body();
	void _clear_body();

	static void _thread_func(void *p_userdata);

	void _notification(int p_what);
	static void _bind_methods();

public:
	Error request(const String &p_url, const Vector<String> &p_custom_headers = Vector<String>(), bool p_ssl_validate_domain = true, HTTPClient::Method p_method = HTTPClient::METHOD_GET, const String &p_request_data = String());
	void cancel_request();
	HTTPClient::Status get_http_client_status() const;

	void set_use_threads(bool p_use);
	bool is_using_threads() const { return use_threads; }

	void set_download_file(const String &p_file);
	String get_download_file() const { return download_file; }

	void set_body_size_limit(int p_bytes);
	int get_body_size_limit() const { return body_size_limit; }

	void set_max_redirects(int p_max) { max_redirects = p_max; }
	int get_max_redirects() const { return max_redirects; }

	int get_downloaded_bytes() const { return downloaded_bytes; }
	int get_body_size() const { return body_size; }

	HTTPRequest();
	~HTTPRequest();
};

#endif // HTTP_REQUEST_H
