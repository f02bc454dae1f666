// The texture kinds against the recording visual server: each operation's
// server calls in order with their arguments, the script draw methods with
// their defaults, atlas regions clipped at every edge, a large texture drawn
// mirrored, the cube map's sides and flags, and the refusals. Then, over the
// headless build's own servers, uploads read back and the stored forms of
// every kind through the text and binary resource formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "drivers/png/image_loader_png.h"
#include "scene/register_scene_types.h"
#include "scene/resources/texture.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/png_decoder_once.h"
#include "tests/scene/resources/texture_calls.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"

namespace {

// The smallest concrete Texture a test can hand to an atlas: its size is a fixed 64 x 32, it
// reports alpha, and its RID is whatever the test plants. None of its methods reach the server, so
// a test can tell a value the atlas passed through from one the atlas made up.
class PlainTexture : public Texture {
	OBJ_TYPE(PlainTexture, Texture);

public:
	RID rid;
	// Starts at 0 and holds the last value given to set_flags, so a change seen here shows that a
	// holder forwarded its flags.
	uint32_t flags = 0;
	int get_width() const override { return 64; }
	int get_height() const override { return 32; }
	RID get_rid() const override { return rid; }
	bool has_alpha() const override { return true; }
	void set_flags(uint32_t p_flags) override { flags = p_flags; }
	uint32_t get_flags() const override { return flags; }
};

// Builds an RGB image whose byte i is i * 7 + 3, cut to eight bits. A 3 x 2 picture has 18 bytes
// running 3, 10, 17 up to 122, and the last test spells out that same run in its stored text. In
// larger pictures the value wraps: byte 36 is 255 and byte 37 is 6.
Image rgb_picture(int p_width, int p_height) {
	Image image(p_width, p_height, false, Image::FORMAT_RGB);
	DVector<uint8_t> data = image.get_data();
	{
		// The write access lives in its own block, so it has ended before the buffer is handed to
		// create().
		DVector<uint8_t>::Write w = data.write();
		for (int i = 0; i < data.size(); i++)
			w[i] = (uint8_t)(i * 7 + 3);
	}
	image.create(p_width, p_height, 0, Image::FORMAT_RGB, data);
	return image;
}

// Copies the raw pixel buffer by its length, so zero bytes do not cut it short, and a failed
// comparison prints the content. Width, height and format are not part of the result.
std::string bytes_of(const Image &p_image) {
	DVector<uint8_t> data = p_image.get_data();
	DVector<uint8_t>::Read r = data.read();
	return std::string((const char *)r.ptr(), data.size());
}

// Each test starts with the scene types registered, a canvas item that the call log prints as "C",
// and an empty log. The tests lean on calls.take(), which returns the calls recorded since the
// last take and leaves none behind, so each expected list covers just the operations since then.
class TextureTest : public testing::Test {
protected:
	TextureCalls calls;
	RID canvas_item;

	void SetUp() override {
		register_scene_types();
		canvas_item = scene_servers()->visual.rec.create("test_canvas_item");
		calls.names[canvas_item] = "C";
		// Creating the canvas item is itself recorded, so the log is emptied here; otherwise every
		// test's first take would begin with that call.
		scene_servers()->clear_calls();
	}
	void TearDown() override { scene_servers()->clear_calls(); }

	/* An image texture made on the double, its RID named p_name. */
	Ref<ImageTexture> image_texture(const char *p_name, int p_width, int p_height, Image::Format p_format = Image::FORMAT_RGB) {
		Ref<ImageTexture> texture = memnew(ImageTexture);
		// Calls on this texture print the given name instead of a RID. Reusing a name is fine,
		// since the entry is keyed by the new texture's own RID.
		calls.names[texture->get_rid()] = p_name;
		texture->create(p_width, p_height, p_format);
		// Drops the calls for creating and allocating the texture, so a test's expected list
		// begins with its own first operation.
		calls.take();
		return texture;
	}
};

} // namespace

TEST_F(TextureTest, AtlasWithoutAnAtlas) {
	Ref<AtlasTexture> atlas = memnew(AtlasTexture);
	EXPECT_EQ(atlas->get_region(), Rect2());
	EXPECT_EQ(atlas->get_size(), Size2(1, 1));
	EXPECT_FALSE(atlas->get_rid().is_valid());
	EXPECT_FALSE(atlas->has_alpha());
	atlas->set_flags(Texture::FLAG_FILTER);
	EXPECT_EQ(atlas->get_flags(), 0u);
	EXPECT_EQ(atlas->get_save_type(), "Texture");
	EXPECT_EQ(atlas->get_base_extension(), "atex");
	// Both are preset to values that no real result here would have, so a write by the refused
	// query would show.
	Rect2 dst(1, 1, 1, 1), src(2, 2, 2, 2);
	atlas->draw(canvas_item, Point2());
	atlas->draw_rect(canvas_item, Rect2(0, 0, 4, 4), false);
	atlas->draw_rect_region(canvas_item, Rect2(0, 0, 4, 4), Rect2(0, 0, 1, 1));
	EXPECT_FALSE(atlas->get_rect_region(Rect2(0, 0, 4, 4), Rect2(0, 0, 1, 1), dst, src));
	EXPECT_EQ(dst, Rect2(1, 1, 1, 1));
	// One take covers the flag change and all three draws: with no atlas there is nothing to
	// forward to and nothing to draw.
	EXPECT_TRUE(calls.take().empty());
}

