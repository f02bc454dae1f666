/* Registers StreamPeerSSL so that instancing it by name goes through its
 * factory, then installs the OpenSSL implementation as that factory. */
#include "modules/openssl/register_types.h"

#include "core/object_type_db.h"
#include "modules/openssl/stream_peer_openssl.h"

void register_openssl_types() {
	ObjectTypeDB::register_create_type<StreamPeerSSL>();
	StreamPeerOpenSSL::initialize_ssl();
}

void unregister_openssl_types() {
	StreamPeerOpenSSL::finalize_ssl();
}
