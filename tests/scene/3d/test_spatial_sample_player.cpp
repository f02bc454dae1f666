// SpatialPlayer and SpatialSamplePlayer against the recording 3D positional-
// sound double: the source made on entering the world with the seven
// parameters and the polyphony, the transform at the flush, parameters only
// stored outside a world and sent again on re-entering, the index refusals,
// plays on the source's voices with the library's volume, the "play/play"
// trigger, and the source freed on leaving the world.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/3d/spatial_sample_player.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/world.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/audio_server_double.h"
#include "tests/support/report_capture.h"

namespace {

class SpatialSamplePlayerTest : public testing::Test {
protected:
	AudioServerDouble audio;
	SceneTree *tree = nullptr;
	// Stays null when a queue already exists, so TearDown deletes only a queue that SetUp made.
	MessageQueue *own_queue = nullptr;
	Ref<SampleLibrary> library;

	// The record belongs to the shared scene servers and not to this fixture, so SetUp has to
	// clear it before each test.
	CallRecord &rec() { return scene_servers()->sound.rec; }
	std::vector<std::string> calls() { return rec().names(); }

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		tree = memnew(SceneTree);
		tree->init();
		// The root needs a world before a player is added, because the source is created in that
		// world's sound space.
		tree->get_root()->set_world(Ref<World>(memnew(World)));
		library.instance();
		rec().calls.clear();
	}
	// The tree goes before the flush, so messages queued while it shuts down are consumed, and the
	// queue is deleted only after that flush.
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		if (own_queue)
			memdelete(own_queue);
		library = Ref<SampleLibrary>();
	}
};

} // namespace

TEST_F(SpatialSamplePlayerTest, TheSourceFollowsTheWorldAndTheNode) {
	SpatialSamplePlayer *p = memnew(SpatialSamplePlayer);
	// Listed in Param order, since the loop casts the index. Entry 5, 180, is the emission cone's
	// degrees, which the test changes to 45 below.
	const float defaults[] = { 0, 1, 1, 100, 1, 180, -6 };
	for (int i = 0; i < 7; i++)
		EXPECT_EQ(p->get_param(SpatialPlayer::Param(i)), defaults[i]) << i;
	EXPECT_FALSE(p->_can_gizmo_scale());
	p->set_param(SpatialPlayer::PARAM_EMISSION_CONE_DEGREES, 45);
	p->set_polyphony(2);
	p->set_translation(Vector3(1, 2, 3));
	EXPECT_TRUE(rec().calls.empty());

	tree->get_root()->add_child(p);
	// Nine calls in a fixed order: the creation at index 0, parameters 0 to 6 at indices 1 to 7,
	// and the polyphony at index 8. The index arithmetic below depends on this.
	std::vector<std::string> entered = { "source_create" };
	entered.insert(entered.end(), 7, "source_set_param");
	entered.push_back("source_set_polyphony");
	EXPECT_EQ(calls(), entered);
	RID source = rec().created().back();
	EXPECT_EQ(RID(rec().calls[0].args[0]), tree->get_root()->find_world()->get_sound_space());
	for (int i = 0; i < 7; i++)
		EXPECT_EQ(int(rec().calls[1 + i].args[1]), i);
	// Parameter i is call 1 + i, so the cone's degrees, parameter 5, are in call 6.
	EXPECT_EQ(float(rec().calls[6].args[2]), 45.0f);
	EXPECT_EQ(int(rec().calls[8].args[1]), 2);

	// The transform reaches the source at the tree's flush.
	rec().calls.clear();
	tree->iteration(1.0f / 60);
	ASSERT_EQ(calls(), (std::vector<std::string>{ "source_set_transform" }));
	EXPECT_EQ(RID(rec().calls[0].args[0]), source);
	EXPECT_EQ(Transform(rec().calls[0].args[1]).origin, Vector3(1, 2, 3));
	rec().calls.clear();
	p->set_translation(Vector3(4, 0, 0));
	tree->iteration(1.0f / 60);
	ASSERT_EQ(calls(), (std::vector<std::string>{ "source_set_transform" }));
	EXPECT_EQ(Transform(rec().calls[0].args[1]).origin, Vector3(4, 0, 0));

	{
		// Both ends of the parameter range are refused with the same text. A polyphony of 65 is
		// one above the highest accepted count, 64.
		ReportCapture capture;
		p->set_param(SpatialPlayer::PARAM_MAX, 1);
		p->set_param(SpatialPlayer::Param(-1), 1);
		p->set_polyphony(65);
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Index p_param out of size (PARAM_MAX).", "Index p_param out of size (PARAM_MAX).", "Condition ' p_voice_count<0 || p_voice_count>64 ' is true." }));
	}

	rec().calls.clear();
	tree->get_root()->remove_child(p);
	EXPECT_EQ(calls(), (std::vector<std::string>{ "free" }));
	EXPECT_EQ(RID(rec().calls[0].args[0]), source);
	rec().calls.clear();
	// With the source freed, a new value is only stored, and voice queries and stop_all send
	// nothing to the server.
	p->set_param(SpatialPlayer::PARAM_VOLUME_DB, -12);
	EXPECT_FALSE(p->is_voice_active(0));
	p->stop_all();
	EXPECT_TRUE(rec().calls.empty());
	tree->get_root()->add_child(p);
	// Call 0 is the new source's creation and call 1 carries the volume, so the -12 stored outside
	// the world was sent on re-entering.
	EXPECT_EQ(float(rec().calls[1].args[2]), -12.0f);
	// The player is deleted while still in the tree, which must free the source just as removing
	// it does.
	memdelete(p);
	EXPECT_EQ(calls().back(), "free");
}

