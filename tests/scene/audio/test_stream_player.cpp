// StreamPlayer over the software audio server, both audio threads stepped
// by hand: the ring carries the ramp in order for every channel layout, the
// resampled output matches numpy's, loops and restart points, pausing,
// seeking while playing (output resumes), the end with one "finished", the
// refused channel count after a stereo stream, a stream without playback,
// an overrunning decoder, leaving and re-entering the tree, autoplay, the
// volume conversions and the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "scene/audio/stream_player.h"
#include "tests/scene/audio/stream_player_fixture.h"
#include "tests/support/peer_process.h"
#include "tests/support/pool_probe.h"
#include "tests/support/report_capture.h"

namespace {

class StreamPlayerTest : public SteppedAudioTest {
protected:
	Ref<RampAudioStream> stream;
	StreamPlayer *player = nullptr;

	void SetUp() override {
		SteppedAudioTest::SetUp();
		stream.instance();
		player = memnew(StreamPlayer);
		player->connect("finished", &finished, "on_finished");
		tree->get_root()->add_child(player);
	}
	void TearDown() override {
		if (player)
			memdelete(player);
		stream = Ref<RampAudioStream>();
		SteppedAudioTest::TearDown();
	}
	void use(int p_channels, int p_rate, int p_length) {
		stream->settings.channels = p_channels;
		stream->settings.rate = p_rate;
		stream->settings.length = p_length;
		player->set_stream(stream);
	}
};

/* What is heard of ramp frame p_frame at volume 1, normalized, for a layout
 * of p_channels: mono on both sides, four channels as halves. */
std::pair<double, double> heard(int p_frame, int p_channels) {
	const double g = (int)(0.3f * 4096.0f) / 4096.0 / 32768.0;
	auto v = [&](int c) { return (double)ramp_value(p_frame, c); };
	if (p_channels == 1)
		return { v(0) * g, v(0) * g };
	if (p_channels == 2)
		return { v(0) * g, v(1) * g };
	return { (v(0) + v(2)) / 2 * g, (v(1) + v(3)) / 2 * g };
}

/* numpy's resampling of the ramp, as resample_peer.py prints it. */
std::vector<double> numpy_resampled(int p_source, int p_channels, int p_frames) {
	const char *root = getenv("TARVO_SOURCE_DIR");
	const PeerResult peer = run_peer({ "/usr/bin/python3", std::string(root ? root : ".") + "/tests/scene/audio/resample_peer.py", std::to_string(p_source), "44100",
	        std::to_string(p_channels), std::to_string(p_frames), std::to_string((int)(0.3f * 4096.0f)) });
	std::vector<double> out;
	std::istringstream in(peer.out);
	double l, r;
	while (in >> l >> r) {
		out.push_back(l);
		out.push_back(r);
	}
	return out;
}

} // namespace

// At the server's own rate output frame k is ring frame k + 1, so the ramp
// must come through whole and in order, across refills and ring wraps; six
// channels are kept and drained but add nothing to a stereo mix.
TEST_F(StreamPlayerTest, TheRingCarriesTheRampInOrder) {
	const struct {
		int channels, length;
	} rows[] = { { 1, 40000 }, { 2, 40000 }, { 4, 20000 }, { 6, 20000 } };
	for (const auto &row : rows) {
		SCOPED_TRACE(row.channels);
		use(row.channels, 44100, row.length);
		player->play();
		EXPECT_TRUE(player->is_playing());
		const std::vector<double> out = run(row.length - 512, 512);
		if (row.channels == 6) {
			EXPECT_TRUE(silent(out));
		} else {
			int wrong = 0;
			for (int k = 0; k + 1 < row.length - 512; k++) {
				const auto e = heard(k + 1, row.channels);
				if (std::fabs(out[k * 2] - e.first) > 1e-6 || std::fabs(out[k * 2 + 1] - e.second) > 1e-6)
					wrong++;
			}
			EXPECT_EQ(wrong, 0);
		}
		run(2048, 512); // the rest, then an empty ring
		flush();
		EXPECT_FALSE(player->is_playing());
		player->stop();
	}
	EXPECT_EQ(finished.count, 4);
}

