// Particles against the recording visual server: the construction sequence,
// each setter's server call and each refusal with its report, the getters,
// the emit timeout firing through the tree's timers, a freed timer child, and
// the property table.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "scene/3d/particles.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/world.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/report_capture.h"

namespace {

// Takes the same String and UTF-8 path as the arguments in particle_calls(), so an expected string
// built with it matches a recorded one character for character, whatever format the engine uses
// for a Vector3.
std::string text(const Variant &p_value) {
	return String(p_value).utf8().get_data();
}

// Each test gets a fresh SceneTree with its own World, while the recorder is reached through the
// pointer from scene_servers(). A test clears the recorded calls itself just before the step it
// wants to look at.
class ParticlesTest : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	// Set only when this fixture had to create the queue; null means it belongs to someone else
	// and TearDown() must leave it alone.
	MessageQueue *own_queue = nullptr;
	SceneServers *s = nullptr;

	void SetUp() override {
		// The queue has to exist before anything else here, as frame() and TearDown() use the
		// singleton without a null check.
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		s = scene_servers();
		s->visual.rec.calls.clear();
		tree = memnew(SceneTree);
		tree->init();
		tree->get_root()->set_world(Ref<World>(memnew(World)));
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		// Flushed after the tree is gone, so messages queued during its shutdown are dealt with
		// while the queue still exists. Only then may a queue made by SetUp() be deleted.
		MessageQueue::get_singleton()->flush();
		if (own_queue)
			memdelete(own_queue);
	}
	// One step of 1/60 s: the fixed iteration, the idle step, then the deferred calls. Tests count
	// time in these frames, so 30 of them make 0.5 s.
	void frame() {
		tree->iteration(1.0f / 60);
		tree->idle(1.0f / 60);
		MessageQueue::get_singleton()->flush();
	}
	/* The particle calls recorded since the last clear, as "name arg" text. */
	std::vector<std::string> particle_calls(RID p_particles) const {
		std::vector<std::string> out;
		for (const RecordedCall &c : s->visual.rec.calls) {
			// rfind() with position 0 acts as a "starts with" test. The create call is skipped
			// here, before args[0] is read as the id of an existing particle system.
			if (c.name.rfind("particles_", 0) != 0 || c.name == "particles_create")
				continue;
			EXPECT_EQ(RID(c.args[0]), p_particles) << c.name;
			// The id was checked above and is left out of the text, so a recorded set_amount with
			// the id and 64 becomes "particles_set_amount 64".
			std::string text = c.name;
			for (size_t i = 1; i < c.args.size(); i++)
				text += " " + std::string(String(c.args[i]).utf8().get_data());
			out.push_back(text);
		}
		return out;
	}
	// Looks among the direct children and gives null if there is no Timer. It searches anew on
	// every call because the node can lose its timer and get another one.
	Timer *timer_of(Particles *p_node) {
		for (int i = 0; i < p_node->get_child_count(); i++) {
			if (Timer *t = p_node->get_child(i)->cast_to<Timer>())
				return t;
		}
		return nullptr;
	}
};

} // namespace

