// Image compression hooks and the built-in BC1-BC3 block decoder: a table of
// literal blocks and their texels, chains and short buffers, and the dispatch
// of every hook with and without a module behind it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/image.h"
#include "core/ustring.h"
#include "tests/core/image_helpers.h"
#include "tests/support/report_capture.h"

namespace {

// Copies the four RGBA bytes of one texel in the top level. p_w must be the width after decoding,
// so 8 for an image made as 6 x 6. There is no bounds check, hence the size assertions before the
// first call in each test.
Bytes texel(const Bytes &p_rgba, int p_x, int p_y, int p_w) {
	return Bytes(p_rgba.begin() + (p_y * p_w + p_x) * 4, p_rgba.begin() + (p_y * p_w + p_x) * 4 + 4);
}

// The hooks are shared state: every test leaves them as it found them (null).
struct HookGuard {
	// Runs on scope exit, so the hooks are cleared even when a failed ASSERT returns from the test
	// early.
	~HookGuard() {
		Image::_png_mem_loader_func = nullptr;
		Image::_jpg_mem_loader_func = nullptr;
		Image::save_png_func = nullptr;
		Image::_image_compress_bc_func = nullptr;
		Image::_image_compress_pvrtc2_func = nullptr;
		Image::_image_compress_pvrtc4_func = nullptr;
		Image::_image_compress_etc_func = nullptr;
		Image::_image_decompress_pvrtc = nullptr;
		Image::_image_decompress_etc = nullptr;
	}
};

// Shared by both fakes and never reset by HookGuard, so a test sets it to 0 just before the calls
// it counts.
int hook_calls = 0;
// Eight zero bytes are exactly one BC1 block. The changed format shows which Image object the hook
// was run on.
void fake_compress(Image *p_image) {
	hook_calls++;
	p_image->create(4, 4, 0, Image::FORMAT_BC1, to_dvector(Bytes(8, 0)));
}
// RGB is a format no row of the dispatch table starts with, so seeing it afterwards proves that
// the hook ran.
void fake_decompress(Image *p_image) {
	hook_calls++;
	p_image->create(1, 1, 0, Image::FORMAT_RGB, to_dvector({ 1, 2, 3 }));
}

} // namespace