TEST_F(TextureTest, AtlasSizeFromItsAtlas) {
	RID_Owner<int> owner;
	int dummy = 0;
	Ref<PlainTexture> source = memnew(PlainTexture);
	// A local owner makes a valid RID without any server. It refers to the local int, which lives
	// as long as the test.
	source->rid = owner.make_rid(&dummy);
	Ref<AtlasTexture> atlas = memnew(AtlasTexture);
	atlas->set_atlas(source);
	EXPECT_EQ(atlas->get_rid(), source->rid);
	EXPECT_TRUE(atlas->has_alpha());
	atlas->set_flags(Texture::FLAG_REPEAT);
	EXPECT_EQ(source->flags, (uint32_t)Texture::FLAG_REPEAT); // the shared atlas changes

	// The size is worked out for each side on its own. A nonzero region side gives region plus
	// margin size, so 8 + 3 = 11 and 6 + 2 = 8. A zero side gives the atlas's own side and leaves
	// the margin out, which is why the last row is 32 high and not 34. The positions of region and
	// margin play no part.
	struct Row {
		Rect2 region, margin;
		Size2 size;
	} rows[] = {
		{ Rect2(), Rect2(), Size2(64, 32) }, // a zero side is the atlas's
		{ Rect2(2, 4, 8, 6), Rect2(), Size2(8, 6) },
		{ Rect2(2, 4, 8, 6), Rect2(1, 1, 3, 2), Size2(11, 8) },
		{ Rect2(0, 0, 8, 0), Rect2(0, 0, 3, 2), Size2(11, 32) },
	};
	for (const Row &row : rows) {
		atlas->set_region(row.region);
		atlas->set_margin(row.margin);
		EXPECT_EQ(atlas->get_region(), row.region);
		EXPECT_EQ(atlas->get_margin(), row.margin);
		EXPECT_EQ(atlas->get_size(), row.size);
	}
	owner.free(source->rid);
}

TEST_F(TextureTest, FlagsAndDefaults) {
	EXPECT_EQ(Texture::FLAGS_DEFAULT, Texture::FLAG_MIPMAPS | Texture::FLAG_REPEAT | Texture::FLAG_FILTER);
	// The constants are read through the type database, by the names and numbers that scripts see,
	// so a missing or altered binding fails here even if the C++ enum is right.
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Texture", "FLAG_VIDEO_SURFACE"), 4096);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Texture", "FLAG_MIRRORED_REPEAT"), 32);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("CubeMap", "FLAGS_DEFAULT"), 7);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("ImageTexture", "STORAGE_COMPRESS_LOSSLESS"), 2);
	// Texture is registered as a base only: scripts can name it and use its constants but cannot
	// create one.
	EXPECT_FALSE(ObjectTypeDB::can_instance("Texture"));
	for (const char *kind : { "ImageTexture", "AtlasTexture", "LargeTexture", "CubeMap" }) {
		SCOPED_TRACE(kind);
		EXPECT_TRUE(ObjectTypeDB::can_instance(kind));
	}
}

TEST_F(TextureTest, NewImageTexture) {
	Ref<ImageTexture> texture = memnew(ImageTexture);
	// The name has to be known before the texture goes away, because the "free: T" line at the end
	// is printed from it.
	calls.names[texture->get_rid()] = "T";
	EXPECT_EQ(texture->get_flags(), 7u);
	EXPECT_EQ(texture->get_size(), Size2(0, 0));
	EXPECT_EQ(texture->get_storage(), ImageTexture::STORAGE_RAW);
	EXPECT_FLOAT_EQ(texture->get_lossy_storage_quality(), 0.7f);
	EXPECT_EQ(texture->get_format(), Image::FORMAT_GRAYSCALE); // defined before the first create
	EXPECT_FALSE(texture->has_alpha());
	EXPECT_EQ(texture->get_base_extension(), "tex");
	EXPECT_EQ(texture->get_save_type(), "Texture");
	// The constructor asks the server for a texture at once, but nothing is allocated until there
	// is a size. The getters above add no calls, so they answer from the object's own fields.
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "texture_create" }));
	texture->draw(canvas_item, Point2(1, 1));
	texture->draw_rect(canvas_item, Rect2(0, 0, 4, 4), false);
	texture->draw_rect_region(canvas_item, Rect2(0, 0, 4, 4), Rect2(0, 0, 1, 1));
	EXPECT_TRUE(calls.take().empty()); // a texture of 0 x 0 draws nothing
	// This is the last reference, so the texture is destroyed here and gives its RID back to the
	// server.
	texture.unref();
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "free: T" }));
}

