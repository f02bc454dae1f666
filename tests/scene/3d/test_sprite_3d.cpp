// Sprite3D over the recording visual server: the immediate-geometry commands
// for each axis, flip, centring, offset, region and frame cell (corners,
// texture coordinates, normal, colour, material, bounds); what draws nothing;
// ten setters coalesced into one redraw; the colour carried down nested
// sprites; the frame and grid checks with "frame_changed"; the texture's
// "changed"; the axis, draw-flag and alpha-cut refusals; a redraw the queue
// refused asked for again.
#include <gtest/gtest.h>

#include <functional>

#include "scene/3d/sprite_3d.h"
#include "tests/scene/3d/sprite_3d_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/update_refusal.h"

namespace {

class Sprite3DTest : public Sprite3DFixture {
protected:
	/* A sprite in the tree under the root, drawn once, the record cleared. */
	Sprite3D *add_sprite(const Ref<Texture> &p_texture, Node *p_parent = nullptr) {
		// The flush draws the new sprite and the clear drops those calls, so a test starts with no
		// redraw pending and sees only what it causes itself.
		Sprite3D *sprite = make<Sprite3D>();
		sprite->set_texture(p_texture);
		(p_parent ? p_parent : root())->add_child(sprite);
		flush();
		s->clear_calls();
		return sprite;
	}
	/* What the sprite sends when it is drawn again now. */
	ImmediateLog redraw(SpriteBase3D *p_sprite) {
		// A redraw already pending is flushed and its calls dropped before the new one is asked
		// for. Otherwise the returned log could hold the earlier drawing too.
		flush();
		s->clear_calls();
		p_sprite->_queue_update();
		flush();
		return take_immediate(base_of(p_sprite));
	}
};

// One full drawing of a quad. Normal, colour and texture coordinate come before each vertex
// because a vertex takes the attributes current when it is sent. The material is set before begin.
const std::vector<std::string> QUAD_COMMANDS = {
	"clear", "set_material", "begin",
	"normal", "color", "uv", "vertex",
	"normal", "color", "uv", "vertex",
	"normal", "color", "uv", "vertex",
	"normal", "color", "uv", "vertex",
	"end"
};

} // namespace

