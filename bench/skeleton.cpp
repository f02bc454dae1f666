// Skeletons: 100 skeletons of 100 bones in a running tree, every pose written
// each frame and one message-queue flush (each skeleton's one update sends its
// skinning transforms to the software visual server), beside Eigen's Affine3f
// doing the same forward pass (global = parent * rest * pose, skin = global *
// inverse global rest) over the same arrays; and the cost of one pose write
// when many writes between flushes coalesce into one update.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <Eigen/Geometry>

#include "bench/support/scene_setup.h"
#include "core/message_queue.h"
#include "scene/3d/skeleton.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"

namespace {

const int SKELETONS = 100;
const int BONES = 100;
const int POSE_FRAMES = 16; // the frames' poses, cycled

/* One rig both sides use: parents before children (a few roots), random rests,
 * and per frame a random pose per bone. */
struct Rig {
	std::vector<int> parent;
	std::vector<Transform> rest;
	std::vector<std::vector<Transform>> poses; // [frame][bone]

	static Transform random_transform(std::mt19937 &r_rng) {
		std::uniform_real_distribution<float> angle(-0.5f, 0.5f), offset(-1, 1);
		Transform t;
		t.basis.set_euler(Vector3(angle(r_rng), angle(r_rng), angle(r_rng)));
		t.origin = Vector3(offset(r_rng), offset(r_rng), offset(r_rng));
		return t;
	}

	Rig() {
		std::mt19937 rng(108);
		for (int i = 0; i < BONES; i++) {
			parent.push_back(i % 40 == 0 ? -1 : int(rng() % i));
			rest.push_back(random_transform(rng));
		}
		poses.resize(POSE_FRAMES);
		for (std::vector<Transform> &frame : poses) {
			for (int i = 0; i < BONES; i++)
				frame.push_back(random_transform(rng));
		}
	}
};

const Rig &rig() {
	static Rig r;
	return r;
}

struct Scene {
	SceneTree *tree = nullptr;
	std::vector<Skeleton *> skeletons;

	Scene() {
		bench_scene_setup();
		tree = memnew(SceneTree);
		tree->init();
		tree->get_root()->set_world(Ref<World>(memnew(World)));
		const Rig &r = rig();
		for (int s = 0; s < SKELETONS; s++) {
			Skeleton *sk = memnew(Skeleton);
			for (int i = 0; i < BONES; i++) {
				sk->add_bone("bone" + itos(i));
				sk->set_bone_parent(i, r.parent[i]);
				sk->set_bone_rest(i, r.rest[i]);
			}
			tree->get_root()->add_child(sk);
			skeletons.push_back(sk);
		}
		MessageQueue::get_singleton()->flush();
	}
	~Scene() {
		for (Skeleton *sk : skeletons)
			memdelete(sk);
		tree->finish();
		memdelete(tree);
	}
};

void BM_Skeletons100x100_Skeleton(benchmark::State &state) {
	const Rig &r = rig();
	Scene scene;
	int frame = 0;
	for (auto _ : state) {
		const std::vector<Transform> &poses = r.poses[frame % POSE_FRAMES];
		for (Skeleton *sk : scene.skeletons) {
			for (int i = 0; i < BONES; i++)
				sk->set_bone_pose(i, poses[i]);
		}
		MessageQueue::get_singleton()->flush();
		frame++;
	}
	benchmark::DoNotOptimize(scene.skeletons[0]->get_bone_transform(BONES - 1));
	state.SetItemsProcessed(state.iterations() * SKELETONS * BONES);
}

Eigen::Affine3f to_eigen(const Transform &p_t) {
	Eigen::Affine3f a = Eigen::Affine3f::Identity();
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++)
			a.matrix()(r, c) = p_t.basis[r][c];
		a.matrix()(r, 3) = p_t.origin[r];
	}
	return a;
}

/* The same pass a skeleton's update makes, per skeleton: the poses copied in
 * (the writes), globals composed forward, skins kept for the server. */
void BM_Skeletons100x100_EigenAffine(benchmark::State &state) {
	const Rig &r = rig();
	std::vector<Eigen::Affine3f> rest(BONES), rest_inverse(BONES);
	for (int i = 0; i < BONES; i++) {
		rest[i] = to_eigen(r.rest[i]);
		Eigen::Affine3f global_rest = r.parent[i] >= 0 ? rest_inverse[r.parent[i]] * rest[i] : rest[i];
		rest_inverse[i] = global_rest; // skeleton-space rests first, inverted below
	}
	for (int i = 0; i < BONES; i++)
		rest_inverse[i] = rest_inverse[i].inverse(Eigen::Affine);
	std::vector<std::vector<Eigen::Affine3f>> frames(POSE_FRAMES, std::vector<Eigen::Affine3f>(BONES));
	for (int f = 0; f < POSE_FRAMES; f++) {
		for (int i = 0; i < BONES; i++)
			frames[f][i] = to_eigen(r.poses[f][i]);
	}
	std::vector<std::vector<Eigen::Affine3f>> pose(SKELETONS, std::vector<Eigen::Affine3f>(BONES)), global = pose, skin = pose;
	int frame = 0;
	for (auto _ : state) {
		const std::vector<Eigen::Affine3f> &poses = frames[frame % POSE_FRAMES];
		for (int s = 0; s < SKELETONS; s++) {
			for (int i = 0; i < BONES; i++)
				pose[s][i] = poses[i];
		}
		for (int s = 0; s < SKELETONS; s++) {
			std::vector<Eigen::Affine3f> &g = global[s];
			for (int i = 0; i < BONES; i++) {
				Eigen::Affine3f local = rest[i] * pose[s][i];
				g[i] = r.parent[i] >= 0 ? g[r.parent[i]] * local : local;
				skin[s][i] = g[i] * rest_inverse[i];
			}
		}
		benchmark::ClobberMemory();
		frame++;
	}
	benchmark::DoNotOptimize(skin[0][BONES - 1]);
	state.SetItemsProcessed(state.iterations() * SKELETONS * BONES);
}

/* Pose writes with no read between them: 100 rounds over one skeleton's 100
 * bones, then the flush's one update; items are the writes. */
void BM_PoseWritesCoalesce_Skeleton(benchmark::State &state) {
	const Rig &r = rig();
	Scene scene;
	Skeleton *sk = scene.skeletons[0];
	const int ROUNDS = 100;
	for (auto _ : state) {
		for (int round = 0; round < ROUNDS; round++) {
			const std::vector<Transform> &poses = r.poses[round % POSE_FRAMES];
			for (int i = 0; i < BONES; i++)
				sk->set_bone_pose(i, poses[i]);
		}
		MessageQueue::get_singleton()->flush();
	}
	state.SetItemsProcessed(state.iterations() * ROUNDS * BONES);
}

} // namespace

BENCHMARK(BM_Skeletons100x100_Skeleton)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Skeletons100x100_EigenAffine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoseWritesCoalesce_Skeleton)->Unit(benchmark::kMicrosecond);
