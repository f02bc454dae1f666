/* The shared socket helpers. */
#include "drivers/unix/socket_helpers.h"

#include <cstring>
#include <netinet/in.h>

#include "core/error_macros.h"

int _socket_create(IP_Address::AddrType p_type, int p_sock_type, int p_protocol) {
	// The caller turns the -1 into ERR_INVALID_PARAMETER.
	ERR_FAIL_COND_TEXT_RETURNED_V(!_is_valid_addr_type(p_type), "p_type > IP_Address::TYPE_ANY || p_type < IP_Address::TYPE_NONE", "ERR_INVALID_PARAMETER", -1);
	int family = p_type == IP_Address::TYPE_IPV4 ? AF_INET : AF_INET6;
	int sockfd = socket(family, p_sock_type | SOCK_CLOEXEC, p_protocol);
	ERR_FAIL_COND_V(sockfd == -1, -1);
	if (family == AF_INET6) {
		// Cleared explicitly because the system-wide default may be on. A failure only warns,
		// since the socket still carries IPv6. TCPServerPosix::listen sets the option again for
		// TYPE_IPV6, before it binds.
		int v6only = 0;
		if (setsockopt(sockfd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof(v6only)) != 0)
			WARN_PRINT("Unable to set IPv4 address mapping over IPv6");
	}
	return sockfd;
}

socklen_t _set_sockaddr(struct sockaddr_storage *p_addr, const IP_Address &p_ip, int p_port, int p_family) {
	// Also clears the flow label, the scope id and the IPv4 padding, which nothing below sets.
	memset(p_addr, 0, sizeof(struct sockaddr_storage));
	if (p_family == AF_INET6) {
		IP_Address ip = p_ip.mapped();
		struct sockaddr_in6 *addr6 = (struct sockaddr_in6 *)p_addr;
		addr6->sin6_family = AF_INET6;
		// The cast keeps the low 16 bits, so 65536 would become port 0; 8080 (0x1F90) is stored as
		// the bytes 1F 90.
		addr6->sin6_port = htons((uint16_t)p_port);
		// The empty address stays all zero, as its IPv4 form 0.0.0.0 would.
		if (ip.type == IP_Address::TYPE_IPV6)
			memcpy(&addr6->sin6_addr, ip.field8, 16);
		return sizeof(struct sockaddr_in6);
	}
	IP_Address ip = p_ip.unmapped();
	// Still IPv6 after unmapping means it has no IPv4 form; p_addr is then left zeroed, with no
	// family set.
	if (ip.type == IP_Address::TYPE_IPV6)
		return 0;
	struct sockaddr_in *addr4 = (struct sockaddr_in *)p_addr;
	addr4->sin_family = AF_INET;
	addr4->sin_port = htons((uint16_t)p_port);
	memcpy(&addr4->sin_addr, ip.field8, 4);
	return sizeof(struct sockaddr_in);
}

void _set_ip_addr_port(IP_Address &r_ip, int &r_port, const struct sockaddr *p_addr) {
	r_ip = IP_Address();
	r_port = 0;
	if (p_addr->sa_family == AF_INET) {
		const struct sockaddr_in *addr4 = (const struct sockaddr_in *)p_addr;
		r_ip.type = IP_Address::TYPE_IPV4;
		memcpy(r_ip.field8, &addr4->sin_addr, 4);
		r_port = ntohs(addr4->sin_port);
	} else if (p_addr->sa_family == AF_INET6) {
		const struct sockaddr_in6 *addr6 = (const struct sockaddr_in6 *)p_addr;
		// An IPv4 peer of a dual-stack socket arrives here as ::ffff:a.b.c.d and stays mapped, so
		// a caller comparing hosts unmaps it first, as TCPServerPosix::_is_admitted does.
		r_ip.type = IP_Address::TYPE_IPV6;
		memcpy(r_ip.field8, &addr6->sin6_addr, 16);
		r_port = ntohs(addr6->sin6_port);
	}
}
