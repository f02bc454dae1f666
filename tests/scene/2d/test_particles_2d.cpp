// The 2D particle node and its attractors: the particle random stream against
// a Python writing of its step, the limits and their reports, the emission
// schedule, one particle stepped under each parameter alone against values
// worked by hand, pre-processing, attractors pulling, switched off and moved
// by path, either side freed while attached, and the canvas commands of a
// drawn frame (colour, hue, size, frame region, order) over the recording
// server.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/math/math_funcs.h"
#include "scene/2d/particles_2d.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"

namespace {

std::string source_file(const char *p_name) {
	const char *env = getenv("TARVO_SOURCE_DIR");
	return std::string(env && *env ? env : ".") + "/tests/scene/2d/" + p_name;
}

uint32_t float_bits(float p_value) {
	uint32_t bits;
	memcpy(&bits, &p_value, sizeof(bits));
	return bits;
}

/* The stream values k = 1, 2, ... of a particle's stream. */
std::vector<float> stream_of(uint32_t p_seed, int p_index, int p_count) {
	uint32_t s = p_seed * uint32_t(p_index + 1);
	std::vector<float> out;
	for (int i = 0; i < p_count; i++)
		out.push_back(Particles2D::particle_rand(s));
	return out;
}

void expect_near(const Vector2 &p_got, const Vector2 &p_want, float p_tolerance, const std::string &p_what) {
	EXPECT_NEAR(p_got.x, p_want.x, p_tolerance) << p_what;
	EXPECT_NEAR(p_got.y, p_want.y, p_tolerance) << p_what;
}

class Particles2DTest : public CanvasFixture {
protected:
	uint32_t saved_seed = 0;

	void SetUp() override {
		CanvasFixture::SetUp();
		saved_seed = Math::default_seed.load();
	}
	void TearDown() override {
		Math::seed(saved_seed);
		CanvasFixture::TearDown();
	}

	/* One particle that emits at the first wrap of a 10 s cycle from (10, 0)
	 * in local space, with every motion parameter at rest. */
	static Particles2D *quiet_emitter() {
		Particles2D *p = memnew(Particles2D);
		p->set_amount(1);
		p->set_lifetime(10);
		const float rest[Particles2D::PARAM_MAX] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0 };
		for (int i = 0; i < Particles2D::PARAM_MAX; i++)
			p->set_param(Particles2D::Parameter(i), rest[i]);
		DVector<Vector2> points;
		points.push_back(Vector2(1, 0));
		p->set_emission_points(points);
		p->set_emission_half_extents(Vector2(10, 10));
		return p;
	}
	/* Two steps that wrap the cycle once: the one particle is emitted. */
	static void emit_one(Particles2D *p_p) {
		p_p->_process_particles(6);
		ASSERT_FALSE(p_p->get_particles()[0].active);
		p_p->_process_particles(6);
		ASSERT_TRUE(p_p->get_particles()[0].active);
	}
};

} // namespace

TEST(ParticleStream, MatchesItsPythonWriting) {
	// The default seed, the state 0 (which leaves through a fixed state) and
	// the largest state, whose products wrap.
	const struct {
		uint32_t state;
		int count;
	} rows[] = { { 123465789, 100000 }, { 0, 1000 }, { 4294967295u, 1000 } };
	std::vector<std::string> command = { "/usr/bin/python3", source_file("particle_stream_reference.py") };
	size_t total = 0;
	for (const auto &row : rows) {
		command.push_back(std::to_string(row.state));
		command.push_back(std::to_string(row.count));
		total += row.count;
	}
	std::vector<std::string> lines = run_peer_merged(command).lines();
	ASSERT_EQ(lines.size(), total) << (lines.empty() ? "" : lines[0]);
	size_t at = 0;
	for (const auto &row : rows) {
		uint32_t s = row.state;
		for (int i = 0; i < row.count; i++, at++) {
			const float v = Particles2D::particle_rand(s);
			char want[32];
			snprintf(want, sizeof(want), "%u %08x", s, float_bits(v));
			ASSERT_EQ(lines[at], want) << "state " << row.state << " value " << i;
			ASSERT_GE(v, -1.0f);
			ASSERT_LE(v, 1.0f);
		}
	}
	uint32_t zero = 0;
	EXPECT_EQ(Particles2D::particle_rand(zero), -0.78544784f);
	EXPECT_EQ(zero, 719435623u);
}

