// The JPEG loader against PIL's decode of the same files through the same
// libjpeg-turbo (baseline 4:2:0, 4:2:2 and 4:4:4, progressive, grey,
// restart markers, ImageMagick's output), the refusals with their codes
// and the target kept, the size limits checked before any buffer is sized,
// the memory hook behind Image's constructor, and the registration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/image_loader.h"
#include "core/os/file_access.h"
#include "drivers/png/image_loader_png.h"
#include "fuzz/support/memory_file.h"
#include "modules/jpg/image_loader_jpegd.h"
#include "modules/jpg/jpeg_decoder.h"
#include "modules/jpg/register_types.h"
#include "tests/core/io/pixel_budget_fixture.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// Both function and text must match exactly, but other reports may stand before or after the
// match. This suits the memory hook, whose own message can follow one from the decoding it calls.
bool has_report(const ReportCapture &p_capture, const std::string &p_function, const std::string &p_text) {
	for (const Report &r : p_capture.reports) {
		if (r.function == p_function && r.error == p_text)
			return true;
	}
	return false;
}

// The fixture files are made once for the suite and shared through the static folder, while each
// test gets a new loader. Tests also write into that folder, so a new file there needs a name no
// other test reads.
class ImageLoaderJPGTest : public testing::Test {
protected:
	static TempFolder *folder;
	ImageLoaderJPG loader; // installs the hook

	static void SetUpTestSuite() {
		folder = new TempFolder("jpeg-fixtures");
		// ASSERT_TRUE returns from this function on failure, and the folder is already set by
		// then, so TearDownTestSuite still has it to delete.
		ASSERT_TRUE(run_fixture_script("modules/jpg/make_jpeg_fixtures.py", { folder->path }));
	}
	static void TearDownTestSuite() {
		delete folder;
		folder = nullptr;
	}

	// The file is opened and freed here; the loader only reads from it. ERR_CANT_OPEN is also a
	// code that refusals are expected to give, so the EXPECT_NE is what tells a missing fixture
	// from a refused picture. An ASSERT can't be used in a function that returns a value, hence
	// the separate null check.
	Error load_file(const std::string &p_name, Image *r_image) {
		FileAccess *f = FileAccess::open(folder->str(p_name), FileAccess::READ);
		EXPECT_NE(f, nullptr);
		if (!f)
			return ERR_CANT_OPEN;
		Error err = loader.load_image(r_image, f);
		memdelete(f);
		return err;
	}
};

TempFolder *ImageLoaderJPGTest::folder = nullptr;

// A target with content of its own, so that a refused load which clears or resizes it is noticed.
// The tests that check only the size look for its width of 3.
Image kept_picture() {
	Image image(3, 2, false, Image::FORMAT_RGB);
	image.put_pixel(1, 1, Color(1, 0, 0));
	return image;
}

} // namespace

TEST_F(ImageLoaderJPGTest, DecodesExactlyAsPILThroughTheSameLibrary) {
	const char *names[] = { "baseline_420", "baseline_422", "baseline_444", "progressive_420", "progressive_444", "grey", "grey_progressive", "one_pixel", "optimized", "magick_420", "restart", "restart_progressive", "bytes_between_segments", "arithmetic_progressive" };
	for (const char *name : names) {
		SCOPED_TRACE(name);
		ExpectedPicture expected;
		ASSERT_TRUE(parse_expected_picture(folder->read(std::string(name) + ".expect"), &expected));
		Image from_file;
		ASSERT_EQ(load_file(std::string(name) + ".jpg", &from_file), OK);
		EXPECT_EQ(from_file.get_format(), expected.format);
		EXPECT_EQ(from_file.get_width(), expected.width);
		EXPECT_EQ(from_file.get_height(), expected.height);
		EXPECT_EQ(from_file.get_mipmaps(), 0);
		// Compared inside EXPECT_TRUE so that a mismatch fails without printing two whole pixel
		// buffers.
		EXPECT_TRUE(image_bytes(from_file) == expected.pixels);
	}
}

