// The decoder registry: choice by extension regardless of case, the order in
// which decoders are asked, files opened and closed here or left to the caller.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/image.h"
#include "core/io/image_loader.h"
#include "core/os/file_access.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// Answers with a fixed result for its extension and records what it was given.
class ProbeLoader : public ImageFormatLoader {
public:
	const char *extension;
	// Handed back unchanged by load_image; OK also makes the probe fill the image.
	Error answer;
	int calls = 0;
	// Tests only compare this pointer. It is not cleared between tests, so it must not be
	// dereferenced once the load that set it has returned.
	FileAccess *seen = nullptr;

	Error load_image(Image *p_image, FileAccess *p_file) override {
		calls++;
		seen = p_file;
		// Only a successful probe touches the image, so a width of 2 afterwards shows that a probe
		// answering OK did the work.
		if (answer == OK)
			p_image->create(2, 1, false, Image::FORMAT_RGBA);
		return answer;
	}
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back(extension); }

	ProbeLoader(const char *p_extension, Error p_answer)
	    : extension(p_extension), answer(p_answer) {}
};

// Reads p_bytes and gives up, or records where the file stood when it was asked.
class MovingLoader : public ImageFormatLoader {
public:
	// Zero selects the successful branch. Any other value must stay within the 8 bytes of the
	// buffer in load_image.
	int bytes_read;
	uint64_t started_at = 0;

	Error load_image(Image *p_image, FileAccess *p_file) override {
		// Taken before any read, so it shows the position left by whoever used the file earlier.
		started_at = p_file->get_pos();
		if (bytes_read) {
			uint8_t buf[8];
			p_file->get_buffer(buf, bytes_read);
			return ERR_FILE_UNRECOGNIZED;
		}
		p_image->create(1, 1, false, Image::FORMAT_RGBA);
		return OK;
	}
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("mov"); }

	explicit MovingLoader(int p_bytes_read)
	    : bytes_read(p_bytes_read) {}
};

// The registry only grows, so each test process registers its own probes once.
ProbeLoader first("tst", ERR_FILE_UNRECOGNIZED);
ProbeLoader second("tst", OK);
ProbeLoader third("tst", ERR_FILE_CORRUPT);
ProbeLoader other("oth", ERR_FILE_CORRUPT);
// Both claim "mov", and this one must be registered before decoder: it moves the file by 3 bytes
// and declines, which is what makes a missing rewind visible to the next one.
MovingLoader reader(3);
MovingLoader decoder(0);

class ImageLoaderTest : public testing::Test {
protected:
	TempFolder folder{ "tarvo-image-loader" };
	// Initialised from folder, so it has to be declared after it.
	std::string dir = folder.path;

	void SetUp() override {
		// The fixture is built anew for each test, but the probes are globals; the static flag
		// keeps a second test from adding them again and upsetting the count of six extensions.
		static bool registered = false;
		if (!registered) {
			ImageLoader::add_image_format_loader(&first);
			ImageLoader::add_image_format_loader(&second);
			ImageLoader::add_image_format_loader(&third);
			ImageLoader::add_image_format_loader(&other);
			ImageLoader::add_image_format_loader(&reader);
			ImageLoader::add_image_format_loader(&decoder);
			registered = true;
		}
		// Counts would otherwise carry over from earlier tests in the same process.
		first.calls = second.calls = third.calls = other.calls = 0;
	}
	// The file holds the four bytes "data", just enough for reader to take 3 bytes even when it
	// starts at offset 1.
	String make_file(const char *p_name) {
		std::string path = dir + "/" + p_name;
		FILE *f = fopen(path.c_str(), "wb");
		fputs("data", f);
		fclose(f);
		return String::utf8(path.c_str());
	}
};

} // namespace

TEST_F(ImageLoaderTest, DecodersAreAskedInOrderUntilOneKnowsTheFormat) {
	Image img;
	EXPECT_EQ(img.load(make_file("a.TST")), OK); // upper case matches "tst"
	EXPECT_EQ(first.calls, 1);
	EXPECT_EQ(second.calls, 1);
	EXPECT_EQ(third.calls, 0); // the search ended with the second
	EXPECT_EQ(other.calls, 0);
	EXPECT_EQ(img.get_width(), 2);
}

TEST_F(ImageLoaderTest, UnknownExtensionsAndMissingFiles) {
	Image img;
	EXPECT_EQ(ImageLoader::load_image(make_file("noextension"), &img), ERR_FILE_UNRECOGNIZED);
	// The sum is zero only if no probe counted here was asked, so the error came from the lookup
	// and not from first, which gives the same code.
	EXPECT_EQ(first.calls + second.calls + third.calls + other.calls, 0);

	ReportCapture capture;
	String missing = String::utf8((dir + "/missing.tst").c_str());
	EXPECT_NE(ImageLoader::load_image(missing, &img), OK);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, std::string("Error opening file: ") + (dir + "/missing.tst"));
	EXPECT_EQ(capture.last().function, "load_image");
	EXPECT_EQ(capture.last().file, "core/io/image_loader.cpp");
}

TEST_F(ImageLoaderTest, ACallersFileStaysOpen) {
	String path = make_file("b.oth");
	FileAccess *f = FileAccess::open(path, FileAccess::READ);
	ASSERT_NE(f, nullptr);
	Image img;
	// The probe's own error comes back, distinct from the ERR_FILE_UNRECOGNIZED given when no
	// decoder matches.
	EXPECT_EQ(ImageLoader::load_image(path, &img, f), ERR_FILE_CORRUPT);
	EXPECT_EQ(other.seen, f);
	EXPECT_TRUE(f->is_open());
	f->close();
	memdelete(f);
}

TEST_F(ImageLoaderTest, RecognitionAndExtensionLists) {
	EXPECT_TRUE(ImageLoader::recognize("tst"));
	EXPECT_TRUE(ImageLoader::recognize("OTH"));
	EXPECT_FALSE(ImageLoader::recognize("png"));
	List<String> exts;
	ImageLoader::get_recognized_extensions(&exts);
	// One entry per registered decoder, duplicates kept: three "tst", one "oth", two "mov".
	ASSERT_EQ(exts.size(), 6);
	EXPECT_EQ(exts.back()->get(), String("mov"));
}

TEST_F(ImageLoaderTest, EveryDecoderStartsWhereTheCallerLeftTheFile) {
	Image img;
	EXPECT_EQ(ImageLoader::load_image(make_file("c.mov"), &img), OK);
	EXPECT_EQ(reader.started_at, 0u);
	EXPECT_EQ(decoder.started_at, 0u); // not 3, where the first gave up

	String path = make_file("d.mov");
	FileAccess *f = FileAccess::open(path, FileAccess::READ);
	ASSERT_NE(f, nullptr);
	// A non-zero start tells returning to the caller's offset apart from rewinding to the
	// beginning, which would record 0 in decoder.
	f->seek(1);
	EXPECT_EQ(ImageLoader::load_image(path, &img, f), OK);
	EXPECT_EQ(reader.started_at, 1u);
	EXPECT_EQ(decoder.started_at, 1u);
	memdelete(f);
}
