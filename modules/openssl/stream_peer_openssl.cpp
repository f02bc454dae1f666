/* StreamPeerOpenSSL: the library set-up, the trusted-certificate list, the
 * handshake with its verification callback and name checks, the BIO bridge
 * and the five primitive operations. A handshake that does not complete frees
 * its connection and context at once and leaves the stream disconnected. */
#include "modules/openssl/stream_peer_openssl.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstring>
#include <mutex>
#include <strings.h>

#include "core/globals.h"
#include "core/io/ip_address.h"
#include "core/os/file_access.h"
#include "core/print_string.h"

BIO_METHOD *StreamPeerOpenSSL::_bio_method = nullptr;

namespace {

// The trusted certificates: written at registration and by
// load_certs_from_memory, read by every validating connect, on any thread.
std::mutex certs_mutex;
Vector<X509 *> certs;

// The library's source/sink type flag with our own number.
const int BIO_TYPE_STREAM_PEER = BIO_TYPE_SOURCE_SINK | 100;

} // namespace

/* The BIO bridge. */

int StreamPeerOpenSSL::_bio_create(BIO *p_bio) {
	BIO_set_init(p_bio, 1);
	BIO_set_data(p_bio, nullptr);
	BIO_clear_flags(p_bio, INT_MAX);
	return 1;
}

int StreamPeerOpenSSL::_bio_destroy(BIO *p_bio) {
	if (p_bio == nullptr)
		return 0;
	BIO_set_data(p_bio, nullptr);
	BIO_set_init(p_bio, 0);
	BIO_clear_flags(p_bio, INT_MAX);
	return 1;
}

int StreamPeerOpenSSL::_bio_read(BIO *p_bio, char *p_buffer, int p_length) {
	if (p_buffer == nullptr || p_length <= 0)
		return 0;
	StreamPeerOpenSSL *sp = static_cast<StreamPeerOpenSSL *>(BIO_get_data(p_bio));
	ERR_FAIL_COND_V(sp == NULL, 0);
	BIO_clear_retry_flags(p_bio);
	if (sp->underlying.is_null())
		return -1;
	Error err = sp->underlying->get_data(reinterpret_cast<uint8_t *>(p_buffer), p_length);
	return err == OK ? p_length : -1;
}

int StreamPeerOpenSSL::_bio_write(BIO *p_bio, const char *p_data, int p_length) {
	if (p_data == nullptr || p_length <= 0)
		return 0;
	StreamPeerOpenSSL *sp = static_cast<StreamPeerOpenSSL *>(BIO_get_data(p_bio));
	ERR_FAIL_COND_V(sp == NULL, 0);
	BIO_clear_retry_flags(p_bio);
	if (sp->underlying.is_null())
		return -1;
	Error err = sp->underlying->put_data(reinterpret_cast<const uint8_t *>(p_data), p_length);
	return err == OK ? p_length : -1;
}

int StreamPeerOpenSSL::_bio_puts(BIO *p_bio, const char *p_text) {
	if (p_text == nullptr)
		return 0;
	size_t len = strlen(p_text);
	if (len == 0 || len > INT_MAX)
		return 0;
	return _bio_write(p_bio, p_text, (int)len);
}

int StreamPeerOpenSSL::_bio_gets(BIO *, char *, int) {
	return -1;
}

long StreamPeerOpenSSL::_bio_ctrl(BIO *, int p_command, long, void *) {
	return p_command == BIO_CTRL_FLUSH ? 1 : 0;
}

/* Name checks. */

bool StreamPeerOpenSSL::_match_host_name(const char *p_name, const char *p_host) {
	if (p_name == nullptr || p_host == nullptr || *p_name == 0 || *p_host == 0)
		return false;
	if (strcasecmp(p_name, p_host) == 0)
		return true;
	// An address literal is only ever compared as it is written.
	String host_text;
	host_text.parse_utf8(p_host);
	if (host_text.is_valid_ip_address())
		return false;

	const char *star = strchr(p_name, '*');
	const char *name_dot = strchr(p_name, '.');
	if (star == nullptr || name_dot == nullptr || star > name_dot)
		return false;
	if (strchr(name_dot + 1, '.') == nullptr) // fewer than two dots
		return false;
	if (strchr(star + 1, '*') != nullptr) // one star, in the first label
		return false;
	if (strncasecmp(p_name, "xn--", 4) == 0)
		return false;

	const char *host_dot = strchr(p_host, '.');
	if (host_dot == nullptr || strcasecmp(host_dot, name_dot) != 0)
		return false;
	size_t name_label = (size_t)(name_dot - p_name);
	size_t host_label = (size_t)(host_dot - p_host);
	if (host_label < name_label) // the star stands for at least one character
		return false;
	size_t prefix = (size_t)(star - p_name);
	size_t suffix = (size_t)(name_dot - star - 1);
	return strncasecmp(p_host, p_name, prefix) == 0 && strncasecmp(host_dot - suffix, star + 1, suffix) == 0;
}

