// HTTPRequest: URL parsing and the default header lines; a table of
// responses from Python's http.server on loopback, in the plain and the
// threaded mode (results, codes, headers, bodies, redirects, the body limit,
// download files, bad redirect targets, a server closing mid-body);
// credentials after a redirect to another server; the busy, cancel,
// leave-the-tree and handler cases; a stream lost under a body; the
// script face.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <fstream>
#include <sstream>

#include "core/os/os.h"
#include "tests/core/io/scripted_stream_peer.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/main/http_request_fixture.h"
#include "tests/support/fake_resolver.h"
#include "tests/support/report_capture.h"

namespace {

// Builds the line the node is expected to send when the caller gives no user agent. The VERSION_
// words stand inside the string literal, so the preprocessor leaves them as text; only the name of
// the running OS is filled in. The tests compare the whole line, so one changed character here
// fails them.
std::string user_agent() {
	return "User-Agent: TarvoEngine/VERSION_MAJOR.VERSION_MINOR.VERSION_STATUS.VERSION_REVISION (" + http_str(OS::get_singleton()->get_name()) + ")";
}

// Makes 20000 bytes where byte i is i % 251. As 251 is not a power of two, the pattern does not
// line up with blocks of 256 or 4096 bytes: byte 256 is 5, not 0, so a lost or repeated block
// shows. Zero bytes occur too, so the result must be handled by its size and not as a C string.
std::string big_body() {
	std::string out(20000, '\0');
	for (size_t i = 0; i < out.size(); i++)
		out[i] = (char)(i % 251);
	return out;
}

// Each line goes through c_str(), so a zero byte inside one would cut it short there; the bytes
// are read as UTF-8.
Vector<String> lines(const std::vector<std::string> &p_lines) {
	Vector<String> out;
	for (const std::string &l : p_lines)
		out.push_back(String::utf8(l.c_str()));
	return out;
}

// The same conversion as lines(), into the array type that a script call can pass inside a
// Variant.
StringArray string_array(const std::vector<std::string> &p_lines) {
	StringArray out;
	for (const std::string &l : p_lines)
		out.push_back(String::utf8(l.c_str()));
	return out;
}

// The way back from lines(), so that gtest can compare header lists with plain vectors of
// std::string and print them on a mismatch.
std::vector<std::string> narrow(const Vector<String> &p_lines) {
	std::vector<std::string> out;
	for (int i = 0; i < p_lines.size(); i++)
		out.push_back(http_str(p_lines[i]));
	return out;
}

// True for whatever stat can reach, a folder included. Any failure of stat counts as absent,
// whether the file or a folder on its path is missing.
bool file_exists(const std::string &p_path) {
	struct stat st;
	return stat(p_path.c_str(), &st) == 0;
}

// Reads in binary mode, so bytes come back unchanged. A file that cannot be opened gives an empty
// string and no error, so a caller that needs the file to exist must also check the size.
std::string read_file(const std::string &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

/* A TCP stream in memory that hands out its script and then, instead of
 * ending, goes quiet: reads give nothing and its status is no longer
 * connected. */
class DroppedStreamPeer : public StreamPeerTCP {
public:
	// The whole script. A test sets it before the stream is used; the bytes before pos have been
	// handed out already.
	std::string incoming;
	size_t pos = 0;
	// Collects what the client writes, in order, so a test can look at the request as sent.
	std::string sent;

	Error connect(const IP_Address &, uint16_t) override { return OK; }
	// The state follows from the read position: the stream counts as connected while script is
	// left and stops being so with the read that takes the last byte. No separate call drops it.
	bool is_connected() const override { return pos < incoming.size(); }
	Status get_status() const override { return pos < incoming.size() ? STATUS_CONNECTED : STATUS_NONE; }
	void disconnect() override {}
	IP_Address get_connected_host() const override { return IP_Address(); }
	uint16_t get_connected_port() const override { return 0; }
	void set_nodelay(bool) override {}
	// Takes everything at once and never fails, so sending the request cannot be what ends it.
	Error put_data(const uint8_t *p_data, int p_bytes) override {
		sent.append((const char *)p_data, (size_t)p_bytes);
		return OK;
	}
	Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override {
		r_sent = p_bytes;
		return put_data(p_data, p_bytes);
	}
	// Hands out at most what is left. With 5 bytes left and 8 asked for, the first call gives 5
	// and the next gives 0, both with OK. The end of the script is therefore no read error; only
	// the status tells that the stream is gone.
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
		size_t take = std::min((size_t)p_bytes, incoming.size() - pos);
		memcpy(p_buffer, incoming.data() + pos, take);
		pos += take;
		r_received = (int)take;
		return OK;
	}
	// Fails when fewer bytes are left than asked for, and the bytes it did copy are used up all
	// the same.
	Error get_data(uint8_t *p_buffer, int p_bytes) override {
		int got = 0;
		get_partial_data(p_buffer, p_bytes, got);
		return got == p_bytes ? OK : FAILED;
	}
	int get_available_bytes() const override { return (int)(incoming.size() - pos); }
};

/* While it lives, files of this process cannot grow past p_bytes (0: no
 * change); the signal for such a write is ignored, so the write fails. */
class FileSizeLimit {
	// The limits found on entry, put back by the destructor.
	rlimit saved = {};
	void (*saved_handler)(int) = nullptr;
	// True only once the lower limit is in force; the destructor touches nothing otherwise, as for
	// a p_bytes of 0.
	bool active = false;

public:
	explicit FileSizeLimit(rlim_t p_bytes) {
		if (p_bytes == 0 || getrlimit(RLIMIT_FSIZE, &saved) != 0)
			return;
		// Must come before the limit is lowered: the default action of SIGXFSZ ends the process,
		// while with the signal ignored the write returns an error that the node can report.
		saved_handler = signal(SIGXFSZ, SIG_IGN);
		rlimit limited = saved;
		// Only the soft limit is lowered. The hard limit stays, because a process without
		// privileges could not raise it again afterwards.
		limited.rlim_cur = p_bytes;
		active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
	}
	~FileSizeLimit() {
		if (!active)
			return;
		// The limit goes back up first and the signal's handler second, so there is no moment when
		// a write can pass the low limit with the default action in place.
		setrlimit(RLIMIT_FSIZE, &saved);
		signal(SIGXFSZ, saved_handler);
	}
};

// gtest builds a new fixture object for each test. Inside a test the rows of a table share one
// node, so each pass has to clear the recorded completions and cancel or finish its request before
// the next.
class HTTPRequestTest : public testing::Test {
protected:
	HTTPRequestHarness h;
};

} // namespace

