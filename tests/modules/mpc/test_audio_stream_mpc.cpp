// The Musepack stream against Debian's mpcenc/mpcdec: whole decodes within
// 1 LSB of mpcdec's WAV at every rate and layout, the rounding and clamping
// of the converter, the mix thresholds, the end and the seamless loop, the
// ignored positions, probe failures with both messages, forged channel
// counts refused, set_file on a playing playback, the bound "file" property,
// the loader and the registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "modules/mpc/audio_stream_mpc.h"
#include "modules/mpc/register_types.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/report_capture.h"

namespace {

// Built on the first call and kept until the process exits, so the tests share one set of encoded
// files and reference decodes. The first test asserts that it was made.
const MediaFixtures &media() {
	static MediaFixtures fixtures("mpc");
	return fixtures;
}

// set_file probes at once, so a bad file is reported from inside this call. A test that compares
// reports must have its ReportCapture in place before calling.
Ref<AudioStreamPlaybackMPC> probed(const std::string &p_name) {
	Ref<AudioStreamPlaybackMPC> pb = memnew(AudioStreamPlaybackMPC);
	pb->set_file(media().path(p_name));
	return pb;
}

} // namespace

TEST(MPCStream, WholeDecodesEqualMpcdecWithinOneStep) {
	ASSERT_TRUE(media().made);
	ASSERT_EQ(media().files.size(), 6u);
	for (const std::string &name : media().files) {
		SCOPED_TRACE(name);
		Ref<AudioStreamPlaybackMPC> pb = probed(name);
		// The expected format is read from the file name: "sine_44100_2.mpc" has 16 characters, so
		// index 11 is the '2', and the five characters from index 5 are "44100".
		const int channels = name[name.size() - 5] - '0';
		EXPECT_EQ(pb->get_channels(), channels);
		EXPECT_EQ(pb->get_mix_rate(), std::stoi(name.substr(5, 5)));
		// The probe alone must fill this in, before any play: 9216 for a mono file and 4608 for a
		// stereo one.
		EXPECT_EQ(pb->get_minimum_buffer_size(), 9216 / channels);
		pb->play(0);
		ASSERT_TRUE(pb->is_playing());
		// The last argument is the tolerance, one 16-bit step per sample. An empty string means
		// the decodes agree, so a mismatch shows its text in the failure.
		EXPECT_EQ(media().compare(decode_all(pb.ptr(), 9216 / channels), name + ".raw", 1), "");
		// These stay at zero even after a whole decode, so callers can't read progress or duration
		// from this playback.
		EXPECT_EQ(pb->get_loop_count(), 0);
		EXPECT_EQ(pb->get_pos(), 0.0f);
		EXPECT_EQ(pb->get_length(), 0.0f);
	}
}

// The scale is 32767 on both sides, so -1.0 gives -32767 and only an input beyond it, such as
// -2.0, reaches the clamp at -32768. The 2.5 rows tell rounding away from zero (3) from rounding
// to even (2). NaN has to become silence, since converting it to an integer is undefined in C++.
TEST(MPCStream, ConversionRoundsHalfAwayFromZeroAndClamps) {
	const struct {
		float in;
		int out;
	} rows[] = {
		{ 1.0f, 32767 },
		{ -1.0f, -32767 },
		{ 1.5f, 32767 },
		{ -2.0f, -32768 },
		{ 2.5f / 32767, 3 },
		{ -2.5f / 32767, -3 },
		{ 2.4f / 32767, 2 },
		{ 0.0f, 0 },
		{ 1e30f, 32767 },
		{ -1e30f, -32768 },
		{ NAN, 0 },
	};
	for (const auto &row : rows)
		EXPECT_EQ(AudioStreamPlaybackMPC::float_to_sample(row.in), row.out) << row.in;
}