Error StreamPeerOpenSSL::_match_subject_alternative_name(const char *p_host, const X509 *p_cert) {
	STACK_OF(GENERAL_NAME) *names = static_cast<STACK_OF(GENERAL_NAME) *>(X509_get_ext_d2i(p_cert, NID_subject_alt_name, nullptr, nullptr));
	if (names == nullptr)
		return ERR_FILE_NOT_FOUND;

	// A host given as an address literal is also matched against the
	// address entries, byte for byte; a host name never is.
	String host_text;
	host_text.parse_utf8(p_host);
	IP_Address host_address;
	int address_size = 0;
	if (host_text.is_valid_ip_address()) {
		host_address = IP_Address(host_text);
		address_size = host_address.type == IP_Address::TYPE_IPV4 ? 4 : (host_address.type == IP_Address::TYPE_IPV6 ? 16 : 0);
	}

	Error result = FAILED;
	int count = sk_GENERAL_NAME_num(names);
	for (int i = 0; i < count; i++) {
		const GENERAL_NAME *name = sk_GENERAL_NAME_value(names, i);
		if (name->type == GEN_IPADD) {
			const unsigned char *bytes = ASN1_STRING_get0_data(name->d.iPAddress);
			if (address_size && bytes && ASN1_STRING_length(name->d.iPAddress) == address_size && memcmp(bytes, host_address.field8, (size_t)address_size) == 0) {
				result = OK;
				break;
			}
			continue;
		}
		if (name->type != GEN_DNS)
			continue;
		const char *dns = reinterpret_cast<const char *>(ASN1_STRING_get0_data(name->d.dNSName));
		int len = ASN1_STRING_length(name->d.dNSName);
		if (dns == nullptr || len < 0 || strlen(dns) != (size_t)len) {
			result = ERR_INVALID_PARAMETER;
			break;
		}
		if (_match_host_name(dns, p_host)) {
			result = OK;
			break;
		}
	}
	sk_GENERAL_NAME_pop_free(names, GENERAL_NAME_free);
	return result;
}

Error StreamPeerOpenSSL::_match_common_name(const char *p_host, const X509 *p_cert) {
	const X509_NAME *subject = X509_get_subject_name(p_cert);
	int common_name_loc = subject ? X509_NAME_get_index_by_NID(subject, NID_commonName, -1) : -1;
	ERR_FAIL_COND_V(common_name_loc < 0, ERR_INVALID_PARAMETER);

	const X509_NAME_ENTRY *common_name_entry = X509_NAME_get_entry(subject, common_name_loc);
	ERR_FAIL_COND_V(common_name_entry == NULL, ERR_INVALID_PARAMETER);

	const ASN1_STRING *common_name_asn1 = X509_NAME_ENTRY_get_data(common_name_entry);
	ERR_FAIL_COND_V(common_name_asn1 == NULL, ERR_INVALID_PARAMETER);

	const char *common_name = reinterpret_cast<const char *>(ASN1_STRING_get0_data(common_name_asn1));
	int len = ASN1_STRING_length(common_name_asn1);
	bool malformed_certificate = common_name == nullptr || len < 0 || strlen(common_name) != (size_t)len;
	ERR_FAIL_COND_V(malformed_certificate, ERR_INVALID_PARAMETER);

	return _match_host_name(common_name, p_host) ? OK : FAILED;
}