TEST_F(StreamPlayerTest, ResampledOutputMatchesNumpy) {
	const struct {
		int channels, rate;
	} rows[] = { { 1, 22050 }, { 2, 32000 }, { 4, 48000 }, { 2, 11025 } };
	for (const auto &row : rows) {
		SCOPED_TRACE(row.rate);
		const int frames = 6144;
		use(row.channels, row.rate, 30000);
		player->play();
		const std::vector<double> out = run(frames);
		const std::vector<double> expected = numpy_resampled(row.rate, row.channels, frames);
		ASSERT_EQ(expected.size(), out.size()) << "numpy peer (python3-numpy) did not answer";
		double worst = 0;
		for (size_t i = 0; i < out.size(); i++)
			worst = std::max(worst, std::fabs(out[i] - expected[i]));
		EXPECT_LT(worst, 1e-4);
		player->stop();
	}
	EXPECT_EQ(finished.count, 0); // stop never finishes
}

// A looping stream starts again at its restart point and never finishes.
TEST_F(StreamPlayerTest, LoopsRestartAtTheirPoint) {
	const float restart = 1000.0f / 44100.0f;
	player->set_loop(true);
	player->set_loop_restart_time(restart);
	use(2, 44100, 3000);
	EXPECT_TRUE(stream->last->has_loop()); // handed to the new playback
	player->play();
	const std::vector<double> out = run(9000);
	std::vector<int> sequence;
	for (int f = 0; f < 3000; f++)
		sequence.push_back(f);
	while (sequence.size() < 10000)
		for (int f = (int)(restart * 44100); f < 3000; f++)
			sequence.push_back(f);
	int wrong = 0;
	for (int k = 0; k < 9000; k++)
		if (std::fabs(out[k * 2] - heard(sequence[k + 1], 2).first) > 1e-6)
			wrong++;
	EXPECT_EQ(wrong, 0);
	EXPECT_GE(player->get_loop_count(), 3);
	flush();
	EXPECT_TRUE(player->is_playing());
	EXPECT_EQ(finished.count, 0);
}

// Pausing freezes both sides; unpausing goes on with the next frame heard.
TEST_F(StreamPlayerTest, PauseFreezesAndResumesAtTheNextFrame) {
	use(1, 44100, 40000);
	player->play();
	const std::vector<double> before = run(1024);
	player->set_paused(true);
	EXPECT_TRUE(silent(run(4096)));
	EXPECT_TRUE(player->is_playing());
	player->set_paused(false);
	const std::vector<double> after = run(256);
	EXPECT_DOUBLE_EQ(before[1023 * 2], heard(1024, 1).first);
	EXPECT_DOUBLE_EQ(after[0], heard(1025, 1).first);
}

// A seek while playing restarts the playback there and the output resumes
// from it; the stream then ends and finishes once.
TEST_F(StreamPlayerTest, SeekWhilePlayingResumesOutput) {
	use(2, 44100, 8000);
	player->play();
	run(1024);
	player->seek_pos(4000.0f / 44100.0f);
	EXPECT_TRUE(player->is_playing());
	const int at = (int)(4000.0f / 44100.0f * 44100);
	const std::vector<double> out = run(2048);
	EXPECT_DOUBLE_EQ(out[0], heard(at + 1, 2).first);
	EXPECT_DOUBLE_EQ(out[2047 * 2 + 1], heard(at + 2048, 2).second);
	run(8192);
	flush();
	EXPECT_EQ(finished.count, 1);
	EXPECT_FALSE(player->is_playing());

	// Stopped, a seek only moves the playback; outside the tree likewise.
	player->seek_pos(0.05f);
	EXPECT_TRUE(silent(run(1024)));
	tree->get_root()->remove_child(player);
	player->seek_pos(0.01f);
	EXPECT_NEAR(player->get_pos(), 0.01f, 1e-4);
	tree->get_root()->add_child(player);
}

