// Animation sampling beside a plain sampler of the same keys: a std::vector
// of structs searched with std::upper_bound and blended with the same lerp
// and slerp. 50 transform tracks of 1,000 keys sampled at 10^4 random times;
// value tracks of REAL and Vector3 keys the same way (the Variant dispatch is
// the engine's own cost); and the key reduction of a 100,000-key track.
// AnimationPlayer: 100 players of 25 transform and 25 value tracks stepped
// 1,000 frames beside a plain loop sampling the same keys and writing through
// Spatial::set_transform and Object::set; and one step writing back 1,024
// transforms and 1,024 properties, with its engine allocations counted.
// AnimationTreePlayer: a 20-node chain of two-way blends over 10 animations
// of 30 tracks stepped 1,000 frames, with and without a filter on every
// blend, beside a plain loop sampling the same animations through the
// resource and mixing them by the same fixed weights; and a two-animation
// cross-fade through an AnimationPlayer and through a tree's transition.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bench/support/scene_setup.h"
#include "core/object_type_db.h"
#include "scene/3d/spatial.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree_player.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/animation.h"
#include "tests/support/pool_probe.h"

namespace {

const int TRACKS = 50;
const int KEYS = 1000;
const int SAMPLES = 10000;

struct PlainKey {
	float time;
	Vector3 loc;
	Quat rot;
	Vector3 scale;
};

struct Fixture {
	Ref<Animation> anim;
	std::vector<std::vector<PlainKey>> plain;
	std::vector<float> times;

	Fixture() {
		std::mt19937 rng(118);
		std::uniform_real_distribution<float> u(-1, 1), gap(0.01f, 0.1f);
		anim = Ref<Animation>(memnew(Animation));
		plain.resize(TRACKS);
		float length = 0;
		for (int t = 0; t < TRACKS; t++) {
			anim->add_track(Animation::TYPE_TRANSFORM);
			float time = 0;
			for (int k = 0; k < KEYS; k++) {
				PlainKey key{ time, Vector3(u(rng), u(rng), u(rng)), Quat(u(rng), u(rng), u(rng), u(rng)).normalized(), Vector3(1 + u(rng), 1, 1) };
				anim->transform_track_insert_key(t, time, key.loc, key.rot, key.scale);
				plain[t].push_back(key);
				time += gap(rng);
			}
			length = std::max(length, time);
		}
		anim->set_length(length);
		std::uniform_real_distribution<float> at(0, length);
		for (int i = 0; i < SAMPLES; i++)
			times.push_back(at(rng));
	}
};

const Fixture &fixture() {
	static Fixture f;
	return f;
}

void TransformTrackInterpolate_Engine(benchmark::State &state) {
	const Fixture &f = fixture();
	for (auto _ : state) {
		Vector3 loc, scale;
		Quat rot;
		for (float t : f.times) {
			for (int track = 0; track < TRACKS; track++) {
				f.anim->transform_track_interpolate(track, t, &loc, &rot, &scale);
				benchmark::DoNotOptimize(loc);
			}
		}
	}
	state.SetItemsProcessed(state.iterations() * SAMPLES * TRACKS);
}

void TransformTrackInterpolate_Plain(benchmark::State &state) {
	const Fixture &f = fixture();
	for (auto _ : state) {
		for (float t : f.times) {
			for (const std::vector<PlainKey> &keys : f.plain) {
				auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float p_t, const PlainKey &p_k) { return p_t < p_k.time; });
				Vector3 loc, scale;
				Quat rot;
				if (it == keys.begin() || it == keys.end()) {
					const PlainKey &k = it == keys.begin() ? keys.front() : keys.back();
					loc = k.loc;
					rot = k.rot;
					scale = k.scale;
				} else {
					const PlainKey &a = *(it - 1);
					const PlainKey &b = *it;
					float c = (t - a.time) / (b.time - a.time);
					loc = a.loc + (b.loc - a.loc) * c;
					rot = a.rot.slerp(b.rot, c);
					scale = a.scale + (b.scale - a.scale) * c;
				}
				benchmark::DoNotOptimize(loc);
				benchmark::DoNotOptimize(rot);
				benchmark::DoNotOptimize(scale);
			}
		}
	}
	state.SetItemsProcessed(state.iterations() * SAMPLES * TRACKS);
}