// Checks the fields that _parse_url leaves on the node, for failures as well. A URL refused for
// its scheme or its characters leaves the whole URL as host, port 80 and no target; one refused
// for its port has host and target already split off.
TEST_F(HTTPRequestTest, UrlParsing) {
	const char *bad_scheme = "Method/Function Failed, returning: ERR_INVALID_PARAMETER";
	const char *bad_port = "Condition ' port<1 || port > 65535 ' is true. returned: ERR_INVALID_PARAMETER";
	const char *unsendable = "Condition ' !HTTPClient::fits_request_line(p_url) ' is true. returned: ERR_INVALID_PARAMETER";
	struct Row {
		const char *url;
		Error err;
		bool ssl;
		const char *host;
		int port;
		const char *target;
		// The one error report expected, or "" when there must be none.
		const char *report;
	};
	// The port must lie in 1 to 65535 and is read as a whole decimal number. 4294967376 is 2^32 +
	// 80, so a 32-bit sum that wrapped would accept it as port 80; the row expects 65536 instead,
	// a value just out of range. A colon after the first slash belongs to the path, as in /a:99/b,
	// and a leading zero does not change the number.
	const Row rows[] = {
		{ "http://example", OK, false, "example", 80, "/", "" },
		{ "https://h:8443/a/b?c=d", OK, true, "h", 8443, "/a/b?c=d", "" },
		{ "https://h", OK, true, "h", 443, "/", "" },
		{ "http://h/a:99/b", OK, false, "h", 80, "/a:99/b", "" },
		// A space or a control character anywhere: no request line carries it.
		{ "http://h/x y#f", ERR_INVALID_PARAMETER, false, "http://h/x y#f", 80, "", unsendable },
		{ "http://h/a\tb", ERR_INVALID_PARAMETER, false, "http://h/a\tb", 80, "", unsendable },
		{ "http://h/a\001b", ERR_INVALID_PARAMETER, false, "http://h/a\001b", 80, "", unsendable },
		{ "http://h/a\013b", ERR_INVALID_PARAMETER, false, "http://h/a\013b", 80, "", unsendable },
		{ "http://h/a\037b", ERR_INVALID_PARAMETER, false, "http://h/a\037b", 80, "", unsendable },
		{ "http://h/a\177b", ERR_INVALID_PARAMETER, false, "http://h/a\177b", 80, "", unsendable },
		{ "http://a b/", ERR_INVALID_PARAMETER, false, "http://a b/", 80, "", unsendable },
		{ "http://h\t/", ERR_INVALID_PARAMETER, false, "http://h\t/", 80, "", unsendable },
		{ "http://h:1/", OK, false, "h", 1, "/", "" },
		{ "http://h:65535", OK, false, "h", 65535, "/", "" },
		{ "http://h:0/", ERR_INVALID_PARAMETER, false, "h", 0, "/", bad_port },
		{ "http://h:65536/", ERR_INVALID_PARAMETER, false, "h", 65536, "/", bad_port },
		{ "http://h:x/", ERR_INVALID_PARAMETER, false, "h", 0, "/", bad_port },
		{ "http://h:080/", OK, false, "h", 80, "/", "" },
		// Text that is not a number names no port, whatever digits it holds.
		{ "http://h:80:90/", ERR_INVALID_PARAMETER, false, "h", 0, "/", bad_port },
		{ "http://h:1e3/", ERR_INVALID_PARAMETER, false, "h", 0, "/", bad_port },
		{ "http://h:+80/", ERR_INVALID_PARAMETER, false, "h", 0, "/", bad_port },
		{ "http://h:80abc/", ERR_INVALID_PARAMETER, false, "h", 0, "/", bad_port },
		{ "http://h:4294967376/", ERR_INVALID_PARAMETER, false, "h", 65536, "/", bad_port },
		{ "HTTP://h/", ERR_INVALID_PARAMETER, false, "HTTP://h/", 80, "", bad_scheme },
		{ "Https://h/", ERR_INVALID_PARAMETER, false, "Https://h/", 80, "", bad_scheme },
		{ "ftp://h/", ERR_INVALID_PARAMETER, false, "ftp://h/", 80, "", bad_scheme },
		{ "h/", ERR_INVALID_PARAMETER, false, "h/", 80, "", bad_scheme },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.url);
		ReportCapture capture;
		EXPECT_EQ(h.node->_parse_url(row.url), row.err);
		EXPECT_EQ(h.node->use_ssl, row.ssl);
		EXPECT_EQ(http_str(h.node->host), row.host);
		EXPECT_EQ(h.node->port, row.port);
		EXPECT_EQ(http_str(h.node->request_string), row.target);
		// Compared before request() runs below, because that call parses the URL again and could
		// report a second time.
		EXPECT_EQ(capture.texts(), row.report[0] ? std::vector<std::string>{ row.report } : std::vector<std::string>{});

		// Through request: the same error, nothing started, no signal.
		if (row.err != OK) {
			// A refused URL must leave the node idle. The frame that follows gives a wrongly
			// queued completion the chance to arrive, so the empty list means something.
			EXPECT_EQ(h.node->request(row.url), row.err);
			EXPECT_FALSE(h.node->requesting);
			h.frame();
			EXPECT_TRUE(h.listener->done.empty());
		}
	}
}

// The caller's lines go first and unchanged, then each default whose name the caller did not use.
// Names match without regard to case, but from the very start of the line up to the colon:
// "user-agent:x" replaces the default, while " User-Agent: spaced" and "X-Accept: no" do not.
TEST_F(HTTPRequestTest, DefaultHeaderLinesFollowTheCallers) {
	FakeResolverScope resolver; // the name never reaches the system
	const std::string ua = user_agent();
	struct Row {
		std::vector<std::string> custom;
		std::vector<std::string> sent;
	};
	const Row rows[] = {
		{ {}, { ua, "Accept: */*" } },
		{ { "User-Agent: mine" }, { "User-Agent: mine", "Accept: */*" } },
		{ { "user-agent:x" }, { "user-agent:x", "Accept: */*" } },
		{ { " User-Agent: spaced" }, { " User-Agent: spaced", ua, "Accept: */*" } },
		{ { "X-One: 1", "ACCEPT: text/html" }, { "X-One: 1", "ACCEPT: text/html", ua } },
		{ { "accept:a", "USER-AGENT: b" }, { "accept:a", "USER-AGENT: b" } },
		{ { "X-Accept: no" }, { "X-Accept: no", ua, "Accept: */*" } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.custom.size() ? row.custom[0] : "none");
		ASSERT_EQ(h.node->request("http://h/", lines(row.custom)), OK);
		// The list is read from the node right after request() returns; no response is needed for
		// it.
		EXPECT_EQ(narrow(h.node->headers), row.sent);
		// Without this the next row's request would get ERR_BUSY.
		h.node->cancel_request();
	}
}

namespace {

// Says where a row's body goes and which file size limit holds meanwhile. The values also become
// part of file names, as in "limitedp3" and "limitedp4", so they must stay distinct.
enum Download {
	NO_FILE,
	FILE_IN_TMP,
	FILE_IN_MISSING_FOLDER,
	FILE_OVER_SIZE_LIMIT, // writes past 5000 bytes fail
	FILE_JUST_OVER_SIZE_LIMIT, // writes past 19990 bytes fail: the last ones, as the file closes
};

struct ResponseRow {
	const char *name;
	const char *path;
	// The largest body accepted, in bytes; -1 sets no limit.
	int limit;
	// How many redirects may be followed: 0 follows none, -1 any number.
	int max_redirects;
	Download download;
	int result;
	// The code delivered with the completion. It is 0 when the outcome carries no response, as
	// when a redirect leads to a target that is refused.
	int code;
	// The body in the completion. It stays "" when the bytes went to a download file.
	std::string body;
	int downloaded; // get_downloaded_bytes afterwards, -1: not checked
	const char *location; // a "Location" header expected, "" for none
	const char *method_body = ""; // a request body to send, with POST when the path is /echo
};

} // namespace