TEST_F(TextureTest, ImageTextureServerCalls) {
	Ref<ImageTexture> texture = memnew(ImageTexture);
	calls.names[texture->get_rid()] = "T";
	calls.take();
	Image picture = rgb_picture(3, 2);
	// The rows run in order on one texture and each builds on the state left by those before it,
	// so they cannot be reordered freely. The 3 x 2 picture sets the width, the override then
	// changes the height alone to 32, and the later draws therefore come out 3 x 32.
	struct Row {
		const char *what;
		std::function<void()> run;
		// An allocation prints name, width, height, format and flags, so "T 4 2 4 5" is 4 x 2,
		// RGBA and flags 5. An upload prints the image as size/format, then the side, which is 0
		// for a plain texture. Uploading through set_data also clears the reload hook, while
		// create_from_image does not touch it.
		std::vector<std::string> calls;
	} rows[] = {
		{ "create", [&] { texture->create(4, 2, Image::FORMAT_RGBA, 5); }, { "texture_allocate: T 4 2 4 5" } },
		{ "create from image", [&] { texture->create_from_image(picture, 1); }, { "texture_allocate: T 3 2 3 1", "texture_set_data: T img3x2/3 0" } },
		{ "create from image, script default", [&] { texture->call("create_from_image", picture); }, { "texture_allocate: T 3 2 3 7", "texture_set_data: T img3x2/3 0" } },
		{ "set data", [&] { texture->set_data(picture); }, { "texture_set_data: T img3x2/3 0", "texture_set_reload_hook: T 0 " } },
		{ "get data", [&] { texture->get_data(); }, { "texture_get_data: T 0" } },
		{ "set flags", [&] { texture->set_flags(6); }, { "texture_set_flags: T 6" } },
		{ "size override of one side", [&] { texture->set_size_override(Size2(0, 32)); }, { "texture_set_size_override: T 3 32" } },
		{ "draw with the script's defaults", [&] { texture->call("draw", canvas_item, Vector2(1, 2)); }, { "canvas_item_add_texture_rect: C (1 2 3 32) T false #1,1,1,1 false" } },
		{ "draw rect tiled", [&] { texture->call("draw_rect", canvas_item, Rect2(0, 0, -8, 8), true); }, { "canvas_item_add_texture_rect: C (0 0 -8 8) T true #1,1,1,1 false" } },
		{ "draw rect region", [&] { texture->call("draw_rect_region", canvas_item, Rect2(0, 0, 8, 8), Rect2(1, 0, 2, 2)); }, { "canvas_item_add_texture_rect_region: C (0 0 8 8) T (1 0 2 2) #1,1,1,1 false" } },
		{ "draw tinted, transposed", [&] { texture->draw(canvas_item, Point2(), Color(1, 0, 0, 0.5), true); }, { "canvas_item_add_texture_rect: C (0 0 3 32) T false #1,0,0,0.5 true" } },
		{ "fix alpha edges of RGB", [&] { texture->fix_alpha_edges(); }, {} },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		row.run();
		EXPECT_EQ(calls.take(), row.calls);
	}
	// The width still comes from the picture, since the override's zero side kept it; the height
	// is the override's 32.
	EXPECT_EQ(texture->get_size(), Size2(3, 32));
	EXPECT_EQ(texture->get_flags(), 6u);
}

TEST_F(TextureTest, ImageTextureStoredProperties) {
	Ref<ImageTexture> texture = memnew(ImageTexture);
	calls.names[texture->get_rid()] = "T";
	calls.take();
	// "flags" before "image": kept, then one allocation with them.
	bool valid = false;
	// There is no picture yet, so the flags are just remembered. The image that follows is
	// allocated with them in one call, instead of being allocated with the defaults and changed
	// afterwards.
	texture->set("flags", 5, &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(calls.take().empty());
	texture->set("image", rgb_picture(2, 2), &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "texture_allocate: T 2 2 3 5", "texture_set_data: T img2x2/3 0" }));
	// Once a picture is in place, a flag change goes straight to the server.
	texture->set("flags", 4, &valid);
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "texture_set_flags: T 4" }));
	// The refused value makes no server call either: the next take holds the size override alone.
	texture->set("image", 12, &valid); // not an image: not accepted
	EXPECT_FALSE(valid);
	// The property differs from set_size_override(), where a zero side keeps the current one. Here
	// (0, 32) is stored literally and the width really becomes 0.
	texture->set("size", Vector2(0, 32), &valid); // zero taken as it is
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "texture_set_size_override: T 0 32" }));
	EXPECT_EQ(texture->get_size(), Size2(0, 32));
	// A name that is not one of the texture's properties reads as nil.
	EXPECT_EQ(texture->get("image_data").get_type(), Variant::NIL);

	// The hint on "image" follows the storage mode, and its text is the quality as a short
	// decimal: 0.1234567 is cut to six digits, "0.123457", and 1.0 is plain "1".
	struct Row {
		ImageTexture::Storage storage;
		float quality;
		PropertyHint hint;
		const char *hint_text;
	} rows[] = {
		{ ImageTexture::STORAGE_RAW, 0.7f, PROPERTY_HINT_NONE, "0.7" },
		{ ImageTexture::STORAGE_COMPRESS_LOSSY, 0.1234567f, PROPERTY_HINT_IMAGE_COMPRESS_LOSSY, "0.123457" },
		{ ImageTexture::STORAGE_COMPRESS_LOSSLESS, 1.0f, PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS, "1" },
	};
	for (const Row &row : rows) {
		texture->set("storage", row.storage);
		texture->set("lossy_quality", row.quality);
		List<PropertyInfo> list;
		texture->get_property_list(&list);
		std::vector<std::string> names;
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			// Category entries are headings in the list, not properties, and would break up the
			// run of names compared below.
			if (E->get().usage & PROPERTY_USAGE_CATEGORY)
				continue;
			names.push_back(E->get().name.utf8().get_data());
			if (E->get().name == "image") {
				EXPECT_EQ(E->get().hint, row.hint);
				EXPECT_EQ(E->get().hint_string, row.hint_text);
			}
		}
		// The base classes list properties of their own, so the run is looked up by its first name
		// rather than by a fixed position.
		auto from = std::find(names.begin(), names.end(), "flags");
		ASSERT_LE(from + 5, names.end());
		// The order is part of the contract: properties are applied in it on loading, so "flags"
		// has to precede "image" for the single allocation checked above, and "size" has to follow
		// it because a new allocation resets the size.
		EXPECT_EQ(std::vector<std::string>(from, from + 5), (std::vector<std::string>{ "flags", "image", "size", "storage", "lossy_quality" }));
	}
	EXPECT_TRUE(calls.take().empty()); // storage and quality never reach the server

	// The older stored form: image, then storage and quality, then the size.
	Dictionary old;
	old["image"] = rgb_picture(4, 2);
	old["flags"] = 2;
	old["storage"] = 1;
	old["lossy_quality"] = 0.5;
	old["size"] = Vector2(8, 0);
	// Unlike the "size" property, a zero side in the old form means the picture's own side: (8, 0)
	// on a 4 x 2 picture becomes an override of 8 x 2. The old flags are in place before the image
	// too, as the allocation with 2 shows.
	texture->set("_data", old, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "texture_allocate: T 4 2 3 2", "texture_set_data: T img4x2/3 0", "texture_set_size_override: T 8 2" }));
	EXPECT_EQ(texture->get_storage(), ImageTexture::STORAGE_COMPRESS_LOSSY);
}

