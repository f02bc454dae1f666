// SoundPlayer2D and SamplePlayer2D against the recording 2D positional-sound
// double: the source made on entering the tree with the five parameters, the
// transform and the polyphony in that order, parameters and moves forwarded
// while in the tree and only stored outside it, the index refusals, plays on
// the source's voices with the library's volume and a random pitch within
// its spread, the "play/play" trigger, and the source freed on leaving.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/2d/sample_player_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/world_2d.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/audio_server_double.h"
#include "tests/support/report_capture.h"

namespace {

// Runs a real scene tree against the recording sound server. add() fills a sample library, and
// rec(), calls() and last() look at what a player sent.
class SamplePlayer2DTest : public testing::Test {
protected:
	AudioServerDouble audio;
	SceneTree *tree = nullptr;
	// Set only when this fixture had to create the queue itself, so TearDown never deletes a queue
	// that belongs to someone else.
	MessageQueue *own_queue = nullptr;
	Ref<SampleLibrary> library;

	CallRecord &rec() { return scene_servers()->sound_2d.rec; }
	std::vector<std::string> calls() { return rec().names(); }
	// Searches from the newest call back and returns null when there is none. The pointer leads
	// into the record itself and is no longer valid once the calls are cleared or more are added.
	const RecordedCall *last(const char *p_name) {
		for (auto c = rec().calls.rbegin(); c != rec().calls.rend(); ++c)
			if (c->name == p_name)
				return &*c;
		return nullptr;
	}
	// The mix rate belongs to the sample, while volume and pitch belong to the library's entry for
	// it; play() has to combine the two.
	Ref<Sample> add(const char *p_name, int p_rate, float p_db, float p_pitch) {
		Ref<Sample> s = memnew(Sample);
		s->create(Sample::FORMAT_PCM8, false, 10);
		s->set_mix_rate(p_rate);
		library->add_sample(p_name, s);
		library->sample_set_volume_db(p_name, p_db);
		library->sample_set_pitch_scale(p_name, p_pitch);
		return s;
	}

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		tree = memnew(SceneTree);
		tree->init();
		library.instance();
		// Drops whatever was recorded earlier, including calls made while the tree started up, so
		// tests can index from zero.
		rec().calls.clear();
	}
	void TearDown() override {
		// The tree is finished and deleted first, then the queue is flushed while it still exists,
		// so messages left by the shutdown are not stranded.
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		if (own_queue)
			memdelete(own_queue);
		library = Ref<SampleLibrary>();
	}
};

} // namespace

