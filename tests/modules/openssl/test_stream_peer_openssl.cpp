// The OpenSSL TLS stream: registration, the host-name matcher table, the
// certificate matrix against `openssl s_server` with a CA minted for the run,
// the protocol floor, the server name sent (a Python ssl server records it),
// the not-connected answers, the trusted-certificate settings, a read whose
// record trickles in, and HTTPS through HTTPClient, including a handshake
// that stalls; a quit request ending a handshake and a read.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/io/http_client.h"
#include "core/print_string.h"
#include "tests/modules/openssl/tls_fixture.h"
#include "tests/support/quit_request.h"
#include "tests/support/report_capture.h"

namespace {

/* Every line printed while it lives. */
class PrintCapture {
	// Registered by its address, so the capture must stay where it is, neither copied nor moved,
	// until the destructor takes the handler out again.
	PrintHandlerList handler;
	// Static because the handler holds a plain function pointer; the object comes back through the
	// user data. The lock is there because a line may be printed from another thread while the
	// test reads.
	static void _record(void *p_self, const String &p_text) {
		PrintCapture *self = static_cast<PrintCapture *>(p_self);
		std::lock_guard<std::mutex> guard(self->mutex);
		self->lines.push_back(p_text.utf8().get_data());
	}

public:
	// Guards lines. Code that reads lines directly, not through starting_with, has to take it too.
	std::mutex mutex;
	std::vector<std::string> lines;
	/* The lines that begin with one of the prefixes, in order. */
	std::vector<std::string> starting_with(const std::vector<std::string> &p_prefixes) {
		// Returns a copy made under the lock, so the caller can compare it while printing goes on.
		// A line is added once for each prefix it matches; the prefixes passed in this file don't
		// overlap, so no line comes twice.
		std::lock_guard<std::mutex> guard(mutex);
		std::vector<std::string> out;
		for (const std::string &line : lines)
			for (const std::string &prefix : p_prefixes)
				if (line.rfind(prefix, 0) == 0)
					out.push_back(line);
		return out;
	}
	// The function and its user data are set before the handler is added, as a line could arrive
	// as soon as it is in the list.
	PrintCapture() {
		handler.printfunc = _record;
		handler.userdata = this;
		add_print_handler(&handler);
	}
	~PrintCapture() { remove_print_handler(&handler); }
};

// Goes through the factory and not through the OpenSSL class, so the tests use the implementation
// that registration installed.
Ref<StreamPeerSSL> new_stream() {
	return Ref<StreamPeerSSL>(StreamPeerSSL::create());
}

} // namespace

TEST(StreamPeerOpenSSL, RegistrationInstallsTheImplementation) {
	EXPECT_TRUE(StreamPeerSSL::is_available());
	EXPECT_TRUE(ObjectTypeDB::can_instance("StreamPeerSSL"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("StreamPeerSSL"), StringName("StreamPeer"));
	// A bare pointer with no Ref holding it, so the test deletes it itself.
	Object *made = ObjectTypeDB::instance("StreamPeerSSL");
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(made->get_type(), "StreamPeerSSL");
	// The object names itself StreamPeerSSL, so only the cast can show that the OpenSSL class
	// stands behind that name.
	EXPECT_NE(dynamic_cast<StreamPeerOpenSSL *>(made), nullptr);
	memdelete(made);

	// Scripts see these as plain integers, so reordering the enum would change their meaning
	// without any compile error.
	const struct {
		const char *name;
		int value;
	} constants[] = { { "STATUS_DISCONNECTED", 0 }, { "STATUS_CONNECTED", 1 }, { "STATUS_ERROR_NO_CERTIFICATE", 2 }, { "STATUS_ERROR_HOSTNAME_MISMATCH", 3 } };
	for (const auto &c : constants)
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("StreamPeerSSL", c.name), c.value) << c.name;
	for (const char *method : { "accept", "connect", "get_status", "disconnect" })
		EXPECT_NE(ObjectTypeDB::get_method("StreamPeerSSL", method), nullptr) << method;
	// Scripts validate by default.
	MethodBind *connect = ObjectTypeDB::get_method("StreamPeerSSL", "connect");
	ASSERT_NE(connect, nullptr);
	EXPECT_EQ(connect->get_default_argument(1), Variant(true));
}