/* Value tracks: track 0 of REAL keys, track 1 of Vector3 keys. */
struct ValueFixture {
	Ref<Animation> anim;
	std::vector<float> key_times;
	std::vector<float> reals;
	std::vector<Vector3> vectors;
	std::vector<float> times;

	ValueFixture() {
		std::mt19937 rng(119);
		std::uniform_real_distribution<float> u(-1, 1), gap(0.01f, 0.1f);
		anim = Ref<Animation>(memnew(Animation));
		anim->add_track(Animation::TYPE_VALUE);
		anim->add_track(Animation::TYPE_VALUE);
		float time = 0;
		for (int k = 0; k < KEYS; k++) {
			key_times.push_back(time);
			reals.push_back(u(rng));
			vectors.push_back(Vector3(u(rng), u(rng), u(rng)));
			anim->track_insert_key(0, time, reals.back());
			anim->track_insert_key(1, time, vectors.back());
			time += gap(rng);
		}
		anim->set_length(time);
		std::uniform_real_distribution<float> at(0, time);
		for (int i = 0; i < SAMPLES; i++)
			times.push_back(at(rng));
	}
};

const ValueFixture &value_fixture() {
	static ValueFixture f;
	return f;
}

void ValueTrackInterpolate_Engine(benchmark::State &state) {
	const ValueFixture &f = value_fixture();
	int track = state.range(0);
	for (auto _ : state) {
		for (float t : f.times)
			benchmark::DoNotOptimize(f.anim->value_track_interpolate(track, t));
	}
	state.SetItemsProcessed(state.iterations() * SAMPLES);
}

template <class T>
T plain_value(const std::vector<float> &p_times, const std::vector<T> &p_values, float p_t) {
	auto it = std::upper_bound(p_times.begin(), p_times.end(), p_t);
	if (it == p_times.begin())
		return p_values.front();
	if (it == p_times.end())
		return p_values.back();
	size_t i = it - p_times.begin();
	float c = (p_t - p_times[i - 1]) / (p_times[i] - p_times[i - 1]);
	return p_values[i - 1] + (p_values[i] - p_values[i - 1]) * c;
}

void ValueTrackInterpolate_Plain(benchmark::State &state) {
	const ValueFixture &f = value_fixture();
	bool vectors = state.range(0) == 1;
	for (auto _ : state) {
		for (float t : f.times) {
			if (vectors)
				benchmark::DoNotOptimize(plain_value(f.key_times, f.vectors, t));
			else
				benchmark::DoNotOptimize(plain_value(f.key_times, f.reals, t));
		}
	}
	state.SetItemsProcessed(state.iterations() * SAMPLES);
}

/* A 100,000-key track along a line with a turn every 10 keys: most keys go,
 * and each removal shifts the rest of the key vector. Recorded, no peer. */
void Optimize_Engine(benchmark::State &state) {
	for (auto _ : state) {
		state.PauseTiming();
		Ref<Animation> a = memnew(Animation);
		a->set_length(100000);
		a->add_track(Animation::TYPE_TRANSFORM);
		Vector3 at;
		Vector3 dir(1, 0, 0);
		for (int k = 0; k < 100000; k++) {
			if (k % 10 == 0)
				dir = Vector3(dir.z, dir.x, dir.y);
			at += dir;
			a->transform_track_insert_key(0, k, at, Quat(), Vector3(1, 1, 1));
		}
		state.ResumeTiming();
		a->optimize(0.01f, 0.01f, 3);
		benchmark::DoNotOptimize(a->track_get_key_count(0));
	}
}

/* AnimationPlayer. Each player moves its own TARGETS spatials: one transform
 * track and one value track (a bound REAL property) per target, PLAYER_KEYS
 * keys each, looping. */
const int PLAYERS = 100;
const int TARGETS = 25;
const int PLAYER_KEYS = 20;
const int FRAMES = 1000;
const float STEP = 1.0f / 60;

class BenchTarget : public Spatial {
	OBJ_TYPE(BenchTarget, Spatial);

public:
	float level = 0;
	void set_level(float p_level) { level = p_level; }
	float get_level() const { return level; }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("set_level", &BenchTarget::set_level);
		ObjectTypeDB::bind_method("get_level", &BenchTarget::get_level);
		ObjectTypeDB::add_property("BenchTarget", PropertyInfo(Variant::REAL, "level"), "set_level", "get_level");
	}
};