TEST_F(ImageLoaderJPGTest, ColourIsRGBAWithOpaqueAlphaAndGreyIsOneByte) {
	Image colour, grey;
	ASSERT_EQ(load_file("baseline_444.jpg", &colour), OK);
	ASSERT_EQ(colour.get_format(), Image::FORMAT_RGBA);
	std::string bytes = image_bytes(colour);
	ASSERT_EQ(bytes.size(), 45u * 29u * 4u);
	// Alpha is the last of the four bytes of a pixel, so the walk starts at byte 3 and steps by 4:
	// 3, 7, 11 and so on to the last of the 5220 bytes.
	for (size_t i = 3; i < bytes.size(); i += 4)
		ASSERT_EQ((uint8_t)bytes[i], 255);
	ASSERT_EQ(load_file("grey.jpg", &grey), OK);
	EXPECT_EQ(grey.get_format(), Image::FORMAT_GRAYSCALE);
	EXPECT_EQ(image_bytes(grey).size(), 33u * 17u);
}

TEST_F(ImageLoaderJPGTest, RefusalsGiveTheirCodesAndKeepTheTarget) {
	// The report column holds for the load through a file only. A null there means that the load
	// must stay silent, not that its reports are ignored.
	struct Row {
		const char *name;
		Error error;
		const char *report; // from jpeg_load_image_from_buffer, or null for none
	} rows[] = {
		{ "bad_cmyk.jpg", ERR_CANT_OPEN, nullptr }, // an unsupported kind
		{ "bad_png.jpg", ERR_CANT_OPEN, nullptr },
		{ "bad_not_an_image.jpg", ERR_CANT_OPEN, nullptr },
		{ "bad_soi_only.jpg", ERR_CANT_OPEN, nullptr },
		{ "bad_truncated_header.jpg", ERR_CANT_OPEN, nullptr },
		{ "bad_truncated_data.jpg", ERR_FILE_CORRUPT, nullptr },
		{ "bad_truncated_progressive.jpg", ERR_FILE_CORRUPT, nullptr },
		{ "bad_wide.jpg", ERR_FILE_CORRUPT, "Condition ' width > Image::MAX_WIDTH || height > Image::MAX_HEIGHT ' is true. returned: ERR_FILE_CORRUPT" },
		{ "bad_huge_claim.jpg", ERR_FILE_CORRUPT, "Condition ' pixel_count > (int64_t)p_buffer_len * per_byte ' is true. returned: ERR_FILE_CORRUPT" },
		{ "bad_no_end_marker.jpg", ERR_FILE_CORRUPT, nullptr },
		// Bytes from no known place are outside the project: over the budget.
		{ "bad_arithmetic_huge_cut.jpg", ERR_FILE_CORRUPT, "A picture of 16384 x 16384 from outside the project is over the \"image_loader/max_outside_pixels\" budget of 16777216 pixels: not loaded." },
	};
	Image kept = kept_picture();
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		// Each row starts from a new copy, so a row that damages its target can't affect the next
		// one.
		Image target = kept;
		ReportCapture capture;
		EXPECT_EQ(load_file(row.name, &target), row.error);
		EXPECT_TRUE(target == kept); // the very same pixels, untouched
		if (row.report)
			EXPECT_EQ(capture.texts(), std::vector<std::string>{ row.report });
		else
			EXPECT_TRUE(capture.empty());

		// The same bytes again through the memory hook, which returns an Image and so has no error
		// code to give: every refusal shows as an empty image plus one fixed message. The capture
		// is cleared first to drop what the file load reported.
		std::string bytes = folder->read(row.name);
		capture.clear();
		Image from_memory = _jpegd_mem_loader_func((const uint8_t *)bytes.data(), (int)bytes.size());
		EXPECT_TRUE(from_memory.empty());
		EXPECT_TRUE(has_report(capture, "_jpegd_mem_loader_func", "Couldn't initialize ImageLoaderJPG with the given resource."));
	}
}

TEST_F(ImageLoaderJPGTest, DataEndingBeforeTheEndMarkerAreRefusedBeforeThePictureIsSized) {
	// libjpeg meets the end of such data only after sizing the whole picture
	// (and, for a progressive file, its coefficients) and decoding every row
	// before it: the 16384 x 16384 file of 10 kilobytes took 2.6 GB and 9 s.
	struct Row {
		const char *name;
		JpegDecoder::Status status;
	} rows[] = {
		{ "bad_arithmetic_huge_cut.jpg", JpegDecoder::STATUS_TRUNCATED }, // cut before its last scan
		{ "bad_truncated_progressive.jpg", JpegDecoder::STATUS_TRUNCATED },
		{ "bad_truncated_data.jpg", JpegDecoder::STATUS_TRUNCATED }, // inside its only scan
		{ "bad_no_end_marker.jpg", JpegDecoder::STATUS_TRUNCATED },
		{ "progressive_420.jpg", JpegDecoder::STATUS_OK },
		{ "arithmetic_progressive.jpg", JpegDecoder::STATUS_OK },
		{ "restart.jpg", JpegDecoder::STATUS_OK },
		{ "bytes_between_segments.jpg", JpegDecoder::STATUS_OK },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		std::string bytes = folder->read(row.name);
		JpegDecoder decoder((const uint8_t *)bytes.data(), (int)bytes.size());
		// The status is still OK after construction for every row, the cut files included. The
		// truncation only shows in what begin_decoding returns.
		ASSERT_EQ(decoder.get_status(), JpegDecoder::STATUS_OK);
		EXPECT_EQ(decoder.begin_decoding(), row.status);
	}
}