// The rows fix these rules: case is ignored, one star is allowed and only in the leftmost label,
// it stands for at least one character and never for a dot, and at least two labels must follow
// it. So "f*o.example.com" takes "fooo" but not "fo", where the star would be empty. A punycode
// label takes no wildcard, and an empty name matches nothing, not even another empty one.
TEST(StreamPeerOpenSSL, HostNameMatcherTable) {
	const struct {
		const char *pattern;
		const char *host;
		bool match;
	} rows[] = {
		{ "example.com", "example.com", true },
		{ "example.com", "EXAMPLE.com", true },
		{ "EXAMPLE.COM", "example.com", true },
		{ "example.com", "www.example.com", false },
		{ "*.example.com", "www.example.com", true },
		{ "*.example.com", "WWW.Example.COM", true },
		{ "*.example.com", "example.com", false },
		{ "*.example.com", ".example.com", false },
		{ "*.example.com", "a.b.example.com", false },
		{ "*.com", "example.com", false },
		{ "*.com", "*.com", true }, // compared as written
		{ "f*.example.com", "foo.example.com", true },
		{ "f*.example.com", "f.example.com", false },
		{ "f*.example.com", "bar.example.com", false },
		{ "*o.example.com", "foo.example.com", true },
		{ "*o.example.com", "o.example.com", false },
		{ "f*o.example.com", "fooo.example.com", true },
		{ "f*o.example.com", "fo.example.com", false },
		{ "xn--*.example.com", "xn--abc.example.com", false },
		{ "XN--*.example.com", "xn--abc.example.com", false },
		{ "www.*.com", "www.example.com", false },
		{ "**.example.com", "ab.example.com", false },
		{ "*.0.0.1", "127.0.0.1", false }, // address literals never match a wildcard
		{ "127.0.0.1", "127.0.0.1", true },
		{ "", "example.com", false },
		{ "example.com", "", false },
		{ "", "", false },
	};
	for (const auto &row : rows)
		EXPECT_EQ(StreamPeerOpenSSL::_match_host_name(row.pattern, row.host), row.match) << row.pattern << " vs " << row.host;
	// A null on either side is an answer of no match, not a crash.
	EXPECT_FALSE(StreamPeerOpenSSL::_match_host_name(nullptr, "example.com"));
	EXPECT_FALSE(StreamPeerOpenSSL::_match_host_name("example.com", nullptr));
}

// The rows keep two kinds of failure apart. A chain that doesn't verify leaves
// STATUS_DISCONNECTED, while a good chain with the wrong name leaves
// STATUS_ERROR_HOSTNAME_MISMATCH, though connect returns ERR_CANT_CONNECT for both. The common
// name counts only when the certificate has no alternative names: "cn_only" passes for localhost,
// "san_mismatch_cn_match" doesn't.
TEST(StreamPeerOpenSSL, CertificateMatrixAgainstOpenSSLServer) {
	ASSERT_FALSE(tls_cert_dir().empty()) << "certificates could not be minted";
	// Has to outlive the loop, since each row that expects OK needs the test CA among the trusted
	// certificates.
	TrustTestCA trust;
	const struct {
		const char *cert;
		const char *host;
		Error result;
		StreamPeerSSL::Status status;
	} rows[] = {
		{ "san", "localhost", OK, StreamPeerSSL::STATUS_CONNECTED },
		{ "san", "SNI.tarvo.test", OK, StreamPeerSSL::STATUS_CONNECTED },
		{ "san", "other.tarvo.test", ERR_CANT_CONNECT, StreamPeerSSL::STATUS_ERROR_HOSTNAME_MISMATCH }, // the CN is not asked
		{ "san_mismatch_cn_match", "localhost", ERR_CANT_CONNECT, StreamPeerSSL::STATUS_ERROR_HOSTNAME_MISMATCH },
		{ "cn_only", "localhost", OK, StreamPeerSSL::STATUS_CONNECTED },
		{ "cn_only", "other.tarvo.test", ERR_CANT_CONNECT, StreamPeerSSL::STATUS_ERROR_HOSTNAME_MISMATCH },
		{ "wildcard", "www.tarvo.test", OK, StreamPeerSSL::STATUS_CONNECTED },
		{ "wildcard", "tarvo.test", ERR_CANT_CONNECT, StreamPeerSSL::STATUS_ERROR_HOSTNAME_MISMATCH },
		{ "wildcard", "a.b.tarvo.test", ERR_CANT_CONNECT, StreamPeerSSL::STATUS_ERROR_HOSTNAME_MISMATCH },
		{ "wrong_ca", "localhost", ERR_CANT_CONNECT, StreamPeerSSL::STATUS_DISCONNECTED },
		{ "expired", "localhost", ERR_CANT_CONNECT, StreamPeerSSL::STATUS_DISCONNECTED },
		{ "nul_san", "localhost", ERR_CANT_CONNECT, StreamPeerSSL::STATUS_ERROR_HOSTNAME_MISMATCH },
		{ "ip_only_san", "127.0.0.1", OK, StreamPeerSSL::STATUS_CONNECTED }, // the address entry
		{ "ip_only_san", "127.0.0.2", ERR_CANT_CONNECT, StreamPeerSSL::STATUS_ERROR_HOSTNAME_MISMATCH },
		{ "ip_only_san", "::ffff:127.0.0.1", ERR_CANT_CONNECT, StreamPeerSSL::STATUS_ERROR_HOSTNAME_MISMATCH }, // 16 bytes against 4
		{ "ip_and_dns_san", "127.0.0.2", OK, StreamPeerSSL::STATUS_CONNECTED },
		{ "ip_and_dns_san", "::1", OK, StreamPeerSSL::STATUS_CONNECTED },
		{ "ip_and_dns_san", "0:0:0:0:0:0:0:1", OK, StreamPeerSSL::STATUS_CONNECTED },
		{ "ip_and_dns_san", "localhost", OK, StreamPeerSSL::STATUS_CONNECTED },
		{ "ip_and_dns_san", "127.0.0.1", ERR_CANT_CONNECT, StreamPeerSSL::STATUS_ERROR_HOSTNAME_MISMATCH }, // the CN is not asked
		{ "ip_and_dns_san", "::2", ERR_CANT_CONNECT, StreamPeerSSL::STATUS_ERROR_HOSTNAME_MISMATCH },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::string(row.cert) + " for " + row.host);
		// Each row presents another certificate, so each gets its own server. The output goes into
		// the message because a server that didn't start leaves no port.
		OpenSSLServer server(row.cert);
		ASSERT_GT(server.port, 0) << server.output;
		Ref<StreamPeerTCP> tcp = tcp_to(server.port);
		ASSERT_TRUE(tcp.is_valid());
		Ref<StreamPeerSSL> ssl = new_stream();
		ReportCapture capture;
		EXPECT_EQ(ssl->connect(tcp, true, row.host, true), row.result);
		EXPECT_EQ(ssl->get_status(), row.status);
		if (row.result == OK) {
			// A good connection reports nothing at all, neither an error nor a warning.
			EXPECT_TRUE(capture.empty());
			// The server sends each line back reversed with its newline still last, so the answer
			// proves that data passed both ways through the encryption. Without the newline it
			// would have no whole line to answer.
			ASSERT_EQ(ssl->put_data((const uint8_t *)"hello\n", 6), OK);
			uint8_t back[6];
			ASSERT_EQ(ssl->get_data(back, 6), OK);
			EXPECT_EQ(std::string((const char *)back, 6), "olleh\n");
			ssl->disconnect();
			EXPECT_EQ(ssl->get_status(), StreamPeerSSL::STATUS_DISCONNECTED);
		} else {
			// Nothing is left connected: reads and writes are refused.
			capture.clear();
			uint8_t b;
			EXPECT_EQ(ssl->get_data(&b, 1), ERR_UNCONFIGURED);
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !connected ' is true. returned: ERR_UNCONFIGURED" }));
		}
		tcp->disconnect();
	}
}