int StreamPeerOpenSSL::_cert_verify_callback(X509_STORE_CTX *p_store_context, void *p_stream) {
	StreamPeerOpenSSL *ssl = static_cast<StreamPeerOpenSSL *>(p_stream);

	bool base_cert_valid = X509_verify_cert(p_store_context) > 0;
	if (!base_cert_valid) {
		print_line("Cause: " + String(X509_verify_cert_error_string(X509_STORE_CTX_get_error(p_store_context))));
		ERR_print_errors_fp(stdout);
	}

	// The certificate the chain was built for: the server's own.
	X509 *server_cert = X509_STORE_CTX_get0_cert(p_store_context);
	ERR_FAIL_COND_V(!server_cert, 0);

	char cert_str[256];
	X509_NAME_oneline(X509_get_subject_name(server_cert), cert_str, sizeof(cert_str));
	print_line("CERT STR: " + String(cert_str));
	print_line("VALID: " + itos(base_cert_valid));

	if (!base_cert_valid)
		return 0;
	if (!ssl->verify_host_name)
		return 1;

	CharString host = ssl->host_name.utf8();
	Error err = _match_subject_alternative_name(host.get_data(), server_cert);
	if (err == ERR_FILE_NOT_FOUND)
		err = _match_common_name(host.get_data(), server_cert);
	if (err != OK) {
		ssl->status = STATUS_ERROR_HOSTNAME_MISMATCH;
		X509_STORE_CTX_set_error(p_store_context, X509_V_ERR_HOSTNAME_MISMATCH);
		return 0;
	}
	return 1;
}

/* Certificates and set-up. */

void StreamPeerOpenSSL::_load_certs(const DVector<uint8_t> &p_array) {
	int size = p_array.size();
	if (size == 0)
		return;
	DVector<uint8_t>::Read r = p_array.read();
	const uint8_t *bytes = r.ptr();
	const void *end = memchr(bytes, 0, (size_t)size);
	int len = end ? (int)(static_cast<const uint8_t *>(end) - bytes) : size;

	BIO *mem = BIO_new(BIO_s_mem());
	ERR_FAIL_COND(!mem);
	if (len > 0)
		BIO_write(mem, bytes, len);
	{
		std::lock_guard<std::mutex> guard(certs_mutex);
		while (true) {
			X509 *cert = PEM_read_bio_X509(mem, nullptr, nullptr, nullptr);
			if (!cert)
				break;
			certs.push_back(cert);
		}
	}
	BIO_free(mem);
	// The read that ended the list leaves its error behind; later calls on
	// this thread must not see it as theirs.
	ERR_clear_error();
}

int StreamPeerOpenSSL::get_cert_count() {
	std::lock_guard<std::mutex> guard(certs_mutex);
	return certs.size();
}

StreamPeerSSL *StreamPeerOpenSSL::_create_func() {
	return memnew(StreamPeerOpenSSL);
}

void StreamPeerOpenSSL::initialize_ssl() {
	available = true;
	load_certs_func = _load_certs;
	_create = _create_func;

	static bool library_ready = false;
	if (!library_ready) {
		// No configuration file of the library is ever read.
		OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
		_bio_method = BIO_meth_new(BIO_TYPE_STREAM_PEER, "streampeer glue");
		BIO_meth_set_write(_bio_method, _bio_write);
		BIO_meth_set_read(_bio_method, _bio_read);
		BIO_meth_set_puts(_bio_method, _bio_puts);
		BIO_meth_set_gets(_bio_method, _bio_gets);
		BIO_meth_set_ctrl(_bio_method, _bio_ctrl);
		BIO_meth_set_create(_bio_method, _bio_create);
		BIO_meth_set_destroy(_bio_method, _bio_destroy);
		library_ready = true;
	}

	String certs_path = GLOBAL_DEF("ssl/certificates", "");
	if (Globals::get_singleton())
		Globals::get_singleton()->set_custom_property_info("ssl/certificates", PropertyInfo(Variant::STRING, "ssl/certificates", PROPERTY_HINT_FILE, "*.crt"));
	if (certs_path != "") {
		FileAccess *f = FileAccess::open(certs_path, FileAccess::READ);
		if (f) {
			uint64_t len = f->get_len();
			DVector<uint8_t> data;
			if (len < (uint64_t)INT_MAX && data.resize((int)len + 1) == OK) {
				DVector<uint8_t>::Write w = data.write();
				f->get_buffer(w.ptr(), (int)len);
				w[(int)len] = 0;
			}
			memdelete(f);
			_load_certs(data);
			print_line("Loaded certs from '" + certs_path + "':  " + itos(get_cert_count()));
		}
	}

	String config_path = GLOBAL_DEF("ssl/config", "");
	if (Globals::get_singleton())
		Globals::get_singleton()->set_custom_property_info("ssl/config", PropertyInfo(Variant::STRING, "ssl/config", PROPERTY_HINT_FILE, "*.cnf"));
	if (config_path != "") {
		Vector<uint8_t> bytes = FileAccess::get_file_as_array(config_path);
		if (bytes.size() > 0) {
			DVector<uint8_t> data;
			if (data.resize(bytes.size() + 1) == OK) {
				DVector<uint8_t>::Write w = data.write();
				memcpy(w.ptr(), bytes.ptr(), (size_t)bytes.size());
				w[bytes.size()] = 0;
			}
			_load_certs(data);
		}
		print_line("Loaded certs from '" + config_path + "':  " + itos(get_cert_count()));
	}
}