TEST_F(Sprite3DTest, ImmediateGeometryForEachAxisFlipCentringRegionAndFrame) {
	struct Row {
		const char *what;
		Size2 texture;
		std::function<void(Sprite3D *)> setup;
		// Corners and texture coordinates run top left, top right, bottom right, bottom left as
		// seen from the side the normal points to. The triangle fan needs them in this order
		// around the quad.
		Vector3 corners[4];
		Vector2 uvs[4];
		Vector3 normal;
	};
	// The default pixel size is 0.01, so 64x32 texels centred span 0.32 and 0.16 to each side.
	// Flips swap texture coordinates and leave the corners alone. On axis X the picture's right is
	// -Z, which keeps it unmirrored when seen from +X. The region starts at 16/64 = 0.25 and ends
	// at 48/64 = 0.75 across. Frame 6 of 4x2 is column 6 % 4 = 2, row 6 / 4 = 1, so u runs from
	// 2/4 to 3/4 and v from 1/2 to 1, on a cell of 16x16 texels.
	const Row rows[] = {
		{ "axis Z, centred", Size2(64, 32), [](Sprite3D *) {}, { Vector3(-0.32, 0.16, 0), Vector3(0.32, 0.16, 0), Vector3(0.32, -0.16, 0), Vector3(-0.32, -0.16, 0) }, { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) }, Vector3(0, 0, 1) },
		{ "axis X", Size2(64, 32), [](Sprite3D *p) { p->set_axis(Vector3::AXIS_X); }, { Vector3(0, 0.16, 0.32), Vector3(0, 0.16, -0.32), Vector3(0, -0.16, -0.32), Vector3(0, -0.16, 0.32) }, { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) }, Vector3(1, 0, 0) },
		{ "axis Y", Size2(64, 32), [](Sprite3D *p) { p->set_axis(Vector3::AXIS_Y); }, { Vector3(-0.32, 0, -0.16), Vector3(0.32, 0, -0.16), Vector3(0.32, 0, 0.16), Vector3(-0.32, 0, 0.16) }, { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) }, Vector3(0, 1, 0) },
		{ "flip h", Size2(64, 32), [](Sprite3D *p) { p->set_flip_h(true); }, { Vector3(-0.32, 0.16, 0), Vector3(0.32, 0.16, 0), Vector3(0.32, -0.16, 0), Vector3(-0.32, -0.16, 0) }, { Vector2(1, 0), Vector2(0, 0), Vector2(0, 1), Vector2(1, 1) }, Vector3(0, 0, 1) },
		{ "flip h and v", Size2(64, 32), [](Sprite3D *p) { p->set_flip_h(true); p->set_flip_v(true); }, { Vector3(-0.32, 0.16, 0), Vector3(0.32, 0.16, 0), Vector3(0.32, -0.16, 0), Vector3(-0.32, -0.16, 0) }, { Vector2(1, 1), Vector2(0, 1), Vector2(0, 0), Vector2(1, 0) }, Vector3(0, 0, 1) },
		// The offset truncated toward zero: (10.9, -3.2) acts as (10, -3).
		{ "not centred, offset", Size2(64, 32), [](Sprite3D *p) { p->set_centered(false); p->set_offset(Vector2(10.9, -3.2)); }, { Vector3(0.1, 0.29, 0), Vector3(0.74, 0.29, 0), Vector3(0.74, -0.03, 0), Vector3(0.1, -0.03, 0) }, { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) }, Vector3(0, 0, 1) },
		// Integer halves: a 3x3 picture covers -1 to 2 texels; (0.7, -0.7) acts as (0, 0).
		{ "3x3 centred, pixel size 1", Size2(3, 3), [](Sprite3D *p) { p->set_pixel_size(1); p->set_offset(Vector2(0.7, -0.7)); }, { Vector3(-1, 2, 0), Vector3(2, 2, 0), Vector3(2, -1, 0), Vector3(-1, -1, 0) }, { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) }, Vector3(0, 0, 1) },
		{ "region, size truncated", Size2(64, 32), [](Sprite3D *p) { p->set_region(true); p->set_region_rect(Rect2(16, 8, 32.7, 16.2)); }, { Vector3(-0.16, 0.08, 0), Vector3(0.16, 0.08, 0), Vector3(0.16, -0.08, 0), Vector3(-0.16, -0.08, 0) }, { Vector2(0.25, 0.25), Vector2(0.75, 0.25), Vector2(0.75, 0.75), Vector2(0.25, 0.75) }, Vector3(0, 0, 1) },
		{ "frame 6 of a 4x2 grid", Size2(64, 32), [](Sprite3D *p) { p->set_hframes(4); p->set_vframes(2); p->set_frame(6); }, { Vector3(-0.08, 0.08, 0), Vector3(0.08, 0.08, 0), Vector3(0.08, -0.08, 0), Vector3(-0.08, -0.08, 0) }, { Vector2(0.5, 0.5), Vector2(0.75, 0.5), Vector2(0.75, 1), Vector2(0.5, 1) }, Vector3(0, 0, 1) },
		// A frame left past a grid made smaller is not clamped: it reads below the picture.
		{ "frame past a smaller grid", Size2(64, 32), [](Sprite3D *p) { p->set_vframes(2); p->set_frame(1); p->set_vframes(1); }, { Vector3(-0.32, 0.16, 0), Vector3(0.32, 0.16, 0), Vector3(0.32, -0.16, 0), Vector3(-0.32, -0.16, 0) }, { Vector2(0, 1), Vector2(1, 1), Vector2(1, 2), Vector2(0, 2) }, Vector3(0, 0, 1) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Ref<SizedTexture> texture = SizedTexture::make(row.texture.x, row.texture.y);
		Sprite3D *sprite = add_sprite(texture);
		row.setup(sprite);
		// The first row's setup changes nothing, so without this request its flush would draw
		// nothing. For the other rows it merges with the redraw their setters queued, and the log
		// still holds one quad.
		sprite->_queue_update();
		flush();
		ImmediateLog log = take_immediate(base_of(sprite));
		EXPECT_EQ(log.names, QUAD_COMMANDS);
		EXPECT_EQ(log.primitive, VisualServer::PRIMITIVE_TRIANGLE_FAN);
		EXPECT_EQ(log.texture, texture->get_rid());
		// The arguments are shaded, transparent, cut alpha and opaque pre-pass, so this is the
		// material of a sprite with its default flags.
		EXPECT_EQ(log.material, VisualServer::get_singleton()->material_2d_get(false, true, false, false));
		ASSERT_EQ(log.vertices.size(), 4u);
		// The box starts with zero size on the first corner and grows over the rest. Starting at
		// the origin would be wrong for the uncentred row, whose x runs from 0.1 to 0.74.
		AABB bounds(row.corners[0], Vector3());
		for (int i = 0; i < 4; i++) {
			SCOPED_TRACE(i);
			EXPECT_TRUE(near3(log.vertices[i].vertex, row.corners[i]));
			EXPECT_TRUE(near2(log.vertices[i].uv, row.uvs[i]));
			EXPECT_EQ(log.vertices[i].normal, row.normal);
			EXPECT_EQ(log.vertices[i].color, Color(1, 1, 1, 1));
			bounds.expand_to(row.corners[i]);
		}
		EXPECT_TRUE(near3(sprite->get_aabb().pos, bounds.pos));
		EXPECT_TRUE(near3(sprite->get_aabb().size, bounds.size));
		// A sprite gives no faces, even with both usage bits asked for.
		EXPECT_EQ(sprite->get_faces(VisualInstance::FACE_USAGE_GEOMETRY | VisualInstance::FACE_USAGE_ROOM_BOUNDS).size(), 0);
		memdelete(sprite);
	}
}