TEST(ImageBlocks, BlockTable) {
	// Every block is one 4 x 4 image; each row of texels is the same, so the
	// expected texels are those of one row, x = 0 to 3.
	struct Row {
		const char *name;
		Image::Format format;
		// Colour endpoints are little-endian 5:6:5 values, so 0x00, 0xf8 is 0xf800, pure red. BC1
		// takes 8 bytes; BC2 and BC3 take 16, with the alpha half first and the colour half
		// second.
		Bytes block;
		std::vector<Bytes> row;
	};
	// 0xffff decodes to 31 * 8 = 248 and 63 * 4 = 252: the fields are shifted up and the low bits
	// stay zero, so full white is not 255.
	const Bytes white = { 248, 252, 248, 255 };
	// Indices are read from the lowest bits up: 0xe4 is 11 10 01 00, giving 0, 1, 2, 3 for x = 0
	// to 3. Thirds and alpha steps round down: (2 * 248 + 0) / 3 = 165, and BC3 index 7 of 20..10
	// is (20 + 6 * 10) / 7 = 11. The endpoint order picks the palette: c0 0x0000 with c1 0xffff
	// makes index 3 transparent in BC1, while BC2 with the same colour bytes still gives 165, 168,
	// 165.
	const Row rows[] = {
		{ "BC1 brightest endpoint", Image::FORMAT_BC1, { 0xff, 0xff, 0x00, 0x00, 0, 0, 0, 0 }, { white, white, white, white } },
		{ "BC1 two thirds", Image::FORMAT_BC1, { 0xff, 0xff, 0x00, 0x00, 0xaa, 0xaa, 0xaa, 0xaa }, std::vector<Bytes>(4, { 165, 168, 165, 255 }) },
		{ "BC1 three colours, index 3 transparent", Image::FORMAT_BC1, { 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff }, std::vector<Bytes>(4, { 0, 0, 0, 0 }) },
		{ "BC1 three colours, half way", Image::FORMAT_BC1, { 0x00, 0x00, 0xff, 0xff, 0xaa, 0xaa, 0xaa, 0xaa }, std::vector<Bytes>(4, { 124, 126, 124, 255 }) },
		{ "BC1 four colours, one index each", Image::FORMAT_BC1, { 0x00, 0xf8, 0x1f, 0x00, 0xe4, 0xe4, 0xe4, 0xe4 },
		        { { 248, 0, 0, 255 }, { 0, 0, 248, 255 }, { 165, 0, 82, 255 }, { 82, 0, 165, 255 } } },
		{ "BC1 equal endpoints use three colours", Image::FORMAT_BC1, { 0x1f, 0x00, 0x1f, 0x00, 0xe4, 0xe4, 0xe4, 0xe4 },
		        { { 0, 0, 248, 255 }, { 0, 0, 248, 255 }, { 0, 0, 248, 255 }, { 0, 0, 0, 0 } } },
		{ "BC2 alpha nibbles times 17", Image::FORMAT_BC2, { 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xff, 0xff, 0, 0, 0, 0, 0, 0 },
		        { { 248, 252, 248, 0 }, { 248, 252, 248, 255 }, { 248, 252, 248, 0 }, { 248, 252, 248, 255 } } },
		{ "BC2 colours always four", Image::FORMAT_BC2, { 0x21, 0x43, 0x21, 0x43, 0x21, 0x43, 0x21, 0x43, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff },
		        { { 165, 168, 165, 17 }, { 165, 168, 165, 34 }, { 165, 168, 165, 51 }, { 165, 168, 165, 68 } } },
		{ "BC3 index 1 of 255..0", Image::FORMAT_BC3, { 255, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0xff, 0xff, 0, 0, 0, 0, 0, 0 }, std::vector<Bytes>(4, { 248, 252, 248, 0 }) },
		{ "BC3 index 2 of 255..0", Image::FORMAT_BC3, { 255, 0, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0xff, 0xff, 0, 0, 0, 0, 0, 0 }, std::vector<Bytes>(4, { 248, 252, 248, 218 }) },
		{ "BC3 six-step palette", Image::FORMAT_BC3, { 0, 255, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0xff, 0xff, 0, 0, 0, 0, 0, 0 }, std::vector<Bytes>(4, { 248, 252, 248, 51 }) },
		{ "BC3 six-step palette, index 6 is 0", Image::FORMAT_BC3, { 10, 20, 0xb6, 0x6d, 0xdb, 0xb6, 0x6d, 0xdb, 0xff, 0xff, 0, 0, 0, 0, 0, 0 }, std::vector<Bytes>(4, { 248, 252, 248, 0 }) },
		{ "BC3 six-step palette, index 7 is 255", Image::FORMAT_BC3, { 10, 20, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0 }, std::vector<Bytes>(4, { 248, 252, 248, 255 }) },
		{ "BC3 eight-step palette", Image::FORMAT_BC3, { 20, 10, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0 }, std::vector<Bytes>(4, { 248, 252, 248, 11 }) },
	};
	for (const Row &r : rows) {
		Image img = make_image(4, 4, r.format, r.block);
		ASSERT_EQ(img.get_width(), 4) << r.name;
		// GoogleTest allows one stdout capture at a time, so each one must be ended by
		// GetCapturedStdout before the next begins.
		testing::internal::CaptureStdout();
		EXPECT_EQ(img.decompress(), OK);
		EXPECT_EQ(testing::internal::GetCapturedStdout(), "decompressing bc\n");
		EXPECT_EQ(img.get_format(), Image::FORMAT_RGBA);
		Bytes out = bytes_of(img);
		ASSERT_EQ(out.size(), 64u);
		for (int y = 0; y < 4; y++)
			for (int x = 0; x < 4; x++)
				EXPECT_EQ(texel(out, x, y, 4), r.row[x]) << r.name << " texel " << x << "," << y;
	}
}

