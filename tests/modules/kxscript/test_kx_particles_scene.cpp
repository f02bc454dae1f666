/* A scene with a 2D particle emitter and an attractor, driven by its KX
 * script through the scene tree frame by frame over the software visual
 * server: the stored settings and the script's own, the burst at the first
 * wrap pulled toward the attractor, the attractor moved by path to another
 * emitter, and the first one stopping once its particles are gone. The scene
 * and its script live in tests/scene/2d/particles_scene. */
#include <gtest/gtest.h>

#include "scene/2d/particles_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class KXParticlesSceneTest : public KXSceneTest {
protected:
	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/2d/particles_scene", { "particles_scene.tscn", "particles_scene.kx" });
	}
};

} // namespace

TEST_F(KXParticlesSceneTest, ScriptedEmitterPulledByAnAttractorFrameByFrame) {
	ReportCapture reports;
	Ref<PackedScene> scene = ResourceLoader::load("res://particles_scene.tscn");
	ASSERT_TRUE(scene.is_valid());
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *main = scene->instance(false);
	ASSERT_NE(main, nullptr);
	Particles2D *emitter = main->get_node(NodePath("Emitter"))->cast_to<Particles2D>();
	Particles2D *other = main->get_node(NodePath("Other"))->cast_to<Particles2D>();
	ParticleAttractor2D *pull = main->get_node(NodePath("Pull"))->cast_to<ParticleAttractor2D>();
	ASSERT_NE(emitter, nullptr);
	ASSERT_NE(other, nullptr);
	ASSERT_NE(pull, nullptr);
	EXPECT_EQ(emitter->get_amount(), 8); // the scene's settings
	EXPECT_EQ(emitter->get_lifetime(), 0.5f);
	EXPECT_EQ(pull->get_gravity(), 10.0f);
	EXPECT_FALSE(other->is_emitting());
	tree->get_root()->add_child(main); // _ready speeds the emitter up
	EXPECT_EQ(emitter->get_param(Particles2D::PARAM_LINEAR_VELOCITY), 5.0f);
	EXPECT_EQ(pull->get_attached_particles(), emitter);

	auto frame = [&]() {
		tree->idle(0.05f);
		MessageQueue::get_singleton()->flush();
	};
	// Explosiveness 0: the whole burst at the wrap of the first 0.5 s.
	for (int k = 0; k < 9; k++)
		frame();
	EXPECT_EQ(emitter->get_live_count(), 0);
	frame();
	frame();
	ASSERT_EQ(emitter->get_live_count(), 8);
	for (int k = 0; k < 2; k++)
		frame();
	// Emitted along +x at 5 units a second; the attractor 20 units ahead
	// pulls them well past where the speed alone would bring them.
	for (int i = 0; i < 8; i++) {
		const Particles2D::Particle &p = emitter->get_particles()[i];
		EXPECT_TRUE(p.active);
		EXPECT_GT(p.pos.x, 0.5f);
		EXPECT_NEAR(p.pos.y, 0, 1e-4);
		EXPECT_GT(p.velocity.x, 5.5f);
	}

	frame(); // frame 14: the script moves the attractor and stops emission
	EXPECT_EQ(pull->get_attached_particles(), other);
	EXPECT_EQ(emitter->get_attractor_count(), 0);
	EXPECT_EQ(other->get_attractor_count(), 1);
	EXPECT_FALSE(emitter->is_emitting());
	for (int k = 0; k < 12; k++)
		frame();
	// The next wrap ends the burst and, with it, the emitter's processing.
	EXPECT_EQ(emitter->get_live_count(), 0);
	EXPECT_FALSE(emitter->is_processing());
	Array processing = main->get("processing");
	ASSERT_EQ(processing.size(), 26);
	EXPECT_TRUE(bool(processing[13]));
	EXPECT_FALSE(bool(processing[25]));
	EXPECT_TRUE(reports.empty()) << reports.last().error;

	tree->finish();
	memdelete(tree);
}