TEST_F(Sprite3DTest, BoundsOfTheFirstExampleAndTheItemRectangle) {
	Sprite3D *sprite = add_sprite(SizedTexture::make(64, 32));
	EXPECT_TRUE(near3(sprite->get_aabb().pos, Vector3(-0.32, -0.16, 0)));
	EXPECT_TRUE(near3(sprite->get_aabb().size, Vector3(0.64, 0.32, 0)));
	// The item rectangle is in texels with the top left as its position, while the bounds above
	// are in world units: 64 texels * 0.01 = 0.64.
	EXPECT_EQ(sprite->get_item_rect(), Rect2(-32, -16, 64, 32));
	// The same value through the bound method, which checks the registration as well as the code.
	EXPECT_EQ(sprite->call("get_item_rect"), Variant(Rect2(-32, -16, 64, 32)));
	memdelete(sprite);
}

TEST_F(Sprite3DTest, WhatDrawsNothingLeavesTheGeometryEmptyWithoutAReport) {
	struct Row {
		const char *what;
		std::function<Ref<Texture>()> texture;
		std::function<void(Sprite3D *)> setup;
		// The rectangle get_item_rect gives although nothing is drawn. A zero width alone keeps
		// the height: 16 texels give y = -8. With 128 columns, 64 / 128 is 0 in integers, so the
		// width is 0 and the height stays 32. A region of 0.5 by 0.5 truncates to nothing both
		// ways and gives the same unit rectangle as no texture.
		Rect2 item_rect;
	};
	const Row rows[] = {
		{ "no texture", [] { return Ref<Texture>(); }, [](Sprite3D *) {}, Rect2(0, 0, 1, 1) },
		{ "zero width", [] { return SizedTexture::make(0, 16); }, [](Sprite3D *) {}, Rect2(0, -8, 0, 16) },
		{ "more columns than texels", [] { return SizedTexture::make(64, 32); }, [](Sprite3D *p) { p->set_hframes(128); }, Rect2(0, -16, 0, 32) },
		{ "region below a texel", [] { return SizedTexture::make(64, 32); }, [](Sprite3D *p) { p->set_region(true); p->set_region_rect(Rect2(5, 5, 0.5, 0.5)); }, Rect2(0, 0, 1, 1) },
		{ "atlas without an atlas refuses the region", [] { Ref<AtlasTexture> atlas = memnew(AtlasTexture); atlas->set_region(Rect2(0, 0, 16, 8)); return Ref<Texture>(atlas); }, [](Sprite3D *) {}, Rect2(-8, -4, 16, 8) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// Capturing starts before the sprite is made, so the whole row has to stay silent,
		// including the refused atlas region.
		ReportCapture reports;
		// Drawn once with a picture, so the bounds have a value to keep.
		Sprite3D *sprite = add_sprite(SizedTexture::make(64, 32));
		AABB drawn = sprite->get_aabb();
		sprite->set_texture(row.texture());
		row.setup(sprite);
		flush();
		// The old quad must still be cleared. Without this command the sprite would go on showing
		// its former picture.
		EXPECT_EQ(take_immediate(base_of(sprite)).names, std::vector<std::string>({ "clear" }));
		// An empty drawing leaves the bounds of the last real one in place; they are not reset to
		// zero.
		EXPECT_EQ(sprite->get_aabb(), drawn);
		EXPECT_EQ(sprite->get_item_rect(), row.item_rect);
		EXPECT_TRUE(reports.empty()) << reports.last().error;
		memdelete(sprite);
	}
}

TEST_F(Sprite3DTest, TenSettersMakeOneRedrawAtTheFlush) {
	Sprite3D *sprite = add_sprite(SizedTexture::make(64, 32));
	sprite->set_centered(false);
	sprite->set_offset(Vector2(1, 2));
	sprite->set_flip_h(true);
	sprite->set_flip_v(true);
	sprite->set_modulate(Color(0.5, 0.5, 0.5, 1));
	sprite->set_opacity(0.5);
	sprite->set_pixel_size(0.02);
	sprite->set_axis(Vector3::AXIS_X);
	sprite->set_draw_flag(SpriteBase3D::FLAG_SHADED, true);
	sprite->set_alpha_cut_mode(SpriteBase3D::ALPHA_CUT_DISCARD);
	EXPECT_EQ(count_of("immediate_clear"), 0); // nothing is drawn inside a setter
	flush();
	ImmediateLog log = take_immediate(base_of(sprite));
	EXPECT_EQ(log.clears, 1);
	EXPECT_EQ(log.names, QUAD_COMMANDS);
	ASSERT_EQ(log.vertices.size(), 4u);
	// Opacity 0.5 multiplies the modulate's alpha of 1 and leaves red, green and blue as they were
	// set.
	EXPECT_EQ(log.vertices[0].color, Color(0.5, 0.5, 0.5, 0.5));
	EXPECT_EQ(log.vertices[0].normal, Vector3(1, 0, 0));
	// A second flush with no setter in between sends nothing, so the ten setters left no further
	// redraw queued.
	flush();
	EXPECT_EQ(take_immediate(base_of(sprite)).clears, 0);
	memdelete(sprite);
}

TEST_F(Sprite3DTest, DrawFlagsAndAlphaCutPickTheMaterial) {
	struct Row {
		bool transparent;
		bool shaded;
		SpriteBase3D::AlphaCutMode mode;
		// Passed to material_2d_get in this order.
		bool want[4]; // shaded, transparent, cut alpha, opaque pre-pass
	};
	// The transparent and shaded flags go through unchanged whatever the mode is. The mode turns
	// on at most one of the last two arguments: discard the third, opaque pre-pass the fourth.
	const Row rows[] = {
		{ true, false, SpriteBase3D::ALPHA_CUT_DISABLED, { false, true, false, false } },
		{ false, false, SpriteBase3D::ALPHA_CUT_DISABLED, { false, false, false, false } },
		{ true, true, SpriteBase3D::ALPHA_CUT_DISABLED, { true, true, false, false } },
		{ true, false, SpriteBase3D::ALPHA_CUT_DISCARD, { false, true, true, false } },
		{ false, true, SpriteBase3D::ALPHA_CUT_OPAQUE_PREPASS, { true, false, false, true } },
	};
	Sprite3D *sprite = add_sprite(SizedTexture::make(8, 8));
	// A new sprite: transparent, unshaded, no alpha cut.
	EXPECT_TRUE(sprite->get_draw_flag(SpriteBase3D::FLAG_TRANSPARENT));
	EXPECT_FALSE(sprite->get_draw_flag(SpriteBase3D::FLAG_SHADED));
	EXPECT_EQ(sprite->get_alpha_cut_mode(), SpriteBase3D::ALPHA_CUT_DISABLED);
	EXPECT_EQ(sprite->get("flags/alpha_cut"), Variant(0));
	for (const Row &row : rows) {
		SCOPED_TRACE(testing::Message() << row.transparent << row.shaded << row.mode);
		// One sprite serves all the rows, so each row sets all three properties; a value left out
		// would carry over from the row before. Setting them by name also covers the property
		// bindings.
		sprite->set("flags/transparent", row.transparent);
		sprite->set("flags/shaded", row.shaded);
		sprite->set("flags/alpha_cut", row.mode);
		flush();
		ImmediateLog log = take_immediate(base_of(sprite));
		EXPECT_EQ(log.material, VisualServer::get_singleton()->material_2d_get(row.want[0], row.want[1], row.want[2], row.want[3]));
		EXPECT_EQ(sprite->get("flags/shaded"), Variant(row.shaded));
	}
	memdelete(sprite);
}

TEST_F(Sprite3DTest, RefusedAxisFlagAndModeChangeNothing) {
	struct Row {
		const char *what;
		std::function<void(Sprite3D *)> call;
		const char *report;
	};
	// Both sides of each index range are tried where they differ. With a 2x2 grid the frames are 0
	// to 3, so 4 is the lowest one refused above the range. The "axis" property must reach the
	// same check as the setter.
	const Row rows[] = {
		{ "axis 3", [](Sprite3D *p) { p->set_axis(Vector3::Axis(3)); }, "Index p_axis out of size (3)." },
		{ "axis -1", [](Sprite3D *p) { p->set_axis(Vector3::Axis(-1)); }, "Index p_axis out of size (3)." },
		{ "axis property 7", [](Sprite3D *p) { p->set("axis", 7); }, "Index p_axis out of size (3)." },
		{ "draw flag 2", [](Sprite3D *p) { p->set_draw_flag(SpriteBase3D::DrawFlags(2), false); }, "Index p_flag out of size (FLAG_MAX)." },
		{ "draw flag -1", [](Sprite3D *p) { p->set_draw_flag(SpriteBase3D::DrawFlags(-1), false); }, "Index p_flag out of size (FLAG_MAX)." },
		{ "alpha cut 3", [](Sprite3D *p) { p->set_alpha_cut_mode(SpriteBase3D::AlphaCutMode(3)); }, "Index p_mode out of size (3)." },
		{ "frame -1", [](Sprite3D *p) { p->set_frame(-1); }, "Index p_frame out of size (vframes*hframes)." },
		{ "frame 4 of 2x2", [](Sprite3D *p) { p->set_frame(4); }, "Index p_frame out of size (vframes*hframes)." },
		{ "vframes 0", [](Sprite3D *p) { p->set_vframes(0); }, "Condition ' p_amount<1 ' is true." },
		{ "hframes -3", [](Sprite3D *p) { p->set_hframes(-3); }, "Condition ' p_amount<1 ' is true." },
	};
	Sprite3D *sprite = add_sprite(SizedTexture::make(8, 8));
	sprite->set_hframes(2);
	sprite->set_vframes(2);
	// Frame 1 of a 2x2 grid is not the default state, so a refused call that reset the frame or
	// the grid would show in the checks below.
	sprite->set_frame(1);
	flush();
	s->clear_calls();
	SignalLog *signals = memnew(SignalLog);
	// Watched only after set_frame(1), whose own signal would otherwise turn up in the first row's
	// log.
	signals->watch(sprite, { "frame_changed" });
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// A new capture for each row, so the count of 1 belongs to that row's call alone.
		ReportCapture reports;
		row.call(sprite);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, row.report);
		EXPECT_EQ(sprite->get_axis(), Vector3::AXIS_Z);
		EXPECT_TRUE(sprite->get_draw_flag(SpriteBase3D::FLAG_TRANSPARENT));
		EXPECT_EQ(sprite->get_alpha_cut_mode(), SpriteBase3D::ALPHA_CUT_DISABLED);
		EXPECT_EQ(sprite->get_frame(), 1);
		EXPECT_EQ(sprite->get_hframes() * sprite->get_vframes(), 4);
		// Flushed before counting, because a redraw queued by a refused setter would only appear
		// here.
		flush();
		EXPECT_EQ(count_of("immediate_clear"), 0);
		EXPECT_TRUE(signals->take().empty());
	}
	{
		ReportCapture reports;
		// The getter checks its index too, and returns false after the report.
		EXPECT_FALSE(sprite->get_draw_flag(SpriteBase3D::DrawFlags(5)));
		EXPECT_EQ(reports.last().error, "Index p_flag out of size (FLAG_MAX).");
	}
	memdelete(sprite);
	memdelete(signals);
}

