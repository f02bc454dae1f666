/* IP_Address: one IPv4 or IPv6 address as a plain value, a family and 16 bytes
 * in network order. IPv4 fills bytes 0 to 3 and leaves the rest zero (it is
 * not stored in the mapped IPv6 form). Equality compares the bytes alone. Text
 * that does not parse gives the empty address (TYPE_NONE, all bytes zero). */
#ifndef IP_ADDRESS_H
#define IP_ADDRESS_H

#include "core/ustring.h"

struct IP_Address {
	// As the type of an address, the family; as a requested type, a bit set
	// (bit 0 IPv4, bit 1 IPv6).
	enum AddrType : int {
		TYPE_NONE = 0,
		TYPE_IPV4 = 1,
		TYPE_IPV6 = 2,
		TYPE_ANY = 3,
	};

	AddrType type = TYPE_NONE;
	uint8_t field8[16] = {};

	/* Group i of the eight 16-bit groups, high byte first. */
	_FORCE_INLINE_ uint16_t get_group(int p_idx) const { return (uint16_t)((field8[p_idx * 2] << 8) | field8[p_idx * 2 + 1]); }
	_FORCE_INLINE_ void set_group(int p_idx, uint16_t p_value) {
		field8[p_idx * 2] = (uint8_t)(p_value >> 8);
		field8[p_idx * 2 + 1] = (uint8_t)(p_value & 0xff);
	}

	/* An IPv6 address of the form ::ffff:a.b.c.d. */
	bool is_ipv4_mapped() const;
	/* The IPv4 address a mapped IPv6 address stands for; any other address as it is. */
	IP_Address unmapped() const;
	/* The IPv4 address in the mapped IPv6 form; any other address as it is. */
	IP_Address mapped() const;

	void clear();
	bool operator==(const IP_Address &p_ip) const;
	bool operator!=(const IP_Address &p_ip) const { return !(*this == p_ip); }
	operator String() const;

	IP_Address(const String &p_string);
	IP_Address(uint32_t p_a, uint32_t p_b, uint32_t p_c, uint32_t p_d, AddrType p_type = TYPE_IPV4);
	IP_Address() {}
};

#endif // IP_ADDRESS_H
