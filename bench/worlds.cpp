// The worlds' visibility indexers beside brute force, doing the same work:
// each frame the seen sets are brought up to date and every change becomes
// one enter or exit call on the notifier.
// - 2D: 10^4 notifiers over 1000 x 1000 cells, one viewport panning one
//   cell a frame, at several zoom levels; the peer tests every notifier's
//   rectangle against the viewport's over a std::vector.
// - 3D: 10^4 notifiers and 4 current cameras, each camera's box moving a
//   little every frame; the peer tests every box against each camera's six
//   planes.
// - update_worlds of a viewport where nothing changed, beside a direct call
//   of an empty virtual method.
#include <benchmark/benchmark.h>

#include "bench/support/scene_setup.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "scene/2d/visibility_notifier_2d.h"
#include "scene/3d/camera.h"
#include "scene/3d/visibility_notifier.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"

namespace {

void setup() {
	static bool done = false;
	if (done)
		return;
	bench_scene_setup();
	done = true;
}

const int NOTIFIERS = 10000;
const int GRID_CELLS = 1000; // a side
const real_t CELL = 100;

/* The 2D scene: notifiers spread uniformly, registered directly. */
struct Scene2D {
	Ref<World2D> world;
	Viewport *viewport = nullptr;
	std::vector<VisibilityNotifier2D *> notifiers;
	std::vector<Rect2> rects;

	Scene2D() {
		setup();
		world = Ref<World2D>(memnew(World2D));
		viewport = memnew(Viewport);
		std::mt19937 rng(7);
		std::uniform_real_distribution<float> pos(0, GRID_CELLS * CELL);
		for (int i = 0; i < NOTIFIERS; i++) {
			Rect2 r(pos(rng), pos(rng), 20, 20);
			VisibilityNotifier2D *n = memnew(VisibilityNotifier2D);
			world->_register_notifier(n, r);
			notifiers.push_back(n);
			rects.push_back(r);
		}
		world->_register_viewport(viewport, Rect2());
	}
	~Scene2D() {
		world->_remove_viewport(viewport);
		for (VisibilityNotifier2D *n : notifiers) {
			world->_remove_notifier(n);
			memdelete(n);
		}
		memdelete(viewport);
	}
};

Scene2D &scene_2d() {
	static Scene2D *s = new Scene2D;
	return *s;
}

/* The viewport's rectangle at frame f: side cells wide, moved one cell right
 * a frame and back to the start at the end of its run. A viewport wider than
 * the grid pans from its left overhang to its right one, seeing it all. */
Rect2 pan_rect(int64_t p_frame, int p_side_cells) {
	int span = std::abs(GRID_CELLS - p_side_cells) + 1;
	int start = std::min(0, GRID_CELLS - p_side_cells);
	real_t x = (real_t)(start + p_frame % span) * CELL;
	return Rect2(x, 0, p_side_cells * CELL - 1, p_side_cells * CELL - 1);
}

void BM_Indexer2D_Pan(benchmark::State &state) {
	Scene2D &s = scene_2d();
	int side = (int)state.range(0);
	int64_t frame = 0;
	s.world->_update_viewport(s.viewport, pan_rect(frame, side));
	s.world->_update();
	for (auto _ : state) {
		frame++;
		s.world->_update_viewport(s.viewport, pan_rect(frame, side));
		s.world->_update();
	}
	s.world->_update_viewport(s.viewport, Rect2(-1e6, -1e6, 1, 1)); // leave nothing seen
	s.world->_update();
	state.counters["visible_%"] = 100.0 * std::min(side, GRID_CELLS) * std::min(side, GRID_CELLS) / (GRID_CELLS * GRID_CELLS);
}

void BM_BruteForce2D_Pan(benchmark::State &state) {
	Scene2D &s = scene_2d();
	int side = (int)state.range(0);
	std::vector<char> seen(NOTIFIERS, 0);
	int64_t frame = 0;
	auto step = [&](const Rect2 &p_view) {
		for (int i = 0; i < NOTIFIERS; i++) {
			bool now = s.rects[i].intersects(p_view);
			if (now != (bool)seen[i]) {
				seen[i] = now;
				if (now)
					s.notifiers[i]->_enter_viewport(s.viewport);
				else
					s.notifiers[i]->_exit_viewport(s.viewport);
			}
		}
	};
	step(pan_rect(frame, side));
	for (auto _ : state) {
		frame++;
		step(pan_rect(frame, side));
	}
	step(Rect2(-1e6, -1e6, 1, 1));
	state.counters["visible_%"] = 100.0 * std::min(side, GRID_CELLS) * std::min(side, GRID_CELLS) / (GRID_CELLS * GRID_CELLS);
}

/* The 3D scene: a tree whose root and three nested viewports share one
 * world, a current camera in each, and notifiers registered directly. */
const int CAMERAS = 4;
const real_t SPACE = 1000;

Vector<Plane> box_planes(const Vector3 &p_min, const Vector3 &p_max) {
	Vector<Plane> planes;
	planes.push_back(Plane(Vector3(1, 0, 0), p_max.x));
	planes.push_back(Plane(Vector3(-1, 0, 0), -p_min.x));
	planes.push_back(Plane(Vector3(0, 1, 0), p_max.y));
	planes.push_back(Plane(Vector3(0, -1, 0), -p_min.y));
	planes.push_back(Plane(Vector3(0, 0, 1), p_max.z));
	planes.push_back(Plane(Vector3(0, 0, -1), -p_min.z));
	return planes;
}

struct Scene3D {
	SceneTree *tree = nullptr;
	Ref<World> world;
	std::vector<Camera *> cameras;
	std::vector<VisibilityNotifier *> notifiers;
	std::vector<AABB> boxes;

