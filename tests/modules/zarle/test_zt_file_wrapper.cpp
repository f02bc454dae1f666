// The loaders' file reader over the engine's files: words and double words in
// both byte orders over a generated file, open modes, reads past the end, a
// missing file, reads with no file open, and the same reads from inside a pack.
#include <gtest/gtest.h>

#include <string>

#include "modules/zarle/event_stream_zarle.h"
#include "tests/core/io/file_layers_helpers.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

using namespace file_layers;

namespace {

const std::string BYTES("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10);

/* The reads every source must give over BYTES. */
void expect_reads(ZTFileAccessWrapper &p_file) {
	EXPECT_EQ(p_file.get_word(), 0x0201);
	EXPECT_EQ(p_file.get_dword(), 0x06050403u);
	p_file.set_endian_conversion(true);
	p_file.seek(0);
	EXPECT_EQ(p_file.get_word(), 0x0102);
	EXPECT_EQ(p_file.get_dword(), 0x03040506u);
	uint8_t bytes[2] = {};
	p_file.get_byte_array(bytes, 2); // raw bytes keep their order
	EXPECT_EQ(bytes[0], 7);
	EXPECT_EQ(bytes[1], 8);
	uint16_t words[2] = { 0, 0 };
	p_file.seek(6);
	p_file.get_word_array(words, 2);
	EXPECT_EQ(words[0], 0x0708);
	EXPECT_EQ(words[1], 0x090a);
	p_file.set_endian_conversion(false);
	p_file.seek(8);
	EXPECT_EQ(p_file.get_byte(), 9);
	EXPECT_EQ(p_file.get_pos(), 9u);
	EXPECT_EQ(p_file.get_error(), ZTFileAccessWrapper::ERROR_NONE);
	EXPECT_FALSE(p_file.eof_reached());

	// Past the end: the error holds until the next seek.
	p_file.get_dword();
	EXPECT_TRUE(p_file.eof_reached());
	EXPECT_EQ(p_file.get_error(), 8);
	p_file.seek(0);
	EXPECT_EQ(p_file.get_error(), ZTFileAccessWrapper::ERROR_NONE);
	p_file.seek_end();
	EXPECT_EQ(p_file.get_pos(), 10u);

	// The store operations accept anything and change nothing.
	p_file.seek(0);
	p_file.store_byte(0xff);
	p_file.store_byte_array(nullptr, -5);
	p_file.store_word(0xffff);
	p_file.store_dword(0xffffffff);
	EXPECT_EQ(p_file.get_pos(), 0u);
	EXPECT_EQ(p_file.get_byte(), 1);
}

TEST(ZTFileWrapper, ReadsBothByteOrdersFromADiskFile) {
	TempFolder folder("zt-wrapper");
	folder.write("song.bin", BYTES);
	ZTFileAccessWrapperImpl file;
	ASSERT_EQ(file.open(folder.at("song.bin").c_str(), ZTFileAccessWrapper::READ), ZTFileAccessWrapper::ERROR_NONE);
	EXPECT_TRUE(file.is_open());
	expect_reads(file);
	file.close();
	EXPECT_FALSE(file.is_open());
	EXPECT_EQ(folder.read("song.bin"), BYTES);
}

TEST(ZTFileWrapper, ReadsFromInsideAPack) {
	PackScope scope;
	ASSERT_EQ(peer("pck " + scope.tmp.at("songs.pck") + " " + hex("res://music/song.bin") + ":" + hex(BYTES)).status, 0);
	ASSERT_EQ(scope.packs->add_pack(scope.tmp.str("songs.pck")), OK);
	ZTFileAccessWrapperImpl file;
	ASSERT_EQ(file.open("res://music/song.bin", ZTFileAccessWrapper::READ), ZTFileAccessWrapper::ERROR_NONE);
	expect_reads(file);
}

TEST(ZTFileWrapper, OpenModesAndMissingFiles) {
	TempFolder folder("zt-wrapper");
	folder.write("a.bin", BYTES);
	ZTFileAccessWrapperImpl file;
	ASSERT_EQ(file.open(folder.at("a.bin").c_str(), ZTFileAccessWrapper::READ), ZTFileAccessWrapper::ERROR_NONE);
	file.seek(3);
	{
		ReportCapture capture;
		EXPECT_EQ(file.open(folder.at("a.bin").c_str(), 3), ZTFileAccessWrapper::ERROR_WRITING_FILE);
		EXPECT_EQ(file.open(folder.at("new.bin").c_str(), ZTFileAccessWrapper::WRITE), ZTFileAccessWrapper::ERROR_WRITING_FILE);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.last().error, "Condition ' p_mode_flags&WRITE ' is true. returned: ERROR_WRITING_FILE");
	}
	// The file open before is kept, where it was.
	EXPECT_TRUE(file.is_open());
	EXPECT_EQ(file.get_byte(), 4);
	EXPECT_FALSE(folder.exists("new.bin"));

	EXPECT_EQ(file.open(folder.at("missing.bin").c_str(), ZTFileAccessWrapper::READ), 1);
	EXPECT_FALSE(file.is_open());
}

TEST(ZTFileWrapper, ReadsWithNoFileGiveZeroAndAReadError) {
	ZTFileAccessWrapperImpl file;
	EXPECT_EQ(file.get_error(), ZTFileAccessWrapper::ERROR_FILE_READ_FAILED);
	EXPECT_EQ(file.get_byte(), 0);
	EXPECT_EQ(file.get_word(), 0);
	EXPECT_EQ(file.get_dword(), 0u);
	EXPECT_EQ(file.get_pos(), 0u);
	EXPECT_TRUE(file.eof_reached());
	uint8_t bytes[3] = { 7, 7, 7 };
	file.get_byte_array(bytes, 3);
	EXPECT_EQ(bytes[0], 7);
	uint16_t words[2] = { 5, 5 };
	file.get_word_array(words, 2);
	EXPECT_EQ(words[0], 0);
	file.seek(4);
	file.seek_end();
	file.set_endian_conversion(true);
	EXPECT_EQ(file.get_error(), ZTFileAccessWrapper::ERROR_FILE_READ_FAILED);
}

} // namespace
