// Animation sampling beside a plain sampler of the same keys: a std::vector
// of structs searched with std::upper_bound and blended with the same lerp
// and slerp. 50 transform tracks of 1,000 keys sampled at 10^4 random times;
// value tracks of REAL and Vector3 keys the same way (the Variant dispatch is
// the engine's own cost); and the key reduction of a 100,000-key track.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "scene/resources/animation.h"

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

} // namespace

BENCHMARK(TransformTrackInterpolate_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(TransformTrackInterpolate_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(ValueTrackInterpolate_Engine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(ValueTrackInterpolate_Plain)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Optimize_Engine)->Unit(benchmark::kMillisecond);