struct PlainTrack {
	Spatial *target = nullptr;
	std::vector<PlainKey> keys;
	std::vector<float> times;
	std::vector<float> levels;
};

struct PlayerScene {
	SceneTree *tree = nullptr;
	std::vector<AnimationPlayer *> players;
	std::vector<std::vector<PlainTrack>> plain; // per player
	float length = 0;

	PlayerScene(int p_players, int p_targets) {
		bench_scene_setup();
		static bool registered = false;
		if (!registered)
			ObjectTypeDB::register_type<BenchTarget>();
		registered = true;
		tree = memnew(SceneTree);
		tree->init();
		std::mt19937 rng(122);
		std::uniform_real_distribution<float> u(-1, 1);
		length = (PLAYER_KEYS - 1) * 0.25f;
		plain.resize(p_players);
		for (int p = 0; p < p_players; p++) {
			Node *holder = memnew(Node);
			tree->get_root()->add_child(holder);
			Ref<Animation> anim = memnew(Animation);
			anim->set_length(length);
			anim->set_loop(true);
			for (int t = 0; t < p_targets; t++) {
				BenchTarget *target = memnew(BenchTarget);
				target->set_name("T" + itos(t));
				holder->add_child(target);
				PlainTrack pt;
				pt.target = target;
				const int tt = anim->add_track(Animation::TYPE_TRANSFORM);
				anim->track_set_path(tt, NodePath("T" + itos(t)));
				const int vt = anim->add_track(Animation::TYPE_VALUE);
				anim->track_set_path(vt, NodePath("T" + itos(t) + ":level"));
				for (int k = 0; k < PLAYER_KEYS; k++) {
					const float time = k * 0.25f;
					PlainKey key{ time, Vector3(u(rng), u(rng), u(rng)), Quat(u(rng), u(rng), u(rng), u(rng)).normalized(), Vector3(1 + u(rng) * 0.5f, 1, 1) };
					anim->transform_track_insert_key(tt, time, key.loc, key.rot, key.scale);
					pt.keys.push_back(key);
					const float level = u(rng);
					anim->track_insert_key(vt, time, level);
					pt.times.push_back(time);
					pt.levels.push_back(level);
				}
				plain[p].push_back(pt);
			}
			AnimationPlayer *player = memnew(AnimationPlayer);
			holder->add_child(player);
			player->add_animation("a", anim);
			player->play("a");
			player->set_active(false); // stepped by advance only
			player->advance(0); // the caches are built
			players.push_back(player);
		}
	}
	~PlayerScene() {
		tree->finish();
		memdelete(tree);
	}
};

/* The plain loop of one frame: the same keys searched and blended, the same
 * transform built, the same two writes per target. */
void plain_frame(PlayerScene &p_scene, float p_pos) {
	static const StringName level = "level";
	for (std::vector<PlainTrack> &tracks : p_scene.plain) {
		for (PlainTrack &pt : tracks) {
			auto it = std::upper_bound(pt.keys.begin(), pt.keys.end(), p_pos, [](float p_t, const PlainKey &p_k) { return p_t < p_k.time; });
			Transform xf;
			float value;
			if (it == pt.keys.end()) {
				const PlainKey &k = pt.keys.back();
				xf.basis = Matrix3(k.rot);
				xf.basis.scale(k.scale);
				xf.origin = k.loc;
				value = pt.levels.back();
			} else {
				const size_t i = it - pt.keys.begin();
				const PlainKey &a = pt.keys[i - 1];
				const PlainKey &b = *it;
				const float c = (p_pos - a.time) / (b.time - a.time);
				xf.basis = Matrix3(a.rot.slerp(b.rot, c));
				xf.basis.scale(a.scale + (b.scale - a.scale) * c);
				xf.origin = a.loc + (b.loc - a.loc) * c;
				value = pt.levels[i - 1] + (pt.levels[i] - pt.levels[i - 1]) * c;
			}
			pt.target->set_transform(xf);
			pt.target->set(level, value);
		}
	}
}

/* The same frame sampled through the Animation resource's own calls: what
 * is left between this and the player is the player's cache walk, blending
 * and write-back. */
