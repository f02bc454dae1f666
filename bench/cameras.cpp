// The 3D camera's projections and the notifiers it culls, beside GLM 0.9.9.8
// doing the same work:
// - project_position and unproject_position of 100,000 screen and world
//   points, beside glm::unProject and glm::project with the same matrices;
// - 1,000 notifiers moving every frame, seen by 2 current cameras through
//   the World's indexer, beside testing every box against both cameras'
//   planes (extracted from glm::perspective) and keeping the seen sets.
#include <benchmark/benchmark.h>

#include "bench/support/scene_setup.h"

#include <cmath>
#include <random>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "core/message_queue.h"
#include "scene/3d/camera.h"
#include "scene/3d/visibility_notifier.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"

namespace {

// Compares camera projection and visibility culling in the engine with the same arithmetic written
// in GLM. The projection pair draws its points from fixed seeds and takes its camera from
// CameraScene, so both sides work on equal input. The notifier pair moves its objects along the
// path given by mover_at; the engine side goes through the scene tree and the World, while the GLM
// side tests boxes against planes prepared before the loop. Throughput is counted in points or in
// movers, not in single calls or camera tests.
const int POINTS = 100000;
const int W = 640, H = 360;
const int MOVERS = 1000;

glm::mat4 to_glm(const Transform &p_t) {
	glm::mat4 m(1.0f);
	// GLM indexes column first and the engine's basis row first, hence the swapped subscripts.
	// Starting from the identity leaves the bottom row at 0, 0, 0, 1, as an affine matrix needs.
	for (int c = 0; c < 3; c++)
		for (int r = 0; r < 3; r++)
			m[c][r] = p_t.basis[r][c];
	for (int r = 0; r < 3; r++)
		m[3][r] = p_t.origin[r];
	return m;
}

/* A running tree whose root shows a World, with a posed current camera. */
struct CameraScene {
	SceneTree *tree = nullptr;
	Camera *camera = nullptr;
	CameraScene() {
		bench_scene_setup();
		tree = memnew(SceneTree);
		tree->init();
		tree->get_root()->set_world(Ref<World>(memnew(World)));
		tree->get_root()->set_rect(Rect2(0, 0, W, H));
		camera = memnew(Camera);
		camera->set_perspective(70, 0.5, 200);
		Transform t;
		t.basis = Matrix3(Vector3(0.3, 1, 0.2).normalized(), 0.7);
		t.origin = Vector3(3, -2, 5);
		camera->set_transform(t);
		tree->get_root()->add_child(camera);
	}
	~CameraScene() {
		// The tree is finished before it is deleted, and the queue is flushed last so that
		// messages left by the teardown do not carry over into the next benchmark.
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
	}
};

std::vector<Vector2> screen_points() {
	// The fixed seed gives the engine and GLM runs the same points.
	std::mt19937 rng(1);
	std::uniform_real_distribution<float> x(0, W), y(0, H);
	std::vector<Vector2> out(POINTS);
	for (Vector2 &p : out)
		p = Vector2(x(rng), y(rng));
	return out;
}

std::vector<Vector3> world_points() {
	std::mt19937 rng(2);
	std::uniform_real_distribution<float> d(-20, 20);
	std::vector<Vector3> out(POINTS);
	for (Vector3 &p : out)
		p = Vector3(d(rng), d(rng), d(rng) - 30);
	return out;
}

void BM_ProjectUnproject_Engine(benchmark::State &state) {
	CameraScene s;
	std::vector<Vector2> screen = screen_points();
	std::vector<Vector3> world = world_points();
	for (auto _ : state) {
		for (int i = 0; i < POINTS; i++) {
			// The names are crossed between the libraries: project_position goes from screen to
			// world, like glm::unProject, and unproject_position goes from world to screen, like
			// glm::project.
			benchmark::DoNotOptimize(s.camera->project_position(screen[i]));
			benchmark::DoNotOptimize(s.camera->unproject_position(world[i]));
		}
	}
	state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_ProjectUnproject_Engine)->Unit(benchmark::kMillisecond);

void BM_ProjectUnproject_Glm(benchmark::State &state) {
	CameraScene s;
	std::vector<Vector2> screen = screen_points();
	std::vector<Vector3> world = world_points();
	// GLM wants world-to-camera, the inverse of the camera's own transform. View and projection
	// are built once, outside the timing, since the camera does not move.
	glm::mat4 view = glm::inverse(to_glm(s.camera->get_camera_transform()));
	glm::mat4 proj = glm::perspective(glm::radians(70.0f), float(W) / H, 0.5f, 200.0f);
	glm::vec4 viewport(0, 0, W, H);
	for (auto _ : state) {
		for (int i = 0; i < POINTS; i++) {
			// GLM's window origin is at the bottom, so y is flipped: screen y 0 becomes 360.
			// Window depth 0 picks the point on the near plane.
			benchmark::DoNotOptimize(glm::unProject(glm::vec3(screen[i].x, H - screen[i].y, 0.0f), view, proj, viewport));
			benchmark::DoNotOptimize(glm::project(glm::vec3(world[i].x, world[i].y, world[i].z), view, proj, viewport));
		}
	}
	state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_ProjectUnproject_Glm)->Unit(benchmark::kMillisecond);

/* Where mover i is at frame f: a slow orbit through both cameras' views. */
Vector3 mover_at(int p_i, int64_t p_frame) {
	// The 1,000 movers spread over one full turn, and each frame adds 0.01 radian, so an orbit
	// takes about 628 frames. Mover 250 at frame 0 has an angle near 1.571, radius 5 and height 10
	// - 10 = 0, which puts it near (0, 0, 5).
	float a = 0.001f * p_i * 6.283f + 0.01f * p_frame;
	float r = 5.0f + (p_i % 50);
	return Vector3(r * std::cos(a), float(p_i % 20) - 10, r * std::sin(a));
}

void BM_MovingNotifiers_Engine(benchmark::State &state) {
	CameraScene s;
	Viewport *second = memnew(Viewport); // shows the same world
	second->set_rect(Rect2(0, 0, W, H));
	s.tree->get_root()->add_child(second);
	Camera *other = memnew(Camera);
	other->set_rotation(Vector3(0, 3.0, 0));
	second->add_child(other);
	std::vector<VisibilityNotifier *> movers;
	for (int i = 0; i < MOVERS; i++) {
		VisibilityNotifier *n = memnew(VisibilityNotifier);
		n->set_translation(mover_at(i, 0));
		s.tree->get_root()->add_child(n);
		movers.push_back(n);
	}
	Ref<World> world = s.tree->get_root()->find_world();
	int64_t frame = 0;
	uint64_t pass = 0;
	for (auto _ : state) {
		frame++;
		for (int i = 0; i < MOVERS; i++)
			movers[i]->set_translation(mover_at(i, frame));
		s.tree->idle(0); // delivers the transform changes
		// Must follow idle(), or the World would cull with the previous frame's positions. The
		// pass number rises with each call.
		world->_update(++pass);
	}
	// Movers and the second viewport go before s is destroyed, while the tree they belong to still
	// exists.
	for (VisibilityNotifier *n : movers)
		memdelete(n);
	memdelete(second);
	state.SetItemsProcessed(state.iterations() * MOVERS);
}
BENCHMARK(BM_MovingNotifiers_Engine)->Unit(benchmark::kMicrosecond);

/* The six planes of a clip matrix, normals outward. */
void glm_planes(const glm::mat4 &p_clip, glm::vec4 *r_planes) {
	// Clip space keeps a point when -w <= x, y, z <= w, so each plane is row 3 plus or minus
	// another row. Negating them turns the normals outward, so a positive result means outside.
	// The order is near, far, left, top, right, bottom.
	auto row = [&](int r) { return glm::vec4(p_clip[0][r], p_clip[1][r], p_clip[2][r], p_clip[3][r]); };
	glm::vec4 raw[6] = { -(row(3) + row(2)), -(row(3) - row(2)), -(row(3) + row(0)), -(row(3) - row(1)), -(row(3) - row(0)), -(row(3) + row(1)) };
	for (int i = 0; i < 6; i++)
		r_planes[i] = raw[i] / glm::length(glm::vec3(raw[i]));
}

bool glm_box_inside(const glm::vec3 &p_min, const glm::vec3 &p_max, const glm::vec4 *p_planes) {
	for (int i = 0; i < 6; i++) {
		const glm::vec4 &p = p_planes[i];
		// Takes the corner lying deepest behind the plane; if even that one is in front, the whole
		// box is outside. For the plane x = 5 facing +x, a box from 6 to 8 gives 6 - 5 = 1 and is
		// rejected, while one from 4 to 6 gives -1 and passes, so straddling boxes count as
		// inside.
		glm::vec3 corner(p.x > 0 ? p_min.x : p_max.x, p.y > 0 ? p_min.y : p_max.y, p.z > 0 ? p_min.z : p_max.z);
		if (glm::dot(glm::vec3(p), corner) + p.w > 0)
			return false;
	}
	return true;
}

void BM_MovingNotifiers_Glm(benchmark::State &state) {
	bench_scene_setup();
	glm::mat4 proj = glm::perspective(glm::radians(70.0f), float(W) / H, 0.5f, 200.0f);
	Transform poses[2];
	poses[0].basis = Matrix3(Vector3(0.3, 1, 0.2).normalized(), 0.7);
	poses[0].origin = Vector3(3, -2, 5);
	poses[1].basis = Matrix3(Vector3(0, 1, 0), 3.0);
	glm::vec4 planes[2][6];
	// Multiplying by the inverse pose puts the planes in world space, so the boxes need no
	// transform of their own.
	for (int c = 0; c < 2; c++)
		glm_planes(proj * glm::inverse(to_glm(poses[c])), planes[c]);
	// Two flags per mover, one for each camera, at i * 2 + c. They start at 0, so a mover in view
	// on the first frame counts as a change.
	std::vector<char> seen(MOVERS * 2, 0);
	int64_t frame = 0;
	int64_t changes = 0;
	for (auto _ : state) {
		frame++;
		for (int i = 0; i < MOVERS; i++) {
			Vector3 p = mover_at(i, frame);
			glm::vec3 mn(p.x - 1, p.y - 1, p.z - 1), mx(p.x + 1, p.y + 1, p.z + 1);
			for (int c = 0; c < 2; c++) {
				char now = glm_box_inside(mn, mx, planes[c]);
				if (now != seen[i * 2 + c]) {
					seen[i * 2 + c] = now;
					changes++;
				}
			}
		}
	}
	benchmark::DoNotOptimize(changes);
	state.SetItemsProcessed(state.iterations() * MOVERS);
}
BENCHMARK(BM_MovingNotifiers_Glm)->Unit(benchmark::kMicrosecond);

} // namespace
