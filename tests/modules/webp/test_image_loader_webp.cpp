// The WebP loader against dwebp's decode of the same files (lossy, lossless,
// each with and without alpha), the lines it prints, the refusals with the
// target kept, a header larger than Image allows refused before any buffer,
// and the lossy blob: pack then unpack, the payload through dwebp, the
// quality clamp, and every refusal of the unpacker.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/image_loader.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "fuzz/support/memory_file.h"
#include "modules/webp/image_loader_webp.h"
#include "modules/webp/register_types.h"
#include "tests/core/io/pixel_budget_fixture.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/peer_process.h"
#include "tests/support/print_capture.h"
#include "tests/support/props_resource.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// Needs a type name of its own: the resource test registers it with ObjectTypeDB before a saved
// file naming it is loaded back.
class LossyProps : public PropsResource {
	OBJ_TYPE(LossyProps, PropsResource);
};

// Copies byte for byte, zeros included. An empty string gives an empty vector, which the refusal
// table uses as its first blob.
DVector<uint8_t> dvector_of(const std::string &p_bytes) {
	DVector<uint8_t> out;
	out.resize((int)p_bytes.size());
	DVector<uint8_t>::Write w = out.write();
	for (size_t i = 0; i < p_bytes.size(); i++)
		w[i] = (uint8_t)p_bytes[i];
	return out;
}

// The length is passed explicitly because WebP data holds zero bytes; building from the pointer
// alone would stop at the first one.
std::string string_of(const DVector<uint8_t> &p_bytes) {
	DVector<uint8_t>::Read r = p_bytes.read();
	return std::string((const char *)r.ptr(), p_bytes.size());
}

// Builds a repeatable test image: the first construction lets Image work out the byte count for
// the format and mipmaps, then every byte is overwritten and the image created again from them.
// Byte 100 is 700 ^ 12 = 688, stored as 176. Equal arguments give equal images, and in RGBA the
// alpha bytes vary too (byte 3 is 21), so such a picture is not opaque.
Image picture(int p_width, int p_height, Image::Format p_format, bool p_mipmaps = false) {
	Image image(p_width, p_height, p_mipmaps, p_format);
	DVector<uint8_t> data = image.get_data();
	{
		// The inner block ends the write access before the data is handed to create.
		DVector<uint8_t>::Write w = data.write();
		for (int i = 0; i < data.size(); i++)
			w[i] = (uint8_t)((i * 7) ^ (i >> 3));
	}
	image.create(p_width, p_height, image.get_mipmaps(), p_format, data);
	return image;
}

// The same pattern with full alpha, for the case where an RGBA source has no transparency to keep.
Image opaque_rgba(int p_width, int p_height) {
	Image image = picture(p_width, p_height, Image::FORMAT_RGBA);
	DVector<uint8_t> data = image.get_data();
	{
		DVector<uint8_t>::Write w = data.write();
		// Alpha is the fourth byte of each pixel: 3, 7, 11 and so on.
		for (int i = 3; i < data.size(); i += 4)
			w[i] = 255;
	}
	image.create(p_width, p_height, 0, Image::FORMAT_RGBA, data);
	return image;
}

/* A RIFF file of one extended header chunk naming the canvas size only. */
std::string extended_header(int p_width, int p_height) {
	// Lowest byte first. The canvas sides are stored minus one, so a width of 20000 is written as
	// 19999 (0x4E1F), bytes 1F 4E 00.
	auto le24 = [](int v) { return std::string{ (char)(v & 255), (char)((v >> 8) & 255), (char)((v >> 16) & 255) }; };
	// The explicit lengths keep the zero bytes inside the literals. The chunk's declared payload
	// of 10 is four bytes of flags and reserved space plus two sides of three bytes.
	std::string chunk = std::string("VP8X") + std::string("\x0a\0\0\0", 4) + std::string("\x10\0\0\0", 4) + le24(p_width - 1) + le24(p_height - 1);
	// The chunk is 4 + 4 + 10 = 18 bytes and "WEBP" adds 4, so the RIFF size is 22. It fits in the
	// low byte; a longer chunk could need the others.
	std::string size = { (char)(chunk.size() + 4), 0, 0, 0 };
	return "RIFF" + size + "WEBP" + chunk;
}

