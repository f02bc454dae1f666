// The PNG decoder against PIL's decode of the same files (every colour type
// and depth, transparency chunks, Adam7), hostile files refused with the
// target kept, the memory source's bounds, and the lossless blob: pack then
// unpack, the colour type each format packs as, the refusals, and pngfix
// (libpng's own checker) on the stream inside a blob.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "drivers/png/image_loader_png.h"
#include "tests/core/io/pixel_budget_fixture.h"
#include "tests/support/peer_process.h"
#include "tests/support/png_fixtures.h"
#include "tests/support/pool_probe.h"
#include "tests/support/props_resource.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/work_clock.h"

namespace {

// The length is passed along because pixels contain zero bytes, at which a plain C string would
// end.
std::string bytes_of(const Image &p_image) {
	DVector<uint8_t> data = p_image.get_data();
	DVector<uint8_t>::Read r = data.read();
	return std::string((const char *)r.ptr(), data.size());
}

DVector<uint8_t> dvector_of(const std::string &p_bytes) {
	DVector<uint8_t> out;
	out.resize((int)p_bytes.size());
	DVector<uint8_t>::Write w = out.write();
	std::copy(p_bytes.begin(), p_bytes.end(), w.ptr());
	return out;
}

// The pixels depend on the arguments alone, so a test can make the same picture again instead of
// keeping a copy.
Image picture(int p_width, int p_height, Image::Format p_format, unsigned p_seed, bool p_mipmaps = false) {
	Image image(p_width, p_height, p_mipmaps, p_format);
	DVector<uint8_t> data = image.get_data();
	{
		DVector<uint8_t>::Write w = data.write();
		for (int i = 0; i < data.size(); i++) {
			// Unsigned arithmetic wraps at 32 bits, and bits 16 to 23 of the state become the
			// byte. Seed 7 turns into 3429651764, whose byte is 108.
			p_seed = p_seed * 1103515245u + 12345u;
			w[i] = (uint8_t)(p_seed >> 16);
		}
	}
	// The bytes were written to the vector, so create has to hand them back to the image. The
	// block above ends the Write before that.
	image.create(p_width, p_height, image.get_mipmaps(), p_format, data);
	return image;
}

/* Image's own == asks whether two images share their pixels. */
bool same(const Image &p_a, const Image &p_b) {
	return p_a.get_format() == p_b.get_format() && p_a.get_width() == p_b.get_width() && p_a.get_height() == p_b.get_height() && p_a.get_mipmaps() == p_b.get_mipmaps() && bytes_of(p_a) == bytes_of(p_b);
}

// Function and text must both match exactly, but the place among the reports does not matter.
// Tests that care about order compare texts() or last() instead.
bool has_report(const ReportCapture &p_capture, const std::string &p_function, const std::string &p_text) {
	for (const Report &r : p_capture.reports) {
		if (r.function == p_function && r.error == p_text)
			return true;
	}
	return false;
}

// The fixture files are made once for the suite and shared through the statics, while gtest builds
// a new object, and with it a new `loader`, for each test. The hooks are therefore installed
// afresh even after a test that cleared them.
class ImageLoaderPNGTest : public testing::Test {
protected:
	static TempFolder *folder;
	static std::vector<std::string> names; // fixtures with their .expect
	static std::vector<std::string> hostile;
	ImageLoaderPNG loader; // installs the hooks

	static void SetUpTestSuite() {
		folder = new TempFolder("png-fixtures");
		ASSERT_TRUE(make_png_fixtures(folder->path));
		DIR *dir = opendir(folder->path.c_str());
		while (dirent *e = readdir(dir)) {
			std::string name = e->d_name;
			// ".expect" has 7 characters, so "rgba.expect" gives the name "rgba". The matching
			// "rgba.png" falls through both branches and is reached later through that name.
			if (name.size() > 7 && name.substr(name.size() - 7) == ".expect")
				names.push_back(name.substr(0, name.size() - 7));
			else if (name.rfind("bad_", 0) == 0)
				hostile.push_back(name);
		}
		closedir(dir);
		// readdir promises no order; sorting makes the tests go through the files in the same
		// order on each run.
		std::sort(names.begin(), names.end());
		std::sort(hostile.begin(), hostile.end());
	}
	static void TearDownTestSuite() {
		delete folder;
		folder = nullptr;
		// SetUpTestSuite appends to these lists, so leftovers would double the counts the tests
		// assert if the suite ran again in the same process.
		names.clear();
		hostile.clear();
	}

