// Stream peers: the typed operations in both byte orders, texts and values with
// their length caps, the byte-array calls scripts make, and the in-memory
// buffer's position, growth and sharing rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/io/marshalls.h"
#include "core/io/stream_peer.h"
#include "core/method_bind.h"
#include "tests/core/io/value_description.h"
#include "tests/support/report_capture.h"

using namespace value_description;

namespace {

// Writes out the whole buffer from its first byte, wherever the position stands, so a test can
// check what was written without a seek and go on reading from the same place afterwards.
std::string bytes_of(const Ref<StreamPeerBuffer> &p_buffer) {
	DVector<uint8_t> data = p_buffer->get_data_array();
	DVector<uint8_t>::Read r = data.read();
	return hex(r.ptr(), data.size());
}

// Gives a little-endian peer that holds the bytes spelled in hex, ready to be read from position
// 0, since set_data_array starts the position over.
Ref<StreamPeerBuffer> buffer_of(const char *p_hex) {
	std::vector<uint8_t> bytes = unhex(p_hex);
	DVector<uint8_t> data;
	for (uint8_t b : bytes)
		data.push_back(b);
	Ref<StreamPeerBuffer> spb;
	spb.instance();
	spb->set_data_array(data);
	return spb;
}

std::string raw_hex(const Variant &p_raw) {
	DVector<uint8_t> data = p_raw;
	DVector<uint8_t>::Read r = data.read();
	return hex(r.ptr(), data.size());
}

/* A stream that only counts what reaches it. */
class CountingStream : public StreamPeer {
public:
	// Raised by the four transfer calls but not by get_available_bytes, so 0 means that no read or
	// write got as far as the stream.
	int calls = 0;
	Error put_data(const uint8_t *, int) override {
		calls++;
		return OK;
	}
	Error put_partial_data(const uint8_t *, int p_bytes, int &r_sent) override {
		calls++;
		r_sent = p_bytes;
		return OK;
	}
	// Fails without touching the destination, so whatever bytes a caller gets back after this were
	// put there by the caller's own side.
	Error get_data(uint8_t *, int) override {
		calls++;
		return FAILED;
	}
	Error get_partial_data(uint8_t *, int, int &r_received) override {
		calls++;
		r_received = 0;
		return FAILED;
	}
	int get_available_bytes() const override { return 0; }
};

/* The project settings object for one test, with the given settings. */
struct ScopedSettings {
	Globals globals;
	// The member is constructed before this body runs, so the setting lands in a complete object.
	// Declare one ahead of the peer it should affect: a peer made earlier has already read its
	// cap.
	ScopedSettings(const char *p_name, const char *p_value) { globals.set(p_name, p_value); }
};

} // namespace