// Every row on one node, one after another, in either mode.
TEST_F(HTTPRequestTest, ResponsesFromPythonHttpServer) {
	HTTPRequestPeer peer;
	// Ends the test at once when there is no server port, instead of letting each row fail by
	// itself.
	ASSERT_GT(peer.port, 0);
	TempFolder tmp;
	const std::string big = big_body();
	// In the row with limit 8, /chain/10 leads to /chain/9 and the eighth redirect to /chain/2,
	// whose answer names /chain/1: that 302 is delivered with its Location. An announced length of
	// 11 over a limit of 10 is refused with 0 bytes counted, while a chunked body announces no
	// total, so its 11 bytes are counted before the limit ends it. Of the redirect codes here only
	// 301 and 302 are followed; 303 and 307 arrive as the final response.
	const ResponseRow rows[] = {
		{ "length", "/len", -1, 8, NO_FILE, HTTPRequest::RESULT_SUCCESS, 200, "hello world", 11, "" },
		{ "chunked", "/chunked", -1, 8, NO_FILE, HTTPRequest::RESULT_SUCCESS, 200, "Wikipedia", 9, "" },
		{ "length 0", "/empty", -1, 8, NO_FILE, HTTPRequest::RESULT_SUCCESS, 200, "", 0, "" },
		{ "not found", "/missing", -1, 8, NO_FILE, HTTPRequest::RESULT_SUCCESS, 404, "no", 2, "" },
		{ "304 announcing a length", "/notmod", -1, 8, NO_FILE, HTTPRequest::RESULT_SUCCESS, 304, "", 0, "" },
		{ "301 then 302", "/r301", -1, 8, NO_FILE, HTTPRequest::RESULT_SUCCESS, 200, "hello world", 11, "" },
		{ "max_redirects 0", "/r301", -1, 0, NO_FILE, HTTPRequest::RESULT_REDIRECT_LIMIT_REACHED, 301, "", 0, "/r302" },
		{ "ten redirects, limit 8", "/chain/10", -1, 8, NO_FILE, HTTPRequest::RESULT_REDIRECT_LIMIT_REACHED, 302, "", 0, "/chain/1" },
		{ "ten redirects, unlimited", "/chain/10", -1, -1, NO_FILE, HTTPRequest::RESULT_SUCCESS, 200, "end", 3, "" },
		{ "303 is final", "/r303", -1, 8, NO_FILE, HTTPRequest::RESULT_SUCCESS, 303, "see", 3, "/len" },
		{ "307 is final", "/r307", -1, 8, NO_FILE, HTTPRequest::RESULT_SUCCESS, 307, "tmp", 3, "/len" },
		{ "301 without a location", "/nolocation", -1, 8, NO_FILE, HTTPRequest::RESULT_SUCCESS, 301, "none", 4, "" },
		{ "limit 10, announced 10", "/ten", 10, 8, NO_FILE, HTTPRequest::RESULT_SUCCESS, 200, "0123456789", 10, "" },
		{ "limit 10, announced 11", "/eleven", 10, 8, NO_FILE, HTTPRequest::RESULT_BODY_SIZE_LIMIT_EXCEEDED, 200, "", 0, "" },
		{ "limit 10, chunked 10", "/chunk10", 10, 8, NO_FILE, HTTPRequest::RESULT_SUCCESS, 200, "0123456789", 10, "" },
		{ "limit 10, chunked 11", "/chunk11", 10, 8, NO_FILE, HTTPRequest::RESULT_BODY_SIZE_LIMIT_EXCEEDED, 200, "", 11, "" },
		{ "download file", "/big", -1, 8, FILE_IN_TMP, HTTPRequest::RESULT_SUCCESS, 200, "", 20000, "" },
		{ "download of length 0", "/empty", -1, 8, FILE_IN_TMP, HTTPRequest::RESULT_SUCCESS, 200, "", 0, "" },
		{ "download into a missing folder", "/big", -1, 8, FILE_IN_MISSING_FOLDER, HTTPRequest::RESULT_DOWNLOAD_FILE_CANT_OPEN, 200, "", 0, "" },
		{ "download past the file size limit", "/big", -1, 8, FILE_OVER_SIZE_LIMIT, HTTPRequest::RESULT_DOWNLOAD_FILE_WRITE_ERROR, 200, "", -1, "" },
		{ "download whose last bytes pass the file size limit", "/big", -1, 8, FILE_JUST_OVER_SIZE_LIMIT, HTTPRequest::RESULT_DOWNLOAD_FILE_WRITE_ERROR, 200, "", 20000, "" },
		{ "redirect to a target without a scheme", "/badloc", -1, 8, NO_FILE, HTTPRequest::RESULT_CANT_CONNECT, 0, "", -1, "" },
		{ "redirect to a bad port", "/badport", -1, 8, NO_FILE, HTTPRequest::RESULT_CANT_CONNECT, 0, "", -1, "" },
		{ "redirect to a host with a space", "/badhost", -1, 8, NO_FILE, HTTPRequest::RESULT_CANT_CONNECT, 0, "", -1, "" },
		// Each form of Location, resolved against the request's URL.
		{ "redirect to a relative path", "/dir/rel", -1, 8, NO_FILE, HTTPRequest::RESULT_SUCCESS, 200, "hello world", 11, "" },
		{ "redirect to a path with dot segments", "/dir/dots", -1, 8, NO_FILE, HTTPRequest::RESULT_SUCCESS, 200, "hello world", 11, "" },
		{ "redirect to a scheme-relative URL", "/schemerel", -1, 8, NO_FILE, HTTPRequest::RESULT_SUCCESS, 200, "hello world", 11, "" },
		{ "redirect to a URL in capitals", "/caps", -1, 8, NO_FILE, HTTPRequest::RESULT_SUCCESS, 200, "hello world", 11, "" },
		{ "redirect to another scheme", "/ftp", -1, 8, NO_FILE, HTTPRequest::RESULT_CANT_CONNECT, 0, "", -1, "" },
		// The response that came is the outcome's, and in either mode the
		// 10 bytes that came before the close are counted.
		{ "closed mid-body", "/close", -1, 8, NO_FILE, HTTPRequest::RESULT_CONNECTION_ERROR, 200, "", 10, "" },
		{ "GET with a body", "/echo", -1, 8, NO_FILE, HTTPRequest::RESULT_SUCCESS, 200, "GET abc", 7, "", "abc" },
	};
	for (bool threads : { false, true }) {
		h.node->set_use_threads(threads);
		for (const ResponseRow &row : rows) {
			SCOPED_TRACE(std::string(row.name) + (threads ? ", threaded" : ", plain"));
			// The checks below expect exactly one completion, so those of the row before must go.
			h.listener->done.clear();
			std::string file;
			// The mode letter gives the plain and the threaded pass files of their own. A file
			// left by the first pass could otherwise satisfy the second.
			if (row.download == FILE_IN_TMP)
				file = tmp.at(std::string("dl") + (threads ? "t" : "p") + row.path);
			else if (row.download == FILE_IN_MISSING_FOLDER)
				file = tmp.at("missing/dl");
			else if (row.download == FILE_OVER_SIZE_LIMIT || row.download == FILE_JUST_OVER_SIZE_LIMIT)
				file = tmp.at(std::string("limited") + (threads ? "t" : "p") + std::to_string(row.download));
			// Turns "dlp/big" into "dlp_big", as no folder "dlp" exists. The loop starts behind
			// the folder's own path, whose slashes must stay.
			if (row.download == FILE_IN_TMP) // a flat name for the file
				for (size_t i = tmp.path.size() + 1; i < file.size(); i++)
					file[i] = file[i] == '/' ? '_' : file[i];
			// An empty name for rows without a file also undoes the name set by the row before.
			// This and the body limit have to be set before request(), since the node refuses both
			// while a request runs.
			h.node->set_download_file(String::utf8(file.c_str()));
			h.node->set_body_size_limit(row.limit);
			h.node->set_max_redirects(row.max_redirects);

			ReportCapture capture;
			// Lives to the end of the row, so the limit covers the whole transfer and the closing
			// of the file. It holds for the entire process, not just for the node's file.
			FileSizeLimit size_limit(row.download == FILE_OVER_SIZE_LIMIT ? 5000 : row.download == FILE_JUST_OVER_SIZE_LIMIT ? 19990
			                                                                                                                 : 0);
			// Every row is sent as a GET, the one with a body included; /echo answers with the
			// method and the body it saw, hence "GET abc".
			ASSERT_EQ(h.node->request(String::utf8(peer.url(row.path).c_str()), Vector<String>(), true, HTTPClient::METHOD_GET, row.method_body), OK);
			ASSERT_TRUE(h.run_until_done());
			ASSERT_EQ(h.listener->done.size(), 1u);
			// A reference into the listener's list, so nothing may add to or clear that list while
			// c is in use.
			const Completion &c = h.listener->done[0];
			EXPECT_EQ(c.result, row.result);
			EXPECT_EQ(c.code, row.code);
			EXPECT_EQ(c.body, row.body);
			EXPECT_TRUE(c.on_main);
			EXPECT_EQ(c.header("Location"), row.location);
			// An outcome without a response code must bring no headers either, though the
			// redirecting server did send some.
			if (row.code == 0) {
				EXPECT_TRUE(c.headers.empty());
			} else {
				EXPECT_NE(c.header("Server"), "");
			}
			// Rows with -1 are left out; for the write that fails past 5000 bytes, how much had
			// been counted by then is not pinned down.
			if (row.downloaded >= 0) {
				EXPECT_EQ(h.node->get_downloaded_bytes(), row.downloaded);
			}
			EXPECT_FALSE(h.node->requesting);
			EXPECT_EQ(h.node->get_http_client_status(), HTTPClient::STATUS_DISCONNECTED);
			if (row.download == FILE_IN_TMP) {
				if (row.path == std::string("/big")) {
					EXPECT_EQ(read_file(file), big);
				} else {
					EXPECT_FALSE(file_exists(file)); // a body of no bytes makes no file
				}
			}
			if (row.download == FILE_IN_MISSING_FOLDER) {
				EXPECT_FALSE(file_exists(file));
			}
			if (row.download == FILE_OVER_SIZE_LIMIT || row.download == FILE_JUST_OVER_SIZE_LIMIT) { // what was written stays
				// The size check matters because read_file() gives "" for a missing file, and an
				// empty string would pass the comparison with the start of the big body.
				std::string part = read_file(file);
				EXPECT_GT(part.size(), 0u);
				EXPECT_EQ(part, big.substr(0, part.size()));
			}
			// Only /eleven announces its length. The chunked row ends with the same result but has
			// no total that get_body_size() could be checked against.
			if (row.limit == 10 && row.result == HTTPRequest::RESULT_BODY_SIZE_LIMIT_EXCEEDED && std::string(row.path) == "/eleven") {
				EXPECT_EQ(h.node->get_body_size(), 11);
			}
		}
		h.node->set_download_file("");
	}
}