TEST(ImageBlocks, ChainsRoundedSizesAndShortBuffers) {
	// 8 x 8 with one level: four blocks, then the fifth for the 4 x 4 level.
	Bytes chain;
	for (int k = 0; k < 4; k++) {
		// Index bits of zero select c0 for the whole block. The low byte is c0's five-bit blue
		// field: k = 3 stores 24, which decodes to 24 * 8 = 192. A k of 4 would need 32 and spill
		// into green.
		Bytes block = { (uint8_t)(k * 8), 0, 0, 0, 0, 0, 0, 0 }; // c0's blue bits are k
		chain.insert(chain.end(), block.begin(), block.end());
	}
	Bytes last = { 0x00, 0xf8, 0, 0, 0, 0, 0, 0 };
	chain.insert(chain.end(), last.begin(), last.end());
	Image img = make_image(8, 8, Image::FORMAT_BC1, chain, 1);
	testing::internal::CaptureStdout();
	img.decompress();
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(img.get_mipmaps(), 1);
	Bytes out = bytes_of(img);
	// 64 texels for the 8 x 8 level and 16 for the 4 x 4 level, 320 bytes in all; the second level
	// therefore starts at byte 256.
	ASSERT_EQ(out.size(), (size_t)(64 + 16) * 4);
	// Block k lies at x = 4 (k mod 2), y = 4 (k div 2); c0's blue is k * 8.
	EXPECT_EQ(texel(out, 1, 1, 8), (Bytes{ 0, 0, 0, 255 }));
	EXPECT_EQ(texel(out, 5, 1, 8), (Bytes{ 0, 0, 64, 255 }));
	EXPECT_EQ(texel(out, 2, 6, 8), (Bytes{ 0, 0, 128, 255 }));
	EXPECT_EQ(texel(out, 7, 7, 8), (Bytes{ 0, 0, 192, 255 }));
	EXPECT_EQ(Bytes(out.begin() + 256, out.begin() + 260), (Bytes{ 248, 0, 0, 255 }));

	// 6 x 6 rounds up to 8 x 8; its 18 bytes hold two whole blocks only.
	Bytes short_data(18, 0);
	short_data[0] = 0xff;
	short_data[1] = 0xff; // block 0 white
	short_data[8] = 0x00;
	short_data[9] = 0xf8; // block 1 red
	// Four blocks would need 32 bytes. Of the 18 given, the last two are an incomplete block that
	// must not be decoded.
	Image six = make_image(6, 6, Image::FORMAT_BC1, short_data);
	ASSERT_EQ(six.get_width(), 6);
	testing::internal::CaptureStdout();
	six.decompress();
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(six.get_width(), 8);
	EXPECT_EQ(six.get_height(), 8);
	Bytes sx = bytes_of(six);
	ASSERT_EQ(sx.size(), 256u);
	EXPECT_EQ(texel(sx, 0, 0, 8), (Bytes{ 248, 252, 248, 255 }));
	EXPECT_EQ(texel(sx, 7, 3, 8), (Bytes{ 248, 0, 0, 255 }));
	// Alpha tells the cases apart: an all-zero block that was decoded would be opaque black, 0, 0,
	// 0, 255, as in the chain above.
	EXPECT_EQ(texel(sx, 0, 4, 8), (Bytes{ 0, 0, 0, 0 })); // block 2 was not there to read
	EXPECT_EQ(texel(sx, 7, 7, 8), (Bytes{ 0, 0, 0, 0 }));

	// Levels narrower than a block (2 x 8, 1 x 4) take the left of their
	// blocks (4 x 8, 4 x 4); nothing is read or written past them.
	const Bytes white_block = { 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0 };
	// Seven blocks: four for 4 x 16, two for 2 x 8 and one for 1 x 4.
	Bytes white_blocks;
	for (int k = 0; k < 7; k++)
		white_blocks.insert(white_blocks.end(), white_block.begin(), white_block.end());
	Image narrow = make_image(4, 16, Image::FORMAT_BC1, white_blocks, 2);
	ASSERT_EQ(narrow.get_mipmaps(), 2);
	testing::internal::CaptureStdout();
	narrow.decompress();
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(narrow.get_width(), 4);
	Bytes nb = bytes_of(narrow);
	ASSERT_EQ((int)nb.size(), Image::get_image_data_size(4, 16, Image::FORMAT_RGBA, 2));
	// ASSERT rather than EXPECT, so a wrong decode stops at the first bad texel instead of
	// reporting every one.
	for (size_t i = 0; i < nb.size(); i += 4)
		ASSERT_EQ(Bytes(nb.begin() + i, nb.begin() + i + 4), (Bytes{ 248, 252, 248, 255 })) << "byte " << i;

	// A chain down to 1 x 1: the 2 x 2 and 1 x 1 levels are the top left of
	// one block each. Every block is one colour: red, green, blue, white.
	const Bytes solid[4] = { { 0x00, 0xf8, 0x00, 0xf8, 0, 0, 0, 0 }, { 0xe0, 0x07, 0xe0, 0x07, 0, 0, 0, 0 }, { 0x1f, 0x00, 0x1f, 0x00, 0, 0, 0, 0 }, white_block };
	const Bytes colour[4] = { { 248, 0, 0, 255 }, { 0, 252, 0, 255 }, { 0, 0, 248, 255 }, { 248, 252, 248, 255 } };
	Bytes to_one;
	// k = 0 to 3 all use red; k = 4, 5 and 6 use solid[1], [2] and [3], so each level has its own
	// colour and a wrong source offset shows up as the wrong one.
	for (int k = 0; k < 7; k++) // 8 x 8 takes four blocks, then one a level
		to_one.insert(to_one.end(), solid[k < 4 ? 0 : k - 3].begin(), solid[k < 4 ? 0 : k - 3].end());
	Image one = make_image(8, 8, Image::FORMAT_BC1, to_one, 3);
	ASSERT_EQ(one.get_mipmaps(), 3);
	testing::internal::CaptureStdout();
	one.decompress();
	testing::internal::GetCapturedStdout();
	ASSERT_EQ(one.get_mipmaps(), 3);
	Bytes ob = bytes_of(one);
	for (int level = 0; level <= 3; level++) {
		int ofs, size, w, h;
		one.get_mipmap_offset_size_and_dimensions(level, ofs, size, w, h);
		EXPECT_EQ(w, 8 >> level);
		// Checks every texel of the level, so a small level that took its neighbour's data, or was
		// only partly written, fails here.
		for (int i = 0; i < size; i += 4)
			EXPECT_EQ(Bytes(ob.begin() + ofs + i, ob.begin() + ofs + i + 4), colour[level]) << "level " << level;
	}

	// BC4 and BC5 become RGBA of the rounded size with nothing decoded.
	Image bc4 = make_image(2, 3, Image::FORMAT_BC4, Bytes(3, 0xff));
	testing::internal::CaptureStdout();
	EXPECT_EQ(bc4.decompress(), OK);
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(bc4.get_format(), Image::FORMAT_RGBA);
	EXPECT_EQ(bc4.get_width(), 4);
	EXPECT_EQ(bc4.get_height(), 4);
	EXPECT_EQ(bytes_of(bc4), Bytes(64, 0));
}

