// HTTPRequest over HTTPS against `openssl s_server -HTTP` with the CA minted
// for the run: a verified download in the plain and the threaded mode, and
// the handshakes that must fail (a certificate from another CA, a host name
// the certificate does not name).
#include <gtest/gtest.h>

#include <memory>

#include "scene/register_scene_types.h"
#include "tests/modules/openssl/tls_fixture.h"
#include "tests/scene/main/http_request_fixture.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/fake_resolver.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

/* `openssl s_server -HTTP` serving the files of p_dir (each a whole HTTP
 * response) for one connection, at most ten seconds. */
class OpenSSLHTTPServer {
	std::unique_ptr<PeerProcess> process;

public:
	int port = 0;

	OpenSSLHTTPServer(const std::string &p_cert, const std::string &p_dir) {
		const std::string &certs = tls_cert_dir();
		PeerOptions options;
		options.merge_errors = true;
		options.folder = p_dir;
		options.limit_seconds = 10;
		process.reset(new PeerProcess({ "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", certs + "/" + p_cert + ".crt", "-key", certs + "/" + p_cert + ".key",
		                                      "-naccept", "1", "-HTTP" },
		        options));
		std::string line;
		while (process->read_line(line)) {
			if (line.rfind("ACCEPT", 0) == 0) {
				port = atoi(line.substr(line.rfind(':') + 1).c_str());
				break;
			}
		}
	}
};

} // namespace

TEST(HTTPRequestTLS, DownloadsOverHTTPSAgainstOpenSSLServer) {
	ASSERT_FALSE(tls_cert_dir().empty());
	TrustTestCA trust;
	SceneServers servers;
	// The harness registers the scene types; they go (the default theme's
	// textures with them) while the servers are still there.
	struct SceneTypesScope {
		~SceneTypesScope() { unregister_scene_types(); }
	} scene_types;
	FakeResolverScope resolver; // names never reach the system
	resolver->add("localhost", "127.0.0.1");
	resolver->add("other.name", "127.0.0.1");
	HTTPRequestHarness h;

	TempFolder folder("tarvo-https");
	const std::string dir = folder.path;
	const std::string body = "over TLS, checked against the test CA";
	{
		std::ofstream out(folder.at("page"));
		out << "HTTP/1.1 200 OK\r\nContent-Length: " << body.size() << "\r\nX-Served-By: s_server\r\n\r\n"
		    << body;
	}
	struct Row {
		const char *name;
		const char *cert;
		const char *host;
		bool threads;
		int result;
		int code;
	};
	const Row rows[] = {
		{ "plain mode", "san", "localhost", false, HTTPRequest::RESULT_SUCCESS, 200 },
		{ "threaded mode", "san", "localhost", true, HTTPRequest::RESULT_SUCCESS, 200 },
		{ "another CA's certificate", "wrong_ca", "localhost", false, HTTPRequest::RESULT_SSL_HANDSHAKE_ERROR, 0 },
		{ "a name the certificate lacks", "san", "other.name", true, HTTPRequest::RESULT_SSL_HANDSHAKE_ERROR, 0 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		OpenSSLHTTPServer server(row.cert, dir);
		ASSERT_GT(server.port, 0);
		h.listener->done.clear();
		h.node->set_use_threads(row.threads);
		ReportCapture capture;
		std::string url = std::string("https://") + row.host + ":" + std::to_string(server.port) + "/page";
		ASSERT_EQ(h.node->request(url.c_str()), OK);
		EXPECT_TRUE(h.node->use_ssl);
		ASSERT_TRUE(h.run_until_done(1, 10));
		const Completion &c = h.listener->done[0];
		EXPECT_EQ(c.result, row.result);
		EXPECT_EQ(c.code, row.code);
		EXPECT_TRUE(c.on_main);
		if (row.result == HTTPRequest::RESULT_SUCCESS) {
			EXPECT_EQ(c.body, body);
			EXPECT_EQ(c.header("X-Served-By"), "s_server");
		}
	}
}
