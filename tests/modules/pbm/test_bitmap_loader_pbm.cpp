// PBM files as BitMaps: netpbm's files (pbmmake, pbmtext, pnmtoplainpnm)
// against netpbm's own reading of them, a table of hand-written files for
// the tokenizer's rules (comments, separators, the raw header's last byte,
// row padding), the refusals with their codes, sizes refused before a map
// is sized, and the loader's names and registration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "modules/pbm/bitmap_loader_pbm.h"
#include "modules/pbm/register_types.h"
#include "scene/resources/bit_mask.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

/* The bits row by row, '1' for set. */
std::string bits_of(const Ref<BitMap> &p_map) {
	// The string has no row separators, so the pixel at (x, y) is character y * width + x. A 3 x 2
	// map gives six characters, and its size has to be checked separately because a 2 x 3 map
	// could give the same text.
	std::string out;
	Vector2 size = p_map->get_size();
	for (int y = 0; y < (int)size.y; y++) {
		for (int x = 0; x < (int)size.x; x++)
			out += p_map->get_bit(Vector2(x, y)) ? '1' : '0';
	}
	return out;
}

// The folder is shared by the whole suite because the netpbm fixtures are made once, while gtest
// builds a new fixture object, and with it a new loader, for each test.
class PBMLoaderTest : public testing::Test {
protected:
	static TempFolder *folder;
	ResourceFormatPBM loader;

	static void SetUpTestSuite() {
		folder = new TempFolder("pbm-fixtures");
		ASSERT_TRUE(run_fixture_script("modules/pbm/make_pbm_fixtures.py", { folder->path }));
	}
	static void TearDownTestSuite() {
		delete folder;
		folder = nullptr;
	}

	// Each call overwrites the same case.pbm and reads it through the fixture's own loader,
	// without going through ResourceLoader.
	Ref<BitMap> load_bytes(const std::string &p_bytes, Error *r_error) {
		folder->write("case.pbm", p_bytes);
		return loader.load(folder->str("case.pbm"), "", r_error);
	}
};

TempFolder *PBMLoaderTest::folder = nullptr;

} // namespace

TEST_F(PBMLoaderTest, ReadsAsNetpbmReadsTheSameFiles) {
	const char *names[] = { "checker_odd", "white_wide", "black_one", "text", "checker_odd_plain", "white_wide_plain", "black_one_plain", "text_plain", "commented_plain" };
	for (const char *name : names) {
		SCOPED_TRACE(name);
		// An .expect file holds "width height" on its first line and then the bits. All that
		// follows the line feed is compared with bits_of(), so it must be one unbroken run of '0'
		// and '1' with no line feed at the end.
		std::string expect = folder->read(std::string(name) + ".expect");
		size_t nl = expect.find('\n');
		int width = 0, height = 0;
		ASSERT_EQ(sscanf(expect.substr(0, nl).c_str(), "%d %d", &width, &height), 2);
		// Starting from FAILED proves that the loader itself writes OK on success.
		Error err = FAILED;
		Ref<BitMap> map = loader.load(folder->str(std::string(name) + ".pbm"), "", &err);
		ASSERT_EQ(err, OK);
		ASSERT_TRUE(map.is_valid());
		EXPECT_EQ(map->get_size(), Vector2(width, height));
		EXPECT_EQ(bits_of(map), expect.substr(nl + 1));
	}
}