// The fixture files are made once for the suite and shared, while each test gets its own loader.
// Files a test writes stay in the folder for the tests after it, so new names must not clash with
// the generated ones.
class ImageLoaderWEBPTest : public testing::Test {
protected:
	static TempFolder *folder;
	ImageLoaderWEBP loader; // installs the hooks

	static void SetUpTestSuite() {
		folder = new TempFolder("webp-fixtures");
		ASSERT_TRUE(run_fixture_script("modules/webp/make_webp_fixtures.py", { folder->path }));
	}
	static void TearDownTestSuite() {
		delete folder;
		folder = nullptr;
	}

	// Opens a fixture and hands it straight to the loader, without the ImageLoader registry. The
	// file stays owned here and is deleted after the call. A fixture that cannot be opened returns
	// ERR_CANT_OPEN, which no test expects, so it cannot pass for a refusal.
	Error load_file(const std::string &p_name, Image *r_image) {
		FileAccess *f = FileAccess::open(folder->str(p_name), FileAccess::READ);
		EXPECT_NE(f, nullptr);
		if (!f)
			return ERR_CANT_OPEN;
		Error err = loader.load_image(r_image, f);
		memdelete(f);
		return err;
	}
	// Past its four-byte tag a lossy blob is a complete WebP file, so the rest is written out for
	// dwebp. The blob must hold at least four bytes, or substr throws; the caller asserts that
	// first. Just the exit status counts, not the decoded pixels.
	bool dwebp_accepts(const DVector<uint8_t> &p_blob) {
		folder->write("payload.webp", string_of(p_blob).substr(4));
		return run_peer({ "dwebp", "-quiet", folder->at("payload.webp"), "-pam", "-o", folder->at("payload.pam") }).ok();
	}
};

TempFolder *ImageLoaderWEBPTest::folder = nullptr;

} // namespace

TEST_F(ImageLoaderWEBPTest, DecodesExactlyAsDwebpAndPrintsTheFeatures) {
	struct Row {
		const char *name;
		const char *alpha_line;
	} rows[] = {
		{ "lossy", "alpha: 0" },
		{ "lossless", "alpha: 0" },
		{ "lossy_alpha", "alpha: 1" },
		{ "lossless_alpha", "alpha: 1" },
		{ "one_pixel", "alpha: 0" },
		{ "flat_64", "alpha: 0" }, // a 1 x 1 file's bytes under a 64 x 64 header
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		ExpectedPicture expected;
		ASSERT_TRUE(parse_expected_picture(folder->read(std::string(row.name) + ".expect"), &expected));
		Image image;
		// Must exist before the load, since it collects what is printed while it lives.
		PrintCapture printed;
		ASSERT_EQ(load_file(std::string(row.name) + ".webp", &image), OK);
		EXPECT_EQ(printed.lines, (std::vector<std::string>{ "width: " + std::to_string(expected.width), "height: " + std::to_string(expected.height), row.alpha_line }));
		EXPECT_EQ(image.get_format(), expected.format);
		EXPECT_EQ(image.get_width(), expected.width);
		EXPECT_EQ(image.get_height(), expected.height);
		EXPECT_EQ(image.get_mipmaps(), 0);
		// Compared inside EXPECT_TRUE, so a mismatch reports a plain false instead of dumping the
		// pixel bytes.
		EXPECT_TRUE(image_bytes(image) == expected.pixels);
	}
}

