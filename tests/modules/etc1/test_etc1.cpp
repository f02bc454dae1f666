// The ETC1 module: the block codec against Android's libETC1 (every mode,
// flip and table), PKM files made by etc1tool decoded bit for bit as
// etc1tool decodes them, our encoder's PSNR beside etc1tool's, the PKM header
// cases and a hostile table, and the hooks' sizes and refusals.
#include <gtest/gtest.h>

#include <android/ETC1/etc1.h>

#include <cmath>
#include <random>
#include <string>

#include "core/image.h"
#include "core/io/resource_loader.h"
#include "modules/etc1/etc1_codec.h"
#include "modules/etc1/image_etc.h"
#include "modules/etc1/register_types.h"
#include "modules/etc1/texture_loader_pkm.h"
#include "scene/resources/texture.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/report_capture.h"
#include "tests/support/software_servers.h"
#include "tests/support/temp_folder.h"

namespace {

// The high byte goes first, so 256 becomes 01 00. The braces build a string of exactly two chars,
// so a zero byte is kept and does not end it.
std::string be16(uint16_t p_value) {
	return std::string{ (char)(p_value >> 8), (char)(p_value & 0xFF) };
}

// The result is 16 bytes: six of tag, then five big-endian fields, the padded size before the
// image's own. Exactly six bytes are read from p_tag, so a shorter tag would be read past its end.
std::string pkm_header(uint16_t p_format, uint16_t p_padded_width, uint16_t p_padded_height, uint16_t p_width, uint16_t p_height, const char *p_tag = "PKM 10") {
	return std::string(p_tag, 6) + be16(p_format) + be16(p_padded_width) + be16(p_padded_height) + be16(p_width) + be16(p_height);
}

// p_b must be at least as long as p_a, and p_a must not be empty, as the mean divides by its size.
// The casts to uint8_t matter where char is signed: 0xFF would otherwise count as -1. A mean
// squared error of 65.025 gives 10 * log10(1000) = 30 dB; equal strings give 99 in place of a
// division by zero.
double psnr(const std::string &p_a, const std::string &p_b) {
	double sum = 0;
	for (size_t i = 0; i < p_a.size(); i++) {
		double d = (double)(uint8_t)p_a[i] - (double)(uint8_t)p_b[i];
		sum += d * d;
	}
	double mse = sum / p_a.size();
	return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

/* Level 0 of an image as a string of its bytes. */
std::string first_level(const Image &p_image) {
	int ofs, size;
	p_image.get_mipmap_offset_and_size(0, ofs, size);
	return image_bytes(p_image).substr(ofs, size);
}

// The servers and the fixture folder are made once and shared by the suite, while gtest builds a
// new loader for each test. Tests call that loader directly; ResourceLoader knows nothing of it
// until the registration test adds it.
class ETC1Test : public testing::Test {
protected:
	static SoftwareServers *servers;
	static TempFolder *folder;
	ResourceFormatPKM loader;

	static void SetUpTestSuite() {
		_register_etc1_compress_func();
		servers = new SoftwareServers;
		folder = new TempFolder("etc1-fixtures");
		// The script fills the folder with the .pkm, .rgb and .decoded.rgb files that the tests
		// below read by name.
		ASSERT_TRUE(run_fixture_script("modules/etc1/make_etc1_fixtures.py", { folder->path }));
	}
	static void TearDownTestSuite() {
		delete folder;
		folder = nullptr;
		delete servers;
		servers = nullptr;
	}

	// A refused file gives an empty Image, so callers check r_error before they look at the image.
	Image load_image(const std::string &p_name, Error *r_error) {
		Ref<ImageTexture> texture = loader.load(folder->str(p_name), "", r_error);
		return texture.is_null() ? Image() : texture->get_data();
	}
	// Each call overwrites the same case.pkm, so only the latest case is on disk.
	Image load_bytes(const std::string &p_bytes, Error *r_error) {
		folder->write("case.pkm", p_bytes);
		return load_image("case.pkm", r_error);
	}
};

SoftwareServers *ETC1Test::servers = nullptr;
TempFolder *ETC1Test::folder = nullptr;

} // namespace

TEST_F(ETC1Test, BlockDecoderMatchesLibETC1OnEveryKindOfBlock) {
	// The fixed seed gives the same blocks on each run, so the block number in a failure message
	// is enough to find the block again.
	std::mt19937 random(113);
	for (int n = 0; n < 20000; n++) {
		uint8_t block[8];
		for (uint8_t &b : block)
			b = (uint8_t)random();
		if (block[3] & 2) {
			// Keep differential pairs in range: libETC1 leaves overflow
			// undefined.
			for (int k = 0; k < 3; k++) {
				// In a differential block the top five bits are the first colour, 0 to 31, and the
				// low three a signed step, -4 to 3: low bits 6 give 6 - 8 = -2.
				int base = block[k] >> 3;
				int step = (int)(block[k] & 7) - ((block[k] & 4) << 1);
				// The second colour is base plus step and must also fit in five bits. Byte 0xFB
				// has base 31 and step 3, which makes 34, so its step is cleared and 0xF8 remains:
				// both halves then use 31.
				if (base + step < 0 || base + step > 31)
					block[k] &= 0xF8;
			}
		}
		// Ours is RGBA and libETC1's is RGB, hence the strides of 4 and 3 below. Comparing at the
		// same i also checks that both write the pixels in the same order.
		uint8_t ours[64], theirs[48];
		etc1::unpack_block(block, ours);
		etc1_decode_block(block, theirs);
		for (int i = 0; i < 16; i++) {
			ASSERT_EQ(ours[i * 4], theirs[i * 3]) << "block " << n << " pixel " << i;
			ASSERT_EQ(ours[i * 4 + 1], theirs[i * 3 + 1]) << "block " << n << " pixel " << i;
			ASSERT_EQ(ours[i * 4 + 2], theirs[i * 3 + 2]) << "block " << n << " pixel " << i;
			ASSERT_EQ(ours[i * 4 + 3], 255);
		}
	}
}

TEST_F(ETC1Test, BlockEncoderDecodesByLibETC1AsByUs) {
	std::mt19937 random(7);
	uint64_t our_error = 0, their_error = 0;
	for (int n = 0; n < 2000; n++) {
		uint8_t pixels[64], rgb[48];
		int base[3] = { (int)(random() & 255), (int)(random() & 255), (int)(random() & 255) };
		int spread = (int)(random() % 96);
		for (int i = 0; i < 16; i++) {
			for (int k = 0; k < 3; k++) {
				// Noise around the base colour, with the two right columns raised to make an edge
				// inside the block. With spread 95 the left columns vary by -47 to 48 and the
				// right ones by 0 to 95. Spread 0 gives a flat block, and the + 1 keeps the
				// modulus from being zero.
				int v = base[k] + (int)(random() % (spread + 1)) - spread / 2 + ((i & 3) >= 2 ? spread / 2 : 0);
				pixels[i * 4 + k] = rgb[i * 3 + k] = (uint8_t)CLAMP(v, 0, 255);
			}
			pixels[i * 4 + 3] = 255;
		}
		uint8_t ours[8], theirs[8];
		// pack_block returns the squared error it believes it made. Decoding its block with
		// libETC1 and summing again must give exactly that number, so encoder and format cannot
		// drift apart unnoticed.
		uint32_t reported = etc1::pack_block(ours, pixels);
		etc1_encode_block(rgb, 0xFFFF, theirs);
		uint8_t ours_decoded[48], theirs_decoded[48];
		etc1_decode_block(ours, ours_decoded);
		etc1_decode_block(theirs, theirs_decoded);
		uint32_t error = 0, other = 0;
		for (int i = 0; i < 48; i++) {
			int d = ours_decoded[i] - rgb[i], e = theirs_decoded[i] - rgb[i];
			error += d * d;
			other += e * e;
		}
		ASSERT_EQ(error, reported) << "block " << n;
		// The encoders are compared on their totals, so a single block may do worse. One block's
		// error is at most 48 * 255 * 255 = 3121200, which fits 32 bits; 2000 such blocks would
		// not, hence the 64-bit sums.
		our_error += error;
		their_error += other;
	}
	// Both search the same modes, flips and tables from mean colours.
	EXPECT_LE((double)our_error, 1.3 * (double)their_error);
}

TEST_F(ETC1Test, DecodesEtc1toolFilesAsEtc1toolDoes) {
	struct Row {
		const char *name;
		int width, height;
	} rows[] = { { "gradient", 64, 64 }, { "photo", 128, 64 }, { "odd", 20, 12 } };
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Error err = FAILED;
		Image image = load_image(std::string(row.name) + ".pkm", &err);
		ASSERT_EQ(err, OK);
		EXPECT_EQ(image.get_format(), Image::FORMAT_ETC);
		EXPECT_EQ(image.get_width(), row.width);
		EXPECT_EQ(image.get_height(), row.height);
		EXPECT_EQ(image.get_mipmaps(), 0);
		// The loader passes the blocks on unchanged: what follows the 16-byte header is the image
		// data, for 20 x 12 that is 5 * 3 blocks of 8 bytes, 120 in all.
		EXPECT_EQ(image_bytes(image), folder->read(std::string(row.name) + ".pkm").substr(16));
		ASSERT_EQ(image.decompress(), OK);
		EXPECT_EQ(image.get_format(), Image::FORMAT_RGB);
		// All the decoded bytes are compared, so a mipmap generated for a file without any would
		// fail here too.
		EXPECT_TRUE(image_bytes(image) == folder->read(std::string(row.name) + ".decoded.rgb"));
	}
}

