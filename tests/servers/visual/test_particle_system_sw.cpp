/* The software particle system: when particles restart within the lifetime
 * cycle, what they start with, how they move, the draw list prepare builds,
 * the refusals, the random generator's zero state, determinism, and that a
 * warm frame allocates nothing. */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "servers/visual/particle_system_sw.h"
#include "tests/support/pool_probe.h"
#include "tests/support/report_capture.h"

namespace {

/* A system whose particles fly straight along +z at speed 1: no spread, no
 * acceleration of any kind. */
ParticleSystemSW still_system() {
	ParticleSystemSW s;
	s.particle_vars[VisualServer::PARTICLE_SPREAD] = 0;
	s.particle_vars[VisualServer::PARTICLE_GRAVITY] = 0;
	s.particle_vars[VisualServer::PARTICLE_TANGENTIAL_ACCELERATION] = 0;
	s.particle_vars[VisualServer::PARTICLE_LINEAR_VELOCITY] = 1;
	return s;
}

std::vector<int> active_of(const ParticleSystemProcessSW &p_process) {
	std::vector<int> active;
	for (int i = 0; i < p_process.particle_data.size(); i++) {
		if (p_process.particle_data[i].active)
			active.push_back(i);
	}
	return active;
}

/* The minimal standard generator in plain 64-bit arithmetic, as a peer of
 * the engine's 32-bit form. */
uint32_t park_miller(uint32_t p_state, int p_steps) {
	for (int i = 0; i < p_steps; i++)
		p_state = (uint32_t)((uint64_t)p_state * 16807u % 2147483647u);
	return p_state;
}

} // namespace

/* Which particles are active after each step, from a new instance (lifetime
 * 2, amount 8: particle i restarts at i / 4 s in the cycle). */
TEST(ParticleSystemSW, RestartTimes) {
	struct Row {
		const char *name;
		std::vector<float> steps;
		std::vector<int> active;
		float time; // within the cycle afterwards
	};
	const std::vector<Row> rows = {
		{ "0.3: particle 1, not particle 0", { 0.3f }, { 1 }, 0.3f },
		{ "exactly on a restart time: not yet", { 0.25f }, {}, 0.25f },
		{ "1.9: particles 1 to 7", { 1.9f }, { 1, 2, 3, 4, 5, 6, 7 }, 1.9f },
		{ "the wrap starts particle 0", { 1.9f, 0.2f }, { 0, 1, 2, 3, 4, 5, 6, 7 }, 0.1f },
		{ "a step past the lifetime wraps", { 2.3f }, { 1 }, 0.3f },
		{ "a zero step starts nothing", { 0.0f }, {}, 0.0f },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		ParticleSystemSW system;
		ParticleSystemProcessSW process;
		for (float step : row.steps)
			process.process(&system, Transform(), step);
		EXPECT_TRUE(process.valid);
		EXPECT_EQ(process.particle_data.size(), 8);
		EXPECT_EQ(active_of(process), row.active);
		EXPECT_NEAR(process.particle_system_time, row.time, 1e-6);
	}
}

TEST(ParticleSystemSW, EmittingOffStopsParticlesAtTheirRestart) {
	ParticleSystemSW system = still_system();
	ParticleSystemProcessSW process;
	Transform moved(Matrix3(), Vector3(10, 0, 0));
	process.process(&system, moved, 0.6f); // particles 1 and 2 start
	ASSERT_EQ(active_of(process), (std::vector<int>{ 1, 2 }));
	system.emitting = false;
	Vector3 before = process.particle_data[2].pos;
	process.process(&system, moved, 0.5f); // 1.1: particle 3 and 4 reach their restart
	EXPECT_EQ(active_of(process), (std::vector<int>{ 1, 2 }));
	EXPECT_FLOAT_EQ(process.particle_data[2].pos.z, before.z + 0.5f); // still flying
	for (int i : { 3, 4 }) {
		EXPECT_EQ(process.particle_data[i].pos, Vector3()) << i; // at the origin, not the transform's
		EXPECT_EQ(process.particle_data[i].vel, Vector3()) << i;
	}
	process.process(&system, moved, 1.0f); // 0.1 after the wrap: particles 5 to 7 and 0 stop
	EXPECT_EQ(active_of(process), (std::vector<int>{ 1, 2 }));
	process.process(&system, moved, 0.5f); // and then the last two
	EXPECT_TRUE(active_of(process).empty());
}