TEST_F(ParticlesTest, ConstructionConfiguresTheSystemInOrder) {
	// Leaves only what the constructor sends in the record.
	s->visual.rec.calls.clear();
	Particles *p = memnew(Particles);
	ASSERT_EQ(s->visual.rec.calls.empty(), false);
	RID particles = p->get_particles();
	// The whole list is compared in one go, so a call that is missing, extra or out of order fails
	// the test.
	std::vector<std::string> want = { "particles_set_amount 64", "particles_set_emitting True",
		"particles_set_visibility_aabb " + std::string(String(Variant(AABB(Vector3(-4, -4, -4), Vector3(8, 8, 8)))).utf8().get_data()) };
	for (int i = 0; i < Particles::VAR_MAX; i++)
		want.push_back("particles_set_randomness " + std::to_string(i) + " 0");
	// Indexed by variable number, 14 values for 0 to 13: entry 2 gives "particles_set_variable 2
	// 9.8". The loop below runs to VAR_MAX, so a new variable needs its default added here too.
	const char *values[] = { "5", "0.2", "9.8", "0.2", "0", "0", "0", "0", "0", "1", "1", "0", "1", "0" };
	for (int i = 0; i < Particles::VAR_MAX; i++)
		want.push_back("particles_set_variable " + std::to_string(i) + " " + values[i]);
	// Each string is a phase number and its value: phase 0 sits at 0, phases 1 to 3 at 1. The
	// colours below follow the same form, white for phase 0 and black for the rest.
	for (const char *pos : { "0 0", "1 1", "2 1", "3 1" })
		want.push_back(std::string("particles_set_color_phase_pos ") + pos);
	for (const char *color : { "0 1,1,1,1", "1 0,0,0,1", "2 0,0,0,1", "3 0,0,0,1" })
		want.push_back(std::string("particles_set_color_phase_color ") + color);
	want.push_back("particles_set_gravity_normal " + text(Vector3(0, -1, 0)));
	want.push_back("particles_set_emission_half_extents " + text(Vector3(0.1, 0.1, 0.1)));
	EXPECT_EQ(particle_calls(particles), want);
	// The base is attached last, after every setting has been sent. particle_calls() filters this
	// call out by its prefix, so it is checked on its own.
	EXPECT_EQ(s->visual.rec.calls.back().name, "instance_set_base");
	EXPECT_EQ(RID(s->visual.rec.calls.back().args[1]), particles);

	// The fields the constructor leaves.
	EXPECT_EQ(p->get_color_phases(), 0);
	EXPECT_EQ(p->get_color_phase_pos(1), 1);
	EXPECT_FALSE(p->has_height_from_velocity());
	EXPECT_FALSE(p->is_using_local_coordinates());
	EXPECT_EQ(p->get_emit_timeout(), 0);
	// This box is 2 wide, unlike the 8 wide visibility box sent during construction: the two are
	// separate values.
	EXPECT_EQ(p->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	EXPECT_EQ(p->get_faces(VisualInstance::FACE_USAGE_GEOMETRY).size(), 0);
	ASSERT_NE(timer_of(p), nullptr);
	// The signal goes straight to the setter, so a timeout also produces the ordinary server call.
	EXPECT_TRUE(timer_of(p)->is_connected("timeout", p, "set_emitting"));
	Ref<Mesh> gizmo = p->_get_gizmo_geometry();
	ASSERT_TRUE(gizmo.is_valid());
	EXPECT_EQ(gizmo->get_surface_count(), 2);

	s->visual.rec.calls.clear();
	memdelete(p);
	bool freed = false;
	// The && is evaluated before the |=, so args[0] is read only for "free" calls and one match is
	// enough. The id was copied earlier, since the node is already deleted.
	for (const RecordedCall &c : s->visual.rec.calls)
		freed |= c.name == "free" && RID(c.args[0]) == particles;
	EXPECT_TRUE(freed);
}

TEST_F(ParticlesTest, SettersForwardAndRefuseBadIndices) {
	Particles *p = memnew(Particles);
	Ref<FixedMaterial> material = memnew(FixedMaterial);
	// The lambdas run only in the loop below, in order and on the same node, so state carries over
	// from row to row. An empty want means no particle call may be recorded, and a null report
	// means nothing may be reported; the timeout row expects neither.
	const struct {
		const char *what;
		std::function<void()> call;
		std::string want; // the server call, or empty for a refusal
		const char *report;
	} rows[] = {
		{ "amount 0", [&] { p->set_amount(0); }, "particles_set_amount 0", nullptr },
		{ "amount 1023", [&] { p->set_amount(1023); }, "particles_set_amount 1023", nullptr },
		{ "amount 1024", [&] { p->set_amount(1024); }, "", "Index p_amount out of size (1024)." },
		{ "amount -1", [&] { p->set_amount(-1); }, "", "Index p_amount out of size (1024)." },
		{ "emitting", [&] { p->set_emitting(false); }, "particles_set_emitting False", nullptr },
		{ "base velocity", [&] { p->set_emission_base_velocity(Vector3(1, 2, 3)); }, "particles_set_emission_base_velocity " + text(Vector3(1, 2, 3)), nullptr },
		{ "drag", [&] { p->set_variable(Particles::VAR_DRAG, 2.5); }, "particles_set_variable 6 2.5", nullptr },
		{ "damping", [&] { p->set_variable(Particles::Variable(8), 3); }, "particles_set_variable 8 3", nullptr },
		{ "variable 14", [&] { p->set_variable(Particles::VAR_MAX, 1); }, "", "Index p_variable out of size (VAR_MAX)." },
		{ "randomness", [&] { p->set_randomness(Particles::VAR_GRAVITY, 0.5); }, "particles_set_randomness 2 0.5", nullptr },
		{ "randomness -1", [&] { p->set_randomness(Particles::Variable(-1), 1); }, "", "Index p_variable out of size (VAR_MAX)." },
		{ "phases 7", [&] { p->set_color_phases(7); }, "particles_set_color_phases 7", nullptr },
		{ "phase pos", [&] { p->set_color_phase_pos(2, 0.5); }, "particles_set_color_phase_pos 2 0.5", nullptr },
		{ "phase pos 4", [&] { p->set_color_phase_pos(4, 0.5); }, "", "Index p_phase out of size (VisualServer::MAX_PARTICLE_COLOR_PHASES)." },
		{ "phase color -1", [&] { p->set_color_phase_color(-1, Color()); }, "", "Index p_phase out of size (VisualServer::MAX_PARTICLE_COLOR_PHASES)." },
		{ "no material", [&] { p->set_material(Ref<Material>()); }, "particles_set_material", nullptr },
		{ "material", [&] { p->set_material(material); }, "particles_set_material", nullptr },
		{ "height from velocity", [&] { p->set_height_from_velocity(true); }, "particles_set_height_from_velocity True", nullptr },
		{ "local coordinates", [&] { p->set_use_local_coordinates(true); }, "particles_set_use_local_coordinates True", nullptr },
		{ "gravity normal", [&] { p->set_gravity_normal(Vector3(1, 0, 0)); }, "particles_set_gravity_normal " + text(Vector3(1, 0, 0)), nullptr },
		{ "timeout", [&] { p->set_emit_timeout(2); }, "", nullptr },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		ReportCapture reports;
		s->visual.rec.calls.clear();
		row.call();
		std::vector<std::string> calls = particle_calls(p->get_particles());
		if (!row.want.empty()) {
			ASSERT_EQ(calls.size(), 1u);
			// Only the beginning is compared, which lets the material rows leave out the RID and
			// flag that follow the name.
			EXPECT_EQ(calls[0].substr(0, row.want.size()), row.want);
		} else {
			EXPECT_TRUE(calls.empty());
		}
		if (row.report) {
			// Fatal, because last() on the next line needs at least one report.
			ASSERT_FALSE(reports.empty());
			EXPECT_EQ(reports.last().error, row.report);
		} else {
			// The streamed text is evaluated only when the check fails, and then there is a report
			// to show.
			EXPECT_TRUE(reports.empty()) << reports.last().error;
		}
	}
	// The refusals changed nothing; the material call carries the RID and false.
	EXPECT_EQ(p->get_amount(), 1023);
	EXPECT_EQ(p->get_color_phases(), 7);
	EXPECT_EQ(p->get_variable(Particles::VAR_DRAG), 2.5f);
	EXPECT_EQ(p->get_randomness(Particles::VAR_GRAVITY), 0.5f);
	// The table compared only the name of the material call, so its arguments are checked here.
	s->visual.rec.calls.clear();
	p->set_material(material);
	EXPECT_EQ(RID(s->visual.rec.last().args[1]), material->get_rid());
	EXPECT_EQ(bool(s->visual.rec.last().args[2]), false);

	ReportCapture reports;
	// Getters refuse a bad index too: numbers come back as -1 and a colour as opaque black, each
	// with a report.
	EXPECT_EQ(p->get_variable(Particles::VAR_MAX), -1);
	EXPECT_EQ(reports.last().error, "Index p_variable out of size (VAR_MAX).");
	EXPECT_EQ(p->get_randomness(Particles::Variable(20)), -1);
	EXPECT_EQ(p->get_color_phase_pos(4), -1);
	EXPECT_EQ(reports.last().error, "Index p_phase out of size (VisualServer::MAX_PARTICLE_COLOR_PHASES).");
	EXPECT_EQ(p->get_color_phase_color(9), Color(0, 0, 0, 1));

	// Emission points: none until a non-empty list is set, then the server's.
	EXPECT_EQ(p->get_emission_points().size(), 0);
	DVector<Vector3> points;
	points.push_back(Vector3(1, 1, 1));
	// A prepared answer, returned under the call's name. It stays in place while the empty list is
	// set below, so the size of 0 there shows that the node does not pass the server's answer on.
	s->visual.rec.answers["particles_get_emission_points"] = points;
	p->set_emission_points(points);
	EXPECT_EQ(p->get_emission_points().size(), 1);
	p->set_emission_points(DVector<Vector3>());
	EXPECT_EQ(p->get_emission_points().size(), 0);
	// SetUp() clears the calls but not the answers, so this one has to be removed here.
	s->visual.rec.answers.erase("particles_get_emission_points");
	memdelete(p);
}

TEST_F(ParticlesTest, EmitTimeoutStopsEmissionThroughTheTreesTimers) {
	Particles *p = memnew(Particles);
	tree->get_root()->add_child(p);
	p->set_emit_timeout(0.5);
	// The node emits from construction on, so setting a timeout inside the tree starts the timer
	// at once.
	EXPECT_TRUE(timer_of(p)->get_time_left() > 0);
	// 25 frames are about 0.42 s, short of the 0.5 s timeout; the 10 after them bring it to about
	// 0.58 s. This holds only if the timer counts one of the two steps in frame(), not both.
	for (int i = 0; i < 25; i++)
		frame();
	EXPECT_TRUE(p->is_emitting());
	for (int i = 0; i < 10; i++)
		frame();
	EXPECT_FALSE(p->is_emitting());
	EXPECT_EQ(particle_calls(p->get_particles()).back(), "particles_set_emitting False");

	// Setting the timeout again while emitting restarts it; 0 does not cancel it.
	p->set_emitting(true);
	// 20 frames before the restart and 25 after it make 0.75 s. Without the restart emission would
	// have ended on the way; counted from the restart only about 0.42 s have passed.
	for (int i = 0; i < 20; i++)
		frame();
	p->set_emit_timeout(0.5);
	p->set_emit_timeout(0);
	for (int i = 0; i < 25; i++)
		frame();
	EXPECT_TRUE(p->is_emitting());
	for (int i = 0; i < 10; i++)
		frame();
	EXPECT_FALSE(p->is_emitting());

	// With a timeout of 0 emission never stops by itself.
	p->set_emitting(true);
	// A full second, twice the earlier timeout.
	for (int i = 0; i < 60; i++)
		frame();
	EXPECT_TRUE(p->is_emitting());
	tree->get_root()->remove_child(p);
	memdelete(p);
}

TEST_F(ParticlesTest, AFreedTimerChildArmsNothingUntilTheNextTimeout) {
	Particles *p = memnew(Particles);
	tree->get_root()->add_child(p);
	Timer *timer = timer_of(p);
	ASSERT_NE(timer, nullptr);
	p->remove_child(timer);
	memdelete(timer);
	// Switching off first makes the next line a real start of emission, the moment at which a
	// timer would be armed.
	p->set_emitting(false);
	p->set_emitting(true); // arms nothing: the timer is gone
	EXPECT_EQ(timer_of(p), nullptr);
	p->set_emit_timeout(0.25);
	ASSERT_NE(timer_of(p), nullptr);
	// 20 frames are about 0.33 s, past the 0.25 s timeout, so the replacement timer is both
	// running and connected.
	for (int i = 0; i < 20; i++)
		frame();
	EXPECT_FALSE(p->is_emitting());
	tree->get_root()->remove_child(p);
	memdelete(p);
}

TEST_F(ParticlesTest, PropertiesReachTheIndexedSettings) {
	Particles *p = memnew(Particles);
	// Each value is written by property name, then read back through the typed getter and by name,
	// which catches a name bound to the wrong index. Fractions such as 0.25 and 1.5 are exact in
	// binary, so storing them as float does not upset the comparison.
	const struct {
		const char *name;
		Variant value;
		std::function<Variant()> read;
	} rows[] = {
		{ "vars/radial_accel", 4.0, [&] { return p->get_variable(Particles::VAR_DRAG); } },
		{ "vars/damping", 2.0, [&] { return p->get_variable(Particles::Variable(8)); } },
		{ "vars/height_speed_scale", 3.0, [&] { return p->get_variable(Particles::VAR_HEIGHT_SPEED_SCALE); } },
		{ "rand/lifetime", 1.5, [&] { return p->get_randomness(Particles::VAR_LIFETIME); } },
		{ "rand/height_speed_scale", 0.5, [&] { return p->get_randomness(Particles::VAR_HEIGHT_SPEED_SCALE); } },
		{ "phase_3/pos", 0.25, [&] { return p->get_color_phase_pos(3); } },
		{ "phase_2/color", Color(1, 0, 0), [&] { return p->get_color_phase_color(2); } },
		{ "color_phases/count", 3, [&] { return p->get_color_phases(); } },
		{ "vars/height_from_velocity", true, [&] { return p->has_height_from_velocity(); } },
		{ "emission_extents", Vector3(1, 2, 3), [&] { return p->get_emission_half_extents(); } },
		{ "local_coords", true, [&] { return p->is_using_local_coordinates(); } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		p->set(row.name, row.value);
		EXPECT_EQ(row.read(), row.value);
		EXPECT_EQ(p->get(row.name), row.value);
	}
	List<PropertyInfo> list;
	p->get_property_list(&list);
	std::vector<std::string> names;
	bool mine = false;
	// The list covers the base classes as well. A category entry marks where a class begins, so
	// names are kept only between the "Particles" entry and the next category.
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		if (e->get().usage & PROPERTY_USAGE_CATEGORY)
			mine = e->get().name == "Particles";
		else if (mine && e->get().name != "script/script")
			names.push_back(e->get().name.utf8().get_data());
	}
	std::string all;
	for (const std::string &n : names)
		all += n + " ";
	// 10 general properties, 14 variables plus the height_from_velocity flag, 14 randomness
	// values, the phase count, and a position and colour for each of 4 phases: 48. Fatal, because
	// the checks below index into the list.
	ASSERT_EQ(names.size(), 10u + 15 + 14 + 1 + 8) << all;
	EXPECT_EQ(names[0], "material");
	// The flag sits among the variables, so from here on a variable's place in the list is one
	// further than its plain count.
	EXPECT_EQ(names[22], "vars/height_from_velocity");
	EXPECT_EQ(names[23], "vars/height");
	EXPECT_EQ(names[25], "rand/lifetime");
	EXPECT_EQ(names[39], "color_phases/count");
	EXPECT_EQ(names[40], "phase_0/pos");
	EXPECT_EQ(names[41], "phase_0/color");
	memdelete(p);
}
