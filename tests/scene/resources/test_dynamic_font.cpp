// Dynamic fonts against FreeType itself: a tiny TrueType font made by
// fontTools at test time (a kerning pair, a missing character) and DejaVu Sans
// measured at 14, 16 and 64 pixels against python3-freetype's answers; the
// glyph cache's packing, texture sides and 4096 refusals (made before a glyph
// is rendered); a 1-bit bitmap strike copied by its pitch; the server calls of
// each new glyph; fallbacks, refused cycles, spacings, refused sizes, the
// loader and a .tres round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/register_scene_types.h"
#include "scene/resources/dynamic_font.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/texture_calls.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// The face is read from where the system installs it and is not copied into the fixture folder, so
// tests that use it need a file at exactly this path.
const char *DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/* What FreeType answered for one face at one size. */
struct Expected {
	// Ascent and descent both count pixels away from the baseline, up and down, so the line height
	// is their plain sum.
	int ascent = 0;
	int descent = 0;
	struct Glyph {
		// The top value counts up from the baseline to the bitmap's first row, which is why the
		// metrics test turns it into an offset from the line's top with ascent minus top.
		int advance, width, rows, left, top;
	};
	std::map<int, Glyph> glyphs;
	// Keyed by the pair in reading order; the value is added to the advance of the first
	// character.
	std::map<std::pair<int, int>, int> kerning;
};

struct StrikeGlyph {
	// The mode is FreeType's pixel mode number. The bits hold one string per bitmap row, '1' for a
	// set pixel and '0' for a clear one.
	int mode, width, rows;
	std::vector<std::string> bits;
};

/* The fixtures, made once for the executable. */
struct Fixtures {
	TempFolder folder;
	// Keyed by font name and pixel size, for example "tiny" at 16.
	std::map<std::pair<std::string, int>, Expected> expected;
	std::map<int, StrikeGlyph> strike;
	// Stays false when the script fails. SetUp asserts it, so a test stops before its body looks
	// for expectations that were not written.
	bool made = false;

	// Runs the script on the temporary folder, then reads its expected.txt, where the first word
	// of a line decides how the rest is parsed. If the file cannot be opened the loop reads
	// nothing and both maps stay empty.
	Fixtures() {
		made = run_fixture_script("scene/resources/make_font_fixtures.py", { folder.path });
		std::ifstream in(folder.at("expected.txt"));
		std::string line;
		while (std::getline(in, line)) {
			std::istringstream s(line);
			std::string kind, name;
			s >> kind;
			// A strike line carries no font name or size, so it has to be handled before those two
			// are read below. Its rows arrive as one comma-separated word: "101,010" becomes two
			// strings of three pixels.
			if (kind == "strike") {
				int code;
				StrikeGlyph g;
				std::string rows;
				s >> code >> g.mode >> g.width >> g.rows >> rows;
				std::stringstream rs(rows);
				std::string row;
				while (std::getline(rs, row, ','))
					g.bits.push_back(row);
				strike[code] = g;
				continue;
			}
			int size;
			s >> name >> size;
			// The subscript creates the entry on first mention, so the font, char and kern lines
			// of one face and size fill the same record in whatever order they come.
			Expected &e = expected[{ name, size }];
			if (kind == "font") {
				s >> e.ascent >> e.descent;
			} else if (kind == "char") {
				int code;
				Expected::Glyph g;
				s >> code >> g.advance >> g.width >> g.rows >> g.left >> g.top;
				e.glyphs[code] = g;
			} else if (kind == "kern") {
				int a, b, k;
				s >> a >> b >> k;
				e.kerning[{ a, b }] = k;
			}
		}
	}
	// Every name but "dejavu" is taken as a .ttf file in the fixture folder.
	String path(const std::string &p_name) const { return p_name == "dejavu" ? String(DEJAVU) : folder.str(p_name + ".ttf"); }
};

// Built on the first call and shared from then on, so the script runs once however many tests ask,
// and a run of tests that never ask does not start it.
Fixtures &fixtures() {
	static Fixtures f; // holds no engine memory; its folder goes at exit
	return f;
}

// Each call makes a separate resource, even for a path used before. The fallback and cache tests
// depend on that, since they compare references and count sized fonts per data object.
Ref<DynamicFontData> data_at(const String &p_path) {
	Ref<DynamicFontData> d = memnew(DynamicFontData);
	d->set_font_path(p_path);
	return d;
}

// The size goes in before the data, so the sized font made when the data arrives is already at the
// size asked for.
Ref<DynamicFont> font_of(const Ref<DynamicFontData> &p_data, int p_size) {
	Ref<DynamicFont> f = memnew(DynamicFont);
	f->set_size(p_size);
	f->set_font_data(p_data);
	return f;
}