TEST_F(TextureTest, ImageTextureAlphaAndShrink) {
	struct Row {
		Image::Format format;
		bool alpha;
	} rows[] = {
		{ Image::FORMAT_GRAYSCALE, false },
		{ Image::FORMAT_GRAYSCALE_ALPHA, true },
		{ Image::FORMAT_RGB, false },
		{ Image::FORMAT_RGBA, true },
		{ Image::FORMAT_INDEXED, false },
		{ Image::FORMAT_INDEXED_ALPHA, true },
		{ Image::FORMAT_BC3, false }, // compressed, even with alpha
		{ Image::FORMAT_PVRTC4_ALPHA, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.format);
		// The answer comes from the format alone, as these textures were allocated but never given
		// pixels.
		EXPECT_EQ(image_texture("T", 8, 8, row.format)->has_alpha(), row.alpha);
	}

	Ref<ImageTexture> texture = image_texture("T", 5, 3);
	// The recording server keeps no pixels, so the picture that the shrink reads back is supplied
	// as a canned answer. It is erased right after the call so that later reads do not receive it.
	scene_servers()->visual.rec.answers["texture_get_data"] = rgb_picture(5, 3);
	texture->shrink_x2_and_keep_size();
	scene_servers()->visual.rec.answers.erase("texture_get_data");
	// Halving rounds down, so 5 x 3 becomes 2 x 1. The size override then restores 5 x 3, so draws
	// and layouts keep their size while the server holds the smaller picture. The flags, 7, carry
	// over into the new allocation.
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "texture_get_data: T 0", "texture_allocate: T 2 1 3 7", "texture_set_data: T img2x1/3 0", "texture_set_size_override: T 5 3" }));
	EXPECT_EQ(texture->get_size(), Size2(5, 3));
}

TEST_F(TextureTest, AtlasDrawsRegionsOfItsAtlas) {
	Ref<ImageTexture> sheet = image_texture("A", 64, 32);
	Ref<AtlasTexture> atlas = memnew(AtlasTexture);
	atlas->set_atlas(sheet);
	atlas->set_region(Rect2(10, 10, 20, 20));
	atlas->set_margin(Rect2(2, 3, 4, 6));
	// 20 + 4 wide and 20 + 6 high: the margin's size is the total added on both sides, and its
	// position is the part at the left and top.
	EXPECT_EQ(atlas->get_size(), Size2(24, 26));
	atlas->call("draw", canvas_item, Vector2(100, 100));
	// The target is twice the atlas texture's 24 x 26, so everything doubles: the region is drawn
	// 40 x 40 and the margin offset (2, 3) becomes (4, 6). Asking for tiling makes no difference
	// to the call.
	atlas->call("draw_rect", canvas_item, Rect2(0, 0, 48, 52), true);
	EXPECT_EQ(calls.take(), (std::vector<std::string>{
	                                "canvas_item_add_texture_rect_region: C (102 103 20 20) A (10 10 20 20) #1,1,1,1 false",
	                                "canvas_item_add_texture_rect_region: C (4 6 40 40) A (10 10 20 20) #1,1,1,1 false",
	                        }));

	// get_rect_region and draw_rect_region: the source in the atlas
	// texture's own pixels (margins included), clipped to the region.
	struct Row {
		const char *what;
		// Sources are measured from the margin's corner, and what is cut from the source is cut
		// from the target at the same scale. For "clipped at the right", 10 source pixels fill 20,
		// a scale of 2; just 5 of them lie inside the region, so the target is 10 wide and the
		// source starts at 10 + 15 = 25 in the atlas.
		Rect2 margin, rect, src;
		bool drawn;
		// A mirrored result keeps a negative width, but its position allows for the margins
		// changing places. With 2 at the left of a total of 8, the right side has 8 - 2 = 6, so
		// the mirrored region starts at 6. With a total of 4 both sides are 2, and the offset
		// looks unchanged.
		Rect2 out_rect, out_src;
	} rows[] = {
		{ "whole", Rect2(2, 3, 4, 6), Rect2(0, 0, 24, 26), Rect2(0, 0, 24, 26), true, Rect2(2, 3, 20, 20), Rect2(10, 10, 20, 20) },
		{ "mirrored across", Rect2(2, 3, 4, 6), Rect2(0, 0, -24, 26), Rect2(0, 0, 24, 26), true, Rect2(2, 3, -20, 20), Rect2(10, 10, 20, 20) },
		{ "mirrored, asymmetric margin", Rect2(2, 3, 8, 6), Rect2(0, 0, -28, 26), Rect2(0, 0, 28, 26), true, Rect2(6, 3, -20, 20), Rect2(10, 10, 20, 20) },
		{ "clipped at the left", Rect2(), Rect2(0, 0, 10, 10), Rect2(-5, 0, 10, 10), true, Rect2(5, 0, 5, 10), Rect2(10, 10, 5, 10) },
		{ "clipped at the top", Rect2(), Rect2(0, 0, 10, 10), Rect2(0, -4, 10, 10), true, Rect2(0, 4, 10, 6), Rect2(10, 10, 10, 6) },
		{ "clipped at the right", Rect2(), Rect2(0, 0, 20, 20), Rect2(15, 0, 10, 10), true, Rect2(0, 0, 10, 20), Rect2(25, 10, 5, 10) },
		{ "clipped at the bottom", Rect2(), Rect2(0, 0, 10, 10), Rect2(0, 18, 10, 10), true, Rect2(0, 0, 10, 2), Rect2(10, 28, 10, 2) },
		{ "wholly in the margin", Rect2(2, 3, 4, 6), Rect2(0, 0, 2, 2), Rect2(0, 0, 2, 2), false, Rect2(), Rect2() },
		{ "touching the region only", Rect2(), Rect2(0, 0, 5, 5), Rect2(20, 0, 5, 5), false, Rect2(), Rect2() },
		{ "far outside", Rect2(), Rect2(0, 0, 5, 5), Rect2(-100, -100, 5, 5), false, Rect2(), Rect2() },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		atlas->set_margin(row.margin);
		// Sentinel values, different from each other and from every expected result, so an output
		// written on a refused query is noticed.
		Rect2 out_rect(-1, -1, -1, -1), out_src(-2, -2, -2, -2);
		EXPECT_EQ(atlas->get_rect_region(row.rect, row.src, out_rect, out_src), row.drawn);
		// The draw gets the same input as the query, and its expected call is built from the
		// query's expected results, so the two cannot drift apart unnoticed.
		atlas->draw_rect_region(canvas_item, row.rect, row.src);
		std::vector<std::string> drawn = calls.take();
		if (row.drawn) {
			EXPECT_EQ(out_rect, row.out_rect);
			EXPECT_EQ(out_src, row.out_src);
			EXPECT_EQ(drawn, (std::vector<std::string>{ "canvas_item_add_texture_rect_region: C " + calls.arg(row.out_rect) + " A " + calls.arg(row.out_src) + " #1,1,1,1 false" }));
		} else {
			EXPECT_EQ(out_rect, Rect2(-1, -1, -1, -1)); // outputs untouched
			EXPECT_EQ(out_src, Rect2(-2, -2, -2, -2));
			EXPECT_TRUE(drawn.empty());
		}
	}

	// A zero region draws the whole atlas, but region draws use it as stored.
	atlas->set_region(Rect2());
	atlas->set_margin(Rect2());
	atlas->draw(canvas_item, Point2(1, 1));
	// The source is clipped against a region of 0 x 0, which leaves nothing, so the list below
	// holds just the call from draw().
	atlas->draw_rect_region(canvas_item, Rect2(0, 0, 4, 4), Rect2(0, 0, 4, 4));
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "canvas_item_add_texture_rect_region: C (1 1 64 32) A (0 0 64 32) #1,1,1,1 false" }));
}