// Each row is written and read back under the same flag, and its bytes are compared in between;
// without that check, a put and a get that swapped bytes in the same wrong way would still agree.
// For put_64, negating 0x0102030405060708 gives fefdfcfbfaf9f8f8, which is the big-endian text,
// and the little-endian one is those bytes reversed.
TEST(StreamPeer, TypedNumbersInBothByteOrders) {
	const struct {
		const char *what;
		std::function<void(StreamPeer &)> put;
		const char *little;
		const char *big;
		// Returns text so that all number types fit one table. std::to_string prints six decimals,
		// which would hide a small error in a double, so the 0.1 row compares exactly and prints
		// the result, 1 for equal.
		std::function<std::string(StreamPeer &)> get;
		const char *value;
	} rows[] = {
		{ "put_u16 0x1234", [](StreamPeer &s) { s.put_u16(0x1234); }, "3412", "1234", [](StreamPeer &s) { return std::to_string(s.get_u16()); }, "4660" },
		{ "put_16 -2", [](StreamPeer &s) { s.put_16(-2); }, "feff", "fffe", [](StreamPeer &s) { return std::to_string(s.get_16()); }, "-2" },
		{ "put_32 -2", [](StreamPeer &s) { s.put_32(-2); }, "feffffff", "fffffffe", [](StreamPeer &s) { return std::to_string(s.get_32()); }, "-2" },
		{ "put_32 -2 read unsigned", [](StreamPeer &s) { s.put_32(-2); }, "feffffff", "fffffffe", [](StreamPeer &s) { return std::to_string(s.get_u32()); }, "4294967294" },
		{ "put_u32", [](StreamPeer &s) { s.put_u32(0x01020304); }, "04030201", "01020304", [](StreamPeer &s) { return std::to_string(s.get_u32()); }, "16909060" },
		{ "put_64", [](StreamPeer &s) { s.put_64(-0x0102030405060708ll); }, "f8f8f9fafbfcfdfe", "fefdfcfbfaf9f8f8", [](StreamPeer &s) { return std::to_string(s.get_64()); }, "-72623859790382856" },
		{ "put_u64", [](StreamPeer &s) { s.put_u64(0x0102030405060708ull); }, "0807060504030201", "0102030405060708", [](StreamPeer &s) { return std::to_string(s.get_u64()); }, "72623859790382856" },
		{ "put_8", [](StreamPeer &s) { s.put_8(-3); }, "fd", "fd", [](StreamPeer &s) { return std::to_string(s.get_8()); }, "-3" },
		{ "put_u8", [](StreamPeer &s) { s.put_u8(0xfd); }, "fd", "fd", [](StreamPeer &s) { return std::to_string(s.get_u8()); }, "253" },
		{ "put_float 1.0", [](StreamPeer &s) { s.put_float(1.0f); }, "0000803f", "3f800000", [](StreamPeer &s) { return std::to_string(s.get_float()); }, "1.000000" },
		{ "put_double 0.1", [](StreamPeer &s) { s.put_double(0.1); }, "9a9999999999b93f", "3fb999999999999a", [](StreamPeer &s) { return std::to_string(s.get_double() == 0.1); }, "1" },
	};
	for (const auto &row : rows) {
		for (bool big : { false, true }) {
			SCOPED_TRACE(std::string(row.what) + (big ? ", big-endian" : ", little-endian"));
			Ref<StreamPeerBuffer> spb;
			spb.instance();
			spb->set_big_endian(big);
			EXPECT_EQ(spb->is_big_endian_enabled(), big);
			row.put(**spb);
			EXPECT_EQ(bytes_of(spb), big ? row.big : row.little);
			// Reads and writes share one position, which the put has left at the end.
			spb->seek(0);
			EXPECT_EQ(row.get(**spb), row.value);
			// The get has to consume exactly as many bytes as the put wrote.
			EXPECT_EQ(spb->get_available_bytes(), 0);
		}
	}

	// A short read gives the bytes that came, with zeros for the rest.
	Ref<StreamPeerBuffer> short_read = buffer_of("3412");
	ReportCapture capture;
	// The bytes 34 12 are followed by two zeros, and 34 12 00 00 read little-endian is 0x1234. The
	// next read starts at the end and gets nothing but zeros.
	EXPECT_EQ(short_read->get_u32(), 0x1234u);
	EXPECT_EQ(short_read->get_u64(), 0u);
}

// A call by name returns its number through a Variant, whose integer keeps the low 32 bits:
// ffffffff comes back as -1, and 0x100000005 as 5.
TEST(StreamPeer, ScriptIntegersAreThirtyTwoBits) {
	Ref<StreamPeerBuffer> spb = buffer_of("ffffffff"
	                                      "0000000001000000");
	EXPECT_EQ(int(spb->call("get_u32")), -1);
	// Called directly, so all 64 bits are written. The read before it left the position at 4, so
	// this replaces the last eight of the twelve bytes.
	spb->put_64(0x100000005ll);
	spb->seek(4);
	EXPECT_EQ(int(spb->call("get_64")), 5);
}

