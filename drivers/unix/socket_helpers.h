/* The helpers the POSIX TCP stream, TCP server and UDP peer share: a socket
 * of the family an address type asks for (TYPE_IPV4 an IPv4 socket, every
 * other type an IPv6 socket that carries IPv4 as mapped addresses), and the
 * conversions between IP_Address and socket addresses. Every socket is made
 * close-on-exec, so a child process never inherits one. */
#ifndef SOCKET_HELPERS_H
#define SOCKET_HELPERS_H

#include <sys/socket.h>

#include "core/io/ip_address.h"

_FORCE_INLINE_ bool _is_valid_addr_type(IP_Address::AddrType p_type) {
	return p_type >= IP_Address::TYPE_NONE && p_type <= IP_Address::TYPE_ANY;
}

/* The new descriptor; -1, reported, for an address type outside TYPE_NONE to
 * TYPE_ANY or when the system makes no socket. */
int _socket_create(IP_Address::AddrType p_type, int p_sock_type, int p_protocol);

/* p_ip and p_port as the socket address a socket of p_family sends to: an
 * IPv6 socket reaches an IPv4 address in its mapped form, an IPv4 socket
 * reaches a mapped address as IPv4. The address's length, 0 when a socket
 * of that family cannot reach it (an IPv6 address from an IPv4 socket). */
socklen_t _set_sockaddr(struct sockaddr_storage *p_addr, const IP_Address &p_ip, int p_port, int p_family);

/* The address and port of a socket address: IPv4 or IPv6 as its family says,
 * the empty address and port 0 for any other family. */
void _set_ip_addr_port(IP_Address &r_ip, int &r_port, const struct sockaddr *p_addr);

#endif // SOCKET_HELPERS_H
