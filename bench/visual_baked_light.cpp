/* One baked light probe sampled per frame at resolution 16 (512 texels) over
 * a full three-level sampler octree (64 leaves in a 10 x 10 x 10 box, the
 * probe reaching them all), drawn by a frame over the dummy rasterizer,
 * against a plain loop that rotates the same directions and folds the same
 * 64 leaf cells into the map. */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/globals.h"
#include "core/print_string.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "servers/visual/visual_server_scene.h"
#include "tests/support/screen_viewport.h"

namespace {

// Three benchmarks share one lazily built scene. Its tree builds the packed words handed to the
// server and a plain list of leaf boxes and colours, so the server and the hand-written loop work
// on the same cells. Two benchmarks time whole frames, one with the probe linked to the geometry
// and one with the link removed for the run. The third never draws: it borrows the sampler's
// directions and folds the leaves itself.
const float SIZE = 10;

uint32_t float_bits(float p_value) {
	uint32_t bits;
	// Copies the bit pattern, not the value: 10.0f becomes 0x41200000.
	memcpy(&bits, &p_value, 4);
	return bits;
}

struct Leaf {
	AABB box;
	Color color;
};

/* A full tree of three levels: every inner cell has all eight children. */
struct Tree {
	std::vector<int> words;
	std::vector<Leaf> leaves;

	Tree() {
		// Four words here and six box floats put the root cell at index 10, the value held in the
		// second word.
		words = { 0, 10, 3, 1 };
		const float box[6] = { 0, 0, 0, SIZE, SIZE, SIZE };
		for (float f : box)
			words.push_back(int(float_bits(f)));
		build(AABB(Vector3(), Vector3(SIZE, SIZE, SIZE)), 0);
	}
	int build(const AABB &p_box, int p_level) {
		int at = int(words.size());
		bool inner = p_level < 2;
		int r = (at * 37) % 256, g = (at * 91) % 256, b = (at * 53) % 256;
		// An inner cell sets eight bits above its red value; a leaf leaves them clear. The first
		// leaf, at index 30, gets r = 1110 % 256 = 86.
		words.push_back(r | (inner ? 0xFF << 16 : 0));
		words.push_back(int(uint32_t(g) << 16 | uint32_t(b)));
		if (!inner) {
			leaves.push_back({ p_box, Color(r / 256.0f, g / 256.0f, b / 256.0f) });
			return at;
		}
		int slots = int(words.size());
		// The eight child slots are reserved before recursing, so they stay next to their parent
		// while descendants append behind them.
		words.resize(words.size() + 8);
		for (int k = 0; k < 8; k++) {
			Vector3 half = p_box.size * 0.5;
			// Bits 0, 1 and 2 of k pick the upper half in x, y and z: child 5 of the root starts
			// at (5, 0, 5).
			AABB child(p_box.pos + Vector3(k & 1 ? half.x : 0, k & 2 ? half.y : 0, k & 4 ? half.z : 0), half);
			// The recursion can reallocate words, so the result is held in a local and the slot is
			// indexed only afterwards.
			int cell = build(child, p_level + 1);
			words[slots + k] = cell;
		}
		return at;
	}
};

struct Scene {
	Globals globals;
	RasterizerDummy rasterizer;
	VisualServerRaster *vs;
	RID scenario, camera, viewport, baked_light, sampler, box_base;
	std::vector<RID> instances;
	Tree tree;

