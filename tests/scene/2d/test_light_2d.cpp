// Light2D over the recording visual server: the defaults, one server call per
// setter (unchecked, in or out of the tree), the light's canvas, transform and
// enabled state through the tree's notifications, and the item rectangle of
// its texture.
#include <gtest/gtest.h>

#include "scene/2d/light_2d.h"
#include "scene/resources/texture.h"
#include "tests/scene/2d/canvas_probe.h"

namespace {

// Each test creates its light with make_light() first, because light_calls() picks out calls by
// the RID stored here. There is no TearDown in this class, so a test also frees its own light.
class Light2DTest : public CanvasFixture {
protected:
	Light2D *light = nullptr;
	RID rid;

	// Clearing the log first means that everything recorded afterwards comes from the constructor,
	// which makes two server objects. The light is the second of them, so created().back() is its
	// RID and not the canvas item's. ASSERT_EQ needs a function returning void, which is why the
	// results go into members.
	void make_light() {
		s->clear_calls();
		light = memnew(Light2D);
		ASSERT_EQ(s->visual.rec.last().name, "canvas_light_create"); // after the canvas item
		rid = s->visual.rec.created().back();
	}
	/* The calls made on the light since the last clear, as "name" and args. */
	std::vector<RecordedCall> light_calls() const {
		// The log holds the calls of the whole server. A call counts here only if its first
		// argument is an RID equal to the light's, so calls on the light's own canvas item, which
		// has another RID, drop out. The order of the log is kept, and callers rely on that when
		// they index the result.
		std::vector<RecordedCall> out;
		for (const RecordedCall &c : s->visual.rec.calls) {
			// The type is checked before the cast, so a call whose first argument is a number or a
			// string is skipped and not converted to an RID.
			if (!c.args.empty() && c.args[0].get_type() == Variant::_RID && RID(c.args[0]) == rid)
				out.push_back(c);
		}
		return out;
	}
};

} // namespace