void resource_frame(PlayerScene &p_scene, float p_pos) {
	static const StringName level = "level";
	for (size_t p = 0; p < p_scene.plain.size(); p++) {
		const Animation *anim = p_scene.players[p]->get_animation("a").operator->();
		std::vector<PlainTrack> &tracks = p_scene.plain[p];
		for (size_t t = 0; t < tracks.size(); t++) {
			Vector3 loc, scale;
			Quat rot;
			anim->transform_track_interpolate(t * 2, p_pos, &loc, &rot, &scale);
			Transform xf;
			xf.basis = Matrix3(rot);
			xf.basis.scale(scale);
			xf.origin = loc;
			tracks[t].target->set_transform(xf);
			tracks[t].target->set(level, anim->value_track_interpolate(t * 2 + 1, p_pos));
		}
	}
}

void PlayerStep_Engine(benchmark::State &state) {
	PlayerScene scene(PLAYERS, TARGETS);
	for (auto _ : state) {
		for (int f = 0; f < FRAMES; f++) {
			for (AnimationPlayer *player : scene.players)
				player->advance(STEP);
		}
	}
	state.SetItemsProcessed(state.iterations() * FRAMES * PLAYERS * TARGETS * 2);
}

void PlayerStep_Plain(benchmark::State &state) {
	PlayerScene scene(PLAYERS, TARGETS);
	float pos = 0;
	for (auto _ : state) {
		for (int f = 0; f < FRAMES; f++) {
			pos = (float)Math::fposmod(pos + STEP, scene.length);
			plain_frame(scene, pos);
		}
	}
	state.SetItemsProcessed(state.iterations() * FRAMES * PLAYERS * TARGETS * 2);
}

void PlayerStep_PlainOverResource(benchmark::State &state) {
	PlayerScene scene(PLAYERS, TARGETS);
	float pos = 0;
	for (auto _ : state) {
		for (int f = 0; f < FRAMES; f++) {
			pos = (float)Math::fposmod(pos + STEP, scene.length);
			resource_frame(scene, pos);
		}
	}
	state.SetItemsProcessed(state.iterations() * FRAMES * PLAYERS * TARGETS * 2);
}

/* One player, 1,024 targets: both write-back arrays full on every step. */
void WriteBack1024_Engine(benchmark::State &state) {
	PlayerScene scene(1, AnimationPlayer::NODE_CACHE_UPDATE_MAX);
	AnimationPlayer *player = scene.players[0];
	player->advance(STEP);
	size_t allocs = 0;
	{
		PoolProbe::Session probe;
		player->advance(STEP);
		allocs = probe->alloc_sizes.size() + probe->realloc_sizes.size();
	}
	for (auto _ : state)
		player->advance(STEP);
	state.SetItemsProcessed(state.iterations() * AnimationPlayer::NODE_CACHE_UPDATE_MAX * 2);
	state.counters["allocs_per_step"] = (double)allocs;
}

void WriteBack1024_PlainOverResource(benchmark::State &state) {
	PlayerScene scene(1, AnimationPlayer::NODE_CACHE_UPDATE_MAX);
	float pos = 0;
	for (auto _ : state) {
		pos = (float)Math::fposmod(pos + STEP, scene.length);
		resource_frame(scene, pos);
	}
	state.SetItemsProcessed(state.iterations() * AnimationPlayer::NODE_CACHE_UPDATE_MAX * 2);
}

void WriteBack1024_Plain(benchmark::State &state) {
	PlayerScene scene(1, AnimationPlayer::NODE_CACHE_UPDATE_MAX);
	float pos = 0;
	size_t allocs = 0;
	{
		PoolProbe::Session probe;
		plain_frame(scene, 0.1f);
		allocs = probe->alloc_sizes.size() + probe->realloc_sizes.size();
	}
	for (auto _ : state) {
		pos = (float)Math::fposmod(pos + STEP, scene.length);
		plain_frame(scene, pos);
	}
	state.SetItemsProcessed(state.iterations() * AnimationPlayer::NODE_CACHE_UPDATE_MAX * 2);
	state.counters["allocs_per_step"] = (double)allocs;
}