TEST_F(SamplePlayer2DTest, EnteringSendsTheSourceParametersTransformAndPolyphony) {
	SamplePlayer2D *p = memnew(SamplePlayer2D);
	EXPECT_EQ(p->get_param(SoundPlayer2D::PARAM_ATTENUATION_MAX_DISTANCE), 2048.0f);
	EXPECT_EQ(p->get_param(SoundPlayer2D::PARAM_ATTENUATION_MIN_DISTANCE), 1.0f);
	p->set_param(SoundPlayer2D::PARAM_VOLUME_DB, -6);
	p->set_polyphony(3);
	p->set_pos(Vector2(5, 7));
	// Outside the tree there is no source yet, so the three setters above only store.
	EXPECT_TRUE(rec().calls.empty());

	tree->get_root()->add_child(p);
	EXPECT_EQ(calls(), (std::vector<std::string>{ "source_create", "source_set_param", "source_set_param", "source_set_param", "source_set_param", "source_set_param", "source_set_transform", "source_set_polyphony" }));
	RID source = rec().created().back();
	// The source is created in the sound space of the world that the root viewport uses.
	EXPECT_EQ(RID(rec().calls[0].args[0]), tree->get_root()->find_world_2d()->get_sound_space());
	// The parameters go out in enum order right after the creation, so parameter i is call 1 + i.
	// The volume, parameter 0, is therefore found in calls[1].
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(RID(rec().calls[1 + i].args[0]), source);
		EXPECT_EQ(int(rec().calls[1 + i].args[1]), i);
	}
	EXPECT_EQ(float(rec().calls[1].args[2]), -6.0f);
	EXPECT_EQ(Matrix32(rec().calls[6].args[1]).get_origin(), Vector2(5, 7));
	EXPECT_EQ(int(rec().calls[7].args[1]), 3);

	// Inside: forwarded at once; moves reach the source at the flush.
	rec().calls.clear();
	p->set_param(SoundPlayer2D::PARAM_PITCH_SCALE, 2);
	p->set_polyphony(4);
	p->set_pos(Vector2(9, 1));
	// The move is only queued by set_pos(), so a frame has to pass before it is sent. That is also
	// why the two setters come first in the record.
	tree->iteration(1.0f / 60);
	const RecordedCall *moved = last("source_set_transform");
	ASSERT_NE(moved, nullptr);
	EXPECT_EQ(Matrix32(moved->args[1]).get_origin(), Vector2(9, 1));
	EXPECT_EQ(calls()[0], "source_set_param");
	EXPECT_EQ(calls()[1], "source_set_polyphony");

	// Refusals.
	{
		ReportCapture capture;
		// 5 equals PARAM_MAX, the first index past the end; -1 checks the lower side. The getter
		// refuses as well and returns 0.
		p->set_param(SoundPlayer2D::Param(5), 1);
		p->set_param(SoundPlayer2D::Param(-1), 1);
		EXPECT_EQ(p->get_param(SoundPlayer2D::Param(5)), 0.0f);
		p->set_polyphony(65);
		p->set_polyphony(-1);
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Index p_param out of size (PARAM_MAX).", "Index p_param out of size (PARAM_MAX).", "Index p_param out of size (PARAM_MAX).", "Condition ' p_voice_count<0 || p_voice_count>64 ' is true.", "Condition ' p_voice_count<0 || p_voice_count>64 ' is true." }));
		// Both refused counts, 65 and -1, left the earlier value in place.
		EXPECT_EQ(p->get_polyphony(), 4);
	}

	// Leaving frees the source; afterwards setters only store, and
	// re-entering sends the stored values again.
	rec().calls.clear();
	tree->get_root()->remove_child(p);
	EXPECT_EQ(calls(), (std::vector<std::string>{ "free" }));
	EXPECT_EQ(RID(rec().calls[0].args[0]), source);
	rec().calls.clear();
	p->set_param(SoundPlayer2D::PARAM_ATTENUATION_DISTANCE_EXP, 3);
	p->set_polyphony(0);
	// Without a source, playing returns the invalid voice and the other voice calls do nothing,
	// none of them reaching the server.
	EXPECT_EQ(p->play("a"), SamplePlayer2D::INVALID_VOICE);
	p->stop_all();
	EXPECT_FALSE(p->is_voice_active(0));
	EXPECT_TRUE(rec().calls.empty());
	tree->get_root()->add_child(p);
	// The distance exponent is the last of the five parameters, so it sits in calls[5]. The
	// polyphony of 0 in calls[7] is a valid count and is sent like any other.
	EXPECT_EQ(float(rec().calls[5].args[2]), 3.0f);
	EXPECT_EQ(int(rec().calls[7].args[1]), 0);
	memdelete(p); // leaves the tree first: the source goes with it
	EXPECT_EQ(calls().back(), "free");
}