TEST(StreamPeer, Texts) {
	Ref<StreamPeerBuffer> spb;
	spb.instance();
	String text = String::utf8("caf\xC3\xA9!");
	// Five characters but six bytes, as the accented letter takes two in UTF-8. The prefix checked
	// below counts bytes, not characters.
	ASSERT_EQ(text.length(), 5);
	spb->put_utf8_string(text);
	EXPECT_EQ(bytes_of(spb), "06000000"
	                         "636166c3a921");
	spb->seek(0);
	// get_utf8_string takes its length from the caller and does not read the prefix, so the prefix
	// has to be consumed first.
	uint32_t n = spb->get_u32();
	EXPECT_EQ(n, 6u);
	EXPECT_TRUE(spb->get_utf8_string(n) == text);

	spb->set_big_endian(true);
	// Clearing empties the buffer and takes the position back to 0 but leaves the byte order
	// alone, as the big-endian prefix below shows.
	spb->clear();
	spb->put_utf8_string("ab");
	EXPECT_EQ(bytes_of(spb), "00000002"
	                         "6162");

	// The text stops at the zero after "ab", yet all five bytes asked for are consumed, so what
	// follows a padded field is still read from the right place.
	Ref<StreamPeerBuffer> eight_bit = buffer_of("6162006364");
	EXPECT_TRUE(eight_bit->get_string(5) == "ab");
	EXPECT_EQ(eight_bit->get_pos(), 5);
}

TEST(StreamPeer, TextLengthsAreRefused) {
	Ref<StreamPeerBuffer> spb = buffer_of("61626364");
	const struct {
		const char *what;
		std::function<String()> get;
		// The one report expected, word for word, which also tells which check refused the length:
		// below zero, above the cap, or, for 5 bytes out of 4, the read itself. A change to a
		// condition's wording fails its row.
		const char *report;
	} rows[] = {
		{ "get_string(-1)", [&]() { return spb->get_string(-1); }, "Condition ' p_bytes<0 ' is true. returned: String()" },
		{ "get_utf8_string(-1)", [&]() { return spb->get_utf8_string(-1); }, "Condition ' p_bytes<0 ' is true. returned: String()" },
		{ "get_string past the cap", [&]() { return spb->get_string(StreamPeer::DEFAULT_MAX_VALUE_BYTES + 1); }, "Condition ' p_bytes>max_value_bytes ' is true. returned: String()" },
		{ "get_utf8_string of INT32_MAX", [&]() { return spb->get_utf8_string(INT32_MAX); }, "Condition ' p_bytes>max_value_bytes ' is true. returned: String()" },
		{ "get_string past the end", [&]() { return spb->get_string(5); }, "Condition ' err!=OK ' is true. returned: String()" },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		// Every row starts from the same four bytes, even if a refused read before it had moved
		// the position.
		spb->seek(0);
		ReportCapture capture;
		EXPECT_TRUE(row.get().empty());
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ row.report }));
	}
}

TEST(StreamPeer, ValuesInBothByteOrders) {
	Array value;
	value.push_back(7);
	value.push_back("hi");
	// The first call has no buffer and only works out the length; the second fills a vector of
	// that size. Here it is 28 bytes, the 1c of the prefix below: 8 for the array's type and
	// count, 8 for the 7, and 12 for "hi" with its type, length and padding.
	int len = 0;
	ASSERT_EQ(encode_variant(value, nullptr, len), OK);
	std::vector<uint8_t> encoded(len);
	ASSERT_EQ(encode_variant(value, encoded.data(), len), OK);

	for (bool big : { false, true }) {
		SCOPED_TRACE(big ? "big-endian" : "little-endian");
		Ref<StreamPeerBuffer> spb;
		spb.instance();
		spb->set_big_endian(big);
		spb->put_var(value);
		// The prefix follows the flag; the encoding is always little-endian.
		EXPECT_EQ(bytes_of(spb), (big ? "0000001c" : "1c000000") + hex(encoded));
		spb->seek(0);
		EXPECT_EQ(describe(spb->get_var()), describe(value));
	}
}

