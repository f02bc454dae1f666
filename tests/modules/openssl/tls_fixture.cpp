/* The run-wide part of the TLS fixture: the module is registered before the
 * first test and its certificates released after the last; the minted
 * certificates live in a temporary folder for the run. */
#include "tests/modules/openssl/tls_fixture.h"

#include <unistd.h>

namespace {

std::string cert_dir;

class OpenSSLEnvironment : public testing::Environment {
public:
	void SetUp() override { register_openssl_types(); }
	void TearDown() override {
		unregister_openssl_types();
		if (!cert_dir.empty()) {
			std::error_code ec;
			std::filesystem::remove_all(cert_dir, ec);
			cert_dir.clear();
		}
	}
};

testing::Environment *const environment = testing::AddGlobalTestEnvironment(new OpenSSLEnvironment);

} // namespace

const std::string &tls_cert_dir() {
	if (cert_dir.empty()) {
		char path[] = "/tmp/tarvo_tls_XXXXXX";
		if (!mkdtemp(path))
			return cert_dir;
		std::string command = "python3 " + net_source_dir() + "/tests/modules/openssl/tls_peer.py mint " + path + " > /dev/null 2>&1";
		if (system(command.c_str()) == 0)
			cert_dir = path;
	}
	return cert_dir;
}
