// SamplePlayer against the recording audio server: play's seven calls with
// the rate and volume formulas, the cyclic slots and voice ids, stale and
// stopped ids, the unique option, polyphony changes, the counter wrap, the
// stored form and class record, and the samples each voice holds while the
// library, the sample or the player go away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "scene/audio/sample_player.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/audio_server_double.h"
#include "tests/support/audio_step_driver.h"
#include "tests/support/report_capture.h"
#include "tests/support/software_audio.h"
#include "tests/support/temp_folder.h"

namespace {

// Checks a player from two sides: the calls that reach the audio server, which the double records
// in order, and the state and error reports the player gives back. A typical fixture case fills
// the library, clears the record, acts, then compares call names and arguments, so the clear has
// to come right before the action. The last two cases do without the double, to load stored scenes
// and to mix real sample data. The constant is ln(10) / 20, which makes a linear gain exp(dB *
// constant): -6 dB gives about 0.501.
const double DB_TO_LINEAR = 0.11512925464970228;

class SamplePlayerTest : public testing::Test {
protected:
	// Declared first, so it is destroyed last: the library and its samples still make server calls
	// when they are released.
	AudioServerDouble server;
	Ref<SampleLibrary> library;
	SamplePlayer *player = nullptr;

	/* A PCM16 sample of 100 frames at the given rate, added to the library. */
	Ref<Sample> add(const char *p_name, int p_rate, float p_db = 0, float p_pitch = 1) {
		// The caller may drop the returned reference, since the library keeps its own. A test that
		// needs the sample to die has to empty both.
		Ref<Sample> s = memnew(Sample);
		s->create(Sample::FORMAT_PCM16, false, 100);
		s->set_mix_rate(p_rate);
		library->add_sample(p_name, s);
		// Volume and pitch belong to the library's entry for the name, not to the sample, so they
		// are set by name once the entry exists.
		library->sample_set_volume_db(p_name, p_db);
		library->sample_set_pitch_scale(p_name, p_pitch);
		return s;
	}

	/* The server voice of the last play. */
	RID last_voice() const {
		// Searches from the newest call backwards, so it has to run before the record is cleared.
		// With no play on record it gives an empty RID.
		for (auto c = server.rec.calls.rbegin(); c != server.rec.calls.rend(); ++c)
			if (c->name == "voice_play")
				return c->args[0];
		return RID();
	}

	/* The names of the audio-server calls made since the last clear. */
	std::vector<std::string> calls() const { return server.rec.names(); }

	void SetUp() override {
		register_scene_types();
		library.instance();
		player = memnew(SamplePlayer);
		player->set_sample_library(library);
		// Creating the player already creates its server voice. Clearing here leaves a test with
		// only the calls it causes itself.
		server.rec.calls.clear();
	}
	void TearDown() override {
		// The player goes before the library reference, and a test that frees the player itself
		// must null the pointer, or it would be freed twice.
		if (player)
			memdelete(player);
		library = Ref<SampleLibrary>();
	}
};

} // namespace

