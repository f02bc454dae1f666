/* Canvas lights, light occluders and occluder polygons: their records and
 * links, freeing, and the viewport pass that culls lights against the
 * viewport and occluders against the shadowed lights, through a recording
 * rasterizer that knows a few textures and keeps the light chains and
 * occluder lists it is handed. */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/globals.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/servers/recording_rasterizer.h"
#include "tests/support/report_capture.h"
#include "tests/support/screen_viewport.h"

namespace {

typedef Rasterizer::CanvasLight Light;
typedef Rasterizer::CanvasLightOccluderInstance Occluder;

// Each override calls the recording base first, so the call still shows up in order among the
// recorded calls, and then copies what it was handed. The lists are chains threaded through the
// server's own records, so walking them later could give a different frame's links. The copied
// pointers identify records and may be followed only while those records live.
struct LightRasterizer : SizedTextureRasterizer {
	struct Update {
		RID buffer;
		Matrix32 xform;
		int mask;
		float z_near, z_far;
		// A set, because tests compare which occluders were handed over and not the order of the
		// chain.
		std::set<const Occluder *> occluders;
		// The pointer itself is kept, not a copy of the matrix, so a test can check that it
		// addresses the light record's own field.
		CameraMatrix *projection;
	};
	std::vector<Update> updates;
	struct Lists {
		int z;
		std::vector<const Light *> lights; // the chain, in order
		// Copied by value during the call, so the mark is the one in force when that list was
		// rendered.
		std::vector<bool> masked; // each item's mark
	};
	std::vector<Lists> lists;

	void canvas_light_shadow_buffer_update(RID p_buffer, const Matrix32 &p_light_xform, int p_light_mask, float p_near, float p_far, CanvasLightOccluderInstance *p_occluders, CameraMatrix *r_xform_cache) override {
		RecordingRasterizer::canvas_light_shadow_buffer_update(p_buffer, p_light_xform, p_light_mask, p_near, p_far, p_occluders, r_xform_cache);
		Update update{ p_buffer, p_light_xform, p_light_mask, p_near, p_far, {}, r_xform_cache };
		for (const Occluder *o = p_occluders; o; o = o->next)
			update.occluders.insert(o);
		updates.push_back(update);
	}
	void canvas_render_items(CanvasItem *p_item_list, int p_z, const Color &p_modulate, CanvasLight *p_light) override {
		RecordingRasterizer::canvas_render_items(p_item_list, p_z, p_modulate, p_light);
		Lists list{ p_z, {}, {} };
		for (const CanvasLight *l = p_light; l; l = l->next_lit)
			list.lights.push_back(l);
		for (const CanvasItem *item = p_item_list; item; item = item->z_next)
			list.masked.push_back(item->masked_by_light);
		lists.push_back(list);
	}
};

// The rasterizer is a member declared before the constructor body runs, so its address is good
// when the server is created. The server is a raw pointer deleted in the destructor body, which
// runs before members are destroyed, so the globals and the rasterizer both outlive it.
struct Server {
	Globals globals;
	LightRasterizer rasterizer;
	VisualServerRaster *vs = nullptr;
	RID viewport;

	Server() {
		vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
		viewport = make_screen_viewport(vs);
	}
	~Server() {
		// Many tests end with canvases, lights or occluders still alive, so whatever finishing
		// reports about them is captured here instead of mixing with a test's own reports.
		ReportCapture quiet;
		vs->finish();
		memdelete(vs);
	}
	// Gives the live record, not a snapshot: a pointer fetched once shows the effect of later
	// setters. It dangles as soon as the light is freed, so anything needed afterwards must be
	// copied out first.
	const Light *light(RID p_light) const { return vs->get_canvas_light_record(p_light); }
	const Occluder *occluder(RID p_occluder) const { return vs->get_canvas_light_occluder_record(p_occluder); }
	/* A canvas shown on p_layer, with one item drawing over the whole
	 * viewport unless p_bare. */
	RID canvas(int p_layer = 0, bool p_bare = false) {
		RID canvas = vs->canvas_create();
		vs->viewport_attach_canvas(viewport, canvas);
		// The layer is set for the pair of viewport and canvas, which is why the attach comes
		// before it.
		vs->viewport_set_canvas_layer(viewport, canvas, p_layer);
		if (p_bare)
			return canvas;
		// The item gives the rasterizer a list to render, and the light chain is seen only as an
		// argument of that call. A test that reads the lit lights therefore needs something drawn
		// on the canvas.
		RID item = vs->canvas_item_create();
		vs->canvas_item_set_parent(item, canvas);
		vs->canvas_item_add_rect(item, Rect2(0, 0, 100, 100), Color(1, 1, 1));
		return canvas;
	}
	/* An enabled light with a 10 x 10 texture at p_pos on p_canvas. */
	RID light_at(RID p_canvas, const Point2 &p_pos) {
		RID light = vs->canvas_light_create();
		vs->canvas_light_set_texture(light, rasterizer.texture(10, 10));
		// The texture is centred on the position, so a light at (50, 50) covers 45 to 55 on both
		// axes while its scale is 1 and its offset zero.
		vs->canvas_light_set_transform(light, Matrix32(0, p_pos));
		vs->canvas_light_attach_to_canvas(light, p_canvas);
		return light;
	}
	/* An occluder on p_canvas using a new 10 x 10 square polygon, at p_pos. */
	RID occluder_at(RID p_canvas, const Point2 &p_pos) {
		RID polygon = vs->canvas_occluder_polygon_create();
		DVector<Vector2> square;
		// Unlike a light, the square starts at the occluder's position instead of being centred on
		// it: placed at (18, 18) it covers 18 to 28 on both axes. Each call makes its own polygon,
		// so reshaping one occluder's polygon leaves the others alone.
		square.push_back(Vector2(0, 0));
		square.push_back(Vector2(10, 0));
		square.push_back(Vector2(10, 10));
		square.push_back(Vector2(0, 10));
		vs->canvas_occluder_polygon_set_shape(polygon, square, true);
		RID occluder = vs->canvas_light_occluder_create();
		vs->canvas_light_occluder_set_polygon(occluder, polygon);
		vs->canvas_light_occluder_set_transform(occluder, Matrix32(0, p_pos));
		vs->canvas_light_occluder_attach_to_canvas(occluder, p_canvas);
		return occluder;
	}
	void frame() {
		// Everything recorded before is dropped, so after this call the updates, the lists and the
		// recorded calls describe this one frame. Pointers or references into the old entries are
		// invalid from here on.
		rasterizer.updates.clear();
		rasterizer.lists.clear();
		rasterizer.rec.calls.clear();
		vs->draw();
	}
	/* The lights of the first list handed over in the last frame. */
	std::set<const Light *> lit() const {
		if (rasterizer.lists.empty())
			return {};
		// Only the first list is read, which is enough when a test has one canvas with its item at
		// one z. Tests with several canvases read the lists themselves.
		return std::set<const Light *>(rasterizer.lists[0].lights.begin(), rasterizer.lists[0].lights.end());
	}
};

DVector<Vector2> points(std::initializer_list<Vector2> p_points) {
	DVector<Vector2> out;
	for (const Vector2 &p : p_points)
		out.push_back(p);
	return out;
}

} // namespace