// The final server sends back the request lines it received as its body, so the test sees what
// arrived after the redirect. The same host on another port is another origin: there the
// credential lines must be gone, while the other custom lines and the defaults still arrive.
TEST_F(HTTPRequestTest, CredentialsStayWithTheirOrigin) {
	HTTPRequestPeer peer;
	ASSERT_GT(peer.port, 0);
	// The lower-case name checks that credentials are recognised without regard to case, and
	// X-Cookie-Note that a name merely containing "Cookie" is not taken for one.
	const std::vector<std::string> custom = { "Authorization: Basic dTpw", "X-Keep: 1", "proxy-authorization: Basic cDpx", "Cookie: id=7", "X-Cookie-Note: stays" };
	struct Row {
		const char *name;
		std::string path;
		bool credentials_kept;
	};
	const Row rows[] = {
		{ "same server, relative target", "/relcred", true },
		{ "another port", "/abscred/" + std::to_string(peer.other_port), false },
	};
	for (bool threads : { false, true }) {
		h.node->set_use_threads(threads);
		for (const Row &row : rows) {
			SCOPED_TRACE(std::string(row.name) + (threads ? ", threaded" : ", plain"));
			h.listener->done.clear();
			ASSERT_EQ(h.node->request(String::utf8(peer.url(row.path).c_str()), lines(custom)), OK);
			ASSERT_TRUE(h.run_until_done());
			const Completion &c = h.listener->done[0];
			ASSERT_EQ(c.result, HTTPRequest::RESULT_SUCCESS);
			ASSERT_EQ(c.code, 200);
			const std::string &seen = c.body;
			// The line end in the searched text pins the whole value, and the search heeds case,
			// so the proxy line cannot be mistaken for this one.
			EXPECT_EQ(seen.find("Authorization: Basic dTpw\n") != std::string::npos, row.credentials_kept) << seen;
			EXPECT_EQ(seen.find("proxy-authorization: Basic cDpx\n") != std::string::npos, row.credentials_kept) << seen;
			EXPECT_EQ(seen.find("Cookie: id=7\n") != std::string::npos, row.credentials_kept) << seen;
			EXPECT_NE(seen.find("X-Keep: 1\n"), std::string::npos) << seen;
			EXPECT_NE(seen.find("X-Cookie-Note: stays\n"), std::string::npos) << seen;
			EXPECT_NE(seen.find(user_agent().substr(0) + "\n"), std::string::npos) << seen;
			EXPECT_NE(seen.find("Accept: */*\n"), std::string::npos) << seen;
			int target = row.credentials_kept ? peer.port : peer.other_port;
			// The Host line has to name the server that was finally asked, so its port changes
			// along with the redirect.
			EXPECT_NE(seen.find("Host: 127.0.0.1:" + std::to_string(target) + "\n"), std::string::npos) << seen;
		}
	}
}

