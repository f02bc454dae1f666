/* IP_Address: the text forms of both families, read and written. A parser
 * writes into a local copy and hands the bytes over only when the whole text
 * was read, so an error leaves nothing behind: the empty address. */
#include "core/io/ip_address.h"

#include <cstring>

#include "core/error_macros.h"

void IP_Address::clear() {
	memset(field8, 0, sizeof(field8));
}

bool IP_Address::operator==(const IP_Address &p_ip) const {
	return memcmp(field8, p_ip.field8, sizeof(field8)) == 0;
}

bool IP_Address::is_ipv4_mapped() const {
	static const uint8_t prefix[12] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff };
	return type == TYPE_IPV6 && memcmp(field8, prefix, sizeof(prefix)) == 0;
}

IP_Address IP_Address::unmapped() const {
	if (!is_ipv4_mapped())
		return *this;
	IP_Address ret;
	ret.type = TYPE_IPV4;
	memcpy(ret.field8, field8 + 12, 4);
	return ret;
}

IP_Address IP_Address::mapped() const {
	if (type != TYPE_IPV4)
		return *this;
	IP_Address ret;
	ret.type = TYPE_IPV6;
	ret.field8[10] = 0xff;
	ret.field8[11] = 0xff;
	memcpy(ret.field8 + 12, field8, 4);
	return ret;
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

/* Four "."-separated decimal pieces from p_start to the end, each 0 to 255.
 * A piece reads as String::to_int reads it (a '-' before its digits negates,
 * other characters are skipped), without wrapping: 300 is refused, not 44. */
static void _parse_ipv4(const String &p_string, int p_start, uint8_t *r_dest, bool &r_ok) {
	r_ok = false;
	const CharType *c = p_string.c_str();
	int len = p_string.length();
	uint8_t bytes[4];
	int pieces = 0;
	int value = 0;
	bool negative = false;
	for (int i = p_start; i <= len; i++) {
		if (i == len || c[i] == '.') {
			if (pieces == 4 || value > 255 || (negative && value != 0))
				ERR_FAIL();
			bytes[pieces++] = (uint8_t)value;
			value = 0;
			negative = false;
		} else if (c[i] >= '0' && c[i] <= '9') {
			value = MIN(value * 10 + (int)(c[i] - '0'), 256);
		} else if (c[i] == '-' && value == 0) {
			negative = !negative;
		}
	}
	if (pieces != 4)
		ERR_FAIL();
	memcpy(r_dest, bytes, 4);
	r_ok = true;
}

/* One group: at most four hex digits from p_start, up to ':' or the end;
 * digits past the fourth are ignored. */
static void _parse_hex(const String &p_string, int p_start, uint8_t *r_dest, bool &r_ok) {
	r_ok = false;
	uint16_t ret = 0;
	for (int i = p_start; i < p_start + 4 && i < p_string.length(); i++) {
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
	r_ok = true;
}

/* Up to eight entries, each a run of hex digits (its start index) or one
 * double colon; a dotted IPv4 ending, when present, is the last entry and
 * fills two groups. Without a double colon the missing groups are zero at
 * the end. More than eight groups, or a second double colon, is refused. */
static void _parse_ipv6(const String &p_string, uint8_t *r_dest, bool &r_ok) {
	r_ok = false;
	static const int MARKER = -1;
	int parts[8];
	int part_count = 0;
	int hex_parts = 0;
	bool part_open = false;
	bool zero_run = false;
	bool dotted = false;

	const CharType *c = p_string.c_str();
	for (int i = 0; i < p_string.length(); i++) {
		if (c[i] == ':') {
			if (i == 0)
				continue; // a leading double colon yields its marker from the second colon
			if (part_open) {
				part_open = false;
				continue;
			}
			if (zero_run || part_count == 8)
				ERR_FAIL();
			parts[part_count++] = MARKER;
			zero_run = true;
		} else if (c[i] == '.') {
			dotted = true;
		} else if (hex_digit_value(c[i]) >= 0) {
			if (part_open)
				continue;
			if (part_count == 8)
				ERR_FAIL();
			parts[part_count++] = i;
			part_open = true;
			hex_parts++;
		} else {
			ERR_FAIL();
		}
	}

	// Dots belong to the last run of digits, which must exist.
	if (dotted && (part_count == 0 || parts[part_count - 1] == MARKER))
		ERR_FAIL();
	int groups = hex_parts + (dotted ? 1 : 0);
	if (groups > 8)
		ERR_FAIL();
	int zero_groups = zero_run ? 8 - groups : 0;

	uint8_t bytes[16] = {};
	int g = 0;
	for (int p = 0; p < part_count; p++) {
		if (parts[p] == MARKER) {
			g += zero_groups;
		} else if (dotted && p == part_count - 1) {
			_parse_ipv4(p_string, parts[p], bytes + g * 2, r_ok);
			if (!r_ok)
				return;
			g += 2;
		} else {
			_parse_hex(p_string, parts[p], bytes + g * 2, r_ok);
			if (!r_ok)
				return;
			g++;
		}
	}
	memcpy(r_dest, bytes, 16);
	r_ok = true;
}

IP_Address::IP_Address(const String &p_string) {
	bool ok;
	if (p_string.find(":") < 0) {
		_parse_ipv4(p_string, 0, field8, ok);
		type = TYPE_IPV4;
	} else {
		_parse_ipv6(p_string, field8, ok);
		type = TYPE_IPV6;
	}
	if (!ok) {
		clear();
		type = TYPE_NONE;
	}
}

IP_Address::IP_Address(uint32_t p_a, uint32_t p_b, uint32_t p_c, uint32_t p_d, AddrType p_type) {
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