TEST_F(SamplePlayerTest, PlayMakesTheSevenCallsWithTheFormulas) {
	Ref<Sample> s = add("a", 44100, -3, 2.0);
	player->set_default_pitch_scale(0.5);
	player->set_default_volume_db(-6);
	player->set_default_pan(0.25, 0.5, -0.5);
	player->set_default_filter(SamplePlayer::FILTER_PEAK, 800, 2, 0.5);
	player->set_default_chorus(0.3);
	player->set_default_reverb(SamplePlayer::REVERB_MEDIUM, 0.7);
	server.rec.calls.clear();

	SamplePlayer::VoiceID id = player->play("a");
	// A voice id carries a play counter in its upper 16 bits and the slot in its lower 16. The
	// counter starts at 1 and the only slot is 0, so the first id is 65536.
	EXPECT_EQ(id, (1u << 16) | 0u);
	const std::vector<std::string> seven = { "voice_play", "voice_set_mix_rate", "voice_set_volume", "voice_set_pan", "voice_set_filter", "voice_set_chorus", "voice_set_reverb" };
	ASSERT_EQ(calls(), seven);
	// The voice was created with the player in SetUp, before add made the sample, so it is the
	// first RID. The created list still has it although the calls were cleared.
	RID voice = server.rec.created()[0];
	const std::vector<RecordedCall> &c = server.rec.calls;
	EXPECT_EQ(RID(c[0].args[0]), voice);
	EXPECT_EQ(RID(c[0].args[1]), s->get_rid());
	EXPECT_EQ(int(c[1].args[1]), 44100); // library 2.0 times default 0.5
	// The decibels of library and default are added before the conversion: -3 + -6 = -9 dB, a gain
	// of about 0.355. The comparison is exact, so the sum has to stay in single precision and the
	// exponential in double, as here.
	EXPECT_EQ(float(c[2].args[1]), float(std::exp(double(-3.0f + -6.0f) * DB_TO_LINEAR)));
	EXPECT_EQ(float(c[3].args[1]), 0.25f);
	EXPECT_EQ(float(c[3].args[3]), -0.5f);
	EXPECT_EQ(int(c[4].args[1]), int(SamplePlayer::FILTER_PEAK));
	EXPECT_EQ(float(c[4].args[4]), 0.5f);
	EXPECT_EQ(float(c[5].args[1]), 0.3f);
	EXPECT_EQ(int(c[6].args[1]), int(SamplePlayer::REVERB_MEDIUM));
	EXPECT_EQ(float(c[6].args[2]), 0.7f);

	// The voice keeps a linear gain, so reading decibels converts back and needs a tolerance. The
	// pitch is likewise worked out from the rates: 44100 / 44100 = 1, not the 2.0 or 0.5 that went
	// in.
	EXPECT_NEAR(player->get_volume_db(id), -9.0, 1e-4);
	EXPECT_FLOAT_EQ(player->get_pitch_scale(id), 1.0f);
	EXPECT_EQ(player->get_filter_type(id), SamplePlayer::FILTER_PEAK);
	EXPECT_EQ(player->get_reverb_room(id), SamplePlayer::REVERB_MEDIUM);

	// The rate truncates toward zero in single precision.
	add("odd", 22051, 0, 1.5);
	// With the default back at 1 only the library's 1.5 counts: 22051 * 1.5 = 33076.5, which
	// becomes 33076. Index 1 below is the rate call, the second of the seven.
	player->set_default_pitch_scale(1);
	server.rec.calls.clear();
	player->play("odd");
	EXPECT_EQ(int(server.rec.calls[1].args[1]), int(float(22051) * 1.5f));
}

