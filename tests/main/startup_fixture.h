/* What start-up's in-process tests share: the server OS with a clock the test
 * sets (delay_usec moves it on instead of sleeping, and is recorded), a main
 * loop that records every call, a capture of the standard output, and the
 * macro that runs a check in a child run of the test executable whose core
 * is still down, since start-up brings the core up itself and a class
 * database registers its classes only once per process. */
#ifndef STARTUP_FIXTURE_H
#define STARTUP_FIXTURE_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/os/main_loop.h"
#include "main/main.h"
#include "platform/server/os_server.h"
#include "servers/audio/audio_server_sw.h"
#include "tests/main/process_run.h"
#include "tests/support/file_contents.h"
#include "tests/support/fresh_process.h"
#include "tests/support/temp_folder.h"

/* What a verbose start-up prints as the audio server makes its mixer, with
 * the default settings. */
#define VERBOSE_AUDIO_PARAMS "AudioServerSW Params: \n -mix chans: 2\n -mix rate: 44100\n -latency: 10\n -fx: 1\n -interp: 1\n"

/* The singletons start-up makes that exist at this moment, by name. */
std::string startup_singletons_alive();

class OS_ServerTest : public OS_Server {
public:
	/* The audio threads read the clock too, and sleep for real: only the
	 * main thread's delays move the clock and are recorded. */
	mutable std::atomic<uint64_t> clock_usec{ 0 };
	mutable std::vector<uint32_t> delays;
	const std::thread::id main_thread = std::this_thread::get_id();
	/* The OS's teardown steps in order, each with the singletons alive. */
	static std::vector<std::string> teardown;

	uint64_t get_ticks_usec() const override { return clock_usec; }
	void delay_usec(uint32_t p_usec) const override {
		if (std::this_thread::get_id() != main_thread) {
			OS_Server::delay_usec(p_usec);
			return;
		}
		delays.push_back(p_usec);
		clock_usec += p_usec;
	}

	/* A child that ends without clean-up still stops the audio threads
	 * before its OS goes: they sleep through it. */
	~OS_ServerTest() {
		AudioServer *as = AudioServer::get_singleton();
		AudioServerSW *as_sw = as ? as->cast_to<AudioServerSW>() : nullptr;
		if (as_sw)
			as_sw->finish();
	}

	void delete_main_loop() override {
		teardown.push_back("delete_main_loop: " + startup_singletons_alive());
		OS_Server::delete_main_loop();
	}
	void finalize() override {
		teardown.push_back("finalize: " + startup_singletons_alive());
		OS_Server::finalize();
		teardown.push_back("finalized: " + startup_singletons_alive());
	}
	void finalize_core() override {
		teardown.push_back("finalize_core: " + startup_singletons_alive());
		OS_Server::finalize_core();
	}
};

struct LoopCall {
	std::string name;
	float step = 0;

	bool operator==(const LoopCall &p_other) const { return name == p_other.name && step == p_other.step; }
};

inline std::ostream &operator<<(std::ostream &p_stream, const LoopCall &p_call) {
	return p_stream << p_call.name << "(" << p_call.step << ")";
}

/* Records its calls in `calls` (outside the engine's memory, so the record
 * outlives clean-up). iteration answers true from its quit_after-th call on
 * (0: never); idle answers idle_answer. On deletion it records which of the
 * singletons still exist. */
class RecordingLoop : public MainLoop {
	OBJ_TYPE(RecordingLoop, MainLoop);

public:
	static std::vector<LoopCall> calls;
	static std::vector<std::string> alive_at_delete;
	static int quit_after;
	static bool idle_answer;
	static int iteration_count;

	void init() override { calls.push_back({ "init", 0 }); }
	bool iteration(float p_time) override {
		calls.push_back({ "iteration", p_time });
		iteration_count++;
		return quit_after > 0 && iteration_count >= quit_after;
	}
	bool idle(float p_time) override {
		calls.push_back({ "idle", p_time });
		return idle_answer;
	}
	void finish() override { calls.push_back({ "finish", 0 }); }

	~RecordingLoop();
};

/* The standard output written while it lives, read back by text(). */
class StdoutCapture {
	int saved = -1;
	TempFolder folder{ "tarvo-stdout" };
	std::string path = folder.at("stdout");

public:
	std::string text() {
		fflush(stdout);
		return file_contents(path);
	}
	StdoutCapture() {
		int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		fflush(stdout);
		saved = dup(1);
		dup2(fd, 1);
		close(fd);
	}
	~StdoutCapture() {
		fflush(stdout);
		dup2(saved, 1);
		close(saved);
	}
};

/* The folder of a fixture project. */
inline std::string startup_fixture(const std::string &p_name) {
	const char *dir = getenv("TARVO_SOURCE_DIR");
	return std::string(dir ? dir : TARVO_SOURCE) + "/tests/main/fixtures/" + p_name;
}

/* Main::setup over a list of texts, as main hands it argv after the program,
 * in a known locale (the child's environment is the child's own). */
inline Error startup_setup(const std::vector<std::string> &p_args, bool p_second_phase = true) {
	setenv("LANG", "en_US.UTF-8", 1);
	static std::vector<std::string> texts;
	static std::vector<char *> argv;
	texts = p_args;
	argv.clear();
	for (std::string &t : texts)
		argv.push_back(&t[0]);
	argv.push_back(nullptr);
	return Main::setup("tarvo", (int)texts.size(), argv.data(), p_second_phase);
}

/* Everything in the test before this line also runs in the child. The
 * child's failures are not shown; to see them, run one test with both
 * TARVO_TEST_BARE_CORE=1 and TARVO_TEST_BARE_INLINE=1 set, which runs the
 * check in that run itself. */
#define EXPECT_IN_BARE_PROCESS(...)                                               \
	do {                                                                          \
		auto bare_process_body = [&]() { __VA_ARGS__ };                           \
		if (getenv("TARVO_TEST_BARE_CORE") && getenv("TARVO_TEST_BARE_INLINE")) { \
			bare_process_body();                                                  \
			break;                                                                \
		}                                                                         \
		setenv("TARVO_TEST_BARE_CORE", "1", 1);                                   \
		FreshProcessStyle bare_process_style;                                     \
		EXPECT_EXIT({ bare_process_body(); fresh_process_exit(); }, ::testing::ExitedWithCode(0), "");                       \
		unsetenv("TARVO_TEST_BARE_CORE");                                         \
	} while (0)

#endif // STARTUP_FIXTURE_H
