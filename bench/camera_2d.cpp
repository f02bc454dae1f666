// The 2D camera with a parallax background of 100 layers: each frame the
// player moves, its current Camera2D updates once (the canvas transform to
// the viewport, the group call to the background, every layer's set_pos and
// set_scale with its server call), beside the same transforms computed with
// Eigen 3.4 Affine2f in a flat loop: the camera's inverse and each layer's
// translation and scale, mirrored.
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>
#include <cmath>
#include <vector>

#include "bench/support/scene_setup.h"
#include "scene/2d/camera_2d.h"
#include "scene/2d/parallax_background.h"
#include "scene/2d/parallax_layer.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

namespace {

const int LAYERS = 100;
const float SCREEN_W = 800, SCREEN_H = 600;

float motion_of(int p_layer) {
	return 0.1f + 0.9f * p_layer / LAYERS;
}

float mirroring_of(int p_layer) {
	return p_layer % 2 ? 0 : 400 + 8 * p_layer;
}

void BM_CameraParallax100_Engine(benchmark::State &state) {
	bench_scene_setup();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	tree->get_root()->set_rect(Rect2(0, 0, SCREEN_W, SCREEN_H));
	ParallaxBackground *bg = memnew(ParallaxBackground);
	for (int i = 0; i < LAYERS; i++) {
		ParallaxLayer *l = memnew(ParallaxLayer);
		l->set_motion_scale(Vector2(motion_of(i), motion_of(i)));
		l->set_mirroring(Vector2(mirroring_of(i), 0));
		bg->add_child(l);
	}
	tree->get_root()->add_child(bg);
	Node2D *player = memnew(Node2D);
	Camera2D *cam = memnew(Camera2D);
	cam->set("current", true);
	player->add_child(cam);
	tree->get_root()->add_child(player);
	tree->iteration(0);

	float x = 0;
	for (auto _ : state) {
		x += 3.5f;
		player->set_pos(Vector2(x, 0.25f * x));
		cam->force_update_scroll();
	}
	benchmark::DoNotOptimize(bg->get_child(LAYERS - 1)->cast_to<Node2D>()->get_pos());
	memdelete(player);
	memdelete(bg);
	tree->finish();
	memdelete(tree);
	state.SetItemsProcessed(state.iterations() * LAYERS);
}
BENCHMARK(BM_CameraParallax100_Engine)->Unit(benchmark::kMicrosecond);

void BM_CameraParallax100_EigenAffine2f(benchmark::State &state) {
	std::vector<float> motion(LAYERS), mirroring(LAYERS);
	for (int i = 0; i < LAYERS; i++) {
		motion[i] = motion_of(i);
		mirroring[i] = mirroring_of(i);
	}
	std::vector<Eigen::Affine2f> layers(LAYERS);
	const Eigen::Vector2f screen(SCREEN_W, SCREEN_H);
	const Eigen::Vector2f zoom(1, 1);
	Eigen::Vector2f camera(0, 0);
	float x = 0;
	for (auto _ : state) {
		x += 3.5f;
		const Eigen::Vector2f target(x, 0.25f * x);
		// Drag margins of 0.2, centred anchor.
		for (int a = 0; a < 2; a++) {
			camera[a] = std::min(camera[a], target[a] + screen[a] * 0.5f * 0.2f);
			camera[a] = std::max(camera[a], target[a] - screen[a] * 0.5f * 0.2f);
		}
		const Eigen::Vector2f top_left = camera - screen.cwiseProduct(zoom) * 0.5f;
		Eigen::Affine2f view = Eigen::Translation2f(top_left) * Eigen::Scaling(zoom);
		const Eigen::Affine2f canvas = view.inverse(Eigen::Affine);
		const Eigen::Vector2f offset = canvas.translation();
		const float scale = 0.5f * (canvas.linear().col(0).norm() + canvas.linear().col(1).norm());
		for (int i = 0; i < LAYERS; i++) {
			Eigen::Vector2f n = offset * motion[i] * scale;
			if (mirroring[i] != 0) {
				double d = mirroring[i] * scale;
				n.x() = float(n.x() - d * std::ceil(n.x() / d));
			}
			layers[i] = Eigen::Translation2f(n) * Eigen::Scaling(scale);
		}
		benchmark::DoNotOptimize(layers.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * LAYERS);
}
BENCHMARK(BM_CameraParallax100_EigenAffine2f)->Unit(benchmark::kMicrosecond);

} // namespace