TEST_F(Particles2DTest, DefaultsLimitsAndTheirReports) {
	Particles2D *p = memnew(Particles2D);
	EXPECT_EQ(p->get_amount(), 32);
	EXPECT_TRUE(p->is_emitting());
	EXPECT_TRUE(p->is_processing());
	EXPECT_EQ(p->get_lifetime(), 2.0f);
	EXPECT_EQ(p->get_live_count(), -1);
	EXPECT_EQ(p->get_explosiveness(), 1.0f);
	EXPECT_TRUE(p->is_using_local_space());
	EXPECT_EQ(p->get_param(Particles2D::PARAM_SPREAD), 10.0f);
	EXPECT_EQ(p->get_param(Particles2D::PARAM_LINEAR_VELOCITY), 20.0f);
	EXPECT_EQ(p->get_param(Particles2D::PARAM_GRAVITY_STRENGTH), 9.8f);
	EXPECT_EQ(p->get_param(Particles2D::PARAM_ANIM_SPEED_SCALE), 1.0f);
	for (const Particles2D::Particle &q : std::vector<Particles2D::Particle>(p->get_particles().ptr(), p->get_particles().ptr() + 32)) {
		EXPECT_FALSE(q.active);
		EXPECT_EQ(q.seed, 123465789u);
	}

	const struct {
		std::function<void()> call;
		const char *text;
	} rows[] = {
		{ [p] { p->set_amount(1025); }, "Index p_amount out of size (1024+1)." },
		{ [p] { p->set_amount(-1); }, "Index p_amount out of size (1024+1)." },
		{ [p] { p->set_lifetime(3601); }, "Index p_lifetime out of size (3600+1)." },
		{ [p] { p->set_lifetime(-0.5); }, "Index p_lifetime out of size (3600+1)." },
		{ [p] { p->set_param(Particles2D::PARAM_MAX, 1); }, "Index p_param out of size (PARAM_MAX)." },
		{ [p] { EXPECT_EQ(p->get_randomness(Particles2D::Parameter(-1)), 0.0f); }, "Index p_param out of size (PARAM_MAX)." },
		{ [p] { p->set_h_frames(0); }, "Condition ' p_frames<1 ' is true." },
		{ [p] { p->set_v_frames(-3); }, "Condition ' p_frames<1 ' is true." },
		{ [p] { p->set_color_phase_color(4, Color()); }, "Index p_phase out of size (MAX_COLOR_PHASES)." },
		{ [p] { EXPECT_EQ(p->get_color_phase_color(-1), Color(0, 0, 0, 1)); }, "Index p_phase out of size (MAX_COLOR_PHASES)." },
		{ [p] { p->set_color_phase_pos(0, 1.5); }, "Condition ' p_pos<0.0 || p_pos>1.0 ' is true." },
		{ [p] { p->set_color_phases(2000000000); }, "Condition ' p_phases > MAX_PARTICLES ' is true." },
	};
	for (const auto &row : rows) {
		ReportCapture reports;
		row.call();
		ASSERT_EQ(reports.count(), 1u) << row.text;
		EXPECT_EQ(reports.last().error, row.text);
	}
	EXPECT_EQ(p->get_amount(), 32);
	EXPECT_EQ(p->get_lifetime(), 2.0f);
	EXPECT_EQ(p->get_h_frames(), 1);
	EXPECT_EQ(p->get_v_frames(), 1);
	EXPECT_TRUE(p->get_color_ramp().is_null()); // a count from a file sizes nothing unchecked
	p->set_lifetime(3600.5);
	EXPECT_EQ(p->get_lifetime(), 3600.5f);
	p->set_amount(0);
	EXPECT_EQ(p->get_amount(), 0);
	p->_process_particles(1); // an empty pool: nothing, and still processing
	EXPECT_EQ(p->get_live_count(), -1);
	EXPECT_TRUE(p->is_processing());
	memdelete(p);
}

TEST_F(Particles2DTest, EmissionScheduleAndExplosiveness) {
	// 32 slots over 2 s: particle i (i >= 1) in the step that passes i/16 s,
	// particle 0 only at the first wrap.
	Particles2D *p = memnew(Particles2D);
	for (int k = 1; k <= 28; k++) {
		p->_process_particles(0.07f);
		const float now = p->get_cycle_time();
		for (int i = 1; i < 32; i++) {
			const float slot = (float(i) * 2.0f) * (1.0f / 32);
			EXPECT_EQ(p->get_particles()[i].active, slot < now) << "step " << k << " particle " << i;
		}
		EXPECT_FALSE(p->get_particles()[0].active);
	}
	p->_process_particles(0.07f); // wraps
	EXPECT_TRUE(p->get_particles()[0].active);
	// Both bounds are strict: a slot on a step boundary waits a whole cycle.
	Particles2D *edge = memnew(Particles2D);
	for (int k = 0; k < 10; k++)
		edge->_process_particles(0.125f);
	EXPECT_FALSE(edge->get_particles()[2].active); // slot 0.125
	EXPECT_TRUE(edge->get_particles()[3].active);

	// Explosiveness 0: nothing before the wrap, all of them at it.
	Particles2D *burst = memnew(Particles2D);
	burst->set_explosiveness(0);
	burst->_process_particles(1.9f);
	EXPECT_EQ(burst->get_live_count(), 0);
	burst->_process_particles(0.2f);
	EXPECT_EQ(burst->get_live_count(), 32);
	for (int i = 0; i < 32; i++)
		EXPECT_TRUE(burst->get_particles()[i].active);

	// Half explosiveness packs the slots into the first half of the cycle.
	Particles2D *half = memnew(Particles2D);
	half->set_explosiveness(0.5f);
	half->_process_particles(1.0f + 1.0f / 64);
	EXPECT_EQ(half->get_live_count(), 31); // every slot but 0 lies before 1 s

	// A step longer than the cycle is taken modulo the cycle: 5.1 s from 0
	// covers the slots up to 1.1 s, each once.
	Particles2D *jump = memnew(Particles2D);
	jump->_process_particles(5.1f);
	EXPECT_NEAR(jump->get_cycle_time(), 1.1f, 1e-5);
	EXPECT_EQ(jump->get_live_count(), 17);

	// Time scale 0: nothing is emitted or moved, processing goes on.
	Particles2D *frozen = memnew(Particles2D);
	frozen->set_time_scale(0);
	for (int k = 0; k < 5; k++)
		frozen->_process_particles(0.5f);
	EXPECT_EQ(frozen->get_live_count(), 0);
	EXPECT_EQ(frozen->get_cycle_time(), 0.0f);
	EXPECT_TRUE(frozen->is_processing());

	for (Particles2D *n : { p, edge, burst, half, jump, frozen })
		memdelete(n);
}

