/* The 2D positional sound server's records and operations: parameter
 * defaults and round trips, room operations reaching a space's default room,
 * the reports for unknown records, polyphony and the choice of voice,
 * streams attached and refused, the free order, the default room that goes
 * only with its space, and the leak lines of a finish with live records. */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/os/os.h"
#include "tests/servers/spatial_sound/recording_audio_server.h"
#include "tests/support/print_capture.h"

namespace {

typedef SpatialSound2DServer SS;

TEST(SpatialSound2DServerSW, ParameterDefaultsAndRoundTrips) {
	SoundFixture2D f;
	SpatialSound2DServerSW *ss = f.sound;
	EXPECT_EQ(SpatialSound2DServer::get_singleton(), ss);
	EXPECT_EQ(ss->get_type(), "SpatialSound2DServerSW");
	EXPECT_TRUE(ss->is_type("SpatialSound2DServer"));
	RID space = ss->space_create();
	RID room = ss->room_create();
	RID source = ss->source_create(space);
	RID listener = ss->listener_create();

	const float room_defaults[] = { 1, 0, 0, 0, 1, 5000, -24, 1, 0 };
	const float source_defaults[] = { 0, 1, 1, 100, 1 };
	const float listener_defaults[] = { 0, 1, 1, 128 };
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
	EXPECT_EQ(ss->room_get_bounds(room).size(), 0);
	EXPECT_FALSE(ss->room_is_forcing_params_to_all_sources(room));
	EXPECT_EQ(ss->room_get_space(room), RID());
	DVector<Vector2> bounds;
	bounds.push_back(Vector2(0, 0));
	bounds.push_back(Vector2(4, 0));
	bounds.push_back(Vector2(0, 4));
	ss->room_set_bounds(room, bounds);
	ss->room_set_level(room, 3);
	ss->room_set_reverb(room, SS::ROOM_REVERB_MEDIUM);
	ss->room_set_force_params_to_all_sources(room, true);
	ss->room_set_space(room, space);
	EXPECT_EQ(ss->room_get_bounds(room).size(), 3);
	EXPECT_EQ(ss->room_get_bounds(room)[2], Vector2(0, 4));
	EXPECT_EQ(ss->room_get_level(room), 3);
	EXPECT_EQ(ss->room_get_reverb(room), SS::ROOM_REVERB_MEDIUM);
	EXPECT_TRUE(ss->room_is_forcing_params_to_all_sources(room));
	EXPECT_EQ(ss->room_get_space(room), space);

	// Transforms of sources and listeners are kept orthonormal; rooms keep theirs.
	const Matrix32 skewed(2, 0.5f, 0, 3, 1, 2);
	ss->source_set_transform(source, skewed);
	ss->listener_set_transform(listener, skewed);
	ss->room_set_transform(room, skewed);
	EXPECT_EQ(ss->source_get_transform(source), skewed.orthonormalized());
	EXPECT_EQ(ss->listener_get_transform(listener), skewed.orthonormalized());
	EXPECT_EQ(ss->room_get_transform(room), skewed);

	ReportCapture reports;
	EXPECT_EQ(ss->room_get_param(room, SS::ROOM_PARAM_MAX), 0);
	ss->room_set_param(space, SS::ROOM_PARAM_MAX, 1);
	ss->source_set_param(source, SS::SOURCE_PARAM_MAX, 1);
	EXPECT_EQ(ss->source_get_param(source, (SS::SourceParam)-1), 0);
	EXPECT_EQ(ss->listener_get_param(listener, SS::LISTENER_PARAM_MAX), 0);
	const std::vector<std::string> expected = {
		"Index p_param out of size (ROOM_PARAM_MAX).",
		"Index p_param out of size (ROOM_PARAM_MAX).",
		"Index p_param out of size (SOURCE_PARAM_MAX).",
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
TEST(SpatialSound2DServerSW, SpaceStandsForItsDefaultRoom) {
	SoundFixture2D f;
	SpatialSound2DServerSW *ss = f.sound;
	RID space = ss->space_create();
	ss->room_set_param(space, SS::ROOM_PARAM_VOLUME_SCALE_DB, -6);
	ss->room_set_reverb(space, SS::ROOM_REVERB_SMALL);
	ss->room_set_force_params_to_all_sources(space, true);
	ss->room_set_transform(space, Matrix32(2, 0, 0, 2, 5, 5));
	EXPECT_EQ(ss->room_get_param(space, SS::ROOM_PARAM_VOLUME_SCALE_DB), -6);
	EXPECT_EQ(ss->room_get_reverb(space), SS::ROOM_REVERB_SMALL);
	EXPECT_TRUE(ss->room_is_forcing_params_to_all_sources(space));
	EXPECT_EQ(ss->room_get_transform(space), Matrix32(2, 0, 0, 2, 5, 5));

	ReportCapture reports;
	ss->room_set_level(space, 1);
	EXPECT_EQ(ss->room_get_level(space), 0);
	ss->room_set_bounds(space, DVector<Vector2>());
	EXPECT_EQ(ss->room_get_space(space), RID());
	const std::vector<std::string> expected = {
		"Condition ' !elem ' is true. returned: __null",
		"Condition ' !room ' is true.",
		"Condition ' !elem ' is true. returned: __null",
		"Condition ' !room ' is true. returned: 0",
		"Condition ' !elem ' is true. returned: __null",
		"Condition ' !room ' is true.",
		"Condition ' !elem ' is true. returned: __null",
		"Condition ' !room ' is true. returned: RID()",
	};
	EXPECT_EQ(reports.texts(), expected);
	ss->free(space);
}

// Every operation given a RID its owner does not know reports the owner's
// lookup, then its own check, and answers its default.
TEST(SpatialSound2DServerSW, UnknownRecordsAreReported) {
	SoundFixture2D f;
	SpatialSound2DServerSW *ss = f.sound;
	const RID none;
	const struct {
		const char *report;
		std::function<bool()> call; // whether the answer is the default
	} rows[] = {
		{ "Condition ' !room ' is true. returned: DVector<Point2>()", [&] { return ss->room_get_bounds(none).size() == 0; } },
		{ "Condition ' !room ' is true. returned: Matrix32()", [&] { return ss->room_get_transform(none) == Matrix32(); } },
		{ "Condition ' !room ' is true. returned: 0", [&] { return ss->room_get_param(none, SS::ROOM_PARAM_PITCH_SCALE) == 0; } },
		{ "Condition ' !room ' is true. returned: ROOM_REVERB_SMALL", [&] { return ss->room_get_reverb(none) == SS::ROOM_REVERB_SMALL; } },
		{ "Condition ' !room ' is true. returned: false", [&] { return !ss->room_is_forcing_params_to_all_sources(none); } },
		{ "Condition ' !room ' is true.", [&] { ss->room_set_space(none, none); return true; } },
		{ "Condition ' !source ' is true. returned: Matrix32()", [&] { return ss->source_get_transform(none) == Matrix32(); } },
		{ "Condition ' !source ' is true. returned: -1", [&] { return ss->source_get_polyphony(none) == -1; } },
		{ "Condition ' !source ' is true. returned: 0", [&] { return ss->source_get_param(none, SS::SOURCE_PARAM_VOLUME_DB) == 0; } },
		{ "Condition ' !source ' is true. returned: SOURCE_INVALID_VOICE", [&] { return ss->source_play_sample(none, none, 44100, 0) == SS::SOURCE_INVALID_VOICE; } },
		{ "Condition ' !source ' is true. returned: false", [&] { return !ss->source_is_voice_active(none, 0); } },
		{ "Condition ' !source ' is true.", [&] { ss->source_set_audio_stream(none, nullptr); return true; } },
		{ "Condition ' !source ' is true.", [&] { ss->source_stop_voice(none, 0); return true; } },
		{ "Condition ' !source ' is true.", [&] { ss->source_voice_set_pitch_scale(none, 0, 2); return true; } },
		{ "Condition ' !listener ' is true. returned: Matrix32()", [&] { return ss->listener_get_transform(none) == Matrix32(); } },
		{ "Condition ' !listener ' is true. returned: 0", [&] { return ss->listener_get_param(none, SS::LISTENER_PARAM_PAN_RANGE) == 0; } },
		{ "Condition ' !listener ' is true.", [&] { ss->listener_set_space(none, none); return true; } },
		{ "Condition ' !space ' is true. returned: RID()", [&] { return ss->source_create(none) == RID(); } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.report);
		ReportCapture reports;
		EXPECT_TRUE(row.call());
		const std::vector<std::string> expected = { "Condition ' !elem ' is true. returned: __null", row.report };
		EXPECT_EQ(reports.texts(), expected);
	}
}

TEST(SpatialSound2DServerSW, PolyphonyAndTheChoiceOfVoice) {
	SoundFixture2D f;
	SpatialSound2DServerSW *ss = f.sound;
	RID space = ss->space_create();
	RID source = ss->source_create(space);
	ss->source_set_transform(source, Matrix32(0, Vector2(10, 0)));
	RID listener = ss->listener_create();
	ss->listener_set_space(listener, space);
	RID sample = f.constant_sample(1 << 14, 1000);
	EXPECT_EQ(ss->source_get_polyphony(source), 1);
	EXPECT_EQ(ss->source_play_sample(source, sample, 44100, SS::SOURCE_NEXT_VOICE), 0);
	EXPECT_EQ(ss->source_play_sample(source, sample, 44100, SS::SOURCE_NEXT_VOICE), 0);
	{
		ReportCapture reports;
		ss->source_set_polyphony(source, 40);
		EXPECT_EQ(ss->source_get_polyphony(source), 32);
		ss->source_set_polyphony(source, 0);
		EXPECT_EQ(ss->source_get_polyphony(source), 32);
		const std::vector<std::string> expected = { "Voices will be clipped to 32", "Condition ' p_voice_count<=0 ' is true." };
		EXPECT_EQ(reports.texts(), expected);
		EXPECT_EQ(reports.reports[0].type, ERR_HANDLER_ERROR);
	}
	ss->source_set_polyphony(source, 4);
	const int created = f.audio->voices_created;
	const int freed = f.audio->voices_freed;

	// After voice 0, the next voice is 1, then 2, 3, and back to 0.
	for (int expected : { 1, 2, 3, 0, 1 })
		EXPECT_EQ(ss->source_play_sample(source, sample, 44100, SS::SOURCE_NEXT_VOICE), expected);
	EXPECT_EQ(ss->source_play_sample(source, sample, 44100, 3), 3);
	for (int v : { 0, 1, 2, 3 })
		EXPECT_TRUE(ss->source_is_voice_active(source, v)); // before any update
	{
		ReportCapture reports;
		EXPECT_EQ(ss->source_play_sample(source, sample, 44100, 4), SS::SOURCE_INVALID_VOICE);
		EXPECT_EQ(ss->source_play_sample(source, sample, 44100, SS::SOURCE_INVALID_VOICE), SS::SOURCE_INVALID_VOICE);
		EXPECT_EQ(reports.texts(), std::vector<std::string>(2, "Index to_play out of size (source->voices.size())."));
	}
	ss->update(0.016f);
	EXPECT_EQ(f.audio->names().size(), 4u * 6u); // four plays, each with its five settings

	// Cutting to 2 drops voices 2 and 3 with their audio server voices; the
	// last voice played stays 3, so the next one is 0.
	ss->source_set_polyphony(source, 2);
	EXPECT_EQ(f.audio->voices_freed - freed, 2);
	EXPECT_EQ(f.audio->voices_created, created);
	EXPECT_EQ(ss->source_play_sample(source, sample, 44100, SS::SOURCE_NEXT_VOICE), 0);
	f.audio->calls.clear();
	ss->update(0.016f);
	EXPECT_EQ(f.audio->names().size(), 6u); // voice 0 again; voice 1 unchanged
	ss->source_set_polyphony(source, 3);
	EXPECT_EQ(f.audio->voices_created - created, 1);
	EXPECT_FALSE(ss->source_is_voice_active(source, 2));

	f.audio->calls.clear();
	ss->source_stop_voice(source, 0);
	ss->source_stop_voice(source, 2); // idle: nothing to stop
	EXPECT_EQ(f.audio->names(), std::vector<std::string>{ "stop" });
	EXPECT_FALSE(ss->source_is_voice_active(source, 0));
	{
		ReportCapture reports;
		ss->source_stop_voice(source, 3);
		EXPECT_FALSE(ss->source_is_voice_active(source, -1));
		ss->source_voice_set_volume_scale_db(source, 5, -6);
		EXPECT_EQ(reports.texts(), std::vector<std::string>(3, "Index p_voice out of size (source->voices.size())."));
	}
	ss->free(space);
	ss->free(listener);
	EXPECT_EQ(f.audio->voices_freed - freed, 2 + 3);
	f.audio->free(sample);
}

// A stream is attached once however often it is given; one wider than four
// channels is refused before it is ever pulled, and a detached or freed
// source is no longer pulled.
TEST(SpatialSound2DServerSW, StreamsAttachAndDetach) {
	SoundFixture2D f;
	SpatialSound2DServerSW *ss = f.sound;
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
	ss->source_set_audio_stream(source, nullptr);
	int mixes = stereo.mixes;
	f.request(256);
	EXPECT_EQ(stereo.mixes, mixes);
	ss->source_set_audio_stream(source, &stereo);
	f.request(256);
	EXPECT_GT(stereo.mixes, mixes);
	ss->free(source); // detaches it
	mixes = stereo.mixes;
	f.request(256);
	EXPECT_EQ(stereo.mixes, mixes);
	ss->free(space);
}

// A space takes its sources and its default room with it; a listener and a
// second room that were in it live on in no space.
TEST(SpatialSound2DServerSW, FreeOrder) {
	SoundFixture2D f;
	SpatialSound2DServerSW *ss = f.sound;
	RID space = ss->space_create();
	RID room = ss->room_create();
	ss->room_set_space(room, space);
	RID source = ss->source_create(space);
	ss->source_set_polyphony(source, 3);
	RID listener = ss->listener_create();
	ss->listener_set_space(listener, space);
	const int live = (int)f.audio->live_voices.size();

	ss->free(space);
	EXPECT_EQ((int)f.audio->live_voices.size(), live - 3);
	EXPECT_EQ(ss->room_get_space(room), RID());
	{
		ReportCapture reports;
		ss->listener_set_space(listener, RID()); // already in no space: no report
		EXPECT_TRUE(reports.empty());
		EXPECT_EQ(ss->source_get_polyphony(source), -1);
		EXPECT_EQ(reports.last().error, "Condition ' !source ' is true. returned: -1");
	}

	// Moved to an unknown space, a listener leaves its old space first.
	RID other = ss->space_create();
	ss->listener_set_space(listener, other);
	{
		ReportCapture reports;
		ss->listener_set_space(listener, room);
		EXPECT_EQ(reports.last().error, "Condition ' !space ' is true.");
	}
	ss->free(other); // would report if the listener were still in it
	{
		ReportCapture reports;
		ss->free(room);
		ss->free(listener);
		EXPECT_TRUE(reports.empty());
		ss->free(room);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Attempt to free invalid ID" });
	}
}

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

// update hears every source through its space's default room, so that room
// goes only with its space, even after it was moved out of it.
TEST(SpatialSound2DServerSW, DefaultRoomIsFreedOnlyWithItsSpace) {
	SoundFixture2D f;
	SpatialSound2DServerSW *ss = f.sound;
	RID space = ss->space_create();
	RID default_room = RidOfId().make(space.get_id() + 1); // made right after its space
	ASSERT_EQ(ss->room_get_space(default_room), space);
	{
		ReportCapture reports;
		ss->free(default_room);
		ss->room_set_space(default_room, RID());
		ss->free(default_room);
		EXPECT_EQ(reports.texts(), std::vector<std::string>(2, "Condition ' room->default_of.is_valid() ' is true."));
	}
	ss->room_set_param(space, SS::ROOM_PARAM_VOLUME_SCALE_DB, -3);
	EXPECT_EQ(ss->room_get_param(default_room, SS::ROOM_PARAM_VOLUME_SCALE_DB), -3);
	ss->free(space);
	ReportCapture reports;
	EXPECT_EQ(ss->room_get_space(default_room), RID());
	EXPECT_EQ(reports.count(), 2u);
}

// finish frees every record still alive, sources, listeners, rooms, then
// spaces, silently unless output is verbose, and reports nothing for the
// default rooms of live spaces.
TEST(SpatialSound2DServerSW, FinishWithLiveRecords) {
	for (bool verbose : { false, true }) {
		SCOPED_TRACE(verbose);
		SoundFixture2D f;
		SpatialSound2DServerSW *ss = f.sound;
		RID space = ss->space_create();
		RID default_room = RidOfId().make(space.get_id() + 1);
		RID source = ss->source_create(space);
		RID listener = ss->listener_create();
		ss->listener_set_space(listener, space);
		RID room = ss->room_create();
		ss->room_set_space(room, space);
		RID second = ss->space_create();
		ConstantStream stream(2, { 1, 2 });
		ss->source_set_audio_stream(source, &stream);
		PrintCapture prints;
		ReportCapture reports;
		{
			VerboseOutput output(verbose);
			ss->finish();
		}
		EXPECT_TRUE(reports.empty());
		EXPECT_EQ(f.audio->live_voices.size(), 0u);
		if (!verbose) {
			EXPECT_TRUE(prints.lines.empty());
		} else {
			auto line = [](RID p_rid, const char *p_type) { return "Leaked RID (" + std::to_string(p_rid.get_id()) + ") of type " + p_type; };
			std::vector<std::string> rooms(prints.lines.begin() + 2, prints.lines.end() - 2);
			std::sort(rooms.begin(), rooms.end());
			std::vector<std::string> expected_rooms = { line(default_room, "Room"), line(room, "Room"), line(RidOfId().make(second.get_id() + 1), "Room") };
			std::sort(expected_rooms.begin(), expected_rooms.end());
			ASSERT_EQ(prints.lines.size(), 7u);
			EXPECT_EQ(prints.lines[0], line(source, "Source"));
			EXPECT_EQ(prints.lines[1], line(listener, "Listener"));
			EXPECT_EQ(rooms, expected_rooms);
			EXPECT_EQ(prints.lines[5].substr(prints.lines[5].size() - 5), "Space");
			EXPECT_EQ(prints.lines[6].substr(prints.lines[6].size() - 5), "Space");
		}
		f.request(256);
		EXPECT_EQ(stream.mixes, 0); // the internal stream is gone
		ss->init(); // the fixture finishes it again
	}
}

} // namespace