TEST_F(HTTPRequestTest, ConnectAndResolveFailures) {
	FakeResolverScope resolver;
	struct Row {
		const char *name;
		const char *url;
		bool threads;
		Error returned;
		// The result delivered, or -1 when request() itself refuses and no completion may come.
		int result;
	};
	const Row rows[] = {
		// A host no request could name is refused before any connection,
		// in either mode, with no signal.
		{ "a space in the host, plain", "http://a b/", false, ERR_INVALID_PARAMETER, -1 },
		{ "a space in the host, threaded", "http://a b/", true, ERR_INVALID_PARAMETER, -1 },
		{ "unknown name, plain", "http://nowhere/", false, OK, HTTPRequest::RESULT_CANT_RESOLVE },
		{ "unknown name, threaded", "http://nowhere/", true, OK, HTTPRequest::RESULT_CANT_RESOLVE },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		h.listener->done.clear();
		h.node->set_use_threads(row.threads);
		ReportCapture capture;
		EXPECT_EQ(h.node->request(row.url), row.returned);
		// A refusal is reported by the return value alone. One frame runs so that a completion
		// queued by mistake would be seen.
		if (row.result < 0) {
			h.frame();
			EXPECT_TRUE(h.listener->done.empty());
			EXPECT_FALSE(h.node->requesting);
			continue;
		}
		ASSERT_TRUE(h.run_until_done());
		EXPECT_EQ(h.listener->done[0].result, row.result);
		EXPECT_EQ(h.listener->done[0].code, 0);
		EXPECT_FALSE(h.node->requesting);
	}
}

// A second request must fail without touching the first, and the setters for threads, body limit
// and download file must leave the old values in place. The same body limit setter works again
// once the request is cancelled.
TEST_F(HTTPRequestTest, RefusedCallsAndSettersDuringARequest) {
	FakeResolverScope resolver;
	resolver->set_hold(false);
	{
		// Outside a tree.
		HTTPRequest *loose = memnew(HTTPRequest);
		ReportCapture capture;
		EXPECT_EQ(loose->request("http://h/"), ERR_UNCONFIGURED);
		EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Condition ' !is_inside_tree() ' is true. returned: ERR_UNCONFIGURED" });
		memdelete(loose);
	}
	// No frame runs after this, so the request is still under way for all the refusals below.
	ASSERT_EQ(h.node->request("http://h/first"), OK);
	{
		ReportCapture capture;
		EXPECT_EQ(h.node->request("http://h/second"), ERR_BUSY);
		EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Method/Function Failed, returning: ERR_BUSY" });
		EXPECT_EQ(http_str(h.node->request_string), "/first"); // untouched
	}
	{
		const std::string refused = "Condition ' status!=HTTPClient::STATUS_DISCONNECTED ' is true.";
		ReportCapture capture;
		h.node->set_use_threads(true);
		h.node->set_body_size_limit(5);
		h.node->set_download_file("x");
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ refused, refused, refused }));
		EXPECT_FALSE(h.node->is_using_threads());
		EXPECT_EQ(h.node->get_body_size_limit(), -1);
		EXPECT_EQ(http_str(h.node->get_download_file()), "");
		h.node->set_max_redirects(3); // allowed at any time
		EXPECT_EQ(h.node->get_max_redirects(), 3);
	}
	// Cancelled: no signal, and the next request starts.
	h.node->cancel_request();
	EXPECT_EQ(h.node->get_http_client_status(), HTTPClient::STATUS_DISCONNECTED);
	// Several frames pass so that a completion left over from the cancelled request would have had
	// time to arrive.
	for (int i = 0; i < 5; i++)
		h.frame();
	EXPECT_TRUE(h.listener->done.empty());
	EXPECT_EQ(h.node->request("http://h/third"), OK);
	h.node->cancel_request();
	h.node->cancel_request(); // nothing to cancel
	h.node->set_body_size_limit(5);
	EXPECT_EQ(h.node->get_body_size_limit(), 5);
}

TEST_F(HTTPRequestTest, CompletionsAreDeferredAndHandlersMayStartTheNext) {
	HTTPRequestPeer peer;
	ASSERT_GT(peer.port, 0);
	for (bool threads : { false, true }) {
		SCOPED_TRACE(threads ? "threaded" : "plain");
		h.listener->done.clear();
		h.node->set_use_threads(threads);

		// The completion is queued: ERR_BUSY until it is delivered, and a
		// cancel in between leaves the queued values to be delivered.
		ASSERT_EQ(h.node->request(String::utf8(peer.url("/len").c_str())), OK);
		// Bounds the wait, so a request that never finishes fails the test instead of hanging it.
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		// In the plain mode the end of processing marks the end of the request. With a worker that
		// is not enough, so the loop also waits for the count to reach 11, the length of "hello
		// world".
		while (h.node->is_processing() || (threads && h.node->get_downloaded_bytes() < 11)) {
			ASSERT_LT(std::chrono::steady_clock::now(), deadline);
			h.tree->idle(0.016f); // no flush: the completion stays queued
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		}
		if (threads) // the worker queues just after its last count
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		{
			ReportCapture capture;
			// The response is complete by now, yet the node stays busy until its completion has
			// been delivered.
			EXPECT_EQ(h.node->request(String::utf8(peer.url("/len").c_str())), ERR_BUSY);
		}
		h.node->cancel_request();
		EXPECT_TRUE(h.listener->done.empty());
		MessageQueue::get_singleton()->flush();
		ASSERT_EQ(h.listener->done.size(), 1u);
		EXPECT_EQ(h.listener->done[0].result, HTTPRequest::RESULT_SUCCESS);
		EXPECT_EQ(h.listener->done[0].body, "hello world");

		// A handler starts the next request; both complete.
		std::string next = peer.url("/chunked");
		// The list holds one completion from the part above. The next makes it 2 and starts the
		// request for /chunked; the one after makes it 3, so the handler starts nothing more and
		// the chain ends.
		h.listener->on_done = [&](const Completion &) {
			if (h.listener->done.size() == 2) {
				EXPECT_EQ(h.node->request(String::utf8(next.c_str())), OK);
			}
		};
		ASSERT_EQ(h.node->request(String::utf8(peer.url("/len").c_str())), OK);
		ASSERT_TRUE(h.run_until_done(3));
		// The handler refers to next, which ends with this pass of the loop, so it must not stay
		// set.
		h.listener->on_done = nullptr;
		EXPECT_EQ(h.listener->done[1].body, "hello world");
		EXPECT_EQ(h.listener->done[2].body, "Wikipedia");
		EXPECT_TRUE(h.listener->done[2].on_main);
	}
}

// The main thread reads the counters and the client's status, and sets the
// redirect limit, while the worker steps the request.
TEST_F(HTTPRequestTest, GettersWhileTheWorkerRuns) {
	HTTPRequestPeer peer;
	ASSERT_GT(peer.port, 0);
	h.node->set_use_threads(true);
	ASSERT_EQ(h.node->request(String::utf8(peer.url("/big").c_str())), OK);
	// The highest count seen so far; the count read from the main thread may stand still but never
	// fall.
	int last = 0;
	std::vector<int> statuses;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (h.listener->done.empty()) {
		ASSERT_LT(std::chrono::steady_clock::now(), deadline);
		int status = h.node->get_http_client_status();
		// Notes changes only, so the list stays short however often the loop runs.
		if (statuses.empty() || statuses.back() != status)
			statuses.push_back(status);
		int got = h.node->get_downloaded_bytes();
		int size = h.node->get_body_size();
		// The size is -1 until the response's length is known and 20000 from then on. Any other
		// value would be a half-made state seen from outside.
		EXPECT_TRUE(size == -1 || size == 20000) << size;
		EXPECT_GE(got, last);
		EXPECT_LE(got, 20000);
		last = got;
		h.node->set_max_redirects(8);
		h.frame();
	}
	EXPECT_EQ(h.listener->done[0].result, HTTPRequest::RESULT_SUCCESS);
	EXPECT_EQ(h.listener->done[0].body, big_body());
	// Which statuses get seen depends on timing, so only their range is checked.
	for (int s : statuses)
		EXPECT_TRUE(s >= HTTPClient::STATUS_DISCONNECTED && s <= HTTPClient::STATUS_BODY) << s;
}