TEST(ImageHooks, CompressDispatch) {
	HookGuard guard;
	struct Row {
		Image::CompressMode mode;
		// Address of the static hook pointer, so that the loop can install a fake through the row.
		void (**hook)(Image *);
		// Compared character for character, including the hook's name and the spaces inside the
		// quotes, so renaming a hook means changing its row.
		std::string report;
	};
	const Row rows[] = {
		{ Image::COMPRESS_BC, &Image::_image_compress_bc_func, "Condition ' !_image_compress_bc_func ' is true. returned: ERR_UNAVAILABLE" },
		{ Image::COMPRESS_PVRTC2, &Image::_image_compress_pvrtc2_func, "Condition ' !_image_compress_pvrtc2_func ' is true. returned: ERR_UNAVAILABLE" },
		{ Image::COMPRESS_PVRTC4, &Image::_image_compress_pvrtc4_func, "Condition ' !_image_compress_pvrtc4_func ' is true. returned: ERR_UNAVAILABLE" },
		{ Image::COMPRESS_ETC, &Image::_image_compress_etc_func, "Condition ' !_image_compress_etc_func ' is true. returned: ERR_UNAVAILABLE" },
	};
	for (const Row &r : rows) {
		// A new image for each row, because the last compress call below turns it into BC1.
		Image img(4, 4, false, Image::FORMAT_RGBA);
		{
			// The inner scope limits the capture to the one call that must fail, which has to give
			// exactly one report.
			ReportCapture rc;
			EXPECT_EQ(img.compress(r.mode), ERR_UNAVAILABLE);
			EXPECT_EQ(rc.texts(), std::vector<std::string>{ r.report });
			EXPECT_EQ(img.get_format(), Image::FORMAT_RGBA);
		}
		// BC goes through its setter, so that the setter is tested too; the other rows write the
		// pointer directly.
		if (r.mode == Image::COMPRESS_BC)
			Image::set_compress_bc_func(fake_compress);
		else
			*r.hook = fake_compress;
		hook_calls = 0;
		Image copy = img.compressed(r.mode);
		EXPECT_EQ(hook_calls, 1);
		EXPECT_EQ(copy.get_format(), Image::FORMAT_BC1);
		EXPECT_EQ(img.get_format(), Image::FORMAT_RGBA); // the source is left alone
		EXPECT_EQ(img.compress(r.mode), OK);
		EXPECT_EQ(img.get_format(), Image::FORMAT_BC1);
	}

	Image img(4, 4, false, Image::FORMAT_RGBA);
	ReportCapture rc;
	// The four fakes are still installed here, yet mode 7 reaches none of them: the result is OK,
	// with no report and the image unchanged.
	EXPECT_EQ(img.compress((Image::CompressMode)7), OK);
	EXPECT_TRUE(rc.empty());
	EXPECT_EQ(img.get_format(), Image::FORMAT_RGBA);
}