TEST_F(PBMLoaderTest, TokenizerRules) {
	// Bits are the inverse of the file's pixels, since PBM writes black as 1 and the map holds it
	// as 0. Plain "010" becomes "101". In the padded raw case each 3-pixel row takes a whole byte:
	// 0x40 starts with 010 and gives "101", 0x80 starts with 100 and gives "011", and the five low
	// bits of both are dropped.
	struct Row {
		const char *what;
		std::string file;
		int width, height;
		const char *bits;
	} rows[] = {
		{ "a comment line", "P1\n# c\n3 2\n010\n111\n", 3, 2, "101000" },
		{ "pixels apart", "P1 2 2 0 1 1 0", 2, 2, "1001" },
		{ "pixels run together", "P1\n2 2\n0110", 2, 2, "1001" },
		{ "a '#' after the first pixel is a black pixel", "P1\n2 1\n0#", 2, 1, "10" },
		{ "bytes beyond the pixels are ignored", "P1\n1 1\n0 1 1 1", 1, 1, "1" },
		{ "raw, LSB of the output is the file's MSB", std::string("P4\n8 1\n\x0f", 8), 8, 1, "11110000" },
		{ "raw: 0x0A right after the line feed is data", std::string("P4\n8 1\n\x0a", 8), 8, 1, "11110101" },
		{ "raw: 0x20 right after the line feed is data", std::string("P4\n8 1\n\x20", 8), 8, 1, "11011111" },
		{ "raw: a header ending in a space skips to the line feed", std::string("P4 8 1 \x01\n\x0f", 10), 8, 1, "11110000" },
		{ "raw: rows padded to whole bytes", std::string("P4\n3 2\n\x40\x80", 9), 3, 2, "101011" },
		{ "a width of digits then letters", "P1\n2px 1\n01", 2, 1, "10" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Error err = FAILED;
		Ref<BitMap> map = load_bytes(row.file, &err);
		ASSERT_EQ(err, OK);
		ASSERT_TRUE(map.is_valid());
		EXPECT_EQ(map->get_size(), Vector2(row.width, row.height));
		EXPECT_EQ(bits_of(map), row.bits);
	}
}

TEST_F(PBMLoaderTest, RefusalsGiveTheirCodes) {
	// The code depends on how the input fails. Input that ends before the magic, a size or the
	// first pixel gives ERR_PARSE_ERROR; a token that is present but unacceptable, or pixel data
	// that starts and then runs short, gives ERR_FILE_CORRUPT. For example, 9 x 2 raw needs two
	// bytes per row, four in all, and the row supplies three.
	struct Row {
		const char *what;
		std::string file;
		Error error;
	} rows[] = {
		{ "empty", "", ERR_PARSE_ERROR },
		{ "only comments", "# one\n# two\n", ERR_PARSE_ERROR },
		{ "no width", "P1\n", ERR_PARSE_ERROR },
		{ "no height", "P1 3", ERR_PARSE_ERROR },
		{ "no pixels", "P1\n3 2\n", ERR_PARSE_ERROR },
		{ "no raw pixels", "P4\n3 2\n", ERR_PARSE_ERROR },
		{ "P2", "P2\n1 1\n0", ERR_FILE_CORRUPT },
		{ "P5", "P5\n1 1\n0", ERR_FILE_CORRUPT },
		{ "P14", "P14\n1 1\n0", ERR_FILE_CORRUPT },
		{ "lower case", "p1\n1 1\n0", ERR_FILE_CORRUPT },
		{ "a comment glued to the magic", "P1#c\n1 1\n0", ERR_FILE_CORRUPT },
		{ "width 0", "P1\n0 1\n0", ERR_FILE_CORRUPT },
		{ "width -3", "P1\n-3 1\n000", ERR_FILE_CORRUPT },
		{ "width of letters", "P1\nabc 1\n0", ERR_FILE_CORRUPT },
		{ "height 0", "P1\n1 0\n0", ERR_FILE_CORRUPT },
		{ "short plain data", "P1\n3 2\n0101", ERR_FILE_CORRUPT },
		{ "short raw data", std::string("P4\n9 2\n\x01\x02\x03", 10), ERR_FILE_CORRUPT },
		{ "raw header ending in a space loses its data", std::string("P4 8 2 \n\x0f", 9), ERR_FILE_CORRUPT },
		{ "a 10^6 x 10^6 header", "P1\n1000000 1000000\n0", ERR_FILE_CORRUPT },
		{ "just over the image limit", "P4\n16385 1\n0", ERR_FILE_CORRUPT },
		{ "the largest size, no data", "P4\n16384 16384\n\x01", ERR_FILE_CORRUPT },
		{ "a digit run past an int saturates", "P1\n99999999999999999999 1\n0", ERR_FILE_CORRUPT },
		{ "a digit run that would wrap to 1", "P1\n4294967297 1\n0", ERR_FILE_CORRUPT },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// This starts as OK, the opposite of the tests that load successfully, so a refusal that
		// forgets to set the code is noticed.
		Error err = OK;
		// A new capture for each row means that the comparison below sees the reports of this load
		// alone, and demands exactly one.
		ReportCapture capture;
		RES res = load_bytes(row.file, &err);
		EXPECT_TRUE(res.is_null());
		EXPECT_EQ(err, row.error);
		EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Method/Function Failed, returning: RES()" });
	}
	Error err = OK;
	ReportCapture capture;
	EXPECT_TRUE(loader.load(folder->str("missing.pbm"), "", &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);
	EXPECT_TRUE(loader.load(folder->str("missing.pbm"), "", nullptr).is_null()); // no error out-parameter
}

TEST_F(PBMLoaderTest, NamesAndRegistration) {
	List<String> extensions;
	loader.get_recognized_extensions(&extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(extensions.front()->get(), "pbm");
	EXPECT_TRUE(loader.handles_type("BitMap"));
	EXPECT_FALSE(loader.handles_type("Image"));
	// The upper-case extension checks that the type is found without regard to case.
	EXPECT_EQ(loader.get_resource_type("res://mask.PBM"), "BitMap");
	EXPECT_EQ(loader.get_resource_type("res://mask.png"), "");

	folder->write("registered.pbm", "P1\n2 1\n01");
	// The count is compared with its earlier value, not with a fixed number, because other loaders
	// may already be registered in the test process.
	int before = ResourceLoader::get_loader_count();
	register_pbm_types();
	EXPECT_EQ(ResourceLoader::get_loader_count(), before + 1);
	Ref<BitMap> map = ResourceLoader::load(folder->str("registered.pbm"), "", true);
	ASSERT_TRUE(map.is_valid());
	EXPECT_EQ(bits_of(map), "10");
	unregister_pbm_types();
	EXPECT_EQ(ResourceLoader::get_loader_count(), before);
}