TEST(StreamPeer, ValueLengthsAreCapped) {
	ReportCapture capture;
	// A length far past the cap: refused before anything is sized by it.
	Ref<StreamPeerBuffer> huge = buffer_of("ffffff7f"
	                                       "00000000");
	EXPECT_EQ(huge->get_var().get_type(), Variant::NIL);
	// Only the four-byte prefix, 0x7fffffff, was consumed.
	EXPECT_EQ(huge->get_pos(), 4);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' len<0 || len>max_value_bytes ' is true. returned: Variant()" }));

	capture.clear();
	// A prefix of -2: lengths are read as signed, so the check needs its lower bound as well as
	// the cap.
	Ref<StreamPeerBuffer> negative = buffer_of("feffffff");
	EXPECT_EQ(negative->get_var().get_type(), Variant::NIL);
	EXPECT_EQ(capture.count(), 1u);

	capture.clear();
	// The length, 8, is within the cap and matches the bytes that follow, so this one reaches the
	// decoder, which refuses the type 0x1d. get_var adds no report of its own to the decoder's.
	Ref<StreamPeerBuffer> garbage = buffer_of("08000000"
	                                          "1d000000"
	                                          "00000000");
	EXPECT_EQ(garbage->get_var().get_type(), Variant::NIL);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' type>=Variant::VARIANT_MAX ' is true. returned: ERR_INVALID_DATA" }));

	// The cap is a project setting, read when the peer is made.
	ScopedSettings settings("network/limits/max_value_bytes", "8");
	// The prefix says 12 and all 12 bytes are there, so only the cap of 8 can refuse the value.
	Ref<StreamPeerBuffer> capped = buffer_of("0c000000"
	                                         "04000000"
	                                         "03000000"
	                                         "61626300");
	capture.clear();
	EXPECT_EQ(capped->get_var().get_type(), Variant::NIL);
	EXPECT_EQ(capture.count(), 1u);
	// Twelve bytes are left from here, so get_string(9) comes back empty because of the cap and
	// not because the buffer ran out.
	capped->seek(4);
	EXPECT_TRUE(capped->get_string(9).empty());
	capped->seek(0);
	EXPECT_TRUE(capped->get_string(8) == "\x0c"); // 8 bytes are allowed; the text ends at the first zero
}

TEST(StreamPeer, ValueThatCannotBeEncodedIsSentAsNull) {
	// A null stands in its place, so that the values after it are read
	// where they were put.
	Array loop(true);
	loop.push_back(loop);
	Ref<StreamPeerBuffer> spb;
	spb.instance();
	ReportCapture capture;
	spb->put_var("before");
	spb->put_var(loop);
	spb->put_var(4242);
	EXPECT_EQ(capture.count(), 2u); // the encoder's report, then put_var's
	spb->seek(0);
	EXPECT_EQ(spb->get_var(), Variant("before"));
	Variant null = spb->get_var();
	EXPECT_EQ(null.get_type(), Variant::NIL);
	EXPECT_EQ(spb->get_var(), Variant(4242));
	// The array holds a reference to itself, which would keep it alive after the test.
	loop.clear();
}