TEST_F(SamplePlayer2DTest, PlaysOnTheSourceVoices) {
	Ref<Sample> plain = add("plain", 22050, 0, 1);
	Ref<Sample> loud = add("loud", 44100, -3, 0.5);
	SamplePlayer2D *p = memnew(SamplePlayer2D);
	tree->get_root()->add_child(p);
	RID source = rec().created().back();
	EXPECT_EQ(p->play("plain"), SamplePlayer2D::INVALID_VOICE); // no library yet
	p->set_sample_library(library);
	p->set_polyphony(4);
	rec().calls.clear();

	{
		ReportCapture capture;
		// An unknown name is not an error: no report, no server call, just the invalid voice.
		EXPECT_EQ(p->play("missing"), SamplePlayer2D::INVALID_VOICE);
		EXPECT_TRUE(capture.empty());
		EXPECT_TRUE(rec().calls.empty());
	}
	// Scripts the voice the server claims to have used. play() must return it and aim its later
	// voice calls at it.
	rec().answers["source_play_sample"] = 2;
	EXPECT_EQ(p->play("plain"), 2);
	EXPECT_EQ(calls(), (std::vector<std::string>{ "source_play_sample" })); // 0 dB: no volume call
	const RecordedCall &c = rec().calls[0];
	EXPECT_EQ(RID(c.args[0]), source);
	EXPECT_EQ(RID(c.args[1]), plain->get_rid());
	// Mix rate times the library's pitch scale: 22050 * 1.
	EXPECT_EQ(int(c.args[2]), 22050);
	EXPECT_EQ(int(c.args[3]), SamplePlayer2D::NEXT_VOICE);

	rec().calls.clear();
	p->play("loud", 1);
	EXPECT_EQ(calls(), (std::vector<std::string>{ "source_play_sample", "source_voice_set_volume_scale_db" }));
	// 44100 * 0.5 = 22050, so the library's pitch is already part of the rate and needs no call of
	// its own.
	EXPECT_EQ(int(rec().calls[0].args[2]), 22050);
	EXPECT_EQ(int(rec().calls[0].args[3]), 1);
	// The volume goes to voice 2, which the server returned, not to voice 1, which was asked for.
	EXPECT_EQ(int(rec().calls[1].args[1]), 2);
	EXPECT_EQ(float(rec().calls[1].args[2]), -3.0f);

	// Random pitch: within lib_pitch / 1.5 .. lib_pitch * 1.5.
	p->set("config/pitch_random", 0.5);
	EXPECT_EQ(p->get_random_pitch_scale(), 0.5f);
	// Both start outside the possible range, so the first draw replaces them.
	float lowest = 10, highest = 0;
	for (int i = 0; i < 200; i++) {
		rec().calls.clear();
		p->play("loud");
		const RecordedCall *pitch = last("source_voice_set_pitch_scale");
		ASSERT_NE(pitch, nullptr);
		float f = pitch->args[2];
		lowest = std::min(lowest, f);
		highest = std::max(highest, f);
	}
	// With a library pitch of 0.5 the range is 0.333 to 0.75. Over 200 draws the results must also
	// fall on both sides of 0.5, which shows that the spread works up and down.
	EXPECT_GE(lowest, 0.5f / 1.5f);
	EXPECT_LE(highest, 0.5f * 1.5f);
	EXPECT_LT(lowest, 0.5f);
	EXPECT_GT(highest, 0.5f);

	// Voice operations pass the index through; stop_all walks the stored count.
	rec().calls.clear();
	p->voice_set_pitch_scale(7, 2);
	p->voice_set_volume_scale_db(7, -1);
	p->stop_voice(7);
	rec().answers["source_is_voice_active"] = true;
	EXPECT_TRUE(p->is_voice_active(7));
	p->stop_all();
	EXPECT_EQ(calls(), (std::vector<std::string>{ "source_voice_set_pitch_scale", "source_voice_set_volume_scale_db", "source_stop_voice", "source_is_voice_active", "source_stop_voice", "source_stop_voice", "source_stop_voice", "source_stop_voice" }));
	// A polyphony of 4 gives four stops, for voices 0 to 3, after the four single calls.
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(int(rec().calls[4 + i].args[1]), i);
	// Withdraws the scripted answers so that the plays below do not depend on them.
	rec().answers.clear();

	// The trigger plays on the next voice, the empty name stops them all.
	rec().calls.clear();
	// With no spread there is no pitch call, and "plain" is at 0 dB, so a single call remains.
	p->set_random_pitch_scale(0);
	p->set("play/play", "plain");
	EXPECT_EQ(calls(), (std::vector<std::string>{ "source_play_sample" }));
	EXPECT_EQ(int(rec().calls[0].args[3]), SamplePlayer2D::NEXT_VOICE);
	EXPECT_EQ(String(p->get("play/play")), "plain");
	rec().calls.clear();
	p->set("play/play", "");
	EXPECT_EQ(calls().size(), 4u);
	List<PropertyInfo> list;
	p->get_property_list(&list);
	bool listed = false;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		if (e->get().name == "play/play") {
			listed = true;
			EXPECT_EQ(e->get().usage, 32770u);
			// The hint has one entry more than the two samples in the library.
			EXPECT_EQ(e->get().hint_string.get_slice_count(","), 3);
		}
	}
	EXPECT_TRUE(listed);
	memdelete(p);
}

TEST_F(SamplePlayer2DTest, ClassRecord) {
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("SoundPlayer2D"), "Node2D");
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("SamplePlayer2D"), "SoundPlayer2D");
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("SamplePlayer2D", "NEXT_VOICE"), -2);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("SoundPlayer2D", "PARAM_MAX"), 5);
	// Argument 1 is the voice, and its default is the NEXT_VOICE value checked above.
	EXPECT_EQ(ObjectTypeDB::get_method("SamplePlayer2D", "play")->get_default_argument(1), Variant(-2));
	const char *stored[] = { "params/volume_db", "params/pitch_scale", "params/attenuation/min_distance", "params/attenuation/max_distance", "params/attenuation/distance_exp", "config/polyphony", "config/samples", "config/pitch_random" };
	SamplePlayer2D *p = memnew(SamplePlayer2D);
	List<PropertyInfo> list;
	p->get_property_list(&list);
	std::vector<std::string> names;
	// Keeps only the properties flagged for storage, the ones that are saved with a scene.
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next())
		if (e->get().usage & PROPERTY_USAGE_STORAGE)
			names.push_back(String(e->get().name).utf8().get_data());
	// Each listed name must be present; further stored properties, such as inherited ones, do not
	// matter.
	for (const char *name : stored)
		EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
	memdelete(p);
}