// The one server call a drawn glyph adds.
const std::string DRAW = "canvas_item_add_texture_rect_region";

class DynamicFontTest : public testing::Test {
protected:
	TextureCalls calls;
	RID canvas_item;

	// A failed assertion here makes gtest skip the test body. The log is emptied last, so each
	// test starts counting server calls from zero.
	void SetUp() override {
		register_scene_types();
		ASSERT_TRUE(fixtures().made);
		canvas_item = scene_servers()->visual.rec.create("test_canvas_item");
		calls.names[canvas_item] = "C";
		scene_servers()->clear_calls();
	}
	// Recorded uploads hold whole pictures, so they are dropped here instead of piling up from
	// test to test.
	void TearDown() override { scene_servers()->clear_calls(); }

	/* The picture of the last texture upload. */
	Image last_upload() const {
		const std::vector<RecordedCall> &calls = scene_servers()->visual.rec.calls;
		// Walks backwards from the newest call. The condition compares before it decrements, so
		// the body sees size - 1 down to 0, and an empty log skips the loop without wrapping the
		// unsigned index.
		for (size_t i = calls.size(); i-- > 0;) {
			if (calls[i].name == "texture_set_data")
				return calls[i].args[1];
		}
		// With no upload in the log the caller gets an empty image, whose format and size will not
		// match a glyph texture.
		return Image();
	}

	/* The names of the calls since the last take. */
	std::vector<std::string> call_names() {
		// Reading also empties the log, so two takes in a row split the calls into before and
		// after. Some tests call it just to throw away earlier calls.
		std::vector<std::string> out;
		for (const RecordedCall &c : scene_servers()->visual.rec.calls)
			out.push_back(c.name);
		scene_servers()->visual.rec.calls.clear();
		return out;
	}
};

} // namespace

TEST_F(DynamicFontTest, MetricsAdvancesBitmapsAndKerningMatchFreeType) {
	for (const char *name : { "tiny", "dejavu" }) {
		for (int size : { 14, 16, 64 }) {
			SCOPED_TRACE(std::string(name) + " " + std::to_string(size));
			// The lookup throws when the script wrote nothing for this face and size, so a gap in
			// the expectations fails the test instead of comparing against zeros.
			const Expected &e = fixtures().expected.at({ name, size });
			Ref<DynamicFont> font = font_of(data_at(fixtures().path(name)), size);
			Ref<DynamicFontAtSize> sized = font->get_sized_font();
			ASSERT_TRUE(sized.is_valid() && sized->is_loaded());
			EXPECT_EQ(font->get_ascent(), e.ascent);
			EXPECT_EQ(font->get_descent(), e.descent);
			EXPECT_EQ(font->get_height(), e.ascent + e.descent);
			for (const auto &g : e.glyphs) {
				SCOPED_TRACE(g.first);
				// The height is that of the whole line, not of the glyph. Measuring comes first
				// because the first measure renders the glyph and makes the record that
				// get_character then finds.
				EXPECT_EQ(font->get_char_size(g.first), Size2(g.second.advance, e.ascent + e.descent));
				const DynamicFontAtSize::Character *c = sized->get_character(g.first);
				ASSERT_NE(c, nullptr);
				EXPECT_TRUE(c->found);
				EXPECT_EQ(c->rect.size, Size2(g.second.width, g.second.rows));
				EXPECT_EQ(c->h_offset, g.second.left);
				// Converts a distance up from the baseline into one down from the line's top: with
				// an ascent of 15 and a top of 12 the bitmap starts 3 pixels down.
				EXPECT_EQ(c->v_offset, e.ascent - g.second.top);
			}
			for (const auto &k : e.kerning) {
				const int a = k.first.first, b = k.first.second;
				// With a next character the kerning joins the first one's advance: an advance of
				// 10 and a kerning of -1 measure 9.
				EXPECT_EQ(font->get_char_size(a, b).x, e.glyphs.at(a).advance + k.second) << a << " " << b;
			}
		}
	}
	// The tiny font's pair is there at every size, and C and U+FFFD are not:
	// C measures 0 wide (plus kerning) at the line's height, and draws nothing.
	const Expected &tiny16 = fixtures().expected.at({ "tiny", 16 });
	// The loop over kerning pairs passes without a check when the map is empty, so this makes sure
	// the A V pair was there to be compared.
	EXPECT_EQ(tiny16.kerning.count({ 'A', 'V' }), 1u);
	Ref<DynamicFont> tiny = font_of(data_at(fixtures().path("tiny")), 16);
	EXPECT_EQ(tiny->get_char_size('C'), Size2(0, tiny16.ascent + tiny16.descent));
	EXPECT_FALSE(tiny->get_sized_font()->get_character('C')->found);
	// A character the font lacks still gets a record, marked not found and tied to no texture by
	// the index -1.
	EXPECT_EQ(tiny->get_sized_font()->get_character('C')->texture_idx, -1);
	call_names();
	EXPECT_EQ(tiny->draw_char(canvas_item, Point2(), 'C'), 0);
	EXPECT_TRUE(call_names().empty());
}