TEST_F(SamplePlayerTest, SlotsIdsAndStaleIds) {
	add("a", 22050);
	// One voice: both plays take slot 0, the first id goes stale silently.
	SamplePlayer::VoiceID first = player->play("a");
	SamplePlayer::VoiceID second = player->play("a");
	// The slot is the same for both plays, so only the counter tells the ids apart: 65536 and then
	// 131072.
	EXPECT_EQ(first, (1u << 16));
	EXPECT_EQ(second, (2u << 16));
	{
		ReportCapture capture;
		server.rec.calls.clear();
		// The id's counter no longer matches the one in slot 0. Setters then return without a
		// server call, queries give a zero value, and no error is reported, because outliving its
		// voice is normal for an id.
		player->set_volume(first, 0.5);
		player->stop(first);
		EXPECT_EQ(player->get_mix_rate(first), 0);
		EXPECT_FALSE(player->is_voice_active(first));
		EXPECT_TRUE(capture.empty());
		EXPECT_TRUE(server.rec.calls.empty());
	}

	// Neither the counter nor the slot position restarts when the polyphony changes. The last play
	// used slot 0 and each play moves on before it takes a slot, so the next five use 1, 2, 3, 0,
	// 1. They are plays 3 to 7, hence the 7 in the last id.
	player->set_polyphony(4);
	std::vector<uint32_t> slots;
	SamplePlayer::VoiceID id = 0;
	for (int i = 0; i < 5; i++) {
		id = player->play("a");
		slots.push_back(id & 0xFFFF);
	}
	EXPECT_EQ(slots, (std::vector<uint32_t>{ 1, 2, 3, 0, 1 }));
	EXPECT_EQ(id, (7u << 16) | 1u);

	// Per-voice setters reach their own server voice.
	RID voice = last_voice();
	server.rec.calls.clear();
	// The pitch is relative to the sample's own rate of 22050: a scale of 2.0 sets 44100, and
	// setting 11025 reads back as 0.5.
	player->set_pitch_scale(id, 2.0);
	EXPECT_EQ(player->get_mix_rate(id), 44100);
	EXPECT_FLOAT_EQ(player->get_pitch_scale(id), 2.0f);
	player->set_mix_rate(id, 11025);
	EXPECT_FLOAT_EQ(player->get_pitch_scale(id), 0.5f);
	player->set_volume_db(id, 0);
	EXPECT_EQ(player->get_volume(id), 1.0f);
	player->set_pan(id, -1);
	EXPECT_EQ(player->get_pan_depth(id), 0.0f);
	player->set_filter(id, SamplePlayer::FILTER_NOTCH, 100, 0.5);
	EXPECT_EQ(player->get_filter_gain(id), 0.0f);
	player->set_chorus(id, 0.1);
	player->set_reverb(id, SamplePlayer::REVERB_SMALL, 0.2);
	EXPECT_EQ(player->get_reverb(id), 0.2f);
	// Seven setters give seven calls, and both the pitch and the rate setter arrive as a rate
	// change. The getters in between add nothing: they answer from the player's own copy of the
	// state.
	EXPECT_EQ(calls(), (std::vector<std::string>{ "voice_set_mix_rate", "voice_set_mix_rate", "voice_set_volume", "voice_set_pan", "voice_set_filter", "voice_set_chorus", "voice_set_reverb" }));
	for (const RecordedCall &c : server.rec.calls)
		EXPECT_EQ(RID(c.args[0]), voice);
}

TEST_F(SamplePlayerTest, StopStopAllAndUnique) {
	add("a", 22050);
	player->set_polyphony(4);
	// With four voices the first play takes slot 1, so a, b and c sit in slots 1, 2 and 3 and slot
	// 0 stays free for d.
	SamplePlayer::VoiceID a = player->play("a");
	RID voice_a = last_voice();
	SamplePlayer::VoiceID b = player->play("a");
	SamplePlayer::VoiceID c = player->play("a");
	RID voice_c = last_voice();
	// Stopping a single voice marks it inactive but leaves its counter in place. The id still
	// matches, so its later use is reported, unlike that of a stale id.
	player->stop(b);
	{
		ReportCapture capture;
		EXPECT_FALSE(player->is_voice_active(b));
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' !v.active ' is true. returned: false" }));
		capture.clear();
		player->set_volume(b, 1);
		EXPECT_EQ(player->get_filter_type(b), SamplePlayer::FILTER_NONE);
		EXPECT_EQ(player->get_reverb_room(b), SamplePlayer::REVERB_SMALL);
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' !v.active ' is true.", "Condition ' !v.active ' is true. returned: FILTER_NONE", "Condition ' !v.active ' is true. returned: REVERB_SMALL" }));
		capture.clear();
		// Keeps c's counter but names slot 4, one past the last of four. The range is checked
		// before the counter, so this is reported rather than taken as stale.
		EXPECT_EQ(player->get_volume((c & 0xFFFF0000) | 4), 0.0f);
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' voice >= (uint32_t)voices.size() ' is true. returned: 0" }));
	}

	// Unique stops every other active entry, not the one stopped before.
	server.rec.calls.clear();
	// The new voice takes slot 0. The others are stopped in slot order, and b in slot 2 is skipped
	// as it is already inactive.
	SamplePlayer::VoiceID d = player->play("a", true);
	std::vector<RecordedCall> stops;
	for (const RecordedCall &call : server.rec.calls)
		if (call.name == "voice_stop")
			stops.push_back(call);
	ASSERT_EQ(stops.size(), 2u);
	EXPECT_EQ(RID(stops[0].args[0]), voice_a); // slot 1
	EXPECT_EQ(RID(stops[1].args[0]), voice_c); // slot 3
	{
		ReportCapture capture;
		// Stopping through the unique option also clears the entry's counter, so the old id counts
		// as stale and is silent. After a plain stop the same query would report an error.
		EXPECT_FALSE(player->is_voice_active(a)); // cleared: silent
		EXPECT_TRUE(capture.empty());
	}
	// The double now says that any voice asked about is sounding. The false results after stop_all
	// must therefore come from the player's own entries.
	server.rec.answers["voice_is_active"] = true;
	EXPECT_TRUE(player->is_voice_active(d));
	EXPECT_TRUE(player->is_active());

	player->stop_all();
	EXPECT_FALSE(player->is_active());
	ReportCapture capture;
	EXPECT_FALSE(player->is_voice_active(d));
	EXPECT_TRUE(capture.empty());
}

