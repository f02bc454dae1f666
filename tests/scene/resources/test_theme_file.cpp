// ".theme" text files: one table of small files, a row per refusal reason and
// valid files using library references, "default" and each constructor, each
// checked for its error code and the items it filed; the shared default-theme
// objects; and the type-restricted loads of a theme from outside the project.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/register_scene_types.h"
#include "scene/resources/theme.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// Gives each test its own project folder, three saved resources and a known default theme, so the
// small theme texts can refer to files and default items by fixed names.
class ThemeFileTest : public testing::Test {
protected:
	TempFolder tmp;
	TestGlobals *globals = nullptr;
	Ref<Theme> saved_default;
	Ref<Font> default_font;

	void SetUp() override {
		register_scene_types();
		tmp.make_dir("project");
		tmp.make_dir("project/gui");
		globals = new TestGlobals(tmp.str("project"));
		// Read before the first ASSERT: TearDown runs even when SetUp stops early, and would
		// otherwise install an empty default theme.
		saved_default = Theme::get_default();

		// The resources the constructors load: a texture, a style box and a
		// resource of another kind.
		Ref<ImageTexture> tex = memnew(ImageTexture);
		tex->create_from_image(Image(4, 4, false, Image::FORMAT_RGBA));
		ASSERT_EQ(ResourceSaver::save("res://gui/btn.tres", tex), OK);
		Ref<StyleBoxFlat> box = memnew(StyleBoxFlat);
		// The value marks this box, so the sbox row can tell that its style box really came from
		// the saved file.
		box->set_border_size(7);
		ASSERT_EQ(ResourceSaver::save("res://gui/box.tres", box), OK);
		Ref<Theme> not_drawable = memnew(Theme);
		// A theme is neither a texture nor a style box, so a constructor that names this file has
		// to refuse it.
		ASSERT_EQ(ResourceSaver::save("res://gui/other.tres", not_drawable), OK);

		// The default theme these files read: a font, a style box and a colour
		// under one name, a colour, a constant.
		Ref<Theme> def = memnew(Theme);
		default_font = Ref<Font>(memnew(BitmapFont));
		def->set_font("font", "Label", default_font);
		// One name in two tables, so that a "default" line has to choose between the kinds.
		def->set_stylebox("both", "Button", box);
		def->set_color("both", "Button", Color(1, 0, 0));
		def->set_color("font_color", "Label", Color(0, 1, 0));
		def->set_constant("hseparation", "Button", 9);
		Theme::set_default(def);
	}
	void TearDown() override {
		Theme::set_default(saved_default);
		delete globals;
	}

	Ref<Theme> load(const std::string &p_text, Error *r_error, const char *p_path = "res://gui/main.theme") {
		std::string rel = std::string(p_path).substr(6);
		tmp.write("project/" + rel, p_text);
		return ResourceLoader::load(p_path, "", true, r_error);
	}
};

using Check = std::function<void(const Ref<Theme> &)>;

} // namespace

