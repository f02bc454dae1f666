// The PNG file writer behind Image::save_png: what every savable format reads
// back as, pngfix on the files, the refusals, and the atomic save (a folder
// that cannot be written, a write that fails partway) leaving the old file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/os/file_access.h"
#include "drivers/png/image_loader_png.h"
#include "drivers/png/resource_saver_png.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/save_fixtures.h"
#include "tests/support/temp_folder.h"

namespace {

// Fills the picture with noise that depends only on the seed, so a failing row can be repeated
// exactly. The first construction only finds out how many bytes the format and its mipmaps take.
Image picture(int p_width, int p_height, Image::Format p_format, unsigned p_seed, bool p_mipmaps = false) {
	Image image(p_width, p_height, p_mipmaps, p_format);
	DVector<uint8_t> data = image.get_data();
	{
		DVector<uint8_t>::Write w = data.write();
		for (int i = 0; i < data.size(); i++) {
			p_seed = p_seed * 1103515245u + 12345u;
			w[i] = (uint8_t)(p_seed >> 16);
		}
	}
	// The Write above has gone out of scope, so its access to data has ended before data is handed
	// over. The mipmap count comes from the image itself.
	image.create(p_width, p_height, image.get_mipmaps(), p_format, data);
	return image;
}

/* An indexed picture whose palette entries are all used. */
Image indexed_picture(bool p_alpha) {
	Image image = picture(16, 9, p_alpha ? Image::FORMAT_INDEXED_ALPHA : Image::FORMAT_INDEXED, 5);
	DVector<uint8_t> data = image.get_data();
	{
		DVector<uint8_t>::Write w = data.write();
		// Overwrites just the first 16 * 9 = 144 bytes, the indices, with 0 to 6 in turn (pixel 8
		// gets 1). Bytes after them keep the noise of picture() and serve as the palette.
		for (int i = 0; i < 16 * 9; i++)
			w[i] = (uint8_t)(i % 7);
	}
	image.create(16, 9, 0, image.get_format(), data);
	return image;
}

// The test framework builds this anew for each test, so each has an empty folder and a hook
// freshly set by the saver's constructor. Image::save_png needs that hook;
// ResourceSaverPNG::save_image is called without it.
class ResourceSaverPNGTest : public testing::Test {
protected:
	TempFolder folder{ "png-saver" };
	ImageLoaderPNG loader;
	ResourceSaverPNG saver; // installs Image::save_png_func

	Image load(const std::string &p_rel) {
		Image image;
		FileAccess *f = FileAccess::open(folder.str(p_rel), FileAccess::READ);
		// EXPECT, since ASSERT cannot be used in a function that returns a value. If the open
		// fails, the caller gets an empty Image and its own comparisons fail too.
		EXPECT_NE(f, nullptr);
		if (f) {
			EXPECT_EQ(loader.load_image(&image, f), OK);
			memdelete(f);
		}
		return image;
	}
	// Runs the pngfix tool as a separate process, a judge of the file that does not share the
	// loader's view of it.
	bool pngfix_accepts(const std::string &p_rel) {
		return run_peer({ "pngfix", "--quiet", folder.at(p_rel) }).ok();
	}
};

} // namespace

TEST_F(ResourceSaverPNGTest, EverySavableFormatReadsBack) {
	struct Row {
		const char *what;
		Image image;
		Image::Format saved_as; // the caller's image afterwards and the file's format
	} rows[] = {
		{ "grey", picture(13, 7, Image::FORMAT_GRAYSCALE, 1), Image::FORMAT_GRAYSCALE },
		{ "grey and alpha", picture(13, 7, Image::FORMAT_GRAYSCALE_ALPHA, 2), Image::FORMAT_GRAYSCALE_ALPHA },
		{ "RGB", picture(13, 7, Image::FORMAT_RGB, 3), Image::FORMAT_RGB },
		{ "RGBA", picture(13, 7, Image::FORMAT_RGBA, 4), Image::FORMAT_RGBA },
		{ "palette", indexed_picture(false), Image::FORMAT_RGB },
		{ "palette with alpha", indexed_picture(true), Image::FORMAT_RGBA },
		{ "intensity", picture(5, 4, Image::FORMAT_INTENSITY, 6), Image::FORMAT_RGBA },
		{ "mipmapped RGB: the base level", picture(8, 4, Image::FORMAT_RGB, 7, true), Image::FORMAT_RGB },
		{ "BC1, decompressed first", picture(8, 8, Image::FORMAT_BC1, 8), Image::FORMAT_RGBA },
	};
	// The expected picture is worked out by Image's own conversions before the save, then compared
	// with what the loader reads back.
	for (Row &row : rows) {
		SCOPED_TRACE(row.what);
		Image expected = row.image;
		// Compressed formats come after FORMAT_INDEXED_ALPHA in the enum. BC1 is the one here, and
		// is decompressed before the format comparison below.
		if (expected.get_format() > Image::FORMAT_INDEXED_ALPHA)
			expected.decompress();
		if (expected.get_format() != row.saved_as)
			expected.convert(row.saved_as);
		// The file holds the base level alone: for the 8 by 4 RGB row, 8 * 4 * 3 = 96 bytes.
		if (expected.get_mipmaps())
			expected.clear_mipmaps();

		Image caller = row.image;
		// All rows write the same "out.png", so a failed save must end the test: the checks below
		// would otherwise read the previous row's file.
		ASSERT_EQ(caller.save_png(folder.str("out.png")), OK);
		EXPECT_EQ(caller.get_format(), row.saved_as); // converted in place
		Image back = load("out.png");
		EXPECT_EQ(back.get_format(), row.saved_as);
		EXPECT_EQ(back.get_width(), expected.get_width());
		EXPECT_EQ(back.get_height(), expected.get_height());
		EXPECT_TRUE(image_bytes(back) == image_bytes(expected));
		EXPECT_TRUE(pngfix_accepts("out.png"));
		EXPECT_EQ(save_temporaries(folder.path), std::vector<std::string>());
	}
}