TEST_F(ETC1Test, EncoderPSNRWithinTwoDecibelsOfEtc1tool) {
	struct Row {
		const char *name;
		int width, height;
	} rows[] = { { "gradient", 64, 64 }, { "photo", 128, 64 } };
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		std::string source = folder->read(std::string(row.name) + ".rgb");
		DVector<uint8_t> data;
		data.resize(source.size());
		memcpy(data.write().ptr(), source.data(), source.size());
		Image image(row.width, row.height, 0, Image::FORMAT_RGB, data);
		ASSERT_EQ(image.compress(Image::COMPRESS_ETC), OK);
		ASSERT_EQ(image.get_format(), Image::FORMAT_ETC);
		ASSERT_EQ(image.decompress(), OK);
		// Compressing added a mipmap chain, and the source has only the full-size level, so the
		// other levels are cut off before comparing.
		double ours = psnr(first_level(image), source);
		double theirs = psnr(folder->read(std::string(row.name) + ".decoded.rgb"), source);
		printf("%s: ours %.2f dB, etc1tool %.2f dB\n", row.name, ours, theirs);
		// Only a lower bound: doing better than etc1tool is fine. Two decibels allow about 1.58
		// times its mean squared error.
		EXPECT_GE(ours, theirs - 2);
	}
}