TEST_F(Sprite3DTest, SetFrameEmitsEvenForTheSameFrameAndTheHintFollowsTheGrid) {
	Sprite3D *sprite = add_sprite(SizedTexture::make(8, 8));
	SignalLog *signals = memnew(SignalLog);
	signals->watch(sprite, { "frame_changed" });
	auto hint = [&] { return hint_of(sprite, "frame"); };
	// The hint reads lowest, highest, step. The highest frame is columns * rows - 1: 0 for the
	// default 1x1 grid, and 3 * 2 - 1 = 5 for the grid set below.
	EXPECT_EQ(hint(), std::make_pair(int(PROPERTY_HINT_FRAME_INDEX), std::string("0,0,1")));
	// The frame is already 0. The setter makes no comparison with the old value, so it still emits
	// the signal and queues a redraw.
	sprite->set_frame(0);
	EXPECT_EQ(signals->take(), std::vector<std::string>({ "frame_changed" }));
	flush();
	EXPECT_EQ(take_immediate(base_of(sprite)).clears, 1);
	sprite->set_hframes(3);
	sprite->set_vframes(2);
	EXPECT_EQ(hint(), std::make_pair(int(PROPERTY_HINT_FRAME_INDEX), std::string("0,5,1")));
	sprite->set_frame(5);
	sprite->set_frame(5);
	// Two equal calls give two signals. Signals are sent at once and are not merged as redraws
	// are.
	EXPECT_EQ(signals->take(), std::vector<std::string>({ "frame_changed", "frame_changed" }));
	memdelete(sprite);
	memdelete(signals);
}