TEST_F(SamplePlayerTest, NoLibraryMissingNameAndPolyphonyBounds) {
	ReportCapture capture;
	EXPECT_EQ(player->play("none"), SamplePlayer::INVALID_VOICE_ID);
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' !library->has_sample(p_name) ' is true. returned: INVALID_VOICE_ID" }));
	capture.clear();
	player->set_sample_library(Ref<SampleLibrary>());
	// Having no library is an accepted state and fails silently, while a name missing from a
	// library is an error. Neither gets as far as a server call.
	EXPECT_EQ(player->play("none"), SamplePlayer::INVALID_VOICE_ID);
	EXPECT_TRUE(capture.empty());
	EXPECT_TRUE(server.rec.calls.empty());

	// The order matters: a refused count must leave the previous one in force, and the last row
	// leaves three voices for the shrinking step. The upper limit of 0xFFFE keeps each slot number
	// within the id's lower 16 bits.
	const struct {
		int count;
		bool accepted;
	} rows[] = { { 0, false }, { -1, false }, { 65535, false }, { 1, true }, { 65534, true }, { 3, true } };
	for (const auto &row : rows) {
		SCOPED_TRACE(row.count);
		int before = player->get_polyphony();
		capture.clear();
		player->set_polyphony(row.count);
		EXPECT_EQ(player->get_polyphony(), row.accepted ? row.count : before);
		EXPECT_EQ(capture.texts(), row.accepted ? std::vector<std::string>{} : std::vector<std::string>{ "Condition ' p_voice_count <1 || p_voice_count >0xFFFE ' is true." });
	}
	// Shrinking frees the server voices beyond the new count.
	int freed = 0;
	// Going from 65534 voices to 3 has already recorded a great many frees. They are dropped here
	// so that only the step from 3 to 1 is counted.
	server.rec.calls.clear();
	player->set_polyphony(1);
	for (const RecordedCall &c : server.rec.calls)
		freed += c.name == "free";
	EXPECT_EQ(freed, 2);
}

TEST_F(SamplePlayerTest, TheCounterWrapsAtSixtyFiveThousand) {
	add("a", 22050);
	SamplePlayer::VoiceID id = 0;
	// The counter has 16 bits, so play number 65536 gets 0, and with slot 0 the whole id is 0. It
	// is still a usable id, as the rate query shows; a caller must compare with INVALID_VOICE_ID
	// and not with zero.
	for (int i = 0; i < 65536; i++) {
		id = player->play("a");
		// Keeps the record short: each play adds seven calls, which would come to over 450,000
		// entries.
		if ((i & 1023) == 0)
			server.rec.calls.clear();
	}
	EXPECT_EQ(id, 0u);
	EXPECT_EQ(player->get_mix_rate(id), 22050);
	player->stop_all();
	// An id with upper half 0 on a cleared entry passes the stamp step.
	ReportCapture capture;
	// Clearing sets the entry's counter to 0, which id 0 matches. The call then goes on to the
	// active check and is reported, where another old id would be silent.
	player->stop(0);
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' !v.active ' is true." }));
}

