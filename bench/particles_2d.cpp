// 2D particles beside plain loops doing the same work: 100 emitters of 1,024
// particles each stepped by 1/60 s, beside a structure-of-arrays loop with
// the same emission schedule, integration and particle random stream (the
// baseline; no outside library has this particle model); and the same
// emitters drawn into the software visual server (dummy rasterizer) through
// their redraw, beside a loop computing the same two commands per particle
// and appending them to a std::vector.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support/scene_setup.h"
#include "core/math/math_funcs.h"
#include "core/message_queue.h"
#include "scene/2d/particles_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

namespace {

// Both sides run the same settings, and emitters are stepped 130 times before timing, so the loops
// work on full pools. SoAEmitter::step repeats the particle update on parallel arrays, and the
// drawing baseline turns those arrays into commands. The order of the random draws is part of the
// model: a draw added, dropped or moved shifts the values all later terms receive. The stepping
// benchmarks report the mean live count, which should agree between the two sides.
const int EMITTERS = 100;
const int AMOUNT = 1024;
const float STEP = 1.0f / 60;
const float LIFETIME = 2;

/* The settings both sides run with: the defaults (gravity down, a 10 degree
 * cone at 20 units a second) plus damping, spin, radial acceleration and
 * some randomness, in a box. */
struct Settings {
	// Indexed by Particles2D::Parameter; the baseline reads the same slots by number, so the order
	// here must follow that enum.
	float param[Particles2D::PARAM_MAX] = { 0, 10, 20, 1.5f, 0, 0, 9.8f, 2, 0, 1, 0, 1, 1, 0, 1, 0 };
	float randomness[Particles2D::PARAM_MAX] = { 0, 0, 0.3f, 0.5f, 0, 0.1f, 0.2f, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0 };
	Vector2 extents = Vector2(8, 4);
};

void configure(Particles2D *p_p, const Settings &p_s) {
	p_p->set_amount(AMOUNT);
	p_p->set_lifetime(LIFETIME);
	p_p->set_emission_half_extents(p_s.extents);
	for (int i = 0; i < Particles2D::PARAM_MAX; i++) {
		p_p->set_param(Particles2D::Parameter(i), p_s.param[i]);
		p_p->set_randomness(Particles2D::Parameter(i), p_s.randomness[i]);
	}
}

/* The baseline: one emitter's pool as parallel arrays. */
struct SoAEmitter {
	// Slots start inactive and are skipped until their first emission, which also replaces the
	// placeholder seed below.
	std::vector<uint8_t> active = std::vector<uint8_t>(AMOUNT, 0);
	std::vector<float> px = std::vector<float>(AMOUNT), py = std::vector<float>(AMOUNT);
	std::vector<float> vx = std::vector<float>(AMOUNT), vy = std::vector<float>(AMOUNT);
	std::vector<float> rot = std::vector<float>(AMOUNT), frame = std::vector<float>(AMOUNT);
	std::vector<uint32_t> seed = std::vector<uint32_t>(AMOUNT, 123465789);
	float time = 0;
	int live = 0;