TEST_F(ETC1Test, HooksSizesAndRefusals) {
	// 64 x 64 RGBA without mipmaps: every level of the RGB chain, the 4 x 4,
	// 2 x 2 and 1 x 1 ones in one block each.
	Image rgba(64, 64, false, Image::FORMAT_RGBA);
	ASSERT_EQ(rgba.compress(Image::COMPRESS_ETC), OK);
	EXPECT_EQ(rgba.get_format(), Image::FORMAT_ETC);
	EXPECT_EQ(rgba.get_mipmaps(), 6);
	// One 8-byte block covers 4 x 4 pixels, so 64 x 64 takes 16 * 16 * 8 = 2048 bytes, and each
	// level down to 4 x 4 takes a quarter of the one before.
	EXPECT_EQ(rgba.get_data().size(), 2048 + 512 + 128 + 32 + 3 * 8);
	EXPECT_TRUE(rgba.follows_size_rule());
	Image full(64, 64, true, Image::FORMAT_RGB);
	ASSERT_EQ(full.compress(Image::COMPRESS_ETC), OK);
	EXPECT_EQ(full.get_mipmaps(), 6); // a full chain keeps its count

	// Decoding 64 x 64 with 4 mipmaps (down to 4 x 4): the 5 decoded levels
	// and 2 generated.
	Image decoded(64, 64, 4, Image::FORMAT_ETC, rgba.get_data().subarray(0, 2048 + 512 + 128 + 32 + 8 - 1));
	// The end of the range above is inclusive, hence its - 1: five levels take 2728 bytes, the
	// last at index 2727.
	ASSERT_EQ(decoded.get_mipmaps(), 4);
	ASSERT_EQ(decoded.decompress(), OK);
	EXPECT_EQ(decoded.get_format(), Image::FORMAT_RGB);
	EXPECT_EQ(decoded.get_mipmaps(), 6);

	struct Refusal {
		const char *what;
		Image image;
		bool compress;
		size_t reports;
	} refusals[] = {
		{ "12 x 16", Image(12, 16, false, Image::FORMAT_RGB), true, 1 },
		{ "64 x 48", Image(64, 48, false, Image::FORMAT_RGB), true, 1 },
		{ "a block format", Image(8, 8, false, Image::FORMAT_BC1), true, 2 }, // convert reports too
		{ "decoding RGB", Image(8, 8, false, Image::FORMAT_RGB), false, 0 }, // Image's own refusal
	};
	for (Refusal &row : refusals) {
		SCOPED_TRACE(row.what);
		ReportCapture capture;
		// The calls work on the image in place, so a copy taken beforehand shows that a refusal
		// leaves it as it was.
		Image kept = row.image;
		if (row.compress)
			row.image.compress(Image::COMPRESS_ETC);
		else
			row.image.decompress();
		EXPECT_TRUE(row.image == kept);
		EXPECT_EQ(capture.count(), row.reports);
	}
	ReportCapture capture;
	Image rgb(8, 8, false, Image::FORMAT_RGB);
	// Image's own refusal keeps an RGB image from this hook, so its check is reached by calling it
	// directly.
	_decompress_etc(&rgb);
	ASSERT_EQ(capture.count(), 1u);
	// The report quotes the condition as written in the hook, so rewording that condition means
	// changing this text as well.
	EXPECT_EQ(capture.last().error, "Condition ' p_img->get_format()!=Image::FORMAT_ETC ' is true.");
	// The power of two rule is the encoder's: the loader and decoder take the 20 x 12 file above.
	Image odd(12, 16, false, Image::FORMAT_RGB);
	_compress_etc(&odd);
	EXPECT_EQ(capture.last().error, "Condition ' nearest_power_of_2(imgw)!=imgw || nearest_power_of_2(imgh)!=imgh ' is true.");
}