	// The FileAccess belongs to this helper: the loader is expected to close it, and memdelete
	// here frees it.
	Error load_file(const std::string &p_name, Image *r_image) {
		FileAccess *f = FileAccess::open(folder->str(p_name), FileAccess::READ);
		EXPECT_NE(f, nullptr);
		// gtest's ASSERT macros return nothing and so cannot be used in a function with a result;
		// the early return does their work.
		if (!f)
			return ERR_CANT_OPEN;
		Error err = loader.load_image(r_image, f);
		EXPECT_FALSE(f->is_open()); // closed whatever the outcome
		memdelete(f);
		return err;
	}
};

TempFolder *ImageLoaderPNGTest::folder = nullptr;
std::vector<std::string> ImageLoaderPNGTest::names;
std::vector<std::string> ImageLoaderPNGTest::hostile;

} // namespace

TEST_F(ImageLoaderPNGTest, DecodesAsPILAfterTheFormatRules) {
	// Without the count an empty folder would let the loop, and so the test, pass with nothing
	// decoded.
	ASSERT_EQ(names.size(), 19u); // Adam7 files among them
	for (const std::string &name : names) {
		SCOPED_TRACE(name);
		std::string expect = folder->read(name + ".expect");
		// The first line of an .expect file holds the format, width and height; everything after
		// its newline is raw pixels, which may contain newlines of their own.
		size_t nl = expect.find('\n');
		int format = 0, width = 0, height = 0;
		ASSERT_EQ(sscanf(expect.substr(0, nl).c_str(), "%d %d %d", &format, &width, &height), 3);
		std::string pixels = expect.substr(nl + 1);

		Image from_file;
		ASSERT_EQ(load_file(name + ".png", &from_file), OK);
		EXPECT_EQ(from_file.get_format(), format);
		EXPECT_EQ(from_file.get_width(), width);
		EXPECT_EQ(from_file.get_height(), height);
		EXPECT_EQ(from_file.get_mipmaps(), 0);
		// Compared inside EXPECT_TRUE so that a failure does not print the raw pixel bytes.
		EXPECT_TRUE(bytes_of(from_file) == pixels);

		std::string png = folder->read(name + ".png");
		Image from_memory = Image((const uint8_t *)png.data(), (int)png.size()); // the memory hook
		EXPECT_TRUE(same(from_memory, from_file));
	}
}

TEST_F(ImageLoaderPNGTest, HostileFilesAreCorruptAndKeepTheTarget) {
	ASSERT_EQ(hostile.size(), 7u);
	Image kept = picture(2, 2, Image::FORMAT_RGB, 7);
	for (const std::string &name : hostile) {
		SCOPED_TRACE(name);
		// The copy shares its pixels with `kept`, so the == below fails if the loader replaces
		// them, even by equal ones.
		Image target = kept;
		ReportCapture capture;
		EXPECT_EQ(load_file(name, &target), ERR_FILE_CORRUPT);
		EXPECT_TRUE(target == kept); // the very same pixels, untouched
		EXPECT_TRUE(has_report(capture, "_load_image", "PNG Corrupted"));
		if (name == "bad_huge_header.png") { // refused before a buffer is sized
			EXPECT_TRUE(has_report(capture, "_png_error_function", "Image data larger than the stream can hold"));
		}

		std::string png = folder->read(name);
		// Emptied between the two decodes, so that the reports checked next can only come from the
		// memory path.
		capture.clear();
		Image from_memory = _load_mem_png((const uint8_t *)png.data(), (int)png.size());
		EXPECT_TRUE(from_memory.empty());
		// last() needs at least one report, so the test stops here when there is none.
		ASSERT_FALSE(capture.empty());
		EXPECT_EQ(capture.last().error, "Condition ' err ' is true. returned: Image()");
		EXPECT_EQ(capture.last().function, "_load_mem_png");
	}
}

