// TLS and HTTP on loopback beside their plain peers, against the same local
// servers (threads of this process). TLS: 1 MiB read and written per
// iteration through StreamPeerSSL (the bridge BIO over StreamPeerTCP)
// against SSL_read/SSL_write on the library's own socket BIO, both on
// connections to one OpenSSL server with a certificate made at start.
// HTTP: a GET of a 1 MB body and 1,000 GETs of a 2-byte body on one
// kept-alive connection, HTTPClient in blocking mode against libcurl's easy
// interface reusing its connection.
#include <benchmark/benchmark.h>

#include "bench/support/bench_files.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/io/http_client.h"
#include "core/io/stream_peer_ssl.h"
#include "core/io/stream_peer_tcp.h"
#include "core/print_string.h"
#include "modules/openssl/register_types.h"
#include "modules/openssl/stream_peer_openssl.h"

namespace {

// Runs client and server in one process: set_up starts one TLS and one HTTP server on its first
// call, and the benchmarks reach them through the ports they publish. Each accepted connection
// gets a thread that stays in serve until the client leaves, an exchange fails or stop shuts the
// socket. The TLS clients and HTTPClient connect before the timed loop, so their handshakes are
// not timed, while libcurl connects at its first GET, inside the loop. The servers live until the
// process exits, when an atexit handler stops them before the libraries are cleaned up.
const int MIB = 1 << 20;

/* A loopback listener on a port of the system's choosing. */
int listen_loopback(int &r_port) {
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	int one = 1;
	setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
	struct sockaddr_in addr;
	// Zeroing leaves sin_port at 0, which asks the system for a free port.
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(addr);
	// The order matters: getsockname can report the chosen port only once bind has assigned it,
	// and it overwrites addr with the result. r_port is left alone on failure.
	if (bind(fd, (struct sockaddr *)&addr, len) != 0 || listen(fd, 16) != 0 || getsockname(fd, (struct sockaddr *)&addr, &len) != 0) {
		close(fd);
		return -1;
	}
	r_port = ntohs(addr.sin_port);
	return fd;
}

int connect_loopback(int p_port) {
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	struct sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	addr.sin_port = htons((uint16_t)p_port);
	if (connect(fd, (struct sockaddr *)&addr, sizeof(addr)) != 0) {
		close(fd);
		return -1;
	}
	// Without TCP_NODELAY a small write, such as a 5-byte command, could wait for the
	// acknowledgement of earlier data. The server sets it on its accepted sockets too.
	int one = 1;
	setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
	return fd;
}

/* Accepts connections until stopped, each served by a thread of its own. */
class LoopbackServer {
	int listener = -1;
	std::thread acceptor;
	// Guards workers and open_fds, which the acceptor thread fills and stop empties.
	std::mutex mutex;
	std::vector<std::thread> workers;
	// Every accepted descriptor stays here, and open, until stop, even after its serve has
	// returned.
	std::vector<int> open_fds;

protected:
	virtual void serve(int p_fd) = 0;

public:
	// Filled in by start; clients read it to know where to connect.
	int port = 0;

