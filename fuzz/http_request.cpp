/* Arbitrary URLs and response bytes into HTTPRequest in the plain mode. The
 * input's first line is the URL handed to request; the next byte picks how
 * the in-memory stream hands bytes out, the body limit and the redirect
 * limit; the rest is what the server sends, through HTTPClient's
 * set_connection, on every connection the node makes to the host "h" (a
 * redirect to any other host ends the run). Names only ever reach a resolver
 * that knows none, and a URL naming an address literal is parsed but never
 * connected. Whatever arrives, a request ends at most once, on the main
 * thread, with a known result, and never delivers more body than was sent. */
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/message_queue.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "tests/core/io/scripted_stream_peer.h"
#include "tests/scene/main/http_request_fixture.h"
#include "tests/support/fake_resolver.h"
#include "tests/support/software_servers.h"

namespace {

struct Rig {
	SoftwareServers *servers = nullptr;
	FakeResolverScope *resolver = nullptr;
	HTTPRequestHarness *harness = nullptr;
};

Rig rig_instance;

// Before the core goes: the tree, the node and the scene types are let go.
void tear_down() {
	delete rig_instance.harness;
	unregister_scene_types(); // the default theme's textures go while the servers exist
	delete rig_instance.resolver;
	delete rig_instance.servers;
}

Rig &rig() {
	Rig &r = rig_instance;
	if (!r.harness) {
		r.servers = new SoftwareServers; // viewports need them
		r.resolver = new FakeResolverScope;
		r.harness = new HTTPRequestHarness;
		atexit(tear_down);
	}
	return r;
}

bool connecting(HTTPClient::Status p_status) {
	return p_status == HTTPClient::STATUS_RESOLVING || p_status == HTTPClient::STATUS_CONNECTING;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (fuzz_core_up(), _print_line_enabled = false, true);
	(void)ready;
	if (p_size > 100000)
		return 0;
	const std::string input((const char *)p_data, p_size);
	size_t eol = input.find('\n');
	if (eol == std::string::npos || eol > 1024 || eol + 1 >= input.size())
		return 0;

	Rig &r = rig();
	HTTPRequestHarness &h = *r.harness;
	HTTPRequestProbe *node = h.node;
	h.listener->done.clear();

	String url;
	url.parse_utf8(input.c_str(), (int)eol);
	const uint8_t mode = (uint8_t)input[eol + 1];
	Ref<ScriptedStreamPeer> peer(memnew(ScriptedStreamPeer));
	peer->incoming = input.substr(eol + 2);
	peer->step = mode & 7;
	peer->gaps = (mode & 8) != 0;
	peer->closed_at_end = (mode & 16) != 0;
	node->set_body_size_limit((mode & 32) ? 16 : -1);
	node->set_max_redirects((mode & 64) ? -1 : 3);

	// An address literal would be connected to for real: parsed only.
	if (node->_parse_url(url) == OK && node->host.is_valid_ip_address())
		return 0;
	Error err = node->request(url);
	if (err != OK) {
		// A refused connect still signals once; any other error never does.
		MessageQueue::get_singleton()->flush();
		if (node->requesting || (err == ERR_CANT_CONNECT ? h.listener->done.size() != 1 : !h.listener->done.empty()))
			abort();
		h.listener->done.clear();
		return 0;
	}

	size_t last = (size_t)-1;
	for (int idle = 0; idle < 8 && h.listener->done.empty();) {
		if (node->requesting && connecting(node->client->get_status())) {
			if (node->host != "h")
				break; // another host: nothing to talk to here
			node->client->set_connection(peer);
		}
		h.frame();
		idle = peer->pos == last ? idle + 1 : 0;
		last = peer->pos;
	}
	node->cancel_request();
	MessageQueue::get_singleton()->flush();

	if (h.listener->done.size() > 1 || node->requesting || node->is_processing())
		abort();
	if (!h.listener->done.empty()) {
		const Completion &c = h.listener->done[0];
		if (!c.on_main || c.result < HTTPRequest::RESULT_SUCCESS || c.result > HTTPRequest::RESULT_REDIRECT_LIMIT_REACHED || c.result == HTTPRequest::RESULT_REQUEST_FAILED)
			abort();
		if (c.body.size() > peer->incoming.size() || (c.result != HTTPRequest::RESULT_SUCCESS && !c.body.empty()))
			abort();
	}
	h.listener->done.clear();
	return 0;
}
