// PVR files as textures (one header per format code, the flags and the
// refusals, hostile sizes refused before sizing) and the PVRTC hooks: the
// decoder's exact cases, the refusal of a grid it cannot address, and the
// encoder's round trip through our decoder with a PSNR floor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/image.h"
#include "core/io/resource_loader.h"
#include "core/print_string.h"
#include "modules/pvr/register_types.h"
#include "modules/pvr/texture_loader_pvr.h"
#include "scene/resources/texture.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/report_capture.h"
#include "tests/support/software_servers.h"
#include "tests/support/temp_folder.h"

namespace {

// The shift takes the lowest byte first whatever the host's byte order, so 52 becomes the bytes 34
// 00 00 00 in hexadecimal.
std::string le32(uint32_t p_value) {
	std::string s(4, '\0');
	for (int i = 0; i < 4; i++)
		s[i] = (char)(p_value >> (8 * i));
	return s;
}

// Height comes before width in the file, the reverse of the parameters. Six words, five zero
// words, the tag and a last word make 13 * 4 = 52 bytes, the size stated in the first word. p_tag
// must have at least four characters, as exactly four are copied.
std::string pvr_header(uint32_t p_width, uint32_t p_height, uint32_t p_mipmaps, uint32_t p_flags, uint32_t p_data_size, const char *p_tag = "PVR!") {
	std::string h = le32(52) + le32(p_height) + le32(p_width) + le32(p_mipmaps) + le32(p_flags) + le32(p_data_size);
	for (int i = 0; i < 5; i++)
		h += le32(0);
	return h + std::string(p_tag, 4) + le32(1);
}

/* Four identical blocks of an 8 x 8 four-bit image. */
Image four_blocks(uint32_t p_word0, uint32_t p_word1, Image::Format p_format = Image::FORMAT_PVRTC4) {
	// An 8 x 8 image at four bits per pixel has 2 x 2 blocks of 4 x 4 pixels, eight bytes each,
	// hence 32. PVRTC blends the colours of neighbouring blocks, so making all four the same
	// leaves nothing to blend and gives a colour that can be worked out by hand.
	DVector<uint8_t> data;
	data.resize(32);
	{
		// The inner braces end this write access before the data is handed to the Image.
		DVector<uint8_t>::Write w = data.write();
		for (int b = 0; b < 4; b++) {
			for (int i = 0; i < 4; i++) {
				w[b * 8 + i] = (uint8_t)(p_word0 >> (8 * i));
				w[b * 8 + 4 + i] = (uint8_t)(p_word1 >> (8 * i));
			}
		}
	}
	return Image(8, 8, 0, p_format, data);
}

// Peak signal-to-noise ratio in decibels over all the bytes, alpha included, up to the length of
// the shorter image. A mean squared error of about 32.6 gives 33 dB. Equal images would divide by
// zero, so they score a fixed 99.
double psnr_rgba(const Image &p_a, const Image &p_b) {
	std::string a = image_bytes(p_a), b = image_bytes(p_b);
	double sum = 0;
	size_t n = std::min(a.size(), b.size());
	for (size_t i = 0; i < n; i++) {
		// The cast to uint8_t comes first because char may be signed: a byte of 200 would
		// otherwise count as -56.
		double d = (double)(uint8_t)a[i] - (double)(uint8_t)b[i];
		sum += d * d;
	}
	double mse = sum / n;
	return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Red follows x, green follows y and blue stays constant. Alpha is 1 everywhere, which keeps the
// compressed result in the format without alpha.
Image gradient(int p_size) {
	Image image(p_size, p_size, false, Image::FORMAT_RGBA);
	for (int y = 0; y < p_size; y++) {
		for (int x = 0; x < p_size; x++)
			image.put_pixel(x, y, Color(x / (float)p_size, y / (float)p_size, 0.5f, 1));
	}
	return image;
}

/* Smooth shapes with edges and some texture, as a photo has. */
Image photo_like(int p_size) {
	Image image(p_size, p_size, false, Image::FORMAT_RGBA);
	for (int y = 0; y < p_size; y++) {
		for (int x = 0; x < p_size; x++) {
			float fx = x / (float)p_size, fy = y / (float)p_size;
			float sky = 0.4f + 0.5f * fy;
			// The disc is centred at (0.6, 0.4) with a radius of about 0.22 of the image's side,
			// and gives the encoder a hard edge.
			bool disc = (fx - 0.6f) * (fx - 0.6f) + (fy - 0.4f) * (fy - 0.4f) < 0.05f;
			// The noise is computed from the coordinates, so every run encodes the same picture.
			// It runs from 0 to 16/170, about 0.09.
			float noise = ((x * 37 + y * 91) % 17) / 170.0f;
			Color c = disc ? Color(0.9f, 0.7f - 0.3f * fx, 0.2f, 1) : Color(0.2f + noise, sky, 0.8f - 0.3f * fy, 1);
			image.put_pixel(x, y, c);
		}
	}
	return image;
}

// The servers and the folder live for the whole suite, but the loader is a member, so its
// constructor puts the hooks back before each test. Tests may therefore clear the hooks without
// harming those that run after them.
class PVRTest : public testing::Test {
protected:
	static SoftwareServers *servers;
	static TempFolder *folder;
	ResourceFormatPVR loader; // installs the hooks

	static void SetUpTestSuite() {
		servers = new SoftwareServers;
		folder = new TempFolder("pvr-fixtures");
	}
	static void TearDownTestSuite() {
		delete folder;
		folder = nullptr;
		delete servers;
		servers = nullptr;
	}
	// The switch is global to the process, so TearDown() has to turn it back on for other suites.
	void SetUp() override { _print_line_enabled = false; } // the "flip: " line
	void TearDown() override { _print_line_enabled = true; }

	Ref<ImageTexture> load_bytes(const std::string &p_bytes, Error *r_error) {
		folder->write("case.pvr", p_bytes);
		return loader.load(folder->str("case.pvr"), "", r_error);
	}
};

SoftwareServers *PVRTest::servers = nullptr;
TempFolder *PVRTest::folder = nullptr;

} // namespace

TEST_F(PVRTest, FormatCodesAndFlags) {
	// Bit 0x8000 selects the alpha variant of the PVRTC formats, as 0x8019 and 0x0019 show.
	// data_size covers the whole chain: the 16 x 4 ETC row has 32 bytes for four blocks, 16 for
	// the two blocks of 8 x 2, and one 8-byte block each for 4 x 1, 2 x 1 and 1 x 1.
	struct Row {
		uint32_t flags;
		int width, height, mipmaps;
		uint32_t data_size;
		Image::Format format;
	} rows[] = {
		{ 0x8019, 8, 8, 0, 32, Image::FORMAT_PVRTC4_ALPHA },
		{ 0x0019, 8, 8, 0, 32, Image::FORMAT_PVRTC4 },
		{ 0x000D, 8, 8, 0, 32, Image::FORMAT_PVRTC4 },
		{ 0x800C, 16, 8, 0, 32, Image::FORMAT_PVRTC2_ALPHA },
		{ 0x0018, 16, 8, 0, 32, Image::FORMAT_PVRTC2 },
		{ 0x8005, 2, 2, 0, 16, Image::FORMAT_RGBA },
		{ 0x0012, 2, 2, 1, 20, Image::FORMAT_RGBA },
		{ 0x0004, 2, 2, 0, 12, Image::FORMAT_RGB },
		{ 0x0015, 2, 2, 0, 12, Image::FORMAT_RGB },
		{ 0x0016, 2, 2, 0, 4, Image::FORMAT_GRAYSCALE },
		{ 0x0017, 2, 2, 0, 8, Image::FORMAT_GRAYSCALE_ALPHA },
		{ 0x0020, 4, 4, 0, 8, Image::FORMAT_BC1 },
		{ 0x0081, 4, 4, 0, 8, Image::FORMAT_BC1 },
		{ 0x0083, 4, 4, 0, 16, Image::FORMAT_BC2 },
		{ 0x0024, 4, 4, 0, 16, Image::FORMAT_BC3 },
		{ 0x0036, 4, 4, 0, 8, Image::FORMAT_ETC },
		{ 0x10036, 4, 4, 0, 8, Image::FORMAT_ETC }, // flipped: loads the same
		// Chains down to 1 x 1: the levels under a block take one block each.
		{ 0x0020, 8, 8, 3, 32 + 3 * 8, Image::FORMAT_BC1 },
		{ 0x0024, 8, 8, 3, 64 + 3 * 16, Image::FORMAT_BC3 },
		{ 0x0036, 16, 4, 4, 32 + 16 + 3 * 8, Image::FORMAT_ETC },
	};
	for (const Row &row : rows) {
		// The flags are printed in decimal, so a failure in the 0x8019 row is traced as 32793.
		SCOPED_TRACE(row.flags);
		// Stepping by 13, which is odd, repeats no byte value within 256 bytes, and the longest
		// row has 112. Any moved, swapped or missing byte therefore shows in the comparison at the
		// end.
		std::string data(row.data_size, '\0');
		for (size_t i = 0; i < data.size(); i++)
			data[i] = (char)(i * 13 + 1);
		Error err = FAILED;
		Ref<ImageTexture> texture = load_bytes(pvr_header(row.width, row.height, row.mipmaps, row.flags, row.data_size) + data, &err);
		ASSERT_EQ(err, OK);
		ASSERT_TRUE(texture.is_valid());
		// The lowest bit is the difference between 7 and 6, and is set just when the file has
		// mipmaps.
		EXPECT_EQ(texture->get_flags(), row.mipmaps ? 7u : 6u);
		Image image = texture->get_data();
		EXPECT_EQ(image.get_format(), row.format);
		EXPECT_EQ(image.get_width(), row.width);
		EXPECT_EQ(image.get_mipmaps(), row.mipmaps);
		EXPECT_EQ(image_bytes(image), data);
	}
	EXPECT_EQ(loader.get_resource_type("res://t.PVR"), "Texture");
	EXPECT_EQ(loader.get_resource_type("res://t.dds"), "");
}

TEST_F(PVRTest, RefusalsAreCorruptAndSizeNothingLarge) {
	// A null report means that the wording is not checked, though some report is still required.
	// The texts quote the loader's conditions literally, so rewriting one of those conditions
	// means changing its row here too.
	struct Row {
		const char *what;
		std::string file;
		const char *report;
	} rows[] = {
		{ "header size 44", le32(44) + std::string(60, '\0'), "Condition ' hsize!=52 ' is true. returned: RES()" },
		{ "tag PVR?", pvr_header(8, 8, 0, 0x19, 32, "PVR?") + std::string(32, '\0'), "Condition ' String((char*)pvrid)!=\"PVR!\" ' is true. returned: RES()" },
		{ "code 0x10", pvr_header(8, 8, 0, 0x10, 32) + std::string(32, '\0'), "Method/Function Failed, returning: RES()" },
		{ "data size 0", pvr_header(8, 8, 0, 0x19, 0), "Condition ' data.size()==0 ' is true. returned: RES()" },
		{ "data size past the file", pvr_header(8, 8, 0, 0x19, 33) + std::string(32, '\0'), nullptr },
		{ "data size 0xFFFFFFFF in a 52-byte file", pvr_header(8, 8, 0, 0x19, 0xFFFFFFFFu), nullptr },
		{ "data size not the format's", pvr_header(8, 8, 0, 0x19, 16) + std::string(16, '\0'), "Condition ' image.empty() ' is true. returned: RES()" },
		{ "width 0", pvr_header(0, 8, 0, 0x19, 32) + std::string(32, '\0'), nullptr },
		{ "width 16385", pvr_header(16385, 8, 0, 0x19, 32) + std::string(32, '\0'), nullptr },
		{ "height 2^31", pvr_header(8, 0x80000000u, 0, 0x19, 32) + std::string(32, '\0'), nullptr },
		{ "mipmap count 40", pvr_header(8, 8, 40, 0x19, 32) + std::string(32, '\0'), nullptr },
		{ "header cut short", pvr_header(8, 8, 0, 0x19, 32).substr(0, 30), nullptr },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Error err = OK;
		ReportCapture capture;
		Ref<ImageTexture> texture = load_bytes(row.file, &err);
		EXPECT_TRUE(texture.is_null());
		EXPECT_EQ(err, ERR_FILE_CORRUPT);
		// This is fatal because last() below needs a report to return. Only the last one is
		// compared, so a refusal may log others before it.
		ASSERT_FALSE(capture.empty());
		if (row.report) {
			EXPECT_EQ(capture.last().error, row.report);
		}
	}
	Error err = OK;
	EXPECT_TRUE(loader.load(folder->str("absent.pvr"), "", &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);
}

TEST_F(PVRTest, TwiddledBlockIndices) {
	// The arguments are height, width, y and x. The bits of y go to the even places and those of x
	// to the odd ones: y = 2 gives 4 and x = 1 gives 2, together 6.
	EXPECT_EQ(twiddle_uv(4, 4, 2, 1), 6u);
	// On an oblong grid only the bits that both sides have are interleaved, and the rest of the
	// longer side's go on top. Here y = 1 gives 1, the low bit of x = 5 gives 2, and the remaining
	// 2 shifted up by two places gives 8, so 11. The next line is the same with the axes
	// exchanged.
	EXPECT_EQ(twiddle_uv(2, 8, 1, 5), 11u);
	EXPECT_EQ(twiddle_uv(8, 2, 5, 1), 11u);
	ReportCapture capture;
	// A refusal returns 0, which is also the index of the first block, so only the report tells
	// the two apart.
	EXPECT_EQ(twiddle_uv(4, 4, 4, 0), 0u);
	EXPECT_EQ(capture.last().error, "Condition ' p_y >= p_height ' is true. returned: 0");
	EXPECT_EQ(twiddle_uv(3, 4, 0, 0), 0u);
	EXPECT_EQ(capture.last().error, "Condition ' !is_po2(p_height) ' is true. returned: 0");
}

TEST_F(PVRTest, DecodesTheExactCases) {
	// word0 holds a two-bit value per pixel, so 0xAAAAAAAA sets every pixel to 2. word1 holds the
	// mode in its lowest bit, colour A in its lower half and colour B in its upper half. With A
	// black and B white, weight 5 of 8 gives 255 * 5 / 8 = 159 after truncation, and halfway gives
	// 127.
	struct Row {
		const char *what;
		uint32_t word0, word1;
		uint8_t pixel[4];
	} rows[] = {
		{ "opaque white A and B", 0x12345678, 0xFFFFFFFE, { 255, 255, 255, 255 } },
		{ "mode set, value 2: punch-through, halfway", 0xAAAAAAAA, 0xFFFF8001, { 127, 127, 127, 0 } },
		{ "mode clear, value 2: weight 5 of 8", 0xAAAAAAAA, 0xFFFF8000, { 159, 159, 159, 255 } },
		{ "value 3 takes B", 0xFFFFFFFF, 0xFC008000, { 255, 0, 0, 255 } },
		{ "translucent A only", 0x00000000, 0xFFFF7000, { 0, 0, 0, 238 } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Image image = four_blocks(row.word0, row.word1);
		ASSERT_EQ(image.decompress(), OK);
		EXPECT_EQ(image.get_format(), Image::FORMAT_RGBA);
		std::string bytes = image_bytes(image);
		ASSERT_EQ(bytes.size(), 8u * 8u * 4u);
		for (int i = 0; i < 64; i++) {
			// An ASSERT stops at the first wrong pixel. All 64 should be equal, so one message
			// says as much as 64 would.
			ASSERT_EQ(std::string((const char *)row.pixel, 4), bytes.substr(i * 4, 4)) << "pixel " << i;
		}
	}
}

TEST_F(PVRTest, DecoderRefusalsAndMipmaps) {
	ReportCapture capture;
	// 24 x 8 four-bit: a grid of 6 x 2 blocks has no twiddled order.
	DVector<uint8_t> data;
	// 6 x 2 blocks of eight bytes are 96 bytes, the right amount for this size, so the refusal can
	// come only from the grid: 6 is not a power of two.
	data.resize(96);
	Image wide(24, 8, 0, Image::FORMAT_PVRTC4, data);
	Image kept = wide;
	wide.decompress();
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_TRUE(wide == kept);

	// 4 x 4 four-bit data is 8 bytes, short of the 2 x 2 grid.
	capture.clear();
	DVector<uint8_t> small;
	small.resize(8);
	Image tiny(4, 4, 0, Image::FORMAT_PVRTC4, small);
	// The Image itself accepts the short data, which shows that the refusal below is the decoder's
	// own.
	ASSERT_FALSE(tiny.empty());
	kept = tiny;
	tiny.decompress();
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_TRUE(tiny == kept);

	// Another format: the format report, unchanged.
	capture.clear();
	Image rgb(4, 4, false, Image::FORMAT_RGB);
	kept = rgb;
	// The hook is called directly, not through decompress() as above, so that it is sure to meet a
	// format it does not take.
	_pvrtc_decompress(&rgb);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_NE(capture.last().error.find("p_img->get_format()!=Image::FORMAT_PVRTC2"), std::string::npos);
	EXPECT_TRUE(rgb == kept);

	// A chain: decoded from the largest level, regenerated to 1 x 1.
	Image chain(16, 16, true, Image::FORMAT_PVRTC4);
	ASSERT_EQ(chain.decompress(), OK);
	EXPECT_EQ(chain.get_format(), Image::FORMAT_RGBA);
	// Four levels lie below 16 x 16: 8, 4, 2 and 1.
	EXPECT_EQ(chain.get_mipmaps(), 4);
}

TEST_F(PVRTest, CompressorSizesFormatsAndRefusals) {
	Image rgb(64, 64, true, Image::FORMAT_RGB);
	// Both modes end in the four-bit format, because the same function is installed for both
	// hooks.
	for (Image::CompressMode mode : { Image::COMPRESS_PVRTC2, Image::COMPRESS_PVRTC4 }) {
		Image image = rgb;
		ASSERT_EQ(image.compress(mode), OK);
		EXPECT_EQ(image.get_format(), Image::FORMAT_PVRTC4);
		EXPECT_EQ(image.get_width(), 64);
		// The three levels are 32, 16 and 8; the compressed chain stops at 8 x 8 and does not go
		// on to 1 x 1.
		EXPECT_EQ(image.get_mipmaps(), 3);
	}

	Image odd(12, 16, false, Image::FORMAT_RGB);
	odd.compress(Image::COMPRESS_PVRTC4);
	EXPECT_EQ(odd.get_width(), 16);
	EXPECT_EQ(odd.get_height(), 24);
	EXPECT_TRUE(odd.follows_size_rule());

	Image alpha = gradient(32);
	// One translucent pixel among 1024 is enough to select the alpha format.
	alpha.put_pixel(3, 3, Color(1, 1, 1, 0.5f));
	alpha.compress(Image::COMPRESS_PVRTC4);
	EXPECT_EQ(alpha.get_format(), Image::FORMAT_PVRTC4_ALPHA);

	// A long thin source: the RGBA chain goes below the PVRTC one.
	Image thin(64, 8, false, Image::FORMAT_RGB);
	thin.compress(Image::COMPRESS_PVRTC4);
	EXPECT_EQ(thin.get_format(), Image::FORMAT_PVRTC4);
	EXPECT_TRUE(thin.follows_size_rule());

	// The capture starts only here, so a report from one of the earlier compressions cannot
	// satisfy the last check.
	ReportCapture capture;
	Image blocks(8, 8, false, Image::FORMAT_BC1);
	Image kept = blocks;
	blocks.compress(Image::COMPRESS_PVRTC4);
	EXPECT_TRUE(blocks == kept);
	EXPECT_FALSE(capture.empty());
}

TEST_F(PVRTest, EncodeDecodeRoundTripKeepsThePicture) {
	struct Row {
		const char *what;
		Image source;
		double floor_db;
	} rows[] = {
		{ "gradient", gradient(64), 33 },
		{ "photo-like", photo_like(128), 32 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Image image = row.source;
		image.compress(Image::COMPRESS_PVRTC4);
		// Without this check, an image left uncompressed would equal its source and pass with 99
		// dB.
		ASSERT_EQ(image.get_format(), Image::FORMAT_PVRTC4);
		// The smaller levels are dropped so that the decoded image has a single level, like the
		// source it is compared with.
		image.clear_mipmaps();
		ASSERT_EQ(image.decompress(), OK);
		double db = psnr_rgba(image, row.source);
		EXPECT_GE(db, row.floor_db);
		printf("%s: %.2f dB\n", row.what, db);
	}
}

TEST_F(PVRTest, RegistrationAppendsTheLoaderAndKeepsTheHooks) {
	// The fixture's loader has already set the hooks. Clearing them first proves that the values
	// found at the end come from register_pvr_types(), and that unregistering leaves them in
	// place.
	Image::_image_decompress_pvrtc = nullptr;
	Image::_image_compress_pvrtc2_func = nullptr;
	Image::_image_compress_pvrtc4_func = nullptr;
	String path = folder->str("t.pvr");
	// The file t.pvr is never written: the type is decided by the name and by the loaders
	// registered at that moment.
	EXPECT_EQ(ResourceLoader::get_resource_type(path), "");
	register_pvr_types();
	EXPECT_EQ(ResourceLoader::get_resource_type(path), "Texture");
	unregister_pvr_types();
	EXPECT_EQ(ResourceLoader::get_resource_type(path), "");
	EXPECT_EQ(Image::_image_decompress_pvrtc, &_pvrtc_decompress);
	EXPECT_EQ(Image::_image_compress_pvrtc2_func, &_compress_pvrtc4);
	EXPECT_EQ(Image::_image_compress_pvrtc4_func, &_compress_pvrtc4);
}
