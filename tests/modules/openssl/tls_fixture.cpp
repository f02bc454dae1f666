/* The run-wide part of the TLS fixture: the module is registered before the
 * first test and its certificates released after the last; the minted
 * certificates live in a temporary folder for the run. */
#include "tests/modules/openssl/tls_fixture.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_folder.h"

#include <unistd.h>

#include <memory>

namespace {

std::unique_ptr<TempFolder> cert_folder;
std::string cert_dir;

class OpenSSLEnvironment : public testing::Environment {
public:
	void SetUp() override { register_openssl_types(); }
	void TearDown() override {
		unregister_openssl_types();
		cert_folder.reset();
		cert_dir.clear();
	}
};

testing::Environment *const environment = testing::AddGlobalTestEnvironment(new OpenSSLEnvironment);

} // namespace

const std::string &tls_cert_dir() {
	if (cert_dir.empty()) {
		if (!cert_folder)
			cert_folder = std::make_unique<TempFolder>("tarvo-tls");
		if (run_peer({ "python3", net_source_dir() + "/tests/modules/openssl/tls_peer.py", "mint", cert_folder->path }).ok())
			cert_dir = cert_folder->path;
	}
	return cert_dir;
}