TEST_F(DynamicFontTest, GlyphsPackIntoPowerOfTwoTexturesWithoutOverlap) {
	// The four rows fit eight times the font size, rounded up to a power of two and held between
	// 256 and 4096: 16 gives 128, raised to 256; 100 gives 800, so 1024; 600 gives 4800, held at
	// 4096.
	struct Row {
		int size;
		int side;
	} rows[] = { { 16, 256 }, { 64, 512 }, { 100, 1024 }, { 600, 4096 } };
	for (const Row &row : rows) {
		SCOPED_TRACE(row.size);
		Ref<DynamicFont> font = font_of(data_at(DEJAVU), row.size);
		Ref<DynamicFontAtSize> sized = font->get_sized_font();
		font->get_char_size('H');
		ASSERT_EQ(sized->get_texture_count(), 1);
		EXPECT_EQ(sized->get_texture_side(0), row.side);
		const DynamicFontAtSize::Character *h = sized->get_character('H');
		// The first glyph sits one pixel in from the left and the top, which leaves its margin
		// inside the texture.
		EXPECT_EQ(h->rect.pos, Point2(1, 1));
		if (row.size == 16) {
			font->get_char_size('I');
			EXPECT_EQ(sized->get_character('I')->rect.pos, Point2(h->rect.size.x + 3, 1));
		}
	}

	// Enough glyphs at 64 pixels for several textures: every rect, with its
	// margin, inside its texture and clear of every other one there.
	Ref<DynamicFont> font = font_of(data_at(DEJAVU), 64);
	Ref<DynamicFontAtSize> sized = font->get_sized_font();
	std::vector<CharType> chars;
	// Takes 0x21 to 0x17E and leaves out 0x7F to 0xA0, which are the control characters and the
	// no-break space.
	for (CharType c = 0x21; c < 0x17F; c++) {
		if (c < 0x7F || c > 0xA0)
			chars.push_back(c);
	}
	for (CharType c : chars) {
		font->get_char_size(c);
		scene_servers()->clear_calls(); // the recorded uploads would keep every picture
	}
	// The comparison below skips pairs on different textures, and this shows that the run really
	// spilled over into more than one.
	EXPECT_GT(sized->get_texture_count(), 1);
	for (size_t i = 0; i < chars.size(); i++) {
		const DynamicFontAtSize::Character *a = sized->get_character(chars[i]);
		ASSERT_TRUE(a && a->found) << chars[i];
		const int side = sized->get_texture_side(a->texture_idx);
		// The rect covers only the bitmap, so it is grown by one pixel on each side to get the
		// cell with its margin. A bitmap at (1, 1) gives a cell at (0, 0).
		const Rect2 cell(a->rect.pos - Point2(1, 1), a->rect.size + Size2(2, 2));
		// The right edge has to stay short of the texture's side, while the bottom edge may reach
		// it.
		EXPECT_TRUE(cell.pos.x >= 0 && cell.pos.y >= 0 && cell.pos.x + cell.size.x < side && cell.pos.y + cell.size.y <= side) << chars[i];
		// Only earlier glyphs are visited, so each pair is compared once.
		for (size_t j = 0; j < i; j++) {
			const DynamicFontAtSize::Character *b = sized->get_character(chars[j]);
			// A glyph without width draws nothing, so its cell is left out of the overlap check.
			if (b->texture_idx != a->texture_idx || a->rect.size.x == 0 || b->rect.size.x == 0)
				continue;
			const Rect2 other(b->rect.pos - Point2(1, 1), b->rect.size + Size2(2, 2));
			EXPECT_FALSE(cell.intersects(other)) << chars[i] << " " << chars[j];
		}
	}
	// A space takes a cell but has nothing to draw.
	font->get_char_size(' ');
	EXPECT_TRUE(sized->get_character(' ')->found);
	EXPECT_EQ(sized->get_character(' ')->rect.size, Size2());
}