TEST_F(ImageLoaderWEBPTest, ThePixelBudgetHoldsForPicturesFromOutsideTheProjectOnly) {
	// This registers the address of the fixture's own loader, so it has to be removed before the
	// test ends. Keep fatal ASSERT_ checks out of this body: they return early and would leave the
	// registry pointing at a destroyed object.
	ImageLoader::add_image_format_loader(&loader);
	PixelBudgetFiles files;
	files.add("flat.webp", folder->read("flat_64.webp"));
	files.add("huge.webp", folder->read("flat_16383.webp")); // 38 bytes, 1 GB decoded
	const std::string errdec = "Condition ' errdec ' is true. returned: ERR_FILE_CORRUPT";
	struct Row {
		const char *what;
		int64_t budget; // -1: the setting left unset
		bool outside_loads;
	} rows[] = {
		{ "the default budget", -1, true },
		{ "a budget of exactly the picture", 64 * 64, true },
		{ "a budget one pixel short", 64 * 64 - 1, false },
	};
	PrintCapture printed; // the loader prints each header
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// A budget set by one row stays in force for the next, so the row that leaves the setting
		// unset has to come first.
		if (row.budget >= 0)
			files.set_budget(row.budget);
		// The project copy must load in every row, even under the budget of 4095 that is too small
		// for its 4096 pixels.
		PixelBudgetFiles::Outcome project = files.load(files.project_path("flat.webp"));
		EXPECT_EQ(project.err, OK);
		EXPECT_EQ(project.width, 64);
		for (const std::string &path : { files.user_path("flat.webp"), files.absolute_path("flat.webp") }) {
			SCOPED_TRACE(path);
			PixelBudgetFiles::Outcome outside = files.load(path);
			// The limit is inclusive: 4096 pixels pass a budget of 4096 and fail one of 4095.
			EXPECT_EQ(outside.err, row.outside_loads ? OK : ERR_FILE_CORRUPT);
			EXPECT_EQ(outside.width, row.outside_loads ? 64 : 0);
			if (!row.outside_loads) {
				// Two reports in this order: the budget's own, then the decoder's failure that
				// follows from it. The literal 64 * 64 - 1 works because the last row is the one
				// that refuses.
				EXPECT_EQ(outside.reports, (std::vector<std::string>{ pixel_budget_report(64, 64, 64 * 64 - 1), errdec }));
			}
		}
	}
	// The 16383 x 16383 picture from outside, under the default budget:
	// refused before its 1 GB are sized.
	Globals::get_singleton()->clear(PixelBudgetFiles::SETTING);
	// 16383 x 16383 is 268402689 pixels, about sixteen times the default of 16777216.
	PixelBudgetFiles::Outcome outside = files.load(files.user_path("huge.webp"));
	EXPECT_EQ(outside.err, ERR_FILE_CORRUPT);
	EXPECT_EQ(outside.reports, (std::vector<std::string>{ pixel_budget_report(16383, 16383, 16777216), errdec }));
	ImageLoader::remove_image_format_loader(&loader);
}

TEST_F(ImageLoaderWEBPTest, RefusalsAreCorruptAndKeepTheTarget) {
	// Both canvases are small in area (20000 x 8 is 160000 pixels); it is one side that is out of
	// range.
	folder->write("bad_wide.webp", extended_header(20000, 8));
	folder->write("bad_tall.webp", extended_header(8, 16385));
	struct Row {
		const char *name;
		const char *report;
	} rows[] = {
		{ "bad_truncated_lossy.webp", "Condition ' errdec ' is true. returned: ERR_FILE_CORRUPT" },
		{ "bad_truncated_lossless.webp", "Condition ' errdec ' is true. returned: ERR_FILE_CORRUPT" },
		{ "bad_truncated_header.webp", "Method/Function Failed, returning: ERR_FILE_CORRUPT" },
		{ "bad_png.webp", "Method/Function Failed, returning: ERR_FILE_CORRUPT" },
		{ "bad_empty.webp", "Method/Function Failed, returning: ERR_FILE_CORRUPT" },
		{ "bad_wide.webp", "Condition ' !pixel_array_size(features) ' is true. returned: ERR_FILE_CORRUPT" },
		{ "bad_tall.webp", "Condition ' !pixel_array_size(features) ' is true. returned: ERR_FILE_CORRUPT" },
	};
	Image kept = picture(3, 2, Image::FORMAT_RGB);
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		// The target starts as a copy of a real picture, so a refusal that cleared or partly
		// filled it would show in the comparison.
		Image target = kept;
		ReportCapture capture;
		PrintCapture printed;
		EXPECT_EQ(load_file(row.name, &target), ERR_FILE_CORRUPT);
		EXPECT_TRUE(target == kept);
		EXPECT_EQ(capture.texts(), std::vector<std::string>{ row.report });
	}
}

