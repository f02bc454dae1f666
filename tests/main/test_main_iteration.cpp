/* Main::iteration frame by frame on the server OS with a clock the test sets:
 * the fixed steps taken from the accumulator (strictly past a slice, at most
 * eight a frame), the time scale, the order of the physics calls around the
 * main loop's, a main loop that asks to end, the once-a-second report, the
 * pacing sleep and a target frame rate. */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "main/performance.h"
#include "tests/main/startup_fixture.h"
#include "tests/support/physics_2d_server_double.h"
#include "tests/support/physics_server_double.h"

namespace {

/* The physics doubles, logging into the main loop's record so that their
 * calls and the loop's are seen in one order. */
class Physics3DLog : public PhysicsServerDouble {
public:
	void sync() override { RecordingLoop::calls.push_back({ "3d.sync", 0 }); }
	void flush_queries() override { RecordingLoop::calls.push_back({ "3d.flush_queries", 0 }); }
	void step(float p_step) override { RecordingLoop::calls.push_back({ "3d.step", p_step }); }
};

class Physics2DLog : public Physics2DServerDouble {
public:
	void sync() override { RecordingLoop::calls.push_back({ "2d.sync", 0 }); }
	void flush_queries() override { RecordingLoop::calls.push_back({ "2d.flush_queries", 0 }); }
	void end_sync() override { RecordingLoop::calls.push_back({ "2d.end_sync", 0 }); }
	void step(float p_step) override { RecordingLoop::calls.push_back({ "2d.step", p_step }); }
};

/* Start-up on the empty project, then a recording main loop and the logging
 * physics servers in place of the ones start-up made. The children that use
 * it end without clean-up. */
void bring_up(OS_ServerTest &r_os, const std::vector<std::string> &p_extra = {}) {
	std::vector<std::string> args = { "-path", startup_fixture("empty_project") };
	args.insert(args.end(), p_extra.begin(), p_extra.end());
	ASSERT_EQ(startup_setup(args), OK);
	ASSERT_TRUE(Main::start());
	r_os.delete_main_loop();
	r_os.set_main_loop(memnew(RecordingLoop));
	// The OS's own physics servers make way (these children end without
	// clean-up, so the OS never reaches them again).
	memdelete(PhysicsServer::get_singleton());
	memdelete(Physics2DServer::get_singleton());
	memnew(Physics3DLog);
	memnew(Physics2DLog);
	r_os.set_iterations_per_second(60);
}

/* One frame starting at p_usec on the clock. */
bool frame_at(OS_ServerTest &r_os, uint64_t p_usec) {
	r_os.clock_usec = p_usec;
	return Main::iteration();
}

std::vector<LoopCall> fixed_step(float p_slice) {
	return {
		{ "3d.sync", 0 },
		{ "3d.flush_queries", 0 },
		{ "2d.sync", 0 },
		{ "2d.flush_queries", 0 },
		{ "iteration", p_slice },
		{ "3d.step", p_slice },
		{ "2d.end_sync", 0 },
		{ "2d.step", p_slice },
	};
}

std::vector<LoopCall> join(std::initializer_list<std::vector<LoopCall>> p_parts) {
	std::vector<LoopCall> out;
	for (const std::vector<LoopCall> &p : p_parts)
		out.insert(out.end(), p.begin(), p.end());
	return out;
}

const float slice_60 = (float)(1.0 / 60);

} // namespace

// 10 ms frames at 60 steps a second: a fixed step only once the accumulator
// passes 1/60 s; the idle step is the frame's own length.
TEST(MainIteration, ShortFramesStepOnlyWhenTheAccumulatorPassesASlice) {
	EXPECT_IN_BARE_PROCESS({
		OS_ServerTest os;
		bring_up(os);
		for (uint64_t t : { 0, 10000, 20000, 30000 })
			EXPECT_FALSE(frame_at(os, t));
		const float ten_ms = (float)(1.0f * 0.01);
		EXPECT_EQ(RecordingLoop::calls, join({ { { "idle", 0 }, { "idle", ten_ms } }, fixed_step(slice_60), { { "idle", ten_ms }, { "idle", ten_ms } } }));
		EXPECT_EQ(os.fixed_frames, 1u);
		EXPECT_EQ(os.idle_frames, 4u);
		// The server OS cannot draw: every frame sleeps 16.6 ms, nothing else.
		EXPECT_EQ(os.delays, std::vector<uint32_t>(4, 16600));
	});
}