TEST(MPCStream, ThresholdsEndsAndLoops) {
	Ref<AudioStreamPlaybackMPC> pb = probed("sine_44100_2.mpc");
	std::vector<int16_t> buffer(200000 * 2);
	// Nothing is mixed before play, although 4096 is above the threshold tested below.
	EXPECT_EQ(pb->mix(buffer.data(), 4096), 0);
	pb->play(10.0f); // the start is ignored
	// The request must exceed 2304, half of the 4608 minimum for stereo. Exactly 2304 gives
	// nothing and one more gives sound.
	EXPECT_EQ(pb->mix(buffer.data(), 2304), 0);
	const int n = pb->mix(buffer.data(), 2305);
	EXPECT_GT(n, 0);
	// Neither call may move the reported position, even in the middle of playing.
	pb->seek_pos(0.5f);
	pb->set_loop_restart_time(0.5f);
	EXPECT_EQ(pb->get_pos(), 0.0f);
	// The request has to stay above the 2304 threshold. A smaller one would mix nothing, never
	// reach the end and spin here forever.
	while (pb->is_playing())
		pb->mix(buffer.data(), 9000);
	EXPECT_EQ(pb->get_loop_count(), 0);
	EXPECT_EQ(pb->mix(buffer.data(), 9000), 0);

	const std::string whole = media().folder.read("sine_44100_2.mpc.raw");
	// The reference holds 16-bit samples, so half its bytes is the sample count of one pass, both
	// channels counted.
	const size_t pass = whole.size() / 2;
	pb->set_loop(true);
	pb->play(0);
	// A looping playback doesn't end by itself, so the third argument is what stops the decode.
	const std::vector<int16_t> out = decode_all(pb.ptr(), 9216, (int)pass);
	EXPECT_TRUE(pb->is_playing());
	// Must be an assertion that returns, because the comparison below reads up to pass + 20000.
	ASSERT_GE(out.size(), pass + 20000);
	// Across the end the next block comes from the start: the second pass
	// equals the first.
	EXPECT_TRUE(std::equal(out.begin(), out.begin() + 20000, out.begin() + pass));
	// Wrapping round isn't counted either.
	EXPECT_EQ(pb->get_loop_count(), 0);
}

