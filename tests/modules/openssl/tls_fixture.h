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
#include <sstream>
#include <string>
#include <thread>

#include "core/io/stream_peer_tcp.h"
#include "modules/openssl/register_types.h"
#include "modules/openssl/stream_peer_openssl.h"
#include "tests/drivers/unix/net_fixture.h"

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
 * connections (at most ten seconds). */
class OpenSSLServer {
	FILE *pipe = nullptr;

public:
	int port = 0;
	std::string output;

	OpenSSLServer(const std::string &p_cert, int p_accepts = 1, const std::string &p_extra = "-rev") {
		const std::string &dir = tls_cert_dir();
		std::string command = "timeout 10 openssl s_server -accept 127.0.0.1:0 -cert " + dir + "/" + p_cert + ".crt -key " + dir + "/" + p_cert +
		        ".key -naccept " + std::to_string(p_accepts) + " " + p_extra + " < /dev/null 2>&1";
		pipe = popen(command.c_str(), "r");
		char line[256];
		while (pipe && fgets(line, sizeof(line), pipe)) {
			output += line;
			std::string text(line);
			if (text.rfind("ACCEPT", 0) == 0) {
				port = atoi(text.substr(text.rfind(':') + 1).c_str());
				break;
			}
		}
	}
	std::string finish() {
		if (pipe) {
			char buf[256];
			while (fgets(buf, sizeof(buf), pipe))
				output += buf;
			pclose(pipe);
			pipe = nullptr;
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