TEST_F(ImageLoaderJPGTest, ThePixelBudgetHoldsForPicturesFromOutsideTheProjectOnly) {
	// The list is given the address of a fixture member that dies with the test, so the removal at
	// the end must be reached. An ASSERT failing in between would return early and leave a
	// dangling loader behind.
	ImageLoader::add_image_format_loader(&loader);
	PixelBudgetFiles files;
	files.add("picture.jpg", folder->read("baseline_444.jpg")); // 45 x 29
	files.add("huge.jpg", folder->read("bad_arithmetic_huge_cut.jpg"));
	struct Row {
		const char *what;
		int64_t budget; // -1: the setting left unset
		bool outside_loads;
	} rows[] = {
		{ "the default budget", -1, true },
		{ "a budget of exactly the picture", 45 * 29, true },
		{ "a budget one pixel short", 45 * 29 - 1, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// A budget set by one row stays for the rows after it, so the row that needs the setting
		// unset has to come first.
		if (row.budget >= 0)
			files.set_budget(row.budget);
		// The project's copy must load under every budget, even the one of 1304 pixels that its 45
		// * 29 = 1305 exceed.
		PixelBudgetFiles::Outcome project = files.load(files.project_path("picture.jpg"));
		EXPECT_EQ(project.err, OK);
		EXPECT_EQ(project.width, 45);
		for (const std::string &path : { files.user_path("picture.jpg"), files.absolute_path("picture.jpg") }) {
			SCOPED_TRACE(path);
			PixelBudgetFiles::Outcome outside = files.load(path);
			EXPECT_EQ(outside.err, row.outside_loads ? OK : ERR_FILE_CORRUPT);
			EXPECT_EQ(outside.width, row.outside_loads ? 45 : 0);
			if (!row.outside_loads) {
				// The limit in the expected text is written out for the one row that refuses,
				// 1304. Another refusing row with a different budget would need its own number
				// here.
				EXPECT_EQ(outside.reports, std::vector<std::string>{ pixel_budget_report(45, 29, 45 * 29 - 1) });
			}
		}
	}
	// The 16384 x 16384 claim from outside is refused by the default budget
	// before anything is sized; from the project, by its missing scan.
	Globals::get_singleton()->clear(PixelBudgetFiles::SETTING);
	PixelBudgetFiles::Outcome outside = files.load(files.user_path("huge.jpg"));
	EXPECT_EQ(outside.err, ERR_FILE_CORRUPT);
	// 16384 * 16384 is 268435456 pixels, 16 times the default budget.
	EXPECT_EQ(outside.reports, std::vector<std::string>{ pixel_budget_report(16384, 16384, 16777216) });
	PixelBudgetFiles::Outcome project = files.load(files.project_path("huge.jpg"));
	EXPECT_EQ(project.err, ERR_FILE_CORRUPT);
	// Both refusals give ERR_FILE_CORRUPT, so the lack of a report is what shows that the budget
	// played no part for the project's file.
	EXPECT_TRUE(project.reports.empty());
	ImageLoader::remove_image_format_loader(&loader);
}

TEST_F(ImageLoaderJPGTest, AnEmptyFileIsCorruptWithTheLengthReport) {
	folder->write("empty.jpg", "");
	Image target = kept_picture();
	ReportCapture capture;
	// A file of length zero is corrupt, whereas a zero count given straight to
	// jpeg_load_image_from_buffer gives ERR_CANT_OPEN, as a later test checks.
	EXPECT_EQ(load_file("empty.jpg", &target), ERR_FILE_CORRUPT);
	EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Condition ' src_image_len == 0 ' is true. returned: ERR_FILE_CORRUPT" });
	EXPECT_EQ(target.get_width(), 3);
}

/* A file whose length says more than the 32-bit counts of the decode calls
 * can take: refused before anything is sized or read. */
class OversizedFile : public MemoryFile {
public:
	OversizedFile(const uint8_t *p_bytes, size_t p_size)
	    : MemoryFile(p_bytes, p_size) {}
	// 2147483648, one more than the largest signed 32-bit value. The cast comes before the shift
	// because the result doesn't fit a 32-bit int. Only the length is overridden; the bytes behind
	// it are still the small real file.
	uint64_t get_len() const override { return (uint64_t)1 << 31; }
};

TEST_F(ImageLoaderJPGTest, AFileLongerThanACountCanSayIsCorrupt) {
	std::string bytes = folder->read("grey.jpg");
	OversizedFile file((const uint8_t *)bytes.data(), bytes.size());
	Image target = kept_picture();
	ReportCapture capture;
	EXPECT_EQ(loader.load_image(&target, &file), ERR_FILE_CORRUPT);
	EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Condition ' src_image_len > MAX_SOURCE_SIZE ' is true. returned: ERR_FILE_CORRUPT" });
	// The position is still at the start, so the refusal came from the length alone, before any
	// read.
	EXPECT_EQ(file.get_pos(), 0u);
	EXPECT_EQ(target.get_width(), 3);
}

TEST_F(ImageLoaderJPGTest, MemoryCountsAtOrBelowZeroAreRefused) {
	std::string bytes = folder->read("grey.jpg");
	for (int size : { 0, -1, -1000 }) {
		Image target;
		// The pointer leads to a valid picture in each round, so the count is the only ground for
		// refusing.
		EXPECT_EQ(jpeg_load_image_from_buffer(&target, (const uint8_t *)bytes.data(), size), ERR_CANT_OPEN);
		EXPECT_TRUE(target.empty());
	}
}

TEST_F(ImageLoaderJPGTest, ImageFromBytesTriesPNGThenTheJPEGHook) {
	ImageLoaderPNG png; // installs the PNG hook, which is tried first
	std::string bytes = folder->read("progressive_420.jpg");
	Image decoded;
	{
		ReportCapture capture; // the PNG hook's own reports
		// This constructor takes no format and finds the decoder through the installed hooks. The
		// JPEG one was set by the fixture's loader.
		decoded = Image((const uint8_t *)bytes.data(), (int)bytes.size());
	}
	Image direct;
	ASSERT_EQ(load_file("progressive_420.jpg", &direct), OK);
	EXPECT_EQ(decoded.get_format(), Image::FORMAT_RGBA);
	EXPECT_EQ(decoded.get_width(), 45);
	EXPECT_TRUE(image_bytes(decoded) == image_bytes(direct));
}

TEST_F(ImageLoaderJPGTest, RegistrationAddsTheLoaderForBothExtensions) {
	// The fixture's loader has already set this hook. Without clearing it, the check below would
	// pass even if constructing another loader did nothing.
	Image::_jpg_mem_loader_func = nullptr;
	ImageLoaderJPG another;
	EXPECT_EQ(Image::_jpg_mem_loader_func, &_jpegd_mem_loader_func);
	List<String> extensions;
	another.get_recognized_extensions(&extensions);
	ASSERT_EQ(extensions.size(), 2);
	EXPECT_EQ(extensions.front()->get(), "jpg");
	EXPECT_EQ(extensions.back()->get(), "jpeg");

	folder->write("copy.JPEG", folder->read("grey.jpg"));
	Image image;
	// Holds only while no JPEG loader is registered, so it also relies on the pixel budget test
	// having removed its own. The upper-case extension then shows, once registered, that the match
	// ignores case.
	EXPECT_EQ(ImageLoader::load_image(folder->str("copy.JPEG"), &image), ERR_FILE_UNRECOGNIZED);
	register_jpg_types();
	EXPECT_TRUE(ImageLoader::recognize("jpeg"));
	EXPECT_EQ(ImageLoader::load_image(folder->str("copy.JPEG"), &image), OK);
	EXPECT_EQ(image.get_format(), Image::FORMAT_GRAYSCALE);
	{
		ReportCapture capture;
		Image target = kept_picture();
		// The extension picks the loader, and the loader's own error comes back to the caller. The
		// capture only keeps any reports out of the test's output.
		EXPECT_EQ(ImageLoader::load_image(folder->str("bad_png.jpg"), &target), ERR_CANT_OPEN); // never unrecognised
	}
	unregister_jpg_types();
	EXPECT_FALSE(ImageLoader::recognize("jpg"));
}
