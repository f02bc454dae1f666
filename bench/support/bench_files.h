#pragma once

#include <cstddef>
#include <string>
#include <vector>

/* Files, processes and sockets for the benchmarks that run whole programs or
 * serve their peers. */

// Writes the bytes to the file, replacing it; false when it cannot be opened.
bool write_file(const std::string &p_path, const std::string &p_bytes);
// Reads the whole file; false when it cannot be opened or read.
bool read_file(const char *p_path, std::vector<char> &r_bytes);
// Runs the program (found on PATH when the first argument has no slash) and
// waits for it: its exit code, or -1 when it could not run or was killed.
int run_process(const std::vector<std::string> &p_args);
// Sends every byte on the socket (no SIGPIPE); false when the peer is gone.
bool send_all(int p_fd, const char *p_data, size_t p_len);
// Receives into r_pending until it holds a whole request head: the head's
// length up to and including its blank line, or 0 when the peer is gone.
size_t recv_request_head(int p_fd, std::string &r_pending);