// Every setter against the field it stores, from the defaults on; none of
// them counts a change, and an unknown light changes nothing.
TEST(VisualServerCanvasLights, SettersAndDefaults) {
	Server s;
	RID light = s.vs->canvas_light_create();
	const Light *l = s.light(light);
	ASSERT_NE(l, nullptr);
	EXPECT_TRUE(l->enabled);
	EXPECT_EQ(l->color, Color(1, 1, 1, 1));
	EXPECT_EQ(l->transform, Matrix32());
	EXPECT_EQ(l->height, 0.0f);
	EXPECT_EQ(l->energy, 1.0f);
	EXPECT_EQ(l->scale, 1.0f);
	EXPECT_EQ(l->z_range_min, -1024);
	EXPECT_EQ(l->z_range_max, 1024);
	// The default range of 0 to 0 reaches layer 0 alone, so a light must be given a wider range
	// before it shows on any other layer.
	EXPECT_EQ(l->layer_range_min, 0);
	EXPECT_EQ(l->layer_range_max, 0);
	EXPECT_EQ(l->item_mask, 1);
	// The two masks start differently: the item mask has just its lowest bit set, while -1 sets
	// all bits of the shadow mask.
	EXPECT_EQ(l->item_shadow_mask, -1);
	EXPECT_EQ(l->mode, VisualServer::CANVAS_LIGHT_MODE_ADD);
	EXPECT_FALSE(l->texture.is_valid());
	EXPECT_EQ(l->texture_offset, Vector2());
	EXPECT_FALSE(l->canvas.is_valid());
	EXPECT_FALSE(l->shadow_buffer.is_valid());
	// The size is there before any buffer exists; it takes effect once shadows are enabled.
	EXPECT_EQ(l->shadow_buffer_size, 2048);
	EXPECT_EQ(l->shadow_esm_multiplier, 80.0f);
	EXPECT_EQ(l->shadow_color, Color(0, 0, 0, 0));

	RID texture = s.rasterizer.texture(4, 4);
	// The setter is a function of the RID so that the loop can run it twice, once on the light and
	// once on an empty RID, with the same value.
	struct Row {
		const char *name;
		std::function<void(RID)> set;
		std::function<bool(const Light *)> stored;
	};
	VisualServer *vs = s.vs;
	// Each value must differ from the default, because the loop first checks that it is not stored
	// yet. A row that set the height to 0, for example, would fail before its setter ran. The rows
	// share one light and their effects pile up, so no row may touch a field that a later one
	// tests.
	const Row rows[] = {
		{ "enabled", [vs](RID r) { vs->canvas_light_set_enabled(r, false); }, [](const Light *l) { return !l->enabled; } },
		{ "scale", [vs](RID r) { vs->canvas_light_set_scale(r, 2.5); }, [](const Light *l) { return l->scale == 2.5f; } },
		{ "transform", [vs](RID r) { vs->canvas_light_set_transform(r, Matrix32(1, Vector2(3, 4))); }, [](const Light *l) { return l->transform == Matrix32(1, Vector2(3, 4)); } },
		{ "texture", [vs, texture](RID r) { vs->canvas_light_set_texture(r, texture); }, [texture](const Light *l) { return l->texture == texture; } },
		{ "texture offset", [vs](RID r) { vs->canvas_light_set_texture_offset(r, Vector2(5, -6)); }, [](const Light *l) { return l->texture_offset == Vector2(5, -6); } },
		{ "color", [vs](RID r) { vs->canvas_light_set_color(r, Color(0.5, 0, 1)); }, [](const Light *l) { return l->color == Color(0.5, 0, 1); } },
		{ "height", [vs](RID r) { vs->canvas_light_set_height(r, 7); }, [](const Light *l) { return l->height == 7.0f; } },
		{ "energy", [vs](RID r) { vs->canvas_light_set_energy(r, 0.25); }, [](const Light *l) { return l->energy == 0.25f; } },
		{ "z range, unordered", [vs](RID r) { vs->canvas_light_set_z_range(r, 5, -5); }, [](const Light *l) { return l->z_range_min == 5 && l->z_range_max == -5; } },
		{ "layer range", [vs](RID r) { vs->canvas_light_set_layer_range(r, -3, 9); }, [](const Light *l) { return l->layer_range_min == -3 && l->layer_range_max == 9; } },
		{ "item mask", [vs](RID r) { vs->canvas_light_set_item_mask(r, 6); }, [](const Light *l) { return l->item_mask == 6; } },
		{ "item shadow mask", [vs](RID r) { vs->canvas_light_set_item_shadow_mask(r, 12); }, [](const Light *l) { return l->item_shadow_mask == 12; } },
		{ "mode", [vs](RID r) { vs->canvas_light_set_mode(r, VisualServer::CANVAS_LIGHT_MODE_MASK); }, [](const Light *l) { return l->mode == VisualServer::CANVAS_LIGHT_MODE_MASK; } },
		{ "esm multiplier", [vs](RID r) { vs->canvas_light_set_shadow_esm_multiplier(r, 40); }, [](const Light *l) { return l->shadow_esm_multiplier == 40.0f; } },
		{ "shadow color", [vs](RID r) { vs->canvas_light_set_shadow_color(r, Color(0, 0, 1, 0.5)); }, [](const Light *l) { return l->shadow_color == Color(0, 0, 1, 0.5); } },
	};
	// Drawing clears the pending change left by the setup, so the check after the loop speaks for
	// the setters alone.
	s.vs->draw();
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		EXPECT_FALSE(row.stored(l));
		ReportCapture reports;
		row.set(light);
		EXPECT_TRUE(row.stored(l));
		EXPECT_TRUE(reports.empty());
		row.set(RID());
		ASSERT_FALSE(reports.empty());
		// The report quotes the source text of the failed condition, so renaming that variable in
		// the server changes the expected string here.
		EXPECT_EQ(reports.texts().back(), "Condition ' !clight ' is true.");
	}
	EXPECT_FALSE(s.vs->has_changed());
	s.vs->free(light);
}