TEST(ParticleSystemSW, AmountChangeRestartsTheCycle) {
	ParticleSystemSW system;
	ParticleSystemProcessSW process;
	process.process(&system, Transform(), 1.5f);
	ASSERT_FALSE(active_of(process).empty());
	system.amount = 4;
	process.process(&system, Transform(), 0.1f);
	EXPECT_EQ(process.particle_data.size(), 4);
	EXPECT_TRUE(active_of(process).empty());
	EXPECT_FLOAT_EQ(process.particle_system_time, 0.1f);
}

/* Starting: the box scales the first draw by z and the third by x; velocity
 * along +z for no spread, the base velocity untransformed, positions and
 * velocities through the transform unless the system is local. */
TEST(ParticleSystemSW, StartingAParticle) {
	struct Row {
		const char *name;
		bool local;
		Transform transform;
	};
	Transform turned(Matrix3(Vector3(0, 1, 0), Math_PI / 2), Vector3(5, 0, 0));
	const std::vector<Row> rows = {
		{ "world", false, turned },
		{ "local", true, turned },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		ParticleSystemSW system = still_system();
		system.local_coordinates = row.local;
		system.emission_half_extents = Vector3(0, 0, 0);
		system.emission_base_velocity = Vector3(0, 3, 0);
		ParticleSystemProcessSW process;
		process.process(&system, row.transform, 0.3f);
		const ParticleSystemProcessSW::ParticleData &p = process.particle_data[1];
		Vector3 origin = row.local ? Vector3() : row.transform.origin;
		Vector3 along = row.local ? Vector3(0, 0, 1) : row.transform.basis.xform(Vector3(0, 0, 1));
		EXPECT_NEAR(p.pos.distance_to(origin), 0, 1e-5);
		EXPECT_NEAR(p.vel.distance_to(along + Vector3(0, 3, 0)), 0, 1e-5);
		for (float r : p.random) {
			EXPECT_GE(r, -1);
			EXPECT_LE(r, 1);
		}
	}
}

TEST(ParticleSystemSW, EmissionPointsReplaceTheBox) {
	ParticleSystemSW system;
	system.emission_points.push_back(Vector3(7, 8, 9));
	ParticleSystemProcessSW process;
	process.process(&system, Transform(Matrix3(), Vector3(1, 0, 0)), 1.9f);
	for (int i = 1; i < 8; i++)
		EXPECT_EQ(process.particle_data[i].pos, Vector3(8, 8, 9)) << i;
}

/* A state of 0 steps as the fixed state that gives 719435623; a started
 * particle draws 15 values with the box (three for the position, two angles,
 * the speed, the angle, eight kept) and 13 with emission points (one index). */
