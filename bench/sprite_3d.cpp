// 3D sprites: 1,000 Sprite3Ds in a tree, each given ten property changes a
// frame and drawn by one message-queue flush (one coalesced redraw apiece:
// the immediate geometry of a textured quad), beside building the same 1,000
// quads by hand (four vertices with texture coordinates, normal and colour,
// placed for the same axis and pixel size) into a std::vector and handing
// each to the visual server in one call (the immediate object's end, which
// commits geometry). Both over the headless visual server, with an instance
// on each immediate object, as the sprites have.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/scene_setup.h"
#include "core/message_queue.h"
#include "scene/3d/sprite_3d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"

namespace {

const int SPRITES = 1000;

Ref<ImageTexture> make_texture() {
	Ref<ImageTexture> texture = memnew(ImageTexture);
	texture->create(64, 32, Image::FORMAT_RGBA);
	return texture;
}

void BM_Redraw1000Sprites3D_Engine(benchmark::State &state) {
	bench_scene_setup();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	tree->get_root()->set_world(Ref<World>(memnew(World)));
	Ref<ImageTexture> texture = make_texture();
	std::vector<Sprite3D *> sprites;
	for (int i = 0; i < SPRITES; i++) {
		Sprite3D *sprite = memnew(Sprite3D);
		sprite->set_texture(texture);
		tree->get_root()->add_child(sprite);
		sprites.push_back(sprite);
	}
	MessageQueue::get_singleton()->flush();
	int frame = 0;
	for (auto _ : state) {
		const float t = (frame++ & 7) * 0.125f;
		for (Sprite3D *sprite : sprites) {
			sprite->set_offset(Vector2(t, -t));
			sprite->set_modulate(Color(1, t, 1, 1));
			sprite->set_opacity(1 - t);
			sprite->set_flip_h(frame & 1);
			sprite->set_flip_v(frame & 2);
			sprite->set_centered(true);
			sprite->set_pixel_size(0.01f + t);
			sprite->set_axis(Vector3::AXIS_Z);
			sprite->set_draw_flag(SpriteBase3D::FLAG_SHADED, false);
			sprite->set_alpha_cut_mode(SpriteBase3D::ALPHA_CUT_DISABLED);
		}
		MessageQueue::get_singleton()->flush();
		benchmark::DoNotOptimize(sprites.back()->get_aabb());
	}
	for (Sprite3D *sprite : sprites)
		memdelete(sprite);
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
}
BENCHMARK(BM_Redraw1000Sprites3D_Engine)->Unit(benchmark::kMicrosecond);

struct QuadVertex {
	Vector3 vertex;
	Vector2 uv;
	Vector3 normal;
	Color color;
};

void BM_Build1000Quads3D_Vector(benchmark::State &state) {
	bench_scene_setup();
	VisualServer *vs = VisualServer::get_singleton();
	Ref<ImageTexture> texture = make_texture();
	Ref<World> world = memnew(World);
	std::vector<RID> immediates;
	std::vector<RID> instances;
	for (int i = 0; i < SPRITES; i++) {
		immediates.push_back(vs->immediate_create());
		instances.push_back(vs->instance_create2(immediates.back(), world->get_scenario()));
	}
	std::vector<QuadVertex> quad;
	int frame = 0;
	for (auto _ : state) {
		const float t = (frame++ & 7) * 0.125f;
		const bool flip_h = frame & 1;
		const bool flip_v = frame & 2;
		for (const RID &im : immediates) {
			const Size2 size = texture->get_size();
			const float k = 0.01f + t;
			const Vector2 origin = Vector2(int(t), int(-t)) - Vector2(int(size.x) / 2, int(size.y) / 2);
			const Vector2 corners[4] = { origin + Vector2(0, size.y), origin + size, origin + Vector2(size.x, 0), origin };
			Vector2 uvs[4] = { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) };
			if (flip_h) {
				std::swap(uvs[0], uvs[1]);
				std::swap(uvs[2], uvs[3]);
			}
			if (flip_v) {
				std::swap(uvs[0], uvs[3]);
				std::swap(uvs[1], uvs[2]);
			}
			const Color color(1, t, 1, 1 - t);
			quad.clear();
			for (int i = 0; i < 4; i++)
				quad.push_back({ Vector3(corners[i].x * k, corners[i].y * k, 0), uvs[i], Vector3(0, 0, 1), color });
			// One call hands the quad over; it is the one that commits geometry,
			// so the server's bounds bookkeeping runs for it as for the sprite.
			vs->immediate_end(im);
			benchmark::DoNotOptimize(quad.data());
		}
	}
	for (const RID &instance : instances)
		vs->free(instance);
	for (const RID &im : immediates)
		vs->free(im);
}
BENCHMARK(BM_Build1000Quads3D_Vector)->Unit(benchmark::kMicrosecond);

} // namespace
