// BMFont text descriptions read by BitmapFont::create_from_fnt: a table of
// small descriptions (pages that load and pages that fail, quoted values with
// blanks, an unterminated quote, a line without "=", kerning, saturating
// numbers, out-of-range pages) against the characters, pairs, metrics and
// textures they give; a missing file; and the type-restricted page loads of a
// description from outside the project.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/register_scene_types.h"
#include "scene/resources/font.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// Each test gets a temporary folder holding a project with two saved page textures, and writes its
// descriptions beside them. The pages differ in size, so the width of a loaded texture tells which
// page landed in which slot.
class BMFontTest : public testing::Test {
protected:
	TempFolder tmp;
	TestGlobals *globals = nullptr;

	void SetUp() override {
		register_scene_types();
		tmp.make_dir("project");
		tmp.make_dir("project/fonts");
		globals = new TestGlobals(tmp.str("project"));
		for (int size : { 8, 16 }) {
			Ref<ImageTexture> tex = memnew(ImageTexture);
			tex->create_from_image(Image(size, size, false, Image::FORMAT_RGBA));
			// A fatal failure here keeps the test body from running, but TearDown still runs and
			// deletes globals.
			ASSERT_EQ(ResourceSaver::save("res://fonts/page" + itos(size) + ".tres", tex), OK);
		}
	}
	void TearDown() override { delete globals; }
};

using Check = std::function<void(const Ref<BitmapFont> &)>;

} // namespace