TEST_F(DynamicFontTest, GlyphsPastTheLargestTextureAreRefused) {
	// A glyph whose cell passes 4096 gets no record, measures (0, 0) and
	// draws nothing, while a narrower glyph of the same font still renders.
	// It is refused before it is rendered: huge.ttf's X would be a bitmap of
	// 11250 pixels square at 9 pixels (FreeType would allocate it whole),
	// and past what FreeType renders at all at 31.
	const struct {
		// The widths follow from the figures here: 1.63 em at 2600 pixels is about 4238, just over
		// 4096. A glyph 11250 wide at 9 pixels grows 1250 for each pixel of size, so at 31 it
		// would be 38750.
		std::string font;
		int size;
		// The narrow glyph is one that still fits at the same size, or 0 when the row has none to
		// try.
		CharType glyph, narrow;
	} rows[] = {
		{ "dejavu", 2600, 0x2031, '.' }, // the per-ten-thousand sign, 1.63 em wide
		{ "huge", 9, 'X', 0 },
		{ "huge", 31, 'X', 0 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.font + " at " + std::to_string(row.size));
		Ref<DynamicFont> font = font_of(data_at(fixtures().path(row.font)), row.size);
		Ref<DynamicFontAtSize> sized = font->get_sized_font();
		// Capturing starts once the sized font exists, so the count covers the glyph's refusal and
		// nothing from opening the face.
		ReportCapture reports;
		EXPECT_EQ(font->get_char_size(row.glyph), Size2());
		// One failed measure leaves two reports in this order: the refusal while the glyph is
		// being made, then get_char_size finding no record for it.
		ASSERT_EQ(reports.count(), 2u);
		EXPECT_EQ(reports.reports[0].error, "Condition ' mw>4096 ' is true. returned: nullptr");
		EXPECT_EQ(reports.reports[1].error, "Condition ' !c ' is true. returned: Size2()");
		EXPECT_EQ(sized->get_character(row.glyph), nullptr);
		// The refusal comes before a texture is made, so the cache is left as it was.
		EXPECT_EQ(sized->get_texture_count(), 0);
		reports.clear();
		EXPECT_EQ(font->draw_char(canvas_item, Point2(), row.glyph), 0);
		if (row.narrow) {
			font->get_char_size(row.narrow);
			EXPECT_TRUE(sized->get_character(row.narrow)->found);
			// The same sized font goes on working after a refusal, and its first texture appears
			// only now.
			EXPECT_EQ(sized->get_texture_side(0), 4096);
		}
	}
}

TEST_F(DynamicFontTest, MonoStrikeGlyphsAreCopiedRowByRowByPitch) {
	Ref<DynamicFont> font = font_of(data_at(fixtures().path("mono")), 16);
	Ref<DynamicFontAtSize> sized = font->get_sized_font();
	// Without this count, an empty strike map would let the loop below pass with no glyph
	// compared.
	ASSERT_EQ(fixtures().strike.size(), 3u);
	for (const auto &s : fixtures().strike) {
		SCOPED_TRACE(s.first);
		EXPECT_EQ(s.second.mode, FT_PIXEL_MODE_MONO);
		font->get_char_size(s.first);
		const DynamicFontAtSize::Character *c = sized->get_character(s.first);
		ASSERT_TRUE(c && c->found);
		ASSERT_EQ(c->rect.size, Size2(s.second.width, s.second.rows));
		// The upload has to be read right after the glyph is first measured, while the newest
		// picture in the log is the one that holds it.
		Image img = last_upload();
		ASSERT_EQ(img.get_format(), Image::FORMAT_GRAYSCALE_ALPHA);
		DVector<uint8_t> data = img.get_data();
		DVector<uint8_t>::Read r = data.read();
		const int side = img.get_width();
		for (int y = 0; y < s.second.rows; y++) {
			std::string row;
			for (int x = 0; x < s.second.width; x++) {
				// Each pixel takes two bytes, grey then alpha, and the coverage is in the second.
				// In a texture 256 wide, the first pixel of a glyph at (1, 1) has its grey at (256
				// + 1) * 2 = 514 and its alpha at 515.
				const int ofs = ((y + (int)c->rect.pos.y) * side + x + (int)c->rect.pos.x) * 2;
				// A mono strike has no partial coverage, so a value between 0 and 255 becomes '?'
				// and can never equal the expected bits.
				row += r[ofs + 1] == 255 ? '1' : (r[ofs + 1] == 0 ? '0' : '?');
			}
			EXPECT_EQ(row, s.second.bits[y]) << "row " << y;
		}
	}
}