TEST_F(TextureTest, LargeTextureSplitsDrawsOverItsPieces) {
	Ref<LargeTexture> large = memnew(LargeTexture);
	const char *names[] = { "P0", "P1", "P2" };
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(large->add_piece(Point2(256 * i, 0), image_texture(names[i], 256, 256)), i);
	// The overall size is stored separately and is not worked out from the pieces. Three pieces of
	// 256 side by side need 768 x 256 here for the scaling below to come out right.
	large->set_size(Size2(768, 256));
	EXPECT_EQ(large->get_rid(), RID());
	EXPECT_EQ(large->get_base_extension(), "ltex");

	large->call("draw", canvas_item, Vector2(10, 0));
	// Each piece's offset and size are multiplied by the signed ratio of target to stored size:
	// -384 / 768 = -0.5 across and 128 / 256 = 0.5 down. The piece at 256 therefore lands at -128
	// with a width of -128.
	large->call("draw_rect", canvas_item, Rect2(0, 0, -384, 128), true); // mirrored, tile ignored
	// The source spans 128 to 640, so it takes the right half of P0, all of P1 and the left half
	// of P2. The scale is -512 / 512 = -1, and P2, which starts 512 - 128 = 384 into the source,
	// lands at -384.
	large->call("draw_rect_region", canvas_item, Rect2(0, 0, -512, 256), Rect2(128, 0, 512, 256));
	EXPECT_EQ(calls.take(), (std::vector<std::string>{
	                                "canvas_item_add_texture_rect: C (10 0 256 256) P0 false #1,1,1,1 false",
	                                "canvas_item_add_texture_rect: C (266 0 256 256) P1 false #1,1,1,1 false",
	                                "canvas_item_add_texture_rect: C (522 0 256 256) P2 false #1,1,1,1 false",
	                                "canvas_item_add_texture_rect: C (0 0 -128 128) P0 false #1,1,1,1 false",
	                                "canvas_item_add_texture_rect: C (-128 0 -128 128) P1 false #1,1,1,1 false",
	                                "canvas_item_add_texture_rect: C (-256 0 -128 128) P2 false #1,1,1,1 false",
	                                "canvas_item_add_texture_rect_region: C (0 0 -128 256) P0 (128 0 128 256) #1,1,1,1 false",
	                                "canvas_item_add_texture_rect_region: C (-128 0 -256 256) P1 (0 0 256 256) #1,1,1,1 false",
	                                "canvas_item_add_texture_rect_region: C (-384 0 -128 256) P2 (0 0 128 256) #1,1,1,1 false",
	                        }));

	// Flags go to every piece; the first answers.
	large->set_flags(4);
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "texture_set_flags: P0 4", "texture_set_flags: P1 4", "texture_set_flags: P2 4" }));
	EXPECT_EQ(large->get_flags(), 4u);
	EXPECT_FALSE(large->has_alpha());
	// One piece with alpha is enough for the whole to report it; P0 and P1 are still plain RGB.
	// The helper empties the log before the piece is set, so the release of P2 is all that the
	// next take sees.
	large->set_piece_texture(2, image_texture("P2a", 4, 4, Image::FORMAT_RGBA));
	EXPECT_TRUE(large->has_alpha());
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "free: P2" })); // the replaced piece released

	// A size of 0 x 0 stops draw_rect, not draw; a zero source stops region draws.
	large->set_size(Size2());
	large->draw_rect(canvas_item, Rect2(0, 0, 4, 4), false);
	// A source width of 0 would leave no ratio to scale by, and the same holds for the 0 x 0 size
	// in the line above.
	large->draw_rect_region(canvas_item, Rect2(0, 0, 4, 4), Rect2(0, 0, 0, 4));
	EXPECT_TRUE(calls.take().empty());
}

