/* The start-up benchmarks' own entry, a copy of main with three modes:
 *
 *   startup_stage first [tarvo options]   start-up, one frame, clean-up; each
 *                                         stage's end is stamped on stderr
 *   startup_stage idle SECONDS [options]  the server's own loop for SECONDS,
 *                                         then the fixed-step intervals (p50,
 *                                         p99), CPU time and resident memory
 *                                         (after the first second, and at the end)
 *   startup_stage cloop SECONDS           the C peer of idle: a
 *                                         clock_nanosleep loop of 16.6 ms
 *   startup_stage iteration [gbench args] Main::iteration with 0, 1 and 8
 *                                         fixed steps beside a plain loop
 *                                         making the same calls
 *
 * "first" skips the frame's pacing sleep, so that what it times is start-up
 * and the frame's work; "idle" sleeps as the server does. */
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/main_loop.h"
#include "main/main.h"
#include "platform/server/os_server.h"
#include "scene/main/scene_main_loop.h"
#include "servers/audio_server.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/spatial_sound_server.h"
#include "servers/visual_server.h"
#include "tests/support/pool_probe.h"

namespace {

double now_ms() {
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

double cpu_seconds() {
	rusage ru;
	getrusage(RUSAGE_SELF, &ru);
	return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

long rss_kib() {
	long pages = 0, resident = 0;
	FILE *f = fopen("/proc/self/statm", "r");
	if (f) {
		if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
			resident = 0;
		fclose(f);
	}
	return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void print_intervals(const char *p_who, std::vector<double> &r_intervals, double p_cpu, long p_rss_start, long p_rss_end) {
	std::sort(r_intervals.begin(), r_intervals.end());
	double p50 = r_intervals.empty() ? 0 : r_intervals[r_intervals.size() / 2];
	double p99 = r_intervals.empty() ? 0 : r_intervals[std::min(r_intervals.size() - 1, r_intervals.size() * 99 / 100)];
	printf("%s: steps %zu, interval p50 %.3f ms, p99 %.3f ms, cpu %.3f s, rss %ld -> %ld KiB\n", p_who, r_intervals.size(), p50, p99, p_cpu, p_rss_start, p_rss_end);
}

/* ------------------------------------------------------------- first */

class OS_NoPacing : public OS_Server {
public:
	void delay_usec(uint32_t) const override {}
};

int run_first(int p_argc, char **p_argv, double p_t0) {
	OS_NoPacing os;
	if (Main::setup(p_argv[0], p_argc - 2, p_argv + 2) != OK)
		return 255;
	double t_setup = now_ms();
	if (!Main::start()) {
		Main::cleanup();
		return 1;
	}
	double t_start = now_ms();
	os.get_main_loop()->init();
	Main::iteration();
	os.get_main_loop()->finish();
	double t_frame = now_ms();
	Main::cleanup();
	double t_cleanup = now_ms();
	fprintf(stderr, "setup %.3f ms, start %.3f ms, first frame %.3f ms, cleanup %.3f ms\n", t_setup - p_t0, t_start - t_setup, t_frame - t_start, t_cleanup - t_frame);
	return 0;
}

/* -------------------------------------------------------------- idle */

std::vector<double> step_times;

/* The empty scene tree, stamping each fixed step. */
class StampingTree : public SceneTree {
	OBJ_TYPE(StampingTree, SceneTree);

public:
	bool iteration(float p_time) override {
		step_times.push_back(now_ms());
		return SceneTree::iteration(p_time);
	}
};

int run_idle(int p_argc, char **p_argv) {
	double seconds = atof(p_argv[2]);
	OS_Server os;
	if (Main::setup(p_argv[0], p_argc - 3, p_argv + 3) != OK)
		return 255;
	if (!Main::start()) {
		Main::cleanup();
		return 1;
	}
	os.delete_main_loop();
	os.set_main_loop(memnew(StampingTree));
	step_times.reserve((size_t)(seconds * 100) + 16);

	double cpu0 = cpu_seconds();
	long rss0 = 0;
	double begin = now_ms();
	double end = begin + seconds * 1000;
	os.get_main_loop()->init();
	while (now_ms() < end) {
		Main::iteration();
		if (!rss0 && now_ms() - begin > 1000)
			rss0 = rss_kib(); // once warm
	}
	os.get_main_loop()->finish();
	double cpu = cpu_seconds() - cpu0;
	long rss1 = rss_kib();

	std::vector<double> intervals;
	for (size_t i = 1; i < step_times.size(); i++)
		intervals.push_back(step_times[i] - step_times[i - 1]);
	Main::cleanup();
	print_intervals("tarvo", intervals, cpu, rss0, rss1);
	return 0;
}

int run_cloop(int, char **p_argv) {
	double seconds = atof(p_argv[2]);
	std::vector<double> stamps;
	stamps.reserve((size_t)(seconds * 100) + 16);
	double cpu0 = cpu_seconds();
	long rss0 = 0;
	double begin = now_ms();
	double end = begin + seconds * 1000;
	timespec sleep_for = { 0, 16600000 };
	while (now_ms() < end) {
		stamps.push_back(now_ms());
		clock_nanosleep(CLOCK_MONOTONIC, 0, &sleep_for, nullptr);
		if (!rss0 && now_ms() - begin > 1000)
			rss0 = rss_kib();
	}
	std::vector<double> intervals;
	for (size_t i = 1; i < stamps.size(); i++)
		intervals.push_back(stamps[i] - stamps[i - 1]);
	print_intervals("c", intervals, cpu_seconds() - cpu0, rss0, rss_kib());
	return 0;
}

/* --------------------------------------------------------- iteration */

/* The server OS on a clock the benchmark moves, with no pacing sleep. */
class OS_BenchClock : public OS_Server {
public:
	mutable uint64_t clock_usec = 0;
	uint64_t get_ticks_usec() const override { return clock_usec; }
	void delay_usec(uint32_t) const override {}
};

OS_BenchClock *bench_os = nullptr;

/* The clock moves on by just over p_steps slices (not at all for 0 steps),
 * so that each frame runs that many fixed steps. */
uint64_t frame_usec(int p_steps) {
	const uint64_t slice = 1000000 / 60;
	return p_steps == 0 ? 0 : p_steps * slice + 1;
}

void BM_MainIteration(benchmark::State &state) {
	const int steps = (int)state.range(0);
	const uint64_t advance = frame_usec(steps);
	for (int i = 0; i < 120; i++) { // warm: the once-a-second settings exist
		bench_os->clock_usec += advance;
		Main::iteration();
	}
	uint64_t before = bench_os->fixed_frames;
	PoolProbe::Session session;
	for (auto _ : state) {
		bench_os->clock_usec += advance;
		benchmark::DoNotOptimize(Main::iteration());
	}
	state.counters["steps_per_frame"] = (double)(bench_os->fixed_frames - before) / state.iterations();
	state.counters["allocs_per_frame"] = (double)(session->alloc_sizes.size() + session->realloc_sizes.size()) / state.iterations();
}
BENCHMARK(BM_MainIteration)->Arg(0)->Arg(1)->Arg(8);

/* The peer: a plain accumulator loop making the same server and main-loop
 * calls, without the statistics, the settings look-up or the pacing. */
struct PlainLoop {
	uint64_t last = 0;
	double accum = 0;

	void frame(uint64_t p_now, MainLoop *p_loop) {
		double step = (p_now - last) * 1e-6;
		last = p_now;
		const double slice = 1.0 / 60;
		if (step > slice * 8)
			step = slice * 8;
		accum += step;
		while (accum > slice) {
			PhysicsServer::get_singleton()->sync();
			PhysicsServer::get_singleton()->flush_queries();
			Physics2DServer::get_singleton()->sync();
			Physics2DServer::get_singleton()->flush_queries();
			p_loop->iteration(slice);
			MessageQueue::get_singleton()->flush();
			PhysicsServer::get_singleton()->step(slice);
			Physics2DServer::get_singleton()->end_sync();
			Physics2DServer::get_singleton()->step(slice);
			accum -= slice;
			MessageQueue::get_singleton()->flush();
		}
		p_loop->idle(step);
		MessageQueue::get_singleton()->flush();
		SpatialSoundServer::get_singleton()->update(step);
		SpatialSound2DServer::get_singleton()->update(step);
		VisualServer::get_singleton()->sync();
		AudioServer::get_singleton()->update();
	}
};

void BM_PlainLoop(benchmark::State &state) {
	const uint64_t advance = frame_usec((int)state.range(0));
	PlainLoop loop;
	uint64_t now = 0;
	MainLoop *ml = bench_os->get_main_loop();
	for (auto _ : state) {
		now += advance;
		loop.frame(now, ml);
		benchmark::ClobberMemory();
	}
}
BENCHMARK(BM_PlainLoop)->Arg(0)->Arg(1)->Arg(8);

int run_iteration(int p_argc, char **p_argv) {
	OS_BenchClock os;
	bench_os = &os;
	std::vector<char *> setup_args;
	std::string path_opt = "-path";
	std::string path = getenv("TARVO_BENCH_PROJECT") ? getenv("TARVO_BENCH_PROJECT") : "bench/tools/empty_project";
	setup_args.push_back(&path_opt[0]);
	setup_args.push_back(&path[0]);
	if (Main::setup(p_argv[0], (int)setup_args.size(), setup_args.data()) != OK)
		return 255;
	if (!Main::start()) {
		Main::cleanup();
		return 1;
	}
	os.get_main_loop()->init();

	int argc = p_argc - 1;
	std::vector<char *> argv(p_argv, p_argv + p_argc);
	argv.erase(argv.begin() + 1);
	benchmark::Initialize(&argc, argv.data());
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	os.get_main_loop()->finish();
	Main::cleanup();
	return 0;
}

} // namespace

int main(int argc, char **argv) {
	double t0 = now_ms();
	setvbuf(stdout, nullptr, _IOLBF, 0);
	if (argc < 2) {
		fprintf(stderr, "usage: %s first|idle SECONDS|cloop SECONDS|iteration [options]\n", argv[0]);
		return 2;
	}
	if (!strcmp(argv[1], "first"))
		return run_first(argc, argv, t0);
	if (!strcmp(argv[1], "idle") && argc >= 3)
		return run_idle(argc, argv);
	if (!strcmp(argv[1], "cloop") && argc >= 3)
		return run_cloop(argc, argv);
	if (!strcmp(argv[1], "iteration"))
		return run_iteration(argc, argv);
	fprintf(stderr, "unknown mode %s\n", argv[1]);
	return 2;
}
