// The remote debugger's hot paths beside their peers, on loopback: printing
// and flushing 10^4 short lines to a stand-in editor that reads and discards,
// beside send of the same frames on a raw socket; line_poll per call beside
// an empty virtual call; an error report captured for the editor beside the
// same report with no debugger.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core/error_macros.h"
#include "core/globals.h"
#include "core/io/marshalls.h"
#include "core/print_string.h"
#include "core/script_debugger_remote.h"

namespace {

const int LINES = 10000;

/* The editor: listens on loopback, takes one connection at a time and reads
 * and discards until the game hangs up. */
class DiscardingEditor {
	int listener = -1;
	std::thread reader;
	std::atomic<bool> stop{ false };

public:
	int port = 0;

	DiscardingEditor() {
		listener = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in addr = {};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		bind(listener, (sockaddr *)&addr, sizeof(addr));
		listen(listener, 4);
		socklen_t len = sizeof(addr);
		getsockname(listener, (sockaddr *)&addr, &len);
		port = ntohs(addr.sin_port);
		reader = std::thread([this] {
			std::vector<char> buf(1 << 16);
			while (!stop) {
				int fd = accept(listener, nullptr, nullptr);
				if (fd < 0)
					return;
				while (recv(fd, buf.data(), buf.size(), 0) > 0) {
				}
				close(fd);
			}
		});
	}
	~DiscardingEditor() {
		stop = true;
		shutdown(listener, SHUT_RDWR);
		close(listener);
		reader.join();
	}
};

/* Standard output to /dev/null while it lives: print_line writes there first. */
struct QuietStdout {
	int saved;
	QuietStdout() {
		fflush(stdout);
		saved = dup(1);
		int null = open("/dev/null", O_WRONLY);
		dup2(null, 1);
		close(null);
	}
	~QuietStdout() {
		fflush(stdout);
		dup2(saved, 1);
		close(saved);
	}
};

String line_text(int p_i) {
	return "line " + itos(p_i);
}

void Engine_PrintAndFlush(benchmark::State &state) {
	Globals globals;
	globals.set("debug/max_remote_stdout_chars_per_second", 1 << 30);
	DiscardingEditor editor;
	ScriptDebuggerRemote debugger;
	if (debugger.connect_to_host("127.0.0.1", editor.port) != OK) {
		state.SkipWithError("no connection");
		return;
	}
	std::vector<String> lines;
	for (int i = 0; i < LINES; i++)
		lines.push_back(line_text(i));
	QuietStdout quiet;
	for (auto _ : state) {
		for (const String &line : lines)
			print_line(line);
		debugger.idle_poll();
	}
	state.SetItemsProcessed(state.iterations() * LINES);
}

/* The same frames the flush writes, one send each, on a raw socket. */
void Raw_SendFrames(benchmark::State &state) {
	DiscardingEditor editor;
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	addr.sin_port = htons(editor.port);
	if (connect(fd, (sockaddr *)&addr, sizeof(addr)) != 0) {
		state.SkipWithError("no connection");
		return;
	}
	std::vector<std::vector<uint8_t>> frames;
	auto frame = [&frames](const Variant &p_value) {
		int len = 0;
		encode_variant(p_value, nullptr, len);
		std::vector<uint8_t> f(len + 4);
		encode_uint32(len, f.data());
		encode_variant(p_value, f.data() + 4, len);
		frames.push_back(f);
	};
	frame(String("output"));
	frame(LINES);
	for (int i = 0; i < LINES; i++)
		frame(line_text(i));
	for (auto _ : state) {
		for (const std::vector<uint8_t> &f : frames)
			send(fd, f.data(), f.size(), MSG_NOSIGNAL);
	}
	close(fd);
	state.SetItemsProcessed(state.iterations() * LINES);
}

void Engine_LinePoll(benchmark::State &state) {
	DiscardingEditor editor;
	ScriptDebuggerRemote remote;
	if (remote.connect_to_host("127.0.0.1", editor.port) != OK) {
		state.SkipWithError("no connection");
		return;
	}
	ScriptDebugger *debugger = &remote;
	benchmark::DoNotOptimize(debugger);
	for (auto _ : state) {
		benchmark::DoNotOptimize(debugger);
		debugger->line_poll();
	}
}

/* A virtual call that does nothing, as a language calling a debugger that
 * never looks at its stream. */
class EmptyPoll {
public:
	virtual void line_poll();
	virtual ~EmptyPoll() {}
};

// Out of line, as the debugger's is: the call is made, not folded away.
__attribute__((noinline)) void EmptyPoll::line_poll() {
	benchmark::ClobberMemory();
}

void Empty_VirtualCall(benchmark::State &state) {
	EmptyPoll empty;
	EmptyPoll *poller = &empty;
	benchmark::DoNotOptimize(poller);
	for (auto _ : state) {
		benchmark::DoNotOptimize(poller);
		poller->line_poll();
	}
}

void report(benchmark::State &state, bool p_capture) {
	DiscardingEditor editor;
	ScriptDebuggerRemote *debugger = nullptr;
	if (p_capture) {
		debugger = memnew(ScriptDebuggerRemote);
		if (debugger->connect_to_host("127.0.0.1", editor.port) != OK) {
			state.SkipWithError("no connection");
			memdelete(debugger);
			return;
		}
	}
	bool saved = _print_error_enabled;
	_print_error_enabled = false; // the OS's own two lines are not the subject
	int n = 0;
	for (auto _ : state) {
		_err_print_error("bench_function", "bench/script_debugger.cpp", 120, "Condition ' value<0 ' is true.");
		if (debugger && ++n == 4096) {
			state.PauseTiming();
			debugger->idle_poll(); // the queue goes to the editor
			n = 0;
			state.ResumeTiming();
		}
	}
	_print_error_enabled = saved;
	if (debugger)
		memdelete(debugger);
}

void Engine_ErrorReportCaptured(benchmark::State &state) {
	report(state, true);
}

void Plain_ErrorReport(benchmark::State &state) {
	report(state, false);
}

} // namespace

BENCHMARK(Engine_PrintAndFlush)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Raw_SendFrames)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Engine_LinePoll);
BENCHMARK(Empty_VirtualCall);
BENCHMARK(Engine_ErrorReportCaptured);
BENCHMARK(Plain_ErrorReport);