	bool start() {
		listener = listen_loopback(port);
		if (listener < 0)
			return false;
		acceptor = std::thread([this] {
			while (true) {
				int fd = accept(listener, nullptr, nullptr);
				// A failed accept is the thread's only way out, and stop brings it about by
				// shutting the listener down.
				if (fd < 0)
					return;
				int one = 1;
				setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
				std::lock_guard<std::mutex> guard(mutex);
				open_fds.push_back(fd);
				workers.emplace_back([this, fd] { serve(fd); });
			}
		});
		return true;
	}
	void stop() {
		// Makes a second call, or a call on a server that never started, do nothing.
		if (listener < 0)
			return;
		// Closing alone need not wake a thread blocked in accept; the shutdown does.
		shutdown(listener, SHUT_RDWR);
		close(listener);
		listener = -1;
		// Joined before the mutex is taken, because the acceptor may still need the lock to record
		// its last connection. Once it has ended, neither list can grow.
		acceptor.join();
		std::lock_guard<std::mutex> guard(mutex);
		// Ends reads and writes that workers are blocked in, so that the joins below return. The
		// descriptors are closed only after those joins, or a number could be reused while a
		// worker still held it.
		for (int fd : open_fds)
			shutdown(fd, SHUT_RDWR);
		for (std::thread &t : workers)
			t.join();
		for (int fd : open_fds)
			close(fd);
		workers.clear();
		open_fds.clear();
	}
	// Does not stop the threads: they call the virtual serve on the derived object, so each
	// derived destructor has to call stop itself while its own members still exist.
	virtual ~LoopbackServer() {}
};

/* TLS: "R" + 4 bytes n sends n bytes; "W" + n reads n bytes and answers one. */
class TLSServer : public LoopbackServer {
	SSL_CTX *context = nullptr;

protected:
	void serve(int p_fd) override {
		SSL *ssl = SSL_new(context);
		SSL_set_fd(ssl, p_fd);
		if (SSL_accept(ssl) == 1) {
			std::vector<char> block(64 * 1024, 'x');
			while (true) {
				unsigned char command[5];
				// A command has to arrive in one read; a shorter result, a close or an error ends
				// the connection.
				if (SSL_read(ssl, command, 5) != 5)
					break;
				// Low byte first, the reverse of command() below. For 1 MiB the four bytes are 0,
				// 0, 16, 0, and 16 << 16 gives 1048576.
				uint32_t n = (uint32_t)command[1] | ((uint32_t)command[2] << 8) | ((uint32_t)command[3] << 16) | ((uint32_t)command[4] << 24);
				bool ok = true;
				while (ok && n > 0) {
					// Capping the piece at n keeps a "W" transfer from reading into the command
					// that follows it. SSL_read may return less than was asked, so n drops by what
					// was really moved.
					int piece = (int)std::min<uint32_t>(n, (uint32_t)block.size());
					int done = command[0] == 'R' ? SSL_write(ssl, block.data(), piece) : SSL_read(ssl, block.data(), piece);
					ok = done > 0;
					if (ok)
						n -= (uint32_t)done;
				}
				if (!ok || (command[0] == 'W' && SSL_write(ssl, "k", 1) != 1))
					break;
			}
		}
		// Leaves the socket open, since SSL_set_fd does not hand over ownership; stop closes it.
		SSL_free(ssl);
	}

public:
	bool start_tls() {
		EVP_PKEY *key = EVP_RSA_gen(2048);
		X509 *cert = X509_new();
		ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
		X509_gmtime_adj(X509_getm_notBefore(cert), 0);
		// Valid for 86400 seconds, one day from the start of the run.
		X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
		X509_set_pubkey(cert, key);
		X509_NAME *name = X509_get_subject_name(cert);
		X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char *)"localhost", -1, -1, 0);
		// Issuer and subject are the same name and the key signs its own certificate, so it is
		// self-signed. The signature comes last because it covers all the fields set before it.
		X509_set_issuer_name(cert, name);
		X509_sign(cert, key, EVP_sha256());
		context = SSL_CTX_new(TLS_server_method());
		SSL_CTX_use_certificate(context, cert);
		SSL_CTX_use_PrivateKey(context, key);
		// The context holds its own references to the certificate and the key, so these two can
		// go.
		X509_free(cert);
		EVP_PKEY_free(key);
		// Listening begins only once context is complete, because the worker threads use it
		// without a lock.
		return start();
	}
	~TLSServer() {
		// Has to come before the context is freed, as workers may still be using it.
		stop();
		if (context)
			SSL_CTX_free(context);
	}
};

/* HTTP/1.1, kept alive: "/big" answers 1,000,000 bytes, anything else "ok". */
class HTTPServer : public LoopbackServer {
protected:
	void serve(int p_fd) override {
		static const std::string big_head = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n";
		static const std::string big_body(1000000, 'b');
		static const std::string small = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
		std::string pending;
		while (size_t head_len = recv_request_head(p_fd, pending)) {
			// The space after the path is part of the match, so a longer path starting with "/big"
			// gets the small answer. The test runs before the erase, which removes this head and
			// keeps any bytes received after it.
			bool big = pending.compare(0, 9, "GET /big ") == 0;
			pending.erase(0, head_len);
			bool ok = big ? send_all(p_fd, big_head.data(), big_head.size()) && send_all(p_fd, big_body.data(), big_body.size())
			              : send_all(p_fd, small.data(), small.size());
			if (!ok)
				return;
		}
	}

public:
	~HTTPServer() { stop(); }
};

TLSServer *tls_server = nullptr;
HTTPServer *http_server = nullptr;

void set_up() {
	static bool done = false;
	if (done)
		return;
	done = true;
	_print_line_enabled = false; // the handshake's progress lines
	register_openssl_types();
	curl_global_init(CURL_GLOBAL_DEFAULT);
	tls_server = new TLSServer;
	if (!tls_server->start_tls())
		abort();
	http_server = new HTTPServer;
	if (!http_server->start())
		abort();
	// Registered only when both servers are running. Deleting them joins their threads, so none is
	// still serving when the libraries are cleaned up.
	atexit([] {
		delete tls_server;
		delete http_server;
		curl_global_cleanup();
		unregister_openssl_types();
	});
}

void command(uint8_t *r_bytes, char p_kind, uint32_t p_count) {
	r_bytes[0] = (uint8_t)p_kind;
	for (int i = 0; i < 4; i++)
		r_bytes[1 + i] = (uint8_t)(p_count >> (8 * i));
}

