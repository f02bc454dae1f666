// HTTPClient: the request bytes it writes, the responses it takes apart
// (through an in-memory stream, all at once and a byte at a time with empty
// reads between), its small operations and state machine, one run against
// Python's http.server on loopback, and the stream's time limit and the quit
// request bounding each blocking poll and body read as a whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/io/http_client.h"
#include "tests/core/io/scripted_stream_peer.h"
#include "tests/drivers/unix/net_fixture.h"
#include "tests/support/fake_resolver.h"
#include "tests/support/peer_process.h"
#include "tests/support/quit_request.h"
#include "tests/support/report_capture.h"

namespace {

// Stops at the first zero byte, which is fine for header text; bodies go through bytes_str
// instead.
std::string str(const String &p_text) {
	return p_text.utf8().get_data();
}

// The length comes from the array, so zero bytes in a body are kept. The Read accessor lends the
// pointer and has to live until the copy is made.
std::string bytes_str(const ByteArray &p_bytes) {
	ByteArray::Read r = p_bytes.read();
	return std::string((const char *)r.ptr(), (size_t)p_bytes.size());
}

Vector<String> header_list(const std::vector<std::string> &p_lines) {
	Vector<String> out;
	for (const std::string &line : p_lines) {
		String s;
		s.parse_utf8(line.c_str());
		out.push_back(s);
	}
	return out;
}

/* A client connected to a scripted peer, its Host header text "h:80". */
struct ScriptedClient {
	// Members are built in this order and destroyed in reverse, so the fake resolver is in place
	// before the client connects and is still there when the client goes.
	FakeResolverScope resolver;
	Ref<HTTPClient> client;
	Ref<ScriptedStreamPeer> peer;

	// connect comes first because it gives the client the host and port that its requests name.
	// set_connection then puts the scripted peer in place and the client counts as connected,
	// without a poll or a socket.
	ScriptedClient() {
		client.instance();
		peer = Ref<ScriptedStreamPeer>(memnew(ScriptedStreamPeer));
		resolver->add("h", "127.0.0.1");
		EXPECT_EQ(client->connect("h", 80), OK);
		client->set_connection(peer);
	}
};

// The defaults are values that a finished exchange does not leave together, so a response that was
// not filled in stands out in a failure.
struct Response {
	int code = -1;
	std::vector<std::string> headers;
	std::string body;
	bool chunked = false;
	HTTPClient::Status status = HTTPClient::STATUS_DISCONNECTED;
};

/* One GET through the client: the header polled in, then the body read. */
Response fetch(HTTPClient *p_client) {
	Response out;
	EXPECT_EQ(p_client->request(HTTPClient::METHOD_GET, "/", Vector<String>()), OK);
	// The loops are bounded by rounds and not by time. A long header fed one byte at a time with
	// empty reads between takes a great many polls, while a client that stops making progress
	// still ends the test.
	for (int i = 0; i < 1000000 && p_client->get_status() == HTTPClient::STATUS_REQUESTING; i++)
		p_client->poll();
	out.code = p_client->get_response_code();
	out.chunked = p_client->is_response_chunked();
	List<String> headers;
	// This hands the headers over and empties the client's own list, so it is called once per
	// response.
	p_client->get_response_headers(&headers);
	for (const List<String>::Element *E = headers.front(); E; E = E->next())
		out.headers.push_back(str(E->get()));
	// A response without a body goes from STATUS_REQUESTING straight to STATUS_CONNECTED, and the
	// loop does not run at all. An empty piece means that nothing has come yet, not that the body
	// is over, so the status decides when to stop.
	for (int i = 0; i < 1000000 && p_client->get_status() == HTTPClient::STATUS_BODY; i++)
		out.body += bytes_str(p_client->read_response_body_chunk());
	out.status = p_client->get_status();
	return out;
}

} // namespace

// Each row sends one request through a fresh client and compares everything the peer was given, so
// an extra, missing or reordered header shows up as well as a wrong one.
TEST(HTTPClient, RequestBytes) {
	const std::string utf8_body = "h\xC3\xA9llo \xE2\x82\xAC"; // "héllo €", 10 bytes
	// Content-Length counts bytes of UTF-8: the body above has 7 characters but must be announced
	// as 10. The client adds the header when there is a body and the caller gave none spelled
	// exactly "Content-Length"; the lower-case row therefore ends up with both.
	const struct {
		const char *name;
		HTTPClient::Method method;
		const char *url;
		std::vector<std::string> headers;
		std::string body;
		bool raw;
		// Text holding zero bytes needs its length spelled out, or the literal would end at the
		// first one. For the raw row that is 51 bytes of request line and headers plus 3 of body,
		// 54 in all.
		std::string expected;
	} rows[] = {
		{ "bare GET", HTTPClient::METHOD_GET, "/", {}, "", false, "GET / HTTP/1.1\r\nHost: h:80\r\n\r\n" },
		{ "POST with a UTF-8 body", HTTPClient::METHOD_POST, "/form?a=1", { "Content-Type: text/plain" }, utf8_body, false,
		        "POST /form?a=1 HTTP/1.1\r\nHost: h:80\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n\r\n" + utf8_body },
		{ "caller's Content-Length", HTTPClient::METHOD_PUT, "/x", { "Content-Length: 3" }, "abc", false,
		        "PUT /x HTTP/1.1\r\nHost: h:80\r\nContent-Length: 3\r\n\r\nabc" },
		{ "lower-case name does not count", HTTPClient::METHOD_PUT, "/x", { "content-length: 3" }, "abc", false,
		        "PUT /x HTTP/1.1\r\nHost: h:80\r\ncontent-length: 3\r\nContent-Length: 3\r\n\r\nabc" },
		{ "raw body bytes", HTTPClient::METHOD_POST, "/b", {}, std::string("\x00\xff\x01", 3), true,
		        std::string("POST /b HTTP/1.1\r\nHost: h:80\r\nContent-Length: 3\r\n\r\n\x00\xff\x01", 54) },
		{ "HEAD", HTTPClient::METHOD_HEAD, "*", {}, "", false, "HEAD * HTTP/1.1\r\nHost: h:80\r\n\r\n" },
		{ "DELETE", HTTPClient::METHOD_DELETE, "/d", {}, "", false, "DELETE /d HTTP/1.1\r\nHost: h:80\r\n\r\n" },
		{ "OPTIONS", HTTPClient::METHOD_OPTIONS, "/", {}, "", false, "OPTIONS / HTTP/1.1\r\nHost: h:80\r\n\r\n" },
		{ "TRACE", HTTPClient::METHOD_TRACE, "/", {}, "", false, "TRACE / HTTP/1.1\r\nHost: h:80\r\n\r\n" },
		{ "CONNECT", HTTPClient::METHOD_CONNECT, "h:443", {}, "", false, "CONNECT h:443 HTTP/1.1\r\nHost: h:80\r\n\r\n" },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		ScriptedClient c;
		Error err;
		if (row.raw) {
			ByteArray body;
			body.resize((int)row.body.size());
			{
				// The braces end the Write accessor before the array is handed to the client, so
				// the client does not get an array that is still open for writing.
				ByteArray::Write w = body.write();
				memcpy(w.ptr(), row.body.data(), row.body.size());
			}
			// The path is fixed here, so a raw row's url has to be "/b" to agree with its expected
			// text.
			err = c.client->request_raw(row.method, "/b", header_list(row.headers), body);
		} else {
			String body;
			body.parse_utf8(row.body.c_str());
			err = c.client->request(row.method, row.url, header_list(row.headers), body);
		}
		EXPECT_EQ(err, OK);
		EXPECT_EQ(c.peer->sent, row.expected);
		// The request is written out whole inside the call; what is left for poll is the response.
		EXPECT_EQ(c.client->get_status(), HTTPClient::STATUS_REQUESTING);
	}
}

