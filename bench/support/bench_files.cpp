/*
 * Plain stdio, posix_spawnp and socket calls sit behind results that fold failures into false, -1
 * or 0, so a caller learns that a call failed but not why.
 */
#include "bench/support/bench_files.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cstdio>

extern char **environ;

bool write_file(const std::string &p_path, const std::string &p_bytes) {
	FILE *f = fopen(p_path.c_str(), "wb");
	if (!f)
		return false;
	bool ok = fwrite(p_bytes.data(), 1, p_bytes.size(), f) == p_bytes.size();
	// fclose is evaluated first, so the file is closed even after a short write; its result counts
	// because buffered bytes may fail only when flushed here.
	return fclose(f) == 0 && ok;
}

bool read_file(const char *p_path, std::vector<char> &r_bytes) {
	FILE *f = fopen(p_path, "rb");
	if (!f)
		return false;
	fseek(f, 0, SEEK_END);
	long size = ftell(f);
	fseek(f, 0, SEEK_SET);
	r_bytes.resize(size > 0 ? (size_t)size : 0);
	bool ok = size >= 0 && fread(r_bytes.data(), 1, r_bytes.size(), f) == r_bytes.size();
	fclose(f);
	return ok;
}

int run_process(const std::vector<std::string> &p_args) {
	std::vector<char *> argv;
	for (const std::string &a : p_args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	pid_t pid;
	if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
		return -1;
	int status = 0;
	if (waitpid(pid, &status, 0) < 0)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

size_t recv_request_head(int p_fd, std::string &r_pending) {
	char buf[4096];
	while (true) {
		// Searching before receiving lets a head already in r_pending return without waiting.
		// Bytes after it stay, and the caller must erase the head before asking for the next.
		size_t end = r_pending.find("\r\n\r\n");
		if (end != std::string::npos)
			return end + 4;
		ssize_t n = recv(p_fd, buf, sizeof(buf), 0);
		if (n <= 0)
			return 0;
		r_pending.append(buf, (size_t)n);
	}
}

bool send_all(int p_fd, const char *p_data, size_t p_len) {
	while (p_len > 0) {
		ssize_t n = send(p_fd, p_data, p_len, MSG_NOSIGNAL);
		if (n <= 0)
			return false;
		p_data += n;
		p_len -= (size_t)n;
	}
	return true;
}