TEST_F(Particles2DTest, StoppingRestartingTimeoutAndReset) {
	Particles2D *p = memnew(Particles2D);
	p->set_explosiveness(0);
	p->_process_particles(1.9f);
	p->_process_particles(0.2f); // all emitted at the wrap
	EXPECT_EQ(p->get_live_count(), 32);
	p->set_emitting(false);
	EXPECT_TRUE(p->is_processing());
	p->_process_particles(0.5f); // live on until their slot
	EXPECT_EQ(p->get_live_count(), 32);
	p->_process_particles(1.5f); // the next wrap: deactivated, not emitted
	EXPECT_EQ(p->get_live_count(), 0);
	EXPECT_EQ(p->get_live_count(), 0);
	EXPECT_FALSE(p->is_processing());
	p->set_emitting(true); // live count 0: the cycle starts again
	EXPECT_EQ(p->get_cycle_time(), 0.0f);
	EXPECT_TRUE(p->is_processing());
	p->_process_particles(0.75f);
	EXPECT_EQ(p->get_cycle_time(), 0.75f);
	p->reset();
	EXPECT_EQ(p->get_cycle_time(), 0.0f);
	EXPECT_EQ(p->get_live_count(), 0);
	EXPECT_TRUE(p->is_emitting());

	// Emit timeout 1 at time scale 2: steps of 0.125 s stop emitting in the
	// fifth, the first past half a second.
	Particles2D *t = memnew(Particles2D);
	t->set_emit_timeout(1);
	t->set_time_scale(2);
	for (int k = 1; k <= 5; k++) {
		t->_process_particles(0.125f);
		EXPECT_EQ(t->is_emitting(), k < 5) << "step " << k;
	}
	int steps = 0;
	while (t->is_processing() && steps < 100) {
		t->_process_particles(0.125f);
		steps++;
	}
	EXPECT_FALSE(t->is_processing());
	EXPECT_LE(steps, 8); // a cycle of 2 s at double speed
	memdelete(t);
	memdelete(p);
}