// The shadow buffer exists exactly while shadows are on; its size is a
// power of two from 32 to 16384, and a new size makes a new buffer.
TEST(VisualServerCanvasLights, ShadowBuffer) {
	Server s;
	RID light = s.vs->canvas_light_create();
	const Light *l = s.light(light);
	struct Row {
		int size;
		int stored;
		bool refused;
	};
	// Both limits are inclusive and other sizes round up: 33 becomes 64 and 100 becomes 128, while
	// 32, 2048 and 16384 are powers of two already and stay. The refused rows come first, when the
	// size is still the default 2048.
	const Row rows[] = { { 31, 2048, true }, { 16385, 2048, true }, { 33, 64, false }, { 100, 128, false }, { 2048, 2048, false }, { 16384, 16384, false }, { 32, 32, false } };
	for (const Row &row : rows) {
		SCOPED_TRACE(row.size);
		ReportCapture reports;
		// Read before the call, since a refused size has to leave the earlier value in place.
		int kept = l->shadow_buffer_size;
		s.vs->canvas_light_set_shadow_buffer_size(light, row.size);
		EXPECT_EQ(l->shadow_buffer_size, row.refused ? kept : row.stored);
		EXPECT_EQ(reports.texts(), row.refused ? std::vector<std::string>{ "Condition ' p_size<32 || p_size>16384 ' is true." } : std::vector<std::string>{});
	}
	// The last row left 32 behind, and the buffer created below is expected to have 2048.
	s.vs->canvas_light_set_shadow_buffer_size(light, 2048);

	s.rasterizer.rec.calls.clear();
	s.vs->canvas_light_set_shadow_enabled(light, false); // none to free
	s.vs->canvas_light_set_shadow_enabled(light, true);
	s.vs->canvas_light_set_shadow_enabled(light, true); // one buffer only
	// Three calls leave a single entry: turning shadows off without a buffer frees nothing, and
	// turning them on a second time keeps the buffer already there.
	ASSERT_EQ(s.rasterizer.rec.names(), std::vector<std::string>{ "canvas_light_shadow_buffer_create" });
	EXPECT_EQ(s.rasterizer.rec.calls[0].args[0], Variant(2048));
	// Copied by value, because the field is overwritten when the buffer is replaced and the old
	// RID is needed to recognise the free.
	RID first = l->shadow_buffer;
	EXPECT_TRUE(first.is_valid());

	s.rasterizer.rec.calls.clear();
	s.vs->canvas_light_set_shadow_buffer_size(light, 500);
	// The old buffer goes before the new one is made, and the new one has the rounded size: 500
	// gives 512.
	ASSERT_EQ(s.rasterizer.rec.names(), (std::vector<std::string>{ "free", "canvas_light_shadow_buffer_create" }));
	EXPECT_EQ(s.rasterizer.rec.calls[0].args[0], Variant(first));
	EXPECT_EQ(s.rasterizer.rec.calls[1].args[0], Variant(512));
	EXPECT_NE(l->shadow_buffer, first);

	s.rasterizer.rec.calls.clear();
	// Taken before the light is freed, since the record cannot be read afterwards.
	RID second = l->shadow_buffer;
	s.vs->free(light); // its buffer goes with it
	std::vector<RID> freed;
	for (const RecordedCall &c : s.rasterizer.rec.calls)
		if (c.name == "free")
			freed.push_back(c.args[0]);
	// An exact match with one entry shows both that the current buffer is freed once and that the
	// one replaced earlier is not freed a second time.
	EXPECT_EQ(freed, std::vector<RID>{ second });
}