TEST(ParticleSystemSW, RandomDraws) {
	struct Row {
		const char *name;
		uint32_t seed;
		bool points;
		uint32_t expected;
	};
	const std::vector<Row> rows = {
		{ "zero state, box", 0, false, park_miller(719435623, 14) },
		{ "zero state, points", 0, true, park_miller(719435623, 12) },
		{ "initial state, box", 1234567, false, park_miller(1234567, 15) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		ParticleSystemSW system;
		if (row.points)
			system.emission_points.push_back(Vector3());
		ParticleSystemProcessSW process;
		process.rand_seed = row.seed;
		process.process(&system, Transform(), 0.3f); // starts one particle
		EXPECT_EQ(process.rand_seed, row.expected);
	}
}

/* Moving: damping stops a particle instead of turning it round. */
TEST(ParticleSystemSW, Damping) {
	struct Row {
		const char *name;
		float damping;
		float speed; // after a step of 0.5
	};
	const std::vector<Row> rows = {
		{ "5 stops", 5, 0 },
		{ "1 slows", 1, 0.5f },
		{ "0 keeps", 0, 1 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		ParticleSystemSW system = still_system();
		system.particle_vars[VisualServer::PARTICLE_DAMPING] = row.damping;
		ParticleSystemProcessSW process;
		process.process(&system, Transform(), 0.3f); // particle 1 starts at speed 1 along +z
		Vector3 start = process.particle_data[1].pos;
		process.process(&system, Transform(), 0.5f);
		const ParticleSystemProcessSW::ParticleData &p = process.particle_data[1];
		EXPECT_NEAR(p.vel.distance_to(Vector3(0, 0, row.speed)), 0, 1e-6);
		EXPECT_NEAR(p.pos.distance_to(start + Vector3(0, 0, row.speed * 0.5f)), 0, 1e-6);
	}
}

TEST(ParticleSystemSW, GravityAndAttractors) {
	ParticleSystemSW system = still_system();
	system.particle_vars[VisualServer::PARTICLE_LINEAR_VELOCITY] = 0;
	system.particle_vars[VisualServer::PARTICLE_GRAVITY] = 2;
	system.emission_half_extents = Vector3();
	system.attractor_count = 1;
	system.attractors[0].pos = Vector3(0, 0, -1); // in the system's space
	system.attractors[0].force = 3;
	ParticleSystemProcessSW process;
	Transform moved(Matrix3(), Vector3(0, 0, 1));
	process.process(&system, moved, 0.3f);
	process.process(&system, moved, 0.5f);
	// gravity (0, -2, 0) and the attractor at the world origin pushing along +z by 3
	EXPECT_NEAR(process.particle_data[1].vel.distance_to(Vector3(0, -1, 1.5)), 0, 1e-6);
}

TEST(ParticleSystemSW, Refusals) {
	struct Row {
		const char *name;
		int amount;
		int attractors;
		float lifetime;
		const char *report;
	};
	const std::vector<Row> rows = {
		{ "amount 0", 0, 0, 2, "Condition ' p_system->amount<=0 ' is true." },
		{ "attractors 5", 8, 5, 2, "Condition ' p_system->attractor_count<0 || p_system->attractor_count>VisualServer::MAX_PARTICLE_ATTRACTORS ' is true." },
		{ "attractors -1", 8, -1, 2, "Condition ' p_system->attractor_count<0 || p_system->attractor_count>VisualServer::MAX_PARTICLE_ATTRACTORS ' is true." },
		{ "lifetime 0.000001", 8, 0, 0.000001f, "Condition ' lifetime<0.00001 ' is true." },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		ParticleSystemSW system;
		ParticleSystemProcessSW process;
		process.process(&system, Transform(), 0.3f);
		process.valid = true;
		system.amount = row.amount;
		system.attractor_count = row.attractors;
		system.particle_vars[VisualServer::PARTICLE_LIFETIME] = row.lifetime;
		ReportCapture reports;
		process.process(&system, Transform(), 0.3f);
		EXPECT_FALSE(process.valid);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ row.report });
		EXPECT_FLOAT_EQ(process.particle_system_time, 0.3f);
		EXPECT_EQ(process.particle_data.size(), 8);
	}
}

/* 1024 particles are simulated, at most 1023 drawn. */
TEST(ParticleSystemSW, LargestAmounts) {
	struct Row {
		int amount;
		int simulated;
		const char *report;
	};
	const std::vector<Row> rows = {
		{ 1023, 1023, nullptr },
		{ 1024, 1024, "Condition ' p_system->amount<=0 || p_system->amount>=ParticleSystemSW::MAX_PARTICLES ' is true." },
		{ 1500, 1024, "Condition ' p_process->particle_data.size() != p_system->amount ' is true." },
	};
	std::unique_ptr<ParticleSystemDrawInfoSW> draw(new ParticleSystemDrawInfoSW);
	for (const Row &row : rows) {
		SCOPED_TRACE(row.amount);
		ParticleSystemSW system;
		system.amount = row.amount;
		ParticleSystemProcessSW process;
		process.process(&system, Transform(), 0.5f);
		EXPECT_TRUE(process.valid);
		EXPECT_EQ(process.particle_data.size(), row.simulated);
		draw->draw_info_order[0] = nullptr;
		ReportCapture reports;
		draw->prepare(&system, &process, Transform(), Transform());
		if (row.report) {
			EXPECT_EQ(reports.texts(), std::vector<std::string>{ row.report });
			EXPECT_EQ(draw->draw_info_order[0], nullptr);
		} else {
			EXPECT_TRUE(reports.empty());
			EXPECT_NE(draw->draw_info_order[0], nullptr);
		}
	}
}

/* The draw list: sorted farthest first, sizes over the life, the quad facing
 * the camera position, colours through the phases. */
