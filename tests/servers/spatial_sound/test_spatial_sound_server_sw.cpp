/* The 3D positional sound server's records and operations: parameter
 * defaults and round trips, room operations reaching a space's default room,
 * polyphony, the choice of voice, streams attached and detached, the free
 * order, the refusals and the leak lines printed at finish. */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/os/os.h"
#include "tests/servers/spatial_sound/recording_audio_server.h"
#include "tests/support/print_capture.h"

namespace {

typedef SpatialSoundServer SS;

/* Names a record by its id, as the server's leak lines do. */
struct RidOfId : RID_OwnerBase {
	RID make(uint32_t p_id) const {
		RID rid;
		_set_data(rid, p_id);
		return rid;
	}
	bool owns(const RID &) const override { return false; }
	void get_owned_list(List<RID> *) const override {}
};

TEST(SpatialSoundServerSW, ParameterDefaultsAndRoundTrips) {
	SoundFixture f;
	SpatialSoundServerSW *ss = f.sound;
	RID space = ss->space_create();
	RID room = ss->room_create();
	RID source = ss->source_create(space);
	RID listener = ss->listener_create();

	const float room_defaults[] = { 1, 1, 1, 0, 0, 0, 1, 5000, -24, 1, 0 };
	const float source_defaults[] = { 0, 1, 1, 100, 1, 180, -6 };
	const float listener_defaults[] = { 0, 1, 1, 60, -6 };
	for (int i = 0; i < SS::ROOM_PARAM_MAX; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(ss->room_get_param(room, (SS::RoomParam)i), room_defaults[i]);
		ss->room_set_param(room, (SS::RoomParam)i, 0.25f + i);
		EXPECT_EQ(ss->room_get_param(room, (SS::RoomParam)i), 0.25f + i);
	}
	for (int i = 0; i < SS::SOURCE_PARAM_MAX; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(ss->source_get_param(source, (SS::SourceParam)i), source_defaults[i]);
		ss->source_set_param(source, (SS::SourceParam)i, 0.5f + i);
		EXPECT_EQ(ss->source_get_param(source, (SS::SourceParam)i), 0.5f + i);
	}
	for (int i = 0; i < SS::LISTENER_PARAM_MAX; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(ss->listener_get_param(listener, (SS::ListenerParam)i), listener_defaults[i]);
		ss->listener_set_param(listener, (SS::ListenerParam)i, 0.75f + i);
		EXPECT_EQ(ss->listener_get_param(listener, (SS::ListenerParam)i), 0.75f + i);
	}
	EXPECT_EQ(ss->room_get_reverb(room), SS::ROOM_REVERB_HALL);
	EXPECT_EQ(ss->room_get_level(room), -1);
	EXPECT_EQ(ss->room_get_space(room), RID());
	ss->room_set_level(room, 3);
	ss->room_set_reverb(room, SS::ROOM_REVERB_MEDIUM);
	ss->room_set_force_params_to_all_sources(room, true);
	EXPECT_EQ(ss->room_get_level(room), 3);
	EXPECT_EQ(ss->room_get_reverb(room), SS::ROOM_REVERB_MEDIUM);
	EXPECT_TRUE(ss->room_is_forcing_params_to_all_sources(room));
	ss->room_set_space(room, space);
	EXPECT_EQ(ss->room_get_space(room), space);

	// Transforms of sources and listeners are kept orthonormal; rooms keep theirs.
	Transform skewed(Matrix3(2, 0.5, 0, 0, 3, 0, 0, 0, 4), Vector3(1, 2, 3));
	ss->source_set_transform(source, skewed);
	ss->listener_set_transform(listener, skewed);
	ss->room_set_transform(room, skewed);
	EXPECT_EQ(ss->source_get_transform(source), skewed.orthonormalized());
	EXPECT_EQ(ss->listener_get_transform(listener), skewed.orthonormalized());
	EXPECT_EQ(ss->room_get_transform(room), skewed);

	ReportCapture reports;
	EXPECT_EQ(ss->room_get_param(room, SS::ROOM_PARAM_MAX), 0);
	ss->source_set_param(source, SS::SOURCE_PARAM_MAX, 1);
	EXPECT_EQ(ss->listener_get_param(listener, SS::LISTENER_PARAM_MAX), 0);
	const std::vector<std::string> expected = {
		"Index p_param out of size (ROOM_PARAM_MAX).",
		"Index p_param out of size (SOURCE_PARAM_MAX).",
		"Index p_param out of size (LISTENER_PARAM_MAX).",
	};
	EXPECT_EQ(reports.texts(), expected);
	ss->free(listener);
	ss->free(space);
	ss->free(room);
}

// Room operations given a space act on its default room, except those that
// take rooms only.
TEST(SpatialSoundServerSW, SpaceStandsForItsDefaultRoom) {
	SoundFixture f;
	SpatialSoundServerSW *ss = f.sound;
	RID space = ss->space_create();
	EXPECT_EQ(ss->room_get_reverb(space), SS::ROOM_REVERB_HALL);
	ss->room_set_param(space, SS::ROOM_PARAM_REVERB_SEND, 0.5f);
	EXPECT_EQ(ss->room_get_param(space, SS::ROOM_PARAM_REVERB_SEND), 0.5f);
	ss->room_set_reverb(space, SS::ROOM_REVERB_SMALL);
	EXPECT_EQ(ss->room_get_reverb(space), SS::ROOM_REVERB_SMALL);

	ReportCapture reports;
	ss->room_set_level(space, 4);
	ss->room_set_bounds(space, BSP_Tree());
	EXPECT_EQ(reports.count(), 4u);
	EXPECT_EQ(reports.reports[1].error, "Condition ' !room ' is true.");
	EXPECT_EQ(reports.reports[3].error, "Condition ' !room ' is true.");
	ss->free(space);
}

TEST(SpatialSoundServerSW, PolyphonyAndTheChoiceOfVoice) {
	SoundFixture f;
	SpatialSoundServerSW *ss = f.sound;
	RID space = ss->space_create();
	RID source = ss->source_create(space);
	RID sample = f.constant_sample(64, 1000);
	EXPECT_EQ(ss->source_get_polyphony(source), 1);
	{
		ReportCapture reports;
		ss->source_set_polyphony(source, 40);
		ss->source_set_polyphony(source, 0);
		const std::vector<std::string> expected = { "Voices will be clipped to 32", "Condition ' p_voice_count<=0 ' is true." };
		EXPECT_EQ(reports.texts(), expected);
		EXPECT_EQ(ss->source_get_polyphony(source), 32);
	}
	ss->source_set_polyphony(source, 4);
	const int created = f.audio->voices_created;
	const int freed = f.audio->voices_freed;

	// The next voice follows the last one played and wraps to 0.
	EXPECT_EQ(ss->source_play_sample(source, sample, 44100, 3), 3);
	EXPECT_EQ(ss->source_play_sample(source, sample, 44100, SS::SOURCE_NEXT_VOICE), 0);
	EXPECT_EQ(ss->source_play_sample(source, sample, 44100, 1), 1);
	EXPECT_EQ(ss->source_play_sample(source, sample, 44100, SS::SOURCE_NEXT_VOICE), 2);
	for (int v : { 0, 1, 2, 3 })
		EXPECT_TRUE(ss->source_is_voice_active(source, v)); // before any update
	{
		ReportCapture reports;
		EXPECT_EQ(ss->source_play_sample(source, sample, 44100, -1), SS::SOURCE_INVALID_VOICE);
		EXPECT_EQ(ss->source_play_sample(source, sample, 44100, 4), SS::SOURCE_INVALID_VOICE);
		EXPECT_EQ(reports.texts(), std::vector<std::string>(2, "Index to_play out of size (source->voices.size())."));
	}
	EXPECT_EQ(ss->source_play_sample(source, sample, 44100, SS::SOURCE_NEXT_VOICE), 3); // last_voice unchanged

	// Shrinking drops the voices past the new size and their audio server voices.
	ss->source_set_polyphony(source, 2);
	EXPECT_EQ(f.audio->voices_freed - freed, 2);
	EXPECT_EQ(f.audio->voices_created, created);
	EXPECT_EQ(ss->source_play_sample(source, sample, 44100, SS::SOURCE_NEXT_VOICE), 0);
	ss->source_set_polyphony(source, 3);
	EXPECT_EQ(f.audio->voices_created - created, 1);
	EXPECT_FALSE(ss->source_is_voice_active(source, 2));

	ss->source_stop_voice(source, 0);
	EXPECT_FALSE(ss->source_is_voice_active(source, 0));
	{
		ReportCapture reports;
		ss->source_stop_voice(source, 3);
		EXPECT_FALSE(ss->source_is_voice_active(source, 5));
		EXPECT_EQ(reports.texts(), std::vector<std::string>(2, "Index p_voice out of size (source->voices.size())."));
	}
	ss->free(space);
	EXPECT_EQ(f.audio->voices_freed - freed, 2 + 3);
	f.audio->free(sample);
}

// A stream is attached once however often it is given; one wider than four
// channels is refused before it is ever pulled.
TEST(SpatialSoundServerSW, StreamsAttachAndDetach) {
	SoundFixture f;
	SpatialSoundServerSW *ss = f.sound;
	RID space = ss->space_create();
	RID source = ss->source_create(space);
	ConstantStream stereo(2, { 1, 2 });
	ConstantStream wide(6, { 1, 2, 3, 4, 5, 6 });
	ss->source_set_audio_stream(source, nullptr); // nothing attached: nothing changes
	ss->source_set_audio_stream(source, &stereo);
	ss->source_set_audio_stream(source, &stereo);
	EXPECT_EQ(stereo.rate, 44100);
	{
		ReportCapture reports;
		ss->source_set_audio_stream(source, &wide);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' p_stream && p_stream->get_channel_count() > INTERNAL_BUFFER_MAX_CHANNELS ' is true." });
	}
	EXPECT_EQ(wide.rate, 0);
	f.request(256);
	EXPECT_GT(stereo.mixes, 0);
	EXPECT_EQ(wide.mixes, 0);
	ss->free(source); // detaches it
	f.request(256);
	const int mixes = stereo.mixes;
	f.request(256);
	EXPECT_EQ(stereo.mixes, mixes);
	ss->free(space);
}

// A space takes its sources, listeners' membership and default room with it;
// its other rooms live on without a space. A default room goes only with its
// space.
TEST(SpatialSoundServerSW, FreeOrderAndRefusals) {
	SoundFixture f;
	SpatialSoundServerSW *ss = f.sound;
	RID space = ss->space_create();
	RID room = ss->room_create();
	ss->room_set_space(room, space);
	RID source = ss->source_create(space);
	RID listener = ss->listener_create();
	ss->listener_set_space(listener, space);
	{
		ReportCapture reports;
		EXPECT_EQ(ss->source_create(RID()), RID());
		EXPECT_EQ(reports.last().error, "Condition ' !space ' is true. returned: RID()");
		reports.clear();
		ss->free(RID());
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Attempt to free invalid ID" });
	}

	ss->free(space);
	EXPECT_EQ(ss->room_get_space(room), RID());
	ReportCapture reports;
	ss->listener_set_space(listener, RID()); // already detached: no report
	EXPECT_TRUE(reports.empty());
	EXPECT_EQ(ss->source_get_polyphony(source), -1);
	EXPECT_EQ(reports.last().error, "Condition ' !source ' is true. returned: -1");
	ss->free(room);
	ss->free(listener);
}

// update starts every source's search from its space's default room, so
// that room goes only with its space.
TEST(SpatialSoundServerSW, DefaultRoomIsFreedOnlyWithItsSpace) {
	SoundFixture f;
	SpatialSoundServerSW *ss = f.sound;
	RID space = ss->space_create();
	RID default_room = RidOfId().make(space.get_id() + 1); // made right after its space
	ASSERT_EQ(ss->room_get_space(default_room), space);
	{
		ReportCapture reports;
		ss->free(default_room);
		// Moved out of its space first, it is still refused.
		ss->room_set_space(default_room, RID());
		ss->free(default_room);
		EXPECT_EQ(reports.texts(), std::vector<std::string>(2, "Condition ' room->default_of.is_valid() ' is true."));
	}
	ss->room_set_space(default_room, space);
	EXPECT_EQ(ss->room_get_space(default_room), space);
	ss->free(space);
	ReportCapture reports;
	EXPECT_EQ(ss->room_get_space(default_room), RID());
	EXPECT_EQ(reports.count(), 2u);
}

// finish frees every record still alive, in the order sources, listeners,
// rooms, spaces; with verbose output it prints one line for each.
TEST(SpatialSoundServerSW, LeakLinesUnderVerboseOutput) {
	for (bool verbose : { false, true }) {
		SCOPED_TRACE(verbose);
		SoundFixture f;
		SpatialSoundServerSW *ss = f.sound;
		RID space = ss->space_create();
		RID source = ss->source_create(space);
		RID listener = ss->listener_create();
		ss->listener_set_space(listener, space);
		RID room = ss->room_create();
		PrintCapture prints;
		ReportCapture reports;
		{
			VerboseOutput output(verbose);
			ss->finish();
		}
		EXPECT_TRUE(reports.empty());
		if (!verbose) {
			EXPECT_TRUE(prints.lines.empty());
		} else {
			ASSERT_EQ(prints.lines.size(), 5u); // the default room too
			auto line = [](RID p_rid, const char *p_type) { return "Leaked RID (" + std::to_string(p_rid.get_id()) + ") of type " + p_type; };
			EXPECT_EQ(prints.lines[0], line(source, "Source"));
			EXPECT_EQ(prints.lines[1], line(listener, "Listener"));
			EXPECT_EQ(prints.lines[2].substr(0, 12), "Leaked RID (");
			EXPECT_TRUE(std::find(prints.lines.begin() + 2, prints.lines.begin() + 4, line(room, "Room")) != prints.lines.begin() + 4);
			EXPECT_EQ(prints.lines[4], line(space, "Space"));
		}
		ss->init(); // the fixture finishes it again
	}
}

} // namespace