TEST_F(TextureTest, LargeTextureRefusals) {
	Ref<LargeTexture> large = memnew(LargeTexture);
	Ref<ImageTexture> piece = image_texture("P", 8, 8);
	large->add_piece(Point2(), piece);
	struct Row {
		const char *what;
		std::function<void()> run;
		// The expected text quotes the checked condition as it is written in the source, so even
		// an equivalent rewording of that condition changes these strings.
		const char *report;
	} rows[] = {
		{ "null piece added", [&] { EXPECT_EQ(large->add_piece(Point2(), Ref<Texture>()), -1); }, "Condition ' p_texture.is_null() ' is true. returned: -1" },
		{ "null piece set", [&] { large->set_piece_texture(0, Ref<Texture>()); }, "Parameter ' p_texture ' is null." },
		{ "offset out of range", [&] { large->set_piece_offset(1, Point2(1, 1)); }, "Index p_idx out of size (pieces.size())." },
		{ "offset read out of range", [&] { EXPECT_EQ(large->get_piece_offset(5), Vector2()); }, "Index p_idx out of size (pieces.size())." },
		{ "texture read out of range", [&] { EXPECT_TRUE(large->get_piece_texture(-1).is_null()); }, "Index p_idx out of size (pieces.size())." },
		{ "empty stored array", [&] { large->call("_set_data", Array()); }, "Condition ' p_array.size()<1 ' is true." },
		{ "even stored array", [&] { Array a; a.push_back(Vector2()); a.push_back(piece); large->call("_set_data", a); }, "Condition ' !(p_array.size()&1) ' is true." },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// The capture lives for one row, so the comparison demands exactly one report from that
		// row's operation.
		ReportCapture capture;
		row.run();
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ row.report }));
		EXPECT_EQ(large->get_piece_count(), 1);
		EXPECT_TRUE(large->get_piece_texture(0) == piece); // every piece still holds a texture
	}
	large->draw(canvas_item, Point2());
	EXPECT_EQ(calls.take().size(), 1u);

	// The stored array: a non-texture pair is refused and skipped.
	Array stored;
	stored.push_back(Vector2(0, 0));
	stored.push_back(piece);
	stored.push_back(Vector2(8, 0));
	stored.push_back(7);
	stored.push_back(Vector2(64.9, 64));
	ReportCapture capture;
	large->call("_set_data", stored);
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' p_texture.is_null() ' is true. returned: -1" }));
	// The piece held before the call is gone: the good pair alone is counted, so the array
	// replaces the list instead of adding to it.
	EXPECT_EQ(large->get_piece_count(), 1);
	// The stored size is cut to whole pixels, not rounded: 64.9 becomes 64.
	EXPECT_EQ(large->get_size(), Size2(64, 64));
	Ref<LargeTexture> fresh = memnew(LargeTexture);
	// With no pieces, the array is the closing size alone, which is also the shortest form that
	// _set_data accepts.
	Array empty = fresh->call("_get_data");
	ASSERT_EQ(empty.size(), 1);
	EXPECT_EQ(Vector2(empty[0]), Vector2(0, 0));
}

// An atlas and a large texture hold textures, which may hold others: one
// that would hold itself, directly or through others, is refused, and
// what each held stays; a texture held twice, by one or by several, is no
// cycle. Its queries (size, alpha, flags) recursed without end before.
TEST_F(TextureTest, ATextureThatWouldHoldItselfIsRefused) {
	Ref<ImageTexture> image = image_texture("I", 8, 4);
	Ref<AtlasTexture> atlas = memnew(AtlasTexture);
	Ref<AtlasTexture> outer = memnew(AtlasTexture);
	Ref<LargeTexture> large = memnew(LargeTexture);
	atlas->set_atlas(image);
	outer->set_atlas(atlas);
	large->add_piece(Point2(), outer);
	const std::string holds = "The texture given is this one or holds it: a texture cannot hold itself.";
	// The chain is large, outer, atlas, image, each holding the next. Each row tries to close it
	// into a loop, from a texture holding itself to one reached through several others. The last
	// row clears its extra atlas afterwards, and giving a null atlas makes no report.
	struct Row {
		const char *what;
		std::function<void()> run;
	} rows[] = {
		{ "an atlas as its own atlas", [&] { atlas->set_atlas(atlas); } },
		{ "an atlas whose atlas it is", [&] { atlas->set_atlas(outer); } },
		{ "a large texture holding it as a piece's atlas", [&] { atlas->set_atlas(large); } },
		{ "a large texture as its own piece", [&] { EXPECT_EQ(large->add_piece(Point2(), large), -1); } },
		{ "a large texture as its own piece, set", [&] { large->set_piece_texture(0, large); } },
		{ "a piece whose atlas holds the large texture", [&] { Ref<AtlasTexture> cut = memnew(AtlasTexture); cut->set_atlas(large); EXPECT_EQ(large->add_piece(Point2(), cut), -1); cut->set_atlas(Ref<Texture>()); } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		ReportCapture capture;
		row.run();
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ holds }));
		// The whole chain is checked after each row, so a refusal that first dropped the old
		// texture would fail here.
		EXPECT_TRUE(atlas->get_atlas() == image);
		EXPECT_TRUE(outer->get_atlas() == atlas);
		ASSERT_EQ(large->get_piece_count(), 1);
		EXPECT_TRUE(large->get_piece_texture(0) == outer);
	}
	// The width and the RID come up through two atlases without a region, down from the image.
	EXPECT_EQ(outer->get_width(), 8);
	EXPECT_EQ(outer->get_rid(), image->get_rid());
	EXPECT_EQ(large->has_alpha(), image->has_alpha());

	// Held twice is no cycle: by one large texture, then by another.
	ReportCapture capture;
	EXPECT_EQ(large->add_piece(Point2(8, 0), outer), 1);
	Ref<LargeTexture> around = memnew(LargeTexture);
	// Here outer is reached both directly and through large, where it sits twice. A check that
	// refused any texture met a second time, instead of asking whether the holder itself is met,
	// would fail on this.
	EXPECT_EQ(around->add_piece(Point2(), large), 0);
	EXPECT_EQ(around->add_piece(Point2(), outer), 1);
	Ref<AtlasTexture> top = memnew(AtlasTexture);
	top->set_atlas(around);
	EXPECT_TRUE(top->get_atlas() == around);
	EXPECT_EQ(capture.texts(), std::vector<std::string>());
}

