// HTTPRequest and ResourcePreloader beside their peers. Downloads run against
// one loopback server (a thread of this process, one connection at a time):
// 10 MB in the threaded mode beside libcurl's easy interface fetching the
// same file; 4 MB in the plain mode with idle frames driven back to back
// beside raw blocking recv calls of 4096 bytes on a socket (the counters give
// the steps and the cost per step). ResourcePreloader::get_resource on 64
// names beside std::map<std::string, RES> lookups of the same names.
#include <benchmark/benchmark.h>

#include "bench/support/bench_files.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/scene_setup.h"
#include "core/print_string.h"
#include "scene/main/resource_preloader.h"
#include "tests/scene/main/http_request_fixture.h"

namespace {

// Times downloads through the node against libcurl and a bare socket loop, then name lookups in a
// ResourcePreloader against a std::map. The benchmarks share one process-wide rig, built on the
// first call of rig(), which starts the server thread and settles the port that url() uses. Each
// benchmark calls rig() ahead of its timed loop, so this set-up stays out of the figures. A
// download that fails or has the wrong size aborts the process instead of yielding a number.
const int TEN_MB = 10 * 1000 * 1000;
const int FOUR_MB = 4 * 1024 * 1024;

/* HTTP/1.1 on 127.0.0.1: "GET /10mb" and "GET /4mb" answer that many bytes
 * with Content-Length; connections are served one after another. */
class DownloadServer {
	int listener = -1;
	std::thread thread;
	// Serves both answers: the 4,194,304-byte reply is a prefix of these 10,000,000 bytes, so no
	// size chosen in serve() may exceed TEN_MB.
	std::string body;

	// Answers requests on one connection until no further head arrives or a send fails. Bytes
	// received past a head stay in pending for the next turn.
	void serve(int p_fd) {
		std::string pending;
		while (size_t head_len = recv_request_head(p_fd, pending)) {
			// The compared text is exactly 10 characters, closing space included; any other
			// request gets the 4 MB answer.
			size_t size = pending.compare(0, 10, "GET /10mb ") == 0 ? TEN_MB : FOUR_MB;
			pending.erase(0, head_len);
			std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
			if (!send_all(p_fd, head.data(), head.size()) || !send_all(p_fd, body.data(), size))
				return;
		}
	}

public:
	int port = 0;

	bool start() {
		body.assign(TEN_MB, 'b');
		listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		// The port stays zero, so the kernel picks a free one at bind, and getsockname below reads
		// it back.
		sockaddr_in addr = {};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t len = sizeof(addr);
		if (bind(listener, (sockaddr *)&addr, len) != 0 || listen(listener, 16) != 0 || getsockname(listener, (sockaddr *)&addr, &len) != 0)
			return false;
		port = ntohs(addr.sin_port);
		thread = std::thread([this] {
			while (true) {
				int fd = accept(listener, nullptr, nullptr);
				if (fd < 0)
					return;
				// Head and body go out in separate sends; without this option a small last segment
				// could wait for an acknowledgement and distort the timing.
				int one = 1;
				setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
				serve(fd);
				close(fd);
			}
		});
		return true;
	}
	~DownloadServer() {
		if (listener >= 0) {
			// Closing the descriptor alone need not wake a thread blocked in accept. The shutdown
			// makes accept fail, the thread returns, and the join can finish.
			shutdown(listener, SHUT_RDWR);
			close(listener);
		}
		if (thread.joinable())
			thread.join();
	}
};

struct Rig {
	HTTPRequestHarness *harness = nullptr;
	DownloadServer *server = nullptr;
};

Rig &rig() {
	static Rig r;
	if (!r.harness) {
		_print_line_enabled = false;
		// Has to precede the first easy handle, and runs before the server thread exists because
		// global initialisation is not thread-safe in every libcurl build.
		curl_global_init(CURL_GLOBAL_DEFAULT);
		bench_scene_setup(); // the tree, the node and the server are kept for the process
		r.harness = new HTTPRequestHarness;
		r.server = new DownloadServer;
		if (!r.server->start())
			abort();
	}
	return r;
}

std::string url(const char *p_path) {
	return "http://127.0.0.1:" + std::to_string(rig().server->port) + p_path;
}

/* One download through the node; the number of frames it took. */
int node_download(const char *p_path, bool p_threads, size_t p_size) {
	HTTPRequestHarness &h = *rig().harness;
	h.node->set_use_threads(p_threads);
	// A result left from the previous download would end the loop below after zero frames.
	// Clearing comes before the request so that no new completion is lost.
	h.listener->done.clear();
	if (h.node->request(url(p_path).c_str()) != OK)
		abort();
	int frames = 0;
	while (h.listener->done.empty()) {
		h.frame();
		frames++;
		// In threaded mode the frames only wait for the transfer, so a short sleep leaves the
		// processor to the other threads; plain mode runs without a pause because the frames are
		// what is measured.
		if (p_threads)
			usleep(50);
	}
	if (h.listener->done[0].body.size() != p_size)
		abort();
	return frames;
}

void BM_Download10MB_HTTPRequestThreaded(benchmark::State &state) {
	rig();
	for (auto _ : state)
		node_download("/10mb", true, TEN_MB);
	state.SetBytesProcessed((int64_t)state.iterations() * TEN_MB);
}

// Counts the payload and drops it. libcurl treats any return value other than the number of bytes
// offered as a write error and stops the transfer.
size_t count_bytes(char *, size_t p_size, size_t p_count, void *p_total) {
	*(size_t *)p_total += p_size * p_count;
	return p_size * p_count;
}

void BM_Download10MB_libcurl(benchmark::State &state) {
	rig();
	std::string target = url("/10mb");
	for (auto _ : state) {
		// A new handle each time: a new connection, as the node makes.
		CURL *curl = curl_easy_init();
		size_t total = 0;
		curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, count_bytes);
		curl_easy_setopt(curl, CURLOPT_WRITEDATA, &total);
		curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
		curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
		if (curl_easy_perform(curl) != CURLE_OK || total != (size_t)TEN_MB)
			abort();
		// Also closes the connection, which frees the one-at-a-time server for the next round.
		curl_easy_cleanup(curl);
	}
	state.SetBytesProcessed((int64_t)state.iterations() * TEN_MB);
}