TEST(ImageHooks, DecompressDispatch) {
	HookGuard guard;
	struct Row {
		Image::Format format;
		Error without_hook;
		Error with_hook;
	};
	const Row rows[] = {
		{ Image::FORMAT_RGBA, ERR_UNAVAILABLE, ERR_UNAVAILABLE },
		{ Image::FORMAT_YUV_422, ERR_UNAVAILABLE, ERR_UNAVAILABLE },
		{ Image::FORMAT_PVRTC2, ERR_UNAVAILABLE, OK },
		{ Image::FORMAT_PVRTC4_ALPHA, ERR_UNAVAILABLE, OK },
		{ Image::FORMAT_ETC, ERR_UNAVAILABLE, OK },
		{ Image::FORMAT_ATC, ERR_UNAVAILABLE, ERR_UNAVAILABLE },
		{ Image::FORMAT_CUSTOM, ERR_UNAVAILABLE, ERR_UNAVAILABLE },
	};
	for (const Row &r : rows) {
		// The custom format gets an arbitrary five bytes instead of a computed size.
		int size = r.format == Image::FORMAT_CUSTOM ? 5 : Image::get_image_data_size(16, 8, r.format);
		Image img(16, 8, 0, r.format, to_dvector(Bytes(size, 0)));
		// Lives for the whole row: unlike compress, decompress must return ERR_UNAVAILABLE without
		// any report.
		ReportCapture rc;
		EXPECT_EQ(img.decompress(), r.without_hook) << r.format;
		EXPECT_EQ(img.get_format(), r.format);
		// Both hooks are set for every row, so a row that still expects ERR_UNAVAILABLE shows that
		// its format reaches neither.
		Image::_image_decompress_pvrtc = fake_decompress;
		Image::_image_decompress_etc = fake_decompress;
		hook_calls = 0;
		Image copy = img.decompressed();
		EXPECT_EQ(copy.get_format(), r.with_hook == OK ? Image::FORMAT_RGB : r.format);
		EXPECT_EQ(img.get_format(), r.format);
		EXPECT_EQ(img.decompress(), r.with_hook);
		// One call comes from decompressed, working on a copy, and one from decompress on the
		// image itself.
		EXPECT_EQ(hook_calls, r.with_hook == OK ? 2 : 0);
		// The guard acts only at the end of the test, so the hooks are cleared here for the next
		// row's check without them.
		Image::_image_decompress_pvrtc = nullptr;
		Image::_image_decompress_etc = nullptr;
		EXPECT_TRUE(rc.empty());
	}
	Image bc(4, 4, false, Image::FORMAT_BC1);
	EXPECT_TRUE(bc.is_compressed());
	// The format alone decides: a custom image counts as compressed even with no data.
	EXPECT_TRUE(Image(1, 1, 0, Image::FORMAT_CUSTOM, DVector<uint8_t>()).is_compressed());
	EXPECT_FALSE(Image(1, 1, false, Image::FORMAT_YUV_444).is_compressed());
}

TEST(ImageHooks, MemoryLoadersAndSaver) {
	HookGuard guard;
	const uint8_t file[4] = { 1, 2, 3, 4 };
	EXPECT_TRUE(Image(file, 4).empty()); // no loader at all

	Image::_png_mem_loader_func = [](const uint8_t *, int) { return Image(); };
	// The length becomes the width, so a width of 3 below proves that p_len was passed on.
	Image::_jpg_mem_loader_func = [](const uint8_t *, int p_len) { return Image(p_len, 1, false, Image::FORMAT_GRAYSCALE); };
	Image jpg(file, 3); // the PNG hook gave no pixels: the JPEG hook's result
	EXPECT_EQ(jpg.get_width(), 3);

	// The JPEG hook stays installed and would give a grayscale image 4 wide; width 1, from the
	// first byte, and RGB show that the PNG result wins.
	Image::_png_mem_loader_func = [](const uint8_t *p_data, int) { return Image(p_data[0], 2, false, Image::FORMAT_RGB); };
	Image png(file, 4);
	EXPECT_EQ(png.get_width(), 1);
	EXPECT_EQ(png.get_format(), Image::FORMAT_RGB);

	Image img(1, 1, false, Image::FORMAT_RGB);
	EXPECT_EQ(img.save_png("user://x.png"), ERR_UNAVAILABLE);
	// Returns an error different from both OK and the no-hook result, and only if path and image
	// arrive intact, so the check below proves that the hook's own value is handed back.
	Image::save_png_func = [](const String &p_path, Image &p_img) { return p_path == "user://x.png" && p_img.get_width() == 1 ? ERR_FILE_CANT_WRITE : FAILED; };
	EXPECT_EQ(img.save_png("user://x.png"), ERR_FILE_CANT_WRITE);
}