TEST_F(TextureTest, CubeMapSidesAndFlags) {
	Ref<CubeMap> cube = memnew(CubeMap);
	calls.names[cube->get_rid()] = "K";
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "texture_create" }));
	EXPECT_EQ(cube->get_base_extension(), "cbm");
	cube->set_flags(4); // no side yet: stored only
	EXPECT_TRUE(calls.take().empty());
	// The first side set decides the allocation: its 64 x 64, its format, and the flags stored
	// above joined with the cube-map bit, 4 + 2048 = 2052.
	cube->set_side(CubeMap::SIDE_BOTTOM, rgb_picture(64, 64));
	cube->set_side(CubeMap::SIDE_TOP, rgb_picture(8, 8)); // later sides never allocate
	cube->set_flags(7);
	// A side that was never set comes back empty without asking the server, so the list below has
	// no read for it.
	EXPECT_TRUE(cube->get_side(CubeMap::SIDE_LEFT).empty());
	cube->get_side(CubeMap::SIDE_BOTTOM);
	EXPECT_EQ(calls.take(), (std::vector<std::string>{
	                                "texture_allocate: K 64 64 3 2052",
	                                "texture_set_data: K img64x64/3 2",
	                                "texture_set_data: K img8x8/3 3",
	                                "texture_set_flags: K 2055",
	                                "texture_get_data: K 2",
	                        }));
	EXPECT_EQ(cube->get_flags(), 7u); // never with the cube-map bit
	// The size is that of the first side, not of the 8 x 8 one set later.
	EXPECT_EQ(cube->get_width(), 64);

	struct Row {
		const char *what;
		std::function<void()> run;
		// The second row breaks two rules at once and pins their order: the empty image is
		// reported before the side index is looked at. In the last row the number turns into an
		// empty image and is refused with a report, yet the property still counts as accepted,
		// unlike "image" on an image texture.
		const char *report;
	} rows[] = {
		{ "side 6", [&] { cube->set_side(CubeMap::Side(6), rgb_picture(2, 2)); }, "Index p_side out of size (6)." },
		{ "empty image first", [&] { cube->set_side(CubeMap::Side(6), Image()); }, "Condition ' p_image.empty() ' is true." },
		{ "read side 6", [&] { EXPECT_TRUE(cube->get_side(CubeMap::Side(6)).empty()); }, "Index p_side out of size (6)." },
		{ "read side -1", [&] { EXPECT_TRUE(cube->get_side(CubeMap::Side(-1)).empty()); }, "Index p_side out of size (6)." },
		{ "side property of another type", [&] { bool valid = false; cube->set("side/top", 12, &valid); EXPECT_TRUE(valid); }, "Condition ' p_image.empty() ' is true." },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		ReportCapture capture;
		row.run();
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ row.report }));
		EXPECT_TRUE(calls.take().empty());
	}

	List<PropertyInfo> list;
	cube->get_property_list(&list);
	std::vector<std::string> stored;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		// Only properties that are saved matter here, since this order is the order in the stored
		// file. "flags" leads, so the first side to load is allocated with the right ones.
		if (E->get().usage & PROPERTY_USAGE_STORAGE)
			stored.push_back(E->get().name.utf8().get_data());
	}
	auto from = std::find(stored.begin(), stored.end(), "flags");
	ASSERT_LE(from + 8, stored.end());
	EXPECT_EQ(std::vector<std::string>(from, from + 8), (std::vector<std::string>{ "flags", "side/left", "side/right", "side/bottom", "side/top", "side/front", "side/back", "lossy_quality" }));
}

TEST_F(TextureTest, ReloadHooksFollowThePath) {
	Ref<ImageTexture> texture = image_texture("T", 4, 4);
	texture->set_path("res://a.png"); // the recording server needs no hooks: none given
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "texture_set_path: T res://a.png", "has_feature: 2" }));
	// From here the server claims to need hooks, so each change of path ends with a hook call: the
	// texture's ID and method to set one, or 0 and an empty name to clear it.
	scene_servers()->visual.rec.answers["has_feature"] = true;
	struct Row {
		const char *path;
		bool hooked;
	} rows[] = {
		{ "res://b.png", true },
		{ "res://c.txt", false }, // no decoder for it
		{ "res://d.tres::3", false },
		{ "user://e.png", false },
	};
	png_decoder_once();
	for (const Row &row : rows) {
		SCOPED_TRACE(row.path);
		texture->set_path(row.path);
		// The instance ID is not known beforehand, so the expected text is built from the live
		// texture.
		std::string hook = row.hooked ? std::to_string(texture->get_instance_ID()) + " _reload_hook" : "0 ";
		EXPECT_EQ(calls.take(), (std::vector<std::string>{ std::string("texture_set_path: T ") + row.path, "has_feature: 2", "texture_set_reload_hook: T " + hook }));
	}
	scene_servers()->visual.rec.answers.erase("has_feature");
	texture->set_path("");
	calls.take();
	texture->reload_from_file(); // not a project file: nothing
	EXPECT_TRUE(calls.take().empty());
}