TEST(DynamicFontCoverage, EveryPixelModeReadsByItsPitch) {
	// Two rows of three pixels, top row first: 0, 255, 85 / 170, 0, 255 (the
	// mono bitmap reads nonzero as 255), in each mode, top-down and bottom-up.
	// Each buffer is exactly as long as its rows, so a read past it fails
	// under ASan.
	struct Row {
		const char *name;
		unsigned char mode;
		// The bytes from one row to the next. A negative pitch means the bottom row comes first in
		// the buffer, and one larger than the row needs leaves padding that must be skipped, such
		// as the 9s in the padded row.
		int pitch;
		// Pixels narrower than a byte are packed from the high bit down. Mono 0x60 is 0110 0000,
		// so 0, 255, 255. Two-bit 0x34 is 00 11 01 00, so 0, 3, 1, scaled by 85 to 0, 255, 85.
		// Four-bit 0x0F 0x50 is 0, 15, 5, scaled by 17 to the same values.
		std::vector<uint8_t> bytes;
		std::vector<int> expected; // empty: unreadable
	} rows[] = {
		{ "grey", FT_PIXEL_MODE_GRAY, 3, { 0, 255, 85, 170, 0, 255 }, { 0, 255, 85, 170, 0, 255 } },
		{ "grey bottom-up", FT_PIXEL_MODE_GRAY, -3, { 170, 0, 255, 0, 255, 85 }, { 0, 255, 85, 170, 0, 255 } },
		{ "grey padded rows", FT_PIXEL_MODE_GRAY, 4, { 0, 255, 85, 9, 170, 0, 255, 9 }, { 0, 255, 85, 170, 0, 255 } },
		{ "mono", FT_PIXEL_MODE_MONO, 1, { 0x60, 0xA0 }, { 0, 255, 255, 255, 0, 255 } },
		{ "mono bottom-up", FT_PIXEL_MODE_MONO, -1, { 0xA0, 0x60 }, { 0, 255, 255, 255, 0, 255 } },
		{ "grey2", FT_PIXEL_MODE_GRAY2, 1, { 0x34, 0x8C }, { 0, 255, 85, 170, 0, 255 } },
		{ "grey4", FT_PIXEL_MODE_GRAY4, 2, { 0x0F, 0x50, 0xA0, 0xF0 }, { 0, 255, 85, 170, 0, 255 } },
		{ "bgra by alpha", FT_PIXEL_MODE_BGRA, -12, { 1, 2, 3, 170, 1, 2, 3, 0, 1, 2, 3, 255, 1, 2, 3, 0, 1, 2, 3, 255, 1, 2, 3, 85 }, { 0, 255, 85, 170, 0, 255 } },
		{ "rows shorter than the width", FT_PIXEL_MODE_GRAY, 2, { 0, 1, 2, 3 }, {} },
		{ "lcd is not read", FT_PIXEL_MODE_LCD, 3, { 0, 0, 0, 0, 0, 0 }, {} },
	};
	for (Row &row : rows) {
		SCOPED_TRACE(row.name);
		FT_Bitmap bitmap;
		// Only five fields are filled in below; the rest must hold zeros, not whatever was on the
		// stack.
		memset(&bitmap, 0, sizeof(bitmap));
		bitmap.width = 3;
		bitmap.rows = 2;
		bitmap.pitch = row.pitch;
		bitmap.pixel_mode = row.mode;
		std::vector<uint8_t> heap(row.bytes); // exactly sized, for ASan
		// The pointer is to the lowest address even when the pitch is negative, so the reader has
		// to find the top row at the far end of the buffer itself.
		bitmap.buffer = heap.data();
		DynamicFontAtSize::GlyphCoverage coverage(bitmap);
		// An unreadable bitmap has no expected pixels, so the loop below never asks it for one.
		ASSERT_EQ(coverage.is_readable(), !row.expected.empty());
		// The expected list is flat, three pixels to a row: index 4 is row 1, column 1.
		for (size_t i = 0; i < row.expected.size(); i++)
			EXPECT_EQ(coverage.at((int)i / 3, (int)i % 3), row.expected[i]) << i;
	}
}

