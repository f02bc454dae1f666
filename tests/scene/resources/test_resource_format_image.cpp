// Pictures loaded as textures through ResourceLoader: the flags a table of
// ".flags" side files and settings gives, the failures that stay at
// ERR_CANT_OPEN, the names and types the loader answers, and cube lists of
// six, five and blank lines and of a missing picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "core/io/image_loader.h"
#include "core/io/resource_loader.h"
#include "core/print_string.h"
#include "drivers/png/image_loader_png.h"
#include "scene/io/resource_format_image.h"
#include "scene/register_scene_types.h"
#include "scene/resources/texture.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/png_decoder_once.h"
#include "tests/scene/resources/texture_calls.h"
#include "tests/support/png_fixtures.h"
#include "tests/support/report_capture.h"

namespace {

// Gives each test its own project folder on disk, with settings that point at it, while the PNG
// fixtures are made once and shared by the whole suite.
class ImageResourceLoaderTest : public testing::Test {
protected:
	// A pointer, since it lives from SetUpTestSuite to TearDownTestSuite rather than with one
	// test. Tests only read from it.
	static TempFolder *fixtures;
	TempFolder project{ "image-project" };
	// Made in SetUp and deleted in TearDown, so it is gone before the project folder it was given
	// is destroyed.
	TestGlobals *globals = nullptr;

	static void SetUpTestSuite() {
		fixtures = new TempFolder("png-fixtures");
		ASSERT_TRUE(make_png_fixtures(fixtures->path));
	}
	static void TearDownTestSuite() {
		delete fixtures;
		fixtures = nullptr;
	}
	void SetUp() override {
		png_decoder_once();
		register_scene_types();
		globals = new TestGlobals(project.str());
		scene_servers()->clear_calls();
	}
	void TearDown() override {
		delete globals;
		scene_servers()->clear_calls();
	}

	// Copies a fixture's bytes into the project under a name of the test's choosing. The tests
	// make a subfolder before they put pictures in it.
	void picture(const std::string &p_rel, const char *p_fixture = "rgb.png") { project.write(p_rel, fixtures->read(p_fixture)); }
	// The true asks for a load past the resource cache: the flags table loads one path again and
	// again and expects each row's own flags.
	RES load(const String &p_path, Error *r_error) { return ResourceLoader::load(p_path, "", true, r_error); }
};

TempFolder *ImageResourceLoaderTest::fixtures = nullptr;

} // namespace

