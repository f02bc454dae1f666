/* The 2D lights of the visual server beside plain loops doing the same work:
 * one frame of a 1000 x 1000 screen viewport whose canvas holds 256
 * shadow-casting lights and 4,096 occluders spread so that 100 %, 10 % or
 * 1 % of them lie in the viewport, against a brute-force pass over arrays
 * of the same lights and occluders (each light tested against the viewport,
 * each occluder against each visible light, with the same transformed-
 * rectangle test); and updating 1,000 fixed materials of which 10 were
 * touched since the last update, against a plain loop that finds the same
 * 10 records by RID and recomputes their shader keys. */
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <vector>

#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/screen_viewport.h"

namespace {

enum {
	LIGHTS = 256,
	OCCLUDERS = 4096,
	SIDE = 1000,
	LIGHT_SIZE = 200,
	OCCLUDER_SIZE = 20,
};

/* The dummy keeps no shadow buffers or occluders: this back end hands out
 * RIDs for them and keeps the last occluder list it is handed. */
struct ShadowRasterizer : RasterizerDummy {
	RID_Owner<int> owner;
	int dummy = 0;
	const CanvasLightOccluderInstance *last_list = nullptr;

	RID canvas_light_occluder_create() override { return owner.make_rid(&dummy); }
	RID canvas_light_shadow_buffer_create(int) override { return owner.make_rid(&dummy); }
	void canvas_light_shadow_buffer_update(RID, const Matrix32 &, int, float, float, CanvasLightOccluderInstance *p_occluders, CameraMatrix *) override { last_list = p_occluders; }
	void free(const RID &p_rid) override {
		if (owner.owns(p_rid))
			owner.free(p_rid);
		else
			RasterizerDummy::free(p_rid);
	}
};

/* Where the lights and occluders stand: over a strip 100 / overlap times as
 * wide as the viewport, so that that share of them lies in view. */
struct Placement {
	std::vector<Point2> lights, occluders;
	explicit Placement(int p_overlap_percent) {
		std::mt19937 random(11);
		float width = float(SIDE) * 100.0f / float(p_overlap_percent);
		std::uniform_real_distribution<float> x(0, width), y(0, SIDE);
		for (int i = 0; i < LIGHTS; i++)
			lights.push_back(Point2(x(random), y(random)));
		for (int i = 0; i < OCCLUDERS; i++)
			occluders.push_back(Point2(x(random), y(random)));
	}
};

struct LitCanvas {
	ShadowRasterizer rasterizer;
	VisualServerRaster *vs;