TEST_F(DynamicFontTest, EachNewGlyphReuploadsItsWholeTextureOnce) {
	Ref<DynamicFont> font = font_of(data_at(DEJAVU), 16);
	Ref<DynamicFontAtSize> sized = font->get_sized_font();
	call_names();
	font->get_char_size('A');
	std::vector<std::string> first = call_names();
	ASSERT_FALSE(first.empty());
	EXPECT_EQ(first.front(), "texture_create");
	// A new glyph changes the texture's picture, and the picture goes to the server whole, in one
	// upload for each glyph.
	EXPECT_EQ(std::count(first.begin(), first.end(), "texture_set_data"), 1);

	font->get_char_size('B');
	std::vector<std::string> second = call_names();
	EXPECT_EQ(second.front(), "texture_set_data");
	EXPECT_EQ(std::count(second.begin(), second.end(), "texture_set_data"), 1);
	EXPECT_EQ(std::count(second.begin(), second.end(), "texture_create"), 0);
	// Both glyphs are cached by now, and asking with a next character only adds kerning, so
	// neither call reaches the server.
	font->get_char_size('A');
	font->get_char_size('B', 'A');
	EXPECT_TRUE(call_names().empty());
	// Neither the filter nor the mipmap option was asked for, so neither flag may show up here.
	EXPECT_EQ(sized->get_texture(0)->get_flags(), (uint32_t)Texture::FLAG_VIDEO_SURFACE);

	// Drawing adds one rectangle from the glyph's texture, placed from the
	// pen on the baseline.
	const DynamicFontAtSize::Character *a = sized->get_character('A');
	EXPECT_EQ(font->draw_char(canvas_item, Point2(10, 20), 'A'), a->advance);
	std::vector<std::string> drawn = call_names();
	ASSERT_EQ(drawn.size(), 1u);
	EXPECT_EQ(drawn[0], DRAW);
}

TEST_F(DynamicFontTest, FallbacksAnswerMissingCharactersAndRefuseCycles) {
	Ref<DynamicFontData> tiny = data_at(fixtures().path("tiny"));
	Ref<DynamicFontData> dejavu = data_at(DEJAVU);
	Ref<DynamicFont> font = font_of(tiny, 16);
	font->add_fallback(dejavu);
	ASSERT_EQ(font->get_fallback_count(), 1);
	const Expected &tiny16 = fixtures().expected.at({ "tiny", 16 });
	const Expected &dv16 = fixtures().expected.at({ "dejavu", 16 });
	// 'C' comes from DejaVu, at the main font's height.
	EXPECT_EQ(font->get_char_size('C'), Size2(dv16.glyphs.at('C').advance, tiny16.ascent + tiny16.descent));
	EXPECT_EQ(font->draw_char(canvas_item, Point2(), 'C'), dv16.glyphs.at('C').advance);
	// One log covers both the measure and the draw. The measure makes, allocates and fills
	// DejaVu's texture, the draw adds only the rectangle, and the main font's miss sends nothing.
	EXPECT_EQ(call_names(), std::vector<std::string>({ "texture_create", "texture_allocate", "texture_set_data", DRAW }));

	ReportCapture reports;
	font->add_fallback(tiny); // the main data
	font->add_fallback(dejavu); // already a fallback
	// This is the same file in a second resource, and it is accepted: duplicates are told by
	// reference, not by path.
	Ref<DynamicFontData> other = data_at(DEJAVU);
	font->add_fallback(other);
	ASSERT_EQ(font->get_fallback_count(), 2);
	font->set_fallback(1, dejavu); // would hold DejaVu twice
	font->set_fallback(1, other); // itself: fine
	font->set_fallback(2, other);
	font->add_fallback(Ref<DynamicFontData>());
	// The refusals, in order, are the main data, the repeated fallback, the set that would repeat
	// DejaVu, index 2 with only two fallbacks, and the null data. The report at index 3 is thus
	// the index error.
	EXPECT_EQ(reports.count(), 5u);
	EXPECT_EQ(reports.last().error, "Condition ' p_data.is_null() ' is true.");
	EXPECT_EQ(reports.reports[3].error, "Index p_idx out of size (fallbacks.size()).");
	EXPECT_EQ(font->get_fallback(1), other);

	// The stored form: "fallback/N" one past the end appends, null removes.
	List<PropertyInfo> props;
	font->get_property_list(&props);
	std::vector<std::string> fallback_props;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name.begins_with("fallback/"))
			fallback_props.push_back(E->get().name.utf8().get_data());
	}
	EXPECT_EQ(fallback_props, std::vector<std::string>({ "fallback/0", "fallback/1", "fallback/2" }));
	bool valid = false;
	// Clearing slot 0 closes the gap: the fallback that was in slot 1 moves down to 0.
	font->set("fallback/0", Variant(), &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(font->get_fallback_count(), 1);
	EXPECT_EQ(font->get_fallback(0), other);
	// With one fallback left only slot 1 would append, so slot 5 is refused and sets valid to
	// false.
	font->set("fallback/5", dejavu, &valid);
	EXPECT_FALSE(valid);
	// The open slot one past the end reads as a null object and not as nil, in keeping with its
	// place in the property list.
	EXPECT_EQ(font->get("fallback/1").get_type(), Variant::OBJECT);
	EXPECT_TRUE(Ref<DynamicFontData>(font->get("fallback/1")).is_null());
}