TEST_F(Particles2DTest, OneParticleUnderEachParameterAlone) {
	// The particle starts at (10, 0) and is then stepped once by 0.5 s.
	Math::seed(4242);
	Math::rand(); // the emission point's draw
	const uint32_t seed = Math::rand() % 12345678;
	const std::vector<float> r = stream_of(seed, 0, 8);
	const float half_pi = Math_PI / 2;

	struct Row {
		const char *what;
		std::function<void(Particles2D *)> set;
		Vector2 pos, velocity;
		float rot, frame;
	} rows[] = {
		{ "nothing", [](Particles2D *) {}, Vector2(10, 0), Vector2(), 0, 0 },
		{ "speed along +y", [](Particles2D *p) { p->set_param(Particles2D::PARAM_LINEAR_VELOCITY, 10); }, Vector2(10, 5), Vector2(0, 10), 0, 0 },
		{ "direction 90 points along +x", [](Particles2D *p) { p->set_param(Particles2D::PARAM_DIRECTION, 90); p->set_param(Particles2D::PARAM_LINEAR_VELOCITY, 10); }, Vector2(15, 0), Vector2(10, 0), 0, 0 },
		{ "spread turns by r1", [](Particles2D *p) { p->set_param(Particles2D::PARAM_SPREAD, 30); p->set_param(Particles2D::PARAM_LINEAR_VELOCITY, 10); }, Vector2(10 + 5 * std::sin(r[0] * 30 * Math_PI / 180), 5 * std::cos(r[0] * 30 * Math_PI / 180)), Vector2(10 * std::sin(r[0] * 30 * Math_PI / 180), 10 * std::cos(r[0] * 30 * Math_PI / 180)), 0, 0 },
		{ "speed randomness with r2", [](Particles2D *p) { p->set_param(Particles2D::PARAM_LINEAR_VELOCITY, 10); p->set_randomness(Particles2D::PARAM_LINEAR_VELOCITY, 0.5); }, Vector2(10, 0.5f * (10 + 5 * r[1])), Vector2(0, 10 + 5 * r[1]), 0, 0 },
		{ "initial velocity", [](Particles2D *p) { p->set_initial_velocity(Vector2(3, 4)); }, Vector2(11.5, 2), Vector2(3, 4), 0, 0 },
		{ "gravity down +y", [](Particles2D *p) { p->set_param(Particles2D::PARAM_GRAVITY_STRENGTH, 4); }, Vector2(10, 1), Vector2(0, 2), 0, 0 },
		{ "gravity along +x", [](Particles2D *p) { p->set_param(Particles2D::PARAM_GRAVITY_STRENGTH, 4); p->set_param(Particles2D::PARAM_GRAVITY_DIRECTION, 90); }, Vector2(11, 0), Vector2(2, 0), 0, 0 },
		{ "gravity direction randomness with r1", [](Particles2D *p) { p->set_param(Particles2D::PARAM_GRAVITY_STRENGTH, 4); p->set_randomness(Particles2D::PARAM_GRAVITY_DIRECTION, 0.5); }, Vector2(10 + std::sin(90 * r[0] * Math_PI / 180), std::cos(90 * r[0] * Math_PI / 180)), Vector2(2 * std::sin(90 * r[0] * Math_PI / 180), 2 * std::cos(90 * r[0] * Math_PI / 180)), 0, 0 },
		{ "radial, away from the offset", [](Particles2D *p) { p->set_param(Particles2D::PARAM_RADIAL_ACCEL, 2); }, Vector2(10.5, 0), Vector2(1, 0), 0, 0 },
		{ "tangential, a right angle clockwise", [](Particles2D *p) { p->set_param(Particles2D::PARAM_TANGENTIAL_ACCEL, 2); }, Vector2(10, -0.5), Vector2(0, -1), 0, 0 },
		{ "orbit a quarter turn, +x to -y", [](Particles2D *p) { p->set_param(Particles2D::PARAM_ORBIT_VELOCITY, Math_PI); }, Vector2(0, -10), Vector2(), 0, 0 },
		{ "damping takes 2 off 10", [](Particles2D *p) { p->set_param(Particles2D::PARAM_DIRECTION, 90); p->set_param(Particles2D::PARAM_LINEAR_VELOCITY, 10); p->set_param(Particles2D::PARAM_DAMPING, 4); }, Vector2(14, 0), Vector2(8, 0), 0, 0 },
		{ "damping stops at 0", [](Particles2D *p) { p->set_param(Particles2D::PARAM_LINEAR_VELOCITY, 1); p->set_param(Particles2D::PARAM_DAMPING, 4); }, Vector2(10, 0), Vector2(), 0, 0 },
		{ "initial angle", [](Particles2D *p) { p->set_param(Particles2D::PARAM_INITIAL_ANGLE, 90); }, Vector2(10, 0), Vector2(), half_pi, 0 },
		{ "spin", [](Particles2D *p) { p->set_param(Particles2D::PARAM_SPIN_VELOCITY, 2); }, Vector2(10, 0), Vector2(), 1, 0 },
		{ "spin randomness with r6", [](Particles2D *p) { p->set_param(Particles2D::PARAM_SPIN_VELOCITY, 2); p->set_randomness(Particles2D::PARAM_SPIN_VELOCITY, 0.5); }, Vector2(10, 0), Vector2(), 0.5f * (2 + (2 * 0.5f * r[5] - 2) * 0.5f), 0 },
		{ "a tiny damping moves spin to r7", [](Particles2D *p) { p->set_param(Particles2D::PARAM_SPIN_VELOCITY, 2); p->set_randomness(Particles2D::PARAM_SPIN_VELOCITY, 0.5); p->set_param(Particles2D::PARAM_DAMPING, 1e-6); }, Vector2(10, 0), Vector2(), 0.5f * (2 + (2 * 0.5f * r[6] - 2) * 0.5f), 0 },
		{ "animation speed per lifetime", [](Particles2D *p) { p->set_param(Particles2D::PARAM_ANIM_SPEED_SCALE, 1); }, Vector2(10, 0), Vector2(), 0, 0.05f },
		{ "animation start", [](Particles2D *p) { p->set_param(Particles2D::PARAM_ANIM_INITIAL_POS, 0.25); }, Vector2(10, 0), Vector2(), 0, 0.25f },
		{ "animation start randomness with r4", [](Particles2D *p) { p->set_param(Particles2D::PARAM_ANIM_INITIAL_POS, 0.5); p->set_randomness(Particles2D::PARAM_ANIM_INITIAL_POS, 0.25); }, Vector2(10, 0), Vector2(), 0, std::fmod(0.5f + 0.25f * r[3], 1.0f) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Particles2D *p = quiet_emitter();
		row.set(p);
		Math::seed(4242);
		emit_one(p);
		EXPECT_EQ(p->get_particles()[0].seed, seed);
		p->_process_particles(0.5);
		const Particles2D::Particle &q = p->get_particles()[0];
		EXPECT_TRUE(q.active);
		expect_near(q.pos, row.pos, 1e-4, "pos");
		expect_near(q.velocity, row.velocity, 1e-4, "velocity");
		EXPECT_NEAR(q.rot, row.rot, 1e-5);
		EXPECT_NEAR(q.frame, row.frame, 1e-6);
		EXPECT_EQ(p->get_live_count(), 1);
		memdelete(p);
	}
}

TEST_F(Particles2DTest, GlobalSpaceAndBoxEmission) {
	// Global space: the emission point and direction go through the node's
	// transform; a rotated node turns the velocity.
	Particles2D *p = quiet_emitter();
	p->set_use_local_space(false);
	p->set_param(Particles2D::PARAM_LINEAR_VELOCITY, 10);
	p->set_pos(Vector2(100, 50));
	p->set_rot(Math_PI / 2); // +x turns to -y
	root()->add_child(p);
	Math::seed(1);
	emit_one(p);
	const Particles2D::Particle &q = p->get_particles()[0];
	expect_near(q.pos, Vector2(100, 40), 1e-4, "pos");
	expect_near(q.velocity, Vector2(10, 0), 1e-4, "velocity"); // +y turned to +x
	memdelete(p);

	// A box: y is drawn before x from the shared generator.
	Particles2D *box = quiet_emitter();
	box->set_emission_points(DVector<Vector2>());
	box->set_emission_half_extents(Vector2(4, 8));
	box->set_emissor_offset(Vector2(1, 1));
	Math::seed(77);
	box->_process_particles(6);
	const float y = Math::random(-8, 8);
	const float x = Math::random(-4, 4);
	Math::seed(77);
	box->_process_particles(6);
	expect_near(box->get_particles()[0].pos, Vector2(1 + x, 1 + y), 1e-6, "box");
	memdelete(box);
}

TEST_F(Particles2DTest, PreProcessRunsTenthSecondStepsOnEntry) {
	Math::seed(9);
	Particles2D *stepped = memnew(Particles2D);
	for (int k = 0; k < 10; k++)
		stepped->pre_process(0.1f);
	Math::seed(9);
	Particles2D *p = memnew(Particles2D);
	p->set_pre_process_time(1);
	root()->add_child(p);
	EXPECT_EQ(p->get_cycle_time(), stepped->get_cycle_time());
	EXPECT_NEAR(p->get_cycle_time(), 1.0f, 1e-5);
	EXPECT_EQ(p->get_live_count(), stepped->get_live_count());
	EXPECT_GE(p->get_live_count(), 15);
	for (int i = 0; i < 32; i++) {
		EXPECT_EQ(p->get_particles()[i].active, stepped->get_particles()[i].active);
		EXPECT_EQ(p->get_particles()[i].pos, stepped->get_particles()[i].pos);
	}
	// A time the float cannot count down returns after one step.
	Particles2D *endless = memnew(Particles2D);
	endless->set_pre_process_time(INFINITY);
	root()->add_child(endless);
	EXPECT_NEAR(endless->get_cycle_time(), 0.1f, 1e-6);
	memdelete(endless);
	memdelete(p);
	memdelete(stepped);
}

TEST_F(Particles2DTest, AttractorsPullSwitchOffAndFollowTheirPath) {
	Particles2D *p = quiet_emitter();
	p->set_name("P");
	root()->add_child(p);
	ParticleAttractor2D *a = memnew(ParticleAttractor2D);
	p->add_child(a); // the default path ".." reaches the parent
	EXPECT_EQ(a->get_attached_particles(), p);
	EXPECT_EQ(p->get_attractor_count(), 1);
	Math::seed(3);
	emit_one(p);

	// Distance 10, gravity 100: a force of 1000 toward the attractor.
	p->_process_particles(0.01f);
	expect_near(p->get_particles()[0].velocity, Vector2(-10, 0), 1e-3, "pulled");
	expect_near(p->get_particles()[0].pos, Vector2(9.9, 0), 1e-4, "pulled");

	// Two steps of 0.01 s from (10, 0) at rest under one attractor at the
	// origin: the second starts at (9.9, 0) moving at (-10, 0) when pulled.
	const struct {
		const char *what;
		bool enabled;
		float radius, disable_radius;
		Vector2 velocity;
		bool active;
	} rows[] = {
		{ "pulled twice", true, 50, 0, Vector2(-19.9f, 0), true },
		{ "disabled", false, 50, 0, Vector2(), true },
		{ "out of reach", true, 5, 0, Vector2(), true },
		{ "radius 0", true, 0, 0, Vector2(), true },
		{ "killed within the disable radius", true, 50, 20, Vector2(-10, 0), false },
		{ "disable radius beyond the radius", true, 5, 20, Vector2(), true },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		Particles2D *q = quiet_emitter();
		q->set_name("Q");
		root()->add_child(q);
		ParticleAttractor2D *b = memnew(ParticleAttractor2D);
		b->set_enabled(row.enabled);
		b->set_radius(row.radius);
		b->set_disable_radius(row.disable_radius);
		q->add_child(b);
		Math::seed(3);
		emit_one(q);
		q->_process_particles(0.01f);
		EXPECT_EQ(q->get_live_count(), 1); // counted also in the step that deactivates
		q->_process_particles(0.01f);
		expect_near(q->get_particles()[0].velocity, row.velocity, 1e-3, "velocity");
		EXPECT_EQ(q->get_particles()[0].active, row.active);
		EXPECT_EQ(q->get_live_count(), row.active ? 1 : 0);
		memdelete(q);
	}

	// Absorption bends a moving particle's direction toward the attractor.
	Particles2D *s = quiet_emitter();
	s->set_name("S");
	s->set_param(Particles2D::PARAM_LINEAR_VELOCITY, 10); // along +y
	root()->add_child(s);
	ParticleAttractor2D *bend = memnew(ParticleAttractor2D);
	bend->set_gravity(0);
	bend->set_absorption(100); // t = 1 in a step of 0.01 s: fully turned
	s->add_child(bend);
	Math::seed(3);
	emit_one(s);
	s->_process_particles(0.01f);
	expect_near(s->get_particles()[0].velocity, Vector2(-10, 0), 1e-4, "absorbed");

	// Re-targeted by path: out of one set, into the other.
	bend->set_particles_path(NodePath("../../P"));
	EXPECT_EQ(bend->get_attached_particles(), p);
	EXPECT_EQ(s->get_attractor_count(), 0);
	EXPECT_EQ(p->get_attractor_count(), 2);
	bend->set_particles_path(NodePath("../../P")); // the same owner: no second connection
	{
		ReportCapture reports;
		bend->set_particles_path(NodePath("../.."));
		EXPECT_TRUE(reports.empty()); // the root is not a Particles2D: detached silently
	}
	EXPECT_EQ(bend->get_attached_particles(), nullptr);
	EXPECT_EQ(p->get_attractor_count(), 1);

	// The owner leaving the tree detaches a sibling attractor for good.
	ParticleAttractor2D *sibling = memnew(ParticleAttractor2D);
	sibling->set_particles_path(NodePath("../P"));
	root()->add_child(sibling);
	EXPECT_EQ(sibling->get_attached_particles(), p);
	root()->remove_child(p);
	EXPECT_EQ(sibling->get_attached_particles(), nullptr);
	EXPECT_EQ(a->get_attached_particles(), nullptr); // the child left with it
	EXPECT_EQ(p->get_attractor_count(), 0);
	root()->add_child(p);
	EXPECT_EQ(sibling->get_attached_particles(), nullptr);
	EXPECT_EQ(a->get_attached_particles(), p); // the child entered again
	sibling->set_particles_path(NodePath("../P"));
	EXPECT_EQ(sibling->get_attached_particles(), p);
	EXPECT_EQ(p->get_attractor_count(), 2);

	memdelete(sibling);
	memdelete(s);
	memdelete(p);
}

TEST_F(Particles2DTest, EitherSideFreedWhileAttached) {
	Particles2D *p = memnew(Particles2D);
	p->set_name("P");
	p->set_explosiveness(0);
	root()->add_child(p);
	std::vector<ParticleAttractor2D *> attractors;
	for (int i = 0; i < 3; i++) {
		ParticleAttractor2D *a = memnew(ParticleAttractor2D);
		a->set_particles_path(NodePath("../P"));
		a->set_pos(Vector2(5 * i, 5));
		root()->add_child(a);
		attractors.push_back(a);
	}
	EXPECT_EQ(p->get_attractor_count(), 3);
	p->_process_particles(1.9f);
	p->_process_particles(0.2f); // emitted, and the cache filled with three
	p->_process_particles(0.1f);
	memdelete(attractors[1]); // freed between steps: out of the set at once
	EXPECT_EQ(p->get_attractor_count(), 2);
	p->_process_particles(0.1f);
	EXPECT_EQ(p->get_live_count(), 32);
	memdelete(attractors[0]);
	memdelete(attractors[2]);
	EXPECT_EQ(p->get_attractor_count(), 0);
	p->_process_particles(0.1f); // the stale cache is not consulted

	// The particle node freed first: its attractors let go of it.
	std::vector<ParticleAttractor2D *> left;
	for (int i = 0; i < 2; i++) {
		ParticleAttractor2D *a = memnew(ParticleAttractor2D);
		a->set_particles_path(NodePath("../P"));
		root()->add_child(a);
		left.push_back(a);
	}
	ParticleAttractor2D *child = memnew(ParticleAttractor2D);
	p->add_child(child);
	EXPECT_EQ(p->get_attractor_count(), 3);
	memdelete(p); // takes the child with it
	for (ParticleAttractor2D *a : left) {
		EXPECT_EQ(a->get_attached_particles(), nullptr);
		a->set_particles_path(NodePath("../P")); // nothing there now
		EXPECT_EQ(a->get_attached_particles(), nullptr);
		memdelete(a);
	}

	// A node freed outside any tree with attractors that never attached.
	Particles2D *loose = memnew(Particles2D);
	ParticleAttractor2D *loose_a = memnew(ParticleAttractor2D);
	loose->add_child(loose_a);
	EXPECT_EQ(loose->get_attractor_count(), 0);
	memdelete(loose);
}

TEST_F(Particles2DTest, ADrawnFrameOverTheRecordingServer) {
	// Four particles over 2 s, all emitted; cycle time 1.2, so the order is
	// 2, 3, 0, 1 and particle 3 is 0.85 through its life.
	Particles2D *p = memnew(Particles2D);
	p->set_amount(4);
	p->set_param(Particles2D::PARAM_SPREAD, 0);
	p->set_param(Particles2D::PARAM_LINEAR_VELOCITY, 0);
	p->set_param(Particles2D::PARAM_GRAVITY_STRENGTH, 0);
	p->set_param(Particles2D::PARAM_ANIM_SPEED_SCALE, 0);
	root()->add_child(p);
	for (float d : { 0.6f, 0.6f, 0.6f, 0.6f, 0.8f })
		p->_process_particles(d);
	ASSERT_NEAR(p->get_cycle_time(), 1.2f, 1e-5);
	ASSERT_EQ(p->get_live_count(), 4);

	auto draw = [&]() {
		s->clear_calls();
		p->update();
		MessageQueue::get_singleton()->flush();
		std::vector<std::pair<std::string, std::vector<Variant>>> out;
		for (const RecordedCall &c : s->visual.rec.calls) {
			if (c.name.rfind("canvas_item_add", 0) == 0 && c.args.size() && RID(c.args[0]) == p->get_canvas_item())
				out.push_back({ c.name, c.args });
		}
		return out;
	};

	// No texture: a 1x1 rectangle centred on each particle, in the default colour.
	p->set_color(Color(0.25, 0.5, 0.75, 1));
	std::vector<std::pair<std::string, std::vector<Variant>>> calls = draw();
	ASSERT_EQ(calls.size(), 8u);
	for (int k = 0; k < 4; k++) {
		EXPECT_EQ(calls[2 * k].first, "canvas_item_add_set_transform");
		EXPECT_EQ(calls[2 * k + 1].first, "canvas_item_add_rect");
		EXPECT_EQ(Matrix32(calls[2 * k].second[1]).elements[2], Vector2(-0.5, -0.5)); // every one at the offset
		EXPECT_EQ(Rect2(calls[2 * k + 1].second[1]), Rect2(0, 0, 1, 1));
		EXPECT_EQ(Color(calls[2 * k + 1].second[2]), Color(0.25, 0.5, 0.75, 1));
	}

	// A ramp from black to white shows the life fractions and the order:
	// 2 at 0.1, 3 at 0.85, 0 at 0.6, 1 at 0.35.
	Ref<ColorRamp> ramp = memnew(ColorRamp);
	p->set_color_ramp(ramp);
	calls = draw();
	ASSERT_EQ(calls.size(), 8u);
	const float fractions[] = { 0.1f, 0.85f, 0.6f, 0.35f };
	for (int k = 0; k < 4; k++)
		EXPECT_NEAR(Color(calls[2 * k + 1].second[2]).r, fractions[k], 1e-5) << k;

	// Sizes: 2 at birth, 4 at the end; particle 3 is 2 * 0.15 + 4 * 0.85.
	p->set_param(Particles2D::PARAM_INITIAL_SIZE, 2);
	p->set_param(Particles2D::PARAM_FINAL_SIZE, 4);
	calls = draw();
	const Matrix32 m3 = calls[2].second[1];
	const float size3 = 2 * 0.15f + 4 * 0.85f;
	EXPECT_NEAR(m3.elements[0].x, size3, 1e-5);
	EXPECT_NEAR(m3.elements[1].y, size3, 1e-5);
	EXPECT_NEAR(m3.elements[2].x, -size3 / 2, 1e-5);
	p->set_param(Particles2D::PARAM_INITIAL_SIZE, 1);
	p->set_param(Particles2D::PARAM_FINAL_SIZE, 1);

	// Hue: 0.5 turns pure red into pure cyan and keeps alpha; 0 leaves colours alone.
	p->set_color_ramp(Ref<ColorRamp>());
	p->set_color(Color(1, 0, 0, 0.5));
	p->set_param(Particles2D::PARAM_HUE_VARIATION, 0.5);
	calls = draw();
	const Color cyan = calls[1].second[2];
	EXPECT_NEAR(cyan.r, 0, 1e-6);
	EXPECT_NEAR(cyan.g, 1, 1e-6);
	EXPECT_NEAR(cyan.b, 1, 1e-6);
	EXPECT_EQ(cyan.a, 0.5f);
	p->set_param(Particles2D::PARAM_HUE_VARIATION, 0);
	p->set_color(Color(0.3, 0.2, 0.1, 0.4));
	calls = draw();
	EXPECT_EQ(Color(calls[1].second[2]), Color(0.3, 0.2, 0.1, 0.4)); // no round trip through HSV

	// A 64x32 texture in 4x2 frames: 16x16 frames; phase 0.6 shows frame 4.
	Ref<ImageTexture> tex = memnew(ImageTexture);
	tex->create(64, 32, Image::FORMAT_RGBA);
	p->set_texture(tex);
	p->set_h_frames(4);
	p->set_v_frames(2);
	p->set_param(Particles2D::PARAM_ANIM_INITIAL_POS, 0.6);
	p->reset();
	p->set_explosiveness(0);
	p->_process_particles(1.9f);
	p->_process_particles(0.2f); // all four again at the wrap, at phase 0.6
	calls = draw();
	ASSERT_EQ(calls.size(), 8u);
	for (int k = 0; k < 4; k++) {
		EXPECT_EQ(calls[2 * k + 1].first, "canvas_item_add_texture_rect_region");
		EXPECT_EQ(RID(calls[2 * k + 1].second[2]), tex->get_rid());
		EXPECT_EQ(Rect2(calls[2 * k + 1].second[1]), Rect2(0, 0, 16, 16));
		EXPECT_EQ(Rect2(calls[2 * k + 1].second[3]), Rect2(0, 16, 16, 16));
		EXPECT_EQ(Matrix32(calls[2 * k].second[1]).elements[2], Vector2(-8, -8));
	}

	// Flipping is stored and reported, and changes nothing drawn.
	p->set_flip_h(true);
	p->set_flip_v(true);
	std::vector<std::pair<std::string, std::vector<Variant>>> flipped = draw();
	ASSERT_EQ(flipped.size(), calls.size());
	for (size_t k = 0; k < calls.size(); k++)
		EXPECT_TRUE(flipped[k].second == calls[k].second) << k;
	EXPECT_TRUE(p->is_flipped_h());

	// Inactive particles issue nothing.
	p->reset();
	EXPECT_TRUE(draw().empty());
	memdelete(p);
}

TEST_F(Particles2DTest, ColorPhasesAreTheRampsPoints) {
	Particles2D *p = memnew(Particles2D);
	p->set_color_phases(1); // no ramp, one phase: nothing
	EXPECT_TRUE(p->get_color_ramp().is_null());
	EXPECT_EQ(p->get_color_phases(), 0);
	p->set_color_phase_color(0, Color(1, 0, 0, 1)); // without a ramp: the default colour
	EXPECT_EQ(p->get_color(), Color(1, 0, 0, 1));
	EXPECT_EQ(p->get_color_phase_color(0), Color(0, 0, 0, 1));
	EXPECT_EQ(p->get_color_phase_pos(0), 0.0f);

	p->set_color_phases(3); // makes a ramp of two points, grown to three
	ASSERT_TRUE(p->get_color_ramp().is_valid());
	EXPECT_EQ(p->get_color_phases(), 3);
	EXPECT_EQ(p->get_color_phase_pos(2), 0.0f); // the new point's offset is defined
	EXPECT_EQ(p->get_color_phase_color(1), Color(1, 1, 1, 1));
	// The ramp sorts before its next lookup: black at 0 (twice), white at 1.
	EXPECT_NEAR(p->get_color_ramp()->get_color_at_offset(0.5).r, 0.5, 1e-6);

	Ref<ColorRamp> two = memnew(ColorRamp);
	p->set_color_ramp(two);
	{
		ReportCapture reports;
		p->set_color_phase_pos(2, 0.5); // beyond the ramp's points: silently nothing
		p->set_color_phase_color(3, Color(1, 0, 0, 1));
		EXPECT_TRUE(reports.empty());
	}
	EXPECT_EQ(two->get_points_count(), 2);
	p->set_color_phase_pos(1, 0.75);
	p->set_color_phase_color(0, Color(0, 1, 0, 1));
	EXPECT_EQ(two->get_offset(1), 0.75f);
	EXPECT_EQ(two->get_color(0), Color(0, 1, 0, 1));
	EXPECT_EQ((float)(double)p->get("phase_1/pos"), 0.75f);
	EXPECT_EQ(Color(p->get("phase_0/color")), Color(0, 1, 0, 1));
	p->set("color_phases/count", 4);
	EXPECT_EQ(two->get_points_count(), 4);
	EXPECT_EQ(two->get_offset(3), 0.0f);
	memdelete(p);
}

TEST_F(Particles2DTest, ScriptInterface) {
	Particles2D *p = memnew(Particles2D);
	EXPECT_TRUE(p->is_type("Node2D"));
	List<PropertyInfo> list;
	p->get_property_list(&list);
	std::vector<PropertyInfo> own;
	bool in_own = false;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().usage == PROPERTY_USAGE_CATEGORY)
			in_own = String(E->get().name) == "Particles2D";
		else if (in_own && !String(E->get().name).begins_with("script/"))
			own.push_back(E->get());
	}
	ASSERT_EQ(own.size(), 15u + 32u + 1u + 8u + 3u);
	const int nz = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO;
	const int no = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONONE;
	const struct {
		int at;
		const char *name;
		Variant::Type type;
		PropertyHint hint;
		const char *hint_string;
		int usage;
	} rows[] = {
		{ 0, "config/amount", Variant::INT, PROPERTY_HINT_EXP_RANGE, "1,1024", PROPERTY_USAGE_DEFAULT },
		{ 2, "config/time_scale", Variant::REAL, PROPERTY_HINT_EXP_RANGE, "0.01,128,0.01", no },
		{ 12, "config/texture", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "Texture", nz },
		{ 14, "config/v_frames", Variant::INT, PROPERTY_HINT_RANGE, "1,512,1", no },
		{ 15, "params/direction", Variant::REAL, PROPERTY_HINT_RANGE, "0,360,0.01", PROPERTY_USAGE_DEFAULT },
		{ 24, "params/damping", Variant::REAL, PROPERTY_HINT_RANGE, "0,1024,0.001", PROPERTY_USAGE_DEFAULT },
		{ 46, "randomness/anim_initial_pos", Variant::REAL, PROPERTY_HINT_RANGE, "-1,1,0.01", nz },
		{ 47, "color_phases/count", Variant::INT, PROPERTY_HINT_RANGE, "0,4,1", PROPERTY_USAGE_STORE_IF_NONZERO },
		{ 48, "phase_0/pos", Variant::REAL, PROPERTY_HINT_RANGE, "0,1,0.01", 0 },
		{ 55, "phase_3/color", Variant::COLOR, PROPERTY_HINT_NONE, "", 0 },
		{ 56, "color/color", Variant::COLOR, PROPERTY_HINT_NONE, "", no },
		{ 57, "color/color_ramp", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "ColorRamp", nz },
		{ 58, "emission_points", Variant::VECTOR2_ARRAY, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_STORE_IF_NONZERO },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		EXPECT_EQ(String(own[row.at].name), row.name);
		EXPECT_EQ(own[row.at].type, row.type);
		EXPECT_EQ(own[row.at].hint, row.hint);
		EXPECT_EQ(own[row.at].hint_string, row.hint_string);
		EXPECT_EQ(own[row.at].usage, row.usage);
	}
	p->set("params/gravity_strength", 3.5);
	EXPECT_EQ(p->get_param(Particles2D::PARAM_GRAVITY_STRENGTH), 3.5f);
	p->set("randomness/spread", -0.25);
	EXPECT_EQ(p->get_randomness(Particles2D::PARAM_SPREAD), -0.25f);
	bool valid = false;
	EXPECT_EQ(int(ObjectTypeDB::get_integer_constant("Particles2D", "PARAM_ANIM_INITIAL_POS", &valid)), 15);
	EXPECT_TRUE(valid);
	EXPECT_EQ(int(ObjectTypeDB::get_integer_constant("Particles2D", "MAX_COLOR_PHASES")), 4);
	p->call("reset");
	EXPECT_EQ(p->get_live_count(), 0);
	EXPECT_FALSE(ObjectTypeDB::has_method("Particles2D", "_process_particles"));
	memdelete(p);

	ParticleAttractor2D *a = memnew(ParticleAttractor2D);
	EXPECT_EQ(a->get_particles_path(), NodePath(".."));
	EXPECT_EQ(a->get_radius(), 50.0f);
	EXPECT_EQ(a->get_gravity(), 100.0f);
	EXPECT_TRUE(ObjectTypeDB::has_method("ParticleAttractor2D", "_owner_exited"));
	a->set("particles_path", NodePath("../X"));
	EXPECT_EQ(a->get_particles_path(), NodePath("../X"));
	{
		ReportCapture reports;
		a->_owner_exited();
		EXPECT_EQ(reports.last().error, "Condition ' !owner ' is true.");
	}
	// Outside the editor the circles are not drawn.
	root()->add_child(a);
	s->clear_calls();
	a->update();
	MessageQueue::get_singleton()->flush();
	EXPECT_TRUE(calls_of("canvas_item_add_line").empty());
	memdelete(a);
}