/* The engine side: StreamPeerSSL over a connected StreamPeerTCP. */
struct EngineTLS {
	Ref<StreamPeerTCP> tcp = StreamPeerTCP::create_ref();
	Ref<StreamPeerSSL> ssl = Ref<StreamPeerSSL>(StreamPeerSSL::create());
	bool open() {
		if (tcp->connect(IP_Address("127.0.0.1"), (uint16_t)tls_server->port) != OK)
			return false;
		// The connection is completed by polling, for up to 2000 waits of 1 ms, about two seconds;
		// a failure ends the wait early.
		for (int i = 0; i < 2000 && tcp->get_status() == StreamPeerTCP::STATUS_CONNECTING; i++)
			usleep(1000);
		tcp->set_nodelay(true);
		return ssl->connect(tcp, false, "", false) == OK;
	}
};

/* The peer side: the library over its own socket BIO. */
struct PlainTLS {
	SSL_CTX *context = SSL_CTX_new(TLS_client_method());
	SSL *ssl = nullptr;
	int fd = -1;
	bool open() {
		SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
		fd = connect_loopback(tls_server->port);
		if (fd < 0)
			return false;
		ssl = SSL_new(context);
		SSL_set_fd(ssl, fd);
		return SSL_connect(ssl) == 1;
	}
	bool write_all(const void *p_data, int p_len) {
		const char *data = (const char *)p_data;
		while (p_len > 0) {
			int n = SSL_write(ssl, data, p_len);
			if (n <= 0)
				return false;
			data += n;
			p_len -= n;
		}
		return true;
	}
	bool read_all(void *p_buffer, int p_len) {
		char *buffer = (char *)p_buffer;
		// One SSL_read returns at most one record's data, so a larger request takes several
		// rounds.
		while (p_len > 0) {
			int n = SSL_read(ssl, buffer, p_len);
			if (n <= 0)
				return false;
			buffer += n;
			p_len -= n;
		}
		return true;
	}
	~PlainTLS() {
		// Copes with an open that failed part way, where ssl may still be null or fd -1. The
		// descriptor needs its own close because SSL_free leaves it open.
		if (ssl) {
			SSL_shutdown(ssl);
			SSL_free(ssl);
		}
		SSL_CTX_free(context);
		if (fd >= 0)
			close(fd);
	}
};

// The largest plaintext a TLS record carries. It has to divide MIB, here into 64 pieces, or the
// read loops would ask for more than the server sends and block.
const int TLS_PIECE = 16 * 1024;

void BM_TLSRead_StreamPeerSSL(benchmark::State &state) {
	set_up();
	EngineTLS engine;
	if (!engine.open()) {
		state.SkipWithError("TLS connection failed");
		return;
	}
	std::vector<uint8_t> buf(TLS_PIECE);
	uint8_t cmd[5];
	command(cmd, 'R', MIB);
	for (auto _ : state) {
		engine.ssl->put_data(cmd, 5);
		for (int got = 0; got < MIB; got += TLS_PIECE)
			engine.ssl->get_data(buf.data(), TLS_PIECE);
	}
	state.SetBytesProcessed((int64_t)state.iterations() * MIB);
}

void BM_TLSRead_SocketBIO(benchmark::State &state) {
	set_up();
	PlainTLS peer;
	if (!peer.open()) {
		state.SkipWithError("TLS connection failed");
		return;
	}
	std::vector<uint8_t> buf(TLS_PIECE);
	uint8_t cmd[5];
	command(cmd, 'R', MIB);
	for (auto _ : state) {
		peer.write_all(cmd, 5);
		for (int got = 0; got < MIB; got += TLS_PIECE)
			peer.read_all(buf.data(), TLS_PIECE);
	}
	state.SetBytesProcessed((int64_t)state.iterations() * MIB);
}

void BM_TLSWrite_StreamPeerSSL(benchmark::State &state) {
	set_up();
	EngineTLS engine;
	if (!engine.open()) {
		state.SkipWithError("TLS connection failed");
		return;
	}
	std::vector<uint8_t> buf(TLS_PIECE, 'w');
	uint8_t cmd[5];
	command(cmd, 'W', MIB);
	uint8_t ack;
	for (auto _ : state) {
		engine.ssl->put_data(cmd, 5);
		for (int sent = 0; sent < MIB; sent += TLS_PIECE)
			engine.ssl->put_data(buf.data(), TLS_PIECE);
		// The server answers only after reading the whole MiB, so the iteration includes its
		// receiving and decrypting, not just filling the socket buffers.
		engine.ssl->get_data(&ack, 1);
	}
	state.SetBytesProcessed((int64_t)state.iterations() * MIB);
}

