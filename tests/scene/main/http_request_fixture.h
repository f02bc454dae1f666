/* What the HTTPRequest tests share: a running tree with one HTTPRequest under
 * its root, a listener recording every "request_completed" (and whether it
 * came on the main thread), frames driven as the main loop drives them (an
 * idle pass, then a flush of the message queue) until the completions
 * arrive, and the two-server Python peer on loopback. */
#ifndef HTTP_REQUEST_FIXTURE_H
#define HTTP_REQUEST_FIXTURE_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/main/http_request.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "tests/drivers/unix/net_fixture.h"
#include "tests/support/peer_process.h"

inline std::string http_str(const String &p_text) {
	return p_text.utf8().get_data();
}

/* The node with its inner state in reach of the tests and the fuzz target. */
class HTTPRequestProbe : public HTTPRequest {
public:
	using HTTPRequest::_parse_url;
	using HTTPRequest::client;
	using HTTPRequest::downloaded_bytes;
	using HTTPRequest::headers;
	using HTTPRequest::host;
	using HTTPRequest::port;
	using HTTPRequest::request_string;
	using HTTPRequest::requesting;
	using HTTPRequest::use_ssl;
};

struct Completion {
	int result = -1;
	int code = -1;
	std::vector<std::string> headers;
	std::string body;
	bool on_main = false;

	/* The value of the first header line named p_name ("" when none). */
	std::string header(const std::string &p_name) const {
		for (const std::string &h : headers) {
			if (h.size() > p_name.size() && strncasecmp(h.c_str(), p_name.c_str(), p_name.size()) == 0 && h[p_name.size()] == ':')
				return h.substr(h.find_first_not_of(' ', p_name.size() + 1));
		}
		return "";
	}
};

class CompletionListener : public Object {
	OBJ_TYPE(CompletionListener, Object);

public:
	std::vector<Completion> done;
	std::thread::id main_thread = std::this_thread::get_id();
	std::function<void(const Completion &)> on_done;

	void on_completed(int p_result, int p_code, const StringArray &p_headers, const ByteArray &p_body) {
		Completion c;
		c.result = p_result;
		c.code = p_code;
		for (int i = 0; i < p_headers.size(); i++)
			c.headers.push_back(http_str(p_headers[i]));
		ByteArray::Read r = p_body.read();
		c.body.assign((const char *)r.ptr(), (size_t)p_body.size());
		c.on_main = std::this_thread::get_id() == main_thread;
		done.push_back(c);
		if (on_done)
			on_done(c);
	}

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("on_completed", &CompletionListener::on_completed); }
};

/* A tree with p_count listened-to HTTPRequest nodes under the root. */
class HTTPRequestHarness {
	MessageQueue *own_queue = nullptr;

public:
	SceneTree *tree = nullptr;
	HTTPRequestProbe *node = nullptr;
	CompletionListener *listener = nullptr;

	HTTPRequestHarness() {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<CompletionListener>();
		tree = memnew(SceneTree);
		tree->init();
		listener = memnew(CompletionListener);
		node = memnew(HTTPRequestProbe);
		node->connect("request_completed", listener, "on_completed");
		tree->get_root()->add_child(node);
	}
	~HTTPRequestHarness() {
		if (node->get_parent())
			node->get_parent()->remove_child(node);
		memdelete(node);
		MessageQueue::get_singleton()->flush();
		tree->finish();
		memdelete(tree);
		memdelete(listener);
		if (own_queue)
			memdelete(own_queue);
	}

	/* One frame as the main loop runs it. */
	void frame() {
		tree->idle(0.016f);
		MessageQueue::get_singleton()->flush();
	}
	/* Frames until p_count completions have arrived in all; false after
	 * p_seconds. The threaded mode's worker runs meanwhile. */
	bool run_until_done(size_t p_count = 1, double p_seconds = 10) {
		auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(p_seconds);
		while (listener->done.size() < p_count) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			frame();
			if (node->is_using_threads())
				std::this_thread::sleep_for(std::chrono::microseconds(200));
		}
		return true;
	}
};

/* tests/scene/main/http_request_peer.py: two servers on loopback that stop
 * when asked for /quit (sent by the destructor) or after 30 seconds. */
class HTTPRequestPeer {
	PeerProcess process{ { "python3", net_source_dir() + "/tests/scene/main/http_request_peer.py" } };

public:
	int port = 0;
	int other_port = 0;

	HTTPRequestPeer() {
		std::string line;
		if (process.read_line(line))
			sscanf(line.c_str(), "%d %d", &port, &other_port);
	}
	std::string url(const std::string &p_path) const { return "http://127.0.0.1:" + std::to_string(port) + p_path; }
	~HTTPRequestPeer() {
		if (port > 0) {
			int fd = socket(AF_INET, SOCK_STREAM, 0);
			sockaddr_in addr = {};
			addr.sin_family = AF_INET;
			addr.sin_port = htons((uint16_t)port);
			addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			if (fd >= 0 && ::connect(fd, (sockaddr *)&addr, sizeof(addr)) == 0) {
				const char quit[] = "GET /quit HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
				if (send(fd, quit, sizeof(quit) - 1, MSG_NOSIGNAL) > 0) {
					char buf[256];
					while (recv(fd, buf, sizeof(buf), 0) > 0) {
					}
				}
			}
			if (fd >= 0)
				close(fd);
		}
		process.finish();
	}
};

#endif // HTTP_REQUEST_FIXTURE_H