TEST_F(ThemeFileTest, FilesLoadOrFailByTheirLines) {
	struct Row {
		const char *name;
		std::string text;
		Error error;
		// Null where the error code says enough; the loop tests for that before calling it.
		Check check;
	};
	// Library names are resolved when the line using them is read, so a reference above its
	// definition fails. Spaces around the dot are accepted, but constructor arguments are not
	// trimmed: "icon( btn.tres )" fails where "icon(btn.tres)" loads.
	const Row rows[] = {
		{ "empty", "", OK, [](const Ref<Theme> &t) {
		     List<StringName> types;
		     t->get_type_list(&types);
		     EXPECT_EQ(types.size(), 0);
		 } },
		{ "comments and sections only", "; a note\n\n[library]\n  [theme]\r\n", OK, nullptr },
		{ "constant with comment", "Button.hseparation = 4 ; spacing\n", OK, [](const Ref<Theme> &t) { EXPECT_EQ(t->get_constant("hseparation", "Button"), 4); } },
		{ "six digits are an integer", "Button.x = 123456\n", OK, [](const Ref<Theme> &t) { EXPECT_EQ(t->get_constant("x", "Button"), 123456); } },
		{ "saturating integer", "Button.x = 123456789012345678901234567890\nButton.y = -99999999999\n", OK, [](const Ref<Theme> &t) {
		     // Values out of range stop at the 32-bit limits instead of wrapping round.
		     EXPECT_EQ(t->get_constant("x", "Button"), INT32_MAX);
		     EXPECT_EQ(t->get_constant("y", "Button"), INT32_MIN);
		 } },
		{ "colours", "Button.x = #123456\nButton.y = ff0000\nButton.z = #80ff0000\n", OK, [](const Ref<Theme> &t) {
		     // A leading "#" or hex letters make a colour, while the bare 123456 of the earlier
		     // row stays an integer. Eight digits put alpha first: 80ff0000 is red with alpha
		     // 128/255.
		     EXPECT_EQ(t->get_color("x", "Button"), Color(0x12 / 255.0f, 0x34 / 255.0f, 0x56 / 255.0f));
		     EXPECT_EQ(t->get_color("y", "Button"), Color(1, 0, 0));
		     EXPECT_EQ(t->get_color("z", "Button"), Color(1, 0, 0, 128 / 255.0f));
		 } },
		{ "spaces around the dot", "Button . x = 1\n", OK, [](const Ref<Theme> &t) { EXPECT_EQ(t->get_constant("x", "Button"), 1); } },
		{ "library references", "[library]\naccent = #ff3080c0\npanelbox = sboxf(2,#202020,#404040,#101010)\n[theme]\nButton.font_color = @accent\nPanel.panel = @panelbox\n", OK, [](const Ref<Theme> &t) {
		     EXPECT_EQ(t->get_color("font_color", "Button"), Color::html("#ff3080c0"));
		     Ref<StyleBoxFlat> box = t->get_stylebox("panel", "Panel");
		     ASSERT_TRUE(box.is_valid());
		     // The sboxf arguments come in the order border size, background, light colour, dark
		     // colour.
		     EXPECT_EQ(box->get_border_size(), 2);
		     EXPECT_EQ(box->get_bg_color(), Color::html("#202020"));
		     EXPECT_EQ(box->get_light_color(), Color::html("#404040"));
		     EXPECT_EQ(box->get_dark_color(), Color::html("#101010"));
		 } },
		{ "sboxf colours", "Button.a = sboxf(1,#ffffff)\nButton.b = sboxf(1,#ffffff,#000000)\nButton.c = sboxf(1,#ffffff,#000000,#ff0000,2,2,2,2)\n", OK, [](const Ref<Theme> &t) {
		     Ref<StyleBoxFlat> a = t->get_stylebox("a", "Button"), b = t->get_stylebox("b", "Button"), c = t->get_stylebox("c", "Button");
		     ASSERT_TRUE(a.is_valid() && b.is_valid() && c.is_valid());
		     // A missing dark colour is taken from the last one given: the background when there
		     // is one colour, the light colour when there are two. The four integers after the
		     // colours are accepted, yet the left margin stays that of a new box.
		     EXPECT_EQ(a->get_dark_color(), Color(1, 1, 1));
		     EXPECT_EQ(b->get_light_color(), Color(0, 0, 0));
		     EXPECT_EQ(b->get_dark_color(), Color(0, 0, 0));
		     EXPECT_EQ(c->get_dark_color(), Color(1, 0, 0));
		     EXPECT_EQ(c->get_default_margin(MARGIN_LEFT), Ref<StyleBoxFlat>(memnew(StyleBoxFlat))->get_default_margin(MARGIN_LEFT));
		 } },
		{ "icon, sbox and sboxt", "CheckBox.checked = icon(btn.tres)\nPanel.panel = sbox(res://gui/box.tres)\nButton.normal = sboxt(btn.tres,2,3,4,5,6,7,8,9)\nButton.flat = sboxt(btn.tres,1,1,1,1)\n", OK, [](const Ref<Theme> &t) {
		     Ref<Texture> icon = t->get_icon("checked", "CheckBox");
		     ASSERT_TRUE(icon.is_valid());
		     EXPECT_EQ(icon->get_path(), "res://gui/btn.tres");
		     Ref<StyleBoxFlat> box = t->get_stylebox("panel", "Panel");
		     ASSERT_TRUE(box.is_valid());
		     EXPECT_EQ(box->get_border_size(), 7);
		     Ref<StyleBoxTexture> sbt = t->get_stylebox("normal", "Button");
		     ASSERT_TRUE(sbt.is_valid());
		     EXPECT_EQ(sbt->get_texture(), icon);
		     // The first four integers are the expand margins and the last four the margins, each
		     // running from left to bottom: 2,3,4,5 and 6,7,8,9. So the left expand margin is 2
		     // and the top margin 7.
		     EXPECT_EQ(sbt->get_expand_margin_size(MARGIN_LEFT), 2);
		     EXPECT_EQ(sbt->get_expand_margin_size(MARGIN_BOTTOM), 5);
		     EXPECT_EQ(sbt->get_margin_size(MARGIN_TOP), 7);
		     EXPECT_EQ(sbt->get_margin_size(MARGIN_BOTTOM), 9);
		     // Four integers are enough as well; a count between the two forms, such as five, is
		     // among the refusals below.
		     EXPECT_TRUE(Ref<StyleBoxTexture>(t->get_stylebox("flat", "Button")).is_valid());
		 } },
		{ "default of each kind", "Label.font = default\nButton.both = default\nLabel.font_color = defaultish\n[library]\nd = default\n[theme]\nButton.hseparation = @d\n", OK, [this](const Ref<Theme> &t) {
		     EXPECT_EQ(t->get_font("font", "Label"), default_font);
		     // The default theme has a style box and a colour called "both". The style box is
		     // preferred, and only that one is filed.
		     EXPECT_TRUE(t->has_stylebox("both", "Button"));
		     EXPECT_FALSE(t->has_color("both", "Button"));
		     // The line says "defaultish", which begins with "default" and is read the same way.
		     EXPECT_EQ(t->get_color("font_color", "Label"), Color(0, 1, 0));
		     // A library entry has no type or item name to look up, so "d = default" gets its
		     // value only where @d is used, here as Button's hseparation.
		     EXPECT_EQ(t->get_constant("hseparation", "Button"), 9);
		 } },
		{ "later line replaces", "Button.x = 1\nButton.x = 2\n", OK, [](const Ref<Theme> &t) { EXPECT_EQ(t->get_constant("x", "Button"), 2); } },

		{ "bad section", "[themes]\n", ERR_FILE_CORRUPT, nullptr },
		{ "section with trailing comment space", "[theme] ; comment\n", ERR_FILE_CORRUPT, nullptr },
		{ "no equals", "Button.x\n", ERR_FILE_CORRUPT, nullptr },
		{ "empty value", "Button.x =  \n", ERR_FILE_CORRUPT, nullptr },
		{ "unknown library name", "Button.x = @nothing\n", ERR_FILE_CORRUPT, nullptr },
		{ "reference before definition", "Button.x = @a\n[library]\na = 1\n", ERR_FILE_CORRUPT, nullptr },
		{ "no parenthesis", "Button.x = sboxf\n", ERR_FILE_CORRUPT, nullptr },
		{ "no closing parenthesis", "Button.x = sboxf(1,#ffffff\n", ERR_FILE_CORRUPT, nullptr },
		{ "unknown constructor", "Button.x = box(1)\n", ERR_FILE_CORRUPT, nullptr },
		{ "icon not a texture", "Button.x = icon(box.tres)\n", ERR_FILE_CORRUPT, nullptr },
		{ "icon path untrimmed", "Button.x = icon( btn.tres )\n", ERR_FILE_CORRUPT, nullptr },
		{ "sbox not a style box", "Button.x = sbox(btn.tres)\n", ERR_FILE_CORRUPT, nullptr },
		{ "sboxt missing texture", "Button.x = sboxt(none.tres,1,2,3,4)\n", ERR_FILE_CORRUPT, nullptr },
		{ "sboxt six arguments", "Button.x = sboxt(btn.tres,1,2,3,4,5)\n", ERR_FILE_CORRUPT, nullptr },
		{ "sboxt untrimmed integer", "Button.x = sboxt(btn.tres, 1,2,3,4)\n", ERR_FILE_CORRUPT, nullptr },
		{ "sboxf one argument", "Button.x = sboxf(1)\n", ERR_FILE_CORRUPT, nullptr },
		{ "sboxf border not integer", "Button.x = sboxf(a,#ffffff)\n", ERR_FILE_CORRUPT, nullptr },
		{ "sboxf no colour", "Button.x = sboxf(1,2)\n", ERR_FILE_CORRUPT, nullptr },
		{ "sboxf two after colour", "Button.x = sboxf(1,#ffffff,2,2)\n", ERR_FILE_CORRUPT, nullptr },
		{ "sboxf margin not integer", "Button.x = sboxf(1,#ffffff,2,2,2,x)\n", ERR_FILE_CORRUPT, nullptr },
		{ "library name not identifier", "[library]\n1a = 1\n", ERR_FILE_CORRUPT, nullptr },
		{ "library name twice", "[library]\na = 1\na = 2\n", ERR_FILE_CORRUPT, nullptr },
		{ "key without dot", "Button = 1\n", ERR_FILE_CORRUPT, nullptr },
		{ "item name with second dot", "Button.x.y = 1\n", ERR_FILE_CORRUPT, nullptr },
		{ "type not identifier", "9Button.x = 1\n", ERR_FILE_CORRUPT, nullptr },
		{ "default the default theme lacks", "Button.nothing = default\n", ERR_FILE_CORRUPT, nullptr },
		{ "resource of another kind", "[library]\nt = sbox(other.tres)\n", ERR_FILE_CORRUPT, nullptr },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		ReportCapture reports;
		// Starts as a failure, so a good load has to write OK itself.
		Error err = FAILED;
		Ref<Theme> theme = load(row.text, &err);
		EXPECT_EQ(err, row.error);
		if (row.error == OK) {
			// A fatal check leaves the whole test, so the rows after a valid one that fails to
			// load are not run.
			ASSERT_TRUE(theme.is_valid());
			if (row.check)
				row.check(theme);
		} else {
			EXPECT_TRUE(theme.is_null());
			int theme_reports = 0;
			// Other code may report as well, so only the theme loader's own closing report is
			// counted. One is expected per refused file, whatever the reason.
			for (const Report &r : reports.reports)
				theme_reports += r.file == "scene/resources/theme.cpp" && r.error == "Method/Function Failed, returning: RES()";
			EXPECT_EQ(theme_reports, 1);
		}
	}
}