// An IPv6 address contains colons itself, so without brackets the port could not be told from its
// last group: ::1 with port 8080 has to become [::1]:8080.
TEST(HTTPClient, AnIPv6HostGoesInBrackets) {
	RefusedPort refused(true);
	Ref<HTTPClient> client;
	client.instance();
	ASSERT_EQ(client->connect("::1", 8080), OK);
	Ref<ScriptedStreamPeer> peer(memnew(ScriptedStreamPeer));
	// The scripted peer takes the connection's place before any poll, so the test does not depend
	// on something listening at that port.
	client->set_connection(peer);
	EXPECT_EQ(client->request(HTTPClient::METHOD_GET, "/", Vector<String>()), OK);
	EXPECT_EQ(peer->sent, "GET / HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n");
}

// Request line and headers are separated by line ends and spaces alone, so text carrying its own
// could add a header or a whole second request. Each row must be refused before the first byte is
// written.
TEST(HTTPClient, TextThatWouldBreakTheFramingIsRefusedAndNothingSent) {
	// Control characters are written in octal because a hex escape has no fixed length: in "\x0bb"
	// the last b would be read as another digit, while "\013b" is the byte 0x0B followed by b.
	const struct {
		const char *name;
		const char *url;
		std::vector<std::string> headers;
	} rows[] = {
		{ "CR LF in the url", "/a\r\nX-Injected: 1", {} },
		{ "LF in the url", "/a\nb", {} },
		{ "space in the url", "/a b", {} },
		// Any control character may end a lenient server's target early.
		{ "tab in the url", "/a\tb", {} },
		{ "0x01 in the url", "/a\001b", {} },
		{ "0x0B in the url", "/a\013b", {} },
		{ "0x1F in the url", "/a\037b", {} },
		{ "0x7F in the url", "/a\177b", {} },
		{ "tab at the url's end", "/a\t", {} },
		{ "CR LF in a header", "/", { "X-A: 1\r\nX-B: 2" } },
		{ "LF in a header", "/", { "X-A: 1\nX-B: 2" } },
		{ "CR in a header", "/", { "X-A: 1\r" } },
		// An empty line ends the header: what follows would be a request of its own.
		{ "an empty header line", "/", { "X-A: 1", "", "DELETE /admin HTTP/1.1", "Host: other" } },
		{ "an empty header line alone", "/", { "" } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		ScriptedClient c;
		ReportCapture capture;
		EXPECT_EQ(c.client->request(HTTPClient::METHOD_GET, row.url, header_list(row.headers)), ERR_INVALID_PARAMETER);
		EXPECT_EQ(c.peer->sent, "");
		// Refused arguments leave the connection usable, unlike a failed write, which closes it.
		EXPECT_EQ(c.client->get_status(), HTTPClient::STATUS_CONNECTED);
		EXPECT_EQ(capture.count(), 1u);
	}

	// A NUL inside a header.
	ScriptedClient c;
	ReportCapture capture;
	CharType with_nul[] = { 'X', ':', ' ', 'a', 0, 'b' };
	// The length is given, as the text would otherwise stop at the zero.
	String header(with_nul, 6);
	Vector<String> headers;
	headers.push_back(header);
	// The request is tried only if String kept all 6 characters. If it cut the text at the zero
	// there is nothing to refuse, and the check that nothing was sent holds either way.
	if (header.length() == 6) {
		EXPECT_EQ(c.client->request(HTTPClient::METHOD_GET, "/", headers), ERR_INVALID_PARAMETER);
	}
	EXPECT_EQ(c.peer->sent, "");

	// A host with a line break is refused when connecting.
	Ref<HTTPClient> client;
	client.instance();
	EXPECT_EQ(client->connect("h\r\nX-Injected: 1", 80), ERR_INVALID_PARAMETER);
	EXPECT_EQ(client->get_status(), HTTPClient::STATUS_DISCONNECTED);

	// So is a number past the ports, never cut to the port it would wrap to.
	for (int port : { 65536, 131072, -65536 }) {
		SCOPED_TRACE(port);
		// Cut to 16 bits, all three of these numbers would become port 0.
		EXPECT_EQ(client->connect("127.0.0.1", port), ERR_INVALID_PARAMETER);
		EXPECT_EQ(client->get_status(), HTTPClient::STATUS_DISCONNECTED);
	}
}

// A chunk's buffer grows with the bytes that came, never to its declared
// size before they are there: a chunk announced at 16 MiB of which three
// bytes came holds no more than a step of the buffer, and one announced at
// the largest body's size is taken as well. Past that it is refused.
TEST(HTTPClient, AChunkIsHeldAsItsBytesCome) {
	// 7FFFFFFF is 2147483647, the largest 32-bit signed number and the last size taken; 80000000
	// is one more and is refused as soon as its size line is read.
	const struct {
		const char *size_line;
		bool taken;
	} rows[] = {
		{ "FFFFFF", true },
		{ "7FFFFFFF", true },
		{ "80000000", false },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.size_line);
		ScriptedClient c;
		// The peer stays open after its three bytes, so the chunk remains unfinished instead of
		// being cut off by a close.
		c.peer->closed_at_end = false;
		c.peer->incoming = std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") + row.size_line + "\r\nabc";
		ASSERT_EQ(c.client->request(HTTPClient::METHOD_GET, "/", Vector<String>()), OK);
		for (int i = 0; i < 1000 && c.client->get_status() == HTTPClient::STATUS_REQUESTING; i++)
			c.client->poll();
		ASSERT_EQ(c.client->get_status(), HTTPClient::STATUS_BODY);
		ReportCapture capture;
		// Measured after the header has been taken in, so the difference is what the body reads
		// themselves allocate.
		const size_t before = Memory::get_static_mem_usage();
		// A chunk is handed out when it is complete, so three bytes of it give empty pieces
		// however often it is read. In the refused row the first read already ends STATUS_BODY and
		// with it the loop.
		for (int i = 0; i < 10 && c.client->get_status() == HTTPClient::STATUS_BODY; i++)
			EXPECT_EQ(c.client->read_response_body_chunk().size(), 0);
		// The bound is in steps of the buffer and has nothing to do with the declared size, so
		// reserving the announced 16 MiB or 2 GiB up front would break it.
		EXPECT_LE(Memory::get_static_mem_usage(), before + 2 * HTTPClient::CHUNK_BUFFER_STEP);
		EXPECT_EQ(c.client->get_status(), row.taken ? HTTPClient::STATUS_BODY : HTTPClient::STATUS_CONNECTION_ERROR);
		EXPECT_EQ(capture.texts(), row.taken ? std::vector<std::string>{} : std::vector<std::string>{ "HTTP Chunk too big: more than 2147483647 bytes" });
	}
}

