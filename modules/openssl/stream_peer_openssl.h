/* StreamPeerOpenSSL: the TLS client stream on OpenSSL 3. A BIO of our own
 * carries the library's encrypted bytes over the underlying StreamPeer with
 * its blocking reads and writes (exactly the length asked; read-ahead stays
 * off), so every library call completes or fails on the spot. The handshake,
 * each get_data and each put_data is one blocking call of the underlying
 * stream, whose time limit bounds it whole, however many records it takes.
 * The trusted certificates are one class-wide list, read once from the PEM
 * files named by "ssl/certificates" and "ssl/config" and guarded by a mutex;
 * each validating connect copies them into its own fresh store. The
 * verification callback checks the chain, then the host name: the DNS names
 * of the subject alternative names, or the common name only when there is no
 * such extension. The class has no class-database identity of its own: its
 * instances are "StreamPeerSSL". */
#ifndef STREAM_PEER_OPENSSL_H
#define STREAM_PEER_OPENSSL_H

#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "core/io/stream_peer_ssl.h"

class StreamPeerOpenSSL : public StreamPeerSSL {
	Status status = STATUS_DISCONNECTED;
	String host_name;
	int max_chain_depth = 9;
	SSL_CTX *context = nullptr;
	SSL *tls_connection = nullptr;
	BIO *bio = nullptr;
	bool connected = false;
	bool blocking_io = true;
	bool verify_chain = false;
	bool verify_host_name = false;
	Ref<StreamPeer> underlying;

	static BIO_METHOD *_bio_method;

	static int _bio_create(BIO *p_bio);
	static int _bio_destroy(BIO *p_bio);
	static int _bio_read(BIO *p_bio, char *p_buffer, int p_length);
	static int _bio_write(BIO *p_bio, const char *p_data, int p_length);
	static int _bio_puts(BIO *p_bio, const char *p_text);
	static int _bio_gets(BIO *p_bio, char *p_buffer, int p_length);
	static long _bio_ctrl(BIO *p_bio, int p_command, long p_number, void *p_pointer);

	static int _cert_verify_callback(X509_STORE_CTX *p_store_context, void *p_stream);
	static StreamPeerSSL *_create_func();
	static void _load_certs(const DVector<uint8_t> &p_array);

	void _print_error(int p_result);
	/* Frees what a connect made, without the close notification. */
	void _release_connection();

public:
	/* The certificate name checks; public so that their tables can be tested. */
	static Error _match_subject_alternative_name(const char *p_host, const X509 *p_cert);
	static Error _match_common_name(const char *p_host, const X509 *p_cert);
	static bool _match_host_name(const char *p_name, const char *p_host);

	Error accept(const Ref<StreamPeer> &p_base) override;
	Error connect(const Ref<StreamPeer> &p_base, bool p_validate_certs, const String &p_for_hostname, bool p_verify_host_name) override;
	Status get_status() const override;
	void disconnect() override;

	Error put_data(const uint8_t *p_data, int p_bytes) override;
	Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override;
	Error get_data(uint8_t *p_buffer, int p_bytes) override;
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override;
	int get_available_bytes() const override;

	static void initialize_ssl();
	static void finalize_ssl();
	/* How many trusted certificates the class holds. */
	static int get_cert_count();

	StreamPeerOpenSSL() {}
	~StreamPeerOpenSSL();
};

#endif // STREAM_PEER_OPENSSL_H