TEST_F(HTTPRequestTest, LeavingTheTreeCancelsWithoutASignal) {
	HTTPRequestPeer peer;
	ASSERT_GT(peer.port, 0);
	for (bool threads : { false, true }) {
		SCOPED_TRACE(threads ? "threaded" : "plain");
		h.listener->done.clear();
		h.node->set_use_threads(threads);
		ASSERT_EQ(h.node->request(String::utf8(peer.url("/big").c_str())), OK);
		// Lets the request get under way, so that leaving the tree interrupts it in progress.
		h.frame();
		h.tree->get_root()->remove_child(h.node);
		EXPECT_FALSE(h.node->requesting);
		// Flushes while the node is outside the tree, then runs frames once it is back, so a late
		// completion has both ways to show itself.
		for (int i = 0; i < 5; i++)
			MessageQueue::get_singleton()->flush();
		h.tree->get_root()->add_child(h.node);
		for (int i = 0; i < 5; i++)
			h.frame();
		// A completion queued before the worker was joined is still
		// delivered; none may be queued after the cancel.
		EXPECT_LE(h.listener->done.size(), threads ? 1u : 0u);
		EXPECT_FALSE(h.node->is_processing());
	}
}

// Where a 301 or 302 leads: read from the node as it connects again. A
// Location is resolved against the request's own URL, as a URL reference
// is; one of a scheme the node does not speak ends the request.
TEST_F(HTTPRequestTest, RedirectTargets) {
	FakeResolverScope resolver;
	enum Outcome {
		FOLLOWS,
		FINAL, // the 302 is the response delivered
		REFUSED, // RESULT_CANT_CONNECT, nothing sent again
	};
	struct Row {
		// Whole header lines with their line ends, so that a row can carry two of them.
		const char *location_lines;
		Outcome outcome;
		const char *host;
		int port;
		bool ssl;
		const char *target;
	};
	const Row rows[] = {
		{ "Location: /bare?q=1\r\n", FOLLOWS, "h", 80, false, "/bare?q=1" },
		{ "Location: relative/path\r\n", FOLLOWS, "h", 80, false, "/dir/relative/path" },
		{ "Location: ok\r\n", FOLLOWS, "h", 80, false, "/dir/ok" },
		{ "Location: ../up\r\n", FOLLOWS, "h", 80, false, "/up" },
		{ "Location: ./a/../b/.\r\n", FOLLOWS, "h", 80, false, "/dir/b/" },
		{ "Location: ?y=2\r\n", FOLLOWS, "h", 80, false, "/dir/start?y=2" },
		{ "Location: #part\r\n", FOLLOWS, "h", 80, false, "/dir/start?x=1" },
		{ "Location: /p?q#part\r\n", FOLLOWS, "h", 80, false, "/p?q" },
		{ "LOCATION:   /spaced  \r\n", FOLLOWS, "h", 80, false, "/spaced" },
		{ "Location: /first\r\nlocation: /last\r\n", FOLLOWS, "h", 80, false, "/last" },
		{ "Location: https://other/x\r\n", FOLLOWS, "other", 443, true, "/x" },
		{ "Location: https://other:8443\r\n", FOLLOWS, "other", 8443, true, "/" },
		{ "Location: http://other:81/a:b\r\n", FOLLOWS, "other", 81, false, "/a:b" },
		{ "Location: HTTP://other:82/caps\r\n", FOLLOWS, "other", 82, false, "/caps" },
		{ "Location: HtTpS://other/s\r\n", FOLLOWS, "other", 443, true, "/s" },
		{ "Location: //other:83/p\r\n", FOLLOWS, "other", 83, false, "/p" },
		{ "Location: //other\r\n", FOLLOWS, "other", 80, false, "/" },
		{ "Location: ftp://x/\r\n", REFUSED, nullptr, 0, false, nullptr },
		{ "Location: mailto:a@b\r\n", REFUSED, nullptr, 0, false, nullptr },
		{ "Location: httpx://h/len\r\n", REFUSED, nullptr, 0, false, nullptr },
		// A space or a control character inside: no request line carries it.
		{ "Location: /a\tb\r\n", REFUSED, nullptr, 0, false, nullptr },
		{ "Location: /a\001b\r\n", REFUSED, nullptr, 0, false, nullptr },
		{ "Location: /a\013b\r\n", REFUSED, nullptr, 0, false, nullptr },
		{ "Location: /a\037b\r\n", REFUSED, nullptr, 0, false, nullptr },
		{ "Location: /a\177b\r\n", REFUSED, nullptr, 0, false, nullptr },
		{ "Location: /a b\r\n", REFUSED, nullptr, 0, false, nullptr },
		{ "Location: http://other/a\tb\r\n", REFUSED, nullptr, 0, false, nullptr },
		{ "Location: #a\tb\r\n", REFUSED, nullptr, 0, false, nullptr },
		{ "location:/no-space\r\n", FINAL, "h", 80, false, "/dir/start?x=1" },
		{ "Location:  \r\n", FINAL, "h", 80, false, "/dir/start?x=1" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.location_lines);
		h.listener->done.clear();
		Ref<ScriptedStreamPeer> stream(memnew(ScriptedStreamPeer));
		stream->incoming = std::string("HTTP/1.1 302 Found\r\n") + row.location_lines + "Content-Length: 0\r\n\r\n";
		ASSERT_EQ(h.node->request("http://h/dir/start?x=1"), OK);
		// Comes after request(), which starts a connection of its own to the host; the scripted
		// stream then takes its place and answers without any lookup.
		h.node->client->set_connection(stream);
		ReportCapture capture;
		// Stops at a completion or as soon as the client resolves a name again, which shows that
		// the node has begun to follow the redirect. The 100 frames only bound the wait.
		for (int i = 0; i < 100 && h.listener->done.empty() && h.node->client->get_status() != HTTPClient::STATUS_RESOLVING; i++)
			h.frame();
		EXPECT_TRUE(capture.empty()) << capture.last().error;
		std::string first_line = stream->sent.substr(0, stream->sent.find("\r\n"));
		EXPECT_EQ(first_line, "GET /dir/start?x=1 HTTP/1.1") << "one request on this connection";
		if (row.outcome == FOLLOWS) {
			EXPECT_TRUE(h.listener->done.empty());
			EXPECT_EQ(h.node->get_http_client_status(), HTTPClient::STATUS_RESOLVING);
		} else {
			ASSERT_EQ(h.listener->done.size(), 1u);
			EXPECT_EQ(h.listener->done[0].result, row.outcome == FINAL ? HTTPRequest::RESULT_SUCCESS : HTTPRequest::RESULT_CANT_CONNECT);
			EXPECT_EQ(h.listener->done[0].code, row.outcome == FINAL ? 302 : 0);
		}
		// Refused rows hold a null host and target, which must not reach the string comparisons.
		if (row.outcome != REFUSED) {
			EXPECT_EQ(http_str(h.node->host), row.host);
			EXPECT_EQ(h.node->port, row.port);
			EXPECT_EQ(h.node->use_ssl, row.ssl);
			EXPECT_EQ(http_str(h.node->request_string), row.target);
		}
		// A followed redirect leaves the node resolving; without the cancel the next row would get
		// ERR_BUSY.
		h.node->cancel_request();
	}
}

