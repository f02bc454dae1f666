// Dynamic fonts beside FreeType itself and a plain hash map: rendering 1,000
// distinct glyphs of DejaVu Sans at 16 and 64 pixels through a fresh
// DynamicFontAtSize (every new glyph packs its cell and re-uploads its whole
// texture) against FT_Load_Char with FT_LOAD_RENDER for the same characters,
// each bitmap copied into one buffer; and measuring a 10,000-character string
// whose glyphs are cached against one std::unordered_map lookup per character.
#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "bench/support/scene_setup.h"
#include "scene/resources/dynamic_font.h"

namespace {

const char *DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/* 1,000 distinct characters DejaVu Sans has: Latin, Greek, Cyrillic and more. */
const std::vector<CharType> &glyph_set() {
	static std::vector<CharType> chars = [] {
		std::vector<CharType> out;
		FT_Library lib;
		FT_Face face;
		FT_Init_FreeType(&lib);
		FT_New_Face(lib, DEJAVU, 0, &face);
		for (CharType c = 0x21; out.size() < 1000 && c < 0x3000; c++) {
			if (FT_Get_Char_Index(face, (FT_ULong)c))
				out.push_back(c);
		}
		FT_Done_FreeType(lib);
		return out;
	}();
	return chars;
}

void BM_DynamicFontRenderGlyphs(benchmark::State &state) {
	bench_scene_setup();
	const std::vector<CharType> &chars = glyph_set();
	Ref<DynamicFontData> data = memnew(DynamicFontData);
	data->set_font_path(DEJAVU);
	DynamicFontData::CacheID id;
	id.size = (int)state.range(0);
	const Vector<Ref<DynamicFontAtSize>> none;
	int textures = 0, side = 0;
	for (auto _ : state) {
		Ref<DynamicFontAtSize> sized = data->_get_dynamic_font_at_size(id);
		float w = 0;
		for (CharType c : chars)
			w += sized->get_char_size(c, 0, none).x;
		benchmark::DoNotOptimize(w);
		textures = sized->get_texture_count();
		side = sized->get_texture_side(0);
		state.PauseTiming();
		sized = Ref<DynamicFontAtSize>(); // the textures go with it
		state.ResumeTiming();
	}
	state.counters["textures"] = textures;
	state.counters["side"] = side;
	state.SetItemsProcessed(state.iterations() * (int64_t)chars.size());
}
BENCHMARK(BM_DynamicFontRenderGlyphs)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_FreeTypeRenderGlyphs(benchmark::State &state) {
	const std::vector<CharType> &chars = glyph_set();
	std::vector<uint8_t> buffer;
	for (auto _ : state) {
		FT_Library lib;
		FT_Face face;
		FT_Init_FreeType(&lib);
		FT_New_Face(lib, DEJAVU, 0, &face);
		FT_Set_Pixel_Sizes(face, 0, (FT_UInt)state.range(0));
		buffer.clear();
		for (CharType c : chars) {
			if (FT_Load_Char(face, (FT_ULong)c, FT_LOAD_RENDER))
				continue;
			const FT_Bitmap &b = face->glyph->bitmap;
			for (unsigned int y = 0; y < b.rows; y++) {
				const uint8_t *row = b.buffer + (ptrdiff_t)y * b.pitch;
				buffer.insert(buffer.end(), row, row + b.width);
			}
		}
		benchmark::DoNotOptimize(buffer.data());
		FT_Done_FreeType(lib);
	}
	state.SetItemsProcessed(state.iterations() * (int64_t)chars.size());
}
BENCHMARK(BM_FreeTypeRenderGlyphs)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

/* A 10,000-character line of the first 90 glyphs, all already cached. */
std::vector<CharType> cached_text() {
	const std::vector<CharType> &chars = glyph_set();
	std::vector<CharType> text;
	uint32_t s = 2463534242u;
	for (int i = 0; i < 10000; i++) {
		s ^= s << 13;
		s ^= s >> 17;
		s ^= s << 5;
		text.push_back(chars[s % 90]);
	}
	return text;
}

void BM_DynamicFontMeasureCached(benchmark::State &state) {
	bench_scene_setup();
	Ref<DynamicFontData> data = memnew(DynamicFontData);
	data->set_font_path(DEJAVU);
	DynamicFontData::CacheID id;
	Ref<DynamicFontAtSize> sized = data->_get_dynamic_font_at_size(id);
	const Vector<Ref<DynamicFontAtSize>> none;
	const std::vector<CharType> text = cached_text();
	for (CharType c : text)
		sized->get_char_size(c, 0, none);
	for (auto _ : state) {
		float w = 0;
		for (CharType c : text)
			w += sized->get_char_size(c, 0, none).x;
		benchmark::DoNotOptimize(w);
	}
	state.SetItemsProcessed(state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_DynamicFontMeasureCached)->Unit(benchmark::kMicrosecond);

void BM_HashMapMeasureCached(benchmark::State &state) {
	struct Advance {
		float advance, height;
	};
	std::unordered_map<CharType, Advance> map;
	const std::vector<CharType> text = cached_text();
	for (CharType c : text)
		map[c] = Advance{ (float)(c % 13), 19 };
	for (auto _ : state) {
		float w = 0;
		for (CharType c : text) {
			auto found = map.find(c);
			if (found != map.end())
				w += found->second.advance;
		}
		benchmark::DoNotOptimize(w);
	}
	state.SetItemsProcessed(state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_HashMapMeasureCached)->Unit(benchmark::kMicrosecond);

} // namespace
