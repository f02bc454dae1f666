/* What the TLS tests share: the OpenSSL module registered for the whole run,
 * the certificates minted once per run into a temporary folder by
 * tls_peer.py (removed at the end), an `openssl s_server` started for one
 * test with its port read from its "ACCEPT" line, and a TCP stream connected
 * to a loopback port. */
#ifndef TLS_FIXTURE_H
#define TLS_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/io/stream_peer_tcp.h"
#include "modules/openssl/register_types.h"
#include "modules/openssl/stream_peer_openssl.h"
#include "tests/drivers/unix/net_fixture.h"
#include "tests/support/peer_process.h"

/* The folder of minted certificates: NAME.crt and NAME.key per case, ca.crt
 * and other_ca.crt for the two authorities. Empty when minting failed. */
const std::string &tls_cert_dir();

inline std::string read_text(const std::string &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

inline DVector<uint8_t> to_bytes(const std::string &p_text) {
	DVector<uint8_t> out;
	out.resize((int)p_text.size());
	DVector<uint8_t>::Write w = out.write();
	memcpy(w.ptr(), p_text.data(), p_text.size());
	return out;
}

/* One `openssl s_server` reversing each line it gets, for p_accepts
 * connections (at most ten seconds); p_extra: more of its options, words
 * separated by spaces. */
class OpenSSLServer {
	std::unique_ptr<PeerProcess> process;

public:
	int port = 0;
	std::string output;

	OpenSSLServer(const std::string &p_cert, int p_accepts = 1, const std::string &p_extra = "-rev") {
		const std::string &dir = tls_cert_dir();
		std::vector<std::string> argv = { "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", dir + "/" + p_cert + ".crt", "-key",
			dir + "/" + p_cert + ".key", "-naccept", std::to_string(p_accepts) };
		for (const std::string &w : peer_words(p_extra))
			argv.push_back(w);
		PeerOptions options;
		options.merge_errors = true;
		options.limit_seconds = 10;
		process.reset(new PeerProcess(argv, options));
		std::string line;
		while (process->read_line(line)) {
			output += line + "\n";
			if (line.rfind("ACCEPT", 0) == 0) {
				port = atoi(line.substr(line.rfind(':') + 1).c_str());
				break;
			}
		}
	}
	std::string finish() {
		if (process) {
			output += process->finish().out;
			process.reset();
		}
		return output;
	}
	~OpenSSLServer() { finish(); }
};

/* A TCP stream connected to 127.0.0.1:p_port; null when it did not connect
 * within five seconds. */
inline Ref<StreamPeerTCP> tcp_to(int p_port) {
	Ref<StreamPeerTCP> tcp = StreamPeerTCP::create_ref();
	if (tcp.is_null() || tcp->connect(IP_Address("127.0.0.1"), (uint16_t)p_port) != OK)
		return Ref<StreamPeerTCP>();
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (tcp->get_status() == StreamPeerTCP::STATUS_CONNECTING && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	if (tcp->get_status() != StreamPeerTCP::STATUS_CONNECTED)
		return Ref<StreamPeerTCP>();
	return tcp;
}

/* Trusts the test CA for one test; the class list is emptied afterwards. */
class TrustTestCA {
public:
	TrustTestCA(const char *p_ca = "ca") { StreamPeerSSL::load_certs_from_memory(to_bytes(read_text(tls_cert_dir() + "/" + p_ca + ".crt"))); }
	~TrustTestCA() { StreamPeerOpenSSL::finalize_ssl(); }
};

#endif // TLS_FIXTURE_H