TEST_F(SpatialSamplePlayerTest, PlaysOnTheSourceVoices) {
	Ref<Sample> s = memnew(Sample);
	s->create(Sample::FORMAT_PCM16, false, 10);
	s->set_mix_rate(22050);
	library->add_sample("a", s);
	// Sample "a" is asked for at 22050 * 2 = 44100, the rate checked in the play call below.
	library->sample_set_pitch_scale("a", 2);
	Ref<Sample> z = memnew(Sample);
	z->create(Sample::FORMAT_PCM16, false, 10);
	library->add_sample("z", z);
	library->sample_set_volume_db("z", -0.0f);

	SpatialSamplePlayer *p = memnew(SpatialSamplePlayer);
	EXPECT_EQ(p->play("a"), SpatialSamplePlayer::INVALID_VOICE); // outside a world
	tree->get_root()->add_child(p);
	p->set("config/samples", library);
	EXPECT_EQ(p->get_sample_library(), library);
	p->set_polyphony(4);
	rec().calls.clear();

	EXPECT_EQ(p->play("nothing"), SpatialSamplePlayer::INVALID_VOICE);
	// The double now answers 3 as the voice. The play call still carries the requested voice 1,
	// while play returns the 3 that the server chose.
	rec().answers["source_play_sample"] = 3;
	EXPECT_EQ(p->play("a", 1), 3);
	// The record was not cleared after the unknown name, so a single call also proves that
	// "nothing" never reached the server. Sample "a" has no volume set, hence no volume call.
	ASSERT_EQ(calls(), (std::vector<std::string>{ "source_play_sample" }));
	EXPECT_EQ(RID(rec().calls[0].args[1]), s->get_rid());
	EXPECT_EQ(int(rec().calls[0].args[2]), 44100);
	EXPECT_EQ(int(rec().calls[0].args[3]), 1);
	rec().calls.clear();
	p->play("z"); // -0 dB counts as 0: no volume call
	EXPECT_EQ(calls(), (std::vector<std::string>{ "source_play_sample" }));
	library->sample_set_volume_db("z", -4);
	rec().calls.clear();
	p->play("z");
	EXPECT_EQ(calls(), (std::vector<std::string>{ "source_play_sample", "source_voice_set_volume_scale_db" }));
	// The volume goes to the voice the server answered, 3, since play("z") named none itself.
	EXPECT_EQ(int(rec().calls[1].args[1]), 3);

	rec().calls.clear();
	p->set("play/play", "");
	// The expected count equals the polyphony of 4 set above.
	EXPECT_EQ(calls().size(), 4u);
	EXPECT_EQ(String(p->get("play/play")), "");
	p->set("play/play", "a");
	EXPECT_EQ(String(p->get("play/play")), "a");
	memdelete(p);
}

TEST_F(SpatialSamplePlayerTest, ClassRecord) {
	EXPECT_FALSE(ObjectTypeDB::can_instance("SpatialPlayer"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("SpatialPlayer"), "Spatial");
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("SpatialSamplePlayer"), "SpatialPlayer");
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("SpatialPlayer", "PARAM_EMISSION_CONE_ATTENUATION_DB"), 6);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("SpatialSamplePlayer", "INVALID_VOICE"), -1);
	// The voice argument of play defaults to -2, which keeps it distinct from INVALID_VOICE, -1.
	EXPECT_EQ(ObjectTypeDB::get_method("SpatialSamplePlayer", "play")->get_default_argument(1), Variant(-2));
	StringName owner, setter;
	// The parameter properties share one setter, so the lookup gives set_param and no setter of
	// the cone's own.
	EXPECT_TRUE(ObjectTypeDB::get_setter_and_type_for_property("SpatialPlayer", "params/emission_cone/degrees", owner, setter));
	EXPECT_EQ(setter, StringName("set_param"));
}
