// DDS files as textures: ImageMagick's and nvcompress's files against their
// own bytes and PIL's decoding, hand-made headers for the uncompressed,
// 16-bit, palette and grey layouts with exact pixels, and a hostile table
// refused as corrupt before anything large is sized.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/io/resource_loader.h"
#include "modules/dds/register_types.h"
#include "modules/dds/texture_loader_dds.h"
#include "scene/resources/texture.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/report_capture.h"
#include "tests/support/software_servers.h"
#include "tests/support/temp_folder.h"

namespace {

/* Bytes compared without printing kilobytes: the size and the first
 * difference. */
testing::AssertionResult same_bytes(const std::string &p_actual, const std::string &p_expected) {
	// The sizes are compared first because the loop below indexes both strings with one counter,
	// which is in range only when they are equally long.
	if (p_actual.size() != p_expected.size())
		return testing::AssertionFailure() << "size " << p_actual.size() << ", expected " << p_expected.size();
	for (size_t i = 0; i < p_actual.size(); i++) {
		if (p_actual[i] != p_expected[i])
			return testing::AssertionFailure() << "byte " << i << " is " << (int)(uint8_t)p_actual[i] << ", expected " << (int)(uint8_t)p_expected[i];
	}
	return testing::AssertionSuccess();
}

/* The largest difference of one byte; -1 when the sizes differ. */
int max_difference(const std::string &p_a, const std::string &p_b) {
	// Callers must test for -1 apart from their upper bound, since a size mismatch would otherwise
	// pass as a small difference.
	if (p_a.size() != p_b.size())
		return -1;
	int worst = 0;
	// Each byte goes through uint8_t before the subtraction because char may be signed: 0xFF
	// against 0x00 has to count as 255, not 1.
	for (size_t i = 0; i < p_a.size(); i++)
		worst = std::max(worst, std::abs((int)(uint8_t)p_a[i] - (int)(uint8_t)p_b[i]));
	return worst;
}

// Writes the lowest byte first whatever the host's byte order, so 124 becomes 7C 00 00 00.
std::string le32(uint32_t p_value) {
	std::string s(4, '\0');
	for (int i = 0; i < 4; i++)
		s[i] = (char)(p_value >> (8 * i));
	return s;
}

// The fields stand in the order dds_header writes them, so the brace initialisers in the tables
// below read like the file's own bytes.
struct PixelFormat {
	uint32_t flags, fourcc, bits, red, green, blue, alpha;
};

// Builds the 128 bytes that precede the pixel data: 32 up to the mipmap count, 44 of zeros, 32 of
// pixel format and 20 more of zeros. Nothing is checked for consistency, which lets the refusal
// cases pass contradictory values. The pitch argument doubles as the linear size when LINEAR is
// among the flags.
std::string dds_header(uint32_t p_flags, uint32_t p_width, uint32_t p_height, uint32_t p_pitch, uint32_t p_mipmaps, const PixelFormat &p_pf) {
	// Height is stored before width, at offsets 12 and 16, although the parameters come in the
	// opposite order.
	std::string h = "DDS " + le32(124) + le32(p_flags) + le32(p_height) + le32(p_width) + le32(p_pitch) + le32(0) + le32(p_mipmaps);
	h += std::string(44, '\0');
	h += le32(32) + le32(p_pf.flags) + le32(p_pf.fourcc) + le32(p_pf.bits) + le32(p_pf.red) + le32(p_pf.green) + le32(p_pf.blue) + le32(p_pf.alpha);
	h += std::string(20, '\0');
	return h;
}

// A mipmap count or a linear size is announced by or-ing MIPS or LINEAR onto this base; several
// cases leave one out on purpose while still filling in its field.
const uint32_t CAPS_PF = 0x1 | 0x1000;
const uint32_t LINEAR = 0x80000;
const uint32_t MIPS = 0x20000;
// The code is the four characters D, X, T, 1 read as a little-endian number, so le32 puts them
// back into the file in reading order.
const PixelFormat DXT1 = { 0x4, 0x31545844, 0, 0, 0, 0, 0 };
// Sixteen bits per pixel with red in the top five, green in the middle six, blue in the low five
// and no alpha mask.
const PixelFormat BGR565 = { 0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0 };

// The servers and the folder of generated files are made once and shared by all tests of the
// suite, while each test gets a loader of its own. Tests may write case.dds freely but must leave
// the generated files as they are, because later tests read them.
class DDSLoaderTest : public testing::Test {
protected:
	static TempFolder *folder;
	static SoftwareServers *servers;
	ResourceFormatDDS loader;