TEST(ParticleSystemSW, DrawList) {
	ParticleSystemSW system = still_system();
	system.amount = 4;
	system.emission_half_extents = Vector3(3, 3, 3);
	system.particle_vars[VisualServer::PARTICLE_LIFETIME] = 1;
	ParticleSystemProcessSW process;
	process.process(&system, Transform(), 0.95f); // particles 1 to 3 start
	process.process(&system, Transform(), 0.2f); // t = 0.15: particle 0 starts too
	std::unique_ptr<ParticleSystemDrawInfoSW> draw(new ParticleSystemDrawInfoSW);
	Transform camera(Matrix3(), Vector3(0, 0, 20));
	draw->prepare(&system, &process, Transform(), camera);
	for (int i = 0; i < 4; i++) {
		const ParticleSystemDrawInfoSW::ParticleDrawInfo *e = draw->draw_info_order[i];
		ASSERT_NE(e, nullptr);
		if (i > 0) {
			EXPECT_GE(draw->draw_info_order[i - 1]->d, e->d);
		}
		int index = (int)(e - draw->draw_info);
		EXPECT_EQ(e->data, &process.particle_data[index]);
		EXPECT_EQ(e->transform.origin, process.particle_data[index].pos);
		EXPECT_FLOAT_EQ(e->d, -e->transform.origin.z);
		// life: 0.15 for particle 0, 1.15 - i / 4 for the others
		float life = index == 0 ? 0.15f : 1.15f - index * 0.25f;
		float size = 1.0f + (0.8f - 1.0f) * life;
		EXPECT_NEAR(e->transform.basis.get_axis(2).length(), size, 1e-5);
		Vector3 to_camera = (camera.origin - e->transform.origin).normalized();
		EXPECT_NEAR(e->transform.basis.get_axis(2).normalized().distance_to(to_camera), 0, 1e-5);
		EXPECT_EQ(e->color, Color(1, 1, 1, 1)); // no phases
	}
}

TEST(ParticleSystemSW, ColorPhases) {
	struct Row {
		const char *name;
		int count;
		std::vector<std::pair<float, Color>> phases;
		Color young, old; // particle 0 at life 0.15, particle 1 at life 0.9
	};
	const Color red(1, 0, 0, 1), blue(0, 0, 1, 1), white(1, 1, 1, 1);
	const std::vector<Row> rows = {
		{ "one phase at the half", 1, { { 0.5f, red } }, white, red },
		{ "a blend", 2, { { 0, red }, { 1, blue } }, Color(0.85f, 0, 0.15f, 1), Color(0.1f, 0, 0.9f, 1) },
		{ "the count limits", 1, { { 0, red }, { 1, blue } }, red, red },
		{ "a position at -1 ends the list", 2, { { 0.5f, red }, { -1, blue } }, white, red },
		{ "the walk passes equal positions", 3, { { 0, red }, { 0.5f, Color(0, 1, 0, 1) }, { 0.5f, blue } }, Color(0.7f, 0.3f, 0, 1), blue },
		{ "no phases", 0, { { 0, red } }, white, white },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		ParticleSystemSW system;
		system.amount = 4;
		system.color_phase_count = row.count;
		for (size_t i = 0; i < row.phases.size(); i++) {
			system.color_phases[i].pos = row.phases[i].first;
			system.color_phases[i].color = row.phases[i].second;
		}
		ParticleSystemProcessSW process;
		process.process(&system, Transform(), 0.3f); // t = 0.15
		std::unique_ptr<ParticleSystemDrawInfoSW> draw(new ParticleSystemDrawInfoSW);
		draw->prepare(&system, &process, Transform(), Transform());
		for (int c = 0; c < 4; c++) {
			EXPECT_NEAR(draw->draw_info[0].color[c], row.young[c], 1e-6) << c;
			EXPECT_NEAR(draw->draw_info[1].color[c], row.old[c], 1e-6) << c;
		}
	}
}

/* A particle exactly at its restart fraction has life 1: the final size. */
TEST(ParticleSystemSW, LifeAtTheRestartFraction) {
	ParticleSystemSW system;
	ParticleSystemProcessSW process;
	process.process(&system, Transform(), 0.5f); // t = 0.25, particle 2's fraction
	std::unique_ptr<ParticleSystemDrawInfoSW> draw(new ParticleSystemDrawInfoSW);
	draw->prepare(&system, &process, Transform(), Transform(Matrix3(), Vector3(0, 0, 50)));
	EXPECT_NEAR(draw->draw_info[2].transform.basis.get_axis(2).length(), 0.8, 1e-6);
}