TEST_F(ResourceSaverPNGTest, FormatsThatCannotBeDecompressedAreRefused) {
	for (Image::Format format : { Image::FORMAT_YUV_422, Image::FORMAT_ETC }) {
		SCOPED_TRACE(format);
		Image image = picture(4, 4, format, 3);
		ReportCapture capture;
		EXPECT_EQ(ResourceSaverPNG::save_image(folder.str("never.png"), image), ERR_INVALID_PARAMETER);
		// Compares the whole list, so a second report would fail the test as well as a different
		// text.
		EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Condition ' p_img.get_format() > Image::FORMAT_INDEXED_ALPHA ' is true. returned: ERR_INVALID_PARAMETER" });
		EXPECT_FALSE(folder.exists("never.png"));
	}
}

TEST_F(ResourceSaverPNGTest, AFolderThatCannotBeWrittenLeavesTheOldFile) {
	// Permission bits do not stop root, so the locked folder below would prove nothing. Root gets
	// this other failure, then still runs the set-up and clean-up further down.
	if (geteuid() == 0) {
		// root writes anywhere: a missing folder fails the open instead.
		Image image = picture(4, 4, Image::FORMAT_RGB, 1);
		ReportCapture capture;
		EXPECT_NE(ResourceSaverPNG::save_image(folder.str("missing/out.png"), image), OK);
		ASSERT_FALSE(capture.empty());
		EXPECT_EQ(capture.last().error, "Method/Function Failed, returning: err");
		EXPECT_FALSE(folder.exists("missing"));
	}
	folder.make_dir("locked");
	folder.write("locked/out.png", "old bytes");
	// Without write permission no entry can be made or renamed in the folder, though "out.png"
	// itself keeps its own permissions. The save is expected to fail because it needs a new file
	// beside the old one.
	chmod(folder.at("locked").c_str(), 0555);
	if (geteuid() != 0) {
		Image image = picture(4, 4, Image::FORMAT_RGB, 1);
		ReportCapture capture;
		// EXPECT rather than ASSERT, so that a failure here still reaches the chmod that unlocks
		// the folder.
		EXPECT_NE(ResourceSaverPNG::save_image(folder.str("locked/out.png"), image), OK);
		EXPECT_EQ(folder.read("locked/out.png"), "old bytes");
	}
	// Entries of a folder can be removed only while it is writable, so the temporary folder could
	// not be emptied without this.
	chmod(folder.at("locked").c_str(), 0775);
}

TEST_F(ResourceSaverPNGTest, AWriteThatFailsPartwayLeavesTheOldFile) {
	folder.write("big.png", "old bytes");
	Image image = picture(256, 256, Image::FORMAT_RGBA, 9); // noise: about 256 KiB of PNG
	struct sigaction ignore = {}, previous = {};
	ignore.sa_handler = SIG_IGN;
	// By default SIGXFSZ ends the process when a write passes the file size limit. Ignored, it
	// lets the write fail with an error the saver can see.
	sigaction(SIGXFSZ, &ignore, &previous);
	struct rlimit saved;
	getrlimit(RLIMIT_FSIZE, &saved);
	struct rlimit small = saved;
	// Lowers the soft limit only. The hard limit stays, so an ordinary user may raise the soft one
	// again afterwards. The picture has 256 * 256 * 4 = 262144 bytes of noise, which hardly
	// compresses, so 20000 is passed well before the end.
	small.rlim_cur = 20000; // bytes a file may grow to
	setrlimit(RLIMIT_FSIZE, &small);
	Error err;
	std::vector<std::string> texts;
	{
		ReportCapture capture;
		err = ResourceSaverPNG::save_image(folder.str("big.png"), image);
		// Copied out because the capture ends with this block, while the checks wait until the
		// limit is lifted.
		texts = capture.texts();
	}
	// The limit goes first and the signal's handling second: in the other order, a write in
	// between could end the process. Both precede the assertions, which may leave the test early.
	setrlimit(RLIMIT_FSIZE, &saved);
	sigaction(SIGXFSZ, &previous, nullptr);

	EXPECT_NE(err, OK);
	ASSERT_FALSE(texts.empty());
	EXPECT_EQ(texts.back(), "Method/Function Failed, returning: ERR_CANT_OPEN");
	EXPECT_EQ(folder.read("big.png"), "old bytes");
	EXPECT_EQ(save_temporaries(folder.path), std::vector<std::string>());
}

TEST_F(ResourceSaverPNGTest, TheSaverInstallsTheImageHook) {
	// The fixture's saver has already set the hook. Without clearing it, the check below would
	// pass even if the constructor did nothing.
	Image::save_png_func = nullptr;
	ResourceSaverPNG another;
	EXPECT_EQ(Image::save_png_func, &ResourceSaverPNG::save_image);
	List<String> extensions;
	another.get_recognized_extensions(RES(), &extensions);
	// With no extension offered and an empty resource not recognized, the hook is the way to this
	// saver that the test confirms.
	EXPECT_TRUE(extensions.empty());
	EXPECT_FALSE(another.recognize(RES()));
}