// The probe and play columns are separate because play opens the file again and reports its own
// failure. For the forged counts the two texts differ, as only play has an error code to return.
TEST(MPCStream, ProbeFailuresForgedChannelCountsAndHostileFiles) {
	const struct {
		const char *name;
		std::vector<std::string> probe, play;
	} rows[] = {
		{ "missing.mpc", { "Method/Function Failed, returning: err", "Condition ' err!=OK ' is true." }, { "Method/Function Failed, returning: err", "Condition ' err!=OK ' is true." } },
		{ "empty.mpc", { "Method/Function Failed, returning: ERR_INVALID_DATA", "Condition ' err!=OK ' is true." }, { "Method/Function Failed, returning: ERR_INVALID_DATA", "Condition ' err!=OK ' is true." } },
		// libmpcdec refuses these itself; channels2.mpc below, forged the same
		// way with the true count, plays, so the forgery is otherwise sound.
		{ "channels3.mpc", { "Condition ' !demux ' is true." }, { "Condition ' !demux ' is true. returned: ERR_CANT_CREATE" } },
		{ "channels4.mpc", { "Condition ' !demux ' is true." }, { "Condition ' !demux ' is true. returned: ERR_CANT_CREATE" } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		// Declared before the probe, which already reports.
		ReportCapture reports;
		Ref<AudioStreamPlaybackMPC> pb = probed(row.name);
		EXPECT_EQ(reports.texts(), row.probe);
		EXPECT_EQ(pb->get_channels(), 0);
		// With no channels the size must be a plain 0, not 9216 divided by the zero count.
		EXPECT_EQ(pb->get_minimum_buffer_size(), 0);
		// Drops the probe's texts so that play's are compared alone.
		reports.clear();
		pb->play(0);
		EXPECT_FALSE(pb->is_playing());
		EXPECT_EQ(reports.texts(), row.play);
	}
	{
		Ref<AudioStreamPlaybackMPC> pb = probed("channels2.mpc");
		EXPECT_EQ(pb->get_channels(), 2);
		pb->play(0);
		EXPECT_EQ(media().compare(decode_all(pb.ptr(), 9216), "sine_44100_2.mpc.raw", 1), "");
	}
	std::vector<std::string> hostile = media().cuts;
	hostile.push_back("flipped.mpc");
	hostile.push_back("foreign.mpc");
	hostile.push_back("nothing.mpc");
	// No particular sound or report is expected of these files, only that each decode returns and
	// that a playback without loop comes to its end.
	for (const std::string &name : hostile) {
		SCOPED_TRACE(name);
		ReportCapture reports;
		for (bool loop : { false, true }) {
			Ref<AudioStreamPlaybackMPC> pb = probed(name);
			pb->set_loop(loop);
			pb->play(0);
			// The cap matters for the looping pass, which could otherwise run on without end. It
			// may still be playing when the cap is reached, so only the other pass checks that it
			// stopped.
			decode_all(pb.ptr(), 9216, 400000);
			if (!loop) {
				EXPECT_FALSE(pb->is_playing());
			}
			pb->stop();
		}
	}
}

// set_file through the bound property on a playing playback stops it first
// and probes the new file; reading the property gives the path back.
TEST(MPCStream, SetFileOnAPlayingPlaybackAndTheFileProperty) {
	Ref<AudioStreamPlaybackMPC> pb = probed("sine_44100_2.mpc");
	pb->play(0);
	std::vector<int16_t> buffer(9216 * 2);
	// Makes sure the first file is really being decoded when the property replaces it.
	EXPECT_GT(pb->mix(buffer.data(), 9216), 0);
	pb->set("file", media().path("sine_48000_1.mpc"));
	EXPECT_FALSE(pb->is_playing());
	EXPECT_EQ(pb->get_channels(), 1);
	EXPECT_EQ(pb->get_mix_rate(), 48000);
	EXPECT_EQ((String)pb->get("file"), media().path("sine_48000_1.mpc"));
	// Nothing of the stereo stream may be left over: the whole mono decode has to match its own
	// reference.
	pb->play(0);
	EXPECT_EQ(media().compare(decode_all(pb.ptr(), 9216), "sine_48000_1.mpc.raw", 1), "");

	List<PropertyInfo> props;
	pb->get_property_list(&props);
	// Without this flag a missing property would pass, since the checks in the loop would never
	// run.
	bool found = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
		if (E->get().name == "file") {
			found = true;
			EXPECT_EQ(E->get().type, Variant::STRING);
			EXPECT_EQ(E->get().hint, PROPERTY_HINT_FILE);
			EXPECT_EQ(E->get().hint_string, "mpc");
			EXPECT_EQ(E->get().usage, PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO);
		}
	EXPECT_TRUE(found);
}

TEST(MPCStream, LoaderAndRegistration) {
	ResourceFormatLoaderAudioStreamMPC loader;
	// Starts as a failure, so reading OK below proves that load wrote it. Loading succeeds even
	// for a missing file, so an unreadable one shows up only when a playback is made from the
	// stream.
	Error err = FAILED;
	Ref<AudioStreamMPC> stream = loader.load(media().path("missing.mpc"), "", &err);
	EXPECT_EQ(err, OK);
	ASSERT_TRUE(stream.is_valid());
	List<String> extensions;
	loader.get_recognized_extensions(&extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(extensions.front()->get(), "mpc");
	EXPECT_TRUE(loader.handles_type("AudioStream"));
	EXPECT_TRUE(loader.handles_type("AudioStreamMPC"));
	EXPECT_FALSE(loader.handles_type("AudioStreamOGG"));
	// The extension is matched without regard to case.
	EXPECT_EQ(loader.get_resource_type("x.MPC"), "AudioStreamMPC");
	EXPECT_EQ(loader.get_resource_type("x.ogg"), "");

	register_mpc_types();
	EXPECT_TRUE(ObjectTypeDB::can_instance("AudioStreamMPC"));
	RES loaded = ResourceLoader::load(media().path("sine_32000_2.mpc"), "", true);
	// Comes before the assertion, which returns from the test on failure and would leave the types
	// registered for the tests that follow.
	unregister_mpc_types();
	ASSERT_TRUE(loaded.is_valid());
	EXPECT_EQ(loaded->get_type(), "AudioStreamMPC");
	Ref<AudioStreamPlayback> pb = Ref<AudioStreamMPC>(loaded)->instance_playback();
	// The rate is known before play, so the new playback has already probed its file.
	EXPECT_EQ(pb->get_mix_rate(), 32000);
}