/* AnimationTreePlayer. TREE_ANIMS animations over the same TREE_TARGETS
 * targets (a transform and a value track each, 30 tracks), chained through
 * two-way blends at 0.5: out <- b9(b8(...b1(a0, a1)..., a8), a9). */
const int TREE_ANIMS = 10;
const int TREE_TARGETS = 15;

struct TreeScene {
	SceneTree *tree = nullptr;
	Node *holder = nullptr;
	AnimationTreePlayer *player = nullptr;
	std::vector<Ref<Animation>> anims;
	std::vector<float> weights; // per animation, as the chain gives them
	std::vector<BenchTarget *> targets;
	std::vector<float> times;
	float length = 0;

	explicit TreeScene(bool p_filtered) {
		bench_scene_setup();
		static bool registered = false;
		if (!registered)
			ObjectTypeDB::register_type<BenchTarget>();
		registered = true;
		tree = memnew(SceneTree);
		tree->init();
		holder = memnew(Node);
		tree->get_root()->add_child(holder);
		for (int t = 0; t < TREE_TARGETS; t++) {
			BenchTarget *target = memnew(BenchTarget);
			target->set_name("T" + itos(t));
			holder->add_child(target);
			targets.push_back(target);
		}
		std::mt19937 rng(128);
		std::uniform_real_distribution<float> u(-1, 1);
		length = (PLAYER_KEYS - 1) * 0.25f;
		player = memnew(AnimationTreePlayer);
		holder->add_child(player);
		for (int a = 0; a < TREE_ANIMS; a++) {
			Ref<Animation> anim = memnew(Animation);
			anim->set_length(length);
			anim->set_loop(true);
			for (int t = 0; t < TREE_TARGETS; t++) {
				const int tt = anim->add_track(Animation::TYPE_TRANSFORM);
				anim->track_set_path(tt, NodePath("T" + itos(t)));
				const int vt = anim->add_track(Animation::TYPE_VALUE);
				anim->track_set_path(vt, NodePath("T" + itos(t) + ":level"));
				for (int k = 0; k < PLAYER_KEYS; k++) {
					anim->transform_track_insert_key(tt, k * 0.25f, Vector3(u(rng), u(rng), u(rng)), Quat(u(rng), u(rng), u(rng), u(rng)).normalized(), Vector3(1 + u(rng) * 0.5f, 1, 1));
					anim->track_insert_key(vt, k * 0.25f, u(rng));
				}
			}
			anims.push_back(anim);
			player->add_node(AnimationTreePlayer::NODE_ANIMATION, "a" + itos(a));
			player->animation_node_set_animation("a" + itos(a), anim);
			times.push_back(0);
		}
		StringName below = "a0";
		weights.assign(TREE_ANIMS, 1.0f);
		for (int b = 1; b < TREE_ANIMS; b++) {
			const StringName name = "b" + itos(b);
			player->add_node(AnimationTreePlayer::NODE_BLEND2, name);
			player->blend2_node_set_amount(name, 0.5f);
			if (p_filtered) // a path of no track: the maps are copied, the weights stay
				player->blend2_node_set_filter_path(name, NodePath("T0:none"), true);
			player->connect(below, name, 0);
			player->connect("a" + itos(b), name, 1);
			below = name;
			for (int a = 0; a < b; a++)
				weights[a] *= 0.5f;
			weights[b] = 0.5f;
		}
		player->connect(below, "out", 0);
		player->advance(0); // the caches are built
	}
	~TreeScene() {
		tree->finish();
		memdelete(tree);
	}
};

/* The same blend by hand: every animation sampled through the resource and
 * added up by its fixed weight as the tree adds (location and scale excess
 * weighted, rotations slerped from the identity), then one write per target. */