/* A compressed chain down to 1 x 1 decodes level by level as libETC1 decodes
 * each level's blocks, the levels under 4 pixels from their one block. */
TEST_F(ETC1Test, EveryLevelOfAChainDecodesAsLibETC1DecodesIt) {
	std::string source = folder->read("photo.rgb");
	DVector<uint8_t> data;
	data.resize(source.size());
	memcpy(data.write().ptr(), source.data(), source.size());
	Image image(128, 64, 0, Image::FORMAT_RGB, data);
	ASSERT_EQ(image.compress(Image::COMPRESS_ETC), OK);
	ASSERT_EQ(image.get_mipmaps(), 7);
	Image rgb = image;
	ASSERT_EQ(rgb.decompress(), OK);
	ASSERT_EQ(rgb.get_mipmaps(), 7);
	const std::string blocks = image_bytes(image), pixels = image_bytes(rgb);
	// The mipmap count leaves out level 0, so 7 mipmaps are 8 levels: 128 x 64, 64 x 32 and so on
	// to 2 x 1 and 1 x 1.
	for (int n = 0; n <= 7; n++) {
		SCOPED_TRACE(n);
		int ofs, size, w, h;
		rgb.get_mipmap_offset_size_and_dimensions(n, ofs, size, w, h);
		std::string theirs(size, '\0');
		// Each format has its own offsets: level 1 starts at byte 4096 of the blocks but at byte
		// 24576 of the pixels.
		ASSERT_EQ(etc1_decode_image((const etc1_byte *)blocks.data() + image.get_mipmap_offset(n), (etc1_byte *)&theirs[0], w, h, 3, w * 3), 0);
		EXPECT_TRUE(pixels.substr(ofs, size) == theirs) << w << " x " << h;
	}
}