// Uses the certificate of the untrusted CA with no TrustTestCA in scope. Both an empty and an
// unrelated host must connect, so with validation off neither the chain nor the name can refuse.
TEST(StreamPeerOpenSSL, WithoutValidationAnyCertificatePasses) {
	ASSERT_FALSE(tls_cert_dir().empty());
	for (const char *host : { "", "unrelated.test" }) {
		SCOPED_TRACE(host);
		OpenSSLServer server("wrong_ca");
		ASSERT_GT(server.port, 0);
		Ref<StreamPeerTCP> tcp = tcp_to(server.port);
		ASSERT_TRUE(tcp.is_valid());
		Ref<StreamPeerSSL> ssl = new_stream();
		PrintCapture prints;
		EXPECT_EQ(ssl->connect(tcp, false, host, true), OK);
		EXPECT_EQ(ssl->get_status(), StreamPeerSSL::STATUS_CONNECTED);
		// Asks for all four kinds of line but expects two: with validation off, the
		// per-certificate lines "CERT STR" and "VALID" aren't printed.
		std::vector<std::string> lines = prints.starting_with({ "CERT STR: ", "VALID: ", "CONNECTION RESULT: ", "cert_ok: " });
		ASSERT_EQ(lines.size(), 2u);
		EXPECT_EQ(lines[0], "CONNECTION RESULT: 1");
		// Only the prefix is checked here; the number after it isn't part of what the test fixes.
		EXPECT_EQ(lines[1].rfind("cert_ok: ", 0), 0u);
		ssl->disconnect();
	}
}

TEST(StreamPeerOpenSSL, AValidatedConnectionPrintsItsSteps) {
	ASSERT_FALSE(tls_cert_dir().empty());
	TrustTestCA trust;
	OpenSSLServer server("san");
	Ref<StreamPeerTCP> tcp = tcp_to(server.port);
	ASSERT_TRUE(tcp.is_valid());
	Ref<StreamPeerSSL> ssl = new_stream();
	PrintCapture prints;
	ASSERT_EQ(ssl->connect(tcp, true, "localhost", true), OK);
	// Order matters: the certificate is printed during the handshake, before its result, and the
	// name check comes last. The subject shown is other.tarvo.test although localhost was asked
	// for, because the match came from the alternative names.
	EXPECT_EQ(prints.starting_with({ "CERT STR: ", "VALID: ", "CONNECTION RESULT: ", "cert_ok: " }),
	        std::vector<std::string>({ "CERT STR: /CN=other.tarvo.test", "VALID: 1", "CONNECTION RESULT: 1", "cert_ok: 1" }));
	ssl->disconnect();
}