TEST_F(ImageLoaderPNGTest, ShortReadsAreErrorsNotUninitialisedBytes) {
	// A file cut inside its data: the read callback reports the short read
	// to libpng, and so does the memory source.
	std::string png = folder->read("rgba.png");
	folder->write("cut.png", png.substr(0, png.size() / 2));
	Image target;
	ReportCapture capture;
	EXPECT_EQ(load_file("cut.png", &target), ERR_FILE_CORRUPT);
	EXPECT_TRUE(has_report(capture, "_png_error_function", "Read Error"));
	EXPECT_TRUE(target.empty());

	capture.clear();
	// Only the size is halved; the rest of the file still lies in the buffer behind it. The source
	// has to stop at the size it was given, not at the end of what happens to be there.
	Image from_memory = _load_mem_png((const uint8_t *)png.data(), (int)png.size() / 2);
	EXPECT_TRUE(from_memory.empty());
	EXPECT_TRUE(has_report(capture, "_png_error_function", "Read Error"));
	std::vector<std::string> texts = capture.texts();
	ASSERT_GE(texts.size(), 2u);
	// Only the last two reports are fixed, in order: the loader's own, then the one of the memory
	// hook that called it. What libpng reports before them was checked above.
	std::vector<std::string> tail(texts.end() - 2, texts.end());
	EXPECT_EQ(tail, (std::vector<std::string>{ "PNG Corrupted", "Condition ' err ' is true. returned: Image()" }));
}

/* A 1 x 1 grey picture in 60 bytes whose data chunk claims p_claim bytes:
 * the picture's data and the stream's end are there, the rest is not. */
std::string png_claiming(uint32_t p_claim) {
	const uint8_t head[] = {
		0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, // signature
		0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0, 0x3a, 0x7e, 0x9b, 0x55, // 1 x 1, grey 8
	};
	const uint8_t deflated[] = { 0x78, 0x9c, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01 }; // filter 0, pixel 0
	std::string png((const char *)head, sizeof(head));
	// PNG stores lengths with the highest byte first: 8u << 20 is 0x00800000 and is written as 00
	// 80 00 00.
	for (int shift = 24; shift >= 0; shift -= 8)
		png += char((p_claim >> shift) & 0xff);
	png += "IDAT";
	png += std::string((const char *)deflated, sizeof(deflated));
	// The header takes 33 bytes, the length and the chunk's name 8, the data 10. The 9 zeros up to
	// 60 leave the stream far short of either claim the test makes.
	png.resize(60, '\0');
	return png;
}

TEST_F(ImageLoaderPNGTest, AChunkClaimingMoreBytesThanThereAreEndsTheDecodeAtOnce) {
	// Read as zeros past the end, the 1.35 GB claim took an hour from memory
	// and the 8 MB one 21 s; binary resources unpack their lossless pictures
	// from memory. A read past the end now ends the decode as a short read
	// of a file does.
	const WorkClock work;
	// Each claim goes through the memory loader, the lossless blob and a file. All three must end
	// in libpng's "Read Error".
	for (uint32_t claim : { 0x50000000u, 8u << 20 }) {
		SCOPED_TRACE(claim);
		const std::string png = png_claiming(claim);
		ASSERT_EQ(png.size(), 60u);
		ReportCapture capture;
		EXPECT_TRUE(_load_mem_png((const uint8_t *)png.data(), (int)png.size()).empty());
		EXPECT_TRUE(has_report(capture, "_png_error_function", "Read Error"));
		capture.clear();
		// The blob form is the same stream behind the four-byte tag "PNG ", which the unpacker
		// checks.
		EXPECT_TRUE(_lossless_unpack_png(dvector_of("PNG " + png)).empty());
		EXPECT_TRUE(has_report(capture, "_png_error_function", "Read Error"));
		capture.clear();
		folder->write("claim.png", png);
		Image target;
		EXPECT_EQ(load_file("claim.png", &target), ERR_FILE_CORRUPT);
		EXPECT_TRUE(has_report(capture, "_png_error_function", "Read Error"));
	}
	// The limit covers both claims on all three ways together.
	EXPECT_LT(work.seconds(), 5.0);
}

/* huge_text_chunk.png: a 1 x 1 grey header, then a text chunk whose length
 * says 0x3fffffff bytes, cut short at 57 bytes. */