void StreamPeerOpenSSL::finalize_ssl() {
	std::lock_guard<std::mutex> guard(certs_mutex);
	for (int i = 0; i < certs.size(); i++)
		X509_free(certs[i]);
	certs.clear();
}

/* The stream. */

Error StreamPeerOpenSSL::accept(const Ref<StreamPeer> &) {
	return ERR_UNAVAILABLE;
}

void StreamPeerOpenSSL::_release_connection() {
	if (tls_connection)
		SSL_free(tls_connection); // frees the BIO with it
	tls_connection = nullptr;
	bio = nullptr;
	if (context)
		SSL_CTX_free(context);
	context = nullptr;
	underlying.unref();
	connected = false;
	verify_chain = false;
	verify_host_name = false;
}

Error StreamPeerOpenSSL::connect(const Ref<StreamPeer> &p_base, bool p_validate_certs, const String &p_for_hostname, bool p_verify_host_name) {
	if (connected)
		disconnect();
	ERR_FAIL_COND_V(p_base.is_null(), ERR_INVALID_PARAMETER);
	// Validation checks the name the caller means to reach: without one,
	// any trusted certificate would pass.
	ERR_FAIL_COND_V(p_validate_certs && p_for_hostname.empty(), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!_bio_method, ERR_UNCONFIGURED);

	host_name = p_for_hostname;
	status = STATUS_DISCONNECTED;

	context = SSL_CTX_new(TLS_client_method());
	ERR_FAIL_COND_V(!context, ERR_OUT_OF_MEMORY);
	SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);

	underlying = p_base;
	verify_chain = p_validate_certs;
	verify_host_name = p_validate_certs && p_verify_host_name;

	if (verify_chain) {
		X509_STORE *store = SSL_CTX_get_cert_store(context);
		{
			std::lock_guard<std::mutex> guard(certs_mutex);
			for (int i = 0; i < certs.size(); i++)
				X509_STORE_add_cert(store, certs[i]);
		}
		SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
		SSL_CTX_set_cert_verify_callback(context, _cert_verify_callback, this);
		SSL_CTX_set_verify_depth(context, max_chain_depth + 1);
	}

	tls_connection = SSL_new(context);
	bio = tls_connection ? BIO_new(_bio_method) : nullptr;
	if (!bio) {
		_release_connection();
		ERR_FAIL_V(ERR_OUT_OF_MEMORY);
	}
	BIO_set_data(bio, this);
	SSL_set_bio(tls_connection, bio, bio);

	// No server name indication for an address literal.
	if (!host_name.empty() && !host_name.is_valid_ip_address()) {
		CharString name = host_name.utf8();
		SSL_set_tlsext_host_name(tls_connection, name.get_data());
	}

	blocking_io = true;
	SSL_set_mode(tls_connection, SSL_MODE_AUTO_RETRY);

	ERR_clear_error();
	int result;
	{
		BlockingCall call; // the whole handshake within the underlying stream's limit
		result = SSL_connect(tls_connection);
	}
	print_line("CONNECTION RESULT: " + itos(result));
	if (result < 1) {
		ERR_print_errors_fp(stdout);
		_print_error(result);
	}

	X509 *peer = SSL_get1_peer_certificate(tls_connection);
	if (peer) {
		print_line("cert_ok: " + itos(SSL_get_verify_result(tls_connection) == X509_V_OK));
		X509_free(peer);
	}

	if (result < 1) {
		// STATUS_ERROR_HOSTNAME_MISMATCH, when the callback set it, stays.
		_release_connection();
		return ERR_CANT_CONNECT;
	}

	connected = true;
	status = STATUS_CONNECTED;
	return OK;
}