void plain_tree_frame(TreeScene &p_scene, float p_delta) {
	static const StringName level = "level";
	Vector3 locs[TREE_TARGETS], scales[TREE_TARGETS];
	Quat rots[TREE_TARGETS];
	float levels[TREE_TARGETS] = {};
	for (int a = 0; a < TREE_ANIMS; a++) {
		float &time = p_scene.times[a];
		time = (float)Math::fposmod((double)(time + p_delta), (double)p_scene.length);
		const Animation *anim = p_scene.anims[a].operator->();
		const float w = p_scene.weights[a];
		for (int t = 0; t < TREE_TARGETS; t++) {
			Vector3 loc, scale;
			Quat rot;
			anim->transform_track_interpolate(t * 2, time, &loc, &rot, &scale);
			locs[t] += loc * w;
			scales[t] += (scale - Vector3(1, 1, 1)) * w;
			rots[t] = rots[t] * Quat().slerp(rot, w);
			levels[t] += (float)anim->value_track_interpolate(t * 2 + 1, time) * w;
		}
	}
	for (int t = 0; t < TREE_TARGETS; t++) {
		Transform xf;
		xf.basis = Matrix3(rots[t]);
		xf.basis.scale(scales[t] + Vector3(1, 1, 1));
		xf.origin = locs[t];
		p_scene.targets[t]->set_transform(xf);
		p_scene.targets[t]->set(level, levels[t]);
	}
}

void TreeBlend_Engine(benchmark::State &state) {
	TreeScene scene(state.range(0) != 0);
	for (auto _ : state) {
		for (int f = 0; f < FRAMES; f++)
			scene.player->advance(STEP);
	}
	state.SetItemsProcessed(state.iterations() * FRAMES * TREE_ANIMS * TREE_TARGETS * 2);
}

void TreeBlend_Plain(benchmark::State &state) {
	TreeScene scene(false);
	for (auto _ : state) {
		for (int f = 0; f < FRAMES; f++)
			plain_tree_frame(scene, STEP);
	}
	state.SetItemsProcessed(state.iterations() * FRAMES * TREE_ANIMS * TREE_TARGETS * 2);
}

/* Two of the animations cross-faded over 0.5 s, again and again: through an
 * AnimationPlayer's blend times and through a transition of a tree. */
void CrossFade_Player(benchmark::State &state) {
	TreeScene scene(false);
	AnimationPlayer *ap = memnew(AnimationPlayer);
	scene.holder->add_child(ap);
	ap->add_animation("a", scene.anims[0]);
	ap->add_animation("b", scene.anims[1]);
	ap->set_default_blend_time(0.5f);
	ap->set_active(false);
	ap->play("a");
	ap->advance(0);
	int which = 0;
	for (auto _ : state) {
		for (int f = 0; f < FRAMES; f++) {
			if (f % 60 == 0)
				ap->play((which ^= 1) ? "b" : "a");
			ap->advance(STEP);
		}
	}
	state.SetItemsProcessed(state.iterations() * FRAMES * TREE_TARGETS * 2);
}

void CrossFade_Tree(benchmark::State &state) {
	TreeScene scene(false);
	AnimationTreePlayer *tp = memnew(AnimationTreePlayer);
	scene.holder->add_child(tp);
	tp->add_node(AnimationTreePlayer::NODE_ANIMATION, "a");
	tp->animation_node_set_animation("a", scene.anims[0]);
	tp->add_node(AnimationTreePlayer::NODE_ANIMATION, "b");
	tp->animation_node_set_animation("b", scene.anims[1]);
	tp->add_node(AnimationTreePlayer::NODE_TRANSITION, "tr");
	tp->transition_node_set_input_count("tr", 2);
	tp->transition_node_set_xfade_time("tr", 0.5f);
	tp->connect("a", "tr", 0);
	tp->connect("b", "tr", 1);
	tp->connect("tr", "out", 0);
	tp->advance(0);
	int which = 0;
	for (auto _ : state) {
		for (int f = 0; f < FRAMES; f++) {
			if (f % 60 == 0)
				tp->transition_node_set_current("tr", which ^= 1);
			tp->advance(STEP);
		}
	}
	state.SetItemsProcessed(state.iterations() * FRAMES * TREE_TARGETS * 2);
}

} // namespace

BENCHMARK(TransformTrackInterpolate_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(TransformTrackInterpolate_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(ValueTrackInterpolate_Engine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(ValueTrackInterpolate_Plain)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Optimize_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(PlayerStep_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(PlayerStep_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(PlayerStep_PlainOverResource)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteBack1024_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteBack1024_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteBack1024_PlainOverResource)->Unit(benchmark::kMicrosecond);
BENCHMARK(TreeBlend_Engine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeBlend_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(CrossFade_Player)->Unit(benchmark::kMillisecond);
BENCHMARK(CrossFade_Tree)->Unit(benchmark::kMillisecond);