	Scene() {
		vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
		scenario = vs->scenario_create();
		camera = vs->camera_create();
		vs->camera_set_perspective(camera, 60, 0.1, 100);
		viewport = make_screen_viewport(vs);
		vs->viewport_set_scenario(viewport, scenario);
		vs->viewport_attach_camera(viewport, camera);

		baked_light = vs->baked_light_create();
		std::vector<uint8_t> octree(64, 0);
		const uint32_t header[14] = { 4, 4, 0, 0, 1, 1, 0, 0, 0, 0, 0, float_bits(SIZE), float_bits(SIZE), float_bits(SIZE) };
		memcpy(octree.data(), header, sizeof(header));
		DVector<uint8_t> bytes;
		bytes.resize(64);
		memcpy(bytes.write().ptr(), octree.data(), 64);
		_print_line_enabled = false;
		vs->baked_light_set_octree(baked_light, bytes);
		_print_line_enabled = true;
		DVector<int> words;
		words.resize(tree.words.size());
		memcpy(words.write().ptr(), tree.words.data(), tree.words.size() * 4);
		vs->baked_light_set_sampler_octree(baked_light, words);

		sampler = vs->baked_light_sampler_create();
		vs->baked_light_sampler_set_param(sampler, VisualServer::BAKED_LIGHT_SAMPLER_RADIUS, SIZE);
		vs->baked_light_sampler_set_param(sampler, VisualServer::BAKED_LIGHT_SAMPLER_DETAIL_RATIO, 0.01);
		box_base = vs->multimesh_create();
		vs->multimesh_set_aabb(box_base, AABB(Vector3(-0.5, -0.5, -0.5), Vector3(1, 1, 1)));
		// The order of these adds matters: BM_FrameWithoutProbe takes the probe from instances[1]
		// and the geometry from the back.
		RID light_instance = add(baked_light, Vector3());
		// Position and radius are repeated as centre and r in BM_PlainLeafLoop and must change
		// together.
		RID probe = add(sampler, Vector3(4, 5, 6));
		RID geometry = add(box_base, Vector3(0, 0, -5));
		vs->instance_geometry_set_baked_light_sampler(geometry, probe);
		(void)light_instance;
		vs->draw();
	}
	RID add(RID p_base, const Vector3 &p_at) {
		RID instance = vs->instance_create();
		vs->instance_set_base(instance, p_base);
		vs->instance_set_scenario(instance, scenario);
		vs->instance_set_transform(instance, Transform(Matrix3(), p_at));
		instances.push_back(instance);
		return instance;
	}
	~Scene() {
		// Instances go before the bases and scenario they refer to, and the server is finished
		// last.
		for (RID instance : instances)
			vs->free(instance);
		for (RID rid : { viewport, camera, scenario, baked_light, sampler, box_base })
			vs->free(rid);
		vs->finish();
		memdelete(vs);
	}
};

Scene &scene() {
	static Scene *s = new Scene;
	return *s;
}

void BM_SampledLightFrame(benchmark::State &state) {
	Scene &s = scene();
	for (auto _ : state)
		s.vs->draw();
}
BENCHMARK(BM_SampledLightFrame)->Unit(benchmark::kMicrosecond);

/* The same frame with the geometry using no probe: what the pass costs
 * around the sampling. */
void BM_FrameWithoutProbe(benchmark::State &state) {
	Scene &s = scene();
	RID geometry = s.instances.back();
	RID probe = s.instances[1];
	s.vs->instance_geometry_set_baked_light_sampler(geometry, RID());
	for (auto _ : state)
		s.vs->draw();
	// Restores the link, since the scene is shared with the other benchmarks.
	s.vs->instance_geometry_set_baked_light_sampler(geometry, probe);
}
BENCHMARK(BM_FrameWithoutProbe)->Unit(benchmark::kMicrosecond);

/* The peer: rotate the 512 directions into the octree, then fold each leaf
 * that the probe reaches into the map by distance and direction. */
void BM_PlainLeafLoop(benchmark::State &state) {
	Scene &s = scene();
	const VisualServerRaster::BakedLightSampler *sampler = s.vs->get_baked_light_sampler_record(s.sampler);
	const int n = sampler->dp_cache.size();
	const Matrix3 to_octree = Matrix3().scaled(Vector3(1 / SIZE, 1 / SIZE, 1 / SIZE));
	std::vector<Vector3> directions(n);
	std::vector<Color> colors(n);
	const Vector3 centre(4, 5, 6);
	const float r = SIZE;
	const AABB sample_box(centre - Vector3(r, r, r), Vector3(r, r, r) * 2);
	for (auto _ : state) {
		for (int i = 0; i < n; i++) {
			directions[i] = to_octree.xform(sampler->dp_cache[i]).normalized();
			// Cleared on each pass, because the fold below keeps maxima and would otherwise carry
			// over old results.
			colors[i] = Color(0, 0, 0, 0);
		}
		for (const Leaf &leaf : s.tree.leaves) {
			if (!leaf.box.intersects(sample_box))
				continue;
			Vector3 dir = (leaf.box.pos + leaf.box.size * 0.5 - centre).normalized();
			float distance = 0;
			if (!leaf.box.has_point(centre)) {
				Vector3 q = leaf.box.pos + leaf.box.size * 0.5;
				for (int a = 0; a < 3; a++)
					q[a] += dir[a] > 0 ? -leaf.box.size[a] * 0.5f : leaf.box.size[a] * 0.5f;
				distance = std::fabs(dir.dot(q - centre));
			}
			// Capping distance at r keeps the base from going negative; the falloff is linear with
			// exponent 1.
			float m = float(std::pow(1.0 - double(std::min(distance, r) / r), 1.0));
			if (m <= 0)
				continue;
			for (int i = 0; i < n; i++) {
				// Directions facing away from the leaf get weight 0.
				float w = std::max(0.0f, directions[i].dot(dir));
				Color &c = colors[i];
				// Taking the maximum per channel makes the result independent of leaf order.
				c.r = std::max(c.r, leaf.color.r * m * w);
				c.g = std::max(c.g, leaf.color.g * m * w);
				c.b = std::max(c.b, leaf.color.b * m * w);
			}
		}
		benchmark::DoNotOptimize(colors.data());
	}
}
BENCHMARK(BM_PlainLeafLoop)->Unit(benchmark::kMicrosecond);

} // namespace