StreamPeerSSL::Status StreamPeerOpenSSL::get_status() const {
	return status;
}

void StreamPeerOpenSSL::disconnect() {
	if (!connected)
		return;
	SSL_shutdown(tls_connection);
	_release_connection();
	status = STATUS_DISCONNECTED;
}

void StreamPeerOpenSSL::_print_error(int p_result) {
	int err = SSL_get_error(tls_connection, p_result);
	switch (err) {
		case SSL_ERROR_NONE:
			ERR_PRINT("NO ERROR: The TLS/SSL I/O operation completed");
			break;
		case SSL_ERROR_SSL:
			ERR_PRINT("A failure in the SSL library occurred, usually a protocol error.");
			break;
		case SSL_ERROR_WANT_READ:
		case SSL_ERROR_WANT_WRITE:
			ERR_PRINT("The operation did not complete.");
			break;
		case SSL_ERROR_WANT_X509_LOOKUP:
			ERR_PRINT("The operation did not complete because an application callback set by SSL_CTX_set_client_cert_cb() has asked to be called again.");
			break;
		case SSL_ERROR_SYSCALL:
			ERR_PRINT("Some I/O error occurred. The OpenSSL error queue may contain more information on the error.");
			break;
		case SSL_ERROR_ZERO_RETURN:
			ERR_PRINT("The TLS/SSL connection has been closed.");
			ERR_PRINT("The operation did not complete.");
			break;
		case SSL_ERROR_WANT_CONNECT:
		case SSL_ERROR_WANT_ACCEPT:
			ERR_PRINT("The connect/accept operation did not complete");
			break;
		default:
			break;
	}
}

Error StreamPeerOpenSSL::put_data(const uint8_t *p_data, int p_bytes) {
	ERR_FAIL_COND_V(!connected, ERR_UNCONFIGURED);
	BlockingCall call; // every record written shares the underlying stream's deadline
	while (p_bytes > 0) {
		ERR_clear_error();
		int ret = SSL_write(tls_connection, p_data, p_bytes);
		if (ret <= 0) {
			_print_error(ret);
			disconnect();
			return ERR_CONNECTION_ERROR;
		}
		p_data += ret;
		p_bytes -= ret;
	}
	return OK;
}

Error StreamPeerOpenSSL::put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) {
	ERR_FAIL_COND_V(!connected, ERR_UNCONFIGURED);
	if (p_bytes == 0) {
		r_sent = 0;
		return OK;
	}
	Error err = put_data(p_data, p_bytes);
	r_sent = err == OK ? p_bytes : 0;
	return err;
}

Error StreamPeerOpenSSL::get_data(uint8_t *p_buffer, int p_bytes) {
	ERR_FAIL_COND_V(!connected, ERR_UNCONFIGURED);
	BlockingCall call; // every record read shares the underlying stream's deadline
	while (p_bytes > 0) {
		ERR_clear_error();
		int ret = SSL_read(tls_connection, p_buffer, p_bytes);
		if (ret <= 0) {
			_print_error(ret);
			disconnect();
			return ERR_CONNECTION_ERROR;
		}
		p_buffer += ret;
		p_bytes -= ret;
	}
	return OK;
}

Error StreamPeerOpenSSL::get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
	ERR_FAIL_COND_V(!connected, ERR_UNCONFIGURED);
	if (p_bytes == 0) {
		r_received = 0;
		return OK;
	}
	Error err = get_data(p_buffer, p_bytes);
	r_received = err == OK ? p_bytes : 0;
	return err;
}

int StreamPeerOpenSSL::get_available_bytes() const {
	ERR_FAIL_COND_V(!connected, 0);
	return SSL_pending(tls_connection);
}

StreamPeerOpenSSL::~StreamPeerOpenSSL() {
	disconnect();
	underlying.unref();
}