TEST_F(ETC1Test, PKMHeaderCases) {
	Error err = FAILED;
	// 64 * 32 blocks of 8 bytes are the 16384 bytes of data that this size calls for.
	Image image = load_bytes(pkm_header(0, 256, 128, 256, 128) + std::string(16384, '\x5a'), &err);
	ASSERT_EQ(err, OK);
	EXPECT_EQ(image.get_width(), 256); // 01 00, big-endian
	EXPECT_EQ(image.get_height(), 128);
	EXPECT_EQ(image.get_data().size(), 16384);
	EXPECT_EQ(loader.get_resource_type("res://a.PKM"), "ImageTexture");

	// An 8 x 8 image needs 4 blocks, 32 bytes, so 31 is one short. The 65535 square row claims
	// 16384 * 16384 blocks, or 2^31 bytes, one more than a 32-bit int holds.
	struct Row {
		const char *what;
		std::string file;
	} rows[] = {
		{ "version 2.0 tag", pkm_header(0, 8, 8, 8, 8, "PKM 20") + std::string(32, '\0') },
		{ "own size not the padded one", pkm_header(0, 8, 8, 6, 6) + std::string(32, '\0') },
		{ "format field not 0", pkm_header(1, 8, 8, 8, 8) + std::string(32, '\0') },
		{ "width 0", pkm_header(0, 8, 8, 0, 8) + std::string(32, '\0') },
		{ "width 16385", pkm_header(0, 16388, 8, 16385, 8) + std::string(64, '\0') },
		{ "padded 0", pkm_header(0, 0, 0, 8, 8) },
		{ "mipmap count 40", pkm_header(40, 8, 8, 8, 8) + std::string(32, '\0') },
		{ "65535 square in a short file", pkm_header(0, 65535, 65535, 16384, 16384) + std::string(64, '\0') },
		{ "data shorter than the header says", pkm_header(0, 8, 8, 8, 8) + std::string(31, '\0') },
		{ "header cut short", pkm_header(0, 8, 8, 8, 8).substr(0, 11) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		ReportCapture capture;
		// Reset for each row, so that the error checked below must come from this load.
		err = OK;
		folder->write("case.pkm", row.file);
		EXPECT_TRUE(loader.load(folder->str("case.pkm"), "", &err).is_null());
		EXPECT_EQ(err, ERR_FILE_CORRUPT);
		EXPECT_FALSE(capture.empty());
	}
	err = OK;
	EXPECT_TRUE(loader.load(folder->str("absent.pkm"), "", &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);
}

TEST_F(ETC1Test, RegistrationAppendsTheLoaderAndInstallsTheHooks) {
	// Clearing both hooks, which the suite's setup and earlier tests may have left installed,
	// makes the checks below prove that registration sets them.
	Image::_image_compress_etc_func = nullptr;
	Image::_image_decompress_etc = nullptr;
	String path = folder->str("gradient.pkm");
	EXPECT_EQ(ResourceLoader::get_resource_type(path), "");
	register_etc1_types();
	EXPECT_EQ(ResourceLoader::get_resource_type(path), "ImageTexture");
	EXPECT_EQ(Image::_image_compress_etc_func, &_compress_etc);
	EXPECT_EQ(Image::_image_decompress_etc, &_decompress_etc);
	unregister_etc1_types();
	EXPECT_EQ(ResourceLoader::get_resource_type(path), "");
	// Unregistering takes the loader away but leaves the decoder installed, so ETC images already
	// in memory can still be decompressed.
	EXPECT_EQ(Image::_image_decompress_etc, &_decompress_etc);
}
