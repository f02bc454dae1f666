// AtlasTexture as far as it is built: its region, and the size, server
// texture, alpha and flags it takes from its atlas, or answers without one.
#include <gtest/gtest.h>

#include "scene/resources/texture.h"

namespace {

class PlainTexture : public Texture {
	OBJ_TYPE(PlainTexture, Texture);

public:
	RID rid;
	uint32_t flags = 0;
	int get_width() const override { return 64; }
	int get_height() const override { return 32; }
	RID get_rid() const override { return rid; }
	bool has_alpha() const override { return true; }
	void set_flags(uint32_t p_flags) override { flags = p_flags; }
	uint32_t get_flags() const override { return flags; }
};

} // namespace

TEST(AtlasTexture, WithoutAnAtlas) {
	Ref<AtlasTexture> atlas = memnew(AtlasTexture);
	EXPECT_EQ(atlas->get_region(), Rect2());
	EXPECT_EQ(atlas->get_size(), Size2(1, 1));
	EXPECT_FALSE(atlas->get_rid().is_valid());
	EXPECT_FALSE(atlas->has_alpha());
	atlas->set_flags(Texture::FLAG_FILTER);
	EXPECT_EQ(atlas->get_flags(), 0u);
	EXPECT_EQ(atlas->get_save_type(), "Texture");
	EXPECT_EQ(atlas->get_base_extension(), "atex");
}

TEST(AtlasTexture, RegionOfItsAtlas) {
	RID_Owner<int> owner;
	int dummy = 0;
	Ref<PlainTexture> source = memnew(PlainTexture);
	source->rid = owner.make_rid(&dummy);
	Ref<AtlasTexture> atlas = memnew(AtlasTexture);
	atlas->set_atlas(source);
	EXPECT_EQ(atlas->get_rid(), source->rid);
	EXPECT_TRUE(atlas->has_alpha());
	atlas->set_flags(Texture::FLAG_REPEAT);
	EXPECT_EQ(source->flags, (uint32_t)Texture::FLAG_REPEAT); // the shared atlas changes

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