TEST_F(Light2DTest, DefaultsAndOneServerCallPerSetter) {
	make_light();
	EXPECT_TRUE(light->is_enabled());
	EXPECT_FALSE(light->is_editor_only());
	EXPECT_EQ(light->get_color(), Color(1, 1, 1, 1));
	EXPECT_EQ(light->get_energy(), 1.0f);
	EXPECT_EQ(light->get_texture_scale(), 1.0f);
	EXPECT_EQ(light->get_height(), 0.0f);
	EXPECT_EQ(light->get_z_range_min(), -1024);
	EXPECT_EQ(light->get_z_range_max(), 1024);
	EXPECT_EQ(light->get_layer_range_min(), 0);
	EXPECT_EQ(light->get_layer_range_max(), 0);
	EXPECT_EQ(light->get_item_mask(), 1);
	EXPECT_EQ(light->get_item_shadow_mask(), 1); // the server's own starts at all bits
	EXPECT_EQ(light->get_mode(), Light2D::MODE_ADD);
	EXPECT_FALSE(light->is_shadow_enabled());
	EXPECT_EQ(light->get_shadow_buffer_size(), 2048);
	EXPECT_EQ(light->get_shadow_esm_multiplier(), 80.0f);
	EXPECT_EQ(light->get_shadow_color(), Color(0, 0, 0, 0));
	EXPECT_TRUE(light->get_texture().is_null());
	EXPECT_TRUE(light->edit_has_pivot());

	// The Ref keeps the texture alive through the rows, which need its RID both for setting it and
	// for the expected argument.
	Ref<ImageTexture> tex = memnew(ImageTexture);
	tex->create(64, 32, Image::FORMAT_RGBA);
	// The rows share one light and build on each other, so their order matters. Range setters send
	// both ends: z_min 5 goes out as (5, 1024) with the default maximum, and the next row's z_max
	// 2 goes out as (5, 2) with the 5 kept from before.
	const struct {
		const char *property;
		Variant value;
		const char *call;
		std::vector<Variant> args; // after the light's RID
	} rows[] = {
		{ "texture", tex, "canvas_light_set_texture", { tex->get_rid() } },
		{ "texture", tex, "canvas_light_set_texture", { tex->get_rid() } }, // the same again
		{ "texture", Variant(), "canvas_light_set_texture", { RID() } },
		{ "offset", Vector2(3, 4), "canvas_light_set_texture_offset", { Vector2(3, 4) } },
		{ "scale", 0.5, "canvas_light_set_scale", { 0.5 } },
		{ "color", Color(1, 0, 0), "canvas_light_set_color", { Color(1, 0, 0) } },
		{ "energy", 2.5, "canvas_light_set_energy", { 2.5 } },
		{ "mode", 2, "canvas_light_set_mode", { 2 } },
		{ "mode", 7, "canvas_light_set_mode", { 7 } }, // passed on unchecked
		{ "range/height", -3.0, "canvas_light_set_height", { -3.0 } },
		{ "range/z_min", 5, "canvas_light_set_z_range", { 5, 1024 } },
		{ "range/z_max", 2, "canvas_light_set_z_range", { 5, 2 } }, // not reordered
		{ "range/layer_min", -2, "canvas_light_set_layer_range", { -2, 0 } },
		{ "range/layer_max", 3, "canvas_light_set_layer_range", { -2, 3 } },
		{ "range/item_mask", 6, "canvas_light_set_item_mask", { 6 } },
		{ "shadow/enabled", true, "canvas_light_set_shadow_enabled", { true } },
		{ "shadow/color", Color(0, 0, 1, 0.5), "canvas_light_set_shadow_color", { Color(0, 0, 1, 0.5) } },
		{ "shadow/buffer_size", 1000, "canvas_light_set_shadow_buffer_size", { 1000 } },
		{ "shadow/buffer_size", 0, "canvas_light_set_shadow_buffer_size", { 0 } },
		{ "shadow/esm_multiplier", 12.5, "canvas_light_set_shadow_esm_multiplier", { 12.5 } },
		{ "shadow/item_mask", 3, "canvas_light_set_item_shadow_mask", { 3 } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.property);
		// Cleared for each row so that a count of one means one call from this setter. That is
		// what the repeated texture row checks: setting the same value again still reaches the
		// server.
		s->clear_calls();
		// Setting by property name runs the class's property binding as well as the setter behind
		// it.
		light->set(row.property, row.value);
		std::vector<RecordedCall> calls = light_calls();
		ASSERT_EQ(calls.size(), 1u);
		EXPECT_EQ(calls[0].name, row.call);
		// Index 0 is the light's RID, already matched by light_calls(), so the comparison starts
		// at the next argument.
		std::vector<Variant> args(calls[0].args.begin() + 1, calls[0].args.end());
		EXPECT_EQ(args, row.args);
		// The row that clears the texture is checked only by the empty RID it sends, and is not
		// read back.
		if (row.value.get_type() != Variant::NIL) {
			EXPECT_EQ(light->get(row.property), row.value); // kept as given
		}
	}
	EXPECT_EQ(light->get_shadow_buffer_size(), 0);

	// Outside the tree the enabled state waits for the tree.
	s->clear_calls();
	// Both setters only store their value here: no call goes out, yet is_enabled() already answers
	// false.
	light->set_enabled(false);
	light->set_editor_only(true);
	EXPECT_TRUE(light_calls().empty());
	EXPECT_FALSE(light->is_enabled());

	// The stored RID is a plain value and outlives the light, so the calls made by its destructor
	// can still be matched.
	s->clear_calls();
	memdelete(light);
	ASSERT_EQ(light_calls().size(), 1u);
	EXPECT_EQ(light_calls()[0].name, "free");
}