TEST(StreamPeer, ScriptByteArrays) {
	Ref<StreamPeerBuffer> spb = buffer_of("010203");
	// Through a call by name, a read returns an array of two: the error code, then the bytes.
	Array got = spb->call("get_data", 2);
	EXPECT_EQ(int(got[0]), OK);
	EXPECT_EQ(raw_hex(got[1]), "0102");
	EXPECT_EQ(spb->get_pos(), 2);
	got = spb->call("get_partial_data", 4);
	EXPECT_EQ(int(got[0]), OK);
	EXPECT_EQ(raw_hex(got[1]), "03");
	EXPECT_EQ(spb->get_pos(), 3);
	EXPECT_EQ(int(spb->call("get_available_bytes")), 0);
	// At the end of the buffer a partial read is no error: it gives OK and no bytes, where
	// get_data would fail.
	got = spb->call("get_partial_data", 1);
	EXPECT_EQ(int(got[0]), OK);
	EXPECT_EQ(raw_hex(got[1]), "");

	// A short read: the whole array comes back, its unread bytes zero.
	Ref<StreamPeerBuffer> two_left = buffer_of("0a0b0c0d");
	two_left->seek(2);
	got = two_left->call("get_data", 4);
	EXPECT_EQ(int(got[0]), ERR_INVALID_PARAMETER);
	EXPECT_EQ(raw_hex(got[1]), "0c0d0000");
	EXPECT_EQ(two_left->get_pos(), 4);

	DVector<uint8_t> raw;
	raw.push_back(5);
	raw.push_back(6);
	// The reads above left the position at 3, the end of the buffer, so both writes append and
	// 0506 shows up twice.
	EXPECT_EQ(int(spb->call("put_data", raw)), OK);
	got = spb->call("put_partial_data", raw);
	EXPECT_EQ(int(got[0]), OK);
	EXPECT_EQ(int(got[1]), 2);
	EXPECT_EQ(bytes_of(spb), "0102030506"
	                         "0506");

	// Empty arrays never reach the stream.
	Ref<CountingStream> counting = memnew(CountingStream);
	EXPECT_EQ(int(counting->call("put_data", DVector<uint8_t>())), OK);
	got = counting->call("put_partial_data", DVector<uint8_t>());
	EXPECT_EQ(int(got[0]), OK);
	EXPECT_EQ(int(got[1]), 0);
	EXPECT_EQ(counting->calls, 0);
	// A failed partial read gives an empty array; a failed read keeps its length.
	got = counting->call("get_partial_data", 3);
	EXPECT_EQ(int(got[0]), FAILED);
	EXPECT_EQ(raw_hex(got[1]), "");
	got = counting->call("get_data", 3);
	EXPECT_EQ(int(got[0]), FAILED);
	EXPECT_EQ(raw_hex(got[1]), "000000");
	{
		ReportCapture capture;
		got = counting->call("get_data", -1);
		// The stream's own get_data answers FAILED, so this error comes from the bound call, which
		// has to make an array of the given length first.
		EXPECT_EQ(int(got[0]), ERR_OUT_OF_MEMORY);
		EXPECT_EQ(raw_hex(got[1]), "");
	}
}

// Ids must rise along the list but need not be consecutive, so a method bound between two of these
// passes, while one that is moved or missing fails. The list runs through the inherited methods
// before the buffer's own.
TEST(StreamPeer, BindingsInTheirOrder) {
	const char *const order[] = { "put_data", "put_partial_data", "get_data", "get_partial_data", "get_available_bytes", "set_big_endian", "is_big_endian_enabled", "put_8", "put_u8", "put_16", "put_u16", "put_32", "put_u32", "put_64", "put_u64", "put_float", "put_double", "put_utf8_string", "put_var", "get_8", "get_u8", "get_16", "get_u16", "get_32", "get_u32", "get_64", "get_u64", "get_float", "get_double", "get_string", "get_utf8_string", "get_var", "seek", "get_size", "get_pos", "resize", "set_data_array", "get_data_array", "clear", "duplicate" };
	int last = -1;
	for (const char *name : order) {
		SCOPED_TRACE(name);
		MethodBind *bind = ObjectTypeDB::get_method("StreamPeerBuffer", name);
		// Ends the test here, since the next line goes through the pointer.
		ASSERT_NE(bind, nullptr);
		EXPECT_GT(bind->get_method_id(), last);
		last = bind->get_method_id();
	}
}