// The last frames are mixed, then the drained ring queues one _do_stop,
// which stops and emits "finished" on the main thread, once.
TEST_F(StreamPlayerTest, TheEndFinishesOnceAfterTheRingDrains) {
	use(2, 44100, 3000);
	player->play();
	EXPECT_FALSE(stream->last->is_playing()); // decoded whole into the ring
	EXPECT_TRUE(player->is_playing()); // frames still to mix
	run(2048);
	flush();
	EXPECT_EQ(finished.count, 0);
	EXPECT_TRUE(player->is_playing());
	run(2048); // drains the ring; the next pass queues the stop
	run(512);
	run(512);
	EXPECT_FALSE(player->is_playing());
	EXPECT_EQ(finished.count, 0); // only once the queue is flushed
	flush();
	EXPECT_EQ(finished.count, 1);
	run(2048);
	flush();
	EXPECT_EQ(finished.count, 1);

	// Paused while draining: no end until unpaused.
	player->play();
	run(2048);
	player->set_paused(true);
	run(8192);
	flush();
	EXPECT_EQ(finished.count, 1);
	EXPECT_TRUE(player->is_playing());
	player->set_paused(false);
	run(4096);
	flush();
	EXPECT_EQ(finished.count, 2);
}

// A refused channel count after a stereo stream: no ring, silence, no end;
// the new stream's playback still answers.
TEST_F(StreamPlayerTest, RefusedChannelCountLeavesNoRing) {
	use(2, 44100, 40000);
	player->play();
	EXPECT_FALSE(silent(run(512)));
	{
		ReportCapture reports;
		use(3, 44100, 44100);
		ASSERT_EQ(reports.reports.size(), 1u);
		EXPECT_NE(reports.texts()[0].find("Condition ' p_channels!=1 && p_channels!=2 && p_channels!=4 && p_channels!=6 ' is true. returned: ERR_INVALID_PARAMETER"), std::string::npos) << reports.texts()[0];
	}
	player->play();
	EXPECT_FALSE(player->is_playing());
	EXPECT_TRUE(silent(run(2048)));
	flush();
	EXPECT_EQ(finished.count, 0);
	EXPECT_FLOAT_EQ(player->get_length(), 1.0f);
	// A good stream afterwards plays again.
	use(1, 44100, 40000);
	player->play();
	EXPECT_FALSE(silent(run(512)));
}

// A stream that gives no playback: the player acts as without a stream,
// but the stream's own name answers.
TEST_F(StreamPlayerTest, AStreamWithoutPlaybackPlaysNothing) {
	use(2, 44100, 40000);
	player->play();
	run(512);
	stream->settings.no_playback = true;
	stream->set_name("silent one");
	player->set_stream(stream);
	player->play();
	EXPECT_FALSE(player->is_playing());
	EXPECT_TRUE(silent(run(1024)));
	EXPECT_EQ(player->get_stream_name(), "silent one");
	EXPECT_EQ(player->get_length(), 0.0f);
	EXPECT_EQ(player->get_pos(), 0.0f);
	EXPECT_EQ(player->get_loop_count(), 0);
	player->seek_pos(1);
	flush();
	EXPECT_EQ(finished.count, 0);

	player->set_stream(Ref<AudioStream>());
	EXPECT_EQ(player->get_stream_name(), "<No Stream>");
}

// A decoder that claims a ring or more is dropped with the write's report.
TEST_F(StreamPlayerTest, AnOverrunningDecoderIsDropped) {
	stream->settings.extra_frames = 1 << 16;
	ReportCapture reports;
	use(2, 44100, 40000);
	player->play();
	ASSERT_FALSE(reports.empty());
	EXPECT_NE(reports.texts()[0].find("Condition ' p_frames >= rb_len ' is true."), std::string::npos) << reports.texts()[0];
	EXPECT_TRUE(silent(run(512)));
}

