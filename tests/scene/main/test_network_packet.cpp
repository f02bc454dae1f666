// The multiplayer transport's packet reader and writer: a read never looks
// past the packet, a field that is not all there fails and leaves the reader
// where it was, and what the writer puts the reader takes back.
#include <gtest/gtest.h>

#include <vector>

#include "scene/main/network_packet.h"

namespace {

Vector<uint8_t> written_packet() {
	Vector<uint8_t> buffer;
	NetworkPacketWriter writer(buffer);
	writer.put_u8(7);
	writer.put_u32(0x01020304);
	writer.put_terminated_text(String::utf8("n\xc3\xa4me").utf8());
	Variant value = 12345;
	int size = 0;
	EXPECT_EQ(encode_variant(value, nullptr, size), OK);
	EXPECT_EQ(writer.put_variant(value, size), OK);
	EXPECT_EQ(writer.get_size(), 1 + 4 + 6 + size);
	buffer.resize(writer.get_size());
	return buffer;
}

} // namespace

TEST(NetworkPacket, WriterAndReaderAgreeFieldByField) {
	Vector<uint8_t> bytes = written_packet();
	NetworkPacketReader reader(bytes.ptr(), bytes.size());
	uint8_t command = 0;
	uint32_t field = 0;
	String text;
	Variant value;
	ASSERT_TRUE(reader.read_u8(command));
	ASSERT_TRUE(reader.read_u32(field));
	ASSERT_TRUE(reader.read_terminated_text(text));
	ASSERT_EQ(reader.read_variant(value), OK);
	EXPECT_EQ(command, 7);
	EXPECT_EQ(field, 0x01020304u);
	EXPECT_EQ(text, String::utf8("n\xc3\xa4me"));
	EXPECT_EQ((int)value, 12345);
	EXPECT_TRUE(reader.is_at_end());
	EXPECT_EQ(bytes[1], 0x04); // little-endian, as every encoded field
}

// Every cut of the packet: each read succeeds exactly when its whole field
// lies inside, and a failed read leaves the position unchanged.
TEST(NetworkPacket, TruncatedPacketsFailWithoutMoving) {
	Vector<uint8_t> bytes = written_packet();
	const int text_end = 1 + 4 + 6;
	for (int cut = 0; cut <= bytes.size(); cut++) {
		SCOPED_TRACE(cut);
		NetworkPacketReader reader(bytes.ptr(), cut);
		uint8_t command = 0;
		uint32_t field = 0;
		String text;
		Variant value;
		bool ok = reader.read_u8(command);
		EXPECT_EQ(ok, cut >= 1);
		if (!ok) {
			EXPECT_EQ(reader.get_position(), 0);
			continue;
		}
		ok = reader.read_u32(field);
		EXPECT_EQ(ok, cut >= 5);
		if (!ok) {
			EXPECT_EQ(reader.get_position(), 1);
			continue;
		}
		ok = reader.read_terminated_text(text);
		EXPECT_EQ(ok, cut >= text_end);
		if (!ok) {
			EXPECT_EQ(reader.get_position(), 5);
			continue;
		}
		Error err = reader.read_variant(value);
		EXPECT_EQ(err == OK, cut == bytes.size());
		if (err != OK) {
			EXPECT_EQ(reader.get_position(), text_end);
		}
	}
}

TEST(NetworkPacket, PathsRunToTheirZeroOrTheEnd) {
	const uint8_t bytes[] = { 3, '/', 'r', 'o', 'o', 't', 0, 'x' };
	NetworkPacketReader reader(bytes, sizeof(bytes));
	EXPECT_EQ(String(reader.path_at(1)), "/root");
	EXPECT_EQ(reader.text_length_at(1), 5);
	EXPECT_EQ(reader.get_position(), 0);
	NetworkPacketReader cut(bytes, 4);
	EXPECT_EQ(String(cut.path_at(1)), "/ro");
	EXPECT_EQ(cut.text_length_at(1), 3);
	EXPECT_EQ(cut.text_length_at(4), 0);
	NetworkPacketReader negative(bytes, -3);
	uint8_t b = 0;
	EXPECT_FALSE(negative.read_u8(b));
	EXPECT_TRUE(negative.is_at_end());
}

// The writer grows its buffer but never shrinks it, and a field rewritten in
// place changes only its own bytes.
TEST(NetworkPacket, WriterGrowsAndRewritesInPlace) {
	Vector<uint8_t> buffer;
	buffer.resize(64);
	NetworkPacketWriter writer(buffer);
	writer.put_u8(1);
	writer.put_u32(5);
	writer.put_u8(9);
	EXPECT_EQ(buffer.size(), 64);
	writer.set_u32_at(1, 0x80000006u);
	const uint8_t expected[] = { 1, 6, 0, 0, 0x80, 9 };
	EXPECT_EQ(std::vector<uint8_t>(buffer.ptr(), buffer.ptr() + writer.get_size()), std::vector<uint8_t>(expected, expected + sizeof(expected)));
	Vector<uint8_t> empty;
	NetworkPacketWriter grows(empty);
	grows.put_terminated_text(CharString());
	EXPECT_EQ(empty.size(), 1);
	EXPECT_EQ(empty[0], 0);
}