TEST_F(DynamicFontTest, SpacingsAndSizes) {
	Ref<DynamicFont> font = font_of(data_at(fixtures().path("tiny")), 16);
	const Expected &e = fixtures().expected.at({ "tiny", 16 });
	font->set("extra_spacing/top", 3);
	font->set("extra_spacing/bottom", 2);
	font->set("extra_spacing/char", 1);
	font->set("extra_spacing/space", 5);
	EXPECT_EQ(font->get_spacing(DynamicFont::SPACING_SPACE), 5);
	// An index that names no spacing answers 0.
	EXPECT_EQ(font->get_spacing(7), 0);
	// The 5 is the top spacing of 3 plus the bottom spacing of 2; the char and space spacings do
	// not enter the height.
	EXPECT_EQ(font->get_height(), e.ascent + e.descent + 5);
	EXPECT_EQ(font->get_ascent(), e.ascent + 3);
	EXPECT_EQ(font->get_descent(), e.descent + 2);
	const int adv_a = e.glyphs.at('A').advance, adv_sp = e.glyphs.at(' ').advance;
	const int kern = e.kerning.at({ 'A', 'V' });
	EXPECT_EQ(font->get_char_size('A', 'V').x, adv_a + kern + 1);
	EXPECT_EQ(font->get_char_size('A').x, adv_a); // last: no char spacing
	EXPECT_EQ(font->draw_char(canvas_item, Point2(), 'A'), adv_a + 1);
	// A space takes the char spacing even with no next character, unlike the 'A' above, and the
	// space spacing on top. The draw below answers with the char spacing alone.
	EXPECT_EQ(font->get_char_size(' ').x, adv_sp + 1 + 5);
	EXPECT_EQ(font->draw_char(canvas_item, Point2(), ' '), adv_sp + 1);

	// Sizes outside 1 to 4096 are stored and refused; the sized font stays.
	Ref<DynamicFontAtSize> before = font->get_sized_font();
	struct Row {
		int size;
		const char *report;
	} rows[] = { { 0, "Condition ' cache_id.size<1 ' is true." }, { 4097, "Condition ' cache_id.size>4096 ' is true." } };
	for (const Row &row : rows) {
		ReportCapture reports;
		font->set("font/size", row.size);
		EXPECT_EQ(font->get_size(), row.size);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, row.report);
		EXPECT_EQ(font->get_sized_font(), before);
	}
	// Data set while the size is refused makes no sized font.
	Ref<DynamicFont> huge = memnew(DynamicFont);
	{
		ReportCapture reports;
		// The capture keeps the report of the refused size out of the test's output.
		huge->set_size(100000);
	}
	huge->set_font_data(data_at(DEJAVU));
	EXPECT_TRUE(huge->get_sized_font().is_null());
	// With no sized font the answer is the same (1, 1) placeholder as for a font without data.
	EXPECT_EQ(huge->get_char_size('A'), Size2(1, 1));
}

TEST_F(DynamicFontTest, WithoutDataOrFileTheFontAnswersPlaceholders) {
	Ref<DynamicFont> font = memnew(DynamicFont);
	EXPECT_EQ(font->get_height(), 1.0f);
	EXPECT_EQ(font->get_ascent(), 1.0f);
	EXPECT_EQ(font->get_char_size('A'), Size2(1, 1));
	EXPECT_EQ(font->draw_char(canvas_item, Point2(), 'A'), 0);

	TempFolder tmp;
	ReportCapture reports;
	font->set_font_data(data_at(tmp.str("missing.ttf")));
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Condition ' !f ' is true. returned: ERR_CANT_OPEN");
	font->set_spacing(DynamicFont::SPACING_CHAR, 2);
	EXPECT_EQ(font->get_char_size('A'), Size2(1, 1));
	EXPECT_EQ(font->draw_char(canvas_item, Point2(), 'A'), 2);
	// A failed load still leaves a sized font, which answers 2 where a font without data answers
	// 1. The 2 is not the char spacing set above, as that never enters the height.
	EXPECT_EQ(font->get_height(), 2);

	// Bytes that are no font fail when FreeType opens the face.
	tmp.write("junk.ttf", "not a font at all");
	reports.clear();
	Ref<DynamicFont> junk = font_of(data_at(tmp.str("junk.ttf")), 16);
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Condition ' error ' is true. returned: ERR_FILE_CANT_OPEN");
	reports.clear();
	// Data without a path still produces a sized font object, but one that is not loaded, so a
	// caller has to check is_loaded and not just for null.
	Ref<DynamicFont> none = font_of(Ref<DynamicFontData>(memnew(DynamicFontData)), 16);
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Method/Function Failed, returning: ERR_UNCONFIGURED");
	EXPECT_FALSE(none->get_sized_font()->is_loaded());
}