// Over the headless build's own servers (in a process of its own, so the
// recording double stays the singleton here): what is uploaded reads back,
// and each kind's stored form goes through both resource formats unchanged.
TEST_F(TextureTest, UploadsReadBackAndStoredFormsRoundTrip) {
	// The order inside matters: the server is initialised before any texture asks it for a RID,
	// and the PNG packer exists before anything is saved in binary.
	EXPECT_IN_FRESH_PROCESS({
		RasterizerDummy *rasterizer = memnew(RasterizerDummy);
		VisualServerRaster *visual = memnew(VisualServerRaster(rasterizer)); // takes over from the double
		visual->init();
		ImageLoaderPNG png; // the lossless packer the binary format asks for
		TempFolder folder("texture-forms");
		TestGlobals globals(folder.str());
		ReportCapture quiet;

		Image picture = rgb_picture(3, 2);
		Ref<ImageTexture> texture = memnew(ImageTexture);
		texture->create_from_image(picture, 5);
		EXPECT_EQ(bytes_of(texture->get_data()), bytes_of(picture));
		Ref<CubeMap> cube = memnew(CubeMap);
		cube->set_side(CubeMap::SIDE_FRONT, picture);
		EXPECT_EQ(bytes_of(cube->get_side(CubeMap::SIDE_FRONT)), bytes_of(picture));

		const std::string image = "Image( 3, 2, 0, RGB, 3, 10, 17, 24, 31, 38, 45, 52, 59, 66, 73, 80, 87, 94, 101, 108, 115, 122 )";
		struct Row {
			// The text has to be exactly what the text saver writes, down to spaces and blank
			// lines, because it serves both as the file to load and as the expected output. The
			// large texture names one sub-resource twice, so the comparison also fails if the
			// shared piece is saved as two.
			const char *file, *text;
		} rows[] = {
			{ "image.tres", "[kx_resource type=\"ImageTexture\" format=1]\n\n[resource]\n\nflags = 5\nimage = IMAGE\nsize = Vector2( 6, 2 )\nstorage = 2\nlossy_quality = 0.5\n\n" },
			{ "atlas.tres", "[kx_resource type=\"AtlasTexture\" load_steps=2 format=1]\n\n[sub_resource type=\"ImageTexture\" id=1]\n\nflags = 7\nimage = IMAGE\nsize = Vector2( 3, 2 )\nstorage = 0\nlossy_quality = 0.7\n\n[resource]\n\natlas = SubResource( 1 )\nregion = Rect2( 1, 0, 2, 2 )\nmargin = Rect2( 1, 1, 2, 2 )\n\n" },
			{ "large.tres", "[kx_resource type=\"LargeTexture\" load_steps=2 format=1]\n\n[sub_resource type=\"ImageTexture\" id=1]\n\nflags = 7\nimage = IMAGE\nsize = Vector2( 3, 2 )\nstorage = 0\nlossy_quality = 0.7\n\n[resource]\n\n_data = [ Vector2( 0, 0 ), SubResource( 1 ), Vector2( 3, 0 ), SubResource( 1 ), Vector2( 6, 2 ) ]\n\n" },
			{ "cube.tres", "[kx_resource type=\"CubeMap\" format=1]\n\n[resource]\n\nflags = 3\nside/left = IMAGE\nside/right = IMAGE\nside/bottom = IMAGE\nside/top = IMAGE\nside/front = IMAGE\nside/back = IMAGE\nlossy_quality = 0.7\n\n" },
		};
		for (const Row &row : rows) {
			SCOPED_TRACE(row.file);
			std::string text = row.text;
			// The loop ends because the replacement begins with "Image(", which the case-sensitive
			// search does not match.
			for (size_t at; (at = text.find("IMAGE")) != std::string::npos;)
				text.replace(at, 5, image);
			folder.write(row.file, text);
			String path = String("res://") + row.file;
			RES loaded = ResourceLoader::load(path, "", true);
			// Loading failures stop the test at once, since the lines after this one use the
			// loaded resource.
			ASSERT_TRUE(loaded.is_valid());
			ASSERT_EQ(ResourceSaver::save("res://again.tres", loaded), OK);
			EXPECT_EQ(folder.read("again.tres"), text);
			// Each kind has an extension of its own, tex, atex, ltex or cbm, and the extension
			// selects the binary saver.
			String binary_path = "res://again." + loaded->get_base_extension(); // the binary format's name for it
			ASSERT_EQ(ResourceSaver::save(binary_path, loaded), OK);
			RES binary = ResourceLoader::load(binary_path, "", true);
			ASSERT_TRUE(binary.is_valid());
			ASSERT_EQ(ResourceSaver::save("res://third.tres", binary), OK);
			// The binary form is not compared directly. It is loaded and saved as text again, so a
			// property lost or changed on the way shows up as a difference from the first text.
			EXPECT_EQ(folder.read("third.tres"), text);
		}
		// The lossless storage mode packs the picture as a "PNG " blob.
		RES stored = ResourceLoader::load("res://image.tres", "", true);
		ASSERT_EQ(ResourceSaver::save("res://packed.tex", stored), OK);
		EXPECT_NE(folder.read("packed.tex").find("PNG \x89PNG"), std::string::npos);
		Ref<ImageTexture> unpacked = ResourceLoader::load("res://packed.tex", "", true);
		ASSERT_TRUE(unpacked.is_valid());
		EXPECT_EQ(bytes_of(unpacked->get_data()), bytes_of(picture));
	});
}