/* A redraw the queue refused (at the end of a runaway flush) is asked for
 * again by the next change. */
TEST_F(Sprite3DTest, ARedrawTheQueueRefusedIsAskedForAgain) {
	Sprite3D *sprite = add_sprite(SizedTexture::make(64, 32));
	ASSERT_EQ(ask_for_an_update_the_queue_refuses([sprite]() { sprite->set_flip_h(true); }), 1);
	// The flip's redraw was lost with the refusal, so nothing has been sent yet.
	EXPECT_EQ(count_of("immediate_clear"), 0);
	// If the refused request had left the sprite marked as waiting for a redraw, this setter would
	// queue nothing and the sprite would keep its old picture.
	sprite->set_flip_v(true);
	flush();
	EXPECT_EQ(take_immediate(base_of(sprite)).clears, 1);
	memdelete(sprite);
}

TEST_F(Sprite3DTest, RegionRectQueuesOnlyWhenTheRegionIsOn) {
	Sprite3D *sprite = add_sprite(SizedTexture::make(64, 32));
	// With the region off the rectangle is only stored, as it has no effect on the picture.
	sprite->set_region_rect(Rect2(0, 0, 8, 8));
	flush();
	EXPECT_EQ(count_of("immediate_clear"), 0);
	sprite->set_region(true);
	flush();
	ImmediateLog log = take_immediate(base_of(sprite));
	ASSERT_EQ(log.vertices.size(), 4u);
	// Corner 1 is the top right: half of 8 texels * 0.01 = 0.04. This shows that turning the
	// region on uses the rectangle stored earlier.
	EXPECT_TRUE(near3(log.vertices[1].vertex, Vector3(0.04, 0.04, 0)));
	sprite->set_region(true); // unchanged
	sprite->set_region_rect(Rect2(0, 0, 8, 8)); // unchanged
	flush();
	// take_immediate has already consumed the earlier drawing, so a count of 0 means that the two
	// unchanged values queued nothing.
	EXPECT_EQ(count_of("immediate_clear"), 0);
	sprite->set_region_rect(Rect2(0, 0, 16, 8));
	flush();
	EXPECT_EQ(count_of("immediate_clear"), 1);
	memdelete(sprite);
}