	explicit LitCanvas(const Placement &p_at) {
		vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
		RID canvas = vs->canvas_create();
		RID viewport = make_screen_viewport(vs, SIDE, SIDE);
		vs->viewport_attach_canvas(viewport, canvas);
		RID texture = vs->texture_create();
		vs->texture_allocate(texture, LIGHT_SIZE, LIGHT_SIZE, Image::FORMAT_RGBA, 0);
		for (const Point2 &pos : p_at.lights) {
			RID light = vs->canvas_light_create();
			vs->canvas_light_set_texture(light, texture);
			vs->canvas_light_set_transform(light, Matrix32(0, pos));
			vs->canvas_light_set_shadow_enabled(light, true);
			vs->canvas_light_attach_to_canvas(light, canvas);
		}
		RID polygon = vs->canvas_occluder_polygon_create();
		DVector<Vector2> square;
		square.push_back(Vector2(0, 0));
		square.push_back(Vector2(OCCLUDER_SIZE, 0));
		square.push_back(Vector2(OCCLUDER_SIZE, OCCLUDER_SIZE));
		square.push_back(Vector2(0, OCCLUDER_SIZE));
		vs->canvas_occluder_polygon_set_shape(polygon, square, true);
		for (const Point2 &pos : p_at.occluders) {
			RID occluder = vs->canvas_light_occluder_create();
			vs->canvas_light_occluder_set_polygon(occluder, polygon);
			vs->canvas_light_occluder_set_transform(occluder, Matrix32(0, pos));
			vs->canvas_light_occluder_attach_to_canvas(occluder, canvas);
		}
	}
	~LitCanvas() {
		vs->finish();
		memdelete(vs);
	}
};

void BM_CanvasLightCull_Server(benchmark::State &state) {
	Placement at(int(state.range(0)));
	LitCanvas scene(at);
	scene.vs->draw(); // the first frame walks the occluders, the second indexes them
	scene.vs->draw();
	for (auto _ : state) {
		scene.vs->draw();
		benchmark::DoNotOptimize(scene.rasterizer.last_list);
	}
}

/* The transformed-rectangle test of the viewport pass, on plain values. */
bool meets(const Rect2 &p_target, const Rect2 &p_rect, const Matrix32 &p_xform) {
	const Vector2 corners[4] = { p_xform.xform(p_rect.pos), p_xform.xform(p_rect.pos + Vector2(p_rect.size.x, 0)), p_xform.xform(p_rect.pos + Vector2(0, p_rect.size.y)), p_xform.xform(p_rect.pos + p_rect.size) };
	const float l = p_target.pos.x, t = p_target.pos.y, r = l + p_target.size.x, b = t + p_target.size.y;
	int above = 0, below = 0, before = 0, after = 0;
	for (const Vector2 &c : corners) {
		above += c.y <= t;
		below += c.y >= b;
		before += c.x <= l;
		after += c.x >= r;
	}
	if (above == 4 || below == 4 || before == 4 || after == 4)
		return false;
	const Vector2 target[4] = { Vector2(l, t), Vector2(r, t), Vector2(l, b), Vector2(r, b) };
	for (int axis = 0; axis < 2; axis++) {
		const Vector2 &a = p_xform.elements[axis];
		float tmin = a.dot(target[0]), tmax = tmin, rmin = a.dot(corners[0]), rmax = rmin;
		for (int i = 1; i < 4; i++) {
			tmin = MIN(tmin, a.dot(target[i]));
			tmax = MAX(tmax, a.dot(target[i]));
			rmin = MIN(rmin, a.dot(corners[i]));
			rmax = MAX(rmax, a.dot(corners[i]));
		}
		if (tmin > rmax || rmin > tmax)
			return false;
	}
	return true;
}

void BM_CanvasLightCull_BruteForce(benchmark::State &state) {
	Placement at(int(state.range(0)));
	const Rect2 viewport(0, 0, SIDE, SIDE);
	const Rect2 light_rect(-LIGHT_SIZE / 2, -LIGHT_SIZE / 2, LIGHT_SIZE, LIGHT_SIZE);
	const Rect2 occluder_rect(0, 0, OCCLUDER_SIZE, OCCLUDER_SIZE);
	std::vector<Matrix32> lights, occluders;
	for (const Point2 &pos : at.lights)
		lights.push_back(Matrix32(0, pos));
	for (const Point2 &pos : at.occluders)
		occluders.push_back(Matrix32(0, pos));
	std::vector<Rect2> visible;
	std::vector<std::vector<int>> casting(LIGHTS);
	for (auto _ : state) {
		visible.clear();
		for (const Matrix32 &light : lights) {
			if (meets(viewport, light_rect, light))
				visible.push_back(light.xform(light_rect));
		}
		for (size_t l = 0; l < visible.size(); l++) {
			casting[l].clear();
			for (int o = 0; o < OCCLUDERS; o++) {
				if (meets(visible[l], occluder_rect, occluders[o]))
					casting[l].push_back(o);
			}
		}
		benchmark::DoNotOptimize(casting.data());
	}
}

/* The rasterizer's fixed-material state, reached as an implementation does. */
struct FixedRasterizer : RasterizerDummy {
	using Rasterizer::_update_fixed_materials;
};

enum {
	MATERIALS = 1000,
	TOUCHED = 10,
};

void BM_FixedMaterialUpdate_Server(benchmark::State &state) {
	FixedRasterizer rasterizer;
	std::vector<RID> materials;
	for (int i = 0; i < MATERIALS; i++) {
		materials.push_back(rasterizer.fixed_material_create());
		rasterizer.fixed_material_set_flag(materials.back(), VisualServer::FixedMaterialFlags(i % 5), true);
	}
	rasterizer._update_fixed_materials();
	int turn = 0;
	for (auto _ : state) {
		// Touched without a change of key: each costs its key once.
		for (int i = 0; i < TOUCHED; i++) {
			int m = (turn * TOUCHED + i * 97) % MATERIALS;
			rasterizer.fixed_material_set_flag(materials[m], VisualServer::FixedMaterialFlags(m % 5), true);
		}
		rasterizer._update_fixed_materials();
		turn++;
	}
}

/* The same options in a plain record, keyed the same way. */
struct PlainMaterial {
	bool flags[5] = {};
	int light_shader = 0;
	RID textures[8];
	int modes[8] = {};
	uint32_t key = 0;
};
uint32_t plain_key(const PlainMaterial &p_m) {
	uint32_t key = 1u << 31 | uint32_t(p_m.light_shader & 3) << 24;
	static const int bits[5] = { 26, 27, 28, 29, 30 };
	for (int f = 0; f < 5; f++)
		if (p_m.flags[f])
			key |= 1u << bits[f];
	for (int i = 0; i < 8; i++) {
		if (p_m.textures[i].is_valid())
			key |= 1u << (16 + i) | ((uint32_t(p_m.modes[i]) << (2 * i)) & 0xFFFF);
	}
	return key;
}

void BM_FixedMaterialUpdate_PlainLoop(benchmark::State &state) {
	RID_Owner<int> owner;
	int dummy = 0;
	std::vector<RID> rids;
	std::map<RID, PlainMaterial> materials;
	for (int i = 0; i < MATERIALS; i++) {
		rids.push_back(owner.make_rid(&dummy));
		PlainMaterial &m = materials[rids.back()];
		m.flags[i % 5] = true;
		m.key = plain_key(m);
	}
	int turn = 0;
	int changed = 0;
	for (auto _ : state) {
		for (int i = 0; i < TOUCHED; i++) {
			int n = (turn * TOUCHED + i * 97) % MATERIALS;
			PlainMaterial &m = materials.find(rids[n])->second;
			m.flags[n % 5] = true;
			uint32_t key = plain_key(m);
			changed += key != m.key;
			m.key = key;
		}
		turn++;
		benchmark::DoNotOptimize(changed);
	}
	for (const RID &rid : rids)
		owner.free(rid);
}

} // namespace

BENCHMARK(BM_CanvasLightCull_Server)->Arg(100)->Arg(10)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CanvasLightCull_BruteForce)->Arg(100)->Arg(10)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FixedMaterialUpdate_Server)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FixedMaterialUpdate_PlainLoop)->Unit(benchmark::kNanosecond);