// One chunk of 16 MiB and a byte, from Python's http.server: taken whole, in
// either mode, as any chunk up to the largest body is.
TEST_F(HTTPRequestTest, AChunkPast16MiBIsTaken) {
	HTTPRequestPeer peer;
	ASSERT_GT(peer.port, 0);
	const int size = 16 * 1024 * 1024 + 1;
	for (bool threads : { false, true }) {
		SCOPED_TRACE(threads ? "threaded" : "plain");
		h.listener->done.clear();
		h.node->set_use_threads(threads);
		ReportCapture capture;
		ASSERT_EQ(h.node->request(String::utf8(peer.url("/chunk16m1").c_str())), OK);
		ASSERT_TRUE(h.run_until_done(1, 60));
		const Completion &c = h.listener->done[0];
		EXPECT_EQ(c.result, HTTPRequest::RESULT_SUCCESS);
		EXPECT_EQ(c.code, 200);
		// An ASSERT, because the loop below indexes the body up to size.
		ASSERT_EQ(c.body.size(), (size_t)size);
		bool pattern = true;
		// Stops at the first wrong byte and leaves one flag to check, not millions of
		// expectations. The cast matters where char is signed: a byte of 200 would read as -56 and
		// never equal i % 251.
		for (int i = 0; i < size && pattern; i++)
			pattern = (uint8_t)c.body[i] == i % 251;
		EXPECT_TRUE(pattern);
		EXPECT_EQ(h.node->get_downloaded_bytes(), size);
		EXPECT_TRUE(capture.empty()) << capture.last().error;
	}
}

// The body counts up to the largest int: a chunked body that would pass it
// ends the request as one over the limit.
TEST_F(HTTPRequestTest, ABodyPastTheLargestCountIsOverTheLimit) {
	FakeResolverScope resolver;
	Ref<ScriptedStreamPeer> stream(memnew(ScriptedStreamPeer));
	// The end of the script now means "no more data yet", so the client waits and the test can add
	// the second chunk later.
	stream->closed_at_end = false;
	stream->incoming = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n";
	ASSERT_EQ(h.node->request("http://h/big"), OK);
	h.node->client->set_connection(stream);
	// Runs until the first chunk is counted; the count is overwritten only after that.
	for (int i = 0; i < 100 && h.node->get_downloaded_bytes() == 0; i++)
		h.frame();
	ASSERT_EQ(h.node->get_downloaded_bytes(), 2);
	h.node->downloaded_bytes = INT32_MAX - 1; // as after 2 GiB less two bytes
	// Two more bytes would make 2147483646 + 2 = 2147483648, one past the largest int. The chunk
	// is refused and, as checked below, not added to the count.
	stream->incoming += "2\r\ncd\r\n";
	for (int i = 0; i < 100 && h.listener->done.empty(); i++)
		h.frame();
	ASSERT_EQ(h.listener->done.size(), 1u);
	EXPECT_EQ(h.listener->done[0].result, HTTPRequest::RESULT_BODY_SIZE_LIMIT_EXCEEDED);
	EXPECT_EQ(h.listener->done[0].code, 200);
	EXPECT_EQ(h.node->get_downloaded_bytes(), INT32_MAX - 1);
}

// A chunk whose size line passes the body limit ends the request at that
// line, with none of its bytes sent: the client never holds a chunk larger
// than the limit (a server announcing 2 GiB could make it hold them).
TEST_F(HTTPRequestTest, AChunkPastTheLimitEndsTheRequestAtItsSizeLine) {
	FakeResolverScope resolver;
	Ref<ScriptedStreamPeer> stream(memnew(ScriptedStreamPeer));
	stream->closed_at_end = false;
	// The second size line announces 0x7fffffff = 2147483647 bytes and none follow. With the
	// stream held open, the request can end only by judging that line against the limit of 1024.
	stream->incoming = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n7fffffff\r\n";
	h.node->set_body_size_limit(1024);
	ASSERT_EQ(h.node->request("http://h/big"), OK);
	h.node->client->set_connection(stream);
	for (int i = 0; i < 100 && h.listener->done.empty(); i++)
		h.frame();
	ASSERT_EQ(h.listener->done.size(), 1u);
	EXPECT_EQ(h.listener->done[0].result, HTTPRequest::RESULT_BODY_SIZE_LIMIT_EXCEEDED);
	EXPECT_EQ(h.listener->done[0].code, 200);
	// Just the first chunk's two bytes; the refused chunk adds nothing.
	EXPECT_EQ(h.node->get_downloaded_bytes(), 2);
}

// The stream under the client goes quiet in the middle of a body of
// announced length: the request ends instead of being stepped for ever.
TEST_F(HTTPRequestTest, StreamLostUnderABodyEndsTheRequest) {
	FakeResolverScope resolver;
	Ref<DroppedStreamPeer> stream(memnew(DroppedStreamPeer));
	// Announces 100 bytes and holds 10. The read that takes the tenth also turns the stream's
	// status to not connected, with 90 bytes outstanding.
	stream->incoming = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789";
	ASSERT_EQ(h.node->request("http://h/"), OK);
	h.node->client->set_connection(stream);
	ASSERT_TRUE(h.run_until_done(1, 5));
	EXPECT_EQ(h.listener->done[0].result, HTTPRequest::RESULT_CONNECTION_ERROR);
	EXPECT_EQ(h.listener->done[0].code, 200);
	EXPECT_EQ(h.listener->done[0].header("Content-Length"), "100");
	EXPECT_EQ(h.node->get_downloaded_bytes(), 10);
	// A search backwards from position 0 can match only at the very start, so this tests for a
	// prefix.
	EXPECT_EQ(stream->sent.rfind("GET / HTTP/1.1\r\n", 0), 0u);

	// A stream that keeps no connection state is left to the client: no
	// data yet is only that.
	h.listener->done.clear();
	Ref<ScriptedStreamPeer> scripted(memnew(ScriptedStreamPeer));
	scripted->incoming = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab";
	// Two of the four bytes are there and the stream stays open, so the 50 frames below must end
	// nothing.
	scripted->closed_at_end = false;
	ASSERT_EQ(h.node->request("http://h/"), OK);
	h.node->client->set_connection(scripted);
	for (int i = 0; i < 50; i++)
		h.frame();
	EXPECT_TRUE(h.listener->done.empty());
	// The rest arrives late and completes the same request, which shows that the wait did no harm
	// to it.
	scripted->incoming += "cd";
	ASSERT_TRUE(h.run_until_done(1, 5));
	EXPECT_EQ(h.listener->done[0].result, HTTPRequest::RESULT_SUCCESS);
	EXPECT_EQ(h.listener->done[0].body, "abcd");
}