TEST(StreamPeerOpenSSL, ValidationWithoutTrustedCertificatesFails) {
	ASSERT_FALSE(tls_cert_dir().empty());
	// A certificate left loaded by an earlier test would make this one prove nothing, so the empty
	// store is checked first.
	ASSERT_EQ(StreamPeerOpenSSL::get_cert_count(), 0);
	OpenSSLServer server("san");
	Ref<StreamPeerTCP> tcp = tcp_to(server.port);
	ASSERT_TRUE(tcp.is_valid());
	Ref<StreamPeerSSL> ssl = new_stream();
	PrintCapture prints;
	ReportCapture capture;
	EXPECT_EQ(ssl->connect(tcp, true, "localhost", true), ERR_CANT_CONNECT);
	EXPECT_EQ(ssl->get_status(), StreamPeerSSL::STATUS_DISCONNECTED);
	std::vector<std::string> causes = prints.starting_with({ "Cause: ", "VALID: " });
	// The cause is printed before the verdict, and exactly once: the first chain error ends the
	// handshake.
	EXPECT_EQ(causes, std::vector<std::string>({ "Cause: unable to get local issuer certificate", "VALID: 0" }));
}

TEST(StreamPeerOpenSSL, ValidationNeedsAHostName) {
	// A memory buffer serves as the transport, so no server is needed and each byte the stream
	// tried to send could be counted.
	Ref<StreamPeerBuffer> buffer;
	buffer.instance();
	Ref<StreamPeerSSL> ssl = new_stream();
	ReportCapture capture;
	EXPECT_EQ(ssl->connect(buffer, true, "", true), ERR_INVALID_PARAMETER);
	// The name is required whenever the certificate is validated, even with the name check itself
	// switched off.
	EXPECT_EQ(ssl->connect(buffer, true, "", false), ERR_INVALID_PARAMETER);
	EXPECT_EQ(buffer->get_size(), 0); // nothing was sent
	EXPECT_EQ(ssl->get_status(), StreamPeerSSL::STATUS_DISCONNECTED);
	// One report for each refused call.
	EXPECT_EQ(capture.count(), 2u);
}

TEST(StreamPeerOpenSSL, ChainCheckedWithoutTheNameWhenAsked) {
	ASSERT_FALSE(tls_cert_dir().empty());
	TrustTestCA trust;
	const struct {
		const char *cert;
		Error result;
	} rows[] = { { "san_mismatch_cn_match", OK }, { "wrong_ca", ERR_CANT_CONNECT } };
	for (const auto &row : rows) {
		SCOPED_TRACE(row.cert);
		OpenSSLServer server(row.cert);
		Ref<StreamPeerTCP> tcp = tcp_to(server.port);
		ASSERT_TRUE(tcp.is_valid());
		Ref<StreamPeerSSL> ssl = new_stream();
		ReportCapture capture;
		EXPECT_EQ(ssl->connect(tcp, true, "nomatch.test", false), row.result);
		ssl->disconnect();
	}
}