// A frame of a whole second feeds at most eight slices.
TEST(MainIteration, LongFrameIsClampedToEightSlices) {
	EXPECT_IN_BARE_PROCESS({
		OS_ServerTest os;
		bring_up(os);
		frame_at(os, 0);
		RecordingLoop::calls.clear();
		frame_at(os, 1000000);
		int steps = 0;
		for (const LoopCall &c : RecordingLoop::calls)
			steps += c.name == "iteration";
		// 8/60 s less seven slices is a slice again, or a hair either side of
		// it in float: seven or eight steps, never more.
		EXPECT_GE(steps, 7);
		EXPECT_LE(steps, 8);
		EXPECT_EQ(RecordingLoop::calls.back(), (LoopCall{ "idle", (float)(1.0f * (double)(slice_60 * 8)) }));
	});
}

// The accumulator exactly at a slice runs no step: the test is strict.
TEST(MainIteration, AccumulatorEqualToTheSliceRunsNoStep) {
	EXPECT_IN_BARE_PROCESS({
		OS_ServerTest os;
		bring_up(os);
		os.set_iterations_per_second(50);
		frame_at(os, 0);
		frame_at(os, 20000);
		EXPECT_EQ(os.fixed_frames, 0u);
		frame_at(os, 20001);
		EXPECT_EQ(os.fixed_frames, 1u);
	});
}

// A time scale of 0.5 halves what the main loop and the physics get, while
// the accumulator drains in whole real slices.
TEST(MainIteration, TimeScaleScalesTheStepsNotTheAccumulator) {
	EXPECT_IN_BARE_PROCESS({
		OS_ServerTest os;
		bring_up(os, { "-timescale", "0.5" });
		frame_at(os, 0);
		frame_at(os, 20000);
		frame_at(os, 30000); // 20 ms - 1/60 s + 10 ms stays below a slice
		const float half = slice_60 * 0.5f;
		EXPECT_EQ(RecordingLoop::calls, join({ { { "idle", 0 } }, fixed_step(half), { { "idle", (float)(0.5f * 0.02) }, { "idle", (float)(0.5f * 0.01) } } }));
	});
}

// A main loop that asks to end in its first step: the physics were synced
// but not stepped, the idle half still runs, and the frame answers true.
TEST(MainIteration, MainLoopEndingInAStepStillRunsTheIdleHalf) {
	EXPECT_IN_BARE_PROCESS({
		OS_ServerTest os;
		bring_up(os);
		RecordingLoop::quit_after = 1;
		EXPECT_FALSE(frame_at(os, 0));
		EXPECT_TRUE(frame_at(os, 20000));
		const std::vector<LoopCall> expected = {
			{ "idle", 0 },
			{ "3d.sync", 0 },
			{ "3d.flush_queries", 0 },
			{ "2d.sync", 0 },
			{ "2d.flush_queries", 0 },
			{ "iteration", slice_60 },
			{ "idle", 0.02f },
		};
		EXPECT_EQ(RecordingLoop::calls, expected);
		EXPECT_EQ(os.fixed_frames, 0u);
		EXPECT_EQ(os.idle_frames, 2u);
	});
}

TEST(MainIteration, IdleAnsweringTrueDoesNotEndTheProgram) {
	EXPECT_IN_BARE_PROCESS({
		OS_ServerTest os;
		bring_up(os);
		RecordingLoop::idle_answer = true;
		for (uint64_t t : { 0, 20000, 40000 })
			EXPECT_FALSE(frame_at(os, t));
	});
}

// With "-v" the report follows: "FPS: " and the frames of the interval,
// once more than a second of frames has passed; TIME_FPS reads the count.
TEST(MainIteration, VerboseRunPrintsTheFrameRateOnceASecond) {
	EXPECT_IN_BARE_PROCESS({
		OS_ServerTest os;
		std::string out;
		float fps = 0;
		{
			StdoutCapture capture;
			bring_up(os, { "-v", "-fdelay", "5" });
			Performance *perf = Globals::get_singleton()->get_singleton_object("Performance")->cast_to<Performance>();
			EXPECT_EQ(perf->get_monitor(Performance::TIME_FPS), 1.0f);
			for (int i = 0; i < 62; i++)
				Main::iteration(); // the sleep moves the clock on by 16.6 ms
			out = capture.text();
			fps = perf->get_monitor(Performance::TIME_FPS);
		}
		EXPECT_EQ(out, VERBOSE_AUDIO_PARAMS NO_MAIN_SCENE_LINE "FPS: 62\n");
		EXPECT_EQ(fps, 62.0f);
		// the frame delay of "-fdelay" is only for an OS that draws
		EXPECT_EQ(os.delays, std::vector<uint32_t>(62, 16600));
	});
}