// Leaving while playing keeps the decoder's place and re-entering resumes
// there; autoplay starts the first entry only; play outside the tree is
// refused.
TEST_F(StreamPlayerTest, TreeExitResumesAndAutoplayStartsOnce) {
	use(1, 22050, 88200);
	player->play();
	run(2048);
	const float left_at = player->get_pos();
	tree->get_root()->remove_child(player);
	EXPECT_TRUE(player->get_stream().is_valid());
	{
		ReportCapture reports;
		player->play();
		ASSERT_EQ(reports.reports.size(), 1u);
		EXPECT_NE(reports.texts()[0].find("Condition ' !is_inside_tree() ' is true."), std::string::npos);
	}
	tree->get_root()->add_child(player);
	EXPECT_TRUE(player->is_playing());
	const std::vector<double> out = run(256);
	EXPECT_NEAR(out[0], heard((int)(left_at * 22050), 1).first, 2e-3);
	player->stop();
	tree->get_root()->remove_child(player);
	tree->get_root()->add_child(player);
	EXPECT_FALSE(player->is_playing());

	StreamPlayer *auto_player = memnew(StreamPlayer);
	auto_player->set_stream(stream);
	auto_player->set_autoplay(true);
	auto_player->set("stream/play", true); // only stored
	tree->get_root()->add_child(auto_player);
	EXPECT_TRUE(auto_player->is_playing());
	EXPECT_FALSE(auto_player->has_autoplay());
	EXPECT_TRUE(auto_player->_get_play());
	tree->get_root()->remove_child(auto_player);
	auto_player->stop();
	memdelete(auto_player);
	EXPECT_EQ(finished.count, 0);
}

TEST_F(StreamPlayerTest, VolumeConversionsAndTheServerScale) {
	const struct {
		float db, volume, back;
	} rows[] = { { -79.5f, 0, -80 }, { -80, 0, -80 }, { -79, (float)exp(-79 * 0.11512925464970228), -79 }, { 0, 1, 0 }, { 6, (float)exp(6 * 0.11512925464970228), 6 } };
	for (const auto &row : rows) {
		SCOPED_TRACE(row.db);
		player->set_volume_db(row.db);
		EXPECT_FLOAT_EQ(player->get_volume(), row.volume);
		EXPECT_NEAR(player->get_volume_db(), row.back, 1e-4);
	}
	// Half the volume halves what is heard.
	use(2, 44100, 40000);
	player->set_volume(0.5f);
	player->play();
	const std::vector<double> out = run(256);
	const double g = (int)(0.3f * 4096.0f * 0.5f) / 4096.0 / 32768.0;
	EXPECT_NEAR(out[0], ramp_value(1, 0) * g, 1e-6);
}

TEST_F(StreamPlayerTest, StoredFormAndClassRecord) {
	const std::vector<std::string> names = stream_property_names(player);
	const std::vector<std::string> expected = { "stream/stream", "stream/play", "stream/loop", "stream/volume_db", "stream/autoplay", "stream/paused", "stream/loop_restart_time", "stream/buffering_ms" };
	EXPECT_EQ(names, expected);
	EXPECT_TRUE(ObjectTypeDB::has_method("StreamPlayer", "_do_stop"));
	EXPECT_FALSE(ObjectTypeDB::has_method("StreamPlayer", "sp_update"));
	List<MethodInfo> signals;
	ObjectTypeDB::get_signal_list("StreamPlayer", &signals, true);
	ASSERT_EQ(signals.size(), 1);
	EXPECT_EQ(String(signals.front()->get().name), "finished");

	// The buffering sizes the ring at the next set_stream: 500 ms of
	// 44100 Hz take 32768 frames, 1000 ms 65536; play fills all but one.
	use(2, 44100, 200000);
	player->set_buffering_msec(1000);
	EXPECT_EQ(player->get_buffering_msec(), 1000);
	player->play();
	EXPECT_NEAR(player->get_pos(), 32767.0f / 44100.0f, 1e-4);
	player->set_stream(stream);
	player->play();
	EXPECT_NEAR(player->get_pos(), 65535.0f / 44100.0f, 1e-4);
}

// The refill and the mixing take nothing from the engine's allocator: the
// ring and its input buffer were made by set_stream.
TEST_F(StreamPlayerTest, RefillAndMixingAllocateNothing) {
	use(4, 32000, 400000);
	player->play();
	run(512);
	PoolProbe::Session session;
	run(8192);
	EXPECT_TRUE(session->alloc_sizes.empty());
	EXPECT_TRUE(session->realloc_sizes.empty());
	EXPECT_EQ(session->frees, 0);
	void *block = Memory::alloc_static(16); // the probe does see one
	EXPECT_EQ(session->alloc_sizes.size(), 1u);
	Memory::free_static(block);
}
