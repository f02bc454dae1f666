/* IP_Unix: the name service over getaddrinfo, and the machine's own addresses
 * from getifaddrs. Installed as the IP factory by the OS layer. */
#ifndef IP_UNIX_H
#define IP_UNIX_H

#include "core/io/ip.h"

class IP_Unix : public IP {
	OBJ_TYPE(IP_Unix, IP);

	static IP *_create_unix();

protected:
	IP_Address _resolve_hostname(const String &p_hostname, IP_Address::AddrType p_type) override;

public:
	void get_local_addresses(List<IP_Address> *r_addresses) const override;

	static void make_default();

	IP_Unix() {}
};

#endif // IP_UNIX_H
