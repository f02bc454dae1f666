/* IP_Address: the text forms of both families, read and written. Parsing
 * never fails loudly beyond its report: what it could not read stays zero. */
#include "core/io/ip_address.h"

#include "core/error_macros.h"

void IP_Address::clear() {
	for (int i = 0; i < 16; i++)
		field8[i] = 0;
}

bool IP_Address::operator==(const IP_Address &p_ip) const {
	for (int i = 0; i < 16; i++) {
		if (field8[i] != p_ip.field8[i])
			return false;
	}
	return true;
}

IP_Address::operator String() const {
	if (type == TYPE_NONE)
		return "0.0.0.0";
	if (type == TYPE_IPV4)
		return itos(field8[0]) + "." + itos(field8[1]) + "." + itos(field8[2]) + "." + itos(field8[3]);
	String ret;
	for (int i = 0; i < 8; i++) {
		if (i > 0)
			ret += ":";
		ret += String::num_int64(get_group(i), 16);
	}
	return ret;
}

/* Four "."-separated numbers from p_start on, each stored as its low 8 bits. */
static void _parse_ipv4(const String &p_string, int p_start, uint8_t *r_dest) {
	String ip = p_start > 0 ? p_string.substr(p_start, p_string.length() - p_start) : p_string;
	int slices[4];
	int count = 0;
	int from = 0;
	for (int i = 0; i <= ip.length(); i++) {
		if (i == ip.length() || ip[i] == '.') {
			if (count < 4)
				slices[count] = from;
			count++;
			from = i + 1;
		}
	}
	if (count != 4)
		ERR_FAIL();
	for (int i = 0; i < 4; i++) {
		int end = i < 3 ? slices[i + 1] - 1 : ip.length();
		r_dest[i] = (uint8_t)(ip.substr(slices[i], end - slices[i]).to_int() & 0xff);
	}
}

static void _parse_hex(const String &p_string, int p_start, uint8_t *r_dest) {
	uint16_t ret = 0;
	for (int i = p_start; i < p_start + 4; i++) {
		if (i >= p_string.length())
			break;
		CharType c = p_string[i];
		if (c == ':')
			break;
		int digit = hex_digit_value(c);
		if (digit < 0)
			ERR_FAIL();
		ret = (uint16_t)((ret << 4) + digit);
	}
	r_dest[0] = (uint8_t)(ret >> 8);
	r_dest[1] = (uint8_t)(ret & 0xff);
}

static void _parse_ipv6(const String &p_string, uint8_t *r_dest) {
	static const int MARKER = -1;
	Vector<int> parts;
	int parts_count = 0;
	bool part_found = false;
	bool part_skip = false;
	bool part_ipv4 = false;

	for (int i = 0; i < p_string.length(); i++) {
		CharType c = p_string[i];
		if (c == ':') {
			if (i == 0)
				continue; // a leading double colon yields its marker from the second colon
			if (!part_found) {
				part_skip = true;
				parts.push_back(MARKER);
			}
			part_found = false;
		} else if (c == '.') {
			part_ipv4 = true;
		} else if (hex_digit_value(c) >= 0) {
			if (!part_found) {
				parts.push_back(i);
				part_found = true;
				parts_count++;
			}
		} else {
			ERR_FAIL();
		}
	}

	int parts_extra = 0;
	if (part_skip)
		parts_extra = 8 - parts_count - (part_ipv4 ? 1 : 0);

	int g = 0;
	for (int p = 0; p < parts.size() && g < 8; p++) {
		if (parts[p] == MARKER) {
			for (int i = 0; i < parts_extra && g < 8; i++, g++) {
				r_dest[g * 2] = 0;
				r_dest[g * 2 + 1] = 0;
			}
			continue;
		}
		if (part_ipv4 && p == parts.size() - 1) {
			if (g <= 6)
				_parse_ipv4(p_string, parts[p], r_dest + g * 2);
			g += 2;
		} else {
			_parse_hex(p_string, parts[p], r_dest + g * 2);
			g++;
		}
	}
}

IP_Address::IP_Address(const String &p_string) {
	clear();
	if (p_string.find(":") < 0) {
		_parse_ipv4(p_string, 0, field8);
		type = TYPE_IPV4;
	} else {
		_parse_ipv6(p_string, field8);
		type = TYPE_IPV6;
	}
}

IP_Address::IP_Address(uint32_t p_a, uint32_t p_b, uint32_t p_c, uint32_t p_d, AddrType p_type) {
	clear();
	type = p_type;
	if (p_type == TYPE_IPV4) {
		field8[0] = (uint8_t)(p_a & 0xff);
		field8[1] = (uint8_t)(p_b & 0xff);
		field8[2] = (uint8_t)(p_c & 0xff);
		field8[3] = (uint8_t)(p_d & 0xff);
	} else if (p_type == TYPE_IPV6) {
		const uint32_t words[4] = { p_a, p_b, p_c, p_d };
		for (int i = 0; i < 4; i++) {
			field8[i * 4 + 0] = (uint8_t)(words[i] >> 24);
			field8[i * 4 + 1] = (uint8_t)(words[i] >> 16);
			field8[i * 4 + 2] = (uint8_t)(words[i] >> 8);
			field8[i * 4 + 3] = (uint8_t)words[i];
		}
	} else {
		type = TYPE_NONE;
		ERR_FAIL();
	}
}