/* A file whose length is not what it holds: it ends early (cut while it was
 * read), or says more than a 32-bit count can. */
class LengthFile : public MemoryFile {
	uint64_t length;

public:
	// The reported length alone is replaced; reads still come from the real bytes, which is how
	// the two come to disagree.
	LengthFile(const std::string &p_bytes, uint64_t p_length)
	    : MemoryFile((const uint8_t *)p_bytes.data(), p_bytes.size()), length(p_length) {}
	uint64_t get_len() const override { return length; }
};

// Ten bytes too many are noticed when the read runs into the end. A length of 2147483648, one past
// the largest signed 32-bit value, is refused by the size check itself.
TEST_F(ImageLoaderWEBPTest, FilesShorterOrLongerThanTheirLength) {
	std::string bytes = folder->read("lossy.webp");
	Image kept = picture(3, 2, Image::FORMAT_RGB);
	struct Row {
		uint64_t length;
		Error error;
		const char *report;
	} rows[] = {
		{ bytes.size() + 10, ERR_FILE_EOF, "Condition ' f->eof_reached() ' is true. returned: ERR_FILE_EOF" },
		{ (uint64_t)1 << 31, ERR_FILE_CORRUPT, "Condition ' len > MAX_SOURCE_SIZE ' is true. returned: ERR_FILE_CORRUPT" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.length);
		LengthFile file(bytes, row.length);
		Image target = kept;
		ReportCapture capture;
		PrintCapture printed;
		EXPECT_EQ(loader.load_image(&target, &file), row.error);
		EXPECT_EQ(capture.texts(), std::vector<std::string>{ row.report });
		// Both refusals come before the header is examined, so no width, height or alpha line
		// appears.
		EXPECT_TRUE(printed.lines.empty());
		EXPECT_TRUE(target == kept);
	}
}

TEST_F(ImageLoaderWEBPTest, LossyPackThenUnpackKeepsSizeAndFormat) {
	struct Row {
		const char *what;
		Image image;
		// The format coming back follows whether the picture has transparency, not the source
		// format: opaque RGBA and grey return as RGB, indexed with alpha as RGBA.
		Image::Format unpacked;
	} rows[] = {
		{ "RGB", picture(37, 21, Image::FORMAT_RGB), Image::FORMAT_RGB },
		{ "opaque RGBA", opaque_rgba(9, 9), Image::FORMAT_RGB },
		{ "RGBA with alpha", picture(16, 8, Image::FORMAT_RGBA), Image::FORMAT_RGBA },
		{ "grey", picture(10, 6, Image::FORMAT_GRAYSCALE), Image::FORMAT_RGB },
		{ "indexed with alpha", picture(8, 8, Image::FORMAT_INDEXED_ALPHA), Image::FORMAT_RGBA },
		{ "mipmapped: the base level", picture(16, 16, Image::FORMAT_RGB, true), Image::FORMAT_RGB },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		DVector<uint8_t> blob = _webp_lossy_pack(row.image, 0.7f);
		// Fatal, because the checks below cut the blob at its fourth byte and need a payload after
		// it.
		ASSERT_GT(blob.size(), 4);
		EXPECT_EQ(string_of(blob).substr(0, 4), "WEBP");
		EXPECT_TRUE(dwebp_accepts(blob));
		PrintCapture printed;
		Image back = _webp_lossy_unpack(blob);
		EXPECT_TRUE(printed.lines.empty()); // nothing printed on this path
		// Size and format are compared but not pixels, which lossy coding changes.
		EXPECT_EQ(back.get_width(), row.image.get_width());
		EXPECT_EQ(back.get_height(), row.image.get_height());
		EXPECT_EQ(back.get_format(), row.unpacked);
		EXPECT_EQ(back.get_mipmaps(), 0);
	}
}