TEST_F(SamplePlayerTest, StoredFormAndTrigger) {
	add("b", 22050);
	add("a", 22050);
	std::vector<std::string> names;
	std::vector<std::string> hints;
	List<PropertyInfo> list;
	player->get_property_list(&list);
	const PropertyInfo *play = nullptr;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		if (e->get().name == "play/play")
			play = &e->get();
		// Names and hints are gathered in step, so one index serves both: 1 is the polyphony, 8
		// the filter type and 9 the cutoff. Inherited properties are left out.
		if (String(e->get().name).begins_with("default/") || String(e->get().name).begins_with("config/") || e->get().name == "play/play") {
			names.push_back(String(e->get().name).utf8().get_data());
			hints.push_back(e->get().hint_string.utf8().get_data());
		}
	}
	ASSERT_NE(play, nullptr);
	EXPECT_EQ(play->usage, 32770u);
	EXPECT_EQ(play->hint, PROPERTY_HINT_ENUM);
	List<StringName> order;
	library->get_sample_list(&order);
	ASSERT_EQ(order.size(), 2);
	// The leading comma gives an empty first choice, which stands for stopping. The names follow
	// the library's own listing, so the test asks for that order instead of assuming one.
	EXPECT_EQ(play->hint_string, "," + String(order.front()->get()) + "," + String(order.back()->get()));
	EXPECT_EQ(names, (std::vector<std::string>{ "play/play", "config/polyphony", "config/samples", "default/volume_db", "default/pitch_scale", "default/pan", "default/depth", "default/height", "default/filter/type", "default/filter/cutoff", "default/filter/resonance", "default/filter/gain", "default/reverb_room", "default/reverb_send", "default/chorus_send" }));
	// This range is only an editor hint. The setter itself takes counts up to 65534.
	EXPECT_EQ(hints[1], "1,256,1");
	EXPECT_EQ(hints[8], "Disabled,Lowpass,Bandpass,Highpass,Notch,Peak,BandLimit,LowShelf,HighShelf");
	EXPECT_EQ(hints[9], "20,16384.0,0.01");

	bool valid = false;
	// A real number given for an enum is cut to its whole part, so 2.7 selects entry 2, the
	// bandpass.
	player->set("default/filter/type", 2.7, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(player->get_default_filter_type(), SamplePlayer::FILTER_BANDPASS);
	EXPECT_EQ(int(player->get("default/filter/type")), 2);
	player->set("default/filter/cutoff", 300, &valid);
	EXPECT_EQ(float(player->get("default/filter/cutoff")), 300.0f);
	player->set("default/nothing", 1, &valid);
	EXPECT_FALSE(valid);

	// The trigger plays, stops, and keeps the name even when play fails.
	server.rec.calls.clear();
	player->set("play/play", "a", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(calls().size(), 7u);
	EXPECT_EQ(String(player->get("play/play")), "a");
	{
		ReportCapture capture;
		// Just one report, from play itself. The property keeps the name it was given, and the
		// voice playing "a" goes on, which is why the empty name below still finds one to stop.
		player->set("play/play", "zz");
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_EQ(String(player->get("play/play")), "zz");
	}
	server.rec.calls.clear();
	player->set("play/play", "");
	EXPECT_EQ(calls(), (std::vector<std::string>{ "voice_stop" }));
	EXPECT_EQ(String(player->get("play/play")), "");

	// Without a library the trigger does nothing and keeps the old name.
	player->set("play/play", "a");
	player->set("config/samples", Variant());
	EXPECT_TRUE(player->get_sample_library().is_null());
	server.rec.calls.clear();
	// The property exists, so the set counts as valid even though it has no effect.
	player->set("play/play", "b", &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(server.rec.calls.empty());
	EXPECT_EQ(String(player->get("play/play")), "a");
	List<PropertyInfo> bare;
	player->get_property_list(&bare);
	for (const List<PropertyInfo>::Element *e = bare.front(); e; e = e->next()) {
		if (e->get().name == "play/play") {
			EXPECT_EQ(e->get().hint_string, "");
		}
	}

	// Any other resource empties the library.
	player->set_sample_library(library);
	// A sample is a resource but not a sample library, so the conversion gives null and replaces
	// the library set just before.
	Ref<Sample> other = memnew(Sample);
	player->set("config/samples", other);
	EXPECT_TRUE(player->get_sample_library().is_null());
}

TEST_F(SamplePlayerTest, ClassRecord) {
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("SamplePlayer"), "Node");
	// Class constants are plain ints, so the unsigned invalid id appears as -1, all bits set. Its
	// lower half is 0xFFFF, a slot that the polyphony limit rules out, so it cannot equal a real
	// id.
	const std::pair<const char *, int> constants[] = { { "FILTER_NONE", 0 }, { "FILTER_HIGH_SHELF", 8 }, { "REVERB_SMALL", 0 }, { "REVERB_HALL", 3 }, { "INVALID_VOICE_ID", -1 } };
	for (const auto &c : constants)
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("SamplePlayer", c.first), c.second) << c.first;
	List<MethodInfo> bound;
	ObjectTypeDB::get_method_list("SamplePlayer", &bound, true);
	// Counts the methods bound by the class itself, so binding or removing one means changing this
	// number.
	EXPECT_EQ(bound.size(), 51);
	const struct {
		const char *name;
		int args, defaults;
	} methods[] = { { "play", 2, 1 }, { "set_pan", 4, 2 }, { "set_filter", 5, 1 }, { "set_default_pan", 3, 2 }, { "set_default_filter", 4, 1 }, { "is_voice_active", 1, 0 } };
	for (const auto &m : methods) {
		MethodBind *mb = ObjectTypeDB::get_method("SamplePlayer", m.name);
		ASSERT_NE(mb, nullptr) << m.name;
		EXPECT_EQ(mb->get_argument_count(), m.args) << m.name;
		EXPECT_EQ(mb->get_default_argument_count(), m.defaults) << m.name;
	}
	EXPECT_EQ(ObjectTypeDB::get_method("SamplePlayer", "play")->get_default_argument(1), Variant(false));
	// The index is the argument's position, with the voice id at 0. The default is stored as an
	// int, and its type is part of the record.
	EXPECT_EQ(ObjectTypeDB::get_method("SamplePlayer", "set_pan")->get_default_argument(2).get_type(), Variant::INT);

	// A script's int id reaches the voice as the unsigned id.
	add("a", 22050);
	Variant id = player->call("play", "a");
	server.rec.answers["voice_is_active"] = true;
	EXPECT_TRUE(bool(player->call("is_voice_active", id)));
}