TEST_F(Sprite3DTest, TheTexturesChangedSignalRedrawsUntilItIsReplaced) {
	Ref<SizedTexture> texture = SizedTexture::make(64, 32);
	Sprite3D *sprite = add_sprite(texture);
	EXPECT_EQ(sprite->call("get_texture"), Variant(texture));
	// Two signals before one flush, so they must merge into a single redraw just as setters do.
	texture->emit_changed();
	texture->emit_changed();
	flush();
	EXPECT_EQ(take_immediate(base_of(sprite)).clears, 1);

	sprite->set_texture(texture); // the same texture: nothing
	flush();
	EXPECT_EQ(count_of("immediate_clear"), 0);

	sprite->set_texture(Ref<Texture>());
	flush();
	EXPECT_EQ(take_immediate(base_of(sprite)).names, std::vector<std::string>({ "clear" }));
	// The local reference keeps the old texture alive, so it can still emit. A connection left
	// behind would redraw the sprite here.
	texture->emit_changed(); // disconnected
	flush();
	EXPECT_EQ(count_of("immediate_clear"), 0);
	memdelete(sprite);
}

TEST_F(Sprite3DTest, ModulateIsCarriedDownNestedSpritesAndOpacityIsNot) {
	Sprite3D *parent = add_sprite(SizedTexture::make(4, 4));
	parent->set_modulate(Color(1, 0, 0, 1));
	flush();

	// Entering with a redraw pending: drawn after the link, red.
	Sprite3D *pending = make<Sprite3D>();
	// Setting the texture queues a redraw, and with no flush before add_child it is still pending
	// when the sprite enters.
	pending->set_texture(SizedTexture::make(4, 4));
	parent->add_child(pending);
	// Entering with none pending: drawn at once, before the link, white.
	Sprite3D *settled = make<Sprite3D>();
	settled->set_texture(SizedTexture::make(4, 4));
	// This flush uses up the redraw that set_texture queued, so the sprite enters the tree with
	// none pending.
	flush();
	parent->add_child(settled);
	flush();
	EXPECT_EQ(take_immediate(base_of(settled)).vertices.at(0).color, Color(1, 1, 1, 1));
	// Red comes from the parent alone, because this sprite's own modulate is still white.
	EXPECT_EQ(redraw(pending).vertices.at(0).color, Color(1, 0, 0, 1));
	EXPECT_EQ(redraw(settled).vertices.at(0).color, Color(1, 1, 1, 1)); // kept until a modulate reaches it

	// A nested sprite under the pending one: three levels.
	Sprite3D *grandchild = make<Sprite3D>();
	grandchild->set_texture(SizedTexture::make(4, 4));
	// Its own alpha differs from 1, so the result below shows that an inherited modulate
	// multiplies a sprite's own and does not replace it.
	grandchild->set_modulate(Color(1, 1, 1, 0.5));
	pending->add_child(grandchild);
	flush();
	s->clear_calls();

	// The parent's modulate marks and queues every nested sprite once.
	parent->set_modulate(Color(0, 1, 0, 0.5));
	// Set between two equal modulates: the parent's opacity must neither reach the nested sprites
	// nor cause them a second redraw.
	parent->set_opacity(0.5);
	parent->set_modulate(Color(0, 1, 0, 0.5));
	flush();
	struct Want {
		Sprite3D *sprite;
		Color color;
	};
	// Modulate alpha 0.5 times the parent's opacity 0.5 for the parent
	// alone; the nested sprites inherit the modulate, not the opacity.
	const Want wants[] = {
		{ parent, Color(0, 1, 0, 0.25) },
		{ pending, Color(0, 1, 0, 0.5) },
		{ settled, Color(0, 1, 0, 0.5) },
		{ grandchild, Color(0, 1, 0, 0.25) },
	};
	// take_immediate consumes recorded calls, so the record is copied here and put back for each
	// sprite. All four are then read from the same flush.
	const std::vector<RecordedCall> calls = s->visual.rec.calls;
	for (const Want &want : wants) {
		s->visual.rec.calls = calls;
		ImmediateLog log = take_immediate(base_of(want.sprite));
		// One clear for each sprite, although the parent's modulate was set twice before the
		// flush.
		EXPECT_EQ(log.clears, 1);
		ASSERT_EQ(log.vertices.size(), 4u);
		EXPECT_EQ(log.vertices[0].color, want.color);
	}

	// Leaving unlinks: the parent's modulate no longer reaches it.
	parent->remove_child(settled);
	// Drops whatever leaving the tree queued or sent, so that the next count covers only the
	// parent's new modulate.
	flush();
	s->clear_calls();
	parent->set_modulate(Color(0, 0, 1, 1));
	flush();
	EXPECT_EQ(take_immediate(base_of(settled)).clears, 0);
	// Once removed it has no parent to free it, so it is deleted by itself. The pending sprite and
	// the grandchild go with the parent.
	memdelete(settled);
	memdelete(parent);
}