TEST_F(DynamicFontTest, SizedFontsAreSharedPerKeyAndLeaveTheCacheWhenUnused) {
	Ref<DynamicFontData> data = data_at(DEJAVU);
	Ref<DynamicFont> a = font_of(data, 16);
	Ref<DynamicFont> b = font_of(data, 16);
	EXPECT_EQ(a->get_sized_font(), b->get_sized_font());
	EXPECT_EQ(data->get_sized_font_count(), 1);
	b->set_use_filter(true);
	EXPECT_NE(a->get_sized_font(), b->get_sized_font());
	EXPECT_EQ(data->get_sized_font_count(), 2);
	// Going back to the old key rejoins the font that a still holds, and the filtered one, now
	// without users, leaves the cache at once.
	b->set_use_filter(false);
	EXPECT_EQ(data->get_sized_font_count(), 1);
	a = Ref<DynamicFont>();
	b = Ref<DynamicFont>();
	// The cache does not keep its fonts alive: the data is still held here, yet its count falls to
	// 0 with the last font.
	EXPECT_EQ(data->get_sized_font_count(), 0);

	DynamicFontData::CacheID k1, k2, k3;
	k1.size = 16;
	k1.filter = true;
	k2.size = 20;
	k3.size = 16;
	k3.mipmaps = k3.filter = true;
	EXPECT_TRUE(k1 < k2);
	// Size is compared before the flags: k3 has both flags set and still sorts before k2, because
	// 16 is less than 20.
	EXPECT_TRUE(k3 < k2);
	// These two differ only in mipmaps, which must be enough to keep them apart as keys.
	EXPECT_TRUE(k1 < k3);
	EXPECT_FALSE(k3 < k1);
}

TEST_F(DynamicFontTest, LoaderAndTresRoundTrip) {
	ResourceFormatLoaderDynamicFont loader;
	// The extension is matched whatever its case.
	EXPECT_EQ(loader.get_resource_type("a/b.OTF"), "DynamicFontData");
	EXPECT_EQ(loader.get_resource_type("a/b.ttf"), "DynamicFontData");
	EXPECT_EQ(loader.get_resource_type("a/b.fnt"), "");
	EXPECT_TRUE(loader.handles_type("DynamicFontData"));
	EXPECT_FALSE(loader.handles_type("DynamicFont"));
	Error err = FAILED;
	Ref<DynamicFontData> missing = loader.load("res://nothing.ttf", "", &err);
	// Loading only stores the path, so a missing file is no error yet; it is reported when a font
	// first needs the face.
	EXPECT_EQ(err, OK);
	ASSERT_TRUE(missing.is_valid());
	EXPECT_EQ(missing->get_font_path(), "res://nothing.ttf");

	TempFolder tmp;
	tmp.make_dir("project");
	TestGlobals globals(tmp.str("project"));
	{
		// Copied in binary mode, since a text read may alter a font's bytes on some platforms.
		std::ifstream in(fixtures().folder.at("tiny.ttf"), std::ios::binary);
		std::stringstream bytes;
		bytes << in.rdbuf();
		tmp.write("project/tiny.ttf", bytes.str());
	}
	Ref<DynamicFontData> data = ResourceLoader::load("res://tiny.ttf");
	ASSERT_TRUE(data.is_valid());
	Ref<DynamicFont> font = font_of(data, 16);
	font->set_spacing(DynamicFont::SPACING_CHAR, 2);
	font->set_use_mipmaps(true);
	font->add_fallback(data_at(DEJAVU));
	ASSERT_EQ(ResourceSaver::save("res://font.tres", font), OK);
	// A spacing left at 0 is not written to the file.
	EXPECT_EQ(tmp.read("project/font.tres").find("extra_spacing/top"), std::string::npos);

	// The last argument asks for a load that bypasses the resource cache, so this font is built
	// from the saved text and is not the one still in memory.
	Ref<DynamicFont> back = ResourceLoader::load("res://font.tres", "", true);
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(back->get_size(), 16);
	EXPECT_TRUE(back->get_use_mipmaps());
	EXPECT_EQ(back->get_spacing(DynamicFont::SPACING_CHAR), 2);
	ASSERT_TRUE(back->get_font_data().is_valid());
	EXPECT_EQ(back->get_font_data()->get_font_path(), "res://tiny.ttf");
	ASSERT_EQ(back->get_fallback_count(), 1);
	EXPECT_EQ(back->get_fallback(0)->get_font_path(), DEJAVU);
	EXPECT_EQ(back->get_char_size('A', 'V'), font->get_char_size('A', 'V'));
	// The tiny font lacks C, so equal sizes here mean that the fallback came back and works, not
	// just that it is listed.
	EXPECT_EQ(back->get_char_size('C'), font->get_char_size('C'));
}