TEST(StreamPeerBuffer, PositionAndSize) {
	// A write past the end grows the buffer.
	Ref<StreamPeerBuffer> spb = buffer_of("010203");
	spb->seek(2);
	uint8_t four[4] = { 9, 9, 9, 9 };
	EXPECT_EQ(spb->put_data(four, 4), OK);
	EXPECT_EQ(spb->get_size(), 6);
	EXPECT_EQ(spb->get_pos(), 6);

	{
		ReportCapture capture;
		// The position may equal the size, which is where an append starts; one further, 7 for 6
		// bytes, is refused, and a refused seek leaves the position unchanged.
		spb->seek(spb->get_size());
		EXPECT_EQ(spb->get_pos(), 6);
		EXPECT_TRUE(capture.empty());
		spb->seek(7);
		spb->seek(-1);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' p_pos > data.size() ' is true.", "Condition ' p_pos < 0 ' is true." }));
		EXPECT_EQ(spb->get_pos(), 6);
	}

	// resize leaves the position where it was, past the end.
	Ref<StreamPeerBuffer> shrunk = buffer_of("010203");
	shrunk->seek(3);
	shrunk->resize(1);
	EXPECT_EQ(shrunk->get_pos(), 3);
	// Size less position, 1 - 3, so the count can be negative and a caller must not take it as
	// unsigned.
	EXPECT_EQ(shrunk->get_available_bytes(), -2);
	uint8_t byte = 0;
	int received = -1;
	EXPECT_EQ(shrunk->get_partial_data(&byte, 1, received), OK);
	EXPECT_EQ(received, 0);
	EXPECT_EQ(shrunk->get_data(&byte, 1), ERR_INVALID_PARAMETER);
	uint8_t seven = 7;
	// Written at position 3 although one byte is left, so the buffer grows to 4. The two bytes
	// between are zeros, not the 02 and 03 that stood there before the resize.
	EXPECT_EQ(shrunk->put_data(&seven, 1), OK);
	EXPECT_EQ(bytes_of(shrunk), "01000007"); // the gap is zeros

	// Growing by resize gives zeros too.
	shrunk->resize(6);
	EXPECT_EQ(bytes_of(shrunk), "010000070000");

	shrunk->clear();
	EXPECT_EQ(shrunk->get_size(), 0);
	EXPECT_EQ(shrunk->get_pos(), 0);

	// Zero or negative counts change nothing.
	EXPECT_EQ(shrunk->put_data(&seven, 0), OK);
	EXPECT_EQ(shrunk->put_data(&seven, -3), OK);
	EXPECT_EQ(shrunk->get_size(), 0);
}

TEST(StreamPeerBuffer, SharingAndDuplicates) {
	DVector<uint8_t> data;
	for (int i = 0; i < 6; i++)
		data.push_back((uint8_t)i);
	Ref<StreamPeerBuffer> spb;
	spb.instance();
	// Leaves a byte and a position of 1 behind, so that the checks below show set_data_array
	// replacing the content and starting over at 0.
	spb->put_u8(0xff);
	spb->set_data_array(data);
	EXPECT_EQ(spb->get_pos(), 0);
	spb->seek(5);
	spb->set_big_endian(true);

	// Only the bytes carry over: the copy starts at position 0 and little-endian, although the
	// source stands at 5 and is big-endian. A caller who needs either must set it again.
	Ref<StreamPeerBuffer> dup = spb->duplicate();
	EXPECT_EQ(dup->get_pos(), 0);
	EXPECT_FALSE(dup->is_big_endian_enabled());
	EXPECT_EQ(bytes_of(dup), "000102030405");
	dup->put_u8(0xee);
	EXPECT_EQ(bytes_of(spb), "000102030405");
	EXPECT_EQ(bytes_of(dup), "ee0102030405");

	// Writes through the buffer leave the caller's array as it was.
	spb->put_u8(0xdd);
	EXPECT_EQ(int(data[5]), 5);
	EXPECT_EQ(bytes_of(spb), "0001020304dd");

	Ref<StreamPeerBuffer> made = spb->call("duplicate");
	ASSERT_TRUE(made.is_valid());
	EXPECT_EQ(bytes_of(made), "0001020304dd");
	EXPECT_TRUE(ObjectTypeDB::can_instance("StreamPeerBuffer"));
	// The base type is registered but cannot be created by name; only a concrete stream such as
	// the buffer can.
	EXPECT_FALSE(ObjectTypeDB::can_instance("StreamPeer"));
}