TEST_F(Sprite3DTest, TheNodesAreRegisteredInTheirPlaces) {
	const std::pair<const char *, const char *> instanceable[] = {
		{ "Sprite3D", "SpriteBase3D" },
		{ "AnimatedSprite3D", "SpriteBase3D" },
		{ "Quad", "GeometryInstance" },
		{ "ImmediateGeometry", "GeometryInstance" },
	};
	for (const auto &type : instanceable) {
		SCOPED_TRACE(type.first);
		EXPECT_TRUE(ObjectTypeDB::can_instance(type.first));
		EXPECT_EQ(String(ObjectTypeDB::type_inherits_from(type.first)), type.second);
	}
	EXPECT_TRUE(ObjectTypeDB::type_exists("SpriteBase3D"));
	// The base is registered, so its constants and inheritance can be looked up, but only the
	// sprite types built on it can be created by name.
	EXPECT_FALSE(ObjectTypeDB::can_instance("SpriteBase3D"));
	EXPECT_EQ(String(ObjectTypeDB::type_inherits_from("SpriteBase3D")), "GeometryInstance");
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("SpriteBase3D", "ALPHA_CUT_OPAQUE_PREPASS"), 2);
	// Matches the refusals tested above: flags 0 and 1 exist, and 2 is the lowest index out of
	// range.
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("SpriteBase3D", "FLAG_MAX"), 2);
}