void BM_TLSWrite_SocketBIO(benchmark::State &state) {
	set_up();
	PlainTLS peer;
	if (!peer.open()) {
		state.SkipWithError("TLS connection failed");
		return;
	}
	std::vector<uint8_t> buf(TLS_PIECE, 'w');
	uint8_t cmd[5];
	command(cmd, 'W', MIB);
	uint8_t ack;
	for (auto _ : state) {
		peer.write_all(cmd, 5);
		for (int sent = 0; sent < MIB; sent += TLS_PIECE)
			peer.write_all(buf.data(), TLS_PIECE);
		peer.read_all(&ack, 1);
	}
	state.SetBytesProcessed((int64_t)state.iterations() * MIB);
}

/* One GET over the client's kept-alive connection; the body's size. */
size_t engine_get(HTTPClient *p_client, const char *p_url) {
	// A request that cannot be sent counts as an empty body, which the 1 MB benchmark reports as
	// short.
	if (p_client->request(HTTPClient::METHOD_GET, p_url, Vector<String>()) != OK)
		return 0;
	while (p_client->get_status() == HTTPClient::STATUS_REQUESTING)
		p_client->poll();
	size_t size = 0;
	while (p_client->get_status() == HTTPClient::STATUS_BODY)
		size += (size_t)p_client->read_response_body_chunk().size();
	return size;
}

Ref<HTTPClient> engine_client(int p_chunk_size) {
	Ref<HTTPClient> client;
	client.instance();
	client->set_blocking_mode(true);
	client->set_read_chunk_size(p_chunk_size);
	client->connect("127.0.0.1", http_server->port);
	while (client->get_status() == HTTPClient::STATUS_CONNECTING)
		client->poll();
	return client;
}

// libcurl's write callback: it counts the body and drops it. Returning any other number than it
// was given would make libcurl abort the transfer.
size_t count_bytes(char *, size_t p_size, size_t p_count, void *p_total) {
	*(size_t *)p_total += p_size * p_count;
	return p_size * p_count;
}

struct CurlClient {
	CURL *curl = curl_easy_init();
	size_t total = 0;
	CurlClient() {
		curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, count_bytes);
		// libcurl keeps this address, so the object must stay where it was built.
		curl_easy_setopt(curl, CURLOPT_WRITEDATA, &total);
		curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
	}
	size_t get(const std::string &p_url) {
		// Without the reset a second GET of "/big" would report 2000000. The handle itself is kept
		// between calls, which is what lets the connection be reused.
		total = 0;
		curl_easy_setopt(curl, CURLOPT_URL, p_url.c_str());
		return curl_easy_perform(curl) == CURLE_OK ? total : 0;
	}
	~CurlClient() { curl_easy_cleanup(curl); }
};

std::string url(const char *p_path) {
	return "http://127.0.0.1:" + std::to_string(http_server->port) + p_path;
}

void BM_HTTPGet1MB_HTTPClient(benchmark::State &state) {
	set_up();
	Ref<HTTPClient> client = engine_client((int)state.range(0));
	for (auto _ : state) {
		if (engine_get(client.ptr(), "/big") != 1000000)
			state.SkipWithError("short body");
	}
	state.SetBytesProcessed((int64_t)state.iterations() * 1000000);
}

void BM_HTTPGet1MB_libcurl(benchmark::State &state) {
	set_up();
	CurlClient curl;
	std::string big = url("/big");
	for (auto _ : state) {
		if (curl.get(big) != 1000000)
			state.SkipWithError("short body");
	}
	state.SetBytesProcessed((int64_t)state.iterations() * 1000000);
}

void BM_HTTPGet1000Small_HTTPClient(benchmark::State &state) {
	set_up();
	Ref<HTTPClient> client = engine_client(4096);
	for (auto _ : state) {
		// One iteration is 1,000 requests, so a reported time of 25 ms means 25 us per request.
		for (int i = 0; i < 1000; i++)
			benchmark::DoNotOptimize(engine_get(client.ptr(), "/small"));
	}
}

void BM_HTTPGet1000Small_libcurl(benchmark::State &state) {
	set_up();
	CurlClient curl;
	std::string small = url("/small");
	for (auto _ : state) {
		for (int i = 0; i < 1000; i++)
			benchmark::DoNotOptimize(curl.get(small));
	}
}

} // namespace

// The CPU column covers the benchmark's own thread; the server thread's work shows only in the
// wall time.
BENCHMARK(BM_TLSRead_StreamPeerSSL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TLSRead_SocketBIO)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TLSWrite_StreamPeerSSL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TLSWrite_SocketBIO)->Unit(benchmark::kMillisecond);
// Each Arg reaches engine_client as the read chunk size: the body spans 245 chunks of 4096 bytes
// but only 16 of 65536.
BENCHMARK(BM_HTTPGet1MB_HTTPClient)->Arg(4096)->Arg(16384)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HTTPGet1MB_libcurl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HTTPGet1000Small_HTTPClient)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HTTPGet1000Small_libcurl)->Unit(benchmark::kMillisecond);
