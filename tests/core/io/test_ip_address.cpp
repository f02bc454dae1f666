// IP_Address: the text forms of both families against Python's ipaddress
// module, the lenient forms kept and the malformed ones refused, equality and
// the mapped IPv4 form.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/io/ip_address.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"

namespace {

std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

// Writes two lower-case digits per byte, the form Python's bytes.hex() gives, so both sides
// compare as plain strings. The buffer holds the two digits and the terminating zero; p_count may
// be at most 16, the size of an address.
std::string hex_bytes(const IP_Address &p_ip, int p_count) {
	std::string out;
	char buf[3];
	for (int i = 0; i < p_count; i++) {
		snprintf(buf, sizeof(buf), "%02x", p_ip.field8[i]);
		out += buf;
	}
	return out;
}

struct Literal {
	const char *text;
	IP_Address::AddrType type;
	const char *printed;
};

const Literal literals[] = {
	{ "0.0.0.0", IP_Address::TYPE_IPV4, "0.0.0.0" },
	{ "127.0.0.1", IP_Address::TYPE_IPV4, "127.0.0.1" },
	{ "192.168.0.1", IP_Address::TYPE_IPV4, "192.168.0.1" },
	{ "255.255.255.255", IP_Address::TYPE_IPV4, "255.255.255.255" },
	{ "10.0.0.7", IP_Address::TYPE_IPV4, "10.0.0.7" },
	{ "172.16.254.1", IP_Address::TYPE_IPV4, "172.16.254.1" },
	{ "100.64.0.1", IP_Address::TYPE_IPV4, "100.64.0.1" },
	{ "8.8.4.4", IP_Address::TYPE_IPV4, "8.8.4.4" },
	{ "::", IP_Address::TYPE_IPV6, "0:0:0:0:0:0:0:0" },
	{ "::1", IP_Address::TYPE_IPV6, "0:0:0:0:0:0:0:1" },
	{ "1::", IP_Address::TYPE_IPV6, "1:0:0:0:0:0:0:0" },
	{ "1::8", IP_Address::TYPE_IPV6, "1:0:0:0:0:0:0:8" },
	{ "fe80::1", IP_Address::TYPE_IPV6, "fe80:0:0:0:0:0:0:1" },
	{ "FE80::0202:B3FF:FE1E:8329", IP_Address::TYPE_IPV6, "fe80:0:0:0:202:b3ff:fe1e:8329" },
	{ "2001:db8::", IP_Address::TYPE_IPV6, "2001:db8:0:0:0:0:0:0" },
	{ "2001:db8:85a3::8a2e:370:7334", IP_Address::TYPE_IPV6, "2001:db8:85a3:0:0:8a2e:370:7334" },
	{ "2001:0db8:0000:0000:0000:ff00:0042:8329", IP_Address::TYPE_IPV6, "2001:db8:0:0:0:ff00:42:8329" },
	{ "1:2:3:4:5:6:7:8", IP_Address::TYPE_IPV6, "1:2:3:4:5:6:7:8" },
	{ "1:2:3:4:5:6:7::", IP_Address::TYPE_IPV6, "1:2:3:4:5:6:7:0" },
	{ "::2:3:4:5:6:7:8", IP_Address::TYPE_IPV6, "0:2:3:4:5:6:7:8" },
	{ "ff02::1:ff00:1", IP_Address::TYPE_IPV6, "ff02:0:0:0:0:1:ff00:1" },
	{ "abcd:ef01:2345:6789:ABCD:EF01:2345:6789", IP_Address::TYPE_IPV6, "abcd:ef01:2345:6789:abcd:ef01:2345:6789" },
	{ "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", IP_Address::TYPE_IPV6, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff" },
	{ "fd00::2", IP_Address::TYPE_IPV6, "fd00:0:0:0:0:0:0:2" },
	{ "::ffff:1.2.3.4", IP_Address::TYPE_IPV6, "0:0:0:0:0:ffff:102:304" },
	{ "0:0:0:0:0:ffff:1.2.3.4", IP_Address::TYPE_IPV6, "0:0:0:0:0:ffff:102:304" },
	{ "::ffff:127.0.0.1", IP_Address::TYPE_IPV6, "0:0:0:0:0:ffff:7f00:1" },
	{ "::1.2.3.4", IP_Address::TYPE_IPV6, "0:0:0:0:0:0:102:304" },
	{ "64:ff9b::192.0.2.33", IP_Address::TYPE_IPV6, "64:ff9b:0:0:0:0:c000:221" },
	{ "1:2:3:4:5:6:1.2.3.4", IP_Address::TYPE_IPV6, "1:2:3:4:5:6:102:304" },
};

} // namespace

TEST(IPAddress, LiteralsGiveTheBytesOfPythonsIpaddressAndPrintBack) {
	// With -c, sys.argv[0] is "-c" itself, so the literals start at index 1. The script prints one
	// line for each in the order given, which lets line i be checked against row i.
	std::vector<std::string> argv = { "python3", "-c",
		"import ipaddress, sys\n"
		"for a in sys.argv[1:]: print(ipaddress.ip_address(a).packed.hex())" };
	for (const Literal &l : literals)
		argv.push_back(l.text);
	const PeerResult peer = run_peer_merged(argv);
	const std::vector<std::string> packed = peer.lines();
	// On failure the last output line goes into the message; a Python traceback names its
	// exception there.
	ASSERT_EQ(peer.exit_code, 0) << (packed.empty() ? "" : packed.back());
	// Must hold before the loop, which indexes both lists by the same i.
	ASSERT_EQ(packed.size(), sizeof(literals) / sizeof(literals[0]));

	for (size_t i = 0; i < packed.size(); i++) {
		const Literal &l = literals[i];
		SCOPED_TRACE(l.text);
		ReportCapture capture;
		IP_Address ip = IP_Address(String(l.text));
		EXPECT_TRUE(capture.empty());
		EXPECT_EQ(ip.type, l.type);
		// IPv4 occupies the first four bytes; the rest stay zero.
		EXPECT_EQ(hex_bytes(ip, 16), packed[i] + std::string(32 - packed[i].size(), '0'));
		EXPECT_EQ(text(ip), l.printed);
		EXPECT_EQ(IP_Address(String(l.printed)), ip); // the printed form reads back
	}
}

TEST(IPAddress, LenientFormsAreReadAndMalformedOnesGiveTheEmptyAddress) {
	struct Row {
		const char *input;
		IP_Address::AddrType type;
		const char *printed;
	};
	// Some refused rows sit right at a limit. 4294967340 is 2^32 + 44 and would pass as 44 if the
	// octet wrapped at 32 bits. Eight groups leave nothing for a "::" to stand for, while seven
	// do. A dotted tail fills two groups, so seven groups before it make nine.
	const Row rows[] = {
		// Kept: missing groups are zero at the end, digits past the fourth
		// are ignored, a leading colon is skipped.
		{ "1:2", IP_Address::TYPE_IPV6, "1:2:0:0:0:0:0:0" },
		{ "12345::", IP_Address::TYPE_IPV6, "1234:0:0:0:0:0:0:0" },
		{ ":1", IP_Address::TYPE_IPV6, "1:0:0:0:0:0:0:0" },
		// Refused: each reports once and gives the empty address.
		{ "300.1.1.1", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ "1.2.3.256", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ "4294967340.1.1.1", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ "-1.2.3.4", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ "1.2.3", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ "1.2.3.4.5", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ "", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ "fe80::1%eth0", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ "1:x::", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ "1:2:3:4:5:6:7:8:9", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ "::1:2:3:4:5:6:7:8", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ "1:2:3:4:5:6:7:8::", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ "1:2:3:4:5:6:7:1.2.3.4", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ "0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ "1::2::3", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ "1:::2", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ ":::", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ "1.2.3.4::", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ "1.2::3", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ "::ffff:1.2.3.300", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ "::ffff:1.2.3", IP_Address::TYPE_NONE, "0.0.0.0" },
		{ "1::.", IP_Address::TYPE_NONE, "0.0.0.0" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.input);
		ReportCapture capture;
		IP_Address ip = IP_Address(String(row.input));
		EXPECT_EQ(ip.type, row.type);
		EXPECT_EQ(text(ip), row.printed);
		if (row.type == IP_Address::TYPE_NONE) {
			// Equality covers all sixteen bytes, so groups read before the error must not remain:
			// "1:x::" may not keep its leading 1.
			EXPECT_EQ(ip, IP_Address());
			// Exactly one report is expected, however many things are wrong with the text.
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Method/Function Failed." }));
		} else {
			EXPECT_TRUE(capture.empty());
		}
	}
}

TEST(IPAddress, EqualityComparesTheBytesAloneAndTheMappedFormConverts) {
	IP_Address empty;
	EXPECT_EQ(empty.type, IP_Address::TYPE_NONE);
	EXPECT_EQ(text(empty), "0.0.0.0");
	// All sixteen bytes are zero in each of the three, so they are equal although their types
	// differ.
	EXPECT_EQ(empty, IP_Address("0.0.0.0"));
	EXPECT_EQ(empty, IP_Address("::"));
	// The plain address keeps 7f 00 00 01 in bytes 0 to 3. The mapped one has ff ff in bytes 10
	// and 11 and the address in bytes 12 to 15, so code that compares peers must bring both to one
	// form first.
	EXPECT_NE(IP_Address("127.0.0.1"), IP_Address("::ffff:127.0.0.1"));
	// Both hold a single 1, but in byte 15 for ::1 and in byte 3 for 0.0.0.1.
	EXPECT_NE(IP_Address("::1"), IP_Address("0.0.0.1"));

	IP_Address mapped = IP_Address("::ffff:127.0.0.1");
	EXPECT_TRUE(mapped.is_ipv4_mapped());
	EXPECT_EQ(mapped.unmapped().type, IP_Address::TYPE_IPV4);
	EXPECT_EQ(text(mapped.unmapped()), "127.0.0.1");
	EXPECT_EQ(IP_Address("127.0.0.1").mapped(), mapped);
	EXPECT_EQ(IP_Address("127.0.0.1").mapped().type, IP_Address::TYPE_IPV6);
	EXPECT_FALSE(IP_Address("::1").is_ipv4_mapped());
	// An address that is not mapped comes back unchanged, so the result may still be IPv6.
	EXPECT_EQ(IP_Address("::1").unmapped(), IP_Address("::1"));
	// Here ff ff stands in bytes 2 and 3, not in 10 and 11 where the mapped form has it.
	EXPECT_FALSE(IP_Address("0.0.255.255").is_ipv4_mapped());

	// clear keeps the family.
	IP_Address ip("10.1.2.3");
	// Only the bytes are zeroed, so the result equals a default address under == and yet has
	// another type.
	ip.clear();
	EXPECT_EQ(ip.type, IP_Address::TYPE_IPV4);
	EXPECT_EQ(text(ip), "0.0.0.0");
}
