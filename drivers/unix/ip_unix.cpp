/* IP_Unix. Only the first answer of getaddrinfo is used, so for a request of
 * either family the system resolver's order decides which one wins. */
#include "drivers/unix/ip_unix.h"

#include <cstring>
#include <ifaddrs.h>
#include <netdb.h>

#include "drivers/unix/socket_helpers.h"

IP *IP_Unix::_create_unix() {
	return memnew(IP_Unix);
}

void IP_Unix::make_default() {
	IP::_create = IP_Unix::_create_unix;
}

IP_Address IP_Unix::_resolve_hostname(const String &p_hostname, IP_Address::AddrType p_type) {
	struct addrinfo hints;
	memset(&hints, 0, sizeof(hints));
	if (p_type == IP_Address::TYPE_IPV4) {
		hints.ai_family = AF_INET;
	} else if (p_type == IP_Address::TYPE_IPV6) {
		hints.ai_family = AF_INET6;
	} else {
		hints.ai_family = AF_UNSPEC;
		hints.ai_flags = AI_ADDRCONFIG | AI_V4MAPPED;
	}

	struct addrinfo *result = nullptr;
	int s = getaddrinfo(p_hostname.utf8().get_data(), nullptr, &hints, &result);
	if (s != 0) {
		ERR_PRINT("getaddrinfo failed!");
		return IP_Address();
	}
	if (result == nullptr || result->ai_addr == nullptr) {
		ERR_PRINT("Invalid response from getaddrinfo");
		if (result)
			freeaddrinfo(result);
		return IP_Address();
	}

	IP_Address ip;
	int port;
	_set_ip_addr_port(ip, port, result->ai_addr);
	freeaddrinfo(result);
	return ip;
}

void IP_Unix::get_local_addresses(List<IP_Address> *r_addresses) const {
	struct ifaddrs *ifaddr;
	if (getifaddrs(&ifaddr) == -1)
		return;
	for (struct ifaddrs *ifa = ifaddr; ifa; ifa = ifa->ifa_next) {
		if (!ifa->ifa_addr)
			continue;
		IP_Address ip;
		int port;
		_set_ip_addr_port(ip, port, ifa->ifa_addr);
		r_addresses->push_back(ip);
	}
	freeifaddrs(ifaddr);
}