	// Slot i is emitted at i * LIFETIME / AMOUNT within the cycle. A slot that falls due is given
	// fresh state; other active slots gather forces, then damping, and are moved.
	void step(const Settings &s, float delta) {
		const float *p = s.param;
		const float *R = s.randomness;
		// A parameter varied by its randomness: for index 2 and r = 0.5 this gives 20 + 20 * 0.3 *
		// 0.5 = 23.
		auto value = [&](int k, float r) { return p[k] + p[k] * R[k] * r; };
		float frame_time = time + delta;
		if (frame_time > LIFETIME)
			frame_time = Math::fmod(frame_time, LIFETIME);
		const bool wrapped = time > frame_time;
		const float slot = 1.0f / AMOUNT;
		live = 0;
		for (int i = 0; i < AMOUNT; i++) {
			const float restart = (float(i) * LIFETIME) * slot;
			// After a wrap the step covers two ranges, the end of the old cycle and the start of
			// the new. From time 1.99 a step of 1/60 reaches about 0.0067, so slots 1019 to 1023
			// and 0 to 3 are due. The comparisons are strict, so slot 0 is not due in the very
			// first step and waits for the first wrap.
			const bool due = wrapped ? (restart < frame_time || restart > time) : (time < restart && restart < frame_time);
			if (due) {
				const float y = Math::random(-s.extents.y, s.extents.y);
				const float x = Math::random(-s.extents.x, s.extents.x);
				px[i] = x;
				py[i] = y;
				seed[i] = Math::rand() % 12345678;
				// The slot number separates particles that share a seed; the + 1 keeps slot 0 from
				// turning its seed into zero.
				uint32_t rs = seed[i] * uint32_t(i + 1);
				const float angle = Math::deg2rad(p[0] + Particles2D::particle_rand(rs) * p[1]);
				const float speed = value(2, Particles2D::particle_rand(rs));
				vx[i] = float(Math::sin(angle)) * speed;
				vy[i] = float(Math::cos(angle)) * speed;
				active[i] = 1;
				rot[i] = Math::deg2rad(value(10, Particles2D::particle_rand(rs)));
				frame[i] = Math::fmod(p[15] + R[15] * Particles2D::particle_rand(rs), 1.0);
				live++;
				// A new particle is not moved in the step that emits it.
				continue;
			}
			if (!active[i])
				continue;
			uint32_t rs = seed[i] * uint32_t(i + 1);
			const double g = Math::deg2rad(p[5] + R[5] * 180 * Particles2D::particle_rand(rs));
			const float strength = value(6, Particles2D::particle_rand(rs));
			float fx = float(Math::sin(g)) * strength;
			float fy = float(Math::cos(g)) * strength;
			float rx = px[i], ry = py[i];
			const float len = std::sqrt(rx * rx + ry * ry);
			// A particle exactly at the origin has no radial direction; dividing by zero would
			// spread NaN into its velocity.
			if (len != 0) {
				rx /= len;
				ry /= len;
			}
			const float radial = value(7, Particles2D::particle_rand(rs));
			fx += rx * radial;
			fy += ry * radial;
			// Drawn even though this parameter is 0 here, so that the later draws keep their
			// places in the stream.
			const float orbit = value(4, Particles2D::particle_rand(rs));
			if (orbit != 0) {
				const float c = std::cos(orbit * delta), sn = std::sin(orbit * delta);
				// Both old coordinates are copied first, because px is overwritten before py is
				// computed.
				const float x = px[i], y = py[i];
				px[i] = c * x + sn * y;
				py[i] = -sn * x + c * y;
			}
			const float tangential = value(8, Particles2D::particle_rand(rs));
			fx += ry * tangential;
			fy += -rx * tangential;
			vx[i] += fx * delta;
			vy[i] += fy * delta;
			if (p[9] != 0) {
				const float damp = value(9, Particles2D::particle_rand(rs));
				const float v = std::sqrt(vx[i] * vx[i] + vy[i] * vy[i]);
				const float left = v - damp * delta;
				// Damping stops a particle but does not reverse it. This branch also catches a
				// speed of zero, which the division below could not take.
				if (left <= 0) {
					vx[i] = vy[i] = 0;
				} else {
					vx[i] = vx[i] / v * left;
					vy[i] = vy[i] / v * left;
				}
			}
			// Uses the velocity just updated, so the order of these steps affects the path.
			px[i] += vx[i] * delta;
			py[i] += vy[i] * delta;
			// Blends from the plain value towards the randomised one by R[3]: with 1.5 and 0.5, a
			// draw of 0 gives 0.75 and a draw of 1 gives 1.125.
			rot[i] += (p[3] + (p[3] * R[3] * Particles2D::particle_rand(rs) - p[3]) * R[3]) * delta;
			frame[i] = Math::fposmod(frame[i] + value(14, Particles2D::particle_rand(rs)) * delta / LIFETIME, 1.0);
			live++;
		}
		time = Math::fmod(time + delta, LIFETIME);
	}
};

/* Stepping */

void BM_Particles2DStep(benchmark::State &state) {
	bench_scene_setup();
	Settings settings;
	std::vector<Particles2D *> emitters(EMITTERS);
	for (Particles2D *&e : emitters) {
		e = memnew(Particles2D);
		configure(e, settings);
		for (int k = 0; k < 130; k++) // every slot once: all live
			e->_process_particles(STEP);
	}
	for (auto _ : state) {
		for (Particles2D *e : emitters)
			e->_process_particles(STEP);
	}
	long live = 0;
	for (Particles2D *e : emitters) {
		live += e->get_live_count();
		memdelete(e);
	}
	state.counters["live"] = double(live) / EMITTERS;
	state.SetItemsProcessed(state.iterations() * EMITTERS * AMOUNT);
}
BENCHMARK(BM_Particles2DStep)->Unit(benchmark::kMicrosecond);

void BM_PlainSoAParticleStep(benchmark::State &state) {
	Settings settings;
	std::vector<SoAEmitter> emitters(EMITTERS);
	for (SoAEmitter &e : emitters) {
		for (int k = 0; k < 130; k++)
			e.step(settings, STEP);
	}
	for (auto _ : state) {
		for (SoAEmitter &e : emitters)
			e.step(settings, STEP);
		// Makes the compiler treat the arrays as read, so the stores of a step cannot be removed.
		benchmark::ClobberMemory();
	}
	long live = 0;
	for (const SoAEmitter &e : emitters)
		live += e.live;
	state.counters["live"] = double(live) / EMITTERS;
	state.SetItemsProcessed(state.iterations() * EMITTERS * AMOUNT);
}
BENCHMARK(BM_PlainSoAParticleStep)->Unit(benchmark::kMicrosecond);

/* Drawing */

void BM_Particles2DDraw(benchmark::State &state) {
	bench_scene_setup();
	Settings settings;
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *holder = memnew(Node);
	std::vector<Particles2D *> emitters(EMITTERS);
	for (Particles2D *&e : emitters) {
		e = memnew(Particles2D);
		configure(e, settings);
		holder->add_child(e);
	}
	tree->get_root()->add_child(holder);
	for (Particles2D *e : emitters) {
		for (int k = 0; k < 130; k++)
			e->_process_particles(STEP);
		e->set_process(false); // frozen: only the redraw is measured
	}
	// Runs what building the tree and stepping have queued, so the first timed pass does not pay
	// for it.
	MessageQueue::get_singleton()->flush();
	for (auto _ : state) {
		for (Particles2D *e : emitters)
			e->update();
		// The flush belongs to the timed work: update() leaves the redraw to the message queue.
		MessageQueue::get_singleton()->flush();
	}
	tree->get_root()->remove_child(holder);
	// Takes the emitters with it, as they are its children; they must not be deleted separately.
	memdelete(holder);
	tree->finish();
	memdelete(tree);
	state.SetItemsProcessed(state.iterations() * EMITTERS * AMOUNT);
}
BENCHMARK(BM_Particles2DDraw)->Unit(benchmark::kMicrosecond);

// Type 0 carries a transform and type 1 a rectangle with its colour; the unused fields are filled
// with defaults and still copied.
struct Command {
	int type;
	Matrix32 transform;
	Rect2 rect;
	Color color;
};

void BM_PlainVectorDrawCommands(benchmark::State &state) {
	bench_scene_setup();
	Settings settings;
	std::vector<SoAEmitter> emitters(EMITTERS);
	for (SoAEmitter &e : emitters) {
		for (int k = 0; k < 130; k++)
			e.step(settings, STEP);
	}
	std::vector<std::vector<Command>> lists(EMITTERS);
	const float *p = settings.param;
	const float *R = settings.randomness;
	for (auto _ : state) {
		for (int k = 0; k < EMITTERS; k++) {
			const SoAEmitter &e = emitters[k];
			std::vector<Command> &list = lists[k];
			// clear() keeps the capacity, so passes after the first append without reallocating.
			list.clear();
			const float time_pos = e.time / LIFETIME;
			// Begins at the slot next due for emission, which holds the oldest particle, so newer
			// ones are drawn later. At time 0.5 that is slot 256, and the walk runs 256 to 1023,
			// then 0 to 255.
			const int start = int((e.time * AMOUNT) / LIFETIME);
			for (int j = start; j < start + AMOUNT; j++) {
				const int i = j < AMOUNT ? j : j - AMOUNT;
				if (!e.active[i])
					continue;
				const float restart = float(i) * (1.0f / AMOUNT);
				// Age as a fraction of the lifetime. At time_pos 0.25, slot 128 (restart 0.125) is
				// at 0.125, while slot 512 (restart 0.5) was emitted in the previous cycle and is
				// at 0.75.
				const float t = time_pos > restart ? double(time_pos) - restart : double(time_pos) + 1.0 - restart;
				Color color(1, 1, 1, 1);
				uint32_t rs = e.seed[i] * uint32_t(i + 1);
				const float hue = p[13] + R[13] * Particles2D::particle_rand(rs);
				// With both hue settings at 0 the colour conversion is skipped, but its random
				// draw above has still been made.
				if (Math::abs(double(hue)) > 1e-5)
					color.set_hsv(Math::abs(Math::fposmod(color.get_h() + hue, 1.0)), color.get_s(), color.get_v(), color.a);
				const float initial = p[11] + p[11] * R[11] * Particles2D::particle_rand(rs);
				const float final_size = p[12] + p[12] * R[12] * Particles2D::particle_rand(rs);
				const float size = (1.0 - t) * initial + double(final_size * t);
				Matrix32 xform;
				if (e.rot[i] != 0) {
					xform.set_rotation(e.rot[i]);
					// Centres the unit square on the particle: under rotation the half-size offset
					// must turn with the axes, while the other branch can write the origin
					// directly.
					xform.translate(-Vector2(1, 1) * size / 2.0);
				} else {
					xform.elements[2] = -Vector2(1, 1) * size / 2.0;
				}
				xform.elements[2] += Vector2(e.px[i], e.py[i]);
				xform.scale_basis(Size2(size, size));
				list.push_back({ 0, xform, Rect2(), Color() });
				list.push_back({ 1, Matrix32(), Rect2(0, 0, 1, 1), color });
			}
			benchmark::DoNotOptimize(list.data());
		}
	}
	state.SetItemsProcessed(state.iterations() * EMITTERS * AMOUNT);
}
BENCHMARK(BM_PlainVectorDrawCommands)->Unit(benchmark::kMicrosecond);

} // namespace
