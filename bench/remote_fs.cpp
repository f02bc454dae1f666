// The remote file system beside a plain socket read of the same bytes from
// the same Python server (tests/core/io/remote_fs_server.py, on loopback):
// one 200 MB file read through, and 1 000 files of 1 KiB each opened, read and
// closed, against asking the server for each file on a plain connection
// ("GET name" lines answered by the length and the bytes) and reading them
// with recv. Both sides read into the same 64 KiB buffer.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/io/file_access_network.h"
#include "tests/core/io/remote_fs_server.h"
#include "tests/support/temp_folder.h"

namespace {

const size_t BIG = 200u * 1000 * 1000;
const int SMALL_FILES = 1000;
const int SMALL_SIZE = 1024;

/* The served folder, the server and one connected client for the whole run. */
struct Remote {
	TempFolder folder{ "tarvo-bench-rfs" };
	std::string root = folder.path;
	remote_fs::ServerProcess *server = nullptr;
	FileAccessNetworkClient *client = nullptr;

	Remote() {
		std::vector<char> chunk(1 << 20);
		for (size_t i = 0; i < chunk.size(); i++)
			chunk[i] = (char)(i * 2654435761u >> 24);
		std::ofstream big(root + "/big.bin", std::ios::binary);
		for (size_t done = 0; done < BIG; done += chunk.size())
			big.write(chunk.data(), std::min(chunk.size(), BIG - done));
		big.close();
		mkdir((root + "/small").c_str(), 0755);
		for (int i = 0; i < SMALL_FILES; i++) {
			std::ofstream f(root + "/small/" + std::to_string(i), std::ios::binary);
			f.write(chunk.data() + i, SMALL_SIZE);
		}
		server = new remote_fs::ServerProcess(root, "", "none");
		client = memnew(FileAccessNetworkClient);
		if (client->connect("127.0.0.1", server->port, "") != OK)
			abort();
	}
	// Runs at exit, after the core is down: the client (its thread parked on
	// its wake) is left to the process's end; the server and folder go.
	~Remote() {
		delete server;
	}
};

Remote *remote() {
	static Remote r;
	return &r;
}

/* A plain connection to the same server. */
struct Plain {
	int fd = -1;
	explicit Plain(int p_port) {
		fd = socket(AF_INET, SOCK_STREAM, 0);
		int one = 1;
		setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
		struct sockaddr_in addr;
		memset(&addr, 0, sizeof(addr));
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		addr.sin_port = htons((uint16_t)p_port);
		if (connect(fd, (struct sockaddr *)&addr, sizeof(addr)) != 0)
			abort();
	}
	~Plain() { close(fd); }
	void recv_exact(uint8_t *p_buf, size_t p_len) {
		size_t got = 0;
		while (got < p_len) {
			ssize_t n = recv(fd, p_buf + got, p_len - got, 0);
			if (n <= 0)
				abort();
			got += n;
		}
	}
	/* The file's bytes into p_buf, a buffer's worth at a time; the length. */
	uint64_t get(const std::string &p_name, std::vector<uint8_t> &p_buf) {
		std::string line = "GET " + p_name + "\n";
		if (send(fd, line.data(), line.size(), 0) != (ssize_t)line.size())
			abort();
		uint8_t len_bytes[8];
		recv_exact(len_bytes, 8);
		uint64_t len = 0;
		for (int i = 7; i >= 0; i--)
			len = len << 8 | len_bytes[i];
		for (uint64_t left = len; left > 0;) {
			size_t n = (size_t)std::min<uint64_t>(left, p_buf.size());
			recv_exact(p_buf.data(), n);
			left -= n;
		}
		return len;
	}
};

uint64_t engine_read(const String &p_path, std::vector<uint8_t> &p_buf) {
	FileAccessNetwork f;
	if (f.reopen(p_path, FileAccess::READ) != OK)
		abort();
	uint64_t total = 0;
	while (true) {
		int got = f.get_buffer(p_buf.data(), (int)p_buf.size());
		total += got;
		if (got < (int)p_buf.size())
			break;
	}
	return total;
}

void BM_Sequential200MB_Engine(benchmark::State &state) {
	Remote *r = remote();
	(void)r;
	std::vector<uint8_t> buf(64 * 1024);
	for (auto _ : state) {
		if (engine_read("res://big.bin", buf) != BIG)
			abort();
	}
	state.SetBytesProcessed(state.iterations() * BIG);
}
BENCHMARK(BM_Sequential200MB_Engine)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Sequential200MB_PlainSocket(benchmark::State &state) {
	Remote *r = remote();
	std::vector<uint8_t> buf(64 * 1024);
	Plain plain(r->server->port);
	for (auto _ : state) {
		if (plain.get("big.bin", buf) != BIG)
			abort();
	}
	state.SetBytesProcessed(state.iterations() * BIG);
}
BENCHMARK(BM_Sequential200MB_PlainSocket)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SmallFiles1000_Engine(benchmark::State &state) {
	remote();
	std::vector<uint8_t> buf(64 * 1024);
	for (auto _ : state) {
		for (int i = 0; i < SMALL_FILES; i++) {
			if (engine_read("res://small/" + itos(i), buf) != (uint64_t)SMALL_SIZE)
				abort();
		}
	}
}
BENCHMARK(BM_SmallFiles1000_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmallFiles1000_PlainSocket(benchmark::State &state) {
	Remote *r = remote();
	std::vector<uint8_t> buf(64 * 1024);
	Plain plain(r->server->port);
	for (auto _ : state) {
		for (int i = 0; i < SMALL_FILES; i++) {
			if (plain.get("small/" + std::to_string(i), buf) != (uint64_t)SMALL_SIZE)
				abort();
		}
	}
}
BENCHMARK(BM_SmallFiles1000_PlainSocket)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