TEST_F(SamplePlayerTest, VoicesHoldTheirSamplesUntilReplacedOrStopped) {
	player->set_polyphony(2);
	RID rid;
	{
		// The local reference ends with this block, leaving the library as the sample's only
		// owner. Just the RID is kept, to recognize the free call later.
		Ref<Sample> s = add("a", 22050);
		rid = s->get_rid();
	}
	SamplePlayer::VoiceID id = player->play("a");
	// The library and its sample go; the voice still holds the sample.
	library->remove_sample("a");
	library = Ref<SampleLibrary>();
	player->set_sample_library(Ref<SampleLibrary>());
	auto sample_freed = [&]() {
		for (const RecordedCall &c : server.rec.calls)
			if (c.name == "free" && RID(c.args[0]) == rid)
				return true;
		return false;
	};
	EXPECT_FALSE(sample_freed());
	// The voice can still be changed without a library, as its settings and its sample are held in
	// its own entry.
	player->set_volume(id, 0.5);
	// Stopping drops the last reference, so the sample's server side is freed within this call.
	player->stop(id);
	EXPECT_TRUE(sample_freed());

	// The player freed while its voices play frees every server voice and then its samples.
	library.instance();
	player->set_sample_library(library);
	add("b", 22050);
	player->play("b");
	// Two voices now share one sample. It has to be freed once, after both references are gone,
	// which gives three frees and not four.
	player->play("b");
	library = Ref<SampleLibrary>();
	player->set_sample_library(Ref<SampleLibrary>());
	server.rec.calls.clear();
	memdelete(player);
	// Tells TearDown that the player is already gone.
	player = nullptr;
	std::vector<std::string> names = calls();
	EXPECT_EQ(std::count(names.begin(), names.end(), "free"), 3); // two voices, then the sample
	EXPECT_EQ(RID(server.rec.calls.back().args[0]).is_valid(), true);
}