	static void SetUpTestSuite() {
		servers = new SoftwareServers;
		folder = new TempFolder("dds-fixtures");
		ASSERT_TRUE(run_fixture_script("modules/dds/make_dds_fixtures.py", { folder->path }));
	}
	static void TearDownTestSuite() {
		delete folder;
		folder = nullptr;
		delete servers;
		servers = nullptr;
	}

	// A failed load gives an empty Image and leaves r_flags untouched, so callers check r_error
	// before they trust the result.
	Image load_image(const std::string &p_name, Error *r_error, uint32_t *r_flags = nullptr) {
		Ref<ImageTexture> texture = loader.load(folder->str(p_name), "", r_error);
		if (texture.is_null())
			return Image();
		if (r_flags)
			*r_flags = texture->get_flags();
		return texture->get_data();
	}
	// Each call overwrites the same case.dds, so only the latest bytes are on disk.
	Image load_bytes(const std::string &p_bytes, Error *r_error) {
		folder->write("case.dds", p_bytes);
		return load_image("case.dds", r_error);
	}
};

TempFolder *DDSLoaderTest::folder = nullptr;
SoftwareServers *DDSLoaderTest::servers = nullptr;

} // namespace

TEST_F(DDSLoaderTest, BlockFilesKeepTheirBlocksAndDecodeAsPILDoes) {
	// The mipmaps field counts the levels below the base: 64 x 64 has seven levels down to 1 x 1
	// and so 6 here. Where pil is true, a .rgba file of the same name holds the reference pixels.
	struct Row {
		const char *name;
		Image::Format format;
		int width, height, mipmaps;
		bool pil;
	} rows[] = {
		{ "dxt1_mips", Image::FORMAT_BC1, 64, 64, 6, true },
		{ "dxt1_one", Image::FORMAT_BC1, 256, 64, 0, true },
		{ "dxt5_mips", Image::FORMAT_BC3, 256, 64, 8, true },
		{ "bc4_mips", Image::FORMAT_BC4, 64, 64, 6, false },
		{ "bc5_mips", Image::FORMAT_BC5, 64, 64, 6, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		// Starting from FAILED proves that the loader itself writes OK on success.
		Error err = FAILED;
		uint32_t flags = 0;
		Image image = load_image(std::string(row.name) + ".dds", &err, &flags);
		ASSERT_EQ(err, OK);
		EXPECT_EQ(flags, (uint32_t)Texture::FLAGS_DEFAULT);
		EXPECT_EQ(image.get_format(), row.format);
		EXPECT_EQ(image.get_width(), row.width);
		EXPECT_EQ(image.get_height(), row.height);
		EXPECT_EQ(image.get_mipmaps(), row.mipmaps);
		// Every stored level, down to 1 x 1: the whole file after the header.
		std::string file = folder->read(std::string(row.name) + ".dds");
		EXPECT_TRUE(same_bytes(image_bytes(image), file.substr(128)));
		if (row.pil) {
			// The smaller levels go first because the reference is compared by size as well, and
			// it covers the base level alone.
			image.clear_mipmaps();
			ASSERT_EQ(image.decompress(), OK);
			image.convert(Image::FORMAT_RGBA);
			// Image's block decoder widens the 5- and 6-bit end points by a
			// shift where PIL repeats their top bits: up to 7 apart.
			int worst = max_difference(image_bytes(image), folder->read(std::string(row.name) + ".rgba"));
			// Needed beside the upper bound: max_difference returns -1 for unequal sizes, which
			// would satisfy the check for at most 7.
			EXPECT_GE(worst, 0);
			EXPECT_LE(worst, 7);
		}
	}
}

TEST_F(DDSLoaderTest, UncompressedImageMagickFileKeepsItsPixels) {
	Error err = FAILED;
	Image image = load_image("none_mips.dds", &err);
	ASSERT_EQ(err, OK);
	EXPECT_EQ(image.get_format(), Image::FORMAT_RGBA);
	EXPECT_EQ(image.get_mipmaps(), 3);
	std::string file = folder->read("none_mips.dds").substr(128);
	std::string bytes = image_bytes(image);
	// Equal sizes also keep the swap below in range: an RGBA image's bytes are a multiple of four,
	// so i + 2 stays inside the file's string.
	ASSERT_EQ(bytes.size(), file.size());
	for (size_t i = 0; i < file.size(); i += 4) // BGRA in the file
		std::swap(file[i], file[i + 2]);
	EXPECT_TRUE(same_bytes(bytes, file));
}

TEST_F(DDSLoaderTest, LayoutsRewriteIntoTheImageFormat) {
	// Five-bit channels are widened by a shift, so 31 becomes 31 << 3 = 0xF8 and not 0xFF. Two-bit
	// alpha maps 0, 1, 2, 3 to 0x00, 0x40, 0x80, 0xFF, with only the top value reaching full
	// opacity. Strings that contain a zero byte are built with an explicit length, since
	// construction from a plain literal would stop at that byte.
	struct Row {
		const char *what;
		PixelFormat pf;
		std::string pixels; // two pixels, as stored
		Image::Format format;
		std::string expect;
	} rows[] = {
		{ "BGRA8", { 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000 }, "\x01\x02\x03\x04\x05\x06\x07\x08", Image::FORMAT_RGBA, "\x03\x02\x01\x04\x07\x06\x05\x08" },
		{ "RGBA8", { 0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000 }, "\x01\x02\x03\x04\x05\x06\x07\x08", Image::FORMAT_RGBA, "\x01\x02\x03\x04\x05\x06\x07\x08" },
		{ "unknown code, RGBA8 masks", { 0x45, 0x12345678, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000 }, "\x01\x02\x03\x04\x05\x06\x07\x08", Image::FORMAT_RGBA, "\x01\x02\x03\x04\x05\x06\x07\x08" },
		{ "BGR8", { 0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0 }, "\x01\x02\x03\x04\x05\x06", Image::FORMAT_RGB, "\x03\x02\x01\x06\x05\x04" },
		{ "RGB8", { 0x40, 0, 24, 0xFF, 0xFF00, 0xFF0000, 0 }, "\x01\x02\x03\x04\x05\x06", Image::FORMAT_RGB, "\x01\x02\x03\x04\x05\x06" },
		{ "BGR565", BGR565, std::string("\x00\xF8\x1F\x00", 4), Image::FORMAT_RGB, std::string("\xF8\x00\x00\x00\x00\xF8", 6) },
		{ "BGR5A1", { 0x41, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000 }, std::string("\xFF\xFF\xFF\x7F", 4), Image::FORMAT_RGBA, std::string("\xF8\xF8\xF8\xFF\xF8\xF8\xF8\x00", 8) },
		{ "BGR10A2 alpha 0 and 1", { 0x41, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000 }, std::string("\xFF\xFF\xFF\x3F\x00\x00\x00\x40", 8), Image::FORMAT_RGBA, std::string("\xFF\xFF\xFF\x00\x00\x00\x00\x40", 8) },
		{ "BGR10A2 alpha 2 and 3", { 0x41, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000 }, std::string("\x00\x00\x00\x80\x00\x00\x00\xC0", 8), Image::FORMAT_RGBA, std::string("\x00\x00\x00\x80\x00\x00\x00\xFF", 8) },
		{ "GRAYSCALE", { 0, 0, 8, 0xFF, 0xFF, 0xFF, 0 }, "\x10\x20", Image::FORMAT_GRAYSCALE, "\x10\x20" },
		{ "GRAYSCALE_ALPHA", { 0x1, 0, 16, 0xFF, 0xFF, 0xFF, 0xFF00 }, "\x10\x20\x30\x40", Image::FORMAT_GRAYSCALE_ALPHA, "\x10\x20\x30\x40" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Error err = FAILED;
		// Every row is a 2 x 1 image with neither pitch nor mipmap count, so the loader has to
		// work out the data size from the pixel format.
		Image image = load_bytes(dds_header(CAPS_PF, 2, 1, 0, 0, row.pf) + row.pixels, &err);
		ASSERT_EQ(err, OK);
		EXPECT_EQ(image.get_format(), row.format);
		EXPECT_EQ(image_bytes(image), row.expect);
	}
}

TEST_F(DDSLoaderTest, MipmapCountAndSizesFromTheHeader) {
	// 256 x 64 stores 64 at offset 12; without the count flag a count is ignored.
	Error err = FAILED;
	// The header claims 9 mipmaps without MIPS, and the data holds just the base level of 256 * 64
	// * 2 = 32768 bytes. Unequal sides also expose a swapped width and height.
	std::string one = dds_header(CAPS_PF, 256, 64, 0, 9, BGR565) + std::string(256 * 64 * 2, '\x11');
	Image image = load_bytes(one, &err);
	ASSERT_EQ(err, OK);
	EXPECT_EQ(image.get_width(), 256);
	EXPECT_EQ(image.get_height(), 64);
	EXPECT_EQ(image.get_mipmaps(), 0);

	// 64 x 64 DXT1 with 7 levels: linear size 2048, 2744 bytes in all, the
	// levels under 4 pixels taking one block each.
	std::string blocks(2744, '\0');
	// The seven levels take 2048 + 512 + 128 + 32 + 8 + 8 + 8 = 2744 bytes. Since 7 is odd, the
	// pattern runs through all 256 byte values before repeating, so a level read from a slightly
	// wrong offset shows up.
	for (size_t i = 0; i < blocks.size(); i++)
		blocks[i] = (char)(i * 7);
	image = load_bytes(dds_header(CAPS_PF | MIPS | LINEAR, 64, 64, 2048, 7, DXT1) + blocks, &err);
	ASSERT_EQ(err, OK);
	// The header's count includes the base level and Image's does not, hence 7 against 6.
	EXPECT_EQ(image.get_mipmaps(), 6);
	EXPECT_TRUE(same_bytes(image_bytes(image), blocks));

	// One block down to 1 x 1: three levels of one block each.
	image = load_bytes(dds_header(CAPS_PF | MIPS | LINEAR, 4, 4, 8, 3, DXT1) + blocks.substr(0, 24), &err);
	ASSERT_EQ(err, OK);
	EXPECT_EQ(image.get_mipmaps(), 2);
	EXPECT_TRUE(same_bytes(image_bytes(image), blocks.substr(0, 24)));
}

TEST_F(DDSLoaderTest, PaletteFiles) {
	std::string palette;
	// Four bytes per entry, 1024 in all, placed between the header and the indices.
	for (int i = 0; i < 256; i++)
		palette += std::string{ (char)i, (char)(i / 2), (char)(255 - i), (char)255 };
	std::string indices("\x00\x01\x02\x03\x04\x05\x06\x07", 8);
	PixelFormat pf = { 0x20, 0, 8, 0, 0, 0, 0 };
	Error err = FAILED;
	Image image = load_bytes(dds_header(CAPS_PF | 0x8, 4, 2, 4, 0, pf) + palette + indices, &err);
	ASSERT_EQ(err, OK);
	EXPECT_EQ(image.get_format(), Image::FORMAT_INDEXED);
	std::string bytes = image_bytes(image);
	// The eight indices come first, followed by 256 palette entries cut to three bytes each.
	ASSERT_EQ(bytes.size(), 8u + 768u);
	EXPECT_EQ(bytes.substr(0, 8), indices);
	// Entry 5 is stored as 5, 2, 250, 255 and comes back as 250, 2, 5: the outer colours change
	// places and the alpha is dropped.
	EXPECT_EQ(bytes.substr(8 + 3 * 5, 3), std::string({ (char)250, (char)2, (char)5 }));

	// One translucent entry: the indexed format has no room for its alpha.
	palette[4 * 9 + 3] = 0;
	// The indices use entries 0 to 7 only, so changing entry 9 shows that the whole palette is
	// examined and not just the colours in use.
	ReportCapture capture;
	image = load_bytes(dds_header(CAPS_PF | 0x8, 4, 2, 4, 0, pf) + palette + indices, &err);
	EXPECT_EQ(err, ERR_FILE_CORRUPT);
	EXPECT_TRUE(image.empty());
}

TEST_F(DDSLoaderTest, RefusalsWithTheirReports) {
	// A null report means that only the error code is checked. Several rows are right in all but
	// one respect: 6 x 6 DXT1 rounds up to 2 x 2 blocks of 8 bytes, so its linear size of 32 and
	// its data agree and only the side is at fault; 4 x 4 BGR565 needs 32 bytes and gets 31.
	struct Row {
		const char *what;
		std::string file;
		Error error;
		const char *report;
	} rows[] = {
		{ "missing file", "", ERR_CANT_OPEN, nullptr },
		{ "header size 128", "DDS " + le32(128) + le32(CAPS_PF) + std::string(116, '\0'), ERR_FILE_CORRUPT, "Method/Function Failed, returning: RES()" },
		{ "magic DDS NUL", std::string("DDS\0", 4) + le32(124) + le32(CAPS_PF) + std::string(116, '\0'), ERR_FILE_CORRUPT, "Method/Function Failed, returning: RES()" },
		{ "DXT1 without linear size", dds_header(CAPS_PF, 8, 8, 32, 0, DXT1) + std::string(32, '\0'), ERR_FILE_CORRUPT, "Condition ' !(flags&DDSD_LINEARSIZE) ' is true. returned: RES()" },
		{ "DXT1 pitch not the first level", dds_header(CAPS_PF | LINEAR, 8, 8, 16, 0, DXT1) + std::string(32, '\0'), ERR_FILE_CORRUPT, "Condition ' size!=pitch ' is true. returned: RES()" },
		{ "luminance with one mask", dds_header(CAPS_PF, 2, 1, 0, 0, { 0, 0, 8, 0xFF, 0, 0, 0 }) + "\x01\x02", ERR_FILE_CORRUPT, "Method/Function Failed, returning: RES()" },
		{ "width 0", dds_header(CAPS_PF, 0, 4, 0, 0, BGR565) + std::string(64, '\0'), ERR_FILE_CORRUPT, nullptr },
		{ "width 16385", dds_header(CAPS_PF, 16385, 1, 0, 0, BGR565) + std::string(64, '\0'), ERR_FILE_CORRUPT, nullptr },
		{ "height 2^31", dds_header(CAPS_PF, 1, 0x80000000u, 0, 0, BGR565) + std::string(64, '\0'), ERR_FILE_CORRUPT, nullptr },
		{ "mipmap count 0 with the flag", dds_header(CAPS_PF | MIPS, 4, 4, 0, 0, BGR565) + std::string(32, '\0'), ERR_FILE_CORRUPT, nullptr },
		{ "mipmap count 40", dds_header(CAPS_PF | MIPS, 4, 4, 0, 40, BGR565) + std::string(64, '\0'), ERR_FILE_CORRUPT, nullptr },
		{ "16384 square in a short file", dds_header(CAPS_PF | MIPS | LINEAR, 16384, 16384, 16384 * 16384 / 2, 15, DXT1) + std::string(64, '\0'), ERR_FILE_CORRUPT, nullptr },
		{ "data shorter than the header says", dds_header(CAPS_PF, 4, 4, 0, 0, BGR565) + std::string(31, '\0'), ERR_FILE_CORRUPT, nullptr },
		{ "header cut short", dds_header(CAPS_PF, 4, 4, 0, 0, BGR565).substr(0, 100), ERR_FILE_CORRUPT, nullptr },
		{ "side not a multiple of the block", dds_header(CAPS_PF | LINEAR, 6, 6, 32, 0, DXT1) + std::string(32, '\0'), ERR_FILE_CORRUPT, nullptr },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// Starting from OK, unlike in the loading tests, proves that the refusal sets the error.
		Error err = OK;
		// Made anew for each row, so that last() below cannot return a report from an earlier one.
		ReportCapture capture;
		Ref<ImageTexture> texture;
		// This row needs a name that no test writes, because case.dds may remain from an earlier
		// load.
		if (row.error == ERR_CANT_OPEN) {
			texture = loader.load(folder->str("absent.dds"), "", &err);
		} else {
			folder->write("case.dds", row.file);
			texture = loader.load(folder->str("case.dds"), "", &err);
		}
		EXPECT_TRUE(texture.is_null());
		EXPECT_EQ(err, row.error);
		if (row.report) {
			// Fatal, because last() on the next line needs at least one report to return.
			ASSERT_FALSE(capture.empty());
			EXPECT_EQ(capture.last().error, row.report);
		}
	}
}

TEST_F(DDSLoaderTest, Names) {
	List<String> extensions;
	loader.get_recognized_extensions(&extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(extensions.front()->get(), "dds");
	// An upper-case extension is recognised although the list above holds only the lower-case
	// form.
	EXPECT_EQ(loader.get_resource_type("res://a.DDS"), "ImageTexture");
	EXPECT_EQ(loader.get_resource_type("res://a.png"), "");
}

TEST_F(DDSLoaderTest, RegistrationAppendsTheLoader) {
	String path = folder->str("dxt1_one.dds");
	EXPECT_EQ(ResourceLoader::get_resource_type(path), "");
	// The loader list is global to the process, so the test checks the lookup before, during and
	// after registration, and the unregistering below leaves the list as the test found it.
	register_dds_types();
	EXPECT_EQ(ResourceLoader::get_resource_type(path), "ImageTexture");
	unregister_dds_types();
	EXPECT_EQ(ResourceLoader::get_resource_type(path), "");
}