TEST(MainIteration, QuietRunPrintsNoFrameRate) {
	EXPECT_IN_BARE_PROCESS({
		OS_ServerTest os;
		StdoutCapture capture;
		bring_up(os);
		for (int i = 0; i < 62; i++)
			Main::iteration();
		EXPECT_EQ(capture.text(), NO_MAIN_SCENE_LINE);
	});
}

// A target of 30 frames a second with instant frames: frames start 1/30 s
// apart; the 16.6 ms sleep counts towards the schedule.
TEST(MainIteration, TargetFrameRatePadsFrames) {
	EXPECT_IN_BARE_PROCESS({
		OS_ServerTest os;
		bring_up(os);
		os.set_target_fps(30);
		std::vector<uint64_t> starts;
		for (int i = 0; i < 4; i++) {
			starts.push_back(os.clock_usec);
			Main::iteration();
		}
		for (size_t i = 1; i < starts.size(); i++)
			EXPECT_EQ(starts[i] - starts[i - 1], 33333u);
		const std::vector<uint32_t> expected = { 16600, 16733, 16600, 16733, 16600, 16733, 16600, 16733 };
		EXPECT_EQ(os.delays, expected);
	});
}

namespace {

/* A main loop whose idle pass takes work_usec on the test's clock. */
class WorkingLoop : public MainLoop {
	OBJ_TYPE(WorkingLoop, MainLoop);

public:
	static OS_ServerTest *os;
	static uint64_t work_usec;

	bool idle(float p_time) override {
		MainLoop::idle(p_time);
		os->clock_usec += work_usec;
		return false;
	}
};

OS_ServerTest *WorkingLoop::os = nullptr;
uint64_t WorkingLoop::work_usec = 0;

} // namespace

// The server OS sleeps what is left of its 16.6 ms after the frame's work:
// an idle frame the whole of it, a loaded one the rest, an overlong one
// nothing (never less than nothing).
TEST(MainIteration, PacingSleepsWhatRemainsOfTheFrame) {
	struct Row {
		uint64_t work_usec;
		std::vector<uint32_t> delays; // what one frame sleeps
	};
	const Row rows[] = {
		{ 0, { 16600 } },
		{ 5000, { 11600 } },
		{ 16599, { 1 } },
		{ 16600, {} },
		{ 30000, {} },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.work_usec);
		EXPECT_EQ(Main::frame_pause_usec(r.work_usec), r.delays.empty() ? 0u : r.delays[0]);
	}
	EXPECT_IN_BARE_PROCESS({
		OS_ServerTest os;
		bring_up(os);
		os.delete_main_loop();
		os.set_main_loop(memnew(WorkingLoop));
		WorkingLoop::os = &os;
		for (const Row &r : rows) {
			SCOPED_TRACE(r.work_usec);
			WorkingLoop::work_usec = r.work_usec;
			os.delays.clear();
			uint64_t start = os.clock_usec;
			Main::iteration();
			EXPECT_EQ(os.delays, r.delays);
			// The frame lasts its 16.6 ms while the work fits, its work after.
			EXPECT_EQ(os.clock_usec - start, std::max<uint64_t>(r.work_usec, 16600));
		}
	});
}

// A target frame rate still pads a loaded frame to its schedule: 30 frames
// a second with 5 ms of work are 33.3 ms apart.
TEST(MainIteration, TargetFrameRatePadsLoadedFrames) {
	EXPECT_IN_BARE_PROCESS({
		OS_ServerTest os;
		bring_up(os);
		os.delete_main_loop();
		os.set_main_loop(memnew(WorkingLoop));
		WorkingLoop::os = &os;
		WorkingLoop::work_usec = 5000;
		os.set_target_fps(30);
		std::vector<uint64_t> starts;
		for (int i = 0; i < 4; i++) {
			starts.push_back(os.clock_usec);
			Main::iteration();
		}
		for (size_t i = 2; i < starts.size(); i++)
			EXPECT_EQ(starts[i] - starts[i - 1], 33333u);
	});
}