TEST_F(Light2DTest, CanvasTransformAndEnabledStateFollowTheTree) {
	// The parent is in the tree before the light is made, so adding the light later is the single
	// step that makes it enter the canvas.
	Node2D *parent = memnew(Node2D);
	parent->set_pos(Vector2(10, 0));
	root()->add_child(parent);
	make_light();
	light->set_pos(Vector2(1, 2));
	RID canvas = root()->find_world_2d()->get_canvas();

	s->clear_calls();
	// The order is part of the check: the light is attached to the canvas first and its enabled
	// state is sent second.
	parent->add_child(light);
	std::vector<RecordedCall> calls = light_calls();
	ASSERT_EQ(calls.size(), 2u);
	EXPECT_EQ(calls[0].name, "canvas_light_attach_to_canvas");
	EXPECT_EQ(RID(calls[0].args[1]), canvas);
	EXPECT_EQ(calls[1].name, "canvas_light_set_enabled");
	EXPECT_EQ(calls[1].args[1], Variant(true));

	// The first transform comes with the tree's transform pass, not on entry.
	s->clear_calls();
	// The transform sent is the global one: the parent's (10, 0) plus the light's (1, 2) gives
	// (11, 2).
	frame();
	std::vector<std::vector<Variant>> xforms = calls_of("canvas_light_set_transform");
	ASSERT_EQ(xforms.size(), 1u);
	EXPECT_EQ(Matrix32(xforms[0][1]), Matrix32(0, Vector2(11, 2)));

	// Each pair of rows turns the light off by one condition and on again by the same one, so
	// every row starts with the other conditions met. This test sets no editor hint, so an
	// editor-only light counts as off.
	const struct {
		const char *what;
		std::function<void()> change;
		bool enabled;
	} steps[] = {
		{ "parent hidden", [&] { parent->hide(); }, false },
		{ "parent shown", [&] { parent->show(); }, true },
		{ "editor only", [&] { light->set_editor_only(true); }, false },
		{ "not editor only", [&] { light->set_editor_only(false); }, true },
		{ "disabled", [&] { light->set_enabled(false); }, false },
		{ "enabled", [&] { light->set_enabled(true); }, true },
	};
	for (const auto &step : steps) {
		SCOPED_TRACE(step.what);
		s->clear_calls();
		step.change();
		// No frame() runs between the change and this line, so the call has to go out during the
		// change itself, and exactly once.
		std::vector<std::vector<Variant>> sent = calls_of("canvas_light_set_enabled");
		ASSERT_EQ(sent.size(), 1u);
		EXPECT_EQ(sent[0][1], Variant(step.enabled));
	}

	// Leaving: detached from every canvas, then the state once more.
	s->clear_calls();
	// An empty RID as the canvas means attached to none. The second call is checked by name only,
	// not by the value it sends.
	parent->remove_child(light);
	calls = light_calls();
	ASSERT_EQ(calls.size(), 2u);
	EXPECT_EQ(calls[0].name, "canvas_light_attach_to_canvas");
	EXPECT_EQ(RID(calls[0].args[1]), RID());
	EXPECT_EQ(calls[1].name, "canvas_light_set_enabled");
	// Once removed, the light no longer belongs to the parent and has to be freed separately.
	memdelete(light);
	memdelete(parent);
}

TEST_F(Light2DTest, ItemRectOfTheScaledTexture) {
	make_light();
	EXPECT_EQ(light->get_item_rect(), Rect2(0, 0, 1, 1)); // no texture
	Ref<ImageTexture> tex = memnew(ImageTexture);
	tex->create(64, 32, Image::FORMAT_RGBA);
	light->set_texture(tex);
	// Size and offset are each cut to whole numbers before half the size is subtracted. At scale
	// 0.5 the size is (32, 16) and the offset (10.7, -3.2) becomes (10, -3), so the corner is (10
	// - 16, -3 - 8) = (-6, -11). Cutting only after the subtraction would give -5 for x. At 0.02
	// the size (1.28, 0.64) becomes (1, 0), and only a size of zero on both axes is replaced by
	// one pixel.
	const struct {
		float scale;
		Vector2 offset;
		Rect2 rect;
	} rows[] = {
		{ 1, Vector2(), Rect2(-32, -16, 64, 32) },
		{ 0.5, Vector2(10.7, -3.2), Rect2(-6, -11, 32, 16) },
		{ 0.01, Vector2(5, 5), Rect2(5, 5, 1, 1) }, // truncates to nothing: one pixel
		{ 0.02, Vector2(), Rect2(0, 0, 1, 0) }, // (1, 0): kept as it is
		{ 1e30, Vector2(), Rect2(-1073741823, -1073741823, 2147483647, 2147483647) }, // saturated
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.scale);
		light->set_texture_scale(row.scale);
		light->set_texture_offset(row.offset);
		EXPECT_EQ(light->get_item_rect(), row.rect);
	}
	// The pivot and the texture offset are one value, so setting the first changes the second.
	light->edit_set_pivot(Vector2(2, 3));
	EXPECT_EQ(light->edit_get_pivot(), Vector2(2, 3));
	EXPECT_EQ(light->get_texture_offset(), Vector2(2, 3));
	memdelete(light);
}
