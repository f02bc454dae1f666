/* Entry points of the OpenSSL module: the TLS stream implementation installed
 * as the factory of StreamPeerSSL, and its certificates released again. */
#ifndef OPENSSL_REGISTER_TYPES_H
#define OPENSSL_REGISTER_TYPES_H

void register_openssl_types();
void unregister_openssl_types();

#endif // OPENSSL_REGISTER_TYPES_H