TEST_F(ImageLoaderWEBPTest, QualityIsClampedToTheEncoderRange) {
	Image image = picture(24, 24, Image::FORMAT_RGB);
	EXPECT_EQ(string_of(_webp_lossy_pack(image, 1.5f)), string_of(_webp_lossy_pack(image, 1.0f)));
	EXPECT_EQ(string_of(_webp_lossy_pack(image, -0.2f)), string_of(_webp_lossy_pack(image, 0.0f)));
	// Shows that quality reaches the encoder; if it were ignored, the two equalities above would
	// hold anyway.
	EXPECT_NE(string_of(_webp_lossy_pack(image, 0.0f)), string_of(_webp_lossy_pack(image, 1.0f)));
}

// Each row trips one check and gives exactly one report. The size condition counts the bytes after
// the tag, so "WEBP" alone leaves 0 and is refused just as the empty blob is.
TEST_F(ImageLoaderWEBPTest, UnpackAndPackRefusals) {
	std::string file = folder->read("lossy.webp");
	struct Row {
		const char *what;
		std::string blob;
		const char *report;
	} rows[] = {
		{ "empty", "", "Condition ' size<=0 ' is true. returned: Image()" },
		{ "the tag alone", "WEBP", "Condition ' size<=0 ' is true. returned: Image()" },
		{ "a lossless blob", "PNG " + file, "Condition ' r[0]!='W' || r[1]!='E' || r[2]!='B' || r[3]!='P' ' is true. returned: Image()" },
		{ "a lower-case tag", "webp" + file, "Condition ' r[0]!='W' || r[1]!='E' || r[2]!='B' || r[3]!='P' ' is true. returned: Image()" },
		{ "not WebP after the tag", "WEBPnothing of the kind", "Method/Function Failed, returning: Image()" },
		{ "a truncated payload", "WEBP" + file.substr(0, file.size() / 2), "Condition ' errdec ' is true. returned: Image()" },
		{ "a canvas too wide", "WEBP" + extended_header(20000, 8), "Condition ' !pixel_array_size(features) ' is true. returned: Image()" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		ReportCapture capture;
		EXPECT_TRUE(_webp_lossy_unpack(dvector_of(row.blob)).empty());
		EXPECT_EQ(capture.texts(), std::vector<std::string>{ row.report });
	}
	ReportCapture capture;
	// An empty image packs to no bytes at all, not to a bare tag.
	EXPECT_EQ(_webp_lossy_pack(Image(), 0.7f).size(), 0);
	EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Condition ' p_image.empty() ' is true. returned: DVector<uint8_t>()" });
}

TEST_F(ImageLoaderWEBPTest, RegistrationInstallsTheHooksAndTheExtension) {
	// The fixture's loader has already set both hooks. Clearing them first means the checks below
	// can pass only through the constructor of the second loader, which also puts them back for
	// later code.
	Image::lossy_packer = nullptr;
	Image::lossy_unpacker = nullptr;
	ImageLoaderWEBP another;
	EXPECT_EQ(Image::lossy_packer, &_webp_lossy_pack);
	EXPECT_EQ(Image::lossy_unpacker, &_webp_lossy_unpack);

	// Mixed case in the extension checks that the lookup by name ignores case.
	folder->write("copy.WebP", folder->read("lossless_alpha.webp"));
	Image image;
	// Holds only while no earlier test leaves a WebP loader registered.
	EXPECT_FALSE(ImageLoader::recognize("webp"));
	register_webp_types();
	{
		PrintCapture printed;
		EXPECT_EQ(ImageLoader::load_image(folder->str("copy.WebP"), &image), OK);
	}
	EXPECT_EQ(image.get_format(), Image::FORMAT_RGBA);
	{
		ReportCapture capture;
		EXPECT_EQ(ImageLoader::load_image(folder->str("bad_png.webp"), &image), ERR_FILE_CORRUPT); // never unrecognised
	}
	unregister_webp_types();
	EXPECT_FALSE(ImageLoader::recognize("webp"));
}

TEST_F(ImageLoaderWEBPTest, BinaryResourcesStoreLossyImagesAsWebPBlobs) {
	// Registered before the save and load, as the loaded resource has to become a LossyProps
	// again.
	ObjectTypeDB::register_type<LossyProps>();
	TempFolder project("webp-project");
	TestGlobals globals(project.str());
	Ref<LossyProps> res = memnew(LossyProps);
	res->put("picture", picture(33, 17, Image::FORMAT_RGB), PROPERTY_USAGE_DEFAULT, PROPERTY_HINT_IMAGE_COMPRESS_LOSSY);
	res->put("alpha", picture(8, 8, Image::FORMAT_RGBA), PROPERTY_USAGE_DEFAULT, PROPERTY_HINT_IMAGE_COMPRESS_LOSSY);
	ASSERT_EQ(ResourceSaver::save("res://lossy.res", res), OK);

	std::string file = project.read("lossy.res");
	EXPECT_EQ(file.substr(0, 4), "RSRC");
	// The blob's tag is followed at once by the RIFF header of its payload. Two matches are
	// needed, one for each stored picture; the second search starts one byte on so as not to find
	// the first again.
	size_t first = file.find("WEBPRIFF");
	ASSERT_NE(first, std::string::npos);
	EXPECT_NE(file.find("WEBPRIFF", first + 1), std::string::npos);

	Ref<LossyProps> back = ResourceLoader::load("res://lossy.res", "", true);
	ASSERT_TRUE(back.is_valid());
	Image picture_back = back->value("picture");
	EXPECT_EQ(picture_back.get_width(), 33);
	EXPECT_EQ(picture_back.get_height(), 17);
	EXPECT_EQ(picture_back.get_format(), Image::FORMAT_RGB);
	Image alpha_back = back->value("alpha");
	EXPECT_EQ(alpha_back.get_width(), 8);
	EXPECT_EQ(alpha_back.get_format(), Image::FORMAT_RGBA);

	// Wider than lossy WebP holds: the packer refuses it, and the file keeps
	// the picture as it is.
	Ref<LossyProps> wide = memnew(LossyProps);
	// One pixel past 16383, the longest side lossy WebP can hold.
	Image line = picture(16384, 1, Image::FORMAT_RGB);
	wide->put("line", line, PROPERTY_USAGE_DEFAULT, PROPERTY_HINT_IMAGE_COMPRESS_LOSSY);
	{
		ReportCapture capture;
		ASSERT_EQ(ResourceSaver::save("res://wide.res", wide), OK);
	}
	Ref<LossyProps> wide_back = ResourceLoader::load("res://wide.res", "", true);
	ASSERT_TRUE(wide_back.is_valid());
	Image line_back = wide_back->value("line");
	EXPECT_EQ(line_back.get_width(), 16384);
	EXPECT_EQ(line_back.get_height(), 1);
	DVector<uint8_t> kept = line_back.get_data(), saved = line.get_data();
	// Fatal, so that memcmp cannot read past a shorter buffer.
	ASSERT_EQ(kept.size(), saved.size());
	// The bytes must match exactly, which a lossy round trip would not promise. The temporary Read
	// objects live until the end of the full expression, so both pointers hold during the
	// comparison.
	EXPECT_EQ(memcmp(kept.read().ptr(), saved.read().ptr(), kept.size()), 0);
}