	Scene3D() {
		setup();
		tree = memnew(SceneTree);
		tree->init();
		world = Ref<World>(memnew(World));
		tree->get_root()->set_world(world);
		for (int c = 0; c < CAMERAS; c++) {
			Viewport *v = tree->get_root();
			if (c > 0) {
				v = memnew(Viewport);
				tree->get_root()->add_child(v);
				v->set_world(world);
			}
			Camera *cam = memnew(Camera);
			v->add_child(cam);
			cameras.push_back(cam);
		}
		std::mt19937 rng(11);
		std::uniform_real_distribution<float> pos(0, SPACE);
		for (int i = 0; i < NOTIFIERS; i++) {
			AABB b(Vector3(pos(rng), pos(rng), pos(rng)), Vector3(2, 2, 2));
			VisibilityNotifier *n = memnew(VisibilityNotifier);
			world->_register_notifier(n, b);
			notifiers.push_back(n);
			boxes.push_back(b);
		}
	}
};

Scene3D &scene_3d() {
	static Scene3D *s = new Scene3D;
	return *s;
}

/* Camera c's box at frame f: side units, camera c a quarter of the space
 * further along y, moving one unit a frame along x. */
void camera_box(int64_t p_frame, int p_camera, real_t p_side, Vector3 *r_min, Vector3 *r_max) {
	real_t span = SPACE - p_side;
	real_t x = (real_t)(p_frame % (int64_t)span);
	*r_min = Vector3(x, p_camera * (SPACE - p_side) / CAMERAS, 0);
	*r_max = *r_min + Vector3(p_side, p_side, p_side);
}

void BM_Indexer3D_Move(benchmark::State &state) {
	Scene3D &s = scene_3d();
	real_t side = (real_t)state.range(0);
	int64_t frame = 0;
	uint64_t pass_frame = 1000000;
	auto step = [&]() {
		for (int c = 0; c < CAMERAS; c++) {
			Vector3 mn, mx;
			camera_box(frame, c, side, &mn, &mx);
			s.cameras[c]->set_frustum(box_planes(mn, mx));
		}
		s.world->_update(++pass_frame);
	};
	step();
	for (auto _ : state) {
		frame++;
		step();
	}
	for (Camera *c : s.cameras)
		c->set_frustum(box_planes(Vector3(-10, -10, -10), Vector3(-9, -9, -9)));
	s.world->_update(++pass_frame);
	state.counters["visible_%"] = 100.0 * CAMERAS * side * side * side / (SPACE * SPACE * SPACE);
}

void BM_BruteForce3D_Move(benchmark::State &state) {
	Scene3D &s = scene_3d();
	real_t side = (real_t)state.range(0);
	std::vector<char> seen(NOTIFIERS * CAMERAS, 0);
	int64_t frame = 0;
	auto step = [&]() {
		for (int c = 0; c < CAMERAS; c++) {
			Vector3 mn, mx;
			camera_box(frame, c, side, &mn, &mx);
			Vector<Plane> planes = box_planes(mn, mx);
			const Plane *p = planes.ptr();
			int count = planes.size();
			for (int i = 0; i < NOTIFIERS; i++) {
				const AABB &b = s.boxes[i];
				bool now = true;
				for (int k = 0; k < count && now; k++) {
					// Wholly outside when even the corner furthest inside is over the plane.
					Vector3 inner(p[k].normal.x > 0 ? b.pos.x : b.pos.x + b.size.x,
					        p[k].normal.y > 0 ? b.pos.y : b.pos.y + b.size.y,
					        p[k].normal.z > 0 ? b.pos.z : b.pos.z + b.size.z);
					if (p[k].is_point_over(inner))
						now = false;
				}
				char &was = seen[c * NOTIFIERS + i];
				if (now != (bool)was) {
					was = now;
					if (now)
						s.notifiers[i]->_enter_camera(s.cameras[c]);
					else
						s.notifiers[i]->_exit_camera(s.cameras[c]);
				}
			}
		}
	};
	step();
	for (auto _ : state) {
		frame++;
		step();
	}
	for (int i = 0; i < NOTIFIERS * CAMERAS; i++) {
		if (seen[i])
			s.notifiers[i % NOTIFIERS]->_exit_camera(s.cameras[i / NOTIFIERS]);
	}
	state.counters["visible_%"] = 100.0 * CAMERAS * side * side * side / (SPACE * SPACE * SPACE);
}

/* update_worlds with nothing changed, twice a frame per viewport. */
void BM_UpdateWorlds_Unchanged(benchmark::State &state) {
	Scene3D &s = scene_3d();
	Viewport *root = s.tree->get_root();
	root->update_worlds();
	for (auto _ : state)
		root->update_worlds();
}

struct EmptyVirtual {
	virtual void update() {}
	virtual ~EmptyVirtual() {}
};

void BM_EmptyVirtualCall(benchmark::State &state) {
	EmptyVirtual e;
	EmptyVirtual *volatile p = &e;
	for (auto _ : state)
		p->update();
}

} // namespace

BENCHMARK(BM_Indexer2D_Pan)->Arg(10)->Arg(100)->Arg(200)->Arg(1100);
BENCHMARK(BM_BruteForce2D_Pan)->Arg(10)->Arg(100)->Arg(200)->Arg(1100);
BENCHMARK(BM_Indexer3D_Move)->Arg(100)->Arg(200)->Arg(300);
BENCHMARK(BM_BruteForce3D_Move)->Arg(100)->Arg(200)->Arg(300);
BENCHMARK(BM_UpdateWorlds_Unchanged);
BENCHMARK(BM_EmptyVirtualCall);