// Each row's text is imported into a new font that already holds a character and a fallback; the
// row's check then looks at the result.
TEST_F(BMFontTest, DescriptionsFillTheFont) {
	struct Row {
		const char *name;
		std::string text;
		// Counts reports with just this text; a report with another text does not fail the row.
		int reports; // "Can't load font texture!" reports
		Check check;
	};
	const Row rows[] = {
		{ "no common record", "info face=x\n", 0, [](const Ref<BitmapFont> &f) {
		     EXPECT_EQ(f->get_height(), 1);
		     EXPECT_EQ(f->get_ascent(), 0);
		     EXPECT_EQ(f->get_name(), "x");
		 } },
		{ "metrics, CR LF lines", "info face=\"My Font\" size=16\r\ncommon lineHeight=16 base=12\r\n", 0, [](const Ref<BitmapFont> &f) {
		     EXPECT_EQ(f->get_name(), "My Font");
		     EXPECT_EQ(f->get_height(), 16);
		     EXPECT_EQ(f->get_ascent(), 12);
		     // The description gives no descent: it is the line height less the base, 16 - 12 = 4.
		     EXPECT_EQ(f->get_descent(), 4);
		 } },
		{ "characters", "char id=65 x=1 y=2 width=10 height=12 xoffset=-2 yoffset=3 xadvance=11 page=0\nchar id=66 x=0 y=0 width=7 height=9\n", 0, [](const Ref<BitmapFont> &f) {
		     BitmapFont::Character a = f->get_character('A');
		     EXPECT_EQ(a.rect, Rect2(1, 2, 10, 12));
		     EXPECT_EQ(a.h_offset, -2);
		     EXPECT_EQ(a.v_offset, 3);
		     EXPECT_EQ(a.advance, 11);
		     EXPECT_EQ(f->get_character('B').advance, 7); // no xadvance: the width
		 } },
		{ "later char wins, numbers read like to_int", "char id=65 width=3\nchar id=65 width=12.7 xadvance=a5\n", 0, [](const Ref<BitmapFont> &f) {
		     // Both lines have id 65, so the second replaces the first. Reading 12.7 stops at the
		     // point and gives 12; a5 skips the letter and gives 5.
		     EXPECT_EQ(f->get_character_count(), 1);
		     EXPECT_EQ(f->get_character('A').rect.size.x, 12);
		     EXPECT_EQ(f->get_character('A').advance, 5);
		 } },
		{ "kerning negated; zero removes", "kerning first=65 second=86 amount=-2\nkerning first=66 second=86 amount=3\nkerning first=66 second=86 amount=0\nkerning first=67 second=86 amount=0\n", 0, [](const Ref<BitmapFont> &f) {
		     // The amount changes sign on import: -2 in the file is stored as 2.
		     EXPECT_EQ(f->get_kerning_pair('A', 'V'), 2);
		     // The zero for (B,V) removes the 3 stored just before it, while the zero for (C,V)
		     // finds no pair to remove and is kept as a key.
		     EXPECT_EQ(f->get_kerning_pair_keys().size(), 2); // (A,V) and the zero (C,V)
		     EXPECT_EQ(f->get_kerning_pair('B', 'V'), 0);
		 } },
		{ "saturating numbers", "common lineHeight=123456789012345678901234567890 base=-99999999999\nkerning first=65 second=86 amount=-99999999999\n", 0, [](const Ref<BitmapFont> &f) {
		     // INT32_MAX has no exact float, so the expected value is cast to round the same way.
		     EXPECT_EQ(f->get_height(), (float)INT32_MAX);
		     EXPECT_EQ(f->get_ascent(), (float)INT32_MIN);
		     // The amount saturates to INT32_MIN, whose negation does not fit in 32 bits; the
		     // result is held at INT32_MAX.
		     EXPECT_EQ(f->get_kerning_pair('A', 'V'), INT32_MAX);
		 } },
		{ "pages; a failed one is skipped", "page id=0 file=\"missing.tres\"\npage id=1 file=page16.tres extra=1\npage id=2 file=page8.tres\nchar id=65 page=0 width=4 height=4\nchar id=66 page=1 width=4 height=4\nchar id=67 page=9999999999 width=4 height=4\n", 1, [](const Ref<BitmapFont> &f) {
		     // Slots follow the pages that loaded, not their ids: page 0 fails, so id 1 takes slot
		     // 0 and id 2 takes slot 1. A failed assertion leaves only this lambda, and the loop
		     // goes on with the next row.
		     ASSERT_EQ(f->get_texture_count(), 2);
		     EXPECT_EQ(f->get_texture(0)->get_width(), 16);
		     // The file name in the description is relative to the folder of the .fnt.
		     EXPECT_EQ(f->get_texture(0)->get_path(), "res://fonts/page16.tres");
		     EXPECT_EQ(f->get_texture(1)->get_width(), 8);
		     EXPECT_EQ(f->get_character('C').texture_idx, INT32_MAX);
		     // A page past the loaded ones draws nothing and never indexes the textures.
		     ReportCapture reports;
		     // The inner capture is separate from the loop's, so the count below covers this draw
		     // alone and not the failed page.
		     EXPECT_EQ(f->draw_char(RID(), Point2(), 'C'), 0);
		     ASSERT_EQ(reports.count(), 1u);
		     // The report quotes the condition as written in the font's source, so rewording that
		     // check changes this text.
		     EXPECT_EQ(reports.last().error, "Condition ' c->texture_idx<-1 || c->texture_idx>=textures.size() ' is true. returned: 0");
		 } },
		{ "unterminated quote keeps earlier keys", "char id=65 width=5 letter=\"A height=9\n", 0, [](const Ref<BitmapFont> &f) {
		     // The open quote swallows the rest of the line, height=9 included, so the height
		     // stays 0 while the width read before it is kept.
		     EXPECT_EQ(f->get_character('A').rect.size, Size2(5, 0));
		 } },
		{ "quoted value with blanks and equals", "info face=\"a = b\" size=3\n", 0, [](const Ref<BitmapFont> &f) { EXPECT_EQ(f->get_name(), "a = b"); } },
		{ "line without equals", "char nothing here\nchar\n", 0, [](const Ref<BitmapFont> &f) {
		     // Both lines fall back to code 0 and so share one entry.
		     EXPECT_EQ(f->get_character_count(), 1); // code 0, every key at its default
		     EXPECT_EQ(f->get_character(0).advance, 0);
		 } },
		{ "plural records and tabs ignored", "chars count=3\nkernings count=1\nchar\tid=65 width=4\n", 0, [](const Ref<BitmapFont> &f) {
		     EXPECT_EQ(f->get_character_count(), 0);
		     EXPECT_EQ(f->get_kerning_pair_keys().size(), 0);
		 } },
		{ "last line without a line feed", "common lineHeight=20", 0, [](const Ref<BitmapFont> &f) { EXPECT_EQ(f->get_height(), 20); } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		tmp.write("project/fonts/big.fnt", row.text);
		Ref<BitmapFont> font = memnew(BitmapFont);
		// No row defines Z, so a width of 0 after the import shows that the old characters were
		// dropped.
		font->add_char('Z', -1, Rect2(0, 0, 1, 1)); // cleared by the import
		Ref<BitmapFont> fallback = memnew(BitmapFont);
		font->set_fallback(fallback);
		// Started after the font is prepared, so it sees reports of the import only.
		ReportCapture reports;
		EXPECT_EQ(font->create_from_fnt("res://fonts/big.fnt"), OK);
		int texture_reports = 0;
		for (const Report &r : reports.reports)
			texture_reports += r.error == "Can't load font texture!";
		EXPECT_EQ(texture_reports, row.reports);
		// The import clears the characters but must leave the fallback in place.
		EXPECT_EQ(font->get_fallback(), fallback);
		EXPECT_EQ(font->get_char_size('Z').x, 0); // cleared
		row.check(font);
	}
}

// The import must fail before it clears anything: the character added beforehand is still there
// after the error.
TEST_F(BMFontTest, MissingFilesLeaveTheFont) {
	Ref<BitmapFont> font = memnew(BitmapFont);
	font->add_char('A', -1, Rect2(0, 0, 3, 3));
	ReportCapture reports;
	EXPECT_EQ(font->create_from_fnt("res://fonts/none.fnt"), ERR_FILE_NOT_FOUND);
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Method/Function Failed, returning: ERR_FILE_NOT_FOUND");
	EXPECT_EQ(font->get_character_count(), 1);
}

TEST_F(BMFontTest, DescriptionsFromOutsideTheProjectLoadOnlyTextures) {
	// A page that is a theme file: from the project it loads as any resource
	// (and is no Texture); from outside it is asked for as a Texture, so no
	// loader reads it and the registry reports that.
	const std::string text = "page id=0 file=inner.theme\npage id=1 file=page8.tres\n";
	TempFolder user;
	// Both folders get the same description and theme file. The project already has page8.tres
	// from SetUp, so only the outside folder needs the copy made below.
	for (const std::string &dir : { user.path, tmp.at("project/fonts") }) {
		std::ofstream(dir + "/inner.theme") << "Button.x = 1\n";
		std::ofstream(dir + "/d.fnt") << text;
	}
	user.write("page8.tres", tmp.read("project/fonts/page8.tres"));
	struct Row {
		String path;
		// Expected number of reports raised from the resource loader's own source file.
		int registry_reports;
	} rows[] = { { user.str("d.fnt"), 1 }, { "res://fonts/d.fnt", 0 } };
	for (const Row &row : rows) {
		SCOPED_TRACE(row.path.utf8().get_data());
		ReportCapture reports;
		Ref<BitmapFont> font = memnew(BitmapFont);
		// A page that cannot be used is skipped and does not fail the import.
		EXPECT_EQ(font->create_from_fnt(row.path), OK);
		int registry = 0, skipped = 0;
		for (const Report &r : reports.reports) {
			registry += r.file == "core/io/resource_loader.cpp";
			skipped += r.error == "Can't load font texture!";
		}
		EXPECT_EQ(registry, row.registry_reports);
		// The theme page is skipped in both rows, so only the registry count tells the two ways of
		// loading apart.
		EXPECT_EQ(skipped, 1);
		ASSERT_EQ(font->get_texture_count(), 1);
		EXPECT_EQ(font->get_texture(0)->get_width(), 8);
	}
}