void BM_Download4MB_HTTPRequestPlainFrames(benchmark::State &state) {
	rig();
	int64_t frames = 0;
	for (auto _ : state)
		frames += node_download("/4mb", false, FOUR_MB);
	state.counters["steps"] = benchmark::Counter((double)frames, benchmark::Counter::kAvgIterations);
	// Inverting the rate gives seconds per frame: 1,000 frames in 2 s are 500 per second, reported
	// as 0.002 s.
	state.counters["per_step"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	state.SetBytesProcessed((int64_t)state.iterations() * FOUR_MB);
}

void BM_Download4MB_RawRecv4096(benchmark::State &state) {
	rig();
	int64_t calls = 0;
	std::vector<char> buf(4096);
	for (auto _ : state) {
		int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_in addr = {};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		addr.sin_port = htons((uint16_t)rig().server->port);
		if (connect(fd, (sockaddr *)&addr, sizeof(addr)) != 0)
			abort();
		std::string request = "GET /4mb HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
		send_all(fd, request.data(), request.size());
		// Must equal the head built in serve() byte for byte, since only its length is used here.
		// It is 44 bytes, so left starts at 4,194,348; a longer guess would leave recv waiting on
		// a connection the server keeps open.
		std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(FOUR_MB) + "\r\n\r\n";
		size_t left = head.size() + FOUR_MB;
		while (left > 0) {
			// recv may return less than asked, so the count varies; full buffers would take 1,025
			// calls, 1,024 for 4 MB and one for the remaining 44 bytes.
			ssize_t n = recv(fd, buf.data(), std::min(left, buf.size()), 0);
			if (n <= 0)
				abort();
			left -= (size_t)n;
			calls++;
		}
		// The server stays in serve() while this connection is open, so the next round would get
		// no answer without the close.
		close(fd);
	}
	state.counters["steps"] = benchmark::Counter((double)calls, benchmark::Counter::kAvgIterations);
	state.counters["per_step"] = benchmark::Counter((double)calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	state.SetBytesProcessed((int64_t)state.iterations() * FOUR_MB);
}

const int NAMES = 64;

// The names are distinct and unsorted: 7919 shares no factor with 1000, so the remainders do not
// repeat within 64 steps. The first are res_0, res_919 and res_838.
std::vector<std::string> names() {
	std::vector<std::string> out;
	for (int i = 0; i < NAMES; i++)
		out.push_back("res_" + std::to_string(i * 7919 % 1000));
	return out;
}

void BM_Lookup64_ResourcePreloader(benchmark::State &state) {
	rig();
	ResourcePreloader *pre = memnew(ResourcePreloader);
	// Keys are converted to StringName before timing, so a round measures 64 lookups and no string
	// conversion.
	std::vector<StringName> keys;
	for (const std::string &n : names()) {
		keys.push_back(StringName(n.c_str()));
		pre->add_resource(keys.back(), RES(memnew(Resource)));
	}
	for (auto _ : state) {
		for (const StringName &k : keys)
			benchmark::DoNotOptimize(pre->get_resource(k).ptr());
	}
	memdelete(pre);
}

void BM_Lookup64_StdMap(benchmark::State &state) {
	rig();
	std::map<std::string, RES> map;
	std::vector<std::string> keys = names();
	for (const std::string &k : keys)
		map[k] = RES(memnew(Resource));
	for (auto _ : state) {
		// The result of find is used without an end check because every key was inserted above.
		for (const std::string &k : keys)
			benchmark::DoNotOptimize(map.find(k)->second.ptr());
	}
}

} // namespace

// Wall time is used because the server, and in threaded mode the transfer, work outside the
// benchmark's own thread, whose CPU time would miss them.
BENCHMARK(BM_Download10MB_HTTPRequestThreaded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Download10MB_libcurl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Download4MB_HTTPRequestPlainFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Download4MB_RawRecv4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lookup64_ResourcePreloader);
BENCHMARK(BM_Lookup64_StdMap);