TEST(StreamPeerOpenSSL, ATLS11OnlyServerIsRefused) {
	ASSERT_FALSE(tls_cert_dir().empty());
	TrustTestCA trust;
	// Security level 0 is needed on both the server and s_client, as newer OpenSSL libraries
	// refuse TLS 1.1 at their default level. The server has to serve two clients in turn, s_client
	// and then our stream.
	OpenSSLServer server("san", 2, "-rev -tls1_1 -cipher DEFAULT:@SECLEVEL=0");
	ASSERT_GT(server.port, 0);

	// The server does speak TLS 1.1 to a client that allows it.
	PeerOptions options;
	options.merge_errors = true;
	options.limit_seconds = 10;
	// The control for this test: without it, a server unable to speak TLS 1.1 at all would also
	// make our connect fail, and the test would pass for the wrong reason.
	const PeerResult client = run_peer({ "openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(server.port), "-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0" }, options);
	const std::string &out = client.out;
	// The message is evaluated only when the check fails, so a passing run doesn't call finish()
	// before our own stream has connected.
	EXPECT_TRUE(client.ok()) << out << server.finish();
	EXPECT_NE(out.find("TLSv1.1"), std::string::npos) << out << server.finish();

	// Ours asks for TLS 1.2 at least.
	Ref<StreamPeerTCP> tcp = tcp_to(server.port);
	ASSERT_TRUE(tcp.is_valid());
	Ref<StreamPeerSSL> ssl = new_stream();
	ReportCapture capture;
	EXPECT_EQ(ssl->connect(tcp, true, "localhost", true), ERR_CANT_CONNECT);
	EXPECT_EQ(ssl->get_status(), StreamPeerSSL::STATUS_DISCONNECTED);
	EXPECT_FALSE(capture.empty());
}

TEST(StreamPeerOpenSSL, ServerNameSentExactlyWhenAHostNameIsGiven) {
	ASSERT_FALSE(tls_cert_dir().empty());
	TrustTestCA trust;
	PeerOptions options;
	options.merge_errors = true;
	PeerProcess peer({ "python3", net_source_dir() + "/tests/modules/openssl/tls_peer.py", "sni", tls_cert_dir(), "4" }, options);
	ASSERT_TRUE(peer.started());
	std::string line;
	// The first line the peer prints is the port it listens on, so it must be read before
	// connecting.
	ASSERT_TRUE(peer.read_line(line));
	int port = atoi(line.c_str());
	ASSERT_GT(port, 0);

	const struct {
		const char *host;
		bool validate;
		Error result;
		const char *seen;
	} rows[] = {
		{ "sni.tarvo.test", true, OK, "SNI sni.tarvo.test\n" },
		{ "localhost", false, OK, "SNI localhost\n" },
		{ "127.0.0.1", false, OK, "SNI -\n" }, // no server name for an address literal
		{ "", false, OK, "SNI -\n" },
	};
	// All rows share one peer, which prints one line per connection, so the rows must run one
	// after another and each must read its own line.
	for (const auto &row : rows) {
		SCOPED_TRACE(row.host);
		Ref<StreamPeerTCP> tcp = tcp_to(port);
		ASSERT_TRUE(tcp.is_valid());
		Ref<StreamPeerSSL> ssl = new_stream();
		EXPECT_EQ(ssl->connect(tcp, row.validate, row.host, true), row.result);
		uint8_t ok[2] = {};
		if (row.result == OK) {
			// The server speaks first: its two bytes are read before our one byte is sent.
			EXPECT_EQ(ssl->get_data(ok, 2), OK);
			EXPECT_EQ(ssl->put_data((const uint8_t *)"x", 1), OK);
		}
		ssl->disconnect();
		tcp->disconnect();
		ASSERT_TRUE(peer.read_line(line));
		// read_line gives the line without its end, so the newline is put back for the comparison.
		EXPECT_EQ(line + "\n", row.seen);
	}
	peer.finish();
}

TEST(StreamPeerOpenSSL, NotConnectedAnswers) {
	Ref<StreamPeerSSL> ssl = new_stream();
	ReportCapture capture;
	uint8_t buf[4] = {};
	// Starts at a value no call would give as a count; the calls below need it only as an output
	// argument.
	int moved = -1;
	EXPECT_EQ(ssl->put_data(buf, 4), ERR_UNCONFIGURED);
	EXPECT_EQ(ssl->get_data(buf, 4), ERR_UNCONFIGURED);
	// Refused even with nothing to send: the connection is checked before the length.
	EXPECT_EQ(ssl->put_partial_data(buf, 0, moved), ERR_UNCONFIGURED);
	EXPECT_EQ(ssl->get_partial_data(buf, 4, moved), ERR_UNCONFIGURED);
	// Has no error code to return, so it reports the same condition and answers 0. That makes it
	// the fifth text below, the one ending in "returned: 0".
	EXPECT_EQ(ssl->get_available_bytes(), 0);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !connected ' is true. returned: ERR_UNCONFIGURED", "Condition ' !connected ' is true. returned: ERR_UNCONFIGURED", "Condition ' !connected ' is true. returned: ERR_UNCONFIGURED", "Condition ' !connected ' is true. returned: ERR_UNCONFIGURED", "Condition ' !connected ' is true. returned: 0" }));
	// The server side isn't offered, and the answer is the same even without a stream.
	EXPECT_EQ(ssl->accept(Ref<StreamPeer>()), ERR_UNAVAILABLE);
	ssl->disconnect(); // nothing to do
	EXPECT_EQ(ssl->get_status(), StreamPeerSSL::STATUS_DISCONNECTED);
}

TEST(StreamPeerOpenSSL, PartialOperationsMoveAllOrNothing) {
	ASSERT_FALSE(tls_cert_dir().empty());
	TrustTestCA trust;
	OpenSSLServer server("san");
	Ref<StreamPeerTCP> tcp = tcp_to(server.port);
	ASSERT_TRUE(tcp.is_valid());
	Ref<StreamPeerSSL> ssl = new_stream();
	ASSERT_EQ(ssl->connect(tcp, true, "localhost", true), OK);
	// Starts at -1 so that a 0 afterwards proves the call wrote it.
	int moved = -1;
	EXPECT_EQ(ssl->put_partial_data((const uint8_t *)"", 0, moved), OK);
	EXPECT_EQ(moved, 0);
	// With a length of zero the pointer isn't used, so null is accepted here.
	EXPECT_EQ(ssl->get_partial_data(nullptr, 0, moved), OK);
	EXPECT_EQ(moved, 0);
	EXPECT_EQ(ssl->put_partial_data((const uint8_t *)"abc\n", 4, moved), OK);
	EXPECT_EQ(moved, 4);
	uint8_t back[4];
	// Waits until all four bytes have come, so a success never has a count between 0 and the
	// length.
	EXPECT_EQ(ssl->get_partial_data(back, 4, moved), OK);
	EXPECT_EQ(moved, 4);
	EXPECT_EQ(std::string((const char *)back, 4), "cba\n");
	// The reply has been read whole, so no decrypted bytes are left waiting.
	EXPECT_EQ(ssl->get_available_bytes(), 0);

	// Connecting again disconnects first.
	OpenSSLServer second("san");
	Ref<StreamPeerTCP> tcp2 = tcp_to(second.port);
	ASSERT_TRUE(tcp2.is_valid());
	// The same object does a second full handshake, over another TCP stream and with another
	// server, so nothing of the first session may be carried over.
	EXPECT_EQ(ssl->connect(tcp2, true, "localhost", true), OK);
	EXPECT_EQ(ssl->put_data((const uint8_t *)"xy\n", 3), OK);
	EXPECT_EQ(ssl->get_data(back, 3), OK);
	EXPECT_EQ(std::string((const char *)back, 3), "yx\n");
	ssl->disconnect();

	// The server gone: a read fails and disconnects.
	tcp->disconnect();
}

TEST(StreamPeerOpenSSL, TrustedCertificatesFromTheSettings) {
	ASSERT_FALSE(tls_cert_dir().empty());
	std::string ca = read_text(tls_cert_dir() + "/ca.crt");
	std::string other = read_text(tls_cert_dir() + "/other_ca.crt");
	// Two certificates, the file ending without a newline.
	std::string two = ca + other;
	// Takes the line ends off the last certificate, so a reader that needs a newline after the
	// final line would load one instead of two.
	while (!two.empty() && (two.back() == '\n' || two.back() == '\r'))
		two.pop_back();
	std::string certs_path = tls_cert_dir() + "/bundle.crt";
	std::string config_path = tls_cert_dir() + "/extra.cnf";
	{
		// Each stream is a temporary that is closed at the end of its statement, so both files are
		// complete on disk before initialize_ssl reads them. The second file has text after its
		// certificate, which must not cost the certificate before it.
		std::ofstream(certs_path, std::ios::binary) << two;
		std::ofstream(config_path, std::ios::binary) << ca << "not a certificate\n";
	}

	Globals settings;
	settings.set("ssl/certificates", String::utf8(certs_path.c_str()));
	settings.set("ssl/config", String::utf8(config_path.c_str()));
	{
		PrintCapture prints;
		StreamPeerOpenSSL::initialize_ssl();
		// Two from the bundle and one from the config file.
		EXPECT_EQ(StreamPeerOpenSSL::get_cert_count(), 3);
		// The number printed is the running total and not the count of each file: 2 after the
		// bundle, then 3 after the config file adds its one.
		EXPECT_EQ(prints.starting_with({ "Loaded certs from" }),
		        std::vector<std::string>({ "Loaded certs from '" + certs_path + "':  2", "Loaded certs from '" + config_path + "':  3" }));
		// Must empty the store: the next part of this test and the tests that expect no trusted
		// certificates depend on it.
		StreamPeerOpenSSL::finalize_ssl();
		EXPECT_EQ(StreamPeerOpenSSL::get_cert_count(), 0);
	}

	// A missing certificates file prints nothing; a missing config file
	// still prints its count line.
	settings.set("ssl/certificates", String::utf8((tls_cert_dir() + "/missing.crt").c_str()));
	settings.set("ssl/config", String::utf8((tls_cert_dir() + "/missing.cnf").c_str()));
	{
		PrintCapture prints;
		ReportCapture capture;
		StreamPeerOpenSSL::initialize_ssl();
		EXPECT_EQ(StreamPeerOpenSSL::get_cert_count(), 0);
		EXPECT_EQ(prints.starting_with({ "Loaded certs from" }), std::vector<std::string>({ "Loaded certs from '" + tls_cert_dir() + "/missing.cnf':  0" }));
	}

	// Empty and text-only arrays load nothing.
	StreamPeerSSL::load_certs_from_memory(DVector<uint8_t>());
	StreamPeerSSL::load_certs_from_memory(to_bytes("junk"));
	EXPECT_EQ(StreamPeerOpenSSL::get_cert_count(), 0);
	StreamPeerOpenSSL::finalize_ssl();
	// The two files lie in the certificate folder that the other tests share, so they are removed
	// again.
	remove(certs_path.c_str());
	remove(config_path.c_str());
}

/* A Python ssl server sends the record a byte every 60 ms, each byte well
 * within the TCP stream's limit: the read of it, a record header and then
 * its body underneath, gives up at the limit as a whole, fails and
 * disconnects both streams. */
TEST(StreamPeerOpenSSL, AReadGivesUpAtTheStreamLimitHoweverTheRecordTrickles) {
	ASSERT_FALSE(tls_cert_dir().empty());
	// At 60 ms a byte, the five bytes of a TLS record header alone take about 0.3 s. If the limit
	// started again for each byte the read would go on until the record was whole, and if it
	// started again for the body it would last about 0.6 s. The upper bound of 0.45 s below rules
	// out both.
	const double limit = 0.3;
	Globals settings;
	settings.set("network/limits/stream_timeout_seconds", limit);
	PeerOptions options;
	options.merge_errors = true;
	options.limit_seconds = 10;
	PeerProcess peer({ "python3", net_source_dir() + "/tests/modules/openssl/tls_peer.py", "drip", tls_cert_dir(), "0.06", "10" }, options);
	std::string line;
	ASSERT_TRUE(peer.read_line(line));
	int port = atoi(line.c_str());
	ASSERT_GT(port, 0);
	Ref<StreamPeerTCP> tcp = tcp_to(port);
	ASSERT_TRUE(tcp.is_valid());
	Ref<StreamPeerSSL> ssl = new_stream();
	// The handshake isn't slowed, so it has to finish within the same limit. Only the record after
	// it trickles.
	ASSERT_EQ(ssl->connect(tcp, false, "localhost", false), OK);

	// Placed after the handshake, so that only the read's own reports are compared.
	ReportCapture capture;
	uint8_t buf[10];
	auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(ssl->get_data(buf, 10), ERR_CONNECTION_ERROR);
	double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	// The small allowance is for clocks and timers that don't agree to the millisecond.
	EXPECT_GE(waited, limit - 0.02);
	EXPECT_LT(waited, limit + 0.15);
	// The failure of the transport read comes first, then the TLS layer's report of it.
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Method/Function Failed, returning: FAILED", "Some I/O error occurred. The OpenSSL error queue may contain more information on the error." }));
	EXPECT_EQ(ssl->get_status(), StreamPeerSSL::STATUS_DISCONNECTED);
	// The caller's TCP stream is closed as well, so it can't be reused after such a failure.
	EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_NONE);
	peer.finish();
}

namespace {

// Polls until the client leaves the given status and says only that it left, not where it went, so
// callers check the new status themselves. If the client is already in another status it returns
// true without polling, which lets a caller wait for a step that may have been passed or skipped.
// False means the time ran out.
bool wait_while(HTTPClient *p_client, HTTPClient::Status p_status, int p_seconds = 5) {
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(p_seconds);
	while (p_client->get_status() == p_status) {
		// Looked at only between polls, so a poll that blocks can overrun the deadline by its own
		// length.
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		p_client->poll();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

} // namespace

// The first row also shows that the scheme in front of the host is taken off before the name is
// looked up and compared.
TEST(StreamPeerOpenSSL, HTTPSThroughHTTPClient) {
	ASSERT_FALSE(tls_cert_dir().empty());
	TrustTestCA trust;
	const struct {
		const char *host;
		bool verify_host;
		HTTPClient::Status status;
		int warnings;
	} rows[] = {
		{ "https://localhost", true, HTTPClient::STATUS_CONNECTED, 0 },
		{ "127.0.0.1", true, HTTPClient::STATUS_SSL_HANDSHAKE_ERROR, 0 }, // the certificate names localhost
		{ "127.0.0.1", false, HTTPClient::STATUS_CONNECTED, 1 }, // warned, the chain still checked
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.host);
		// With -www the server answers a request with a status page of its own, so no file has to
		// be served.
		OpenSSLServer server("san", 1, "-www");
		ASSERT_GT(server.port, 0);
		Ref<HTTPClient> client;
		client.instance();
		ReportCapture capture;
		// Asks for IPv4 so that localhost can't resolve to ::1. The warning for skipping the name
		// check is expected from this call already, before any poll.
		ASSERT_EQ(client->connect(row.host, server.port, true, row.verify_host, IP_Address::TYPE_IPV4), OK);
		int warnings = 0;
		// Counts warnings only, leaving out reports of any other type.
		for (const Report &r : capture.reports)
			warnings += r.type == ERR_HANDLER_WARNING;
		EXPECT_EQ(warnings, row.warnings);
		ASSERT_TRUE(wait_while(client.ptr(), HTTPClient::STATUS_RESOLVING));
		// The TLS handshake belongs to the connecting step, so a refused certificate shows as the
		// status that follows it.
		ASSERT_TRUE(wait_while(client.ptr(), HTTPClient::STATUS_CONNECTING));
		EXPECT_EQ(client->get_status(), row.status);
		// A failed handshake leaves no connection to send a request on.
		if (row.status != HTTPClient::STATUS_CONNECTED)
			continue;
		ASSERT_EQ(client->request(HTTPClient::METHOD_GET, "/", Vector<String>()), OK);
		ASSERT_TRUE(wait_while(client.ptr(), HTTPClient::STATUS_REQUESTING));
		EXPECT_EQ(client->get_response_code(), 200);
		client->close();
	}
}

TEST(StreamPeerOpenSSL, AStalledHandshakeFailsAtTheStreamDeadline) {
	Globals settings;
	settings.set("network/limits/stream_timeout_seconds", 0.3);
	PythonPeer peer("tcp_silent 4 5");
	ASSERT_GT(peer.port, 0);
	TrustTestCA trust;
	Ref<HTTPClient> client;
	client.instance();
	ReportCapture capture;
	// Returns OK although the server will never answer: the handshake is only run by the polls
	// that follow.
	ASSERT_EQ(client->connect("127.0.0.1", peer.port, true, false), OK);
	auto start = std::chrono::steady_clock::now();
	// The five seconds here are far above the 0.3 s stream limit, so it is the stream that must
	// give up and not this wait.
	ASSERT_TRUE(wait_while(client.ptr(), HTTPClient::STATUS_CONNECTING, 5));
	double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	EXPECT_EQ(client->get_status(), HTTPClient::STATUS_SSL_HANDSHAKE_ERROR);
	// Deliberately loose for a slow machine, yet still well below the five seconds of the wait.
	EXPECT_LT(seconds, 3.0);
}

/* Asked to quit, with no limit at all: a handshake whose server never
 * answers, and a read whose record has not come, give up at once as they do
 * at a limit, and both streams are left disconnected. */
TEST(StreamPeerOpenSSL, AQuitRequestEndsAHandshakeAndAReadAtOnce) {
	ASSERT_FALSE(tls_cert_dir().empty());
	const double after = 0.15;
	const std::vector<std::string> gave_up = { "Method/Function Failed, returning: FAILED", "Some I/O error occurred. The OpenSSL error queue may contain more information on the error." };
	Globals settings;
	// Zero means no limit, so nothing but the quit request can end the waits below in time.
	settings.set("network/limits/stream_timeout_seconds", 0);
	for (bool handshake : { true, false }) {
		SCOPED_TRACE(handshake ? "the handshake" : "a read");
		PeerOptions options;
		options.merge_errors = true;
		options.limit_seconds = 10;
		std::vector<std::string> argv = { "python3", net_source_dir() + "/tests/drivers/unix/net_peer.py", "tcp_silent", "4", "5" };
		// The drip server now waits five seconds between bytes, so no whole record can have come
		// when the request is made at 0.15 s.
		if (!handshake)
			argv = { "python3", net_source_dir() + "/tests/modules/openssl/tls_peer.py", "drip", tls_cert_dir(), "5", "10" };
		PeerProcess peer(argv, options);
		std::string line;
		ASSERT_TRUE(peer.read_line(line));
		Ref<StreamPeerTCP> tcp = tcp_to(atoi(line.c_str()));
		ASSERT_TRUE(tcp.is_valid());
		Ref<StreamPeerSSL> ssl = new_stream();
		// For the read the handshake must be over before the clock starts; in the other pass the
		// handshake is itself what gets interrupted.
		if (!handshake) {
			ASSERT_EQ(ssl->connect(tcp, false, "localhost", false), OK);
		}

		ReportCapture capture;
		auto start = std::chrono::steady_clock::now();
		// Made after the start time is taken, so the measured wait includes the whole delay. Each
		// pass has its own, as the second pass must complete a handshake before it is asked to
		// quit.
		QuitRequestScope quit(after);
		uint8_t buf[10];
		// Only the chosen call runs. The empty host is accepted because validation is off. The two
		// calls return different errors but leave the same reports.
		EXPECT_EQ(handshake ? ssl->connect(tcp, false, String(), false) : ssl->get_data(buf, 10), handshake ? ERR_CANT_CONNECT : ERR_CONNECTION_ERROR);
		double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		EXPECT_GE(waited, after - 0.02);
		// Far below the five seconds the server would keep silent, so passing means that the
		// request itself woke the wait.
		EXPECT_LT(waited, after + 0.5);
		EXPECT_EQ(capture.texts(), gave_up);
		EXPECT_EQ(ssl->get_status(), StreamPeerSSL::STATUS_DISCONNECTED);
		EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_NONE);
	}
}

/* An HTTPS body cut short by the server's close: over TLS every read waits,
 * whatever the mode, and in either mode the piece holds the 10 of its 100
 * bytes that came before the close. */
TEST(StreamPeerOpenSSL, AnHTTPSBodyCutShortKeepsTheBytesThatCame) {
	ASSERT_FALSE(tls_cert_dir().empty());
	TrustTestCA trust;
	// The expectations are the same in both passes, so the mode may change neither the bytes kept
	// nor the final status.
	for (bool blocking : { false, true }) {
		SCOPED_TRACE(blocking ? "blocking" : "without blocking mode");
		PeerOptions options;
		options.merge_errors = true;
		options.limit_seconds = 10;
		PeerProcess peer({ "python3", net_source_dir() + "/tests/modules/openssl/tls_peer.py", "cut", tls_cert_dir() }, options);
		std::string line;
		ASSERT_TRUE(peer.read_line(line));
		Ref<HTTPClient> client;
		client.instance();
		client->set_blocking_mode(blocking);
		ASSERT_EQ(client->connect("localhost", atoi(line.c_str()), true, true, IP_Address::TYPE_IPV4), OK);
		ASSERT_TRUE(wait_while(client.ptr(), HTTPClient::STATUS_RESOLVING));
		ASSERT_TRUE(wait_while(client.ptr(), HTTPClient::STATUS_CONNECTING));
		ASSERT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);
		ASSERT_EQ(client->request(HTTPClient::METHOD_GET, "/", Vector<String>()), OK);
		ASSERT_TRUE(wait_while(client.ptr(), HTTPClient::STATUS_REQUESTING));
		// The response header has been read by now, so the lost bytes are missing from the body
		// alone.
		ASSERT_EQ(client->get_status(), HTTPClient::STATUS_BODY);
		ReportCapture capture;
		// One call must both hand over what came and notice the close, so a caller gets data
		// together with an error status and has to look at both.
		ByteArray piece = client->read_response_body_chunk();
		ByteArray::Read r = piece.read();
		// Built with the explicit size, since the piece has no terminating zero.
		EXPECT_EQ(std::string((const char *)r.ptr(), (size_t)piece.size()), "0123456789");
		EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTION_ERROR);
		// Only the TLS layer reports here. The transport's "FAILED" line, which comes first when a
		// read gives up at a limit or on a quit request, must not appear.
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Some I/O error occurred. The OpenSSL error queue may contain more information on the error." }));
		peer.finish();
	}
}