/* Stretched along the velocity, a particle at rest has no up vector: its
 * quad has zero area; one moving across the view is stretched. */
TEST(ParticleSystemSW, HeightFromVelocity) {
	struct Row {
		const char *name;
		float speed;
		float x_length, y_length;
	};
	const std::vector<Row> rows = {
		{ "at rest", 0, 0, 0 },
		{ "across the view", 1, 1, 2 }, // height 1 + speed 1 × scale 1
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		ParticleSystemSW system = still_system();
		system.particle_vars[VisualServer::PARTICLE_LINEAR_VELOCITY] = row.speed;
		system.particle_vars[VisualServer::PARTICLE_INITIAL_SIZE] = 1;
		system.particle_vars[VisualServer::PARTICLE_FINAL_SIZE] = 1;
		system.emission_half_extents = Vector3();
		system.height_from_velocity = true;
		ParticleSystemProcessSW process;
		process.process(&system, Transform(), 0.3f);
		std::unique_ptr<ParticleSystemDrawInfoSW> draw(new ParticleSystemDrawInfoSW);
		// The camera looks along -x, so +z velocity crosses the view.
		Transform camera(Matrix3(Vector3(0, 1, 0), Math_PI / 2), Vector3(20, 0, 0));
		draw->prepare(&system, &process, Transform(), camera);
		const Matrix3 &basis = draw->draw_info[1].transform.basis;
		EXPECT_NEAR(basis.get_axis(0).length(), row.x_length, 1e-5);
		EXPECT_NEAR(basis.get_axis(1).length(), row.y_length, 1e-5);
	}
}

/* The same calls on instances in the same state give the same particles. */
TEST(ParticleSystemSW, Deterministic) {
	ParticleSystemSW system;
	system.particle_randomness[VisualServer::PARTICLE_LINEAR_VELOCITY] = 1;
	system.particle_randomness[VisualServer::PARTICLE_GRAVITY] = 1;
	system.particle_vars[VisualServer::PARTICLE_SPREAD] = 1;
	ParticleSystemProcessSW a, b;
	const float steps[] = { 0.1f, 0.7f, 0.33f, 1.9f, 0.05f };
	for (float step : steps) {
		a.process(&system, Transform(), step);
		b.process(&system, Transform(), step);
	}
	ASSERT_EQ(a.particle_data.size(), b.particle_data.size());
	EXPECT_EQ(a.rand_seed, b.rand_seed);
	for (int i = 0; i < a.particle_data.size(); i++) {
		const ParticleSystemProcessSW::ParticleData &p = a.particle_data[i], &q = b.particle_data[i];
		EXPECT_EQ(p.pos, q.pos) << i;
		EXPECT_EQ(p.vel, q.vel) << i;
		EXPECT_EQ(p.rot, q.rot) << i;
		EXPECT_EQ(p.active, q.active) << i;
		for (int j = 0; j < ParticleSystemProcessSW::PARTICLE_RANDOM_NUMBERS; j++)
			EXPECT_EQ(p.random[j], q.random[j]) << i;
	}
}

/* Once the particle array has its size, a frame allocates nothing, with
 * emission points, attractors, phases and sorting in play. */
TEST(ParticleSystemSW, WarmFrameAllocatesNothing) {
	ParticleSystemSW system;
	system.amount = 1000;
	system.emission_points.push_back(Vector3(1, 2, 3));
	system.emission_points.push_back(Vector3(-1, 0, 2));
	system.attractor_count = 2;
	system.color_phase_count = 3;
	system.particle_vars[VisualServer::PARTICLE_INITIAL_ANGLE] = 0.5;
	std::unique_ptr<ParticleSystemDrawInfoSW> draw(new ParticleSystemDrawInfoSW);
	ParticleSystemProcessSW process;
	Transform camera(Matrix3(), Vector3(0, 0, 30));
	process.process(&system, Transform(), 0.016f);
	PoolProbe::Session probe;
	for (int frame = 0; frame < 200; frame++) {
		process.process(&system, Transform(), 0.016f);
		draw->prepare(&system, &process, Transform(), camera);
	}
	EXPECT_TRUE(probe->alloc_sizes.empty());
	EXPECT_TRUE(probe->realloc_sizes.empty());
	EXPECT_EQ(probe->frees, 0);
	EXPECT_FALSE(active_of(process).empty());
}
