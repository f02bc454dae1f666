// Paths, inverse kinematics and particles in 3D. 10,000 PathFollows on one
// circular Path moved a frame through set_offset, beside sampling the same
// Curve3D and building the same transforms directly; one InverseKinematics
// step over a two-bone chain at 100 iterations with a target out of reach (200
// bone updates), beside the same Skeleton global-pose reads and writes made
// directly; and instancing a scene of 1,000 Particles into a tree, beside the
// same visual-server calls.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/scene_setup.h"
#include "core/message_queue.h"
#include "modules/ik/ik.h"
#include "modules/ik/register_types.h"
#include "scene/3d/particles.h"
#include "scene/3d/path.h"
#include "scene/3d/skeleton.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"

namespace {

const int FOLLOWERS = 10000;
const int EMITTERS = 1000;

// Call bench_scene_setup first. The root gets a World of its own, whose scenario the particle
// server benchmark borrows.
SceneTree *make_tree() {
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	tree->get_root()->set_world(Ref<World>(memnew(World)));
	return tree;
}

// The last flush drains calls queued during teardown, so that they don't run inside the next
// benchmark.
void free_tree(SceneTree *p_tree) {
	p_tree->finish();
	memdelete(p_tree);
	MessageQueue::get_singleton()->flush();
}

Ref<Curve3D> circle() {
	Ref<Curve3D> c = memnew(Curve3D);
	// The usual Bezier handle for a quarter circle, 0.55228 times the radius: 5 * 0.55228 =
	// 2.7614. Each point's two handles are opposite, which keeps the joins smooth.
	const float k = 2.7614f;
	c->add_point(Vector3(5, 0, 0), Vector3(0, 0, -k), Vector3(0, 0, k));
	c->add_point(Vector3(0, 0, 5), Vector3(k, 0, 0), Vector3(-k, 0, 0));
	c->add_point(Vector3(-5, 0, 0), Vector3(0, 0, k), Vector3(0, 0, -k));
	c->add_point(Vector3(0, 0, -5), Vector3(-k, 0, 0), Vector3(k, 0, 0));
	// Repeats the first point to close the loop.
	c->add_point(Vector3(5, 0, 0), Vector3(0, 0, -k), Vector3(0, 0, k));
	// One tilted point makes the tilt vary along the curve, so sampling it has an effect on the
	// transforms.
	c->set_point_tilt(2, 0.5f);
	return c;
}

void BM_PathFollow10000_Engine(benchmark::State &state) {
	bench_scene_setup();
	SceneTree *tree = make_tree();
	Path *path = memnew(Path);
	path->set_curve(circle());
	std::vector<PathFollow *> followers;
	for (int i = 0; i < FOLLOWERS; i++) {
		PathFollow *f = memnew(PathFollow);
		path->add_child(f);
		followers.push_back(f);
	}
	tree->get_root()->add_child(path);
	float o = 0;
	for (auto _ : state) {
		o += 0.01f;
		// Neighbours stand 0.003 apart, so the last is 29.997 ahead of the first, almost once
		// round a circle of about 31.4.
		for (int i = 0; i < FOLLOWERS; i++)
			followers[i]->set_offset(o + i * 0.003f);
	}
	tree->get_root()->remove_child(path);
	// Deletes the followers too, as they are children of the path.
	memdelete(path);
	free_tree(tree);
}

void BM_PathFollow10000_Curve(benchmark::State &state) {
	bench_scene_setup();
	Ref<Curve3D> c = circle();
	std::vector<Transform> placed(FOLLOWERS);
	const float lookahead = 0.1f;
	float o = 0;
	for (auto _ : state) {
		o += 0.01f;
		float length = c->get_baked_length();
		for (int i = 0; i < FOLLOWERS; i++) {
			// The offset grows without end, so it is wrapped into the curve's length: with a
			// length near 31.4, offset 32 samples at about 0.6.
			float at = Math::fposmod((double)(o + i * 0.003f), (double)length);
			Vector3 pos = c->interpolate_baked(at, true);
			Vector3 dir = (c->interpolate_baked(at + lookahead, true) - pos).normalized();
			// The tilt turns the up vector about the direction of travel; where the tilt is zero,
			// up stays (0, 1, 0).
			Vector3 up = Matrix3(-dir, c->interpolate_baked_tilt(at)).xform(Vector3(0, 1, 0));
			Transform t;
			t.set_look_at(pos, pos + dir, up);
			placed[i] = t;
		}
		benchmark::DoNotOptimize(placed.data());
	}
}

/* Three bones a unit apart along -Z; the target is far beyond the chain's
 * reach, so no pass ends early. */
Skeleton *make_arm() {
	Skeleton *sk = memnew(Skeleton);
	const char *names[] = { "root", "arm", "hand" };
	for (int i = 0; i < 3; i++) {
		sk->add_bone(names[i]);
		// Bone 0 gets parent -1, meaning none; each later bone hangs from the one before, which
		// must already exist. At rest the hand is at (0, 0, -2).
		sk->set_bone_parent(i, i - 1);
		sk->set_bone_rest(i, Transform(Matrix3(), i == 0 ? Vector3() : Vector3(0, 0, -1)));
	}
	return sk;
}

// About 10.6 units from the origin (the root of 113), against a chain 2 units long.
const Vector3 FAR_TARGET(3, 2, -10);

void BM_IKChain2x100_Engine(benchmark::State &state) {
	bench_scene_setup();
	register_ik_types();
	SceneTree *tree = make_tree();
	Skeleton *sk = make_arm();
	InverseKinematics *ik = memnew(InverseKinematics);
	ik->set_bone_name("arm");
	ik->set_translation(FAR_TARGET);
	// As a child of the skeleton, the node has its translation in skeleton space, the space in
	// which the direct version compares FAR_TARGET with the bone poses.
	sk->add_child(ik);
	tree->get_root()->add_child(sk);
	for (auto _ : state) {
		// Sent by hand, so that the solver's step is timed without a whole tree frame around it.
		ik->notification(Node::NOTIFICATION_PROCESS);
		MessageQueue::get_singleton()->flush(); // the skeleton's queued update
	}
	tree->get_root()->remove_child(sk);
	memdelete(sk);
	free_tree(tree);
}

void BM_IKChain2x100_Skeleton(benchmark::State &state) {
	bench_scene_setup();
	SceneTree *tree = make_tree();
	Skeleton *sk = make_arm();
	tree->get_root()->add_child(sk);
	// From the arm back to the root; the hand, bone 2, is only read as the tip.
	const int chain[2] = { 1, 0 };
	for (auto _ : state) {
		for (int pass = 0; pass < 100; pass++) {
			for (int d = 0; d < 2; d++) {
				// Read again before every bone, after the previous write has moved the chain. The
				// distance decides nothing here; DoNotOptimize keeps the read from being dropped.
				float dist = FAR_TARGET.distance_squared_to(sk->get_bone_global_pose(2).origin);
				benchmark::DoNotOptimize(dist);
				Transform pose = sk->get_bone_global_pose(chain[d]);
				Quat current = Quat(pose.basis).normalized();
				Quat wanted = Quat(pose.looking_at(FAR_TARGET, Vector3(0, 1, 0)).basis).normalized();
				// The arm (d = 0) turns by 0.2 of the way to the target, the root (d = 1) by 0.2 /
				// 501, about 0.0004.
				float weight = 0.2 / (1.0 + 500.0 * d);
				// Only the rotation is replaced; the bone keeps its origin.
				sk->set_bone_global_pose(chain[d], Transform(Matrix3(current.slerp(wanted, weight).normalized()), pose.origin));
			}
		}
		MessageQueue::get_singleton()->flush();
	}
	tree->get_root()->remove_child(sk);
	memdelete(sk);
	free_tree(tree);
}

Ref<PackedScene> emitters_scene() {
	Spatial *root = memnew(Spatial);
	for (int i = 0; i < EMITTERS; i++) {
		Particles *p = memnew(Particles);
		// Amounts cycle from 32 to 95: i = 63 gives 95 and i = 64 gives 32 again.
		p->set_amount(32 + i % 64);
		p->set_variable(Particles::VAR_LIFETIME, 2);
		p->set_randomness(Particles::VAR_LINEAR_VELOCITY, 0.5);
		p->set_color_phases(2);
		p->set_color_phase_color(1, Color(1, 0, 0));
		p->set_emit_timeout(3);
		p->set_transform(Transform(Matrix3(), Vector3(i % 32, 0, i / 32)));
		root->add_child(p);
		// pack stores only nodes owned by the root, and an owner must be an ancestor, so this
		// follows add_child.
		p->set_owner(root);
	}
	Ref<PackedScene> scene = memnew(PackedScene);
	scene->pack(root);
	memdelete(root);
	MessageQueue::get_singleton()->flush();
	return scene;
}

void BM_Instance1000Particles_Engine(benchmark::State &state) {
	bench_scene_setup();
	Ref<PackedScene> scene = emitters_scene();
	SceneTree *tree = make_tree();
	for (auto _ : state) {
		Node *made = scene->instance(false);
		tree->get_root()->add_child(made);
		// Inside the timed part, so that work queued on entering the tree is counted.
		MessageQueue::get_singleton()->flush();
		benchmark::DoNotOptimize(made);
		state.PauseTiming();
		memdelete(made);
		// Flushed while the clock is stopped, or the calls left by the deletion would be charged
		// to the next pass.
		MessageQueue::get_singleton()->flush();
		state.ResumeTiming();
	}
	free_tree(tree);
}

void BM_Instance1000Particles_Server(benchmark::State &state) {
	bench_scene_setup();
	SceneTree *tree = make_tree();
	VisualServer *vs = VisualServer::get_singleton();
	RID scenario = tree->get_root()->get_world()->get_scenario();
	// Indexed by variable number, so the order must match the enum that the loop below casts v to.
	const float defaults[Particles::VAR_MAX] = { 5, 0.2, 9.8, 0.2, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0 };
	std::vector<RID> made;
	for (auto _ : state) {
		for (int i = 0; i < EMITTERS; i++) {
			RID instance = vs->instance_create();
			RID p = vs->particles_create();
			// The calls up to instance_set_base write default values; some, such as this amount,
			// are deliberately written again below with the scene's values.
			vs->particles_set_amount(p, 64);
			vs->particles_set_emitting(p, true);
			vs->particles_set_visibility_aabb(p, AABB(Vector3(-4, -4, -4), Vector3(8, 8, 8)));
			for (int v = 0; v < Particles::VAR_MAX; v++)
				vs->particles_set_randomness(p, VisualServer::ParticleVariable(v), 0);
			for (int v = 0; v < Particles::VAR_MAX; v++)
				vs->particles_set_variable(p, VisualServer::ParticleVariable(v), defaults[v]);
			for (int c = 0; c < VisualServer::MAX_PARTICLE_COLOR_PHASES; c++) {
				vs->particles_set_color_phase_pos(p, c, c == 0 ? 0 : 1);
				vs->particles_set_color_phase_color(p, c, c == 0 ? Color(1, 1, 1) : Color(0, 0, 0));
			}
			vs->particles_set_gravity_normal(p, Vector3(0, -1, 0));
			vs->particles_set_emission_half_extents(p, Vector3(0.1, 0.1, 0.1));
			vs->instance_set_base(instance, p);
			// The scene's own settings.
			vs->particles_set_amount(p, 32 + i % 64);
			vs->particles_set_variable(p, VisualServer::PARTICLE_LIFETIME, 2);
			vs->particles_set_randomness(p, VisualServer::PARTICLE_LINEAR_VELOCITY, 0.5);
			vs->particles_set_color_phases(p, 2);
			vs->particles_set_color_phase_color(p, 1, Color(1, 0, 0));
			vs->instance_set_scenario(instance, scenario);
			vs->instance_set_transform(instance, Transform(Matrix3(), Vector3(i % 32, 0, i / 32)));
			// The instance goes in before its particles, so the loop below frees it ahead of its
			// base.
			made.push_back(instance);
			made.push_back(p);
		}
		benchmark::ClobberMemory();
		state.PauseTiming();
		for (const RID &rid : made)
			vs->free(rid);
		// Without this the next pass would free the same RIDs again.
		made.clear();
		state.ResumeTiming();
	}
	free_tree(tree);
}

} // namespace

BENCHMARK(BM_PathFollow10000_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathFollow10000_Curve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IKChain2x100_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IKChain2x100_Skeleton)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Instance1000Particles_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Instance1000Particles_Server)->Unit(benchmark::kMillisecond);