// Attaching moves a light or an occluder between the sets of the canvases;
// anything but a canvas detaches without a report.
TEST(VisualServerCanvasLights, AttachToCanvas) {
	Server s;
	RID a = s.vs->canvas_create();
	RID b = s.vs->canvas_create();
	RID item = s.vs->canvas_item_create();
	RID light = s.vs->canvas_light_create();
	RID occluder = s.vs->canvas_light_occluder_create();
	const Light *l = s.light(light);
	const Occluder *o = s.occluder(occluder);
	// This one capture spans the whole test. It must still be empty after all the attach calls,
	// and the deliberate failure at the end is the first report it gets.
	ReportCapture reports;
	s.vs->canvas_light_attach_to_canvas(light, a);
	s.vs->canvas_light_occluder_attach_to_canvas(occluder, a);
	EXPECT_EQ(l->canvas, a);
	// The canvas's sets hold pointers to non-const records while the accessors return const ones;
	// the cast only makes the lookup compile.
	EXPECT_TRUE(s.vs->get_canvas_record(a)->lights.has(const_cast<Light *>(l)));
	EXPECT_TRUE(s.vs->get_canvas_record(a)->occluders.has(const_cast<Occluder *>(o)));

	// No detach comes in between: attaching to the second canvas has to remove the record from the
	// first one's set by itself.
	s.vs->canvas_light_attach_to_canvas(light, b);
	s.vs->canvas_light_occluder_attach_to_canvas(occluder, b);
	EXPECT_TRUE(s.vs->get_canvas_record(a)->lights.empty());
	EXPECT_TRUE(s.vs->get_canvas_record(a)->occluders.empty());
	EXPECT_EQ(s.vs->get_canvas_record(b)->lights.size(), 1);
	EXPECT_EQ(o->canvas, b);

	// An item's RID is valid but of another kind, so this tests the lookup of the canvas and not
	// just an empty RID.
	s.vs->canvas_light_attach_to_canvas(light, item);
	s.vs->canvas_light_occluder_attach_to_canvas(occluder, item);
	EXPECT_FALSE(l->canvas.is_valid());
	EXPECT_FALSE(o->canvas.is_valid());
	EXPECT_TRUE(s.vs->get_canvas_record(b)->lights.empty());
	EXPECT_TRUE(s.vs->get_canvas_record(b)->occluders.empty());
	EXPECT_TRUE(reports.empty());

	s.vs->canvas_light_occluder_set_enabled(occluder, false);
	s.vs->canvas_light_occluder_set_light_mask(occluder, 4);
	s.vs->canvas_light_occluder_set_transform(occluder, Matrix32(0, Vector2(1, 2)));
	EXPECT_FALSE(o->enabled);
	EXPECT_EQ(o->light_mask, 4);
	EXPECT_EQ(o->transform, Matrix32(0, Vector2(1, 2)));
	s.vs->canvas_light_occluder_set_enabled(RID(), true);
	EXPECT_EQ(reports.texts().back(), "Condition ' !occluder ' is true.");
}

