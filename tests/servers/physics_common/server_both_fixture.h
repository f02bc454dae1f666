/* What the tests written once for the 2D and the 3D physics server share: a
 * fixture with the server of the dimension made and finished as start-up
 * does (a test may finish it itself and clear the pointer), and the names of the typed suites' dimensions. A dimension names its
 * server type as Server, and itself as name and server_name. */
#ifndef TESTS_SERVER_BOTH_FIXTURE_H
#define TESTS_SERVER_BOTH_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "core/os/memory.h"

template <typename D>
struct ServerBoth : testing::Test {
	typename D::Server *server = nullptr;
	void SetUp() override {
		server = memnew(typename D::Server);
		server->init();
	}
	void TearDown() override {
		if (!server) // a test that finished the server itself
			return;
		server->finish();
		memdelete(server);
	}
};

/* Each dimension's suite by the dimension's name. */
struct DimNames {
	template <typename D>
	static std::string GetName(int) { return D::name; }
};

/* Each dimension's suite by its server's name. */
struct ServerNames {
	template <typename D>
	static std::string GetName(int) { return D::server_name; }
};

#endif // TESTS_SERVER_BOTH_FIXTURE_H
