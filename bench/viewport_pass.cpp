// The viewport's notification pass and the canvas layer beside the same
// server calls made directly on the headless servers:
// - 1000 viewports under one node entering and leaving the tree, beside the
//   calls entering and leaving make for each of them, and beside 1000 plain
//   nodes doing the same;
// - CanvasLayer::set_offset on an attached layer, beside building the same
//   Matrix32 and handing it to the visual server.
#include <benchmark/benchmark.h>

#include "bench/support/scene_setup.h"

#include <cmath>
#include <vector>

#include "scene/main/canvas_layer.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/spatial_sound_server.h"
#include "servers/visual_server.h"

namespace {

// Times viewports entering and leaving the tree and a canvas layer changing its offset, each
// beside direct server calls. The benchmarks share one running scene tree whose root viewport is
// given a World, from which the direct calls take their scenario. The enter and exit loops undo
// their own work, so each iteration starts with the holder or the canvases detached again.
const int VIEWPORTS = 1000;

SceneTree *tree() {
	static SceneTree *t = nullptr;
	if (!t) {
		t = bench_running_tree();
		t->get_root()->set_world(Ref<World>(memnew(World)));
	}
	return t;
}

void BM_ViewportsEnterAndExit(benchmark::State &state) {
	Viewport *root = tree()->get_root();
	Node *holder = memnew(Node);
	for (int i = 0; i < VIEWPORTS; i++) {
		// Built while the holder is outside the tree, so creation is not timed, only the one add
		// and remove of the whole group.
		Viewport *v = memnew(Viewport);
		v->set_rect(Rect2(0, 0, 64, 64));
		holder->add_child(v);
	}
	for (auto _ : state) {
		root->add_child(holder);
		root->remove_child(holder);
	}
	state.SetItemsProcessed(state.iterations() * VIEWPORTS);
	memdelete(holder);
}
BENCHMARK(BM_ViewportsEnterAndExit)->Unit(benchmark::kMicrosecond);

/* The same tree work for plain nodes: what entering and leaving costs before
 * any viewport step. */
void BM_NodesEnterAndExit(benchmark::State &state) {
	Viewport *root = tree()->get_root();
	Node *holder = memnew(Node);
	for (int i = 0; i < VIEWPORTS; i++)
		holder->add_child(memnew(Node));
	for (auto _ : state) {
		root->add_child(holder);
		root->remove_child(holder);
	}
	state.SetItemsProcessed(state.iterations() * VIEWPORTS);
	memdelete(holder);
}
BENCHMARK(BM_NodesEnterAndExit)->Unit(benchmark::kMicrosecond);

void BM_ViewportsServerCallsDirect(benchmark::State &state) {
	Viewport *root = tree()->get_root();
	VisualServer *vs = VisualServer::get_singleton();
	SpatialSoundServer *ss = SpatialSoundServer::get_singleton();
	SpatialSound2DServer *ss2 = SpatialSound2DServer::get_singleton();
	// The handles that stand in for one viewport; the canvas belongs to a World2D, the other three
	// are created here and freed at the end.
	struct Target {
		RID viewport, canvas, listener, listener_2d;
	};
	std::vector<Target> targets;
	// These references keep the canvases valid during the loop, which is why the cleanup frees no
	// canvas.
	std::vector<Ref<World2D>> worlds;
	for (int i = 0; i < VIEWPORTS; i++) {
		worlds.push_back(Ref<World2D>(memnew(World2D)));
		targets.push_back({ vs->viewport_create(), worlds.back()->get_canvas(), ss->listener_create(), ss2->listener_create() });
	}
	RID scenario = root->find_world()->get_scenario();
	VisualServer::ViewportRect rect;
	rect.width = rect.height = 64;
	// Five calls to enter and three to leave, so 8000 server calls per iteration. All targets
	// enter before the first one leaves, as with the holder's children.
	for (auto _ : state) {
		for (const Target &t : targets) {
			vs->viewport_set_scenario(t.viewport, scenario);
			vs->viewport_attach_canvas(t.viewport, t.canvas);
			ss->listener_set_space(t.listener, RID());
			ss2->listener_set_space(t.listener_2d, RID());
			vs->viewport_set_rect(t.viewport, rect);
		}
		for (const Target &t : targets) {
			vs->viewport_set_scenario(t.viewport, RID());
			ss->listener_set_space(t.listener, RID());
			vs->viewport_remove_canvas(t.viewport, t.canvas);
		}
	}
	state.SetItemsProcessed(state.iterations() * VIEWPORTS);
	for (const Target &t : targets) {
		vs->free(t.viewport);
		ss->free(t.listener);
		ss2->free(t.listener_2d);
	}
}
BENCHMARK(BM_ViewportsServerCallsDirect)->Unit(benchmark::kMicrosecond);

void BM_CanvasLayerSetOffset(benchmark::State &state) {
	CanvasLayer *layer = memnew(CanvasLayer);
	// Rotation and an uneven scale give the layer a full matrix, matching the values used by the
	// direct version.
	layer->set_rotation(0.5);
	layer->set_scale(Vector2(2, 3));
	tree()->get_root()->add_child(layer);
	float x = 0;
	for (auto _ : state) {
		layer->set_offset(Vector2(x, 1));
		// Moves on so that successive calls do not repeat the same offset.
		x += 1;
	}
	tree()->get_root()->remove_child(layer);
	memdelete(layer);
}
BENCHMARK(BM_CanvasLayerSetOffset);

void BM_CanvasLayerSetOffsetDirect(benchmark::State &state) {
	Viewport *root = tree()->get_root();
	Ref<World2D> world = Ref<World2D>(memnew(World2D));
	VisualServer *vs = VisualServer::get_singleton();
	RID vp = root->get_viewport();
	RID canvas = world->get_canvas();
	// The canvas is attached first because the transform is set for this pair of viewport and
	// canvas.
	vs->viewport_attach_canvas(vp, canvas);
	float rotation = 0.5;
	Vector2 scale(2, 3);
	float x = 0;
	for (auto _ : state) {
		// Computed in double and rounded to float at the end. For 0.5 the cosine is 0.8776 and the
		// sine 0.4794, so the rows are about (1.755, -0.959) and (1.438, 2.633).
		double c = std::cos(double(rotation));
		double s = std::sin(double(rotation));
		Matrix32 m;
		m.elements[0] = Vector2(float(c * scale.x), float(-s * scale.x));
		m.elements[1] = Vector2(float(s * scale.y), float(c * scale.y));
		m.elements[2] = Vector2(x, 1);
		vs->viewport_set_canvas_transform(vp, canvas, m);
		// Makes the compiler treat rotation as possibly changed, so the sine and cosine are not
		// moved out of the loop.
		benchmark::DoNotOptimize(rotation);
		x += 1;
	}
	// Detached while world still holds the canvas.
	vs->viewport_remove_canvas(vp, canvas);
}
BENCHMARK(BM_CanvasLayerSetOffsetDirect);

} // namespace