TEST_F(Particles2DTest, UncheckedSettingsStayInsideThePool) {
	// The setters take these as they come; stepping and drawing must still
	// read only the pool's own slots and convert only representable numbers.
	Ref<ImageTexture> tex = memnew(ImageTexture);
	tex->create(64, 32, Image::FORMAT_RGBA);
	const struct {
		const char *what;
		std::function<void(Particles2D *)> set;
	} rows[] = {
		{ "a negative time scale", [](Particles2D *p) { p->set_time_scale(-1); } },
		{ "a not-a-number time scale", [](Particles2D *p) { p->set_time_scale(NAN); } },
		{ "a not-a-number lifetime", [](Particles2D *p) { p->set_lifetime(NAN); } },
		{ "a frame grid of 2^40 cells", [](Particles2D *p) { p->set_h_frames(1 << 20); p->set_v_frames(1 << 20); } },
		{ "a not-a-number animation speed", [&](Particles2D *p) { p->set_h_frames(2); p->set_param(Particles2D::PARAM_ANIM_SPEED_SCALE, NAN); } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		Particles2D *p = memnew(Particles2D);
		p->set_texture(tex);
		p->set_explosiveness(0);
		p->_process_particles(1.9f);
		p->_process_particles(0.2f); // all live
		root()->add_child(p);
		row.set(p);
		for (int k = 0; k < 3; k++) {
			p->_process_particles(0.3f);
			p->update();
			MessageQueue::get_singleton()->flush();
		}
		for (const RecordedCall &c : s->visual.rec.calls) {
			if (c.name == "canvas_item_add_texture_rect_region") {
				const Rect2 src = c.args[3];
				EXPECT_TRUE(std::isfinite(src.pos.x) && std::isfinite(src.pos.y));
			}
		}
		memdelete(p);
		s->clear_calls();
	}
}