// Outlines become segments; the polygon's bounds reach its users; moving an
// occluder between polygons leaves it in the users of the new one only.
TEST(VisualServerCanvasLights, OccluderPolygons) {
	Server s;
	RID a = s.vs->canvas_occluder_polygon_create();
	RID b = s.vs->canvas_occluder_polygon_create();
	const VisualServerRaster::CanvasLightOccluderPolygon *pa = s.vs->get_canvas_occluder_polygon_record(a);
	const VisualServerRaster::CanvasLightOccluderPolygon *pb = s.vs->get_canvas_occluder_polygon_record(b);
	// The rasterizer's occluder exists from the polygon's creation on, before it has any shape,
	// and no two polygons share one.
	EXPECT_TRUE(pa->occluder.is_valid());
	EXPECT_NE(pa->occluder, pb->occluder);
	const DVector<Vector2> square = points({ Vector2(0, 0), Vector2(4, 0), Vector2(4, 4), Vector2(0, 4) });
	struct Row {
		const char *name;
		DVector<Vector2> shape;
		bool closed;
		// Points are read in pairs, each pair one segment, so inner corners of an outline appear
		// twice.
		std::vector<Vector2> lines; // what the rasterizer receives
		bool refused;
	};
	// A closed square of 4 points gives 4 segments, so 8 points; left open it gives 3 segments, so
	// 6. Two points give one segment even when closed, as the way back would repeat it. A single
	// point fails the check for an odd count, 1 & 1 being 1. An empty shape is accepted and still
	// reaches the rasterizer, which clears what it held.
	const Row rows[] = {
		{ "closed square", square, true, { Vector2(0, 0), Vector2(4, 0), Vector2(4, 0), Vector2(4, 4), Vector2(4, 4), Vector2(0, 4), Vector2(0, 4), Vector2(0, 0) }, false },
		{ "open square", square, false, { Vector2(0, 0), Vector2(4, 0), Vector2(4, 0), Vector2(4, 4), Vector2(4, 4), Vector2(0, 4) }, false },
		{ "two points", points({ Vector2(1, 1), Vector2(3, -2) }), true, { Vector2(1, 1), Vector2(3, -2) }, false },
		{ "one point", points({ Vector2(1, 1) }), true, {}, true },
		{ "none", DVector<Vector2>(), true, {}, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		s.rasterizer.rec.calls.clear();
		ReportCapture reports;
		s.vs->canvas_occluder_polygon_set_shape(a, row.shape, row.closed);
		if (row.refused) {
			EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' p_shape.size()&1 ' is true." });
			EXPECT_TRUE(s.rasterizer.rec.calls.empty());
			// A refused shape records no call, so the checks below have no first entry to read.
			continue;
		}
		EXPECT_TRUE(reports.empty());
		ASSERT_EQ(s.rasterizer.rec.names(), std::vector<std::string>{ "canvas_light_occluder_set_polylines" });
		EXPECT_EQ(s.rasterizer.rec.calls[0].args[0], Variant(pa->occluder));
		DVector<Vector2> got = s.rasterizer.rec.calls[0].args[1];
		std::vector<Vector2> lines;
		for (int i = 0; i < got.size(); i++)
			lines.push_back(got[i]);
		EXPECT_EQ(lines, row.lines);
	}
	s.vs->canvas_occluder_polygon_set_shape_as_lines(a, points({ Vector2(1, 1), Vector2(3, -2), Vector2(-1, 5), Vector2(2, 2) }));
	// The x values run from -1 to 3 and the y values from -2 to 5, which gives the corner (-1, -2)
	// and the size 4 by 7.
	EXPECT_EQ(pa->rect, Rect2(-1, -2, 4, 7));
	s.vs->canvas_occluder_polygon_set_shape_as_lines(b, square);

	RID occluder = s.vs->canvas_light_occluder_create();
	const Occluder *o = s.occluder(occluder);
	// Set while nothing uses the polygon, so the occluder has to pick the mode up when it is
	// linked below. The second change, made after linking, has to be pushed to the users instead.
	s.vs->canvas_occluder_polygon_set_cull_mode(a, VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_CLOCKWISE);
	s.vs->canvas_light_occluder_set_polygon(occluder, a);
	EXPECT_EQ(o->polygon, a);
	EXPECT_EQ(o->polygon_buffer, pa->occluder);
	EXPECT_EQ(o->polygon_rect, pa->rect);
	EXPECT_EQ(o->cull_mode, VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_CLOCKWISE);
	s.vs->canvas_occluder_polygon_set_cull_mode(a, VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_COUNTER_CLOCKWISE);
	EXPECT_EQ(o->cull_mode, VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_COUNTER_CLOCKWISE);

	s.vs->canvas_light_occluder_set_polygon(occluder, b);
	EXPECT_EQ(pa->users.size(), 0);
	EXPECT_EQ(pb->users.size(), 1);
	EXPECT_EQ(o->polygon_rect, Rect2(0, 0, 4, 4));
	// The first polygon now spans 50 by 50; a stale entry in its users would carry that into the
	// occluder's bounds.
	s.vs->canvas_occluder_polygon_set_shape_as_lines(a, points({ Vector2(0, 0), Vector2(50, 50) }));
	EXPECT_EQ(o->polygon_rect, Rect2(0, 0, 4, 4)); // no longer A's
	s.vs->canvas_occluder_polygon_set_shape_as_lines(b, points({ Vector2(0, 0), Vector2(8, 2) }));
	EXPECT_EQ(o->polygon_rect, Rect2(0, 0, 8, 2));

	ReportCapture reports;
	RID not_polygon = s.vs->canvas_create();
	// The failed lookup does not keep the previous link: the occluder has already left the second
	// polygon's users and ends with no polygon at all.
	s.vs->canvas_light_occluder_set_polygon(occluder, not_polygon);
	EXPECT_EQ(reports.texts().back(), "Condition ' !occluder_poly ' is true.");
	EXPECT_FALSE(o->polygon.is_valid());
	EXPECT_FALSE(o->polygon_buffer.is_valid());
	EXPECT_EQ(pb->users.size(), 0);
	s.vs->canvas_occluder_polygon_set_cull_mode(RID(), VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_DISABLED);
	EXPECT_EQ(reports.texts().back(), "Condition ' !occluder_poly ' is true.");
}

// Freeing undoes every link: a polygon's users lose it and its rasterizer
// occluder, a canvas's lights and occluders lose the canvas, and later
// frames and frees never reach a freed record (ASan watches).
TEST(VisualServerCanvasLights, FreeingUndoesLinks) {
	Server s;
	RID canvas = s.canvas();
	RID light = s.light_at(canvas, Point2(50, 50));
	s.vs->canvas_light_set_shadow_enabled(light, true);
	// The square covers 45 to 55 on both axes, the same area as the light, so it is sure to be
	// among the occluders of the first frame.
	RID occluder = s.occluder_at(canvas, Point2(45, 45));
	// Both RIDs are copied now, because freeing the polygon clears the first in the occluder and
	// destroys the record that holds the second.
	RID polygon = s.occluder(occluder)->polygon;
	RID buffer = s.vs->get_canvas_occluder_polygon_record(polygon)->occluder;
	s.frame();
	ASSERT_EQ(s.rasterizer.updates.size(), 1u);
	EXPECT_EQ(s.rasterizer.updates[0].occluders.size(), 1u);

	s.rasterizer.rec.calls.clear();
	s.vs->free(polygon);
	bool freed = false;
	// The calls are searched instead of compared as a whole, so other calls made while freeing do
	// not matter.
	for (const RecordedCall &c : s.rasterizer.rec.calls)
		freed = freed || (c.name == "free" && c.args[0] == Variant(buffer));
	EXPECT_TRUE(freed);
	EXPECT_FALSE(s.occluder(occluder)->polygon.is_valid());
	EXPECT_FALSE(s.occluder(occluder)->polygon_buffer.is_valid());
	s.frame();
	// The light is still shadowed and in view, so it keeps getting its update; an occluder without
	// a polygon is merely left out of the list.
	ASSERT_EQ(s.rasterizer.updates.size(), 1u);
	EXPECT_TRUE(s.rasterizer.updates[0].occluders.empty()); // nothing left to cast

	RID second = s.occluder_at(canvas, Point2(10, 10));
	// The canvas goes while a light and two occluders are attached, one of them already without a
	// polygon. Afterwards each can be freed without reaching for the canvas's sets.
	s.vs->free(canvas);
	EXPECT_FALSE(s.light(light)->canvas.is_valid());
	EXPECT_FALSE(s.occluder(occluder)->canvas.is_valid());
	s.frame();
	EXPECT_TRUE(s.rasterizer.updates.empty());
	ReportCapture reports;
	s.vs->free(light);
	s.vs->free(occluder);
	s.vs->free(second);
	EXPECT_TRUE(reports.empty());
	s.frame();
}

// Lights are culled against the viewport with the transformed-rectangle
// test: inside, outside, exactly on the edge and just over it, turned, and
// through the canvas transform; disabled and textureless ones are skipped.
TEST(VisualServerCanvasLights, CullLightsPerViewport) {
	Server s;
	RID canvas = s.canvas();
	struct Row {
		const char *name;
		Matrix32 xform;
		bool in_view;
	};
	// The light reaches 5 to each side. At x = -5 it covers -10 to 0 and only touches, which is
	// not in view; at -4.5 it ends at 0.5 and is. Turned by 45 degrees, its side facing the
	// viewport's corner lies 5 from its centre: (-3, -3) is 4.24 from the corner and gets in, (-4,
	// -4) is 5.66 away and does not. The bounding box of the last one still reaches about 3.07
	// into the viewport, so a plain box test would wrongly accept it.
	const Row rows[] = {
		{ "inside", Matrix32(0, Vector2(50, 50)), true },
		{ "right of the viewport", Matrix32(0, Vector2(200, 50)), false },
		{ "ending exactly at x = 0", Matrix32(0, Vector2(-5, 50)), false },
		{ "reaching x = 0.5", Matrix32(0, Vector2(-4.5, 50)), true },
		{ "starting exactly at y = 100", Matrix32(0, Vector2(50, 105)), false },
		{ "below, turned by 45 degrees", Matrix32(Math_PI / 4, Vector2(50, 107.5)), false },
		{ "corner in, turned by 45 degrees", Matrix32(Math_PI / 4, Vector2(-3, -3)), true },
		{ "diagonal, corners around the viewport corner", Matrix32(Math_PI / 4, Vector2(-4, -4)), false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		RID light = s.light_at(canvas, Point2());
		s.vs->canvas_light_set_transform(light, row.xform);
		s.frame();
		EXPECT_EQ(s.lit().count(s.light(light)), row.in_view ? 1u : 0u);
		// Freed after the check, which still needs the record's address, and before the next row,
		// so each row has one light on the canvas.
		s.vs->free(light);
	}

	RID light = s.light_at(canvas, Point2(50, 50));
	s.vs->canvas_light_set_texture_offset(light, Vector2(2, 0));
	s.vs->canvas_light_set_scale(light, 2);
	s.vs->viewport_set_canvas_transform(s.viewport, canvas, Matrix32(0, Vector2(10, 0)));
	s.frame();
	const Light *l = s.light(light);
	ASSERT_EQ(s.lit().count(l), 1u);
	// Scale 2 makes the 10 x 10 texture 20 x 20. The corner is minus half of that plus the
	// unscaled offset: -10 + 2 = -8 across and -10 down.
	EXPECT_EQ(l->light_rect, Rect2(-8, -10, 20, 20));
	// The canvas transform adds its shift of 10 to the light's own position, so x is 50 + 10 = 60.
	// With the rectangle's corner at (-8, -10), the light then starts at (52, 40).
	EXPECT_EQ(l->global_transform, Matrix32(0, Vector2(60, 50)));
	EXPECT_EQ(l->shader_position, Vector2(60, 50));
	// The light's top-left corner is the texture's origin, its far corner (1, 1).
	const Vector2 origin = l->shader_transform.xform(Vector2(52, 40));
	// The far corner is (52, 40) plus the size of 20 by 20. Input to the shader transform is in
	// viewport coordinates, after the canvas transform.
	const Vector2 far_corner = l->shader_transform.xform(Vector2(72, 60));
	EXPECT_NEAR(origin.x, 0, 1e-5);
	EXPECT_NEAR(origin.y, 0, 1e-5);
	EXPECT_NEAR(far_corner.x, 1, 1e-5);
	EXPECT_NEAR(far_corner.y, 1, 1e-5);

	s.vs->canvas_light_set_enabled(light, false);
	s.frame();
	EXPECT_TRUE(s.lit().empty());
	// Enabled again first, so that in the following frames the texture alone can be the reason for
	// skipping the light.
	s.vs->canvas_light_set_enabled(light, true);
	s.vs->canvas_light_set_texture(light, RID());
	s.frame();
	EXPECT_TRUE(s.lit().empty());
	// A freed texture, or a RID that is no texture, reads as none.
	RID texture = s.rasterizer.texture(10, 10);
	s.vs->canvas_light_set_texture(light, texture);
	s.vs->free(texture);
	s.frame();
	EXPECT_TRUE(s.lit().empty());
	s.vs->canvas_light_set_texture(light, canvas);
	s.frame();
	EXPECT_TRUE(s.lit().empty());
	// The frame cleared the earlier calls, so these belong to the one with a canvas's RID as
	// texture. The size must not be asked for with a RID that the rasterizer does not know as a
	// texture.
	for (const RecordedCall &c : s.rasterizer.rec.calls)
		EXPECT_NE(c.name, "texture_get_width");
}

// A light reaches the canvases whose layer lies in its layer range; a
// mask-mode light marks the items that share a bit of its item mask, lie in
// its z range and overlap it.
TEST(VisualServerCanvasLights, LayerRangesAndMasks) {
	Server s;
	RID back = s.canvas(-1);
	RID front = s.canvas(1);
	// Attached to the back canvas, yet expected on both: the layer range decides which canvases a
	// light reaches, not the canvas it hangs on. That canvas gives it its place.
	RID all = s.light_at(back, Point2(50, 50));
	s.vs->canvas_light_set_layer_range(all, -1, 1);
	RID only_front = s.light_at(back, Point2(50, 50));
	s.vs->canvas_light_set_layer_range(only_front, 1, 5);
	// Even the canvas it is attached to stays unlit by it, as layer 1 lies outside its range.
	RID none = s.light_at(front, Point2(50, 50)); // range 0..0
	s.frame();
	// One list per canvas, lowest layer first, so index 0 is the back canvas and index 1 the front
	// one.
	ASSERT_EQ(s.rasterizer.lists.size(), 2u);
	std::set<const Light *> back_lit(s.rasterizer.lists[0].lights.begin(), s.rasterizer.lists[0].lights.end());
	std::set<const Light *> front_lit(s.rasterizer.lists[1].lights.begin(), s.rasterizer.lists[1].lights.end());
	EXPECT_EQ(back_lit, std::set<const Light *>{ s.light(all) });
	EXPECT_EQ(front_lit, (std::set<const Light *>{ s.light(all), s.light(only_front) }));
	s.vs->free(all);
	s.vs->free(only_front);
	s.vs->free(none);
	s.vs->free(back);
	s.vs->free(front);

	// Bare, so that the small item made next is the only one on the canvas and its list has
	// exactly one mark.
	RID canvas = s.canvas(0, true);
	RID item = s.vs->canvas_item_create();
	s.vs->canvas_item_set_parent(item, canvas);
	s.vs->canvas_item_add_rect(item, Rect2(0, 0, 10, 10), Color(1, 1, 1));
	RID mask = s.light_at(canvas, Point2(50, 50));
	s.vs->canvas_light_set_mode(mask, VisualServer::CANVAS_LIGHT_MODE_MASK);
	struct Row {
		const char *name;
		Point2 item_pos;
		int item_mask;
		int z;
		bool masked;
	};
	// The light covers 45 to 55 and the item is 10 x 10. At 48 it overlaps; at 55 it starts
	// exactly where the light ends, which does not count. Item mask 2 shares no bit with the
	// light's 1, and z 2000 is above the default limit of 1024.
	const Row rows[] = {
		{ "overlapping", Point2(48, 48), 1, 0, true },
		{ "no shared bit", Point2(48, 48), 2, 0, false },
		{ "outside the z range", Point2(48, 48), 1, 2000, false },
		{ "apart", Point2(80, 80), 1, 0, false },
		{ "touching", Point2(55, 48), 1, 0, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		s.vs->canvas_item_set_transform(item, Matrix32(0, row.item_pos));
		s.vs->canvas_item_set_light_mask(item, row.item_mask);
		s.vs->canvas_item_set_z(item, row.z);
		s.frame();
		bool masked = false;
		// Items are handed over in separate lists by z, so the item's mark is looked up in the
		// list that carries its z.
		for (const LightRasterizer::Lists &list : s.rasterizer.lists)
			if (list.z == row.z && list.masked.size() == 1)
				masked = list.masked[0];
		EXPECT_EQ(masked, row.masked);
	}
}

// Occluders are placed and culled only in frames where a visible light casts
// shadows, against the union of the shadowed lights' bounds; every shadowed
// light gets one update with the same occluder list.
TEST(VisualServerCanvasLights, OccludersCulledAgainstShadowedLights) {
	Server s;
	RID canvas = s.canvas();
	RID a = s.light_at(canvas, Point2(20, 20)); // bounds 15..25
	RID b = s.light_at(canvas, Point2(80, 20)); // bounds 75..85
	RID inside_a = s.occluder_at(canvas, Point2(18, 18));
	// The union of the two lights' bounds runs from 15 to 85 across and 15 to 25 down. This
	// square, 45 to 55 by 18 to 28, overlaps that box without touching either light; the one below
	// starts at y = 60 and stays out in every case.
	RID between = s.occluder_at(canvas, Point2(45, 18)); // in the union, near neither
	RID below = s.occluder_at(canvas, Point2(50, 60));
	RID disabled = s.occluder_at(canvas, Point2(20, 20));
	s.vs->canvas_light_occluder_set_enabled(disabled, false);

	s.frame();
	EXPECT_TRUE(s.rasterizer.updates.empty());
	// With no shadowed light in view the placing is skipped altogether, so the global transform
	// still holds its initial value.
	EXPECT_EQ(s.occluder(inside_a)->global_transform, Matrix32()); // never placed

	s.vs->canvas_light_set_shadow_enabled(a, true);
	s.vs->canvas_light_set_item_mask(a, 5);
	s.frame();
	ASSERT_EQ(s.rasterizer.updates.size(), 1u);
	// With one shadowed light the union is just its own bounds, 15 to 25, so the square starting
	// at 45 is left out. The disabled one lies within the bounds and is still missing.
	EXPECT_EQ(s.rasterizer.updates[0].occluders, std::set<const Occluder *>{ s.occluder(inside_a) });
	EXPECT_EQ(s.rasterizer.updates[0].buffer, s.light(a)->shadow_buffer);
	// The update carries the light's item mask; the shadow mask was left at its default here.
	EXPECT_EQ(s.rasterizer.updates[0].mask, 5);
	// The inverse of the light's global transform: it moves the light's centre from (20, 20) to
	// the origin.
	EXPECT_EQ(s.rasterizer.updates[0].xform, Matrix32(0, Vector2(-20, -20)));
	// The radius is the diagonal of the 10 x 10 light, about 14.14, which gives a near plane of
	// about 0.014 and a far one of about 15.56. The comparisons are exact, so the products are
	// formed in double and then narrowed to float.
	float radius = Vector2(10, 10).length();
	EXPECT_EQ(s.light(a)->shadow_radius, radius);
	EXPECT_EQ(s.rasterizer.updates[0].z_near, float(double(radius) * 0.001));
	EXPECT_EQ(s.rasterizer.updates[0].z_far, float(double(radius) * 1.1));
	EXPECT_EQ(s.rasterizer.updates[0].projection, &s.light(a)->shadow_projection);
	EXPECT_EQ(s.occluder(inside_a)->global_transform, Matrix32(0, Vector2(18, 18)));
	// The viewport is set again after the shadow updates.
	std::vector<std::string> names = s.rasterizer.rec.names();
	auto update = std::find(names.begin(), names.end(), "canvas_light_shadow_buffer_update");
	ASSERT_NE(update, names.end());
	EXPECT_EQ(*(update + 1), "set_viewport");

	s.vs->canvas_light_set_shadow_enabled(b, true);
	s.frame();
	ASSERT_EQ(s.rasterizer.updates.size(), 2u);
	const std::set<const Occluder *> both = { s.occluder(inside_a), s.occluder(between) };
	EXPECT_EQ(s.rasterizer.updates[0].occluders, both);
	EXPECT_EQ(s.rasterizer.updates[1].occluders, both);
	// Compared as a set, so the test does not depend on which of the two lights is updated first.
	std::set<RID> buffers = { s.rasterizer.updates[0].buffer, s.rasterizer.updates[1].buffer };
	EXPECT_EQ(buffers, (std::set<RID>{ s.light(a)->shadow_buffer, s.light(b)->shadow_buffer }));

	// A shadowed light outside the viewport does not count.
	s.vs->canvas_light_set_shadow_enabled(a, false);
	// At x = 300 the light is outside the viewport. It still has shadows on, but it must neither
	// get an update nor cause the occluders to be culled.
	s.vs->canvas_light_set_transform(b, Matrix32(0, Vector2(300, 20)));
	s.frame();
	EXPECT_TRUE(s.rasterizer.updates.empty());
	static_cast<void>(below);
}

// Occluders that stay put are found through the canvas's index from the
// second frame on; every frame finds the same ones, under a turned and
// scaled canvas too, and a moved, disabled or reshaped one is seen at once.
TEST(VisualServerCanvasLights, OccluderIndexFindsTheSameOccluders) {
	Server s;
	RID canvas = s.canvas();
	s.vs->viewport_set_canvas_transform(s.viewport, canvas, Matrix32(Math_PI / 6, Vector2(30, -10)) * Matrix32(0, Vector2()).scaled(Vector2(1.5, 1.5)));
	RID light = s.light_at(canvas, Point2(20, 30));
	s.vs->canvas_light_set_scale(light, 2);
	s.vs->canvas_light_set_shadow_enabled(light, true);
	std::vector<RID> occluders;
	// A grid of 15 by 15 squares, 7 apart and 10 wide, so neighbours overlap. The light covers 10
	// to 30 by 20 to 40 on the canvas, well inside the grid.
	for (int y = -20; y < 80; y += 7)
		for (int x = -20; x < 80; x += 7)
			occluders.push_back(s.occluder_at(canvas, Point2(x, y)));
	auto found = [&]() {
		s.frame();
		// A fatal assertion cannot be used in a lambda that returns a value, so a missing update
		// is recorded as a failure and the return below guards the access.
		EXPECT_EQ(s.rasterizer.updates.size(), 1u);
		return s.rasterizer.updates.empty() ? std::set<const Occluder *>() : s.rasterizer.updates[0].occluders;
	};
	const std::set<const Occluder *> first = found(); // walks them all
	// The two bounds make the comparisons below mean something: several occluders are found, and
	// culling leaves some out.
	EXPECT_GT(first.size(), 4u);
	EXPECT_LT(first.size(), occluders.size());
	EXPECT_EQ(found(), first); // builds the index
	EXPECT_EQ(found(), first); // through the index

	const Occluder *moved = s.occluder(occluders[0]);
	ASSERT_EQ(first.count(moved), 0u);
	// Moved from (-20, -20) to (20, 30), where it covers 20 to 30 by 30 to 40, inside the light's
	// area. The three frames after it repeat the steps above, so the change has to hold in the
	// first frame and in the later ones.
	s.vs->canvas_light_occluder_set_transform(occluders[0], Matrix32(0, Vector2(20, 30)));
	std::set<const Occluder *> expected = first;
	expected.insert(moved);
	EXPECT_EQ(found(), expected);
	EXPECT_EQ(found(), expected);
	EXPECT_EQ(found(), expected);

	s.vs->canvas_light_occluder_set_enabled(occluders[0], false);
	EXPECT_EQ(found(), first);
	// One more frame without changes, so the reshaping below does not come directly after the
	// first frame that saw the disabled occluder.
	found();
	// The occluder itself is not touched: the new bounds reach it through the polygon. Standing at
	// (-13, -20), it now spans up to (37, 40) and covers the light's area.
	s.vs->canvas_occluder_polygon_set_shape_as_lines(s.occluder(occluders[1])->polygon, points({ Vector2(0, 0), Vector2(50, 60) }));
	found();
	found();
	std::set<const Occluder *> grown = found();
	EXPECT_EQ(grown.count(s.occluder(occluders[1])), 1u);
	s.vs->free(occluders[1]);
	std::set<const Occluder *> after_free = found();
	// The freed record was in the results a frame ago, so the index must have dropped it; the set
	// of the first frame is expected again, as this occluder was not in it.
	EXPECT_EQ(after_free, first);
	EXPECT_EQ(found(), first);
}