TEST(SamplePlayerStoredForm, RoundTripsThroughTextAndBinaryScenes) {
	register_scene_types();
	// Declared before the resources so that it outlives them: samples and voices free their server
	// side on destruction.
	SoftwareAudio audio;
	TempFolder tmp("tarvo-sample-player");
	tmp.make_dir("project");
	TestGlobals globals(tmp.str("project"));

	Ref<SampleLibrary> library = memnew(SampleLibrary);
	Ref<Sample> s = memnew(Sample);
	s->create(Sample::FORMAT_PCM16, false, 64);
	s->set_mix_rate(11025);
	library->add_sample("a", s);
	SamplePlayer *made = memnew(SamplePlayer);
	made->set_name("Player");
	made->set_sample_library(library);
	made->set_polyphony(5);
	made->set_default_volume_db(-4);
	made->set_default_filter(SamplePlayer::FILTER_LOWPASS, 900, 2, 0.5);
	made->set_default_reverb(SamplePlayer::REVERB_SMALL, 0.25);
	// Really plays and stores the name, so the saved scene has something to leave out.
	made->set("play/play", "a");
	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(made), OK);
	// The packed scene has its own copy of the properties, so both files are written without the
	// node.
	memdelete(made);

	for (const char *path : { "res://player.tscn", "res://player.scn" }) {
		SCOPED_TRACE(path);
		ASSERT_EQ(ResourceSaver::save(path, packed), OK);
		// The last argument bypasses the resource cache, so each pass reads the file just written
		// and not an object still in memory.
		Ref<PackedScene> loaded = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(loaded.is_valid());
		Node *n = loaded->instance(false);
		ASSERT_NE(n, nullptr);
		SamplePlayer *p = n->cast_to<SamplePlayer>();
		ASSERT_NE(p, nullptr);
		EXPECT_EQ(p->get_polyphony(), 5);
		EXPECT_EQ(p->get_default_volume_db(), -4.0f);
		EXPECT_EQ(p->get_default_filter_type(), SamplePlayer::FILTER_LOWPASS);
		EXPECT_EQ(p->get_default_filter_cutoff(), 900.0f);
		EXPECT_EQ(p->get_default_filter_gain(), 0.5f);
		EXPECT_EQ(p->get_default_reverb_room(), SamplePlayer::REVERB_SMALL);
		EXPECT_EQ(p->get_default_reverb(), 0.25f);
		ASSERT_TRUE(p->get_sample_library().is_valid());
		EXPECT_EQ(p->get_sample_library()->get_sample("a")->get_mix_rate(), 11025);
		EXPECT_EQ(String(p->get("play/play")), ""); // never stored: silent
		memdelete(n);
	}
	std::string text = tmp.read("project/player.tscn");
	EXPECT_EQ(text.find("play/play"), std::string::npos) << text;
	EXPECT_NE(text.find("default/filter/cutoff = 900"), std::string::npos) << text;

	// A scene that sets the trigger plays from the loaded property.
	size_t at = text.find("config/samples");
	ASSERT_NE(at, std::string::npos) << text;
	// The trigger goes right after the line that sets the library, because properties are applied
	// in file order and without a library the trigger does nothing. The polyphony of 5 stands
	// before both, so the first play lands in slot 1 and the id is 65537.
	text.insert(text.find('\n', at) + 1, "play/play = \"a\"\n");
	tmp.write("project/trigger.tscn", text);
	Ref<PackedScene> trigger = ResourceLoader::load("res://trigger.tscn", "", true);
	ASSERT_TRUE(trigger.is_valid());
	Node *n = trigger->instance(false);
	ASSERT_NE(n, nullptr);
	SamplePlayer *p = n->cast_to<SamplePlayer>();
	EXPECT_EQ(String(p->get("play/play")), "a");
	EXPECT_EQ(p->get_mix_rate((1u << 16) | 1u), 11025); // the first play, slot 1
	memdelete(n);
}