TEST_F(ImageResourceLoaderTest, FlagsFromSideFilesAndSettings) {
	picture("p.png");
	struct Row {
		const char *what;
		const char *side_file; // null: none
		bool filter, gen_mipmaps, repeat; // the settings
		// The sum of filter 4, gen_mipmaps 1, repeat 2, anisotropic 8, tolinear 16 and
		// mirroredrepeat 32. The default settings give 4 + 1 = 5; with tolinear and repeat from a
		// side file that becomes 5 + 16 + 2 = 23.
		uint32_t flags;
	} rows[] = {
		{ "no side file, defaults", nullptr, true, true, false, 5 },
		{ "no side file, repeat on", nullptr, true, true, true, 7 },
		{ "no side file, all settings off", nullptr, false, false, false, 0 },
		{ "filter off with blanks and capitals", " filter = FALSE \n", true, true, false, 1 },
		{ "yes is not true", "repeat=yes\n", true, true, false, 5 },
		{ "1 is true", "anisotropic=1\n", true, true, false, 13 },
		{ "a line without =", "mirroredrepeat\n", true, true, false, 5 },
		{ "the last line of a key wins", "filter=false\nfilter=true\n", true, true, false, 5 },
		{ "keys are case-sensitive", "Filter=false\nREPEAT=true\n", true, true, false, 5 },
		{ "carriage returns dropped", "tolinear=true\r\nrepeat=true\r\n", true, true, false, 23 },
		{ "the file wins over the settings", "gen_mipmaps=true\nfilter=false\n", false, false, true, 3 },
		{ "every key, no final line feed", "filter=true\ngen_mipmaps=true\nrepeat=true\nanisotropic=true\ntolinear=true\nmirroredrepeat=true", false, false, false, 63 },
		{ "unknown keys and an empty value", "shiny=true\nrepeat=\n=true\n", true, true, true, 5 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// The rows share one picture, so a row without a side file must remove what an earlier row
		// or run left there. Removing a file that is not there does no harm.
		if (row.side_file)
			project.write("p.png.flags", row.side_file);
		else
			::remove(project.at("p.png.flags").c_str());
		// All three are set for every row, so that none inherits a setting from the row before.
		Globals::get_singleton()->set("image_loader/filter", row.filter);
		Globals::get_singleton()->set("image_loader/gen_mipmaps", row.gen_mipmaps);
		Globals::get_singleton()->set("image_loader/repeat", row.repeat);
		// Starts as an error that no row expects, so OK can only come from the loader having
		// written it.
		Error err = ERR_BUG;
		Ref<ImageTexture> texture = load("res://p.png", &err);
		ASSERT_TRUE(texture.is_valid());
		EXPECT_EQ(err, OK);
		EXPECT_EQ(texture->get_flags(), row.flags);
	}
}

TEST_F(ImageResourceLoaderTest, LoadsPicturesAsImageTextures) {
	project.make_dir("icons");
	picture("icons/ship.png", "rgba.png");
	Globals::get_singleton()->set("debug/max_texture_size", 8); // kept, never applied
	TextureCalls calls;
	Error err = ERR_BUG;
	Ref<ImageTexture> texture = load("res://icons/ship.png", &err);
	ASSERT_TRUE(texture.is_valid());
	EXPECT_EQ(err, OK);
	EXPECT_EQ(texture->get_size(), Size2(23, 11));
	EXPECT_EQ(texture->get_format(), Image::FORMAT_RGBA);
	EXPECT_EQ(texture->get_name(), "ship.png");
	// The name has to be in place before the calls are taken, for the expected lines call the
	// texture T.
	calls.names[texture->get_rid()] = "T";
	std::vector<std::string> made = calls.take();
	// Guards the step back from the end below. Only the last two calls are compared; what comes
	// before them is left open.
	ASSERT_GE(made.size(), 3u);
	// The allocation carries the size, the format 4 that the image shows too, and the flags 5 of
	// the default settings.
	EXPECT_EQ(std::vector<std::string>(made.end() - 2, made.end()), (std::vector<std::string>{ "texture_allocate: T 23 11 4 5", "texture_set_data: T img23x11/4 0" }));

	// Every failure keeps ERR_CANT_OPEN and gives nothing.
	project.write("broken.png", "not a picture");
	project.write("flagged.png.flags", "filter=false\n"); // a side file without its picture
	for (const char *path : { "res://missing.png", "res://broken.png", "res://flagged.png" }) {
		SCOPED_TRACE(path);
		ReportCapture capture;
		// Set back for each path, or the ERR_CANT_OPEN of the path before would satisfy the check.
		err = ERR_BUG;
		EXPECT_TRUE(load(path, &err).is_null());
		EXPECT_EQ(err, ERR_CANT_OPEN);
		// Other reports may come with a failure, so the expected one is looked for among all of
		// them.
		bool reported = false;
		for (const Report &r : capture.reports)
			reported |= r.error == "Condition ' err ' is true. returned: RES()" && r.file == "scene/io/resource_format_image.cpp";
		EXPECT_TRUE(reported);
	}
}

TEST_F(ImageResourceLoaderTest, TypesAndExtensions) {
	ResourceFormatLoaderImage loader;
	List<String> from_decoders;
	ImageLoader::get_recognized_extensions(&from_decoders);
	from_decoders.push_back("cube");
	List<String> extensions;
	loader.get_recognized_extensions(&extensions);
	// The loop below ends on A alone, so lists of unequal length would lead it past the end of B.
	ASSERT_EQ(extensions.size(), from_decoders.size());
	for (const List<String>::Element *A = extensions.front(), *B = from_decoders.front(); A; A = A->next(), B = B->next())
		EXPECT_EQ(A->get(), B->get());
	EXPECT_EQ(extensions.front()->get(), "png");

	struct Row {
		const char *path, *type;
	} rows[] = {
		{ "res://a.png", "ImageTexture" },
		{ "res://a.PNG", "ImageTexture" },
		{ "res://sky.cube", "CubeMap" },
		{ "res://sky.CUBE", "CubeMap" }, // but loaded as a picture (below)
		{ "res://a.txt", "" },
		{ "res://png", "" },
	};
	for (const Row &row : rows)
		EXPECT_EQ(loader.get_resource_type(row.path), row.type) << row.path;
	// Textures and the classes derived from them are handled; their base Resource is not.
	for (const char *type : { "Texture", "ImageTexture", "AtlasTexture", "LargeTexture", "CubeMap" })
		EXPECT_TRUE(loader.handles_type(type)) << type;
	for (const char *type : { "Resource", "Image", "Theme", "NoSuchClass" })
		EXPECT_FALSE(loader.handles_type(type)) << type;
}

TEST_F(ImageResourceLoaderTest, CubeLists) {
	project.make_dir("sky");
	const char *sides[] = { "left.png", "right.png", "bottom.png", "top.png", "front.png", "back.png" };
	for (const char *side : sides)
		picture(std::string("sky/") + side, "rgb.png");
	project.write("sky/left.png.flags", "repeat=false\nfilter=false\n"); // not read for cube sides
	Globals::get_singleton()->set("image_loader/repeat", true);

	TextureCalls calls;
	// Blanks around a name and the carriage return are dropped, names are taken from the list's
	// own folder, and a seventh line is ignored.
	project.write("sky/sky.cube", "  left.png \nright.png\r\nbottom.png\ntop.png\nfront.png\nback.png\nignored line\n");
	Error err = ERR_BUG;
	Ref<CubeMap> cube = load("res://sky/sky.cube", &err);
	ASSERT_TRUE(cube.is_valid());
	EXPECT_EQ(err, OK);
	EXPECT_EQ(cube->get_name(), "sky.cube");
	// Filter 4 and mipmaps 1 by default, plus repeat 2 from the setting above. The side file of
	// left.png would have taken filter and repeat away.
	EXPECT_EQ(cube->get_flags(), 7u);
	EXPECT_EQ(cube->get_width(), 19);
	calls.names[cube->get_rid()] = "K";
	std::vector<std::string> made = calls.take();
	// One call that is not looked at, one allocation, then one call for each of the six sides.
	ASSERT_EQ(made.size(), 8u);
	// 2055 is the cube's flags, 7, plus 2048.
	EXPECT_EQ(made[1], "texture_allocate: K 19 8 3 2055");
	// Sides are numbered in the order of the list, from left as 0 to back as 5. They all hold the
	// same picture, so only the number differs.
	for (int side = 0; side < 6; side++)
		EXPECT_EQ(made[2 + side], "texture_set_data: K img19x8/3 " + std::to_string(side));

	// A blank line takes a side's place, so that list fails though six good names are in it. The
	// list in capitals fails because its text is read as a picture.
	struct Row {
		const char *what, *path, *text;
	} rows[] = {
		{ "five lines", "res://sky/five.cube", "left.png\nright.png\nbottom.png\ntop.png\nfront.png\n" },
		{ "a blank line among them", "res://sky/blank.cube", "left.png\nright.png\n\nbottom.png\ntop.png\nfront.png\nback.png\n" },
		{ "a missing picture", "res://sky/missing.cube", "left.png\nright.png\nbottom.png\ntop.png\nfront.png\nnowhere.png\n" },
		{ "no list at all", "res://sky/none.cube", nullptr },
		{ "the extension in capitals", "res://sky/caps.CUBE", "left.png\nright.png\nbottom.png\ntop.png\nfront.png\nback.png\n" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		if (row.text)
			project.write(String(row.path).substr(6, 100).utf8().get_data(), row.text);
		ReportCapture capture;
		err = ERR_BUG;
		EXPECT_TRUE(ResourceLoader::load(row.path, "", true, &err).is_null());
		EXPECT_EQ(err, ERR_CANT_OPEN);
		EXPECT_FALSE(capture.empty());
	}
}

TEST_F(ImageResourceLoaderTest, MaxTextureSizeIsKeptButNeverApplied) {
	Globals::get_singleton()->set("debug/max_texture_size", 4);
	ResourceFormatLoaderImage loader; // reads the debug settings once, here
	// Constructing the loader is enough to define this setting as a boolean.
	EXPECT_EQ(Globals::get_singleton()->get("debug/max_texture_size_alert").get_type(), Variant::BOOL);
	picture("big.png", "rgba.png");
	Error err = ERR_BUG;
	// Asked directly, since only this instance is known to have been constructed after the limit
	// was set.
	Ref<ImageTexture> texture = loader.load("res://big.png", "", &err);
	ASSERT_TRUE(texture.is_valid());
	EXPECT_EQ(texture->get_size(), Size2(23, 11));
	EXPECT_EQ(texture->get_flags(), 5u);
}

TEST_F(ImageResourceLoaderTest, LoadTimesPrintedWhenAsked) {
	// Collects printed lines for as long as it lives. The handler keeps a pointer to this object,
	// so it must not be copied or moved, and it is taken off the list before the object goes.
	struct PrintCapture {
		PrintHandlerList handler;
		std::vector<std::string> lines;
		// A plain function pointer is wanted, so the object comes back through the user data.
		static void _print(void *p_self, const String &p_string) { static_cast<PrintCapture *>(p_self)->lines.push_back(p_string.utf8().get_data()); }
		PrintCapture() {
			handler.printfunc = _print;
			handler.userdata = this;
			add_print_handler(&handler);
		}
		~PrintCapture() { remove_print_handler(&handler); }
	};
	Globals::get_singleton()->set("debug/image_load_times", true);
	ResourceFormatLoaderImage loader; // reads the switch once, here
	project.make_dir("sky");
	picture("wide.png");
	for (const char *side : { "l", "r", "b", "t", "f", "k" })
		picture(std::string("sky/") + side + ".png");
	project.write("sky/s.cube", "l.png\nr.png\nb.png\nt.png\nf.png\nk.png\n");

	PrintCapture printed;
	Error err = ERR_BUG;
	EXPECT_TRUE(loader.load("res://wide.png", "", &err).is_valid());
	ASSERT_EQ(printed.lines.size(), 3u);
	EXPECT_EQ(printed.lines[0], "IMAGE: 19x8");
	// rfind from position 0 matches only at the start of the line; the time after the prefix
	// varies from run to run.
	EXPECT_EQ(printed.lines[1].rfind("  -load: ", 0), 0u);
	EXPECT_EQ(printed.lines[2].rfind("  -make texture: ", 0), 0u);
	// Emptied so that the last check sees the cube's load alone.
	printed.lines.clear();
	EXPECT_TRUE(loader.load("res://sky/s.cube", "", &err).is_valid());
	EXPECT_TRUE(printed.lines.empty()); // cube lists print nothing
}