// A server that closes after a chunked body's last chunk, inside the lines
// that end it, has sent the whole body; one that closes before the last
// chunk has not.
TEST_F(HTTPRequestTest, ChunkedBodyClosedAfterItsLastChunk) {
	FakeResolverScope resolver;
	// One complete chunk that each row's ending follows; what the row adds decides whether the
	// body counts as whole.
	const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n";
	const struct {
		const char *rest;
		int result;
		// The failing rows expect "" although "abc" had arrived: a body cut short is not delivered
		// in part.
		const char *body;
	} rows[] = {
		{ "0\r\n\r\n", HTTPRequest::RESULT_SUCCESS, "abc" },
		{ "0\r\n", HTTPRequest::RESULT_SUCCESS, "abc" },
		{ "0\r\nX-Trailer: 1\r\n", HTTPRequest::RESULT_SUCCESS, "abc" },
		{ "0\r\nX-Tra", HTTPRequest::RESULT_SUCCESS, "abc" },
		{ "", HTTPRequest::RESULT_CONNECTION_ERROR, "" },
		{ "2\r\nd", HTTPRequest::RESULT_CONNECTION_ERROR, "" },
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.rest);
		h.listener->done.clear();
		Ref<ScriptedStreamPeer> stream(memnew(ScriptedStreamPeer));
		// closed_at_end is left alone here, so the end of the script acts as the server closing
		// the connection.
		stream->incoming = head + r.rest;
		ASSERT_EQ(h.node->request("http://h/"), OK);
		h.node->client->set_connection(stream);
		ASSERT_TRUE(h.run_until_done(1, 5));
		EXPECT_EQ(h.listener->done[0].result, r.result);
		EXPECT_EQ(h.listener->done[0].code, 200);
		EXPECT_EQ(h.listener->done[0].body, r.body);
	}
}

// Pins what scripts can reach by name: methods, constants, properties and the signal. A rename, a
// changed number or a changed hint fails here even when the C++ callers still compile.
TEST_F(HTTPRequestTest, ScriptFace) {
	EXPECT_TRUE(ObjectTypeDB::can_instance("HTTPRequest"));
	EXPECT_EQ(http_str(ObjectTypeDB::type_inherits_from("HTTPRequest")), "Node");
	const char *methods[] = { "request", "cancel_request", "get_http_client_status", "set_use_threads", "is_using_threads",
		"set_body_size_limit", "get_body_size_limit", "set_max_redirects", "get_max_redirects", "set_download_file",
		"get_download_file", "get_downloaded_bytes", "get_body_size", "_redirect_request", "_request_done" };
	for (const char *m : methods) {
		SCOPED_TRACE(m);
		EXPECT_TRUE(ObjectTypeDB::has_method("HTTPRequest", m, true));
	}
	// The numbers are written out and not taken from the enum, so that reordering the enum is
	// noticed.
	const struct {
		const char *name;
		int value;
	} constants[] = {
		{ "RESULT_SUCCESS", 0 }, { "RESULT_CHUNKED_BODY_SIZE_MISMATCH", 1 }, { "RESULT_CANT_CONNECT", 2 },
		{ "RESULT_CANT_RESOLVE", 3 }, { "RESULT_CONNECTION_ERROR", 4 }, { "RESULT_SSL_HANDSHAKE_ERROR", 5 },
		{ "RESULT_NO_RESPONSE", 6 }, { "RESULT_BODY_SIZE_LIMIT_EXCEEDED", 7 }, { "RESULT_REQUEST_FAILED", 8 },
		{ "RESULT_DOWNLOAD_FILE_CANT_OPEN", 9 }, { "RESULT_DOWNLOAD_FILE_WRITE_ERROR", 10 }, { "RESULT_REDIRECT_LIMIT_REACHED", 11 }
	};
	for (const auto &c : constants) {
		SCOPED_TRACE(c.name);
		// Needed because 0 is a real value, that of RESULT_SUCCESS; the flag tells it from a name
		// that was not found.
		bool ok = false;
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("HTTPRequest", c.name, &ok), c.value);
		EXPECT_TRUE(ok);
	}
	List<PropertyInfo> props;
	// The last argument leaves out inherited properties, so the list holds just the node's own
	// three.
	ObjectTypeDB::get_property_list("HTTPRequest", &props, true);
	std::vector<std::string> seen;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
		seen.push_back(http_str(E->get().name) + " " + std::to_string(E->get().type) + " " + std::to_string(E->get().hint) + " " + http_str(E->get().hint_string) + " " + std::to_string(E->get().usage));
	// Each entry is name, type, hint, hint text and usage with single spaces between. An empty
	// hint text leaves two spaces in a row, as in "0  7". The order of the properties is compared
	// too.
	const std::vector<std::string> expected = {
		"use_threads " + std::to_string(Variant::BOOL) + " 0  7",
		"body_size_limit " + std::to_string(Variant::INT) + " " + std::to_string(PROPERTY_HINT_RANGE) + " -1,2000000000 7",
		"max_redirects " + std::to_string(Variant::INT) + " " + std::to_string(PROPERTY_HINT_RANGE) + " -1,1024 7",
	};
	EXPECT_EQ(seen, expected);
	MethodInfo signal;
	ASSERT_TRUE(ObjectTypeDB::get_signal("HTTPRequest", "request_completed", &signal));
	// An ASSERT, because the loop below uses i to index two arrays of four entries.
	ASSERT_EQ(signal.arguments.size(), 4);
	const char *arg_names[] = { "result", "response_code", "headers", "body" };
	const Variant::Type arg_types[] = { Variant::INT, Variant::INT, Variant::STRING_ARRAY, Variant::RAW_ARRAY };
	int i = 0;
	for (const List<PropertyInfo>::Element *E = signal.arguments.front(); E; E = E->next(), i++) {
		EXPECT_EQ(http_str(E->get().name), arg_names[i]);
		EXPECT_EQ(E->get().type, arg_types[i]);
	}

	// Defaults, and a request by the script method with its defaults.
	EXPECT_FALSE(h.node->is_using_threads());
	EXPECT_EQ(h.node->get_body_size_limit(), -1);
	EXPECT_EQ(h.node->get_max_redirects(), 8);
	// No response has come yet, so the size is unknown and reads as -1, while the count of bytes
	// starts at 0.
	EXPECT_EQ(h.node->get_body_size(), -1);
	EXPECT_EQ(h.node->get_downloaded_bytes(), 0);
	EXPECT_EQ(int(h.node->call("get_http_client_status")), (int)HTTPClient::STATUS_DISCONNECTED);
	FakeResolverScope resolver;
	// Only the URL and the headers are given, so the call also depends on the defaults bound for
	// the remaining parameters.
	EXPECT_EQ(int(h.node->call("request", "http://h/p", string_array({ "X: 1" }))), (int)OK);
	EXPECT_EQ(narrow(h.node->headers), (std::vector<std::string>{ "X: 1", user_agent(), "Accept: */*" }));
	h.node->call("cancel_request");
	EXPECT_FALSE(h.node->requesting);
}