std::string huge_chunk_fixture() {
	// Without the variable the path starts at the working directory. A file that cannot be opened
	// gives an empty string, which the test's size check catches.
	const char *root = getenv("TARVO_SOURCE_DIR");
	std::ifstream in(std::string(root ? root : ".") + "/tests/drivers/png/huge_text_chunk.png", std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(ImageLoaderPNGTest, AHugeChunkTheLoaderNeverReadsIsRefusedBeforeItsBuffer) {
	// libpng takes each of these chunks whole into one buffer of the size it
	// claims, 1 GiB and a second for each file before the short read refuses
	// it; the loader has libpng skip them as they are read.
	const std::string fixture = huge_chunk_fixture();
	ASSERT_EQ(fixture.size(), 57u);
	// The signature and the header chunk take 8 + 25 = 33 bytes, so the length starts there and
	// the chunk's name at 37. The \xff escape ends before the "t" because that is no hex digit,
	// and the explicit 8 sets the string's length.
	ASSERT_EQ(fixture.substr(33, 8), std::string("\x3f\xff\xff\xfftEXt", 8));
	for (const char *kind : { "tEXt", "zTXt", "iTXt", "sPLT", "pCAL", "sCAL", "eXIf" }) {
		SCOPED_TRACE(kind);
		std::string png = fixture;
		// Swapping the four letters is enough to make each kind. The checksum does not matter, as
		// the file ends after 16 bytes of data, long before the place the length puts it.
		png.replace(37, 4, kind);
		// Records the sizes allocated during the decodes of this kind, so the probe has to be in
		// place before the first of them.
		PoolProbe::Session probe;
		ReportCapture capture;
		EXPECT_TRUE(_load_mem_png((const uint8_t *)png.data(), (int)png.size()).empty());
		EXPECT_TRUE(has_report(capture, "_png_error_function", "Read Error"));
		EXPECT_TRUE(has_report(capture, "_png_warn_function", std::string(kind) + ": chunk data is too large"));
		capture.clear();
		EXPECT_TRUE(_lossless_unpack_png(dvector_of("PNG " + png)).empty());
		EXPECT_TRUE(has_report(capture, "_png_error_function", "Read Error"));
		capture.clear();
		folder->write("huge_chunk.png", png);
		Image target;
		EXPECT_EQ(load_file("huge_chunk.png", &target), ERR_FILE_CORRUPT);
		EXPECT_TRUE(has_report(capture, "_png_error_function", "Read Error"));
		EXPECT_TRUE(has_report(capture, "_load_image", "PNG Corrupted"));

		// max_element on an empty list gives the end, which must not be dereferenced. The check
		// also shows that the probe saw the decodes at all.
		ASSERT_FALSE(probe->alloc_sizes.empty());
		// The limit is 1 MiB, far above what a 1 x 1 picture needs and far below the chunk's claim
		// of nearly 1 GiB.
		EXPECT_LT(*std::max_element(probe->alloc_sizes.begin(), probe->alloc_sizes.end()), (size_t)1 << 20);
		for (size_t size : probe->realloc_sizes)
			EXPECT_LT(size, (size_t)1 << 20);
	}
}

class BudgetProps : public PropsResource {
	OBJ_TYPE(BudgetProps, PropsResource);
};

TEST_F(ImageLoaderPNGTest, ThePixelBudgetHoldsForPicturesFromOutsideTheProjectOnly) {
	// Files loaded by path find their decoder through this registration. The loader is a member of
	// the fixture and dies with the test, so it is taken out again at the end.
	ImageLoader::add_image_format_loader(&loader);
	ObjectTypeDB::register_type<BudgetProps>();
	const Image source = picture(64, 64, Image::FORMAT_RGB, 9);
	DVector<uint8_t> blob = _lossless_pack_png(source);
	// The temporary Read lasts until the end of this statement, by which time the string has its
	// copy.
	const std::string png = std::string((const char *)blob.read().ptr() + 4, blob.size() - 4); // the stream without its tag

	// A resource holding the picture losslessly: decoded from memory while
	// the resource loads.
	std::string stored;
	{
		TempFolder save_to("tarvo-png-budget-res");
		Ref<BudgetProps> res = memnew(BudgetProps);
		// The lossless hint goes in with the value, so that saving stores the picture as a packed
		// PNG blob instead of raw pixels.
		res->put("picture", source, PROPERTY_USAGE_DEFAULT, PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS);
		ReportCapture capture;
		ASSERT_EQ(ResourceSaver::save(save_to.str("picture.res"), res), OK);
		// Only the bytes leave this block; the files the test loads are written anew by
		// PixelBudgetFiles.
		stored = save_to.read("picture.res");
	}
	PixelBudgetFiles files;
	files.add("picture.png", png);
	files.add("picture.res", stored);

	// 64 x 64 is 4096 pixels, so a budget of 4095 is the largest that refuses the picture.
	const std::string refused = pixel_budget_report(64, 64, 4095);
	struct Row {
		const char *what;
		int64_t budget; // -1: the setting left unset
		bool outside_loads;
	} rows[] = {
		{ "the default budget, one 4096 x 4096 picture", -1, true },
		{ "a budget of exactly the picture", 4096, true },
		{ "a budget one pixel short", 4095, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// The row with -1 relies on no budget having been set yet, so it has to stay first.
		if (row.budget >= 0)
			files.set_budget(row.budget);
		// The project's copy always loads.
		PixelBudgetFiles::Outcome project = files.load(files.project_path("picture.png"));
		EXPECT_EQ(project.err, OK);
		EXPECT_EQ(project.width, 64);
		EXPECT_TRUE(project.reports.empty());
		for (const std::string &path : { files.user_path("picture.png"), files.absolute_path("picture.png") }) {
			SCOPED_TRACE(path);
			PixelBudgetFiles::Outcome outside = files.load(path);
			EXPECT_EQ(outside.err, row.outside_loads ? OK : ERR_FILE_CORRUPT);
			EXPECT_EQ(outside.width, row.outside_loads ? 64 : 0);
			if (!row.outside_loads) {
				// The whole list is compared: the budget's refusal, then the loader's own report,
				// and nothing else.
				EXPECT_EQ(outside.reports, (std::vector<std::string>{ refused, "PNG Corrupted" }));
			}
		}
		std::vector<std::string> reports;
		Ref<BudgetProps> from_project = files.load_resource(files.project_path("picture.res"), &reports);
		ASSERT_TRUE(from_project.is_valid());
		EXPECT_EQ(Image(from_project->value("picture")).get_width(), 64);
		Ref<BudgetProps> from_user = files.load_resource(files.user_path("picture.res"), &reports);
		// A refused picture does not fail the resource around it: the resource loads and its
		// picture is empty, with width 0.
		ASSERT_TRUE(from_user.is_valid());
		EXPECT_EQ(Image(from_user->value("picture")).get_width(), row.outside_loads ? 64 : 0);
		// Bytes decoded outside any load come from who knows where.
		ReportCapture capture;
		EXPECT_EQ(Image((const uint8_t *)png.data(), (int)png.size()).get_width(), row.outside_loads ? 64 : 0);
	}
	// Clearing has to come before the two checks, since the last row left 4095 set. The default of
	// 16777216 is 4096 x 4096.
	Globals::get_singleton()->clear(PixelBudgetFiles::SETTING);
	EXPECT_EQ(ImageLoader::get_pixel_budget(), 16777216);
	EXPECT_EQ(int64_t(Globals::get_singleton()->get(PixelBudgetFiles::SETTING)), 16777216); // defined on first use
	ImageLoader::remove_image_format_loader(&loader);
}

TEST_F(ImageLoaderPNGTest, MemorySizesBelowZeroAreRefused) {
	std::string png = folder->read("grey8.png");
	for (int size : { -1, -100 }) {
		ReportCapture capture;
		Image image = _load_mem_png((const uint8_t *)png.data(), size);
		EXPECT_TRUE(image.empty());
		// The full list shows that a negative size is turned away before the decoder runs, as no
		// "PNG Corrupted" is among the reports.
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' p_size < 0 ' is true. returned: ERR_INVALID_PARAMETER", "Condition ' err ' is true. returned: Image()" }));
	}
	ReportCapture capture;
	// A size of 0 passes the check for negative sizes and reaches the decoder, hence the different
	// report.
	EXPECT_TRUE(_load_mem_png(nullptr, 0).empty()); // nothing to read: corrupt
	EXPECT_TRUE(has_report(capture, "_load_image", "PNG Corrupted"));
}

TEST_F(ImageLoaderPNGTest, TheLoaderInstallsItsHooksAndNamesItsExtension) {
	// The fixture's own loader has already set the hooks. They are cleared so that only the
	// construction of `another` can account for the values found below.
	Image::_png_mem_loader_func = nullptr;
	Image::lossless_packer = nullptr;
	Image::lossless_unpacker = nullptr;
	ImageLoaderPNG another;
	EXPECT_EQ(Image::_png_mem_loader_func, &_load_mem_png);
	EXPECT_EQ(Image::lossless_packer, &_lossless_pack_png);
	EXPECT_EQ(Image::lossless_unpacker, &_lossless_unpack_png);
	List<String> extensions;
	another.get_recognized_extensions(&extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(extensions.front()->get(), "png");

	// Not a PNG at all is still this loader's answer, never "unrecognized".
	folder->write("text.png", "just some text, no picture here");
	Image target;
	ReportCapture capture;
	EXPECT_EQ(load_file("text.png", &target), ERR_FILE_CORRUPT);
}

TEST_F(ImageLoaderPNGTest, LosslessPackThenUnpackIsIdentity) {
	const Image::Format formats[] = { Image::FORMAT_GRAYSCALE, Image::FORMAT_GRAYSCALE_ALPHA, Image::FORMAT_RGB, Image::FORMAT_RGBA };
	const int sizes[][2] = { { 1, 1 }, { 7, 3 }, { 64, 17 } };
	for (Image::Format format : formats) {
		for (const auto &size : sizes) {
			SCOPED_TRACE(std::to_string(format) + " " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
			// The seed varies with width and format: a 7 x 3 picture starts from 217 plus the
			// format's number. The same expression further down makes the picture again.
			Image image = picture(size[0], size[1], format, size[0] * 31 + format);
			DVector<uint8_t> blob = _lossless_pack_png(image);
			ASSERT_GT(blob.size(), 4);
			EXPECT_EQ(bytes_of(image), bytes_of(picture(size[0], size[1], format, size[0] * 31 + format))); // the caller's image kept
			EXPECT_TRUE(same(_lossless_unpack_png(blob), image));
			// The same round trip through the hooks, the way code that knows only Image reaches
			// the packer.
			EXPECT_TRUE(same(Image::lossless_unpacker(Image::lossless_packer(image)), image));
		}
	}
	// Mipmaps are not stored: the base level comes back alone.
	Image with_levels = picture(16, 8, Image::FORMAT_RGBA, 5, true);
	ASSERT_GT(with_levels.get_mipmaps(), 0);
	Image base = _lossless_unpack_png(_lossless_pack_png(with_levels));
	EXPECT_EQ(base.get_mipmaps(), 0);
	std::string all = bytes_of(with_levels);
	// The base level comes first in an image's data, here 16 x 8 pixels of 4 bytes, or 512 bytes.
	EXPECT_TRUE(bytes_of(base) == all.substr(0, 16 * 8 * 4));
}

TEST_F(ImageLoaderPNGTest, LosslessColourTypeOfEachFormat) {
	auto colour_type = [](const DVector<uint8_t> &p_blob) {
		DVector<uint8_t>::Read r = p_blob.read();
		// The colour byte follows the signature (8), the chunk's length and name (8), width and
		// height (8) and the bit depth (1), which makes 25. With the tag it is byte 29, so the
		// blob needs at least 30 bytes; -1 equals no colour type.
		return p_blob.size() > 29 ? (int)r[4 + 25] : -1; // the tag, then IHDR's colour byte
	};
	// Holds only the values 254 and 255 by turns. The packer counts these as opaque and is
	// expected to leave the alpha out.
	Image opaque(4, 4, false, Image::FORMAT_INTENSITY);
	DVector<uint8_t> data = opaque.get_data();
	{
		DVector<uint8_t>::Write w = data.write();
		for (int i = 0; i < data.size(); i++)
			w[i] = 254 + (i & 1);
	}
	opaque.create(4, 4, 0, Image::FORMAT_INTENSITY, data);
	// Seed 3 makes 83 as its first byte, well under 254, so this picture has to keep its alpha.
	Image lower = picture(4, 4, Image::FORMAT_INTENSITY, 3);
	struct Row {
		const char *name;
		Image image;
		int colour_type;
		Image::Format unpacked;
	} rows[] = {
		{ "grey", picture(3, 2, Image::FORMAT_GRAYSCALE, 1), 0, Image::FORMAT_GRAYSCALE },
		{ "grey alpha", picture(3, 2, Image::FORMAT_GRAYSCALE_ALPHA, 1), 4, Image::FORMAT_GRAYSCALE_ALPHA },
		{ "rgb", picture(3, 2, Image::FORMAT_RGB, 1), 2, Image::FORMAT_RGB },
		{ "rgba", picture(3, 2, Image::FORMAT_RGBA, 1), 6, Image::FORMAT_RGBA },
		{ "intensity 254 and up", opaque, 2, Image::FORMAT_RGB },
		{ "intensity with lower", lower, 6, Image::FORMAT_RGBA },
		{ "indexed", picture(3, 2, Image::FORMAT_INDEXED, 1), 2, Image::FORMAT_RGB },
		{ "indexed alpha", picture(3, 2, Image::FORMAT_INDEXED_ALPHA, 1), 6, Image::FORMAT_RGBA },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		DVector<uint8_t> blob = _lossless_pack_png(row.image);
		EXPECT_EQ(colour_type(blob), row.colour_type);
		Image back = _lossless_unpack_png(blob);
		EXPECT_EQ(back.get_format(), row.unpacked);
		// The expected pixels come from Image's own conversion to the unpacked format, so the
		// check covers the contents as well as the format.
		EXPECT_TRUE(same(back, row.image.converted(row.unpacked)));
	}
}

TEST_F(ImageLoaderPNGTest, LosslessRefusals) {
	{
		ReportCapture capture;
		// A YUV format comes after FORMAT_INDEXED_ALPHA in the enum, and the packer refuses
		// everything past that one with an empty blob.
		EXPECT_EQ(_lossless_pack_png(picture(4, 4, Image::FORMAT_YUV_444, 2)).size(), 0);
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' img.get_format() > Image::FORMAT_INDEXED_ALPHA ' is true. returned: DVector<uint8_t>()" }));
	}
	const char *prefix_report = "Condition ' r[0]!='P' || r[1]!='N' || r[2]!='G' || r[3]!=' ' ' is true. returned: Image()";
	// Blobs shorter than the tag must get the same report as a wrong tag. "PNGX" has a payload
	// behind it, so there the fourth byte alone is at fault.
	for (const std::string &blob : { std::string(), std::string("P"), std::string("PNG"), std::string("PNGX") + std::string(40, 'a'), std::string("JPEG") }) {
		SCOPED_TRACE(blob.size());
		ReportCapture capture;
		EXPECT_TRUE(_lossless_unpack_png(dvector_of(blob)).empty());
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ prefix_report }));
		EXPECT_EQ(capture.last().function, "_lossless_unpack_png");
	}
	ReportCapture capture;
	EXPECT_TRUE(_lossless_unpack_png(dvector_of("PNG ")).empty()); // the tag and nothing to decode
	EXPECT_TRUE(has_report(capture, "_load_image", "PNG Corrupted"));
	// With the tag accepted, the refusal comes from the decoder and the last report from the
	// memory hook, not from the unpacker's own check.
	EXPECT_EQ(capture.last().function, "_load_mem_png");
}

TEST_F(ImageLoaderPNGTest, PngfixAcceptsTheStreamOfABlob) {
	const Image::Format formats[] = { Image::FORMAT_GRAYSCALE, Image::FORMAT_GRAYSCALE_ALPHA, Image::FORMAT_RGB, Image::FORMAT_RGBA };
	for (Image::Format format : formats) {
		SCOPED_TRACE(format);
		DVector<uint8_t> blob = _lossless_pack_png(picture(37, 19, format, 11));
		DVector<uint8_t>::Read r = blob.read();
		// The tag is left off because pngfix expects a plain PNG file, which begins with the
		// signature.
		folder->write("payload.png", std::string((const char *)r.ptr() + 4, blob.size() - 4));
		const PeerResult fix = run_peer({ "pngfix", "--quiet", folder->at("payload.png") });
		// pngfix's output is added to the message, since the exit code alone does not tell what it
		// objected to.
		EXPECT_EQ(fix.exit_code, 0) << fix.out << fix.err;
	}
}