// Goes through the checks of request in turn; the order of the captured reports shows which check
// answered each call.
TEST(HTTPClient, RequestChecksMethodStatusAndConnection) {
	ScriptedClient c;
	ReportCapture capture;
	EXPECT_EQ(c.client->request(HTTPClient::METHOD_MAX, "/", Vector<String>()), ERR_INVALID_PARAMETER);
	// The cast gives a value below the first method, so both ends of the range are tried.
	EXPECT_EQ(c.client->request((HTTPClient::Method)-1, "/", Vector<String>()), ERR_INVALID_PARAMETER);
	c.client->set_connection(Ref<StreamPeer>());
	EXPECT_EQ(c.client->request(HTTPClient::METHOD_GET, "/", Vector<String>()), ERR_INVALID_DATA);
	// The connection is still null after close, yet the report names the status: request looks at
	// the status before it looks at the connection.
	c.client->close();
	EXPECT_EQ(c.client->request(HTTPClient::METHOD_GET, "/", Vector<String>()), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Index p_method out of size (METHOD_MAX).", "Index p_method out of size (METHOD_MAX).", "Condition ' connection.is_null() ' is true. returned: ERR_INVALID_DATA", "Condition ' status!=STATUS_CONNECTED ' is true. returned: ERR_INVALID_PARAMETER" }));

	// A failed write closes the client with the stream's error.
	ScriptedClient d;
	d.peer->put_error = ERR_FILE_CANT_WRITE;
	EXPECT_EQ(d.client->request(HTTPClient::METHOD_GET, "/", Vector<String>()), ERR_FILE_CANT_WRITE);
	EXPECT_EQ(d.client->get_status(), HTTPClient::STATUS_CONNECTION_ERROR);
	// The client has let go of the stream, so it needs a new connection before another request.
	EXPECT_TRUE(d.client->get_connection().is_null());
}

// Each row is one response, read through fetch by a fresh client. A row fixes everything a caller
// can see afterwards: code, headers, body, the chunked flag, the final status and the exact
// reports.
TEST(HTTPClient, ResponseParsingTable) {
	const std::string chunked_head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
	// 102400 bytes in one header line go past the limit on the header's total length, so the
	// response is given up although its form is right.
	const std::string big_header = "HTTP/1.1 200 OK\r\nX-Big: " + std::string(100 * 1024, 'a') + "\r\n\r\n";
	const struct {
		const char *name;
		// A chunk's size line may take 32 bytes with its line end: 29 zeros, the 5 and CR LF make
		// exactly 32 and are read as 5, while 31 zeros and CR LF make 33 and are refused.
		std::string bytes;
		// A header that is refused leaves 0 here and no headers, even if its status line was good,
		// as with a negative Content-Length. A fault found later in the body keeps the code and
		// headers already read.
		int code;
		// Lines are trimmed at the end only: "X-A:  b " comes out as "X-A:  b", with both inner
		// spaces. The status line is not among them.
		std::vector<std::string> headers;
		// What was handed out before the end. A Content-Length body cut short keeps its bytes, so
		// 5 of 10 give "hello"; a chunk counts only once its CR LF has been checked, so "abcXY"
		// gives nothing. With neither a length nor chunks no body is read.
		std::string body;
		// True when chunked is the last coding, in any case of letters: "gzip, chunked" counts and
		// "chunked, gzip" does not. Only the chunks are taken apart; the gzip layer is left to the
		// caller.
		bool chunked;
		// STATUS_CONNECTED means that the response is over and another request may follow. A close
		// inside the trailer gives STATUS_DISCONNECTED and no error, because the zero-size chunk
		// had already completed the body.
		HTTPClient::Status status;
		const char *report; // the one report expected, or null for none
		// Whether the peer hangs up after its last byte. With false, running out of bytes looks
		// like a server that is still to send more.
		bool closed_at_end;
	} rows[] = {
		{ "Content-Length body", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-A:  b \r\n\r\nhello", 200, { "Content-Length: 5", "X-A:  b" }, "hello", false, HTTPClient::STATUS_CONNECTED, nullptr, false },
		{ "LF-only header", "HTTP/1.1 201 Created\nContent-Length: 2\n\nhi", 201, { "Content-Length: 2" }, "hi", false, HTTPClient::STATUS_CONNECTED, nullptr, false },
		{ "no status line", "Content-Length: 0\r\n\r\n", 0, {}, "", false, HTTPClient::STATUS_CONNECTION_ERROR, "HTTP response header not understood", false },
		{ "status line without a code", "HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 0, {}, "", false, HTTPClient::STATUS_CONNECTION_ERROR, "HTTP response header not understood", false },
		{ "status line with an empty code", "HTTP/1.1 \r\n\r\n", 0, {}, "", false, HTTPClient::STATUS_CONNECTION_ERROR, "HTTP response header not understood", false },
		{ "two-digit code", "HTTP/1.1 20 OK\r\n\r\n", 0, {}, "", false, HTTPClient::STATUS_CONNECTION_ERROR, "HTTP response header not understood", false },
		{ "code not in digits", "HTTP/1.1 2x0 OK\r\n\r\n", 0, {}, "", false, HTTPClient::STATUS_CONNECTION_ERROR, "HTTP response header not understood", false },
		{ "code without a reason", "HTTP/1.1 204\r\n\r\n", 204, {}, "", false, HTTPClient::STATUS_CONNECTED, nullptr, false },
		{ "empty first line", "\r\nHTTP/1.1 200 OK\r\n\r\n", 0, {}, "", false, HTTPClient::STATUS_CONNECTION_ERROR, "HTTP response header not understood", false },
		{ "no length, no chunks", "HTTP/1.0 302 Found\r\nLocation: /x\r\n\r\nunread", 302, { "Location: /x" }, "", false, HTTPClient::STATUS_CONNECTED, nullptr, false },
		{ "chunked", chunked_head + "4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n", 200, { "Transfer-Encoding: chunked" }, "Wikipedia", true, HTTPClient::STATUS_CONNECTED, nullptr, false },
		{ "Chunked in capitals", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 200, { "Transfer-Encoding: Chunked" }, "abc", true, HTTPClient::STATUS_CONNECTED, nullptr, false },
		{ "chunked as the last coding", "HTTP/1.1 200 OK\r\ntransfer-encoding: gzip, chunked\r\n\r\n1\r\nz\r\n0\r\n\r\n", 200, { "transfer-encoding: gzip, chunked" }, "z", true, HTTPClient::STATUS_CONNECTED, nullptr, false },
		{ "chunked not last", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", 200, { "Transfer-Encoding: chunked, gzip" }, "", false, HTTPClient::STATUS_CONNECTED, nullptr, false },
		{ "Content-Length: -5", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", 0, {}, "", false, HTTPClient::STATUS_CONNECTION_ERROR, "HTTP response header not understood", false },
		{ "Content-Length: 1,000", "HTTP/1.1 200 OK\r\nContent-Length: 1,000\r\n\r\n", 0, {}, "", false, HTTPClient::STATUS_CONNECTION_ERROR, "HTTP response header not understood", false },
		{ "Content-Length too large", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", 0, {}, "", false, HTTPClient::STATUS_CONNECTION_ERROR, "HTTP response header not understood", false },
		{ "equal duplicate lengths", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\ncontent-length: 3\r\n\r\nabc", 200, { "Content-Length: 3", "content-length: 3" }, "abc", false, HTTPClient::STATUS_CONNECTED, nullptr, false },
		{ "different duplicate lengths", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 0, {}, "", false, HTTPClient::STATUS_CONNECTION_ERROR, "HTTP response header not understood", false },
		{ "100 KB header", big_header, 0, {}, "", false, HTTPClient::STATUS_CONNECTION_ERROR, "HTTP response header too long", false },
		{ "32-byte size line", chunked_head + std::string(29, '0') + "5\r\nabcde\r\n0\r\n\r\n", 200, { "Transfer-Encoding: chunked" }, "abcde", true, HTTPClient::STATUS_CONNECTED, nullptr, false },
		{ "33-byte size line", chunked_head + std::string(31, '0') + "\r\n", 200, { "Transfer-Encoding: chunked" }, "", true, HTTPClient::STATUS_CONNECTION_ERROR, "HTTP Invalid chunk hex len", false },
		{ "chunk extension", chunked_head + "5;x=y\r\nabcde\r\n", 200, { "Transfer-Encoding: chunked" }, "", true, HTTPClient::STATUS_CONNECTION_ERROR, "HTTP Chunk len not in hex!!", false },
		{ "chunk of 2 GiB", chunked_head + "80000000\r\n", 200, { "Transfer-Encoding: chunked" }, "", true, HTTPClient::STATUS_CONNECTION_ERROR, "HTTP Chunk too big: more than 2147483647 bytes", false },
		{ "chunk of the largest body accepted, then the close", chunked_head + "7FFFFFFF\r\nabc", 200, { "Transfer-Encoding: chunked" }, "", true, HTTPClient::STATUS_CONNECTION_ERROR, nullptr, true },
		{ "chunk of 16 MiB + 1 accepted, then the close", chunked_head + "1000001\r\nabc", 200, { "Transfer-Encoding: chunked" }, "", true, HTTPClient::STATUS_CONNECTION_ERROR, nullptr, true },
		{ "chunk of 16 MiB accepted, then the close", chunked_head + "1000000\r\nabc", 200, { "Transfer-Encoding: chunked" }, "", true, HTTPClient::STATUS_CONNECTION_ERROR, nullptr, true },
		{ "close between chunks", chunked_head + "3\r\nabc\r\n", 200, { "Transfer-Encoding: chunked" }, "abc", true, HTTPClient::STATUS_CONNECTION_ERROR, nullptr, true },
		{ "bad chunk terminator", chunked_head + "3\r\nabcXY", 200, { "Transfer-Encoding: chunked" }, "", true, HTTPClient::STATUS_CONNECTION_ERROR, "HTTP Invalid chunk terminator (not \\r\\n)", false },
		{ "close inside a Content-Length body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", 200, { "Content-Length: 10" }, "hello", false, HTTPClient::STATUS_CONNECTION_ERROR, nullptr, true },
		{ "close right after a whole Content-Length body", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, { "Content-Length: 5" }, "hello", false, HTTPClient::STATUS_CONNECTED, nullptr, true },
		{ "close inside the trailer", chunked_head + "1\r\na\r\n0\r\nX-T: 1\r\n", 200, { "Transfer-Encoding: chunked" }, "a", true, HTTPClient::STATUS_DISCONNECTED, nullptr, true },
	};
	for (int mode = 0; mode < 2; mode++) {
		for (const auto &row : rows) {
			SCOPED_TRACE(std::string(row.name) + (mode ? ", a byte at a time" : ", all at once"));
			ScriptedClient c;
			c.peer->incoming = row.bytes;
			c.peer->closed_at_end = row.closed_at_end;
			// One byte at a time puts a break at every place, for example between CR and LF or
			// inside a chunk's size, so the parser has to carry its state from one poll to the
			// next. Both modes must give the same result.
			c.peer->step = mode ? 1 : 0;
			c.peer->gaps = mode == 1;
			ReportCapture capture;
			Response r = fetch(c.client.ptr());
			EXPECT_EQ(r.code, row.code);
			EXPECT_EQ(r.headers, row.headers);
			EXPECT_EQ(r.body, row.body);
			EXPECT_EQ(r.chunked, row.chunked);
			EXPECT_EQ(r.status, row.status);
			// The whole list is compared, so a fault has to be reported exactly once and a row
			// without a report must stay silent.
			EXPECT_EQ(capture.texts(), row.report ? std::vector<std::string>({ row.report }) : std::vector<std::string>());
		}
	}
}

// Two responses stand back to back in one stream. After the zero-size chunk the client must read
// the trailer up to its empty line and not a byte further: stopping early would make "X-Checksum:
// 1" the next status line, and reading on would eat into "HTTP/1.1 404".
TEST(HTTPClient, AChunkedResponseWithATrailerLeavesTheNextResponseWhole) {
	for (int mode = 0; mode < 2; mode++) {
		SCOPED_TRACE(mode ? "a byte at a time" : "all at once");
		ScriptedClient c;
		c.peer->incoming = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
		                   "4\r\nWiki\r\n5\r\npedia\r\n0\r\nX-Checksum: 1\r\nX-Other: 2\r\n\r\n"
		                   "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnot";
		c.peer->closed_at_end = false;
		c.peer->step = mode;
		c.peer->gaps = mode == 1;
		Response first = fetch(c.client.ptr());
		EXPECT_EQ(first.code, 200);
		EXPECT_EQ(first.body, "Wikipedia");
		EXPECT_EQ(first.status, HTTPClient::STATUS_CONNECTED);
		// The bytes of this response were already waiting behind the first, so it comes out whole
		// only if the first fetch left them in the stream.
		Response second = fetch(c.client.ptr());
		EXPECT_EQ(second.code, 404);
		EXPECT_EQ(second.headers, std::vector<std::string>({ "Content-Length: 3" }));
		EXPECT_EQ(second.body, "not");
		EXPECT_EQ(second.status, HTTPClient::STATUS_CONNECTED);
		// Both requests went out on the same connection.
		EXPECT_EQ(c.peer->sent, "GET / HTTP/1.1\r\nHost: h:80\r\n\r\nGET / HTTP/1.1\r\nHost: h:80\r\n\r\n");
	}
}

TEST(HTTPClient, HeadersAreHandedOutOnce) {
	ScriptedClient c;
	// The lines cover a repeated name, a value with no space before it and one after it, and a
	// line without a colon.
	c.peer->incoming = "HTTP/1.1 200 OK\r\nA: 1\r\nB:2 \r\nNoColon\r\nA: 3\r\n\r\n";
	c.peer->closed_at_end = false;
	ASSERT_EQ(c.client->request(HTTPClient::METHOD_GET, "/", Vector<String>()), OK);
	// The whole header is available at once, so one poll is enough to reach the response.
	EXPECT_EQ(c.client->poll(), OK);
	EXPECT_TRUE(c.client->has_response());
	Variant::CallError ce;
	// Goes through call because the bound versions return a Variant, whereas the C++
	// get_response_headers fills a list passed in by the caller.
	Variant dict = c.client->call("get_response_headers_as_dictionary", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	Dictionary d = dict;
	// Four lines give two keys: the later A replaces the first, and the line without a colon is
	// left out. The values lose the spaces around them.
	EXPECT_EQ(d.size(), 2);
	EXPECT_EQ(str(d["A"]), "3");
	EXPECT_EQ(str(d["B"]), "2");
	EXPECT_FALSE(c.client->has_response());
	List<String> again;
	// With the headers gone, the C++ call gives an error while the bound one below gives an empty
	// array.
	EXPECT_EQ(c.client->get_response_headers(&again), ERR_INVALID_PARAMETER);
	Variant arr = c.client->call("get_response_headers", nullptr, 0, ce);
	EXPECT_EQ(DVector<String>(arr).size(), 0);
}

TEST(HTTPClient, ReadChunkSizeBoundsTheContentLengthPieces) {
	ScriptedClient c;
	c.peer->incoming = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'x');
	ReportCapture capture;
	c.client->set_read_chunk_size(300);
	// The two refused sizes lie one outside each limit, 256 and 1<<24 = 16777216. They leave the
	// 300 set before them in force.
	c.client->set_read_chunk_size(255);
	c.client->set_read_chunk_size(16777217);
	EXPECT_EQ(capture.texts(), std::vector<std::string>(2, "Condition ' p_size<256 || p_size>(1<<24) ' is true."));
	ASSERT_EQ(c.client->request(HTTPClient::METHOD_GET, "/", Vector<String>()), OK);
	c.client->poll();
	ASSERT_EQ(c.client->get_status(), HTTPClient::STATUS_BODY);
	EXPECT_EQ(c.client->get_response_body_length(), 1000);
	std::vector<int> sizes;
	while (c.client->get_status() == HTTPClient::STATUS_BODY)
		sizes.push_back(c.client->read_response_body_chunk().size());
	// Three pieces of 300 take 900 of the 1000 bytes and the last piece has the remaining 100. The
	// status leaves STATUS_BODY with that piece, so no empty one follows.
	EXPECT_EQ(sizes, std::vector<int>({ 300, 300, 300, 100 }));
	c.client->set_read_chunk_size(256);
	// Both limits themselves are accepted, so no third report is added.
	c.client->set_read_chunk_size(16777216);
	EXPECT_EQ(capture.count(), 2u);
}

// Walks a client through its states and checks what poll, request and reading the body answer in
// each, first without a connection and then over a scripted one.
TEST(HTTPClient, PollAndReadByStatus) {
	Ref<HTTPClient> client;
	client.instance();
	EXPECT_EQ(client->get_status(), HTTPClient::STATUS_DISCONNECTED);
	// Polling an unconnected client gives an error but is not reported, as the capture below
	// starts afterwards; reading a body in that state is reported.
	EXPECT_EQ(client->poll(), ERR_UNCONFIGURED);
	ReportCapture capture;
	EXPECT_EQ(client->read_response_body_chunk().size(), 0);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' status !=STATUS_BODY ' is true. returned: ByteArray()" }));
	EXPECT_EQ(client->send_body_text("x"), OK);
	EXPECT_EQ(client->send_body_data(ByteArray()), OK);

	ScriptedClient c;
	EXPECT_EQ(c.client->poll(), OK); // connected: nothing to do
	c.peer->incoming = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n";
	// The header announces 4 bytes that are not sent. With the peer kept open, the client has to
	// see this as a body still on its way.
	c.peer->closed_at_end = false;
	ASSERT_EQ(c.client->request(HTTPClient::METHOD_GET, "/", Vector<String>()), OK);
	EXPECT_EQ(c.client->poll(), OK);
	EXPECT_EQ(c.client->get_status(), HTTPClient::STATUS_BODY);
	// During the body poll has nothing to do; the bytes are fetched by read_response_body_chunk
	// alone.
	EXPECT_EQ(c.client->poll(), OK);
	// A request while the body is being read is refused.
	EXPECT_EQ(c.client->request(HTTPClient::METHOD_GET, "/", Vector<String>()), ERR_INVALID_PARAMETER);
	// Nothing has come yet: an empty piece, still in the body.
	EXPECT_EQ(c.client->read_response_body_chunk().size(), 0);
	EXPECT_EQ(c.client->get_status(), HTTPClient::STATUS_BODY);
}

TEST(HTTPClient, QueryStringFromDict) {
	Ref<HTTPClient> client;
	client.instance();
	EXPECT_EQ(str(client->query_string_from_dict(Dictionary())), "");
	Dictionary one;
	one["a b"] = String::utf8("\xC3\xA9&");
	// Keys and values are escaped byte by byte in UTF-8: the space becomes %20, the two bytes of é
	// become %C3%A9, and & becomes %26, as a bare & would begin a new pair.
	EXPECT_EQ(str(client->query_string_from_dict(one)), "a%20b=%C3%A9%26");
	Dictionary two;
	two["x"] = 1;
	two["y"] = true;
	// Values that are not text are turned into it first, so true is sent as "True".
	EXPECT_EQ(str(client->query_string_from_dict(two)), "x=1&y=True");
	// A key that does not equal itself keeps its value.
	Dictionary nan_key;
	nan_key[Variant(NAN)] = 4;
	// NaN compares unequal to itself, so fetching the value by looking for an equal key would miss
	// the 4.
	EXPECT_EQ(str(client->query_string_from_dict(nan_key)), "nan=4");
}

// Name lookup runs as a state of its own that poll moves along. One name leads to an address that
// refuses the connection, the other to no address at all, and each has its own final status.
TEST(HTTPClient, ResolvingThroughTheQueryTable) {
	FakeResolverScope resolver;
	RefusedPort refused;
	resolver->add("refuser.test", "127.0.0.1");
	Ref<HTTPClient> client;
	client.instance();

	// A known name connects to the address it resolves to (here, one that refuses).
	ASSERT_EQ(client->connect("http://refuser.test", refused.port), OK);
	// connect returned OK although nothing has been looked up yet; later failures show only
	// through poll and the status.
	EXPECT_EQ(client->get_status(), HTTPClient::STATUS_RESOLVING);
	// The deadline turns a client stuck in one state into a failed check instead of a hanging
	// test.
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	// Both states are waited for, since the name is resolved first and the refusal comes while
	// connecting.
	while (client->get_status() == HTTPClient::STATUS_RESOLVING || client->get_status() == HTTPClient::STATUS_CONNECTING) {
		client->poll();
		if (std::chrono::steady_clock::now() > deadline)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CANT_CONNECT);
	// The failed state stays, and polling it keeps returning the error.
	EXPECT_EQ(client->poll(), ERR_CANT_CONNECT);

	// An unknown name cannot be resolved.
	ASSERT_EQ(client->connect("nowhere.test", 80), OK);
	// The same client was connected again without close, so a failed attempt does not block the
	// next one. An unknown name does not get as far as connecting, so waiting for the lookup is
	// enough.
	deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (client->get_status() == HTTPClient::STATUS_RESOLVING && std::chrono::steady_clock::now() < deadline) {
		client->poll();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CANT_RESOLVE);
	EXPECT_EQ(client->poll(), ERR_CANT_RESOLVE);
	client->close();
}

TEST(HTTPClient, ResolverSlotsExhaustedGiveERR_BUG) {
	FakeResolverScope resolver;
	resolver->add("slot.test", "10.0.0.1");
	std::vector<IP::ResolverID> ids;
	// Takes every query slot, so that the client's own lookup cannot get one. A slot stays taken
	// until it is erased by its id, even after the name has been resolved.
	for (int i = 0; i < IP::RESOLVER_MAX_QUERIES; i++) {
		IP::ResolverID id = resolver->resolve_hostname_queue_item("slot.test");
		ASSERT_NE(id, IP::RESOLVER_INVALID_ID);
		ids.push_back(id);
	}
	Ref<HTTPClient> client;
	client.instance();
	{
		ReportCapture capture;
		// connect does not pass on that no slot was free: it returns OK and goes to
		// STATUS_RESOLVING with an invalid id, which the next poll finds.
		EXPECT_EQ(client->connect("full.test", 80), OK);
		EXPECT_EQ(client->get_status(), HTTPClient::STATUS_RESOLVING);
		// Drops whatever connect reported, so that the count below covers the two polls alone.
		capture.clear();
		EXPECT_EQ(client->poll(), ERR_BUG);
		// The error does not change the state, so a second poll answers the same; only close leads
		// out of it.
		EXPECT_EQ(client->poll(), ERR_BUG);
		EXPECT_EQ(capture.texts(), std::vector<std::string>(2, "Condition ' resolving==IP::RESOLVER_INVALID_ID ' is true. returned: ERR_BUG"));
		client->close();
		EXPECT_EQ(client->poll(), ERR_UNCONFIGURED);
	}
	// Gives the slots back, as otherwise the resolver would stay full.
	for (IP::ResolverID id : ids)
		resolver->erase_resolve_item(id);
}

TEST(HTTPClient, HttpsPrefixAsksForTLS) {
	// No TLS implementation in the core alone: the handshake step fails.
	PythonPeer peer("tcp_silent 4 5");
	// The port stays at 0 or below if the peer did not start, and going on would only give
	// misleading failures.
	ASSERT_GT(peer.port, 0);
	Ref<HTTPClient> client;
	client.instance();
	ReportCapture capture;
	// The prefix is cut from the host and switches TLS on, so the part after it is treated as a
	// plain address and needs no lookup.
	ASSERT_EQ(client->connect("https://127.0.0.1", peer.port), OK);
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	Error err = OK;
	while (client->get_status() == HTTPClient::STATUS_CONNECTING && std::chrono::steady_clock::now() < deadline) {
		// Connecting over TCP succeeds and the handshake after it fails; err keeps the answer of
		// the poll that left STATUS_CONNECTING.
		err = client->poll();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_EQ(client->get_status(), HTTPClient::STATUS_SSL_HANDSHAKE_ERROR);
	EXPECT_EQ(err, ERR_UNAVAILABLE);
	// In this state poll answers OK, so the failure has to be read from get_status.
	EXPECT_EQ(client->poll(), OK);
	client->close();

	// "http://" leaves the connection plain.
	PythonPeer plain("tcp_silent 4 5");
	ASSERT_EQ(client->connect("http://127.0.0.1", plain.port), OK);
	deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (client->get_status() == HTTPClient::STATUS_CONNECTING && std::chrono::steady_clock::now() < deadline) {
		client->poll();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	// Without TLS the client is ready once the TCP connection stands, although the server has not
	// sent a byte.
	EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);
	client->close();
}

namespace {

/* One run of tests/core/io/http_peer.py (Python's http.server on loopback). */
class HTTPPeer {
	// The server process lives as long as this object. It is started before the constructor's body
	// runs, which then reads its first line of output, the port.
	PeerProcess process{ { "python3", net_source_dir() + "/tests/core/io/http_peer.py" } };

public:
	// Stays 0 if the server gave no line, and atoi gives 0 for a line without a number, so the
	// tests check for a port above 0 before connecting.
	int port = 0;
	HTTPPeer() {
		std::string line;
		if (process.read_line(line))
			port = atoi(line.c_str());
	}
};

// Polls until the status is no longer p_status, or gives false after 5 seconds. True says only
// that the state was left, not where it went, so callers check the new status where it matters.
bool wait_while(HTTPClient *p_client, HTTPClient::Status p_status) {
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (p_client->get_status() == p_status) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		p_client->poll();
		std::this_thread::sleep_for(std::chrono::microseconds(200));
	}
	return true;
}

// Does what fetch does, but over a real socket: the method, url and body are free, and the waits
// are bounded by time because bytes arrive when the server sends them. Its checks are EXPECTs, so
// a partly filled Response still comes back to be compared.
Response exchange(HTTPClient *p_client, HTTPClient::Method p_method, const char *p_url, const String &p_body = String()) {
	Response out;
	EXPECT_EQ(p_client->request(p_method, p_url, Vector<String>(), p_body), OK);
	EXPECT_TRUE(wait_while(p_client, HTTPClient::STATUS_REQUESTING));
	out.code = p_client->get_response_code();
	out.chunked = p_client->is_response_chunked();
	List<String> headers;
	p_client->get_response_headers(&headers);
	for (const List<String>::Element *E = headers.front(); E; E = E->next())
		out.headers.push_back(str(E->get()));
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	// Without blocking mode a read returns an empty piece when nothing has arrived, which adds
	// nothing to the body, and the loop asks again.
	while (p_client->get_status() == HTTPClient::STATUS_BODY && std::chrono::steady_clock::now() < deadline)
		out.body += bytes_str(p_client->read_response_body_chunk());
	out.status = p_client->get_status();
	return out;
}

/* r_client made in blocking mode, connected to the peer on p_port, with a GET
 * of "/" sent; with p_at_body also polled once, into the body. */
void blocking_get(Ref<HTTPClient> &r_client, int p_port, bool p_at_body) {
	r_client.instance();
	r_client->set_blocking_mode(true);
	// A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
	// stop as well.
	ASSERT_EQ(r_client->connect("127.0.0.1", p_port), OK);
	ASSERT_TRUE(wait_while(r_client.ptr(), HTTPClient::STATUS_CONNECTING));
	ASSERT_EQ(r_client->request(HTTPClient::METHOD_GET, "/", Vector<String>()), OK);
	if (p_at_body) {
		// In blocking mode one poll waits for the whole header, so the client must be in the body
		// right afterwards.
		ASSERT_EQ(r_client->poll(), OK);
		ASSERT_EQ(r_client->get_status(), HTTPClient::STATUS_BODY);
	}
}

} // namespace

// Runs the same requests for a literal address and for a name, polling and blocking. They follow
// one another on one connection, so a response read too far or not far enough spoils the one after
// it.
TEST(HTTPClient, AgainstPythonHttpServer) {
	HTTPPeer peer;
	ASSERT_GT(peer.port, 0);
	for (const char *host : { "127.0.0.1", "localhost" }) {
		for (bool blocking : { false, true }) {
			SCOPED_TRACE(std::string(host) + (blocking ? ", blocking" : ", polling"));
			Ref<HTTPClient> client;
			client.instance();
			client->set_blocking_mode(blocking);
			// TYPE_IPV4 keeps "localhost" from resolving to ::1, since the server is reached at
			// 127.0.0.1.
			ASSERT_EQ(client->connect(host, peer.port, false, true, IP_Address::TYPE_IPV4), OK);
			// A literal address skips this state, and the wait then returns true at once.
			ASSERT_TRUE(wait_while(client.ptr(), HTTPClient::STATUS_RESOLVING));
			ASSERT_TRUE(wait_while(client.ptr(), HTTPClient::STATUS_CONNECTING));
			ASSERT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);

			// The requests share the one kept-alive connection.
			Response hello = exchange(client.ptr(), HTTPClient::METHOD_GET, "/hello");
			EXPECT_EQ(hello.code, 200);
			EXPECT_EQ(hello.body, "hello");
			EXPECT_EQ(hello.status, HTTPClient::STATUS_CONNECTED);

			// The header of a HEAD announces the body a GET would have; none comes.
			Response head = exchange(client.ptr(), HTTPClient::METHOD_HEAD, "/hello");
			EXPECT_EQ(head.code, 200);
			EXPECT_EQ(client->get_response_body_length(), 5);
			EXPECT_EQ(head.body, "");
			// The length of 5 is known but must not be waited for: the client would sit in
			// STATUS_BODY or take the first 5 bytes of the next response as this one's body.
			EXPECT_EQ(head.status, HTTPClient::STATUS_CONNECTED);

			// So does the header of a 304.
			Response not_modified = exchange(client.ptr(), HTTPClient::METHOD_GET, "/not_modified");
			EXPECT_EQ(not_modified.code, 304);
			EXPECT_EQ(client->get_response_body_length(), 5);
			EXPECT_EQ(not_modified.body, "");
			EXPECT_EQ(not_modified.status, HTTPClient::STATUS_CONNECTED);

			Response chunked = exchange(client.ptr(), HTTPClient::METHOD_GET, "/chunked");
			EXPECT_EQ(chunked.code, 200);
			EXPECT_TRUE(chunked.chunked);
			EXPECT_EQ(chunked.body, "Wikipedia");
			EXPECT_EQ(chunked.status, HTTPClient::STATUS_CONNECTED);

			String body = String::utf8("gr\xC3\xBC\xC3\x9F dich \xE2\x82\xAC");
			Response echo = exchange(client.ptr(), HTTPClient::METHOD_POST, "/echo", body);
			EXPECT_EQ(echo.code, 201);
			EXPECT_EQ(echo.body, "gr\xC3\xBC\xC3\x9F dich \xE2\x82\xAC");
			// The server counted 15 bytes for 11 characters: ü and ß take two each, the euro sign
			// three, and the other eight one each.
			EXPECT_NE(std::find(echo.headers.begin(), echo.headers.end(), "X-Seen-Length: 15"), echo.headers.end());
			// The Host header carries the host as given to connect, so "localhost" is sent and not
			// the address it resolved to.
			EXPECT_NE(std::find(echo.headers.begin(), echo.headers.end(), "X-Seen-Host: " + std::string(host) + ":" + std::to_string(peer.port)), echo.headers.end());

			Response missing = exchange(client.ptr(), HTTPClient::METHOD_GET, "/missing");
			EXPECT_EQ(missing.code, 404);
			// An error code from the server is still a complete response and leaves the connection
			// ready.
			EXPECT_EQ(missing.status, HTTPClient::STATUS_CONNECTED);
			client->close();
		}
	}
	// Ask the server to stop.
	Ref<HTTPClient> client;
	client.instance();
	ASSERT_EQ(client->connect("127.0.0.1", peer.port), OK);
	ASSERT_TRUE(wait_while(client.ptr(), HTTPClient::STATUS_CONNECTING));
	Response quit = exchange(client.ptr(), HTTPClient::METHOD_GET, "/quit");
	EXPECT_EQ(quit.code, 200);
}

/* Replies that break off or lack their code, from a real socket: a status line
 * without a code is refused, and a body cut short by the server's close ends
 * as an error, never as a whole reply, and keeps the bytes that came, with
 * or without blocking mode. */
TEST(HTTPClient, MalformedAndCutRepliesFromALoopbackServer) {
	HTTPPeer peer;
	ASSERT_GT(peer.port, 0);
	// A missing code is refused with a report. A body cut by the close gives no report, so the
	// status is the one sign that "hello" is not the whole body.
	const struct {
		const char *path;
		bool blocking;
		int code;
		std::string body;
		std::vector<std::string> reports;
	} rows[] = {
		{ "/no_code", false, 0, "", { "HTTP response header not understood" } },
		{ "/no_code", true, 0, "", { "HTTP response header not understood" } },
		{ "/short", false, 200, "hello", {} },
		{ "/short", true, 200, "hello", {} },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::string(row.path) + (row.blocking ? ", blocking" : ""));
		Ref<HTTPClient> client;
		client.instance();
		client->set_blocking_mode(row.blocking);
		ASSERT_EQ(client->connect("127.0.0.1", peer.port), OK);
		ASSERT_TRUE(wait_while(client.ptr(), HTTPClient::STATUS_CONNECTING));
		ReportCapture capture;
		Response r = exchange(client.ptr(), HTTPClient::METHOD_GET, row.path);
		EXPECT_EQ(r.code, row.code);
		EXPECT_EQ(r.body, row.body);
		EXPECT_EQ(r.status, HTTPClient::STATUS_CONNECTION_ERROR);
		EXPECT_EQ(capture.texts(), row.reports);
	}
	// Each client above ended in an error with its connection gone, so stopping the server takes a
	// new one.
	Ref<HTTPClient> client;
	client.instance();
	ASSERT_EQ(client->connect("127.0.0.1", peer.port), OK);
	ASSERT_TRUE(wait_while(client.ptr(), HTTPClient::STATUS_CONNECTING));
	EXPECT_EQ(exchange(client.ptr(), HTTPClient::METHOD_GET, "/quit").code, 200);
}

/* In blocking mode a server that drips its reply a byte at a time, each
 * byte well within the stream's limit, holds neither the header's poll nor a
 * chunk's read past that limit: the call fails, as a silent server's does. */
TEST(HTTPClient, BlockingCallsGiveUpAtTheStreamLimitHoweverTheReplyTrickles) {
	// In seconds, and meant for the whole call: a limit that began anew with every byte would not
	// be reached, as the bytes come 0.05 seconds apart.
	const double limit = 0.3;
	Globals settings;
	settings.set("network/limits/stream_timeout_seconds", limit);
	const std::string timed_out = "Method/Function Failed, returning: FAILED";
	const struct {
		const char *name;
		std::string head; // sent at once
		// The header row has 38 bytes before its body, which take about 1.9 seconds to arrive, so
		// only some 6 of them come within 0.3 seconds. The chunk needs 11 bytes up to its closing
		// CR LF, about 0.55 seconds.
		std::string dripped; // a byte every 50 ms
		bool header_whole; // the call measured is the body read
	} rows[] = {
		{ "the header", "", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false },
		{ "a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "0003\r\nabc\r\n0\r\n\r\n", true }, // each read within the limit
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		// The bytes go to the peer in hex, since CR LF and spaces would not survive as words of
		// its command.
		PythonPeer peer("tcp_trickle 4 0.05 " + hex_of(row.dripped) + (row.head.empty() ? "" : " " + hex_of(row.head)));
		ASSERT_GT(peer.port, 0);
		Ref<HTTPClient> client;
		// With a head sent at once, the helper also polls past it, so the clock below covers the
		// chunk alone. The other row leaves the header itself to be measured.
		ASSERT_NO_FATAL_FAILURE(blocking_get(client, peer.port, row.header_whole));

		ReportCapture capture;
		auto start = std::chrono::steady_clock::now();
		if (row.header_whole)
			EXPECT_EQ(bytes_str(client->read_response_body_chunk()), "");
		else
			EXPECT_EQ(client->poll(), ERR_CONNECTION_ERROR);
		double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		// The lower bound shows that the call did wait and did not fail on the first empty read;
		// the upper one shows that the drip did not prolong it.
		EXPECT_GE(waited, limit - 0.02);
		EXPECT_LT(waited, limit + 0.15);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ timed_out }));
		EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTION_ERROR);
		// After giving up the client drops the stream, so the rest of the reply cannot be mistaken
		// for the answer to a later request.
		EXPECT_TRUE(client->get_connection().is_null());
	}
}

/* A blocking poll and body read that give up, at the stream's limit or at
 * once on a quit request with no limit at all, fail as a silent server's
 * do; a body piece keeps the 10 of its 100 bytes that came, as it does
 * without blocking mode. */
TEST(HTTPClient, BlockingCallsEndOnAQuitRequestAndKeepWhatCame) {
	const std::string header = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
	const struct {
		const char *name;
		// The stream's limit in seconds, where 0 sets none; in those rows the quit request is what
		// ends the wait.
		double limit;
		double quit_after; // 0: no quit request
		bool blocking;
		std::string sent; // then nothing more
		bool header_whole; // the call measured is the body read
		// Seconds the measured call should take: the moment of the quit request, the limit, or 0
		// where it must not wait.
		double waited;
		std::string body;
		// Without blocking mode the same 10 bytes come back, but the client stays in STATUS_BODY
		// and may read on; giving up in blocking mode ends the connection.
		HTTPClient::Status status;
		std::vector<std::string> reports;
	} rows[] = {
		{ "the header, no limit, asked to quit", 0, 0.15, true, "", false, 0.15, "", HTTPClient::STATUS_CONNECTION_ERROR, { "Method/Function Failed, returning: FAILED" } },
		{ "a body, no limit, asked to quit", 0, 0.15, true, header + "0123456789", true, 0.15, "0123456789", HTTPClient::STATUS_CONNECTION_ERROR, { "Method/Function Failed, returning: FAILED" } },
		{ "a body, at the limit", 0.3, 0, true, header + "0123456789", true, 0.3, "0123456789", HTTPClient::STATUS_CONNECTION_ERROR, { "Method/Function Failed, returning: FAILED" } },
		{ "a body, without blocking mode", 0.3, 0, false, header + "0123456789", true, 0, "0123456789", HTTPClient::STATUS_BODY, {} },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		Globals settings;
		settings.set("network/limits/stream_timeout_seconds", row.limit);
		// With nothing to send, a peer that stays silent is used; otherwise the header and the 10
		// bytes are sent in one go.
		PythonPeer peer(row.sent.empty() ? "tcp_silent 4 5" : "tcp_trickle 4 0 " + hex_of(row.sent));
		ASSERT_GT(peer.port, 0);
		Ref<HTTPClient> client;
		ASSERT_NO_FATAL_FAILURE(blocking_get(client, peer.port, row.header_whole));
		if (row.header_whole) {
			// Every byte of the piece is there before the read begins.
			ASSERT_TRUE(wait_until([&] { return client->get_connection()->get_available_bytes() == 10; }));
		}
		// The mode is set only now because blocking_get always works in blocking mode to reach the
		// body. For the last row this turns it off before the measured read.
		client->set_blocking_mode(row.blocking);

		ReportCapture capture;
		auto start = std::chrono::steady_clock::now();
		// Made right after the clock starts, so its delay is counted from nearly the same moment.
		// It ends with the round, and the next row begins without a quit request standing.
		std::unique_ptr<QuitRequestScope> quit(row.quit_after > 0 ? new QuitRequestScope(row.quit_after) : nullptr);
		if (row.header_whole)
			EXPECT_EQ(bytes_str(client->read_response_body_chunk()), row.body);
		else
			EXPECT_EQ(client->poll(), ERR_CONNECTION_ERROR);
		double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		EXPECT_GE(waited, row.waited - 0.02);
		// For the row without blocking mode the lower bound holds by itself, being below zero, and
		// this one shows that the read came back without waiting for the missing 90 bytes.
		EXPECT_LT(waited, row.waited + 0.3);
		EXPECT_EQ(capture.texts(), row.reports);
		EXPECT_EQ(client->get_status(), row.status);
	}
}