// Over the software audio server mixed by a driver the test steps: a voice is
// active while its sample sounds and ends after the sample's length; freeing
// the library, the sample and then the player while voices play leaves the
// mix reading nothing freed (the voices hold their samples).
TEST(SamplePlayerMixed, VoicesSoundEndAndOutliveTheirLibrary) {
	register_scene_types();
	AudioDriverSW *previous = AudioDriverSW::get_singleton();
	StepDriver driver;
	driver.set_singleton();
	SampleManagerMallocSW samples;
	AudioServerSW *server = memnew(AudioServerSW(&samples));
	server->init();
	// Two channels of 4096 frames, the most a single step may ask for.
	std::vector<int32_t> out(4096 * 2);
	auto step = [&](int p_frames) { driver.request(p_frames, out.data()); };
	{
		Ref<SampleLibrary> library = memnew(SampleLibrary);
		Ref<Sample> s = memnew(Sample);
		s->create(Sample::FORMAT_PCM16, false, 1000);
		DVector<uint8_t> data;
		// 1000 frames of one 16-bit channel take 2000 bytes.
		data.resize(2000);
		for (int i = 0; i < 2000; i++)
			data.set(i, uint8_t(i * 7));
		s->set_data(data);
		s->set_mix_rate(44100);
		library->add_sample("a", s);
		SamplePlayer *player = memnew(SamplePlayer);
		// Two voices let the later pair of plays sound together; with one, the second would
		// replace the first.
		player->set_polyphony(2);
		player->set_sample_library(library);

		SamplePlayer::VoiceID id = player->play("a");
		step(256);
		EXPECT_TRUE(player->is_voice_active(id));
		EXPECT_TRUE(player->is_active());
		// Brings the total to 1280 frames, past the sample's 1000, where the first step of 256 was
		// still inside it.
		step(1024);
		EXPECT_FALSE(player->is_voice_active(id)); // 1,000 frames have passed

		SamplePlayer::VoiceID again = player->play("a");
		SamplePlayer::VoiceID other = player->play("a");
		step(64);
		EXPECT_TRUE(player->is_voice_active(again));
		// Local references and the player's library are all dropped, so from here only the two
		// voices keep the sample's data alive.
		library = Ref<SampleLibrary>();
		s = Ref<Sample>();
		player->set_sample_library(Ref<SampleLibrary>());
		step(256); // both voices still read the sample's bytes
		EXPECT_TRUE(player->is_voice_active(other));
		player->stop(again);
		step(64);
		memdelete(player); // frees the voice still playing, then its sample
		// Mixes once more with the player gone. No expectation follows, as the step itself is the
		// check: a voice left in the mixer would read freed sample data here.
		step(256);
	}
	// The inner block has ended, so every reference to the samples is gone before the server shuts
	// down. The earlier driver is put back afterwards because the step driver is a local and is
	// about to be destroyed.
	server->finish();
	memdelete(server);
	if (previous)
		previous->set_singleton();
}