TEST_F(ThemeFileTest, MissingFilesAndMissingDefaultThemes) {
	ReportCapture reports;
	Error err = FAILED;
	// Used directly with a file system path instead of through ResourceLoader, so the first report
	// captured is the one made by the loader itself.
	ResourceFormatLoaderTheme loader;
	EXPECT_TRUE(loader.load(tmp.str("project/none.theme"), "", &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);
	ASSERT_FALSE(reports.empty());
	EXPECT_EQ(reports.reports[0].error, "Condition ' err ' is true. returned: RES()");
	// The extension is matched without regard to case, and an unknown one gives an empty type
	// name.
	EXPECT_EQ(loader.get_resource_type("a.THEME"), "Theme");
	EXPECT_EQ(loader.get_resource_type("a.thm"), "");

	// Without a default theme a "default" line fails like a missing item.
	Theme::set_default(Ref<Theme>());
	EXPECT_TRUE(load("Label.font = default\n", &err).is_null());
	EXPECT_EQ(err, ERR_FILE_CORRUPT);
}

TEST_F(ThemeFileTest, ThemesFromOutsideTheProjectLoadOnlyTexturesAndStyleBoxes) {
	TempFolder user;
	DataDirOverride data_dir(user.str());
	// A theme in user:// naming a project theme file as its "icon" path asks
	// for a Texture, so no loader reads the file and the registry reports it.
	tmp.write("project/gui/inner.theme", "Button.x = 1\n");
	user.write("outside.theme", "Button.x = icon(res://gui/inner.theme)\n");
	// Picks out the registry's reports by their source file, which keeps them apart from those
	// theme.cpp makes about the same failed line.
	auto registry_refusals = [](const ReportCapture &p_reports) {
		int n = 0;
		for (const Report &r : p_reports.reports)
			n += r.file == "core/io/resource_loader.cpp";
		return n;
	};
	Error err = FAILED;
	{
		ReportCapture reports;
		EXPECT_TRUE(ResourceLoader::load("user://outside.theme", "", true, &err).is_null());
		EXPECT_EQ(err, ERR_FILE_CORRUPT);
		EXPECT_EQ(registry_refusals(reports), 2); // the icon, then the theme
	}
	// The same line in the project loads the inner theme as any resource: it
	// is no Texture, so the line fails too, but the icon's load succeeded.
	{
		ReportCapture reports;
		// Differs from the outside case only in where the theme file lies, so the change in the
		// count comes from that alone.
		tmp.write("project/gui/same.theme", "Button.x = icon(res://gui/inner.theme)\n");
		EXPECT_TRUE(ResourceLoader::load("res://gui/same.theme", "", true, &err).is_null());
		EXPECT_EQ(err, ERR_FILE_CORRUPT);
		EXPECT_EQ(registry_refusals(reports), 1); // the theme only
	}

	// Textures and style boxes still load from outside files.
	user.write("ok.theme", "Button.x = icon(res://gui/btn.tres)\nButton.y = sbox(res://gui/box.tres)\n");
	// The theme is outside but both named files are in the project. They load because each is of
	// the type its constructor asks for.
	Ref<Theme> ok = ResourceLoader::load("user://ok.theme", "", true, &err);
	ASSERT_TRUE(ok.is_valid());
	EXPECT_TRUE(ok->has_icon("x", "Button"));
	EXPECT_TRUE(ok->has_stylebox("y", "Button"));
}
